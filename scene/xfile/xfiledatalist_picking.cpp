// The world's picking: the hit map of one pick ray, the selection taken from
// it, the handles of the selected frame and the sphere on a picked vertex.
#include <cameraframe.h>
#include <dx_doc.h>
#include <geo_half_edge.h>
#include <geo_vertex.h>
#include <materialpresets.h>
#include <tracelog.h>
#include <vectorgeometry.h>

#include <cfloat>
#include <memory>
#include <utility>

#include "failureguard.h"
#include "framehandle.h"
#include "garbagelist.h"
#include "hitframe.h"
#include "objectlock.h"
#include "rootrenderframe.h"
#include "simpleshape.h"
#include "xfiledatalist.h"

namespace {

// Which vertices the vertex-handle mode lets picking hit: 0 none, 1 the
// disabled ones, 2 the others, any other value all.
bool ModeAdmits(DWORD mode, CGeoVertex* vertex) {
  switch (mode) {
    case 0: return false;
    case 1: return vertex->IsDisabled();
    case 2: return !vertex->IsDisabled();
    default: return true;
  }
}

// A frame of handle type maps to its parent frame; any other frame, or null, comes back unchanged.
CFrame* OwnerOfHandle(CFrame* frame) {
  auto* handle = frame && frame->GetFrameType() == CFrame::eFrameHandle ? dynamic_cast<CFrameHandle*>(frame) : nullptr;
  return handle ? handle->GetParentFrame() : frame;
}

// The selected-hit-frame lock for a scope; a try that fails throws, unless
// quiet: then nothing is held and the lock says it was busy.
class CSelectionLock {
 public:
  // LockSelectedHitFrame returns false when there is no mutex, so m_held records whether the
  // destructor must release. Only exceptions thrown as const char* are caught; with quiet set, a
  // failed try leaves m_held false and m_busy true.
  CSelectionLock(CXFileDataList* world, bool tryLock, bool quiet = false) : m_world(world) {
    try {
      m_held = world->LockSelectedHitFrame(tryLock);
    } catch (const char*) {
      if (!quiet) throw;
      m_busy = true;
    }
  }
  ~CSelectionLock() {
    if (m_held) m_world->UnlockSelectedHitFrame();
  }
  // Copying is removed so that the mutex is released once, by one object.
  CSelectionLock(const CSelectionLock&) = delete;
  CSelectionLock& operator=(const CSelectionLock&) = delete;

  bool IsBusy() const { return m_busy; }

 private:
  CXFileDataList* m_world;
  bool m_held = false;
  bool m_busy = false;
};

}  // namespace

// ---------------------------------------------------------------------------
// The hit map

