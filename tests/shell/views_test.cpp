// The document's 3D views in the splitter frame: what they draw in one, two
// and four views, the cameras across layouts, the progress bar of the jobs
// and the pause of the jobs while the camera is steered.
#include <afxcmn.h>
#include <afxdesktop.h>
#include <afxext.h>
#include <appoptions.h>
#include <camera_manager.h>
#include <cameraframe.h>
#include <document_manager.h>
#include <dx_3d_child_frame.h>
#include <dx_3d_splitter_wnd.h>
#include <dx_doc.h>
#include <dx_file_3dview.h>
#include <dx_file_tree_view.h>
#include <dx_splitter_frame.h>
#include <dx_thread.h>
#include <dxwindoweddevice.h>
#include <gtest/gtest.h>
#include <input_manager.h>
#include <job_messages.h>
#include <main_frame.h>
#include <resource.h>
#include <simpleshape.h>
#include <threads_manager.h>
#include <vorever.h>
#include <vorever_dll.h>
#include <xfiledatalist.h>

#include <QtGui/QCursor>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QWidget>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "../scene/busy_object.h"
#include "desktop_test.h"
#include "program_test.h"
#include "window_clicks.h"

namespace {

class ViewsTest : public ProgramTest {
 protected:
  void SetUp() override {
    StartProgram();
    m_frame->MoveWindow(0, 0, 900, 600);
  }
  // A new document with a glowing red box at the origin of its world.
  CDXDoc* OpenDocumentWithBox() {
    if (!m_frame->CreateDocument()) return nullptr;
    CDXDoc* document = m_frame->GetActiveDXDocument();
    if (document == nullptr) return nullptr;
    auto* frame = new CFrame;
    frame->Initialize(nullptr, const_cast<char*>("BoxFrame"), CFrame::ePlainFrame, false);
    auto* box = new CBox;
    frame->AddChildObject(eOwnedChild, box, false);
    D3DMATERIAL8 red{};
    red.Diffuse = red.Ambient = {0, 0, 0, 1};
    red.Emissive = {1, 0, 0, 1};
    EXPECT_EQ(box->Initialize(1, 1, 1, &red, const_cast<char*>("Box"), 0, false), S_OK);
    document->GetWorldDataList()->GetWorldContentFrame()->AddChildRenderFrame(eOwnedChild, frame, false);
    frame->ComputeBoundingObjectsHierarchy(false, false, false);
    frame->ComputeAncestorsBoundingObjects(false, false, false);
    m_box = frame;
    return document;
  }

  // A new document in the active window, with Up held and one frame passed:
  // its view's camera and what moves it.
  void HoldUpInTheActiveWindow(CCameraFrame*& camera, CMovingObject*& motion) {
    ASSERT_TRUE(m_frame->CreateDocument());
    CDXFile3DView* view = m_frame->GetActive3DView();
    ASSERT_NE(view, nullptr);
    camera = view->GetCamera();
    motion = camera->GetMovingObject();
    ASSERT_NE(motion, nullptr);
    m_frame->SetMainFrameActivated(true);
    g_pInputManager->InjectKey(DIK_UP, true);
    FramePass(m_frame);
  }

  CDXSplitterFrame* SplitterFrame(CDXDoc* document) { return document->GetSplitterFrame(); }

  std::vector<CDXFile3DView*> Views(CDXSplitterFrame* frame) {
    CDXFile3DView* views[4];
    int count = frame->Get3DViews(views);
    return std::vector<CDXFile3DView*>(views, views + count);
  }

  // Runs the frame loop until every view has presented count more pictures,
  // each drawn as the window is laid out: on a busy machine the layouts that
  // a new layout of views asks for may still wait when the first frames come.
  // Drawing four views under the sanitizers on a loaded machine takes
  // seconds: the wait ends as soon as the frames are there.
  static constexpr int kDrawingWait = 60000;

  bool DrawFrames(const std::vector<CDXFile3DView*>& views, unsigned count = 2) {
    std::vector<unsigned> before;
    for (CDXFile3DView* view : views) before.push_back(view->GetPresentedFrames());
    return g_testDesktop->WaitFor([&] {
      CAfxDesktop::SettleLayouts();
      m_frame->RenderAllSurfaces(true);
      for (size_t at = 0; at < views.size(); ++at) {
        if (views[at]->GetPresentedFrames() < before[at] + count) return false;
      }
      return true;
    }, kDrawingWait);
  }

  static QImage Picture(CDXFile3DView* view) { return view->GetWidget()->grab().toImage(); }

  CFrame* m_box = nullptr;
};

bool IsBackground(QColor pixel) {
  // The default background of the settings: 0.8, 0.4, 0.
  return std::abs(pixel.red() - 204) <= 2 && std::abs(pixel.green() - 102) <= 2 && pixel.blue() <= 2;
}
bool IsBox(QColor pixel) { return pixel.red() > 200 && pixel.green() < 60 && pixel.blue() < 60; }
bool IsOverlay(QColor pixel) { return pixel.red() > 240 && pixel.green() > 240 && pixel.blue() > 240; }

// Overlay pixels in the bottom-right corner, where the MASTER mark stands.
int MasterMarkPixels(const QImage& image) {
  int count = 0;
  for (int y = image.height() * 3 / 4; y < image.height(); ++y) {
    for (int x = image.width() / 2; x < image.width(); ++x) count += IsOverlay(image.pixelColor(x, y));
  }
  return count;
}

bool SameMatrix(const D3DXMATRIX& expected, CCameraFrame* camera) {
  const D3DXMATRIX got = camera->GetTransformMatrix(false);
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      if (std::abs(got.m[row][column] - expected.m[row][column]) > 1e-4f) return false;
    }
  }
  return true;
}

struct Layout {
  bool (CDXSplitterFrame::*make)();
  CDXSplitterFrame::E3DViewType type;
  size_t views;
};

