// The world of a document: its render hierarchy, deleting, and the walk
// over its frames.
#include <rootrenderframe.h>

#include <animation.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "busy_object.h"
#include "framehandle.h"
#include "garbagelist.h"
#include "math_expect.h"
#include "objectlock.h"
#include "parked_thread.h"
#include "scene_probe.h"
#include "xfile_test_support.h"

using namespace xfile_test;

namespace {

CFrame* NewFrame(const char* name, CFrame::EFrameType type = CFrame::ePlainFrame) {
  auto* frame = new CFrame;
  frame->Initialize(nullptr, const_cast<char*>(name), type, false);
  return frame;
}

// The objects of a frame's entries (its transform left out), with the kind
// of each entry.
std::vector<std::pair<std::string, EChildObjectType>> Entries(CXFileDataObject* object) {
  std::vector<std::pair<std::string, EChildObjectType>> entries;
  CChildObjectList& children = object->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CChildObject* entry = children.GetNext(pos);
    if (!entry->GetXfileDataObject()->IsATemplateGUID(&TID_D3DRMFrameTransformMatrix))
      entries.emplace_back(entry->GetXfileDataObject()->GetName(), entry->GetChildObjectType());
  }
  return entries;
}

using WorldTest = XFileTest;

TEST(WorldWithoutDevice, InitializeRefusesAndLeavesTheWorldCleared) {
  CDXWindowedDevice notCreated;
  CXFileDataList world;
  EXPECT_FALSE(world.Initialize(nullptr, false));
  EXPECT_EQ(world.GetRenderFrame(), nullptr);
  EXPECT_EQ(world.GetWorldContentFrame(), nullptr);
  EXPECT_EQ(world.GetCount(), 0);
}

TEST_F(WorldTest, BuildsTheRenderHierarchyAroundTheTopLevelObjects) {
  CXFileDataList world;
  ASSERT_TRUE(world.Initialize(nullptr, false));
  CRootRenderFrame* root = world.GetRenderFrame();
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->GetName(), "WorldRootRenderFrame");
  EXPECT_EQ(root->GetFrameType(), CFrame::eRootRenderFrame);
  EXPECT_FALSE(root->IsPickable());
  EXPECT_EQ(root->GetRenderFrameWorldList(), &world);
  EXPECT_STREQ(world.GetWorldBoxFrame()->GetName(), "WorldBoxFrame");
  EXPECT_STREQ(world.GetWorldContentFrame()->GetName(), "WorldContentFrame");
  EXPECT_EQ(world.GetWorldContentFrame()->GetRenderFrameWorldList(), &world);
  EXPECT_EQ(world.GetLightsManager()->GetWorld(), &world);

  // Built again with a top-level frame and mesh: the frame is referenced,
  // the mesh gets a frame of its own.
  CFrame* top = NewFrame("Top");
  auto* mesh = new CMesh;
  mesh->Initialize(const_cast<char*>("Lone"), &TID_D3DRMMesh, false);
  world.AddTail(top);
  world.AddTail(mesh);
  ASSERT_TRUE(world.CreateRenderFrame(nullptr, false));
  using Entry = std::pair<std::string, EChildObjectType>;
  EXPECT_EQ(Entries(world.GetWorldContentFrame()),
            (std::vector<Entry>{{"Top", eReferenceChild}, {"TopLevelMeshFrame", eOwnedChild}}));
  CXFileDataObject* meshFrame = world.GetWorldContentFrame()->GetAtChild(2);
  EXPECT_EQ(Entries(meshFrame), (std::vector<Entry>{{"Lone", eReferenceChild}}));

  // Taking the hierarchy down leaves the referenced frame to the world.
  ASSERT_TRUE(world.RemoveRenderFrameHierarchyFromWorld());
  EXPECT_EQ(world.GetRenderFrame(), nullptr);
  EXPECT_EQ(world.GetCount(), 2);
  EXPECT_STREQ(top->GetName(), "Top");
  EXPECT_EQ(top->GetParentRenderFrame(), nullptr);
}

// A top-level frame hangs in the content frame by a reference: taken out of
// the render hierarchy, that reference and what the frame owns go in one
// deletion, and the frame stays the world's.
TEST_F(WorldTest, AFrameThatItsParentOnlyRefersToLeavesTheHierarchyEmptiedAndStays) {
  CXFileDataList world;
  ASSERT_TRUE(world.Initialize(nullptr, false));
  CFrame* top = NewFrame("Top");
  top->AddChildRenderFrame(eOwnedChild, NewFrame("Inner"), false);
  world.AddTail(top);
  ASSERT_TRUE(world.CreateRenderFrame(nullptr, false));
  CFrame* content = world.GetWorldContentFrame();
  ASSERT_EQ(top->GetParentRenderFrame(), content);
  ASSERT_TRUE(world.RemoveRenderFrameFromHierarchy(top));
  using Entry = std::pair<std::string, EChildObjectType>;
  EXPECT_EQ(Entries(content), (std::vector<Entry>{}));
  EXPECT_EQ(Entries(top), (std::vector<Entry>{}));
  EXPECT_EQ(top->GetParentRenderFrame(), nullptr);
  EXPECT_EQ(world.GetCount(), 2);
  world.DestroyContent(false);
}

TEST_F(WorldTest, WalksTheContentFramesAndSkipsCameras) {
  CXFileDataList world;
  ASSERT_TRUE(world.Initialize(nullptr, false));
  CFrame* content = world.GetWorldContentFrame();
  EXPECT_FALSE(world.WorldNotEmpty());
  CFrame* camera = NewFrame("Camera", CFrame::eCameraFrame);
  content->AddChildRenderFrame(eOwnedChild, camera, false);
  EXPECT_FALSE(world.WorldNotEmpty());

  CFrame* a = NewFrame("A");
  CFrame* b = NewFrame("B");
  content->AddChildRenderFrame(eOwnedChild, a, false);
  content->AddChildRenderFrame(eOwnedChild, b, false);
  EXPECT_TRUE(world.WorldNotEmpty());
  EXPECT_EQ(world.GetNextFrameObject(a), b);
  EXPECT_EQ(world.GetNextFrameObject(b), b);
  EXPECT_EQ(world.GetNextFrameObject(camera), camera);
  EXPECT_EQ(world.GetNextFrameObject(nullptr), nullptr);
  EXPECT_EQ(world.GetPrevFrameObject(b), a);
  EXPECT_EQ(world.GetPrevFrameObject(a), a);
}

TEST_F(WorldTest, CameraRenderFramesAreRegisteredOnce) {
  CXFileDataList world;
  CFrame camera;
  world.RegisterCameraRenderFrame(&camera);
  world.RegisterCameraRenderFrame(&camera);
  EXPECT_EQ(world.GetCameraFramesList()->GetCount(), 1);
  world.UnregisterCameraRenderFrame(&camera);
  EXPECT_EQ(world.GetCameraFramesList()->GetCount(), 0);
}

TEST_F(WorldTest, DeletingAWorldObjectRemovesItsReferencesEverywhere) {
  CXFileDataList world;
  int destroyed = 0;
  auto* shared = new scene_test::CProbe("Shared", &destroyed);
  auto* holder = new scene_test::CProbe("Holder");
  auto* inner = new scene_test::CProbe("Inner");
  holder->AddChildObject(eReferenceChild, shared, false);
  holder->AddChildObject(eOwnedChild, inner, false);
  inner->AddChildObject(eReferenceChild, shared, false);
  world.AddTail(shared);
  world.AddTail(holder);

  EXPECT_EQ(world.DeleteWorldObject(shared), 3u);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(world.GetCount(), 1);
  EXPECT_EQ(holder->GetChildObjectList().GetCount(), 1);
  EXPECT_EQ(inner->GetChildObjectList().GetCount(), 0);
  EXPECT_FALSE(world.DeleteTopLevelObject(shared));
}

