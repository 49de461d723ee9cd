/*
 * Three kinds of light frame share one base. Each Initialize first drops the frame's old content
 * and picks a name, then calls its parent's Initialize; the base makes the CFrame as a light frame
 * and keeps a copy of the light and its index. The colour, direction and property setters change
 * only that copy. SetLightInDevice, EnableLight and DisableLight carry it to the process's
 * windowed device, and each gives false when there is no device or the device call fails.
 */
#include "lightframe.h"

#include <appfiles.h>
#include <dxwindoweddevice.h>
#include <tracelog.h>

namespace {

// Every device call below starts here; with no windowed device this gives NULL, and the caller
// returns false or FALSE.
IDirect3DDevice8* ProcessDevice() { return g_pWindowedDevice ? g_pWindowedDevice->GetD3DDevice() : nullptr; }

}  // namespace

D3DCOLOR PackColourValue(const D3DCOLORVALUE& colour) {
  // Times 255, truncated toward zero, then the low eight bits: 0.5 gives 127.5, then 127, which is
  // 0x7F. So {0.5, 0.5, 0.5, 0.5} packs to 0x7F7F7F7F.
  auto byte = [](float value) { return static_cast<DWORD>(static_cast<long>(value * 255.0f)) & 0xFF; };
  return byte(colour.a) << 24 | byte(colour.r) << 16 | byte(colour.g) << 8 | byte(colour.b);
}

// ---------------------------------------------------------------------------
// CLightFrame

CLightFrame::CLightFrame() { ClearContent(); }

CLightFrame::~CLightFrame() {
  BeginTeardown();
  DestroyContent(false);
}

void CLightFrame::ClearContent() {
  CFrame::ClearContent();
  m_light = D3DLIGHT8{};
  m_index = 0;
  m_initialized = false;
}

bool CLightFrame::DestroyContent(bool tryLock) {
  CFrame::DestroyContent(tryLock);
  ClearContent();
  return true;
}

bool CLightFrame::Initialize(D3DLIGHT8* light, long index, char* name, bool tryLock) {
  DestroyContent(tryLock);
  if (FAILED(CFrame::Initialize(nullptr, name, eLightFrame, tryLock)))
    throw "\nError: CFrame::Initialize() failed in CLightFrame::Initialize().";
  m_light = *light;
  // The last Initialize in the chain decides picking: CDirectLightFrame turns it on after this
  // call, and CDirectionalLightFrame turns it off again.
  SetPickableCapability(false);
  m_index = index;
  // Set only once the frame is made and the light copied, so a throw above leaves it false.
  m_initialized = true;
  return true;
}

// ---------------------------------------------------------------------------
// CDirectLightFrame

CDirectLightFrame::~CDirectLightFrame() = default;

bool CDirectLightFrame::Initialize(D3DLIGHT8* light, long index, char* name, bool tryLock) {
  DestroyContent(tryLock);
  // A given name is used as it is; without one, the default name goes through SetUniqueName first.
  // The char pointer handed on points into this CString, so it is valid only while this call runs.
  CString made(name ? name : "DirectLightFrame");
  if (!name) SetUniqueName(made);
  CLightFrame::Initialize(light, index, const_cast<char*>(static_cast<const char*>(made)), tryLock);
  SetPickableCapability(true);
  return true;
}

bool CDirectLightFrame::DestroyContent(bool tryLock) { return CLightFrame::DestroyContent(tryLock); }

bool CDirectLightFrame::SetLightInDevice() {
  IDirect3DDevice8* device = ProcessDevice();
  if (!device || FAILED(device->SetLight(static_cast<DWORD>(GetLightIndex()), GetD3DLight()))) {
    DEBUG_TRACE("\nError: IDirect3DDevice7::SetLight() failed in CLightFrame::SetLightInDevice().");
    return false;
  }
  return true;
}

// Only the frame's copy changes; SetLightInDevice must follow before the device sees it.
bool CDirectLightFrame::SetColor(const D3DCOLORVALUE& diffuse, const D3DCOLORVALUE& specular,
                                 const D3DCOLORVALUE& ambient) {
  D3DLIGHT8* light = GetD3DLight();
  light->Diffuse = diffuse;
  light->Specular = specular;
  light->Ambient = ambient;
  return true;
}

