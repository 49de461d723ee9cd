/*
 * Builds the connectivity mesh that the reduction works on, from either a vertex buffer with a
 * 32-bit index list or a D3DX mesh, and frees it again. Both Initialize2 forms destroy the old
 * content, name the mesh, copy the unlit vertices, set the bounds and split the triangles into
 * SGeoTrianglesSource groups. BuildGroups then turns each group into one CGeoMeshTriangles on the
 * shared vertex array and makes the vertex handles. The mesh is marked initialised only at the end
 * of BuildGroups, so a failed or stopped build leaves it uninitialised. The coincident-vertex map
 * is built on first lookup and cleared with the content.
 */
#include "geo_mesh.h"

#include <material.h>

#include <algorithm>
#include <cstring>
#include <tuple>

#include "dx_thread.h"
#include "frame.h"
#include "objectlock.h"
#include "qorcommon.h"
#include "reduction_options.h"

CGeoMesh::CGeoMesh() { ClearContent(); }

CGeoMesh::~CGeoMesh() { DestroyGeoContent(); }

// Only resets fields and frees nothing, so on a built mesh run DestroyGeoContent first, or the old
// buffers and groups are no longer reachable.
void CGeoMesh::ClearContent() {
  m_dwMaterialsCount = 0;
  m_pGeoMeshTriangles = nullptr;
  m_dwUnlitVerticesCount = 0;
  m_pUnlitVB = nullptr;
  SetReadyForRendering(false);
  m_pParentFrame = nullptr;
  m_bReadyForRenderingRM = false;
  m_pHandlesVB = nullptr;
  m_dwHandlesVerticesCount = 0;
  m_pActiveHandlesIB = nullptr;
  m_dwActiveHandlesIndicesCount = 0;
  m_bVerticesHandlesCreated = false;
  m_pRemovedHandlesIB = nullptr;
  m_dwRemovedHandlesIndicesCount = 0;
  m_pMidPointHandlesVB = nullptr;
  m_dwMidPointHandlesVerticesCount = 0;
  m_pMidPointHandlesIB = nullptr;
  m_dwMidPointHandlesIndicesCount = 0;
  // Stays true until SetSourcePartNames sets it from whether a material list name was given.
  m_bMaterialList = true;
  m_bTextureCoords = false;
  m_pDevice = nullptr;
  m_bCoincidentVerticesMapped = false;
  m_bShown = true;
}

void CGeoMesh::DestroyGeoContent() {
  DestroyHandles();
  DestroyVertices();
  delete[] m_pGeoMeshTriangles;
  m_pGeoMeshTriangles = nullptr;
  m_GeoVertexArray.DestroyContent();  // its vertices point into the groups just freed
  // The map's vectors point at vertices of the array just destroyed; resetting the flag makes the
  // next lookup rebuild it from the new build.
  m_CoincidentVertices.clear();
  m_bCoincidentVerticesMapped = false;
  m_strMaterialListName = m_strNormalsName = m_strTextureCoordsName = "";
}

void CGeoMesh::LetGoOf(const CDataObjectSet& gone) {
  // The null check covers a mesh whose build never allocated its groups; each group drops its
  // references to the gone materials.
  for (DWORD g = 0; m_pGeoMeshTriangles && g < m_dwMaterialsCount; ++g) m_pGeoMeshTriangles[g].LetGoOfMaterial(gone);
  if (gone.count(m_pParentFrame)) m_pParentFrame = nullptr;
}

// The connectivity is freed before the base content, and the fields are reset even when the base
// fails; the result reports only the base.
bool CGeoMesh::DestroyContent() {
  DestroyGeoContent();
  const bool destroyed = CBaseMesh::DestroyContent(false);
  ClearContent();
  return destroyed;
}

bool CGeoMesh::InitializeBase(char* name) {
  if (!CBaseMesh::Initialize(name)) return false;
  // The base may count itself initialised; it is cleared so the mesh is not used until BuildGroups
  // completes.
  SetInitialized(false);
  return true;
}

void CGeoMesh::DestroyVertices() { SafeRelease(&m_pUnlitVB); }

