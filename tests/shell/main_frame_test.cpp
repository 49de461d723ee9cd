#include <afxdesktop.h>
#include <afxext.h>
#include <appfiles.h>
#include <d3dx8.h>
#include <document_manager.h>
#include <dx_doc.h>
#include <dx_file_3dview.h>
#include <dx_splitter_frame.h>
#include <dx_thread.h>
#include <dxwindoweddevice.h>
#include <frame.h>
#include <garbagelist.h>
#include <gtest/gtest.h>
#include <main_frame.h>
#include <resource.h>
#include <vorever.h>
#include <vorever_dll.h>

#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "desktop_test.h"
#include "program_test.h"
#include "window_clicks.h"

namespace {

// The system as the host starts it: the document manager, the device object
// (or none) and the library's main frame and templates.
class MainFrameTest : public ProgramTest {
 protected:

};

std::vector<std::string> Texts(const std::vector<CString>& texts) {
  std::vector<std::string> result;
  for (const CString& text : texts) result.emplace_back(static_cast<LPCSTR>(text));
  return result;
}

TEST_F(MainFrameTest, TheMainWindowHasItsTitleMenusStatusAndReductionToolbar) {
  StartProgram(true);
  EXPECT_STREQ(m_frame->GetWindowTextString(), "Qorvex Vorever");
  EXPECT_EQ(Texts(m_frame->GetMenuTitles()), (std::vector<std::string>{"&File", "&View", "&Window", "&Help"}));
  EXPECT_EQ(Texts(m_frame->GetMenuItemTexts(0)), (std::vector<std::string>{"&Import...", "", "E&xit"}));
  EXPECT_EQ(Texts(m_frame->GetMenuItemTexts(3)),
            (std::vector<std::string>{"&Quick start", "&Tutorial", "", "&About Vorever..."}));
  EXPECT_STREQ(m_frame->GetMessageText(), "Ready");

  CToolBar* toolbar = m_frame->GetReductionStepsToolbar();
  ASSERT_NE(toolbar, nullptr);
  EXPECT_TRUE(m_frame->PMeshPolygonReductionToolBarCreated());
  const UINT ids[] = {ID_INSERT_3DOBJECT_FROM_FILE, ID_CREATE_PMESH, ID_APPLY_PMESH_DISPLAY, ID_EXPORT_3DOBJECT};
  ASSERT_EQ(toolbar->GetCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(toolbar->GetItemID(i), ids[i]);
  EXPECT_STREQ(toolbar->GetButtonTip(0), "Import a 3D file");
  EXPECT_STREQ(toolbar->GetButtonFlyBy(3), "Export the selected retained mode object as a x file");

  // The second toolbar replaces the first, separators included.
  ASSERT_TRUE(m_frame->CreateCMeshPolygonReductionToolbar());
  EXPECT_FALSE(m_frame->PMeshPolygonReductionToolBarCreated());
  EXPECT_EQ(m_frame->GetReductionStepsToolbar()->GetCount(), 9);
  EXPECT_EQ(m_frame->GetReductionStepsToolbar()->GetItemID(1), static_cast<UINT>(ID_SEPARATOR));
}

TEST_F(MainFrameTest, UpdateHandlersEnableAndCheckTheMenuItems) {
  StartProgram(true);
  m_frame->OnUpdateCmdUI();
  BOOL enabled = FALSE, checked = FALSE;
  ASSERT_TRUE(m_frame->GetMenuItemState(ID_VIEW_REDUCTION_STEPS_TOOLBAR, &enabled, &checked));
  EXPECT_TRUE(checked);
  // The toggle hides the toolbar; its item is then unchecked.
  ASSERT_TRUE(m_frame->TriggerCommand(ID_VIEW_REDUCTION_STEPS_TOOLBAR));
  m_frame->OnUpdateCmdUI();
  ASSERT_TRUE(m_frame->GetMenuItemState(ID_VIEW_REDUCTION_STEPS_TOOLBAR, &enabled, &checked));
  EXPECT_FALSE(checked);
  // No document: the window commands are greyed.
  ASSERT_TRUE(m_frame->GetMenuItemState(ID_WINDOW_CASCADE, &enabled, nullptr));
  EXPECT_FALSE(enabled);
}

TEST_F(MainFrameTest, AFailedDeviceShowsTheStopBox) {
  DWORD before = GetLastMessageBox().count;
  StartProgram(false);
  MessageBoxRecord box = GetLastMessageBox();
  ASSERT_GT(box.count, before);
  EXPECT_EQ(box.caption, "Creation of a Direct3D device");
  EXPECT_NE(box.text.find("Check the log file for details."), std::string::npos);
  EXPECT_EQ(box.type & 0xF0u, static_cast<UINT>(MB_ICONSTOP));
  // Import stays greyed without a device.
  m_frame->OnUpdateCmdUI();
  BOOL enabled = TRUE;
  ASSERT_TRUE(m_frame->GetMenuItemState(ID_INSERT_3DOBJECT_FROM_FILE, &enabled, nullptr));
  EXPECT_FALSE(enabled);
}

TEST_F(MainFrameTest, ADocumentWindowOpensDrawsAndCloses) {
  StartProgram(true);
  ASSERT_TRUE(m_frame->CreateDocument());
  CDXDoc* document = m_frame->GetActiveDXDocument();
  ASSERT_NE(document, nullptr);
  EXPECT_TRUE(m_manager.DocInList(document));
  ASSERT_TRUE(g_testDesktop->WaitFor([&] {
    m_frame->RenderAllSurfaces(true);
    return m_frame->GetActive3DView() != nullptr && m_frame->GetActive3DView()->GetPresentedFrames() > 0;
  }));
  m_frame->MDIGetActive()->SendMessage(WM_CLOSE);
  EXPECT_EQ(m_frame->MDIGetActive(), nullptr);
  EXPECT_FALSE(m_manager.DocInList(document));
}

// The frame's own list of 3D views: a view goes in and out once, marked as
// listed while it is in.
TEST_F(MainFrameTest, TheFramesViewListTakesAViewAndGivesItBackOnce) {
  StartProgram(true);
  CDXFile3DView view;
  m_frame->AddView(&view);
  EXPECT_EQ(m_frame->GetViewList()->GetCount(), 1);
  EXPECT_TRUE(view.IsInViewList());
  // A job thread holding the list: the main thread's try gives up at once.
  std::atomic<bool> held{false}, release{false};
  std::thread job([&] {
    m_frame->LockViewList();
    held = true;
    while (!release) Sleep(1);
    m_frame->UnlockViewList();
  });
  ASSERT_TRUE(g_testDesktop->WaitFor([&] { return held.load(); }));
  EXPECT_THROW(m_frame->LockViewList(true), const char*);
  release = true;
  job.join();
  EXPECT_TRUE(m_frame->LockViewList(true));
  m_frame->UnlockViewList();

  EXPECT_TRUE(m_frame->RemoveView(&view));
  EXPECT_FALSE(view.IsInViewList());
  EXPECT_EQ(m_frame->GetViewList()->GetCount(), 0);
  EXPECT_FALSE(m_frame->RemoveView(&view));
}

// Whether a job thread can take the document list. A job thread waits for
// the lock: should the main thread still hold it, it lets it go once the wait
// has lasted, so that the job ends.
bool ListFreeForAJob(CDocumentManager& manager) {
  std::atomic<bool> taken{false};
  std::thread job([&] {
    manager.LockDocList(false);
    taken = true;
    manager.UnlockDocList();
  });
  const bool free = g_testDesktop->WaitFor([&] { return taken.load(); });
  if (!free) manager.UnlockDocList();
  job.join();
  return free;
}

// A job thread holding the document list from its making until Release.
class CListHeldByAJob {
 public:
  explicit CListHeldByAJob(CDocumentManager& manager)
      : m_job([this, &manager] {
          manager.LockDocList(false);
          m_held = true;
          while (!m_release) Sleep(1);
          manager.UnlockDocList();
        }) {
    m_taken = g_testDesktop->WaitFor([this] { return m_held.load(); });
  }
  ~CListHeldByAJob() { Release(); }
  // Whether the job took the list.
  bool Taken() const { return m_taken; }
  void Release() {
    m_release = true;
    if (m_job.joinable()) m_job.join();
  }

 private:
  std::atomic<bool> m_held{false}, m_release{false};
  bool m_taken = false;
  std::thread m_job;
};

// A job thread holding the document list: each walk of the frame loop over
// it raises the lock's message on the main thread and leaves out its whole
// pass (no view draws); once the list is free the next pass draws again.
TEST_F(MainFrameTest, ABusyDocumentListSkipsTheWholePassOfTheFrameLoop) {
  StartProgram(true);
  ASSERT_TRUE(m_frame->CreateDocument());
  CDXFile3DView* view = m_frame->GetActive3DView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(g_testDesktop->WaitFor([&] {
    m_frame->RenderAllSurfaces(true);
    return view->GetPresentedFrames() > 0;
  }));
  CListHeldByAJob job(m_manager);
  const bool taken = job.Taken();
  const unsigned presented = view->GetPresentedFrames();
  if (taken) {
    EXPECT_THROW(m_frame->RenderAllSurfaces(true), const char*);
    EXPECT_THROW(m_frame->AnimateWorlds(true), const char*);
    EXPECT_THROW(m_frame->UpdateAll3DViews(true), const char*);
    EXPECT_THROW(m_frame->ActiveThread(true), const char*);
    int visits = 0;
    EXPECT_THROW(m_manager.ForEachDoc(true, [&](CDXDoc*) { ++visits; }), const char*);
    EXPECT_EQ(visits, 0);
    EXPECT_EQ(view->GetPresentedFrames(), presented);
  }
  job.Release();
  ASSERT_TRUE(taken);
  EXPECT_TRUE(g_testDesktop->WaitFor([&] {
    m_frame->RenderAllSurfaces(true);
    return view->GetPresentedFrames() > presented;
  }));
}

// The walk over the documents lets the list go whatever a visit raises: a
// message string ends it and goes on to the caller, an MFC exception ends it
// quietly.
TEST_F(MainFrameTest, TheDocumentWalkLetsTheListGoWhateverAVisitRaises) {
  StartProgram(true);
  ASSERT_TRUE(m_frame->CreateDocument());
  ASSERT_TRUE(m_frame->CreateDocument());
  int visits = 0;
  EXPECT_THROW(m_manager.ForEachDoc(true,
                                    [&](CDXDoc*) {
                                      ++visits;
                                      throw "Info: stop.";
                                    }),
               const char*);
  EXPECT_EQ(visits, 1);
  EXPECT_TRUE(ListFreeForAJob(m_manager));
  visits = 0;
  EXPECT_NO_THROW(m_manager.ForEachDoc(true, [&](CDXDoc*) {
    ++visits;
    AfxThrowMemoryException();
  }));
  EXPECT_EQ(visits, 1);
  EXPECT_TRUE(ListFreeForAJob(m_manager));
  std::vector<CDXDoc*> visited;
  m_manager.ForEachDoc(false, [&](CDXDoc* document) { visited.push_back(document); });
  ASSERT_EQ(visited.size(), 2u);
  EXPECT_EQ(visited[0], m_manager.GetDocList()->GetHead());
  EXPECT_EQ(visited[1], m_manager.GetDocList()->GetTail());
}

// The walk that takes the lock as the thread calls for: on the main thread a
// list that a job holds is walked all the same, and a list it took is let go
// when a visit raises.
TEST_F(MainFrameTest, TheMainThreadsDocumentWalkNeitherWaitsNorKeepsTheList) {
  StartProgram(true);
  ASSERT_TRUE(m_frame->CreateDocument());
  ASSERT_TRUE(m_frame->CreateDocument());
  int visits = 0;
  EXPECT_THROW(m_manager.ForEachDoc([&](CDXDoc*) {
    ++visits;
    throw "Info: stop.";
  }),
               const char*);
  EXPECT_EQ(visits, 1);
  EXPECT_TRUE(ListFreeForAJob(m_manager));
  CListHeldByAJob job(m_manager);
  ASSERT_TRUE(job.Taken());
  visits = 0;
  EXPECT_NO_THROW(m_manager.ForEachDoc([&](CDXDoc*) { ++visits; }));
  job.Release();
  EXPECT_EQ(visits, 2);
}

TEST_F(MainFrameTest, TheWorldsTakeTheirFramesPlacesAsTheirInitialOnes) {
  StartProgram(true);
  ASSERT_TRUE(m_frame->CreateDocument());
  CDXDoc* document = m_frame->GetActiveDXDocument();
  ASSERT_NE(document, nullptr);
  auto* frame = new CFrame;
  frame->Initialize(nullptr, const_cast<char*>("Moved"), CFrame::ePlainFrame, false);
  document->GetWorldContentFrame()->AddChildRenderFrame(eOwnedChild, frame, false);
  D3DXMATRIX moved;
  D3DXMatrixTranslation(&moved, 3.0f, -2.0f, 7.0f);
  frame->SetTransformMatrix(&moved, false, CFrame::eReplace, false, false);
  ASSERT_NE(frame->GetInitialFrameTransform()->_41, 3.0f);
  m_frame->InitializeWorldsInitialTransforms();
  EXPECT_EQ(frame->GetInitialFrameTransform()->_41, 3.0f);
  EXPECT_EQ(frame->GetInitialFrameTransform()->_42, -2.0f);
  EXPECT_EQ(frame->GetInitialFrameTransform()->_43, 7.0f);
}

TEST_F(MainFrameTest, TheAdvertisingBarStandsAcrossTheTopOfTheFrame) {
  StartProgram(true);
  m_frame->MoveWindow(0, 0, 1000, 700);
  CAdvertisingDialogBar* bar = m_frame->GetAdvertisingDialogBar();
  EXPECT_EQ(bar->GetSafeHwnd(), nullptr);
  ASSERT_TRUE(m_frame->CreateAdvertisingDialogBar());
  ASSERT_NE(bar->GetSafeHwnd(), nullptr);
  EXPECT_STREQ(bar->GetWindowTextString(), "Advertising dialog bar");
  EXPECT_TRUE(bar->IsWindowVisible());
  EXPECT_NE(bar->GetStyle() & CBRS_ALIGN_TOP, 0u);
}

// A size change gives the bar the main frame's client width where it stands,
// with its own height: it is not moved.
TEST_F(MainFrameTest, TheAdvertisingBarTakesTheFramesWidthWhereItStands) {
  StartProgram(true);
  m_frame->MoveWindow(120, 80, 1000, 700);
  ASSERT_TRUE(m_frame->CreateAdvertisingDialogBar());
  CAfxDesktop::SettleLayouts();
  CAdvertisingDialogBar* bar = m_frame->GetAdvertisingDialogBar();
  RECT before{};
  bar->GetWindowRect(&before);
  const int height = before.bottom - before.top;
  ASSERT_GT(height, 0);
  POINT corner{before.left, before.top};
  m_frame->ScreenToClient(&corner);
  bar->MoveWindow(corner.x, corner.y, 300, height);
  RECT after{}, client{};
  bar->GetWindowRect(&after);
  m_frame->GetClientRect(&client);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right - after.left, client.right - client.left);
  EXPECT_EQ(after.bottom - after.top, height);
}

// A data object that notes whether the device still existed when it went.
class CDeviceNotingFrame : public CFrame {
 public:
  static inline int deleted = 0;
  static inline bool deviceThen = false;
  ~CDeviceNotingFrame() override {
    ++deleted;
    deviceThen = g_pWindowedDevice != nullptr;
  }
};

TEST_F(MainFrameTest, TheObjectsWaitingToBeFreedGoWithTheMainFrameBeforeTheDevice) {
  StartProgram(true);
  auto* frame = new CDeviceNotingFrame;
  frame->Initialize(nullptr, const_cast<char*>("Waiting"), CFrame::ePlainFrame, false);
  CDeviceNotingFrame::deleted = 0;
  g_FDOGarbageList.AddObject(frame);
  ExitVoreverDLL();
  EXPECT_EQ(CDeviceNotingFrame::deleted, 1);
  EXPECT_TRUE(CDeviceNotingFrame::deviceThen);
}

// A document whose import waits at the job's pause point until it is stopped.
class CWaitingDoc : public CDXDoc {
  DECLARE_DYNCREATE(CWaitingDoc)

