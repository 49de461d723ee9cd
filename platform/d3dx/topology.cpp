#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <set>
#include <tuple>
#include <unordered_map>

#include "meshdata.h"
#include "sidebyside.h"

namespace {

// Items of a part at the least, and the most parts.
constexpr size_t kLeastPerPart = size_t{1} << 15;
constexpr unsigned kMostParts = 4;
// The most edges of a vertex that are put in order one by one.
constexpr ptrdiff_t kLongestInsertionSort = 32;

// The comparisons of two edges that AdjacencyFromPointReps has made.
std::atomic<unsigned long long> g_edgeComparisons{0};

}  // namespace

unsigned long long AdjacencyEdgeComparisons() { return g_edgeComparisons.load(std::memory_order_relaxed); }

unsigned PartsOf(size_t count) {
  static const unsigned processors = std::min(win32::Processors(), kMostParts);
  return static_cast<unsigned>(std::clamp<size_t>(count / kLeastPerPart, 1, processors));
}

void InParts(size_t count, const std::function<void(unsigned part, size_t first, size_t last)>& work) {
  const unsigned parts = PartsOf(count);
  if (parts == 1) {
    work(0, 0, count);
    return;
  }
  win32::RunSideBySide(parts, [&](unsigned part) { work(part, count * part / parts, count * (part + 1) / parts); });
}

long long MeshView::FirstBadIndex() const {
  const size_t corners = NumCorners();
  for (size_t i = 0; i < corners; ++i)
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
  // Every member's representative; the sets are spent. A parent is never
  // above its child, so once the lower members lead straight to their
  // representatives, one Find leads a member there too.
  MeshArray<DWORD> Representatives() {
    for (size_t i = 0; i < m_parent.size(); ++i) Find(static_cast<DWORD>(i));
    return std::move(m_parent);
  }

 private:
  MeshArray<DWORD> m_parent;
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
DWORD Bits(float v) {
  if (v == 0.0f) v = 0.0f;
  DWORD bits;
  std::memcpy(&bits, &v, sizeof(bits));
  return bits;
}

bool Within(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float epsilon) {
  return std::fabs(a.x - b.x) <= epsilon && std::fabs(a.y - b.y) <= epsilon && std::fabs(a.z - b.z) <= epsilon;
}

bool ValidLink(DWORD g, DWORD faces) { return g < faces; }

// Which of a face's three entries starting at three (its corners, or its
// links) is the first equal to value: 0, 1 or 2, or 3 when none is.
DWORD PlaceOf(const DWORD* three, DWORD value) {
  return three[0] == value ? 0 : three[1] == value ? 1 : three[2] == value ? 2 : 3;
}

// The corner after corner c within its face.
size_t NextCorner(size_t c) { return c % 3 == 2 ? c - 2 : c + 1; }

// Vertices with bit-equal positions (−0 and +0 alike): an open-addressing
// table from a position to the first vertex seen there, which is the lowest
// of its position and so its representative. A slot holds the vertex and
// bits of its position's hash; the positions are compared in the vertices.
// Side by side, each part takes the positions of a share of the hashes into
// a table of its own, so that a position is seen by one part, in order.
MeshArray<DWORD> ExactPointReps(const MeshView& mesh, bool* distinct) {
  MeshArray<DWORD> reps(mesh.numVertices);
  const unsigned parts = PartsOf(mesh.numVertices);
  size_t capacity = 16;
  while (capacity * parts < 2 * static_cast<size_t>(mesh.numVertices)) capacity *= 2;
  struct Slot {
    DWORD vertexPlusOne;  // 0: empty
    DWORD hash;
  };
  MeshArray<Slot> tables = ZeroArray<Slot>(capacity * parts);
  std::atomic<bool> own{true};
  InParts(mesh.numVertices, [&](unsigned part, size_t, size_t) {
    Slot* const table = tables.data() + capacity * part;
    bool alone = true;
    for (DWORD i = 0; i < mesh.numVertices; ++i) {
      const D3DXVECTOR3 p = mesh.Position(i);
      const DWORD x = Bits(p.x), y = Bits(p.y), z = Bits(p.z);
      const DWORD hash = x * 73856093u ^ y * 19349663u ^ z * 83492791u;
      if ((hash >> 24) % parts != part) continue;
      if (p.x != p.x || p.y != p.y || p.z != p.z) alone = false;
      for (size_t at = hash & (capacity - 1);; at = (at + 1) & (capacity - 1)) {
        Slot& slot = table[at];
        if (slot.vertexPlusOne == 0) {
          slot = Slot{i + 1, hash};
          reps[i] = i;
          break;
        }
        if (slot.hash != hash) continue;
        const D3DXVECTOR3 q = mesh.Position(slot.vertexPlusOne - 1);
        if (Bits(q.x) == x && Bits(q.y) == y && Bits(q.z) == z) {
          reps[i] = slot.vertexPlusOne - 1;
          alone = false;
          break;
        }
      }
    }
    if (!alone) own = false;
  });
  if (distinct) *distinct = own;
  return reps;
}

std::vector<DWORD> Standard(const MeshArray<DWORD>& array) { return std::vector<DWORD>(array.begin(), array.end()); }

}  // namespace