bool CDirectLightFrame::SetDirectionWS(D3DXVECTOR3* direction) {
  GetD3DLight()->Direction = *direction;
  return true;
}

bool CDirectLightFrame::EnableLight() {
  IDirect3DDevice8* device = ProcessDevice();
  return device && SUCCEEDED(device->LightEnable(static_cast<DWORD>(GetLightIndex()), TRUE));
}

bool CDirectLightFrame::DisableLight() {
  IDirect3DDevice8* device = ProcessDevice();
  return device && SUCCEEDED(device->LightEnable(static_cast<DWORD>(GetLightIndex()), FALSE));
}

BOOL CDirectLightFrame::IsLightEnabled() {
  IDirect3DDevice8* device = ProcessDevice();
  BOOL enabled = FALSE;
  // Also FALSE when there is no device or the query fails, so the result cannot tell those cases
  // from a light that is switched off.
  if (!device || FAILED(device->GetLightEnable(static_cast<DWORD>(GetLightIndex()), &enabled))) return FALSE;
  return enabled;
}

// ---------------------------------------------------------------------------
// CDirectionalLightFrame

CDirectionalLightFrame::~CDirectionalLightFrame() = default;

bool CDirectionalLightFrame::Initialize(D3DLIGHT8* light, long index, char* name, bool tryLock) {
  DestroyContent(tryLock);
  CString made(name ? name : "DirectionalLightFrame");
  if (!name) SetUniqueName(made);
  // The name passed on is never NULL, so the direct light's Initialize keeps it rather than making
  // its own; content is destroyed again at each level of the chain.
  CDirectLightFrame::Initialize(light, index, const_cast<char*>(static_cast<const char*>(made)), tryLock);
  SetPickableCapability(false);
  return true;
}

bool CDirectionalLightFrame::DestroyContent(bool tryLock) { return CDirectLightFrame::DestroyContent(tryLock); }

bool CDirectionalLightFrame::SetProperties(D3DLIGHT8* light) {
  D3DLIGHT8* own = GetD3DLight();
  own->Diffuse = light->Diffuse;
  own->Specular = light->Specular;
  own->Ambient = light->Ambient;
  own->Direction = light->Direction;
  SetInitialized();
  return true;
}

// ---------------------------------------------------------------------------
// CAmbientLight

CAmbientLight::~CAmbientLight() = default;

// Unlike the direct lights, a failure here is caught, traced and returned as false.
bool CAmbientLight::Initialize(D3DCOLORVALUE colour, char* name, bool tryLock) {
  try {
    DestroyContent(tryLock);
    CString made(name ? name : "AmbientLightFrame");
    if (!name) SetUniqueName(made);
    D3DLIGHT8 light{};
    light.Ambient = colour;
    // Index -1 is the key under which the manager's map finds the ambient light.
    CLightFrame::Initialize(&light, -1, const_cast<char*>(static_cast<const char*>(made)), tryLock);
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return false;
  }
  return true;
}

bool CAmbientLight::DestroyContent(bool tryLock) { return CLightFrame::DestroyContent(tryLock); }

bool CAmbientLight::SetProperties(D3DLIGHT8* light) {
  GetD3DLight()->Ambient = light->Ambient;
  SetInitialized();
  return true;
}

bool CAmbientLight::SetLightInDevice() { return SetLightInDevice(ProcessDevice()); }

bool CAmbientLight::SetLightInDevice(IDirect3DDevice8* device) {
  // No device light is used: the stored ambient colour, packed by PackColourValue, becomes the
  // device's ambient render state.
  if (!device || FAILED(device->SetRenderState(D3DRS_AMBIENT, PackColourValue(GetD3DLight()->Ambient)))) {
    DEBUG_TRACE("\nError: IDirect3DDevice7::SetRenderState() failed in CAmbientLight::SetLightInDevice().");
    return false;
  }
  return true;
}
