// CGeoMeshTriangles: the half-edge structure of one material group of a
// connectivity mesh. The build welds the group's triangles into vertices (in
// the mesh's shared vertex pool), half edges, edges and faces, with every
// reduced-mesh link equal to the original one; the reduction then disables
// elements and takes new ones from the group's reduction pools.
#pragma once

#include <d3d8.h>
#include <d3dx8mesh.h>

#include <deque>
#include <vector>

#include "geo_keys.h"
#include "geo_pools.h"
#include "xfiledataobject.h"

class CDXDoc;
class CGeoMesh;
class CGroupedTrianglesVertexIndices;
class CMaterial;

// Vertices touched by the contractions of a reduction wave: a flag in each
// vertex, with the flagged vertices listed so that emptying the set between
// waves clears just those. The vertices must outlive the set.
class CGeoVisitedVertexMap {
 public:
  CGeoVisitedVertexMap() = default;
  CGeoVisitedVertexMap(const CGeoVisitedVertexMap&) = delete;
  CGeoVisitedVertexMap& operator=(const CGeoVisitedVertexMap&) = delete;
  ~CGeoVisitedVertexMap() { clear(); }
  size_t size() const { return m_Vertices.size(); }
  bool count(const CGeoVertex* v) const { return v->IsVisited(); }
  void insert(CGeoVertex* v) {
    if (v->IsVisited()) return;
    v->SetVisited(true);
    m_Vertices.push_back(v);
  }
  void clear() {
    for (CGeoVertex* v : m_Vertices) v->SetVisited(false);
    m_Vertices.clear();
  }

 private:
  std::vector<CGeoVertex*> m_Vertices;
};
// Elements made and taken away by a build or a contraction and not yet
// reported to the job: they go in one call per kind, so that the job's
// progress clock is read once per batch rather than once per element. The
// triangles' total area is summed here from the job's own, face by face in
// the order the faces come and go, so that the job ends with the very total
// that a report per face gives (its mean triangle area steers the
// reduction). Without a job nothing is counted.
class CGeoJobCounts {
 public:
  explicit CGeoJobCounts(CDXThread* thread) : m_pThread(thread) {}
  CGeoJobCounts(const CGeoJobCounts&) = delete;
  CGeoJobCounts& operator=(const CGeoJobCounts&) = delete;
  ~CGeoJobCounts() { Report(); }

  void MadeVertices(DWORD n) { m_dwMadeVertices += n; }
  void RemovedVertices(DWORD n) { m_dwRemovedVertices += n; }
  void MadeHalfEdges(DWORD n) { m_dwMadeHalfEdges += n; }
  void RemovedHalfEdges(DWORD n) { m_dwRemovedHalfEdges += n; }
  void MadeEdge(float length) {
    ++m_dwMadeEdges;
    m_dMadeEdgesLength += length;
  }
  void RemovedEdge(float length) {
    ++m_dwRemovedEdges;
    m_dRemovedEdgesLength += length;
  }
  void MadeTriangle(float area) {
    if (!TakeArea()) return;
    ++m_dwMadeTriangles;
    m_dArea += area;
  }
  void RemovedTriangle(float area) {
    if (!TakeArea()) return;
    ++m_dwRemovedTriangles;
    m_dArea += -static_cast<double>(area);
  }
  // Reports what was counted to the job and starts again.
  void Report();

 private:
  // Starts the area from the job's total; false without a job.
  bool TakeArea();

  CDXThread* m_pThread;
  DWORD m_dwMadeVertices = 0, m_dwRemovedVertices = 0;
  DWORD m_dwMadeHalfEdges = 0, m_dwRemovedHalfEdges = 0;
  DWORD m_dwMadeEdges = 0, m_dwRemovedEdges = 0;
  double m_dMadeEdgesLength = 0.0, m_dRemovedEdgesLength = 0.0;
  DWORD m_dwMadeTriangles = 0, m_dwRemovedTriangles = 0;
  bool m_bAreaTaken = false;
  double m_dArea = 0.0;
};

// Polls the job at the first call and then at every period-th: a stop is
// taken within period steps, and the job's state is not read at every step.
// Without a job it never stops.
class CGeoJobPoll {
 public:
  CGeoJobPoll(CDXThread* thread, DWORD period) : m_pThread(thread), m_dwPeriod(period) {}
  bool operator()();

