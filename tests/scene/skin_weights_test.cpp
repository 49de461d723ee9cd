// Skin weights and the skin mesh header: their records in and out, the
// weight arrays, and the bounds of a bone's vertices.
#include <appoptions.h>
#include <frame.h>
#include <skinweights.h>

#include "mesh_test_support.h"
#include "test_mesh.h"

namespace {

// A text-form file with two records: SkinWeights for "Bone 1" over vertices 0, 2 and 3 with
// weights 0.25, 0.5 and 1.0 and an offset matrix whose last row holds 4, 5, 6 (so _42 is 5), then
// a skin mesh header whose last value the test reads as the bone count, 7.
const char kSkin[] =
    "xof 0303txt 0032\n"
    "SkinWeights weights { \"Bone 1\"; 3; 0, 2, 3; 0.25, 0.5, 1.0; "
    "1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 4.0,5.0,6.0,1.0;; }\n"
    "XSkinMeshHeader header { 2; 4; 7; }\n";

// Copies as many indices as GetWeightsCount reports, so that EXPECT_EQ compares contents and
// counts rather than pointers.
std::vector<DWORD> IndicesOf(CSkinWeights& weights) {
  return std::vector<DWORD>(weights.GetVertexIndices(), weights.GetVertexIndices() + weights.GetWeightsCount());
}

std::vector<float> WeightsOf(CSkinWeights& weights) {
  return std::vector<float>(weights.GetWeights(), weights.GetWeights() + weights.GetWeightsCount());
}

// Saves source and loads the result into copy through the saver; the answer is what Reload
// returns.
template <class T>
bool RoundTrip(T& source, T& copy) {
  XFileSaver saver;
  return saver.Reload(source, copy);
}

TEST(SkinWeightsTest, RecordsLoadAndSaveBack) {
  XFileObjects objects(kSkin);
  CSkinWeights weights;
  ASSERT_TRUE(LoadObject(weights, objects[0]));
  EXPECT_STREQ(weights.GetTransformNodeName(), "Bone 1");
  EXPECT_EQ(IndicesOf(weights), (std::vector<DWORD>{0, 2, 3}));
  EXPECT_EQ(WeightsOf(weights), (std::vector<float>{0.25f, 0.5f, 1.0f}));
  EXPECT_EQ(weights.GetMatOffset()->_42, 5.0f);

  CSkinWeights copy;
  // Every loaded value must survive the save and reload, the offset matrix compared whole.
  ASSERT_TRUE(RoundTrip(weights, copy));
  EXPECT_STREQ(copy.GetTransformNodeName(), "Bone 1");
  EXPECT_EQ(IndicesOf(copy), IndicesOf(weights));
  EXPECT_EQ(WeightsOf(copy), WeightsOf(weights));
  EXPECT_EQ(*copy.GetMatOffset(), *weights.GetMatOffset());

  CSkinMeshHeader header;
  ASSERT_TRUE(LoadObject(header, objects[1]));
  XFileSaver saver;
  // The header saved again must give exactly the bytes it was loaded from.
  EXPECT_EQ(saver.SavedBlock(header), BlockOf(objects[1]));
  EXPECT_EQ(header.GetNumBones(), 7);
}

// The tree shows the bone that the weights belong to, not their own name.
TEST(SkinWeightsTest, DisplayNameIsTheBoneFrames) {
  XFileObjects objects(kSkin);
  CSkinWeights weights;
  ASSERT_TRUE(LoadObject(weights, objects[0]));
  EXPECT_STREQ(weights.GetDisplayNameTL(nullptr), "SkinWeights : Bone 1");
  // Weights without a bone name show the template alone.
  std::vector<BYTE> unnamed = BlockBuilder().Add("").Dwords({0}).Bytes();
  unnamed.resize(unnamed.size() + sizeof(D3DXMATRIX));
  ASSERT_TRUE(LoadBlock(weights, objects[0], unnamed));
  EXPECT_STREQ(weights.GetDisplayNameTL(nullptr), "SkinWeights");
}

TEST(SkinWeightsTest, TextSavesWriteNamesAsIdentifiers) {
  XFileObjects objects(kSkin);
  CSkinWeights weights, copy;
  ASSERT_TRUE(LoadObject(weights, objects[0]));
  // Sets the lowest bit of the global save format and restores it before the ASSERT, so a failed
  // save cannot leave the option changed for later tests.
  const DWORD format = g_appOptions.dwXFileFormat;
  g_appOptions.dwXFileFormat |= 1;
  const bool saved = RoundTrip(weights, copy);
  g_appOptions.dwXFileFormat = format;
  ASSERT_TRUE(saved);
  EXPECT_STREQ(copy.GetTransformNodeName(), "Bone_1");
}

TEST(SkinWeightsTest, ShortRecordsFailToLoad) {
  XFileObjects objects(kSkin);
  const char* name = "Bone";
  // An empty block, two weights with no offset matrix, and a count far larger than the block's
  // remaining bytes; each must fail.
  std::vector<BYTE> blocks[] = {
      {},
      BlockBuilder().Add(name).Dwords({2, 0, 1}).Floats({0.5f, 0.5f}).Bytes(),  // no offset matrix
      BlockBuilder().Add(name).Dwords({0x20000000, 0}).Bytes(),
  };
  for (auto& block : blocks) {
    CSkinWeights weights;
    EXPECT_FALSE(LoadBlock(weights, objects[0], block));
  }
  // Zero weights followed by a full matrix is a complete record, and it loads with a count of 0.
  std::vector<BYTE> empty = BlockBuilder().Add(name).Dwords({0}).Bytes();
  empty.resize(empty.size() + sizeof(D3DXMATRIX));
  CSkinWeights weights;
  EXPECT_TRUE(LoadBlock(weights, objects[0], empty));
  EXPECT_EQ(weights.GetWeightsCount(), 0u);
}

TEST(SkinWeightsTest, BindingKeepsTheBoneAndItsWorldTransform) {
  CFrame bone;
  D3DXMATRIX world;
  CSkinWeights weights;
  // Binding gives the weights their bone frame and world transform; the bone also points back at
  // these weights, and the mesh stays null.
  weights.SetInternalMembers(&bone, nullptr, &world);
  EXPECT_EQ(weights.GetBoneFrame(), &bone);
  EXPECT_EQ(weights.GetBoneWorldTransform(), &world);
  EXPECT_EQ(bone.GetSkinWeights(), &weights);
  EXPECT_EQ(weights.GetMesh(), nullptr);

  CSkinWeights unbound;
  // Binding with no bone leaves the first bone's weights as they were.
  unbound.SetInternalMembers(nullptr, nullptr, &world);
  EXPECT_EQ(bone.GetSkinWeights(), &weights);
}

TEST(SkinWeightsTest, WeightArraysResetGrowAndShrink) {
  CSkinWeights weights;
  // With one nonzero weight among three, ResizeWeights keeps all three; the last block shows that
  // three zeros leave none.
  for (float w : {0.0f, 0.5f, 0.0f}) weights.AddWeight(9, w);
  weights.ResizeWeights();
  EXPECT_EQ(weights.GetWeightsCount(), 3u);

  weights.ResetWeights();
  EXPECT_EQ(weights.GetWeightsCount(), 0u);
  weights.AddWeight(4, 1.0f);
  EXPECT_EQ(IndicesOf(weights), std::vector<DWORD>{4});

  weights.ResetWeights();
  for (int i = 0; i < 3; ++i) weights.AddWeight(i, 0.0f);
  weights.ResizeWeights();
  EXPECT_EQ(weights.GetWeightsCount(), 0u);
}

class SkinBoundsTest : public MeshDeviceTest {};

TEST_F(SkinBoundsTest, ABoneBoundsOnlyItsVerticesAndRejectsIndicesPastTheMesh) {
  ComRef<ID3DXMesh> mesh;
  // Four vertices and two triangles that share vertices 1 and 2.
  mesh.Attach(MakeMesh(Device(), {{0, 0, 0}, {1, 2, 3}, {-1, 5, 0}, {9, 9, 9}}, {0, 1, 2, 1, 2, 3}));
  ASSERT_TRUE(mesh);
  XFileObjects objects(kSkin);
  CSkinWeights weights;
  ASSERT_TRUE(LoadObject(weights, objects[0]));  // vertices 0, 2, 3
  // Over vertices 0, 2 and 3, (0,0,0), (-1,5,0) and (9,9,9), the box runs from (-1,0,0) to
  // (9,9,9).
  weights.ComputeBoneBoundingObjects(mesh.get());
  EXPECT_EQ(*weights.GetBoneBoundingBox()->GetMinFS(), D3DXVECTOR3(-1, 0, 0));
  EXPECT_EQ(*weights.GetBoneBoundingBox()->GetMaxFS(), D3DXVECTOR3(9, 9, 9));
  EXPECT_GT(weights.GetBoneBoundingSphere()->GetRadiusFS(), 0.0f);

  // Index 4 lies past the mesh's four vertices: validation fails, the computation throws a const
  // char*, and the box is left zero-sized.
  weights.AddWeight(4, 1.0f);
  EXPECT_FALSE(weights.ValidateVertexIndices(4));
  EXPECT_THROW(weights.ComputeBoneBoundingObjects(mesh.get()), const char*);
  EXPECT_TRUE(weights.GetBoneBoundingBox()->IsZeroSizeBox());
}

}  // namespace
