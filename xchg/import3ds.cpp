// Import of a .3ds file: one frame with a Direct3D mesh for each mesh of the
// file, placed in a tree by the keyframer's object nodes.
#include <appfiles.h>
#include <dx_thread.h>
#include <dxmesh.h>
#include <dxwindoweddevice.h>
#include <frame.h>
#include <garbagelist.h>
#include <material.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "scene3ds.h"
#include "scene3ds_support.h"

namespace {

// The frames made for the meshes, by name; a frame stays owned here until
// it is placed below another frame.
class CImportedFrames {
 public:
  CFrame* Add(std::unique_ptr<CFrame> frame) {
    CFrame* added = frame.get();
    m_byName.emplace(added->GetName() ? added->GetName() : "", added);  // the first of a name keeps it
    m_order.push_back(added);
    m_unplaced.emplace(added, std::move(frame));
    return added;
  }
  CFrame* Find(const std::string& name) const {
    const auto found = m_byName.find(name);
    return found == m_byName.end() ? nullptr : found->second;
  }
  bool IsPlaced(CFrame* frame) const { return m_unplaced.find(frame) == m_unplaced.end(); }
  // Below parent as an owned child; false when the parent refused it.
  bool Place(CFrame* frame, CFrame* parent) {
    if (!parent->AddChildRenderFrame(eOwnedChild, frame, false)) return false;
    m_unplaced.find(frame)->second.release();
    m_unplaced.erase(frame);
    return true;
  }
  const std::vector<CFrame*>& InOrder() const { return m_order; }

 private:
  std::map<std::string, CFrame*> m_byName;
  std::vector<CFrame*> m_order;
  std::map<CFrame*, std::unique_ptr<CFrame>> m_unplaced;
};

// The deepest that the keyframer's hierarchy places a frame below the root:
// a deeper frame goes below the root, with its children. The hierarchy was
// as deep as its nodes' chain (up to 32,768 frames, from 16-bit parent
// indices), which the frames' walks took on the stack, and a scene saved as
// a .x file could not be loaded again (that format nests its objects at most
// 256 deep, and a frame's mesh, material list, material and texture name
// nest four more).
constexpr int kMostHierarchyDepth = 128;

// The frame of a node's parent: its whole name, or the name before the
// instance name ("name.instance").
CFrame* ParentFrame(const CImportedFrames& frames, const std::string& parent) {
  if (parent.empty()) return nullptr;
  if (CFrame* found = frames.Find(parent)) return found;
  const size_t dot = parent.rfind('.');
  return dot == std::string::npos ? nullptr : frames.Find(parent.substr(0, dot));
}

// Where the keyframer's object nodes place the frames: each frame below its
// parent's frame, or below the root (null) when the parent is none of the
// frames, would hold its own ancestor, or would stand deeper than
// kMostHierarchyDepth. Frames in the order of their first node.
class CHierarchy {
 public:
  // The first node of a frame places it; later ones are passed over.
  void Add(CFrame* frame, CFrame* parent) {
    if (!frame || m_parents.count(frame)) return;
    if (parent && TooDeepOrCycle(frame, parent)) parent = nullptr;
    m_parents.emplace(frame, parent);
    m_order.push_back(frame);
  }
  // Cuts what stands deeper than kMostHierarchyDepth below the root: a node
  // may have been placed below a frame before that frame was placed.
  void LimitDepth() {
    std::unordered_map<CFrame*, std::vector<CFrame*>> children;
    std::vector<std::pair<CFrame*, int>> open;
    for (CFrame* frame : m_order)
      if (CFrame* parent = m_parents[frame])
        children[parent].push_back(frame);
      else
        open.emplace_back(frame, 1);
    // The frames that no node places stand below the root too.
    for (const auto& placed : children)
      if (!m_parents.count(placed.first)) open.emplace_back(placed.first, 1);
    while (!open.empty()) {
      auto [frame, depth] = open.back();
      open.pop_back();
      if (depth > kMostHierarchyDepth) {
        m_parents[frame] = nullptr;
        depth = 1;
      }
      if (const auto below = children.find(frame); below != children.end())
        for (CFrame* child : below->second) open.emplace_back(child, depth + 1);
    }
  }
  const std::vector<CFrame*>& InOrder() const { return m_order; }
  CFrame* ParentOf(CFrame* frame) const { return m_parents.at(frame); }

