// A mesh's content as plain arrays, and the connectivity computations on it.
// Internal to D3DX.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "d3dx8mesh.h"
#include "largepages.h"

// An array of a mesh's size (a number per corner, face or vertex): on large
// pages from 2 MiB up, often in memory freed by the arrays before it, and not
// cleared as it grows, so each element must be written before it is read.
template <class T>
using MeshArray = std::vector<T, win32::UnclearedAllocator<T>>;

// n zero-filled elements.
template <class T>
MeshArray<T> ZeroArray(size_t n) {
  MeshArray<T> zeros;
  zeros.resize(n);
  std::memset(static_cast<void*>(zeros.data()), 0, n * sizeof(T));
  return zeros;
}

// Copies count values into a caller's array, whose pages (fresh ones of the
// heap most often) are asked for at once.
template <class T>
void CopyOut(const T* from, size_t count, T* to) {
  win32::PrepareToWrite(to, count * sizeof(T));
  std::copy(from, from + count, to);
}

// Indices copied from one width to the other (the narrow width takes the
// low 16 bits). Sixteen at a time, which compilers turn into vector
// instructions; a plain copy between the widths is compiled an index at a
// time.
template <class From, class To>
void CopyIndices(const From* from, size_t count, To* to) {
  size_t i = 0;
  for (; i + 16 <= count; i += 16)
    for (size_t k = 0; k < 16; ++k) to[i + k] = static_cast<To>(from[i + k]);
  for (; i < count; ++i) to[i] = static_cast<To>(from[i]);
}

// Work on count items in parts done side by side: work(part, first, last)
// for each part, contiguous ranges in order, the parts on threads of their
// own besides the calling one when there are items enough to pay for them
// and processors to run them (PartsOf), all on the calling thread
// otherwise. What a part throws is thrown here once every part has ended.
unsigned PartsOf(size_t count);
void InParts(size_t count, const std::function<void(unsigned part, size_t first, size_t last)>& work);

// A mesh's arrays where they lie: positions first in each vertex of stride
// bytes, three corners a face.
struct MeshView {
  const BYTE* vertices = nullptr;
  UINT stride = 0;
  DWORD numVertices = 0;
  const DWORD* indices = nullptr;
  DWORD numFaces = 0;
  const DWORD* attributes = nullptr;  // one a face

  size_t NumCorners() const { return 3 * static_cast<size_t>(numFaces); }
  const BYTE* Vertex(DWORD i) const { return vertices + static_cast<size_t>(i) * stride; }
  D3DXVECTOR3 Position(DWORD i) const {
    D3DXVECTOR3 p;
    std::memcpy(&p, Vertex(i), sizeof(p));
    return p;
  }
  DWORD Corner(DWORD face, DWORD k) const { return indices[3 * static_cast<size_t>(face) + k]; }
  // The index of the first corner past the vertex count, or −1 when all are
  // in range.
  long long FirstBadIndex() const;
};

struct MeshData {
  DWORD options = 0;
  FvfLayout layout;
  DWORD numVertices = 0;
  std::vector<BYTE> vertices;      // numVertices × layout.stride bytes
  std::vector<DWORD> indices;      // three per face
  std::vector<DWORD> attributes;   // one per face
  std::vector<D3DXATTRIBUTERANGE> table;  // empty until the faces are sorted

  DWORD NumFaces() const { return static_cast<DWORD>(attributes.size()); }
  BYTE* Vertex(DWORD i) { return vertices.data() + static_cast<size_t>(i) * layout.stride; }
  const BYTE* Vertex(DWORD i) const { return vertices.data() + static_cast<size_t>(i) * layout.stride; }
  D3DXVECTOR3 Position(DWORD i) const {
    D3DXVECTOR3 p;
    std::memcpy(&p, Vertex(i), sizeof(p));
    return p;
  }
  DWORD Corner(DWORD face, DWORD k) const { return indices[3 * face + k]; }
  MeshView View() const {
    return {vertices.data(), layout.stride, numVertices, indices.data(), NumFaces(), attributes.data()};
  }
  long long FirstBadIndex() const { return View().FirstBadIndex(); }
};