 private:
  CDXThread* m_pThread;
  DWORD m_dwPeriod;
  DWORD m_dwLeft = 1;
};

// Edges waiting for their turn in a reduction wave.
using CGeoEdgeList = std::deque<CGeoEdge*>;

// A data object named "GeoMeshTriangles" and a sequence number, of the
// system's own template GUID_GeoMeshTriangles, once built.
class CGeoMeshTriangles : public CXFileDataObject {
 public:
  CGeoMeshTriangles();
  CGeoMeshTriangles(const CGeoMeshTriangles&) = delete;
  CGeoMeshTriangles& operator=(const CGeoMeshTriangles&) = delete;
  ~CGeoMeshTriangles() override;

  // Builds the group from the triangles of a 32-bit index list into the
  // records of a vertex buffer of D3DVERTEX (format 0x112). Triangles with an
  // index past the buffer, repeated corner positions or no area are skipped.
  // Without a material the group takes the default one.
  // False on a stop request (the buffer is unlocked) or a failed lock. When
  // the indices lie in cornersOwner, the build frees that list once it has
  // made the faces, before it pairs their half edges.
  bool Initialize3(DWORD nVertices, IDirect3DVertexBuffer8* vertices, DWORD nIndices, const DWORD* indices,
                   const D3DXMATERIAL* material, IDirect3DTexture8* texture, CGeoMesh* mesh, DWORD groupIndex,
                   REDUCTIONOPTIONS* options, CDXThread* thread, std::vector<DWORD>* cornersOwner = nullptr);
  // The same for a group of a scene mesh: its grouped triangle indices and
  // its scene material, which the group borrows when materialType is
  // eReferenceChild and otherwise copies and owns. The group's Direct3D
  // material, texture name and texture are the scene material's, which the
  // drawing and the write-back read; without a material the group has none
  // and takes the default one. False, with the group emptied, when indices
  // or mesh is NULL, the copy fails, or the build fails or stops.
  bool Initialize3(DWORD nVertices, IDirect3DVertexBuffer8* vertices, CGroupedTrianglesVertexIndices* indices,
                   CGeoMesh* mesh, DWORD groupIndex, CMaterial* material, EChildObjectType materialType,
                   REDUCTIONOPTIONS* options, CDXThread* thread);
  // The same on a 32-bit index list, as the mesh's build hands its groups.
  bool Initialize3(DWORD nVertices, IDirect3DVertexBuffer8* vertices, DWORD nIndices, const DWORD* indices,
                   CGeoMesh* mesh, DWORD groupIndex, CMaterial* material, EChildObjectType materialType,
                   REDUCTIONOPTIONS* options, CDXThread* thread, std::vector<DWORD>* cornersOwner = nullptr);
  // A new material with the colours, texture file and name of source; NULL
  // when it cannot be made.
  static CMaterial* CopyMaterial(CMaterial* source, CDXThread* thread);
  // Whether the build keeps the triangle of records i[0], i[1], i[2]: each
  // is one of the nRecords records, their positions differ and the triangle
  // has a finite area other than zero, which area receives.
  static bool KeepsTriangle(const D3DVERTEX* records, DWORD nRecords, const DWORD i[3], float& area);
  // Frees the group's content and its data object's; false, with the
  // connectivity freed, when the data object's content could not be.
  bool DestroyContent();
  // Frees the edge pools, as CGeoMesh::ReleaseEdges.
  void ReleaseEdges();

