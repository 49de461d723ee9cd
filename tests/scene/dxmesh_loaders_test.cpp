// The two further loaders of a Direct3D mesh: the one that reads the skin in
// the same call, and the earlier one that cleans, welds and adds normals.
#include <dxmesh.h>
#include <skinweights.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mesh_test_support.h"
#include "test_mesh.h"

namespace {

namespace fs = std::filesystem;

// The Mesh data objects of a .x text or binary file, in file order.
class MeshObjects {
 public:
  // ForEachDataObject walks every parsed object for Mesh templates. Each match is AddRef'd so it
  // outlives the callback, and the destructor releases it.
  explicit MeshObjects(const std::string& content) : m_objects(content) {
    for (size_t i = 0; i < m_objects.size(); ++i)
      ForEachDataObject(m_objects[i], TID_D3DRMMesh, [&](IDirectXFileData* data) {
        data->AddRef();
        m_meshes.push_back(data);
      });
  }
  // A copy would release the same references a second time.
  MeshObjects(const MeshObjects&) = delete;
  MeshObjects& operator=(const MeshObjects&) = delete;
  ~MeshObjects() {
    for (IDirectXFileData* data : m_meshes) data->Release();
  }
  const std::vector<IDirectXFileData*>& Meshes() const { return m_meshes; }

 private:
  XFileObjects m_objects;
  std::vector<IDirectXFileData*> m_meshes;
};

// The names of the SkinWeights children of a Mesh data object, in order.
std::vector<std::string> SkinWeightsNames(IDirectXFileData* mesh) {
  std::vector<std::string> names;
  IDirectXFileObject* child = nullptr;
  // GetNextObject steps through the mesh's children until it fails, and each child is released
  // whether or not it was data.
  while (SUCCEEDED(mesh->GetNextObject(&child))) {
    IDirectXFileData* data = nullptr;
    // Children that don't answer to IID_IDirectXFileData are passed over.
    if (SUCCEEDED(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&data)))) {
      const GUID* type = nullptr;
      data->GetType(&type);
      // Only SkinWeights children count, and each name is read by loading the object into a
      // CSkinWeights.
      if (*type == DXFILEOBJ_SkinWeights) {
        CSkinWeights weights;
        EXPECT_TRUE(LoadObject(weights, data));
        names.emplace_back(weights.GetTransformNodeName());
      }
      data->Release();
    }
    child->Release();
  }
  return names;
}

// The names of a bone-name buffer's table.
std::vector<std::string> BoneNames(ID3DXBuffer* buffer, DWORD count) {
  std::vector<std::string> names;
  // A null buffer, such as after DestroyContent, gives no names.
  if (!buffer) return names;
  // The buffer holds an array of C-string pointers, one per bone, so count must not exceed the
  // bone count.
  char** table = static_cast<char**>(buffer->GetBufferPointer());
  for (DWORD i = 0; i < count; ++i) names.emplace_back(table[i]);
  return names;
}

using DXMeshLoadersTest = MeshDeviceTest;

// Six vertices lie in two rows along x, forming four triangles. The first two faces use the green
// material and the last two the red one. Bone0 weighs vertices 0 to 3 and Bone1 vertices 2 to 5,
// sharing 2 and 3 at 0.5 each. Bone1's offset matrix has an x translation of −1.
const char kSkinnedStrip[] = R"(xof 0302txt 0032
Mesh strip {
 6; 0;0;0;, 0;1;0;, 1;0;0;, 1;1;0;, 2;0;0;, 2;1;0;;
 4; 3;0,1,2;, 3;2,1,3;, 3;2,3,4;, 3;4,3,5;;
 MeshMaterialList { 2; 4; 0,0,1,1;;
  Material { 0.0;1.0;0.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }
  Material { 1.0;0.0;0.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }
 SkinWeights { "Bone0"; 4; 0,1,2,3; 1.0,1.0,0.5,0.5;
  1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;; }
 SkinWeights { "Bone1"; 4; 2,3,4,5; 0.5,0.5,1.0,1.0;
  1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,-1.0,0.0,0.0,1.0;; }
}
)";

