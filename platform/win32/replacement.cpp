#include "replacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>

namespace win32 {

namespace {

// How much of the target's name the temporary name keeps, so that a
// leftover file tells what it was for.
constexpr std::size_t kKeptName = 40;

// The first bytes of name, at most most of them, never cutting a UTF-8
// character in two.
std::string CutName(const std::string& name, std::size_t most) {
  if (name.size() <= most) return name;
  std::size_t end = most;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

std::uint64_t Seed() {
  static std::atomic<std::uint64_t> serial{0};
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device() ^
         (static_cast<std::uint64_t>(::getpid()) << 20) ^ serial.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

int CreateReplacementFile(const std::string& target, std::string* path) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = CutName(slash == std::string::npos ? target : target.substr(slash + 1), kKeptName);
  std::mt19937_64 random(Seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char unique[17];
    std::snprintf(unique, sizeof unique, "%016llx", static_cast<unsigned long long>(random()));
    std::string candidate = folder + "." + name + "." + unique + ".partial";
    const int descriptor = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0) {
      *path = std::move(candidate);
      return descriptor;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace win32
