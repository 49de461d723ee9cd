/*
 * Tests how the windowed device chooses and creates a Direct3D device on the software rasterizer:
 * what it makes, what its creation log records and in what order, what a second Create or a
 * refused choice leaves behind, and where its adapter list and statistics text stop. Tests that
 * need answers the real hardware does not give install CFrontDirect3D through SetDirect3DCreator.
 * It forwards every call to a real Direct3D object as adapter 0, while its static switches change
 * the adapter count, the modes, the description and the HAL's depth formats. DeviceChoice resets
 * those switches before each test. After each test it removes the creator and drops the reference
 * kept on the first HAL device.
 */
#include <gtest/gtest.h>

#include <afx.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "gfx_test_support.h"
#include "scoped_resources.h"
#include "temp_folder.h"

namespace {

// The test that expects this advice passes it to CScopedString for the length of the test and then
// looks for it, word for word, in the log.
const char kNoDeviceText[] =
    "\n\nFailed to find a valid Direct3D device.   You will be able to use Qorvex Vorever if you change your "
    "desktop display mode to match one of the valid adapter display modes that are listed in this log file.  To "
    "change your desktop display mode, right click on the desktop, select the settings tab and change the screen "
    "area and/or the colors depth.  Apply the changes then close and launch Qorvex Vorever again.";

// A Direct3D object in front of the real one that tests change the answers
// of: more adapters, modes and formats than the device list holds, a long
// adapter description, and a HAL whose only depth format the device cannot
// make.
class CFrontDirect3D : public TComObject<IDirect3D8, &IID_IDirect3D8> {
 public:
  // Every adapter index is answered from the real adapter 0, so 14 adapters here are 14 copies of
  // the one real adapter.
  static inline UINT adapters = 1;
  // Modes appended after the real ones; EnumAdapterModes makes them up.
  static inline UINT extraModes = 0;
  static inline bool longDescription = false;
  static inline bool halDepthUnusable = false;
  // Only the first HAL device made through any front is kept. The added reference lets a test
  // check, after a switch to REF, that the windowed device let go of it. TearDown releases it.
  static inline IDirect3DDevice8* halDevice = nullptr;  // holds a reference

  // Null when the real object cannot be made. Otherwise the front takes the real object's
  // reference, and its destructor releases it.
  static IDirect3D8* Create(UINT version) {
    IDirect3D8* real = Direct3DCreate8(version);
    return real ? new CFrontDirect3D(real) : nullptr;
  }

  explicit CFrontDirect3D(IDirect3D8* real) : m_real(real) {}
  ~CFrontDirect3D() override { m_real->Release(); }

  UINT GetAdapterCount() override { return adapters; }
  HRESULT GetAdapterIdentifier(UINT, DWORD flags, D3DADAPTER_IDENTIFIER8* identifier) override {
    const HRESULT hr = m_real->GetAdapterIdentifier(0, flags, identifier);
    if (SUCCEEDED(hr) && longDescription) {
      // Because Description has no terminator, copying it into the statistics text only stops at
      // the text's room: 89 characters in ListsStopAtTheirCapacityAndTheStatisticsTextAtItsRoom.
      std::memset(identifier->Description, 'd', sizeof(identifier->Description));  // no terminator
    }
    return hr;
  }
  // For example, with 400 extra modes and N real ones, the device is told there are N + 400 modes.
  UINT GetAdapterModeCount(UINT) override { return m_real->GetAdapterModeCount(0) + extraModes; }
  HRESULT EnumAdapterModes(UINT, UINT mode, D3DDISPLAYMODE* displayMode) override {
    const UINT real = m_real->GetAdapterModeCount(0);
    if (mode < real) return m_real->EnumAdapterModes(0, mode, displayMode);
    // Made-up mode i, counted past the real ones, is (640 + i) by 480 at 60 Hz with format value
    // 200 + i % 40; mode N + 5 is 645 by 480 with format 205.
    const UINT i = mode - real;
    *displayMode = {640 + i, 480, 60, static_cast<D3DFORMAT>(200 + i % 40)};
    return D3D_OK;
  }
  HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE* mode) override { return m_real->GetAdapterDisplayMode(0, mode); }
  HRESULT CheckDeviceType(UINT, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT back, BOOL windowed) override {
    return m_real->CheckDeviceType(0, type, display, back, windowed);
  }
  HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage, D3DRESOURCETYPE resource,
                            D3DFORMAT format) override {
    // With the switch on, the HAL offers only D24X4S4 for a depth-stencil. REF checks fall through
    // to the real object, so REF still finds D16 after the switch.
    if (halDepthUnusable && type == D3DDEVTYPE_HAL && (usage & D3DUSAGE_DEPTHSTENCIL))
      return format == D3DFMT_D24X4S4 ? D3D_OK : D3DERR_NOTAVAILABLE;
    return m_real->CheckDeviceFormat(0, type, adapterFormat, usage, resource, format);
  }
  HRESULT CheckDepthStencilMatch(UINT, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT target,
                                 D3DFORMAT depth) override {
    // Kept in step with CheckDeviceFormat, so the choice cannot find another depth format that
    // matches the HAL.
    if (halDepthUnusable && type == D3DDEVTYPE_HAL) return depth == D3DFMT_D24X4S4 ? D3D_OK : D3DERR_NOTAVAILABLE;
    return m_real->CheckDepthStencilMatch(0, type, adapterFormat, target, depth);
  }
  HRESULT GetDeviceCaps(UINT, D3DDEVTYPE type, D3DCAPS8* caps) override { return m_real->GetDeviceCaps(0, type, caps); }
  HRESULT CreateDevice(UINT, D3DDEVTYPE type, HWND window, DWORD behavior, D3DPRESENT_PARAMETERS* parameters,
                       IDirect3DDevice8** device) override {
    const HRESULT hr = m_real->CreateDevice(0, type, window, behavior, parameters, device);
    // Later HAL devices, for example one from a second Create, are not recorded.
    if (SUCCEEDED(hr) && type == D3DDEVTYPE_HAL && !halDevice) {
      halDevice = *device;
      halDevice->AddRef();
    }
    return hr;
  }

 private:
  IDirect3D8* m_real;
};

