// The chunk tree: write order, length patching, version chunks, the
// toolkit's private chunks and the catalogue's layouts.
#include <iterator>
#include <random>
#include <string>
#include <utility>

#include "tds_test_support.h"

namespace {

using tdstest::Bytes;
using tdstest::Chunk;
using tdstest::ToolkitTest;

// Fixture for the chunk-tree tests: adds a loader for hand-built bytes and a helper that lists a
// parent's child tags in held order.
class TreeTest : public ToolkitTest {
 protected:
  // Writes hand-built bytes as a file and loads them.
  tdsDatabase* LoadBytes(const Bytes& bytes, const std::string& name = "in.3ds") {
    // The bytes go to a file under the test's path before the load, so the read goes through the
    // same path as any file on disk.
    WriteBytes(PathOf(name), bytes.data);
    return Load(PathOf(name));
  }
  // Only direct children are listed, in the order the parent holds them, so order checks see
  // exactly what a write would emit.
  static std::vector<std::int32_t> Tags(tdsChunk* parent) {
    std::vector<std::int32_t> tags;
    for (auto& c : parent->children) tags.push_back(c->tag);
    return tags;
  }
};

TEST_F(TreeTest, InsertedChunksFollowTheRankOrderAndEqualRanksKeepTheirOrder) {
  auto parent = tdsNewChunk(0x4D4D);
  // Each added chunk gets a marker number, so two chunks with the same tag can still be told apart
  // after they are placed.
  auto add = [&](std::int32_t tag, double marker) {
    tdsChunk* c = tdsInsertChunk(parent.get(), tdsNewChunk(tag));
    tdsSetChunkNumbers(c, {marker});
  };
  add(0x1234, 1);  // unknown: rank 0
  add(0xB000, 0);  // 29
  add(0x4000, 1);  // 7
  add(0x3D3D, 0);  // 30
  add(0x4000, 2);
  add(0x0002, 0);  // 31
  add(0x5678, 2);  // unknown, after the first unknown one
  add(0xAFFF, 0);  // 25
  // Higher rank goes first: 0x0002 (31), 0x3D3D (30), 0xB000 (29), 0xAFFF (25), the two 0x4000
  // (7), then the rank-0 unknown tags in the order they were added.
  EXPECT_EQ(Tags(parent.get()),
            (std::vector<std::int32_t>{0x0002, 0x3D3D, 0xB000, 0xAFFF, 0x4000, 0x4000, 0x1234, 0x5678}));
  // The fifth and sixth children are the two 0x4000 chunks; markers 1 then 2 show the one inserted
  // first stays first among equal ranks.
  EXPECT_EQ((*std::next(parent->children.begin(), 4))->data->numbers[0], 1);
  EXPECT_EQ((*std::next(parent->children.begin(), 5))->data->numbers[0], 2);
}

// A parent of many children finds where an inserted chunk goes from where
// the last one of its rank went: mixed with appends, children taken out and
// children cleared where they stand (and given their tag back, as the record
// layers do, or left cleared), every chunk goes where a reading from the
// first child would put it: before the first child of a lower rank.
TEST_F(TreeTest, ChunksInsertedAmongManyChildrenGoBeforeTheFirstChildOfALowerRank) {
  // Known tags of several ranks plus the unknown 0x1234, so inserts meet equal, higher and lower
  // neighbours.
  constexpr std::int32_t kTags[] = {0x0002, 0x3D3E, 0xAFFF, 0x4000, 0xB002, 0xB001, 0x1234};
  auto parent = tdsNewChunk(0x3D3D);
  // Predicts the parent's children as raw pointers; after every step it must equal what the parent
  // holds.
  std::vector<tdsChunk*> expected;
  // The fixed seed makes the 4000 steps repeatable, so an "after step N" failure can be replayed.
  std::mt19937 random(7);
  // Gives a uniform value from 0 to count - 1; count must not be zero, which the empty checks on
  // the branches below ensure.
  const auto pick = [&](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };
  const auto rankOf = [](const tdsChunk* c) { return tdsTagRank(static_cast<std::uint32_t>(c->tag)); };
  for (int step = 0; step < 4000; ++step) {
    // Of 0 to 99: 0–2 detach a child, 3–5 clear one (3–4 give its tag back, 5 leaves it cleared),
    // 6–9 append, 10–99 insert. With no children held, the first two branches fall through to
    // adding.
    const std::size_t what = pick(100);
    if (what < 3 && !expected.empty()) {
      const std::size_t at = pick(expected.size());
      ASSERT_NE(tdsDetachChunk(parent.get(), expected[at]), nullptr);
      expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
    } else if (what < 6 && !expected.empty()) {
      tdsChunk* cleared = expected[pick(expected.size())];
      const std::int32_t tag = cleared->tag;
      // The tag is saved first so it can be put back; a chunk left cleared is ranked by whatever
      // tag the clear leaves, since rankOf reads the tag each time.
      tdsClearChunk(cleared);
      if (what < 5) cleared->tag = tag;
    } else {
      const std::int32_t tag = kTags[pick(std::size(kTags))];
      if (what < 10) {
        // An append goes to the end whatever its rank, so the children need not stay in rank
        // order, and the insert prediction below must still hold.
        expected.push_back(tdsAppendChunk(parent.get(), tdsNewChunk(tag)));
      } else {
        const int rank = tdsTagRank(static_cast<std::uint32_t>(tag));
        // Example: children 0x0002 (31), 0x4000 (7); inserting 0xAFFF (25) stops at 0x4000, the
        // first lower rank, and goes between them. With no lower rank, at is end and the chunk
        // goes last.
        const auto at = std::find_if(expected.begin(), expected.end(), [&](tdsChunk* c) { return rankOf(c) < rank; });
        tdsChunk* inserted = tdsInsertChunk(parent.get(), tdsNewChunk(tag));
        expected.insert(at, inserted);
      }
    }
    std::vector<tdsChunk*> held;
    for (auto& c : parent->children) held.push_back(c.get());
    ASSERT_EQ(held, expected) << "after step " << step;
  }
  // After this run the parent must have built its insert hints.
  EXPECT_NE(parent->insertHints, nullptr);
}

// Records put as an export puts them, a material, a mesh and its node after
// one another, each name looked up first: each material goes before every
// mesh, each node at the end. What each record costs, in children compared
// with its rank and list entries looked at, stays the same however many
// records were put before it.
TEST_F(TreeTest, RecordsPutAsAnExportPutsThemCostTheSameEachHoweverMany) {
  // Puts count material, mesh and node records into a fresh database, looking up each name first
  // as an export does. It reports the insert comparisons made and the list entries looked at.
  const auto putRecords = [this](int count, std::uint64_t& comparisons, std::uint64_t& lookedAt) {
    tdsDatabase* db = NewDatabase(TDS_MESH_FILE);
    // The comparison counter is read before and after, so only this run's work is counted.
    const std::uint64_t before = tdsInsertComparisons();
    for (int i = 0; i < count; ++i) {
      const std::string name = "R" + std::to_string(i);
      EXPECT_EQ(tdsFirstMaterialNamed(db, name), nullptr);
      tdsMaterial* material = nullptr;
      tdsNewMaterialRecord(&material);
      tdsCopyName(material->name, name.c_str());
      tdsPutMaterialRecord(db, material);
      tdsFreeMaterialRecord(&material);
      EXPECT_EQ(tdsFirstObjectNamed(db, name), nullptr);
      tdsMesh* mesh = nullptr;
      // Three vertices and one face; the face holds the three vertex indices and a fourth value.
      tdsNewMeshRecord(&mesh, 3, 1, 0);
      tdsCopyName(mesh->name, name.c_str());
      mesh->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
      mesh->faces = {{0, 1, 2, 7}};
      tdsPutMeshRecord(db, mesh);
      tdsFreeMeshRecord(&mesh);
      EXPECT_EQ(tdsFirstNodeNamed(db, name), nullptr);
      tdsObjectMotion* motion = nullptr;
      tdsNewMotionRecord(&motion, 1, 1, 1, 0, 0);
      tdsCopyName(motion->name, name.c_str());
      tdsPutMotionRecord(db, motion);
      tdsFreeMotionRecord(&motion);
    }
    EXPECT_FALSE(tdsErrorPending());
    comparisons = tdsInsertComparisons() - before;
    // A fresh database is made on each call, so its counter holds only this run's count.
    lookedAt = db->entriesLookedAt;
    // Each list is the one the tree gives, in the order put.
    EXPECT_FALSE(db->objectListStale);
    EXPECT_FALSE(db->materialListStale);
    EXPECT_FALSE(db->nodeListStale);
    ASSERT_EQ(tdsMaterialList(db).size(), static_cast<std::size_t>(count));
    EXPECT_EQ(tdsMaterialList(db).back().name, "R" + std::to_string(count - 1));
    // One child beyond the 2·count records. The checks below place it before the materials: for
    // count 500 there are 1001 children, index 500 is the last material (0xAFFF) and index 501 the
    // first mesh object (0x4000).
    EXPECT_EQ(Tags(tdsTopChild(db, 0x3D3D, false)).size(), 1u + 2u * static_cast<std::size_t>(count));
    EXPECT_EQ(Tags(tdsTopChild(db, 0x3D3D, false))[static_cast<std::size_t>(count)], 0xAFFF);
    EXPECT_EQ(Tags(tdsTopChild(db, 0x3D3D, false))[static_cast<std::size_t>(count) + 1], 0x4000);
  };
  std::uint64_t fewComparisons = 0, fewLookedAt = 0, manyComparisons = 0, manyLookedAt = 0;
  putRecords(500, fewComparisons, fewLookedAt);
  putRecords(4000, manyComparisons, manyLookedAt);
  // Eight times the records: eight times the work, not 64 times.
  EXPECT_LE(manyComparisons, 9 * fewComparisons) << fewComparisons << " for 500 records";
  EXPECT_LE(manyLookedAt, 9 * fewLookedAt) << fewLookedAt << " for 500 records";
}

TEST_F(TreeTest, AWrongStoredLengthIsPatchedAfterTheChildrenAreWritten) {
  tdsDatabase* db = NewDatabase(TDS_MESH_FILE);
  tdsChunk* objects = tdsTopChild(db, 0x3D3D, true);
  tdsChunk* object = tdsInsertChunk(objects, tdsNewChunk(0x4000));
  tdsSetChunkString(object, "Renamed");
  // The stored length is deliberately wrong, so the write must recompute it from the data and the
  // children.
  object->length = 3;  // as if its data had been changed
  tdsSetChunkNumbers(tdsAddChild(object, 0x4010), {});
  Write(db, PathOf("out.3ds"));
  ASSERT_FALSE(tdsErrorPending());
  // A 6-byte header, 8 bytes for "Renamed" with its terminating zero, and the empty 0x4010 child's
  // 6-byte header: 20.
  EXPECT_EQ(object->length, 6u + 8u + 6u);
  const auto bytes = ReadBytes(PathOf("out.3ds"));
  ASSERT_GE(bytes.size(), 6u);
  // Bytes 2 to 5 hold the top chunk's little-endian 32-bit length, which must equal the file size,
  // so the top length is patched as well.
  EXPECT_EQ(bytes[2] | (bytes[3] << 8) | (bytes[4] << 16) | (bytes[5] << 24), static_cast<int>(bytes.size()));
  tdsDatabase* again = Load(PathOf("out.3ds"));
  ASSERT_FALSE(tdsErrorPending());
  tdsChunk* read = tdsFindChunk(again->top.get(), 0x4000);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->length, 20u);
  EXPECT_STREQ(tdsChunkString(read, 0), "Renamed");
  ASSERT_EQ(read->children.size(), 1u);
  EXPECT_EQ(read->children.front()->tag, 0x4010);
}

