// CDXPMesh: content, generation from a CDXMesh, counts and the measures of
// the current level.
#include "dxpmesh.h"

#include <dx_mutex.h>
#include <dx_thread.h>
#include <reduction_options.h>
#include <vectorgeometry.h>
#include <vectortransforms.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dxmesh.h"
#include "dxmesh_internal.h"
#include "failureguard.h"
#include "objectlock.h"
#include "skinweights.h"

namespace {

// A buffer of a mesh locked read-only for a scope.
struct SReadVertices {
  ID3DXBaseMesh* mesh;
  BYTE* data = nullptr;
  // The constructor locks the vertex buffer read-only. If the lock fails it throws before the
  // object exists, so the destructor (which unlocks) never runs for a buffer that was not locked.
  // On a normal exit or a later throw, the destructor unlocks it.
  explicit SReadVertices(ID3DXBaseMesh* m) : mesh(m) {
    if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data))) throw "\nLockVertexBuffer() failed.";
  }
  ~SReadVertices() { mesh->UnlockVertexBuffer(); }
};
struct SReadIndices {
  ID3DXBaseMesh* mesh;
  BYTE* data = nullptr;
  // This works like SReadVertices, but for the index buffer. SurfaceArea holds both locks at once,
  // taking the vertex lock first and releasing it last.
  explicit SReadIndices(ID3DXBaseMesh* m) : mesh(m) {
    if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &data))) throw "\nLockIndexBuffer() failed.";
  }
  ~SReadIndices() { mesh->UnlockIndexBuffer(); }
};

// Reads the attribute table in two calls. The first call, with a null buffer, only reports the
// entry count. The second fills a vector of that size, which is then trimmed to the count the
// second call reports. An empty table throws zeroMessage, so every caller that gets a table back
// has at least one range to walk.
std::vector<D3DXATTRIBUTERANGE> ReadTable(ID3DXBaseMesh* mesh, const char* zeroMessage) {
  DWORD size = 0;
  if (FAILED(mesh->GetAttributeTable(nullptr, &size))) throw "\nError: GetAttributeTable() failed.";
  if (size == 0) throw zeroMessage;
  std::vector<D3DXATTRIBUTERANGE> table(size);
  if (FAILED(mesh->GetAttributeTable(table.data(), &size))) throw "\nError: GetAttributeTable() failed.";
  table.resize(size);
  return table;
}

// Called once per face or per range so that a stopped job also ends a long measurement. A false
// wait result throws the same "Killing thread" message that Generate throws on abort. A null
// thread never stops the work.
void WaitOrStop(CDXThread* thread) {
  if (thread && !thread->WaitForThreadPlayingEvent()) throw "\nInfo: Killing thread";
}

// The summed area of the faces of the table's ranges; faces with an index
// equal to skip or a side of length zero add nothing.
template <class Index>
float SurfaceArea(ID3DXBaseMesh* mesh, Index skip, CDXThread* thread) {
  // Vertex i starts at i × stride bytes, and its position is the first three floats there. For
  // example, with a 32-byte stride, vertex 5 is read from byte 160.
  const UINT stride = D3DXGetFVFVertexSize(mesh->GetFVF());
  SReadVertices vertices(mesh);
  SReadIndices indices(mesh);
  // Only faces inside the table's ranges are measured. A face outside every range adds nothing to
  // the total.
  const std::vector<D3DXATTRIBUTERANGE> table = ReadTable(mesh, "\nError: Mesh with a zero size attributes table.");
  const Index* index = reinterpret_cast<const Index*>(indices.data);
  auto position = [&](Index i) {
    D3DXVECTOR3 p;
    std::memcpy(&p, vertices.data + static_cast<size_t>(i) * stride, sizeof(p));
    return p;
  };
  float total = 0;
  for (const D3DXATTRIBUTERANGE& range : table)
    for (DWORD f = range.FaceStart; f < range.FaceStart + range.FaceCount; ++f) {
      WaitOrStop(thread);
      // Index is WORD or DWORD, matching the index buffer's format. Entries 3f, 3f+1 and 3f+2 are
      // the corners of face f.
      const Index a = index[3 * f], b = index[3 * f + 1], c = index[3 * f + 2];
      // Callers pass the type's largest value (0xFFFF or 0xFFFFFFFF) as skip. A face with that
      // value in any corner is left out and none of its vertices are read.
      if (a == skip || b == skip || c == skip) continue;
      const D3DXVECTOR3 p0 = position(a), p1 = position(b), p2 = position(c);
      D3DXVECTOR3 e0 = p1 - p0, e1 = p2 - p1, e2 = p0 - p2;
      const float s0 = D3DXVec3Length(&e0), s1 = D3DXVec3Length(&e1), s2 = D3DXVec3Length(&e2);
      // A side of length zero is dropped before ComputeTriangleArea sees it. A false result from
      // ComputeTriangleArea likewise adds nothing, so the total only ever grows by areas that call
      // reported.
      if (s0 == 0 || s1 == 0 || s2 == 0) continue;
      float area = 0;
      if (ComputeTriangleArea(area, s0, s1, s2)) total += area;
    }
  return total;
}

}  // namespace

