// The X-file mesh: loading, the five preparation steps, saving and drawing.
#include <cmath>
#include <string>

#include <geo_mesh.h>

#include "mesh_test_support.h"

namespace {

// The parsed object of this one-triangle mesh supplies the template and name under which
// LoadMeshBlock loads hand-made blocks.
const char kTriangleMesh[] = "xof 0302txt 0032\nMesh tri { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n";

// Only the first match is replaced. A missing match fails the test but returns the text unchanged,
// so the case still runs.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A mesh of the given positions (x, y, z each) and faces (corner lists).
std::vector<BYTE> MeshBlock(const std::vector<float>& positions, const std::vector<std::vector<DWORD>>& faces) {
  // Layout: DWORD vertex count (positions / 3), the floats, DWORD face count, then for each face
  // its corner count and corners. For example, one triangle gives 3, nine floats, 1, 3, 0, 1, 2.
  BlockBuilder block;
  block.Add(static_cast<DWORD>(positions.size() / 3));
  for (float p : positions) block.Add(p);
  block.Add(static_cast<DWORD>(faces.size()));
  for (const auto& face : faces) {
    block.Add(static_cast<DWORD>(face.size()));
    for (DWORD i : face) block.Add(i);
  }
  return block.Bytes();
}

class MeshTest : public MeshDeviceTest {
 protected:
  // Loads and prepares a mesh from .x text; the text's file stays open.
  bool LoadText(CMesh& mesh, const std::string& text) {
    // m_objects keeps the parsed file alive for as long as the fixture lives, past the load. Each
    // call replaces the file from the call before.
    m_objects = std::make_unique<XFileObjects>(text);
    // The text must parse to exactly one top-level object.
    return m_objects->size() == 1 && LoadMeshTree(mesh, (*m_objects)[0]);
  }
  // Loads a hand-made Mesh block under the name of a small mesh.
  bool LoadMeshBlock(CMesh& mesh, std::vector<BYTE> block) {
    m_objects = std::make_unique<XFileObjects>(kTriangleMesh);
    return LoadBlock(mesh, (*m_objects)[0], block);
  }

