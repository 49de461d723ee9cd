// Under ThreadSanitizer: the sanitizer sees the Win32 layer's hand-overs and
// nothing more. A race between two threads that only make unrelated calls
// (each its own mutex and event) is reported, and so is a lock-order
// inversion of two of our mutexes; a variable handed over by an event, a
// mutex, a thread's end or a posted message is not. Each case runs in a
// child process of its own (a death test), whose exit status and standard
// error tell what the sanitizer found. Other builds skip these tests.
#include <dx_mutex.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sanitizer_sync.h>
#include <sys/wait.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

#ifdef VOREVER_TSAN
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

// The sanitizer's report headings.
constexpr char kRace[] = "WARNING: ThreadSanitizer: data race";
constexpr char kInversion[] = "WARNING: ThreadSanitizer: lock-order-inversion";

class RaceDetection : public testing::Test {
 protected:
  void SetUp() override {
    if (!kThreadSanitizer) GTEST_SKIP() << "only a ThreadSanitizer build checks what the sanitizer sees";
    // A fresh process for each case, not a copy of this one with its threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

// Runs body on a thread made by the Win32 layer; the handle is the caller's.
HANDLE StartThread(std::function<void()> body) {
  auto* owned = new std::function<void()>(std::move(body));
  return CreateThread(
      nullptr, 0,
      [](LPVOID parameter) -> DWORD {
        auto* run = static_cast<std::function<void()>*>(parameter);
        (*run)();
        delete run;
        return 0;
      },
      owned, 0, nullptr);
}

void Join(HANDLE thread) {
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

// Ends the child process the way a program ends, so that the sanitizer's
// exit status (66 after a report) is the process's.
[[noreturn]] void EndChild() { std::exit(0); }

bool ReportedByTheSanitizer(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 66; }

// A flag the sanitizer does not see as a hand-over: relaxed atomics order
// nothing for it, so a thread can wait for another in real time without the
// sanitizer learning of it.
void WaitUnseen(const std::atomic<bool>& flag) {
  while (!flag.load(std::memory_order_relaxed)) Sleep(0);
}

// Two threads write one variable; between the writes, in real time, each
// locks a mutex and signals an event of its own. Were the layer's own lock
// seen, those calls would order the writes.
void UnrelatedCallsAroundTwoWrites() {
  // Apart, so that the sanitizer's record of the writes is not crowded out
  // by the flag's many reads.
  alignas(64) int shared = 0;
  alignas(64) std::atomic<bool> firstDone{false};
  CMutex mine, theirs;
  mine.Initialize();
  theirs.Initialize();
  HANDLE mySignal = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE theirSignal = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE first = StartThread([&] {
    shared = 1;
    mine.Lock();
    mine.Unlock();
    SetEvent(mySignal);
    firstDone.store(true, std::memory_order_relaxed);
  });
  HANDLE second = StartThread([&] {
    WaitUnseen(firstDone);
    theirs.Lock();
    theirs.Unlock();
    SetEvent(theirSignal);
    shared = 2;
  });
  Join(first);
  Join(second);
  CloseHandle(mySignal);
  CloseHandle(theirSignal);
}

// One thread takes a then b, a later one b then a: never at the same time,
// so nothing hangs, but the orders disagree.
void TwoMutexesInBothOrders() {
  CMutex a, b;
  a.Initialize();
  b.Initialize();
  Join(StartThread([&] {
    a.Lock();
    b.Lock();
    b.Unlock();
    a.Unlock();
  }));
  Join(StartThread([&] {
    b.Lock();
    a.Lock();
    a.Unlock();
    b.Unlock();
  }));
}

// Every hand-over the layer declares, each guarding a variable of its own.
void HandedOverVariables() {
  // An event: written before the signal, read after the wait.
  int byEvent = 0;
  HANDLE signal = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE writer = StartThread([&] {
    byEvent = 1;
    SetEvent(signal);
  });
  HANDLE reader = StartThread([&] {
    WaitForSingleObject(signal, INFINITE);
    byEvent += 1;
  });
  Join(writer);
  Join(reader);
  CloseHandle(signal);

  // A mutex: each thread writes under it, in whichever order they come.
  int byMutex = 0;
  CMutex lock;
  lock.Initialize();
  HANDLE one = StartThread([&] {
    lock.Lock();
    byMutex += 1;
    lock.Unlock();
  });
  HANDLE other = StartThread([&] {
    lock.Lock();
    byMutex += 1;
    lock.Unlock();
  });
  Join(one);
  Join(other);

  // A thread's end: what it wrote is read after a wait on it, or after its
  // exit code shows it ended.
  int byEnd = 0;
  Join(StartThread([&] { byEnd = 1; }));
  byEnd += 1;
  HANDLE polled = StartThread([&] { byEnd = 3; });
  DWORD code = STILL_ACTIVE;
  while (GetExitCodeThread(polled, &code) && code == STILL_ACTIVE) Sleep(1);
  byEnd += 1;
  CloseHandle(polled);

  // A posted message: written before posting, read after its receipt.
  int byMessage = 0;
  const DWORD me = GetCurrentThreadId();
  HANDLE poster = StartThread([&] {
    byMessage = 1;
    PostThreadMessageA(me, WM_USER, 0, 0);
  });
  MSG msg;
  GetMessageA(&msg, nullptr, WM_USER, WM_USER);
  byMessage += 1;
  Join(poster);
}

// One thread holds a hundred of the layer's mutexes at once, as a deletion
// of a large world does, and writes under the last of them; another, which
// the first orders by nothing else, then writes under that mutex alone.
void AHundredMutexesHeldAtOnce() {
  std::vector<std::unique_ptr<CMutex>> locks;
  for (int i = 0; i < 100; ++i) {
    locks.push_back(std::make_unique<CMutex>());
    locks.back()->Initialize();
  }
  alignas(64) int guarded = 0;
  alignas(64) std::atomic<bool> firstDone{false};
  HANDLE first = StartThread([&] {
    for (auto& lock : locks) lock->Lock();
    guarded = 1;
    for (auto lock = locks.rbegin(); lock != locks.rend(); ++lock) (*lock)->Unlock();
    firstDone.store(true, std::memory_order_relaxed);
  });
  HANDLE second = StartThread([&] {
    WaitUnseen(firstDone);
    locks.back()->Lock();
    guarded += 1;
    locks.back()->Unlock();
  });
  Join(first);
  Join(second);
}

TEST_F(RaceDetection, WritesOrderedByNothingButUnrelatedCallsAreReported) {
  EXPECT_EXIT(
      {
        UnrelatedCallsAroundTwoWrites();
        EndChild();
      },
      ReportedByTheSanitizer, kRace);
}

TEST_F(RaceDetection, TwoMutexesTakenInBothOrdersAreReported) {
  EXPECT_EXIT(
      {
        TwoMutexesInBothOrders();
        EndChild();
      },
      ReportedByTheSanitizer, kInversion);
}

// More mutexes than the sanitizer's lock-order checker follows at once
// (64): the further ones still hand over.
TEST_F(RaceDetection, AThreadHoldingAHundredMutexesRunsOnAndTheyStillHandOver) {
  EXPECT_EXIT(
      {
        AHundredMutexesHeldAtOnce();
        EndChild();
      },
      testing::ExitedWithCode(0), testing::Not(testing::HasSubstr("ThreadSanitizer")));
}

TEST_F(RaceDetection, VariablesHandedOverByTheLayerAreNotReported) {
  EXPECT_EXIT(
      {
        HandedOverVariables();
        EndChild();
      },
      testing::ExitedWithCode(0), testing::Not(testing::HasSubstr("ThreadSanitizer")));
}

}  // namespace
