// The batch mode's reduction: its arguments, and a run that halves a scene
// and saves what loads again with its materials, normals and texture
// coordinates.
#include <batchmode.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../scene/mesh_test_support.h"
#include "batch_run.h"
#include "geo_test_meshes.h"
#include "material_lists.h"
#include "program_run.h"
#include "settings_file.h"
#include "temp_folder.h"
#include "../scene/short_meshes.h"

namespace {

TEST(BatchReduceArguments, ReadThePercentAndTheLimits) {
  SBatchOptions options;
  CString error;
  ASSERT_TRUE(ParseBatchWords({"--batch", "a.x", "--reduce", "50", "--max-normal-angle", "10", "--max-area-change", "5",
                               "--face-area-factor", "4", "--midpoint", "on"},
                              options, error))
      << error;
  const REDUCTIONOPTIONS reduction = BatchReductionOptions(options);
  EXPECT_EQ(reduction.reductionPercent, 50.0f);
  EXPECT_EQ(reduction.maxNormalAngle, 10.0f);
  EXPECT_EQ(reduction.maxAreaChangePercent, 5.0f);
  EXPECT_EQ(reduction.faceAreaFactor, 4.0f);
  EXPECT_EQ(reduction.allowMidpoint, 1u);
  ASSERT_TRUE(ParseBatchWords({"--batch", "a.x"}, options, error));
  EXPECT_LT(options.reducePercent, 0.0f);
}

TEST(BatchReduceArguments, RefuseWhatTheyCannotUse) {
  for (const auto& args : std::vector<std::vector<const char*>>{{"--batch", "a.x", "--reduce", "150"},
                                                                {"--batch", "a.x", "--reduce", "-1"},
                                                                {"--batch", "a.x", "--reduce", "half"},
                                                                {"--batch", "a.x", "--reduce", "50%"},
                                                                {"--batch", "a.x", "--reduce"},
                                                                {"--batch", "a.x", "--reduce", "50", "--midpoint", "yes"},
                                                                {"--batch", "a.x", "--max-normal-angle", "5"}}) {
    SBatchOptions options;
    CString error;
    EXPECT_FALSE(ParseBatchWords(args, options, error)) << args.back();
    EXPECT_FALSE(error.IsEmpty());
  }
}

// A skinned quad of eight triangles in frame Arm, its skin weights on all
// nine vertices.
void WriteSkinnedFrame(std::ofstream& f) {
  SGeoTestMesh mesh = MakeGridMesh(2, 2);
  f << "Frame Arm {\n Mesh Skin {\n  9;\n";
  for (size_t i = 0; i < mesh.vertices.size(); ++i)
    f << "  " << mesh.vertices[i].x << ";" << mesh.vertices[i].y << ";0.0" << (i + 1 < 9 ? ";,\n" : ";;\n");
  WriteXMeshFaces(f, mesh);
  f << "  XSkinMeshHeader {\n   1;\n   1;\n   1;\n  }\n";
  f << "  SkinWeights {\n   \"Arm\";\n   9;\n   0,1,2,3,4,5,6,7,8;\n   1,1,1,1,1,1,1,1,1;\n"
       "   1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;\n  }\n }\n}\n";
}

// A rolling grid of two materials (left and right half, the right one
// textured) with normals and texture coordinates, as a text .x file; with a
// skinned mesh beside it when asked, without the material list when asked.
void WriteGridScene(const std::string& path, bool skinned = false, bool materials = true) {
  const DWORD side = 24;
  SGeoTestMesh mesh = MakeGridMesh(side, side);
  std::ofstream f(path);
  f << "xof 0303txt 0032\nFrame Ground {\n Mesh Grid {\n  " << mesh.vertices.size() << ";\n";
  for (size_t i = 0; i < mesh.vertices.size(); ++i) {
    const D3DVERTEX& v = mesh.vertices[i];
    f << "  " << v.x << ";" << v.y << ";" << 0.5 * std::sin(v.x / 4.0) * std::cos(v.y / 5.0)
      << (i + 1 < mesh.vertices.size() ? ";,\n" : ";;\n");
  }
  WriteXMeshFaces(f, mesh);
  const DWORD faces = mesh.TrianglesCount();
  if (materials) {
    f << "  MeshMaterialList {\n   2;\n   " << faces << ";\n";
    for (DWORD t = 0; t < faces; ++t)
      f << "   " << (mesh.vertices[mesh.indices[3 * t]].x >= side / 2 ? 1 : 0) << (t + 1 < faces ? ",\n" : ";;\n");
    f << "   Material Grass {\n    0.2;0.8;0.2;1.0;;\n    5.0;\n    0.0;0.0;0.0;;\n    0.0;0.0;0.0;;\n   }\n";
    f << "   Material Sand {\n    1.0;1.0;1.0;1.0;;\n    5.0;\n    0.0;0.0;0.0;;\n    0.0;0.0;0.0;;\n"
         "    TextureFilename {\n     \"sand.bmp\";\n    }\n   }\n  }\n";
  }
  f << "  MeshTextureCoords {\n   " << mesh.vertices.size() << ";\n";
  for (size_t i = 0; i < mesh.vertices.size(); ++i)
    f << "   " << mesh.vertices[i].x / side << ";" << mesh.vertices[i].y / side
      << (i + 1 < mesh.vertices.size() ? ";,\n" : ";;\n");
  f << "  }\n }\n}\n";
  if (skinned) WriteSkinnedFrame(f);
}

// What a batch run that halves a scene printed.
struct SBatchReduction {
  int exitCode = -1;
  DWORD before = 0, after = 0;
  bool timed = false;
};

SBatchReduction RunHalving(const std::string& input, const std::string& output, float percent = 50.0f,
                           int dxMeshes = 0) {
  SBatchOptions options;
  options.loadDXMeshes = dxMeshes;
  options.input = input.c_str();
  options.output = output.c_str();
  options.format = 1;
  options.reducePercent = percent;
  options.maxNormalAngle = 10.0f;
  const SBatchOutput printed = RunBatchCapturing(options);
  SBatchReduction run;
  run.exitCode = printed.status;
  for (const std::string& line : Lines(printed.out)) {
    std::sscanf(line.c_str(), "triangles: %u", &run.before);
    std::sscanf(line.c_str(), "reduced triangles: %u", &run.after);
    run.timed = run.timed || line.rfind("reduce seconds: ", 0) == 0;
  }
  return run;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// Calls check with each mesh of a saved file, read part by part on a device
// of the test's own (the run's device went with the run); answers how many.
int ForEachSavedMesh(const std::string& content, const std::function<void(CMesh&)>& check) {
  CDXWindowedDevice device;
  EXPECT_EQ(device.CreateD3DDevice(nullptr), S_OK);
  XFileObjects objects(content);
  int meshes = 0;
  for (size_t i = 0; i < objects.size(); ++i)
    ForEachDataObject(objects[i], TID_D3DRMMesh, [&](IDirectXFileData* data) {
      ++meshes;
      CMesh mesh;
      ASSERT_TRUE(LoadMeshTree(mesh, data));
      ASSERT_TRUE(PrepareMesh(mesh));
      check(mesh);
    });
  return meshes;
}

TEST(BatchReduceRun, HalvesTheSceneAndSavesWhatLoadsAgain) {
  TempFolder scratch;
  const std::string folder = scratch.Path();
  const std::string input = folder + "/grid.x", output = folder + "/grid_half.x";
  WriteGridScene(input);
  const SBatchReduction run = RunHalving(input, output);
  ASSERT_EQ(run.exitCode, 0);
  const DWORD before = run.before, after = run.after;
  EXPECT_EQ(before, 2u * 24 * 24);
  EXPECT_GT(after, 0u);
  EXPECT_LE(after, before / 2);
  EXPECT_TRUE(run.timed);

  const std::string content = ReadText(output);
  const int meshes = ForEachSavedMesh(content, [&](CMesh& mesh) {
    EXPECT_EQ(mesh.GetFacesCount(), after);
    ASSERT_NE(mesh.GetMeshNormals(), nullptr);
    for (DWORD n = 0; n < mesh.GetMeshNormals()->GetNormalsCount(); ++n)
      EXPECT_NEAR(D3DXVec3Length(&mesh.GetMeshNormals()->GetNormals()[n]), 1.0f, 1e-4f);
    ASSERT_NE(mesh.GetMeshTextureCoords(), nullptr);
    EXPECT_EQ(mesh.GetMeshTextureCoords()->GetMeshVertexCount(), mesh.GetVerticesCount());
    ASSERT_EQ(mesh.GetMaterialsCount(), 2u);
    EXPECT_EQ(mesh.GetMaterials()[0]->GetMaterial()->Diffuse.g, 0.8f);
  });
  EXPECT_EQ(meshes, 1);
  EXPECT_NE(content.find("TextureFilename"), std::string::npos);
  EXPECT_NE(content.find("\"sand.bmp\""), std::string::npos);
}

// Loaded as Direct3D meshes, the scene is halved the same way and saved
// with its materials and texture coordinates, or without a material list
// when it had none.
TEST(BatchReduceRun, HalvesDirect3DMeshesAndSavesThemWithTheirMaterials) {
  for (bool materials : {true, false}) {
    SCOPED_TRACE(materials);
    TempFolder scratch;
    const std::string input = scratch.Path("grid.x"), output = scratch.Path("grid_half.x");
    WriteGridScene(input, false, materials);
    const SBatchReduction run = RunHalving(input, output, 50.0f, 1);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.before, 2u * 24 * 24);
    EXPECT_GT(run.after, 0u);
    EXPECT_LE(run.after, run.before / 2);

    const std::string content = ReadText(output);
    const int meshes = ForEachSavedMesh(content, [&](CMesh& mesh) {
      EXPECT_EQ(mesh.GetFacesCount(), run.after);
      ASSERT_NE(mesh.GetMeshTextureCoords(), nullptr);
      if (materials) {
        ASSERT_EQ(mesh.GetMaterialsCount(), 2u);
        EXPECT_EQ(mesh.GetMaterials()[0]->GetMaterial()->Diffuse.g, 0.8f);
      }
    });
    EXPECT_EQ(meshes, 1);
    EXPECT_EQ(content.find("\"sand.bmp\"") != std::string::npos, materials);
    XFileObjects again(content);  // a walk uses up what it enters
    int lists = 0;
    for (size_t i = 0; i < again.size(); ++i)
      ForEachDataObject(again[i], TID_D3DRMMeshMaterialList, [&](IDirectXFileData*) { ++lists; });
    EXPECT_EQ(lists, materials ? 1 : 0);
  }
}

// Meshes that hold less than their counts could (fewer texture pairs than
// vertices, a face of two corners, faces naming more materials than the list
// claims) are halved and saved, as X-file and as Direct3D meshes, and what is
// saved loads again.
TEST(BatchReduceRun, ShortMeshesAreHalvedAndSavedWhatLoadsAgain) {
  for (int dxMeshes : {0, 1}) {
    for (const scene_test::SShortMesh& c : scene_test::kShortMeshes) {
      SCOPED_TRACE(std::string(c.fixture) + (dxMeshes ? " as Direct3D meshes" : ""));
      TempFolder scratch;
      const std::string output = scratch.Path("half.x");
      const SBatchReduction run = RunHalving(std::string(VOREVER_FIXTURES) + "/" + c.fixture, output, 50.0f, dxMeshes);
      ASSERT_EQ(run.exitCode, 0);
      EXPECT_EQ(run.before, c.triangles);
      EXPECT_GT(run.after, 0u);
      SBatchOptions reload;
      reload.input = output.c_str();
      reload.loadDXMeshes = dxMeshes;
      EXPECT_EQ(RunBatchCapturing(reload).status, 0);
      const int meshes =
          ForEachSavedMesh(ReadText(output), [&](CMesh& mesh) { EXPECT_EQ(mesh.GetFacesCount(), run.after); });
      EXPECT_EQ(meshes, 1);
    }
  }
}

// A mesh without a material list is drawn with the default material, and
// the reduced mesh is saved without a list, as its source was.
TEST(BatchReduceRun, AMeshWithoutMaterialsIsSavedWithoutMaterials) {
  TempFolder scratch;
  const std::string folder = scratch.Path();
  const std::string input = folder + "/plain.x", output = folder + "/plain_half.x";
  WriteGridScene(input, false, false);
  const SBatchReduction run = RunHalving(input, output);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_LE(run.after, run.before / 2);
  const std::string content = ReadText(output);
  // Each walk reads the file afresh: a walk uses up what it enters.
  auto count = [&](const GUID& type) {
    XFileObjects objects(content);
    int found = 0;
    for (size_t i = 0; i < objects.size(); ++i)
      ForEachDataObject(objects[i], type, [&](IDirectXFileData*) { ++found; });
    return found;
  };
  EXPECT_EQ(count(TID_D3DRMMesh), 1);
  EXPECT_EQ(count(TID_D3DRMMeshMaterialList), 0);
  EXPECT_EQ(count(TID_D3DRMMaterial), 0);
}

// Flat 10 x 10 grids whose material lists hold their material as given
// (an inline Material or a reference), with the top-level text first.
void WriteMaterialGrids(const std::string& path, const std::string& topLevel,
                        const std::vector<std::pair<std::string, std::string>>& meshes) {
  const SGeoTestMesh mesh = MakeGridMesh(10, 10);
  std::ofstream f(path);
  f << "xof 0303txt 0032\n" << topLevel << "Frame Ground {\n";
  float z = 0.0f;
  for (const auto& [name, material] : meshes) {
    f << " Mesh " << name << " {\n  " << mesh.vertices.size() << ";\n";
    for (size_t i = 0; i < mesh.vertices.size(); ++i)
      f << "  " << mesh.vertices[i].x << ";" << mesh.vertices[i].y << ";" << z
        << (i + 1 < mesh.vertices.size() ? ";,\n" : ";;\n");
    WriteXMeshFaces(f, mesh);
    f << "  MeshMaterialList {\n   1;\n   1;\n   0;;\n   " << material << "\n  }\n }\n";
    z += 1.0f;
  }
  f << "}\n";
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The reduced meshes hold their materials as their sources did: a
// reference stays a reference to the same named material (written once,
// at the top level when it was there), an inline material keeps its name,
// and meshes that shared a material still share it, also when one of the
// meshes owned it.
TEST(BatchReduceRun, MaterialsKeepTheirNamesReferencesAndSharing) {
  const std::string shiny = "Material Shiny {\n 1.0;0.0;0.0;1.0;;\n 20.0;\n 1.0;1.0;1.0;;\n 0.0;0.0;0.0;;\n}\n";
  const std::string inlineShiny = "Material Shiny { 1.0;0.0;0.0;1.0;; 20.0; 1.0;1.0;1.0;; 0.0;0.0;0.0;; }";
  const struct {
    const char* name;
    std::string topLevel;
    std::vector<std::pair<std::string, std::string>> meshes;
    size_t topLevelShiny, inlineNamedShiny, references;
  } cases[] = {
      {"referenced", shiny, {{"Grid", "{ Shiny }"}}, 1, 0, 1},
      {"inline", "", {{"Grid", inlineShiny}}, 0, 1, 0},
      {"shared", shiny, {{"A", "{ Shiny }"}, {"B", "{ Shiny }"}}, 1, 0, 2},
      {"owned by one", "", {{"A", inlineShiny}, {"B", "{ Shiny }"}}, 0, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder scratch;
    const std::string input = scratch.Path("grids.x"), output = scratch.Path("grids_half.x");
    WriteMaterialGrids(input, c.topLevel, c.meshes);
    const SBatchReduction run = RunHalving(input, output);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_LE(run.after, run.before / 2);
    const std::string content = ReadText(output);
    EXPECT_EQ(Occurrences(content, "\nMaterial Shiny {"), c.topLevelShiny) << content;
    EXPECT_EQ(Occurrences(content, "  Material Shiny {"), c.inlineNamedShiny) << content;
    EXPECT_EQ(Occurrences(content, "{ Shiny }"), c.references) << content;
    EXPECT_EQ(Occurrences(content, "  Material {"), 0u) << content;
    // Loaded again, the meshes hold one material between them.
    SBatchOptions again;
    again.input = output.c_str();
    const SBatchOutput printed = RunBatchCapturing(again);
    ASSERT_EQ(printed.status, 0) << printed.err;
    DWORD meshes = 0, materials = 0;
    for (const std::string& line : Lines(printed.out)) {
      std::sscanf(line.c_str(), "meshes: %u", &meshes);
      std::sscanf(line.c_str(), "materials: %u", &materials);
    }
    EXPECT_EQ(meshes, c.meshes.size());
    EXPECT_EQ(materials, 1u);
  }
}

// The fixture's grids: Owner's list of one face index gives every face its
// first material and owns Red, Green and Blue; SharesBlue and SharesGreen
// refer to Blue and Green. With keptMesh, a mesh that the reduction keeps
// as it is (its only triangle lies on a line) refers to Blue too.
std::string WriteSharedMaterialsScene(const std::string& path, bool keptMesh) {
  std::string text = ReadText(std::string(VOREVER_FIXTURES) + "/shared_materials.x");
  if (keptMesh)
    text.insert(text.rfind('}'),
                " Frame LineFrame {\n  Mesh Line {\n   3;\n   0.0;0.0;1.0;,\n   1.0;0.0;1.0;,\n   2.0;0.0;1.0;;\n"
                "   1;\n   3;0,1,2;;\n   MeshMaterialList {\n    1;\n    1;\n    0;;\n    { Blue }\n   }\n  }\n }\n");
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// How each loading mode's reduction keeps the materials of the shared
// materials scene. The X-file meshes keep them whole: the owner's three by
// name, and the others' references to the owner's own. The Direct3D meshes
// written back have a material for each range of faces: the owner keeps the
// material its faces use, the others name theirs by reference, each written
// once in the file under its name, so that they share it again.
struct SSharedMaterialsMode {
  const char* name;
  int dxMeshes;
  bool ownerKeepsAll, shared;
};

void ExpectSharedMaterials(const CLoadedMaterialLists& reloaded, const SSharedMaterialsMode& mode, bool keptMesh) {
  ASSERT_TRUE(reloaded.Loaded()) << reloaded.Failure();
  const auto& lists = reloaded.Lists();
  ASSERT_EQ(lists.size(), keptMesh ? 4u : 3u);
  const auto colour = &CLoadedMaterialLists::Colour;
  const std::vector<float> red{1, 0, 0}, green{0, 1, 0}, blue{0, 0, 1};
  const auto& owner = lists.at("Owner");
  ASSERT_FALSE(owner.empty());
  EXPECT_TRUE(owner[0].owned);
  EXPECT_STREQ(owner[0].material->GetName(), "Red");
  EXPECT_EQ(colour(owner[0].material), red);
  if (mode.ownerKeepsAll) {
    ASSERT_EQ(owner.size(), 3u);
    const std::vector<std::pair<std::string, std::vector<float>>> expected{
        {"Red", red}, {"Green", green}, {"Blue", blue}};
    for (size_t m = 0; m < 3; ++m) {
      EXPECT_TRUE(owner[m].owned) << m;
      EXPECT_STREQ(owner[m].material->GetName(), expected[m].first.c_str());
      EXPECT_EQ(colour(owner[m].material), expected[m].second) << m;
    }
  }
  const struct {
    const char* mesh;
    const char* material;
    size_t inOwner;
  } sharers[] = {{"SharesBlue", "Blue", 2}, {"SharesGreen", "Green", 1}, {"Line", "Blue", 2}};
  for (const auto& sharer : sharers) {
    if (!keptMesh && std::string(sharer.mesh) == "Line") continue;
    SCOPED_TRACE(sharer.mesh);
    const auto& list = lists.at(sharer.mesh);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0].material->GetName(), sharer.material);
    EXPECT_EQ(colour(list[0].material), sharer.inOwner == 2 ? blue : green);
    EXPECT_EQ(list[0].owned, !mode.shared);
    if (mode.shared && owner.size() == 3) {
      EXPECT_EQ(list[0].material, owner[sharer.inOwner].material);
    }
  }
  // The meshes that shared a material share it again.
  if (mode.shared && keptMesh) {
    EXPECT_EQ(lists.at("Line")[0].material, lists.at("SharesBlue")[0].material);
  }
}

// Reduces the shared materials scene by 40 % and saves it as text, by the
// batch command or by the batch run in the test's process, in the mode's
// loading mode, and loads the saved file again as X-file and as Direct3D
// meshes.
void ReduceAndReloadSharedMaterials(bool command, const SSharedMaterialsMode& mode, bool keptMesh) {
  TempFolder scratch;
  const std::string input = WriteSharedMaterialsScene(scratch.Path("shared.x"), keptMesh);
  const std::string output = scratch.Path("reduced.x");
  if (command) {
    // The loading mode comes from the settings in the program's settings
    // folder.
    CONFIGFILE settings = settings_file::Defaults();
    settings.bLoadDXMeshes = static_cast<BYTE>(mode.dxMeshes);
    ASSERT_TRUE(
        settings_file::WriteBytes(scratch.Path("settings/vorever/Config.dat"), settings_file::RecordBytes(settings)));
    std::filesystem::create_directory(scratch.Path("logs"));
    std::filesystem::create_directory(scratch.Path("tmp"));
    const std::string program = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vorever").string();
    CProgramRun run({program, "--batch", input, "--reduce", "40", "--export", output, "--format", "text"},
                    scratch.Path("logs"));
    run.Set("XDG_CONFIG_HOME", scratch.Path("settings")).Set("TMPDIR", scratch.Path("tmp"));
    ASSERT_EQ(run.Run(), 0) << run.Err();
    EXPECT_NE(run.Out().find("saved: " + output + " (text)"), std::string::npos) << run.Out();
  } else {
    SBatchOptions options;
    options.input = input.c_str();
    options.output = output.c_str();
    options.format = 1;
    options.reducePercent = 40.0f;
    options.loadDXMeshes = mode.dxMeshes;
    const SBatchOutput printed = RunBatchCapturing(options);
    ASSERT_EQ(printed.status, 0) << printed.err;
    EXPECT_NE(printed.out.find("saved: " + output + " (text)"), std::string::npos) << printed.out;
  }
  for (bool dxMeshes : {false, true}) {
    SCOPED_TRACE(dxMeshes ? "loaded again as Direct3D meshes" : "loaded again as X-file meshes");
    ExpectSharedMaterials(CLoadedMaterialLists(output, dxMeshes), mode, keptMesh);
  }
}

// A mesh whose own list holds materials that other meshes refer to (its
// faces using only the first) is reduced, saved and loaded again with those
// materials and their names: by the batch command and in the test's
// process, in both loading modes, with and without a mesh that the
// reduction keeps as it is and that refers to one of them.
TEST(BatchReduceRun, MaterialsThatOtherMeshesShareStayWithTheirReducedOwner) {
  const SSharedMaterialsMode modes[] = {{"X-file meshes", 0, true, true}, {"Direct3D meshes", 1, false, true}};
  for (bool command : {true, false})
    for (const SSharedMaterialsMode& mode : modes)
      for (bool keptMesh : {false, true}) {
        SCOPED_TRACE(std::string(command ? "the command, " : "in process, ") + mode.name +
                     (keptMesh ? ", with a kept mesh" : ""));
        ReduceAndReloadSharedMaterials(command, mode, keptMesh);
      }
}

// A Direct3D mesh whose first material list is empty and whose second one
// names its material: the reduced mesh takes over the first list, and the
// name of the second, which goes with its source, is let go (not read once
// freed); the material keeps its colour.
TEST(BatchReduceRun, AReducedDirect3DMeshLetsGoOfANameThatGoesWithItsSource) {
  TempFolder scratch;
  const std::string input = scratch.Path("two_lists.x"), output = scratch.Path("two_lists_out.x");
  std::ofstream(input) << "xof 0303txt 0032\nFrame F {\n Mesh M {\n  4;\n  0.0;0.0;0.0;,\n  1.0;0.0;0.0;,\n"
                          "  1.0;1.0;0.0;,\n  0.0;1.0;0.0;;\n  2;\n  3;0,1,2;,\n  3;0,2,3;;\n"
                          "  MeshMaterialList {\n   0;\n   0;\n   ;;\n  }\n"
                          "  MeshMaterialList {\n   1;\n   1;\n   0;;\n"
                          "   Material Second {\n    0.0;1.0;0.0;1.0;;\n    10.0;\n    1.0;1.0;1.0;;\n"
                          "    0.0;0.0;0.0;;\n   }\n  }\n }\n}\n";
  SBatchOptions options;
  options.input = input.c_str();
  options.output = output.c_str();
  options.format = 1;
  options.reducePercent = 40.0f;
  options.loadDXMeshes = 1;
  const SBatchOutput printed = RunBatchCapturing(options);
  ASSERT_EQ(printed.status, 0) << printed.err;
  const CLoadedMaterialLists reloaded(output, false);
  ASSERT_TRUE(reloaded.Loaded()) << reloaded.Failure();
  const auto& list = reloaded.Lists().at("M");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(CLoadedMaterialLists::Colour(list[0].material), (std::vector<float>{0, 1, 0}));
}

// A skinned mesh keeps its triangles and its skin weights; the target is
// half of the other meshes.
TEST(BatchReduceRun, LeavesSkinnedMeshesOutOfTheReduction) {
  TempFolder scratch;
  const std::string folder = scratch.Path();
  const std::string input = folder + "/skinned.x", output = folder + "/skinned_half.x";
  WriteGridScene(input, true);
  const SBatchReduction run = RunHalving(input, output);
  ASSERT_EQ(run.exitCode, 0);
  const DWORD grid = 2u * 24 * 24, skin = 8;
  EXPECT_EQ(run.before, grid + skin);
  EXPECT_GT(run.after, skin);
  EXPECT_LE(run.after, grid / 2 + skin);

  CDXWindowedDevice device;
  ASSERT_EQ(device.CreateD3DDevice(nullptr), S_OK);
  const std::string content = ReadText(output);
  XFileObjects objects(content);
  std::map<std::string, DWORD> faces;
  bool weighted = false;
  for (size_t i = 0; i < objects.size(); ++i)
    ForEachDataObject(objects[i], TID_D3DRMMesh, [&](IDirectXFileData* data) {
      CMesh mesh;
      ASSERT_TRUE(LoadMeshTree(mesh, data));
      faces[mesh.GetName()] = mesh.GetFacesCount();
      weighted = weighted || (std::string(mesh.GetName()) == "Skin" &&
                              mesh.GetChildXfileDataObject(&DXFILEOBJ_SkinWeights, false, true));
    });
  EXPECT_EQ(faces, (std::map<std::string, DWORD>{{"Grid", run.after - skin}, {"Skin", skin}}));
  EXPECT_TRUE(weighted);
}

// A mesh whose only triangle lies on a line gives the reduction nothing: it
// is written back as it was, and the rest of the scene is reduced.
TEST(BatchReduceRun, AMeshWithoutATriangleWithAreaStaysAsItWas) {
  TempFolder scratch;
  const std::string folder = scratch.Path();
  const std::string input = folder + "/line.x", output = folder + "/line_out.x";
  WriteGridScene(input);
  {
    std::ofstream f(input, std::ios::app);
    f << "Frame Wire {\n Mesh Line {\n  3;\n  0.0;0.0;1.0;,\n  1.0;0.0;1.0;,\n  2.0;0.0;1.0;;\n"
         "  1;\n  3;0,1,2;;\n }\n}\n";
  }
  const DWORD grid = 2u * 24 * 24;
  for (float percent : {0.0f, 50.0f}) {
    SCOPED_TRACE(percent);
    const SBatchReduction run = RunHalving(input, output, percent);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.before, grid + 1);
    if (percent == 0.0f)
      EXPECT_EQ(run.after, grid + 1);
    else
      EXPECT_LE(run.after, grid / 2 + 1);

    CDXWindowedDevice device;
    ASSERT_EQ(device.CreateD3DDevice(nullptr), S_OK);
    const std::string content = ReadText(output);
    XFileObjects objects(content);
    std::map<std::string, DWORD> faces, vertices;
    for (size_t i = 0; i < objects.size(); ++i)
      ForEachDataObject(objects[i], TID_D3DRMMesh, [&](IDirectXFileData* data) {
        CMesh mesh;
        ASSERT_TRUE(LoadMeshTree(mesh, data));
        faces[mesh.GetName()] = mesh.GetFacesCount();
        vertices[mesh.GetName()] = mesh.GetVerticesCount();
      });
    EXPECT_EQ(faces, (std::map<std::string, DWORD>{{"Grid", run.after - 1}, {"Line", 1}}));
    EXPECT_EQ(vertices["Line"], 3u);
    std::filesystem::remove(output);
  }
}

// A reduction that its limits stop short of the share asked says so in one
// line: how far it went, and which options loosen the limits; one that
// reaches its target says nothing of the kind.
TEST(BatchReduceRun, AReductionThatTheLimitsStopShortSaysHowFarItWentAndWhatLoosensThem) {
  TempFolder scratch;
  const std::string input = scratch.Path("grid.x");
  WriteGridScene(input);
  const struct {
    float percent, angle, area;
    bool stoppedShort;
  } cases[] = {{50.0f, 10.0f, 50.0f, false}, {95.0f, 2.0f, 1.0f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    SBatchOptions options;
    options.input = input.c_str();
    options.reducePercent = c.percent;
    options.maxNormalAngle = c.angle;
    options.maxAreaChangePercent = c.area;
    const SBatchOutput printed = RunBatchCapturing(options);
    ASSERT_EQ(printed.status, 0) << printed.err;
    DWORD before = 0, after = 0;
    for (const std::string& line : Lines(printed.out)) {
      std::sscanf(line.c_str(), "triangles: %u", &before);
      std::sscanf(line.c_str(), "reduced triangles: %u", &after);
    }
    ASSERT_GT(before, 0u);
    const std::string start = "vorever: the reduction stopped at ";
    const size_t at = printed.err.find(start);
    if (!c.stoppedShort) {
      EXPECT_EQ(at, std::string::npos) << printed.err;
      EXPECT_LE(after, before / 2);
      continue;
    }
    ASSERT_NE(at, std::string::npos) << printed.err;
    const std::string line = printed.err.substr(at, printed.err.find('\n', at) - at);
    float reached = -1.0f;
    ASSERT_EQ(std::sscanf(line.c_str() + start.size(), "%f", &reached), 1) << line;
    EXPECT_NEAR(reached, 100.0f * static_cast<float>(before - after) / static_cast<float>(before), 0.11f) << line;
    EXPECT_LT(reached, c.percent);
    char share[32];
    std::snprintf(share, sizeof share, "%g", reached);
    EXPECT_EQ(line, start + share +
                        " % of the triangles removed, short of the 95 % asked: the limits let no further contraction "
                        "through; --max-normal-angle (now 2 degrees) and --max-area-change (now 1 %) loosen them");
  }
}

}  // namespace