TEST_F(ViewsTest, OneTwoAndFourViewsShowTheBackgroundAndTheSceneWithMasterOnlyWhenSeveral) {
  CDXDoc* document = OpenDocumentWithBox();
  ASSERT_NE(document, nullptr);
  CDXSplitterFrame* frame = SplitterFrame(document);
  ASSERT_NE(frame, nullptr);
  const Layout layouts[] = {{&CDXSplitterFrame::Create2Views, CDXSplitterFrame::eTwoViews, 2},
                            {&CDXSplitterFrame::Create4Views2, CDXSplitterFrame::eFourViews, 4},
                            {&CDXSplitterFrame::CreateOneView2, CDXSplitterFrame::eOneView, 1}};
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.views);
    ASSERT_TRUE((frame->*layout.make)());
    EXPECT_EQ(frame->GetViewType(), layout.type);
    std::vector<CDXFile3DView*> views = Views(frame);
    ASSERT_EQ(views.size(), layout.views);
    for (CDXFile3DView* view : views) {
      EXPECT_TRUE(view->ViewIsReady());
      EXPECT_TRUE(view->IsInViewList());
      view->ViewFrontView();
      // Three units in front of the box, whatever the preset framed.
      const D3DXVECTOR3 eye(0, 0, -3), at(0, 0, 0), up(0, 1, 0);
      view->GetCamera()->SetTransformMatrix(&eye, &at, &up, true, true);
    }
    ASSERT_TRUE(DrawFrames(views));
    for (CDXFile3DView* view : views) {
      QImage image = Picture(view);
      ASSERT_FALSE(image.isNull());
      EXPECT_TRUE(IsBox(image.pixelColor(image.width() / 2, image.height() / 2))) << "the box in the middle";
      const QColor top = image.pixelColor(image.width() / 2, 2);
      EXPECT_TRUE(IsBackground(top)) << "the background above it in a view of " << image.width() << "x"
                                     << image.height() << ", not " << top.red() << "," << top.green() << ","
                                     << top.blue();
      const bool master = layout.views > 1 && view == frame->GetActive3DView();
      EXPECT_EQ(view->IsMasterView(), master);
      if (master) {
        EXPECT_GT(MasterMarkPixels(image), 10);
      } else {
        EXPECT_EQ(MasterMarkPixels(image), 0);
      }
    }
  }
  EXPECT_EQ(document->GetViewList()->GetCount(), 1);
}

TEST(ViewMetricsTest, TheMetricsStandClearOfTheFrameRateAndInsideTheView) {
  // Lines as wide as "96966 triangles", "48485 vertices", "RMMesh" and
  // "100.0% of Original", beside a frame rate as wide as "62.5 fps".
  const SIZE lines[] = {{104, 17}, {98, 17}, {58, 17}, {126, 17}}, frameRate{60, 17};
  const float rateRight = CDXFile3DView::kFrameRateAt + frameRate.cx;
  const float rateBottom = CDXFile3DView::kFrameRateAt + frameRate.cy;
  for (LONG width : {800L, 260L, 180L, 120L}) {
    SCOPED_TRACE(width);
    CDXFile3DView::STextAt at[4];
    CDXFile3DView::PlaceMetricsLines(width, lines, 4, frameRate, at);
    for (int line = 0; line < 4; ++line) {
      EXPECT_GE(at[line].x, 2.0f);
      EXPECT_TRUE(at[line].x >= rateRight || at[line].y >= rateBottom) << "line " << line << " over the frame rate";
      if (line > 0) {
        EXPECT_GE(at[line].y, at[line - 1].y + lines[line - 1].cy);
      }
      // A line that fits stands right-aligned.
      if (lines[line].cx + 4 <= width) {
        EXPECT_EQ(at[line].x + lines[line].cx, width - 2.0f);
      }
    }
    // A wide view keeps them at the top, beside the frame rate.
    if (width == 800) {
      EXPECT_LT(at[0].y, rateBottom);
    }
  }
}

TEST_F(ViewsTest, TheCamerasAreKeptAcrossLayouts) {
  CDXDoc* document = OpenDocumentWithBox();
  ASSERT_NE(document, nullptr);
  CDXSplitterFrame* frame = SplitterFrame(document);
  CDXFile3DView* single = Views(frame).at(0);
  single->ViewSideViewMinusX();
  const D3DXMATRIX left = single->GetCamera()->GetTransformMatrix(false);

  ASSERT_TRUE(frame->Create2Views());
  CDX3DSplitterWnd* split = frame->Get3DViewsSplitter();
  ASSERT_NE(split, nullptr);
  CDXFile3DView* a = split->Get3DView(0, 0);
  CDXFile3DView* b = split->Get3DView(0, 1);
  EXPECT_EQ(a->GetViewMode(), static_cast<UINT>(ID_VIEW_SIDE_VIEW_MINUS_X));
  EXPECT_TRUE(SameMatrix(left, a->GetCamera()));
  EXPECT_EQ(b->GetViewMode(), static_cast<UINT>(ID_VIEW_SIDE_VIEW_PLUS_X)) << "the right view looks from +X";
  b->ViewTopView();
  const D3DXMATRIX top = b->GetCamera()->GetTransformMatrix(false);

  ASSERT_TRUE(frame->Create4Views2());
  split = frame->Get3DViewsSplitter();
  EXPECT_EQ(split->Get3DView(0, 0)->GetViewMode(), static_cast<UINT>(ID_VIEW_SIDE_VIEW_MINUS_X));
  EXPECT_TRUE(SameMatrix(left, split->Get3DView(0, 0)->GetCamera()));
  EXPECT_TRUE(SameMatrix(top, split->Get3DView(0, 1)->GetCamera()));
  EXPECT_EQ(split->Get3DView(1, 0)->GetViewMode(), static_cast<UINT>(ID_VIEW_SIDE_VIEW_PLUS_X));
  EXPECT_EQ(split->Get3DView(1, 1)->GetViewMode(), static_cast<UINT>(ID_VIEW_BOTTOM_VIEW));

  ASSERT_TRUE(frame->CreateOneView2());
  CDXFile3DView* again = Views(frame).at(0);
  EXPECT_EQ(again->GetViewMode(), static_cast<UINT>(ID_VIEW_SIDE_VIEW_MINUS_X));
  EXPECT_TRUE(SameMatrix(left, again->GetCamera()));
  EXPECT_EQ(document->GetCameraManager()->GetCameraCount(), 1u) << "the cameras of the views gone are given back";
}

