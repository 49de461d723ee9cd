// Mesh, material and keyframer records: put, get, copy and delete, and the
// files the toolkit writes from them.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>

#include "tds_test_support.h"

namespace {

using tdstest::Bytes;
using tdstest::Chunk;
using tdstest::ToolkitTest;

// A keyframer object node: its identifier (none when negative), name and
// parent index.
Bytes ObjectNode(const std::string& name, int id, int parent) {
  // A negative id leaves out the 0xB030 identifier chunk, so the node has none;
  // ParentIndicesResolveThroughNodeIdentifiers expects such nodes to read no parent even when
  // their index points at a node.
  Bytes body;
  if (id >= 0) body.add(Chunk(0xB030, Bytes{}.u16(static_cast<std::uint16_t>(id))));
  // The 0xB010 header holds the name, two zero words and the parent index as 16 bits; callers pass
  // 0xFFFF for a node without a parent, and the cast wraps any value outside 0 to 65535.
  body.add(Chunk(0xB010, Bytes{}.str(name).u16(0).u16(0).u16(static_cast<std::uint16_t>(parent))));
  return Chunk(0xB002, body);
}

// The helpers here build the records the tests compare against: a one-face textured triangle and a
// small scene holding one record of each kind, with its dummy node as a parent.
class RecordsTest : public ToolkitTest {
 protected:
  // Each call returns a new mesh the caller must release. The round-trip test compares a reloaded
  // mesh field by field with a fresh call, so any field set here must survive a write and a load.
  tdsMesh* NewTriangle(const char* name) {
    tdsMesh* mesh = nullptr;
    // The flags ask for texture-vertex and smoothing arrays beside the three vertices and one
    // face, so the assignments below fill arrays of the sizes the counts give.
    tdsInitMesh(&mesh, 3, 1, TDS_MESH_TEX_VERTS | TDS_MESH_SMOOTHING);
    tdsCopyName(mesh->name, name);
    mesh->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0.5f}};
    mesh->texVerts = {{0, 0}, {1, 0}, {0, 1}};
    mesh->faces = {{0, 1, 2, 7}};
    mesh->smoothing = {5};
    // The group count is set before tdsAllocMeshArrays allocates the groups, and
    // ArgumentAndDatabaseErrors follows the same order.
    mesh->materialGroupCount = 1;
    tdsAllocMeshArrays(mesh, TDS_MESH_MATERIAL_GROUPS);
    tdsCopyName(mesh->materialGroups[0].name, "Wood");
    // Group 0 gets one face index, which the round trip expects back as {0}.
    tdsAllocGroupFaces(mesh, 0, 1);
    // Only the entries at 0, 4 and 8 of the twelve are set; the round-trip test checks entry 4.
    mesh->localMatrix[0] = mesh->localMatrix[4] = mesh->localMatrix[8] = 1;
    // Hidden is set so the reload can show it survives while frozen stays 0.
    mesh->hidden = 1;
    return mesh;
  }
  // A database with a mesh, a material, a parent and a child node.
  tdsDatabase* BuildScene() {
    // Each record is released right after its put, and later gets still return its values, so the
    // database keeps its own data and not the caller's record.
    tdsDatabase* db = NewDatabase(TDS_MESH_FILE);
    tdsMesh* mesh = NewTriangle("Tri");
    tdsPutMesh(db, mesh);
    tdsReleaseMesh(&mesh);
    tdsMaterial* material = nullptr;
    tdsInitMaterial(&material);
    tdsCopyName(material->name, "Wood");
    material->diffuse = {1, 0.5f, 0};
    // A negative falloff: the scene test expects a 0xA052 chunk whose 0x0030 child holds 25, and
    // reads -0.25 back after a write.
    material->transparencyFalloff = -0.25f;
    tdsCopyName(material->texture.name, "wood.png");
    // Seven extension bytes with a matching extraSize; the material test expects all seven back
    // after the round trip.
    material->texture.extraData = {1, 2, 3, 4, 5, 6, 7};
    material->texture.extraSize = 7;
    tdsPutMaterial(db, material);
    tdsReleaseMaterial(&material);
    // The dummy carries the instance "Group" and no parent. "Tri" names its parent as the dummy's
    // name and instance joined by a dot, the form the node name list reports for the dummy.
    for (const char* name : {"$$$DUMMY", "Tri"}) {
      tdsObjectMotion* motion = nullptr;
      // One key for each of the first three tracks and none for the last two; the five-hide-keys
      // test shows the last count is for hide keys.
      tdsInitObjectMotion(&motion, 1, 1, 1, 0, 0);
      tdsCopyName(motion->name, name);
      if (std::string(name) == "Tri") tdsCopyName(motion->parent, "$$$DUMMY.Group");
      else tdsCopyName(motion->instance, "Group");
      // Both nodes get a bounding box, but after a reload only the dummy still has it.
      motion->boundMax = {1, 2, 3};
      motion->position.values[0] = {4, 5, 6};
      motion->rotation.keys[0].flags = 0x0005;
      motion->rotation.keys[0].tension = 0.5f;
      motion->rotation.keys[0].bias = 0.25f;
      tdsPutObjectMotion(db, motion);
      tdsReleaseObjectMotion(&motion);
    }
    // The check fails the calling test here with the error text if any put was refused, so later
    // failures are not blamed on the scene.
    EXPECT_FALSE(tdsErrorPending()) << tdsErrorList()->text;
    return db;
  }
};

