#include "geo_edge_contraction.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>

#include "dx_thread.h"
#include "geo_mesh.h"
#include "qorcommon.h"
#include "reduction_options.h"

void SGeoNeighbourhood::Clear() {
  fan.clear();
  ends.clear();
  ringApexes.clear();
  neighbours.clear();
  neighboursSorted = false;
  neighboursDistinct = false;
  outEdges.clear();
  faces.clear();
  ring.clear();
  newAreas.clear();
  ringMatesCollected = false;
  ringMateFacesTouchTheVertex = false;
  ringMateWalk.clear();
  ringMatesMapped = false;
  removalRefused = false;
}

CGeoEdgeContraction::CGeoEdgeContraction(CGeoMeshTriangles* group, CGeoEdgeList* nextWave,
                                         CGeoVisitedVertexMap* visited, REDUCTIONOPTIONS* options, CDXThread* thread)
    : m_pGroup(group),
      m_pNextWave(nextWave),
      m_pVisited(visited),
      m_pOptions(options),
      m_pThread(thread),
      m_bFailed(false),
      m_Counts(thread),
      m_fRefusedCosine(RefusedCosine(options)) {}

// The turn falls as the cosine rises, so the cosines whose turn passes the
// limit are those up to one cosine, found here once by halving the floats
// from 0 to 1 (their bits order them as their values do).
float CGeoEdgeContraction::RefusedCosine(const REDUCTIONOPTIONS* options) {
  if (!options) return -1.0f;
  const float limit = options->maxNormalAngle;
  auto refused = [limit](std::uint32_t bits) { return CosineTurn(std::bit_cast<float>(bits)) > limit; };
  std::uint32_t lo = std::bit_cast<std::uint32_t>(0.0f), hi = std::bit_cast<std::uint32_t>(1.0f);
  if (!refused(lo)) return -1.0f;
  if (refused(hi)) return 1.0f;
  while (hi - lo > 1) {  // refused at lo, not at hi
    const std::uint32_t mid = lo + (hi - lo) / 2;
    (refused(mid) ? lo : hi) = mid;
  }
  return std::bit_cast<float>(lo);
}

// An attempt is bounded by its end points' edges, so the pass polls the job
// between attempts; the walks that callers outside a pass use poll once
// before they start.
bool CGeoEdgeContraction::Poll() {
  if (!m_bFailed && m_pThread && !m_pThread->WaitForThreadPlayingEvent()) m_bFailed = true;
  return !m_bFailed;
}

void CGeoEdgeContraction::ClearNeighbourhoods() {
  m_Selected.Clear();
  m_Other.Clear();
}

namespace {

bool AllInvalid(const CGeoEdge* edge) {
  return edge->GetSelectedVertexRemovalValidity() == eValidityInvalid &&
         edge->GetOtherVertexRemovalValidity() == eValidityInvalid &&
         edge->GetBothEndPointsRemovalValidity() == eValidityInvalid;
}

EValidityStatus Validity(bool valid) { return valid ? eValidityValid : eValidityInvalid; }

// A walk round a vertex meets each of its edges at most twice.
size_t WalkBound(const CGeoVertex* v) { return 2 * static_cast<size_t>(v->GetOutEdgesCount()) + 4; }

// The corner of face that is neither a nor b.
CGeoVertex* ThirdCorner(const CGeoFace* face, const CGeoVertex* a, const CGeoVertex* b) {
  CGeoVertex* c[3];
  face->GetTriangleVertices(c[0], c[1], c[2]);
  for (CGeoVertex* v : c)
    if (v != a && v != b) return v;
  return nullptr;
}

// The half edge of face across from its corner v.
CGeoHalfEdge* FarSide(const CGeoFace* face, const CGeoVertex* v) {
  CGeoHalfEdge* h = face->GetFirstHalfEdge();
  for (int k = 0; k < 3; ++k, h = h->GetNextHalfEdge())
    if (!h->InHalfEdge(v)) return h;
  return nullptr;
}

}  // namespace

bool CGeoEdgeContraction::AttemptEdgeContraction(bool& contracted, CGeoEdge* edge, CGeoVertex* selected,
                                                 CGeoVertex* other) {
  contracted = false;
  SGeoAttemptFindings findings;
  if (!EvaluateAttempt(findings, edge, selected, other)) return false;
  StoreFindings(findings, edge, selected, other);
  if (!findings.measured || !ChooseContraction(findings, edge)) return true;
  CGeoVertex* newVertex = nullptr;
  return ContractEdgeQuick2(contracted, edge, selected, other, newVertex);
}

bool CGeoEdgeContraction::EvaluateAttempt(SGeoAttemptFindings& findings, CGeoEdge* edge, CGeoVertex* selected,
                                          CGeoVertex* other) {
  findings = SGeoAttemptFindings();
  m_bFailed = false;
  ClearNeighbourhoods();
  if (edge->GetLowestCostEdgeContraction() == eQualificationSkip || edge->IsDisabled() || AllInvalid(edge) ||
      !selected || !other)
    return true;
  const bool valid =
      ValidateEdgeContraction(findings, edge, selected, other, m_pOptions && m_pOptions->allowMidpoint);
  if (m_bFailed) return false;
  if (!valid) return true;
  if (m_pOptions && m_pOptions->allowMidpoint) {
    // The midpoint's placement is stored whether or not it qualifies, so
    // the measures come after the whole-surface checks, as they did.
    const bool linked = EndPointsShareOnlyEdgeApexes(edge, selected, other);
    if (m_bFailed) return false;
    if (!linked) return true;
    RefuseRemovalsRepeatingElements(findings, selected, other);
    if (m_bFailed) return false;
    MeasureContractions(findings, edge, selected, other);
    return !m_bFailed;
  }
  // Most attempts fail on the limits: the measures come first, and the
  // whole-surface checks only decide among the kinds that passed them.
  MeasureContractions(findings, edge, selected, other);
  if (m_bFailed) return false;
  SGeoContractionMeasure& removeSelected = findings.kinds[SGeoAttemptFindings::kRemoveSelected];
  SGeoContractionMeasure& removeOther = findings.kinds[SGeoAttemptFindings::kRemoveOther];
  if (!removeSelected.qualified && !removeOther.qualified) return true;
  const bool linked = EndPointsShareOnlyEdgeApexes(edge, selected, other);
  if (m_bFailed) return false;
  if (!linked) {
    removeSelected.qualified = removeOther.qualified = false;
    return true;
  }
  if (removeSelected.qualified)
    removeSelected.qualified = RemovalMakesOnlyNewElements(selected, other, m_Selected, m_Other.neighbours);
  if (!m_bFailed && removeOther.qualified)
    removeOther.qualified = RemovalMakesOnlyNewElements(other, selected, m_Other, m_Selected.neighbours);
  return !m_bFailed;
}