  std::unique_ptr<XFileObjects> m_objects;
};

TEST_F(MeshTest, CubeLoadsIntoMaterialGroupsIndexBuffersAndEdgeLines) {
  CMesh mesh;
  ASSERT_TRUE(LoadText(mesh, ReadFixture("mesh_cube_two_materials.x")));
  ASSERT_TRUE(PrepareMesh(mesh));

  EXPECT_EQ(mesh.GetVerticesCount(), 8u);
  EXPECT_EQ(mesh.GetFacesCount(), 6u);
  EXPECT_TRUE(mesh.IsReadyForRendering());
  EXPECT_NEAR(mesh.GetRadiusFS(), std::sqrt(3.0f), 1e-5f);
  ASSERT_EQ(mesh.GetMaterialsCount(), 2u);
  ASSERT_EQ(mesh.GetMeshVerticesGroupCount(), 2u);

  const char* names[] = {"red", "glass"};
  // Faces 0, 2, 4 are red, 1, 3, 5 glass; each quad fans into (0, 1, 2) and (0, 2, 3).
  const std::vector<DWORD> expected[] = {{0, 1, 2, 0, 2, 3, 4, 5, 1, 4, 1, 0, 1, 5, 6, 1, 6, 2},
                                         {7, 6, 5, 7, 5, 4, 3, 2, 6, 3, 6, 7, 4, 0, 3, 4, 3, 7}};
  // Each group points at the mesh's own material object. With 8 vertices its indices are 16-bit,
  // and three quads give 18 indices.
  for (DWORD m = 0; m < 2; ++m) {
    CMeshVerticesGroup& group = mesh.GetMeshVerticesGroup()[m];
    SCOPED_TRACE(names[m]);
    EXPECT_STREQ(group.GetMaterial()->GetName(), names[m]);
    EXPECT_EQ(group.GetMaterial(), mesh.GetMaterials()[m]);
    EXPECT_FALSE(group.Uses32BitIndices());
    EXPECT_EQ(ReadIndices(group.GetIndexBuffer()), expected[m]);
    ASSERT_TRUE(group.IsEdgesLineReady());
    // Every triangle gets its own three line vertices: 6 triangles give 18 vertices and 6 × 3
    // edges × 2 = 36 line indices. The last six outline the sixth triangle, vertices 15 to 17.
    EXPECT_EQ(group.GetEdgesLineChunksCount(), 1u);
    EXPECT_EQ(group.GetEdgesLineVerticesCount(), 18u);
    const std::vector<DWORD> lines = ReadIndices(group.GetEdgesLineIndexBuffer(0));
    ASSERT_EQ(lines.size(), 36u);
    EXPECT_EQ(std::vector<DWORD>(lines.end() - 6, lines.end()), (std::vector<DWORD>{15, 16, 16, 17, 17, 15}));
  }

  // A shared vertex keeps the normal of the last face naming it; texture
  // coordinates go to their vertex.
  const std::vector<D3DVERTEX> vertices = ReadVertices(mesh.GetVertexBuffer());
  EXPECT_EQ(vertices[1].ny, 1.0f);  // face 4, the top
  EXPECT_EQ(vertices[7].ny, -1.0f);  // face 5, the bottom
  EXPECT_EQ(vertices[6].tu, 0.75f);
  EXPECT_EQ(vertices[6].tv, 0.0f);

  // The mesh draws without error in both the opaque and the transparent pass.
  EXPECT_EQ(mesh.Render(Device(), 1, 0, nullptr), S_OK);
  EXPECT_EQ(mesh.Render(Device(), 0, 1, nullptr), S_OK);
}

TEST_F(MeshTest, GroupsFollowTheMaterialList) {
  const std::string cube = ReadFixture("mesh_cube_two_materials.x");
  struct Case {
    const char* what;
    std::string text;
    DWORD groups;
    const char* firstMaterial;
  } cases[] = {
      {"no material list", cube.substr(0, cube.find(" MeshMaterialList")) + "}\n", 1, ""},
      {"face indexes that differ from the faces", Replaced(cube, "  6;\n  0,1,0,1,0,1;;", "  1;\n  1;;"), 1, "red"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMesh mesh;
    ASSERT_TRUE(LoadText(mesh, c.text));
    ASSERT_TRUE(PrepareMesh(mesh));
    ASSERT_EQ(mesh.GetMeshVerticesGroupCount(), c.groups);
    EXPECT_EQ(mesh.GetMeshVerticesGroup()[0].GetIndicesCount(), 36u);
    EXPECT_STREQ(mesh.GetMeshVerticesGroup()[0].GetMaterial()->GetName(), c.firstMaterial);
    // Both cases still end up with a material list after preparation, even with none in the file.
    ASSERT_NE(mesh.GetMeshMaterialList(), nullptr);
  }
}

TEST_F(MeshTest, EdgeLinesComeInChunksOf21845Triangles) {
  CMesh mesh;
  // 21846 identical triangles: one chunk takes at most 21845 triangles, whose 3 × 21845 = 65535
  // line vertices still fit 16-bit indices, so the last triangle starts a second chunk.
  ASSERT_TRUE(LoadMeshBlock(mesh, MeshBlock({0, 0, 0, 1, 0, 0, 0, 1, 0}, std::vector<std::vector<DWORD>>(
                                                                               21846, std::vector<DWORD>{0, 1, 2}))));
  ASSERT_TRUE(PrepareMesh(mesh));
  CMeshVerticesGroup& group = mesh.GetMeshVerticesGroup()[0];
  ASSERT_EQ(group.GetEdgesLineChunksCount(), 2u);
  EXPECT_EQ(ReadIndices(group.GetEdgesLineIndexBuffer(0)).size(), 6u * 21845);
  EXPECT_EQ(ReadIndices(group.GetEdgesLineIndexBuffer(1)), (std::vector<DWORD>{0, 1, 1, 2, 2, 0}));

  // The lines float radius / 400 above the triangle, along its normal (+z).
  const std::vector<D3DVERTEX> lifted = ReadVertices(group.GetEdgesLineVertexBuffer(1));
  ASSERT_EQ(lifted.size(), 3u);
  EXPECT_FLOAT_EQ(lifted[1].x, 1.0f);
  EXPECT_FLOAT_EQ(lifted[1].z, mesh.GetRadiusFS() / 400.0f);
  // The test expects the sum of the line vertices' normal and texture fields to be zero.
  EXPECT_EQ(lifted[1].nx + lifted[1].ny + lifted[1].nz + lifted[1].tu + lifted[1].tv, 0.0f);
}

TEST_F(MeshTest, MoreVerticesThan16BitsCanNumberGet32BitIndices) {
  // There are 65537 vertices, all at the origin except 65535 at x = 1 and 65536 at y = 1, so the
  // one triangle is not degenerate.
  std::vector<float> positions(3 * 65537, 0.0f);
  positions[3 * 65535] = 1.0f;
  positions[3 * 65536 + 1] = 1.0f;
  CMesh mesh;
  ASSERT_TRUE(LoadMeshBlock(mesh, MeshBlock(positions, {{0, 65535, 65536}})));
  ASSERT_TRUE(PrepareMesh(mesh));
  CMeshVerticesGroup& group = mesh.GetMeshVerticesGroup()[0];
  // The corner 65536 cannot be held in 16 bits, so the group switches to 32-bit indices.
  EXPECT_TRUE(group.Uses32BitIndices());
  EXPECT_EQ(ReadIndices(group.GetIndexBuffer()), (std::vector<DWORD>{0, 65535, 65536}));
  EXPECT_EQ(group.GetEdgesLineVerticesCount(), 3u);
}

TEST_F(MeshTest, MalformedMeshBlocksFailCleanly) {
  const std::vector<float> triangle = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  struct Case {
    const char* what;
    std::vector<BYTE> block;
  } cases[] = {
      {"face index at the vertex count", MeshBlock(triangle, {{0, 1, 3}})},
      {"face of one corner", MeshBlock(triangle, {{0}})},
      {"face of no corner", MeshBlock(triangle, {{}})},
      {"empty block", {}},
      {"positions shorter than their count", BlockBuilder().Dwords({3}).Floats({0, 0, 0, 1, 0, 0}).Bytes()},
      {"vertex count past any memory", BlockBuilder().Dwords({0xFFFFFFFF}).Floats({0, 0, 0}).Bytes()},
      {"fewer faces than their count", BlockBuilder().Dwords({1}).Floats({0, 0, 0}).Dwords({2, 3, 0, 0, 0}).Bytes()},
      {"corners past the block", BlockBuilder().Dwords({1}).Floats({0, 0, 0}).Dwords({1, 4, 0, 0, 0}).Bytes()},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMesh mesh;
    // Each failed load must leave the mesh empty: no vertices, no buffer, and not ready. Render
    // still returns S_OK and draws nothing.
    EXPECT_FALSE(LoadMeshBlock(mesh, c.block));
    EXPECT_EQ(mesh.GetVerticesCount(), 0u);
    EXPECT_EQ(mesh.GetVertexBuffer(), nullptr);
    EXPECT_FALSE(mesh.IsReadyForRendering());
    EXPECT_EQ(mesh.Render(Device(), 0, 0, nullptr), S_OK);
  }
}

// A face of two corners beside a triangle adds no triangle, and its normal
// record of two corners names the normals of its two vertices.
TEST_F(MeshTest, AFaceOfTwoCornersAddsNoTriangle) {
  const std::vector<float> square = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  CMesh mesh;
  // Four vertices, a triangle, and a face of two corners, {1, 3}. The two-corner face is kept,
  // since saving gives back the loaded block.
  ASSERT_TRUE(LoadMeshBlock(mesh, MeshBlock(square, {{0, 1, 2}, {1, 3}})));
  ASSERT_TRUE(PrepareMesh(mesh));
  EXPECT_EQ(mesh.GetFacesCount(), 2u);
  ASSERT_EQ(mesh.GetMeshVerticesGroupCount(), 1u);
  EXPECT_EQ(ReadIndices(mesh.GetMeshVerticesGroup()[0].GetIndexBuffer()), (std::vector<DWORD>{0, 1, 2}));
  EXPECT_EQ(mesh.GetMeshVerticesGroup()[0].GetEdgesLineVerticesCount(), 3u);
  XFileSaver saver;
  std::vector<BYTE> block = MeshBlock(square, {{0, 1, 2}, {1, 3}});
  EXPECT_EQ(saver.SavedBlock(mesh), block);

  const std::string edge =
      "xof 0302txt 0032\nMesh edge { 4; 0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;; 2; 3;0,1,2;, 2;1,3;;\n"
      " MeshNormals { 2; 0;0;1;, 0;1;0;; 2; 3;0,0,0;, 2;1,1;; }\n}\n";
  CMesh withNormals;
  ASSERT_TRUE(LoadText(withNormals, edge));
  ASSERT_TRUE(PrepareMesh(withNormals));
  const std::vector<D3DVERTEX> vertices = ReadVertices(withNormals.GetVertexBuffer());
  // Normal 0 (z up) goes to vertex 0 through the first record. Normal 1 (y up) goes to vertices 1
  // and 3 through the second.
  EXPECT_EQ(vertices[0].nz, 1.0f);
  EXPECT_EQ(vertices[3].ny, 1.0f);
}

// Vertices past the last texture pair take (0, 0).
TEST_F(MeshTest, FewerTexturePairsThanVerticesLeaveTheRestAtZero) {
  const std::string cube = ReadFixture("mesh_cube_two_materials.x");
  CMesh mesh;
  // The count drops from 8 to 7 and the first pair is removed, so each later pair moves down one
  // vertex and vertex 7 has none.
  ASSERT_TRUE(LoadText(mesh, Replaced(cube, "  8;\n  0.0;1.0;,", "  7;\n")));
  ASSERT_TRUE(PrepareMesh(mesh));
  const std::vector<D3DVERTEX> vertices = ReadVertices(mesh.GetVertexBuffer());
  EXPECT_EQ(vertices[0].tu, 0.0f);
  EXPECT_EQ(vertices[0].tv, 0.0f);
  EXPECT_EQ(vertices[5].tu, 0.75f);  // the cube's pair 6 is now pair 5
  EXPECT_EQ(vertices[7].tu, 0.0f);
  EXPECT_EQ(vertices[7].tv, 0.0f);
}

TEST_F(MeshTest, PartsThatDoNotMatchTheMeshFailItsPreparation) {
  const std::string cube = ReadFixture("mesh_cube_two_materials.x");
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      // The file claims three materials and holds two: the loader's count is 2.
      {"material index past the materials", Replaced(cube, "  2;\n  6;\n  0,1,0,1,0,1;;", "  3;\n  6;\n  0,1,0,1,0,2;;")},
      {"fewer normal records than faces", Replaced(cube, "  6;\n  4;0,0,0,0;,", "  5;\n")},
      {"a normal record of fewer corners than its face", Replaced(cube, "4;5,5,5,5;;", "3;5,5,5;;")},
      {"more texture coordinates than vertices", Replaced(cube, "  8;\n  0.0;1.0;,", "  9;\n  0.0;1.0;,0.0;1.0;,")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMesh mesh;
    ASSERT_TRUE(LoadText(mesh, c.text));
    EXPECT_FALSE(PrepareMesh(mesh));
  }
}

TEST_F(MeshTest, SaveWritesTheBlockItLoaded) {
  XFileObjects objects(ReadFixture("mesh_cube_two_materials.x"));
  CMesh mesh;
  ASSERT_TRUE(LoadMeshTree(mesh, objects[0]));
  XFileSaver saver;
  EXPECT_EQ(saver.SavedBlock(mesh), BlockOf(objects[0]));
  // The normals block is: DWORD count, six normals of three floats (12 bytes each), DWORD face
  // count, then six records of a count and four indices (20 bytes each).
  EXPECT_EQ(saver.SavedBlock(*mesh.GetMeshNormals()).size(), 4 + 6 * 12 + 4 + 6 * 20u);
  // The metrics are four strings; the third and fourth give the vertex and face counts.
  std::vector<char*> metrics(mesh.GetMetrics(), mesh.GetMetrics() + mesh.GetMetricsCount());
  ASSERT_EQ(metrics.size(), 4u);
  EXPECT_STREQ(metrics[2], "Vertices count: 8");
  EXPECT_STREQ(metrics[3], "Faces count: 6");
}

}  // namespace

namespace {

TEST_F(MeshTest, HandsItsTrianglesAndMaterialsToTheConnectivityMesh) {
  CMesh mesh;
  ASSERT_TRUE(LoadText(mesh, ReadFixture("mesh_cube_two_materials.x")));
  ASSERT_TRUE(PrepareMesh(mesh));
  CGeoMesh geo;
  // The cube's two materials and eight vertices reach the connectivity mesh. A mesh with nothing
  // loaded refuses the clone.
  ASSERT_TRUE(mesh.InitializeClone(&geo, nullptr, nullptr, nullptr));
  EXPECT_EQ(geo.GetMaterialsCount(), 2u);
  EXPECT_EQ(geo.GetUnlitVerticesCount(), 8u);

  CMesh empty;
  EXPECT_FALSE(empty.InitializeClone(&geo, nullptr, nullptr, nullptr));
}

// A mesh that the reduced copy will replace frees its faces, vertices,
// groups and normals' arrays in the build, and keeps its name and parts. One
// that gives the build no triangle (it keeps its place) keeps all it has.
TEST_F(MeshTest, AMeshThatTheReducedCopyReplacesFreesWhatTheBuildRead) {
  // The three points are collinear, so the one triangle is degenerate and the build gets no
  // triangle from it.
  const std::string line =
      "xof 0302txt 0032\nMesh line {\n 3;\n 0.0;0.0;1.0;,\n 1.0;0.0;1.0;,\n 2.0;0.0;1.0;;\n 1;\n 3;0,1,2;;\n"
      " MeshNormals {\n  1;\n  0.0;0.0;1.0;;\n  1;\n  3;0,0,0;;\n }\n}\n";
  const struct {
    std::string text;
    bool replaced;
  } cases[] = {{ReadFixture("mesh_cube_two_materials.x"), true}, {line, false}};
  for (const auto& c : cases) {
    CMesh mesh;
    ASSERT_TRUE(LoadText(mesh, c.text));
    ASSERT_TRUE(PrepareMesh(mesh));
    // The flag is set before InitializeClone, and the counts are recorded before the build so they
    // can be compared after it.
    mesh.SetReplacedByReducedCopy(true);
    const std::string name = mesh.GetName();
    const DWORD vertices = mesh.GetVerticesCount(), faces = mesh.GetFacesCount();
    const DWORD normals = mesh.GetMeshNormals()->GetFacesCount();
    CGeoMesh geo;
    ASSERT_TRUE(mesh.InitializeClone(&geo, nullptr, nullptr, nullptr)) << name;
    // A vertex count above zero in the connectivity mesh marks whether the build took triangles
    // from this mesh.
    EXPECT_EQ(geo.GetOriginalCurrentVerticesCount() > 0, c.replaced) << name;
    EXPECT_EQ(mesh.GetName(), name);
    EXPECT_EQ(mesh.GetVerticesCount(), c.replaced ? 0 : vertices) << name;
    EXPECT_EQ(mesh.GetVertexBuffer() != nullptr, !c.replaced) << name;
    EXPECT_EQ(mesh.GetFacesCount(), c.replaced ? 0 : faces) << name;
    EXPECT_EQ(mesh.GetMeshVerticesGroupCount() > 0, !c.replaced) << name;
    ASSERT_NE(mesh.GetMeshNormals(), nullptr) << name;
    EXPECT_EQ(mesh.GetMeshNormals()->GetFacesCount(), c.replaced ? 0 : normals) << name;
  }
}

}  // namespace

namespace {

D3DMATERIAL8 DeviceMaterial(IDirect3DDevice8* device) {
  // The material is zeroed first, so a failed read returns zeros rather than leftovers.
  D3DMATERIAL8 material{};
  device->GetMaterial(&material);
  return material;
}

// The glass group (diffuse alpha 0.5) draws only in the transparent pass;
// edge lines follow their own material and never draw over wireframe.
TEST_F(MeshTest, GroupsAndEdgeLinesDrawInTheirPass) {
  CMesh mesh;
  ASSERT_TRUE(LoadText(mesh, ReadFixture("mesh_cube_two_materials.x")));
  ASSERT_TRUE(PrepareMesh(mesh));
  CMeshVerticesGroup& glass = mesh.GetMeshVerticesGroup()[1];
  // The marker's Power of 42 is set before each call. If it is still there after Render, the group
  // never set its own material, so it drew nothing.
  D3DMATERIAL8 marker{};
  marker.Power = 42;
  struct Case {
    int opaqueOnly, transparentOnly;
    bool drawn;
  } passes[] = {{1, 0, false}, {0, 1, true}, {0, 0, true}};
  for (const Case& pass : passes) {
    Device()->SetMaterial(&marker);
    // 8 is passed as the vertex count, matching the cube's vertices.
    EXPECT_EQ(glass.Render(Device(), 8, mesh.GetVertexBuffer(), pass.opaqueOnly, pass.transparentOnly, nullptr), S_OK);
    EXPECT_EQ(DeviceMaterial(Device()).Power == 42, !pass.drawn);
  }

  D3DMATERIAL8 edges{};
  edges.Diffuse.a = 1.0f;
  edges.Power = 7;
  Device()->SetRenderState(D3DRS_ZBIAS, 2);
  Device()->SetMaterial(&marker);
  // The edge material has alpha 1, so it is opaque. The transparent-only call leaves the marker,
  // and the opaque call sets Power to 7.
  EXPECT_EQ(glass.RenderEdgesLine(Device(), 0, 1, &edges), S_OK);
  EXPECT_EQ(DeviceMaterial(Device()).Power, 42.0f);
  EXPECT_EQ(glass.RenderEdgesLine(Device(), 1, 0, &edges), S_OK);
  EXPECT_EQ(DeviceMaterial(Device()).Power, 7.0f);
  DWORD zBias = 0;
  // Drawing the edges leaves the depth bias at the value it had before, 2.
  Device()->GetRenderState(D3DRS_ZBIAS, &zBias);
  EXPECT_EQ(zBias, 2u);

  Device()->SetMaterial(&marker);
  // In wireframe fill mode the edge lines do not draw, so the marker stays.
  Device()->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
  EXPECT_EQ(glass.RenderEdgesLine(Device(), 0, 0, &edges), S_OK);
  EXPECT_EQ(DeviceMaterial(Device()).Power, 42.0f);
}

}  // namespace
