#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "math_expect.h"
#include "meshdata.h"
#include "test_mesh.h"

using MeshTools = DeviceTest;

namespace {

// Two triangles sharing the edge 0–2 and a third one that touches vertex 0
// only: vertex 0 is a bowtie.
const std::vector<D3DXVECTOR3> kBowtie = {{0, 0, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -2, 0}, {-2, -1, 0}};
const std::vector<DWORD> kBowtieFaces = {0, 1, 2, 0, 2, 3, 0, 4, 5};

// A fan of four triangles around vertex 0; vertex 5 repeats vertex 1 to
// close it.
const std::vector<D3DXVECTOR3> kFan = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}};
const std::vector<DWORD> kFanFaces = {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 5, 4};
const std::vector<D3DXVECTOR3> kFanNormals(6, D3DXVECTOR3(0, 0, -1));

// Fans round vertex 0, each on a ring of its own at a height of its own:
// a positive count is a closed fan of that many faces (a cone), a negative
// one an open fan. Two or more fans make vertex 0 a bowtie.
struct SFans {
  std::vector<D3DXVECTOR3> positions = {{0, 0, 0}};
  std::vector<DWORD> faces;
  explicit SFans(const std::vector<int>& fans) {
    float height = 1.0f;
    for (const int fan : fans) {
      const int count = std::abs(fan);
      const DWORD ring = static_cast<DWORD>(positions.size());
      const int points = fan < 0 ? count + 1 : count;
      for (int i = 0; i < points; ++i) {
        const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(fan < 0 ? 2 * count : count);
        positions.push_back({std::cos(angle), std::sin(angle), height});
      }
      for (int i = 0; i < count; ++i)
        faces.insert(faces.end(), {0, ring + static_cast<DWORD>((i + 1) % points), ring + static_cast<DWORD>(i)});
      height = height > 0 ? -height : 1.0f - height;
    }
  }
};

}  // namespace

