// Holds a CMutex on a thread of its own, as a job holds it, until released:
// for the tests of what the main thread does while a job holds a lock.
#pragma once

#include <dx_mutex.h>

#include <future>
#include <thread>

class CLockHolder {
 public:
  explicit CLockHolder(CMutex* lock) {
    std::promise<void> held;
    std::future<void> isHeld = held.get_future();
    m_thread = std::thread([this, lock, &held] {
      lock->Lock();
      held.set_value();
      m_release.get_future().wait();
      lock->Unlock();
    });
    isHeld.wait();
  }
  ~CLockHolder() { Release(); }
  CLockHolder(const CLockHolder&) = delete;
  CLockHolder& operator=(const CLockHolder&) = delete;
  void Release() {
    if (!m_thread.joinable()) return;
    m_release.set_value();
    m_thread.join();
  }

 private:
  std::promise<void> m_release;
  std::thread m_thread;
};
