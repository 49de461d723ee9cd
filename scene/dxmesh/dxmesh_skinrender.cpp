// Drawing a skinned Direct3D mesh with indexed vertex blending: one draw per
// bone combination after its bones' matrices went into the device's world
// matrix palette, then the wireframe overlay of its edges.
#include <dx_doc.h>
#include <tracelog.h>

#include "dxmesh.h"
#include "dxmesh_internal.h"
#include "objectlock.h"
#include "skinweights.h"

namespace {

// The vertex blend mode for the betas a vertex holds (the last holds the
// palette slots).
DWORD VertexBlendFor(DWORD numBlendWeights) {
  // The last beta holds the packed palette slots, so a vertex with n betas blends with n-1
  // weights; for example, 3 betas give D3DVBF_2WEIGHTS.
  switch (numBlendWeights) {
    case 1: return D3DVBF_0WEIGHTS;
    case 2: return D3DVBF_1WEIGHTS;
    case 3: return D3DVBF_2WEIGHTS;
    default: return D3DVBF_3WEIGHTS;
  }
}

}  // namespace

// All three render states are saved before any of them is set. Software vertex processing is
// switched on only when asked for, and indexed blending only when the vertex holds at least one
// beta.
CBlendStates::CBlendStates(IDirect3DDevice8* device, DWORD numBlendWeights, bool software) : m_states(device) {
  m_states.Save(D3DRS_SOFTWAREVERTEXPROCESSING);
  m_states.Save(D3DRS_VERTEXBLEND);
  m_states.Save(D3DRS_INDEXEDVERTEXBLENDENABLE);
  if (software) device->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, TRUE);
  device->SetRenderState(D3DRS_VERTEXBLEND, VertexBlendFor(numBlendWeights));
  if (numBlendWeights) device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);
}

// Loads the device's world-matrix palette for one combination: slot i receives the posed matrix of
// the bone named in BoneId[i]. Slots marked D3DX_UNUSED_BONE are skipped and keep whatever matrix
// the device already held.
void SetBoneMatrices(IDirect3DDevice8* device, const D3DXBONECOMBINATION& combination, DWORD paletteSize,
                     CTypedPtrMap<CMapWordToPtr, WORD, CSkinWeights*>& bones, bool tryLock) {
  for (DWORD i = 0; i < paletteSize; ++i) {
    const DWORD id = combination.BoneId[i];
    if (id == D3DX_UNUSED_BONE) continue;
    CSkinWeights* weights = nullptr;
    // The bone id is narrowed to WORD for the lookup. An id missing from the map, or one mapped to
    // null, throws instead of leaving its slot unset.
    if (!bones.Lookup(static_cast<WORD>(id), weights) || !weights)
      throw "Error: Did not find the skin weights pointer for the bone index.";
    // The mesh, then its weights one at a time, then the bone's transform.
    CObjectLock weightsLock(weights, tryLock);
    // Slot i receives a copy of the bone's offset matrix after PoseBoneMatrix has been applied to
    // it.
    D3DXMATRIX matrix = *weights->GetMatOffset();
    weights->PoseBoneMatrix(matrix);
    device->SetTransform(D3DTS_WORLDMATRIX(i), &matrix);
  }
}

void DrawBlendedEdgeOverlay(IDirect3DDevice8* device, ID3DXBaseMesh* mesh, const D3DMATERIAL8& material,
                            const D3DXBONECOMBINATION* combinations, DWORD count, DWORD paletteSize,
                            CTypedPtrMap<CMapWordToPtr, WORD, CSkinWeights*>& bones, bool skipEmpty,
                            bool tryLock) {
  CRenderStates states(device);
  BeginEdgeOverlay(device, states, material);
  // Subset pos is drawn with the palette of combination pos. When skipEmpty is set, combinations
  // with no faces are neither loaded nor drawn.
  for (DWORD pos = 0; pos < count; ++pos) {
    if (skipEmpty && combinations[pos].FaceCount == 0) continue;
    SetBoneMatrices(device, combinations[pos], paletteSize, bones, tryLock);
    if (FAILED(mesh->DrawSubset(pos))) throw "\nDrawSubset() failed.";
  }
}

HRESULT CDXMesh::RenderBlendedMeshTL(IDirect3DDevice8* device, D3DXMATRIX* world, int opaquePass,
                                     int transparentPass, CCameraFrame* camera, D3DXMATRIX* view, CDXDoc* doc,
                                     bool tryLock) {
  HRESULT result = S_OK;
  try {
    CObjectLock lock(this, tryLock);
    // When tryLock is set and the lock is busy, the mesh is left out of this frame and S_OK is
    // returned, so rendering does not wait.
    if (!lock.IsHeld() || IsDeleted() || !IsReadyForRendering() || !m_pMesh) return S_OK;
    const D3DXBONECOMBINATION* combinations = GetBoneCombinations();
    if (!combinations) return S_OK;
    if (doc) doc->SetDeviceFillingShading(device);
    CRenderStates states(device);
    ShadeWireframeGouraud(device, states);
    const bool diffuseForAmbient = doc && doc->DiffuseForAmbientColor();
    STextureStage stage{device};
    {
      CBlendStates blend(device, m_dwNumBlendWeights, m_bSoftwareSkinning);
      // The palette is loaded before PrepareSubset decides whether to draw, so a skipped subset
      // still changes the device matrices. stage.Unset runs only after an actual draw.
      for (DWORD pos = 0; pos < m_dwNumBoneCombinations; ++pos) {
        SetBoneMatrices(device, combinations[pos], m_dwPaletteSize, m_BoneSkinWeights, tryLock);
        // The subset is the combination's place; its material its AttribId's.
        const DWORD a = combinations[pos].AttribId;
        if (!PrepareSubset(device, MaterialOf(a), TextureOf(a), opaquePass, transparentPass, diffuseForAmbient, stage))
          continue;
        // The result of the last draw is what the method returns once the edges have also
        // succeeded.
        result = m_pMesh->DrawSubset(pos);
        if (FAILED(result)) throw "\nDrawSubset() failed.";
        stage.Unset();
      }
    }
    // Edges are drawn after the blend states' scope closes, and the edge method sets up its own
    // blend states.
    if (FAILED(RenderBlendedMeshEdgesTL(device, world, opaquePass, transparentPass, camera, view, doc, tryLock)))
      throw "\nRenderEdges failed.";
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return E_FAIL;
  }
  return result;
}

HRESULT CDXMesh::RenderBlendedMeshEdgesTL(IDirect3DDevice8* device, D3DXMATRIX*, int opaquePass, int,
                                          CCameraFrame*, D3DXMATRIX*, CDXDoc* doc, bool tryLock) {
  // Edges are drawn only in the opaque pass, with a document present and active edges shown.
  if (!opaquePass || !doc) return S_OK;
  const DISPLAYOPTIONS options = doc->GetDisplayOptions();
  if (!options.showActiveEdges) return S_OK;
  try {
    CObjectLock lock(this, tryLock);
    if (IsDeleted() || !IsReadyForRendering() || !m_pMesh) return S_OK;
    const D3DXBONECOMBINATION* combinations = GetBoneCombinations();
    if (!combinations) return S_OK;
    CBlendStates blend(device, m_dwNumBlendWeights, m_bSoftwareSkinning);
    // With skipEmpty false, every combination is loaded and drawn, including those with no faces.
    DrawBlendedEdgeOverlay(device, m_pMesh, options.activeEdgesMaterial, combinations, m_dwNumBoneCombinations,
                           m_dwPaletteSize, m_BoneSkinWeights, false, tryLock);
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return E_FAIL;
  }
  return S_OK;
}
