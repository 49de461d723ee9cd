// CFrameHandle: creation, refitting, the mouse protocol of box and sphere
// handles, and drawing over the frame it lies on.
#include "framehandle.h"

#include <appfiles.h>
#include <materialpresets.h>
#include <tracelog.h>
#include <vectorgeometry.h>
#include <vectortransforms.h>

#include <cmath>
#include <memory>
#include <utility>

#include "failureguard.h"
#include "material.h"
#include "objectlock.h"
#include "simpleshape.h"

namespace {

// The text handed to CFrameRetake::Take whenever the frame a handle lies on has to be taken again.
const char kBusyFrame[] = "Info: Cannot lock the dx file object.";

// Resets every drag and pick matrix. A zero matrix cannot be inverted, so picking depends on a
// press setting these matrices first.
const D3DXMATRIX kZero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);

CString UniqueHandleName() {
  CString name("FrameHandle");
  SetUniqueName(name);
  return name;
}

// The nearer of two crossings; equal distances keep the first.
int Nearer(const D3DXVECTOR3 points[2], DWORD count, const D3DXVECTOR3& origin) {
  // With one crossing or none only points[0] is meaningful, so points[1] is never read. For
  // example, crossings at distances 3 and 5 from origin give index 0.
  if (count < 2) return 0;
  const D3DXVECTOR3 a = points[0] - origin, b = points[1] - origin;
  return D3DXVec3Length(&a) > D3DXVec3Length(&b) ? 1 : 0;
}

}  // namespace

CFrameHandle::~CFrameHandle() {
  BeginTeardown();
  DestroyContent();
}

void CFrameHandle::ClearContent() {
  CFrame::ClearContent();
  // Set after the base clear so that the frame type left in place is the handle's own.
  SetFrameType(eFrameHandle);
  m_handleType = 0;
  m_parentFrame = nullptr;
  m_permanent = false;
  m_dragA = m_dragB = m_lastHitPoint = D3DXVECTOR3(0, 0, 0);
  m_dragWord = 0;
  m_dragMatrix = m_parentRenderWorld = m_viewAtPress = m_inversePick = m_pick = kZero;
  m_dragging = false;
  m_hitFace = CGBox::eNone;
  m_box = nullptr;
}

bool CFrameHandle::DestroyContent() {
  CFrame::DestroyContent(false);
  ClearContent();
  return true;
}

// The handle's glass box; a failure throws the given text.
std::unique_ptr<CBox> CFrameHandle::MakeHandleBox(float width, float height, float depth, bool tryLock,
                                                  const char* failure) {
  auto box = std::make_unique<CBox>();
  D3DMATERIAL8 glass = GreyGlassMaterial();
  // On a throw the unique_ptr frees the box, so a failed box leaks nothing.
  if (FAILED(box->Initialize(width, height, depth, &glass, const_cast<char*>("FrameHandleBoxShape"), 0, tryLock)))
    throw failure;
  return box;
}

void CFrameHandle::InitializeOnBox(std::unique_ptr<CBox> box, D3DXMATRIX* m, EHandleType type, CFrame* frame,
                                   bool permanent, bool tryLock) {
  CString name = UniqueHandleName();
  if (FAILED(CFrame::Initialize(m, name.GetBuffer(0), eFrameHandle, tryLock))) throw "Error: CFrame::Initialize() failed.";
  m_handleType = type;
  m_permanent = permanent;
  m_parentFrame = frame;
  // The raw pointer is taken before ownership moves. It is cleared again if the child list refuses
  // the box, so m_box never names a box the handle does not hold.
  m_box = box.get();
  NotePointerHold(frame);
  NotePointerHold(m_box);
  if (!AddOwnedChildObject(std::move(box), tryLock)) {
    m_box = nullptr;
    throw "Error: The handle is deleted.";
  }
  if (!ComputeBoundingObjectsHierarchy(false, false, tryLock)) throw "Error: ComputeBoundingObjectsHierarchy() failed.";
}

