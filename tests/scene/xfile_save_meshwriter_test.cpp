// The writer of D3DX meshes: which parts each vertex format gives, their
// content, material names, duplicated vertices, refusals, and a written
// mesh that the loader reads back.
#include <d3dx8mesh.h>
#include <dxcrackfvf.h>
#include <dxmeshwriter.h>
#include <xfiletemplates.h>

#include <cstring>

#include "other_readers.h"
#include "xfile_test_support.h"

using namespace xfile_test;

namespace {

// A unit square of two triangles, vertex i at (i & 1, i >> 1, 0), in the
// given format; every other component filled with distinct values. The
// caller holds the reference.
ID3DXMesh* MakeSquare(IDirect3DDevice8* device, DWORD fvf, DWORD options = D3DXMESH_SYSTEMMEM) {
  // The mesh has 2 faces and 4 vertices. The caller must Release it: the test wraps it in ComRef.
  ID3DXMesh* mesh = nullptr;
  EXPECT_EQ(D3DXCreateMeshFVF(2, 4, options, fvf, device, &mesh), D3D_OK);
  // Any write-only bit, including D3DXMESH_VB_WRITEONLY on its own, returns the mesh with its
  // buffers created but never locked or filled.
  if (!mesh || (options & D3DXMESH_WRITEONLY)) return mesh;
  const DXCrackFVF layout(fvf);
  BYTE* vertices = nullptr;
  EXPECT_EQ(mesh->LockVertexBuffer(0, &vertices), D3D_OK);
  for (DWORD i = 0; i < 4; ++i) {
    BYTE* vertex = layout.GetVertex(vertices, i);
    // Every 4-byte word of the stride gets 100 i + k. For D3DFVF_XYZ | D3DFVF_NORMAL, vertex 2
    // holds 200, 201, 202, then its normal 203, 204, 205. The position and colour written below
    // overwrite their own words.
    for (DWORD k = 0; k < layout.m_dwStride / 4; ++k) {
      const float value = 100.0f * i + k;
      std::memcpy(vertex + 4 * k, &value, 4);
    }
    // The position takes the first three floats: vertex 3 lands at (1, 1, 0).
    const float position[3] = {static_cast<float>(i & 1), static_cast<float>(i >> 1), 0.0f};
    std::memcpy(vertex, position, sizeof position);
    if (layout.HasDiffuse()) {
      // Alpha is 0x80 and red 0xFF, green is zero, and blue is the vertex number, so each vertex's
      // colour differs.
      const DWORD colour = 0x80FF0000 | i;
      std::memcpy(vertex + layout.m_dwDiffuseOffset, &colour, 4);
    }
  }
  mesh->UnlockVertexBuffer();
  BYTE* indices = nullptr;
  EXPECT_EQ(mesh->LockIndexBuffer(0, &indices), D3D_OK);
  // The two triangles share the edge from vertex 1 to vertex 2.
  const WORD square[6] = {0, 1, 2, 2, 1, 3};
  std::memcpy(indices, square, sizeof square);
  mesh->UnlockIndexBuffer();
  DWORD* attributes = nullptr;
  EXPECT_EQ(mesh->LockAttributeBuffer(0, &attributes), D3D_OK);
  // The faces get different attributes, so a material list must name two subsets.
  attributes[0] = 0;
  attributes[1] = 1;
  mesh->UnlockAttributeBuffer();
  return mesh;
}

const char* TemplateName(const GUID& type) {
  // Any GUID not listed maps to "other", so an unexpected template shows up in a ChildTypes
  // comparison.
  static const std::pair<const GUID*, const char*> kNames[] = {
      {&TID_D3DRMMesh, "Mesh"},
      {&TID_D3DRMMeshNormals, "MeshNormals"},
      {&TID_D3DRMMeshTextureCoords, "MeshTextureCoords"},
      {&TID_D3DRMMeshVertexColors, "MeshVertexColors"},
      {&TID_D3DRMMeshMaterialList, "MeshMaterialList"},
      {&TID_D3DRMMaterial, "Material"},
      {&TID_D3DRMTextureFilename, "TextureFilename"},
      {&DXFILEOBJ_VertexDuplicationIndices, "VertexDuplicationIndices"},
      {&DXFILEOBJ_FVFData, "FVFData"},
      {&DXFILEOBJ_PMInfo, "PMInfo"},
  };
  for (const auto& [guid, name] : kNames)
    if (*guid == type) return name;
  return "other";
}

// A written data object read back: its template, name, block (a texture
// name as text) and children.
struct SWritten {
  std::string type, name, text;
  std::vector<BYTE> block;
  std::vector<SWritten> children;
};

SWritten ReadWritten(IDirectXFileData* data) {
  SWritten written;
  const GUID* type = nullptr;
  data->GetType(&type);
  written.type = TemplateName(*type);
  DWORD length = 0;
  // The first call, with no buffer, only asks for the length.
  data->GetName(nullptr, &length);
  written.name.resize(length);
  if (length) data->GetName(written.name.data(), &length);
  // Reassigning from c_str cuts the string at its first null, dropping any terminator that the
  // length includes.
  written.name = written.name.c_str();
  written.block = BlockOf(data);
  // A TextureFilename block holds a pointer to the string, so the text is read through that
  // pointer.
  if (*type == TID_D3DRMTextureFilename) written.text = *reinterpret_cast<const char* const*>(written.block.data());
  IDirectXFileObject* child = nullptr;
  // Children that are not data objects fail the QueryInterface and are skipped. Every child is
  // released either way.
  while (SUCCEEDED(data->GetNextObject(&child))) {
    IDirectXFileData* nested = nullptr;
    if (SUCCEEDED(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&nested)))) {
      written.children.push_back(ReadWritten(nested));
      nested->Release();
    }
    child->Release();
  }
  return written;
}

