/*
 * Drives the global input manager with Qt key and mouse events sent to a child widget of a frame
 * window, and checks what the keyboard and mouse device states report. SetUp creates and shows the
 * frame, gives it a child widget, then creates input devices on the frame's handle; TearDown
 * releases the devices before destroying the frame. Helpers read one key byte or the first mouse
 * button byte, where 0x80 means down and 0 means up. InjectKey and InjectMouseButton feed raw
 * transitions that later reads report in order. Further cases cover foreign widgets, auto-repeat,
 * missing devices, and popups or modal windows that take the input.
 */
#include <afxwin.h>
#include <gtest/gtest.h>
#include <input_manager.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

#include <vector>

namespace {

class InputManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_frame = new CFrameWnd;
    ASSERT_TRUE(m_frame->Create(nullptr, "Input", WS_OVERLAPPEDWINDOW, RECT{0, 0, 200, 100}, nullptr, 0));
    m_frame->ShowWindow(SW_SHOW);
    // The child is parented to the frame's widget, so Qt deletes it along with the frame, and
    // events sent to it count as the window's own.
    m_child = new QWidget(m_frame->GetWidget());
    ASSERT_TRUE(g_pInputManager->CreateInputDevices(m_frame->GetSafeHwnd()));
  }
  void TearDown() override {
    // Devices are released while the window they were created on still exists.
    g_pInputManager->ReleaseDevices();
    m_frame->DestroyWindow();  // deletes it
  }
  // Returns the state byte for one key code, or 0 when the read hands back no buffer; a failed
  // read is also recorded as a test failure.
  BYTE Key(BYTE code) {
    BYTE* keys = nullptr;
    EXPECT_EQ(g_pInputManager->GetKeyboardDeviceState(&keys), S_OK);
    return keys != nullptr ? keys[code] : 0;
  }
  BYTE Button() {
    DIMOUSESTATE* mouse = nullptr;
    EXPECT_EQ(g_pInputManager->GetMouseDeviceState(&mouse), S_OK);
    return mouse != nullptr ? mouse->rgbButtons[0] : 0;
  }
  void SendKey(QWidget* to, QEvent::Type type, int key) {
    QKeyEvent event(type, key, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &event);
  }
  void SendButton(QWidget* to, QEvent::Type type) {
    // A press reports the left button in the held mask and a release reports none, as a real click
    // would.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &event);
  }

  CFrameWnd* m_frame = nullptr;
  QWidget* m_child = nullptr;
};

TEST_F(InputManagerTest, AKeyPressedInTheWindowIsDownInTheKeyboardStateUntilReleased) {
  const struct {
    int qtKey;
    BYTE code;
  } cases[] = {{Qt::Key_Up, 0xC8}, {Qt::Key_Down, 0xD0}, {Qt::Key_Left, 0xCB},
               {Qt::Key_Right, 0xCD}, {Qt::Key_A, 0x1E}, {Qt::Key_Escape, 0x01}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    SendKey(m_child, QEvent::KeyPress, c.qtKey);
    // A key is down only between its press and its release: 0x80 after the press, 0 after the
    // release.
    EXPECT_EQ(Key(c.code), 0x80);
    SendKey(m_child, QEvent::KeyRelease, c.qtKey);
    EXPECT_EQ(Key(c.code), 0);
  }
}

TEST_F(InputManagerTest, KeysOfAnotherWindowAndAutoRepeatedReleasesAreNotTaken) {
  QWidget other;
  // This widget has no tie to the frame, so its press must leave the state untouched.
  SendKey(&other, QEvent::KeyPress, Qt::Key_Up);
  EXPECT_EQ(Key(0xC8), 0);
  SendKey(m_child, QEvent::KeyPress, Qt::Key_Up);
  // The final argument marks this release as auto-repeated; it must be ignored, so the key still
  // reads 0x80.
  QKeyEvent repeated(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier, QString(), true);
  QCoreApplication::sendEvent(m_child, &repeated);
  EXPECT_EQ(Key(0xC8), 0x80);
}

TEST_F(InputManagerTest, TheLeftButtonIsBit7OfTheFirstButtonByte) {
  DIMOUSESTATE* mouse = nullptr;
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(m_child, &press);
  ASSERT_EQ(g_pInputManager->GetMouseDeviceState(&mouse), S_OK);
  EXPECT_EQ(mouse->rgbButtons[0], 0x80);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(m_child, &release);
  ASSERT_EQ(g_pInputManager->GetMouseDeviceState(&mouse), S_OK);
  EXPECT_EQ(mouse->rgbButtons[0], 0);
}