// Fills two new arrays that the caller then owns through outMaterials and outTextures. Both arrays
// are value-initialised, and a count of 0 leaves both pointers null. Texture pointers are copied
// as they are (no reference taken here), and a null textures array leaves every slot null. All
// texture names of one call go through a single CTextureNameCopies.
void CopyMaterialsAndTextures(DWORD count, const D3DXMATERIAL* materials, IDirect3DTexture8* const* textures,
                              D3DXMATERIAL*& outMaterials, IDirect3DTexture8**& outTextures) {
  outMaterials = nullptr;
  outTextures = nullptr;
  if (!count) return;
  outMaterials = new D3DXMATERIAL[count]();
  outTextures = new IDirect3DTexture8*[count]();
  CTextureNameCopies copies;
  for (DWORD i = 0; i < count; ++i) {
    outMaterials[i].MatD3D = materials[i].MatD3D;
    outMaterials[i].pTextureFilename = copies.Of(materials[i].pTextureFilename);
    outTextures[i] = textures ? textures[i] : nullptr;
  }
}

// ClearContent runs in the body so that every pointer is null and every count zero before any
// destroy call can look at them.
CDXPMesh::CDXPMesh() : m_BoneSkinWeights(10), m_SkinnedBoneSkinWeights(10) { ClearContent(); }

bool CDXPMesh::StillNeeds(const CDataObjectSet& gone) const {
  return HoldsSkinWeightsOf(m_SkinWeights, m_BoneSkinWeights, m_SkinnedBoneSkinWeights, gone);
}

void CDXPMesh::LetGoOf(const CDataObjectSet& gone) {
  LetGoOfMeshObjects(m_MaterialObjects, m_pSkinMeshHeader, gone);
}

// Teardown is begun first. DestroyContent then frees this class's content before the base's and
// resets the members.
CDXPMesh::~CDXPMesh() {
  BeginTeardown();
  DestroyContent();
}

// Frees nothing and only resets pointers and counts, so it is called on fresh members or after
// DestroyDXPMeshContent has released what they held. The base part is reset first.
void CDXPMesh::ClearContent() {
  CBaseMesh::ClearContent();
  m_pPMesh = nullptr;
  m_dwNumMaterials = 0;
  m_pMaterials = nullptr;
  m_ppTextures = nullptr;
  m_dwAttributeTableSize = 0;
  m_pAttributeTable = nullptr;
  m_fOriginalSurfaceArea = 0;
  m_fOriginalBoundingBoxVolume = 0;
  m_pSkinMeshHeader = nullptr;
  m_bSoftwareSkinning = false;
  m_pBoneCombinations = nullptr;
  m_dwNumBoneCombinations = 0;
  m_dwNumBlendWeights = 0;
  m_dwPaletteSize = 0;
  m_dwNumBones = 0;
  m_pBoneMatrices = nullptr;
  m_pSkinnedMesh = nullptr;
  m_pSkinMesh = nullptr;
}

// Frees only this class's part, not the base's: the owned attribute table, the reference to the
// progressive mesh, the array of texture pointers, the materials, the Material object list and
// finally the skin data. Each pointer returns to null and each count to zero as it is freed.
void CDXPMesh::DestroyDXPMeshContent() {
  delete[] m_pAttributeTable;
  m_pAttributeTable = nullptr;
  m_dwAttributeTableSize = 0;
  SafeRelease(&m_pPMesh);
  delete[] m_ppTextures;  // the textures belong to the texture manager
  m_ppTextures = nullptr;
  DestroyMaterialsArray(m_pMaterials, m_dwNumMaterials);
  m_dwNumMaterials = 0;
  m_MaterialObjects.RemoveAll();
  DestroySkinMeshData();
}