// The first top-level object of a file.
SWritten ReadFile(const std::string& path) {
  std::vector<SWritten> objects;
  ForEachTopLevelObject(path, [&](IDirectXFileData* data) { objects.push_back(ReadWritten(data)); });
  // A file with no objects yields an empty SWritten, whose empty type fails the "Mesh" checks.
  return objects.empty() ? SWritten{} : objects.front();
}

std::vector<std::string> ChildTypes(const SWritten& written) {
  std::vector<std::string> types;
  for (const SWritten& child : written.children) types.push_back(child.type);
  return types;
}

template <class T>
T At(const std::vector<BYTE>& block, size_t offset) {
  T value;
  // The caller must keep offset + sizeof(T) within the block. Copying with memcpy allows offsets
  // that are not aligned to T.
  std::memcpy(&value, block.data() + offset, sizeof(T));
  return value;
}

D3DXMATERIAL Material(float red, char* texture = nullptr) {
  D3DXMATERIAL material{};
  // Only red varies, so it tells the materials apart after reading.
  material.MatD3D.Diffuse = {red, 0.5f, 0.25f, 1.0f};
  material.MatD3D.Power = 8.0f;
  material.pTextureFilename = texture;
  return material;
}

using MeshWriterTest = XFileTest;

TEST_F(MeshWriterTest, EachVertexFormatGivesItsParts) {
  // Each case lists its child templates in written order. The rest format still includes
  // D3DFVF_XYZ, although the values stored per vertex exclude the position.
  struct {
    DWORD fvf;
    std::vector<std::string> parts;
    DWORD restFormat;  // of FVFData, 0 without
    DWORD restOffset;  // where the first value of the rest lies in a vertex
  } cases[] = {
      {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, {"MeshNormals", "MeshTextureCoords"}, 0, 0},
      {D3DFVF_XYZ | D3DFVF_DIFFUSE, {"MeshVertexColors"}, 0, 0},
      {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2, {"MeshNormals", "MeshTextureCoords", "FVFData"},
       D3DFVF_XYZ | D3DFVF_TEX1, 32},
      {D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0), {"FVFData"}, D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0),
       12},
      {D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE1(1), {"MeshTextureCoords", "FVFData"},
       D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE1(0), 20},
      {D3DFVF_XYZB1 | D3DFVF_NORMAL | D3DFVF_SPECULAR, {"MeshNormals", "FVFData"}, D3DFVF_XYZB1 | D3DFVF_SPECULAR, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fvf);
    ComRef<ID3DXMesh> mesh(MakeSquare(Device(), c.fvf));
    const std::string path = Temporary("format.x");
    ASSERT_EQ(D3DXSaveDXMeshToXEx(path.c_str(), mesh.get(), nullptr, nullptr, 0, DXFILEFORMAT_TEXT, nullptr, 0), S_OK);
    const SWritten written = ReadFile(path);
    EXPECT_EQ(written.type, "Mesh");
    EXPECT_EQ(ChildTypes(written), c.parts);
    // Formats fully covered by the standard templates write no FVFData.
    if (c.restFormat == 0) continue;
    // FVFData is expected as the last child.
    const std::vector<BYTE>& rest = written.children.back().block;
    EXPECT_EQ(At<DWORD>(rest, 0), c.restFormat);
    // The rest format's stride minus the 12 position bytes, in floats. For the D3DFVF_TEX2 case,
    // the rest format D3DFVF_XYZ | D3DFVF_TEX1 has stride 20, giving (20 - 12) / 4 = 2.
    const DWORD perVertex = (DXCrackFVF(c.restFormat).m_dwStride - 12) / 4;
    // The block is the format at 0, the value count at 4, and the values from 8. Vertex 3's first
    // value then sits at 8 + 3·4·perVertex and reads 300 + restOffset/4, for example 308 when the
    // second texture set starts at byte 32.
    ASSERT_EQ(At<DWORD>(rest, 4), 4 * perVertex);
    // MakeSquare fills float k of vertex i with 100 i + k.
    EXPECT_FLOAT_EQ(At<float>(rest, 8 + 3 * 4 * perVertex), 300.0f + c.restOffset / 4);
  }
}

