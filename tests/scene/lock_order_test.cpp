// The order in which threads take the scene's locks: a walk over a frame's
// entries holds the frame's list against a deletion below it; the skin's
// bounds, the world's transforms, the animation and the climbs to a frame's
// ancestors take their locks so that no two of them wait for each other,
// also where a bone lies above the mesh that it moves; a bone's world
// transform is read under its own lock while a job writes it.
#include <animation.h>
#include <dxmesh.h>
#include <frame.h>
#include <frame_walk.h>
#include <material.h>
#include <objectlock.h>
#include <xfiledatalist.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../simplify/reduce_test_support.h"
#include "busy_object.h"
#include "parked_thread.h"
#include "side_by_side.h"
#include "xfile_test_support.h"

using namespace xfile_test;

namespace {

// A fixture file loaded into a frame that then joins the world's content,
// as an import does, with Direct3D meshes (skinned ones bound to their
// bones), the world's sets and meshes gathered and the world transforms set.
class LockOrderTest : public XFileTest {
 protected:
  void SetUp() override {
    XFileTest::SetUp();
    g_appOptions.bLoadDXMeshes = 1;
  }
  void TearDown() override {
    if (m_world) m_world->DestroyContent(false);
    m_world.reset();
    XFileTest::TearDown();
  }

