// The program's own module and its path; path separators.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <system_error>

#include "programfolders.h"
#include "windows.h"

namespace {

// Any address inside the executable's image would do; this one is constant.
const char kExecutableModule = 0;

}  // namespace

// Only the program itself is known: a null name gives the address of kExecutableModule, the same
// on every call, and any named module fails with ERROR_MOD_NOT_FOUND.
HMODULE GetModuleHandleA(LPCSTR moduleName) {
  if (moduleName) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HMODULE>(const_cast<char*>(&kExecutableModule));
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  if (module && module != GetModuleHandleA(nullptr)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  char path[PATH_MAX];
  // readlink writes no terminating zero; the length it returns places the zero written into
  // fileName below.
  ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length < 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    return 0;
  }
  if (!fileName || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  DWORD copied = static_cast<DWORD>(length);
  // When the path and its zero do not fit, size - 1 bytes and a zero are written and size is
  // returned, e.g. a 9-byte path with size 9 gives 8 bytes and returns 9.
  if (copied >= size) {
    std::memcpy(fileName, path, size - 1);
    fileName[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(fileName, path, copied);
  fileName[copied] = '\0';
  return copied;
}

// Only turns backslashes into slashes; null gives an empty string.
std::string ToNativePath(const char* path) {
  std::string native = path ? path : "";
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}

namespace win32 {

// Tries the share subfolder beside the program's folder, then the named folder beside it, and
// gives the first that is a directory, normalized with trailing slashes dropped; empty when
// neither exists or the program's path is unknown.
std::string ReadOnlyFolder(const std::string& name) {
  namespace fs = std::filesystem;
  char program[PATH_MAX];
  const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
  // A length equal to the buffer size means GetModuleFileNameA truncated the path, which is
  // refused here.
  if (length == 0 || length >= sizeof program) return {};
  const fs::path programFolder = fs::path(program).parent_path();
  for (const fs::path& candidate : {programFolder / ".." / "share" / "vorever" / name, programFolder / ".." / name}) {
    const fs::path folder = candidate.lexically_normal();
    std::error_code error;
    if (!fs::is_directory(folder, error)) continue;
    std::string text = folder.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
  }
  return {};
}

}  // namespace win32
