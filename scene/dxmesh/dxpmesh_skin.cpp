// Skin data of a progressive mesh made from a skinned Direct3D mesh. The
// progressive mesh keeps the indexed-blended vertices of its source, whose
// blend values a vertex keeps through every collapse, so the source's bone
// combinations stay valid at every level; the Direct3D mesh made back from
// it reads its skin weights from its own vertices. The mesh's own skin mesh,
// made from the source's vertices without their blend values, is posed on
// the CPU for the bounds in the current pose, as a Direct3D mesh's is.
#include <tracelog.h>

#include <algorithm>

#include "dxmesh_internal.h"
#include "dxpmesh.h"
#include "objectlock.h"

void CDXPMesh::InitializeSkinMeshData(CSkinMeshHeader* header, CTypedPtrArray<CPtrArray, CSkinWeights*>& weights,
                                      CTypedPtrMap<CMapWordToPtr, WORD, CSkinWeights*>& bones, DWORD numBones,
                                      bool software, DWORD numBoneCombinations, D3DXBONECOMBINATION* combinations,
                                      DWORD numBlendWeights, DWORD paletteSize, ID3DXMesh* blendedMesh) {
  CObjectLock lock(this, false);
  if (IsDeleted()) return;
  DestroySkinMeshData();
  if (weights.IsEmpty() || numBoneCombinations == 0 || !combinations) return;
  ID3DXMesh* nonBlended = nullptr;
  try {
    m_pSkinMeshHeader = header;
    CopySkinWeightsAndBones(weights, bones, m_SkinWeights, m_BoneSkinWeights);
    NoteMeshObjects(this, m_MaterialObjects, m_SkinWeights, m_BoneSkinWeights, m_SkinnedBoneSkinWeights,
                    m_pSkinMeshHeader);
    m_dwNumBones = numBones;
    m_bSoftwareSkinning = software;
    // Each record gets its palette before it is copied in, so that a failed
    // allocation leaves no record pointing into the source's table.
    m_pBoneCombinations = new D3DXBONECOMBINATION[numBoneCombinations]();
    m_dwNumBoneCombinations = numBoneCombinations;
    for (DWORD c = 0; c < numBoneCombinations; ++c) {
      DWORD* palette = nullptr;
      if (combinations[c].BoneId) {
        palette = new DWORD[std::max<DWORD>(paletteSize, 1)]();
        std::copy(combinations[c].BoneId, combinations[c].BoneId + paletteSize, palette);
      }
      m_pBoneCombinations[c] = combinations[c];
      m_pBoneCombinations[c].BoneId = palette;
    }
    m_dwNumBlendWeights = numBlendWeights;
    m_dwPaletteSize = paletteSize;
    CreateNonBlendedMesh(blendedMesh, &nonBlended);
    DWORD ignored = 0;
    CreateSkinMesh(nonBlended, m_SkinWeights, &m_pSkinMesh, m_SkinnedBoneSkinWeights, ignored);
    CreateSkinnedMesh(m_pSkinMesh, &m_pSkinnedMesh);
    m_pBoneMatrices = NewBoneMatrices(m_SkinnedBoneSkinWeights.GetCount());
  } catch (...) {
    SafeRelease(&nonBlended);
    DestroySkinMeshData();
    throw;
  }
  SafeRelease(&nonBlended);
}

void CDXPMesh::DestroySkinMeshData() {
  if (m_pBoneCombinations)
    for (DWORD c = 0; c < m_dwNumBoneCombinations; ++c) delete[] m_pBoneCombinations[c].BoneId;
  delete[] m_pBoneCombinations;
  m_pBoneCombinations = nullptr;
  m_SkinWeights.RemoveAll();
  SafeRelease(&m_pSkinMesh);
  m_BoneSkinWeights.RemoveAll();
  m_SkinnedBoneSkinWeights.RemoveAll();
  delete[] m_pBoneMatrices;
  m_pBoneMatrices = nullptr;
  SafeRelease(&m_pSkinnedMesh);
  m_pSkinMeshHeader = nullptr;
  m_bSoftwareSkinning = false;
  m_dwNumBoneCombinations = 0;
  m_dwNumBlendWeights = 0;
  m_dwPaletteSize = 0;
  m_dwNumBones = 0;
}

void CDXPMesh::CreateNonBlendedMesh(ID3DXMesh* mesh, ID3DXMesh** out) {
  CloneWithoutBlendValues(this, mesh, out, [this](ID3DXMesh* clone) { UpdateAttributeTable(clone); });
}

void CDXPMesh::CreateSkinMesh(ID3DXMesh* mesh, CTypedPtrArray<CPtrArray, CSkinWeights*>& weights,
                              ID3DXSkinMesh** out, CTypedPtrMap<CMapWordToPtr, WORD, CSkinWeights*>& map,
                              DWORD& numBones) {
  BuildSkinMesh(this, mesh, weights, out, map, numBones);
}

void CDXPMesh::CreateSkinnedMesh(ID3DXSkinMesh* skin, ID3DXMesh** out) { BuildSkinnedMesh(this, skin, out); }

void CDXPMesh::ComputeSkinnedMeshBoundingObjects(CFrame* frame, D3DXMATRIX* world, bool tryLock) {
  PoseSkinnedBounds(this, frame, world, tryLock, m_pSkinMesh, m_pSkinnedMesh, m_pBoneMatrices,
                    m_SkinnedBoneSkinWeights);
}
