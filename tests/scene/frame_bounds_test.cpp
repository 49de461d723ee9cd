/*
 * Checks how frames compute, merge and convert their bounding boxes and spheres. Small frame trees
 * are built with their transforms, and their boxes are then compared by axis-aligned extent in
 * frame, parent and world space. Further tests cover how the walks treat bounding-object frames,
 * handles and direct cameras, how a walk stops with its job's stop point, walks from two threads
 * at once, and a resize that gives up on a busy frame. FrameBoundsTest needs no device;
 * FrameContentBoundsTest builds real shapes and meshes on MeshDeviceTest. Both empty the global
 * garbage list after each test.
 */
#include <basemesh.h>
#include <boundingobjectframe.h>
#include <frame.h>
#include <garbagelist.h>
#include <gtest/gtest.h>
#include <materialpresets.h>
#include <simpleshape.h>
#include <walkstop.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "math_expect.h"
#include "body_job.h"
#include "busy_object.h"
#include "mesh_test_support.h"
#include "side_by_side.h"

namespace {

using math_expect::Near;

// Per-axis minimum and maximum of a set of corners, so that boxes can be compared regardless of
// corner order.
struct SExtent {
  D3DXVECTOR3 min, max;
};

// The axis-aligned extent of a box's eight corners.
SExtent ExtentOf(CGBox box) {
  // A rotation can move any corner to any extreme, so every one of the eight corners is folded
  // into the extent. For example, turning (0,0,0)-(2,1,1) a quarter about z gives corners with x
  // in [-1,0] and y in [0,2].
  D3DXVECTOR3* corners = box.GetCornersFS();
  SExtent e{corners[0], corners[0]};
  for (int i = 1; i < 8; ++i) {
    e.min =
        D3DXVECTOR3(std::min(e.min.x, corners[i].x), std::min(e.min.y, corners[i].y), std::min(e.min.z, corners[i].z));
    e.max =
        D3DXVECTOR3(std::max(e.max.x, corners[i].x), std::max(e.max.y, corners[i].y), std::max(e.max.z, corners[i].z));
  }
  return e;
}

void ExpectExtent(const CGBox& box, D3DXVECTOR3 min, D3DXVECTOR3 max) {
  // A zero-size box has no corners worth comparing. ASSERT ends this helper early, so the extent
  // checks below are skipped for such a box.
  ASSERT_FALSE(box.IsZeroSizeBox());
  SExtent e = ExtentOf(box);
  EXPECT_TRUE(Near(e.min, min));
  EXPECT_TRUE(Near(e.max, max));
}

// Initialize takes non-const pointers, so the matrix and the name are handed over as a local copy
// and a cast. A failed initialize is reported, but the frame is still returned.
CFrame* MakeFrame(const char* name, const D3DXMATRIX* local, CFrame::EFrameType type = CFrame::ePlainFrame) {
  auto* frame = new CFrame;
  D3DXMATRIX m = *local;
  EXPECT_EQ(frame->Initialize(&m, const_cast<char*>(name), type, false), S_OK);
  return frame;
}

// Sets the frame's own box directly, bypassing any content walk, so tests can give a frame bounds
// without shapes.
void SetBox(CFrame* frame, D3DXVECTOR3 min, D3DXVECTOR3 max) { frame->GetBoundingBox()->Initialize(&min, &max, false); }

D3DXMATRIX Identity() {
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  return m;
}

class FrameBoundsTest : public ::testing::Test {
 protected:
  // Empties the global garbage list after each test, so objects parked there by one test are not
  // seen by the next.
  void TearDown() override { g_FDOGarbageList.DestroyGarbageList(); }
};

// root → parent (moved 10 along z) → child (a quarter turn about z, then moved
// 5 along x), the child holding the box (0,0,0)-(2,1,1).
TEST_F(FrameBoundsTest, RotatedChildBoundsInFrameParentAndWorldSpace) {
  // D3DX multiplies row vectors, so turn * move applies the quarter turn first and the move
  // second.
  D3DXMATRIX identity = Identity(), parentLocal, childLocal, turn, move;
  D3DXMatrixTranslation(&parentLocal, 0, 0, 10);
  D3DXMatrixRotationZ(&turn, static_cast<float>(M_PI / 2));
  D3DXMatrixTranslation(&move, 5, 0, 0);
  childLocal = turn * move;
  // Only the root is held by unique_ptr; parent and child are handed down as owned children.
  std::unique_ptr<CFrame> root(MakeFrame("root", &identity));
  CFrame* parent = MakeFrame("parent", &parentLocal);
  CFrame* child = MakeFrame("child", &childLocal);
  root->SetAsRootRenderFrame();
  parent->AddChildRenderFrame(eOwnedChild, child, false);
  root->AddChildRenderFrame(eOwnedChild, parent, false);

  SetBox(child, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(2, 1, 1));
  // Climbs from the child through its ancestors, refitting each one. The checks below show the
  // numbers: the child keeps its box, and the turn maps x in [0,2] to y in [0,2] and y in [0,1] to
  // x in [-1,0]. The move of 5 along x gives the parent (4,0,0)-(5,2,1), and the root adds 10 in
  // z.
  ASSERT_TRUE(child->ComputeAncestorsBoundingObjects(false, false, false));

  ExpectExtent(*child->GetBoundingBox(), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(2, 1, 1));
  ExpectExtent(child->ConvertBoundingBoxPFS(nullptr, false), D3DXVECTOR3(4, 0, 0), D3DXVECTOR3(5, 2, 1));
  ExpectExtent(child->ConvertBoundingBoxWS(), D3DXVECTOR3(4, 0, 10), D3DXVECTOR3(5, 2, 11));
  ExpectExtent(*parent->GetBoundingBox(), D3DXVECTOR3(4, 0, 0), D3DXVECTOR3(5, 2, 1));
  ExpectExtent(*root->GetBoundingBox(), D3DXVECTOR3(4, 0, 10), D3DXVECTOR3(5, 2, 11));
  // The centre is the middle of (4,0,10)-(5,2,11). The radius is half the diagonal of a 1 × 2 × 1
  // box, that is sqrt(1+4+1)/2.
  EXPECT_TRUE(Near(*root->GetCenterFS(), D3DXVECTOR3(4.5f, 1, 10.5f)));
  EXPECT_NEAR(root->GetRadiusFS(), std::sqrt(6.0f) / 2, 1e-5f);

  // Turning the child back updates its ancestors through SetTransformMatrix.
  child->SetTransformMatrix(&move, false, CFrame::eReplace, true, false);
  // With only the move left, the box keeps its axes and shifts by 5 along x.
  ExpectExtent(*parent->GetBoundingBox(), D3DXVECTOR3(5, 0, 0), D3DXVECTOR3(7, 1, 1));
  ExpectExtent(*root->GetBoundingBox(), D3DXVECTOR3(5, 0, 10), D3DXVECTOR3(7, 1, 11));
}

// root → parent, which holds shared by reference; shared is not marked when
// parent is.
TEST_F(FrameBoundsTest, MovingAFrameBelowADeletedParentLeavesTheAncestorsAlone) {
  D3DXMATRIX identity = Identity(), move;
  D3DXMatrixTranslation(&move, 3, 0, 0);
  std::unique_ptr<CFrame> root(MakeFrame("root", &identity));
  std::unique_ptr<CFrame> shared(MakeFrame("shared", &identity));
  CFrame* parent = MakeFrame("parent", &identity);
  root->SetAsRootRenderFrame();
  root->AddChildRenderFrame(eOwnedChild, parent, false);
  // shared is held by reference and is never owned by parent, so it outlives parent's deletion and
  // is freed by its own unique_ptr.
  parent->AddChildRenderFrame(eReferenceChild, shared.get(), false);
  SetBox(shared.get(), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));
  ASSERT_EQ(shared->GetParentRenderFrame(), parent);

