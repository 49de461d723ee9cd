/*
 * Builds a glyph texture once and draws text with it. CreateGlyphTexture rasterises characters 32
 * to 126 into a MANAGED A4R4G4B4 texture and stores the device, which CreateDrawResources then
 * needs to make the DEFAULT-pool vertex buffer and the two state blocks. Every draw runs
 * BeginDraw, then LayOut feeding a CGlyphBatch, then EndDraw. Release the draw resources before
 * the glyph texture, because ReleaseGlyphTexture forgets the device that deleting the state blocks
 * needs.
 */
#include "viewfont.h"

#include <mmsystem.h>
#include <tracelog.h>

#include <cstring>
#include <string>
#include <vector>

#include "fontraster.h"
#include "glyphbatch.h"

namespace {

struct FontVertex {
  float x, y, z, rhw;
  DWORD colour;
  float u, v;
};
static_assert(sizeof(FontVertex) == 28);
constexpr DWORD kFontVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The vertex of the text drawn in model space.
struct ModelVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};
static_assert(sizeof(ModelVertex) == 32);
constexpr DWORD kModelVertexFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// Screen resolution the point sizes are rasterised at.
constexpr int kLogPixelsY = 96;

}  // namespace

CViewFont::CViewFont(const char* face, DWORD height, DWORD flags)
    : m_face{},
      m_height(height),
      m_flags(flags),
      m_device(nullptr),
      m_texture(nullptr),
      m_vertexBuffer(nullptr),
      m_textureWidth(0),
      m_textureHeight(0),
      m_textScale(1.0f),
      m_coordinates{},
      m_savedStateBlock(0),
      m_drawStateBlock(0),
      m_highlightTime(0),
      m_highlightIndex(0) {
  // m_face is zeroed first and at most 79 bytes are copied, so the name stays terminated; a null
  // face becomes empty.
  std::strncpy(m_face, face ? face : "", sizeof(m_face) - 1);
}

CViewFont::~CViewFont() {
  ReleaseDrawResources();
  ReleaseGlyphTexture();
}

HRESULT CViewFont::CreateGlyphTexture(IDirect3DDevice8* device) {
  if (!device) return E_FAIL;
  m_device = device;
  m_textScale = 1.0f;
  // The texture side follows the point size: above 40 it is 1024, from 21 to 40 it is 512,
  // otherwise 256. A device with a smaller MaxTextureWidth gets that side instead, and m_textScale
  // becomes the ratio: 512 on a 256 limit gives 0.5, and the font is rasterised that much smaller.
  DWORD size = m_height > 40 ? 1024 : m_height > 20 ? 512 : 256;
  m_textureWidth = m_textureHeight = size;
  D3DCAPS8 caps{};
  device->GetDeviceCaps(&caps);
  if (caps.MaxTextureWidth < size) {
    m_textScale = static_cast<float>(caps.MaxTextureWidth) / static_cast<float>(size);
    m_textureWidth = m_textureHeight = caps.MaxTextureWidth;
  }
  HRESULT hr = device->CreateTexture(m_textureWidth, m_textureHeight, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED,
                                     &m_texture);
  if (FAILED(hr)) return hr;

  // -MulDiv(height, LOGPIXELSY × scale, 72): the character height in pixels.
  const int dpi = static_cast<int>(static_cast<float>(kLogPixelsY) * m_textScale);
  // Points are converted to pixels, rounded to nearest: height 10 at 96 dpi gives (960 + 36) / 72
  // = 13. With m_textScale 0.5 the dpi is 48.
  const int pixelHeight = static_cast<int>((static_cast<long long>(m_height) * dpi + 36) / 72);
  CFontRaster font;
  if (!font.Create(pixelHeight, (m_flags & 1) != 0, (m_flags & 2) != 0)) return E_FAIL;
  const int width = static_cast<int>(m_textureWidth), height = static_cast<int>(m_textureHeight);
  std::vector<DWORD> bitmap(static_cast<size_t>(width) * height, 0);
  int x = 0, y = 0;
  // Glyphs are packed left to right with one empty column after each. A glyph that would pass the
  // right edge starts a new row, lower by its own height plus one. The gaps stay zero from the
  // bitmap's initial fill.
  for (int ch = 32; ch < 127; ++ch) {
    const SIZE extent = font.Extent(static_cast<char>(ch));
    if (x + extent.cx + 1 > width) {
      x = 0;
      y += extent.cy + 1;
    }
    font.Draw(static_cast<char>(ch), x, y, bitmap.data(), width, height);
    float* c = m_coordinates[ch - 32];
    c[0] = static_cast<float>(x) / static_cast<float>(width);
    c[1] = static_cast<float>(y) / static_cast<float>(height);
    c[2] = static_cast<float>(x + extent.cx) / static_cast<float>(width);
    c[3] = static_cast<float>(y + extent.cy) / static_cast<float>(height);
    x += extent.cx + 1;
  }

  D3DLOCKED_RECT locked{};
  hr = m_texture->LockRect(0, &locked, nullptr, 0);
  if (FAILED(hr)) return hr;
  for (int row = 0; row < height; ++row) {
    auto* texels = reinterpret_cast<WORD*>(static_cast<BYTE*>(locked.pBits) + static_cast<size_t>(row) * locked.Pitch);
    for (int column = 0; column < width; ++column) {
      // Only the low byte of each bitmap pixel is used, cut to 4 bits of alpha with white colour,
      // so the vertex colour alone tints the glyph: 0xB0 becomes 0xBFFF, and anything below 0x10
      // becomes 0.
      const DWORD alpha = (bitmap[static_cast<size_t>(row) * width + column] & 0xFF) >> 4;
      texels[column] = alpha > 0 ? static_cast<WORD>((alpha << 12) | 0x0FFF) : 0;
    }
  }
  m_texture->UnlockRect(0);
  return S_OK;
}

