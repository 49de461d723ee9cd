// Reading a .x file into scene objects.
#include <appoptions.h>
#include <dx_thread.h>
#include <dxerr8.h>
#include <dxwindoweddevice.h>
#include <largepages.h>
#include <lock_order.h>
#include <main_frame.h>
#include <rmxfguid.h>
#include <tracelog.h>
#include <xskinexp.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "animation.h"
#include "animationkey.h"
#include "basemesh.h"
#include "dxmesh.h"
#include "frame.h"
#include "frame_walk.h"
#include "frametransformmatrix.h"
#include "garbagelist.h"
#include "material.h"
#include "mesh.h"
#include "meshparts.h"
#include "objectlock.h"
#include "skinweights.h"
#include "texturefile.h"
#include "xfile.h"
#include "xfiledatalist.h"
#include "xfiletemplates.h"

namespace {

// String resource of the user interface: "Failed to load the file".
constexpr UINT kLoadFailedText = 61499;
// What a load whose job was told to stop gives up with.
constexpr char kLoadStopped[] = "\nInfo: Requested to exit the thread.";

// What the file API's reads of a load ask whether to stop: its job's stop
// (nothing without a job).
std::function<bool()> StopCheckOf(CDXThread* thread) {
  if (thread == nullptr) return {};
  return [thread] { return thread->StopRequested(); };
}
// Failed enumerations of top-level objects that the process tolerates: the
// load that meets the last one fails, and so does every later load that
// meets one.
constexpr int kMaxEnumerationFailures = 10;
std::atomic<int> g_failedTopLevelEnumerations{0};
// The most materials that the faces of a material list lacking some may
// name (material counts stay within 16 bits).
constexpr DWORD kMostDefaultMaterials = 65535;
// What the references of one file may make the walks through the frames
// (world transforms, bounds, drawing) meet below the receiving frame, past
// what the file holds once (which the memory it takes bounds). References
// repeat a frame wherever they reach it, so that without a bound a small
// file could make walks without end (twenty frames each referring twice to
// the one before make a million frames to walk, thirty a billion). The bound
// is what the window walks and draws, from the import to its first picture,
// in about half a minute (docs/xfile-reading.md, References): a frame of a
// thousand parts, each a frame with a mesh, placed five hundred times
// repeats 1.5 million.
constexpr std::uint64_t kMostWalked = std::uint64_t{2} << 20;
// What the scene's objects cost in memory beside what the file API holds of
// them (which it counts itself), charged to the load's memory account
// before they are made. Measured in a plain build: the peak of a batch load
// of 50,000 objects of a kind, less that of a file of one frame, less the
// file API's part; each figure is a little above what was measured, so that
// the account runs ahead of the memory. An object of a kind costs so much
// (its class, its entry in its parent, the loader's lists of it), those that
// copy the arrays of their block so many times its block (a mesh its
// vertices and faces into its records and groups), and a name four times
// its bytes (the object's, the indexes of the file API and of the loader).
// Each reference is an entry of the object that holds it, and each mesh
// makes an entry (an array slot, a group of faces, a Direct3D material
// record) for each material of its list, however many meshes share it.
constexpr std::uint64_t kNameCopies = 4;
constexpr std::uint64_t kReferenceBytes = 128;
constexpr std::uint64_t kMeshMaterialBytes = 128;
// A Direct3D mesh: its buffers, adjacency and attribute table and what its
// cleaning and weld make on the way, up to six times its block (head and
// rs1, whose bowties are cleaned).
constexpr std::uint64_t kDXMeshBytes = 3072;
constexpr std::uint64_t kDXMeshBlockCopies = 6;

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

bool LoadsDXMeshes() { return g_appOptions.bLoadDXMeshes != 0; }

// Top-level objects of these templates hang below the receiving frame.
bool BelongsBelowRoot(const CXFileDataObject* object) {
  static const GUID* const kRootTemplates[] = {&TID_D3DRMMesh,         &TID_D3DRMFrame,     &GUID_BaseMesh,
                                               &TID_D3DRMAnimationSet, &TID_D3DRMAnimation, &DXFILEOBJ_SkinWeights};
  for (const GUID* guid : kRootTemplates)
    if (object->IsATemplateGUID(guid)) return true;
  return false;
}

template <class Interface>
void Release(Interface*& p) {
  if (p) p->Release();
  p = nullptr;
}

CString ObjectName(IDirectXFileObject* object) {
  DWORD length = 0;
  if (FAILED(object->GetName(nullptr, &length)) || length == 0) return CString();
  CString name;
  if (FAILED(object->GetName(name.GetBuffer(static_cast<int>(length)), &length))) {
    name.ReleaseBuffer(0);
    return CString();
  }
  name.ReleaseBuffer();
  return name;
}

// A load that would take more memory than the program may use, in words,
// with the figures: what the loads under way had counted when it passed it
// (where: where this one got to, from " by ..."; and what the others had
// counted of it), against what the program could take when they started.
CString NeedsMoreMemoryText(const win32::MemoryAccount& memory, const CString& where) {
  constexpr std::uint64_t kMB = 1000000;
  const win32::SMemoryAvailable available = memory.Available();
  const std::uint64_t others = memory.PassedByOthers();
  CString with;
  if (others)
    with.Format(" (%llu MB of them counted by the other loads under way)",
                static_cast<unsigned long long>((others + kMB - 1) / kMB));
  const char* bound = "the machine had available";
  switch (available.bound) {
    case win32::EMemoryBound::eMachine: break;
    case win32::EMemoryBound::eDataLimit: bound = "the process's data limit (ulimit -d) left it"; break;
    case win32::EMemoryBound::eCgroup:
      bound = "the memory limit of the process's control group (memory.max) left it";
      break;
    case win32::EMemoryBound::eCgroupV1:
      bound = "the memory limit of the process's control group (memory.limit_in_bytes) left it";
      break;
  }
  CString text;
  text.Format("Error: The scene needs more memory than the program may use: %llu MB%s%s, more than the %llu MB that %s "
              "when the load%s started.",
              static_cast<unsigned long long>((memory.Passed() + kMB - 1) / kMB), static_cast<LPCSTR>(where),
              static_cast<LPCSTR>(with), static_cast<unsigned long long>(available.bytes / kMB), bound,
              others ? "s" : "");
  return text;
}

// What is wrong with a file that does not open as a .x file, in words: the
// reader's cause, and where in the file it met it (memory: the load's
// account, when what it holds is too large for the memory). The reader's
// code goes to the trace.
CString DoesNotOpenText(const char* path, HRESULT hr, const DXFILEFAILURE& cause, const win32::MemoryAccount& memory) {
  CString text;
  if (cause.systemError) {
    text.Format("Error: %s cannot be read: %s", path, SystemErrorText(cause.systemError).c_str());
    return text;
  }
  CString place;
  if (cause.line)
    place.Format(" at line %lu", static_cast<unsigned long>(cause.line));
  else if (cause.hasOffset)
    place.Format(" at byte %llu%s", static_cast<unsigned long long>(cause.offset),
                 cause.compressed ? " of its unpacked data" : "");
  CString why;
  if (cause.empty) {
    why = "it is empty.";
  } else if (cause.notXFile) {
    why = "its first bytes are not \"xof \".";
  } else if (cause.nulByte) {
    why.Format("it is a text file, but it holds a NUL byte%s.", static_cast<LPCSTR>(place));
  } else if (cause.blankRun) {
    // Where the run starts: a line of a text, a byte of binary data.
    const bool binary = cause.hasOffset;
    CString after;
    if (cause.line)
      after.Format(" after line %lu", static_cast<unsigned long>(cause.line));
    else if (binary)
      after.Format(" after byte %llu of its unpacked data", static_cast<unsigned long long>(cause.offset));
    const char* what = !cause.separatorRun ? "blanks"
                       : binary            ? "commas, semicolons and empty lists"
                                           : "commas, semicolons and blanks";
    why.Format("its compressed %s unpacks to more than a MiB of %s in a row%s.", binary ? "data" : "text", what,
               static_cast<LPCSTR>(after));
  } else if (cause.nulInName) {
    why.Format("a name%s holds a NUL byte.", static_cast<LPCSTR>(place));
  } else if (cause.longString || cause.longName || cause.longNumber) {
    CString holds = "it holds";
    if (cause.compressed) holds.Format("its compressed %s unpacks to", cause.hasOffset ? "data" : "text");
    why.Format("%s a %s of more than 4 MiB%s.", static_cast<LPCSTR>(holds),
               cause.longString ? "string" : cause.longName ? "name" : "number", static_cast<LPCSTR>(place));
  } else if (cause.memory && cause.fileBytes) {
    // The file's own bytes, read before they are parsed, are too many.
    CString reading;
    const auto megabytes = static_cast<unsigned long long>((cause.fileBytes + 999999) / 1000000);
    reading.Format(" by reading the file's %llu MB", megabytes);
    return NeedsMoreMemoryText(memory, reading);
  } else if (cause.memory) {
    // The file is sound as far as it was read: what it holds is too large.
    return NeedsMoreMemoryText(memory, place.IsEmpty() ? place : " by" + place.Mid(3));
  } else if (cause.tooDeep) {
    why.Format("its objects or templates nest too deep%s.", static_cast<LPCSTR>(place));
  } else if (cause.count) {
    why.Format("a count%s (%llu) is larger than the file can hold.", static_cast<LPCSTR>(place),
               static_cast<unsigned long long>(cause.count));
  } else if (cause.truncated) {
    why = "it is cut short (it ends inside an object, a value or a compressed block).";
  } else {
    switch (hr) {
      case DXFILEERR_BADFILEVERSION: why = "its header gives a version other than 0302 and 0303."; break;
      case DXFILEERR_BADFILETYPE: why = "its header gives a format other than txt, bin, tzip and bzip."; break;
      case DXFILEERR_BADFILEFLOATSIZE: why = "its header gives a float size other than 0032 and 0064."; break;
      case DXFILEERR_BADFILE:
        why = cause.compressed ? "a compressed block of it is damaged." : "it cannot be read.";
        break;
      case DXFILEERR_BADALLOC:
      case E_OUTOFMEMORY: why = "there is not enough memory to read it."; break;
      case DXFILEERR_NOTEMPLATE:
        why.Format("a template%s uses a template that is not declared.", static_cast<LPCSTR>(place));
        break;
      case DXFILEERR_BADVALUE: why.Format("a value%s does not fit its type.", static_cast<LPCSTR>(place)); break;
      case DXFILEERR_BADARRAYSIZE:
        why.Format("it asks%s for more values than the file can hold.", static_cast<LPCSTR>(place));
        break;
      case DXFILEERR_BADDATAREFERENCE: why.Format("a reference%s names nothing.", static_cast<LPCSTR>(place)); break;
      default: why.Format("a parse error%s.", static_cast<LPCSTR>(place)); break;
    }
  }
  return "Error: The file does not open as a .x file: " + why;
}

// Adds to a frame's active and original vertex and triangle counters.
void AddCounts(CFrame* frame, LONG vertices, LONG triangles) {
  frame->AddDeltaActiveVerticesCount(vertices);
  frame->AddDeltaOriginalVerticesCount(vertices);
  frame->AddDeltaActiveTrianglesCount(triangles);
  frame->AddDeltaOriginalTrianglesCount(triangles);
}

// A frame's active counts add up to its parent's.
void AddCounts(CFrame* parent, CFrame* child) {
  AddCounts(parent, static_cast<LONG>(child->GetActiveVerticesCount(false)),
            static_cast<LONG>(child->GetActiveTrianglesCount(false)));
}

// The class made for each template that loading keeps. Meshes load as
// X-file meshes unless the host's Direct3D-mesh loading switch is set (see
// CreateObjectOfTemplate). Vertex colours are kept so that a saved mesh
// keeps them.
struct STemplateClass {
  const GUID* type;
  const char* name;
  CXFileDataObject* (*make)();
  // What an object of the class costs loaded (see kNameCopies), and how
  // many times its block.
  std::uint64_t bytes;
  std::uint64_t blockCopies;
};

template <class T>
CXFileDataObject* Make() {
  return new T;
}

constexpr STemplateClass kTemplateClasses[] = {
    {&TID_D3DRMFrame, "Frame", Make<CFrame>, 2048, 0},
    {&TID_D3DRMFrameTransformMatrix, "FrameTransformMatrix", Make<CFrameTransformMatrix>, 256, 1},
    {&TID_D3DRMMesh, "Mesh", Make<CMesh>, 2560, 3},
    {&TID_D3DRMMeshFaceWraps, "MeshFaceWraps", Make<CMeshFaceWraps>, 512, 2},
    {&TID_D3DRMMeshNormals, "MeshNormals", Make<CMeshNormals>, 512, 2},
    {&TID_D3DRMMeshMaterialList, "MeshMaterialList", Make<CMeshMaterialList>, 512, 2},
    {&TID_D3DRMMeshTextureCoords, "MeshTextureCoords", Make<CMeshTextureCoords>, 512, 2},
    {&TID_D3DRMMeshVertexColors, "MeshVertexColors", Make<CMeshVertexColors>, 512, 2},
    {&TID_D3DRMMaterial, "Material", Make<CMaterial>, 512, 1},
    // And its name again: see LoadedBytes.
    {&TID_D3DRMTextureFilename, "TextureFilename", Make<CTextureFile>, 1024, 0},
    {&TID_D3DRMAnimationKey, "AnimationKey", Make<CAnimationKey>, 512, 2},
    {&TID_D3DRMAnimation, "Animation", Make<CAnimation>, 1024, 1},
    {&TID_D3DRMAnimationOptions, "AnimationOptions", Make<CAnimationOptions>, 256, 1},
    {&TID_D3DRMAnimationSet, "AnimationSet", Make<CAnimationSet>, 1024, 1},
    {&DXFILEOBJ_SkinWeights, "SkinWeights", Make<CSkinWeights>, 1024, 2},
    {&DXFILEOBJ_XSkinMeshHeader, "XSkinMeshHeader", Make<CSkinMeshHeader>, 256, 1},
};

const STemplateClass* FindTemplateClass(const GUID& type) {
  for (const STemplateClass& entry : kTemplateClasses)
    if (*entry.type == type) return &entry;
  return nullptr;
}

// What the object of a template that loading keeps costs loaded, with a
// name of nameBytes and a block of size bytes (at block): a texture file
// holds a copy of its name.
std::uint64_t LoadedBytes(const STemplateClass& entry, bool dxMesh, std::uint64_t nameBytes, DWORD size,
                          const BYTE* block) {
  std::uint64_t bytes = dxMesh ? kDXMeshBytes + kDXMeshBlockCopies * std::uint64_t{size}
                               : entry.bytes + entry.blockCopies * std::uint64_t{size};
  bytes += kNameCopies * nameBytes;
  if (*entry.type == TID_D3DRMTextureFilename && block && size >= sizeof(char*)) {
    const char* name = nullptr;
    std::memcpy(&name, block, sizeof name);
    if (name) bytes += std::strlen(name) + 1;
  }
  return bytes;
}

// An object of a template, in words: the Frame "R", a Mesh without a name.
CString ObjectWords(const char* templateName, const CString& name) {
  CString words;
  if (name.IsEmpty())
    words.Format("a %s without a name", templateName);
  else
    words.Format("the %s \"%s\"", templateName, static_cast<LPCSTR>(name));
  return words;
}

// A message without the line break that the system's messages begin with.
const char* WithoutLineBreak(const char* message) { return message[0] == '\n' ? message + 1 : message; }

// A failed step: its message, and the result code that made it fail (0 when
// none).
struct SLoadFailure {
  const char* message;
  HRESULT result;
};

}  // namespace

