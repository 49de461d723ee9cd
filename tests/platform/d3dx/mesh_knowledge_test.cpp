// What a mesh keeps of what it computed (its exact adjacency, its validity,
// its normals, its table) and the copies that share its buffers: each answer
// is the one a fresh computation gives, whatever changed the content since.
// And the long passes split into parts give what one pass gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "test_mesh.h"

using MeshKnowledge = DeviceTest;

namespace {

// Two triangles that meet along the edge 1–2 when vertex 3 stands where
// vertex 1 is and vertex 4 where vertex 2 is; apart, they meet nowhere.
const std::vector<D3DXVECTOR3> kApart = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 5}, {1, 0, 5}, {1, 1, 0}};
const std::vector<DWORD> kApartFaces = {0, 1, 2, 4, 3, 5};

// Moves vertex v of mesh to p, through a lock of the vertex buffer.
void MoveVertex(ID3DXMesh* mesh, DWORD v, const D3DXVECTOR3& p) {
  MeshVertex* vertices = nullptr;
  ASSERT_EQ(mesh->LockVertexBuffer(0, reinterpret_cast<BYTE**>(&vertices)), D3D_OK);
  vertices[v].position = p;
  mesh->UnlockVertexBuffer();
}

// A grid of n × n squares, two triangles each, in 32-bit indices; with
// pinch, the vertex at the grid's middle row and column is also made a
// corner of a lone triangle far away (a second fan there).
ID3DXMesh* Grid(IDirect3DDevice8* device, DWORD n, bool pinch) {
  std::vector<D3DXVECTOR3> positions;
  for (DWORD y = 0; y <= n; ++y)
    for (DWORD x = 0; x <= n; ++x)
      positions.emplace_back(static_cast<float>(x), static_cast<float>(y), std::sin(0.3f * x) * std::cos(0.2f * y));
  std::vector<DWORD> indices;
  for (DWORD y = 0; y < n; ++y)
    for (DWORD x = 0; x < n; ++x) {
      const DWORD a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
      indices.insert(indices.end(), {a, c, b, b, c, d});
    }
  if (pinch) {
    const DWORD middle = (n / 2) * (n + 1) + n / 2;
    positions.emplace_back(-5.0f, -5.0f, 3.0f);
    positions.emplace_back(-6.0f, -5.0f, 3.0f);
    indices.insert(indices.end(), {middle, static_cast<DWORD>(positions.size() - 2),
                                   static_cast<DWORD>(positions.size() - 1)});
  }
  return MakeMesh(device, positions, indices, {}, {}, D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT);
}

// The exact adjacency as the rule says it: edges between the same two
// vertices pair in face and corner order, opposite windings first.
std::vector<DWORD> ExpectedAdjacency(const std::vector<DWORD>& indices) {
  std::map<std::pair<DWORD, DWORD>, std::vector<DWORD>> edges;  // corners by their two ends
  for (DWORD c = 0; c < indices.size(); ++c) {
    const DWORD a = indices[c], b = indices[c % 3 == 2 ? c - 2 : c + 1];
    if (a != b) edges[{std::min(a, b), std::max(a, b)}].push_back(c);
  }
  std::vector<DWORD> adjacency(indices.size(), kNone);
  for (const auto& [ends, corners] : edges) {
    std::vector<bool> paired(corners.size(), false);
    auto forward = [&](DWORD c) { return indices[c] < indices[c % 3 == 2 ? c - 2 : c + 1]; };
    for (bool oppositeOnly : {true, false})
      for (size_t i = 0; i < corners.size(); ++i) {
        if (paired[i]) continue;
        for (size_t j = i + 1; j < corners.size(); ++j) {
          if (paired[j] || corners[j] / 3 == corners[i] / 3) continue;
          if (oppositeOnly && forward(corners[j]) == forward(corners[i])) continue;
          paired[i] = paired[j] = true;
          adjacency[corners[i]] = corners[j] / 3;
          adjacency[corners[j]] = corners[i] / 3;
          break;
        }
      }
  }
  return adjacency;
}

}  // namespace