// The scene goes through a file, and the reloaded mesh is compared with a fresh NewTriangle, since
// the database holds copies and not the record that was put.
TEST_F(RecordsTest, AMeshWrittenAndReadBackIsTheSame) {
  tdsDatabase* db = BuildScene();
  Write(db, PathOf("out.3ds"));
  tdsDatabase* again = Load(PathOf("out.3ds"));
  ASSERT_FALSE(tdsErrorPending());
  ASSERT_EQ(tdsGetMeshCount(again), 1u);
  tdsMesh* mesh = nullptr;
  tdsGetMeshByName(again, "Tri", &mesh);
  ASSERT_NE(mesh, nullptr);
  tdsMesh* expected = NewTriangle("Tri");
  EXPECT_EQ(mesh->vertices, expected->vertices);
  EXPECT_EQ(mesh->texVerts, expected->texVerts);
  EXPECT_EQ(mesh->faces, expected->faces);
  EXPECT_EQ(mesh->smoothing, expected->smoothing);
  ASSERT_EQ(mesh->materialGroupCount, 1);
  EXPECT_STREQ(mesh->materialGroups[0].name, "Wood");
  EXPECT_EQ(mesh->materialGroups[0].faceIndices, std::vector<std::uint16_t>{0});
  EXPECT_EQ(mesh->localMatrix[4], 1);
  EXPECT_EQ(mesh->hidden, 1);
  EXPECT_EQ(mesh->frozen, 0);
  tdsReleaseMesh(&expected);
  tdsReleaseMesh(&mesh);
  // The release above left the pointer null, so a pointer that is still null shows an unmatched
  // name sets nothing and pushes no error.
  tdsGetMeshByName(again, "Nothing", &mesh);
  EXPECT_EQ(mesh, nullptr) << "a name that matches nothing leaves the pointer";
  EXPECT_FALSE(tdsErrorPending());
}

// The file is written, loaded and written again. The two files must match byte for byte and the
// two chunk trees must match too; SameTree fills where with the place of the first difference.
TEST_F(RecordsTest, AFileTheToolkitWroteWritesBackByteForByte) {
  tdsDatabase* db = BuildScene();
  Write(db, PathOf("first.3ds"));
  tdsDatabase* again = Load(PathOf("first.3ds"));
  Write(again, PathOf("second.3ds"));
  ASSERT_FALSE(tdsErrorPending());
  EXPECT_EQ(ReadBytes(PathOf("first.3ds")), ReadBytes(PathOf("second.3ds")));
  std::string where;
  EXPECT_TRUE(tdstest::SameTree(db->top.get(), again->top.get(), where)) << where;
}

// With faceCount at 0, even though the faces array and the material group remain, the put writes
// the 0x4110 vertex chunk but neither the 0x4120 face chunk nor the 0x4130 group chunk.
TEST_F(RecordsTest, AMeshWithoutFacesGetsNoFaceArray) {
  tdsDatabase* db = NewDatabase(TDS_MESH_FILE);
  tdsMesh* mesh = NewTriangle("Flat");
  mesh->faceCount = 0;
  tdsPutMesh(db, mesh);
  tdsReleaseMesh(&mesh);
  EXPECT_EQ(tdsFindChunk(db->top.get(), 0x4120), nullptr);
  EXPECT_EQ(tdsFindChunk(db->top.get(), 0x4130), nullptr);
  EXPECT_NE(tdsFindChunk(db->top.get(), 0x4110), nullptr);
}

// Forty texture vertices are claimed but three are held; the put must stop with exactly one
// ERR_INVALID_DATA on the stack.
TEST_F(RecordsTest, ARecordWhoseCountsExceedItsArraysIsRefused) {
  tdsDatabase* db = NewDatabase(TDS_MESH_FILE);
  tdsMesh* mesh = NewTriangle("Bad");
  mesh->texVertCount = 40;
  tdsPutMesh(db, mesh);
  EXPECT_EQ(Errors(), std::vector<int>{ERR_INVALID_DATA});
  tdsReleaseMesh(&mesh);
  // The stack is cleared so the motion check sees only its own code: nine position keys are
  // claimed where two were allocated.
  tdsClearErrors();
  tdsObjectMotion* motion = nullptr;
  tdsInitObjectMotion(&motion, 2, 0, 0, 0, 0);
  motion->position.keyCount = 9;
  tdsPutObjectMotion(db, motion);
  EXPECT_EQ(Errors(), std::vector<int>{ERR_INVALID_DATA});
  tdsReleaseObjectMotion(&motion);
}