CXFile::CXFile()
    : m_framesByName(10), m_skinnedMeshesByBoneName(10), m_dxMeshes(10), m_animations(10) {}

int CXFile::GetCount(CXFileDataList& list, const GUID* guid) {
  int count = 0;
  POSITION pos = list.GetHeadPosition();
  while (GetNext(list, pos, guid)) ++count;
  return count;
}

CXFileDataObject* CXFile::GetNext(CXFileDataList& list, POSITION& pos, const GUID* guid) {
  while (pos) {
    CXFileDataObject* object = list.GetNext(pos);
    if (object && object->IsATemplateGUID(guid)) return object;
  }
  return nullptr;
}

// The loaded objects belong to the frames and the world: nothing to free.
void CXFile::DestroyXfileObjects() {}

CXFile::~CXFile() { ResetXfileLists(); }

void CXFile::ResetXfileLists() {
  m_loadedByName.clear();
  m_reading.clear();
  m_walked.clear();
  m_repeatedBelowRoot = 0;
  m_memory.reset();
  m_listMaterials.clear();
  m_holdingRoot.clear();
  m_forFinishing = SForFinishing();
  m_framesBelowRootIndexed = false;
  m_framesBelowRoot.clear();
  m_framesBelowRootSeen.clear();
  m_materialStandIns.RemoveAll();
  m_dxMeshes.RemoveAll();
  m_framesByName.RemoveAll();
  m_skinnedMeshesByBoneName.RemoveAll();
  m_animations.RemoveAll();
}

