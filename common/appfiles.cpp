#include "appfiles.h"

#include <afxwin.h>
#include <mmsystem.h>

#include <dirent.h>
#include <fcntl.h>
#include <programfolders.h>
#include <pthread.h>
#include <pwd.h>
#include <replacement.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tracelog.h"

namespace fs = std::filesystem;

CString GetAppDirectory() {
  char path[4096];  // more than MAX_PATH: a cut path would name another folder
  const DWORD length = GetModuleFileNameA(AfxGetInstanceHandle(), path, sizeof(path));
  if (length == 0 || length >= sizeof(path)) return CString();
  for (DWORD i = length; i-- > 0;) {
    if (IsPathSeparator(path[i])) return CString(path, static_cast<int>(i));
  }
  return CString();
}

namespace {

// $variable/vorever when the variable holds an absolute path, else
// <home>/<fallback>/vorever.
CString UserFolder(const char* variable, const char* fallback) {
  const char* set = std::getenv(variable);
  if (set && set[0] == '/') return CString((fs::path(set) / "vorever").lexically_normal().string().c_str());
  const char* home = std::getenv("HOME");
  std::string homeFolder = home && home[0] == '/' ? home : "";
  if (homeFolder.empty()) {
    // Without HOME, the account's own folder.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
      homeFolder = found->pw_dir;
  }
  return CString((fs::path(homeFolder.empty() ? "/" : homeFolder) / fallback / "vorever").lexically_normal().string().c_str());
}

// The full path of a read-only folder, when it is one (see
// win32::ReadOnlyFolder). The current directory is never touched.
std::optional<CString> SiblingFolder(const char* name) {
  const std::string folder = win32::ReadOnlyFolder(ToNativePath(name));
  if (folder.empty()) return std::nullopt;
  return CString(folder.c_str());
}

CString RequiredSiblingFolder(const char* name, const char* missing) {
  std::optional<CString> folder = SiblingFolder(name);
  if (!folder) throw missing;
  return *folder;
}

bool CanOpenForReading(const char* path) {
  std::FILE* file = std::fopen(ToNativePath(path).c_str(), "rb");
  if (!file) return false;
  std::fclose(file);
  return true;
}

// "%s/%s" of the folder and the file when the file can be opened, else the
// bare name; urlFormat, when given, formats the found path.
CString FileInFolder(const CString& folder, const char* fileName, const char* urlFormat = nullptr) {
  CString path;
  path.Format("%s/%s", static_cast<const char*>(folder), fileName);
  if (!CanOpenForReading(path)) {
    DEBUG_TRACE("\nWarning: Can't open file %s, error = %u in GetMediaFilePathName().", static_cast<const char*>(path),
                GetLastError());
    return CString(fileName);
  }
  DEBUG_TRACE("\nInfo: Found the path name of the file %s in GetMediaFilePathName().", fileName);
  if (!urlFormat) return path;
  CString url;
  url.Format(urlFormat, static_cast<const char*>(path));
  return url;
}

}  // namespace

CString GetMediaFilePathName(const char* fileName) {
  return FileInFolder(RequiredSiblingFolder("media", "Error: The ../media directory does not exist."), fileName);
}

CString GetToolPathName(const char* fileName) {
  return FileInFolder(RequiredSiblingFolder("Tools", "Error: The ../Tools directory does not exist."), fileName);
}

CString GetHtmlPathName(const char* fileName) {
  return FileInFolder(RequiredSiblingFolder("html", "Error: The ../html directory does not exist."), fileName,
                      "file://%s");
}

CString GetDefaultImportDirectory() {
  return RequiredSiblingFolder("samples", "Error: The ../samples directory does not exist.");
}

bool AppFolderExists(const char* folderName) { return SiblingFolder(folderName).has_value(); }

CString GetReadOnlyFolder(const char* folderName) { return SiblingFolder(folderName).value_or(CString()); }

CString GetSettingsDirectory() { return UserFolder("XDG_CONFIG_HOME", ".config"); }

CString GetStateDirectory() { return UserFolder("XDG_STATE_HOME", ".local/state"); }

bool MakeUserFolder(const char* folder) {
  std::string path = ToNativePath(folder);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  if (errno != ENOENT) return false;
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeUserFolder(path.substr(0, slash).c_str())) return false;
  // Another process may make it meanwhile.
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

void ReportFileOnce(const char* path, const char* text, const char* caption) {
  static std::mutex lock;
  static std::set<std::string>* reported = new std::set<std::string>;
  {
    std::lock_guard held(lock);
    if (!reported->insert(path).second) return;
  }
  MessageBoxA(nullptr, text, caption, MB_ICONHAND);
}

void ReportUnwritableFile(const char* path, int systemError, const char* caption, const char* consequence) {
  CString text;
  text.Format("%s cannot be written: %s. %s", path, SystemErrorText(systemError).c_str(), consequence);
  ReportFileOnce(path, text, caption);
}

