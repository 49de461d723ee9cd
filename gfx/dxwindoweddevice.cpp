/*
 * Chooses and creates a Direct3D 8 device for one window and holds it together with its primary
 * back buffer, its depth surface and a text font. Create is the full path. It clears the object,
 * opens the device creation log, and makes the IDirect3D8 object through the creator set by
 * SetDirect3DCreator or through Direct3DCreate8. EnumerateDevices then fills m_adapters and picks
 * the current adapter, device and mode, and CreateDirect3D makes that device, falling back to the
 * reference rasterizer when a HAL device fails. CreateD3DDevice skips enumeration and makes a
 * default-adapter HAL device with fixed settings. On failure both paths leave the object as
 * freshly constructed.
 */
#include "dxwindoweddevice.h"

#include <appfiles.h>
#include <tracelog.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dxwrendersurface.h"
#include "viewfont.h"

// Each constructor points this at the new instance, and only the destructor of the instance it
// points at clears it.
CDXWindowedDevice* g_pWindowedDevice = nullptr;

namespace {

// The confirm callback of the last Create.
ConfirmDeviceCallback g_confirmDevice = nullptr;
// Shared by all instances. When null, Create and CreateD3DDevice call Direct3DCreate8 instead.
CDXWindowedDevice::Direct3DCreator g_direct3dCreator = nullptr;

// The text of the user interface's string table shown when no device fits
// the desktop.
constexpr UINT kNoValidDeviceString = 61487;

// Zero for any format not listed, which ColourText turns into an empty text.
UINT BitsPerPixel(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_R8G8B8: return 24;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return 32;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4: return 16;
    case D3DFMT_R3G3B2: return 8;
    default: return 0;
  }
}

// For D3DFMT_A8R8G8B8, BitsPerPixel gives 32, so the text is ", True Color (32 bit)".
const char* ColourText(D3DFORMAT format) {
  switch (BitsPerPixel(format)) {
    case 16: return ", High Color (16 bit)";
    case 24: return ", True Color (24 bit)";
    case 32: return ", True Color (32 bit)";
    case 8: return ", 256 Colors";
    default: return "";
  }
}

// Modes by format (the larger value first), then width, then height.
int CompareModes(const void* a, const void* b) {
  const auto& m = *static_cast<const D3DDISPLAYMODE*>(a);
  const auto& n = *static_cast<const D3DDISPLAYMODE*>(b);
  // Within one format, 640 by 480 sorts before 800 by 600, and 800 by 600 before 800 by 640.
  if (m.Format > n.Format) return -1;
  if (m.Format < n.Format) return 1;
  if (m.Width < n.Width) return -1;
  if (m.Width > n.Width) return 1;
  if (m.Height < n.Height) return -1;
  if (m.Height > n.Height) return 1;
  return 0;
}

}  // namespace

CDXWindowedDevice::CDXWindowedDevice() {
  g_pWindowedDevice = this;
  // ClearContent runs on uninitialised members here, so it only assigns and never releases.
  ClearContent();
}

CDXWindowedDevice::~CDXWindowedDevice() {
  DestroyObjects();
  // A later-constructed instance may have taken the global; it is left pointing at that instance.
  if (g_pWindowedDevice == this) g_pWindowedDevice = nullptr;
}

void CDXWindowedDevice::ClearContent() {
  m_window = nullptr;
  m_direct3d = nullptr;
  m_device = nullptr;
  std::memset(&m_caps, 0, sizeof(m_caps));
  std::memset(&m_presentation, 0, sizeof(m_presentation));
  std::memset(&m_backBufferDesc, 0, sizeof(m_backBufferDesc));
  std::memset(&m_depthBufferDesc, 0, sizeof(m_depthBufferDesc));
  m_behavior = 0;
  std::memset(static_cast<void*>(m_adapters), 0, sizeof(m_adapters));
  m_numAdapters = 0;
  m_currentAdapter = 0;
  m_windowed = FALSE;
  m_created = false;
  m_font = nullptr;
  m_renderSurface = nullptr;
  std::memset(m_deviceStats, 0, sizeof(m_deviceStats));
  m_useDepthBuffer = TRUE;
  m_minDepthBits = 16;
  m_minStencilBits = 0;
  m_primaryBackBuffer = nullptr;
  m_primaryDepthBuffer = nullptr;
  m_lost = false;
}