// A named object's extension data survive a put of a mesh of its name.
TEST_F(RecordsTest, PuttingAMeshKeepsTheExtensionEntryOfTheObjectItReplaces) {
  // An 0x8000 extension chunk holds one 0x8001 entry: an 0x8002 name "APP" followed by the number
  // 42. It sits inside the object's 0x4100 triangle chunk.
  const Bytes xdata = Chunk(0x8000, Chunk(0x8001, Bytes{}.add(Chunk(0x8002, Bytes{}.str("APP"))).u32(42)));
  const Bytes object = Chunk(0x4000, Bytes{}.str("Tri").add(Chunk(0x4100, Bytes{}.add(xdata))));
  const Bytes file = Chunk(0x4D4D, Chunk(0x3D3D, object));
  WriteBytes(PathOf("in.3ds"), file.data);
  tdsDatabase* db = Load(PathOf("in.3ds"));
  ASSERT_FALSE(tdsErrorPending());
  tdsMesh* mesh = NewTriangle("Tri");
  // The put replaces the object named "Tri", and the check below expects the 0x8000 chunk to
  // remain under the new triangle chunk.
  tdsPutMesh(db, mesh);
  tdsReleaseMesh(&mesh);
  tdsChunk* triangles = tdsFindChunk(db->top.get(), 0x4100);
  ASSERT_NE(triangles, nullptr);
  ASSERT_NE(tdsFindChild(triangles, 0x8000), nullptr);
  Write(db, PathOf("out.3ds"));
  tdsDatabase* again = Load(PathOf("out.3ds"));
  ASSERT_FALSE(tdsErrorPending());
  tdsChunk* entry = tdsFindChunk(again->top.get(), 0x8001);
  ASSERT_NE(entry, nullptr);
  // After a write and a reload, the 0x8001 entry's decoded raw bytes must equal the ones built
  // above, so the extension travels unchanged.
  tdsChunkData* raw = tdsReadChunkData(entry);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->raw, Bytes{}.add(Chunk(0x8002, Bytes{}.str("APP"))).u32(42).data);
  EXPECT_EQ(tdsGetMeshCount(again), 1u);
}

TEST_F(RecordsTest, MaterialFalloffColoursAndMapsTravelThroughAFile) {
  tdsDatabase* db = BuildScene();
  tdsChunk* falloff = tdsFindChunk(db->top.get(), 0xA052);
  ASSERT_NE(falloff, nullptr);
  // 0.25 becomes the whole number 25 in the 0x0030 child, while the material read back still
  // reports -0.25.
  EXPECT_EQ(tdsChunkNumber(tdsFindChild(falloff, 0x0030), 0), 25);
  EXPECT_NE(tdsFindChunk(db->top.get(), 0xA08A), nullptr);
  // A map at its defaults has no scale, offset, rotation or blur chunks.
  for (std::int32_t tag : {0xA353, 0xA354, 0xA356, 0xA358, 0xA35A, 0xA35C})
    EXPECT_EQ(tdsFindChunk(db->top.get(), tag), nullptr) << std::hex << tag;
  // The write and reload turn the diffuse green of 0.5 into 127 out of 255, because 0.5 * 255 =
  // 127.5 is cut to 127.
  Write(db, PathOf("out.3ds"));
  tdsDatabase* again = Load(PathOf("out.3ds"));
  tdsMaterial* material = nullptr;
  tdsGetMaterialByName(again, "Wood", &material);
  ASSERT_NE(material, nullptr);
  EXPECT_FLOAT_EQ(material->transparencyFalloff, -0.25f);
  EXPECT_FLOAT_EQ(material->diffuse.r, 1);
  EXPECT_FLOAT_EQ(material->diffuse.g, 127 / 255.0f);
  EXPECT_STREQ(material->texture.name, "wood.png");
  EXPECT_EQ(material->texture.extraData, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7}))
      << "the extension is written whole";
  EXPECT_EQ(material->texture.extraSize, 7u);
  // BuildScene never sets shading, so the test fixes at 3 the value that the put, write and reload
  // give it.
  EXPECT_EQ(material->shading, 3);
  tdsReleaseMaterial(&material);
}

// The container bytes go inside the material's 0xA020 diffuse chunk; expected is the diffuse
// colour read back.
struct ColorCase {
  const char* what;
  Bytes container;
  tdsColor expected;
};

TEST_F(RecordsTest, MaterialColourChunks) {
  // Worked example: the bytes 255, 0 and 51 read as 1, 0 and 0.2, since 51 / 255 = 0.2. An empty
  // 0xA020 reads as white, and when both chunks are present the 0x0012 values are used, not the
  // 0x0011 zeros.
  const ColorCase cases[] = {
      {"only a linear colour", Chunk(0x0012, Bytes{}.u8(255).u8(0).u8(51)), {1, 0, 0.2f}},
      {"no colour chunk", Bytes{}, {1, 1, 1}},
      {"the linear colour overrides", Bytes{}.add(Chunk(0x0011, Bytes{}.u8(0).u8(0).u8(0))).add(
                                          Chunk(0x0012, Bytes{}.u8(0).u8(255).u8(0))), {0, 1, 0}},
  };
  for (const ColorCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case writes a file with one material: an 0xAFFF entry holding the name chunk 0xA000 and
    // the diffuse chunk.
    const Bytes entry = Chunk(0xAFFF, Bytes{}.add(Chunk(0xA000, Bytes{}.str("M"))).add(Chunk(0xA020, c.container)));
    WriteBytes(PathOf("m.3ds"), Chunk(0x4D4D, Chunk(0x3D3D, entry)).data);
    tdsDatabase* db = Load(PathOf("m.3ds"));
    tdsMaterial* material = nullptr;
    tdsGetMaterialByIndex(db, 0, &material);
    ASSERT_NE(material, nullptr);
    EXPECT_NEAR(material->diffuse.r, c.expected.r, 1e-6);
    EXPECT_NEAR(material->diffuse.g, c.expected.g, 1e-6);
    EXPECT_NEAR(material->diffuse.b, c.expected.b, 1e-6);
    tdsReleaseMaterial(&material);
    // Files are closed after each case before the next case writes over m.3ds.
    tdsCloseAllFiles();
  }
}

