#include "dxtexturemanager.h"

#include <d3dx8.h>
#include <dx_doc.h>
#include <dx_thread.h>
#include <dxwindoweddevice.h>
#include <lock_order.h>
#include <regularfile.h>
#include <tracelog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "failureguard.h"
#include "texturefiles.h"

// ---------------------------------------------------------------------------
// CTextureContainer

void CTextureContainer::DestroyContent() {
  if (m_texture) SafeRelease(&m_texture);
  ClearContent();
}

void CTextureContainer::TraceFailure(const char* path, const char* why) {
  // A path longer than a path can be (a material's name of megabytes) is
  // told by its end.
  const size_t length = std::strlen(path);
  const CString told = length < PATH_MAX ? CString(path) : "..." + CString(path + length - 64);
  // Once for each path: a name that failed is tried again at each request.
  if (m_toldPath == told) return;
  m_toldPath = told;
  m_traceLine.Format("\nError: The texture file %s cannot be read: %s. The scene goes on without it.",
                     static_cast<LPCSTR>(told), why);
}

bool CTextureContainer::CreateTextureFromFile(const char* path, IDirect3DTexture8*& out, D3DFORMAT) {
  out = nullptr;
  DestroyContent();
  if (std::strlen(path) >= PATH_MAX) {
    TraceFailure(path, SystemErrorText(ENAMETOOLONG).c_str());
    return false;
  }
  m_path = path;
  // Opened as the scene readers open their files: a regular file only, and
  // without waiting, since a pipe would keep the job waiting for good.
  const int descriptor = win32::OpenRegularFileForReading(ToNativePath(path).c_str());
  if (descriptor < 0) {
    TraceFailure(path, errno == EINVAL ? "it is not a regular file (a folder, a device, a pipe or a socket)"
                                       : SystemErrorText(errno).c_str());
    return false;
  }
  ::close(descriptor);
  IDirect3DTexture8* loaded = nullptr;
  IDirect3DSurface8* target = nullptr;
  IDirect3DSurface8* source = nullptr;
  bool made = true;
  try {
    IDirect3DDevice8* device = g_pWindowedDevice ? g_pWindowedDevice->GetD3DDevice() : nullptr;
    if (!device) throw "\nNo Direct3D device to make the texture on";
    D3DXIMAGE_INFO info{};
    if (FAILED(D3DXGetImageInfoFromFileA(path, &info))) throw "\nD3DXGetImageInfoFromFile() failed";
    if (FAILED(D3DXCheckTextureRequirements(device, &info.Width, &info.Height, &info.MipLevels, 0, &info.Format,
                                            D3DPOOL_MANAGED)))
      throw "\nD3DXCheckTextureRequirements() failed";
    if (FAILED(D3DXCreateTextureFromFileExA(device, path, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                            D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &loaded)))
      throw "\nD3DXCreateTextureFromFileEx() failed";
    if (FAILED(device->CreateTexture(info.Width, info.Height, 1, 0, info.Format, D3DPOOL_MANAGED, &m_texture)))
      throw "\nCreateTexture() failed";
    if (FAILED(m_texture->GetSurfaceLevel(0, &target)) || FAILED(loaded->GetSurfaceLevel(0, &source)))
      throw "\nGetSurfaceLevel() failed";
    if (FAILED(D3DXLoadSurfaceFromSurface(target, nullptr, nullptr, source, nullptr, nullptr, D3DX_FILTER_TRIANGLE, 0)))
      throw "\nD3DXLoadSurfaceFromSurface() failed";
  } catch (const char* message) {
    TraceFailure(path, message[0] == '\n' ? message + 1 : message);
    made = false;
  }
  if (source) source->Release();
  if (target) target->Release();
  if (loaded) SafeRelease(&loaded);
  // A texture whose filling failed is not kept: the name then counts as not
  // loaded, as callers received no texture.
  if (!made) {
    if (m_texture) SafeRelease(&m_texture);
    return false;
  }
  out = m_texture;
  return true;
}

// ---------------------------------------------------------------------------
// CDXTextureManager

namespace {

// A leaf of the lock order: under it only the device's own lock is taken.
constexpr lockorder::SLockClass kTextureManagerLock{.rank = lockorder::ERank::eLeaf,
                                                    .what = "the document's texture manager"};

}  // namespace

CDXTextureManager::CDXTextureManager() : m_textures(10) {}

void CDXTextureManager::DestroyContent() {
  lockorder::CGuard lock(m_lock, &kTextureManagerLock, this);
  POSITION pos = m_textures.GetStartPosition();
  while (pos) {
    CString name;
    void* value = nullptr;
    m_textures.GetNextAssoc(pos, name, value);
    delete static_cast<CTextureContainer*>(value);
  }
  m_textures.RemoveAll();
  m_byLookedFor.clear();
  m_folders.clear();
  m_listings = CFolderListings();
  m_toldEmptyName = false;
}

