// Malformed files: each fails with its error code, without reading outside
// the file or its chunks and without a sanitizer report. The records of a
// file are found without walking its lists.
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

#include "tds_test_support.h"

namespace {

using tdstest::Bytes;
using tdstest::Chunk;
using tdstest::ChunkWithLength;
using tdstest::ToolkitTest;

class MalformedTest : public ToolkitTest {
 protected:
  // Loads the file, decodes every chunk and reads every record, stopping
  // at the first error; returns the codes on the stack.
  std::vector<int> ReadEverything(const std::string& path) {
    tdsClearErrors();
    tdsDatabase* db = Load(path);
    if (!tdsErrorPending() && db->top) DecodeAll(db->top.get(), 0);
    if (!tdsErrorPending() && tdsDatabaseKind(db) == TDS_MESH_FILE) {
      for (std::uint32_t i = 0, n = tdsGetMeshCount(db); i < n && !tdsErrorPending(); ++i) {
        tdsMesh* mesh = nullptr;
        tdsGetMeshByIndex(db, i, &mesh);
        tdsReleaseMesh(&mesh);
      }
      for (std::uint32_t i = 0, n = tdsGetObjectNodeCount(db); i < n && !tdsErrorPending(); ++i) {
        tdsObjectMotion* motion = nullptr;
        tdsGetObjectMotionByIndex(db, i, &motion);
        tdsReleaseObjectMotion(&motion);
      }
    }
    std::vector<int> codes = Errors();
    tdsCloseAllFiles();
    return codes;
  }
  static void DecodeAll(tdsChunk* chunk, int depth) {
    if (!tdsReadChunkData(chunk) && tdsErrorPending()) return;
    if (depth < kTdsMaxChunkDepth)
      for (auto& child : chunk->children) DecodeAll(child.get(), depth + 1);
  }
};

TEST_F(MalformedTest, AnEmptyFileFailsToLoad) {
  const std::string path = tdstest::TestData() + "/malformed/empty.3ds";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no test data at " << path;
  EXPECT_EQ(ReadEverything(path), (std::vector<int>{ERR_READING_FILE, ERR_CREATING_DATABASE}));
}

Bytes Nested(int depth) {
  Bytes inner;
  for (int i = 0; i < depth; ++i) inner = Chunk(0x3D3D, inner);
  return Chunk(0x4D4D, inner);
}

Bytes Mesh(const Bytes& triangles) { return Chunk(0x4D4D, Chunk(0x3D3D, Chunk(0x4000, Bytes{}.str("M").add(Chunk(0x4100, triangles))))); }

Bytes Track(std::uint32_t keys) {
  Bytes body;
  body.u16(0).u32(0).u32(0).u32(keys).u32(0).u16(0).f32(1).f32(2).f32(3);
  return Chunk(0x4D4D, Chunk(0xB000, Chunk(0xB002, Bytes{}.add(Chunk(0xB010, Bytes{}.str("N").u16(0).u16(0).u16(0xFFFF))).add(Chunk(0xB020, body)))));
}

// The first code of a failing nesting, and a reading error for each level
// passed, as far as the stack holds them.
std::vector<int> NestedTooDeep() {
  std::vector<int> codes(kTdsErrorStackSize, ERR_READING_DATABASE);
  codes[0] = ERR_INVALID_CHUNK;
  return codes;
}

struct StreamCase {
  const char* what;
  Bytes bytes;
  std::vector<int> codes;
};

TEST_F(MalformedTest, HandBuiltStreamsFailWithTheirCodes) {
  const int C = ERR_INVALID_CHUNK, R = ERR_READING_FILE, D = ERR_READING_DATABASE, K = ERR_CREATING_DATABASE;
  const StreamCase cases[] = {
      {"short header", Bytes{}.u16(0x4D4D).u8(9), {R, K}},
      {"top length past the end", ChunkWithLength(0x4D4D, 1000, Bytes{}.u32(0)), {C, K}},
      {"top length below its header", ChunkWithLength(0x4D4D, 4, Bytes{}.u32(0)), {C, K}},
      {"zero length child", Chunk(0x4D4D, ChunkWithLength(0x3D3D, 0, Bytes{}.u32(0))), {C, D, K}},
      {"child past its parent", Chunk(0x4D4D, Bytes{}.add(Chunk(0x3D3D, ChunkWithLength(0x4000, 40, Bytes{}.str("A")))).add(Bytes{}.u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0))), {C, D, D, K}},
      {"child header cut by its parent's end", Chunk(0x4D4D, Bytes{}.u16(0x3D3D).u8(1)), {C, D, K}},
      {"name without its terminator", Chunk(0x4D4D, Chunk(0x3D3D, Chunk(0x4000, Bytes{}.u32(0x41414141).u32(0x41414141).u32(0x41414141)))), {C, D, D, K}},
      {"texture name without its terminator", Chunk(0x4D4D, Chunk(0x3D3D, Chunk(0x1100, Bytes{}.u32(0x41414141).u32(0x41414141).u32(0x41414141).u32(0x41414141)))), {R, D, D, K}},
      {"name running past its chunk", Chunk(0x4D4D, Chunk(0x3D3D, Chunk(0x4000, Bytes{}.u8('A')))), {C, D, D, K}},
      {"chunks nested too deep", Nested(200), NestedTooDeep()},
      {"huge vertex count", Mesh(Chunk(0x4110, Bytes{}.u16(0xFFFF).f32(1).f32(2).f32(3))), {C}},
      {"huge face count", Mesh(Chunk(0x4120, Bytes{}.u16(0xFFFF).u16(0).u16(1).u16(2).u16(0))), {C, D, D, D, D, K}},
      {"huge material group count", Mesh(Chunk(0x4130, Bytes{}.str("W").u16(5000).u16(0))), {C}},
      {"huge key count", Track(100000000), {C}},
      {"lone top of another kind claiming more than the file", ChunkWithLength(0x4150, 0x7FFFFFFF, Bytes{}.u32(1)), {C}},
      {"raw top of another kind claiming more than the file", ChunkWithLength(0x0600, 0x04045C4D, Bytes{}), {C}},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(PathOf("in.3ds"), c.bytes.data);
    std::vector<int> codes = ReadEverything(PathOf("in.3ds"));
    EXPECT_EQ(codes, c.codes);
  }
}