DWORD CXFileDataList::CreateHitList(CCameraFrame* camera, D3DXVECTOR3* direction, bool tryLock) {
  // The selection and the hit map are a job's too (it selects its frame):
  // both are held from the first step, before any frame.
  CSelectionLock selectionLock(this, tryLock);
  // The camera is locked after the selection, in the same order as every later frame lock here.
  CObjectLock cameraLock(camera, tryLock);
  // Returning here, before KeepPreviousSelection and DestroyHitMap, leaves the last hit map and
  // selection as they were.
  if (camera->IsDeleted()) return 0;
  // The current selection is saved before the map is emptied, so SetSelectedHitFrameFromMap2 can
  // compare old and new and remove the old handles. DestroyHitMap clears only hitFrame.
  KeepPreviousSelection();
  DestroyHitMap();
  CFrame* renderFrame = camera->GetParentRenderFrame();
  // Past this point an early return leaves an empty hit map and a null hitFrame, while the
  // selection's frame fields keep their values.
  if (!renderFrame) return 0;
  CObjectLock renderLock(renderFrame, tryLock);
  if (renderFrame->IsDeleted()) return 0;
  // Without a parent render frame, the walk starts from the identity transform and the origin.
  D3DXMATRIX parentWorld;
  D3DXMatrixIdentity(&parentWorld);
  D3DXVECTOR3 parentCentre(0, 0, 0);
  std::unique_ptr<CObjectLock> parentLock;
  if (CFrame* parent = renderFrame->GetParentRenderFrame()) {
    parentLock = std::make_unique<CObjectLock>(parent, tryLock);
    if (parent->IsDeleted()) return 0;
    parentWorld = parent->ComputeWorldTransform(tryLock);
    parent->GetCenterWS(parentCentre, &parentWorld);
  }
  D3DXMATRIX cameraWorld = camera->ComputeWorldTransform(tryLock);
  // Boxes are tested in view space against a ray from the eye at the origin; the inverse view
  // brings the crossings back to world space.
  D3DXMATRIX view = camera->ComputeViewTransform(&cameraWorld, tryLock);
  D3DXMATRIX inverseView = camera->ComputeInverseViewTransform(&view);
  // With no document the options stay zeroed, so vertexHandlePickMode is 0 and no vertex is
  // picked.
  DISPLAYOPTIONS options{};
  if (m_pDocument) options = m_pDocument->GetDisplayOptions();
  // Starting at level 0 with deepestLevel 1: the render frame and its children are tested and
  // descended, and at level 2 only handle frames are tested, with nothing below them.
  const DWORD hits = AddHitFramesToHitList(renderFrame, &parentWorld, &parentCentre, camera, direction, &view,
                                           &inverseView, 1, 0, &options, tryLock);
  // The new selection is chosen from the finished map and only then passed to the document.
  SetSelectedHitFrameFromMap2(tryLock);
  PassSelectedVertexToDocument();
  return hits;
}

DWORD CXFileDataList::AddHitFramesToHitList(CFrame* frame, D3DXMATRIX* parentWorld, D3DXVECTOR3* parentCenterWS,
                                            CCameraFrame* camera, D3DXVECTOR3* direction, D3DXMATRIX* view,
                                            D3DXMATRIX* inverseView, DWORD deepestLevel, DWORD level,
                                            DISPLAYOPTIONS* options, bool tryLock) {
  // A frame that another thread holds is left out with its subtree; the pick
  // never waits for it.
  CObjectLock lock(frame, tryLock, true);
  // A frame the call could not lock, one deleted, the camera itself, or one with no bounding box
  // adds nothing and hides its whole subtree.
  if (!lock.IsHeld() || frame->IsDeleted() || frame == camera || !frame->GetBoundingBox()) return 0;
  if (level == deepestLevel + 1 && frame->GetFrameType() != CFrame::eFrameHandle) return 0;
  // Local matrix times parent matrix gives the frame's world transform, in the row-vector order
  // D3DX uses.
  D3DXMATRIX world = frame->GetTransformMatrix(tryLock) * *parentWorld;
  if (frame->GetRadiusWS(&world, tryLock) == 0.0f) return 0;
  D3DXVECTOR3 centre;
  frame->GetCenterWS(centre, &world);
  CGBox box = *frame->GetBoundingBox();
  const D3DXMATRIX toView = world * *view;
  // The box is taken into view space on a copy, so the frame's own box keeps its frame-space
  // coordinates.
  box.TransformCoord(&toView, tryLock);
  D3DXVECTOR3 eye(0, 0, 0), crossings[2];
  const DWORD crossed = box.ComputeRayBoxIntersections(crossings, &eye, direction, tryLock);
  // A selected frame the ray misses adds no hit but is still descended, so its children, such as
  // the handles placed below it, can be hit.
  if (crossed == 0 && !frame->IsSelected()) return 0;
  DWORD count = 0;
  // Frames that are not pickable add no hit, though their children are still visited below.
  if (crossed > 0 && frame->IsPickable()) {
    // Vertices are tested only on a connectivity mesh frame that was selected by the previous pick
    // and only when the options enable a vertex mode.
    if (frame->GetFrameType() == CFrame::eConnectivityMeshFrame && frame == GetPreviousSelectedFrame() &&
        options->vertexHandlePickMode != 0) {
      CRayVertexCollisionList vertices(10);
      frame->GetCollidingRayChildrenGeoMeshVertexHandles(vertices, &eye, direction, &world, view, inverseView);
      if (!vertices.IsEmpty()) {
        AddVertexHandlesToHitMap(vertices, frame, crossed, crossings, view, inverseView, &world, &centre, parentWorld,
                                 parentCenterWS, options);
        count = static_cast<DWORD>(vertices.GetCount());
      } else {
        // A ray through the box that touches no vertex falls back to a hit on the whole frame.
        AddFrameToHitMap(frame, crossed, crossings, inverseView, &world, &centre, parentWorld, parentCenterWS, false);
      }
    } else {
      AddFrameToHitMap(frame, crossed, crossings, inverseView, &world, &centre, parentWorld, parentCenterWS, false);
      count = 1;
    }
  }
  // Recursion stops at deepestLevel + 1, so at most two levels below the starting frame are
  // visited.
  if (level <= deepestLevel) {
    POSITION pos = frame->GetChildHeadPosition();
    while (CFrame* child = frame->GetNextFrame(pos, tryLock, true))
      count += AddHitFramesToHitList(child, &world, &centre, camera, direction, view, inverseView, deepestLevel,
                                     level + 1, options, tryLock);
  }
  return count;
}