  // The vertex of a record: the welded one of its position, or a new one.
  // With counts, a new vertex is counted there instead of reported to the job.
  void CreateVertex(CGeoVertex*& vertex, const D3DVERTEX* record, DWORD recordIndex, WORD groupIndex,
                    CGeoVertexArray* pool, CGeoVertexMap* map, CDXThread* thread, CGeoJobCounts* counts = nullptr);
  // A source face on a, b, c with its three half edges.
  bool InitializeFaceWithHalfEdges2(CGeoVertex* a, CGeoVertex* b, CGeoVertex* c, CGeoHalfEdgeMap* map,
                                    CDXThread* thread);
  // A face made by a contraction, on the reduced-mesh links. With counts,
  // the face and its half edges are counted there instead of reported to
  // the job.
  // area, when not negative, is the triangle's area as the caller measured it.
  bool CreateFaceRM2(CGeoVertex* a, CGeoVertex* b, CGeoVertex* c, CGeoHalfEdgeMap* map, CDXThread* thread,
                     CGeoJobCounts* counts = nullptr, float area = -1.0f);
  // Pairs the half edges of the map into edges of the build.
  bool CreateEdges3(CDXThread* thread, CGeoHalfEdgeMap* map);
  // Pairs the half edges of the map into reduced-mesh edges; each new edge is
  // appended to edges and its end points entered in visited. It is a step of
  // a contraction, which once begun runs whole: it does not poll the job.
  // With counts, the new edges are counted there instead of reported.
  bool CreateEdgesRM3(CGeoHalfEdgeMap* map, CGeoEdgeList* edges, CGeoVisitedVertexMap* visited,
                      REDUCTIONOPTIONS* options, CDXThread* thread, CGeoJobCounts* counts = nullptr);
  // The queues of a reduction pass. An edge, the build's or one that a
  // contraction made, goes to the reduction edge pool once it is disabled and
  // waits in no queue: when the pass takes it off a queue disabled, or when a
  // contraction disables it after its turn. Handed out again, it is queued as
  // a new edge.
  void QueueEdge(CGeoEdgeList* queue, CGeoEdge* edge);
  // The edge at the front of the queue, taken off it; NULL for a disabled
  // one.
  CGeoEdge* TakeQueuedEdge(CGeoEdgeList* queue);
  // For a contraction that has disabled edge.
  void ReleaseDisabledEdge(CGeoEdge* edge);
  // Registers every border edge at its two end points.
  bool SetVerticesOutEdgesNoMate(CGeoEdgesArray* edges, CDXThread* thread);
  bool SetVerticesOutEdgesNoMate(const CGeoEdgeList* edges, CDXThread* thread);

  // Enters h under its key, or under the reversed key when that is free (a
  // mate of the same direction); false when both are taken.
  bool AddHalfEdge2(CGeoHalfEdge* h, CGeoHalfEdgeMap* map, ULONGLONG& key);
  bool AddSurroundingHalfEdge(CGeoHalfEdge* h, CGeoHalfEdgeMap* map);
  CGeoHalfEdge* FindHalfEdge2(const CGeoVertex* start, const CGeoVertex* end, const CGeoHalfEdgeMap* map) const;
  CGeoHalfEdge* FindMate2(const CGeoHalfEdge* h, const CGeoHalfEdgeMap* map) const;

  // Enabled elements; false on a stop request.
  bool GetNewVerticesCount(DWORD& count, CDXThread* thread);
  bool GetTrianglesCount(DWORD& count, CDXThread* thread);

  // Reduces the group by edge contraction towards the job's target, in
  // first-in-first-out waves; false when the job stops or a step fails.
  bool ReduceTrianglesCount(REDUCTIONOPTIONS* options, CDXThread* thread);
  bool ContractEdgesFirstInFirstOutOrder(REDUCTIONOPTIONS* options, CDXThread* thread);

  // Walks round a vertex on the reduced-mesh links for callers outside a
  // reduction pass. Each returns false when the job stops or no vertex is
  // given.
  //
  // found: one of the vertex's out edges has an id above edgeId, that is, was
  // made after that edge. When the out edges cannot be collected (the walk
  // does not close) the result is true with found false.
  bool CheckVertexWithThisWaveOutEdges(bool& found, DWORD edgeId, CGeoVertex* vertex, REDUCTIONOPTIONS* options,
                                       CDXThread* thread);
  // The vertex's ring of neighbours, from start round in the order of the
  // surrounding-vertex walk (border crossed); true when the ring closes.
  bool GetSurroundingVertices(CGeoVertex* vertex, CGeoVertex* start, std::vector<CGeoVertex*>& ring,
                              REDUCTIONOPTIONS* options, CDXThread* thread);
  // The same from the vertex's first surrounding vertex.
  bool GetSurroundingVertices(CGeoVertex* vertex, std::vector<CGeoVertex*>& ring, REDUCTIONOPTIONS* options,
                              CDXThread* thread);