 public:
  std::atomic<bool> started{false};
  bool InsertXFileObjects(char*, char*, char*, CCameraFrame*, CDXThread* job) override {
    started = true;
    while (job->WaitForThreadPlayingEvent()) {
      Sleep(1);
    }
    return false;
  }
};
IMPLEMENT_DYNCREATE(CWaitingDoc, CDXDoc)

TEST_F(MainFrameTest, ClosingADocumentWindowWithAPausedJobReturns) {
  StartProgram(true);
  CMultiDocTemplate docTemplate(IDR_SPLITTERFRAME, RUNTIME_CLASS(CWaitingDoc), RUNTIME_CLASS(CDXSplitterFrame),
                                RUNTIME_CLASS(CDXFile3DView));
  auto* document = static_cast<CWaitingDoc*>(docTemplate.OpenDocumentFile(nullptr));
  ASSERT_NE(document, nullptr);
  document->GetThreadsManager()->InsertXFileObjects(document, "ship", "ship.x", "/none/ship.x", "/none/", nullptr);
  ASSERT_TRUE(g_testDesktop->WaitFor([&] { return document->started.load(); }));
  document->GetThreadsManager()->PauseThreads();
  m_frame->MDIGetActive()->SendMessage(WM_CLOSE);
  EXPECT_EQ(m_frame->MDIGetActive(), nullptr);
  EXPECT_EQ(docTemplate.GetFirstDocPosition(), nullptr);
}

// A document whose import tells its news in the status bar as it starts,
// waits at the job's pause point until it is stopped, and tells more on its
// way out.
class CNewsDoc : public CDXDoc {
  DECLARE_DYNCREATE(CNewsDoc)

