// The batch mode under faults of its surroundings: saves of one file at once,
// a file-size limit, inputs that are no regular file or no .x file, files and
// folders that cannot be read or written, a settings file that is no file, a
// temporary folder removed under the program, and the signals that end it
// (in the window too). The program itself runs in processes of its own where
// the fault is one of a process.
#include <appfiles.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <zlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "batch_run.h"
#include "geo_test_meshes.h"
#include "program_run.h"
#include "settings_file.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string Program() { return (fs::read_symlink("/proc/self/exe").parent_path() / "vorever").string(); }

// The sample scene that the build writes (about 100,000 triangles).
std::string SampleScene() { return (fs::read_symlink("/proc/self/exe").parent_path() / "../samples/scene.x").string(); }

std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The hidden parts of the files being saved in a folder, sorted.
std::vector<std::string> SavePartsIn(const fs::path& folder) {
  std::vector<std::string> found;
  for (const std::string& name : Entries(folder))
    if (name.size() > 8 && name.compare(name.size() - 8, 8, ".partial") == 0) found.push_back(name);
  return found;
}

SBatchOutput RunBatchOn(const std::vector<const char*>& words) {
  SBatchOptions options;
  CString error;
  EXPECT_TRUE(ParseBatchWords(words, options, error)) << error;
  return RunBatchCapturing(options);
}

// What a failed run tells the user: its standard error and the process's
// (where the libraries and message boxes without a window write) together,
// without the lines that say what it loads and saves and how far it got.
std::string ToldOnFailure(const SBatchOptions& options) {
  testing::internal::CaptureStderr();
  const SBatchOutput run = RunBatchCapturing(options);
  const std::string all = testing::internal::GetCapturedStderr() + run.err;
  EXPECT_EQ(run.status, 1) << all;
  std::string told;
  for (const std::string& line : Lines(all))
    if (line.rfind("Loading ", 0) != 0 && line.rfind("Saving ", 0) != 0 && line.rfind("loading: ", 0) != 0 &&
        line.rfind("saving: ", 0) != 0)
      told += line + "\n";
  return told;
}

// A .3ds chunk's header: its id and its length, that of the body with it.
std::string ChunkHeader3ds(std::uint16_t id, std::uint32_t bodyLength) {
  const std::uint32_t length = 6 + bodyLength;
  std::string bytes(reinterpret_cast<const char*>(&id), 2);
  return bytes.append(reinterpret_cast<const char*>(&length), 4);
}

std::string Chunk3ds(std::uint16_t id, const std::string& body) {
  return ChunkHeader3ds(id, static_cast<std::uint32_t>(body.size())) + body;
}

// A .3ds file of chunks nested depth deep.
std::string Nested3dsChunks(int depth) {
  std::string bytes;
  for (int level = 0; level <= depth; ++level)
    bytes += ChunkHeader3ds(level == 0 ? 0x4D4D : 0x3D3D, 6u * static_cast<std::uint32_t>(depth - level));
  return bytes;
}