TEST_F(TreeTest, ANewMeshFileHoldsTheVersionChunks) {
  tdsDatabase* db = NewDatabase(TDS_MESH_FILE);
  // A new mesh file holds 0x0002 and 0x3D3E, each with the number 3, and a 0xB00A header with 5,
  // 30 and an empty string.
  EXPECT_EQ(tdsChunkNumber(tdsFindChild(db->top.get(), 0x0002), 0), 3);
  EXPECT_EQ(tdsChunkNumber(tdsFindChunk(db->top.get(), 0x3D3E), 0), 3);
  tdsChunk* header = tdsFindChunk(db->top.get(), 0xB00A);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(tdsChunkNumber(header, 0), 5);
  EXPECT_EQ(tdsChunkNumber(header, 1), 30);
  EXPECT_STREQ(tdsChunkString(header, 0), "");
  EXPECT_EQ(Tags(db->top.get()), (std::vector<std::int32_t>{0x0002, 0x3D3D, 0xB000}));
  tdsDatabase* library = NewDatabase(TDS_MATERIAL_LIBRARY);
  // A material library starts with an empty top chunk.
  EXPECT_TRUE(library->top->children.empty());
}

TEST_F(TreeTest, AFileOfAnotherKindLoadsAsALoneTopChunkWithoutError) {
  tdsDatabase* db = LoadBytes(Chunk(0x1234, Bytes{}.u32(7).u32(9)));
  EXPECT_FALSE(tdsErrorPending());
  ASSERT_NE(db->top, nullptr);
  EXPECT_EQ(db->top->tag, 0x1234);
  EXPECT_TRUE(db->top->children.empty());
  // The 0x1234 top chunk holds 8 bytes, but nothing below it is read as children and the database
  // has no kind.
  EXPECT_EQ(tdsDatabaseKind(db), TDS_NO_DATABASE);
  // Called only for its error: asking a kindless database for meshes records exactly
  // ERR_WRONG_DATABASE.
  tdsGetMeshCount(db);
  EXPECT_EQ(Errors(), std::vector<int>{ERR_WRONG_DATABASE});
}