TEST_F(DXMeshLoadersTest, SkinLoaderGivesTheBlendedMeshWithItsBones) {
  MeshObjects objects(kSkinnedStrip);
  ASSERT_EQ(objects.Meshes().size(), 1u);
  CDXMesh mesh;
  // LoadSkin reads the mesh and its SkinWeights children in one call.
  ASSERT_TRUE(mesh.LoadSkin(objects.Meshes()[0], 0, nullptr, nullptr, nullptr));
  EXPECT_STREQ(mesh.GetName(), "strip");
  EXPECT_TRUE(mesh.IsReadyForRendering());
  EXPECT_TRUE(mesh.IsSkinned());
  EXPECT_EQ(mesh.GetNumFaces(false), 4u);
  ASSERT_TRUE(mesh.GetSkinMesh());
  EXPECT_EQ(mesh.GetSkinMesh()->GetNumBones(), 2u);
  EXPECT_EQ(mesh.GetNumBones(), 2u);
  EXPECT_EQ(BoneNames(mesh.GetBoneNamesBuffer(), 2), (std::vector<std::string>{"Bone0", "Bone1"}));
  ASSERT_NE(mesh.GetBoneOffsetMatrices(), nullptr);
  // This is Bone1's offset translation of −1 from the file.
  EXPECT_FLOAT_EQ(mesh.GetBoneOffsetMatrices()[1]._41, -1.0f);
  // The drawn mesh blends: one beta besides the palette slots, the palette
  // the device's, a combination for each material.
  EXPECT_EQ(mesh.GetNumBlendWeights(), 2u);
  EXPECT_FALSE(mesh.IsSoftwareSkinning());
  EXPECT_EQ(mesh.GetPaletteSize(), 2u);
  ASSERT_EQ(mesh.GetNumBoneCombinations(), 2u);
  // There is one bone combination per material, in attribute order.
  EXPECT_EQ(mesh.GetBoneCombinations()[0].AttribId, 0u);
  EXPECT_EQ(mesh.GetBoneCombinations()[1].AttribId, 1u);
  ASSERT_EQ(mesh.GetMaterialsCount(), 2u);
  EXPECT_FLOAT_EQ(mesh.GetMaterials()[1].MatD3D.Diffuse.r, 1.0f);
  ASSERT_NE(mesh.GetAdjacency(), nullptr);
  EXPECT_EQ(mesh.GetAdjacency()[1], 1u) << "face 0 meets face 1 across its second edge";
  // The strip's vertices reach x = 2.
  EXPECT_NEAR(mesh.GetBoundingBox()->GetMaxFS()->x, 2.0f, 1e-6f);
  // Emptied, it lets everything go (the sanitizer finds what is not).
  mesh.DestroyContent(false);
  EXPECT_EQ(mesh.GetBoneNamesBuffer(), nullptr);
  EXPECT_EQ(mesh.GetSkinMesh(), nullptr);
}

TEST_F(DXMeshLoadersTest, SkinLoaderOfAMeshWithoutFacesLeavesItEmpty) {
  // One vertex and no faces: the load still succeeds, but nothing is made ready to draw.
  MeshObjects objects("xof 0302txt 0032\nMesh empty { 1; 0;0;0;; 0;; }\n");
  ASSERT_EQ(objects.Meshes().size(), 1u);
  CDXMesh mesh;
  EXPECT_TRUE(mesh.LoadSkin(objects.Meshes()[0], 0, nullptr, nullptr, nullptr));
  EXPECT_FALSE(mesh.IsReadyForRendering());
  EXPECT_FALSE(mesh.IsSkinned());
  EXPECT_EQ(mesh.GetNumFaces(false), 0u);
  EXPECT_EQ(mesh.GetMaterialsCount(), 0u);
}

TEST_F(DXMeshLoadersTest, SkinLoaderRefusesWeightsPastTheVertices) {
  // The single SkinWeights entry names vertex 5 of a three-vertex mesh.
  MeshObjects objects(
      "xof 0302txt 0032\nMesh tri { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; SkinWeights { \"Bone\"; 1; 5; 1.0; "
      "1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;; } }\n");
  ASSERT_EQ(objects.Meshes().size(), 1u);
  CDXMesh mesh;
  EXPECT_FALSE(mesh.LoadSkin(objects.Meshes()[0], 0, nullptr, nullptr, nullptr));
  EXPECT_FALSE(mesh.IsReadyForRendering());
  // A refused load leaves neither a mesh nor a skin mesh behind.
  EXPECT_EQ(mesh.GetMesh(), nullptr);
  EXPECT_EQ(mesh.GetSkinMesh(), nullptr);
}