void CXFile::SetFileDirectory(const char* path) {
  CFile file;
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) return;
  CString full = file.GetFilePath();
  const int slash = std::max(full.ReverseFind('/'), full.ReverseFind('\\'));
  m_fileDirectory = full.Left(slash + 1);
}

void CXFile::LookedAt(std::size_t objects) {
#ifndef NDEBUG
  m_referenceLookupVisits += objects;
#else
  (void)objects;
#endif
}

void CXFile::AddLoadedObject(CXFileDataObject* object) {
  const char* name = object->GetName();
  if (!name || !*name) return;  // never looked up
  SSameName& same = m_loadedByName[name];
  if (!same.first) {
    same.first = object;
    return;
  }
  const GUID* type = object->GetTemplateGuid();
  if (same.first->IsATemplateGUID(type)) return;
  for (CXFileDataObject* other : same.otherTemplates)
    if (other->IsATemplateGUID(type)) return;
  same.otherTemplates.push_back(object);
}

CXFileDataObject* CXFile::FindXfileDataObject(const char* name, const GUID* guid) {
  if (!name || !*name) return nullptr;
  auto it = m_loadedByName.find(name);
  if (it == m_loadedByName.end()) return nullptr;
  const SSameName& same = it->second;
  LookedAt(1);
  if (!guid || same.first->IsATemplateGUID(guid)) return same.first;
  for (CXFileDataObject* other : same.otherTemplates) {
    LookedAt(1);
    if (other->IsATemplateGUID(guid)) return other;
  }
  return same.first;
}

CFrame* CXFile::FindFrameBelowRoot(const CString& name) {
  if (name.IsEmpty()) return nullptr;
  if (!m_framesBelowRootIndexed) {
    m_framesBelowRootIndexed = true;
    IndexFramesBelow(m_receivingRoot);
  }
  auto it = m_framesBelowRoot.find(static_cast<LPCSTR>(name));
  if (it == m_framesBelowRoot.end()) return nullptr;
  LookedAt(1);
  return it->second;
}

void CXFile::IndexFramesBelow(CFrame* top) {
  // Depth first without recursion, children in list order. A frame reached
  // again (through a reference) holds nothing that its first visit did not
  // enter before.
  std::vector<CFrame*> pending{top};
  while (!pending.empty()) {
    CFrame* frame = pending.back();
    pending.pop_back();
    if (!m_framesBelowRootSeen.insert(frame).second) continue;
    LookedAt(1);
    if (frame->GetName() && *frame->GetName()) m_framesBelowRoot.emplace(frame->GetName(), frame);
    const std::size_t from = pending.size();
    CObjectLock lock(frame, false);
    CChildObjectList& children = frame->GetChildObjectList();
    for (POSITION pos = children.GetHeadPosition(); pos;) {
      CXFileDataObject* child = children.GetNext(pos)->GetXfileDataObject();
      if (child && child->IsAFrame() && !child->IsDeleted()) pending.push_back(static_cast<CFrame*>(child));
    }
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(from), pending.end());
  }
}

namespace {

// A file read ahead of its load: the X-file object with the templates
// registered, and an enumeration that holds the parsed file, which the load's
// own enumerations of the same unchanged file share. Freed buffers are kept
// meanwhile, as during a load, for the scene's arrays.
struct SReadAhead {
  std::string path;
  win32::LargeBufferReuse reuse;
  // The load's memory account: the parse counts what it reads there.
  std::shared_ptr<win32::MemoryAccount> memory = std::make_shared<win32::MemoryAccount>();
  IDirectXFile* file = nullptr;
  IDirectXFileEnumObject* parsed = nullptr;
  std::atomic<bool> ended{false};
  // The job of the load that waits for the parse, once one takes it, and
  // whether it was dropped unused: the parse ends early when that job is
  // told to stop, or when no one will use it.
  std::atomic<CDXThread*> job{nullptr};
  std::atomic<bool> dropped{false};
  std::thread reader;

  bool Stopped() const {
    if (dropped.load()) return true;
    const CDXThread* waiting = job.load();
    return waiting != nullptr && waiting->StopRequested();
  }

  ~SReadAhead() {
    if (reader.joinable()) {
      dropped = true;
      lockorder::WillWaitForThread(lockorder::EThreadWait::eHelperEnd);
      reader.join();
    }
    if (parsed) parsed->Release();
    if (file) file->Release();
  }
};

// One read-ahead at most. Left unused, it is dropped only once it has ended
// (but at the program's end), so that dropping it never waits for a parse:
// the window's thread starts the next one.
std::mutex g_readAheadMutex;
std::unique_ptr<SReadAhead> g_readAhead;

// A leaf of the lock order: it guards the pointer alone, and the reader's
// thread is started and waited for outside it.
constexpr lockorder::SLockClass kReadAheadLock{.rank = lockorder::ERank::eLeaf, .what = "the read-ahead"};

// The read-ahead of path, once it has ended, or null. One of another path
// is left for its own load, which may come later (files dropped together
// start their imports one after the other), unless it has ended.
// The parse sees the stop of the load's job while the load waits for it.
std::unique_ptr<SReadAhead> TakeReadAhead(const char* path, CDXThread* thread) {
  std::unique_ptr<SReadAhead> taken;
  {
    lockorder::CGuard lock(g_readAheadMutex, &kReadAheadLock);
    if (!g_readAhead || (g_readAhead->path != path && !g_readAhead->ended)) return nullptr;
    taken = std::move(g_readAhead);
  }
  if (taken->path != path) return nullptr;
  taken->job = thread;
  lockorder::WillWaitForThread(lockorder::EThreadWait::eHelperEnd);
  taken->reader.join();
  return taken;
}

}  // namespace