bool CFrameHandle::Initialize(EHandleType type, CFrame* frame, bool permanent, bool tryLock) {
  CObjectLock lock(this, tryLock);
  // A deleted handle or frame counts as success and nothing is built.
  if (IsDeleted()) return true;
  CObjectLock frameLock(frame, tryLock);
  if (frame->IsDeleted()) return true;
  // Runs under both locks, so the old box and state are gone before the new box is measured.
  DestroyContent();
  CGBox* target = frame->GetBoundingBox();
  std::unique_ptr<CBox> box = MakeHandleBox(target->GetWidthFS(), target->GetHeightFS(), target->GetDepthFS(), tryLock,
                                            "Error: CGBox::Initialize() failed.");
  D3DXMATRIX m;
  // m maps the handle box's own bounds onto the frame's bounding box. It becomes the handle's
  // local transform and is then composed with the frame's world transform.
  BoxToBoxTransform(m, box->GetBoundingBox(), nullptr, target, nullptr, tryLock);
  InitializeOnBox(std::move(box), &m, type, frame, permanent, tryLock);
  D3DXMATRIX world = m * *frame->GetWorldTransform();
  SetWorldTransform(&world, tryLock);
  return true;
}

bool CFrameHandle::Initialize(EHandleType type, CFrame* frame, D3DXVECTOR3* position, D3DXVECTOR3* newDir,
                              D3DXVECTOR3* newUp, float width, float height, float depth, bool permanent,
                              bool tryLock) {
  // Unlike the fitting overload, a lock that is not held is thrown as an error here rather than
  // proceeding.
  CObjectLock lock(this, tryLock, true);
  if (!lock.IsHeld()) throw "Info: Cannot lock the CFrameHandle object.";
  CObjectLock frameLock(frame, tryLock, true);
  if (!frameLock.IsHeld()) throw "Info: Cannot lock the bounded frame object.";
  DestroyContent();
  std::unique_ptr<CBox> box = MakeHandleBox(width, height, depth, false, "Error: CBox::Initialize() failed.");
  const D3DXVECTOR3 front = box->GetBoundingBox()->GetFrontFaceNormalFS();
  const D3DXVECTOR3 top = box->GetBoundingBox()->GetTopFaceNormalFS();
  D3DXMATRIX rotation, translation;
  GetRotationTransform(&rotation, &front, &top, newDir, newUp);
  D3DXMatrixTranslation(&translation, position->x, position->y, position->z);
  // D3DX uses row vectors, so points are first turned from the box's front and top onto newDir and
  // newUp, and then moved to position.
  D3DXMATRIX m = rotation * translation;
  InitializeOnBox(std::move(box), &m, type, frame, permanent, false);
  return true;
}

// No locks are taken, and failures return false instead of throwing. m_box stays null, so
// ResizeFrameHandle does nothing for a sphere handle.
bool CFrameHandle::Initialize(EHandleType type, CFrame* frame, D3DXVECTOR3* position, float radius, bool permanent) {
  DestroyContent();
  CString name = UniqueHandleName();
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, position->x, position->y, position->z);
  if (FAILED(CFrame::Initialize(&m, name.GetBuffer(0), eFrameHandle, false))) return false;
  m_handleType = type;
  m_parentFrame = frame;
  NotePointerHold(frame);
  m_permanent = permanent;
  auto* sphere = new CSphere;
  CMaterial material;
  material.Initialize();
  if (FAILED(sphere->Initialize(radius, material.GetMaterial(), const_cast<char*>("FrameHandleSphereShape"), 0))) {
    // The sphere has not reached the child list yet, so it is still this function's to free.
    delete sphere;
    return false;
  }
  // From here the child list owns the sphere; a refusal returns false without touching it again.
  if (!AddOwnedChildObject(std::unique_ptr<CXFileDataObject>(sphere), false)) return false;
  return ComputeBoundingObjectsHierarchy(false, false, false);
}