void CXFileDataList::AddFrameToHitMap(CFrame* frame, DWORD hitsCount, D3DXVECTOR3 hitsVS[2], D3DXMATRIX* inverseView,
                                      D3DXMATRIX* frameWorld, D3DXVECTOR3* frameCenterWS, D3DXMATRIX* parentWorld,
                                      D3DXVECTOR3* parentCenterWS, bool) {
  D3DXVECTOR3 hitsWS[2];
  // Both crossings are converted, but the second is handed on only when the ray crossed the box
  // twice.
  for (int k = 0; k < 2; ++k) D3DXVec3TransformCoord(&hitsWS[k], &hitsVS[k], inverseView);
  auto* hit = new CHitFrame;
  hit->Initialize(frame, hitsCount, &hitsWS[0], hitsCount > 1 ? &hitsWS[1] : nullptr, frameWorld, frameCenterWS,
                  parentWorld, parentCenterWS, nullptr, nullptr);
  // The hit is keyed at the depth of the first crossing.
  AddHitFrameToHitMap(hit, &hitsVS[0]);
}

void CXFileDataList::AddVertexHandlesToHitMap(CRayVertexCollisionList& hits, CFrame* frame, DWORD hitsCount,
                                              D3DXVECTOR3 hitsVS[2], D3DXMATRIX* view, D3DXMATRIX* inverseView,
                                              D3DXMATRIX* frameWorld, D3DXVECTOR3* frameCenterWS,
                                              D3DXMATRIX* parentWorld, D3DXVECTOR3* parentCenterWS,
                                              DISPLAYOPTIONS* options) {
  D3DXVECTOR3 hitsWS[2];
  for (int k = 0; k < 2; ++k) D3DXVec3TransformCoord(&hitsWS[k], &hitsVS[k], inverseView);
  const D3DXMATRIX toView = *frameWorld * *view;
  // Each admitted vertex becomes its own hit, keyed at the vertex's depth rather than the box's.
  for (POSITION pos = hits.GetHeadPosition(); pos;) {
    SRayVertexCollision& collision = hits.GetNext(pos);
    // Null vertices, and vertices the current mode rejects, are skipped; with mode 1, for example,
    // only disabled vertices remain.
    if (!collision.vertex || !ModeAdmits(options->vertexHandlePickMode, collision.vertex)) continue;
    auto* hit = new CHitFrame;
    hit->Initialize(frame, hitsCount, &hitsWS[0], &hitsWS[1], frameWorld, frameCenterWS, parentWorld, parentCenterWS,
                    collision.vertex, collision.frame);
    D3DXVECTOR3 place;
    // Vertex positions are in frame space, hence the frame-to-view matrix built above.
    D3DXVec3TransformCoord(&place, collision.vertex->GetPosition(), &toView);
    AddHitFrameToHitMap(hit, &place);
  }
}

