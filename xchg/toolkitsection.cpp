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

}  // namespace

C3dsToolkitSection::C3dsToolkitSection(CDXThread* thread)
    : m_held(thread != nullptr ? thread->LockUnlessStopped(ExchangeToolkitLock())
                               : (ExchangeToolkitLock().Lock(), true)),
      m_acrossPauses(lockorder::EExempt::eToolkitAcrossPauses) {}

C3dsToolkitSection::~C3dsToolkitSection() {
  if (m_held) ExchangeToolkitLock().Unlock();
}
