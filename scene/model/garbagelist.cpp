#include "garbagelist.h"

#include <atomic>
#include <exception>

#include <lock_order.h>
#include <tracelog.h>

#include "frame.h"

CFDOGarbageList g_FDOGarbageList;
CNewFrameList g_newFrameList;

namespace {

// A leaf of the lock order: it guards the map of freed addresses alone.
constexpr lockorder::SLockClass kFreedLock{.rank = lockorder::ERank::eLeaf, .what = "the freed objects' map"};

}  // namespace

// ---------------------------------------------------------------------------
// CFDOGarbageList

CFDOGarbageList::CFDOGarbageList() : m_queue(10), m_freed(10) {
  ClearContent();
  Initialize();
}

CFDOGarbageList::~CFDOGarbageList() { DestroyContent(); }

void CFDOGarbageList::ClearContent() {
  m_lock = nullptr;
  m_lockValid = false;
}

void CFDOGarbageList::Initialize() {
  DestroyContent();
  m_lock = CreateMutexA(nullptr, FALSE, nullptr);
  m_lockValid = m_lock != nullptr;
  m_freed.InitHashTable(1000);
}

void CFDOGarbageList::DestroyContent() {
  DestroyGarbageList();
  if (m_lock) CloseHandle(m_lock);
  ClearContent();
}

bool CFDOGarbageList::LockGarbageList(bool tryLock) {
  if (!m_lockValid || !m_lock) return false;
  if (tryLock) {
    if (!TryLockGarbageList()) throw "Info: Cannot lock the dx file object.";
  } else {
    lockorder::WaitForMutex(m_lock, INFINITE);
  }
  return true;
}

