// Every command of every window, taken from what the program registers (the
// menus, toolbars and accelerators of the resource tables and the commands
// and control notifications of the message maps of every window, document
// and the application), run in each state of a job that a user meets: an
// import that runs, a job that holds the world content frame, a reduction
// paused by a held arrow key, and a failed export whose message box is up.
// In each state the windows of every kind then close: a 3D view window, a
// tool window, the document window, and last the main window (File > Exit).
// Nothing may end the program or read what was freed, and every job ends.
#include <afxcmn.h>
#include <afxdesktop.h>
#include <afxdlgs.h>
#include <afxres.h>
#include <appoptions.h>
#include <document_manager.h>
#include <dx_3d_child_frame.h>
#include <dx_doc.h>
#include <dx_file_dialogs.h>
#include <dx_splitter_frame.h>
#include <frame.h>
#include <gtest/gtest.h>
#include <help_views.h>
#include <input_manager.h>
#include <lights_form_view.h>
#include <main_frame.h>
#include <objectlock.h>
#include <resource.h>
#include <threads_manager.h>
#include <vorever.h>
#include <waithook.h>

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "desktop_test.h"
#include "geo_test_meshes.h"
#include "program_test.h"
#include "temp_folder.h"
#include "window_clicks.h"

namespace {

// Whether the window of a snapshot is still there (its widget still stands
// for it).
bool EveryCommandWindowLives(CWnd* wnd, const QPointer<QWidget>& widget) {
  return !widget.isNull() && widget->property("afxWnd").value<void*>() == static_cast<void*>(wnd);
}

// Answers every message box on the screen but the one kept, as a user who
// closes a box that gets in the way: for the boxes that a command shows
// while the failed export's box stays up. Nothing is answered before a box
// is kept.
class CEveryCommandBoxAnswerer {
 public:
  explicit CEveryCommandBoxAnswerer(std::function<QMessageBox*()> kept) : m_kept(std::move(kept)) {
    QObject::connect(&m_look, &QTimer::timeout, [this] {
      if (m_kept() == nullptr) return;
      for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (box == nullptr || !box->isVisible() || box == m_kept()) continue;
        ++m_answered;
        QAbstractButton* button = box->escapeButton() != nullptr ? box->escapeButton() : box->buttons().value(0);
        if (button != nullptr) button->click();
        else box->done(0);
      }
    });
    m_look.start(10);
  }
  int Answered() const { return m_answered; }

 private:
  std::function<QMessageBox*()> m_kept;
  QTimer m_look;
  int m_answered = 0;
};

// A thread that holds the world content frame, as a job holds it, until it
// is told to let go. It holds the frame's lock through a handle of its own,
// which outlives the frame. While armed, it lets go as soon as the main
// thread waits for another thread (a closing document's jobs): a job that
// holds the frame ends at its next pause point once told to stop.
class CEveryCommandContentHolder {
 public:
  explicit CEveryCommandContentHolder(CFrame* content)
      : m_thread([this, content] {
          CLockHandle lock(content);
          lock.Wait();
          m_held = true;
          m_held.notify_all();
          m_letGo.wait(false);
          lock.Release();
        }) {
    m_held.wait(false);
  }
  ~CEveryCommandContentHolder() {
    Disarm();
    LetGo();
    m_thread.join();
  }
  CEveryCommandContentHolder(const CEveryCommandContentHolder&) = delete;
  CEveryCommandContentHolder& operator=(const CEveryCommandContentHolder&) = delete;

  void LetGo() {
    m_letGo = true;
    m_letGo.notify_all();
  }
  bool LetGoOf() const { return m_letGo; }

  // From now on the main thread's first blocking wait lets the frame go; the
  // desktop's own hook is still told of every wait.
  void Arm() {
    m_mainThread = GetCurrentThreadId();
    m_previous = win32::GetBlockingWaitHook(m_mainThread, &m_previousContext);
    win32::SetBlockingWaitHook(m_mainThread, &MainThreadWaits, this);
    m_armed = true;
  }
  void Disarm() {
    if (!m_armed) return;
    win32::SetBlockingWaitHook(m_mainThread, m_previous, m_previousContext);
    m_armed = false;
  }

