// The pause of the jobs that a held arrow key or the held mouse button takes:
// given back to the document that took it, whatever window is active when
// the key is let go or the main window loses the activation, and held
// through the repeats of a held key that the window system sends as a
// release and a press.
#include <afxdesktop.h>
#include <appoptions.h>
#include <camera_properties_toolbar.h>
#include <cameraframe.h>
#include <dx_doc.h>
#include <dx_file_3dview.h>
#include <dx_splitter_frame.h>
#include <gtest/gtest.h>
#include <input_manager.h>
#include <main_frame.h>
#include <resource.h>
#include <threads_manager.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QCursor>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <ostream>
#include <string>
#include <vector>

#include "desktop_test.h"
#include "program_test.h"

namespace {

// The steps of a user's road through two document windows, the first one
// opened first; after each, the frame loop runs the passes that let a
// released key go.
enum class EHeldStep {
  eLeftDownOverFirstToolbar,  // Left pressed, the keyboard on the first window's depth list
  eButtonDownOverFirstView,   // the left button pressed over the first window's 3D view
  eToSecondWindow,            // the second window brought to the front
  eNewViewWindowOfFirst,      // Window > New 3D View Window over the first window
  eToFirstWindow,             // the first document's window brought to the front
  eToViewWindow,              // the new 3D view window brought to the front
  eDialogTakesTheActivation,  // a modal window (a file dialog, a message box) shows
  eActivationBack,            // it has gone, the main window is active again
  eLeftUp,
  eButtonUp,
};

struct SHeldRoad {
  const char* name;
  std::vector<EHeldStep> steps;
};

// A failing road is named, not shown as bytes.
void PrintTo(const SHeldRoad& road, std::ostream* out) { *out << road.name; }

class HeldInputTest : public ProgramTest {
 protected:
  void SetUp() override {
    StartProgram();
    m_frame->MoveWindow(0, 0, 900, 600);
    QWidget* window = m_frame->GetWidget();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    m_frame->SetMainFrameActivated(true);
    ASSERT_TRUE(g_pInputManager->IsReady());
  }

  // A new document in a window of its own, the active one.
  CDXDoc* OpenDocument() {
    if (!m_frame->CreateDocument()) return nullptr;
    CDXDoc* document = m_frame->GetActiveDXDocument();
    return document != nullptr && document->GetSplitterFrame() != nullptr ? document : nullptr;
  }

  // The passes after a step: a key seen up is let go by the next pass that
  // sees it up too.
  void Passes() {
    for (int pass = 0; pass < 2; ++pass) FramePass(m_frame);
  }

  // A key event as the window system delivers it, to what has the keyboard.
  static void SendKey(QEvent::Type type, Qt::Key key, quint64 time = 0, QWidget* to = nullptr) {
    if (to == nullptr) to = QApplication::focusWidget();
    ASSERT_NE(to, nullptr) << "nothing has the keyboard";
    QKeyEvent event(type, key, Qt::NoModifier);
    event.setTimestamp(time);
    QCoreApplication::sendEvent(to, &event);
  }

  static QWidget* DepthList(CDXDoc* document) {
    CComboBox* box = document->GetSplitterFrame()->GetCameraPropertiesBar()->GetDepthOfFieldBox();
    return box != nullptr ? box->GetWidget() : nullptr;
  }

  void Step(EHeldStep step, CDXDoc* first, CDXDoc* second) {
    CDXSplitterFrame* firstFrame = first->GetSplitterFrame();
    switch (step) {
      case EHeldStep::eLeftDownOverFirstToolbar: {
        QWidget* list = DepthList(first);
        ASSERT_NE(list, nullptr);
        list->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), list);
        SendKey(QEvent::KeyPress, Qt::Key_Left);
        break;
      }
      case EHeldStep::eButtonDownOverFirstView: {
        CDXFile3DView* view = firstFrame->GetActive3DView();
        ASSERT_NE(view, nullptr);
        QWidget* widget = view->GetWidget();
        QCursor::setPos(widget->mapToGlobal(widget->rect().center()));
        g_pInputManager->InjectMouseButton(0, true);
        break;
      }
      case EHeldStep::eToSecondWindow:
        second->GetSplitterFrame()->MDIActivate();
        ASSERT_EQ(m_frame->GetActiveDXDocument(), second);
        break;
      case EHeldStep::eNewViewWindowOfFirst:
        m_frame->SendMessage(WM_COMMAND, ID_WINDOW_NEW_3DVIEW);
        m_pViewWindow = m_frame->MDIGetActive();
        ASSERT_NE(m_pViewWindow, firstFrame);
        break;
      case EHeldStep::eToFirstWindow:
        firstFrame->MDIActivate();
        ASSERT_EQ(m_frame->GetActiveDXDocument(), first);
        break;
      case EHeldStep::eToViewWindow:
        ASSERT_NE(m_pViewWindow, nullptr);
        m_pViewWindow->MDIActivate();
        ASSERT_EQ(m_frame->GetActive3DView(), nullptr) << "a document's splitter window is still the active one";
        break;
      case EHeldStep::eDialogTakesTheActivation:
        // What the modal window's showing does: the input held over the main
        // window is let go there, unseen, and the main window goes inactive.
        g_pInputManager->ForgetHeldInput();
        m_frame->SendMessage(WM_ACTIVATE, WA_INACTIVE);
        break;
      case EHeldStep::eActivationBack:
        m_frame->SendMessage(WM_ACTIVATE, WA_ACTIVE);
        break;
      case EHeldStep::eLeftUp:
        SendKey(QEvent::KeyRelease, Qt::Key_Left, 0, m_frame->GetWidget());
        break;
      case EHeldStep::eButtonUp:
        g_pInputManager->InjectMouseButton(0, false);
        break;
    }
    Passes();
  }

  CMDIChildWnd* m_pViewWindow = nullptr;
};

