// Loading .x files: every real file, the malformed ones, where top-level
// objects go, references, the material-count correction and a stopped load.
#include <dx_doc.h>
#include <dx_thread.h>
#include <dxmesh.h>
#include <geo_mesh.h>
#include <threads_manager.h>
#include <xfiletemplates.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "trace_log_file.h"
#include "xfile_model.h"
#include "xfile_test_support.h"

using namespace xfile_test;

namespace {

class XFileLoadTest : public XFileTest {};

class XFileRealFileTest : public XFileTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(XFileRealFileTest, LoadsEveryFrameMeshVertexAndFace) {
  const std::string path = TestData(GetParam());
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not there";
  auto root = NewRoot();
  CXFileDataList world;
  CString failure;
  ASSERT_TRUE(Load(path, root.get(), world, &failure)) << failure;
  EXPECT_TRUE(failure.IsEmpty());
  EXPECT_EQ(CountTree(root.get()), CountFileContent(path));
}

INSTANTIATE_TEST_SUITE_P(RealFiles, XFileRealFileTest,
                         ::testing::Values("test_cube_text.x", "test_cube_binary.x", "test_cube_compressed.x",
                                           "fromtruespace_bin32.x", "test.x", "kwxport_test_cubewithvcolors.x",
                                           "anim_test.x", "BCN_Epileptic.X", "Testwuson.X", "SSR06_model.x",
                                           "stand.x", "track.x"));

TEST_F(XFileLoadTest, MalformedFilesFailWithAMessageAndLeaveNothingAttached) {
  for (const char* name : {"malformed/empty.x", "malformed/OV_GetNextToken.x", "malformed/malformed_skinweights_oob.x"}) {
    SCOPED_TRACE(name);
    const std::string path = TestData(name);
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not there";
    auto root = NewRoot();
    CXFileDataList world;
    CString failure;
    EXPECT_FALSE(Load(path, root.get(), world, &failure));
    EXPECT_FALSE(failure.IsEmpty());
    EXPECT_TRUE(Received(root.get()).empty());
    EXPECT_EQ(world.GetCount(), 0);
  }
}

// The loader says what is wrong in words. The trace log has the line of the
// status bar, "Failed to load the file: " and the words, followed by the
// reader's code when it gave one (" (error <code>)."; an object that does not
// fit has none), which the words leave out.
TEST_F(XFileLoadTest, ARefusedFilesLineInTheTraceLogHasTheWordsThenTheReadersCode) {
  CTraceLogFile log(Temporary("trace.log"));
  const struct {
    const char* name;
    std::string text;
    const char* code;
  } cases[] = {
      {"cut.x", "xof 0303txt 0032\nFrame A {\n Mesh m { 3; 0;0;0;, 1;0;", " (error DXFILEERR_PARSEERROR)."},
      {"empty.x", "", " (error DXFILEERR_BADFILETYPE)."},
      {"count.x", "xof 0303txt 0032\nMesh M {\n 4294967295;\n 1.0;2.0;3.0;;\n 0;;\n}\n",
       " (error DXFILEERR_BADARRAYSIZE)."},
      {"misfit.x", "xof 0303txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,7;; }\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(log.Restart());
    auto root = NewRoot();
    CXFileDataList world;
    CString failure;
    EXPECT_FALSE(Load(WriteText(c.name, c.text), root.get(), world, &failure));
    EXPECT_EQ(std::string(failure).find("DXFILEERR"), std::string::npos) << failure;
    ASSERT_FALSE(failure.IsEmpty());
    EXPECT_EQ(log.Written(), "\nFailed to load the file: " + std::string(failure) + c.code);
  }
}

TEST_F(XFileLoadTest, AFailureAfterSomeObjectsTakesThemBack) {
  // The second mesh names a vertex it does not have: the frame and the
  // material read before it go too.
  const std::string path = WriteText("half.x",
                                     "xof 0303txt 0032\n"
                                     "Material Red { 1;0;0;1;; 1; 0;0;0;; 0;0;0;; }\n"
                                     "Frame Good { Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; } }\n"
                                     "Mesh Bad { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,7;; }\n");
  auto root = NewRoot();
  CXFileDataList world;
  CString failure;
  EXPECT_FALSE(Load(path, root.get(), world, &failure));
  EXPECT_FALSE(failure.IsEmpty());
  EXPECT_TRUE(Received(root.get()).empty());
  EXPECT_EQ(world.GetCount(), 0);
  EXPECT_EQ(root->GetActiveVerticesCount(false), 0u);
}

TEST_F(XFileLoadTest, AFailureNamesTheObjectThatDoesNotFit) {
  const std::string triangle = "Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,";
  struct {
    std::string text;
    const char* failure;
  } cases[] = {
      {triangle + "7;; }", "Error: The Mesh data object M could not be read."},
      {triangle + "2;; MeshNormals { 1; 0;0;1;; 1; 3;0,0,5;; } }",
       "Error: The MeshNormals data object without a name could not be read."},
      // Missing materials get the default, but not without bound.
      {triangle + "2;; MeshMaterialList { 4000000000; 1; 3999999999;; } }",
       "Error: A mesh material list names more than 65535 materials and lacks some of them."},
      {triangle + "2;; MeshMaterialList { 1; 1; 4294967295;; } }",
       "Error: A mesh material list names more than 65535 materials and lacks some of them."},
      {triangle + "2;; MeshTextureCoords { 4; 0;0;, 1;0;, 1;1;, 0;1;; } }",
       "Error: The mesh M does not fit its materials, normals, texture coordinates or colours."},
      // A scale key of four values: its type holds three.
      {"AnimationSet S { Animation A { AnimationKey K { 1;1;0;4;1,0,0,0;;; } } }",
       "Error: The AnimationKey data object K could not be read."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto root = NewRoot();
    CXFileDataList world;
    CString failure;
    EXPECT_FALSE(Load(WriteText("misfit.x", "xof 0303txt 0032\n" + c.text + "\n"), root.get(), world, &failure));
    EXPECT_STREQ(failure, c.failure);
    EXPECT_TRUE(Received(root.get()).empty());
  }
}

// Meshes that hold less than their counts could: fewer texture pairs than
// vertices, a face of two corners, faces naming more materials than the list
// claims (which the materials that follow hold), no faces at all, no
// vertices either (with normals and texture coordinates of none). Each loads,
// as X-file meshes and as Direct3D meshes. An X-file mesh without faces and
// without a material list was refused as one that "does not fit its
// materials, normals, texture coordinates or colours": its one group asked
// the device for an index buffer of no indices; one without vertices "could
// not be read": it asked for a vertex buffer of no bytes.
TEST_F(XFileLoadTest, MeshesShortOfWhatTheirCountsCouldHoldLoad) {
  const struct {
    const char* fixture;
    DWORD faces, triangles, materials;
  } cases[] = {
      {"mesh_quad_three_texture_pairs.x", 1, 2, 1},
      {"mesh_two_corner_face.x", 2, 1, 1},
      {"mesh_three_materials_two_claimed.x", 3, 3, 3},
      {"mesh_without_faces.x", 0, 0, 1},
      {"mesh_without_vertices.x", 0, 0, 1},
  };
  for (const BYTE dxMeshes : {0, 1}) {
    g_appOptions.bLoadDXMeshes = dxMeshes;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.fixture) + (dxMeshes ? " as Direct3D meshes" : ""));
      auto root = NewRoot();
      CXFileDataList world;
      CString failure;
      ASSERT_TRUE(Load(Fixture(c.fixture), root.get(), world, &failure)) << failure;
      ASSERT_EQ(Received(root.get()).size(), 1u);
      CXFileDataObject* object = Received(root.get())[0];
      EXPECT_EQ(root->GetActiveTrianglesCount(false), dxMeshes ? c.triangles : 0u);
      if (dxMeshes) {
        ASSERT_TRUE(IsBaseMeshOfType(object, eBaseMeshTypeDXMesh));
        auto* mesh = static_cast<CDXMesh*>(object);
        EXPECT_EQ(mesh->GetNumFaces(false), c.triangles);
        if (c.materials > 1) {
          EXPECT_EQ(mesh->GetMaterialsCount(), c.materials);
        }
        continue;
      }
      ASSERT_TRUE(object->IsATemplateGUID(&TID_D3DRMMesh));
      auto* mesh = static_cast<CMesh*>(object);
      EXPECT_EQ(mesh->GetFacesCount(), c.faces);
      EXPECT_EQ(mesh->GetMaterialsCount(), c.materials);
      ASSERT_EQ(mesh->GetMeshVerticesGroupCount(), c.materials);
      DWORD indices = 0;
      for (DWORD m = 0; m < c.materials; ++m) {
        EXPECT_EQ(mesh->GetMeshVerticesGroup()[m].GetMaterial(), mesh->GetMaterials()[m]);
        indices += mesh->GetMeshVerticesGroup()[m].GetIndicesCount();
      }
      EXPECT_EQ(indices, 3 * c.triangles);
    }
  }
  // Vertex i has pair i; the vertex past the last pair has (0, 0).
  g_appOptions.bLoadDXMeshes = 0;
  auto root = NewRoot();
  CXFileDataList world;
  ASSERT_TRUE(Load(Fixture("mesh_quad_three_texture_pairs.x"), root.get(), world));
  const std::vector<D3DVERTEX> vertices = ReadVertices(static_cast<CMesh*>(Received(root.get())[0])->GetVertexBuffer());
  ASSERT_EQ(vertices.size(), 4u);
  const float pairs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(vertices[i].tu, pairs[i][0]) << i;
    EXPECT_EQ(vertices[i].tv, pairs[i][1]) << i;
  }
  // The strip's faces name red, green and blue: the list's three materials.
  ASSERT_TRUE(Load(Fixture("mesh_three_materials_two_claimed.x"), root.get(), world));
  auto* strip = static_cast<CMesh*>(Received(root.get())[1]);
  ASSERT_EQ(strip->GetMaterialsCount(), 3u);
  EXPECT_STREQ(strip->GetMaterials()[2]->GetName(), "blue");
  EXPECT_EQ(strip->GetMeshMaterialList()->GetMaterialsCount(), 3u);
}