TEST_F(WorldTest, ASeedFrameHoldsAnInvisibleSphere) {
  CXFileDataList world;
  ASSERT_TRUE(world.Initialize(nullptr, false));
  ASSERT_TRUE(world.CreateSeedFrame());
  auto* seed = static_cast<CFrame*>(world.GetWorldContentFrame()->GetAtChild(1));
  EXPECT_STREQ(seed->GetName(), "WorldSeedFrame");
  EXPECT_FALSE(seed->IsPickable());
  using Entry = std::pair<std::string, EChildObjectType>;
  EXPECT_EQ(Entries(seed), (std::vector<Entry>{{"SeedSphereShape", eOwnedChild}}));
  EXPECT_GT(seed->GetRadiusFS(), 0.0f);
}

// A frame that a deletion has marked takes no child, in either form of the
// add, and the roads that made a child for it free what it gave back: the
// seed frame of a world whose content frame is marked, the transform that a
// first turn makes. The leak check at the program's end sees a child kept.
TEST_F(WorldTest, AFrameMarkedDeletedTakesNoChildAndTheRoadsThatMadeOneFreeIt) {
  CFrame marked;
  ASSERT_EQ(marked.Initialize(nullptr, const_cast<char*>("Marked"), CFrame::ePlainFrame, false), S_OK);
  const INT_PTR entries = marked.GetChildObjectList().GetCount();
  marked.DeleteContent(false);
  ASSERT_TRUE(marked.IsDeleted());
  CFrame child;
  EXPECT_FALSE(marked.AddChildObject(eReferenceChild, &child, false));
  CChildObject* entry = reinterpret_cast<CChildObject*>(1);
  EXPECT_FALSE(marked.AddChildObject(&entry, eReferenceChild, &child));
  EXPECT_EQ(entry, nullptr);
  EXPECT_FALSE(marked.AddOwnedChildObject(std::make_unique<CFrame>(), false));
  EXPECT_EQ(marked.GetChildObjectList().GetCount(), entries);

  // A first turn of a marked frame without a transform: nothing is made.
  CFrame bare;
  bare.DeleteContent(false);
  D3DXQUATERNION quarter;
  D3DXVECTOR3 axis(0, 0, 1), pivot(1, 0, 0);
  D3DXQuaternionRotationAxis(&quarter, &axis, 1.5f);
  bare.Rotate(&pivot, &quarter);
  EXPECT_EQ(bare.GetChildObjectList().GetCount(), 0);

  CXFileDataList world;
  ASSERT_TRUE(world.Initialize(nullptr, false));
  CFrame* content = world.GetWorldContentFrame();
  const INT_PTR contentEntries = content->GetChildObjectList().GetCount();
  content->DeleteContent(false);
  EXPECT_FALSE(world.CreateSeedFrame());
  EXPECT_EQ(content->GetChildObjectList().GetCount(), contentEntries);
  world.DestroyContent(false);
}

TEST_F(WorldTest, RenderFramesGoWithTheirOwnedFramesAndLeaveReferencedOnes) {
  CXFileDataList world;
  ASSERT_TRUE(world.Initialize(nullptr, false));
  CFrame* top = NewFrame("Top");
  world.AddTail(top);
  CFrame* content = world.GetWorldContentFrame();
  CFrame* outer = NewFrame("Outer");
  content->AddChildRenderFrame(eOwnedChild, outer, false);
  outer->AddChildRenderFrame(eOwnedChild, NewFrame("Inner"), false);
  outer->AddChildObject(eReferenceChild, top, false);
  content->AddChildObject(eReferenceChild, top, false);
  CFrame camera;
  camera.AddChildObject(eReferenceChild, top, false);
  world.RegisterCameraRenderFrame(&camera);

  EXPECT_EQ(world.DeleteCameraRenderFrameObject(top), 1u);
  EXPECT_EQ(world.DeleteWorldRenderFrameObject(top), 2u);
  CChildObject* entry = content->GetChildObjectList().GetTail();
  ASSERT_EQ(entry->GetXfileDataObject(), outer);
  // Outer goes with Inner and with its entry.
  EXPECT_TRUE(world.DeleteWorldRenderFrame2(entry));
  EXPECT_TRUE(Entries(content).empty());
  EXPECT_STREQ(top->GetName(), "Top");  // the world still owns it
  world.UnregisterCameraRenderFrame(&camera);
}

TEST_F(WorldTest, AnImportedFileHangsBelowTheContentFrameAndGoesWithTheWorld) {
  auto world = std::make_unique<CXFileDataList>();
  ASSERT_TRUE(world->Initialize(nullptr, false));
  CFrame* frame = NewFrame("world_scene.x");
  world->GetWorldContentFrame()->AddChildRenderFrame(eOwnedChild, frame, false);
  ASSERT_TRUE(Load(Fixture("world_scene.x"), frame, *world));
  EXPECT_EQ(frame->GetRenderFrameWorldList(), world.get());
  EXPECT_EQ(CountTree(frame), CountFileContent(Fixture("world_scene.x")));
  // The world steps back along z by its radius times the projection's
  // vertical scale (the cotangent of half the field of view).
  ASSERT_TRUE(world->GetRenderFrame()->ComputeBoundingObjectsHierarchy(false, false, false));
  const float radius = world->GetRenderFrame()->GetRadiusFS();
  EXPECT_GT(radius, 0.0f);
  D3DXMATRIX projection;
  D3DXMatrixIdentity(&projection);
  projection._22 = 2.0f;
  ASSERT_EQ(Device()->SetTransform(D3DTS_PROJECTION, &projection), D3D_OK);
  ASSERT_TRUE(world->SetInitialRenderFramePosition(Device()));
  EXPECT_FLOAT_EQ(world->GetRenderFrame()->GetTransformMatrix(false)._43, 2.0f * radius);
  // The loaded material and the render frame are the world's top-level
  // objects; destroying the world frees everything (the sanitizer checks).
  EXPECT_EQ(world->GetCount(), 2);
  world->DestroyContent(false);
  EXPECT_EQ(world->GetCount(), 0);
  EXPECT_EQ(world->GetRenderFrame(), nullptr);
}

// Runs the world's pass until the set's clock has moved on from `from`.
float AdvanceFrom(CXFileDataList& world, CAnimationSet* set, float from) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (set->GetAnimationTime() == from && std::chrono::steady_clock::now() < deadline)
    EXPECT_TRUE(world.ProcessSkinnedMesh(nullptr, true));
  return set->GetAnimationTime();
}