TEST_F(MeshTools, ValidMeshReportsWhatIsWrong) {
  ComRef<ID3DXMesh> cube;
  ASSERT_EQ(D3DXCreateBox(m_device.get(), 1, 1, 1, &cube, nullptr), D3D_OK);
  ComRef<ID3DXBuffer> errors;
  EXPECT_EQ(D3DXValidMesh(cube.get(), Adjacency(cube.get()).data(), &errors), D3D_OK);
  EXPECT_FALSE(errors);

  ComRef<ID3DXMesh> bowtie(MakeMesh(m_device.get(), kBowtie, kBowtieFaces));
  ASSERT_TRUE(bowtie);
  EXPECT_EQ(D3DXValidMesh(bowtie.get(), Adjacency(bowtie.get()).data(), &errors), D3DXERR_INVALIDMESH);
  EXPECT_NE(Text(errors.get()).find("Vertex 0 is a bowtie"), std::string::npos) << Text(errors.get());

  ComRef<ID3DXMesh> square(MakeMesh(m_device.get(), {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}}, {0, 1, 2, 2, 1, 3}));
  const std::vector<DWORD> oneSided = {kNone, 1, kNone, kNone, kNone, kNone};
  EXPECT_EQ(D3DXValidMesh(square.get(), oneSided.data(), &errors), D3DXERR_INVALIDMESH);
  const std::vector<DWORD> outOfRange = {kNone, 1, kNone, 0, kNone, 2};
  EXPECT_EQ(D3DXValidMesh(square.get(), outOfRange.data(), nullptr), D3DXERR_INVALIDMESH);

  ComRef<ID3DXMesh> badIndex(MakeMesh(m_device.get(), kBowtie, {0, 1, 6}));
  EXPECT_EQ(D3DXValidMesh(badIndex.get(), nullptr, &errors), D3DXERR_INVALIDMESH);
  EXPECT_NE(Text(errors.get()).find("past the vertex count"), std::string::npos);
  EXPECT_EQ(D3DXValidMesh(nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
}

// Vertex 0 with fans of many faces: one closed fan of 100 faces, one open
// fan of 70, and two closed fans of 5 (two cones tip to tip), which make it
// a bowtie. Each fan lies on a ring of its own around vertex 0.
TEST_F(MeshTools, ValidMeshTellsOneFanFromTwoAtAnyNumberOfFaces) {
  struct SCase {
    std::vector<int> fans;  // faces of each fan; a negative count is an open fan
    bool valid;
  };
  for (const SCase& c : {SCase{{100}, true}, SCase{{-70}, true}, SCase{{5, 5}, false}}) {
    const SFans fans(c.fans);
    ComRef<ID3DXMesh> mesh(MakeMesh(m_device.get(), fans.positions, fans.faces));
    ASSERT_TRUE(mesh);
    ComRef<ID3DXBuffer> errors;
    EXPECT_EQ(D3DXValidMesh(mesh.get(), Adjacency(mesh.get()).data(), &errors), c.valid ? D3D_OK : D3DXERR_INVALIDMESH)
        << c.fans.size() << " fans of " << c.fans[0] << " faces";
    if (!c.valid) {
      EXPECT_NE(Text(errors.get()).find("Vertex 0 is a bowtie"), std::string::npos) << Text(errors.get());
    }
  }
}

TEST_F(MeshTools, CleaningSplitsABowtieAndKeepsTheFaces) {
  for (const DWORD options : {DWORD{D3DXMESH_SYSTEMMEM}, DWORD{D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT}}) {
    SCOPED_TRACE(options & D3DXMESH_32BIT ? "32-bit indices" : "16-bit indices");
    ComRef<ID3DXMesh> bowtie(MakeMesh(m_device.get(), kBowtie, kBowtieFaces, {0, 0, 1}, {}, options));
    ASSERT_TRUE(bowtie);
    ASSERT_EQ(bowtie->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr), D3D_OK);
    std::vector<DWORD> adjacency = Adjacency(bowtie.get());
    ComRef<ID3DXMesh> cleaned;
    ComRef<ID3DXBuffer> errors;
    ASSERT_EQ(D3DXCleanMesh(bowtie.get(), adjacency.data(), &cleaned, adjacency.data(), &errors), D3D_OK);
    ASSERT_TRUE(cleaned);
    EXPECT_NE(cleaned.get(), bowtie.get());
    EXPECT_EQ(cleaned->GetOptions(), options);
    EXPECT_EQ(cleaned->GetNumFaces(), 3u);
    EXPECT_EQ(cleaned->GetNumVertices(), 7u);
    EXPECT_EQ(Indices(cleaned.get()), (std::vector<DWORD>{0, 1, 2, 0, 2, 3, 6, 4, 5}));
    EXPECT_TRUE(Vertices(cleaned.get())[6].position == kBowtie[0]);
    EXPECT_EQ(Attributes(cleaned.get()), (std::vector<DWORD>{0, 0, 1}));
    const std::vector<D3DXATTRIBUTERANGE> table = Table(cleaned.get());
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[1].VertexStart, 4u);
    EXPECT_EQ(table[1].VertexCount, 3u);
    EXPECT_EQ(D3DXValidMesh(cleaned.get(), adjacency.data(), nullptr), D3D_OK);
    EXPECT_NE(Text(errors.get()).find("Split bowtie vertex 0"), std::string::npos);

    // A valid mesh comes back itself.
    ComRef<ID3DXMesh> again;
    ASSERT_EQ(D3DXCleanMesh(cleaned.get(), adjacency.data(), &again, adjacency.data(), nullptr), D3D_OK);
    EXPECT_EQ(again.get(), cleaned.get());
    EXPECT_EQ(cleaned.Count(), 2u);
  }
}

