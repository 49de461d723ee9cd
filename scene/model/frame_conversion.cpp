// The frame walks over connectivity meshes: the copy of a tree with every
// X-file or Direct3D mesh made a connectivity mesh, the copy back into X-file
// meshes or Direct3D meshes, the edge-contraction reduction of every
// connectivity mesh of a tree, the counts of a tree of Direct3D meshes and
// the 32-bit index check.
#include <dx_thread.h>
#include <dxmesh.h>
#include <dxpmesh.h>
#include <dxwindoweddevice.h>
#include <geo_mesh.h>
#include <rmxfguid.h>

#include "basemesh.h"
#include "failureguard.h"
#include "frame.h"
#include "frame_walk.h"
#include "mesh.h"
#include "xfiletemplates.h"

namespace {

// The message that each of the six walks in this file hands to WalkChildEntries; the ray search
// below does not use it.
const char kStopRequested[] = "\nInfo: Requested to end the thread.";

}  // namespace

// Builds this frame as a connectivity-mesh copy of source. X-file meshes and Direct3D meshes that
// have faces become new CGeoMesh children, and original frames become recursive copies. Any other
// child (other templates, frames that are not original) is passed by. Every kind first offers the
// entry to AddSharedCopy with the map, and makes a new copy only when that returns false. The
// result is GuardedCall's, so a failure thrown anywhere below ends up in the returned bool.
bool CFrame::InitializeConnectivityMeshFrame(CFrame* source, char*, CDataObjectMap& map, REDUCTIONOPTIONS* options,
                                             CDXThread* thread) {
  // The type is set before the walk, so the frame is already marked as a connectivity frame while
  // its children are being filled.
  SetFrameType(eConnectivityMeshFrame);
  CreateDynamicObjectsRootFrame();
  return GuardedCall([&] {
    WalkChildEntries(source, thread, kStopRequested, [&](CChildObject* entry, CXFileDataObject* child) {
      // A mesh without faces has nothing to reduce: it gets no copy, and the
      // caller keeps it as it is.
      if (child->IsATemplateGUID(&TID_D3DRMMesh)) {
        // Checked before the face count, so an entry that AddSharedCopy takes is shared even when
        // its mesh has no faces.
        if (AddSharedCopy(this, entry, map)) return true;
        if (static_cast<CMesh*>(child)->GetFacesCount() == 0) return true;
        // AddNewCopy takes ownership of the empty mesh and returns a raw pointer, which FillCopy
        // then fills through InitializeClone.
        CGeoMesh* geo = AddNewCopy(this, std::make_unique<CGeoMesh>());
        FillCopy(
            this, child, geo, map,
            [&] { return static_cast<CMesh*>(child)->InitializeClone(geo, this, options, thread); },
            "\nError: CMesh::InitializeClone() failed in CFrame::InitializeHierarchy().");
      } else if (IsBaseMeshOfType(child, eBaseMeshTypeDXMesh)) {
        if (AddSharedCopy(this, entry, map)) return true;
        if (static_cast<CDXMesh*>(child)->GetNumFaces(false) == 0) return true;
        CGeoMesh* geo = AddNewCopy(this, std::make_unique<CGeoMesh>());
        // Without a windowed device, the clone is given a null device.
        IDirect3DDevice8* device = g_pWindowedDevice ? g_pWindowedDevice->GetD3DDevice() : nullptr;
        FillCopy(
            this, child, geo, map,
            [&] { return static_cast<CDXMesh*>(child)->InitializeClone(geo, this, device, options, thread); },
            "\nError: CMesh::InitializeClone() failed in CFrame::InitializeHierarchy().");
      } else if (child->IsAFrame() && static_cast<CFrame*>(child)->IsOriginalFrame()) {
        if (AddSharedCopy(this, entry, map)) return true;
        CopyChildFrame(
            this, static_cast<CFrame*>(child), map,
            [&](CFrame* copy) {
              // The same map is handed down, so an entry met again in another subtree can be
              // resolved as shared. The unnamed char* is passed as nullptr because this function
              // never reads it.
              return copy->InitializeConnectivityMeshFrame(static_cast<CFrame*>(child), nullptr, map, options, thread);
            },
            "\nError: CFrame::InitializeShell() failed in CFrame::InitializeHierarchy().",
            "\nError: CFrame::InitializeHierarchy() failed in CFrame::InitializeHierarchy().");
      }
      // Returning true keeps the walk going past children of any kind that was not matched.
      return true;
    });
  });
}

