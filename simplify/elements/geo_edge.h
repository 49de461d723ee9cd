// An edge of the connectivity mesh: one or two half edges (a border edge has
// one), with the state the reduction keeps about contracting it.
#pragma once

#include <atomic>

#include "geo_types.h"

class CGeoEdge {
 public:
  CGeoEdge() : m_dwEdgeId(0) { ClearContent(); }
  CGeoEdge(const CGeoEdge&) = default;
  CGeoEdge& operator=(const CGeoEdge&) = default;
  // An element owns nothing, so destroying one does no work: a pool drops a
  // block of them without touching each.
  ~CGeoEdge() = default;

  void DestroyContent() { ClearContent(); }

  // Clears the edge, stores its half edges and takes the next edge id.
  bool Initialize(CGeoHalfEdge* h1, CGeoHalfEdge* h2);
  // Fills an empty slot with h; false when both slots hold other half edges.
  bool SetHalfEdge(CGeoHalfEdge* h);

  static DWORD GetEdgeNextAvailableId() { return m_dwEdgeNextAvailableId.load(std::memory_order_relaxed); }
  DWORD GetEdgeId() const { return m_dwEdgeId; }
  CGeoHalfEdge* GetHalfEdge1() const { return m_pHalfEdge1; }
  CGeoHalfEdge* GetHalfEdge2() const { return m_pHalfEdge2; }
  bool IsDisabled() const { return m_bDisabled; }
  // Whether the edge waits in a queue of the running reduction pass; set and
  // cleared by the pass's queues only (CGeoMeshTriangles::QueueEdge).
  bool IsQueued() const { return m_bQueued; }
  void SetQueued(bool queued) { m_bQueued = queued; }
  // The length of the edge when it was made (its end points never move).
  float GetEdgeMagnitude() const { return m_fEdgeMagnitude; }

  bool WithUniqueHalfEdge() const { return (m_pHalfEdge1 == nullptr) != (m_pHalfEdge2 == nullptr); }
  CGeoHalfEdge* GetUniqueHalfEdge() const;
  bool InEdge(const CGeoVertex* v) const;
  CGeoVertex* GetOtherVertex(const CGeoVertex* v) const;
  void GetEdgeVertices(CGeoVertex*& a, CGeoVertex*& b) const;
  void GetEdgeVerticesPosition(D3DXVECTOR3*& pa, D3DXVECTOR3*& pb) const;
  void GetFacesApexPosition(D3DXVECTOR3*& pa, D3DXVECTOR3*& pb) const;
  void GetEdgeFaces(CGeoFace*& f1, CGeoFace*& f2) const;

  // The end point that the validity tests treat as the selected one: none
  // until it is set, by SetSelectedVertex2 (the start of the first half edge)
  // or SetSelectedVertex. An edge's half edges never change once it is made,
  // so the edge keeps which of its end points it is, not the vertex.
  CGeoVertex* GetSelectedVertex() const { return EndPoint(m_uSelectedVertex); }
  void SetSelectedVertex2() { m_uSelectedVertex = kStartPoint; }
  // v must be an end point of the edge; any other vertex leaves none selected.
  void SetSelectedVertex(const CGeoVertex* v) { m_uSelectedVertex = EndPointCode(v); }

  // The cost of the contraction that an attempt chose, with the kind.
  void SetLowestCostEdgeContraction(EQualificationStatus s, float cost) {
    m_uLowestCostEdgeContraction = s;
    m_fEdgeContractionCost = cost;
    m_bOutdatedCost = false;
  }
  void ResetEdgeQualificationStatus() { m_uLowestCostEdgeContraction = eQualificationReset; }
  EQualificationStatus GetLowestCostEdgeContraction() const {
    return static_cast<EQualificationStatus>(m_uLowestCostEdgeContraction);
  }
  // A cost with the end point whose removal it is (an end point of the edge,
  // or NULL) and the kind of contraction.
  void SetEdgeContractionCost(float cost, const CGeoVertex* v, EEdgeContractionType type) {
    m_fEdgeContractionCost = cost;
    m_uLeastRemovalCostVertex = EndPointCode(v);
    m_uEdgeContractionType = type;
    m_bOutdatedCost = false;
  }
  float GetEdgeContractionCost() const { return m_fEdgeContractionCost; }
  CGeoVertex* GetLeastRemovalCostVertex() const { return EndPoint(m_uLeastRemovalCostVertex); }
  EEdgeContractionType GetEdgeContractionType() const {
    return static_cast<EEdgeContractionType>(m_uEdgeContractionType);
  }
  // Whether the cost must be taken again: so from the edge's making until a
  // cost is set.
  bool HavingOutdatedCost() const { return m_bOutdatedCost; }
  void SetOutdatedCost() { m_bOutdatedCost = true; }

