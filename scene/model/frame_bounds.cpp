// CFrame: bounding boxes and spheres of a frame hierarchy in frame, parent
// and world space, and the visible bounding-object frames.
#include <dx_mutex.h>
#include <qorcommon.h>

#include <memory>
#include <utility>
#include <type_traits>
#include <vector>

#include "basemesh.h"
#include "boundingobjectframe.h"
#include "framehandle.h"
#include "dxmesh.h"
#include "dxpmesh.h"
#include "frame.h"
#include "garbagelist.h"
#include "mesh.h"
#include "objectlock.h"
#include "simpleshape.h"
#include "walkstop.h"

// ---------------------------------------------------------------------------
// Merging

namespace {

// Merges a copy of a content child's box, read under the child's lock: the
// box is made anew while a job fills the child, which may already hang in
// the tree. A shape without extent at the origin (no mesh yet) adds nothing.
template <class Content>
void MergeContentBox(Content* child, CGBox* into, bool tryLock) {
  CObjectLock lock(child, tryLock);
  CGBox* box = child->GetBoundingBox();
  if (child->IsDeleted() || !box) return;
  if constexpr (std::is_same_v<Content, CSimpleShape>) {
    const D3DXVECTOR3 origin(0, 0, 0);
    if (*box->GetMinFS() == origin && *box->GetMaxFS() == origin) return;
  }
  CGBox copy;
  copy.Initialize(box->GetMinFS(), box->GetMaxFS(), box->GetCornersFS(), tryLock);
  into->Merge(&copy, tryLock);
}

// A skinned mesh of either kind renews its box from its bones' pose.
template <class Skinned>
void RefreshSkinnedBox(CBaseMesh* mesh, CFrame* frame, D3DXMATRIX* world, bool tryLock) {
  auto* skinned = static_cast<Skinned*>(mesh);
  if (skinned->GetSkinWeightsCount() > 0) skinned->ComputeSkinnedMeshBoundingObjects(frame, world, tryLock);
}

// Under parent's lock, which guards its list: whether one of its entries
// names child, which it then keeps. Child is not read: it may have gone.
bool Lists(CFrame* parent, const CFrame* child) {
  CChildObjectList& children = parent->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;)
    if (children.GetNext(pos)->GetXfileDataObject() == child) return true;
  return false;
}

}  // namespace

void CFrame::MergeContentBoundingBoxes(CGBox* into, bool tryLock, bool refreshSkinned, D3DXMATRIX* world) {
  POSITION pos = GetChildHeadPosition();
  while (auto* mesh = static_cast<CMesh*>(GetNextMesh(pos, tryLock, false))) MergeContentBox(mesh, into, tryLock);
  pos = GetChildHeadPosition();
  while (auto* shape = static_cast<CSimpleShape*>(GetNextShape(pos, tryLock, false)))
    MergeContentBox(shape, into, tryLock);
  // Skinned Direct3D and progressive meshes refresh their boxes from their
  // bones first.
  pos = GetChildHeadPosition();
  while (auto* mesh = static_cast<CBaseMesh*>(GetNextBaseMesh(pos, tryLock, false))) {
    if (refreshSkinned && mesh->GetMeshType() == eBaseMeshTypeDXMesh)
      RefreshSkinnedBox<CDXMesh>(mesh, this, world, tryLock);
    else if (refreshSkinned && mesh->GetMeshType() == eBaseMeshTypeDXPMesh)
      RefreshSkinnedBox<CDXPMesh>(mesh, this, world, tryLock);
    MergeContentBox(mesh, into, tryLock);
  }
}

void CFrame::MergeChildFrameBox(CFrame* child, CGBox* into, bool tryLock) {
  if (child->m_frameType == eBoundingObjectFrame || !child->m_boundingBox) return;
  CGBox carried = *child->m_boundingBox;
  D3DXMATRIX local = child->GetTransformMatrix(tryLock);
  carried.TransformCoord(&local, tryLock);
  into->Merge(&carried, tryLock);
}

