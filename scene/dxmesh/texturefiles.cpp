/*
 * Resolves a texture name from a model to an existing file. A path that already names a file is
 * kept. Otherwise the name is split into components, and each search folder is tried first with
 * the whole component list, then with ever shorter tails down to the bare file name. Folder
 * matches each component in any case: it tries the exact name first and only then asks
 * CFolderListings for a cached, lower-cased listing of the folder. ResolveTextureFile starts one
 * request per resolution, so listings that had not settled when they were read are read again.
 */
#include "texturefiles.h"

#include <appfiles.h>
#include <windows.h>

#include <cctype>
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

// Errors such as a missing path or denied access count as "not a file" instead of throwing.
bool IsFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

std::string LowerCase(std::string text) {
  // The cast through unsigned char keeps std::tolower defined for bytes above 127; each byte is
  // lowered on its own, so multibyte letters keep their case.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The entries of a folder found by name in any case: the exact name first,
// then the folder's listing.
class Folder {
 public:
  Folder(fs::path path, CFolderListings& listings) : m_path(std::move(path)), m_listings(listings) {}

  // Empty, "." and ".." are refused so a component can neither stay in the folder nor climb out of
  // it. The exact name costs one stat; only a miss reads the folder's listing.
  std::optional<fs::path> Find(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    std::error_code error;
    if (fs::exists(m_path / name, error)) return m_path / name;
    return m_listings.FindAnyCase(m_path, name);
  }

 private:
  fs::path m_path;
  CFolderListings& m_listings;
};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The components of a Windows or POSIX path, without the drive (see
// LookedForPart).
std::vector<std::string> Components(const char* name) {
  std::vector<std::string> parts;
  std::string current;
  // Runs of separators and leading or trailing ones yield no empty components: "\\a//b\\" gives
  // {a, b}.
  for (const char* p = LookedForPart(name); *p; ++p) {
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
std::optional<fs::path> FindRelative(Folder& folder, std::span<const std::string> parts, CFolderListings& listings) {
  // parts is never empty here: ResolveTextureFile returns before searching when Components gave
  // none, and each subspan it passes starts below parts.size().
  std::optional<fs::path> found = folder.Find(parts.front());
  for (const std::string& part : parts.subspan(1)) {
    if (!found) return std::nullopt;
    // Each found path becomes the folder for the next component; below a component that matched a
    // file, neither the exists test nor the listing finds anything.
    found = Folder(*found, listings).Find(part);
  }
  // Only a regular file ends the search; a folder that matches the last component does not.
  return found && IsFile(*found) ? found : std::nullopt;
}

}  // namespace

const char* LookedForPart(const char* name) {
  // Everything up to and including the first colon is dropped, so "C:\\models\\top.tga" gives
  // "\\models\\top.tga".
  const char* start = std::strchr(name, ':') ? std::strchr(name, ':') + 1 : name;
  // For a name of length 5000 with PATH_MAX 4096, start first advances 904 bytes and then moves to
  // the first byte after a separator, so no partial component is kept; with no later separator it
  // reaches the terminator and no component is looked for.
  if (const size_t length = std::strlen(start); length >= PATH_MAX) {
    start += length - (PATH_MAX - 1);
    while (*start && !IsSeparator(start[-1])) ++start;
  }
  return start;
}

std::optional<fs::path> CFolderListings::FindAnyCase(const fs::path& folder, const std::string& name) {
  std::error_code error;
  // The folder's modification time decides whether a cached listing still holds; a folder that
  // cannot be stat'ed yields nothing and leaves its cached listing in place.
  const fs::file_time_type modified = fs::last_write_time(folder, error);
  if (error) return std::nullopt;
  auto listing = m_listings.find(folder);
  if (listing == m_listings.end() || listing->second.modified != modified ||
      (!listing->second.settled && listing->second.request != m_request)) {
    // settled is true only when the folder's time lies more than kSettling in the past at the
    // read.
    SListing read{modified, modified + kSettling < fs::file_time_type::clock::now(), m_request, {}};
    // A read error ends the listing with what was gathered so far; emplace keeps the first entry
    // for each lower-case name, so of names differing only in case the one iterated first wins.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
      read.byLowerName.emplace(LowerCase(it->path().filename().string()), it->path());
    ++m_read;
    listing = m_listings.insert_or_assign(folder, std::move(read)).first;
  }
  const auto found = listing->second.byLowerName.find(LowerCase(name));
  if (found == listing->second.byLowerName.end()) return std::nullopt;
  return found->second;
}

CString ResolveTextureFile(const char* fileName, const char* path, const std::vector<CString>& folders,
                           CFolderListings& listings) {
  // A path longer than the system takes names no file (and is not looked at).
  if (path && *path && std::strlen(path) < PATH_MAX && IsFile(ToNativePath(path))) return path;
  if (!fileName) return CString();
  // Starts the request before any listing is consulted, so unsettled listings from an earlier
  // resolution are read again.
  listings.NextRequest();
  const std::vector<std::string> parts = Components(fileName);
  if (parts.empty()) return CString();
  std::vector<fs::path> searched;
  for (const CString& folder : folders)
    if (!folder.IsEmpty()) searched.emplace_back(ToNativePath(folder));
  // The media folder is searched last, after the given folders in their order.
  if (const CString media = GetReadOnlyFolder("media"); !media.IsEmpty()) searched.emplace_back(ToNativePath(media));
  // In each folder the whole path, then ever shorter tails of it down to the
  // file name alone.
  for (const fs::path& path : searched) {
    Folder folder(path, listings);
    // first = 0 tries the whole path, and each later value drops one leading component: a/b/c.tga
    // is tried as a/b/c.tga, b/c.tga, then c.tga in this folder before the next folder.
    for (size_t first = 0; first < parts.size(); ++first)
      if (std::optional<fs::path> found = FindRelative(folder, std::span(parts).subspan(first), listings))
        return CString(found->lexically_normal().string().c_str());
  }
  return CString();
}