// The base's content goes after this class's, and the base is told whether the caller is the main
// thread. ClearContent then leaves every member in its constructed state.
void CDXPMesh::DestroyContent() {
  DestroyDXPMeshContent();
  CBaseMesh::DestroyContent(IsMainThread());
  ClearContent();
}

// tryLock chooses between a Trylock that throws when the object is busy and a Lock that waits. The
// lock is released both when the content is freed and when a throw passes through. An object that
// is already deleted is left untouched.
void CDXPMesh::DeleteContent(bool tryLock) {
  if (tryLock) {
    if (!Trylock()) throw "Info: Cannot lock the dx file object.";
  } else {
    Lock();
  }
  try {
    if (!IsDeleted()) {
      DestroyDXPMeshContent();
      CBaseMesh::DeleteContent(tryLock);
    }
  } catch (...) {
    Unlock();
    throw;
  }
  Unlock();
}

// Unlike DeleteContent, the lock is attempted before the deleted check. A busy object throws only
// if it still has content; a deleted object returns quietly whether or not the lock was taken.
void CDXPMesh::DeleteContentTL() {
  const bool held = Trylock();
  try {
    if (!IsDeleted()) {
      if (!held) throw "\nInfo: Cannot lock the dx file object.";
      DestroyDXPMeshContent();
      CBaseMesh::DeleteContentTL();
    }
  } catch (...) {
    if (held) Unlock();
    throw;
  }
  if (held) Unlock();
}

// Replaces all content. The base takes name, and a null name becomes an empty one. The volume
// comes from the box stored afterwards: box if given, otherwise whatever the base holds. For
// example, min (0,0,0) and max (2,3,4) give 24; fabs keeps the volume positive if a corner pair is
// reversed.
void CDXPMesh::CopyParts(DWORD numMaterials, D3DXMATERIAL* materials, IDirect3DTexture8** textures, CGBox* box,
                         CGSphere* sphere, char* name) {
  DestroyContent();
  if (!CBaseMesh::Initialize(name ? name : const_cast<char*>(""))) throw "Error: CBaseMesh::Initialize() failed.";
  CopyMaterialsAndTextures(numMaterials, materials, textures, m_pMaterials, m_ppTextures);
  m_dwNumMaterials = numMaterials;
  if (box) GetBoundingBox()->Initialize(box->GetMinFS(), box->GetMaxFS(), false);
  if (sphere) GetBoundingSphere()->Initialize(sphere->GetRadiusFS(), sphere->GetCenterFS());
  const D3DXVECTOR3 size = *GetBoundingBox()->GetMaxFS() - *GetBoundingBox()->GetMinFS();
  m_fOriginalBoundingBoxVolume = std::fabs(size.x) * std::fabs(size.y) * std::fabs(size.z);
}

void CDXPMesh::Generate(ID3DXMesh* mesh, DWORD* adjacency, REDUCTIONOPTIONS* options, CDXThread* thread) {
  // With null options the weights stay zeroed and nullptr is passed in their place, and
  // simplification stays by face. When options are given, the single texture weight fills every
  // Tex slot.
  D3DXATTRIBUTEWEIGHTS weights{};
  DWORD simplification = D3DXMESHSIMP_FACE;
  if (options) {
    weights.Position = options->pmeshPositionWeight;
    weights.Boundary = options->pmeshBoundaryWeight;
    weights.Normal = options->pmeshNormalWeight;
    weights.Diffuse = options->pmeshDiffuseWeight;
    weights.Specular = options->pmeshSpecularWeight;
    for (float& tex : weights.Tex) tex = options->pmeshTextureWeight;
    if (options->pmeshByVertices) simplification = D3DXMESHSIMP_VERTEX;
  }
  // This check comes after the options are read but before generation. A null mesh reports the
  // same message as a failed generation.
  if (!mesh) throw "Error: D3DXGeneratePMesh() failed.";
  // A job stopped while the mesh is generated ends it within milliseconds.
  const HRESULT hr = D3DXGeneratePMeshStoppable(
      mesh, adjacency, options ? &weights : nullptr, nullptr, 1, simplification,
      [thread] { return thread && !thread->WaitForThreadPlayingEvent(); }, &m_pPMesh);
  // E_ABORT follows from the stop callback answering true, which happens only when a thread is
  // given and its wait returns false. It becomes the same "Killing thread" message WaitOrStop
  // throws, so callers see one message for a stopped job.
  if (hr == E_ABORT) throw "\nInfo: Killing thread";
  if (FAILED(hr)) throw "Error: D3DXGeneratePMesh() failed.";
  const std::vector<D3DXATTRIBUTERANGE> table =
      ReadTable(m_pPMesh, "\nError: PMesh with a zero size attributes table.");
  // The table is copied into an owned array, which DestroyDXPMeshContent frees with delete[].
  m_pAttributeTable = new D3DXATTRIBUTERANGE[table.size()];
  std::copy(table.begin(), table.end(), m_pAttributeTable);
  m_dwAttributeTableSize = static_cast<DWORD>(table.size());
  // The mesh is set to its maximum face count so that the area the caller measures next is the
  // full-detail reference used by the level setters.
  m_pPMesh->SetNumFaces(m_pPMesh->GetMaxFaces());
}