// An enumeration that fails a number of times, then has no more objects.
class CFailingEnumeration : public IDirectXFileEnumObject {
 public:
  explicit CFailingEnumeration(int failures) : m_failures(failures) {}
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetNextDataObject(LPDIRECTXFILEDATA* data) override {
    *data = nullptr;
    if (m_failures == 0) return DXFILEERR_NOMOREOBJECTS;
    --m_failures;
    return DXFILEERR_PARSEERROR;
  }
  HRESULT GetDataObjectById(REFGUID, LPDIRECTXFILEDATA*) override { return DXFILEERR_NOTFOUND; }
  HRESULT GetDataObjectByName(LPCSTR, LPDIRECTXFILEDATA*) override { return DXFILEERR_NOTFOUND; }
  int Left() const { return m_failures; }

 private:
  int m_failures;
};

// Failed enumerations of top-level objects are counted for the process, not
// for one load: once nine were skipped, the next load's first failure fails
// it, and so does every later load's. A load that meets none is not touched.
TEST_F(XFileLoadTest, FailedTopLevelEnumerationsAreCountedForTheProcess) {
  const int before = CXFile::GetFailedTopLevelEnumerationsCount();
  ASSERT_LE(before, 9);
  IDirectXFileData* data = nullptr;
  CFailingEnumeration skipped(9 - before);
  EXPECT_EQ(CXFile::GetNextTopLevelObject(&skipped, &data), DXFILEERR_NOMOREOBJECTS);
  EXPECT_EQ(skipped.Left(), 0);
  EXPECT_EQ(CXFile::GetFailedTopLevelEnumerationsCount(), 9);
  for (int load = 0; load < 2; ++load) {
    CFailingEnumeration failing(2);
    EXPECT_EQ(CXFile::GetNextTopLevelObject(&failing, &data), DXFILEERR_PARSEERROR);
    EXPECT_EQ(failing.Left(), 1);
    EXPECT_EQ(CXFile::GetFailedTopLevelEnumerationsCount(), 10);
  }
  CFailingEnumeration sound(0);
  EXPECT_EQ(CXFile::GetNextTopLevelObject(&sound, &data), DXFILEERR_NOMOREOBJECTS);
  auto root = NewRoot();
  CXFileDataList world;
  EXPECT_TRUE(Load(Fixture("mesh_cube_two_materials.x"), root.get(), world));
  EXPECT_EQ(Received(root.get()).size(), 1u);
}

TEST_F(XFileLoadTest, AFolderIsNoFileToLoad) {
  const std::string folder = Temporary("folder.x");
  std::filesystem::create_directory(folder);
  auto root = NewRoot();
  CXFileDataList world;
  CString failure;
  EXPECT_FALSE(Load(folder, root.get(), world, &failure));
  EXPECT_EQ(std::string(failure), "Error: " + folder + " is a folder, not a file.");
  EXPECT_TRUE(Received(root.get()).empty());

  // The file API alone refuses it too, with everything it read freed.
  IDirectXFile* file = nullptr;
  ASSERT_EQ(DirectXFileCreate(&file), DXFILE_OK);
  ASSERT_EQ(RegisterXFileTemplates(file), DXFILE_OK);
  IDirectXFileEnumObject* enumObject = nullptr;
  EXPECT_EQ(file->CreateEnumObject(const_cast<char*>(folder.c_str()), DXFILELOAD_FROMFILE, &enumObject),
            DXFILEERR_BADFILETYPE);
  EXPECT_EQ(enumObject, nullptr);
  file->Release();
}

