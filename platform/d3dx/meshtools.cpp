#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <optional>
#include <cstring>
#include <new>
#include <string>

#include "meshimpl.h"

namespace {

// The text with its terminating zero; no buffer for no text.
HRESULT TextBuffer(const std::string& text, ID3DXBuffer** out) {
  *out = nullptr;
  return text.empty() ? D3D_OK : CopyToBuffer(text.c_str(), text.size() + 1, out);
}

std::string Line(const char* format, DWORD a, DWORD b = 0) {
  char text[160];
  std::snprintf(text, sizeof(text), format, a, b);
  return text;
}

// What is wrong with the mesh, one line each; empty for a valid mesh. A
// sound adjacency (the content's own) is taken as it is. *fans, when asked
// for, gets the corners' fans when they were found.
std::string Problems(const MeshView& data, const DWORD* adjacency, bool sound = false,
                     MeshArray<DWORD>* fans = nullptr) {
  const long long bad = data.FirstBadIndex();
  if (bad >= 0)
    return Line("Face %u uses vertex %u, past the vertex count.\n", static_cast<DWORD>(bad / 3),
                data.indices[static_cast<size_t>(bad)]);
  std::string problems;
  MeshArray<DWORD> checked;
  if (!sound) {
    DWORD dropped = 0;
    checked = SoundAdjacency(data, adjacency, &dropped);
    adjacency = checked.data();
    if (dropped) problems += Line("%u adjacency links are out of range or not returned.\n", dropped);
  }
  MeshArray<DWORD> fanOf = CornerFans(data, adjacency);
  std::vector<bool> reported(data.numVertices, false);
  for (size_t c = 0; c < fanOf.size(); ++c) {
    const DWORD v = data.indices[c];
    if (fanOf[c] == 0 || reported[v]) continue;
    reported[v] = true;
    problems += Line("Vertex %u is a bowtie: face %u lies in a second fan.\n", v, static_cast<DWORD>(c / 3));
  }
  if (fans) *fans = std::move(fanOf);
  return problems;
}

// Whether Problems finds nothing, without the lines: the checks in turn,
// each over the mesh once. The content's own adjacency (generated) comes with
// indices in range, and is sound; with it, a mesh whose walk round its
// vertices cannot tell counts as invalid here, for Problems to decide.
bool Valid(const MeshView& data, const DWORD* adjacency, bool own) {
  if (own) return !HasSecondFan(data, adjacency, true);
  if (data.FirstBadIndex() >= 0) return false;
  if (adjacency) return UnsoundLinks(data, adjacency) == 0 && !HasSecondFan(data, adjacency);
  DWORD dropped = 0;
  return !HasSecondFan(data, SoundAdjacency(data, nullptr, &dropped).data());
}

bool Near(const BYTE* a, const BYTE* b, UINT floats, float epsilon) {
  for (UINT i = 0; i < floats; ++i) {
    float x, y;
    std::memcpy(&x, a + 4 * i, 4);
    std::memcpy(&y, b + 4 * i, 4);
    if (!(std::fabs(x - y) <= epsilon)) return false;
  }
  return true;
}

// The components of a vertex other than its position, each with the epsilon
// it is compared with (a negative epsilon asks for equal bytes).
struct Component {
  UINT offset, size;
  float epsilon;
};

std::vector<Component> WeldComponents(const FvfLayout& layout, const D3DXWELDEPSILONS& e) {
  std::vector<Component> parts;
  if (layout.positionSize == 16) parts.push_back({12, 4, -1.0f});  // rhw
  if (layout.blendCount) parts.push_back({12, 4 * layout.blendCount, e.SkinWeights});
  if (layout.HasNormal()) parts.push_back({layout.normal, 12, e.Normal});
  if (layout.HasPointSize()) parts.push_back({layout.pointSize, 4, -1.0f});
  if (layout.HasDiffuse()) parts.push_back({layout.diffuse, 4, -1.0f});
  if (layout.HasSpecular()) parts.push_back({layout.specular, 4, -1.0f});
  for (UINT i = 0; i < layout.texCount; ++i) parts.push_back({layout.texOffset[i], layout.texSize[i], e.Tex[i]});
  return parts;
}

bool Matches(const Component& part, const BYTE* a, const BYTE* b) {
  if (part.epsilon < 0.0f) return std::memcmp(a + part.offset, b + part.offset, part.size) == 0;
  return Near(a + part.offset, b + part.offset, part.size / 4, part.epsilon);
}

}  // namespace

