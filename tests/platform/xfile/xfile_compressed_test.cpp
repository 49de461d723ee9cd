// Compressed files as other programs write and read them: every block but
// the last holds 32 KiB of data and needs no more history than the block
// before it; the files this program wrote before, with shorter blocks, still
// read.
#include <gtest/gtest.h>
#include <xfile_model.h>
#include <zlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "other_readers.h"
#include "xfile_helpers.h"
#include "xfile_test_data.h"

namespace {


const std::pair<DXFILEFORMAT, const char*> kCompressedFormats[] = {
    {DXFILEFORMAT_BINARY | DXFILEFORMAT_COMPRESSED, "compressed binary"},
    {DXFILEFORMAT_TEXT | DXFILEFORMAT_COMPRESSED, "compressed text"},
};

// Triangles enough for more than two blocks of data in either format.
constexpr DWORD kManyTriangles = 3000;

DWORD Read32(const std::string& bytes, size_t at) {
  return DWORD(BYTE(bytes[at])) | DWORD(BYTE(bytes[at + 1])) << 8 | DWORD(BYTE(bytes[at + 2])) << 16 |
         DWORD(BYTE(bytes[at + 3])) << 24;
}

struct SBlocks {
  DWORD total = 0;           // the size the file claims, header included
  std::vector<size_t> plain; // the uncompressed size of each block
  std::string data;          // inflated as a reader that keeps one block of history
  bool inflated = true;
};

// The blocks of a compressed file, each inflated with the block before it
// as its only dictionary, as the readers of other programs do.
SBlocks InflateWithOneBlockOfHistory(const std::string& file) {
  SBlocks blocks;
  blocks.total = Read32(file, 16);
  std::string previous;
  for (size_t at = 20; at + 6 <= file.size();) {
    const size_t plain = BYTE(file[at]) | BYTE(file[at + 1]) << 8;
    const size_t packed = BYTE(file[at + 2]) | BYTE(file[at + 3]) << 8;
    blocks.plain.push_back(plain);
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS);
    if (!previous.empty())
      inflateSetDictionary(&z, reinterpret_cast<const Bytef*>(previous.data()), static_cast<uInt>(previous.size()));
    std::string out(plain, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data() + at + 6));
    z.avail_in = static_cast<uInt>(packed - 2);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(plain);
    const int result = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (result != Z_STREAM_END || z.avail_out != 0) blocks.inflated = false;
    blocks.data += out;
    previous = out;
    at += 4 + packed;
  }
  return blocks;
}

using XFileCompressed = XFileFolderTest;

TEST_F(XFileCompressed, EveryBlockButTheLastHoldsAWholeBlockAndNeedsOnlyTheBlockBefore) {
  for (const auto& [format, formatName] : kCompressedFormats) {
    SCOPED_TRACE(formatName);
    const std::string path = PathOf("many_blocks.x");
    ASSERT_EQ(SaveMeshFile(m_file.get(), path, format, kManyTriangles), S_OK);
    const std::string file = FileContents(path);

    const SBlocks blocks = InflateWithOneBlockOfHistory(file);
    ASSERT_GE(blocks.plain.size(), 3u);
    for (size_t i = 0; i + 1 < blocks.plain.size(); ++i) EXPECT_EQ(blocks.plain[i], 32768u) << "block " << i;
    EXPECT_GT(blocks.plain.back(), 0u);
    EXPECT_LE(blocks.plain.back(), 32768u);
    EXPECT_TRUE(blocks.inflated);
    EXPECT_EQ(blocks.total, 16 + blocks.data.size());

    // Our own reader gives what the uncompressed file gives.
    const std::string plainPath = PathOf("many_blocks_plain.x");
    ASSERT_EQ(SaveMeshFile(m_file.get(), plainPath, format & ~DXFILEFORMAT_COMPRESSED, kManyTriangles), S_OK);
    EXPECT_EQ(blocks.data, FileContents(plainPath).substr(16 + ((format & DXFILEFORMAT_TEXT) ? 1 : 0)));
    HRESULT failure = S_OK;
    const std::string dump = DumpFile(m_file.get(), path, &failure);
    EXPECT_EQ(failure, S_OK);
    EXPECT_EQ(dump, DumpFile(m_file.get(), plainPath, &failure));
    EXPECT_NE(dump.find("'Big'"), std::string::npos);
    other_readers::ExpectAssimpReads(path);
  }
}

