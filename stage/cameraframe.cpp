// CCameraFrame: life cycle, vectors, placement, view transform, projection
// depth, pick rays, render surface and the drawing of the world.
#include "cameraframe.h"

#include <basemesh.h>
#include <dx_mutex.h>
#include <dxwindoweddevice.h>
#include <dxwrendersurface.h>
#include <mesh.h>
#include <objectlock.h>
#include <qorcommon.h>
#include <simpleshape.h>
#include <xfiledatalist.h>

#include <cmath>
#include <memory>

#include "dynamicworldboundaryframe.h"
#include "rootrenderframe.h"

namespace {

// π/2 radians, the field of view that SetFrustumFOVs gives the frustum and uses for its depth.
constexpr float kQuarterTurn = 1.5707964f;

D3DXMATRIX Identity() {
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  return m;
}

D3DXMATRIX Translation(const D3DXVECTOR3& v) {
  D3DXMATRIX t;
  D3DXMatrixTranslation(&t, v.x, v.y, v.z);
  return t;
}

}  // namespace

// In model space the eye sits at the origin, looks toward +z and has +y up. The frame's transform
// places all three.
const D3DXVECTOR3 CCameraFrame::m_vCameraEyePointMS(0, 0, 0);
const D3DXVECTOR3 CCameraFrame::m_vCameraLookAtPointMS(0, 0, 1);
const D3DXVECTOR3 CCameraFrame::m_vCameraUpMS(0, 1, 0);

// ---------------------------------------------------------------------------
// Life cycle

CCameraFrame::CCameraFrame() : m_motion(nullptr), m_pdxwRenderSurface(nullptr) { ClearContent(); }

CCameraFrame::~CCameraFrame() {
  BeginTeardown();
  DestroyContent(false);
}

