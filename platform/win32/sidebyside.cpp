#include "sidebyside.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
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

namespace {

// One call's parts. Part 0 is the caller's; the others go to whoever claims
// them first, a helper or the caller. The caller waits until every part it
// did not run itself has ended, so the work it points at outlives them; a
// helper that comes late claims nothing and never touches the work.
struct SParts {
  SParts(unsigned count, const std::function<void(unsigned)>& work)
      : work(work), count(count), failures(count), running(count) {}

  // Runs parts until none is left to claim.
  void RunClaimed() {
    for (unsigned at = next.fetch_add(1, std::memory_order_relaxed); at < count;
         at = next.fetch_add(1, std::memory_order_relaxed))
      Run(at);
  }
  void Run(unsigned at) {
    try {
      work(at);
    } catch (...) {
      failures[at] = std::current_exception();
    }
    std::lock_guard lock(mutex);
    if (--running == 0) ended.notify_all();
  }
  void WaitForAll() {
    std::unique_lock lock(mutex);
    ended.wait(lock, [this] { return running == 0; });
  }

  const std::function<void(unsigned)>& work;
  const unsigned count;
  std::atomic<unsigned> next{1};
  std::vector<std::exception_ptr> failures;
  std::mutex mutex;
  std::condition_variable ended;
  unsigned running;  // parts not ended yet, under the mutex
};

// Threads kept for the parts of every call: starting a thread and joining it
// costs more than a part of a short pass (a tenth of a millisecond or two for
// three threads on a virtual machine). They wait for calls with parts to
// claim, and are made as calls need more of them. They live as long as the
// process: a call may come while the process ends.
class CHelpers {
 public:
  static CHelpers& Get() {
    static auto* helpers = new CHelpers;
    return *helpers;
  }

  // Offers the parts to wanted helpers, making threads up to that number
  // where the system lets it; parts no helper takes stay the caller's.
  void Offer(const std::shared_ptr<SParts>& parts, unsigned wanted) {
    std::lock_guard lock(m_mutex);
    for (; m_threads < wanted; ++m_threads) {
      try {
        std::thread(&CHelpers::Serve, this).detach();
      } catch (const std::system_error&) {
        break;
      }
    }
    try {
      for (unsigned i = 0; i < std::min(wanted, m_threads); ++i) m_offers.push_back(parts);
    } catch (const std::bad_alloc&) {
      // Fewer offers: the caller runs the rest.
    }
    m_offered.notify_all();
  }

 private:
  void Serve() {
    for (;;) {
      std::shared_ptr<SParts> parts;
      {
        std::unique_lock lock(m_mutex);
        m_offered.wait(lock, [this] { return !m_offers.empty(); });
        parts = std::move(m_offers.front());
        m_offers.pop_front();
      }
      parts->RunClaimed();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_offered;
  std::deque<std::shared_ptr<SParts>> m_offers;
  unsigned m_threads = 0;
};

}  // namespace

void RunSideBySide(unsigned parts, const std::function<void(unsigned part)>& part) {
  if (parts == 0) return;
  const auto call = std::make_shared<SParts>(parts, part);
  if (parts > 1) CHelpers::Get().Offer(call, parts - 1);
  call->Run(0);
  // What no helper has claimed yet runs here.
  call->RunClaimed();
  call->WaitForAll();
  for (const std::exception_ptr& failure : call->failures)
    if (failure) std::rethrow_exception(failure);
}

}  // namespace win32
