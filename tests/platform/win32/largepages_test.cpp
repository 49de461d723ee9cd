// Memory for large buffers: small and large sizes zero-filled, alignment of
// large ones, vectors that grow across the size where large pages begin,
// and freed buffers given out again.
#include <gtest/gtest.h>
#include <largepages.h>

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "process_data.h"

using win32::kLargePageSize;

TEST(LargePages, BuffersOfAnySizeComeZeroFilledAndLargeOnesStartOnALargePage) {
  for (std::size_t size : {std::size_t{0}, std::size_t{100}, kLargePageSize - 1, kLargePageSize, 5 * kLargePageSize + 3}) {
    auto* memory = static_cast<unsigned char*>(win32::AllocateLarge(size));
    ASSERT_NE(memory, nullptr) << size;
    if (size >= kLargePageSize) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % kLargePageSize, 0u) << size;
    }
    for (std::size_t at = 0; at < size; at += 4093) ASSERT_EQ(memory[at], 0) << size;
    std::memset(memory, 0xA5, size);
    if (size) {
      EXPECT_EQ(memory[size - 1], 0xA5) << size;
    }
    win32::FreeLarge(memory, size);
  }
  win32::FreeLarge(nullptr, 0);
}

TEST(LargePages, AVectorKeepsItsValuesAsItGrowsOntoLargePages) {
  std::vector<std::uint32_t, win32::LargePageAllocator<std::uint32_t>> values;
  for (std::uint32_t i = 0; i < 3u << 20; ++i) values.push_back(i * 7);
  for (std::uint32_t i = 0; i < values.size(); i += 4099) ASSERT_EQ(values[i], i * 7);
}

// Freed buffers are kept and given out again while a reuse lives (and not
// when none does): whatever was written in them, a buffer comes zero-filled,
// one from 1 MiB up on a large page, and buffers in use at once never share a
// byte. Filling after PrepareToFill (whole, part, past the end, heap
// buffers) is the same as without.
TEST(LargePages, ReusedMemoryComesZeroFilledAlignedAndUnshared) {
  std::optional<win32::LargeBufferReuse> reuse;
  const std::size_t sizes[] = {6 * kLargePageSize + 5, 300 << 10, kLargePageSize + 7, 100, (1 << 20) + 3, 3 * kLargePageSize};
  for (int round = 0; round < 4; ++round) {
    if (round == 1) reuse.emplace();
    if (round == 3) reuse.reset();
    std::vector<std::pair<unsigned char*, std::size_t>> live;
    for (std::size_t size : sizes) {
      auto* memory = static_cast<unsigned char*>(win32::AllocateLarge(size));
      ASSERT_NE(memory, nullptr) << size;
      if (size >= (1u << 20)) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % kLargePageSize, 0u) << size;
      }
      win32::PrepareToFill(memory, size, size / 3, size);
      for (std::size_t at = 0; at < size; at += 4093) ASSERT_EQ(memory[at], 0) << size << " round " << round;
      ASSERT_EQ(memory[size - 1], 0) << size;
      for (const auto& [other, otherSize] : live)
        EXPECT_TRUE(memory + size <= other || other + otherSize <= memory) << size << " and " << otherSize;
      std::memset(memory, 0x5A, size);
      live.emplace_back(memory, size);
      // Every other buffer goes at once, so that later ones fit in the gaps.
      if (live.size() % 2 == 0) {
        win32::FreeLarge(live.front().first, live.front().second);
        live.erase(live.begin());
      }
    }
    for (const auto& [memory, size] : live) {
      EXPECT_EQ(memory[size - 1], 0x5A) << size;
      win32::FreeLarge(memory, size);
    }
  }
  win32::PrepareToFill(nullptr, 0, 0, 0);
}

// A freed buffer stays mapped for reuse only while a reuse lives; when the
// last one ends, what was kept goes back to the system.
TEST(LargePages, FreedBuffersGoBackUnlessAReuseLives) {
  constexpr std::size_t kSize = std::size_t{8} << 20;
  auto mapped = [](void* memory) {
    unsigned char pages[kSize / 4096];
    return ::mincore(memory, kSize, pages) == 0 || errno != ENOMEM;
  };
  void* alone = win32::AllocateLarge(kSize);
  std::memset(alone, 1, kSize);
  win32::FreeLarge(alone, kSize);
  EXPECT_FALSE(mapped(alone));
  void* kept = nullptr;
  {
    win32::LargeBufferReuse reuse;
    kept = win32::AllocateLarge(kSize);
    std::memset(kept, 1, kSize);
    win32::FreeLarge(kept, kSize);
    EXPECT_TRUE(mapped(kept));
  }
  EXPECT_FALSE(mapped(kept));
}