 public:
  std::atomic<bool> told{false};
  bool InsertXFileObjects(char* name, char*, char*, CCameraFrame*, CDXThread* job) override {
    job->SetMessageText(IDS_REDUCTION_STOPPED_SHORT, name);
    told = true;
    while (job->WaitForThreadPlayingEvent()) {
      Sleep(1);
    }
    job->SetMessageText(IDS_REDUCTION_STOPPED_SHORT, "on the way out");
    return false;
  }
};
IMPLEMENT_DYNCREATE(CNewsDoc, CDXDoc)

// A document's news (a job's message, the note that its 3D views stay for
// its job) leaves the status bar when the document closes, and news that
// its jobs sent as they stopped never shows; another document's news
// stays, whichever document closes.
TEST_F(MainFrameTest, ADocumentsNewsLeavesTheStatusBarWhenItCloses) {
  StartProgram(true);
  CMultiDocTemplate docTemplate(IDR_SPLITTERFRAME, RUNTIME_CLASS(CNewsDoc), RUNTIME_CLASS(CDXSplitterFrame),
                                RUNTIME_CLASS(CDXFile3DView));
  auto open = [&](const char* name) {
    auto* document = static_cast<CNewsDoc*>(docTemplate.OpenDocumentFile(nullptr));
    if (document == nullptr) return document;
    // The job tells the file's name as its news.
    document->GetThreadsManager()->InsertXFileObjects(document, "ship", name, "/none/ship.x", "/none/", nullptr);
    return g_testDesktop->WaitFor([&] { return document->told.load(); }) ? document : nullptr;
  };
  auto shows = [&](const std::string& text) {
    return g_testDesktop->WaitFor([&] { return std::string(m_frame->GetMessageText()) == text; });
  };
  auto close = [&](CDXDoc* document) {
    document->GetSplitterFrame()->SendMessage(WM_CLOSE);
    g_testDesktop->PumpMessages();
    return std::string(m_frame->GetMessageText());
  };
  CNewsDoc* first = open("88.1 %");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(shows("The reduction stopped short: 88.1 %")) << m_frame->GetMessageText();
  // A document without news closes: the first's stays.
  ASSERT_TRUE(m_frame->CreateDocument());
  EXPECT_EQ(close(m_frame->GetActiveDXDocument()), "The reduction stopped short: 88.1 %");
  CNewsDoc* second = open("the second");
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(shows("The reduction stopped short: the second")) << m_frame->GetMessageText();
  EXPECT_TRUE(second->Keeps3DViewsForAJob());
  EXPECT_STREQ(m_frame->GetMessageText(), "The 3D views cannot change until the job that works with them ends");
  EXPECT_EQ(close(first), "The 3D views cannot change until the job that works with them ends");
  EXPECT_EQ(close(second), "Ready");
}

// A document window whose import job runs until it is stopped: the sub-window
// that holds its frame, and the job started.
QMdiSubWindow* OpenWindowWithARunningJob(CMultiDocTemplate& docTemplate, CDXMainFrame* frame) {
  auto* document = static_cast<CWaitingDoc*>(docTemplate.OpenDocumentFile(nullptr));
  if (document == nullptr) return nullptr;
  document->GetThreadsManager()->InsertXFileObjects(document, "ship", "ship.x", "/none/ship.x", "/none/", nullptr);
  if (!g_testDesktop->WaitFor([&] { return document->started.load(); })) return nullptr;
  CMDIChildWnd* child = frame->MDIGetActive();
  return child != nullptr ? qobject_cast<QMdiSubWindow*>(child->GetWidget()->parentWidget()) : nullptr;
}

TEST_F(MainFrameTest, TheCloseButtonOfADocumentWindowStopsItsJobAndClosesIt) {
  StartProgram(true);
  CMultiDocTemplate docTemplate(IDR_SPLITTERFRAME, RUNTIME_CLASS(CWaitingDoc), RUNTIME_CLASS(CDXSplitterFrame),
                                RUNTIME_CLASS(CDXFile3DView));
  QMdiSubWindow* sub = OpenWindowWithARunningJob(docTemplate, m_frame);
  ASSERT_NE(sub, nullptr);
  // The window goes once the click has been handled, not inside it: its
  // sub-window is still handling the click when it asks to close.
  window_clicks::ClickCloseButton(sub);
  EXPECT_NE(docTemplate.GetFirstDocPosition(), nullptr) << "the window went inside its own click";
  ASSERT_TRUE(g_testDesktop->WaitFor([&] { return docTemplate.GetFirstDocPosition() == nullptr; }, 10000));
  EXPECT_EQ(m_frame->MDIGetActive(), nullptr);
}

TEST_F(MainFrameTest, TheWindowMenuListsTheDocumentWindowsAndActivatesTheOneChosen) {
  StartProgram(true);
  ASSERT_TRUE(m_frame->CreateDocument());
  CMDIChildWnd* first = m_frame->MDIGetActive();
  ASSERT_TRUE(m_frame->CreateDocument());
  CMDIChildWnd* second = m_frame->MDIGetActive();
  ASSERT_NE(first, second);
  auto* window = qobject_cast<QMainWindow*>(m_frame->GetWidget());
  ASSERT_NE(window, nullptr);
  QMenu* windows = window->menuBar()->actions().at(2)->menu();
  ASSERT_NE(windows, nullptr);
  // The listed windows as the menu shows them when it opens: each entry's
  // text, and whether it carries the mark of the active one.
  auto listed = [&] {
    emit windows->aboutToShow();
    std::vector<std::pair<std::string, bool>> entries;
    for (QAction* action : windows->actions()) {
      if (action->property("afxMDIChild").toBool() && !action->isSeparator())
        entries.emplace_back(action->text().toStdString(), action->isChecked());
    }
    return entries;
  };
  auto entries = listed();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].first.rfind("&1 ", 0), 0u) << entries[0].first;
  EXPECT_EQ(entries[1].first.rfind("&2 ", 0), 0u) << entries[1].first;
  EXPECT_FALSE(entries[0].second);
  EXPECT_TRUE(entries[1].second);
  // Choosing the first makes it the active window; the list follows.
  for (QAction* action : windows->actions()) {
    if (action->text().startsWith("&1 ")) action->trigger();
  }
  EXPECT_EQ(m_frame->MDIGetActive(), first);
  entries = listed();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(entries[0].second);
  EXPECT_FALSE(entries[1].second);
  // A closed window leaves the list.
  second->SendMessage(WM_CLOSE);
  ASSERT_TRUE(g_testDesktop->WaitFor([&] { return listed().size() == 1; }, 10000));
}

