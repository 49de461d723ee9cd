/*
 * Tests the view font and its glyph batch by drawing into a 400 by 60 window on the software
 * rasterizer and reading back the presented picture. The checks cover where the ink lands, how
 * bright it is, and whether the caller's render states survive. ViewText creates the device with
 * the views' confirm rule and a render surface on a window without a screen. It routes that
 * surface's presents into m_picture. DrawFrame clears, draws and presents one frame, and Ink
 * measures the pixels that are not black. CTiringVertexBuffer stands in for a device vertex buffer
 * so that a batch can meet a lock that fails after a set number of successes.
 */
#include <gtest/gtest.h>

#include <d3dx8math.h>
#include <mmsystem.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gfx_test_support.h"
#include "glyphbatch.h"
#include "viewfont.h"

namespace {

class ViewText : public WindowedDeviceTest {
 protected:
  // The device must exist before the surface can be initialized on it. The present sink is set
  // last, so each Present of the swap chain writes into m_picture.
  void SetUp() override {
    WindowedDeviceTest::SetUp();
    ASSERT_EQ(m_device.Create(nullptr, ConfirmAsTheViewsDo), S_OK);
    m_window = MakeViewWindow(kWidth, kHeight);
    ASSERT_EQ(m_surface.Initialize(m_window), S_OK);
    ASSERT_EQ(D3D8SetPresentSink(m_surface.GetSwapChain(), m_picture.Sink()), D3D_OK);
  }
  // The surface's content goes before its window, and the device goes last in the base TearDown.
  void TearDown() override {
    m_surface.DestroyContent();
    DestroyWindow(m_window);
    WindowedDeviceTest::TearDown();
  }

  // The box of the pixels that are not black in the presented picture;
  // right < 0 when there are none.
  struct SInk {
    // The starting values are outside the picture, so the first inked pixel sets every edge.
    // brightest is taken from channel 0 only.
    int left = kWidth, right = -1, top = kHeight, bottom = -1, brightest = 0;
  };
  SInk Ink() const {
    SInk ink;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const auto p = m_picture.At(x, y);
        if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
        ink.brightest = std::max(ink.brightest, p[0]);
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
    return ink;
  }
  // Draws with draw on a cleared view and presents the frame.
  template <class Draw>
  void DrawFrame(Draw&& draw) {
    IDirect3DDevice8* device = m_device.GetD3DDevice();
    ASSERT_EQ(m_device.SetRenderSurface(&m_surface), S_OK);
    // Black is what Ink counts as no ink, so anything left from an earlier frame would be
    // measured.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    draw(device);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    ASSERT_EQ(m_surface.GetSwapChain()->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  }

  static constexpr int kWidth = 400, kHeight = 60;
  HWND m_window = nullptr;
  CDXWRenderSurface m_surface;
  Picture m_picture;
};

// A vertex buffer of its own memory that can be locked a given number of
// times and then fails, as a lost buffer would.
class CTiringVertexBuffer : public IDirect3DVertexBuffer8 {
 public:
  // locks is how many Lock calls succeed; every later call fails.
  explicit CTiringVertexBuffer(int locks) : m_locksLeft(locks) {}
  ~CTiringVertexBuffer() override = default;

  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Reference counting is a no-op: the buffer lives on the test's stack, and no Release may delete
  // it.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetDevice(IDirect3DDevice8** device) override {
    *device = nullptr;
    return D3DERR_INVALIDCALL;
  }
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
  HRESULT Lock(UINT, UINT, BYTE** data, DWORD) override {
    *data = nullptr;
    ++m_lockCalls;
    if (m_locksLeft == 0) return D3DERR_INVALIDCALL;
    --m_locksLeft;
    ++m_openLocks;
    *data = m_bytes;
    return D3D_OK;
  }
  HRESULT Unlock() override {
    // Unlock without an open lock fails, so OpenLocks of 0 at the end means each successful lock
    // was unlocked once.
    if (m_openLocks == 0) return D3DERR_INVALIDCALL;
    --m_openLocks;
    return D3D_OK;
  }
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override {
    *desc = D3DVERTEXBUFFER_DESC{};
    desc->Size = sizeof(m_bytes);
    return D3D_OK;
  }

