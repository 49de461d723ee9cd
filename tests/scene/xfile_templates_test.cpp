/*
 * Tests the standard .x template text that CTemplates builds and the objects that use it. It
 * checks the header, registration with the system's file API, copying, and each declared
 * template's name, GUID and member list against a published table. It also checks how the buffer
 * splits into two texts, reads back a file written with the text, checks a saved file's template
 * declarations and covers a PatchMesh load and save. Released gives each created interface back at
 * scope end, so an ASSERT that returns early still releases it. Declared turns template text into
 * SDeclared records that the tests compare field by field.
 */
#include <gtest/gtest.h>
#include <rmxfguid.h>
#include <rmxftmpl.h>
#include <patchmesh.h>
#include <xfiletemplates.h>
#include <xskinexp.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "other_readers.h"
#include "temp_folder.h"

namespace {

// Holds one interface pointer that a create call fills through &p and calls Release on it when the
// scope ends; an empty holder does nothing. It has no copy rule of its own, so a copy would
// release the same pointer twice.
template <class T>
struct Released {
  T* p = nullptr;
  ~Released() {
    if (p) p->Release();
  }
};

TEST(SceneTemplates, TheStandardTextBeginsWithItsHeaderAndParses) {
  CTemplates templates;
  // The size must exceed 16 so the 16-byte memcmp below stays inside the buffer.
  ASSERT_GT(templates.GetBufferSize(), 16u);
  EXPECT_EQ(std::memcmp(templates.GetBuffer(), "xof 0302txt 0032", 16), 0);
  Released<IDirectXFile> file;
  ASSERT_EQ(DirectXFileCreate(&file.p), S_OK);
  EXPECT_EQ(file.p->RegisterTemplates(templates.GetBuffer(), templates.GetBufferSize()), S_OK);

  CTemplates copy;
  copy = templates;
  // Assignment gives the copy a separate buffer with equal length and bytes, so the two objects
  // never share storage.
  EXPECT_NE(copy.GetBuffer(), templates.GetBuffer()) << "a copy owns its own text";
  EXPECT_EQ(copy.GetBufferSize(), templates.GetBufferSize());
  EXPECT_EQ(std::memcmp(copy.GetBuffer(), templates.GetBuffer(), copy.GetBufferSize()), 0);
}

// The 35 standard templates as the file format publishes them: name,
// GUID and members, a restriction by the names it allows.
struct SPublishedTemplate {
  // The template name as it follows the keyword "template".
  const char* name;
  // The header constant, checked against guid through GuidText.
  const GUID* id;
  // The GUID in upper case, as Declared returns it.
  const char* guid;
  // The members with single spaces and no restriction GUIDs, the form Declared produces; "[...]"
  // marks an open template.
  const char* members;
};
// The test compares by index, so the order here must be the declaration order in the text.
const SPublishedTemplate kPublished[] = {
    {"Header", &TID_DXFILEHeader, "3D82AB43-62DA-11CF-AB39-0020AF71E433", "WORD major; WORD minor; DWORD flags;"},
    {"Vector", &TID_D3DRMVector, "3D82AB5E-62DA-11CF-AB39-0020AF71E433", "FLOAT x; FLOAT y; FLOAT z;"},
    {"Coords2d", &TID_D3DRMCoords2d, "F6F23F44-7686-11CF-8F52-0040333594A3", "FLOAT u; FLOAT v;"},
    {"Matrix4x4", &TID_D3DRMMatrix4x4, "F6F23F45-7686-11CF-8F52-0040333594A3", "array FLOAT matrix[16];"},
    {"ColorRGBA", &TID_D3DRMColorRGBA, "35FF44E0-6C7C-11CF-8F52-0040333594A3",
     "FLOAT red; FLOAT green; FLOAT blue; FLOAT alpha;"},
    {"ColorRGB", &TID_D3DRMColorRGB, "D3E16E81-7835-11CF-8F52-0040333594A3", "FLOAT red; FLOAT green; FLOAT blue;"},
    {"IndexedColor", &TID_D3DRMIndexedColor, "1630B820-7842-11CF-8F52-0040333594A3",
     "DWORD index; ColorRGBA indexColor;"},
    {"Boolean", &TID_D3DRMBoolean, "4885AE61-78E8-11CF-8F52-0040333594A3", "WORD truefalse;"},
    {"Boolean2d", &TID_D3DRMBoolean2d, "4885AE63-78E8-11CF-8F52-0040333594A3", "Boolean u; Boolean v;"},
    {"MaterialWrap", &TID_D3DRMMaterialWrap, "4885AE60-78E8-11CF-8F52-0040333594A3", "Boolean u; Boolean v;"},
    {"TextureFilename", &TID_D3DRMTextureFilename, "A42790E1-7810-11CF-8F52-0040333594A3", "STRING filename;"},
    {"Material", &TID_D3DRMMaterial, "3D82AB4D-62DA-11CF-AB39-0020AF71E433",
     "ColorRGBA faceColor; FLOAT power; ColorRGB specularColor; ColorRGB emissiveColor; [...]"},
    {"MeshFace", &TID_D3DRMMeshFace, "3D82AB5F-62DA-11CF-AB39-0020AF71E433",
     "DWORD nFaceVertexIndices; array DWORD faceVertexIndices[nFaceVertexIndices];"},
    {"MeshFaceWraps", &TID_D3DRMMeshFaceWraps, "4885AE62-78E8-11CF-8F52-0040333594A3",
     "DWORD nFaceWrapValues; array Boolean2d faceWrapValues[nFaceWrapValues];"},
    {"MeshTextureCoords", &TID_D3DRMMeshTextureCoords, "F6F23F40-7686-11CF-8F52-0040333594A3",
     "DWORD nTextureCoords; array Coords2d textureCoords[nTextureCoords];"},
    {"MeshMaterialList", &TID_D3DRMMeshMaterialList, "F6F23F42-7686-11CF-8F52-0040333594A3",
     "DWORD nMaterials; DWORD nFaceIndexes; array DWORD faceIndexes[nFaceIndexes]; [Material]"},
    {"MeshNormals", &TID_D3DRMMeshNormals, "F6F23F43-7686-11CF-8F52-0040333594A3",
     "DWORD nNormals; array Vector normals[nNormals]; DWORD nFaceNormals; array MeshFace faceNormals[nFaceNormals];"},
    {"MeshVertexColors", &TID_D3DRMMeshVertexColors, "1630B821-7842-11CF-8F52-0040333594A3",
     "DWORD nVertexColors; array IndexedColor vertexColors[nVertexColors];"},
    {"Mesh", &TID_D3DRMMesh, "3D82AB44-62DA-11CF-AB39-0020AF71E433",
     "DWORD nVertices; array Vector vertices[nVertices]; DWORD nFaces; array MeshFace faces[nFaces]; [...]"},
    {"FrameTransformMatrix", &TID_D3DRMFrameTransformMatrix, "F6F23F41-7686-11CF-8F52-0040333594A3",
     "Matrix4x4 frameMatrix;"},
    {"Frame", &TID_D3DRMFrame, "3D82AB46-62DA-11CF-AB39-0020AF71E433", "[...]"},
    {"FloatKeys", &TID_D3DRMFloatKeys, "10DD46A9-775B-11CF-8F52-0040333594A3",
     "DWORD nValues; array FLOAT values[nValues];"},
    {"TimedFloatKeys", &TID_D3DRMTimedFloatKeys, "F406B180-7B3B-11CF-8F52-0040333594A3",
     "DWORD time; FloatKeys tfkeys;"},
    {"AnimationKey", &TID_D3DRMAnimationKey, "10DD46A8-775B-11CF-8F52-0040333594A3",
     "DWORD keyType; DWORD nKeys; array TimedFloatKeys keys[nKeys];"},
    {"AnimationOptions", &TID_D3DRMAnimationOptions, "E2BF56C0-840F-11CF-8F52-0040333594A3",
     "DWORD openclosed; DWORD positionquality;"},
    {"Animation", &TID_D3DRMAnimation, "3D82AB4F-62DA-11CF-AB39-0020AF71E433", "[...]"},
    {"AnimationSet", &TID_D3DRMAnimationSet, "3D82AB50-62DA-11CF-AB39-0020AF71E433", "[Animation]"},
    {"InlineData", &TID_D3DRMInlineData, "3A23EEA0-94B1-11D0-AB39-0020AF71E433", "[BINARY]"},
    {"Url", &TID_D3DRMUrl, "3A23EEA1-94B1-11D0-AB39-0020AF71E433", "DWORD nUrls; array STRING urls[nUrls];"},
    {"ProgressiveMesh", &TID_D3DRMProgressiveMesh, "8A63C360-997D-11D0-941C-0080C80CFA7B", "[Url, InlineData]"},
    {"Guid", &TID_D3DRMGuid, "A42790E0-7810-11CF-8F52-0040333594A3",
     "DWORD data1; WORD data2; WORD data3; array UCHAR data4[8];"},
    {"StringProperty", &TID_D3DRMStringProperty, "7F0F21E0-BFE1-11D1-82C0-00A0C9697271", "STRING key; STRING value;"},
    {"PropertyBag", &TID_D3DRMPropertyBag, "7F0F21E1-BFE1-11D1-82C0-00A0C9697271", "[StringProperty]"},
    {"ExternalVisual", &TID_D3DRMExternalVisual, "98116AA0-BDBA-11D1-82C0-00A0C9697271",
     "Guid guidExternalVisual; [...]"},
    {"RightHanded", &TID_D3DRMRightHanded, "7F5D5EA0-D53A-11D1-82C0-00A0C9697271", "DWORD bRightHanded;"},
};

// A GUID as the file format writes it, upper case.
std::string GuidText(const GUID& id) {
  // 32 hex digits and 4 dashes make 36 characters, which fit with the terminator.
  char text[40];
  // Groups of 8, 4, 4, 4 and 12 digits: the fourth group is Data4's first two bytes and the last
  // group is its other six. Data1 is cast so its type matches %X.
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", static_cast<unsigned>(id.Data1),
                id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5],
                id.Data4[6], id.Data4[7]);
  return text;
}