// Locks this object, then source, waiting for each. If either is deleted, the call returns true
// with nothing changed.
bool CDXPMesh::Initialize(CDXMesh* source, CFrame*, char* name, IDirect3DDevice8* device,
                          REDUCTIONOPTIONS* options, CDXThread* thread) {
  CObjectLock self(this, false);
  if (IsDeleted()) return true;
  CObjectLock from(source, false);
  if (source->IsDeleted()) return true;
  const bool ok = GuardedCall([&] {
    {
      // Source's buffers stay held through copying, cleaning, the skinned volume and generation.
      // The scope closes before this mesh's own area is measured.
      CMeshBufferLock buffers(source);
      CopyParts(source->GetMaterialsCount(), source->GetMaterials(), source->GetTextures(), source->GetBoundingBox(),
                source->GetBoundingSphere(), name);
      // The source is cleaned in place before generation, so the mesh and adjacency that Generate
      // reads are the cleaned ones.
      if (!source->MyCleanMesh(device)) throw "Error: MyCleanMesh() failed.";
      // A skinned mesh's stored box follows its pose; the volume is measured
      // on its vertices instead.
      if (source->IsSkinned()) {
        D3DXVECTOR3 min, max, corners[8];
        if (!ComputeBoundingBoxD3DMesh(source->GetMesh(), &min, &max, corners))
          throw "\nError: ComputeBoundingBoxD3DMesh() failed ";
        // This replaces the volume that CopyParts took from the stored box with the volume of the
        // box around the vertices.
        m_fOriginalBoundingBoxVolume = std::fabs(max.x - min.x) * std::fabs(max.y - min.y) * std::fabs(max.z - min.z);
      }
      Generate(source->GetMesh(), source->GetAdjacency(), options, thread);
      if (source->IsSkinned()) {
        // The source's weights are gathered index for index into a local array of the same length,
        // the form InitializeSkinMeshData takes.
        CTypedPtrArray<CPtrArray, CSkinWeights*> weights;
        weights.SetSize(source->GetSkinWeightsCount());
        for (DWORD i = 0; i < source->GetSkinWeightsCount(); ++i) weights.SetAt(i, source->GetSkinWeights(i));
        InitializeSkinMeshData(source->GetSkinMeshHeader(), weights, source->GetBoneSkinWeights(),
                               source->GetNumBones(), source->IsSoftwareSkinning(), source->GetNumBoneCombinations(),
                               source->GetBoneCombinations(), source->GetNumBlendWeights(), source->GetPaletteSize(),
                               source->GetMesh());
      }
      // The Material objects are copied, then everything this mesh now holds (Material objects,
      // SkinWeights and the skin header) is recorded through NoteMeshObjects.
      m_MaterialObjects.Copy(source->GetMaterialObjects());
      NoteMeshObjects(this, m_MaterialObjects, m_SkinWeights, m_BoneSkinWeights, m_SkinnedBoneSkinWeights,
                      m_pSkinMeshHeader);
    }
    // This mesh's buffers are taken once the source's are let go: a thread
    // holds the buffers of one mesh at a time.
    ComputeSurfaceArea(m_fOriginalSurfaceArea, thread, false);
    // Adds the full-detail vertex and face counts of the generated mesh to the job's output
    // totals.
    if (thread) {
      thread->IncreaseThreadOutputVerticesCount(m_pPMesh->GetNumVertices());
      thread->IncreaseThreadOutputTrianglesCount(m_pPMesh->GetNumFaces(), 0.0f);
    }
    SetReadyForRendering(true);
  });
  // Any throw in the lambda leaves ok false. The half-built content is then destroyed, and ok is
  // returned to the caller.
  if (!ok) DestroyContent();
  return ok;
}