bool CXFileDataList::AddHitFrameToHitMap(CHitFrame* hit, D3DXVECTOR3* placeVS) {
  CString key;
  // The zero-padded field compares in depth order for non-negative depths: z = 3.5 gives
  // 00000000003.500000000000 (11 digits, point, 12 decimals). The map's size is appended, so two
  // hits at the same depth still get different keys.
  key.Format("{%024.12f,%d}", placeVS->z, static_cast<int>(m_hitMap.size()));
  // On success the map owns the hit; when the key is already present the hit is freed here and the
  // caller must not use it.
  if (!m_hitMap.emplace(std::string(static_cast<const char*>(key)), hit).second) {
    delete hit;
    return false;
  }
  return true;
}

// Returns the first entry in key order that is a vertex hit or a hit on a handle frame.
CHitFrame* CXFileDataList::GetFirstHitHandleFrame() {
  for (auto& [key, hit] : m_hitMap)
    if (hit->GetVertex() || (hit->GetFrame() && hit->GetFrame()->GetFrameType() == CFrame::eFrameHandle)) return hit;
  return nullptr;
}

// Finds the first entry for frame and also returns the entry after it, or null when it is the
// last.
bool CXFileDataList::IsInHitMap(CFrame* frame, CHitFrame*& hit, CHitFrame*& next) {
  hit = next = nullptr;
  for (auto it = m_hitMap.begin(); it != m_hitMap.end(); ++it) {
    if (it->second->GetFrame() != frame) continue;
    hit = it->second;
    auto after = std::next(it);
    next = after == m_hitMap.end() ? nullptr : after->second;
    return true;
  }
  return false;
}

// GetNext has already moved past the match, so pos is left at the element after it, or null.
bool CXFileDataList::IsInHitList(CFrame* frame, CHitFrame*& hit, POSITION& pos) {
  hit = nullptr;
  pos = nullptr;
  for (POSITION at = m_hitList.GetHeadPosition(); at;) {
    CHitFrame* candidate = m_hitList.GetNext(at);
    if (candidate->GetFrame() == frame) {
      hit = candidate;
      pos = at;
      return true;
    }
  }
  return false;
}

void CXFileDataList::DestroyHitList() {
  while (!m_hitList.IsEmpty()) delete m_hitList.RemoveHead();
  // hitFrame points into the list that was just freed, so it is cleared with it.
  m_selection.hitFrame = nullptr;
}

void CXFileDataList::DestroyHitMap() {
  for (auto& [key, hit] : m_hitMap) delete hit;
  m_hitMap.clear();
  // hitFrame points into the freed hits, so it is cleared with them.
  m_selection.hitFrame = nullptr;
}

// ---------------------------------------------------------------------------
// Selection

void CXFileDataList::KeepPreviousSelection() {
  m_selection.previousFrame = m_selection.frame;
  m_selection.previousHandleFrame = m_selection.handleFrame;
  m_selection.previousVertex = m_selection.vertex;
  m_selection.previousVertexHandleMeshFrame = m_selection.vertexHandleMeshFrame;
}

void CXFileDataList::PassSelectedVertexToDocument() {
  if (!m_pDocument) return;
  m_pDocument->SetSelectedVertex(m_selection.vertex);
}

