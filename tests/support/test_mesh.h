// Meshes built from arrays, for tests of the D3DX mesh functions.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "d3dx8.h"
#include "test_device.h"

// The text a D3DX function left in a buffer (its errors and warnings), empty
// without one.
inline std::string Text(ID3DXBuffer* buffer) {
  // The buffer's bytes are read as a C string, up to the first zero byte.
  return buffer ? std::string(static_cast<const char*>(buffer->GetBufferPointer())) : std::string();
}

// Position then normal, matching the D3DFVF_XYZ | D3DFVF_NORMAL layout, so a vertex buffer of that
// format is read and written as an array of these.
struct MeshVertex {
  D3DXVECTOR3 position, normal;
};

// A D3DFVF_XYZ | D3DFVF_NORMAL mesh of the given faces; attributes default
// to 0, normals to zero.
inline ID3DXMesh* MakeMesh(IDirect3DDevice8* device, const std::vector<D3DXVECTOR3>& positions,
                           const std::vector<DWORD>& indices, const std::vector<DWORD>& attributes = {},
                           const std::vector<D3DXVECTOR3>& normals = {}, DWORD options = D3DXMESH_SYSTEMMEM) {
  ID3DXMesh* mesh = nullptr;
  // Three indices make a face: 6 indices give 2 faces.
  const DWORD faces = static_cast<DWORD>(indices.size() / 3);
  EXPECT_EQ(D3DXCreateMeshFVF(faces, static_cast<DWORD>(positions.size()), options, D3DFVF_XYZ | D3DFVF_NORMAL,
                              device, &mesh),
            D3D_OK);
  // If creation failed, the expectation above has already recorded it, and null is returned before
  // anything is locked.
  if (!mesh) return nullptr;
  MeshVertex* vertices = nullptr;
  BYTE* index = nullptr;
  DWORD* attribute = nullptr;
  EXPECT_EQ(mesh->LockVertexBuffer(0, reinterpret_cast<BYTE**>(&vertices)), D3D_OK);
  EXPECT_EQ(mesh->LockIndexBuffer(0, &index), D3D_OK);
  EXPECT_EQ(mesh->LockAttributeBuffer(0, &attribute), D3D_OK);
  // A position past the end of normals gets a zero normal: 4 positions with 2 normals leave
  // vertices 2 and 3 at zero.
  for (size_t i = 0; i < positions.size(); ++i)
    vertices[i] = {positions[i], i < normals.size() ? normals[i] : D3DXVECTOR3()};
  for (size_t i = 0; i < indices.size(); ++i) {
    // The index width follows the options: DWORDs with D3DXMESH_32BIT, 16-bit WORDs otherwise.
    if (options & D3DXMESH_32BIT)
      reinterpret_cast<DWORD*>(index)[i] = indices[i];
    else
      reinterpret_cast<WORD*>(index)[i] = static_cast<WORD>(indices[i]);
  }
  // Faces past the end of attributes keep the attribute the mesh was created with.
  for (size_t f = 0; f < attributes.size(); ++f) attribute[f] = attributes[f];
  mesh->UnlockAttributeBuffer();
  mesh->UnlockIndexBuffer();
  mesh->UnlockVertexBuffer();
  return mesh;
}

inline std::vector<MeshVertex> Vertices(ID3DXMesh* mesh) {
  std::vector<MeshVertex> out(mesh->GetNumVertices());
  BYTE* data = nullptr;
  // The buffer is copied as MeshVertex entries, so the format is checked first.
  EXPECT_EQ(mesh->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_NORMAL));
  if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data))) return {};
  std::memcpy(out.data(), data, out.size() * sizeof(MeshVertex));
  mesh->UnlockVertexBuffer();
  return out;
}

inline std::vector<DWORD> Indices(ID3DXMesh* mesh) {
  // Indices are returned as DWORDs, three per face, whatever width the mesh stores.
  std::vector<DWORD> out(3 * mesh->GetNumFaces());
  BYTE* data = nullptr;
  if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &data))) return {};
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = (mesh->GetOptions() & D3DXMESH_32BIT) ? reinterpret_cast<DWORD*>(data)[i]
                                                    : reinterpret_cast<WORD*>(data)[i];
  mesh->UnlockIndexBuffer();
  return out;
}

inline std::vector<DWORD> Attributes(ID3DXMesh* mesh) {
  DWORD* data = nullptr;
  if (FAILED(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &data))) return {};
  // The attribute buffer holds one DWORD per face.
  std::vector<DWORD> out(data, data + mesh->GetNumFaces());
  mesh->UnlockAttributeBuffer();
  return out;
}

inline std::vector<D3DXATTRIBUTERANGE> Table(ID3DXMesh* mesh) {
  DWORD size = 0;
  // The first call only asks for the number of entries; the second call fills the table and is
  // skipped when there are none.
  EXPECT_EQ(mesh->GetAttributeTable(nullptr, &size), D3D_OK);
  std::vector<D3DXATTRIBUTERANGE> table(size);
  if (size) {
    EXPECT_EQ(mesh->GetAttributeTable(table.data(), &size), D3D_OK);
  }
  return table;
}

inline std::vector<DWORD> Adjacency(ID3DXMesh* mesh, float epsilon = 0.0f) {
  // Each face has three entries, one per edge, naming the face across that edge or kNone;
  // positions within epsilon count as the same point.
  std::vector<DWORD> adjacency(3 * mesh->GetNumFaces());
  EXPECT_EQ(mesh->GenerateAdjacency(epsilon, adjacency.data()), D3D_OK);
  return adjacency;
}

inline constexpr DWORD kNone = D3DX_NO_ADJACENT_FACE;