// Window > New 3D View Window opens a window on the document of the active
// window: greyed while no window of a document is active (none at all, or
// a help window), as the window commands are, and sent anyway it does
// nothing, without a box.
TEST_F(MainFrameTest, TheNewViewWindowCommandIsGreyedWithoutADocumentWindow) {
  StartProgram(true);
  auto children = [&] {
    auto* area = m_frame->GetWidget()->window()->findChild<QMdiArea*>();
    return area != nullptr ? area->subWindowList().size() : -1;
  };
  auto enabled = [&] {
    m_frame->OnUpdateCmdUI();
    BOOL on = FALSE;
    EXPECT_TRUE(m_frame->GetMenuItemState(ID_WINDOW_NEW_3DVIEW, &on, nullptr));
    return on != FALSE;
  };
  const struct {
    const char* active;
    std::function<void()> open;
    bool enabled;
  } cases[] = {
      {"no window", [] {}, false},
      {"a help window", [&] { m_frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_HELP_QUICK_START, 0), 0); }, false},
      {"a document window", [&] { ASSERT_TRUE(m_frame->CreateDocument()); }, true},
      {"a 3D view window", [&] { m_frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_WINDOW_NEW_3DVIEW, 0), 0); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.active);
    c.open();
    EXPECT_EQ(enabled(), c.enabled);
    if (c.enabled) continue;
    const DWORD boxes = GetLastMessageBox().count;
    const auto before = children();
    m_frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_WINDOW_NEW_3DVIEW, 0), 0);
    EXPECT_EQ(GetLastMessageBox().count, boxes) << GetLastMessageBox().text;
    EXPECT_EQ(children(), before);
  }
  CMDIChildWnd* viewWindow = m_frame->MDIGetActive();
  ASSERT_NE(viewWindow, nullptr);
  EXPECT_STREQ(viewWindow->GetRuntimeClass()->m_lpszClassName, "CDX3DChildFrame");
}

