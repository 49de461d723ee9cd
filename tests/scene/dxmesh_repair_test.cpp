// The further repairs of a Direct3D mesh: the copies of its buffers, the
// removal of degenerate faces, one validation, the earlier attribute sort
// and the densifying into copies of itself.
#include <dxmesh.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "mesh_test_support.h"
#include "test_mesh.h"

namespace {

class DXMeshRepairTest : public MeshDeviceTest {
 protected:
  // A ready mesh of these faces with one material per attribute id below
  // materials.
  void Build(CDXMesh& mesh, ID3DXMesh* d3dxMesh, DWORD materials = 1) {
    // Initialize comes before SetDataMembers. The arrays are value-initialised, so every material
    // is zero and every texture pointer is null, and the test never frees them.
    ASSERT_TRUE(mesh.Initialize(const_cast<char*>("mesh")));
    auto* owned = new D3DXMATERIAL[materials]();
    auto* textures = new IDirect3DTexture8*[materials]();
    mesh.SetDataMembers(d3dxMesh, materials, owned, textures, nullptr, 0, nullptr, nullptr, nullptr, true);
    // Straight after SetDataMembers the attribute table is empty
    // (EarlierAttributeSortGivesTheTableAndTheAdjacency checks this), so this step gives the tests
    // the table and adjacency they read.
    ASSERT_TRUE(mesh.MyOptimizeInPlace());
  }
  // Four corners of a square; face 1 is degenerate.
  ID3DXMesh* SquareWithDegenerateFace(DWORD options = D3DXMESH_SYSTEMMEM) {
    // Faces are {0,1,2}, {2,2,3} and {1,3,2} with attributes 4, 5 and 6. Face 1 repeats vertex 2,
    // and all four vertices are still used by faces 0 and 2.
    return MakeMesh(Device(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 2, 2, 3, 1, 3, 2}, {4, 5, 6}, {},
                    options);
  }
};

// The positions of a mesh's vertices, sorted.
std::vector<std::array<float, 3>> SortedPositions(ID3DXMesh* mesh) {
  std::vector<std::array<float, 3>> out;
  for (const MeshVertex& v : Vertices(mesh)) out.push_back({v.position.x, v.position.y, v.position.z});
  // Sorting lets the expected list ignore the order in which a repair writes vertices.
  std::sort(out.begin(), out.end());
  return out;
}

// ---------------------------------------------------------------------------
// Copies of the buffers

TEST_F(DXMeshRepairTest, CopiesHoldTheVerticesAndTheFacesWhoseCornersDiffer) {
  CDXMesh mesh;
  // Faces {0,1,2}, {3,3,4} and {5,6,5} all have attribute 4. Only the first has three different
  // corners.
  Build(mesh, MakeMesh(Device(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}, {3, 0, 0}},
                       {0, 1, 2, 3, 3, 4, 5, 6, 5}, {4, 4, 4}));
  BYTE* vertices = nullptr;
  DWORD count = 0, stride = 0;
  ASSERT_TRUE(mesh.CopyVerticesArray(vertices, count, stride));
  EXPECT_EQ(count, mesh.GetNumVertices(false));
  // 24 bytes is three floats of position plus three of normal.
  EXPECT_EQ(stride, 24u);
  const std::vector<MeshVertex> held = Vertices(mesh.GetMesh());
  EXPECT_EQ(std::memcmp(vertices, held.data(), count * stride), 0);
  delete[] vertices;

  // The corners are read after Build, because the sort may move faces.
  const std::vector<DWORD> corners = Indices(mesh.GetMesh());
  WORD* narrow = nullptr;
  // The count starts at a wrong value, so the call must write it rather than read it.
  DWORD faces = 9;
  ASSERT_TRUE(mesh.CreateValidFacesArray(narrow, faces));
  ASSERT_EQ(faces, 1u);
  DWORD* wide = nullptr;
  ASSERT_TRUE(mesh.CreateValidFacesArray32(wide, faces));
  ASSERT_EQ(faces, 1u);
  DWORD* attributes = nullptr;
  DWORD attributeCount = 0;
  ASSERT_TRUE(mesh.CreateValidAttributesArray32(attributes, attributeCount));
  ASSERT_EQ(attributeCount, 1u);
  // There is one attribute per kept face: the 4 of the one valid face.
  EXPECT_EQ(attributes[0], 4u);
  // The one face whose corners differ, whichever place the sort gave it.
  for (DWORD f = 0; f < 3; ++f) {
    // Degenerate faces are skipped, so only the valid face's corners are compared with the three
    // entries of each array.
    if (corners[3 * f] == corners[3 * f + 1] || corners[3 * f + 1] == corners[3 * f + 2] ||
        corners[3 * f] == corners[3 * f + 2])
      continue;
    for (DWORD k = 0; k < 3; ++k) {
      EXPECT_EQ(narrow[k], corners[3 * f + k]);
      EXPECT_EQ(wide[k], corners[3 * f + k]);
    }
  }
  delete[] narrow;
  delete[] wide;
  delete[] attributes;
}

