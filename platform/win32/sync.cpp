// Mutexes, events and the waits on every kernel object.
#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <chrono>
#include <map>
#include <mutex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernelobj.h"
#include "sanitizer_sync.h"
#include "waithook.h"

namespace win32 {

Kernel& TheKernel() {
  static Kernel* kernel = new Kernel;
  return *kernel;
}

HANDLE AddHandleLocked(Kernel& kernel, std::shared_ptr<KernelObject> object) {
  std::uintptr_t id = kernel.nextHandle++;
  kernel.handles.emplace(id, std::move(object));
  return reinterpret_cast<HANDLE>(id << 2);
}

void KernelObject::ListWaitLocked(WaitLink& link, std::condition_variable& wake) noexcept {
  link.wake = &wake;
  link.previous = nullptr;
  link.next = m_firstWait;
  if (m_firstWait) m_firstWait->previous = &link;
  m_firstWait = &link;
}

void KernelObject::UnlistWaitLocked(WaitLink& link) noexcept {
  (link.previous ? link.previous->next : m_firstWait) = link.next;
  if (link.next) link.next->previous = link.previous;
}

DWORD KernelObject::CountListedWaitsLocked() const noexcept {
  DWORD count = 0;
  for (const WaitLink* link = m_firstWait; link; link = link->next) ++count;
  return count;
}

void WakeWaitersLocked(KernelObject& object) {
  for (WaitLink* link = object.m_firstWait; link; link = link->next) link->wake->notify_one();
}

std::shared_ptr<KernelObject> FindHandleLocked(Kernel& kernel, HANDLE handle) {
  auto found = kernel.handles.find(reinterpret_cast<std::uintptr_t>(handle) >> 2);
  if (found == kernel.handles.end() || (reinterpret_cast<std::uintptr_t>(handle) & 3) != 0) return nullptr;
  return found->second;
}

namespace {

class Mutex;

// Under the kernel lock: the mutexes that each thread owns, each knowing its
// place, so that a thread's end abandons its own without a look at every
// handle of the process (which, with a kernel object for each object of a
// large scene, held every thread up for a good part of a second).
std::unordered_map<DWORD, std::vector<Mutex*>>& OwnedMutexes() {
  static auto* owned = new std::unordered_map<DWORD, std::vector<Mutex*>>;
  return *owned;
}

// Under the kernel lock: room in the list of thread for more mutexes, made
// before it takes any of them, so that taking them allocates nothing and
// cannot fail half way. Only thread adds to its list, and the list keeps its
// room when mutexes leave it.
void MakeRoomToOwnLocked(DWORD thread, std::size_t more) {
  if (more == 0) return;
  std::vector<Mutex*>& owned = OwnedMutexes()[thread];
  if (owned.capacity() - owned.size() < more) owned.reserve(std::max(owned.size() + more, 2 * owned.capacity()));
}

class Mutex final : public KernelObject, public std::enable_shared_from_this<Mutex> {
 public:
  // The last handle closed while a thread owns it (its handles are all
  // gone: no other thread takes it meanwhile). For the sanitizer, as if the
  // owner had let it go, when it is the thread closing it.
  ~Mutex() override {
    if (m_owner.load(std::memory_order_relaxed) == 0) return;
    std::lock_guard lock(TheKernel().lock);
    const DWORD owner = m_owner.load(std::memory_order_relaxed);
    if (owner == 0) return;
    if (owner == GetCurrentThreadId()) sanitizer::MutexWillUnlock(this, true);
    LeaveOwnerLocked(owner);
  }
  bool IsSignalledFor(DWORD thread) const override {
    const DWORD owner = m_owner.load(std::memory_order_relaxed);
    return owner == 0 || owner == thread;
  }
  DWORD Holder() const override { return m_owner.load(std::memory_order_relaxed); }
  bool OwnedBy(DWORD thread) const { return m_owner.load(std::memory_order_relaxed) == thread && m_count > 0; }
  bool Acquire(DWORD thread) override {
    if (m_owner.load(std::memory_order_relaxed) == thread) {
      ++m_count;
      return false;
    }
    // The taker made room first (MakeRoomToOwnLocked).
    const auto list = OwnedMutexes().find(thread);
    assert(list != OwnedMutexes().end() && list->second.size() < list->second.capacity());
    std::vector<Mutex*>& owned = list->second;
    owned.push_back(this);
    m_slot = owned.size() - 1;
    m_owner.store(thread, std::memory_order_relaxed);
    m_count = 1;
    bool abandoned = m_abandoned;
    m_abandoned = false;
    return abandoned;
  }
  // False when thread does not own it.
  bool Release(DWORD thread) {
    if (m_owner.load(std::memory_order_relaxed) != thread || m_count == 0) return false;
    if (--m_count == 0) {
      LeaveOwnerLocked(thread);
      m_owner.store(0, std::memory_order_relaxed);
    }
    return true;
  }
  // The owner's list is gone with the owner: abandoned.
  bool Abandon(DWORD thread) {
    if (m_owner.load(std::memory_order_relaxed) != thread) return false;
    m_owner.store(0, std::memory_order_relaxed);
    m_count = 0;
    m_abandoned = true;
    return true;
  }

