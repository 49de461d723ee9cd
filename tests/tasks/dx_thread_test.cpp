/*
 * Tests the job base class and two of its subclasses' counters, running a job body only in the
 * lock test. It covers status texts and times, counter text and arithmetic, and how counter,
 * progress and trace changes reach the main window under a fixed clock. It also checks which
 * parameter each post carries, pause nesting, killing a job that never ran, and a lock wait that a
 * stop ends. The fixture owns a recording main frame, and every check of posts pumps its queue
 * first. A last test posts each job message number straight to a frame and checks that it reaches
 * its handler.
 */
#include <dx_mutex.h>
#include <dx_thread.h>
#include <gtest/gtest.h>
#include <job_threads.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <regex>
#include <thread>

#include "job_test_support.h"
#include "parked_thread.h"

namespace {

class DXThreadTest : public ::testing::Test {
 protected:
  // The posts in these tests need the frame's window handle, so a failed creation stops the test
  // here.
  void SetUp() override { ASSERT_TRUE(frame.Create()); }

  // Counts every recorded message with that number since the fixture was made, not since the last
  // call, so successive expectations in one test are running totals.
  int Posted(UINT message) {
    frame.Pump();
    return static_cast<int>(std::count_if(frame.messages.begin(), frame.messages.end(),
                                          [&](const RecordedMessage& m) { return m.message == message; }));
  }

