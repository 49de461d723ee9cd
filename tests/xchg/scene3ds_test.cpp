// The scene's .3ds files: import into frames with Direct3D meshes, export of
// a frame tree, duplication, against real files, files built here with the
// test's own copy of the toolkit, and another program's reader.
#include <appoptions.h>
#include <dx_doc.h>
#include <dx_thread.h>
#include <dxmesh.h>
#include <dxwindoweddevice.h>
#include <frame.h>
#include <material.h>
#include <materialpresets.h>
#include <meshparts.h>
#include <rmxfguid.h>
#include <scene3ds.h>
#include <texturefile.h>
#include <threads_manager.h>
#include <xfile.h>
#include <xfiledatalist.h>
#include <xfiletemplates.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <thread>

#include "image_files.h"
#include "material_lists.h"
#include "other_readers.h"
#include "parked_thread.h"
#include "tds_test_support.h"

namespace {

using tdstest::ToolkitTest;

// ---------------------------------------------------------------------------
// What a file holds, read with the test's toolkit, and what a scene holds.

struct SFileMesh {
  std::string name;
  DWORD vertices = 0;       // in the file
  DWORD usedPositions = 0;  // distinct positions that kept faces use
  DWORD faces = 0;          // kept: no two equal corners
  std::vector<std::string> groups;
};

struct SFileContent {
  std::vector<SFileMesh> meshes;
  std::map<std::string, tdsMaterial> materials;
  std::map<std::string, std::string> parents;  // object node -> parent node
  std::set<std::string> nodes;                 // the nodes' names with their instance names
};

SFileContent ReadFile(const std::string& path) {
  SFileContent content;
  tdsClearErrors();
  tdsFile* file = tdsOpenFile(path.c_str(), "rb");
  tdsDatabase* db = nullptr;
  tdsInitDatabase(&db);
  tdsLoadDatabase(file, db);
  EXPECT_FALSE(tdsErrorPending()) << path;
  for (std::uint32_t i = 0; i < tdsGetMeshCount(db); ++i) {
    tdsMesh* mesh = nullptr;
    tdsGetMeshByIndex(db, i, &mesh);
    SFileMesh m;
    m.name = tdsNameOf(mesh->name);
    m.vertices = mesh->vertexCount;
    std::set<std::tuple<float, float, float>> positions;
    for (const tdsFace& f : mesh->faces) {
      if (f.a == f.b || f.b == f.c || f.a == f.c) continue;
      ++m.faces;
      for (auto v : {f.a, f.b, f.c}) positions.insert({mesh->vertices[v].x, mesh->vertices[v].y, mesh->vertices[v].z});
    }
    m.usedPositions = static_cast<DWORD>(positions.size());
    for (const tdsMaterialGroup& g : mesh->materialGroups) m.groups.push_back(tdsNameOf(g.name));
    content.meshes.push_back(m);
    tdsReleaseMesh(&mesh);
  }
  tdsNameList* names = nullptr;
  tdsGetMaterialNameList(db, &names);
  for (const std::string& name : names->names) {
    tdsMaterial* material = nullptr;
    tdsGetMaterialByName(db, name.c_str(), &material);
    content.materials[name] = *material;
    tdsReleaseMaterial(&material);
  }
  tdsReleaseNameList(&names);
  tdsGetObjectNodeNameList(db, &names);
  for (const std::string& name : names->names) {
    content.nodes.insert(name);
    tdsObjectMotion* motion = nullptr;
    tdsGetObjectMotionByName(db, name.c_str(), &motion);
    content.parents[tdsNameOf(motion->name)] = tdsNameOf(motion->parent);
    tdsReleaseObjectMotion(&motion);
  }
  tdsReleaseNameList(&names);
  tdsReleaseDatabase(&db);
  tdsCloseAllFiles();
  EXPECT_FALSE(tdsErrorPending()) << path;
  return content;
}

CDXMesh* MeshOf(CFrame* frame) {
  CChildObjectList& children = frame->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CXFileDataObject* child = children.GetNext(pos)->GetXfileDataObject();
    if (child && child->IsATemplateGUID(&GUID_BaseMesh) &&
        static_cast<CBaseMesh*>(child)->GetMeshType() == eBaseMeshTypeDXMesh)
      return static_cast<CDXMesh*>(child);
  }
  return nullptr;
}

// Every frame below root by name, depth first.
void CollectFrames(CFrame* frame, std::vector<CFrame*>& out) {
  POSITION pos = frame->GetChildObjectList().GetHeadPosition();
  while (CFrame* child = frame->GetNextFrame(pos, false, true)) {
    out.push_back(child);
    CollectFrames(child, out);
  }
}
std::vector<CFrame*> Frames(CFrame* root) {
  std::vector<CFrame*> out;
  CollectFrames(root, out);
  return out;
}

std::vector<std::string> MaterialNames(CDXMesh* mesh) {
  std::vector<std::string> names;
  auto* list = static_cast<CMeshMaterialList*>(mesh->GetChildXfileDataObject(&TID_D3DRMMeshMaterialList, false, true));
  if (!list) return names;
  POSITION pos = list->GetChildHeadPosition();
  for (CMaterial* m = list->GetNextMaterial(pos); m; m = list->GetNextMaterial(pos))
    names.push_back(m->GetName() ? m->GetName() : "");
  return names;
}

std::string ParentName(CFrame* frame, CFrame* root) {
  CFrame* parent = frame->GetParentRenderFrame();
  return parent == root || !parent ? "" : parent->GetName();
}

// One mesh's vertices as (position, texture coordinates), sorted.
std::vector<std::array<float, 5>> Corners(CDXMesh* mesh) {
  std::vector<std::array<float, 5>> corners;
  ID3DXMesh* d3d = mesh->GetMesh();
  BYTE* data = nullptr;
  EXPECT_EQ(d3d->LockVertexBuffer(D3DLOCK_READONLY, &data), D3D_OK);
  const auto* v = reinterpret_cast<const D3DVERTEX*>(data);
  for (DWORD i = 0; i < d3d->GetNumVertices(); ++i) corners.push_back({v[i].x, v[i].y, v[i].z, v[i].tu, v[i].tv});
  d3d->UnlockVertexBuffer();
  std::sort(corners.begin(), corners.end());
  return corners;
}

// ---------------------------------------------------------------------------
// Files built here.

struct SMeshPlan {
  std::string name;
  std::vector<tdsPoint3> vertices;
  std::vector<tdsFace> faces;
  std::vector<std::pair<std::string, std::vector<std::uint16_t>>> groups;
  std::vector<tdsTexVert> uv;
};
struct SMaterialPlan {
  SMaterialPlan(std::string n, float t = 0, float s = 0, std::string map = "")
      : name(std::move(n)), transparency(t), shininess(s), texture(std::move(map)) {}
  std::string name;
  float transparency, shininess;
  std::string texture;
};
struct SNodePlan {
  std::string name, parent;
};

SMeshPlan Triangle(const std::string& name, float x = 0) {
  return {name, {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}}, {{0, 1, 2, 7}}, {}, {}};
}

