// Skinned Direct3D meshes: binding the SkinWeights children to their bone
// frames, the skin mesh and the indexed-blended mesh made from them, the
// CPU-posed copy that gives the bounds in the current pose, and their release.
#include <appfiles.h>
#include <dx_thread.h>
#include <tracelog.h>
#include <vectortransforms.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "dxmesh.h"
#include "dxmesh_internal.h"
#include "failureguard.h"
#include "frame.h"
#include "objectlock.h"
#include "skinweights.h"

namespace {

// Most bones the palette is ever sized for per face.
constexpr DWORD kMaxFaceInfluences = 12;
// Most matrices of a software palette.
constexpr DWORD kMaxSoftwarePalette = 256;
// Most bone influences that the vertices following others (see
// FollowSameVertices) take in all, for each vertex and each weight of the
// mesh. A follower takes every bone of the vertex it follows, so that many
// bones naming one vertex and many vertices sharing its place would give
// the product of the two, from a file that holds their sum.
constexpr std::uint64_t kFollowedInfluencesPerItem = 8;

// Empties a bone map and sizes its table for about n entries.
void ResetBoneMap(CTypedPtrMap<CMapWordToPtr, WORD, CSkinWeights*>& map, INT_PTR n) {
  map.RemoveAll();
  map.InitHashTable(static_cast<UINT>(static_cast<float>(n) * 1.2f), TRUE);
}

void CopyBoneMap(const CTypedPtrMap<CMapWordToPtr, WORD, CSkinWeights*>& from,
                 CTypedPtrMap<CMapWordToPtr, WORD, CSkinWeights*>& to) {
  ResetBoneMap(to, from.GetCount());
  for (POSITION pos = from.GetStartPosition(); pos;) {
    WORD bone = 0;
    CSkinWeights* weights = nullptr;
    from.GetNextAssoc(pos, bone, weights);
    to.SetAt(bone, weights);
  }
}

// The three buffers of a mesh or skin mesh locked together, unlocked on every
// way out.
template <class Mesh>
class CLockedBuffers {
 public:
  explicit CLockedBuffers(Mesh* mesh) : m_mesh(mesh) {
    if (FAILED(mesh->LockVertexBuffer(0, &vertices))) throw "\nError: LockVertexBuffer() failed.";
    m_locked = 1;
    if (FAILED(mesh->LockIndexBuffer(0, &indices))) throw "\nError: LockIndexBuffer() failed.";
    m_locked = 2;
    if (FAILED(mesh->LockAttributeBuffer(0, &attributes))) throw "\nError: LockAttributeBuffer() failed.";
    m_locked = 3;
  }
  ~CLockedBuffers() {
    if (m_locked > 2) m_mesh->UnlockAttributeBuffer();
    if (m_locked > 1) m_mesh->UnlockIndexBuffer();
    if (m_locked > 0) m_mesh->UnlockVertexBuffer();
  }
  CLockedBuffers(const CLockedBuffers&) = delete;
  CLockedBuffers& operator=(const CLockedBuffers&) = delete;

  BYTE* vertices = nullptr;
  BYTE* indices = nullptr;
  DWORD* attributes = nullptr;

