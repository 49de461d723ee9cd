// Point samples of a triangle surface and the nearest point of another
// surface to each: what the benchmarks measure reduced meshes with
// (distances between the surfaces, angles between their normals).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

struct SVec {
  double x, y, z;
  SVec operator-(const SVec& o) const { return {x - o.x, y - o.y, z - o.z}; }
  SVec operator+(const SVec& o) const { return {x + o.x, y + o.y, z + o.z}; }
  SVec operator*(double s) const { return {x * s, y * s, z * s}; }
};
inline double Dot(const SVec& a, const SVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline SVec Cross(const SVec& a, const SVec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(const SVec& a) { return std::sqrt(Dot(a, a)); }

// A triangle soup: three corners a triangle, and when known the vertex
// normals at them.
struct STriangles {
  std::vector<SVec> corners;
  std::vector<SVec> normals;
  size_t Count() const { return corners.size() / 3; }
  // The normal interpolated at the point a, b of triangle t (a towards its
  // second corner, b towards its third), of unit length or zero.
  SVec NormalAt(size_t t, double a, double b) const {
    const SVec* n = &normals[3 * t];
    const SVec v = n[0] * (1 - a - b) + n[1] * a + n[2] * b;
    const double length = Length(v);
    return length > 0 ? v * (1 / length) : SVec{0, 0, 0};
  }
};

// Closest point of triangle abc to p; where it lies, as a + (b - a) u + (c - a) v.
inline SVec ClosestOnTriangle(const SVec& p, const SVec& a, const SVec& b, const SVec& c, double* u = nullptr,
                              double* v = nullptr) {
  double su = 0, sv = 0;
  const auto at = [&](double s, double t, const SVec& point) {
    if (u) *u = s;
    if (v) *v = t;
    return point;
  };
  const SVec ab = b - a, ac = c - a, ap = p - a;
  const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return at(0, 0, a);
  const SVec bp = p - b;
  const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return at(1, 0, b);
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) {
    su = d1 / (d1 - d3);
    return at(su, 0, a + ab * su);
  }
  const SVec cp = p - c;
  const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return at(0, 1, c);
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) {
    sv = d2 / (d2 - d6);
    return at(0, sv, a + ac * sv);
  }
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
    sv = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    return at(1 - sv, sv, b + (c - b) * sv);
  }
  const double denom = 1.0 / (va + vb + vc);
  su = vb * denom;
  sv = vc * denom;
  return at(su, sv, a + ab * su + ac * sv);
}

// The nearest point of a surface: its triangle, where it lies in it (as
// ClosestOnTriangle gives it) and its distance.
struct SNearest {
  size_t triangle = 0;
  double u = 0, v = 0;
  double distance = 1e300;
};

// Triangles binned in a uniform grid for nearest-surface queries.
class CSurfaceGrid {
 public:
  CSurfaceGrid(const STriangles& soup, SVec lo, SVec hi) : m_soup(soup), m_lo(lo) {
    const size_t n = std::max<size_t>(soup.Count(), 1);
    const SVec size = hi - lo;
    const double volume = std::max(size.x, 1e-9) * std::max(size.y, 1e-9) * std::max(size.z, 1e-9);
    m_cell = std::cbrt(volume / n) * 1.5;
    const double flat = std::max({size.x, size.y, size.z}) / std::sqrt(static_cast<double>(n)) * 1.5;
    m_cell = std::max(m_cell, flat);
    for (int k = 0; k < 3; ++k) m_dim[k] = std::max(1, static_cast<int>(Axis(size, k) / m_cell) + 1);
    m_cells.resize(static_cast<size_t>(m_dim[0]) * m_dim[1] * m_dim[2]);
    for (size_t t = 0; t < soup.Count(); ++t) {
      int mn[3], mx[3];
      for (int k = 0; k < 3; ++k) {
        double a = Axis(soup.corners[3 * t], k), b = a;
        for (int j = 1; j < 3; ++j) {
          a = std::min(a, Axis(soup.corners[3 * t + j], k));
          b = std::max(b, Axis(soup.corners[3 * t + j], k));
        }
        mn[k] = Clamp(a, k);
        mx[k] = Clamp(b, k);
      }
      for (int x = mn[0]; x <= mx[0]; ++x)
        for (int y = mn[1]; y <= mx[1]; ++y)
          for (int z = mn[2]; z <= mx[2]; ++z) m_cells[Index(x, y, z)].push_back(static_cast<unsigned>(t));
    }
  }

