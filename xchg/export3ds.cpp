// Export of a frame tree as a .3ds mesh file, and the copy of a .3ds file.
#include <dx_thread.h>
#include <dxmesh.h>
#include <frame.h>
#include <frame_walk.h>
#include <xfiletemplates.h>

#include <string>
#include <vector>

#include "scene3ds.h"
#include "scene3ds_support.h"

namespace {

// What the calling thread's last export left out (Get3dsLeftOutText).
std::string& Last3dsLeftOut() {
  thread_local std::string text;
  return text;
}

// Every Direct3D mesh of the tree that the export writes, each frame walked
// under its lock as the export walks it.
template <class Visit>
void ForEachDXMesh(CFrame* frame, Visit&& visit) {
  WalkChildEntries(frame, nullptr, k3dsStopRequested, [&](CChildObject*, CXFileDataObject* child) {
    if (IsBaseMeshOfType(child, eBaseMeshTypeDXMesh)) {
      visit(static_cast<CDXMesh*>(child));
    } else if (child->IsAFrame() && static_cast<CFrame*>(child)->IsOriginalFrame()) {
      ForEachDXMesh(static_cast<CFrame*>(child), visit);
    }
    return true;
  });
}

// The meshes that the export writes nothing of: a Direct3D mesh without
// faces holds no D3DX mesh, and so no vertices either (its points went when
// it was made of a mesh without faces).
void CollectFacelessMeshes(CFrame* frame, std::vector<std::string>& names) {
  ForEachDXMesh(frame, [&](CDXMesh* mesh) {
    if (mesh->GetMesh() == nullptr) names.emplace_back(mesh->GetName() ? mesh->GetName() : "");
  });
}

// "The mesh "a" has no faces and was left out of the file." or, for more,
// their count and the first names.
std::string LeftOutText(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  constexpr std::size_t kNamed = 10;
  std::string listed;
  for (std::size_t i = 0; i < names.size() && i < kNamed; ++i)
    listed += (i ? ", \"" : "\"") + names[i] + "\"";
  if (names.size() > kNamed) listed += " and " + std::to_string(names.size() - kNamed) + " more";
  if (names.size() == 1) return "The mesh " + listed + " has no faces and was left out of the file.";
  return std::to_string(names.size()) + " meshes have no faces and were left out of the file: " + listed + ".";
}

// A .3ds mesh holds at most 65,535 vertices and faces: a mesh past that is
// refused by name before anything is written.
void CheckMeshSizes(CFrame* frame) {
  ForEachDXMesh(frame, [](CDXMesh* mesh) {
    const DWORD vertices = mesh->GetNumVertices(false), faces = mesh->GetNumFaces(false);
    if (vertices > k3dsMaxCount || faces > k3dsMaxCount) {
      static thread_local CString reason;
      reason.Format("\nError: The mesh \"%s\" has %u vertices and %u faces; a .3ds mesh holds at most 65535 of each.",
                    mesh->GetName() ? mesh->GetName() : "", vertices, faces);
      throw static_cast<const char*>(reason);
    }
  });
}

}  // namespace

const char* Get3dsLeftOutText() { return Last3dsLeftOut().c_str(); }

bool SaveFrameIn3dsFile(CFrame* frame, char* fileName, CDXThread* thread) {
  Last3dsLeftOut().clear();
  C3dsToolkitSection toolkit(thread);
  if (!toolkit.IsHeld()) return toolkit.Refused();
  C3dsFilesCloser closer;
  C3dsDatabase database;
  return Guarded3ds("The .3ds file cannot be made", [&] {
    if (!frame || !fileName) throw "\nError: No frame or no file.";
    CheckMeshSizes(frame);
    C3dsReplacedFile target(fileName);
    tdsClearErrors();
    tdsFile* file = tdsOpenFile(target.Path(), "w");
    Check3ds();
    if (!file) throw "\nError: The file cannot be opened.";
    tdsInitDatabase(&database);
    Check3ds();
    tdsCreateDatabase(database.get(), TDS_MESH_FILE);
    Check3ds();
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    if (!frame->SaveIn3dsDatabase(database.get(), nullptr, &identity, frame->GetCenterFS(), thread)) {
      // A job told to stop gives up with the stop, not as a failure.
      if (thread && thread->StopRequested()) throw k3dsStopRequested;
      throw "\nCFrame::SaveIn3dsDatabase() failed";
    }
    tdsWriteDatabase(file, database.get());
    Check3dsWritten(fileName);
    tdsCloseAllFiles();
    Check3dsWritten(fileName);
    target.Commit();
    database.Reset();
    Check3ds();
    std::vector<std::string> faceless;
    CollectFacelessMeshes(frame, faceless);
    Last3dsLeftOut() = LeftOutText(faceless);
  });
}

bool Duplicate3dsFile(char* source, char* destination) {
  C3dsToolkitSection toolkit(nullptr);
  if (!toolkit.IsHeld()) return toolkit.Refused();
  C3dsFilesCloser closer;
  C3dsDatabase from, to;
  return Guarded3ds("The .3ds file cannot be copied", [&] {
    if (!source || !destination) throw "\nError: No source or no destination.";
    tdsClearErrors();
    tdsFile* in = tdsOpenFile(source, "rb");
    Check3ds();
    C3dsReplacedFile target(destination);
    tdsFile* out = tdsOpenFile(target.Path(), "w");
    Check3ds();
    if (!in || !out) throw "\nError: The files cannot be opened.";
    tdsInitDatabase(&from);
    Check3ds();
    tdsInitDatabase(&to);
    Check3ds();
    Load3dsDatabase(in, from.get());
    tdsCreateDatabase(to.get(), TDS_MESH_FILE);
    Check3ds();

    C3dsNameList meshes;
    tdsGetMeshNameList(from.get(), &meshes);
    Check3ds();
    for (const std::string& name : meshes->names) {
      C3dsMesh mesh;
      tdsGetMeshByName(from.get(), name.c_str(), &mesh);
      Check3ds();
      tdsPutMesh(to.get(), mesh.get());
      Check3ds();
      mesh.Reset();
      Check3ds();
    }
    meshes.Reset();
    Check3ds();

    C3dsNameList materials;
    tdsGetMaterialNameList(from.get(), &materials);
    Check3ds();
    for (const std::string& name : materials->names) {
      C3dsMaterial material;
      tdsGetMaterialByName(from.get(), name.c_str(), &material);
      Check3ds();
      tdsPutMaterial(to.get(), material.get());
      Check3ds();
      material.Reset();
      Check3ds();
    }
    materials.Reset();
    Check3ds();

    tdsCopyKeyframerHeader(to.get(), from.get());
    Check3ds();
    const std::uint32_t nodes = tdsGetObjectNodeCount(from.get());
    Check3ds();
    for (std::uint32_t i = 0; i < nodes; ++i) {
      C3dsMotion motion;
      tdsGetObjectMotionByIndex(from.get(), i, &motion);
      Check3ds();
      tdsPutObjectMotion(to.get(), motion.get());
      Check3ds();
      motion.Reset();
      Check3ds();
    }

    tdsWriteDatabase(out, to.get());
    Check3dsWritten(destination);
    from.Reset();
    Check3ds();
    tdsCloseAllFiles();
    Check3dsWritten(destination);
    target.Commit();
    to.Reset();
    Check3ds();
  });
}