TEST_F(DXMeshRepairTest, EveryFaceDegenerateGivesAnEmptyArrayAndNoMeshGivesNone) {
  CDXMesh mesh;
  // Both faces, {0,0,1} and {1,2,2}, repeat a corner.
  Build(mesh, MakeMesh(Device(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1, 1, 2, 2}));
  WORD* faces = nullptr;
  DWORD count = 5;
  ASSERT_TRUE(mesh.CreateValidFacesArray(faces, count));
  EXPECT_EQ(count, 0u);
  EXPECT_NE(faces, nullptr) << "the array is made all the same";
  delete[] faces;

  CDXMesh empty;
  ASSERT_TRUE(empty.Initialize(const_cast<char*>("empty")));
  // The outputs point at locals first, so resetting them to nullptr is visible. A mesh with no
  // data still returns true.
  BYTE* vertices = reinterpret_cast<BYTE*>(&count);
  DWORD stride = 1;
  count = 1;
  ASSERT_TRUE(empty.CopyVerticesArray(vertices, count, stride));
  EXPECT_EQ(vertices, nullptr);
  EXPECT_EQ(count, 0u);
  DWORD* wide = &stride;
  ASSERT_TRUE(empty.CreateValidFacesArray32(wide, count));
  EXPECT_EQ(wide, nullptr);
}

TEST_F(DXMeshRepairTest, SixteenBitFacesRefuseIndicesPastSixteenBits) {
  // Small triangles apart, every vertex used.
  std::vector<D3DXVECTOR3> positions;
  std::vector<DWORD> corners;
  // 23334 faces make 70002 vertices, more than a WORD index can reach.
  for (DWORD f = 0; f < 23334; ++f) {
    const float x = static_cast<float>(f);
    positions.insert(positions.end(), {{x, 0, 0}, {x + 0.5f, 0, 0}, {x, 0.5f, 0}});
    corners.insert(corners.end(), {3 * f, 3 * f + 1, 3 * f + 2});
  }
  CDXMesh mesh;
  Build(mesh, MakeMesh(Device(), positions, corners, {}, {}, D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT));
  WORD* narrow = nullptr;
  DWORD count = 0;
  // The narrow copy reports failure. The delete[] is harmless whether or not an array was left.
  EXPECT_FALSE(mesh.CreateValidFacesArray(narrow, count));
  delete[] narrow;
  DWORD* wide = nullptr;
  ASSERT_TRUE(mesh.CreateValidFacesArray32(wide, count));
  ASSERT_EQ(count, 23334u);
  // The largest index is the last vertex, so indices past 65535 survive intact.
  EXPECT_EQ(*std::max_element(wide, wide + 3 * count), mesh.GetNumVertices(false) - 1);
  delete[] wide;
}

// ---------------------------------------------------------------------------
// Degenerate faces