HRESULT CViewFont::CreateDrawResources() {
  if (!m_device) return E_FAIL;
  // The buffer holds 300 × 28 = 8400 bytes, and Draw3DText reuses it for its larger vertices.
  // DYNAMIC use suits the discard lock that CGlyphBatch takes.
  HRESULT hr = m_device->CreateVertexBuffer(kVertexCount * sizeof(FontVertex), D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC,
                                            0, D3DPOOL_DEFAULT, &m_vertexBuffer);
  if (FAILED(hr)) return hr;
  // Both blocks record the same list of states. m_drawStateBlock keeps these values. BeginDraw
  // recaptures m_savedStateBlock with the caller's values of exactly these states, so EndDraw
  // restores everything a draw changes and nothing else.
  for (DWORD* block : {&m_savedStateBlock, &m_drawStateBlock}) {
    m_device->BeginStateBlock();
    m_device->SetTexture(0, m_texture);
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    m_device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    // Texels whose modulated alpha is below 8 of 255 are discarded, so the zero background of the
    // texture writes nothing.
    m_device->SetRenderState(D3DRS_ALPHAREF, 0x08);
    m_device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    m_device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
    m_device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    m_device->SetRenderState(D3DRS_CLIPPING, TRUE);
    m_device->SetRenderState(D3DRS_EDGEANTIALIAS, FALSE);
    m_device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    m_device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    m_device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
    m_device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    m_device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    m_device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    m_device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    m_device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    m_device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    m_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    m_device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    m_device->EndStateBlock(block);
  }
  return S_OK;
}

HRESULT CViewFont::ReleaseDrawResources() {
  SafeRelease(&m_vertexBuffer);
  if (m_device) {
    if (m_savedStateBlock) m_device->DeleteStateBlock(m_savedStateBlock);
    if (m_drawStateBlock) m_device->DeleteStateBlock(m_drawStateBlock);
  }
  m_savedStateBlock = m_drawStateBlock = 0;
  return S_OK;
}

HRESULT CViewFont::ReleaseGlyphTexture() {
  SafeRelease(&m_texture);
  // Without a device, every draw method returns E_FAIL until CreateGlyphTexture runs again.
  m_device = nullptr;
  return S_OK;
}

const float* CViewFont::GlyphOf(char ch) const {
  // The texture holds the printable ASCII characters; control characters,
  // DEL and every byte above it (the parts of a UTF-8 character) have no
  // glyph, whether char is signed or not.
  const unsigned code = static_cast<unsigned char>(ch);
  if (code < 32 || code > 126) return nullptr;
  return m_coordinates[code - 32];
}