TEST_F(WorldTest, ThePassMovesTheFramesAsTheKeysSay) {
  CXFileDataList world;
  ASSERT_TRUE(world.Initialize(nullptr, false));
  // Nothing to play before the lists are gathered.
  EXPECT_TRUE(world.ProcessSkinnedMesh(nullptr, true));
  CFrame* frame = NewFrame("world_scene.x");
  world.GetWorldContentFrame()->AddChildRenderFrame(eOwnedChild, frame, false);
  ASSERT_TRUE(Load(Fixture("world_scene.x"), frame, world));
  world.InitializeAnimationSetList(nullptr);
  EXPECT_TRUE(world.IsReady());
  ASSERT_EQ(world.GetAnimationSetList()->GetCount(), 1);
  CAnimationSet* set = world.GetAnimationSetList()->GetHead();
  CFrame* child = FindFrame(frame, "Child");
  ASSERT_NE(child, nullptr);

  // Stopped: nothing moves.
  set->Stop();
  const D3DXMATRIX before = child->GetTransformMatrix(false);
  EXPECT_TRUE(world.ProcessSkinnedMesh(nullptr, true));
  const D3DXMATRIX after = child->GetTransformMatrix(false);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], before[i]) << i;

  // Playing: the position keys run from the origin at 0 to (1, 2, 3) at 100,
  // below Root's move by (1, 2, 3); the world transform follows.
  set->Play();
  float t = set->GetAnimationTime();
  for (int step = 0; step < 2; ++step) {
    t = AdvanceFrom(world, set, t);
    SCOPED_TRACE(testing::Message() << "time " << t);
    const D3DXMATRIX* w = child->GetWorldTransform();
    const float s = 1.0f + t / 100.0f;
    EXPECT_NEAR(w->_41, 1.0f * s, 1e-3f);
    EXPECT_NEAR(w->_42, 2.0f * s, 1e-3f);
    EXPECT_NEAR(w->_43, 3.0f * s, 1e-3f);
  }
  world.DestroyContent(false);
}

TEST_F(WorldTest, AnAnimatedFileOfAnotherProgramMovesItsJoints) {
  const std::string path = std::string(VOREVER_TESTDATA) + "/x/anim_test.x";
  if (!std::ifstream(path)) GTEST_SKIP() << path << " is absent";
  CXFileDataList world;
  ASSERT_TRUE(world.Initialize(nullptr, false));
  CFrame* frame = NewFrame("anim_test.x");
  world.GetWorldContentFrame()->AddChildRenderFrame(eOwnedChild, frame, false);
  ASSERT_TRUE(Load(path, frame, world));
  world.InitializeAnimationSetList(nullptr);
  ASSERT_EQ(world.GetAnimationSetList()->GetCount(), 1);
  CAnimationSet* set = world.GetAnimationSetList()->GetHead();
  CFrame* joint = FindFrame(frame, "joint2");
  CFrame* parent = FindFrame(frame, "joint1");
  ASSERT_NE(joint, nullptr);
  ASSERT_NE(parent, nullptr);
  // From between its keys 5 and 6 on, where the joint turns.
  set->Stop();
  set->Play();
  set->SetAnimationTime(5.0f);
  float t = set->GetAnimationTime();
  std::vector<D3DXMATRIX> seen;
  for (int step = 0; step < 2; ++step) {
    t = AdvanceFrom(world, set, t);
    // The world transform is the joint's own times its parent's.
    const D3DXMATRIX expected = joint->GetTransformMatrix(false) * *parent->GetWorldTransform();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR((*joint->GetWorldTransform())[i], expected[i], 1e-4f);
    // Its translation key holds the joint at 3.043184 along its parent's x.
    EXPECT_NEAR(joint->GetTransformMatrix(false)._41, 3.043184f, 1e-4f);
    seen.push_back(joint->GetTransformMatrix(false));
  }
  // Two times, two turns of the joint.
  bool turned = false;
  for (int i = 0; i < 16; ++i) turned |= std::fabs(seen[0][i] - seen[1][i]) > 1e-5f;
  EXPECT_TRUE(turned);
  world.DestroyContent(false);
}

// The world's listed animation set of that name, NULL when none.
CAnimationSet* FindSet(CXFileDataList& world, const char* name) {
  CTypedPtrList<CPtrList, CAnimationSet*>* sets = world.GetAnimationSetList();
  for (POSITION pos = sets->GetHeadPosition(); pos;) {
    CAnimationSet* set = sets->GetNext(pos);
    if (set->GetName() && std::string(set->GetName()) == name) return set;
  }
  return nullptr;
}

// A playing set moves the scene only when its pose changes with time: one
// whose keys all lie at time 0, or whose rate is 0, asks for no pass of the
// frame loop, and still plays.
TEST_F(WorldTest, OnlyAPlayingSetWhosePoseChangesAsksForThePass) {
  CXFileDataList world;
  ASSERT_TRUE(world.Initialize(nullptr, false));
  CFrame* frame = NewFrame("ship_sets.x");
  world.GetWorldContentFrame()->AddChildRenderFrame(eOwnedChild, frame, false);
  ASSERT_TRUE(Load(Fixture("ship_sets.x"), frame, world));
  world.InitializeAnimationSetList(nullptr);
  CAnimationSet* sail = FindSet(world, "Sail");
  CAnimationSet* bind = FindSet(world, "Bind");
  ASSERT_NE(sail, nullptr);
  ASSERT_NE(bind, nullptr);
  EXPECT_EQ(sail->GetMaxAnimationTime(), 240u);
  EXPECT_EQ(bind->GetMaxAnimationTime(), 0u);

  const struct {
    const char* name;
    bool sailPlays, bindPlays;
    DWORD sailRate;
    bool passDue;
  } cases[] = {{"the sail plays", true, false, 240, true},
               {"both play", true, true, 240, true},
               {"only the set without length plays", false, true, 240, false},
               {"the sail plays at rate 0", true, false, 0, false},
               {"none plays", false, false, 240, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto [set, plays] : {std::pair{sail, c.sailPlays}, std::pair{bind, c.bindPlays}}) {
      set->Stop();
      if (plays) set->Play();
    }
    sail->SetFPS(c.sailRate);
    EXPECT_EQ(world.AnimationSetPlaying(true), c.passDue);
    EXPECT_EQ(bind->GetAnimationSetState(), c.bindPlays ? CAnimationSet::ePlaying : CAnimationSet::eStopped);
  }
  world.DestroyContent(false);
}

// The entry of holder that owns object, NULL when none.
CChildObject* OwningEntry(CXFileDataObject* holder, CXFileDataObject* object) {
  CChildObjectList& children = holder->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CChildObject* entry = children.GetNext(pos);
    if (entry->GetXfileDataObject() == object && !entry->IsReference()) return entry;
  }
  return nullptr;
}

// A world with ship_sets.x loaded below a frame of the content frame, its
// sets gathered and Mast selected.
struct SShipWorld {
  CXFileDataList world;
  CFrame* file = nullptr;
  CFrame *ship = nullptr, *hull = nullptr, *mast = nullptr;
  CAnimationSet *sail = nullptr, *bind = nullptr;

  bool Load() {
    if (!world.Initialize(nullptr, false)) return false;
    // Loaded, then hung below the content frame, as an import does: its
    // frames join the render hierarchy.
    file = NewFrame("ship_sets.x");
    CXFile loader;
    const bool loaded = loader.LoadXfile(Fixture("ship_sets.x").c_str(), file, world, nullptr, nullptr);
    world.GetWorldContentFrame()->AddChildRenderFrame(eOwnedChild, file, false);
    if (!loaded) return false;
    world.InitializeAnimationSetList(nullptr);
    ship = FindFrame(file, "Ship");
    hull = FindFrame(file, "Hull");
    mast = FindFrame(file, "Mast");
    sail = FindSet(world, "Sail");
    bind = FindSet(world, "Bind");
    if (!ship || !hull || !mast || !sail || !bind) return false;
    world.SetSelectedFrame(mast);
    return world.GetSelectedFrame() == mast;
  }
};