TEST_F(TreeTest, TheParentNameChunkIsNeverWritten) {
  tdsDatabase* db = NewDatabase(TDS_MESH_FILE);
  tdsObjectMotion* motion = nullptr;
  tdsInitObjectMotion(&motion, 0, 0, 0, 0, 0);
  tdsCopyName(motion->name, "Child");
  tdsCopyName(motion->parent, "Nobody");
  tdsPutObjectMotion(db, motion);
  tdsReleaseObjectMotion(&motion);
  // The put does create the 0x80F0 chunk in the tree; the write must leave it out.
  ASSERT_NE(tdsFindChunk(db->top.get(), 0x80F0), nullptr);
  Write(db, PathOf("out.3ds"));
  tdsDatabase* again = Load(PathOf("out.3ds"));
  ASSERT_FALSE(tdsErrorPending());
  EXPECT_EQ(tdsFindChunk(again->top.get(), 0x80F0), nullptr);
  const auto bytes = ReadBytes(PathOf("out.3ds"));
  // 0x80F0 is stored little-endian as F0 80. Starting at 6 skips the top chunk's header, whose
  // length bytes could hold that pair by chance.
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
    EXPECT_FALSE(bytes[i] == 0xF0 && bytes[i + 1] == 0x80 && i >= 6) << "at " << i;
}