TEST_F(MeshKnowledge, TheAdjacencyFollowsPositionsMovedAfterItWasComputed) {
  ComRef<ID3DXMesh> mesh(MakeMesh(m_device.get(), kApart, kApartFaces));
  ASSERT_TRUE(mesh);
  EXPECT_EQ(Adjacency(mesh.get()), std::vector<DWORD>(6, kNone));
  EXPECT_EQ(Adjacency(mesh.get()), std::vector<DWORD>(6, kNone));
  MoveVertex(mesh.get(), 3, kApart[1]);
  MoveVertex(mesh.get(), 4, kApart[2]);
  EXPECT_EQ(Adjacency(mesh.get()), (std::vector<DWORD>{kNone, 1, kNone, 0, kNone, kNone}));
  // Moved apart again while a lock is held across the computation: what was
  // computed then is not taken for the content after.
  MeshVertex* vertices = nullptr;
  ASSERT_EQ(mesh->LockVertexBuffer(0, reinterpret_cast<BYTE**>(&vertices)), D3D_OK);
  EXPECT_EQ(Adjacency(mesh.get()), (std::vector<DWORD>{kNone, 1, kNone, 0, kNone, kNone}));
  vertices[3].position = kApart[3];
  mesh->UnlockVertexBuffer();
  EXPECT_EQ(Adjacency(mesh.get()), std::vector<DWORD>(6, kNone));
}

TEST_F(MeshKnowledge, ValidityIsKeptForTheMeshsOwnAdjacencyOnlyAndFollowsItsIndices) {
  ComRef<ID3DXMesh> mesh(Grid(m_device.get(), 4, false));
  ASSERT_TRUE(mesh);
  std::vector<DWORD> own = Adjacency(mesh.get());
  EXPECT_EQ(D3DXValidMesh(mesh.get(), own.data(), nullptr), D3D_OK);
  EXPECT_EQ(D3DXValidMesh(mesh.get(), own.data(), nullptr), D3D_OK);
  // Another adjacency is looked at for itself: a link not returned.
  std::vector<DWORD> broken = own;
  broken[0] = broken[0] == kNone ? 5 : kNone;
  ComRef<ID3DXBuffer> errors;
  EXPECT_EQ(D3DXValidMesh(mesh.get(), broken.data(), &errors), D3DXERR_INVALIDMESH);
  EXPECT_NE(Text(errors.get()).find("not returned"), std::string::npos) << Text(errors.get());
  // Faces turned into a bowtie at vertex 12: found with the new adjacency.
  BYTE* indices = nullptr;
  ASSERT_EQ(mesh->LockIndexBuffer(0, &indices), D3D_OK);
  DWORD* corners = reinterpret_cast<DWORD*>(indices);
  corners[0] = 12;  // the first face, far from vertex 12, now has it as a corner
  mesh->UnlockIndexBuffer();
  own = Adjacency(mesh.get());
  errors.Reset();
  EXPECT_EQ(D3DXValidMesh(mesh.get(), own.data(), &errors), D3DXERR_INVALIDMESH);
  EXPECT_NE(Text(errors.get()).find("Vertex 12 is a bowtie"), std::string::npos) << Text(errors.get());
}

