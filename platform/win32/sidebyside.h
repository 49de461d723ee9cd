#pragma once

// Work split over the processors: the calling thread and helper threads.

#include <functional>

namespace win32 {

// The processors this process may run on (its affinity mask), at least 1.
unsigned Processors();

// Runs part(0) to part(parts - 1) side by side: part 0 on the calling thread,
// the others on helper threads that the process keeps for such calls, each
// part once, and on the calling thread those that no helper has taken by the
// time part 0 ends (so a part may itself run parts side by side). Returns
// once every part has ended, then throws again what the lowest-numbered
// failing part threw.
void RunSideBySide(unsigned parts, const std::function<void(unsigned part)>& part);

}  // namespace win32