// Does the reverse of InitializeConnectivityMeshFrame. Connectivity meshes become CMesh children,
// and connectivity frames become recursive copies typed as plain frames. Nothing else is copied.
bool CFrame::InitializeRetainedModeMeshFrame(CFrame* source, char*, CDataObjectMap& map, IDirect3DDevice8* device,
                                             REDUCTIONOPTIONS* options, CDXThread* thread) {
  SetFrameType(ePlainFrame);
  return GuardedCall([&] {
    WalkChildEntries(source, thread, kStopRequested, [&](CChildObject* entry, CXFileDataObject* child) {
      if (IsBaseMeshOfType(child, eBaseMeshTypeGeoMesh)) {
        // As in the forward copy, sharing is tried before the vertex check.
        if (AddSharedCopy(this, entry, map)) return true;
        // A connectivity mesh without vertices has no triangle to write (its
        // source had none with an area): it gets no copy, and the caller
        // keeps its source as it was.
        if (static_cast<CGeoMesh*>(child)->GetOriginalCurrentVerticesCount() == 0) return true;
        // Ownership passes to the frame before filling, so a mesh whose fill fails still sits in
        // the list.
        CMesh* mesh = AddNewCopy(this, std::make_unique<CMesh>());
        FillCopy(
            this, child, mesh, map,
            [&] { return static_cast<CGeoMesh*>(child)->InitializeMesh(mesh, this, device, options, thread); },
            "\nError: CGeoMesh::InitializeMesh() failed in CFrame::InitializeHierarchy().");
      } else if (child->IsAFrame() && static_cast<CFrame*>(child)->GetFrameType() == eConnectivityMeshFrame) {
        // Only frames typed as connectivity frames are recursed into, which matches what
        // InitializeConnectivityMeshFrame produces.
        if (AddSharedCopy(this, entry, map)) return true;
        CopyChildFrame(
            this, static_cast<CFrame*>(child), map,
            [&](CFrame* copy) {
              return copy->InitializeRetainedModeMeshFrame(static_cast<CFrame*>(child), nullptr, map, device, options,
                                                           thread);
            },
            "\nError: CFrame::InitializeShell() failed in CFrame::InitializeHierarchy().",
            "\nError: CFrame::InitializeRetainedModeMeshFrame() failed in CFrame::InitializeHierarchy().");
      }
      return true;
    });
  });
}

// Reduces every connectivity mesh in this frame's own tree in place. Owned nested frames are
// reduced through recursion.
bool CFrame::ReduceTrianglesCount(REDUCTIONOPTIONS* options, CDXThread* thread) {
  return GuardedCall([&] {
    WalkChildEntries(this, thread, kStopRequested, [&](CChildObject* entry, CXFileDataObject* child) {
      // A shared mesh or frame is reduced once, through the entry that owns it.
      if (entry->IsReference()) return true;
      if (IsBaseMeshOfType(child, eBaseMeshTypeGeoMesh)) {
        // The throw leaves the walk. The bool that the caller sees comes from GuardedCall.
        if (!static_cast<CGeoMesh*>(child)->ReduceTrianglesCount(options, thread))
          throw "\nError: CGeoMesh::ReduceTrianglesCount() failed in CFrame::InitializeReducedMeshFrame().";
      } else if (child->IsAFrame()) {
        if (!static_cast<CFrame*>(child)->ReduceTrianglesCount(options, thread))
          throw "\nError: CFrame::ReduceTrianglesCount() failed in CFrame::ReduceTrianglesCount().";
      }
      return true;
    });
  });
}

