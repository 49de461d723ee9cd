#include <camera_manager.h>
#include <cameraframe.h>
#include <dxwindoweddevice.h>
#include <garbagelist.h>
#include <gtest/gtest.h>
#include <rootrenderframe.h>
#include <simpleshape.h>
#include <xfiledatalist.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../gfx/gfx_test_support.h"
#include "../scene/busy_object.h"

namespace {

TEST(CameraManagerTest, MakesUsedCamerasInTheWorldAndTakesThemBack) {
  CDXWindowedDevice device;
  ASSERT_EQ(device.CreateD3DDevice(nullptr), S_OK);
  CXFileDataList world;
  ASSERT_TRUE(world.Initialize(nullptr, false));
  HWND window = MakeViewWindow(64, 48);
  {
    CCameraManager manager;
    CCameraFrame* camera = nullptr;
    EXPECT_FALSE(manager.CreateDefaultCamera(camera, window, true)) << "no world yet";
    EXPECT_EQ(camera, nullptr);
    ASSERT_TRUE(manager.Initialize(nullptr, &world));
    EXPECT_FALSE(manager.CreateDefaultCamera(camera, nullptr, true));
    ASSERT_TRUE(manager.CreateDefaultCamera(camera, window, true));
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(camera->CameraIsUsed());
    EXPECT_EQ(camera->GetWorld(), &world);
    CCameraFrame* second = nullptr;
    ASSERT_TRUE(manager.CreateDefaultCamera(second, window, true));
    EXPECT_TRUE(manager.ReleaseCamera(camera));
    EXPECT_FALSE(manager.ReleaseCamera(camera)) << "released twice";
    EXPECT_EQ(manager.GetCameraCount(), 1u);
    EXPECT_TRUE(manager.DestroyContent(true));
    EXPECT_EQ(manager.GetCameraCount(), 0u);
  }
  world.DestroyContent(false);
  DestroyWindow(window);
}

// How many cameras the world's content frame holds.
int CamerasInContent(CXFileDataList& world) {
  int cameras = 0;
  CFrame* content = world.GetWorldContentFrame();
  for (POSITION pos = content->GetChildObjectList().GetHeadPosition(); pos;) {
    CXFileDataObject* object = content->GetChildObjectList().GetNext(pos)->GetXfileDataObject();
    if (object != nullptr && object->IsAFrame() &&
        static_cast<CFrame*>(object)->GetFrameType() == CFrame::eCameraFrame)
      ++cameras;
  }
  return cameras;
}

class CameraReleaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_device.CreateD3DDevice(nullptr), S_OK);
    ASSERT_TRUE(m_world.Initialize(nullptr, false));
    m_window = MakeViewWindow(64, 48);
  }
  void TearDown() override {
    m_manager.DestroyContent(true, true);
    m_world.DestroyContent(false);
    DestroyWindow(m_window);
  }

  // The manager and the world hold the same cameras.
  void ExpectAgreement(size_t held) {
    EXPECT_EQ(m_manager.GetCameraCount(), held);
    EXPECT_EQ(m_world.GetCameraCount(), static_cast<INT_PTR>(held));
    EXPECT_EQ(CamerasInContent(m_world), static_cast<int>(held));
  }

  CDXWindowedDevice m_device;
  CXFileDataList m_world;
  HWND m_window = nullptr;
  CCameraManager m_manager;
};

// A view that goes while a job holds the world (here its content frame)
// gives its camera back without a throw; the camera is no longer drawn, and
// the manager and the world keep it, both, until the world is free.
TEST_F(CameraReleaseTest, ACameraTakenBackWhileAJobHoldsTheWorldLeavesItOnceTheWorldIsFree) {
  CCameraFrame* inUse = nullptr;
  ASSERT_TRUE(m_manager.Initialize(nullptr, &m_world, [&](CCameraFrame* camera) { return camera == inUse; }));
  CCameraFrame* camera = nullptr;
  CCameraFrame* other = nullptr;
  ASSERT_TRUE(m_manager.CreateDefaultCamera(camera, m_window, true));
  ASSERT_TRUE(m_manager.CreateDefaultCamera(other, m_window, true));
  ExpectAgreement(2);
  {
    scene_test::CBusyObject job(m_world.GetWorldContentFrame());
    bool released = false;
    EXPECT_NO_THROW(released = m_manager.ReleaseCamera(camera, true));
    EXPECT_TRUE(released);
    EXPECT_FALSE(camera->CameraIsUsed());
    EXPECT_FALSE(m_manager.ReleaseCamera(camera, true)) << "taken back twice";
    EXPECT_EQ(m_manager.GetPendingReleaseCount(), 1u);
    EXPECT_TRUE(m_world.IsCameraRegistered(camera));
    ExpectAgreement(2);
    EXPECT_FALSE(m_manager.ReleasePendingCameras()) << "the world is still held";
    ExpectAgreement(2);
  }
  EXPECT_TRUE(m_manager.ReleasePendingCameras());
  EXPECT_FALSE(m_world.IsCameraRegistered(camera));
  EXPECT_TRUE(m_world.IsCameraRegistered(other));
  ExpectAgreement(1);

  // A camera that a job works with stays until the job lets it go.
  inUse = other;
  EXPECT_TRUE(m_manager.ReleaseCamera(other, true));
  EXPECT_FALSE(m_manager.ReleasePendingCameras());
  ExpectAgreement(1);
  inUse = nullptr;
  EXPECT_TRUE(m_manager.ReleasePendingCameras());
  ExpectAgreement(0);
}