 private:
  // Out of the list of owner, when it has one still.
  void LeaveOwnerLocked(DWORD owner) {
    auto list = OwnedMutexes().find(owner);
    if (list == OwnedMutexes().end()) return;
    std::vector<Mutex*>& owned = list->second;
    assert(m_slot < owned.size() && owned[m_slot] == this);
    owned[m_slot] = owned.back();
    owned[m_slot]->m_slot = m_slot;
    owned.pop_back();
  }

  // Written under the kernel lock; read without it where only the owner, or
  // the last holder of the object, can have written it.
  std::atomic<DWORD> m_owner{0};
  DWORD m_count = 0;
  std::size_t m_slot = 0;  // in the owner's list
  bool m_abandoned = false;
};

class Event final : public KernelObject {
 public:
  Event(bool manualReset, bool signalled) : m_manualReset(manualReset), m_signalled(signalled) {}
  bool IsSignalledFor(DWORD) const override { return m_signalled; }
  bool Acquire(DWORD) override {
    if (!m_manualReset) m_signalled = false;
    return false;
  }
  void Set(bool signalled) {
    if (signalled) sanitizer::Release(this);
    m_signalled = signalled;
  }

 private:
  bool m_manualReset;
  bool m_signalled;
};

template <class T>
std::shared_ptr<T> FindLocked(Kernel& kernel, HANDLE handle) {
  return std::dynamic_pointer_cast<T>(FindHandleLocked(kernel, handle));
}

HANDLE CreateObject(LPCSTR name, std::shared_ptr<KernelObject> object) {
  if (name) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  Kernel& kernel = TheKernel();
  std::lock_guard lock(kernel.lock);
  return AddHandleLocked(kernel, std::move(object));
}

// The hooks of the threads that have one, each thread's its own.
struct WaitHookRecords {
  std::mutex lock;
  std::map<DWORD, std::pair<BlockingWaitHook, void*>> hooks;
};

WaitHookRecords& TheWaitHooks() {
  static WaitHookRecords* records = new WaitHookRecords;
  return *records;
}

// The hook of thread, or NULL. What the thread that set the hook did before
// (making its context) happens before the hook's calls.
BlockingWaitHook WaitHookOf(DWORD thread, void*& context) {
  WaitHookRecords& records = TheWaitHooks();
  std::lock_guard lock(records.lock);
  const auto found = records.hooks.find(thread);
  if (found == records.hooks.end()) return nullptr;
  sanitizer::Acquire(&records);
  context = found->second.second;
  return found->second.first;
}

}  // namespace

void SetBlockingWaitHook(DWORD thread, BlockingWaitHook hook, void* context) {
  WaitHookRecords& records = TheWaitHooks();
  std::lock_guard lock(records.lock);
  if (hook) {
    sanitizer::Release(&records);
    records.hooks[thread] = {hook, context};
  } else {
    records.hooks.erase(thread);
  }
}

BlockingWaitHook GetBlockingWaitHook(DWORD thread, void** context) {
  void* found = nullptr;
  BlockingWaitHook hook = WaitHookOf(thread, found);
  if (context) *context = found;
  return hook;
}

DWORD CountListedWaits(HANDLE handle) {
  sanitizer::Hidden hidden;
  Kernel& kernel = TheKernel();
  std::lock_guard lock(kernel.lock);
  // Looked at in place: no reference to it is dropped under the lock.
  auto found = kernel.handles.find(reinterpret_cast<std::uintptr_t>(handle) >> 2);
  if (found == kernel.handles.end() || (reinterpret_cast<std::uintptr_t>(handle) & 3) != 0) return 0;
  return found->second->CountListedWaitsLocked();
}

void AbandonMutexesOf(DWORD thread) {
  // On the ending thread itself, so what it owns cannot change between the
  // two looks: the sanitizer hears of the unlocks before other threads can
  // take the mutexes.
  sanitizer::Hidden hidden;
  Kernel& kernel = TheKernel();
  std::vector<std::shared_ptr<Mutex>> owned;
  {
    std::lock_guard lock(kernel.lock);
    auto list = OwnedMutexes().find(thread);
    if (list == OwnedMutexes().end()) return;
    // One whose last handle is being closed leaves the list itself. Room is
    // made first: no reference taken here is dropped under the lock.
    owned.reserve(list->second.size());
    for (Mutex* mutex : list->second)
      if (std::shared_ptr<Mutex> alive = mutex->weak_from_this().lock()) owned.push_back(std::move(alive));
  }
  for (auto& mutex : owned) sanitizer::MutexWillUnlock(mutex.get(), true);
  std::lock_guard lock(kernel.lock);
  OwnedMutexes().erase(thread);
  for (auto& mutex : owned) {
    if (mutex->Abandon(thread)) WakeWaitersLocked(*mutex);
  }
}

}  // namespace win32