// The window's import reads a .x file while it makes the document's window;
// the load then takes what was read, and must end as a load on its own does.
TEST_F(XFileLoadTest, AFileReadAheadLoadsAsItsOwnLoadDoes) {
  const std::string one = WriteText("one.x", "xof 0303txt 0032\n"
                                             "Frame F { Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; } }\n");
  const std::string two = WriteText("two.x", "xof 0303txt 0032\n"
                                             "Mesh A { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n"
                                             "Mesh B { 4; 0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;; 2; 3;0,1,2;, 3;1,3,2;; }\n");
  const std::string bad = WriteText("bad.x", "xof 0303txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,7;; }\n");
  const std::string pipe = Temporary("pipe.x");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // What each gives loaded on its own.
  auto alone = [&](const std::string& path) {
    auto root = NewRoot();
    CXFileDataList world;
    CString failure;
    const bool loaded = Load(path, root.get(), world, &failure);
    return std::tuple(loaded, std::string(failure), CountTree(root.get()));
  };
  for (const std::string& path : {one, bad, pipe}) {
    SCOPED_TRACE(path);
    const auto expected = alone(path);
    CXFile::ReadAhead(path.c_str());
    EXPECT_TRUE(CXFile::ReadingAhead(path.c_str()));
    EXPECT_EQ(alone(path), expected);
    EXPECT_FALSE(CXFile::ReadingAhead(path.c_str()));
  }

  // Two imports one after the other (files dropped together): while the
  // first is read ahead the second reads its own, and a load of another
  // file leaves a read-ahead that has not ended for its own load.
  const auto expectedOne = alone(one), expectedTwo = alone(two);
  EXPECT_EQ(std::get<2>(expectedTwo).meshes, 2u);
  CXFile::ReadAhead(one.c_str());
  CXFile::ReadAhead(two.c_str());
  EXPECT_NE(CXFile::ReadingAhead(one.c_str()), CXFile::ReadingAhead(two.c_str()));
  EXPECT_EQ(alone(two), expectedTwo);
  EXPECT_EQ(alone(one), expectedOne);
  EXPECT_FALSE(CXFile::ReadingAhead(one.c_str()));
  EXPECT_FALSE(CXFile::ReadingAhead(two.c_str()));

  // A file that changes after it was read ahead loads as it is now.
  CXFile::ReadAhead(one.c_str());
  std::filesystem::copy_file(two, one, std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(alone(one), expectedTwo);

  // Dropped, nothing waits.
  CXFile::ReadAhead(one.c_str());
  CXFile::DropReadAhead();
  EXPECT_FALSE(CXFile::ReadingAhead(one.c_str()));
}

TEST_F(XFileLoadTest, TopLevelObjectsGoBelowTheFrameOrIntoTheWorld) {
  const std::string path = WriteText("placement.x",
                                     "xof 0303txt 0032\n"
                                     "template Foreign { <6A0E1C1E-0B2B-4C3D-8E4F-5A6B7C8D9E0F> DWORD n; [...] }\n"
                                     "Header { 1; 0; 1; }\n"
                                     "Material Loose { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }\n"
                                     "Foreign Skipped { 1; Frame Inside { } }\n"
                                     "Mesh Lone { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n"
                                     "Frame Top { }\n"
                                     "AnimationSet Moves { }\n");
  auto root = NewRoot();
  CXFileDataList world;
  ASSERT_TRUE(Load(path, root.get(), world));

  std::vector<std::string> below;
  for (CXFileDataObject* object : Received(root.get())) below.push_back(object->GetName());
  EXPECT_EQ(below, (std::vector<std::string>{"Lone", "Top", "Moves"}));
  ASSERT_EQ(world.GetCount(), 1);
  POSITION pos = world.GetHeadPosition();
  EXPECT_STREQ(world.GetNext(pos)->GetName(), "Loose");
}

TEST_F(XFileLoadTest, ReferencesBindToObjectsReadBeforeThemByNameOnly) {
  // Earlier: bound to that very object. Later: dropped. Unnamed target
  // (reached by its identifier): dropped, not bound to the first unnamed
  // material. Absent from the file: dropped.
  const std::string path = WriteText("references.x",
                                     "xof 0303txt 0032\n"
                                     "Material { 0;1;0;1;; 0; 0;0;0;; 0;0;0;; }\n"
                                     "Material { <11111111-2222-3333-4444-555555555555> 0;0;1;1;; 0; 0;0;0;; 0;0;0;; }\n"
                                     "Material Early { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; }\n"
                                     "Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
                                     " MeshMaterialList { 4; 1; 0;;\n"
                                     "  { Early } { Late } { <11111111-2222-3333-4444-555555555555> } { Nowhere } } }\n"
                                     "Material Late { 1;1;0;1;; 0; 0;0;0;; 0;0;0;; }\n");
  auto root = NewRoot();
  CXFileDataList world;
  ASSERT_TRUE(Load(path, root.get(), world));
  POSITION pos = world.GetHeadPosition();
  world.GetNext(pos);
  world.GetNext(pos);
  CXFileDataObject* early = world.GetNext(pos);
  ASSERT_STREQ(early->GetName(), "Early");

  auto* mesh = static_cast<CMesh*>(Received(root.get()).at(0));
  CMeshMaterialList* list = mesh->GetMeshMaterialList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetChildObjectList().GetCount(), 1);
  CChildObject* entry = list->GetChildObjectList().GetHead();
  EXPECT_TRUE(entry->IsReference());
  EXPECT_EQ(entry->GetXfileDataObject(), early);
  // The list's count follows its entries.
  EXPECT_EQ(list->GetMaterialsCount(), 1u);
}

// The object of that name below root, through owned entries.
CXFileDataObject* FindOwned(CXFileDataObject* root, const char* name) {
  CChildObjectList& children = root->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CChildObject* entry = children.GetNext(pos);
    CXFileDataObject* object = entry->GetXfileDataObject();
    if (entry->IsReference() || !object) continue;
    if (object->GetName() && std::strcmp(object->GetName(), name) == 0) return object;
    if (CXFileDataObject* found = FindOwned(object, name)) return found;
  }
  return nullptr;
}

