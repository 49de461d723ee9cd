/*
 * Tests of the trace log: plain lines are appended to the file as given, and timed lines give the
 * seconds since a start tick read from a swappable clock. Each fixture test first points the log
 * at a file in its own temporary folder and reads the file back through Written. With the log
 * closed, traces are dropped without a message box; a failing write is reported in one box, then
 * silenced. GetOtherThreadMainWindow is checked to return the main window only on the thread that
 * holds it.
 */
#include "tracelog.h"

#include <afxfile.h>
#include <afxwin.h>
#include <appoptions.h>
#include <gtest/gtest.h>
#include <mmsystem.h>

#include <string>
#include <thread>
#include <winuser.h>

#include "temp_folder.h"
#include "trace_log_file.h"

namespace {

// Points the host's trace log at a file of the test's own for the test's
// length, then reopens the program's log.
class TraceLogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_log.Restart()); }
  std::string Written() const { return m_log.Written(); }

  // m_folder must be declared before m_log, because m_log is built from m_folder's path and
  // members are built in declaration order.
  TempFolder m_folder;
  CTraceLogFile m_log{m_folder.Path("trace.log")};
};

TEST_F(TraceLogTest, LinesAreAppendedUnchangedAndFlushed) {
  WriteTrace("\nError: first");
  EXPECT_EQ(Written(), "\nError: first");
  WriteTrace("\nInfo: second");
  EXPECT_EQ(Written(), "\nError: first\nInfo: second");
}

// FixedClock returns g_now, which each case sets before its WriteTrace.
DWORD g_now = 0;
DWORD FixedClock() { return g_now; }

TEST_F(TraceLogTest, TimedLineCountsAcrossTheCountersWrap) {
  const struct {
    DWORD start, now;
    const char* expected;
  } cases[] = {
      {10000, 11500, "\n1.500000\tseconds: Loading."},
      {0xFFFFFFFFu - 767, 732, "\n1.500000\tseconds: Loading."},  // started before the wrap
      {5, 5, "\n0.000000\tseconds: Loading."},
  };
  // Unsigned subtraction handles the wrap: for start 0xFFFFFFFF-767 and now 732, 768 ticks reach
  // zero and 732 more follow, so 1500 ms prints as 1.500000.
  const TimeSource previous = SetTimeGetTimeSource(FixedClock);
  std::string expected;
  for (const auto& c : cases) {
    g_now = c.now;
    // Written returns the whole file, so each case's line is added to what came before.
    WriteTrace(c.start, "Loading");
    expected += c.expected;
    EXPECT_EQ(Written(), expected);
  }
  SetTimeGetTimeSource(previous);
}

TEST_F(TraceLogTest, WithoutALogTracesAreDroppedAndTheProgramGoesOn) {
  g_appOptions.traceLog.Close();
  const DWORD boxes = GetLastMessageBox().count;
  EXPECT_NO_THROW(WriteTrace("\nError: nowhere to go"));
  EXPECT_NO_THROW(WriteTrace(timeGetTime(), "Nothing"));
  EXPECT_EQ(GetLastMessageBox().count, boxes);
}

TEST_F(TraceLogTest, AFailedWriteIsToldOnceAndTheProgramGoesOn) {
  g_appOptions.traceLog.Close();
  // A device that is always full.
  ASSERT_TRUE(g_appOptions.traceLog.Open("/dev/full", CFile::modeWrite | CFile::typeText));
  const DWORD boxes = GetLastMessageBox().count;
  EXPECT_NO_THROW(WriteTrace("\nError: the disk is full"));
  const MessageBoxRecord box = GetLastMessageBox();
  ASSERT_EQ(box.count, boxes + 1);
  EXPECT_EQ(box.caption, "Writing the trace log");
  EXPECT_EQ(box.text, std::string(GetTraceLogPath()) + " cannot be written: No space left on device. The trace is not kept.");
  EXPECT_NO_THROW(WriteTrace("\nError: still full"));
  EXPECT_EQ(GetLastMessageBox().count, boxes + 1) << "said once";
}

TEST(SystemError, TraceWithAndWithoutAText) {
  SetLastError(2);
  TraceSystemError();  // switched off: nothing to see, nothing leaked
  SetLastError(0xFFFFFFF0u);
  TraceSystemError();
  // Only that both calls return is checked.
  SUCCEED();
}

TEST(MainWindow, ThePermanentObjectOfTheCallingThread) {
  CWinApp* app = AfxGetApp();
  ASSERT_NE(app, nullptr);
  // Cleared first so that the null case does not depend on earlier tests.
  app->m_pMainWnd = nullptr;
  EXPECT_EQ(GetOtherThreadMainWindow(), nullptr);

  CWnd main;
  ASSERT_TRUE(main.CreateEx(0, nullptr, "main", 0, 0, 0, 10, 10, nullptr, nullptr));
  app->m_pMainWnd = &main;
  EXPECT_EQ(GetOtherThreadMainWindow(), &main);
  CWnd* seenElsewhere = &main;
  // The join comes before seenElsewhere is read, so the other thread's write is seen and the
  // reference it captured is still valid.
  std::thread([&seenElsewhere] { seenElsewhere = GetOtherThreadMainWindow(); }).join();
  EXPECT_EQ(seenElsewhere, nullptr);  // another thread's map does not hold it
  app->m_pMainWnd = nullptr;
  main.DestroyWindow();
}

}  // namespace
