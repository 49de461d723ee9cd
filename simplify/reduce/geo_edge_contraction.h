// CGeoEdgeContraction: the contraction of edges of one material group, one
// attempt at a time. An attempt collects the neighbourhoods of the edge's two
// end points once; the validity tests, the qualification and the contraction
// itself share them.
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "geo_mesh_triangles.h"
#include "geo_scratch.h"

// The neighbourhood of one end point, as one attempt collects it. Every
// collection is filled at most once per attempt, by the first stage that
// needs it.
struct SGeoNeighbourhood {
  // The out half edges of a fan that one walk found consistent (see
  // CGeoEdgeContraction::WalkFan), in the order of the face walk; empty when
  // the collections below come from their own walks.
  CGeoScratch<CGeoHalfEdge*> fan;
  // Beside each out half edge of the fan: its end, and the far corner of the
  // face across the side opposite the vertex (NULL at a border), so that fan
  // face i has the corners vertex, ends[i] and ends[i - 1].
  CGeoScratch<CGeoVertex*> ends;
  CGeoScratch<CGeoVertex*> ringApexes;
  // From the fan: whether no vertex comes twice among its ends.
  bool neighboursDistinct = false;
  // The vertices joined to the vertex by an edge, sorted, once they are
  // needed (neighboursSorted).
  CGeoScratch<CGeoVertex*> neighbours;
  bool neighboursSorted = false;
  CGeoScratch<CGeoEdge*> outEdges;  // in the order of the out-half-edge walk
  CGeoScratch<CGeoFace*> faces;     // in the order of the face walk
  CGeoScratch<CGeoVertex*> ring;    // from the edge's other end point round the vertex
  // The areas of the triangles (other end point, ring[k], ring[k - 1]) for k
  // from 2, as the qualification of this end point's removal measured them.
  CGeoScratch<float> newAreas;
  CGeoScratch<CGeoHalfEdge*> ringMateWalk;  // mates of the half edges across the ring, in walk order
  bool ringMatesCollected = false;
  // From the fan: whether the face of a ring mate has the vertex as a corner
  // (only then may it be a face of the fan).
  bool ringMateFacesTouchTheVertex = false;
  // The same half edges by key, entered in walk order into a table sized for
  // ringMatesRoom entries: made only for a contraction, which pairs the new
  // half edges through it, or for the test of removing both end points.
  CGeoHalfEdgeMap ringMates;
  size_t ringMatesRoom = 0;
  bool ringMatesMapped = false;
  // Removing this end point onto the other would make a face or an edge
  // that the mesh has already: this attempt does not remove it.
  bool removalRefused = false;

  void Clear();
};

// One kind of contraction as an attempt measured it.
struct SGeoContractionMeasure {
  bool qualified = false;  // valid, not refused, and within the options' limits
  float ratio = 0.0f;      // area change ratio (a fraction)
  float angle = 0.0f;      // largest normal turn, degrees
};

// What an attempt found before it changes anything: the validity states of
// the edge and the end points found unremovable, as they are to be stored,
// and each kind of contraction's measures. The evaluation reads the mesh and
// writes none of it; the attempt then stores the findings and, when a kind
// qualifies, contracts.
struct SGeoAttemptFindings {
  bool validated = false;  // the validity states below are to be stored
  EValidityStatus selectedValidity = eValidityUnknown;
  EValidityStatus otherValidity = eValidityUnknown;
  EValidityStatus bothValidity = eValidityUnknown;
  bool selectedCannotRemove = false;
  bool otherCannotRemove = false;
  bool measured = false;  // the attempt came to the qualification
  static constexpr int kRemoveSelected = 0, kRemoveOther = 1, kMidPoint = 2, kKinds = 3;
  SGeoContractionMeasure kinds[kKinds];
  // How the midpoint was placed, once the qualification placed it.
  EMidPointCreationMethod midPointMethod = eMidPointCreationNone;
};

class CGeoEdgeContraction {
 public:
  // Edges that contractions create are appended to nextWave, and both their
  // end points entered in visited.
  CGeoEdgeContraction(CGeoMeshTriangles* group, CGeoEdgeList* nextWave, CGeoVisitedVertexMap* visited,
                      REDUCTIONOPTIONS* options, CDXThread* thread);