// A tetrahedron of four faces in one material group.
SMeshPlan Tetrahedron(const std::string& name, const std::string& material) {
  return {name,
          {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
          {{0, 2, 1, 7}, {0, 1, 3, 7}, {1, 2, 3, 7}, {0, 3, 2, 7}},
          {{material, {0, 1, 2, 3}}},
          {{0, 0}, {1, 0}, {0, 1}, {1, 1}}};
}

void WriteFile(const std::string& path, const std::vector<SMeshPlan>& meshes,
               const std::vector<SMaterialPlan>& materials = {}, const std::vector<SNodePlan>& nodes = {}) {
  tdsClearErrors();
  tdsDatabase* db = nullptr;
  tdsInitDatabase(&db);
  tdsCreateDatabase(db, TDS_MESH_FILE);
  for (const SMaterialPlan& plan : materials) {
    tdsMaterial* m = nullptr;
    tdsInitMaterial(&m);
    tdsCopyName(m->name, plan.name);
    m->diffuse = {0.5f, 0.25f, 1.0f};
    m->transparency = plan.transparency;
    m->shininess = plan.shininess;
    tdsCopyName(m->texture.name, plan.texture);
    tdsPutMaterial(db, m);
    tdsReleaseMaterial(&m);
  }
  for (const SMeshPlan& plan : meshes) {
    tdsMesh* m = nullptr;
    tdsInitMesh(&m, static_cast<std::uint16_t>(plan.vertices.size()), static_cast<std::uint16_t>(plan.faces.size()), 0);
    tdsCopyName(m->name, plan.name);
    m->vertices = plan.vertices;
    m->faces = plan.faces;
    m->texVertCount = static_cast<std::uint16_t>(plan.uv.size());
    m->texVerts = plan.uv;
    m->materialGroupCount = static_cast<std::uint16_t>(plan.groups.size());
    for (const auto& [name, faces] : plan.groups) {
      tdsMaterialGroup group;
      tdsCopyName(group.name, name);
      group.faceCount = static_cast<std::uint16_t>(faces.size());
      group.faceIndices = faces;
      m->materialGroups.push_back(group);
    }
    tdsPutMesh(db, m);
    tdsReleaseMesh(&m);
  }
  for (const SNodePlan& plan : nodes) {
    tdsObjectMotion* motion = nullptr;
    tdsInitObjectMotion(&motion, 1, 1, 1, 0, 0);
    tdsCopyName(motion->name, plan.name);
    tdsCopyName(motion->parent, plan.parent);
    tdsPutObjectMotion(db, motion);
    tdsReleaseObjectMotion(&motion);
  }
  tdsFile* file = tdsOpenFile(path.c_str(), "w");
  tdsWriteDatabase(file, db);
  tdsReleaseDatabase(&db);
  tdsCloseAllFiles();
  ASSERT_FALSE(tdsErrorPending()) << tdsErrorList()->text;
}

// ---------------------------------------------------------------------------

class Scene3dsTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    ASSERT_EQ(m_device.CreateD3DDevice(nullptr), S_OK);
    m_savedWinding = g_appOptions.bReverse3dsWinding;
    g_appOptions.bReverse3dsWinding = 0;
  }
  void TearDown() override {
    g_appOptions.bReverse3dsWinding = m_savedWinding;
    ToolkitTest::TearDown();
  }

  std::unique_ptr<CFrame> NewRoot() {
    auto root = std::make_unique<CFrame>();
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    root->Initialize(&identity, const_cast<char*>("root"), CFrame::ePlainFrame, false);
    return root;
  }
  // Imports a file into a new root, through the job when one is given (its
  // document then makes the textures); null when the import fails.
  std::unique_ptr<CFrame> Import(const std::string& path, bool expected = true, CDXThread* job = nullptr) {
    auto root = NewRoot();
    std::string folder = std::filesystem::path(path).parent_path().string() + "/";
    const bool imported = Import3dsFile(const_cast<char*>(path.c_str()), folder.data(), root.get(), job);
    EXPECT_EQ(imported, expected) << path;
    return imported ? std::move(root) : nullptr;
  }
  bool Export(CFrame* root, const std::string& path) {
    return SaveFrameIn3dsFile(root, const_cast<char*>(path.c_str()), nullptr);
  }

  CDXWindowedDevice m_device;
  BYTE m_savedWinding = 0;
};

// Every mesh of a file has a frame of its name holding a mesh with the file's
// kept faces, its vertices (welded, never past the file's), one material per
// group with the material's colour, opacity and texture name.
void ExpectSceneHoldsFile(CFrame* root, const SFileContent& file) {
  EXPECT_EQ(root->GetFrameType(), CFrame::eDXMeshFrame);
  const auto frames = Frames(root);
  ASSERT_EQ(frames.size(), file.meshes.size());
  DWORD vertices = 0, faces = 0;
  for (size_t i = 0; i < file.meshes.size(); ++i) {
    const SFileMesh& expected = file.meshes[i];
    SCOPED_TRACE(expected.name);
    auto found = std::find_if(frames.begin(), frames.end(), [&](CFrame* f) { return f->GetName() == expected.name; });
    ASSERT_NE(found, frames.end());
    EXPECT_EQ((*found)->GetFrameType(), CFrame::eDXMeshFrame);
    CDXMesh* mesh = MeshOf(*found);
    if (expected.faces == 0) {
      EXPECT_EQ(mesh, nullptr);
      continue;
    }
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetNumFaces(false), expected.faces);
    // Welding joins equal corners, cleaning splits corners shared by faces
    // that meet only there.
    EXPECT_LE(mesh->GetNumVertices(false), 3 * expected.faces);
    EXPECT_GE(mesh->GetNumVertices(false), expected.usedPositions);
    vertices += mesh->GetNumVertices(false);
    faces += mesh->GetNumFaces(false);
    const std::vector<std::string> groups =
        expected.groups.empty() ? std::vector<std::string>{"default"} : expected.groups;
    EXPECT_EQ(MaterialNames(mesh), groups);
    ASSERT_EQ(mesh->GetMaterialsCount(), groups.size());
    for (size_t g = 0; g < expected.groups.size(); ++g) {
      const auto material = file.materials.find(expected.groups[g]);
      if (material == file.materials.end()) continue;
      const D3DXMATERIAL& got = mesh->GetMaterials()[g];
      EXPECT_FLOAT_EQ(got.MatD3D.Diffuse.r, material->second.diffuse.r);
      EXPECT_FLOAT_EQ(got.MatD3D.Diffuse.a, std::clamp(1.0f - material->second.transparency, 0.0f, 1.0f));
      EXPECT_FLOAT_EQ(got.MatD3D.Power, material->second.shininess * 35.0f);
      const std::string texture = tdsNameOf(material->second.texture.name);
      EXPECT_EQ(got.pTextureFilename ? got.pTextureFilename : "", texture);
    }
  }
  DWORD rootVertices = 0, rootFaces = 0;
  EXPECT_TRUE(root->SetDXMeshFrameMetrics(rootVertices, rootFaces, nullptr));
  EXPECT_EQ(rootVertices, vertices);
  EXPECT_EQ(rootFaces, faces);
}

// Each node of a mesh hangs below its parent's frame, or the root.
void ExpectHierarchy(CFrame* root, const SFileContent& file) {
  std::set<std::string> meshNames;
  for (const SFileMesh& m : file.meshes) meshNames.insert(m.name);
  for (CFrame* frame : Frames(root)) {
    const auto node = file.parents.find(frame->GetName());
    const std::string parent = node == file.parents.end() ? "" : node->second;
    EXPECT_EQ(ParentName(frame, root), meshNames.count(parent) ? parent : "") << frame->GetName();
  }
}

TEST_F(Scene3dsTest, EveryRealFileImportsItsMeshesMaterialsAndHierarchy) {
  const auto files = tdstest::Real3dsFiles();
  if (files.empty()) GTEST_SKIP() << "no .3ds test data at " << tdstest::TestData();
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    const SFileContent content = ReadFile(path.string());
    auto root = Import(path.string());
    ASSERT_TRUE(root);
    ExpectSceneHoldsFile(root.get(), content);
    ExpectHierarchy(root.get(), content);
  }
}

TEST_F(Scene3dsTest, FilesWithKeyframerChildrenKeepTheirHierarchy) {
  if (!tdstest::HaveTestData()) GTEST_SKIP() << "no .3ds test data at " << tdstest::TestData();
  // The child object's parent is a camera, the wheel's parts hang below a
  // dummy object, the cube and the jeep's parts have no parent: every mesh
  // frame stands below the root, before and after a round trip.
  for (const char* file : {"CameraRollAnimWithChildObject.3ds", "RotatingCube.3DS", "jeep1.3ds", "cart_wheel.3DS"}) {
    SCOPED_TRACE(file);
    const std::string path = tdstest::TestData() + "/" + file;
    const SFileContent content = ReadFile(path);
    auto root = Import(path);
    ASSERT_TRUE(root);
    ExpectHierarchy(root.get(), content);
    for (CFrame* frame : Frames(root.get())) EXPECT_EQ(frame->GetParentRenderFrame(), root.get());
    ASSERT_TRUE(Export(root.get(), PathOf("again.3ds")));
    auto again = Import(PathOf("again.3ds"));
    ASSERT_TRUE(again);
    ExpectHierarchy(again.get(), content);
  }
}

// The failure says what is wrong with the file in words, and nothing else
// is written: the toolkit's own texts go to the debug trace only.
TEST_F(Scene3dsTest, MalformedAndMissingFilesFailWithAMessage) {
  struct SCase {
    std::string path;
    std::string told;
  };
  const std::string notA3ds = "Error: The file does not open as a .3ds file: ";
  std::vector<SCase> cases = {
      {PathOf("missing.3ds"), notA3ds + "it cannot be opened: No such file or directory."}};
  WriteBytes(PathOf("truncated.3ds"), {0x4D, 0x4D, 0x40, 0, 0, 0, 0x3D, 0x3D});
  cases.push_back({PathOf("truncated.3ds"), notA3ds + "it is cut short: its main chunk says 64 bytes, the file holds 8."});
  std::filesystem::create_directory(PathOf("folder.3ds"));
  cases.push_back({PathOf("folder.3ds"), "Error: " + PathOf("folder.3ds") + " is a folder, not a file."});
  if (tdstest::HaveTestData()) cases.push_back({tdstest::TestData() + "/malformed/empty.3ds", notA3ds + "it is empty."});
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.path);
    auto root = NewRoot();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Import3dsFile(const_cast<char*>(c.path.c_str()), nullptr, root.get(), nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(std::string(Get3dsFailureText()), c.told);
    EXPECT_TRUE(Frames(root.get()).empty());
  }
}