// The views of the 3D pane go with their cameras when the pane changes: while
// a job works with one of those cameras, the pane stays as it is and the
// status bar says why; once the job has ended, the pane changes.
TEST_F(ViewsTest, TheThreeDPaneStaysAsItIsWhileAJobWorksWithTheCameraOfOneOfItsViews) {
  std::string cube = std::string(VOREVER_FIXTURES) + "/mesh_cube_two_materials.x";
  std::string folder = std::string(VOREVER_FIXTURES) + "/";
  const auto import = [&](CDXDoc* document) {
    document->Insert3dObjectFromFile(const_cast<char*>("cube"), const_cast<char*>("mesh_cube_two_materials.x"),
                                     cube.data(), folder.data(), "x");
  };
  const auto waitForJobs = [&](CDXDoc* document) {
    return g_testDesktop->WaitFor(
        [&] {
          FramePass(m_frame);
          return !document->GetThreadsManager()->ActiveThread();
        },
        120000);
  };
  const struct {
    const char* what;
    // The pane when the job starts; NULL: the one view of a new document.
    bool (CDXSplitterFrame::*layout)();
    // The job: a conversion of the imported cube, which is stopped; else
    // the import.
    bool conversion;
    UINT command;
    CDXSplitterFrame::E3DViewType type;
  } cases[] = {
      {"an import, then two views", nullptr, false, ID_VIEW_2VIEWS, CDXSplitterFrame::eTwoViews},
      {"an import in two views, then four", &CDXSplitterFrame::Create2Views, false, ID_VIEW_4VIEWS,
       CDXSplitterFrame::eFourViews},
      {"a stopped conversion in four views, then one", &CDXSplitterFrame::Create4Views2, true, ID_VIEW_1VIEW,
       CDXSplitterFrame::eOneView},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(m_frame->CreateDocument());
    CDXDoc* document = m_frame->GetActiveDXDocument();
    ASSERT_NE(document, nullptr);
    CDXSplitterFrame* frame = SplitterFrame(document);
    if (c.layout != nullptr) {
      ASSERT_TRUE((frame->*c.layout)());
    }
    if (c.conversion) {
      import(document);
      ASSERT_TRUE(waitForJobs(document));
      ASSERT_NE(document->GetSelectedFrame(), nullptr);
    }
    const CDXSplitterFrame::E3DViewType type = frame->GetViewType();
    const std::vector<CDXFile3DView*> views = Views(frame);

    // The job waits at its first pause point with its camera.
    CThreadsManager* jobs = document->GetThreadsManager();
    jobs->PauseThreads();
    CCameraFrame* camera = c.conversion ? document->GetNextCamera() : document->GetMasterCamera();
    ASSERT_NE(camera, nullptr);
    if (c.conversion)
      jobs->CreateConnectivityMeshFrame(document, document->GetSelectedFrame(), camera);
    else
      import(document);
    ASSERT_TRUE(jobs->ActiveThread());
    ASSERT_TRUE(frame->TriggerCommand(c.command)) << "the command is disabled";
    const bool kept = frame->GetViewType() == type && Views(frame) == views;
    EXPECT_TRUE(kept) << "the views went";
    EXPECT_STREQ(m_frame->GetMessageText(), "The 3D views cannot change until the job that works with them ends");
    if (c.conversion) jobs->GetThreadList()->GetHead()->KillThread();
    jobs->PlayThreads();
    ASSERT_TRUE(waitForJobs(document));
    if (kept && !c.conversion) {
      EXPECT_NE(camera->GetViewAllFrame(), nullptr) << "the view does not frame the import";
    }

    ASSERT_TRUE(frame->TriggerCommand(c.command));
    EXPECT_EQ(frame->GetViewType(), c.type);
  }
}

// The 3D view window of a document keeps to the document window's rule: its
// one and four views command leaves the views as they are while a job of
// the document runs, and says why; once the job has ended, it changes them.
TEST_F(ViewsTest, TheThreeDViewWindowKeepsItsViewsWhileAJobOfItsDocumentRuns) {
  std::string cube = std::string(VOREVER_FIXTURES) + "/mesh_cube_two_materials.x";
  std::string folder = std::string(VOREVER_FIXTURES) + "/";
  ASSERT_TRUE(m_frame->CreateDocument());
  CDXDoc* document = m_frame->GetActiveDXDocument();
  ASSERT_NE(document, nullptr);
  ASSERT_TRUE(m_frame->TriggerCommand(ID_WINDOW_NEW_3DVIEW));
  auto* viewWindow = DYNAMIC_DOWNCAST(CDX3DChildFrame, m_frame->MDIGetActive());
  ASSERT_NE(viewWindow, nullptr);
  CDXFile3DView* single = viewWindow->GetActive3DView();
  ASSERT_NE(single, nullptr);

  // An import waits at its first pause point.
  CThreadsManager* jobs = document->GetThreadsManager();
  jobs->PauseThreads();
  document->Insert3dObjectFromFile(const_cast<char*>("cube"), const_cast<char*>("mesh_cube_two_materials.x"),
                                   cube.data(), folder.data(), "x");
  ASSERT_TRUE(jobs->ActiveThread());
  viewWindow->MDIActivate();
  m_frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_VIEW_4VIEWS, 0), 0);
  EXPECT_EQ(viewWindow->GetLayout(), CDX3DChildFrame::eOneView) << "the views went";
  EXPECT_EQ(viewWindow->GetActive3DView(), single);
  EXPECT_STREQ(m_frame->GetMessageText(), "The 3D views cannot change until the job that works with them ends");
  jobs->PlayThreads();
  ASSERT_TRUE(g_testDesktop->WaitFor(
      [&] {
        FramePass(m_frame);
        return !jobs->ActiveThread();
      },
      120000));

  viewWindow->MDIActivate();
  m_frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_VIEW_4VIEWS, 0), 0);
  EXPECT_EQ(viewWindow->GetLayout(), CDX3DChildFrame::eFourViews);
}