float CViewFont::RowHeight() const {
  // The height of the space glyph stands for every row: 0.05 of a 512 texture gives 25.6 pixels.
  return (m_coordinates[0][3] - m_coordinates[0][1]) * static_cast<float>(m_textureHeight);
}

// The width is that of the widest row and the height is the row count times RowHeight, both
// truncated. Characters without a glyph add nothing, and an empty text is one row high and zero
// wide.
HRESULT CViewFont::GetTextExtent(const char* text, SIZE* size) const {
  if (!text || !size) return E_FAIL;
  const float rowHeight = RowHeight();
  float width = 0.0f, height = rowHeight, rowWidth = 0.0f;
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') {
      rowWidth = 0.0f;
      height += rowHeight;
      continue;
    }
    const float* c = GlyphOf(*p);
    if (!c) continue;
    rowWidth += (c[2] - c[0]) * static_cast<float>(m_textureWidth);
    if (rowWidth > width) width = rowWidth;
  }
  size->cx = static_cast<LONG>(width);
  size->cy = static_cast<LONG>(height);
  return S_OK;
}

void CViewFont::BeginDraw(DWORD fvf, UINT stride, DWORD flags) {
  // The capture must come before the apply: it fills the saved block with the device's current
  // values, and capturing afterwards would keep the font's own states.
  m_device->CaptureStateBlock(m_savedStateBlock);
  m_device->ApplyStateBlock(m_drawStateBlock);
  m_device->SetVertexShader(fvf);
  m_device->SetStreamSource(0, m_vertexBuffer, stride);
  if (flags & 4) {
    m_device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    m_device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  }
}

void CViewFont::EndDraw() { m_device->ApplyStateBlock(m_savedStateBlock); }

template <class Glyph>
void CViewFont::LayOut(const char* text, float x, float y, float scale, float rowStep, Glyph&& glyph) const {
  const float startX = x;
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') {
      x = startX;
      y += rowStep;
      continue;
    }
    const float* c = GlyphOf(*p);
    if (!c) continue;
    const float w = (c[2] - c[0]) * static_cast<float>(m_textureWidth) * scale;
    const float h = (c[3] - c[1]) * static_cast<float>(m_textureHeight) * scale;
    glyph(c, x, y, w, h);
    x += w;
  }
}

HRESULT CViewFont::DrawViewText(float x, float y, DWORD colour, const char* text, DWORD flags) {
  if (!m_device || !m_vertexBuffer || !text) return E_FAIL;
  // Dividing by m_textScale draws the glyphs of a shrunk texture at their intended size: with a
  // scale of 0.5, each glyph is drawn at twice its texture size.
  DrawScreenText(x, y, 1.0f / m_textScale, RowHeight(), colour, text, flags);
  return S_OK;
}

HRESULT CViewFont::DrawScaledText(float x, float y, float height, DWORD colour, const char* text, DWORD flags) {
  if (!m_device || !m_vertexBuffer || !text) return E_FAIL;
  D3DVIEWPORT8 viewport{};
  m_device->GetViewport(&viewport);
  // A viewport 600 pixels high with height 0.05 gives rows of 30 pixels; with a RowHeight of 20,
  // the glyphs are scaled by 1.5. A RowHeight of zero gives scale 0 instead of a division by zero.
  const float rowHeight = height * static_cast<float>(viewport.Height);
  const float scale = RowHeight() > 0.0f ? rowHeight / RowHeight() : 0.0f;
  DrawScreenText(static_cast<float>(viewport.X) + x * static_cast<float>(viewport.Width),
                 static_cast<float>(viewport.Y) + y * static_cast<float>(viewport.Height), scale, rowHeight, colour,
                 text, flags);
  return S_OK;
}