  EValidityStatus GetSelectedVertexRemovalValidity() const {
    return static_cast<EValidityStatus>(m_uSelectedVertexRemovalValidity);
  }
  void SetSelectedVertexRemovalValidity(EValidityStatus s) { m_uSelectedVertexRemovalValidity = s; }
  EValidityStatus GetOtherVertexRemovalValidity() const {
    return static_cast<EValidityStatus>(m_uOtherVertexRemovalValidity);
  }
  void SetOtherVertexRemovalValidity(EValidityStatus s) { m_uOtherVertexRemovalValidity = s; }
  EValidityStatus GetBothEndPointsRemovalValidity() const {
    return static_cast<EValidityStatus>(m_uBothEndPointsRemovalValidity);
  }
  void SetBothEndPointsRemovalValidity(EValidityStatus s) { m_uBothEndPointsRemovalValidity = s; }

  // The midpoint that a midpoint contraction moves both end points to, (A +
  // B) / 2. The end points never move, so it is computed when asked rather
  // than kept.
  D3DXVECTOR3 GetOptimalMidPointPosition() const;
  EMidPointCreationMethod GetMidPointCreationMethod() const {
    return static_cast<EMidPointCreationMethod>(m_uMidPointCreationMethod);
  }
  void SetMidPointCreationMethod(EMidPointCreationMethod m) { m_uMidPointCreationMethod = m; }

  // The edge's slot in its group's edge line handles: the buffer pair and
  // the first of its two vertices there. The lines are built for the edges
  // of the mesh as it is then, so an edge that a later contraction makes has
  // no slot (kNoEdgeHandleBuffer); nor has an edge before the lines are
  // built, one whose line cannot be computed, or one whose slot went to
  // another edge.
  static constexpr DWORD kNoEdgeHandleBuffer = 0xFFFFFFFF;
  void SetNoEdgeHandle() { SetEdgeHandleVertexFirstIndex(kNoEdgeHandleBuffer, 0); }
  void SetEdgeHandleVertexFirstIndex(DWORD bufferIndex, DWORD firstIndex) {
    m_dwEdgeHandleBufferIndex = bufferIndex;
    m_dwEdgeHandleFirstIndex = firstIndex;
  }
  void GetEdgeHandleFirstIndex(DWORD& bufferIndex, DWORD& firstIndex) const {
    bufferIndex = m_dwEdgeHandleBufferIndex;
    firstIndex = m_dwEdgeHandleFirstIndex;
  }

  // Takes the edge out of the reduced mesh: its end points lose an out edge
  // (and a border edge), and the job's edge count and length drop once.
  void DisableRM(CDXThread* thread);

  // The edge's address and the info texts of its half edges ("NULL" for a
  // missing one), between "Edge info start:" and "Edge info end." lines.
  CString GetInfo() const;

 protected:
  // Clears every field but the id.
  void ClearContent() {
    m_pHalfEdge1 = nullptr;
    m_pHalfEdge2 = nullptr;
    m_dwEdgeHandleFirstIndex = 0;
    m_dwEdgeHandleBufferIndex = kNoEdgeHandleBuffer;
    m_fEdgeContractionCost = 0.0f;
    m_fEdgeMagnitude = 0.0f;
    m_bDisabled = false;
    m_bQueued = false;
    m_bOutdatedCost = true;
    m_uSelectedVertexRemovalValidity = eValidityUnknown;
    m_uOtherVertexRemovalValidity = eValidityUnknown;
    m_uBothEndPointsRemovalValidity = eValidityUnknown;
    m_uLowestCostEdgeContraction = eQualificationReset;
    m_uMidPointCreationMethod = eMidPointCreationNone;
    m_uSelectedVertex = kNoPoint;
    m_uLeastRemovalCostVertex = kNoPoint;
    m_uEdgeContractionType = 0;
  }

 private:
  // Half edge 1, or half edge 2 when there is no half edge 1.
  CGeoHalfEdge* AnyHalfEdge() const { return m_pHalfEdge1 ? m_pHalfEdge1 : m_pHalfEdge2; }
  // An end point kept as which of the two it is: none, the start or the end
  // of AnyHalfEdge.
  static constexpr unsigned kNoPoint = 0, kStartPoint = 1, kEndPoint = 2;
  unsigned EndPointCode(const CGeoVertex* v) const;
  CGeoVertex* EndPoint(unsigned code) const;

  // Jobs of several documents build at once: ids are taken atomically.
  static std::atomic<DWORD> m_dwEdgeNextAvailableId;

  // Widest first, the states in bits of one word: a reduction makes many
  // edges, so what can be derived from the half edges is not stored.
  CGeoHalfEdge* m_pHalfEdge1;
  CGeoHalfEdge* m_pHalfEdge2;
  DWORD m_dwEdgeId;
  DWORD m_dwEdgeHandleFirstIndex;
  DWORD m_dwEdgeHandleBufferIndex;
  float m_fEdgeContractionCost;
  float m_fEdgeMagnitude;
  bool m_bDisabled : 1;
  bool m_bQueued : 1;
  bool m_bOutdatedCost : 1;
  unsigned m_uSelectedVertexRemovalValidity : 2;
  unsigned m_uOtherVertexRemovalValidity : 2;
  unsigned m_uBothEndPointsRemovalValidity : 2;
  unsigned m_uLowestCostEdgeContraction : 3;
  unsigned m_uMidPointCreationMethod : 2;
  unsigned m_uSelectedVertex : 2;
  unsigned m_uLeastRemovalCostVertex : 2;
  unsigned m_uEdgeContractionType : 8;
};
