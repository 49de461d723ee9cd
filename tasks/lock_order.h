// The order in which a thread takes the document's locks (docs/jobs.md,
// "Lock order"), checked where it is kept. In the debug builds every thread
// keeps the locks it holds, each with the place of its take; each wait for a
// lock (a try, time-out 0, waits for nothing and is free) is checked against
// them, and a wait that breaks the order ends the program, naming both locks,
// their objects and the place of each take. In a release build the checker
// is compiled out: the calls below are empty and the lock classes that owners
// keep take no room.
#pragma once

#include <windows.h>

#include <mutex>

#ifndef NDEBUG
#define VOREVER_LOCK_ORDER 1
#endif

namespace lockorder {

// Each lock's rank. A thread waits only for a lock whose rank comes after
// that of every lock it holds, with two kinds of locks that wait for their
// like: frames, but never for an ancestor of a frame that the thread holds,
// and the data objects that a frame holds before the buffers (a mesh and its
// parts, a copy and its source), which are not ordered among themselves.
// Nothing is waited for under a leaf.
// The unranked locks (the lists of documents and views, the threads
// manager's, a job's own, the tree view's, the trace file's, the display
// options', the garbage list's) stand outside the order.
enum class ERank : unsigned char {
  eUnranked,
  // 1. The .3ds toolkit's copies, process-wide: the exchange library's, then
  // the scene library's, each held for a whole import, export or copy.
  eExchangeToolkit,
  eSceneToolkit,
  // Then the selection: the document's selected frame, its selected
  // progressive mesh, then the world's selection (the hit frame's).
  eFrameSelection,
  ePMeshSelection,
  eHitSelection,
  // 2. The world's lists, neither waited for while the other is held.
  eWorldList,
  // 3. A set, then its animations.
  eAnimationSet,
  eAnimation,
  // 4. Frames, parent before child.
  eFrame,
  // 5. What a frame holds (its meshes, shapes, transform and the rest of the
  // data objects, in no order among themselves); a mesh, then its buffers,
  // then its skin weights one at a time.
  eFrameContent,
  eMeshBuffers,
  eSkinWeights,
  // 6. Leaves.
  eLeaf,
};

// What a kind of lock guards: its rank and how the report names it.
struct SLockClass {
  ERank rank = ERank::eUnranked;
  // "frame", "box", "the world's animation-set list", ...
  const char* what = nullptr;
  // The object's name, read while it lives; NULL when it has none.
  const char* (*name)(const void* object) = nullptr;
  // For data objects: whether the object is in its own destruction, read on
  // the thread that destroys it. Nobody else reaches such an object, so its
  // destroyer waits for its lock beside whatever it holds.
  bool (*going)(const void* object) = nullptr;
  // A lock of the process that the jobs of every document wait for (the
  // toolkit's): a thread that holds it waits for no other thread (a pause
  // point, a job's end) but where the table says why every wait for the
  // lock sees its stop.
  bool everyDocument = false;
};

// One lock at its take: id names the lock itself (the owner's handle of a
// Win32 mutex, the address of another lock) and is the same for every way it
// is taken; object is what it guards (may be NULL). objectMayGo is set for a
// lock held through a handle of its own, which outlives its object: the
// checker reads nothing of such an object.
struct SLock {
  const void* id = nullptr;
  const SLockClass* lockClass = nullptr;
  const void* object = nullptr;
  bool objectMayGo = false;
};

// The waits that break the order where they cannot deadlock. Each has one
// entry in the table of lock_order.cpp, with the ranks it lets a thread wait
// for beside which ranks held, and the reason; the place that makes such a
// wait names its entry for its scope (CExempt).
enum class EExempt : unsigned char {
  // A save, and a substitution of references, walk everything below a frame
  // that they hold, its sets and animations too.
  eWalkBelowAFrame,
  // The holders that a deletion asks to let go make new objects under its
  // locks, and its walks meet them: the waits for those objects' locks alone
  // (Made), not for any other lock of their rank.
  eNewUnderADeletion,
  // An import or an export of a .3ds file holds the toolkit across its pause
  // points: every wait for the toolkit sees its stop.
  eToolkitAcrossPauses,
  // A teardown on the main thread once the jobs that could hold what it
  // takes have ended (a document's destruction, a world that goes for
  // good): the main thread, which only tries the document's locks of the
  // order elsewhere, waits for them there.
  eTeardownAfterTheJobs,
};

// The waits for another thread: the main thread, which alone gives back the
// jobs' pause, runs a call that a job hands it and answers a job's message
// box (a job's pause point, RunOnMainThread, MessageBoxA off the main
// thread); the end of a job's thread, which was told to stop
// (KillThread, the batch's wait for its job); the end of a thread that takes
// none of the locks (the read-ahead's reader).
enum class EThreadWait : unsigned char {
  eMainThread,
  eJobEnd,
  eHelperEnd,
};

#ifdef VOREVER_LOCK_ORDER

// Before a wait for lock on the calling thread: ends the program when a lock
// that the thread holds forbids it, or when the main thread waits for a lock
// of the order but a leaf, which it only tries, outside a teardown scope
// (eTeardownAfterTheJobs). A lock the thread holds already is taken again
// without a wait and is no breach, nor is an object's own lock in its
// destruction on the main thread.
void WillWait(const SLock& lock);
// After the thread took lock (by a wait or a try).
void Taken(const SLock& lock);
// The calling thread holds the lock named id through a handle of its own
// (objectMayGo) and has found its object alive, which no other thread frees
// while the lock is held (a frame found in the world again: a deletion takes
// every lock of the world). Until the lock is let go the checker reads the
// object as that of a lock held by its object's own name for it: it climbs
// from such a frame.
void HeldAlive(const void* id);
// Before the thread gives up one level of the lock named id.
void Released(const void* id);
// Before a wait of the calling thread for another thread: ends the program
// when a lock that the thread holds forbids it. What the other thread may
// wait for meanwhile decides: the main thread waits for the leaves and the
// locks outside the order; a job, for any lock that is not given up at its
// stop; any thread, for a lock of every document.
void WillWaitForThread(EThreadWait wait);
// How many locks the calling thread holds (levels of one lock count once).
int HeldCount();

// The parent of each frame in the render hierarchy, as the checker keeps it
// for the rule that no frame is waited for while a frame below it is held:
// each frame tells every change of its parent (NULL: none) and that it
// goes. The checker keeps the record under a lock of its own and
// reads nothing of the frames, so that it climbs above the frames that the
// thread holds, whose parents may change, or which may go, meanwhile.
void FrameParent(const void* frame, const void* parent);
void FrameGone(const void* frame);

// The calling thread has made the lock named id (a new object's). Within a
// scope of eNewUnderADeletion the thread may wait for it; the scope forgets
// it when it ends.
void Made(const void* id);

// While it lives, the calling thread makes the waits of its entry.
class CExempt {
 public:
  explicit CExempt(EExempt entry);
  ~CExempt();
  CExempt(const CExempt&) = delete;
  CExempt& operator=(const CExempt&) = delete;

