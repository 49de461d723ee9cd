// The memory that the program may use, and the count of what a piece of
// work makes against it.
#include <gtest/gtest.h>
#include <memoryaccount.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
  EXPECT_EQ(limited.bound, win32::EMemoryBound::eDataLimit);
  // The data in use moves by what the test's own threads take meanwhile.
  EXPECT_LE(limited.bytes, left);
  EXPECT_GT(limited.bytes, left - (std::uint64_t{16} << 20));
}

TEST(MemoryAccount, CountsUntilWhatMayBeUsedIsPassed) {
  win32::SetMemoryTheProgramMayUseForTests(1000);
  win32::MemoryAccount account;
  win32::SetMemoryTheProgramMayUseForTests(0);
  EXPECT_EQ(account.Available().bytes, 1000u);
  EXPECT_EQ(account.Available().bound, win32::EMemoryBound::eMachine);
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

// A folder standing for "/" as the account reads it: the machine's
// available memory, the process's control groups, the mounts of their
// hierarchies and the groups' files.
class CFakeSystem {
 public:
  CFakeSystem() : m_root(std::filesystem::path(::testing::TempDir()) / "fake_system") {
    std::filesystem::remove_all(m_root);
    Write("/proc/meminfo", "MemTotal:       16000000 kB\nMemAvailable:    8000000 kB\n");
  }
  ~CFakeSystem() {
    win32::SetSystemFolderForTests("");
    std::filesystem::remove_all(m_root);
  }
  CFakeSystem(const CFakeSystem&) = delete;
  CFakeSystem& operator=(const CFakeSystem&) = delete;

  void Write(const std::string& path, const std::string& text) const {
    const std::filesystem::path file = m_root.string() + path;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  std::string Root() const { return m_root.string(); }
  win32::SMemoryAvailable Read() const {
    win32::SetSystemFolderForTests(m_root.string());
    const win32::SMemoryAvailable available = win32::MemoryTheProgramMayUse();
    win32::SetSystemFolderForTests("");
    return available;
  }

 private:
  std::filesystem::path m_root;
};

// A process in a memory control group is ended by the system, without a
// word, once its group passes its limit: what the group's limit leaves, and
// the limits of the groups above it, bound what the program may use, as the
// process's /proc/self/cgroup and the mounts of the hierarchies find the
// groups (v2: memory.max less memory.current; v1: memory.limit_in_bytes
// less memory.usage_in_bytes), less the file pages not used of late that the
// group gives back first. "max" and huge limits are no limit.
TEST(MemoryAccount, TheLimitOfTheProcesssMemoryControlGroupBoundsWhatItMayUse) {
  const std::string v2Mount = "30 23 0:26 / /sys/fs/cgroup rw,nosuid,nodev shared:4 - cgroup2 cgroup2 rw\n";
  const std::string v1Mount =
      "31 22 0:28 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
      "32 31 0:29 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
      "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
      "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
  const std::string v2Group = "/sys/fs/cgroup/app.slice/vorever.service";
  const std::string v1Group = "/sys/fs/cgroup/memory/jobs/vorever";
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  const std::uint64_t machine = 8000000ull * 1024;
  const struct {
    const char* what;
    std::string cgroup, mountinfo;
    std::vector<std::pair<std::string, std::string>> files;
    std::uint64_t bytes;
    win32::EMemoryBound bound;
  } cases[] = {
      {"a v2 group of 600 MiB that uses 100 MiB", "0::/app.slice/vorever.service\n", v2Mount,
       {{v2Group + "/memory.max", "629145600\n"}, {v2Group + "/memory.current", "104857600\n"}},
       500 * kMiB, win32::EMemoryBound::eCgroup},
      {"the same, 40 MiB of its use file pages not used of late", "0::/app.slice/vorever.service\n", v2Mount,
       {{v2Group + "/memory.max", "629145600\n"},
        {v2Group + "/memory.current", "104857600\n"},
        {v2Group + "/memory.stat", "anon 50000000\nfile 60000000\nactive_file 10000000\ninactive_file 41943040\n"}},
       540 * kMiB, win32::EMemoryBound::eCgroup},
      {"a v2 group without a limit", "0::/app.slice/vorever.service\n", v2Mount,
       {{v2Group + "/memory.max", "max\n"}, {v2Group + "/memory.current", "104857600\n"}}, machine,
       win32::EMemoryBound::eMachine},
      {"a v2 group without a limit in a slice of 300 MiB that uses 250", "0::/app.slice/vorever.service\n", v2Mount,
       {{v2Group + "/memory.max", "max\n"},
        {v2Group + "/memory.current", "104857600\n"},
        {"/sys/fs/cgroup/app.slice/memory.max", "314572800\n"},
        {"/sys/fs/cgroup/app.slice/memory.current", "262144000\n"}},
       50 * kMiB, win32::EMemoryBound::eCgroup},
      {"a v2 group past its limit", "0::/app.slice/vorever.service\n", v2Mount,
       {{v2Group + "/memory.max", "104857600\n"}, {v2Group + "/memory.current", "209715200\n"}}, 0,
       win32::EMemoryBound::eCgroup},
      {"a v2 group above what the machine has available", "0::/app.slice/vorever.service\n", v2Mount,
       {{v2Group + "/memory.max", "68719476736\n"}, {v2Group + "/memory.current", "0\n"}}, machine,
       win32::EMemoryBound::eMachine},
      {"a container's own v2 hierarchy", "0::/\n",
       "1 0 0:26 / /sys/fs/cgroup ro,nosuid - cgroup2 cgroup rw\n",
       {{"/sys/fs/cgroup/memory.max", "629145600\n"}, {"/sys/fs/cgroup/memory.current", "0\n"}}, 600 * kMiB,
       win32::EMemoryBound::eCgroup},
      {"a v1 memory group of 600 MiB that uses 100 MiB",
       "9:name=systemd:/\n4:memory:/jobs/vorever\n1:cpu:/\n0::/\n", v1Mount,
       {{v1Group + "/memory.limit_in_bytes", "629145600\n"},
        {v1Group + "/memory.usage_in_bytes", "104857600\n"},
        {v1Group + "/memory.stat", "cache 0\ninactive_file 0\ntotal_inactive_file 0\n"}},
       500 * kMiB, win32::EMemoryBound::eCgroupV1},
      {"a v1 memory group without a limit", "4:memory:/jobs/vorever\n0::/\n", v1Mount,
       {{v1Group + "/memory.limit_in_bytes", "9223372036854771712\n"},
        {v1Group + "/memory.usage_in_bytes", "104857600\n"}},
       machine, win32::EMemoryBound::eMachine},
      {"a v1 hierarchy mounted at the group (a container's)", "4:memory:/docker/abc\n",
       "35 31 0:32 /docker/abc /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n",
       {{"/sys/fs/cgroup/memory/memory.limit_in_bytes", "629145600\n"},
        {"/sys/fs/cgroup/memory/memory.usage_in_bytes", "104857600\n"}},
       500 * kMiB, win32::EMemoryBound::eCgroupV1},
      {"no memory hierarchy mounted", "0::/app.slice/vorever.service\n", "", {}, machine,
       win32::EMemoryBound::eMachine},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CFakeSystem system;
    system.Write("/proc/self/cgroup", c.cgroup);
    system.Write("/proc/self/mountinfo", c.mountinfo);
    for (const auto& [path, text] : c.files) system.Write(path, text);
    const win32::SMemoryAvailable available = system.Read();
    EXPECT_EQ(available.bytes, c.bytes);
    EXPECT_EQ(available.bound, c.bound);
  }
}

// What the system shows used counts as the count nears the figure: the
// allocator keeps memory that the work made and freed, which does not serve
// every allocation after it, and the program makes memory that no account
// counts. A load whose charges stayed within the figure taken at its start
// failed at an allocation that met the data limit, in no words of the
// account's.
TEST(MemoryAccount, WhatTheSystemShowsUsedCountsNearTheEnd) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  CFakeSystem system;
  system.Write("/proc/meminfo", "MemAvailable:     102400 kB\n");
  win32::SetSystemFolderForTests(system.Root());
  win32::MemoryAccount account;
  EXPECT_EQ(account.Available().bytes, 100 * kMiB);
  // 40 MiB counted, then made: the figure stays.
  EXPECT_TRUE(account.Charge(40 * kMiB));
  system.Write("/proc/meminfo", "MemAvailable:      61440 kB\n");
  EXPECT_TRUE(account.Charge(2 * kMiB));
  account.Refund(2 * kMiB);
  EXPECT_EQ(account.Available().bytes, 100 * kMiB);
  // The system shows 20 MiB more used than counted: 45 MiB more would pass
  // the end, though the count leaves 60.
  system.Write("/proc/meminfo", "MemAvailable:      40960 kB\n");
  EXPECT_FALSE(account.Charge(45 * kMiB));
  EXPECT_EQ(account.Passed(), 85 * kMiB);
  EXPECT_EQ(account.Available().bytes, 80 * kMiB);
  account.Refund(45 * kMiB);
  EXPECT_TRUE(account.Charge(40 * kMiB));
  // Memory given back to the system does not raise the figure again.
  system.Write("/proc/meminfo", "MemAvailable:     204800 kB\n");
  EXPECT_FALSE(account.Charge(1 * kMiB));
  EXPECT_EQ(account.Available().bytes, 80 * kMiB);
}

// The loads of two documents at once, and a file read ahead, count in one
// count of the process: what one has counted is not there for the other,
// the refusal gives the figures (the others' part too), and an account that
// closes gives back what it counted.
TEST(MemoryAccount, AccountsOpenAtOnceShareWhatTheProgramMayUse) {
  win32::SetMemoryTheProgramMayUseForTests(10000000);
  auto first = std::make_unique<win32::MemoryAccount>();
  win32::MemoryAccount second;
  win32::SetMemoryTheProgramMayUseForTests(0);
  EXPECT_EQ(second.Available().bytes, 10000000u);
  EXPECT_TRUE(first->Charge(6000000));
  EXPECT_TRUE(second.Charge(3000000));
  EXPECT_FALSE(second.Charge(2000000));
  EXPECT_EQ(second.Passed(), 11000000u);
  EXPECT_EQ(second.PassedByOthers(), 6000000u);
  EXPECT_EQ(second.Available().bytes, 10000000u);
  EXPECT_EQ(first->Passed(), 0u);
  second.Refund(2000000);
  EXPECT_TRUE(first->Charge(1000000));
  EXPECT_FALSE(first->Charge(1));
  // A load that ends gives back what it counted.
  first.reset();
  EXPECT_TRUE(second.Charge(7000000));
  EXPECT_FALSE(second.Charge(1));
  EXPECT_EQ(second.Charged(), 10000001u);
}

// Two loads charging at once from their threads: what both count stays
// within what the program may use, however their charges meet, and the
// first to be refused is refused only once the two have counted all of it.
TEST(MemoryAccount, TwoLoadsChargingAtOnceCountAgainstOneLimit) {
  constexpr std::uint64_t kLimit = 50000000;
  constexpr std::uint64_t kCharge = 4096;
  for (int round = 0; round < 20; ++round) {
    win32::SetMemoryTheProgramMayUseForTests(kLimit);
    win32::MemoryAccount a, b;
    win32::SetMemoryTheProgramMayUseForTests(0);
    std::atomic<bool> go{false};
    std::uint64_t made[2] = {0, 0};
    const auto charge = [&](win32::MemoryAccount& account, std::uint64_t& bytes) {
      while (!go.load()) std::this_thread::yield();
      while (account.Charge(kCharge)) bytes += kCharge;
      account.Refund(kCharge);
    };
    std::thread ta(charge, std::ref(a), std::ref(made[0]));
    std::thread tb(charge, std::ref(b), std::ref(made[1]));
    go = true;
    ta.join();
    tb.join();
    SCOPED_TRACE(round);
    EXPECT_LE(made[0] + made[1], kLimit);
    EXPECT_GT(made[0] + made[1], kLimit - 2 * kCharge);
    EXPECT_EQ(a.Charged(), made[0]);
    EXPECT_EQ(b.Charged(), made[1]);
  }
}

}  // namespace