class DeviceChoice : public WindowedDeviceTest {
 protected:
  // The switches are static and outlive each test, so every test starts from the real answers: one
  // adapter, no extra modes.
  void SetUp() override {
    WindowedDeviceTest::SetUp();
    CFrontDirect3D::adapters = 1;
    CFrontDirect3D::extraModes = 0;
    CFrontDirect3D::longDescription = false;
    CFrontDirect3D::halDepthUnusable = false;
    CFrontDirect3D::halDevice = nullptr;
  }
  // The base TearDown destroys the device objects and removes the log first. Clearing the creator
  // afterwards makes later tests use the real Direct3D object again.
  void TearDown() override {
    WindowedDeviceTest::TearDown();
    CDXWindowedDevice::SetDirect3DCreator(nullptr);
    if (CFrontDirect3D::halDevice) CFrontDirect3D::halDevice->Release();
    CFrontDirect3D::halDevice = nullptr;
  }
};

// A confirm rule that refuses every mode, so no device can be chosen.
HRESULT RejectEverything(IDirect3D8*, D3DCAPS8*, DWORD, D3DFORMAT) { return E_FAIL; }

}  // namespace

// Uses the real Direct3D object, since no creator is set.
TEST_F(DeviceChoice, CreatesTheDeviceAndLogsWhatItFoundAndChose) {
  ASSERT_EQ(m_device.Create(nullptr, ConfirmAsTheViewsDo), S_OK);
  EXPECT_TRUE(m_device.IsReady());
  EXPECT_EQ(g_pWindowedDevice, &m_device);
  ASSERT_NE(m_device.GetD3DDevice(), nullptr);
  EXPECT_TRUE(m_device.ZBufferCreated());
  EXPECT_EQ(m_device.GetPresentationParameters().BackBufferWidth, 2u);
  EXPECT_EQ(m_device.GetBackBufferDesc().Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(m_device.GetDepthBufferDesc().Format, D3DFMT_D16);
  EXPECT_TRUE(m_device.DirectionalLightsSupported());
  EXPECT_EQ(m_device.IsNullReferenceDevice(), 0u);
  // Above 65535, so indices wider than 16 bits can be used.
  EXPECT_GT(m_device.GetMaxVertexIndex(), 0xFFFFu);
  // The views' rule leaves mixed vertex processing on the HAL.
  EXPECT_EQ(std::string(m_device.GetDeviceStats()).rfind("HAL (mixed vp): ", 0), 0u) << m_device.GetDeviceStats();

  const std::string log = ReadDeviceCreationLog();
  const std::string date = static_cast<const char*>(CTime::GetCurrentTime().Format("%A, %B %d, %Y"));
  // The log starts with today's date, formatted the way CTime formats "%A, %B %d, %Y".
  EXPECT_EQ(log.rfind(date, 0), 0u) << log;
  D3DADAPTER_IDENTIFIER8 identifier{};
  ASSERT_EQ(m_device.GetDirect3D()->GetAdapterIdentifier(0, 0, &identifier), D3D_OK);
  // The desktop mode and the HAL's mode list are those of the software rasterizer the tests run
  // on; the adapter is named by its driver string.
  const std::vector<std::string> lines = {
      "\n\nCurrent desktop display mode:\n1280 by 1024 pixels, True Color (32 bit), 60 Hertz",
      std::string("\n\nValid display modes of the adapter ") + identifier.Driver + ".",
      // By format, the larger value (R5G6B5) first, then by size.
      "\n\nHAL device.\n640 by 480 pixels, High Color (16 bit)\n800 by 600 pixels, High Color (16 bit)",
      "\n1280 by 1024 pixels, High Color (16 bit)\n640 by 480 pixels, True Color (32 bit)",
      "\n\nThis device can render in the current desktop display mode.",
      "\n\nREF device.",
      "\n\nThe selected device is:",
      std::string("\nAdapter ") + identifier.Driver + ".\nHAL device.\n1280 by 1024 pixels, True Color (32 bit)",
      "\nCreating a device with mixed (both software and hardware) vertex processing.",
      "\n\nCapabilities of the created 3D device:\nA HAL device is selected.\nCapable of rendering in windowed "
      "mode.\nSupports the desired blending capabilities.\nThe driver supports depth buffering through "
      "z-buffers.\nThe depth format is compatible.\nThe device supports z-bias values.\nThe device supports "
      "directional lights.",
      m_device.GetDeviceStats(),
  };
  size_t at = 0;
  for (const std::string& line : lines) {
    // Each search starts just past the previous match. The lines must therefore appear in this
    // order, and no text can be matched by two of them.
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\nlog:\n" << log;
    at = found + line.size();
  }
  // The HAL device was made, so no switch to REF was logged.
  EXPECT_EQ(log.find("Switching"), std::string::npos);

  // A second Create starts the log again from the date.
  ASSERT_EQ(m_device.DestroyObjects(), 0);
  // DestroyObjects returns 0 and the device is no longer ready until the next Create.
  EXPECT_FALSE(m_device.IsReady());
  ASSERT_EQ(m_device.Create(nullptr, ConfirmAsTheViewsDo), S_OK);
  EXPECT_EQ(ReadDeviceCreationLog().rfind(date, 0), 0u);
}

// A second Create releases what the first made: afterwards only this
// test's references keep the first device, its back and depth buffers and
// its Direct3D object (the first font goes with them: the leak check of the
// sanitized suite finds it otherwise).
TEST_F(DeviceChoice, ASecondCreateReleasesWhatTheFirstMade) {
  ASSERT_EQ(m_device.Create(nullptr, ConfirmAsTheViewsDo), S_OK);
  IDirect3DDevice8* device = m_device.GetD3DDevice();
  IDirect3D8* direct3d = m_device.GetDirect3D();
  // These extra references keep the first device and its Direct3D object alive after the second
  // Create releases its own.
  device->AddRef();
  direct3d->AddRef();
  IDirect3DSurface8* back = nullptr;
  IDirect3DSurface8* depth = nullptr;
  // Each getter adds a reference, so each surface is held by the device and by this test.
  ASSERT_EQ(device->GetRenderTarget(&back), D3D_OK);
  ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
  SIZE extent{};
  // Makes the first device's font, so the second Create has a font to release as well.
  ASSERT_EQ(m_device.GetTextExtent("Text", &extent), S_OK);

  ASSERT_EQ(m_device.Create(nullptr, ConfirmAsTheViewsDo), S_OK);
  EXPECT_TRUE(m_device.IsReady());
  EXPECT_NE(m_device.GetD3DDevice(), device);
  EXPECT_NE(m_device.GetDirect3D(), direct3d);
  SIZE again{};
  ASSERT_EQ(m_device.GetTextExtent("Text", &again), S_OK);
  // The font remade on the new device measures the same text the same way.
  EXPECT_EQ(again.cx, extent.cx);
  // The device goes first: it holds its surfaces and its Direct3D object.
  EXPECT_EQ(device->Release(), 0u);
  // With the device gone, only the reference the getter gave holds each surface.
  EXPECT_EQ(back->Release(), 0u);
  EXPECT_EQ(depth->Release(), 0u);
  EXPECT_EQ(direct3d->Release(), 0u);
}

TEST_F(DeviceChoice, ALogThatCannotBeWrittenIsToldOnceAndTheDeviceIsMadeAllTheSame) {
  TempFolder folder;
  // The state folder is asked for below a regular file, so its folders cannot be made and the log
  // cannot be opened.
  std::ofstream(folder.Path("file")) << "a file, where the state folder would be made";
  const char* before = std::getenv("XDG_STATE_HOME");
  const std::string kept = before ? before : "";
  setenv("XDG_STATE_HOME", folder.Path("file/state").c_str(), 1);
  const DWORD boxes = GetLastMessageBox().count;
  EXPECT_EQ(m_device.Create(nullptr, ConfirmAsTheViewsDo), S_OK);
  EXPECT_TRUE(m_device.IsReady());
  const MessageBoxRecord box = GetLastMessageBox();
  // Exactly one message box was shown by the failed log.
  EXPECT_EQ(box.count, boxes + 1);
  EXPECT_EQ(box.caption, "Opening the device creation log");
  // The box names the log's path under the state home and the system's error text for the blocked
  // folder.
  EXPECT_EQ(box.text, folder.Path("file/state/vorever/DeviceCreationLog.txt") +
                          " cannot be written: Not a directory. The device is made without it.");
  ASSERT_EQ(m_device.DestroyObjects(), 0);
  EXPECT_EQ(m_device.Create(nullptr, ConfirmAsTheViewsDo), S_OK);
  // After DestroyObjects, a second Create with the same unwritable log shows no further box.
  EXPECT_EQ(GetLastMessageBox().count, boxes + 1) << "said once";
  // Puts back the variable as the test found it, or removes it.
  if (before)
    setenv("XDG_STATE_HOME", kept.c_str(), 1);
  else
    unsetenv("XDG_STATE_HOME");
}

TEST_F(DeviceChoice, NoConfirmedModeFailsWithTheAdviceInTheLog) {
  const CScopedString advice(61487, kNoDeviceText);
  // A refused choice returns E_FAIL and leaves neither a device nor a Direct3D object behind.
  EXPECT_EQ(m_device.Create(nullptr, RejectEverything), E_FAIL);
  EXPECT_FALSE(m_device.IsReady());
  EXPECT_EQ(m_device.GetD3DDevice(), nullptr);
  EXPECT_EQ(m_device.GetDirect3D(), nullptr);
  const std::string log = ReadDeviceCreationLog();
  // The adapter's devices were listed before the choice failed, so enumeration is logged even
  // though selection is not.
  EXPECT_NE(log.find("\n\nHAL device."), std::string::npos);
  EXPECT_NE(log.find(kNoDeviceText), std::string::npos) << log;
  EXPECT_EQ(log.find("The selected device is:"), std::string::npos);
  EXPECT_EQ(log.find("Capabilities of the created 3D device:"), std::string::npos);
}

TEST_F(DeviceChoice, ListsStopAtTheirCapacityAndTheStatisticsTextAtItsRoom) {
  // Each of these goes past what the device's lists hold.
  CFrontDirect3D::adapters = 14;
  CFrontDirect3D::extraModes = 400;
  CFrontDirect3D::longDescription = true;
  CDXWindowedDevice::SetDirect3DCreator(CFrontDirect3D::Create);
  ASSERT_EQ(m_device.Create(nullptr, ConfirmAsTheViewsDo), S_OK);
  EXPECT_EQ(std::strlen(m_device.GetDeviceStats()), 89u);
  EXPECT_EQ(std::string(m_device.GetDeviceStats()).rfind("HAL (mixed vp): ddd", 0), 0u);
  const std::string log = ReadDeviceCreationLog();
  size_t adaptersLogged = 0;
  for (size_t at = log.find("Valid display modes of the adapter"); at != std::string::npos;
       at = log.find("Valid display modes of the adapter", at + 1))
    ++adaptersLogged;
  // Only 10 of the 14 adapters reach the log, so the adapter list holds 10.
  EXPECT_EQ(adaptersLogged, 10u);
}

TEST_F(DeviceChoice, HalFailureSwitchesToTheReferenceDeviceAndReleasesTheFirst) {
  CFrontDirect3D::halDepthUnusable = true;
  CDXWindowedDevice::SetDirect3DCreator(CFrontDirect3D::Create);
  ASSERT_EQ(m_device.Create(nullptr, ConfirmAsTheViewsDo), S_OK);
  D3DDEVICE_CREATION_PARAMETERS creation{};
  ASSERT_EQ(m_device.GetD3DDevice()->GetCreationParameters(&creation), D3D_OK);
  // The HAL could not be made with the only depth format it offered, so the device ends up on REF.
  EXPECT_EQ(creation.DeviceType, D3DDEVTYPE_REF);
  EXPECT_EQ(m_device.GetDepthBufferDesc().Format, D3DFMT_D16);
  EXPECT_EQ(std::string(m_device.GetDeviceStats()), "REF (simulated mixed vp)");
  // Only this test's reference keeps the HAL device.
  ASSERT_NE(CFrontDirect3D::halDevice, nullptr);
  // AddRef followed by a Release that returns 1 shows that the only other reference is the
  // front's. The windowed device released the HAL device before switching.
  CFrontDirect3D::halDevice->AddRef();
  EXPECT_EQ(CFrontDirect3D::halDevice->Release(), 1u);
  const std::string log = ReadDeviceCreationLog();
  const size_t switched = log.find("\n\nSwitching from HAL to the reference rasterizer.");
  ASSERT_NE(switched, std::string::npos) << log;
  // The REF capability line is searched for only after the switch message.
  EXPECT_NE(log.find("\nA REF device is selected, Microsoft® Direct3D® features are implemented in software.", switched),
            std::string::npos);
}

// The earlier enumeration makes the same list and choice without writing to
// the log; without a Direct3D object it fails instead of reaching for one.
TEST_F(DeviceChoice, TheEarlierEnumerationChoosesWithoutALog) {
  // Before any Create there is no Direct3D object, and the older enumeration fails instead of
  // making one.
  EXPECT_EQ(m_device.BuildDeviceListOld(), E_FAIL);
  CDXWindowedDevice::SetDirect3DCreator(CFrontDirect3D::Create);
  ASSERT_EQ(m_device.Create(nullptr, ConfirmAsTheViewsDo), S_OK);
  const std::string log = ReadDeviceCreationLog();
  ASSERT_NE(log.find("The selected device is:"), std::string::npos);
  EXPECT_EQ(m_device.BuildDeviceListOld(), S_OK);
  // The older enumeration leaves the log untouched.
  EXPECT_EQ(ReadDeviceCreationLog(), log);
  EXPECT_TRUE(m_device.IsReady());
  // It asks the Direct3D object again: without adapters nothing is listed.
  CFrontDirect3D::adapters = 0;
  // It asks the current Direct3D object again. With no adapters it returns this code instead of
  // S_OK.
  EXPECT_EQ(m_device.BuildDeviceListOld(), static_cast<HRESULT>(0x82000003));
  CFrontDirect3D::adapters = 1;
  EXPECT_EQ(m_device.BuildDeviceListOld(), S_OK);
  EXPECT_EQ(ReadDeviceCreationLog(), log);
}

// A refresh rate of 0 leaves out the Hertz part. A format with no colour text, such as A8, leaves
// only the size.
TEST(DeviceText, DisplayModeDescriptionsAsTheLogWritesThem) {
  struct Case {
    D3DDISPLAYMODE mode;
    const char* text;
  };
  for (const Case& c : {Case{{1024, 768, 75, D3DFMT_R5G6B5}, "\n1024 by 768 pixels, High Color (16 bit), 75 Hertz"},
                        Case{{800, 600, 0, D3DFMT_R8G8B8}, "\n800 by 600 pixels, True Color (24 bit)"},
                        Case{{640, 480, 60, D3DFMT_R3G3B2}, "\n640 by 480 pixels, 256 Colors, 60 Hertz"},
                        Case{{640, 480, 0, D3DFMT_A8}, "\n640 by 480 pixels"}})
    EXPECT_STREQ(CDXWindowedDevice::GetDisplayModeDescription(c.mode), c.text);
  // A D3DModeInfo description carries only size and format; its vertex processing and depth format
  // are not written.
  const D3DModeInfo info{1280, 1024, D3DFMT_X8R8G8B8, D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DFMT_D16};
  EXPECT_STREQ(CDXWindowedDevice::GetD3DModeInfoDescription(info), "\n1280 by 1024 pixels, True Color (32 bit)");
}
