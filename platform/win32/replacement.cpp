#include "replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <vector>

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
  // One draw a statement: the operands of one expression come in an order
  // the compiler chooses.
  const std::uint64_t high = device();
  const std::uint64_t low = device();
  return (high << 32) ^ low ^ (static_cast<std::uint64_t>(::getpid()) << 20) ^
         serial.fetch_add(1, std::memory_order_relaxed);
}

// Whether name is that of a replacement file of the target whose kept name
// is kept: "." kept "." 16 hexadecimal digits ".partial".
bool IsReplacementName(const std::string& name, const std::string& kept) {
  static constexpr char kEnd[] = ".partial";
  const std::size_t start = kept.size() + 2, digits = 16;
  if (name.size() != start + digits + sizeof kEnd - 1 || name[0] != '.' || name.compare(1, kept.size(), kept) != 0 ||
      name[start - 1] != '.' || name.compare(start + digits, std::string::npos, kEnd) != 0)
    return false;
  for (std::size_t i = start; i < start + digits; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// Removes the replacement files of the kept name in folder whose lock no one
// holds: their writers have ended without renaming or removing them. A file
// whose lock cannot be tried (it cannot be opened, or its file system keeps
// no locks) stays.
void RemoveLeftReplacementFiles(const std::string& folder, const std::string& kept) {
  DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (!IsReplacementName(name, kept)) continue;
    const std::string path = folder + name;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) continue;
    struct stat opened {};
    struct stat named {};
    // Held, the lock keeps a writer that has just made the file from taking
    // it until the removal is done; the writer then finds its file gone.
    if (::fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
      ::unlink(path.c_str());
    ::close(descriptor);
  }
  ::closedir(listing);
}

// The replacement files that this process has made, each with its file's
// identity, so that only that file is ever removed under its name. One that
// is no longer under its name (renamed into its target's place, or removed)
// is dropped when the next one is made. Kept in storage that is never
// freed: the removal at a signal may run while the process ends.
struct SMadeFile {
  std::string path;
  dev_t device;
  ino_t inode;
  pid_t owner;
};
std::mutex g_madeFilesLock;
std::vector<SMadeFile>* const g_madeFiles = new std::vector<SMadeFile>;

bool StillUnderItsName(const SMadeFile& file) {
  struct stat named {};
  return ::lstat(file.path.c_str(), &named) == 0 && named.st_dev == file.device && named.st_ino == file.inode;
}

// Makes the file at candidate exclusively and records it; the caller holds
// the lock, so that every file made is recorded before any removal.
int MakeRecordedFile(const std::string& candidate) {
  std::erase_if(*g_madeFiles, [](const SMadeFile& file) { return !StillUnderItsName(file); });
  const int descriptor = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (descriptor < 0) return -1;
  struct stat opened {};
  if (::fstat(descriptor, &opened) == 0)
    g_madeFiles->push_back(SMadeFile{candidate, opened.st_dev, opened.st_ino, ::getpid()});
  return descriptor;
}

}  // namespace

void RemoveReplacementFilesBeingWritten() {
  // Never let go: no file is made after the removal.
  g_madeFilesLock.lock();
  for (const SMadeFile& file : *g_madeFiles)
    if (file.owner == ::getpid() && StillUnderItsName(file)) ::unlink(file.path.c_str());
  g_madeFiles->clear();
}

int CreateReplacementFile(const std::string& target, std::string* path) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = CutName(slash == std::string::npos ? target : target.substr(slash + 1), kKeptName);
  RemoveLeftReplacementFiles(folder, name);
  std::mt19937_64 random(Seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char unique[17];
    std::snprintf(unique, sizeof unique, "%016llx", static_cast<unsigned long long>(random()));
    std::string candidate = folder + "." + name + "." + unique + ".partial";
    int descriptor;
    {
      std::lock_guard held(g_madeFilesLock);
      descriptor = MakeRecordedFile(candidate);
    }
    if (descriptor < 0) {
      if (errno != EEXIST) return -1;
      continue;
    }
    // The lock says that the file is being written. On a file system that
    // keeps no locks, no writer's lock can be tried either, and the file
    // is never taken for a left one.
    while (::flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {
    }
    // Another writer's clean-up may have taken the file between its making
    // and the lock: it is then no longer under its name, and a new one is
    // made.
    struct stat opened {};
    struct stat named {};
    if (::fstat(descriptor, &opened) == 0 && ::lstat(candidate.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino) {
      *path = std::move(candidate);
      return descriptor;
    }
    ::close(descriptor);
  }
  errno = EEXIST;
  return -1;
}

}  // namespace win32