TEST_F(ViewsTest, AMaximisedChildFrameRendersEveryViewItShows) {
  CDXDoc* document = OpenDocumentWithBox();
  ASSERT_NE(document, nullptr);
  CDXSplitterFrame* frame = SplitterFrame(document);
  ASSERT_TRUE(frame->Create4Views2());
  std::vector<CDXFile3DView*> views = Views(frame);
  ASSERT_TRUE(DrawFrames(views, 1));
  frame->ShowWindow(SW_SHOWMAXIMIZED);
  ASSERT_TRUE(g_testDesktop->WaitFor([&] { return frame->IsZoomed() != FALSE; }));
  // Every pane shows: none stays white beside the active one.
  ASSERT_TRUE(DrawFrames(views, 2));
  for (CDXFile3DView* view : views) {
    const QImage image = Picture(view);
    EXPECT_TRUE(IsBackground(image.pixelColor(image.width() / 2, 2))) << "a pane of " << image.width() << "x"
                                                                       << image.height() << " was not drawn";
  }
}

TEST_F(ViewsTest, ABusySceneLockLeavesTheFrameOutWithoutFailingTheView) {
  CDXDoc* document = OpenDocumentWithBox();
  ASSERT_NE(document, nullptr);
  CDXFile3DView* view = Views(SplitterFrame(document)).at(0);
  view->ViewFrontView();
  ASSERT_TRUE(DrawFrames({view}));
  // A job holds the camera's lock: the main thread cannot have it.
  CCameraFrame* camera = view->GetCamera();
  std::atomic<bool> held{false}, release{false};
  std::thread job([&] {
    camera->Lock(false, false);
    held = true;
    while (!release) Sleep(1);
    camera->Unlock();
  });
  ASSERT_TRUE(g_testDesktop->WaitFor([&] { return held.load(); }));
  EXPECT_FALSE(view->RenderSurface(true));
  EXPECT_EQ(view->GetViewStatus(), CDXFile3DView::eViewReady);
  release = true;
  job.join();
  ASSERT_TRUE(DrawFrames({view}));
  QImage image = Picture(view);
  EXPECT_TRUE(IsBox(image.pixelColor(image.width() / 2, image.height() / 2)));
}

// Overlay pixels in the upper right corner, where the metrics of the framed
// object stand.
int MetricsPixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height() / 4; ++y) {
    for (int x = image.width() / 2; x < image.width(); ++x) count += IsOverlay(image.pixelColor(x, y));
  }
  return count;
}

// A repaint from the last picture writes the texts of its own moment over it:
// the metrics of the object framed now, and none of one framed before.
TEST_F(ViewsTest, ARepaintFromTheLastPictureWritesTheMetricsOfThatMoment) {
  CDXDoc* document = OpenDocumentWithBox();
  ASSERT_NE(document, nullptr);
  CDXFile3DView* view = Views(SplitterFrame(document)).at(0);
  CCameraFrame* camera = view->GetCamera();
  ASSERT_NE(camera, nullptr);
  camera->SetViewAllFrame(nullptr);
  ASSERT_TRUE(DrawFrames({view}));
  EXPECT_EQ(MetricsPixels(Picture(view)), 0);

  camera->SetViewAllFrame(m_box);
  unsigned before = view->GetPresentedFrames();
  ASSERT_TRUE(view->RefreshSurface(true));
  EXPECT_EQ(view->GetPresentedFrames(), before + 1);
  EXPECT_GT(MetricsPixels(Picture(view)), 0);

  ASSERT_TRUE(DrawFrames({view}));
  EXPECT_GT(MetricsPixels(Picture(view)), 0);
  camera->SetViewAllFrame(nullptr);
  before = view->GetPresentedFrames();
  ASSERT_TRUE(view->RefreshSurface(true));
  EXPECT_EQ(view->GetPresentedFrames(), before + 1);
  EXPECT_EQ(MetricsPixels(Picture(view)), 0);
}

TEST_F(ViewsTest, AReadyViewPaintedWhileNoJobRunsDrawsTheScene) {
  CDXDoc* document = OpenDocumentWithBox();
  ASSERT_NE(document, nullptr);
  CDXFile3DView* view = Views(SplitterFrame(document)).at(0);
  ASSERT_EQ(view->GetViewStatus(), CDXFile3DView::eViewReady);
  const unsigned before = view->GetPresentedFrames();
  {
    CClientDC dc(view);
    view->OnDraw(&dc);
  }
  EXPECT_EQ(view->GetPresentedFrames(), before + 1);
}

TEST_F(ViewsTest, ANewViewRebuildsTheDocumentsSceneTree) {
  CDXDoc* document = OpenDocumentWithBox();
  ASSERT_NE(document, nullptr);
  CDXFileTreeView* tree = document->GetTreeView();
  ASSERT_NE(tree, nullptr);
  CTreeCtrl& items = tree->GetTreeCtrl();
  items.DeleteAllItems();
  ASSERT_EQ(items.GetCount(), 0u);
  ASSERT_TRUE(SplitterFrame(document)->Create2Views());
  ASSERT_EQ(items.GetCount(), 1u);
  EXPECT_STREQ(items.GetItemText(items.GetRootItem()), "No frame selected");
}