void CXFile::ReadAhead(const char* path) {
  if (!path) return;
  std::unique_ptr<SReadAhead> ended;
  {
    lockorder::CGuard lock(g_readAheadMutex, &kReadAheadLock);
    // A file still being read for another import: this one reads its own.
    if (g_readAhead && !g_readAhead->ended) return;
    ended = std::move(g_readAhead);
  }
  ended.reset();
  auto ahead = std::make_unique<SReadAhead>();
  ahead->path = path;
  SReadAhead* state = ahead.get();
  try {
    // The reader opens regular files alone, without waiting on a pipe.
    ahead->reader = std::thread([state] {
      IDirectXFile* file = nullptr;
      if (SUCCEEDED(DirectXFileCreate(&file))) {
        if (SUCCEEDED(RegisterXFileTemplates(file)) && SUCCEEDED(SetXFileMemoryAccount(file, state->memory)) &&
            SUCCEEDED(SetXFileStopCheck(file, [state] { return state->Stopped(); }))) {
          state->file = file;
          file->CreateEnumObject(const_cast<char*>(state->path.c_str()), DXFILELOAD_FROMFILE, &state->parsed);
        } else {
          file->Release();
        }
      }
      state->ended = true;
    });
  } catch (const std::system_error&) {
    return;  // no thread: the load reads the file itself
  }
  lockorder::CGuard lock(g_readAheadMutex, &kReadAheadLock);
  g_readAhead = std::move(ahead);
}

void CXFile::DropReadAhead() {
  std::unique_ptr<SReadAhead> dropped;
  lockorder::CGuard lock(g_readAheadMutex, &kReadAheadLock);
  dropped = std::move(g_readAhead);
}

bool CXFile::ReadingAhead(const char* path) {
  lockorder::CGuard lock(g_readAheadMutex, &kReadAheadLock);
  return g_readAhead && path && g_readAhead->path == path;
}

bool CXFile::LoadXfile(const char* path, CFrame* root, CXFileDataList& world, char* texturePath, CDXThread* thread) {
  m_failureText.Empty();
  if (root->IsDeleted()) {
    // A deleted frame takes no children: what the load made would be lost.
    m_failureText = "Error: The receiving frame is deleted.";
    return false;
  }
  // The file's buffer, freed once it is parsed, and the blocks make room for
  // the scene's arrays.
  const win32::LargeBufferReuse reuse;
  ResetXfileLists();
#ifndef NDEBUG
  m_referenceLookupVisits = 0;
#endif
  m_receivingRoot = root;
  m_framesByName.InitHashTable(100);
  m_skinnedMeshesByBoneName.InitHashTable(100);
  // Meshes load as X-file meshes in plain frames, or as Direct3D meshes in
  // frames of their kind (see CreateObjectOfTemplate).
  root->SetFrameType(LoadsDXMeshes() ? CFrame::eDXMeshFrame : CFrame::ePlainFrame);

  IDirectXFile* file = nullptr;
  IDirectXFileEnumObject* primary = nullptr;
  IDirectXFileEnumObject* secondary = nullptr;
  IDirectXFileData* data = nullptr;
  IDirectXFileData* data2 = nullptr;
  bool secondaryFailed = false;
  // The top-level objects for the world join it once the load has ended
  // well: until then nothing outside this load holds them.
  CObjectList attachedToRoot(10), forWorld(10);
  LONG addedVertices = 0, addedTriangles = 0;
  HRESULT hr = S_OK;
  bool ok = true;
  // The reader's code of a failure, when it gave one.
  CString code;
  try {
    // A read-ahead of this path is taken, whatever comes.
    std::unique_ptr<SReadAhead> ahead = TakeReadAhead(path, thread);
    // Only a regular file is read: a device or a pipe can give bytes, or
    // keep the reader waiting, without end.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::is_directory(status)) {
      m_failureText.Format("Error: %s is a folder, not a file.", path);
      throw SLoadFailure{"\nError: The path names a folder.", S_OK};
    }
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
      m_failureText.Format("Error: %s is not a regular file (a device, a pipe or a socket).", path);
      throw SLoadFailure{"\nError: The path names no regular file.", S_OK};
    }
    SetFileDirectory(path);
    // What the load makes is counted against what the program may use when
    // it starts: from the read-ahead's start when it was read ahead.
    if (ahead && ahead->file) {
      std::swap(file, ahead->file);
      m_memory = ahead->memory;
      // The read-ahead's stop goes with it.
      hr = SetXFileStopCheck(file, StopCheckOf(thread));
      if (FAILED(hr)) throw SLoadFailure{"\nError: SetXFileStopCheck() failed in CXFile::LoadXfile().", hr};
    } else {
      m_memory = std::make_shared<win32::MemoryAccount>();
      hr = DirectXFileCreate(&file);
      if (FAILED(hr)) throw SLoadFailure{"\nError: DirectXFileCreate() failed in CXFile::LoadXfile().", hr};
      hr = RegisterXFileTemplates(file);
      if (FAILED(hr)) throw SLoadFailure{"\nError: IDirectXFile::RegisterTemplates() failed in CXFile::LoadXfile().", hr};
      hr = SetXFileMemoryAccount(file, m_memory);
      if (FAILED(hr)) throw SLoadFailure{"\nError: SetXFileMemoryAccount() failed in CXFile::LoadXfile().", hr};
      hr = SetXFileStopCheck(file, StopCheckOf(thread));
      if (FAILED(hr)) throw SLoadFailure{"\nError: SetXFileStopCheck() failed in CXFile::LoadXfile().", hr};
    }
    hr = file->CreateEnumObject(const_cast<char*>(path), DXFILELOAD_FROMFILE, &primary);
    if (SUCCEEDED(hr)) hr = file->CreateEnumObject(const_cast<char*>(path), DXFILELOAD_FROMFILE, &secondary);
    ahead.reset();
    if (hr == E_ABORT) throw SLoadFailure{kLoadStopped, S_OK};
    if (FAILED(hr)) {
      m_failureText = DoesNotOpenText(path, hr, GetXFileFailure(), *m_memory);
      throw SLoadFailure{"\nError: The file does not open as a .x file.", hr};
    }
    IDirect3DDevice8* device = g_pWindowedDevice ? g_pWindowedDevice->GetD3DDevice() : nullptr;

    for (;;) {
      if (thread && !thread->WaitForThreadPlayingEvent())
        throw SLoadFailure{kLoadStopped, S_OK};
      hr = GetNextTopLevelObject(primary, &data);
      if (hr == DXFILEERR_NOMOREOBJECTS) break;
      if (FAILED(hr)) throw SLoadFailure{"\nError: Failed enumerate a top level object.", hr};
      if (!secondaryFailed && FAILED(secondary->GetNextDataObject(&data2))) secondaryFailed = true;

      CXFileDataObject* made = nullptr;
      // A top-level object that fails is freed by LoadXfileData2 itself.
      if (!LoadXfileData2(data, nullptr, device, &made, texturePath, thread, data2))
        throw SLoadFailure{"\nError: CXFile::LoadXfileData() failed in CXFile::LoadXfile().", S_OK};
      if (made && BelongsBelowRoot(made)) {
        // One that would hold the receiving frame is freed and forgotten.
        if (HangBelowRoot(root, made)) {
          attachedToRoot.AddTail(made);
          m_repeatedBelowRoot = SaturatingAdd(m_repeatedBelowRoot, Walked(made).repeated);
          CheckWalked(m_repeatedBelowRoot, nullptr);
          if (m_framesBelowRootIndexed && made->IsAFrame()) IndexFramesBelow(static_cast<CFrame*>(made));
          if (IsBaseMeshOfType(made, eBaseMeshTypeDXMesh)) {
            auto* mesh = static_cast<CDXMesh*>(made);
            const LONG vertices = static_cast<LONG>(mesh->GetNumVertices(false));
            const LONG triangles = static_cast<LONG>(mesh->GetNumFaces(false));
            addedVertices += vertices;
            addedTriangles += triangles;
            AddCounts(root, vertices, triangles);
          } else if (made->IsAFrame()) {
            auto* frame = static_cast<CFrame*>(made);
            addedVertices += static_cast<LONG>(frame->GetActiveVerticesCount(false));
            addedTriangles += static_cast<LONG>(frame->GetActiveTrianglesCount(false));
            AddCounts(root, frame);
          }
        }
      } else if (made) {
        forWorld.AddTail(made);
        KeepForFinishing();
      }
      Release(data);
      Release(data2);
    }
    DEBUG_TRACE("\nInfo: All objects in the .x file %s are enumerated.", path);
    // Direct3D meshes are welded once the whole file is read; the skinned
    // ones are bound to their bones and turned into indexed-blended meshes
    // first, and their skin weights then follow the welded vertices.
    for (POSITION pos = m_dxMeshes.GetHeadPosition(); pos;) {
      CDXMesh* mesh = m_dxMeshes.GetNext(pos);
      if (mesh->GetSkinWeightsCount() > 0) {
        mesh->SetSkinWeightsBoneTransform(&m_framesByName);
        mesh->ReplaceWithIBlendedMesh();
        mesh->WeldMesh();
        mesh->UpdateSkinWeights();
      } else {
        mesh->WeldMesh();
      }
    }
    // Animations of bones keep the centre of the skinned mesh they move.
    for (POSITION pos = m_animations.GetHeadPosition(); pos;)
      m_animations.GetNext(pos)->SetMeshCenterFS(m_skinnedMeshesByBoneName);
    while (!forWorld.IsEmpty()) world.AddTail(forWorld.RemoveHead());
  } catch (const SLoadFailure& failure) {
    ok = false;
    // The innermost failure, when an object failed, says most.
    if (m_failureText.IsEmpty()) m_failureText = WithoutLineBreak(failure.message);
    if (failure.result != S_OK && failure.result != DXFILEERR_NOMOREOBJECTS)
      code.Format(" (error %s).", DXGetErrorString8A(failure.result));
  } catch (const char* message) {
    // An object that could not be locked (the main thread only tries).
    ok = false;
    if (m_failureText.IsEmpty()) m_failureText = WithoutLineBreak(message);
  } catch (CException* e) {
    ok = false;
    char text[255] = "";
    e->GetErrorMessage(text, sizeof(text));
    m_failureText.Format("Error: %s", text);
    e->Delete();
  }
  Release(data);
  Release(data2);
  if (secondary && !secondaryFailed) {
    IDirectXFileData* rest = nullptr;
    while (SUCCEEDED(secondary->GetNextDataObject(&rest))) Release(rest);
  }
  // What a stopped load made, the file's objects and the load's lists are
  // let go of at once and freed in the background: the close that stopped
  // it does not wait for the freeing (a second and more for the frames of a
  // large import).
  std::optional<CDeferredFreeing> freeing;
  if (!ok && thread && thread->StopRequested()) freeing.emplace(FreeInBackground);
  const auto letGo = [&freeing](auto*& object) {
    if (!object) return;
    if (freeing) {
      IUnknown* unknown = object;
      object = nullptr;
      freeing->GetKept().KeepAlong(std::shared_ptr<void>(unknown, [](void* p) { static_cast<IUnknown*>(p)->Release(); }));
    } else {
      SafeRelease2(&object);
    }
  };
  letGo(secondary);
  letGo(primary);
  letGo(file);

  if (!ok) {
    DetachLoadedObjects(root, attachedToRoot, forWorld);
    AddCounts(root, -addedVertices, -addedTriangles);
  }
  if (freeing) {
    const auto along = [&freeing](auto& list) {
      freeing->GetKept().KeepAlong(std::make_shared<std::remove_reference_t<decltype(list)>>(std::move(list)));
      list.clear();
    };
    along(m_walked);
    along(m_loadedByName);
    along(m_framesBelowRoot);
    along(m_framesBelowRootSeen);
  }
  freeing.reset();
  // A load whose job was told to stop has not failed: the job's end tells
  // the stop, and nothing tells a failure.
  if (!ok && !(thread && thread->StopRequested())) {
    // The user learns why, in the loader's own words. The trace log and the
    // job's trace have the line that the status bar shows, followed by the
    // reader's code, which the status bar leaves out.
    CString line;
    line.LoadString(kLoadFailedText);
    line += ": " + m_failureText + code;
    WriteTrace("\n" + line);
    if (thread) {
      thread->SetMessageText(kLoadFailedText, m_failureText, code);
    } else if (IsMainThread()) {
      if (CDXMainFrame* mainFrame = GetMainFrame()) mainFrame->SetMessageText(kLoadFailedText, m_failureText);
    }
  }
  ResetXfileLists();
  return ok;
}

