#include <gtest/gtest.h>
#include <rmxfguid.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xfile_model.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <utility>

#include "process_data.h"
#include "xfile_helpers.h"
#include "xfile_test_data.h"

namespace {


bool HaveTestData() { return std::filesystem::exists(kTestData + "test_cube_text.x"); }

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The dump with every real number rounded to five significant digits.
std::string RoundReals(const std::string& dump) {
  std::string out;
  for (std::size_t at = 0; at < dump.size();) {
    std::size_t end = dump.find_first_of(",; {\n", at);
    if (end == std::string::npos) end = dump.size();
    std::string piece = dump.substr(at, end - at);
    char* stop = nullptr;
    double value = std::strtod(piece.c_str(), &stop);
    if (piece.find('.') != std::string::npos && stop && *stop == '\0') {
      char text[32];
      std::snprintf(text, sizeof(text), "%.5g", value);
      piece = text;
    }
    out += piece;
    if (end < dump.size()) out += dump[end];
    at = end + 1;
  }
  return out;
}

// Reads a text file body (the header is added) with the standard templates.
struct Parsed {
  HRESULT open = S_OK;
  HRESULT walk = S_OK;
  std::string dump;
};

Parsed ParseText(const std::string& body, const char* header = "xof 0303txt 0032\n") {
  Parsed result;
  Com<IDirectXFile> file;
  file.p = CreateRegisteredFile();
  Com<IDirectXFileEnumObject> enumObject;
  result.open = OpenMemory(file.get(), header + body, &enumObject);
  if (SUCCEEDED(result.open)) result.dump = DumpAll(enumObject.get(), &result.walk);
  return result;
}

TEST(XFileRead, EveryRealFileReadsAndTheMalformedOnesFailCleanly) {
  if (!HaveTestData()) GTEST_SKIP() << "no test data at " << kTestData;
  struct Case {
    const char* file;
    HRESULT expected;
    std::size_t topLevel;
  };
  const Case cases[] = {
      {"test_cube_text.x", S_OK, 3},
      {"test_cube_binary.x", S_OK, 3},
      {"test_cube_compressed.x", S_OK, 3},
      {"fromtruespace_bin32.x", S_OK, 2},
      {"test.x", S_OK, 1},
      {"kwxport_test_cubewithvcolors.x", S_OK, 5},
      {"anim_test.x", S_OK, 5},
      {"BCN_Epileptic.X", S_OK, 10},
      {"Testwuson.X", S_OK, 12},
      {"SSR06_model.x", S_OK, 1},
      {"stand.x", S_OK, 1},
      {"track.x", S_OK, 2},
      // Sound at the file level; its out-of-range vertex index is the loader's to check.
      {"malformed/malformed_skinweights_oob.x", S_OK, 3},
      {"malformed/OV_GetNextToken.x", DXFILEERR_BADFILE, 0},
      {"malformed/empty.x", DXFILEERR_BADFILETYPE, 0},
  };
  Com<IDirectXFile> file;
  file.p = CreateRegisteredFile();
  ASSERT_NE(file.get(), nullptr);
  for (const Case& c : cases) {
    HRESULT failure = S_OK;
    std::string dump = DumpFile(file.get(), kTestData + c.file, &failure);
    EXPECT_EQ(failure, c.expected) << c.file;
    std::size_t top = 0;
    for (std::size_t at = 0; at < dump.size(); at = dump.find('\n', at) + 1) top += dump[at] == '{';
    EXPECT_EQ(top, c.topLevel) << c.file;
  }
}

TEST(XFileRead, TextBinaryAndCompressedCubesReadToIdenticalObjects) {
  if (!HaveTestData()) GTEST_SKIP() << "no test data at " << kTestData;
  Com<IDirectXFile> file;
  file.p = CreateRegisteredFile();
  HRESULT failure = S_OK;
  std::string text = DumpFile(file.get(), kTestData + "test_cube_text.x", &failure);
  std::string binary = DumpFile(file.get(), kTestData + "test_cube_binary.x", &failure);
  std::string compressed = DumpFile(file.get(), kTestData + "test_cube_compressed.x", &failure);
  ASSERT_EQ(failure, S_OK);
  EXPECT_NE(text.find(GuidToString(DXFILEOBJ_SkinWeights)), std::string::npos);
  EXPECT_EQ(binary, compressed);
  // The text file prints the material's colours with six decimals.
  EXPECT_EQ(RoundReals(text), RoundReals(binary));
}

TEST(XFileRead, BlocksFollowTheTemplateLayout) {
  Com<IDirectXFile> file;
  file.p = CreateRegisteredFile();
  Com<IDirectXFileEnumObject> enumObject;
  ASSERT_EQ(OpenMemory(file.get(),
                       "xof 0303txt 0032\nSkinWeights { \"Bone\"; 2; 5, 7; 0.25, 0.75; "
                       "1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\nXSkinMeshHeader { 1; 2; 3; }\n",
                       &enumObject),
            S_OK);
  Com<IDirectXFileData> weights;
  ASSERT_EQ(enumObject->GetNextDataObject(&weights), S_OK);
  const GUID* type = nullptr;
  ASSERT_EQ(weights->GetType(&type), S_OK);
  EXPECT_EQ(*type, DXFILEOBJ_SkinWeights);
  DWORD size = 0;
  BYTE* block = nullptr;
  ASSERT_EQ(weights->GetData(nullptr, &size, reinterpret_cast<void**>(&block)), S_OK);
  // char*, DWORD, 2 DWORDs, 2 floats, 16 floats.
  ASSERT_EQ(size, sizeof(char*) + 4 + 8 + 8 + 64);
  const char* bone = nullptr;
  std::memcpy(&bone, block, sizeof(bone));
  EXPECT_STREQ(bone, "Bone");
  DWORD indices[2];
  std::memcpy(indices, block + sizeof(char*) + 4, sizeof(indices));
  EXPECT_EQ(indices[0], 5u);
  EXPECT_EQ(indices[1], 7u);

  float* member = nullptr;
  ASSERT_EQ(weights->GetData("weights", &size, reinterpret_cast<void**>(&member)), S_OK);
  ASSERT_EQ(size, 8u);
  float values[2];
  std::memcpy(values, member, sizeof(values));
  EXPECT_EQ(values[0], 0.25f);
  EXPECT_EQ(values[1], 0.75f);
  EXPECT_EQ(weights->GetData("noSuchMember", &size, reinterpret_cast<void**>(&member)), DXFILEERR_BADDATAREFERENCE);

  Com<IDirectXFileData> header;
  ASSERT_EQ(enumObject->GetNextDataObject(&header), S_OK);
  ASSERT_EQ(header->GetData(nullptr, &size, reinterpret_cast<void**>(&block)), S_OK);
  EXPECT_EQ(size, 6u);
  Com<IDirectXFileData> end;
  EXPECT_EQ(enumObject->GetNextDataObject(&end), DXFILEERR_NOMOREOBJECTS);
}

TEST(XFileRead, TextSyntax) {
  // Comments of both kinds, both separators, nested objects of open
  // templates, references by name, identifier or both.
  Parsed parsed = ParseText(
      "# comment\n"
      "Material Red { <11111111-2222-3333-4444-555555555555>\n"
      "  1.0;0.0;0.0;1.0;; 5; 0,0,0;; 0;0;0;; // trailing comment\n"
      "  TextureFilename { \"red.png\"; }\n"
      "}\n"
      "Material Red { 0;1;0;1;; 5; 0;0;0;; 0;0;0;; }\n"
      "Frame f {\n"
      "  { Red }\n"
      "  { <11111111-2222-3333-4444-555555555555> }\n"
      "  { Red 11111111-2222-3333-4444-555555555555 }\n"
      "  { Nothing }\n"
      "  Frame 01_inner { }\n"
      "}\n");
  ASSERT_EQ(parsed.open, S_OK);
  EXPECT_EQ(parsed.walk, S_OK);
  EXPECT_NE(parsed.dump.find("\"red.png\""), std::string::npos) << parsed.dump;
  EXPECT_NE(parsed.dump.find("-> 'Red'  = 'Red'"), std::string::npos) << parsed.dump;
  EXPECT_NE(parsed.dump.find("-> '' {11111111-2222-3333-4444-555555555555} = 'Red'"), std::string::npos);
  EXPECT_NE(parsed.dump.find("-> 'Nothing'  = unresolved"), std::string::npos);
  EXPECT_NE(parsed.dump.find("'01_inner'"), std::string::npos);
}

TEST(XFileRead, ObjectsAreFoundByNameAndIdentifier) {
  Com<IDirectXFile> file;
  file.p = CreateRegisteredFile();
  Com<IDirectXFileEnumObject> enumObject;
  ASSERT_EQ(OpenMemory(file.get(),
                       "xof 0303txt 0032\nFrame a { Frame b { <11111111-2222-3333-4444-555555555555> } }\n",
                       &enumObject),
            S_OK);
  const GUID id = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
  Com<IDirectXFileData> byName, byId, none;
  ASSERT_EQ(enumObject->GetDataObjectByName("b", &byName), S_OK);
  ASSERT_EQ(enumObject->GetDataObjectById(id, &byId), S_OK);
  GUID read{};
  ASSERT_EQ(byName->GetId(&read), S_OK);
  EXPECT_EQ(read, id);
  char name[2] = {};
  DWORD length = sizeof(name);
  ASSERT_EQ(byId->GetName(name, &length), S_OK);
  EXPECT_STREQ(name, "b");
  length = 1;
  EXPECT_EQ(byId->GetName(name, &length), DXFILEERR_BADVALUE) << "buffer too small";
  EXPECT_EQ(enumObject->GetDataObjectByName("c", &none), DXFILEERR_NOTFOUND);
}

// A document of the text (the header is added) read with the standard
// templates.
void ReadDocument(const std::string& body, xfile::Document* document) {
  xfile::TemplateSet templates;
  ASSERT_EQ(xfile::ParseFile(D3DRM_XTEMPLATES, D3DRM_XTEMPLATE_BYTES, templates, nullptr, nullptr), S_OK);
  const std::string text = "xof 0303txt 0032\n" + body;
  ASSERT_EQ(xfile::ParseFile(reinterpret_cast<const BYTE*>(text.data()), text.size(), templates, nullptr, document),
            S_OK);
}

GUID NumberedId(DWORD n) { return {n, 0, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, static_cast<BYTE>(n)}}; }