// The document's active 3D view is the one that its active window names,
// whichever of that window's views has the focus.
TEST_F(ViewsTest, TheDocumentsActive3DViewIsTheOneItsActiveWindowNames) {
  CDXDoc* document = OpenDocumentWithBox();
  ASSERT_NE(document, nullptr);
  CDXSplitterFrame* frame = SplitterFrame(document);
  ASSERT_NE(frame->GetActive3DView(), nullptr);
  frame->SetActiveView(document->GetTreeView());
  EXPECT_EQ(document->GetActive3DView(), frame->GetActive3DView());
  ASSERT_TRUE(frame->Create4Views2());
  CDXFile3DView* corner = Views(frame).at(3);
  frame->SetActivePane(corner);
  EXPECT_EQ(document->GetActive3DView(), corner);

  ASSERT_TRUE(m_frame->TriggerCommand(ID_WINDOW_NEW_3DVIEW));
  auto* window = DYNAMIC_DOWNCAST(CDX3DChildFrame, m_frame->MDIGetActive());
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->GetActive3DView(), nullptr);
  EXPECT_EQ(document->GetActive3DView(), window->GetActive3DView());

  // Another document's window names none of this one's views.
  ASSERT_TRUE(m_frame->CreateDocument());
  EXPECT_EQ(document->GetActive3DView(), nullptr);
}

// Views of the tool pane's forms, each of its own class.
class CFirstRowView : public CView {
  DECLARE_DYNCREATE(CFirstRowView)
};
IMPLEMENT_DYNCREATE(CFirstRowView, CView)
class CSecondRowView : public CView {
  DECLARE_DYNCREATE(CSecondRowView)
};
IMPLEMENT_DYNCREATE(CSecondRowView, CView)
class CThirdRowView : public CView {
  DECLARE_DYNCREATE(CThirdRowView)
};
IMPLEMENT_DYNCREATE(CThirdRowView, CView)

TEST_F(ViewsTest, TheTasksAndReductionToolsFillTheToolPaneWithTheirRows) {
  using Frame = CDXSplitterFrame;
  CRuntimeClass* saved[2][3];
  for (int at = 0; at < 3; ++at) {
    saved[0][at] = Frame::GetToolPaneViewClass(Frame::eToolTasks, at);
    saved[1][at] = Frame::GetToolPaneViewClass(Frame::eToolReduction, at);
  }
  Frame::SetToolPaneViewClasses(Frame::eToolTasks, RUNTIME_CLASS(CFirstRowView), RUNTIME_CLASS(CSecondRowView),
                                RUNTIME_CLASS(CThirdRowView));
  Frame::SetToolPaneViewClasses(Frame::eToolReduction, RUNTIME_CLASS(CFirstRowView), RUNTIME_CLASS(CSecondRowView),
                                RUNTIME_CLASS(CThirdRowView));
  ASSERT_TRUE(m_frame->CreateDocument());
  Frame* frame = SplitterFrame(m_frame->GetActiveDXDocument());

  frame->DisplayWorldThreadsManager();
  EXPECT_EQ(frame->GetToolPaneView(), Frame::eToolTasks);
  EXPECT_EQ(frame->GetToolPaneCommand(), static_cast<UINT>(ID_TOOLS_TASKS_VIEWER));
  CSplitterWnd* rows = frame->GetToolPaneSplitter();
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(rows->GetRowCount(), 3);
  EXPECT_TRUE(rows->GetPane(0, 0)->IsKindOf(RUNTIME_CLASS(CFirstRowView)));
  EXPECT_TRUE(rows->GetPane(2, 0)->IsKindOf(RUNTIME_CLASS(CThirdRowView)));

  // The reduction tool: the methods form above, the lower form of the method.
  frame->DisplayReductionManager();
  EXPECT_EQ(frame->GetToolPaneView(), Frame::eToolReduction);
  rows = frame->GetToolPaneSplitter();
  ASSERT_EQ(rows->GetRowCount(), 2);
  EXPECT_TRUE(rows->GetPane(1, 0)->IsKindOf(RUNTIME_CLASS(CSecondRowView))) << "progressive meshes by default";
  ASSERT_TRUE(frame->CreateCMeshOptionsFormView());
  EXPECT_TRUE(rows->GetPane(1, 0)->IsKindOf(RUNTIME_CLASS(CThirdRowView)));

  // Removing the tool empties the pane.
  frame->DestroyToolPaneView();
  EXPECT_EQ(frame->GetToolPaneSplitter(), nullptr);
  EXPECT_EQ(frame->GetToolPaneView(), Frame::eToolNone);
  Frame::SetToolPaneViewClasses(Frame::eToolTasks, saved[0][0], saved[0][1], saved[0][2]);
  Frame::SetToolPaneViewClasses(Frame::eToolReduction, saved[1][0], saved[1][1], saved[1][2]);
}

// ---------------------------------------------------------------------------
// Job messages and the progress bar

TEST_F(ViewsTest, TwoJobsShareOneProgressBarThatGoesWithTheLast) {
  CDXThread first, second;
  m_frame->SendMessage(WM_JOB_CREATE_PROGRESS_BAR, 0, reinterpret_cast<LPARAM>(&first));
  CProgressCtrl* control = g_appOptions.pProgressCtrl;
  ASSERT_NE(control, nullptr);
  ASSERT_NE(m_frame->GetProgressDialogBar(), nullptr);
  m_frame->SendMessage(WM_JOB_CREATE_PROGRESS_BAR, 0, reinterpret_cast<LPARAM>(&second));
  EXPECT_EQ(g_appOptions.pProgressCtrl, control) << "the second job uses the same bar";
  EXPECT_EQ(m_frame->GetProgressCount(), 2);
  m_frame->SendMessage(WM_JOB_DESTROY_PROGRESS_BAR, 0, reinterpret_cast<LPARAM>(&first));
  EXPECT_EQ(g_appOptions.pProgressCtrl, control);
  m_frame->SendMessage(WM_JOB_DESTROY_PROGRESS_BAR, 0, reinterpret_cast<LPARAM>(&second));
  EXPECT_EQ(g_appOptions.pProgressCtrl, nullptr);
  EXPECT_EQ(m_frame->GetProgressDialogBar(), nullptr);
}

