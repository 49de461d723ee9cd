// Drawing on demand, as the window program draws: a view of a still scene
// draws no frame until something may have changed (input, a message, its
// size, its camera moving, an animation playing), and then draws at once;
// the frame rate it shows leaves the pauses out.
#include <afxdesktop.h>
#include <animation.h>
#include <cameraframe.h>
#include <dx_doc.h>
#include <dx_file_3dview.h>
#include <dx_splitter_frame.h>
#include <dxwrendersurface.h>
#include <gtest/gtest.h>
#include <main_frame.h>
#include <mmsystem.h>
#include <simpleshape.h>
#include <threads_manager.h>
#include <xfiledatalist.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "../scene/busy_object.h"
#include "desktop_test.h"
#include "program_test.h"

namespace {

class DrawingOnDemandTest : public ProgramTest {
 protected:
  void SetUp() override {
    StartProgram();
    m_frame->MoveWindow(0, 0, 800, 600);
    m_frame->SetDrawOnDemand(true);
  }

  CDXFile3DView* OpenDocumentWithBox() {
    if (!m_frame->CreateDocument()) return nullptr;
    CDXDoc* document = m_frame->GetActiveDXDocument();
    auto* frame = new CFrame;
    frame->Initialize(nullptr, const_cast<char*>("BoxFrame"), CFrame::ePlainFrame, false);
    auto* box = new CBox;
    frame->AddChildObject(eOwnedChild, box, false);
    D3DMATERIAL8 red{};
    red.Emissive = {1, 0, 0, 1};
    EXPECT_EQ(box->Initialize(1, 1, 1, &red, const_cast<char*>("Box"), 0, false), S_OK);
    document->GetWorldDataList()->GetWorldContentFrame()->AddChildRenderFrame(eOwnedChild, frame, false);
    frame->ComputeBoundingObjectsHierarchy(false, false, false);
    frame->ComputeAncestorsBoundingObjects(false, false, false);
    return ActiveView();
  }
  CDXFile3DView* ActiveView() { return m_frame->GetActive3DView(); }
  // The document of a fixture imported as the window imports it, once its
  // job has ended; NULL when it could not be imported.
  CDXDoc* ImportFixture(const char* name) {
    const std::string path = std::string(VOREVER_FIXTURES) + "/" + name;
    if (!m_frame->ImportFile(path.c_str())) return nullptr;
    CDXDoc* document = m_frame->GetActiveDXDocument();
    if (document == nullptr) return nullptr;
    const bool ended = g_testDesktop->WaitFor(
        [&] {
          Pass();
          return !document->GetThreadsManager()->ActiveThread();
        },
        60000);
    return ended ? document : nullptr;
  }

  // One pass of the frame loop, as the window program runs it.
  void Pass() {
    FramePass(m_frame);
    g_testDesktop->WaitFor([] { return true; }, 0);
  }
  // The frames that view presents in count passes.
  unsigned FramesIn(CDXFile3DView* view, int count) {
    const unsigned before = view->GetPresentedFrames();
    for (int at = 0; at < count; ++at) Pass();
    return view->GetPresentedFrames() - before;
  }
  // Runs passes until the view has nothing new to draw.
  bool Settle(CDXFile3DView* view) {
    for (int at = 0; at < 200; ++at) {
      Pass();
      if (view->GetPresentedFrames() > 0 && !view->NeedsFrame()) return true;
    }
    return false;
  }
};

TEST_F(DrawingOnDemandTest, AStillSceneIsDrawnOnceAndAgainOnlyWhenSomethingHappens) {
  CDXFile3DView* view = OpenDocumentWithBox();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Settle(view));
  EXPECT_EQ(FramesIn(view, 20), 0u) << "a still scene is drawn again";

  // Input or a message may change what shows: the next pass draws.
  AfxNoteActivity();
  EXPECT_EQ(FramesIn(view, 1), 1u);
  EXPECT_EQ(FramesIn(view, 10), 0u);
  m_frame->PostMessage(WM_NULL, 0, 0);
  g_testDesktop->PumpMessages();
  EXPECT_EQ(FramesIn(view, 1), 1u);

