// Short texts drawn into a 3D view: the printable characters of one font
// rasterised once into an alpha texture, and a text drawn as screen-space
// quads from one dynamic vertex buffer, with the font's own render states
// recorded in a state block and the caller's states put back afterwards.
// A timed form lets a highlight run along the text.
#pragma once

#include <d3d8.h>

class CViewFont {
 public:
  // Flags: 1 bold, 2 italic, 4 linear texture filtering.
  CViewFont(const char* face, DWORD height, DWORD flags);
  ~CViewFont();
  CViewFont(const CViewFont&) = delete;
  CViewFont& operator=(const CViewFont&) = delete;

  HRESULT CreateGlyphTexture(IDirect3DDevice8* device);
  HRESULT CreateDrawResources();
  HRESULT ReleaseDrawResources();
  HRESULT ReleaseGlyphTexture();

  // In texture pixels; E_FAIL for a NULL text or size.
  HRESULT GetTextExtent(const char* text, SIZE* size) const;
  HRESULT DrawViewText(float x, float y, DWORD colour, const char* text, DWORD flags);
  // The text at (x, y) in parts of the viewport (0, 0 its top left corner,
  // 1, 1 its bottom right), a row of it height parts of the viewport's
  // height and the glyphs in their proportions. E_FAIL without a device.
  HRESULT DrawScaledText(float x, float y, float height, DWORD colour, const char* text, DWORD flags);
  // The text as quads in model space, through the device's transforms and
  // lit as its states say, in depth with the scene: rows one unit high
  // along +x, the first row's top on y = 0 and the next rows below, in the
  // plane z = 0 facing -z. Flags: 1 centres the text on the origin, 2 draws
  // it from behind too (no culling), 4 linear filtering. E_FAIL without a
  // device.
  HRESULT Draw3DText(const char* text, DWORD flags);
  // Each character alone, the highlighted one brighter; the highlight moves
  // on once period milliseconds have passed. Throws the message text
  // without a device.
  void DrawTimedText(float x, float y, const char* text, float red, float green, float blue, DWORD period);

  DWORD GetTextureWidth() const { return m_textureWidth; }
  DWORD GetTextureHeight() const { return m_textureHeight; }
  float GetTextScale() const { return m_textScale; }
  IDirect3DTexture8* GetTexture() const { return m_texture; }

 private:
  static constexpr DWORD kVertexCount = 300;

  // The font's states over the caller's, which are kept to be put back;
  // vertices of the given format and size from the vertex buffer.
  void BeginDraw(DWORD fvf, UINT stride, DWORD flags);
  void EndDraw();
  // Calls glyph(character's coordinates, left, top, width, height) for each
  // character drawn, the pen starting at (x, y) and moving right by the
  // glyph's width; a line feed takes it back to x and down by rowStep. Glyph
  // sizes are the texture's times scale.
  template <class Glyph>
  void LayOut(const char* text, float x, float y, float scale, float rowStep, Glyph&& glyph) const;
  // Screen-space glyphs, their sizes the texture's times scale, from (x, y).
  void DrawScreenText(float x, float y, float scale, float rowStep, DWORD colour, const char* text, DWORD flags);
  // The height of a row in texture pixels.
  float RowHeight() const;
  // The texture coordinates of a character's glyph, null when it has none.
  const float* GlyphOf(char ch) const;

  char m_face[80];
  DWORD m_height;
  DWORD m_flags;
  IDirect3DDevice8* m_device;
  IDirect3DTexture8* m_texture;
  IDirect3DVertexBuffer8* m_vertexBuffer;
  DWORD m_textureWidth;
  DWORD m_textureHeight;
  float m_textScale;
  float m_coordinates[96][4];  // left u, top v, right u, bottom v of character 32 + i
  DWORD m_savedStateBlock;
  DWORD m_drawStateBlock;
  DWORD m_highlightTime;
  DWORD m_highlightIndex;
};