bool CGeoMesh::Initialize2(DWORD nVertices, IDirect3DVertexBuffer8* vertices, DWORD nIndices, const DWORD* indices,
                           const DWORD* faceMaterials, DWORD nMaterials, D3DXMATERIAL* materials,
                           IDirect3DTexture8** textures, CFrame* parent, char* name, IDirect3DDevice8* device,
                           REDUCTIONOPTIONS* options, CDXThread* thread, std::vector<DWORD>* indicesOwner,
                           CMaterial* const* sceneMaterials, const EChildObjectType* sceneMaterialTypes) {
  if (!DestroyContent() || !InitializeBase(name)) return false;
  m_pParentFrame = parent;
  NotePointerHold(parent);
  // Null options count as a mesh that is shown.
  m_bShown = !(options && options->connectivityNeverShown);
  // Zero indices with a null list pass and build empty groups.
  if (nIndices && !indices) return false;
  // A count that is not a multiple of three drops the trailing indices: 10 indices give 3 faces.
  const DWORD nFaces = nIndices / 3;
  // Without faceMaterials there is one group whatever nMaterials says, and it still takes
  // materials[0] and textures[0] when given.
  const DWORD nGroups = faceMaterials ? nMaterials : 1;
  if (nGroups == 0) return false;
  std::vector<SGeoTrianglesSource> groups(nGroups);
  for (DWORD m = 0; m < nGroups; ++m) {
    groups[m].material = materials ? &materials[m] : nullptr;
    groups[m].texture = textures ? textures[m] : nullptr;
    groups[m].sceneMaterial = groups[m].materialObject = sceneMaterials ? sceneMaterials[m] : nullptr;
    // Without types each group keeps the default eOwnedChild.
    if (sceneMaterialTypes) groups[m].sceneMaterialType = sceneMaterialTypes[m];
  }
  if (faceMaterials) {
    // Counting first lets each group reserve exactly: faceMaterials {0,1,0} give counts {2,1}, so
    // group 0 reserves 6 corners and group 1 reserves 3.
    std::vector<DWORD> counts(nGroups, 0);
    for (DWORD f = 0; f < nFaces; ++f) {
      // One out-of-range material rejects the whole build before any vertex is copied.
      if (faceMaterials[f] >= nGroups) return false;
      ++counts[faceMaterials[f]];
    }
    for (DWORD m = 0; m < nGroups; ++m) groups[m].indices.reserve(3 * static_cast<size_t>(counts[m]));
    for (DWORD f = 0; f < nFaces; ++f)
      groups[faceMaterials[f]].indices.insert(groups[faceMaterials[f]].indices.end(), &indices[3 * f],
                                              &indices[3 * f + 3]);
  } else {
    // The single group reads the caller's array in place; the owner is handed on so the group may
    // free it once read.
    groups[0].borrowed = indices;
    groups[0].borrowedCount = 3 * static_cast<size_t>(nFaces);
    groups[0].borrowedOwner = indicesOwner;
  }
  // The copy comes before the bounds, since ComputeBoundingObjects reads it when it exists.
  if (!InitializeUnlitVertices(nVertices, vertices, device)) return false;
  ComputeBoundingObjects(vertices);
  return BuildGroups(nVertices, vertices, groups, options, thread);
}

// Locks the whole buffer and tests whole triangles until the first one a group would keep; a
// trailing partial triangle or an empty list leaves the result false.
bool CGeoMesh::KeepsATriangle(IDirect3DVertexBuffer8* vertices, size_t nIndices, const DWORD* indices) {
  D3DVERTEXBUFFER_DESC desc;
  BYTE* data = nullptr;
  if (!vertices || FAILED(vertices->GetDesc(&desc)) || FAILED(vertices->Lock(0, 0, &data, 0))) return false;
  const auto* records = reinterpret_cast<const D3DVERTEX*>(data);
  // Record count from the buffer size, so the triangle test can bound each index.
  const DWORD nRecords = desc.Size / sizeof(D3DVERTEX);
  bool kept = false;
  for (size_t t = 0; t + 2 < nIndices && !kept; t += 3) {
    float area = 0.0f;
    kept = CGeoMeshTriangles::KeepsTriangle(records, nRecords, &indices[t], area);
  }
  vertices->Unlock();
  return kept;
}