// Three cones tip to tip at vertex 0, their faces interleaved: the fans are
// numbered as the faces meet them, and each further fan gets a copy of its
// own in that order, whatever order the fans' faces come in. The same
// whether the mesh was found invalid first (as a cleaning pass does) or not.
TEST_F(MeshTools, CleaningGivesEachFurtherFanACopyInTheOrderItsFacesCome) {
  const SFans fans({4, 4, 4});
  // Faces of fan 0, then fan 2's first, all of fan 1, the rest of fan 2.
  const std::vector<DWORD> order = {0, 1, 2, 3, 8, 4, 5, 6, 7, 9, 10, 11};
  std::vector<DWORD> faces;
  for (const DWORD f : order) faces.insert(faces.end(), fans.faces.begin() + 3 * f, fans.faces.begin() + 3 * f + 3);
  for (const bool checkedFirst : {false, true}) {
    SCOPED_TRACE(checkedFirst ? "found invalid first" : "cleaned at once");
    ComRef<ID3DXMesh> mesh(MakeMesh(m_device.get(), fans.positions, faces));
    ASSERT_TRUE(mesh);
    std::vector<DWORD> adjacency = Adjacency(mesh.get());
    if (checkedFirst) {
      ComRef<ID3DXBuffer> report;
      ASSERT_EQ(D3DXValidMesh(mesh.get(), adjacency.data(), &report), D3DXERR_INVALIDMESH);
      EXPECT_EQ(Text(report.get()), "Vertex 0 is a bowtie: face 4 lies in a second fan.\n");
    }
    ComRef<ID3DXMesh> cleaned;
    ComRef<ID3DXBuffer> errors;
    ASSERT_EQ(D3DXCleanMesh(mesh.get(), adjacency.data(), &cleaned, adjacency.data(), &errors), D3D_OK);
    ASSERT_TRUE(cleaned);
    ASSERT_EQ(cleaned->GetNumVertices(), 15u);
    const std::vector<DWORD> indices = Indices(cleaned.get());
    for (size_t f = 0; f < order.size(); ++f) {
      const DWORD fan = order[f] / 4;
      EXPECT_EQ(indices[3 * f], fan == 0 ? 0u : fan == 2 ? 13u : 14u) << "face " << f << " of fan " << fan;
      EXPECT_EQ(indices[3 * f + 1], faces[3 * f + 1]);
    }
    EXPECT_TRUE(Vertices(cleaned.get())[13].position == fans.positions[0]);
    EXPECT_TRUE(Vertices(cleaned.get())[14].position == fans.positions[0]);
    EXPECT_EQ(Text(errors.get()), "Split bowtie vertex 0 into vertex 13.\nSplit bowtie vertex 0 into vertex 14.\n");
    EXPECT_EQ(D3DXValidMesh(cleaned.get(), adjacency.data(), nullptr), D3D_OK);
    // The cleaned mesh's exact adjacency is the one that a mesh made anew
    // from its content finds.
    std::vector<D3DXVECTOR3> positions;
    for (const auto& vertex : Vertices(cleaned.get())) positions.push_back(vertex.position);
    ComRef<ID3DXMesh> anew(MakeMesh(m_device.get(), positions, Indices(cleaned.get())));
    ASSERT_TRUE(anew);
    EXPECT_EQ(Adjacency(cleaned.get()), Adjacency(anew.get()));
    EXPECT_EQ(Adjacency(cleaned.get()), adjacency);
  }
}