// The font is deleted and the interfaces are released, surfaces before the device and the device
// before the Direct3D object. ClearContent then resets every member, the depth-buffer requirements
// included, to the constructor's values.
int CDXWindowedDevice::DestroyObjects() {
  m_created = false;
  delete m_font;
  m_font = nullptr;
  SafeRelease(&m_primaryBackBuffer);
  SafeRelease(&m_primaryDepthBuffer);
  SafeRelease(&m_device);
  SafeRelease(&m_direct3d);
  ClearContent();
  return 0;
}

void CDXWindowedDevice::SetDirect3DCreator(Direct3DCreator creator) { g_direct3dCreator = creator; }

bool CDXWindowedDevice::DirectionalLightsSupported() const {
  return (m_caps.VertexProcessingCaps & D3DVTXPCAPS_DIRECTIONALLIGHTS) != 0;
}

DWORD CDXWindowedDevice::IsNullReferenceDevice() const {
  return m_caps.PrimitiveMiscCaps & D3DPMISCCAPS_NULLREFERENCE;
}

// Failures inside are thrown as const char* texts or MFC exceptions and caught below. Either way
// the object is destroyed again and E_FAIL is returned, and the log file is closed by its
// destructor.
HRESULT CDXWindowedDevice::Create(HWND window, ConfirmDeviceCallback confirm) {
  // What an earlier Create made (device, surfaces, font, device list) goes
  // first: the new choice starts from an empty object.
  DestroyObjects();
  CStdioFile log;
  try {
    // Without the log the device is made as well (WriteTrace then writes nothing).
    OpenDeviceCreationLog(log);
    WriteTrace(log, CTime::GetCurrentTime().Format("%A, %B %d, %Y"));
    m_window = window;
    g_confirmDevice = confirm;
    // The creator is chosen anew on each Create, so a creator set between calls takes effect on
    // the next one.
    m_direct3d = (g_direct3dCreator ? g_direct3dCreator : Direct3DCreate8)(D3D_SDK_VERSION);
    if (!m_direct3d) {
      WriteTrace(log, "\n\nDid not find Direct3D on this machine.");
      WriteTrace(log, "\nInstall Direct3D if you want to use Qorvex Vorever.");
      throw "\nDirect3DCreate8() failed";
    }
    // SelectDevice fills the adapter tables and sets m_currentAdapter, dwCurrentDevice and
    // dwCurrentMode, which CreateDirect3D reads next.
    if (FAILED(SelectDevice(log))) {
      CString text;
      if (text.LoadString(kNoValidDeviceString)) WriteTrace(log, text);
      throw "\nSelectDevice() failed";
    }
    if (FAILED(CreateDirect3D(log))) {
      WriteTrace(log, "\n\nFailed to create the selected Direct3D device.");
      throw "\nCreateDirect3D() failed";
    }
    // The font needs m_device, so it is made only after CreateDirect3D succeeded.
    m_font = new CViewFont("Arial", 12, 1);
    if (FAILED(m_font->CreateGlyphTexture(m_device))) throw "\nFont initialization failed";
    if (FAILED(m_font->CreateDrawResources())) throw "\nFont initialization failed";
    // m_created is set only here, after every step has passed.
    m_created = true;
    return S_OK;
  } catch (const char* message) {
    DEBUG_TRACE(message);
  } catch (CException* e) {
    e->Delete();
  }
  DestroyObjects();
  return E_FAIL;
}

// Takes no confirm callback, enumeration or log. The presentation fields not set below stay zero
// from DestroyObjects, so BackBufferFormat is D3DFMT_UNKNOWN.
HRESULT CDXWindowedDevice::CreateD3DDevice(HWND window) {
  DestroyObjects();
  m_window = window;
  m_direct3d = (g_direct3dCreator ? g_direct3dCreator : Direct3DCreate8)(D3D_SDK_VERSION);
  if (!m_direct3d) return E_FAIL;
  m_presentation.Windowed = TRUE;
  m_presentation.SwapEffect = D3DSWAPEFFECT_COPY_VSYNC;
  m_presentation.BackBufferWidth = 2;
  m_presentation.BackBufferHeight = 2;
  m_presentation.BackBufferCount = 1;
  m_presentation.hDeviceWindow = window;
  // Software vertex processing and a 16-bit depth surface are fixed here, whatever the hardware
  // offers.
  m_behavior = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  HRESULT hr = m_direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                        m_behavior | D3DCREATE_MULTITHREADED, &m_presentation, &m_device);
  if (SUCCEEDED(hr)) hr = m_device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &m_primaryBackBuffer);
  if (SUCCEEDED(hr)) hr = m_primaryBackBuffer->GetDesc(&m_backBufferDesc);
  if (SUCCEEDED(hr))
    hr = m_device->CreateDepthStencilSurface(m_backBufferDesc.Width, m_backBufferDesc.Height, D3DFMT_D16,
                                             D3DMULTISAMPLE_NONE, &m_primaryDepthBuffer);
  if (SUCCEEDED(hr)) hr = m_primaryDepthBuffer->GetDesc(&m_depthBufferDesc);
  if (SUCCEEDED(hr)) hr = m_device->SetRenderTarget(m_primaryBackBuffer, m_primaryDepthBuffer);
  if (SUCCEEDED(hr)) hr = m_device->GetDeviceCaps(&m_caps);
  // Each step runs only if all earlier ones succeeded, so the first failing HRESULT is returned
  // after everything made so far is released.
  if (FAILED(hr)) {
    DestroyObjects();
    return hr;
  }
  m_windowed = TRUE;
  MakeDeviceStats();
  m_created = true;
  return S_OK;
}

