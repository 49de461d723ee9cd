#include "memoryaccount.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace win32 {

namespace {

std::atomic<std::uint64_t> g_availableForTests{0};
std::mutex g_systemFolderMutex;
std::string g_systemFolder;  // empty: "/"

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// The value of a line "Key:   1234 kB" of a /proc file, in bytes; none when
// the file or the line is not there.
bool ReadKilobytes(const std::string& path, const char* key, std::uint64_t* bytes) {
  std::FILE* file = std::fopen(path.c_str(), "re");
  if (!file) return false;
  const std::size_t length = std::strlen(key);
  char line[256];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, file)) {
    unsigned long long kilobytes = 0;
    if (std::strncmp(line, key, length) == 0 && line[length] == ':' &&
        std::sscanf(line + length + 1, "%llu", &kilobytes) == 1) {
      *bytes = static_cast<std::uint64_t>(kilobytes) * 1024;
      found = true;
    }
  }
  std::fclose(file);
  return found;
}

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) lines.push_back(std::move(line));
  return lines;
}

// Limits at or past this are no limit (cgroup v1 writes "no limit" as
// 2^63 less a page).
constexpr std::uint64_t kNoLimit = std::uint64_t{1} << 62;

// A control group file of one number of bytes; "max" (no limit) gives
// kNoLimit. None when the file is not there or holds something else.
bool ReadBytes(const std::string& path, std::uint64_t* bytes) {
  const std::vector<std::string> lines = Lines(path);
  if (lines.empty()) return false;
  if (lines[0] == "max") {
    *bytes = kNoLimit;
    return true;
  }
  unsigned long long value = 0;
  char rest = 0;
  if (std::sscanf(lines[0].c_str(), "%llu%c", &value, &rest) != 1) return false;
  *bytes = value;
  return true;
}

// The value of a line "key 1234" of a memory.stat file; 0 when not there.
std::uint64_t StatValue(const std::string& path, const char* key) {
  const std::size_t length = std::strlen(key);
  for (const std::string& line : Lines(path)) {
    unsigned long long value = 0;
    if (line.compare(0, length, key) == 0 && line.size() > length && line[length] == ' ' &&
        std::sscanf(line.c_str() + length + 1, "%llu", &value) == 1)
      return value;
  }
  return 0;
}

// A path of mountinfo, whose blanks and backslashes are written as octal
// escapes (\040).
std::string Unescaped(const std::string& field) {
  std::string path;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3') {
      path += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      path += field[i];
    }
  }
  return path;
}

// A mount of a control group hierarchy that holds the memory controller.
struct SCgroupMount {
  bool v1 = false;
  std::string root;   // the group that the mount shows at its mount point
  std::string point;  // where it is mounted
};

std::vector<SCgroupMount> MemoryMounts(const std::string& system) {
  std::vector<SCgroupMount> mounts;
  for (const std::string& line : Lines(system + "/proc/self/mountinfo")) {
    // id parent major:minor root point options [optional fields] - type source super-options
    std::istringstream fields(line);
    std::vector<std::string> field;
    for (std::string f; fields >> f;) field.push_back(f);
    const auto dash = std::find(field.begin(), field.end(), "-");
    if (field.size() < 5 || dash == field.end() || field.end() - dash < 4) continue;
    const std::string& type = dash[1];
    bool memory = type == "cgroup2";
    if (type == "cgroup") {
      std::istringstream options(dash[3]);
      for (std::string option; std::getline(options, option, ',');) memory = memory || option == "memory";
    }
    if (memory) mounts.push_back(SCgroupMount{type == "cgroup", Unescaped(field[3]), Unescaped(field[4])});
  }
  return mounts;
}

// The folder of the group at path below a mount, or none when the mount
// does not show it.
bool GroupFolder(const SCgroupMount& mount, const std::string& path, std::string* folder) {
  if (mount.root == "/") {
    *folder = mount.point + (path == "/" ? "" : path);
    return true;
  }
  if (path.compare(0, mount.root.size(), mount.root) != 0 ||
      (path.size() > mount.root.size() && path[mount.root.size()] != '/'))
    return false;
  *folder = mount.point + path.substr(mount.root.size());
  return true;
}

// What the limit of the group in folder, and of each group above it up to
// the mount point, leave the program; false when none sets a limit.
bool LeftByGroups(const std::string& system, const SCgroupMount& mount, std::string folder, std::uint64_t* left) {
  const char* limitFile = mount.v1 ? "/memory.limit_in_bytes" : "/memory.max";
  const char* usageFile = mount.v1 ? "/memory.usage_in_bytes" : "/memory.current";
  const char* inactiveKey = mount.v1 ? "total_inactive_file" : "inactive_file";
  bool limited = false;
  for (;;) {
    const std::string at = system + folder;
    std::uint64_t limit = 0, usage = 0;
    if (ReadBytes(at + limitFile, &limit) && limit < kNoLimit && ReadBytes(at + usageFile, &usage)) {
      // File pages not used of late are what the group gives back first.
      const std::uint64_t used = usage - std::min(usage, StatValue(at + "/memory.stat", inactiveKey));
      const std::uint64_t rest = limit > used ? limit - used : 0;
      *left = limited ? std::min(*left, rest) : rest;
      limited = true;
    }
    if (folder.size() <= mount.point.size()) break;
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos || slash < mount.point.size()) break;
    folder.resize(std::max(slash, mount.point.size()));
  }
  return limited;
}