// From 1 MiB up a buffer is made up to whole large pages, all of them
// mapped, so that the system can back it with large pages alone.
TEST(LargePages, FromOneMebibyteUpABufferLiesOnWholeLargePages) {
  for (const std::size_t size : {(std::size_t{1} << 20) + 3, kLargePageSize + 7, 3 * kLargePageSize}) {
    auto* memory = static_cast<unsigned char*>(win32::AllocateLarge(size));
    const std::size_t whole = (size + kLargePageSize - 1) / kLargePageSize * kLargePageSize;
    std::vector<unsigned char> state(whole / 4096);
    EXPECT_EQ(::mincore(memory, whole, state.data()), 0) << size;
    win32::FreeLarge(memory, size);
  }
}

// Making a mapped buffer takes no more data than its length at any time, so
// that the memory account, which counts a buffer by its length
// (AllocatedLength), and the data limit (ulimit -d) agree: a limit that
// leaves a buffer its length and less than a large page more lets it be
// made. Its mapping, a large page longer to be trimmed to start on one,
// was writable from the start, and the limit failed it.
TEST(LargePages, MakingABufferTakesNoMoreDataThanItsLength) {
  for (const std::size_t size : {std::size_t{300} << 10, std::size_t{1} << 20, 5 * kLargePageSize + 3}) {
    void* memory = nullptr;
    {
      const CDataLimitAbove limit(win32::AllocatedLength(size) + kLargePageSize / 2);
      if (!limit.Lowered()) GTEST_SKIP() << "the hard data limit is lower";
      try {
        memory = win32::AllocateLarge(size);
      } catch (const std::bad_alloc&) {
      }
    }
    EXPECT_NE(memory, nullptr) << size;
    win32::FreeLarge(memory, size);
  }
}

// A buffer whose bytes are all spent: its pages go back to the system but
// for the part to reuse, which stays resident, and only when a reuse lives.
// What was given back reads as zeros and can be written again. Freed, the
// buffer is kept for that part alone (the rest unmapped), or not at all with
// no reuse; the next buffer freed at that place is kept whole again.
TEST(LargePages, ASpentBufferIsKeptOnlyForThePartToReuse) {
  constexpr std::size_t kSize = 4 * kLargePageSize;
  auto pages = [](void* memory, std::size_t length, bool resident) {
    std::vector<unsigned char> state(length / 4096);
    if (::mincore(memory, length, state.data()) != 0) return !resident && errno == ENOMEM;
    return std::all_of(state.begin(), state.end(), [&](unsigned char page) { return (page & 1) == resident; });
  };
  for (const bool reusing : {false, true}) {
    std::optional<win32::LargeBufferReuse> reuse;
    if (reusing) reuse.emplace();
    auto* spent = static_cast<unsigned char*>(win32::AllocateLarge(kSize));
    std::memset(spent, 1, kSize);
    // A large page and a byte to reuse: two large pages stay.
    win32::ReleaseAllPages(spent, kSize, kLargePageSize + 1);
    const std::size_t kept = reusing ? 2 * kLargePageSize : 0;
    if (kept) {
      EXPECT_TRUE(pages(spent, kept, true));
    }
    EXPECT_TRUE(pages(spent + kept, kSize - kept, false)) << reusing;
    std::size_t zeros = kept;
    while (zeros < kSize && spent[zeros] == 0) ++zeros;
    EXPECT_EQ(zeros, kSize) << reusing;
    spent[kSize - 1] = 2;
    EXPECT_EQ(spent[kSize - 1], 2);
    win32::FreeLarge(spent, kSize);
    std::vector<unsigned char> state(kSize / 4096);
    EXPECT_EQ(::mincore(spent + kept, kSize - kept, state.data()), -1) << "unmapped, " << reusing;
    if (kept) {
      EXPECT_EQ(::mincore(spent, kept, state.data()), 0) << "kept";
    }
    void* next = win32::AllocateLarge(kSize);
    std::memset(next, 1, kSize);
    win32::FreeLarge(next, kSize);
    EXPECT_EQ(::mincore(next, kSize, state.data()) == 0, reusing);
  }
  auto* heap = static_cast<unsigned char*>(win32::AllocateLarge(100));
  heap[0] = 3;
  win32::ReleaseAllPages(heap, 100, 0);
  EXPECT_EQ(heap[0], 3);
  win32::FreeLarge(heap, 100);
  win32::ReleaseAllPages(nullptr, 0, 0);
}