  // Contraction measures that the reduction pass does not take.
  //
  // Both end points' rings of neighbours turn one way all round
  // (CGeoVertex::SurroundingEdgesEnclosedSurfaceConvex).
  static bool SurroundingEdgesEnclosedSurfaceConvex(CGeoVertex* a, CGeoVertex* b, REDUCTIONOPTIONS* options,
                                                    CDXThread* thread);
  // The older normal test of moving moved to newPosition: ring is moved's
  // ring of neighbours from kept (ring[0]); the faces (moved, ring[k - 1],
  // ring[k]) for k >= 2, those that do not vanish with the edge, turn their
  // normals by at most the options' maximum normal-angle change. ok is false
  // for a ring of fewer than 3 vertices, a triangle without a normal, or a
  // larger turn; largest is the largest turn measured. False on a stop
  // request or without options or vertices.
  static bool QualifyMidPointEdgeContractionVertexRemovalRM4(bool& ok, float& largest, CGeoVertex* moved,
                                                             CGeoVertex* kept, const std::vector<CGeoVertex*>& ring,
                                                             D3DXVECTOR3* newPosition, REDUCTIONOPTIONS* options,
                                                             CDXThread* thread);
  // The angle in degrees, 0 to 180, between the normals of triangle (moved,
  // p, q) before and after moved goes to newPosition. False when either
  // triangle has no normal (no area) or a position is not finite.
  static bool ComputeOldNewTrianglesNormalAngle(float& degrees, D3DXVECTOR3* newPosition, CGeoVertex* p,
                                                CGeoVertex* q, CGeoVertex* moved, REDUCTIONOPTIONS* options);
  // The volume of the pyramid on triangle (moved, p, q) with its apex at
  // newPosition, the triangle's sides taken at a tenth of their lengths (the
  // height as it is). False when the triangle has no area.
  static bool ComputePyramidVolume(float& volume, D3DXVECTOR3* newPosition, CGeoVertex* p, CGeoVertex* q,
                                   CGeoVertex* moved, REDUCTIONOPTIONS* options);
  // normal := cross(Pb - Pa, Pc - Pb), not normalised: the turn of the path
  // a, b, c. Always true.
  static bool ComputeTriangleNormal(D3DXVECTOR3& normal, const CGeoVertex* a, const CGeoVertex* b,
                                    const CGeoVertex* c);
  // The angle in degrees, 0 to 180, at b between the sides towards a and c:
  // exactly 0 or 180 when a lies on the line through b and c.
  static float ComputeAngle(const CGeoVertex* a, const CGeoVertex* b, const CGeoVertex* c);
  // The angle in degrees, 0 to 180, between the directions a to b and c to d.
  // Both angles are 0 when a side has no length or no finite direction.
  static float ComputeAngle(const CGeoVertex* a, const CGeoVertex* b, const CGeoVertex* c, const CGeoVertex* d);

  DWORD GetNextAvailableHalfEdgeIndex() { return m_dwNextAvailableHalfEdgeIndex++; }
  DWORD GetHalfEdgesCount() const { return m_dwHalfEdgesCount; }
  CGeoHalfEdge* GetHalfEdgeAt(DWORD i) const { return &m_pHalfEdges[i]; }
  CGeoFacesArray* GetOriginalFacesArray() { return &m_OriginalFaces; }
  CGeoEdgesArray* GetOriginalEdgesArray() { return &m_OriginalEdges; }
  CGeoEdgesArray* GetEdgesRMArray() { return &m_EdgesRM; }
  CGeoHalfEdgesArray* GetHalfEdgesRMArray() { return &m_HalfEdgesRM; }
  CGeoFacesArray* GetNewFacesArray() { return &m_NewFaces; }
  CGeoVertexArray* GetNewVerticesArray() { return &m_NewVertices; }
  CGeoMesh* GetGeoMesh() const { return m_pGeoMesh; }
  DWORD GetGeoMeshTrianglesIndex() const { return m_dwGeoMeshTrianglesIndex; }
  bool IsReadyForRendering() const { return m_bReadyForRendering; }
  bool IsReadyForRenderingRM() const { return m_bReadyForRenderingRM; }
  D3DXMATERIAL* Getd3dMaterial() { return &m_d3dMaterial; }
  IDirect3DTexture8* Getd3dTexture() const { return m_pd3dTexture; }
  // The scene material of a group built from a scene mesh, else NULL.
  CMaterial* GetMaterial() const { return m_pMaterial; }
  EChildObjectType GetMaterialChildObjectType() const { return m_eMaterialChildObjectType; }
  // The Material data object of its source's material list that the
  // group's material is (the scene material as the list holds it, or the
  // one that names a Direct3D mesh's material), borrowed for its name; NULL
  // when none names it. A Direct3D mesh written back names its materials
  // after these.
  CMaterial* GetMaterialObject() const { return m_pMaterialObject; }
  void SetMaterialObject(CMaterial* material) { m_pMaterialObject = material; }
  // A material that the group borrows from its source's list and that goes:
  // the group keeps a copy of its own, drawn and written back as the
  // material was (without one when the copy cannot be made, the group draws
  // its Direct3D copy of it). A Material object that named it and goes
  // names it no more.
  void LetGoOfMaterial(const CDataObjectSet& gone);
  // Vertices live in the mesh's pool: there is nothing to set. Always true.
  bool SetVertexAt(DWORD, CGeoVertex*) { return true; }

