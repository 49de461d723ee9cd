// The texture manager: textures made from image files once per name and
// shared, names written as Windows paths found beside the model, and missing
// or damaged images that leave a material without a texture.
#include <dx_doc.h>
#include <dx_thread.h>
#include <dxmesh.h>
#include <dxtexturemanager.h>
#include <xfiletemplates.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "image_files.h"
#include "trace_log_file.h"
#include "xfile_test_support.h"

namespace {

using namespace xfile_test;
namespace fs = std::filesystem;

// A mesh of one triangle whose material names the texture.
std::string TexturedTriangle(const char* meshName, const char* texture) {
  return std::string("Mesh ") + meshName +
         " { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
         " MeshMaterialList { 1; 1; 0;;\n"
         "  Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"" +
         texture + "\"; } } }\n MeshTextureCoords { 3; 0;0;, 1;0;, 0;1;; } }\n";
}

class DXTextureTest : public XFileTest {
 protected:
  void SetUp() override {
    XFileTest::SetUp();
    g_appOptions.bLoadDXMeshes = 1;
    m_job.SetUpParameters(nullptr, &m_document, "load", "load", "");
  }
  // The model's folder, with its separator.
  std::string Folder() { return Temporary(""); }
  CDXTextureManager& Manager() { return *m_document.GetTextureManager(); }
  // Loads the .x text as a file of the model's folder, through a job of the
  // document, with the folder as the texture path.
  std::vector<CDXMesh*> LoadText(const std::string& text) {
    const std::string path = WriteText("model.x", "xof 0303txt 0032\n" + text);
    m_roots.push_back(NewRoot());
    CXFile file;
    std::string folder = Folder();
    EXPECT_TRUE(file.LoadXfile(path.c_str(), m_roots.back().get(), m_world, folder.data(), &m_job));
    std::vector<CDXMesh*> meshes;
    CChildObjectList& children = m_roots.back()->GetChildObjectList();
    for (POSITION pos = children.GetHeadPosition(); pos;) {
      CXFileDataObject* child = children.GetNext(pos)->GetXfileDataObject();
      if (child->IsATemplateGUID(&GUID_BaseMesh)) meshes.push_back(static_cast<CDXMesh*>(child));
    }
    return meshes;
  }

  CDXDoc m_document;
  CDXThread m_job;
  CXFileDataList m_world;
  std::vector<std::unique_ptr<CFrame>> m_roots;
};

TEST_F(DXTextureTest, AWindowsPathInAnyCaseResolvesToTheFileBesideTheModel) {
  WriteBytes(Temporary("top.tga"), Tga(TestColours(), 24, false));
  const auto meshes = LoadText(TexturedTriangle("lid", "C:\\\\X\\\\TOP.TGA"));
  ASSERT_EQ(meshes.size(), 1u);
  ASSERT_EQ(meshes[0]->GetMaterialsCount(), 1u);
  IDirect3DTexture8* texture = meshes[0]->GetTextures()[0];
  ASSERT_NE(texture, nullptr);
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Width, 4u);
  EXPECT_EQ(desc.Height, 2u);
  EXPECT_EQ(Manager().TextureLoaded(meshes[0]->GetMaterials()[0].pTextureFilename), true);
}

TEST_F(DXTextureTest, NamesResolveByRelativePathThenByNameInTheDocumentsFolders) {
  fs::create_directories(Temporary("Maps"));
  WriteBytes(Temporary("Maps/Wall.bmp"), Bmp24(TestColours()));
  fs::create_directories(Temporary("other"));
  WriteBytes(Temporary("other/floor.bmp"), Bmp24(TestColours()));
  std::string folder = Folder(), other = Temporary("other") + "/";
  IDirect3DTexture8* texture = nullptr;
  const struct {
    const char* name;
    std::string* directory;
  } found[] = {{"maps\\WALL.BMP", &folder},
               {"D:\\art\\maps\\wall.bmp", &folder},
               {"floor.bmp", &other},
               {"FLOOR.BMP", &folder}};  // the folder of an earlier request
  for (const auto& c : found) {
    SCOPED_TRACE(c.name);
    std::string name = c.name;
    EXPECT_TRUE(Manager().CreateTextureFromFile(name.data(), c.directory->data(), &texture));
    EXPECT_NE(texture, nullptr);
  }
  std::string missing = "roof.bmp";
  EXPECT_TRUE(Manager().CreateTextureFromFile(missing.data(), folder.data(), &texture));
  EXPECT_EQ(texture, nullptr);
}