TEST_F(Scene3dsTest, CorruptIndicesFailTheImport) {
  SMeshPlan pastVertices = Triangle("bad");
  pastVertices.faces[0].c = 3;
  SMeshPlan pastFaces = Tetrahedron("bad", "m");
  pastFaces.groups[0].second.push_back(4);
  for (const SMeshPlan& plan : {pastVertices, pastFaces}) {
    WriteFile(PathOf("bad.3ds"), {Triangle("good"), plan}, {{"m"}});
    auto root = NewRoot();
    EXPECT_FALSE(Import3dsFile(const_cast<char*>(PathOf("bad.3ds").c_str()), nullptr, root.get(), nullptr));
    EXPECT_EQ(std::string(Get3dsFailureText()),
              "Error: The file does not open as a .3ds file: the mesh \"bad\" cannot be made from it (its faces or "
              "materials name what it does not have).");
  }
}

TEST_F(Scene3dsTest, NamesFacelessMeshesAndMissingMaterials) {
  SMeshPlan faceless = Triangle("faceless");
  faceless.faces[0] = {0, 0, 1, 7};
  WriteFile(PathOf("edge.3ds"), {Triangle(""), faceless, Tetrahedron("nomat", "absent")}, {{"m"}});
  auto root = Import(PathOf("edge.3ds"));
  ASSERT_TRUE(root);
  const auto frames = Frames(root.get());
  ASSERT_EQ(frames.size(), 3u);
  // Without a keyframer every frame hangs below the root.
  for (CFrame* frame : frames) EXPECT_EQ(frame->GetParentRenderFrame(), root.get());
  EXPECT_TRUE(std::regex_match(frames[0]->GetName(), std::regex("F_[0-9]{7}"))) << frames[0]->GetName();
  ASSERT_NE(MeshOf(frames[0]), nullptr);
  EXPECT_EQ(MaterialNames(MeshOf(frames[0])), std::vector<std::string>{"default"});
  EXPECT_STREQ(frames[1]->GetName(), "faceless");
  EXPECT_EQ(MeshOf(frames[1]), nullptr);
  CDXMesh* nomat = MeshOf(frames[2]);
  ASSERT_NE(nomat, nullptr);
  EXPECT_EQ(MaterialNames(nomat), std::vector<std::string>{"absent"});
  const D3DMATERIAL8 fallback = DefaultMaterial();
  EXPECT_EQ(std::memcmp(&nomat->GetMaterials()[0].MatD3D, &fallback, sizeof fallback), 0);
}

// The earlier form of a mesh record's import keeps the record's vertices
// as they are (two faces with their own copies of the corners they share
// keep them), where the import welds them; both drop the degenerate face
// with its attribute and name the materials of the groups.
TEST_F(Scene3dsTest, TheEarlierImportFillsTheRecordsVerticesWithoutWelding) {
  tdsMesh record;
  tdsCopyName(record.name, "quad");
  record.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  record.vertexCount = 6;
  record.faces = {{0, 1, 2, 7}, {3, 4, 5, 7}, {4, 4, 5, 7}};
  record.faceCount = 3;
  record.materialGroups.resize(2);
  tdsCopyName(record.materialGroups[0].name, "red");
  record.materialGroups[0].faceIndices = {0};
  tdsCopyName(record.materialGroups[1].name, "blue");
  record.materialGroups[1].faceIndices = {2, 1};
  for (tdsMaterialGroup& group : record.materialGroups)
    group.faceCount = static_cast<std::uint16_t>(group.faceIndices.size());
  record.materialGroupCount = 2;
  tdsMaterial red, blue;
  red.diffuse = {1, 0, 0};
  blue.diffuse = {0, 0, 1};
  C3dsMaterialMap materials;
  materials.SetAt("red", &red);
  materials.SetAt("blue", &blue);

  using Import = bool (CDXMesh::*)(tdsMesh*, tdsDatabase*&, C3dsMaterialMap&, IDirect3DDevice8*, char*, CDXThread*);
  const struct {
    const char* form;
    Import import;
    DWORD vertices;
  } cases[] = {{"Initialize", &CDXMesh::Initialize, 4}, {"InitializeOld", &CDXMesh::InitializeOld, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    CDXMesh mesh;
    tdsDatabase* unused = nullptr;
    char folder[] = "";
    ASSERT_TRUE((mesh.*c.import)(&record, unused, materials, m_device.GetD3DDevice(), folder, nullptr));
    EXPECT_STREQ(mesh.GetName(), "quad");
    EXPECT_TRUE(mesh.IsReadyForRendering());
    ASSERT_NE(mesh.GetMesh(), nullptr);
    EXPECT_EQ(mesh.GetNumFaces(false), 2u);
    EXPECT_EQ(mesh.GetNumVertices(false), c.vertices);
    EXPECT_EQ(MaterialNames(&mesh), (std::vector<std::string>{"red", "blue"}));
    // One face in each material, each lit from its normal.
    ASSERT_EQ(mesh.GetAttributeTableSize(), 2u);
    for (DWORD r = 0; r < 2; ++r) {
      EXPECT_EQ(mesh.GetAttributeTable()[r].AttribId, r);
      EXPECT_EQ(mesh.GetAttributeTable()[r].FaceCount, 1u);
    }
    EXPECT_FLOAT_EQ(mesh.GetMaterials()[1].MatD3D.Diffuse.b, 1.0f);
    for (const auto& corner : Corners(&mesh)) EXPECT_FLOAT_EQ(corner[1], 0.0f) << "y and z exchanged";
  }
  // A record whose every face is degenerate leaves the earlier form's mesh
  // named and empty too.
  record.faces = {{0, 0, 1, 7}};
  record.faceCount = 1;
  CDXMesh empty;
  tdsDatabase* unused = nullptr;
  char folder[] = "";
  ASSERT_TRUE(empty.InitializeOld(&record, unused, materials, m_device.GetD3DDevice(), folder, nullptr));
  EXPECT_STREQ(empty.GetName(), "quad");
  EXPECT_EQ(empty.GetMesh(), nullptr);
}

// A document's import job: the document's texture manager makes the
// textures that the imported materials name.
struct SImportJob {
  SImportJob() { job.SetUpParameters(nullptr, &document, "import", "import", ""); }
  CDXDoc document;
  CDXThread job;
};

// A material's texture is made from the file of its name in the model's
// folder, whatever the case of the name; a file that is not there leaves the
// material without a texture and the import goes on.
TEST_F(Scene3dsTest, TexturesComeFromTheFilesFolderInAnyCase) {
  ::WriteBytes(PathOf("top.tga"), Tga(TestColours(), 24, false));
  const struct {
    const char* map;
    bool loaded;
  } cases[] = {{"top.tga", true}, {"TOP.TGA", true}, {"absent.tga", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.map);
    WriteFile(PathOf("lid.3ds"), {Tetrahedron("lid", "m")}, {{"m", 0, 0, c.map}});
    SImportJob import;
    auto root = Import(PathOf("lid.3ds"), true, &import.job);
    ASSERT_TRUE(root);
    CDXMesh* mesh = MeshOf(Frames(root.get()).at(0));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetMaterialsCount(), 1u);
    EXPECT_STREQ(mesh->GetMaterials()[0].pTextureFilename, c.map);
    IDirect3DTexture8* texture = mesh->GetTextures()[0];
    EXPECT_EQ(texture != nullptr, c.loaded);
    D3DSURFACE_DESC desc{};
    if (texture) {
      ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
      EXPECT_EQ(desc.Width, 4u);
    }
  }
}