TEST_F(MainFrameTest, CtrlF4ClosesTheActiveDocumentWindow) {
  StartProgram(true);
  CMultiDocTemplate docTemplate(IDR_SPLITTERFRAME, RUNTIME_CLASS(CWaitingDoc), RUNTIME_CLASS(CDXSplitterFrame),
                                RUNTIME_CLASS(CDXFile3DView));
  ASSERT_NE(OpenWindowWithARunningJob(docTemplate, m_frame), nullptr);
  ASSERT_NE(OpenWindowWithARunningJob(docTemplate, m_frame), nullptr);
  CMDIChildWnd* active = m_frame->MDIGetActive();
  QWidget* window = m_frame->GetWidget();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QTest::keyClick(window, Qt::Key_F4, Qt::ControlModifier);
  ASSERT_TRUE(g_testDesktop->WaitFor([&] { return m_frame->MDIGetActive() != active; }, 10000));
  // One window went, the other stays and is active.
  int documents = 0;
  for (POSITION at = docTemplate.GetFirstDocPosition(); at != nullptr; docTemplate.GetNextDoc(at)) ++documents;
  EXPECT_EQ(documents, 1);
  EXPECT_NE(m_frame->MDIGetActive(), nullptr);
  docTemplate.CloseAllDocuments(FALSE);
}