 private:
  EExempt m_entry;
};

// The class of a lock, kept beside it by its owner.
class CLockClass {
 public:
  constexpr CLockClass(const SLockClass* lockClass = nullptr) : m_class(lockClass) {}
  const SLockClass* Get() const { return m_class; }

 private:
  const SLockClass* m_class;
};

#else

inline void WillWait(const SLock&) {}
inline void Taken(const SLock&) {}
inline void HeldAlive(const void*) {}
inline void Released(const void*) {}
inline void WillWaitForThread(EThreadWait) {}
inline int HeldCount() { return 0; }
inline void FrameParent(const void*, const void*) {}
inline void FrameGone(const void*) {}
inline void Made(const void*) {}

class CExempt {
 public:
  explicit CExempt(EExempt) {}
  CExempt(const CExempt&) = delete;
  CExempt& operator=(const CExempt&) = delete;
};

class CLockClass {
 public:
  constexpr CLockClass(const SLockClass* = nullptr) {}
  const SLockClass* Get() const { return nullptr; }
};

#endif

// WaitForSingleObject on a Win32 mutex, told to the checker: a wait
// (milliseconds not 0) is checked first, a take is recorded.
inline DWORD WaitForMutex(HANDLE mutex, DWORD milliseconds, const SLock& lock) {
  if (milliseconds != 0) WillWait(lock);
  const DWORD result = WaitForSingleObject(mutex, milliseconds);
  if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) Taken(lock);
  return result;
}

// ReleaseMutex, told to the checker; lock names the mutex as at its take.
inline BOOL ReleaseMutexOf(HANDLE mutex, const SLock& lock) {
  Released(lock.id);
  return ReleaseMutex(mutex);
}

// The same for a Win32 mutex outside the order.
inline DWORD WaitForMutex(HANDLE mutex, DWORD milliseconds) {
  return WaitForMutex(mutex, milliseconds, SLock{mutex, nullptr, nullptr, false});
}
inline BOOL ReleaseMutexOf(HANDLE mutex) { return ReleaseMutexOf(mutex, SLock{mutex, nullptr, nullptr, false}); }

// A C++ library mutex held for a scope, told to the checker as lockClass's
// lock of object: a wait is checked first, a try (std::try_to_lock) waits for
// nothing; the take is recorded, and the release.
class CGuard {
 public:
  CGuard(std::mutex& mutex, const SLockClass* lockClass, const void* object = nullptr)
      : m_mutex(mutex), m_lock{&mutex, lockClass, object, false}, m_held(true) {
    WillWait(m_lock);
    m_mutex.lock();
    Taken(m_lock);
  }
  CGuard(std::mutex& mutex, const SLockClass* lockClass, const void* object, std::try_to_lock_t)
      : m_mutex(mutex), m_lock{&mutex, lockClass, object, false}, m_held(mutex.try_lock()) {
    if (m_held) Taken(m_lock);
  }
  ~CGuard() {
    if (!m_held) return;
    Released(m_lock.id);
    m_mutex.unlock();
  }
  CGuard(const CGuard&) = delete;
  CGuard& operator=(const CGuard&) = delete;

  bool IsHeld() const { return m_held; }

 private:
  std::mutex& m_mutex;
  SLock m_lock;
  bool m_held;
};

}  // namespace lockorder