 private:
  Mesh* m_mesh;
  int m_locked = 0;
};

// The loader gives a file vertex named with several normals (or texture
// seams) copies past the file's vertices, which no skin weight names: a
// vertex that no bone moves takes the bones of the first named vertex at
// the same place, so that the surface does not tear when the bones move.
void FollowSameVertices(ID3DXMesh* mesh, std::vector<std::vector<DWORD>>& boneVertices,
                        std::vector<std::vector<float>>& boneWeights, const char* meshName) {
  const DWORD count = mesh->GetNumVertices();
  std::vector<bool> named(count, false);
  for (const auto& vertices : boneVertices)
    for (DWORD v : vertices)
      if (v < count) named[v] = true;
  if (std::all_of(named.begin(), named.end(), [](bool b) { return b; })) return;
  BYTE* data = nullptr;
  if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data))) throw "\nError: LockVertexBuffer() failed.";
  const UINT stride = DecodeFvf(mesh->GetFVF()).stride;
  auto position = [&](DWORD v) {
    std::array<float, 3> p;
    std::memcpy(p.data(), data + static_cast<size_t>(v) * stride, 12);
    return p;
  };
  std::map<std::array<float, 3>, DWORD> firstNamedAt;
  for (DWORD v = 0; v < count; ++v)
    if (named[v]) firstNamedAt.try_emplace(position(v), v);
  std::multimap<DWORD, DWORD> followers;
  for (DWORD v = 0; v < count; ++v) {
    if (named[v]) continue;
    auto found = firstNamedAt.find(position(v));
    if (found != firstNamedAt.end()) followers.emplace(found->second, v);
  }
  mesh->UnlockVertexBuffer();
  std::vector<DWORD> followerCount(count, 0);
  for (const auto& [leader, follower] : followers) ++followerCount[leader];
  std::uint64_t weights = 0, taken = 0;
  for (const auto& vertices : boneVertices) {
    weights += vertices.size();
    for (DWORD v : vertices)
      if (v < count) taken += followerCount[v];
  }
  if (taken > kFollowedInfluencesPerItem * (weights + count)) {
    static thread_local CString reason;
    reason.Format("\nError: The vertices of the mesh %s that share the places of those its skin weights name would "
                  "take %llu bone influences, more than %llu for each of its vertices and weights.",
                  meshName ? meshName : "", static_cast<unsigned long long>(taken),
                  static_cast<unsigned long long>(kFollowedInfluencesPerItem));
    throw static_cast<const char*>(reason);
  }
  for (size_t b = 0; b < boneVertices.size(); ++b) {
    const size_t n = boneVertices[b].size();
    for (size_t i = 0; i < n; ++i) {
      auto [first, last] = followers.equal_range(boneVertices[b][i]);
      for (auto it = first; it != last; ++it) {
        boneVertices[b].push_back(it->second);
        boneWeights[b].push_back(boneWeights[b][i]);
      }
    }
  }
}

// The matrix palette of a skin mesh on the process's device: the device's
// palette when it holds the bones of any face (at most 12 counted), else
// software vertex processing with a palette of every bone (at most 256). A
// mesh without bones still draws through one slot.
void ChoosePalette(ID3DXSkinMesh* skin, DWORD& paletteSize, bool& software) {
  DWORD maxFace = 0;
  if (FAILED(skin->GetMaxFaceInfluences(&maxFace))) throw "Error: GetMaxFaceInfluences() failed.";
  maxFace = std::min(maxFace, kMaxFaceInfluences);
  D3DCAPS8 caps{};
  DXMeshDevice()->GetDeviceCaps(&caps);
  const DWORD maxIndex = caps.MaxVertexBlendMatrixIndex;
  const DWORD numBones = skin->GetNumBones();
  if (maxIndex + 1 < maxFace) {
    paletteSize = std::min(numBones, kMaxSoftwarePalette);
    software = true;
  } else {
    paletteSize = std::min(maxIndex + 1, numBones);
    software = false;
  }
  paletteSize = std::max<DWORD>(paletteSize, 1);
}

}  // namespace

void CDXMesh::ClearSkinContent() {
  m_bSoftwareSkinning = false;
  m_pBoneCombinationBuffer = nullptr;
  m_dwNumBoneCombinations = 0;
  m_dwNumBlendWeights = 0;
  m_dwPaletteSize = 0;
  m_pSkinMesh = nullptr;
  m_pBoneNamesBuffer = nullptr;
  m_pBoneOffsetsBuffer = nullptr;
  m_ppBoneMatrixPointers = nullptr;
  m_pBoneOffsetMatrices = nullptr;
  m_pBlendedMesh = nullptr;
  m_dwNumBones = 0;
  m_pBoneMatrices = nullptr;
  m_pSkinnedMesh = nullptr;
}