void CXFile::DetachLoadedObjects(CFrame* root, const CObjectList& attachedToRoot, CObjectList& forWorld) {
  // In one walk of the receiving frame's entries: one walk for each of
  // hundreds of thousands of frames took minutes.
  // Nothing attached, the frame is not locked (a busy one would throw on
  // the main thread).
  if (!attachedToRoot.IsEmpty()) {
    std::vector<const CXFileDataObject*> attached;
    attached.reserve(static_cast<std::size_t>(attachedToRoot.GetCount()));
    for (POSITION pos = attachedToRoot.GetHeadPosition(); pos;) attached.push_back(attachedToRoot.GetNext(pos));
    std::sort(attached.begin(), attached.end());
    if (CDeferredFreeing* freeing = CDeferredFreeing::Current()) freeing->GetKept().ReserveEntries(attached.size());
    root->DeleteDirectChildObjects(attached, false);
  }
  // What the world was to take is this load's alone; an object refers only
  // to objects read before it, so that none is freed before what refers to
  // it.
  while (!forWorld.IsEmpty()) FreeDataObject(forWorld.RemoveTail());
}

CXFileDataObject* CXFile::CreateObjectOfTemplate(const GUID& type) {
  if (type == TID_D3DRMMesh && LoadsDXMeshes()) return new CDXMesh;
  const STemplateClass* entry = FindTemplateClass(type);
  return entry ? entry->make() : nullptr;
}