void CGeoEdgeContraction::StoreFindings(const SGeoAttemptFindings& findings, CGeoEdge* edge, CGeoVertex* selected,
                                        CGeoVertex* other) {
  if (!findings.validated) return;
  edge->SetSelectedVertexRemovalValidity(findings.selectedValidity);
  edge->SetOtherVertexRemovalValidity(findings.otherValidity);
  edge->SetBothEndPointsRemovalValidity(findings.bothValidity);
  if (findings.selectedCannotRemove) selected->SetCannotRemoveFlag();
  if (findings.otherCannotRemove) other->SetCannotRemoveFlag();
  if (findings.midPointMethod != eMidPointCreationNone) edge->SetMidPointCreationMethod(findings.midPointMethod);
}

// Validity.

bool CGeoEdgeContraction::ValidateEdgeContraction2(CGeoEdge* edge, CGeoVertex* selected, CGeoVertex* other) {
  SGeoAttemptFindings findings;
  const bool valid = ValidateEdgeContraction(findings, edge, selected, other, true);
  StoreFindings(findings, edge, selected, other);
  return valid;
}

bool CGeoEdgeContraction::ValidateEdgeContraction(SGeoAttemptFindings& f, CGeoEdge* edge, CGeoVertex* selected,
                                                  CGeoVertex* other, bool withMidpoint) {
  if (edge->IsDisabled() || AllInvalid(edge)) return false;
  f.validated = true;
  f.selectedValidity = edge->GetSelectedVertexRemovalValidity();
  f.otherValidity = edge->GetOtherVertexRemovalValidity();
  f.bothValidity = edge->GetBothEndPointsRemovalValidity();
  if (selected->CannotRemove() && other->CannotRemove()) {
    f.selectedValidity = f.otherValidity = f.bothValidity = eValidityInvalid;
    return false;
  }
  if (selected->CannotRemove()) f.selectedValidity = eValidityInvalid;
  if (other->CannotRemove()) f.otherValidity = eValidityInvalid;

  if (f.selectedValidity != eValidityInvalid) {
    const bool removable = ValidateVertexRemovalRM4(selected, m_Selected);
    if (m_bFailed) return false;
    f.selectedValidity = Validity(removable);
    f.selectedCannotRemove = !removable;
  }
  if (f.otherValidity != eValidityInvalid) {
    const bool removable = ValidateVertexRemovalRM4(other, m_Other);
    if (m_bFailed) return false;
    f.otherValidity = Validity(removable);
    f.otherCannotRemove = !removable;
  }
  if (f.bothValidity != eValidityInvalid) {
    bool removable = false;
    if (f.selectedValidity == eValidityValid && f.otherValidity == eValidityValid) {
      // Only a midpoint removes both: without one the state stays as it is,
      // and the edge is valid through its single removals.
      if (!withMidpoint) return true;
      removable = ValidateVerticesRemovalRM2(selected, other);
      if (m_bFailed) return false;
    }
    f.bothValidity = Validity(removable);
  }
  return f.selectedValidity == eValidityValid || f.otherValidity == eValidityValid ||
         f.bothValidity == eValidityValid;
}

// A vertex that fails is marked for good: border vertices, vertices with
// fewer than three edges or faces, and fans that fold onto themselves.
// The caller marks it (StoreFindings), so that an evaluation changes nothing.
bool CGeoEdgeContraction::ValidateVertexRemovalRM4(CGeoVertex* vertex, SGeoNeighbourhood& n) {
  const bool removable = vertex->GetOutEdgesCount() >= 3 && vertex->GetOutEdgesNoMateCount() == 0 &&
                         CollectOutEdgesAndFaces(vertex, n) && n.faces.size() >= 3 && TryDisableVertexRM2(vertex, n);
  return removable && !m_bFailed;
}

bool CGeoEdgeContraction::WalkFan(const CGeoVertex* vertex, SGeoNeighbourhood& n) {
  const size_t count = vertex->GetOutEdgesCount();
  // Room for the whole fan; the sizes are set once the walk is done.
  n.fan.resize(count);
  n.faces.resize(count);
  n.ends.resize(count);
  n.ringApexes.resize(count);
  n.ringMateWalk.resize(count);
  CGeoHalfEdge** fan = n.fan.data();
  CGeoFace** faces = n.faces.data();
  CGeoVertex** ends = n.ends.data();
  CGeoVertex** apexes = n.ringApexes.data();
  CGeoHalfEdge** ringMates = n.ringMateWalk.data();
  size_t i = 0, mates = 0;
  bool closed = false, touching = false;
  CGeoHalfEdge* const first = vertex->GetFirstOutHalfEdgeRM();
  for (CGeoHalfEdge* h = first; h && i < count && h->GetStartVertex() == vertex;) {
    CGeoHalfEdge* across = h->GetNextHalfEdge();
    if (!across) break;
    CGeoVertex* end = across->GetStartVertex();
    fan[i] = h;
    faces[i] = h->GetFace();
    ends[i] = end;
    const CGeoHalfEdge* mate = h->GetMateRM();
    if (!mate || mate->GetEndVertex() != vertex || mate->GetStartVertex() != end || mate->GetMateRM() != h) {
      ++i;
      break;
    }
    CGeoVertex* apex = nullptr;
    if (CGeoHalfEdge* ringMate = across->GetMateRM()) {
      ringMates[mates++] = ringMate;
      // The ring mate's face is the cycle of its three half edges.
      const CGeoHalfEdge* next = ringMate->GetNextHalfEdge();
      apex = next->GetNextHalfEdge()->GetStartVertex();
      touching = touching || ringMate->GetStartVertex() == vertex || next->GetStartVertex() == vertex || apex == vertex;
    }
    apexes[i++] = apex;
    h = mate->GetNextHalfEdge();
    if (h == first) {
      closed = true;
      break;
    }
  }
  n.fan.resize(i);
  n.faces.resize(i);
  n.ends.resize(i);
  n.ringApexes.resize(i);
  n.ringMateWalk.resize(mates);
  n.ringMateFacesTouchTheVertex = touching;
  return closed;
}