void CDXMesh::DestroySkinContent() {
  DestroySkinMeshData();
  m_BoneSkinWeights.RemoveAll();
  SafeRelease(&m_pBoneNamesBuffer);
  m_pBoneOffsetMatrices = nullptr;
  SafeRelease(&m_pBoneOffsetsBuffer);
  delete[] m_ppBoneMatrixPointers;
  SafeRelease(&m_pBlendedMesh);
  ClearSkinContent();
}

void CDXMesh::DestroySkinMeshData() {
  SafeRelease(&m_pBoneCombinationBuffer);
  m_SkinWeights.RemoveAll();
  SafeRelease(&m_pSkinMesh);
  m_SkinnedBoneSkinWeights.RemoveAll();
  delete[] m_pBoneMatrices;
  m_pBoneMatrices = nullptr;
  SafeRelease(&m_pSkinnedMesh);
}

// ---------------------------------------------------------------------------
// Binding

void CDXMesh::SetSkinWeightsBoneTransform(CMapStringToPtr* frames) {
  CObjectLock lock(this, false);
  if (IsDeleted() || m_SkinWeights.IsEmpty() || !frames) return;
  for (INT_PTR i = 0; i < m_SkinWeights.GetSize(); ++i) {
    CSkinWeights* weights = m_SkinWeights[i];
    if (!weights) continue;
    CObjectLock weightsLock(weights, false);
    if (weights->IsDeleted()) continue;
    void* found = nullptr;
    if (!frames->Lookup(weights->GetTransformNodeName(), found) || !found) continue;
    // Only the bone's address and that of its world transform are kept: the
    // bone frame, which may lie above the mesh, is not locked under it.
    auto* frame = static_cast<CFrame*>(found);
    weights->SetInternalMembers(frame, this, frame->GetWorldTransform());
  }
}

// ---------------------------------------------------------------------------
// The skin mesh and the blended mesh

namespace {

// A bone's weights that the skin cannot take say what is wrong with them, as
// the file's reader says it: a vertex that the mesh does not have, or a
// weight that is no number.
void CheckSkinWeights(CSkinWeights* entry, DWORD vertices, const char* meshName) {
  static thread_local CString reason;
  if (const CString missing = entry->MissingVertexText(vertices, meshName); !missing.IsEmpty()) {
    reason = "\n" + missing;
    throw static_cast<const char*>(reason);
  }
  const DWORD* indices = entry->GetVertexIndices();
  const float* values = entry->GetWeights();
  for (DWORD k = 0; k < entry->GetWeightsCount(); ++k) {
    if (!std::isfinite(values[k])) {
      reason.Format("\nError: The skin weights of the bone \"%s\" give the vertex %u a weight that is no number.",
                    static_cast<LPCSTR>(entry->GetTransformNodeName()), indices[k]);
      throw static_cast<const char*>(reason);
    }
  }
}

}  // namespace

void CDXMesh::CreateSkinMesh(ID3DXSkinMesh** out) {
  CObjectLock lock(this, false);
  CMeshBufferLock buffers(this);
  if (IsDeleted()) return;
  CreateSkinMesh(m_pMesh, m_SkinWeights, out, m_BoneSkinWeights, m_dwNumBones);
}