  // Edge line handles: one short line per edge of the mesh when they are
  // built (GetLiveEdges), lifted off the surface along the faces' normal, in
  // buffer pairs of at most kEdgesPerHandlesBuffer edges so that 16-bit
  // indices address them all.
  static constexpr DWORD kEdgesPerHandlesBuffer = 32767;
  bool CreateEdgesLineHandles(REDUCTIONOPTIONS* options, CDXThread* thread);
  // Fills one buffer pair with the lines of count edges.
  bool CreateEdgesLineHandlesVB(IDirect3DVertexBuffer8*& vb, IDirect3DIndexBuffer8*& ib, CGeoEdge* const* edges,
                                DWORD count, DWORD bufferIndex, REDUCTIONOPTIONS* options, CDXThread* thread);
  // The enabled edges, the build's in pool order, then those that
  // contractions made in rooms of their own: the edges of the reduced mesh.
  std::vector<CGeoEdge*> GetLiveEdges() const;
  bool ComputeEdgeLineHandleVerticesFS(CGeoEdge* edge, D3DVERTEX out[2], REDUCTIONOPTIONS* options,
                                       CDXThread* thread);
  DWORD GetEdgesHandlesBuffersCount() const { return m_dwEdgesHandlesBuffersCount; }
  // The edges the lines were built for, a slot each.
  DWORD GetEdgesHandlesEdgesCount() const { return m_dwEdgesHandlesEdgesCount; }
  DWORD GetEdgesHandlesVerticesCount() const { return m_dwEdgesHandlesVerticesCount; }
  IDirect3DVertexBuffer8* GetEdgesHandlesVB(DWORD i) const { return m_ppEdgesHandlesVB[i]; }
  IDirect3DIndexBuffer8* GetEdgesHandlesIB(DWORD i) const { return m_ppEdgesHandlesIB[i]; }
  // Releases the edge line handles, if any were made.
  void DestroyEdgesLineHandles();
  // Hides an edge's line (a degenerate line) and frees its slot; the next
  // CreateEdgeHandle gives the oldest freed slot to its edge, and the edge
  // that freed it keeps none. Releasing or rebuilding the lines forgets the
  // freed slots; with none CreateEdgeHandle makes nothing (false). An edge
  // without a slot has no line to hide: EraseEdgeHandle gives false.
  bool EraseEdgeHandle(CGeoEdge* edge);
  bool CreateEdgeHandle(CGeoEdge* edge, REDUCTIONOPTIONS* options, CDXThread* thread);
  // Draws the lines in the active-edges material: with one pass flag the
  // material's kind must match, with none they are drawn, with both not.
  HRESULT RenderEdgesLineHandlesOld(IDirect3DDevice8* device, int opaquePass, int transparentPass, CDXDoc* doc);
  // Six thin triangles just inside the face's edges, three strips of two.
  bool ComputeFaceHandleVerticesFS(CGeoFace* face, D3DVERTEX out[18], REDUCTIONOPTIONS* options, CDXThread* thread);

