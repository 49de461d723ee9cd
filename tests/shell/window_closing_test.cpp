// Windows of a document that close while others stay: the document goes on
// in the windows left, nothing keeps a pointer to a window that went, and the
// frame loop, the toolbars' commands and an import go on as before.
#include <afxdesktop.h>
#include <afxdlgs.h>
#include <afxext.h>
#include <document_manager.h>
#include <dx_3d_child_frame.h>
#include <dx_doc.h>
#include <dx_file_3dview.h>
#include <dx_file_trace_view.h>
#include <dx_file_tree_view.h>
#include <dx_splitter_frame.h>
#include <gtest/gtest.h>
#include <lights_form_view.h>
#include <main_frame.h>
#include <option_forms.h>
#include <pmesh_options_form.h>
#include <cmesh_options_form.h>
#include <reduction_methods_form.h>
#include <reduction_options_form.h>
#include <threads_views.h>
#include <resource.h>
#include <threads_manager.h>
#include <camera_manager.h>
#include <xfiledatalist.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../scene/busy_object.h"
#include "desktop_test.h"
#include "program_test.h"
#include "window_clicks.h"

namespace {

class WindowClosingTest : public ProgramTest {
 protected:
  void SetUp() override {
    StartProgram();
    m_frame->MoveWindow(0, 0, 1000, 700);
  }
  void TearDown() override {
    AfxSetModalDialogHook(nullptr);
    StopProgram();
  }

  // The file dialogs that follow are answered with path.
  static void AnswerFileDialogs(const std::string& path) {
    AfxSetModalDialogHook([path](CDialog* dialog) {
      if (auto* file = DYNAMIC_DOWNCAST(CFileDialog, dialog)) {
        file->SetPathName(path.c_str());
        file->EndDialog(IDOK);
      }
    });
  }


  // Runs the frame loop until no job of the document runs.
  bool WaitForJobs(CDXDoc* document) {
    return g_testDesktop->WaitFor(
        [&] {
          FramePass(m_frame);
          return !document->GetThreadsManager()->ActiveThread();
        },
        120000);
  }

  // Imports path through the import command into a new document, whose job
  // has ended when it returns.
  CDXDoc* ImportThroughCommand(const std::string& path) {
    AnswerFileDialogs(path);
    EXPECT_TRUE(m_frame->TriggerCommand(ID_INSERT_3DOBJECT_FROM_FILE));
    AfxSetModalDialogHook(nullptr);
    CDXDoc* document = m_frame->GetActiveDXDocument();
    if (document == nullptr || !WaitForJobs(document)) return nullptr;
    return document;
  }

  // Runs the frame loop until view has presented count more pictures.
  bool DrawFrames(CDXFile3DView* view, unsigned count = 2) {
    const unsigned before = view->GetPresentedFrames();
    return g_testDesktop->WaitFor([&] {
      CAfxDesktop::SettleLayouts();
      FramePass(m_frame);
      return view->GetPresentedFrames() >= before + count;
    });
  }

