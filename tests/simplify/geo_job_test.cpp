// The connectivity build under a job: its counters, and a stop request.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

#include "geo_test_support.h"

namespace {

class GeoJobTest : public DeviceTest {};

TEST_F(GeoJobTest, BuildCountsWhatItMakesOnTheJob) {
  CConnectivityFrameThread job;
  CGeoMesh geo;
  ASSERT_TRUE(BuildGeoMesh(geo, m_device.get(), MakeCubeMesh(), &job));
  EXPECT_STREQ(job.GetThreadOutputVerticesCount(), "8");
  EXPECT_STREQ(job.GetThreadOutputTrianglesCount(), "12");
  EXPECT_NEAR(job.GetTotalActiveTrianglesArea(), 6.0, 1e-5);
  EXPECT_STREQ(job.GetThreadOutputHalfEdgesCount(), "36");
  EXPECT_STREQ(job.GetThreadOutputEdgesCount(), "18");
  EXPECT_NEAR(job.GetTotalActiveEdgesMagnitude(), 12.0 + 6.0 * std::sqrt(2.0), 1e-5);
}

// Counts reported at once give the job what a report per element gives: the
// counts, and the very total area, summed in the same order.
TEST(GeoJobCounts, OneReportGivesWhatAReportPerElementGives) {
  const float areas[] = {0.1f, 3.7e-4f, 12.5f, 7.0e-3f, 0.33f, 1.0e-6f, 2.25f};
  CConnectivityFrameThread each, once;
  for (CConnectivityFrameThread* job : {&each, &once}) {
    job->SetThreadOutputTrianglesCount(100, 0.0f);
    job->SetThreadOutputVerticesCount(50);
    job->SetThreadOutputHalfEdgesCount(300);
    job->SetThreadOutputEdgesCount(150, 0.0f);
  }
  // Made and taken away in turns, as a contraction does.
  for (size_t i = 0; i < std::size(areas); ++i)
    if (i % 3 == 2)
      each.DecreaseThreadOutputTrianglesCount(1, areas[i]);
    else
      each.IncreaseThreadOutputTrianglesCount(1, areas[i]);
  each.DecreaseThreadOutputVerticesCount(1);
  each.IncreaseThreadOutputHalfEdgesCount(6);
  each.DecreaseThreadOutputHalfEdgesCount(9);
  each.IncreaseThreadOutputEdgesCount(1, 1.5f);
  each.DecreaseThreadOutputEdgesCount(3, 2.5f);
  {
    CGeoJobCounts counts(&once);
    for (size_t i = 0; i < std::size(areas); ++i)
      if (i % 3 == 2)
        counts.RemovedTriangle(areas[i]);
      else
        counts.MadeTriangle(areas[i]);
    counts.RemovedVertices(1);
    counts.MadeHalfEdges(6);
    counts.RemovedHalfEdges(9);
    counts.MadeEdge(1.5f);
    counts.RemovedEdge(1.0f);
    counts.RemovedEdge(1.5f);
    counts.RemovedEdge(0.0f);
    EXPECT_STREQ(once.GetThreadOutputTrianglesCount(), "100");  // nothing until the report
    counts.Report();
    counts.Report();  // nothing more to report
  }
  EXPECT_EQ(once.GetTotalActiveTrianglesArea(), each.GetTotalActiveTrianglesArea());
  EXPECT_STREQ(once.GetThreadOutputTrianglesCount(), each.GetThreadOutputTrianglesCount());
  EXPECT_STREQ(once.GetThreadOutputVerticesCount(), each.GetThreadOutputVerticesCount());
  EXPECT_STREQ(once.GetThreadOutputHalfEdgesCount(), each.GetThreadOutputHalfEdgesCount());
  EXPECT_STREQ(once.GetThreadOutputEdgesCount(), each.GetThreadOutputEdgesCount());
  EXPECT_DOUBLE_EQ(once.GetTotalActiveEdgesMagnitude(), each.GetTotalActiveEdgesMagnitude());
  // Without a job nothing is counted, and reporting does nothing.
  CGeoJobCounts none(nullptr);
  none.MadeTriangle(1.0f);
  none.Report();
}

// The poll asks the job at its first call, then at every period-th.
TEST_F(GeoJobTest, PollAsksTheJobFirstThenEveryPeriod) {
  CGeoJobPoll jobless(nullptr, 4);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(jobless());
  std::vector<bool> answers;
  RunStopped([&](CDXThread* thread) {
    CGeoJobPoll poll(thread, 3);
    for (int i = 0; i < 7; ++i) answers.push_back(poll());
  });
  EXPECT_EQ(answers, (std::vector<bool>{false, true, true, false, true, true, false}));
}

// A vertex buffer that counts the locks still held on it.
class CLockCountingBuffer : public TComObject<IDirect3DVertexBuffer8, &IID_IDirect3DVertexBuffer8> {
 public:
  explicit CLockCountingBuffer(IDirect3DVertexBuffer8* inner) : m_inner(inner) {}
  HRESULT GetDevice(IDirect3DDevice8** device) override { return m_inner->GetDevice(device); }
  D3DRESOURCETYPE GetType() override { return m_inner->GetType(); }
  HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override {
    const HRESULT hr = m_inner->Lock(offset, size, data, flags);
    if (SUCCEEDED(hr)) ++held;
    return hr;
  }
  HRESULT Unlock() override {
    --held;
    return m_inner->Unlock();
  }
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override { return m_inner->GetDesc(desc); }
  int held = 0;

