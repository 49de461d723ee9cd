/*
 * Stop points form a per-thread chain: each one pushes itself on construction and puts the
 * previous one back on destruction, so points must end in the reverse order they began.
 */
#include "walkstop.h"

#include <dx_thread.h>

namespace {
thread_local CWalkStopPoint* t_walkStopPoint = nullptr;
}  // namespace

CWalkStopPoint::CWalkStopPoint(CDXThread* thread, const std::atomic<bool>* onlyWhen)
    : m_thread(thread), m_onlyWhen(onlyWhen), m_previous(t_walkStopPoint) {
  t_walkStopPoint = this;
}

CWalkStopPoint::~CWalkStopPoint() { t_walkStopPoint = m_previous; }

void CWalkStopPoint::Pass() {
  const CWalkStopPoint* point = t_walkStopPoint;
  // Only the innermost point is tested; outer points have no say while it lives.
  if (point && point->m_thread && point->m_thread->StopRequested() && (!point->m_onlyWhen || point->m_onlyWhen->load()))
    throw kWalkStopped;
}