 private:
  static void MainThreadWaits(const DWORD* holders, DWORD count, void* context) {
    auto* holder = static_cast<CEveryCommandContentHolder*>(context);
    if (holder->m_previous != nullptr) holder->m_previous(holders, count, holder->m_previousContext);
    if (count > 0) holder->LetGo();
  }

  std::atomic<bool> m_held{false};
  std::atomic<bool> m_letGo{false};
  bool m_armed = false;
  DWORD m_mainThread = 0;
  win32::BlockingWaitHook m_previous = nullptr;
  void* m_previousContext = nullptr;
  std::thread m_thread;
};

// The states of a job in which every command runs.
enum class EJobState { eImportRuns, eJobHoldsWorldContent, eReductionPausedByKey, eFailedExportBox };

struct SEveryCommandCase {
  const char* name;
  EJobState state;
};
void PrintTo(const SEveryCommandCase& state, std::ostream* out) { *out << state.name; }

class EveryCommandTest : public ProgramTest, public ::testing::WithParamInterface<SEveryCommandCase> {
 protected:
  void SetUp() override {
    StartProgram();
    m_frame->MoveWindow(0, 0, 1400, 900);
    m_savedLoadDXMeshes = g_appOptions.bLoadDXMeshes;
    g_appOptions.bLoadDXMeshes = 1;
    m_grid = m_folder.Path("grid.x");
    // A reduction that the key's pause does not hold at every moment (a
    // window that comes to the front lets the key go until the frame loop
    // presses it anew) has enough to do to last through the commands.
    WriteGridXFile(m_grid, GetParam().state == EJobState::eReductionPausedByKey ? 40 : 8);
    AnswerDialogs();
  }
  void TearDown() override {
    AfxSetModalDialogHook(nullptr);
    StopProgram();
    g_appOptions.bLoadDXMeshes = m_savedLoadDXMeshes;
  }

  // Every modal dialog is answered at once: the first import of a state's
  // sweep opens the grid, later ones are cancelled (each would open a
  // document more); a save goes to a new file of the folder, or, for the
  // failed export, to a folder that does not exist; every other dialog
  // (options, colours, the about box) is cancelled.
  void AnswerDialogs() {
    AfxSetModalDialogHook([this](CDialog* dialog) {
      ++m_dialogs;
      if (DYNAMIC_DOWNCAST(CDXSaveFileDialog, dialog) != nullptr) {
        auto* file = static_cast<CFileDialog*>(dialog);
        file->SetPathName(m_failExports ? m_folder.Path("gone/grid.3ds").c_str()
                                        : m_folder.Path("export_" + std::to_string(m_dialogs) + ".x").c_str());
        file->EndDialog(IDOK);
      } else if (auto* file = DYNAMIC_DOWNCAST(CFileDialog, dialog)) {
        if (m_importsLeft > 0) {
          --m_importsLeft;
          file->SetPathName(m_grid.c_str());
          file->EndDialog(IDOK);
        } else {
          file->EndDialog(IDCANCEL);
        }
      } else {
        dialog->EndDialog(IDCANCEL);
      }
    });
  }

  // Runs the frame loop until no job of any open document runs.
  bool WaitForEveryJob() {
    return g_testDesktop->WaitFor(
        [&] {
          FramePass(m_frame);
          for (POSITION at = m_manager.GetDocList()->GetHeadPosition(); at != nullptr;) {
            auto* document = static_cast<CDXDoc*>(m_manager.GetDocList()->GetNext(at));
            if (document->GetThreadsManager()->ActiveThread()) return false;
          }
          return true;
        },
        120000);
  }

  // The document that the grid was imported into through the command.
  CDXDoc* ImportGrid() {
    m_importsLeft = 1;
    EXPECT_TRUE(m_frame->TriggerCommand(ID_INSERT_3DOBJECT_FROM_FILE));
    CDXDoc* document = m_frame->GetActiveDXDocument();
    if (document == nullptr || !WaitForEveryJob()) return nullptr;
    return document;
  }