HRESULT D3DXValidMesh(ID3DXMesh* mesh, const DWORD* adjacency, ID3DXBuffer** errors) {
  if (errors) *errors = nullptr;
  CD3DXMesh* object = CD3DXMesh::From(mesh);
  if (!object) return D3DERR_INVALIDCALL;
  // Found valid once with the content's own adjacency, it stays so.
  const size_t corners = 3 * static_cast<size_t>(object->GetNumFaces());
  CD3DXMesh::Stamp at;
  bool own = false;
  if (object->WithFacts([&](CD3DXMesh::Facts& facts, const CD3DXMesh::Stamp& now) {
        at = now;
        own = !facts.adjacency.empty() && (!adjacency || CD3DXMesh::Same(facts, adjacency, corners));
        return own && facts.valid;
      }))
    return D3D_OK;
  // own: the adjacency given, or without one the exact adjacency that the
  // check computes, is the content's own; given: it was given, and is taken
  // as it is.
  const bool given = own && adjacency;
  std::string problems;
  MeshArray<DWORD> fans;
  try {
    CD3DXMesh::CReading reading(*object);
    if (FAILED(reading.Result())) return reading.Result();
    if (!Valid(reading.View(), adjacency, given)) problems = Problems(reading.View(), adjacency, given, &fans);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // What was found with the content's own adjacency holds while the content
  // does; the fans of an invalid mesh are what its cleaning needs.
  if (own)
    object->WithFacts([&](CD3DXMesh::Facts& facts, const CD3DXMesh::Stamp& now) {
      if (now != at || facts.adjacency.empty()) return;
      facts.valid = problems.empty();
      if (given && !problems.empty()) facts.fans = std::move(fans);
    });
  if (problems.empty()) return D3D_OK;
  if (errors) TextBuffer(problems, errors);
  return D3DXERR_INVALIDMESH;
}

HRESULT D3DXCleanMesh(ID3DXMesh* mesh, const DWORD* adjacencyIn, ID3DXMesh** cleaned, DWORD* adjacencyOut,
                      ID3DXBuffer** errors) {
  if (errors) *errors = nullptr;
  if (!cleaned) return D3DERR_INVALIDCALL;
  *cleaned = nullptr;
  CD3DXMesh* object = CD3DXMesh::From(mesh);
  if (!object) return D3DERR_INVALIDCALL;
  // With the content's own adjacency, which is sound, the fans that
  // D3DXValidMesh found are taken over.
  const size_t corners = 3 * static_cast<size_t>(object->GetNumFaces());
  bool own = false;
  MeshArray<DWORD> fans;
  if (adjacencyIn)
    object->WithFacts([&](CD3DXMesh::Facts& facts, const CD3DXMesh::Stamp&) {
      own = CD3DXMesh::Same(facts, adjacencyIn, corners);
      if (own && facts.fans.size() == corners) fans = std::move(facts.fans);
    });
  try {
    std::optional<CD3DXMesh::CReading> reading(std::in_place, *object);
    if (FAILED(reading->Result())) return reading->Result();
    const MeshView view = reading->View();
    if (view.FirstBadIndex() >= 0) {
      if (errors) TextBuffer(Problems(view, adjacencyIn), errors);
      return D3DXERR_INVALIDMESH;
    }
    std::string report;
    MeshArray<DWORD> checked;
    const DWORD* adjacency = adjacencyIn;
    if (!own) {
      DWORD dropped = 0;
      checked = SoundAdjacency(view, adjacencyIn, &dropped);
      adjacency = checked.data();
      if (dropped) report += Line("Dropped %u adjacency links that were out of range or not returned.\n", dropped);
    }

    // Every further fan of a vertex gets a copy of it.
    if (fans.empty()) fans = CornerFans(view, adjacency);
    std::vector<DWORD> copies;                        // the vertex each copy repeats, in order of creation
    std::vector<std::pair<size_t, DWORD>> moved;      // (corner, its copy)
    std::map<std::pair<DWORD, DWORD>, DWORD> copyOf;  // (vertex, fan) → its copy
    for (size_t c = 0; c < fans.size(); ++c) {
      if (fans[c] == 0) continue;
      const DWORD v = view.indices[c];
      auto [slot, added] = copyOf.try_emplace({v, fans[c]}, view.numVertices + static_cast<DWORD>(copies.size()));
      if (added) {
        copies.push_back(v);
        report += Line("Split bowtie vertex %u into vertex %u.\n", v, slot->second);
      }
      moved.emplace_back(c, slot->second);
    }
    if (!(object->GetOptions() & D3DXMESH_32BIT) && view.numVertices + copies.size() > 0xFFFF) {
      if (errors) TextBuffer("Cleaning needs more vertices than 16-bit indices reach.\n", errors);
      return D3DXERR_INVALIDMESH;
    }
    if (adjacencyOut && adjacencyOut != adjacency) std::copy(adjacency, adjacency + corners, adjacencyOut);
    if (errors) TextBuffer(report, errors);
    if (copies.empty()) {
      mesh->AddRef();
      *cleaned = mesh;
      return D3D_OK;
    }
    // The cleaned mesh is written where it lies: the vertices and then their
    // copies, the corners with those of further fans moved to the copies.
    IDirect3DDevice8* device = nullptr;
    HRESULT hr = object->GetDevice(&device);
    if (FAILED(hr)) return hr;
    CD3DXMesh* created = nullptr;
    const DWORD numVertices = view.numVertices + static_cast<DWORD>(copies.size());
    const bool wide = object->GetOptions() & D3DXMESH_32BIT;
    hr = CD3DXMesh::Create(view.numFaces, numVertices, object->GetOptions(), object->GetFVF(), device, &created);
    device->Release();
    if (FAILED(hr)) return hr;
    BYTE* vertices = nullptr;
    BYTE* indices = nullptr;
    DWORD* attributes = nullptr;
    if (FAILED(hr = created->LockVertexBuffer(0, &vertices)) || FAILED(hr = created->LockIndexBuffer(0, &indices)) ||
        FAILED(hr = created->LockAttributeBuffer(0, &attributes))) {
      if (vertices) created->UnlockVertexBuffer();
      if (indices) created->UnlockIndexBuffer();
      created->Release();
      return hr;
    }
    const size_t stride = view.stride, kept = static_cast<size_t>(view.numVertices) * stride;
    std::memcpy(vertices, view.vertices, kept);
    for (size_t i = 0; i < copies.size(); ++i)
      std::memcpy(vertices + kept + i * stride, view.Vertex(copies[i]), stride);
    DWORD* wideIndices = reinterpret_cast<DWORD*>(indices);
    WORD* narrowIndices = reinterpret_cast<WORD*>(indices);
    if (wide)
      std::memcpy(wideIndices, view.indices, corners * sizeof(DWORD));
    else
      CopyIndices(view.indices, corners, narrowIndices);
    for (const auto& [corner, vertex] : moved) {
      if (wide)
        wideIndices[corner] = vertex;
      else
        narrowIndices[corner] = static_cast<WORD>(vertex);
    }
    std::copy(view.attributes, view.attributes + view.numFaces, attributes);
    std::vector<D3DXATTRIBUTERANGE> table;
    bool tableMade = true;
    try {
      if (!object->Table().empty())
        table = wide ? BuildAttributeTable(view.numFaces, attributes, [&](size_t c) { return wideIndices[c]; })
                     : BuildAttributeTable(view.numFaces, attributes,
                                           [&](size_t c) { return DWORD{narrowIndices[c]}; });
    } catch (const std::bad_alloc&) {
      tableMade = false;
    }
    created->UnlockAttributeBuffer();
    created->UnlockIndexBuffer();
    created->UnlockVertexBuffer();
    if (!tableMade) {
      created->Release();
      return E_OUTOFMEMORY;
    }
    created->SetTable(std::move(table));
    // A copy lies where its vertex lies, so the exact adjacency, which pairs
    // edges by the positions of their ends, is the same face for face: the
    // cleaned mesh knows it from the start (and this one forgets it). With
    // it, each vertex of the cleaned mesh has the corners of one fan, so the
    // mesh is valid, and D3DXValidMesh need not walk it again.
    if (own) {
      reading.reset();
      MeshArray<DWORD> exact;
      object->WithFacts([&](CD3DXMesh::Facts& facts, const CD3DXMesh::Stamp&) {
        if (CD3DXMesh::Same(facts, adjacencyIn, corners)) exact = std::move(facts.adjacency);
      });
      if (!exact.empty()) {
#ifndef NDEBUG
        {
          CD3DXMesh::CReading result(*created);
          const MeshArray<DWORD> fansLeft = CornerFans(result.View(), exact.data());
          assert(std::all_of(fansLeft.begin(), fansLeft.end(), [](DWORD fan) { return fan == 0; }));
        }
#endif
        created->WithFacts([&](CD3DXMesh::Facts& facts, const CD3DXMesh::Stamp&) {
          if (!facts.adjacency.empty()) return;
          facts.adjacency = std::move(exact);
          facts.valid = true;
        });
      }
    }
    *cleaned = created;
    return D3D_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

namespace {

// The weld of D3DXWeldVertices on a mesh's content: target[v] is the vertex
// that v goes into (itself when kept), *edited the vertices as partial
// matches changed them (empty when none did).
void Weld(const MeshView& data, const FvfLayout& layout, const D3DXWELDEPSILONS& e, const DWORD* reps,
          MeshArray<DWORD>* targetOf, MeshArray<BYTE>* edited) {
  const std::vector<Component> parts = WeldComponents(layout, e);
  const UINT stride = layout.stride;
  const DWORD count = data.numVertices;
  auto vertex = [&](DWORD v) {
    return edited->empty() ? data.Vertex(v) : edited->data() + static_cast<size_t>(v) * stride;
  };
  // Each vertex goes into the first kept vertex of its point that it
  // matches. The kept vertices of each point representative, in order: a
  // list through nextKept from firstKept[point], appended at lastKept[point].
  constexpr DWORD kNone = D3DX_NO_ADJACENT_FACE;
  MeshArray<DWORD> firstKept(count), lastKept(count), nextKept(count);
  MeshArray<DWORD>& target = *targetOf;
  target.resize(count);
  std::fill(firstKept.begin(), firstKept.end(), kNone);
  std::fill(nextKept.begin(), nextKept.end(), kNone);
  for (DWORD v = 0; v < count; ++v) {
    target[v] = v;
    for (DWORD k = firstKept[reps[v]]; k != kNone; k = nextKept[k]) {
      bool all = true;
      for (const Component& part : parts) {
        const bool match = Matches(part, vertex(k), vertex(v));
        if (match && (e.Flags & D3DXWELDEPSILONS_WELDPARTIALMATCHES) &&
            std::memcmp(vertex(v) + part.offset, vertex(k) + part.offset, part.size) != 0) {
          if (edited->empty()) edited->assign(data.vertices, data.vertices + static_cast<size_t>(count) * stride);
          std::memcpy(edited->data() + static_cast<size_t>(v) * stride + part.offset,
                      edited->data() + static_cast<size_t>(k) * stride + part.offset, part.size);
        }
        all = all && match;
      }
      if (all || (e.Flags & D3DXWELDEPSILONS_WELDALL)) {
        target[v] = k;
        break;
      }
    }
    if (target[v] == v) {
      const DWORD point = reps[v];
      if (firstKept[point] == kNone)
        firstKept[point] = v;
      else
        nextKept[lastKept[point]] = v;
      lastKept[point] = v;
    }
  }
}

}  // namespace

HRESULT D3DXWeldVertices(ID3DXMesh* mesh, D3DXWELDEPSILONS* epsilons, const DWORD* adjacencyIn,
                         DWORD* adjacencyOut, DWORD* faceRemap, ID3DXBuffer** vertexRemap) {
  if (vertexRemap) *vertexRemap = nullptr;
  CD3DXMesh* object = CD3DXMesh::From(mesh);
  if (!object) return D3DERR_INVALIDCALL;
  const D3DXWELDEPSILONS e = epsilons ? *epsilons : D3DXWELDEPSILONS{};
  const FvfLayout layout = object->Layout();
  const UINT stride = layout.stride;
  const DWORD faces = object->GetNumFaces();
  MeshArray<DWORD> adjacency, order, indices;
  MeshArray<BYTE> vertices;
  const DWORD* attributes = nullptr;
  std::vector<D3DXATTRIBUTERANGE> table;
  bool changed = false;
  // The content's own adjacency is sound as it is. With it and no two
  // vertices at one point, every vertex is a point of its own: nothing is
  // welded or copied.
  bool knownTable = false, own = false;
  const bool alone = object->WithFacts([&](CD3DXMesh::Facts& facts, const CD3DXMesh::Stamp&) {
    own = adjacencyIn && CD3DXMesh::Same(facts, adjacencyIn, 3 * static_cast<size_t>(faces));
    if (facts.adjacency.empty() || !facts.distinctPoints || (adjacencyIn && !own)) return false;
    if (facts.tableAt == object->AttributeChanges()) {
      table = facts.table;
      knownTable = true;
    }
    // The adjacency is sound and stays: out it goes as it is.
    if (adjacencyOut && adjacencyOut != adjacencyIn)
      CopyOut(facts.adjacency.data(), facts.adjacency.size(), adjacencyOut);
    return true;
  });
  try {
    CD3DXMesh::CReading reading(*object);
    if (FAILED(reading.Result())) return reading.Result();
    const MeshView& data = reading.View();
    if (!alone && data.FirstBadIndex() >= 0) return D3DXERR_INVALIDDATA;
    attributes = data.attributes;
    MeshArray<DWORD> target;
    MeshArray<BYTE> edited;
    bool merged = false;
    if (!alone) {
      DWORD dropped = 0;
      if (!own) adjacency = SoundAdjacency(data, adjacencyIn, &dropped);
      const MeshArray<DWORD> reps = adjacencyIn ? PointRepsFromAdjacency(data, own ? adjacencyIn : adjacency.data())
                                                : PointRepsByPosition(data, 0.0f);
      Weld(data, layout, e, reps.data(), &target, &edited);
      for (DWORD v = 0; v < data.numVertices && !merged; ++v) merged = target[v] != v;
    }
    // New vertex i is old vertex order[i].
    const DWORD count = data.numVertices;
    MeshArray<DWORD> number;  // old vertex → new vertex, when vertices go
    if ((e.Flags & D3DXWELDEPSILONS_DONOTREMOVEVERTICES) || !merged) {
      order.resize(count);
      std::iota(order.begin(), order.end(), DWORD{0});
    } else {
      number.resize(count);
      order.reserve(count);
      for (DWORD v = 0; v < count; ++v)
        if (target[v] == v) {
          number[v] = static_cast<DWORD>(order.size());
          order.push_back(v);
        }
    }
    changed = merged || !edited.empty();
    if (!changed) {
      // Nothing moved: the content stays as it is.
      if (object->Table().empty())
        table.clear();
      else if (!knownTable)
        table = BuildAttributeTable(data);
    } else {
      auto vertex = [&](DWORD v) {
        return edited.empty() ? data.Vertex(v) : edited.data() + static_cast<size_t>(v) * stride;
      };
      vertices.resize(order.size() * stride);
      for (DWORD i = 0; i < order.size(); ++i)
        std::memcpy(vertices.data() + static_cast<size_t>(i) * stride, vertex(order[i]), stride);
      indices.resize(data.NumCorners());
      for (size_t c = 0; c < indices.size(); ++c) {
        const DWORD to = target[data.indices[c]];
        indices[c] = number.empty() ? to : number[to];
      }
      if (!object->Table().empty())
        table = BuildAttributeTable(
            MeshView{vertices.data(), stride, static_cast<DWORD>(order.size()), indices.data(), faces, attributes});
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  HRESULT hr = D3D_OK;
  if (changed)
    hr = object->Write(
        CD3DXMesh::Content{vertices.data(), static_cast<DWORD>(order.size()), indices.data(), faces, attributes, &table});
  else if (!table.empty())
    object->SetTable(std::move(table));
  if (FAILED(hr)) return hr;
  if (adjacencyOut && !alone) {
    if (!own)
      CopyOut(adjacency.data(), adjacency.size(), adjacencyOut);
    else if (adjacencyOut != adjacencyIn)
      CopyOut(adjacencyIn, 3 * static_cast<size_t>(faces), adjacencyOut);
  }
  if (faceRemap) {
    win32::PrepareToWrite(faceRemap, faces * sizeof(DWORD));
    for (DWORD f = 0; f < faces; ++f) faceRemap[f] = f;
  }
  if (vertexRemap) hr = CopyToBuffer(order.data(), order.size() * sizeof(DWORD), vertexRemap);
  return hr;
}

HRESULT D3DXComputeNormals(ID3DXBaseMesh* mesh, const DWORD* adjacency) {
  CD3DXMesh* object = CD3DXMesh::From(mesh);
  if (!object) return D3DERR_INVALIDCALL;
  const FvfLayout layout = object->Layout();
  // Normals computed without an adjacency for the content as it is are there;
  // a content whose adjacency is known has its indices in range.
  CD3DXMesh::Stamp before;
  bool checked = false;
  if (object->WithFacts([&](CD3DXMesh::Facts& facts, const CD3DXMesh::Stamp& now) {
        before = now;
        checked = !facts.adjacency.empty();
        return !adjacency && facts.normals;
      }))
    return D3D_OK;
  try {
    CD3DXMesh::CReading reading(*object);
    if (FAILED(reading.Result())) return reading.Result();
    if (!layout.HasNormal()) return D3DERR_INVALIDCALL;
    const MeshView& data = reading.View();
    if (!checked && data.FirstBadIndex() >= 0) return D3DXERR_INVALIDDATA;
    // Each vertex sums the normals of the faces at its point (at itself
    // without an adjacency), in face order.
    MeshArray<DWORD> reps;
    if (adjacency) {
      DWORD dropped = 0;
      reps = PointRepsFromAdjacency(data, SoundAdjacency(data, adjacency, &dropped).data());
    }
    auto point = [&](DWORD v) { return reps.empty() ? v : reps[v]; };
    // Side by side, the parts make the normals of their shares of the faces,
    // then each sums them at its share of the points, in face order.
    MeshArray<D3DXVECTOR3> faceNormals(data.numFaces);
    InParts(data.numFaces, [&](unsigned, size_t first, size_t last) {
      for (size_t f = first; f < last; ++f) faceNormals[f] = FaceNormal(data, static_cast<DWORD>(f));
    });
    MeshArray<D3DXVECTOR3> sums(data.numVertices);  // zero vectors
    InParts(data.numVertices, [&](unsigned, size_t first, size_t last) {
      const bool all = first == 0 && last == data.numVertices;
      for (DWORD f = 0; f < data.numFaces; ++f) {
        const DWORD* at = data.indices + 3 * static_cast<size_t>(f);
        for (DWORD k = 0; k < 3; ++k) {
          const DWORD p = point(at[k]);
          if (all || (p >= first && p < last)) sums[p] += faceNormals[f];
        }
      }
    });
    // Only the normals are written; the rest of each vertex stays.
    BYTE* vertices = nullptr;
    HRESULT hr = object->LockVertexBuffer(0, &vertices);
    if (FAILED(hr)) return hr;
    InParts(data.numVertices, [&](unsigned, size_t first, size_t last) {
      for (size_t v = first; v < last; ++v) {
        D3DXVECTOR3 n = sums[point(static_cast<DWORD>(v))];
        const float length = D3DXVec3Length(&n);
        if (length > 0.0f) n /= length;
        std::memcpy(vertices + v * layout.stride + layout.normal, &n, sizeof(n));
      }
    });
    hr = object->UnlockVertexBuffer();
    if (FAILED(hr)) return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  object->KeepFacts(before, !adjacency);
  return D3D_OK;
}
