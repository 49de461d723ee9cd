// Exclusive use of the toolkit. Its state (open files, current file, error
// stack) is process-wide, so a sequence of toolkit operations that belongs
// together, such as an import, an export or a duplication, holds this lock
// from its first call to its last; jobs of two documents then never mix
// their files or errors. The libraries that link a copy for jobs keep a lock
// of their own in its place, which a job waits for without missing its stop
// (xchg/scene3ds_support.h, scene/model/frame_3ds.cpp).
#pragma once

#include <functional>
#include <mutex>

class tdsToolkitLock {
 public:
  tdsToolkitLock();
  tdsToolkitLock(const tdsToolkitLock&) = delete;
  tdsToolkitLock& operator=(const tdsToolkitLock&) = delete;

 private:
  std::lock_guard<std::mutex> guard_;
};

// Whoever holds the toolkit sets what its long reads ask whether to stop
// (empty: they never stop), and takes it back before it lets go.
void tdsSetStopCheck(std::function<bool()> check);
// Whether the holder of the toolkit was told to stop.
bool tdsStopRequested();