// A view's camera leaves by what holds it (its view's manager, the world's
// registry, the content frame), not by the rest of the world: frames of the
// world that it does not touch, each held by another thread in turn (a
// frame beside it, one below that, any other top-level object), neither keep it
// waiting nor leave it pending; it goes at once.
TEST_F(CameraReleaseTest, AViewsCameraLeavesAtOnceWhileFramesElsewhereInTheWorldAreBusy) {
  ASSERT_TRUE(m_manager.Initialize(nullptr, &m_world));
  auto* beside = new CFrame;
  beside->Initialize(nullptr, const_cast<char*>("Beside"), CFrame::ePlainFrame, false);
  ASSERT_TRUE(m_world.GetWorldContentFrame()->AddChildRenderFrame(eOwnedChild, beside, false));
  auto* below = new CFrame;
  below->Initialize(nullptr, const_cast<char*>("Below"), CFrame::ePlainFrame, false);
  ASSERT_TRUE(beside->AddChildRenderFrame(eOwnedChild, below, false));
  std::vector<CXFileDataObject*> elsewhere{beside, below};
  for (POSITION pos = m_world.GetHeadPosition(); pos;) {
    CXFileDataObject* top = m_world.GetNext(pos);
    if (top != m_world.GetRenderFrame()) elsewhere.push_back(top);
  }
  ASSERT_GE(elsewhere.size(), 2u);
  for (CXFileDataObject* busy : elsewhere) {
    SCOPED_TRACE(std::string("busy: ") + busy->GetTemplateName() + " " + (busy->GetName() ? busy->GetName() : ""));
    CCameraFrame* camera = nullptr;
    ASSERT_TRUE(m_manager.CreateDefaultCamera(camera, m_window, true));
    ExpectAgreement(1);
    {
      scene_test::CBusyObject job(busy);
      EXPECT_TRUE(m_manager.ReleaseCamera(camera, true));
      EXPECT_EQ(m_manager.GetPendingReleaseCount(), 0u);
      EXPECT_FALSE(m_world.IsCameraRegistered(camera));
      ExpectAgreement(0);
    }
    m_manager.ReleasePendingCameras();
  }
  std::string problem;
  EXPECT_TRUE(m_world.CheckReferrers(&problem)) << problem;
}

// A closing document keeps its cameras in the world (its views' cameras are
// not taken out of a world that goes whole next), and the world goes whole
// with its objects handed over to be freed on another thread: the cameras
// leave it first, here, giving their render surfaces back, so that their
// freeing reads neither the world, gone by then, nor the device's target.
TEST_F(CameraReleaseTest, AWorldThatGoesWholeElsewhereLetsItsKeptCamerasGoFirst) {
  auto world = std::make_unique<CXFileDataList>();
  ASSERT_TRUE(world->Initialize(nullptr, false));
  CCameraManager manager;
  ASSERT_TRUE(manager.Initialize(nullptr, world.get(), [](CCameraFrame*) { return true; }));
  CCameraFrame* kept = nullptr;
  ASSERT_TRUE(manager.CreateDefaultCamera(kept, m_window, true));
  EXPECT_TRUE(manager.ReleaseCamera(kept, true));
  EXPECT_TRUE(manager.DestroyContent(true, true));
  ASSERT_TRUE(world->IsCameraRegistered(kept)) << "the kept camera left the world";
  std::unique_ptr<CDeletedObjects> handed;
  {
    CDeferredFreeing deferred([&](std::unique_ptr<CDeletedObjects> objects) { handed = std::move(objects); });
    world->DestroyForGood();
  }
  ASSERT_NE(handed, nullptr) << "the world's objects were freed at once";
  const std::vector<CXFileDataObject*> going = handed->GetGoingObjects();
  EXPECT_NE(std::find(going.begin(), going.end(), kept), going.end());
  EXPECT_EQ(kept->GetWorld(), nullptr);
  EXPECT_EQ(kept->GetRenderSurface(false), nullptr);
  EXPECT_EQ(world->GetCameraCount(), 0);
  EXPECT_EQ(world->GetRenderFrame(), nullptr);
  // The world goes before its objects, which go on a thread of their own.
  world.reset();
  std::thread([&] { handed.reset(); }).join();
}

