/*
 * Keeps the calling thread's failure text, checks toolkit errors after a write, and runs the
 * replaced file: the constructor resolves the target and makes the temporary file, the caller
 * writes at Path(), Commit renames it over the target, and the destructor removes the temporary
 * unless it was committed, then closes the lock descriptor.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <replacement.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "scene3ds_support.h"

const char* Kept3dsFailureText(std::string text) {
  // There is one string for each thread, overwritten by that thread's next call, so the pointer
  // returned stays valid until the same thread fails again.
  thread_local std::string failure;
  failure = std::move(text);
  return failure.c_str();
}

void Check3dsWritten(const char* path) {
  if (!tdsErrorPending() || tdsSystemError() == 0) return Check3ds();
  // The system's reason says more than the toolkit's texts.
  throw Kept3dsFailureText("\nError: The saved file could not be written to the disk: " + std::string(path) + ": " +
                           SystemErrorText(tdsSystemError()));
}

C3dsReplacedFile::C3dsReplacedFile(const char* path) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path target = fs::weakly_canonical(path, error);
  // When the path cannot be resolved, the path as given is the target.
  if (error) target = path;
  m_target = target.string();
  const fs::file_status status = fs::status(target, error);
  if (fs::exists(status) && !fs::is_regular_file(status))
    throw "\nError: The file to replace is not a regular file (a folder, a device or a pipe).";
  m_lock = win32::CreateReplacementFile(m_target, &m_temporary);
  if (m_lock < 0) {
    throw Kept3dsFailureText("\nError: The file cannot be made: " + m_target + ": " + SystemErrorText(errno));
  }
  struct stat existing {};
  // Only the permission bits (07777) of an existing target are copied; a new target keeps the
  // temporary file's own.
  if (::stat(m_target.c_str(), &existing) == 0) ::fchmod(m_lock, existing.st_mode & 07777);
}

C3dsReplacedFile::~C3dsReplacedFile() {
  if (!m_committed) ::unlink(m_temporary.c_str());
  ::close(m_lock);
}

void C3dsReplacedFile::Commit() {
  if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
    throw Kept3dsFailureText("\nError: The written file cannot replace its target: " + m_target + ": " +
                             SystemErrorText(errno));
  }
  m_committed = true;
}
