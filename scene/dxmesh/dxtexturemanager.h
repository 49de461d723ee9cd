// The textures of one document, cached by the file name that a material
// gives. The manager owns and releases them; a texture that several
// materials or meshes name is made once and shared. The jobs of a document
// ask for textures on their threads, two of them at once at times (an import
// beside a do-it-all's import), while the scene tree asks on the main thread
// whether a name's texture is loaded: one lock guards the manager, held for
// a whole request.
#pragma once

#include <afx.h>
#include <afxtempl.h>
#include <d3d8.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "texturefiles.h"

class CDXDoc;
class CDXThread;

// One cache entry: the file last loaded and the managed texture made of it,
// which the entry owns (hence no copies).
class CTextureContainer {
 public:
  CTextureContainer() { ClearContent(); }
  ~CTextureContainer() { DestroyContent(); }
  CTextureContainer(const CTextureContainer&) = delete;
  CTextureContainer& operator=(const CTextureContainer&) = delete;

  // Releases the texture.
  void DestroyContent();
  IDirect3DTexture8* GetTexture() const { return m_texture; }
  CString GetFilePathName() const { return m_path; }
  // Reads the image at path into a managed texture of the size and format
  // that the device takes; out receives it, or NULL with false when the
  // file cannot be opened or read. Only a regular file is read, and opening
  // it never waits (a pipe in its place fails at once). A texture that
  // fails part way is released: the container then holds none. A failure
  // makes a line for the trace log, naming the file and why, once for each
  // path, which the caller takes (TakeTraceLine) and writes. A path longer than the system takes names no file, and is not
  // kept: it is told by its end. format is not used.
  bool CreateTextureFromFile(const char* path, IDirect3DTexture8*& out, D3DFORMAT format);
  // The bytes of the paths it keeps.
  std::size_t PathBytes() const { return m_path.GetLength() + m_toldPath.GetLength(); }
  // The trace line of the last failure not yet taken, or an empty one.
  CString TakeTraceLine() {
    CString line = m_traceLine;
    m_traceLine.Empty();
    return line;
  }

 protected:
  void ClearContent() {
    m_path.Empty();
    m_texture = nullptr;
  }

 private:
  // Makes the trace line of why the file at path cannot be read, unless it
  // was made for that path last.
  void TraceFailure(const char* path, const char* why);

  CString m_path;
  IDirect3DTexture8* m_texture;
  // The path whose failure the trace log was last told.
  CString m_toldPath;
  CString m_traceLine;
};

class CDXTextureManager {
 public:
  CDXTextureManager();
  ~CDXTextureManager() { DestroyContent(); }
  CDXTextureManager(const CDXTextureManager&) = delete;
  CDXTextureManager& operator=(const CDXTextureManager&) = delete;

  // Deletes every container (each releases its texture) and empties the
  // cache. Once the document's jobs have ended.
  void DestroyContent();
  // *texture receives the cached or newly made texture of the file, or NULL
  // when it cannot be made (a later request tries the file again); false
  // only when an exception was caught. A name with a drive colon, or one
  // that starts at the root ('/' or '\\'), is taken as it is; another is
  // appended to directory (which ends with its separator); a file that is
  // not there is looked for by name in the folders of the document's models
  // and the media folder (ResolveTextureFile). An empty name names no
  // texture, which the trace log is told once.
  bool CreateTextureFromFile(char* fileName, char* directory, IDirect3DTexture8** texture);
  // Whether the cache holds the name and a texture made for it; none while a
  // request holds the manager, whose lock this only tries (the scene tree
  // asks on the main thread, which waits for no job).
  std::optional<bool> TextureLoaded(char* fileName);
  // The listings of folders that the requests have read.
  std::size_t FolderListingsRead();
  // The bytes of the names and paths that the cache keeps.
  std::size_t NameBytesKept();

 private:
  // The container of a name, null when there is none yet; Add makes it.
  // A name longer than a path names no file as it stands, and is only
  // looked for by the part of it that fits a path (LookedForPart): it is
  // cached by that part, so that a name of megabytes, which a .x file may
  // hold, is not copied.
  CTextureContainer* Find(const char* fileName);
  CTextureContainer* Add(const char* fileName);

  // Guards everything below and the containers' content.
  std::mutex m_lock;
  // File name -> CTextureContainer*.
  CMapStringToPtr m_textures;
  // The part looked for of a name longer than a path -> its container.
  std::unordered_map<std::string, std::unique_ptr<CTextureContainer>> m_byLookedFor;
  // Every directory that requests came with: the folders of the document's
  // models, in the order first met.
  std::vector<CString> m_folders;
  // The listings of the folders that names were looked for in.
  CFolderListings m_listings;
  // Whether the trace log was told of an empty name, which it is once.
  bool m_toldEmptyName = false;
};

// The texture manager of the job's document, or of the document; NULL when
// there is none.
CDXTextureManager* GetTextureManager(CDXThread* thread);
CDXTextureManager* GetTextureManager(CDXDoc* doc);
