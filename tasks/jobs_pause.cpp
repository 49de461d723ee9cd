/*
 * Counts the jobs' pauses under one leaf lock. Managers share one manual-reset playing event, made
 * by the first sharer and closed by the last. Each holder nests its own pause, and only its
 * outermost hold or release moves the counts, its own event, the shared event (for holders that
 * stop jobs) and the paused flag.
 */
#include "jobs_pause.h"

#include <appoptions.h>

#include <mutex>

#include "lock_order.h"

namespace {

std::mutex g_pauseLock;
// A leaf of the lock order: it guards the counts and the events' state.
constexpr lockorder::SLockClass kPauseLock{.rank = lockorder::ERank::eLeaf, .what = "the jobs' pause"};
int g_nManagersSharingEvent = 0;
// Holders with a pause, and the threads managers among them.
int g_nPausingHolders = 0;
int g_nPausingManagers = 0;

std::atomic<HANDLE>& SharedPlayingEvent() { return g_appOptions.hPlayingEvent; }

}  // namespace

bool ShareJobsPlayingEvent() {
  lockorder::CGuard guard(g_pauseLock, &kPauseLock);
  if (g_nManagersSharingEvent == 0) {
    // Made reset when a manager already holds a pause.
    HANDLE event = CreateEventA(NULL, TRUE, g_nPausingManagers == 0, NULL);
    if (event == NULL) return false;
    SharedPlayingEvent().store(event);
    g_appOptions.bJobsPaused.store(g_nPausingHolders > 0);
  }
  ++g_nManagersSharingEvent;
  return true;
}

void UnshareJobsPlayingEvent() {
  lockorder::CGuard guard(g_pauseLock, &kPauseLock);
  // A call with no sharer left changes nothing; only the last sharer's call closes the event.
  if (g_nManagersSharingEvent == 0 || --g_nManagersSharingEvent > 0) return;
  HANDLE event = SharedPlayingEvent().exchange(NULL);
  if (event != NULL) CloseHandle(event);
}

DWORD HoldJobsPause(DWORD& nesting, bool stopsJobs, HANDLE ownEvent) {
  lockorder::CGuard guard(g_pauseLock, &kPauseLock);
  // An inner hold only deepens the nesting: 1 becomes 2, which is returned, and no count moves.
  if (nesting++ > 0) return nesting;
  if (ownEvent != NULL) ResetEvent(ownEvent);
  if (stopsJobs && g_nPausingManagers++ == 0) ResetEvent(SharedPlayingEvent().load());
  if (g_nPausingHolders++ == 0) g_appOptions.bJobsPaused.store(true);
  return nesting;
}

DWORD ReleaseJobsPause(DWORD& nesting, bool stopsJobs, HANDLE ownEvent) {
  lockorder::CGuard guard(g_pauseLock, &kPauseLock);
  // A release without a hold returns 0 and changes nothing.
  if (nesting == 0) return 0;
  if (--nesting > 0) return nesting;
  if (ownEvent != NULL) SetEvent(ownEvent);
  if (--g_nPausingHolders == 0) g_appOptions.bJobsPaused.store(false);
  // The shared event is set only when the last manager that stops jobs lets go.
  if (stopsJobs && --g_nPausingManagers == 0) SetEvent(SharedPlayingEvent().load());
  return nesting;
}