// Pages given back while a buffer lives: the whole pages of the range read
// as zeros (and are no longer resident), every other byte keeps its value,
// the pages can be written again, and the buffer, freed and given out again
// by a reuse, comes zero-filled. A heap buffer is left as it is.
TEST(LargePages, ReleasedPagesReadAsZerosAndTheRestKeepsItsBytes) {
  constexpr std::size_t kPage = 4096;
  struct Case {
    std::size_t size, from, length;
  };
  const Case cases[] = {
      {3 * kLargePageSize + 5, kPage + 10, 2 * kLargePageSize},       // partial pages at both ends
      {3 * kLargePageSize + 5, kLargePageSize, kLargePageSize},           // one whole large page
      {3 * kLargePageSize + 5, kLargePageSize + 1, ~std::size_t{0}},  // to the end (its partial page stays)
      {300 << 10, 0, 100 << 10},                              // small pages
      {300 << 10, 10, 100},                                   // less than a page: nothing
      {100, 0, 100},                                          // the heap
  };
  win32::LargeBufferReuse reuse;
  for (const Case& c : cases) {
    auto* memory = static_cast<unsigned char*>(win32::AllocateLarge(c.size));
    std::memset(memory, 0x5A, c.size);
    win32::ReleasePages(memory, c.size, c.from, c.length);
    const bool heap = c.size < (256 << 10);
    const std::size_t first = (c.from + kPage - 1) / kPage * kPage;
    const std::size_t end = std::min(c.size, c.from + std::min(c.length, c.size)) / kPage * kPage;
    // Residence first: reading a page given back maps it again.
    if (!heap && end >= first + kLargePageSize) {
      unsigned char resident[kLargePageSize / kPage];
      ASSERT_EQ(::mincore(memory + first, kLargePageSize, resident), 0);
      for (unsigned char page : resident) EXPECT_EQ(page & 1, 0) << c.size << " from " << c.from;
    }
    std::size_t wrong = 0;
    while (wrong < c.size && memory[wrong] == (!heap && wrong >= first && wrong < end ? 0 : 0x5A)) ++wrong;
    EXPECT_EQ(wrong, c.size) << c.size << " from " << c.from << ": the first byte not as expected";
    std::memset(memory, 0xA5, c.size);
    EXPECT_EQ(memory[c.size - 1], 0xA5);
    win32::FreeLarge(memory, c.size);
    memory = static_cast<unsigned char*>(win32::AllocateLarge(c.size));
    for (std::size_t at = 0; at < c.size; at += 509) ASSERT_EQ(memory[at], 0) << c.size << " at " << at;
    win32::FreeLarge(memory, c.size);
  }
  win32::ReleasePages(nullptr, 0, 0, 0);
}

// A buffer that leaves its reused memory as it was: written whole, it holds
// what was written; buffers given out after it, cleared or not, share no
// byte with it, and a cleared one made where it was comes zero-filled.
TEST(LargePages, AnUnclearedBufferLeavesNoBytesToTheClearedOnesAfterIt) {
  win32::LargeBufferReuse reuse;
  constexpr std::size_t kSize = 3 * kLargePageSize + 11;
  auto* first = static_cast<unsigned char*>(win32::AllocateLargeUncleared(kSize));
  ASSERT_NE(first, nullptr);
  std::memset(first, 0x77, kSize);
  win32::FreeLarge(first, kSize);
  auto* again = static_cast<unsigned char*>(win32::AllocateLargeUncleared(kSize));
  std::memset(again, 0x33, kSize);
  EXPECT_EQ(again[kSize - 1], 0x33);
  win32::FreeLarge(again, kSize);
  auto* cleared = static_cast<unsigned char*>(win32::AllocateLarge(kSize));
  for (std::size_t at = 0; at < kSize; at += 4093) ASSERT_EQ(cleared[at], 0) << at;
  EXPECT_EQ(cleared[kSize - 1], 0);
  auto* other = static_cast<unsigned char*>(win32::AllocateLargeUncleared(kSize));
  EXPECT_TRUE(other + kSize <= cleared || cleared + kSize <= other);
  win32::FreeLarge(other, kSize);
  win32::FreeLarge(cleared, kSize);
}

// The buffer a large file was read into (beyond 64 MiB) is kept, while a
// reuse lives, for the arrays that follow it.
TEST(LargePages, ABufferOfAHundredMegabytesIsKeptForTheNext) {
  constexpr std::size_t kSize = std::size_t{100} << 20;
  win32::LargeBufferReuse reuse;
  auto* file = static_cast<unsigned char*>(win32::AllocateLarge(kSize));
  std::memset(file, 1, kSize);
  win32::FreeLarge(file, kSize);
  std::vector<unsigned char> state(kSize / 4096);
  EXPECT_EQ(::mincore(file, kSize, state.data()), 0) << "kept mapped";
  auto* arrays = static_cast<unsigned char*>(win32::AllocateLarge(kSize / 2));
  EXPECT_TRUE(arrays >= file && arrays + kSize / 2 <= file + kSize) << "made where the file was";
  EXPECT_EQ(arrays[kSize / 2 - 1], 0);
  win32::FreeLarge(arrays, kSize / 2);
}