void BuildSkinMesh(CBaseMesh* owner, ID3DXMesh* mesh, CTypedPtrArray<CPtrArray, CSkinWeights*>& weights,
                   ID3DXSkinMesh** out, CTypedPtrMap<CMapWordToPtr, WORD, CSkinWeights*>& map, DWORD& numBones) {
  *out = nullptr;
  numBones = 0;
  CObjectLock lock(owner, false);
  ResetBoneMap(map, weights.GetSize());
  if (owner->IsDeleted()) return;
  if (!mesh) throw "\nError: No mesh.";
  const DWORD fvf = mesh->GetFVF();
  const DWORD options = mesh->GetOptions();
  const DWORD faces = mesh->GetNumFaces();
  const DWORD vertices = mesh->GetNumVertices();
  DWORD bones = 0;
  for (INT_PTR i = 0; i < weights.GetSize(); ++i)
    if (weights[i] && weights[i]->GetWeightsCount()) ++bones;
  if (FAILED(D3DXCreateSkinMeshFVF(faces, vertices, bones, options, fvf, DXMeshDevice(), out)))
    throw "Error: D3DXCreateSkinMeshFVF() failed.";
  {
    CLockedBuffers<ID3DXMesh> from(mesh);
    CLockedBuffers<ID3DXSkinMesh> to(*out);
    const size_t indexBytes = static_cast<size_t>(faces) * ((options & D3DXMESH_32BIT) ? 12 : 6);
    std::memcpy(to.indices, from.indices, indexBytes);
    std::memcpy(to.attributes, from.attributes, static_cast<size_t>(faces) * 4);
    std::memcpy(to.vertices, from.vertices, static_cast<size_t>(vertices) * DecodeFvf(fvf).stride);
  }
  std::vector<std::vector<DWORD>> boneVertices;
  std::vector<std::vector<float>> boneWeights;
  for (INT_PTR i = 0; i < weights.GetSize(); ++i) {
    CSkinWeights* entry = weights[i];
    if (!entry || !entry->GetWeightsCount()) continue;
    CheckSkinWeights(entry, vertices, owner->GetName());
    boneVertices.emplace_back(entry->GetVertexIndices(), entry->GetVertexIndices() + entry->GetWeightsCount());
    boneWeights.emplace_back(entry->GetWeights(), entry->GetWeights() + entry->GetWeightsCount());
    map.SetAt(static_cast<WORD>(boneVertices.size() - 1), entry);
  }
  FollowSameVertices(mesh, boneVertices, boneWeights, owner->GetName());
  for (WORD bone = 0; bone < boneVertices.size(); ++bone)
    if (FAILED((*out)->SetBoneInfluence(bone, static_cast<DWORD>(boneVertices[bone].size()),
                                        boneVertices[bone].data(), boneWeights[bone].data())))
      throw "\nError: SetBoneInfluence() failed.";
  numBones = bones;
}

void CDXMesh::CreateSkinMesh(ID3DXMesh* mesh, CTypedPtrArray<CPtrArray, CSkinWeights*>& weights,
                             ID3DXSkinMesh** out, CTypedPtrMap<CMapWordToPtr, WORD, CSkinWeights*>& map,
                             DWORD& numBones) {
  BuildSkinMesh(this, mesh, weights, out, map, numBones);
}

void CDXMesh::CreateIBlendedMesh(ID3DXSkinMesh* skin, ID3DXMesh** out, DWORD* numBoneCombinations,
                                 ID3DXBuffer** boneCombinations, DWORD& numBlendWeights, DWORD& paletteSize,
                                 bool& software) {
  *out = nullptr;
  *numBoneCombinations = 0;
  *boneCombinations = nullptr;
  numBlendWeights = 0;
  CObjectLock lock(this, false);
  if (IsDeleted()) return;
  try {
    ChoosePalette(skin, paletteSize, software);
    if (FAILED(skin->ConvertToIndexedBlendedMesh(D3DXMESH_SYSTEMMEM, m_pAdjacency, paletteSize, nullptr,
                                                 numBoneCombinations, boneCombinations, nullptr, nullptr, out)))
      throw "Error: ConvertToIndexedBlendedMesh() failed.";
    UpdateAttributeTable(*out);
    numBlendWeights = DecodeFvf((*out)->GetFVF()).blendCount;
  } catch (...) {
    SafeRelease(out);
    SafeRelease(boneCombinations);
    throw;
  }
}

