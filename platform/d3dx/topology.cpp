#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <tuple>
#include <unordered_map>

#include "meshdata.h"

long long MeshData::FirstBadIndex() const {
  for (size_t i = 0; i < indices.size(); ++i)
    if (indices[i] >= numVertices) return static_cast<long long>(i);
  return -1;
}

namespace {

// Sets whose representative is their lowest member.
class LowestUnion {
 public:
  explicit LowestUnion(size_t n) { Reset(n); }
  // n sets of one member each again, keeping the storage.
  void Reset(size_t n) {
    m_parent.resize(n);
    std::iota(m_parent.begin(), m_parent.end(), DWORD{0});
  }
  DWORD Find(DWORD i) {
    while (m_parent[i] != i) i = m_parent[i] = m_parent[m_parent[i]];
    return i;
  }
  void Join(DWORD a, DWORD b) {
    a = Find(a);
    b = Find(b);
    if (a < b)
      m_parent[b] = a;
    else
      m_parent[a] = b;
  }
  std::vector<DWORD> Representatives() {
    std::vector<DWORD> reps(m_parent.size());
    for (size_t i = 0; i < reps.size(); ++i) reps[i] = Find(static_cast<DWORD>(i));
    return reps;
  }

 private:
  std::vector<DWORD> m_parent;
};

struct Cell {
  long long x, y, z;
  bool operator==(const Cell&) const = default;
};
struct CellHash {
  size_t operator()(const Cell& c) const {
    return std::hash<long long>()(c.x * 73856093LL ^ c.y * 19349663LL ^ c.z * 83492791LL);
  }
};

// The grid cell of a coordinate; false when it has none (NaN, infinite or
// too far out for the cell size).
bool CellOf(float v, float size, long long* cell) {
  const double c = std::floor(static_cast<double>(v) / size);
  constexpr double kLimit = 1e15;
  if (!(c > -kLimit && c < kLimit)) return false;
  *cell = static_cast<long long>(c);
  return true;
}

// Exact coordinates as a cell, with −0 and +0 alike.
long long Bits(float v) {
  if (v == 0.0f) v = 0.0f;
  DWORD bits;
  std::memcpy(&bits, &v, sizeof(bits));
  return bits;
}

bool Within(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float epsilon) {
  return std::fabs(a.x - b.x) <= epsilon && std::fabs(a.y - b.y) <= epsilon && std::fabs(a.z - b.z) <= epsilon;
}

bool ValidLink(DWORD g, DWORD faces) { return g < faces; }

// Vertices with bit-equal positions (−0 and +0 alike): an open-addressing
// table from a position to the first vertex seen there.
std::vector<DWORD> ExactPointReps(const MeshData& mesh) {
  LowestUnion sets(mesh.numVertices);
  size_t capacity = 16;
  while (capacity < 2 * static_cast<size_t>(mesh.numVertices)) capacity *= 2;
  struct Slot {
    DWORD x, y, z, vertex;
  };
  std::vector<Slot> table(capacity, Slot{0, 0, 0, D3DX_NO_ADJACENT_FACE});
  for (DWORD i = 0; i < mesh.numVertices; ++i) {
    const D3DXVECTOR3 p = mesh.Position(i);
    const DWORD x = static_cast<DWORD>(Bits(p.x)), y = static_cast<DWORD>(Bits(p.y)), z = static_cast<DWORD>(Bits(p.z));
    size_t at = (x * 73856093u ^ y * 19349663u ^ z * 83492791u) & (capacity - 1);
    for (;; at = (at + 1) & (capacity - 1)) {
      Slot& slot = table[at];
      if (slot.vertex == D3DX_NO_ADJACENT_FACE) {
        slot = Slot{x, y, z, i};
        break;
      }
      if (slot.x == x && slot.y == y && slot.z == z) {
        sets.Join(slot.vertex, i);
        break;
      }
    }
  }
  return sets.Representatives();
}

}  // namespace

std::vector<DWORD> PointRepsByPosition(const MeshData& mesh, float epsilon) {
  if (!(epsilon > 0.0f)) return ExactPointReps(mesh);
  LowestUnion sets(mesh.numVertices);
  std::unordered_map<Cell, std::vector<DWORD>, CellHash> grid;
  grid.reserve(mesh.numVertices);
  for (DWORD i = 0; i < mesh.numVertices; ++i) {
    const D3DXVECTOR3 p = mesh.Position(i);
    // Points of one cell lie within epsilon of each other, so joining the
    // first is enough; the neighbouring cells are compared point by point.
    Cell c;
    if (!CellOf(p.x, epsilon, &c.x) || !CellOf(p.y, epsilon, &c.y) || !CellOf(p.z, epsilon, &c.z)) continue;
    for (long long dx = -1; dx <= 1; ++dx)
      for (long long dy = -1; dy <= 1; ++dy)
        for (long long dz = -1; dz <= 1; ++dz) {
          auto found = grid.find(Cell{c.x + dx, c.y + dy, c.z + dz});
          if (found == grid.end()) continue;
          if (dx == 0 && dy == 0 && dz == 0) {
            sets.Join(i, found->second.front());
            continue;
          }
          for (DWORD j : found->second)
            if (Within(p, mesh.Position(j), epsilon)) sets.Join(i, j);
        }
    grid[c].push_back(i);
  }
  return sets.Representatives();
}

