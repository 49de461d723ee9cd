// Drawing a progressive mesh: its subsets at the current level in the
// opaque and the transparent pass, the selected one in the highlight colour,
// then the wireframe overlay of its edges.
#include <dx_doc.h>
#include <materialpresets.h>
#include <tracelog.h>

#include "dxmesh_drawstate.h"
#include "dxpmesh.h"
#include "objectlock.h"

// Each check that fails returns S_OK, so the frame is skipped rather than failed. The attribute
// table is refilled only when its size still equals m_dwAttributeTableSize, the count the loop
// walks. Meshes with blend weights are drawn by RenderBlendedPMesh.
HRESULT CDXPMesh::Render(IDirect3DDevice8* device, D3DXMATRIX* world, int opaquePass, int transparentPass,
                         CCameraFrame* camera, D3DXMATRIX* view, CDXDoc* doc, bool tryLock) {
  CObjectLock lock(this, tryLock, true);
  if (!lock.IsHeld() || !device) return S_OK;
  STriedBuffers buffers{this, TryLockMeshBuffers()};
  if (!buffers.held || !IsReadyForRendering() || IsDeleted() || !m_pPMesh) return S_OK;
  DWORD size = 0;
  // The call with a null table only reports the current size.
  if (FAILED(m_pPMesh->GetAttributeTable(nullptr, &size)) || size != m_dwAttributeTableSize) return S_OK;
  if (FAILED(m_pPMesh->GetAttributeTable(m_pAttributeTable, &size))) return S_OK;
  if (m_dwNumBlendWeights)
    return RenderBlendedPMesh(device, world, opaquePass, transparentPass, camera, view, doc, tryLock);
  HRESULT result = S_OK;
  try {
    if (doc) doc->SetDeviceFillingShading(device);
    CRenderStates states(device);
    ShadeWireframeGouraud(device, states);
    const bool diffuseForAmbient = doc && doc->DiffuseForAmbientColor();
    // A selected mesh draws every subset in the configured highlight material, without texture and
    // without diffuse-for-ambient.
    const bool selected = doc && doc->GetSelectedPMesh() == this;
    const D3DMATERIAL8 highlight = selected ? GetDefaultMaterial(doc->GetConfig()->cvSelectedPMesh) : D3DMATERIAL8{};
    STextureStage stage{device};
    for (DWORD i = 0; i < m_dwAttributeTableSize; ++i) {
      const D3DXATTRIBUTERANGE& range = m_pAttributeTable[i];
      // Ranges emptied at the current level are skipped.
      if (range.FaceCount == 0) continue;
      const DWORD a = range.AttribId;
      // A subset that PrepareSubset refuses is neither drawn nor followed by Unset.
      if (!PrepareSubset(device, selected ? highlight : MaterialInList(m_pMaterials, m_dwNumMaterials, a),
                         selected ? nullptr : TextureInList(m_ppTextures, m_dwNumMaterials, a), opaquePass,
                         transparentPass, diffuseForAmbient && !selected, stage))
        continue;
      result = m_pPMesh->DrawSubset(a);
      if (FAILED(result)) throw "\nDrawSubset() failed.";
      // The texture stage is cleared after each drawn subset, so the next subset does not inherit
      // it.
      stage.Unset();
    }
    // Edges are drawn after all the subsets; a failure there becomes E_FAIL through the catch.
    if (FAILED(RenderEdges(device, world, opaquePass, transparentPass, camera, view, doc, tryLock)))
      throw "\nRenderEdges failed.";
  } catch (const char* message) {
    // Every thrown message is traced and turned into E_FAIL.
    DEBUG_TRACE("%s", message);
    return E_FAIL;
  }
  return result;
}