// Real files whose materials name images shipped beside them in another case
// get those textures; one whose image is not shipped imports without it.
TEST_F(Scene3dsTest, RealFilesGetTheTexturesShippedBesideThem) {
  if (!tdstest::HaveTestData()) GTEST_SKIP() << "no .3ds test data at " << tdstest::TestData();
  const struct {
    const char* file;
    bool loaded;
  } cases[] = {{"test1.3ds", true}, {"cube_with_diffuse_texture.3DS", true}, {"cubes_with_alpha.3DS", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    SImportJob import;
    auto root = Import(tdstest::TestData() + "/" + c.file, true, &import.job);
    ASSERT_TRUE(root);
    int named = 0;
    for (CFrame* frame : Frames(root.get())) {
      CDXMesh* mesh = MeshOf(frame);
      for (DWORD m = 0; mesh && m < mesh->GetMaterialsCount(); ++m) {
        if (!mesh->GetMaterials()[m].pTextureFilename) continue;
        ++named;
        EXPECT_EQ(mesh->GetTextures()[m] != nullptr, c.loaded) << mesh->GetMaterials()[m].pTextureFilename;
      }
    }
    EXPECT_GT(named, 0);
  }
}

TEST_F(Scene3dsTest, NodesBuildTheTreeWhateverTheirOrder) {
  // Parent before child, child before parent, a cycle, a parent that is no
  // mesh, a node that is no mesh, a node listed twice.
  WriteFile(PathOf("tree.3ds"),
            {Triangle("a"), Triangle("b", 2), Triangle("c", 4), Triangle("d", 6), Triangle("x", 8), Triangle("y", 10),
             Triangle("e", 12)},
            {},
            {{"a", ""}, {"b", "a"}, {"d", "c"}, {"c", "b"}, {"x", "y"}, {"y", "x"}, {"e", "dummy"}, {"ghost", "a"}});
  auto root = Import(PathOf("tree.3ds"));
  ASSERT_TRUE(root);
  std::map<std::string, std::string> parents;
  for (CFrame* frame : Frames(root.get())) parents[frame->GetName()] = ParentName(frame, root.get());
  const std::map<std::string, std::string> expected = {{"a", ""},  {"b", "a"}, {"c", "b"}, {"d", "c"},
                                                       {"x", "y"}, {"y", ""},  {"e", ""}};
  EXPECT_EQ(parents, expected);
}

// A chain of nodes, each the child of the one before it, listed from the
// top or from the bottom, hangs 128 frames deep at the most: the 129th goes
// below the root with the frames below it. Frames stood as deep as the
// chain (up to 32,768 frames), and a scene of a chain of 300 saved as a .x
// file did not load again (nested too deep).
TEST_F(Scene3dsTest, AChainOfNodesHangs128FramesDeepAtTheMost) {
  constexpr int kChain = 300;
  std::vector<SMeshPlan> meshes;
  std::vector<SNodePlan> nodes;
  for (int i = 0; i < kChain; ++i) {
    meshes.push_back(Triangle("M" + std::to_string(i), static_cast<float>(2 * i)));
    nodes.push_back({"M" + std::to_string(i), i == 0 ? "" : "M" + std::to_string(i - 1)});
  }
  for (bool fromTheBottom : {false, true}) {
    SCOPED_TRACE(fromTheBottom ? "from the bottom" : "from the top");
    if (fromTheBottom) std::reverse(nodes.begin(), nodes.end());
    WriteFile(PathOf("chain.3ds"), meshes, {}, nodes);
    auto root = Import(PathOf("chain.3ds"));
    ASSERT_TRUE(root);
    const std::vector<CFrame*> frames = Frames(root.get());
    ASSERT_EQ(frames.size(), static_cast<size_t>(kChain));
    for (CFrame* frame : frames) {
      const int i = std::stoi(frame->GetName() + 1);
      EXPECT_EQ(ParentName(frame, root.get()), i % 128 == 0 ? "" : "M" + std::to_string(i - 1)) << i;
    }
  }
}

TEST_F(Scene3dsTest, KeepFaceOrderSwitchDecidesTheWinding) {
  WriteFile(PathOf("one.3ds"), {Triangle("t")});
  for (BYTE keep : {BYTE{0}, BYTE{1}}) {
    g_appOptions.bReverse3dsWinding = keep;
    auto root = Import(PathOf("one.3ds"));
    ASSERT_TRUE(root);
    ID3DXMesh* mesh = MeshOf(Frames(root.get())[0])->GetMesh();
    BYTE* v = nullptr;
    BYTE* i = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &v), D3D_OK);
    ASSERT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, &i), D3D_OK);
    const auto* vertices = reinterpret_cast<const D3DVERTEX*>(v);
    const auto* indices = reinterpret_cast<const WORD*>(i);
    // File corners 0, 1, 2 are (0,0,0), (1,0,0), (0,1,0): with y and z
    // exchanged, the second corner in Direct3D's order is (1,0,0) when kept.
    const D3DVERTEX& second = vertices[indices[1]];
    const D3DVERTEX& first = vertices[indices[0]];
    const D3DVERTEX& third = vertices[indices[2]];
    const float turn = (second.x - first.x) * (third.z - first.z) - (second.z - first.z) * (third.x - first.x);
    EXPECT_EQ(turn > 0, keep == 1);
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();
  }
}

TEST_F(Scene3dsTest, TransparencyAndShininessRoundTrip) {
  WriteFile(PathOf("mat.3ds"),
            {Tetrahedron("clear", "glass"), Tetrahedron("solid", "stone"), Tetrahedron("over", "odd")},
            {{"glass", 0.25f, 0.5f, "GLASS.PNG"}, {"stone", 0.0f, 0.0f, ""}, {"odd", -0.5f, 0.1f, ""}});
  auto root = Import(PathOf("mat.3ds"));
  ASSERT_TRUE(root);
  const std::map<std::string, float> alpha = {{"clear", 0.75f}, {"solid", 1.0f}, {"over", 1.0f}};
  for (CFrame* frame : Frames(root.get())) {
    const D3DXMATERIAL& m = MeshOf(frame)->GetMaterials()[0];
    EXPECT_FLOAT_EQ(m.MatD3D.Diffuse.a, alpha.at(frame->GetName())) << frame->GetName();
  }
  EXPECT_FLOAT_EQ(MeshOf(Frames(root.get())[0])->GetMaterials()[0].MatD3D.Power, 17.5f);
  ASSERT_TRUE(Export(root.get(), PathOf("back.3ds")));
  const SFileContent back = ReadFile(PathOf("back.3ds"));
  EXPECT_FLOAT_EQ(back.materials.at("glass").transparency, 0.25f);
  EXPECT_FLOAT_EQ(back.materials.at("glass").shininess, 0.5f);
  EXPECT_EQ(tdsNameOf(back.materials.at("glass").texture.name), "GLASS.PNG");
  EXPECT_FLOAT_EQ(back.materials.at("stone").transparency, 0.0f);
  EXPECT_FLOAT_EQ(back.materials.at("odd").transparency, 0.0f);
}

// The Material objects that the imported meshes' lists hold, by name, and
// whether the lists hold every one by reference.
struct SImportedMaterials {
  std::map<std::string, std::set<CMaterial*>> byName;
  bool allReferences = true;
};
SImportedMaterials ImportedMaterials(CFrame* root) {
  SImportedMaterials found;
  for (CFrame* frame : Frames(root)) {
    CDXMesh* mesh = MeshOf(frame);
    if (!mesh) continue;
    CXFileDataObject* list = mesh->GetChildXfileDataObject(&TID_D3DRMMeshMaterialList, false, true);
    if (!list) continue;
    CChildObjectList& entries = list->GetChildObjectList();
    for (POSITION pos = entries.GetHeadPosition(); pos;) {
      CChildObject* entry = entries.GetNext(pos);
      auto* material = static_cast<CMaterial*>(entry->GetXfileDataObject());
      found.byName[material->GetName() ? material->GetName() : ""].insert(material);
      found.allReferences = found.allReferences && entry->IsReference();
    }
  }
  return found;
}

// The Material objects that the root holds itself.
std::set<CMaterial*> RootMaterials(CFrame* root) {
  std::set<CMaterial*> held;
  CChildObjectList& children = root->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CChildObject* entry = children.GetNext(pos);
    if (!entry->IsReference() && entry->GetXfileDataObject()->IsATemplateGUID(&TID_D3DRMMaterial))
      held.insert(static_cast<CMaterial*>(entry->GetXfileDataObject()));
  }
  return held;
}

// What a .x file keeps of a material: its diffuse colour with alpha, power,
// specular colour and texture name, as text of four decimals.
std::string MaterialValues(CMaterial* material) {
  const D3DMATERIAL8& m = *material->GetMaterial();
  char text[160];
  std::snprintf(text, sizeof text, "%.4f %.4f %.4f %.4f, %.4f, %.4f %.4f %.4f, ", m.Diffuse.r, m.Diffuse.g, m.Diffuse.b,
                m.Diffuse.a, m.Power, m.Specular.r, m.Specular.g, m.Specular.b);
  return text + std::string(material->GetTextureFile() ? material->GetTextureFile()->GetFileName() : "");
}

size_t Occurrences(const std::string& text, const std::string& pattern) {
  const std::regex expression(pattern);
  return static_cast<size_t>(
      std::distance(std::sregex_iterator(text.begin(), text.end(), expression), std::sregex_iterator()));
}

