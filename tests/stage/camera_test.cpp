// The camera: its depth from the world boundary, pick rays, the view
// transform, drawing a world, navigation, the collision push, view-all,
// the empty place for a new frame and the metrics texts.
#include <dynamicworldboundaryframe.h>
#include <lightsmanager.h>
#include <objectlock.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "parked_thread.h"
#include "stage_test_support.h"

namespace {

using Camera = StageTest;

// Calls step until done() holds or five seconds pass; whether it held.
bool StepUntil(const std::function<void()>& step, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    step();
  }
  return true;
}

D3DXVECTOR3 Transformed(const D3DXVECTOR3& p, const D3DXMATRIX& m) {
  D3DXVECTOR3 out;
  D3DXVec3TransformCoord(&out, &p, &m);
  return out;
}

// A body of the given radius about the eye, with which the camera pushes
// what stands in its way once collision is on.
void GiveCameraABody(CCameraFrame* camera, float radius) {
  auto* body = new CSphere;
  D3DMATERIAL8 material = GreenMaterial();
  ASSERT_EQ(body->Initialize(radius, &material, const_cast<char*>("Body"), 0), S_OK);
  camera->AddChildObject(eOwnedChild, body, false);
  camera->ComputeBoundingObjectsHierarchy(false, false, false);
}

}  // namespace

TEST_F(Camera, InitializeHangsAPickableCameraInTheContentAndRegistersIt) {
  CCameraFrame* camera = AddCamera({0, 0, -3}, {0, 0, 0});
  EXPECT_EQ(camera->GetFrameType(), CFrame::eCameraFrame);
  EXPECT_EQ(camera->GetParentRenderFrame(), m_world.GetWorldContentFrame());
  EXPECT_TRUE(camera->IsPickable());
  EXPECT_FALSE(camera->CollisionDetectionActivated());
  EXPECT_FLOAT_EQ(camera->GetCameraShrinkFactor(), 1.0f);
  EXPECT_EQ(m_world.GetCameraCount(), 1);
  EXPECT_TRUE(m_world.IsCameraRegistered(camera));
  EXPECT_EQ(camera->GetWorldRenderFrame(), m_world.GetRenderFrame());
}

