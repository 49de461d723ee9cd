// Edge line handles of a material group: their creation, hiding, reuse,
// drawing and release, and the outline of a face.
#include <dx_doc.h>
#include <tracelog.h>

#include <algorithm>
#include <vector>

#include "dx_thread.h"
#include "geo_mesh.h"
#include "geo_mesh_triangles.h"
#include "qorcommon.h"

// Lifts both end points along the averaged normal of the edge's faces by 1/200 of the edge length,
// so the line sits just off the surface: for an edge of length 4 and a unit normal the offset is
// 0.02. Returns false when an end position is missing or the edge has no face.
bool CGeoMeshTriangles::ComputeEdgeLineHandleVerticesFS(CGeoEdge* edge, D3DVERTEX out[2], REDUCTIONOPTIONS*,
                                                        CDXThread*) {
  D3DXVECTOR3 *a, *b;
  edge->GetEdgeVerticesPosition(a, b);
  CGeoFace *f1, *f2;
  edge->GetEdgeFaces(f1, f2);
  if (!a || !b || (!f1 && !f2)) return false;
  D3DXVECTOR3 n(0.0f, 0.0f, 0.0f), faceNormal;
  for (CGeoFace* f : {f1, f2})
    if (f && f->ComputeFaceNormal(faceNormal)) n += faceNormal;
  if (f1 && f2) n /= 2.0f;
  const D3DXVECTOR3 ab = *a - *b;
  const D3DXVECTOR3 offset = n * (D3DXVec3Length(&ab) / 200.0f);
  const D3DXVECTOR3 p[2] = {*a + offset, *b + offset};
  for (int k = 0; k < 2; ++k) out[k] = {p[k].x, p[k].y, p[k].z, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  return true;
}

// Gathers the enabled edges of m_OriginalEdges and then of m_EdgesRM, in that order; this order
// fixes where each edge's line lands in the handle buffers.
std::vector<CGeoEdge*> CGeoMeshTriangles::GetLiveEdges() const {
  std::vector<CGeoEdge*> live;
  for (const CGeoEdgesArray* pool : {&m_OriginalEdges, &m_EdgesRM})
    for (DWORD i = 0; i < pool->GetCurrentEdgesCount(); ++i) {
      // A disabled edge may have gone back to a pool, its first word a link
      // to the next one waiting there: it still reads as disabled, and
      // nothing else of it is read.
      CGeoEdge* edge = pool->GetAt(i);
      if (!edge->IsDisabled()) live.push_back(edge);
    }
  return live;
}

// Slots of edges whose line cannot be computed stay zero and draw nothing.
bool CGeoMeshTriangles::CreateEdgesLineHandlesVB(IDirect3DVertexBuffer8*& vb, IDirect3DIndexBuffer8*& ib,
                                                 CGeoEdge* const* edges, DWORD count, DWORD bufferIndex,
                                                 REDUCTIONOPTIONS* options, CDXThread* thread) {
  // Sizes one buffer pair for two vertices per edge. Each computed line takes the next free pair,
  // so lines are packed at the front, and the edge records its slot as (bufferIndex, 2k) rather
  // than its position in edges.
  if (!m_pGeoMesh->CreateUnlitVerticesBuffer(2 * count, vb) ||
      !m_pGeoMesh->CreateIndexBuffer(2 * count, D3DFMT_INDEX16, ib))
    return false;
  BYTE* indexData = nullptr;
  BYTE* vertexData = nullptr;
  if (FAILED(ib->Lock(0, 0, &indexData, 0))) return false;
  // The index buffer is unlocked before bailing out so it is not left locked; the created buffers
  // stay in vb and ib for the caller to release.
  if (FAILED(vb->Lock(0, 0, &vertexData, 0))) {
    ib->Unlock();
    return false;
  }
  WORD* indices = reinterpret_cast<WORD*>(indexData);
  D3DVERTEX* vertices = reinterpret_cast<D3DVERTEX*>(vertexData);
  bool filled = true;
  DWORD k = 0;
  for (DWORD e = 0; e < count; ++e) {
    // When the thread reports it is no longer playing, filling stops and false is returned, but
    // both buffers are still unlocked below.
    if (thread && !thread->WaitForThreadPlayingEvent()) {
      filled = false;
      break;
    }
    CGeoEdge* edge = edges[e];
    if (!ComputeEdgeLineHandleVerticesFS(edge, &vertices[2 * k], options, thread)) {
      edge->SetNoEdgeHandle();  // nor the slot of an earlier build
      continue;
    }
    indices[2 * k] = static_cast<WORD>(2 * k);
    indices[2 * k + 1] = static_cast<WORD>(2 * k + 1);
    edge->SetEdgeHandleVertexFirstIndex(bufferIndex, 2 * k);
    ++k;
    m_dwEdgesHandlesVerticesCount += 2;
  }
  vb->Unlock();
  ib->Unlock();
  return filled;
}

// The lines are those of the mesh as it is now: after a reduction, the
// edges it left, the build's and those its contractions made.
bool CGeoMeshTriangles::CreateEdgesLineHandles(REDUCTIONOPTIONS* options, CDXThread* thread) {
  // Earlier buffers and the freed-slot list are dropped first, because slot positions from an old
  // build would not match the new buffers.
  DestroyEdgesLineHandles();
  const std::vector<CGeoEdge*> live = GetLiveEdges();
  const DWORD edges = static_cast<DWORD>(live.size());
  // Rounds up: with N edges per buffer, 2N+1 live edges need three buffers, and zero edges need
  // none.
  m_dwEdgesHandlesBuffersCount = (edges + kEdgesPerHandlesBuffer - 1) / kEdgesPerHandlesBuffer;
  // Value-initialised to null, so entries after a build that stopped early stay null.
  m_ppEdgesHandlesVB = new IDirect3DVertexBuffer8*[m_dwEdgesHandlesBuffersCount]();
  m_ppEdgesHandlesIB = new IDirect3DIndexBuffer8*[m_dwEdgesHandlesBuffersCount]();
  m_dwEdgesHandlesEdgesCount = edges;
  for (DWORD b = 0; b < m_dwEdgesHandlesBuffersCount; ++b) {
    const DWORD first = b * kEdgesPerHandlesBuffer;
    // Every buffer but the last takes N edges, and the last takes the rest, e.g. 1 edge for 2N+1.
    const DWORD count = std::min(kEdgesPerHandlesBuffer, edges - first);
    // On failure the created flag stays false, so erasing, reusing and drawing do nothing until a
    // later build succeeds.
    if (!CreateEdgesLineHandlesVB(m_ppEdgesHandlesVB[b], m_ppEdgesHandlesIB[b], live.data() + first, count, b,
                                  options, thread))
      return false;
  }
  m_bEdgesHandlesCreated = true;
  return true;
}

void CGeoMeshTriangles::DestroyEdgesLineHandles() {
  if (m_ppEdgesHandlesVB) {
    for (DWORD i = 0; i < m_dwEdgesHandlesBuffersCount; ++i) SafeRelease(&m_ppEdgesHandlesVB[i]);
    delete[] m_ppEdgesHandlesVB;
    m_ppEdgesHandlesVB = nullptr;
  }
  if (m_ppEdgesHandlesIB) {
    for (DWORD i = 0; i < m_dwEdgesHandlesBuffersCount; ++i) SafeRelease(&m_ppEdgesHandlesIB[i]);
    delete[] m_ppEdgesHandlesIB;
    m_ppEdgesHandlesIB = nullptr;
  }
  m_dwEdgesHandlesBuffersCount = 0;
  m_dwEdgesHandlesEdgesCount = 0;
  m_dwEdgesHandlesVerticesCount = 0;
  m_bEdgesHandlesCreated = false;
  // The freed slots were those of the buffers just released.
  m_ErasedEdgesHandlesList.clear();
}

// ---------------------------------------------------------------------------
// Single edges hidden and their slots reused; the lines drawn; face outlines

bool CGeoMeshTriangles::EraseEdgeHandle(CGeoEdge* edge) {
  // Hides one edge's line by rewriting only its two indices and leaves the vertices in place. The
  // edge is then queued so CreateEdgeHandle can hand its slot to another edge.
  DWORD buffer = 0, first = 0;
  edge->GetEdgeHandleFirstIndex(buffer, first);
  // Returns false when no handles are built or the edge's recorded buffer is out of range.
  if (!m_bEdgesHandlesCreated || buffer >= m_dwEdgesHandlesBuffersCount) return false;
  // A slot already freed is not freed twice: it would be handed to two edges.
  if (std::find(m_ErasedEdgesHandlesList.begin(), m_ErasedEdgesHandlesList.end(), edge) !=
      m_ErasedEdgesHandlesList.end())
    return true;
  BYTE* data = nullptr;
  if (FAILED(m_ppEdgesHandlesIB[buffer]->Lock(0, 0, &data, 0))) {
    DEBUG_TRACE("\nLock()  index buffer failed.");
    return false;
  }
  WORD* indices = reinterpret_cast<WORD*>(data);
  // Both indices point at vertex 0, which collapses the line to zero length.
  indices[first] = indices[first + 1] = 0;
  // Pushed to the back and taken from the front by CreateEdgeHandle, so the oldest freed slot is
  // reused first.
  m_ErasedEdgesHandlesList.push_back(edge);
  m_ppEdgesHandlesIB[buffer]->Unlock();
  return true;
}

// Reuses the oldest freed slot for edge, writing its vertices and indices at that same buffer
// position. Returns false when handles are not built or no slot is free.
bool CGeoMeshTriangles::CreateEdgeHandle(CGeoEdge* edge, REDUCTIONOPTIONS* options, CDXThread* thread) {
  if (!m_bEdgesHandlesCreated || m_ErasedEdgesHandlesList.empty()) return false;
  CGeoEdge* freed = m_ErasedEdgesHandlesList.front();
  DWORD buffer = 0, first = 0;
  freed->GetEdgeHandleFirstIndex(buffer, first);
  if (buffer >= m_dwEdgesHandlesBuffersCount) return false;
  m_ErasedEdgesHandlesList.pop_front();
  // The freed edge keeps no slot: erasing it again must not hide the line
  // of the edge that takes its slot now.
  if (freed != edge) freed->SetNoEdgeHandle();
  BYTE* indexData = nullptr;
  BYTE* vertexData = nullptr;
  if (FAILED(m_ppEdgesHandlesIB[buffer]->Lock(0, 0, &indexData, 0))) {
    DEBUG_TRACE("\nLock()  index buffer failed.");
    return false;
  }
  if (FAILED(m_ppEdgesHandlesVB[buffer]->Lock(0, 0, &vertexData, 0))) {
    m_ppEdgesHandlesIB[buffer]->Unlock();
    DEBUG_TRACE("\nError: IDirect3DVertexBuffer7::Lock() failed in CGeoMesh::EraseEdgeHandle()");
    return false;
  }
  D3DVERTEX line[2];
  // If the line cannot be computed, the slot stays collapsed and is not queued again, and true is
  // still returned.
  if (ComputeEdgeLineHandleVerticesFS(edge, line, options, thread)) {
    auto* vertices = reinterpret_cast<D3DVERTEX*>(vertexData);
    WORD* indices = reinterpret_cast<WORD*>(indexData);
    vertices[first] = line[0];
    vertices[first + 1] = line[1];
    indices[first] = static_cast<WORD>(first);
    indices[first + 1] = static_cast<WORD>(first + 1);
    edge->SetEdgeHandleVertexFirstIndex(buffer, first);
  }
  m_ppEdgesHandlesVB[buffer]->Unlock();
  m_ppEdgesHandlesIB[buffer]->Unlock();
  return true;
}

// Draws each built buffer as a line list with the document's active-edge material. Nothing is
// drawn in wireframe fill mode.
HRESULT CGeoMeshTriangles::RenderEdgesLineHandlesOld(IDirect3DDevice8* device, int opaquePass, int transparentPass,
                                                     CDXDoc* doc) {
  if (!m_bEdgesHandlesCreated) return S_OK;
  DWORD fill = 0;
  device->GetRenderState(D3DRS_FILLMODE, &fill);
  if (fill == D3DFILL_WIREFRAME) return S_OK;
  const D3DMATERIAL8 material = doc ? doc->GetDisplayOptions().activeEdgesMaterial : D3DMATERIAL8{};
  const bool opaque = material.Diffuse.a >= 1.0f;
  // Draws only in a matching pass: an opaque pass skips a material whose diffuse alpha is below 1,
  // a transparent pass skips one at 1 or more, and with both flags zero it always draws.
  if (!((!opaquePass || opaque) && (!transparentPass || !opaque))) return S_OK;
  DWORD zbias = 0;
  device->GetRenderState(D3DRS_ZBIAS, &zbias);
  // A z-bias of 16 pulls the lines ahead of the faces they lie on; the previous value is restored
  // after the loop.
  device->SetRenderState(D3DRS_ZBIAS, 16);
  device->SetMaterial(&material);
  device->SetTexture(0, nullptr);
  device->SetVertexShader(kGeoVertexFVF);
  HRESULT result = S_OK;
  // The buffers hold the edges they were built for.
  const DWORD edges = m_dwEdgesHandlesEdgesCount;
  for (DWORD b = 0; b < m_dwEdgesHandlesBuffersCount && SUCCEEDED(result); ++b) {
    // Buffer b holds the edges counted from b*N, capped at N: with 2N+1 edges, buffer 2 draws 1
    // line. The inner min keeps the subtraction from going below zero.
    const DWORD lines = std::min(kEdgesPerHandlesBuffer, edges - std::min(edges, b * kEdgesPerHandlesBuffer));
    if (lines == 0) break;
    device->SetStreamSource(0, m_ppEdgesHandlesVB[b], sizeof(D3DVERTEX));
    device->SetIndices(m_ppEdgesHandlesIB[b], 0);
    result = device->DrawIndexedPrimitive(D3DPT_LINELIST, 0, 2 * lines, 0, lines);
  }
  device->SetRenderState(D3DRS_ZBIAS, zbias);
  return result;
}

bool CGeoMeshTriangles::ComputeFaceHandleVerticesFS(CGeoFace* face, D3DVERTEX out[18], REDUCTIONOPTIONS*,
                                                    CDXThread*) {
  D3DXVECTOR3 *a, *b, *c;
  face->GetTriangleVerticesPosition(a, b, c);
  if (!a || !b || !c) return false;
  const D3DXVECTOR3 p0 = *a, p1 = *b, p2 = *c;
  const D3DXVECTOR3 e01 = p1 - p0, e12 = p2 - p1, e20 = p0 - p2;
  const float l01 = D3DXVec3Length(&e01), l12 = D3DXVec3Length(&e12), l20 = D3DXVec3Length(&e20);
  // A zero-length side would make the unit vectors divide by zero, so a degenerate triangle gives
  // no outline.
  if (l01 == 0.0f || l12 == 0.0f || l20 == 0.0f) return false;
  const D3DXVECTOR3 u01 = e01 / l01, u12 = e12 / l12, u20 = e20 / l20;
  const float factor = 0.05f;
  const float w01 = std::min(l12, l20) * factor, w12 = std::min(l20, l01) * factor, w20 = std::min(l01, l12) * factor;
  const D3DXVECTOR3 points[18] = {
      p0, p1, p0 - u20 * w01, p0 - u20 * w01, p1, p1 + u12 * w01,
      p2, p1 - u01 * w12, p1, p2, p2 + u20 * w12, p1 - u01 * w12,
      p2, p0, p2 - u12 * w20, p0, p0 + u01 * w20, p2 - u12 * w20,
  };
  for (int k = 0; k < 18; ++k) out[k] = {points[k].x, points[k].y, points[k].z, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  return true;
}