std::string Little32(std::uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

// A compressed .x file (format "tzip" or "bzip") whose size field claims
// total bytes, of blocks that each hold one piece of plain data, packed on
// its own.
std::string CompressedXFile(const std::string& format, std::uint32_t total, const std::string& plain, int blocks) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::string packed(deflateBound(&z, static_cast<uLong>(plain.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = reinterpret_cast<Bytef*>(packed.data());
  z.avail_out = static_cast<uInt>(packed.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  packed.resize(packed.size() - z.avail_out);
  deflateEnd(&z);
  const std::uint32_t sizes = static_cast<std::uint32_t>(plain.size()) | static_cast<std::uint32_t>(packed.size() + 2) << 16;
  const std::string block = Little32(sizes) + "CK" + packed;
  std::string file = "xof 0303" + format + "0032" + Little32(total);
  for (int i = 0; i < blocks; ++i) file += block;
  return file;
}

class BatchFaults : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return m_temporary.Path(name); }

  TempFolder m_temporary;
  const fs::path m_folder{m_temporary.Path()};
};

TEST_F(BatchFaults, SixSavesOfOneFileAtOnceEachWriteAWholeFile) {
  if (!fs::exists(SampleScene())) GTEST_SKIP() << "no sample scene at " << SampleScene();
  fs::create_directory(PathOf("out"));
  fs::create_directory(PathOf("logs"));
  const std::string out = PathOf("out/OUT.x");
  std::vector<std::unique_ptr<CProgramRun>> runs;
  for (const char* format : {"text", "binary", "compressed", "text", "binary", "compressed"}) {
    runs.push_back(std::make_unique<CProgramRun>(
        std::vector<std::string>{Program(), "--batch", SampleScene(), "--export", out, "--format", format},
        PathOf("logs")));
    ASSERT_TRUE(runs.back()->Start());
  }
  for (auto& run : runs) EXPECT_EQ(run->Wait(), 0) << run->Err();
  EXPECT_EQ(Entries(PathOf("out")), std::vector<std::string>{"OUT.x"}) << "no temporary file left";
  const SBatchOutput again = RunBatchOn({"--batch", out.c_str()});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("triangles: "), std::string::npos);
}

TEST_F(BatchFaults, AFileSizeLimitFailsTheSaveAndLeavesTheOldFileAndNoPart) {
  if (!fs::exists(SampleScene())) GTEST_SKIP() << "no sample scene at " << SampleScene();
  // A .3ds file of the grid, whose meshes load as Direct3D meshes that the
  // .3ds export writes at once.
  WriteGridXFile(PathOf("grid.x"), 40);
  const std::string grid3ds = PathOf("grid.3ds");
  ASSERT_EQ(RunBatchOn({"--batch", PathOf("grid.x").c_str(), "--export", grid3ds.c_str()}).status, 0);
  ASSERT_GT(fs::file_size(grid3ds), 16u * 1024);
  const std::string tooLarge = ": File too large";
  const struct {
    std::string input;
    const char* name;
    rlim_t limit;
    std::string written;  // where the failure was, after the run's folder
    std::string step;     // what failed, when it was not OUT itself
  } cases[] = {
      {SampleScene(), "OUT.x", 64 * 1024, "out/OUT.x", ""},
      // X-file meshes go through a .x file of the program's own in the
      // temporary folder, whose failure says what it was for.
      {SampleScene(), "OUT.3ds", 64 * 1024, "tmp/vorever-",
       "Error: The meshes could not be made ready for the .3ds file: the .x file that they go through could not be "
       "written: "},
      {grid3ds, "OUT.3ds", 16 * 1024, "out/OUT.3ds", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " from " + c.input);
    fs::remove_all(m_folder / "run");
    for (const char* folder : {"run", "run/out", "run/tmp", "run/logs"}) fs::create_directory(PathOf(folder));
    const std::string out = PathOf(std::string("run/out/") + c.name);
    std::ofstream(out) << "old content";
    CProgramRun run({Program(), "--batch", c.input, "--export", out}, PathOf("run/logs"));
    run.Set("TMPDIR", PathOf("run/tmp")).LimitFileSize(c.limit);
    EXPECT_EQ(run.Run(), 1) << "not ended by the limit's signal, but failed with a message: " << run.Err();
    // OUT, what failed and the system's reason, in one line.
    const std::string told = "cannot save " + out + ": " + c.step +
                             "Error: The saved file could not be written to the disk: " + PathOf("run/" + c.written);
    const size_t at = run.Err().find(told);
    ASSERT_NE(at, std::string::npos) << run.Err();
    const std::string line = run.Err().substr(at, run.Err().find('\n', at) - at);
    EXPECT_NE(line.find(tooLarge), std::string::npos) << line;
    EXPECT_EQ(FileContents(out), "old content");
    EXPECT_EQ(Entries(PathOf("run/out")), std::vector<std::string>{c.name}) << "no part of a file left";
    EXPECT_EQ(Entries(PathOf("run/tmp")), std::vector<std::string>{}) << "no temporary file left";
  }
}

TEST_F(BatchFaults, WhatIsNoRegularFileOrNoXFileIsRefusedAtOnce) {
  const std::string pipe = PathOf("pipe.x");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Sparse files: a gigabyte of zeros, and a text header followed by NUL
  // bytes, which a text file never holds.
  const std::string zeros = PathOf("zeros.x");
  const std::string nuls = PathOf("nuls.x");
  std::ofstream(zeros) << "";
  std::ofstream(nuls) << "xof 0303txt 0032\n";
  for (const std::string& path : {zeros, nuls}) ASSERT_EQ(::truncate(path.c_str(), off_t{1} << 30), 0);
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {"/dev/zero", "Error: /dev/zero is not a regular file"},
      {"/dev/urandom", "Error: /dev/urandom is not a regular file"},
      {pipe, "Error: " + pipe + " is not a regular file"},
      {zeros, "Error: The file does not open as a .x file: its first bytes are not \"xof \".\n"},
      {nuls, "Error: The file does not open as a .x file: it is a text file, but it holds a NUL byte at line 2.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const SBatchOutput run = RunBatchOn({"--batch", c.path.c_str()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot load " + c.path + ": " + c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// A file that holds gigabytes of nothing, made at path.
struct SJunkFile {
  const char* name;
  std::function<void(const std::string& path)> make;
  std::string message;
};

// Each file is refused at once, with its message, in about the memory and
// the processor time that the load of a small scene takes.
void ExpectRefusedAtOnceInLittleMemory(const std::function<std::string(const std::string&)>& pathOf,
                                       const std::vector<SJunkFile>& files) {
  fs::create_directory(pathOf("logs"));
  // The memory any load takes: that of a small scene, compressed.
  const std::string scene = "\nFrame A {\n}\n";
  std::ofstream(pathOf("small.x"), std::ios::binary)
      << CompressedXFile("tzip", static_cast<std::uint32_t>(16 + scene.size()), scene, 1);
  CProgramRun small({Program(), "--batch", pathOf("small.x")}, pathOf("logs"));
  ASSERT_EQ(small.Run(), 0) << small.Err();
  const std::string refused = ": Error: The file does not open as a .x file: ";
  for (const SJunkFile& file : files) {
    SCOPED_TRACE(file.name);
    const std::string path = pathOf(file.name);
    file.make(path);
    CProgramRun run({Program(), "--batch", path}, pathOf("logs"));
    EXPECT_EQ(run.Run(), 1);
    EXPECT_NE(run.Err().find("cannot load " + path + refused + file.message + "\n"), std::string::npos) << run.Err();
    EXPECT_LT(run.PeakMemory(), small.PeakMemory() + (std::size_t{100} << 20))
        << "the small scene took " << small.PeakMemory();
    // About what the small scene took (the program's start, most of it, varies
    // by a second on a busy machine), not the minute of reading it all.
    EXPECT_LT(run.ProcessorSeconds(), 2 * small.ProcessorSeconds() + 1)
        << "the small scene took " << small.ProcessorSeconds() << " s";
  }
}

// Binary data: a name token, and integers as a list holds them.
std::string BinaryName(const std::string& name) {
  return std::string("\x01\x00", 2) + Little32(static_cast<std::uint32_t>(name.size())) + name;
}
std::string Integers(std::initializer_list<std::uint32_t> values) {
  std::string bytes;
  for (std::uint32_t value : values) bytes += Little32(value);
  return bytes;
}

// A compressed file of 20 blocks that each unpack to 8,190 empty frames.
std::string EmptyFrames() {
  std::string block;
  while (block.size() < 65520) block += "Frame{}\n";
  return CompressedXFile("tzip", static_cast<std::uint32_t>(16 + 20 * block.size()), block, 20);
}

// A compressed file is read as it is unpacked: what unpacks to no .x file
// is refused at its first block, and a small file whose blocks unpack to
// gigabytes of zeros, blanks, commas or semicolons (in binary data, comma
// and semicolon tokens), or to a string or a name of a gigabyte, takes no
// more memory than the scene it holds (none). Each of these ran for a
// minute in 2 GB, or took a GB or more.
TEST_F(BatchFaults, ACompressedFileThatUnpacksToGigabytesIsRefusedAtOnceInLittleMemory) {
  // 2,080,020 bytes that claim 4 GiB and unpack to 1.3 GB (the first block
  // apart).
  const auto compressed = [](const char* format, const std::string& first, const std::string& fill) {
    return [=](const std::string& path) {
      std::string block;
      while (block.size() < 32768) block += fill;
      block.resize(32768);
      std::string file = CompressedXFile(format, 0xFFFFFFF0u, block, 40000);
      if (!first.empty()) {
        // The first block holds the start of a scene.
        const std::string head = CompressedXFile(format, 0, first, 1);
        file.insert(20, head.substr(20));
      }
      std::ofstream(path, std::ios::binary) << file;
    };
  };
  const std::string triangle = "\nMesh Triangle {\n 3;\n 0.0";
  const std::string separators =
      "its compressed text unpacks to more than a MiB of commas, semicolons and blanks in a row";
  const std::string texture = "\nTextureFilename {\n \"";
  // Binary data: a string or a name that claims a GiB, and a mesh whose
  // list of faces ends after its first face (104 bytes).
  const std::uint32_t gigabyte = 1u << 30;
  const std::string binaryString =
      BinaryName("TextureFilename") + std::string("\x0a\x00\x02\x00", 4) + Little32(gigabyte);
  const std::string binaryName = BinaryName("Frame") + std::string("\x01\x00", 2) + Little32(gigabyte);
  const std::string binaryMesh = BinaryName("Mesh") + BinaryName("Triangle") + std::string("\x0a\x00\x06\x00", 4) +
                                 Integers({1, 3}) + std::string("\x07\x00", 2) +
                                 Integers({9, 0, 0, 0, 0, 0, 0, 0, 0, 0}) + std::string("\x06\x00", 2) +
                                 Integers({5, 2, 3, 0, 1, 2});
  ExpectRefusedAtOnceInLittleMemory(
      [this](const std::string& name) { return PathOf(name); },
      {
          {"zeros.x", compressed("bzip", "", std::string(1, '\0')), "a parse error at byte 0 of its unpacked data."},
          {"blanks.x", compressed("tzip", "", " "),
           "its compressed text unpacks to more than a MiB of blanks in a row after line 1."},
          {"commas.x", compressed("tzip", triangle, ","), separators + " after line 4."},
          {"mixed.x", compressed("tzip", triangle, " ;,\n,"), separators + " after line 4."},
          {"string.x", compressed("tzip", texture, "a"),
           "its compressed text unpacks to a string of more than 4 MiB at line 3."},
          {"separators_in_a_string.x", compressed("tzip", texture, " ;,\n,"),
           "its compressed text unpacks to a string of more than 4 MiB at line 3."},
          {"name.x", compressed("tzip", "\nFrame ", "a"),
           "its compressed text unpacks to a name of more than 4 MiB at line 2."},
          {"binary_string.x", compressed("bzip", binaryString, "a"),
           "its compressed data unpacks to a string of more than 4 MiB at byte 23 of its unpacked data."},
          {"binary_name.x", compressed("bzip", binaryName, "a"),
           "its compressed data unpacks to a name of more than 4 MiB at byte 11 of its unpacked data."},
          {"binary_separators.x", compressed("bzip", binaryMesh, std::string("\x13\x00\x14\x00", 4)),
           "its compressed data unpacks to more than a MiB of commas, semicolons and empty lists in a row after "
           "byte 104 of its unpacked data."},
      });
}

// A small file may hold a large scene: a compressed file of 163,800 empty
// frames (2 KB) loads at what its frames cost. The load counts what it
// makes against the memory that the program may use, here what the data
// limit (`ulimit -d`) leaves it, and past it refuses the file in words
// before the memory runs out; without the count, an allocation failed
// somewhere in the load and the program said only that the import did not
// run.
TEST_F(BatchFaults, ACompressedFileOfALargeSceneLoadsOrIsRefusedInWordsPastTheDataLimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer maps its shadow memory against the data limit";
#endif
  fs::create_directory(PathOf("logs"));
  const std::string path = PathOf("frames.x");
  std::ofstream(path, std::ios::binary) << EmptyFrames();
  CProgramRun loads({Program(), "--batch", path}, PathOf("logs"));
  ASSERT_EQ(loads.Run(), 0) << loads.Err();
  EXPECT_NE(loads.Out().find("frames: 163800\n"), std::string::npos) << loads.Out();
  // The frames took a few hundred MB; the limit leaves the program far less
  // beside what it takes to start.
  const std::string small = PathOf("small.x");
  std::ofstream(small) << "xof 0303txt 0032\nFrame A {}\n";
  CProgramRun start({Program(), "--batch", small}, PathOf("logs"));
  ASSERT_EQ(start.Run(), 0) << start.Err();
  const rlim_t limit = 2 * start.PeakMemory() + (std::size_t{128} << 20);
  ASSERT_GT(loads.PeakMemory(), limit);
  CProgramRun refused({Program(), "--batch", path}, PathOf("logs"));
  refused.LimitData(limit);
  EXPECT_EQ(refused.Run(), 1);
  const std::string told = "cannot load " + path + ": Error: The scene needs more memory than the program may use: ";
  const size_t at = refused.Err().find(told);
  ASSERT_NE(at, std::string::npos) << refused.Err();
  const std::string line = refused.Err().substr(at, refused.Err().find('\n', at) - at);
  EXPECT_NE(line.find(" MB by "), std::string::npos) << line;
  EXPECT_NE(line.find("that the process's data limit (ulimit -d) left it when the load started."), std::string::npos)
      << line;
  EXPECT_LT(refused.PeakMemory(), limit);
}

// What a load reads and makes is counted before it is made, whatever makes
// it: a text file's own bytes, read whole before they are parsed (a text
// file larger than the data limit leaves was told "there is not enough
// memory to read it"), and the materials and texture names that Direct3D
// meshes make of the one material they share (300 meshes naming a texture
// name of 4 MiB were told that a Mesh data object "could not be read"). Both
// are refused in the account's words, under the limit: the data that the
// limit counts (VmData) stays below it. The program's peak resident size
// would not do: it counts the pages of its libraries, which the limit does
// not, and the test's own memory when it started the program.
TEST_F(BatchFaults, WhatALoadReadsAndMakesIsCountedBeforeItIsMadePastTheDataLimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer maps its shadow memory against the data limit";
#endif
  fs::create_directory(PathOf("logs"));
  const std::string small = PathOf("small.x");
  std::ofstream(small) << "xof 0303txt 0032\nFrame A {}\n";
  CProgramRun start({Program(), "--batch", small}, PathOf("logs"));
  ASSERT_EQ(start.WatchData().Run(), 0) << start.Err();
  ASSERT_GT(start.PeakData(), 0u);
  // The program's threads (as many as the cores it may use) and their heaps
  // take much of its data before any load.
  const rlim_t limit = start.PeakData() + (std::size_t{128} << 20);
  // A text file as large as the limit: its bytes are never read.
  const std::string large = PathOf("large.x");
  std::ofstream(large) << "xof 0303txt 0032\n";
  ASSERT_EQ(::truncate(large.c_str(), static_cast<off_t>(limit)), 0);
  const std::string shared = PathOf("shared.x");
  {
    std::ofstream file(shared);
    file << "xof 0303txt 0032\nMaterial m { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; TextureFilename { \""
         << std::string(std::size_t{4} << 20, 't') << "\"; } }\nFrame F {\n";
    for (int n = 0; n < 300; ++n)
      file << " Mesh M" << n << " { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; {m} } }\n";
    file << "}\n";
  }
  fs::create_directories(PathOf("config/vorever"));
  CONFIGFILE settings = settings_file::Defaults();
  settings.bLoadDXMeshes = 1;
  ASSERT_TRUE(settings_file::WriteBytes(PathOf("config/vorever/Config.dat"), settings_file::RecordBytes(settings)));
  const auto expectRefused = [&](const std::string& path, const std::string& by, rlim_t limit) {
    CProgramRun refused({Program(), "--batch", path}, PathOf("logs"));
    refused.Set("XDG_CONFIG_HOME", PathOf("config")).LimitData(limit).WatchData();
    EXPECT_EQ(refused.Run(), 1);
    const std::string told = "cannot load " + path + ": Error: The scene needs more memory than the program may use: ";
    const size_t at = refused.Err().find(told);
    ASSERT_NE(at, std::string::npos) << refused.Err();
    const std::string line = refused.Err().substr(at, refused.Err().find('\n', at) - at);
    EXPECT_NE(line.find(by), std::string::npos) << line;
    EXPECT_NE(line.find("that the process's data limit (ulimit -d) left it when the load started."),
              std::string::npos)
        << line;
    EXPECT_LT(refused.PeakData(), limit);
  };
  {
    SCOPED_TRACE("a text file larger than what the limit leaves");
    expectRefused(large, " MB by reading the file's " + std::to_string((limit + 999999) / 1000000) + " MB, ", limit);
  }
  // Each mesh makes a little over 4 MiB to keep, and the memory that the
  // allocator keeps of the copies it let go does not serve every one after
  // it: at some limits in each 4 MiB an allocation met the end first, while
  // the count of what was made still left room. The limits go through one
  // mesh's 4 MiB.
  for (rlim_t step = 0; step < 8; ++step) {
    SCOPED_TRACE("300 Direct3D meshes naming one material of a texture name of 4 MiB, under " +
                 std::to_string(limit + step * (rlim_t{1} << 19)) + " bytes");
    expectRefused(shared, " MB by the materials of the Mesh \"M", limit + step * (rlim_t{1} << 19));
  }
}

// A binary file is read as it is parsed: what shows it wrong is read, not
// the whole file, and a count takes memory as the values it counts are
// read. A binary header followed by a gigabyte of zeros took a gigabyte and
// 15 seconds; a mesh whose vertex count the file's size allowed took 3 GB
// for the vertices before the first was read; a name that claimed 256 MiB,
// followed by zeros (a name holds no NUL byte), 844 MB.
TEST_F(BatchFaults, ABinaryFileIsRefusedOnceItsBytesShowItWrongInLittleMemory) {
  const auto sparse = [](const std::string& head) {
    return [=](const std::string& path) {
      std::ofstream(path, std::ios::binary) << head;
      ASSERT_EQ(::truncate(path.c_str(), off_t{1} << 30), 0);
    };
  };
  ExpectRefusedAtOnceInLittleMemory(
      [this](const std::string& name) { return PathOf(name); },
      {
          {"zeros.x", sparse("xof 0303bin 0032"), "a parse error at byte 16."},
          // A frame's name, then zeros.
          {"frame.x", sparse(std::string("xof 0303bin 0032\x01\x00\x01\x00\x00\x00", 22) + "F"),
           "a parse error at byte 23."},
          {"name.x", sparse(std::string("xof 0303bin 0032\x01\x00\x00\x00\x00\x10", 22)),
           "it holds a name of more than 4 MiB at byte 16."},
          // A mesh of 250,000,000 vertices, then zeros where they are.
          {"mesh.x",
           sparse(std::string("xof 0303bin 0032\x01\x00\x04\x00\x00\x00", 22) + "Mesh" +
                  std::string("\x0a\x00\x06\x00\x01\x00\x00\x00\x80\xb2\xe6\x0e", 12)),
           "a parse error at byte 38."},
      });
}

TEST_F(BatchFaults, FailuresSayWhy) {
  const std::string header = "xof 0303txt 0032\n";
  std::ofstream(PathOf("truncated.x")) << header << "Frame A { Frame B { FrameTransformMatrix { 1.0, 0.0,";
  std::string deep = header;
  for (int i = 0; i < 300; ++i) deep += "Frame {\n";
  for (int i = 0; i < 300; ++i) deep += "}\n";
  std::ofstream(PathOf("deep.x")) << deep;
  std::ofstream(PathOf("plain")) << "a file, not a folder";
  // A string of a byte more than a token may hold, in a plain text; a
  // binary mesh's name that holds a NUL byte before its end.
  std::ofstream(PathOf("string.x")) << header << "\nTextureFilename {\n \"" << std::string((4 << 20) + 1, 'a')
                                    << "\";\n}\n";
  std::ofstream(PathOf("nul.x"), std::ios::binary)
      << "xof 0303bin 0032" << BinaryName("Mesh") << BinaryName(std::string("tr\0i", 4))
      << std::string("\x0a\x00\x0b\x00", 4);
  const std::string scene = std::string(VOREVER_FIXTURES) + "/world_scene.x";
  const struct {
    std::vector<std::string> words;
    std::string message;
  } cases[] = {
      {{"--batch", PathOf("missing.x")},
       "cannot load " + PathOf("missing.x") + ": Error: " + PathOf("missing.x") +
           " cannot be read: No such file or directory\n"},
      {{"--batch", PathOf("truncated.x")},
       ": Error: The file does not open as a .x file: it is cut short (it ends inside an object, a value or a "
       "compressed block).\n"},
      {{"--batch", PathOf("deep.x")},
       ": Error: The file does not open as a .x file: its objects or templates nest too deep at line 259.\n"},
      {{"--batch", PathOf("string.x")},
       ": Error: The file does not open as a .x file: it holds a string of more than 4 MiB at line 4.\n"},
      {{"--batch", PathOf("nul.x")}, ": Error: The file does not open as a .x file: a name at byte 26 holds a NUL byte.\n"},
      {{"--batch", scene, "--export", PathOf("missing/out.x")},
       "cannot save " + PathOf("missing/out.x") + ": Error: The file cannot be made: " + PathOf("missing/out.x") +
           ": No such file or directory\n"},
      {{"--batch", scene, "--export", PathOf("plain/out.x")},
       "cannot save " + PathOf("plain/out.x") + ": Error: The file cannot be made: " + PathOf("plain/out.x") +
           ": Not a directory\n"},
      {{"--batch", scene, "--export", PathOf("missing/out.3ds")},
       "cannot save " + PathOf("missing/out.3ds") + ": Error: The file cannot be made: " +
           PathOf("missing/out.3ds") + ": No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<const char*> words;
    for (const std::string& word : c.words) words.push_back(word.c_str());
    SBatchOptions options;
    CString error;
    ASSERT_TRUE(ParseBatchWords(words, options, error)) << error;
    // One line, which says it all.
    const std::string told = ToldOnFailure(options);
    EXPECT_NE(told.find(c.message), std::string::npos) << told;
    EXPECT_EQ(Lines(told).size(), 1u) << told;
    EXPECT_EQ(told.find('\\'), std::string::npos) << told;
  }
}

// Files that are not what their names say, or whose content a mesh cannot
// take, are refused in one line that names the file and says what is wrong
// with it in words, once.
TEST_F(BatchFaults, AFileThatCannotBeLoadedSaysWhatIsWrongWithIt) {
  std::ofstream(PathOf("text.3ds")) << "a line of text\n";
  std::ofstream(PathOf("empty.3ds")) << "";
  std::ofstream(PathOf("short.3ds"), std::ios::binary) << std::string("MM\x01", 3);
  // A main chunk of 1000 bytes in a file of 12.
  std::ofstream(PathOf("cut.3ds"), std::ios::binary) << std::string("MM\xE8\x03\x00\x00\x02\x00\x06\x00\x00\x00", 12);
  // A main chunk whose only child says it is longer than the main chunk.
  std::ofstream(PathOf("inner.3ds"), std::ios::binary) << std::string("MM\x0C\x00\x00\x00\x3D\x3D\x64\x00\x00\x00", 12);
  std::ofstream(PathOf("library.3ds"), std::ios::binary) << std::string("\xAA\x3D\x06\x00\x00\x00", 6);
  // A mesh whose point list claims 65535 points and holds one.
  const float point[3] = {1, 2, 3};
  std::ofstream(PathOf("points.3ds"), std::ios::binary)
      << Chunk3ds(0x4D4D, Chunk3ds(0x3D3D, Chunk3ds(0x4000, std::string("M\0", 2) +
                                                               Chunk3ds(0x4100, Chunk3ds(0x4110, "\xFF\xFF" +
                                                                   std::string(reinterpret_cast<const char*>(point),
                                                                               sizeof point))))));
  std::ofstream(PathOf("nested.3ds"), std::ios::binary) << Nested3dsChunks(100000);
  // Chunks nested as deep as the toolkit reads, the deepest one damaged: its
  // length (0) is shorter than its own header.
  std::string nested64 = Nested3dsChunks(64);
  nested64.replace(64 * 6 + 2, 4, std::string(4, '\0'));
  std::ofstream(PathOf("nested64.3ds"), std::ios::binary) << nested64;
  fs::create_directory(PathOf("X.3ds"));
  // The skin of the fixture with a vertex that its mesh does not have.
  std::string skin = FileContents(std::string(VOREVER_FIXTURES) + "/skin_two_bones.x");
  const size_t vertex = skin.find("\n   5;\n");
  ASSERT_NE(vertex, std::string::npos);
  skin.replace(vertex, 7, "\n   9;\n");
  std::ofstream(PathOf("skin.x")) << skin;
  // .x files: empty, of text, a picture by another name, cut short, with
  // a count near 2^32, with a parse error, of compressed data that is damaged.
  std::ofstream(PathOf("empty.x")) << "";
  std::ofstream(PathOf("text.x")) << "a line of text\n";
  std::ofstream(PathOf("picture.x"), std::ios::binary) << std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
  const std::string header = "xof 0303txt 0032\n";
  std::ofstream(PathOf("cut.x")) << header << "Frame A {\n Frame B {\n  FrameTransformMatrix { 1.0, 0.0,";
  std::ofstream(PathOf("count.x")) << header << "Mesh M {\n 4294967295;\n 1.0;2.0;3.0;;\n 0;;\n}\n";
  std::ofstream(PathOf("parse.x")) << header << "Frame A {\n}\n}\n";
  // A binary integer list that counts 2^31 - 1 values and holds one.
  std::ofstream(PathOf("list.x"), std::ios::binary)
      << std::string("xof 0303bin 0032\x06\x00\xFF\xFF\xFF\x7F\x01\x00\x00\x00", 26);
  std::string badBlock = CompressedXFile("tzip", 16 + 12, "\nFrame A {}\n", 1);
  badBlock[26] ^= 0x55;
  std::ofstream(PathOf("damaged.x"), std::ios::binary) << badBlock;
  const std::string notAnX = "Error: The file does not open as a .x file: ";
  const std::string notA3ds = "Error: The file does not open as a .3ds file: ";
  const std::string damaged = notA3ds + "a chunk inside it is damaged or cut short.";
  const std::string missingVertex =
      "Error: The skin weights of the bone \"Bone1\" name the vertex 9, which the mesh \"Strip\" does not have (it "
      "has 6 vertices).";
  const struct {
    const char* name;
    int loadDXMeshes;
    std::string message;
  } cases[] = {
      {"text.3ds", -1, notA3ds + "it does not start with the mark of a .3ds file (the bytes 4D 4D)."},
      {"empty.3ds", -1, notA3ds + "it is empty."},
      {"short.3ds", -1, notA3ds + "it is shorter than a chunk's header (6 bytes)."},
      {"cut.3ds", -1, notA3ds + "it is cut short: its main chunk says 1000 bytes, the file holds 12."},
      {"inner.3ds", -1, damaged},
      {"library.3ds", -1, notA3ds + "it is a 3D Studio material library, which holds no meshes."},
      {"points.3ds", -1, damaged},
      {"nested.3ds", -1, notA3ds + "its chunks nest deeper than 64."},
      {"nested64.3ds", -1, damaged},
      {"X.3ds", -1, "Error: " + PathOf("X.3ds") + " is a folder, not a file."},
      {"skin.x", 0, missingVertex},
      {"skin.x", 1, missingVertex},
      {"empty.x", -1, notAnX + "it is empty."},
      {"text.x", -1, notAnX + "its first bytes are not \"xof \"."},
      {"picture.x", -1, notAnX + "its first bytes are not \"xof \"."},
      {"cut.x", -1, notAnX + "it is cut short (it ends inside an object, a value or a compressed block)."},
      {"count.x", -1, notAnX + "a count at line 3 (4294967295) is larger than the file can hold."},
      {"parse.x", -1, notAnX + "a parse error at line 4."},
      {"list.x", -1, notAnX + "a count at byte 16 (2147483647) is larger than the file can hold."},
      {"damaged.x", -1, notAnX + "a compressed block of it is damaged."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.loadDXMeshes == 1 ? " as Direct3D meshes" : ""));
    SBatchOptions options;
    const std::string input = PathOf(c.name);
    options.input = input.c_str();
    options.loadDXMeshes = c.loadDXMeshes;
    EXPECT_EQ(ToldOnFailure(options), "vorever: cannot load " + input + ": " + c.message + "\n");
  }
}

// A .3ds file's materials are read when a mesh names them, each name once:
// 40,000 materials (560 to 760 KB) that no mesh names, the first of them
// damaged (its shading field empty), load, and so do 40,000 that all bear
// the name that the one mesh gives, in about the memory of a small scene.
// Every material was read into a record of some 2 KB, each found by a walk
// of the whole list, and each of one name again: 2 MB of them took 500 MB
// and 7 s, and a damaged one that no mesh names refused the file.
TEST_F(BatchFaults, A3dsFilesMaterialsAreReadOnceEachAndOnlyWhenAMeshNamesThem) {
  const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const std::string two = std::string("\x01\x00", 2), zero = std::string("\x00\x00", 2);
  const std::string mesh = Chunk3ds(
      0x4000, std::string("T\0", 2) +
                  Chunk3ds(0x4100, Chunk3ds(0x4110, std::string("\x03\x00", 2) +
                                                        std::string(reinterpret_cast<const char*>(corners), 36)) +
                                       Chunk3ds(0x4120, two + std::string("\x00\x00\x01\x00\x02\x00\x00\x00", 8) +
                                                            Chunk3ds(0x4130, std::string("A\0", 2) + two + zero))));
  const auto file = [&](const std::function<std::string(int)>& nameOf, const std::string& firstAlso) {
    std::string objects = mesh;
    for (int i = 0; i < 40000; ++i)
      objects += Chunk3ds(0xAFFF, Chunk3ds(0xA000, nameOf(i) + std::string(1, '\0')) + (i == 0 ? firstAlso : ""));
    return Chunk3ds(0x4D4D, Chunk3ds(0x3D3D, objects));
  };
  // What the 40,000 records may add to the small scene's peak. The thread
  // sanitizer keeps shadow memory beside every byte the program touches, so
  // the same records weigh about half as much again in its build.
#if defined(__SANITIZE_THREAD__)
  constexpr std::size_t kMaterialsMargin = std::size_t{96} << 20;
#else
  constexpr std::size_t kMaterialsMargin = std::size_t{64} << 20;
#endif
  fs::create_directory(PathOf("logs"));
  std::ofstream(PathOf("small.3ds"), std::ios::binary)
      << Chunk3ds(0x4D4D, Chunk3ds(0x3D3D, mesh + Chunk3ds(0xAFFF, Chunk3ds(0xA000, std::string("A\0", 2)))));
  CProgramRun small({Program(), "--batch", PathOf("small.3ds")}, PathOf("logs"));
  ASSERT_EQ(small.Run(), 0) << small.Err();
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"unnamed.3ds", file([](int i) { return "M" + std::to_string(i); }, Chunk3ds(0xA100, ""))},
      {"one_name.3ds", file([](int) { return std::string("A"); }, "")},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    std::ofstream(PathOf(f.name), std::ios::binary) << f.bytes;
    CProgramRun run({Program(), "--batch", PathOf(f.name)}, PathOf("logs"));
    ASSERT_EQ(run.Run(), 0) << run.Err();
    EXPECT_NE(run.Out().find("\nmaterials: 1\n"), std::string::npos) << run.Out();
    EXPECT_LT(run.PeakMemory(), small.PeakMemory() + kMaterialsMargin) << "the small scene took " << small.PeakMemory();
  }
}

// The hidden file of a save that was killed stays beside OUT until the next
// save of OUT, which removes it; a save that is still writing keeps its
// file whatever other saves of OUT start and end meanwhile.
TEST_F(BatchFaults, TheNextSaveRemovesAKilledSavesPartButNeverThatOfASaveStillWriting) {
  if (!fs::exists(SampleScene())) GTEST_SKIP() << "no sample scene at " << SampleScene();
  for (const char* folder : {"out", "logs", "tmp"}) fs::create_directory(PathOf(folder));
  const std::string out = PathOf("out/OUT.x");
  const auto parts = [&] { return SavePartsIn(PathOf("out")); };
  // Waits until a part other than those known stands beside OUT, or the
  // save has ended; the part's name, or "" when none came.
  const auto newPart = [&](CProgramRun& run, const std::vector<std::string>& known) -> std::string {
    for (;;) {
      for (const std::string& part : parts())
        if (std::find(known.begin(), known.end(), part) == known.end()) return part;
      if (run.Ended()) return "";
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };
  const std::vector<std::string> save = {Program(), "--batch", SampleScene(), "--export", out, "--format", "text"};

  // The killed run leaves its temporary folder too: in the test's own.
  CProgramRun killed(save, PathOf("logs"));
  ASSERT_TRUE(killed.Set("TMPDIR", PathOf("tmp")).Start());
  const std::string left = newPart(killed, {});
  ASSERT_FALSE(left.empty()) << killed.Err();
  killed.Signal(SIGKILL);
  EXPECT_EQ(killed.Wait(), 128 + SIGKILL);
  ASSERT_EQ(parts(), std::vector<std::string>{left});

  // A save stopped while it writes: its part stays, the killed one's goes.
  CProgramRun stopped(save, PathOf("logs"));
  ASSERT_TRUE(stopped.Start());
  const std::string writing = newPart(stopped, {left});
  ASSERT_FALSE(writing.empty()) << stopped.Err();
  stopped.Signal(SIGSTOP);
  EXPECT_EQ(parts(), std::vector<std::string>{writing}) << "the killed save's part is removed";

  CProgramRun whole({Program(), "--batch", SampleScene(), "--export", out}, PathOf("logs"));
  EXPECT_EQ(whole.Run(), 0) << whole.Err();
  EXPECT_EQ(parts(), std::vector<std::string>{writing}) << "the part of a save still writing is kept";

  stopped.Signal(SIGCONT);
  EXPECT_EQ(stopped.Wait(), 0) << stopped.Err();
  EXPECT_EQ(Entries(PathOf("out")), std::vector<std::string>{"OUT.x"});
  const SBatchOutput again = RunBatchOn({"--batch", out.c_str()});
  EXPECT_EQ(again.status, 0) << again.err;
}

// SIGTERM, SIGINT and SIGHUP during a save take the hidden part of the
// file being written with the program: the old file stays whole, and
// nothing of the program is left beside it or in the temporary folder.
TEST_F(BatchFaults, AnEndingSignalDuringASaveTakesItsPartWithTheProgram) {
  if (!fs::exists(SampleScene())) GTEST_SKIP() << "no sample scene at " << SampleScene();
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const std::string out = PathOf("run/out/OUT.x");
    const auto parts = [&] { return SavePartsIn(PathOf("run/out")); };
    // The program is stopped while its part is there, so that the signal
    // comes during the save; a save that ended first is run again.
    bool duringTheSave = false;
    for (int attempt = 0; attempt < 5 && !duringTheSave; ++attempt) {
      fs::remove_all(m_folder / "run");
      for (const char* folder : {"run", "run/out", "run/tmp", "run/logs"}) fs::create_directory(PathOf(folder));
      std::ofstream(out) << "old content";
      CProgramRun run({Program(), "--batch", SampleScene(), "--export", out, "--format", "text"}, PathOf("run/logs"));
      ASSERT_TRUE(run.Set("TMPDIR", PathOf("run/tmp")).Start());
      if (!run.AwaitWhileRunning([&] { return !parts().empty(); }, 120)) {
        EXPECT_EQ(run.Wait(), 0) << "no part seen: " << run.Err();
        continue;
      }
      ASSERT_TRUE(run.Signal(SIGSTOP));
      const bool stopped = run.AwaitWhileRunning([&] { return run.Stopped(); }, 60);
      duringTheSave = stopped && !parts().empty();
      if (!duringTheSave) {
        if (stopped) run.Signal(SIGCONT);
        EXPECT_EQ(run.Wait(), 0) << run.Err();
        continue;
      }
      ASSERT_TRUE(run.Signal(signal));
      ASSERT_TRUE(run.Signal(SIGCONT));
      const int status = run.Wait();
      EXPECT_EQ(status, 128 + signal) << run.Err();
      EXPECT_TRUE(run.EndedBySignal());
      EXPECT_EQ(Entries(PathOf("run/out")), std::vector<std::string>{"OUT.x"}) << "the part goes";
      EXPECT_EQ(Entries(PathOf("run/tmp")), std::vector<std::string>{}) << "the temporary folder goes";
      // The old file, or the new one when the save ended before the signal
      // came through; whole in either case.
      if (FileContents(out) != "old content") {
        const SBatchOutput again = RunBatchOn({"--batch", out.c_str()});
        EXPECT_EQ(again.status, 0) << again.err;
      }
    }
    EXPECT_TRUE(duringTheSave) << "every save ended before it could be stopped";
  }
}

TEST_F(BatchFaults, SettingsAndLogsThatCannotBeWrittenAreToldOnceAndTheRunGoesOn) {
  std::ofstream(PathOf("plain")) << "a file, where the folders would be made";
  fs::create_directory(PathOf("logs"));
  const std::string out = PathOf("out.x");
  CProgramRun run({Program(), "--batch", std::string(VOREVER_FIXTURES) + "/world_scene.x", "--export", out},
                  PathOf("logs"));
  run.Set("XDG_CONFIG_HOME", PathOf("plain/config")).Set("XDG_STATE_HOME", PathOf("plain/state"));
  ASSERT_EQ(run.Run(), 0) << run.Err();
  EXPECT_TRUE(fs::exists(out));
  const std::string err = run.Err();
  for (const std::string& file : {PathOf("plain/config/vorever/Config.dat"), PathOf("plain/state/vorever/vorever.log")}) {
    const std::string told = file + " cannot be written: Not a directory.";
    const size_t first = err.find(told);
    EXPECT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find(told, first + 1), std::string::npos) << "told once: " << err;
  }
}