// Deleting Hull frees Mast with it: the reference that Ship holds to Mast
// goes, the animations that move them let them go, and so does the
// selection; the frame loop and a new selection then read nothing freed. A
// deleted set leaves the frame loop's list.
TEST_F(WorldTest, WhatADeletionFreesIsLetGoByEveryHolder) {
  SShipWorld scene;
  ASSERT_TRUE(scene.Load());
  CXFileDataList& world = scene.world;
  using Entry = std::pair<std::string, EChildObjectType>;
  ASSERT_EQ(Entries(scene.ship), (std::vector<Entry>{{"Hull", eOwnedChild}, {"Mast", eReferenceChild}}));

  ASSERT_TRUE(world.DeleteChildObject(OwningEntry(scene.ship, scene.hull)));
  EXPECT_TRUE(Entries(scene.ship).empty());
  for (CAnimationSet* set : {scene.sail, scene.bind}) {
    CTypedPtrList<CPtrList, CAnimation*>& animations = set->GetAnimationList();
    for (POSITION pos = animations.GetHeadPosition(); pos;) EXPECT_EQ(animations.GetNext(pos)->GetFrame(), nullptr);
  }
  EXPECT_EQ(world.GetSelectedFrame(), nullptr);
  scene.sail->Stop();
  scene.sail->Play();
  AdvanceFrom(world, scene.sail, scene.sail->GetAnimationTime());
  world.SetSelectedFrame(scene.ship);
  EXPECT_EQ(world.GetSelectedFrame(), scene.ship);

  ASSERT_TRUE(world.DeleteChildObject(OwningEntry(scene.file, scene.sail)));
  ASSERT_EQ(world.GetAnimationSetList()->GetCount(), 1);
  EXPECT_EQ(world.GetAnimationSetList()->GetHead(), scene.bind);
  EXPECT_FALSE(world.AnimationSetPlaying(false));
  EXPECT_TRUE(world.ProcessSkinnedMesh(nullptr, false));
  world.DestroyContent(false);
}

// Every object of the world that a deletion of object leaves, reached
// through owned entries from the top-level objects, parents first.
std::vector<CXFileDataObject*> WorldObjectsOutside(CXFileDataList& world, CXFileDataObject* object) {
  std::vector<CXFileDataObject*> found;
  std::function<void(CXFileDataObject*)> walk = [&](CXFileDataObject* current) {
    if (current == object) return;
    found.push_back(current);
    CChildObjectList& children = current->GetChildObjectList();
    for (POSITION pos = children.GetHeadPosition(); pos;) {
      CChildObject* entry = children.GetNext(pos);
      if (entry->GetXfileDataObject() && !entry->IsReference()) walk(entry->GetXfileDataObject());
    }
  };
  for (POSITION pos = world.GetHeadPosition(); pos;) walk(world.GetNext(pos));
  return found;
}

// The scene as text: every object with its entries (owned ones nested,
// references by name), the frame that each animation moves, the sets of the
// frame loop and the selection.
std::string DescribeWorld(CXFileDataList& world) {
  std::ostringstream text;
  std::function<void(CXFileDataObject*, int)> walk = [&](CXFileDataObject* object, int depth) {
    text << std::string(depth, ' ') << object->GetTemplateName() << ' ' << (object->GetName() ? object->GetName() : "");
    if (object->IsATemplateGUID(&TID_D3DRMAnimation)) {
      CFrame* moved = static_cast<CAnimation*>(object)->GetFrame();
      text << " moves " << (moved ? moved->GetName() : "nothing");
    }
    text << '\n';
    CChildObjectList& children = object->GetChildObjectList();
    for (POSITION pos = children.GetHeadPosition(); pos;) {
      CChildObject* entry = children.GetNext(pos);
      CXFileDataObject* child = entry->GetXfileDataObject();
      if (!child)
        text << std::string(depth + 1, ' ') << "(empty entry)\n";
      else if (entry->IsReference())
        text << std::string(depth + 1, ' ') << "{ " << (child->GetName() ? child->GetName() : "") << " }\n";
      else
        walk(child, depth + 1);
    }
  };
  for (POSITION pos = world.GetHeadPosition(); pos;) walk(world.GetNext(pos), 0);
  CTypedPtrList<CPtrList, CAnimationSet*>* sets = world.GetAnimationSetList();
  for (POSITION pos = sets->GetHeadPosition(); pos;) text << "playing list: " << sets->GetNext(pos)->GetName() << '\n';
  text << "selected: " << (world.GetSelectedFrame() ? world.GetSelectedFrame()->GetName() : "nothing") << '\n';
  return text.str();
}

// The objects that a deletion of object needs besides what goes: those
// above it through owning entries, and those whose lists name it or
// anything that it owns.
std::vector<CXFileDataObject*> ObjectsRelatedTo(CXFileDataList& world, CXFileDataObject* object) {
  std::vector<CXFileDataObject*> going;
  std::function<void(CXFileDataObject*)> gather = [&](CXFileDataObject* current) {
    going.push_back(current);
    CChildObjectList& children = current->GetChildObjectList();
    for (POSITION pos = children.GetHeadPosition(); pos;) {
      CChildObject* entry = children.GetNext(pos);
      if (entry->GetXfileDataObject() && !entry->IsReference()) gather(entry->GetXfileDataObject());
    }
  };
  gather(object);
  std::vector<CXFileDataObject*> related;
  std::vector<CXFileDataObject*> path;
  std::function<void(CXFileDataObject*)> walk = [&](CXFileDataObject* current) {
    if (current == object) {
      related.insert(related.end(), path.begin(), path.end());
      return;
    }
    if (std::find(going.begin(), going.end(), current) != going.end()) return;
    path.push_back(current);
    CChildObjectList& children = current->GetChildObjectList();
    bool names = false;
    for (POSITION pos = children.GetHeadPosition(); pos;) {
      CChildObject* entry = children.GetNext(pos);
      CXFileDataObject* child = entry->GetXfileDataObject();
      if (!child) continue;
      names = names || std::find(going.begin(), going.end(), child) != going.end();
      if (!entry->IsReference()) walk(child);
    }
    path.pop_back();
    if (names) related.push_back(current);
  };
  for (POSITION pos = world.GetHeadPosition(); pos;) walk(world.GetNext(pos));
  std::sort(related.begin(), related.end());
  related.erase(std::unique(related.begin(), related.end()), related.end());
  return related;
}

// A deletion is refused whole or done whole. Hull with Mast below it goes;
// while an object that the deletion needs is busy on another thread (one
// above Hull, or one that refers to Hull or Mast), the main thread's
// deletion is refused and the scene is exactly as it was: Ship keeps its
// reference to Mast, the sets' animations their frames. A job thread waits
// for the busy object instead and then deletes it all.
TEST_F(WorldTest, ADeletionThatMeetsABusyObjectIsRefusedWhole) {
  SShipWorld scene;
  ASSERT_TRUE(scene.Load());
  CXFileDataList& world = scene.world;
  const std::string before = DescribeWorld(world);
  ASSERT_NE(before.find("{ Mast }"), std::string::npos);
  ASSERT_NE(before.find("moves Hull"), std::string::npos);
  const std::vector<CXFileDataObject*> holders = ObjectsRelatedTo(world, scene.hull);
  ASSERT_GE(holders.size(), 8u);
  const struct {
    const char* name;
    std::function<bool()> remove;
  } deletions[] = {
      {"the owning entry", [&] { return world.DeleteChildObject(OwningEntry(scene.ship, scene.hull)); }},
      {"the world object", [&] { return world.DeleteWorldObject(scene.hull) != 0; }},
      {"the render frame object", [&] { return world.DeleteWorldRenderFrameObject(scene.hull) != 0; }},
      {"the entries below the file's frame", [&] { return world.DeleteChildObjects(scene.file, scene.hull) != 0; }},
      {"the render frame's entry", [&] { return world.DeleteWorldRenderFrame2(OwningEntry(scene.ship, scene.hull)); }},
      {"the content of Hull", [&] { return world.DestroyWorldRenderFrameContent(scene.hull); }},
      {"the leaf render frame", [&] { return world.DeleteLeafRenderFrame(scene.hull, eOwnedChild); }},
      {"Hull out of the render hierarchy", [&] { return world.RemoveRenderFrameFromHierarchy(scene.hull); }},
      {"the render hierarchy", [&] { return world.RemoveRenderFrameHierarchyFromWorld(); }}};
  for (const auto& deletion : deletions) {
    for (CXFileDataObject* holder : holders) {
      SCOPED_TRACE(std::string(deletion.name) + ", busy: " + holder->GetTemplateName() + " " +
                   (holder->GetName() ? holder->GetName() : ""));
      {
        scene_test::CBusyObject busy(holder);
        EXPECT_FALSE(deletion.remove());
      }
      EXPECT_EQ(DescribeWorld(world), before);
    }
  }

  // A job thread waits for the busy Ship, then the deletion is whole.
  std::atomic<bool> done{false};
  bool deleted = false;
  {
    scene_test::CBusyObject busy(scene.ship);
    std::thread job([&] {
      deleted = world.DeleteChildObject(OwningEntry(scene.ship, scene.hull));
      done = true;
    });
    for (int spin = 0; spin < 1000 && !done; ++spin) std::this_thread::yield();
    EXPECT_FALSE(done);
    busy.Release();
    job.join();
  }
  EXPECT_TRUE(deleted);
  const std::string after = DescribeWorld(world);
  EXPECT_EQ(after.find("Hull"), std::string::npos) << after;
  EXPECT_EQ(after.find("Mast"), std::string::npos) << after;
  EXPECT_NE(after.find("moves nothing"), std::string::npos) << after;
  world.DestroyContent(false);
}

