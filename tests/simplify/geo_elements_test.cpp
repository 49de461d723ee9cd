// Connectivity elements: edges' half-edge slots, border registration, ids,
// the job's counters as elements are disabled, and the info texts.
#include <gtest/gtest.h>
#include <job_threads.h>

#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "geo_pools.h"

namespace {

// A vertex record at the origin with normal +z, used to re-initialise vertex 0 over and over in
// the thread test.
const D3DVERTEX kOrigin{0, 0, 0, 0, 0, 1, 0, 0};

// A triangle a, b, c with its half edges; edges are added by the tests.
struct STriangle {
  CGeoVertex v[3];
  CGeoHalfEdge h[3];
  CGeoFace face;
  STriangle() {
    // The corners (0,0), (3,0) and (0,4) make a 3-4-5 right triangle, so half edge 0 is 3 long,
    // half edge 1 is 5, half edge 2 is 4, and the area is 6, which are the numbers the tests
    // check.
    const D3DVERTEX records[3] = {{0, 0, 0, 0, 0, 1, 0, 0}, {3, 0, 0, 0, 0, 1, 0, 0}, {0, 4, 0, 0, 0, 1, 0, 0}};
    for (DWORD k = 0; k < 3; ++k) v[k].Initialize(&records[k], k, 0, eVertexTypeSource);
    // Half edge k starts at v[k], with next h[(k+1)%3] and previous h[(k+2)%3]; for example h[1]
    // runs from b to c because its next, h[2], starts at c.
    for (int k = 0; k < 3; ++k) h[k].Initialize(&v[k], &h[(k + 1) % 3], &h[(k + 2) % 3], &face);
    face.Initialize(&h[0], eFaceTypeSource);
  }
};

TEST(GeoElements, EdgeTakesTwoHalfEdgesAndRefusesAThird) {
  STriangle t;
  CGeoEdge edge;
  edge.Initialize(&t.h[0], nullptr);
  EXPECT_TRUE(edge.WithUniqueHalfEdge());
  EXPECT_EQ(t.h[0].GetMate(), nullptr);
  // Offering the half edge the edge already holds returns true and leaves slot 2 empty, so a
  // duplicate never fills both slots.
  EXPECT_TRUE(edge.SetHalfEdge(&t.h[0]));  // already there: nothing changes
  EXPECT_EQ(edge.GetHalfEdge2(), nullptr);
  EXPECT_TRUE(edge.SetHalfEdge(&t.h[1]));
  EXPECT_FALSE(edge.WithUniqueHalfEdge());
  EXPECT_FALSE(edge.SetHalfEdge(&t.h[2]));
  // 3 is |ab| from h[0], taken at Initialize; adding h[1], which is 5 long, did not change it.
  EXPECT_FLOAT_EQ(edge.GetEdgeMagnitude(), 3.0f);
}

// The edge's length is taken when it is made, from half edge 1, or from half
// edge 2 without one.
TEST(GeoElements, EdgeKeepsItsLengthFromWhenItWasMade) {
  STriangle t;
  CGeoEdge edge;
  // A default-constructed edge reports zero length before any Initialize.
  EXPECT_EQ(edge.GetEdgeMagnitude(), 0.0f);
  edge.Initialize(nullptr, &t.h[1]);
  // With slot 1 empty, the length comes from h[1], running (3,0,0) to (0,4,0): sqrt(9 + 16) = 5.
  EXPECT_FLOAT_EQ(edge.GetEdgeMagnitude(), 5.0f);
  edge.SetHalfEdge(&t.h[0]);  // a slot filled later changes nothing
  EXPECT_FLOAT_EQ(edge.GetEdgeMagnitude(), 5.0f);
}

// A cost is outdated from the edge's making until one is set; setting the
// chosen contraction sets its cost too.
TEST(GeoElements, EdgeContractionCostAndItsVertex) {
  STriangle t;
  CGeoEdge edge;
  edge.Initialize(&t.h[0], &t.h[1]);
  EXPECT_TRUE(edge.HavingOutdatedCost());
  EXPECT_EQ(edge.GetEdgeContractionCost(), 0.0f);
  EXPECT_EQ(edge.GetLeastRemovalCostVertex(), nullptr);
  edge.SetEdgeContractionCost(2.5f, &t.v[1], eEdgeContractionTypeNone);
  EXPECT_FALSE(edge.HavingOutdatedCost());
  EXPECT_EQ(edge.GetEdgeContractionCost(), 2.5f);
  EXPECT_EQ(edge.GetLeastRemovalCostVertex(), &t.v[1]);
  EXPECT_EQ(edge.GetEdgeContractionType(), eEdgeContractionTypeNone);
  edge.SetEdgeContractionCost(1.0f, &t.v[0], eEdgeContractionTypeNone);
  EXPECT_EQ(edge.GetLeastRemovalCostVertex(), &t.v[0]);
  edge.SetOutdatedCost();
  EXPECT_TRUE(edge.HavingOutdatedCost());
  // Setting the lowest-cost contraction clears the outdated flag and replaces the cost (1.0
  // becomes 0.75).
  edge.SetLowestCostEdgeContraction(eQualificationRemoveOtherVertex, 0.75f);
  EXPECT_FALSE(edge.HavingOutdatedCost());
  EXPECT_EQ(edge.GetEdgeContractionCost(), 0.75f);
  EXPECT_EQ(edge.GetLowestCostEdgeContraction(), eQualificationRemoveOtherVertex);
  edge.ResetEdgeQualificationStatus();  // the cost stays until the next one
  EXPECT_EQ(edge.GetLowestCostEdgeContraction(), eQualificationReset);
  EXPECT_EQ(edge.GetEdgeContractionCost(), 0.75f);
  // A null vertex is accepted and clears the vertex kept from the previous call.
  edge.SetEdgeContractionCost(3.0f, nullptr, eEdgeContractionTypeNone);
  EXPECT_EQ(edge.GetLeastRemovalCostVertex(), nullptr);
  edge.Initialize(&t.h[0], &t.h[1]);  // made again: all cleared
  EXPECT_TRUE(edge.HavingOutdatedCost());
  EXPECT_EQ(edge.GetEdgeContractionCost(), 0.0f);
}

// No end point is selected until one is set; SetSelectedVertex2 takes the
// start of half edge 1, or of half edge 2 without one.
TEST(GeoElements, EdgeSelectedVertex) {
  STriangle t;
  const struct {
    const char* name;
    int first, second;  // half edges of the triangle, -1 for none
    // Cases: h[0] and h[1] both set selects h[0]'s start v0; h[1] alone selects v1; h[2] alone
    // selects v2.
    int selected2;      // the vertex SetSelectedVertex2 selects
  } cases[] = {{"both half edges", 0, 1, 0}, {"half edge 1 only", 1, -1, 1}, {"half edge 2 only", -1, 2, 2}};
  for (const auto& c : cases) {
    CGeoEdge edge;
    edge.Initialize(c.first < 0 ? nullptr : &t.h[c.first], c.second < 0 ? nullptr : &t.h[c.second]);
    EXPECT_EQ(edge.GetSelectedVertex(), nullptr) << c.name;
    edge.SetSelectedVertex2();
    EXPECT_EQ(edge.GetSelectedVertex(), &t.v[c.selected2]) << c.name;
    // GetOtherVertex returns the far end; for h[0], running v0 to v1, the other of v0 is v1.
    CGeoVertex* other = edge.GetOtherVertex(&t.v[c.selected2]);
    edge.SetSelectedVertex(other);
    EXPECT_EQ(edge.GetSelectedVertex(), other) << c.name;
    EXPECT_EQ(edge.GetOtherVertex(edge.GetSelectedVertex()), &t.v[c.selected2]) << c.name;
    // Re-initialising drops the selection made above.
    edge.Initialize(&t.h[0], nullptr);
    EXPECT_EQ(edge.GetSelectedVertex(), nullptr) << c.name;
  }
}

// The midpoint is halfway between the end points, whichever is selected.
TEST(GeoElements, EdgeMidpointIsHalfwayBetweenItsEndPoints) {
  STriangle t;
  CGeoEdge edge;
  edge.Initialize(&t.h[0], nullptr);
  // h[0] runs (0,0,0) to (3,0,0); halfway is (1.5,0,0), and selecting an end point does not move
  // it.
  EXPECT_EQ(edge.GetOptimalMidPointPosition(), D3DXVECTOR3(1.5f, 0, 0));
  edge.SetSelectedVertex(&t.v[1]);
  EXPECT_EQ(edge.GetOptimalMidPointPosition(), D3DXVECTOR3(1.5f, 0, 0));
  edge.Initialize(nullptr, &t.h[1]);
  // h[1] runs (3,0,0) to (0,4,0); halfway is (1.5,2,0).
  EXPECT_EQ(edge.GetOptimalMidPointPosition(), D3DXVECTOR3(1.5f, 2, 0));
}

TEST(GeoElements, VertexReplacementAndRemovalCategory) {
  STriangle t;
  CGeoVertex& v = t.v[0];
  EXPECT_EQ(v.GetReplacingVertex(), nullptr);
  EXPECT_EQ(v.GetRemovalCategory(), eRemovalCategoryNone);
  v.SetReplacingVertex(&t.v[1]);
  v.SetRemovalCategory(static_cast<ERemovalCategory>(3));
  EXPECT_EQ(v.GetReplacingVertex(), &t.v[1]);
  EXPECT_EQ(v.GetRemovalCategory(), static_cast<ERemovalCategory>(3));
  // A copy carries both the replacing vertex and the removal category.
  const CGeoVertex copy = v;
  EXPECT_EQ(copy.GetReplacingVertex(), &t.v[1]);
  EXPECT_EQ(copy.GetRemovalCategory(), static_cast<ERemovalCategory>(3));
}

TEST(GeoElements, IdsFollowOnAcrossElementsAndReinitialisation) {
  STriangle t;
  CGeoEdge edge;
  edge.Initialize(&t.h[0], nullptr);
  // Each Initialize draws a fresh id, so a second Initialize of the same edge gives the next
  // number; this holds only while no other test takes ids at the same time.
  const DWORD first = edge.GetEdgeId();
  edge.Initialize(&t.h[0], nullptr);
  EXPECT_EQ(edge.GetEdgeId(), first + 1);
  // STriangle initialises v[0] then v[1] back to back, so their ids differ by one.
  EXPECT_EQ(t.v[1].GetVertexUniqueId(), t.v[0].GetVertexUniqueId() + 1);
}

// Jobs of two documents build at once: no two vertices or edges share an id.
TEST(GeoElements, IdsStayUniqueWhileTwoThreadsTakeThem) {
  constexpr int kEach = 100000;
  // One id list per thread per element kind, filled without locking because each thread writes
  // only its own index k.
  std::vector<DWORD> vertexIds[2], edgeIds[2];
  {
    std::vector<std::thread> threads;
    for (int k = 0; k < 2; ++k)
      threads.emplace_back([&, k] {
        STriangle t;
        CGeoEdge edge;
        for (int i = 0; i < kEach; ++i) {
          t.v[0].Initialize(&kOrigin, 0, 0, eVertexTypeSource);
          vertexIds[k].push_back(t.v[0].GetVertexUniqueId());
          edge.Initialize(&t.h[0], nullptr);
          edgeIds[k].push_back(edge.GetEdgeId());
        }
      });
    // Joined inside the block, so the vectors are read only after both threads have finished.
    for (std::thread& thread : threads) thread.join();
  }
  // Each array decays to a pointer to its two vectors; a set of 200,000 means no id repeats,
  // either within a thread or across the two.
  for (auto* ids : {vertexIds, edgeIds}) {
    std::set<DWORD> all(ids[0].begin(), ids[0].end());
    all.insert(ids[1].begin(), ids[1].end());
    EXPECT_EQ(all.size(), 2u * kEach);
  }
}

TEST(GeoElements, OtherBorderEdgeOnlyWithExactlyTwo) {
  STriangle t;
  CGeoEdge e[3];
  for (int k = 0; k < 3; ++k) e[k].Initialize(&t.h[k], nullptr);
  CGeoVertex& v = t.v[0];
  v.SetOutEdgeNoMate(&e[0]);
  // With a single border edge registered there is no other one to return.
  EXPECT_EQ(v.GetOtherOutEdgeNoMateRM(&e[0]), nullptr);
  v.SetOutEdgeNoMate(&e[2]);
  EXPECT_EQ(v.GetOtherOutEdgeNoMateRM(&e[0]), &e[2]);
  EXPECT_EQ(v.GetOtherOutEdgeNoMateRM(&e[2]), &e[0]);
  v.SetOutEdgeNoMate(&e[1]);  // counted, not kept
  // The third registration raises the count to 3 but is not stored, and from then on no other edge
  // is returned.
  EXPECT_EQ(v.GetOutEdgesNoMateCount(), 3u);
  EXPECT_EQ(v.GetOtherOutEdgeNoMateRM(&e[0]), nullptr);
}

TEST(GeoElements, DisablingCountsDownOnceAndLeavesTheBorderSlots) {
  STriangle t;
  CGeoEdge edge;
  edge.Initialize(&t.h[0], nullptr);
  // Both end points of h[0] register the edge as an out edge and a border edge, so disabling the
  // edge has to undo both.
  for (CGeoVertex* v : {&t.v[0], &t.v[1]}) {
    v->IncreaseOutEdgesCount();
    v->SetOutEdgeNoMate(&edge);
  }
  CConnectivityFrameThread job;
  // The counters are seeded with exactly this triangle's elements: 3 vertices, 1 triangle of area
  // 6, 3 half edges and 1 edge of length 3.
  job.SetThreadOutputVerticesCount(3);
  job.SetThreadOutputTrianglesCount(1, 6.0f);
  job.SetThreadOutputHalfEdgesCount(3);
  job.SetThreadOutputEdgesCount(1, 3.0f);
  // The second round must not count down again; a repeated disable would push the counts below the
  // expected values.
  for (int twice = 0; twice < 2; ++twice) {
    edge.DisableRM(&job);
    t.face.DisableRM(&job);
    t.h[0].Disable(&job);
    // Disabling v2 takes the vertex count from 3 to 2; the null first argument is accepted.
    t.v[2].DisableRM(nullptr, &job);
  }
  EXPECT_STREQ(job.GetThreadOutputVerticesCount(), "2");
  EXPECT_STREQ(job.GetThreadOutputTrianglesCount(), "0");
  // Area 6 minus the face's 6 gives 0; likewise the length 3 minus the edge's 3 below.
  EXPECT_DOUBLE_EQ(job.GetTotalActiveTrianglesArea(), 0.0);
  EXPECT_STREQ(job.GetThreadOutputHalfEdgesCount(), "2");
  EXPECT_STREQ(job.GetThreadOutputEdgesCount(), "0");
  EXPECT_DOUBLE_EQ(job.GetTotalActiveEdgesMagnitude(), 0.0);
  // Disabling the edge cleared its registration at both ends: counts of zero and an empty border
  // slot.
  for (CGeoVertex* v : {&t.v[0], &t.v[1]}) {
    EXPECT_EQ(v->GetOutEdgesCount(), 0u);
    EXPECT_EQ(v->GetOutEdgesNoMateCount(), 0u);
    EXPECT_EQ(v->GetFirstOutEdgeNoMate(), nullptr);
  }
}

TEST(GeoElements, FaceKeepsItsRenderedPositionAndArea) {
  STriangle t;
  // 3 x 4 / 2 = 6.
  EXPECT_FLOAT_EQ(t.face.GetTriangleArea(), 6.0f);
  t.face.SetRenderedFacePosition(7);
  // Re-initialising with another half edge and face type keeps the rendered position set before
  // it.
  t.face.Initialize(&t.h[1], eFaceTypeContraction);
  EXPECT_EQ(t.face.GetRenderedFacePosition(), 7u);
  D3DXVECTOR3 n;
  // (b - a) x (c - a) = (3,0,0) x (0,4,0) = (0,0,12), which normalises to (0,0,1).
  t.face.ComputeFaceNormal(n);
  EXPECT_EQ(n, D3DXVECTOR3(0, 0, 1));
}

// An address as the info texts print it.
std::string Address(const void* p) {
  // 32 bytes hold a %p text for any pointer width.
  char text[32];
  // The expected texts use the same %p formatting, so comparisons do not depend on how the
  // platform spells pointers.
  std::snprintf(text, sizeof(text), "%p", p);
  return text;
}

// Goes through CString's const char* conversion and copies the text into a std::string for
// comparison.
std::string Text(const CString& s) { return static_cast<const char*>(s); }

TEST(GeoElementsInfo, VertexGivesItsMapIndexAndAddress) {
  // Zero, a middle value and the largest DWORD, which must print as unsigned decimal.
  for (DWORD mapIndex : {0u, 7u, 4294967295u}) {
    CGeoVertex v;
    // A value-initialised record, all fields zero; only the map index and the address appear in
    // the text.
    const D3DVERTEX record{};
    v.Initialize(&record, mapIndex, 0, eVertexTypeSource);
    EXPECT_EQ(Text(v.GetInfo()),
              "\nVertex map index: " + std::to_string(mapIndex) + ", Vertex pointer: " + Address(&v) + ".");
  }
}

TEST(GeoElementsInfo, HalfEdgeAndFaceNestTheirVertices) {
  STriangle t;
  // The vertex texts are built first, so the half edge and face texts are expected to contain them
  // verbatim.
  const std::string v[3] = {Text(t.v[0].GetInfo()), Text(t.v[1].GetInfo()), Text(t.v[2].GetInfo())};
  // h[1] starts at v1, and its end is its next half edge's start, v2.
  EXPECT_EQ(Text(t.h[1].GetInfo()), "\nHalf edge info start:\nHalf edge start vertex: " + v[1] +
                                        "\nHalf edge end vertex: " + v[2] + "\nHalf edge pointer " +
                                        Address(&t.h[1]) + "\nHalf edge info end.\n");
  // The face's first half edge is h[0], so its vertices come in the order v0, v1, v2.
  EXPECT_EQ(Text(t.face.GetInfo()), "\nFace info start:\nFace first vertex: " + v[0] + "\nFace second vertex: " +
                                        v[1] + "\nFace third vertex: " + v[2] + "\nFace pointer " +
                                        Address(&t.face) + "\nFace info end.\n");
  // Elements not linked yet say so instead of failing.
  CGeoHalfEdge loose;
  // A default-constructed half edge has no start vertex and no next half edge, and its text says
  // NULL for both.
  EXPECT_EQ(Text(loose.GetInfo()), "\nHalf edge info start:\nHalf edge start vertex: NULL\nHalf edge end vertex: "
                                   "NULL\nHalf edge pointer " + Address(&loose) + "\nHalf edge info end.\n");
  CGeoFace empty;
  EXPECT_EQ(Text(empty.GetInfo()), "\nFace info start:\nFace first vertex: NULL\nFace second vertex: NULL\nFace "
                                   "third vertex: NULL\nFace pointer " + Address(&empty) + "\nFace info end.\n");
}

TEST(GeoElementsInfo, EdgeNamesAMissingHalfEdgeNull) {
  STriangle t;
  const std::string h0 = Text(t.h[0].GetInfo()), h1 = Text(t.h[1].GetInfo());
  const struct {
    CGeoHalfEdge *first, *second;
    std::string firstText, secondText;
  } cases[] = {{&t.h[0], &t.h[1], h0, h1}, {&t.h[0], nullptr, h0, "NULL"}, {nullptr, &t.h[1], "NULL", h1},
               {nullptr, nullptr, "NULL", "NULL"}};
  for (const auto& c : cases) {
    CGeoEdge edge;
    edge.Initialize(c.first, c.second);
    EXPECT_EQ(Text(edge.GetInfo()), "\nEdge info start:\nEdge half edge 1: " + c.firstText +
                                        "\nEdge half edge 2: " + c.secondText + "\nEdge pointer " + Address(&edge) +
                                        "\nEdge info end.\n");
  }
}

}  // namespace