// A "Config.dat" that is no regular file is neither read (a pipe would keep
// the run waiting for good) nor written over: the run goes on with the
// built-in settings, says so once, and leaves the file as it is.
TEST_F(BatchFaults, ASettingsFileThatIsNoRegularFileIsToldOnceAndLeftAsItIs) {
  const std::string pipe = PathOf("fifo");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string noFile = " is not a regular file (a device, a pipe or a socket), not a settings file.";
  const struct {
    const char* name;
    std::function<bool(const std::string&)> make;
    std::string told;
  } cases[] = {
      {"pipe", [](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }, noFile},
      {"folder", [](const std::string& path) { return fs::create_directory(path); }, " is a folder, not a settings file."},
      {"link to a pipe", [&](const std::string& path) { return symlink(pipe.c_str(), path.c_str()) == 0; }, noFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string config = PathOf(std::string(c.name) + "/config");
    fs::create_directories(config + "/vorever");
    const std::string file = config + "/vorever/Config.dat";
    ASSERT_TRUE(c.make(file));
    const fs::file_type type = fs::symlink_status(file).type();
    CProgramRun run({Program(), "--batch", std::string(VOREVER_FIXTURES) + "/world_scene.x", "--export",
                     PathOf(std::string(c.name) + "/out.x")},
                    PathOf(c.name));
    ASSERT_TRUE(run.Set("XDG_CONFIG_HOME", config).Start());
    if (!run.EndsWithin(60)) {
      run.Signal(SIGKILL);
      ADD_FAILURE() << "the run waits on the settings file: " << run.Err();
      continue;
    }
    EXPECT_EQ(run.Wait(), 0) << run.Err();
    const std::string err = run.Err();
    const std::string told = file + c.told + " The built-in settings are used, and it is left as it is.";
    const size_t first = err.find(told);
    EXPECT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find(told, first + 1), std::string::npos) << "told once: " << err;
    EXPECT_EQ(err.find("cannot be written"), std::string::npos) << err;
    EXPECT_EQ(fs::symlink_status(file).type(), type);
    EXPECT_EQ(Entries(config + "/vorever"), std::vector<std::string>{"Config.dat"});
  }
  EXPECT_EQ(fs::status(pipe).type(), fs::file_type::fifo);
}