// Performs the same steps from loose parts. The volume stays the one CopyParts took from box, and
// the area is measured at full detail after generation.
bool CDXPMesh::Initialize(ID3DXMesh* mesh, DWORD* adjacency, DWORD numMaterials, D3DXMATERIAL* materials,
                          IDirect3DTexture8** textures, CGBox* box, CGSphere* sphere, CFrame*, char* name,
                          IDirect3DDevice8*, REDUCTIONOPTIONS* options, CDXThread* thread) {
  const bool ok = GuardedCall([&] {
    CopyParts(numMaterials, materials, textures, box, sphere, name);
    Generate(mesh, adjacency, options, thread);
    ComputeSurfaceArea(m_fOriginalSurfaceArea, thread, false);
    if (thread) {
      thread->IncreaseThreadOutputVerticesCount(m_pPMesh->GetNumVertices());
      thread->IncreaseThreadOutputTrianglesCount(m_pPMesh->GetNumFaces(), 0.0f);
    }
    SetReadyForRendering(true);
  });
  if (!ok) DestroyContent();
  return ok;
}

// target is built from m_pPMesh at its current face count, with this mesh's materials, texture
// pointers, box, sphere and name. A false result from target's Initialize is thrown, so the
// returned value reports it.
bool CDXPMesh::InitializeClone(CDXMesh* target, CFrame* frame, IDirect3DDevice8* device, REDUCTIONOPTIONS* options,
                               CDXThread* thread) {
  return GuardedCall([&] {
    if (!target->Initialize(m_pPMesh, m_dwNumMaterials, m_pMaterials, m_ppTextures, GetBoundingBox(),
                            GetBoundingSphere(), frame, GetName(), device, options, thread))
      throw "Error: CDXMesh::Initialize() failed.";
    // The copy's materials keep the names of this mesh's Material objects,
    // as the conversion back to a Direct3D mesh keeps them.
    target->SetMaterialObjects(m_MaterialObjects);
    // The copy keeps the skin, its weights read from its own blended
    // vertices, as the conversion back to a Direct3D mesh does.
    if (IsSkinned())
      target->InitializeSkinMeshData(m_pSkinMeshHeader, m_SkinWeights, m_BoneSkinWeights, m_dwNumBones,
                                     m_bSoftwareSkinning, m_dwNumBoneCombinations, GetBoneCombinations(),
                                     m_dwNumBlendWeights, m_dwPaletteSize, target->GetAttributeTable(),
                                     target->GetAttributeTableSize(), target->GetMesh());
  });
}

// area is reset first, so a deleted object, or one without a progressive mesh, gives 0 and true. A
// 32-bit index buffer goes to ComputeSurfaceArea32, which takes its own lock (waiting) and reports
// failures as false. The 16-bit path here throws its failures.
bool CDXPMesh::ComputeSurfaceArea(float& area, CDXThread* thread, bool tryLock) {
  area = 0;
  CObjectLock lock(this, tryLock);
  if (IsDeleted() || !m_pPMesh) return true;
  if (m_pPMesh->GetOptions() & D3DXMESH_32BIT) return ComputeSurfaceArea32(area, thread);
  CMeshBufferLock buffers(this, tryLock);
  area = SurfaceArea<WORD>(m_pPMesh, 0xFFFF, thread);
  return true;
}

// Failures are reported as a false result, with area left at 0, instead of being thrown.
bool CDXPMesh::ComputeSurfaceArea32(float& area, CDXThread* thread) {
  area = 0;
  return GuardedCall([&] {
    CObjectLock lock(this, false);
    if (IsDeleted() || !m_pPMesh) return;
    CMeshBufferLock buffers(this);
    area = SurfaceArea<DWORD>(m_pPMesh, 0xFFFFFFFF, thread);
  });
}