void CFrame::FinishBoundingObjects(bool sphereFrame, bool boxFrame, bool tryLock) {
  if (m_boundingBox->IsZeroSizeBox()) {
    m_boundingSphere->InitializeZeroSize();
    return;
  }
  m_boundingBox->ComputeBoundingSphere(m_boundingSphere, tryLock);
  if (boxFrame && !CreateBoundingBoxFrame(tryLock)) throw "\nCreateBoundingBoxFrame() failed.";
  if (sphereFrame && !CreateBoundingSphereFrame(tryLock)) throw "\nCreateBoundingSphereFrame() failed.";
}

// ---------------------------------------------------------------------------
// Rebuilding walks

bool CFrame::MergeDirectChildrenBoundingObjects(bool sphereFrame, bool boxFrame, bool tryLock) {
  CObjectLock lock(this, tryLock);
  if (IsDeleted()) return true;
  m_boundingBox->InitializeZeroSize(tryLock);
  MergeContentBoundingBoxes(m_boundingBox, false, false, nullptr);
  POSITION pos = GetChildHeadPosition();
  while (CFrame* child = GetNextFrame(pos, tryLock, false)) {
    CObjectLock childLock(child, tryLock);
    if (!child->IsDeleted() && child->m_boundingBox && !child->m_boundingBox->IsZeroSizeBox())
      MergeChildFrameBox(child, m_boundingBox, tryLock);
  }
  FinishBoundingObjects(sphereFrame, boxFrame, tryLock);
  return true;
}

bool CFrame::ComputeBoundingObjectsHierarchy(bool sphereFrame, bool boxFrame, bool tryLock) {
  return ComputeBoundingObjectsHierarchyWalk(nullptr, sphereFrame, boxFrame, tryLock);
}

bool CFrame::ComputeBoundingObjectsHierarchy(D3DXMATRIX* parentWorld, bool sphereFrame, bool boxFrame, bool tryLock) {
  return ComputeBoundingObjectsHierarchyWalk(parentWorld, sphereFrame, boxFrame, tryLock);
}

bool CFrame::ComputeBoundingObjectsHierarchyWalk(D3DXMATRIX* parentWorld, bool sphereFrame, bool boxFrame,
                                                 bool tryLock) {
  CWalkStopPoint::Pass();
  CObjectLock lock(this, tryLock);
  if (IsDeleted()) return true;
  D3DXMATRIX world;
  if (parentWorld) {
    world = GetTransformMatrix(tryLock) * *parentWorld;
    SetWorldTransform(&world, tryLock);
  }
  m_boundingBox->InitializeZeroSize(tryLock);
  MergeContentBoundingBoxes(m_boundingBox, tryLock, true, parentWorld ? &world : nullptr);

  POSITION pos = GetChildHeadPosition();
  while (CFrame* child = GetNextFrame(pos, tryLock, false)) {
    if (child->m_frameType == eFrameHandle) continue;
    if (!child->ComputeBoundingObjectsHierarchyWalk(parentWorld ? &world : nullptr, sphereFrame, boxFrame, tryLock))
      throw "\nComputeBoundingObjectsHierarchy() failed.";
    CObjectLock childLock(child, tryLock);
    MergeChildFrameBox(child, m_boundingBox, tryLock);
  }
  FinishBoundingObjects(sphereFrame, boxFrame, tryLock);
  OnBoundingObjectsInitialization(tryLock);

  pos = GetChildHeadPosition();
  while (CFrame* child = GetNextFrame(pos, tryLock, false)) {
    if (child->m_frameType == eBoundingObjectFrame &&
        static_cast<CBoundingObjectFrame*>(child)->GetBoundingObjectType() == eBoundingBoxObject)
      static_cast<CBoundingBoxFrame*>(child)->ResizeBoundingBoxFrame(this, tryLock);
    auto* handle = child->m_frameType == eFrameHandle ? dynamic_cast<CFrameHandle*>(child) : nullptr;
    if (!handle) continue;
    // The skinning pass makes a handle that has no extent yet afresh.
    if (parentWorld && handle->GetRadiusFS() == 0.0f)
      handle->Initialize(1, this, false, tryLock);
    else
      handle->ResizeFrameHandle(this, tryLock);
  }
  return true;
}

