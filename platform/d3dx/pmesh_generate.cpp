// Edge collapses in the order of a quadric error, recorded so that every
// level of detail can be reached by undoing or redoing them.
#include "pmesh_generate.h"

#include <largepages.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>
#include <span>

namespace {

struct Vec {
  double x = 0, y = 0, z = 0;
  Vec() = default;
  Vec(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
  Vec operator+(const Vec& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec operator-(const Vec& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec operator*(double s) const { return {x * s, y * s, z * s}; }
};
double Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Norm2(const Vec& a) { return Dot(a, a); }

// The squared distance from p to the triangle abc.
double TriangleDistance2(const Vec& p, const Vec& a, const Vec& b, const Vec& c) {
  const Vec ab = b - a, ac = c - a, ap = p - a;
  const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return Norm2(ap);
  const Vec bp = p - b;
  const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return Norm2(bp);
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return Norm2(ap - ab * (d1 / (d1 - d3)));
  const Vec cp = p - c;
  const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return Norm2(cp);
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return Norm2(ap - ac * (d2 / (d2 - d6)));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
    return Norm2(bp - (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))));
  const double den = 1.0 / (va + vb + vc);
  return Norm2(ap - ab * (vb * den) - ac * (vc * den));
}

// The squared distance to a set of weighted planes, as x·Ax + 2b·x + c.
struct Quadric {
  double a00 = 0, a01 = 0, a02 = 0, a11 = 0, a12 = 0, a22 = 0, b0 = 0, b1 = 0, b2 = 0, c = 0;

  // The plane through p with unit normal n, weighted.
  void AddPlane(const Vec& n, const Vec& p, double weight) {
    const double d = -Dot(n, p);
    a00 += weight * n.x * n.x;
    a01 += weight * n.x * n.y;
    a02 += weight * n.x * n.z;
    a11 += weight * n.y * n.y;
    a12 += weight * n.y * n.z;
    a22 += weight * n.z * n.z;
    b0 += weight * d * n.x;
    b1 += weight * d * n.y;
    b2 += weight * d * n.z;
    c += weight * d * d;
  }
  Quadric& operator+=(const Quadric& q) {
    a00 += q.a00, a01 += q.a01, a02 += q.a02, a11 += q.a11, a12 += q.a12, a22 += q.a22;
    b0 += q.b0, b1 += q.b1, b2 += q.b2, c += q.c;
    return *this;
  }
  double Error(const Vec& v) const {
    const double ax = a00 * v.x + a01 * v.y + a02 * v.z;
    const double ay = a01 * v.x + a11 * v.y + a12 * v.z;
    const double az = a02 * v.x + a12 * v.y + a22 * v.z;
    return v.x * ax + v.y * ay + v.z * az + 2 * (b0 * v.x + b1 * v.y + b2 * v.z) + c;
  }
  // The sum of the plane weights, in units of area.
  double Weight() const { return a00 + a11 + a22; }
  // The parameter in [0, 1] of the least error on the segment from p along d.
  double LineMinimum(const Vec& p, const Vec& d) const {
    const Vec ad(a00 * d.x + a01 * d.y + a02 * d.z, a01 * d.x + a11 * d.y + a12 * d.z,
                 a02 * d.x + a12 * d.y + a22 * d.z);
    const double curvature = Dot(d, ad);
    if (!(curvature > 0)) return 0.5;
    const Vec ap(a00 * p.x + a01 * p.y + a02 * p.z, a01 * p.x + a11 * p.y + a12 * p.z,
                 a02 * p.x + a12 * p.y + a22 * p.z);
    const double slope = Dot(ap, d) + b0 * d.x + b1 * d.y + b2 * d.z;
    return std::clamp(-slope / curvature, 0.0, 1.0);
  }
  // The point of least error, when the planes fix one well.
  bool Minimum(Vec* v) const {
    const double c00 = a11 * a22 - a12 * a12, c01 = a02 * a12 - a01 * a22, c02 = a01 * a12 - a02 * a11;
    const double det = a00 * c00 + a01 * c01 + a02 * c02;
    const double scale = a00 + a11 + a22;
    if (!(scale > 0) || !(std::fabs(det) > 1e-12 * scale * scale * scale)) return false;
    const double c11 = a00 * a22 - a02 * a02, c12 = a01 * a02 - a00 * a12, c22 = a00 * a11 - a01 * a01;
    const double inv = -1.0 / det;
    v->x = inv * (c00 * b0 + c01 * b1 + c02 * b2);
    v->y = inv * (c01 * b0 + c11 * b1 + c12 * b2);
    v->z = inv * (c02 * b0 + c12 * b1 + c22 * b2);
    return std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z);
  }
};

constexpr DWORD kNone = 0xFFFFFFFF;

// The arrays that grow with the mesh, on large pages where they are large:
// a collapse reads records all over them, and filling them fresh takes a
// page fault every 2 MiB instead of every 4 KiB.
template <class T>
using Big = std::vector<T, win32::LargePageAllocator<T>>;

// The quadric averages the squared distances over its planes, so a thin fold
// or spike of the source (two nearly parallel planes) lets a point slide far
// along it for little error. A collapse therefore also costs at least this
// share of the quadric's weight times the squared largest departure (the
// farthest original point of either end from the new faces, or the new point
// from the original faces of either end); smaller shares leave the fold tips
// of the scans further from the level, larger ones raise the RMS error.
constexpr double kDepartureShare = 0.125;

// The normals' term weighs the loss of the normals' detail in the units of
// the quadric: the area-integrated squared difference of the source's
// normals from one normal, times the squared edge length and this share.
// The share is small: at the weights' defaults (position and normal 1) the
// yardstick meshes' levels lie within a few thousandths as close to the
// source as with the normals left out, and the normals decide between
// collapses of about equal shape; higher normal weights trade shape for
// normals.
constexpr double kNormalShare = 0.01;

// A merged wedge's normal takes this share of its points' mean normal for
// every point merged, beside the normal between the ends of its edge: where
// few points merged, the normal of the place; where many, that of the
// region they stand for.
constexpr double kMeanNormalShare = 0.1;

// Two neighbouring faces whose normals part by more than this cosine's
// angle (120°) fold back over each other: the middle of their edge may
// stand off the surface though its ends lie on it, so the largest
// departure measures it. Below that angle the edge follows the faces.
constexpr double kCreaseCosine = -0.5;

// What a point may do: anything; move only along its two feature edges
// (border, seam between wedges or between materials); nothing.
enum Kind : uint8_t { kFree, kFeature, kLocked };

// One appearance attribute of a vertex: its offset, its float count (bytes
// for colours) and its weight.
struct Channel {
  UINT offset;
  UINT count;
  bool colour;
  double weight;
};

// A corner of a face around a point p, other than p's own: the point there,
// the face, and the wedges of p and of the corner. The first far corner at a
// point also counts the faces of p's edge to it and names the second.
struct FarCorner {
  DWORD point, face, wedgeP, wedgeQ;
  DWORD faces = 0, second = 0;
};

// The faces around each point, in one block: a list has room to grow where
// it lies and moves to the end of the block when it outgrows it.
class FaceLists {
 public:
  // Lists for the points, each with room for its count and slack more.
  void Reset(const std::vector<DWORD>& counts, DWORD slack) {
    m_lists.resize(counts.size());
    size_t start = 0;
    for (size_t p = 0; p < counts.size(); ++p) {
      m_lists[p] = {static_cast<DWORD>(start), 0, counts[p] + slack};
      start += counts[p] + slack;
    }
    // Twice the room, reserved and not touched, for the lists that move.
    m_items.reserve(2 * start);
    m_items.resize(start);
  }
  std::span<const DWORD> operator[](DWORD p) const {
    return {m_items.data() + m_lists[p].start, m_lists[p].size};
  }
  // Makes room for n faces of p; lists of other points read before stay
  // valid unless the block itself moves.
  void Reserve(DWORD p, DWORD n) {
    List& list = m_lists[p];
    if (n <= list.capacity) return;
    const size_t start = m_items.size();
    const DWORD capacity = std::max(n, 2 * list.capacity);
    m_items.resize(start + capacity);
    std::copy_n(m_items.begin() + list.start, list.size, m_items.begin() + start);
    list.start = static_cast<DWORD>(start);
    list.capacity = capacity;
  }
  void Add(DWORD p, DWORD f) {
    Reserve(p, m_lists[p].size + 1);
    m_items[m_lists[p].start + m_lists[p].size++] = f;
  }
  void Remove(DWORD p, DWORD f) {
    List& list = m_lists[p];
    DWORD* items = m_items.data() + list.start;
    DWORD* it = std::find(items, items + list.size, f);
    assert(it != items + list.size);
    *it = items[--list.size];
  }
  void Clear(DWORD p) { m_lists[p].size = 0; }