using namespace win32;

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  sanitizer::Hidden hidden;
  if (name) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  DWORD me = GetCurrentThreadId();
  auto mutex = std::make_shared<Mutex>();
  sanitizer::MutexCreated(mutex.get());
  HANDLE handle = nullptr;
  {
    Kernel& kernel = TheKernel();
    std::lock_guard lock(kernel.lock);
    if (initialOwner) MakeRoomToOwnLocked(me, 1);
    handle = AddHandleLocked(kernel, mutex);
    if (initialOwner) mutex->Acquire(me);
  }
  if (initialOwner) {
    // No other thread has the handle yet.
    sanitizer::MutexWillLock(mutex.get(), true);
    sanitizer::MutexLockEnded(mutex.get(), true, true);
  }
  return handle;
}

BOOL ReleaseMutex(HANDLE handle) {
  // Only the owner changes what it owns: the mutex is checked, the
  // sanitizer told of the unlock, and then the mutex let go.
  sanitizer::Hidden hidden;
  DWORD me = GetCurrentThreadId();
  Kernel& kernel = TheKernel();
  std::shared_ptr<Mutex> mutex;
  {
    std::lock_guard lock(kernel.lock);
    mutex = FindLocked<Mutex>(kernel, handle);
    if (!mutex) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (!mutex->OwnedBy(me)) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
  }
  sanitizer::MutexWillUnlock(mutex.get(), false);
  std::lock_guard lock(kernel.lock);
  if (mutex->Release(me) && mutex->Holder() == 0) WakeWaitersLocked(*mutex);
  return TRUE;
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  sanitizer::Hidden hidden;
  return CreateObject(name, std::make_shared<Event>(manualReset != FALSE, initialState != FALSE));
}

namespace {

BOOL SetEventState(HANDLE handle, bool signalled) {
  Kernel& kernel = TheKernel();
  sanitizer::Hidden hidden;
  std::lock_guard lock(kernel.lock);
  auto event = FindLocked<Event>(kernel, handle);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  event->Set(signalled);
  if (signalled) WakeWaitersLocked(*event);
  return TRUE;
}

}  // namespace