TEST(XFileRead, ALookupGivesTheFirstObjectInFileOrderWithTheNameAndIdentifierAsked) {
  xfile::Document document;
  ReadDocument("Frame A { <00000001-0000-4000-8000-000000000001> Frame B { <00000002-0000-4000-8000-000000000002> } }\n"
               "Frame B { <00000002-0000-4000-8000-000000000002> }\n"
               "Frame A { <00000003-0000-4000-8000-000000000003> }\n"
               "Frame { <00000004-0000-4000-8000-000000000004> }\n"
               "Frame C { <00000004-0000-4000-8000-000000000004> }\n",
               &document);
  ASSERT_EQ(document.top.size(), 5u);
  const xfile::NodePtr firstA = document.top[0], nestedB = firstA->children.at(0).node;
  const GUID id1 = NumberedId(1), id2 = NumberedId(2), id3 = NumberedId(3), id4 = NumberedId(4), id9 = NumberedId(9);
  const struct {
    const char* name;
    const GUID* id;
    xfile::NodePtr found;
  } cases[] = {
      {"A", nullptr, firstA},
      {"B", nullptr, nestedB},  // depth first: the nested one comes before the later one
      {"A", &id3, document.top[2]},
      {"A", &id2, nullptr},  // the name with another identifier is none
      {"", &id2, nestedB},
      {"", &id4, document.top[3]},  // by identifier alone, whatever the name
      {"C", &id4, document.top[4]},
      {"", &id9, nullptr},
      {"a", nullptr, nullptr},  // names are compared with their case
      {"", nullptr, nullptr},
      {"Z", &id1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.id ? " " + GuidToString(*c.id) : ""));
    EXPECT_EQ(document.Find(c.name, c.id), c.found);
  }
}

// Each lookup compares one object, however many the file holds of that name
// or with identifiers (the count is kept by debug builds).
TEST(XFileRead, ALookupComparesOneObjectWhateverTheFileHolds) {
#ifdef NDEBUG
  GTEST_SKIP() << "lookups are counted in debug builds";
#else
  constexpr DWORD kObjects = 1000;
  std::string body;
  for (DWORD n = 0; n < kObjects; ++n) {
    body += "Frame F" + std::to_string(n) + " { " + GuidToString(NumberedId(n)).replace(0, 1, "<").replace(37, 1, ">") +
            " }\n";
    body += "Frame S { " + GuidToString(NumberedId(kObjects + n)).replace(0, 1, "<").replace(37, 1, ">") + " }\n";
  }
  xfile::Document document;
  ReadDocument(body, &document);
  ASSERT_EQ(document.top.size(), 2 * kObjects);
  std::uint64_t finds = 0;
  for (DWORD n = 0; n < kObjects; ++n) {
    const GUID id = NumberedId(n), same = NumberedId(kObjects + n);
    const std::string name = "F" + std::to_string(n);
    EXPECT_EQ(document.Find(name, nullptr), document.top[2 * n]);
    EXPECT_EQ(document.Find(name, &id), document.top[2 * n]);
    EXPECT_EQ(document.Find("", &id), document.top[2 * n]);
    EXPECT_EQ(document.Find("S", &same), document.top[2 * n + 1]);
    EXPECT_EQ(document.Find("", &same), document.top[2 * n + 1]);
    finds += 5;
  }
  EXPECT_LE(document.FindComparisons(), finds);
#endif
}

TEST(XFileRead, UndeclaredTemplatesAreReadWithoutTypeAndLookupIgnoresCase) {
  Parsed parsed = ParseText(
      "DeclData { 1; 2, 3; \"x\"; Vector { 1; 2; 3; } }\n"
      "Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; TextureFileName { \"a.png\"; } }\n");
  ASSERT_EQ(parsed.open, S_OK);
  EXPECT_NE(parsed.dump.find(GuidToString(GUID_NULL) + " '' "), std::string::npos) << parsed.dump;
  EXPECT_NE(parsed.dump.find(GuidToString(TID_D3DRMTextureFilename)), std::string::npos) << parsed.dump;
}