// Lets the layouts that the last changes asked for happen.
void SettleLayouts() {
  for (int pass = 0; pass < 5; ++pass) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

TEST_F(MainFrameTest, TheMainWindowAndItsDocumentWindowsStayInsideTheScreen) {
  StartProgram(true);
  QWidget* window = m_frame->GetWidget()->window();
  const QRect room = window->screen()->availableGeometry();
  auto where = [](const QRect& r) {
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) + "," +
           std::to_string(r.y());
  };
  // The host's size for the main window; then three documents, the widest
  // tool in one of them, a job's progress strip, the windows tiled.
  m_frame->MoveWindow(0, 0, 1024, 720);
  SettleLayouts();
  const QSize size = window->size();
  for (int at = 0; at < 3; ++at) ASSERT_TRUE(m_frame->CreateDocument());
  m_frame->GetActiveDXDocument()->GetSplitterFrame()->DisplayReductionManager();
  ASSERT_TRUE(m_frame->CreateProgressBar());
  SettleLayouts();
  auto* area = window->findChild<QMdiArea*>();
  ASSERT_NE(area, nullptr);
  auto eachDocumentWindowIsInside = [&](const char* when) {
    for (QMdiSubWindow* sub : area->subWindowList()) {
      EXPECT_TRUE(area->viewport()->rect().contains(sub->geometry()))
          << when << ": a document window of " << where(sub->geometry()) << " in an area of "
          << where(area->viewport()->rect());
    }
  };
  eachDocumentWindowIsInside("opened");
  m_frame->MDITile();
  SettleLayouts();
  EXPECT_EQ(window->size(), size) << "no child widened the main window: " << where(window->geometry());
  EXPECT_TRUE(room.contains(window->frameGeometry())) << where(window->frameGeometry()) << " on " << where(room);
  eachDocumentWindowIsInside("tiled");
  // Asked for more than the screen, the main window takes the screen.
  m_frame->MoveWindow(-50, -50, room.width() + 500, room.height() + 300);
  SettleLayouts();
  EXPECT_TRUE(room.contains(window->frameGeometry())) << where(window->frameGeometry()) << " on " << where(room);
  m_frame->DestroyProgressBar();
}