// For each vertex the lowest-numbered vertex within epsilon of it in every
// coordinate, joined transitively; with epsilon 0, the first vertex at its
// very position (−0 and +0 alike). *distinct, when asked for, tells whether
// every vertex is its own (epsilon 0 only: no two vertices at one position,
// and no coordinate that is not a number).
MeshArray<DWORD> PointRepsByPosition(const MeshView& mesh, float epsilon, bool* distinct = nullptr);
// Faces are adjacent across an edge whose two ends have the same point
// representatives; an edge shared by more than two faces pairs them in face
// order, opposite windings first.
MeshArray<DWORD> AdjacencyFromPointReps(const MeshView& mesh, const DWORD* pointReps);
// The comparisons of two edges that AdjacencyFromPointReps has made in the
// process so far, putting each vertex's edges in order and pairing the edges
// of each pair of ends: its work, which grows with the edges by n log n.
unsigned long long AdjacencyEdgeComparisons();
// The point representatives that an adjacency implies; entries out of range
// are ignored.
MeshArray<DWORD> PointRepsFromAdjacency(const MeshView& mesh, const DWORD* adjacency);
// A copy of the adjacency (or the exact adjacency when it is NULL) in which
// links out of range, to the face itself or not returned by the other face
// are dropped. *dropped counts them.
MeshArray<DWORD> SoundAdjacency(const MeshView& mesh, const DWORD* adjacency, DWORD* dropped);
// The links that SoundAdjacency would drop from adjacency.
DWORD UnsoundLinks(const MeshView& mesh, const DWORD* adjacency);

// The fans of faces around each vertex: faces that use the vertex and are
// linked across edges at the vertex. fanOf[3f + k] numbers the fan of corner
// k of face f within its vertex, 0 for the fan that holds the vertex's
// lowest-numbered face.
MeshArray<DWORD> CornerFans(const MeshView& mesh, const DWORD* adjacency);
// Whether any vertex has a second fan (CornerFans gives a corner other than
// 0); the adjacency must be sound. A walk round each vertex tells most
// meshes; where it cannot (a bowtie among them), the corners are joined into
// fans as CornerFans does, or, with walkOnly, true is answered at once: the
// caller then looks at the fans itself.
bool HasSecondFan(const MeshView& mesh, const DWORD* adjacency, bool walkOnly = false);

// The ranges of faces in their present order, one per run of one attribute
// id, with the span of vertex numbers each uses; corner(c) is the vertex of
// corner c (3 × face + k).
template <class Corner>
std::vector<D3DXATTRIBUTERANGE> BuildAttributeTable(DWORD faces, const DWORD* attributes, Corner&& corner) {
  std::vector<D3DXATTRIBUTERANGE> table;
  for (DWORD f = 0; f < faces;) {
    // A run of one attribute id, and the lowest and highest vertex it uses.
    const DWORD id = attributes[f];
    const DWORD first = f;
    DWORD lowest = 0xFFFFFFFF, highest = 0;
    for (; f < faces && attributes[f] == id; ++f)
      for (size_t c = 3 * static_cast<size_t>(f); c < 3 * static_cast<size_t>(f) + 3; ++c) {
        const DWORD v = corner(c);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
      }
    table.push_back({id, first, f - first, lowest, highest - lowest + 1});
  }
  return table;
}
inline std::vector<D3DXATTRIBUTERANGE> BuildAttributeTable(const MeshView& mesh) {
  return BuildAttributeTable(mesh.numFaces, mesh.attributes, [&mesh](size_t c) { return mesh.indices[c]; });
}

// The unit normal of a face from its winding, zero for a degenerate face.
D3DXVECTOR3 FaceNormal(const MeshView& mesh, DWORD face);

// The same on MeshData, with standard arrays.
std::vector<DWORD> PointRepsByPosition(const MeshData& mesh, float epsilon);
std::vector<DWORD> AdjacencyFromPointReps(const MeshData& mesh, const DWORD* pointReps);
std::vector<DWORD> PointRepsFromAdjacency(const MeshData& mesh, const DWORD* adjacency);
std::vector<DWORD> SoundAdjacency(const MeshData& mesh, const DWORD* adjacency, DWORD* dropped);
inline std::vector<D3DXATTRIBUTERANGE> BuildAttributeTable(const MeshData& mesh) {
  return BuildAttributeTable(mesh.View());
}
inline D3DXVECTOR3 FaceNormal(const MeshData& mesh, DWORD face) { return FaceNormal(mesh.View(), face); }

// Copies the components that both layouts have; the rest stays zero.
void ConvertFvfVertex(const FvfLayout& from, const BYTE* in, const FvfLayout& to, BYTE* out);

// A new zero-filled buffer of bytes bytes; E_OUTOFMEMORY for a size that a
// buffer's 32-bit size cannot hold.
HRESULT CreateBufferOfSize(size_t bytes, ID3DXBuffer** out);

// A new buffer holding a copy of bytes.
HRESULT CopyToBuffer(const void* data, size_t bytes, ID3DXBuffer** out);