TEST(XFileRead, SixtyFourBitFloatsAreReadAsFloats) {
  // A binary 0064 file: Vector { float list of three doubles }.
  std::string file = "xof 0303bin 0064";
  auto word = [&](WORD w) { file.append({static_cast<char>(w), static_cast<char>(w >> 8)}); };
  auto dword = [&](DWORD d) { file.append(reinterpret_cast<const char*>(&d), 4); };
  word(1);
  dword(6);
  file += "Vector";
  word(10);
  word(7);
  dword(3);
  for (double v : {1.5, -2.25, 1e-3}) file.append(reinterpret_cast<const char*>(&v), 8);
  word(11);
  Com<IDirectXFile> x;
  x.p = CreateRegisteredFile();
  Com<IDirectXFileEnumObject> enumObject;
  ASSERT_EQ(OpenMemory(x.get(), file, &enumObject), S_OK);
  Com<IDirectXFileData> vector;
  ASSERT_EQ(enumObject->GetNextDataObject(&vector), S_OK);
  DWORD size = 0;
  float* values = nullptr;
  ASSERT_EQ(vector->GetData(nullptr, &size, reinterpret_cast<void**>(&values)), S_OK);
  ASSERT_EQ(size, 12u);
  float read[3];
  std::memcpy(read, values, sizeof(read));
  EXPECT_EQ(read[0], 1.5f);
  EXPECT_EQ(read[1], -2.25f);
  EXPECT_EQ(read[2], 1e-3f);
}

TEST(XFileRead, RealsBeyondTheFloatRangeBecomeInfinite) {
  Com<IDirectXFile> file;
  file.p = CreateRegisteredFile();
  Com<IDirectXFileEnumObject> enumObject;
  ASSERT_EQ(OpenMemory(file.get(), "xof 0303txt 0032\nVector { 1e300; -1.#INF00; 1.#QNAN0; }", &enumObject), S_OK);
  Com<IDirectXFileData> vector;
  ASSERT_EQ(enumObject->GetNextDataObject(&vector), S_OK);
  DWORD size = 0;
  void* data = nullptr;
  ASSERT_EQ(vector->GetData(nullptr, &size, &data), S_OK);
  float xyz[3];
  std::memcpy(xyz, data, sizeof(xyz));
  EXPECT_EQ(xyz[0], HUGE_VALF);
  EXPECT_EQ(xyz[1], -HUGE_VALF);
  EXPECT_TRUE(std::isnan(xyz[2]));
}

// Opens content with the standard templates and `templates` (text) and gives
// the block of its first object.
std::string FirstBlock(const std::string& content, const std::string& templates, HRESULT* open) {
  Com<IDirectXFile> file;
  file.p = CreateRegisteredFile();
  const std::string declared = "xof 0303txt 0032\n" + templates;
  if (!templates.empty()) {
    EXPECT_EQ(file->RegisterTemplates(const_cast<char*>(declared.data()), static_cast<DWORD>(declared.size())), S_OK);
  }
  Com<IDirectXFileEnumObject> enumObject;
  *open = OpenMemory(file.get(), content, &enumObject);
  if (FAILED(*open)) return "";
  Com<IDirectXFileData> first;
  if (FAILED(enumObject->GetNextDataObject(&first))) return "";
  DWORD size = 0;
  void* data = nullptr;
  if (FAILED(first->GetData(nullptr, &size, &data))) return "";
  return std::string(static_cast<const char*>(data), size);
}

TEST(XFileRead, BinaryListsGiveTheBlocksAndErrorsOfTheSameText) {
  const std::string words = "template Words { <06060606-0101-0101-0101-010101010101> DWORD n; array WORD w[n]; }\n";
  struct Case {
    const char* what;
    std::string binary;
    std::string text;
    std::string templates;
    HRESULT expected;
  };
  auto mesh = [](BinaryFile f) {
    return f.Name("Mesh").Open().Integers({4}).Floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0.5f})
        .Integers({2, 3, 0, 1, 2, 3, 0, 2, 3}).Close().bytes;
  };
  const std::string meshText = "Mesh { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0.5;; 2; 3;0,1,2;, 3;0,2,3;; }";
  const Case cases[] = {
      {"a mesh in one float list and one integer list", mesh(BinaryFile()), meshText, "", S_OK},
      {"the same with 64-bit floats", mesh(BinaryFile(true)), meshText, "", S_OK},
      {"faces of four, three and no corners",
       BinaryFile().Name("Mesh").Open().Integers({3}).Floats({0, 0, 0, 1, 0, 0, 1, 1, 0})
           .Integers({3, 4, 0, 1, 2, 0, 3, 2, 1, 0, 0}).Close().bytes,
       "Mesh { 3; 0;0;0;, 1;0;0;, 1;1;0;; 3; 4;0,1,2,0;, 3;2,1,0;, 0;;; }", "", S_OK},
      {"a face split across two lists",
       BinaryFile().Name("Mesh").Open().Integers({3}).Floats({0, 0, 0, 1, 0, 0, 1, 1, 0})
           .Integers({2, 3, 0, 1}).Integers({2, 3, 2, 1, 0}).Close().bytes,
       "Mesh { 3; 0;0;0;, 1;0;0;, 1;1;0;; 2; 3;0,1,2;, 3;2,1,0;; }", "", S_OK},
      {"a face with more corners than the file holds",
       BinaryFile().Name("Mesh").Open().Integers({3}).Floats({0, 0, 0, 1, 0, 0, 1, 1, 0})
           .Integers({1, 5, 0, 1}).Close().bytes,
       "Mesh { 3; 0;0;0;, 1;0;0;, 1;1;0;; 1; 5;0,1; }", "", DXFILEERR_PARSEERROR},
      {"vectors split across lists and separators",
       BinaryFile().Name("MeshNormals").Open().Integers({2}).Floats({1, 2}).Semicolon().Floats({3, 4, 5})
           .Floats({6}).Integers({1, 3, 0, 1, 1}).Close().bytes,
       "MeshNormals { 2; 1;2;3;, 4;5;6;; 1; 3;0,1,1;; }", "", S_OK},
      {"colours split across lists, an empty one and separators",
       BinaryFile().Name("MeshVertexColors").Open().Integers({2, 0}).Floats({1, 0.5f}).Semicolon().Floats({0, 1})
           .Integers({1}).Floats({0.25f, 0.75f, 1}).Floats({}).Semicolon().Integers({0}).Close().bytes,
       "MeshVertexColors { 2; 0; 1;0.5;0;1;;, 1; 0.25;0.75;1;0;;; }", "", S_OK},
      {"a colour short of a value",
       BinaryFile().Name("MeshVertexColors").Open().Integers({1, 0}).Floats({1, 0.5f, 0}).Close().bytes,
       "MeshVertexColors { 1; 0; 1;0.5;0;; }", "", DXFILEERR_PARSEERROR},
      {"integers where floats belong", BinaryFile().Name("Vector").Open().Integers({1, 2, 4000000000u}).Close().bytes,
       "Vector { 1; 2; 4000000000; }", "", S_OK},
      {"words", BinaryFile().Name("Words").Open().Integers({2, 5, 65535}).Close().bytes, "Words { 2; 5, 65535; }",
       words, S_OK},
      {"a word out of range", BinaryFile().Name("Words").Open().Integers({2, 5, 70000}).Close().bytes,
       "Words { 2; 5, 70000; }", words, DXFILEERR_BADVALUE},
      {"floats where integers belong", BinaryFile().Name("MeshFace").Open().Integers({3}).Floats({0, 1, 2}).Close().bytes,
       "MeshFace { 3; 0.0, 1.0, 2.0; }", "", DXFILEERR_PARSEERROR},
      {"fewer values than the count", BinaryFile().Name("Vector").Open().Floats({1, 2}).Close().bytes,
       "Vector { 1; 2; }", "", DXFILEERR_PARSEERROR},
  };
  for (const Case& c : cases) {
    HRESULT binaryOpen = S_OK, textOpen = S_OK;
    const std::string fromBinary = FirstBlock(c.binary, c.templates, &binaryOpen);
    const std::string fromText = FirstBlock("xof 0303txt 0032\n" + c.text, c.templates, &textOpen);
    EXPECT_EQ(binaryOpen, c.expected) << c.what;
    EXPECT_EQ(textOpen, c.expected) << c.what;
    EXPECT_EQ(fromBinary, fromText) << c.what;
    if (c.expected == S_OK) {
      EXPECT_FALSE(fromBinary.empty()) << c.what;
    }
  }
}

