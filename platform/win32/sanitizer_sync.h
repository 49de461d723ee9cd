// Internal to the Win32 layer: what ThreadSanitizer is told about it.
//
// The layer keeps every kernel object's state under one lock and every
// message queue under another. Seen by the sanitizer, those two locks would
// order any two threads that make any call, and it would find no race and no
// lock-order inversion in the code above. So the layer hides its own work
// from the sanitizer (`Hidden`) and declares only the hand-overs a program
// may rely on: a mutex's lock and unlock, a signal to the wait that it
// satisfies, a thread's start to its first step and its end to a wait on it,
// a posted message to its receipt.
//
// Without ThreadSanitizer everything here is empty and costs nothing.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define VOREVER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VOREVER_TSAN 1
#endif
#endif

#ifdef VOREVER_TSAN
#include <memory>
#endif

namespace win32::sanitizer {

#ifdef VOREVER_TSAN

// While one lives, the thread's memory accesses and synchronisation are not
// seen. Scopes nest. Every call into the layer runs inside one, but for the
// program's own code that the layer calls (a thread's start routine, a
// window procedure): that runs outside, or in a Shown scope.
class Hidden {
 public:
  Hidden();
  ~Hidden();
  Hidden(const Hidden&) = delete;
  Hidden& operator=(const Hidden&) = delete;
};

// Inside a Hidden scope, shows the thread to the sanitizer again while it
// lives: for the program's own code that the layer calls.
class Shown {
 public:
  Shown();
  ~Shown();
  Shown(const Shown&) = delete;
  Shown& operator=(const Shown&) = delete;

 private:
  int m_depth;
};

// A hand-over: what the thread did before Release(object) happens before
// what a thread does after a later Acquire(object). Every declaration here
// may be made inside a Hidden scope.
void Release(const void* object);
void Acquire(const void* object);

// A Win32 mutex (recursive, owned by a thread). Declared outside the layer's
// own locks: the sanitizer would otherwise see those taken both before and
// after the program's mutexes. Past the number of held mutexes whose order
// the sanitizer can follow, a thread's further ones are declared as
// hand-overs only (sanitizer_sync.cpp).
void MutexCreated(const void* mutex);
// Before a wait that may take the mutex; tryOnly for a wait that cannot block.
void MutexWillLock(const void* mutex, bool tryOnly);
// After that wait, whether or not it took the mutex.
void MutexLockEnded(const void* mutex, bool tryOnly, bool taken);
// Before the owner gives up one level of it, or all of them.
void MutexWillUnlock(const void* mutex, bool allLevels);

// A hand-over point of its own, for a hand-over that has no object to name
// (a posted message). Movable.
class HandOver {
 public:
  HandOver() : m_point(std::make_unique<char>()) {}
  void Release() const { sanitizer::Release(m_point.get()); }
  void Acquire() const { sanitizer::Acquire(m_point.get()); }

 private:
  std::unique_ptr<char> m_point;
};

#else

class Hidden {
 public:
  Hidden() {}
  Hidden(const Hidden&) = delete;
  Hidden& operator=(const Hidden&) = delete;
};

class Shown {
 public:
  Shown() {}
  Shown(const Shown&) = delete;
  Shown& operator=(const Shown&) = delete;
};

inline void Release(const void*) {}
inline void Acquire(const void*) {}
inline void MutexCreated(const void*) {}
inline void MutexWillLock(const void*, bool) {}
inline void MutexLockEnded(const void*, bool, bool) {}
inline void MutexWillUnlock(const void*, bool) {}

class HandOver {
 public:
  void Release() const {}
  void Acquire() const {}
};

#endif

}  // namespace win32::sanitizer