  const std::string m_cube = std::string(VOREVER_FIXTURES) + "/mesh_cube_two_materials.x";
};

// A 3D view window of a document whose document window closes goes on
// showing the document; an import goes on as before; closing that last
// window closes the document.
TEST_F(WindowClosingTest, AThreeDViewWindowKeepsItsDocumentWhenTheDocumentWindowCloses) {
  CDXDoc* document = ImportThroughCommand(m_cube);
  ASSERT_NE(document, nullptr);
  CDXSplitterFrame* documentWindow = document->GetSplitterFrame();
  ASSERT_NE(documentWindow, nullptr);
  ASSERT_TRUE(m_frame->TriggerCommand(ID_WINDOW_NEW_3DVIEW));
  auto* viewWindow = DYNAMIC_DOWNCAST(CDX3DChildFrame, m_frame->MDIGetActive());
  ASSERT_NE(viewWindow, nullptr);
  CDXFile3DView* view = viewWindow->GetActive3DView();
  ASSERT_NE(view, nullptr);

  // Back to the document window, which closes as Ctrl+F4 closes it.
  documentWindow->MDIActivate();
  ASSERT_EQ(m_frame->MDIGetActive(), documentWindow);
  documentWindow->SendMessage(WM_CLOSE);
  EXPECT_EQ(m_frame->MDIGetActive(), viewWindow);
  EXPECT_TRUE(m_manager.DocInList(document));
  EXPECT_EQ(document->GetSplitterFrame(), nullptr);
  EXPECT_EQ(m_frame->GetActiveSplitterFrame(), nullptr);
  EXPECT_EQ(document->GetMasterCamera(), nullptr);

  // The frame loop draws the 3D view window's view.
  EXPECT_TRUE(DrawFrames(view));
  EXPECT_TRUE(document->Is3DViewVisible(true));

  CDXDoc* imported = ImportThroughCommand(m_cube);
  ASSERT_NE(imported, nullptr);
  EXPECT_NE(imported, document);
  EXPECT_NE(imported->GetSelectedFrame(), nullptr);
  viewWindow->MDIActivate();
  EXPECT_TRUE(DrawFrames(view));

  // The last window of the document takes the document with it.
  viewWindow->SendMessage(WM_CLOSE);
  EXPECT_FALSE(m_manager.DocInList(document));
  EXPECT_TRUE(m_manager.DocInList(imported));
  for (int pass = 0; pass < 3; ++pass) FramePass(m_frame);
}

// A 3D view window closed (as Ctrl+F4 closes it) while a job holds the
// world's content frame, a few times over: nothing is thrown out of the
// views' destruction, and each view's camera, which the camera manager and
// the world both keep meanwhile, leaves both once the world is free.
TEST_F(WindowClosingTest, AThreeDViewWindowClosedWhileAJobHoldsTheWorldGivesItsCameraBackOnceTheWorldIsFree) {
  CDXDoc* document = ImportThroughCommand(m_cube);
  ASSERT_NE(document, nullptr);
  CCameraManager* cameras = document->GetCameraManager();
  CXFileDataList* world = document->GetWorldDataList();
  const size_t before = cameras->GetCameraCount();
  ASSERT_EQ(world->GetCameraCount(), static_cast<INT_PTR>(before));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(m_frame->TriggerCommand(ID_WINDOW_NEW_3DVIEW));
    auto* viewWindow = DYNAMIC_DOWNCAST(CDX3DChildFrame, m_frame->MDIGetActive());
    ASSERT_NE(viewWindow, nullptr);
    ASSERT_TRUE(viewWindow->Create4Views());
    std::vector<CCameraFrame*> going;
    for (int row = 0; row < 2; ++row)
      for (int column = 0; column < 2; ++column) {
        CDXFile3DView* view = viewWindow->GetSplitter()->Get3DView(row, column);
        ASSERT_NE(view->GetCamera(), nullptr);
        going.push_back(view->GetCamera());
      }
    {
      scene_test::CBusyObject job(world->GetWorldContentFrame());
      viewWindow->SendMessage(WM_CLOSE);
      CAfxDesktop::SettleLayouts();
      EXPECT_TRUE(m_manager.DocInList(document));
      FramePass(m_frame);
      // Kept by both while the world is held.
      EXPECT_EQ(cameras->GetCameraCount(), before + going.size());
      for (CCameraFrame* camera : going) EXPECT_TRUE(world->IsCameraRegistered(camera));
    }
    FramePass(m_frame);
    EXPECT_EQ(cameras->GetPendingReleaseCount(), 0u);
    EXPECT_EQ(cameras->GetCameraCount(), before);
    EXPECT_EQ(world->GetCameraCount(), static_cast<INT_PTR>(before));
    for (CCameraFrame* camera : going) EXPECT_FALSE(world->IsCameraRegistered(camera));
  }
  // The document window goes on drawing.
  CDXFile3DView* view = document->GetSplitterFrame()->GetActive3DView();
  ASSERT_NE(view, nullptr);
  document->GetSplitterFrame()->MDIActivate();
  EXPECT_TRUE(DrawFrames(view));
}

// A document shown in every kind of window: its document window with four
// 3D views, the reduction forms in its tool pane, a navigation toolbar and a
// status bar; a 3D view window with four views; the main frame's reduction
// steps toolbar.
struct SOpenWindows {
  CDXDoc* document = nullptr;
  CDXSplitterFrame* documentWindow = nullptr;
  CDX3DChildFrame* viewWindow = nullptr;
};

struct SClosingCase {
  const char* name;
  std::function<void(SOpenWindows&, CDXMainFrame*)> close;
  // The view whose camera a pending button release names, when one of the
  // going views has one.
  std::function<CDXFile3DView*(SOpenWindows&)> goingView;
};