  CRecordingMainFrame frame;
};

TEST_F(DXThreadTest, StatusTexts) {
  struct Case {
    LONG code;
    const char* text;
    bool ended;
  };
  // Only codes 2 to 4 count as ended; 7 is outside the named statuses, reads "Unknown status" and
  // is not ended.
  const Case cases[] = {{0, "Created", false},  {1, "In progress", false}, {2, "Terminated", true},
                        {3, "Completed", true}, {4, "Failed", true},       {7, "Unknown status", false}};
  for (const Case& c : cases) {
    CDXThread job;
    job.SetThreadStatus(static_cast<CDXThread::EThreadStatus>(c.code));
    EXPECT_STREQ(job.GetThreadStatus(), c.text);
    EXPECT_EQ(job.ThreadEnded(), c.ended) << c.text;
    // The end time and the elapsed time stay empty strings until the status is an ending one.
    EXPECT_EQ(job.GetTimeThreadEnded().IsEmpty(), !c.ended) << c.text;
    EXPECT_EQ(job.GetThreadElapsedTime().IsEmpty(), !c.ended) << c.text;
  }
}

TEST_F(DXThreadTest, EndedJobShowsItsTimes) {
  CDXThread job;
  job.SetThreadStatus(CDXThread::eThreadCompleted);
  // regex_match needs the whole string to match, so each time must be exactly two-digit hours,
  // minutes and seconds.
  std::regex clock("[0-9]{2}:[0-9]{2}:[0-9]{2}");
  EXPECT_TRUE(std::regex_match(static_cast<const char*>(job.GetTimeThreadStarted()), clock));
  EXPECT_TRUE(std::regex_match(static_cast<const char*>(job.GetTimeThreadEnded()), clock));
  EXPECT_TRUE(std::regex_match(static_cast<const char*>(job.GetThreadElapsedTime()), clock));
}

TEST_F(DXThreadTest, CountersShowOnlyWhereTheJobKeepsThem) {
  CDXThread plain;
  CProgressiveFrameThread twoCounters;
  CConnectivityFrameThread fourCounters;
  struct Case {
    CDXThread* job;
    const char* vertices;
    const char* triangles;
    const char* halfEdges;
    const char* edges;
  };
  // The base class shows empty text for all four counters, the progressive job only for half-edges
  // and edges, and the connectivity job shows all four, each starting at "0".
  for (const Case& c :
       {Case{&plain, "", "", "", ""}, Case{&twoCounters, "0", "0", "", ""}, Case{&fourCounters, "0", "0", "0", "0"}}) {
    EXPECT_STREQ(c.job->GetThreadOutputVerticesCount(), c.vertices);
    EXPECT_STREQ(c.job->GetThreadOutputTrianglesCount(), c.triangles);
    EXPECT_STREQ(c.job->GetThreadOutputHalfEdgesCount(), c.halfEdges);
    EXPECT_STREQ(c.job->GetThreadOutputEdgesCount(), c.edges);
  }
}

TEST_F(DXThreadTest, CountersAndTotalsAddUp) {
  CConnectivityFrameThread job;
  job.SetThreadOutputVerticesCount(10);
  job.IncreaseThreadOutputVerticesCount(5);
  job.DecreaseThreadOutputVerticesCount(3);
  job.SetThreadOutputTrianglesCount(20, 1.5f);
  job.IncreaseThreadOutputTrianglesCount(2, 0.5f);
  job.DecreaseThreadOutputTrianglesCount(1, 0.25f);
  job.SetThreadOutputHalfEdgesCount(6);
  job.DecreaseThreadOutputHalfEdgesCount(2);
  job.SetThreadOutputEdgesCount(3, 2.0f);
  job.IncreaseThreadOutputEdgesCount(1, 1.0f);
  // Vertices: 10 + 5 - 3 = 12.
  EXPECT_STREQ(job.GetThreadOutputVerticesCount(), "12");
  // Triangles: 20 + 2 - 1 = 21, and the area takes the same steps: 1.5 + 0.5 - 0.25 = 1.75.
  EXPECT_STREQ(job.GetThreadOutputTrianglesCount(), "21");
  EXPECT_EQ(job.GetCurrentThreadOutputTrianglesCount(), 21u);
  EXPECT_DOUBLE_EQ(job.GetTotalActiveTrianglesArea(), 1.75);
  // Half-edges: 6 - 2 = 4; edges: 3 + 1 = 4, with magnitude 2.0 + 1.0 = 3.0.
  EXPECT_STREQ(job.GetThreadOutputHalfEdgesCount(), "4");
  EXPECT_STREQ(job.GetThreadOutputEdgesCount(), "4");
  EXPECT_DOUBLE_EQ(job.GetTotalActiveEdgesMagnitude(), 3.0);
}

// Read by FixedClock whenever the clock source is called; the tests set it before each step they
// time.
DWORD g_clock = 0;
DWORD FixedClock() { return g_clock; }

// Puts timeGetTime on g_clock while it lives.
struct FixedClockScope {
  FixedClockScope() { SetTimeGetTimeSource(FixedClock); }
  // Passing NULL ends the override as the scope closes, so later tests do not read g_clock.
  ~FixedClockScope() { SetTimeGetTimeSource(NULL); }
};

TEST_F(DXThreadTest, CounterChangesPostAtMostOnceASecondAndSetsAlways) {
  FixedClockScope clock;
  CDXThread job;
  job.SetUpParameters(frame.GetSafeHwnd(), NULL, "title", "type", "input");
  g_clock = 0xFFFFFE00u;  // the next second runs across the counter's wrap
  // The first counter change posts at once.
  job.IncreaseThreadOutputTrianglesCount(1, 0.0f);
  EXPECT_EQ(Posted(WM_JOB_READ_THREAD_INFO), 1);

  g_clock += 10;
  // Ten milliseconds later neither an increase nor ten decreases post again.
  job.IncreaseThreadOutputVerticesCount(1);
  for (int i = 0; i < 10; ++i) job.DecreaseThreadOutputEdgesCount(1, 0.0f);
  EXPECT_EQ(Posted(WM_JOB_READ_THREAD_INFO), 1);

  // A set posts even inside the one-second window.
  job.SetThreadOutputVerticesCount(3);
  EXPECT_EQ(Posted(WM_JOB_READ_THREAD_INFO), 2);

  // 0xFFFFFE00 + 999 wraps to 487 in 32 bits, yet the unsigned difference from the first post is
  // still 999, so there is no post yet.
  g_clock = 0xFFFFFE00u + 999;
  job.IncreaseThreadOutputHalfEdgesCount(1);
  EXPECT_EQ(Posted(WM_JOB_READ_THREAD_INFO), 2);
  // 0xFFFFFE00 + 1000 wraps to 488, a difference of 1000, so the change posts; a count of 3 also
  // means the set did not restart the window.
  g_clock = 0xFFFFFE00u + 1000;
  job.IncreaseThreadOutputHalfEdgesCount(1);
  EXPECT_EQ(Posted(WM_JOB_READ_THREAD_INFO), 3);
}

TEST_F(DXThreadTest, ProgressStepsAndTraceReadsKeepClocksOfTheirOwn) {
  FixedClockScope clock;
  CDXThread job;
  job.SetUpParameters(frame.GetSafeHwnd(), NULL, "title", "type", "input");
  g_clock = 5000;
  // At 5000 the first counter change, progress step and trace update each post once.
  job.IncreaseThreadOutputVerticesCount(1);
  job.StepProgressBar();
  job.TraceFileUpdated();
  // 999 ms later none of the three posts again, so each kind keeps a one-second window of its own.
  g_clock += 999;
  job.StepProgressBar();
  job.TraceFileUpdated();
  job.IncreaseThreadOutputVerticesCount(1);
  EXPECT_EQ(Posted(WM_JOB_READ_THREAD_INFO), 1);
  EXPECT_EQ(Posted(WM_JOB_STEP_PROGRESS_BAR), 1);
  EXPECT_EQ(Posted(WM_JOB_READ_TRACE_FILE), 1);
  // At 6000 the progress and trace windows have passed, so both post; the info count stays 1
  // because no counter changes now.
  g_clock += 1;
  job.StepProgressBar();
  job.TraceFileUpdated();
  EXPECT_EQ(Posted(WM_JOB_STEP_PROGRESS_BAR), 2);
  EXPECT_EQ(Posted(WM_JOB_READ_TRACE_FILE), 2);
  EXPECT_EQ(Posted(WM_JOB_READ_THREAD_INFO), 1);
}

TEST_F(DXThreadTest, PostsCarryTheJobOrTheDocumentAndSkipNullObjects) {
  CDXThread job;
  // Made-up pointers: the test only compares them with the posted parameters.
  CDXDoc* document = reinterpret_cast<CDXDoc*>(0x1234);
  job.SetUpParameters(frame.GetSafeHwnd(), document, "title", "type", "input");
  // A NULL object makes these three calls post nothing.
  job.ResetTreeDisplayName(NULL);
  job.DeleteTreeItem(NULL);
  job.SetSelectedFrame(NULL);
  frame.Pump();
  EXPECT_TRUE(frame.messages.empty());

  CChildObject* child = reinterpret_cast<CChildObject*>(0x42);
  CFrame* selected = reinterpret_cast<CFrame*>(0x43);
  job.SetSlider();
  job.ResetTreeDisplayName(child);
  job.FillAnimationSetsCombo();
  job.DeleteTreeItem(child);
  job.SetSelectedFrame(selected);
  job.SetMessageText(61499, "the file ends early");
  job.TraceFileCreated("trace.txt");
  frame.Pump();
  const LPARAM doc = reinterpret_cast<LPARAM>(document);
  const LPARAM self = reinterpret_cast<LPARAM>(&job);
  // Posts about the scene carry the object in wParam and the document in lParam; the message-text
  // and trace-file posts carry the job itself in lParam, the text's number in wParam.
  std::vector<RecordedMessage> expected = {{WM_JOB_SET_SLIDER, 0, doc},
                                           {WM_JOB_RESET_TREE_DISPLAY_NAME, reinterpret_cast<WPARAM>(child), doc},
                                           {WM_JOB_FILL_ANIMATION_SETS_COMBO, 0, doc},
                                           {WM_JOB_DELETE_TREE_ITEM, reinterpret_cast<WPARAM>(child), doc},
                                           {WM_JOB_SET_SELECTED_FRAME, reinterpret_cast<WPARAM>(selected), doc},
                                           {WM_JOB_SET_MESSAGE_TEXT, 61499, self},
                                           {WM_JOB_TRACE_FILE_CREATED, 0, self}};
  ASSERT_EQ(frame.messages.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(frame.messages[i].message, expected[i].message) << i;
    EXPECT_EQ(frame.messages[i].wParam, expected[i].wParam) << i;
    EXPECT_EQ(frame.messages[i].lParam, expected[i].lParam) << i;
  }
  // The reason text is not in the post; the job keeps it for the handler to read.
  EXPECT_STREQ(job.GetMessageReason(), "the file ends early") << "the reason stays with the job";
  EXPECT_TRUE(job.TraceFileIsCreated());
  EXPECT_STREQ(job.GetTraceFilePath(), "trace.txt");
}

TEST_F(DXThreadTest, JobWithoutMainWindowPostsNothing) {
  CDXThread job;
  // With no main window nothing posts, not even the counter set that posts at every call when
  // there is one.
  job.SetUpParameters(NULL, NULL, "title", "type", "input");
  job.ResetTreeDisplayName(reinterpret_cast<CChildObject*>(0x42));
  job.FillAnimationSetsCombo();
  job.SetSelectedFrame(reinterpret_cast<CFrame*>(0x43));
  job.SetMessageText(61499);
  job.SetThreadOutputVerticesCount(1);
  frame.Pump();
  EXPECT_TRUE(frame.messages.empty());
}

TEST_F(DXThreadTest, OwnPauseNests) {
  CDXThread job;
  // Each call answers the count after it; Play at zero stays zero rather than wrapping.
  EXPECT_EQ(job.PlayThread(), 0u);
  EXPECT_EQ(job.PauseThread(), 1u);
  EXPECT_EQ(job.PauseThread(), 2u);
  EXPECT_EQ(job.PlayThread(), 1u);
  EXPECT_EQ(job.PlayThread(), 0u);
  EXPECT_EQ(job.PlayThread(), 0u);
}

TEST_F(DXThreadTest, KillingAJobThatNeverRanChangesNothing) {
  CDXThread job;
  // The kill succeeds, the status stays Created and the pause point lets the caller through.
  EXPECT_TRUE(job.KillThread());
  EXPECT_EQ(job.GetEThreadStatus(), CDXThread::eThreadCreated);
  EXPECT_TRUE(job.WaitForThreadPlayingEvent());
}

// A job whose body the test gives, run on the job's thread.
class CBodyJob : public CDXThread {
 public:
  // InitInstance runs on the job's thread and hands the body to RunJob as a step that answers
  // true.
  explicit CBodyJob(std::function<void(CDXThread*)> body) : m_body(std::move(body)) {}
  BOOL InitInstance() override {
    return RunJob(
        [this] {
          m_body(this);
          return true;
        },
        nullptr);
  }