// A name that starts at the root, with either separator, is used as it
// stands, as a name with a drive colon is: it was looked for below the
// model's folder ("<folder>//srv/textures/wood.png"), and the scene loaded
// without it.
TEST_F(DXTextureTest, ANameFromTheRootIsLookedForWhereItSays) {
  TempFolder elsewhere;  // neither the model's folder nor one of the document's
  fs::create_directories(elsewhere.Path("textures"));
  const std::string wood = elsewhere.Path("textures/wood.bmp");
  WriteBytes(wood, Bmp24(TestColours()));
  const auto meshes = LoadText(TexturedTriangle("board", wood.c_str()));
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_NE(meshes[0]->GetTextures()[0], nullptr);
  std::string windows = wood;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  std::string folder = Folder();
  IDirect3DTexture8* texture = nullptr;
  EXPECT_TRUE(Manager().CreateTextureFromFile(windows.data(), folder.data(), &texture));
  EXPECT_NE(texture, nullptr);
}

// The processor time of the calling thread, in seconds.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// A name is searched for by its tails, the longest first: one longer than a
// path, by those that fit one, finds its file by its last components as a
// short one does, in about the time a small scene takes to load. One of
// 30,000 components (60 KB) was searched for by each of its tails, and took
// 20 s.
TEST_F(DXTextureTest, ANameLongerThanAPathIsSearchedForByTheTailsThatFitOne) {
  fs::create_directories(Temporary("Maps"));
  WriteBytes(Temporary("Maps/Wall.bmp"), Bmp24(TestColours()));
  double start = ThreadSeconds();
  const auto meshes = LoadText(TexturedTriangle("small", "maps\\\\WALL.BMP"));
  const double smallScene = ThreadSeconds() - start;
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_NE(meshes[0]->GetTextures()[0], nullptr);
  std::string name;
  for (int i = 0; i < 30000; ++i) name += "a\\";
  name += "maps\\WALL.BMP";
  std::string folder = Folder();
  IDirect3DTexture8* texture = nullptr;
  start = ThreadSeconds();
  EXPECT_TRUE(Manager().CreateTextureFromFile(name.data(), folder.data(), &texture));
  const double longName = ThreadSeconds() - start;
  EXPECT_NE(texture, nullptr);
  EXPECT_LT(longName, 20 * smallScene) << "the small scene took " << smallScene << " s";
}

// A name longer than a path (a .x file may hold megabytes in a string)
// names no file as it stands: the manager keeps no copy of it, but caches
// its texture by the part of it that is looked for. Each of a hundred names
// of 4 MiB was kept three times over (the cache's key, the path tried, the
// path last told to the trace log), the load of their file took 2.1 GB.
TEST_F(DXTextureTest, ANameLongerThanAPathIsNotCopied) {
  fs::create_directories(Temporary("Maps"));
  WriteBytes(Temporary("Maps/Wall.bmp"), Bmp24(TestColours()));
  std::string folder = Folder();
  std::string found = std::string(1 << 20, 'a') + "\\maps\\WALL.BMP";
  IDirect3DTexture8* texture = nullptr;
  EXPECT_TRUE(Manager().CreateTextureFromFile(found.data(), folder.data(), &texture));
  EXPECT_NE(texture, nullptr);
  IDirect3DTexture8* again = nullptr;
  EXPECT_TRUE(Manager().CreateTextureFromFile(found.data(), folder.data(), &again));
  EXPECT_EQ(again, texture);
  EXPECT_EQ(Manager().TextureLoaded(found.data()), std::optional<bool>(true));
  for (int i = 0; i < 8; ++i) {
    std::string missing = std::string(1 << 20, static_cast<char>('b' + i)) + "\\missing.bmp";
    EXPECT_TRUE(Manager().CreateTextureFromFile(missing.data(), folder.data(), &texture));
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(Manager().TextureLoaded(missing.data()), std::optional<bool>(false));
  }
  // The parts looked for, and the paths of the files found and told.
  EXPECT_LT(Manager().NameBytesKept(), std::size_t{64} << 10);
}

