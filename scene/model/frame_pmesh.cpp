// The frame walks over progressive meshes: the in-place conversions between
// Direct3D and progressive meshes and the level of detail of the progressive meshes below a frame.
#include <dx_doc.h>
#include <dx_thread.h>
#include <dxmesh.h>
#include <dxpmesh.h>
#include <geo_mesh.h>

#include <memory>
#include <set>

#include "basemesh.h"
#include "failureguard.h"
#include "frame.h"
#include "frame_walk.h"
#include "objectlock.h"
#include "xfiletemplates.h"

namespace {

// The message that every walk in this file hands to WalkChildEntries.
const char kKilling[] = "\nInfo: Killing thread";

// Whether a walk for meshes and frames takes child. A child's template is set
// before it joins a list, so it is read before the child is locked: the sets
// and animations that a frame holds are passed by, never waited for under
// the frame.
bool IsMeshOrFrame(CXFileDataObject* child) { return child->IsAFrame() || child->IsATemplateGUID(&GUID_BaseMesh); }

// Holds a blocking lock of an object for a scope.
struct SHeld {
  CXFileDataObject* object;
  // The lock blocks until it is taken. The destructor releases it on every return and on every
  // exception.
  explicit SHeld(CXFileDataObject* o) : object(o) { object->Lock(); }
  ~SHeld() { object->Unlock(); }
  // Copying is removed, so each lock is released exactly once.
  SHeld(const SHeld&) = delete;
  SHeld& operator=(const SHeld&) = delete;
};

}  // namespace

// Replaces each owned Direct3D mesh in this frame's tree with a progressive mesh cloned from it,
// in the same list. Each replacement is recorded in map (old to new) for SubstituteReferences.
// Total and active counts are rebuilt as children are visited. Through vertices and faces, the
// function reports the totals.
void CFrame::ConvertIntoPMeshFrame(CDataObjectMap& map, IDirect3DDevice8* device, REDUCTIONOPTIONS* options,
                                   CDXThread* thread, DWORD* vertices, DWORD* faces) {
  SHeld frameLock(this);
  // A deleted frame is left as it is, and its outputs are not written.
  if (IsDeleted()) return;
  SetActiveVerticesCount(0);
  SetActiveTrianglesCount(0);
  SetMaxVerticesCount(0);
  SetMaxTrianglesCount(0);
  // Every counted child adds to both the total and the active counts.
  auto count = [&](DWORD v, DWORD f) {
    AddDeltaVerticesCount(static_cast<LONG>(v));
    AddDeltaActiveVerticesCount(static_cast<LONG>(v));
    AddDeltaTrianglesCount(static_cast<LONG>(f));
    AddDeltaActiveTrianglesCount(static_cast<LONG>(f));
  };
  WalkChildEntries(this, thread, kKilling, [&](CChildObject* entry, CXFileDataObject* child) {
    // References are passed by here; they are redirected later through the map.
    if (entry->IsReference() || !IsMeshOrFrame(child)) return true;
    // The child is locked only after the template check, so sets and animations are never waited
    // for under the frame's lock.
    SHeld childLock(child);
    if (child->IsDeleted()) return true;
    if (IsBaseMeshOfType(child, eBaseMeshTypeDXMesh)) {
      auto* dxMesh = static_cast<CDXMesh*>(child);
      auto pmesh = std::make_unique<CDXPMesh>();
      // On a failed clone the Direct3D mesh stays, and its own counts are added so the totals
      // still cover it.
      if (!dxMesh->InitializeClone(pmesh.get(), this, device, options, thread)) {
        pmesh->DeleteContent(false);
        count(dxMesh->GetNumVertices(false), dxMesh->GetNumFaces(false));
        return true;
      }
      // Taken before it takes the source's parts: one refused goes whole.
      if (!AddChildObject(eOwnedChild, pmesh.get(), false)) {
        pmesh->DeleteContent(false);
        count(dxMesh->GetNumVertices(false), dxMesh->GetNumFaces(false));
        return true;
      }
      // The list accepted the mesh, so the unique_ptr gives up ownership here.
      CDXPMesh* made = pmesh.release();
      SHeld madeLock(made);
      count(made->GetNumVertices(false), made->GetNumFaces(false));
      // The new mesh takes over the source's child list before the source's content is deleted.
      made->AcquireChildObjectList(dxMesh);
      map.SetAt(dxMesh, made);
      dxMesh->DeleteContent(false);
    } else if (child->IsAFrame() && static_cast<CFrame*>(child)->IsOriginalFrame()) {
      DWORD v = 0, f = 0;
      static_cast<CFrame*>(child)->ConvertIntoPMeshFrame(map, device, options, thread, &v, &f);
      count(v, f);
    }
    return true;
  });
  // The totals are the sums of every mesh kept or made below this frame.
  if (vertices) *vertices = GetMaxVerticesCount(false);
  if (faces) *faces = GetMaxTrianglesCount(false);
  // The type is set only after the walk, and is not set when the frame is deleted.
  SetFrameType(eDXPMeshFrame);
}