std::string Upper(std::string text) {
  // Each char goes through unsigned char because std::toupper is undefined for negative values
  // other than EOF.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

struct SDeclared {
  std::string name, guid, members;
  std::vector<std::pair<std::string, std::string>> restrictionGuids;  // name, GUID given with it
};

// The templates a text declares, in order, each member list with its
// spaces made single and a restriction's GUIDs taken out of it.
std::vector<SDeclared> Declared(const std::string& text) {
  std::vector<SDeclared> out;
  // Captures the name, the GUID between the angle brackets, and the body up to the first closing
  // brace; [^}]* means a template body must hold no brace.
  static const std::regex declaration(R"(template\s+(\w+)\s*\{\s*<([^>]*)>([^}]*)\})");
  // Matches a restriction entry, such as "Material <...>" inside "[Material <...>]", with its name
  // and GUID.
  static const std::regex restricted(R"((\w+)\s*<([^>]*)>)");
  for (std::sregex_iterator it(text.begin(), text.end(), declaration), end; it != end; ++it) {
    // The GUID is put in upper case so the comparison does not depend on how the text cases its
    // hex digits.
    SDeclared d{(*it)[1], Upper((*it)[2]), (*it)[3], {}};
    for (std::sregex_iterator r(d.members.begin(), d.members.end(), restricted); r != end; ++r)
      d.restrictionGuids.emplace_back((*r)[1], Upper((*r)[2]));
    // Drops each "<...>" and the spaces before it, so "[Material <...>]" becomes "[Material]".
    d.members = std::regex_replace(d.members, std::regex(R"(\s*<[^>]*>)"), "");
    // Collapses every run of spaces, tabs and newlines into one space.
    d.members = std::regex_replace(d.members, std::regex(R"(\s+)"), " ");
    // Trims the single space that the previous step may leave at either end.
    d.members = std::regex_replace(d.members, std::regex(R"(^ | $)"), "");
    out.push_back(d);
  }
  return out;
}

// Each of the 35 templates, in order, with its published name, GUID and
// members; the first text ends after MeshNormals and the second begins with
// MeshVertexColors, and the buffer is the two joined.
TEST(SceneTemplates, TheStandardTextDeclaresEachPublishedTemplate) {
  CTemplates templates;
  const std::string text(reinterpret_cast<const char*>(templates.GetBuffer()), templates.GetBufferSize());
  const std::vector<SDeclared> declared = Declared(text);
  // Asserted first, because the loop indexes kPublished by the position in declared.
  ASSERT_EQ(declared.size(), std::size(kPublished));
  std::map<std::string, std::string> guids;
  // Maps each declared name to its GUID so each restriction's GUID can be checked against the
  // template it names.
  for (const SDeclared& d : declared) guids[d.name] = d.guid;
  for (size_t i = 0; i < declared.size(); ++i) {
    const SPublishedTemplate& expected = kPublished[i];
    SCOPED_TRACE(expected.name);
    EXPECT_EQ(declared[i].name, expected.name);
    EXPECT_EQ(declared[i].guid, expected.guid);
    // Checks the header constant against the published text, independently of the buffer.
    EXPECT_EQ(GuidText(*expected.id), expected.guid);
    EXPECT_EQ(declared[i].members, expected.members);
    // guids[name] inserts an empty string for a name that was never declared, so such a
    // restriction fails against it.
    for (const auto& [name, guid] : declared[i].restrictionGuids) EXPECT_EQ(guid, guids[name]) << name;
  }
  const size_t first = std::strlen(D3DRM_XTEMPLATES_TEXT_FIRST), second = std::strlen(D3DRM_XTEMPLATES_TEXT_SECOND);
  // The buffer is the two texts joined with no separator and no terminator counted.
  EXPECT_EQ(templates.GetBufferSize(), first + second);
  EXPECT_EQ(text.substr(0, first), D3DRM_XTEMPLATES_TEXT_FIRST);
  const std::vector<SDeclared> firstPart = Declared(D3DRM_XTEMPLATES_TEXT_FIRST);
  const std::vector<SDeclared> secondPart = Declared(D3DRM_XTEMPLATES_TEXT_SECOND);
  // 17 and 18 add up to the table's size, with the split after MeshNormals.
  ASSERT_EQ(firstPart.size(), 17u);
  ASSERT_EQ(secondPart.size(), 18u);
  EXPECT_EQ(firstPart.back().name, "MeshNormals");
  EXPECT_EQ(secondPart.front().name, "MeshVertexColors");
  // rfind with position 0 only looks at the start, so it answers 0 only when the second text
  // begins with this declaration.
  EXPECT_EQ(std::string(D3DRM_XTEMPLATES_TEXT_SECOND).rfind("template MeshVertexColors", 0), 0u);
}

// A .x file made of the standard text and a frame with a mesh that uses
// its templates reads in the system's reader with the text registered, and
// in another program's reader.
TEST(SceneTemplates, AFileWrittenWithTheStandardTextReadsBack) {
  CTemplates templates;
  // Apart from the Header, the file holds a Frame containing an identity transform and a Mesh with
  // 3 vertices and 1 face of indices 0,1,2. The mesh has one normal used by all three face
  // corners, three texture coordinates, and one material that face index 0 uses.
  const std::string content =
      std::string(reinterpret_cast<const char*>(templates.GetBuffer()), templates.GetBufferSize()) +
      "Header { 1; 0; 1; }\n"
      "Frame Root {\n"
      " FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,0.0,0.0,1.0;; }\n"
      " Mesh Triangle {\n"
      "  3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;;\n"
      "  1; 3;0,1,2;;\n"
      "  MeshNormals { 1; 0.0;0.0;-1.0;; 1; 3;0,0,0;; }\n"
      "  MeshTextureCoords { 3; 0.0;0.0;, 1.0;0.0;, 0.0;1.0;; }\n"
      "  MeshMaterialList { 1; 1; 0;;\n"
      "   Material Red { 1.0;0.0;0.0;1.0;; 10.0; 1.0;1.0;1.0;; 0.0;0.0;0.0;; TextureFilename { \"red.png\"; } }\n"
      "  }\n"
      " }\n"
      "}\n";
  TempFolder folder;
  const std::string path = folder.Path("standard_templates.x");
  {
    // The inner scope closes the stream, so every byte is written before the reader opens the
    // path.
    std::ofstream out(path, std::ios::binary);
    out << content;
  }
  Released<IDirectXFile> file;
  ASSERT_EQ(DirectXFileCreate(&file.p), S_OK);
  // The same text is registered before the enumeration, as the program's reader does.
  ASSERT_EQ(file.p->RegisterTemplates(templates.GetBuffer(), templates.GetBufferSize()), S_OK);
  Released<IDirectXFileEnumObject> enumObject;
  // The API takes a non-const pointer, hence the const_cast; path must stay alive while the
  // enumeration runs.
  ASSERT_EQ(file.p->CreateEnumObject(const_cast<char*>(path.c_str()), DXFILELOAD_FROMFILE, &enumObject.p), S_OK);
  std::vector<std::string> types;
  // The loop collects the type of each top-level object and stops at the first result other than
  // S_OK. Each data holder is released at the end of its iteration.
  for (;;) {
    Released<IDirectXFileData> data;
    if (enumObject.p->GetNextDataObject(&data.p) != S_OK) break;
    const GUID* type = nullptr;
    ASSERT_EQ(data.p->GetType(&type), S_OK);
    types.push_back(GuidText(*type));
  }
  // Only Header and Frame are top-level: the mesh and its parts are nested in Root, and template
  // declarations are not data objects.
  EXPECT_EQ(types, (std::vector<std::string>{GuidText(TID_DXFILEHeader), GuidText(TID_D3DRMFrame)}));

  // The skip comes after the system reader's checks, so those results stand when the other reader
  // is missing.
  if (!other_readers::AssimpInstalled()) GTEST_SKIP() << other_readers::kNoAssimp;
  const other_readers::SAssimpRun run = other_readers::RunAssimpInfo(path);
  EXPECT_EQ(run.status, 0) << run.output;
  // Requiring the newline keeps a count such as 10 from matching 1.
  EXPECT_TRUE(std::regex_search(run.output, std::regex(R"(Meshes:\s+1\n)"))) << run.output;
  EXPECT_TRUE(std::regex_search(run.output, std::regex(R"(Vertices:\s+3\n)"))) << run.output;
  EXPECT_TRUE(std::regex_search(run.output, std::regex(R"(Faces:\s+1\n)"))) << run.output;
}

TEST(SceneTemplates, ASavedFileDeclaresTheListsItIsGiven) {
  Released<IDirectXFile> file;
  ASSERT_EQ(DirectXFileCreate(&file.p), S_OK);
  // The program's templates must be registered before SaveTemplates is called.
  ASSERT_EQ(RegisterXFileTemplates(file.p), S_OK);
  TempFolder folder;
  std::filesystem::path path = folder.Path("scene_templates_lists.x");
  {
    // The save object is released at the end of the inner scope, before the file is read back.
    Released<IDirectXFileSaveObject> save;
    ASSERT_EQ(file.p->CreateSaveObject(path.c_str(), DXFILEFORMAT_TEXT, &save.p), S_OK);
    // The first argument is how many GUIDs to take from the array.
    ASSERT_EQ(save.p->SaveTemplates(15, g_StandardSaveTemplates), S_OK);
    ASSERT_EQ(save.p->SaveTemplates(5, g_SkinSaveTemplates), S_OK);
  }
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* name : {"Frame", "AnimationOptions", "XSkinMeshHeader", "PatchMesh"})
    EXPECT_NE(text.find("template " + std::string(name) + " {"), std::string::npos) << name;
  // These templates are in neither list given to SaveTemplates, so the file must not declare them.
  for (const char* name : {"PMInfo", "FVFData"})
    EXPECT_EQ(text.find("template " + std::string(name) + " {"), std::string::npos) << name;

  // The system's own identifiers are no templates.
  Released<IDirectXFileSaveObject> save;
  ASSERT_EQ(file.p->CreateSaveObject(path.c_str(), DXFILEFORMAT_TEXT, &save.p), S_OK);
  Released<IDirectXFileData> data;
  // GUID_BaseMesh has no registered template, so creating a data object of that type is refused
  // with DXFILEERR_NOTEMPLATE.
  EXPECT_EQ(save.p->CreateDataObject(GUID_BaseMesh, nullptr, nullptr, 0, nullptr, &data.p), DXFILEERR_NOTEMPLATE);
}

}  // namespace