// All current fields are reset first; the previous fields set by KeepPreviousSelection drive the
// choice and the clean-up.
CHitFrame* CXFileDataList::SetSelectedHitFrameFromMap2(bool tryLock) {
  CSelectionLock lock(this, tryLock);
  m_selection.hitFrame = nullptr;
  m_selection.frame = nullptr;
  m_selection.handleFrame = nullptr;
  m_selection.vertex = nullptr;
  m_selection.vertexHandleMeshFrame = nullptr;

  // The first key is the nearest hit when depths are non-negative.
  CHitFrame* first = m_hitMap.empty() ? nullptr : m_hitMap.begin()->second;
  CHitFrame* chosen = first;
  // Repeated picks cycle through the hits. With A at depth 2 and B at 5 and A selected before, B
  // is chosen; the next pick (B previous, no next) wraps to A. A vertex or handle hit beats this,
  // and a previous handle selection keeps the previous frame's own hit.
  if (m_selection.previousFrame) {
    CHitFrame *hit = nullptr, *next = nullptr;
    if (CHitFrame* handle = GetFirstHitHandleFrame())
      chosen = handle;
    else if (IsInHitMap(m_selection.previousFrame, hit, next))
      chosen = m_selection.previousHandleFrame ? hit : (next ? next : first);
  }
  m_selection.hitFrame = chosen;
  if (chosen) {
    CFrame* frame = chosen->GetFrame();
    // For a chosen handle the owner becomes the selected frame, and the vertex chosen before is
    // kept.
    if (frame->GetFrameType() == CFrame::eFrameHandle) {
      m_selection.handleFrame = frame;
      m_selection.frame = OwnerOfHandle(frame);
      m_selection.vertex = m_selection.previousVertex;
      m_selection.vertexHandleMeshFrame = m_selection.previousVertexHandleMeshFrame;
    } else {
      m_selection.frame = frame;
      m_selection.vertex = chosen->GetVertex();
      m_selection.vertexHandleMeshFrame = chosen->GetGeoMeshFrame();
    }
  }
  // The old flag is cleared before the new one is set, so a frame picked again ends up flagged.
  if (m_selection.previousFrame) m_selection.previousFrame->SetSelectedFlag(false);
  if (m_selection.frame) m_selection.frame->SetSelectedFlag(true);
  // Frame handles are rebuilt only when the selected frame changes.
  if (m_selection.frame != m_selection.previousFrame) {
    if (m_selection.previousFrame) DeleteFrameHandles(m_selection.previousFrame, tryLock);
    if (m_selection.frame) CreateFrameHandles2(m_selection.frame, tryLock);
  }
  // The vertex sphere is replaced only when the vertex changes.
  if (m_selection.vertex != m_selection.previousVertex) {
    if (m_selection.previousVertex && m_selection.previousVertexHandleMeshFrame)
      DeleteVertexHandleFrame(m_selection.previousVertexHandleMeshFrame);
    if (m_selection.vertex && m_selection.vertexHandleMeshFrame)
      CreateVertexHandleFrame(m_selection.vertexHandleMeshFrame, m_selection.vertex);
  }
  return m_selection.hitFrame;
}