CString GetDeviceCreationLogPath() {
  CString path;
  path.Format("%s/%s", static_cast<const char*>(GetStateDirectory()), "DeviceCreationLog.txt");
  return path;
}

// The file is created afresh on each call, so the log holds only the latest Create. A false return
// is already reported, and Create goes on with the unopened file.
bool CDXWindowedDevice::OpenDeviceCreationLog(CStdioFile& log) {
  const CString path = GetDeviceCreationLogPath();
  errno = 0;
  if (MakeUserFolder(GetStateDirectory()) &&
      log.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeText | CFile::shareDenyWrite))
    return true;
  // errno was zeroed before the attempt, so a nonzero value comes from this folder or open call;
  // EIO covers the case where neither set it.
  ReportUnwritableFile(path, errno ? errno : EIO, "Opening the device creation log", "The device is made without it.");
  return false;
}

// Returns false instead of throwing when the write or flush fails, so callers can trace without
// guarding each line.
bool CDXWindowedDevice::WriteTrace(CStdioFile& log, const char* text) {
  try {
    log.WriteString(text);
    log.Flush();
    return true;
  } catch (CException* e) {
    char message[256];
    e->GetErrorMessage(message, 255);
    e->Delete();
    return false;
  }
}

HRESULT CDXWindowedDevice::SelectDevice(CStdioFile& log) { return BuildDeviceList(log); }

// With no callback from Create, every behaviour and format is accepted.
HRESULT CDXWindowedDevice::ConfirmDevice(IDirect3D8* direct3d, D3DCAPS8* caps, DWORD behavior, D3DFORMAT format) {
  return g_confirmDevice ? g_confirmDevice(direct3d, caps, behavior, format) : S_OK;
}

BOOL CDXWindowedDevice::FindDepthStencilFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                               D3DFORMAT* depthFormat) {
  struct Candidate {
    D3DFORMAT format;
    DWORD depthBits, stencilBits;
  };
  // Tried in this order; the first format that passes both checks is taken.
  static constexpr Candidate kCandidates[] = {{D3DFMT_D16, 16, 0},  {D3DFMT_D15S1, 15, 1},  {D3DFMT_D24X8, 24, 0},
                                              {D3DFMT_D24S8, 24, 8}, {D3DFMT_D24X4S4, 24, 4}, {D3DFMT_D32, 32, 0}};
  for (const Candidate& c : kCandidates) {
    // A format without stencil is taken only when no stencil is asked for. With a minimum of 16
    // depth bits and 1 stencil bit, D15S1 has too little depth, so D24S8 is the first candidate
    // tried.
    const bool allowed = m_minDepthBits <= c.depthBits &&
                         (c.stencilBits == 0 ? m_minStencilBits == 0 : m_minStencilBits <= c.stencilBits);
    if (!allowed) continue;
    if (SUCCEEDED(m_direct3d->CheckDeviceFormat(adapter, type, adapterFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                                c.format)) &&
        SUCCEEDED(m_direct3d->CheckDepthStencilMatch(adapter, type, adapterFormat, adapterFormat, c.format))) {
      *depthFormat = c.format;
      return TRUE;
    }
  }
  return FALSE;
}

// Traces its findings to the log; BuildDeviceListOld runs the same enumeration without a log.
HRESULT CDXWindowedDevice::BuildDeviceList(CStdioFile& log) { return EnumerateDevices(&log); }

HRESULT CDXWindowedDevice::BuildDeviceListOld() { return EnumerateDevices(nullptr); }

