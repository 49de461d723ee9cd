/*
 * Stores and serializes the corner index lists of mesh faces. ResizeFace drops a face's old
 * corners and returns room for the new count: inline storage up to kInline corners, a heap array
 * above that. SetMeshFace and ReadMeshFaces then fill that room. ReadMeshFaces reads
 * count-prefixed records from a data block and checks every index against a limit. WriteMeshFaces
 * writes the same layout into one run sized by MeshFacesBlockSize.
 */
#include "meshface.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "datablock.h"

// Unpacks a packed ARGB word into floats from 0 to 1. For example, 0x80FF0000 gives r 1.0, g 0, b
// 0 and a 128/255, about 0.502.
void CIndexedColor::SetVertexColor(DWORD argb) {
  m_color.r = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
  m_color.g = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
  m_color.b = static_cast<float>(argb & 0xFF) / 255.0f;
  m_color.a = static_cast<float>((argb >> 24) & 0xFF) / 255.0f;
}

// On an allocation failure nothing is copied, and the face's previous corners are already gone.
// indices must point at count values.
bool CMeshFace::SetMeshFace(DWORD count, const DWORD* indices) {
  DWORD* corners = ResizeFace(count);
  if (!corners) return false;
  std::copy(indices, indices + count, corners);
  return true;
}

// Old content is destroyed before anything else, so no corners survive a resize. Counts up to
// kInline allocate nothing here. On allocation failure this returns null before m_count is set.
DWORD* CMeshFace::ResizeFace(DWORD count) {
  DestroyContent();
  if (count > kInline) {
    m_heap = new (std::nothrow) DWORD[count];
    if (!m_heap) return nullptr;
  }
  m_count = count;
  return GetFaceVertexIndices();
}

// Each record is a corner count followed by that many DWORD indices. limit bounds every index, and
// the two messages are what is thrown for too few corners and for a bad index.
void ReadMeshFaces(CDataBlockReader& reader, CMeshFace* faces, DWORD count, DWORD limit, const char* fewCorners,
                   const char* badIndex) {
  for (DWORD i = 0; i < count; ++i) {
    const DWORD corners = reader.ReadDword();
    // Two corners make an edge, which gives no triangle; fewer make nothing.
    if (corners < 2) throw fewCorners;
    const BYTE* values = reader.Take(corners, sizeof(DWORD));
    DWORD* indices = faces[i].ResizeFace(corners);
    if (!indices) throw "\nSetMeshFace() failed";
    // A triangle, most faces, is copied at a size the compiler knows.
    if (corners == 3)
      std::memcpy(indices, values, 3 * sizeof(DWORD));
    else
      std::memcpy(indices, values, corners * sizeof(DWORD));
    // Indices are checked only after they are copied, so a throw leaves this face filled with the
    // rejected values.
    if (!faces[i].IndicesBelow(limit)) throw badIndex;
  }
}

// Writes the face count, then each face's corner count and its indices. Two triangles take 4 + 2 ×
// (4 × (1 + 3)) = 36 bytes.
void WriteMeshFaces(CDataBlockWriter& writer, const CMeshFace* faces, DWORD count) {
  // The whole array's room at once, filled face by face.
  BYTE* out = writer.Append(MeshFacesBlockSize(faces, count));
  auto put = [&out](DWORD value) {
    std::memcpy(out, &value, sizeof value);
    out += sizeof value;
  };
  put(count);
  for (DWORD i = 0; i < count; ++i) {
    const DWORD corners = faces[i].GetFaceVertexCount();
    const DWORD* indices = faces[i].GetFaceVertexIndices();
    put(corners);
    for (DWORD k = 0; k < corners; ++k) put(indices[k]);
  }
}

// Must match WriteMeshFaces exactly, because that function writes into a run of exactly this size:
// 4 bytes for the count, plus 4 bytes per face for its corner count and 4 per corner.
size_t MeshFacesBlockSize(const CMeshFace* faces, DWORD count) {
  size_t size = sizeof(DWORD);
  for (DWORD i = 0; i < count; ++i) size += sizeof(DWORD) * (1 + static_cast<size_t>(faces[i].GetFaceVertexCount()));
  return size;
}