// Returns false only when the selection lock is busy; a frame that is not pickable is ignored but
// still reports true.
bool CXFileDataList::SetSelectedFrame(CFrame* frame) {
  // As CreateHitList: the whole change under the selection's lock, which the
  // main thread only tries (a job may hold it while it waits for a frame).
  const bool tryLock = IsMainThread();
  CSelectionLock lock(this, tryLock, true);
  if (lock.IsBusy()) return false;
  if (!frame) {
    // A null frame keeps the previous fields from the last pick and chooses again from the current
    // map.
    SetSelectedHitFrameFromMap2(tryLock);
    return true;
  }
  if (!frame->IsPickable()) return true;
  KeepPreviousSelection();
  DestroyHitMap();
  // A hit with no crossings or transforms, keyed at depth 0, becomes the map's only entry and so
  // the first.
  auto* hit = new CHitFrame;
  hit->Initialize(frame, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  D3DXVECTOR3 origin(0, 0, 0);
  AddHitFrameToHitMap(hit, &origin);
  SetSelectedHitFrameFromMap2(tryLock);
  PassSelectedVertexToDocument();
  return true;
}

void CXFileDataList::UnselectSelectedFrame() {
  // A job waits for the selection; the main thread (the batch's, once its
  // jobs have ended) tries it once, and a busy lock throws with nothing
  // changed.
  CSelectionLock lock(this, IsMainThread());
  // With nothing selected there is nothing to undo.
  if (!m_selection.hitFrame) return;
  GuardedCall([&] {
    if (m_selection.frame) {
      m_selection.frame->SetSelectedFlag(false);
      DeleteFrameHandles(m_selection.frame, false);
    }
    if (m_selection.vertex && m_selection.vertexHandleMeshFrame)
      DeleteVertexHandleFrame(m_selection.vertexHandleMeshFrame);
    // Every field is reset, including the previous ones, so the next pick has no previous
    // selection to cycle from.
    m_selection = SSelection{};
  });
}

// Without a mutex this returns false without waiting. A try waits 0 ms; an abandoned mutex counts
// as taken, and any other result throws the string that CSelectionLock catches.
bool CXFileDataList::LockSelectedHitFrame(bool tryLock) {
  if (!m_hSelectedHitFrameLock) return false;
  const DWORD result = lockorder::WaitForMutex(m_hSelectedHitFrameLock, tryLock ? 0 : INFINITE, SelectionLockOrder());
  if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) return true;
  throw "Info: Cannot lock the dx file object.";
}

void CXFileDataList::UnlockSelectedHitFrame() {
  if (m_hSelectedHitFrameLock) lockorder::ReleaseMutexOf(m_hSelectedHitFrameLock, SelectionLockOrder());
}

bool CXFileDataList::HandleFrameSelected() const {
  return m_selection.hitFrame && m_selection.hitFrame->GetFrame() &&
         m_selection.hitFrame->GetFrame()->GetFrameType() == CFrame::eFrameHandle;
}

bool CXFileDataList::ConnectivityFrameSelected() const {
  return m_selection.hitFrame && m_selection.hitFrame->GetFrame() &&
         m_selection.hitFrame->GetFrame()->GetFrameType() == CFrame::eConnectivityMeshFrame;
}

CFrame* CXFileDataList::GetSelectedFrame() const {
  return m_selection.hitFrame ? m_selection.hitFrame->GetFrame() : nullptr;
}

CFrame* CXFileDataList::GetSelectedNonHandleFrame() const { return OwnerOfHandle(GetSelectedFrame()); }

CFrame* CXFileDataList::GetPreviousSelectedFrame() const { return OwnerOfHandle(m_selection.previousFrame); }

// Only the render frame's spheres are tested, and on a hit frame is set to the render frame
// itself.
bool CXFileDataList::GetFirstPickedFrame(CFrame*& frame, SLineSphereIntersection& intersection,
                                         CCameraFrame* camera, D3DXVECTOR3* direction) {
  if (!m_pRenderFrame) return false;
  frame = nullptr;
  intersection = SLineSphereIntersection{};
  if (!m_pRenderFrame->GetLineSphereIntersections(intersection, nullptr, camera, direction)) return false;
  frame = m_pRenderFrame;
  return true;
}

// ---------------------------------------------------------------------------
// Handles

bool CXFileDataList::CreateFrameHandles2(CFrame* frame, bool tryLock) {
  // A deleted frame gets no handle and still reports success.
  CObjectLock lock(frame, tryLock);
  if (frame->IsDeleted()) return true;
  auto handle = std::make_unique<CFrameHandle>();
  if (!handle->Initialize(1, frame, false, tryLock)) throw "\nError: Initialize() failed.";
  // The handle is the view's, not the scene's: no save or copy of the
  // frame takes it.
  handle->SetOriginalFrameFlag(false);
  handle->SetPickableCapability(true);
  // Ownership passes to the frame only if it accepts the child; otherwise the unique_ptr frees the
  // handle.
  if (frame->AddChildRenderFrame(eOwnedChild, handle.get(), tryLock)) handle.release();
  return true;
}