class HeldInputRoadTest : public HeldInputTest, public ::testing::WithParamInterface<SHeldRoad> {};

// The first document's window holds the pause; the second's is the active one
// when the key or the button is let go, or when another window takes the
// activation, or no document window is active then: the pause goes back all
// the same, and the first window's camera and view let go of what was held
// over them.
TEST_P(HeldInputRoadTest, APauseGoesBackToTheDocumentThatTookIt) {
  CDXDoc* first = OpenDocument();
  ASSERT_NE(first, nullptr);
  CDXDoc* second = OpenDocument();
  ASSERT_NE(second, nullptr);
  first->GetSplitterFrame()->MDIActivate();
  ASSERT_EQ(m_frame->GetActiveDXDocument(), first);
  CDXFile3DView* firstView = m_frame->GetActive3DView();
  ASSERT_NE(firstView, nullptr);
  CMovingObject* motion = firstView->GetCamera()->GetMovingObject();
  ASSERT_NE(motion, nullptr);
  Passes();
  ASSERT_FALSE(g_appOptions.bJobsPaused.load());
  for (EHeldStep step : GetParam().steps) {
    SCOPED_TRACE(static_cast<int>(step));
    ASSERT_NO_FATAL_FAILURE(Step(step, first, second));
    if (step == EHeldStep::eLeftDownOverFirstToolbar || step == EHeldStep::eButtonDownOverFirstView) {
      ASSERT_TRUE(g_appOptions.bJobsPaused.load()) << "the press paused no job";
    }
  }
  EXPECT_FALSE(g_appOptions.bJobsPaused.load()) << "the jobs stay paused";
  EXPECT_EQ(motion->IsRotating(), eNotRotating) << "the first window's camera keeps turning";
  EXPECT_FALSE(firstView->IsLeftButtonHeld()) << "the button is held over the first window's view";
  for (UINT input = CDXMainFrame::eHeldLeftButton; input <= CDXMainFrame::eHeldLeftKey; ++input) {
    EXPECT_FALSE(first->GetThreadsManager()->HoldsPauseOfInput(input)) << input;
    EXPECT_FALSE(second->GetThreadsManager()->HoldsPauseOfInput(input)) << input;
  }
}

using enum EHeldStep;

const SHeldRoad kHeldRoads[] = {
    {"KeyLetGoInTheNextWindow", {eLeftDownOverFirstToolbar, eToSecondWindow, eLeftUp}},
    {"ButtonLetGoInTheNextWindow", {eButtonDownOverFirstView, eToSecondWindow, eButtonUp}},
    {"KeyHeldIntoTheNextWindowThenADialog",
     {eLeftDownOverFirstToolbar, eToSecondWindow, eDialogTakesTheActivation, eActivationBack, eLeftUp}},
    {"KeyHeldIntoAViewWindowWhenADialogShows",
     {eNewViewWindowOfFirst, eToFirstWindow, eLeftDownOverFirstToolbar, eToViewWindow, eDialogTakesTheActivation}},
    {"ButtonHeldWhenADialogComesOverTheNextWindow",
     {eButtonDownOverFirstView, eToSecondWindow, eDialogTakesTheActivation, eActivationBack}},
};

INSTANTIATE_TEST_SUITE_P(Roads, HeldInputRoadTest, ::testing::ValuesIn(kHeldRoads),
                         [](const ::testing::TestParamInfo<SHeldRoad>& info) { return std::string(info.param.name); });