bool CFrame::ComputeAncestorsBoundingObjects(bool sphereFrame, bool boxFrame, bool tryLock) {
  // Parent before child, as every walk down the tree takes them: each step
  // names the parent under the child's lock alone, lets the child go, and
  // takes the parent and then the child. Nothing is held between steps, and
  // a deletion on another thread may free either meanwhile: the parent is
  // taken again through a handle of its own (CFrameRetake), and the child is
  // locked only once the parent, which guards its list, still lists it.
  std::unique_ptr<CFrameRetake> above;
  {
    CObjectLock lock(this, tryLock);
    if (IsDeleted()) return true;
    above = ParentToTakeAgain();
  }
  return ClimbAncestorsBoundingObjects(this, std::move(above), sphereFrame, boxFrame, tryLock);
}

bool CFrame::ClimbAncestorsBoundingObjects(CFrame* from, std::unique_ptr<CFrameRetake> above, bool sphereFrame,
                                           bool boxFrame, bool tryLock) {
  for (CFrame* child = from; above;) {
    // Above the first parent a busy frame says which one it is.
    if (!above->Take(child == from ? "Info: Cannot lock the dx file object."
                                   : "Info: Cannot lock the parent CFrame object."))
      return true;
    CFrame* parent = above->Get();
    if (!Lists(parent, child)) return true;
    bool modified = true;
    {
      CObjectLock childLock(child, tryLock);
      // Let go, the child may have left the parent or been deleted.
      if (child->IsDeleted() || child->m_parentRenderFrame != parent) return true;
      if (child->m_frameType == eBoundingObjectFrame) {
        DEBUG_TRACE("\nWarning: A bounding object frame detected in CFrame::ComputeAncestorsBoundingObjects().");
        return true;
      }
      if (!child->m_boundingBox || !parent->m_boundingBox) return true;
      CGBox carried = *child->m_boundingBox;
      D3DXMATRIX local = child->GetTransformMatrix(tryLock);
      carried.TransformCoord(&local, tryLock);
      if (carried.IsZeroSizeBox()) return true;
      CGSphere sphere;
      carried.ComputeBoundingSphere(&sphere, tryLock);
      modified =
          !(sphere.IsInnerSphere(parent->m_boundingSphere) && carried.IsInnerBox(parent->m_boundingBox, tryLock));
    }
    if (!parent->MergeDirectChildrenBoundingObjects(sphereFrame, boxFrame, tryLock))
      throw "\nError: MergeDirectChildrenBoundingObjects() failed.";
    // The hook runs while the parent is held, which keeps it: it takes only
    // frames below the parent (the world boundary resizes its box and sets
    // its cameras' depth), and the climb goes on from the parent.
    parent->OnBoundingObjectsModification(modified, tryLock);
    // The next parent is named while this one is held, which then goes.
    above = parent->ParentToTakeAgain();
    child = parent;
  }
  return true;
}

void CFrame::ComputeBoundingBoxNoDirectCamera(CGBox* out, bool tryLock) {
  CObjectLock lock(this, tryLock);
  if (IsDeleted()) return;
  out->InitializeZeroSize(tryLock);
  if (m_hidden) return;
  MergeContentBoundingBoxes(out, false, false, nullptr);
  POSITION pos = GetChildHeadPosition();
  while (CFrame* child = GetNextFrame(pos, tryLock, false)) {
    if (child->m_frameType == eCameraFrame) continue;
    CObjectLock childLock(child, tryLock);
    MergeChildFrameBox(child, out, tryLock);
  }
}

// ---------------------------------------------------------------------------
// Conversions