TEST_F(DXMeshRepairTest, DegenerateFacesGoWithTheirAttributesKept) {
  struct Case {
    const char* name;
    // All four removal variants share this signature, so one loop drives them through a member
    // pointer.
    bool (CDXMesh::*remove)(IDirect3DDevice8*);
    bool wide;
    bool normalsComputed;
  } cases[] = {
      {"RemoveInvalidFaces", &CDXMesh::RemoveInvalidFaces, false, true},
      {"RemoveInvalidFaces32", &CDXMesh::RemoveInvalidFaces32, true, true},
      {"RemoveInvalidFacesOld", &CDXMesh::RemoveInvalidFacesOld, false, false},
      {"RemoveInvalidFaces32Old", &CDXMesh::RemoveInvalidFaces32Old, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDXMesh mesh;
    // Seven materials put attribute ids 4 to 6 below the material count.
    Build(mesh, SquareWithDegenerateFace(), 7);
    ASSERT_TRUE((mesh.*c.remove)(Device()));
    ID3DXMesh* kept = mesh.GetMesh();
    EXPECT_EQ(kept->GetNumFaces(), 2u);
    EXPECT_EQ(kept->GetNumVertices(), 4u);
    EXPECT_EQ((kept->GetOptions() & D3DXMESH_32BIT) != 0, c.wide);
    EXPECT_EQ(kept->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_NORMAL));
    // Face 1, with attribute 5, is gone. The table keeps one range per remaining id.
    EXPECT_EQ(Attributes(kept), (std::vector<DWORD>{4, 6}));
    ASSERT_EQ(mesh.GetAttributeTableSize(), 2u);
    EXPECT_EQ(mesh.GetAttributeTable()[1].AttribId, 6u);
    const std::vector<DWORD> corners = Indices(kept);
    for (DWORD f = 0; f < 2; ++f)
      EXPECT_TRUE(corners[3 * f] != corners[3 * f + 1] && corners[3 * f + 1] != corners[3 * f + 2] &&
                  corners[3 * f] != corners[3 * f + 2]);
    if (c.normalsComputed) {
      // The square lies in z = 0, so recomputed normals point along ±z.
      for (const MeshVertex& v : Vertices(kept)) EXPECT_NEAR(std::fabs(v.normal.z), 1.0f, 1e-5f);
    }

    // Nothing to remove: the mesh stays the same object.
    ASSERT_TRUE((mesh.*c.remove)(Device()));
    // With no degenerate face left, the call still succeeds and keeps the same ID3DXMesh pointer.
    EXPECT_EQ(mesh.GetMesh(), kept);
  }
}

TEST_F(DXMeshRepairTest, AMeshOfDegenerateFacesOnlyIsLeftAsItIs) {
  // Both member pointers have the same type, so auto deduces an initializer list of them.
  for (auto remove : {&CDXMesh::RemoveInvalidFaces, &CDXMesh::RemoveInvalidFaces32Old}) {
    CDXMesh mesh;
    Build(mesh, MakeMesh(Device(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1, 1, 2, 2}));
    ID3DXMesh* before = mesh.GetMesh();
    // Removing every face would leave nothing, so the call reports failure and leaves the mesh as
    // it was.
    EXPECT_FALSE((mesh.*remove)(Device()));
    EXPECT_EQ(mesh.GetMesh(), before);
    EXPECT_EQ(before->GetNumFaces(), 2u);
  }
}

// ---------------------------------------------------------------------------
// Validation and the earlier attribute sort

TEST_F(DXMeshRepairTest, ValidateReplacesAnInvalidMeshByTheCleanedOne) {
  // Two triangles that meet at vertex 0 only: a bowtie.
  CDXMesh mesh;
  // Faces {0,1,2} and {0,3,4} share only vertex 0.
  Build(mesh, MakeMesh(Device(), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}}, {0, 1, 2, 0, 3, 4}));
  // The bowtie must fail validation before Validate runs, or the test proves nothing.
  ASSERT_NE(D3DXValidMesh(mesh.GetMesh(), mesh.GetAdjacency(), nullptr), D3D_OK);
  ASSERT_TRUE(mesh.Validate());
  // Five vertices become six: vertex 0 is duplicated, one copy for each face.
  EXPECT_EQ(mesh.GetMesh()->GetNumVertices(), 6u) << "the shared corner split";
  EXPECT_EQ(mesh.GetMesh()->GetNumFaces(), 2u);
  EXPECT_EQ(D3DXValidMesh(mesh.GetMesh(), mesh.GetAdjacency(), nullptr), D3D_OK);

  // A valid mesh stays the same object.
  ID3DXMesh* valid = mesh.GetMesh();
  ASSERT_TRUE(mesh.Validate());
  EXPECT_EQ(mesh.GetMesh(), valid);

  CDXMesh empty;
  // With no mesh, Validate returns false.
  EXPECT_FALSE(empty.Validate());
}