  parent->DeleteContent(false);
  ASSERT_FALSE(shared->IsDeleted());
  // Moving the orphaned frame must still set its matrix. The zero-size boxes below show that no
  // bounds were pushed into the deleted parent or the root.
  shared->SetTransformMatrix(&move, false, CFrame::eReplace, true, false);
  EXPECT_TRUE(Near(shared->GetTransformMatrix(false), move));
  EXPECT_TRUE(parent->GetBoundingBox()->IsZeroSizeBox());
  EXPECT_TRUE(root->GetBoundingBox()->IsZeroSizeBox());
  EXPECT_TRUE(shared->ComputeAncestorsBoundingObjects(false, false, false));
}

TEST_F(FrameBoundsTest, TheSkinningPassStoresEveryWorldTransform) {
  D3DXMATRIX a, b, c, start;
  D3DXMatrixTranslation(&a, 1, 0, 0);
  D3DXMatrixRotationY(&b, 0.5f);
  D3DXMatrixScaling(&c, 2, 2, 2);
  D3DXMatrixTranslation(&start, 0, 0, 5);
  std::unique_ptr<CFrame> root(MakeFrame("root", &a));
  CFrame* middle = MakeFrame("middle", &b);
  CFrame* leaf = MakeFrame("leaf", &c);
  root->SetAsRootRenderFrame();
  middle->AddChildRenderFrame(eOwnedChild, leaf, false);
  root->AddChildRenderFrame(eOwnedChild, middle, false);
  // start is placed above the root, so each world transform is the local matrices from leaf to
  // root, multiplied in that order, followed by start.
  ASSERT_TRUE(root->ComputeBoundingObjectsHierarchy(&start, false, false, false));
  EXPECT_TRUE(Near(*root->GetWorldTransform(), a * start));
  EXPECT_TRUE(Near(*leaf->GetWorldTransform(), c * b * a * start));
  // The frame's own world transform leaves out start, so appending start must give the stored
  // value.
  EXPECT_TRUE(Near(*leaf->GetWorldTransform(), leaf->ComputeWorldTransform(false) * start));
}

