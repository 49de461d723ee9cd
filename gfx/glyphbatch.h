// The glyph quads of a text, written into a dynamic vertex buffer and drawn
// in batches as the buffer fills.
#pragma once

#include <d3d8.h>

// Glyphs of two triangles each, written into the vertex buffer and drawn
// whenever it has no room for another glyph, and at the end.
template <class Vertex>
class CGlyphBatch {
 public:
  CGlyphBatch(IDirect3DDevice8* device, IDirect3DVertexBuffer8* buffer, UINT bufferBytes)
      : m_device(device), m_buffer(buffer), m_capacity(bufferBytes / sizeof(Vertex) / 6 * 6) {
    Lock();
  }
  ~CGlyphBatch() {
    if (!m_vertices) return;
    m_buffer->Unlock();
    if (m_count > 0) m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, m_count / 3);
  }
  CGlyphBatch(const CGlyphBatch&) = delete;
  CGlyphBatch& operator=(const CGlyphBatch&) = delete;

  bool Locked() const { return m_vertices != nullptr; }
  // The quad of one glyph from its four corners, turning clockwise as seen.
  // A buffer that could not be locked again takes no more glyphs: the rest
  // of the text is not drawn.
  void Add(const Vertex& leftTop, const Vertex& rightTop, const Vertex& leftBottom, const Vertex& rightBottom) {
    if (!m_vertices) return;
    Vertex* v = m_vertices + m_count;
    v[0] = leftBottom;
    v[1] = leftTop;
    v[2] = rightBottom;
    v[3] = rightTop;
    v[4] = rightBottom;
    v[5] = leftTop;
    m_count += 6;
    if (m_count + 6 > m_capacity) {
      m_buffer->Unlock();
      m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, m_count / 3);
      Lock();
    }
  }

 private:
  void Lock() {
    BYTE* data = nullptr;
    m_vertices = SUCCEEDED(m_buffer->Lock(0, 0, &data, D3DLOCK_DISCARD)) ? reinterpret_cast<Vertex*>(data) : nullptr;
    m_count = 0;
  }

  IDirect3DDevice8* m_device;
  IDirect3DVertexBuffer8* m_buffer;
  UINT m_capacity;
  Vertex* m_vertices = nullptr;
  UINT m_count = 0;
};