  // A new size: a new picture at once.
  CDXSplitterFrame* frame = view->GetDocument()->GetSplitterFrame();
  frame->ShowWindow(SW_SHOWMAXIMIZED);
  ASSERT_TRUE(g_testDesktop->WaitFor([&] { return view->NeedsFrame(); }));
  EXPECT_GE(FramesIn(view, 1), 1u);
  ASSERT_TRUE(Settle(view));
  EXPECT_EQ(FramesIn(view, 10), 0u);
}

// A job that holds the camera while the window changes size: the view stays
// among the document's views, and once the camera is free its next frame
// makes the surface at the new size and draws.
TEST_F(DrawingOnDemandTest, AViewResizedWhileItsCameraIsBusyDrawsAtItsNewSizeOnceItIsFree) {
  CDXFile3DView* view = OpenDocumentWithBox();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Settle(view));
  CCameraFrame* camera = view->GetCamera();
  const auto clientSize = [view] {
    RECT client;
    view->GetClientRect(&client);
    return std::pair<DWORD, DWORD>(client.right - client.left, client.bottom - client.top);
  };
  const auto before = clientSize();
  {
    scene_test::CBusyObject job(camera);
    view->GetDocument()->GetSplitterFrame()->ShowWindow(SW_SHOWMAXIMIZED);
    EXPECT_TRUE(g_testDesktop->WaitFor([&] { return clientSize() != before; })) << "the view kept its size";
    g_testDesktop->WaitFor([] { return true; }, 0);
  }
  ASSERT_TRUE(Settle(view)) << "the view no longer draws";
  const CDXWRenderSurface* surface = view->GetdxwRenderSurface();
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(std::make_pair(surface->GetWidth(), surface->GetHeight()), clientSize());
  AfxNoteActivity();
  EXPECT_EQ(FramesIn(view, 1), 1u);
}

TEST_F(DrawingOnDemandTest, AMovingCameraIsDrawnEveryPassUntilItStops) {
  CDXFile3DView* view = OpenDocumentWithBox();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Settle(view));
  CCameraFrame* camera = view->GetCamera();
  camera->PressRotateClockwiseKey(true);
  EXPECT_EQ(FramesIn(view, 10), 10u) << "a turning camera is drawn in every pass";
  camera->ReleaseRotateClockwiseKey(true);
  ASSERT_TRUE(Settle(view));
  EXPECT_EQ(FramesIn(view, 10), 0u);
}

// A playing set is drawn in every pass; a stopped or a paused one changes
// nothing: once its last picture stands, the pass neither draws nor goes
// over the world's animation, until the set plays again.
TEST_F(DrawingOnDemandTest, AnAnimationIsDrawnAndPosedOnlyWhileItPlays) {
  CDXDoc* document = ImportFixture("skin_two_bones.x");
  ASSERT_NE(document, nullptr);
  CDXFile3DView* view = ActiveView();
  ASSERT_NE(view, nullptr);
  CXFileDataList* world = document->GetWorldDataList();
  CTypedPtrList<CPtrList, CAnimationSet*>* sets = world->GetAnimationSetList();
  ASSERT_FALSE(sets->IsEmpty());
  auto forEachSet = [&](void (CAnimationSet::*change)()) {
    for (POSITION at = sets->GetHeadPosition(); at != NULL;) (sets->GetNext(at)->*change)();
  };
  EXPECT_EQ(sets->GetHead()->GetAnimationSetState(), CAnimationSet::ePlaying) << "a loaded set plays";
  EXPECT_EQ(FramesIn(view, 10), 10u);

  const struct {
    const char* what;
    void (CAnimationSet::*halt)();
    void (CAnimationSet::*resume)();
  } cases[] = {{"stopped", &CAnimationSet::Stop, &CAnimationSet::Play},
               {"paused", &CAnimationSet::Pause, &CAnimationSet::Pause}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    forEachSet(c.halt);
    ASSERT_TRUE(Settle(view));
    const unsigned passes = world->GetAnimationPasses();
    EXPECT_EQ(FramesIn(view, 10), 0u);
    EXPECT_EQ(world->GetAnimationPasses(), passes) << "the world's animation is gone over again";
    forEachSet(c.resume);
    ASSERT_EQ(sets->GetHead()->GetAnimationSetState(), CAnimationSet::ePlaying);
    EXPECT_EQ(FramesIn(view, 10), 10u);
    EXPECT_GE(world->GetAnimationPasses(), passes + 10);
  }
}