// Fills up to kMaxAdapters adapter entries with up to kMaxDevicesPerAdapter device types each,
// every type with its confirmed display modes. It then selects a windowed-capable device,
// preferring HAL over REF.
HRESULT CDXWindowedDevice::EnumerateDevices(CStdioFile* log) {
  if (!m_direct3d) return E_FAIL;
  auto trace = [&](const char* text) {
    if (log) WriteTrace(*log, text);
  };
  static constexpr D3DDEVTYPE kTypes[] = {D3DDEVTYPE_HAL, D3DDEVTYPE_REF};
  static constexpr const char* kTypeTexts[] = {"HAL", "REF"};
  D3DDISPLAYMODE desktop{};
  // Adapter 0's desktop mode is what every adapter's modes are later matched against to choose the
  // current mode.
  HRESULT hr = m_direct3d->GetAdapterDisplayMode(0, &desktop);
  if (FAILED(hr)) return hr;
  trace("\n\nCurrent desktop display mode:");
  trace(GetDisplayModeDescription(desktop));

  m_numAdapters = 0;
  const UINT adapterCount = m_direct3d->GetAdapterCount();
  // m_numAdapters grows only when an adapter yields a device, so an adapter with no usable device
  // has its slot reused by the next one.
  for (UINT adapter = 0; adapter < adapterCount && m_numAdapters < kMaxAdapters; ++adapter) {
    D3DAdapterEntry& entry = m_adapters[m_numAdapters];
    std::memset(static_cast<void*>(&entry), 0, sizeof(entry));
    m_direct3d->GetAdapterIdentifier(adapter, 0, &entry.d3dAdapterIdentifier);
    // The ends of the identifier strings are forced to zero so they can be formatted as C strings.
    entry.d3dAdapterIdentifier.Driver[sizeof(entry.d3dAdapterIdentifier.Driver) - 1] = '\0';
    entry.d3dAdapterIdentifier.Description[sizeof(entry.d3dAdapterIdentifier.Description) - 1] = '\0';
    m_direct3d->GetAdapterDisplayMode(adapter, &entry.d3ddmDesktop);
    CString line;
    line.Format("\n\nValid display modes of the adapter %s.", entry.d3dAdapterIdentifier.Driver);
    trace(line);

    // The distinct modes of at least 640 × 400 and their formats, the
    // desktop's format first; what does not fit the lists is left out.
    D3DDISPLAYMODE modes[kMaxCollectedModes];
    DWORD numModes = 0;
    D3DFORMAT formats[kMaxCollectedFormats];
    DWORD numFormats = 0;
    // The desktop format is always formats[0], so confirmed[0] below tells whether the device
    // works in the desktop format.
    formats[numFormats++] = entry.d3ddmDesktop.Format;
    const UINT modeCount = m_direct3d->GetAdapterModeCount(adapter);
    for (UINT i = 0; i < modeCount; ++i) {
      D3DDISPLAYMODE mode{};
      if (FAILED(m_direct3d->EnumAdapterModes(adapter, i, &mode))) continue;
      // Smaller modes are skipped before the duplicate check, so they never take a slot in the
      // list.
      if (mode.Width < 640 || mode.Height < 400) continue;
      bool seen = false;
      for (DWORD m = 0; m < numModes && !seen; ++m)
        seen = modes[m].Width == mode.Width && modes[m].Height == mode.Height && modes[m].Format == mode.Format;
      if (seen) continue;
      bool knownFormat = false;
      for (DWORD f = 0; f < numFormats && !knownFormat; ++f) knownFormat = formats[f] == mode.Format;
      // A mode whose format is new is skipped once the format list is full, while modes of known
      // formats are still taken.
      if (!knownFormat && numFormats == kMaxCollectedFormats) continue;
      // With the mode list full, no later mode can be added, so the scan stops.
      if (numModes == kMaxCollectedModes) break;
      modes[numModes++] = mode;
      if (!knownFormat) formats[numFormats++] = mode.Format;
    }
    std::qsort(modes, numModes, sizeof(D3DDISPLAYMODE), CompareModes);

    // The slot entry.devices[dwNumDevices] is written before its caps are checked. It is kept only
    // if the type gets at least one mode, and otherwise the next type overwrites it.
    for (DWORD t = 0; t < std::size(kTypes) && entry.dwNumDevices < kMaxDevicesPerAdapter; ++t) {
      D3DDeviceEntry& device = entry.devices[entry.dwNumDevices];
      device.DeviceType = kTypes[t];
      if (FAILED(m_direct3d->GetDeviceCaps(adapter, kTypes[t], &device.d3dCaps))) continue;
      device.strDesc = kTypeTexts[t];
      device.dwNumModes = 0;
      device.dwCurrentMode = 0;
      device.bCanDoWindowed = FALSE;
      device.bWindowed = FALSE;
      device.MultiSampleType = D3DMULTISAMPLE_NONE;
      line.Format("\n\n%s device.", device.strDesc);
      trace(line);

      bool confirmed[kMaxCollectedFormats] = {};
      DWORD behavior[kMaxCollectedFormats] = {};
      D3DFORMAT depth[kMaxCollectedFormats] = {};
      for (DWORD f = 0; f < numFormats; ++f) {
        // Formats the device cannot use as both display and back buffer in windowed mode stay
        // unconfirmed.
        if (FAILED(m_direct3d->CheckDeviceType(adapter, device.DeviceType, formats[f], formats[f], TRUE))) continue;
        auto attempt = [&](DWORD value) {
          behavior[f] = value;
          confirmed[f] = SUCCEEDED(ConfirmDevice(m_direct3d, &device.d3dCaps, value, formats[f]));
        };
        // Behaviours are tried from most to least hardware. Each attempt overwrites behavior[f],
        // and the first one the confirm callback accepts is kept.
        if (device.d3dCaps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
          if (device.d3dCaps.DevCaps & D3DDEVCAPS_PUREDEVICE)
            attempt(D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE);
          if (!confirmed[f]) attempt(D3DCREATE_HARDWARE_VERTEXPROCESSING);
          if (!confirmed[f]) attempt(D3DCREATE_MIXED_VERTEXPROCESSING);
        }
        if (!confirmed[f]) attempt(D3DCREATE_SOFTWARE_VERTEXPROCESSING);
        // With a depth buffer wanted, a format for which no depth-stencil candidate fits is
        // dropped even if it was confirmed.
        if (confirmed[f] && m_useDepthBuffer &&
            !FindDepthStencilFormat(adapter, device.DeviceType, formats[f], &depth[f]))
          confirmed[f] = false;
      }
      for (DWORD m = 0; m < numModes; ++m)
        for (DWORD f = 0; f < numFormats; ++f) {
          // Modes keep the sorted order, and each takes the behaviour and depth format confirmed
          // for its own format. Modes beyond kMaxModesPerDevice are left out.
          if (modes[m].Format != formats[f] || !confirmed[f] || device.dwNumModes == kMaxModesPerDevice) continue;
          D3DModeInfo& info = device.modes[device.dwNumModes++];
          info = {modes[m].Width, modes[m].Height, modes[m].Format, behavior[f], depth[f]};
          trace(GetD3DModeInfoDescription(info));
        }
      // The last mode of the desktop's size wins, unless one of that size also has the desktop's
      // format, which stops the search. With no size match, mode 0 stays current.
      for (DWORD m = 0; m < device.dwNumModes; ++m) {
        const D3DModeInfo& info = device.modes[m];
        if (info.Width != desktop.Width || info.Height != desktop.Height) continue;
        device.dwCurrentMode = m;
        if (info.Format == desktop.Format) break;
      }
      // Only devices that work in the desktop format and can render windowed are marked windowed,
      // and only such devices can be selected below.
      if (confirmed[0] && (device.d3dCaps.Caps2 & D3DCAPS2_CANRENDERWINDOWED)) {
        device.bCanDoWindowed = TRUE;
        device.bWindowed = TRUE;
        trace("\n\nThis device can render in the current desktop display mode.");
      } else {
        trace("\n\nThis device cannot render in the current desktop display mode.");
      }
      if (device.dwNumModes > 0) ++entry.dwNumDevices;
    }
    if (entry.dwNumDevices > 0) ++m_numAdapters;
  }
  // No adapter kept any device with modes.
  if (m_numAdapters == 0) return static_cast<HRESULT>(0x82000003);

  // Pass 0 takes only HAL devices, and pass 1 then takes the first windowed device of any type, so
  // a REF device is chosen only when no windowed HAL device exists.
  for (int pass = 0; pass < 2; ++pass)
    for (DWORD a = 0; a < m_numAdapters; ++a)
      for (DWORD d = 0; d < m_adapters[a].dwNumDevices; ++d) {
        D3DDeviceEntry& device = m_adapters[a].devices[d];
        if (!device.bWindowed || (pass == 0 && device.DeviceType != D3DDEVTYPE_HAL)) continue;
        m_adapters[a].dwCurrentDevice = d;
        m_currentAdapter = a;
        m_windowed = TRUE;
        trace("\n\nThe selected device is:");
        CString line;
        line.Format("\nAdapter %s.", m_adapters[a].d3dAdapterIdentifier.Driver);
        trace(line);
        line.Format("\n%s device.", device.strDesc);
        trace(line);
        trace(GetD3DModeInfoDescription(device.modes[device.dwCurrentMode]));
        // Only pass 1 can select a REF device, so the warning is traced only there.
        if (pass == 1 && (device.d3dCaps.PrimitiveMiscCaps & D3DPMISCCAPS_NULLREFERENCE))
          trace(
              "\n\nWarning: Nothing will be rendered with this reference device.\nThis computer only has a "
              "reduced-functionality reference device\ninstalled.\n");
        return S_OK;
      }
  return static_cast<HRESULT>(0x82000004);
}