std::vector<DWORD> AdjacencyFromPointReps(const MeshData& mesh, const DWORD* reps) {
  // The edges bucketed by their lower end (a counting sort that keeps face
  // and corner order within a bucket); each bucket is then ordered by the
  // upper end, so that the edges of one end pair come together in face and
  // corner order.
  struct Edge {
    DWORD high, corner;  // corner: 3 × face + k
    bool forward;
  };
  const DWORD faces = mesh.NumFaces();
  const DWORD corners = 3 * faces;
  const DWORD* index = mesh.indices.data();
  std::vector<DWORD> low(corners), start(static_cast<size_t>(mesh.numVertices) + 2, 0);
  for (DWORD c = 0; c < corners; ++c) {
    const DWORD a = reps[index[c]], b = reps[index[c % 3 == 2 ? c - 2 : c + 1]];
    low[c] = a == b ? D3DX_NO_ADJACENT_FACE : std::min(a, b);
    if (a != b) ++start[low[c] + 2];
  }
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<Edge> edges(start.back());
  for (DWORD c = 0; c < corners; ++c) {
    if (low[c] == D3DX_NO_ADJACENT_FACE) continue;
    const DWORD a = reps[index[c]], b = reps[index[c % 3 == 2 ? c - 2 : c + 1]];
    edges[start[low[c] + 1]++] = {std::max(a, b), c, a < b};
  }
  std::vector<DWORD> adjacency(corners, D3DX_NO_ADJACENT_FACE);
  std::vector<char> paired(edges.size(), 0);
  for (DWORD v = 0; v < mesh.numVertices; ++v) {
    Edge* const first = edges.data() + start[v];
    Edge* const last = edges.data() + start[v + 1];
    if (last - first < 2) continue;
    // Insertion sort: buckets are small, and equal upper ends keep their
    // face and corner order.
    for (Edge* i = first + 1; i < last; ++i) {
      const Edge moving = *i;
      Edge* j = i;
      for (; j > first && (j - 1)->high > moving.high; --j) *j = *(j - 1);
      *j = moving;
    }
    for (Edge* begin = first; begin < last;) {
      Edge* end = begin + 1;
      while (end < last && end->high == begin->high) ++end;
      if (end - begin == 2) {
        // One edge between two corners: its two faces meet, unless they are
        // one face.
        const DWORD f = begin->corner / 3, g = (begin + 1)->corner / 3;
        if (f != g) {
          adjacency[begin->corner] = g;
          adjacency[(begin + 1)->corner] = f;
        }
      } else if (end - begin > 2) {
        for (bool oppositeOnly : {true, false})
          for (Edge* i = begin; i < end; ++i) {
            if (paired[i - edges.data()]) continue;
            for (Edge* j = i + 1; j < end; ++j) {
              if (paired[j - edges.data()] || j->corner / 3 == i->corner / 3) continue;
              if (oppositeOnly && j->forward == i->forward) continue;
              paired[i - edges.data()] = paired[j - edges.data()] = 1;
              adjacency[i->corner] = j->corner / 3;
              adjacency[j->corner] = i->corner / 3;
              break;
            }
          }
      }
      begin = end;
    }
  }
  return adjacency;
}

std::vector<DWORD> PointRepsFromAdjacency(const MeshData& mesh, const DWORD* adjacency) {
  LowestUnion sets(mesh.numVertices);
  const DWORD faces = mesh.NumFaces();
  for (DWORD f = 0; f < faces; ++f)
    for (DWORD k = 0; k < 3; ++k) {
      const DWORD g = adjacency[3 * f + k];
      if (!ValidLink(g, faces) || g == f) continue;
      const DWORD fa = mesh.Corner(f, k), fb = mesh.Corner(f, (k + 1) % 3);
      const D3DXVECTOR3 pa = mesh.Position(fa), pb = mesh.Position(fb);
      bool joined = false;
      DWORD fallback = 3;
      for (DWORD j = 0; j < 3 && !joined; ++j) {
        if (adjacency[3 * g + j] != f) continue;
        if (fallback == 3) fallback = j;
        const DWORD ga = mesh.Corner(g, j), gb = mesh.Corner(g, (j + 1) % 3);
        if (pa == mesh.Position(gb) && pb == mesh.Position(ga)) {
          sets.Join(fa, gb);
          sets.Join(fb, ga);
          joined = true;
        } else if (pa == mesh.Position(ga) && pb == mesh.Position(gb)) {
          sets.Join(fa, ga);
          sets.Join(fb, gb);
          joined = true;
        }
      }
      if (!joined && fallback != 3) {  // an adjacency made with an epsilon: trust the windings
        sets.Join(fa, mesh.Corner(g, (fallback + 1) % 3));
        sets.Join(fb, mesh.Corner(g, fallback));
      }
    }
  return sets.Representatives();
}