// The world's other roads to a frame, and a frame's removal of its direct
// children, take it as the deletion of the world object does: every holder
// lets go. Hull goes (Mast below it) through each; no animation, reference,
// selection or hit names them afterwards, and the frame loop's pass, which
// animates the frames that the sets move, and a selection taken again from
// the hit map read nothing freed.
TEST_F(WorldTest, EveryRoadToAFrameLetsItsHoldersGo) {
  const struct {
    const char* name;
    std::function<bool(SShipWorld&)> remove;
  } roads[] = {
      {"DeleteWorldRenderFrameObject", [](SShipWorld& s) { return s.world.DeleteWorldRenderFrameObject(s.hull) != 0; }},
      {"DeleteChildObjects", [](SShipWorld& s) { return s.world.DeleteChildObjects(s.file, s.hull) != 0; }},
      {"DeleteWorldRenderFrame2",
       [](SShipWorld& s) { return s.world.DeleteWorldRenderFrame2(OwningEntry(s.ship, s.hull)); }},
      {"DestroyWorldRenderFrameContent", [](SShipWorld& s) { return s.world.DestroyWorldRenderFrameContent(s.ship); }},
      {"DeleteLeafRenderFrame", [](SShipWorld& s) { return s.world.DeleteLeafRenderFrame(s.hull, eOwnedChild); }},
      {"RemoveRenderFrameFromHierarchy", [](SShipWorld& s) { return s.world.RemoveRenderFrameFromHierarchy(s.hull); }},
      {"CFrame::DestroyDirectChild", [](SShipWorld& s) { return s.ship->DestroyDirectChild(s.hull); }},
      {"CFrame::DeleteDirectChildren",
       [](SShipWorld& s) { return s.ship->DeleteDirectChildren(s.hull->GetFrameType()) != 0; }}};
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    SShipWorld scene;
    ASSERT_TRUE(scene.Load());
    CXFileDataList& world = scene.world;
    ASSERT_TRUE(road.remove(scene));
    const std::string after = DescribeWorld(world);
    EXPECT_EQ(after.find("Hull"), std::string::npos) << after;
    EXPECT_EQ(after.find("Mast"), std::string::npos) << after;
    EXPECT_EQ(after.find("(empty entry)"), std::string::npos) << after;
    EXPECT_NE(after.find("selected: nothing"), std::string::npos) << after;
    for (CAnimationSet* set : {scene.sail, scene.bind}) {
      CTypedPtrList<CPtrList, CAnimation*>& animations = set->GetAnimationList();
      for (POSITION pos = animations.GetHeadPosition(); pos;) EXPECT_EQ(animations.GetNext(pos)->GetFrame(), nullptr);
    }
    scene.sail->Stop();
    scene.sail->Play();
    AdvanceFrom(world, scene.sail, scene.sail->GetAnimationTime());
    EXPECT_TRUE(world.GetHitMap().empty());
    world.SetSelectedFrame(nullptr);
    EXPECT_EQ(world.GetSelectedFrame(), nullptr);
    world.DestroyContent(false);
  }
}

// A deletion costs what goes and what refers to it: an object of the world
// that neither lies above Hull nor refers to Hull or what it owns (a frame
// elsewhere, a transform, a set, a light), held by another thread, neither
// refuses nor delays the main thread's deletion of Hull, which touches it
// not; the referrers of every object agree with the world afterwards.
TEST_F(WorldTest, ADeletionLeavesTheObjectsUnrelatedToWhatGoesAlone) {
  size_t unrelatedCount = 0;
  for (size_t at = 0;; ++at) {
    SShipWorld scene;
    ASSERT_TRUE(scene.Load());
    CXFileDataList& world = scene.world;
    const std::vector<CXFileDataObject*> related = ObjectsRelatedTo(world, scene.hull);
    std::vector<CXFileDataObject*> unrelated;
    for (CXFileDataObject* object : WorldObjectsOutside(world, scene.hull)) {
      CXFileDataObject* below = object;
      bool inHull = false;
      for (CChildObject* owner = below->GetOwnerEntry(); owner && !inHull; owner = below->GetOwnerEntry()) {
        below = owner->GetHolder();
        inHull = below == scene.hull;
      }
      if (!inHull && !std::binary_search(related.begin(), related.end(), object)) unrelated.push_back(object);
    }
    if (at == 0) {
      unrelatedCount = unrelated.size();
      ASSERT_GE(unrelatedCount, 10u);
    }
    if (at >= unrelated.size()) break;
    CXFileDataObject* held = unrelated[at];
    SCOPED_TRACE(std::string("held: ") + held->GetTemplateName() + " " + (held->GetName() ? held->GetName() : ""));
    {
      scene_test::CBusyObject busy(held);
      EXPECT_TRUE(world.DeleteChildObject(OwningEntry(scene.ship, scene.hull)));
    }
    const std::string after = DescribeWorld(world);
    EXPECT_EQ(after.find("Hull"), std::string::npos) << after;
    EXPECT_EQ(after.find("Mast"), std::string::npos) << after;
    std::string problem;
    EXPECT_TRUE(world.CheckReferrers(&problem)) << problem;
    world.DestroyContent(false);
  }
}

// A frame's removal of a direct child in a world answers as it does outside
// one: false for a frame whose parent render frame is another, true for its
// own child though it holds no entry of it, which leaves nothing to remove.
// Neither changes the world.
TEST_F(WorldTest, ADirectChildThatItsParentHoldsNoEntryOfIsRemovedWithNothingChanged) {
  SShipWorld scene;
  ASSERT_TRUE(scene.Load());
  CXFileDataList& world = scene.world;
  // Hull's entry out of Ship's list, Ship still its parent render frame.
  EChildObjectType type = eReferenceChild;
  ASSERT_TRUE(scene.ship->DetachChild(&type, scene.hull, false));
  ASSERT_EQ(type, eOwnedChild);
  const std::string before = DescribeWorld(world);
  EXPECT_FALSE(scene.file->DestroyDirectChild(scene.hull));
  EXPECT_TRUE(scene.ship->DestroyDirectChild(scene.hull));
  EXPECT_EQ(DescribeWorld(world), before);
  ASSERT_TRUE(scene.ship->AppendChildObject(type, scene.hull, false));
  world.DestroyContent(false);
}

