/*
 * Builds a progressive-mesh copy of a frame tree. InitializeShell clears this frame, takes
 * CFrame's shell of a source frame and sets the type to eDXPMeshFrame.
 * InitializeProgressiveMeshFrame walks the source's child entries under a guard. It shares what
 * AddSharedCopy accepts, clones each D3DX mesh with faces into a new CDXPMesh, and builds each
 * original child frame as a nested CDXPMeshFrame by the same method. Each copy's vertex and
 * triangle numbers are added to this frame's counters, and the totals come back through the out
 * parameters. The face and vertex setters pass straight to CFrame with fixed extra arguments.
 */
#include "dxpmeshframe.h"

#include <basemesh.h>
#include <dx_thread.h>
#include <dxmesh.h>
#include <dxpmesh.h>
#include <failureguard.h>
#include <frame_walk.h>
#include <xfiletemplates.h>

bool CDXPMeshFrame::InitializeShell(CFrame* source) {
  // Clearing first means a reused frame keeps no earlier children or counts before the base shell
  // is taken.
  DestroyContent(false);
  if (!CFrame::InitializeShell(source)) return false;
  SetFrameType(eDXPMeshFrame);
  return true;
}

bool CDXPMeshFrame::InitializeProgressiveMeshFrame(CFrame* source, CDataObjectMap& map, DWORD& vertices,
                                                   DWORD& triangles, IDirect3DDevice8* device,
                                                   REDUCTIONOPTIONS* options, CDXThread* thread) {
  // The out parameters and all four counters start at zero, so a failed build reports 0 and 0 and
  // a reused frame does not add onto old numbers.
  vertices = triangles = 0;
  SetActiveVerticesCount(0);
  SetActiveTrianglesCount(0);
  SetMaxVerticesCount(0);
  SetMaxTrianglesCount(0);
  // Adds one child's numbers to both the vertex and triangle counters and their active
  // counterparts.
  auto count = [&](DWORD v, DWORD t) {
    AddDeltaVerticesCount(static_cast<LONG>(v));
    AddDeltaActiveVerticesCount(static_cast<LONG>(v));
    AddDeltaTrianglesCount(static_cast<LONG>(t));
    AddDeltaActiveTrianglesCount(static_cast<LONG>(t));
  };
  // A mesh or a child frame that cannot be converted is taken out again
  // (FillCopy), whatever way its conversion failed, and the build fails.
  const bool ok = GuardedCall([&] {
    WalkChildEntries(
        source, thread, "\nInfo: Requested to end the thread.", [&](CChildObject* entry, CXFileDataObject* child) {
          const bool mesh = IsBaseMeshOfType(child, eBaseMeshTypeDXMesh);
          const bool frame = child->IsAFrame() && static_cast<CFrame*>(child)->IsOriginalFrame();
          // Entries that are neither a DX mesh nor an original frame, and entries that
          // AddSharedCopy takes, get no conversion and add nothing; the callback returns true on
          // every path.
          if ((!mesh && !frame) || AddSharedCopy(this, entry, map)) return true;
          // A mesh without faces holds no D3DX mesh to make progressive: it
          // gets no copy and adds nothing to the counts, and its source
          // stays as it is.
          if (mesh && static_cast<CDXMesh*>(child)->GetNumFaces(false) == 0) return true;
          if (mesh) {
            // The copy is attached to this frame before the clone fills it from the source mesh
            // with the device, reduction options and job thread.
            CDXPMesh* pmesh = AddNewCopy(this, std::make_unique<CDXPMesh>());
            FillCopy(
                this, child, pmesh, map,
                [&] { return static_cast<CDXMesh*>(child)->InitializeClone(pmesh, this, device, options, thread); },
                "\nError: CDXMesh::InitializeClone() failed");
            // The numbers come from the filled copy, not from the source mesh.
            count(pmesh->GetNumVertices(false), pmesh->GetNumFaces(false));
          } else {
            // The child's own build zeroes v and t and sets them to its totals, which then roll
            // into this frame: a child frame holding 300 vertices and 500 triangles adds 300 and
            // 500 here.
            DWORD v = 0, t = 0;
            CopyChildFrame<CDXPMeshFrame>(
                this, static_cast<CFrame*>(child), map,
                [&](CDXPMeshFrame* copy) {
                  return copy->InitializeProgressiveMeshFrame(static_cast<CFrame*>(child), map, v, t, device, options,
                                                              thread);
                },
                "\nError: CDXPMeshFrame::InitializeShell() failed.",
                "\nError: CDXPMeshFrame::InitializeProgressiveMeshFrame() failed.");
            count(v, t);
          }
          return true;
        });
  });
  // A failed guarded walk gives false with vertices and triangles left at zero.
  if (!ok) return false;
  // Read only after every child has been counted.
  triangles = GetMaxTrianglesCount(false);
  vertices = GetMaxVerticesCount(false);
  return true;
}

bool CDXPMeshFrame::SetNumFaces(float percent, DWORD& vertices, DWORD& faces, CONFIGFILE* config, bool tryLock) {
  return CFrame::SetNumFaces(percent, vertices, faces, config, false, nullptr, nullptr, tryLock);
}

bool CDXPMeshFrame::SetNumVertices(float percent, DWORD& vertices, DWORD& faces, CONFIGFILE* config,
                                   bool tryLock) {
  return CFrame::SetNumVertices(percent, vertices, faces, config, false, nullptr, nullptr, tryLock);
}