 private:
  ComRef<IDirect3DVertexBuffer8> m_inner;
};

TEST_F(GeoJobTest, StopRequestEndsTheBuildWithTheBufferUnlocked) {
  const SGeoTestMesh mesh = MakeSphereMesh(6, 8);
  CLockCountingBuffer* vb = new CLockCountingBuffer(MakeVertexBuffer(m_device.get(), mesh));
  ComRef<IDirect3DVertexBuffer8> held(vb);
  CGeoMeshTriangles group;
  CGeoMesh geo;
  geo.GetGeoVertexArray()->Initialize(static_cast<DWORD>(mesh.vertices.size()));
  bool built = true;
  RunStopped([&](CDXThread* thread) {
    built = group.Initialize3(static_cast<DWORD>(mesh.vertices.size()), vb, static_cast<DWORD>(mesh.indices.size()),
                              mesh.indices.data(), nullptr, nullptr, &geo, 0, nullptr, thread);
  });

  EXPECT_FALSE(built);
  EXPECT_EQ(vb->held, 0);
  EXPECT_EQ(group.GetOriginalFacesArray()->GetCurrentFacesCount(), 0u);
}

// A stop while the build pairs half edges into edges fails the pairing: the
// half edges it has not reached stay without an edge. Unstopped, the same
// pairing makes them all.
TEST_F(GeoJobTest, StopWhileEdgesAreMadeFailsThePairing) {
  const SGeoTestMesh mesh = MakeSphereMesh(6, 8);
  ComRef<IDirect3DVertexBuffer8> vb(MakeVertexBuffer(m_device.get(), mesh));
  CGeoMesh geo;
  geo.GetGeoVertexArray()->Initialize(static_cast<DWORD>(mesh.vertices.size()));
  CGeoMeshTriangles group;
  ASSERT_TRUE(group.Initialize3(static_cast<DWORD>(mesh.vertices.size()), vb.get(),
                                static_cast<DWORD>(mesh.indices.size()), mesh.indices.data(), nullptr, nullptr, &geo,
                                0, nullptr, nullptr));
  // The build's half edges once more, unpaired, in a fresh key table.
  CGeoHalfEdgeMap map;
  DWORD halfEdges = 0;
  for (DWORD i = 0; i < group.GetHalfEdgesCount(); ++i) {
    CGeoHalfEdge* h = group.GetHalfEdgeAt(i);
    if (!h->GetFace()) continue;  // left by a skipped triangle
    h->SetEdge(nullptr);
    ULONGLONG key = 0;
    ASSERT_TRUE(group.AddHalfEdge2(h, &map, key));
    ++halfEdges;
  }
  ASSERT_GT(halfEdges, 0u);
  auto unpaired = [&] {
    DWORD count = 0;
    for (DWORD i = 0; i < group.GetHalfEdgesCount(); ++i)
      count += group.GetHalfEdgeAt(i)->GetFace() && !group.GetHalfEdgeAt(i)->GetEdge();
    return count;
  };

  bool paired = true;
  RunStopped([&](CDXThread* thread) { paired = group.CreateEdges3(thread, &map); });
  EXPECT_FALSE(paired);
  EXPECT_EQ(unpaired(), halfEdges);
  EXPECT_TRUE(group.CreateEdges3(nullptr, &map));
  EXPECT_EQ(unpaired(), 0u);
}

// Stopped while the whole mesh is built, with a NULL job for comparison.
TEST_F(GeoJobTest, StoppedMeshBuildFailsAndANullJobNeverStops) {
  const SGeoTestMesh mesh = MakeGridMesh(3, 3);
  CGeoMesh geo;
  EXPECT_TRUE(BuildGeoMesh(geo, m_device.get(), mesh, nullptr));
  bool built = true;
  RunStopped([&](CDXThread* thread) { built = BuildGeoMesh(geo, m_device.get(), mesh, thread); });
  EXPECT_FALSE(built);
}

}  // namespace