TEST_F(MeshWriterTest, PartsHoldTheVertexValues) {
  // The stride is 36 bytes, or 9 words: position 0–2, normal 3–5, colour 6, and texture
  // coordinates 7–8.
  ComRef<ID3DXMesh> mesh(MakeSquare(Device(), D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1));
  const std::string path = Temporary("values.x");
  // The binary format makes the blocks directly comparable byte by byte.
  ASSERT_EQ(D3DXSaveDXMeshToXEx(path.c_str(), mesh.get(), nullptr, nullptr, 0, DXFILEFORMAT_BINARY, nullptr, 0), S_OK);
  const SWritten written = ReadFile(path);
  ASSERT_EQ(ChildTypes(written), (std::vector<std::string>{"MeshNormals", "MeshTextureCoords", "MeshVertexColors"}));
  // Mesh: 4 positions, then 2 faces of 3 corners.
  EXPECT_EQ(At<DWORD>(written.block, 0), 4u);
  // The block starts with a count, then 12 bytes per position. Vertex 3 starts at 4 + 36, and its
  // y is 4 bytes further in.
  EXPECT_FLOAT_EQ(At<float>(written.block, 4 + 12 * 3 + 4), 1.0f);  // y of vertex 3
  // The face count follows the 4·12 bytes of positions, at 4 + 48.
  EXPECT_EQ(At<DWORD>(written.block, 52), 2u);
  // Each face takes 16 bytes: a corner count of 3, then three indices. Face 1 starts at 56 + 16.
  EXPECT_EQ(At<DWORD>(written.block, 56 + 16), 3u);
  // Face 1 was written as 2, 1, 3.
  EXPECT_EQ(At<DWORD>(written.block, 56 + 16 + 12), 3u);  // last corner of face 1
  // Normals: vertex i's normal is (100i + 3, 100i + 4, 100i + 5).
  EXPECT_FLOAT_EQ(At<float>(written.children[0].block, 4 + 12 * 2), 203.0f);
  // Texture coordinates follow normal and colour: floats 7 and 8.
  EXPECT_FLOAT_EQ(At<float>(written.children[1].block, 4 + 8 * 1), 107.0f);
  // Colour 0x80FF0000 | i: red 1, green 0, blue i/255, alpha 128/255.
  const std::vector<BYTE>& colours = written.children[2].block;
  // After the count, each entry is 20 bytes: a vertex index, then red, green, blue and alpha
  // floats. Entry 2 begins at 4 + 40.
  EXPECT_EQ(At<DWORD>(colours, 4 + 20 * 2), 2u);
  EXPECT_FLOAT_EQ(At<float>(colours, 4 + 20 * 2 + 4), 1.0f);
  EXPECT_FLOAT_EQ(At<float>(colours, 4 + 20 * 2 + 8), 0.0f);
  // The blue byte is 2, scaled to 2/255.
  EXPECT_FLOAT_EQ(At<float>(colours, 4 + 20 * 2 + 12), 2.0f * (1.0f / 255.0f));
  EXPECT_FLOAT_EQ(At<float>(colours, 4 + 20 * 2 + 16), 128.0f * (1.0f / 255.0f));
}