  int LockCalls() const { return m_lockCalls; }
  int OpenLocks() const { return m_openLocks; }
  // 192 bytes, which is 12 of the test's 16-byte vertices.
  static constexpr UINT kBytes = 12 * 16;

 private:
  // Aligned to 16 bytes, like the four-float vertices written into it.
  alignas(16) BYTE m_bytes[kBytes] = {};
  int m_locksLeft;
  int m_lockCalls = 0;
  int m_openLocks = 0;
};

}  // namespace

// A buffer that cannot be locked again halfway through a text takes no more
// glyphs: the rest of the text is left out and nothing is written.
TEST_F(ViewText, AGlyphBatchWhoseBufferCannotBeLockedAgainDropsTheRestOfTheText) {
  struct SVertex {
    float x, y, z, w;
  };
  const SVertex corner{1, 2, 3, 4};
  // 0: the batch's first lock fails at once; 1 and 2: one or two batches are locked before a lock
  // fails.
  for (int locks : {0, 1, 2}) {
    SCOPED_TRACE(locks);
    CTiringVertexBuffer buffer(locks);
    {
      // Room for two glyphs a batch.
      CGlyphBatch<SVertex> batch(m_device.GetD3DDevice(), &buffer, CTiringVertexBuffer::kBytes);
      EXPECT_EQ(batch.Locked(), locks > 0);
      // Twelve glyphs are more than two batches of two can take, so every case reaches the failing
      // lock.
      for (int glyph = 0; glyph < 12; ++glyph) batch.Add(corner, corner, corner, corner);
    }
    // Each successful lock plus the one that failed. With locks 2, for example, two succeed and
    // the third call fails, giving 3 calls in all; no lock is tried after a failure.
    EXPECT_EQ(buffer.LockCalls(), locks + 1);
    // Leaving the batch's scope unlocked what it still held.
    EXPECT_EQ(buffer.OpenLocks(), 0);
  }
}

TEST_F(ViewText, JobTextIsDrawnCentredInTheView) {
  IDirect3DDevice8* device = m_device.GetD3DDevice();
  ASSERT_EQ(m_device.SetRenderSurface(&m_surface), S_OK);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0), D3D_OK);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  const RECT client = m_surface.GetRenderWindowRect();
  m_device.RenderText("Reducing triangles count", client, 1.0f, 1.0f, 0.0f, 150);
  ASSERT_EQ(device->EndScene(), D3D_OK);
  // Presents only the client rectangle it drew into.
  ASSERT_EQ(m_surface.GetSwapChain()->Present(&client, &client, nullptr, nullptr), D3D_OK);

  // The text's ink: yellow at half strength over the black background.
  int left = kWidth, right = -1, top = kHeight, bottom = -1, brightest = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const auto p = m_picture.At(x, y);
      if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
      // Equal red and green with no blue: the ink is yellow throughout, including the glyphs' soft
      // edges.
      EXPECT_EQ(p[0], p[1]) << x << ", " << y;
      EXPECT_EQ(p[2], 0) << x << ", " << y;
      brightest = std::max(brightest, p[0]);
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  ASSERT_GE(right, 0) << "no text drawn";
  // The bounds take the brightest pixel to be near the middle of the 0 to 255 range, not full
  // strength.
  EXPECT_GE(brightest, 120);
  EXPECT_LE(brightest, 180);
  SIZE extent{};
  ASSERT_EQ(m_device.GetTextExtent("Reducing triangles count", &extent), S_OK);
  // The ink spans more than three quarters of the measured width; side bearings and soft edges
  // account for the rest.
  EXPECT_GT(right - left, extent.cx * 3 / 4);
  // Centred: the margins agree within the glyphs' own side bearings.
  EXPECT_NEAR(left, kWidth - 1 - right, 4);
  // Vertically centred: top and bottom add up to about the view's height.
  EXPECT_NEAR(top + bottom, kHeight, 8);
}