TEST_F(XFileCompressed, FilesWithShorterBlocksStillRead) {
  // The uncompressed body cut where this program used to end a block (after
  // the templates, after each object), each block with all the data before
  // it as dictionary.
  const std::string plainPath = PathOf("plain.x");
  ASSERT_EQ(SaveMeshFile(m_file.get(), plainPath, DXFILEFORMAT_BINARY, kManyTriangles), S_OK);
  const std::string body = FileContents(plainPath).substr(16);
  std::string compressed;
  size_t at = 0;
  for (size_t length : {2112u, 756u, 82u, 40000u, 1996u}) {
    ASSERT_EQ(xfile::DeflateBlocks(std::string_view(body).substr(at, length), std::string_view(body).substr(0, at),
                                   &compressed),
              S_OK);
    at += length;
  }
  ASSERT_EQ(xfile::DeflateBlocks(std::string_view(body).substr(at), std::string_view(body).substr(0, at), &compressed),
            S_OK);
  const DWORD total = static_cast<DWORD>(16 + body.size());
  const std::string old = std::string("xof 0303bzip0032") + std::string(reinterpret_cast<const char*>(&total), 4) +
                          compressed;
  xfile::Bytes inflated;
  ASSERT_EQ(xfile::Inflate(reinterpret_cast<const BYTE*>(old.data()) + 16, old.size() - 16, &inflated), S_OK);
  EXPECT_EQ(std::string(inflated.begin(), inflated.end()), body);
  Com<IDirectXFileEnumObject> enumObject;
  ASSERT_EQ(OpenMemory(m_file.get(), old, &enumObject), S_OK);
  HRESULT failure = S_OK;
  EXPECT_EQ(DumpAll(enumObject.get(), &failure), DumpFile(m_file.get(), plainPath, &failure));
  EXPECT_EQ(failure, S_OK);
}

// A compressed file is read as it is unpacked: a first block that holds no
// .x data fails the read as what it is, before the blocks after it (here a
// damaged one) are unpacked at all.
TEST_F(XFileCompressed, AFileIsReadAsItIsUnpackedAndFailsAtItsFirstBlock) {
  std::string zeros;
  ASSERT_EQ(xfile::DeflateBlocks(std::string(32768, '\0'), {}, &zeros), S_OK);
  const DWORD total = 0xFFFFFFF0u;
  const std::string damaged = std::string("\x00\x80\x06\x00" "CK\xFF\xFF\xFF\xFF", 10);
  const std::string file = std::string("xof 0303bzip0032") + std::string(reinterpret_cast<const char*>(&total), 4) +
                           zeros + damaged;
  Com<IDirectXFileEnumObject> enumObject;
  EXPECT_EQ(OpenMemory(m_file.get(), file, &enumObject), DXFILEERR_PARSEERROR);
  const DXFILEFAILURE failure = GetXFileFailure();
  EXPECT_TRUE(failure.compressed);
  EXPECT_TRUE(failure.hasOffset);
  EXPECT_EQ(failure.offset, 0u);
  EXPECT_FALSE(failure.truncated);
  // The damaged block itself, once the data before it read.
  std::string frame;
  ASSERT_EQ(xfile::DeflateBlocks("\nFrame A {\n}\n", {}, &frame), S_OK);
  const std::string text = std::string("xof 0303tzip0032") + std::string(reinterpret_cast<const char*>(&total), 4) +
                           frame + damaged;
  EXPECT_EQ(OpenMemory(m_file.get(), text, &enumObject), DXFILEERR_BADFILE);
}