  void LoadWorld(const char* fixture) {
    if (m_world) m_world->DestroyContent(false);
    m_world = std::make_unique<CXFileDataList>();
    ASSERT_TRUE(m_world->Initialize(nullptr, false));
    m_file = new CFrame;
    m_file->Initialize(nullptr, const_cast<char*>(fixture), CFrame::eDXMeshFrame, false);
    const bool loaded = Load(Fixture(fixture), m_file, *m_world);
    m_world->GetWorldContentFrame()->AddChildRenderFrame(eOwnedChild, m_file, false);
    ASSERT_TRUE(loaded);
    m_world->InitializeAnimationSetList(nullptr);
    UpdateWorld();
  }
  CFrame* Frame(const char* name) {
    CFrame* found = FindFrame(m_file, name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  void UpdateWorld() {
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    m_world->UpdateWorldTransforms(identity, nullptr, false);
  }
  // The world's one Direct3D mesh, its bones' own boxes made (which the
  // bones' boxes of the skinned meshes read), NULL when there is none.
  CDXMesh* StripWithBonesBoxes() {
    EXPECT_EQ(m_world->GetDXMeshList()->GetCount(), 1);
    if (m_world->GetDXMeshList()->IsEmpty()) return nullptr;
    CDXMesh* strip = m_world->GetDXMeshList()->GetHead();
    for (DWORD i = 0; i < strip->GetSkinWeightsCount(); ++i)
      strip->GetSkinWeights(i)->ComputeBoneBoundingObjects(strip->GetMesh());
    return strip;
  }
  // The file's one animation set, stopped: each walk of it applies its time.
  CAnimationSet* StoppedSet() {
    EXPECT_EQ(m_world->GetAnimationSetList()->GetCount(), 1);
    if (m_world->GetAnimationSetList()->IsEmpty()) return nullptr;
    CAnimationSet* set = m_world->GetAnimationSetList()->GetHead();
    set->Stop();
    return set;
  }

  std::unique_ptr<CXFileDataList> m_world;
  CFrame* m_file = nullptr;
};

// Polls condition until it holds or a generous limit has passed.
bool WaitUntil(const std::function<bool()>& condition) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

// Root holds its transform, Bone0 and Strip. A job's walk stops in its first
// entry while the main thread deletes Bone0: the walk holds Root's list, so
// the deletion is refused rather than freeing the entry that the walk goes
// on to; the walk meets every entry, and afterwards the deletion is done.
TEST_F(LockOrderTest, AWalkOverAFramesEntriesHoldsItsListAgainstADeletionBelowIt) {
  ASSERT_NO_FATAL_FAILURE(LoadWorld("skin_two_bones.x"));
  CFrame* root = Frame("Root");
  CFrame* bone0 = Frame("Bone0");
  ASSERT_TRUE(root && bone0);
  std::mutex mutex;
  std::condition_variable changed;
  bool visiting = false, resume = false;
  std::vector<std::string> visited;
  std::thread job([&] {
    WalkChildEntries(root, nullptr, "stopped", [&](CChildObject*, CXFileDataObject* child) {
      std::unique_lock<std::mutex> hold(mutex);
      if (!visiting) {
        visiting = true;
        changed.notify_all();
        changed.wait(hold, [&] { return resume; });
      }
      visited.push_back(child->GetName() ? child->GetName() : "");
      return true;
    });
  });
  {
    std::unique_lock<std::mutex> hold(mutex);
    ASSERT_TRUE(changed.wait_for(hold, std::chrono::minutes(1), [&] { return visiting; }));
  }
  bool deleted = false;
  try {
    deleted = m_world->DeleteWorldRenderFrame(bone0, true);
  } catch (const char*) {
  }
  EXPECT_FALSE(deleted) << "a frame below the walk's went under it";
  {
    std::lock_guard<std::mutex> hold(mutex);
    resume = true;
    changed.notify_all();
  }
  job.join();
  EXPECT_NE(std::find(visited.begin(), visited.end(), "Bone0"), visited.end());
  EXPECT_NE(std::find(visited.begin(), visited.end(), "Strip"), visited.end());
  if (deleted) return;
  EXPECT_TRUE(m_world->DeleteWorldRenderFrame(bone0, true));
  EXPECT_EQ(FindFrame(root, "Bone0"), nullptr);
}

// The world's transforms walk the world box frame's entries as every walk
// over a frame's entries does, holding the frame: while the walk waits for
// the lock of one entry, which the main thread holds, the main thread cannot
// delete that entry under it (the walk would then read the freed frame).
TEST_F(LockOrderTest, TheWorldsTransformsHoldTheWorldBoxFrameWhileTheyWalkItsEntries) {
  ASSERT_NO_FATAL_FAILURE(LoadWorld("skin_two_bones.x"));
  auto* late = new CFrame;
  late->Initialize(nullptr, const_cast<char*>("Late"), CFrame::ePlainFrame, false);
  m_world->GetWorldBoxFrame()->AddChildRenderFrame(eOwnedChild, late, false);
  // Held through a handle of its own, the lock outlives the frame.
  CLockHandle lateLock(late);
  ASSERT_TRUE(lateLock.TryTake());
  test_support::CParkingWatch watch;
  std::thread job([&] {
    watch.Start();
    UpdateWorld();
    watch.Through();
    watch.Stop();
  });
  EXPECT_TRUE(watch.WaitParkedOrThrough());
  EXPECT_EQ(watch.Holder(), GetCurrentThreadId());
  bool deleted = false;
  try {
    deleted = m_world->DeleteWorldRenderFrame(late, true);
  } catch (const char*) {
  }
  EXPECT_FALSE(deleted) << "an entry of the world box frame went under the walk";
  lateLock.Release();
  job.join();
  if (deleted) return;
  EXPECT_TRUE(m_world->DeleteWorldRenderFrame(late, true));
}

// A job writes the world's transforms (as an import and the world's pass
// do) while the main thread draws the skinned mesh, whose palette takes each
// bone's world transform, and makes the bones' boxes in the pose: read under
// the transform's own lock, the two never race (the sanitizer of threads
// would say so).
TEST_F(LockOrderTest, TheDrawAndTheBonesBoxesReadEachBonesWorldTransformUnderItsLock) {
  ASSERT_NO_FATAL_FAILURE(LoadWorld("skin_bone_above_mesh.x"));
  CDXMesh* strip = StripWithBonesBoxes();
  ASSERT_NE(strip, nullptr);
  ASSERT_TRUE(strip->IsSkinned());
  constexpr int kPasses = 200;
  std::atomic<int> drawn{0};
  std::thread job([&] {
    for (int pass = 0; pass < kPasses || drawn < kPasses; ++pass) UpdateWorld();
  });
  for (int pass = 0; pass < kPasses; ++pass) {
    // A lock that the job holds leaves the mesh out of this draw, and the
    // bones' boxes out of this pass.
    strip->Render(Device(), nullptr, 0, 0, nullptr, nullptr, nullptr, true);
    try {
      m_world->ResizeIBlendedMeshBoundingBox();
    } catch (const char*) {
    }
    ++drawn;
  }
  job.join();
  EXPECT_EQ(strip->Render(Device(), nullptr, 0, 0, nullptr, nullptr, nullptr, true), S_OK);
}

// A connectivity copy of Root built on one job while another deletes Bone0,
// a frame below Root, round after round: whichever comes first, the copy
// is whole and the deletion is done.
TEST_F(LockOrderTest, AConnectivityCopyBesideADeletionBelowItsSourceEndsRoundAfterRound) {
  REDUCTIONOPTIONS options = DefaultReductionOptions(50);
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    ASSERT_NO_FATAL_FAILURE(LoadWorld("skin_two_bones.x"));
    CFrame* root = Frame("Root");
    CFrame* bone0 = Frame("Bone0");
    ASSERT_TRUE(root && bone0);
    auto* copy = new CFrame;
    ASSERT_TRUE(copy->InitializeShell(root));
    m_file->AddChildRenderFrame(eOwnedChild, copy, false);
    bool converted = false, deleted = false;
    scene_test::RunToTheEnd({[&] {
                               CDataObjectMap map(10);
                               converted = copy->InitializeConnectivityMeshFrame(root, nullptr, map, &options, nullptr);
                             },
                             [&] { deleted = m_world->DeleteWorldRenderFrame(bone0, false); }},
                            "a connectivity copy beside a deletion");
    EXPECT_TRUE(converted);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(FindFrame(root, "Bone0"), nullptr);
    EXPECT_GT(copy->GetChildObjectList().GetCount(), 0);
  }
}

// Body lies below Bone0, one of the two bones that move its mesh. While a
// job holds Bone0, the main thread (which only tries) still makes the
// mesh's bounds in the pose: the bounds read a bone's world transform
// without taking the bone frame, which may lie above them.
TEST_F(LockOrderTest, ABusyBoneAboveAMeshHoldsUpNoneOfTheMeshsBounds) {
  ASSERT_NO_FATAL_FAILURE(LoadWorld("skin_bone_above_mesh.x"));
  CFrame* bone0 = Frame("Bone0");
  CFrame* body = Frame("Body");
  CAnimationSet* set = StoppedSet();
  ASSERT_TRUE(bone0 && body && set);
  ASSERT_EQ(m_world->GetDXMeshList()->GetCount(), 1);
  CDXMesh* strip = m_world->GetDXMeshList()->GetHead();
  // Key 10 lifts Bone1, and with it x = 2, by one along z.
  set->SetAnimationTime(10.0f);
  set->AnimateTL(nullptr, false);
  UpdateWorld();
  scene_test::CBusyObject busy(bone0);
  bool made = false;
  try {
    made = body->ComputeBoundingObjectsHierarchy(false, false, true);
  } catch (const char* message) {
    ADD_FAILURE() << message;
  }
  EXPECT_TRUE(made);
  EXPECT_NEAR(strip->GetBoundingBox()->GetMaxFS()->z, 1.0f, 1e-5f);
  EXPECT_NEAR(strip->GetBoundingBox()->GetMaxFS()->x, 2.0f, 1e-5f);
}

// The animation sets Bone1's transform, then brings the bounds of Bone1's
// ancestors up to date, each parent before its child: while it waits for
// Bone0, which a job holds, it holds Bone1 no longer.
TEST_F(LockOrderTest, AnAnimatedFrameIsLetGoBeforeItsAncestorsAreTaken) {
  ASSERT_NO_FATAL_FAILURE(LoadWorld("skin_bone_above_mesh.x"));
  CFrame* bone0 = Frame("Bone0");
  CFrame* bone1 = Frame("Bone1");
  CAnimationSet* set = StoppedSet();
  ASSERT_TRUE(bone0 && bone1 && set);
  set->SetAnimationTime(10.0f);
  std::atomic<bool> animated{false};
  scene_test::CBusyObject busy(bone0);
  std::thread animation([&] {
    CObjectLock hold(set, false);
    set->AnimateTL(nullptr, false);
    animated = true;
  });
  // Key 10 puts Bone1 at (1, 0, 1).
  const bool letGo = WaitUntil([&] {
    if (!bone1->TryLockNow()) return false;
    const float z = bone1->GetTransformMatrix(false)._43;
    bone1->Unlock();
    return z == 1.0f;
  });
  EXPECT_TRUE(letGo) << "the animated frame stays held while its parent is waited for";
  EXPECT_FALSE(animated);
  busy.Release();
  animation.join();
  EXPECT_TRUE(animated);
}

// Two roads at once, each many times over, for every two of the roads that
// take the locks of a file whose bone Bone0 lies above Body, the frame of
// the mesh that it moves: none waits for the other for good (a pair that
// did would end the process), and the sanitizer of threads sees no two of
// them take two locks in opposite orders.
TEST_F(LockOrderTest, NoTwoRoadsOverAFileWhoseBoneLiesAboveItsMeshWaitForEachOther) {
  ASSERT_NO_FATAL_FAILURE(LoadWorld("skin_bone_above_mesh.x"));
  CFrame* root = Frame("Root");
  CFrame* body = Frame("Body");
  CAnimationSet* set = StoppedSet();
  ASSERT_TRUE(root && body && set && StripWithBonesBoxes());
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  const struct {
    const char* name;
    std::function<void(int)> pass;
  } roads[] = {
      {"Body's bounds", [&](int) { EXPECT_TRUE(body->ComputeBoundingObjectsHierarchy(false, false, false)); }},
      {"the world's transforms", [&](int) { UpdateWorld(); }},
      {"the skinning pass", [&](int) { m_world->ComputeBonesBoundingObjects(false); }},
      {"Bone1's animation",
       [&](int pass) {
         CObjectLock hold(set, false);
         set->SetAnimationTime(static_cast<float>(pass % 20));
         set->AnimateTL(nullptr, false);
       }},
      {"a climb from Body", [&](int) { body->SetTransformMatrix(&identity, false, CFrame::eReplace, true, false); }},
      {"the bones' boxes", [&](int) { m_world->ResizeIBlendedMeshBoundingBox(); }},
      {"a count of Root's meshes",
       [&](int) {
         DWORD vertices = 0, faces = 0;
         EXPECT_TRUE(root->SetDXMeshFrameMetrics(vertices, faces, nullptr));
       }},
  };
  constexpr int kPasses = 300;
  const size_t count = std::size(roads);
  for (size_t first = 0; first < count; ++first) {
    for (size_t second = first + 1; second < count; ++second) {
      const std::string pair = std::string(roads[first].name) + " beside " + roads[second].name;
      SCOPED_TRACE(pair);
      auto run = [&](size_t road) {
        return [&, road] {
          try {
            for (int pass = 0; pass < kPasses; ++pass) roads[road].pass(pass);
          } catch (const char* message) {
            ADD_FAILURE() << roads[road].name << ": " << message;
          }
        };
      };
      scene_test::RunToTheEnd({run(first), run(second)}, pair.c_str());
    }
  }
}

// Where the lock order is checked (the debug builds): a job thread that holds
// a frame and waits for its parent ends the program, naming both; the climb
// of the bounds from a frame whose parent the thread holds is such a wait.
// Each case runs on one job thread, in a child process of its own; parent
// before child, a frame beside another and a frame taken again pass.
class LockOrderCheckTest : public LockOrderTest {
 protected:
  void SetUp() override {
#ifndef VOREVER_LOCK_ORDER
    GTEST_SKIP() << "the lock order is checked in the debug builds only";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    LockOrderTest::SetUp();
    // A death test's child makes its own temporary folder, which its end
    // leaves behind: it goes into this test's, which goes with the test.
    const char* tmpdir = std::getenv("TMPDIR");
    m_tmpdir = tmpdir ? std::optional<std::string>(tmpdir) : std::nullopt;
    setenv("TMPDIR", Temporary("").c_str(), 1);
  }
  void TearDown() override {
    if (m_tmpdir)
      setenv("TMPDIR", m_tmpdir->c_str(), 1);
    else
      unsetenv("TMPDIR");
    LockOrderTest::TearDown();
  }