 private:
  struct List {
    DWORD start, size, capacity;
  };
  std::vector<List> m_lists;
  Big<DWORD> m_items;
};

// An edge in the queue: its cost when queued and a stamp of its ends'
// versions then. Sixteen bytes, so that the four children of a node of the
// heap share a cache line; the placement is worked out again when the edge
// comes up.
struct Candidate {
  float cost;
  DWORD a, b;
  DWORD stamp;
};

// A 4-ary heap of candidates, cheapest on top: half the depth of a binary
// heap, and the four children of a node fill one cache line (the root sits
// three entries into the block, which large pages align).
class CandidateQueue {
 public:
  bool Empty() const { return Size() == 0; }
  size_t Size() const { return m_items.size() - kRoot; }
  void Reserve(size_t n) {
    m_items.reserve(n + kRoot);
    m_items.resize(std::max(m_items.size(), kRoot));
  }
  // Adds c without keeping the heap order; MakeHeap restores it.
  void Append(const Candidate& c) {
    Reserve(0);
    m_items.push_back(c);
  }
  void Push(const Candidate& c) {
    Append(c);
    size_t i = Size() - 1;
    for (; i > 0 && At((i - 1) / 4).cost > c.cost; i = (i - 1) / 4) At(i) = At((i - 1) / 4);
    At(i) = c;
  }
  Candidate Pop() {
    const Candidate top = At(0);
    const Candidate last = m_items.back();
    m_items.pop_back();
    if (!Empty()) SiftDown(0, last);
    return top;
  }
  // Drops the entries that remove says so of and restores the heap order.
  template <class Remove>
  void RemoveIf(Remove remove) {
    m_items.erase(std::remove_if(m_items.begin() + kRoot, m_items.end(), remove), m_items.end());
    MakeHeap();
  }
  void MakeHeap() {
    for (size_t i = (Size() + 2) / 4; i-- > 0;) SiftDown(i, At(i));
  }

 private:
  static constexpr size_t kRoot = 3;
  Candidate& At(size_t i) { return m_items[i + kRoot]; }
  // Puts c at i or below it, where the heap order holds.
  void SiftDown(size_t i, Candidate c) {
    const size_t n = Size();
    for (size_t first = 4 * i + 1; first < n; first = 4 * i + 1) {
      size_t least = first;
      if (first + 3 < n) {
        const size_t a = At(first + 1).cost < At(first).cost ? first + 1 : first;
        const size_t b = At(first + 3).cost < At(first + 2).cost ? first + 3 : first + 2;
        least = At(b).cost < At(a).cost ? b : a;
      } else {
        for (size_t j = first + 1; j < n; ++j)
          if (At(j).cost < At(least).cost) least = j;
      }
      if (!(At(least).cost < c.cost)) break;
      At(i) = At(least);
      i = least;
    }
    At(i) = c;
  }

  Big<Candidate> m_items;
};

// Thrown when the stop check answers true; GeneratePMeshData turns it into
// E_ABORT, and everything made so far goes with the simplifier.
struct Stopped {};

class Simplifier {
 public:
  Simplifier(const MeshData& mesh, const D3DXATTRIBUTEWEIGHTS& weights, const float* vertexWeights,
             PMeshPlacement placement, const std::function<bool()>& stop)
      : m_in(mesh), m_weights(weights), m_vertexWeights(vertexWeights), m_placement(placement), m_stop(stop) {}

  void Build(const DWORD* adjacency);
  void Run(DWORD minValue, DWORD options);
  void Output(PMeshData* out);

 private:
  // Asks the stop check; Stopped when it answers true.
  void Poll() const {
    if (m_stop && m_stop()) throw Stopped{};
  }
  // Asks it every kPMeshStopInterval items of a set-up loop at i.
  void PollAt(size_t i) const {
    if (i % kPMeshStopInterval == 0) Poll();
  }
  DWORD PointOfCorner(DWORD f, DWORD k) const { return m_cornerPoint[3 * f + k]; }
  bool FaceHas(DWORD f, DWORD p) const {
    return PointOfCorner(f, 0) == p || PointOfCorner(f, 1) == p || PointOfCorner(f, 2) == p;
  }
  DWORD CornerOf(DWORD f, DWORD p) const {
    for (DWORD k = 0; k < 3; ++k)
      if (PointOfCorner(f, k) == p) return k;
    return kNone;
  }
  Vec FaceNormal(DWORD f, DWORD moved1, DWORD moved2, const Vec& x) const {
    Vec c[3];
    for (DWORD k = 0; k < 3; ++k) {
      const DWORD p = PointOfCorner(f, k);
      c[k] = (p == moved1 || p == moved2) ? x : m_pos[p];
    }
    return Cross(c[1] - c[0], c[2] - c[0]);
  }
  void Neighbours(DWORD p, std::vector<DWORD>* out);
  DWORD NextStamp();
  void SharedFaces(DWORD a, DWORD b, std::vector<DWORD>* out) const;
  bool IsFeatureEdge(DWORD a, DWORD b, const std::vector<DWORD>& shared) const;
  Kind ClassifyPoint(DWORD p);
  double AttributeDistance(DWORD va, DWORD vb) const;
  // How much more the source's normals differ from one normal a wedge when
  // the wedges of b go into those of a (area times squared difference).
  double NormalLoss(DWORD a, DWORD b) const;
  bool Cost(DWORD a, DWORD b, Vec* x, double* cost) const;
  void PushEdges(DWORD p, const std::vector<DWORD>& around);
  bool WedgeMap(DWORD r, DWORD k, const std::vector<DWORD>& shared, std::vector<std::pair<DWORD, DWORD>>* map) const;
  // Whether r may go into k at x by the kinds and wedges of both ends.
  bool MayRemove(DWORD r, DWORD k, const Vec& x, const std::vector<DWORD>& shared,
                 std::vector<std::pair<DWORD, DWORD>>* map) const;
  // Whether the faces around the edge stay a manifold surface after it
  // collapses; the same for both directions.
  bool LinkAllows(DWORD r, DWORD k, const std::vector<DWORD>& shared);
  // Whether no face around the edge folds over or becomes a line when it
  // collapses to x; the same for both directions. It also lists the far
  // points of the creases that the collapse would make (the edges from x
  // whose two faces' normals would part by more than kCreaseCosine's angle).
  bool FoldAllows(DWORD r, DWORD k, const Vec& x);
  // Removes r into k at x; shared holds the faces on the edge.
  void Collapse(DWORD r, DWORD k, const Vec& x, const std::vector<DWORD>& shared,
                const std::vector<std::pair<DWORD, DWORD>>& map);
  void Interpolate(DWORD keep, DWORD gone, double t, BYTE* out) const;
  // Gives out, the vertex that wedge w becomes when it stands for members
  // points, its normal.
  void BlendNormal(DWORD w, DWORD members, BYTE* out) const;
  void CheckPoint(DWORD p) const;
  // The squared largest departure of a collapse of r into k at x; where it
  // is not above enough, it may stop at any value not above enough.
  double Departure2(DWORD r, DWORD k, const Vec& x, double enough);
  // The squared distance from p to the original faces of the original
  // points merged into points (kNone for none); where it is not above stop,
  // it may stop at any value not above stop.
  double SourceDistance2(const Vec& p, const std::array<DWORD, 3>& points, double stop) const;

  const MeshData& m_in;
  D3DXATTRIBUTEWEIGHTS m_weights;
  const float* m_vertexWeights;
  PMeshPlacement m_placement;
  const std::function<bool()>& m_stop;
  std::vector<Channel> m_channels;