TEST_F(MeshKnowledge, NormalsAreComputedAgainOnceTheVerticesChanged) {
  ComRef<ID3DXMesh> mesh(MakeMesh(m_device.get(), kApart, kApartFaces));
  ASSERT_TRUE(mesh);
  ASSERT_EQ(D3DXComputeNormals(mesh.get(), nullptr), D3D_OK);
  const std::vector<MeshVertex> computed = Vertices(mesh.get());
  EXPECT_TRUE(computed[0].normal == D3DXVECTOR3(0, 0, -1));
  // Normals overwritten, then positions turned: both are noticed.
  MeshVertex* vertices = nullptr;
  ASSERT_EQ(mesh->LockVertexBuffer(0, reinterpret_cast<BYTE**>(&vertices)), D3D_OK);
  for (DWORD v = 0; v < 6; ++v) vertices[v].normal = D3DXVECTOR3(7, 7, 7);
  mesh->UnlockVertexBuffer();
  ASSERT_EQ(D3DXComputeNormals(mesh.get(), nullptr), D3D_OK);
  for (DWORD v = 0; v < 6; ++v) EXPECT_TRUE(Vertices(mesh.get())[v].normal == computed[v].normal) << v;
  MoveVertex(mesh.get(), 0, D3DXVECTOR3(0, 0, 1));
  ASSERT_EQ(D3DXComputeNormals(mesh.get(), nullptr), D3D_OK);
  EXPECT_FALSE(Vertices(mesh.get())[0].normal == computed[0].normal);
}

TEST_F(MeshKnowledge, AWeldFindsPointsThatMetAfterTheAdjacencyWasKnown) {
  ComRef<ID3DXMesh> mesh(MakeMesh(m_device.get(), kApart, kApartFaces, {}, std::vector<D3DXVECTOR3>(6, {0, 0, 1})));
  ASSERT_TRUE(mesh);
  std::vector<DWORD> adjacency = Adjacency(mesh.get());
  D3DXWELDEPSILONS epsilons{};
  ASSERT_EQ(D3DXWeldVertices(mesh.get(), &epsilons, adjacency.data(), adjacency.data(), nullptr, nullptr), D3D_OK);
  EXPECT_EQ(mesh->GetNumVertices(), 6u);
  MoveVertex(mesh.get(), 3, kApart[1]);
  MoveVertex(mesh.get(), 4, kApart[2]);
  adjacency = Adjacency(mesh.get());
  ASSERT_EQ(D3DXWeldVertices(mesh.get(), &epsilons, adjacency.data(), adjacency.data(), nullptr, nullptr), D3D_OK);
  EXPECT_EQ(mesh->GetNumVertices(), 4u);
  EXPECT_EQ(Indices(mesh.get()), (std::vector<DWORD>{0, 1, 2, 2, 1, 3}));
}

TEST_F(MeshKnowledge, TheTableFollowsAttributesChangedAfterASort) {
  ComRef<ID3DXMesh> mesh(Grid(m_device.get(), 4, false));
  ASSERT_TRUE(mesh);
  std::vector<DWORD> adjacency = Adjacency(mesh.get());
  ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, adjacency.data(), adjacency.data(), nullptr, nullptr),
            D3D_OK);
  ASSERT_EQ(Table(mesh.get()).size(), 1u);
  DWORD* attributes = nullptr;
  ASSERT_EQ(mesh->LockAttributeBuffer(0, &attributes), D3D_OK);
  for (DWORD f = 16; f < 32; ++f) attributes[f] = 1;  // the faces of the grid's upper half
  mesh->UnlockAttributeBuffer();
  ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, adjacency.data(), adjacency.data(), nullptr, nullptr),
            D3D_OK);
  const std::vector<D3DXATTRIBUTERANGE> table = Table(mesh.get());
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[1].AttribId, 1u);
  EXPECT_EQ(table[1].FaceStart, 16u);
  EXPECT_EQ(table[1].VertexStart, 10u);
  EXPECT_EQ(table[1].VertexCount, 15u);
}

