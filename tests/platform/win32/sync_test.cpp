#include <gtest/gtest.h>
#include <windows.h>

#include <waithook.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "failing_allocation.h"

namespace {

// Runs body on a thread of its own and waits for it to end.
template <class Body>
void OnOtherThread(Body body) {
  std::thread(body).join();
}

}  // namespace

TEST(Mutex, IsRecursiveForItsOwnerAndExcludesOthers) {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
  auto tryFromOther = [mutex] {
    DWORD result = 0;
    OnOtherThread([&] {
      result = WaitForSingleObject(mutex, 0);
      if (result == WAIT_OBJECT_0) ReleaseMutex(mutex);
    });
    return result;
  };
  EXPECT_EQ(tryFromOther(), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(tryFromOther(), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(tryFromOther(), WAIT_OBJECT_0);
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  EXPECT_TRUE(CloseHandle(mutex));
}

TEST(Mutex, InitialOwnerHoldsIt) {
  HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
  DWORD other = 0;
  OnOtherThread([&] { other = WaitForSingleObject(mutex, 0); });
  EXPECT_EQ(other, WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST(Mutex, OwnerThreadEndingAbandonsIt) {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  OnOtherThread([&] { ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0); });
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // now owned, recursively
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

// A thread's end abandons what it owns then, and nothing else: not what it
// let go (first, last or between), not what another thread owns, and not a
// mutex whose last handle it closed while it owned it (gone, not abandoned).
TEST(Mutex, AThreadsEndAbandonsWhatItOwnsThenAndNothingElse) {
  HANDLE mutexes[6];
  for (HANDLE& mutex : mutexes) ASSERT_NE(mutex = CreateMutexA(nullptr, FALSE, nullptr), nullptr);
  HANDLE initiallyOwned = nullptr;
  HANDLE closedWhileOwned = CreateMutexA(nullptr, FALSE, nullptr);
  OnOtherThread([&] {
    for (HANDLE mutex : mutexes) ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
    ASSERT_EQ(WaitForSingleObject(mutexes[1], INFINITE), WAIT_OBJECT_0);  // twice
    initiallyOwned = CreateMutexA(nullptr, TRUE, nullptr);
    ASSERT_EQ(WaitForSingleObject(closedWhileOwned, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(CloseHandle(closedWhileOwned));
    // Let go: the first taken, one between, the last, and the one taken
    // twice once (still owned).
    for (const int let : {0, 3, 5, 1}) ASSERT_TRUE(ReleaseMutex(mutexes[let]));
  });
  DWORD other = 0;
  std::atomic<bool> taken{false}, end{false};
  std::thread owner([&] {
    other = WaitForSingleObject(mutexes[0], INFINITE);
    taken = true;
    while (!end) std::this_thread::yield();
    ReleaseMutex(mutexes[0]);
  });
  while (!taken) std::this_thread::yield();
  EXPECT_EQ(other, WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(mutexes[0], 0), WAIT_TIMEOUT) << "another thread's";
  for (const int abandoned : {1, 2, 4}) EXPECT_EQ(WaitForSingleObject(mutexes[abandoned], 0), WAIT_ABANDONED) << abandoned;
  for (const int free : {3, 5}) EXPECT_EQ(WaitForSingleObject(mutexes[free], 0), WAIT_OBJECT_0) << free;
  EXPECT_EQ(WaitForSingleObject(initiallyOwned, 0), WAIT_ABANDONED);
  end = true;
  owner.join();
  EXPECT_EQ(WaitForSingleObject(mutexes[0], 0), WAIT_OBJECT_0) << "let go by its owner";
  for (HANDLE mutex : mutexes) {
    while (ReleaseMutex(mutex)) {
    }
    CloseHandle(mutex);
  }
  ReleaseMutex(initiallyOwned);
  CloseHandle(initiallyOwned);
}

TEST(Event, ResetModesAndInitialState) {
  struct Case {
    BOOL manual, initial;
    DWORD first, second;
  } cases[] = {
      {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},
      {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},
      {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
      {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
  };
  for (const Case& c : cases) {
    HANDLE event = CreateEventA(nullptr, c.manual, c.initial, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.first) << c.manual << c.initial;
    EXPECT_EQ(WaitForSingleObject(event, 0), c.second) << c.manual << c.initial;
    EXPECT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.manual ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    EXPECT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseHandle(event);
  }
}

TEST(Wait, AnyOfTwoEventsAnswersTheSignalledOne) {
  HANDLE events[2] = {CreateEventA(nullptr, FALSE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 5), WAIT_TIMEOUT);
  SetEvent(events[1]);
  EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_OBJECT_0 + 1);
  SetEvent(events[0]);
  EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_OBJECT_0);      // lowest index first
  EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_OBJECT_0 + 1);  // auto reset took the first
  ResetEvent(events[1]);

  std::thread setter([&] { SetEvent(events[0]); });
  EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, INFINITE), WAIT_OBJECT_0);
  setter.join();
  for (HANDLE event : events) CloseHandle(event);
}

TEST(Wait, AllNeedsEveryObject) {
  HANDLE events[2] = {CreateEventA(nullptr, FALSE, TRUE, nullptr), CreateEventA(nullptr, FALSE, FALSE, nullptr)};
  EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_OBJECT_0);  // untouched by the failed wait
  SetEvent(events[0]);
  SetEvent(events[1]);
  EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_TIMEOUT);
  for (HANDLE event : events) CloseHandle(event);
}

TEST(Wait, BadHandlesFail) {
  HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  ASSERT_TRUE(CloseHandle(event));
  EXPECT_FALSE(CloseHandle(event));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  for (HANDLE bad : {event, static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(bad, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
  EXPECT_EQ(WaitForMultipleObjects(0, nullptr, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(CreateEventA(nullptr, TRUE, TRUE, "named"), nullptr);
}

TEST(Wait, DuplicateHandleOutlivesTheOriginal) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE copy = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
  SetEvent(event);
  CloseHandle(event);
  EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_OBJECT_0);
  CloseHandle(copy);
}

namespace {

// Sets its flag when a wait of the thread that made it blocks (its wait
// hook hears whom the wait waits for), for another thread to see.
class CBlockedWait {
 public:
  explicit CBlockedWait(std::atomic<bool>& blocked) : m_thread(GetCurrentThreadId()), m_blocked(blocked) {
    win32::SetBlockingWaitHook(m_thread, &Heard, this);
  }
  ~CBlockedWait() { win32::SetBlockingWaitHook(m_thread, nullptr, nullptr); }
  CBlockedWait(const CBlockedWait&) = delete;
  CBlockedWait& operator=(const CBlockedWait&) = delete;

 private:
  static void Heard(const DWORD*, DWORD count, void* self) {
    if (count > 0) static_cast<CBlockedWait*>(self)->m_blocked = true;
  }
  DWORD m_thread;
  std::atomic<bool>& m_blocked;
};

void AwaitTrue(const std::atomic<bool>& flag) {
  while (!flag.load()) std::this_thread::yield();
}

DWORD RunFunction(LPVOID body) {
  (*static_cast<std::function<void()>*>(body))();
  return 0;
}

}  // namespace

// A wait that has blocked is woken by each kind of change of the objects it
// waits for, made on another thread: a mutex let go or left by its ending
// owner, a thread's end, an event set (a manual one waking every wait on
// it). A wait for several is woken by the one that changes, the others
// never changing.
TEST(Wait, ABlockedWaitEndsWhenOneOfItsObjectsChangesOnAnotherThread) {
  struct Case {
    const char* name;
    bool waitAll;
    DWORD expected;
  };
  const Case cases[] = {
      {"a mutex let go", false, WAIT_OBJECT_0},
      {"a mutex whose owner ends", false, WAIT_ABANDONED_0},
      {"a thread that ends", false, WAIT_OBJECT_0},
      {"an event set", false, WAIT_OBJECT_0},
      {"the second of two, the first never set", false, WAIT_OBJECT_0 + 1},
      {"both of two, changed one after the other", true, WAIT_OBJECT_0},
      {"a manual event that two waits wait for", false, WAIT_OBJECT_0},
  };
  for (int round = 0; round < 20; ++round) {
    for (int c = 0; c < static_cast<int>(std::size(cases)); ++c) {
      SCOPED_TRACE(cases[c].name);
      std::atomic<bool> blocked{false};
      CBlockedWait hook(blocked);
      HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
      HANDLE event = CreateEventA(nullptr, c == 6, FALSE, nullptr);
      HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
      std::atomic<bool> holding{false};
      std::atomic<DWORD> secondWait{WAIT_FAILED};
      std::atomic<bool> secondBlocked{false};
      std::function<void()> changer = [&] {
        if (c <= 1 || c == 5) {
          ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
          holding = true;
        }
        AwaitTrue(blocked);
        if (c == 6) AwaitTrue(secondBlocked);
        if (c == 0 || c == 5) ReleaseMutex(mutex);
        if (c >= 3) SetEvent(event);
      };
      DWORD id = 0;
      HANDLE thread = CreateThread(nullptr, 0, RunFunction, &changer, 0, &id);
      ASSERT_NE(thread, nullptr);
      std::thread second;
      if (c == 6) {
        second = std::thread([&] {
          CBlockedWait mine(secondBlocked);
          secondWait = WaitForSingleObject(event, INFINITE);
        });
      }
      if (c <= 1 || c == 5) AwaitTrue(holding);
      DWORD result = WAIT_FAILED;
      switch (c) {
        case 0:
        case 1:
          result = WaitForSingleObject(mutex, INFINITE);
          break;
        case 2:
          result = WaitForSingleObject(thread, INFINITE);
          break;
        case 3:
        case 6:
          result = WaitForSingleObject(event, INFINITE);
          break;
        case 4: {
          HANDLE two[2] = {never, event};
          result = WaitForMultipleObjects(2, two, FALSE, INFINITE);
          break;
        }
        case 5: {
          HANDLE two[2] = {event, mutex};
          result = WaitForMultipleObjects(2, two, TRUE, INFINITE);
          break;
        }
      }
      EXPECT_EQ(result, cases[c].expected);
      if (c <= 1 || c == 5) {
        EXPECT_TRUE(ReleaseMutex(mutex));
      }
      if (c == 3 || c == 5) {
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // the wait took the set
      }
      ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
      if (second.joinable()) second.join();
      if (c == 6) {
        EXPECT_EQ(secondWait.load(), WAIT_OBJECT_0);
      }
      for (HANDLE handle : {thread, mutex, event, never}) CloseHandle(handle);
      if (HasFatalFailure()) return;
    }
  }
}

namespace {

void HearNoHolders(const DWORD*, DWORD, void*) {}

// Whether a wait is listed with each of handles, as a blocked wait is.
bool ListedWithEach(const std::vector<HANDLE>& handles) {
  for (HANDLE handle : handles)
    if (win32::CountListedWaits(handle) == 0) return false;
  return true;
}

}  // namespace

// A wait that runs out of memory throws std::bad_alloc and leaves nothing
// behind: it is listed with none of its objects (no later change of one
// wakes a wait that has gone) and owns none of its mutexes (another thread
// takes each); or it goes through whole. Each allocation that the wait makes
// fails in turn, on a thread that has made none before (it owns no list of
// mutexes yet), for waits that go through at once and waits that block and
// are woken, each with a wait hook and without.
TEST(Wait, AWaitThatRunsOutOfMemoryThrowsAndLeavesNothingListedOrOwned) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's own record of the locks taken allocates as they are taken";
#endif
  struct Case {
    const char* name;
    int events;  // the first objects, events not set
    int mutexes;  // then mutexes
    bool waitAll;
    int held;  // the object that this thread holds, let go when the wait blocks (or -1)
    DWORD expected;
  };
  const Case cases[] = {
      {"any of three events, the third set while it waits", 3, 0, false, -1, WAIT_OBJECT_0 + 2},
      {"all of three free mutexes", 0, 3, true, -1, WAIT_OBJECT_0},
      {"a free mutex", 0, 1, false, -1, WAIT_OBJECT_0},
      {"a mutex let go while it waits", 0, 1, false, 0, WAIT_OBJECT_0},
      {"all of three mutexes, the second let go while it waits", 0, 3, true, 1, WAIT_OBJECT_0},
  };
  for (const Case& c : cases) {
    for (const bool hooked : {false, true}) {
      bool failed = true;
      for (int allowed = 0; failed && allowed < 64; ++allowed) {
        SCOPED_TRACE(testing::Message() << c.name << (hooked ? ", hooked" : "") << ", allocation " << allowed
                                        << " failing");
        std::vector<HANDLE> handles;
        for (int i = 0; i < c.events; ++i) handles.push_back(CreateEventA(nullptr, FALSE, FALSE, nullptr));
        for (int i = 0; i < c.mutexes; ++i) handles.push_back(CreateMutexA(nullptr, FALSE, nullptr));
        const auto isMutex = [&c](int i) { return i >= c.events; };
        bool holding = c.held >= 0;
        if (holding) {
          ASSERT_EQ(WaitForSingleObject(handles[c.held], 0), WAIT_OBJECT_0);
        }
        DWORD result = WAIT_FAILED;
        bool threw = false;
        std::atomic<bool> ended{false}, checked{false};
        std::thread waiter([&] {
          const DWORD me = GetCurrentThreadId();
          if (hooked) win32::SetBlockingWaitHook(me, &HearNoHolders, nullptr);
          {
            test_support::CFailingAllocation failing(allowed);
            try {
              result = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), c.waitAll, INFINITE);
            } catch (const std::bad_alloc&) {
              threw = true;
            }
            failed = failing.Failed();
          }
          ended = true;
          AwaitTrue(checked);
          if (!threw) {
            for (int i = 0; i < static_cast<int>(handles.size()); ++i)
              if (isMutex(i) && (c.waitAll || result == WAIT_OBJECT_0 + i)) ReleaseMutex(handles[i]);
          }
          if (hooked) win32::SetBlockingWaitHook(me, nullptr, nullptr);
        });
        // Until the wait has ended, or has blocked: then the change it waits for.
        while (!ended && !ListedWithEach(handles)) std::this_thread::yield();
        if (!ended) {
          if (holding) {
            ReleaseMutex(handles[c.held]);
            holding = false;
          } else {
            SetEvent(handles.back());
          }
        }
        AwaitTrue(ended);
        std::vector<DWORD> listed;
        for (HANDLE handle : handles) listed.push_back(win32::CountListedWaits(handle));
        const bool listedNowhere = std::all_of(listed.begin(), listed.end(), [](DWORD n) { return n == 0; });
        if (listedNowhere) {
          if (threw) {
            EXPECT_TRUE(failed) << "a throw of its own";
            for (int i = 0; i < static_cast<int>(handles.size()); ++i) {
              if (!isMutex(i) || (holding && i == c.held)) continue;
              DWORD other = WAIT_FAILED;
              OnOtherThread([&] {
                other = WaitForSingleObject(handles[i], 0);
                if (other == WAIT_OBJECT_0) ReleaseMutex(handles[i]);
              });
              EXPECT_EQ(other, WAIT_OBJECT_0) << "mutex " << i << " left owned";
            }
          } else {
            EXPECT_EQ(result, c.expected);
            for (int i = 0; i < static_cast<int>(handles.size()); ++i) {
              if (!isMutex(i) || !(c.waitAll || result == WAIT_OBJECT_0 + i)) continue;
              DWORD other = WAIT_FAILED;
              OnOtherThread([&] { other = WaitForSingleObject(handles[i], 0); });
              EXPECT_EQ(other, WAIT_TIMEOUT) << "mutex " << i << " not taken";
            }
          }
        }
        checked = true;
        waiter.join();
        // A wait listed still would be woken by the changes below, on the
        // stack of a thread that has gone.
        for (size_t i = 0; i < handles.size(); ++i) ASSERT_EQ(listed[i], 0u) << "listed with object " << i;
        if (holding) ReleaseMutex(handles[c.held]);
        for (int i = 0; i < c.events; ++i) SetEvent(handles[i]);
        for (HANDLE handle : handles) CloseHandle(handle);
      }
      EXPECT_FALSE(failed) << c.name << ": still allocating after 64";
    }
  }
}

namespace {

// Throws when the wait that it hears of waits for nobody but whoever sets an
// event (holder 0): once the mutex of the test below is let go.
void ThrowOnceTheMutexIsFree(const DWORD* holders, DWORD count, void*) {
  if (count == 1 && holders[0] == 0) throw std::runtime_error("hook");
}

}  // namespace

// A wait hook that throws while its wait is listed (the wait, for a mutex
// and an event, blocked and was woken as the mutex was let go) ends the wait
// with its exception, the wait listed nowhere and owning nothing.
TEST(Wait, AWaitWhoseHookThrowsLeavesNothingListedOrOwned) {
  HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE both[2] = {mutex, event};
  std::atomic<bool> ended{false}, checked{false};
  bool threw = false;
  std::thread waiter([&] {
    win32::SetBlockingWaitHook(GetCurrentThreadId(), &ThrowOnceTheMutexIsFree, nullptr);
    try {
      WaitForMultipleObjects(2, both, TRUE, INFINITE);
    } catch (const std::runtime_error&) {
      threw = true;
    }
    win32::SetBlockingWaitHook(GetCurrentThreadId(), nullptr, nullptr);
    ended = true;
    AwaitTrue(checked);
  });
  while (win32::CountListedWaits(mutex) == 0 || win32::CountListedWaits(event) == 0) std::this_thread::yield();
  ReleaseMutex(mutex);
  AwaitTrue(ended);
  EXPECT_TRUE(threw);
  DWORD other = WAIT_FAILED;
  OnOtherThread([&] {
    other = WaitForSingleObject(mutex, 0);
    if (other == WAIT_OBJECT_0) ReleaseMutex(mutex);
  });
  EXPECT_EQ(other, WAIT_OBJECT_0) << "the mutex left owned";
  const DWORD listed[2] = {win32::CountListedWaits(mutex), win32::CountListedWaits(event)};
  checked = true;
  waiter.join();
  ASSERT_EQ(listed[0], 0u);
  ASSERT_EQ(listed[1], 0u);
  SetEvent(event);
  for (HANDLE handle : both) CloseHandle(handle);
}

namespace {

std::atomic<int> g_runs{0};

DWORD CountRun(LPVOID parameter) {
  ++g_runs;
  return *static_cast<DWORD*>(parameter);
}

}  // namespace

TEST(Thread, SuspendedStartExitCodeAndWait) {
  DWORD code = 42;
  DWORD id = 0;
  int before = g_runs;
  HANDLE thread = CreateThread(nullptr, 0, CountRun, &code, CREATE_SUSPENDED, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  DWORD exitCode = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &exitCode));
  EXPECT_EQ(exitCode, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  EXPECT_EQ(g_runs, before);
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(g_runs, before + 1);
  ASSERT_TRUE(GetExitCodeThread(thread, &exitCode));
  EXPECT_EQ(exitCode, 42u);
  EXPECT_EQ(ResumeThread(thread), 0u);
  EXPECT_EQ(g_runs, before + 1);
  CloseHandle(thread);
}

TEST(Thread, IdentifiersAreDistinctAndStable) {
  DWORD main = GetCurrentThreadId();
  EXPECT_NE(main, 0u);
  EXPECT_EQ(GetCurrentThreadId(), main);
  DWORD other = 0;
  std::thread([&] { other = GetCurrentThreadId(); }).join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, main);
}

TEST(Timer, SourceCanBeReplacedForTests) {
  TimeSource previous = SetTimeGetTimeSource([]() -> DWORD { return 0xFFFFFF00u; });
  DWORD start = timeGetTime();
  SetTimeGetTimeSource([]() -> DWORD { return 0x000005DCu - 0x100u; });
  EXPECT_EQ(timeGetTime() - start, 1500u);  // across the wrap-around
  SetTimeGetTimeSource(previous);
}

TEST(Timer, TimeGetTimeNeverGoesBack) {
  DWORD previous = timeGetTime();
  for (int i = 0; i < 3; ++i) {
    Sleep(1);
    DWORD now = timeGetTime();
    EXPECT_LT(now - previous, 0x80000000u);  // unsigned difference: forward
    previous = now;
  }
}