// Where each pointer to a window is held, by the holder's name.
std::vector<std::pair<std::string, const void*>> HeldWindowPointers(CDXMainFrame* main, CDocumentManager& manager,
                                                                    CDXDoc* document,
                                                                    const std::set<CWnd*>& living) {
  std::vector<std::pair<std::string, const void*>> held;
  auto hold = [&](const std::string& name, const void* pointer) {
    if (pointer != nullptr) held.emplace_back(name, pointer);
  };
  hold("main frame: active document window", main->GetActiveSplitterFrame());
  hold("main frame: reduction steps toolbar", main->GetReductionStepsToolbar());
  hold("main frame: active child", main->MDIGetActive());
  for (POSITION at = main->GetViewList()->GetHeadPosition(); at != nullptr;)
    hold("main frame: view list", main->GetViewList()->GetNext(at));
  if (manager.DocInList(document)) {
    hold("document: document window", document->GetSplitterFrame());
    hold("document: trace view", document->GetTraceView());
    hold("document: tree view", document->GetTreeView());
    hold("document: lights form", document->GetLightsFormView());
    hold("document: thread form", document->GetThreadFormView());
    hold("document: threads list", document->GetThreadsListView());
    hold("document: reduction options form", document->GetReductionOptionsFormView());
    hold("document: reduction methods form", document->GetReductionMethodsFormView());
    hold("document: progressive mesh options form", document->GetPMeshOptionsFormView());
    hold("document: connectivity mesh options form", document->GetCMeshOptionsFormView());
    for (POSITION at = document->GetViewList()->GetHeadPosition(); at != nullptr;)
      hold("document: view list", document->GetViewList()->GetNext(at));
    for (POSITION at = document->GetFirstViewPosition(); at != nullptr;)
      hold("document: its views", document->GetNextView(at));
  }
  for (CWnd* wnd : living) {
    if (auto* frame = DYNAMIC_DOWNCAST(CDXSplitterFrame, wnd)) {
      hold("document window: 3D views splitter", frame->Get3DViewsSplitter());
      hold("document window: tool pane view", frame->GetToolPaneViewWindow());
      hold("document window: tool pane splitter", frame->GetToolPaneSplitter());
      hold("document window: status bar", frame->GetStatusBar());
      hold("document window: navigation toolbar", frame->GetNavigationToolBar());
      hold("document window: active view", frame->GetActiveView());
      CDXFile3DView* views[4];
      for (int at = frame->Get3DViews(views); at-- > 0;) hold("document window: 3D view", views[at]);
    } else if (auto* window = DYNAMIC_DOWNCAST(CDX3DChildFrame, wnd)) {
      hold("3D view window: active 3D view", window->GetActive3DView());
      hold("3D view window: active view", window->GetActiveView());
    } else if (auto* view = DYNAMIC_DOWNCAST(CDXFile3DView, wnd)) {
      hold("3D view: parent frame", view->Get3DViewParentFrame());
    } else if (auto* form = DYNAMIC_DOWNCAST(COptionFormView, wnd)) {
      hold("form: document window", form->GetSplitterFrame());
    }
  }
  return held;
}

class WindowClosingCasesTest : public WindowClosingTest, public ::testing::WithParamInterface<SClosingCase> {
 protected:
  SOpenWindows OpenEveryKindOfWindow() {
    SOpenWindows open;
    open.document = ImportThroughCommand(m_cube);
    if (open.document == nullptr) return open;
    open.documentWindow = open.document->GetSplitterFrame();
    open.documentWindow->DisplayReductionManager();
    EXPECT_TRUE(open.documentWindow->Create4Views2());
    EXPECT_TRUE(open.documentWindow->CreateNavigationToolbar());
    EXPECT_TRUE(open.documentWindow->CreateStatusBar());
    EXPECT_TRUE(m_frame->TriggerCommand(ID_WINDOW_NEW_3DVIEW));
    open.viewWindow = DYNAMIC_DOWNCAST(CDX3DChildFrame, m_frame->MDIGetActive());
    if (open.viewWindow != nullptr) {
      EXPECT_TRUE(open.viewWindow->Create4Views());
    }
    CAfxDesktop::SettleLayouts();
    return open;
  }

  // A command of each toolbar, in each window that stays, then of the main
  // frame's toolbar; a job that one starts ends before the next command.
  void RunEveryToolbarsCommand(CDXDoc* document) {
    const UINT commands[] = {ID_VIEW_FRONT_VIEW,     ID_PANES_RESIZE,  ID_CAMERA_UP_DOWN_MODE,
                             ID_ANIMATION_PLAY,      ID_SHADING_FLAT,  ID_VIEW_4VIEWS,
                             ID_APPLY_PMESH_DISPLAY, ID_CREATE_PMESH,  ID_EXPORT_3DOBJECT};
    // The export's file dialog is cancelled.
    AfxSetModalDialogHook([](CDialog* dialog) { dialog->EndDialog(IDCANCEL); });
    std::vector<CMDIChildWnd*> children;
    for (auto& [wnd, widget] : window_clicks::EveryWindow(m_frame)) {
      if (auto* child = DYNAMIC_DOWNCAST(CMDIChildWnd, wnd)) children.push_back(child);
    }
    for (CMDIChildWnd* child : children) {
      child->MDIActivate();
      for (UINT id : commands) {
        m_frame->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
        EXPECT_TRUE(WaitForJobs(document)) << id;
        FramePass(m_frame);
      }
    }
    AfxSetModalDialogHook(nullptr);
  }
};