TEST_F(FrameBoundsTest, AnEmptyHierarchyHasZeroBoundsAndNoBoundingObjectFrames) {
  D3DXMATRIX identity = Identity();
  std::unique_ptr<CFrame> root(MakeFrame("root", &identity));
  // The child is added as a plain child object rather than as a render frame, and no box is set,
  // so nothing has extent to merge.
  root->AddChildObject(eOwnedChild, MakeFrame("child", &identity), false);
  ASSERT_TRUE(root->ComputeBoundingObjectsHierarchy(true, true, false));
  EXPECT_TRUE(root->GetBoundingBox()->IsZeroSizeBox());
  EXPECT_TRUE(root->GetBoundingSphere()->IsZeroSizeSphere());
  EXPECT_EQ(root->GetChildObjectList().GetCount(), 2);  // transform and child
}

TEST_F(FrameBoundsTest, BoundingObjectFramesNeverEnlargeAndHandlesAreLeftToThemselves) {
  D3DXMATRIX identity = Identity();
  std::unique_ptr<CFrame> root(MakeFrame("root", &identity));
  auto* shown = new CBoundingBoxFrame;
  CGBox empty;
  empty.InitializeZeroSize(false);
  // A bounding-box frame built from a zero-size box. It reports itself as a bounding-object frame
  // and is not pickable.
  ASSERT_TRUE(shown->Initialize(&empty, const_cast<char*>("BoundingBoxFrame")));
  EXPECT_EQ(shown->GetFrameType(), CFrame::eBoundingObjectFrame);
  EXPECT_EQ(shown->GetBoundingObjectType(), eBoundingBoxObject);
  EXPECT_FALSE(shown->IsPickable());
  EXPECT_EQ(shown->GetBoxShape(), nullptr);  // a box without extent gets no shape
  CFrame* handle = MakeFrame("handle", &identity, CFrame::eFrameHandle);
  root->SetAsRootRenderFrame();
  root->AddChildRenderFrame(eOwnedChild, shown, false);
  root->AddChildRenderFrame(eOwnedChild, handle, false);
  // A large box on the shown frame: if any walk merged it, the root would grow to
  // (-9,-9,-9)-(9,9,9).
  SetBox(shown, D3DXVECTOR3(-9, -9, -9), D3DXVECTOR3(9, 9, 9));
  SetBox(handle, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));

  // The hierarchy walk neither merges the shown frame nor descends into the handle, so the root
  // stays zero size and the handle keeps the box set above.
  ASSERT_TRUE(root->ComputeBoundingObjectsHierarchy(false, false, false));
  EXPECT_TRUE(root->GetBoundingBox()->IsZeroSizeBox());
  ExpectExtent(*handle->GetBoundingBox(), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));  // not walked

  // Merging the direct children takes the handle, still not the shown box.
  ASSERT_TRUE(root->MergeDirectChildrenBoundingObjects(false, false, false));
  ExpectExtent(*root->GetBoundingBox(), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));

  // The climb from a bounding-object frame changes nothing.
  ASSERT_EQ(shown->GetParentRenderFrame(), root.get());
  // The climb starts at a bounding-object frame and returns success, but leaves the root's box as
  // it was.
  ASSERT_TRUE(shown->ComputeAncestorsBoundingObjects(false, false, false));
  ExpectExtent(*root->GetBoundingBox(), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));
}