  // The nearest point of the surface to p, searching rings of cells
  // outwards until no nearer triangle can lie beyond.
  SNearest Nearest(const SVec& p) const {
    int c[3];
    for (int k = 0; k < 3; ++k) c[k] = Clamp(Axis(p, k), k);
    SNearest best;
    const int maxRing = std::max({m_dim[0], m_dim[1], m_dim[2]});
    for (int r = 0; r <= maxRing; ++r) {
      for (int x = c[0] - r; x <= c[0] + r; ++x)
        for (int y = c[1] - r; y <= c[1] + r; ++y)
          for (int z = c[2] - r; z <= c[2] + r; ++z) {
            if (std::max({std::abs(x - c[0]), std::abs(y - c[1]), std::abs(z - c[2])}) != r) continue;
            if (x < 0 || y < 0 || z < 0 || x >= m_dim[0] || y >= m_dim[1] || z >= m_dim[2]) continue;
            for (unsigned t : m_cells[Index(x, y, z)]) {
              const SVec* v = &m_soup.corners[3 * t];
              double u, w;
              const double d = Length(p - ClosestOnTriangle(p, v[0], v[1], v[2], &u, &w));
              if (d < best.distance) best = {t, u, w, d};
            }
          }
      if (best.distance <= Reach(p, c, r)) break;
    }
    return best;
  }
  double Distance(const SVec& p) const { return Nearest(p).distance; }

 private:
  static double Axis(const SVec& v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }
  // How far from p every cell lies that is outside the block of rings up to
  // r around cell c.
  double Reach(const SVec& p, const int* c, int r) const {
    double reach = 1e300;
    for (int k = 0; k < 3; ++k) {
      const double x = Axis(p, k) - Axis(m_lo, k);
      if (c[k] - r > 0) reach = std::min(reach, x - (c[k] - r) * m_cell);
      if (c[k] + r < m_dim[k] - 1) reach = std::min(reach, (c[k] + r + 1) * m_cell - x);
    }
    return std::max(reach, 0.0);
  }
  int Clamp(double v, int k) const {
    return std::clamp(static_cast<int>((v - Axis(m_lo, k)) / m_cell), 0, m_dim[k] - 1);
  }
  size_t Index(int x, int y, int z) const { return (static_cast<size_t>(z) * m_dim[1] + y) * m_dim[0] + x; }

  const STriangles& m_soup;
  SVec m_lo;
  double m_cell = 1.0;
  int m_dim[3] = {1, 1, 1};
  std::vector<std::vector<unsigned>> m_cells;
};

// A point of a surface: its triangle and where it lies in it.
struct SSample {
  SVec point;
  size_t triangle;
  double u, v;
};

// The corners of the surface, then count area-weighted samples of it.
inline std::vector<SSample> Samples(const STriangles& soup, size_t count) {
  std::vector<double> cumulative(soup.Count());
  double total = 0.0;
  for (size_t t = 0; t < soup.Count(); ++t) {
    const SVec* v = &soup.corners[3 * t];
    total += 0.5 * Length(Cross(v[1] - v[0], v[2] - v[0]));
    cumulative[t] = total;
  }
  std::mt19937_64 random(12345);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<SSample> samples;
  samples.reserve(soup.corners.size() + count);
  for (size_t i = 0; i < soup.corners.size(); ++i)
    samples.push_back({soup.corners[i], i / 3, i % 3 == 1 ? 1.0 : 0.0, i % 3 == 2 ? 1.0 : 0.0});
  for (size_t i = 0; i < count && total > 0; ++i) {
    const size_t t = std::min<size_t>(
        std::lower_bound(cumulative.begin(), cumulative.end(), unit(random) * total) - cumulative.begin(),
        soup.Count() - 1);
    const SVec* v = &soup.corners[3 * t];
    double a = unit(random), b = unit(random);
    if (a + b > 1) a = 1 - a, b = 1 - b;
    samples.push_back({v[0] + (v[1] - v[0]) * a + (v[2] - v[0]) * b, t, a, b});
  }
  return samples;
}

// The bounding box of a surface's corners.
inline void Bounds(const STriangles& soup, SVec* lo, SVec* hi) {
  *lo = {1e300, 1e300, 1e300};
  *hi = {-1e300, -1e300, -1e300};
  for (const SVec& v : soup.corners) {
    *lo = {std::min(lo->x, v.x), std::min(lo->y, v.y), std::min(lo->z, v.z)};
    *hi = {std::max(hi->x, v.x), std::max(hi->y, v.y), std::max(hi->z, v.z)};
  }
}
