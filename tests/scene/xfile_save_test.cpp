// Saving .x files: what is saved loads again with nothing lost, in every
// format; references name what they refer to; edge cases of the frame.
#include <dxcrackfvf.h>
#include <dxmesh.h>
#include <skinweights.h>
#include <xfiletemplates.h>
#include <xskinexp.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "other_readers.h"
#include "xfile_test_support.h"

using namespace xfile_test;

namespace {

class XFileFormatRoundTrip : public XFileSaveTest, public ::testing::WithParamInterface<SFormat> {};

TEST_P(XFileFormatRoundTrip, KeepsEverythingOfTheScene) {
  auto original = LoadScene(Fixture("world_scene.x"));
  const std::string name = std::string("round_trip_") + GetParam().name + ".x";
  auto reloaded = SaveAndReload(*original, GetParam().format, name);
  ASSERT_TRUE(reloaded);
  if (GetParam().format & DXFILEFORMAT_COMPRESSED)
    other_readers::ExpectAssimpReads(Temporary(name), Fixture("world_scene.x"));
  ExpectSameTree(original->root.get(), reloaded->root.get());
  // The material that the mesh only refers to is written before the frames
  // and read back as a top-level object.
  EXPECT_EQ(WorldNames(reloaded->world), WorldNames(original->world));
  auto* mesh = static_cast<CMesh*>(reloaded->root->GetAtChild(1)->GetAtChild(1)->GetAtChild(1));
  ASSERT_TRUE(mesh->IsATemplateGUID(&TID_D3DRMMesh));
  CXFileDataObject* shared = mesh->GetMeshMaterialList()->GetAtChild(0);
  POSITION pos = reloaded->world.GetHeadPosition();
  EXPECT_EQ(shared, reloaded->world.GetNext(pos));
}

INSTANTIATE_TEST_SUITE_P(Formats, XFileFormatRoundTrip, AllFormats(),
                         [](const auto& info) { return std::string(info.param.name); });

// Scenes of many frames that the writer packs into far fewer bytes than
// they hold objects (in a compressed file a frame alike to the one before
// takes a byte or less): what the program saves, it opens again as the same
// scene, in every format (one test each, for the time they take under the
// sanitizers).
class XFileLargeRoundTrip : public XFileSaveTest, public ::testing::WithParamInterface<SFormat> {};

TEST_P(XFileLargeRoundTrip, ALargeSceneOpensAgainAsTheSameScene) {
  const std::string header =
      "xof 0303txt 0032\nMesh Tile { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 2; 3;0,1,2;, 3;0,2,3;; }\n";
  const auto placed = [](int x, int y, const std::string& what) {
    return "Frame { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, " + std::to_string(x) + "," + std::to_string(y) +
           ",0,1;; } { " + what + " } }\n";
  };
  // A grid of 100 x 100 tiles, each frame its own matrix and a reference
  // to the one tile.
  std::string grid = header;
  for (int x = 0; x < 100; ++x)
    for (int y = 0; y < 100; ++y) grid += placed(x, y, "Tile");
  // 10,000 frames in one place, each its own matrix and a reference to the
  // tile.
  std::string alike = header + "Frame All {\n";
  for (int n = 0; n < 10000; ++n) alike += placed(0, 0, "Tile");
  alike += "}\n";
  // A tree of instances: ten tiles in a row, a hundred rows, ten layers.
  std::string tree = header + "Frame Row {\n";
  for (int n = 0; n < 10; ++n) tree += placed(n, 0, "Tile");
  tree += "}\nFrame Layer {\n";
  for (int n = 0; n < 100; ++n) tree += placed(0, n, "Row");
  tree += "}\nFrame Stack {\n";
  for (int n = 0; n < 10; ++n) tree += placed(0, 0, "Layer");
  tree += "}\n";
  const struct {
    const char* what;
    std::string text;
    DWORD frames;
  } cases[] = {{"a grid of 100 x 100 tiles", grid, 10000},
               {"10,000 tiles in one place", alike, 10001},
               {"ten layers of a hundred rows of ten tiles", tree, 123}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto original = LoadScene(WriteText("large.x", c.text));
    ASSERT_EQ(CountTree(original->root.get()).frames, c.frames);
    auto reloaded = SaveAndReload(*original, GetParam().format, "large_saved.x");
    ASSERT_TRUE(reloaded);
    ExpectSameTree(original->root.get(), reloaded->root.get());
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, XFileLargeRoundTrip, AllFormats(),
                         [](const auto& info) { return std::string(info.param.name); });

class XFileRealRoundTrip : public XFileSaveTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(XFileRealRoundTrip, TheDefaultFormatKeepsEverything) {
  const std::string path = TestData(GetParam());
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not there";
  auto original = LoadScene(path);
  auto reloaded = SaveAndReload(*original, DXFILEFORMAT_BINARY | DXFILEFORMAT_COMPRESSED, "real_round_trip.x");
  ASSERT_TRUE(reloaded);
  other_readers::ExpectAssimpReads(Temporary("real_round_trip.x"), path);
  EXPECT_EQ(CountTree(reloaded->root.get()), CountTree(original->root.get()));
  ExpectSameTree(original->root.get(), reloaded->root.get());
}

INSTANTIATE_TEST_SUITE_P(RealFiles, XFileRealRoundTrip,
                         ::testing::Values("test_cube_text.x", "fromtruespace_bin32.x", "test.x",
                                           "kwxport_test_cubewithvcolors.x", "anim_test.x", "BCN_Epileptic.X",
                                           "Testwuson.X", "SSR06_model.x", "stand.x", "track.x"));

// A colour channel as a byte, as a Direct3D mesh holds it.
int ChannelByte(float channel) { return static_cast<int>(std::lround(channel * 255.0f)); }

std::string VertexText(const float* position, int r, int g, int b, int a) {
  return "(" + std::to_string(position[0]) + " " + std::to_string(position[1]) + " " + std::to_string(position[2]) +
         ": " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + " " + std::to_string(a) + ")";
}

// What a save keeps of each mesh below root, in either kind of mesh: its
// vertices, each a position with its colour in bytes (red, green, blue,
// alpha; a mesh without colours has none), and the texture name of each
// of its materials.
std::string MeshValues(CXFileDataObject* root) {
  std::string text;
  CChildObjectList& children = root->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CChildObject* entry = children.GetNext(pos);
    CXFileDataObject* child = entry->GetXfileDataObject();
    if (!child || entry->IsReference()) continue;
    std::set<std::string> vertices;  // a vertex split for its normals shows once
    std::vector<std::string> textures;
    if (IsBaseMeshOfType(child, eBaseMeshTypeDXMesh)) {
      auto* mesh = static_cast<CDXMesh*>(child);
      ID3DXMesh* d3dx = mesh->GetMesh();
      if (!d3dx) continue;
      const DXCrackFVF fvf(d3dx->GetFVF());
      BYTE* buffer = nullptr;
      EXPECT_EQ(d3dx->LockVertexBuffer(D3DLOCK_READONLY, &buffer), D3D_OK);
      for (DWORD i = 0; buffer && i < d3dx->GetNumVertices(); ++i) {
        const BYTE* vertex = fvf.GetVertex(buffer, i);
        float position[3];
        std::memcpy(position, vertex, sizeof position);
        const DWORD argb = fvf.HasDiffuse() ? fvf.GetDiffuse(vertex) : 0;
        vertices.insert(fvf.HasDiffuse()
                            ? VertexText(position, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24)
                            : VertexText(position, -1, -1, -1, -1));
      }
      if (buffer) d3dx->UnlockVertexBuffer();
      for (DWORD m = 0; m < mesh->GetMaterialsCount(); ++m) {
        const char* texture = mesh->GetMaterials()[m].pTextureFilename;
        textures.push_back(texture ? texture : "none");
      }
    } else if (child->IsATemplateGUID(&TID_D3DRMMesh)) {
      auto* mesh = static_cast<CMesh*>(child);
      const std::vector<D3DVERTEX> positions = ReadVertices(mesh->GetVertexBuffer());
      std::vector<const D3DXCOLOR*> colours(positions.size(), nullptr);
      if (CMeshVertexColors* held = mesh->GetMeshVertexColors())
        for (DWORD c = 0; c < held->GetVertexColorsCount(); ++c)
          colours.at(held->GetIndexedColor()[c].GetVertexIndex()) = held->GetIndexedColor()[c].GetVertexColor();
      for (size_t v = 0; v < positions.size(); ++v) {
        const float position[3] = {positions[v].x, positions[v].y, positions[v].z};
        const D3DXCOLOR* c = colours[v];
        vertices.insert(
            c ? VertexText(position, ChannelByte(c->r), ChannelByte(c->g), ChannelByte(c->b), ChannelByte(c->a))
              : VertexText(position, -1, -1, -1, -1));
      }
      for (DWORD m = 0; m < mesh->GetMaterialsCount(); ++m) {
        CTextureFile* texture = mesh->GetMaterials()[m]->GetTextureFile();
        textures.push_back(texture ? texture->GetFileName() : "none");
      }
    } else {
      text += MeshValues(child);
      continue;
    }
    text += "mesh " + std::string(child->GetName() ? child->GetName() : "") + ":";
    for (const std::string& vertex : vertices) text += " " + vertex;
    text += "; textures";
    for (const std::string& texture : textures) text += " \"" + texture + "\"";
    text += "\n";
  }
  return text;
}

// A file loaded as Direct3D meshes or as X-file meshes, saved in each format:
// the saved file loads with the values the file was loaded with, in either
// kind of mesh, and its save, loaded as the file was, is the same file.
class XFileMeshValuesRoundTrip : public XFileSaveTest, public ::testing::WithParamInterface<SFormat> {
 protected:
  std::unique_ptr<SLoadedScene> LoadAs(const std::string& path, bool dxMeshes) {
    g_appOptions.bLoadDXMeshes = dxMeshes ? 1 : 0;
    return LoadScene(path);
  }
  std::string SaveAs(SLoadedScene& scene, const std::string& name) {
    g_appOptions.dwXFileFormat = GetParam().format;
    const std::string path = Temporary(name);
    EXPECT_TRUE(Save(scene.root.get(), path, GetParam().format)) << path;
    return path;
  }
};

TEST_P(XFileMeshValuesRoundTrip, ColoursAndTextureNamesLoadAsTheyWereAndASaveOfASaveIsTheSameFile) {
  const struct {
    const char* what;
    std::string path;
  } cases[] = {
      {"vertex colours whose channels differ", Fixture("vertex_colours.x")},
      {"texture names that hold backslashes", Fixture("texture_names.x")},
      // Green vertices of (0, 1, 0, 1), texture names of absolute Windows
      // paths.
      {"a cube with vertex colours and three textures", TestData("kwxport_test_cubewithvcolors.x")},
      {"a texture name of a folder and a backslash", TestData("test.x")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!std::filesystem::exists(c.path)) continue;  // the other programs' files are not there
    // The values as X-file meshes hold them.
    const std::string expected = MeshValues(LoadAs(c.path, false)->root.get());
    ASSERT_NE(expected, "");
    for (bool dxMeshes : {true, false}) {
      SCOPED_TRACE(dxMeshes ? "loaded as Direct3D meshes" : "loaded as X-file meshes");
      auto scene = LoadAs(c.path, dxMeshes);
      EXPECT_EQ(MeshValues(scene->root.get()), expected);
      const std::string saved = SaveAs(*scene, "values_saved.x");
      for (bool dxMeshesAgain : {true, false}) {
        SCOPED_TRACE(dxMeshesAgain ? "the save loaded as Direct3D meshes" : "the save loaded as X-file meshes");
        EXPECT_EQ(MeshValues(LoadAs(saved, dxMeshesAgain)->root.get()), expected);
      }
      auto reloaded = LoadAs(saved, dxMeshes);
      const std::string savedAgain = SaveAs(*reloaded, "values_saved_again.x");
      EXPECT_EQ(FirstDifference(FileContents(saved), FileContents(savedAgain)), "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, XFileMeshValuesRoundTrip, AllFormats(),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(XFileSaveTest, AReferenceNamesItsTargetAsTheTargetIsWritten) {
  // A name that is no .x identifier, in text; no name at all, in binary.
  struct {
    const char* name;
    DWORD format;
  } cases[] = {{"Shared #1", DXFILEFORMAT_TEXT}, {"", DXFILEFORMAT_BINARY}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto scene = LoadScene(Fixture("world_scene.x"));
    POSITION pos = scene->world.GetHeadPosition();
    CXFileDataObject* shared = scene->world.GetNext(pos);
    shared->SetName(const_cast<char*>(c.name), false);
    auto reloaded = SaveAndReload(*scene, c.format, "reference_name.x");
    ASSERT_TRUE(reloaded);

    auto* mesh = static_cast<CMesh*>(reloaded->root->GetAtChild(1)->GetAtChild(1)->GetAtChild(1));
    CMeshMaterialList* list = mesh->GetMeshMaterialList();
    ASSERT_EQ(list->GetChildObjectList().GetCount(), 2);
    CChildObject* entry = list->GetChildObjectList().GetHead();
    EXPECT_TRUE(entry->IsReference());
    pos = reloaded->world.GetHeadPosition();
    CXFileDataObject* target = reloaded->world.GetNext(pos);
    EXPECT_EQ(entry->GetXfileDataObject(), target);
    EXPECT_STRNE(target->GetName(), "");
  }
}

// Two materials, two frames whose names a text file cannot tell apart: a
// mesh in each frame refers to its own material, skin weights name the second
// frame as their bone, an animation refers to the first frame.
constexpr char kLookalikeNames[] =
    "xof 0303txt 0032\n"
    "Material Mat-1 { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; }\n"
    "Material Mat_1 { 0;0;1;1;; 0; 0;0;0;; 0;0;0;; }\n"
    "Frame Arm-1 { Mesh Red { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
    "  MeshMaterialList { 1; 1; 0;; { Mat-1 } } } }\n"
    "Frame Arm_1 { Mesh Blue { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
    "  MeshMaterialList { 1; 1; 0;; { Mat_1 } }\n"
    "  SkinWeights { \"Arm_1\"; 3; 0,1,2; 1.0,1.0,1.0; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; } } }\n"
    "AnimationSet Wave { Animation { { Arm-1 } AnimationKey { 0; 1; 0;4;1.0,0.0,0.0,0.0;;; } } }\n";

// What a scene of kLookalikeNames binds, read from the tree.
struct SLookalikeBindings {
  CXFileDataObject *red, *blue;        // the world's materials, in order
  CXFileDataObject *redUse, *blueUse;  // what each mesh's list refers to
  CFrame *first, *second;
  CXFileDataObject* animated;  // what the animation refers to
  CString bone;                // the skin weights' bone name
};

SLookalikeBindings Bindings(SLoadedScene& scene) {
  SLookalikeBindings b{};
  POSITION pos = scene.world.GetHeadPosition();
  b.red = scene.world.GetNext(pos);
  b.blue = scene.world.GetNext(pos);
  b.first = static_cast<CFrame*>(scene.root->GetAtChild(1));
  b.second = static_cast<CFrame*>(scene.root->GetAtChild(2));
  auto* redMesh = static_cast<CMesh*>(b.first->GetAtChild(0));
  auto* blueMesh = static_cast<CMesh*>(b.second->GetAtChild(0));
  b.redUse = redMesh->GetMeshMaterialList()->GetAtChild(0);
  b.blueUse = blueMesh->GetMeshMaterialList()->GetAtChild(0);
  b.bone = static_cast<CSkinWeights*>(blueMesh->GetChildXfileDataObject(&DXFILEOBJ_SkinWeights, false, false))
               ->GetTransformNodeName();
  b.animated = scene.root->GetAtChild(3)->GetAtChild(0)->GetAtChild(0);
  return b;
}

class XFileNamesRoundTrip : public XFileSaveTest, public ::testing::WithParamInterface<SFormat> {};

TEST_P(XFileNamesRoundTrip, NamesThatTheFileCannotTellApartStayApartAndReferencesKeepTheirTargets) {
  struct {
    const char* what;
    bool sameNames;  // the second material renamed to the first's name
  } cases[] = {{"names that differ in a character a text name cannot hold", false}, {"the very same name", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto scene = LoadScene(WriteText("lookalike.x", kLookalikeNames));
    ASSERT_EQ(scene->world.GetCount(), 2);
    if (c.sameNames) {
      POSITION pos = scene->world.GetHeadPosition();
      scene->world.GetNext(pos);
      scene->world.GetNext(pos)->SetName(const_cast<char*>("Mat-1"), false);
    }
    auto reloaded = SaveAndReload(*scene, GetParam().format, "lookalike_saved.x");
    ASSERT_TRUE(reloaded);
    ASSERT_EQ(reloaded->world.GetCount(), 2);
    const SLookalikeBindings b = Bindings(*reloaded);
    EXPECT_STRNE(b.red->GetName(), b.blue->GetName());
    EXPECT_EQ(static_cast<CMaterial*>(b.red)->GetMaterial()->Diffuse.r, 1.0f);
    EXPECT_EQ(static_cast<CMaterial*>(b.blue)->GetMaterial()->Diffuse.b, 1.0f);
    EXPECT_EQ(b.redUse, b.red);
    EXPECT_EQ(b.blueUse, b.blue);
    // A name that the file holds as it stands is kept.
    if (!c.sameNames) {
      EXPECT_STREQ(b.blue->GetName(), "Mat_1");
    }
    EXPECT_STRNE(b.first->GetName(), b.second->GetName());
    EXPECT_STREQ(b.bone, b.second->GetName());
    EXPECT_EQ(b.animated, b.first);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, XFileNamesRoundTrip, AllFormats(),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(XFileSaveTest, AFrameWithOnlyItsTransformGivesAFileWithoutData) {
  auto frame = NewRoot();
  const std::string path = Temporary("transform_only.x");
  ASSERT_TRUE(Save(frame.get(), path, DXFILEFORMAT_TEXT));
  EXPECT_EQ(ForEachTopLevelObject(path, [](IDirectXFileData*) {}), 0u);
}

TEST_F(XFileSaveTest, AFrameMarkedDeletedWritesNothing) {
  auto scene = LoadScene(Fixture("world_scene.x"));
  scene->root->DeleteContent(false);
  const std::string path = Temporary("deleted.x");
  EXPECT_TRUE(Save(scene->root.get(), path, DXFILEFORMAT_TEXT));
  EXPECT_FALSE(std::filesystem::exists(path));
}

// The frame named name at or below frame; NULL when none.
CFrame* FrameNamed(CFrame* frame, const char* name) {
  if (frame->GetName() != nullptr && std::strcmp(frame->GetName(), name) == 0) return frame;
  POSITION pos = frame->GetChildHeadPosition();
  while (CFrame* child = frame->GetNextFrame(pos, false, false)) {
    if (CFrame* found = FrameNamed(child, name)) return found;
  }
  return nullptr;
}

TEST_F(XFileSaveTest, AFrameMovedAfterLoadingIsSavedWhereItWasMovedTo) {
  auto scene = LoadScene(Fixture("world_scene.x"));
  CFrame* moved = FrameNamed(scene->root.get(), "Child");
  CFrame* kept = FrameNamed(scene->root.get(), "Root");
  ASSERT_NE(moved, nullptr);
  ASSERT_NE(kept, nullptr);
  D3DXMATRIX turn, shift;
  D3DXMatrixRotationY(&turn, 0.5f);
  D3DXMatrixTranslation(&shift, 4.0f, -2.0f, 7.0f);
  moved->SetTransformMatrix(&turn, false, CFrame::eReplace, true, false);
  moved->SetTransformMatrix(&shift, false, CFrame::eApplyAfter, true, false);
  const D3DXMATRIX movedTo = moved->GetTransformMatrix(false);
  const D3DXMATRIX keptAt = kept->GetTransformMatrix(false);

  auto reloaded = SaveAndReload(*scene, DXFILEFORMAT_BINARY, "moved.x");
  CFrame* movedAgain = FrameNamed(reloaded->root.get(), "Child");
  CFrame* keptAgain = FrameNamed(reloaded->root.get(), "Root");
  ASSERT_NE(movedAgain, nullptr);
  ASSERT_NE(keptAgain, nullptr);
  EXPECT_TRUE(movedAgain->GetTransformMatrix(false) == movedTo);
  EXPECT_TRUE(keptAgain->GetTransformMatrix(false) == keptAt);
}

// Whether a frame at or below frame is a selection handle, by its kind or by
// the name it is saved with.
bool HoldsAHandle(CFrame* frame) {
  if (frame->GetFrameType() == CFrame::eFrameHandle ||
      (frame->GetName() != nullptr && std::strncmp(frame->GetName(), "FrameHandle", 11) == 0))
    return true;
  POSITION pos = frame->GetChildHeadPosition();
  while (CFrame* child = frame->GetNextFrame(pos, false, false))
    if (HoldsAHandle(child)) return true;
  return false;
}

class XFileSelectionRoundTrip : public XFileSaveTest, public ::testing::WithParamInterface<SFormat> {};

// The handle that selecting a frame hangs below it is the view's: a save of
// the selected frame, or of a frame above it, writes the scene as it was
// before the selection, in every format.
TEST_P(XFileSelectionRoundTrip, TheSelectionHandleIsNeverSaved) {
  CXFileDataList world;
  ASSERT_TRUE(world.Initialize(nullptr, false));
  auto* file = new CFrame;
  file->Initialize(nullptr, const_cast<char*>("world_scene.x"), CFrame::ePlainFrame, false);
  world.GetWorldContentFrame()->AddChildRenderFrame(eOwnedChild, file, false);
  ASSERT_TRUE(Load(Fixture("world_scene.x"), file, world));
  const std::string name = std::string("selection_") + GetParam().name;
  SLoadedScene unselected;
  unselected.root = NewRoot();
  ASSERT_TRUE(Save(file, Temporary(name + "_none.x"), GetParam().format));
  ASSERT_TRUE(Load(Temporary(name + "_none.x"), unselected.root.get(), unselected.world));

  for (const char* selected : {"world_scene.x", "Child"}) {
    SCOPED_TRACE(std::string("selected: ") + selected);
    world.SetSelectedFrame(FrameNamed(file, selected));
    ASSERT_EQ(world.GetSelectedFrame(), FrameNamed(file, selected));
    ASSERT_TRUE(HoldsAHandle(FrameNamed(file, selected)));
    const std::string path = Temporary(name + "_" + selected);
    ASSERT_TRUE(Save(file, path, GetParam().format));
    SLoadedScene reloaded;
    reloaded.root = NewRoot();
    ASSERT_TRUE(Load(path, reloaded.root.get(), reloaded.world));
    EXPECT_FALSE(HoldsAHandle(reloaded.root.get()));
    ExpectSameTree(unselected.root.get(), reloaded.root.get());
    EXPECT_EQ(WorldNames(reloaded.world), WorldNames(unselected.world));
  }
  world.DestroyContent(false);
}

INSTANTIATE_TEST_SUITE_P(Formats, XFileSelectionRoundTrip, AllFormats(),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(XFileSaveTest, AFailedSaveSaysWhyAndLeavesNoFile) {
  auto scene = LoadScene(Fixture("world_scene.x"));
  const std::string path = Temporary("no_such_folder") + "/scene.x";
  CXFile file;
  EXPECT_FALSE(file.SaveXFrame2(scene->root.get(), const_cast<char*>(path.c_str()), DXFILEFORMAT_TEXT, false, nullptr));
  EXPECT_FALSE(file.GetFailureText().IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Whatever fails, once the templates or some objects are written, the file
// that the save was to replace stays as it was, and nothing else is left.
TEST_F(XFileSaveTest, AFailedSaveLeavesTheFileItWasToReplace) {
  const std::string path = Temporary("replaced.x");
  const std::string folder = Temporary("replaced_folder.x");
  struct {
    const char* what;
    DWORD format;
    bool intoFolder;
    const char* failure;  // in the failure text
  } cases[] = {
      {"an object that cannot be saved, text", DXFILEFORMAT_TEXT, false, "SaveTopLevelObject() failed"},
      {"an object that cannot be saved, binary", DXFILEFORMAT_BINARY, false, "SaveTopLevelObject() failed"},
      {"an object that cannot be saved, compressed", DXFILEFORMAT_BINARY | DXFILEFORMAT_COMPRESSED, false,
       "SaveTopLevelObject() failed"},
      {"a folder in the file's place", DXFILEFORMAT_TEXT, true, "not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto scene = LoadScene(Fixture("world_scene.x"));
    if (!c.intoFolder) {
      // A key of no known type is refused by its save, after the objects
      // before it are written.
      auto* key = new CAnimationKey;
      key->Initialize(const_cast<char*>("Unsaved"), &TID_D3DRMAnimationKey, false);
      scene->root->AddChildObject(eOwnedChild, key, false);
    }
    std::ofstream(path) << "old content";
    std::filesystem::create_directory(folder);
    const std::string target = c.intoFolder ? folder : path;
    CXFile file;
    EXPECT_FALSE(
        file.SaveXFrame2(scene->root.get(), const_cast<char*>(target.c_str()), c.format, true, nullptr));
    EXPECT_NE(std::string(file.GetFailureText()).find(c.failure), std::string::npos) << file.GetFailureText();
    EXPECT_EQ(FileContents(path), "old content");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_FALSE(std::filesystem::exists(target + ".partial"));
  }
}

TEST_F(XFileSaveTest, OnTheMainThreadABusyFrameFailsTheSaveAndTheLoad) {
  auto scene = LoadScene(Fixture("world_scene.x"));
  std::atomic<bool> held{false}, release{false};
  std::thread job([&] {
    scene->root->Lock();
    held = true;
    while (!release) std::this_thread::yield();
    scene->root->Unlock();
  });
  while (!held) std::this_thread::yield();
  const std::string path = Temporary("busy.x");
  CXFile file;
  EXPECT_FALSE(file.SaveXFrame2(scene->root.get(), const_cast<char*>(path.c_str()), DXFILEFORMAT_TEXT, false, nullptr));
  EXPECT_FALSE(file.GetFailureText().IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(path));
  const size_t before = Received(scene->root.get()).size();
  CXFileDataList world;
  EXPECT_FALSE(file.LoadXfile(Fixture("world_scene.x").c_str(), scene->root.get(), world, nullptr, nullptr));
  release = true;
  job.join();
  EXPECT_EQ(Received(scene->root.get()).size(), before);
  EXPECT_EQ(world.GetCount(), 0);
}

}  // namespace