// Each imported material once, saved as a .x file (in the text format) and
// loaded in both modes: the meshes' lists refer to one object of each, with
// the values of the scene's. Returns the saved file's text.
std::string ExpectXFileHoldsEachMaterialOnce(CFrame* root, const std::string& path) {
  const SImportedMaterials scene = ImportedMaterials(root);
  std::multiset<std::string> values;
  for (const auto& [name, objects] : scene.byName)
    for (CMaterial* material : objects) values.insert(MaterialValues(material));
  CXFile file;
  EXPECT_TRUE(file.SaveXFrame2(root, const_cast<char*>(path.c_str()), DXFILEFORMAT_TEXT, true, nullptr))
      << file.GetFailureText();
  for (bool dxMeshes : {false, true}) {
    SCOPED_TRACE(dxMeshes ? "Direct3D meshes" : "X-file meshes");
    CLoadedMaterialLists loaded(path, dxMeshes);
    EXPECT_TRUE(loaded.Loaded()) << loaded.Failure();
    std::set<CMaterial*> objects;
    for (const auto& [mesh, list] : loaded.Lists())
      for (const CLoadedMaterialLists::SEntry& entry : list) {
        objects.insert(entry.material);
        EXPECT_FALSE(entry.owned) << mesh;
      }
    std::multiset<std::string> reloaded;
    for (CMaterial* material : objects) reloaded.insert(MaterialValues(material));
    EXPECT_EQ(reloaded, values);
  }
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A grid of n x n squares of two faces each, all in the one material.
std::vector<SMeshPlan> Grid(int n, const std::string& material) {
  std::vector<SMeshPlan> squares;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const float x = 2.0f * static_cast<float>(i), y = 2.0f * static_cast<float>(j);
      squares.push_back({"G" + std::to_string(i) + "_" + std::to_string(j),
                         {{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}},
                         {{0, 1, 2, 7}, {0, 2, 3, 7}},
                         {{material, {0, 1}}},
                         {{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
    }
  return squares;
}

// The meshes that name one material of the file share one Material object,
// which the root holds and their lists refer to: a .x save writes it once,
// the meshes naming it, and it loads shared again in either mode with the
// file's values; a .3ds save writes it once, and opens with one again.
TEST_F(Scene3dsTest, MeshesThatNameOneMaterialShareOneObject) {
  WriteFile(PathOf("grid.3ds"), Grid(3, "Grey"), {{"Grey", 0.25f, 0.5f, "GREY.PNG"}});
  auto root = Import(PathOf("grid.3ds"));
  ASSERT_TRUE(root);
  const SImportedMaterials scene = ImportedMaterials(root.get());
  ASSERT_EQ(scene.byName.size(), 1u);
  ASSERT_EQ(scene.byName.at("Grey").size(), 1u);
  EXPECT_TRUE(scene.allReferences);
  CMaterial* grey = *scene.byName.at("Grey").begin();
  EXPECT_EQ(RootMaterials(root.get()), std::set<CMaterial*>{grey});
  // The file keeps the colours as bytes (0.5 as 127/255).
  EXPECT_EQ(MaterialValues(grey), "0.4980 0.2471 1.0000 0.7500, 17.5000, 0.0000 0.0000 0.0000, GREY.PNG");
  for (CFrame* frame : Frames(root.get())) EXPECT_EQ(MeshOf(frame)->GetMaterialObject(0), grey) << frame->GetName();

  const std::string text = ExpectXFileHoldsEachMaterialOnce(root.get(), PathOf("grid.x"));
  EXPECT_EQ(Occurrences(text, "Material Grey \\{"), 1u);
  EXPECT_EQ(Occurrences(text, "\\{ Grey \\}"), 9u);

  ASSERT_TRUE(Export(root.get(), PathOf("again.3ds")));
  EXPECT_EQ(ReadFile(PathOf("again.3ds")).materials.size(), 1u);
  auto again = Import(PathOf("again.3ds"));
  ASSERT_TRUE(again);
  const SImportedMaterials reopened = ImportedMaterials(again.get());
  ASSERT_EQ(reopened.byName.size(), 1u);
  ASSERT_EQ(reopened.byName.at("Grey").size(), 1u);
  EXPECT_EQ(RootMaterials(again.get()).size(), 1u);
  EXPECT_EQ(MaterialValues(*reopened.byName.at("Grey").begin()), MaterialValues(grey));
}

// Groups that name a material the file lacks share its default stand-in,
// and the meshes without groups share one default material: neither is
// made again for each mesh.
TEST_F(Scene3dsTest, MissingAndDefaultMaterialsAreSharedToo) {
  SMeshPlan bare = Triangle("bare"), bare2 = Triangle("bare2", 2);
  WriteFile(PathOf("missing.3ds"), {Tetrahedron("a", "absent"), Tetrahedron("b", "absent"), bare, bare2});
  auto root = Import(PathOf("missing.3ds"));
  ASSERT_TRUE(root);
  const SImportedMaterials scene = ImportedMaterials(root.get());
  ASSERT_EQ(scene.byName.size(), 2u);
  EXPECT_EQ(scene.byName.at("absent").size(), 1u);
  EXPECT_EQ(scene.byName.at("default").size(), 1u);
  EXPECT_TRUE(scene.allReferences);
  EXPECT_EQ(RootMaterials(root.get()).size(), 2u);
}

// Every real file saved as a .x file holds each of its materials once.
TEST_F(Scene3dsTest, RealFilesSavedAsXFilesHoldEachMaterialOnce) {
  const auto files = tdstest::Real3dsFiles();
  if (files.empty()) GTEST_SKIP() << "no .3ds test data at " << tdstest::TestData();
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    auto root = Import(path.string());
    ASSERT_TRUE(root);
    const SImportedMaterials scene = ImportedMaterials(root.get());
    for (const auto& [name, objects] : scene.byName) EXPECT_EQ(objects.size(), 1u) << name;
    EXPECT_TRUE(scene.allReferences);
    EXPECT_EQ(RootMaterials(root.get()).size(), scene.byName.size());
    const std::string text = ExpectXFileHoldsEachMaterialOnce(root.get(), PathOf("saved.x"));
    // The jeep's seven meshes share one textured material.
    if (path.filename() == "jeep1.3ds") {
      EXPECT_EQ(Occurrences(text, "Material Material01 \\{"), 1u);
      EXPECT_EQ(Occurrences(text, "\\{ Material01 \\}"), 7u);
    }
  }
}

// A scene, written and read again, holds the same frames, meshes, corners,
// materials and tree.
void ExpectSameScene(CFrame* expectedRoot, CFrame* actualRoot) {
  const auto expected = Frames(expectedRoot), actual = Frames(actualRoot);
  std::map<std::string, CFrame*> byName;
  for (CFrame* frame : actual) byName[frame->GetName()] = frame;
  for (CFrame* frame : expected) {
    CDXMesh* mesh = MeshOf(frame);
    if (!mesh) continue;  // a frame without a mesh is not written
    SCOPED_TRACE(frame->GetName());
    ASSERT_TRUE(byName.count(frame->GetName()));
    CFrame* other = byName[frame->GetName()];
    EXPECT_EQ(ParentName(other, actualRoot), ParentName(frame, expectedRoot));
    CDXMesh* otherMesh = MeshOf(other);
    ASSERT_NE(otherMesh, nullptr);
    EXPECT_EQ(otherMesh->GetNumFaces(false), mesh->GetNumFaces(false));
    EXPECT_EQ(otherMesh->GetNumVertices(false), mesh->GetNumVertices(false));
    EXPECT_EQ(MaterialNames(otherMesh), MaterialNames(mesh));
    for (DWORD m = 0; m < std::min(mesh->GetMaterialsCount(), otherMesh->GetMaterialsCount()); ++m) {
      const D3DXMATERIAL &a = mesh->GetMaterials()[m], &b = otherMesh->GetMaterials()[m];
      EXPECT_NEAR(a.MatD3D.Diffuse.r, b.MatD3D.Diffuse.r, 1.0 / 255);  // a byte in the file
      EXPECT_NEAR(a.MatD3D.Diffuse.a, b.MatD3D.Diffuse.a, 1e-6);
      EXPECT_NEAR(a.MatD3D.Power, b.MatD3D.Power, 1e-4);
      EXPECT_EQ(std::string(a.pTextureFilename ? a.pTextureFilename : ""),
                std::string(b.pTextureFilename ? b.pTextureFilename : ""));
    }
    const auto cornersA = Corners(mesh), cornersB = Corners(otherMesh);
    ASSERT_EQ(cornersA.size(), cornersB.size());
    for (size_t i = 0; i < cornersA.size(); ++i)
      for (int k = 0; k < 5; ++k) ASSERT_NEAR(cornersA[i][k], cornersB[i][k], 1e-4) << "corner " << i;
  }
}

TEST_F(Scene3dsTest, RealFilesRoundTripThroughTheScene) {
  const auto files = tdstest::Real3dsFiles();
  if (files.empty()) GTEST_SKIP() << "no .3ds test data at " << tdstest::TestData();
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    auto first = Import(path.string());
    ASSERT_TRUE(first);
    const std::string written = PathOf("written.3ds");
    ASSERT_TRUE(Export(first.get(), written));
    auto second = Import(written);
    ASSERT_TRUE(second);
    ExpectSameScene(first.get(), second.get());
    // Another program's reader sees a node with a mesh for each of ours.
    if (other_readers::AssimpInstalled()) {
      const auto run = other_readers::RunAssimpInfo(written);
      EXPECT_EQ(run.status, 0) << run.output;
      const std::string tree = run.output.substr(std::min(run.output.find("Node hierarchy"), run.output.size()));
      size_t meshNodes = 0;
      for (size_t at = tree.find("(mesh "); at != std::string::npos; at = tree.find("(mesh ", at + 1)) ++meshNodes;
      size_t meshes = 0;
      for (CFrame* frame : Frames(first.get())) meshes += MeshOf(frame) != nullptr;
      EXPECT_EQ(meshNodes, meshes) << run.output;
    }
  }
  if (!other_readers::AssimpInstalled()) GTEST_SKIP() << other_readers::kNoAssimp;
}

// The box of every vertex below root, as another reader turns it: 3DS keeps
// y and z in the other order, and it makes the file's z its y and the file's
// y its -z.
std::pair<D3DXVECTOR3, D3DXVECTOR3> BoxAsReadElsewhere(CFrame* root) {
  D3DXVECTOR3 min(1e30f, 1e30f, 1e30f), max(-1e30f, -1e30f, -1e30f);
  for (CFrame* frame : Frames(root)) {
    CDXMesh* mesh = MeshOf(frame);
    if (!mesh) continue;
    for (const auto& c : Corners(mesh)) {
      const D3DXVECTOR3 p(c[0], c[1], -c[2]);
      min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
      max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
  }
  return {min, max};
}

D3DXVECTOR3 AssimpPoint(const std::string& output, const char* which) {
  std::smatch m;
  const std::string number = "(-?[0-9.]+)";
  if (!std::regex_search(output, m,
                         std::regex(std::string(which) + " point\\s+\\(" + number + " " + number + " " + number)))
    return {NAN, NAN, NAN};
  return {std::stof(m[1]), std::stof(m[2]), std::stof(m[3])};
}

TEST_F(Scene3dsTest, AnotherReaderFindsTheExportedMeshesWhereTheSceneHasThem) {
  if (!other_readers::AssimpInstalled()) GTEST_SKIP() << other_readers::kNoAssimp;
  // A chain of three meshes, and the real files.
  WriteFile(PathOf("chain.3ds"), {Triangle("a"), Triangle("b", 2), Triangle("c", 4)}, {},
            {{"a", ""}, {"b", "a"}, {"c", "b"}});
  std::vector<std::string> inputs = {PathOf("chain.3ds")};
  for (const auto& path : tdstest::Real3dsFiles()) inputs.push_back(path.string());
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    auto root = Import(input);
    ASSERT_TRUE(root);
    ASSERT_TRUE(Export(root.get(), PathOf("out.3ds")));
    const auto run = other_readers::RunAssimpInfo(PathOf("out.3ds"));
    ASSERT_EQ(run.status, 0) << run.output;
    const auto [min, max] = BoxAsReadElsewhere(root.get());
    const D3DXVECTOR3 readMin = AssimpPoint(run.output, "Minimum"), readMax = AssimpPoint(run.output, "Maximum");
    const D3DXVECTOR3 size = max - min;
    const float tolerance = 1e-4f * std::max(1.0f, D3DXVec3Length(&size));
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(readMin[k], min[k], tolerance) << "axis " << k;
      EXPECT_NEAR(readMax[k], max[k], tolerance) << "axis " << k;
    }
  }
}

TEST_F(Scene3dsTest, UnnamedMeshesGetNamesOfTheirOwnInTheFile) {
  WriteFile(PathOf("two.3ds"), {Tetrahedron("twin", "m"), Tetrahedron("twin2", "m")}, {{"m"}});
  auto root = Import(PathOf("two.3ds"));
  ASSERT_TRUE(root);
  // Names cut to ten characters that meet, and empty names, still make one
  // record each.
  MeshOf(Frames(root.get())[0])->SetName(const_cast<char*>("a_long_mesh_name_1"), false);
  MeshOf(Frames(root.get())[1])->SetName(const_cast<char*>("a_long_mesh_name_2"), false);
  ASSERT_TRUE(Export(root.get(), PathOf("back.3ds")));
  const SFileContent back = ReadFile(PathOf("back.3ds"));
  ASSERT_EQ(back.meshes.size(), 2u);
  EXPECT_EQ(back.meshes[0].name, "a_long_mes");
  EXPECT_TRUE(std::regex_match(back.meshes[1].name, std::regex("M_[0-9]{7}"))) << back.meshes[1].name;
}

// Three meshes in three frames, the middle one points without faces, loaded
// as Direct3D meshes and saved as .3ds: the two meshes of faces open again,
// and the save says, by name, the mesh that it left out; a save that writes
// every mesh says nothing.
TEST_F(Scene3dsTest, AMeshOfPointsWithoutFacesIsToldAsLeftOutAndTheOthersOpenAgain) {
  const auto mesh = [](const char* name, float x, bool faces) {
    std::string text = std::string(" Mesh ") + name + " {\n  3;\n  " + std::to_string(x) + ";0;0;,\n  " +
                       std::to_string(x + 1) + ";0;0;,\n  " + std::to_string(x) + ";1;0;;\n";
    return text + (faces ? "  1;\n  3;0,1,2;;\n }\n" : "  0;\n }\n");
  };
  const std::string xPath = PathOf("three.x");
  std::ofstream(xPath) << "xof 0303txt 0032\nFrame A {\n" << mesh("first", 0, true) << "}\nFrame B {\n"
                       << mesh("points", 5, false) << "}\nFrame C {\n" << mesh("last", 9, true) << "}\n";
  const BYTE loadDXMeshes = g_appOptions.bLoadDXMeshes;
  g_appOptions.bLoadDXMeshes = 1;
  auto root = NewRoot();
  CXFileDataList world;
  CXFile file;
  std::string folder = PathOf("");
  const bool loaded = file.LoadXfile(const_cast<char*>(xPath.c_str()), root.get(), world, folder.data(), nullptr);
  g_appOptions.bLoadDXMeshes = loadDXMeshes;
  ASSERT_TRUE(loaded) << file.GetFailureText();
  ASSERT_TRUE(Export(root.get(), PathOf("three.3ds"))) << Get3dsFailureText();
  const std::string leftOut = Get3dsLeftOutText();
  EXPECT_NE(leftOut.find("\"points\""), std::string::npos) << leftOut;
  EXPECT_EQ(leftOut.find("first"), std::string::npos) << leftOut;
  auto back = Import(PathOf("three.3ds"));
  ASSERT_TRUE(back);
  std::vector<std::string> names;
  for (CFrame* frame : Frames(back.get())) {
    names.emplace_back(frame->GetName());
    EXPECT_NE(MeshOf(frame), nullptr) << frame->GetName();
  }
  EXPECT_EQ(names, (std::vector<std::string>{"first", "last"}));
  ASSERT_TRUE(Export(back.get(), PathOf("again.3ds")));
  EXPECT_STREQ(Get3dsLeftOutText(), "");
}

TEST_F(Scene3dsTest, MaterialsOfOneNameWrittenUnlikeKeepTheirOwn) {
  WriteFile(PathOf("shared.3ds"), {Tetrahedron("a", "m"), Tetrahedron("b", "m"), Tetrahedron("c", "m")}, {{"m"}});
  auto root = Import(PathOf("shared.3ds"));
  ASSERT_TRUE(root);
  // The second mesh's copy of the material turns red.
  MeshOf(Frames(root.get())[1])->GetMaterials()[0].MatD3D.Diffuse.r = 1.0f;
  ASSERT_TRUE(Export(root.get(), PathOf("back.3ds")));
  const SFileContent back = ReadFile(PathOf("back.3ds"));
  ASSERT_EQ(back.meshes.size(), 3u);
  EXPECT_EQ(back.materials.size(), 2u);
  EXPECT_EQ(back.meshes[0].groups, std::vector<std::string>{"m"});
  EXPECT_EQ(back.meshes[2].groups, std::vector<std::string>{"m"});
  ASSERT_EQ(back.meshes[1].groups.size(), 1u);
  EXPECT_NE(back.meshes[1].groups[0], "m");
  EXPECT_FLOAT_EQ(back.materials.at(back.meshes[1].groups[0]).diffuse.r, 1.0f);
  EXPECT_NEAR(back.materials.at("m").diffuse.r, 0.5f, 1.0 / 255);
}

TEST_F(Scene3dsTest, ExportRefusesMeshesPastTheFormatsCounts) {
  for (DWORD vertices : {DWORD{65535}, DWORD{65536}}) {
    auto root = NewRoot();
    auto frame = std::make_unique<CFrame>();
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    frame->Initialize(&identity, const_cast<char*>("big"), CFrame::eDXMeshFrame, false);
    auto* mesh = new CDXMesh;
    ASSERT_TRUE(mesh->Initialize(const_cast<char*>("huge")));
    // A fan of triangles over all the vertices.
    std::vector<D3DVERTEX> v(vertices);
    for (DWORD i = 0; i < vertices; ++i)
      v[i] = {static_cast<float>(i % 256), static_cast<float>(i / 256), 0, 0, 0, 1, 0, 0};
    std::vector<DWORD> indices;
    for (DWORD i = 1; i + 1 < vertices; ++i) indices.insert(indices.end(), {0, i, i + 1});
    const DWORD faces = static_cast<DWORD>(indices.size() / 3);
    std::vector<DWORD> attributes(faces, 0);
    ASSERT_TRUE(mesh->ReplaceMeshFVF32(faces, vertices, sizeof(D3DVERTEX), D3DXMESH_SYSTEMMEM,
                                       D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, reinterpret_cast<BYTE*>(v.data()),
                                       indices.data(), attributes.data(), m_device.GetD3DDevice()));
    frame->AddChildObject(eOwnedChild, mesh, false);
    root->AddChildRenderFrame(eOwnedChild, frame.release(), false);
    const std::string path = PathOf("big" + std::to_string(vertices) + ".3ds");
    const bool saved = Export(root.get(), path);
    const std::string err = Get3dsFailureText();
    SCOPED_TRACE(vertices);
    EXPECT_EQ(saved, vertices <= 65535) << err;
    if (vertices > 65535) {
      EXPECT_NE(err.find("\"huge\""), std::string::npos) << err;
      EXPECT_FALSE(std::filesystem::exists(path));
    } else {
      const SFileContent back = ReadFile(path);
      ASSERT_EQ(back.meshes.size(), 1u);
      EXPECT_EQ(back.meshes[0].vertices, 65535u);
    }
  }
}

// The export's helper that centres a mesh record's axes: the identity
// rotation with the origin at the centre of the vertices' box. A missing
// mesh or one without vertices is refused through the scene's own toolkit
// errors, and the matrix stays as it was.
TEST_F(Scene3dsTest, CentringAMeshRecordPutsItsAxesAtTheCentreOfItsBox) {
  using Probe = int (*)(int);
  auto sceneErrors = reinterpret_cast<Probe>(dlsym(RTLD_DEFAULT, "qorscene_tdsProbe"));
  ASSERT_NE(sceneErrors, nullptr);
  tdsMesh mesh;
  mesh.vertexCount = 3;
  mesh.vertices = {{-1, 2, 0}, {3, 4, -2}, {1, 3, 6}};
  mesh.localMatrix[0] = 2;
  mesh.localMatrix[3] = 0.5f;
  sceneErrors(-1);
  tdsCenterMeshLocalMatrix(&mesh);
  EXPECT_EQ(std::vector<float>(std::begin(mesh.localMatrix), std::end(mesh.localMatrix)),
            (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 3, 2}));
  EXPECT_EQ(sceneErrors(0), 0);
  tdsMesh empty;
  empty.localMatrix[9] = 7;
  tdsCenterMeshLocalMatrix(nullptr);
  EXPECT_EQ(sceneErrors(0), 1);
  tdsCenterMeshLocalMatrix(&empty);
  EXPECT_EQ(sceneErrors(0), 2);
  EXPECT_EQ(empty.localMatrix[9], 7);
  sceneErrors(-1);
}