bool CFrameHandle::Initialize(EHandleType type, CFrame* frame, CSimpleShape* shape, D3DXVECTOR3* position,
                              D3DXVECTOR3* centre, D3DXVECTOR3* dir, D3DXVECTOR3* up, D3DXVECTOR3* newDir,
                              D3DXVECTOR3* newUp, bool pickable, char* name, bool permanent) {
  return GuardedCall([&] {
    DestroyContent();
    // A null name falls back to a unique generated name.
    CString own = name ? CString(name) : UniqueHandleName();
    if (!CFrame::Initialize(shape, position, centre, dir, up, newDir, newUp, pickable, own.GetBuffer(0)))
      throw "\nError: CFrame::Initialize() failed in CFrameHandle::Initialize().";
    // Set after CFrame::Initialize, which receives no frame type in this overload.
    SetFrameType(eFrameHandle);
    m_permanent = permanent;
    m_handleType = type;
    m_parentFrame = frame;
    NotePointerHold(frame);
    if (!ComputeBoundingObjectsHierarchy(false, false, false))
      throw "\nError: CFrame::ComputeBoundingObjectsHierarchy() failed in CFrameHandle::Initialize().";
  });
}

void CFrameHandle::LetGoOf(const CDataObjectSet& gone) {
  CFrame::LetGoOf(gone);
  // Both pointers are only cleared, never freed, because the handle holds neither of them as
  // owner.
  if (gone.count(m_box)) m_box = nullptr;
  if (gone.count(m_parentFrame)) m_parentFrame = nullptr;
}

void CFrameHandle::ResizeFrameHandle(CFrame* frame, bool tryLock) {
  CObjectLock lock(this, tryLock);
  // A sphere or shape handle has no m_box, and a deleted handle or a null frame has nothing to
  // refit; each returns silently.
  if (IsDeleted() || !frame || !m_box) return;
  D3DXMATRIX m;
  BoxToBoxTransform(m, m_box->GetBoundingBox(), nullptr, frame->GetBoundingBox(), nullptr, tryLock);
  // Replaces the handle's local transform outright, so any earlier fit or placement is discarded.
  SetTransformMatrix(&m, false, eReplace, false, tryLock);
}

// ---------------------------------------------------------------------------
// Mouse protocol

bool CFrameHandle::SetPickMatrix(D3DXMATRIX* view) {
  // Maps points in the parent frame's parent space into view space; its inverse carries a
  // view-space ray back out.
  const D3DXMATRIX pick = m_parentRenderWorld * *view;
  D3DXMATRIX inverse;
  if (!D3DXMatrixInverse(&inverse, nullptr, &pick)) return false;
  // All three are stored only when the inverse exists, so a singular matrix leaves the previous
  // pick state intact. m_viewAtPress lets DragBox skip the inversion while the view is unchanged.
  m_viewAtPress = *view;
  m_pick = pick;
  m_inversePick = inverse;
  return true;
}

void CFrameHandle::PickRay(D3DXVECTOR3* direction, D3DXVECTOR3& origin, D3DXVECTOR3& ray) const {
  const D3DXVECTOR3 eye(0, 0, 0);
  // The eye sits at the view-space origin; TransformCoord includes the translation and so gives
  // the ray's start in parent space.
  D3DXVec3TransformCoord(&origin, &eye, &m_inversePick);
  // TransformNormal ignores translation, which suits a direction.
  D3DXVec3TransformNormal(&ray, direction, &m_inversePick);
}

bool CFrameHandle::NearerBoxCrossing(D3DXVECTOR3* direction, bool tryLock, D3DXVECTOR3& point, CGBox::EBoxFace& face,
                                     CGBox& box) {
  D3DXVECTOR3 origin, ray;
  PickRay(direction, origin, ray);
  // The box is expressed in the parent frame's parent space, the same space PickRay works in, so
  // the crossings and the box centre can be compared directly.
  box = m_parentFrame->ConvertBoundingBoxPFS(nullptr, tryLock);
  D3DXVECTOR3 points[2];
  CGBox::EBoxFace faces[2] = {CGBox::eNone, CGBox::eNone};
  // Both face slots start as eNone, so an unused second slot never carries a stale face.
  const DWORD count = box.ComputeRayBoxIntersections2(points, faces, &origin, &ray, tryLock);
  if (count == 0) return false;
  const int k = Nearer(points, count, origin);
  point = points[k];
  face = faces[k];
  return true;
}