TEST_F(ViewText, GlyphTextureSizeFollowsTheHeight) {
  struct Case {
    DWORD height, size;
  };
  // A taller font needs a larger glyph texture: 12 fits in 256, 21 in 512 and 41 in 1024. A scale
  // of 1 means the glyphs were not shrunk to fit.
  for (Case c : {Case{12, 256}, Case{21, 512}, Case{41, 1024}}) {
    CViewFont font("Arial", c.height, 1);
    ASSERT_EQ(font.CreateGlyphTexture(m_device.GetD3DDevice()), S_OK);
    EXPECT_EQ(font.GetTextureWidth(), c.size);
    EXPECT_FLOAT_EQ(font.GetTextScale(), 1.0f);
    SIZE one{}, two{};
    ASSERT_EQ(font.GetTextExtent("W", &one), S_OK);
    ASSERT_EQ(font.GetTextExtent("W\nWW", &two), S_OK);
    EXPECT_GT(one.cx, 0);
    // A text's extent is its widest line by its number of lines: "W\nWW" is two W's wide and two
    // rows high.
    EXPECT_EQ(two.cx, 2 * one.cx);
    EXPECT_EQ(two.cy, 2 * one.cy);
  }
  // A font whose glyph texture was never made fails every call, and its timed text throws a const
  // char*.
  CViewFont font("Arial", 12, 0);
  EXPECT_EQ(font.GetTextExtent(nullptr, nullptr), E_FAIL);
  EXPECT_EQ(font.DrawViewText(0, 0, 0, "x", 0), E_FAIL);
  EXPECT_THROW(font.DrawTimedText(0, 0, "x", 1, 1, 1, 100), const char*);
}

// Only printable ASCII has glyphs: DEL and the bytes above it (a UTF-8
// name's accents) take no room and draw nothing, whether char is signed or
// unsigned where the program is built.
TEST_F(ViewText, CharactersWithoutAGlyphTakeNoRoomAndDrawNothing) {
  CViewFont font("Arial", 12, 0);
  ASSERT_EQ(font.CreateGlyphTexture(m_device.GetD3DDevice()), S_OK);
  ASSERT_EQ(font.CreateDrawResources(), S_OK);
  const char* plain = "Mast";
  // Each letter of "Mast" is followed by bytes without a glyph: DEL, a UTF-8 accent, 0x80, 0xFF
  // and a control byte.
  const char* others = "M\x7f" "\xc3\xa9" "a\x80" "s\xff" "t\x01";
  SIZE plainExtent{}, othersExtent{};
  ASSERT_EQ(font.GetTextExtent(plain, &plainExtent), S_OK);
  ASSERT_EQ(font.GetTextExtent(others, &othersExtent), S_OK);
  EXPECT_EQ(othersExtent.cx, plainExtent.cx);
  EXPECT_EQ(othersExtent.cy, plainExtent.cy);

  SInk inks[2];
  const char* texts[2] = {plain, others};
  for (int i = 0; i < 2; ++i) {
    DrawFrame([&](IDirect3DDevice8*) { ASSERT_EQ(font.DrawViewText(10, 10, 0xFFFFFFFF, texts[i], 0), S_OK); });
    inks[i] = Ink();
  }
  ASSERT_GE(inks[0].right, 0) << "no text drawn";
  // The same ink box shows that the glyph-less bytes moved no later letter and drew nothing of
  // their own.
  EXPECT_EQ(inks[1].left, inks[0].left);
  EXPECT_EQ(inks[1].right, inks[0].right);
  EXPECT_EQ(inks[1].top, inks[0].top);
  EXPECT_EQ(inks[1].bottom, inks[0].bottom);
}

