/*
 * A point light kept as a scene frame, built on CDirectLightFrame. Initialize sets up the light
 * and, when asked, hangs below it a child frame holding a sphere marker that cannot be picked.
 * m_sphere only points at that sphere, which its marker frame owns, so DestroyContent, LetGoOf and
 * a failed creation just forget the pointer. SetColor recolours the marker along with the light.
 * The world-space setters change the light first, then move or turn the frame so that the marker
 * follows it.
 */
#include "pointlightframe.h"

#include <dxwindoweddevice.h>
#include <failureguard.h>
#include <materialpresets.h>
#include <qorcommon.h>
#include <simpleshape.h>

#include <memory>
#include <utility>

// Model-space pose of the frame: the light sits at the origin, looks along +z and has +y up. The
// world-space setters map these through the world transform.
const D3DXVECTOR3 CPointLightFrame::m_vLightFramePositionMS(0, 0, 0);
const D3DXVECTOR3 CPointLightFrame::m_vLightFrameDirectionMS(0, 0, 1);
const D3DXVECTOR3 CPointLightFrame::m_vLightFrameUpMS(0, 1, 0);

CPointLightFrame::~CPointLightFrame() {
  BeginTeardown();
  DestroyContent();
}

// Only the pointer is dropped; the sphere belongs to its marker frame.
void CPointLightFrame::ClearContent() { m_sphere = nullptr; }

bool CPointLightFrame::DestroyContent() {
  CDirectLightFrame::DestroyContent(false);
  ClearContent();
  return true;
}

// m_sphere is held through NotePointerHold, so it must be forgotten here when the sphere is in the
// set that goes, or it would point at a freed object.
void CPointLightFrame::LetGoOf(const CDataObjectSet& gone) {
  CDirectLightFrame::LetGoOf(gone);
  if (gone.count(m_sphere)) m_sphere = nullptr;
}

bool CPointLightFrame::Initialize(D3DLIGHT8* light, long index, bool marker, float radius, D3DMATERIAL8* material) {
  // A second Initialize first drops any earlier light and marker.
  DestroyContent();
  if (!GuardedCall([&] { CDirectLightFrame::Initialize(light, index, const_cast<char*>("PointLightFrame"), false); }))
    return false;
  // With marker false there is no sphere, so SetMaterial and SetColor only change the light.
  if (marker) CreateLightMeshFrame(radius, material);
  return true;
}

bool CPointLightFrame::CreateLightMeshFrame(float radius, D3DMATERIAL8* material) {
  // Without a material, the green glass preset is used.
  D3DMATERIAL8 glass = GreenGlassMaterial();
  if (!material) material = &glass;
  auto madeFrame = std::make_unique<CFrame>();
  CFrame* frame = madeFrame.get();
  // A light that a deletion has marked takes no marker.
  if (!AddOwnedChildObject(std::move(madeFrame), false)) return false;
  const bool made = GuardedCall([&] {
    if (FAILED(frame->Initialize(nullptr, const_cast<char*>("LightMeshFrame"), ePlainFrame, false)))
      throw "\nError: CFrame::Initialize() failed in CLightFrame::CreateLightMeshFrame().";
    frame->SetPickableCapability(false);
    auto madeSphere = std::make_unique<CSphere>();
    CSphere* sphere = madeSphere.get();
    if (!frame->AddOwnedChildObject(std::move(madeSphere), false))
      throw "\nError: The marker frame is deleted in CLightFrame::CreateLightMeshFrame().";
    // m_sphere is set before the sphere is initialized so that the failure path below can reset
    // it.
    m_sphere = sphere;
    NotePointerHold(sphere);
    if (FAILED(sphere->Initialize(radius, material, const_cast<char*>("LightSphereShape"), 0)))
      throw "\nError: CSphere::Initialize() failed in CLightFrame::CreateLightMeshFrame().";
    if (!ComputeBoundingObjectsHierarchy(false, false, false))
      throw "\nError: ComputeBoundingObjectsHierarchy() failed in CLightFrame::CreateLightMeshFrame().";
  });
  if (!made) {
    m_sphere = nullptr;
    // Deleting the marker frame also removes the sphere it owns, which leaves a light without a
    // marker.
    DeleteDirectChildObject(frame, false);
  }
  return made;
}

void CPointLightFrame::SetMaterial(const D3DMATERIAL8& material) {
  if (m_sphere) m_sphere->SetMaterial(&material);
}

bool CPointLightFrame::SetColor(D3DCOLORVALUE diffuse, D3DCOLORVALUE specular, D3DCOLORVALUE ambient) {
  if (!CDirectLightFrame::SetColor(diffuse, specular, ambient)) {
    DEBUG_TRACE("\nError: CLightFrame::SetColor() failed in CPointLightFrame::SetColor().");
    return false;
  }
  if (m_sphere) {
    // Starts from the sphere's own material so that its fields other than the three colours stay
    // as they are.
    D3DMATERIAL8 material = *m_sphere->GetMaterial();
    material.Diffuse = diffuse;
    material.Ambient = ambient;
    material.Specular = specular;
    m_sphere->SetMaterial(&material);
  }
  return true;
}

bool CPointLightFrame::SetPositionWS(D3DXVECTOR3* position) {
  D3DLIGHT8* light = GetD3DLight();
  light->Position = *position;
  // Having no windowed device fails in the same way as a failing SetLight.
  IDirect3DDevice8* device = g_pWindowedDevice ? g_pWindowedDevice->GetD3DDevice() : nullptr;
  if (!device || FAILED(device->SetLight(static_cast<DWORD>(GetLightIndex()), light))) {
    DEBUG_TRACE("\nError: IDirect3DDevice7::SetLight() failed in CLightFrame::SetPositionWS().");
    return false;
  }
  return GuardedCall([&] {
    D3DXMATRIX world = ComputeWorldTransform(false);
    D3DXVECTOR3 current;
    D3DXVec3TransformCoord(&current, &m_vLightFramePositionMS, &world);
    // Example: the frame's origin at (1, 2, 3) in the world and a wanted position of (4, 2, 3)
    // give (3, 0, 0). It is applied after the present transform, so the frame moves in world
    // space.
    D3DXVECTOR3 difference = *position - current;
    CFrame::SetTransformMatrix(&difference, false, eApplyAfter);
  });
}

// The frame's direction is taken through its world transform as a
// direction, not as a point.
bool CPointLightFrame::SetDirectionWS(D3DXVECTOR3* direction) {
  if (!CDirectLightFrame::SetDirectionWS(direction)) {
    DEBUG_TRACE("\nError: CLightFrame::SetDirectionWS() failed in CPointLightFrame::SetDirectionWS().");
    return false;
  }
  return GuardedCall([&] {
    D3DXMATRIX world = ComputeWorldTransform(false);
    D3DXVECTOR3 current, wanted;
    D3DXVec3TransformNormal(&current, &m_vLightFrameDirectionMS, &world);
    D3DXVec3Normalize(&current, &current);
    D3DXVec3Normalize(&wanted, direction);
    D3DXQUATERNION q;
    // Turns the present direction onto the wanted one, with +y as up.
    GetRotationQuaternion(q, &current, &wanted, &m_vLightFrameUpMS);
    D3DXMATRIX rotation;
    D3DXMatrixRotationQuaternion(&rotation, &q);
    // Applied before the present transform, so the rotation turns about the frame's own origin and
    // its world position stays.
    SetTransformMatrix(&rotation, false, eApplyBefore, true, false);
  });
}