bool CDXTextureManager::CreateTextureFromFile(char* fileName, char* directory, IDirect3DTexture8** texture) {
  *texture = nullptr;
  if (!fileName) return true;
  // The trace is written once the lock is let go: a log that cannot be
  // written shows a box, which waits for the main thread.
  CString trace;
  // False only when an exception ends the request.
  const bool done = GuardedCall([&] {
    lockorder::CGuard lock(m_lock, &kTextureManagerLock, this);
    // An empty name names no file (appended to the folder, it would name the
    // folder itself).
    if (!*fileName) {
      if (!m_toldEmptyName)
        trace =
            "\nInfo: A material's texture file name is empty: it names no texture, and the material goes "
            "without one.";
      m_toldEmptyName = true;
      return;
    }
    // A name longer than a path names no file as it stands: it is looked for
    // by the part that fits a path alone, and not copied.
    const bool longName = std::strlen(fileName) >= PATH_MAX;
    CString path;
    // A name with a drive, or one that starts at the root (with either
    // separator), is a whole path; another is the model folder's.
    if (longName) {
    } else if (std::strchr(fileName, ':') || IsPathSeparator(fileName[0])) {
      path = fileName;
    } else {
      path.Format("%s%s", directory ? directory : "", fileName);
    }
    if (directory && *directory && std::find(m_folders.begin(), m_folders.end(), CString(directory)) == m_folders.end())
      m_folders.emplace_back(directory);
    // The request's own folder first, then the document's other folders.
    std::vector<CString> folders;
    if (directory && *directory) folders.emplace_back(directory);
    for (const CString& folder : m_folders)
      if (folders.empty() || folder != folders.front()) folders.push_back(folder);
    CTextureContainer* container = Find(fileName);
    if (container && container->GetTexture()) {
      *texture = container->GetTexture();
      return;
    }
    if (!container) container = Add(fileName);
    const CString found = ResolveTextureFile(fileName, path, folders, m_listings);
    IDirect3DTexture8* made = nullptr;
    const char* load = !found.IsEmpty() ? static_cast<LPCSTR>(found) : longName ? fileName : static_cast<LPCSTR>(path);
    container->CreateTextureFromFile(load, made, D3DFMT_UNKNOWN);
    trace = container->TakeTraceLine();
    *texture = made;
  });
  if (!trace.IsEmpty()) WriteTrace(trace);
  return done;
}

CTextureContainer* CDXTextureManager::Find(const char* fileName) {
  if (std::strlen(fileName) >= PATH_MAX) {
    const auto it = m_byLookedFor.find(LookedForPart(fileName));
    return it == m_byLookedFor.end() ? nullptr : it->second.get();
  }
  void* value = nullptr;
  return m_textures.Lookup(fileName, value) ? static_cast<CTextureContainer*>(value) : nullptr;
}

CTextureContainer* CDXTextureManager::Add(const char* fileName) {
  if (std::strlen(fileName) >= PATH_MAX)
    return m_byLookedFor.emplace(LookedForPart(fileName), std::make_unique<CTextureContainer>()).first->second.get();
  auto* container = new CTextureContainer;
  m_textures.SetAt(fileName, container);
  return container;
}

std::optional<bool> CDXTextureManager::TextureLoaded(char* fileName) {
  lockorder::CGuard lock(m_lock, &kTextureManagerLock, this, std::try_to_lock);
  if (!lock.IsHeld()) return std::nullopt;
  const CTextureContainer* container = fileName ? Find(fileName) : nullptr;
  return container && container->GetTexture();
}

std::size_t CDXTextureManager::NameBytesKept() {
  lockorder::CGuard lock(m_lock, &kTextureManagerLock, this);
  std::size_t bytes = 0;
  POSITION pos = m_textures.GetStartPosition();
  while (pos) {
    CString name;
    void* value = nullptr;
    m_textures.GetNextAssoc(pos, name, value);
    bytes += name.GetLength() + static_cast<CTextureContainer*>(value)->PathBytes();
  }
  for (const auto& [part, container] : m_byLookedFor) bytes += part.size() + container->PathBytes();
  return bytes;
}

std::size_t CDXTextureManager::FolderListingsRead() {
  lockorder::CGuard lock(m_lock, &kTextureManagerLock, this);
  return m_listings.ListingsRead();
}

CDXTextureManager* GetTextureManager(CDXThread* thread) {
  return thread ? GetTextureManager(thread->GetDXDoc()) : nullptr;
}

CDXTextureManager* GetTextureManager(CDXDoc* doc) { return doc ? doc->GetTextureManager() : nullptr; }
