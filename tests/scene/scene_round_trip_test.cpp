// The whole scene through a round trip of the batch mode: a file loaded,
// saved in each form and loaded again holds every value it held (names and
// kinds, frames' matrices, meshes' vertices, faces, normals, texture
// coordinates, vertex colours and materials, which objects are shared,
// animations' keys), in both kinds of mesh; and a save of the save is the
// same bytes. Over our scenes made for it (tests/data/round_trip) and the
// real files of other programs.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "scene_values.h"
#include "temp_folder.h"

namespace {

struct SSceneRoundTrip {
  std::string name;  // the test's
  std::string path;
  bool realFile;  // from the test data, which may be absent
  int dxMeshes;
  const SRoundTripRoad* road;
};

// Our scenes, each made to hold what a round trip has lost or changed:
// vertex colours, texture names with backslashes, a material list that
// meshes share, lists that hold fewer materials than their faces name, a
// top-level material that meshes share, a grid of one material (also
// through a .3ds file, in which its meshes are Direct3D meshes), animation
// keys of every kind, skin weights that do not add up to one on a vertex, a
// skinned mesh whose faces meet at a vertex only (which a Direct3D mesh
// splits).
constexpr const char* kRoundTripMadeScenes[] = {
    "round_trip/vertex_colours.x",       "round_trip/backslash_texture_names.x", "round_trip/shared_material_list.x",
    "round_trip/short_material_lists.x", "round_trip/top_level_material.x",      "round_trip/grid_of_one_material.x",
    "round_trip/animation_keys.x",       "world_scene.x",                        "shared_materials.x",
    "skin_two_bones.x",                  "round_trip/skin_weights_off_one.x",     "round_trip/skinned_bowtie.x",
};
constexpr const char* kRoundTripThroughA3dsFile[] = {"round_trip/grid_of_one_material.x"};

constexpr const char* kRoundTripRealXFiles[] = {
    "x/test_cube_text.x",     "x/test_cube_binary.x",  "x/test_cube_compressed.x", "x/fromtruespace_bin32.x",
    "x/test.x",               "x/kwxport_test_cubewithvcolors.x", "x/anim_test.x", "x/BCN_Epileptic.X",
    "x/Testwuson.X",          "x/SSR06_model.x",       "x/stand.x",                "x/track.x",
};
// The .3ds files load as Direct3D meshes, and are saved as .3ds and .x files.
constexpr const char* kRoundTripReal3dsFiles[] = {
    "3ds/test1.3ds",
    "3ds/cubes_with_alpha.3DS",
    "3ds/cube_with_diffuse_texture.3DS",
    "3ds/cube_with_specular_texture.3DS",
    "3ds/UVTransform_OffsetU0.56V0.5_ScaleU10V2_Rotate45.3DS",
    "3ds/UVTransform_OffsetUV0.5-mirrorUV.3DS",
    "3ds/RotatingCube.3DS",
    "3ds/CameraRollAnimWithChildObject.3ds",
    "3ds/cart_wheel.3DS",
    "3ds/jeep1.3ds",
    "3ds/fels.3ds",
    "3ds/testFormatDetection",
};

const SRoundTripRoad* const kRoundTripXRoads[] = {&kTextRoad, &kBinaryRoad, &kCompressedRoad};

std::string RoundTripTestName(const std::string& file, int dxMeshes, const SRoundTripRoad& road) {
  std::string name = file.substr(file.find('/') + 1) + (dxMeshes ? "_Direct3DMeshes_" : "_XFileMeshes_") + road.name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

std::vector<SSceneRoundTrip> RoundTripCases() {
  std::vector<SSceneRoundTrip> cases;
  auto add = [&](const std::string& folder, const char* file, bool real, int dxMeshes, const SRoundTripRoad& road) {
    cases.push_back({RoundTripTestName(file, dxMeshes, road), folder + "/" + file, real, dxMeshes, &road});
  };
  for (const int dxMeshes : {0, 1}) {
    for (const SRoundTripRoad* road : kRoundTripXRoads) {
      for (const char* file : kRoundTripMadeScenes) add(VOREVER_FIXTURES, file, false, dxMeshes, *road);
      for (const char* file : kRoundTripRealXFiles) add(VOREVER_TESTDATA, file, true, dxMeshes, *road);
    }
  }
  for (const char* file : kRoundTripThroughA3dsFile) add(VOREVER_FIXTURES, file, false, 1, k3dsRoad);
  for (const SRoundTripRoad* road : {&k3dsRoad, &kTextRoad, &kBinaryRoad, &kCompressedRoad})
    for (const char* file : kRoundTripReal3dsFiles) add(VOREVER_TESTDATA, file, true, 1, *road);
  return cases;
}

// The case's name, rather than its bytes, where a test tells its parameter.
void PrintTo(const SSceneRoundTrip& c, std::ostream* out) { *out << c.name; }

class SceneRoundTrip : public ::testing::TestWithParam<SSceneRoundTrip> {};

TEST_P(SceneRoundTrip, LoadsAgainAsTheSameSceneAndSavesTheSameBytes) {
  const SSceneRoundTrip& c = GetParam();
  if (c.realFile && !std::filesystem::exists(c.path)) GTEST_SKIP() << c.path << " is not there";
  TempFolder folder;
  const SRoundTripResult result = CheckRoundTrip(c.path, c.dxMeshes, *c.road, folder.Path());
  ASSERT_TRUE(result.loaded) << c.path << " did not load";
  EXPECT_TRUE(result.failure.empty()) << c.path << ", " << (c.dxMeshes ? "Direct3D" : "X-file") << " meshes, "
                                      << c.road->name << ": " << result.failure;
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneRoundTrip, ::testing::ValuesIn(RoundTripCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace

namespace {

// What the round trips compare: every value of a small scene, in each kind
// of mesh, the objects that it reaches twice marked (the animated frame, the
// top-level material, which the world holds, first).
// An X-file mesh holds the parts of the file; a Direct3D mesh its welded
// D3DX mesh (the faces that name another normal have vertices of their own,
// its normals computed, its colours as the file gives them: vertex 4 of the
// file is blue, half transparent) and its materials, each with the Material
// object that names it.
constexpr char kWorldSceneXFileValues[] = R"(Material "Shared" #1
  diffuse 0.100000001 0.200000003 0.300000012 1
  ambient 0.100000001 0.200000003 0.300000012
  specular 0.400000006 0.5 0.600000024
  emissive 0 0.100000001 0
  power 7
  TextureFilename (no name)
    file "shared.bmp"
Frame "Root"
  kind 0
  matrix 1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1
  Frame "Child" #2
    kind 0
    matrix 0 1 0 0 -1 0 0 0 0 0 1 0 0 0 0.5 1
    Mesh (X-file) "Quad"
      vertices 5
        0 0 0
        1 0 0
        1 1 0
        0 1 0
        0.5 0.5 1
      faces 2
        4: 0 1 2 3
        3: 0 1 4
      MeshNormals (no name)
        normals 2
          0 0 1
          0 -0.699999988 0.699999988
        faces 2
          4: 0 0 0 0
          3: 1 1 1
      MeshTextureCoords (no name)
        coordinates 5
          0 0
          1 0
          1 1
          0 1
          0.5 0.5
      MeshVertexColors (no name)
        colours 2
          vertex 0: 1 0 0 1
          vertex 4: 0 0 1 0.5
      MeshFaceWraps (no name)
        wraps 2
          1 0
          0 1
      MeshMaterialList (no name)
        materials 2, faces 2
          0 1
        Material "Shared" = #1
        Material "Local"
          diffuse 1 1 1 1
          ambient 1 1 1
          specular 0 0 0
          emissive 0 0 0
          power 0
AnimationSet "Walk"
  frames a second 100
  Animation (no name)
    Frame "Child" = #2
    AnimationKey (no name)
      position keys 2
        0: 0 0 0
        100: 1 2 3
    AnimationKey (no name)
      rotation keys 2
        0: 1 0 0 0
        100: 0 0 1 0
)";
constexpr char kWorldSceneDirect3DValues[] = R"(Material "Shared" #1
  diffuse 0.100000001 0.200000003 0.300000012 1
  ambient 0.100000001 0.200000003 0.300000012
  specular 0.400000006 0.5 0.600000024
  emissive 0 0.100000001 0
  power 7
  TextureFilename (no name)
    file "shared.bmp"
Frame "Root"
  kind 16
  matrix 1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1
  Frame "Child" #2
    kind 16
    matrix 0 1 0 0 -1 0 0 0 0 0 1 0 0 0 0.5 1
    Mesh (Direct3D) "Quad"
      format 0x152, 16-bit indices
      vertices 7
        p 0 0 0 n 0 0 1 d ffff0000 t0 0 0
        p 1 0 0 n 0 0 1 d ffffffff t0 1 0
        p 1 1 0 n 0 0 1 d ffffffff t0 1 1
        p 0 1 0 n 0 0 1 d ffffffff t0 0 1
        p 0 0 0 n 0 -0.89442724 0.44721362 d ffff0000 t0 0 0
        p 1 0 0 n 0 -0.89442724 0.44721362 d ffffffff t0 1 0
        p 0.5 0.5 1 n 0 -0.89442724 0.44721362 d 800000ff t0 0.5 0.5
      faces 3
        0 1 2, attribute 0
        0 2 3, attribute 0
        4 5 6, attribute 1
      materials 2
        material 0
          diffuse 0.100000001 0.200000003 0.300000012 1
          ambient 0 0 0
          specular 0.400000006 0.5 0.600000024
          emissive 0 0.100000001 0
          power 7
          texture "shared.bmp"
          Material "Shared" = #1
        material 1
          diffuse 1 1 1 1
          ambient 0 0 0
          specular 0 0 0
          emissive 0 0 0
          power 0
          Material "Local"
AnimationSet "Walk"
  frames a second 100
  Animation (no name)
    Frame "Child" = #2
    AnimationKey (no name)
      position keys 2
        0: 0 0 0
        100: 1 2 3
    AnimationKey (no name)
      rotation keys 2
        0: 1 0 0 0
        100: 0 0 1 0
)";

TEST(SceneValues, TellEveryValueOfTheSceneAndWhatItShares) {
  const std::string path = std::string(VOREVER_FIXTURES) + "/world_scene.x";
  EXPECT_EQ(LoadedSceneValues(path, 0), kWorldSceneXFileValues);
  EXPECT_EQ(LoadedSceneValues(path, 1), kWorldSceneDirect3DValues);
}

}  // namespace