TEST_F(MeshTools, CleaningRepairsTheAdjacencyAndRefusesBadIndices) {
  ComRef<ID3DXMesh> square(MakeMesh(m_device.get(), {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}}, {0, 1, 2, 2, 1, 3}));
  std::vector<DWORD> adjacency = {kNone, 1, 7, kNone, kNone, kNone};
  ComRef<ID3DXMesh> cleaned;
  ASSERT_EQ(D3DXCleanMesh(square.get(), adjacency.data(), &cleaned, adjacency.data(), nullptr), D3D_OK);
  EXPECT_EQ(adjacency, std::vector<DWORD>(6, kNone));
  EXPECT_EQ(D3DXValidMesh(cleaned.get(), adjacency.data(), nullptr), D3D_OK);

  ComRef<ID3DXMesh> bad(MakeMesh(m_device.get(), kBowtie, {0, 1, 9}));
  ID3DXMesh* out = reinterpret_cast<ID3DXMesh*>(1);
  EXPECT_EQ(D3DXCleanMesh(bad.get(), nullptr, &out, nullptr, nullptr), D3DXERR_INVALIDMESH);
  EXPECT_EQ(out, nullptr);

  // A bowtie in a mesh of 16-bit indices that has all 65535 vertices: its
  // copy would need a number the indices cannot hold.
  std::vector<D3DXVECTOR3> full(0xFFFF, D3DXVECTOR3(5, 5, 5));
  std::copy(kBowtie.begin(), kBowtie.end(), full.begin());
  ComRef<ID3DXMesh> crowded(MakeMesh(m_device.get(), full, kBowtieFaces));
  ASSERT_TRUE(crowded);
  adjacency = Adjacency(crowded.get());
  ComRef<ID3DXBuffer> errors;
  out = reinterpret_cast<ID3DXMesh*>(1);
  EXPECT_EQ(D3DXCleanMesh(crowded.get(), adjacency.data(), &out, adjacency.data(), &errors), D3DXERR_INVALIDMESH);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Text(errors.get()), "Cleaning needs more vertices than 16-bit indices reach.\n");
  EXPECT_EQ(crowded->GetNumVertices(), 0xFFFFu);
}

TEST_F(MeshTools, WeldingMergesTheRepeatedVertexOfAFan) {
  ComRef<ID3DXMesh> fan(MakeMesh(m_device.get(), kFan, kFanFaces, {}, kFanNormals));
  ASSERT_TRUE(fan);
  std::vector<DWORD> adjacency = Adjacency(fan.get());
  EXPECT_EQ(adjacency[2], 3u);  // across 1–0, which lies on 0–5
  D3DXWELDEPSILONS epsilons{};
  epsilons.Flags = D3DXWELDEPSILONS_WELDPARTIALMATCHES;
  ComRef<ID3DXBuffer> remap;
  std::vector<DWORD> faceRemap(4);
  ASSERT_EQ(D3DXWeldVertices(fan.get(), &epsilons, adjacency.data(), adjacency.data(), faceRemap.data(), &remap),
            D3D_OK);
  EXPECT_EQ(fan->GetNumVertices(), 5u);
  EXPECT_EQ(fan->GetNumFaces(), 4u);
  EXPECT_EQ(Indices(fan.get()), (std::vector<DWORD>{0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4}));
  EXPECT_EQ(faceRemap, (std::vector<DWORD>{0, 1, 2, 3}));
  ASSERT_EQ(remap->GetBufferSize(), 5u * sizeof(DWORD));
  EXPECT_EQ(static_cast<const DWORD*>(remap->GetBufferPointer())[4], 4u);
  EXPECT_EQ(adjacency, Adjacency(fan.get()));
  EXPECT_EQ(D3DXValidMesh(fan.get(), adjacency.data(), nullptr), D3D_OK);
}

// Indices go from one width to the other whole, at counts below, at and
// past a block of sixteen; the narrow width keeps the low 16 bits.
TEST(MeshIndices, CopyBetweenWidthsAtAnyCount) {
  for (size_t count : {0, 1, 15, 16, 17, 31, 32, 33, 100}) {
    std::vector<DWORD> wide(count + 1, 0xDEADBEEFu);
    std::vector<WORD> narrow(count + 1, 0xBEEF);
    for (size_t i = 0; i < count; ++i) narrow[i] = static_cast<WORD>(65535 - 7 * i);
    CopyIndices(narrow.data(), count, wide.data());
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(wide[i], 65535u - 7 * i) << count;
    EXPECT_EQ(wide[count], 0xDEADBEEFu) << count;
    for (size_t i = 0; i < count; ++i) wide[i] = 0x10000u * static_cast<DWORD>(i) + static_cast<DWORD>(3 * i);
    CopyIndices(wide.data(), count, narrow.data());
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(narrow[i], 3 * i) << count;
    EXPECT_EQ(narrow[count], 0xBEEF) << count;
  }
}

