// D3DXLoadMeshFromXof: meshes from .x Mesh data objects held in memory.
#include <rmxftmpl.h>
#include <xskinexp.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "test_mesh.h"

namespace {

// The first top-level data object of a .x text.
class XofTest : public DeviceTest {
 protected:
  // Keeps the text in m_text and the file, enumerator and data object in members, so the returned
  // raw pointer stays valid for the rest of the test. Both the standard templates and the
  // skin-export templates are registered before parsing, so Mesh, Material, XSkinMeshHeader and
  // SkinWeights objects can be read. Tests that call Load a second time reset m_data, m_enum and
  // m_file first.
  IDirectXFileData* Load(const std::string& text) {
    m_text = text;
    EXPECT_EQ(DirectXFileCreate(&m_file), DXFILE_OK);
    EXPECT_EQ(m_file->RegisterTemplates(const_cast<BYTE*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES), DXFILE_OK);
    EXPECT_EQ(m_file->RegisterTemplates(const_cast<char*>(XSKINEXP_TEMPLATES),
                                        static_cast<DWORD>(std::strlen(XSKINEXP_TEMPLATES))),
              DXFILE_OK);
    // The load source points at m_text's bytes rather than at the caller's string, so the text
    // lives as long as the fixture.
    DXFILELOADMEMORY memory{m_text.data(), static_cast<DWORD>(m_text.size())};
    EXPECT_EQ(m_file->CreateEnumObject(&memory, DXFILELOAD_FROMMEMORY, &m_enum), DXFILE_OK);
    // A failed EXPECT records the error but does not return, so this check keeps a null enumerator
    // from being called.
    if (!m_enum) return nullptr;
    EXPECT_EQ(m_enum->GetNextDataObject(&m_data), DXFILE_OK);
    return m_data.get();
  }

  // D3DX's mesh of the first data object of text, with its materials.
  struct SLoadedMesh {
    ComRef<ID3DXMesh> mesh;
    ComRef<ID3DXBuffer> materials;
    DWORD count = 0;
  };
  // ASSERT only returns from this void helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
  // stop the test as well. Adjacency is passed as null because these tests never read it.
  void LoadMesh(const std::string& text, SLoadedMesh& loaded) {
    IDirectXFileData* data = Load(text);
    ASSERT_TRUE(data);
    ASSERT_EQ(D3DXLoadMeshFromXof(data, D3DXMESH_SYSTEMMEM, m_device.get(), nullptr, &loaded.materials,
                                  &loaded.count, &loaded.mesh),
              D3D_OK);
  }