std::vector<DWORD> SoundAdjacency(const MeshData& mesh, const DWORD* adjacency, DWORD* dropped) {
  *dropped = 0;
  if (!adjacency) return AdjacencyFromPointReps(mesh, PointRepsByPosition(mesh, 0.0f).data());
  const DWORD faces = mesh.NumFaces();
  std::vector<DWORD> sound(adjacency, adjacency + 3 * static_cast<size_t>(faces));
  for (DWORD f = 0; f < faces; ++f)
    for (DWORD k = 0; k < 3; ++k) {
      DWORD& g = sound[3 * f + k];
      if (g == D3DX_NO_ADJACENT_FACE) continue;
      const bool returned = ValidLink(g, faces) && g != f &&
                            (adjacency[3 * g] == f || adjacency[3 * g + 1] == f || adjacency[3 * g + 2] == f);
      if (!returned) {
        g = D3DX_NO_ADJACENT_FACE;
        ++*dropped;
      }
    }
  return sound;
}

std::vector<DWORD> CornerFans(const MeshData& mesh, const DWORD* adjacency) {
  const DWORD faces = mesh.NumFaces();
  const DWORD* index = mesh.indices.data();
  // The corners of each vertex, in face order, and each corner's place in
  // its vertex's list.
  std::vector<DWORD> start(mesh.numVertices + 1, 0);
  for (DWORD v : mesh.indices) ++start[v + 1];
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<DWORD> corners(mesh.indices.size()), place(mesh.indices.size());
  std::vector<DWORD> fill(start.begin(), start.end() - 1);
  for (DWORD c = 0; c < mesh.indices.size(); ++c) {
    const DWORD v = index[c];
    place[c] = fill[v] - start[v];
    corners[fill[v]++] = c;
  }

  std::vector<DWORD> fanOf(mesh.indices.size(), 0);
  // Scratch of one vertex at a time.
  LowestUnion sets(0);
  std::vector<DWORD> number;
  for (DWORD v = 0; v < mesh.numVertices; ++v) {
    const DWORD* first = corners.data() + start[v];
    const DWORD count = start[v + 1] - start[v];
    if (count < 2) continue;
    sets.Reset(count);
    // The place of the first corner of face g at v, count when g has none.
    auto local = [&](DWORD g) -> DWORD {
      const DWORD* at = index + 3 * g;
      return at[0] == v ? place[3 * g] : at[1] == v ? place[3 * g + 1] : at[2] == v ? place[3 * g + 2] : count;
    };
    for (DWORD i = 0; i < count; ++i) {
      const DWORD f = first[i] / 3;
      const DWORD* at = index + 3 * f;
      for (DWORD k = 0; k < 3; ++k) {
        if (at[k] != v && at[k == 2 ? 0 : k + 1] != v) continue;
        const DWORD g = adjacency[3 * f + k];
        if (!ValidLink(g, faces)) continue;
        const DWORD other = local(g);
        if (other != count) sets.Join(i, other);
      }
      // Corners of one face at the same vertex belong together.
      if (i > 0 && first[i - 1] / 3 == f) sets.Join(i - 1, i);
    }
    number.assign(count, D3DX_NO_ADJACENT_FACE);
    DWORD fans = 0;
    for (DWORD i = 0; i < count; ++i) {
      const DWORD root = sets.Find(i);
      if (number[root] == D3DX_NO_ADJACENT_FACE) number[root] = fans++;
      fanOf[first[i]] = number[root];
    }
  }
  return fanOf;
}

std::vector<D3DXATTRIBUTERANGE> BuildAttributeTable(const MeshData& mesh) {
  std::vector<D3DXATTRIBUTERANGE> table;
  const DWORD faces = mesh.NumFaces();
  for (DWORD f = 0; f < faces; ++f) {
    if (table.empty() || table.back().AttribId != mesh.attributes[f])
      table.push_back({mesh.attributes[f], f, 0, std::numeric_limits<DWORD>::max(), 0});
    D3DXATTRIBUTERANGE& range = table.back();
    ++range.FaceCount;
    for (DWORD k = 0; k < 3; ++k) {
      const DWORD v = mesh.Corner(f, k);
      const DWORD last = range.VertexCount ? range.VertexStart + range.VertexCount - 1 : v;
      range.VertexStart = std::min(range.VertexStart, v);
      range.VertexCount = std::max(last, v) - range.VertexStart + 1;
    }
  }
  return table;
}

D3DXVECTOR3 FaceNormal(const MeshData& mesh, DWORD face) {
  const D3DXVECTOR3 a = mesh.Position(mesh.Corner(face, 0));
  const D3DXVECTOR3 e1 = mesh.Position(mesh.Corner(face, 1)) - a, e2 = mesh.Position(mesh.Corner(face, 2)) - a;
  D3DXVECTOR3 n;
  D3DXVec3Cross(&n, &e1, &e2);
  const float length = D3DXVec3Length(&n);
  return length > 0.0f ? n / length : D3DXVECTOR3();
}
