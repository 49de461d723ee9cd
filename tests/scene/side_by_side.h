// Jobs that run side by side on one scene, each on a thread of its own, for
// the tests of the order in which they take the scene's locks.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace scene_test {

// Runs each job on a thread of its own until all have ended. Jobs that wait
// for each other's locks never end and cannot be stopped: after a deadline
// the process ends with the failure, named by what.
inline void RunToTheEnd(const std::vector<std::function<void()>>& jobs, const char* what = "") {
  std::mutex mutex;
  std::condition_variable ended;
  size_t running = jobs.size();
  std::vector<std::thread> threads;
  for (const auto& job : jobs)
    threads.emplace_back([&, job] {
      job();
      std::lock_guard<std::mutex> hold(mutex);
      --running;
      ended.notify_all();
    });
  std::unique_lock<std::mutex> hold(mutex);
  if (!ended.wait_for(hold, std::chrono::minutes(2), [&] { return running == 0; })) {
    std::fprintf(stderr, "%s%s%zu of %zu jobs wait for each other for good\n", what, *what ? ": " : "", running,
                 jobs.size());
    std::fflush(stderr);
    std::_Exit(1);
  }
  hold.unlock();
  for (std::thread& thread : threads) thread.join();
}

}  // namespace scene_test