  // The MDI children of the main window, in the order the Window menu lists
  // them.
  std::vector<QPointer<QWidget>> ChildrenOfTheWindowMenu() {
    std::vector<QPointer<QWidget>> children;
    for (auto& [wnd, widget] : window_clicks::EveryWindow(m_frame))
      if (DYNAMIC_DOWNCAST(CMDIChildWnd, wnd) != nullptr) children.push_back(widget);
    return children;
  }

  // The items of the main window's Window menu that choose a child window,
  // as the menu lists them when it opens.
  std::vector<QAction*> WindowMenuChildItems() {
    std::vector<QAction*> items;
    auto* window = qobject_cast<QMainWindow*>(m_frame->GetWidget()->window());
    if (window == nullptr) return items;
    for (QAction* entry : window->menuBar()->actions()) {
      QMenu* popup = entry->menu();
      if (popup == nullptr) continue;
      bool windows = false;
      for (QAction* item : popup->actions()) windows = windows || item->data().toUInt() == ID_WINDOW_CASCADE;
      if (!windows) continue;
      emit popup->aboutToShow();
      for (QAction* item : popup->actions())
        if (item->property("afxMDIChild").toBool() && !item->isSeparator()) items.push_back(item);
    }
    return items;
  }

  // Sends one command or notification of a message map to its window, with
  // the control it comes from.
  void SendEntry(CWnd* wnd, const CCmdTarget::CommandEntry& entry) {
    CWnd* control = wnd->GetDlgItem(static_cast<int>(entry.id));
    HWND from = control != nullptr ? control->GetSafeHwnd() : nullptr;
    if (entry.message == WM_COMMAND) {
      wnd->SendMessage(WM_COMMAND, MAKEWPARAM(entry.id, entry.code), reinterpret_cast<LPARAM>(from));
    } else {
      NMUPDOWN change{};
      change.hdr.hwndFrom = from;
      change.hdr.idFrom = entry.id;
      change.hdr.code = entry.code;
      change.iPos = 1;
      change.iDelta = 1;
      wnd->SendMessage(WM_NOTIFY, entry.id, reinterpret_cast<LPARAM>(&change));
    }
  }

  // Holds the arrow key over the active 3D view again when something let it
  // go (a window that came to the front, a dialog that took the activation).
  // The key stays down: the frame loop presses it anew over the 3D view
  // that is active now.
  void HoldKeyAgain() {
    if (!m_holdKey || g_appOptions.bJobsPaused.load()) return;
    m_frame->SetMainFrameActivated(true);
    g_pInputManager->InjectKey(DIK_RIGHT, true);
    FramePass(m_frame);
  }

  // One command sent; counts it as run in the state when the state still
  // holds.
  void Ran(UINT id, const std::function<bool()>& stateHolds) {
    m_reached.insert(id);
    ++m_sent;
    if (stateHolds()) ++m_sentInState;
  }

  // The sweep: each child window of the Window menu is chosen in turn, and
  // every registered command goes through the main window to it (the route
  // of a menu item, a toolbar button or an accelerator: its view, document,
  // frame, the main frame and the application); then each window's own
  // message map gets each of its commands and notifications directly (the
  // tool pane's forms, the navigation and help toolbars, the bars' lists).
  // File > Exit is left to the end of the state.
  void RunEveryCommand(const std::function<bool()>& stateHolds) {
    std::set<UINT> commands = AfxGetResourceCommandIds();
    for (auto& [wnd, widget] : window_clicks::EveryWindow(m_frame))
      for (const CCmdTarget::CommandEntry& entry : wnd->GetHandledCommands())
        if (entry.message == WM_COMMAND && entry.code == CN_COMMAND) commands.insert(entry.id);
    for (POSITION at = m_manager.GetDocList()->GetHeadPosition(); at != nullptr;)
      for (const CCmdTarget::CommandEntry& entry : m_manager.GetDocList()->GetNext(at)->GetHandledCommands())
        if (entry.message == WM_COMMAND && entry.code == CN_COMMAND) commands.insert(entry.id);
    for (const CCmdTarget::CommandEntry& entry : theApp.GetHandledCommands())
      if (entry.message == WM_COMMAND && entry.code == CN_COMMAND) commands.insert(entry.id);
    commands.erase(ID_APP_EXIT);
    m_registered.insert(commands.begin(), commands.end());
    // One import of the sweep opens the grid in a document of its own.
    m_importsLeft = 1;

    // Through the Window menu, to each child window.
    const size_t children = WindowMenuChildItems().size();
    for (size_t child = 0; child < children; ++child) {
      std::vector<QAction*> items = WindowMenuChildItems();
      if (child >= items.size()) break;
      items[child]->trigger();
      ++m_windowMenuChoices;
      HoldKeyAgain();
      for (UINT id : commands) {
        m_frame->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
        Ran(id, stateHolds);
        HoldKeyAgain();
      }
      FramePass(m_frame);
    }

    // Directly to each window's own map.
    for (auto& [wnd, widget] : window_clicks::EveryWindow(m_frame)) {
      if (!EveryCommandWindowLives(wnd, widget)) continue;
      const std::vector<CCmdTarget::CommandEntry> entries = wnd->GetHandledCommands();
      for (const CCmdTarget::CommandEntry& entry : entries) m_registered.insert(entry.id);
      for (const CCmdTarget::CommandEntry& entry : entries) {
        if (!EveryCommandWindowLives(wnd, widget)) break;
        if (entry.message == WM_COMMAND && entry.id == ID_APP_EXIT) continue;
        SendEntry(wnd, entry);
        Ran(entry.id, stateHolds);
        HoldKeyAgain();
      }
    }
    FramePass(m_frame);
  }

