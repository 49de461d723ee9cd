#include "texturefiles.h"

#include <appfiles.h>
#include <strings.h>
#include <windows.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool IsFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// The entries of a folder found by name in any case: the exact name first,
// then a listing of the folder, made once for all the names looked for.
class Folder {
 public:
  explicit Folder(fs::path path) : m_path(std::move(path)) {}

  std::optional<fs::path> Find(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    std::error_code error;
    if (fs::exists(m_path / name, error)) return m_path / name;
    if (!m_listed) {
      m_listed = true;
      for (fs::directory_iterator it(m_path, error), end; !error && it != end; it.increment(error))
        m_entries.push_back(it->path());
    }
    for (const fs::path& entry : m_entries)
      if (strcasecmp(entry.filename().c_str(), name.c_str()) == 0) return entry;
    return std::nullopt;
  }

 private:
  fs::path m_path;
  bool m_listed = false;
  std::vector<fs::path> m_entries;
};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The components of a Windows or POSIX path, without the drive. A path
// longer than the system takes names no file: of a longer one, only the
// whole components of its last bytes that fit a path are taken (a name of
// thousands of components would cost a search of every folder for each of
// its tails).
std::vector<std::string> Components(const char* name) {
  std::vector<std::string> parts;
  std::string current;
  const char* start = std::strchr(name, ':') ? std::strchr(name, ':') + 1 : name;
  if (const size_t length = std::strlen(start); length >= PATH_MAX) {
    start += length - (PATH_MAX - 1);
    while (*start && !IsSeparator(start[-1])) ++start;
  }
  for (const char* p = start; *p; ++p) {
    if (IsSeparator(*p)) {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += *p;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

// The file of the relative components below folder, each in any case.
std::optional<fs::path> FindRelative(Folder& folder, std::span<const std::string> parts) {
  std::optional<fs::path> found = folder.Find(parts.front());
  for (const std::string& part : parts.subspan(1)) {
    if (!found) return std::nullopt;
    found = Folder(*found).Find(part);
  }
  return found && IsFile(*found) ? found : std::nullopt;
}

}  // namespace

CString ResolveTextureFile(const char* fileName, const char* path, const std::vector<CString>& folders) {
  // A path longer than the system takes names no file (and is not looked at).
  if (path && *path && std::strlen(path) < PATH_MAX && IsFile(ToNativePath(path))) return path;
  if (!fileName) return CString();
  const std::vector<std::string> parts = Components(fileName);
  if (parts.empty()) return CString();
  std::vector<fs::path> searched;
  for (const CString& folder : folders)
    if (!folder.IsEmpty()) searched.emplace_back(ToNativePath(folder));
  if (const CString media = GetReadOnlyFolder("media"); !media.IsEmpty()) searched.emplace_back(ToNativePath(media));
  // In each folder the whole path, then ever shorter tails of it down to the
  // file name alone.
  for (const fs::path& path : searched) {
    Folder folder(path);
    for (size_t first = 0; first < parts.size(); ++first)
      if (std::optional<fs::path> found = FindRelative(folder, std::span(parts).subspan(first)))
        return CString(found->lexically_normal().string().c_str());
  }
  return CString();
}