// A playing set whose keys all lie at time 0 holds one pose: while it is the
// only one that plays, nothing is drawn and the world's animation is not
// gone over, and it goes on playing.
TEST_F(DrawingOnDemandTest, ASetThatHoldsOnePoseIsNotDrawnWhileItPlays) {
  CDXDoc* document = ImportFixture("ship_sets.x");
  ASSERT_NE(document, nullptr);
  CDXFile3DView* view = ActiveView();
  ASSERT_NE(view, nullptr);
  CXFileDataList* world = document->GetWorldDataList();
  CTypedPtrList<CPtrList, CAnimationSet*>* sets = world->GetAnimationSetList();
  CAnimationSet *sail = nullptr, *bind = nullptr;
  for (POSITION at = sets->GetHeadPosition(); at != NULL;) {
    CAnimationSet* set = sets->GetNext(at);
    (std::string(set->GetName()) == "Sail" ? sail : bind) = set;
  }
  ASSERT_NE(sail, nullptr);
  ASSERT_NE(bind, nullptr);
  sail->Stop();
  bind->Stop();
  bind->Play();
  ASSERT_TRUE(Settle(view));
  const unsigned passes = world->GetAnimationPasses();
  EXPECT_EQ(FramesIn(view, 10), 0u);
  EXPECT_EQ(world->GetAnimationPasses(), passes);
  EXPECT_EQ(bind->GetAnimationSetState(), CAnimationSet::ePlaying);
  sail->Play();
  EXPECT_EQ(FramesIn(view, 10), 10u);
}

// The end of an import is drawn at once, not at the frame loop's next time:
// here the loop's own times are an hour apart.
TEST_F(DrawingOnDemandTest, AnImportIsDrawnAsSoonAsItsJobEnds) {
  struct SLoopBack {
    ~SLoopBack() { g_testDesktop->SetFrameTick(nullptr, 3600000, 3600000); }
  } loopBack;
  g_testDesktop->SetFrameTick(
      [this] {
        FramePass(m_frame);
        return true;
      },
      3600000, 3600000);
  const std::string path = std::string(VOREVER_FIXTURES) + "/mesh_cube_two_materials.x";
  ASSERT_TRUE(m_frame->ImportFile(path.c_str()));
  CDXDoc* document = m_frame->GetActiveDXDocument();
  ASSERT_NE(document, nullptr);
  CDXFile3DView* view = ActiveView();
  ASSERT_NE(view, nullptr);
  const unsigned before = view->GetPresentedFrames();
  ASSERT_TRUE(g_testDesktop->WaitFor(
      [&] { return !document->GetThreadsManager()->ActiveThread() && view->GetPresentedFrames() > before; }, 60000));
}

TEST_F(DrawingOnDemandTest, TheFrameRateAfterAPauseIsThatOfTheDrawingNotOfThePause) {
  CDXFile3DView* view = OpenDocumentWithBox();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Settle(view));
  EXPECT_GT(view->GetFrameRate(), 0.0f) << "a still view shows how fast it draws";
  // A pause of at least half a second, and long beside what a frame takes
  // (frames are slow on a busy machine), then one frame.
  const DWORD least = std::max<DWORD>(500, 8 * view->GetLastFrameDuration());
  const DWORD start = timeGetTime();
  ASSERT_TRUE(g_testDesktop->WaitFor(
      [&] {
        Pass();
        return timeGetTime() - start > least;
      },
      60000));
  AfxNoteActivity();
  ASSERT_EQ(FramesIn(view, 1), 1u);
  const DWORD pause = timeGetTime() - start;
  // Counting the pause would give one frame over it; the loop's pace is the
  // most a view draws at.
  EXPECT_GT(view->GetFrameRate(), 2000.0f / static_cast<float>(pause));
  EXPECT_LE(view->GetFrameRate(), 1000.0f / CDXMainFrame::kFramePeriodMs + 0.01f);
}

}  // namespace
