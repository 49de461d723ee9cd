// Animated skinned files of other programs: they load skinned, animate over
// their time range with vertices where their bones put them, and save and
// reload with the same bones, weights and key counts; made progressive, their
// meshes' bounds follow the pose as the Direct3D meshes' do.
#include <animationkey.h>
#include <dxpmesh.h>

#include <cmath>
#include <set>

#include "skin_test_support.h"

using namespace xfile_test;
using namespace skin_test;

namespace {

struct SSkinFile {
  const char* name;
  const char* animation;  // a file of animations for it, or NULL
};

void PrintTo(const SSkinFile& file, std::ostream* out) { *out << file.name; }

// Key counts of every animation key below the objects, in walk order.
std::vector<DWORD> KeyCounts(CXFileDataObject* root, CXFileDataList& world) {
  std::vector<DWORD> counts;
  std::set<CXFileDataObject*> seen;
  auto visit = [&](CXFileDataObject* o) {
    if (o->IsATemplateGUID(&TID_D3DRMAnimationKey) && seen.insert(o).second)
      counts.push_back(static_cast<CAnimationKey*>(o)->GetKeysCount());
  };
  Walk(root, visit);
  for (POSITION pos = world.GetHeadPosition(); pos;) Walk(world.GetNext(pos), visit);
  return counts;
}

std::set<std::string> BoneNames(CDXMesh& mesh) {
  std::set<std::string> names;
  for (DWORD i = 0; i < mesh.GetSkinWeightsCount(); ++i)
    if (mesh.GetSkinWeights(i)->GetWeightsCount())
      names.insert(std::string(mesh.GetSkinWeights(i)->GetTransformNodeName()));
  return names;
}

// Where the weighted bone matrices put vertex v of the mesh, by its own
// weights (vertices at one place may have weights of their own).
D3DXVECTOR3 WhereBonesPutVertex(CDXMesh& mesh, DWORD v, const D3DXVECTOR3& p) {
  D3DXVECTOR3 sum(0, 0, 0);
  for (DWORD i = 0; i < mesh.GetSkinWeightsCount(); ++i) {
    CSkinWeights* bone = mesh.GetSkinWeights(i);
    D3DXMATRIX m = *bone->GetMatOffset();
    if (bone->GetBoneWorldTransform()) m = m * *bone->GetBoneWorldTransform();
    for (DWORD k = 0; k < bone->GetWeightsCount(); ++k) {
      if (bone->GetVertexIndices()[k] != v) continue;
      D3DXVECTOR3 q;
      D3DXVec3TransformCoord(&q, &p, &m);
      sum += q * bone->GetWeights()[k];
    }
  }
  return sum;
}

// Every few vertices of each skinned mesh lie, in the posed copy, where the
// weighted bone matrices put them.
void ExpectVerticesWhereBonesPut(const std::vector<CDXMesh*>& meshes) {
  for (CDXMesh* mesh : meshes) {
    if (!mesh->IsSkinned()) continue;
    const std::vector<Position> rest = Positions(mesh->GetMesh());
    const std::vector<Position> posed = Positions(mesh->GetSkinnedMesh());
    ASSERT_FALSE(posed.empty());
    float size = 0;
    for (const Position& p : rest) size = std::max({size, std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2])});
    const float tolerance = 1e-4f * std::max(size, 1.0f);
    const size_t step = std::max<size_t>(rest.size() / 25, 1);
    for (size_t v = 0; v < rest.size(); v += step) {
      const D3DXVECTOR3 at = WhereBonesPutVertex(*mesh, static_cast<DWORD>(v), {rest[v][0], rest[v][1], rest[v][2]});
      bool found = false;
      for (const Position& p : posed)
        if (std::fabs(p[0] - at.x) < tolerance && std::fabs(p[1] - at.y) < tolerance &&
            std::fabs(p[2] - at.z) < tolerance) {
          found = true;
          break;
        }
      EXPECT_TRUE(found) << mesh->GetName() << " vertex " << v;
    }
  }
}

// The same bones move the same places; the weights may differ in the last
// bits, as the last weight of a blended vertex is one less the others.
void ExpectSameWeights(const Weights& expected, const Weights& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (const auto& [bone, places] : expected) {
    auto found = actual.find(bone);
    ASSERT_NE(found, actual.end()) << bone;
    ASSERT_EQ(places.size(), found->second.size()) << bone;
    for (const auto& [place, weight] : places) {
      auto other = found->second.find(place);
      ASSERT_NE(other, found->second.end()) << bone;
      EXPECT_NEAR(other->second, weight, 1e-5f) << bone;
    }
  }
}

class DXMeshSkinRealFileTest : public XFileSaveTest, public ::testing::WithParamInterface<SSkinFile> {
 protected:
  void SetUp() override {
    XFileSaveTest::SetUp();
    g_appOptions.bLoadDXMeshes = 1;
  }
  // The file with its file of animations; skips when either is absent.
  void LoadFile(std::unique_ptr<SLoadedScene>& scene) {
    const SSkinFile& file = GetParam();
    const std::string path = TestData(file.name);
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is absent";
    if (file.animation && !std::filesystem::exists(TestData(file.animation)))
      GTEST_SKIP() << TestData(file.animation) << " is absent";
    scene = LoadScene(path);
    if (!file.animation) return;
    CString failure;
    ASSERT_TRUE(Load(TestData(file.animation), scene->root.get(), scene->world, &failure)) << failure;
  }
};

// The longest animation set (sets of one file each pose the whole figure).
CAnimationSet* LongestSet(const std::vector<CAnimationSet*>& sets) {
  CAnimationSet* longest = sets.empty() ? nullptr : sets[0];
  for (CAnimationSet* set : sets)
    if (set->GetMaxAnimationTime() > longest->GetMaxAnimationTime()) longest = set;
  return longest;
}