// Material i is named after object i when every material has its object:
// objects past the materials (the stand-ins of a list that lacks materials
// its faces name) are not written.
TEST_F(MeshWriterTest, MaterialsAreNamedOnlyWhenEveryOneHasItsObject) {
  ComRef<ID3DXMesh> mesh(MakeSquare(Device(), D3DFVF_XYZ));
  // Only the second material carries a texture.
  D3DXMATERIAL materials[3] = {Material(0.1f), Material(0.2f, const_cast<char*>("maps\\wood.png")), Material(0.3f)};
  CMaterial objects[4];
  // The space in "Pine tree" is expected back as an underscore. The fourth name is empty.
  const char* names[4] = {"Oak", "Pine tree", "Ash", ""};
  for (int i = 0; i < 4; ++i) objects[i].SetName(const_cast<char*>(names[i]), false);
  // The array gives exactly as many objects as materials (3), fewer (2), or more (4). Only fewer
  // loses the names.
  for (int given : {3, 2, 4}) {
    SCOPED_TRACE(given);
    CMaterialArray array;
    for (int i = 0; i < given; ++i) array.Add(&objects[i]);

    IDirectXFile* file = nullptr;
    ASSERT_EQ(DirectXFileCreate(&file), DXFILE_OK);
    ASSERT_EQ(RegisterXFileTemplates(file), DXFILE_OK);
    const std::string path = Temporary("materials.x");
    IDirectXFileSaveObject* saveObject = nullptr;
    ASSERT_EQ(file->CreateSaveObject(path.c_str(), DXFILEFORMAT_TEXT, &saveObject), DXFILE_OK);
    IDirectXFileData* data = nullptr;
    // The save object only receives the data object; nothing is written until SaveData.
    ASSERT_EQ(D3DXSaveDXMeshToXof2(saveObject, mesh.get(), nullptr, materials, 3, DXFILEFORMAT_TEXT, &data, &array,
                                   "Square"),
              S_OK);
    // The file is complete only after everything is released, which is why ReadFile comes after.
    ASSERT_EQ(saveObject->SaveData(data), DXFILE_OK);
    data->Release();
    saveObject->Release();
    file->Release();

    const SWritten written = ReadFile(path);
    EXPECT_EQ(written.name, "Square");
    ASSERT_EQ(ChildTypes(written), (std::vector<std::string>{"MeshMaterialList"}));
    const SWritten& list = written.children[0];
    // The list block is the material count, then the face count at 4, then one attribute per face
    // from 8. Face 1's attribute is at 12.
    EXPECT_EQ(At<DWORD>(list.block, 0), 3u);
    EXPECT_EQ(At<DWORD>(list.block, 12), 1u);  // the attribute of face 1
    ASSERT_EQ(list.children.size(), 3u);
    const std::vector<std::string> expected =
        given >= 3 ? std::vector<std::string>{"Oak", "Pine_tree", "Ash"} : std::vector<std::string>{"", "", ""};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list.children[i].name, expected[i]);
    EXPECT_FLOAT_EQ(At<float>(list.children[1].block, 0), 0.2f);
    ASSERT_EQ(ChildTypes(list.children[1]), (std::vector<std::string>{"TextureFilename"}));
    // The texture name is kept unchanged, backslash included, unlike material names.
    EXPECT_EQ(list.children[1].children[0].text, "maps\\wood.png");
  }
}