// A job's deletion that met a busy object waits for it, then looks for what
// it deletes again: when the main thread has deleted that (or what holds it)
// meanwhile, the job gives up, reading nothing freed; when it deleted
// something else, the job goes on. The main thread holds what the job
// deletes through a handle of its own, so that the job waits for it and the
// main thread's deletions still take it.
TEST_F(WorldTest, AJobsDeletionThatWaitedGivesUpWhenWhatItDeletesHasGone) {
  using Deletion = std::function<bool(SShipWorld&)>;
  const Deletion mastEntry = [](SShipWorld& s) { return s.world.DeleteChildObject(OwningEntry(s.hull, s.mast)); };
  const Deletion mastObject = [](SShipWorld& s) { return s.world.DeleteWorldObject(s.mast) != 0; };
  const Deletion hullEntry = [](SShipWorld& s) { return s.world.DeleteChildObject(OwningEntry(s.ship, s.hull)); };
  const Deletion bindEntry = [](SShipWorld& s) { return s.world.DeleteChildObject(OwningEntry(s.file, s.bind)); };
  // A refused deletion of a render frame is thrown.
  const Deletion fileFrame = [](SShipWorld& s) {
    try {
      return s.world.DeleteWorldRenderFrame(s.file, false);
    } catch (const char*) {
      return false;
    }
  };
  const Deletion shipEntry = [](SShipWorld& s) { return s.world.DeleteChildObject(OwningEntry(s.file, s.ship)); };
  const Deletion hullFrame = [](SShipWorld& s) {
    try {
      return s.world.DeleteWorldRenderFrame(s.hull, false);
    } catch (const char*) {
      return false;
    }
  };
  const struct {
    const char* name;
    CFrame* SShipWorld::*target;
    const Deletion& job;
    const Deletion& main;
    bool jobDeletes;
    // The frame whose lock the main thread holds, when not the target.
    CFrame* SShipWorld::*held = nullptr;
  } cases[] = {{"Mast's entry; the main thread deletes Mast", &SShipWorld::mast, mastEntry, mastEntry, false},
               {"Mast's entry; the main thread deletes Hull", &SShipWorld::mast, mastEntry, hullEntry, false},
               {"Mast's entry; the main thread deletes Bind", &SShipWorld::mast, mastEntry, bindEntry, true},
               {"Mast; the main thread deletes Mast", &SShipWorld::mast, mastObject, mastEntry, false},
               {"Mast; the main thread deletes Hull", &SShipWorld::mast, mastObject, hullEntry, false},
               {"Mast; the main thread deletes Bind", &SShipWorld::mast, mastObject, bindEntry, true},
               {"the file's frame; so does the main thread", &SShipWorld::file, fileFrame, fileFrame, false},
               {"the file's frame; the main thread deletes Bind", &SShipWorld::file, fileFrame, bindEntry, true},
               // The render frame's parent, which owns it, is waited for: the
               // main thread deletes the parent meanwhile, or something else.
               {"Hull's frame, waiting for Ship; the main thread deletes Ship", &SShipWorld::hull, hullFrame,
                shipEntry, false, &SShipWorld::ship},
               {"Hull's frame, waiting for Ship; the main thread deletes Bind", &SShipWorld::hull, hullFrame,
                bindEntry, true, &SShipWorld::ship}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SShipWorld scene;
    ASSERT_TRUE(scene.Load());
    CFrame* target = scene.*c.target;
    const std::string name = target->GetName();
    CLockHandle targetLock(scene.*(c.held ? c.held : c.target));
    ASSERT_TRUE(targetLock.TryTake());
    test_support::CParkingWatch watch;
    std::atomic<bool> jobDeleted{false};
    // The main thread does nothing until the job waits.
    std::thread job([&] {
      watch.Start();
      jobDeleted = c.job(scene);
      watch.Through();
      watch.Stop();
    });
    const bool parked = watch.WaitParkedOrThrough();
    EXPECT_TRUE(parked);
    EXPECT_EQ(watch.Holder(), GetCurrentThreadId());
    EXPECT_TRUE(c.main(scene));
    targetLock.Release();
    job.join();
    EXPECT_EQ(jobDeleted.load(), c.jobDeletes);
    const std::string after = DescribeWorld(scene.world);
    EXPECT_EQ(after.find(name), std::string::npos) << after;
    EXPECT_NE(after.find("WorldContentFrame"), std::string::npos) << after;
    scene.world.DestroyContent(false);
  }
}

// A frame that runs a test's step when it is freed.
class CFreeingProbeFrame : public CFrame {
 public:
  explicit CFreeingProbeFrame(std::function<void()> onFreeing) : m_onFreeing(std::move(onFreeing)) {
    Initialize(nullptr, const_cast<char*>("Probe"), ePlainFrame, false);
  }
  ~CFreeingProbeFrame() override {
    if (m_onFreeing) std::exchange(m_onFreeing, nullptr)();
  }

 private:
  std::function<void()> m_onFreeing;
};

// While the main thread frees what a deletion takes, the deletion still
// holds every lock of it: a job that waits for one of them stays parked
// until it is freed, and the freeing never waits for the job. Hull goes with
// Probe below it, and Late below Probe; when Probe is freed, Late is still
// whole, and a job starts waiting for Late's lock.
TEST_F(WorldTest, AJobWaitingForWhatTheMainThreadDeletesStaysParkedTillItIsFreed) {
  const struct {
    const char* name;
    std::function<bool(SShipWorld&)> remove;
  } deletions[] = {
      {"the owning entry", [](SShipWorld& s) { return s.world.DeleteChildObject(OwningEntry(s.ship, s.hull)); }},
      {"the world object", [](SShipWorld& s) { return s.world.DeleteWorldObject(s.hull) != 0; }},
      {"the file's render frame", [](SShipWorld& s) { return s.world.DeleteWorldRenderFrame(s.file, false); }}};
  for (const auto& deletion : deletions) {
    SCOPED_TRACE(deletion.name);
    SShipWorld scene;
    ASSERT_TRUE(scene.Load());
    std::unique_ptr<CLockHandle> lateLock;
    test_support::CParkingWatch watch;
    std::thread job;
    bool parked = false;
    DWORD holder = 0;
    auto* probe = new CFreeingProbeFrame([&] {
      if (!lateLock) return;
      job = std::thread([&] {
        watch.Start();
        lateLock->Wait();
        watch.Through();
        watch.Stop();
        lateLock->Release();
      });
      parked = watch.WaitParkedOrThrough();
      holder = watch.Holder();
    });
    ASSERT_TRUE(scene.hull->AddChildObject(eOwnedChild, probe, false));
    CFrame* late = NewFrame("Late");
    ASSERT_TRUE(probe->AddChildObject(eOwnedChild, late, false));
    lateLock = std::make_unique<CLockHandle>(late);

    EXPECT_TRUE(deletion.remove(scene));
    const bool freed = job.joinable();
    if (freed) job.join();
    EXPECT_TRUE(freed);
    EXPECT_TRUE(parked);
    EXPECT_EQ(holder, GetCurrentThreadId());
    const std::string after = DescribeWorld(scene.world);
    EXPECT_EQ(after.find("Hull"), std::string::npos) << after;
    EXPECT_EQ(after.find("Late"), std::string::npos) << after;
    scene.world.DestroyContent(false);
    if (job.joinable()) job.join();
  }
}