// Resets every field without freeing anything, so DestroyContent frees the motion and surface
// first. m_used starts false, so Render draws nothing until it is set.
void CCameraFrame::ClearContent() {
  CFrame::ClearContent();
  m_motion = nullptr;
  m_forwardKey = m_backwardKey = m_clockwiseKey = m_counterclockwiseKey = eKeyNeverPressed;
  m_pdxwRenderSurface = nullptr;
  m_nearPlaneDivisor = 0;
  m_shrink = 1.0f;
  m_collision = false;
  m_world = nullptr;
  m_lastMousePoint = POINT{0, 0};
  m_used = false;
  m_surfaceReady = false;
  m_viewAllFrame = nullptr;
  m_framed = false;
  m_framedFrame = nullptr;
  m_framedPlacement = Identity();
  m_renderView = Identity();
  m_grabWorld = m_grabView = m_grabInverseView = D3DXMATRIX(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

// Throws a message string on most failures, but returns false when the render surface cannot be
// made and returns true at once on a deleted camera. The unnamed bool is ignored. Without a
// parent, the world's content frame is used, and one of the two is required.
bool CCameraFrame::Initialize(D3DXVECTOR3* eye, D3DXVECTOR3* lookAt, D3DXVECTOR3* up, bool, float maxSpeed,
                              float acceleration, float maxAngularSpeed, float angularAcceleration,
                              CXFileDataList* world, HWND window, CFrame* parent, float nearPlaneDivisor,
                              bool tryLock) {
  CObjectLock lock(this, tryLock);
  if (IsDeleted()) return true;
  if (!DestroyContent(false)) throw "Error: DestroyContent() failed.";
  CString name("CameraFrame");
  SetUniqueName(name);
  if (FAILED(CFrame::Initialize(nullptr, const_cast<char*>(static_cast<const char*>(name)), eCameraFrame, tryLock)))
    throw "\nError: CFrame::Initialize() failed in CCameraFrame::Initialize().";
  SetPickableCapability(true);
  // The surface is made before the camera joins a parent or registers with the world, so a failure
  // here leaves it in neither.
  if (!CreateRenderSurface(window)) return false;
  m_world = world;
  m_nearPlaneDivisor = nearPlaneDivisor;
  if (!parent && world) parent = world->GetWorldContentFrame();
  if (!parent) throw "\nError: Null parent frame.";
  {
    CObjectLock parentLock(parent, tryLock);
    // A parent that a deletion has marked takes no camera.
    if (!parent->AddChildObject(eOwnedChild, this, tryLock)) throw "\nError: The parent frame is deleted.";
    if (world) world->RegisterCameraFrame(this);
  }
  // m_motion must exist before the placement below, because SetTransformMatrix ends in
  // RenewMotionOrientation, which does nothing without it.
  m_motion = new CMovingObject;
  D3DXVECTOR3 orientation = *lookAt - *eye;
  m_motion->Initialize(&orientation, up, maxSpeed, acceleration, maxAngularSpeed, angularAcceleration, tryLock);
  ScaleCameraMeshFrame(parent, 5);
  SetTransformMatrix(eye, lookAt, up, true, tryLock);
  BuildRenderFrameHierarchy(parent, tryLock);
  ComputeBoundingObjectsHierarchy(false, false, tryLock);
  // The camera is let go before the ancestors' bounds and the frustum are worked out, since those
  // steps lock the boundary before the camera.
  lock.Release();
  ComputeAncestorsBoundingObjects(false, false, tryLock);
  SetFrustumFOVs(tryLock);
  m_collision = false;
  return true;
}

// Frees the motion, leaves the world and drops the surface before CFrame::DestroyContent, then
// resets the fields. The flag is ignored, and the result is always true.
bool CCameraFrame::DestroyContent(bool) {
  CObjectLock lock(this, IsMainThread());
  delete m_motion;
  m_motion = nullptr;
  if (m_world) m_world->UnregisterCameraFrame(this);
  DestroyRenderSurface();
  CFrame::DestroyContent(IsMainThread());
  ClearContent();
  return true;
}

// ---------------------------------------------------------------------------
// Accessors

CRootRenderFrame* CCameraFrame::GetWorldRenderFrame() const { return m_world ? m_world->GetRenderFrame() : nullptr; }

// Null until a render surface exists; GetProjectionMatrix and GetNearPlane then give null and 0.
CViewingFrustum* CCameraFrame::GetViewingFrustum() const {
  return m_pdxwRenderSurface ? m_pdxwRenderSurface->GetViewingFrustum() : nullptr;
}

D3DMATRIX* CCameraFrame::GetProjectionMatrix() const {
  CViewingFrustum* frustum = GetViewingFrustum();
  return frustum ? frustum->GetProjectionMatrix() : nullptr;
}

float CCameraFrame::GetNearPlane() const {
  CViewingFrustum* frustum = GetViewingFrustum();
  return frustum ? frustum->GetNearPlane() : 0.0f;
}

// ---------------------------------------------------------------------------
// Vectors

D3DXVECTOR3 CCameraFrame::ComputeEyePointPFS(bool tryLock) {
  // The frame's own transform is applied as a point, so its translation counts.
  const D3DXMATRIX m = GetTransformMatrix(tryLock);
  D3DXVECTOR3 out;
  D3DXVec3TransformCoord(&out, &m_vCameraEyePointMS, &m);
  return out;
}

D3DXVECTOR3 CCameraFrame::ComputeLookAtPointPFS() {
  const D3DXMATRIX m = GetTransformMatrix(false);
  D3DXVECTOR3 out;
  D3DXVec3TransformCoord(&out, &m_vCameraLookAtPointMS, &m);
  return out;
}

D3DXVECTOR3 CCameraFrame::ComputeLookVectorPFS(bool tryLock) {
  const D3DXMATRIX m = GetTransformMatrix(tryLock);
  const D3DXVECTOR3 look = GetLookVectorMS();
  D3DXVECTOR3 out;
  // TransformNormal drops translation, so the look and up vectors come out as directions only.
  D3DXVec3TransformNormal(&out, &look, &m);
  return out;
}

D3DXVECTOR3 CCameraFrame::ComputeUpVectorPFS(bool tryLock) {
  const D3DXMATRIX m = GetTransformMatrix(tryLock);
  D3DXVECTOR3 out;
  D3DXVec3TransformNormal(&out, &m_vCameraUpMS, &m);
  return out;
}

D3DXVECTOR3 CCameraFrame::ComputeEyePointWS() {
  // Uses ComputeWorldTransform rather than the frame's own transform.
  const D3DXMATRIX m = ComputeWorldTransform(false);
  D3DXVECTOR3 out;
  D3DXVec3TransformCoord(&out, &m_vCameraEyePointMS, &m);
  return out;
}

D3DXVECTOR3 CCameraFrame::ComputeLookVectorWS() {
  const D3DXMATRIX m = ComputeWorldTransform(false);
  const D3DXVECTOR3 look = GetLookVectorMS();
  D3DXVECTOR3 out;
  D3DXVec3TransformNormal(&out, &look, &m);
  return out;
}

// ---------------------------------------------------------------------------
// Placement

void CCameraFrame::SetTransformMatrix(D3DXMATRIX* m, bool setInitial, bool tryLock) {
  D3DXMATRIX placed = *m;
  // With collision on, PushCollidingObjects gets a start matrix and m, and its result is the
  // placement used. The start is m itself when setting the initial transform, else the stored
  // initial transform.
  if (m_collision) {
    D3DXMATRIX from = setInitial ? *m : *GetInitialFrameTransform();
    placed = PushCollidingObjects(&from, m);
  }
  CFrame::SetTransformMatrix(&placed, setInitial, eReplace, true, tryLock);
  // Every placement renews the motion's orientation, so later moves follow the new look and up.
  RenewMotionOrientation(tryLock);
}

void CCameraFrame::RenewMotionOrientation(bool tryLock) {
  // Under the camera's lock: two jobs may place the camera at once.
  CObjectLock lock(this, tryLock);
  if (IsDeleted() || !m_motion) return;
  D3DXVECTOR3 up = ComputeUpVectorPFS(tryLock);
  // In eUpDown mode the motion follows the up vector, otherwise the look vector. The rotation axis
  // is the up vector in both cases.
  D3DXVECTOR3 orientation = m_motion->GetMovingMode() == CMovingObject::eUpDown ? up : ComputeLookVectorPFS(tryLock);
  m_motion->SetCurrentOrientation(&orientation);
  m_motion->SetRotationAxis(&up);
}

// The rotation turns the model look and up onto lookAt - eye and up, then the move takes the model
// eye to eye. Eye (0,0,-5) looking at the origin with up +y gives no rotation and a move of
// (0,0,-5).
void CCameraFrame::SetTransformMatrix(const D3DXVECTOR3* eye, const D3DXVECTOR3* lookAt, const D3DXVECTOR3* up,
                                      bool setInitial, bool tryLock) {
  const D3DXVECTOR3 look = GetLookVectorMS();
  const D3DXVECTOR3 newLook = *lookAt - *eye;
  D3DXMATRIX rotation;
  GetRotationTransform(&rotation, &look, &m_vCameraUpMS, &newLook, up);
  D3DXMATRIX m = rotation * Translation(*eye - m_vCameraEyePointMS);
  SetTransformMatrix(&m, setInitial, tryLock);
}

void CCameraFrame::SetTransformMatrix(CCameraFrame* other, bool setInitial, bool tryLock) {
  CObjectLock lock(this, tryLock);
  if (IsDeleted()) return;
  // The other camera's transform and framing are read before this camera is placed.
  D3DXMATRIX m = other->GetTransformMatrix(tryLock);
  CFrame* framed = nullptr;
  const bool otherFramed = other->StandsFramed(&framed, tryLock);
  SetTransformMatrix(&m, setInitial, tryLock);
  // The other camera's framing comes along, so this one follows its own
  // view's size.
  if (otherFramed) {
    m_viewAllFrame = other->GetViewAllFrame();
    TakeFraming(framed, tryLock);
  }
}

// ---------------------------------------------------------------------------
// View transform

D3DXMATRIX CCameraFrame::ComputeViewTransform(D3DXMATRIX* world, bool tryLock) {
  CObjectLock lock(this, tryLock);
  // A deleted camera shows nothing: its view is left as the identity.
  if (IsDeleted()) return Identity();
  // The eye and look-at point are moved as points and up as a direction through the passed-in
  // world, then D3DXMatrixLookAtLH builds a left-handed view.
  D3DXVECTOR3 eye, at, up;
  D3DXVec3TransformCoord(&eye, &m_vCameraEyePointMS, world);
  D3DXVec3TransformCoord(&at, &m_vCameraLookAtPointMS, world);
  D3DXVec3TransformNormal(&up, &m_vCameraUpMS, world);
  D3DXMATRIX view;
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  return view;
}

D3DXMATRIX CCameraFrame::ComputeInverseViewTransform(D3DXMATRIX* view) { return ComputeInverseTransform(view); }

// ---------------------------------------------------------------------------
// Projection

void CCameraFrame::ComputeFrustumDepth(float fov, float* nearPlane, float* farPlane, bool tryLock) {
  // The boundary is an ancestor: it is read with the camera let go, so that
  // every lock is taken parent before child.
  CDynamicWorldBoundaryFrame* boundary = nullptr;
  {
    CObjectLock lock(this, tryLock);
    if (IsDeleted()) return;
    boundary = GetFirstAncestorBoundaryFrame();
    if (!boundary && m_world) boundary = m_world->GetWorldBoundaryFrame();
  }
  *nearPlane = *farPlane = 0;
  float radius = 0;
  if (boundary) {
    CObjectLock boundaryLock(boundary, tryLock);
    if (boundary->IsDeleted()) return;
    radius = boundary->GetRadiusFS();
  }
  CObjectLock lock(this, tryLock);
  if (IsDeleted()) return;
  // No boundary, or one of radius 0, gives the fixed range 0.1 to 1.
  if (radius == 0) {
    *nearPlane = 0.1f;
    *farPlane = 1.0f;
    return;
  }
  // q is the distance at which a sphere of that radius just fills the field of view. With fov π/2
  // the tangent is 1, so radius 10 gives q 10 and far 20. A divisor of 1000 gives near 0.02, and
  // shrink 2 halves these to 10 and 0.01. Shrink 0 keeps far 20 and sets near to q / 100, which is
  // 0.1.
  const float q = radius / std::tan(fov / 2);
  *farPlane = q + radius;
  if (m_shrink != 0) {
    *nearPlane = m_nearPlaneDivisor != 0 ? *farPlane / m_nearPlaneDivisor : 0.0f;
    *farPlane /= m_shrink;
    *nearPlane /= m_shrink;
  } else {
    *nearPlane = q / 100;
  }
}

void CCameraFrame::SetFrustumFOVs(bool tryLock) {
  float nearPlane = 0, farPlane = 0;
  ComputeFrustumDepth(kQuarterTurn, &nearPlane, &farPlane, tryLock);
  // The surface takes far before near. Speeds are renewed after each depth change, here and in
  // SetFrustumDepth.
  if (m_pdxwRenderSurface) m_pdxwRenderSurface->SetFrustumFOVs(kQuarterTurn, farPlane, nearPlane);
  SetCameraMovingProperties(tryLock);
}

// The depth and the speeds need the boundary and the parent, which are taken
// before the camera: the camera is held only for its own steps.
void CCameraFrame::SetFrustumDepth(bool tryLock) {
  float fov = 0;
  {
    CObjectLock lock(this, tryLock);
    // A camera whose set-up failed before it hung in the render hierarchy
    // (its release pending) has no depth to follow.
    if (IsDeleted() || !GetViewingFrustum() || !GetParentRenderFrame()) return;
    // Unlike SetFrustumFOVs, the depth here follows the frustum's current horizontal FOV.
    fov = GetViewingFrustum()->GetHorizontalFOV();
  }
  float nearPlane = 0, farPlane = 0;
  ComputeFrustumDepth(fov, &nearPlane, &farPlane, tryLock);
  {
    CObjectLock lock(this, tryLock);
    // Checked again, because the camera was let go while the depth was worked out and may have
    // been deleted meanwhile.
    if (IsDeleted() || !GetViewingFrustum()) return;
    m_pdxwRenderSurface->SetFrustumDepth(farPlane, nearPlane);
  }
  SetCameraMovingProperties(tryLock);
}

void CCameraFrame::SetCameraShrinkFactor(float factor, bool tryLock) {
  {
    CObjectLock lock(this, tryLock);
    if (IsDeleted()) return;
    m_shrink = factor;
  }
  // Called with the camera let go, since SetFrustumDepth takes its own locks in order.
  SetFrustumDepth(tryLock);
}

bool CCameraFrame::IsInViewFrustum(float radius, const D3DXVECTOR3* centre, const D3DXMATRIX* world) {
  CViewingFrustum* frustum = GetViewingFrustum();
  // Without a frustum, every object counts as visible.
  if (!frustum) return true;
  // Uses the view stored by the last Draw, so tests during a pass match the view being drawn.
  const D3DXMATRIX toView = *world * m_renderView;
  return frustum->IsInViewFrustum(radius, centre, &toView);
}

void CCameraFrame::ComputeMousePickRayVS(D3DXVECTOR3* direction, const POINT* point) {
  CViewingFrustum* frustum = GetViewingFrustum();
  if (!frustum) return;
  // point is in window pixels, with z and w set to 1. Undoing the viewport scaling and then the
  // projection gives a view-space direction, and the result's w is dropped. Without a frustum,
  // direction is left as it was.
  D3DXVECTOR4 v(static_cast<float>(point->x), static_cast<float>(point->y), 1, 1), scaled, out;
  D3DXVec4Transform(&scaled, &v, frustum->GetViewportScalingMatrixInverse());
  D3DXVec4Transform(&out, &scaled, frustum->GetProjectionMatrixInverse());
  *direction = D3DXVECTOR3(out.x, out.y, out.z);
}

// ---------------------------------------------------------------------------
// Render surface

bool CCameraFrame::CreateRenderSurface(HWND window) {
  // An earlier surface is freed first. If Initialize fails, the new surface is still held but
  // m_surfaceReady stays false, so Render skips it.
  DestroyRenderSurface();
  m_pdxwRenderSurface = new CDXWRenderSurface;
  if (FAILED(m_pdxwRenderSurface->Initialize(window))) {
    DEBUG_TRACE("\nError: CDXWRenderSurface::Initialize() failed  in CCameraFrame::CreateRenderSurface()");
    return false;
  }
  m_surfaceReady = true;
  return true;
}

void CCameraFrame::LeaveWorld() {
  CObjectLock lock(this, false);
  if (m_world) m_world->UnregisterCameraFrame(this);
  // Cleared after unregistering, so a later DestroyContent does not unregister again.
  m_world = nullptr;
  DestroyRenderSurface();
}

void CCameraFrame::DestroyRenderSurface() {
  // Cleared first, so Render's readiness check fails once the surface is gone.
  m_surfaceReady = false;
  delete m_pdxwRenderSurface;
  m_pdxwRenderSurface = nullptr;
}

bool CCameraFrame::SetRenderWindow(HWND window) {
  try {
    if (!m_pdxwRenderSurface || FAILED(m_pdxwRenderSurface->SetRenderWindow(window)))
      throw "\nError: m_pdxwRenderSurface->SetRenderWindow() failed.";
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return false;
  }
  return true;
}

bool CCameraFrame::ResizeRenderSurface(bool tryLock) {
  CObjectLock lock(this, tryLock);
  if (IsDeleted()) return true;
  // Not ready while resizing. A failed resize leaves it false, so Render skips the surface until a
  // later resize succeeds.
  m_surfaceReady = false;
  try {
    if (!m_pdxwRenderSurface || FAILED(m_pdxwRenderSurface->Resize()))
      throw "\nError: m_pdxwRenderSurface->Resize() failed.";
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return false;
  }
  m_surfaceReady = true;
  return true;
}

void CCameraFrame::MoveRenderSurface(bool tryLock) {
  CObjectLock lock(this, tryLock);
  if (IsDeleted() || !m_pdxwRenderSurface) return;
  m_surfaceReady = false;
  m_pdxwRenderSurface->Move();
  m_surfaceReady = true;
}

void CCameraFrame::CopyBackBuffer(bool tryLock) {
  CObjectLock lock(this, tryLock);
  if (!IsDeleted() && m_pdxwRenderSurface) m_pdxwRenderSurface->CopyBackBuffer();
}

void CCameraFrame::RestoreBackBuffer(bool tryLock) {
  CObjectLock lock(this, tryLock);
  if (!IsDeleted() && m_pdxwRenderSurface) m_pdxwRenderSurface->RestoreBackBuffer();
}

RECT CCameraFrame::GetRenderWindowRect() const {
  return m_pdxwRenderSurface ? m_pdxwRenderSurface->GetRenderWindowRect() : RECT{};
}

IDirect3DSwapChain8* CCameraFrame::GetSwapChain(bool tryLock) {
  CObjectLock lock(this, tryLock);
  if (IsDeleted() || !m_pdxwRenderSurface) return nullptr;
  return m_pdxwRenderSurface->GetSwapChain();
}

CDXWRenderSurface* CCameraFrame::GetRenderSurface(bool tryLock) {
  CObjectLock lock(this, tryLock);
  return IsDeleted() ? nullptr : m_pdxwRenderSurface;
}

HRESULT CCameraFrame::SetDeviceRenderSurface(bool tryLock) {
  CObjectLock lock(this, tryLock);
  // A deleted camera reports success; a missing device gives E_FAIL.
  if (IsDeleted()) return S_OK;
  const HRESULT hr = g_pWindowedDevice ? g_pWindowedDevice->SetRenderSurface(m_pdxwRenderSurface) : E_FAIL;
  if (FAILED(hr)) DEBUG_TRACE("Error: SetRenderSurface() failed");
  return hr;
}

// ---------------------------------------------------------------------------
// Drawing

HRESULT CCameraFrame::Render(CDXDoc* doc, bool tryLock) {
  // Returns S_OK without drawing when the camera is unused, its surface is missing or not ready,
  // or there is no render frame or device.
  if (!m_used || !m_surfaceReady || !m_pdxwRenderSurface || !m_pdxwRenderSurface->SurfaceIsReady()) return S_OK;
  CFrame* root = GetWorldRenderFrame();
  if (!root || !g_pWindowedDevice) return S_OK;
  IDirect3DDevice8* device = g_pWindowedDevice->GetD3DDevice();
  try {
    D3DXMATRIX world = ComputeWorldTransform(tryLock);
    D3DXMATRIX view = ComputeViewTransform(&world, tryLock);
    device->SetTransform(D3DTS_VIEW, &view);
    // Message strings thrown by Draw are caught below and turned into E_FAIL.
    if (FAILED(Draw(device, &view, root, doc, tryLock))) throw "Error: CCameraFrame::Draw() failed CCameraFrame::Render().";
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CCameraFrame::Draw(IDirect3DDevice8* device, D3DXMATRIX* view, CFrame* root, CDXDoc* doc, bool tryLock) {
  // Stored before drawing, so IsInViewFrustum tests against this pass's view.
  m_renderView = *view;
  D3DXMATRIX identity = Identity();
  // First pass: no blending, with depth writes on.
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  device->SetRenderState(D3DRS_ZBIAS, 0);
  if (FAILED(root->Render(device, &identity, 1, 0, this, &m_renderView, doc, tryLock)))
    throw "Error: CFrame::Render failed in CXFile::Render";
  // The second pass blends by source alpha and tests depth without writing it, so its surfaces are
  // hidden by the first pass's depth but not by each other. The states stay this way on return.
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  const HRESULT hr = root->Render(device, &identity, 0, 1, this, &m_renderView, doc, tryLock);
  if (FAILED(hr)) throw "Error: CFrame::Render failed in CXFileDataList::Render";
  return hr;
}