// The strokes between two reads and what each read shows: every press and
// every release is seen once, in order, whatever came within one frame.
TEST_F(InputManagerTest, PressesAndReleasesBetweenTwoReadsAreEachReadInTurn) {
  struct Frame {
    const char* changes;  // 'd' pressed, 'u' let go, in turn, before the read
    BYTE read;
  };
  const struct {
    const char* what;
    std::vector<Frame> frames;
  } cases[] = {
      {"a quick stroke", {{"du", 0x80}, {"", 0}, {"", 0}}},
      {"two quick strokes", {{"dudu", 0x80}, {"", 0}, {"", 0x80}, {"", 0}, {"", 0}}},
      {"a quick release and press of a held key", {{"d", 0x80}, {"ud", 0}, {"", 0x80}, {"", 0x80}, {"u", 0}}},
      {"a key held over frames", {{"d", 0x80}, {"", 0x80}, {"u", 0}, {"", 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int frame = 0;
    // Trace for two quick strokes: all four transitions arrive before the first read, which shows
    // the first press (0x80). The next reads show the release (0), the second press (0x80) and the
    // second release (0), then rest at 0. No transition is lost even when several fall within one
    // frame.
    for (const Frame& f : c.frames) {
      SCOPED_TRACE(frame++);
      for (const char* change = f.changes; *change != '\0'; ++change) {
        // Keyboard and mouse receive the same sequence, so both reads are checked against the same
        // expected byte.
        g_pInputManager->InjectKey(0xC8, *change == 'd');
        g_pInputManager->InjectMouseButton(0, *change == 'd');
      }
      EXPECT_EQ(Key(0xC8), f.read);
      EXPECT_EQ(Button(), f.read);
    }
  }
}

TEST_F(InputManagerTest, WithoutDevicesTheReadsFail) {
  g_pInputManager->ReleaseDevices();
  EXPECT_FALSE(g_pInputManager->IsReady());
  BYTE* keys = nullptr;
  DIMOUSESTATE* mouse = nullptr;
  // Without devices, both reads return a failing HRESULT, and creating devices for a null window
  // is refused.
  EXPECT_LT(g_pInputManager->GetKeyboardDeviceState(&keys), 0);
  EXPECT_LT(g_pInputManager->GetMouseDeviceState(&mouse), 0);
  EXPECT_FALSE(g_pInputManager->CreateInputDevices(nullptr));
}

// Another window that takes the keyboard and the mouse gets the releases of
// what the window saw pressed: from the moment it shows, nothing is held.
TEST_F(InputManagerTest, WhatIsHeldIsLetGoWhenAPopupOrAModalWindowShows) {
  const struct {
    const char* what;
    bool modal;
  } cases[] = {{"a popup menu", false}, {"a modal window", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Key and button are pressed and confirmed down first, so the zero reads after show prove that
    // showing the other window cleared them.
    SendKey(m_child, QEvent::KeyPress, Qt::Key_Right);
    SendButton(m_child, QEvent::MouseButtonPress);
    ASSERT_EQ(Key(DIK_RIGHT), 0x80);
    ASSERT_EQ(Button(), 0x80);
    QMenu menu;
    QWidget modal;
    modal.setWindowModality(Qt::ApplicationModal);
    // Only one of the two widgets is shown in each case; the menu is given an item before it is
    // shown.
    QWidget* other = c.modal ? &modal : static_cast<QWidget*>(&menu);
    if (!c.modal) menu.addAction("Item");
    other->show();
    EXPECT_EQ(Key(DIK_RIGHT), 0);
    EXPECT_EQ(Button(), 0);
    other->hide();
  }
}

// A menu passes on to its menu bar, in the window, the arrow keys it has no
// use for; the releases stay with the menu.
TEST_F(InputManagerTest, PressesThatReachTheWindowWhileAPopupIsOpenAreNotTaken) {
  QMenu menu;
  menu.addAction("Item");
  // While the popup is active, presses sent to the child must not be recorded.
  menu.popup(QPoint(0, 0));
  ASSERT_EQ(QApplication::activePopupWidget(), &menu);
  SendKey(m_child, QEvent::KeyPress, Qt::Key_Right);
  SendButton(m_child, QEvent::MouseButtonPress);
  EXPECT_EQ(Key(DIK_RIGHT), 0);
  EXPECT_EQ(Button(), 0);
  // Once the menu is closed no popup is active, and the same press is recorded again.
  menu.close();
  ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
  SendKey(m_child, QEvent::KeyPress, Qt::Key_Right);
  EXPECT_EQ(Key(DIK_RIGHT), 0x80) << "once it is closed, the window's keys count again";
}

}  // namespace