TEST_F(FrameBoundsTest, DirectCamerasAreLeftOutOfTheBoxWithoutDirectCamera) {
  D3DXMATRIX identity = Identity(), far;
  D3DXMatrixTranslation(&far, 100, 0, 0);
  std::unique_ptr<CFrame> root(MakeFrame("root", &identity));
  CFrame* camera = MakeFrame("camera", &far, CFrame::eCameraFrame);
  CFrame* thing = MakeFrame("thing", &identity);
  // The camera frame sits 100 along x, so its box (0,0,0)-(1,1,1) lands at x in [100,101] in root
  // space.
  root->AddChildObject(eOwnedChild, camera, false);
  root->AddChildObject(eOwnedChild, thing, false);
  SetBox(camera, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));
  SetBox(thing, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));

  CGBox out;
  // Leaves out the direct camera child, so only thing's box (0,0,0)-(1,1,1) remains. The plain
  // merge below takes in the camera as well, giving x from 0 to 101.
  root->ComputeBoundingBoxNoDirectCamera(&out, false);
  ExpectExtent(out, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));
  ASSERT_TRUE(root->MergeDirectChildrenBoundingObjects(false, false, false));
  ExpectExtent(*root->GetBoundingBox(), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(101, 1, 1));
}

TEST_F(FrameBoundsTest, TheParentSphereSurroundsTheCarriedBox) {
  D3DXMATRIX identity = Identity();
  std::unique_ptr<CFrame> frame(MakeFrame("f", &identity));
  SetBox(frame.get(), D3DXVECTOR3(-0.5f, -0.5f, -0.5f), D3DXVECTOR3(0.5f, 0.5f, 0.5f));
  // With an identity transform, the sphere enclosing the unit cube centred at the origin has
  // radius equal to half the cube's diagonal, sqrt(3)/2.
  CGSphere sphere = frame->ConvertBoundingSpherePFS(nullptr, false);
  EXPECT_NEAR(sphere.GetRadiusFS(), std::sqrt(3.0f) / 2, 1e-5f);
  EXPECT_TRUE(Near(*sphere.GetCenterFS(), D3DXVECTOR3(0, 0, 0)));

  CFrame bare;
  // A frame that was never initialized makes the conversion throw.
  EXPECT_ANY_THROW(bare.ConvertBoundingBoxPFS(nullptr, false));
}

