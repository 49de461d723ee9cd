#include "sidebyside.h"

#include <sched.h>

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace win32 {

unsigned Processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
  return std::max(std::thread::hardware_concurrency(), 1u);
}

void RunSideBySide(unsigned parts, const std::function<void(unsigned part)>& part) {
  std::vector<std::exception_ptr> failures(parts);
  auto run = [&](unsigned at) {
    try {
      part(at);
    } catch (...) {
      failures[at] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> helpers;
    helpers.reserve(parts > 0 ? parts - 1 : 0);
    unsigned helped = 1;
    try {
      for (; helped < parts; ++helped) helpers.emplace_back(run, helped);
    } catch (const std::system_error&) {
      // The parts without a thread run on this one.
    }
    if (parts > 0) run(0);
    for (unsigned at = helped; at < parts; ++at) run(at);
  }
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

}  // namespace win32