// Uses the selection made by EnumerateDevices, so it must run after a successful SelectDevice.
HRESULT CDXWindowedDevice::CreateDirect3D(CStdioFile& log) {
  D3DAdapterEntry& adapter = m_adapters[m_currentAdapter];
  D3DDeviceEntry& device = adapter.devices[adapter.dwCurrentDevice];
  const D3DModeInfo& mode = device.modes[device.dwCurrentMode];
  std::memset(&m_presentation, 0, sizeof(m_presentation));
  m_presentation.Windowed = m_windowed;
  m_presentation.BackBufferCount = 1;
  m_presentation.MultiSampleType = D3DMULTISAMPLE_NONE;
  m_presentation.SwapEffect = D3DSWAPEFFECT_COPY_VSYNC;
  m_presentation.hDeviceWindow = m_window;
  m_presentation.EnableAutoDepthStencil = FALSE;
  // A windowed device gets a 2 by 2 back buffer in the desktop format, and the chosen mode's size
  // and format are used only full screen.
  if (m_windowed) {
    m_presentation.BackBufferWidth = 2;
    m_presentation.BackBufferHeight = 2;
    m_presentation.BackBufferFormat = adapter.d3ddmDesktop.Format;
  } else {
    m_presentation.BackBufferWidth = mode.Width;
    m_presentation.BackBufferHeight = mode.Height;
    m_presentation.BackBufferFormat = mode.Format;
  }
  if (device.d3dCaps.PrimitiveMiscCaps & D3DPMISCCAPS_NULLREFERENCE)
    WriteTrace(log, "\nCreating a null ref device that can't render anything.");
  if (mode.dwBehavior & D3DCREATE_HARDWARE_VERTEXPROCESSING)
    WriteTrace(log, "\nCreating a device with hardware vertex processing.");
  if (mode.dwBehavior & D3DCREATE_MIXED_VERTEXPROCESSING)
    WriteTrace(log, "\nCreating a device with mixed (both software and hardware) vertex processing.");
  if (mode.dwBehavior & D3DCREATE_SOFTWARE_VERTEXPROCESSING)
    WriteTrace(log, "\nCreating a device with software vertex processing.");
  if (mode.dwBehavior & D3DCREATE_PUREDEVICE) WriteTrace(log, "\nCreating a pure device.");

  // D3DCREATE_MULTITHREADED is added to the confirmed behaviour.
  HRESULT hr = m_direct3d->CreateDevice(m_currentAdapter, device.DeviceType, m_window,
                                        mode.dwBehavior | D3DCREATE_MULTITHREADED, &m_presentation, &m_device);
  if (SUCCEEDED(hr)) hr = m_device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &m_primaryBackBuffer);
  if (SUCCEEDED(hr)) hr = m_primaryBackBuffer->GetDesc(&m_backBufferDesc);
  // The depth surface takes the back buffer's size and multisample type, with the format
  // FindDepthStencilFormat chose.
  if (SUCCEEDED(hr))
    hr = m_device->CreateDepthStencilSurface(m_backBufferDesc.Width, m_backBufferDesc.Height,
                                             mode.DepthStencilFormat, m_backBufferDesc.MultiSampleType,
                                             &m_primaryDepthBuffer);
  if (SUCCEEDED(hr)) hr = m_primaryDepthBuffer->GetDesc(&m_depthBufferDesc);
  if (SUCCEEDED(hr)) hr = m_device->SetRenderTarget(m_primaryBackBuffer, m_primaryDepthBuffer);

  // The remaining steps are only traced; a failed caps or depth check here still returns S_OK.
  if (SUCCEEDED(hr)) {
    m_device->GetDeviceCaps(&m_caps);
    m_behavior = mode.dwBehavior;
    WriteTrace(log, "\n\nCapabilities of the created 3D device:");
    if (m_caps.DeviceType == D3DDEVTYPE_REF)
      WriteTrace(log, "\nA REF device is selected, Microsoft® Direct3D® features are implemented in software.");
    else if (m_caps.DeviceType == D3DDEVTYPE_HAL)
      WriteTrace(log, "\nA HAL device is selected.");
    else if (m_caps.DeviceType == D3DDEVTYPE_SW)
      WriteTrace(log,
                 "\nA SW device is selected, a pluggable software device that has been registered with Direct3D.");
    WriteTrace(log, (m_caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED) ? "\nCapable of rendering in windowed mode."
                                                                 : "\nUnable to render in windowed mode.");
    const bool blending = (m_caps.SrcBlendCaps & D3DPBLENDCAPS_SRCALPHA) && (m_caps.SrcBlendCaps & D3DPBLENDCAPS_INVSRCALPHA);
    WriteTrace(log, blending ? "\nSupports the desired blending capabilities."
                             : "\nNo support for the desired blending capabilities.");
    IDirect3DSurface8* depthSurface = nullptr;
    D3DSURFACE_DESC depthDesc{};
    // If GetDepthStencilSurface fails, the second call is not made and depthSurface stays null for
    // the release below.
    if (FAILED(m_device->GetDepthStencilSurface(&depthSurface)) || FAILED(depthSurface->GetDesc(&depthDesc))) {
      WriteTrace(log, "\nNot depth surface.");
    } else {
      D3DDISPLAYMODE display{};
      m_device->GetDisplayMode(&display);
      WriteTrace(log, SUCCEEDED(m_direct3d->CheckDeviceFormat(m_caps.AdapterOrdinal, m_caps.DeviceType,
                                                              display.Format, D3DUSAGE_DEPTHSTENCIL,
                                                              D3DRTYPE_SURFACE, depthDesc.Format))
                          ? "\nThe driver supports depth buffering through z-buffers."
                          : "\nUnable to create a z-buffer.");
      WriteTrace(log, SUCCEEDED(m_direct3d->CheckDepthStencilMatch(m_caps.AdapterOrdinal, m_caps.DeviceType,
                                                                   display.Format, display.Format, depthDesc.Format))
                          ? "\nThe depth format is compatible."
                          : "\nThe depth format is not compatible.");
    }
    // Releases the reference GetDepthStencilSurface added; with a null pointer it does nothing.
    SafeRelease(&depthSurface);
    if (m_caps.DevCaps & D3DDEVCAPS_PUREDEVICE) WriteTrace(log, "\nThis is a pure device.");
    if (m_caps.RasterCaps & D3DPRASTERCAPS_ZBIAS) WriteTrace(log, "\nThe device supports z-bias values.");
    if (m_caps.VertexProcessingCaps & D3DVTXPCAPS_DIRECTIONALLIGHTS)
      WriteTrace(log, "\nThe device supports directional lights.");
    MakeDeviceStats();
    WriteTrace(log, m_deviceStats);
    return S_OK;
  }

  // Only a failed HAL attempt falls back, so the recursive call, which uses a REF device, cannot
  // fall back again.
  if (device.DeviceType == D3DDEVTYPE_HAL) {
    WriteTrace(log, "\n\nSwitching from HAL to the reference rasterizer.");
    // What the failed attempt made goes before the second device is made.
    SafeRelease(&m_primaryBackBuffer);
    SafeRelease(&m_primaryDepthBuffer);
    SafeRelease(&m_device);
    // The fallback looks for a REF device on adapter 0 only, whichever adapter failed.
    m_currentAdapter = 0;
    D3DAdapterEntry& first = m_adapters[0];
    for (DWORD d = 0; d < first.dwNumDevices; ++d)
      if (first.devices[d].DeviceType == D3DDEVTYPE_REF) {
        first.dwCurrentDevice = d;
        m_windowed = first.devices[d].bWindowed;
        break;
      }
    // When adapter 0 has no REF device, its current device stays as it was, and the failing
    // HRESULT is returned unless that device is REF.
    if (first.devices[first.dwCurrentDevice].DeviceType == D3DDEVTYPE_REF) return CreateDirect3D(log);
  }
  return hr;
}

