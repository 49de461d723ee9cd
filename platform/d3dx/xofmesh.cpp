// D3DXLoadMeshFromXof: a D3DX mesh from a .x Mesh data object.
#include <rmxfguid.h>
#include <xskinexp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "meshimpl.h"

namespace {

// Reads packed little-endian values of a data block; a read past the end
// marks the reader failed and gives zeros.
class CBlockReader {
 public:
  CBlockReader(const void* data, DWORD size) : m_data(static_cast<const BYTE*>(data)), m_size(data ? size : 0) {}
  template <class T>
  T Read() {
    T value{};
    if (!Has(1, sizeof(T))) return value;
    std::memcpy(&value, m_data + m_offset, sizeof(T));
    m_offset += sizeof(T);
    return value;
  }
  DWORD Dword() { return Read<DWORD>(); }
  // Where the next value lies, and a step past bytes that Has said are there.
  const BYTE* Here() const { return m_data + m_offset; }
  void Skip(size_t bytes) { m_offset += bytes; }
  float Float() { return Read<float>(); }
  // Room for count items of size bytes each.
  bool Has(DWORD count, size_t size) {
    if (count && size > (m_size - m_offset) / count) m_failed = true;
    return !m_failed;
  }
  bool Failed() const { return m_failed; }

 private:
  const BYTE* m_data;
  size_t m_size;
  size_t m_offset = 0;
  bool m_failed = false;
};

struct SXofMaterial {
  D3DMATERIAL8 material{};
  std::string texture;
  bool hasTexture = false;
};

// count values of type T where they lie in a data block.
template <class T>
struct SBlockArray {
  const BYTE* at = nullptr;
  DWORD count = 0;
  T operator[](size_t i) const {
    T value;
    std::memcpy(&value, at + i * sizeof(T), sizeof(T));
    return value;
  }
};

// The faces of a Mesh or MeshNormals block where they lie: each a corner
// count and that many corners.
struct SFaceList {
  const BYTE* at = nullptr;  // the first face's corner count
  DWORD count = 0;
  DWORD fewest = 0;    // the fewest corners of a face (0 without faces)
  size_t corners = 0;  // of all faces

  DWORD Count() const { return count; }
  bool Empty() const { return count == 0; }
};

// Walks a face list from its first face (an empty list stays where it is).
class CFaceCursor {
 public:
  explicit CFaceCursor(const SFaceList& faces) : m_at(faces.count ? faces.at : nullptr) {}
  DWORD Size() const { return Word(0); }
  DWORD At(size_t k) const { return Word(k + 1); }
  void Next() {
    if (m_at) m_at += (static_cast<size_t>(Size()) + 1) * sizeof(DWORD);
  }

 private:
  DWORD Word(size_t i) const {
    DWORD word;
    std::memcpy(&word, m_at + i * sizeof(DWORD), sizeof(word));
    return word;
  }
  const BYTE* m_at;
};

// One SkinWeights object: the bone's frame name, the file vertices it moves
// with their weights, and the bone's offset matrix.
struct SXofSkinWeights {
  std::string bone;
  std::vector<DWORD> vertices;
  std::vector<float> weights;
  D3DXMATRIX offset;
};

// A Mesh data object as read: its arrays where they lie in the blocks of
// the object and its children, which live as long as the object.
struct SXofMesh {
  SBlockArray<D3DXVECTOR3> positions;
  SFaceList faces;
  SBlockArray<D3DXVECTOR3> normals;
  SFaceList normalFaces;
  bool hasNormals = false;
  SBlockArray<std::pair<float, float>> texCoords;  // vertices past them have (0, 0)
  bool hasTexCoords = false;
  MeshArray<D3DCOLOR> colors;
  bool hasColors = false;
  SBlockArray<DWORD> faceMaterials;  // the last stands for the faces past them
  // One for each material of the list, in order; a material named by several
  // references is one record.
  std::vector<std::shared_ptr<const SXofMaterial>> materials;
  bool hasMaterialList = false;
  // The material of face f: 0 without a material list.
  DWORD Attribute(DWORD f) const {
    if (!hasMaterialList || faceMaterials.count == 0) return 0;
    return faceMaterials[std::min(f, faceMaterials.count - 1)];
  }
  std::vector<DWORD> duplicationIndices;
  std::vector<std::shared_ptr<const SXofSkinWeights>> skinWeights;
  // False when a SkinWeights object does not fit its data or names a vertex
  // the mesh does not have; only the skin loader fails on it.
  bool skinWeightsValid = true;