  std::string m_text;
  ComRef<IDirectXFile> m_file;
  ComRef<IDirectXFileEnumObject> m_enum;
  ComRef<IDirectXFileData> m_data;
};

// Reads a whole fixture file in binary mode from the VOREVER_FIXTURES directory; a file that
// cannot be opened yields an empty string.
std::string Fixture(const char* name) {
  std::ifstream in(std::string(VOREVER_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(XofTest, TwoMaterialCubeSplitsCornersByNormalAndKeepsMaterials) {
  IDirectXFileData* data = Load(Fixture("mesh_cube_two_materials.x"));
  ASSERT_TRUE(data);
  ComRef<ID3DXBuffer> adjacency, materials;
  ComRef<ID3DXMesh> mesh;
  DWORD count = 0;
  ASSERT_EQ(D3DXLoadMeshFromXof(data, D3DXMESH_SYSTEMMEM, m_device.get(), &adjacency, &materials, &count, &mesh),
            D3D_OK);
  ASSERT_TRUE(mesh);
  // A cube has six sides of two triangles each, hence 12 faces.
  EXPECT_EQ(mesh->GetNumFaces(), 12u);
  EXPECT_EQ(mesh->GetNumVertices(), 24u);  // each corner of the cube has three normals
  EXPECT_EQ(mesh->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
  ASSERT_EQ(count, 2u);
  auto* records = static_cast<D3DXMATERIAL*>(materials->GetBufferPointer());
  EXPECT_FLOAT_EQ(records[0].MatD3D.Diffuse.r, 1.0f);
  EXPECT_FLOAT_EQ(records[1].MatD3D.Diffuse.a, 0.5f);
  EXPECT_EQ(records[0].pTextureFilename, nullptr);
  DWORD* attributes = nullptr;
  ASSERT_EQ(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes), D3D_OK);
  // The two triangles of a side share one index, and the sides alternate between material 0 and
  // material 1 in face order.
  const DWORD expected[12] = {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1};
  for (int f = 0; f < 12; ++f) EXPECT_EQ(attributes[f], expected[f]) << f;
  mesh->UnlockAttributeBuffer();
  // A closed cube: every edge has a neighbour across it.
  ASSERT_EQ(adjacency->GetBufferSize(), 36 * sizeof(DWORD));
  // 36 entries are 12 faces times 3 edges, and none of them may be D3DX_NO_ADJACENT_FACE.
  const DWORD* links = static_cast<DWORD*>(adjacency->GetBufferPointer());
  for (int i = 0; i < 36; ++i) EXPECT_NE(links[i], D3DX_NO_ADJACENT_FACE) << i;
  // Validates the adjacency links against the mesh's own faces, so links that do not match shared
  // edges would fail here.
  EXPECT_EQ(D3DXValidMesh(mesh.get(), links, nullptr), D3D_OK);
}

TEST_F(XofTest, TextureNamesColoursAndTheLastFaceIndexForTheRest) {
  SLoadedMesh loaded;
  ASSERT_NO_FATAL_FAILURE(LoadMesh(R"(xof 0302txt 0032
Mesh quad {
 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;;
 2; 3;0,1,2;, 3;0,2,3;;
 MeshVertexColors { 1; 2;1.0;0.0;0.0;1.0;;; }
 MeshMaterialList {
  2; 1; 1;;
  Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }
  Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; TextureFilename { "C:\\X\\TOP.TGA"; } }
 }
}
)",
                                   loaded));
  auto& [mesh, materials, count] = loaded;
  // The file has vertex colours but no normals or texture coordinates, so the format is a position
  // followed by a diffuse colour.
  EXPECT_EQ(mesh->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_DIFFUSE));
  ASSERT_EQ(count, 2u);
  auto* records = static_cast<D3DXMATERIAL*>(materials->GetBufferPointer());
  EXPECT_EQ(records[0].pTextureFilename, nullptr);
  ASSERT_NE(records[1].pTextureFilename, nullptr);
  // The raw literal's .x string has two backslashes per separator, and the name comes back with
  // both of them, hence four in this C string.
  EXPECT_STREQ(records[1].pTextureFilename, "C:\\\\X\\\\TOP.TGA");
  DWORD* attributes = nullptr;
  ASSERT_EQ(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes), D3D_OK);
  // The list gives one index for two faces; its last index, 1, also serves face 1.
  EXPECT_EQ(attributes[0], 1u);
  EXPECT_EQ(attributes[1], 1u);
  mesh->UnlockAttributeBuffer();
  BYTE* vertices = nullptr;
  ASSERT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertices), D3D_OK);
  D3DCOLOR colours[4];
  // Each vertex is 16 bytes, a 12-byte position and then the 4-byte colour, so vertex i's colour
  // starts at 16 * i + 12.
  for (int i = 0; i < 4; ++i) std::memcpy(&colours[i], vertices + 16 * i + 12, 4);
  mesh->UnlockVertexBuffer();
  // Only vertex 2 has a colour in the file (1, 0, 0, 1 as r, g, b, a, which is 0xFFFF0000 as an
  // ARGB D3DCOLOR); the others come out opaque white.
  EXPECT_EQ(colours[2], 0xFFFF0000u);
  EXPECT_EQ(colours[0], 0xFFFFFFFFu);
}