namespace {

// Releases on every way out the references that the D3DX build takes.
struct SD3DXBuildResources {
  ID3DXMesh* clone = nullptr;
  IDirect3DVertexBuffer8* vertices = nullptr;
  ~SD3DXBuildResources() {
    SafeRelease(&vertices);
    SafeRelease(&clone);
  }
};

}  // namespace

bool CGeoMesh::Initialize2(ID3DXMesh* mesh, DWORD* adjacency, DWORD nMaterials, D3DXMATERIAL* materials,
                           IDirect3DTexture8** textures, CGBox* box, CGSphere* sphere, CFrame* parent, char* name,
                           IDirect3DDevice8* device, REDUCTIONOPTIONS* options, CDXThread* thread,
                           CMaterial* const* materialObjects) {
  if (!DestroyContent() || !InitializeBase(name)) return false;
  m_pParentFrame = parent;
  NotePointerHold(parent);
  m_bShown = !(options && options->connectivityNeverShown);
  // Declared outside the try so that its destructor releases the clone and the buffer on every
  // return and every throw.
  SD3DXBuildResources held;
  try {
    // Each failure throws a string literal that the handler traces and turns into false.
    if (!mesh) throw "\nError: NULL mesh.";
    ID3DXMesh* work = mesh;
    const DWORD fvf = mesh->GetFVF();
    if (fvf != kGeoVertexFVF) {
      // The clone lives in system memory and keeps the 32-bit index flag of the source.
      const DWORD cloneOptions = D3DXMESH_SYSTEMMEM | (mesh->GetOptions() & D3DXMESH_32BIT);
      if (FAILED(mesh->CloneMeshFVF(cloneOptions, kGeoVertexFVF, device, &held.clone)))
        throw "\nCloneMeshFVF() failed.";
      if (!(fvf & D3DFVF_NORMAL) && FAILED(D3DXComputeNormals(held.clone, nullptr)))
        throw "\nD3DXComputeNormals() failed.";
      work = held.clone;
    }
    // Without a clone this sorts the caller's mesh itself; the sort makes each attribute's faces
    // one contiguous range, which the attribute table then lists.
    if (FAILED(work->OptimizeInplace(D3DXMESHOPT_ATTRSORT, adjacency, nullptr, nullptr, nullptr)))
      throw "\nOptimizeInplace() failed";
    DWORD nRanges = 0;
    // The first call only counts the ranges; the second fills the table of that size.
    if (FAILED(work->GetAttributeTable(nullptr, &nRanges))) throw "\nError: GetAttributeTable() failed.";
    if (nRanges == 0) throw "\nError: Mesh with a zero size attributes table.";
    std::vector<D3DXATTRIBUTERANGE> table(nRanges);
    if (FAILED(work->GetAttributeTable(table.data(), &nRanges))) throw "\nError: GetAttributeTable() failed.";
    if (FAILED(work->GetVertexBuffer(&held.vertices))) throw "\nError: GetVertexBuffer() failed.";
    const DWORD nVertices = work->GetNumVertices();
    if (!InitializeUnlitVertices(nVertices, held.vertices, device)) throw "\nInitializeUnlitVertices() failed";
    // The given bounds are used only when both box and sphere are given.
    if (box && sphere) {
      // As in ComputeBoundingObjects, under the mesh's lock.
      CObjectLock lock(this, false);
      GetBoundingBox()->Initialize(box->GetMinFS(), box->GetMaxFS(), false);
      GetBoundingSphere()->Initialize(sphere->GetRadiusFS(), sphere->GetCenterFS());
    } else {
      ComputeBoundingObjects(held.vertices);
    }
    std::vector<SGeoTrianglesSource> groups;
    if (!CreateMaterialTrianglesGroups2(work, nMaterials, materials, textures, nRanges, table.data(), groups))
      throw "\nCreateMaterialTrianglesGroups2() failed";
    // groups[i] matches table[i]; an attribute id at or past nMaterials leaves the group without a
    // material object.
    for (DWORD i = 0; materialObjects && i < nRanges; ++i)
      if (table[i].AttribId < nMaterials) groups[i].materialObject = materialObjects[table[i].AttribId];
    return BuildGroups(nVertices, held.vertices, groups, options, thread);
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return false;
  }
}