// A missing name that thousands of materials ask for is looked for again
// at each request without listing the model's folder again, and is found,
// in any case, once the picture is there, also when it came within the step
// of the folder's clock in which the folder was listed. Each request listed
// the folder: a .3ds mesh of 65,533 materials naming a missing picture, in a
// folder of 3,000 files, did not load in 5 minutes.
TEST_F(DXTextureTest, AMissingNameAskedForAgainAndAgainListsNoFolderAgain) {
  for (int i = 0; i < 30; ++i) WriteBytes(Temporary("file" + std::to_string(i) + ".txt"), "");
  const fs::path model = Temporary("");
  fs::last_write_time(model, fs::file_time_type::clock::now() - std::chrono::hours(1));
  std::string name = "missing.bmp", folder = Folder();
  IDirect3DTexture8* texture = nullptr;
  EXPECT_TRUE(Manager().CreateTextureFromFile(name.data(), folder.data(), &texture));
  const std::size_t listed = Manager().FolderListingsRead();
  EXPECT_GT(listed, 0u);
  for (int i = 0; i < 300; ++i) EXPECT_TRUE(Manager().CreateTextureFromFile(name.data(), folder.data(), &texture));
  EXPECT_EQ(texture, nullptr);
  EXPECT_EQ(Manager().FolderListingsRead(), listed);
  // The folder listed in the step of its last change, and the picture
  // copied in within that step: the folder's time is the same.
  const fs::file_time_type step = fs::file_time_type::clock::now();
  fs::last_write_time(model, step);
  EXPECT_TRUE(Manager().CreateTextureFromFile(name.data(), folder.data(), &texture));
  EXPECT_EQ(texture, nullptr);
  WriteBytes(Temporary("MISSING.BMP"), Bmp24(TestColours()));
  fs::last_write_time(model, step);
  EXPECT_TRUE(Manager().CreateTextureFromFile(name.data(), folder.data(), &texture));
  EXPECT_NE(texture, nullptr);
}

// Two jobs of a document ask for textures at once (an import beside a
// do-it-all's import) while the scene tree asks on the main thread whether
// they are loaded: the manager's cache, its folders and their listings were
// touched by all of them at once, unguarded (the sanitizer of threads saw
// them raced). Each name gets one texture, whichever job asks first.
TEST_F(DXTextureTest, TwoJobsAskForTexturesAtOnceWhileTheTreeAsksWhetherTheyAreLoaded) {
  constexpr int kNames = 8;
  for (int i = 0; i < kNames; ++i) WriteBytes(Temporary("t" + std::to_string(i) + ".bmp"), Bmp24(TestColours()));
  const std::string folder = Folder();
  std::vector<IDirect3DTexture8*> made[2];
  std::atomic<int> running{2};
  const auto job = [&](std::vector<IDirect3DTexture8*>& textures) {
    std::string directory = folder;
    for (int i = 0; i < kNames; ++i) {
      // Named in another case, so that the folder's listing is read.
      std::string name = "T" + std::to_string(i) + ".BMP";
      IDirect3DTexture8* texture = nullptr;
      EXPECT_TRUE(Manager().CreateTextureFromFile(name.data(), directory.data(), &texture));
      textures.push_back(texture);
    }
    --running;
  };
  std::thread first(job, std::ref(made[0])), second(job, std::ref(made[1]));
  std::string asked = "T0.BMP";
  while (running > 0) Manager().TextureLoaded(asked.data());
  first.join();
  second.join();
  EXPECT_EQ(made[0], made[1]);
  EXPECT_EQ(std::count(made[0].begin(), made[0].end(), nullptr), 0);
  EXPECT_EQ(Manager().TextureLoaded(asked.data()), true);
}

// Two meshes naming the same file share one texture; the name stays cached.
TEST_F(DXTextureTest, TheManagerSharesOneTextureBetweenTwoMeshes) {
  WriteBytes(Temporary("shared.bmp"), Bmp8(TestColours(), true));
  const auto meshes = LoadText(TexturedTriangle("first", "shared.bmp") + TexturedTriangle("second", "shared.bmp"));
  ASSERT_EQ(meshes.size(), 2u);
  IDirect3DTexture8* first = meshes[0]->GetTextures()[0];
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(meshes[1]->GetTextures()[0], first);
  IDirect3DTexture8* third = nullptr;
  std::string name = "shared.bmp", folder = Folder();
  fs::remove(Temporary("shared.bmp"));  // a cached name does not read the file again
  EXPECT_TRUE(Manager().CreateTextureFromFile(name.data(), folder.data(), &third));
  EXPECT_EQ(third, first);
}

// A missing or damaged image leaves the material without a texture and the
// name not loaded; the load goes on, and a later request reads the file anew.
TEST_F(DXTextureTest, MissingAndDamagedImagesLeaveNoTextureAndAreTriedAgain) {
  std::string damaged = Bmp24(TestColours());
  damaged.resize(damaged.size() - 5);
  WriteBytes(Temporary("damaged.bmp"), damaged);
  const auto meshes = LoadText(TexturedTriangle("a", "missing.tga") + TexturedTriangle("b", "damaged.bmp"));
  ASSERT_EQ(meshes.size(), 2u);
  for (CDXMesh* mesh : meshes) {
    EXPECT_TRUE(mesh->IsReadyForRendering());
    EXPECT_EQ(mesh->GetTextures()[0], nullptr);
  }
  std::string missing = "missing.tga", folder = Folder();
  EXPECT_EQ(Manager().TextureLoaded(missing.data()), false);
  WriteBytes(Temporary("missing.tga"), Tga(TestColours(), 32, true));
  IDirect3DTexture8* texture = nullptr;
  EXPECT_TRUE(Manager().CreateTextureFromFile(missing.data(), folder.data(), &texture));
  EXPECT_NE(texture, nullptr);
  EXPECT_EQ(Manager().TextureLoaded(missing.data()), true);
  Manager().DestroyContent();
  EXPECT_EQ(Manager().TextureLoaded(missing.data()), false);
}