TEST_F(MeshWriterTest, DuplicatedVerticesAreWrittenOnlyWhenThereAreAny) {
  for (bool coincide : {false, true}) {
    SCOPED_TRACE(coincide);
    // Split: face 1 gets copies of vertices 1 and 2 of its own, at the same
    // places, which adjacency made by position finds the same.
    ComRef<ID3DXMesh> mesh;
    // Each face has its own three vertices. Vertices 1 and 4 coincide, and so do 2 and 3.
    if (coincide) {
      ASSERT_EQ(D3DXCreateMeshFVF(2, 6, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ, Device(), &mesh), D3D_OK);
      BYTE* vertices = nullptr;
      ASSERT_EQ(mesh->LockVertexBuffer(0, &vertices), D3D_OK);
      const float positions[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}};
      std::memcpy(vertices, positions, sizeof positions);
      mesh->UnlockVertexBuffer();
      BYTE* indices = nullptr;
      ASSERT_EQ(mesh->LockIndexBuffer(0, &indices), D3D_OK);
      const WORD faces[6] = {0, 1, 2, 3, 4, 5};
      std::memcpy(indices, faces, sizeof faces);
      mesh->UnlockIndexBuffer();
    } else {
      mesh.Attach(MakeSquare(Device(), D3DFVF_XYZ));
    }
    // The buffer holds three neighbour entries per face, for two faces.
    std::vector<DWORD> adjacency(6);
    // An epsilon of zero matches only exactly equal positions.
    ASSERT_EQ(mesh->GenerateAdjacency(0.0f, adjacency.data()), D3D_OK);
    const std::string path = Temporary("duplicates.x");
    ASSERT_EQ(D3DXSaveDXMeshToXEx(path.c_str(), mesh.get(), adjacency.data(), nullptr, 0, DXFILEFORMAT_TEXT, nullptr,
                                  0),
              S_OK);
    const SWritten written = ReadFile(path);
    if (!coincide) {
      // The square already shares its vertices, so no VertexDuplicationIndices child appears at
      // all.
      EXPECT_TRUE(written.children.empty());
      continue;
    }
    ASSERT_EQ(ChildTypes(written), (std::vector<std::string>{"VertexDuplicationIndices"}));
    const std::vector<BYTE>& block = written.children[0].block;
    // The block holds the index count (6), then the count of original vertices (4, that is 6 minus
    // 2 copies), then, per vertex, the vertex it copies.
    EXPECT_EQ(At<DWORD>(block, 0), 6u);
    EXPECT_EQ(At<DWORD>(block, 4), 4u);
    EXPECT_EQ(At<DWORD>(block, 8 + 4 * 3), 2u);
    EXPECT_EQ(At<DWORD>(block, 8 + 4 * 4), 1u);
  }
}