// The objects that object's entries refer to.
std::vector<CXFileDataObject*> ReferencedBy(CXFileDataObject* object) {
  std::vector<CXFileDataObject*> referenced;
  CChildObjectList& children = object->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CChildObject* entry = children.GetNext(pos);
    if (entry->IsReference()) referenced.push_back(entry->GetXfileDataObject());
  }
  return referenced;
}

TEST_F(XFileLoadTest, AReferenceToAnObjectThatHoldsItIsDroppedAndTheRestLoads) {
  const std::string triangle = "3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;";
  struct {
    std::string text;
    const char* referring;  // the object whose reference is dropped
    SCounts counts;
  } cases[] = {
      {"Frame A {\n  { A }\n}\n", "A", {1, 0, 0, 0}},
      {"Frame A { Frame B { { A } } }\n", "B", {2, 0, 0, 0}},
      {"Frame A { Frame B { Frame C { { A } } } }\n", "C", {3, 0, 0, 0}},
      {"Frame A { Frame B { Frame C { { B } } } }\n", "C", {3, 0, 0, 0}},
      {"Frame A { Mesh M { " + triangle + " MeshMaterialList { 1; 1; 0;;\n"
       "  Material Red { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; { A } } } } }\n",
       "Red", {1, 1, 3, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto root = NewRoot();
    CXFileDataList world;
    CString failure;
    ASSERT_TRUE(Load(WriteText("holder.x", "xof 0303txt 0032\n" + c.text), root.get(), world, &failure)) << failure;
    CXFileDataObject* referring = FindOwned(root.get(), c.referring);
    ASSERT_NE(referring, nullptr);
    EXPECT_TRUE(ReferencedBy(referring).empty());
    EXPECT_EQ(CountTree(root.get()), c.counts);
    EXPECT_TRUE(root->ComputeBoundingObjectsHierarchy(false, false, false));
  }

  // A reference to an earlier frame that does not hold the referring one
  // still binds.
  auto root = NewRoot();
  CXFileDataList world;
  ASSERT_TRUE(Load(WriteText("sibling.x", "xof 0303txt 0032\nFrame A { Frame B { } Frame C { { B } } }\n"),
                   root.get(), world));
  CXFileDataObject* c = FindOwned(root.get(), "C");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(ReferencedBy(c), std::vector<CXFileDataObject*>{FindOwned(root.get(), "B")});
}

// An object as a reference finds it: its template and the name of its first
// named owned child, which tells objects of one name apart.
std::string Describe(CXFileDataObject* object) {
  std::string text = object->GetTemplateName();
  CChildObjectList& children = object->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CChildObject* entry = children.GetNext(pos);
    CXFileDataObject* child = entry->GetXfileDataObject();
    if (entry->IsReference() || !child || !child->GetName() || !*child->GetName()) continue;
    return text + " " + child->GetName();
  }
  return text;
}

std::vector<std::string> DescribeReferencedBy(CXFileDataObject* object) {
  std::vector<std::string> described;
  for (CXFileDataObject* referenced : ReferencedBy(object)) described.push_back(Describe(referenced));
  return described;
}

// Among the objects read before it, a reference binds to the first with its
// target's name and template, else to the first with its target's name;
// the target is what the file names, by name, identifier or both.
TEST_F(XFileLoadTest, AReferenceBindsToTheFirstObjectReadBeforeItOfItsTargetsNameAndTemplate) {
  const std::string white = "1;1;1;1;; 0; 0;0;0;; 0;0;0;;";
  const std::string foreign = "template Foreign { <6A0E1C1E-0B2B-4C3D-8E4F-5A6B7C8D9E0F> DWORD n; [...] }\n";
  const std::string twoA = "Frame A { <00000001-0000-4000-8000-000000000001> Frame a1 { } }\n"
                           "Frame A { <00000002-0000-4000-8000-000000000002> Frame a2 { } }\n";
  const struct {
    std::string text;  // the references are those of the frame R
    std::vector<std::string> bound;
  } cases[] = {
      // Two of one name: the first.
      {twoA + "Frame R { { A } }\n", {"Frame a1"}},
      // By identifier, or name and identifier: the first of the target's
      // name, not the object with that identifier.
      {twoA + "Frame R { { <00000002-0000-4000-8000-000000000002> } }\n", {"Frame a1"}},
      {twoA + "Frame R { { A 00000002-0000-4000-8000-000000000002 } }\n", {"Frame a1"}},
      // An identifier that no object of the name has names nothing.
      {twoA + "Frame R { { A 00000009-0000-4000-8000-000000000009 } }\n", {}},
      // The first of the target's template, though another of the name was
      // read before it (the file's first of the name is a material that is
      // not read).
      {foreign + "Foreign Skipped { 1; Material N { " + white + " } }\nFrame N { Frame n1 { } }\n"
       "Material N { " + white + " }\nFrame R { { N } }\n",
       {"Material"}},
      // None of the target's template: the first of the name.
      {foreign + "Foreign Skipped { 1; Frame N { } }\nMaterial N { " + white + " }\nFrame N2 { }\n"
       "Frame R { { N } }\n",
       {"Material"}},
      // Nested in another object, read before.
      {"Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; Material Red { " + white +
           " } } }\nFrame R { { Red } }\n",
       {"Material"}},
      // Read after the reference, later in the file or in the same object:
      // nothing.
      {"Frame R { { L } }\nFrame L { }\n", {}},
      {"Frame R { { K } Frame K { } }\n", {}},
      // Names are compared with their case.
      {"Frame A { }\nFrame R { { a } }\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto root = NewRoot();
    CXFileDataList world;
    CString failure;
    ASSERT_TRUE(Load(WriteText("bind.x", "xof 0303txt 0032\n" + c.text), root.get(), world, &failure)) << failure;
    CXFileDataObject* referring = FindOwned(root.get(), "R");
    ASSERT_NE(referring, nullptr);
    EXPECT_EQ(DescribeReferencedBy(referring), c.bound);
  }
}

// An animation's reference that its file does not bind (a name it lacks or
// reads after it) binds to the first frame of that name below the receiving
// frame, depth first: an animation file drives the model loaded before it.
TEST_F(XFileLoadTest, AnAnimationBindsANameItsFileDoesNotToTheFirstFrameOfThatNameBelowTheReceivingFrame) {
  const std::string model = "Frame A { Frame B { Frame b1 { } } }\nFrame B { Frame b2 { } }\nFrame L { Frame l1 { } }\n";
  const struct {
    std::string text;
    std::vector<std::string> bound;  // of each animation in turn
  } cases[] = {
      {"AnimationSet S { Animation { { B } } }\n", {"Frame b1"}},
      {"AnimationSet S { Animation { { L } } }\nFrame L { Frame l2 { } }\n", {"Frame l1"}},
      {"AnimationSet S { Animation { { Nowhere } } }\n", {""}},
      // A frame of this file that joined the receiving frame counts once
      // read; here its identifier is not the one named.
      {"AnimationSet S { Animation { { B } } }\nFrame Q { <00000001-0000-4000-8000-000000000001> Frame q1 { } }\n"
       "AnimationSet T { Animation { { Q 00000009-0000-4000-8000-000000000009 } } }\n",
       {"Frame b1", "Frame q1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto root = NewRoot();
    CXFileDataList world;
    CString failure;
    ASSERT_TRUE(Load(WriteText("model.x", "xof 0303txt 0032\n" + model), root.get(), world, &failure)) << failure;
    ASSERT_TRUE(Load(WriteText("moves.x", "xof 0303txt 0032\n" + c.text), root.get(), world, &failure)) << failure;
    std::vector<std::string> bound;
    for (CXFileDataObject* set : Received(root.get())) {
      if (!set->IsATemplateGUID(&TID_D3DRMAnimationSet)) continue;
      CChildObjectList& animations = set->GetChildObjectList();
      for (POSITION pos = animations.GetHeadPosition(); pos;) {
        const std::vector<CXFileDataObject*> frames = ReferencedBy(animations.GetNext(pos)->GetXfileDataObject());
        bound.push_back(frames.empty() ? "" : Describe(frames.at(0)));
      }
    }
    EXPECT_EQ(bound, c.bound);
  }
}

// A reference looks at a few objects, however many the file holds before it
// (the count is kept by debug builds).
TEST_F(XFileLoadTest, AReferenceLooksAtNoMoreObjectsAsTheFileGrows) {
#ifdef NDEBUG
  GTEST_SKIP() << "lookups are counted in debug builds";
#else
  // Frames, a frame referring to each, and animations naming frames that
  // the file lacks, which are looked for below the receiving frame.
  constexpr int kFrames = 300;
  std::string text = "xof 0303txt 0032\n";
  for (int n = 0; n < kFrames; ++n) text += "Frame F" + std::to_string(n) + " { }\n";
  text += "Frame R {\n";
  for (int n = 0; n < kFrames; ++n) text += " { F" + std::to_string(n) + " }\n";
  text += "}\nAnimationSet S {\n";
  for (int n = 0; n < kFrames; ++n) text += " Animation { { M" + std::to_string(n) + " } }\n";
  text += "}\n";
  auto root = NewRoot();
  CXFileDataList world;
  CXFile file;
  ASSERT_TRUE(file.LoadXfile(WriteText("many.x", text).c_str(), root.get(), world, nullptr, nullptr))
      << file.GetFailureText();
  CXFileDataObject* referring = FindOwned(root.get(), "R");
  ASSERT_NE(referring, nullptr);
  EXPECT_EQ(ReferencedBy(referring).size(), static_cast<size_t>(kFrames));
  // Each reference looks at one object or two; the frames below the
  // receiving frame are indexed once.
  EXPECT_LE(file.GetReferenceLookupVisits(), static_cast<size_t>(4 * kFrames));
#endif
}

// References repeat a frame wherever they reach it, and the walks through
// the frames (world transforms, bounds, drawing) meet it that often: a file
// whose references would make them meet more than the program walks and
// draws in about half a minute, past what the file holds once, is refused in
// words, before any walk, whatever the file's size. Instancing within that
// loads, however few objects place it.
TEST_F(XFileLoadTest, AFileWhoseReferencesRepeatItsFramesPastWhatTheProgramWalksIsRefusedInWords) {
  const std::string transform = "FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }";
  // Thirty frames, each referring twice to the one before: two to the power
  // of thirty frames to walk, in 916 bytes.
  std::string doubling = "Frame F0 { }\n";
  for (int n = 1; n < 30; ++n) {
    const std::string before = "{ F" + std::to_string(n - 1) + " } ";
    doubling += "Frame F" + std::to_string(n) + " { " + before + before + "}\n";
  }
  // A frame of held frames, each with a mesh, referred to from the frame R,
  // or from frames of their own below it.
  const auto shared = [&](int held, int times, bool ownFrames) {
    std::string text = "Frame Tree {\n";
    for (int n = 0; n < held; ++n)
      text += " Frame B" + std::to_string(n) + " { " + transform + " Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; } }\n";
    text += "}\nFrame R {\n";
    for (int n = 0; n < times; ++n)
      text += ownFrames ? " Frame P" + std::to_string(n) + " { " + transform + " { Tree } }\n" : " { Tree }\n";
    return text + "}\n";
  };
  const std::string refused =
      " frames and entries of frames to walk, more than the 2097152 that the program walks and draws in about half a "
      "minute.";
  const struct {
    const char* what;
    std::string text;
    std::string failure;  // empty: it loads
    SCounts counts;       // what loads
  } cases[] = {
      // Refused once the frames below the receiving frame make too many:
      // F0 to F20 repeat 4,194,182.
      {"doubling", doubling, "Error: Through its references the file repeats 4194182" + refused, {}},
      // Refused at the frame that makes too many.
      {"a frame of 300 frames referred to 3,000 times", shared(300, 3000, false),
       "Error: Through its references the frame \"R\" repeats 2703000" + refused, {}},
      // 1,502,002 to walk from 4,502 objects and references, 1,500,500 of
      // them repeated.
      {"a frame of 1,000 parts placed 500 times", shared(1000, 500, true), "", {1502, 1000, 3000, 1000}},
      {"a frame of 100 parts placed 1,000 times", shared(100, 1000, true), "", {1102, 100, 300, 100}},
      {"a tree of 10 frames in 1,000 places", shared(10, 1000, true), "", {1012, 10, 30, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto root = NewRoot();
    CXFileDataList world;
    CString failure;
    const bool loaded = Load(WriteText("repeats.x", "xof 0303txt 0032\n" + c.text), root.get(), world, &failure);
    EXPECT_EQ(std::string(failure), c.failure);
    if (!c.failure.empty()) {
      EXPECT_FALSE(loaded);
      EXPECT_TRUE(Received(root.get()).empty());
      continue;
    }
    ASSERT_TRUE(loaded);
    EXPECT_EQ(CountTree(root.get()), c.counts);
  }
  // The walks go through what loads (a frame referred to in a thousand places
  // is a thousand boxes of the bounds).
  auto root = NewRoot();
  CXFileDataList world;
  ASSERT_TRUE(Load(WriteText("placed.x", "xof 0303txt 0032\n" + shared(10, 1000, true)), root.get(), world));
  EXPECT_TRUE(root->ComputeBoundingObjectsHierarchy(false, false, false));
}

// A compressed text file (tzip) of body.
std::string CompressedText(const std::string& body) {
  std::string blocks;
  EXPECT_EQ(xfile::DeflateBlocks(body, {}, &blocks), S_OK);
  const DWORD total = static_cast<DWORD>(16 + body.size());
  return "xof 0303tzip0032" + std::string(reinterpret_cast<const char*>(&total), 4) + blocks;
}

// The memory that the program may use, as the test sets it, while it lives.
struct SMemoryAvailable {
  explicit SMemoryAvailable(std::uint64_t bytes) { win32::SetMemoryTheProgramMayUseForTests(bytes); }
  ~SMemoryAvailable() { win32::SetMemoryTheProgramMayUseForTests(0); }
};

// A load counts what it makes (the file API's objects as it reads them,
// the scene's objects, the materials and texture names that meshes make
// from the lists they share, each mesh its own) against the memory that the
// program may use when it starts, and refuses in words before it passes it,
// however small the file; a scene within it loads, however small the file
// (a compressed file unpacks thousands of frames from a byte, references let
// many meshes name one long list of materials).
TEST_F(XFileLoadTest, ASceneThatNeedsMoreMemoryThanTheProgramMayUseIsRefusedInWords) {
  std::string frames;
  for (int n = 0; n < 17000; ++n) frames += "Frame{}\n";
  const std::string compressed = WriteText("frames.x", CompressedText(frames));
  ASSERT_LT(std::filesystem::file_size(compressed), 1000u);
  // A list of so many references to one material (its texture name so
  // long), named by so many one-face meshes.
  const auto shared = [](int materials, int meshes, size_t textureName) {
    std::string text = "xof 0303txt 0032\nMaterial m { 1;1;1;1;; 1; 0;0;0;; 0;0;0;;";
    if (textureName) text += " TextureFilename { \"" + std::string(textureName, 'a') + "\"; }";
    text += " }\nMeshMaterialList L { " + std::to_string(materials) + "; 1; 0;;\n";
    for (int n = 0; n < materials; ++n) text += "{m}";
    text += "\n}\nFrame F {\n";
    for (int n = 0; n < meshes; ++n)
      text += " Mesh M" + std::to_string(n) + " { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; {L} }\n";
    return text + "}\n";
  };
  const std::string lists = WriteText("lists.x", shared(400, 100, 0));
  const std::string names = WriteText("names.x", shared(1, 100, 1 << 20));
  const std::string plain = WriteText("plain.x", "xof 0303txt 0032\n" + frames.substr(0, 8 * 4000));
  // A text file of 10 MB of comments round one frame: read whole before it
  // is parsed, its bytes are memory the load takes.
  std::string comments = "xof 0303txt 0032\nFrame A {}\n";
  while (comments.size() < 10000000) comments += "// " + std::string(60, 'c') + "\n";
  const std::string commented = WriteText("commented.x", comments);
  const std::string refused = "Error: The scene needs more memory than the program may use: ";
  const std::string available = " MB that the machine had available when the load started.";
  const struct {
    const char* what;
    std::string path;
    BYTE dxMeshes;
    std::uint64_t megabytes;  // what the program may use; 0: what the machine has
    std::string failure;      // how it ends, when it is refused
    DWORD frames;             // the frames it loads
  } cases[] = {
      // 17,000 empty frames from a few hundred bytes.
      {"a compressed file of empty frames", compressed, 0, 0, "", 17000},
      // Refused as the file API reads it: the frames of a compressed text
      // take more than the file has bytes, and the file API a few hundred
      // bytes for each.
      {"the same in 8 MB", compressed, 0, 8, " MB by line ", 0},
      // Refused as the scene's objects are made: the file API's part fits.
      {"a text file of 4,000 empty frames in 4 MB", plain, 0, 4, " MB by a Frame without a name", 0},
      // Refused as the file is read: its bytes, not its scene, pass it.
      {"a text file of 10 MB of comments in 8 MB", commented, 0, 8, " MB by reading the file's 11 MB", 0},
      // Each mesh makes an entry for each material of the list, a Direct3D
      // mesh a copy of each texture name besides.
      {"100 meshes naming a list of 400", lists, 0, 0, "", 1},
      {"the same, as Direct3D meshes", lists, 1, 0, "", 1},
      {"the same in 4 MB", lists, 0, 4, " MB by the materials of the Mesh \"M", 0},
      {"the same, as Direct3D meshes, in 4 MB", lists, 1, 4, " MB by the materials of the Mesh \"M", 0},
      {"100 Direct3D meshes naming one material of a texture name of a MiB", names, 1, 0, "", 1},
      {"the same in 48 MB", names, 1, 48, " MB by the materials of the Mesh \"M", 0},
      {"the same, as X-file meshes", names, 0, 48, "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_appOptions.bLoadDXMeshes = c.dxMeshes;
    SMemoryAvailable memory(c.megabytes * 1000000);
    auto root = NewRoot();
    CXFileDataList world;
    CString failure;
    const bool loaded = Load(c.path, root.get(), world, &failure);
    if (!c.failure.empty()) {
      EXPECT_FALSE(loaded);
      const std::string told(failure);
      ASSERT_EQ(told.rfind(refused, 0), 0u) << told;
      // What it needed when it was refused, past what it may use.
      EXPECT_GT(std::stoull(told.substr(refused.size())), c.megabytes) << told;
      EXPECT_NE(told.find(c.failure), std::string::npos) << told;
      const std::string limit = ", more than the " + std::to_string(c.megabytes) + available;
      EXPECT_EQ(told.substr(told.size() - std::min(told.size(), limit.size())), limit) << told;
      EXPECT_TRUE(Received(root.get()).empty());
      EXPECT_EQ(world.GetCount(), 0);
      // A file read ahead is refused in the same words.
      CXFile::ReadAhead(c.path.c_str());
      auto again = NewRoot();
      CString ahead;
      EXPECT_FALSE(Load(c.path, again.get(), world, &ahead));
      EXPECT_EQ(ahead, failure);
      continue;
    }
    ASSERT_TRUE(loaded) << failure;
    EXPECT_EQ(CountTree(root.get()).frames, c.frames);
  }
}

// An animation may name the receiving frame itself: the top-level object
// that holds it would then hold the frame it hangs below, and that frame
// does not take it. It is freed, and what follows in the file binds nothing
// in it.
TEST_F(XFileLoadTest, AnObjectThatWouldHoldTheReceivingFrameIsFreedAndWhatFollowsBindsNothingInIt) {
  const std::string path = WriteText("holder.x",
                                     "xof 0303txt 0032\n"
                                     "AnimationSet Refused { Animation Moves { Frame Inner { } { Received } } }\n"
                                     "Frame Holder { Animation { { Received } } }\n"
                                     "Frame Later { { Inner } { Refused } { Moves } { Holder } }\n"
                                     "AnimationSet Kept { Animation { { Later } } }\n");
  auto root = NewRoot();
  CXFileDataList world;
  CString failure;
  ASSERT_TRUE(Load(path, root.get(), world, &failure)) << failure;
  std::vector<std::string> below;
  for (CXFileDataObject* object : Received(root.get())) below.push_back(object->GetName());
  EXPECT_EQ(below, (std::vector<std::string>{"Later", "Kept"}));
  CXFileDataObject* later = FindOwned(root.get(), "Later");
  ASSERT_NE(later, nullptr);
  EXPECT_TRUE(ReferencedBy(later).empty());
  CXFileDataObject* kept = FindOwned(root.get(), "Kept");
  ASSERT_NE(kept, nullptr);
  CXFileDataObject* animation = kept->GetChildObjectList().GetHead()->GetXfileDataObject();
  EXPECT_EQ(ReferencedBy(animation), std::vector<CXFileDataObject*>{later});
  EXPECT_EQ(world.GetCount(), 0);
}

TEST_F(XFileLoadTest, AMaterialListThatClaimsMoreMaterialsThanItHoldsIsCorrected) {
  const std::string path = WriteText("claims.x",
                                     "xof 0303txt 0032\n"
                                     "Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
                                     " MeshMaterialList { 3; 1; 1;;\n"
                                     "  Material A { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; }\n"
                                     "  Material B { 0;1;0;1;; 0; 0;0;0;; 0;0;0;; } } }\n");
  auto root = NewRoot();
  CXFileDataList world;
  ASSERT_TRUE(Load(path, root.get(), world));
  auto* mesh = static_cast<CMesh*>(Received(root.get()).at(0));
  EXPECT_EQ(mesh->GetMeshMaterialList()->GetMaterialsCount(), 2u);
  EXPECT_EQ(mesh->GetMaterialsCount(), 2u);
}

// A face may name a material far past those its list holds: the faces that
// name a place the list lacks share one stand-in, the default material,
// after those it holds, whatever place they name, so that a file of a few
// bytes makes a few objects (a face naming material 65534 made 65,535); the
// scene saves so and loads again the same, with X-file and Direct3D meshes.
TEST_F(XFileSaveTest, AFaceThatNamesAMaterialFarPastItsListMakesOneStandInNotOneAPlace) {
  const std::string path = WriteText("far.x",
                                     "xof 0303txt 0032\n"
                                     "Mesh M { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 3; 3;0,1,2;, 3;0,2,3;, 3;1,2,3;;\n"
                                     " MeshMaterialList { 1; 3; 65534, 0, 65534;;\n"
                                     "  Material Red { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; } } }\n");
  const std::unique_ptr<CMaterial> standIn = CMeshMaterialList::MakeStandInMaterial();
  ASSERT_NE(standIn, nullptr);
  // The scene's one mesh and its material list.
  const auto listOf = [this](SLoadedScene& scene) -> CMeshMaterialList* {
    const std::vector<CXFileDataObject*> received = Received(scene.root.get());
    if (received.size() != 1) return nullptr;
    CChildObjectList& children = received[0]->GetChildObjectList();
    for (POSITION pos = children.GetHeadPosition(); pos;) {
      CXFileDataObject* child = children.GetNext(pos)->GetXfileDataObject();
      if (child->IsATemplateGUID(&TID_D3DRMMeshMaterialList)) return static_cast<CMeshMaterialList*>(child);
    }
    return nullptr;
  };
  // A Direct3D mesh saves its faces sorted by material, and its materials
  // without their names: its list is checked whole as loaded.
  const auto expectOneStandIn = [&](SLoadedScene& scene, bool whole) {
    CMeshMaterialList* list = listOf(scene);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetChildObjectList().GetCount(), 2);
    EXPECT_EQ(list->GetMaterialsCount(), 2u);
    ASSERT_EQ(list->GetFacesCount(), 3u);
    if (!whole) return;
    EXPECT_EQ(std::vector<DWORD>(list->GetFaceMaterialIndices(), list->GetFaceMaterialIndices() + 3),
              (std::vector<DWORD>{1, 0, 1}));
    POSITION pos = list->GetChildHeadPosition();
    EXPECT_STREQ(list->GetNextMaterial(pos)->GetName(), "Red");
    CMaterial* second = list->GetNextMaterial(pos);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::memcmp(&second->GetMaterial()->Diffuse, &standIn->GetMaterial()->Diffuse, sizeof(D3DCOLORVALUE)),
              0);
  };
  for (const BYTE dxMeshes : {0, 1}) {
    SCOPED_TRACE(dxMeshes ? "Direct3D meshes" : "X-file meshes");
    g_appOptions.bLoadDXMeshes = dxMeshes;
    auto scene = LoadScene(path);
    expectOneStandIn(*scene, true);
    CXFileDataObject* mesh = Received(scene->root.get()).at(0);
    if (dxMeshes) {
      EXPECT_EQ(static_cast<CDXMesh*>(mesh)->GetMaterialObjectsCount(), 2u);
      EXPECT_EQ(static_cast<CDXMesh*>(mesh)->GetNumFaces(false), 3u);
    } else {
      // Red draws the second face, the stand-in the other two.
      auto* plain = static_cast<CMesh*>(mesh);
      ASSERT_EQ(plain->GetMeshVerticesGroupCount(), 2u);
      EXPECT_EQ(plain->GetMeshVerticesGroup()[0].GetIndicesCount(), 3u);
      EXPECT_EQ(plain->GetMeshVerticesGroup()[1].GetIndicesCount(), 6u);
    }
    auto reloaded = SaveAndReload(*scene, DXFILEFORMAT_TEXT, "far_saved.x");
    ASSERT_NE(reloaded, nullptr);
    expectOneStandIn(*reloaded, !dxMeshes);
    EXPECT_EQ(CountTree(reloaded->root.get()), CountTree(scene->root.get()));
    if (!dxMeshes) ExpectSameTree(scene->root.get(), reloaded->root.get());
  }
}

// A loaded mesh and the same mesh written back from its connectivity mesh,
// as a reduction writes it, build their edge lines when first drawn with them.
TEST_F(XFileLoadTest, AMeshBuildsItsEdgeLinesWhenFirstDrawnWithThem) {
  auto root = NewRoot();
  CXFileDataList world;
  ASSERT_TRUE(Load(Fixture("mesh_cube_two_materials.x"), root.get(), world));
  auto* loaded = static_cast<CMesh*>(Received(root.get()).at(0));
  CGeoMesh geo;
  CMesh written;
  ASSERT_TRUE(loaded->InitializeClone(&geo, nullptr, nullptr, nullptr));
  ASSERT_TRUE(geo.InitializeMesh(&written, nullptr, nullptr, nullptr, nullptr));
  for (CMesh* mesh : {loaded, &written}) {
    SCOPED_TRACE(mesh == loaded ? "loaded" : "written back");
    ASSERT_EQ(mesh->GetMeshVerticesGroupCount(), 2u);
    auto built = [&] {
      std::vector<bool> ready;
      for (DWORD m = 0; m < mesh->GetMeshVerticesGroupCount(); ++m)
        ready.push_back(mesh->GetMeshVerticesGroup()[m].IsEdgesLineReady());
      return ready;
    };
    EXPECT_EQ(built(), (std::vector<bool>{false, false})) << "none before the first draw";

    CDXDoc doc;
    DISPLAYOPTIONS options{};
    options.activeEdgesMaterial.Diffuse = {0.f, 0.f, 1.f, 1.f};
    doc.SetDisplayOptions(options);
    ASSERT_EQ(mesh->Render(Device(), 1, 0, &doc), S_OK);
    EXPECT_EQ(built(), (std::vector<bool>{false, false})) << "none for a draw without edges";

    options.showActiveEdges = 1;
    doc.SetDisplayOptions(options);
    ASSERT_EQ(mesh->Render(Device(), 1, 0, &doc), S_OK);
    ASSERT_EQ(built(), (std::vector<bool>{true, true}));
    D3DMATERIAL8 drawn{};
    Device()->GetMaterial(&drawn);
    EXPECT_EQ(std::memcmp(&drawn, &options.activeEdgesMaterial, sizeof drawn), 0) << "the edges are drawn at once";
    CMeshVerticesGroup& red = mesh->GetMeshVerticesGroup()[0];
    EXPECT_EQ(red.GetEdgesLineVerticesCount(), 18u);
    // Lifted radius / 400 off the cube's faces, as a build at load made them.
    const std::vector<D3DVERTEX> lines = ReadVertices(red.GetEdgesLineVertexBuffer(0));
    ASSERT_EQ(lines.size(), 18u);
    for (const D3DVERTEX& v : lines)
      EXPECT_NEAR(std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}), 1.0f + mesh->GetRadiusFS() / 400.0f,
                  1e-6f);

    // Later draws keep the lines built once.
    IDirect3DVertexBuffer8* first = red.GetEdgesLineVertexBuffer(0);
    ASSERT_EQ(mesh->Render(Device(), 1, 0, &doc), S_OK);
    EXPECT_EQ(red.GetEdgesLineVertexBuffer(0), first);
  }
}

// A document whose import waits until its job is stopped and then loads.
class CStoppedImportDoc : public CDXDoc {
 public:
  CStoppedImportDoc(const std::string& path, CFrame* root, CXFileDataList& world)
      : m_path(path), m_root(root), m_world(world) {}
  bool InsertXFileObjects(char*, char*, char*, CCameraFrame*, CDXThread* thread) override {
    m_waiting = true;
    while (thread->WaitForThreadPlayingEvent()) Sleep(1);
    CXFile file;
    m_loaded = file.LoadXfile(m_path.c_str(), m_root, m_world, nullptr, thread);
    return m_loaded;
  }
  std::atomic<bool> m_waiting{false};
  std::atomic<bool> m_loaded{true};

 private:
  std::string m_path;
  CFrame* m_root;
  CXFileDataList& m_world;
};

TEST_F(XFileLoadTest, AStoppedLoadReportsFailureAndAttachesNothing) {
  const std::string path = Fixture("world_scene.x");
  auto root = NewRoot();
  CXFileDataList world;
  CStoppedImportDoc document(path, root.get(), world);
  ASSERT_TRUE(document.Initialize());
  document.GetThreadsManager()->InsertXFileObjects(&document, "world_scene.x", "world_scene.x", path.c_str(), "",
                                                   nullptr);
  ASSERT_EQ(document.GetThreadsManager()->GetThreadList()->GetCount(), 1);
  CDXThread* job = document.GetThreadsManager()->GetThreadList()->GetHead();
  while (!document.m_waiting) Sleep(1);
  job->KillThread();
  EXPECT_FALSE(document.m_loaded);
  EXPECT_TRUE(Received(root.get()).empty());
  EXPECT_EQ(world.GetCount(), 0);
  document.KillThreads();
}

// A document whose import loads its file at once.
class CLoadingImportDoc : public CDXDoc {
 public:
  CLoadingImportDoc(const std::string& path, CFrame* root, CXFileDataList& world)
      : m_path(path), m_root(root), m_world(world) {}
  bool InsertXFileObjects(char*, char*, char*, CCameraFrame*, CDXThread* thread) override {
    CXFile file;
    m_loaded = file.LoadXfile(m_path.c_str(), m_root, m_world, nullptr, thread);
    return m_loaded;
  }
  std::atomic<bool> m_loaded{true};

 private:
  std::string m_path;
  CFrame* m_root;
  CXFileDataList& m_world;
};

// A document closed while the file of its import is parsed (read ahead of
// the load, as the window's import reads it, or by the load itself) stops
// the parse where it is: it does not read the file to its end first.
TEST_F(XFileLoadTest, ClosingTheDocumentStopsTheParseOfItsImport) {
  // Compressed empty frames, small to write and long to parse.
  constexpr ULONGLONG kFrames = 400000;
  std::string frames;
  frames.reserve(8 * kFrames);
  for (ULONGLONG n = 0; n < kFrames; ++n) frames += "Frame{}\n";
  const std::string path = WriteText("frames.x", CompressedText(frames));
  for (const bool readAhead : {true, false}) {
    SCOPED_TRACE(readAhead ? "read ahead" : "read by the load");
    auto root = NewRoot();
    CXFileDataList world;
    CLoadingImportDoc document(path, root.get(), world);
    ASSERT_TRUE(document.Initialize());
    const ULONGLONG before = GetXFileObjectsParsed();
    if (readAhead) CXFile::ReadAhead(path.c_str());
    document.GetThreadsManager()->InsertXFileObjects(&document, "frames.x", "frames.x", path.c_str(), "", nullptr);
    for (int waited = 0; GetXFileObjectsParsed() == before && waited < 120000; ++waited) Sleep(1);
    ASSERT_GT(GetXFileObjectsParsed(), before) << "the parse did not start";
    document.KillThreads();
    EXPECT_LT(GetXFileObjectsParsed() - before, kFrames) << "the parse went on to the file's end";
    EXPECT_FALSE(document.m_loaded);
    EXPECT_TRUE(Received(root.get()).empty());
    EXPECT_EQ(world.GetCount(), 0);
  }
}

}  // namespace