namespace {

TEST(ScenePatchMesh, LoadsItsNameAndTemplateAndWritesNothing) {
  Released<IDirectXFile> file;
  ASSERT_EQ(DirectXFileCreate(&file.p), S_OK);
  ASSERT_EQ(RegisterXFileTemplates(file.p), S_OK);
  std::string text =
      "xof 0303txt 0032\n"
      "PatchMesh Patches { 4; 0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;; 1; 4; 0,1,2,3;;; }\n";
  // The structure points into text's buffer, so text must outlive the enumeration.
  DXFILELOADMEMORY memory{text.data(), static_cast<DWORD>(text.size())};
  Released<IDirectXFileEnumObject> enumObject;
  ASSERT_EQ(file.p->CreateEnumObject(&memory, DXFILELOAD_FROMMEMORY, &enumObject.p), S_OK);
  Released<IDirectXFileData> data;
  ASSERT_EQ(enumObject.p->GetNextDataObject(&data.p), S_OK);
  DWORD size = 0;
  BYTE* block = nullptr;
  // A null member name asks for the whole object's data block and its size.
  ASSERT_EQ(data.p->GetData(nullptr, &size, reinterpret_cast<void**>(&block)), S_OK);

  CPatchMesh patches;
  EXPECT_FALSE(patches.IsLoaded());
  ASSERT_TRUE(patches.Load(data.p, size, block, nullptr, nullptr));
  EXPECT_TRUE(patches.IsLoaded());
  EXPECT_STREQ(patches.GetName(), "Patches");
  EXPECT_TRUE(patches.IsATemplateGUID(&DXFILEOBJ_PatchMesh));
  // out starts non-null so that the check below shows Save cleared it and made no data object.
  IDirectXFileData* out = reinterpret_cast<IDirectXFileData*>(&patches);
  EXPECT_EQ(patches.Save(nullptr, &out, nullptr), S_OK);
  EXPECT_EQ(out, nullptr);
  // DestroyContent returns the object to the not-loaded state.
  patches.DestroyContent();
  EXPECT_FALSE(patches.IsLoaded());
}

}  // namespace