// Builds the text shown as m_deviceStats from the type and behaviour that CreateDirect3D or
// CreateD3DDevice stored. For example, HAL with hardware and pure-device flags gives "HAL (pure hw
// vp): " followed by the adapter description.
void CDXWindowedDevice::MakeDeviceStats() {
  const bool hal = m_caps.DeviceType == D3DDEVTYPE_HAL;
  const char* type = m_caps.DeviceType == D3DDEVTYPE_REF ? "REF" : hal ? "HAL" : m_caps.DeviceType == D3DDEVTYPE_SW ? "SW" : "";
  const char* processing = "";
  if ((m_behavior & D3DCREATE_HARDWARE_VERTEXPROCESSING) && (m_behavior & D3DCREATE_PUREDEVICE))
    processing = hal ? " (pure hw vp)" : " (simulated pure hw vp)";
  else if (m_behavior & D3DCREATE_HARDWARE_VERTEXPROCESSING)
    processing = hal ? " (hw vp)" : " (simulated hw vp)";
  else if (m_behavior & D3DCREATE_MIXED_VERTEXPROCESSING)
    processing = hal ? " (mixed vp)" : " (simulated mixed vp)";
  else if (m_behavior & D3DCREATE_SOFTWARE_VERTEXPROCESSING)
    processing = " (sw vp)";
  std::string stats = std::string(type) + processing;
  // Only a HAL device gets the description of the current adapter added.
  if (hal) stats += std::string(": ") + m_adapters[m_currentAdapter].d3dAdapterIdentifier.Description;
  // A long adapter description is cut to the room the text has.
  const size_t length = std::min(stats.size(), sizeof(m_deviceStats) - 1);
  std::memcpy(m_deviceStats, stats.data(), length);
  m_deviceStats[length] = '\0';
}

