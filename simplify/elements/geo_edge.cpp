/*
 * Holds an edge as up to two half-edges, one per adjacent face. End points, end-point codes and
 * the midpoint are read through one half-edge, while faces and apex vertices are read from each
 * half-edge separately. Initialize clears the edge, draws a fresh id from a counter shared by all
 * edges and caches the magnitude. DisableRM then takes the edge out of its end vertices' counts
 * and the thread's counts, once.
 */
#include "geo_edge.h"

#include "dx_thread.h"
#include "geo_half_edge.h"
#include "geo_vertex.h"

std::atomic<DWORD> CGeoEdge::m_dwEdgeNextAvailableId{1};

bool CGeoEdge::Initialize(CGeoHalfEdge* h1, CGeoHalfEdge* h2) {
  DestroyContent();
  m_pHalfEdge1 = h1;
  m_pHalfEdge2 = h2;
  // Relaxed order is enough: the ids only need to be unique, even across threads.
  m_dwEdgeId = m_dwEdgeNextAvailableId.fetch_add(1, std::memory_order_relaxed);
  if (CGeoHalfEdge* h = AnyHalfEdge()) m_fEdgeMagnitude = h->Magnitude();
  return true;
}

bool CGeoEdge::SetHalfEdge(CGeoHalfEdge* h) {
  // Adding a half-edge the edge already holds succeeds without change; a third distinct half-edge
  // is refused.
  if (h == m_pHalfEdge1 || h == m_pHalfEdge2) return true;
  if (!m_pHalfEdge1) {
    m_pHalfEdge1 = h;
    return true;
  }
  if (!m_pHalfEdge2) {
    m_pHalfEdge2 = h;
    return true;
  }
  return false;
}

// Returns the half-edge when exactly one is set, and null when both or neither are set.
CGeoHalfEdge* CGeoEdge::GetUniqueHalfEdge() const {
  if (!m_pHalfEdge2) return m_pHalfEdge1;
  if (!m_pHalfEdge1) return m_pHalfEdge2;
  return nullptr;
}

bool CGeoEdge::InEdge(const CGeoVertex* v) const {
  CGeoHalfEdge* h = AnyHalfEdge();
  return h && h->InHalfEdge(v);
}

void CGeoEdge::GetEdgeVertices(CGeoVertex*& a, CGeoVertex*& b) const {
  CGeoHalfEdge* h = AnyHalfEdge();
  a = h ? h->GetStartVertex() : nullptr;
  b = h ? h->GetEndVertex() : nullptr;
}

void CGeoEdge::GetEdgeVerticesPosition(D3DXVECTOR3*& pa, D3DXVECTOR3*& pb) const {
  CGeoVertex *a, *b;
  GetEdgeVertices(a, b);
  pa = a ? a->GetPosition() : nullptr;
  pb = b ? b->GetPosition() : nullptr;
}

void CGeoEdge::GetFacesApexPosition(D3DXVECTOR3*& pa, D3DXVECTOR3*& pb) const {
  // The half-edge two steps along starts at the vertex opposite the edge in that face; an output
  // is left unchanged when its half-edge is missing.
  if (m_pHalfEdge1) pa = m_pHalfEdge1->GetNextHalfEdge()->GetNextHalfEdge()->GetStartVertexPosition();
  if (m_pHalfEdge2) pb = m_pHalfEdge2->GetNextHalfEdge()->GetNextHalfEdge()->GetStartVertexPosition();
}

void CGeoEdge::GetEdgeFaces(CGeoFace*& f1, CGeoFace*& f2) const {
  f1 = m_pHalfEdge1 ? m_pHalfEdge1->GetFace() : nullptr;
  f2 = m_pHalfEdge2 ? m_pHalfEdge2->GetFace() : nullptr;
}

unsigned CGeoEdge::EndPointCode(const CGeoVertex* v) const {
  const CGeoHalfEdge* h = AnyHalfEdge();
  if (!v || !h) return kNoPoint;
  if (v == h->GetStartVertex()) return kStartPoint;
  if (v == h->GetEndVertex()) return kEndPoint;
  ASSERT(false);  // not an end point of the edge
  return kNoPoint;
}

D3DXVECTOR3 CGeoEdge::GetOptimalMidPointPosition() const {
  const CGeoHalfEdge* h = AnyHalfEdge();
  if (!h) return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  return (*h->GetStartVertexPosition() + *h->GetEndVertexPosition()) / 2.0f;
}

CString CGeoEdge::GetInfo() const {
  const CString first = m_pHalfEdge1 ? m_pHalfEdge1->GetInfo() : CString("NULL");
  const CString second = m_pHalfEdge2 ? m_pHalfEdge2->GetInfo() : CString("NULL");
  CString info;
  info.Format("\nEdge info start:\nEdge half edge 1: %s\nEdge half edge 2: %s\nEdge pointer %p\nEdge info end.\n",
              static_cast<const char*>(first), static_cast<const char*>(second), static_cast<const void*>(this));
  return info;
}

void CGeoEdge::DisableRM(CDXThread* thread) {
  // The guard keeps a second call from lowering the counts again.
  if (m_bDisabled) return;
  m_bDisabled = true;
  CGeoVertex *a, *b;
  GetEdgeVertices(a, b);
  if (a) a->DecreaseOutEdgesCount();
  if (b) b->DecreaseOutEdgesCount();
  if (WithUniqueHalfEdge()) {
    if (a) a->ResetOutEdgeNoMate(this);
    if (b) b->ResetOutEdgeNoMate(this);
  }
  if (thread) thread->DecreaseThreadOutputEdgesCount(1, GetEdgeMagnitude());
}