// The read of a file into a database asks the holder of the toolkit whether
// to stop as it goes, and ends when told: a large file took half a minute
// to read whatever the job's stop said. Nothing asks when nothing was set.
TEST_F(TreeTest, TheReadOfADatabaseEndsAtTheHoldersStop) {
  Bytes objects;
  for (int n = 0; n < 200; ++n) objects.add(Chunk(0x4000, Bytes{}.str("O" + std::to_string(n))));
  WriteBytes(PathOf("in.3ds"), Chunk(0x4D4D, Chunk(0x3D3D, objects)).data);
  const auto objectsRead = [](tdsDatabase* db) {
    const tdsChunk* data = tdsFindChunk(db->top.get(), 0x3D3D);
    return data ? data->children.size() : std::size_t{0};
  };
  int asked = 0;
  // Returns true on the eleventh call, so the read must stop at the first true answer, having
  // asked 11 times.
  tdsSetStopCheck([&asked] { return ++asked > 10; });
  tdsDatabase* stopped = Load(PathOf("in.3ds"));
  // Cleared right after the stopped load, so the full load below runs with no check set.
  tdsSetStopCheck(nullptr);
  EXPECT_TRUE(tdsErrorPending());
  EXPECT_EQ(asked, 11) << "the read went on past the stop";
  EXPECT_LT(objectsRead(stopped), 10u);
  // The stopped read leaves files and an error behind; both are cleared so the second load starts
  // clean.
  tdsCloseAllFiles();
  tdsClearErrors();
  tdsDatabase* whole = Load(PathOf("in.3ds"));
  EXPECT_FALSE(tdsErrorPending());
  EXPECT_EQ(objectsRead(whole), 200u);
}