void CViewFont::DrawScreenText(float x, float y, float scale, float rowStep, DWORD colour, const char* text,
                               DWORD flags) {
  BeginDraw(kFontVertexFvf, sizeof(FontVertex), flags);
  {
    // The inner scope ends the batch before EndDraw, so its last glyphs are unlocked and drawn
    // while the font's states still apply. 8400 / 28 gives 300 vertices, which is 50 glyphs per
    // draw.
    CGlyphBatch<FontVertex> batch(m_device, m_vertexBuffer, kVertexCount * sizeof(FontVertex));
    if (batch.Locked())
      LayOut(text, x, y, scale, rowStep, [&](const float* c, float gx, float gy, float w, float h) {
        // The half-pixel shift puts texel centres on pixel centres for pre-transformed vertices.
        const float l = gx - 0.5f, t = gy - 0.5f, r = gx + w - 0.5f, b = gy + h - 0.5f;
        batch.Add({l, t, 0, 1, colour, c[0], c[1]}, {r, t, 0, 1, colour, c[2], c[1]}, {l, b, 0, 1, colour, c[0], c[3]},
                  {r, b, 0, 1, colour, c[2], c[3]});
      });
  }
  EndDraw();
}

HRESULT CViewFont::Draw3DText(const char* text, DWORD flags) {
  if (!m_device || !m_vertexBuffer || !text) return E_FAIL;
  // Laid out downwards in units of a row, then turned y up.
  const float scale = RowHeight() > 0.0f ? 1.0f / RowHeight() : 0.0f;
  float x = 0.0f, y = 0.0f;
  if (flags & 1) {
    SIZE extent{};
    GetTextExtent(text, &extent);
    // A one-row text 60 pixels wide at scale 0.05 is 3 units by 1, so the pen starts at (-1.5,
    // -0.5). After the y flip, the text spans y from 0.5 down to -0.5.
    x = -0.5f * static_cast<float>(extent.cx) * scale;
    y = -0.5f * static_cast<float>(extent.cy) * scale;
  }
  BeginDraw(kModelVertexFvf, sizeof(ModelVertex), flags);
  // This comes after BeginDraw, whose draw block turns depth off, and EndDraw puts it back because
  // ZENABLE is in the saved block.
  m_device->SetRenderState(D3DRS_ZENABLE, TRUE);
  if (flags & 2) m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  {
    CGlyphBatch<ModelVertex> batch(m_device, m_vertexBuffer, kVertexCount * sizeof(FontVertex));
    if (batch.Locked())
      LayOut(text, x, y, scale, 1.0f, [&](const float* c, float gx, float gy, float w, float h) {
        // Layout y grows downwards, so it is negated to make model y point up.
        const float l = gx, t = -gy, r = gx + w, b = -(gy + h);
        batch.Add({l, t, 0, 0, 0, -1, c[0], c[1]}, {r, t, 0, 0, 0, -1, c[2], c[1]}, {l, b, 0, 0, 0, -1, c[0], c[3]},
                  {r, b, 0, 0, 0, -1, c[2], c[3]});
      });
  }
  EndDraw();
  return S_OK;
}

void CViewFont::DrawTimedText(float x, float y, const char* text, float red, float green, float blue,
                              DWORD period) {
  if (!m_device) throw "\nInfo: m_pd3dDevice is null.";
  if (!text) return;
  const DWORD now = timeGetTime();
  // elapsed is unsigned, so it stays correct across a wrap of timeGetTime. Since m_highlightTime
  // starts at 0, the first call usually moves the highlight at once.
  const DWORD elapsed = timeGetTime() - m_highlightTime;
  const size_t length = std::strlen(text);
  // The colour parts are meant to lie between 0 and 1: 0.7 gives 178, while 1.2 gives 306, which
  // is masked to 50.
  auto byte = [](float value) { return static_cast<DWORD>(static_cast<int>(value * 255.0f)) & 0xFF; };
  for (size_t i = 0; i < length; ++i) {
    const float alpha = i == m_highlightIndex ? 0.7f : 0.5f;
    const DWORD colour = (byte(alpha) << 24) | (byte(red) << 16) | (byte(green) << 8) | byte(blue);
    const char one[2] = {text[i], '\0'};
    DrawViewText(x, y, colour, one, 0);
    SIZE extent{};
    GetTextExtent(one, &extent);
    x += static_cast<float>(extent.cx);
  }
  if (length > 0 && elapsed >= period) {
    m_highlightTime = now;
    // The index wraps at the text's length. A later, shorter text can leave it past the end, and
    // then no character is highlighted until the index moves on.
    m_highlightIndex = static_cast<DWORD>((m_highlightIndex + 1) % length);
  }
}