// The bytes of values as a block holds them.
template <class T>
std::string BlockOf(std::initializer_list<T> values) {
  std::string bytes;
  for (T v : values) bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
  return bytes;
}

TEST(XFileRead, TextNumbersInEveryWrittenFormGiveTheirValuesAndErrors) {
  struct Case {
    const char* what;
    const char* text;
    HRESULT expected;
    std::string block;
  };
  const float inf = HUGE_VALF;
  const Case cases[] = {
      {"signs, exponents and a leading point", "Vector { 1.5; -2e3 ;+.25; }", S_OK, BlockOf({1.5f, -2000.0f, 0.25f})},
      {"comments and blank lines between values", "Vector { 1; # one\n\n 2, // two\n 3; }", S_OK,
       BlockOf({1.0f, 2.0f, 3.0f})},
      {"separators doubled and missing", "Vector { 1;; 2 3,; }", S_OK, BlockOf({1.0f, 2.0f, 3.0f})},
      {"the special values of other writers", "Vector { 1.#INF00; -1.#INF00; 0; }", S_OK, BlockOf({inf, -inf, 0.0f})},
      // Read as a double first, then rounded to a float: just above half
      // a float step over 1 becomes exactly half a step, which rounds to 1.
      {"a float read through a double", "Vector { 1.00000005960464477539062500000000001; 0; 0; }", S_OK,
       BlockOf({1.0f, 0.0f, 0.0f})},
      {"integers of a face", "MeshFace { 3; 0, 4294967295, 7; }", S_OK, BlockOf<DWORD>({3, 0, 4294967295u, 7})},
      {"a real where an integer belongs", "MeshFace { 3; 0, 1.5, 2; }", DXFILEERR_PARSEERROR, ""},
      {"an integer beyond its type", "MeshFace { 3; 0, 1, 4294967296; }", DXFILEERR_BADVALUE, ""},
      {"an integer beyond any type", "MeshFace { 3; 0, 1, 99999999999999999999; }", DXFILEERR_PARSEERROR, ""},
      {"a name among the numbers", "Vector { 1; 2; 01_x; }", DXFILEERR_PARSEERROR, ""},
      {"an identifier among the numbers", "Vector { 1; 2; 12345678-1234-1234-1234-123456789abc; }",
       DXFILEERR_PARSEERROR, ""},
      {"a string among the numbers", "Vector { 1; \"2\"; 3; }", DXFILEERR_PARSEERROR, ""},
      {"a lone sign", "Vector { 1; -; 3; }", DXFILEERR_PARSEERROR, ""},
      {"fewer values than the template", "Vector { 1; 2; }", DXFILEERR_PARSEERROR, ""},
  };
  for (const Case& c : cases) {
    HRESULT open = S_OK;
    const std::string block = FirstBlock(std::string("xof 0303txt 0032\n") + c.text, "", &open);
    EXPECT_EQ(open, c.expected) << c.what;
    if (c.expected == S_OK) {
      EXPECT_EQ(block, c.block) << c.what;
    }
  }
}

TEST(XFileRead, ASignallingNaNInAFloatListIsReadQuiet) {
  float signalling;
  const std::uint32_t bits = 0x7f800001u;
  std::memcpy(&signalling, &bits, 4);
  HRESULT open = S_OK;
  const std::string block =
      FirstBlock(BinaryFile().Name("Vector").Open().Floats({signalling, 1, 2}).Close().bytes, "", &open);
  ASSERT_EQ(open, S_OK);
  ASSERT_EQ(block.size(), 12u);
  std::uint32_t read;
  std::memcpy(&read, block.data(), 4);
  EXPECT_EQ(read, 0x7fc00001u);
}

// Template i holds two members of template i - 1; template 0 is empty.
std::string DoublingTemplates() {
  std::string text = "template T0 { <00000000-0101-0101-0101-010101010101> }\n";
  for (int i = 1; i <= 30; ++i) {
    char line[128];
    std::snprintf(line, sizeof(line), "template T%d { <%08x-0101-0101-0101-010101010101> T%d a; T%d b; }\n", i, i,
                  i - 1, i - 1);
    text += line;
  }
  return text;
}

// Templates each holding the one before, levels deep.
std::string DeepTemplates(int levels) {
  std::string text = "template T0 { <10000000-0101-0101-0101-010101010101> DWORD a; }\n";
  for (int i = 1; i <= levels; ++i) {
    char line[128];
    std::snprintf(line, sizeof(line), "template T%d { <%08x-0101-0101-0101-010101010101> T%d a; }\n", i, 0x10000000 + i,
                  i - 1);
    text += line;
  }
  return text;
}