// The box of each live skinned mesh of a kind below root, by mesh name.
std::map<std::string, std::pair<D3DXVECTOR3, D3DXVECTOR3>> SkinnedBoxes(CXFileDataObject* root,
                                                                         EBaseMeshType type) {
  std::map<std::string, std::pair<D3DXVECTOR3, D3DXVECTOR3>> boxes;
  Walk(root, [&](CXFileDataObject* o) {
    if (o->IsDeleted() || !o->IsATemplateGUID(&GUID_BaseMesh)) return;
    auto* mesh = static_cast<CBaseMesh*>(o);
    if (mesh->GetMeshType() != type) return;
    const bool skinned = type == eBaseMeshTypeDXMesh ? static_cast<CDXMesh*>(mesh)->IsSkinned()
                                                     : static_cast<CDXPMesh*>(mesh)->IsSkinned();
    if (skinned)
      boxes[mesh->GetName()] = {*mesh->GetBoundingBox()->GetMinFS(), *mesh->GetBoundingBox()->GetMaxFS()};
  });
  return boxes;
}

}  // namespace

TEST_P(DXMeshSkinRealFileTest, AnimatesSavesAndReloadsWithItsSkin) {
  std::unique_ptr<SLoadedScene> scene;
  LoadFile(scene);
  if (IsSkipped() || HasFatalFailure()) return;
  const std::vector<CDXMesh*> meshes = DXMeshes(scene->root.get());
  size_t skinned = 0;
  for (CDXMesh* mesh : meshes) skinned += mesh->IsSkinned() ? 1 : 0;
  ASSERT_GT(skinned, 0u);
  const std::vector<CAnimationSet*> sets = AnimationSets(scene->root.get(), scene->world);
  ASSERT_FALSE(sets.empty());

  // The longest set at two times of its range: the start and three quarters
  // in (matrix keys are not blended: the nearer key holds).
  CAnimationSet* longest = LongestSet(sets);
  const DWORD end = longest->GetMaxAnimationTime();
  ASSERT_GT(end, 0u);
  std::vector<std::vector<Position>> posed;
  for (float t : {0.0f, static_cast<float>(end * 3 / 4)}) {
    SCOPED_TRACE(t);
    Pose(scene->root.get(), {longest}, t);
    ExpectVerticesWhereBonesPut(meshes);
    for (CDXMesh* mesh : meshes)
      if (mesh->IsSkinned()) posed.push_back(Positions(mesh->GetSkinnedMesh()));
  }
  // Some skinned vertex moved between the two times.
  EXPECT_NE(std::vector(posed.begin(), posed.begin() + posed.size() / 2),
            std::vector(posed.begin() + posed.size() / 2, posed.end()));

  auto again = SaveAndReload(*scene, DXFILEFORMAT_BINARY, "skinned.x");
  ASSERT_TRUE(again);
  const std::vector<CDXMesh*> reloaded = DXMeshes(again->root.get());
  ASSERT_EQ(reloaded.size(), meshes.size());
  for (size_t i = 0; i < meshes.size(); ++i) {
    SCOPED_TRACE(meshes[i]->GetName());
    EXPECT_EQ(reloaded[i]->IsSkinned(), meshes[i]->IsSkinned());
    EXPECT_EQ(BoneNames(*reloaded[i]), BoneNames(*meshes[i]));
    ExpectSameWeights(WeightsByPosition(*meshes[i]), WeightsByPosition(*reloaded[i]));
  }
  EXPECT_EQ(KeyCounts(again->root.get(), again->world), KeyCounts(scene->root.get(), scene->world));
}

INSTANTIATE_TEST_SUITE_P(Files, DXMeshSkinRealFileTest,
                         ::testing::Values(SSkinFile{"Testwuson.X", nullptr}, SSkinFile{"BCN_Epileptic.X", nullptr},
                                           SSkinFile{"SSR06_model.x", "stand.x"}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           return name.substr(0, name.find('.'));
                         });

// Made progressive in the rest pose, each skinned mesh's box follows the
// longest set to three quarters of its range as the Direct3D mesh's did.
TEST_P(DXMeshSkinRealFileTest, ProgressiveMeshBoundsFollowThePose) {
  std::unique_ptr<SLoadedScene> scene;
  LoadFile(scene);
  if (IsSkipped() || HasFatalFailure()) return;
  CAnimationSet* longest = LongestSet(AnimationSets(scene->root.get(), scene->world));
  ASSERT_TRUE(longest);
  const float t = static_cast<float>(longest->GetMaxAnimationTime() * 3 / 4);
  Pose(scene->root.get(), {longest}, t);
  const auto expected = SkinnedBoxes(scene->root.get(), eBaseMeshTypeDXMesh);
  ASSERT_FALSE(expected.empty());
  Pose(scene->root.get(), {longest}, 0.0f);
  scene->root->ConvertIntoPMeshFrameH(Device(), nullptr, nullptr);
  Pose(scene->root.get(), {longest}, t);
  const auto actual = SkinnedBoxes(scene->root.get(), eBaseMeshTypeDXPMesh);
  ASSERT_EQ(actual.size(), expected.size());
  for (const auto& [name, box] : expected) {
    SCOPED_TRACE(name);
    auto found = actual.find(name);
    ASSERT_NE(found, actual.end());
    const D3DXVECTOR3 size = box.second - box.first;
    const float tolerance = 1e-4f * std::max({D3DXVec3Length(&size), 1.0f});
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR((&found->second.first.x)[axis], (&box.first.x)[axis], tolerance) << "min " << axis;
      EXPECT_NEAR((&found->second.second.x)[axis], (&box.second.x)[axis], tolerance) << "max " << axis;
    }
  }
}