bool CXFile::LoadXfileData2(IDirectXFileData* data, CXFileDataObject* parent, IDirect3DDevice8* device,
                            CXFileDataObject** out, char* texturePath, CDXThread* thread, IDirectXFileData* data2) {
  if (out) *out = nullptr;
  CXFileDataObject* object = nullptr;
  bool attached = false;
  try {
    const GUID* type = nullptr;
    const GUID* type2 = nullptr;
    DWORD size = 0, size2 = 0;
    void* block = nullptr;
    void* block2 = nullptr;
    if (FAILED(data->GetType(&type)) || !type) throw "\nError: IDirectXFileData::GetType() failed.";
    if (data2 && (FAILED(data2->GetType(&type2)) || !type2)) throw "\nError: IDirectXFileData::GetType() failed.";
    if (FAILED(data->GetData(nullptr, &size, &block))) throw "\nError: IDirectXFileData::GetData() failed.";
    if (data2 && FAILED(data2->GetData(nullptr, &size2, &block2))) throw "\nError: IDirectXFileData::GetData() failed.";

    const STemplateClass* entry = FindTemplateClass(*type);
    if (!entry) return true;  // a template that makes no object: skipped with everything nested in it
    const bool dxMesh = *type == TID_D3DRMMesh && LoadsDXMeshes();
    DWORD nameBytes = 0;
    if (FAILED(data->GetName(nullptr, &nameBytes))) nameBytes = 0;
    if (!HoldMemory(LoadedBytes(*entry, dxMesh, nameBytes, size, static_cast<const BYTE*>(block))))
      RefuseForMemory(ObjectWords(entry->name, ObjectName(data)));
    // A Direct3D mesh makes its materials and copies their texture names as
    // it loads, and on the way two more copies of each name and a record of
    // each material that it lets go again.
    std::uint64_t passing = 0;
    if (dxMesh) {
      const SMeshMaterials made = MaterialsOfDXMesh(data);
      passing = SaturatingAdd(kMeshMaterialBytes * made.materials, 2 * made.textureBytes);
      HoldMeshMaterials(data, made.materials, SaturatingAdd(passing, made.textureBytes));
    }
    object = CreateObjectOfTemplate(*type);
    if (out && !parent) *out = object;

    const bool fromSecondary = data2 && (*type == TID_D3DRMMesh || *type2 == TID_D3DRMMesh);
    const bool loaded = fromSecondary ? object->Load(data2, size2, static_cast<BYTE*>(block2), texturePath, thread)
                                      : object->Load(data, size, static_cast<BYTE*>(block), texturePath, thread);
    if (passing && m_memory) m_memory->Refund(passing);
    if (!loaded) {
      const CString name = ObjectName(data);
      m_failureText.Format("Error: The %s data object %s could not be read.", FindTemplateClass(*type)->name,
                           name.IsEmpty() ? "without a name" : static_cast<LPCSTR>(name));
      throw "\nError: CXFileDataObject::Load() failed in CXFile::LoadXfileData2().";
    }
    AddLoadedObject(object);
    if (parent) {
      // Not taken, the object is freed below with what it holds.
      attached = parent->AddChildObject(eOwnedChild, object, false);
      if (!attached) throw "\nError: CXFileDataObject::AddChildObject() failed in CXFile::LoadXfileData2().";
    }
    m_reading.insert(object);
    LoadNestedObjects(data, object, device, texturePath, thread, data2);
    m_reading.erase(object);
    FinishObject(object, parent, thread);
    TallyHeld(object);
    return true;
  } catch (const char* message) {
    if (m_failureText.IsEmpty()) m_failureText = WithoutLineBreak(message);
  } catch (CException* e) {
    e->Delete();
  }
  // An object attached to its parent goes with the parent, which fails too;
  // the load is abandoned, so the list of loaded objects is not used again.
  if (object && !attached) delete object;
  if (out) *out = nullptr;
  return false;
}

void CXFile::LoadNestedObjects(IDirectXFileData* data, CXFileDataObject* object, IDirect3DDevice8* device,
                               char* texturePath, CDXThread* thread, IDirectXFileData* data2) {
  IDirectXFileObject* child = nullptr;
  IDirectXFileObject* child2 = nullptr;
  struct Holder {
    IDirectXFileObject*& a;
    IDirectXFileObject*& b;
    ~Holder() {
      Release(a);
      Release(b);
    }
  } holder{child, child2};
  while (SUCCEEDED(data->GetNextObject(&child))) {
    if (data2 && FAILED(data2->GetNextObject(&child2))) child2 = nullptr;
    if (thread && !thread->WaitForThreadPlayingEvent()) throw kLoadStopped;

    IDirectXFileDataReference* reference = nullptr;
    IDirectXFileData* nested = nullptr;
    if (SUCCEEDED(child->QueryInterface(IID_IDirectXFileDataReference, reinterpret_cast<void**>(&reference)))) {
      if (!HoldMemory(kReferenceBytes)) {
        Release(reference);
        RefuseForMemory("a reference in " +
                        ObjectWords(object->GetTemplateName(), object->GetName() ? object->GetName() : ""));
      }
      BindReference(reference, object);
      Release(reference);
    } else if (SUCCEEDED(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&nested)))) {
      IDirectXFileData* nested2 = nullptr;
      if (child2) child2->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&nested2));
      const bool loaded = LoadXfileData2(nested, object, device, nullptr, texturePath, thread, nested2);
      Release(nested2);
      Release(nested);
      if (!loaded) throw "\nError: CXFile::LoadXfileData2() failed in CXFile::LoadXfileData2().";
    }
    // A binary object is ignored.
    Release(child);
    Release(child2);
  }
}

HRESULT CXFile::GetNextTopLevelObject(IDirectXFileEnumObject* enumeration, IDirectXFileData** data) {
  for (;;) {
    const HRESULT hr = enumeration->GetNextDataObject(data);
    if (SUCCEEDED(hr) || hr == DXFILEERR_NOMOREOBJECTS) return hr;
    DEBUG_TRACE("\nError: Failed to enumerate a top level object.");
    // The count stops at the limit: past it every failure fails its load.
    int seen = g_failedTopLevelEnumerations.load();
    while (seen < kMaxEnumerationFailures && !g_failedTopLevelEnumerations.compare_exchange_weak(seen, seen + 1)) {
    }
    if (seen + 1 >= kMaxEnumerationFailures) return hr;
  }
}

int CXFile::GetFailedTopLevelEnumerationsCount() { return g_failedTopLevelEnumerations.load(); }

void CXFile::BindReference(IDirectXFileDataReference* reference, CXFileDataObject* object) {
  IDirectXFileData* target = nullptr;
  CXFileDataObject* found = nullptr;
  CString name;
  if (SUCCEEDED(reference->Resolve(&target)) && target) {
    name = ObjectName(target);
    const GUID* type = nullptr;
    if (FAILED(target->GetType(&type))) type = nullptr;
    Release(target);
    // An unnamed target cannot be told from other unnamed objects.
    found = FindXfileDataObject(name, type);
  }
  if (!found && object->IsATemplateGUID(&TID_D3DRMAnimation) && m_receivingRoot) {
    // An animation file for a model loaded before: its animations name the
    // model's frames.
    if (name.IsEmpty()) name = ObjectName(reference);
    found = FindFrameBelowRoot(name);
  }
  if (object->IsATemplateGUID(&TID_D3DRMMeshMaterialList) && (!found || !found->IsATemplateGUID(&TID_D3DRMMaterial))) {
    // The faces number the list's materials by place: one that cannot be
    // bound keeps its place with the default material.
    DEBUG_TRACE("\nInfo: Material %s not loaded before the reference: the default material stands in.",
                static_cast<LPCSTR>(name));
    AddDefaultMaterial(static_cast<CMeshMaterialList*>(object), true);
  } else if (m_reading.count(found)) {
    // An object is listed as loaded before what is nested in it, so the name
    // may be that of the referring object or of one that holds it: such a
    // reference would make the scene hold itself. No other can (see
    // m_reading), so that the reference is added without a walk through
    // all that its target holds.
    DEBUG_TRACE("\nWarning: Reference to %s dropped: it holds the object that refers to it.",
                static_cast<LPCSTR>(name));
  } else if (found) {
    object->AppendChildObject(eReferenceChild, found, false);
  } else {
    // A reference to an object that the file does not hold (another file's
    // frames, say) binds to nothing, like a forward reference.
    DEBUG_TRACE("\nInfo: Reference to %s dropped: not loaded before the reference.", static_cast<LPCSTR>(name));
  }
}

void CXFile::AddDefaultMaterial(CMeshMaterialList* list, bool standIn) {
  std::unique_ptr<CMaterial> material = CMeshMaterialList::MakeStandInMaterial();
  if (!material) throw "\nError: Material initialization failed.";
  CChildObject* entry = nullptr;
  list->AddChildObject(&entry, eOwnedChild, material.get());
  if (!entry) throw "\nError: The material list is deleted.";
  if (standIn) m_materialStandIns.SetAt(material.get(), 0);
  material.release();
}

