// Mutexes, events and the waits on every kernel object.
#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <mutex>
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

void WakeWaitersLocked(KernelObject& object) {
  for (std::condition_variable* waiter : object.waiters) waiter->notify_one();
}

std::shared_ptr<KernelObject> FindHandleLocked(Kernel& kernel, HANDLE handle) {
  auto found = kernel.handles.find(reinterpret_cast<std::uintptr_t>(handle) >> 2);
  if (found == kernel.handles.end() || (reinterpret_cast<std::uintptr_t>(handle) & 3) != 0) return nullptr;
  return found->second;
}

namespace {

class Mutex final : public KernelObject {
 public:
  // The last handle closed by the thread that owns it: for the sanitizer, as
  // if that thread had let it go (it cannot any more).
  ~Mutex() override {
    if (m_owner != 0 && m_owner == GetCurrentThreadId()) sanitizer::MutexWillUnlock(this, true);
  }
  bool IsSignalledFor(DWORD thread) const override { return m_owner == 0 || m_owner == thread; }
  DWORD Holder() const override { return m_owner; }
  bool OwnedBy(DWORD thread) const { return m_owner == thread && m_count > 0; }
  bool Acquire(DWORD thread) override {
    if (m_owner == thread) {
      ++m_count;
      return false;
    }
    m_owner = thread;
    m_count = 1;
    bool abandoned = m_abandoned;
    m_abandoned = false;
    return abandoned;
  }
  // False when thread does not own it.
  bool Release(DWORD thread) {
    if (m_owner != thread || m_count == 0) return false;
    if (--m_count == 0) m_owner = 0;
    return true;
  }
  bool Abandon(DWORD thread) {
    if (m_owner != thread) return false;
    m_owner = 0;
    m_count = 0;
    m_abandoned = true;
    return true;
  }

 private:
  DWORD m_owner = 0;
  DWORD m_count = 0;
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

void AbandonMutexesOf(DWORD thread) {
  // On the ending thread itself, so what it owns cannot change between the
  // two looks: the sanitizer hears of the unlocks before other threads can
  // take the mutexes.
  sanitizer::Hidden hidden;
  Kernel& kernel = TheKernel();
  std::vector<std::shared_ptr<Mutex>> owned;
  {
    std::lock_guard lock(kernel.lock);
    for (auto& entry : kernel.handles) {
      auto mutex = std::dynamic_pointer_cast<Mutex>(entry.second);
      if (mutex && mutex->OwnedBy(thread) && std::find(owned.begin(), owned.end(), mutex) == owned.end())
        owned.push_back(std::move(mutex));
    }
  }
  if (owned.empty()) return;
  for (auto& mutex : owned) sanitizer::MutexWillUnlock(mutex.get(), true);
  std::lock_guard lock(kernel.lock);
  for (auto& mutex : owned) {
    if (mutex->Abandon(thread)) WakeWaitersLocked(*mutex);
  }
}

}  // namespace win32

using namespace win32;

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  sanitizer::Hidden hidden;
  DWORD me = GetCurrentThreadId();
  auto mutex = std::make_shared<Mutex>();
  sanitizer::MutexCreated(mutex.get());
  if (initialOwner) mutex->Acquire(me);
  HANDLE handle = CreateObject(name, mutex);
  if (handle && initialOwner) {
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

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  sanitizer::Hidden hidden;
  DWORD me = GetCurrentThreadId();
  Kernel& kernel = TheKernel();
  // On the stack: most waits are for one lock that is free.
  std::array<std::shared_ptr<KernelObject>, MAXIMUM_WAIT_OBJECTS> objects;
  {
    std::lock_guard lock(kernel.lock);
    for (DWORD i = 0; i < count; ++i) {
      objects[i] = FindHandleLocked(kernel, handles[i]);
      if (!objects[i]) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
      }
    }
  }
  // The sanitizer hears of the mutexes the wait may take outside the
  // kernel's lock; a wait that cannot block is a try.
  const bool tryOnly = milliseconds == 0;
  const auto isMutex = [](const std::shared_ptr<KernelObject>& object) {
    return dynamic_cast<Mutex*>(object.get()) != nullptr;
  };
  for (DWORD i = 0; i < count; ++i) {
    if (isMutex(objects[i])) sanitizer::MutexWillLock(objects[i].get(), tryOnly);
  }
  std::array<bool, MAXIMUM_WAIT_OBJECTS> taken{};
  DWORD result = WAIT_TIMEOUT;
  void* hookContext = nullptr;
  const BlockingWaitHook waitHook = tryOnly ? nullptr : WaitHookOf(me, hookContext);
  std::vector<DWORD> told;  // the holders last told to the hook
  // Listed with each object once the wait blocks, so that only a change of
  // one of them wakes it.
  std::condition_variable wake;
  bool listed = false;
  {
    std::unique_lock lock(kernel.lock);
    const auto take = [&](DWORD i) {
      taken[i] = true;
      // A signal hands over to the wait it satisfies; a mutex says so below.
      if (!isMutex(objects[i])) sanitizer::Acquire(objects[i].get());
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
        std::vector<DWORD> holders;
        for (DWORD i = 0; i < count; ++i) {
          const DWORD holder = objects[i]->Holder();
          if (std::find(holders.begin(), holders.end(), holder) == holders.end()) holders.push_back(holder);
        }
        if (holders != told) {
          told = std::move(holders);
          lock.unlock();
          {
            sanitizer::Shown shown;  // the program's own code
            waitHook(told.data(), static_cast<DWORD>(told.size()), hookContext);
          }
          lock.lock();
          continue;
        }
      }
      if (!listed) {
        for (DWORD i = 0; i < count; ++i) objects[i]->waiters.push_back(&wake);
        listed = true;
      }
      if (milliseconds == INFINITE) {
        wake.wait(lock);
      } else if (wake.wait_until(lock, deadline) == std::cv_status::timeout) {
        milliseconds = 0;  // one last look, then time out
      }
    }
    if (listed) {
      for (DWORD i = 0; i < count; ++i) {
        auto& waiters = objects[i]->waiters;
        waiters.erase(std::find(waiters.begin(), waiters.end(), &wake));
      }
    }
  }
  for (DWORD i = 0; i < count; ++i) {
    if (isMutex(objects[i])) sanitizer::MutexLockEnded(objects[i].get(), tryOnly, taken[i]);
  }
  if (!told.empty()) {
    sanitizer::Shown shown;
    waitHook(nullptr, 0, hookContext);
  }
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