TEST_F(DXMeshRepairTest, EarlierAttributeSortGivesTheTableAndTheAdjacency) {
  CDXMesh mesh;
  ASSERT_TRUE(mesh.Initialize(const_cast<char*>("mesh")));
  // No materials are given, so the attribute table starts empty.
  mesh.SetDataMembers(SquareWithDegenerateFace(), 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, true);
  ASSERT_EQ(mesh.GetAttributeTableSize(), 0u);
  ASSERT_TRUE(mesh.MyOptimizeInPlaceOld());
  ASSERT_EQ(mesh.GetAttributeTableSize(), 3u);
  for (DWORD i = 0; i < 3; ++i) {
    // There is one face per attribute, 4, 5 and 6, so after sorting range i starts at face i.
    EXPECT_EQ(mesh.GetAttributeTable()[i].AttribId, 4 + i);
    EXPECT_EQ(mesh.GetAttributeTable()[i].FaceStart, i);
  }
  ASSERT_NE(mesh.GetAdjacency(), nullptr);
  // The same adjacency as the present sort gives.
  std::vector<DWORD> old(mesh.GetAdjacency(), mesh.GetAdjacency() + 9);
  ASSERT_TRUE(mesh.MyOptimizeInPlace());
  EXPECT_EQ(std::vector<DWORD>(mesh.GetAdjacency(), mesh.GetAdjacency() + 9), old);

  CDXMesh empty;
  EXPECT_FALSE(empty.MyOptimizeInPlaceOld());
}

// ---------------------------------------------------------------------------
// Densifying

TEST_F(DXMeshRepairTest, DensifyingMakesScaledAndMovedCopies) {
  CDXMesh mesh;
  // One triangle with attribute 3. Four materials make id 3 valid.
  Build(mesh, MakeMesh(Device(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, {3}), 4);
  D3DXVECTOR3 move(10, 0, 0);
  // Copies of three vertices are added until there are at least 7, which takes three copies. Copy
  // k is scaled by 2^k and moved once by move: copy 1 gives (10,0,0), (12,0,0), (10,2,0), and copy
  // 2 gives (10,0,0), (14,0,0), (10,4,0).
  ASSERT_TRUE(mesh.DensifyMesh(7, 2.0f, &move));
  ID3DXMesh* dense = mesh.GetMesh();
  EXPECT_EQ(dense->GetNumVertices(), 9u);  // three copies reach seven
  EXPECT_EQ(dense->GetNumFaces(), 3u);
  // Nine vertices still fit 16-bit indices.
  EXPECT_EQ(dense->GetOptions() & D3DXMESH_32BIT, 0u);
  EXPECT_EQ(Attributes(dense), (std::vector<DWORD>{3, 3, 3}));
  // Copy 1 twice the size, copy 2 four times, both moved by ten along x.
  const std::vector<std::array<float, 3>> expected = {{0, 0, 0},  {0, 1, 0},  {1, 0, 0},  {10, 0, 0}, {10, 0, 0},
                                                      {10, 2, 0}, {10, 4, 0}, {12, 0, 0}, {14, 0, 0}};
  EXPECT_EQ(SortedPositions(dense), expected);
  for (const MeshVertex& v : Vertices(dense)) EXPECT_NEAR(std::fabs(v.normal.z), 1.0f, 1e-5f);

  // Already as dense as asked: unchanged.
  ASSERT_TRUE(mesh.DensifyMesh(9, 2.0f, nullptr));
  EXPECT_EQ(mesh.GetMesh(), dense);
}

TEST_F(DXMeshRepairTest, DensifyingPastSixteenBitsTakesWideIndicesAndTooFarFails) {
  // Copies a little larger each, none at the same place as another.
  CDXMesh mesh;
  Build(mesh, MakeMesh(Device(), {{1, 1, 0}, {2, 1, 0}, {1, 2, 0}}, {0, 1, 2}));
  // Reaching 65536 takes ceil(65536/3) = 21846 copies, which is 65538 vertices. That passes 16-bit
  // indices.
  ASSERT_TRUE(mesh.DensifyMesh(65536, 1.0001f, nullptr));
  EXPECT_NE(mesh.GetMesh()->GetOptions() & D3DXMESH_32BIT, 0u);
  EXPECT_EQ(mesh.GetNumVertices(false), 65538u);
  EXPECT_EQ(mesh.GetNumFaces(false), 21846u);

  CDXMesh small;
  Build(small, MakeMesh(Device(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}));
  ID3DXMesh* before = small.GetMesh();
  // A target this large fails, and the mesh object is kept.
  EXPECT_FALSE(small.DensifyMesh(0xFFFFFFFF, 1.0f, nullptr));
  EXPECT_EQ(small.GetMesh(), before);
  // The second copy is scaled by 1e60, beyond the float range, so the call fails and the mesh
  // stays unchanged.
  EXPECT_FALSE(small.DensifyMesh(9, 1e30f, nullptr)) << "the third copy past the floats";
  EXPECT_EQ(small.GetMesh(), before);
}

}  // namespace