// Colours and percentages read from a file write back as the same whole
// numbers, though the floats they became lie a little below them.
TEST_F(RecordsTest, ColoursAndPercentagesWriteBackAsRead) {
  tdsDatabase* db = NewDatabase(TDS_MESH_FILE);
  tdsMaterial* material = nullptr;
  tdsInitMaterial(&material);
  tdsCopyName(material->name, "M");
  // 127/255 and 1/255 must write as 127 and 1. 0.5 gives 127.5, which is cut to 127.
  material->diffuse = {127 / 255.0f, 1 / 255.0f, 0.5f};
  material->shininess = 19 / 100.0f;
  material->transparency = 57 / 100.0f;
  tdsPutMaterial(db, material);
  tdsReleaseMaterial(&material);
  Write(db, PathOf("m.3ds"));
  tdsCloseAllFiles();
  tdsDatabase* back = Load(PathOf("m.3ds"));
  tdsGetMaterialByIndex(back, 0, &material);
  ASSERT_NE(material, nullptr);
  EXPECT_FLOAT_EQ(material->diffuse.r * 255, 127);
  EXPECT_FLOAT_EQ(material->diffuse.g * 255, 1);
  EXPECT_FLOAT_EQ(material->diffuse.b * 255, 127);  // 127.5 is cut
  EXPECT_FLOAT_EQ(material->shininess * 100, 19);
  EXPECT_FLOAT_EQ(material->transparency * 100, 57);
  tdsReleaseMaterial(&material);
}

// A map name of the file's 16 characters is cut to the 12 the record holds,
// with its terminator.
TEST_F(RecordsTest, ALongMapNameIsCutToTheRecordsField) {
  // The 16-character map name comes with an 0xA351 value of 0x13, which the test expects to read
  // as tiling 2 and mirror 1.
  const Bytes map = Chunk(0xA200, Bytes{}.add(Chunk(0xA300, Bytes{}.str("ABCDEFGHIJKLMNOP"))).add(
                                      Chunk(0xA351, Bytes{}.u16(0x13))));
  const Bytes entry = Chunk(0xAFFF, Bytes{}.add(Chunk(0xA000, Bytes{}.str("M"))).add(map));
  // A top chunk of 0xAAA rather than 0x4D4D: the file holds only 0x3DAA, and the assertion below
  // expects a material library.
  WriteBytes(PathOf("m.3ds"), Chunk(0x3DAA, entry).data);
  tdsDatabase* db = Load(PathOf("m.3ds"));
  ASSERT_EQ(tdsDatabaseKind(db), TDS_MATERIAL_LIBRARY);
  tdsMaterial* material = nullptr;
  tdsGetMaterialByName(db, "M", &material);
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(std::string(material->texture.name), "ABCDEFGHIJKL");
  // The name keeps its first 12 characters and index 12 holds the terminator.
  EXPECT_EQ(material->texture.name[12], '\0');
  EXPECT_EQ(material->texture.tiling, 2);
  EXPECT_EQ(material->texture.mirror, 1);
  tdsReleaseMaterial(&material);
}

TEST_F(RecordsTest, ObjectMotionsKeepTheirParentsTracksAndDummyBoxes) {
  tdsDatabase* db = BuildScene();
  // Putting the dummy adds an 0xB014 chunk, and after a reload only the dummy comes back with a
  // bounding box.
  EXPECT_NE(tdsFindChunk(db->top.get(), 0xB014), nullptr);
  Write(db, PathOf("out.3ds"));
  tdsDatabase* again = Load(PathOf("out.3ds"));
  ASSERT_FALSE(tdsErrorPending());
  ASSERT_EQ(tdsGetObjectNodeCount(again), 2u);
  tdsNameList* names = nullptr;
  tdsGetObjectNodeNameList(again, &names);
  ASSERT_NE(names, nullptr);
  // The dummy is listed as its name and instance joined by a dot, the same form that "Tri" names
  // as its parent.
  EXPECT_EQ(names->names, (std::vector<std::string>{"$$$DUMMY.Group", "Tri"}));
  tdsReleaseNameList(&names);
  tdsObjectMotion* motion = nullptr;
  tdsGetObjectMotionByName(again, "Tri", &motion);
  ASSERT_NE(motion, nullptr);
  EXPECT_STREQ(motion->parent, "$$$DUMMY.Group");
  EXPECT_EQ(motion->boundMax, (tdsPoint3{0, 0, 0})) << "only a dummy node is written with its box";
  ASSERT_EQ(motion->position.keyCount, 1u);
  EXPECT_EQ(motion->position.values[0], (tdsPoint3{4, 5, 6}));
  EXPECT_FLOAT_EQ(motion->rotation.keys[0].tension, 0.5f);
  EXPECT_FLOAT_EQ(motion->rotation.keys[0].bias, 0.25f);
  // Rotation and scale values were never set in BuildScene; they come back as 0, 0, 0, 1 and 1, 1,
  // 1.
  EXPECT_EQ(motion->rotation.values[0], (tdsRotationKeyValue{0, 0, 0, 1}));
  EXPECT_EQ(motion->scale.values[0], (tdsPoint3{1, 1, 1}));
  tdsReleaseObjectMotion(&motion);
  tdsGetObjectMotionByIndex(again, 0, &motion);
  ASSERT_NE(motion, nullptr);
  EXPECT_STREQ(motion->name, "$$$DUMMY");
  EXPECT_STREQ(motion->instance, "Group");
  EXPECT_EQ(motion->boundMax, (tdsPoint3{1, 2, 3}));
  EXPECT_STREQ(motion->parent, "");
  tdsReleaseObjectMotion(&motion);
  // The file holds the parent as an index: the dummy is node 0.
  tdsChunk* child = tdsFindChild(tdsFindChunk(again->top.get(), 0xB000), 0xB002, tdsFindChunk(again->top.get(), 0xB002));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(tdsChunkNumber(tdsFindChild(child, 0xB010), 2), 0);
}

