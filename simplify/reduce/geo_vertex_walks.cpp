// Walks round a vertex of a group on the reduced-mesh links, for callers
// outside a reduction pass: the same walks that an attempt makes.
#include "geo_edge_contraction.h"
#include "geo_mesh_triangles.h"
#include "qorcommon.h"

// Sets found when any out-edge of the vertex, as the contraction's own walk gathers them, has an
// id above edgeId. The walk gets no wave list and no visited map, so it only reads the links.
bool CGeoMeshTriangles::CheckVertexWithThisWaveOutEdges(bool& found, DWORD edgeId, CGeoVertex* vertex,
                                                        REDUCTIONOPTIONS* options, CDXThread* thread) {
  found = false;
  if (!vertex) return false;
  CGeoEdgeContraction walk(this, nullptr, nullptr, options, thread);
  CGeoScratch<CGeoEdge*> outEdges;
  // A walk that fails returns false only when it reports Stopped(); any other failure returns true
  // with found left false.
  if (!walk.GetOutEdges3(vertex, outEdges)) return !walk.Stopped();
  for (const CGeoEdge* e : outEdges)
    if (e && e->GetEdgeId() > edgeId) found = true;
  return true;
}

bool CGeoMeshTriangles::GetSurroundingVertices(CGeoVertex* vertex, CGeoVertex* start, std::vector<CGeoVertex*>& ring,
                                               REDUCTIONOPTIONS* options, CDXThread* thread) {
  ring.clear();
  if (!vertex || !start) return false;
  CGeoEdgeContraction walk(this, nullptr, nullptr, options, thread);
  CGeoScratch<CGeoVertex*> walked;
  // True only when the walk round the vertex from start closes; ring still gets the vertices
  // walked before an open end.
  const bool closed = walk.GetSurroundingVertices2(vertex, start, walked);
  ring.assign(walked.begin(), walked.end());
  return closed;
}

// The same walk, started at the vertex's first surrounding vertex on the reduced-mesh links, which
// also sets h.
bool CGeoMeshTriangles::GetSurroundingVertices(CGeoVertex* vertex, std::vector<CGeoVertex*>& ring,
                                               REDUCTIONOPTIONS* options, CDXThread* thread) {
  ring.clear();
  if (!vertex) return false;
  CGeoHalfEdge* h = nullptr;
  CGeoVertex* first = vertex->GetFirstSurroundingVertexRM(h);
  if (!first) {
    DEBUG_TRACE("\nInfo: Vertex with no first surrounding vertex.");
    return false;
  }
  CGeoEdgeContraction walk(this, nullptr, nullptr, options, thread);
  CGeoScratch<CGeoVertex*> walked;
  const bool closed = walk.GetSurroundingVertices2(vertex, first, walked);
  ring.assign(walked.begin(), walked.end());
  if (closed) return true;
  // A stop request ends the walk early and is not traced as a ring without a next vertex.
  if (!walk.Stopped()) DEBUG_TRACE("\nInfo: Vertex with no next surrounding vertex.");
  return false;
}