void BuildSkinnedMesh(CBaseMesh* owner, ID3DXSkinMesh* skin, ID3DXMesh** out) {
  CObjectLock lock(owner, false);
  if (owner->IsDeleted()) return;
  *out = nullptr;
  ID3DXMesh* base = nullptr;
  try {
    if (FAILED(skin->GetOriginalMesh(&base))) throw "Error: GetOriginalMesh() failed.";
    std::vector<DWORD> adjacency(3 * static_cast<size_t>(base->GetNumFaces()));
    if (FAILED(base->GenerateAdjacency(0.0f, adjacency.data()))) throw "\nError: GenerateAdjacency() failed.";
    if (FAILED(skin->GenerateSkinnedMesh(D3DXMESH_SYSTEMMEM, 0.0f, adjacency.data(), adjacency.data(), nullptr,
                                         nullptr, out)))
      throw "Error: GenerateSkinnedMesh() failed.";
    // Faces only: the posed copy keeps the skin mesh's vertex numbering.
    if (FAILED((*out)->OptimizeInplace(D3DXMESHOPT_ATTRSORT, adjacency.data(), adjacency.data(), nullptr, nullptr)))
      throw "\nOptimizeInplace() failed";
  } catch (...) {
    SafeRelease(&base);
    SafeRelease(out);
    throw;
  }
  SafeRelease(&base);
}

void CDXMesh::CreateSkinnedMesh(ID3DXSkinMesh* skin, ID3DXMesh** out) { BuildSkinnedMesh(this, skin, out); }

D3DXMATRIX* NewBoneMatrices(INT_PTR count) {
  const INT_PTR n = std::max<INT_PTR>(count, 1);
  auto* matrices = new D3DXMATRIX[n];
  for (INT_PTR i = 0; i < n; ++i) D3DXMatrixIdentity(&matrices[i]);
  return matrices;
}

void CDXMesh::ReplaceWithIBlendedMesh() {
  CObjectLock lock(this, false);
  CMeshBufferLock buffers(this);
  if (IsDeleted()) return;
  // A mesh without faces holds no D3DX mesh (D3DX makes none of no faces,
  // and the vertices go with it): there is nothing to blend, and the mesh
  // stays as it is (UpdateSkinWeights then finds no vertex for its weights).
  if (!m_pMesh) return;
  ID3DXSkinMesh* skin = nullptr;
  ID3DXMesh* blended = nullptr;
  try {
    CreateSkinMesh(&skin);
    CopyBoneMap(m_BoneSkinWeights, m_SkinnedBoneSkinWeights);
    SafeRelease(&m_pSkinMesh);
    m_pSkinMesh = skin;
    skin = nullptr;
    m_dwNumBoneCombinations = 0;
    SafeRelease(&m_pBoneCombinationBuffer);
    m_dwNumBlendWeights = 0;
    m_dwPaletteSize = 0;
    m_bSoftwareSkinning = false;
    CreateIBlendedMesh(m_pSkinMesh, &blended, &m_dwNumBoneCombinations, &m_pBoneCombinationBuffer,
                       m_dwNumBlendWeights, m_dwPaletteSize, m_bSoftwareSkinning);
    SafeRelease(&m_pMesh);
    m_pMesh = blended;
    blended = nullptr;
    delete[] m_pBoneMatrices;
    m_pBoneMatrices = nullptr;
    m_pBoneMatrices = NewBoneMatrices(m_SkinWeights.GetSize());
    SafeRelease(&m_pSkinnedMesh);
    CreateSkinnedMesh(m_pSkinMesh, &m_pSkinnedMesh);
    if (!MyOptimizeInPlace()) throw "\nMyOptimizeInPlace() failed";
  } catch (...) {
    SafeRelease(&skin);
    SafeRelease(&blended);
    throw;
  }
}

// ---------------------------------------------------------------------------
// Loading with the skin in one call