  // One attempt: validity, qualification, then the cheapest qualified
  // contraction. False only on failure (the job stopped, or a step of the
  // contraction could not be done); contracted tells whether it was done.
  bool AttemptEdgeContraction(bool& contracted, CGeoEdge* edge, CGeoVertex* selected, CGeoVertex* other);
  // Validity: may the selected vertex, the other vertex or both be removed
  // without breaking the mesh? Sets the edge's three validity states.
  bool ValidateEdgeContraction2(CGeoEdge* edge, CGeoVertex* selected, CGeoVertex* other);
  // Qualification: the cheapest valid removal within the options' limits,
  // stored in the edge with its cost (and midpoint).
  bool QualifyEdgeContractionRM4(CGeoEdge* edge, CGeoVertex* selected, CGeoVertex* other);
  // Carries out the edge's chosen contraction; newVertex is the vertex that
  // takes the removed vertex's place.
  bool ContractEdgeQuick2(bool& contracted, CGeoEdge* edge, CGeoVertex* selected, CGeoVertex* other,
                          CGeoVertex*& newVertex);

  // The walks of an attempt. False when the walk does not close or the job
  // stopped; Stopped() tells which.
  bool GetOutEdges3(CGeoVertex* vertex, CGeoScratch<CGeoEdge*>& outEdges);
  bool GetSurroundingVertices2(CGeoVertex* vertex, CGeoVertex* start, CGeoScratch<CGeoVertex*>& ring);
  bool Stopped() const { return m_bFailed; }

  // Makes each face of the removed vertex's fan that does not touch skip
  // again with newVertex in the removed vertex's corner, in the same order.
  // A fan of fewer than 2 faces answers false and makes nothing.
  bool CreateNewVertexSurroundingFaces3(CGeoVertex* newVertex, CGeoVertex* removed, CGeoVertex* skip,
                                        std::span<CGeoFace* const> faces, CGeoHalfEdgeMap& map);

  // Turn in degrees of the normal of triangle (moved, p, q) when moved goes
  // to newPosition: 0 for no turn or a degenerate triangle, 180 for any turn
  // past a right angle.
  static float ComputeOldNewTrianglesDeltaNormalAngle(const D3DXVECTOR3& newPosition, const CGeoVertex* p,
                                                      const CGeoVertex* q, const CGeoVertex* moved);
  // The cosine of that turn: exactly 1 when the unit normals are equal,
  // rounded as RoundNormalsCosine; false when either triangle has no normal.
  static bool ComputeOldNewTrianglesNormalsCosine(float& cosine, const D3DXVECTOR3& newPosition, const CGeoVertex* p,
                                                  const CGeoVertex* q, const CGeoVertex* moved);
  // A cosine of unit vectors that rounding took just past 1 (by less than
  // 0.001) or -1 (by less than 0.01) is taken as 1 or -1.
  static float RoundNormalsCosine(float c);
  // |acos(c)| in degrees, c first bounded to [-1, 1].
  static float CosineDegrees(float c);
  // The turn of ComputeOldNewTrianglesDeltaNormalAngle from the cosine of
  // the normals: 0 from 1 up, 180 below 0 and for not a number.
  static float CosineTurn(float c);
  // The largest cosine from 0 up whose turn passes the options' maximum
  // normal-angle change; -1 when none does.
  static float RefusedCosine(const REDUCTIONOPTIONS* options);
  // Lower is better: area change ratio (a fraction) and normal turn (degrees).
  static float ComputeRemovalCost(float areaChangeRatio, float normalAngleChange);
  static bool ComputeTriangleArea(float& area, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, const D3DXVECTOR3& p3);

 private:
  // False, and the attempt failed, once the job is to stop.
  bool Poll();
  // The first step of an attempt: reads the mesh and changes nothing; false
  // only when the job stopped.
  bool EvaluateAttempt(SGeoAttemptFindings& findings, CGeoEdge* edge, CGeoVertex* selected, CGeoVertex* other);
  // ValidateEdgeContraction2 into the findings; the removal of both end
  // points is tested only withMidpoint, as only a midpoint contraction needs
  // it.
  bool ValidateEdgeContraction(SGeoAttemptFindings& findings, CGeoEdge* edge, CGeoVertex* selected,
                               CGeoVertex* other, bool withMidpoint);
  // Stores the validity states, the unremovable end points and the
  // midpoint's placement that the findings hold.
  static void StoreFindings(const SGeoAttemptFindings& findings, CGeoEdge* edge, CGeoVertex* selected,
                            CGeoVertex* other);
  void ClearNeighbourhoods();