// The inverse of ConvertIntoPMeshFrame. Progressive meshes and connectivity meshes become new
// Direct3D meshes, existing Direct3D meshes are counted as they are, and original frames are
// converted recursively.
void CFrame::ConvertIntoDXMeshFrame(CDataObjectMap& map, IDirect3DDevice8* device, REDUCTIONOPTIONS* options,
                                    CDXThread* thread, DWORD* vertices, DWORD* faces) {
  SHeld frameLock(this);
  if (IsDeleted()) return;
  SetActiveVerticesCount(0);
  SetActiveTrianglesCount(0);
  SetFrameType(eDXMeshFrame);
  auto count = [&](DWORD v, DWORD f) {
    AddDeltaActiveVerticesCount(static_cast<LONG>(v));
    AddDeltaActiveTrianglesCount(static_cast<LONG>(f));
  };
  // The meshes made here join the end of the list that the walk goes on
  // through: they were counted when made.
  std::set<CXFileDataObject*> made;
  WalkChildEntries(this, thread, kKilling, [&](CChildObject* entry, CXFileDataObject* child) {
    // Meshes made here have already been counted, so skipping them keeps them from being counted
    // twice.
    if (entry->IsReference() || made.count(child) != 0 || !IsMeshOrFrame(child)) return true;
    SHeld childLock(child);
    if (child->IsDeleted()) return true;
    if (IsBaseMeshOfType(child, eBaseMeshTypeDXPMesh)) {
      auto* pmesh = static_cast<CDXPMesh*>(child);
      auto mesh = std::make_unique<CDXMesh>();
      // Unlike the progressive conversion, a mesh that fails here adds nothing to the counts.
      if (!mesh->Initialize(pmesh, this, pmesh->GetName(), device, options, thread)) {
        mesh->DeleteContent(false);
        return true;
      }
      // Taken before it takes the source's parts: one refused goes whole.
      if (!AddChildObject(eOwnedChild, mesh.get(), false)) {
        mesh->DeleteContent(false);
        return true;
      }
      CDXMesh* snapshot = mesh.release();
      SHeld snapshotLock(snapshot);
      count(snapshot->GetNumVertices(false), snapshot->GetNumFaces(false));
      snapshot->AcquireChildObjectList(pmesh);
      made.insert(snapshot);
      map.SetAt(pmesh, snapshot);
      pmesh->DeleteContent(false);
    } else if (IsBaseMeshOfType(child, eBaseMeshTypeGeoMesh)) {
      // A connectivity mesh is written back as its reduction left it.
      auto* geo = static_cast<CGeoMesh*>(child);
      // A connectivity mesh without vertices is left as it is and counted for nothing.
      if (geo->GetOriginalCurrentVerticesCount() == 0) return true;
      auto mesh = std::make_unique<CDXMesh>();
      if (!geo->InitializeClone(mesh.get(), this, device, options, thread)) {
        mesh->DeleteContent(false);
        return true;
      }
      if (!AddChildObject(eOwnedChild, mesh.get(), false)) {
        mesh->DeleteContent(false);
        return true;
      }
      CDXMesh* snapshot = mesh.release();
      SHeld snapshotLock(snapshot);
      count(snapshot->GetNumVertices(false), snapshot->GetNumFaces(false));
      made.insert(snapshot);
      map.SetAt(geo, snapshot);
      // The connectivity mesh stays in the list with its content deleted. The map now points
      // references to it at the new mesh.
      geo->DeleteContent(false);
    } else if (IsBaseMeshOfType(child, eBaseMeshTypeDXMesh)) {
      count(static_cast<CDXMesh*>(child)->GetNumVertices(false), static_cast<CDXMesh*>(child)->GetNumFaces(false));
    } else if (child->IsAFrame() && static_cast<CFrame*>(child)->IsOriginalFrame()) {
      DWORD v = 0, f = 0;
      static_cast<CFrame*>(child)->ConvertIntoDXMeshFrame(map, device, options, thread, &v, &f);
      count(v, f);
    }
    return true;
  });
  // Only the active counts are reported, because the maximum counts are not reset here.
  if (vertices) *vertices = GetActiveVerticesCount(false);
  if (faces) *faces = GetActiveTrianglesCount(false);
}

// Top-level entry point. It runs the whole conversion with one map, and only then hands the map to
// SubstituteReferences so that every replacement is known before any reference is redirected.
void CFrame::ConvertIntoPMeshFrameH(IDirect3DDevice8* device, REDUCTIONOPTIONS* options, CDXThread* thread) {
  CDataObjectMap map(10);
  // The hash table is sized once, before anything is inserted.
  map.InitHashTable(100);
  ConvertIntoPMeshFrame(map, device, options, thread, nullptr, nullptr);
  SubstituteReferences(map, thread);
}