 private:
  std::optional<std::string> m_tmpdir;
};

// Holds held (each waited for in turn) on a job thread, then runs wait.
void HoldFramesThenOnAJob(const std::vector<CFrame*>& held, const std::function<void()>& wait) {
  std::thread([&] {
    std::vector<std::unique_ptr<CObjectLock>> locks;
    for (CFrame* frame : held) locks.push_back(std::make_unique<CObjectLock>(frame, false));
    wait();
  }).join();
}

constexpr char kFrameBelow[] = "a frame is never waited for while a frame below it is held";

TEST_F(LockOrderCheckTest, AFramesParentWaitedForWhileTheJobHoldsItEndsTheProgram) {
  ASSERT_NO_FATAL_FAILURE(LoadWorld("skin_two_bones.x"));
  CFrame* root = Frame("Root");
  CFrame* bone0 = Frame("Bone0");
  CFrame* bone1 = Frame("Bone1");
  EXPECT_DEATH(HoldFramesThenOnAJob({bone0}, [&] { CObjectLock lock(root, false); }),
               std::string(kFrameBelow) +
                   ".*waits for: frame .*\"Root\".*waiting at:.*while it holds: frame .*\"Bone0\".*taken at:");
  // A frame that a job builds beside its source, still outside the tree.
  CFrame beside;
  beside.Initialize(nullptr, const_cast<char*>("Beside"), CFrame::ePlainFrame, false);
  HoldFramesThenOnAJob({root, bone0}, [&] {
    CObjectLock child(bone1, false);
    CObjectLock built(&beside, false);
    CObjectLock again(root, false);
  });
}

// A frame taken again through a handle of its own (a climb's, an add's) and
// found in the world stays while it is held, so the checker climbs from it as
// from a frame held by its own lock: the wait for its parent, or for an
// ancestor further up, ends the program, naming both. A frame below it
// passes.
TEST_F(LockOrderCheckTest, AnAncestorOfAFrameHeldThroughItsRetakeWaitedForEndsTheProgram) {
  ASSERT_NO_FATAL_FAILURE(LoadWorld("skin_two_bones.x"));
  CFrame* root = Frame("Root");
  CFrame* bone0 = Frame("Bone0");
  CFrame* bone1 = Frame("Bone1");
  ASSERT_TRUE(root && bone0 && bone1);
  const auto retakeThenWait = [](CFrame* held, CFrame* waited) {
    std::thread([&] {
      std::optional<CFrameRetake> again;
      {
        CObjectLock lock(held, false);
        again.emplace(held);
      }
      if (!again->Take("busy")) std::abort();
      CObjectLock lock(waited, false);
    }).join();
  };
  EXPECT_DEATH(retakeThenWait(bone0, root),
               std::string(kFrameBelow) +
                   ".*waits for: frame .*\"Root\".*waiting at:.*while it holds: frame .*\"Bone0\".*taken at:");
  EXPECT_DEATH(retakeThenWait(bone1, root),
               std::string(kFrameBelow) + ".*waits for: frame .*\"Root\".*while it holds: frame .*\"Bone1\"");
  retakeThenWait(bone0, bone1);
}

// A frame two or more levels above a held one is its ancestor all the same:
// the wait for it ends the program, naming the two, whatever lies between
// (frames that the job does not hold). A frame beside the held one's
// ancestors, and one below it, pass; so does the old ancestor of a frame
// that has moved elsewhere since, and the new one does not.
TEST_F(LockOrderCheckTest, AnAncestorOfAHeldFrameWaitedForEndsTheProgramHoweverFarAboveItLies) {
  ASSERT_NO_FATAL_FAILURE(LoadWorld("skin_two_bones.x"));
  CFrame* content = m_world->GetWorldContentFrame();
  CFrame* root = Frame("Root");
  CFrame* bone0 = Frame("Bone0");
  CFrame* bone1 = Frame("Bone1");
  ASSERT_TRUE(root && bone0 && bone1);
  const struct {
    const char* what;
    CFrame* held;
    CFrame* waited;
  } cases[] = {
      {"a grandparent", bone1, root},
      {"a great-grandparent", bone1, m_file},
      {"the world content frame three levels up", bone0, content},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string heldName = c.held->GetName() ? c.held->GetName() : "";
    const std::string waitedName = c.waited->GetName() ? c.waited->GetName() : "";
    EXPECT_DEATH(HoldFramesThenOnAJob({c.held}, [&] { CObjectLock lock(c.waited, false); }),
                 std::string(kFrameBelow) + ".*waits for: frame .*\"" + waitedName +
                     "\".*waiting at:.*while it holds: frame .*\"" + heldName + "\".*taken at:");
  }
  // Beside and below.
  auto* aside = new CFrame;
  aside->Initialize(nullptr, const_cast<char*>("Aside"), CFrame::ePlainFrame, false);
  content->AddChildRenderFrame(eOwnedChild, aside, false);
  HoldFramesThenOnAJob({bone1}, [&] { CObjectLock lock(aside, false); });
  HoldFramesThenOnAJob({content}, [&] { CObjectLock lock(bone1, false); });
  // Bone1 moves below a new frame: Root is no longer above it, the content
  // frame is. (Not below Aside, which the sanitizer of threads has seen
  // taken after Bone1.)
  auto* elsewhere = new CFrame;
  elsewhere->Initialize(nullptr, const_cast<char*>("Elsewhere"), CFrame::ePlainFrame, false);
  content->AddChildRenderFrame(eOwnedChild, elsewhere, false);
  const EChildObjectType held = bone1->DetachFromParentRenderFrame(false);
  elsewhere->AddChildRenderFrame(held, bone1, false);
  ASSERT_EQ(bone1->GetParentRenderFrame(), elsewhere);
  HoldFramesThenOnAJob({bone1}, [&] { CObjectLock lock(root, false); });
  EXPECT_DEATH(HoldFramesThenOnAJob({bone1}, [&] { CObjectLock lock(content, false); }),
               std::string(kFrameBelow) + ".*while it holds: frame .*\"Bone1\"");
}

// A frame of the world that, asked to let go of what a deletion takes (it
// points to it), waits for the lock of a data object outside the world.
class CWaitingHolder : public CFrame {
 public:
  explicit CWaitingHolder(CXFileDataObject* outside) : m_outside(outside) {}
  void LetGoOf(const CDataObjectSet& gone) override {
    CObjectLock lock(m_outside, false);
    CFrame::LetGoOf(gone);
  }

