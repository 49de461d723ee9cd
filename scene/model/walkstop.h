// The stop point of the long walks that an import runs over what it loaded:
// the bounds, the check of the add for a frame that would hold its own
// parent, the linking of the render hierarchy and the world transforms.
// They take no job of their own, so the job says, for a stretch of its own
// thread, which job they stop for.
#pragma once

#include <atomic>

class CDXThread;

// What a walk stopped by its job throws; the job's GuardedCall catches it,
// and a job told to stop tells no failure.
inline constexpr char kWalkStopped[] = "\nInfo: Requested to end the thread.";

class CWalkStopPoint {
 public:
  // In force on the calling thread while it lives (the innermost when they
  // nest); a null thread stops nothing. With onlyWhen, a stop counts once
  // that is set too.
  explicit CWalkStopPoint(CDXThread* thread, const std::atomic<bool>* onlyWhen = nullptr);
  ~CWalkStopPoint();
  CWalkStopPoint(const CWalkStopPoint&) = delete;
  CWalkStopPoint& operator=(const CWalkStopPoint&) = delete;

  // Throws kWalkStopped once the job of the point in force on this thread
  // has been told to stop. Never waits: the walks pass it with frames held,
  // so a paused job is not paused here.
  static void Pass();

 private:
  CDXThread* m_thread;
  const std::atomic<bool>* m_onlyWhen;
  CWalkStopPoint* m_previous;
};