bool CDXMesh::LoadSkin(IDirectXFileData* data, DWORD, BYTE*, char* fileDirectory, CDXThread* thread) {
  return LoadMeshGuarded(this, [&](ID3DXBuffer*& adjacency, ID3DXBuffer*& materials) {
    CString name = DataObjectName(data);
    if (name.IsEmpty()) {
      name = "M_";
      SetUniqueName(name);
    }
    if (!CBaseMesh::Initialize(const_cast<char*>(static_cast<const char*>(name))))
      throw "Error: CBaseMesh::Initialize() failed.";
    if (FAILED(D3DXLoadSkinMeshFromXof(data, D3DXMESH_SYSTEMMEM, DXMeshDevice(), &adjacency, &materials,
                                       &m_dwNumMaterials, &m_pBoneNamesBuffer, &m_pBoneOffsetsBuffer, &m_pSkinMesh)))
      throw "Error: D3DXLoadMeshFromXof() failed.";
    if (!m_pSkinMesh || m_pSkinMesh->GetNumFaces() == 0) {
      m_dwNumMaterials = 0;
      return;
    }
    const size_t adjacencyCount = 3 * static_cast<size_t>(m_pSkinMesh->GetNumFaces());
    if (!adjacency || adjacency->GetBufferSize() < adjacencyCount * sizeof(DWORD))
      throw "Error: D3DXLoadMeshFromXof() failed.";
    delete[] m_pAdjacency;
    m_pAdjacency = nullptr;
    m_pAdjacency = new DWORD[adjacencyCount];
    std::memcpy(m_pAdjacency, adjacency->GetBufferPointer(), adjacencyCount * sizeof(DWORD));
    SafeRelease(&adjacency);
    if (!CopyMaterialsArray(m_pMaterials, m_ppTextures, m_dwNumMaterials, fileDirectory, materials, thread))
      throw "\nError: CopyMaterialsArray() failed.";
    SafeRelease(&materials);
    m_dwNumBones = m_pSkinMesh->GetNumBones();
    m_ppBoneMatrixPointers = new D3DXMATRIX*[std::max<DWORD>(m_dwNumBones, 1)]();
    m_pBoneOffsetMatrices =
        m_pBoneOffsetsBuffer ? static_cast<D3DXMATRIX*>(m_pBoneOffsetsBuffer->GetBufferPointer()) : nullptr;
    ChoosePalette(m_pSkinMesh, m_dwPaletteSize, m_bSoftwareSkinning);
    const DWORD options = D3DXMESHOPT_VERTEXCACHE | (m_bSoftwareSkinning ? D3DXMESH_SYSTEMMEM : D3DXMESH_MANAGED);
    if (FAILED(m_pSkinMesh->ConvertToIndexedBlendedMesh(options, m_pAdjacency, m_dwPaletteSize, nullptr,
                                                        &m_dwNumBoneCombinations, &m_pBoneCombinationBuffer, nullptr,
                                                        nullptr, &m_pBlendedMesh)))
      throw "Error: ConvertToIndexedBlendedMesh() failed.";
    m_dwNumBlendWeights = DecodeFvf(m_pBlendedMesh->GetFVF()).blendCount;
    m_pMesh = m_pBlendedMesh;
    m_pBlendedMesh = nullptr;
    FinishLoad(thread);
  });
}

// ---------------------------------------------------------------------------
// Bounds