// Window > Cascade overlaps the windows a title bar apart, each of a size
// to work in (the toolkit's own cascade shrank them to their size hints,
// next to nothing), the active one in front and still active.
TEST_F(MainFrameTest, CascadedWindowsKeepASizeToWorkIn) {
  StartProgram(true);
  QWidget* window = m_frame->GetWidget()->window();
  m_frame->MoveWindow(0, 0, 1280, 900);
  SettleLayouts();
  ASSERT_TRUE(m_frame->CreateDocument());
  ASSERT_TRUE(m_frame->CreateDocument());
  m_frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_HELP_QUICK_START, 0), 0);
  SettleLayouts();
  auto* area = window->findChild<QMdiArea*>();
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(area->subWindowList().size(), 3);
  QMdiSubWindow* active = area->activeSubWindow();
  ASSERT_NE(active, nullptr);
  ASSERT_TRUE(m_frame->TriggerCommand(ID_WINDOW_CASCADE));
  SettleLayouts();
  const QSize room = area->viewport()->size();
  std::vector<QPoint> places;
  for (QMdiSubWindow* sub : area->subWindowList()) {
    const QRect at = sub->geometry();
    const std::string name = sub->windowTitle().toStdString();
    EXPECT_GE(at.width(), room.width() / 2) << name << " of " << at.width() << " in " << room.width();
    EXPECT_GE(at.height(), room.height() / 2) << name << " of " << at.height() << " in " << room.height();
    EXPECT_GE(at.width(), sub->minimumSizeHint().width()) << name;
    EXPECT_GE(at.height(), sub->minimumSizeHint().height()) << name;
    EXPECT_TRUE(area->viewport()->rect().contains(at)) << name;
    places.push_back(at.topLeft());
  }
  std::sort(places.begin(), places.end(), [](QPoint a, QPoint b) { return a.x() < b.x(); });
  EXPECT_TRUE(std::adjacent_find(places.begin(), places.end()) == places.end()) << "two windows in one place";
  EXPECT_EQ(area->activeSubWindow(), active);
  EXPECT_EQ(active->pos(), *std::max_element(places.begin(), places.end(), [](QPoint a, QPoint b) {
    return a.x() < b.x();
  })) << "the active window is not the last of the cascade";
}