// Every mesh of the real files: the skin loader reads it with one bone a
// SkinWeights object, named as the file names them, and the faces the plain
// loader gives.
TEST_F(DXMeshLoadersTest, SkinLoaderReadsEveryRealMesh) {
  const fs::path folder = fs::path(VOREVER_TESTDATA) / "x";
  if (!fs::exists(folder)) GTEST_SKIP() << "no real files in " << folder;
  int skinned = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string extension = entry.path().extension().string();
    // Both spellings of the extension are taken, and other files are skipped.
    if (extension != ".x" && extension != ".X") continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    // Each loader reads the children of its own copy.
    MeshObjects forSkin(content.str()), forNames(content.str()), forPlain(content.str());
    // All three parses must find the same meshes, so index i names the same mesh in each.
    ASSERT_EQ(forSkin.Meshes().size(), forPlain.Meshes().size());
    for (size_t i = 0; i < forSkin.Meshes().size(); ++i) {
      SCOPED_TRACE(i);
      const std::vector<std::string> names = SkinWeightsNames(forNames.Meshes()[i]);
      CDXMesh plain;
      ASSERT_TRUE(plain.Load(forPlain.Meshes()[i], 0, nullptr, nullptr, nullptr));
      CDXMesh mesh;
      ASSERT_TRUE(mesh.LoadSkin(forSkin.Meshes()[i], 0, nullptr, nullptr, nullptr));
      EXPECT_EQ(mesh.GetNumFaces(false), plain.GetNumFaces(false));
      // Every mesh with faces comes out skinned, whether or not it has weights.
      EXPECT_EQ(mesh.IsSkinned(), plain.GetNumFaces(false) > 0);
      // Only meshes that got a skin mesh have bones to compare.
      if (!mesh.GetSkinMesh()) continue;
      EXPECT_EQ(mesh.GetSkinMesh()->GetNumBones(), names.size());
      // Bone names keep the order of the SkinWeights children.
      EXPECT_EQ(BoneNames(mesh.GetBoneNamesBuffer(), mesh.GetSkinMesh()->GetNumBones()), names);
      if (!names.empty()) ++skinned;
    }
  }
  // At least four meshes across the folder must name bones.
  EXPECT_GE(skinned, 4) << "the skinned files of the set";
}

// ---------------------------------------------------------------------------
// The earlier loader

// A square of two triangles written with a vertex each corner of each
// triangle (six, two pairs at the same place), without normals.
const char kSplitSquare[] = R"(xof 0302txt 0032
Mesh square {
 6; 0;0;0;, 1;0;0;, 1;1;0;, 0;0;0;, 1;1;0;, 0;1;0;;
 2; 3;0,2,1;, 3;3,5,4;;
}
)";

TEST_F(DXMeshLoadersTest, EarlierLoaderWeldsAndAddsNormals) {
  MeshObjects forPlain(kSplitSquare), forOld(kSplitSquare);
  CDXMesh plain;
  ASSERT_TRUE(plain.Load(forPlain.Meshes()[0], 0, nullptr, nullptr, nullptr));
  EXPECT_EQ(plain.GetNumVertices(false), 6u);
  // The plain loader keeps all six vertices and gives positions only.
  EXPECT_EQ(plain.GetMesh()->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ));

  CDXMesh mesh;
  ASSERT_TRUE(mesh.LoadOld(forOld.Meshes()[0], 0, nullptr, nullptr, nullptr));
  EXPECT_STREQ(mesh.GetName(), "square");
  EXPECT_TRUE(mesh.IsReadyForRendering());
  EXPECT_EQ(mesh.GetNumFaces(false), 2u);
  // The two pairs at the same place are welded: 6 − 2 = 4.
  EXPECT_EQ(mesh.GetNumVertices(false), 4u);
  ASSERT_EQ(mesh.GetMesh()->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_NORMAL));
  // The square lies in the z = 0 plane, so every added normal points along ±z.
  for (const MeshVertex& v : Vertices(mesh.GetMesh())) EXPECT_NEAR(std::fabs(v.normal.z), 1.0f, 1e-5f);
  // The two triangles now share their diagonal.
  int shared = 0;
  // There are three adjacency entries per face. Only the shared diagonal has a neighbour, seen
  // once from each side, so two.
  for (int i = 0; i < 6; ++i) shared += mesh.GetAdjacency()[i] != D3DX_NO_ADJACENT_FACE;
  EXPECT_EQ(shared, 2);
  ASSERT_EQ(mesh.GetMaterialsCount(), 1u);
  EXPECT_TRUE(mesh.HasDefaultMaterialsOnly());
  EXPECT_NEAR(mesh.GetBoundingBox()->GetMaxFS()->y, 1.0f, 1e-6f);
}

TEST_F(DXMeshLoadersTest, EarlierLoaderKeepsTheFilesNormalsAndFailsOnDamagedData) {
  MeshObjects withNormals(
      "xof 0302txt 0032\nMesh tri { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; "
      "MeshNormals { 1; 0;0;-1;; 1; 3;0,0,0;; } }\n");
  CDXMesh mesh;
  ASSERT_TRUE(mesh.LoadOld(withNormals.Meshes()[0], 0, nullptr, nullptr, nullptr));
  // The file's normal (0,0,−1) is kept rather than recomputed from the winding.
  for (const MeshVertex& v : Vertices(mesh.GetMesh())) EXPECT_FLOAT_EQ(v.normal.z, -1.0f);

  // Face index 7 points past the three vertices.
  MeshObjects damaged("xof 0302txt 0032\nMesh bad { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,7;; }\n");
  CDXMesh refused;
  EXPECT_FALSE(refused.LoadOld(damaged.Meshes()[0], 0, nullptr, nullptr, nullptr));
  // A refused load leaves no mesh behind.
  EXPECT_EQ(refused.GetMesh(), nullptr);
  EXPECT_FALSE(refused.IsReadyForRendering());
}

}  // namespace