  // What the objects met through several references gave the first time,
  // by their data blocks: each is read once however often it is named.
  std::map<const void*, std::shared_ptr<const SXofMaterial>> materialsRead;
  std::map<const void*, std::shared_ptr<const SXofSkinWeights>> skinWeightsRead;  // null: does not fit
  std::set<const void*> listsRead;
  // The blocks the normals, texture coordinates, colours and duplication
  // indices now held came from: the same object named again changes nothing.
  const void* normalsFrom = nullptr;
  const void* texCoordsFrom = nullptr;
  const void* colorsFrom = nullptr;
  const void* duplicationFrom = nullptr;
};

struct SComHolder {
  IUnknown* p = nullptr;
  ~SComHolder() {
    if (p) p->Release();
  }
};

// Holds one reference of a COM object of type T until it is handed on.
template <class T>
struct SHeldRef {
  T* p = nullptr;
  ~SHeldRef() {
    if (p) p->Release();
  }
  // Hands the reference to out when asked for; else it goes with the holder.
  void HandTo(T** out) {
    if (!out) return;
    *out = p;
    p = nullptr;
  }
};

// The reader of a data object's block; *where receives where the block lies
// (NULL for an empty one), which tells an object named again by another
// reference.
HRESULT Block(IDirectXFileData* data, CBlockReader* reader, const void** where = nullptr) {
  DWORD size = 0;
  void* block = nullptr;
  HRESULT hr = data->GetData(nullptr, &size, &block);
  if (FAILED(hr)) return hr;
  *reader = CBlockReader(block, size);
  if (where) *where = size ? block : nullptr;
  return S_OK;
}

// The faces of a Mesh or MeshNormals block: a count, then per face its
// corner count and corners, each below limit.
bool ReadFaces(CBlockReader& r, DWORD limit, SFaceList* faces) {
  *faces = SFaceList();
  const DWORD count = r.Dword();
  if (!r.Has(count, sizeof(DWORD))) return false;
  faces->at = r.Here();
  faces->count = count;
  DWORD fewest = count ? 0xFFFFFFFF : 0;
  for (DWORD f = 0; f < count; ++f) {
    const DWORD corners = r.Dword();
    if (!r.Has(corners, sizeof(DWORD))) return false;
    fewest = std::min(fewest, corners);
    faces->corners += corners;
    const BYTE* at = r.Here();
    for (DWORD k = 0; k < corners; ++k) {
      DWORD corner;
      std::memcpy(&corner, at + k * sizeof(DWORD), sizeof(corner));
      if (corner >= limit) return false;
    }
    r.Skip(static_cast<size_t>(corners) * sizeof(DWORD));
  }
  faces->fewest = fewest;
  return !r.Failed();
}

// count values of type T, after their count.
template <class T>
bool ReadArray(CBlockReader& r, SBlockArray<T>* out) {
  const DWORD count = r.Dword();
  if (!r.Has(count, sizeof(T))) return false;
  *out = SBlockArray<T>{r.Here(), count};
  r.Skip(static_cast<size_t>(count) * sizeof(T));
  return !r.Failed();
}

// Whether two face lists have as many faces with as many corners each.
bool SameShape(const SFaceList& a, const SFaceList& b) {
  if (a.count != b.count) return false;
  CFaceCursor x(a), y(b);
  for (DWORD f = 0; f < a.count; ++f, x.Next(), y.Next())
    if (x.Size() != y.Size()) return false;
  return true;
}

// The data object behind a child, resolving a reference (referred then
// true); NULL for a binary object, and for a reference that names no object
// (unresolved then true).
IDirectXFileData* ChildData(IDirectXFileObject* child, bool* unresolved, bool* referred) {
  *unresolved = false;
  *referred = false;
  IDirectXFileData* data = nullptr;
  if (SUCCEEDED(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&data)))) return data;
  IDirectXFileDataReference* reference = nullptr;
  if (SUCCEEDED(child->QueryInterface(IID_IDirectXFileDataReference, reinterpret_cast<void**>(&reference)))) {
    *referred = true;
    if (FAILED(reference->Resolve(&data))) {
      data = nullptr;
      *unresolved = true;
    }
    reference->Release();
  }
  return data;
}

const GUID* TypeOf(IDirectXFileData* data) {
  const GUID* type = nullptr;
  if (FAILED(data->GetType(&type))) return nullptr;
  return type;
}