TEST_F(Scene3dsTest, WritesReplaceOnlyRegularFilesAndFollowLinks) {
  WriteFile(PathOf("in.3ds"), {Tetrahedron("t", "m")}, {{"m"}});
  auto root = Import(PathOf("in.3ds"));
  ASSERT_TRUE(root);
  std::filesystem::create_directory(PathOf("folder.3ds"));
  std::ofstream(PathOf("real.3ds")) << "old content";
  std::filesystem::create_symlink("real.3ds", PathOf("link.3ds"));
  EXPECT_FALSE(Export(root.get(), PathOf("folder.3ds")));
  EXPECT_NE(std::string(Get3dsFailureText()).find("not a regular file"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(PathOf("folder.3ds")));
  ASSERT_TRUE(Export(root.get(), PathOf("link.3ds")));
  EXPECT_TRUE(std::filesystem::is_symlink(PathOf("link.3ds")));
  EXPECT_EQ(ReadFile(PathOf("real.3ds")).meshes.size(), 1u);
  // A file duplicated onto itself keeps its content.
  ASSERT_TRUE(
      Duplicate3dsFile(const_cast<char*>(PathOf("in.3ds").c_str()), const_cast<char*>(PathOf("in.3ds").c_str())));
  EXPECT_EQ(ReadFile(PathOf("in.3ds")).meshes.size(), 1u);
  // Nothing partial is left beside the targets.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_)) ++files;
  EXPECT_EQ(files, 4u);
}

TEST_F(Scene3dsTest, DuplicateCopiesMeshesMaterialsAndNodes) {
  const auto files = tdstest::Real3dsFiles();
  if (files.empty()) GTEST_SKIP() << "no .3ds test data at " << tdstest::TestData();
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    const std::string copy = PathOf("copy.3ds");
    ASSERT_TRUE(Duplicate3dsFile(const_cast<char*>(path.c_str()), const_cast<char*>(copy.c_str())));
    const SFileContent original = ReadFile(path.string()), duplicate = ReadFile(copy);
    ASSERT_EQ(duplicate.meshes.size(), original.meshes.size());
    for (size_t i = 0; i < original.meshes.size(); ++i) {
      EXPECT_EQ(duplicate.meshes[i].name, original.meshes[i].name);
      EXPECT_EQ(duplicate.meshes[i].faces, original.meshes[i].faces);
      EXPECT_EQ(duplicate.meshes[i].groups, original.meshes[i].groups);
    }
    EXPECT_EQ(duplicate.materials.size(), original.materials.size());
    // Object nodes are copied; a parent of another kind (a camera, a
    // dummy) is not, and its children lose it.
    std::map<std::string, std::string> kept;
    for (const auto& [node, parent] : original.parents) kept[node] = original.nodes.count(parent) ? parent : "";
    EXPECT_EQ(duplicate.parents, kept);
  }
  EXPECT_FALSE(
      Duplicate3dsFile(const_cast<char*>(PathOf("missing.3ds").c_str()), const_cast<char*>(PathOf("out.3ds").c_str())));
}