// Draws each bone combination with its bone matrices under blend states. Without combinations
// nothing is drawn and S_OK is returned.
HRESULT CDXPMesh::RenderBlendedPMesh(IDirect3DDevice8* device, D3DXMATRIX* world, int opaquePass,
                                     int transparentPass, CCameraFrame* camera, D3DXMATRIX* view, CDXDoc* doc,
                                     bool tryLock) {
  const D3DXBONECOMBINATION* combinations = m_pBoneCombinations;
  if (!combinations) return S_OK;
  HRESULT result = S_OK;
  try {
    if (doc) doc->SetDeviceFillingShading(device);
    CRenderStates states(device);
    ShadeWireframeGouraud(device, states);
    const bool diffuseForAmbient = doc && doc->DiffuseForAmbientColor();
    const bool selected = doc && doc->GetSelectedPMesh() == this;
    const D3DMATERIAL8 highlight = selected ? GetDefaultMaterial(doc->GetConfig()->cvSelectedPMesh) : D3DMATERIAL8{};
    STextureStage stage{device};
    {
      // The blend states live only for this block, which ends before the edge pass makes its own.
      CBlendStates blend(device, m_dwNumBlendWeights, m_bSoftwareSkinning);
      // The subset is the combination's place; its material its AttribId's.
      // A combination without faces is left out whole.
      for (DWORD pos = 0; pos < m_dwNumBoneCombinations; ++pos) {
        if (combinations[pos].FaceCount == 0) continue;
        // The matrices are set before PrepareSubset is asked, so they are set even for a subset it
        // refuses.
        SetBoneMatrices(device, combinations[pos], m_dwPaletteSize, m_BoneSkinWeights, tryLock);
        const DWORD a = combinations[pos].AttribId;
        if (!PrepareSubset(device, selected ? highlight : MaterialInList(m_pMaterials, m_dwNumMaterials, a),
                           selected ? nullptr : TextureInList(m_ppTextures, m_dwNumMaterials, a), opaquePass,
                           transparentPass, diffuseForAmbient && !selected, stage))
          continue;
        result = m_pPMesh->DrawSubset(pos);
        if (FAILED(result)) throw "\nDrawSubset() failed.";
        stage.Unset();
      }
    }
    if (FAILED(RenderBlendedPMeshEdges(device, world, opaquePass, transparentPass, camera, view, doc, tryLock)))
      throw "\nRenderBlendedPMeshEdges failed.";
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return E_FAIL;
  }
  return result;
}

// Draws only in the opaque pass, with a document that shows active edges. The object lock is taken
// again here, with tryLock.
HRESULT CDXPMesh::RenderBlendedPMeshEdges(IDirect3DDevice8* device, D3DXMATRIX*, int opaquePass, int,
                                          CCameraFrame*, D3DXMATRIX*, CDXDoc* doc, bool tryLock) {
  if (!opaquePass || !doc) return S_OK;
  const DISPLAYOPTIONS options = doc->GetDisplayOptions();
  if (!options.showActiveEdges) return S_OK;
  try {
    CObjectLock lock(this, tryLock);
    if (IsDeleted() || !IsReadyForRendering() || !m_pPMesh || !m_pBoneCombinations) return S_OK;
    CBlendStates blend(device, m_dwNumBlendWeights, m_bSoftwareSkinning);
    DrawBlendedEdgeOverlay(device, m_pPMesh, options.activeEdgesMaterial, m_pBoneCombinations,
                           m_dwNumBoneCombinations, m_dwPaletteSize, m_BoneSkinWeights, true, tryLock);
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return E_FAIL;
  }
  return S_OK;
}

// Here the opaque pass is checked only after the lock is taken and the mesh is found ready.
HRESULT CDXPMesh::RenderEdges(IDirect3DDevice8* device, D3DXMATRIX*, int opaquePass, int, CCameraFrame*,
                              D3DXMATRIX*, CDXDoc* doc, bool tryLock) {
  if (!doc) return S_OK;
  const DISPLAYOPTIONS options = doc->GetDisplayOptions();
  if (!options.showActiveEdges) return S_OK;
  try {
    CObjectLock lock(this, tryLock);
    if (IsDeleted() || !IsReadyForRendering() || !opaquePass || !m_pPMesh) return S_OK;
    DrawEdgeOverlay(device, m_pPMesh, options.activeEdgesMaterial, m_pAttributeTable, m_dwAttributeTableSize);
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return E_FAIL;
  }
  return S_OK;
}