// The points the weld finds from an adjacency are the same whatever the order
// of the faces: a link between two faces is taken once only where it says the
// same from either face. Small random meshes over few positions give bowties,
// repeated positions, faces on one edge twice and, with links changed at
// random, adjacencies that are not sound.
TEST(MeshPoints, FromAnAdjacencyTheyDoNotDependOnTheOrderOfTheFaces) {
  std::mt19937 random(246);
  for (int mesh = 0; mesh < 3000; ++mesh) {
    const DWORD vertices = 3 + random() % 10, faces = 1 + random() % 24;
    std::vector<float> positions(3 * vertices);
    for (float& p : positions) p = static_cast<float>(random() % 3);
    std::vector<DWORD> indices(3 * faces);
    for (DWORD f = 0; f < faces; ++f) {
      const DWORD a = random() % vertices;
      DWORD b, c;
      do b = random() % vertices; while (b == a);
      do c = random() % vertices; while (c == a || c == b);
      indices[3 * f] = a;
      indices[3 * f + 1] = b;
      indices[3 * f + 2] = c;
    }
    const std::vector<DWORD> attributes(faces, 0);
    MeshView view{reinterpret_cast<const BYTE*>(positions.data()), 12, vertices, indices.data(), faces,
                  attributes.data()};
    MeshArray<DWORD> adjacency = AdjacencyFromPointReps(view, PointRepsByPosition(view, 0.0f).data());
    if (mesh % 2 == 1)
      for (DWORD& link : adjacency)
        if (random() % 5 == 0) link = random() % (faces + 1);
    // The faces in reverse order, links renumbered.
    std::vector<DWORD> reversedIndices(3 * faces), reversedAdjacency(3 * faces);
    for (DWORD f = 0; f < faces; ++f)
      for (DWORD k = 0; k < 3; ++k) {
        const DWORD link = adjacency[3 * f + k];
        reversedIndices[3 * (faces - 1 - f) + k] = indices[3 * f + k];
        reversedAdjacency[3 * (faces - 1 - f) + k] = link < faces ? faces - 1 - link : link;
      }
    MeshView reversed = view;
    reversed.indices = reversedIndices.data();
    const MeshArray<DWORD> points = PointRepsFromAdjacency(view, adjacency.data());
    const MeshArray<DWORD> reversedPoints = PointRepsFromAdjacency(reversed, reversedAdjacency.data());
    ASSERT_TRUE(std::equal(points.begin(), points.end(), reversedPoints.begin(), reversedPoints.end()))
        << "mesh " << mesh;
  }
}

