// What pieces of work make in memory, counted as they make it against the
// memory that the program may use, so that work too large for the machine
// stops in words before the memory runs out, instead of failing at whichever
// allocation meets the end (or being ended by the system).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace win32 {

// What bounds the memory that the program may still take.
enum class EMemoryBound {
  eMachine,      // what the machine has available (MemAvailable)
  eDataLimit,    // the process's data limit (RLIMIT_DATA, `ulimit -d`)
  eCgroup,       // the limit of the process's memory control group, v2 (memory.max)
  eCgroupV1,     // the same, v1 (memory.limit_in_bytes)
};

// The memory that the program may still take, and what bounds it.
struct SMemoryAvailable {
  std::uint64_t bytes = 0;
  EMemoryBound bound = EMemoryBound::eMachine;
};

// The smallest of what the machine has available (MemAvailable), what the
// process's data limit (RLIMIT_DATA, `ulimit -d`) leaves above what the
// process already uses against it (its data, VmData), and what the limits
// of the process's memory control group and of the groups above it leave
// above what they use (cgroup v2: memory.max less memory.current; v1:
// memory.limit_in_bytes less memory.usage_in_bytes; less the file pages
// that the group would give back first, inactive_file of memory.stat).
// "max" and limits past 2^62 bytes are no limit.
SMemoryAvailable MemoryTheProgramMayUse();
// Tests: MemoryTheProgramMayUse gives bytes, as the machine's available
// memory, instead of what the system says (0: the system's again). A
// sanitizer's process cannot be given a data limit: it maps its shadow
// memory against it.
void SetMemoryTheProgramMayUseForTests(std::uint64_t bytes);
// Tests: MemoryTheProgramMayUse reads the system's files (proc/meminfo,
// proc/self/status, proc/self/cgroup, proc/self/mountinfo and the control
// group's files below the mount points it names) below folder instead of
// below "/" (empty: "/" again).
void SetSystemFolderForTests(const std::string& folder);

// What one piece of work (a load, a file read ahead) has made, counted in
// the one count of the process: what all the accounts open at once have
// counted stays within what the program may use. The figure is taken when
// an account opens while no other is open; one that opens or closes while
// others are open lowers it to what the program may use then, with what
// the open accounts have counted (which no longer shows as free), when that
// is less. An account that closes gives back all that it counted. Counted
// from any thread.
//
// As the count nears the figure, the system is asked again, and the figure
// lowered to what the program may use then with what the accounts have
// counted and made: memory that the allocator keeps of what was freed, and
// memory that no account counts, count too.
//
// An account takes its part of the process's count a MiB ahead of what it
// has counted, so that a charge within its part costs one count of its
// own; a charge past it asks the process's count. When the parts leave too
// little, what each account has taken and not counted goes back first, so
// that what all have counted is held to the figure exactly.
class MemoryAccount {
 public:
  MemoryAccount();
  ~MemoryAccount();
  MemoryAccount(const MemoryAccount&) = delete;
  MemoryAccount& operator=(const MemoryAccount&) = delete;

  // Counts bytes about to be made; false when what the open accounts have
  // counted passes what the program may use (they stay counted).
  bool Charge(std::uint64_t bytes) noexcept {
    const std::int64_t counted = Counted(bytes);
    if (m_left.fetch_sub(counted, std::memory_order_relaxed) >= counted) return true;
    return Take(bytes);
  }
  // Takes back bytes counted that were not made, or are freed again.
  void Refund(std::uint64_t bytes) noexcept {
    const std::int64_t counted = Counted(bytes);
    if (m_left.fetch_add(counted, std::memory_order_relaxed) + counted > kKeptAhead) GiveBack();
  }
  // What this account has counted.
  std::uint64_t Charged() const noexcept;
  // What the open accounts had counted when a charge of this one last passed
  // what the program may use (what was counted then may have been given back
  // since); 0 when never.
  std::uint64_t Passed() const;
  // The part of Passed that the other accounts had counted.
  std::uint64_t PassedByOthers() const;
  // What the program may use: when a charge passed it, the figure it passed.
  SMemoryAvailable Available() const;

 private:
  friend struct SMemoryCount;
  // What one charge counts at the most (a larger one passes any figure).
  static constexpr std::uint64_t kMostCounted = std::uint64_t{1} << 62;
  // What an account takes ahead of what it counts, and keeps once it has
  // given back what it counted.
  static constexpr std::int64_t kTakeAhead = std::int64_t{1} << 20;
  static constexpr std::int64_t kKeptAhead = 4 * kTakeAhead;

  static std::int64_t Counted(std::uint64_t bytes) noexcept {
    return static_cast<std::int64_t>(bytes < kMostCounted ? bytes : kMostCounted);
  }
  // A charge of bytes, counted already, that the part did not hold.
  bool Take(std::uint64_t bytes) noexcept;
  // What the part holds far past what is counted goes back.
  void GiveBack() noexcept;

  // What is left of the part (below 0: counted past it).
  std::atomic<std::int64_t> m_left{0};
  // The part of the process's count that this account holds; changed with
  // the process's count locked.
  std::atomic<std::uint64_t> m_taken{0};
  // Guarded by the process's count.
  std::uint64_t m_passed = 0;
  std::uint64_t m_passedByOthers = 0;
  SMemoryAvailable m_passedAvailable;
  MemoryAccount* m_next = nullptr;
  MemoryAccount* m_previous = nullptr;
};

}  // namespace win32