  // Vertices (wedges): their bytes as the collapses change them, and their point.
  Big<BYTE> m_bytes;
  Big<DWORD> m_pointOf;
  std::vector<bool> m_used;
  // For each wedge, the source's unit normals of the wedges merged into it,
  // each times a third of the area of its faces, and the length of that
  // sum (empty without normals).
  struct NormalSum {
    Vec sum;
    double length = 0;
    void Add(const NormalSum& o) {
      sum = sum + o.sum;
      length = std::sqrt(Norm2(sum));
    }
  };
  Big<NormalSum> m_normalSum;
  // Points.
  Big<Vec> m_pos;
  Big<Quadric> m_quadric;
  FaceLists m_faces;
  Big<DWORD> m_wedgeStart, m_wedges;
  Big<Kind> m_kind;
  Big<DWORD> m_version;
  std::vector<bool> m_dead, m_blocked;
  Big<float> m_pointWeight;
  // How many original points each point stands for.
  Big<DWORD> m_memberCount;
  // Errors are measured with the bounding box's diagonal as the unit of
  // length (a fourth power: area times squared distance), so that the same
  // shape at any size takes the same collapses and the costs stay well
  // within the range of a float.
  double m_costScale = 1.0;
  // The original points merged into each point, as a list through
  // m_memberNext; their original positions and faces.
  Big<DWORD> m_memberHead, m_memberTail, m_memberNext;
  Big<Vec> m_origin;
  Big<DWORD> m_originFaceStart, m_originFaces, m_originCorners;
  // Marks of points met in a neighbourhood walk: those equal to m_stamp; and
  // a number for each marked point.
  Big<DWORD> m_mark, m_slot;
  DWORD m_stamp = 0;
  // Faces: the wedge and the point at each corner.
  Big<DWORD> m_corner, m_cornerPoint;
  std::vector<bool> m_faceDead, m_faceGood;
  DWORD m_faceCount = 0, m_vertexCount = 0;

  CandidateQueue m_queue;
  // The versions of both ends in one word. Two sets of versions may give
  // the same stamp, so an entry that looks current is checked again by its
  // cost when it comes up; every version change queues the point's edges
  // anew, so a stale entry is always a copy.
  DWORD Stamp(DWORD a, DWORD b) const { return m_version[a] * 0x9E3779B1u + m_version[b]; }
  // An entry is stale once either end has changed or gone since.
  bool Stale(const Candidate& c) const { return m_dead[c.a] || m_dead[c.b] || Stamp(c.a, c.b) != c.stamp; }

  // The collapses in original numbers: per collapse [removed faces …],
  // [(corner, old vertex, new vertex) …], [(vertex, xor words) …],
  // [removed vertices …], each list with its length first.
  Big<DWORD> m_log;
  std::vector<size_t> m_logStart;
  std::vector<DWORD> m_removedFaceCount, m_removedVertexCount;