namespace {

// Sorts a few pointers in place: a vertex has a handful of neighbours.
template <class T>
void SortFew(CGeoScratch<T*>& v) {
  if (v.size() > 16) {
    std::sort(v.begin(), v.end());
    return;
  }
  for (size_t i = 1; i < v.size(); ++i) {
    T* x = v[i];
    size_t j = i;
    for (; j > 0 && std::less<T*>()(x, v[j - 1]); --j) v[j] = v[j - 1];
    v[j] = x;
  }
}

// Whether no vertex comes twice; a vertex has a handful of neighbours.
bool AllDistinct(const CGeoScratch<CGeoVertex*>& v) {
  if (v.size() > 16) {
    std::vector<CGeoVertex*> sorted(v.begin(), v.end());
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
  }
  for (size_t i = 1; i < v.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (v[i] == v[j]) return false;
  return true;
}

}  // namespace

bool CGeoEdgeContraction::CollectOutEdgesAndFaces(CGeoVertex* vertex, SGeoNeighbourhood& n) {
  const size_t count = vertex->GetOutEdgesCount();
  if (WalkFan(vertex, n) && n.fan.size() == count) {
    // The face walk goes this way round. The out-edge walk would go the
    // other way from the same first out half edge, but only its edges' far
    // ends are wanted, and those are the fan's neighbours.
    n.outEdges.clear();
    n.neighboursDistinct = AllDistinct(n.ends);
    return true;
  }
  n.fan.clear();
  n.faces.clear();
  n.ends.clear();
  n.ringApexes.clear();
  n.ringMateWalk.clear();
  return GetOutEdges3(vertex, n.outEdges) && n.outEdges.size() == count && GetSurroundingFaces2(vertex, n.faces);
}

bool CGeoEdgeContraction::GetRing(CGeoVertex* vertex, CGeoVertex* start, SGeoNeighbourhood& n) {
  if (n.fan.empty()) return GetSurroundingVertices2(vertex, start, n.ring);
  // The ring walk starts at the out half edge towards start that the
  // out-edge walk meets first, and ends where it meets start again.
  const size_t count = n.ends.size();
  size_t j = 0;
  for (size_t k = 0;; k = (k == 0 ? count : k) - 1) {
    if (n.ends[k] == start) {
      j = k;
      break;
    }
    if (k == 1 || count == 1) {
      n.ring.clear();
      return false;
    }
  }
  n.ring.clear();
  n.ring.push_back(start);
  for (size_t k = j + 1;; ++k) {
    CGeoVertex* w = n.ends[k < count ? k : k - count];
    if (w == start) return true;
    n.ring.push_back(w);
  }
}

bool CGeoEdgeContraction::TryDisableVertexRM2(CGeoVertex* vertex, SGeoNeighbourhood& n) {
  if (n.faces.empty() && !GetSurroundingFaces2(vertex, n.faces)) return false;
  if (!n.ringMatesCollected && !GetVertexSurroundingHalfEdgesMate2(vertex, n)) return false;
  if (!n.fan.empty() && !n.ringMateFacesTouchTheVertex) return true;
  return !RingMateOnFaces(n.ringMateWalk, n.faces, vertex);
}

// A half edge lies on the face it was linked into, so a ring mate is a half
// edge of a fan face exactly when its face is one of the fan's. Every face of
// the fan has its vertex as a corner: a ring mate's face without it is none
// of them.
bool CGeoEdgeContraction::RingMateOnFaces(std::span<CGeoHalfEdge* const> ringMates, std::span<CGeoFace* const> faces,
                                          const CGeoVertex* corner) {
  bool sorted = false;
  for (const CGeoHalfEdge* mate : ringMates) {
    const CGeoFace* face = mate->GetFace();
    if (!face->InTriangleFace(corner)) continue;
    if (faces.size() <= 16) {  // a fan of a few: face by face
      if (std::find(faces.begin(), faces.end(), face) != faces.end()) return true;
      continue;
    }
    if (!sorted) {
      m_SortedFaces.assign(faces.begin(), faces.end());
      std::sort(m_SortedFaces.begin(), m_SortedFaces.end());
      sorted = true;
    }
    if (std::binary_search(m_SortedFaces.begin(), m_SortedFaces.end(), face)) return true;
  }
  return false;
}

bool CGeoEdgeContraction::GetVertexSurroundingHalfEdgesMate2(CGeoVertex* vertex, SGeoNeighbourhood& n) {
  // Room for the ring mates and the half edges of the faces that replace the fan.
  n.ringMatesRoom = 4 * static_cast<size_t>(vertex->GetOutEdgesCount());
  n.ringMatesMapped = false;
  if (!n.fan.empty()) {
    // The fan's walk took them across the ring from the first out half
    // edge's face on, as the walk of the half edges opposite the vertex goes.
    // Each ring mate joins the ends of two neighbouring out half edges:
    // around a ring of three or more distinct vertices no two join the same.
    if (!(n.neighboursDistinct && n.fan.size() >= 3) && RepeatsAHalfEdge(n.ringMateWalk)) return false;
    n.ringMatesCollected = true;
    return true;
  }
  n.ringMateWalk.clear();
  CGeoHalfEdge* h = nullptr;
  CGeoHalfEdge* first = vertex->GetFirstSurroundingHalfEdgeRM(h);
  if (!first) return false;
  CGeoHalfEdge* opposite = first;
  const size_t bound = WalkBound(vertex);
  for (size_t steps = 0;; ++steps) {
    if (steps > bound) return false;
    if (CGeoHalfEdge* mate = opposite->GetMateRM()) n.ringMateWalk.push_back(mate);
    opposite = vertex->GetNextSurroundingHalfEdgeRM(h);
    if (!opposite || !h) return false;
    if (opposite == first) break;
  }
  // Two ring mates from the same start to the same end share a key: the
  // ring is tangled.
  if (RepeatsAHalfEdge(n.ringMateWalk)) return false;
  n.ringMatesCollected = true;
  return true;
}

bool CGeoEdgeContraction::RepeatsAHalfEdge(std::span<CGeoHalfEdge* const> halfEdges) {
  m_HalfEdgeEnds.clear();
  for (const CGeoHalfEdge* h : halfEdges) m_HalfEdgeEnds.emplace_back(h->GetStartVertex(), h->GetEndVertex());
  if (m_HalfEdgeEnds.size() <= 16) {  // a ring of a few: pair by pair
    for (size_t i = 1; i < m_HalfEdgeEnds.size(); ++i)
      for (size_t j = 0; j < i; ++j)
        if (m_HalfEdgeEnds[i] == m_HalfEdgeEnds[j]) return true;
    return false;
  }
  std::sort(m_HalfEdgeEnds.begin(), m_HalfEdgeEnds.end());
  return std::adjacent_find(m_HalfEdgeEnds.begin(), m_HalfEdgeEnds.end()) != m_HalfEdgeEnds.end();
}

void CGeoEdgeContraction::MapRingMates(SGeoNeighbourhood& n) {
  if (n.ringMatesMapped) return;
  n.ringMates.Reset(n.ringMatesRoom);
  for (CGeoHalfEdge* mate : n.ringMateWalk)
    n.ringMates.Add(GetHalfEdgeKey2(mate->GetStartVertex(), mate->GetEndVertex()), mate);
  n.ringMatesMapped = true;
}

// The ring mates of both end points but those on the edge's own faces; the
// set keeps the selected vertex's part only.
bool CGeoEdgeContraction::GetEdgeSurroundingHalfEdgesMate2(CGeoVertex* a, CGeoVertex* b) {
  m_EdgeRingMates.Reset(4 * static_cast<size_t>(a->GetOutEdgesCount() + b->GetOutEdgesCount()));
  m_SelectedEdgeRingMates.clear();
  MapRingMates(m_Selected);
  MapRingMates(m_Other);
  bool entered = true;
  m_Selected.ringMates.ForEach([&](ULONGLONG, CGeoHalfEdge* h) {
    if (!entered || h->GetEdgeRM()->InEdge(b)) return;
    entered = m_pGroup->AddSurroundingHalfEdge(h, &m_EdgeRingMates);
    m_SelectedEdgeRingMates.push_back(h);
  });
  m_Other.ringMates.ForEach([&](ULONGLONG, CGeoHalfEdge* h) {
    if (entered && !h->GetEdgeRM()->InEdge(a)) entered = m_pGroup->AddSurroundingHalfEdge(h, &m_EdgeRingMates);
  });
  return entered;
}

bool CGeoEdgeContraction::ValidateVerticesRemovalRM2(CGeoVertex* a, CGeoVertex* b) {
  if (a->GetOutEdgesNoMateCount() > 0 || b->GetOutEdgesNoMateCount() > 0) return false;
  if (!GetEdgeSurroundingHalfEdgesMate2(a, b)) return false;
  return !RingMateOnFaces(m_SelectedEdgeRingMates, m_Selected.faces, a) &&
         !RingMateOnFaces(m_SelectedEdgeRingMates, m_Other.faces, b);
}

bool CGeoEdgeContraction::GetOutEdges3(CGeoVertex* vertex, CGeoScratch<CGeoEdge*>& outEdges) {
  outEdges.clear();
  CGeoHalfEdge* first = vertex->GetFirstOutHalfEdgeRM();
  if (!first) return false;
  CGeoHalfEdge* h = first;
  bool crossed = false;
  if (!Poll()) return false;
  do {
    if (outEdges.size() >= vertex->GetOutEdgesCount()) return false;
    outEdges.push_back(h->GetEdgeRM());
    h = vertex->GetNextOutHalfEdgeRM(h, crossed);
    if (!h) return false;
  } while (h != first);
  return true;
}

bool CGeoEdgeContraction::GetSurroundingFaces2(CGeoVertex* vertex, CGeoScratch<CGeoFace*>& faces) {
  faces.clear();
  CGeoHalfEdge* h = nullptr;
  CGeoFace* first = vertex->GetFirstSurroundingFaceRM(h);
  if (!first) return false;
  CGeoFace* face = first;
  const size_t bound = WalkBound(vertex);
  do {
    if (faces.size() > bound) return false;
    faces.push_back(face);
    face = vertex->GetNextSurroundingFaceRM(h);
    if (!face || !h) return false;
  } while (face != first);
  return true;
}

bool CGeoEdgeContraction::GetSurroundingVertices2(CGeoVertex* vertex, CGeoVertex* start,
                                                  CGeoScratch<CGeoVertex*>& ring) {
  ring.clear();
  CGeoHalfEdge* h = vertex->GetSurroundingVertexOutHalfEdgeRM2(start);
  if (!h) return false;
  ring.push_back(start);
  bool crossed = false;
  const size_t bound = WalkBound(vertex);
  if (!Poll()) return false;
  for (;;) {
    if (ring.size() > bound) return false;
    CGeoVertex* w = vertex->GetNextSurroundingVertexRM(h, crossed);
    if (!w || !h) return false;
    if (w == start) return true;
    ring.push_back(w);
  }
}

bool CGeoEdgeContraction::GetNeighbours(CGeoVertex* vertex, SGeoNeighbourhood& n) {
  if (n.neighboursSorted) return true;
  CGeoScratch<CGeoVertex*>& neighbours = n.neighbours;
  neighbours.clear();
  if (!n.ends.empty()) {  // the fan's walk has them already
    neighbours.assign(n.ends.begin(), n.ends.end());
  } else if (!n.outEdges.empty()) {  // the validity walk has them already
    for (const CGeoEdge* e : n.outEdges) neighbours.push_back(e->GetOtherVertex(vertex));
  } else {
    CGeoHalfEdge* first = vertex->GetFirstOutHalfEdgeRM();
    if (!first || first->IsDisabled()) return false;
    CGeoHalfEdge* h = first;
    bool crossed = false;
    const size_t bound = WalkBound(vertex);
    do {
      if (neighbours.size() > bound) {
        neighbours.clear();
        return false;
      }
      neighbours.push_back(h->GetOtherVertex(vertex));
      h = vertex->GetNextOutHalfEdgeRM(h, crossed);
      if (!h) {
        neighbours.clear();
        return false;
      }
    } while (h != first);
  }
  SortFew(neighbours);
  n.neighboursSorted = true;
  return true;
}

bool CGeoEdgeContraction::EndPointsShareOnlyEdgeApexes(CGeoEdge* edge, CGeoVertex* a, CGeoVertex* b) {
  CGeoFace *f1 = nullptr, *f2 = nullptr;
  edge->GetEdgeFaces(f1, f2);
  if (!f1 || !f2) return false;
  const CGeoVertex* apex1 = ThirdCorner(f1, a, b);
  const CGeoVertex* apex2 = ThirdCorner(f2, a, b);
  if (!apex1 || !apex2 || apex1 == apex2) return false;
  if (!GetNeighbours(a, m_Selected) || !GetNeighbours(b, m_Other)) return false;
  const CGeoScratch<CGeoVertex*>& aNeighbours = m_Selected.neighbours;
  for (CGeoVertex* v : m_Other.neighbours)
    if (v != a && v != apex1 && v != apex2 && std::binary_search(aNeighbours.begin(), aNeighbours.end(), v))
      return false;
  return true;
}

void CGeoEdgeContraction::RefuseRemovalsRepeatingElements(const SGeoAttemptFindings& findings, CGeoVertex* selected,
                                                          CGeoVertex* other) {
  if (findings.selectedValidity == eValidityValid)
    m_Selected.removalRefused = !RemovalMakesOnlyNewElements(selected, other, m_Selected, m_Other.neighbours);
  if (!m_bFailed && findings.otherValidity == eValidityValid)
    m_Other.removalRefused = !RemovalMakesOnlyNewElements(other, selected, m_Other, m_Selected.neighbours);
}

bool CGeoEdgeContraction::RemovalMakesOnlyNewElements(CGeoVertex* removed, CGeoVertex* kept, SGeoNeighbourhood& n,
                                                      std::span<CGeoVertex* const> keptNeighbours) {
  if (n.faces.empty() && !GetSurroundingFaces2(removed, n.faces)) return false;
  // Each fan face without kept comes back on kept and its far side.
  m_NewSides.clear();
  if (!n.fan.empty()) {
    // The face of out half edge h has the corners removed, h's end and the
    // end of the out half edge before h; its far side is h's next.
    // The walk took the far corner across each side.
    const CGeoVertex* before = n.ends.back();
    for (size_t i = 0; i < n.fan.size(); ++i) {
      const CGeoVertex* end = n.ends[i];
      const bool withKept = end == kept || before == kept;
      before = end;
      if (withKept) continue;
      if (n.ringApexes[i] == kept) return false;
      m_NewSides.push_back(n.fan[i]->GetNextHalfEdge());
    }
  } else {
    for (const CGeoFace* face : n.faces) {
      if (face->InTriangleFace(kept)) continue;
      CGeoHalfEdge* side = FarSide(face, removed);
      if (!side) return false;
      // Within the group a face on kept lies across that side only when the
      // removed vertex has three faces that close a tetrahedron with it.
      if (side->GetOtherFaceApexVertex() == kept) return false;
      m_NewSides.push_back(side);
    }
  }
  CGeoMesh* mesh = m_pGroup->GetGeoMesh();
  const std::vector<CGeoVertex*>* coincident = mesh ? mesh->GetCoincidentVertices(*kept->GetPosition()) : nullptr;
  if (!coincident) return true;
  auto isNewNeighbour = [&](const CGeoVertex* v) {
    return v != kept && !std::binary_search(keptNeighbours.begin(), keptNeighbours.end(), v);
  };
  for (CGeoVertex* twin : *coincident) {
    if (twin == kept || twin->IsDisabled()) continue;
    if (!GetSurroundingFaces2(twin, m_CoincidentFaces)) return false;
    for (const CGeoFace* face : m_CoincidentFaces) {
      const CGeoHalfEdge* far = FarSide(face, twin);
      if (face->IsDisabled() || !far) return false;
      for (const CGeoHalfEdge* side : m_NewSides) {
        CGeoVertex* p = side->GetStartVertex();
        CGeoVertex* q = side->GetEndVertex();
        // The same face, or an edge from kept that the other group has.
        if (far->VertexPositionsAre(p, q)) return false;
        for (const CGeoVertex* v : {p, q})
          if (isNewNeighbour(v) && far->PositionInHalfEdge(v)) return false;
      }
    }
  }
  return true;
}

// Qualification.

bool CGeoEdgeContraction::QualifyEdgeContractionRM4(CGeoEdge* edge, CGeoVertex* selected, CGeoVertex* other) {
  SGeoAttemptFindings findings;
  findings.selectedValidity = edge->GetSelectedVertexRemovalValidity();
  findings.otherValidity = edge->GetOtherVertexRemovalValidity();
  findings.bothValidity = edge->GetBothEndPointsRemovalValidity();
  MeasureContractions(findings, edge, selected, other);
  if (m_bFailed) return false;
  if (findings.midPointMethod != eMidPointCreationNone) edge->SetMidPointCreationMethod(findings.midPointMethod);
  return ChooseContraction(findings, edge);
}

void CGeoEdgeContraction::MeasureContractions(SGeoAttemptFindings& f, CGeoEdge* edge, CGeoVertex* selected,
                                              CGeoVertex* other) {
  f.measured = true;
  SGeoContractionMeasure& removeSelected = f.kinds[SGeoAttemptFindings::kRemoveSelected];
  removeSelected.qualified = f.selectedValidity == eValidityValid && !m_Selected.removalRefused &&
                             QualifyVertexRemovalRM5(removeSelected.ratio, removeSelected.angle,
                                                     *other->GetPosition(), selected, other, m_Selected);
  if (m_bFailed) return;
  SGeoContractionMeasure& removeOther = f.kinds[SGeoAttemptFindings::kRemoveOther];
  removeOther.qualified = f.otherValidity == eValidityValid && !m_Other.removalRefused &&
                          QualifyVertexRemovalRM5(removeOther.ratio, removeOther.angle, *selected->GetPosition(),
                                                  other, selected, m_Other);
  if (m_bFailed) return;
  // The edge gives the midpoint again when it is contracted.
  if (m_pOptions->allowMidpoint && f.bothValidity == eValidityValid) {
    SGeoContractionMeasure& midPoint = f.kinds[SGeoAttemptFindings::kMidPoint];
    D3DXVECTOR3 position(0.0f, 0.0f, 0.0f);
    midPoint.qualified = QualifyOptimalMidPointEdgeContractionRM4(midPoint.ratio, midPoint.angle, position, edge,
                                                                  selected, other, f.midPointMethod);
  }
}

// The kinds in the order they are weighed: at equal cost the first wins.
static constexpr EQualificationStatus kContractionKinds[SGeoAttemptFindings::kKinds] = {
    eQualificationRemoveSelectedVertex, eQualificationRemoveOtherVertex, eQualificationOptimalMidPoint};

bool CGeoEdgeContraction::ChooseContraction(const SGeoAttemptFindings& f, CGeoEdge* edge) {
  EQualificationStatus kind = eQualificationReset;
  float cost = 0.0f;
  if (!CheapestContraction(kind, cost, f, edge)) return false;
  edge->SetLowestCostEdgeContraction(kind, cost);
  return true;
}

bool CGeoEdgeContraction::CheapestContraction(EQualificationStatus& kind, float& cost, const SGeoAttemptFindings& f,
                                              CGeoEdge* edge) {
  const bool small = EdgeTrianglesAreaTest(edge);
  bool qualified = false;
  for (int k = 0; k < SGeoAttemptFindings::kKinds; ++k) {
    const SGeoContractionMeasure& m = f.kinds[k];
    // Edges with a large face only move when the change is slight.
    if (!m.qualified || !(small || (m.ratio <= 2.0f && m.angle <= 2.0f))) continue;
    const float c = ComputeRemovalCost(m.ratio, m.angle);
    if (qualified && !(c < cost)) continue;
    cost = c;
    kind = kContractionKinds[k];
    qualified = true;
  }
  return qualified;
}

// Whether the edge's faces are no larger than the face-area factor times the
// mean area of the job's triangles.
bool CGeoEdgeContraction::EdgeTrianglesAreaTest(CGeoEdge* edge) {
  const DWORD count = m_pThread ? m_pThread->GetCurrentThreadOutputTrianglesCount() : 0;
  if (count == 0) return true;
  const float mean = static_cast<float>(m_pThread->GetTotalActiveTrianglesArea() / count);
  const float limit = mean * m_pOptions->faceAreaFactor;
  CGeoFace *f1 = nullptr, *f2 = nullptr;
  edge->GetEdgeFaces(f1, f2);
  for (const CGeoFace* f : {f1, f2})
    if (f && f->GetTriangleArea() > limit) return false;
  return true;
}

bool CGeoEdgeContraction::QualifyVertexRemovalRM5(float& areaChangeRatio, float& normalAngleChange,
                                                  const D3DXVECTOR3& newPosition, CGeoVertex* removed,
                                                  CGeoVertex* kept, SGeoNeighbourhood& n) {
  areaChangeRatio = normalAngleChange = 0.0f;
  if (n.ring.empty() && !GetRing(removed, kept, n)) return false;
  if (n.faces.empty() && !GetSurroundingFaces2(removed, n.faces)) return false;
  if (!ComputeLargestOldNewFacesDeltaNormalAngle(normalAngleChange, newPosition, removed, kept, n))
    return false;
  float oldArea = 0.0f, smallest = 0.0f;
  double newArea = 0.0;
  return ComputeSurroundingFacesArea(oldArea, n.faces, nullptr, nullptr) &&
         ComputeNewFanArea(newArea, smallest, newPosition, n.ring, &n.newAreas) &&
         AreaChangeWithinLimit(areaChangeRatio, oldArea, newArea, smallest);
}

bool CGeoEdgeContraction::QualifyOptimalMidPointEdgeContractionRM4(float& areaChangeRatio, float& normalAngleChange,
                                                                   D3DXVECTOR3& midPoint, CGeoEdge*, CGeoVertex* a,
                                                                   CGeoVertex* b, EMidPointCreationMethod& method) {
  areaChangeRatio = normalAngleChange = 0.0f;
  midPoint = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  SGeoNeighbourhood& na = m_Selected;
  SGeoNeighbourhood& nb = m_Other;
  if (na.ring.empty() && !GetRing(a, b, na)) return false;
  if (nb.ring.empty() && !GetRing(b, a, nb)) return false;
  if (na.faces.empty() && !GetSurroundingFaces2(a, na.faces)) return false;
  if (nb.faces.empty() && !GetSurroundingFaces2(b, nb.faces)) return false;
  bool firstMethod = true;
  if (!ComputeOptimalMidPointPosition3(firstMethod, midPoint, a, b)) return false;
  method = firstMethod ? eMidPointCreationMethod1 : eMidPointCreationMethod2;
  float angleA = 0.0f, angleB = 0.0f;
  if (!ComputeLargestOldNewFacesDeltaNormalAngle(angleA, midPoint, a, b, na) ||
      !ComputeLargestOldNewFacesDeltaNormalAngle(angleB, midPoint, b, a, nb))
    return false;
  normalAngleChange = std::max(angleA, angleB);
  float oldA = 0.0f, oldB = 0.0f, smallestA = 0.0f, smallestB = 0.0f;
  double newA = 0.0, newB = 0.0;
  if (!ComputeSurroundingFacesArea(oldA, na.faces, nullptr, nullptr) ||
      !ComputeSurroundingFacesArea(oldB, nb.faces, a, b) || !ComputeNewFanArea(newA, smallestA, midPoint, na.ring) ||
      !ComputeNewFanArea(newB, smallestB, midPoint, nb.ring))
    return false;
  return AreaChangeWithinLimit(areaChangeRatio, oldA + oldB, newA + newB, std::min(smallestA, smallestB));
}

bool CGeoEdgeContraction::ComputeOptimalMidPointPosition3(bool& firstMethod, D3DXVECTOR3& midPoint, CGeoVertex* a,
                                                         CGeoVertex* b) {
  firstMethod = true;
  if (m_Selected.ring.size() < 4 || m_Other.ring.size() < 4) return false;
  if (a->GetVertexType() == eVertexTypeMidPoint && b->GetVertexType() == eVertexTypeMidPoint &&
      a->GetMidPointCreationMethod() == eMidPointCreationMethod1 &&
      b->GetMidPointCreationMethod() == eMidPointCreationMethod1)
    firstMethod = false;
  midPoint = (*a->GetPosition() + *b->GetPosition()) / 2.0f;
  return true;
}

bool CGeoEdgeContraction::ComputeLargestOldNewFacesDeltaNormalAngle(float& largest, const D3DXVECTOR3& newPosition,
                                                                   CGeoVertex* moved, CGeoVertex* kept,
                                                                   const SGeoNeighbourhood& n) {
  const CGeoScratch<CGeoFace*>& faces = n.faces;
  largest = 0.0f;
  if (faces.size() < 2) return false;
  // A face's turn in degrees falls as the cosine of its normals rises (as
  // acos does), every turn past a right angle counting as a reversal, so the
  // largest turn is that of the smallest cosine: one angle is taken, not one
  // per face. A face without a normal does not turn; a cosine that is not a
  // number (from positions that are not) is a reversal.
  float smallest = 1.0f;
  const size_t count = faces.size();
  // Fan face k has the corners moved, ends[k] and ends[k - 1], in that
  // order round it; a face met by other walks gives its corners itself.
  const bool fromFan = !n.fan.empty() && n.ends.size() == count;
  for (size_t k = 0; k < count; ++k) {
    const CGeoVertex* p = nullptr;
    const CGeoVertex* q = nullptr;
    if (fromFan) {
      p = n.ends[k];
      q = n.ends[k == 0 ? count - 1 : k - 1];
      if (p == kept || q == kept) continue;  // it goes with the edge
    } else {
      const CGeoFace* face = faces[k];
      if (face->InTriangleFace(kept)) continue;
      CGeoVertex* c[3];
      face->GetTriangleVertices(c[0], c[1], c[2]);
      const int i = c[0] == moved ? 0 : c[1] == moved ? 1 : 2;
      p = c[(i + 1) % 3];
      q = c[(i + 2) % 3];
    }
    float cosine = 1.0f;
    if (!ComputeOldNewTrianglesNormalsCosine(cosine, newPosition, p, q, moved)) continue;
    if (!(cosine >= 0.0f)) {
      largest = 180.0f;
      return largest <= m_pOptions->maxNormalAngle;
    }
    if (cosine <= m_fRefusedCosine) {
      largest = CosineTurn(cosine);
      return false;
    }
    smallest = std::min(smallest, cosine);
  }
  largest = CosineTurn(smallest);
  return !(largest > m_pOptions->maxNormalAngle);
}

float CGeoEdgeContraction::ComputeOldNewTrianglesDeltaNormalAngle(const D3DXVECTOR3& newPosition,
                                                                  const CGeoVertex* p, const CGeoVertex* q,
                                                                  const CGeoVertex* moved) {
  float c = 0.0f;
  if (!ComputeOldNewTrianglesNormalsCosine(c, newPosition, p, q, moved)) return 0.0f;
  return CosineTurn(c);
}

float CGeoEdgeContraction::CosineTurn(float c) {
  if (std::isnan(c)) return 180.0f;  // non-finite positions never qualify
  if (c == 0.0f) return 90.0f;
  if (c >= 1.0f) return 0.0f;
  if (c < 0.0f) return 180.0f;  // any turn past a right angle counts as a reversal
  return CosineDegrees(c);
}

bool CGeoEdgeContraction::ComputeOldNewTrianglesNormalsCosine(float& cosine, const D3DXVECTOR3& newPosition,
                                                              const CGeoVertex* p, const CGeoVertex* q,
                                                              const CGeoVertex* moved) {
  const D3DXVECTOR3& P = *p->GetPosition();
  const D3DXVECTOR3& Q = *q->GetPosition();
  const D3DXVECTOR3& V = *moved->GetPosition();
  D3DXVECTOR3 oldCross, newCross;
  const D3DXVECTOR3 pv = P - V, qv = Q - V, pn = P - newPosition, qn = Q - newPosition;
  D3DXVec3Cross(&oldCross, &pv, &qv);
  D3DXVec3Cross(&newCross, &pn, &qn);
  const float oldLength = D3DXVec3Length(&oldCross), newLength = D3DXVec3Length(&newCross);
  if (oldLength == 0.0f || newLength == 0.0f) return false;
  const D3DXVECTOR3 nOld = oldCross / oldLength, nNew = newCross / newLength;
  cosine = nOld == nNew ? 1.0f : RoundNormalsCosine(D3DXVec3Dot(&nOld, &nNew));
  return true;
}

float CGeoEdgeContraction::RoundNormalsCosine(float c) {
  if (c > 1.0f && c - 1.0f < 0.001f) c = 1.0f;
  if (c < -1.0f && std::fabs(c + 1.0f) < 0.01f) c = -1.0f;
  return c;
}

float CGeoEdgeContraction::CosineDegrees(float c) {
  return std::fabs(std::acos(std::clamp(c, -1.0f, 1.0f)) * 57.2957763671875f);
}

float CGeoEdgeContraction::ComputeRemovalCost(float areaChangeRatio, float normalAngleChange) {
  const long double cost =
      ((static_cast<long double>(areaChangeRatio) * 100.0L) / 2.0L + normalAngleChange / 12.0L) / 2.0L;
  return static_cast<float>(cost);
}

bool CGeoEdgeContraction::ComputeTriangleArea(float& area, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2,
                                              const D3DXVECTOR3& p3) {
  area = 0.0f;
  const D3DXVECTOR3 a = p1 - p2, b = p2 - p3, c = p3 - p1;
  return ::ComputeTriangleArea(area, D3DXVec3Length(&a), D3DXVec3Length(&b), D3DXVec3Length(&c));
}

// Sum of the current areas of the faces, leaving out those that have both
// skipA and skipB as corners.
bool CGeoEdgeContraction::ComputeSurroundingFacesArea(float& area, std::span<CGeoFace* const> faces,
                                                      const CGeoVertex* skipA, const CGeoVertex* skipB) {
  area = 0.0f;
  for (const CGeoFace* face : faces) {
    if (skipA && face->InTriangleFace(skipA, skipB)) continue;
    // The area the face took when it was made, as its corners never move;
    // only a face without one is measured again, to tell whether it has any.
    float faceArea = face->GetTriangleArea();
    if (faceArea == 0.0f && !face->ComputeTriangleArea(faceArea)) return false;
    area += faceArea;
  }
  return true;
}

bool CGeoEdgeContraction::ComputeNewFanArea(double& total, float& smallest, const D3DXVECTOR3& position,
                                            std::span<CGeoVertex* const> ring, CGeoScratch<float>* areas) {
  total = 0.0;
  smallest = 0.0f;
  if (areas) areas->clear();
  if (ring.size() < 3) return false;
  for (size_t k = 2; k < ring.size(); ++k) {
    float area = 0.0f;
    if (!ComputeTriangleArea(area, position, *ring[k]->GetPosition(), *ring[k - 1]->GetPosition()) || area == 0.0f)
      return false;  // a new triangle without area is never made
    if (areas) areas->push_back(area);
    total += area;
    if (smallest == 0.0f || area < smallest) smallest = area;
  }
  return true;
}

bool CGeoEdgeContraction::AreaChangeWithinLimit(float& areaChangeRatio, float oldArea, double newArea,
                                                float smallest) const {
  if (smallest == 0.0f) return false;
  areaChangeRatio = static_cast<float>(std::fabs(newArea - oldArea) / oldArea);
  return areaChangeRatio <= m_pOptions->maxAreaChangePercent / 100.0f;  // false for NaN
}

// Contraction. Once it begins it runs to its end without polling the job, so
// that a stop never leaves a contraction half done.

bool CGeoEdgeContraction::ContractEdgeQuick2(bool& contracted, CGeoEdge* edge, CGeoVertex* selected,
                                             CGeoVertex* other, CGeoVertex*& newVertex) {
  contracted = false;
  newVertex = nullptr;
  switch (edge->GetLowestCostEdgeContraction()) {
    case eQualificationRemoveSelectedVertex:
      newVertex = other;
      contracted = RemoveVertex3(selected, other, m_Selected);
      break;
    case eQualificationRemoveOtherVertex:
      newVertex = selected;
      contracted = RemoveVertex3(other, selected, m_Other);
      break;
    case eQualificationOptimalMidPoint:
      contracted = RemoveEdgeVertices2(newVertex, edge->GetOptimalMidPointPosition(), selected, other);
      if (contracted)
        newVertex->SetMidPointCreationMethod(edge->GetMidPointCreationMethod() == eMidPointCreationMethod1
                                                 ? eMidPointCreationMethod1
                                                 : eMidPointCreationMethod2);
      break;
    default:
      m_bFailed = true;
  }
  m_pGroup->GetHalfEdgesRMArray()->ReleaseRecycled();
  m_pGroup->GetEdgesRMArray()->ReleaseRecycled();
  m_pGroup->GetNewFacesArray()->ReleaseRecycled();
  // The pass reads the job's triangles between contractions.
  m_Counts.Report();
  return !m_bFailed;
}

bool CGeoEdgeContraction::RemoveVertex3(CGeoVertex* removed, CGeoVertex* kept, SGeoNeighbourhood& n) {
  MapRingMates(n);
  DisableVertexRM2(removed, n.faces);
  if (!CreateFanFaces(kept, removed, n)) CreateNewVertexSurroundingFaces3(kept, removed, kept, n.faces, n.ringMates);
  if (!CreateEdges(n.ringMates)) return false;
  removed->SetReplacingVertex(kept);
  return true;
}

bool CGeoEdgeContraction::RemoveEdgeVertices2(CGeoVertex*& midPointVertex, const D3DXVECTOR3& midPoint,
                                              CGeoVertex* a, CGeoVertex* b) {
  // The one step that can fail comes first, before the mesh changes.
  if (!CreateReplacingMidPointVertex(midPointVertex, a, b, midPoint)) return false;
  DisableVertexRM2(a, m_Selected.faces);
  DisableVertexRM2(b, m_Other.faces);
  CreateNewVertexSurroundingFaces3(midPointVertex, a, b, m_Selected.faces, m_EdgeRingMates);
  CreateNewVertexSurroundingFaces3(midPointVertex, b, a, m_Other.faces, m_EdgeRingMates);
  if (!CreateEdges(m_EdgeRingMates)) return false;
  a->SetReplacingVertex(midPointVertex);
  b->SetReplacingVertex(midPointVertex);
  // Its handle only shows the vertex: a handle that cannot be made is no
  // failure of the contraction.
  m_pGroup->GetGeoMesh()->CreateNewMidPointVertexHandle(midPointVertex, m_pOptions, m_pThread);
  return true;
}

// The midpoint vertex takes a's record in the drawn vertex buffer, and both
// a's and b's records move to the midpoint. When a record cannot be moved the
// contraction fails and the new vertex stays out of the mesh.
bool CGeoEdgeContraction::CreateReplacingMidPointVertex(CGeoVertex*& midPointVertex, CGeoVertex* a, CGeoVertex* b,
                                                        const D3DXVECTOR3& midPoint) {
  const D3DXVECTOR3 normal = (a->GetNormal() + b->GetNormal()) / 2.0f;
  const D3DVERTEX record = {midPoint.x,
                            midPoint.y,
                            midPoint.z,
                            normal.x,
                            normal.y,
                            normal.z,
                            (a->GetTextureU() + b->GetTextureU()) / 2.0f,
                            (a->GetTextureV() + b->GetTextureV()) / 2.0f};
  midPointVertex = m_pGroup->GetNewVerticesArray()->NewVertex();
  midPointVertex->Initialize(&record, a->GetVerticesMapIndex(), a->GetGeoMeshTrianglesIndex(), eVertexTypeMidPoint);
  midPointVertex->SetVertexHandleIndex(a->GetVertexHandleIndex());
  CGeoMesh* mesh = m_pGroup->GetGeoMesh();
  if (!mesh->SetUnlitVertexPosition(a->GetVerticesMapIndex(), &midPoint)) {
    midPointVertex->DisableRM(m_pOptions, nullptr);
    m_bFailed = true;
    return false;
  }
  if (!mesh->SetUnlitVertexPosition(b->GetVerticesMapIndex(), &midPoint)) {
    mesh->SetUnlitVertexPosition(a->GetVerticesMapIndex(), a->GetPosition());
    midPointVertex->DisableRM(m_pOptions, nullptr);
    m_bFailed = true;
    return false;
  }
  m_Counts.MadeVertices(1);
  return true;
}

bool CGeoEdgeContraction::CreateNewVertexSurroundingFaces3(CGeoVertex* newVertex, CGeoVertex* removed,
                                                           CGeoVertex* skip, std::span<CGeoFace* const> faces,
                                                           CGeoHalfEdgeMap& map) {
  if (faces.size() < 2) return false;
  for (const CGeoFace* face : faces) {
    if (face->InTriangleFace(skip)) continue;
    CGeoVertex* c[3];
    face->GetTriangleVertices(c[0], c[1], c[2]);
    for (CGeoVertex*& corner : c)
      if (corner == removed) {
        corner = newVertex;
        break;
      }
    m_pGroup->CreateFaceRM2(c[0], c[1], c[2], &map, m_pThread, &m_Counts);
  }
  return true;
}

bool CGeoEdgeContraction::CreateFanFaces(CGeoVertex* kept, CGeoVertex* removed, SGeoNeighbourhood& n) {
  const size_t count = n.fan.size();
  if (count < 3 || n.ring.size() != count || n.newAreas.size() != count - 2 || n.faces.size() != count) return false;
  size_t j = 0;  // the out half edge towards kept
  while (j < count && n.fan[j]->GetEndVertex() != kept) ++j;
  if (j == count) return false;
  // Face i has the corners removed, the end of out half edge i and that of
  // the one before it: with kept in removed's place it is the new triangle
  // (kept, ring[k], ring[k - 1]) for k = i - j. The faces of out half edges j
  // and j + 1 have kept as a corner and go with the edge.
  for (size_t i = 0; i < count; ++i) {
    const size_t k = (i + count - j) % count;
    if (k < 2) continue;
    CGeoVertex* c[3];
    n.faces[i]->GetTriangleVertices(c[0], c[1], c[2]);
    for (CGeoVertex*& corner : c)
      if (corner == removed) {
        corner = kept;
        break;
      }
    m_pGroup->CreateFaceRM2(c[0], c[1], c[2], &n.ringMates, m_pThread, &m_Counts, n.newAreas[k - 2]);
  }
  return true;
}

void CGeoEdgeContraction::DisableVertexRM2(CGeoVertex* vertex, std::span<CGeoFace* const> faces) {
  if (vertex->IsDisabled()) return;
  vertex->DisableRM(m_pOptions, nullptr);
  m_Counts.RemovedVertices(1);
  for (CGeoFace* face : faces) DisableFaceRM2(face);
  m_pGroup->GetGeoMesh()->SetVertexHandleDisplayProperties(vertex);
}

void CGeoEdgeContraction::DisableFaceRM2(CGeoFace* face) {
  if (face->IsDisabled()) return;
  face->DisableRM(nullptr);
  m_Counts.RemovedTriangle(face->GetTriangleArea());
  // The face and its half edges, the build's as well as those a contraction
  // made, go to the reduction pools for the faces of later contractions:
  // nothing reads them once the face is gone (the half edges across the fan
  // are paired anew by this contraction), and the fans of this contraction
  // are read before the pools hand them out again (ContractEdgeQuick2).
  CGeoHalfEdge* h = face->GetFirstHalfEdge();
  for (int k = 0; k < 3; ++k, h = h->GetNextHalfEdge()) {
    if (!h->IsDisabled()) {
      h->Disable(nullptr);
      m_Counts.RemovedHalfEdges(1);
      m_pGroup->GetHalfEdgesRMArray()->Recycle(h);
    }
    CGeoEdge* e = h->GetEdgeRM();
    if (e && !e->IsDisabled()) {
      e->DisableRM(nullptr);
      m_Counts.RemovedEdge(e->GetEdgeMagnitude());
      m_pGroup->ReleaseDisabledEdge(e);
    }
  }
  if (face->GetType() == eFaceTypeContraction)
    m_pGroup->GetNewFacesArray()->DeleteRenderedFace(face);
  else
    m_pGroup->GetOriginalFacesArray()->EraseRenderedFace(face);
  m_pGroup->GetNewFacesArray()->Recycle(face);
}

bool CGeoEdgeContraction::CreateEdges(CGeoHalfEdgeMap& map) {
  if (m_pGroup->CreateEdgesRM3(&map, m_pNextWave, m_pVisited, m_pOptions, m_pThread, &m_Counts)) return true;
  m_bFailed = true;
  return false;
}
