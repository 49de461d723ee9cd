/*
 * Exercises the mesh functions against the fixture's device: creation and refusal of meshes and
 * buffers, the attribute sort and its table, in-place optimization, adjacency by position and its
 * point representatives, the cost of adjacency when many faces crowd one edge or vertex, index
 * checks, layout conversion in clones, drawing a subset, locks held across count changes,
 * non-finite positions, and a worker thread beside drawing. Each test builds a mesh with MakeMesh
 * or a D3DX shape creator, changes it through a mesh call, and reads it back through the shared
 * helpers (Vertices, Indices, Attributes, Table, Adjacency). FacePositions lets faces be compared
 * after their order or numbering has changed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <thread>

#include "meshdata.h"
#include "test_mesh.h"

using Mesh = DeviceTest;

namespace {

// Two triangles sharing the edge 1–2, a square in the z = 0 plane.
const std::vector<D3DXVECTOR3> kSquare = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}};
// The shared edge 1–2 runs 1→2 in the first face and 2→1 in the second, so the two faces wind the
// same way and their edges pair.
const std::vector<DWORD> kSquareFaces = {0, 1, 2, 2, 1, 3};

// The positions of a face's corners, for comparing faces across renumbering.
std::multiset<std::vector<float>> FacePositions(ID3DXMesh* mesh) {
  const std::vector<MeshVertex> vertices = Vertices(mesh);
  const std::vector<DWORD> indices = Indices(mesh);
  std::multiset<std::vector<float>> faces;
  for (size_t f = 0; f < indices.size(); f += 3) {
    std::vector<float> corners;
    for (int k = 0; k < 3; ++k) {
      const D3DXVECTOR3& p = vertices[indices[f + k]].position;
      corners.insert(corners.end(), {p.x, p.y, p.z});
    }
    faces.insert(corners);
  }
  return faces;
}

}  // namespace

TEST_F(Mesh, CreatesZeroedBuffersOfTheAskedSizes) {
  ComRef<ID3DXMesh> mesh;
  ASSERT_EQ(D3DXCreateMeshFVF(4, 6, D3DXMESH_MANAGED, 0x112, m_device.get(), &mesh), D3D_OK);
  EXPECT_EQ(mesh->GetNumFaces(), 4u);
  EXPECT_EQ(mesh->GetNumVertices(), 6u);
  EXPECT_EQ(mesh->GetFVF(), 0x112u);
  EXPECT_EQ(mesh->GetOptions(), static_cast<DWORD>(D3DXMESH_MANAGED));
  EXPECT_TRUE(Table(mesh.get()).empty());
  for (DWORD a : Attributes(mesh.get())) EXPECT_EQ(a, 0u);
  for (DWORD i : Indices(mesh.get())) EXPECT_EQ(i, 0u);

  ComRef<IDirect3DVertexBuffer8> vb;
  ASSERT_EQ(mesh->GetVertexBuffer(&vb), D3D_OK);
  D3DVERTEXBUFFER_DESC vdesc{};
  ASSERT_EQ(vb->GetDesc(&vdesc), D3D_OK);
  // Six vertices times the 32-byte stride of this format; the buffers are made at exactly the
  // asked counts.
  EXPECT_EQ(vdesc.Size, 6u * 32u);
  EXPECT_EQ(vdesc.Pool, D3DPOOL_MANAGED);
  // Two references: the one the mesh keeps and the one GetVertexBuffer added for vb.
  EXPECT_EQ(vb.Count(), 2u);
  ComRef<IDirect3DIndexBuffer8> ib;
  ASSERT_EQ(mesh->GetIndexBuffer(&ib), D3D_OK);
  D3DINDEXBUFFER_DESC idesc{};
  ASSERT_EQ(ib->GetDesc(&idesc), D3D_OK);
  // Without D3DXMESH_32BIT the indices are 16-bit, so 4 faces × 3 corners × 2 bytes = 24 bytes.
  EXPECT_EQ(idesc.Format, D3DFMT_INDEX16);
  EXPECT_EQ(idesc.Size, 4u * 3u * 2u);
  ComRef<IDirect3DDevice8> device;
  ASSERT_EQ(mesh->GetDevice(&device), D3D_OK);
  EXPECT_EQ(device.get(), m_device.get());
  EXPECT_EQ(m_device.Count(), 2u);

  // 70000 vertices need indices wider than 16 bits, so the 32-bit flag gives an INDEX32 buffer.
  ComRef<ID3DXMesh> wide;
  ASSERT_EQ(D3DXCreateMeshFVF(1, 70000, D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, D3DFVF_XYZ, m_device.get(), &wide),
            D3D_OK);
  ASSERT_EQ(wide->GetIndexBuffer(&ib), D3D_OK);
  ASSERT_EQ(ib->GetDesc(&idesc), D3D_OK);
  EXPECT_EQ(idesc.Format, D3DFMT_INDEX32);
}

TEST_F(Mesh, RefusesMeshesItCannotHold) {
  struct Case {
    DWORD faces, vertices, options, fvf;
  };
  // Zero faces, zero vertices, a normal without a position, two formats with bits outside what is
  // accepted, and 65536 vertices in a 16-bit mesh.
  for (Case c : {Case{0, 3, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ}, Case{1, 0, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ},
                 Case{1, 3, D3DXMESH_SYSTEMMEM, D3DFVF_NORMAL}, Case{1, 3, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ | 0x8000},
                 Case{1, 3, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ | 0x900},
                 Case{1, 65536, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ}}) {
    // A non-null value put in first, so the check below shows that a refusal writes nullptr back.
    ID3DXMesh* mesh = reinterpret_cast<ID3DXMesh*>(1);
    EXPECT_EQ(D3DXCreateMeshFVF(c.faces, c.vertices, c.options, c.fvf, m_device.get(), &mesh), D3DERR_INVALIDCALL)
        << c.faces << " " << c.vertices << " " << c.fvf;
    EXPECT_EQ(mesh, nullptr);
  }
  ID3DXMesh* mesh = nullptr;
  EXPECT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ, nullptr, &mesh), D3DERR_INVALIDCALL);
  ComRef<ID3DXMesh> largest;
  // 65535 vertices is accepted in a 16-bit mesh, one fewer than the refused case above.
  EXPECT_EQ(D3DXCreateMeshFVF(1, 65535, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ, m_device.get(), &largest), D3D_OK);
}

// A buffer's size is 32 bits: a larger one is refused, never cut short.
TEST_F(Mesh, RefusesABufferLargerThanItsSizeHolds) {
  ID3DXBuffer* buffer = reinterpret_cast<ID3DXBuffer*>(1);
  // Cut to 32 bits, 0x100000000 + 16 would be 16, a buffer that looks valid; the size must be
  // refused whole.
  EXPECT_EQ(CreateBufferOfSize(size_t{0x100000000} + 16, &buffer), E_OUTOFMEMORY);
  EXPECT_EQ(buffer, nullptr);
  const char data[4] = {};
  // Refused from the size alone: cut to 32 bits it would copy only 4 bytes.
  EXPECT_EQ(CopyToBuffer(data, size_t{0x100000000} + 4, &buffer), E_OUTOFMEMORY);
  EXPECT_EQ(buffer, nullptr);
  ComRef<ID3DXBuffer> made;
  ASSERT_EQ(CreateBufferOfSize(16, &made), D3D_OK);
  EXPECT_EQ(made->GetBufferSize(), 16u);
}

TEST_F(Mesh, AttributeSortIsStableIdempotentAndCoversEachRangesVertices) {
  // Faces of attributes 2, 0, 2, 5, 0 over a strip of vertices.
  std::vector<D3DXVECTOR3> positions;
  // A zigzag strip: x is i/2 and y is i%2, giving (0,0), (0,1), (1,0), (1,1), … (3,0).
  for (int i = 0; i < 7; ++i) positions.push_back(D3DXVECTOR3(float(i / 2), float(i % 2), 0));
  const std::vector<DWORD> faces = {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5, 4, 5, 6};
  // An id as large as 0xFFFFFFF0 sorts as unsigned, after all the small ones.
  ComRef<ID3DXMesh> mesh(MakeMesh(m_device.get(), positions, faces, {2, 0, 2, 0xFFFFFFF0, 0}));
  ASSERT_TRUE(mesh);
  std::vector<DWORD> remap(5);
  ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, remap.data(), nullptr), D3D_OK);
  // remap[new] = old face, with ties kept in their first order: attribute 0 was on faces 1 and 4,
  // attribute 2 on 0 and 2, the large id on 3.
  EXPECT_EQ(remap, (std::vector<DWORD>{1, 4, 0, 2, 3}));
  EXPECT_EQ(Attributes(mesh.get()), (std::vector<DWORD>{0, 0, 2, 2, 0xFFFFFFF0}));
  const std::vector<D3DXATTRIBUTERANGE> table = Table(mesh.get());
  ASSERT_EQ(table.size(), 3u);
  // VertexStart is the lowest index a range's faces use and VertexCount reaches to the highest:
  // attribute 0's faces are 2,1,3 and 4,5,6, so start 1 and count 6.
  const DWORD expected[3][5] = {{0, 0, 2, 1, 6}, {2, 2, 2, 0, 5}, {0xFFFFFFF0, 4, 1, 3, 3}};
  for (size_t r = 0; r < 3; ++r) {
    const D3DXATTRIBUTERANGE& range = table[r];
    EXPECT_EQ(std::vector<DWORD>({range.AttribId, range.FaceStart, range.FaceCount, range.VertexStart,
                                  range.VertexCount}),
              std::vector<DWORD>(expected[r], expected[r] + 5))
        << r;
  }
  // Room for one entry: the call writes one range and leaves the second element as it was zeroed.
  D3DXATTRIBUTERANGE first[2] = {};
  DWORD room = 1;
  ASSERT_EQ(mesh->GetAttributeTable(first, &room), D3D_OK);
  EXPECT_EQ(room, 1u);
  EXPECT_EQ(first[1].FaceCount, 0u);  // nothing past the room given
  const std::vector<DWORD> sorted = Indices(mesh.get());
  // A second sort of an already sorted mesh moves nothing: identity remap and unchanged indices.
  ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, remap.data(), nullptr), D3D_OK);
  EXPECT_EQ(remap, (std::vector<DWORD>{0, 1, 2, 3, 4}));
  EXPECT_EQ(Indices(mesh.get()), sorted);
}

TEST_F(Mesh, OptimizationCompactsRenumbersAndCarriesTheAdjacency) {
  // Vertex 4 is used by no face.
  std::vector<D3DXVECTOR3> positions = kSquare;
  // Inserted at index 2, so the square's vertices 2 and 3 become 3 and 4, and the faces below skip
  // index 2.
  positions.insert(positions.begin() + 2, D3DXVECTOR3(9, 9, 9));
  // Attributes {1, 0} make the sort swap the two faces.
  ComRef<ID3DXMesh> mesh(MakeMesh(m_device.get(), positions, {0, 1, 3, 3, 1, 4}, {1, 0}));
  ASSERT_TRUE(mesh);
  const auto before = FacePositions(mesh.get());
  std::vector<DWORD> adjacency = Adjacency(mesh.get());
  // Face 0's corner 1 (edge 1→3) meets face 1, whose corner 0 (edge 3→1) meets face 0 back.
  EXPECT_EQ(adjacency, (std::vector<DWORD>{kNone, 1, kNone, 0, kNone, kNone}));
  ComRef<ID3DXBuffer> vertexRemap;
  ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT, adjacency.data(), adjacency.data(),
                                  nullptr, &vertexRemap),
            D3D_OK);
  EXPECT_EQ(mesh->GetNumVertices(), 4u);
  ASSERT_EQ(vertexRemap->GetBufferSize(), 4u * sizeof(DWORD));
  const DWORD* kept = static_cast<const DWORD*>(vertexRemap->GetBufferPointer());
  // Entry i is the old index of new vertex i: the unused old vertex 2 is dropped.
  EXPECT_EQ(std::vector<DWORD>(kept, kept + 4), (std::vector<DWORD>{0, 1, 3, 4}));
  // After the swap, new face 0 is old face 1 renumbered to 2,1,3, whose corner 0 now points at new
  // face 1, and new face 1's corner 1 points at face 0.
  EXPECT_EQ(adjacency, (std::vector<DWORD>{1, kNone, kNone, kNone, 0, kNone}));  // the faces swapped
  EXPECT_EQ(adjacency, Adjacency(mesh.get()));
  EXPECT_EQ(FacePositions(mesh.get()), before);

  ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(FacePositions(mesh.get()), before);
  EXPECT_EQ(Indices(mesh.get())[0], 0u);  // renumbered in order of first use
  EXPECT_EQ(Table(mesh.get()).size(), 2u);  // a sorted mesh keeps its table
}

TEST_F(Mesh, AdjacencyMatchesEdgesByPositionWithinEpsilon) {
  // The square split into two separate triangles; the second one's copy of
  // vertex 1 is off by 0.001.
  const std::vector<D3DXVECTOR3> positions = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1.001f, 0}, {1, 1, 0}};
  ComRef<ID3DXMesh> mesh(MakeMesh(m_device.get(), positions, {0, 1, 2, 3, 4, 5}));
  ASSERT_TRUE(mesh);
  EXPECT_EQ(Adjacency(mesh.get()), (std::vector<DWORD>(6, kNone)));
  // The second triangle's copy of vertex 1 is 0.001 away: kept apart without an epsilon, linked
  // with 0.01.
  EXPECT_EQ(Adjacency(mesh.get(), 0.01f), (std::vector<DWORD>{kNone, 1, kNone, 0, kNone, kNone}));
  std::vector<DWORD> adjacency = Adjacency(mesh.get(), 0.01f), reps(6);
  ASSERT_EQ(mesh->ConvertAdjacencyToPointReps(adjacency.data(), reps.data()), D3D_OK);
  // Each vertex's representative is the lowest-numbered vertex it was matched with: 3 sits on 2,
  // and 4 is within the epsilon of 1.
  EXPECT_EQ(reps, (std::vector<DWORD>{0, 1, 2, 2, 1, 5}));
  std::vector<DWORD> back(6);
  ASSERT_EQ(mesh->ConvertPointRepsToAdjacency(reps.data(), back.data()), D3D_OK);
  EXPECT_EQ(back, adjacency);
  // A negative epsilon is refused.
  EXPECT_EQ(mesh->GenerateAdjacency(-1.0f, adjacency.data()), D3DERR_INVALIDCALL);
}

TEST_F(Mesh, AdjacencyOfACubeWithSplitNormals) {
  ComRef<ID3DXMesh> cube;
  ASSERT_EQ(D3DXCreateBox(m_device.get(), 2, 2, 2, &cube, nullptr), D3D_OK);
  // The box is 12 faces over 24 vertices, its corners split so each side has its own normals, yet
  // the faces still join by position.
  const std::vector<DWORD> adjacency = Adjacency(cube.get());
  for (DWORD f = 0; f < 12; ++f)
    for (DWORD k = 0; k < 3; ++k) {
      const DWORD g = adjacency[3 * f + k];
      ASSERT_LT(g, 12u) << f;
      EXPECT_NE(g, f);
      // Links are mutual: face f appears exactly once among its neighbour g's three entries.
      EXPECT_EQ(std::count(adjacency.begin() + 3 * g, adjacency.begin() + 3 * g + 3, f), 1) << f << "-" << g;
    }
  std::vector<DWORD> reps(24);
  ASSERT_EQ(cube->ConvertAdjacencyToPointReps(adjacency.data(), reps.data()), D3D_OK);
  const std::vector<MeshVertex> vertices = Vertices(cube.get());
  // The split vertices collapse onto the box's 8 corners, each onto a lower-or-equal index at the
  // same position.
  EXPECT_EQ(std::set<DWORD>(reps.begin(), reps.end()).size(), 8u);
  for (DWORD v = 0; v < 24; ++v) {
    EXPECT_LE(reps[v], v);
    EXPECT_TRUE(vertices[reps[v]].position == vertices[v].position) << v;
  }
}

// Faces that all meet at one edge, or all around one vertex listed the
// other way round, get their adjacency with about as many comparisons of
// edges as a strip of as many faces, times the logarithm of their number:
// the edges of one edge were paired by a walk over all the others for each,
// and the edges of one vertex put in order one by one, quadratic in the
// faces (20,000 faces on one edge of a 1.3 MB .3ds file took 37 s to load).
TEST_F(Mesh, AdjacencyOfManyFacesAtOneEdgeOrOneVertexComparesTheirEdgesInNLogN) {
  constexpr DWORD kFaces = 20000;
  // The strip is the baseline: each face shares edges only with its neighbours, so its comparison
  // count sets the scale.
  std::vector<D3DXVECTOR3> strip, edge = {{0, 0, 0}, {1, 0, 0}}, fan = {{0, 0, 0}};
  std::vector<DWORD> stripFaces, edgeFaces, fanFaces;
  for (DWORD i = 0; i < kFaces + 2; ++i) {
    const float x = static_cast<float>(i);
    strip.push_back({x, static_cast<float>(i % 2), 0});
    // Every face of the edge case shares the edge 0–1 and takes its own third point along z.
    edge.push_back({0.5f, 1, x});
    // 20001 points at 1e-4 radian steps span about 2 radians, so the fan never closes on itself.
    fan.push_back({std::cos(x * 1e-4f), std::sin(x * 1e-4f), 0});
  }
  for (DWORD i = 0; i < kFaces; ++i) {
    stripFaces.insert(stripFaces.end(), {i, i + 1, i + 2});
    edgeFaces.insert(edgeFaces.end(), {0, 1, 2 + i});
    // Face i runs 0→(kFaces+1−i), then to kFaces−i, then back to 0; its corner 0 edge is the
    // reverse of face i−1's corner 2 edge, which puts the fan's faces in reverse order of the
    // angle.
    fanFaces.insert(fanFaces.end(), {0, kFaces + 1 - i, kFaces - i});
  }
  // The comparisons of edges that the mesh's adjacency takes.
  const auto compared = [&](const std::vector<D3DXVECTOR3>& positions, const std::vector<DWORD>& faces,
                            std::vector<DWORD>& adjacency) {
    ComRef<ID3DXMesh> mesh(MakeMesh(m_device.get(), positions, faces));
    EXPECT_TRUE(mesh);
    adjacency.assign(faces.size(), 0);
    // The counter is read before and after, so only this call's comparisons are counted.
    const unsigned long long before = AdjacencyEdgeComparisons();
    EXPECT_EQ(mesh->GenerateAdjacency(0.0f, adjacency.data()), D3D_OK);
    return AdjacencyEdgeComparisons() - before;
  };
  std::vector<DWORD> adjacency;
  const unsigned long long stripCompared = compared(strip, stripFaces, adjacency);
  // Faces at one edge, all the same way round, meet in pairs in their order.
  const unsigned long long edgeCompared = compared(edge, edgeFaces, adjacency);
  // All corner-0 edges run 0→1 the same way, so they pair in order: 0 with 1, 2 with 3, which is f
  // XOR 1.
  for (DWORD f = 0; f < kFaces; ++f) ASSERT_EQ(adjacency[3 * f], f ^ 1u) << f;
  // Around a vertex each face meets the one before it and the one after it.
  const unsigned long long fanCompared = compared(fan, fanFaces, adjacency);
  for (DWORD f = 0; f < kFaces; ++f) {
    ASSERT_EQ(adjacency[3 * f], f == 0 ? kNone : f - 1) << f;
    ASSERT_EQ(adjacency[3 * f + 2], f + 1 == kFaces ? kNone : f + 1) << f;
  }
  // 15 × log2(20000) is about 15 × 14.3 ≈ 214 times the strip's count.
  const double most = 15 * std::log2(kFaces) * static_cast<double>(stripCompared);
  EXPECT_LT(static_cast<double>(edgeCompared), most) << "a strip took " << stripCompared;
  EXPECT_LT(static_cast<double>(fanCompared), most) << "a strip took " << stripCompared;
}

TEST_F(Mesh, BadIndicesGiveAnErrorInsteadOfAReadPastTheVertices) {
  // Index 7 points past the 4 vertices, and each call below reports it instead of reading there.
  ComRef<ID3DXMesh> mesh(MakeMesh(m_device.get(), kSquare, {0, 1, 2, 2, 1, 7}));
  ASSERT_TRUE(mesh);
  std::vector<DWORD> adjacency(6), reps(4);
  EXPECT_EQ(mesh->GenerateAdjacency(0.0f, adjacency.data()), D3DXERR_INVALIDDATA);
  EXPECT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr), D3DXERR_INVALIDDATA);
  EXPECT_EQ(mesh->ConvertAdjacencyToPointReps(adjacency.data(), reps.data()), D3DXERR_INVALIDDATA);
  EXPECT_EQ(D3DXComputeNormals(mesh.get(), nullptr), D3DXERR_INVALIDDATA);
  D3DXWELDEPSILONS epsilons{};
  EXPECT_EQ(D3DXWeldVertices(mesh.get(), &epsilons, nullptr, nullptr, nullptr, nullptr), D3DXERR_INVALIDDATA);
}

TEST_F(Mesh, ClonesConvertTheLayoutByComponent) {
  // Attributes {3, 1} make the sort below swap the faces; the clone must carry both the sorted
  // order and the table.
  ComRef<ID3DXMesh> mesh(MakeMesh(m_device.get(), kSquare, kSquareFaces, {3, 1}, {{0, 0, -1}, {0, 0, -1}}));
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr), D3D_OK);
  constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
  ComRef<ID3DXMesh> clone;
  ASSERT_EQ(mesh->CloneMeshFVF(D3DXMESH_MANAGED | D3DXMESH_32BIT, kFvf, m_device.get(), &clone), D3D_OK);
  EXPECT_EQ(clone->GetFVF(), kFvf);
  EXPECT_EQ(clone->GetOptions(), static_cast<DWORD>(D3DXMESH_MANAGED | D3DXMESH_32BIT));
  EXPECT_EQ(Indices(clone.get()), Indices(mesh.get()));
  EXPECT_EQ(Attributes(clone.get()), (std::vector<DWORD>{1, 3}));
  EXPECT_EQ(Table(clone.get()).size(), 2u);
  // The layout this format gives: a 12-byte position, a 4-byte colour, then one pair of texture
  // coordinates.
  struct Converted {
    D3DXVECTOR3 position;
    DWORD diffuse;
    float u, v;
  };
  const Converted* vertices = nullptr;
  ASSERT_EQ(clone->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<BYTE**>(const_cast<Converted**>(&vertices))),
            D3D_OK);
  for (DWORD i = 0; i < 4; ++i) {
    EXPECT_TRUE(vertices[i].position == kSquare[i]) << i;
    // Components the source lacks come out zeroed, while the position is carried over.
    EXPECT_EQ(vertices[i].diffuse, 0u);
    EXPECT_EQ(vertices[i].u, 0.0f);
  }
  clone->UnlockVertexBuffer();

  ComRef<ID3DXMesh> back;
  ASSERT_EQ(clone->CloneMeshFVF(D3DXMESH_SYSTEMMEM, D3DFVF_XYZ | D3DFVF_NORMAL, m_device.get(), &back), D3D_OK);
  EXPECT_TRUE(Vertices(back.get())[0].normal == D3DXVECTOR3());  // the normals were dropped on the way

  ComRef<ID3DXMesh> wide;
  ASSERT_EQ(D3DXCreateMeshFVF(1, 65537, D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, D3DFVF_XYZ, m_device.get(), &wide),
            D3D_OK);
  BYTE* index = nullptr;
  ASSERT_EQ(wide->LockIndexBuffer(0, &index), D3D_OK);
  // An index of 65536 does not fit 16 bits, so cloning without the 32-bit flag is refused, and the
  // out pointer is set to null.
  reinterpret_cast<DWORD*>(index)[2] = 65536;
  wide->UnlockIndexBuffer();
  ID3DXMesh* narrow = reinterpret_cast<ID3DXMesh*>(1);
  EXPECT_EQ(wide->CloneMeshFVF(D3DXMESH_SYSTEMMEM, D3DFVF_XYZ, m_device.get(), &narrow), D3DERR_INVALIDCALL);
  EXPECT_EQ(narrow, nullptr);
}

TEST_F(Mesh, DrawsASubsetThroughTheDevice) {
  ComRef<ID3DXMesh> mesh(MakeMesh(m_device.get(), kSquare, kSquareFaces, {0, 4}));
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->DrawSubset(4), D3D_OK);
  // Subset 9 has no faces, which counts as success.
  EXPECT_EQ(mesh->DrawSubset(9), D3D_OK);  // no faces: nothing to draw
  DWORD shader = 0;
  m_device->GetVertexShader(&shader);
  // Drawing leaves the device set to the mesh's format, its vertex buffer as stream 0, and a
  // stride of 24 bytes (position and normal).
  EXPECT_EQ(shader, static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_NORMAL));
  ComRef<IDirect3DVertexBuffer8> stream, own;
  UINT stride = 0;
  ASSERT_EQ(m_device->GetStreamSource(0, &stream, &stride), D3D_OK);
  ASSERT_EQ(mesh->GetVertexBuffer(&own), D3D_OK);
  EXPECT_EQ(stream.get(), own.get());
  EXPECT_EQ(stride, 24u);
  // After sorting, drawing goes through the attribute table.
  ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(mesh->DrawSubset(0), D3D_OK);
}

TEST_F(Mesh, BuffersCarryAnyNumberOfBytes) {
  ComRef<ID3DXBuffer> buffer;
  ASSERT_EQ(D3DXCreateBuffer(12, &buffer), D3D_OK);
  EXPECT_EQ(buffer->GetBufferSize(), 12u);
  const BYTE* bytes = static_cast<const BYTE*>(buffer->GetBufferPointer());
  // A new buffer is zero-filled.
  EXPECT_TRUE(std::all_of(bytes, bytes + 12, [](BYTE b) { return b == 0; }));
  EXPECT_EQ(D3DXCreateBuffer(4, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(Mesh, LockedPointersStayValidWhileTheMeshChangesItsCounts) {
  std::vector<D3DXVECTOR3> positions = kSquare;
  positions.push_back(D3DXVECTOR3(5, 5, 5));  // unused
  ComRef<ID3DXMesh> mesh(MakeMesh(m_device.get(), positions, kSquareFaces, {1, 0}));
  ASSERT_TRUE(mesh);
  MeshVertex* vertices = nullptr;
  DWORD* attributes = nullptr;
  ASSERT_EQ(mesh->LockVertexBuffer(0, reinterpret_cast<BYTE**>(&vertices)), D3D_OK);
  ASSERT_EQ(mesh->LockAttributeBuffer(0, &attributes), D3D_OK);
  // Both locks stay held while the compaction drops the unused fifth vertex.
  ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr),
            D3D_OK);
  EXPECT_EQ(mesh->GetNumVertices(), 4u);
  // The pointer locked earlier still reaches the old memory, so the dropped vertex reads as it
  // was.
  EXPECT_TRUE(vertices[4].position == D3DXVECTOR3(5, 5, 5));  // the memory locked before
  EXPECT_EQ(attributes[0], 0u);                               // sorted in place: same face count
  EXPECT_EQ(mesh->UnlockAttributeBuffer(), D3D_OK);
  EXPECT_EQ(mesh->UnlockVertexBuffer(), D3D_OK);
  // Unlocks don't stack: a second unlock with no lock held is refused.
  EXPECT_EQ(mesh->UnlockVertexBuffer(), D3DERR_INVALIDCALL);
  EXPECT_EQ(Vertices(mesh.get()).size(), 4u);
}

TEST_F(Mesh, NonFinitePositionsJoinNothing) {
  const float nan = std::nanf("");
  // Vertex 3 differs from vertex 0 only by a NaN in x; a comparison that took NaN as within the
  // epsilon would join face 1's edge 3→2 to face 0's edge 2→0.
  const std::vector<D3DXVECTOR3> positions = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {nan, 0, 0}, {0, 1, 0}, {1, 0, 0}};
  ComRef<ID3DXMesh> mesh(MakeMesh(m_device.get(), positions, {0, 1, 2, 3, 2, 1}));
  ASSERT_TRUE(mesh);
  for (float epsilon : {0.0f, 0.5f}) {
    const std::vector<DWORD> adjacency = Adjacency(mesh.get(), epsilon);
    // Faces 0 and 1 share vertices 1 and 2 by index, so that edge links whatever the positions.
    EXPECT_EQ(adjacency[1], 1u) << epsilon;  // the shared edge 1–2 still links
    EXPECT_EQ(adjacency[3], kNone) << epsilon;
  }
}

TEST_F(Mesh, AJobBuildsAndRepairsAMeshWhileTheMainThreadDrawsAnother) {
  ComRef<ID3DXMesh> shown;
  ASSERT_EQ(D3DXCreateSphere(m_device.get(), 1, 16, 16, &shown, nullptr), D3D_OK);
  ASSERT_EQ(shown->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr), D3D_OK);
  HRESULT jobResult = E_FAIL;
  DWORD weldedVertices = 0;
  // The job builds and welds meshes on its own thread while the main thread draws the sphere, both
  // using the same device.
  std::thread job([&] {
    for (int round = 0; round < 10; ++round) {
      ID3DXMesh* mesh = nullptr;
      jobResult = D3DXCreateCylinder(m_device.get(), 1, 2, 3, 12, 6, &mesh, nullptr);
      if (FAILED(jobResult)) return;
      D3DXWELDEPSILONS epsilons{};
      epsilons.Flags = D3DXWELDEPSILONS_WELDALL;
      jobResult = D3DXWeldVertices(mesh, &epsilons, nullptr, nullptr, nullptr, nullptr);
      weldedVertices = mesh->GetNumVertices();
      mesh->Release();
      if (FAILED(jobResult)) return;
    }
  });
  for (int frame = 0; frame < 50; ++frame) {
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    EXPECT_EQ(shown->DrawSubset(0), D3D_OK);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
  }
  job.join();
  // jobResult and weldedVertices are read only after join, which makes the thread's writes visible
  // here.
  EXPECT_EQ(jobResult, D3D_OK);
  // 6 stacks give 7 rings of 12 once the seams are welded, plus one centre at each end: 86.
  EXPECT_EQ(weldedVertices, 7u * 12u + 2u);  // the rings, and the two centres
}