TEST_F(MeshKnowledge, ACopyAndItsSourceChangeApartThoughTheyStartOnTheSameBuffers) {
  ComRef<ID3DXMesh> source(MakeMesh(m_device.get(), kApart, kApartFaces, {0, 1}));
  ASSERT_TRUE(source);
  ComRef<ID3DXMesh> copy;
  ASSERT_EQ(source->CloneMeshFVF(source->GetOptions(), source->GetFVF(), m_device.get(), &copy), D3D_OK);
  ASSERT_TRUE(copy);
  EXPECT_EQ(Indices(copy.get()), kApartFaces);
  EXPECT_EQ(Attributes(copy.get()), (std::vector<DWORD>{0, 1}));
  MoveVertex(source.get(), 0, D3DXVECTOR3(9, 9, 9));
  EXPECT_TRUE(Vertices(copy.get())[0].position == kApart[0]);
  EXPECT_TRUE(Vertices(source.get())[0].position == D3DXVECTOR3(9, 9, 9));
  // A buffer handed out is the mesh's own to write.
  ComRef<IDirect3DIndexBuffer8> indices;
  ASSERT_EQ(copy->GetIndexBuffer(&indices), D3D_OK);
  BYTE* bytes = nullptr;
  ASSERT_EQ(indices->Lock(0, 0, &bytes, 0), D3D_OK);
  reinterpret_cast<WORD*>(bytes)[0] = 5;
  indices->Unlock();
  EXPECT_EQ(Indices(copy.get())[0], 5u);
  EXPECT_EQ(Indices(source.get())[0], 0u);
}

TEST_F(MeshKnowledge, PassesInPartsGiveWhatTheRuleGives) {
  // Large enough for the passes to be split where there are processors for
  // it; duplicated and reversed faces spread over the grid make edges of
  // three and four faces in every part.
  ComRef<ID3DXMesh> grid(Grid(m_device.get(), 300, false));
  ASSERT_TRUE(grid);
  std::vector<DWORD> indices = Indices(grid.get());
  const size_t faces = indices.size() / 3;
  for (size_t f = 7; f < faces; f += faces / 9) {
    indices.insert(indices.end(), {indices[3 * f], indices[3 * f + 1], indices[3 * f + 2]});
    indices.insert(indices.end(), {indices[3 * f], indices[3 * f + 2], indices[3 * f + 1]});
  }
  std::vector<D3DXVECTOR3> positions;
  for (const MeshVertex& vertex : Vertices(grid.get())) positions.push_back(vertex.position);
  ComRef<ID3DXMesh> mesh(MakeMesh(m_device.get(), positions, indices, {}, {}, D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT));
  ASSERT_TRUE(mesh);
  EXPECT_EQ(Adjacency(mesh.get()), ExpectedAdjacency(indices));

  // Normals: each vertex's faces summed in face order.
  ASSERT_EQ(D3DXComputeNormals(mesh.get(), nullptr), D3D_OK);
  std::vector<D3DXVECTOR3> sums(positions.size());
  for (size_t f = 0; f < indices.size() / 3; ++f) {
    const D3DXVECTOR3 a = positions[indices[3 * f]];
    const D3DXVECTOR3 e1 = positions[indices[3 * f + 1]] - a, e2 = positions[indices[3 * f + 2]] - a;
    D3DXVECTOR3 n;
    D3DXVec3Cross(&n, &e1, &e2);
    const float length = D3DXVec3Length(&n);
    n = length > 0.0f ? n / length : D3DXVECTOR3();
    for (int k = 0; k < 3; ++k) sums[indices[3 * f + k]] += n;
  }
  const std::vector<MeshVertex> vertices = Vertices(mesh.get());
  for (size_t v = 0; v < sums.size(); ++v) {
    D3DXVECTOR3 n = sums[v];
    const float length = D3DXVec3Length(&n);
    if (length > 0.0f) n /= length;
    ASSERT_TRUE(vertices[v].normal == n) << v;
  }

  // Validity: none in the grid, one at the pinched vertex.
  std::vector<DWORD> adjacency = Adjacency(grid.get());
  EXPECT_EQ(D3DXValidMesh(grid.get(), adjacency.data(), nullptr), D3D_OK);
  ComRef<ID3DXMesh> pinched(Grid(m_device.get(), 300, true));
  ASSERT_TRUE(pinched);
  adjacency = Adjacency(pinched.get());
  ComRef<ID3DXBuffer> errors;
  EXPECT_EQ(D3DXValidMesh(pinched.get(), adjacency.data(), &errors), D3DXERR_INVALIDMESH);
  EXPECT_NE(Text(errors.get()).find("Vertex 45300 is a bowtie"), std::string::npos) << Text(errors.get());
}