 private:
  std::function<void(CDXThread*)> m_body;
};

// A lock that a job of another document may hold across its pause points:
// a job waiting for it gives up at its stop, and once stopped no longer
// waits; a free lock is taken.
TEST_F(DXThreadTest, AJobWaitingForALockUnlessStoppedGivesUpAtItsStop) {
  CMutex lock;
  lock.Initialize();
  std::atomic<DWORD> holder{0};
  HANDLE release = CreateEventA(NULL, TRUE, FALSE, NULL);
  // Holds the lock on a thread of its own until release is set, publishing its thread id once the
  // lock is taken.
  std::thread holding([&] {
    lock.Lock();
    holder = GetCurrentThreadId();
    holder.notify_all();
    WaitForSingleObject(release, INFINITE);
    lock.Unlock();
  });
  // Blocks while holder is still 0, so the lock is held before the job starts.
  holder.wait(0);

  std::atomic<int> answer{-1};
  CBodyJob job([&](CDXThread* self) { answer = self->LockUnlessStopped(lock); });
  // Suspended so that the watch is set on the job's thread id before the thread runs.
  ASSERT_TRUE(job.CreateThread(CREATE_SUSPENDED));
  {
    test_support::CWaitingWatch watch(job.m_nThreadID);
    job.ResumeThread();
    // The stop is requested only once the job is seen waiting for the holder thread, so it meets a
    // real wait.
    ASSERT_TRUE(test_support::CWatchedRoad::PollUntil([&] { return watch.WaitsFor(holder); }));
    EXPECT_TRUE(job.RequestStop());
    // The body must end after the stop even though the lock is still held.
    EXPECT_EQ(WaitForSingleObject(job.m_hThread, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
  }
  EXPECT_EQ(answer, 0);
  EXPECT_FALSE(job.LockUnlessStopped(lock));

  SetEvent(release);
  holding.join();
  CloseHandle(release);
  CDXThread free;
  // With the lock free and no stop requested, a job that never started takes it; the main thread
  // then releases it.
  EXPECT_TRUE(free.LockUnlessStopped(lock));
  lock.Unlock();
}

}  // namespace

namespace {

// Each job message number from WM_JOB_DESTROY_PROGRESS_BAR to WM_JOB_SET_MESSAGE_TEXT is posted
// with wParam and lParam offset by 100 and 200, and must be recorded in posting order with both
// parameters.
TEST(MainFrameTest, EveryJobMessageReachesItsHandler) {
  CRecordingMainFrame frame;
  ASSERT_TRUE(frame.Create());
  EXPECT_EQ(GetMainFrame(), &frame);
  for (UINT message = WM_JOB_DESTROY_PROGRESS_BAR; message <= WM_JOB_SET_MESSAGE_TEXT; ++message) {
    PostMessageA(frame.GetSafeHwnd(), message, message + 100, message + 200);
  }
  // Posted too but not among the handled messages: the count of 15 leaves it out.
  PostMessageA(frame.GetSafeHwnd(), WM_USER + 16, 0, 0);
  frame.Pump();
  ASSERT_EQ(frame.messages.size(), 15u);
  for (UINT i = 0; i < 15; ++i) {
    UINT message = WM_JOB_DESTROY_PROGRESS_BAR + i;
    EXPECT_EQ(frame.messages[i].message, message);
    EXPECT_EQ(frame.messages[i].wParam, message + 100);
    EXPECT_EQ(frame.messages[i].lParam, static_cast<LPARAM>(message + 200));
  }
}

}  // namespace