TEST_F(ViewsTest, AMessageForAClosedDocumentIsIgnored) {
  ASSERT_TRUE(m_frame->CreateDocument());
  CDXDoc* open = m_frame->GetActiveDXDocument();
  ASSERT_NE(open, nullptr);
  CDXDoc closed;
  CDXThread ofOpen, ofClosed;
  ofOpen.SetUpParameters(m_frame->GetSafeHwnd(), open, "a", "Importing a .x file", "");
  ofClosed.SetUpParameters(m_frame->GetSafeHwnd(), &closed, "b", "Importing a .x file", "");
  m_frame->SendMessage(WM_JOB_CREATE_PROGRESS_BAR, 0, reinterpret_cast<LPARAM>(&ofOpen));
  CProgressCtrl* control = g_appOptions.pProgressCtrl;
  ASSERT_NE(control, nullptr);
  const int start = control->GetPos();
  m_frame->SendMessage(WM_JOB_READ_THREAD_INFO, 0, reinterpret_cast<LPARAM>(&ofClosed));
  m_frame->SendMessage(WM_JOB_SET_SELECTED_FRAME, 1, reinterpret_cast<LPARAM>(&closed));
  EXPECT_EQ(control->GetPos(), start) << "no step for a closed document";
  m_frame->SendMessage(WM_JOB_READ_THREAD_INFO, 0, reinterpret_cast<LPARAM>(&ofOpen));
  EXPECT_NE(control->GetPos(), start) << "one step for an open one";
  m_frame->SendMessage(WM_JOB_DESTROY_PROGRESS_BAR, 0, reinterpret_cast<LPARAM>(&ofOpen));
}

TEST_F(ViewsTest, ResizingTheMainWindowRescalesTheProgressBar) {
  CDXThread job;
  m_frame->SendMessage(WM_JOB_CREATE_PROGRESS_BAR, 0, reinterpret_cast<LPARAM>(&job));
  CProgressCtrl* control = g_appOptions.pProgressCtrl;
  ASSERT_NE(control, nullptr);
  control->StepIt();
  const int position = control->GetPos();
  m_frame->MoveWindow(0, 0, 700, 500);
  RECT client;
  ASSERT_TRUE(g_testDesktop->WaitFor([&] {
    m_frame->GetClientRect(&client);
    int lower = 0, upper = 0;
    control->GetRange(lower, upper);
    return upper == client.right - client.left;
  }));
  const int width = client.right - client.left;
  EXPECT_EQ(control->SetStep(0), width / 10);
  EXPECT_EQ(control->GetPos(), position);
  m_frame->SendMessage(WM_JOB_DESTROY_PROGRESS_BAR, 0, reinterpret_cast<LPARAM>(&job));
}

// ---------------------------------------------------------------------------
// Steering the camera pauses the jobs

TEST_F(ViewsTest, HoldingArrowKeysOverAViewPausesItsDocumentsJobsUntilTheLastIsReleased) {
  ASSERT_TRUE(m_frame->CreateDocument());
  ASSERT_NE(m_frame->GetActive3DView(), nullptr);
  m_frame->SetMainFrameActivated(true);
  ASSERT_TRUE(g_pInputManager->IsReady());
  struct Step {
    BYTE key;
    bool down;
    bool paused;
  };
  const Step steps[] = {{DIK_RIGHT, true, true}, {DIK_UP, true, true}, {DIK_RIGHT, false, true},
                        {DIK_UP, false, false}, {DIK_DOWN, true, true}, {DIK_DOWN, false, false}};
  for (const Step& step : steps) {
    g_pInputManager->InjectKey(step.key, step.down);
    // A key seen up is let go by the next pass that sees it up too.
    for (int pass = 0; pass < 2; ++pass) m_frame->RenderAllSurfaces(true);
    EXPECT_EQ(g_appOptions.bJobsPaused.load(), step.paused) << int(step.key) << (step.down ? " down" : " up");
  }
}

// A user's quick click or key stroke begins and ends within one frame; the
// frame loop still sees the press in one frame and the release in the next.
TEST_F(ViewsTest, AQuickClickOnTheBoxSelectsItAndAQuickKeyStrokeIsSeenDownThenUp) {
  CDXDoc* document = OpenDocumentWithBox();
  ASSERT_NE(document, nullptr);
  CDXFile3DView* view = m_frame->GetActive3DView();
  ASSERT_NE(view, nullptr);
  const D3DXVECTOR3 eye(0, 0, -3), at(0, 0, 0), up(0, 1, 0);
  view->GetCamera()->SetTransformMatrix(&eye, &at, &up, true, true);
  ASSERT_TRUE(DrawFrames({view}));
  m_frame->SetMainFrameActivated(true);
  ASSERT_EQ(document->GetSelectedFrame(), nullptr);

  const QImage image = Picture(view);
  const QPoint middle(image.width() / 2, image.height() / 2);
  ASSERT_TRUE(IsBox(image.pixelColor(middle)));
  QWidget* widget = view->GetWidget();
  QCursor::setPos(widget->mapToGlobal(middle));
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, middle);
  m_frame->RenderAllSurfaces(true);
  EXPECT_EQ(document->GetSelectedFrame(), m_box) << "the press picked the box";
  EXPECT_TRUE(g_appOptions.bJobsPaused.load()) << "the button is held for one frame";
  m_frame->RenderAllSurfaces(true);
  EXPECT_FALSE(g_appOptions.bJobsPaused.load()) << "and let go in the next";

  QTest::keyClick(widget, Qt::Key_Right);
  m_frame->RenderAllSurfaces(true);
  EXPECT_TRUE(g_appOptions.bJobsPaused.load()) << "the key is down for one frame";
  m_frame->RenderAllSurfaces(true);
  EXPECT_TRUE(g_appOptions.bJobsPaused.load()) << "up in the next, not let go before it stays up";
  m_frame->RenderAllSurfaces(true);
  EXPECT_FALSE(g_appOptions.bJobsPaused.load()) << "and let go in the one after";
}