// Sets needs32bit when any Direct3D mesh below exceeds the 16-bit index range. For example, 70000
// faces > 0xFFFF (65535), which sets the flag.
bool CFrame::Contains32bitMeshCheck(bool& needs32bit, CDXThread* thread) {
  // Reset on entry, including in each recursive call. A parent recurses only while its flag is
  // still false, so the reset never clears a finding.
  needs32bit = false;
  return GuardedCall([&] {
    WalkChildEntries(this, thread, kStopRequested, [&](CChildObject*, CXFileDataObject* child) {
      if (IsBaseMeshOfType(child, eBaseMeshTypeDXMesh)) {
        ID3DXMesh* mesh = static_cast<CDXMesh*>(child)->GetMesh();
        // A mesh object without an ID3DXMesh is not counted.
        if (mesh && (mesh->GetNumFaces() > 0xFFFF || mesh->GetNumVertices() > 0xFFFF)) needs32bit = true;
      } else if (child->IsAFrame() && static_cast<CFrame*>(child)->IsOriginalFrame() &&
                 !static_cast<CFrame*>(child)->Contains32bitMeshCheck(needs32bit, thread))
        throw "\nError: CFrame::Contains32bitMeshCheck() failed.";
      // Returning false stops the walk as soon as one mesh needs 32-bit indices. Because
      // needs32bit is shared by reference, a finding in a child frame also stops the parent.
      return !needs32bit;
    });
  });
}

// The ray and world are those of the picking: origin and direction in the
// space that world × toRay maps frame space to; fromRay carries them back to
// the space that world maps to.
DWORD CFrame::GetCollidingRayChildrenGeoMeshVertexHandles(CRayVertexCollisionList& out, D3DXVECTOR3* origin,
                                                          D3DXVECTOR3* direction, D3DXMATRIX* world, D3DXMATRIX* toRay,
                                                          D3DXMATRIX* fromRay) {
  out.RemoveAll();
  DWORD count = 0;
  // Maps frame-space coordinates straight into the ray's space. This lets a mesh's box be tested
  // against the ray before any vertex is looked at.
  const D3DXMATRIX carried = *world * *toRay;
  CChildObjectList& children = GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CXFileDataObject* object = children.GetNext(pos)->GetXfileDataObject();
    if (!object) continue;
    // Each child collects into its own list, which is then appended to out.
    CRayVertexCollisionList found(10);
    if (IsBaseMeshOfType(object, eBaseMeshTypeGeoMesh)) {
      auto* mesh = static_cast<CGeoMesh*>(object);
      // A mesh without a bounding box cannot be pretested and is passed by.
      if (!mesh->GetBoundingBox()) continue;
      CGBox box = *mesh->GetBoundingBox();
      box.TransformCoord(&carried, false);
      D3DXVECTOR3 crossings[2];
      // Zero crossings means the ray misses the transformed box, so none of that mesh's vertices
      // can be hit.
      if (box.ComputeRayBoxIntersections(crossings, origin, direction, false) == 0) continue;
      count += mesh->GetCollidingRayVertexHandles(found, origin, direction, world, fromRay);
    } else if (object->IsATemplateGUID(&TID_D3DRMFrame)) {
      auto* child = static_cast<CFrame*>(object);
      // The child's transform comes first, so childWorld takes the child's space into the space
      // that world maps to, as the recursive call expects.
      D3DXMATRIX childWorld = child->GetTransformMatrix(false) * *world;
      count +=
          child->GetCollidingRayChildrenGeoMeshVertexHandles(found, origin, direction, &childWorld, toRay, fromRay);
    }
    // found's entries are appended to out. A list left empty by a skipped branch adds nothing.
    out.AddTail(&found);
  }
  // The count is the sum of what the meshes and sub-frames reported, not out's length.
  return count;
}