 private:
  CXFileDataObject* m_outside;
};

// A deletion holds the locks of what it needs, Strip's skin weights among
// them (they point to Bone1).
// The new objects that its holders make are waited for under them; the
// lock of a data object that the deletion did not make is not: the wait
// ends the program, naming both.
TEST_F(LockOrderCheckTest, AWaitUnderADeletionForADataObjectThatItDidNotMakeEndsTheProgram) {
  ASSERT_NO_FATAL_FAILURE(LoadWorld("skin_two_bones.x"));
  CFrame* bone1 = Frame("Bone1");
  ASSERT_NE(bone1, nullptr);
  CMaterial outside;
  D3DMATERIAL8 grey{};
  ASSERT_TRUE(outside.Initialize(&grey, nullptr, nullptr, const_cast<char*>("Outside"), nullptr));
  auto* holder = new CWaitingHolder(&outside);
  holder->Initialize(nullptr, const_cast<char*>("Holder"), CFrame::ePlainFrame, false);
  m_world->GetWorldContentFrame()->AddChildRenderFrame(eOwnedChild, holder, false);
  // It points to Bone1, so that the deletion asks it.
  holder->NotePointerHold(bone1);
  EXPECT_DEATH(std::thread([&] { m_world->DeleteWorldRenderFrame(bone1, false); }).join(),
               "by rank.*waits for: data object .*\"Outside\".*waiting at:.*while it holds: skin weights");
}

// The bounds' climb from a frame whose parent the job holds (as a walk over
// the parent's entries does while it moves one of them) waits for the
// parent's parent while the parent is held.
TEST_F(LockOrderCheckTest, TheBoundsClimbFromAChildOfAHeldFrameEndsTheProgram) {
  ASSERT_NO_FATAL_FAILURE(LoadWorld("skin_two_bones.x"));
  CFrame* content = m_world->GetWorldContentFrame();
  // With bounds to carry, the climb goes on above the content frame.
  ASSERT_TRUE(m_file->ComputeBoundingObjectsHierarchy(false, false, false));
  D3DXMATRIX moved;
  D3DXMatrixTranslation(&moved, 1, 0, 0);
  EXPECT_DEATH(HoldFramesThenOnAJob({content},
                                    [&] { m_file->SetTransformMatrix(&moved, false, CFrame::eReplace, true, false); }),
               std::string(kFrameBelow) + ".*waits for: frame .*while it holds: frame .*\"" +
                   (content->GetName() ? content->GetName() : "") + "\"");
}

}  // namespace