// The world's cameras are walked by a job's bounds climb (the world boundary
// renews their depth whenever the content grows or shrinks by a tenth)
// while the main thread makes and takes back cameras, as views come and go:
// no walk reads a camera that has gone (the address sanitizer watches).
TEST_F(CameraReleaseTest, AJobsClimbWalksTheCamerasWhileTheMainThreadMakesAndTakesThemBack) {
  ASSERT_TRUE(m_manager.Initialize(nullptr, &m_world));
  auto* grown = new CFrame;
  grown->Initialize(nullptr, const_cast<char*>("Grown"), CFrame::ePlainFrame, false);
  auto* sphere = new CSphere;
  grown->AddChildObject(eOwnedChild, sphere, false);
  D3DMATERIAL8 material{};
  ASSERT_EQ(sphere->Initialize(1.0f, &material, const_cast<char*>("Ball"), 0), S_OK);
  ASSERT_TRUE(m_world.GetWorldContentFrame()->AddChildRenderFrame(eOwnedChild, grown, false));

  constexpr int kClimbs = 300;
  std::atomic<int> climbs{0};
  std::thread job([&] {
    for (int at = 0; at < kClimbs; ++at) {
      // The sphere's frame scaled by 1 and 3 in turn: the content's radius
      // changes by far more than a tenth at each climb.
      D3DXMATRIX scale;
      const float factor = at % 2 == 0 ? 3.0f : 1.0f;
      D3DXMatrixScaling(&scale, factor, factor, factor);
      grown->SetTransformMatrix(&scale, false, CFrame::eReplace, false, false);
      grown->ComputeBoundingObjectsHierarchy(false, false, false);
      grown->ComputeAncestorsBoundingObjects(false, false, false);
      ++climbs;
    }
  });
  int made = 0;
  while (climbs < kClimbs) {
    CCameraFrame* camera = nullptr;
    if (m_manager.CreateDefaultCamera(camera, m_window, true)) {
      ++made;
      EXPECT_TRUE(m_manager.ReleaseCamera(camera, true));
    }
    m_manager.ReleasePendingCameras();
  }
  job.join();
  EXPECT_GT(made, 0);
  EXPECT_TRUE(m_manager.ReleasePendingCameras());
  ExpectAgreement(0);
}

// A camera that a walk of the cameras keeps (a job's bounds climb renews
// its depth) is not freed by a deletion through the world's content frame,
// the general road, while the walk reads it: the walk is held inside its
// visit while the main thread deletes the camera there, then reads it. The
// camera goes once its manager takes it back after the walk.
TEST_F(CameraReleaseTest, ADeletionThroughTheContentFrameKeepsACameraThatAWalkKeeps) {
  ASSERT_TRUE(m_manager.Initialize(nullptr, &m_world));
  CCameraFrame* camera = nullptr;
  ASSERT_TRUE(m_manager.CreateDefaultCamera(camera, m_window, true));
  std::atomic<bool> visiting{false};
  std::atomic<bool> goOn{false};
  std::thread job([&] {
    m_world.ForEachCamera([&](CCameraFrame* visited) {
      visiting = true;
      visiting.notify_all();
      goOn.wait(false);
      // The camera is whole: the address sanitizer watches this read.
      visited->SetFrustumDepth(false);
    });
  });
  visiting.wait(false);
  // Refused, as a busy lock is on the general road: the refusal's message
  // is thrown.
  EXPECT_THROW(m_world.GetWorldContentFrame()->DeleteDirectChildObject(camera, true), const char*);
  goOn = true;
  goOn.notify_all();
  job.join();
  EXPECT_TRUE(m_world.IsCameraRegistered(camera));
  ExpectAgreement(1);
  EXPECT_TRUE(m_manager.ReleaseCamera(camera, true));
  ExpectAgreement(0);
  std::string problem;
  EXPECT_TRUE(m_world.CheckReferrers(&problem)) << problem;
}

}  // namespace
