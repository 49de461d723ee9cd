// Work split over helper threads: every part once, part 0 on the caller,
// parts of parts, failures, and calls from several threads at once.
#include <gtest/gtest.h>
#include <sidebyside.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

TEST(SideBySide, EveryPartRunsOnceAndPartZeroOnTheCallingThread) {
  for (const unsigned parts : {0u, 1u, 2u, 4u, 9u})
    for (int call = 0; call < 50; ++call) {
      std::vector<std::atomic<int>> runs(parts);
      std::thread::id zero;
      win32::RunSideBySide(parts, [&](unsigned part) {
        ++runs[part];
        if (part == 0) zero = std::this_thread::get_id();
      });
      for (unsigned part = 0; part < parts; ++part) ASSERT_EQ(runs[part].load(), 1) << parts << " parts";
      if (parts > 0) {
        EXPECT_EQ(zero, std::this_thread::get_id());
      }
    }
}

// The helpers may all be busy with the outer parts: the inner calls' parts
// then run on their own callers.
TEST(SideBySide, APartMayRunPartsOfItsOwn) {
  std::atomic<int> inner{0};
  win32::RunSideBySide(4, [&](unsigned) { win32::RunSideBySide(4, [&](unsigned) { ++inner; }); });
  EXPECT_EQ(inner.load(), 16);
}

TEST(SideBySide, TheLowestFailingPartIsThrownOnceEveryPartHasEnded) {
  std::atomic<int> ended{0};
  try {
    win32::RunSideBySide(4, [&](unsigned part) {
      if (part == 3) throw std::runtime_error("part 3");
      if (part == 1) throw std::runtime_error("part 1");
      ++ended;
    });
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "part 1");
  }
  EXPECT_EQ(ended.load(), 2);
}

TEST(SideBySide, CallsFromSeveralThreadsAtOnceEachRunTheirOwnParts) {
  std::atomic<int> total{0};
  {
    std::vector<std::jthread> callers;
    for (int caller = 0; caller < 4; ++caller)
      callers.emplace_back([&] {
        for (int call = 0; call < 100; ++call) {
          std::atomic<int> mine{0};
          win32::RunSideBySide(3, [&](unsigned) { ++mine; });
          EXPECT_EQ(mine.load(), 3);
          total += mine;
        }
      });
  }
  EXPECT_EQ(total.load(), 1200);
}