// The surface is recorded before the checks, so m_renderSurface changes even when E_FAIL is
// returned.
HRESULT CDXWindowedDevice::SetRenderSurface(CDXWRenderSurface* surface) {
  m_renderSurface = surface;
  if (!surface || !m_device) return E_FAIL;
  HRESULT hr = m_device->SetRenderTarget(surface->GetBackBuffer(), surface->GetZBuffer());
  if (FAILED(hr)) return hr;
  hr = surface->SetProjectionTransformation(m_device);
  return FAILED(hr) ? hr : S_OK;
}

// Restores the back buffer and depth surface kept from device creation as the render target.
HRESULT CDXWindowedDevice::SetPrimaryRenderSurface() {
  if (!m_device) return E_FAIL;
  return m_device->SetRenderTarget(m_primaryBackBuffer, m_primaryDepthBuffer);
}

// Throws a const char* text instead of returning an error, so callers must catch it.
D3DDISPLAYMODE CDXWindowedDevice::GetAdapterDisplayMode() {
  if (!m_direct3d) throw "\nError: The Direct3D8 object does not exist.";
  D3DDISPLAYMODE mode{};
  if (FAILED(m_direct3d->GetAdapterDisplayMode(m_currentAdapter, &mode)))
    throw "\nError: GetAdapterDisplayMode() failed.";
  return mode;
}