// Builds this frame as a Direct3D-mesh copy of source. Connectivity meshes and progressive meshes
// become CDXMesh children, and original frames become recursive copies. While building, it sums
// the active vertex and triangle counts of what it made.
bool CFrame::InitializeDXMeshFrame(CFrame* source, CDataObjectMap& map, DWORD& vertices, DWORD& faces,
                                   IDirect3DDevice8* device, REDUCTIONOPTIONS* options, CDXThread* thread) {
  // The outputs and the frame's counts start at zero, because the walk only ever adds to them.
  vertices = faces = 0;
  SetActiveVerticesCount(0);
  SetActiveTrianglesCount(0);
  SetFrameType(eDXMeshFrame);
  // A device passed in by the caller takes precedence over the windowed one.
  if (!device && g_pWindowedDevice) device = g_pWindowedDevice->GetD3DDevice();
  const bool filled = GuardedCall([&] {
    WalkChildEntries(source, thread, kStopRequested, [&](CChildObject* entry, CXFileDataObject* child) {
      if (IsBaseMeshOfType(child, eBaseMeshTypeGeoMesh)) {
        if (AddSharedCopy(this, entry, map)) return true;
        auto* geo = static_cast<CGeoMesh*>(child);
        // A connectivity mesh without vertices has nothing to write.
        if (geo->GetOriginalCurrentVerticesCount() == 0) return true;
        CDXMesh* mesh = AddNewCopy(this, std::make_unique<CDXMesh>());
        FillCopy(
            this, child, mesh, map, [&] { return geo->InitializeClone(mesh, this, device, options, thread); },
            "\nError: CDXMesh::InitializeClone() failed");
        // The counts come from the mesh that was made, not from its source.
        AddDeltaActiveTrianglesCount(static_cast<LONG>(mesh->GetNumFaces(false)));
        AddDeltaActiveVerticesCount(static_cast<LONG>(mesh->GetNumVertices(false)));
      } else if (IsBaseMeshOfType(child, eBaseMeshTypeDXPMesh)) {
        if (AddSharedCopy(this, entry, map)) return true;
        CDXMesh* mesh = AddNewCopy(this, std::make_unique<CDXMesh>());
        FillCopy(
            this, child, mesh, map,
            [&] { return static_cast<CDXPMesh*>(child)->InitializeClone(mesh, this, device, options, thread); },
            "\nError: CDXMesh::InitializeClone() failed");
        AddDeltaActiveTrianglesCount(static_cast<LONG>(mesh->GetNumFaces(false)));
        AddDeltaActiveVerticesCount(static_cast<LONG>(mesh->GetNumVertices(false)));
      } else if (child->IsAFrame() && static_cast<CFrame*>(child)->IsOriginalFrame()) {
        if (AddSharedCopy(this, entry, map)) return true;
        // The child's totals come back through these locals and are then added here, so the counts
        // accumulate up the tree.
        DWORD childVertices = 0, childFaces = 0;
        CopyChildFrame(
            this, static_cast<CFrame*>(child), map,
            [&](CFrame* copy) {
              return copy->InitializeDXMeshFrame(static_cast<CFrame*>(child), map, childVertices, childFaces, device,
                                                 options, thread);
            },
            "\nError: CFrame::InitializeShell() failed.", "\nError: CFrame::InitializeDXMeshFrame() failed.");
        AddDeltaActiveVerticesCount(static_cast<LONG>(childVertices));
        AddDeltaActiveTrianglesCount(static_cast<LONG>(childFaces));
      }
      return true;
    });
  });
  // Read after the walk whether it succeeded or not, so a failed walk still reports the totals
  // reached so far. Entries resolved by AddSharedCopy add nothing.
  vertices = GetActiveVerticesCount(false);
  faces = GetActiveTrianglesCount(false);
  return filled;
}

// Recounts the active vertices and triangles of this tree of Direct3D meshes, bottom-up through
// the original frames.
bool CFrame::SetDXMeshFrameMetrics(DWORD& vertices, DWORD& faces, CDXThread* thread) {
  vertices = faces = 0;
  SetActiveVerticesCount(0);
  SetActiveTrianglesCount(0);
  const bool counted = GuardedCall([&] {
    WalkChildEntries(this, thread, kStopRequested, [&](CChildObject* entry, CXFileDataObject* child) {
      // References are skipped, so a shared mesh is counted only once, through the entry that owns
      // it.
      if (entry->IsReference()) return true;
      if (IsBaseMeshOfType(child, eBaseMeshTypeDXMesh)) {
        auto* mesh = static_cast<CDXMesh*>(child);
        AddDeltaActiveTrianglesCount(static_cast<LONG>(mesh->GetNumFaces(false)));
        AddDeltaActiveVerticesCount(static_cast<LONG>(mesh->GetNumVertices(false)));
      } else if (child->IsAFrame() && static_cast<CFrame*>(child)->IsOriginalFrame()) {
        DWORD childVertices = 0, childFaces = 0;
        if (!static_cast<CFrame*>(child)->SetDXMeshFrameMetrics(childVertices, childFaces, thread))
          throw "\nError: CFrame::SetDXMeshFrameMetrics() failed.";
        AddDeltaActiveVerticesCount(static_cast<LONG>(childVertices));
        AddDeltaActiveTrianglesCount(static_cast<LONG>(childFaces));
        SetOriginalVerticesCount(GetActiveVerticesCount(false));
        SetOriginalTrianglesCount(GetActiveTrianglesCount(false));
      }
      return true;
    });
  });
  vertices = GetActiveVerticesCount(false);
  faces = GetActiveTrianglesCount(false);
  return counted;
}