 private:
  // Whether parent is frame or below it, or stands so deep already that
  // frame would stand deeper than kMostHierarchyDepth: a walk of at most that
  // many steps.
  bool TooDeepOrCycle(CFrame* frame, CFrame* parent) const {
    int depth = 1;
    for (CFrame* f = parent; f; f = ParentIn(f)) {
      if (f == frame || ++depth > kMostHierarchyDepth) return true;
    }
    return false;
  }
  CFrame* ParentIn(CFrame* frame) const {
    const auto found = m_parents.find(frame);
    return found == m_parents.end() ? nullptr : found->second;
  }

  std::unordered_map<CFrame*, CFrame*> m_parents;
  std::vector<CFrame*> m_order;
};

// What an import holds until it ends: the file's chunk tree, the records
// read from it, the Material objects that the meshes share until they go
// below the root, and the frames not yet placed, each with its mesh. None of
// it is the toolkit's own state, so it may go without the toolkit held.
struct CImportHeld {
  C3dsDatabase database;
  std::vector<std::unique_ptr<tdsMaterial, void (*)(tdsMaterial*)>> materials;
  std::vector<std::unique_ptr<tdsMesh, void (*)(tdsMesh*)>> meshes;
  C3dsMaterialMap materialMap;
  CImportedFrames frames;
};

// A stopped import's leftovers are freed on a thread of their own: for a
// large file that takes most of a second, which the close that stopped the
// job would wait for. Freed here when there is no memory to hand them over.
void FreeStoppedImport(std::unique_ptr<CImportHeld> held) {
  try {
    auto deleted = std::make_unique<CDeletedObjects>();
    deleted->KeepAlong(std::shared_ptr<CImportHeld>(std::move(held)));
    FreeInBackground(std::move(deleted));
  } catch (const std::bad_alloc&) {
  }
}

std::string UniqueObjectName(const std::string& name) {
  CString candidate(name.substr(0, 3).c_str());
  SetUniqueName(candidate);
  return static_cast<const char*>(candidate);
}

}  // namespace

const char* Get3dsFailureText() { return Last3dsFailure().c_str(); }

namespace {

// Whether the reading of a database stopped at the deepest nesting that the
// toolkit reads: reading stops at the first failure, so the chunk read last,
// at the end of the last children, is where it stopped; at that depth a
// chunk that holds others cannot be read.
bool ChunksGoPastTheNestingLimit(const tdsChunk* top) {
  int depth = 0;
  const tdsChunk* chunk = top;
  while (chunk && !chunk->children.empty() && depth < kTdsMaxChunkDepth) {
    chunk = chunk->children.back().get();
    ++depth;
  }
  return chunk && depth == kTdsMaxChunkDepth && tdsTagHasSubchunks(static_cast<std::uint32_t>(chunk->tag));
}

// Whether the toolkit recorded code since its errors were cleared.
bool ToolkitRecorded(int code) {
  const tdsErrorEntry* entries = tdsErrorList();
  for (int i = 0; i < kTdsErrorStackSize && entries[i].code != 0; ++i)
    if (entries[i].code == code) return true;
  return tdsErrorOverflow()->code == code;
}

// What keeps a loaded file from being a .3ds file, in words that tell the
// user what is wrong with it; empty when the file holds a mesh or project
// database (and the toolkit's own errors, if any, say the rest).
std::string Why3dsFileDoesNotOpen(const tdsFile* file, tdsDatabase* db) {
  if (file->size == 0) return "it is empty";
  if (file->size < static_cast<std::uint64_t>(kTdsHeaderSize)) return "it is shorter than a chunk's header (6 bytes)";
  const int kind = tdsDatabaseKind(db);
  if (kind == TDS_NO_DATABASE) return "it does not start with the mark of a .3ds file (the bytes 4D 4D)";
  if (kind == TDS_MATERIAL_LIBRARY) return "it is a 3D Studio material library, which holds no meshes";
  const std::uint32_t length = db->top->length;
  if (length < static_cast<std::uint32_t>(kTdsHeaderSize))
    return "its main chunk is damaged (it says it is shorter than its own header)";
  if (length > file->size)
    return "it is cut short: its main chunk says " + std::to_string(length) + " bytes, the file holds " +
           std::to_string(file->size);
  if (tdsErrorPending() && ChunksGoPastTheNestingLimit(db->top.get()))
    return "its chunks nest deeper than " + std::to_string(kTdsMaxChunkDepth);
  if (ToolkitRecorded(ERR_CREATING_DATABASE) && !ToolkitRecorded(ERR_NO_MEM))
    return "a chunk inside it is damaged or cut short";
  return {};
}

// A folder, a device, a pipe or a socket is named as what it is.
void ThrowUnlessRegularFile(const char* path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (std::filesystem::is_directory(status))
    throw Kept3dsFailureText(std::string("\nError: ") + path + " is a folder, not a file.");
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    throw Kept3dsFailureText(std::string("\nError: ") + path +
                             " is not a regular file (a device, a pipe or a socket).");
}

}  // namespace

