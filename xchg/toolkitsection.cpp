#include <dx_mutex.h>
#include <dx_thread.h>

#include "scene3ds_support.h"

namespace {

constexpr lockorder::SLockClass kExchangeToolkit{.rank = lockorder::ERank::eExchangeToolkit,
                                                 .what = "the .3ds toolkit (the exchange library's copy)",
                                                 .everyDocument = true};

// Made at its first use, for the life of the process.
CMutex& ExchangeToolkitLock() {
  static CMutex* const lock = [] {
    auto* made = new CMutex;
    made->Initialize(&kExchangeToolkit);
    return made;
  }();
  return *lock;
}

// The main thread, which gives back the jobs' pauses, tries the toolkit
// once: a job may hold it paused. A job waits, seeing its stop; another
// thread waits.
bool TakeToolkit(CDXThread* thread, bool& busy) {
  CMutex& lock = ExchangeToolkitLock();
  if (IsMainThread()) {
    busy = !lock.TryLockNow();
    return !busy;
  }
  if (thread != nullptr) return thread->LockUnlessStopped(lock);
  lock.Lock();
  return true;
}

}  // namespace

C3dsToolkitSection::C3dsToolkitSection(CDXThread* thread)
    : m_held(TakeToolkit(thread, m_busy)),
      m_acrossPauses(lockorder::EExempt::eToolkitAcrossPauses) {
  // The toolkit's long reads see the job's stop.
  if (m_held && thread) tdsSetStopCheck([thread] { return thread->StopRequested(); });
}

C3dsToolkitSection::~C3dsToolkitSection() {
  if (!m_held) return;
  tdsSetStopCheck(nullptr);
  ExchangeToolkitLock().Unlock();
}