  // Closes the first living child window of the kind that pick names; false
  // when there is none.
  bool CloseOne(const std::function<bool(CWnd*)>& pick) {
    for (auto& [wnd, widget] : window_clicks::EveryWindow(m_frame)) {
      if (!EveryCommandWindowLives(wnd, widget) || !pick(wnd)) continue;
      wnd->SendMessage(WM_CLOSE);
      CAfxDesktop::SettleLayouts();
      FramePass(m_frame);
      return true;
    }
    return false;
  }

  // Whether a child window of the kind that pick names lives.
  bool OneLives(const std::function<bool(CWnd*)>& pick) {
    for (auto& [wnd, widget] : window_clicks::EveryWindow(m_frame))
      if (EveryCommandWindowLives(wnd, widget) && pick(wnd)) return true;
    return false;
  }

  // A window of every kind on the document: a 3D view window, the lights
  // manager's window and a help window (those that the commands closed are
  // opened again), and the tasks tool in the document window's tool pane.
  void OpenEveryKindOfWindow(CDXDoc* document) {
    CDXSplitterFrame* documentWindow = document->GetSplitterFrame();
    ASSERT_NE(documentWindow, nullptr);
    if (!OneLives(Is3DViewWindow)) {
      documentWindow->MDIActivate();
      m_frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_WINDOW_NEW_3DVIEW, 0), 0);
    }
    if (document->GetLightsFormView() == nullptr || !OneLives(IsLightsWindow)) {
      documentWindow->MDIActivate();
      m_frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_VIEW_LIGHTS_MANAGER, 0), 0);
    }
    if (!OneLives(IsHelpWindow)) m_frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_HELP_QUICK_START, 0), 0);
    documentWindow->MDIActivate();
    m_frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_TOOLS_TASKS_VIEWER, 0), 0);
    CAfxDesktop::SettleLayouts();
    FramePass(m_frame);
  }
  static bool Is3DViewWindow(CWnd* wnd) { return DYNAMIC_DOWNCAST(CDX3DChildFrame, wnd) != nullptr; }
  static bool IsLightsWindow(CWnd* wnd) { return DYNAMIC_DOWNCAST(CZUVidovsFormChildFrame, wnd) != nullptr; }
  static bool IsHelpWindow(CWnd* wnd) { return DYNAMIC_DOWNCAST(CHelpViewChildFrame, wnd) != nullptr; }

  // The closes of a state: a 3D view window, the tool windows (the lights
  // manager's and a help window), then every window of the document, the
  // document window among them.
  void CloseEveryKindOfWindow(CDXDoc* document) {
    OpenEveryKindOfWindow(document);
    EXPECT_TRUE(CloseOne(Is3DViewWindow)) << "no 3D view window to close";
    EXPECT_TRUE(CloseOne(IsLightsWindow)) << "no lights manager window to close";
    EXPECT_TRUE(CloseOne(IsHelpWindow)) << "no help window to close";
    EXPECT_TRUE(CloseOne([document](CWnd* wnd) {
      auto* frame = DYNAMIC_DOWNCAST(CDXSplitterFrame, wnd);
      return frame != nullptr && frame->GetActiveDocument() == document;
    })) << "no document window to close";
    // The document's windows left (the 3D view windows that the sweep
    // opened), until the document closes with the last.
    while (m_manager.DocInList(document) && CloseOne([document](CWnd* wnd) {
             auto* frame = DYNAMIC_DOWNCAST(CMDIChildWnd, wnd);
             return frame != nullptr && frame->GetActiveDocument() == document;
           })) {
    }
    EXPECT_FALSE(m_manager.DocInList(document)) << "the document outlived its windows";
  }

  // File > Exit: the main window closes with every document. The desktop's
  // quit is taken from the queue, so that the test's process goes on.
  void Exit() {
    m_frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_APP_EXIT, 0), 0);
    m_reached.insert(ID_APP_EXIT);
    MSG message;
    while (PeekMessageA(&message, m_frame->GetSafeHwnd(), WM_CLOSE, WM_CLOSE, PM_REMOVE))
      DispatchMessageA(&message);
    EXPECT_EQ(m_frame->GetSafeHwnd(), nullptr) << "File > Exit left the main window";
    EXPECT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "File > Exit did not quit";
    EXPECT_EQ(m_manager.GetDocList()->GetCount(), 0) << "a document outlived the main window";
  }

  TempFolder m_folder;
  std::string m_grid;
  BYTE m_savedLoadDXMeshes = 0;
  int m_dialogs = 0;
  int m_importsLeft = 0;
  bool m_failExports = false;
  bool m_holdKey = false;
  std::set<UINT> m_registered, m_reached;
  int m_sent = 0, m_sentInState = 0, m_windowMenuChoices = 0;
};