// A message wider than the status bar is cut to what the bar holds; the
// frame keeps the whole message, and neither the main window's size nor its
// smallest size changes with it.
TEST_F(MainFrameTest, ALongStatusMessageIsCutToTheBarAndLeavesTheWindowsSize) {
  StartProgram(true);
  QWidget* window = m_frame->GetWidget()->window();
  m_frame->MoveWindow(0, 0, 1024, 720);
  SettleLayouts();
  const QSize size = window->size(), smallest = window->minimumSize(), smallestHint = window->minimumSizeHint();
  const std::string message = "Failed to load the file /" + std::string(200, 'd') + "/missing.x: No such file";
  static_cast<CFrameWnd*>(m_frame)->SetMessageText(message.c_str());
  SettleLayouts();
  EXPECT_EQ(window->size(), size);
  EXPECT_EQ(window->minimumSize(), smallest);
  EXPECT_EQ(window->minimumSizeHint(), smallestHint);
  EXPECT_STREQ(m_frame->GetMessageText(), message.c_str());
  QLabel* pane = nullptr;
  for (QLabel* label : window->findChildren<QLabel*>("AfxPane"))
    if (label->property("afxPaneIndex").toInt() == 0) pane = label;
  ASSERT_NE(pane, nullptr);
  const QString shown = pane->text();
  EXPECT_LT(shown.size(), static_cast<qsizetype>(message.size()));
  EXPECT_TRUE(shown.startsWith("Failed to load the file /ddd")) << shown.toStdString();
  EXPECT_LE(pane->fontMetrics().horizontalAdvance(shown), pane->contentsRect().width()) << shown.toStdString();
  // The window still narrows to what it could before, and the message to it.
  m_frame->MoveWindow(0, 0, smallest.width(), 720);
  SettleLayouts();
  EXPECT_EQ(window->width(), smallest.width());
  EXPECT_LE(pane->fontMetrics().horizontalAdvance(pane->text()), pane->contentsRect().width());
}

TEST_F(MainFrameTest, TheDeviceCreationLogGivesTheScreensSizeAsTheDesktopMode) {
  StartProgram(true);
  const QSize screen = m_frame->GetWidget()->screen()->size();
  const std::string log(GetTextFileContent(GetDeviceCreationLogPath()));
  const std::string heading = "Current desktop display mode:";
  const std::string mode = std::to_string(screen.width()) + " by " + std::to_string(screen.height()) + " pixels";
  const size_t at = log.find(heading);
  ASSERT_NE(at, std::string::npos) << log.substr(0, 400);
  // The mode follows on the next line (the log's lines end as text files do).
  EXPECT_LE(log.find(mode, at), at + heading.size() + 2) << mode << " in " << log.substr(0, 400);
}

TEST_F(MainFrameTest, EveryWindowShowsTheProgramsOwnIcon) {
  StartProgram(true);
  ASSERT_TRUE(m_frame->CreateDocument());
  const QString picture = QString::fromLocal8Bit(static_cast<LPCSTR>(GetMediaFilePathName("vorever.png")));
  const QImage own = QImage(QString(picture).replace('\\', '/')).convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(own.isNull());
  auto shows = [&](const QIcon& icon) {
    return icon.pixmap(own.size()).toImage().convertToFormat(QImage::Format_ARGB32) == own;
  };
  EXPECT_TRUE(shows(m_frame->GetWidget()->window()->windowIcon())) << "the main window";
  QWidget* child = m_frame->MDIGetActive()->GetWidget();
  EXPECT_TRUE(shows(child->parentWidget()->windowIcon())) << "a document window";
}

// A main frame that notes on which thread the status-bar message arrives.
class CThreadNotingFrame : public CDXMainFrame {
 public:
  std::atomic<DWORD> handledOn{0};
  LRESULT OnSetMessageText(WPARAM wParam, LPARAM lParam) override {
    handledOn = GetCurrentThreadId();
    return CDXMainFrame::OnSetMessageText(wParam, lParam);
  }
};

TEST(MainFrameMessages, AJobThreadsMessageReachesTheMainFrameOnTheMainThread) {
  CThreadNotingFrame frame;
  ASSERT_TRUE(frame.Create());
  HWND window = frame.GetSafeHwnd();
  std::thread job([window] { PostMessageA(window, WM_USER + 15, AFX_IDS_IDLEMESSAGE, 0); });
  job.join();
  ASSERT_TRUE(g_testDesktop->WaitFor([&] { return frame.handledOn != 0u; }));
  EXPECT_EQ(frame.handledOn.load(), theApp.m_nThreadID);
  frame.DestroyWindow();
}

}  // namespace