// A reference to a material that the file does not hold, or to an object
// that is no material, stands as a plain grey material in its place: the
// materials after it keep their indices.
TEST_F(XofTest, AMaterialReferenceToNothingKeepsItsPlaceInTheList) {
  SLoadedMesh loaded;
  ASSERT_NO_FATAL_FAILURE(LoadMesh(R"(xof 0302txt 0032
Mesh fan {
 5; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;, -1;0;0;;
 3; 3;0,1,2;, 3;0,2,3;, 3;0,3,4;;
 MeshMaterialList { 4; 3; 0, 1, 3;; { Red } { Missing } { Side } { Blue } }
}
Material Red { 1.0;0.0;0.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }
Frame Side { }
Material Blue { 0.0;0.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }
)",
                                   loaded));
  auto& [mesh, materials, count] = loaded;
  // Four references give four records, Red at 0, Missing at 1, the Frame at 2 and Blue at 3, even
  // though the faces use only 0, 1 and 3.
  ASSERT_EQ(count, 4u);
  auto* records = static_cast<D3DXMATERIAL*>(materials->GetBufferPointer());
  EXPECT_EQ(records[0].MatD3D.Diffuse.r, 1.0f);
  for (DWORD held : {1, 2}) {
    // Grey is checked through red and blue diffuse, both 0.5.
    EXPECT_EQ(records[held].MatD3D.Diffuse.r, 0.5f) << held;
    EXPECT_EQ(records[held].MatD3D.Diffuse.b, 0.5f) << held;
  }
  EXPECT_EQ(records[3].MatD3D.Diffuse.b, 1.0f);
  EXPECT_EQ(records[3].MatD3D.Diffuse.r, 0.0f);
}

TEST_F(XofTest, MeshWithoutFacesGivesNoMeshAndNoError) {
  IDirectXFileData* data = Load("xof 0302txt 0032\nMesh empty { 1; 0;0;0;; 0;; }\n");
  ASSERT_TRUE(data);
  ComRef<ID3DXBuffer> adjacency, materials;
  ComRef<ID3DXMesh> mesh;
  // Starts at 7 so that the test sees the loader write 0 rather than leave the value alone.
  DWORD count = 7;
  EXPECT_EQ(D3DXLoadMeshFromXof(data, D3DXMESH_SYSTEMMEM, m_device.get(), &adjacency, &materials, &count, &mesh),
            D3D_OK);
  // The call succeeds, yet it leaves both the mesh and the material buffer null.
  EXPECT_FALSE(mesh);
  EXPECT_FALSE(materials);
  EXPECT_EQ(count, 0u);
}

// A face of two corners is an edge: it gives no triangle, and the faces
// after it keep their materials.
TEST_F(XofTest, AFaceOfTwoCornersGivesNoTriangle) {
  // Of the three faces, face 1 has two corners and is dropped. The remaining two triangles keep
  // the indices of faces 0 and 2, which are 0 and 1, not the first two indices of the list (0 and
  // 0).
  IDirectXFileData* data = Load(
      "xof 0302txt 0032\nMesh edge { 4; 0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;; 3; 3;0,1,2;, 2;1,3;, 3;1,3,2;;\n"
      " MeshMaterialList { 2; 3; 0,0,1;; Material { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; }"
      " Material { 0;1;0;1;; 0; 0;0;0;; 0;0;0;; } } }\n");
  ASSERT_TRUE(data);
  ComRef<ID3DXMesh> mesh;
  // Null adjacency, material and count pointers are accepted.
  ASSERT_EQ(D3DXLoadMeshFromXof(data, D3DXMESH_SYSTEMMEM, m_device.get(), nullptr, nullptr, nullptr, &mesh), D3D_OK);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->GetNumFaces(), 2u);
  DWORD* attributes = nullptr;
  ASSERT_EQ(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes), D3D_OK);
  EXPECT_EQ(attributes[0], 0u);
  EXPECT_EQ(attributes[1], 1u);
  mesh->UnlockAttributeBuffer();
}

TEST_F(XofTest, DamagedMeshDataIsRefused) {
  const char* cases[] = {
      "xof 0302txt 0032\nMesh bad { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,7;; }\n",  // index past the vertices
      "xof 0302txt 0032\nMesh bad { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 1;0;; }\n",      // a face of one corner
      "xof 0302txt 0032\nMesh bad { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; "
      "MeshNormals { 1; 0;0;1;; 1; 3;0,0,4;; } }\n",  // normal index past the normals
  };
  for (const char* text : cases) {
    IDirectXFileData* data = Load(text);
    ASSERT_TRUE(data) << text;
    ComRef<ID3DXMesh> mesh;
    EXPECT_EQ(D3DXLoadMeshFromXof(data, D3DXMESH_SYSTEMMEM, m_device.get(), nullptr, nullptr, nullptr, &mesh),
              D3DXERR_INVALIDDATA)
        << text;
    EXPECT_FALSE(mesh);
    // Releases this case's objects before the next Load fills the same members again.
    m_data.Reset();
    m_enum.Reset();
    m_file.Reset();
  }
}