TEST_F(TreeTest, ADisconnectedDatabaseOutlivesItsFilesAndAChecksumSumsTheChunksWords) {
  const Bytes file = Chunk(0x4D4D, Chunk(0x3D3D, Chunk(0x4000, Bytes{}.str("Lone"))));
  tdsDatabase* db = LoadBytes(file);
  ASSERT_FALSE(tdsErrorPending());
  std::uint32_t sum = 0;
  ASSERT_TRUE(tdsChunkChecksum(db->top.get(), &sum));
  std::uint32_t expected = 0;
  // The expected sum adds little-endian 16-bit words, with an odd last byte added alone, and wraps
  // in 32 bits. The first word, 4D 4D, adds 0x4D4D.
  for (std::size_t i = 0; i < file.data.size(); i += 2)
    expected += file.data[i] | (i + 1 < file.data.size() ? file.data[i + 1] << 8 : 0);
  EXPECT_EQ(sum, expected);
  tdsDisconnectDatabase(db);
  tdsCloseAllFiles();
  tdsChunk* object = tdsFindChunk(db->top.get(), 0x4000);
  ASSERT_NE(object, nullptr);
  // After the disconnect and the closing of every file, the chunk's source reads 255 and its
  // string can still be read.
  EXPECT_EQ(object->source, 255);
  EXPECT_STREQ(tdsChunkString(object, 0), "Lone");
  EXPECT_FALSE(tdsErrorPending());
}

TEST_F(TreeTest, CopyingADatabaseMarksTheDestinationListsStale) {
  tdsDatabase* source = NewDatabase(TDS_MESH_FILE);
  tdsMesh* mesh = nullptr;
  tdsInitMesh(&mesh, 0, 0, 0);
  tdsCopyName(mesh->name, "Kept");
  tdsPutMesh(source, mesh);
  tdsReleaseMesh(&mesh);
  tdsDatabase* destination = NewDatabase(TDS_MESH_FILE);
  EXPECT_EQ(tdsGetMeshCount(destination), 0u);  // builds its list
  // The copy must mark the destination's lists stale; otherwise the list built at the count above
  // would still give 0.
  tdsCopyDatabase(source, destination);
  EXPECT_EQ(tdsGetMeshCount(destination), 1u);
}

// The layouts of the catalogue, each as the bytes of a file and its decoded
// form, written back byte for byte.
struct LayoutCase {
  // Names the case; PrintTo and the test name use it.
  const char* what;
  std::uint16_t tag;
  // The chunk body exactly as stored in a file, header excluded.
  Bytes body;
  std::vector<double> numbers;
  std::vector<std::string> strings;
};

// Lets GoogleTest print a case by its name instead of dumping its bytes.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.what; }

class CatalogueTest : public TreeTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(CatalogueTest, DecodesAndWritesBackTheLayout) {
  const LayoutCase& c = GetParam();
  // The body is wrapped under 0x4D4D and 0x3D3D, so it is read where a file would hold it.
  const Bytes file = Chunk(0x4D4D, Chunk(0x3D3D, Chunk(c.tag, c.body)));
  tdsDatabase* db = LoadBytes(file);
  ASSERT_FALSE(tdsErrorPending()) << tdsErrorList()->text;
  tdsChunk* chunk = tdsFindChunk(db->top.get(), c.tag);
  ASSERT_NE(chunk, nullptr);
  tdsChunkData* data = tdsReadChunkData(chunk);
  ASSERT_NE(data, nullptr) << tdsErrorList()->text;
  EXPECT_EQ(data->numbers, c.numbers);
  EXPECT_EQ(data->strings, c.strings);
  std::vector<std::uint8_t> encoded;
  // 0 means the encode succeeded; the bytes must then match the input exactly, padding included.
  EXPECT_EQ(tdsEncodeChunkData(c.tag, *data, encoded), 0);
  EXPECT_EQ(encoded, c.body.data);
}

// Returns its argument unchanged, so F(20) passes 20.0f.
float F(float v) { return v; }

