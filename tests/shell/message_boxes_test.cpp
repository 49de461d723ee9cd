// Message boxes that another thread than the desktop's asks for: they show
// on the desktop's thread, modal over the main window, and their thread
// waits for the answer; a box that nobody can answer, because the desktop's
// thread waits for the thread that asks, gives its default answer.
#include <afxdesktop.h>
#include <gtest/gtest.h>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QMessageBox>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "desktop_test.h"
#include "program_test.h"

namespace {

struct SThreadsBox {
  UINT type = MB_YESNO | MB_ICONQUESTION;
  std::atomic<int> answer{0};
  std::atomic<bool> asking{false};
};

DWORD AskForTheBox(LPVOID parameter) {
  auto* box = static_cast<SThreadsBox*>(parameter);
  box->asking = true;
  box->answer = MessageBoxA(NULL, "Replace the file?", "Export a 3D object", box->type);
  return 0;
}

class ThreadsMessageBoxTest : public ProgramTest {
 protected:
  void SetUp() override {
    StartProgram(false);
    m_boxes.emplace();
  }
  void TearDown() override {
    if (m_thread != NULL) {
      EXPECT_EQ(WaitForSingleObject(m_thread, 60000), WAIT_OBJECT_0) << "the asking thread never ended";
      CloseHandle(m_thread);
    }
    m_boxes.reset();
    ProgramTest::TearDown();
  }
  void Ask() {
    m_thread = CreateThread(NULL, 0, AskForTheBox, &m_box, 0, NULL);
    ASSERT_NE(m_thread, nullptr);
  }

  std::optional<CDesktopMessageBoxes> m_boxes;
  SThreadsBox m_box;
  HANDLE m_thread = NULL;
};

TEST_F(ThreadsMessageBoxTest, ShowsOverTheMainWindowAndTheThreadGetsTheAnswer) {
  bool shown = false;
  CWhenABoxShows answer([&](QMessageBox* box) {
    shown = true;
    EXPECT_EQ(box->thread(), QApplication::instance()->thread());
    EXPECT_EQ(box->parentWidget(), m_frame->GetWidget()->window());
    EXPECT_TRUE(box->isModal());
    EXPECT_EQ(box->windowTitle().toStdString(), "Export a 3D object");
    EXPECT_EQ(box->text().toStdString(), "Replace the file?");
    EXPECT_EQ(m_box.answer.load(), 0) << "the thread did not wait for the answer";
    ASSERT_NE(box->button(QMessageBox::No), nullptr);
    box->button(QMessageBox::No)->click();
  });
  Ask();
  ASSERT_TRUE(g_testDesktop->WaitFor([&] { return m_box.answer.load() != 0; }, 60000));
  EXPECT_TRUE(shown) << "no box showed";
  EXPECT_EQ(m_box.answer.load(), IDNO);
}

// The desktop's thread waits for the asking thread before its box shows
// and while it shows (a document closed with its job, say): the wait ends,
// the box gives its default answer and goes.
TEST_F(ThreadsMessageBoxTest, TheDesktopWaitingForTheThreadEndsItsBoxWithTheDefaultAnswer) {
  for (const bool whileShown : {false, true}) {
    SCOPED_TRACE(whileShown ? "while the box shows" : "before it shows");
    m_box.answer = 0;
    m_box.asking = false;
    DWORD waited = WAIT_FAILED;
    CWhenABoxShows wait([&](QMessageBox*) { waited = WaitForSingleObject(m_thread, 60000); });
    Ask();
    if (!whileShown) {
      while (!m_box.asking) std::this_thread::yield();
      waited = WaitForSingleObject(m_thread, 60000);
    }
    ASSERT_TRUE(g_testDesktop->WaitFor([&] { return waited != WAIT_FAILED && ShownMessageBox() == nullptr; }, 60000))
        << "the box is still there";
    EXPECT_EQ(waited, WAIT_OBJECT_0) << "the wait for the asking thread did not end";
    EXPECT_EQ(m_box.answer.load(), IDYES);
    CloseHandle(m_thread);
    m_thread = NULL;
  }
}

// A wait of the desktop's thread on an event, which any thread may set, is
// no wait for the asking thread: its box stays and takes the user's answer.
TEST_F(ThreadsMessageBoxTest, TheDesktopWaitingForAnEventLeavesTheBoxToTheUser) {
  HANDLE event = CreateEventA(NULL, TRUE, FALSE, NULL);
  ASSERT_NE(event, nullptr);
  DWORD waited = WAIT_FAILED;
  bool stayed = false;
  CWhenABoxShows answer([&](QMessageBox* box) {
    waited = WaitForSingleObject(event, 100);
    QApplication::processEvents();
    stayed = ShownMessageBox() == box;
    ASSERT_NE(box->button(QMessageBox::No), nullptr);
    box->button(QMessageBox::No)->click();
  });
  Ask();
  ASSERT_TRUE(g_testDesktop->WaitFor([&] { return m_box.answer.load() != 0; }, 60000));
  CloseHandle(event);
  EXPECT_EQ(waited, static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(stayed) << "the box closed when the wait ended";
  EXPECT_EQ(m_box.answer.load(), IDNO) << "the box took its default answer";
}

}  // namespace