TEST_P(EveryCommandTest, EveryCommandOfEveryWindowRunsAndEveryWindowClosesWhileTheJobIsInItsState) {
  const SEveryCommandCase& state = GetParam();
  CDXDoc* document = ImportGrid();
  ASSERT_NE(document, nullptr);
  ASSERT_NE(document->GetSelectedFrame(), nullptr);
  CThreadsManager* manager = document->GetThreadsManager();

  OpenEveryKindOfWindow(document);
  ASSERT_TRUE(OneLives(Is3DViewWindow));
  ASSERT_TRUE(OneLives(IsLightsWindow));
  ASSERT_TRUE(OneLives(IsHelpWindow));

  std::string path = m_grid;
  std::unique_ptr<CEveryCommandContentHolder> holder;
  std::function<bool()> stateHolds;
  switch (state.state) {
    case EJobState::eImportRuns:
      // An import of the document stands at its pause point.
      manager->PauseThreads();
      document->Insert3dObjectFromFile(const_cast<char*>("grid"), const_cast<char*>("grid.x"), path.data(),
                                       const_cast<char*>(m_folder.Path().c_str()), "x");
      ASSERT_TRUE(manager->ActiveThread());
      stateHolds = [&] { return m_manager.DocInList(document) && manager->ActiveThread(); };
      break;
    case EJobState::eJobHoldsWorldContent:
      // A job holds the world content frame; an import of the document
      // waits for it.
      holder = std::make_unique<CEveryCommandContentHolder>(document->GetWorldContentFrame());
      document->Insert3dObjectFromFile(const_cast<char*>("grid"), const_cast<char*>("grid.x"), path.data(),
                                       const_cast<char*>(m_folder.Path().c_str()), "x");
      ASSERT_TRUE(manager->ActiveThread());
      stateHolds = [&] { return !holder->LetGoOf(); };
      break;
    case EJobState::eReductionPausedByKey: {
      // The grid's connectivity frame is reduced while an arrow key is held
      // over the document's view.
      document->GetConfig()->dwReductionMethod = 1;
      m_frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_CREATE_CONNECTIVITY_FRAME, 0), 0);
      ASSERT_TRUE(WaitForEveryJob());
      ASSERT_NE(document->GetSelectedFrame(), nullptr);
      ASSERT_EQ(document->GetSelectedFrame()->GetFrameType(), CFrame::eConnectivityMeshFrame);
      m_holdKey = true;
      HoldKeyAgain();
      ASSERT_TRUE(g_appOptions.bJobsPaused.load());
      const INT_PTR jobs = manager->GetThreadList()->GetCount();
      m_frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_REDUCE_TRIANGLES, 0), 0);
      ASSERT_EQ(manager->GetThreadList()->GetCount(), jobs + 1) << "no reduction started";
      ASSERT_TRUE(manager->ActiveThread());
      // The reduction stays at its pause point whichever window comes to
      // the front (one without a 3D view lets the key go until a 3D view
      // is active again, when the frame loop presses it anew): the
      // document's jobs are paused as well.
      manager->PauseThreads();
      stateHolds = [&] { return m_manager.DocInList(document) && manager->ActiveThread(); };
      break;
    }
    case EJobState::eFailedExportBox:
      break;
  }

  auto sweepAndClose = [&] {
    RunEveryCommand(stateHolds);
    if (holder) holder->Arm();
    CloseEveryKindOfWindow(document);
    if (holder) holder->Disarm();
  };

  if (state.state == EJobState::eFailedExportBox) {
    // The export into a folder that does not exist fails; its box waits for
    // the user while everything runs and closes.
    CDesktopMessageBoxes boxes;
    m_failExports = true;
    QPointer<QMessageBox> kept;
    bool swept = false;
    CEveryCommandBoxAnswerer others([&]() -> QMessageBox* { return kept.data(); });
    CWhenABoxShows whileItIsUp([&](QMessageBox* box) {
      kept = box;
      m_failExports = false;
      stateHolds = [&] { return !kept.isNull() && kept->isVisible(); };
      sweepAndClose();
      swept = true;
      if (!kept.isNull() && kept->isVisible()) kept->button(QMessageBox::Ok)->click();
    });
    ASSERT_TRUE(m_frame->TriggerCommand(ID_EXPORT_3DOBJECT));
    ASSERT_TRUE(g_testDesktop->WaitFor([&] { return swept && ShownMessageBox() == nullptr; }, 240000))
        << (swept ? "a box stayed" : "no box showed");
  } else {
    sweepAndClose();
  }

  // The state ends: the key is let go, the pause given back.
  if (m_holdKey) {
    m_holdKey = false;
    g_pInputManager->InjectKey(DIK_RIGHT, false);
    for (int pass = 0; pass < 2; ++pass) FramePass(m_frame);
  }
  if (holder) {
    EXPECT_TRUE(holder->LetGoOf()) << "the closing document did not wait for its jobs";
    holder.reset();
  }
  EXPECT_TRUE(WaitForEveryJob()) << "a job did not end";

  EXPECT_GT(m_sentInState, 0);

  // File > Exit closes what is left, the documents that the commands opened.
  Exit();
  m_registered.insert(ID_APP_EXIT);
  std::printf("%s: %zu registered commands and notifications, %zu reached by %d sends (%d of them while the state "
              "held) after %d choices of the Window menu\n",
              state.name, m_registered.size(), m_reached.size(), m_sent, m_sentInState, m_windowMenuChoices);
  for (UINT id : m_registered) EXPECT_EQ(m_reached.count(id), 1u) << "command " << id << " was not run";
}

INSTANTIATE_TEST_SUITE_P(
    EachState, EveryCommandTest,
    ::testing::Values(SEveryCommandCase{"WhileAnImportRuns", EJobState::eImportRuns},
                      SEveryCommandCase{"WhileAJobHoldsTheWorldContentFrame", EJobState::eJobHoldsWorldContent},
                      SEveryCommandCase{"WhileAReductionIsPausedByAHeldKey", EJobState::eReductionPausedByKey},
                      SEveryCommandCase{"WithAFailedExportsBoxUp", EJobState::eFailedExportBox}),
    [](const ::testing::TestParamInfo<SEveryCommandCase>& info) { return std::string(info.param.name); });

}  // namespace