// The holding frame, then the mesh and its buffers, then each bone's weights
// in turn (parent before child, as every walk down). A bone frame may lie
// anywhere in the tree, above the holding frame too: its lock is never
// waited for here, only its world transform's own (CopyWorldTransform). The
// weights' lock keeps the bone frame alive: a deletion forgets it under that
// lock before it frees it.
void PoseSkinnedBounds(CBaseMesh* mesh, CFrame* frame, D3DXMATRIX* world, bool tryLock,
                       ID3DXSkinMesh* const& skin, ID3DXMesh* const& skinned, D3DXMATRIX* const& boneMatrices,
                       CTypedPtrMap<CMapWordToPtr, WORD, CSkinWeights*>& bones) {
  if (!frame) return;
  CObjectLock frameLock(frame, tryLock);
  if (frame->IsDeleted()) return;
  CObjectLock lock(mesh, tryLock);
  if (mesh->IsDeleted()) return;
  CMeshBufferLock buffers(mesh, tryLock);
  if (!skin || !skinned || !boneMatrices || !mesh->GetBoundingBox()) return;
  const INT_PTR n = bones.GetCount();
  std::vector<D3DXMATRIX> inverses(static_cast<size_t>(n));
  bool inverseFailed = false;
  for (INT_PTR i = 0; i < n; ++i) {
    CSkinWeights* weights = nullptr;
    if (!bones.Lookup(static_cast<WORD>(i), weights))
      throw "Error: Did not find the skin weights pointer for the bone index.";
    D3DXMatrixIdentity(&inverses[static_cast<size_t>(i)]);
    if (!weights) continue;
    CObjectLock weightsLock(weights, tryLock);
    if (weights->IsDeleted()) continue;
    D3DXMATRIX& bone = boneMatrices[i];
    if (!weights->PoseBoneMatrix(bone)) continue;
    if (!D3DXMatrixInverse(&inverses[static_cast<size_t>(i)], nullptr, &bone)) inverseFailed = true;
  }
  if (FAILED(skin->UpdateSkinnedMesh(boneMatrices, inverseFailed ? nullptr : inverses.data(),
                                            skinned)))
    throw "Error: UpdateSkinnedMesh() failed.";
  D3DXVECTOR3 min, max, corners[8];
  ComputeBoundingBoxD3DMesh2(skinned, &min, &max, corners);
  mesh->GetBoundingBox()->Initialize(&min, &max, corners, tryLock);
  D3DXMATRIX w = world ? *world : *frame->GetWorldTransform();
  D3DXMATRIX inverse;
  if (!D3DXMatrixInverse(&inverse, nullptr, &w)) D3DXMatrixIdentity(&inverse);
  mesh->GetBoundingBox()->TransformCoord(&inverse, tryLock);
  mesh->GetBoundingBox()->ComputeBoundingSphere(mesh->GetBoundingSphere(), tryLock);
}

void CDXMesh::ComputeSkinnedMeshBoundingObjects(CFrame* frame, D3DXMATRIX* world, bool tryLock) {
  PoseSkinnedBounds(this, frame, world, tryLock, m_pSkinMesh, m_pSkinnedMesh, m_pBoneMatrices,
                    m_SkinnedBoneSkinWeights);
}

void CDXMesh::ResizeIBlendedMeshBoundingBox() {
  // The mesh, then each bone's weights in turn, as the bounds in the pose:
  // a bone frame is never waited for, only its world transform's own lock.
  CObjectLock lock(this, false);
  if (IsDeleted() || m_SkinWeights.IsEmpty()) return;
  CGBox merged;
  merged.InitializeZeroSize(false);
  for (INT_PTR i = 0; i < m_SkinWeights.GetSize(); ++i) {
    CSkinWeights* weights = m_SkinWeights[i];
    if (!weights) continue;
    CObjectLock weightsLock(weights, false);
    if (weights->IsDeleted() || !weights->GetBoneBoundingBox() || weights->GetBoneBoundingBox()->IsZeroSizeBox())
      continue;
    CGBox copy = *weights->GetBoneBoundingBox();
    D3DXMATRIX bone = *weights->GetMatOffset();
    weights->PoseBoneMatrix(bone);
    copy.TransformCoord(&bone, false);
    merged.Merge(&copy, false);
  }
  CGSphere sphere;
  merged.ComputeBoundingSphere(&sphere, false);
  SetBoundingObjects(merged, sphere);
}
