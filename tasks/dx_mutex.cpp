/*
 * Wraps a Win32 mutex whose waits and releases go through lockorder with the lock's class. A copy
 * duplicates the handle, so each object closes its own. Whether the caller is the MFC
 * application's thread decides whether Trylock tries once or blocks.
 */
#include "dx_mutex.h"

#include <afxwin.h>

bool IsMainThread() {
  CWinThread* thread = AfxGetThread();
  CWinThread* app = AfxGetApp();
  // False when there is no MFC thread or application object, so such a thread is treated as a job
  // thread.
  return thread != NULL && app != NULL && thread->m_nThreadID == app->m_nThreadID;
}

namespace {

// A wait that finds the mutex abandoned by its ended owner also acquires it.
bool Acquired(DWORD waitResult) { return waitResult == WAIT_OBJECT_0 || waitResult == WAIT_ABANDONED; }

}  // namespace

CMutex::CMutex() { ClearContent(); }

CMutex::CMutex(const CMutex& other) {
  ClearContent();
  CopyFrom(other);
}

CMutex& CMutex::operator=(const CMutex& other) {
  if (this != &other) {
    DestroyContent();
    CopyFrom(other);
  }
  return *this;
}

CMutex::~CMutex() { DestroyContent(); }

void CMutex::CopyFrom(const CMutex& other) {
  // Copying a never-created mutex leaves the copy uncreated, and its Lock and Unlock do nothing.
  if (other.m_hMutex == NULL) return;
  HANDLE process = GetCurrentProcess();
  if (DuplicateHandle(process, other.m_hMutex, process, &m_hMutex, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    m_bValid = other.m_bValid;
    m_lockClass = other.m_lockClass;
  } else {
    // After a failed duplicate, m_bValid is still false from clearing, so the copy acts as
    // uncreated.
    m_hMutex = NULL;
  }
}

void CMutex::ClearContent() {
  m_hMutex = NULL;
  m_bValid = false;
}

void CMutex::DestroyContent() {
  if (m_hMutex != NULL) {
    m_bValid = false;
    CloseHandle(m_hMutex);
  }
  ClearContent();
}

void CMutex::Initialize(const lockorder::SLockClass* lockClass) {
  DestroyContent();
  // Unnamed and not owned at creation, so the first Lock takes it.
  m_hMutex = CreateMutexA(NULL, FALSE, NULL);
  if (m_hMutex == NULL) throw "\nError: Failed to create a mutex object.";
  m_bValid = true;
  m_lockClass = lockClass;
}

void CMutex::Lock() {
  if (m_bValid) lockorder::WaitForMutex(m_hMutex, INFINITE, OrderedLock());
}

void CMutex::Unlock() {
  if (m_bValid) lockorder::ReleaseMutexOf(m_hMutex, OrderedLock());
}

bool CMutex::Trylock() {
  if (!m_bValid) return false;
  // A timeout of 0 makes a single try; WAIT_TIMEOUT gives false.
  if (IsMainThread()) return Acquired(lockorder::WaitForMutex(m_hMutex, 0, OrderedLock()));
  // On a job thread the wait's result is not checked, and the call reports true.
  lockorder::WaitForMutex(m_hMutex, INFINITE, OrderedLock());
  return true;
}

// An uncreated mutex counts as taken, like Trylock's false never arising for a caller that holds
// nothing.
bool CMutex::TryLockNow() { return !m_bValid || Acquired(lockorder::WaitForMutex(m_hMutex, 0, OrderedLock())); }

bool CMutex::Lock(bool tryOnly, bool noThrow) {
  if (!tryOnly) {
    Lock();
    return true;
  }
  if (Trylock()) return true;
  // The thrown string is the one CMutexLock's noThrow false passes on.
  if (!noThrow) throw "Info: Cannot lock the CMutex object.";
  return false;
}
