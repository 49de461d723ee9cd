// A folder of the fuzzing process's own for the files its harness writes:
// made below the temporary folder (TMPDIR) on first use under a name no
// other process shares, and removed with what it holds when the process
// ends.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class CFuzzFolder {
 public:
  CFuzzFolder() {
    std::error_code ignored;
    std::string pattern = (std::filesystem::temp_directory_path(ignored) / "vorever_fuzz_XXXXXX").string();
    if (::mkdtemp(pattern.data())) m_path = pattern;
  }
  ~CFuzzFolder() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  CFuzzFolder(const CFuzzFolder&) = delete;
  CFuzzFolder& operator=(const CFuzzFolder&) = delete;

  // The folder, and the path of name in it.
  std::string Path() const { return m_path.string(); }
  std::string File(const char* name) const { return (m_path / name).string(); }

 private:
  std::filesystem::path m_path;
};

// The process's folder.
inline const CFuzzFolder& FuzzFolder() {
  static const CFuzzFolder folder;
  return folder;
}