namespace {

// The private temporary folder, kept in plain storage: the removal at the
// process's end runs after objects with destructors may be gone (the lock's
// destructor does nothing). It is read and changed under the lock; once the
// folders have been removed at the end, no new one is made. Every folder
// that the process made, the current one and those it left when they
// stopped being private, is listed, under the same lock, in storage that is
// never freed, for the removal at the end.
struct SPrivateFolder {
  char path[4096];
  bool ended;
};
SPrivateFolder g_privateFolder{};
std::mutex g_privateFolderLock;
std::atomic<unsigned> g_privateFileSerial{0};
struct SMadeFolder {
  std::string path;
  pid_t owner;
};
std::vector<SMadeFolder>* const g_madeFolders = new std::vector<SMadeFolder>;

// Whether the folder at path is still one that the user alone can enter: a
// folder of the user's own, not a link, closed to everyone else.
bool IsPrivateFolder(const char* path) {
  struct stat status {};
  return ::lstat(path, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
         (status.st_mode & 077) == 0;
}

// Removes all that the folder open at descriptor holds, never following a
// link: a link is removed as itself, and a folder below is entered only
// through itself. Folders nested deeper than depth are left.
void RemoveFolderContent(int folder, int depth) {
  const int listed = ::dup(folder);
  if (listed < 0) return;
  DIR* listing = ::fdopendir(listed);
  if (listing == nullptr) {
    ::close(listed);
    return;
  }
  std::vector<std::string> folders;
  while (const dirent* entry = ::readdir(listing)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (::unlinkat(folder, name, 0) != 0 && (errno == EISDIR || errno == EPERM)) folders.emplace_back(name);
  }
  ::closedir(listing);
  if (depth <= 0) return;
  for (const std::string& name : folders) {
    const int below = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (below < 0) continue;
    RemoveFolderContent(below, depth - 1);
    ::close(below);
    ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
  }
}

// Removes the folder at path with all it holds when it is still a folder of
// the user's own and not a link; never follows a link.
void RemoveOwnFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return;
  const std::string parentPath = slash == 0 ? "/" : path.substr(0, slash);
  const char* name = path.c_str() + slash + 1;
  const int parent = ::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return;
  const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat status {};
  if (folder >= 0 && ::fstat(folder, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid()) {
    constexpr int kDeepest = 32;
    RemoveFolderContent(folder, kDeepest);
    // Should the name have been given to another folder meanwhile, that
    // one stays.
    struct stat named {};
    if (::fstatat(parent, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == status.st_dev &&
        named.st_ino == status.st_ino)
      ::unlinkat(parent, name, AT_REMOVEDIR);
  }
  if (folder >= 0) ::close(folder);
  ::close(parent);
}

// Removes every folder that this process made; the caller holds the lock.
void RemovePrivateFolderLocked() {
  g_privateFolder.ended = true;
  // A child made by fork that ends must not take its parent's folders.
  for (const SMadeFolder& made : *g_madeFolders)
    if (made.owner == ::getpid()) RemoveOwnFolder(made.path);
}

void RemovePrivateFolder() {
  std::lock_guard held(g_privateFolderLock);
  RemovePrivateFolderLocked();
}

// The private folder; made when there is none yet, and made anew, under a
// new name, when it is gone (a cleaner of the temporary folder removed it,
// say) or is no longer the user's alone. The caller holds the lock. Null,
// with errno set, when none can be made.
const char* CurrentPrivateFolder() {
  if (g_privateFolder.ended) {
    errno = ENOENT;
    return nullptr;
  }
  if (g_privateFolder.path[0] != '\0' && IsPrivateFolder(g_privateFolder.path)) return g_privateFolder.path;
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) {
    errno = error.value();
    return nullptr;
  }
  std::string pattern = (base / "vorever-XXXXXX").string();
  if (pattern.size() >= sizeof g_privateFolder.path) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  // mkdtemp makes the folder with mode 0700, under a new name.
  if (::mkdtemp(pattern.data()) == nullptr) return nullptr;
  std::memcpy(g_privateFolder.path, pattern.c_str(), pattern.size() + 1);
  g_madeFolders->push_back(SMadeFolder{pattern, ::getpid()});
  static const bool registered = std::atexit(RemovePrivateFolder) == 0;
  (void)registered;
  return g_privateFolder.path;
}

// SIGTERM, SIGINT and SIGHUP: the handler only tells a thread of its own,
// through a pipe, which signal came; that thread removes the private folder
// as the normal end does and ends the process by the same signal.
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_endingSignalPipe[2] = {-1, -1};
pid_t g_endingSignalOwner = 0;

void OnEndingSignal(int signal) {
  const int savedErrno = errno;
  if (::getpid() == g_endingSignalOwner) {
    // When the pipe is full, a signal already waits in it.
    const unsigned char number = static_cast<unsigned char>(signal);
    (void)!::write(g_endingSignalPipe[1], &number, 1);
  } else {
    // A child made by fork, where no thread reads the pipe, ends at once.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(signal, &byDefault, nullptr);
    ::raise(signal);
  }
  errno = savedErrno;
}

void EndOnSignals() {
  unsigned char number = 0;
  for (;;) {
    const ssize_t got = ::read(g_endingSignalPipe[0], &number, 1);
    if (got == 1) break;
    if (got < 0 && errno == EINTR) continue;
    return;
  }
  const int signal = number;
  // The locks stay held: no thread makes a folder or a file after the
  // removal. The parts of the files that this process is writing go too.
  g_privateFolderLock.lock();
  RemovePrivateFolderLocked();
  win32::RemoveReplacementFilesBeingWritten();
  // The process ends as the signal ends it by default, its status telling
  // the signal.
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  ::sigaction(signal, &byDefault, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

}  // namespace

void RemovePrivateTemporaryFolderOnSignals() {
  if (g_endingSignalOwner != 0 || ::pipe2(g_endingSignalPipe, O_CLOEXEC) != 0) return;
  // The handler never waits on a full pipe.
  ::fcntl(g_endingSignalPipe[1], F_SETFL, O_NONBLOCK);
  g_endingSignalOwner = ::getpid();
  std::thread(EndOnSignals).detach();
  for (const int signal : kEndingSignals) {
    struct sigaction current {};
    // A signal that the process was started ignoring (nohup, a background
    // job of a shell) stays ignored.
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction handler {};
    handler.sa_handler = OnEndingSignal;
    handler.sa_flags = SA_RESTART;
    sigemptyset(&handler.sa_mask);
    for (const int other : kEndingSignals) sigaddset(&handler.sa_mask, other);
    ::sigaction(signal, &handler, nullptr);
  }
}

std::string GetPrivateTemporaryFolder() {
  std::lock_guard held(g_privateFolderLock);
  const char* folder = CurrentPrivateFolder();
  return folder ? folder : std::string();
}

int CreatePrivateTemporaryFile(const char* stem, const char* extension, std::string* path) {
  // The file is made under the folder's lock: whatever removes the folder
  // then takes every file made in it.
  std::lock_guard held(g_privateFolderLock);
  int foldersGone = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const char* folder = CurrentPrivateFolder();
    if (!folder) return -1;
    const std::string candidate =
        std::string(folder) + "/" + stem + "_" + std::to_string(++g_privateFileSerial) + extension;
    const int descriptor = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
      *path = candidate;
      return descriptor;
    }
    // A name taken in the folder (by a child made by fork) goes to the next
    // number; a folder removed since it was looked at is made anew.
    if (errno == ENOENT && ++foldersGone < 3) continue;
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

bool PlaySoundFile(const char* fileName) {
  return PlaySoundA(GetMediaFilePathName(fileName), nullptr, SND_FILENAME) != FALSE;
}

CString GetTextFileContent(const char* path) {
  std::FILE* file = std::fopen(ToNativePath(path).c_str(), "rb");
  if (!file) {
    DEBUG_TRACE("\nError: Can't open file.");
    return CString();
  }
  CString content;
  char block[4096];
  size_t got;
  while ((got = std::fread(block, 1, sizeof(block) - 1, file)) > 0) {
    block[got] = '\0';
    content += block;  // a zero byte ends what the block adds
  }
  std::fclose(file);
  return content;
}

namespace {

std::atomic<DWORD> g_nameCounter{0};
std::atomic<DWORD> g_identifierCounter{0};

}  // namespace

void SetUniqueName(CString& name) {
  DWORD current = g_nameCounter.load(std::memory_order_relaxed), next;
  do {
    next = current >= 1000000 ? 1 : current + 1;
  } while (!g_nameCounter.compare_exchange_weak(current, next, std::memory_order_relaxed));
  if (next == 1 && current != 0) DEBUG_TRACE("\nWarning: Sequence reset to its starting value in SetUniqueName ()");
  CString number;
  number.Format("%.7u", next);
  name += number;
}

unsigned char* GetNextUniqueID() {
  const DWORD id = g_identifierCounter.fetch_add(1, std::memory_order_relaxed) + 1;
  return reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(id));
}

CString GetDXTemplateName(const char* name) {
  CString result(name);
  if (!result.IsEmpty() && result[0] >= '0' && result[0] <= '9') result.Insert(0, '_');
  for (int i = 0; i < result.GetLength(); ++i) {
    const char c = result[i];
    const bool allowed = c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!allowed) result.SetAt(i, '_');
  }
  return result;
}

void HugeMemCopy(void* dst, const void* src, unsigned int size) {
  constexpr unsigned int kBlock = 65535;
  auto* to = static_cast<char*>(dst);
  const auto* from = static_cast<const char*>(src);
  unsigned int done = 0;
  for (; size - done >= kBlock; done += kBlock) std::memcpy(to + done, from + done, kBlock);
  if (done < size) std::memcpy(to + done, from + done, size - done);
}