TEST_F(ViewText, LongTextsAreDrawnInBatches) {
  IDirect3DDevice8* device = m_device.GetD3DDevice();
  ASSERT_EQ(m_device.SetRenderSurface(&m_surface), S_OK);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0), D3D_OK);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  // 60 characters is more than the 50 one buffer takes, so at least two batches are drawn.
  const std::string text(60, 'I');  // more than one buffer of 50 characters
  ASSERT_EQ(m_device.OutputText(2, 2, D3DCOLOR_ARGB(255, 255, 255, 255), text.c_str(), 0), S_OK);
  ASSERT_EQ(device->EndScene(), D3D_OK);
  ASSERT_EQ(m_surface.GetSwapChain()->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  SIZE extent{};
  ASSERT_EQ(m_device.GetTextExtent(text.c_str(), &extent), S_OK);
  // The whole text fits in the window, so its last characters can be seen.
  ASSERT_LT(extent.cx, kWidth);
  int inkRight = -1;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (m_picture.At(x, y)[0] > 0) inkRight = std::max(inkRight, x);
  // The rightmost ink is past nine tenths of the text's width measured from x = 2, so the second
  // batch was drawn too.
  EXPECT_GT(inkRight, 2 + extent.cx * 9 / 10) << "the last characters are drawn too";
  // The render states are the caller's again.
  DWORD blend = TRUE;
  device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
  EXPECT_EQ(blend, static_cast<DWORD>(FALSE));
}

// The scaled form places the text in parts of the viewport and makes a row
// the asked part of its height, the glyphs in their proportions.
TEST_F(ViewText, TheScaledFormSizesTheTextToTheViewport) {
  const struct {
    D3DVIEWPORT8 viewport;
    float x, y, height;
  } cases[] = {{{0, 0, 400, 60, 0, 1}, 0.25f, 0.25f, 0.5f},
               {{0, 0, 400, 60, 0, 1}, 0.1f, 0.0f, 1.0f},
               {{200, 20, 200, 40, 0, 1}, 0.5f, 0.25f, 0.5f}};
  CViewFont font("Arial", 12, 1);
  ASSERT_EQ(font.CreateGlyphTexture(m_device.GetD3DDevice()), S_OK);
  ASSERT_EQ(font.CreateDrawResources(), S_OK);
  SIZE extent{};
  // The text's own proportions at the font's size. The expected width is this extent scaled to the
  // asked row height.
  ASSERT_EQ(font.GetTextExtent("HH", &extent), S_OK);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.viewport.X << ", " << c.viewport.Width << ": " << c.height);
    DrawFrame([&](IDirect3DDevice8* device) {
      ASSERT_EQ(device->SetViewport(&c.viewport), D3D_OK);
      ASSERT_EQ(font.DrawScaledText(c.x, c.y, c.height, D3DCOLOR_ARGB(255, 255, 255, 255), "HH", 0), S_OK);
    });
    const SInk ink = Ink();
    ASSERT_GE(ink.right, 0) << "no text drawn";
    // Third case: row = 0.5 × 40 = 20 pixels, left = 200 + 0.5 × 200 = 300, top = 20 + 0.25 × 40 =
    // 30, and width = extent.cx × 20 / extent.cy.
    const float row = c.height * static_cast<float>(c.viewport.Height);
    const float left = static_cast<float>(c.viewport.X) + c.x * static_cast<float>(c.viewport.Width);
    const float top = static_cast<float>(c.viewport.Y) + c.y * static_cast<float>(c.viewport.Height);
    const float width = static_cast<float>(extent.cx) * row / static_cast<float>(extent.cy);
    // One pixel of slack on each side for soft glyph edges.
    EXPECT_GE(ink.left, left - 1);
    EXPECT_LE(ink.right, left + width + 1);
    EXPECT_GT(ink.right - ink.left, width * 0.6f);
    EXPECT_GE(ink.top, top - 1);
    EXPECT_LE(ink.bottom, top + row + 1);
    // A capital's height is most of a row's.
    EXPECT_GT(ink.bottom - ink.top, row * 0.5f);
  }
  // A font without a glyph texture cannot draw scaled text either.
  CViewFont unmade("Arial", 12, 0);
  EXPECT_EQ(unmade.DrawScaledText(0, 0, 1, 0, "x", 0), E_FAIL);
}

