// Where the texture file that a material names lies. Models written on
// Windows name their textures as Windows paths in any case
// ("C:\models\top.tga", "CWALL02.JPG" for cwall02.jpg); such a name is
// looked for by its whole path less the drive, then by ever shorter tails of
// it down to the file name alone, each component in any case, in the model's
// folder, the other folders of the document and the runtime media folder.
#pragma once

#include <afx.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// The entries of the folders that names were looked for in, by their names
// in lower case. A folder's listing is kept while the folder's modification
// time stays as it was (adding, removing or renaming an entry changes it),
// so that a name looked for again and again (a missing picture that each of
// thousands of materials names) lists no folder again: each such request
// listed the model's folder anew, and thousands of them in a folder of
// thousands of files took minutes. A file system stamps a change with a
// clock of steps (some milliseconds, a second or two on some), so an entry
// added in the step of a listing leaves the time as the listing saw it: the
// listing of a folder changed less than kSettling before serves the request
// that read it alone. Not guarded: its owner's lock is.
class CFolderListings {
 public:
  // A new request: the listings of folders that had not settled when they
  // were read are read again.
  void NextRequest() { ++m_request; }
  // The entry of folder whose name is name in any case, the first of the
  // listing's order; none when there is none or the folder cannot be read.
  std::optional<std::filesystem::path> FindAnyCase(const std::filesystem::path& folder, const std::string& name);
  // The listings of folders read so far.
  std::size_t ListingsRead() const { return m_read; }

  static constexpr std::chrono::seconds kSettling{2};

 private:
  struct SListing {
    std::filesystem::file_time_type modified;
    // The folder had not changed for kSettling when it was listed.
    bool settled = false;
    // The request that read it.
    std::size_t request = 0;
    std::unordered_map<std::string, std::filesystem::path> byLowerName;
  };
  std::map<std::filesystem::path, SListing> m_listings;
  std::size_t m_request = 0;
  std::size_t m_read = 0;
};

// Of a texture name, the part whose components are looked for: the name
// without its drive. A path longer than the system takes names no file: of
// a longer one, only the whole components of its last bytes that fit a path
// are looked for (a name of thousands of components would cost a search of
// every folder for each of its tails).
const char* LookedForPart(const char* name);

// path when a file opens under it; else the first match of the name in the
// folders, in their order, then in the media folder; empty when none.
// fileName is the name as the material gives it; path the path made of it.
// The folders' listings are read through listings.
CString ResolveTextureFile(const char* fileName, const char* path, const std::vector<CString>& folders,
                           CFolderListings& listings);