TEST_F(ViewsTest, LosingTheFocusResumesWhatAHeldKeyPaused) {
  ASSERT_TRUE(m_frame->CreateDocument());
  CDXFile3DView* view = m_frame->GetActive3DView();
  ASSERT_NE(view, nullptr);
  m_frame->SetMainFrameActivated(true);
  g_pInputManager->InjectKey(DIK_LEFT, true);
  m_frame->RenderAllSurfaces(true);
  ASSERT_TRUE(g_appOptions.bJobsPaused.load());
  m_frame->ResetInputDevicesStates(view);
  EXPECT_FALSE(g_appOptions.bJobsPaused.load());
}

// Another program takes the keyboard: what was held over the main window,
// wherever its focus stood, is let go at once, not when the window comes back.
TEST_F(ViewsTest, AKeyHeldWhenTheMainWindowLosesTheActivationIsLetGo) {
  ASSERT_TRUE(m_frame->CreateDocument());
  CDXFile3DView* view = m_frame->GetActive3DView();
  ASSERT_NE(view, nullptr);
  CMovingObject* motion = view->GetCamera()->GetMovingObject();
  ASSERT_NE(motion, nullptr);
  m_frame->SetMainFrameActivated(true);
  g_pInputManager->InjectKey(DIK_RIGHT, true);
  m_frame->RenderAllSurfaces(true);
  ASSERT_TRUE(g_appOptions.bJobsPaused.load());
  ASSERT_NE(motion->IsRotating(), eNotRotating);
  m_frame->SendMessage(WM_ACTIVATE, WA_INACTIVE);
  EXPECT_FALSE(g_appOptions.bJobsPaused.load()) << "the jobs stay paused";
  EXPECT_EQ(motion->IsRotating(), eNotRotating) << "the camera keeps turning";
  g_pInputManager->ForgetHeldInput();
  m_frame->SendMessage(WM_ACTIVATE, WA_ACTIVE);
  m_frame->RenderAllSurfaces(true);
  EXPECT_FALSE(g_appOptions.bJobsPaused.load()) << "the window back, the key is let go once more";
}

// A key let go while a job holds the camera stays held until the camera is
// free: then the camera stops and the jobs play again.
TEST_F(ViewsTest, AnArrowKeyLetGoWhileAJobHoldsTheCameraIsLetGoOnceTheCameraIsFree) {
  ASSERT_TRUE(m_frame->CreateDocument());
  CDXFile3DView* view = m_frame->GetActive3DView();
  ASSERT_NE(view, nullptr);
  CCameraFrame* camera = view->GetCamera();
  CMovingObject* motion = camera->GetMovingObject();
  ASSERT_NE(motion, nullptr);
  m_frame->SetMainFrameActivated(true);
  const auto steering = [motion] { return motion->IsMoving() != eNotMoving || motion->IsRotating() != eNotRotating; };
  for (BYTE key : {DIK_RIGHT, DIK_LEFT, DIK_UP, DIK_DOWN}) {
    SCOPED_TRACE(int(key));
    g_pInputManager->InjectKey(key, true);
    FramePass(m_frame);
    ASSERT_TRUE(g_appOptions.bJobsPaused.load());
    ASSERT_TRUE(steering());
    {
      scene_test::CBusyObject job(camera);
      g_pInputManager->InjectKey(key, false);
      FramePass(m_frame);
      EXPECT_TRUE(g_appOptions.bJobsPaused.load()) << "the key counts as let go with the camera still moving";
    }
    for (int pass = 0; pass < 3; ++pass) FramePass(m_frame);
    EXPECT_FALSE(g_appOptions.bJobsPaused.load()) << "the jobs stay paused";
    EXPECT_FALSE(steering()) << "the camera keeps moving";
  }
}

// The window loses the activation while a job holds the camera that a key
// steers: the jobs play at once, and the camera stops once it is free.
TEST_F(ViewsTest, AKeyHeldWhenTheWindowLosesTheActivationToABusyCameraStopsItOnceTheCameraIsFree) {
  CCameraFrame* camera = nullptr;
  CMovingObject* motion = nullptr;
  ASSERT_NO_FATAL_FAILURE(HoldUpInTheActiveWindow(camera, motion));
  ASSERT_NE(motion->IsMoving(), eNotMoving);
  {
    scene_test::CBusyObject job(camera);
    m_frame->SendMessage(WM_ACTIVATE, WA_INACTIVE);
    g_pInputManager->ForgetHeldInput();
    FramePass(m_frame);
    EXPECT_FALSE(g_appOptions.bJobsPaused.load()) << "the jobs stay paused while another window is active";
  }
  for (int pass = 0; pass < 3; ++pass) FramePass(m_frame);
  EXPECT_EQ(motion->IsMoving(), eNotMoving) << "the camera keeps moving";
  EXPECT_FALSE(g_appOptions.bJobsPaused.load());
  m_frame->SendMessage(WM_ACTIVATE, WA_ACTIVE);
  FramePass(m_frame);
  EXPECT_EQ(motion->IsMoving(), eNotMoving);
  EXPECT_FALSE(g_appOptions.bJobsPaused.load());
}