// An empty texture file name names no texture: the material goes without one
// and the trace log says so, once for the document, in either loading mode.
// It was taken for a file of that name in the model's folder, which is the
// folder itself ("... is not a regular file (a folder, ...)").
TEST_F(DXTextureTest, AnEmptyTextureFileNameNamesNoTexture) {
  CTraceLogFile log(Temporary("trace.log"));
  for (const BYTE dxMeshes : {0, 1}) {
    SCOPED_TRACE(dxMeshes ? "Direct3D meshes" : "X-file meshes");
    g_appOptions.bLoadDXMeshes = dxMeshes;
    Manager().DestroyContent();
    ASSERT_TRUE(log.Restart());
    const auto meshes = LoadText(TexturedTriangle("a", "") + TexturedTriangle("b", ""));
    if (dxMeshes) {
      ASSERT_EQ(meshes.size(), 2u);
      for (CDXMesh* mesh : meshes) EXPECT_EQ(mesh->GetTextures()[0], nullptr);
    }
    EXPECT_EQ(log.Written(),
              "\nInfo: A material's texture file name is empty: it names no texture, and the material goes without "
              "one.");
  }
}

// A request for a texture writes its trace lines once it has let the
// manager's lock go: a log that cannot be written (a full disk) shows a box,
// which a job waits for the main thread to answer, and nothing is waited for
// under the lock. Asked on a thread of its own, the box is told once.
TEST_F(DXTextureTest, ATraceLogThatCannotBeWrittenIsToldWithTheLockLetGo) {
  g_appOptions.traceLog.Close();
  // A device that is always full.
  ASSERT_TRUE(g_appOptions.traceLog.Open("/dev/full", CFile::modeWrite | CFile::typeText));
  const DWORD boxes = GetLastMessageBox().count;
  std::string folder = Folder();
  std::thread([&] {
    for (std::string name : {"", "missing.bmp"}) {
      IDirect3DTexture8* texture = nullptr;
      EXPECT_TRUE(Manager().CreateTextureFromFile(name.data(), folder.data(), &texture));
      EXPECT_EQ(texture, nullptr);
    }
  }).join();
  const MessageBoxRecord box = GetLastMessageBox();
  EXPECT_EQ(box.count, boxes + 1);
  EXPECT_EQ(box.caption, "Writing the trace log");
  g_appOptions.traceLog.Close();
  g_appOptions.traceLog.Open(GetTraceLogPath(),
                             CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::typeText);
}

// Real models name their textures as absolute Windows paths, relative paths
// with "." or a sub-folder: each is found beside the model, except the one
// whose image is not there.
TEST_F(DXTextureTest, RealModelsFindTheirTextures) {
  const fs::path folder = fs::path(VOREVER_TESTDATA) / "x";
  if (!fs::exists(folder)) GTEST_SKIP() << "no real .x files in " << folder;
  const struct {
    const char* file;
    int textured;  // materials with a texture made
    int missing;   // materials naming an image that is not there
  } cases[] = {{"kwxport_test_cubewithvcolors.x", 3, 0}, {"test.x", 1, 0}, {"SSR06_model.x", 1, 0}, {"track.x", 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    m_roots.push_back(NewRoot());
    CXFile file;
    std::string directory = folder.string() + "/";
    ASSERT_TRUE(file.LoadXfile((folder / c.file).c_str(), m_roots.back().get(), m_world, directory.data(), &m_job));
    int textured = 0, missing = 0;
    std::function<void(CXFileDataObject*)> visit = [&](CXFileDataObject* object) {
      CChildObjectList& children = object->GetChildObjectList();
      for (POSITION pos = children.GetHeadPosition(); pos;) {
        CChildObject* entry = children.GetNext(pos);
        CXFileDataObject* child = entry->GetXfileDataObject();
        if (!child || entry->IsReference()) continue;
        if (child->IsATemplateGUID(&GUID_BaseMesh)) {
          auto* mesh = static_cast<CDXMesh*>(child);
          for (DWORD i = 0; i < mesh->GetMaterialsCount(); ++i) {
            const char* name = mesh->GetMaterials()[i].pTextureFilename;
            if (!name || !*name) continue;
            (mesh->GetTextures()[i] ? textured : missing)++;
          }
        }
        visit(child);
      }
    };
    visit(m_roots.back().get());
    EXPECT_EQ(textured, c.textured);
    EXPECT_EQ(missing, c.missing);
  }
}

}  // namespace