// The sphere handle keeps no view: the pick matrix is made anew each time.
bool CFrameHandle::NearerSphereCrossing(D3DXVECTOR3* direction, D3DXMATRIX* view, D3DXVECTOR3& point,
                                        CGSphere& sphere) {
  // Rebuilt from the current view on every call, and m_viewAtPress is never updated on this path.
  const D3DXMATRIX pick = m_parentRenderWorld * *view;
  if (!D3DXMatrixInverse(&m_inversePick, nullptr, &pick)) return false;
  m_pick = pick;
  D3DXVECTOR3 origin, ray;
  PickRay(direction, origin, ray);
  sphere = m_parentFrame->ConvertBoundingSpherePFS(nullptr, false);
  SLineSphereIntersection crossing{};
  // The segment from origin to origin + ray defines the line that is tested against the sphere.
  D3DXVECTOR3 end = origin + ray;
  if (!GetLineSphereIntersection(crossing, sphere.GetCenterFS(), sphere.GetRadiusFS(), &origin, &end) ||
      crossing.dwCount == 0)
    return false;
  // Only the first crossing reported is used; no distance comparison is made, unlike
  // NearerBoxCrossing.
  point = crossing.vFirst;
  return true;
}

std::unique_ptr<CFrameRetake> CFrameHandle::ParentFrameToTakeAgain(bool tryLock) {
  CObjectLock lock(this, tryLock);
  // The handle lies below the frame: under its lock the frame stays.
  return IsDeleted() || !m_parentFrame ? nullptr : std::make_unique<CFrameRetake>(m_parentFrame);
}

D3DXMATRIX CFrameHandle::ParentRenderWorld(CFrameRetake& frame, bool tryLock) {
  std::unique_ptr<CFrameRetake> above;
  // If the frame cannot be taken, above stays null and the climb starts from nothing, which yields
  // the identity.
  if (frame.Take(kBusyFrame)) above = frame.Get()->ParentToTakeAgain();
  // A climb to the root, which takes one frame at a time: the frame is let
  // go first.
  frame.Release();
  D3DXMATRIX world;
  D3DXMatrixIdentity(&world);
  // The climb starts from the identity and is given only the frame's parent to retake, so the
  // frame's own local transform is left out.
  return CFrame::ClimbWorldTransform(world, std::move(above), tryLock);
}

// The box handle hangs below the frame it lies on: the frame is taken before
// the handle, and neither is held while an ancestor is taken (the climb that
// makes the parent's world transform, the bounds of the turned frame's
// ancestors). So the frame is named under the handle's lock and both are
// taken again in that order, the handle still lying on the frame: the frame
// through a handle of its own (CFrameRetake), for a deletion may take it out
// of the world and free it while neither is held.
void CFrameHandle::PressLeftButtonDownBox(D3DXVECTOR3* direction, D3DXMATRIX* view, D3DXMATRIX*, bool tryLock) {
  // The frame is named under the handle's lock, which is released when this call returns, so
  // nothing is held during the climb.
  const std::unique_ptr<CFrameRetake> frame = ParentFrameToTakeAgain(tryLock);
  if (!frame) return;
  const D3DXMATRIX parentWorld = ParentRenderWorld(*frame, tryLock);
  if (!frame->Take(kBusyFrame)) return;
  CObjectLock lock(this, tryLock);
  // Between the two takes the handle may have been deleted or moved onto another frame. Either
  // case abandons the press.
  if (IsDeleted() || m_parentFrame != frame->Get()) return;
  m_parentRenderWorld = parentWorld;
  // A singular pick matrix abandons the press, and m_dragging keeps its earlier value.
  if (!SetPickMatrix(view)) return;
  D3DXVECTOR3 point;
  CGBox::EBoxFace face;
  CGBox box;
  if (!NearerBoxCrossing(direction, tryLock, point, face, box)) return;
  // Set only when the ray actually meets the box; a miss leaves the handle not dragging.
  m_dragging = true;
  m_lastHitPoint = point;
  m_hitFace = face;
}

