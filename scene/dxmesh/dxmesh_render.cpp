// Drawing a Direct3D mesh: its subsets in the opaque and the transparent
// pass, then the wireframe overlay of its edges; and the earlier drawing of
// the edges as line strips.
#include <dx_doc.h>
#include <tracelog.h>

#include <algorithm>

#include "dxmesh.h"
#include "dxmesh_drawstate.h"
#include "dxmesh_internal.h"
#include "objectlock.h"

// Draws nothing and still answers S_OK when the object lock is not held, or the mesh is deleted,
// not ready or has no D3DX mesh or device. The frame's other objects still draw.
HRESULT CDXMesh::Render(IDirect3DDevice8* device, D3DXMATRIX* world, int opaquePass, int transparentPass,
                        CCameraFrame* camera, D3DXMATRIX* view, CDXDoc* doc, bool tryLock) {
  CObjectLock lock(this, tryLock, true);
  if (!lock.IsHeld() || IsDeleted() || !IsReadyForRendering() || !m_pMesh || !device) return S_OK;
  // The mesh buffers must be held too. When they are busy, this frame skips the mesh rather than
  // waiting.
  STriedBuffers buffers{this, TryLockMeshBuffers()};
  if (!buffers.held) return S_OK;
  // A mesh with blend weights draws through RenderBlendedMeshTL instead, and none of the steps
  // below run for it.
  if (m_dwNumBlendWeights)
    return RenderBlendedMeshTL(device, world, opaquePass, transparentPass, camera, view, doc, tryLock);
  // Each failure throws a message string. The catch traces it and answers E_FAIL, and the states
  // and texture stage built in the try are destroyed as the throw leaves it.
  try {
    if (doc) doc->SetDeviceFillingShading(device);
    CRenderStates states(device);
    ShadeWireframeGouraud(device, states);
    const bool diffuseForAmbient = doc && doc->DiffuseForAmbientColor();
    STextureStage stage{device};
    for (DWORD i = 0; i < m_dwAttributeTableSize; ++i) {
      const D3DXATTRIBUTERANGE& range = m_pAttributeTable[i];
      // Ranges without faces draw nothing and are skipped before any material or texture is set.
      if (range.FaceCount == 0) continue;
      const DWORD a = range.AttribId;
      // An id past the materials draws with the default material.
      if (!PrepareSubset(device, MaterialOf(a), TextureOf(a), opaquePass, transparentPass, diffuseForAmbient, stage))
        continue;
      // Stage.Unset runs only after a subset that PrepareSubset accepted and that was drawn. A
      // subset it rejects goes straight to the next range.
      if (FAILED(m_pMesh->DrawSubset(a))) throw "\nDrawSubset() failed.";
      stage.Unset();
    }
    // The edges come after every subset, inside the same try. A failure there also makes the whole
    // call answer E_FAIL.
    if (FAILED(RenderEdgesTL(device, world, opaquePass, transparentPass, camera, view, doc, tryLock)))
      throw "\nRenderEdges failed.";
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CDXMesh::RenderEdgesTL(IDirect3DDevice8* device, D3DXMATRIX*, int opaquePass, int, CCameraFrame*,
                               D3DXMATRIX*, CDXDoc* doc, bool tryLock) {
  // Without a document, or with active edges hidden, this returns before taking any lock.
  if (!doc) return S_OK;
  const DISPLAYOPTIONS options = doc->GetDisplayOptions();
  if (!options.showActiveEdges) return S_OK;
  try {
    CObjectLock lock(this, tryLock);
    // The overlay is drawn in the opaque pass only. A call for the transparent pass alone draws
    // nothing.
    if (IsDeleted() || !IsReadyForRendering() || !opaquePass || !m_pMesh) return S_OK;
    DrawEdgeOverlay(device, m_pMesh, options.activeEdgesMaterial, m_pAttributeTable, m_dwAttributeTableSize);
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return E_FAIL;
  }
  return S_OK;
}

// Draws each attribute range's index list as line strips over the mesh, with the active-edges
// material and no texture. Because it is one strip, each face's last corner is also joined to the
// next face's first corner.
HRESULT CDXMesh::RenderEdgesNiceAttemp(IDirect3DDevice8* device, D3DXMATRIX*, int opaquePass, int, CCameraFrame*,
                                       D3DXMATRIX*, CDXDoc* doc) {
  if (!device || !doc || !opaquePass || !IsReadyForRendering()) return S_OK;
  const DISPLAYOPTIONS options = doc->GetDisplayOptions();
  if (!options.showActiveEdges) return S_OK;
  // Never waits, as every drawing: a mesh that a job holds is skipped.
  CObjectLock lock(this, true, true);
  if (!lock.IsHeld() || IsDeleted() || !m_pMesh) return S_OK;
  STriedBuffers buffers{this, TryLockMeshBuffers()};
  if (!buffers.held) return S_OK;
  try {
    CRenderStates states(device);
    // ZBIAS and FILLMODE are saved before they change. A z-bias of 5 puts the lines in front of
    // the coplanar faces they trace.
    states.Save(D3DRS_ZBIAS);
    states.Save(D3DRS_FILLMODE);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    device->SetRenderState(D3DRS_ZBIAS, 5);
    device->SetMaterial(&options.activeEdgesMaterial);
    device->SetTexture(0, nullptr);
    IDirect3DVertexBuffer8* vertices = nullptr;
    IDirect3DIndexBuffer8* indices = nullptr;
    // The destructor runs on every way out of the try. It detaches the index and stream sources
    // from the device before releasing the buffers. Its members are references to the locals, so
    // it releases whatever the Get calls filled in.
    struct SUnset {
      IDirect3DDevice8* device;
      IDirect3DVertexBuffer8*& vertices;
      IDirect3DIndexBuffer8*& indices;
      ~SUnset() {
        device->SetIndices(nullptr, 0);
        device->SetStreamSource(0, nullptr, 0);
        SafeRelease(&indices);
        SafeRelease(&vertices);
      }
    } unset{device, vertices, indices};
    if (FAILED(m_pMesh->GetVertexBuffer(&vertices))) throw "\nGetVertexBuffer() failed.";
    if (FAILED(m_pMesh->GetIndexBuffer(&indices))) throw "\nGetIndexBuffer() failed.";
    device->SetVertexShader(m_pMesh->GetFVF());
    if (FAILED(device->SetStreamSource(0, vertices, DecodeFvf(m_pMesh->GetFVF()).stride)))
      throw "\nSetStreamSource() failed.";
    if (FAILED(device->SetIndices(indices, 0))) throw "\nSetIndices() failed.";
    D3DCAPS8 caps{};
    device->GetDeviceCaps(&caps);
    // A zero MaxPrimitiveCount is read as 0xFFFF lines per call.
    const UINT most = caps.MaxPrimitiveCount ? caps.MaxPrimitiveCount : 0xFFFF;
    const UINT numVertices = m_pMesh->GetNumVertices();
    for (DWORD i = 0; i < m_dwAttributeTableSize; ++i) {
      const D3DXATTRIBUTERANGE& range = m_pAttributeTable[i];
      if (range.FaceCount == 0) continue;
      // The range's corners as one strip: a line less than corners; each
      // chunk starts on the corner where the one before ended.
      UINT start = 3 * range.FaceStart;
      UINT lines = 3 * range.FaceCount - 1;
      while (lines > 0) {
        const UINT chunk = std::min(lines, most);
        // The vertex range is the whole vertex buffer, from 0 to numVertices, because the indices
        // of a range may name any vertex.
        if (FAILED(device->DrawIndexedPrimitive(D3DPT_LINESTRIP, 0, numVertices, start, chunk)))
          throw "\nDrawIndexedPrimitiveVB() failed.";
        start += chunk;
        lines -= chunk;
      }
    }
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return E_FAIL;
  }
  return S_OK;
}