// A document window closed while keys held over it hold its document's
// pauses: the pauses go with the document, and the keys, still down, steer
// the window that comes to the front and pause its document's jobs until
// each is let go.
TEST_F(HeldInputTest, KeysHeldOverAClosingWindowPauseTheNextOneUntilLetGo) {
  CDXDoc* first = OpenDocument();
  ASSERT_NE(first, nullptr);
  CDXDoc* second = OpenDocument();
  ASSERT_NE(second, nullptr);
  CDXFile3DView* view = m_frame->GetActive3DView();
  ASSERT_NE(view, nullptr);
  CMovingObject* motion = view->GetCamera()->GetMovingObject();
  ASSERT_NE(motion, nullptr);
  first->GetSplitterFrame()->MDIActivate();
  ASSERT_NO_FATAL_FAILURE(Step(EHeldStep::eLeftDownOverFirstToolbar, first, second));
  g_pInputManager->InjectKey(DIK_UP, true);
  Passes();
  ASSERT_TRUE(g_appOptions.bJobsPaused.load());
  first->GetSplitterFrame()->SendMessage(WM_CLOSE);
  ASSERT_TRUE(g_testDesktop->WaitFor([&] { return !m_manager.DocInList(first); }, 10000));
  ASSERT_EQ(m_frame->GetActive3DView(), view);
  Passes();
  EXPECT_TRUE(g_appOptions.bJobsPaused.load()) << "the keys still held pause no job";
  EXPECT_NE(motion->IsMoving(), eNotMoving);
  EXPECT_NE(motion->IsRotating(), eNotRotating);
  SendKey(QEvent::KeyRelease, Qt::Key_Left, 0, m_frame->GetWidget());
  Passes();
  EXPECT_TRUE(g_appOptions.bJobsPaused.load()) << "Left gave back the pause that Up holds";
  EXPECT_EQ(motion->IsRotating(), eNotRotating);
  g_pInputManager->InjectKey(DIK_UP, false);
  Passes();
  EXPECT_FALSE(g_appOptions.bJobsPaused.load());
  EXPECT_EQ(motion->IsMoving(), eNotMoving);
}

// The X server sends the repeats of a held key as a release and a press of
// the same time, which Qt does not always mark as repeats: the key stays
// held through them, its pause kept and its camera moving, whether the frame
// loop passes between the two or not; it is let go when it stays up.
TEST_F(HeldInputTest, AHeldKeyStaysHeldThroughRepeatsThatComeAsReleasesAndPresses) {
  const struct {
    const char* what;
    bool passBetween;
  } cases[] = {{"the release and the press within one pass", false},
               {"a pass between the release and the press", true}};
  CDXDoc* document = OpenDocument();
  ASSERT_NE(document, nullptr);
  CDXFile3DView* view = m_frame->GetActive3DView();
  ASSERT_NE(view, nullptr);
  CMovingObject* motion = view->GetCamera()->GetMovingObject();
  ASSERT_NE(motion, nullptr);
  QWidget* widget = view->GetWidget();
  quint64 time = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SendKey(QEvent::KeyPress, Qt::Key_Up, time, widget);
    FramePass(m_frame);
    ASSERT_TRUE(g_appOptions.bJobsPaused.load());
    ASSERT_NE(motion->IsMoving(), eNotMoving);
    for (int repeat = 0; repeat < 4; ++repeat) {
      SCOPED_TRACE(repeat);
      time += 40;
      SendKey(QEvent::KeyRelease, Qt::Key_Up, time, widget);
      if (c.passBetween) {
        FramePass(m_frame);
        EXPECT_TRUE(g_appOptions.bJobsPaused.load()) << "the repeat's release played the jobs";
        EXPECT_NE(motion->IsMoving(), eNotMoving) << "the repeat's release stopped the camera";
      }
      SendKey(QEvent::KeyPress, Qt::Key_Up, time, widget);
      FramePass(m_frame);
      EXPECT_TRUE(g_appOptions.bJobsPaused.load()) << "the repeat played the jobs";
      EXPECT_NE(motion->IsMoving(), eNotMoving) << "the repeat stopped the camera";
      FramePass(m_frame);
      EXPECT_TRUE(g_appOptions.bJobsPaused.load());
      EXPECT_NE(motion->IsMoving(), eNotMoving);
    }
    time += 500;
    SendKey(QEvent::KeyRelease, Qt::Key_Up, time, widget);
    Passes();
    EXPECT_FALSE(g_appOptions.bJobsPaused.load()) << "the key let go holds its pause";
    EXPECT_EQ(motion->IsMoving(), eNotMoving) << "the key let go moves the camera";
  }
}

}  // namespace
