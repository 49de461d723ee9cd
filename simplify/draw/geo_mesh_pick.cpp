// Picking the vertex handles of a connectivity mesh with a ray.
#include <tracelog.h>
#include <vectorgeometry.h>

#include "geo_mesh.h"

namespace {

// Appends the vertex of every handle triangle of vb that the ray passes
// through; slots that hold no vertex are never hit.
DWORD CollideHandles(IDirect3DVertexBuffer8* vb, DWORD triangles, const std::vector<CGeoVertex*>& handles,
                     CFrame* frame, D3DXVECTOR3* origin, D3DXVECTOR3* direction, CRayVertexCollisionList& out) {
  if (!vb) return 0;
  BYTE* data = nullptr;
  if (FAILED(vb->Lock(0, 0, &data, D3DLOCK_READONLY))) {
    DEBUG_TRACE("\nError: IDirect3DVertexBuffer7::Lock() failed in CGeoMesh::GetCollidingRayVertexHandles()");
    return 0;
  }
  auto* vertices = reinterpret_cast<D3DVERTEX*>(data);
  DWORD count = 0;
  for (DWORD t = 0; t < triangles; ++t) {
    // Entry t of handles belongs to triangle t; triangles past the end of the map, or mapped to
    // null, are skipped.
    CGeoVertex* vertex = t < handles.size() ? handles[t] : nullptr;
    if (!vertex) continue;
    D3DXVECTOR3 p[3], unused;
    for (int k = 0; k < 3; ++k) p[k] = D3DXVECTOR3(vertices[3 * t + k].x, vertices[3 * t + k].y, vertices[3 * t + k].z);
    // Only hit or miss matters here; the intersection point goes into unused and is dropped.
    if (GetRayTriangleIntersection2(&unused, &p[0], &p[1], &p[2], origin, direction) != RayTriangleHit) continue;
    SRayVertexCollision hit{vertex, frame};
    out.AddTail(hit);
    ++count;
  }
  vb->Unlock();
  return count;
}

}  // namespace

DWORD CGeoMesh::GetCollidingRayVertexHandles(CRayVertexCollisionList& out, D3DXVECTOR3* origin,
                                             D3DXVECTOR3* direction, D3DXMATRIX* world, D3DXMATRIX* fromRay) {
  // The list is emptied first, so the returned count equals its length.
  out.RemoveAll();
  if (!m_pHandlesVB || !m_pParentFrame) return 0;
  D3DXVECTOR3 o, d;
  // The ray is moved by fromRay, then by the inverse of world into the mesh's own space, where the
  // buffered handle positions are. Points use TransformCoord and directions use TransformNormal,
  // so translation does not shift the direction.
  D3DXVec3TransformCoord(&o, origin, fromRay);
  D3DXVec3TransformNormal(&d, direction, fromRay);
  D3DXMATRIX inverse;
  // A singular world matrix yields no hits.
  if (!D3DXMatrixInverse(&inverse, nullptr, world)) {
    DEBUG_TRACE("\nError: D3DXMatrixInverse() failed in CGeoMesh::GetCollidingRayVertexHandles()");
    return 0;
  }
  D3DXVECTOR3 originFS, directionFS;
  D3DXVec3TransformCoord(&originFS, &o, &inverse);
  D3DXVec3TransformNormal(&directionFS, &d, &inverse);
  // Each handle triangle takes three vertices. The midpoint buffer is searched after the original
  // one, and a null buffer adds nothing.
  return CollideHandles(m_pHandlesVB, m_dwHandlesVerticesCount / 3, m_OriginalHandlesMap, m_pParentFrame, &originFS,
                        &directionFS, out) +
         CollideHandles(m_pMidPointHandlesVB, m_dwMidPointHandlesVerticesCount / 3, m_MidPointHandlesMap,
                        m_pParentFrame, &originFS, &directionFS, out);
}