BOOL SetEvent(HANDLE handle) { return SetEventState(handle, true); }
BOOL ResetEvent(HANDLE handle) { return SetEventState(handle, false); }

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

namespace {

// A blocked wait's listing with each of its objects, and the wake that their
// changes notify. Its links are made with it, on the wait's stack, so that the
// listing allocates nothing; it is taken out again, under the kernel lock, on
// every way out of the wait, a throw of the wait hook (which runs while the
// lock is let go) included.
class CWaitListing {
 public:
  CWaitListing(std::unique_lock<std::mutex>& lock, const std::shared_ptr<KernelObject>* objects, DWORD count)
      : m_lock(lock), m_objects(objects), m_count(count) {}
  ~CWaitListing() {
    if (!m_listed) return;
    if (!m_lock.owns_lock()) m_lock.lock();
    for (DWORD i = 0; i < m_count; ++i) m_objects[i]->UnlistWaitLocked(m_links[i]);
  }
  CWaitListing(const CWaitListing&) = delete;
  CWaitListing& operator=(const CWaitListing&) = delete;

  // Under the lock: listed with every object (once), then woken by a change
  // of one of them, or not before deadline; false when the time is up.
  bool Wait(const std::chrono::steady_clock::time_point* deadline) {
    if (!m_listed) {
      for (DWORD i = 0; i < m_count; ++i) m_objects[i]->ListWaitLocked(m_links[i], m_wake);
      m_listed = true;
    }
    if (!deadline) {
      m_wake.wait(m_lock);
      return true;
    }
    return m_wake.wait_until(m_lock, *deadline) == std::cv_status::no_timeout;
  }