TEST_F(FrameBoundsTest, EachCreationReplacesTheBoundingObjectFrameOfItsKind) {
  D3DXMATRIX identity = Identity();
  std::unique_ptr<CFrame> frame(MakeFrame("f", &identity));
  SetBox(frame.get(), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));
  // Sets the frame's sphere from its box before the sphere frame is created, so that frame has
  // extent to show.
  frame->GetBoundingBox()->ComputeBoundingSphere(frame->GetBoundingSphere(), false);
  // Creating each kind twice must not pile up frames: the count below finds exactly one box frame
  // and one sphere frame.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(frame->CreateBoundingBoxFrame(false));
    ASSERT_TRUE(frame->CreateBoundingSphereFrame(false));
  }
  int boxes = 0, spheres = 0;
  POSITION pos = frame->GetChildHeadPosition();
  while (CFrame* child = frame->GetNextFrame(pos, false, false)) {
    ASSERT_EQ(child->GetFrameType(), CFrame::eBoundingObjectFrame);
    auto kind = static_cast<CBoundingObjectFrame*>(child)->GetBoundingObjectType();
    boxes += kind == eBoundingBoxObject;
    spheres += kind == eBoundingSphereObject;
  }
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(spheres, 1);
  // The return value counts the frames destroyed: one the first time, then none.
  EXPECT_EQ(frame->DestroyBoundingSphereFrame(false), 1u);
  EXPECT_EQ(frame->DestroyBoundingSphereFrame(false), 0u);
}


// The walks that an import runs over what it loaded stop with the job whose
// stop point is in force on their thread, and nowhere else: not before the
// job is told to stop, not outside the point, not inside an inner point of
// no job, not before the close that a point waits for. A stopped add
// leaves the frame out.
TEST_F(FrameBoundsTest, TheImportsWalksStopWithTheJobOfTheStopPointInForce) {
  const D3DXMATRIX identity = Identity();
  std::unique_ptr<CFrame> loaded(MakeFrame("loaded", &identity));
  for (const char* name : {"a", "b", "c"}) {
    CFrame* child = MakeFrame(name, &identity);
    SetBox(child, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));
    ASSERT_TRUE(loaded->AddChildRenderFrame(eOwnedChild, child, false));
  }
  std::unique_ptr<CFrame> world(MakeFrame("world", &identity));
  // True only when the walk throws the kWalkStopped pointer itself. The comparison is by pointer
  // identity, so another string with the same text is reported as not stopped. Exceptions of other
  // types are not caught.
  const auto stops = [&](const std::function<void()>& walk) {
    try {
      walk();
    } catch (const char* text) {
      return text == kWalkStopped;
    }
    return false;
  };
  const auto bounds = [&] { loaded->ComputeBoundingObjectsHierarchy(false, false, false); };
  const auto reaches = [&] { loaded->Reaches(world.get(), false); };
  const auto add = [&] { world->AddChildRenderFrame(eOwnedChild, loaded.get(), false); };
  scene_test::CBodyJob job;
  bool ran = false;
  job.body = [&](CDXThread* self) {
    {
      CWalkStopPoint point(self);
      EXPECT_FALSE(stops(bounds)) << "stopped before the job was told to";
      EXPECT_FALSE(stops(reaches));
    }
    // The job asks itself to stop. Only walks inside a stop point for this job should then throw.
    ASSERT_TRUE(self->RequestStop());
    EXPECT_FALSE(stops(bounds)) << "stopped outside the point";
    {
      CWalkStopPoint point(self);
      EXPECT_TRUE(stops(bounds));
      EXPECT_TRUE(stops(reaches));
      {
        // A point with no job, nested inside, masks the outer one for the time it lives.
        CWalkStopPoint none(nullptr);
        EXPECT_FALSE(stops(reaches)) << "stopped inside a point of no job";
      }
      EXPECT_TRUE(stops(add));
    }
    {
      // A point for the document's close alone.
      std::atomic<bool> closing{false};
      // A point that also watches a flag: the walk runs until the flag is set, then stops.
      CWalkStopPoint point(self, &closing);
      EXPECT_FALSE(stops(bounds)) << "stopped before the close";
      closing = true;
      EXPECT_TRUE(stops(bounds));
    }
    // Checked after every point has closed: the add that threw left loaded without a parent.
    EXPECT_EQ(loaded->GetParentRenderFrame(), nullptr) << "the stopped add took the frame";
    ran = true;
  };
  ASSERT_TRUE(job.CreateThread());
  // The body tells its own job to stop: the test waits for its end.
  WaitForSingleObject(job.m_hThread, INFINITE);
  EXPECT_TRUE(ran);
}

}  // namespace