void CXFile::CompleteMaterialList(CMeshMaterialList* list) {
  // The faces may name materials past the count that the list claims.
  DWORD* const indices = list->GetFaceMaterialIndices();
  const DWORD faces = indices ? list->GetFacesCount() : 0;
  size_t named = 0;
  for (DWORD i = 0; i < faces; ++i) named = std::max(named, size_t{indices[i]} + 1);
  std::vector<CMaterial*> held;
  POSITION pos = list->GetChildHeadPosition();
  while (CMaterial* material = list->GetNextMaterial(pos)) held.push_back(material);
  WORD unused = 0;
  while (held.size() > named && m_materialStandIns.Lookup(held.back(), unused)) {
    m_materialStandIns.RemoveKey(held.back());
    list->DeleteDirectChildObject(held.back(), false);
    held.pop_back();
  }
  // Material counts, like vertex counts, stay within 16 bits: a file that
  // names more materials than that and lacks them is not given them.
  if (named > held.size() && named > kMostDefaultMaterials)
    throw "\nError: A mesh material list names more than 65535 materials and lacks some of them.";
  if (named > held.size()) {
    // Each place past those held that a face names gets a stand-in, the
    // default material, after the materials held and in the order of the
    // places, and its faces are numbered to it: the faces that name one
    // material still share one, and a list costs no more than its faces,
    // however far past its materials they name. Places that follow those
    // held, as files name them, keep their numbers; the list is saved so,
    // and loads again the same.
    const DWORD first = static_cast<DWORD>(held.size());
    std::vector<DWORD> missing;
    for (DWORD i = 0; i < faces; ++i)
      if (indices[i] >= first) missing.push_back(indices[i]);
    std::sort(missing.begin(), missing.end());
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
    for (DWORD i = 0; i < faces; ++i)
      if (indices[i] >= first)
        indices[i] = first + static_cast<DWORD>(std::lower_bound(missing.begin(), missing.end(), indices[i]) -
                                                missing.begin());
    for (size_t k = 0; k < missing.size(); ++k) AddDefaultMaterial(list, false);
    named = held.size() + missing.size();
  }
  const DWORD entries = static_cast<DWORD>(std::max(named, held.size()));
  if (list->GetMaterialsCount() != entries) {
    DEBUG_TRACE(
        "\nInfo: The mesh material list %s claims %u material(s) when there are %u item(s) in its "
        "material list.  Correction applied",
        list->GetName(), list->GetMaterialsCount(), entries);
    list->SetMaterialsCount(entries);
  }
}

void CXFile::FinishObject(CXFileDataObject* object, CXFileDataObject* parent, CDXThread* thread) {
  if (object->IsATemplateGUID(&TID_D3DRMMeshMaterialList)) {
    CompleteMaterialList(static_cast<CMeshMaterialList*>(object));
  } else if (object->IsATemplateGUID(&TID_D3DRMMesh)) {
    auto* mesh = static_cast<CMesh*>(object);
    const CMeshMaterialList* list = mesh->GetMeshMaterialList();
    HoldMeshMaterials(mesh, list ? list->GetMaterialsCount() : 0, 0);
    // The edge lines wait until the mesh is drawn with them (CMesh::Render).
    if (FAILED(mesh->CreateMeshVerticesGroups(thread)) || FAILED(mesh->SetMeshVerticesNormal()) || FAILED(mesh->SetMeshTextureCoords()) || !mesh->SetMaterialsArray()) {
      // Its parts name materials, normals or vertices that it does not have.
      m_failureText.Format("Error: The mesh %s does not fit its materials, normals, texture coordinates or colours.",
                           mesh->GetName() && *mesh->GetName() ? mesh->GetName() : "without a name");
      throw "\nError: The mesh could not be prepared for drawing.";
    }
  } else if (IsBaseMeshOfType(object, eBaseMeshTypeDXMesh)) {
    auto* mesh = static_cast<CDXMesh*>(object);
    // What it made of its materials was held before it loaded.
    if (parent && parent->IsAFrame())
      AddCounts(static_cast<CFrame*>(parent), static_cast<LONG>(mesh->GetNumVertices(false)),
                static_cast<LONG>(mesh->GetNumFaces(false)));
    mesh->SetOptionalMembers();
    m_forFinishing.dxMeshes.push_back(mesh);
  } else if (object->IsAFrame()) {
    auto* frame = static_cast<CFrame*>(object);
    frame->SetInitialFrameTransform();
    frame->SetFrameType(LoadsDXMeshes() ? CFrame::eDXMeshFrame : CFrame::ePlainFrame);
    if (parent && parent->IsAFrame()) AddCounts(static_cast<CFrame*>(parent), frame);
    m_forFinishing.frames.push_back(frame);
  } else if (object->IsATemplateGUID(&DXFILEOBJ_SkinWeights)) {
    // Weights of vertices that the mesh does not have would be bound to
    // memory outside it.
    auto* weights = static_cast<CSkinWeights*>(object);
    if (parent && IsBaseMeshOfType(parent, eBaseMeshTypeDXMesh))
      m_forFinishing.skinnedMeshes.emplace_back(weights->GetTransformNodeName(), static_cast<CBaseMesh*>(parent));
    if (parent && parent->IsATemplateGUID(&TID_D3DRMMesh)) {
      const CString missing = weights->MissingVertexText(static_cast<CMesh*>(parent)->GetVerticesCount(),
                                                         parent->GetName() ? parent->GetName() : "");
      if (!missing.IsEmpty()) {
        m_failureText = missing;
        throw "\nError: A skin weight names a vertex that its mesh does not have.";
      }
    }
  } else if (object->IsATemplateGUID(&TID_D3DRMMaterial)) {
    static_cast<CMaterial*>(object)->SetTextureFile();
  } else if (object->IsATemplateGUID(&TID_D3DRMAnimation)) {
    auto* animation = static_cast<CAnimation*>(object);
    animation->SetOptionalMembers();
    m_forFinishing.animations.push_back(animation);
  } else if (object->IsATemplateGUID(&TID_D3DRMAnimationSet)) {
    auto* set = static_cast<CAnimationSet*>(object);
    set->FillAnimationList();
    set->Play();
  }
}

CXFile::SWalked CXFile::Walked(const CXFileDataObject* object) const {
  const auto it = m_walked.find(object);
  return it == m_walked.end() ? SWalked() : it->second;
}

void CXFile::TallyHeld(CXFileDataObject* object) {
  // The object is this load's alone until it hangs below the receiving
  // frame; what it holds was read whole before it, or lies below that frame.
  const bool frame = object->IsAFrame();
  SWalked walked;
  bool holdsRoot = false;
  CChildObjectList& children = object->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    const CChildObject* entry = children.GetNext(pos);
    const CXFileDataObject* child = entry->GetXfileDataObject();
    if (!child) continue;
    // A walk meets each entry of a frame and goes on through each frame,
    // owned or referred to, as often as it reaches it: a reference repeats
    // all but its entry. What the frame holds once, the memory it takes
    // bounds.
    if (frame && child->IsAFrame()) {
      const SWalked below = Walked(child);
      walked.walked = SaturatingAdd(walked.walked, below.walked);
      walked.repeated = SaturatingAdd(walked.repeated, entry->IsReference() ? below.walked - 1 : below.repeated);
    } else if (frame) {
      walked.walked = SaturatingAdd(walked.walked, 1);
    }
    holdsRoot = holdsRoot || child == m_receivingRoot || m_holdingRoot.count(child) != 0;
  }
  if (holdsRoot) m_holdingRoot.insert(object);
  if (walked.walked > 1) {
    m_walked[object] = walked;
    CheckWalked(walked.repeated, object);
  }
}

