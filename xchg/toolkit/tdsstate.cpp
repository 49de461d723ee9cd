/*
 * Keeps the toolkit's process-wide state and lock as statics made at first use, and lets long
 * reads ask an optional stop check.
 */
#include "tdsstate.h"

#include <utility>

tdsState& tdsGlobalState() {
  static tdsState state;
  return state;
}

std::mutex& tdsToolkitMutex() {
  static std::mutex mutex;
  return mutex;
}

void tdsSetStopCheck(std::function<bool()> check) { tdsGlobalState().stopCheck = std::move(check); }

bool tdsStopRequested() {
  const std::function<bool()>& check = tdsGlobalState().stopCheck;
  // With no check set, a stop is never requested.
  return check && check();
}

#include "tdslock.h"

tdsToolkitLock::tdsToolkitLock() : guard_(tdsToolkitMutex()) {}