void Load3dsDatabase(tdsFile* file, tdsDatabase* db, CDXThread* thread) {
  tdsLoadDatabase(file, db);
  // A read that the job's stop ended is no fault of the file.
  if (thread && thread->StopRequested()) throw k3dsStopRequested;
  const std::string why = Why3dsFileDoesNotOpen(file, db);
  if (!why.empty()) {
    // The toolkit's own texts go to the debug trace; the user is told what
    // is wrong with the file.
    if (tdsErrorPending()) Dump3dsErrors();
    throw Kept3dsFailureText(std::string("\nError: ") + k3dsDoesNotOpen + ": " + why + ".");
  }
  Check3ds();
  tdsShortenLongNames(db, UniqueObjectName);
  Check3ds();
}

bool Import3dsFile(char* fileName, char* folder, CFrame* root, CDXThread* thread) {
  C3dsToolkitSection toolkit(thread);
  if (!toolkit.IsHeld()) return toolkit.Refused();
  C3dsFilesCloser closer;
  auto held = std::make_unique<CImportHeld>();
  C3dsDatabase& database = held->database;
  auto& materials = held->materials;
  auto& meshes = held->meshes;
  CImportedFrames& frames = held->frames;
  const auto releaseMaterial = [](tdsMaterial* p) { tdsReleaseMaterial(&p); };
  const auto releaseMesh = [](tdsMesh* p) { tdsReleaseMesh(&p); };
  const auto releaseMotion = [](tdsObjectMotion* p) { tdsReleaseObjectMotion(&p); };

  const bool imported = Guarded3ds(k3dsDoesNotOpen, [&] {
    if (!fileName || !root) throw "\nError: No file or no root frame.";
    root->SetFrameType(CFrame::eDXMeshFrame);
    ThrowUnlessRegularFile(fileName);
    tdsClearErrors();
    tdsFile* file = tdsOpenFile(fileName, "rb");
    Check3ds();
    if (!file) throw "\nError: The file cannot be opened.";
    tdsInitDatabase(&database);
    Check3ds();
    Load3dsDatabase(file, database.get(), thread);

    const std::uint32_t meshCount = tdsGetMeshCount(database.get());
    Check3ds();
    for (std::uint32_t i = 0; i < meshCount; ++i) {
      if (thread && !thread->WaitForThreadPlayingEvent()) throw k3dsStopRequested;
      tdsMesh* mesh = nullptr;
      tdsGetMeshByIndex(database.get(), i, &mesh);
      if (mesh) meshes.emplace_back(mesh, releaseMesh);
      Check3ds();
    }

    // The materials that the meshes' groups name, each read once (the
    // first of its name): a file's other materials make nothing, and a
    // record is some 2 KB for a material of 13 bytes. The first mesh that
    // uses one makes its Material object, which the others refer to.
    C3dsMaterialMap& materialMap = held->materialMap;
    {
      std::unordered_set<std::string> named;
      for (const auto& mesh : meshes)
        for (const tdsMaterialGroup& group : mesh->materialGroups) named.insert(tdsNameOf(group.name));
      C3dsNameList names;
      tdsGetMaterialNameList(database.get(), &names);
      Check3ds();
      for (const std::string& name : names->names) {
        if (thread && !thread->WaitForThreadPlayingEvent()) throw k3dsStopRequested;
        if (!named.erase(name)) continue;
        tdsMaterial* material = nullptr;
        tdsGetMaterialByName(database.get(), name.c_str(), &material);
        if (material) materials.emplace_back(material, releaseMaterial);
        Check3ds();
        materialMap.SetAt(name.c_str(), material);
      }
      names.Reset();
      Check3ds();
    }

    // The name and the parent's name of each object node, each name read
    // once (the first node of a name is the one read by it).
    std::vector<std::pair<std::string, std::string>> nodes;
    {
      C3dsNameList names;
      tdsGetObjectNodeNameList(database.get(), &names);
      Check3ds();
      std::unordered_set<std::string> read;
      for (const std::string& name : names->names) {
        if (thread && !thread->WaitForThreadPlayingEvent()) throw k3dsStopRequested;
        if (!read.insert(name).second) continue;
        tdsObjectMotion* motion = nullptr;
        tdsGetObjectMotionByName(database.get(), name.c_str(), &motion);
        std::unique_ptr<tdsObjectMotion, void (*)(tdsObjectMotion*)> held(motion, releaseMotion);
        Check3ds();
        if (motion) nodes.emplace_back(tdsNameOf(motion->name), tdsNameOf(motion->parent));
      }
      names.Reset();
      Check3ds();
    }

    IDirect3DDevice8* device = g_pWindowedDevice ? g_pWindowedDevice->GetD3DDevice() : nullptr;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    tdsDatabase* db = database.get();
    for (auto& mesh : meshes) {
      if (thread && !thread->WaitForThreadPlayingEvent()) throw k3dsStopRequested;
      CString name(tdsNameOf(mesh->name).c_str());
      if (name.IsEmpty()) {
        name = "F_";
        SetUniqueName(name);
      }
      auto frame = std::make_unique<CFrame>();
      if (FAILED(frame->Initialize(&identity, name.GetBuffer(0), CFrame::eDXMeshFrame, false)))
        throw "\nError: CFrame::Initialize() failed.";
      CFrame* added = frames.Add(std::move(frame));
      auto dxMesh = std::make_unique<CDXMesh>();
      if (!dxMesh->Initialize(mesh.get(), db, materialMap, device, folder, thread)) {
        if (thread && !thread->WaitForThreadPlayingEvent()) throw k3dsStopRequested;
        throw Kept3dsFailureText(std::string("\nError: ") + k3dsDoesNotOpen + ": the mesh \"" +
                                 static_cast<LPCSTR>(name) +
                                 "\" cannot be made from it (its faces or materials name what it does not have).");
      }
      mesh.reset();
      Check3ds();
      // A mesh without faces leaves its frame without a mesh.
      if (dxMesh->GetMesh() && !added->AddOwnedChildObject(std::move(dxMesh), false))
        throw "\nError: The frame of a mesh is deleted.";
    }
    // The Material objects go below the root, before the frames that
    // refer to them; the records they were made of are read no more.
    for (std::unique_ptr<CMaterial>& material : materialMap.TakeMaterials())
      if (!root->AddOwnedChildObject(std::move(material), false)) throw "\nError: The root frame is deleted.";
    for (auto& material : materials) {
      material.reset();
      Check3ds();
    }

    // A node goes below its parent's frame wherever that frame stands; a
    // node that would hold its own ancestor, or stand too deep, goes below
    // the root instead, as do the frames that no node names.
    CHierarchy hierarchy;
    for (const auto& [name, parent] : nodes) {
      CFrame* frame = frames.Find(name);
      if (frame) hierarchy.Add(frame, ParentFrame(frames, parent));
    }
    nodes.clear();
    hierarchy.LimitDepth();
    for (CFrame* frame : hierarchy.InOrder()) {
      CFrame* parent = hierarchy.ParentOf(frame);
      if (!parent || !frames.Place(frame, parent)) frames.Place(frame, root);
    }
    for (CFrame* frame : frames.InOrder())
      if (!frames.IsPlaced(frame) && !frame->GetParentRenderFrame()) frames.Place(frame, root);

    DWORD vertices = 0, faces = 0;
    if (!root->SetDXMeshFrameMetrics(vertices, faces, thread))
      throw "\nError: CFrame::SetDXMeshFrameMetrics() failed.";
    database.Reset();
    Check3ds();
    tdsCloseAllFiles();
    Check3ds();
  });
  if (!imported && thread && thread->StopRequested()) FreeStoppedImport(std::move(held));
  return imported;
}