void CXFile::CheckWalked(std::uint64_t repeated, const CXFileDataObject* frame) {
  if (repeated <= kMostWalked) return;
  CString what = "the file";
  if (frame && frame->GetName() && *frame->GetName())
    what.Format("the frame \"%s\"", frame->GetName());
  else if (frame)
    what = "a frame without a name";
  m_failureText.Format(
      "Error: Through its references %s repeats %llu frames and entries of frames to walk, more than the %llu "
      "that the program walks and draws in about half a minute.",
      static_cast<LPCSTR>(what), static_cast<unsigned long long>(repeated),
      static_cast<unsigned long long>(kMostWalked));
  throw "\nError: The references make more frames to walk than the program walks and draws in a while.";
}

bool CXFile::HoldMemory(std::uint64_t bytes) { return !m_memory || m_memory->Charge(bytes); }

void CXFile::RefuseForMemory(const CString& what) {
  m_failureText = NeedsMoreMemoryText(*m_memory, " by " + what);
  throw "\nError: The scene needs more memory than the program may use.";
}

void CXFile::HoldMeshMaterials(const CXFileDataObject* mesh, std::uint64_t materials, std::uint64_t textureBytes) {
  if (!HoldMemory(SaturatingAdd(kMeshMaterialBytes * materials, textureBytes)))
    RefuseForMemory("the materials of " + ObjectWords("Mesh", mesh->GetName() ? mesh->GetName() : ""));
}

void CXFile::HoldMeshMaterials(IDirectXFileData* mesh, std::uint64_t materials, std::uint64_t textureBytes) {
  if (!HoldMemory(SaturatingAdd(kMeshMaterialBytes * materials, textureBytes)))
    RefuseForMemory("the materials of " + ObjectWords("Mesh", ObjectName(mesh)));
}

namespace {

// The data object behind a nested object, a reference resolved; null for a
// binary object and a reference that names nothing.
IDirectXFileData* NestedData(IDirectXFileObject* child) {
  IDirectXFileData* data = nullptr;
  if (SUCCEEDED(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&data)))) return data;
  IDirectXFileDataReference* reference = nullptr;
  if (FAILED(child->QueryInterface(IID_IDirectXFileDataReference, reinterpret_cast<void**>(&reference))))
    return nullptr;
  if (FAILED(reference->Resolve(&data))) data = nullptr;
  reference->Release();
  return data;
}

// Calls visit(data, type, block, size) for each nested object of data, from
// the first, whatever the walks of data have reached (block: null when it
// is empty).
template <class Visit>
void ForEachNestedData(IDirectXFileData* data, Visit&& visit) {
  IDirectXFileData* again = nullptr;
  if (FAILED(ReopenXFileData(data, &again)) || !again) return;
  IDirectXFileObject* child = nullptr;
  while (SUCCEEDED(again->GetNextObject(&child))) {
    IDirectXFileData* nested = NestedData(child);
    Release(child);
    const GUID* type = nullptr;
    DWORD size = 0;
    void* block = nullptr;
    if (nested && SUCCEEDED(nested->GetType(&type)) && type && SUCCEEDED(nested->GetData(nullptr, &size, &block)))
      visit(nested, *type, size ? block : nullptr, size);
    Release(nested);
  }
  Release(again);
}

}  // namespace

CXFile::SMeshMaterials CXFile::MaterialsOfDXMesh(IDirectXFileData* mesh) {
  SMeshMaterials made;
  std::unordered_set<const void*> lists;
  ForEachNestedData(mesh, [&](IDirectXFileData* list, const GUID& type, const void* block, DWORD) {
    if (type != TID_D3DRMMeshMaterialList || (block && !lists.insert(block).second)) return;
    const SMeshMaterials of = MaterialsOfList(list, block);
    made.materials = SaturatingAdd(made.materials, of.materials);
    made.textureBytes = SaturatingAdd(made.textureBytes, of.textureBytes);
  });
  return made;
}

CXFile::SMeshMaterials CXFile::MaterialsOfList(IDirectXFileData* list, const void* block) {
  if (block) {
    const auto known = m_listMaterials.find(block);
    if (known != m_listMaterials.end()) return known->second;
  }
  SMeshMaterials made;
  // Each entry of the list is a material of the mesh (one that is no
  // material stands in for one); each material its first texture name.
  std::unordered_set<const void*> materials;
  IDirectXFileData* again = nullptr;
  if (SUCCEEDED(ReopenXFileData(list, &again)) && again) {
    IDirectXFileObject* child = nullptr;
    while (SUCCEEDED(again->GetNextObject(&child))) {
      ++made.materials;
      IDirectXFileData* material = NestedData(child);
      Release(child);
      const GUID* type = nullptr;
      DWORD size = 0;
      void* at = nullptr;
      if (material && SUCCEEDED(material->GetType(&type)) && type && *type == TID_D3DRMMaterial &&
          SUCCEEDED(material->GetData(nullptr, &size, &at)) && (!size || materials.insert(at).second)) {
        bool named = false;
        ForEachNestedData(material, [&](IDirectXFileData*, const GUID& nested, const void* name, DWORD bytes) {
          if (named || nested != TID_D3DRMTextureFilename || !name || bytes < sizeof(char*)) return;
          named = true;
          const char* text = nullptr;
          std::memcpy(&text, name, sizeof text);
          if (text) made.textureBytes = SaturatingAdd(made.textureBytes, std::strlen(text) + 1);
        });
      }
      Release(material);
    }
    Release(again);
  }
  if (block) m_listMaterials.emplace(block, made);
  return made;
}

bool CXFile::HangBelowRoot(CFrame* root, CXFileDataObject* object) {
  // Held here until the root frame takes it (its lock may be busy).
  std::unique_ptr<CXFileDataObject> holder(object);
  // One that holds the receiving frame (an animation of it) would make the
  // scene hold itself below that frame.
  if (!m_holdingRoot.count(object) && root->AppendChildObject(eOwnedChild, object, false)) {
    holder.release();
    KeepForFinishing();
    return true;
  }
  DEBUG_TRACE("\nWarning: %s of type %s not added to the receiving frame: it holds it, or the frame is deleted.",
              object->GetName() ? object->GetName() : "", object->GetTemplateName());
  Forget(object);
  return false;
}

void CXFile::KeepForFinishing() {
  for (CFrame* frame : m_forFinishing.frames) m_framesByName.SetAt(frame->GetName() ? frame->GetName() : "", frame);
  for (const auto& [bone, mesh] : m_forFinishing.skinnedMeshes) m_skinnedMeshesByBoneName.SetAt(bone, mesh);
  for (CDXMesh* mesh : m_forFinishing.dxMeshes) m_dxMeshes.AddTail(mesh);
  for (CAnimation* animation : m_forFinishing.animations) m_animations.AddTail(animation);
  m_forFinishing = SForFinishing();
}

void CXFile::Forget(CXFileDataObject* object) {
  std::unordered_set<CXFileDataObject*> gone;
  CollectOwned(object, gone);
  for (CXFileDataObject* made : gone) {
    m_walked.erase(made);
    m_holdingRoot.erase(made);
    m_materialStandIns.RemoveKey(made);
    const char* name = made->GetName();
    if (!name || !*name) continue;
    const auto it = m_loadedByName.find(name);
    if (it == m_loadedByName.end()) continue;
    // The object was read last: when the first of a name is one of its
    // own, so is every other entered under that name.
    if (gone.count(it->second.first)) {
      m_loadedByName.erase(it);
      continue;
    }
    std::vector<CXFileDataObject*>& others = it->second.otherTemplates;
    others.erase(std::remove_if(others.begin(), others.end(), [&](CXFileDataObject* other) { return gone.count(other) != 0; }),
                 others.end());
  }
  m_forFinishing = SForFinishing();
}