  // Drawing from the locked unlit vertices: the source faces, the new faces
  // (in the display options' colour when asked) and the active-edges
  // overlay, each part in the pass its material belongs to. RenderMesh is
  // for a group with a scene material, RenderMesh2 for one from a D3DX mesh.
  HRESULT Render2(DWORD nVertices, D3DVERTEX* vertices, IDirect3DDevice8* device, int opaquePass,
                  int transparentPass, CDXDoc* doc);
  HRESULT RenderMesh(DWORD nVertices, D3DVERTEX* vertices, IDirect3DDevice8* device, int opaquePass,
                     int transparentPass, CDXDoc* doc);
  HRESULT RenderMesh2(DWORD nVertices, D3DVERTEX* vertices, IDirect3DDevice8* device, int opaquePass,
                      int transparentPass, CDXDoc* doc);
  HRESULT RenderEdgesLineHandles(DWORD nVertices, D3DVERTEX* vertices, IDirect3DDevice8* device, int opaquePass,
                                 int transparentPass, CDXDoc* doc);

 protected:
  void ClearContent();

 private:
  // The triangle loop of the build, with the vertex buffer locked.
  bool BuildTriangles(const D3DVERTEX* records, DWORD nRecords, DWORD nIndices, const DWORD* indices,
                      CDXThread* thread, std::vector<DWORD>* cornersOwner);
  // The steps of the build and of a contraction on a table of half edges,
  // looked up by their vertices: CGeoHalfEdgeMap, or the build's
  // CGeoHalfEdgeLists.
  //
  // A source face, as InitializeFaceWithHalfEdges2; area, when not
  // negative, is the triangle's area as KeepsTriangle measured it.
  template <class Map>
  bool BuildFace(CGeoVertex* a, CGeoVertex* b, CGeoVertex* c, Map* map, CDXThread* thread, CGeoJobCounts* counts,
                 float area = -1.0f);
  // Pairs the half edges into edges of the build, as CreateEdges3.
  template <class Map>
  bool PairHalfEdges(CDXThread* thread, Map* map);
  // Links h as the cycle of face on the corners v and enters it in the map;
  // false, with the corners made unremovable, when an edge is already full.
  template <class Map>
  bool LinkFaceHalfEdges(CGeoFace* face, CGeoHalfEdge* const h[3], CGeoVertex* const v[3], Map* map);
  // Enters a face's three half edges; on a failure none stays entered.
  template <class Map>
  bool AddFaceHalfEdges(CGeoHalfEdge* const h[3], Map* map);
  // The mate of h, as FindMate2; entered tells whether h itself is in the map.
  template <class Map>
  CGeoHalfEdge* FindEntryAndMate(const CGeoHalfEdge* h, const Map* map, bool& entered) const;

  DWORD m_dwHalfEdgesCount;
  CGeoHalfEdge* m_pHalfEdges;
  DWORD m_dwNextAvailableHalfEdgeIndex;
  CGeoFacesArray m_OriginalFaces;
  CGeoEdgesArray m_OriginalEdges;
  CGeoMesh* m_pGeoMesh;
  DWORD m_dwGeoMeshTrianglesIndex;
  bool m_bReadyForRendering;
  CGeoEdgesArray m_EdgesRM;
  CGeoHalfEdgesArray m_HalfEdgesRM;
  CGeoFacesArray m_NewFaces;
  CGeoVertexArray m_NewVertices;
  bool m_bReadyForRenderingRM;
  IDirect3DVertexBuffer8** m_ppEdgesHandlesVB;
  DWORD m_dwEdgesHandlesBuffersCount;
  bool m_bEdgesHandlesCreated;
  DWORD m_dwEdgesHandlesVerticesCount;
  DWORD m_dwEdgesHandlesEdgesCount;
  IDirect3DIndexBuffer8** m_ppEdgesHandlesIB;
  CGeoEdgeList m_ErasedEdgesHandlesList;
  CMaterial* m_pMaterial;
  EChildObjectType m_eMaterialChildObjectType;
  CMaterial* m_pMaterialObject;
  D3DXMATERIAL m_d3dMaterial;
  IDirect3DTexture8* m_pd3dTexture;
};
