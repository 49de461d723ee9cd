/*
 * Stands in for the shell calls. ShellExecuteA starts xdg-open on the file and reaps it on a
 * detached thread. A drop is a list of paths on the heap, made by AfxCreateDropFiles, read by
 * DragQueryFileA and freed by DragFinish.
 */
#include "shellapi.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <thread>

extern char** environ;

HINSTANCE ShellExecuteA(HWND, LPCSTR operation, LPCSTR file, LPCSTR, LPCSTR, int) {
  auto failure = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(SE_ERR_NOASSOC));
  if (file == nullptr || (operation != nullptr && std::strcmp(operation, "open") != 0)) return failure;
  char opener[] = "xdg-open";
  char* arguments[] = {opener, const_cast<char*>(file), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, opener, nullptr, nullptr, arguments, environ) != 0) return failure;
  // The opener is reaped when it ends, without holding the caller.
  std::thread([child] {
    int status = 0;
    waitpid(child, &status, 0);
  }).detach();
  // Any value above 32 answers success, as the header states.
  return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
}

struct AfxDropFiles {
  std::vector<std::string> paths;
};

HDROP AfxCreateDropFiles(const std::vector<std::string>& paths) { return new AfxDropFiles{paths}; }

UINT DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size) {
  if (drop == nullptr) return 0;
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(drop->paths.size());
  if (index >= drop->paths.size()) return 0;
  const std::string& path = drop->paths[index];
  if (file == nullptr || size == 0) return static_cast<UINT>(path.size());
  // One byte is kept for the ending zero: a 10-byte path in an 8-byte buffer copies 7 bytes and
  // answers 7.
  const size_t copied = std::min<size_t>(path.size(), size - 1);
  std::memcpy(file, path.data(), copied);
  file[copied] = '\0';
  return static_cast<UINT>(copied);
}

void DragFinish(HDROP drop) { delete drop; }