HRESULT CDXWindowedDevice::OutputText(float x, float y, DWORD colour, const char* text, DWORD flags) {
  return m_font ? m_font->DrawViewText(x, y, colour, text, flags) : E_FAIL;
}

HRESULT CDXWindowedDevice::GetTextExtent(const char* text, SIZE* size) {
  return m_font ? m_font->GetTextExtent(text, size) : E_FAIL;
}

// The text is centred in the rectangle's width and height, measured from zero and not from
// rect.left and rect.top. For an 800 by 600 rectangle and a 100 by 20 extent, it is drawn at 350,
// 290.
void CDXWindowedDevice::RenderText(const char* text, const RECT& rect, float red, float green, float blue,
                                   DWORD period) {
  SIZE extent{};
  if (FAILED(GetTextExtent(text, &extent))) throw "\nError: GetTextExtent() failed ().";
  const float x = static_cast<float>(rect.right - rect.left) / 2.0f - static_cast<float>(extent.cx) / 2.0f;
  const float y = static_cast<float>(rect.bottom - rect.top) / 2.0f - static_cast<float>(extent.cy) / 2.0f;
  if (m_font) m_font->DrawTimedText(x, y, text, red, green, blue, period);
}

// For 1024 by 768 in D3DFMT_X8R8G8B8 at 60 Hz, this gives "\n1024 by 768 pixels, True Color (32
// bit), 60 Hertz". A refresh rate of zero leaves out the Hertz part.
CString CDXWindowedDevice::GetDisplayModeDescription(const D3DDISPLAYMODE& mode) {
  CString refresh, text;
  if (mode.RefreshRate != 0) refresh.Format(", %u Hertz", mode.RefreshRate);
  text.Format("\n%u by %u pixels%s%s", mode.Width, mode.Height, ColourText(mode.Format),
              static_cast<const char*>(refresh));
  return text;
}

// Same as GetDisplayModeDescription but without a refresh rate, which D3DModeInfo does not carry.
CString CDXWindowedDevice::GetD3DModeInfoDescription(const D3DModeInfo& mode) {
  CString text;
  text.Format("\n%u by %u pixels%s", static_cast<unsigned>(mode.Width), static_cast<unsigned>(mode.Height),
              ColourText(mode.Format));
  return text;
}
