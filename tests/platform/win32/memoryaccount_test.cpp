// The memory that the program may use, and the count of what a piece of
// work makes against it.
#include <gtest/gtest.h>
#include <memoryaccount.h>
#include <sys/resource.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace {

// What the process uses against its data limit (VmData), in bytes.
std::uint64_t DataInUse() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmData:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  return 0;
}

// The data limit leaves the process less than the machine has: what may be
// used is what the limit leaves beside the data in use, and says so.
TEST(MemoryAccount, TheDataLimitBoundsWhatTheProgramMayUse) {
  const win32::SMemoryAvailable machine = win32::MemoryTheProgramMayUse();
  ASSERT_GT(machine.bytes, std::uint64_t{256} << 20);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_DATA, &old), 0);
  const std::uint64_t left = std::uint64_t{128} << 20;
  if (old.rlim_max != RLIM_INFINITY && old.rlim_max < DataInUse() + left) GTEST_SKIP() << "the hard limit is lower";
  rlimit lowered = old;
  lowered.rlim_cur = static_cast<rlim_t>(DataInUse() + left);
  ASSERT_EQ(::setrlimit(RLIMIT_DATA, &lowered), 0);
  const win32::SMemoryAvailable limited = win32::MemoryTheProgramMayUse();
  ::setrlimit(RLIMIT_DATA, &old);
  EXPECT_TRUE(limited.byDataLimit);
  // The data in use moves by what the test's own threads take meanwhile.
  EXPECT_LE(limited.bytes, left);
  EXPECT_GT(limited.bytes, left - (std::uint64_t{16} << 20));
}

TEST(MemoryAccount, CountsUntilWhatMayBeUsedIsPassed) {
  win32::SetMemoryTheProgramMayUseForTests(1000);
  win32::MemoryAccount account;
  win32::SetMemoryTheProgramMayUseForTests(0);
  EXPECT_EQ(account.Available().bytes, 1000u);
  EXPECT_FALSE(account.Available().byDataLimit);
  EXPECT_TRUE(account.Charge(600));
  EXPECT_TRUE(account.Charge(400));
  EXPECT_EQ(account.Passed(), 0u);
  EXPECT_FALSE(account.Charge(5));
  EXPECT_EQ(account.Charged(), 1005u);
  // What it came to is kept when what was counted is given back.
  account.Refund(1005);
  EXPECT_EQ(account.Passed(), 1005u);
  EXPECT_TRUE(account.Charge(1000));
  EXPECT_FALSE(account.Charge(UINT64_MAX));
  EXPECT_EQ(account.Passed(), UINT64_MAX);
}

}  // namespace