bool CGeoMesh::CreateMaterialTrianglesGroups2(ID3DXMesh* mesh, DWORD nMaterials, D3DXMATERIAL* materials,
                                              IDirect3DTexture8** textures, DWORD nRanges,
                                              const D3DXATTRIBUTERANGE* table,
                                              std::vector<SGeoTrianglesSource>& groups) {
  const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
  const size_t nIndices = 3 * static_cast<size_t>(mesh->GetNumFaces());
  BYTE* data = nullptr;
  // Read-only lock; it is released on both the success and the failure path.
  if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &data))) return false;
  // Drops whatever the vector held, leaving one empty source per range.
  groups.assign(nRanges, {});
  bool read = true;
  for (DWORD i = 0; i < nRanges && read; ++i) {
    const D3DXATTRIBUTERANGE& range = table[i];
    const DWORD a = range.AttribId;
    groups[i].material = materials && a < nMaterials ? &materials[a] : nullptr;
    groups[i].texture = textures && a < nMaterials ? textures[a] : nullptr;
    const size_t first = 3 * static_cast<size_t>(range.FaceStart);
    const size_t count = 3 * static_cast<size_t>(range.FaceCount);
    // Written to avoid overflowing first + count: with 12 indices, FaceStart 3 and FaceCount 2
    // give first 9 and count 6, more than the 3 left, so the read fails.
    read = first <= nIndices && count <= nIndices - first;
    if (!read) break;
    std::vector<DWORD>& run = groups[i].indices;
    if (wide)
      run.assign(reinterpret_cast<const DWORD*>(data) + first, reinterpret_cast<const DWORD*>(data) + first + count);
    else
      run.assign(reinterpret_cast<const WORD*>(data) + first, reinterpret_cast<const WORD*>(data) + first + count);
  }
  mesh->UnlockIndexBuffer();
  return read;
}

bool CGeoMesh::BuildGroups(DWORD nVertices, IDirect3DVertexBuffer8* vertices,
                           std::vector<SGeoTrianglesSource>& groups, REDUCTIONOPTIONS* options, CDXThread* thread) {
  // Sized to the source vertex count, since every group indexes the same source vertices.
  m_GeoVertexArray.Initialize(nVertices);
  m_dwMaterialsCount = static_cast<DWORD>(groups.size());
  m_pGeoMeshTriangles = new CGeoMeshTriangles[m_dwMaterialsCount];
  SetReadyForRendering(true);
  for (DWORD i = 0; i < m_dwMaterialsCount; ++i) {
    // A stop request returns with later groups unbuilt and the mesh not marked initialised.
    if (thread && !thread->WaitForThreadPlayingEvent()) return false;
    SGeoTrianglesSource& group = groups[i];
    const DWORD nCorners = static_cast<DWORD>(group.CornersCount());
    // A copied group hands over its own vector, which the swap below then frees, capacity
    // included.
    std::vector<DWORD>* owner = group.borrowed ? group.borrowedOwner : &group.indices;
    // A group with a scene material is built on it and its holding type; any other on its D3DX
    // material and texture.
    const bool built =
        group.sceneMaterial
            ? m_pGeoMeshTriangles[i].Initialize3(nVertices, vertices, nCorners, group.Corners(), this, i,
                                                 group.sceneMaterial, group.sceneMaterialType, options, thread, owner)
            : m_pGeoMeshTriangles[i].Initialize3(nVertices, vertices, nCorners, group.Corners(), group.material,
                                                 group.texture, this, i, options, thread, owner);
    if (!built) return false;
    m_pGeoMeshTriangles[i].SetMaterialObject(group.materialObject);
    // Noting the holds lets LetGoOf be told when these materials go.
    NotePointerHold(group.sceneMaterial);
    NotePointerHold(group.materialObject);
    std::vector<DWORD>().swap(group.indices);
  }
  if (m_bShown && !CreateVerticesHandles(options, thread)) return false;
  // Trimmed only after every group and the handles have added their vertices.
  m_GeoVertexArray.FreeUnusedSpace();
  SetInitialized(true);
  return true;
}