// An array written whole comes with its pages already there, fresh from the
// system as well as from the heap.
TEST(LargePages, AnUnclearedBufferHasItsPagesAtOnce) {
  auto resident = [](void* memory, std::size_t size) {
    const auto first = (reinterpret_cast<std::uintptr_t>(memory) + 4095) & ~std::uintptr_t{4095};
    const auto end = (reinterpret_cast<std::uintptr_t>(memory) + size) & ~std::uintptr_t{4095};
    std::vector<unsigned char> state((end - first) / 4096);
    return ::mincore(reinterpret_cast<void*>(first), end - first, state.data()) == 0 &&
           std::all_of(state.begin(), state.end(), [](unsigned char page) { return (page & 1) != 0; });
  };
  for (const std::size_t size : {std::size_t{200} << 10, std::size_t{1} << 20, 3 * kLargePageSize + 5}) {
    void* memory = win32::AllocateLargeUncleared(size);
    EXPECT_TRUE(resident(memory, size)) << size;
    win32::FreeLarge(memory, size);
  }
}

// A buffer that fits none of the kept ranges is mapped afresh, and the kept
// ranges no larger than it stay for the smaller buffers after it.
TEST(LargePages, ABufferThatFitsNoKeptRangeLeavesTheSmallerOnesKept) {
  constexpr std::size_t kSmall = std::size_t{512} << 10, kLarge = 3 * kSmall;
  win32::LargeBufferReuse reuse;
  auto* small = static_cast<unsigned char*>(win32::AllocateLarge(kSmall));
  std::memset(small, 1, kSmall);
  win32::FreeLarge(small, kSmall);
  auto* large = static_cast<unsigned char*>(win32::AllocateLarge(kLarge));
  EXPECT_TRUE(large + kLarge <= small || small + kSmall <= large);
  std::vector<unsigned char> state(kSmall / 4096);
  EXPECT_EQ(::mincore(small, kSmall, state.data()), 0) << "still mapped";
  auto* again = static_cast<unsigned char*>(win32::AllocateLarge(kSmall));
  EXPECT_EQ(again, small) << "made where the kept range was";
  EXPECT_EQ(again[kSmall - 1], 0);
  win32::FreeLarge(again, kSmall);
  win32::FreeLarge(large, kLarge);
}

// Memory about to be written whole, from the heap or mapped: its bytes stay
// what they were until written.
TEST(LargePages, MemoryPreparedToBeWrittenKeepsItsBytes) {
  constexpr std::size_t kSize = 3 * kLargePageSize + 123;
  std::vector<unsigned char> heap(kSize, 0x42);
  win32::PrepareToWrite(heap.data() + 1, kSize - 1);
  EXPECT_TRUE(std::all_of(heap.begin(), heap.end(), [](unsigned char b) { return b == 0x42; }));
  auto* mapped = static_cast<unsigned char*>(win32::AllocateLarge(kSize));
  std::memset(mapped, 0x24, kSize / 2);
  win32::PrepareToWrite(mapped, kSize);
  EXPECT_EQ(mapped[kSize / 2 - 1], 0x24);
  EXPECT_EQ(mapped[kSize / 2], 0);
  std::memset(mapped, 0x11, kSize);
  EXPECT_EQ(mapped[kSize - 1], 0x11);
  win32::FreeLarge(mapped, kSize);
  win32::PrepareToWrite(nullptr, 0);
}

TEST(LargePages, PreparingTheHeapForABufferLeavesWhatItHoldsAlone) {
  constexpr std::size_t kSize = 3 * kLargePageSize + 5;
  std::vector<unsigned char> held(kSize, 0x5a);
  auto* mapped = static_cast<unsigned char*>(win32::AllocateLarge(kSize));
  std::memset(mapped, 0x6b, kSize);
  for (const std::size_t length : {std::size_t{0}, kLargePageSize - 1, kSize}) win32::PrepareHeapFor(length);
  EXPECT_TRUE(std::all_of(held.begin(), held.end(), [](unsigned char b) { return b == 0x5a; }));
  EXPECT_TRUE(std::all_of(mapped, mapped + kSize, [](unsigned char b) { return b == 0x6b; }));
  win32::FreeLarge(mapped, kSize);
  // The buffer it was prepared for is the heap's as any other.
  std::vector<unsigned char> taken(kSize, 0x7c);
  EXPECT_EQ(taken[kSize - 1], 0x7c);
}