// What the memory control groups of the process leave it, and which bound
// it; false when no group sets a limit.
bool LeftByCgroup(const std::string& system, SMemoryAvailable* available) {
  const std::vector<SCgroupMount> mounts = MemoryMounts(system);
  bool limited = false;
  for (const std::string& line : Lines(system + "/proc/self/cgroup")) {
    // hierarchy:controllers:path; v2: 0::path
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    bool v1 = false;
    if (!controllers.empty()) {
      std::istringstream list(controllers);
      for (std::string controller; std::getline(list, controller, ',');) v1 = v1 || controller == "memory";
      if (!v1) continue;
    } else if (line.compare(0, first, "0") != 0) {
      continue;
    }
    for (const SCgroupMount& mount : mounts) {
      std::string folder;
      std::uint64_t left = 0;
      if (mount.v1 != v1 || !GroupFolder(mount, path, &folder) || !LeftByGroups(system, mount, folder, &left))
        continue;
      if (!limited || left < available->bytes)
        *available = SMemoryAvailable{left, v1 ? EMemoryBound::eCgroupV1 : EMemoryBound::eCgroup};
      limited = true;
    }
  }
  return limited;
}

}  // namespace

// The count of all the process's open accounts.
struct SMemoryCount {
  std::mutex mutex;
  // What they may count together.
  SMemoryAvailable available;
  // What their parts come to.
  std::uint64_t taken = 0;
  // What their parts came to when the system was last asked.
  std::uint64_t checked = 0;
  MemoryAccount* first = nullptr;

  // What the open accounts (but one) have counted.
  std::uint64_t Charged(const MemoryAccount* but = nullptr) const {
    std::uint64_t charged = 0;
    for (const MemoryAccount* account = first; account; account = account->m_next)
      if (account != but) charged = SaturatingAdd(charged, account->Charged());
    return charged;
  }
  // What the program may use now, with what the open accounts have counted
  // less what they have counted and not made yet (pending), when that is
  // less than the figure.
  void Lower(const SMemoryAvailable& now, std::uint64_t pending = 0) {
    const std::uint64_t charged = Charged();
    const std::uint64_t bytes = SaturatingAdd(now.bytes, charged - std::min(charged, pending));
    if (bytes < available.bytes) available = SMemoryAvailable{bytes, now.bound};
    checked = taken;
  }
  // What the system shows used counts from the figure on, as the count
  // nears it: memory that the allocator keeps of what the work made and
  // freed (it may not serve what the work makes next), and what the program
  // made that no account counted. The system is asked again each time the
  // parts would take a quarter of what was left when it was last asked, and
  // so at every charge near the end; what the charge counts is not made yet.
  // A charge of bytes that the parts are short by short_.
  void LowerNear(std::uint64_t bytes, std::uint64_t short_) noexcept {
    checked = std::min(checked, taken);
    const std::uint64_t rest = available.bytes > checked ? available.bytes - checked : 0;
    if (taken - checked + short_ < rest / 4) return;
    try {
      Lower(MemoryTheProgramMayUse(), bytes);
    } catch (const std::exception&) {
      // Without the figure (no memory to read the files), the count goes on
      // against the one it has.
    }
  }
  // Each part goes back as far as what its account has counted.
  void TakeBackParts() {
    for (MemoryAccount* account = first; account; account = account->m_next) {
      std::int64_t left = account->m_left.load(std::memory_order_relaxed);
      while (left > 0 && !account->m_left.compare_exchange_weak(left, 0, std::memory_order_relaxed)) {
      }
      if (left <= 0) continue;
      account->m_taken.fetch_sub(static_cast<std::uint64_t>(left), std::memory_order_relaxed);
      taken -= std::min(taken, static_cast<std::uint64_t>(left));
    }
  }
};

namespace {

// Never destroyed: an account may close at the program's end after the
// statics are gone.
SMemoryCount& Count() {
  static SMemoryCount* const count = new SMemoryCount;
  return *count;
}

}  // namespace

SMemoryAvailable MemoryTheProgramMayUse() {
  SMemoryAvailable available;
  available.bytes = g_availableForTests.load(std::memory_order_relaxed);
  if (available.bytes) return available;
  std::string system;
  {
    std::lock_guard lock(g_systemFolderMutex);
    system = g_systemFolder;
  }
  // Without the figure (no /proc), the machine sets no bound of its own.
  if (!ReadKilobytes(system + "/proc/meminfo", "MemAvailable", &available.bytes))
    available.bytes = std::numeric_limits<std::uint64_t>::max();
  rlimit limit{};
  if (::getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    std::uint64_t used = 0;
    ReadKilobytes(system + "/proc/self/status", "VmData", &used);
    const std::uint64_t data = static_cast<std::uint64_t>(limit.rlim_cur);
    const std::uint64_t left = data > used ? data - used : 0;
    if (left < available.bytes) available = SMemoryAvailable{left, EMemoryBound::eDataLimit};
  }
  SMemoryAvailable group;
  if (LeftByCgroup(system, &group) && group.bytes < available.bytes) available = group;
  return available;
}