// Comments, strings and numbers that run across the blocks, and across what
// is unpacked of them when the reader reaches them, read as in a plain file.
TEST_F(XFileCompressed, TokensAcrossTheBlocksReadAsInAPlainFile) {
  std::string body = "\n# " + std::string(100000, 'c') + "\n// " + std::string(40000, 'd') + "\n";
  body += "TextureFilename T { \"" + std::string(70000, 'a') + "\"; }\n";
  for (int i = 0; i < 5000; ++i) body += "Vector V" + std::to_string(i) + " { 1.25; -2.5e3; " + std::to_string(i) + "; }\n";
  std::string blocks;
  ASSERT_EQ(xfile::DeflateBlocks(body, {}, &blocks), S_OK);
  const DWORD total = static_cast<DWORD>(16 + body.size());
  const std::string compressed =
      std::string("xof 0303tzip0032") + std::string(reinterpret_cast<const char*>(&total), 4) + blocks;
  Com<IDirectXFileEnumObject> plain, unpacked;
  ASSERT_EQ(OpenMemory(m_file.get(), "xof 0303txt 0032" + body, &plain), S_OK);
  ASSERT_EQ(OpenMemory(m_file.get(), compressed, &unpacked), S_OK);
  HRESULT failure = S_OK;
  const std::string dump = DumpAll(plain.get(), &failure);
  EXPECT_NE(dump.find(std::string(70000, 'a')), std::string::npos);
  EXPECT_TRUE(DumpAll(unpacked.get(), &failure) == dump);
  EXPECT_EQ(failure, S_OK);
}

// A compressed file ("tzip": text, "bzip": binary data) whose body is head,
// then blocks of 32 KiB of fill, as many as make runMiB MiB, then tail.
struct SCompressedFile {
  const char* format;
  std::string head, fill;
  std::size_t runMiB;
  std::string tail;

  // Its bytes; the fill's blocks are packed once.
  std::string Bytes() const;
};

std::string SCompressedFile::Bytes() const {
  std::string block;
  for (std::size_t i = 0; i < 32768; ++i) block += fill[i % fill.size()];
  std::string first, packed, last;
  EXPECT_EQ(xfile::DeflateBlocks(head, {}, &first), S_OK);
  EXPECT_EQ(xfile::DeflateBlocks(block, {}, &packed), S_OK);
  EXPECT_EQ(xfile::DeflateBlocks(tail, {}, &last), S_OK);
  const std::size_t blocks = 32 * runMiB;
  const DWORD total = static_cast<DWORD>(16 + head.size() + blocks * block.size() + tail.size());
  std::string file =
      "xof 0303" + std::string(format) + "0032" + std::string(reinterpret_cast<const char*>(&total), 4) + first;
  file.reserve(file.size() + blocks * packed.size() + last.size());
  for (std::size_t i = 0; i < blocks; ++i) file += packed;
  return file + last;
}

