// What ThreadSanitizer is told about the Win32 layer (see sanitizer_sync.h).
#include "sanitizer_sync.h"

#ifdef VOREVER_TSAN

#include <sanitizer/tsan_interface.h>

#include <map>

// Of the sanitizer's run time, declared by no header.
extern "C" {
void __tsan_ignore_thread_begin();
void __tsan_ignore_thread_end();
void AnnotateIgnoreSyncBegin(const char* file, int line);
void AnnotateIgnoreSyncEnd(const char* file, int line);
}

namespace win32::sanitizer {

namespace {

// How deep the thread is in Hidden scopes; only the outermost one tells the
// sanitizer.
thread_local int t_hiddenDepth = 0;

void* Address(const void* object) { return const_cast<void*>(object); }

// A declaration made inside a Hidden scope lifts the hiding of
// synchronisation for its own length; memory accesses stay hidden. (The
// mutex annotations nest ignore scopes of their own between a lock's start
// and end, and an unlock's; lifting one level keeps them balanced.)
template <class Declare>
void Declared(Declare declare) {
  if (t_hiddenDepth > 0) AnnotateIgnoreSyncEnd(__FILE__, __LINE__);
  declare();
  if (t_hiddenDepth > 0) AnnotateIgnoreSyncBegin(__FILE__, __LINE__);
}

// The sanitizer's lock-order checker follows at most 64 mutexes that one
// thread holds at once, its own among them (past that it stops the
// program), while a deletion of the world holds the lock of every object
// that it reaches, hundreds in a large scene. So a thread that holds
// kFollowedMutexes of the layer's mutexes declares each further one that it
// takes as a hand-over only: the lock acquires what the mutex's last unlock
// released and the unlock releases, as a mutex's do, so that races are
// found as before; only the order of those further locks is not followed.
// The deletions that hold so many wait for none while they hold some.
constexpr int kFollowedMutexes = 48;

struct SHeldMutex {
  bool followed = true;
  int depth = 0;
};

// The layer's mutexes that the thread holds, how each was declared, and
// those it is about to take. Made while there are some, and freed when
// there are none: the thread's own storage holds a plain pointer (with a
// thread-local value that has a destructor, the sanitizer's allocator
// stopped the program on memory that the graphics driver freed when the
// device went).
struct SThreadMutexes {
  std::map<const void*, SHeldMutex> held;
  std::map<const void*, bool> taking;
  int followed = 0;
};

thread_local SThreadMutexes* t_mutexes = nullptr;

SThreadMutexes& ThreadMutexes() {
  if (!t_mutexes) t_mutexes = new SThreadMutexes;
  return *t_mutexes;
}

void ForgetThreadMutexesWhenNone() {
  if (t_mutexes && t_mutexes->held.empty() && t_mutexes->taking.empty()) {
    delete t_mutexes;
    t_mutexes = nullptr;
  }
}

}  // namespace

Hidden::Hidden() {
  if (t_hiddenDepth++ > 0) return;
  __tsan_ignore_thread_begin();
  AnnotateIgnoreSyncBegin(__FILE__, __LINE__);
}

Hidden::~Hidden() {
  if (--t_hiddenDepth > 0) return;
  AnnotateIgnoreSyncEnd(__FILE__, __LINE__);
  __tsan_ignore_thread_end();
}

Shown::Shown() : m_depth(t_hiddenDepth) {
  if (m_depth == 0) return;
  t_hiddenDepth = 0;
  AnnotateIgnoreSyncEnd(__FILE__, __LINE__);
  __tsan_ignore_thread_end();
}

Shown::~Shown() {
  if (m_depth == 0) return;
  __tsan_ignore_thread_begin();
  AnnotateIgnoreSyncBegin(__FILE__, __LINE__);
  t_hiddenDepth = m_depth;
}

void Release(const void* object) {
  Declared([object] { __tsan_release(Address(object)); });
}

void Acquire(const void* object) {
  Declared([object] { __tsan_acquire(Address(object)); });
}

void MutexCreated(const void* mutex) {
  Declared([mutex] { __tsan_mutex_create(Address(mutex), __tsan_mutex_write_reentrant); });
}

void MutexWillLock(const void* mutex, bool tryOnly) {
  SThreadMutexes& mine = ThreadMutexes();
  // A mutex taken again is declared as it was first.
  auto held = mine.held.find(mutex);
  const bool followed = held != mine.held.end() ? held->second.followed : mine.followed < kFollowedMutexes;
  mine.taking[mutex] = followed;
  if (!followed) return;
  const unsigned flags = __tsan_mutex_write_reentrant | (tryOnly ? __tsan_mutex_try_lock : 0);
  Declared([mutex, flags] { __tsan_mutex_pre_lock(Address(mutex), flags); });
}

void MutexLockEnded(const void* mutex, bool tryOnly, bool taken) {
  SThreadMutexes& mine = ThreadMutexes();
  auto taking = mine.taking.find(mutex);
  const bool followed = taking == mine.taking.end() || taking->second;
  if (taking != mine.taking.end()) mine.taking.erase(taking);
  if (taken) {
    SHeldMutex& held = mine.held[mutex];
    if (held.depth++ == 0) {
      held.followed = followed;
      if (followed) ++mine.followed;
    }
  }
  ForgetThreadMutexesWhenNone();
  if (!followed) {
    if (taken) Acquire(mutex);
    return;
  }
  unsigned flags = __tsan_mutex_write_reentrant | (tryOnly ? __tsan_mutex_try_lock : 0);
  if (!taken) flags |= __tsan_mutex_try_lock_failed;
  Declared([mutex, flags] { __tsan_mutex_post_lock(Address(mutex), flags, 0); });
}

void MutexWillUnlock(const void* mutex, bool allLevels) {
  SThreadMutexes& mine = ThreadMutexes();
  bool followed = true;
  auto held = mine.held.find(mutex);
  if (held != mine.held.end()) {
    followed = held->second.followed;
    if (allLevels || --held->second.depth == 0) {
      if (followed) --mine.followed;
      mine.held.erase(held);
    }
  }
  ForgetThreadMutexesWhenNone();
  if (!followed) {
    Release(mutex);
    return;
  }
  const unsigned flags = allLevels ? __tsan_mutex_recursive_unlock : 0;
  Declared([mutex, flags] {
    __tsan_mutex_pre_unlock(Address(mutex), flags);
    __tsan_mutex_post_unlock(Address(mutex), 0);
  });
}

}  // namespace win32::sanitizer

#endif