void SetMemoryTheProgramMayUseForTests(std::uint64_t bytes) {
  g_availableForTests.store(bytes, std::memory_order_relaxed);
}

void SetSystemFolderForTests(const std::string& folder) {
  std::lock_guard lock(g_systemFolderMutex);
  g_systemFolder = folder == "/" ? std::string() : folder;
}

MemoryAccount::MemoryAccount() {
  // The system's files are read before the count is locked.
  const SMemoryAvailable now = MemoryTheProgramMayUse();
  SMemoryCount& count = Count();
  std::lock_guard lock(count.mutex);
  if (count.first) {
    count.Lower(now);
  } else {
    count.available = now;
    count.checked = count.taken;
  }
  m_next = count.first;
  if (m_next) m_next->m_previous = this;
  count.first = this;
}

MemoryAccount::~MemoryAccount() {
  SMemoryCount& count = Count();
  bool others = false;
  {
    std::lock_guard lock(count.mutex);
    (m_previous ? m_previous->m_next : count.first) = m_next;
    if (m_next) m_next->m_previous = m_previous;
    count.taken -= std::min(count.taken, m_taken.load(std::memory_order_relaxed));
    others = count.first != nullptr;
  }
  if (!others) return;
  // What this one made and keeps shows as used now. Without the figure (no
  // memory to read the files), the figure stays.
  SMemoryAvailable now;
  try {
    now = MemoryTheProgramMayUse();
  } catch (const std::exception&) {
    return;
  }
  std::lock_guard lock(count.mutex);
  if (count.first) count.Lower(now);
}

std::uint64_t MemoryAccount::Charged() const noexcept {
  const std::int64_t left = m_left.load(std::memory_order_relaxed);
  const std::uint64_t taken = m_taken.load(std::memory_order_relaxed);
  if (left >= 0) return taken > static_cast<std::uint64_t>(left) ? taken - static_cast<std::uint64_t>(left) : 0;
  return SaturatingAdd(taken, static_cast<std::uint64_t>(-(left + 1)) + 1);
}

bool MemoryAccount::Take(std::uint64_t bytes) noexcept {
  SMemoryCount& count = Count();
  std::lock_guard lock(count.mutex);
  const std::int64_t left = m_left.load(std::memory_order_relaxed);
  if (left >= 0) return true;  // another charge took what it needed
  const std::uint64_t short_ = static_cast<std::uint64_t>(-(left + 1)) + 1;
  if (bytes < kMostCounted) count.LowerNear(bytes, short_);
  const std::uint64_t limit = count.available.bytes;
  const auto grant = [&](std::uint64_t part) {
    m_left.fetch_add(static_cast<std::int64_t>(part), std::memory_order_relaxed);
    m_taken.fetch_add(part, std::memory_order_relaxed);
    count.taken += part;
    return true;
  };
  if (bytes < kMostCounted && count.taken <= limit && short_ <= limit - count.taken)
    return grant(std::min(short_ + kTakeAhead, limit - count.taken));
  // The parts may hold more than their accounts have counted.
  count.TakeBackParts();
  if (bytes < kMostCounted && count.taken <= limit && short_ <= limit - count.taken) return grant(short_);
  m_passedByOthers = count.Charged(this);
  m_passed = bytes < kMostCounted ? SaturatingAdd(m_passedByOthers, Charged()) : UINT64_MAX;
  m_passedAvailable = count.available;
  return false;
}

void MemoryAccount::GiveBack() noexcept {
  SMemoryCount& count = Count();
  std::lock_guard lock(count.mutex);
  std::int64_t left = m_left.load(std::memory_order_relaxed);
  while (left > kTakeAhead && !m_left.compare_exchange_weak(left, kTakeAhead, std::memory_order_relaxed)) {
  }
  if (left <= kTakeAhead) return;
  const std::uint64_t back = static_cast<std::uint64_t>(left - kTakeAhead);
  m_taken.fetch_sub(back, std::memory_order_relaxed);
  count.taken -= std::min(count.taken, back);
}

std::uint64_t MemoryAccount::Passed() const {
  std::lock_guard lock(Count().mutex);
  return m_passed;
}

std::uint64_t MemoryAccount::PassedByOthers() const {
  std::lock_guard lock(Count().mutex);
  return m_passedByOthers;
}

SMemoryAvailable MemoryAccount::Available() const {
  SMemoryCount& count = Count();
  std::lock_guard lock(count.mutex);
  return m_passed ? m_passedAvailable : count.available;
}

}  // namespace win32