// Separators between values make nothing, as blanks make nothing: a run of
// commas, semicolons and blanks of more than a MiB is refused as a run of
// blanks is, after a few MiB are unpacked, not the whole run; it names the
// line where the run starts. So is a run of separators and empty lists in
// binary data, which names the byte where it starts. A run well below a
// MiB reads.
TEST_F(XFileCompressed, ARunOfSeparatorsIsRefusedAsARunOfBlanksIs) {
  const std::string mesh = "\n\nMesh Triangle {\n 3;\n 0.0";
  const std::string rest = "0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;;\n 1;\n 3;0,1,2;;\n}\n";
  // The mesh in binary data, its faces' list ending after the first face.
  const std::string faces = BinaryFile()
                                .Name("Mesh")
                                .Name("Triangle")
                                .Open()
                                .Integers({3})
                                .Floats({0, 0, 0, 1, 0, 0, 0, 1, 0})
                                .Integers({2, 3, 0, 1, 2})
                                .Body();
  const std::string lastFace = BinaryFile().Integers({3, 0, 2, 1}).Close().Body();
  const std::string separators = BinaryFile().Comma().Semicolon().Body();
  const std::string frame = BinaryFile().Name("Frame").Name("F").Open().Body();
  std::string halfAMiB;
  while (halfAMiB.size() < 512 * 1024) halfAMiB += separators;
  const struct {
    const char* what;
    SCompressedFile file;
    HRESULT expected;
    BOOL separators;
    std::size_t where;  // the run's start: a text's line, binary data's byte
  } cases[] = {
      {"commas after a vertex list's first value", {"tzip", mesh, ",", 64, ";" + rest}, DXFILEERR_PARSEERROR, TRUE, 5},
      {"semicolons, commas and blanks", {"tzip", mesh, "; ,\n", 64, ";" + rest}, DXFILEERR_PARSEERROR, TRUE, 5},
      {"commas between a frame's children", {"tzip", "\n\nFrame F {", ",", 64, "}\n"}, DXFILEERR_PARSEERROR, TRUE, 3},
      {"blanks alone", {"tzip", mesh, " ", 64, ";" + rest}, DXFILEERR_PARSEERROR, FALSE, 5},
      {"half a MiB of commas", {"tzip", mesh, ",", 0, std::string(512 * 1024, ',') + ";" + rest}, S_OK, FALSE, 0},
      {"binary: commas and semicolons after a list of faces", {"bzip", faces, separators, 64, lastFace},
       DXFILEERR_PARSEERROR, TRUE, faces.size()},
      {"binary: empty lists and commas", {"bzip", faces, BinaryFile().Integers({}).Comma().Body(), 64, lastFace},
       DXFILEERR_PARSEERROR, TRUE, faces.size()},
      {"binary: commas between a frame's children", {"bzip", frame, separators, 64, BinaryFile().Close().Body()},
       DXFILEERR_PARSEERROR, TRUE, frame.size()},
      {"binary: half a MiB of separators", {"bzip", faces, separators, 0, halfAMiB + lastFace}, S_OK, FALSE, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Com<IDirectXFileEnumObject> enumObject;
    EXPECT_EQ(OpenMemory(m_file.get(), c.file.Bytes(), &enumObject), c.expected);
    if (FAILED(c.expected)) {
      const DXFILEFAILURE failure = GetXFileFailure();
      EXPECT_TRUE(failure.blankRun);
      EXPECT_EQ(failure.separatorRun, c.separators);
      EXPECT_EQ(failure.hasOffset ? failure.offset : failure.line, c.where);
      EXPECT_FALSE(failure.truncated);
    } else {
      HRESULT failure = S_OK;
      EXPECT_NE(DumpAll(enumObject.get(), &failure).find("Triangle"), std::string::npos);
      EXPECT_EQ(failure, S_OK);
    }
  }
}

// No file names a texture or an object in more than a few hundred bytes: a
// string, a name or a number of more than 4 MiB is refused as what it is,
// after a few MiB are unpacked, not the whole of it; it names the line or
// the byte where it starts. One of half a MiB reads.
TEST_F(XFileCompressed, AStringANameOrANumberOfMoreThan4MiBIsRefused) {
  const std::string texture = "\nTextureFilename {\n \"", textureEnd = "\";\n}\n";
  const auto binaryString = [](DWORD bytes) {
    return BinaryFile().Name("TextureFilename").Open().Word(2).Dword(bytes).Body();
  };
  const auto binaryName = [](DWORD bytes) { return BinaryFile().Name("Frame").Word(1).Dword(bytes).Body(); };
  const std::string binaryStringEnd = BinaryFile().Semicolon().Close().Body();
  const std::string binaryNameEnd = BinaryFile().Open().Close().Body();
  constexpr DWORD k64MiB = 64u << 20, kHalfAMiB = 512u << 10;
  const struct {
    const char* what;
    SCompressedFile file;
    BOOL DXFILEFAILURE::*refused;  // null: it reads
    std::size_t where;             // the token's start: a text's line, binary data's byte
  } cases[] = {
      {"a string", {"tzip", texture, "a", 64, textureEnd}, &DXFILEFAILURE::longString, 3},
      {"a string of commas, semicolons and blanks", {"tzip", texture, ",; \n", 64, textureEnd},
       &DXFILEFAILURE::longString, 3},
      {"a name", {"tzip", "\nFrame ", "a", 64, " {\n}\n"}, &DXFILEFAILURE::longName, 2},
      {"a name that begins with digits", {"tzip", "\nFrame 01", "_", 64, " {\n}\n"}, &DXFILEFAILURE::longName, 2},
      {"a number", {"tzip", "\nVector V {\n 1", "0", 64, ";2;3;\n}\n"}, &DXFILEFAILURE::longNumber, 3},
      {"a string of half a MiB", {"tzip", texture, "a", 0, std::string(kHalfAMiB, 'a') + textureEnd}, nullptr, 0},
      {"binary: a string", {"bzip", binaryString(k64MiB), "a", 64, binaryStringEnd}, &DXFILEFAILURE::longString, 23},
      {"binary: a name", {"bzip", binaryName(k64MiB), "a", 64, binaryNameEnd}, &DXFILEFAILURE::longName, 11},
      {"binary: a name of half a MiB",
       {"bzip", binaryName(kHalfAMiB), "a", 0, std::string(kHalfAMiB, 'a') + binaryNameEnd}, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Com<IDirectXFileEnumObject> enumObject;
    const HRESULT opened = OpenMemory(m_file.get(), c.file.Bytes(), &enumObject);
    const DXFILEFAILURE failure = GetXFileFailure();
    if (c.refused) {
      EXPECT_EQ(opened, DXFILEERR_PARSEERROR);
      EXPECT_TRUE(failure.*c.refused);
      EXPECT_EQ(failure.longString + failure.longName + failure.longNumber, TRUE);
      EXPECT_EQ(failure.hasOffset ? failure.offset : failure.line, c.where);
      EXPECT_FALSE(failure.truncated);
    } else {
      ASSERT_EQ(opened, S_OK);
      HRESULT read = S_OK;
      EXPECT_NE(DumpAll(enumObject.get(), &read).find(std::string(kHalfAMiB, 'a')), std::string::npos);
      EXPECT_EQ(read, S_OK);
    }
  }
}

// One bound for a token in every form of file, plain or compressed, text
// or binary: a string (measured without its quotes, as binary data counts
// it), a name or a number of 4 MiB reads, and one of a byte more is refused
// as what it is, where it starts.
TEST_F(XFileCompressed, ATokenOf4MiBReadsAndOneOfAByteMoreIsRefusedInEveryForm) {
  constexpr DWORD k4MiB = 4u << 20;
  const auto binaryString = [](DWORD bytes) {
    return BinaryFile().Name("TextureFilename").Open().Word(2).Dword(bytes).Body();
  };
  const auto binaryName = [](DWORD bytes) { return BinaryFile().Name("Frame").Word(1).Dword(bytes).Body(); };
  const struct {
    const char* what;
    bool binary;
    std::string head, tail;  // around the token's 4 MiB of fill, the tail after any byte more
    char fill;
    BOOL DXFILEFAILURE::*refused;
    std::size_t where;  // the token's start: a text's line, the byte of a compressed file's data
  } tokens[] = {
      {"a string", false, "\nTextureFilename {\n \"", "\";\n}\n", 'a', &DXFILEFAILURE::longString, 3},
      {"a name", false, "\nFrame ", " {\n}\n", 'a', &DXFILEFAILURE::longName, 2},
      {"a number", false, "\nVector V {\n ", ";2;3;\n}\n", '0', &DXFILEFAILURE::longNumber, 3},
      {"binary: a string", true, "", BinaryFile().Semicolon().Close().Body(), 'a', &DXFILEFAILURE::longString, 23},
      {"binary: a name", true, "", BinaryFile().Open().Close().Body(), 'a', &DXFILEFAILURE::longName, 11},
  };
  for (const auto& token : tokens) {
    for (const DWORD length : {k4MiB, k4MiB + 1}) {
      std::string head = token.head;
      if (token.binary)
        head = token.refused == &DXFILEFAILURE::longString ? binaryString(length) : binaryName(length);
      const std::string tail = std::string(length - k4MiB, token.fill) + token.tail;
      const std::string plain = std::string(token.binary ? "xof 0303bin 0032" : "xof 0303txt 0032") + head +
                                std::string(k4MiB, token.fill) + tail;
      const std::string compressed = SCompressedFile{token.binary ? "bzip" : "tzip", head, {token.fill}, 4, tail}.Bytes();
      for (const bool packed : {false, true}) {
        SCOPED_TRACE(std::string(token.what) + (packed ? ", compressed" : ", plain") + ", " + std::to_string(length));
        Com<IDirectXFileEnumObject> enumObject;
        const HRESULT opened = OpenMemory(m_file.get(), packed ? compressed : plain, &enumObject);
        const DXFILEFAILURE failure = GetXFileFailure();
        if (length > k4MiB) {
          EXPECT_EQ(opened, DXFILEERR_PARSEERROR);
          EXPECT_TRUE(failure.*token.refused);
          EXPECT_EQ(failure.longString + failure.longName + failure.longNumber, TRUE);
          EXPECT_EQ(failure.hasOffset ? failure.offset : failure.line,
                    token.where + (token.binary && !packed ? 16 : 0));
          EXPECT_FALSE(failure.truncated);
        } else {
          ASSERT_EQ(opened, S_OK);
          HRESULT read = S_OK;
          DumpAll(enumObject.get(), &read);
          EXPECT_EQ(read, S_OK);
        }
      }
    }
  }
}

TEST_F(XFileCompressed, AnotherProgramReadsTheCompressedFilesWeWrite) {
  if (!other_readers::AssimpInstalled()) GTEST_SKIP() << other_readers::kNoAssimp;
  struct {
    const char* what;
    DWORD triangles;
  } cases[] = {{"a file of one block", 10}, {"a file of many blocks", kManyTriangles}};
  for (const auto& c : cases) {
    for (const auto& [format, formatName] : kCompressedFormats) {
      SCOPED_TRACE(std::string(c.what) + ", " + formatName);
      const std::string path = PathOf("for_another_program.x");
      ASSERT_EQ(SaveMeshFile(m_file.get(), path, format, c.triangles), S_OK);
      other_readers::ExpectAssimpReads(path);
    }
  }
}

// A read told to stop (SetXFileStopCheck) ends short of the file, whatever
// its form, as it is unpacked and parsed: E_ABORT, with the failure's
// stopped set, after a part of the file's objects; a check that lets it go
// on reads every object.
TEST_F(XFileCompressed, AReadToldToStopEndsShortOfItsFileInEveryForm) {
  const std::string textFrame = "Frame{}\n";
  const std::string binaryFrame = BinaryFile().Name("Frame").Open().Close().Body();
  // 32 bytes, so that the repeated block holds whole frames.
  const std::string namedBinaryFrame = BinaryFile().Name("Frame").Name("abcdefghijk").Open().Close().Body();
  ASSERT_EQ(namedBinaryFrame.size(), 32u);
  const auto repeated = [](const std::string& unit, std::size_t times) {
    std::string body;
    body.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) body += unit;
    return body;
  };
  constexpr std::size_t kFrames = 50000;
  const struct {
    const char* what;
    std::string bytes;
    std::size_t frames;
  } cases[] = {
      {"text", "xof 0303txt 0032" + repeated(textFrame, kFrames), kFrames},
      {"binary", "xof 0303bin 0032" + repeated(binaryFrame, kFrames), kFrames},
      {"compressed text", SCompressedFile{"tzip", textFrame, textFrame, 1, textFrame}.Bytes(),
       2 + xfile::kCompressedBlockSize * 32 / textFrame.size()},
      {"compressed binary",
       SCompressedFile{"bzip", namedBinaryFrame, namedBinaryFrame, 1, namedBinaryFrame}.Bytes(),
       2 + xfile::kCompressedBlockSize * 32 / namedBinaryFrame.size()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = PathOf("frames.x");
    std::ofstream(path, std::ios::binary) << c.bytes;
    for (const bool stop : {false, true}) {
      SCOPED_TRACE(stop ? "told to stop" : "let go on");
      Com<IDirectXFile> file;
      file.p = CreateRegisteredFile();
      ASSERT_NE(file.get(), nullptr);
      int asked = 0;
      ASSERT_EQ(SetXFileStopCheck(file.get(), [&asked, stop] { return stop && ++asked >= 3; }), DXFILE_OK);
      const ULONGLONG before = GetXFileObjectsParsed();
      Com<IDirectXFileEnumObject> enumObject;
      const HRESULT hr = file->CreateEnumObject(const_cast<char*>(path.c_str()), DXFILELOAD_FROMFILE, &enumObject);
      const ULONGLONG parsed = GetXFileObjectsParsed() - before;
      if (!stop) {
        EXPECT_EQ(hr, DXFILE_OK);
        EXPECT_EQ(parsed, c.frames);
        continue;
      }
      EXPECT_EQ(hr, E_ABORT);
      EXPECT_EQ(enumObject.get(), nullptr);
      EXPECT_TRUE(GetXFileFailure().stopped);
      EXPECT_EQ(asked, 3);
      EXPECT_GT(parsed, 0u);
      EXPECT_LT(parsed, c.frames / 4) << "the read did not stop";
    }
  }
}

}  // namespace