  // Validity.
  //
  // One walk round a vertex without border edges, along the face walk: true
  // when every out half edge's mate comes back the other way and names it
  // as its mate, and the walk closes within the vertex's edge count. Every
  // walk of an attempt then steps along the same cycle (the out-edge walk
  // the other way round), so the out edges, faces, ring mates and ring
  // follow from it without walking again.
  // The walk also gives the fan's faces, its neighbours (unsorted) and its
  // ring mates.
  static bool WalkFan(const CGeoVertex* vertex, SGeoNeighbourhood& n);
  // The out edges and faces of the vertex, from its fan when WalkFan finds
  // it consistent, else by their own walks; false when a walk does not close
  // or the out edges are not the vertex's count.
  bool CollectOutEdgesAndFaces(CGeoVertex* vertex, SGeoNeighbourhood& n);
  // The ring of the vertex from start, from its fan or by the ring walk.
  bool GetRing(CGeoVertex* vertex, CGeoVertex* start, SGeoNeighbourhood& n);
  bool ValidateVertexRemovalRM4(CGeoVertex* vertex, SGeoNeighbourhood& n);
  bool ValidateVerticesRemovalRM2(CGeoVertex* a, CGeoVertex* b);
  bool TryDisableVertexRM2(CGeoVertex* vertex, SGeoNeighbourhood& n);
  // Whether one of the ring mates lies on one of the faces, the fan of
  // corner: a fan face then lies across a ring edge from another, and the fan
  // would fold onto itself.
  bool RingMateOnFaces(std::span<CGeoHalfEdge* const> ringMates, std::span<CGeoFace* const> faces,
                       const CGeoVertex* corner);
  bool GetVertexSurroundingHalfEdgesMate2(CGeoVertex* vertex, SGeoNeighbourhood& n);
  // Enters the collected ring mates in n.ringMates, once per attempt.
  static void MapRingMates(SGeoNeighbourhood& n);
  // Whether two of the half edges join the same start to the same end.
  bool RepeatsAHalfEdge(std::span<CGeoHalfEdge* const> halfEdges);
  bool GetEdgeSurroundingHalfEdgesMate2(CGeoVertex* a, CGeoVertex* b);
  bool GetSurroundingFaces2(CGeoVertex* vertex, CGeoScratch<CGeoFace*>& faces);
  // Every vertex joined to vertex by an edge, sorted, into n.neighbours once
  // per attempt: from its out edges when they were collected, else by a walk
  // round it; false when that walk does not close.
  bool GetNeighbours(CGeoVertex* vertex, SGeoNeighbourhood& n);
  // The end points' only common neighbours are the far corners of the
  // edge's two faces, so that no contraction of the edge joins two of the
  // group's edges into one (a tetrahedron passes: see below).
  bool EndPointsShareOnlyEdgeApexes(CGeoEdge* edge, CGeoVertex* a, CGeoVertex* b);
  // Refuses, for this attempt, each valid removal of one end point that
  // would make a face or an edge that the mesh has already.
  void RefuseRemovalsRepeatingElements(const SGeoAttemptFindings& findings, CGeoVertex* selected, CGeoVertex* other);
  // Whether the faces and edges that removing `removed` onto `kept` makes are
  // new to the whole mesh, every group of it. A face the group has already
  // comes back when the last tetrahedron of a closed part would fold; a face
  // or an edge that another group has comes back along a material seam,
  // where the groups' coincident vertices join them. keptNeighbours: kept's
  // neighbours in the group, sorted.
  bool RemovalMakesOnlyNewElements(CGeoVertex* removed, CGeoVertex* kept, SGeoNeighbourhood& n,
                                   std::span<CGeoVertex* const> keptNeighbours);