// The last count gives five hide keys, each default-constructed. Morph keys stay empty,
// morphSmooth starts at 24, and the release nulls the caller's pointer.
TEST_F(RecordsTest, ANewObjectMotionWithFiveHideKeys) {
  tdsObjectMotion* motion = nullptr;
  tdsInitObjectMotion(&motion, 0, 0, 0, 0, 5);
  ASSERT_NE(motion, nullptr);
  EXPECT_EQ(motion->hide.keyCount, 5u);
  ASSERT_EQ(motion->hide.keys.size(), 5u);
  for (const tdsKey& key : motion->hide.keys) EXPECT_EQ(key, tdsKey{});
  EXPECT_EQ(motion->morph.keyCount, 0u);
  EXPECT_TRUE(motion->morph.keys.empty());
  EXPECT_FLOAT_EQ(motion->morphSmooth, 24);
  tdsReleaseObjectMotion(&motion);
  EXPECT_EQ(motion, nullptr);
}

// Parent indices: nodes without identifiers read no parents, and an index
// naming no node leaves the child without one; a cycle of indices loads.
TEST_F(RecordsTest, ParentIndicesResolveThroughNodeIdentifiers) {
  struct Case {
    const char* what;
    Bytes nodes;
    std::vector<std::string> parents;
  };
  // B's index 0 names A only when A has the identifier 0. The index 7 matches no identifier. In
  // the cycle, each node takes the other as its parent, and a node may name itself.
  const Case cases[] = {
      {"no identifiers", Bytes{}.add(ObjectNode("A", -1, 0xFFFF)).add(ObjectNode("B", -1, 0)), {"", ""}},
      {"identifiers", Bytes{}.add(ObjectNode("A", 0, 0xFFFF)).add(ObjectNode("B", 1, 0)), {"", "A"}},
      {"an index naming no node", Bytes{}.add(ObjectNode("A", 0, 0xFFFF)).add(ObjectNode("B", 1, 7)), {"", ""}},
      {"a cycle", Bytes{}.add(ObjectNode("A", 0, 1)).add(ObjectNode("B", 1, 0)), {"B", "A"}},
      {"its own parent", Bytes{}.add(ObjectNode("A", 0, 0)), {"A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tdsClearErrors();
    WriteBytes(PathOf("k.3ds"), Chunk(0x4D4D, Chunk(0xB000, c.nodes)).data);
    tdsDatabase* db = Load(PathOf("k.3ds"));
    ASSERT_FALSE(tdsErrorPending());
    std::vector<std::string> parents;
    for (std::uint32_t i = 0; i < tdsGetObjectNodeCount(db); ++i) {
      tdsObjectMotion* motion = nullptr;
      tdsGetObjectMotionByIndex(db, i, &motion);
      ASSERT_NE(motion, nullptr);
      parents.push_back(motion->parent);
      tdsReleaseObjectMotion(&motion);
    }
    EXPECT_EQ(parents, c.parents);
    // The tree is printed to /dev/null only so the test can show that printing finishes on every
    // case, cycles included; the output is not checked.
    std::FILE* nowhere = std::fopen("/dev/null", "w");
    tdsPrintNodeTree(db, nowhere);
    std::fclose(nowhere);
    tdsCloseAllFiles();
  }
}

// The node tree prints each node once, below the first node of its parent's
// identifier. Nodes that shared an identifier each printed the whole subtree
// below it again: a chain of 200 nodes, two to an identifier, printed for
// minutes. Here a chain of 200 nodes whose last 10 identifiers have a second
// node each printed 2,236 lines.
TEST_F(RecordsTest, TheNodeTreePrintsEachNodeOnce) {
  // Each level gets its level number as both identifier and name suffix, and the previous level as
  // its parent. The last ten levels also get a second node "Nb" with the same identifier and
  // parent.
  constexpr int kLevels = 200, kShared = 10;
  Bytes nodes;
  std::string expected, seconds;
  for (int level = 0; level < kLevels; ++level) {
    const std::string name = "N" + std::to_string(level), dashes(static_cast<std::size_t>(level), '-');
    const int parent = level == 0 ? 0xFFFF : level - 1;
    nodes.add(ObjectNode(name, level, parent));
    expected += dashes + name + "\n";
    if (level >= kLevels - kShared) {
      // A leaf after the whole subtree of the first node of its identifier.
      nodes.add(ObjectNode(name + "b", level, parent));
      // Prepending puts higher levels first. For example, N199b follows N199 at the end of the
      // chain, and N198b follows the subtree of N198, which already holds N199 and N199b.
      seconds = dashes + name + "b\n" + seconds;
    }
  }
  expected += seconds;
  WriteBytes(PathOf("chain.3ds"), Chunk(0x4D4D, Chunk(0xB000, nodes)).data);
  tdsDatabase* db = Load(PathOf("chain.3ds"));
  ASSERT_FALSE(tdsErrorPending());
  std::FILE* out = std::fopen(PathOf("tree.txt").c_str(), "w");
  ASSERT_NE(out, nullptr);
  tdsPrintNodeTree(db, out);
  std::fclose(out);
  const std::vector<std::uint8_t> printed = ReadBytes(PathOf("tree.txt"));
  // The count is 210 lines, one for each of the 200 chain nodes and one for each of the ten second
  // nodes.
  ASSERT_EQ(std::count(printed.begin(), printed.end(), '\n'), kLevels + kShared);
  EXPECT_EQ(std::string(printed.begin(), printed.end()), expected);
}

TEST_F(RecordsTest, KeyframerHeaderPutGetAndCopy) {
  tdsDatabase* db = NewDatabase(TDS_MESH_FILE);
  tdsKeyframerHeader* header = nullptr;
  tdsInitKeyframerHeader(&header);
  // A new header starts at 30 frames; the values set next must survive a put, a copy into another
  // database and a get.
  EXPECT_EQ(header->animationLength, 30);
  header->animationLength = 120;
  header->currentFrame = 7;
  header->segment = {1, 10, 90};
  tdsPutKeyframerHeader(db, header);
  tdsReleaseKeyframerHeader(&header);
  tdsDatabase* copy = NewDatabase(TDS_MESH_FILE);
  tdsCopyKeyframerHeader(copy, db);
  tdsGetKeyframerHeader(copy, &header);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->animationLength, 120);
  EXPECT_EQ(header->currentFrame, 7);
  EXPECT_EQ(header->segment.inUse, 1);
  EXPECT_EQ(header->segment.lastFrame, 90);
  header->segment.inUse = 0;
  // A second put replaces the header, so clearing inUse shows in the next get.
  tdsPutKeyframerHeader(copy, header);
  tdsReleaseKeyframerHeader(&header);
  tdsGetKeyframerHeader(copy, &header);
  EXPECT_EQ(header->segment.inUse, 0);
  tdsReleaseKeyframerHeader(&header);
  EXPECT_FALSE(tdsErrorPending());
}

TEST_F(RecordsTest, CopyAndDeleteByNameAndIndex) {
  tdsDatabase* source = BuildScene();
  tdsDatabase* destination = NewDatabase(TDS_MESH_FILE);
  // Copying by name and then by index copies the same mesh twice, and the second copy replaces the
  // first.
  tdsCopyMeshByName(destination, source, "Tri");
  tdsCopyMeshByIndex(destination, source, 0);
  tdsCopyMaterialByIndex(destination, source, 0);
  tdsCopyObjectMotionByName(destination, source, "Tri");
  EXPECT_EQ(tdsGetMeshCount(destination), 1u) << "a copy replaces the object of its name";
  EXPECT_EQ(tdsGetMaterialCount(destination), 1u);
  EXPECT_EQ(tdsGetObjectNodeCount(destination), 1u);
  tdsDeleteMeshByIndex(destination, 0);
  tdsDeleteMaterialByName(destination, "Wood");
  tdsDeleteObjectMotionByName(destination, "Tri");
  EXPECT_EQ(tdsGetMeshCount(destination), 0u);
  EXPECT_EQ(tdsGetMaterialCount(destination), 0u);
  EXPECT_EQ(tdsGetObjectNodeCount(destination), 0u);
  EXPECT_FALSE(tdsErrorPending());
  // Index 3 in an empty mesh list must push exactly one ERR_INVALID_ARG.
  tdsDeleteMeshByIndex(destination, 3);
  EXPECT_EQ(Errors(), std::vector<int>{ERR_INVALID_ARG});
}

TEST_F(RecordsTest, ArgumentAndDatabaseErrors) {
  struct Case {
    const char* what;
    std::function<void()> call;
    int code;
  };
  tdsDatabase* empty = nullptr;
  // A database from tdsInitDatabase has no top chunk. It is kept in databases_ beside the
  // fixture's other databases.
  tdsInitDatabase(&empty);
  databases_.push_back(empty);
  tdsDatabase* library = NewDatabase(TDS_MATERIAL_LIBRARY);
  tdsMesh* mesh = nullptr;
  const Case cases[] = {
      {"null database", [&] { tdsGetMeshCount(nullptr); }, ERR_INVALID_ARG},
      {"no top chunk", [&] { tdsGetMeshCount(empty); }, ERR_INVALID_DATABASE},
      {"meshes of a material library", [&] { tdsGetMeshCount(library); }, ERR_WRONG_DATABASE},
      {"null record", [&] { tdsPutMesh(library, nullptr); }, ERR_INVALID_ARG},
      {"group of a mesh without faces",
       [&] {
         // A mesh with no faces cannot hold a group of two face indices, so the allocation pushes
         // ERR_INVALID_DATA.
         tdsInitMesh(&mesh, 3, 0, 0);
         mesh->materialGroupCount = 1;
         tdsAllocMeshArrays(mesh, TDS_MESH_MATERIAL_GROUPS);
         tdsAllocGroupFaces(mesh, 0, 2);
         tdsReleaseMesh(&mesh);
       },
       ERR_INVALID_DATA},
  };
  for (const Case& c : cases) {
    tdsClearErrors();
    c.call();
    EXPECT_EQ(Errors(), std::vector<int>{c.code}) << c.what;
  }
  tdsClearErrors();
  // Meshes of a library raise ERR_WRONG_DATABASE, but the material count of a library raises no
  // error.
  tdsGetMaterialCount(library);
  EXPECT_FALSE(tdsErrorPending()) << "materials may live in a library";
}

// The record functions under the names that the scene's export calls: a
// new mesh record has its vertex and face arrays and the identity matrix,
// and texture vertices when asked; a reused record starts again from the
// defaults; each record goes into the database in place of one of its name;
// freeing nulls the caller's pointer; the arguments and the database's kind
// are checked before anything is stored.
TEST_F(RecordsTest, TheExportsRecordFunctionsMakeStoreAndFreeRecords) {
  tdsDatabase* db = NewDatabase(TDS_MESH_FILE);
  // Twelve floats: the 3x3 identity followed by three zeros.
  const std::vector<float> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  tdsMesh* mesh = nullptr;
  tdsNewMeshRecord(&mesh, 3, 1, 0);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->vertexCount, 3);
  EXPECT_EQ(mesh->vertices.size(), 3u);
  EXPECT_EQ(mesh->faceCount, 1);
  EXPECT_EQ(mesh->faces.size(), 1u);
  EXPECT_EQ(mesh->texVertCount, 0);
  EXPECT_TRUE(mesh->texVerts.empty());
  EXPECT_EQ(std::vector<float>(std::begin(mesh->localMatrix), std::end(mesh->localMatrix)), identity);
  tdsCopyName(mesh->name, "Tri");
  mesh->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mesh->faces = {{0, 1, 2, 7}};
  // The second put, made after a vertex moved, replaces the record of the same name, leaving one
  // mesh with the moved vertex.
  tdsPutMeshRecord(db, mesh);
  mesh->vertices[1] = {2, 0, 0};
  tdsPutMeshRecord(db, mesh);
  EXPECT_EQ(tdsGetMeshCount(db), 1u);
  tdsMesh* stored = nullptr;
  tdsGetMeshByName(db, "Tri", &stored);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->vertices[1], (tdsPoint3{2, 0, 0}));
  tdsReleaseMesh(&stored);
  mesh->localMatrix[9] = 5;
  // Reusing the record resets its name and matrix (the 5 written at index 9 is gone) and resizes
  // its arrays to four vertices and two faces. Flag 0x2 here gives one texture vertex per vertex
  // and no vertex flags.
  tdsNewMeshRecord(&mesh, 4, 2, 0x2);
  EXPECT_EQ(tdsNameOf(mesh->name), "");
  EXPECT_EQ(mesh->vertices.size(), 4u);
  EXPECT_EQ(mesh->faces.size(), 2u);
  EXPECT_EQ(mesh->texVertCount, 4);
  EXPECT_EQ(mesh->texVerts.size(), 4u);
  EXPECT_TRUE(mesh->vertexFlags.empty());
  EXPECT_EQ(std::vector<float>(std::begin(mesh->localMatrix), std::end(mesh->localMatrix)), identity);
  tdsFreeMeshRecord(&mesh);
  EXPECT_EQ(mesh, nullptr);

  tdsMaterial* material = nullptr;
  tdsNewMaterialRecord(&material);
  ASSERT_NE(material, nullptr);
  tdsCopyName(material->name, "Wood");
  material->diffuse = {1, 0, 0};
  tdsPutMaterialRecord(db, material);
  material->diffuse = {0, 1, 0};
  tdsPutMaterialRecord(db, material);
  // The material also goes into a new library; the error check further on shows this put raises
  // nothing.
  tdsPutMaterialRecord(NewDatabase(TDS_MATERIAL_LIBRARY), material);
  EXPECT_EQ(tdsGetMaterialCount(db), 1u);
  tdsMaterial* storedMaterial = nullptr;
  tdsGetMaterialByName(db, "Wood", &storedMaterial);
  ASSERT_NE(storedMaterial, nullptr);
  EXPECT_EQ(storedMaterial->diffuse, (tdsColor{0, 1, 0}));
  tdsReleaseMaterial(&storedMaterial);
  tdsNewMaterialRecord(&material);
  EXPECT_EQ(tdsNameOf(material->name), "");
  EXPECT_EQ(material->diffuse, tdsColor{});
  tdsFreeMaterialRecord(&material);
  EXPECT_EQ(material, nullptr);

  tdsObjectMotion* motion = nullptr;
  // One position, rotation and scale key each; the scale value starts at 1, 1, 1.
  tdsNewMotionRecord(&motion, 1, 1, 1, 0, 0);
  ASSERT_NE(motion, nullptr);
  EXPECT_EQ(motion->position.keys.size(), 1u);
  EXPECT_EQ(motion->rotation.values.size(), 1u);
  EXPECT_EQ(motion->scale.values, std::vector<tdsPoint3>{(tdsPoint3{1, 1, 1})});
  EXPECT_EQ(motion->morph.keyCount, 0u);
  tdsCopyName(motion->name, "Tri");
  motion->position.values[0] = {1, 2, 3};
  tdsPutMotionRecord(db, motion);
  motion->position.values[0] = {4, 5, 6};
  tdsPutMotionRecord(db, motion);
  EXPECT_EQ(tdsGetObjectNodeCount(db), 1u);
  tdsObjectMotion* storedMotion = nullptr;
  tdsGetObjectMotionByName(db, "Tri", &storedMotion);
  ASSERT_NE(storedMotion, nullptr);
  EXPECT_EQ(storedMotion->position.values[0], (tdsPoint3{4, 5, 6}));
  tdsReleaseObjectMotion(&storedMotion);
  EXPECT_FALSE(tdsErrorPending()) << tdsErrorList()->text;

  tdsDatabase* empty = nullptr;
  tdsInitDatabase(&empty);
  databases_.push_back(empty);
  tdsDatabase* library = NewDatabase(TDS_MATERIAL_LIBRARY);
  // New mesh and material records are made for the refused puts below; the motion is the one from
  // above.
  tdsNewMeshRecord(&mesh, 3, 1, 0);
  tdsNewMaterialRecord(&material);
  struct SCase {
    const char* what;
    std::function<void()> call;
    int code;
  };
  const SCase cases[] = {
      {"mesh into no database", [&] { tdsPutMeshRecord(nullptr, mesh); }, ERR_INVALID_ARG},
      {"no mesh", [&] { tdsPutMeshRecord(db, nullptr); }, ERR_INVALID_ARG},
      {"mesh into a database not created", [&] { tdsPutMeshRecord(empty, mesh); }, ERR_INVALID_DATABASE},
      {"mesh into a material library", [&] { tdsPutMeshRecord(library, mesh); }, ERR_WRONG_DATABASE},
      {"no material", [&] { tdsPutMaterialRecord(db, nullptr); }, ERR_INVALID_ARG},
      {"material into a database not created", [&] { tdsPutMaterialRecord(empty, material); },
       ERR_INVALID_DATABASE},
      {"no motion", [&] { tdsPutMotionRecord(db, nullptr); }, ERR_INVALID_ARG},
      {"motion into a database not created", [&] { tdsPutMotionRecord(empty, motion); }, ERR_INVALID_DATABASE},
      {"motion into a material library", [&] { tdsPutMotionRecord(library, motion); }, ERR_WRONG_DATABASE},
      {"no pointer for a new mesh", [&] { tdsNewMeshRecord(nullptr, 3, 1, 0); }, ERR_INVALID_ARG},
      {"no pointer to free", [&] { tdsFreeMotionRecord(nullptr); }, ERR_INVALID_ARG},
  };
  for (const SCase& c : cases) {
    tdsClearErrors();
    c.call();
    EXPECT_EQ(Errors(), std::vector<int>{c.code}) << c.what;
  }
  tdsClearErrors();
  // The records are freed only after every refused put, since the puts above still use them.
  tdsFreeMeshRecord(&mesh);
  tdsFreeMaterialRecord(&material);
  tdsFreeMotionRecord(&motion);
}

