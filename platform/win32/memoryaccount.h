// What a piece of work makes in memory, counted as it makes it against the
// memory that the program may use, so that work too large for the machine
// stops in words before the memory runs out, instead of failing at whichever
// allocation meets the end (or being ended by the system).
#pragma once

#include <atomic>
#include <cstdint>

namespace win32 {

// The memory that the program may still take, and what bounds it.
struct SMemoryAvailable {
  std::uint64_t bytes = 0;
  // The process's data limit leaves it less than the machine has available.
  bool byDataLimit = false;
};

// The smaller of what the machine has available (MemAvailable) and what the
// process's data limit (RLIMIT_DATA, `ulimit -d`) leaves above what the
// process already uses against it (its data, VmData).
SMemoryAvailable MemoryTheProgramMayUse();
// Tests: MemoryTheProgramMayUse gives bytes, as the machine's available
// memory, instead of what the system says (0: the system's again). A
// sanitizer's process cannot be given a data limit: it maps its shadow
// memory against it.
void SetMemoryTheProgramMayUseForTests(std::uint64_t bytes);

// What one piece of work (a load) has made, against what the program could
// take when it started. Counted from any thread.
class MemoryAccount {
 public:
  MemoryAccount() : MemoryAccount(MemoryTheProgramMayUse()) {}
  explicit MemoryAccount(const SMemoryAvailable& available) : m_available(available) {}
  MemoryAccount(const MemoryAccount&) = delete;
  MemoryAccount& operator=(const MemoryAccount&) = delete;

  // Counts bytes about to be made; false when the count passes what the
  // program may use (they stay counted).
  bool Charge(std::uint64_t bytes) noexcept {
    const std::uint64_t before = m_charged.fetch_add(bytes, std::memory_order_relaxed);
    const std::uint64_t after = before + bytes >= before ? before + bytes : UINT64_MAX;
    if (after <= m_available.bytes) return true;
    m_passed.store(after, std::memory_order_relaxed);
    return false;
  }
  // Takes back bytes counted that were not made, or are freed again.
  void Refund(std::uint64_t bytes) noexcept { m_charged.fetch_sub(bytes, std::memory_order_relaxed); }
  std::uint64_t Charged() const noexcept { return m_charged.load(std::memory_order_relaxed); }
  // What the count came to when it last passed what the program may use
  // (what was counted then may have been given back since); 0 when never.
  std::uint64_t Passed() const noexcept { return m_passed.load(std::memory_order_relaxed); }
  const SMemoryAvailable& Available() const noexcept { return m_available; }

 private:
  const SMemoryAvailable m_available;
  std::atomic<std::uint64_t> m_charged{0};
  std::atomic<std::uint64_t> m_passed{0};
};

}  // namespace win32