// A job hangs a new frame below Hull. The add lets Hull go while it asks
// whether the new frame would hold it, a walk that waits here for Below, a
// frame of the new one that the main thread holds; meanwhile the main
// thread deletes Hull (freed at once, or kept whole for the windows, as a
// job's deletion keeps it), or Bind. The add then finds Hull gone and gives
// the new frame back, reading nothing freed, and the job frees it; else
// Hull takes it.
TEST_F(WorldTest, AnAddThatLetItsFrameGoGivesTheChildBackWhenTheFrameHasGone) {
  const auto hullEntry = [](SShipWorld& s) { return s.world.DeleteChildObject(OwningEntry(s.ship, s.hull)); };
  const struct {
    const char* name;
    std::function<bool(SShipWorld&)> remove;
    bool added;
    bool kept = false;
  } cases[] = {
      {"Hull's entry", hullEntry, false},
      {"Hull's entry, kept", hullEntry, false, true},
      {"Hull's render frame", [](SShipWorld& s) { return s.world.DeleteWorldRenderFrame(s.hull, false); }, false},
      {"Bind's entry", [](SShipWorld& s) { return s.world.DeleteChildObject(OwningEntry(s.file, s.bind)); }, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SShipWorld scene;
    ASSERT_TRUE(scene.Load());
    CFrame* added = NewFrame("Added");
    CFrame* below = NewFrame("Below");
    ASSERT_TRUE(added->AddChildObject(eOwnedChild, below, false));
    CLockHandle belowLock(below);
    ASSERT_TRUE(belowLock.TryTake());
    test_support::CParkingWatch watch;
    std::atomic<bool> taken{false};
    std::thread job([&] {
      watch.Start();
      taken = scene.hull->AddChildRenderFrame(eOwnedChild, added, false);
      watch.Through();
      watch.Stop();
      if (!taken) delete added;
    });
    EXPECT_TRUE(watch.WaitParkedOrThrough());
    EXPECT_EQ(watch.Holder(), GetCurrentThreadId());
    std::unique_ptr<CDeletedObjects> kept;
    {
      std::optional<CDeferredFreeing> keeping;
      if (c.kept) keeping.emplace([&](std::unique_ptr<CDeletedObjects> objects) { kept = std::move(objects); });
      EXPECT_TRUE(c.remove(scene));
    }
    EXPECT_EQ(kept != nullptr, c.kept);
    belowLock.Release();
    job.join();
    kept.reset();
    EXPECT_EQ(taken.load(), c.added);
    const std::string after = DescribeWorld(scene.world);
    EXPECT_EQ(after.find("Hull") != std::string::npos, c.added) << after;
    EXPECT_EQ(after.find("Added") != std::string::npos, c.added) << after;
    if (c.added) {
      EXPECT_EQ(added->GetParentRenderFrame(), scene.hull);
      EXPECT_EQ(below->GetParentRenderFrame(), added);
    }
    scene.world.DestroyContent(false);
  }
}

// A deletion takes Mast's transform, on the main thread or a job's: Mast
// has the identity at once, made under the deletion's locks, so that the
// world's transforms, which hold every frame above the one whose transform
// they read (the world box frame among them), never make one there and
// climb from within their walk. A job walks them, waiting for each lock as
// the order says.
TEST_F(WorldTest, AFrameWhoseTransformADeletionTakesHasTheIdentityAtOnce) {
  const struct {
    const char* name;
    std::function<bool(SShipWorld&, CXFileDataObject*)> remove;
  } roads[] = {
      {"the entry",
       [](SShipWorld& s, CXFileDataObject* t) { return s.world.DeleteChildObject(OwningEntry(s.mast, t)); }},
      {"the world object", [](SShipWorld& s, CXFileDataObject* t) { return s.world.DeleteWorldObject(t) != 0; }},
      {"below the frame",
       [](SShipWorld& s, CXFileDataObject* t) { return s.world.DeleteChildObjects(s.mast, t) != 0; }}};
  for (const auto& road : roads)
  for (const bool onAJob : {false, true}) {
    SCOPED_TRACE(testing::Message() << road.name << (onAJob ? ", on a job" : ""));
    SShipWorld scene;
    ASSERT_TRUE(scene.Load());
    // Bounded up to the root, as at the end of an import: a climb goes all
    // the way up.
    ASSERT_TRUE(scene.file->ComputeBoundingObjectsHierarchy(false, false, false));
    ASSERT_TRUE(scene.file->ComputeAncestorsBoundingObjects(false, false, false));
    CXFileDataObject* transform = scene.mast->GetFrameTransformMatrix(false, false);
    ASSERT_NE(transform, nullptr);
    bool removed = false;
    if (onAJob)
      std::thread([&] { removed = road.remove(scene, transform); }).join();
    else
      removed = road.remove(scene, transform);
    ASSERT_TRUE(removed);
    int transforms = 0;
    CChildObjectList& children = scene.mast->GetChildObjectList();
    for (POSITION pos = children.GetHeadPosition(); pos;)
      transforms += children.GetNext(pos)->GetXfileDataObject()->IsATemplateGUID(&TID_D3DRMFrameTransformMatrix);
    EXPECT_EQ(transforms, 1);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    std::thread job([&] {
      D3DXMATRIX world = identity;
      scene.world.UpdateWorldTransforms(world, nullptr, false);
    });
    job.join();
    EXPECT_TRUE(math_expect::Near(scene.mast->GetTransformMatrix(false), identity));
    EXPECT_TRUE(math_expect::Near(*scene.mast->GetWorldTransform(), *scene.hull->GetWorldTransform()));
    scene.world.DestroyContent(false);
  }
}

// The climbs from a frame to the root (the bounds', the world transform's,
// and the detachment's, which takes the parent alone) name the frame above
// under the one below, let that go and then take the one above. A job climbs
// from Leaf (below Low, below Mid, below the content frame) and waits for
// the frame that the main thread holds; meanwhile the main thread deletes a
// frame of the climb (freed at once, or kept whole for the windows, as a
// job's deletion keeps it): the one waited for, or the one below it that
// the climb let go. The climb then reads nothing freed and ends there; what
// was not deleted stays in the world.
TEST_F(WorldTest, AClimbThatLetItsFrameGoReadsNothingFreedWhenAFrameOfItsRoadHasGone) {
  const struct {
    const char* name;
    std::function<void(CFrame*)> climb;
    bool oneStep;
  } roads[] = {
      {"bounds", [](CFrame* f) { f->ComputeAncestorsBoundingObjects(false, false, false); }, false},
      {"world transform", [](CFrame* f) { f->ComputeWorldTransform(false); }, false},
      {"detachment", [](CFrame* f) { f->DetachFromParentRenderFrame(false); }, true}};
  const struct {
    const char* name;
    const char* held;
    const char* deleted;
    bool kept = false;
  } cases[] = {{"Low waited for and deleted", "Low", "Low"},
               {"Low waited for and deleted, kept", "Low", "Low", true},
               {"Mid waited for and deleted", "Mid", "Mid"},
               {"Mid waited for, Low below it deleted", "Mid", "Low"}};
  for (const auto& road : roads) {
    for (const auto& c : cases) {
      if (road.oneStep && std::string(c.held) != "Low") continue;
      SCOPED_TRACE(std::string(road.name) + ": " + c.name);
      CXFileDataList world;
      ASSERT_TRUE(world.Initialize(nullptr, false));
      D3DXMATRIX identity;
      D3DXMatrixIdentity(&identity);
      std::map<std::string, CFrame*> frames;
      CFrame* above = world.GetWorldContentFrame();
      for (const char* name : {"Mid", "Low", "Leaf"}) {
        auto* frame = new CFrame;
        frame->Initialize(&identity, const_cast<char*>(name), CFrame::ePlainFrame, false);
        ASSERT_TRUE(above->AddChildRenderFrame(eOwnedChild, frame, false));
        frames[name] = above = frame;
      }
      const D3DXVECTOR3 min(-1, -1, -1), max(1, 1, 1);
      frames["Leaf"]->GetBoundingBox()->Initialize(&min, &max, false);
      CLockHandle heldLock(frames[c.held]);
      ASSERT_TRUE(heldLock.TryTake());
      test_support::CParkingWatch watch;
      std::thread job([&] {
        watch.Start();
        road.climb(frames["Leaf"]);
        watch.Through();
        watch.Stop();
      });
      EXPECT_TRUE(watch.WaitParkedOrThrough());
      EXPECT_EQ(watch.Holder(), GetCurrentThreadId());
      std::unique_ptr<CDeletedObjects> kept;
      {
        std::optional<CDeferredFreeing> keeping;
        if (c.kept) keeping.emplace([&](std::unique_ptr<CDeletedObjects> objects) { kept = std::move(objects); });
        CFrame* deleted = frames[c.deleted];
        EXPECT_TRUE(world.DeleteChildObject(OwningEntry(deleted->GetParentRenderFrame(), deleted)));
      }
      EXPECT_EQ(kept != nullptr, c.kept);
      heldLock.Release();
      job.join();
      kept.reset();
      CFrame* content = world.GetWorldContentFrame();
      EXPECT_EQ(FindFrame(content, "Mid") != nullptr, std::string(c.deleted) != "Mid");
      EXPECT_EQ(FindFrame(content, "Low"), nullptr);
      EXPECT_EQ(FindFrame(content, "Leaf"), nullptr);
      world.DestroyContent(false);
    }
  }
}

// A frame handle, a box or a sphere, lies on Low (below Mid, below the
// content frame) and hangs below it. Its press, drag and turn name Low under
// the handle's lock, let the handle go and take Low again, and the press
// climbs from Low's parent for its world transform with neither held. A job
// runs one of them and waits for the frame that the main thread holds (Low
// itself, or Mid above it); meanwhile the main thread deletes Low, and the
// handle with it, freed at once. The job then reads nothing freed and gives
// up; Mid stays.
TEST_F(WorldTest, AFrameHandleThatLetItsFrameGoReadsNothingFreedWhenTheFrameHasGone) {
  using Road = std::function<void(CFrameHandle*, D3DXVECTOR3*, D3DXMATRIX*)>;
  const Road turnBox = [](CFrameHandle* h, D3DXVECTOR3* ray, D3DXMATRIX* m) {
    D3DXVECTOR3 to(1, 0, 0), centre(0, 0, 0);
    h->RotateParentFrameBox(ray, &to, centre, *m, m, m, false);
  };
  const Road turnSphere = [](CFrameHandle* h, D3DXVECTOR3* ray, D3DXMATRIX* m) {
    D3DXVECTOR3 to(1, 0, 0), centre(0, 0, 0);
    h->RotateParentFrame3(ray, &to, centre, *m, m, m);
  };
  const struct {
    const char* name;
    bool sphere;
    Road road;
    const char* held;
  } cases[] = {
      {"press, Low held", false,
       [](CFrameHandle* h, D3DXVECTOR3* ray, D3DXMATRIX* m) { h->PressLeftButtonDownBox(ray, m, m, false); }, "Low"},
      {"press, Mid held", false,
       [](CFrameHandle* h, D3DXVECTOR3* ray, D3DXMATRIX* m) { h->PressLeftButtonDownBox(ray, m, m, false); }, "Mid"},
      {"drag, Low held", false, [](CFrameHandle* h, D3DXVECTOR3* ray, D3DXMATRIX* m) { h->DragBox(ray, m, m, false); },
       "Low"},
      {"turn, Low held", false, turnBox, "Low"},
      {"sphere press, Low held", true,
       [](CFrameHandle* h, D3DXVECTOR3* ray, D3DXMATRIX* m) { h->PressLeftButtonDownSphere(ray, m, m); }, "Low"},
      {"sphere press, Mid held", true,
       [](CFrameHandle* h, D3DXVECTOR3* ray, D3DXMATRIX* m) { h->PressLeftButtonDownSphere(ray, m, m); }, "Mid"},
      {"sphere drag, Low held", true,
       [](CFrameHandle* h, D3DXVECTOR3* ray, D3DXMATRIX* m) { h->DragSphere(ray, m, m); }, "Low"},
      {"sphere turn, Low held", true, turnSphere, "Low"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CXFileDataList world;
    ASSERT_TRUE(world.Initialize(nullptr, false));
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    std::map<std::string, CFrame*> frames;
    CFrame* above = world.GetWorldContentFrame();
    for (const char* name : {"Mid", "Low"}) {
      auto* frame = new CFrame;
      frame->Initialize(&identity, const_cast<char*>(name), CFrame::ePlainFrame, false);
      ASSERT_TRUE(above->AddChildRenderFrame(eOwnedChild, frame, false));
      frames[name] = above = frame;
    }
    const D3DXVECTOR3 min(-1, -1, -1), max(1, 1, 1);
    frames["Low"]->GetBoundingBox()->Initialize(&min, &max, false);
    auto* handle = new CFrameHandle;
    D3DXVECTOR3 at(0, 0, 0);
    ASSERT_TRUE(c.sphere ? handle->Initialize(4, frames["Low"], &at, 1.0f, false)
                         : handle->Initialize(1, frames["Low"], false, false));
    ASSERT_TRUE(frames["Low"]->AddChildRenderFrame(eOwnedChild, handle, false));
    CLockHandle heldLock(frames[c.held]);
    ASSERT_TRUE(heldLock.TryTake());
    test_support::CParkingWatch watch;
    std::thread job([&] {
      D3DXVECTOR3 ray(0, 0, 1);
      D3DXMATRIX view;
      D3DXMatrixTranslation(&view, 0, 0, 5);
      watch.Start();
      c.road(handle, &ray, &view);
      watch.Through();
      watch.Stop();
    });
    EXPECT_TRUE(watch.WaitParkedOrThrough());
    EXPECT_EQ(watch.Holder(), GetCurrentThreadId());
    EXPECT_TRUE(world.DeleteChildObject(OwningEntry(frames["Mid"], frames["Low"])));
    heldLock.Release();
    job.join();
    CFrame* content = world.GetWorldContentFrame();
    EXPECT_NE(FindFrame(content, "Mid"), nullptr);
    EXPECT_EQ(FindFrame(content, "Low"), nullptr);
    world.DestroyContent(false);
  }
}

// A render frame deleted with the selected frame below it leaves no
// selection behind, nor its sets in the frame loop's list.
TEST_F(WorldTest, ARenderFrameDeletedWithTheSelectionBelowItLeavesNoSelection) {
  SShipWorld scene;
  ASSERT_TRUE(scene.Load());
  CXFileDataList& world = scene.world;
  ASSERT_TRUE(world.DeleteWorldRenderFrame(scene.file, false));
  EXPECT_EQ(world.GetSelectedFrame(), nullptr);
  EXPECT_TRUE(world.GetAnimationSetList()->IsEmpty());
  CFrame* other = NewFrame("Other");
  world.GetWorldContentFrame()->AddChildRenderFrame(eOwnedChild, other, false);
  world.SetSelectedFrame(other);
  EXPECT_EQ(world.GetSelectedFrame(), other);
  EXPECT_TRUE(world.ProcessSkinnedMesh(nullptr, false));
  world.DestroyContent(false);
}

}  // namespace