// Worked cases: in 0x4150 the count 3 comes first, and 0x80000000 decodes unsigned as 2147483648.
// In 0xB020 the flags 5 set bits 0 and 2, so 0.5 and 0.25 fill the first and third of five slots,
// with zeros elsewhere. In 0x7011 "Cam" plus its zero takes 4 bytes, and seven zero bytes pad it
// to 11. In 0xB010 the 0xFFFF parent decodes as -1.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CatalogueTest,
    ::testing::Values(
        LayoutCase{"SmoothGroupOfLength6Plus4n", 0x4150, Bytes{}.u32(1).u32(2).u32(0x80000000), {3, 1, 2, 2147483648.0}, {}},
        LayoutCase{"KeyWithSplineFlags5ReadsTwoFloats", 0xB020,
                   Bytes{}.u16(0).u32(0).u32(0).u32(1).u32(10).u16(5).f32(0.5f).f32(0.25f).f32(1).f32(2).f32(3),
                   {0, 0, 0, 1, 10, 5, 0.5, 0, 0.25, 0, 0, 1, 2, 3}, {}},
        LayoutCase{"ViewportNameIsPaddedToElevenBytes", 0x7011,
                   Bytes{}.u16(1).u16(2).u16(3).u16(4).u16(5).u16(6).u16(7).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6)
                       .str("Cam").u32(0).u16(0).u8(0),
                   {1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4, 5, 6}, {"Cam"}},
        LayoutCase{"ViewTopHoldsTheWidthBeforeTheTarget", 0x3010, Bytes{}.f32(100).f32(1).f32(2).f32(3),
                   {100, 1, 2, 3}, {}},
        LayoutCase{"SpotlightHoldsTargetHotspotThenFalloff", 0x4610,
                   Bytes{}.f32(1).f32(2).f32(3).f32(F(20)).f32(F(45)), {1, 2, 3, 20, 45}, {}},
        LayoutCase{"KeyframerHeader", 0xB00A, Bytes{}.u16(5).str("scene").u32(100), {5, 100}, {"scene"}},
        LayoutCase{"NodeHeaderWithNoParent", 0xB010, Bytes{}.str("Box").u16(0x4000).u16(0).u16(0xFFFF),
                   {0x4000, 0, -1}, {"Box"}},
        LayoutCase{"MaterialGroup", 0x4130, Bytes{}.str("Wood").u16(2).u16(0).u16(5), {2, 0, 5}, {"Wood"}},
        LayoutCase{"MorphTrack", 0xB026, Bytes{}.u16(0).u32(0).u32(0).u32(1).u32(0).u16(0).str("Target"),
                   {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, {"Target"}},
        LayoutCase{"AutoReflection", 0xA310, Bytes{}.u8(0).u8(0).u16(0x19).u32(100).u32(1), {0, 0, 0x19, 100, 1}, {}}),
    [](const auto& info) { return std::string(info.param.what); });

// A spotlight read from a light below a named object: its falloff is the
// last float, after the target and the hotspot.
TEST_F(TreeTest, ASpotlightKeepsItsFalloffThroughAWrite) {
  // Object "Spot01" holds a light at (0, 0, 10) whose 0x4610 child has target (0, 0, 0), hotspot
  // 30 and falloff 45.
  const Bytes light = Chunk(0x4000, Bytes{}.str("Spot01").add(Chunk(
                                        0x4600, Bytes{}.f32(0).f32(0).f32(10).add(Chunk(
                                                    0x4610, Bytes{}.f32(0).f32(0).f32(0).f32(30).f32(45))))));
  tdsDatabase* db = LoadBytes(Chunk(0x4D4D, Chunk(0x3D3D, light)));
  ASSERT_FALSE(tdsErrorPending());
  Write(db, PathOf("out.3ds"));
  tdsDatabase* again = Load(PathOf("out.3ds"));
  ASSERT_FALSE(tdsErrorPending());
  tdsChunk* spot = tdsFindChunk(again->top.get(), 0x4610);
  ASSERT_NE(spot, nullptr);
  // Numbers 3 and 4 are the hotspot and falloff after the three target coordinates.
  EXPECT_EQ(tdsChunkNumber(spot, 3), 30);
  EXPECT_EQ(tdsChunkNumber(spot, 4), 45);
  EXPECT_EQ(tdsGetMeshCount(again), 0u) << "a light is no mesh";
}

TEST_F(TreeTest, UnknownChunksAreKeptRawAndWrittenBackAsTheyWere) {
  const Bytes unknown = Chunk(0x6666, Bytes{}.u32(0xDEADBEEF).u8(1).u8(2).u8(3));
  // Apart from 0x6666, the file holds the same version chunks a new mesh file has, so the
  // byte-for-byte check shows the unknown chunk's seven-byte body passes through unchanged.
  const Bytes file = Chunk(0x4D4D, Bytes{}.add(Chunk(0x0002, Bytes{}.u32(3))).add(Chunk(0x3D3D,
                         Bytes{}.add(Chunk(0x3D3E, Bytes{}.u32(3))).add(unknown))).add(Chunk(0xB000,
                         Chunk(0xB00A, Bytes{}.u16(5).str("").u32(30)))));
  tdsDatabase* db = LoadBytes(file);
  ASSERT_FALSE(tdsErrorPending());
  Write(db, PathOf("out.3ds"));
  EXPECT_EQ(ReadBytes(PathOf("out.3ds")), file.data);
}

}  // namespace