// Tests neither m_dragging nor the press. It works from m_lastHitPoint and m_hitFace and reuses
// the parent render world recorded at the press.
void CFrameHandle::DragBox(D3DXVECTOR3* direction, D3DXMATRIX* view, D3DXMATRIX* inverseView, bool tryLock) {
  D3DXVECTOR3 from, to, centre;
  {
    const std::unique_ptr<CFrameRetake> frame = ParentFrameToTakeAgain(tryLock);
    if (!frame || !frame->Take(kBusyFrame)) return;
    CObjectLock lock(this, tryLock);
    if (IsDeleted() || m_parentFrame != frame->Get()) return;
    // The pick matrix is rebuilt only when the view has changed since the press; a singular result
    // skips this move.
    if (*view != m_viewAtPress && !SetPickMatrix(view)) return;
    D3DXVECTOR3 point;
    CGBox::EBoxFace face;
    CGBox box;
    // A crossing on a different face from the press skips this move, but the drag continues and
    // m_lastHitPoint is left as it was.
    if (!NearerBoxCrossing(direction, tryLock, point, face, box) || face != m_hitFace) return;
    // Both points are made relative to the box centre. For example, centre (0,0,0), last point
    // (1,0,0) and new point (0,1,0) give a 90 degree turn about z.
    centre = box.GetCenterFS();
    from = m_lastHitPoint - centre;
    to = point - centre;
    m_lastHitPoint = point;
  }
  // Equal vectors would turn through zero and still rewrite the transform, so they are skipped.
  if (from != to) RotateParentFrameBox(&from, &to, centre, m_pick, view, inverseView, tryLock);
}

// Clears only the drag fields; m_lastHitPoint and m_hitFace keep their last values for the
// getters.
void CFrameHandle::ReleaseLeftButton(D3DXVECTOR3*) {
  m_dragA = m_dragB = D3DXVECTOR3(0, 0, 0);
  m_dragMatrix = kZero;
  m_dragging = false;
}

// The sphere handle takes what the box handle takes, in the same order and
// with the same climbs (the blocking locks: a job thread waits, the main
// thread tries).
void CFrameHandle::PressLeftButtonDownSphere(D3DXVECTOR3* direction, D3DXMATRIX* view, D3DXMATRIX*) {
  // Passes false to every lock, following the same sequence as PressLeftButtonDownBox but without
  // SetPickMatrix.
  const std::unique_ptr<CFrameRetake> frame = ParentFrameToTakeAgain(false);
  if (!frame) return;
  const D3DXMATRIX parentWorld = ParentRenderWorld(*frame, false);
  if (!frame->Take(kBusyFrame)) return;
  CObjectLock lock(this, false);
  if (IsDeleted() || m_parentFrame != frame->Get()) return;
  m_parentRenderWorld = parentWorld;
  D3DXVECTOR3 point;
  CGSphere sphere;
  // NearerSphereCrossing builds the pick matrix itself, so a singular matrix and a miss both end
  // the press here.
  if (!NearerSphereCrossing(direction, view, point, sphere)) return;
  m_dragging = true;
  m_lastHitPoint = point;
}

void CFrameHandle::DragSphere(D3DXVECTOR3* direction, D3DXMATRIX* view, D3DXMATRIX* inverseView) {
  D3DXVECTOR3 from, to, centre;
  {
    const std::unique_ptr<CFrameRetake> frame = ParentFrameToTakeAgain(false);
    if (!frame || !frame->Take(kBusyFrame)) return;
    CObjectLock lock(this, false);
    if (IsDeleted() || m_parentFrame != frame->Get()) return;
    D3DXVECTOR3 point;
    CGSphere sphere;
    // Each move recomputes the pick from the current view and re-reads the sphere, so the centre
    // follows the frame as it turns.
    if (!NearerSphereCrossing(direction, view, point, sphere)) return;
    centre = *sphere.GetCenterFS();
    from = m_lastHitPoint - centre;
    to = point - centre;
    m_lastHitPoint = point;
  }
  if (from != to) RotateParentFrame3(&from, &to, centre, m_pick, view, inverseView);
}

