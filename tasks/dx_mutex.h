// CMutex: the lock on lists and records that the main thread and job threads
// share. The main thread never blocks on it (Trylock tries once); job threads
// wait without limit.
#pragma once

#include <windows.h>

#include "lock_order.h"

// True on the thread of the application object, the one that runs the user
// interface and all drawing; false on job threads.
bool IsMainThread();

class CMutex {
 public:
  CMutex();
  // A copy names the same mutex through a handle of its own.
  CMutex(const CMutex& other);
  CMutex& operator=(const CMutex& other);
  virtual ~CMutex();

  void ClearContent();
  void DestroyContent();
  // Creates the mutex (after freeing any previous one); throws a message
  // string when it cannot. lockClass ranks it in the lock order (NULL: outside
  // the order).
  void Initialize(const lockorder::SLockClass* lockClass = nullptr);

  // Waits without limit, on every thread.
  void Lock();
  void Unlock();
  // Main thread: one try. Job thread: waits, then true. False when the lock
  // was never created.
  bool Trylock();
  // One try on every thread, job threads included, for a caller that must
  // never wait while it holds other locks. True when the lock is taken, or
  // was never created (there is nothing to hold then).
  bool TryLockNow();
  // The mutex's handle (NULL when it was never created), for a caller that
  // duplicates it.
  HANDLE GetHandle() const { return m_hMutex; }
  // The lock as the lock order names it.
  lockorder::SLock OrderedLock() const { return lockorder::SLock{m_hMutex, m_lockClass.Get(), this, false}; }
  // tryOnly false: Lock() and true. tryOnly true: Trylock(); a failed try
  // throws "Info: Cannot lock the CMutex object." unless noThrow.
  bool Lock(bool tryOnly, bool noThrow);

 private:
  void CopyFrom(const CMutex& other);

  HANDLE m_hMutex;
  bool m_bValid;
  [[no_unique_address]] lockorder::CLockClass m_lockClass;
};

// Holds a CMutex for a scope, so that every way out of it, a thrown message
// included, releases what was taken.
class CMutexLock {
 public:
  // Lock(tryOnly, noThrow) of the mutex: a try that fails holds nothing, and
  // throws unless noThrow.
  CMutexLock(CMutex& mutex, bool tryOnly, bool noThrow = true) : m_mutex(mutex), m_held(mutex.Lock(tryOnly, noThrow)) {}
  ~CMutexLock() { Release(); }
  CMutexLock(const CMutexLock&) = delete;
  CMutexLock& operator=(const CMutexLock&) = delete;

  bool IsHeld() const { return m_held; }
  void Release() {
    if (m_held) m_mutex.Unlock();
    m_held = false;
  }

 private:
  CMutex& m_mutex;
  bool m_held;
};
