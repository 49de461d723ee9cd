/*
 * Implements the Direct3D 8 entry object over OpenGL. Direct3DCreate8 returns a CDirect3D8, which
 * reports a single default adapter when D3D8GetGLFacts says OpenGL is available for the HAL type.
 * Mode queries are rebuilt on each call from the fixed list plus the desktop size read through
 * GetSystemMetrics, so a count and the enumeration that follows agree only while the screen size
 * stays the same. Capability and format checks accept the HAL and REF types, with caps built from
 * the OpenGL limits of the type asked for. CreateDevice fills defaults into the caller's
 * presentation parameters and writes them back, then constructs and initialises a
 * CDirect3DDevice8, releasing it if initialisation fails.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "d3d8device.h"

namespace {

// The one adapter: a desktop of the screen's size (1280 × 1024 without a
// desktop) in 32-bit colour, and the usual smaller sizes in 16- and 32-bit
// colour. The device draws off screen, so every mode is as good as another.
constexpr D3DDISPLAYMODE kDesktopMode = {1280, 1024, 60, D3DFMT_X8R8G8B8};
// Twelve modes: each of six sizes in both formats that DisplayFormat accepts. AdapterModes copies
// them in this order, so index 0 is 640 × 480 in R5G6B5 and indices 6 to 11 are the X8R8G8B8
// modes.
constexpr D3DDISPLAYMODE kModes[] = {
    {640, 480, 60, D3DFMT_R5G6B5},    {800, 600, 60, D3DFMT_R5G6B5},    {1024, 768, 60, D3DFMT_R5G6B5},
    {1152, 864, 60, D3DFMT_R5G6B5},   {1280, 960, 60, D3DFMT_R5G6B5},   {1280, 1024, 60, D3DFMT_R5G6B5},
    {640, 480, 60, D3DFMT_X8R8G8B8},  {800, 600, 60, D3DFMT_X8R8G8B8},  {1024, 768, 60, D3DFMT_X8R8G8B8},
    {1152, 864, 60, D3DFMT_X8R8G8B8}, {1280, 960, 60, D3DFMT_X8R8G8B8}, {1280, 1024, 60, D3DFMT_X8R8G8B8},
};
// Used by CreateDevice when the caller leaves BackBufferWidth or BackBufferHeight at zero; these
// values do not follow the desktop size.
constexpr UINT kDefaultBackBufferWidth = 640;
constexpr UINT kDefaultBackBufferHeight = 480;

// Starts from kDesktopMode and replaces only width and height with the primary screen's size. A
// zero or negative metric keeps 1280 × 1024. Refresh rate and format stay 60 and X8R8G8B8 whatever
// the display really uses.
D3DDISPLAYMODE DesktopMode() {
  D3DDISPLAYMODE mode = kDesktopMode;
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  if (width > 0 && height > 0) {
    mode.Width = static_cast<UINT>(width);
    mode.Height = static_cast<UINT>(height);
  }
  return mode;
}

// The listed modes, and the desktop's when it is not among them.
std::vector<D3DDISPLAYMODE> AdapterModes() {
  std::vector<D3DDISPLAYMODE> modes(std::begin(kModes), std::end(kModes));
  const D3DDISPLAYMODE desktop = DesktopMode();
  // The match ignores refresh rate. A 1280 × 1024 desktop matches the last listed mode and adds
  // nothing, while a 1920 × 1080 desktop is appended as index 12, giving 13 modes.
  const bool listed = std::any_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& mode) {
    return mode.Width == desktop.Width && mode.Height == desktop.Height && mode.Format == desktop.Format;
  });
  if (!listed) modes.push_back(desktop);
  return modes;
}

// Only these two formats count as display or adapter formats; the three Check methods answer
// D3DERR_NOTAVAILABLE for any other.
bool DisplayFormat(D3DFORMAT format) { return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5; }

// Builds the capability block from zero, so every field not set here reads as zero. The texture
// size limit and the light count come from the OpenGL facts for the given device type; everything
// else is fixed. GetDeviceCaps returns this block, and CreateDevice passes it to the new device.
D3DCAPS8 MakeCaps(D3DDEVTYPE type) {
  const D3D8GLFacts& gl = D3D8GetGLFacts(type);
  D3DCAPS8 caps{};
  caps.DeviceType = type;
  caps.AdapterOrdinal = D3DADAPTER_DEFAULT;
  caps.Caps2 = D3DCAPS2_CANRENDERWINDOWED | D3DCAPS2_DYNAMICTEXTURES;
  caps.PresentationIntervals = 1;
  caps.DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY | D3DDEVCAPS_TEXTURESYSTEMMEMORY |
                 D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_HWRASTERIZATION |
                 D3DDEVCAPS_HWTRANSFORMANDLIGHT;
  caps.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW;
  caps.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_ZBIAS;
  caps.ZCmpCaps = caps.AlphaCmpCaps = D3DPCMPCAPS_ALL;
  caps.SrcBlendCaps = caps.DestBlendCaps = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCCOLOR |
                                           D3DPBLENDCAPS_INVSRCCOLOR | D3DPBLENDCAPS_SRCALPHA |
                                           D3DPBLENDCAPS_INVSRCALPHA;
  caps.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB;
  caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP;
  caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                           D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
  caps.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP;
  // Textures of this layer are at most 4096 pixels wide.
  caps.MaxTextureWidth = caps.MaxTextureHeight =
      static_cast<DWORD>(std::min<GLint>(gl.maxTextureSize, static_cast<GLint>(D3D8_MAX_TEXTURE_SIZE)));
  caps.MaxTextureRepeat = 8192;
  caps.MaxTextureAspectRatio = 4096;
  caps.MaxAnisotropy = 1;
  caps.MaxVertexW = 1.0e10f;
  caps.GuardBandLeft = caps.GuardBandTop = -8192.0f;
  caps.GuardBandRight = caps.GuardBandBottom = 8192.0f;
  caps.FVFCaps = 8;
  caps.TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                       D3DTEXOPCAPS_MODULATE;
  caps.MaxTextureBlendStages = caps.MaxSimultaneousTextures = D3D_TEXTURESTAGE_COUNT;
  caps.VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                              D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
  caps.MaxActiveLights = static_cast<DWORD>(gl.maxLights);
  caps.MaxUserClipPlanes = 6;
  // Vertices are blended on the CPU before the draw (blend.cpp): four
  // matrices a vertex, from a palette of 256 world matrices.
  caps.MaxVertexBlendMatrices = 4;
  caps.MaxVertexBlendMatrixIndex = 255;
  caps.MaxPointSize = 64.0f;
  caps.MaxPrimitiveCount = 0x00FFFFFF;
  caps.MaxVertexIndex = 0x00FFFFFF;
  // One stream: the device draws from a single stream source.
  caps.MaxStreams = 1;
  caps.MaxStreamStride = 255;
  return caps;
}

// Holds no state of its own beyond what TComObject keeps. Each answer is recomputed from the
// OpenGL facts and the desktop on every call, and only D3DADAPTER_DEFAULT is accepted as an
// adapter.
class CDirect3D8 : public TComObject<IDirect3D8, &IID_IDirect3D8> {
 public:
  // One adapter when OpenGL can be had, none otherwise.
  UINT GetAdapterCount() override { return D3D8GetGLFacts(D3DDEVTYPE_HAL).available ? 1 : 0; }

  // The driver is the OpenGL vendor, the description its renderer and
  // version.
  HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER8* identifier) override {
    if (adapter != D3DADAPTER_DEFAULT || !identifier) return D3DERR_INVALIDCALL;
    const D3D8GLFacts& gl = D3D8GetGLFacts(D3DDEVTYPE_HAL);
    if (!gl.available) return D3DERR_NOTAVAILABLE;
    // Zeroing first leaves every field not written below at zero. snprintf cuts the vendor and
    // description strings to the array sizes and always ends them with a terminator.
    std::memset(identifier, 0, sizeof(*identifier));
    std::snprintf(identifier->Driver, sizeof(identifier->Driver), "%s", gl.vendor.c_str());
    std::snprintf(identifier->Description, sizeof(identifier->Description), "%s, OpenGL %s", gl.renderer.c_str(),
                  gl.version.c_str());
    return D3D_OK;
  }

  UINT GetAdapterModeCount(UINT adapter) override {
    // Rebuilds the list to count it, so the count includes the desktop mode when that mode is not
    // among the twelve listed.
    return adapter == D3DADAPTER_DEFAULT ? static_cast<UINT>(AdapterModes().size()) : 0;
  }

  HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) override {
    // The list is built again on each call. An index at or past its size is refused before
    // anything is read.
    const std::vector<D3DDISPLAYMODE> modes = AdapterModes();
    if (adapter != D3DADAPTER_DEFAULT || !displayMode || mode >= modes.size()) return D3DERR_INVALIDCALL;
    *displayMode = modes[mode];
    return D3D_OK;
  }

  // Reports the desktop, not the mode any device was created with.
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override {
    if (adapter != D3DADAPTER_DEFAULT || !displayMode) return D3DERR_INVALIDCALL;
    *displayMode = DesktopMode();
    return D3D_OK;
  }

  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                          BOOL) override {
    if (adapter != D3DADAPTER_DEFAULT || !ValidType(type)) return D3DERR_INVALIDCALL;
    if (!DisplayFormat(displayFormat)) return D3DERR_NOTAVAILABLE;
    // The back buffer must match the display format exactly, except that an X8R8G8B8 display also
    // takes A8R8G8B8. For example, an R5G6B5 display with an X8R8G8B8 back buffer answers
    // D3DERR_NOTAVAILABLE. The windowed flag plays no part.
    bool matches = backBufferFormat == displayFormat ||
                   (displayFormat == D3DFMT_X8R8G8B8 && backBufferFormat == D3DFMT_A8R8G8B8);
    return matches ? D3D_OK : D3DERR_NOTAVAILABLE;
  }

  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                            D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override {
    if (adapter != D3DADAPTER_DEFAULT || !ValidType(type)) return D3DERR_INVALIDCALL;
    if (!DisplayFormat(adapterFormat)) return D3DERR_NOTAVAILABLE;
    // Depth-stencil usage is answered first and only for surfaces in a format D3D8DepthFormat
    // accepts. Together with the final check, this means depth formats are available as
    // depth-stencil surfaces and nothing else.
    if (usage & D3DUSAGE_DEPTHSTENCIL)
      return resourceType == D3DRTYPE_SURFACE && D3D8DepthFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (resourceType != D3DRTYPE_SURFACE && resourceType != D3DRTYPE_TEXTURE) return D3DERR_NOTAVAILABLE;
    // Any other usage accepts, on surfaces and textures, every non-depth format whose
    // D3D8FormatSize is nonzero. Usage bits other than depth-stencil are not examined.
    return D3D8FormatSize(checkFormat) != 0 && !D3D8DepthFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
  }

  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT,
                                 D3DFORMAT depthStencilFormat) override {
    if (adapter != D3DADAPTER_DEFAULT || !ValidType(type)) return D3DERR_INVALIDCALL;
    // The render-target format is ignored: any depth format goes with any accepted display format.
    return DisplayFormat(adapterFormat) && D3D8DepthFormat(depthStencilFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
  }

  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override {
    if (adapter != D3DADAPTER_DEFAULT || !ValidType(type) || !caps) return D3DERR_INVALIDCALL;
    // The facts are looked up for the requested type, so REF caps depend on OpenGL being available
    // for REF, not for HAL.
    if (!D3D8GetGLFacts(type).available) return D3DERR_NOTAVAILABLE;
    *caps = MakeCaps(type);
    return D3D_OK;
  }

  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                       D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    constexpr DWORD processing = D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                 D3DCREATE_MIXED_VERTEXPROCESSING;
    // Exactly one vertex processing flag must be set. Setting none, or setting two such as
    // software and hardware together, gives a value equal to none of the three and is refused.
    DWORD chosen = behaviorFlags & processing;
    if (adapter != D3DADAPTER_DEFAULT || !ValidType(type) || !parameters ||
        (chosen != D3DCREATE_SOFTWARE_VERTEXPROCESSING && chosen != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
         chosen != D3DCREATE_MIXED_VERTEXPROCESSING))
      return D3DERR_INVALIDCALL;
    // Defaults go into a copy. The caller's parameters are written back only after validation, so
    // a refused call leaves them as they were.
    D3DPRESENT_PARAMETERS p = *parameters;
    // Only windowed devices get the desktop format for an unknown back buffer format; a
    // full-screen request keeps D3DFMT_UNKNOWN for the check below.
    if (p.BackBufferFormat == D3DFMT_UNKNOWN && p.Windowed) p.BackBufferFormat = kDesktopMode.Format;
    if (p.BackBufferWidth == 0) p.BackBufferWidth = kDefaultBackBufferWidth;
    if (p.BackBufferHeight == 0) p.BackBufferHeight = kDefaultBackBufferHeight;
    if (p.BackBufferCount == 0) p.BackBufferCount = 1;
    // The back buffer needs a format with a nonzero size that is not a depth format, and an
    // automatic depth buffer needs a depth format. For example, a windowed request with 0 × 0 and
    // UNKNOWN becomes 640 × 480 X8R8G8B8 with one back buffer before this check.
    if (D3D8FormatSize(p.BackBufferFormat) == 0 || D3D8DepthFormat(p.BackBufferFormat) ||
        (p.EnableAutoDepthStencil && !D3D8DepthFormat(p.AutoDepthStencilFormat)))
      return D3DERR_INVALIDCALL;
    *parameters = p;
    // The behaviour flags are stored as given, including any bits besides vertex processing.
    D3DDEVICE_CREATION_PARAMETERS creation{adapter, type, focusWindow, behaviorFlags};
    // The device receives this factory, the filled-in parameters and the caps for the requested
    // type.
    auto* created = new (std::nothrow) CDirect3DDevice8(this, creation, p, MakeCaps(type));
    if (!created) return E_OUTOFMEMORY;
    // Initialize can fail after construction. In that case the object is released rather than
    // deleted, and Initialize's error is returned unchanged.
    HRESULT hr = created->Initialize();
    if (FAILED(hr)) {
      created->Release();
      return hr;
    }
    *device = created;
    return D3D_OK;
  }

 private:
  // REF is accepted alongside HAL. Any other device type makes each method that calls this answer
  // D3DERR_INVALIDCALL.
  static bool ValidType(D3DDEVTYPE type) { return type == D3DDEVTYPE_HAL || type == D3DDEVTYPE_REF; }
};

}  // namespace

IDirect3D8* Direct3DCreate8(UINT sdkVersion) {
  // Only the exact SDK version this layer was built with is accepted. Any other version, and an
  // allocation failure, return null rather than an error code.
  if (sdkVersion != D3D_SDK_VERSION) return nullptr;
  return new (std::nothrow) CDirect3D8();
}