TEST(XFileRead, BadInputFailsWithAnErrorCode) {
  struct Case {
    const char* what;
    std::string content;
    HRESULT expected;
  };
  const std::string header = "xof 0303txt 0032\n";
  std::string nested = header;
  for (int i = 0; i < 5000; ++i) nested += "Frame {";
  const Case cases[] = {
      {"no header", "Frame {}", DXFILEERR_BADFILETYPE},
      {"short header", "xof 03", DXFILEERR_BADFILE},
      {"version", "xof 0102txt 0032\n", DXFILEERR_BADFILEVERSION},
      {"format", "xof 0303xml 0032\n", DXFILEERR_BADFILETYPE},
      {"float size", "xof 0303txt 0016\n", DXFILEERR_BADFILEFLOATSIZE},
      {"unclosed object", header + "Frame f { Frame g { }", DXFILEERR_PARSEERROR},
      {"stray brace", header + "Frame f { } }", DXFILEERR_PARSEERROR},
      {"missing value", header + "Vector { 1; 2; }", DXFILEERR_PARSEERROR},
      {"extra value", header + "Vector { 1; 2; 3; 4; }", DXFILEERR_PARSEERROR},
      {"real for an integer", header + "Header { 1.5; 0; 0; }", DXFILEERR_PARSEERROR},
      {"integer too large", header + "Header { 70000; 0; 0; }", DXFILEERR_BADVALUE},
      {"count beyond the data", header + "MeshFace { 4000000000; 1, 2, 3; }", DXFILEERR_BADARRAYSIZE},
      {"counts whose product overflows",
       header +
           "template Big { <01010101-0101-0101-0101-010101010101> DWORD a; DWORD b; array Vector v[a][b]; }\n"
           "Big { 4294967295; 4294967295; }",
       DXFILEERR_BADARRAYSIZE},
      {"elements of an empty template",
       header +
           "template Empty { <02020202-0101-0101-0101-010101010101> }\n"
           "template Many { <03030303-0101-0101-0101-010101010101> DWORD n; array Empty e[n]; }\n"
           "Many { 4000000000; }",
       DXFILEERR_BADARRAYSIZE},
      {"templates doubling at each level, without values", header + DoublingTemplates() + "T30 { }",
       DXFILEERR_BADARRAYSIZE},
      {"unknown member type", header + "template T { <04040404-0101-0101-0101-010101010101> Nowhere n; }",
       DXFILEERR_NOTEMPLATE},
      {"template without identifier", header + "template T { DWORD n; }", DXFILEERR_PARSEERROR},
      {"unknown array size member",
       header + "template T { <05050505-0101-0101-0101-010101010101> array DWORD d[count]; }",
       DXFILEERR_PARSEERROR},
      {"object in a closed template", header + "Vector { 1; 2; 3; Frame { } }", DXFILEERR_PARSEERROR},
      {"object outside the restriction", header + "AnimationSet { Frame { } }", DXFILEERR_PARSEERROR},
      {"empty reference", header + "Frame { { } }", DXFILEERR_BADDATAREFERENCE},
      {"unterminated string", header + "TextureFilename { \"abc; }", DXFILEERR_PARSEERROR},
      {"too deep", nested, DXFILEERR_PARSEERROR},
      {"bad character", header + "Frame { @ }", DXFILEERR_PARSEERROR},
      {"NUL byte, which is no blank", header + std::string("Frame {\0}", 9), DXFILEERR_PARSEERROR},
      {"truncated binary token", std::string("xof 0303bin 0032") + std::string("\x01\x00\x09\x00", 4),
       DXFILEERR_PARSEERROR},
      {"binary list longer than the file",
       std::string("xof 0303bin 0032") + std::string("\x06\x00\xff\xff\xff\x7f\x01\x00\x00\x00", 10),
       DXFILEERR_PARSEERROR},
      {"compressed block that does not inflate",
       std::string("xof 0303bzip0032") + std::string("\x20\x00\x00\x00\x10\x00\x06\x00" "CK\xff\xff\xff\xff", 14),
       DXFILEERR_BADFILE},
      {"compressed file claiming 4 GiB",
       std::string("xof 0303bzip0032") + std::string("\xff\xff\xff\xff\x10\x00\x06\x00" "CK\x03\x00\x00\x00", 14),
       DXFILEERR_BADFILE},
  };
  for (const Case& c : cases) {
    Com<IDirectXFile> file;
    file.p = CreateRegisteredFile();
    Com<IDirectXFileEnumObject> enumObject;
    EXPECT_EQ(OpenMemory(file.get(), c.content, &enumObject), c.expected) << c.what;
    EXPECT_EQ(enumObject.get(), nullptr) << c.what;
  }
}

TEST(XFileRead, MissingFileAndBadArguments) {
  Com<IDirectXFile> file;
  file.p = CreateRegisteredFile();
  Com<IDirectXFileEnumObject> enumObject;
  EXPECT_EQ(file->CreateEnumObject(const_cast<char*>("/nonexistent/a.x"), DXFILELOAD_FROMFILE, &enumObject),
            DXFILEERR_FILENOTFOUND);
  EXPECT_EQ(file->CreateEnumObject(nullptr, DXFILELOAD_FROMFILE, &enumObject), DXFILEERR_BADVALUE);
  EXPECT_EQ(file->CreateEnumObject(const_cast<char*>("a.x"), DXFILELOAD_FROMURL, &enumObject), DXFILEERR_BADVALUE);
  EXPECT_EQ(file->RegisterTemplates(const_cast<char*>("xof 0303txt 0032\nFrame { }"), 26), DXFILEERR_PARSEERROR);
}

TEST(XFileRead, OnlyARegularFileIsRead) {
  // A pipe without a writer would keep the reader waiting, a device gives
  // bytes without end (or none): each is refused at once, as a folder is.
  TempFolder folder;
  const std::string pipe = folder.Path("pipe.x");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  Com<IDirectXFile> file;
  file.p = CreateRegisteredFile();
  for (const std::string& path : {pipe, std::string("/dev/zero"), std::string("/dev/urandom"), std::string("/dev/null"),
                                  folder.Path()}) {
    SCOPED_TRACE(path);
    Com<IDirectXFileEnumObject> enumObject;
    EXPECT_EQ(file->CreateEnumObject(const_cast<char*>(path.c_str()), DXFILELOAD_FROMFILE, &enumObject),
              DXFILEERR_BADFILETYPE);
    EXPECT_EQ(enumObject.get(), nullptr);
  }
}