// A file of n named objects, materials or keyframer nodes (each node the
// child of the one before it) is loaded and each of its records read, by
// index or by name as the import reads them, looking at no more than four
// entries of the database's lists for each record (one as its list takes it
// in; a node is then looked for by its identifier, its parent's and its
// name). Each read walked the whole
// list for the record asked for, and the load the whole list of nodes for
// each node's parent: 20,000 of them in a file of 300 KB took seconds,
// 150,000 in 2 MB did not load in 5 minutes.
TEST_F(MalformedTest, EveryRecordOfAFileIsFoundWithoutWalkingTheRecords) {
  const auto objects = [](int n) {
    Bytes all;
    for (int i = 0; i < n; ++i) all.add(Chunk(0x4000, Bytes{}.str("").add(Chunk(0x4100, Bytes{}))));
    return Chunk(0x4D4D, Chunk(0x3D3D, all));
  };
  const auto materials = [](int n) {
    Bytes all;
    for (int i = 0; i < n; ++i) all.add(Chunk(0xAFFF, Chunk(0xA000, Bytes{}.str("M" + std::to_string(i)))));
    return Chunk(0x4D4D, Chunk(0x3D3D, all));
  };
  const auto nodes = [](int n) {
    Bytes all;
    for (int i = 0; i < n; ++i)
      all.add(Chunk(0xB002, Bytes{}
                                .add(Chunk(0xB030, Bytes{}.u16(static_cast<std::uint16_t>(i))))
                                .add(Chunk(0xB010, Bytes{}.str("N" + std::to_string(i)).u16(0).u16(0).u16(
                                                       static_cast<std::uint16_t>(i - 1))))));
    return Chunk(0x4D4D, Chunk(0xB000, all));
  };
  // The entries that loading the file and reading every record looked at;
  // the records read, each checked.
  const auto read = [this](const Bytes& bytes, int& records) {
    WriteBytes(PathOf("in.3ds"), bytes.data);
    tdsDatabase* db = Load(PathOf("in.3ds"));
    records = 0;
    for (std::uint32_t i = 0, n = tdsGetMeshCount(db); i < n; ++i, ++records) {
      tdsMesh* mesh = nullptr;
      tdsGetMeshByIndex(db, i, &mesh);
      EXPECT_NE(mesh, nullptr);
      tdsReleaseMesh(&mesh);
    }
    tdsNameList* names = nullptr;
    tdsGetMaterialNameList(db, &names);
    for (const std::string& name : names->names) {
      tdsMaterial* material = nullptr;
      tdsGetMaterialByName(db, name.c_str(), &material);
      EXPECT_EQ(tdsNameOf(material->name), name);
      tdsReleaseMaterial(&material);
      ++records;
    }
    tdsReleaseNameList(&names);
    tdsGetObjectNodeNameList(db, &names);
    for (const std::string& name : names->names) {
      tdsObjectMotion* motion = nullptr;
      tdsGetObjectMotionByName(db, name.c_str(), &motion);
      EXPECT_EQ(tdsNameOf(motion->parent), name == "N0" ? "" : "N" + std::to_string(std::stoi(name.substr(1)) - 1));
      tdsReleaseObjectMotion(&motion);
      ++records;
    }
    tdsReleaseNameList(&names);
    const std::uint64_t lookedAt = db->entriesLookedAt;
    EXPECT_FALSE(tdsErrorPending());
    tdsCloseAllFiles();
    return lookedAt;
  };
  constexpr int kRecords = 2000;
  const struct {
    const char* what;
    std::function<Bytes(int)> file;
  } cases[] = {{"named objects", objects}, {"materials", materials}, {"nodes", nodes}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int records = 0;
    const std::uint64_t lookedAt = read(c.file(kRecords), records);
    EXPECT_EQ(records, kRecords);
    EXPECT_LE(lookedAt, std::uint64_t{4} * kRecords);
  }
}

// Inputs the fuzzer found for each error path, named after it: the stage
// that fails (load or decode) and the first code.
TEST_F(MalformedTest, FuzzInputsFailOnTheirErrorPath) {
  const std::filesystem::path folder = std::filesystem::path(VOREVER_FIXTURES) / "3ds" / "fuzz";
  if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no fuzz inputs at " << folder;
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const std::vector<int> codes = ReadEverything(entry.path().string());
    ASSERT_FALSE(codes.empty());
    const bool load = name.rfind("load_", 0) == 0;
    EXPECT_EQ(codes.back() == ERR_CREATING_DATABASE, load);
    const int first = name.find("invalid_chunk") != std::string::npos ? ERR_INVALID_CHUNK : ERR_READING_FILE;
    EXPECT_EQ(codes.front(), first);
    ++replayed;
  }
  EXPECT_GE(replayed, 8);
}

}  // namespace