// The 3D form draws the text in model space, one unit a row, seen through
// the device's transforms: from behind only when culling is off.
TEST_F(ViewText, TheThreeDFormDrawsTheTextInModelSpace) {
  const float pi = std::numbers::pi_v<float>;
  const struct {
    const char* name;
    float turn;
    DWORD flags;
    bool drawn, centred;
  } cases[] = {{"centred", 0.0f, 1, true, true},
               {"from the origin", 0.0f, 0, true, false},
               {"from behind", pi, 1, false, true},
               {"from behind, both sides", pi, 3, true, true}};
  CViewFont font("Arial", 12, 1);
  ASSERT_EQ(font.CreateGlyphTexture(m_device.GetD3DDevice()), S_OK);
  ASSERT_EQ(font.CreateDrawResources(), S_OK);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD cull = 0;
    DrawFrame([&](IDirect3DDevice8* device) {
      D3DXMATRIX world, view, projection;
      D3DXMatrixRotationY(&world, c.turn);
      const D3DXVECTOR3 eye(0, 0, -3), at(0, 0, 0), up(0, 1, 0);
      D3DXMatrixLookAtLH(&view, &eye, &at, &up);
      D3DXMatrixPerspectiveFovLH(&projection, pi / 4, static_cast<float>(kWidth) / kHeight, 0.1f, 100.0f);
      device->SetTransform(D3DTS_WORLD, &world);
      device->SetTransform(D3DTS_VIEW, &view);
      device->SetTransform(D3DTS_PROJECTION, &projection);
      device->SetRenderState(D3DRS_LIGHTING, FALSE);
      // The caller's culling, which Draw3DText must give back. It drops the text's back face
      // unless both sides are asked for.
      device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
      ASSERT_EQ(font.Draw3DText("HH", c.flags), S_OK);
      // Read inside the frame, just after the draw, so any change Draw3DText made would still be
      // visible.
      device->GetRenderState(D3DRS_CULLMODE, &cull);
    });
    EXPECT_EQ(cull, static_cast<DWORD>(D3DCULL_CW)) << "the caller's culling is back";
    const SInk ink = Ink();
    ASSERT_EQ(ink.right >= 0, c.drawn);
    if (!c.drawn) continue;
    EXPECT_GE(ink.brightest, 200) << "unlit, the glyphs are white";
    // A row is one unit: at 3 units under a quarter turn of view, the
    // view's height is 2.49 units.
    const float row = kHeight / (6.0f * std::tan(pi / 8));
    EXPECT_GT(ink.bottom - ink.top, row * 0.5f);
    EXPECT_LE(ink.bottom - ink.top, row + 1);
    if (c.centred) {
      // Centred text sits about the middle of the view, at (200, 30).
      EXPECT_NEAR(ink.left + ink.right, kWidth, 4);
      EXPECT_NEAR(ink.top + ink.bottom, kHeight, 4);
    } else {
      // Text drawn from the origin lies to the right of the view's middle and below it.
      EXPECT_GE(ink.left, kWidth / 2 - 1);
      EXPECT_GE(ink.top, kHeight / 2 - 1);
    }
  }
  // A font without a glyph texture fails to draw in 3D as well.
  CViewFont unmade("Arial", 12, 0);
  EXPECT_EQ(unmade.Draw3DText("x", 0), E_FAIL);
}