namespace {

class FrameContentBoundsTest : public MeshDeviceTest {
 protected:
  void TearDown() override { g_FDOGarbageList.DestroyGarbageList(); }
};

// The shape's box carried through the bounding-box frame's transform.
CGBox ShapeBox(CBoundingBoxFrame* shown) {
  // A missing shape is recorded as a failure and gives a default box, so the caller's extent check
  // fails instead of crashing.
  CBox* shape = shown->GetBoxShape();
  EXPECT_NE(shape, nullptr);
  if (!shape) return CGBox();
  CGBox box = *shape->GetBoundingBox();
  D3DXMATRIX local = shown->GetTransformMatrix(false);
  // The shape's box is in the bounding-box frame's own space. Its local matrix carries the box
  // into the space of the frame it hangs under, which is the space of the bounded frame's box.
  box.TransformCoord(&local, false);
  return box;
}

// The same for the bounding-box frame below frame.
CGBox ShownBox(CFrame* frame) {
  POSITION pos = frame->GetChildHeadPosition();
  // Returns the first bounding-box frame child. Sphere frames and other children are skipped.
  while (CFrame* child = frame->GetNextFrame(pos, false, false)) {
    if (child->GetFrameType() == CFrame::eBoundingObjectFrame &&
        static_cast<CBoundingObjectFrame*>(child)->GetBoundingObjectType() == eBoundingBoxObject)
      return ShapeBox(static_cast<CBoundingBoxFrame*>(child));
  }
  ADD_FAILURE() << "no bounding box frame below " << frame->GetName();
  return CGBox();
}

// A base mesh whose box is (0,0,0)-(1,1,1).
CBaseMesh* UnitBoxMesh() {
  auto* mesh = new CBaseMesh;
  EXPECT_TRUE(mesh->Initialize(const_cast<char*>("mesh")));
  CGBox box;
  D3DXVECTOR3 lo(0, 0, 0), hi(1, 1, 1);
  box.Initialize(&lo, &hi, false);
  CGSphere sphere;
  // The sphere is derived from the same box, so the mesh's two bounding objects agree.
  box.ComputeBoundingSphere(&sphere, false);
  mesh->SetBoundingObjects(box, sphere);
  return mesh;
}

// root holds a base mesh (0,0,0)-(1,1,1), an empty shape and a child turned a
// quarter about z and moved 5 along x, which holds a 2 × 1 × 1 box shape.
TEST_F(FrameContentBoundsTest, ContentBoxesMergeUpTheTreeAndVisibleBoxesCoverThem) {
  D3DXMATRIX identity = Identity(), turn, move;
  D3DXMatrixRotationZ(&turn, static_cast<float>(M_PI / 2));
  D3DXMatrixTranslation(&move, 5, 0, 0);
  D3DXMATRIX childLocal = turn * move;
  std::unique_ptr<CFrame> root(MakeFrame("root", &identity));
  CFrame* child = MakeFrame("child", &childLocal);
  root->SetAsRootRenderFrame();
  root->AddChildRenderFrame(eOwnedChild, child, false);

  D3DMATERIAL8 white = WhiteMaterial();
  auto* shape = new CBox;
  ASSERT_EQ(shape->Initialize(2, 1, 1, &white, const_cast<char*>("shape"), 0, false), S_OK);
  child->AddChildObject(eOwnedChild, shape, false);
  auto* empty = new CBox;
  ASSERT_EQ(empty->Initialize(0, 0, 0, &white, const_cast<char*>("empty"), 0, false), S_OK);
  root->AddChildObject(eOwnedChild, empty, false);
  root->AddChildObject(eOwnedChild, UnitBoxMesh(), false);

  // The second argument appears to request the shown bounding-box frames that ShownBox reads.
  ASSERT_TRUE(root->ComputeBoundingObjectsHierarchy(false, true, false));
  // The 2 × 1 × 1 shape is centred on the child, giving (-1,-0.5,-0.5)-(1,0.5,0.5). The quarter
  // turn swaps the extents to x in [-0.5,0.5] and y in [-1,1], and the move shifts x to [4.5,5.5].
  ExpectExtent(*child->GetBoundingBox(), D3DXVECTOR3(-1, -0.5f, -0.5f), D3DXVECTOR3(1, 0.5f, 0.5f));
  ExpectExtent(child->ConvertBoundingBoxPFS(nullptr, false), D3DXVECTOR3(4.5f, -1, -0.5f), D3DXVECTOR3(5.5f, 1, 0.5f));
  // The root's union of the turned child box and the mesh (0,0,0)-(1,1,1) is
  // (0,-1,-0.5)-(5.5,1,1).
  ExpectExtent(*root->GetBoundingBox(), D3DXVECTOR3(0, -1, -0.5f), D3DXVECTOR3(5.5f, 1, 1));
  ExpectExtent(ShownBox(child), D3DXVECTOR3(-1, -0.5f, -0.5f), D3DXVECTOR3(1, 0.5f, 0.5f));
  ExpectExtent(ShownBox(root.get()), D3DXVECTOR3(0, -1, -0.5f), D3DXVECTOR3(5.5f, 1, 1));

  // A frame placed by a rotation about a centre and a move holds the shape
  // by reference.
  CFrame placed;
  D3DXVECTOR3 position(0, 0, 3), centre(1, 0, 0), x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  ASSERT_TRUE(placed.Initialize(shape, &position, &centre, &x, &y, &z, &y, false, const_cast<char*>("placed")));
  EXPECT_FALSE(placed.IsPickable());
  // The shape added last is held by reference, because the child still owns it.
  EXPECT_TRUE(placed.GetChildObjectList().GetTail()->IsReference());
  ASSERT_TRUE(placed.ComputeBoundingObjectsHierarchy(false, false, false));
  // x turns onto z about (1, 0, 0): (x, y, z) → (1 - z, y, x - 1), then up 3 in z.
  ExpectExtent(placed.ConvertBoundingBoxPFS(nullptr, false), D3DXVECTOR3(0.5f, -0.5f, 1), D3DXVECTOR3(1.5f, 0.5f, 3));

  // Moving the child and walking again refits the root's visible box.
  D3DXMATRIX further;
  D3DXMatrixTranslation(&further, 10, 0, 0);
  // The fourth argument is false here, unlike in the earlier calls, and the full walk on the next
  // line refits the tree.
  child->SetTransformMatrix(&further, false, CFrame::eReplace, false, false);
  ASSERT_TRUE(root->ComputeBoundingObjectsHierarchy(false, true, false));
  // Without a turn the child's box lies at x in [9,11] and y in [-0.5,0.5]. Joined with the mesh,
  // this gives (0,-0.5,-0.5)-(11,1,1).
  ExpectExtent(ShownBox(root.get()), D3DXVECTOR3(0, -0.5f, -0.5f), D3DXVECTOR3(11, 1, 1));
}

// Two jobs on one tree, root → branch → middle → leaf twice, each leaf
// holding a unit box: one moves the leaves and rebuilds their ancestors from
// the leaf up, the other rebuilds the whole tree from the root down.
TEST_F(FrameContentBoundsTest, MovingLeavesBesideAWalkOfTheWholeTreeEnds) {
  D3DXMATRIX identity = Identity();
  std::unique_ptr<CFrame> root(MakeFrame("root", &identity));
  root->SetAsRootRenderFrame();
  std::vector<CFrame*> leaves;
  for (const char* name : {"left", "right"}) {
    CFrame* branch = MakeFrame(name, &identity);
    CFrame* middle = MakeFrame("middle", &identity);
    CFrame* leaf = MakeFrame("leaf", &identity);
    leaf->AddChildObject(eOwnedChild, UnitBoxMesh(), false);
    middle->AddChildRenderFrame(eOwnedChild, leaf, false);
    branch->AddChildRenderFrame(eOwnedChild, middle, false);
    root->AddChildRenderFrame(eOwnedChild, branch, false);
    leaves.push_back(leaf);
  }
  ASSERT_TRUE(root->ComputeBoundingObjectsHierarchy(false, false, false));

  constexpr int kRounds = 200;
  std::atomic<int> failures{0};
  // Wraps a step so that it runs kRounds times on its own thread. A thrown message becomes a test
  // failure and a count, instead of escaping the thread.
  auto guarded = [&](auto step) {
    return [&, step] {
      try {
        for (int round = 0; round < kRounds; ++round) step(round);
      } catch (const char* message) {
        ADD_FAILURE() << message;
        ++failures;
      }
    };
  };
  scene_test::RunToTheEnd({guarded([&](int round) {
                             D3DXMATRIX move;
                             // Each round places both leaves at round % 5 along x, which stays in
                             // 0..4.
                             D3DXMatrixTranslation(&move, static_cast<float>(round % 5), 0, 0);
                             for (CFrame* leaf : leaves) {
                               leaf->SetTransformMatrix(&move, false, CFrame::eReplace, true, false);
                               leaf->ComputeWorldTransform(false);
                             }
                           }),
                           guarded([&](int) { root->ComputeBoundingObjectsHierarchy(false, false, false); })});
  EXPECT_EQ(failures, 0);
  // Whichever job ended last, the root holds the leaves where they stopped.
  const float last = static_cast<float>((kRounds - 1) % 5);
  ExpectExtent(*root->GetBoundingBox(), D3DXVECTOR3(last, 0, 0), D3DXVECTOR3(last + 1, 1, 1));
}

TEST_F(FrameContentBoundsTest, AResizeGivesUpOnABusyBoundedFrameHoldingNothing) {
  D3DXMATRIX identity = Identity();
  std::unique_ptr<CFrame> bounded(MakeFrame("bounded", &identity));
  SetBox(bounded.get(), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(2, 2, 2));
  CBoundingBoxFrame shown;
  // Built from a box with extent, so unlike a zero-size box it gets a shape.
  ASSERT_TRUE(shown.Initialize(bounded->GetBoundingBox(), const_cast<char*>("shown")));
  ASSERT_NE(shown.GetBoxShape(), nullptr);

  // Holds the bounded frame so the resize cannot lock it.
  scene_test::CBusyObject busy(bounded.get());
  try {
    shown.ResizeBoundingBoxFrame(bounded.get(), true);
    ADD_FAILURE() << "a busy frame was read";
  } catch (const char* message) {
    // The resize reports the lock failure by throwing this message.
    EXPECT_STREQ(message, "Info: Cannot lock the bounded frame object.");
  }
  // The frame and its shape were let go: another thread takes them at once.
  std::atomic<bool> taken{false};
  std::thread([&] {
    // Both locks must succeed from a fresh thread. That holds only if the failed resize released
    // the shown frame and its shape before throwing.
    taken = shown.Trylock() && shown.GetBoxShape()->Trylock();
    shown.GetBoxShape()->Unlock();
    shown.Unlock();
  }).join();
  EXPECT_TRUE(taken);
  busy.Release();

  SetBox(bounded.get(), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(4, 1, 1));
  // Once the busy hold is released, the resize reads the new box and refits the shape to
  // (0,0,0)-(4,1,1).
  shown.ResizeBoundingBoxFrame(bounded.get(), true);
  ExpectExtent(ShapeBox(&shown), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(4, 1, 1));
}

}  // namespace