MeshArray<DWORD> PointRepsByPosition(const MeshView& mesh, float epsilon, bool* distinct) {
  if (!(epsilon > 0.0f)) return ExactPointReps(mesh, distinct);
  if (distinct) *distinct = false;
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

MeshArray<DWORD> AdjacencyFromPointReps(const MeshView& mesh, const DWORD* reps) {
  // The edges bucketed by their lower end (a counting sort that keeps face
  // and corner order within a bucket); each bucket is then ordered by the
  // upper end, so that the edges of one end pair come together in face and
  // corner order. A corner number (3 × face + k) leaves the top bit free for
  // the edge's direction. Side by side, each part counts and places the
  // edges of its share of the corners after those of the parts before it in
  // each bucket, then pairs the edges of its share of the buckets.
  constexpr DWORD kForward = 0x80000000u;
  struct Edge {
    DWORD high, corner;
  };
  const size_t corners = mesh.NumCorners();
  const DWORD* index = mesh.indices;
  const size_t buckets = static_cast<size_t>(mesh.numVertices) + 1;
  const unsigned parts = PartsOf(corners);
  // at[part × buckets + v]: the edges of the part's corners whose lower end
  // is v, counted; then where the next of them goes.
  MeshArray<DWORD> at = ZeroArray<DWORD>(buckets * parts);
  InParts(corners, [&](unsigned part, size_t first, size_t last) {
    DWORD* const count = at.data() + buckets * part;
    for (size_t c = first; c < last; ++c) {
      const DWORD a = reps[index[c]], b = reps[index[NextCorner(c)]];
      if (a != b) ++count[std::min(a, b)];
    }
  });
  MeshArray<DWORD> start(buckets + 1);
  DWORD placed = 0;
  for (size_t v = 0; v < buckets; ++v) {
    start[v] = placed;
    for (unsigned part = 0; part < parts; ++part) {
      DWORD& count = at[buckets * part + v];
      const DWORD edges = count;
      count = placed;
      placed += edges;
    }
  }
  start[buckets] = placed;
  MeshArray<Edge> edges(placed);
  InParts(corners, [&](unsigned part, size_t first, size_t last) {
    DWORD* const next = at.data() + buckets * part;
    for (size_t c = first; c < last; ++c) {
      const DWORD a = reps[index[c]], b = reps[index[NextCorner(c)]];
      if (a != b) edges[next[std::min(a, b)]++] = {std::max(a, b), static_cast<DWORD>(c) | (a < b ? kForward : 0)};
    }
  });
  at = MeshArray<DWORD>();
  MeshArray<DWORD> adjacency(corners);
  std::fill(adjacency.begin(), adjacency.end(), D3DX_NO_ADJACENT_FACE);
  auto faceOf = [](const Edge* e) { return (e->corner & ~kForward) / 3; };
  auto direction = [](const Edge* e) { return (e->corner & kForward) != 0 ? 1 : 0; };
  InParts(mesh.numVertices, [&](unsigned, size_t firstVertex, size_t lastVertex) {
    // The comparisons of two edges in this part, counted.
    unsigned long long compared = 0;
    struct SInOrder {
      unsigned long long* compared;
      bool operator()(const Edge* a, const Edge* b) const {
        ++*compared;
        return a < b;
      }
    };
    // The edges not met yet of a pair of ends shared by more than two, by
    // their direction.
    std::set<Edge*, SInOrder> unmet[2] = {std::set<Edge*, SInOrder>(SInOrder{&compared}),
                                          std::set<Edge*, SInOrder>(SInOrder{&compared})};
    for (size_t v = firstVertex; v < lastVertex; ++v) {
      Edge* const first = edges.data() + start[v];
      Edge* const last = edges.data() + start[v + 1];
      if (last - first < 2) continue;
      // Equal upper ends keep their face and corner order. Buckets are
      // small, where an insertion sort does best; the bucket of a vertex of
      // thousands of faces is sorted in n log n.
      const auto byHigh = [&compared](const Edge& a, const Edge& b) {
        ++compared;
        return a.high < b.high;
      };
      if (last - first > kLongestInsertionSort) {
        std::stable_sort(first, last, byHigh);
      } else {
        for (Edge* i = first + 1; i < last; ++i) {
          const Edge moving = *i;
          Edge* j = i;
          for (; j > first && byHigh(moving, *(j - 1)); --j) *j = *(j - 1);
          *j = moving;
        }
      }
      for (Edge* begin = first; begin < last;) {
        Edge* end = begin + 1;
        while (end < last && end->high == begin->high) ++end;
        compared += static_cast<unsigned long long>(end - begin);
        if (end - begin == 2) {
          // One edge between two corners: its two faces meet, unless they
          // are one face.
          const DWORD f = faceOf(begin), g = faceOf(begin + 1);
          if (f != g) {
            adjacency[begin->corner & ~kForward] = g;
            adjacency[(begin + 1)->corner & ~kForward] = f;
          }
        } else if (end - begin > 2) {
          // Each edge in turn meets the first edge after it that is not met
          // yet, of another face and running the other way; then each edge
          // left meets the first one left after it of another face. The
          // edges not met yet are kept in order, by their direction: a face
          // has at most two edges between one pair of ends, so of those after
          // an edge the first or the second is of another face.
          unmet[0].clear();
          unmet[1].clear();
          for (Edge* i = begin; i < end; ++i) unmet[direction(i)].insert(unmet[direction(i)].end(), i);
          const auto meet = [&](Edge* i, std::set<Edge*, SInOrder>& own, std::set<Edge*, SInOrder>& others) {
            if (!own.count(i)) return;
            auto j = others.upper_bound(i);
            if (j != others.end() && faceOf(*j) == faceOf(i)) ++j;
            if (j == others.end()) return;
            adjacency[i->corner & ~kForward] = faceOf(*j);
            adjacency[(*j)->corner & ~kForward] = faceOf(i);
            others.erase(j);
            own.erase(i);
          };
          for (Edge* i = begin; i < end; ++i) meet(i, unmet[direction(i)], unmet[1 - direction(i)]);
          unmet[0].merge(unmet[1]);
          for (Edge* i = begin; i < end; ++i) meet(i, unmet[0], unmet[0]);
        }
        begin = end;
      }
    }
    g_edgeComparisons.fetch_add(compared, std::memory_order_relaxed);
  });
  return adjacency;
}

MeshArray<DWORD> PointRepsFromAdjacency(const MeshView& mesh, const DWORD* adjacency) {
  LowestUnion sets(mesh.numVertices);
  const DWORD faces = mesh.numFaces;
  auto links = [](const DWORD* of, DWORD to) { return (of[0] == to) + (of[1] == to) + (of[2] == to); };
  for (DWORD f = 0; f < faces; ++f)
    for (DWORD k = 0; k < 3; ++k) {
      const DWORD* const fLinks = adjacency + 3 * static_cast<size_t>(f);
      const DWORD g = fLinks[k];
      if (!ValidLink(g, faces) || g == f) continue;
      const DWORD fa = mesh.Corner(f, k), fb = mesh.Corner(f, (k + 1) % 3);
      const DWORD* const gLinks = adjacency + 3 * static_cast<size_t>(g);
      if (links(fLinks, g) == 1 && links(gLinks, f) == 1) {
        // Two faces joined by one link each way join the same corners seen
        // from either face (the tests below read alike both ways round), and
        // the sets' representatives do not depend on the order of the joins:
        // the lower face joins them. Corners the two share join nothing.
        if (g < f) continue;
        const DWORD j = PlaceOf(gLinks, f);
        if (mesh.Corner(g, j) == fb && mesh.Corner(g, (j + 1) % 3) == fa) continue;
      }
      const D3DXVECTOR3 pa = mesh.Position(fa), pb = mesh.Position(fb);
      bool joined = false;
      DWORD fallback = 3;
      for (DWORD j = 0; j < 3 && !joined; ++j) {
        if (gLinks[j] != f) continue;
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

namespace {

// Whether the link from face f to face g is one that a sound adjacency keeps.
bool Returned(const DWORD* adjacency, DWORD f, DWORD g, DWORD faces) {
  const DWORD* back = adjacency + 3 * static_cast<size_t>(g);
  return ValidLink(g, faces) && g != f && (back[0] == f || back[1] == f || back[2] == f);
}

}  // namespace

MeshArray<DWORD> SoundAdjacency(const MeshView& mesh, const DWORD* adjacency, DWORD* dropped) {
  *dropped = 0;
  if (!adjacency) return AdjacencyFromPointReps(mesh, PointRepsByPosition(mesh, 0.0f).data());
  const DWORD faces = mesh.numFaces;
  MeshArray<DWORD> sound(adjacency, adjacency + mesh.NumCorners());
  for (DWORD f = 0; f < faces; ++f)
    for (DWORD k = 0; k < 3; ++k) {
      DWORD& g = sound[3 * static_cast<size_t>(f) + k];
      if (g == D3DX_NO_ADJACENT_FACE || Returned(adjacency, f, g, faces)) continue;
      g = D3DX_NO_ADJACENT_FACE;
      ++*dropped;
    }
  return sound;
}

DWORD UnsoundLinks(const MeshView& mesh, const DWORD* adjacency) {
  DWORD dropped = 0;
  const DWORD faces = mesh.numFaces;
  for (DWORD f = 0; f < faces; ++f)
    for (DWORD k = 0; k < 3; ++k) {
      const DWORD g = adjacency[3 * static_cast<size_t>(f) + k];
      if (g != D3DX_NO_ADJACENT_FACE && !Returned(adjacency, f, g, faces)) ++dropped;
    }
  return dropped;
}

namespace {

// The corners of each vertex joined into its fans: a corner joins the first
// corner at its vertex of each face linked across an edge of its own face
// that ends there, and the other corners of its face at that vertex. A set
// holds corners of one vertex only, and its representative is its lowest
// corner.
LowestUnion FanSets(const MeshView& mesh, const DWORD* adjacency) {
  const DWORD faces = mesh.numFaces;
  const DWORD* index = mesh.indices;
  LowestUnion sets(mesh.NumCorners());
  for (DWORD f = 0; f < faces; ++f) {
    const size_t base = 3 * static_cast<size_t>(f);
    const DWORD* at = index + base;
    for (DWORD k = 0; k < 3; ++k) {
      const DWORD g = adjacency[base + k];
      if (!ValidLink(g, faces)) continue;
      const size_t other = 3 * static_cast<size_t>(g);
      const DWORD* gat = index + other;
      for (const DWORD e : {k, k == 2 ? 0u : k + 1}) {
        const DWORD v = at[e];
        const DWORD j = PlaceOf(gat, v);
        if (j != 3) sets.Join(static_cast<DWORD>(base + e), static_cast<DWORD>(other + j));
      }
    }
    if (at[0] == at[1]) sets.Join(static_cast<DWORD>(base), static_cast<DWORD>(base + 1));
    if (at[1] == at[2]) sets.Join(static_cast<DWORD>(base + 1), static_cast<DWORD>(base + 2));
    if (at[0] == at[2]) sets.Join(static_cast<DWORD>(base), static_cast<DWORD>(base + 2));
  }
  return sets;
}

// HasSecondFan for all vertices at once: a vertex whose corners have more
// than one representative has a second fan.
bool HasSecondFanBySets(const MeshView& mesh, const DWORD* adjacency) {
  LowestUnion sets = FanSets(mesh, adjacency);
  const DWORD* index = mesh.indices;
  MeshArray<DWORD> rootOf(mesh.numVertices);
  std::fill(rootOf.begin(), rootOf.end(), D3DX_NO_ADJACENT_FACE);
  for (size_t c = 0; c < mesh.NumCorners(); ++c) {
    const DWORD root = sets.Find(static_cast<DWORD>(c));
    DWORD& seen = rootOf[index[c]];
    if (seen == D3DX_NO_ADJACENT_FACE)
      seen = root;
    else if (seen != root)
      return true;
  }
  return false;
}

// CornerFans for all vertices at once. The fans of a vertex are numbered as
// its corners meet them in face order; vertices of more than one fan are
// few, so their further fans are kept by representative.
MeshArray<DWORD> CornerFansBySets(const MeshView& mesh, const DWORD* adjacency) {
  LowestUnion sets = FanSets(mesh, adjacency);
  const DWORD* index = mesh.indices;
  const size_t corners = mesh.NumCorners();
  MeshArray<DWORD> fanOf(corners);
  MeshArray<DWORD> firstFan(mesh.numVertices);
  std::fill(firstFan.begin(), firstFan.end(), D3DX_NO_ADJACENT_FACE);
  std::unordered_map<DWORD, DWORD> furtherFan;  // representative → its fan's number
  std::unordered_map<DWORD, DWORD> fansPast;    // vertex → its fans past the first
  for (size_t c = 0; c < corners; ++c) {
    const DWORD root = sets.Find(static_cast<DWORD>(c));
    DWORD& first = firstFan[index[c]];
    if (first == D3DX_NO_ADJACENT_FACE) first = root;
    if (root == first) {
      fanOf[c] = 0;
      continue;
    }
    auto [fan, added] = furtherFan.try_emplace(root, 0);
    if (added) fan->second = ++fansPast[index[c]];
    fanOf[c] = fan->second;
  }
  return fanOf;
}

// The corners of each vertex, counted; false (and the count unfinished) at
// the first face that holds a vertex twice.
bool CountCorners(const MeshView& mesh, MeshArray<DWORD>* count) {
  *count = ZeroArray<DWORD>(mesh.numVertices);
  const DWORD* index = mesh.indices;
  for (DWORD f = 0; f < mesh.numFaces; ++f) {
    const DWORD* at = index + 3 * static_cast<size_t>(f);
    if (at[0] == at[1] || at[1] == at[2] || at[0] == at[2]) return false;
    for (DWORD k = 0; k < 3; ++k) ++(*count)[at[k]];
  }
  return true;
}

// A vertex has one fan when the faces reached from one of its faces across
// the links of their edges at the vertex are all its faces. A face has two
// edges at the vertex, so the walk goes from the first face both ways round,
// each step across the edge that does not lead back. Side by side, each part
// walks from its share of the faces round their vertices not walked yet, so
// that a walk finds its faces near those just read. A face's corner at the
// vertex is marked as the walk reaches it: no other walk touches it.
// unsure(part, v) is called for each vertex of count[v] corners, 2 or more,
// whose walk reached fewer (a second fan, or links that go one way only); a
// false answer ends the walks. No face may hold a vertex twice.
template <class Unsure>
void WalkRoundVertices(const MeshView& mesh, const DWORD* adjacency, const DWORD* count, Unsure&& unsure) {
  const DWORD faces = mesh.numFaces;
  const DWORD* index = mesh.indices;
  std::vector<std::atomic<bool>> searched(mesh.numVertices);
  MeshArray<unsigned char> reached = ZeroArray<unsigned char>(mesh.NumCorners());
  std::atomic<bool> ended{false};
  InParts(faces, [&](unsigned part, size_t firstFace, size_t lastFace) {
    for (size_t face = firstFace; face < lastFace && !ended.load(std::memory_order_relaxed); ++face)
      for (DWORD k = 0; k < 3; ++k) {
        const DWORD v = index[3 * face + k], n = count[v];
        if (n < 2 || searched[v].load(std::memory_order_relaxed) ||
            searched[v].exchange(true, std::memory_order_relaxed))
          continue;
        reached[3 * face + k] = 1;
        DWORD found = 1;
        for (const bool forward : {true, false}) {
          size_t f = face;
          // Across the edge from v to the next corner, or from the corner before.
          DWORD edge = forward ? k : (k == 0 ? 2 : k - 1);
          for (;;) {
            const DWORD g = adjacency[3 * f + edge];
            if (!ValidLink(g, faces)) break;
            const size_t base = 3 * static_cast<size_t>(g);
            const DWORD j = PlaceOf(index + base, v);
            if (j == 3 || reached[base + j]) break;
            reached[base + j] = 1;
            ++found;
            const DWORD before = j == 0 ? 2 : j - 1;
            edge = adjacency[base + j] == f ? before : j;
            f = g;
          }
        }
        if (found < n && !unsure(part, v)) {
          ended = true;
          return;
        }
      }
  });
}

}  // namespace

MeshArray<DWORD> CornerFans(const MeshView& mesh, const DWORD* adjacency) {
  // Every vertex whose walk reaches all its corners has one fan. The few
  // others are joined into fans corner by corner, as FanSets joins them.
  MeshArray<DWORD> count;
  if (!CountCorners(mesh, &count)) return CornerFansBySets(mesh, adjacency);
  std::vector<std::vector<DWORD>> unsure(PartsOf(mesh.numFaces));
  WalkRoundVertices(mesh, adjacency, count.data(), [&](unsigned part, DWORD v) {
    unsure[part].push_back(v);
    return true;
  });
  const DWORD* index = mesh.indices;
  const size_t corners = mesh.NumCorners();
  MeshArray<DWORD> fanOf = ZeroArray<DWORD>(corners);
  // count[v] is 0 from here on for the vertices to join.
  bool any = false;
  for (const std::vector<DWORD>& part : unsure)
    for (const DWORD v : part) {
      count[v] = 0;
      any = true;
    }
  if (!any) return fanOf;
  std::vector<std::pair<DWORD, DWORD>> own;  // (vertex, corner) of those vertices, in corner order
  for (size_t c = 0; c < corners; ++c)
    if (count[index[c]] == 0) own.emplace_back(index[c], static_cast<DWORD>(c));
  std::stable_sort(own.begin(), own.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  LowestUnion sets(0);
  std::vector<DWORD> number;
  for (size_t first = 0; first < own.size();) {
    const DWORD v = own[first].first;
    size_t last = first;
    while (last < own.size() && own[last].first == v) ++last;
    const auto begin = own.begin() + static_cast<std::ptrdiff_t>(first);
    const auto end = own.begin() + static_cast<std::ptrdiff_t>(last);
    sets.Reset(last - first);
    for (size_t i = first; i < last; ++i) {
      const DWORD c = own[i].second, f = c / 3, k = c % 3;
      for (const DWORD edge : {k, k == 0 ? 2u : k - 1}) {
        const DWORD g = adjacency[3 * static_cast<size_t>(f) + edge];
        if (!ValidLink(g, mesh.numFaces)) continue;
        const size_t base = 3 * static_cast<size_t>(g);
        const DWORD j = PlaceOf(index + base, v);
        if (j == 3) continue;
        const auto other = std::lower_bound(begin, end, std::pair<DWORD, DWORD>(v, static_cast<DWORD>(base + j)));
        sets.Join(static_cast<DWORD>(i - first), static_cast<DWORD>(other - begin));
      }
    }
    number.assign(last - first, D3DX_NO_ADJACENT_FACE);
    DWORD fans = 0;
    for (size_t i = first; i < last; ++i) {
      const DWORD root = sets.Find(static_cast<DWORD>(i - first));
      if (number[root] == D3DX_NO_ADJACENT_FACE) number[root] = fans++;
      fanOf[own[i].second] = number[root];
    }
    first = last;
  }
  return fanOf;
}

bool HasSecondFan(const MeshView& mesh, const DWORD* adjacency, bool walkOnly) {
  // When the walks cannot tell (a face with a vertex twice, or a walk that
  // misses corners), the corners are joined as sets instead.
  MeshArray<DWORD> count;
  if (!CountCorners(mesh, &count)) return walkOnly || HasSecondFanBySets(mesh, adjacency);
  std::atomic<bool> unsure{false};
  WalkRoundVertices(mesh, adjacency, count.data(), [&](unsigned, DWORD) {
    unsure = true;
    return false;
  });
  return unsure && (walkOnly || HasSecondFanBySets(mesh, adjacency));
}

D3DXVECTOR3 FaceNormal(const MeshView& mesh, DWORD face) {
  const D3DXVECTOR3 a = mesh.Position(mesh.Corner(face, 0));
  const D3DXVECTOR3 e1 = mesh.Position(mesh.Corner(face, 1)) - a, e2 = mesh.Position(mesh.Corner(face, 2)) - a;
  D3DXVECTOR3 n;
  D3DXVec3Cross(&n, &e1, &e2);
  const float length = D3DXVec3Length(&n);
  return length > 0.0f ? n / length : D3DXVECTOR3();
}

std::vector<DWORD> PointRepsByPosition(const MeshData& mesh, float epsilon) {
  return Standard(PointRepsByPosition(mesh.View(), epsilon));
}
std::vector<DWORD> AdjacencyFromPointReps(const MeshData& mesh, const DWORD* pointReps) {
  return Standard(AdjacencyFromPointReps(mesh.View(), pointReps));
}
std::vector<DWORD> PointRepsFromAdjacency(const MeshData& mesh, const DWORD* adjacency) {
  return Standard(PointRepsFromAdjacency(mesh.View(), adjacency));
}
std::vector<DWORD> SoundAdjacency(const MeshData& mesh, const DWORD* adjacency, DWORD* dropped) {
  return Standard(SoundAdjacency(mesh.View(), adjacency, dropped));
}