TEST_F(MeshTools, WeldingComparesComponentsWithinTheirEpsilons) {
  std::vector<D3DXVECTOR3> normals = kFanNormals;
  normals[5] = D3DXVECTOR3(0, 0.1f, -1);
  struct Case {
    float normalEpsilon;
    DWORD flags;
    DWORD vertices;
  };
  for (Case c : {Case{0.0f, 0, 6}, Case{0.2f, 0, 5}, Case{0.0f, D3DXWELDEPSILONS_WELDALL, 5},
                 Case{0.2f, D3DXWELDEPSILONS_DONOTREMOVEVERTICES, 6}}) {
    ComRef<ID3DXMesh> fan(MakeMesh(m_device.get(), kFan, kFanFaces, {}, normals));
    D3DXWELDEPSILONS epsilons{};
    epsilons.Normal = c.normalEpsilon;
    epsilons.Flags = c.flags;
    ASSERT_EQ(D3DXWeldVertices(fan.get(), &epsilons, nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(fan->GetNumVertices(), c.vertices) << c.normalEpsilon << " " << c.flags;
    EXPECT_EQ(fan->GetNumFaces(), 4u);
    EXPECT_EQ(Indices(fan.get())[10], c.vertices == 5 || c.flags ? 1u : 5u) << c.normalEpsilon << " " << c.flags;
  }
  // A cube's corners are three vertices with different normals.
  ComRef<ID3DXMesh> cube;
  ASSERT_EQ(D3DXCreateBox(m_device.get(), 1, 1, 1, &cube, nullptr), D3D_OK);
  D3DXWELDEPSILONS epsilons{};
  ASSERT_EQ(D3DXWeldVertices(cube.get(), &epsilons, Adjacency(cube.get()).data(), nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(cube->GetNumVertices(), 24u);
  epsilons.Flags = D3DXWELDEPSILONS_WELDALL;
  ASSERT_EQ(D3DXWeldVertices(cube.get(), &epsilons, Adjacency(cube.get()).data(), nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(cube->GetNumVertices(), 8u);
  EXPECT_EQ(cube->GetNumFaces(), 12u);
}

TEST_F(MeshTools, NormalsAreTheNormalisedSumOfFaceNormals) {
  // Two faces folded along the edge 1–2: one in z = 0, one in x = 1.
  ComRef<ID3DXMesh> fold(MakeMesh(m_device.get(), {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {1, 1, 1}, {1, 0, 1}},
                                  {0, 1, 2, 2, 1, 3, 2, 3, 4}));
  ASSERT_TRUE(fold);
  ASSERT_EQ(D3DXComputeNormals(fold.get(), nullptr), D3D_OK);
  const std::vector<MeshVertex> vertices = Vertices(fold.get());
  EXPECT_TRUE(math_expect::Near(vertices[0].normal, D3DXVECTOR3(0, 0, -1)));
  const float half = std::sqrt(0.5f);
  EXPECT_TRUE(math_expect::Near(vertices[1].normal, D3DXVECTOR3(half, 0, -half)));
  const float fifth = 1 / std::sqrt(5.0f);
  EXPECT_TRUE(math_expect::Near(vertices[2].normal, D3DXVECTOR3(2 * fifth, 0, -fifth)));  // one face in z, two in x
  EXPECT_TRUE(math_expect::Near(vertices[4].normal, D3DXVECTOR3(1, 0, 0)));

  // With split normals every vertex takes the normal of its side; through
  // the adjacency the corners are smoothed.
  ComRef<ID3DXMesh> cube;
  ASSERT_EQ(D3DXCreateBox(m_device.get(), 2, 2, 2, &cube, nullptr), D3D_OK);
  const std::vector<MeshVertex> sides = Vertices(cube.get());
  ASSERT_EQ(D3DXComputeNormals(cube.get(), nullptr), D3D_OK);
  const std::vector<MeshVertex> computed = Vertices(cube.get());
  for (size_t v = 0; v < computed.size(); ++v) EXPECT_TRUE(math_expect::Near(computed[v].normal, sides[v].normal)) << v;
  ASSERT_EQ(D3DXComputeNormals(cube.get(), Adjacency(cube.get()).data()), D3D_OK);
  const std::vector<MeshVertex> smooth = Vertices(cube.get());
  for (const MeshVertex& v : smooth) {
    EXPECT_NEAR(D3DXVec3Length(&v.normal), 1.0f, 1e-5f);
    for (int axis = 0; axis < 3; ++axis) EXPECT_GT(v.normal[axis] * v.position[axis], 0.0f);
    for (const MeshVertex& w : smooth) {
      if (w.position == v.position) {
        EXPECT_TRUE(math_expect::Near(w.normal, v.normal));
      }
    }
  }

  ComRef<ID3DXMesh> bare;
  ASSERT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ | D3DFVF_TEX1, m_device.get(), &bare), D3D_OK);
  EXPECT_EQ(D3DXComputeNormals(bare.get(), nullptr), D3DERR_INVALIDCALL);
}