// A file written record by record, each name looked up before its record is
// put (as the export makes a name free), looks at a few entries of the
// database's lists for each record, and its lists are the ones read again
// from the tree, in the order put. Each put made its list stale, so each
// lookup read the whole list again: n records looked at about n * n / 2.
TEST_F(RecordsTest, RecordsPutOneByOneWithALookupBeforeEachReadNoListAgain) {
  constexpr int kRecords = 2000;
  const auto nameOf = [](int i) { return "R" + std::to_string(i); };
  const auto namesOf = [](const std::vector<tdsNameEntry>& list) {
    std::vector<std::string> names;
    for (const tdsNameEntry& entry : list) names.push_back(entry.name);
    return names;
  };
  const struct {
    const char* what;
    std::function<void(tdsDatabase*, const std::string&)> put;
    // Each case pairs a put with its lookup of the first entry of a name and with its list, so one
    // loop can check all three kinds.
    const tdsNameEntry* (*lookUp)(tdsDatabase*, std::string_view);
    const std::vector<tdsNameEntry>& (*list)(tdsDatabase*);
  } cases[] = {
      {"meshes",
       [this](tdsDatabase* db, const std::string& name) {
         tdsMesh* mesh = NewTriangle(name.c_str());
         tdsPutMeshRecord(db, mesh);
         tdsReleaseMesh(&mesh);
       },
       tdsFirstObjectNamed, tdsObjectList},
      {"materials",
       [](tdsDatabase* db, const std::string& name) {
         tdsMaterial* material = nullptr;
         tdsNewMaterialRecord(&material);
         tdsCopyName(material->name, name.c_str());
         tdsPutMaterialRecord(db, material);
         tdsFreeMaterialRecord(&material);
       },
       tdsFirstMaterialNamed, tdsMaterialList},
      {"nodes",
       [](tdsDatabase* db, const std::string& name) {
         tdsObjectMotion* motion = nullptr;
         tdsNewMotionRecord(&motion, 1, 1, 1, 0, 0);
         tdsCopyName(motion->name, name.c_str());
         tdsPutMotionRecord(db, motion);
         tdsReleaseObjectMotion(&motion);
       },
       tdsFirstNodeNamed, tdsNodeList},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tdsDatabase* db = NewDatabase(TDS_MESH_FILE);
    std::vector<std::string> put;
    for (int i = 0; i < kRecords; ++i) {
      // Every name is looked up before its put and must be missing, which is what makes each put
      // leave the list stale for the next lookup.
      EXPECT_EQ(c.lookUp(db, nameOf(i)), nullptr);
      c.put(db, nameOf(i));
      put.push_back(nameOf(i));
    }
    EXPECT_EQ(namesOf(c.list(db)), put);
    // A record put again replaces the one of its name.
    c.put(db, nameOf(kRecords / 2));
    EXPECT_FALSE(tdsErrorPending()) << tdsErrorList()->text;
    // The budget of eight entries per record covers the 2,000 lookups and puts together with the
    // final replacement.
    EXPECT_LE(db->entriesLookedAt, std::uint64_t{8} * kRecords);
    const tdsNameEntry* found = c.lookUp(db, nameOf(kRecords - 1));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, nameOf(kRecords - 1));
    const std::vector<std::string> listed = namesOf(c.list(db));
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), std::set<std::string>(put.begin(), put.end()));
    EXPECT_EQ(listed.size(), put.size());
    // Marking the lists stale makes the next call rebuild the list from the tree, and the rebuilt
    // list must equal the one kept up to date, in the same order.
    tdsMarkListsStale(db);
    EXPECT_EQ(namesOf(c.list(db)), listed);
  }
}

}  // namespace
