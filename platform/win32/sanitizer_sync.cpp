// What ThreadSanitizer is told about the Win32 layer (see sanitizer_sync.h).
#include "sanitizer_sync.h"

#ifdef VOREVER_TSAN

#include <sanitizer/tsan_interface.h>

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
  const unsigned flags = __tsan_mutex_write_reentrant | (tryOnly ? __tsan_mutex_try_lock : 0);
  Declared([mutex, flags] { __tsan_mutex_pre_lock(Address(mutex), flags); });
}

void MutexLockEnded(const void* mutex, bool tryOnly, bool taken) {
  unsigned flags = __tsan_mutex_write_reentrant | (tryOnly ? __tsan_mutex_try_lock : 0);
  if (!taken) flags |= __tsan_mutex_try_lock_failed;
  Declared([mutex, flags] { __tsan_mutex_post_lock(Address(mutex), flags, 0); });
}

void MutexWillUnlock(const void* mutex, bool allLevels) {
  const unsigned flags = allLevels ? __tsan_mutex_recursive_unlock : 0;
  Declared([mutex, flags] {
    __tsan_mutex_pre_unlock(Address(mutex), flags);
    __tsan_mutex_post_unlock(Address(mutex), 0);
  });
}

}  // namespace win32::sanitizer

#endif
