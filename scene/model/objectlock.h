// Holds a data object's lock for a scope, so that every way out of an
// operation (a return or a thrown message) releases what it took.
#pragma once

#include <dx_mutex.h>
#include <lock_order.h>
#include <windows.h>

#include <atomic>
#include <memory>

#include "xfiledataobject.h"

class CFrame;

class CObjectLock {
 public:
  // Lock(tryLock, quiet) of the object: a busy object throws unless quiet.
  CObjectLock(CXFileDataObject* object, bool tryLock, bool quiet = false)
      : m_object(object), m_held(object->Lock(tryLock, quiet)) {}
  ~CObjectLock() { Release(); }
  CObjectLock(const CObjectLock&) = delete;
  CObjectLock& operator=(const CObjectLock&) = delete;

  bool IsHeld() const { return m_held; }
  void Release() {
    if (m_held) m_object->Unlock();
    m_held = false;
  }

 private:
  CXFileDataObject* m_object;
  bool m_held;
};

// A lock held or awaited through a handle of its own on it (a data object's
// or a CMutex's), so that the lock outlives its object: whoever holds it
// through this handle may free the object and still let the lock go, and
// whoever waits on it is woken when the object has gone. What is held is let
// go when this goes. The lock order knows the lock by its object's own name
// for it, and reads nothing of the object, which may go meanwhile.
class CLockHandle {
 public:
  // The object's lock, or the CMutex's, duplicated here; one that was never
  // made holds nothing.
  explicit CLockHandle(const CXFileDataObject* object) : CLockHandle(object->GetLockHandle(), object->OrderedLock()) {}
  explicit CLockHandle(const CMutex& mutex) : CLockHandle(mutex.GetHandle(), mutex.OrderedLock()) {}
  ~CLockHandle() {
    Release();
    if (m_handle) CloseHandle(m_handle);
  }
  CLockHandle(const CLockHandle&) = delete;
  CLockHandle& operator=(const CLockHandle&) = delete;

  // Another handle on the same lock, holding nothing.
  std::unique_ptr<CLockHandle> Again() const { return std::unique_ptr<CLockHandle>(new CLockHandle(m_handle, m_order)); }

  bool IsValid() const { return m_handle != nullptr; }
  // One try, on every thread.
  bool TryTake() { return Take(0); }
  // Waits without limit, on every thread.
  void Wait() { Take(INFINITE); }
  void Release() {
    if (m_held) lockorder::ReleaseMutexOf(m_handle, m_order);
    m_held = false;
  }
  // Held, the object is found alive and stays while it is held: the lock
  // order reads it from now on as that of the object's own lock (climbs from
  // a frame) until the lock is let go.
  void HeldAlive() {
    if (m_held) lockorder::HeldAlive(m_order.id);
  }

 private:
  CLockHandle(HANDLE lock, const lockorder::SLock& order) : m_order(order) {
    m_order.objectMayGo = true;
    HANDLE process = GetCurrentProcess();
    if (!lock || !DuplicateHandle(process, lock, process, &m_handle, 0, FALSE, DUPLICATE_SAME_ACCESS))
      m_handle = nullptr;
  }

  bool Take(DWORD milliseconds) {
    if (!m_handle || m_held) return m_held;
    const DWORD result = lockorder::WaitForMutex(m_handle, milliseconds, m_order);
    // An abandoned mutex is owned by the caller all the same.
    m_held = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    return m_held;
  }

  HANDLE m_handle = nullptr;
  lockorder::SLock m_order;
  bool m_held = false;
};

// A frame that the thread lets go of and then takes again, which a deletion
// on another thread may take out of the world, and free, in between (the
// main thread frees at once). Made while the frame cannot go: under its
// lock, or under the lock of a frame of the world below it (a deletion takes
// every lock of the world). It keeps a handle of its own on the frame's
// lock, which outlives the frame, and the frame's mark that the deletion
// sets under that lock (CFrame::SetLeftTheWorld); the frame is read again
// only once Take has found it in the world.
class CFrameRetake {
 public:
  explicit CFrameRetake(CFrame* frame);
  CFrameRetake(const CFrameRetake&) = delete;
  CFrameRetake& operator=(const CFrameRetake&) = delete;

  CFrame* Get() const { return m_frame; }
  // Takes the frame's lock again through the handle: a job thread waits for
  // it, the main thread tries it once, and a busy lock throws busy. True
  // when the frame is in the world and not deleted: it stays while this
  // holds it, and the lock order climbs from it as from a frame held by its
  // own lock. False when it has gone, or is deleted: nothing of it is read.
  bool Take(const char* busy);
  void Release() { m_lock.Release(); }

 private:
  CFrame* m_frame;
  std::shared_ptr<const std::atomic<bool>> m_leftTheWorld;
  CLockHandle m_lock;
};