// The bytes this process has read from files so far.
std::uint64_t BytesRead() {
  std::ifstream in("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (in >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

TEST(XFileRead, WhatIsNoXFileIsRefusedFromItsFirstBytes) {
  // A gigabyte of zeros, a text header followed by NUL bytes (which a text
  // file never holds), and a binary or compressed header followed by zeros
  // (no token is 0, no compressed block is empty; such a file is read as it
  // is parsed): refused after the first bytes, not read whole. The files
  // are sparse: they take no room on the disk.
  const struct {
    const char* what;
    std::string head;
    HRESULT expected;
  } cases[] = {
      {"zeros", "", DXFILEERR_BADFILETYPE},
      {"a text header, then NUL bytes", "xof 0303txt 0032\n", DXFILEERR_PARSEERROR},
      {"a binary header, then zeros", "xof 0303bin 0032", DXFILEERR_PARSEERROR},
      {"a binary header, then a name of 0 bytes and zeros", std::string("xof 0303bin 0032\x01\x00\x00\x00\x00\x00", 22),
       DXFILEERR_PARSEERROR},
      // A name holds no NUL byte: it fails at the first one, not once the
      // bytes that it claims are read.
      {"a binary header, then a name that claims 256 MiB, and zeros",
       std::string("xof 0303bin 0032\x01\x00\x00\x00\x00\x10", 22), DXFILEERR_PARSEERROR},
      {"a compressed header, then zeros", "xof 0303bzip0032", DXFILEERR_BADFILE},
      {"a compressed header and its size, then zeros", std::string("xof 0303tzip0032\x40\x00\x00\x00", 20),
       DXFILEERR_BADFILE},
  };
  constexpr off_t kSize = off_t{1} << 30;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    const std::string path = folder.Path("big.x");
    std::ofstream(path, std::ios::binary) << c.head;
    ASSERT_EQ(::truncate(path.c_str(), kSize), 0);
    Com<IDirectXFile> file;
    file.p = CreateRegisteredFile();
    Com<IDirectXFileEnumObject> enumObject;
    const std::uint64_t before = BytesRead();
    EXPECT_EQ(file->CreateEnumObject(const_cast<char*>(path.c_str()), DXFILELOAD_FROMFILE, &enumObject), c.expected);
    EXPECT_LT(BytesRead() - before, std::uint64_t{64} << 20) << "the file was read far beyond its first bytes";
  }
}

TEST(XFileRead, AFailureSaysWhetherTheFileIsTruncatedOrNestsTooDeep) {
  const std::string header = "xof 0303txt 0032\n";
  std::string nested = header;
  for (int i = 0; i < 5000; ++i) nested += "Frame {";
  const struct {
    const char* what;
    std::string content;
    bool truncated, tooDeep;
  } cases[] = {
      {"short header", "xof 0303tx", true, false},
      {"text ending inside an object", header + "Frame f { Frame g { }", true, false},
      {"text ending inside a value list", header + "Vector { 1; 2;", true, false},
      {"text ending inside a string", header + "TextureFilename { \"abc", true, false},
      {"binary ending inside a token", std::string("xof 0303bin 0032") + std::string("\x01\x00\x09\x00", 4), true,
       false},
      {"binary list longer than the file",
       std::string("xof 0303bin 0032") + std::string("\x06\x00\xff\xff\xff\x7f\x01\x00\x00\x00", 10), true, false},
      {"compressed block cut short",
       std::string("xof 0303bzip0032") + std::string("\x40\x00\x00\x00\x20\x00\x30\x00" "CK\x03\x00", 12), true,
       false},
      {"objects nested too deep", nested, false, true},
      {"templates nested too deep", header + DeepTemplates(40), false, true},
      {"a stray brace", header + "Frame f { } }", false, false},
      {"a bad character", header + "Frame { @ }", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Com<IDirectXFile> file;
    file.p = CreateRegisteredFile();
    Com<IDirectXFileEnumObject> enumObject;
    EXPECT_TRUE(FAILED(OpenMemory(file.get(), c.content, &enumObject)));
    const DXFILEFAILURE failure = GetXFileFailure();
    EXPECT_EQ(failure.truncated != FALSE, c.truncated);
    EXPECT_EQ(failure.tooDeep != FALSE, c.tooDeep);
    EXPECT_EQ(failure.systemError, 0);
  }
  // A call that succeeds clears what the last failure said.
  Com<IDirectXFile> file;
  file.p = CreateRegisteredFile();
  Com<IDirectXFileEnumObject> enumObject;
  ASSERT_EQ(OpenMemory(file.get(), header + "Vector { 1; 2; 3; }", &enumObject), S_OK);
  EXPECT_FALSE(GetXFileFailure().truncated);
}

TEST(XFileRead, AFileThatCannotBeReadGivesTheSystemsReason) {
  TempFolder folder;
  std::ofstream(folder.Path("plain")) << "a file, not a folder";
  const struct {
    std::string path;
    HRESULT expected;
    int error;
  } cases[] = {
      {folder.Path("missing.x"), DXFILEERR_FILENOTFOUND, ENOENT},
      {folder.Path("plain/inside.x"), DXFILEERR_BADFILE, ENOTDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Com<IDirectXFile> file;
    file.p = CreateRegisteredFile();
    Com<IDirectXFileEnumObject> enumObject;
    EXPECT_EQ(file->CreateEnumObject(const_cast<char*>(c.path.c_str()), DXFILELOAD_FROMFILE, &enumObject), c.expected);
    EXPECT_EQ(GetXFileFailure().systemError, c.error);
  }
}

using XFileReadFolder = XFileFolderTest;

// Enumerations of one file opened side by side walk the same objects; one
// opened after objects were added to what an earlier one read, or after the
// file changed, reads the file as it is then.
TEST_F(XFileReadFolder, EachEnumerationSeesTheFileAsItIsWhenOpened) {
  const std::string path = PathOf("frames.x");
  auto write = [&](const std::string& body) {
    std::ofstream(path, std::ios::binary) << "xof 0303txt 0032\n" << body;
  };
  auto open = [&](Com<IDirectXFileEnumObject>& enumObject) {
    return m_file->CreateEnumObject(const_cast<char*>(path.c_str()), DXFILELOAD_FROMFILE, &enumObject);
  };
  write("Frame A { Frame B { } }\n");
  Com<IDirectXFileEnumObject> first, second;
  ASSERT_EQ(open(first), S_OK);
  ASSERT_EQ(open(second), S_OK);
  HRESULT failure = S_OK;
  const std::string dump = DumpAll(first.get(), &failure);
  EXPECT_EQ(DumpAll(second.get(), &failure), dump);
  EXPECT_EQ(failure, S_OK);
  EXPECT_NE(dump.find("'B'"), std::string::npos) << dump;

  Com<IDirectXFileData> frame;
  ASSERT_EQ(second->GetDataObjectByName("A", &frame), S_OK);
  ASSERT_EQ(frame->AddDataReference("B", nullptr), S_OK);
  Com<IDirectXFileEnumObject> third;
  ASSERT_EQ(open(third), S_OK);
  EXPECT_EQ(DumpAll(third.get(), &failure), dump) << "without the reference added to the second";

  write("Frame A { Frame Changed { } }\n");
  Com<IDirectXFileEnumObject> fourth;
  ASSERT_EQ(open(fourth), S_OK);
  const std::string changed = DumpAll(fourth.get(), &failure);
  EXPECT_NE(changed.find("'Changed'"), std::string::npos) << changed;
  EXPECT_EQ(failure, S_OK);
}

// A parse counts what its document holds (its objects and references, their
// names, blocks and strings) in the memory account of its file object as it
// reads it: a file whose document would take the account past what the
// program may use is refused there, in a plain file or a compressed one,
// whatever the file's size, and what it counted is given back. A second
// enumeration of the file shares the first's document and counts nothing.
TEST_F(XFileReadFolder, AParseCountsItsDocumentAndIsRefusedPastWhatTheProgramMayUse) {
  std::string frames;
  for (int n = 0; n < 1000; ++n)
    frames += "Frame F" + std::to_string(n) + " { Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; } { F0 } }\n";
  std::string vertices = "Mesh Big {\n 1000000;\n";
  for (int n = 0; n < 1000000; ++n) vertices += n + 1 < 1000000 ? "0;0;0;,\n" : "0;0;0;;\n";
  vertices += " 1;\n 3;0,1,2;;\n}\n";
  const std::string name = "TextureFilename {\n \"" + std::string(1 << 20, 't') + "\";\n}\n";
  std::string compressed;
  ASSERT_EQ(xfile::DeflateBlocks(vertices, {}, &compressed), S_OK);
  const DWORD total = static_cast<DWORD>(16 + vertices.size());
  const struct {
    const char* what;
    std::string content;
    std::uint64_t least;  // what its document holds at the least
  } cases[] = {
      {"a thousand frames, each with a mesh and a reference", "xof 0303txt 0032\n" + frames, 1000 * (2 * 384 + 96)},
      {"a mesh of a million vertices", "xof 0303txt 0032\n" + vertices, 12000000},
      {"the same, compressed", "xof 0303tzip0032" + std::string(reinterpret_cast<const char*>(&total), 4) + compressed,
       12000000},
      {"a string of a MiB", "xof 0303txt 0032\n" + name, 1 << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = PathOf("counted.x");
    std::ofstream(path, std::ios::binary) << c.content;
    const auto open = [&](std::uint64_t available, Com<IDirectXFileEnumObject>& enumObject) {
      win32::SetMemoryTheProgramMayUseForTests(available);
      auto account = std::make_shared<win32::MemoryAccount>();
      win32::SetMemoryTheProgramMayUseForTests(0);
      Com<IDirectXFile> file;
      file.p = CreateRegisteredFile();
      EXPECT_EQ(SetXFileMemoryAccount(file.get(), account), S_OK);
      const HRESULT hr = file->CreateEnumObject(const_cast<char*>(path.c_str()), DXFILELOAD_FROMFILE, &enumObject);
      if (SUCCEEDED(hr)) {
        // The file object reads it once for both.
        const std::uint64_t counted = account->Charged();
        Com<IDirectXFileEnumObject> second;
        EXPECT_EQ(file->CreateEnumObject(const_cast<char*>(path.c_str()), DXFILELOAD_FROMFILE, &second), S_OK);
        EXPECT_EQ(account->Charged(), counted);
      }
      return std::pair(hr, account->Charged());
    };
    Com<IDirectXFileEnumObject> read;
    const auto [hr, counted] = open(std::uint64_t{1} << 40, read);
    ASSERT_EQ(hr, S_OK);
    EXPECT_GE(counted, c.least);
    Com<IDirectXFileEnumObject> refused;
    const auto [refusal, left] = open(counted - 1, refused);
    EXPECT_EQ(refusal, DXFILEERR_BADALLOC);
    EXPECT_TRUE(GetXFileFailure().memory);
    EXPECT_EQ(left, 0u);
  }
}

// A block is counted before its buffer is made, here against what a data
// limit leaves: a text file whose mesh's vertices would take the load past
// it is refused in the account's words, with its figures, where the
// vertices' count is read. The buffers of blocks were made first and counted
// as their bytes were written: the limit failed the making, and the load
// said only that there was not enough memory to read the file. A count that
// the bytes still to come of a binary file belie (followed by zeros) makes
// no more room than the account can pay for, and the file is refused as what
// it is, at its zeros.
TEST_F(XFileReadFolder, ABlockIsCountedBeforeItIsMadeAndAFalseCountCostsNoMoreThanTheBytesAtHand) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  // A million vertices: 8 MB of text, 12 MB of block.
  std::string vertices = "xof 0303txt 0032\nMesh Big {\n 1000000;\n";
  for (int n = 0; n < 1000000; ++n) vertices += n + 1 < 1000000 ? "0;0;0;,\n" : "0;0;0;;\n";
  vertices += " 1;\n 3;0,1,2;;\n}\n";
  const struct {
    const char* what;
    std::string content;
    std::uint64_t size;  // of the file, zeros after the content
    std::uint64_t left;  // by the data limit
    bool memory;         // refused for memory, else at byte 38
  } cases[] = {
      {"a text mesh of a million vertices", vertices, vertices.size(), 14 * kMiB, true},
      {"a binary mesh claiming 5 million vertices (60 MB), then zeros to 64 MiB",
       BinaryFile().Name("Mesh").Open().Integers({5000000}).bytes, 64 * kMiB, 94 * kMiB, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = PathOf("counted.x");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.size)), 0);
    Com<IDirectXFile> file;
    file.p = CreateRegisteredFile();
    HRESULT hr = S_OK;
    DXFILEFAILURE failure{};
    std::shared_ptr<win32::MemoryAccount> account;
    {
      const CDataLimitAbove limit(c.left);
      if (!limit.Lowered()) GTEST_SKIP() << "the hard data limit is lower";
      account = std::make_shared<win32::MemoryAccount>();
      EXPECT_EQ(SetXFileMemoryAccount(file.get(), account), S_OK);
      Com<IDirectXFileEnumObject> enumObject;
      hr = file->CreateEnumObject(const_cast<char*>(path.c_str()), DXFILELOAD_FROMFILE, &enumObject);
      failure = GetXFileFailure();
    }
    const win32::SMemoryAvailable available = account->Available();
    EXPECT_EQ(available.bound, win32::EMemoryBound::eDataLimit);
    EXPECT_LE(available.bytes, c.left);
    if (c.memory) {
      EXPECT_EQ(hr, DXFILEERR_BADALLOC);
      EXPECT_TRUE(failure.memory);
      EXPECT_EQ(failure.line, 3u);
      EXPECT_GT(account->Passed(), available.bytes);
    } else {
      EXPECT_EQ(hr, DXFILEERR_PARSEERROR);
      EXPECT_FALSE(failure.memory);
      EXPECT_EQ(failure.offset, 38u);
    }
  }
}

// A text body whose tokens straddle the first large pages of the buffer it
// is read from (before: the bytes ahead of it there) where the parser holds
// them longest: a member name it peeks, an object's name, a string; then a
// vertex list over several pages, a string and a name longer than a page.
std::string TextAcrossPages(std::size_t before) {
  constexpr std::size_t kPage = win32::kLargePageSize;
  std::string text = "\n";
  // Comment lines up to place: a token that starts there at offset in its item
  // begins three bytes before the page's end.
  auto place = [&](std::size_t page, std::size_t offset, const std::string& item) {
    const std::size_t here = before + text.size();
    const std::size_t at = page * kPage - 3 - offset;
    text += '#';
    text.append(at - here - 2, ' ');
    text += '\n';
    text += item;
  };
  const std::string declaration =
      "template Straddling {\n <0d8e4f1a-5b7c-4e2d-9a61-3c0f2b7e8d11>\n DWORD count;\n"
      " array FLOAT values[count];\n STRING label;\n}\n";
  place(1, declaration.find("values"), declaration);
  const std::string frame = "Frame FrameAcrossTheSecondPage {\n}\n";
  place(2, frame.find("FrameAcross"), frame);
  const std::string labelled = "Straddling Labelled {\n 3;\n 1.5, 2.5, 3.5;\n \"a label across the third page\";\n}\n";
  place(3, labelled.find('"'), labelled);
  const int vertices = 150000;
  text += "Mesh Big {\n " + std::to_string(vertices) + ";\n";
  for (int i = 0; i < vertices; ++i) {
    text += std::to_string(i) + ".25;" + std::to_string(i % 977) + ".5;-" + std::to_string(i % 31) + ".75;";
    text += i + 1 < vertices ? ",\n" : ";\n";
  }
  text += " 1;\n 3;0,1,2;;\n}\n";
  text += "TextureFilename {\n \"" + std::string(kPage + kPage / 2, 't') + "\";\n}\n";
  text += "Frame N" + std::string(kPage + 77, 'n') + " {\n}\n";
  text += "Frame Last {\n { FrameAcrossTheSecondPage }\n}\n";
  return text;
}

// Some writers count the NUL that ends a binary name: NULs that end a name
// are not part of it, and a NUL before another byte is refused as what it
// is, at the name's place. So from memory, and from a file read as it is
// parsed, whose name comes in more than one read.
TEST_F(XFileReadFolder, NulsThatEndABinaryNameAreDroppedAndOneBeforeAnotherByteIsRefused) {
  const std::string kLong(100000, 'n');
  const struct {
    std::string name;
    const char* expected;  // null: refused
  } cases[] = {
      {"tri", "tri"},
      {std::string("tri\0", 4), "tri"},
      {std::string("tri\0\0\0", 6), "tri"},
      {std::string("t\0ri", 4), nullptr},
      {std::string("tri\0\0x", 6), nullptr},
      {std::string("\0tri", 4), nullptr},
      {kLong + std::string("\0\0", 2), "long"},
      {kLong + std::string("\0x", 2), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.name.size()) + " bytes, " + (c.expected ? c.expected : "refused"));
    const std::string content = BinaryFile().Name("Frame").Name(c.name).Open().Close().bytes;
    const std::string path = PathOf("named.x");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    for (const bool fromFile : {false, true}) {
      Com<IDirectXFileEnumObject> enumObject;
      const HRESULT opened =
          fromFile ? m_file->CreateEnumObject(const_cast<char*>(path.c_str()), DXFILELOAD_FROMFILE, &enumObject.p)
                   : OpenMemory(m_file.get(), content, &enumObject);
      if (!c.expected) {
        EXPECT_EQ(opened, DXFILEERR_PARSEERROR);
        const DXFILEFAILURE failure = GetXFileFailure();
        EXPECT_TRUE(failure.nulInName);
        EXPECT_EQ(failure.offset, 16u + 11u) << "the name's place";
        continue;
      }
      ASSERT_EQ(opened, S_OK);
      Com<IDirectXFileData> frame;
      ASSERT_EQ(enumObject->GetNextDataObject(&frame.p), S_OK);
      DWORD length = 0;
      ASSERT_EQ(frame->GetName(nullptr, &length), S_OK);
      std::string name(length, '\0');
      ASSERT_EQ(frame->GetName(name.data(), &length), S_OK);
      EXPECT_EQ(name.c_str(), std::string(c.expected) == "long" ? kLong : std::string(c.expected));
      EXPECT_EQ(name.size(), std::strlen(name.c_str()) + 1) << "no NUL but the one that ends it";
    }
  }
}