 private:
  std::unique_lock<std::mutex>& m_lock;
  const std::shared_ptr<KernelObject>* m_objects;
  const DWORD m_count;
  bool m_listed = false;
  std::condition_variable m_wake;
  std::array<WaitLink, MAXIMUM_WAIT_OBJECTS> m_links;  // each set as it is listed
};

// The hook hears that its wait has ended, having taken what it returns: a
// throw could not give that back, and ends the program, as a throw out of a
// destructor does.
void TellWaitEnded(BlockingWaitHook hook, void* context) noexcept {
  sanitizer::Shown shown;  // the program's own code
  hook(nullptr, 0, context);
}

}  // namespace

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  sanitizer::Hidden hidden;
  const DWORD me = GetCurrentThreadId();
  Kernel& kernel = TheKernel();
  // On the stack: most waits are for one lock that is free.
  std::array<std::shared_ptr<KernelObject>, MAXIMUM_WAIT_OBJECTS> objects;
  std::array<bool, MAXIMUM_WAIT_OBJECTS> isMutex{};
  {
    std::lock_guard lock(kernel.lock);
    std::size_t mutexes = 0;
    for (DWORD i = 0; i < count; ++i) {
      objects[i] = FindHandleLocked(kernel, handles[i]);
      if (!objects[i]) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
      }
      isMutex[i] = typeid(*objects[i]) == typeid(Mutex);  // final, so no cast
      if (isMutex[i]) ++mutexes;
    }
    // What the wait needs of the heap it has before it takes anything or is
    // listed anywhere: room to own each mutex it may take (and, below, the
    // record of the hooks, made by the first wait of the process). Out of
    // memory, it throws there, having done nothing.
    MakeRoomToOwnLocked(me, mutexes);
  }
  const bool tryOnly = milliseconds == 0;
  void* hookContext = nullptr;
  const BlockingWaitHook waitHook = tryOnly ? nullptr : WaitHookOf(me, hookContext);
  // The sanitizer hears of the mutexes the wait may take outside the
  // kernel's lock; a wait that cannot block is a try.
  for (DWORD i = 0; i < count; ++i) {
    if (isMutex[i]) sanitizer::MutexWillLock(objects[i].get(), tryOnly);
  }
  std::array<bool, MAXIMUM_WAIT_OBJECTS> taken{};
  DWORD result = WAIT_TIMEOUT;
  std::array<DWORD, MAXIMUM_WAIT_OBJECTS> told;  // the holders last told to the hook
  DWORD toldCount = 0;
  try {
    std::unique_lock lock(kernel.lock);
    // Listed with each object once the wait blocks, so that only a change of
    // one of them wakes it.
    CWaitListing listing(lock, objects.data(), count);
    const auto take = [&](DWORD i) {
      taken[i] = true;
      // A signal hands over to the wait it satisfies; a mutex says so below.
      if (!isMutex[i]) sanitizer::Acquire(objects[i].get());
      return objects[i]->Acquire(me);
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (bool done = false; !done;) {
      if (waitAll) {
        bool all = true;
        for (DWORD i = 0; i < count && all; ++i) all = objects[i]->IsSignalledFor(me);
        if (all) {
          result = WAIT_OBJECT_0;
          for (DWORD i = 0; i < count; ++i) {
            if (take(i) && result == WAIT_OBJECT_0) result = WAIT_ABANDONED_0 + i;
          }
          break;
        }
      } else {
        for (DWORD i = 0; i < count && !done; ++i) {
          if (!objects[i]->IsSignalledFor(me)) continue;
          result = (take(i) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
          done = true;
        }
        if (done) break;
      }
      if (milliseconds == 0) break;
      if (waitHook) {
        // The hook hears whom the wait now depends on, outside the lock;
        // the objects are looked at again after it.
        std::array<DWORD, MAXIMUM_WAIT_OBJECTS> holders;
        DWORD holderCount = 0;
        for (DWORD i = 0; i < count; ++i) {
          const DWORD holder = objects[i]->Holder();
          if (std::find(holders.begin(), holders.begin() + holderCount, holder) == holders.begin() + holderCount)
            holders[holderCount++] = holder;
        }
        if (!std::equal(holders.begin(), holders.begin() + holderCount, told.begin(), told.begin() + toldCount)) {
          told = holders;
          toldCount = holderCount;
          lock.unlock();
          {
            sanitizer::Shown shown;  // the program's own code
            waitHook(told.data(), toldCount, hookContext);
          }
          lock.lock();
          continue;
        }
      }
      if (!listing.Wait(milliseconds == INFINITE ? nullptr : &deadline)) {
        milliseconds = 0;  // one last look, then time out
      }
    }
  } catch (...) {
    // Only the hook throws once the room is made, and it runs before the
    // wait takes anything.
    for (DWORD i = 0; i < count; ++i) {
      if (isMutex[i]) sanitizer::MutexLockEnded(objects[i].get(), tryOnly, false);
    }
    throw;
  }
  for (DWORD i = 0; i < count; ++i) {
    if (isMutex[i]) sanitizer::MutexLockEnded(objects[i].get(), tryOnly, taken[i]);
  }
  if (toldCount > 0) TellWaitEnded(waitHook, hookContext);
  return result;
}

BOOL CloseHandle(HANDLE handle) {
  sanitizer::Hidden hidden;
  std::shared_ptr<KernelObject> last;  // destroyed outside the lock
  Kernel& kernel = TheKernel();
  std::lock_guard lock(kernel.lock);
  auto found = kernel.handles.find(reinterpret_cast<std::uintptr_t>(handle) >> 2);
  if (found == kernel.handles.end() || (reinterpret_cast<std::uintptr_t>(handle) & 3) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  last = std::move(found->second);
  kernel.handles.erase(found);
  return TRUE;
}

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target, DWORD, BOOL,
                     DWORD options) {
  if (sourceProcess != GetCurrentProcess() || targetProcess != GetCurrentProcess() || !target) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HANDLE made;
  {
    sanitizer::Hidden hidden;
    Kernel& kernel = TheKernel();
    std::lock_guard lock(kernel.lock);
    auto object = FindHandleLocked(kernel, source);
    if (!object) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    made = AddHandleLocked(kernel, std::move(object));
  }
  *target = made;
  if (options & DUPLICATE_CLOSE_SOURCE) CloseHandle(source);
  return TRUE;
}
