// The data of a process (VmData: its heap and private writable mappings),
// what its data limit (RLIMIT_DATA, `ulimit -d`) counts, and that limit
// lowered for a while.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <fstream>
#include <string>

// The data that a process holds, in bytes, from /proc/PID/status (pid:
// "self", or a number); 0 when it is not there (the process has ended).
inline std::uint64_t ProcessData(const std::string& pid = "self") {
  std::ifstream status("/proc/" + pid + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmData:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  return 0;
}

// While it lives, the process's data limit leaves it bytes above the data
// it held when it was made (when the hard limit allows: Lowered).
class CDataLimitAbove {
 public:
  explicit CDataLimitAbove(std::uint64_t bytes) {
    if (::getrlimit(RLIMIT_DATA, &m_old) != 0) return;
    const std::uint64_t limit = ProcessData() + bytes;
    if (m_old.rlim_max != RLIM_INFINITY && m_old.rlim_max < limit) return;
    rlimit lowered = m_old;
    lowered.rlim_cur = static_cast<rlim_t>(limit);
    m_lowered = ::setrlimit(RLIMIT_DATA, &lowered) == 0;
  }
  ~CDataLimitAbove() {
    if (m_lowered) ::setrlimit(RLIMIT_DATA, &m_old);
  }
  CDataLimitAbove(const CDataLimitAbove&) = delete;
  CDataLimitAbove& operator=(const CDataLimitAbove&) = delete;

  bool Lowered() const { return m_lowered; }

 private:
  rlimit m_old{};
  bool m_lowered = false;
};