// ---------------------------------------------------------------------------
// D3DXLoadSkinMeshFromXof

// A quad of four file vertices, vertex 0 named with two normals (so split in
// two), moved by two bones: "Left" holds vertex 0, "Right" the others.
const char kSkinnedQuad[] = R"(xof 0302txt 0032
Mesh quad {
 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;;
 2; 3;0,1,2;, 3;0,2,3;;
 MeshNormals { 2; 0;0;1;, 0;0;-1;; 2; 3;0,0,0;, 3;1,0,0;; }
 MeshMaterialList { 1; 2; 0,0;; Material { 1.0;0.5;0.25;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }
 XSkinMeshHeader { 1; 1; 2; }
 SkinWeights { "Left"; 1; 0; 1.0;
  1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,-1.0,0.0,0.0,1.0;; }
 SkinWeights { "Right"; 3; 1,2,3; 0.25,0.5,0.75;
  1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,-2.0,0.0,1.0;; }
}
)";

TEST_F(XofTest, SkinMeshCarriesEachSkinWeightsAsABoneWithItsNameAndOffset) {
  IDirectXFileData* data = Load(kSkinnedQuad);
  ASSERT_TRUE(data);
  ComRef<ID3DXBuffer> adjacency, materials, names, offsets;
  ComRef<ID3DXSkinMesh> skin;
  DWORD count = 0;
  ASSERT_EQ(D3DXLoadSkinMeshFromXof(data, D3DXMESH_SYSTEMMEM, m_device.get(), &adjacency, &materials, &count, &names,
                                    &offsets, &skin),
            D3D_OK);
  ASSERT_TRUE(skin);
  EXPECT_EQ(skin->GetNumFaces(), 2u);
  // Vertex 0 splits because faces 0 and 1 give it normals 0 and 1, while every other corner takes
  // normal 0.
  EXPECT_EQ(skin->GetNumVertices(), 5u);  // vertex 0 twice: once a normal
  EXPECT_EQ(skin->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_NORMAL));
  ASSERT_EQ(count, 1u);
  EXPECT_FLOAT_EQ(static_cast<D3DXMATERIAL*>(materials->GetBufferPointer())[0].MatD3D.Diffuse.g, 0.5f);
  // 6 entries are 2 faces times 3 edges.
  EXPECT_EQ(adjacency->GetBufferSize(), 6 * sizeof(DWORD));

  ASSERT_EQ(skin->GetNumBones(), 2u);
  // The names buffer is an array of char pointers, one per bone, in the order the SkinWeights
  // appear.
  char** table = static_cast<char**>(names->GetBufferPointer());
  EXPECT_STREQ(table[0], "Left");
  EXPECT_STREQ(table[1], "Right");
  ASSERT_EQ(offsets->GetBufferSize(), 2 * sizeof(D3DXMATRIX));
  const auto* matrices = static_cast<const D3DXMATRIX*>(offsets->GetBufferPointer());
  // Each offset matrix is the file's 16 values in row order: Left's fourth row is -1, 0, 0, 1 and
  // Right's is 0, -2, 0, 1, so _41 is -1 for Left and _42 is -2 for Right.
  EXPECT_FLOAT_EQ(matrices[0]._41, -1.0f);
  EXPECT_FLOAT_EQ(matrices[1]._42, -2.0f);

  // The copy of vertex 0 follows vertex 0's bone with its weight.
  ASSERT_EQ(skin->GetNumBoneInfluences(0), 2u);
  DWORD vertices[3] = {};
  float weights[3] = {};
  // The arrays hold 3 entries, the most influences any bone has (Right's). Left covers file vertex
  // 0 and its copy, which is appended as vertex 4 after the four file vertices, both with weight
  // 1.
  ASSERT_EQ(skin->GetBoneInfluence(0, vertices, weights), D3D_OK);
  EXPECT_EQ(vertices[0], 0u);
  EXPECT_EQ(vertices[1], 4u);
  EXPECT_FLOAT_EQ(weights[1], 1.0f);
  ASSERT_EQ(skin->GetNumBoneInfluences(1), 3u);
  ASSERT_EQ(skin->GetBoneInfluence(1, vertices, weights), D3D_OK);
  // Right's third influence is still file vertex 3 with 0.75: the copy is added at the end, and no
  // vertex is renumbered.
  EXPECT_EQ(vertices[2], 3u);
  EXPECT_FLOAT_EQ(weights[2], 0.75f);
  ComRef<ID3DXMesh> geometry;
  ASSERT_EQ(skin->GetOriginalMesh(&geometry), D3D_OK);
  BYTE* bytes = nullptr;
  ASSERT_EQ(geometry->LockVertexBuffer(D3DLOCK_READONLY, &bytes), D3D_OK);
  D3DXVECTOR3 copy;
  // Position and normal are six floats, a 24-byte stride, so 4 * 24 is the position of vertex 4,
  // the copy, which lies at the origin like vertex 0.
  std::memcpy(&copy, bytes + 4 * 24, sizeof copy);
  geometry->UnlockVertexBuffer();
  EXPECT_EQ(copy, D3DXVECTOR3(0, 0, 0));

  // Posed with Right moved up by one, the copy stays with vertex 0.
  D3DXMATRIX bones[2];
  D3DXMatrixIdentity(&bones[0]);
  D3DXMatrixTranslation(&bones[1], 0, 0, 1);
  ComRef<ID3DXMesh> posed;
  // GenerateSkinnedMesh makes the mesh to pose into, and UpdateSkinnedMesh then writes the posed
  // vertices from the bone matrices.
  ASSERT_EQ(skin->GenerateSkinnedMesh(D3DXMESH_SYSTEMMEM, 0.0f, nullptr, nullptr, nullptr, nullptr, &posed), D3D_OK);
  ASSERT_EQ(skin->UpdateSkinnedMesh(bones, nullptr, posed.get()), D3D_OK);
  const std::vector<MeshVertex> moved = Vertices(posed.get());
  ASSERT_EQ(moved.size(), 5u);
  EXPECT_EQ(moved[4].position, moved[0].position);
  // Vertex 0 and its copy follow Left alone, which leaves z at 0, while vertex 3, weighted 0.75 on
  // Right, rises.
  EXPECT_FLOAT_EQ(moved[0].position.z, 0.0f);
  EXPECT_GT(moved[3].position.z, 0.0f);
}