bool CFDOGarbageList::TryLockGarbageList() {
  if (!m_lockValid) return false;
  // An abandoned mutex is acquired all the same.
  DWORD result = lockorder::WaitForMutex(m_lock, 0);
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

void CFDOGarbageList::UnlockGarbageList() {
  if (m_lockValid) lockorder::ReleaseMutexOf(m_lock);
}

void CFDOGarbageList::AddObject(CXFileDataObject* object) {
  bool locked = LockGarbageList(false);
  try {
    m_queue.AddTail(object);
  } catch (...) {
    if (locked) UnlockGarbageList();
    throw;
  }
  if (locked) UnlockGarbageList();
}

void CFDOGarbageList::FreeQueue(EFree mode) {
  if (m_queue.IsEmpty()) return;
  bool locked;
  if (mode == EFree::eTry) {
    locked = TryLockGarbageList();
    if (!locked) return;
  } else {
    locked = LockGarbageList(false);
  }
  try {
    // Each object leaves the queue before it is freed, so that a failure
    // part-way never frees an object twice.
    while (!m_queue.IsEmpty()) {
      CXFileDataObject* object = m_queue.RemoveHead();
      if (!object) continue;
      // Recorded before the memory is released: a data object built at this
      // address afterwards removes the record again.
      {
        lockorder::CGuard guard(m_freedLock, &kFreedLock);
        m_freed.SetAt(object, object->GetUniqueID());
      }
      delete object;
    }
  } catch (CException*) {
    DEBUG_TRACE("\nCException() raised.");
    if (locked) UnlockGarbageList();
    throw;
  } catch (...) {
    if (locked) UnlockGarbageList();
    throw;
  }
  if (locked) UnlockGarbageList();
}

void CFDOGarbageList::DestroyGarbageList() { FreeQueue(EFree::eWait); }

void CFDOGarbageList::TryDestroyGarbageList() { FreeQueue(EFree::eTry); }

bool CFDOGarbageList::IsDeleted(CXFileDataObject* object) {
  lockorder::CGuard guard(m_freedLock, &kFreedLock);
  void* id = nullptr;
  return m_freed.Lookup(object, id);
}

void CFDOGarbageList::ForgetAddress(CXFileDataObject* object) {
  lockorder::CGuard guard(m_freedLock, &kFreedLock);
  m_freed.RemoveKey(object);
}

// ---------------------------------------------------------------------------
// CDeletedObjects, CDeferredFreeing

namespace {

thread_local CDeferredFreeing* t_deferredFreeing = nullptr;

}  // namespace

CDeletedObjects::~CDeletedObjects() {
  for (CChildObject* entry : m_entries) delete entry;
  for (CXFileDataObject* object : m_objects) delete object;
  m_along.clear();
}

std::vector<CXFileDataObject*> CDeletedObjects::GetGoingObjects() const {
  std::vector<CXFileDataObject*> going;
  CDataObjectSet seen;
  std::function<void(CXFileDataObject*)> gather = [&](CXFileDataObject* object) {
    if (!object || !seen.insert(object).second) return;
    going.push_back(object);
    CChildObjectList& children = object->GetChildObjectList();
    for (POSITION pos = children.GetHeadPosition(); pos;) {
      CChildObject* entry = children.GetNext(pos);
      if (!entry->IsReference()) gather(entry->GetXfileDataObject());
    }
  };
  for (CChildObject* entry : m_entries)
    if (!entry->IsReference()) gather(entry->GetXfileDataObject());
  for (CXFileDataObject* object : m_objects) gather(object);
  return going;
}

CDeferredFreeing::CDeferredFreeing(CHandOver handOver)
    : m_kept(std::make_unique<CDeletedObjects>()), m_handOver(std::move(handOver)), m_previous(t_deferredFreeing) {
  t_deferredFreeing = this;
}

CDeferredFreeing::~CDeferredFreeing() {
  t_deferredFreeing = m_previous;
  if (!m_kept->IsEmpty() && m_handOver) m_handOver(std::move(m_kept));
}

CDeferredFreeing* CDeferredFreeing::Current() { return t_deferredFreeing; }

void FreeDataObject(CXFileDataObject* object) {
  if (CDeferredFreeing* freeing = CDeferredFreeing::Current())
    freeing->GetKept().KeepObject(object);
  else
    delete object;
}

void FreeChildEntry(CChildObject* entry) {
  if (CDeferredFreeing* freeing = CDeferredFreeing::Current())
    freeing->GetKept().KeepEntry(entry);
  else
    delete entry;
}

// ---------------------------------------------------------------------------
// Freeing in the background

namespace {

// A leaf of the lock order: it guards the list of threads alone; they are
// waited for outside it.
constexpr lockorder::SLockClass kBackgroundFreeingLock{.rank = lockorder::ERank::eLeaf,
                                                       .what = "the threads freeing in the background"};

struct SBackgroundFreeing {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> ended;
};

struct SBackgroundFreeings {
  std::mutex mutex;
  std::vector<SBackgroundFreeing> running;

  // The program's end waits for what is still being freed.
  ~SBackgroundFreeings() { Finish(); }

  void Finish() {
    std::vector<SBackgroundFreeing> waited;
    {
      lockorder::CGuard guard(mutex, &kBackgroundFreeingLock);
      waited.swap(running);
    }
    if (waited.empty()) return;
    // A freeing thread takes no lock that another thread holds: only the
    // objects' own, which nothing else names.
    lockorder::WillWaitForThread(lockorder::EThreadWait::eHelperEnd);
    for (SBackgroundFreeing& freeing : waited) freeing.thread.join();
  }
};

SBackgroundFreeings& BackgroundFreeings() {
  static SBackgroundFreeings freeings;
  return freeings;
}

}  // namespace

void FreeInBackground(std::unique_ptr<CDeletedObjects> deleted) {
  if (!deleted || deleted->IsEmpty()) return;
  SBackgroundFreeings& freeings = BackgroundFreeings();
  std::vector<std::thread> ended;
  {
    lockorder::CGuard guard(freeings.mutex, &kBackgroundFreeingLock);
    // Those that have ended are joined outside the lock, without a wait.
    for (auto it = freeings.running.begin(); it != freeings.running.end();) {
      if (it->ended->load()) {
        ended.push_back(std::move(it->thread));
        it = freeings.running.erase(it);
      } else {
        ++it;
      }
    }
    try {
      // The thread's entry has its room before the thread takes the objects,
      // so that nothing after that can throw.
      freeings.running.reserve(freeings.running.size() + 1);
      auto end = std::make_shared<std::atomic<bool>>(false);
      std::thread thread([objects = std::move(deleted), end]() mutable {
        objects.reset();
        end->store(true);
      });
      freeings.running.push_back(SBackgroundFreeing{std::move(thread), std::move(end)});
    } catch (const std::exception&) {
      // No thread (or no memory for its entry): deleted, if the thread did
      // not take it, goes below.
    }
  }
  for (std::thread& thread : ended) thread.join();
  deleted.reset();
}

void FinishBackgroundFreeing() { BackgroundFreeings().Finish(); }

// ---------------------------------------------------------------------------
// CNewFrame, CNewFrameList

void CNewFrame::DeleteFrame() {
  if (!m_frame) return;
  delete m_frame;
  m_frame = nullptr;
}

void CNewFrameList::AddObject(CFrame* frame, CFrame* parent, EChildObjectType type) {
  if (!parent) return;
  CNewFrame record(frame, parent, type);
  m_queue.AddTail(record);
}

void CNewFrameList::ProcessList() {
  while (!m_queue.IsEmpty()) {
    CNewFrame& record = m_queue.GetHead();
    CFrame* frame = record.GetFrame();
    CFrame* parent = record.GetParentFrame();
    if (!parent) {
      record.DeleteFrame();
      m_queue.RemoveHead();
      continue;
    }
    // A record whose attachment fails stays queued for the next call.
    D3DXMATRIX world;
    D3DXMATRIX local = frame->GetTransformMatrix(false);
    D3DXMatrixMultiply(&world, &local, parent->GetWorldTransform());
    frame->SetWorldTransform(&world, false);
    // A parent that has gone meanwhile gives the frame back, which is freed.
    const bool taken = parent->AddChildRenderFrame(record.GetType(), frame, false);
    if (!taken) record.DeleteFrame();
    m_queue.RemoveHead();
    if (taken) frame->ComputeAncestorsBoundingObjects(false, false, false);
  }
}
