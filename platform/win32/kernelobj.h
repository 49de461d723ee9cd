// Internal to the Win32 layer: the process's handle table and the kernel
// objects behind it. One lock guards every object's state; a wait that blocks
// is listed with each object it looks at, and is woken only when one of them
// changes.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "windows.h"

namespace win32 {

// A blocked wait's place in the list of one of the objects it waits for,
// linked both ways. The wait makes one for each object on its own stack, so
// that neither listing it nor taking it out again allocates or can fail.
struct WaitLink {
  std::condition_variable* wake;
  WaitLink* previous;
  WaitLink* next;
};

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // Under the kernel lock: whether a wait by thread would be satisfied now.
  virtual bool IsSignalledFor(DWORD thread) const = 0;
  // Under the kernel lock, when signalled: takes the object for thread.
  // True when the wait is to report the object abandoned.
  virtual bool Acquire(DWORD thread) = 0;
  // Under the kernel lock: the thread that a wait for the object waits for
  // (an owner, a running thread), 0 when any thread may signal it.
  virtual DWORD Holder() const { return 0; }

  // Under the kernel lock: lists a blocked wait with the object, to be woken
  // through wake when it changes, and takes it out again.
  void ListWaitLocked(WaitLink& link, std::condition_variable& wake) noexcept;
  void UnlistWaitLocked(WaitLink& link) noexcept;
  // Under the kernel lock: how many waits are listed.
  DWORD CountListedWaitsLocked() const noexcept;

 private:
  friend void WakeWaitersLocked(KernelObject& object);
  WaitLink* m_firstWait = nullptr;
};

// Under the kernel lock: wakes the waits on object, which has changed.
void WakeWaitersLocked(KernelObject& object);

struct Kernel {
  std::mutex lock;
  std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> handles;
  std::uintptr_t nextHandle = 1;
};

// Lives as long as the process: threads may still use it during exit.
Kernel& TheKernel();

// Under the kernel lock.
HANDLE AddHandleLocked(Kernel& kernel, std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FindHandleLocked(Kernel& kernel, HANDLE handle);

// Marks every mutex that thread owns abandoned; called when a thread ends.
void AbandonMutexesOf(DWORD thread);

// Thread-exit notification of the message layer (its queue and windows go).
void ForgetThreadMessages(DWORD thread);
// Whether thread is a live thread of this process.
bool IsLiveThread(DWORD thread);

}  // namespace win32