// A file vertex named with many normals becomes many vertices, each of
// which follows the bones of the file's vertex: many bones naming such a
// vertex would give the product of the two, from a file that holds their
// sum. Such a skin is refused.
TEST_F(XofTest, ASkinWhoseCopiesWouldTakeTheProductOfBonesAndNormalsIsRefused) {
  // Face f uses normal f + 1 at vertex 0, so vertex 0 splits into 200 vertices, and each of the
  // 200 bones names vertex 0. Every copy would then carry 200 influences, 40,000 in all, from a
  // file that lists 400 face normals and weights.
  constexpr int kNormals = 200, kBones = 200;
  std::string text = "xof 0303txt 0032\nMesh fan {\n 3; 0;0;0;, 1;0;0;, 0;1;0;;\n " + std::to_string(kNormals) + ";\n";
  for (int f = 0; f < kNormals; ++f) text += std::string(" 3;0,1,2;") + (f + 1 < kNormals ? ",\n" : ";\n");
  // Face f names normal f + 1 at vertex 0 and normal 0 at the others.
  text += " MeshNormals { " + std::to_string(kNormals + 1) + ";\n";
  for (int n = 0; n <= kNormals; ++n) text += std::string(" 0;0;1;") + (n < kNormals ? ",\n" : ";\n");
  text += " " + std::to_string(kNormals) + ";\n";
  for (int f = 0; f < kNormals; ++f)
    text += " 3;" + std::to_string(f + 1) + ",0,0;" + (f + 1 < kNormals ? ",\n" : ";\n");
  text += " }\n";
  for (int b = 0; b < kBones; ++b)
    text += " SkinWeights { \"B" + std::to_string(b) + "\"; 1; 0; 1.0; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n";
  text += "}\n";
  IDirectXFileData* data = Load(text);
  ASSERT_TRUE(data);
  ComRef<ID3DXBuffer> adjacency, materials, names, offsets;
  ComRef<ID3DXSkinMesh> skin;
  DWORD count = 0;
  EXPECT_EQ(D3DXLoadSkinMeshFromXof(data, D3DXMESH_SYSTEMMEM, m_device.get(), &adjacency, &materials, &count, &names,
                                    &offsets, &skin),
            D3DXERR_INVALIDDATA);
  EXPECT_FALSE(skin);
}