bool CGeoMesh::ComputeBoundingObjects(IDirect3DVertexBuffer8* vertices) {
  D3DXVECTOR3 min, max, corners[8];
  // A mesh never shown keeps no unlit copy, so the source buffer is measured instead.
  if (!ComputeBoundingBoxD3DVertexVB(m_pUnlitVB ? m_pUnlitVB : vertices, &min, &max, corners)) return false;
  // A mesh being filled may already hang in the tree, where the frame loop
  // merges its box: the bounds are written under its lock.
  CObjectLock lock(this, false);
  GetBoundingBox()->Initialize(&min, &max, corners, false);
  // The sphere is derived from the box just set.
  GetBoundingBox()->ComputeBoundingSphere(GetBoundingSphere(), false);
  return true;
}

bool CGeoMesh::GetVerticesCount(DWORD& count, CDXThread* thread) {
  count = 0;
  // Walks every vertex handed out and counts the ones not disabled; a stop leaves count partial.
  for (DWORD i = 0; i < m_GeoVertexArray.GetCurrentVerticesCount(); ++i) {
    if (thread && !thread->WaitForThreadPlayingEvent()) return false;
    if (!m_GeoVertexArray.GetAt(i)->IsDisabled()) ++count;
  }
  return true;
}

bool CGeoMesh::ReduceTrianglesCount(REDUCTIONOPTIONS* options, CDXThread* thread) {
  // Set before the loop, so it stays true even when a stop cuts the reduction short.
  m_bReadyForRenderingRM = true;
  for (DWORD i = 0; i < m_dwMaterialsCount; ++i) {
    if (thread && !thread->WaitForThreadPlayingEvent()) return false;
    // The first failing group stops the loop, leaving the later groups unreduced.
    if (!m_pGeoMeshTriangles[i].ReduceTrianglesCount(options, thread)) return false;
  }
  return true;
}

void CGeoMesh::ReleaseEdges() {
  for (DWORD i = 0; i < m_dwMaterialsCount; ++i) m_pGeoMeshTriangles[i].ReleaseEdges();
}

const std::vector<CGeoVertex*>* CGeoMesh::GetCoincidentVertices(const D3DXVECTOR3& position) {
  if (m_dwMaterialsCount < 2) return nullptr;  // one group welds all its vertices
  // Set first, so the map is built once even when it ends up empty.
  if (!m_bCoincidentVerticesMapped) {
    m_bCoincidentVerticesMapped = true;
    // Sorted by position, so that only the shared positions are entered.
    using SKeyed = std::pair<std::tuple<DWORD, DWORD, DWORD>, CGeoVertex*>;
    std::vector<SKeyed> keyed(m_GeoVertexArray.GetCurrentVerticesCount());
    for (DWORD i = 0; i < keyed.size(); ++i) {
      CGeoVertex* v = m_GeoVertexArray.GetAt(i);
      // Positions are compared by their keys, so vertices whose positions give the same key count
      // as coincident.
      const SGeoVertexKey k = GetPositionKey(*v->GetPosition());
      keyed[i] = {{k.x, k.y, k.z}, v};
    }
    // Lexicographic order on the key tuple brings equal keys next to each other.
    std::sort(keyed.begin(), keyed.end(), [](const SKeyed& a, const SKeyed& b) { return a.first < b.first; });
    // Each pass takes one run of equal keys: keys A, A, B enter A with two vertices and skip B.
    for (size_t first = 0, last = 0; first < keyed.size(); first = last) {
      while (last < keyed.size() && keyed[last].first == keyed[first].first) ++last;
      if (last - first < 2) continue;
      const auto& [x, y, z] = keyed[first].first;
      std::vector<CGeoVertex*>& shared = m_CoincidentVertices[SGeoVertexKey{x, y, z}];
      for (size_t i = first; i < last; ++i) shared.push_back(keyed[i].second);
    }
  }
  // The query position is keyed the same way, so it finds a run whose key it shares.
  const auto found = m_CoincidentVertices.find(GetPositionKey(position));
  return found != m_CoincidentVertices.end() ? &found->second : nullptr;
}