void CFrame::ConvertIntoDXMeshFrameH(IDirect3DDevice8* device, REDUCTIONOPTIONS* options, CDXThread* thread) {
  CDataObjectMap map(10);
  map.InitHashTable(100);
  ConvertIntoDXMeshFrame(map, device, options, thread, nullptr, nullptr);
  SubstituteReferences(map, thread);
}

// The level of detail walk of both counts.
static bool SetLevelOfDetail(CFrame* frame, bool byVertices, float percent, DWORD& vertices, DWORD& faces,
                             CONFIGFILE* config, bool compliant, CDXDoc* doc, CDXThread* thread, bool tryLock) {
  // With tryLock, a busy frame or child throws instead of blocking. Without it, every lock waits.
  vertices = faces = 0;
  if (tryLock) {
    if (!frame->Trylock()) throw "Info: Cannot lock the CFrame object.";
  } else {
    frame->Lock();
  }
  try {
    if (!frame->IsDeleted()) {
      frame->SetActiveVerticesCount(0);
      frame->SetActiveTrianglesCount(0);
      // When the document has a selected progressive mesh, only that mesh changes level. Every
      // other mesh is still counted.
      CDXPMesh* selected = doc ? doc->GetSelectedPMesh() : nullptr;
      WalkChildEntries(frame, thread, kKilling, [&](CChildObject* entry, CXFileDataObject* child) {
        if (entry->IsReference() || !IsMeshOrFrame(child)) return true;
        if (tryLock) {
          if (!child->Trylock()) throw "Info: Cannot lock the child dx object.";
        } else {
          child->Lock();
        }
        try {
          if (!child->IsDeleted() && IsBaseMeshOfType(child, eBaseMeshTypeDXPMesh)) {
            auto* pmesh = static_cast<CDXPMesh*>(child);
            // Either the compliant setter or the plain setter is used, each picking faces or
            // vertices through byVertices.
            if (!selected || selected == pmesh) {
              if (compliant)
                byVertices ? pmesh->SetCompliantNumVertices(percent, config, thread, false)
                           : pmesh->SetCompliantNumFaces(percent, config, thread, false);
              else
                byVertices ? pmesh->SetNumVertices(percent, config, tryLock)
                           : pmesh->SetNumFaces(percent, config, tryLock);
            }
            // Counted after the change, so the totals reflect the new level of detail.
            frame->AddDeltaActiveTrianglesCount(static_cast<LONG>(pmesh->GetNumFaces(tryLock)));
            frame->AddDeltaActiveVerticesCount(static_cast<LONG>(pmesh->GetNumVertices(tryLock)));
          } else if (!child->IsDeleted() && IsBaseMeshOfType(child, eBaseMeshTypeDXMesh)) {
            auto* mesh = static_cast<CDXMesh*>(child);
            frame->AddDeltaActiveTrianglesCount(static_cast<LONG>(mesh->GetNumFaces(byVertices && tryLock)));
            frame->AddDeltaActiveVerticesCount(static_cast<LONG>(mesh->GetNumVertices(byVertices && tryLock)));
          } else if (!child->IsDeleted() && child->IsAFrame() &&
                     static_cast<CFrame*>(child)->GetFrameType() == CFrame::eDXPMeshFrame) {
            // Only frames typed as progressive-mesh frames are descended into.
            DWORD v = 0, f = 0;
            SetLevelOfDetail(static_cast<CFrame*>(child), byVertices, percent, v, f, config, compliant, doc, thread,
                             tryLock);
            frame->AddDeltaActiveTrianglesCount(static_cast<LONG>(f));
            frame->AddDeltaActiveVerticesCount(static_cast<LONG>(v));
          }
          // Written after each child, so the outputs keep the running totals even if a later child
          // throws.
          faces = frame->GetActiveTrianglesCount(false);
          vertices = frame->GetActiveVerticesCount(false);
        } catch (...) {
          // The child is unlocked before rethrowing, so the frame's handler can then release the
          // frame.
          child->Unlock();
          throw;
        }
        child->Unlock();
        return true;
      });
    }
  } catch (...) {
    frame->Unlock();
    throw;
  }
  frame->Unlock();
  // Always true; every failure leaves this function as a thrown string.
  return true;
}

// Sets the level of detail by faces across this frame's tree.
bool CFrame::SetNumFaces(float percent, DWORD& vertices, DWORD& faces, CONFIGFILE* config, bool compliant, CDXDoc* doc,
                         CDXThread* thread, bool tryLock) {
  return SetLevelOfDetail(this, false, percent, vertices, faces, config, compliant, doc, thread, tryLock);
}

// Sets the level of detail by vertices across this frame's tree.
bool CFrame::SetNumVertices(float percent, DWORD& vertices, DWORD& faces, CONFIGFILE* config, bool compliant,
                            CDXDoc* doc, CDXThread* thread, bool tryLock) {
  return SetLevelOfDetail(this, true, percent, vertices, faces, config, compliant, doc, thread, tryLock);
}