TEST_F(XofTest, SkinLoaderWithoutBonesOrFacesAndWithDamagedWeights) {
  // Without SkinWeights: the mesh and no bone buffers.
  {
    IDirectXFileData* data = Load("xof 0302txt 0032\nMesh tri { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n");
    ASSERT_TRUE(data);
    ComRef<ID3DXBuffer> names, offsets;
    ComRef<ID3DXSkinMesh> skin;
    ASSERT_EQ(D3DXLoadSkinMeshFromXof(data, D3DXMESH_SYSTEMMEM, m_device.get(), nullptr, nullptr, nullptr, &names,
                                      &offsets, &skin),
              D3D_OK);
    ASSERT_TRUE(skin);
    // Without SkinWeights the names and offsets stay null rather than becoming empty buffers.
    EXPECT_EQ(skin->GetNumBones(), 0u);
    EXPECT_FALSE(names);
    EXPECT_FALSE(offsets);
  }
  // Releases the first mesh's objects before Load refills the members.
  m_data.Reset();
  m_enum.Reset();
  m_file.Reset();
  // Without faces: no mesh and no error.
  {
    IDirectXFileData* data = Load("xof 0302txt 0032\nMesh empty { 1; 0;0;0;; 0;; }\n");
    ASSERT_TRUE(data);
    ComRef<ID3DXSkinMesh> skin;
    // Starts at 7 so that writing 0 is seen; the names and offsets pointers may be null here.
    DWORD count = 7;
    EXPECT_EQ(D3DXLoadSkinMeshFromXof(data, D3DXMESH_SYSTEMMEM, m_device.get(), nullptr, nullptr, &count, nullptr,
                                      nullptr, &skin),
              D3D_OK);
    EXPECT_FALSE(skin);
    EXPECT_EQ(count, 0u);
  }
  // A weight naming a vertex the mesh does not have: refused by the skin
  // loader, while the plain loader still reads the mesh.
  const std::string damaged =
      "xof 0302txt 0032\nMesh tri { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; "
      "SkinWeights { \"Bone\"; 1; 9; 1.0; "
      "1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;; } }\n";
  // The same text is read once by each loader, with fresh objects each time. Vertex 9 lies past
  // the three vertices, and only the skin loader refuses it.
  for (bool skinned : {true, false}) {
    m_data.Reset();
    m_enum.Reset();
    m_file.Reset();
    IDirectXFileData* data = Load(damaged);
    ASSERT_TRUE(data);
    if (skinned) {
      ComRef<ID3DXSkinMesh> skin;
      EXPECT_EQ(D3DXLoadSkinMeshFromXof(data, D3DXMESH_SYSTEMMEM, m_device.get(), nullptr, nullptr, nullptr, nullptr,
                                        nullptr, &skin),
                D3DXERR_INVALIDDATA);
      EXPECT_FALSE(skin);
    } else {
      ComRef<ID3DXMesh> mesh;
      EXPECT_EQ(D3DXLoadMeshFromXof(data, D3DXMESH_SYSTEMMEM, m_device.get(), nullptr, nullptr, nullptr, &mesh),
                D3D_OK);
      EXPECT_TRUE(mesh);
    }
  }
}

}  // namespace