TEST_F(MeshWriterTest, RefusesWhatItCannotRead) {
  // A write-only vertex buffer cannot be locked for reading, so the writer must refuse it.
  ComRef<ID3DXMesh> writeOnly(MakeSquare(Device(), D3DFVF_XYZ, D3DXMESH_SYSTEMMEM | D3DXMESH_VB_WRITEONLY));
  ComRef<ID3DXMesh> mesh(MakeSquare(Device(), D3DFVF_XYZ));
  const std::string path = Temporary("refused.x");
  EXPECT_EQ(D3DXSaveDXMeshToXEx(path.c_str(), writeOnly.get(), nullptr, nullptr, 0, DXFILEFORMAT_TEXT, nullptr, 0),
            D3DERR_INVALIDCALL);
  // A material count of 1 paired with a null material array is refused.
  EXPECT_EQ(D3DXSaveDXMeshToXEx(path.c_str(), mesh.get(), nullptr, nullptr, 1, DXFILEFORMAT_TEXT, nullptr, 0),
            D3DERR_INVALIDCALL);
  // Neither refused call may leave a file behind.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(MeshWriterTest, AWrittenMeshLoadsAsAnXFileMesh) {
  ComRef<ID3DXMesh> mesh(MakeSquare(Device(), D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
  D3DXMATERIAL materials[2] = {Material(0.1f), Material(0.2f, const_cast<char*>("wood.png"))};
  const std::string path = Temporary("loads.x");
  // Compressed binary checks that the loader reads a format other than text.
  ASSERT_EQ(D3DXSaveDXMeshToXEx(path.c_str(), mesh.get(), nullptr, materials, 2,
                                DXFILEFORMAT_BINARY | DXFILEFORMAT_COMPRESSED, nullptr, 0),
            S_OK);
  other_readers::ExpectAssimpReads(path);
  auto root = NewRoot();
  CXFileDataList world;
  ASSERT_TRUE(Load(path, root.get(), world));
  ASSERT_EQ(Received(root.get()).size(), 1u);
  auto* loaded = static_cast<CMesh*>(Received(root.get())[0]);
  EXPECT_EQ(loaded->GetVerticesCount(), 4u);
  EXPECT_EQ(loaded->GetFacesCount(), 2u);
  const std::vector<D3DVERTEX> vertices = ReadVertices(loaded->GetVertexBuffer());
  // In the 8-word stride, the normal starts at word 3 and tu at word 6, so vertex 3 gives 303 and
  // 306.
  EXPECT_FLOAT_EQ(vertices[3].nx, 303.0f);
  EXPECT_FLOAT_EQ(vertices[3].tu, 306.0f);
  ASSERT_EQ(loaded->GetMaterialsCount(), 2u);
  // Material 1 is the one built with red 0.2 and the texture.
  EXPECT_FLOAT_EQ(loaded->GetMaterials()[1]->GetMaterial()->Diffuse.r, 0.2f);
  ASSERT_NE(loaded->GetMaterials()[1]->GetTextureFile(), nullptr);
  EXPECT_STREQ(loaded->GetMaterials()[1]->GetTextureFile()->GetFileName(), "wood.png");
}

// A chain of strings: each node is pushed at the head and holds a copy;
// deleting the head frees the whole chain, however long.
TEST(StringListTest, NodesGoAtTheHeadAndTheHeadFreesTheChain) {
  SStringList* chain = nullptr;
  char name[] = "first";
  // Each constructor links the new node in through the chain reference, so the pointer returned by
  // new is not needed.
  new SStringList(name, chain);
  new SStringList("second", chain);
  new SStringList(nullptr, chain);
  // Changing the source after construction checks that the node keeps its own copy, still reading
  // "first".
  name[0] = 'F';
  ASSERT_NE(chain, nullptr);
  // A null string is stored as an empty one.
  EXPECT_STREQ(chain->m_string, "");
  ASSERT_NE(chain->m_next, nullptr);
  EXPECT_STREQ(chain->m_next->m_string, "second");
  ASSERT_NE(chain->m_next->m_next, nullptr);
  EXPECT_STREQ(chain->m_next->m_next->m_string, "first");
  EXPECT_EQ(chain->m_next->m_next->m_next, nullptr);
  delete chain;

  SStringList* longChain = nullptr;
  // Deleting a million-node chain through its head exercises the freeing of the whole chain.
  for (int i = 0; i < 1000000; ++i) new SStringList("x", longChain);
  delete longChain;
}

}  // namespace