// Measures the box around the vertices covered by the table's ranges at the current level. Up to
// GetNumVertices() of them are gathered into copy and handed to D3DXComputeBoundingBox.
bool CDXPMesh::ComputeBoundingBoxVolume(float& volume, CDXThread* thread, bool tryLock) {
  volume = 0;
  CObjectLock lock(this, tryLock);
  if (IsDeleted() || !m_pPMesh) return true;
  CMeshBufferLock buffers(this, tryLock);
  const DWORD n = m_pPMesh->GetNumVertices(), fvf = m_pPMesh->GetFVF();
  const UINT stride = D3DXGetFVFVertexSize(fvf);
  std::vector<BYTE> copy(static_cast<size_t>(n) * stride);
  const std::vector<D3DXATTRIBUTERANGE> table =
      ReadTable(m_pPMesh, "\nError: Mesh with a zero size attributes table.");
  SReadVertices vertices(m_pPMesh);
  // The ranges may share vertices: the copy stops at the vertex count and
  // never reads past the buffer.
  DWORD filled = 0;
  const DWORD all = m_pPMesh->GetMaxVertices();
  for (const D3DXATTRIBUTERANGE& range : table) {
    WaitOrStop(thread);
    if (range.VertexStart >= all) continue;
    // take is bounded by the range's count, by the room left in copy and by the end of the buffer.
    // For example, with n 120, max 150 and ranges (start 0, count 100) then (start 50, count 80),
    // the first range takes 100 and the second takes min(80, 20, 100) = 20, giving 120.
    const DWORD take = std::min({range.VertexCount, n - filled, all - range.VertexStart});
    std::memcpy(copy.data() + static_cast<size_t>(filled) * stride,
                vertices.data + static_cast<size_t>(range.VertexStart) * stride, static_cast<size_t>(take) * stride);
    filled += take;
  }
  // When no vertices were gathered, the volume stays 0 and the call still returns true.
  if (filled == 0) return true;
  D3DXVECTOR3 min, max;
  if (FAILED(D3DXComputeBoundingBox(copy.data(), filled, fvf, &min, &max))) throw "\nD3DXComputeBoundingBox() failed.";
  volume = std::fabs(max.x - min.x) * std::fabs(max.y - min.y) * std::fabs(max.z - min.z);
  return true;
}

// ratio is the current level's box volume over the stored box's volume. For example, 12 over 2 × 3
// × 4 = 24 gives 0.5. A stored volume of 0 gives 0, and a throw from the volume measurement makes
// the call fail with ratio left at 0.
bool CDXPMesh::ComputeVolumeRatio2(float& ratio, CDXThread* thread) {
  ratio = 0;
  return GuardedCall([&] {
    float volume = 0;
    ComputeBoundingBoxVolume(volume, thread, false);
    const D3DXVECTOR3 size = *GetBoundingBox()->GetMaxFS() - *GetBoundingBox()->GetMinFS();
    const float box = size.x * size.y * size.z;
    ratio = box != 0 ? volume / box : 0;
  });
}

// Each of the four count getters takes the object lock, trying or waiting as tryLock says, and
// reads the progressive mesh's maximum or current count while holding it.
DWORD CDXPMesh::GetMaxFaces(bool tryLock) {
  CObjectLock lock(this, tryLock);
  return IsDeleted() || !m_pPMesh ? 0 : m_pPMesh->GetMaxFaces();
}

DWORD CDXPMesh::GetMaxVertices(bool tryLock) {
  CObjectLock lock(this, tryLock);
  return IsDeleted() || !m_pPMesh ? 0 : m_pPMesh->GetMaxVertices();
}

DWORD CDXPMesh::GetNumFaces(bool tryLock) {
  CObjectLock lock(this, tryLock);
  return IsDeleted() || !m_pPMesh ? 0 : m_pPMesh->GetNumFaces();
}

DWORD CDXPMesh::GetNumVertices(bool tryLock) {
  CObjectLock lock(this, tryLock);
  return IsDeleted() || !m_pPMesh ? 0 : m_pPMesh->GetNumVertices();
}

// Builds exact-match adjacency (epsilon 0), three entries per face, and passes the same buffer to
// OptimizeInplace as both input and output. Compacting and sorting by attribute gives the mesh an
// attribute table, whose size is only checked to be non-zero.
void CDXPMesh::UpdateAttributeTable(ID3DXMesh* mesh) {
  std::vector<DWORD> adjacency(3 * static_cast<size_t>(mesh->GetNumFaces()));
  if (FAILED(mesh->GenerateAdjacency(0.0f, adjacency.data()))) throw "\nError: GenerateAdjacency() failed.";
  if (FAILED(mesh->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT, adjacency.data(), adjacency.data(),
                                   nullptr, nullptr)))
    throw "\nOptimizeInplace() failed";
  DWORD size = 0;
  if (FAILED(mesh->GetAttributeTable(nullptr, &size))) throw "\nError: GetAttributeTable() failed.";
  if (size == 0) throw "\nError: Mesh with a zero size attributes table.";
}
