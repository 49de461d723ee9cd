// Building the connectivity of a triangle group.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "geo_test_support.h"

namespace {

// A fixture with nothing of its own: each test gets m_device from DeviceTest and hands it to every
// BuildGeoMesh call.
class GeoBuildTest : public DeviceTest {};

// One closed mesh with the counts its build must give. The vertex count is of welded corners, not
// of the mesh's vertex records.
struct SClosedCase {
  const char* name;
  SGeoTestMesh mesh;
  DWORD vertices, faces;
};

// Lets gtest print a case by its name in messages and test names, instead of dumping the struct's
// bytes.
void PrintTo(const SClosedCase& c, std::ostream* os) { *os << c.name; }

class GeoClosedMeshTest : public DeviceTest, public ::testing::WithParamInterface<SClosedCase> {};

// A closed mesh has every edge on two faces, so E = 3F/2. For the cube, F = 12 gives 18 edges. For
// the sphere, 12 * 7 + 2 = 86 vertices and 168 faces give 252 edges, and 86 - 252 + 168 = 2.
TEST_P(GeoClosedMeshTest, EveryHalfEdgeIsPairedAndNothingIsBorder) {
  const SClosedCase& c = GetParam();
  CGeoMesh geo;
  ASSERT_TRUE(BuildGeoMesh(geo, m_device.get(), c.mesh));
  ASSERT_EQ(geo.GetMaterialsCount(), 1u);
  const SGroupCounts counts = InspectGroup(*geo.GetGeoMeshTriangles(0));
  EXPECT_EQ(counts.vertices, c.vertices);
  EXPECT_EQ(geo.GetOriginalCurrentVerticesCount(), c.vertices);
  EXPECT_EQ(counts.faces, c.faces);
  // Whole-number division is exact here because F is even in both cases, e.g. 3 * 12 / 2 = 18.
  EXPECT_EQ(counts.edges, 3 * c.faces / 2);
  EXPECT_EQ(counts.borderEdges, 0u);
  EXPECT_EQ(counts.halfEdgesWithoutEdge, 0u);
  // With no border edge and no edge shared by three faces, no vertex may keep an unpaired out edge
  // or be marked as unremovable.
  for (DWORD i = 0; i < geo.GetOriginalCurrentVerticesCount(); ++i) {
    CGeoVertex* v = geo.GetGeoVertexArray()->GetAt(i);
    EXPECT_EQ(v->GetOutEdgesNoMateCount(), 0u);
    EXPECT_FALSE(v->CannotRemove());
  }
}

// The cube's 24 records weld into its 8 corners; the sphere's seam and pole
// records weld, and the pole triangles with two pole corners are skipped.
INSTANTIATE_TEST_SUITE_P(Meshes, GeoClosedMeshTest,
                         ::testing::Values(SClosedCase{"Cube", MakeCubeMesh(), 8, 12},
                                           SClosedCase{"Sphere", MakeSphereMesh(8, 12), 12 * 7 + 2, 2 * 12 * 7}),
                         [](const auto& info) { return std::string(info.param.name); });

// For columns = 4 and rows = 3 this gives 20 vertices and 24 faces. It then expects 20 + 24 - 1 =
// 43 edges and 2 * (4 + 3) = 14 border edges on the outline.
TEST_F(GeoBuildTest, OpenGridHasItsOutlineAsBorder) {
  const DWORD columns = 4, rows = 3;
  CGeoMesh geo;
  ASSERT_TRUE(BuildGeoMesh(geo, m_device.get(), MakeGridMesh(columns, rows)));
  const SGroupCounts counts = InspectGroup(*geo.GetGeoMeshTriangles(0));
  const DWORD vertices = (columns + 1) * (rows + 1), faces = 2 * columns * rows;
  EXPECT_EQ(counts.vertices, vertices);
  EXPECT_EQ(counts.faces, faces);
  EXPECT_EQ(counts.edges, vertices + faces - 1);  // a disc: V - E + F = 1
  EXPECT_EQ(counts.borderEdges, 2 * (columns + rows));
  EXPECT_EQ(counts.halfEdgesWithoutEdge, 0u);
  for (DWORD i = 0; i < vertices; ++i) {
    const CGeoVertex* v = geo.GetGeoVertexArray()->GetAt(i);
    const D3DXVECTOR3& p = *v->GetPosition();
    // Grid positions are whole numbers, so exact float compares find the outline.
    const bool onOutline = p.x == 0 || p.y == 0 || p.x == columns || p.y == rows;
    // An outline vertex is expected to count two out edges without a mate, and an inner one none.
    // The position in the message tells which vertex failed.
    EXPECT_EQ(v->GetOutEdgesNoMateCount(), onOutline ? 2u : 0u) << p.x << "," << p.y;
  }
}

// Two triangles on the edge (0, 1); the second runs it the other way or the same way.
TEST_F(GeoBuildTest, SharedEdgePairsWithEitherWinding) {
  // Both runs build four vertices and two faces. The faces share edge (0, 1) and have one free
  // corner each (2 and 3). 3 + 3 - 1 = 5 edges, four of them border.
  for (bool sameWinding : {false, true}) {
    SGeoTestMesh mesh;
    mesh.AddVertex(0, 0, 0);
    mesh.AddVertex(1, 0, 0);
    mesh.AddVertex(0, 1, 0);
    mesh.AddVertex(1, -1, 0);
    mesh.AddTriangle(0, 1, 2);
    if (sameWinding)
      mesh.AddTriangle(0, 1, 3);
    else
      mesh.AddTriangle(1, 0, 3);
    CGeoMesh geo;
    ASSERT_TRUE(BuildGeoMesh(geo, m_device.get(), mesh));
    const SGroupCounts counts = InspectGroup(*geo.GetGeoMeshTriangles(0));
    EXPECT_EQ(counts.edges, 5u) << sameWinding;
    EXPECT_EQ(counts.borderEdges, 4u) << sameWinding;
    CGeoFacesArray* faces = geo.GetGeoMeshTriangles(0)->GetOriginalFacesArray();
    CGeoHalfEdge* shared = faces->GetAt(0)->GetFirstHalfEdge();  // 0 -> 1
    // In both windings the shared half-edge must find its mate, and that mate must belong to the
    // second face.
    ASSERT_NE(shared->GetMate(), nullptr) << sameWinding;
    EXPECT_EQ(shared->GetMate()->GetFace(), faces->GetAt(1));
  }
}

// Three faces stand on the edge between vertices 0 and 1. The first two run it in opposite
// directions, and the third runs it as the first does.
TEST_F(GeoBuildTest, ThirdFaceOnAnEdgeMakesItsCornersUnremovable) {
  SGeoTestMesh mesh;
  for (float z : {0.0f, 1.0f}) mesh.AddVertex(0, 0, z);  // the edge: vertices 0 and 1
  mesh.AddVertex(1, 0, 0.5f);
  mesh.AddVertex(-1, 0, 0.5f);
  mesh.AddVertex(0, 1, 0.5f);
  mesh.AddTriangle(0, 1, 2);
  mesh.AddTriangle(1, 0, 3);
  mesh.AddTriangle(0, 1, 4);
  CGeoMesh geo;
  ASSERT_TRUE(BuildGeoMesh(geo, m_device.get(), mesh));
  CGeoMeshTriangles* group = geo.GetGeoMeshTriangles(0);
  const SGroupCounts counts = InspectGroup(*group);
  EXPECT_EQ(counts.faces, 3u);
  // All three faces stay in the group and are rendered, even though their shared edge is not a
  // plain two-sided one.
  EXPECT_EQ(group->GetOriginalFacesArray()->GetCurrentRenderedFacesCount(), 3u);
  // The three half-edges along (0, 1) are left without an edge.
  EXPECT_EQ(counts.halfEdgesWithoutEdge, 3u);
  // Keyed by source record rather than by position in the vertex array, so the expected map does
  // not depend on the order the build gives the vertices.
  std::map<DWORD, bool> cannotRemove;  // by source record
  for (DWORD i = 0; i < geo.GetOriginalCurrentVerticesCount(); ++i) {
    const CGeoVertex* v = geo.GetGeoVertexArray()->GetAt(i);
    cannotRemove[v->GetVerticesMapIndex()] = v->CannotRemove();
  }
  // The two ends of the shared edge and the third face's free corner 4 are held. Corners 2 and 3
  // of the first two faces stay removable.
  EXPECT_EQ(cannotRemove, (std::map<DWORD, bool>{{0, true}, {1, true}, {2, false}, {3, false}, {4, true}}));
}

// A vertex record at (x, y, 0), with normal (0, 0, 1) and texture coordinates (0, 0).
D3DVERTEX Corner(float x, float y) { return {x, y, 0, 0, 0, 1, 0, 0}; }

struct SDegenerateCase {
  const char* name;
  D3DVERTEX corners[3];
};

// One good triangle and one degenerate one, which is skipped.
TEST_F(GeoBuildTest, DegenerateTrianglesAreSkipped) {
  // A quiet NaN as a coordinate, for the case in which no comparison of positions holds.
  const float nan = std::nanf("");
  const SDegenerateCase cases[] = {
      {"RepeatedPosition", {Corner(0, 0), Corner(1, 0), Corner(1, 0)}},
      {"Collinear", {Corner(0, 0), Corner(1, 0), Corner(2, 0)}},
      {"MinusZeroRepeatsZero", {Corner(0, 0), Corner(-0.0f, 0), Corner(5, 5)}},
      {"NotANumber", {Corner(0, 0), Corner(nan, 0), Corner(5, 5)}},
  };
  for (const SDegenerateCase& c : cases) {
    SGeoTestMesh mesh;
    // The good triangle sits at z = 1, so it shares no position with the corners pushed next as
    // records 3 to 5.
    const DWORD a = mesh.AddVertex(0, 0, 1), b = mesh.AddVertex(1, 0, 1), d = mesh.AddVertex(0, 1, 1);
    mesh.AddTriangle(a, b, d);
    // The case's three corners are pushed as they are, without AddVertex.
    for (const D3DVERTEX& v : c.corners) mesh.vertices.push_back(v);
    mesh.AddTriangle(3, 4, 5);
    mesh.AddTriangle(0, 1, 99);  // an index past the buffer
    CGeoMesh geo;
    // The build still succeeds. Only the good triangle is counted: one face with its three edges.
    ASSERT_TRUE(BuildGeoMesh(geo, m_device.get(), mesh)) << c.name;
    const SGroupCounts counts = InspectGroup(*geo.GetGeoMeshTriangles(0));
    EXPECT_EQ(counts.faces, 1u) << c.name;
    EXPECT_EQ(counts.edges, 3u) << c.name;
  }
}

// Welding looks at positions only: records that differ in normal and texture
// coordinates are one vertex, while 0.0 and -0.0 stay apart.
TEST_F(GeoBuildTest, RecordsWeldByPositionOnly) {
  // The second triangle (4, 5, 3) runs (1, 0), (1, 1), then (±0, 1). With +0.0, records 3 and 4
  // weld to c and b, giving 4 vertices and a shared edge, so 5 edges with 4 border. With -0.0,
  // record 3 stays apart, giving 5 vertices and no shared edge, so 6 border edges.
  for (bool minusZero : {false, true}) {
    SGeoTestMesh mesh;
    const DWORD a = mesh.AddVertex(0, 0, 0), b = mesh.AddVertex(1, 0, 0), c = mesh.AddVertex(0, 1, 0);
    mesh.AddTriangle(a, b, c);
    mesh.AddVertex(minusZero ? -0.0f : 0.0f, 1, 0);
    mesh.AddVertex(1, 0, 0);
    mesh.AddVertex(1, 1, 0);
    // Record 3 gets another normal and record 4 another u coordinate. Neither stops them welding.
    mesh.vertices[3].nx = mesh.vertices[4].tu = 0.5f;
    mesh.AddTriangle(4, 5, 3);
    CGeoMesh geo;
    ASSERT_TRUE(BuildGeoMesh(geo, m_device.get(), mesh));
    const SGroupCounts counts = InspectGroup(*geo.GetGeoMeshTriangles(0));
    EXPECT_EQ(counts.vertices, minusZero ? 5u : 4u);
    EXPECT_EQ(counts.borderEdges, minusZero ? 6u : 4u);
  }
}

// A vertex but no triangle: the build still succeeds and leaves a group that is ready for
// rendering with zero faces.
TEST_F(GeoBuildTest, EmptyIndexListGivesAReadyEmptyGroup) {
  SGeoTestMesh mesh;
  mesh.AddVertex(0, 0, 0);
  CGeoMesh geo;
  ASSERT_TRUE(BuildGeoMesh(geo, m_device.get(), mesh));
  CGeoMeshTriangles* group = geo.GetGeoMeshTriangles(0);
  EXPECT_TRUE(group->IsReadyForRendering());
  EXPECT_EQ(group->GetOriginalFacesArray()->GetCurrentFacesCount(), 0u);
}

// The vertex at grid point (i, j), found by position.
CGeoVertex* GridVertex(CGeoMesh& geo, float i, float j) {
  // A linear scan with exact float compares. It returns the first vertex at (i, j), or null when
  // none lies there.
  for (DWORD k = 0; k < geo.GetOriginalCurrentVerticesCount(); ++k) {
    CGeoVertex* v = geo.GetGeoVertexArray()->GetAt(k);
    if (v->GetPosition()->x == i && v->GetPosition()->y == j) return v;
  }
  return nullptr;
}

// Neighbours of v through the faces of the group.
std::multiset<CGeoVertex*> FaceNeighbours(CGeoMeshTriangles& group, const CGeoVertex* v) {
  // A set drops a neighbour met through two faces. The result is a multiset so that it compares
  // equal only to a walk that met each neighbour once.
  std::set<CGeoVertex*> found;
  CGeoFacesArray* faces = group.GetOriginalFacesArray();
  for (DWORD f = 0; f < faces->GetCurrentFacesCount(); ++f) {
    CGeoVertex* c[3];
    faces->GetAt(f)->GetTriangleVertices(c[0], c[1], c[2]);
    // Faces that do not have v as a corner are skipped.
    if (std::find(c, c + 3, v) == c + 3) continue;
    for (CGeoVertex* u : c)
      if (u != v) found.insert(u);
  }
  return {found.begin(), found.end()};
}

struct SWalkCase {
  const char* name;
  float i, j;
  size_t neighbours;
};

// On a 4 x 4 grid an inner point has 6 neighbours and a border point 4. The two corners differ, 2
// at (4, 0) and 3 at (0, 0), because a diagonal reaches only one of them.
TEST_F(GeoBuildTest, WalksRoundAVertexVisitEachNeighbourOnce) {
  CGeoMesh geo;
  ASSERT_TRUE(BuildGeoMesh(geo, m_device.get(), MakeGridMesh(4, 4)));
  CGeoMeshTriangles& group = *geo.GetGeoMeshTriangles(0);
  const SWalkCase cases[] = {{"Interior", 2, 2, 6}, {"Border", 2, 0, 4}, {"Corner", 4, 0, 2}, {"Corner", 0, 0, 3}};
  for (const SWalkCase& c : cases) {
    CGeoVertex* v = GridVertex(geo, c.i, c.j);
    ASSERT_NE(v, nullptr) << c.name;
    const std::multiset<CGeoVertex*> expected = FaceNeighbours(group, v);
    ASSERT_EQ(expected.size(), c.neighbours) << c.name;

    std::multiset<CGeoVertex*> byOutHalfEdges;
    CGeoHalfEdge* first = v->GetFirstOutHalfEdgeRM();
    bool crossed = false;
    // A walk ends when it finds no next half-edge or comes back to its first. The size bound lets
    // a walk that never closes add at most one neighbour too many, so the compare then fails
    // instead of looping forever.
    for (CGeoHalfEdge* h = first; h && byOutHalfEdges.size() <= c.neighbours;) {
      byOutHalfEdges.insert(h->GetOtherVertex(v));
      h = v->GetNextOutHalfEdgeRM(h, crossed);
      if (h == first) break;
    }
    EXPECT_EQ(byOutHalfEdges, expected) << c.name;

    std::multiset<CGeoVertex*> bySurroundingVertices;
    // h starts null, is set by the first call and is carried into each next call along with
    // crossed.
    CGeoHalfEdge* h = nullptr;
    crossed = false;
    CGeoVertex* start = v->GetFirstSurroundingVertexRM(h);
    for (CGeoVertex* w = start; w && bySurroundingVertices.size() <= c.neighbours;) {
      bySurroundingVertices.insert(w);
      w = v->GetNextSurroundingVertexRM(h, crossed);
      if (w == start) break;
    }
    EXPECT_EQ(bySurroundingVertices, expected) << c.name;
  }
}

// The reduction's way of making faces: two new faces on one edge pair up on
// the reduced-mesh links only, and their edges are queued and their corners
// marked.
TEST_F(GeoBuildTest, FacesMadeByAContractionPairOnTheReducedMeshLinks) {
  // Vertices 0, 1 and 2 lie along y = 0 and vertex 3 at (1, 1). The build gives faces (0, 1, 3)
  // and (1, 2, 3).
  SGeoTestMesh mesh;
  for (float x : {0.0f, 1.0f, 2.0f}) mesh.AddVertex(x, 0, 0);
  mesh.AddVertex(1, 1, 0);
  mesh.AddTriangle(0, 1, 3);
  mesh.AddTriangle(1, 2, 3);
  CGeoMesh geo;
  ASSERT_TRUE(BuildGeoMesh(geo, m_device.get(), mesh));
  CGeoMeshTriangles* group = geo.GetGeoMeshTriangles(0);
  CGeoVertex* v[4];
  for (DWORD i = 0; i < 4; ++i) v[i] = geo.GetGeoVertexArray()->GetAt(i);

  CGeoHalfEdgeMap map;
  // Both new faces are entered in the same map before CreateEdgesRM3 runs over it. That is how the
  // second face's 2 -> 0 finds the first face's 0 -> 2.
  ASSERT_TRUE(group->CreateFaceRM2(v[0], v[2], v[3], &map, nullptr));
  ASSERT_TRUE(group->CreateFaceRM2(v[2], v[0], v[1], &map, nullptr));
  CGeoEdgeList queued;
  CGeoVisitedVertexMap visited;
  ASSERT_TRUE(group->CreateEdgesRM3(&map, &queued, &visited, nullptr, nullptr));
  // The new faces' edges 0-2, 2-3, 3-0, 0-1 and 1-2 are five distinct edges, all queued. All four
  // corners are marked visited.
  EXPECT_EQ(queued.size(), 5u);
  EXPECT_EQ(visited.size(), 4u);
  CGeoFace* made = group->GetNewFacesArray()->GetAt(0);
  CGeoHalfEdge* diagonal = made->GetFirstHalfEdge();  // 0 -> 2
  ASSERT_NE(diagonal->GetMateRM(), nullptr);
  EXPECT_EQ(diagonal->GetMateRM()->GetFace(), group->GetNewFacesArray()->GetAt(1));
  // The diagonal is paired only through GetMateRM: no edge object is made for it.
  EXPECT_EQ(diagonal->GetEdge(), nullptr);
  // The reduced-mesh links of v0 start at a contraction face, while its build links still start at
  // a source face.
  EXPECT_EQ(v[0]->GetFirstOutHalfEdgeRM()->GetFace()->GetType(), eFaceTypeContraction);
  EXPECT_EQ(v[0]->GetFirstOutHalfEdge()->GetFace()->GetType(), eFaceTypeSource);
  EXPECT_EQ(v[3]->GetOutEdgesNoMateCount(), 2u + 2u);  // the build's border edges and the new ones
  // The two faces made here count as rendered in the new-faces array.
  EXPECT_EQ(group->GetNewFacesArray()->GetCurrentRenderedFacesCount(), 2u);
}

}  // namespace