// Runs with the frame and the handle both taken by the caller, and uses m_parentFrame, which the
// caller has just checked.
void CFrameHandle::RotateParentFrame(D3DXVECTOR3* from, D3DXVECTOR3* to, D3DXVECTOR3& centre, bool tryLock) {
  D3DXVECTOR3 a, b, axis;
  D3DXVec3Normalize(&a, from);
  D3DXVec3Normalize(&b, to);
  float d = D3DXVec3Dot(&a, &b);
  // Rounding can push the dot product of unit vectors just past ±1, which is outside acos's
  // domain. For example, 1.0004 is clamped to 1, giving an angle of 0.
  if (d > 1.0f && d - 1.0f < 0.001f) d = 1.0f;
  if (d < -1.0f && -1.0f - d < 0.01f) d = -1.0f;
  const float angle = std::acos(d);
  D3DXVec3Cross(&axis, &a, &b);
  D3DXMATRIX rotation, toOrigin, back;
  // From (1,0,0) to (0,1,0) gives d = 0, an angle of π/2 and axis (0,0,1). Parallel vectors give a
  // zero axis with angle 0.
  D3DXMatrixRotationAxis(&rotation, &axis, angle);
  D3DXMatrixTranslation(&toOrigin, -centre.x, -centre.y, -centre.z);
  D3DXMatrixTranslation(&back, centre.x, centre.y, centre.z);
  // With row vectors, the current local transform applies first; the result is then moved so
  // centre sits at the origin, turned, and moved back, turning the frame about centre in its
  // parent's space.
  D3DXMATRIX m = m_parentFrame->GetTransformMatrix(tryLock) * toOrigin * rotation * back;
  m_parentFrame->SetTransformMatrix(&m, false, eReplace, false, tryLock);
}

// Every path returns true, including those where the frame or handle cannot be taken or no longer
// match.
bool CFrameHandle::RotateParentFrameBox(D3DXVECTOR3* from, D3DXVECTOR3* to, D3DXVECTOR3& centre, D3DXMATRIX&,
                                        D3DXMATRIX*, D3DXMATRIX*, bool tryLock) {
  const std::unique_ptr<CFrameRetake> frame = ParentFrameToTakeAgain(tryLock);
  if (!frame || !frame->Take(kBusyFrame)) return true;
  std::unique_ptr<CFrameRetake> above;
  {
    CObjectLock lock(this, tryLock);
    // The same re-check as in the press: a deleted handle, or one now lying on another frame,
    // leaves the frame unturned.
    if (IsDeleted() || m_parentFrame != frame->Get()) return true;
    RotateParentFrame(from, to, centre, tryLock);
    above = frame->Get()->ParentToTakeAgain();
  }
  // The bounds of the frame's ancestors climb from the frame, let go: its
  // parent, named under it, is taken again, and the frame is read only once
  // the parent still lists it.
  frame->Release();
  CFrame::ClimbAncestorsBoundingObjects(frame->Get(), std::move(above), false, false, tryLock);
  return true;
}

// The sphere path's entry point; it always passes false as tryLock.
bool CFrameHandle::RotateParentFrame3(D3DXVECTOR3* from, D3DXVECTOR3* to, D3DXVECTOR3& centre, D3DXMATRIX& pick,
                                      D3DXMATRIX* view, D3DXMATRIX* inverseView) {
  return RotateParentFrameBox(from, to, centre, pick, view, inverseView, false);
}

// ---------------------------------------------------------------------------
// Drawing

HRESULT CFrameHandle::Render(IDirect3DDevice8* device, D3DXMATRIX* parentWorld, int opaque, int blended,
                             CCameraFrame* camera, D3DXMATRIX* view, CDXDoc* doc, bool tryLock) {
  DWORD zbias = 0;
  device->GetRenderState(D3DRS_ZBIAS, &zbias);
  // A bias of 5 over the saved value lets the handle's surfaces win depth ties with those of the
  // frame it lies on.
  device->SetRenderState(D3DRS_ZBIAS, 5);
  HRESULT result = S_OK;
  try {
    result = CFrame::Render(device, parentWorld, opaque, blended, camera, view, doc, tryLock);
  } catch (...) {
    // Restores the saved bias before rethrowing, so a throwing frame render does not leave the
    // bias on the device for later drawing.
    device->SetRenderState(D3DRS_ZBIAS, zbias);
    throw;
  }
  device->SetRenderState(D3DRS_ZBIAS, zbias);
  // Every failure code collapses to E_FAIL, while success codes such as S_OK pass through
  // unchanged.
  return FAILED(result) ? E_FAIL : result;
}

// Calls the lock-taking overload with tryLock set to true.
HRESULT CFrameHandle::Render(IDirect3DDevice8* device, D3DXMATRIX* parentWorld, int opaque, int blended,
                             CCameraFrame* camera, D3DXMATRIX* view, CDXDoc* doc) {
  return Render(device, parentWorld, opaque, blended, camera, view, doc, true);
}
