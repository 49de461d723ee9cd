// CCameraFrame: navigation by keys, the collision push, view-all, the empty
// place for a new frame and the metrics texts of the view-all frame.
#include <dxwrendersurface.h>
#include <objectlock.h>
#include <qorcommon.h>

#include <algorithm>
#include <cmath>

#include "cameraframe.h"

namespace {

D3DXMATRIX Translation(const D3DXVECTOR3& v) {
  D3DXMATRIX t;
  D3DXMatrixTranslation(&t, v.x, v.y, v.z);
  return t;
}

D3DXVECTOR3 Normalized(const D3DXVECTOR3& v) {
  D3DXVECTOR3 out;
  D3DXVec3Normalize(&out, &v);
  return out;
}

// The frames beside the camera below its parent: neither the camera nor a
// bounding-object frame. The parent's lock, which guards its list, is held
// for the whole walk, as every walk over a frame's entries holds it: a
// deletion of a sibling (another job's) cannot free the entry that the walk
// goes on to while visit waits for a sibling's lock.
template <class Visit>
void ForEachSibling(CFrame* parent, CFrame* camera, Visit visit) {
  if (!parent) return;
  CObjectLock lock(parent, false);
  if (parent->IsDeleted()) return;
  POSITION pos = parent->GetChildHeadPosition();
  while (CFrame* child = parent->GetNextFrame(pos, false, false)) {
    if (child == camera || child->GetFrameType() == CFrame::eBoundingObjectFrame) continue;
    if (!visit(child)) return;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Keys

void CCameraFrame::PressMoveForwardKey(bool tryLock) {
  CObjectLock lock(this, tryLock);
  if (IsDeleted() || !m_motion) return;
  m_forwardKey = eKeyHeld;
  if (m_motion->IsMoving() == eNotMoving)
    m_motion->StartMovingForward();
  else if (m_motion->IsMoving() == eMovingBackward)
    m_motion->SetLinearAccelerationStatus(eDecelerating);
}

void CCameraFrame::PressMoveBackwardKey(bool tryLock) {
  CObjectLock lock(this, tryLock);
  if (IsDeleted() || !m_motion) return;
  m_backwardKey = eKeyHeld;
  if (m_motion->IsMoving() == eNotMoving)
    m_motion->StartMovingBackward();
  else if (m_motion->IsMoving() == eMovingForward)
    m_motion->SetLinearAccelerationStatus(eDecelerating);
}

void CCameraFrame::PressRotateClockwiseKey(bool tryLock) {
  CObjectLock lock(this, tryLock);
  if (IsDeleted() || !m_motion) return;
  m_clockwiseKey = eKeyHeld;
  if (m_motion->IsRotating() == eNotRotating)
    m_motion->StartRotatingClockwise();
  else if (m_motion->IsRotating() == eRotatingCounterclockwise)
    m_motion->SetRotationAccelerationStatus(eDecelerating);
}

void CCameraFrame::PressRotateCounterlockwiseKey(bool tryLock) {
  CObjectLock lock(this, tryLock);
  if (IsDeleted() || !m_motion) return;
  m_counterclockwiseKey = eKeyHeld;
  if (m_motion->IsRotating() == eNotRotating)
    m_motion->StartRotatingCounterclockwise();
  else if (m_motion->IsRotating() == eRotatingClockwise)
    m_motion->SetRotationAccelerationStatus(eDecelerating);
}

void CCameraFrame::ReleaseMoveForwardKey(bool tryLock) {
  CObjectLock lock(this, tryLock);
  if (IsDeleted() || !m_motion) return;
  m_forwardKey = eKeyReleased;
  if (m_backwardKey != eKeyHeld) {
    m_motion->StopMoving();
  } else if (m_motion->IsMoving() == eMovingBackward) {
    m_motion->SetLinearAccelerationStatus(eAccelerating);
  } else if (m_motion->IsMoving() == eMovingForward) {
    m_motion->StopMoving();
    m_motion->StartMovingBackward();
  }
}

void CCameraFrame::ReleaseMoveBackwardKey(bool tryLock) {
  CObjectLock lock(this, tryLock);
  if (IsDeleted() || !m_motion) return;
  m_backwardKey = eKeyReleased;
  if (m_forwardKey != eKeyHeld) {
    m_motion->StopMoving();
  } else if (m_motion->IsMoving() == eMovingForward) {
    m_motion->SetLinearAccelerationStatus(eAccelerating);
  } else if (m_motion->IsMoving() == eMovingBackward) {
    m_motion->StopMoving();
    m_motion->StartMovingForward();
  }
}

void CCameraFrame::ReleaseRotateClockwiseKey(bool tryLock) {
  CObjectLock lock(this, tryLock);
  if (IsDeleted() || !m_motion) return;
  m_clockwiseKey = eKeyReleased;
  if (m_counterclockwiseKey != eKeyHeld) {
    m_motion->StopRotating();
  } else if (m_motion->IsRotating() == eRotatingCounterclockwise) {
    m_motion->SetRotationAccelerationStatus(eAccelerating);
  } else if (m_motion->IsRotating() == eRotatingClockwise) {
    m_motion->StopRotating();
    m_motion->StartRotatingCounterclockwise();
  }
}

void CCameraFrame::ReleaseRotateCounterclockwiseKey(bool tryLock) {
  CObjectLock lock(this, tryLock);
  if (IsDeleted() || !m_motion) return;
  m_counterclockwiseKey = eKeyReleased;
  if (m_clockwiseKey != eKeyHeld) {
    m_motion->StopRotating();
  } else if (m_motion->IsRotating() == eRotatingClockwise) {
    m_motion->SetRotationAccelerationStatus(eAccelerating);
  } else if (m_motion->IsRotating() == eRotatingCounterclockwise) {
    m_motion->StopRotating();
    m_motion->StartRotatingClockwise();
  }
}

// ---------------------------------------------------------------------------
// Motion

void CCameraFrame::Animate(bool tryLock) {
  if (!m_motion) return;
  if (m_motion->IsRotating() == eRotatingCounterclockwise)
    RotateCounterclockwise(tryLock);
  else if (m_motion->IsRotating() == eRotatingClockwise)
    RotateClockwise(tryLock);
  if (m_motion->IsMoving() == eMovingForward)
    MoveForward(tryLock);
  else if (m_motion->IsMoving() == eMovingBackward)
    MoveBackward(tryLock);
}

void CCameraFrame::MoveForward(bool tryLock) {
  if (!m_motion) return;
  if (m_motion->IsMoving() == eMovingBackward) m_motion->StopMoving();
  if (m_motion->IsMoving() == eNotMoving) m_motion->StartMovingForward();
  if (m_motion->IsMoving() != eMovingForward) return;
  D3DXMATRIX current = GetTransformMatrix(tryLock), moved = current;
  m_motion->Move(&moved, &current);
  SetTransformMatrix(&moved, false, tryLock);
}

void CCameraFrame::MoveBackward(bool tryLock) {
  if (!m_motion) return;
  if (m_motion->IsMoving() == eMovingForward) m_motion->StopMoving();
  if (m_motion->IsMoving() == eNotMoving) m_motion->StartMovingBackward();
  if (m_motion->IsMoving() != eMovingBackward) return;
  D3DXMATRIX current = GetTransformMatrix(tryLock), moved = current;
  m_motion->Move(&moved, &current);
  SetTransformMatrix(&moved, false, tryLock);
}

void CCameraFrame::RotateClockwise(bool tryLock) {
  if (!m_motion) return;
  if (m_motion->IsRotating() == eRotatingCounterclockwise) m_motion->StopRotating();
  if (m_motion->IsRotating() == eNotRotating) m_motion->StartRotatingClockwise();
  if (m_motion->IsRotating() != eRotatingClockwise) return;
  D3DXMATRIX current = GetTransformMatrix(tryLock), turned = current;
  D3DXVECTOR3 eye = ComputeEyePointPFS(tryLock);
  m_motion->Rotate(&turned, &current, &eye);
  SetTransformMatrix(&turned, false, tryLock);
}

void CCameraFrame::RotateCounterclockwise(bool tryLock) {
  if (!m_motion) return;
  if (m_motion->IsRotating() == eRotatingClockwise) m_motion->StopRotating();
  if (m_motion->IsRotating() == eNotRotating) m_motion->StartRotatingCounterclockwise();
  if (m_motion->IsRotating() != eRotatingCounterclockwise) return;
  D3DXMATRIX current = GetTransformMatrix(tryLock), turned = current;
  D3DXVECTOR3 eye = ComputeEyePointPFS(tryLock);
  m_motion->Rotate(&turned, &current, &eye);
  SetTransformMatrix(&turned, false, tryLock);
}

void CCameraFrame::SetCameraMovingProperties(bool tryLock) {
  // Parent before child: the parent is named under the camera's lock, the
  // camera let go, and the two taken in tree order.
  CFrame* parent = nullptr;
  {
    CObjectLock lock(this, tryLock);
    if (IsDeleted() || !m_motion || !GetViewingFrustum()) return;
    parent = GetParentRenderFrame();
  }
  if (!parent) throw "\nError: Null parent frame.";
  CObjectLock parentLock(parent, tryLock);
  if (parent->IsDeleted()) return;
  CObjectLock lock(this, tryLock);
  // The camera may have moved or gone meanwhile.
  if (IsDeleted() || !m_motion || !GetViewingFrustum() || GetParentRenderFrame() != parent) return;
  const float farPlane = GetViewingFrustum()->GetFarPlane(), nearPlane = GetViewingFrustum()->GetNearPlane();
  m_motion->SetMaxLinearVelocity((farPlane - nearPlane) / 2);
  m_motion->SetLinearAcceleration((farPlane - nearPlane) / 4);
  m_motion->SetMaxRotationVelocity(31.415928f);
  m_motion->SetRotationAcceleration(31.415928f / 5);
}

void CCameraFrame::SetCameraMovingMode(CMovingObject::EMovingMode mode, bool tryLock) {
  CObjectLock lock(this, tryLock);
  if (!IsDeleted() && m_motion) m_motion->SetMovingMode(mode);
}

CMovingObject::EMovingMode CCameraFrame::GetCameraMovingMode(bool tryLock) {
  CObjectLock lock(this, tryLock);
  if (IsDeleted() || !m_motion) return CMovingObject::eForwardBackward;
  return m_motion->GetMovingMode();
}

// ---------------------------------------------------------------------------
// Collision

D3DXMATRIX CCameraFrame::PushCollidingObjects(D3DXMATRIX* from, D3DXMATRIX* to) {
  CGSphere moving = ConvertBoundingSpherePFS(from, false);
  if (moving.IsZeroSizeSphere()) return *to;
  D3DXVECTOR3 target = GetCenterPFS(to);
  // A frame in the way is moved while the walk holds the parent, so that no
  // deletion frees it meanwhile: setting its transform takes that frame
  // alone. The bounds' climb takes the parent's ancestors, which the walk
  // must not wait for while it holds the parent (the world's transforms hold
  // them while they wait for the parent): it comes once the walk has let the
  // parent go, from the camera, whose first step merges the moved frames into
  // the parent's bounds.
  bool pushed = false;
  ForEachSibling(GetParentRenderFrame(), this, [&](CFrame* other) {
    CGSphere sphere = other->ConvertBoundingSpherePFS(other->GetInitialFrameTransform(), false);
    D3DXVECTOR3 otherTarget = other->GetCenterPFS(nullptr);
    D3DXVECTOR3 c1, c2, contact;
    if (moving.GetSphereSphereCollision(&sphere, &target, &otherTarget, &c1, &c2, &contact)) {
      const D3DXVECTOR3 travel = target - *moving.GetCenterFS();
      const float push = D3DXVec3Length(&travel) + moving.GetRadiusFS() / 10;
      const D3DXVECTOR3 newCentre = c2 + Normalized(c2 - c1) * push;
      D3DXMATRIX m = other->GetTransformMatrix(false) * Translation(newCentre - otherTarget);
      other->SetTransformMatrix(&m, false, eReplace, false, false);
      pushed = true;
    }
    return true;
  });
  if (pushed) ComputeAncestorsBoundingObjects(false, false, false);
  return *to;
}

// ---------------------------------------------------------------------------
// View-all and placement

float CCameraFrame::ComputeViewAllDistance(float radius) const {
  CViewingFrustum* frustum = GetViewingFrustum();
  if (radius == 0 || !frustum) return 0;
  // The sphere's outline touches the field's edges: the eye stands outside
  // the sphere, and nothing of it is cut off.
  return radius / std::sin(std::min(frustum->GetHorizontalFOV(), frustum->GetVerticalFOV()) / 2);
}

float CCameraFrame::ComputeNearPlaneRotationSphereRadiusPFS() const {
  CViewingFrustum* frustum = GetViewingFrustum();
  if (!frustum) return 0;
  const float n = frustum->GetNearPlane();
  return std::max(n / std::cos(frustum->GetHorizontalFOV() / 2), n / std::cos(frustum->GetVerticalFOV() / 2));
}

float CCameraFrame::ComputeSiblingViewAllDistancePFS(CFrame* frame) {
  const float r = frame->ConvertBoundingSpherePFS(nullptr, false).GetRadiusFS();
  float d = ComputeViewAllDistance(r);
  const float sweep = ComputeNearPlaneRotationSphereRadiusPFS();
  if (d - r <= sweep) d = r + sweep;
  return d;
}

bool CCameraFrame::ViewAllFrame2(CFrame* framed, bool tryLock) {
  CObjectLock lock(this, tryLock);
  if (IsDeleted()) return true;
  CFrame* frame = framed ? framed : GetParentRenderFrame();
  if (!frame) return true;
  // The frame may be the camera's parent, and the placement climbs to the
  // ancestors: parent before child, so the camera is let go first.
  lock.Release();
  CGSphere sphere;
  {
    CObjectLock frameLock(frame, tryLock);
    if (frame->IsDeleted()) return true;
    sphere = frame->ConvertBoundingSpherePFS(nullptr, tryLock);
  }
  const float r = sphere.GetRadiusFS();
  D3DXMATRIX m;
  {
    // The frustum changes under the camera's lock when another job sets the
    // depth: the camera is taken again for its own steps.
    CObjectLock again(this, tryLock);
    if (IsDeleted()) return true;
    float d = ComputeViewAllDistance(r);
    const float clearance = GetNearPlane() - (d - r);
    if (clearance > 0) d += clearance;
    const D3DXVECTOR3 eye = *sphere.GetCenterFS() - Normalized(ComputeLookVectorPFS(tryLock)) * d;
    m = GetTransformMatrix(tryLock) * Translation(eye - ComputeEyePointPFS(tryLock));
  }
  SetTransformMatrix(&m, false, tryLock);
  TakeFraming(framed, tryLock);
  return true;
}

bool CCameraFrame::StandsFramed(CFrame** framed, bool tryLock) {
  CObjectLock lock(this, tryLock);
  if (IsDeleted() || !m_framed || GetTransformMatrix(tryLock) != m_framedPlacement) return false;
  // A frame that the camera no longer names may be gone.
  if (m_framedFrame && m_framedFrame != m_viewAllFrame) return false;
  *framed = m_framedFrame;
  return true;
}

void CCameraFrame::TakeFraming(CFrame* framed, bool tryLock) {
  CObjectLock lock(this, tryLock);
  if (IsDeleted()) return;
  m_framed = true;
  m_framedFrame = framed;
  m_framedPlacement = GetTransformMatrix(tryLock);
}

bool CCameraFrame::ReframeAfterResize(bool tryLock) {
  CObjectLock lock(this, tryLock);
  CFrame* framed = nullptr;
  return StandsFramed(&framed, tryLock) && ViewAllFrame2(framed, tryLock);
}

D3DXVECTOR3 CCameraFrame::FindEmptyPositionPFS(float radius) {
  // The camera's own state under its lock (another job may set its depth),
  // let go before the walk over its siblings takes the parent (parent
  // before child).
  D3DXVECTOR3 look, p;
  {
    CObjectLock lock(this, false);
    const float start = std::max(GetNearPlane(), ComputeViewAllDistance(radius));
    look = Normalized(ComputeLookVectorPFS(false));
    p = ComputeEyePointPFS(false) + look * start;
  }
  // A radius of 0 never leaves a sphere it starts in: the walk is bounded.
  for (int step = 0; step < 10000; ++step) {
    bool overlaps = false;
    ForEachSibling(GetParentRenderFrame(), this, [&](CFrame* other) {
      CGSphere sphere = other->ConvertBoundingSpherePFS(nullptr, false);
      const D3DXVECTOR3 between = *sphere.GetCenterFS() - p;
      // A sibling without extent counts too, at its sphere's centre.
      overlaps = sphere.GetRadiusFS() + radius > D3DXVec3Length(&between);
      return !overlaps;
    });
    if (!overlaps || radius <= 0) break;
    p += look * (3 * radius);
  }
  return p;
}

namespace {

D3DXVECTOR3 CarriedDirection(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
  D3DXVECTOR3 out;
  D3DXVec3TransformNormal(&out, &v, &m);
  return out;
}

}  // namespace

bool CCameraFrame::AddFrameFacingCamera(CFrame* frame) {
  D3DXMATRIX m0 = frame->GetTransformMatrix(false);
  CFrame* parent = GetParentRenderFrame();
  if (!parent || frame->GetRadiusWS(&m0, false) == 0) {
    DEBUG_TRACE("\nInfo: Cannot add an empty frame in front of the camera.");
    return false;
  }
  if (!parent->AddChildRenderFrame(eOwnedChild, frame, false)) return false;
  D3DXVECTOR3 centre;
  D3DXVec3TransformCoord(&centre, frame->GetCenterFS(), &m0);
  const CGBox* box = frame->GetBoundingBox();
  const D3DXVECTOR3 front = CarriedDirection(box->GetFrontFaceNormalFS(), m0);
  const D3DXVECTOR3 top = CarriedDirection(box->GetTopFaceNormalFS(), m0);
  D3DXVECTOR3 eye, look, up;
  {
    CObjectLock lock(this, false);
    eye = ComputeEyePointPFS(false);
    look = ComputeLookVectorPFS(false);
    up = ComputeUpVectorPFS(false);
  }
  const D3DXVECTOR3 towardsCamera = -look;
  D3DXMATRIX rotation;
  GetRotationTransform(&rotation, &front, &top, &towardsCamera, &up);
  const float distance = ComputeSiblingViewAllDistancePFS(frame);
  const D3DXVECTOR3 target = eye + look * (distance / D3DXVec3Length(&look));
  D3DXMATRIX m = m0 * Translation(-centre) * rotation * Translation(target);
  frame->SetTransformMatrix(&m, true, eReplace, true, false);
  return true;
}

bool CCameraFrame::MoveFrameNextToSibling(CFrame* frame, CFrame* sibling) {
  CGBox box = frame->ConvertBoundingBoxPFS(nullptr, false);
  CGSphere sphere;
  box.ComputeBoundingSphere(&sphere, false);
  const float r1 = sphere.GetRadiusFS();
  if (r1 == 0) {
    DEBUG_TRACE("\nInfo: Cannot add an empty frame in front of the camera.");
    return false;
  }
  CGSphere other = sibling->ConvertBoundingSpherePFS(nullptr, false);
  const float r2 = other.GetRadiusFS();
  const D3DXVECTOR3 c2 = *other.GetCenterFS();
  D3DXVECTOR3 look, up;
  {
    CObjectLock lock(this, false);
    look = ComputeLookVectorPFS(false);
    up = ComputeUpVectorPFS(false);
  }
  D3DXVECTOR3 right;
  D3DXVec3Cross(&right, &up, &look);
  const D3DXVECTOR3 front = box.GetFrontFaceNormalFS(), top = box.GetTopFaceNormalFS();
  const D3DXVECTOR3 towardsCamera = -look;
  D3DXMATRIX rotation;
  GetRotationTransform(&rotation, &front, &top, &towardsCamera, &up);
  D3DXMATRIX m = Translation(-box.GetCenterFS()) * rotation * Translation(c2) *
                 Translation(right * ((r1 + r2) / D3DXVec3Length(&right)));
  frame->SetTransformMatrix(&m, true, eApplyAfter, true, false);
  return true;
}

bool CCameraFrame::GetViewAllFrameMetrics(CString& triangles, CString& vertices, CString& kind, CString& percent,
                                          bool tryLock) {
  triangles.Empty();
  vertices.Empty();
  kind.Empty();
  percent.Empty();
  CObjectLock lock(this, tryLock);
  if (IsDeleted()) return true;
  CFrame* const frame = m_viewAllFrame;
  if (!frame) return false;
  const DWORD active = frame->GetActiveTrianglesCount(tryLock);
  const DWORD original = frame->GetOriginalTrianglesCount(tryLock);
  triangles.Format("%u triangles", static_cast<unsigned>(active));
  vertices.Format("%u vertices", static_cast<unsigned>(frame->GetActiveVerticesCount(tryLock)));
  switch (frame->GetFrameType()) {
    case eDXMeshFrame: kind = "RMMesh"; break;
    case eDXPMeshFrame: kind = "PMesh"; break;
    case eConnectivityMeshFrame: kind = "CMesh"; break;
    default: break;
  }
  if (original != 0)
    percent.Format("%.1f%% of Original", static_cast<double>(active) * 100.0 / static_cast<double>(original));
  return true;
}