// Two threads other than the main one, which only tries the toolkit.
TEST_F(Scene3dsTest, ImportsOnTwoThreadsAtOnceBothSucceed) {
  WriteFile(PathOf("a.3ds"), {Tetrahedron("a", "m"), Tetrahedron("b", "m")}, {{"m", 0.5f}});
  auto first = NewRoot(), second = NewRoot();
  bool firstDone = false, secondDone = false;
  const std::string path = PathOf("a.3ds");
  std::thread other(
      [&] { secondDone = Import3dsFile(const_cast<char*>(path.c_str()), nullptr, second.get(), nullptr); });
  std::thread([&] {
    firstDone = Export(first.get(), PathOf("empty.3ds")) &&
                Import3dsFile(const_cast<char*>(path.c_str()), nullptr, first.get(), nullptr);
  }).join();
  other.join();
  EXPECT_TRUE(firstDone);
  EXPECT_TRUE(secondDone);
  EXPECT_EQ(Frames(first.get()).size(), 2u);
  EXPECT_EQ(Frames(second.get()).size(), 2u);
}

// A job whose body the test gives, run on the job's thread as a job's body.
class CToolkitJob : public CDXThread {
 public:
  explicit CToolkitJob(std::function<bool(CDXThread*)> body) : m_body(std::move(body)) {}
  BOOL InitInstance() override {
    return RunJob([this] { return m_body(this); }, nullptr);
  }

 private:
  std::function<bool(CDXThread*)> m_body;
};

// Gives back the held key's pause if the closing has not ended within half
// a minute, so that a job that waits past its stop fails the test instead of
// hanging it: the pause given back lets the other job end and let go of the
// toolkit.
class CClosingWatchdog {
 public:
  explicit CClosingWatchdog(std::function<void()> giveBack)
      : m_thread([this, giveBack = std::move(giveBack)] {
          if (WaitForSingleObject(m_done, 30000) != WAIT_TIMEOUT) return;
          m_fired = true;
          giveBack();
        }) {}
  ~CClosingWatchdog() { Finish(); }
  CClosingWatchdog(const CClosingWatchdog&) = delete;
  CClosingWatchdog& operator=(const CClosingWatchdog&) = delete;

  // Whether the pause had to be given back.
  bool Finish() {
    if (m_thread.joinable()) {
      SetEvent(m_done);
      m_thread.join();
      CloseHandle(m_done);
    }
    return m_fired;
  }

 private:
  HANDLE m_done = CreateEventA(NULL, TRUE, FALSE, NULL);
  std::atomic<bool> m_fired{false};
  std::thread m_thread;
};