TEST_P(WindowClosingCasesTest, NothingKeepsAWindowThatWent) {
  const SClosingCase& closing = GetParam();
  SOpenWindows open = OpenEveryKindOfWindow();
  ASSERT_NE(open.document, nullptr);
  ASSERT_NE(open.documentWindow, nullptr);
  ASSERT_NE(open.viewWindow, nullptr);
  if (closing.goingView) {
    // A release of the button that a busy lock kept back, in a view that goes.
    CDXFile3DView* view = closing.goingView(open);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetCamera(), nullptr);
    POINT point{10, 10};
    open.document->RequestReleaseLeftButton(&point, view->GetCamera());
  }

  const std::map<CWnd*, QPointer<QWidget>> before = window_clicks::EveryWindow(m_frame);
  closing.close(open, m_frame);
  CAfxDesktop::SettleLayouts();
  // A window went when its widget did; a new window may stand where one
  // went, so a pointer to a window that lives is not held to a gone one.
  std::set<CWnd*> gone, living;
  for (const auto& [wnd, widget] : before) {
    if (widget.isNull()) gone.insert(wnd);
  }
  for (const auto& [wnd, widget] : window_clicks::EveryWindow(m_frame)) living.insert(wnd);
  ASSERT_FALSE(gone.empty());
  for (const auto& [holder, pointer] : HeldWindowPointers(m_frame, m_manager, open.document, living)) {
    CWnd* wnd = static_cast<CWnd*>(const_cast<void*>(pointer));
    EXPECT_TRUE(gone.count(wnd) == 0 || living.count(wnd) == 1) << holder;
  }

  // The windows that stay go on: the frame loop draws, every toolbar's
  // command runs, and an import comes in.
  ASSERT_TRUE(m_manager.DocInList(open.document));
  for (int pass = 0; pass < 5; ++pass) FramePass(m_frame);
  RunEveryToolbarsCommand(open.document);
  CDXDoc* imported = ImportThroughCommand(m_cube);
  ASSERT_NE(imported, nullptr);
  EXPECT_NE(imported->GetSelectedFrame(), nullptr);
  for (int pass = 0; pass < 5; ++pass) FramePass(m_frame);
}

CDXFile3DView* DocumentWindowView(SOpenWindows& open) { return open.documentWindow->GetActive3DView(); }
CDXFile3DView* ViewWindowView(SOpenWindows& open) { return open.viewWindow->GetActive3DView(); }

INSTANTIATE_TEST_SUITE_P(
    EachKind, WindowClosingCasesTest,
    ::testing::Values(
        SClosingCase{"DocumentWindow", [](SOpenWindows& open, CDXMainFrame*) { open.documentWindow->SendMessage(WM_CLOSE); },
                     DocumentWindowView},
        SClosingCase{"ThreeDViewWindow", [](SOpenWindows& open, CDXMainFrame*) { open.viewWindow->SendMessage(WM_CLOSE); },
                     ViewWindowView},
        SClosingCase{"ThreeDViewsOfTheDocumentWindow",
                     [](SOpenWindows& open, CDXMainFrame*) { EXPECT_TRUE(open.documentWindow->CreateOneView2()); },
                     DocumentWindowView},
        SClosingCase{"ThreeDViewsOfTheThreeDViewWindow",
                     [](SOpenWindows& open, CDXMainFrame*) { EXPECT_TRUE(open.viewWindow->CreateOneView()); },
                     ViewWindowView},
        SClosingCase{"ToolPaneForms",
                     [](SOpenWindows& open, CDXMainFrame*) { EXPECT_TRUE(open.documentWindow->CreateTreeView()); },
                     nullptr},
        SClosingCase{"ReductionStepsToolbar",
                     [](SOpenWindows&, CDXMainFrame* main) { EXPECT_TRUE(main->CreateCMeshPolygonReductionToolbar()); },
                     nullptr},
        SClosingCase{"NavigationToolbarAndStatusBar",
                     [](SOpenWindows& open, CDXMainFrame*) {
                       EXPECT_TRUE(open.documentWindow->DestroyNavigationToolbar());
                       EXPECT_TRUE(open.documentWindow->DestroyStatusBar());
                     },
                     nullptr}),
    [](const ::testing::TestParamInfo<SClosingCase>& info) { return std::string(info.param.name); });

}  // namespace