CGBox CFrame::ConvertBoundingBoxPFS(D3DXMATRIX* m, bool tryLock) {
  CObjectLock lock(this, tryLock);
  CGBox box;
  box.InitializeZeroSize(false);
  if (IsDeleted()) return box;
  if (!m_boundingBox) throw "\nError: m_pBoundingBox is NULL";
  box = *m_boundingBox;
  D3DXMATRIX local;
  if (!m) {
    local = GetTransformMatrix(tryLock);
    m = &local;
  }
  box.TransformCoord(m, tryLock);
  return box;
}

CGSphere CFrame::ConvertBoundingSpherePFS(D3DXMATRIX* m, bool tryLock) {
  CGBox box = ConvertBoundingBoxPFS(m, tryLock);
  CGSphere sphere;
  box.ComputeBoundingSphere(&sphere, tryLock);
  return sphere;
}

CGBox CFrame::ConvertBoundingBoxWS() {
  if (!m_boundingBox) throw "\nError: m_pBoundingBox is NULL";
  CGBox box = *m_boundingBox;
  D3DXMATRIX world = ComputeWorldTransform(false);
  box.TransformCoord(&world, false);
  return box;
}

// ---------------------------------------------------------------------------
// Visible bounding-object frames

namespace {

// Locks a frame for the bounding-object frame operations: one try with
// tryLock, else a wait.
void LockForBoundingObjects(CFrame* frame, bool tryLock) {
  if (tryLock) {
    if (!frame->Trylock()) throw "Info: Cannot lock the CFrame object.";
  } else {
    frame->Lock();
  }
}

template <class TBoundingFrame, class TVolume>
bool CreateBoundingObjectFrame(CFrame* frame, TVolume* volume, const char* name, const char* failure, bool tryLock) {
  LockForBoundingObjects(frame, tryLock);
  try {
    if (!frame->IsDeleted()) {
      frame->DestroyBoundingObjectFrame(TBoundingFrame::kKind, tryLock);
      auto made = std::make_unique<TBoundingFrame>();
      if (!made->Initialize(volume, const_cast<char*>(name))) throw failure;
      // Held and not deleted, the frame takes it.
      frame->AddOwnedChildObject(std::move(made), false);
    }
  } catch (...) {
    frame->Unlock();
    throw;
  }
  frame->Unlock();
  return true;
}

}  // namespace

bool CFrame::CreateBoundingBoxFrame(bool tryLock) {
  return CreateBoundingObjectFrame<CBoundingBoxFrame>(this, m_boundingBox, "BoundingBoxFrame",
                                                      "\nError: CBoundingBoxFrame::Initialize() failed", tryLock);
}

bool CFrame::CreateBoundingSphereFrame(bool tryLock) {
  return CreateBoundingObjectFrame<CBoundingSphereFrame>(this, m_boundingSphere, "BoundingSphereFrame",
                                                         "pBoundingSphereFrame->Initialize() failed.", tryLock);
}

DWORD CFrame::DestroyBoundingObjectFrame(EBoundingObjectFrameType kind, bool tryLock) {
  CObjectLock lock(this, tryLock);
  std::vector<CFrame*> found;
  CChildObjectList& children = GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CXFileDataObject* object = children.GetNext(pos)->GetXfileDataObject();
    if (!object || !object->IsAFrame()) continue;
    auto* frame = static_cast<CFrame*>(object);
    if (frame->m_frameType == eBoundingObjectFrame &&
        static_cast<CBoundingObjectFrame*>(frame)->GetBoundingObjectType() == kind)
      found.push_back(frame);
  }
  for (CFrame* frame : found) {
    EChildObjectType type = eOwnedChild;
    if (!DetachChild(&type, frame, tryLock) || type == eReferenceChild) continue;
    // Another thread may still be drawing it: marked now, freed later.
    frame->DeleteContent(tryLock);
    g_FDOGarbageList.AddObject(frame);
  }
  return static_cast<DWORD>(found.size());
}