// A key held over a document's 3D view pauses every job of the process. A
// job of document A paused inside an import or an export holds the .3ds
// toolkit; a job of document B that needs the toolkit meanwhile ends when
// B closes (its threads manager stops it and waits for it, on the thread
// that alone gives A's pause back), and A stays paused, and ends with its
// work once the key is let go.
TEST_F(Scene3dsTest, AJobWaitingForTheToolkitThatAPausedJobOfAnotherDocumentHoldsEndsWhenItsDocumentCloses) {
  WriteFile(PathOf("a.3ds"), {Tetrahedron("a", "m"), Tetrahedron("b", "m")}, {{"m"}});
  const std::string source = PathOf("a.3ds");
  char* const path = const_cast<char*>(source.c_str());
  std::unique_ptr<CFrame> exported = Import(source), second = Import(source);
  ASSERT_TRUE(exported && second);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  tdsDatabase* database = NewDatabase(TDS_MESH_FILE);
  const std::string outA = PathOf("a_out.3ds"), outB = PathOf("b_out.3ds");
  // The roads of A, each paused at its first pause point, and of B, which
  // waits for the toolkit copy that A holds there, and B's reason when it is
  // stopped (the scene's records tell none).
  const struct {
    const char* what;
    std::function<bool(CDXThread*, CFrame*)> a;
    std::function<bool(CDXThread*)> b;
    const char* why;
  } cases[] = {
      {"an import beside an import",
       [&](CDXThread* job, CFrame* root) { return Import3dsFile(path, nullptr, root, job); },
       [&](CDXThread* job) {
         auto root = NewRoot();
         return Import3dsFile(path, nullptr, root.get(), job);
       },
       "Info: Requested to exit the thread."},
      {"an export beside an export",
       [&](CDXThread* job, CFrame*) {
         return SaveFrameIn3dsFile(exported.get(), const_cast<char*>(outA.c_str()), job);
       },
       [&](CDXThread* job) { return SaveFrameIn3dsFile(second.get(), const_cast<char*>(outB.c_str()), job); },
       "Info: Requested to exit the thread."},
      {"an export beside the scene's records of a frame",
       [&](CDXThread* job, CFrame*) {
         return SaveFrameIn3dsFile(exported.get(), const_cast<char*>(outA.c_str()), job);
       },
       [&](CDXThread* job) {
         return second->SaveIn3dsDatabase(database, nullptr, &identity, second->GetCenterFS(), job);
       },
       ""},
  };
  constexpr UINT kKey = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // What the jobs' bodies use outlives the two documents, whose ends stop
    // and wait for their jobs.
    auto rootA = NewRoot();
    std::atomic<bool> doneA{false}, doneB{true};
    std::string whyB;
    HANDLE entering = CreateEventA(NULL, TRUE, FALSE, NULL);
    CThreadsManager documentA, documentB;
    ASSERT_TRUE(documentA.Initialize());
    ASSERT_TRUE(documentB.Initialize());
    documentA.PauseThreadsForInput(kKey);

    auto* jobA = new CToolkitJob([&](CDXThread* job) { return doneA = c.a(job, rootA.get()); });
    documentA.GetThreadList()->AddHead(jobA);
    ASSERT_TRUE(jobA->CreateThread(CREATE_SUSPENDED));
    test_support::CWaitingWatch watchA(jobA->m_nThreadID);
    jobA->ResumeThread();
    // Paused: its wait is one for the playing event, which any thread sets.
    ASSERT_TRUE(test_support::CWatchedRoad::PollUntil([&] { return watchA.WaitsFor(0); }));

    auto* jobB = new CToolkitJob([&](CDXThread* job) {
      SetEvent(entering);
      doneB = c.b(job);
      whyB = Get3dsFailureText();
      return doneB.load();
    });
    documentB.GetThreadList()->AddHead(jobB);
    ASSERT_TRUE(jobB->CreateThread());
    ASSERT_EQ(WaitForSingleObject(entering, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));

    // B closes: its jobs are told to stop and waited for.
    {
      CClosingWatchdog watchdog([&] { documentA.PlayThreadsForInput(kKey); });
      documentB.GiveUpPauses();
      documentB.DestroyThreadsList();
      EXPECT_FALSE(watchdog.Finish()) << "B's job ended only once A's pause was given back";
    }
    EXPECT_FALSE(doneB);
    EXPECT_EQ(whyB, c.why);
    // A waits at its pause point still.
    EXPECT_EQ(WaitForSingleObject(jobA->m_hThread, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(watchA.WaitsFor(0));

    documentA.PlayThreadsForInput(kKey);
    ASSERT_EQ(WaitForSingleObject(jobA->m_hThread, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(doneA);
    CloseHandle(entering);
  }
}

// A .3ds file as other programs write it, made byte by byte: a triangle for
// each name, and object nodes that hang each one below the one before.
std::vector<std::uint8_t> FileOfNamedTriangles(const std::vector<std::string>& names) {
  using tdstest::Bytes;
  using tdstest::Chunk;
  Bytes objects, nodes;
  objects.add(Chunk(0x3D3E, Bytes{}.u32(3)));
  for (std::size_t i = 0; i < names.size(); ++i) {
    const float x = 2.0f * static_cast<float>(i);
    const Bytes points = Bytes{}.u16(3).f32(x).f32(0).f32(0).f32(x + 1).f32(0).f32(0).f32(x).f32(1).f32(0);
    const Bytes faces = Bytes{}.u16(1).u16(0).u16(1).u16(2).u16(7);
    objects.add(Chunk(0x4000, Bytes{}.str(names[i]).add(Chunk(0x4100, Bytes{}.add(Chunk(0x4110, points)).add(
                                                                            Chunk(0x4120, faces))))));
    const auto parent = static_cast<std::uint16_t>(i == 0 ? 0xFFFF : i - 1);
    nodes.add(Chunk(0xB002, Bytes{}
                                .add(Chunk(0xB030, Bytes{}.u16(static_cast<std::uint16_t>(i))))
                                .add(Chunk(0xB010, Bytes{}.str(names[i]).u16(0).u16(0).u16(parent)))));
  }
  return Chunk(0x4D4D, Bytes{}
                           .add(Chunk(0x0002, Bytes{}.u32(3)))
                           .add(Chunk(0x3D3D, objects))
                           .add(Chunk(0xB000, nodes)))
      .data;
}

TEST_F(Scene3dsTest, NamesLongerThanTheRecordsHoldAreCutAndMadeUnique) {
  const std::string long64 = "Object_with_a_name_of_sixty_four_characters_as_exporters_write_A";
  ASSERT_EQ(long64.size(), 64u);
  const struct {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::string> expected;  // a name ending in "*" stands for its start and 7 digits
  } cases[] = {
      {"11 characters", {"HORSE_L_Mat", "Body"}, {"HORSE_L_Ma", "Body"}},
      {"16 characters", {"HORSE_L_Material", "HORSE_R_Material"}, {"HORSE_L_Ma", "HORSE_R_Ma"}},
      {"64 characters, alike in their first ten", {long64, long64 + "2"}, {"Object_wit", "Obj*"}},
      {"a cut name that another object has whole", {"ABCDEFGHIJ", "ABCDEFGHIJK"}, {"ABCDEFGHIJ", "ABC*"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(PathOf("long.3ds"), FileOfNamedTriangles(c.names));
    auto root = Import(PathOf("long.3ds"));
    ASSERT_TRUE(root);
    const std::vector<CFrame*> frames = Frames(root.get());
    ASSERT_EQ(frames.size(), c.names.size());
    const auto named = [](const std::string& name, const std::string& expected) {
      if (expected.back() != '*') return name == expected;
      return std::regex_match(name, std::regex(expected.substr(0, expected.size() - 1) + "[0-9]{7}"));
    };
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const std::string name = frames[i]->GetName();
      EXPECT_TRUE(named(name, c.expected[i])) << name;
      EXPECT_NE(MeshOf(frames[i]), nullptr) << name;
      // The nodes keep the tree: each below the one before.
      EXPECT_EQ(frames[i]->GetParentRenderFrame(), i == 0 ? root.get() : frames[i - 1]) << name;
    }
    // A copy of the file holds the names made the same way.
    ASSERT_TRUE(Duplicate3dsFile(const_cast<char*>(PathOf("long.3ds").c_str()),
                                 const_cast<char*>(PathOf("copy.3ds").c_str())));
    const SFileContent copy = ReadFile(PathOf("copy.3ds"));
    ASSERT_EQ(copy.meshes.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_TRUE(named(copy.meshes[i].name, c.expected[i]));
  }
}

TEST_F(Scene3dsTest, ANameWithoutItsEndInItsChunkIsRefused) {
  using tdstest::Bytes;
  using tdstest::Chunk;
  // A long name whose terminating zero is missing: the chunk ends first.
  Bytes letters;
  for (char c : std::string(64, 'N')) letters.u8(static_cast<std::uint8_t>(c));
  WriteBytes(PathOf("unterminated.3ds"), Chunk(0x4D4D, Chunk(0x3D3D, Chunk(0x4000, letters))).data);
  auto root = NewRoot();
  EXPECT_FALSE(Import3dsFile(const_cast<char*>(PathOf("unterminated.3ds").c_str()), nullptr, root.get(), nullptr));
  EXPECT_EQ(std::string(Get3dsFailureText()),
            "Error: The file does not open as a .3ds file: a chunk inside it is damaged or cut short.");
  EXPECT_TRUE(Frames(root.get()).empty());
}

}  // namespace
