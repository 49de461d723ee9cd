#include "memoryaccount.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>

namespace win32 {

namespace {

std::atomic<std::uint64_t> g_availableForTests{0};

// The value of a line "Key:   1234 kB" of a /proc file, in bytes; none when
// the file or the line is not there.
bool ReadKilobytes(const char* path, const char* key, std::uint64_t* bytes) {
  std::FILE* file = std::fopen(path, "re");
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

}  // namespace

SMemoryAvailable MemoryTheProgramMayUse() {
  SMemoryAvailable available;
  available.bytes = g_availableForTests.load(std::memory_order_relaxed);
  if (available.bytes) return available;
  // Without the figure (no /proc), the machine sets no bound of its own.
  if (!ReadKilobytes("/proc/meminfo", "MemAvailable", &available.bytes))
    available.bytes = std::numeric_limits<std::uint64_t>::max();
  rlimit limit{};
  if (::getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    std::uint64_t used = 0;
    ReadKilobytes("/proc/self/status", "VmData", &used);
    const std::uint64_t data = static_cast<std::uint64_t>(limit.rlim_cur);
    const std::uint64_t left = data > used ? data - used : 0;
    if (left < available.bytes) available = SMemoryAvailable{left, true};
  }
  return available;
}

void SetMemoryTheProgramMayUseForTests(std::uint64_t bytes) {
  g_availableForTests.store(bytes, std::memory_order_relaxed);
}

}  // namespace win32