TEST_F(Camera, TheDepthFollowsTheBoundaryRadiusAndTheShrinkFactor) {
  CCameraFrame* camera = AddCamera({0, 0, -3}, {0, 0, 0});
  const float r = m_world.GetWorldBoundaryFrame()->GetRadiusFS();
  ASSERT_NEAR(r, 5.0f * std::sqrt(3.0f), 1e-4f);  // the 10 m box of an empty world
  // A quarter turn across: the boundary fills the view at distance r.
  struct Case {
    float shrink, nearPlane, farPlane;
  };
  for (const Case& c : {Case{1, 2 * r / 100, 2 * r}, Case{2, r / 100, r}, Case{0, r / 100, 2 * r}}) {
    camera->SetCameraShrinkFactor(c.shrink, false);
    EXPECT_NEAR(camera->GetViewingFrustum()->GetFarPlane(), c.farPlane, 1e-3f) << c.shrink;
    EXPECT_NEAR(camera->GetNearPlane(), c.nearPlane, 1e-4f) << c.shrink;
    // Up and down is the motion of a new camera.
    EXPECT_NEAR(camera->GetMovingObject()->GetCurrentOrientation()->y, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(camera->GetMovingObject()->GetLinearVelocity(), 0.0f);
  }
  // The world grows: the cameras follow.
  camera->SetCameraShrinkFactor(1, false);
  AddBox({0, 0, 0}, 4, 1, 1, GreenMaterial());
  const float grown = m_world.GetWorldBoundaryFrame()->GetRadiusFS();
  EXPECT_NEAR(grown, 20.0f * std::sqrt(3.0f), 1e-3f);
  EXPECT_NEAR(camera->GetViewingFrustum()->GetFarPlane(), 2 * grown, 1e-2f);
}

// On a job thread, whose waits the lock order checks (the main thread only
// tries): the camera's depth takes the boundary, two levels above it, and
// its speeds the parent, view-all the frame it frames, each with the camera
// let go, and the camera after them; the world that grows sets the depth of
// its cameras from the boundary's hook, with nothing held.
TEST_F(Camera, OnAJobTheDepthTheSpeedsAndViewAllTakeTheCamerasAncestorsBeforeTheCamera) {
  CCameraFrame* camera = AddCamera({0, 0, -3}, {0, 0, 0});
  const float r = m_world.GetWorldBoundaryFrame()->GetRadiusFS();
  float grown = 0;
  std::thread([&] {
    camera->SetCameraShrinkFactor(2, false);
    EXPECT_NEAR(camera->GetViewingFrustum()->GetFarPlane(), r, 1e-3f);
    camera->SetCameraShrinkFactor(1, false);
    AddBox({0, 0, 5}, 4, 1, 1, GreenMaterial());
    grown = m_world.GetWorldBoundaryFrame()->GetRadiusFS();
    EXPECT_TRUE(camera->ViewAllFrame2(nullptr, false));
  }).join();
  EXPECT_NEAR(grown, 20.0f * std::sqrt(3.0f), 1e-3f);
  EXPECT_NEAR(camera->GetViewingFrustum()->GetFarPlane(), 2 * grown, 1e-2f);
  const D3DXVECTOR3 eye = camera->ComputeEyePointPFS(false);
  EXPECT_NEAR(eye.x, 0.0f, 1e-3f);
  EXPECT_LT(eye.z, 5.0f - 2.0f) << "view-all steps back from the box";
}

TEST_F(Camera, APickRayThroughTheMiddleOfTheViewHitsWhatStandsInFront) {
  CFrame* box = AddBox({0, 0, 4}, 1, 1, 1, GreenMaterial());
  CCameraFrame* camera = AddCamera({0, 0, 0}, {0, 0, 1});
  const D3DXMATRIX world = camera->ComputeWorldTransform(false);
  D3DXMATRIX view = camera->ComputeViewTransform(const_cast<D3DXMATRIX*>(&world), false);
  const D3DXMATRIX inverse = camera->ComputeInverseViewTransform(&view);
  D3DXVECTOR3 origin = camera->ComputeEyePointWS();
  CGBox target = box->ConvertBoundingBoxWS();
  struct Case {
    POINT point;
    DWORD hits;
  };
  for (const Case& c : {Case{{kWidth / 2, kHeight / 2}, 2}, Case{{0, 0}, 0}, Case{{kWidth - 1, kHeight / 2}, 0}}) {
    D3DXVECTOR3 rayVS, ray;
    camera->ComputeMousePickRayVS(&rayVS, &c.point);
    if (c.hits) {
      EXPECT_NEAR(rayVS.x / rayVS.z, 0.0f, 0.05f);
      EXPECT_NEAR(rayVS.y / rayVS.z, 0.0f, 0.05f);
      EXPECT_GT(rayVS.z, 0.0f);
    }
    D3DXVec3TransformNormal(&ray, &rayVS, &inverse);
    D3DXVECTOR3 out[2];
    EXPECT_EQ(target.ComputeRayBoxIntersections(out, &origin, &ray, false), c.hits) << c.point.x << ", " << c.point.y;
  }
}

TEST_F(Camera, TheViewMatrixFollowsTheCameraMovedAndTurned) {
  CCameraFrame* camera = AddCamera({0, 0, 0}, {0, 0, 1});
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  const D3DXMATRIX atOrigin = camera->ComputeViewTransform(&identity, false);
  EXPECT_NEAR(Transformed({0, 0, 1}, atOrigin).z, 1.0f, 1e-6f);

  // Moved: a pure translation.
  const D3DXVECTOR3 eye(1, 2, 3), ahead(1, 2, 4), up(0, 1, 0);
  camera->SetTransformMatrix(&eye, &ahead, &up, false, false);
  D3DXMATRIX m = camera->GetTransformMatrix(false);
  EXPECT_NEAR(m._41, 1.0f, 1e-6f);
  EXPECT_NEAR(m._42, 2.0f, 1e-6f);
  EXPECT_NEAR(m._43, 3.0f, 1e-6f);
  EXPECT_NEAR(m._11, 1.0f, 1e-6f);
  EXPECT_NEAR(m._33, 1.0f, 1e-6f);

  // Turned to look along +x: what lies ahead is on the view's z axis, what
  // lies above on its y axis.
  const D3DXVECTOR3 right(2, 2, 3);
  camera->SetTransformMatrix(&eye, &right, &up, false, false);
  D3DXMATRIX world = camera->ComputeWorldTransform(false);
  const D3DXMATRIX view = camera->ComputeViewTransform(&world, false);
  const D3DXVECTOR3 front = Transformed({3, 2, 3}, view), above = Transformed({1, 3, 3}, view);
  EXPECT_NEAR(front.x, 0.0f, 1e-5f);
  EXPECT_NEAR(front.y, 0.0f, 1e-5f);
  EXPECT_NEAR(front.z, 2.0f, 1e-5f);
  EXPECT_NEAR(above.y, 1.0f, 1e-5f);
  EXPECT_NEAR(above.z, 0.0f, 1e-5f);
  const D3DXVECTOR3 eyeWS = camera->ComputeEyePointWS();
  EXPECT_NEAR(eyeWS.x, 1.0f, 1e-5f);
  EXPECT_NEAR(camera->ComputeLookVectorWS().x, 1.0f, 1e-5f);
}

TEST_F(Camera, ADeletedCameraLeavesTheViewAsTheIdentity) {
  CCameraFrame* camera = AddCamera({1, 2, 3}, {2, 2, 3});
  D3DXMATRIX world = camera->ComputeWorldTransform(false);
  camera->DeleteContent(false);
  const D3DXMATRIX view = camera->ComputeViewTransform(&world, false);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  EXPECT_TRUE(view == identity);
}

TEST_F(Camera, DrawsABoxWorldOpaqueOnTheBackground) {
  AddBox({0, 0, 0}, 1, 1, 1, Glowing(1, 0, 0));
  CCameraFrame* camera = AddCamera({0, 0, -3}, {0, 0, 0});
  Picture picture;
  DrawView(camera, picture);
  // The box covers about a third of the view's height around its middle.
  const auto middle = picture.At(kWidth / 2, kHeight / 2);
  EXPECT_GT(middle[0], 200);
  EXPECT_LT(middle[1], 60);
  EXPECT_LT(middle[2], 60);
  const auto corner = picture.At(2, 2);
  EXPECT_LT(corner[0], 60) << "the background shows around the box";
  EXPECT_GT(corner[2], 40);

  // A camera not marked used draws nothing.
  camera->SetCameraUsedFlag(false);
  Picture empty;
  DrawView(camera, empty);
  EXPECT_TRUE(ColourNear(empty, kWidth / 2, kHeight / 2, {0, 0, 64}, 0));
}

TEST_F(Camera, ALitSphereDarkensWhenItsSideLightGoes) {
  D3DMATERIAL8 white{};
  white.Diffuse = {1, 1, 1, 1};
  white.Ambient = {1, 1, 1, 1};
  AddSphere({0, 0, 0}, 1, white);
  CCameraFrame* camera = AddCamera({0, 0, -3}, {0, 0, 0});
  CLightsManager* lights = m_world.GetLightsManager();
  ASSERT_NE(lights->GetDirectionalLightFromRightFrame(), nullptr);
  Picture lit, dark;
  DrawView(camera, lit);
  // The light from the right shines on the sphere's right side.
  const UINT x = kWidth / 2 + 8, y = kHeight / 2;
  EXPECT_GT(lit.At(x, y)[0], 100);
  ASSERT_TRUE(lights->DestroyDirectionalLightFromRight(false));
  DrawView(camera, dark);
  EXPECT_LT(dark.At(x, y)[0], 20);
}

// Key sequences and the motion they give.
struct KeyCase {
  const char* keys;  // F/B/C/W press forward/backward/clockwise/counter; f/b/c/w release
  EMoving moving;
  EAccelerationStatus linear;
  ERotating rotating;
};

class CameraKeys : public StageTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(CameraKeys, GiveTheMotionOfTheirRules) {
  CCameraFrame* camera = AddCamera({0, 0, 0}, {0, 0, 1});
  // Along the look vector from the next placement on.
  camera->SetCameraMovingMode(CMovingObject::eForwardBackward, false);
  const D3DXVECTOR3 eye(0, 0, 0), ahead(0, 0, 1), up(0, 1, 0);
  camera->SetTransformMatrix(&eye, &ahead, &up, false, false);
  for (const char* k = GetParam().keys; *k; ++k) {
    switch (*k) {
      case 'F': camera->PressMoveForwardKey(false); break;
      case 'B': camera->PressMoveBackwardKey(false); break;
      case 'C': camera->PressRotateClockwiseKey(false); break;
      case 'W': camera->PressRotateCounterlockwiseKey(false); break;
      case 'f': camera->ReleaseMoveForwardKey(false); break;
      case 'b': camera->ReleaseMoveBackwardKey(false); break;
      case 'c': camera->ReleaseRotateClockwiseKey(false); break;
      case 'w': camera->ReleaseRotateCounterclockwiseKey(false); break;
    }
  }
  CMovingObject* motion = camera->GetMovingObject();
  EXPECT_EQ(motion->IsMoving(), GetParam().moving);
  EXPECT_EQ(motion->IsRotating(), GetParam().rotating);
  if (GetParam().moving != eNotMoving) {
    // Held on: the camera moves along its look vector, the sign of the
    // motion, and keeps its height and side.
    const D3DXVECTOR3 start = camera->ComputeEyePointPFS(false);
    const D3DXVECTOR3 look = camera->ComputeLookVectorPFS(false);
    ASSERT_TRUE(StepUntil([&] { camera->Animate(false); },
                          [&] {
                            const D3DXVECTOR3 moved = camera->ComputeEyePointPFS(false) - start;
                            return D3DXVec3Length(&moved) > 1e-3f;
                          }));
    const D3DXVECTOR3 moved = camera->ComputeEyePointPFS(false) - start;
    const float along = D3DXVec3Dot(&moved, &look);
    if (GetParam().rotating == eNotRotating) {
      EXPECT_EQ(along > 0, GetParam().moving == eMovingForward) << along;
      EXPECT_NEAR(moved.y, 0.0f, 1e-5f);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, CameraKeys,
    ::testing::Values(KeyCase{"", eNotMoving, eNoAcceleration, eNotRotating},
                      KeyCase{"F", eMovingForward, eAccelerating, eNotRotating},
                      KeyCase{"B", eMovingBackward, eAccelerating, eNotRotating},
                      KeyCase{"Ff", eNotMoving, eNoAcceleration, eNotRotating},
                      KeyCase{"FBf", eMovingBackward, eAccelerating, eNotRotating},
                      KeyCase{"BFb", eMovingForward, eAccelerating, eNotRotating},
                      KeyCase{"FBb", eMovingForward, eAccelerating, eNotRotating},
                      KeyCase{"C", eNotMoving, eNoAcceleration, eRotatingClockwise},
                      KeyCase{"CWc", eNotMoving, eNoAcceleration, eRotatingCounterclockwise},
                      KeyCase{"Cc", eNotMoving, eNoAcceleration, eNotRotating},
                      KeyCase{"FC", eMovingForward, eAccelerating, eRotatingClockwise}));

TEST_F(Camera, TurningKeysTurnTheCameraOnTheSpotOppositeWays) {
  CCameraFrame* camera = AddCamera({1, 0, 0}, {1, 0, 1});
  float turned[2] = {0, 0};
  int i = 0;
  for (bool clockwise : {true, false}) {
    const D3DXVECTOR3 eye(1, 0, 0), ahead(1, 0, 1), up(0, 1, 0);
    camera->SetTransformMatrix(&eye, &ahead, &up, false, false);
    clockwise ? camera->PressRotateClockwiseKey(false) : camera->PressRotateCounterlockwiseKey(false);
    ASSERT_TRUE(StepUntil([&] { camera->Animate(false); },
                          [&] { return std::fabs(camera->ComputeLookVectorPFS(false).x) > 1e-3f; }));
    clockwise ? camera->ReleaseRotateClockwiseKey(false) : camera->ReleaseRotateCounterclockwiseKey(false);
    const D3DXVECTOR3 stays = camera->ComputeEyePointPFS(false);
    EXPECT_NEAR(stays.x, 1.0f, 1e-4f);
    EXPECT_NEAR(stays.z, 0.0f, 1e-4f);
    EXPECT_NEAR(camera->ComputeUpVectorPFS(false).y, 1.0f, 1e-4f);
    turned[i++] = camera->ComputeLookVectorPFS(false).x;
  }
  EXPECT_LT(turned[0] * turned[1], 0.0f);
}

TEST_F(Camera, WithCollisionOnAMovingCameraPushesTheFrameInItsWay) {
  CFrame* ball = AddSphere({0, 0, 2}, 0.5f, GreenMaterial());
  CCameraFrame* camera = AddCamera({0, 0, 0}, {0, 0, 1});
  camera->SetCollisionDetection(true);
  // Without extent the camera pushes nothing.
  D3DXMATRIX through;
  D3DXMatrixTranslation(&through, 0, 0, 4);
  camera->SetTransformMatrix(&through, false, false);
  EXPECT_NEAR(ball->GetCenterPFS(nullptr).z, 2.0f, 1e-5f);

  // With a body of radius 0.5 it pushes the ball ahead of it.
  D3DXMATRIX back;
  D3DXMatrixIdentity(&back);
  camera->SetTransformMatrix(&back, true, false);
  ASSERT_NO_FATAL_FAILURE(GiveCameraABody(camera, 0.5f));
  camera->SetTransformMatrix(&through, false, false);
  const D3DXVECTOR3 pushed = ball->GetCenterPFS(nullptr);
  EXPECT_GT(pushed.z, 4.0f);
  EXPECT_NEAR(pushed.x, 0.0f, 1e-4f);
  EXPECT_NEAR(pushed.y, 0.0f, 1e-4f);
  EXPECT_NEAR(camera->ComputeEyePointPFS(false).z, 4.0f, 1e-5f) << "the camera's own move is not shortened";
}

// The push walks the camera's siblings holding their parent, the world's
// content frame; the world's transforms (an import's, a job's) hold the
// world box frame and each frame on their way down, and then wait for that
// parent. A push that climbed the pushed frame's bounds to the parent's
// ancestors inside its walk would wait for them while holding the parent,
// and the two would wait for each other for good. Here the walk waits for
// the ball's transform, which the test holds, until the world's transforms
// wait for the walk; then the ball is let go, and both go on to their ends,
// the ball pushed and its new place in the bounds above it.
TEST_F(Camera, APushLetsItsParentGoBeforeThePushedBoundsClimb) {
  CFrame* ball = AddSphere({0, 0, 2}, 0.5f, GreenMaterial());
  CCameraFrame* camera = AddCamera({0, 0, 0}, {0, 0, 1});
  ASSERT_NO_FATAL_FAILURE(GiveCameraABody(camera, 0.5f));
  camera->SetCollisionDetection(true);
  CXFileDataObject* transform = ball->GetFrameTransformMatrix(false, false);
  ASSERT_NE(transform, nullptr);
  CLockHandle transformLock(transform);
  ASSERT_TRUE(transformLock.TryTake());
  D3DXMATRIX through;
  D3DXMatrixTranslation(&through, 0, 0, 4);
  {
    test_support::CWatchedRoad push([&] { camera->SetTransformMatrix(&through, false, false); });
    EXPECT_TRUE(push.WaitUntilItWaitsFor(GetCurrentThreadId())) << "the push waits in its walk for the ball";
    test_support::CWatchedRoad transforms([&] {
      D3DXMATRIX identity;
      D3DXMatrixIdentity(&identity);
      m_world.UpdateWorldTransforms(identity, nullptr, false);
    });
    EXPECT_TRUE(transforms.WaitUntilItWaitsFor(push.Id())) << "the world's transforms wait for the push's walk";
    transformLock.Release();
    test_support::EndSideBySide(push, transforms, "a push beside the world's transforms");
  }
  const D3DXVECTOR3 pushed = ball->GetCenterPFS(nullptr);
  EXPECT_GT(pushed.z, 4.0f);
  CFrame* content = m_world.GetWorldContentFrame();
  CGBox bounds = content->ConvertBoundingBoxPFS(nullptr, false);
  EXPECT_GE(bounds.GetMaxFS()->z, pushed.z + 0.5f - 1e-3f) << "the content's bounds hold the ball's new place";
}

TEST_F(Camera, ViewAllPutsTheWholeFrameOrTheWholeSceneInTheNarrowerField) {
  CFrame* one = AddBox({0, 0, 5}, 2, 2, 2, GreenMaterial());
  AddBox({6, 0, 5}, 2, 2, 2, GreenMaterial());
  CCameraFrame* camera = AddCamera({0, 0, 0}, {0, 0, 1});
  const float vertical = camera->GetViewingFrustum()->GetVerticalFOV();
  ASSERT_LT(vertical, camera->GetViewingFrustum()->GetHorizontalFOV());
  struct Case {
    CFrame* frame;  // NULL: the whole content
    D3DXVECTOR3 centre;
    float radius;
  };
  const float r1 = std::sqrt(3.0f);
  const float rAll = std::sqrt(8.0f * 8.0f + 2 * 2 + 2 * 2) / 2;
  for (const Case& c : {Case{one, {0, 0, 5}, r1}, Case{nullptr, {3, 0, 5}, rAll}}) {
    ASSERT_TRUE(camera->ViewAllFrame2(c.frame, false));
    // The sphere's outline touches the narrower field's edges.
    float d = c.radius / std::sin(vertical / 2);
    EXPECT_NEAR(camera->ComputeViewAllDistance(c.radius), d, 1e-4f);
    // The near plane stays clear of the sphere.
    d = std::max(d, camera->GetNearPlane() + c.radius);
    const D3DXVECTOR3 eye = camera->ComputeEyePointPFS(false);
    EXPECT_NEAR(eye.x, c.centre.x, 1e-3f);
    EXPECT_NEAR(eye.y, c.centre.y, 1e-3f);
    EXPECT_NEAR(eye.z, c.centre.z - d, 1e-3f);
    EXPECT_NEAR(camera->ComputeLookVectorPFS(false).z, 1.0f, 1e-5f) << "the orientation stays";
  }
  EXPECT_FLOAT_EQ(camera->ComputeViewAllDistance(0), 0.0f);
}

// Whether every pixel along the picture's edges shows the background.
bool EdgesShowOnly(const Picture& picture, std::array<int, 3> background) {
  for (UINT x = 0; x < picture.width; ++x)
    for (UINT y : {0u, picture.height - 1})
      if (!ColourNear(picture, x, y, background)) return false;
  for (UINT y = 0; y < picture.height; ++y)
    for (UINT x : {0u, picture.width - 1})
      if (!ColourNear(picture, x, y, background)) return false;
  return true;
}

TEST_F(Camera, AFramedBoxShowsWholeAndStaysFramedWhenTheViewChangesSize) {
  AddBox({0, 0, 5}, 2, 2, 2, Glowing(1, 0, 0));
  CCameraFrame* camera = AddCamera({0, 0, 0}, {0, 0, 1});
  ASSERT_TRUE(camera->ViewAllFrame2(nullptr, false));
  const std::array<int, 3> background{0, 0, 64}, red{255, 0, 0};
  Picture picture;
  DrawView(camera, picture);
  EXPECT_TRUE(ColourNear(picture, kWidth / 2, kHeight / 2, red, 40));
  EXPECT_TRUE(EdgesShowOnly(picture, background)) << "the box is cut off at the view's edges";

  // The view becomes low and wide: the camera steps back for the narrower
  // field, and the box stays whole.
  ASSERT_TRUE(MoveWindow(m_windows.back(), 0, 0, kWidth, kHeight / 3, FALSE));
  ASSERT_TRUE(camera->ResizeRenderSurface(false));
  const float vertical = camera->GetViewingFrustum()->GetVerticalFOV();
  ASSERT_TRUE(camera->ReframeAfterResize(false));
  EXPECT_NEAR(camera->ComputeEyePointPFS(false).z, 5 - std::sqrt(3.0f) / std::sin(vertical / 2), 1e-3f);
  DrawView(camera, picture);
  EXPECT_TRUE(ColourNear(picture, picture.width / 2, picture.height / 2, red, 40));
  EXPECT_TRUE(EdgesShowOnly(picture, background)) << "the box is cut off after the resize";

  // Moved by the user: the camera stays where it was put.
  const D3DXVECTOR3 eye(0, 1, 0), at(0, 1, 1), up(0, 1, 0);
  camera->SetTransformMatrix(&eye, &at, &up, false, false);
  ASSERT_TRUE(MoveWindow(m_windows.back(), 0, 0, kWidth, kHeight, FALSE));
  ASSERT_TRUE(camera->ResizeRenderSurface(false));
  EXPECT_FALSE(camera->ReframeAfterResize(false));
  EXPECT_NEAR(camera->ComputeEyePointPFS(false).y, 1.0f, 1e-5f);
}

TEST_F(Camera, AnEmptyPlaceLiesAheadBeyondTheFramesInTheWay) {
  CCameraFrame* camera = AddCamera({0, 0, 0}, {0, 0, 1});
  const float start = camera->ComputeViewAllDistance(1);
  // Nothing in the way: the start point.
  EXPECT_NEAR(camera->FindEmptyPositionPFS(1).z, start, 1e-4f);
  // A ball of radius 1 on the start point: three radii further at a time
  // until the spheres no longer overlap.
  AddSphere({0, 0, start}, 1, GreenMaterial());
  const D3DXVECTOR3 p = camera->FindEmptyPositionPFS(1);
  EXPECT_NEAR(p.z, start + 3, 1e-3f);
  EXPECT_NEAR(p.x, 0.0f, 1e-5f);
}

TEST_F(Camera, AFrameWithoutExtentStillTakesItsPlace) {
  // An empty frame's sphere has no radius and stands at the origin, where
  // the start point lies: the place moves on by three radii.
  auto* empty = new CFrame;
  empty->Initialize(nullptr, const_cast<char*>("EmptyFrame"), CFrame::ePlainFrame, false);
  Place(empty, {0, 0, 0});
  CCameraFrame* camera = AddCamera({0, 0, -1}, {0, 0, 0});
  const float start = std::max(camera->GetNearPlane(), camera->ComputeViewAllDistance(0.5f));
  const D3DXVECTOR3 eye(0, 0, -start), at(0, 0, 0), up(0, 1, 0);
  camera->SetTransformMatrix(&eye, &at, &up, false, false);
  const D3DXVECTOR3 p = camera->FindEmptyPositionPFS(0.5f);
  EXPECT_NEAR(p.z, 1.5f, 1e-4f);
}

// The walks for a free place over the siblings of the camera (an import's)
// and of a source frame (a connectivity copy's) run on a job thread while
// another job may delete a sibling. Such a deletion takes every object's
// lock, so it can come between two siblings, when the walk holds none of
// them: the walk holds the parent's list throughout. Here it waits for the
// transform of the first sibling, which the main thread holds, and the
// parent stays busy for any other thread meanwhile.
TEST_F(Camera, AWalkForAFreePlaceHoldsTheParentsListThroughout) {
  const struct {
    const char* name;
    std::function<void(CCameraFrame* camera, CFrame* source)> walk;
  } walks[] = {
      {"beside the camera", [](CCameraFrame* camera, CFrame*) { camera->FindEmptyPositionPFS(1); }},
      {"beside a source", [](CCameraFrame*, CFrame* source) { source->FindRightEmptyPositionPFS(); }},
  };
  for (const auto& walk : walks) {
    SCOPED_TRACE(walk.name);
    CFrame* held = AddSphere({0, 0, 5}, 1, GreenMaterial());
    CFrame* source = AddSphere({0, -5, 5}, 1, GreenMaterial());
    CCameraFrame* camera = AddCamera({0, 0, 0}, {0, 0, 1});
    CXFileDataObject* transform = held->GetFrameTransformMatrix(false, false);
    ASSERT_NE(transform, nullptr);
    CLockHandle transformLock(transform);
    ASSERT_TRUE(transformLock.TryTake());
    test_support::CParkingWatch watch;
    std::thread job([&] {
      watch.Start();
      walk.walk(camera, source);
      watch.Through();
      watch.Stop();
    });
    EXPECT_TRUE(watch.WaitParkedOrThrough());
    EXPECT_EQ(watch.Holder(), GetCurrentThreadId());
    bool parentFree = false;
    std::thread([&] {
      CLockHandle parentLock(m_world.GetWorldContentFrame());
      parentFree = parentLock.TryTake();
    }).join();
    EXPECT_FALSE(parentFree) << "the walk let go of the siblings' list while it waited in one of them";
    transformLock.Release();
    job.join();
    EXPECT_TRUE(m_world.DeleteWorldRenderFrame(held, true));
    EXPECT_TRUE(m_world.DeleteWorldRenderFrame(source, true));
  }
}

namespace {

// A box frame of w x h x d, not yet hung anywhere, turned a quarter about y
// and moved to position.
CFrame* TurnedBoxFrame(float w, float h, float d, const D3DXVECTOR3& position) {
  auto* frame = new CFrame;
  frame->Initialize(nullptr, const_cast<char*>("TurnedBox"), CFrame::ePlainFrame, false);
  auto* box = new CBox;
  frame->AddChildObject(eOwnedChild, box, false);
  D3DMATERIAL8 material = GreenMaterial();
  EXPECT_EQ(box->Initialize(w, h, d, &material, const_cast<char*>("Box"), 0, false), S_OK);
  D3DXMATRIX turn, move;
  D3DXMatrixRotationY(&turn, D3DX_PI / 2);
  D3DXMatrixTranslation(&move, position.x, position.y, position.z);
  D3DXMATRIX m = turn * move;
  frame->SetTransformMatrix(&m, true, CFrame::eReplace, false, false);
  frame->ComputeBoundingObjectsHierarchy(false, false, false);
  return frame;
}

// The frame's box in its parent's space faces the camera down +z with its
// top up, keeps its size, and has its centre at centre.
void ExpectFacingTheCamera(CFrame* frame, const D3DXVECTOR3& centre, float w, float h, float d) {
  CGBox box = frame->ConvertBoundingBoxPFS(nullptr, false);
  const D3DXVECTOR3 front = box.GetFrontFaceNormalFS(), top = box.GetTopFaceNormalFS(), at = box.GetCenterFS();
  EXPECT_NEAR(front.z, -1.0f, 1e-4f);
  EXPECT_NEAR(top.y, 1.0f, 1e-4f);
  EXPECT_NEAR(box.GetWidthFS(), w, 1e-4f);
  EXPECT_NEAR(box.GetHeightFS(), h, 1e-4f);
  EXPECT_NEAR(box.GetDepthFS(), d, 1e-4f);
  EXPECT_NEAR(at.x, centre.x, 1e-3f);
  EXPECT_NEAR(at.y, centre.y, 1e-3f);
  EXPECT_NEAR(at.z, centre.z, 1e-3f);
}

}  // namespace

TEST_F(Camera, AFrameAddedFacingTheCameraStandsWholeInFrontOfTheEye) {
  CCameraFrame* camera = AddCamera({0, 0, 0}, {0, 0, 1});
  CFrame* frame = TurnedBoxFrame(2, 1, 0.5f, {10, 3, 0});
  ASSERT_TRUE(camera->AddFrameFacingCamera(frame));
  EXPECT_EQ(frame->GetParentRenderFrame(), m_world.GetWorldContentFrame());
  // Seen whole, and clear of the sphere that the near plane sweeps.
  CViewingFrustum* frustum = camera->GetViewingFrustum();
  const float r = std::sqrt(2.0f * 2 + 1 + 0.25f) / 2;
  const float sweep = std::max(frustum->GetNearPlane() / std::cos(frustum->GetHorizontalFOV() / 2),
                               frustum->GetNearPlane() / std::cos(frustum->GetVerticalFOV() / 2));
  const float distance = std::max(camera->ComputeViewAllDistance(r), r + sweep);
  ExpectFacingTheCamera(frame, {0, 0, distance}, 2, 1, 0.5f);

  // A frame without extent is not added.
  auto* empty = new CFrame;
  empty->Initialize(nullptr, const_cast<char*>("EmptyFrame"), CFrame::ePlainFrame, false);
  empty->ComputeBoundingObjectsHierarchy(false, false, false);
  EXPECT_FALSE(camera->AddFrameFacingCamera(empty));
  EXPECT_EQ(empty->GetParentRenderFrame(), nullptr);
  delete empty;
}

TEST_F(Camera, AFrameMovedNextToASiblingStandsToItsRightFacingTheCamera) {
  CCameraFrame* camera = AddCamera({0, 0, 0}, {0, 0, 1});
  CFrame* sibling = AddBox({0, 0, 5}, 2, 2, 2, GreenMaterial());
  CFrame* frame = TurnedBoxFrame(1, 0.5f, 0.25f, {-4, 2, 0});
  m_world.GetWorldContentFrame()->AddChildRenderFrame(eOwnedChild, frame, false);
  ASSERT_TRUE(camera->MoveFrameNextToSibling(frame, sibling));
  const float r1 = std::sqrt(1 + 0.25f + 0.0625f) / 2, r2 = std::sqrt(3.0f);
  ExpectFacingTheCamera(frame, {r1 + r2, 0, 5}, 1, 0.5f, 0.25f);

  // A frame without extent stays where it is.
  auto* emptyFrame = new CFrame;
  emptyFrame->Initialize(nullptr, const_cast<char*>("EmptyFrame"), CFrame::ePlainFrame, false);
  CFrame* empty = Place(emptyFrame, {1, 1, 1});
  const D3DXMATRIX before = empty->GetTransformMatrix(false);
  EXPECT_FALSE(camera->MoveFrameNextToSibling(empty, sibling));
  EXPECT_TRUE(empty->GetTransformMatrix(false) == before);
}

TEST_F(Camera, TheMetricsTextsDescribeTheViewAllFrame) {
  CCameraFrame* camera = AddCamera({0, 0, 0}, {0, 0, 1});
  CString triangles("x"), vertices("x"), kind("x"), percent("x");
  EXPECT_FALSE(camera->GetViewAllFrameMetrics(triangles, vertices, kind, percent, false));
  EXPECT_TRUE(triangles.IsEmpty() && vertices.IsEmpty() && kind.IsEmpty() && percent.IsEmpty());

  struct Case {
    CFrame::EFrameType type;
    DWORD active, original, vertices;
    const char *kind, *percent;
  };
  for (const Case& c : {Case{CFrame::eConnectivityMeshFrame, 50, 200, 30, "CMesh", "25.0% of Original"},
                        Case{CFrame::eDXPMeshFrame, 7, 0, 9, "PMesh", ""},
                        Case{CFrame::eDXMeshFrame, 1, 3, 3, "RMMesh", "33.3% of Original"},
                        Case{CFrame::ePlainFrame, 12, 12, 8, "", "100.0% of Original"}}) {
    CFrame frame;
    frame.Initialize(nullptr, const_cast<char*>("Shown"), c.type, false);
    frame.SetActiveTrianglesCount(c.active);
    frame.AddDeltaOriginalTrianglesCount(static_cast<LONG>(c.original));
    frame.SetActiveVerticesCount(c.vertices);
    camera->SetViewAllFrame(&frame);
    ASSERT_TRUE(camera->GetViewAllFrameMetrics(triangles, vertices, kind, percent, false));
    EXPECT_EQ(std::string(triangles), std::to_string(c.active) + " triangles");
    EXPECT_EQ(std::string(vertices), std::to_string(c.vertices) + " vertices");
    EXPECT_STREQ(static_cast<const char*>(kind), c.kind);
    EXPECT_STREQ(static_cast<const char*>(percent), c.percent);
    camera->SetViewAllFrame(nullptr);
  }
}

// A camera that a view looks through never leaves the world: taking it out
// of the render hierarchy, or the whole hierarchy, is refused whole, its
// own shapes and its place below the content frame included.
TEST_F(Camera, ARefusedRemovalOfACameraFromTheHierarchyLeavesItWhole) {
  CCameraFrame* camera = AddCamera({0, 0, -3}, {0, 0, 0});
  const DWORD entries = camera->GetChildObjectList().GetCount();
  ASSERT_GT(entries, 0u);
  CFrame* content = m_world.GetWorldContentFrame();
  const DWORD contentEntries = content->GetChildObjectList().GetCount();
  const struct {
    const char* name;
    std::function<bool()> remove;
  } removals[] = {{"the camera's frame", [&] { return m_world.RemoveRenderFrameFromHierarchy(camera); }},
                  {"the whole hierarchy", [&] { return m_world.RemoveRenderFrameHierarchyFromWorld(); }}};
  for (const auto& removal : removals) {
    SCOPED_TRACE(removal.name);
    EXPECT_FALSE(removal.remove());
    EXPECT_EQ(camera->GetChildObjectList().GetCount(), entries);
    EXPECT_EQ(camera->GetParentRenderFrame(), content);
    EXPECT_EQ(content->GetChildObjectList().GetCount(), contentEntries);
    EXPECT_EQ(m_world.GetWorldContentFrame(), content);
  }
}