// A binary file is read as it is parsed, in blocks from 64 KiB up: names,
// strings and lists across the ends of those blocks read as they do from
// memory; the file cut short
// anywhere fails as it does from memory, at the same offset.
TEST_F(XFileReadFolder, ABinaryFileReadAsItIsParsedReadsAsFromMemory) {
  const std::string path = PathOf("binary.x");
  {
    Com<IDirectXFileSaveObject> save;
    ASSERT_EQ(m_file->CreateSaveObject(path.c_str(), DXFILEFORMAT_BINARY, &save), S_OK);
    const GUID* templates[] = {&TID_D3DRMMesh, &TID_D3DRMFrame, &TID_D3DRMTextureFilename};
    ASSERT_EQ(save->SaveTemplates(3, templates), S_OK);
    // Names and strings of every length up to a few hundred bytes, so that
    // some lie across each of the first block ends.
    for (int i = 0; i < 3000; ++i) {
      const std::string name = "F" + std::string(i % 97, 'n') + std::to_string(i);
      Com<IDirectXFileData> frame, texture;
      ASSERT_EQ(save->CreateDataObject(TID_D3DRMFrame, name.c_str(), nullptr, 0, nullptr, &frame), S_OK);
      const std::string file = std::string(i % 389, 't') + ".png";
      const char* text = file.c_str();
      ASSERT_EQ(save->CreateDataObject(TID_D3DRMTextureFilename, nullptr, nullptr, sizeof text, &text, &texture), S_OK);
      ASSERT_EQ(frame->AddDataObject(texture.get()), S_OK);
      ASSERT_EQ(save->SaveData(frame.get()), S_OK);
    }
    // Lists of a few MiB.
    ASSERT_EQ(SaveMesh(save.get(), 100000), S_OK);
  }
  std::ifstream in(path, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(content.size(), std::size_t{4} << 20);
  HRESULT failure = S_OK;
  const std::string dump = DumpFile(m_file.get(), path, &failure);
  EXPECT_EQ(failure, S_OK);
  Com<IDirectXFileEnumObject> fromMemory;
  ASSERT_EQ(OpenMemory(m_file.get(), content, &fromMemory), S_OK);
  EXPECT_TRUE(DumpAll(fromMemory.get(), &failure) == dump);
  EXPECT_NE(dump.find("'Big'"), std::string::npos);
  for (const std::size_t length : {std::size_t{65536} + 3, std::size_t{131072} + 7, std::size_t{262144} + 1,
                                   std::size_t{1} << 20, content.size() - 100000, content.size() - 1}) {
    SCOPED_TRACE(length);
    const std::string cut = content.substr(0, length);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << cut;
    Com<IDirectXFileEnumObject> fromFile, again;
    const HRESULT expected = OpenMemory(m_file.get(), cut, &again);
    EXPECT_TRUE(FAILED(expected));
    const DXFILEFAILURE memoryFailure = GetXFileFailure();
    EXPECT_EQ(m_file->CreateEnumObject(const_cast<char*>(path.c_str()), DXFILELOAD_FROMFILE, &fromFile), expected);
    const DXFILEFAILURE fileFailure = GetXFileFailure();
    EXPECT_TRUE(fileFailure.hasOffset);
    EXPECT_EQ(fileFailure.offset, memoryFailure.offset);
    EXPECT_EQ(fileFailure.truncated, memoryFailure.truncated);
    EXPECT_EQ(fileFailure.count, memoryFailure.count);
  }
}

// The pages of text the parse has passed go back to the system when the
// buffer is the parse's own: a file it read, or the text of a compressed
// file. Tokens across those pages read as they do from a caller's memory,
// which is never given back, and a file that fails past them fails the same.
TEST_F(XFileReadFolder, TextAcrossThePagesGivenBackReadsAsFromMemory) {
  for (const char* tail : {"", "Frame Bad { ) }\n"}) {
    const std::string plain = "xof 0303txt 0032" + TextAcrossPages(16) + tail;
    const std::string body = TextAcrossPages(0) + tail;
    std::string compressed;
    ASSERT_EQ(xfile::DeflateBlocks(body, {}, &compressed), S_OK);
    const DWORD total = static_cast<DWORD>(16 + body.size());
    compressed = "xof 0303tzip0032" + std::string(reinterpret_cast<const char*>(&total), 4) + compressed;

    Com<IDirectXFileEnumObject> fromMemory;
    const HRESULT expected = OpenMemory(m_file.get(), plain, &fromMemory);
    EXPECT_EQ(expected, *tail ? DXFILEERR_PARSEERROR : S_OK);
    HRESULT failure = S_OK;
    const std::string dump = SUCCEEDED(expected) ? DumpAll(fromMemory.get(), &failure) : std::string();
    EXPECT_EQ(failure, S_OK);
    if (SUCCEEDED(expected)) {
      for (const char* name : {"'FrameAcrossTheSecondPage'", "a label across the third page", "'Last'", "'Big'"})
        EXPECT_NE(dump.find(name), std::string::npos) << name;
    }
    // A failure's line is counted across the pages given back as well.
    const DWORD line = static_cast<DWORD>(1 + std::count(plain.begin(), plain.end() - std::strlen(tail), '\n'));
    if (FAILED(expected)) {
      EXPECT_EQ(GetXFileFailure().line, line);
    }
    for (const auto& [name, content] : {std::pair{"plain.x", plain}, std::pair{"compressed.x", compressed}}) {
      const std::string path = PathOf(name);
      std::ofstream(path, std::ios::binary) << content;
      Com<IDirectXFileEnumObject> fromFile, again;
      EXPECT_EQ(m_file->CreateEnumObject(const_cast<char*>(path.c_str()), DXFILELOAD_FROMFILE, &fromFile), expected)
          << name;
      if (FAILED(expected)) {
        EXPECT_EQ(GetXFileFailure().line, line) << name;
      }
      EXPECT_EQ(OpenMemory(m_file.get(), content, &again), expected) << name;
      if (FAILED(expected)) {
        EXPECT_EQ(GetXFileFailure().line, line) << name;
        continue;
      }
      EXPECT_TRUE(DumpAll(fromFile.get(), &failure) == dump) << name;
      EXPECT_TRUE(DumpAll(again.get(), &failure) == dump) << name;
      EXPECT_EQ(failure, S_OK) << name;
    }
  }
}

TEST(XFileRead, SavedFuzzInputsFailOrReadWithoutHarm) {
  std::filesystem::path folder = std::filesystem::path(VOREVER_FIXTURES) / "xfile" / "fuzz";
  if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no fuzz inputs at " << folder;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    Com<IDirectXFile> file;
    file.p = CreateRegisteredFile();
    Com<IDirectXFileEnumObject> enumObject;
    if (SUCCEEDED(OpenMemory(file.get(), ReadBytes(entry.path()), &enumObject))) {
      HRESULT failure = S_OK;
      DumpAll(enumObject.get(), &failure);
    }
  }
}

}  // namespace