  // Qualification.
  //
  // Measures each valid kind of contraction into the findings.
  void MeasureContractions(SGeoAttemptFindings& findings, CGeoEdge* edge, CGeoVertex* selected, CGeoVertex* other);
  // The cheapest measured kind that the edge's faces allow (see
  // EdgeTrianglesAreaTest), with its cost; false when none is.
  bool CheapestContraction(EQualificationStatus& kind, float& cost, const SGeoAttemptFindings& findings,
                           CGeoEdge* edge);
  // Stores the cheapest kind in the edge; false when none qualifies.
  bool ChooseContraction(const SGeoAttemptFindings& findings, CGeoEdge* edge);
  bool EdgeTrianglesAreaTest(CGeoEdge* edge);
  bool QualifyVertexRemovalRM5(float& areaChangeRatio, float& normalAngleChange, const D3DXVECTOR3& newPosition,
                               CGeoVertex* removed, CGeoVertex* kept, SGeoNeighbourhood& n);
  bool QualifyOptimalMidPointEdgeContractionRM4(float& areaChangeRatio, float& normalAngleChange,
                                                D3DXVECTOR3& midPoint, CGeoEdge* edge, CGeoVertex* a,
                                                CGeoVertex* b, EMidPointCreationMethod& method);
  bool ComputeOptimalMidPointPosition3(bool& firstMethod, D3DXVECTOR3& midPoint, CGeoVertex* a, CGeoVertex* b);
  // The largest turn of a fan face of moved that survives (not on kept)
  // when moved goes to newPosition; false past the options' limit.
  bool ComputeLargestOldNewFacesDeltaNormalAngle(float& largest, const D3DXVECTOR3& newPosition, CGeoVertex* moved,
                                                 CGeoVertex* kept, const SGeoNeighbourhood& n);
  bool ComputeSurroundingFacesArea(float& area, std::span<CGeoFace* const> faces, const CGeoVertex* skipA,
                                   const CGeoVertex* skipB);
  // Total and smallest area of the fan (position, r[k], r[k-1]), k >= 2.
  // With areas, each triangle's area goes there too.
  bool ComputeNewFanArea(double& total, float& smallest, const D3DXVECTOR3& position,
                         std::span<CGeoVertex* const> ring, CGeoScratch<float>* areas = nullptr);
  // The area ratio within the options' limit, from the old and new totals.
  bool AreaChangeWithinLimit(float& areaChangeRatio, float oldArea, double newArea, float smallest) const;

  // Contraction.
  bool RemoveVertex3(CGeoVertex* removed, CGeoVertex* kept, SGeoNeighbourhood& n);
  // CreateNewVertexSurroundingFaces3 for the removal of one end point whose
  // fan was walked and whose ring holds kept once: each new face takes the
  // area that the qualification measured on its corners.
  bool CreateFanFaces(CGeoVertex* kept, CGeoVertex* removed, SGeoNeighbourhood& n);
  bool RemoveEdgeVertices2(CGeoVertex*& midPointVertex, const D3DXVECTOR3& midPoint, CGeoVertex* a, CGeoVertex* b);
  bool CreateReplacingMidPointVertex(CGeoVertex*& midPointVertex, CGeoVertex* a, CGeoVertex* b,
                                     const D3DXVECTOR3& midPoint);
  void DisableVertexRM2(CGeoVertex* vertex, std::span<CGeoFace* const> faces);
  void DisableFaceRM2(CGeoFace* face);
  // Joins the new half edges of the map to their mates with new edges.
  bool CreateEdges(CGeoHalfEdgeMap& map);

  CGeoMeshTriangles* m_pGroup;
  CGeoEdgeList* m_pNextWave;
  CGeoVisitedVertexMap* m_pVisited;
  REDUCTIONOPTIONS* m_pOptions;
  CDXThread* m_pThread;
  bool m_bFailed;
  // What the contraction under way makes and takes away, reported to the
  // job once it has ended.
  CGeoJobCounts m_Counts;
  // RefusedCosine of the options: a face that turns by it or less ends the
  // measure of a removal at once.
  float m_fRefusedCosine;

  SGeoNeighbourhood m_Selected;
  SGeoNeighbourhood m_Other;
  // Both end points' ring mates off the edge's faces, made anew by each
  // attempt that tests the removal of both.
  CGeoHalfEdgeMap m_EdgeRingMates;
  std::vector<CGeoHalfEdge*> m_SelectedEdgeRingMates;  // the selected vertex's part of them
  std::vector<CGeoFace*> m_SortedFaces;                 // scratch of RingMateOnFaces
  std::vector<CGeoHalfEdge*> m_NewSides;        // scratch of the repeated-element test
  CGeoScratch<CGeoFace*> m_CoincidentFaces;
  std::vector<std::pair<CGeoVertex*, CGeoVertex*>> m_HalfEdgeEnds;  // scratch of RepeatsAHalfEdge
};