// Each held key holds one pause and gives it back once: a key that stayed
// held when the window lost the activation to a busy camera gave its pause
// back then, and its later release leaves the pause of another key held.
TEST_F(ViewsTest, AKeyThatGaveItsPauseBackWhenTheWindowWentInactiveDoesNotGiveItBackAgain) {
  CCameraFrame* camera = nullptr;
  CMovingObject* motion = nullptr;
  ASSERT_NO_FATAL_FAILURE(HoldUpInTheActiveWindow(camera, motion));
  ASSERT_TRUE(g_appOptions.bJobsPaused.load());
  {
    scene_test::CBusyObject job(camera);
    m_frame->SendMessage(WM_ACTIVATE, WA_INACTIVE);
    g_pInputManager->ForgetHeldInput();
    FramePass(m_frame);
    ASSERT_FALSE(g_appOptions.bJobsPaused.load());
    m_frame->SendMessage(WM_ACTIVATE, WA_ACTIVE);
    g_pInputManager->InjectKey(DIK_LEFT, true);
    FramePass(m_frame);
    EXPECT_TRUE(g_appOptions.bJobsPaused.load()) << "Left pauses the jobs";
  }
  // The camera free, Up is let go; Left is still held.
  for (int pass = 0; pass < 3; ++pass) FramePass(m_frame);
  EXPECT_EQ(motion->IsMoving(), eNotMoving) << "Up still moves the camera";
  EXPECT_TRUE(g_appOptions.bJobsPaused.load()) << "the jobs play while Left is held";
  g_pInputManager->InjectKey(DIK_LEFT, false);
  for (int pass = 0; pass < 2; ++pass) FramePass(m_frame);
  EXPECT_FALSE(g_appOptions.bJobsPaused.load());
}

// A menu opened over the window takes the keyboard and the mouse: what the
// main window saw pressed and then let go in the menu is let go, and keys
// that the menu passes on to its menu bar hold nothing.
TEST_F(ViewsTest, AKeyOrButtonLetGoInAMenuHoldsNothingOnceTheMenuIsClosed) {
  struct SStep {
    enum { eViewKeyDown, eMenuClick, eMenuKeyUp, eMenuKey } kind;
    int key;
  };
  const struct {
    const char* what;
    std::vector<SStep> steps;
  } cases[] = {
      {"the menus gone through with the arrows",
       {{SStep::eMenuClick, 0},
        {SStep::eMenuKey, Qt::Key_Right},
        {SStep::eMenuKey, Qt::Key_Right},
        {SStep::eMenuKey, Qt::Key_Escape},
        {SStep::eMenuKey, Qt::Key_Escape}}},
      {"a key held over the view when a menu opens",
       {{SStep::eViewKeyDown, Qt::Key_Right},
        {SStep::eMenuClick, 0},
        {SStep::eMenuKeyUp, Qt::Key_Right},
        {SStep::eMenuKey, Qt::Key_Escape}}},
  };
  CDXDoc* document = OpenDocumentWithBox();
  ASSERT_NE(document, nullptr);
  CDXFile3DView* view = m_frame->GetActive3DView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(DrawFrames({view}));
  m_frame->SetMainFrameActivated(true);
  auto* window = qobject_cast<QMainWindow*>(m_frame->GetWidget());
  ASSERT_NE(window, nullptr);
  QMenuBar* bar = window->menuBar();
  QAction* viewMenu = window_clicks::MenuOfBar(bar, "View");
  ASSERT_NE(viewMenu, nullptr);
  CMovingObject* motion = view->GetCamera()->GetMovingObject();
  ASSERT_NE(motion, nullptr);
  QWidget* viewWidget = view->GetWidget();
  const QPoint middle = viewWidget->rect().center();

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const SStep& step : c.steps) {
      // Keys go where the keyboard is: to the open menu, else to the focus.
      auto keyboardHolder = [] {
        QWidget* popup = QApplication::activePopupWidget();
        return popup != nullptr ? popup : QApplication::focusWidget();
      };
      QWidget* keyboard = keyboardHolder();
      switch (step.kind) {
        case SStep::eViewKeyDown:
          QTest::keyPress(viewWidget, static_cast<Qt::Key>(step.key));
          break;
        case SStep::eMenuClick:
          QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(viewMenu).center());
          ASSERT_TRUE(g_testDesktop->WaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
          break;
        case SStep::eMenuKey:
          ASSERT_NE(keyboard, nullptr);
          QTest::keyPress(keyboard, static_cast<Qt::Key>(step.key));
          // The release goes to what holds the keyboard now.
          if (keyboardHolder() != nullptr) keyboard = keyboardHolder();
          [[fallthrough]];
        case SStep::eMenuKeyUp:
          ASSERT_NE(keyboard, nullptr);
          QTest::keyRelease(keyboard, static_cast<Qt::Key>(step.key));
          break;
      }
      m_frame->RenderAllSurfaces(true);
    }
    ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
    // The user goes back to the view; nothing is held there.
    QCursor::setPos(viewWidget->mapToGlobal(middle));
    for (int pass = 0; pass < 3; ++pass) m_frame->RenderAllSurfaces(true);
    EXPECT_FALSE(g_appOptions.bJobsPaused.load()) << "the jobs stay paused";
    EXPECT_EQ(motion->IsRotating(), eNotRotating) << "the camera keeps turning";
    EXPECT_FALSE(view->IsLeftButtonHeld()) << "the button is held over the view";
    DIMOUSESTATE* mouse = nullptr;
    ASSERT_EQ(g_pInputManager->GetMouseDeviceState(&mouse), S_OK);
    EXPECT_EQ(mouse->rgbButtons[0], 0) << "the button let go in the menu is down";
  }
}

}  // namespace