// Sizes and places of the full set: a cube of a tenth of the box's smallest
// side on each corner and each face centre, and one at the centre.
bool CXFileDataList::CreateFrameHandles(CFrame* frame) {
  CGBox* box = frame->GetBoundingBox();
  if (!box) return false;
  // A smallest edge of 2 gives cubes of 0.2; a flat box with a zero edge gets FLT_EPSILON instead
  // of 0.
  const float side = std::max(box->GetSmallestEdgeSizeFS() / 10.0f, FLT_EPSILON);
  const D3DXVECTOR3 centre = box->GetCenterFS();
  D3DXVECTOR3 dir(0, 0, 1), up(0, 1, 0);
  auto add = [&](int type, D3DXVECTOR3 position, bool pickable) {
    auto handle = std::make_unique<CFrameHandle>();
    if (!handle->Initialize(type, frame, &position, &dir, &up, side, side, side, false, false)) return false;
    handle->SetOriginalFrameFlag(false);
    handle->SetPickableCapability(pickable);
    if (!frame->AddChildRenderFrame(eOwnedChild, handle.get(), false)) return false;
    // The released handle now belongs to frame, and its ancestors' bounds are recomputed to
    // include it.
    handle.release()->ComputeAncestorsBoundingObjects(false, false, false);
    return true;
  };
  const D3DXVECTOR3* corners = box->GetCornersFS();
  // Fifteen handles in all: 8 corners, then 6 faces, then the centre. The first failure returns
  // false and leaves the earlier handles in place.
  for (int k = 0; k < 8; ++k)
    if (!add(2, corners[k], true)) return false;
  const D3DXVECTOR3 half(box->GetWidthFS() / 2, box->GetHeightFS() / 2, box->GetDepthFS() / 2);
  // Face centres in the order -z, +z, +y, -y, -x, +x, each half the box's size from the centre.
  const D3DXVECTOR3 faces[6] = {centre + D3DXVECTOR3(0, 0, -half.z), centre + D3DXVECTOR3(0, 0, half.z),
                                centre + D3DXVECTOR3(0, half.y, 0),  centre + D3DXVECTOR3(0, -half.y, 0),
                                centre + D3DXVECTOR3(-half.x, 0, 0), centre + D3DXVECTOR3(half.x, 0, 0)};
  for (const D3DXVECTOR3& face : faces)
    if (!add(1, face, true)) return false;
  return add(4, centre, false);
}

void CXFileDataList::DeleteFrameHandles(CFrame* frame, bool tryLock) {
  DeleteViewFrames(frame, CFrame::eFrameHandle, tryLock);
}

DWORD CXFileDataList::DeleteViewFrames(CFrame* frame, CFrame::EFrameType kind, bool tryLock) {
  // The scene tree may show them: a job keeps them until the windows have
  // let go of them; on the main thread their items go before they are freed.
  const bool mainThread = IsMainThread();
  // freeing is declared before lock, so it is destroyed after the frame's lock has been released.
  std::optional<CDeferredFreeing> freeing;
  DeferFreeingForWindows(freeing);
  CObjectLock lock(frame, tryLock);
  if (frame->IsDeleted()) return 0;
  DWORD removed = 0;
  CChildObjectList& children = frame->GetChildObjectList();
  // GetNext moves pos before the entry can be deleted, so removing the current entry does not
  // break the walk.
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CChildObject* entry = children.GetNext(pos);
    CXFileDataObject* object = entry->GetXfileDataObject();
    // Only frames are taken (a child's template is set before it joins the
    // list): the sets that a frame holds are never waited for under it.
    if (!object || !object->IsAFrame()) continue;
    bool ours = false;
    {
      // The child's lock is scoped to the type check and released before its hits and tree item
      // are removed.
      CObjectLock childLock(object, tryLock);
      if (object->IsDeleted()) continue;
      ours = static_cast<CFrame*>(object)->GetFrameType() == kind;
    }
    if (!ours) continue;
    // A pick may have hit a handle: its hits go with it.
    ForgetHits(static_cast<CFrame*>(object));
    if (m_pDocument && mainThread) m_pDocument->DeleteTreeItem(entry);
    // Only deletions that report success are counted.
    if (frame->DeleteDirectChildObject(entry)) ++removed;
  }
  return removed;
}

