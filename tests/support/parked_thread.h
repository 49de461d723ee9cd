// Whether a thread's wait has blocked, and on whom, told to another thread
// that waits for it as a condition: for the tests that must act while a
// thread is parked on a lock, and never wait a fixed time for it to get there.
#pragma once

#include <waithook.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

namespace test_support {

class CParkingWatch {
 public:
  CParkingWatch() = default;
  ~CParkingWatch() { Stop(); }
  CParkingWatch(const CParkingWatch&) = delete;
  CParkingWatch& operator=(const CParkingWatch&) = delete;

  // On the watched thread: from now on its blocking waits are reported.
  void Start() {
    m_thread = GetCurrentThreadId();
    win32::SetBlockingWaitHook(m_thread, &Report, this);
  }
  // On the watched thread: the wait it was watched for is over; unless it
  // blocked first, the watch says it went through.
  void Through() { Settle(eThrough); }
  // On the watched thread: no more reports.
  void Stop() {
    if (m_thread) win32::SetBlockingWaitHook(m_thread, nullptr, nullptr);
    m_thread = 0;
  }

  // On another thread: waits until the watched thread is parked (true) or
  // through its wait without having blocked (false).
  bool WaitParkedOrThrough() {
    m_state.wait(eNotYet);
    return m_state == eParked;
  }
  // The thread that the parked thread waited for first.
  DWORD Holder() const { return m_holder; }

 private:
  enum EState { eNotYet, eParked, eThrough };

  static void Report(const DWORD* holders, DWORD count, void* context) {
    auto* watch = static_cast<CParkingWatch*>(context);
    if (count == 0) return;  // the wait has ended: Through says so
    if (watch->m_state == eNotYet) watch->m_holder = holders[0];
    watch->Settle(eParked);
  }
  // The first of the two outcomes stays.
  void Settle(int outcome) {
    int expected = eNotYet;
    if (m_state.compare_exchange_strong(expected, outcome)) m_state.notify_all();
  }

  DWORD m_thread = 0;
  std::atomic<int> m_state{eNotYet};
  std::atomic<DWORD> m_holder{0};
};

// Whom a thread that another started (a job's) waits for, as its blocking
// waits are told: for the tests that act once a job waits for a given
// thread. Only the waits that begin after the watch are told. The watch must
// outlive the watched thread's waits that began with it.
class CWaitingWatch {
 public:
  explicit CWaitingWatch(DWORD thread) : m_thread(thread) { win32::SetBlockingWaitHook(thread, &Report, this); }
  ~CWaitingWatch() { win32::SetBlockingWaitHook(m_thread, nullptr, nullptr); }
  CWaitingWatch(const CWaitingWatch&) = delete;
  CWaitingWatch& operator=(const CWaitingWatch&) = delete;

  // Whether the thread's wait now depends on holder: a thread, or 0 for an
  // object that any thread may signal (an event, such as the jobs' pause).
  bool WaitsFor(DWORD holder) const { return m_holder == holder; }

 private:
  static constexpr DWORD kNotWaiting = ~DWORD{0};

  static void Report(const DWORD* holders, DWORD count, void* context) {
    static_cast<CWaitingWatch*>(context)->m_holder = count > 0 ? holders[0] : kNotWaiting;
  }

  DWORD m_thread;
  std::atomic<DWORD> m_holder{kNotWaiting};
};

// A road run on a thread of its own from the making of the object, its
// blocking waits watched from its first step: for the tests that set two
// roads side by side and act once one waits for a given thread. The object
// waits for the thread when it goes (EndSideBySide first).
class CWatchedRoad {
 public:
  explicit CWatchedRoad(std::function<void()> road)
      : m_thread([this, road = std::move(road)] {
          m_watch = std::make_unique<CWaitingWatch>(GetCurrentThreadId());
          m_id = GetCurrentThreadId();
          m_id.notify_all();
          road();
          m_ended = true;
        }) {
    m_id.wait(0);
  }
  ~CWatchedRoad() { m_thread.join(); }
  CWatchedRoad(const CWatchedRoad&) = delete;
  CWatchedRoad& operator=(const CWatchedRoad&) = delete;

  DWORD Id() const { return m_id; }
  bool Ended() const { return m_ended; }
  // Polls until the road waits for holder, or a generous limit has passed:
  // whether it waits for it.
  bool WaitUntilItWaitsFor(DWORD holder) const {
    return PollUntil([&] { return m_watch->WaitsFor(holder); });
  }

  // Polls until condition holds or a minute has passed: whether it holds.
  static bool PollUntil(const std::function<bool()>& condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::yield();
    }
    return true;
  }

 private:
  std::unique_ptr<CWaitingWatch> m_watch;
  std::atomic<DWORD> m_id{0};
  std::atomic<bool> m_ended{false};
  std::thread m_thread;  // last: the road starts once the rest is made
};

// Waits until both roads have ended. Roads that wait for each other never
// end and cannot be stopped: when they have not ended after a generous
// limit, the process ends with the failure, named by what.
inline void EndSideBySide(const CWatchedRoad& one, const CWatchedRoad& other, const char* what) {
  if (CWatchedRoad::PollUntil([&] { return one.Ended() && other.Ended(); })) return;
  std::fprintf(stderr, "%s: the two roads wait for each other for good\n", what);
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace test_support
