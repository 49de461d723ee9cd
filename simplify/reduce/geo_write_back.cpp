// Writing a reduced connectivity mesh back into a scene mesh or a Direct3D
// mesh. The active
// vertices are numbered in the order of the mesh's vertex pool, then of each
// group's midpoint vertices; the faces follow group by group, those made by
// contractions before the surviving source faces, each with its group's
// material.
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "dx_thread.h"
#include "dxmesh.h"
#include "dxwindoweddevice.h"
#include "failureguard.h"
#include "geo_mesh.h"
#include "material.h"
#include "mesh.h"
#include "meshparts.h"
#include "qorcommon.h"
#include "rmxfguid.h"

namespace {

// What the mesh written back is made of, before it is handed over.
struct SActiveMesh {
  // One record per active vertex, at the number CollectActiveVertices stores on that vertex.
  std::vector<D3DVERTEX> vertices;
  std::vector<CCoords2d> textureCoords;
  std::vector<DWORD> indices;        // three per face
  std::vector<DWORD> faceMaterials;  // the group of each face
};

// The elements of a pool still in the mesh, so that the lists written are
// sized once.
template <class Pool>
size_t CountEnabled(const Pool& pool) {
  // Used only to size reserve calls; the walks that fill the lists test IsDisabled again for each
  // element.
  size_t n = 0;
  for (DWORD i = 0; i < pool.GetCurrentCount(); ++i) n += pool.GetAt(i)->IsDisabled() ? 0 : 1;
  return n;
}

// Numbers the active vertices in output order; false on a stop request.
bool CollectActiveVertices(CGeoMesh& geo, SActiveMesh& out, CDXThread* thread) {
  // Counts the mesh's vertex pool plus every group's midpoint pool, the same pools collect walks
  // below.
  size_t n = CountEnabled(*geo.GetGeoVertexArray());
  for (DWORD g = 0; g < geo.GetMaterialsCount(); ++g)
    n += CountEnabled(*geo.GetGeoMeshTriangles(g)->GetNewVerticesArray());
  out.vertices.reserve(n);
  // Walks one pool in pool order. A vertex's number is stored on the vertex itself, and
  // CollectActiveFaces reads it back, so the faces must be collected after this, on the same mesh
  // state. Example: three enabled vertices in the mesh pool and two in group 0's pool get 0 to 2
  // and then 3 and 4.
  auto collect = [&](CGeoVertexArray* pool) {
    for (DWORD i = 0; i < pool->GetCurrentVerticesCount(); ++i) {
      // A false wait ends the walk as a stop; with no thread nothing waits.
      if (thread && !thread->WaitForThreadPlayingEvent()) return false;
      CGeoVertex* v = pool->GetAt(i);
      if (v->IsDisabled()) continue;
      // The size before push_back is the record's own position in out.vertices.
      v->SetRetainedModeMeshVertexIndex(static_cast<DWORD>(out.vertices.size()));
      const D3DXVECTOR3& p = *v->GetPosition();
      const D3DXVECTOR3 n = v->GetNormal();
      out.vertices.push_back({p.x, p.y, p.z, n.x, n.y, n.z, v->GetTextureU(), v->GetTextureV()});
    }
    return true;
  };
  if (!collect(geo.GetGeoVertexArray())) return false;
  for (DWORD g = 0; g < geo.GetMaterialsCount(); ++g)
    if (!collect(geo.GetGeoMeshTriangles(g)->GetNewVerticesArray())) return false;
  return true;
}

// Lists each active face of each group as three stored vertex numbers plus the group index. It
// relies on CollectActiveVertices having numbered the vertices first. Returns false on a stop
// request.
bool CollectActiveFaces(CGeoMesh& geo, SActiveMesh& out, CDXThread* thread) {
  size_t n = 0;
  for (DWORD g = 0; g < geo.GetMaterialsCount(); ++g) {
    CGeoMeshTriangles* group = geo.GetGeoMeshTriangles(g);
    // Only sizes the reserve calls; the loop below tests each face again.
    n += CountEnabled(*group->GetNewFacesArray()) + CountEnabled(*group->GetOriginalFacesArray());
  }
  out.indices.reserve(3 * n);
  out.faceMaterials.reserve(n);
  for (DWORD g = 0; g < geo.GetMaterialsCount(); ++g) {
    CGeoMeshTriangles* group = geo.GetGeoMeshTriangles(g);
    // Within a group the faces made by contractions come before the surviving source faces.
    for (CGeoFacesArray* pool : {group->GetNewFacesArray(), group->GetOriginalFacesArray()})
      for (DWORD i = 0; i < pool->GetCurrentFacesCount(); ++i) {
        if (thread && !thread->WaitForThreadPlayingEvent()) return false;
        CGeoFace* face = pool->GetAt(i);
        if (face->IsDisabled()) continue;
        CGeoVertex* c[3];
        face->GetTriangleVertices(c[0], c[1], c[2]);
        // The three vertices are pushed in the order GetTriangleVertices gives them, which sets
        // the winding the normals below use.
        for (CGeoVertex* v : c) out.indices.push_back(v->GetRetainedModeMeshVertexIndex());
        out.faceMaterials.push_back(g);
      }
  }
  return true;
}

// Each vertex's normal becomes the normalized mean of the unit normals of
// the faces that use it. A vertex that no face uses keeps its own normal.
void RecomputeVertexNormals(D3DVERTEX* vertices, DWORD nVertices, const std::vector<DWORD>& indices) {
  // Adds up each face's unit normal on its three vertices. The normal is (p1 - p0) x (p2 - p0), so
  // the winding decides its side. Example: faces with normals (0,0,1) and (1,0,0) give a vertex
  // the mean (0.5,0,0.5), of length about 0.707, written as (0.707,0,0.707).
  std::vector<D3DXVECTOR3> sums(nVertices, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
  std::vector<DWORD> counts(nVertices, 0);
  // f + 2 < size leaves out a trailing index set of fewer than three.
  for (size_t f = 0; f + 2 < indices.size(); f += 3) {
    const D3DVERTEX* v[3];
    for (int k = 0; k < 3; ++k) v[k] = &vertices[indices[f + k]];
    const D3DXVECTOR3 p0(v[0]->x, v[0]->y, v[0]->z), p1(v[1]->x, v[1]->y, v[1]->z), p2(v[2]->x, v[2]->y, v[2]->z);
    const D3DXVECTOR3 e1 = p1 - p0, e2 = p2 - p0;
    D3DXVECTOR3 n;
    D3DXVec3Cross(&n, &e1, &e2);
    const float length = D3DXVec3Length(&n);
    // A zero-area face (or a NaN length, which also fails the test) adds nothing to any vertex.
    if (!(length > 0.0f)) continue;
    n /= length;
    for (int k = 0; k < 3; ++k) {
      sums[indices[f + k]] += n;
      ++counts[indices[f + k]];
    }
  }
  for (DWORD i = 0; i < nVertices; ++i) {
    if (counts[i] == 0) continue;
    const D3DXVECTOR3 mean = sums[i] * (1.0f / static_cast<float>(counts[i]));
    const float length = D3DXVec3Length(&mean);
    // Opposite normals that cancel leave the vertex with its own normal.
    if (!(length > 0.0f)) continue;
    vertices[i].nx = mean.x / length;
    vertices[i].ny = mean.y / length;
    vertices[i].nz = mean.z / length;
  }
}

// The faces as mesh face records.
std::unique_ptr<CMeshFace[]> MakeFaces(const std::vector<DWORD>& indices) {
  // One record per three indices; if any SetMeshFace fails, the records made so far are freed and
  // null is returned.
  const size_t n = indices.size() / 3;
  auto faces = std::make_unique<CMeshFace[]>(n);
  for (size_t f = 0; f < n; ++f)
    if (!faces[f].SetMeshFace(3, &indices[3 * f])) return nullptr;
  return faces;
}

// Makes a write-only buffer of the vertex format in the default pool, locks all of it (offset and
// size 0) and copies the records in. On a failed lock the buffer is released, so null is the only
// failure result.
IDirect3DVertexBuffer8* MakeVertexBuffer(IDirect3DDevice8* device, const std::vector<D3DVERTEX>& vertices) {
  IDirect3DVertexBuffer8* vb = nullptr;
  const UINT size = static_cast<UINT>(vertices.size() * sizeof(D3DVERTEX));
  if (FAILED(device->CreateVertexBuffer(size, D3DUSAGE_WRITEONLY, kGeoVertexFVF, D3DPOOL_DEFAULT, &vb))) return nullptr;
  BYTE* data = nullptr;
  if (FAILED(vb->Lock(0, 0, &data, 0))) {
    SafeRelease(&vb);
    return nullptr;
  }
  if (size) std::memcpy(data, vertices.data(), size);
  vb->Unlock();
  return vb;
}

// The records of a vertex buffer, locked for a scope.
class CLockedVertices {
 public:
  // Locks the whole buffer once; m_records stays null when there is no buffer or the lock fails.
  explicit CLockedVertices(IDirect3DVertexBuffer8* vb) : m_vb(vb) {
    BYTE* data = nullptr;
    if (vb && SUCCEEDED(vb->Lock(0, 0, &data, 0))) m_records = reinterpret_cast<D3DVERTEX*>(data);
  }
  ~CLockedVertices() {
    // Unlocks only what this object locked.
    if (m_records) m_vb->Unlock();
  }
  CLockedVertices(const CLockedVertices&) = delete;
  CLockedVertices& operator=(const CLockedVertices&) = delete;
  // NULL when the buffer could not be locked.
  D3DVERTEX* Records() const { return m_records; }

 private:
  IDirect3DVertexBuffer8* m_vb;
  D3DVERTEX* m_records = nullptr;
};

// A null name becomes an empty one; the cast only matches the char* parameters of the Initialize
// calls.
char* NameOrEmpty(const char* name) { return const_cast<char*>(name ? name : ""); }

}  // namespace

// The outputs are reset first. textureCoords is made before the vertex buffer, so a later failure
// can leave it set; the caller frees it then, as InitializeMesh does.
bool CGeoMesh::CreateActiveVerticesData(DWORD& nVertices, IDirect3DVertexBuffer8*& vertexBuffer,
                                        CCoords2d*& textureCoords, REDUCTIONOPTIONS*, CDXThread* thread) {
  nVertices = 0;
  vertexBuffer = nullptr;
  textureCoords = nullptr;
  // Each failure leaves the lambda by throwing its message; the result is what GuardedCall returns
  // for the run.
  return GuardedCall([&] {
    IDirect3DDevice8* device = g_pWindowedDevice ? g_pWindowedDevice->GetD3DDevice() : nullptr;
    if (!device) throw "\nCreateVertexBuffer() failed.";
    SActiveMesh active;
    if (!CollectActiveVertices(*this, active, thread)) throw "\nRequested to exit the thread.";
    const DWORD n = static_cast<DWORD>(active.vertices.size());
    // The coordinates come from the same records, so entry i of both lists is one vertex.
    if (m_bTextureCoords) {
      textureCoords = new CCoords2d[n];
      for (DWORD i = 0; i < n; ++i) {
        textureCoords[i].SetU(active.vertices[i].tu);
        textureCoords[i].SetV(active.vertices[i].tv);
      }
    }
    if (!(vertexBuffer = MakeVertexBuffer(device, active.vertices))) throw "\nCreateVertexBuffer() failed.";
    // nVertices is set only once the buffer exists.
    nVertices = n;
  });
}

// Needs the buffer and count that CreateActiveVerticesData made on the same mesh state, since the
// indices are the numbers it stored. The arrays are held by unique_ptr until the whole run
// succeeds, so a failure frees them and hands out nulls.
bool CGeoMesh::CreateActiveFacesData(DWORD& nFaces, CMeshFace*& faces, DWORD*& faceMaterials,
                                     IDirect3DVertexBuffer8* vertexBuffer, DWORD nVertices, REDUCTIONOPTIONS*,
                                     CDXThread* thread) {
  nFaces = 0;
  faces = nullptr;
  faceMaterials = nullptr;
  std::unique_ptr<CMeshFace[]> madeFaces;
  std::unique_ptr<DWORD[]> madeMaterials;
  const bool made = GuardedCall([&] {
    SActiveMesh active;
    if (!CollectActiveFaces(*this, active, thread)) throw "\nRequested to exit the thread.";
    // Every index is checked against the buffer's count before a face record is made.
    for (DWORD index : active.indices)
      if (index >= nVertices) throw "\nInfo: SetMeshFace() failed.";
    if (!(madeFaces = MakeFaces(active.indices))) throw "\nInfo: SetMeshFace() failed.";
    const DWORD n = static_cast<DWORD>(active.faceMaterials.size());
    // With one group a single index 0 stands for every face.
    if (m_dwMaterialsCount < 2) {
      madeMaterials = std::make_unique<DWORD[]>(1);
      madeMaterials[0] = 0;
    } else {
      madeMaterials = std::make_unique<DWORD[]>(n);
      std::copy(active.faceMaterials.begin(), active.faceMaterials.end(), madeMaterials.get());
    }
    // The buffer's normals are replaced by face-averaged ones; the lock ends with the scope, also
    // when a throw leaves it.
    const CLockedVertices locked(vertexBuffer);
    if (!locked.Records()) throw "\nLock() failed.";
    RecomputeVertexNormals(locked.Records(), nVertices, active.indices);
    // Set last; the failure branch below sets it to zero again in any case.
    nFaces = n;
  });
  if (!made) {
    nFaces = 0;
    return false;
  }
  faces = madeFaces.release();
  faceMaterials = madeMaterials.release();
  return true;
}

// Owns faceMaterials from the start, so a failed Initialize frees it; it passes to the list in
// SetMandatoryMembers. With one group the list is told of one index, matching the one-entry array
// CreateActiveFacesData makes when there are fewer than two groups.
bool CGeoMesh::CreateMeshMaterialList(CMeshMaterialList*& out, DWORD nFaces, DWORD* faceMaterials, char* name,
                                      REDUCTIONOPTIONS*, CDXThread* thread) {
  out = nullptr;
  std::unique_ptr<DWORD[]> indices(faceMaterials);
  auto list = std::make_unique<CMeshMaterialList>();
  const bool made = GuardedCall([&] {
    if (FAILED(list->CXFileDataObject::Initialize(NameOrEmpty(name), &TID_D3DRMMeshMaterialList, false)))
      throw "\nCXFileDataObject::Initialize() failed.";
    list->SetMandatoryMembers(m_dwMaterialsCount, m_dwMaterialsCount == 1 ? 1 : nFaces, indices.release());
    // Children are added in group order, so child g is the material of the faces whose index is g.
    for (DWORD g = 0; g < m_dwMaterialsCount; ++g) {
      if (thread && !thread->WaitForThreadPlayingEvent()) throw "\nInfo: Requested to exit the thread.";
      CGeoMeshTriangles& group = m_pGeoMeshTriangles[g];
      CMaterial* material = group.GetMaterial();
      // A material that the source's list held by reference stays one, so
      // that it is still shared and still written once, by its own name.
      if (material && group.GetMaterialChildObjectType() == eReferenceChild) {
        if (!list->AddChildObject(eReferenceChild, material, false)) throw "\nAddChildObject() failed.";
        continue;
      }
      // Otherwise the list owns a copy, of the same name; a group built
      // from a Direct3D mesh has only its Direct3D material to copy.
      std::unique_ptr<CMaterial> copy;
      if (material) {
        // The copy is owned by the unique_ptr until the list has taken it, so a throw frees it.
        copy.reset(CGeoMeshTriangles::CopyMaterial(material, thread));
      } else {
        copy = std::make_unique<CMaterial>();
        // A group without a scene material gets a new one made from its Direct3D material; a
        // failed Initialize drops it and the throw below follows.
        if (!copy->Initialize(group.Getd3dMaterial(), nullptr, nullptr, thread)) copy.reset();
      }
      if (!copy) throw "\nMaterial initialization failed.";
      if (!list->AddChildObject(eOwnedChild, copy.get(), false)) throw "\nAddChildObject() failed.";
      // Released only after AddChildObject succeeded, when the list holds it.
      copy.release();
    }
  });
  // On failure the list goes, with every child added so far.
  if (made) out = list.release();
  return made;
}

// The normals are read from the vertex buffer, so they are the ones CreateActiveFacesData
// recomputed; one per vertex. The normal faces copy the mesh faces' indices, so normal i belongs
// to vertex i.
bool CGeoMesh::CreateMeshNormals(CMeshNormals*& out, DWORD nVertices, IDirect3DVertexBuffer8* vertexBuffer,
                                 DWORD nFaces, CMeshFace* faces, char* name, REDUCTIONOPTIONS*, CDXThread*) {
  out = nullptr;
  auto normals = std::make_unique<CMeshNormals>();
  const bool made = GuardedCall([&] {
    if (FAILED(normals->CXFileDataObject::Initialize(NameOrEmpty(name), &TID_D3DRMMeshNormals, false)))
      throw "\nCXFileDataObject::Initialize() failed.";
    auto vectors = std::make_unique<D3DXVECTOR3[]>(nVertices);
    {
      // The lock is released before the faces are built.
      const CLockedVertices locked(vertexBuffer);
      if (!locked.Records()) throw "\nLock() failed.";
      for (DWORD i = 0; i < nVertices; ++i)
        vectors[i] = D3DXVECTOR3(locked.Records()[i].nx, locked.Records()[i].ny, locked.Records()[i].nz);
    }
    auto normalFaces = std::make_unique<CMeshFace[]>(nFaces);
    for (DWORD f = 0; f < nFaces; ++f)
      if (!normalFaces[f].SetMeshFace(faces[f].GetFaceVertexCount(), faces[f].GetFaceVertexIndices()))
        throw "\nInfo: SetMeshFace() failed.";
    // The arrays stay with their unique_ptrs until here, so a throw frees them.
    normals->SetMandatoryMembers(nVertices, vectors.release(), nFaces, normalFaces.release());
  });
  if (made) out = normals.release();
  return made;
}

bool CGeoMesh::CreateMeshTextureCoords(CMeshTextureCoords*& out, DWORD nVertices, CCoords2d* textureCoords,
                                       char* name, REDUCTIONOPTIONS*, CDXThread*) {
  out = nullptr;
  // Owns textureCoords at once, so a failed Initialize frees it.
  std::unique_ptr<CCoords2d[]> coords(textureCoords);
  auto made = std::make_unique<CMeshTextureCoords>();
  if (FAILED(made->CXFileDataObject::Initialize(NameOrEmpty(name), &TID_D3DRMMeshTextureCoords, false))) {
    DEBUG_TRACE("\nCXFileDataObject::Initialize() failed.");
    return false;
  }
  made->SetMandatoryMembers(nVertices, coords.release());
  out = made.release();
  return true;
}

// The order matters: the vertices, then the faces, which read the vertex buffer and rewrite its
// normals, then the mesh members; then the material list, normals and texture coordinates, all
// made before any is added as a child, then the materials array, vertex groups and bounds. Fails
// when there are no groups.
bool CGeoMesh::InitializeMesh(CMesh* target, CFrame*, IDirect3DDevice8*, REDUCTIONOPTIONS* options,
                              CDXThread* thread) {
  if (!target || m_dwMaterialsCount == 0) return false;
  if (FAILED(target->CXFileDataObject::Initialize(const_cast<char*>(GetName()), &TID_D3DRMMesh, false))) {
    DEBUG_TRACE("\nCXFileDataObject::Initialize() failed.");
    return false;
  }

  // The vertices and faces, which the mesh takes.
  DWORD nVertices = 0, nFaces = 0;
  IDirect3DVertexBuffer8* vb = nullptr;
  CCoords2d* textureCoords = nullptr;
  CMeshFace* faces = nullptr;
  DWORD* faceMaterials = nullptr;
  // The vertex step can fail after making textureCoords, so they are freed here.
  if (!CreateActiveVerticesData(nVertices, vb, textureCoords, options, thread)) {
    delete[] textureCoords;
    DEBUG_TRACE("\nCreateActiveVerticesData() failed");
    return false;
  }
  std::unique_ptr<CCoords2d[]> ownedCoords(textureCoords);
  // The mesh does not hold vb yet, so it is released here; ownedCoords frees the coordinates.
  if (!CreateActiveFacesData(nFaces, faces, faceMaterials, vb, nVertices, options, thread)) {
    SafeRelease(&vb);
    DEBUG_TRACE("\nCreateActiveFacesData() failed");
    return false;
  }
  std::unique_ptr<DWORD[]> ownedMaterials(faceMaterials);
  // A mesh left without triangles is not given vb or the face records; both are freed.
  if (nFaces == 0) {
    delete[] faces;
    SafeRelease(&vb);
    DEBUG_TRACE("\nInfo: A connectivity mesh without triangles is not written back.");
    return false;
  }
  // From here the target holds vb and the faces; later failures return without freeing them.
  target->SetMandatoryMembers(nVertices, vb, nFaces, faces);

  // Its parts, each complete before the mesh takes any of them. A source
  // drawn with its default material gets it again, not a list.
  std::unique_ptr<CMeshMaterialList> list;
  std::unique_ptr<CMeshNormals> normals;
  std::unique_ptr<CMeshTextureCoords> coords;
  CMeshMaterialList* madeList = nullptr;
  if (m_bMaterialList) {
    // The call owns the face-material array from here, whether it succeeds or not.
    if (!CreateMeshMaterialList(madeList, nFaces, ownedMaterials.release(),
                                const_cast<char*>(static_cast<const char*>(m_strMaterialListName)), options, thread)) {
      DEBUG_TRACE("\nCreateMeshMaterialList() failed");
      return false;
    }
    list.reset(madeList);
  }
  // Frees the face-material array when no list is written.
  ownedMaterials.reset();
  CMeshNormals* madeNormals = nullptr;
  if (!CreateMeshNormals(madeNormals, nVertices, vb, nFaces, faces,
                         const_cast<char*>(static_cast<const char*>(m_strNormalsName)), options, thread)) {
    DEBUG_TRACE("\nCreateMeshNormals() failed");
    return false;
  }
  normals.reset(madeNormals);
  if (m_bTextureCoords) {
    CMeshTextureCoords* madeCoords = nullptr;
    // As with the list, the call owns the coordinates from here.
    if (!CreateMeshTextureCoords(madeCoords, nVertices, ownedCoords.release(),
                                 const_cast<char*>(static_cast<const char*>(m_strTextureCoordsName)), options,
                                 thread)) {
      DEBUG_TRACE("\nCreateMeshTextureCoords() failed");
      return false;
    }
    coords.reset(madeCoords);
  }
  // Frees the coordinates when no texture-coordinate part is written.
  ownedCoords.reset();

  // A target that a deletion has marked takes none of them: they go.
  if (!target->AddOwnedChildObject(std::move(normals), false) ||
      (list && !target->AddOwnedChildObject(std::move(list), false)) ||
      (coords && !target->AddOwnedChildObject(std::move(coords), false))) {
    DEBUG_TRACE("\nAddChildObject() failed.");
    return false;
  }
  if (!target->SetMaterialsArray()) {
    DEBUG_TRACE("\nSetMaterialsArray() failed.");
    return false;
  }
  if (FAILED(target->CreateMeshVerticesGroups(nullptr))) {
    DEBUG_TRACE("\nCreateMeshVerticesGroups() failed.");
    return false;
  }
  target->ComputeBoundingObjects();
  // The edge lines wait until the mesh is drawn with them (CMesh::Render).
  if (thread) {
    // The output counts grow by what was written, and only after every step succeeded.
    thread->IncreaseThreadOutputVerticesCount(nVertices);
    thread->IncreaseThreadOutputTrianglesCount(nFaces, 0.0f);
  }
  // The flag is set only on full success.
  target->SetReadyForRenderingFlag(true);
  return true;
}

// ---------------------------------------------------------------------------
// Into a Direct3D mesh

bool CGeoMesh::CreateDXMeshVertices(DWORD& nVertices, D3DVERTEX*& vertices, REDUCTIONOPTIONS*, CDXThread* thread) {
  // The caller owns the array (delete[]); on a stop request nothing is made.
  nVertices = 0;
  vertices = nullptr;
  SActiveMesh active;
  if (!CollectActiveVertices(*this, active, thread)) return false;
  nVertices = static_cast<DWORD>(active.vertices.size());
  vertices = new D3DVERTEX[nVertices];
  std::copy(active.vertices.begin(), active.vertices.end(), vertices);
  return true;
}

// indices holds three per face and attributes one group index per face; the caller owns both
// (delete[]).
bool CGeoMesh::CreateDXMeshIndices(DWORD& nIndices, DWORD*& indices, DWORD*& attributes, REDUCTIONOPTIONS*,
                                   CDXThread* thread) {
  nIndices = 0;
  indices = attributes = nullptr;
  SActiveMesh active;
  if (!CollectActiveFaces(*this, active, thread)) return false;
  nIndices = static_cast<DWORD>(active.indices.size());
  indices = new DWORD[nIndices];
  attributes = new DWORD[active.faceMaterials.size()];
  std::copy(active.indices.begin(), active.indices.end(), indices);
  std::copy(active.faceMaterials.begin(), active.faceMaterials.end(), attributes);
  return true;
}

namespace {

// What the Direct3D mesh is handed, freed unless it was.
struct SDXMeshParts {
  ID3DXMesh* mesh = nullptr;
  DWORD nMaterials = 0;
  // Each pTextureFilename is a copy the destructor frees.
  D3DXMATERIAL* materials = nullptr;
  IDirect3DTexture8** textures = nullptr;
  DWORD* adjacency = nullptr;
  DWORD tableSize = 0;
  D3DXATTRIBUTERANGE* table = nullptr;
  // The target owns them now.
  void HandOver() {
    mesh = nullptr;
    materials = nullptr;
    textures = nullptr;
    adjacency = nullptr;
    table = nullptr;
  }
  // Frees whatever was not handed over, however far the run got before it threw.
  ~SDXMeshParts() {
    SafeRelease(&mesh);
    if (materials)
      for (DWORD i = 0; i < nMaterials; ++i) delete[] materials[i].pTextureFilename;
    delete[] materials;
    delete[] textures;
    delete[] adjacency;
    delete[] table;
  }
};

// A new[] copy the caller frees with delete[]; null stays null.
char* CopyText(const char* text) {
  if (!text) return nullptr;
  char* copy = new char[std::strlen(text) + 1];
  std::strcpy(copy, text);
  return copy;
}

}  // namespace

// Everything runs guarded; parts frees the mesh and arrays on any failure.
bool CGeoMesh::InitializeClone(CDXMesh* target, CFrame*, IDirect3DDevice8* device, REDUCTIONOPTIONS* options,
                               CDXThread* thread) {
  SDXMeshParts parts;
  const bool written = GuardedCall([&] {
    if (!target || !device || m_dwMaterialsCount == 0) throw "\nError: Nothing to write back.";
    if (!target->CBaseMesh::Initialize(const_cast<char*>(GetName()))) throw "\nError: CBaseMesh::Initialize() failed.";
    DWORD nVertices = 0, nIndices = 0;
    D3DVERTEX* vertices = nullptr;
    DWORD* indices = nullptr;
    DWORD* attributes = nullptr;
    if (!CreateDXMeshVertices(nVertices, vertices, options, thread)) throw "\nError: CreateDXMeshVertices() failed.";
    std::unique_ptr<D3DVERTEX[]> ownedVertices(vertices);
    if (!CreateDXMeshIndices(nIndices, indices, attributes, options, thread))
      throw "\nError: CreateDXMeshIndices() failed.";
    std::unique_ptr<DWORD[]> ownedIndices(indices), ownedAttributes(attributes);
    const DWORD nFaces = nIndices / 3;
    if (nFaces == 0) throw "\nInfo: A connectivity mesh without triangles is not written back.";
    // More vertices than 16-bit indices reach get a mesh of 32-bit indices.
    const bool wide = nVertices > 0xFFFF;
    if (FAILED(D3DXCreateMeshFVF(nFaces, nVertices, D3DXMESH_SYSTEMMEM | (wide ? D3DXMESH_32BIT : 0), kGeoVertexFVF,
                                 device, &parts.mesh)))
      throw "\nError: D3DXCreateMeshFVF() failed.";
    BYTE* vb = nullptr;
    BYTE* ib = nullptr;
    DWORD* ab = nullptr;
    if (FAILED(parts.mesh->LockVertexBuffer(0, &vb))) throw "\nError: LockVertexBuffer() failed.";
    std::memcpy(vb, vertices, nVertices * sizeof(D3DVERTEX));
    parts.mesh->UnlockVertexBuffer();
    if (FAILED(parts.mesh->LockIndexBuffer(0, &ib))) throw "\nError: LockIndexBuffer() failed.";
    if (wide) {
      std::memcpy(ib, indices, nIndices * sizeof(DWORD));
    } else {
      WORD* narrow = reinterpret_cast<WORD*>(ib);
      // Each index is narrowed to 16 bits one by one.
      for (DWORD i = 0; i < nIndices; ++i) narrow[i] = static_cast<WORD>(indices[i]);
    }
    parts.mesh->UnlockIndexBuffer();
    if (FAILED(parts.mesh->LockAttributeBuffer(0, &ab))) throw "\nError: LockAttributeBuffer() failed.";
    // One attribute per face: its group index.
    std::memcpy(ab, attributes, nFaces * sizeof(DWORD));
    parts.mesh->UnlockAttributeBuffer();
    // The mesh holds them now: the lists go before the adjacency, the sorting
    // and any cleaning take their room.
    ownedVertices.reset();
    ownedIndices.reset();
    ownedAttributes.reset();

    // Three entries per face, sized by the mesh's own face count.
    parts.adjacency = new DWORD[3 * static_cast<size_t>(parts.mesh->GetNumFaces())];
    if (FAILED(parts.mesh->GenerateAdjacency(0.0f, parts.adjacency))) throw "\nError: GenerateAdjacency() failed.";
    // The attribute sort reorders faces by group and builds the attribute table; the adjacency is
    // updated in place.
    if (FAILED(parts.mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, parts.adjacency, parts.adjacency, nullptr, nullptr)))
      throw "\nError: OptimizeInplace() failed.";
    ID3DXBuffer* report = nullptr;
    // Only a mesh that fails validation is cleaned; cleaning can change the faces, so a new mesh
    // is sorted again.
    if (FAILED(D3DXValidMesh(parts.mesh, parts.adjacency, &report))) {
      DEBUG_TRACE("\nInfo: The mesh is not valid.  Proceeding with cleanup.");
      SafeRelease(&report);
      ID3DXMesh* cleaned = nullptr;
      if (FAILED(D3DXCleanMesh(parts.mesh, parts.adjacency, &cleaned, parts.adjacency, &report))) {
        SafeRelease(&report);
        throw "Error: D3DXCleanMesh() failed.";
      }
      SafeRelease(&report);
      // When the call hands back the mesh already held, only the reference it returned is released
      // and parts.mesh stays.
      if (cleaned && cleaned != parts.mesh) {
        SafeRelease(&parts.mesh);
        parts.mesh = cleaned;
        if (FAILED(
                parts.mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, parts.adjacency, parts.adjacency, nullptr, nullptr)))
          throw "\nError: OptimizeInplace() failed.";
      } else if (cleaned) {
        cleaned->Release();
      }
    }
    SafeRelease(&report);
    // The table of the mesh as handed over (after any cleaning); a group
    // left without faces has no range.
    if (FAILED(parts.mesh->GetAttributeTable(nullptr, &parts.tableSize))) throw "\nError: GetAttributeTable() failed.";
    // No range at all, or more ranges than groups, fails the write.
    if (parts.tableSize == 0 || parts.tableSize > m_dwMaterialsCount)
      throw "\nInfo: Attribute table size not equal to materials count";
    parts.table = new D3DXATTRIBUTERANGE[parts.tableSize];
    // The first call gave the size; this one fills the table.
    if (FAILED(parts.mesh->GetAttributeTable(parts.table, &parts.tableSize)))
      throw "\nError: GetAttributeTable() failed.";

    parts.nMaterials = m_dwMaterialsCount;
    // Value-initialized, so each entry starts with a null file name and texture.
    parts.materials = new D3DXMATERIAL[m_dwMaterialsCount]();
    parts.textures = new IDirect3DTexture8*[m_dwMaterialsCount]();
    // Each group carries its material as a D3DX one (made from the scene
    // material for a group built from a scene mesh) and its texture, shared.
    for (DWORD g = 0; g < m_dwMaterialsCount; ++g) {
      const D3DXMATERIAL* material = m_pGeoMeshTriangles[g].Getd3dMaterial();
      parts.materials[g].MatD3D = material->MatD3D;
      parts.materials[g].pTextureFilename = CopyText(material->pTextureFilename);
      parts.textures[g] = m_pGeoMeshTriangles[g].Getd3dTexture();
    }

    // The target takes the mesh and arrays here; HandOver follows at once so they are not freed
    // twice.
    target->SetDataMembers(parts.mesh, parts.nMaterials, parts.materials, parts.textures, parts.adjacency,
                           parts.tableSize, parts.table, GetBoundingBox(), GetBoundingSphere(), false);
    parts.HandOver();
    // Only default materials when the source had no material list.
    target->SetDefaultMaterialsOnly(!m_bMaterialList);
    // Each material keeps the name of the Material object of the source's
    // list that it is: the Direct3D mesh takes them over, as it would have
    // them from a list of its own (a list made only to draw the source names
    // nothing).
    if (m_bMaterialList) {
      CTypedPtrArray<CPtrArray, CMaterial*> named;
      named.SetSize(m_dwMaterialsCount);
      for (DWORD g = 0; g < m_dwMaterialsCount; ++g) named.SetAt(g, m_pGeoMeshTriangles[g].GetMaterialObject());
      target->SetMaterialObjects(named);
    }
  });
  // The counts are read back from the target, since cleaning may have changed them.
  if (!written) return false;
  if (thread) {
    thread->IncreaseThreadOutputVerticesCount(target->GetNumVertices(false));
    thread->IncreaseThreadOutputTrianglesCount(target->GetNumFaces(false), 0.0f);
  }
  // Marked ready only after the guarded run succeeded.
  target->SetReadyForRendering(true);
  return true;
}