bool CXFileDataList::CreateVertexHandleFrame(CFrame* meshFrame, CGeoVertex* vertex) {
  // The sphere goes under the mesh frame's dynamic-objects root, which is created on first use.
  CFrame* root = meshFrame->GetDynamicObjectsRootFrame();
  if (!root) {
    if (!meshFrame->CreateDynamicObjectsRootFrame()) return false;
    root = meshFrame->GetDynamicObjectsRootFrame();
  }
  // The shortest half edge leaving the vertex; a vertex without one gets a
  // sphere sized from the mesh frame, as does a vertex that a reduction
  // removed (a pick may hit removed vertices): its links may lead to half
  // edges given back to the pools.
  float shortest = FLT_MAX;
  CGeoHalfEdge* first = vertex->IsDisabled() ? nullptr : vertex->GetFirstOutHalfEdgeRM();
  if (first) {
    bool crossed = false;
    DWORD steps = 0;
    // The walk stops on returning to the first half edge, on a null link, or after GetWalkLimit()
    // + 1 steps.
    for (CGeoHalfEdge* h = first; h && steps <= vertex->GetWalkLimit(); ++steps) {
      shortest = std::min(shortest, h->Magnitude());
      h = vertex->GetNextOutHalfEdgeRM(h, crossed);
      if (h == first) break;
    }
  }
  // No usable edge falls back to a fiftieth of the mesh radius: radius 10 gives 0.2. The sphere's
  // radius is a quarter of this: an edge of 0.8 gives 0.2.
  if (shortest == FLT_MAX || shortest <= 0.0f) shortest = std::max(meshFrame->GetRadiusFS() / 50.0f, FLT_EPSILON);
  // Both objects stay owned by unique_ptrs until handed on, so a throw inside the guarded call
  // frees whatever has not been passed on.
  auto frame = std::make_unique<CFrame>();
  auto sphere = std::make_unique<CSphere>();
  return GuardedCall([&] {
    D3DXMATRIX at;
    const D3DXVECTOR3* p = vertex->GetPosition();
    D3DXMatrixTranslation(&at, p->x, p->y, p->z);
    if (FAILED(frame->Initialize(&at, const_cast<char*>("VertexHandleFrame"), CFrame::eVertexHandleFrame, false)))
      throw "\nError: CFrame::Initialize() failed in CXFileDataList::CreateVertexHandleFrame().";
    frame->SetPickableCapability(false);
    D3DMATERIAL8 red = RedMaterial();
    if (FAILED(sphere->Initialize(shortest / 4.0f, &red, const_cast<char*>("VertexHandleFrameSphereShape"), 0)))
      throw "\nError: CSphere::Initialize() failed in CXFileDataList::CreateVertexHandleFrame().";
    if (!frame->AddOwnedChildObject(std::move(sphere), false))
      throw "\nError: The vertex handle frame is deleted in CXFileDataList::CreateVertexHandleFrame().";
    if (!root->AddChildRenderFrame(eOwnedChild, frame.get(), false))
      throw "\nError: The frame that the vertex handle goes below has gone.";
    // Released only after the root accepted it; the bounds are then computed for the new frame and
    // its ancestors.
    CFrame* made = frame.release();
    made->ComputeBoundingObjectsHierarchy(false, false, false);
    made->ComputeAncestorsBoundingObjects(false, false, false);
  });
}

bool CXFileDataList::DeleteVertexHandleFrame(CFrame* meshFrame) {
  CFrame* root = meshFrame->GetDynamicObjectsRootFrame();
  // True only when exactly one vertex handle frame was removed from under the root.
  return root && DeleteViewFrames(root, CFrame::eVertexHandleFrame, IsMainThread()) == 1;
}