// Calls visit(data, type, referred) for the data object of each nested
// object, in order (referred: a reference named it), and unresolved() in the
// place of a reference that names no object.
template <class Visit, class Unresolved>
HRESULT ForEachChild(IDirectXFileData* parent, Visit&& visit, Unresolved&& unresolved) {
  IDirectXFileObject* child = nullptr;
  while (SUCCEEDED(parent->GetNextObject(&child))) {
    SComHolder heldChild{child};
    bool dangling = false, referred = false;
    IDirectXFileData* data = ChildData(child, &dangling, &referred);
    if (dangling) unresolved();
    if (!data) continue;
    SComHolder heldData{data};
    const GUID* type = TypeOf(data);
    if (!type) continue;
    HRESULT hr = visit(data, *type, referred);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

template <class Visit>
HRESULT ForEachChild(IDirectXFileData* parent, Visit&& visit) {
  return ForEachChild(parent, std::forward<Visit>(visit), [] {});
}

HRESULT ReadMaterial(IDirectXFileData* data, SXofMaterial* out) {
  CBlockReader r(nullptr, 0);
  HRESULT hr = Block(data, &r);
  if (FAILED(hr)) return hr;
  D3DMATERIAL8& m = out->material;
  m.Diffuse = {r.Float(), r.Float(), r.Float(), r.Float()};
  m.Ambient = {0.0f, 0.0f, 0.0f, 0.0f};
  m.Power = r.Float();
  m.Specular = {r.Float(), r.Float(), r.Float(), 1.0f};
  m.Emissive = {r.Float(), r.Float(), r.Float(), 1.0f};
  if (r.Failed()) return D3DXERR_INVALIDDATA;
  return ForEachChild(data, [&](IDirectXFileData* child, const GUID& type, bool) -> HRESULT {
    if (type != TID_D3DRMTextureFilename || out->hasTexture) return S_OK;
    CBlockReader t(nullptr, 0);
    if (FAILED(Block(child, &t))) return D3DXERR_INVALIDDATA;
    const char* name = t.Read<const char*>();
    if (t.Failed() || !name) return D3DXERR_INVALIDDATA;
    out->texture = name;
    out->hasTexture = true;
    return S_OK;
  });
}

HRESULT ReadMaterialList(IDirectXFileData* data, SXofMesh* mesh) {
  CBlockReader r(nullptr, 0);
  const void* where = nullptr;
  HRESULT hr = Block(data, &r, &where);
  if (FAILED(hr)) return hr;
  // A list named again gives the mesh its materials once.
  if (where && !mesh->listsRead.insert(where).second) return S_OK;
  r.Dword();  // the material count: the Material objects nested below count
  // The last index stands for every face past the list.
  if (!ReadArray(r, &mesh->faceMaterials)) return D3DXERR_INVALIDDATA;
  mesh->hasMaterialList = true;
  // A reference that names no object, or one that is no material: a plain
  // grey material holds its place, so that the faces keep the materials they
  // name (a scene's mesh puts its default material there).
  std::shared_ptr<const SXofMaterial> grey;
  auto holdPlace = [&] {
    if (!grey) {
      auto made = std::make_shared<SXofMaterial>();
      made->material.Diffuse = made->material.Ambient = made->material.Specular = {0.5f, 0.5f, 0.5f, 1.0f};
      grey = std::move(made);
    }
    mesh->materials.push_back(grey);
  };
  return ForEachChild(
      data,
      [&](IDirectXFileData* child, const GUID& type, bool referred) -> HRESULT {
        if (type != TID_D3DRMMaterial) {
          if (referred) holdPlace();
          return S_OK;
        }
        // A material named by several references is read the first time.
        CBlockReader ignored(nullptr, 0);
        const void* where = nullptr;
        HRESULT read = Block(child, &ignored, &where);
        if (FAILED(read)) return read;
        if (where) {
          auto found = mesh->materialsRead.find(where);
          if (found != mesh->materialsRead.end()) {
            mesh->materials.push_back(found->second);
            return S_OK;
          }
        }
        auto material = std::make_shared<SXofMaterial>();
        read = ReadMaterial(child, material.get());
        if (FAILED(read)) return read;
        if (where) mesh->materialsRead.emplace(where, material);
        mesh->materials.push_back(std::move(material));
        return S_OK;
      },
      holdPlace);
}

HRESULT ReadMesh(IDirectXFileData* data, SXofMesh* mesh) {
  const GUID* type = TypeOf(data);
  if (!type || *type != TID_D3DRMMesh) return D3DXERR_INVALIDDATA;
  CBlockReader r(nullptr, 0);
  HRESULT hr = Block(data, &r);
  if (FAILED(hr)) return hr;
  if (!ReadArray(r, &mesh->positions)) return D3DXERR_INVALIDDATA;
  const DWORD nVertices = mesh->positions.count;
  if (!ReadFaces(r, nVertices, &mesh->faces)) return D3DXERR_INVALIDDATA;
  // A face of two corners (an edge) gives no triangle; fewer make no face.
  if (mesh->faces.count && mesh->faces.fewest < 2) return D3DXERR_INVALIDDATA;

  return ForEachChild(data, [&](IDirectXFileData* child, const GUID& childType, bool) -> HRESULT {
    CBlockReader c(nullptr, 0);
    if (childType == TID_D3DRMMeshMaterialList) return ReadMaterialList(child, mesh);
    const void* where = nullptr;
    if (FAILED(Block(child, &c, &where))) return D3DXERR_INVALIDDATA;
    // The object whose values the mesh holds now, named again, gives the
    // same values: it is not read again.
    auto again = [&](const void*& from) {
      if (where && where == from) return true;
      from = where;
      return false;
    };
    if (childType == TID_D3DRMMeshNormals) {
      if (again(mesh->normalsFrom)) return S_OK;
      if (!ReadArray(c, &mesh->normals) || !ReadFaces(c, mesh->normals.count, &mesh->normalFaces))
        return D3DXERR_INVALIDDATA;
      // Normal faces that do not match the faces corner for corner name no
      // normals the mesh can use; they are computed later instead.
      if (!SameShape(mesh->normalFaces, mesh->faces)) mesh->normalFaces = SFaceList();
      mesh->hasNormals = true;
    } else if (childType == TID_D3DRMMeshTextureCoords) {
      if (again(mesh->texCoordsFrom)) return S_OK;
      if (!ReadArray(c, &mesh->texCoords)) return D3DXERR_INVALIDDATA;
      mesh->texCoords.count = std::min(mesh->texCoords.count, nVertices);
      mesh->hasTexCoords = true;
    } else if (childType == TID_D3DRMMeshVertexColors) {
      if (again(mesh->colorsFrom)) return S_OK;
      const DWORD count = c.Dword();
      if (!c.Has(count, sizeof(DWORD) + 4 * sizeof(float))) return D3DXERR_INVALIDDATA;
      mesh->colors.resize(nVertices);
      std::fill(mesh->colors.begin(), mesh->colors.end(), 0xFFFFFFFF);
      for (DWORD i = 0; i < count; ++i) {
        // One read for each statement: the reads of one call's arguments
        // come in an order the compiler chooses.
        const DWORD index = c.Dword();
        const float red = c.Float();
        const float green = c.Float();
        const float blue = c.Float();
        const float alpha = c.Float();
        const D3DXCOLOR colour(red, green, blue, alpha);
        if (index < nVertices) mesh->colors[index] = colour;
      }
      mesh->hasColors = true;
    } else if (childType == DXFILEOBJ_VertexDuplicationIndices) {
      if (again(mesh->duplicationFrom)) return S_OK;
      const DWORD count = c.Dword();
      c.Dword();  // the original vertex count
      if (!c.Has(count, sizeof(DWORD))) return D3DXERR_INVALIDDATA;
      std::vector<DWORD> reps(count);
      for (DWORD& rep : reps) rep = c.Dword();
      if (count == nVertices) mesh->duplicationIndices = std::move(reps);
    } else if (childType == DXFILEOBJ_SkinWeights) {
      // One bone for each SkinWeights named; an object named by several
      // references is read the first time, and its bones share what it holds.
      if (where) {
        auto found = mesh->skinWeightsRead.find(where);
        if (found != mesh->skinWeightsRead.end()) {
          if (found->second)
            mesh->skinWeights.push_back(found->second);
          else
            mesh->skinWeightsValid = false;
          return S_OK;
        }
      }
      auto bone = std::make_shared<SXofSkinWeights>();
      const char* name = c.Read<const char*>();
      const DWORD count = c.Dword();
      if (c.Has(count, sizeof(DWORD) + sizeof(float))) {
        bone->vertices.resize(count);
        bone->weights.resize(count);
        for (DWORD& v : bone->vertices) v = c.Dword();
        for (float& w : bone->weights) w = c.Float();
        bone->offset = c.Read<D3DXMATRIX>();
      }
      const bool fits = !c.Failed() && name && std::all_of(bone->vertices.begin(), bone->vertices.end(),
                                                           [&](DWORD v) { return v < nVertices; });
      if (fits) {
        bone->bone = name;
        mesh->skinWeights.push_back(bone);
      } else {
        mesh->skinWeightsValid = false;
        bone = nullptr;
      }
      if (where) mesh->skinWeightsRead.emplace(where, std::move(bone));
    }
    return S_OK;
  });
}

// A table of count records followed by the texts they name, in one buffer:
// records of the same object (object(i)) point at one copy of its text
// (text(i), NULL for none); put(record, i, text) fills record i.
template <class Record, class Object, class Text, class Put>
HRESULT RecordsWithTexts(size_t count, Object&& object, Text&& text, Put&& put, ID3DXBuffer** out) {
  std::map<const void*, size_t> at;  // where each object's text goes
  size_t bytes = count * sizeof(Record);
  for (size_t i = 0; i < count; ++i) {
    const std::string* t = text(i);
    if (t && at.emplace(object(i), bytes).second) bytes += t->size() + 1;
  }
  HRESULT hr = CreateBufferOfSize(bytes, out);
  if (FAILED(hr)) return hr;
  BYTE* base = static_cast<BYTE*>((*out)->GetBufferPointer());
  auto* records = reinterpret_cast<Record*>(base);
  std::set<const void*> copied;
  for (size_t i = 0; i < count; ++i) {
    const std::string* t = text(i);
    char* placed = nullptr;
    if (t) {
      placed = reinterpret_cast<char*>(base + at[object(i)]);
      if (copied.insert(object(i)).second) std::memcpy(placed, t->c_str(), t->size() + 1);
    }
    put(records[i], i, placed);
  }
  return S_OK;
}

// The material records followed by their texture names, in one buffer.
HRESULT MaterialBuffer(const std::vector<std::shared_ptr<const SXofMaterial>>& materials, ID3DXBuffer** out) {
  return RecordsWithTexts<D3DXMATERIAL>(
      materials.size(), [&](size_t i) { return materials[i].get(); },
      [&](size_t i) { return materials[i]->hasTexture ? &materials[i]->texture : nullptr; },
      [&](D3DXMATERIAL& record, size_t i, char* texture) {
        record.MatD3D = materials[i]->material;
        record.pTextureFilename = texture;
      },
      out);
}

// The mesh of a Mesh data object already read, with its adjacency and
// material buffers when asked for; *source receives the file vertex behind
// each vertex of the mesh. No faces: S_OK with *mesh NULL.
HRESULT BuildMesh(const SXofMesh& x, DWORD options, IDirect3DDevice8* device, ID3DXBuffer** adjacency,
                  ID3DXBuffer** materials, DWORD* numMaterials, CD3DXMesh** mesh, MeshArray<DWORD>* sourceOf) {
  *mesh = nullptr;
  // Triangles fanned from each face's first corner; a corner is a vertex
  // together with the normal it names, so a vertex with several normals
  // becomes several vertices.
  const bool normals = x.hasNormals;
  const bool normalCorners = normals && !x.normalFaces.Empty();
  const DWORD fvf = D3DFVF_XYZ | (normals ? D3DFVF_NORMAL : 0) | (x.hasColors ? D3DFVF_DIFFUSE : 0) |
                    (x.hasTexCoords ? D3DFVF_TEX1 : 0);
  const FvfLayout layout = DecodeFvf(fvf);
  const DWORD nVertices = x.positions.count;
  const DWORD nFaces = x.faces.Count();
  const size_t triangles = x.faces.corners - 2 * static_cast<size_t>(nFaces);
  if (triangles == 0) return S_OK;  // a mesh without faces is no mesh
  if (triangles > 0x7FFFFFFF / 12) return D3DERR_INVALIDCALL;
  // File vertex v stays vertex v, with the normal its first corner names, so
  // that data naming the file's vertices (skin weights) still fits; a vertex
  // named with further normals gets copies after the file's vertices.
  // The further (vertex, normal) corners, each with its copy.
  constexpr DWORD kNone = 0xFFFFFFFF;
  std::map<std::pair<DWORD, DWORD>, DWORD> corners;
  MeshArray<DWORD>& source = *sourceOf;  // the file's vertex of each new vertex
  source.resize(nVertices);
  std::iota(source.begin(), source.end(), DWORD{0});
  MeshArray<DWORD> normalOf;  // the normal of each new vertex, kNone for none
  bool split = false;         // a vertex named with a further normal
  if (normalCorners) {
    normalOf.resize(nVertices);
    std::fill(normalOf.begin(), normalOf.end(), kNone);
    CFaceCursor face(x.faces), normal(x.normalFaces);
    for (DWORD f = 0; f < nFaces; ++f, face.Next(), normal.Next())
      for (DWORD k = 0; k < face.Size(); ++k) {
        DWORD& named = normalOf[face.At(k)];
        if (named == kNone)
          named = normal.At(k);
        else
          split = split || named != normal.At(k);
      }
  }
  // The triangles fanned from each face, given to put(triangle, corners,
  // attribute) in order.
  auto fan = [&](auto&& put) {
    CFaceCursor face(x.faces), normal(x.normalFaces);
    auto vertexOf = [&](DWORD k) {
      const DWORD v = face.At(k);
      if (!split) return v;
      const DWORD n = normal.At(k);
      if (n == normalOf[v]) return v;
      auto [it, added] = corners.try_emplace({v, n}, static_cast<DWORD>(source.size()));
      if (added) {
        source.push_back(v);
        normalOf.push_back(n);
      }
      return it->second;
    };
    size_t t = 0;
    for (DWORD f = 0; f < nFaces; ++f, face.Next(), normal.Next()) {
      const DWORD attribute = x.Attribute(f);
      for (DWORD k = 1; k + 1 < face.Size(); ++k, ++t) {
        // In corner order: a copy is numbered when first named.
        const DWORD a = vertexOf(0);
        const DWORD b = vertexOf(k);
        const DWORD c = vertexOf(k + 1);
        put(t, a, b, c, attribute);
      }
    }
  };
  // Copies come after the file's vertices, so their number is known once
  // the faces are fanned; without copies the faces go straight into the
  // mesh.
  MeshArray<DWORD> indices, attributes;
  if (split) {
    indices.resize(3 * triangles);
    attributes.resize(triangles);
    fan([&](size_t t, DWORD a, DWORD b, DWORD c, DWORD attribute) {
      indices[3 * t] = a;
      indices[3 * t + 1] = b;
      indices[3 * t + 2] = c;
      attributes[t] = attribute;
    });
  }

  const DWORD numVertices = static_cast<DWORD>(source.size());
  CD3DXMesh* created = nullptr;
  HRESULT hr = CD3DXMesh::Create(static_cast<DWORD>(triangles), numVertices,
                                 options | (numVertices > 0xFFFF ? D3DXMESH_32BIT : 0), fvf, device, &created);
  if (FAILED(hr)) return hr;
  // The buffers come zero-filled: a vertex without a normal keeps a zero one.
  BYTE* vertices = nullptr;
  if (SUCCEEDED(hr = created->LockVertexBuffer(0, &vertices))) {
    for (DWORD i = 0; i < numVertices; ++i) {
      BYTE* vertex = vertices + static_cast<size_t>(i) * layout.stride;
      const DWORD v = source[i];
      std::memcpy(vertex, x.positions.at + static_cast<size_t>(v) * sizeof(D3DXVECTOR3), sizeof(D3DXVECTOR3));
      if (normalCorners && normalOf[i] != kNone)
        std::memcpy(vertex + layout.normal, x.normals.at + static_cast<size_t>(normalOf[i]) * 12, 12);
      if (x.hasColors) std::memcpy(vertex + layout.diffuse, &x.colors[v], sizeof(D3DCOLOR));
      if (x.hasTexCoords && v < x.texCoords.count)
        std::memcpy(vertex + layout.texOffset[0], x.texCoords.at + static_cast<size_t>(v) * 8, 8);
    }
    created->UnlockVertexBuffer();
  }
  BYTE* indexBytes = nullptr;
  DWORD* attributeWords = nullptr;
  if (SUCCEEDED(hr) && SUCCEEDED(hr = created->LockIndexBuffer(0, &indexBytes))) {
    if (SUCCEEDED(hr = created->LockAttributeBuffer(0, &attributeWords))) {
      const bool wide = created->GetOptions() & D3DXMESH_32BIT;
      auto* wideIndices = reinterpret_cast<DWORD*>(indexBytes);
      auto* narrowIndices = reinterpret_cast<WORD*>(indexBytes);
      auto store = [&](size_t t, DWORD a, DWORD b, DWORD c, DWORD attribute) {
        if (wide) {
          wideIndices[3 * t] = a;
          wideIndices[3 * t + 1] = b;
          wideIndices[3 * t + 2] = c;
        } else {
          narrowIndices[3 * t] = static_cast<WORD>(a);
          narrowIndices[3 * t + 1] = static_cast<WORD>(b);
          narrowIndices[3 * t + 2] = static_cast<WORD>(c);
        }
        attributeWords[t] = attribute;
      };
      if (split) {
        for (size_t t = 0; t < triangles; ++t)
          store(t, indices[3 * t], indices[3 * t + 1], indices[3 * t + 2], attributes[t]);
      } else {
        fan(store);
      }
      created->UnlockAttributeBuffer();
    }
    created->UnlockIndexBuffer();
  }
  if (FAILED(hr)) {
    created->Release();
    return hr;
  }

  ID3DXBuffer* adjacencyBuffer = nullptr;
  ID3DXBuffer* materialBuffer = nullptr;
  if (adjacency) {
    // Vertices split from one file vertex, and file vertices that the file
    // says duplicate another, stand for one point.
    MeshArray<DWORD> firstOf(nVertices), reps(numVertices);
    std::fill(firstOf.begin(), firstOf.end(), kNone);
    for (DWORD i = 0; i < numVertices; ++i)
      if (firstOf[source[i]] == kNone) firstOf[source[i]] = i;
    for (DWORD i = 0; i < numVertices; ++i) {
      DWORD v = source[i];
      if (!x.duplicationIndices.empty() && x.duplicationIndices[v] < nVertices &&
          firstOf[x.duplicationIndices[v]] != kNone)
        v = x.duplicationIndices[v];
      reps[i] = std::min(firstOf[v], i);
    }
    // Representatives must point at representatives of themselves.
    for (DWORD i = 0; i < numVertices; ++i) reps[i] = reps[reps[i]];
    CD3DXMesh::CReading reading(*created);
    hr = reading.Result();
    if (SUCCEEDED(hr)) {
      const MeshArray<DWORD> faces = AdjacencyFromPointReps(reading.View(), reps.data());
      hr = CopyToBuffer(faces.data(), faces.size() * sizeof(DWORD), &adjacencyBuffer);
    }
  }
  if (SUCCEEDED(hr) && materials && x.hasMaterialList && !x.materials.empty())
    hr = MaterialBuffer(x.materials, &materialBuffer);
  if (FAILED(hr)) {
    if (adjacencyBuffer) adjacencyBuffer->Release();
    created->Release();
    return hr;
  }
  if (adjacency) *adjacency = adjacencyBuffer;
  if (materials) *materials = materialBuffer;
  if (numMaterials) *numMaterials = materialBuffer ? static_cast<DWORD>(x.materials.size()) : 0;
  *mesh = created;
  return S_OK;
}

// The bone names as a table of pointers followed by the names, in one
// buffer; the offset matrices in another.
HRESULT BoneBuffers(const std::vector<std::shared_ptr<const SXofSkinWeights>>& bones, ID3DXBuffer** names,
                    ID3DXBuffer** offsets) {
  HRESULT hr = RecordsWithTexts<char*>(
      bones.size(), [&](size_t i) { return bones[i].get(); }, [&](size_t i) { return &bones[i]->bone; },
      [](char*& record, size_t, char* name) { record = name; }, names);
  if (FAILED(hr)) return hr;
  hr = CreateBufferOfSize(bones.size() * sizeof(D3DXMATRIX), offsets);
  if (FAILED(hr)) {
    (*names)->Release();
    *names = nullptr;
    return hr;
  }
  auto* matrices = static_cast<D3DXMATRIX*>((*offsets)->GetBufferPointer());
  for (size_t i = 0; i < bones.size(); ++i) matrices[i] = bones[i]->offset;
  return S_OK;
}

}  // namespace

HRESULT D3DXLoadMeshFromXof(IDirectXFileData* data, DWORD options, IDirect3DDevice8* device, ID3DXBuffer** adjacency,
                            ID3DXBuffer** materials, DWORD* numMaterials, ID3DXMesh** mesh) {
  if (adjacency) *adjacency = nullptr;
  if (materials) *materials = nullptr;
  if (numMaterials) *numMaterials = 0;
  if (!data || !mesh || !device) return D3DERR_INVALIDCALL;
  *mesh = nullptr;

  SXofMesh x;
  HRESULT hr = ReadMesh(data, &x);
  if (FAILED(hr)) return hr;
  MeshArray<DWORD> source;
  CD3DXMesh* created = nullptr;
  hr = BuildMesh(x, options, device, adjacency, materials, numMaterials, &created, &source);
  if (SUCCEEDED(hr)) *mesh = created;
  return hr;
}

HRESULT D3DXLoadSkinMeshFromXof(IDirectXFileData* data, DWORD options, IDirect3DDevice8* device,
                                ID3DXBuffer** adjacency, ID3DXBuffer** materials, DWORD* numMaterials,
                                ID3DXBuffer** boneNames, ID3DXBuffer** boneTransforms, ID3DXSkinMesh** mesh) {
  if (adjacency) *adjacency = nullptr;
  if (materials) *materials = nullptr;
  if (numMaterials) *numMaterials = 0;
  if (boneNames) *boneNames = nullptr;
  if (boneTransforms) *boneTransforms = nullptr;
  if (!data || !mesh || !device) return D3DERR_INVALIDCALL;
  *mesh = nullptr;

  SXofMesh x;
  HRESULT hr = ReadMesh(data, &x);
  if (FAILED(hr)) return hr;
  if (!x.skinWeightsValid) return D3DXERR_INVALIDDATA;
  try {
    MeshArray<DWORD> source;
    CD3DXMesh* geometry = nullptr;
    SHeldRef<ID3DXBuffer> adjacencyBuffer, materialBuffer, names, offsets;
    SHeldRef<ID3DXSkinMesh> skin;
    DWORD materialCount = 0;
    hr = BuildMesh(x, options, device, &adjacencyBuffer.p, &materialBuffer.p, &materialCount, &geometry, &source);
    if (FAILED(hr) || !geometry) return hr;
    const DWORD numBones = static_cast<DWORD>(x.skinWeights.size());
    hr = CreateSkinMeshOver(geometry, numBones, &skin.p);  // takes the geometry's reference
    if (SUCCEEDED(hr) && numBones) hr = BoneBuffers(x.skinWeights, &names.p, &offsets.p);
    // A file vertex named with several normals became several vertices:
    // each copy follows the bones of its file vertex. The copies take at
    // most eight influences for each vertex and weight in all: many bones
    // naming a vertex of many copies would give the product of the two,
    // from a file that holds their sum.
    std::multimap<DWORD, DWORD> copiesOf;
    std::vector<DWORD> copyCount(x.positions.count, 0);
    for (DWORD i = x.positions.count; i < source.size(); ++i) {
      copiesOf.emplace(source[i], i);
      ++copyCount[source[i]];
    }
    // Likewise a SkinWeights object named by many references gives each of
    // its bones all its weights: they take at most eight times what the
    // file holds.
    std::map<const SXofSkinWeights*, std::uint64_t> copiesTaken;  // of each object once
    std::uint64_t held = 0;
    for (const auto& bone : x.skinWeights) {
      auto [it, added] = copiesTaken.try_emplace(bone.get(), 0);
      if (!added) continue;
      held += bone->vertices.size();
      for (DWORD v : bone->vertices) it->second += copyCount[v];
    }
    std::uint64_t named = 0, taken = 0;
    for (const auto& bone : x.skinWeights) {
      named += bone->vertices.size();
      taken += copiesTaken[bone.get()];
    }
    if (taken > 8 * (held + source.size()) || named > 8 * (held + source.size())) return D3DXERR_INVALIDDATA;
    for (DWORD b = 0; SUCCEEDED(hr) && b < numBones; ++b) {
      std::vector<DWORD> vertices = x.skinWeights[b]->vertices;
      std::vector<float> weights = x.skinWeights[b]->weights;
      for (size_t k = 0, n = vertices.size(); k < n; ++k) {
        auto [first, last] = copiesOf.equal_range(vertices[k]);
        for (auto it = first; it != last; ++it) {
          vertices.push_back(it->second);
          weights.push_back(weights[k]);
        }
      }
      hr = skin.p->SetBoneInfluence(b, static_cast<DWORD>(vertices.size()), vertices.data(), weights.data());
    }
    if (FAILED(hr)) return hr == D3DERR_INVALIDCALL ? D3DXERR_INVALIDDATA : hr;
    adjacencyBuffer.HandTo(adjacency);
    materialBuffer.HandTo(materials);
    if (numMaterials) *numMaterials = materialCount;
    names.HandTo(boneNames);
    offsets.HandTo(boneTransforms);
    skin.HandTo(mesh);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