// A texture file that is a pipe is never opened for reading (that would
// wait for a writer for good): the scene loads without it, and the trace
// log names it. The .x scene's meshes load as X-file meshes, as Direct3D
// meshes (for progressive meshes), and as the .3ds scene written of it.
TEST_F(BatchFaults, ATextureThatIsAPipeIsLeftOutAndNamedInTheTrace) {
  const std::string scene = PathOf("scene/world_scene.x");
  fs::create_directory(PathOf("scene"));
  fs::copy_file(std::string(VOREVER_FIXTURES) + "/world_scene.x", scene);
  const std::string scene3ds = PathOf("scene/world_scene.3ds");
  ASSERT_EQ(RunBatchOn({"--batch", scene.c_str(), "--export", scene3ds.c_str()}).status, 0);
  // The texture that both name, beside them.
  const std::string texture = PathOf("scene/shared.bmp");
  ASSERT_EQ(mkfifo(texture.c_str(), 0600), 0);
  const struct {
    const char* name;
    std::vector<std::string> words;
  } cases[] = {
      {"x", {"--batch", scene}},
      {"x as Direct3D meshes", {"--batch", scene, "--pmesh", "50"}},
      {"3ds", {"--batch", scene3ds}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(m_folder / "run");
    for (const char* folder : {"run", "run/state", "run/logs"}) fs::create_directory(PathOf(folder));
    std::vector<std::string> command{Program()};
    command.insert(command.end(), c.words.begin(), c.words.end());
    CProgramRun run(command, PathOf("run/logs"));
    ASSERT_TRUE(run.Set("XDG_STATE_HOME", PathOf("run/state")).Start());
    if (!run.EndsWithin(60)) {
      run.Signal(SIGKILL);
      ADD_FAILURE() << "the load waits on the texture: " << run.Err();
      continue;
    }
    EXPECT_EQ(run.Wait(), 0) << run.Err();
    EXPECT_NE(run.Out().find("triangles: 3\n"), std::string::npos) << run.Out();
    const std::string trace = FileContents(PathOf("run/state/vorever/vorever.log"));
    EXPECT_NE(trace.find("Error: The texture file " + texture +
                         " cannot be read: it is not a regular file (a folder, a device, a pipe or a socket)."),
              std::string::npos)
        << trace;
  }
  EXPECT_EQ(fs::status(texture).type(), fs::file_type::fifo);
}

// A settings file whose reduction limits are no numbers: the reduction runs
// with the built-in limits, which the run names, and says once which
// settings it replaced; it never stops at 0 % as a success.
TEST_F(BatchFaults, ReductionLimitsThatAreNoNumbersTakeTheirDefaults) {
  WriteGridXFile(PathOf("grid.x"), 10);
  fs::create_directories(PathOf("config/vorever"));
  CONFIGFILE settings = settings_file::Defaults();
  settings.fMaxNormalAngle = settings.fMaxAreaChangePercent = settings.fFaceAreaFactor =
      std::numeric_limits<float>::quiet_NaN();
  ASSERT_TRUE(settings_file::WriteBytes(PathOf("config/vorever/Config.dat"), settings_file::RecordBytes(settings)));
  CProgramRun run({Program(), "--batch", PathOf("grid.x"), "--reduce", "50"}, m_folder);
  ASSERT_EQ(run.Set("XDG_CONFIG_HOME", PathOf("config")).Run(), 0) << run.Err();
  const std::string err = run.Err();
  EXPECT_NE(err.find("Reducing by 50 % (normal angle 6 degrees, area change 3 %, face area factor 10, "),
            std::string::npos)
      << err;
  const std::string told = PathOf("config/vorever/Config.dat") +
                           " holds settings that are no numbers, or numbers out of their range: \"Maximum triangle "
                           "delta normal angle °\", \"Maximum triangles delta area %\", \"At most x times bigger than "
                           "average\". Their built-in values are used instead.";
  const size_t first = err.find(told);
  EXPECT_NE(first, std::string::npos) << err;
  EXPECT_EQ(err.find(told, first + 1), std::string::npos) << "told once: " << err;
  unsigned before = 0, after = 0;
  for (const std::string& line : Lines(run.Out())) {
    std::sscanf(line.c_str(), "triangles: %u", &before);
    std::sscanf(line.c_str(), "reduced triangles: %u", &after);
  }
  EXPECT_GT(before, 0u) << run.Out();
  EXPECT_LT(after, before) << run.Out();
}

// A settings file whose every number stands at an end of what its field in
// the window accepts (the up-downs, the slider, the colour channels) loads
// without a word and is left as it is: the run takes its limits as they
// stand and neither replaces nor writes the file.
TEST_F(BatchFaults, SettingsAtTheEndsOfWhatTheFormsAcceptLoadWithoutAWordAndStayAsTheyAre) {
  WriteGridXFile(PathOf("grid.x"), 10);
  const struct {
    const char* what;
    float percent, tolerance, colour;
    const char* limits;
  } ends[] = {
      {"lowest", 0.0f, 0.0f, 0.0f, "(normal angle 0 degrees, area change 0 %, face area factor 0, "},
      {"highest", 100.0f, 32767.0f, 1.0f, "(normal angle 32767 degrees, area change 32767 %, face area factor 32767, "},
  };
  for (const auto& end : ends) {
    SCOPED_TRACE(end.what);
    fs::remove_all(PathOf("config"));
    fs::remove(PathOf("out.x"));
    CONFIGFILE settings = settings_file::Defaults();
    settings.fReductionPercent = settings.fPMeshPercent = end.percent;
    for (float* tolerance :
         {&settings.fMaxNormalAngle, &settings.fMaxAreaChangePercent, &settings.fFaceAreaFactor,
          &settings.fWeightBoundary, &settings.fWeightDiffuse, &settings.fWeightNormal, &settings.fWeightPosition,
          &settings.fWeightSpecular, &settings.fWeightTexture, &settings.fAreaTolerancePercent,
          &settings.fVolumeTolerancePercent})
      *tolerance = end.tolerance;
    for (D3DCOLORVALUE* colour :
         {&settings.cvBackground, &settings.cvLightsDiffuse, &settings.cvLightsSpecular, &settings.cvAmbient,
          &settings.cvActiveEdges, &settings.cvActiveVertices, &settings.cvRemovedVertices,
          &settings.cvCreatedTriangles, &settings.cvSelectedPMesh})
      *colour = {end.colour, end.colour, end.colour, end.colour};
    const fs::path file = PathOf("config/vorever/Config.dat");
    ASSERT_TRUE(settings_file::WriteBytes(file, settings_file::RecordBytes(settings)));
    // An hour back, so that a write in the run cannot fall in the same tick.
    fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
    const fs::file_time_type written = fs::last_write_time(file);
    CProgramRun run({Program(), "--batch", PathOf("grid.x"), "--reduce", "10", "--export", PathOf("out.x")},
                    m_folder);
    ASSERT_EQ(run.Set("XDG_CONFIG_HOME", PathOf("config")).Run(), 0) << run.Err();
    const std::string err = run.Err();
    EXPECT_EQ(err.find("holds settings"), std::string::npos) << err;
    EXPECT_NE(err.find(std::string("Reducing by 10 % ") + end.limits), std::string::npos) << err;
    EXPECT_TRUE(fs::exists(PathOf("out.x")));
    EXPECT_EQ(settings_file::FileBytes(file), settings_file::RecordBytes(settings));
    EXPECT_EQ(fs::last_write_time(file), written) << "not written";
  }
}

// A temporary folder removed while the program runs (a cleaner of the
// temporary folder) is made anew: a .3ds export, whose X-file meshes go
// through a .x file there, still works.
TEST_F(BatchFaults, AnExportAfterTheTemporaryFolderWentMakesItAnew) {
  const std::string scene = std::string(VOREVER_FIXTURES) + "/world_scene.x";
  const std::string out = PathOf("out.3ds");
  const SBatchOutput first = RunBatchOn({"--batch", scene.c_str(), "--export", out.c_str()});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string gone = GetPrivateTemporaryFolder();
  ASSERT_FALSE(gone.empty());
  fs::remove_all(gone);
  fs::remove(out);
  const SBatchOutput again = RunBatchOn({"--batch", scene.c_str(), "--export", out.c_str()});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(fs::exists(out));
  const std::string made = GetPrivateTemporaryFolder();
  EXPECT_NE(made, gone);
  EXPECT_TRUE(fs::is_directory(made));
}

// SIGTERM, SIGINT and SIGHUP end the program as they end any program, once it
// has removed its temporary folder with the traces of its jobs: in batch, and
// in the window (on Qt's offscreen platform).
TEST_F(BatchFaults, AnEndingSignalTakesTheTemporaryFolderWithTheProgram) {
  if (!fs::exists(SampleScene())) GTEST_SKIP() << "no sample scene at " << SampleScene();
  const struct {
    const char* mode;
    std::vector<std::string> command;
  } modes[] = {
      {"batch", {Program(), "--batch", SampleScene(), "--reduce", "50"}},
      {"window", {Program(), SampleScene()}},
  };
  for (const auto& mode : modes) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(std::string(mode.mode) + ", " + strsignal(signal));
      fs::remove_all(m_folder / "run");
      for (const char* folder : {"run", "run/tmp", "run/logs"}) fs::create_directory(PathOf(folder));
      CProgramRun run(mode.command, PathOf("run/logs"));
      run.Set("TMPDIR", PathOf("run/tmp"))
          .Set("QT_QPA_PLATFORM", "offscreen")
          .Set("LIBGL_ALWAYS_SOFTWARE", "1")
          .Set("DBUS_SESSION_BUS_ADDRESS", "disabled:");
      ASSERT_TRUE(run.Start());
      // A job runs once its trace is in the program's folder.
      const auto traced = [&] {
        std::error_code error;
        for (fs::recursive_directory_iterator entry(PathOf("run/tmp"), error), end; !error && entry != end;
             entry.increment(error))
          if (entry->path().filename().string().rfind("job_", 0) == 0) return true;
        return false;
      };
      ASSERT_TRUE(run.AwaitWhileRunning(traced, 120)) << run.Err();
      ASSERT_TRUE(run.Signal(signal)) << "the job ended first: " << run.Err();
      EXPECT_EQ(run.Wait(), 128 + signal) << run.Err();
      EXPECT_TRUE(run.EndedBySignal());
      EXPECT_EQ(Entries(PathOf("run/tmp")), std::vector<std::string>{}) << "the temporary folder goes";
    }
  }
}

}  // namespace