  // Scratch, kept between calls so that collapses allocate nothing.
  std::vector<DWORD> m_scratchShared, m_scratchAround, m_scratchPush;
  std::vector<BYTE> m_scratchBytes;
  std::vector<FarCorner> m_scratchFar;
  std::vector<Vec> m_scratchFan;
  std::vector<Vec> m_scratchNormals;
  std::vector<DWORD> m_scratchCreases;
};

void Simplifier::Neighbours(DWORD p, std::vector<DWORD>* out) {
  // Each point once, in the order its faces give them.
  out->clear();
  const DWORD stamp = NextStamp();
  m_mark[p] = stamp;
  for (DWORD f : m_faces[p])
    for (DWORD k = 0; k < 3; ++k) {
      const DWORD q = PointOfCorner(f, k);
      if (m_mark[q] != stamp) {
        m_mark[q] = stamp;
        out->push_back(q);
      }
    }
}

DWORD Simplifier::NextStamp() {
  if (++m_stamp == 0) {
    std::fill(m_mark.begin(), m_mark.end(), 0);
    m_stamp = 1;
  }
  return m_stamp;
}

void Simplifier::SharedFaces(DWORD a, DWORD b, std::vector<DWORD>* out) const {
  out->clear();
  for (DWORD f : m_faces[a])
    if (FaceHas(f, b)) out->push_back(f);
}

bool Simplifier::IsFeatureEdge(DWORD a, DWORD b, const std::vector<DWORD>& shared) const {
  if (shared.size() != 2) return true;
  const DWORD f = shared[0], g = shared[1];
  if (m_in.attributes[f] != m_in.attributes[g]) return true;
  return m_corner[3 * f + CornerOf(f, a)] != m_corner[3 * g + CornerOf(g, a)] ||
         m_corner[3 * f + CornerOf(f, b)] != m_corner[3 * g + CornerOf(g, b)];
}

Kind Simplifier::ClassifyPoint(DWORD p) {
  // The far corners of p's faces with the wedges at both ends of their
  // edges to p; an edge to q has the faces where q is a far corner.
  std::vector<FarCorner>& far = m_scratchFar;
  far.clear();
  for (DWORD f : m_faces[p]) {
    const DWORD c = CornerOf(f, p);
    for (DWORD k = 0; k < 3; ++k)
      if (k != c) far.push_back({PointOfCorner(f, k), f, m_corner[3 * f + c], m_corner[3 * f + k]});
  }
  // The edge to q, as IsFeatureEdge judges it, from the first far corner at
  // q: how many faces it has, and the second of them.
  const DWORD stamp = NextStamp();
  for (DWORD i = 0; i < far.size(); ++i) {
    const DWORD q = far[i].point;
    if (m_mark[q] != stamp) {
      m_mark[q] = stamp;
      m_slot[q] = i;
      far[i].faces = 1;
    } else if (++far[m_slot[q]].faces == 2) {
      far[m_slot[q]].second = i;
    }
  }
  size_t features = 0, links = 0, borders = 0;
  for (DWORD i = 0; i < far.size(); ++i) {
    const FarCorner& first = far[i];
    if (m_slot[first.point] != i) continue;
    if (first.faces > 2) return kLocked;
    (first.faces == 2 ? links : borders) += 1;
    if (first.faces != 2) {
      ++features;
      continue;
    }
    const FarCorner& second = far[first.second];
    if (m_in.attributes[first.face] != m_in.attributes[second.face] || first.wedgeP != second.wedgeP ||
        first.wedgeQ != second.wedgeQ)
      ++features;
  }
  // One fan of faces: a closed fan has as many faces as links between
  // them, an open one one more.
  const size_t faces = m_faces[p].size();
  const bool oneFan = (borders == 0 && links == faces) || (borders == 2 && links + 1 == faces);
  if (!oneFan) return kLocked;
  if (features == 0) return kFree;
  return features == 2 ? kFeature : kLocked;
}

double Simplifier::AttributeDistance(DWORD va, DWORD vb) const {
  const BYTE* a = m_bytes.data() + static_cast<size_t>(va) * m_in.layout.stride;
  const BYTE* b = m_bytes.data() + static_cast<size_t>(vb) * m_in.layout.stride;
  double total = 0;
  for (const Channel& ch : m_channels) {
    double sum = 0;
    if (ch.colour) {
      for (UINT i = 0; i < 4; ++i) {
        const double d = (a[ch.offset + i] - b[ch.offset + i]) / 255.0;
        sum += d * d;
      }
    } else {
      for (UINT i = 0; i < ch.count; ++i) {
        float fa, fb;
        std::memcpy(&fa, a + ch.offset + 4 * i, 4);
        std::memcpy(&fb, b + ch.offset + 4 * i, 4);
        const double d = static_cast<double>(fa) - fb;
        if (std::isfinite(d)) sum += d * d;
      }
    }
    total += ch.weight * sum;
  }
  return total;
}

double Simplifier::NormalLoss(DWORD a, DWORD b) const {
  // Between unit normals n of total area A with the area-weighted sum S,
  // the squared differences from the normal of S add up to 2 (A - |S|);
  // joining two such sets adds 2 (|S1| + |S2| - |S1 + S2|).
  double loss = 0;
  for (DWORD i = m_wedgeStart[b]; i < m_wedgeStart[b + 1]; ++i) {
    const NormalSum& si = m_normalSum[m_wedges[i]];
    double best = std::numeric_limits<double>::max();
    for (DWORD j = m_wedgeStart[a]; j < m_wedgeStart[a + 1]; ++j) {
      const NormalSum& sj = m_normalSum[m_wedges[j]];
      best = std::min(best, si.length + sj.length - std::sqrt(Norm2(si.sum + sj.sum)));
    }
    loss += 2 * std::max(0.0, best);
  }
  return loss;
}

bool Simplifier::Cost(DWORD a, DWORD b, Vec* x, double* cost) const {
  if (m_kind[a] == kLocked && m_kind[b] == kLocked) return false;
  Quadric q = m_quadric[a];
  q += m_quadric[b];
  const Vec pa = m_pos[a], pb = m_pos[b];
  if (m_kind[a] == kLocked) {
    *x = pa;
  } else if (m_kind[b] == kLocked) {
    *x = pb;
  } else {
    bool found = false;
    if (m_placement == PMeshPlacement::kOptimal && q.Minimum(x)) {
      // Far from the edge the solution only reflects nearly parallel planes.
      const Vec mid = (pa + pb) * 0.5;
      found = Norm2(*x - mid) <= 4.0 * Norm2(pb - pa) + 1e-30;
    }
    if (!found) {
      const double ea = q.Error(pa), eb = q.Error(pb);
      *x = ea <= eb ? pa : pb;
      if (m_placement == PMeshPlacement::kOptimal) {
        // The best point of the edge itself.
        const double t = q.LineMinimum(pa, pb - pa);
        const Vec on = pa + (pb - pa) * t;
        if (q.Error(on) < std::min(ea, eb)) *x = on;
      }
    }
  }
  double error = m_weights.Position * std::max(0.0, q.Error(*x));
  if (!m_channels.empty()) {
    double attributes = 0;
    for (DWORD i = m_wedgeStart[b]; i < m_wedgeStart[b + 1]; ++i) {
      double best = std::numeric_limits<double>::max();
      for (DWORD j = m_wedgeStart[a]; j < m_wedgeStart[a + 1]; ++j)
        best = std::min(best, AttributeDistance(m_wedges[j], m_wedges[i]));
      attributes += best;
    }
    // Area times squared length, the units of the quadric's error.
    error += attributes * 0.5 * q.Weight() * Norm2(pb - pa);
  }
  if (m_weights.Normal > 0 && !m_normalSum.empty())
    error += m_weights.Normal * kNormalShare * NormalLoss(a, b) * Norm2(pb - pa);
  *cost = error * m_costScale * std::max(m_pointWeight[a], m_pointWeight[b]);
  return std::isfinite(*cost);
}

// The cost as the queue holds it.
float QueuedCost(double cost) { return static_cast<float>(std::min(cost, 1e37)); }
// The placement as the vertex buffer holds it. One coordinate a call: GCC 12
// vectorises the conversions of x and y to float and back and then drops
// them, leaving the placement unrounded.
[[gnu::noinline]] double AsFloat(double v) { return static_cast<float>(v); }
Vec Rounded(const Vec& x) { return Vec(AsFloat(x.x), AsFloat(x.y), AsFloat(x.z)); }

// The edges of p to the points around it (its neighbours, as Neighbours gives them).
void Simplifier::PushEdges(DWORD p, const std::vector<DWORD>& around) {
  for (DWORD q : around) {
    Vec x;
    double cost;
    if (!Cost(p, q, &x, &cost)) continue;
    m_queue.Push({QueuedCost(cost), p, q, Stamp(p, q)});
  }
}

void Simplifier::Build(const DWORD* adjacency) {
  const DWORD faces = m_in.NumFaces();
  const UINT stride = m_in.layout.stride;
  m_bytes.assign(m_in.vertices.begin(), m_in.vertices.end());
  m_corner.assign(m_in.indices.begin(), m_in.indices.end());
  const std::vector<DWORD> reps =
      adjacency ? PointRepsFromAdjacency(m_in, adjacency) : PointRepsByPosition(m_in, 0.0f);
  Poll();

  // Channels of the appearance attributes that carry weight.
  const FvfLayout& l = m_in.layout;
  if (l.HasDiffuse() && m_weights.Diffuse > 0) m_channels.push_back({l.diffuse, 4, true, m_weights.Diffuse});
  if (l.HasSpecular() && m_weights.Specular > 0) m_channels.push_back({l.specular, 4, true, m_weights.Specular});
  for (UINT t = 0; t < l.texCount && t < 8; ++t)
    if (m_weights.Tex[t] > 0) m_channels.push_back({l.texOffset[t], l.texSize[t] / 4, false, m_weights.Tex[t]});

  // Faces with three distinct points; the vertices they use.
  m_faceGood.assign(faces, false);
  m_faceDead.assign(faces, true);
  m_used.assign(m_in.numVertices, false);
  for (DWORD f = 0; f < faces; ++f) {
    const DWORD a = reps[m_corner[3 * f]], b = reps[m_corner[3 * f + 1]], c = reps[m_corner[3 * f + 2]];
    if (a == b || b == c || a == c) continue;
    m_faceGood[f] = true;
    m_faceDead[f] = false;
    ++m_faceCount;
    for (DWORD k = 0; k < 3; ++k) m_used[m_corner[3 * f + k]] = true;
  }

  // Points, numbered along a Z-order curve through the bounding box, so that
  // points near each other lie near each other in memory: a collapse reads
  // the records of a neighbourhood, and in the file's order they may lie
  // far apart.
  Big<DWORD> pointOfRep(m_in.numVertices, kNone);
  m_pointOf.assign(m_in.numVertices, kNone);
  DWORD points = 0;
  {
    D3DXVECTOR3 lo(0, 0, 0), hi(0, 0, 0);
    bool first = true;
    for (DWORD v = 0; v < m_in.numVertices; ++v) {
      if (!m_used[v]) continue;
      const D3DXVECTOR3 p = m_in.Position(v);
      if (first) lo = hi = p, first = false;
      lo = D3DXVECTOR3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
      hi = D3DXVECTOR3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    const float size = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    const double cells = size > 0 ? 1023.0 / size : 0.0;
    auto spread = [](uint64_t c) {  // the ten bits of c, two zero bits apart
      c &= 0x3FF;
      c = (c | c << 16) & 0x30000FF;
      c = (c | c << 8) & 0x300F00F;
      c = (c | c << 4) & 0x30C30C3;
      return (c | c << 2) & 0x9249249;
    };
    // Each representative once, at the place of its first used vertex.
    std::vector<std::pair<uint64_t, DWORD>> order;
    for (DWORD v = 0; v < m_in.numVertices; ++v) {
      if (!m_used[v] || pointOfRep[reps[v]] != kNone) continue;
      pointOfRep[reps[v]] = 0;
      const D3DXVECTOR3 p = m_in.Position(v);
      const auto cell = [&](float c, float l) {
        return static_cast<uint64_t>(std::clamp((c - l) * cells, 0.0, 1023.0));
      };
      order.push_back({spread(cell(p.x, lo.x)) | spread(cell(p.y, lo.y)) << 1 | spread(cell(p.z, lo.z)) << 2, reps[v]});
    }
    Poll();
    std::sort(order.begin(), order.end());
    for (const auto& [key, rep] : order) pointOfRep[rep] = points++;
  }
  for (DWORD v = 0; v < m_in.numVertices; ++v) {
    if (!m_used[v]) continue;
    ++m_vertexCount;
    m_pointOf[v] = pointOfRep[reps[v]];
  }
  Poll();
  m_cornerPoint.resize(m_corner.size());
  for (size_t i = 0; i < m_corner.size(); ++i) m_cornerPoint[i] = m_pointOf[m_corner[i]];
  m_pos.resize(points);
  m_wedgeStart.assign(points + 1, 0);
  m_pointWeight.assign(points, 1.0f);
  for (DWORD v = 0; v < m_in.numVertices; ++v) {
    if (!m_used[v]) continue;
    const DWORD p = m_pointOf[v];
    ++m_wedgeStart[p + 1];
    const D3DXVECTOR3 pos = m_in.Position(v);
    m_pos[p] = Vec(pos.x, pos.y, pos.z);
  }
  if (m_vertexWeights) {
    // A point weighs what its heaviest wedge weighs.
    std::fill(m_pointWeight.begin(), m_pointWeight.end(), 0.0f);
    for (DWORD v = 0; v < m_in.numVertices; ++v)
      if (m_used[v] && m_vertexWeights[v] > m_pointWeight[m_pointOf[v]])
        m_pointWeight[m_pointOf[v]] = m_vertexWeights[v];
  }
  std::partial_sum(m_wedgeStart.begin(), m_wedgeStart.end(), m_wedgeStart.begin());
  m_wedges.resize(m_vertexCount);
  {
    std::vector<DWORD> fill(m_wedgeStart.begin(), m_wedgeStart.end() - 1);
    for (DWORD v = 0; v < m_in.numVertices; ++v)
      if (m_used[v]) m_wedges[fill[m_pointOf[v]]++] = v;
  }
  // Wedges of one point share its position exactly.
  for (DWORD v = 0; v < m_in.numVertices; ++v) {
    if (!m_used[v]) continue;
    const Vec& p = m_pos[m_pointOf[v]];
    const D3DXVECTOR3 q(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
    std::memcpy(m_bytes.data() + static_cast<size_t>(v) * stride, &q, sizeof(q));
  }

  {
    Vec lo = points > 0 ? m_pos[0] : Vec(), hi = lo;
    for (const Vec& p : m_pos) {
      lo = Vec(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
      hi = Vec(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    const double diagonal2 = Norm2(hi - lo);
    if (diagonal2 > 0 && std::isfinite(diagonal2)) m_costScale = 1.0 / (diagonal2 * diagonal2);
  }

  // Each face's plane weighs the geometric mean of its area and the mean
  // face area. By area alone, small faces (fine detail, thin folds of a
  // scan) weigh little and go first, and the largest distance to the source
  // grows; alike for all, the integral error grows where faces are large.
  m_quadric.resize(points);
  Big<double> areas(faces, 0.0);
  double totalArea = 0;
  for (DWORD f = 0; f < faces; ++f) {
    if (!m_faceGood[f]) continue;
    areas[f] = 0.5 * std::sqrt(Norm2(FaceNormal(f, kNone, kNone, Vec())));
    totalArea += areas[f];
  }
  const double meanArea = m_faceCount > 0 ? totalArea / m_faceCount : 0.0;
  if (l.HasNormal()) {
    m_normalSum.assign(m_in.numVertices, NormalSum());
    for (DWORD f = 0; f < faces; ++f) {
      if (!m_faceGood[f]) continue;
      for (DWORD k = 0; k < 3; ++k) {
        const DWORD v = m_corner[3 * f + k];
        float n[3];
        std::memcpy(n, m_in.Vertex(v) + l.normal, sizeof(n));
        const Vec normal(n[0], n[1], n[2]);
        const double length = std::sqrt(Norm2(normal));
        if (length > 0 && std::isfinite(length))
          m_normalSum[v].sum = m_normalSum[v].sum + normal * (areas[f] / (3 * length));
      }
    }
    for (NormalSum& n : m_normalSum) n.length = std::sqrt(Norm2(n.sum));
  }
  {
    std::vector<DWORD> valence(points, 0);
    for (DWORD f = 0; f < faces; ++f)
      if (m_faceGood[f])
        for (DWORD k = 0; k < 3; ++k) ++valence[PointOfCorner(f, k)];
    // Room for the faces a collapse or two bring, so that the lists of the
    // kept points seldom move.
    m_faces.Reset(valence, 4);
  }
  for (DWORD f = 0; f < faces; ++f) {
    PollAt(f);
    if (!m_faceGood[f]) continue;
    for (DWORD k = 0; k < 3; ++k) m_faces.Add(PointOfCorner(f, k), f);
    if (!(areas[f] > 0)) continue;
    Quadric q;
    q.AddPlane(FaceNormal(f, kNone, kNone, Vec()) * (0.5 / areas[f]), m_pos[PointOfCorner(f, 0)],
               std::sqrt(areas[f] * meanArea));
    for (DWORD k = 0; k < 3; ++k) m_quadric[PointOfCorner(f, k)] += q;
  }
  m_memberCount.assign(points, 1);
  m_memberHead.resize(points);
  std::iota(m_memberHead.begin(), m_memberHead.end(), 0);
  m_memberTail = m_memberHead;
  m_memberNext.assign(points, kNone);
  m_origin = m_pos;
  m_originFaceStart.assign(points + 1, 0);
  for (DWORD p = 0; p < points; ++p)
    m_originFaceStart[p + 1] = m_originFaceStart[p] + static_cast<DWORD>(m_faces[p].size());
  m_originFaces.reserve(m_originFaceStart[points]);
  for (DWORD p = 0; p < points; ++p) m_originFaces.insert(m_originFaces.end(), m_faces[p].begin(), m_faces[p].end());
  m_originCorners = m_cornerPoint;
  m_kind.resize(points);
  m_version.assign(points, 0);
  m_dead.assign(points, false);
  m_blocked.assign(points, false);
  m_mark.assign(points, 0);
  m_slot.assign(points, 0);
  for (DWORD p = 0; p < points; ++p) {
    PollAt(p);
    m_kind[p] = ClassifyPoint(p);
  }

  // Planes through each feature edge, upright on its faces, hold borders and
  // seams where they are.
  // The edges, each once, are kept for the queue below.
  std::vector<DWORD> around, shared;
  Big<std::pair<DWORD, DWORD>> edges;
  edges.reserve(3 * static_cast<size_t>(m_faceCount) / 2 + points);
  for (DWORD p = 0; p < points; ++p) {
    PollAt(p);
    Neighbours(p, &around);
    for (DWORD q : around) {
      if (q < p) continue;
      edges.push_back({p, q});
      // A free point has no feature edge.
      if (m_kind[p] == kFree || m_kind[q] == kFree) continue;
      SharedFaces(p, q, &shared);
      if (!IsFeatureEdge(p, q, shared)) continue;
      const Vec e = m_pos[q] - m_pos[p];
      const double length2 = Norm2(e);
      if (!(length2 > 0)) continue;
      for (DWORD f : shared) {
        const Vec n = FaceNormal(f, kNone, kNone, Vec());
        Vec m = Cross(e, n);
        const double mn = std::sqrt(Norm2(m));
        if (!(mn > 0)) continue;
        Quadric c;
        c.AddPlane(m * (1.0 / mn), m_pos[p], m_weights.Boundary * length2);
        m_quadric[p] += c;
        m_quadric[q] += c;
      }
    }
  }
  m_queue.Reserve(3 * static_cast<size_t>(m_faceCount) + 128);
  // A collapse for every two faces, each logging about 16 words and a
  // vertex or two: reserved, not touched, so that the log never moves.
  m_log.reserve(static_cast<size_t>(m_faceCount) / 2 * (16 + 2 * (1 + stride / 4)));
  for (size_t i = 0; i < edges.size(); ++i) {
    PollAt(i);
    const auto [p, q] = edges[i];
    Vec x;
    double cost;
    if (!Cost(p, q, &x, &cost)) continue;
    m_queue.Append({QueuedCost(cost), p, q, Stamp(p, q)});
  }
  Poll();
  m_queue.MakeHeap();
}

bool Simplifier::WedgeMap(DWORD r, DWORD k, const std::vector<DWORD>& shared,
                          std::vector<std::pair<DWORD, DWORD>>* map) const {
  map->clear();
  for (DWORD i = m_wedgeStart[r]; i < m_wedgeStart[r + 1]; ++i) {
    const DWORD w = m_wedges[i];
    DWORD to = kNone;
    for (DWORD f : shared) {
      if (m_corner[3 * f + CornerOf(f, r)] != w) continue;
      const DWORD other = m_corner[3 * f + CornerOf(f, k)];
      if (to != kNone && to != other) return false;
      to = other;
    }
    if (to == kNone) {
      // A wedge away from the edge: fine only when it has no faces left.
      for (DWORD f : m_faces[r])
        for (DWORD c = 0; c < 3; ++c)
          if (m_corner[3 * f + c] == w) return false;
      continue;
    }
    map->push_back({w, to});
  }
  return true;
}

bool Simplifier::MayRemove(DWORD r, DWORD k, const Vec& x, const std::vector<DWORD>& shared,
                           std::vector<std::pair<DWORD, DWORD>>* map) const {
  if (m_kind[r] == kLocked) return false;
  if (m_kind[k] == kLocked && Norm2(x - m_pos[k]) > 0) return false;
  if (m_kind[r] == kFeature && !IsFeatureEdge(r, k, shared)) return false;
  return WedgeMap(r, k, shared, map);
}

bool Simplifier::LinkAllows(DWORD r, DWORD k, const std::vector<DWORD>& shared) {
  if (m_faces[r].size() + m_faces[k].size() <= 2 * shared.size()) return false;
  DWORD opposite[2] = {kNone, kNone};
  for (size_t i = 0; i < shared.size(); ++i) {
    const DWORD f = shared[i];
    for (DWORD c = 0; c < 3; ++c) {
      const DWORD p = PointOfCorner(f, c);
      if (p != r && p != k) opposite[i] = p;
    }
    // The far corner keeps a face.
    size_t inShared = 0;
    for (DWORD g : shared) inShared += FaceHas(g, opposite[i]) ? 1 : 0;
    if (m_faces[opposite[i]].size() <= inShared) return false;
  }

  // Link condition: the points next to both ends are the far corners of the
  // faces on the edge, so no edge gets more than two faces. The points next
  // to k are marked; those next to r lie on its faces off the edge.
  const DWORD stamp = NextStamp();
  for (DWORD f : m_faces[k])
    for (DWORD c = 0; c < 3; ++c) m_mark[PointOfCorner(f, c)] = stamp;
  for (DWORD f : m_faces[r]) {
    if (FaceHas(f, k)) continue;
    DWORD others[2], n = 0;
    for (DWORD c = 0; c < 3; ++c)
      if (PointOfCorner(f, c) != r) others[n++] = PointOfCorner(f, c);
    bool bothCommon = true;
    for (DWORD q : others) {
      if (m_mark[q] != stamp) {
        bothCommon = false;
        continue;
      }
      if (q != opposite[0] && q != opposite[1]) return false;
    }
    // No face may come to repeat another.
    if (bothCommon)
      for (DWORD g : m_faces[k])
        if (FaceHas(g, others[0]) && FaceHas(g, others[1])) return false;
  }
  return true;
}

bool Simplifier::FoldAllows(DWORD r, DWORD k, const Vec& x) {
  // After the collapse every face left around the edge holds x; two of
  // them are next to each other when they share a point besides, the first
  // face at each such point being found by its slot.
  std::vector<Vec>& normals = m_scratchNormals;
  normals.clear();
  m_scratchCreases.clear();
  const DWORD stamp = NextStamp();
  for (int side = 0; side < 2; ++side)
    for (DWORD f : m_faces[side ? k : r]) {
      if (side == 0 && FaceHas(f, k)) continue;
      if (side == 1 && FaceHas(f, r)) continue;
      const Vec before = FaceNormal(f, kNone, kNone, Vec());
      const Vec after = FaceNormal(f, r, k, x);
      for (DWORD i = 0; i < 3; ++i) {
        const DWORD p = PointOfCorner(f, i);
        if (p == r || p == k) continue;
        if (m_mark[p] != stamp) {
          m_mark[p] = stamp;
          m_slot[p] = static_cast<DWORD>(normals.size());
        } else if (Dot(after, normals[m_slot[p]]) <
                   kCreaseCosine * std::sqrt(Norm2(after) * Norm2(normals[m_slot[p]]))) {
          m_scratchCreases.push_back(p);
        }
      }
      normals.push_back(after);
      const double b2 = Norm2(before), a2 = Norm2(after);
      if (!(b2 > 0)) continue;
      const double d = Dot(before, after);
      if (!(d > 0)) return false;
      // A face that was not thin may not become a line.
      Vec c[3];
      for (DWORD i = 0; i < 3; ++i) {
        const DWORD p = PointOfCorner(f, i);
        c[i] = (p == r || p == k) ? x : m_pos[p];
      }
      const double scale = Norm2(c[1] - c[0]) + Norm2(c[2] - c[1]) + Norm2(c[0] - c[2]);
      if (a2 <= 1e-12 * scale * scale) return false;
    }
  return true;
}

void Simplifier::Interpolate(DWORD keep, DWORD gone, double t, BYTE* out) const {
  const UINT stride = m_in.layout.stride;
  const BYTE* a = m_bytes.data() + static_cast<size_t>(keep) * stride;
  const BYTE* b = m_bytes.data() + static_cast<size_t>(gone) * stride;
  std::memcpy(out, a, stride);
  if (t <= 0) return;
  const FvfLayout& l = m_in.layout;
  auto floats = [&](UINT offset, UINT count) {
    for (UINT i = 0; i < count; ++i) {
      float fa, fb;
      std::memcpy(&fa, a + offset + 4 * i, 4);
      std::memcpy(&fb, b + offset + 4 * i, 4);
      const float v = static_cast<float>(fa + t * (static_cast<double>(fb) - fa));
      std::memcpy(out + offset + 4 * i, &v, 4);
    }
  };
  auto colour = [&](UINT offset) {
    for (UINT i = 0; i < 4; ++i)
      out[offset + i] = static_cast<BYTE>(std::lround(a[offset + i] + t * (b[offset + i] - a[offset + i])));
  };
  if (l.HasNormal()) {
    floats(l.normal, 3);
    float n[3];
    std::memcpy(n, out + l.normal, 12);
    const double len = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
    if (len > 0)
      for (float& c : n) c = static_cast<float>(c / len);
    std::memcpy(out + l.normal, n, 12);
  }
  if (l.HasDiffuse()) colour(l.diffuse);
  if (l.HasSpecular()) colour(l.specular);
  for (UINT s = 0; s < l.texCount; ++s) floats(l.texOffset[s], l.texSize[s] / 4);
}

void Simplifier::BlendNormal(DWORD w, DWORD members, BYTE* out) const {
  const Vec& sum = m_normalSum[w].sum;
  const double length = m_normalSum[w].length;
  if (!(length > 0)) return;
  float n[3];
  std::memcpy(n, out + m_in.layout.normal, sizeof(n));
  const Vec blend = Vec(n[0], n[1], n[2]) + sum * (kMeanNormalShare * (members - 1) / length);
  const double blendLength = std::sqrt(Norm2(blend));
  if (!(blendLength > 0)) return;
  for (int i = 0; i < 3; ++i) n[i] = static_cast<float>((i == 0 ? blend.x : i == 1 ? blend.y : blend.z) / blendLength);
  std::memcpy(out + m_in.layout.normal, n, sizeof(n));
}

void Simplifier::Collapse(DWORD r, DWORD k, const Vec& x, const std::vector<DWORD>& shared,
                          const std::vector<std::pair<DWORD, DWORD>>& map) {
  const UINT stride = m_in.layout.stride;
  m_logStart.push_back(m_log.size());

  // Faces on the edge go.
  m_log.push_back(static_cast<DWORD>(shared.size()));
  for (DWORD f : shared) {
    m_log.push_back(f);
    m_faceDead[f] = true;
    for (DWORD c = 0; c < 3; ++c) m_faces.Remove(PointOfCorner(f, c), f);
  }
  m_faceCount -= static_cast<DWORD>(shared.size());

  // The other faces of r turn to k.
  const size_t cornerCount = m_log.size();
  m_log.push_back(0);
  // k's list grows before r's is read, so that r's stays where it is.
  m_faces.Reserve(k, static_cast<DWORD>(m_faces[k].size() + m_faces[r].size()));
  for (DWORD f : m_faces[r]) {
    const DWORD c = CornerOf(f, r);
    const DWORD from = m_corner[3 * f + c];
    DWORD to = kNone;
    for (const auto& [w, t] : map)
      if (w == from) to = t;
    assert(to != kNone);
    m_log.insert(m_log.end(), {3 * f + c, from, to});
    ++m_log[cornerCount];
    m_corner[3 * f + c] = to;
    m_cornerPoint[3 * f + c] = k;
    m_faces.Add(k, f);
  }
  m_faces.Clear(r);

  // The kept wedges move to x and take the attributes between both ends.
  const Vec e = m_pos[r] - m_pos[k];
  const double e2 = Norm2(e);
  const double t = e2 > 0 ? std::clamp(Dot(x - m_pos[k], e) / e2, 0.0, 1.0) : 0.0;
  const D3DXVECTOR3 position(static_cast<float>(x.x), static_cast<float>(x.y), static_cast<float>(x.z));
  const size_t vertexCount = m_log.size();
  m_log.push_back(0);
  if (!m_normalSum.empty())
    for (const auto& [from, to] : map) m_normalSum[to].Add(m_normalSum[from]);
  std::vector<BYTE>& next = m_scratchBytes;
  next.resize(stride);
  for (DWORD i = m_wedgeStart[k]; i < m_wedgeStart[k + 1]; ++i) {
    const DWORD w = m_wedges[i];
    BYTE* bytes = m_bytes.data() + static_cast<size_t>(w) * stride;
    DWORD gone = kNone;
    for (const auto& [from, to] : map)
      if (to == w) gone = from;
    if (gone != kNone) {
      Interpolate(w, gone, t, next.data());
      if (!m_normalSum.empty()) BlendNormal(w, m_memberCount[k] + m_memberCount[r], next.data());
    } else {
      std::memcpy(next.data(), bytes, stride);
    }
    std::memcpy(next.data(), &position, sizeof(position));
    if (std::memcmp(next.data(), bytes, stride) == 0) continue;
    m_log.push_back(w);
    for (UINT j = 0; j < stride; j += 4) {
      DWORD before, after;
      std::memcpy(&before, bytes + j, 4);
      std::memcpy(&after, next.data() + j, 4);
      m_log.push_back(before ^ after);
    }
    std::memcpy(bytes, next.data(), stride);
    ++m_log[vertexCount];
  }
  m_pos[k] = Vec(position.x, position.y, position.z);

  const DWORD gone = m_wedgeStart[r + 1] - m_wedgeStart[r];
  m_log.push_back(gone);
  for (DWORD i = m_wedgeStart[r]; i < m_wedgeStart[r + 1]; ++i) m_log.push_back(m_wedges[i]);
  m_vertexCount -= gone;
  m_removedFaceCount.push_back(static_cast<DWORD>(shared.size()));
  m_removedVertexCount.push_back(gone);

  m_quadric[k] += m_quadric[r];
  m_memberCount[k] += m_memberCount[r];
  // r's original points pass to k.
  m_memberNext[m_memberTail[k]] = m_memberHead[r];
  m_memberTail[k] = m_memberTail[r];
  m_pointWeight[k] = std::max(m_pointWeight[k], m_pointWeight[r]);
  m_dead[r] = true;
  ++m_version[k];
  ++m_version[r];

  // The neighbourhood of k: its kinds may change, and edges that failed
  // their checks may pass now.
  std::vector<DWORD>& around = m_scratchAround;
  Neighbours(k, &around);
  // Two free ends make a free point, as the faces and wedges of r's edges
  // pass to k unchanged.
  if (m_kind[k] != kFree || m_kind[r] != kFree) m_kind[k] = ClassifyPoint(k);
  assert(m_kind[k] != kFree || ClassifyPoint(k) == kFree);
  PushEdges(k, around);
  for (DWORD n : around) {
    // A free point stays free: its new edge to k has the faces and wedges
    // its edge to r had.
    const Kind kind = m_kind[n] == kFree ? kFree : ClassifyPoint(n);
    if (kind != m_kind[n] || m_blocked[n]) {
      m_kind[n] = kind;
      m_blocked[n] = false;
      ++m_version[n];
      Neighbours(n, &m_scratchPush);
      PushEdges(n, m_scratchPush);
    }
  }
#ifndef NDEBUG
  CheckPoint(k);
  for (DWORD n : around) CheckPoint(n);
#endif
}

double Simplifier::Departure2(DWORD r, DWORD k, const Vec& x, double enough) {
  // The faces around x after the collapse: those of r and of k off the edge.
  std::vector<Vec>& fan = m_scratchFan;
  fan.clear();
  size_t kStart = 0;
  for (DWORD side : {r, k}) {
    kStart = fan.size();
    for (DWORD f : m_faces[side]) {
      if (FaceHas(f, side == r ? k : r)) continue;
      for (DWORD i = 0; i < 3; ++i) {
        const DWORD p = PointOfCorner(f, i);
        fan.push_back((p == r || p == k) ? x : m_pos[p]);
      }
    }
  }
  // A distance at or below the largest so far cannot change the result, so
  // every search stops there as well as at enough.
  double worst = 0;
  for (DWORD end : {r, k}) {
    // The faces of its own end first, where it most likely lies; after the
    // first point, the face nearest the point before, as the points of an
    // end lie close together.
    size_t start = end == r ? 0 : kStart;
    for (DWORD o = m_memberHead[end]; o != kNone; o = m_memberNext[o]) {
      // x is a corner of the new faces, so o is no farther from them.
      const double stop = std::max(enough, worst);
      double best = Norm2(m_origin[o] - x);
      size_t nearest = start;
      for (size_t n = 0; n < fan.size() && best > stop; n += 3) {
        const size_t i = start + n < fan.size() ? start + n : start + n - fan.size();
        const double d = TriangleDistance2(m_origin[o], fan[i], fan[i + 1], fan[i + 2]);
        if (d < best) best = d, nearest = i;
      }
      start = nearest;
      worst = std::max(worst, best);
    }
  }
  // Likewise the original points are corners of their faces.
  worst = std::max(worst, SourceDistance2(x, {r, k, kNone}, std::max(enough, worst)));
  // A crease (FoldAllows found them) may stand off the surface in the
  // middle of its edge, though both its ends lie on it: a face folded back
  // over its neighbour. Along a ridge of the source it stays near it.
  for (DWORD n : m_scratchCreases)
    worst = std::max(worst, SourceDistance2((x + m_pos[n]) * 0.5, {r, k, n}, std::max(enough, worst)));
  return worst;
}

double Simplifier::SourceDistance2(const Vec& p, const std::array<DWORD, 3>& points, double stop) const {
  // The faces of the original point nearest p first, where p most likely lies.
  double best = std::numeric_limits<double>::max();
  DWORD nearest = kNone;
  for (DWORD point : points)
    if (point != kNone)
      for (DWORD o = m_memberHead[point]; o != kNone && best > stop; o = m_memberNext[o]) {
        const double d = Norm2(p - m_origin[o]);
        if (d < best) best = d, nearest = o;
      }
  auto faces = [&](DWORD o) {
    for (DWORD i = m_originFaceStart[o]; i < m_originFaceStart[o + 1] && best > stop; ++i) {
      const DWORD* corners = m_originCorners.data() + 3 * static_cast<size_t>(m_originFaces[i]);
      best = std::min(best, TriangleDistance2(p, m_origin[corners[0]], m_origin[corners[1]], m_origin[corners[2]]));
    }
  };
  if (nearest != kNone) faces(nearest);
  for (DWORD point : points)
    if (point != kNone)
      for (DWORD o = m_memberHead[point]; o != kNone && best > stop; o = m_memberNext[o])
        if (o != nearest) faces(o);
  return best;
}

// The invariants of a living point: its faces are alive and hold it once,
// with three distinct living points.
[[maybe_unused]] void Simplifier::CheckPoint(DWORD p) const {
  assert(!m_dead[p]);
  for (DWORD f : m_faces[p]) {
    assert(!m_faceDead[f]);
    int hits = 0;
    for (DWORD c = 0; c < 3; ++c) hits += PointOfCorner(f, c) == p ? 1 : 0;
    assert(hits == 1);
    (void)hits;
    const DWORD a = PointOfCorner(f, 0), b = PointOfCorner(f, 1), c = PointOfCorner(f, 2);
    assert(a != b && b != c && a != c);
    assert(!m_dead[a] && !m_dead[b] && !m_dead[c]);
    (void)a, (void)b, (void)c;
  }
  assert(!m_faces[p].empty());
}

void Simplifier::Run(DWORD minValue, DWORD options) {
  const bool byVertices = (options & D3DXMESHSIMP_VERTEX) != 0;
  std::vector<std::pair<DWORD, DWORD>> map;
  size_t kept = m_queue.Size();
  for (DWORD turn = 0; !m_queue.Empty(); ++turn) {
    if ((byVertices ? m_vertexCount : m_faceCount) <= minValue) break;
    if (turn % kPMeshStopInterval == 0) Poll();
    // Stale entries pile up as collapses queue the edges around them again;
    // when the queue holds twice as many entries as faces, it is rebuilt
    // without them (a smaller queue misses the cache less), but not before a
    // quarter more entries than it kept the last time have come.
    if (m_queue.Size() > std::max(2 * static_cast<size_t>(m_faceCount), kept + kept / 4) + 64) {
      Poll();
      m_queue.RemoveIf([this](const Candidate& c) { return Stale(c); });
      kept = m_queue.Size();
    }
    const Candidate top = m_queue.Pop();
    const DWORD a = top.a, b = top.b;
    if (Stale(top)) continue;
    // The same cost and placement as when it was queued, unless the stamp
    // hid a change (then a current copy is queued); an edge queued again
    // for its departure comes back dearer than its cost.
    Vec placement;
    double cost;
    if (!Cost(a, b, &placement, &cost) || QueuedCost(cost) > top.cost) continue;
    const Vec x = Rounded(placement);
    // Remove the end that has the fewer constraints; the other way round
    // when that end may not go. The shape after the collapse is the same
    // either way.
    std::vector<DWORD>& shared = m_scratchShared;
    SharedFaces(a, b, &shared);
    bool done = false;
    if (!shared.empty() && shared.size() <= 2) {
      DWORD r = m_kind[a] <= m_kind[b] ? a : b;
      DWORD k = r == a ? b : a;
      bool may = MayRemove(r, k, x, shared, &map);
      if (!may) {
        std::swap(r, k);
        may = MayRemove(r, k, x, shared, &map);
      }
      if (may && FoldAllows(r, k, x) && LinkAllows(r, k, shared)) {
        // A departure the quadric missed queues the edge again at its
        // cost; then it comes back with that cost and passes here.
        Quadric q = m_quadric[a];
        q += m_quadric[b];
        const double scale =
            kDepartureShare * q.Weight() * m_costScale * std::max(m_pointWeight[a], m_pointWeight[b]);
        if (scale > 0) {
          const double departure = scale * Departure2(r, k, x, top.cost / scale);
          const float raised = static_cast<float>(std::min(departure, 1e37));
          if (raised > top.cost) {
            Candidate again = top;
            again.cost = raised;
            m_queue.Push(again);
            continue;
          }
        }
        Collapse(r, k, x, shared, map);
        done = true;
      }
    }
    if (!done) {
      m_blocked[a] = true;
      m_blocked[b] = true;
    }
  }
  m_logStart.push_back(m_log.size());
}

void Simplifier::Output(PMeshData* out) {
  const UINT stride = m_in.layout.stride;
  const DWORD faces = m_in.NumFaces();
  const DWORD collapses = static_cast<DWORD>(m_removedFaceCount.size());

  // Vertices: those that live to the end, then those of later collapses
  // before those of earlier ones.
  Big<DWORD> newVertex(m_in.numVertices, kNone);
  Big<DWORD> order;
  order.reserve(m_wedges.size());
  std::vector<bool> removed(m_in.numVertices, false);
  for (DWORD c = 0; c < collapses; ++c) {
    size_t i = m_logStart[c];
    i += 1 + m_log[i];
    i += 1 + 3 * m_log[i];
    const DWORD changed = m_log[i];
    i += 1 + changed * (1 + stride / 4);
    for (DWORD j = 0; j < m_log[i]; ++j) removed[m_log[i + 1 + j]] = true;
  }
  for (DWORD v = 0; v < m_in.numVertices; ++v)
    if (m_used[v] && !removed[v]) order.push_back(v);
  for (DWORD c = collapses; c-- > 0;) {
    size_t i = m_logStart[c];
    i += 1 + m_log[i];
    i += 1 + 3 * m_log[i];
    i += 1 + m_log[i] * (1 + stride / 4);
    for (DWORD j = 0; j < m_log[i]; ++j) order.push_back(m_log[i + 1 + j]);
  }
  for (DWORD v = 0; v < order.size(); ++v) newVertex[order[v]] = v;
  Poll();

  // Faces: one range per attribute id; within it those that live to the
  // end, then those of later collapses before those of earlier ones.
  std::vector<DWORD> ids;
  for (DWORD f = 0; f < faces; ++f)
    if (m_faceGood[f] && (ids.empty() || ids.back() != m_in.attributes[f])) ids.push_back(m_in.attributes[f]);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  auto rangeOf = [&](DWORD f) {
    return static_cast<DWORD>(std::lower_bound(ids.begin(), ids.end(), m_in.attributes[f]) - ids.begin());
  };
  std::vector<std::vector<DWORD>> rangeFaces(ids.size());
  for (DWORD f = 0; f < faces; ++f)
    if (m_faceGood[f] && !m_faceDead[f]) rangeFaces[rangeOf(f)].push_back(f);
  for (DWORD c = collapses; c-- > 0;) {
    const size_t i = m_logStart[c];
    for (DWORD j = 0; j < m_log[i]; ++j) rangeFaces[rangeOf(m_log[i + 1 + j])].push_back(m_log[i + 1 + j]);
  }
  Big<DWORD> newFace(faces, kNone);
  MeshData& full = out->full;
  full.options = m_in.options;
  full.layout = m_in.layout;
  full.numVertices = static_cast<DWORD>(order.size());
  full.vertices.resize(order.size() * stride);
  for (DWORD v = 0; v < order.size(); ++v)
    std::memcpy(full.Vertex(v), m_in.Vertex(order[v]), stride);
  full.indices.clear();
  full.attributes.clear();
  full.indices.reserve(3 * static_cast<size_t>(faces));
  full.attributes.reserve(faces);
  full.table.clear();
  DWORD slot = 0;
  for (size_t r = 0; r < ids.size(); ++r) {
    full.table.push_back({ids[r], slot, static_cast<DWORD>(rangeFaces[r].size()), 0, full.numVertices});
    for (DWORD f : rangeFaces[r]) {
      newFace[f] = slot++;
      full.attributes.push_back(m_in.attributes[f]);
      for (DWORD c = 0; c < 3; ++c) full.indices.push_back(newVertex[m_in.indices[3 * f + c]]);
    }
  }

  Poll();
  // Counts of every level and the records in the new numbers.
  out->faceCounts.assign(collapses + 1, slot);
  out->vertexCounts.assign(collapses + 1, full.numVertices);
  for (DWORD c = 0; c < collapses; ++c) {
    out->faceCounts[c + 1] = out->faceCounts[c] - m_removedFaceCount[c];
    out->vertexCounts[c + 1] = out->vertexCounts[c] - m_removedVertexCount[c];
  }
  out->recordStart.clear();
  out->records.clear();
  out->recordStart.reserve(collapses + 1);
  out->records.reserve(m_log.size());  // a record is no longer than its entry of the log
  for (DWORD c = 0; c < collapses; ++c) {
    PollAt(c);
    out->recordStart.push_back(static_cast<DWORD>(out->records.size()));
    size_t i = m_logStart[c];
    const DWORD removedFaces = m_log[i++];
    out->records.push_back(removedFaces);
    for (DWORD j = 0; j < removedFaces; ++j) out->records.push_back(rangeOf(m_log[i++]));
    const DWORD corners = m_log[i++];
    out->records.push_back(corners);
    for (DWORD j = 0; j < corners; ++j, i += 3) {
      const DWORD corner = m_log[i], from = m_log[i + 1], to = m_log[i + 2];
      out->records.push_back(3 * newFace[corner / 3] + corner % 3);
      out->records.push_back(newVertex[from] ^ newVertex[to]);
    }
    const DWORD changed = m_log[i++];
    out->records.push_back(changed);
    for (DWORD j = 0; j < changed; ++j) {
      out->records.push_back(newVertex[m_log[i++]]);
      for (UINT w = 0; w < stride / 4; ++w) out->records.push_back(m_log[i++]);
    }
  }
  out->recordStart.push_back(static_cast<DWORD>(out->records.size()));
  // The records of the log are no longer needed.
  Big<DWORD>().swap(m_log);
}

}  // namespace

D3DXATTRIBUTEWEIGHTS DefaultAttributeWeights() {
  D3DXATTRIBUTEWEIGHTS w{};
  w.Position = 1.0f;
  w.Boundary = 1.0f;
  w.Normal = 1.0f;
  return w;
}

HRESULT GeneratePMeshData(const MeshData& mesh, const DWORD* adjacency, const D3DXATTRIBUTEWEIGHTS& weights,
                          const float* vertexWeights, DWORD minValue, DWORD options, PMeshPlacement placement,
                          const std::function<bool()>& stop, PMeshData* out) {
  try {
    Simplifier simplifier(mesh, weights, vertexWeights, placement, stop);
    simplifier.Build(adjacency);
    simplifier.Run(minValue, options);
    PMeshData built;
    simplifier.Output(&built);
    *out = std::move(built);
    return D3D_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const Stopped&) {
    return E_ABORT;
  }
}
