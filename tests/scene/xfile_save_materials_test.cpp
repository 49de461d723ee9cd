// Material lists through a load and a save, in every format: a mesh keeps
// the materials it was loaded with and gets no list it did not have; a list
// that lacks materials its faces name loads, saves and loads again the same;
// a list that meshes share by reference is written on its own and shared
// again; a Direct3D mesh keeps the names of its materials; every reference
// of a saved file follows its target, and what meshes share, lists or
// materials, stays shared in either kind of mesh.
#include <dxmesh.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "../simplify/reduce_test_support.h"
#include "xfile_test_support.h"

using namespace xfile_test;

namespace {

// A mesh of three triangles; its material list, when any, follows.
constexpr char kMeshHead[] = "Mesh M { 5; 0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;, 0;2;0;; 3; 3;0,1,2;, 3;1,3,2;, 3;2,3,4;;\n";
constexpr char kRed[] = " Material { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; }\n";
constexpr char kGreen[] = " Material { 0;1;0;1;; 0; 0;0;0;; 0;0;0;; }\n";
constexpr char kBlue[] = "Material Blue { 0;0;1;1;; 0; 0;0;0;; 0;0;0;; }\n";

std::string ColourOf(CMaterial* material) {
  const D3DCOLORVALUE& d = material->GetMaterial()->Diffuse;
  const struct {
    const char* name;
    float r, g, b, a;
  } known[] = {{"red", 1, 0, 0, 1}, {"green", 0, 1, 0, 1}, {"blue", 0, 0, 1, 1},
               {"default", 1, 1, 1, 0.7f}, {"stand-in", 1, 1, 1, 1}};
  for (const auto& k : known)
    if (d.r == k.r && d.g == k.g && d.b == k.b && d.a == k.a) return k.name;
  return "other";
}

// The mesh's material lists, the materials of its first list in order (and
// whether each is held by reference), the list's count, and the index count
// of each vertex group ("?" when a group's material is not the list's
// material of its place).
std::string Describe(CMesh& mesh) {
  std::string text;
  int lists = 0;
  CMeshMaterialList* list = mesh.GetMeshMaterialList();
  CChildObjectList& children = mesh.GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;)
    lists += children.GetNext(pos)->GetXfileDataObject()->IsATemplateGUID(&TID_D3DRMMeshMaterialList) ? 1 : 0;
  if (lists != 1) text += std::to_string(lists) + " lists; ";
  if (!list) return text;
  CChildObjectList& entries = list->GetChildObjectList();
  std::vector<CMaterial*> placed;
  for (POSITION pos = entries.GetHeadPosition(); pos;) {
    CChildObject* entry = entries.GetNext(pos);
    placed.push_back(static_cast<CMaterial*>(entry->GetXfileDataObject()));
    text += ColourOf(placed.back());
    text += entry->IsReference() ? " by reference, " : ", ";
  }
  text += "count " + std::to_string(list->GetMaterialsCount()) + "; groups";
  for (DWORD m = 0; m < mesh.GetMeshVerticesGroupCount(); ++m) {
    CMeshVerticesGroup& group = mesh.GetMeshVerticesGroup()[m];
    text += " " + std::to_string(group.GetIndicesCount());
    CMaterial* own = m < placed.size() ? placed[m] : nullptr;
    if (group.GetIndicesCount() &&
        (group.GetMaterial() != own || m >= mesh.GetMaterialsCount() || mesh.GetMaterials()[m] != own))
      text += "?";
  }
  return text;
}

// Data objects of the template anywhere in the file.
size_t CountInFile(const std::string& path, const GUID& type) {
  size_t count = 0;
  ForEachTopLevelObject(
      path, [&](IDirectXFileData* data) { ForEachDataObject(data, type, [&](IDirectXFileData*) { ++count; }); });
  return count;
}

// A mesh of three triangles named name, with its parts.
std::string MeshNamed(const std::string& name, const std::string& parts) {
  return "Mesh " + name + " { 5; 0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;, 0;2;0;; 3; 3;0,1,2;, 3;1,3,2;, 3;2,3,4;;\n" + parts +
         " }\n";
}

std::string OwnName(CXFileDataObject* object) { return object->GetName() ? object->GetName() : ""; }

// What an X-file mesh draws: for each group of faces its material's name,
// the material's texture name when any, and its triangles.
std::string GroupMaterials(CMesh& mesh) {
  std::string text;
  for (DWORD m = 0; m < mesh.GetMeshVerticesGroupCount(); ++m) {
    CMeshVerticesGroup& group = mesh.GetMeshVerticesGroup()[m];
    if (!group.GetIndicesCount()) continue;
    CMaterial* material = group.GetMaterial();
    text += text.empty() ? "" : " ";
    text += material ? OwnName(material) : "none";
    if (material && material->GetTextureFile()) text += std::string("/") + material->GetTextureFile()->GetFileName();
    text += ":" + std::to_string(group.GetIndicesCount() / 3);
  }
  return text;
}

// The meshes below object, depth first, owned only.
template <class Mesh>
void CollectMeshesBelow(CXFileDataObject* object, std::vector<Mesh*>& meshes) {
  CChildObjectList& children = object->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CChildObject* entry = children.GetNext(pos);
    CXFileDataObject* child = entry->GetXfileDataObject();
    if (!child || entry->IsReference()) continue;
    if (child->IsATemplateGUID(&TID_D3DRMMesh) || IsBaseMeshOfType(child, eBaseMeshTypeDXMesh))
      meshes.push_back(static_cast<Mesh*>(child));
    else
      CollectMeshesBelow(child, meshes);
  }
}

template <class Mesh>
std::vector<Mesh*> MeshesBelow(CXFileDataObject* root) {
  std::vector<Mesh*> meshes;
  CollectMeshesBelow(root, meshes);
  return meshes;
}

// The references of the file that name no object of it.
size_t DanglingReferences(const std::string& path) {
  size_t dangling = 0;
  std::function<void(IDirectXFileData*)> walk = [&](IDirectXFileData* data) {
    IDirectXFileObject* child = nullptr;
    while (SUCCEEDED(data->GetNextObject(&child))) {
      IDirectXFileData* nested = nullptr;
      IDirectXFileDataReference* reference = nullptr;
      if (SUCCEEDED(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&nested)))) {
        walk(nested);
        nested->Release();
      } else if (SUCCEEDED(
                     child->QueryInterface(IID_IDirectXFileDataReference, reinterpret_cast<void**>(&reference)))) {
        IDirectXFileData* target = nullptr;
        if (FAILED(reference->Resolve(&target)))
          ++dangling;
        else
          target->Release();
        reference->Release();
      }
      child->Release();
    }
  };
  ForEachTopLevelObject(path, walk);
  return dangling;
}

// The entries of a mesh that are material lists, owned or referred to.
int MaterialListsOf(CXFileDataObject* mesh) {
  int lists = 0;
  CChildObjectList& children = mesh->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;)
    lists += children.GetNext(pos)->GetXfileDataObject()->IsATemplateGUID(&TID_D3DRMMeshMaterialList) ? 1 : 0;
  return lists;
}

class XFileMaterialsRoundTrip : public XFileSaveTest, public ::testing::WithParamInterface<SFormat> {
 protected:
  static CMesh* MeshOf(SLoadedScene& scene) { return static_cast<CMesh*>(Received(scene.root.get()).at(0)); }
};

TEST_P(XFileMaterialsRoundTrip, AListThatLacksMaterialsItsFacesNameGetsOpaqueStandInsInTheirPlaces) {
  const struct {
    const char* what;
    std::string text;
    const char* expected;
  } cases[] = {
      {"no material for any of the list's materials", std::string(kMeshHead) + " MeshMaterialList { 2; 3; 0,1,1;; } }",
       "stand-in, stand-in, count 2; groups 3 6"},
      {"fewer materials than the faces name",
       std::string(kMeshHead) + " MeshMaterialList { 3; 3; 0,1,2;;" + kRed + kGreen + " } }",
       "red, green, stand-in, count 3; groups 3 3 3"},
      {"two materials claimed, one held, the faces name the second",
       std::string(kMeshHead) + " MeshMaterialList { 2; 3; 1,1,1;;" + kRed + " } }",
       "red, stand-in, count 2; groups 0 9"},
      {"a material by reference and one missing",
       kBlue + std::string(kMeshHead) + " MeshMaterialList { 2; 3; 0,1,0;; { Blue } } }",
       "blue by reference, stand-in, count 2; groups 6 3"},
      {"a reference that cannot be bound keeps its place",
       std::string(kMeshHead) + " MeshMaterialList { 2; 3; 0,1,1;; { Nowhere }" + kGreen + " } }",
       "stand-in, green, count 2; groups 3 6"},
      {"more materials claimed than the faces name",
       std::string(kMeshHead) + " MeshMaterialList { 3; 3; 0,0,0;;" + kRed + " } }", "red, count 1; groups 9"},
      {"one face index for every face", std::string(kMeshHead) + " MeshMaterialList { 1; 1; 0;; } }",
       "stand-in, count 1; groups 9"},
      // Places far past the list: a stand-in each, after the one held.
      {"faces that name places far past the list",
       std::string(kMeshHead) + " MeshMaterialList { 1; 3; 65534,0,7;;" + kRed + " } }",
       "red, stand-in, stand-in, count 3; groups 3 3 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto scene = LoadScene(WriteText("lacking.x", "xof 0303txt 0032\n" + c.text + "\n"));
    ASSERT_EQ(Received(scene->root.get()).size(), 1u);
    EXPECT_EQ(Describe(*MeshOf(*scene)), c.expected);
    auto reloaded = SaveAndReload(*scene, GetParam().format, "lacking_saved.x");
    ASSERT_TRUE(reloaded);
    ASSERT_EQ(Received(reloaded->root.get()).size(), 1u);
    EXPECT_EQ(Describe(*MeshOf(*reloaded)), c.expected);
    EXPECT_EQ(WorldNames(reloaded->world), WorldNames(scene->world));
  }
}

TEST_P(XFileMaterialsRoundTrip, AMeshLoadedWithoutAMaterialListIsSavedWithoutOne) {
  auto scene = LoadScene(WriteText("plain.x", std::string("xof 0303txt 0032\n") + kMeshHead + "}\n"));
  // Drawn with the default material all the same.
  ASSERT_EQ(Received(scene->root.get()).size(), 1u);
  EXPECT_EQ(Describe(*MeshOf(*scene)), "default, count 1; groups 9");
  EXPECT_TRUE(MeshOf(*scene)->GetMeshMaterialList()->IsDrawingDefault());

  g_appOptions.dwXFileFormat = GetParam().format;
  const std::string path = Temporary("plain_saved.x");
  ASSERT_TRUE(Save(scene->root.get(), path, GetParam().format));
  EXPECT_EQ(CountInFile(path, TID_D3DRMMeshMaterialList), 0u);
  EXPECT_EQ(CountInFile(path, TID_D3DRMMaterial), 0u);
  auto reloaded = LoadScene(path);
  ASSERT_EQ(Received(reloaded->root.get()).size(), 1u);
  EXPECT_EQ(Describe(*MeshOf(*reloaded)), "default, count 1; groups 9");
}

// Faces name their materials by place in their list: a material that
// leaves a list that gives each face its own, the material deleted or only
// the list's reference to it, leaves a default material in its place, as a
// file that lacks a material loads. The faces of the other materials keep
// theirs: in the scene, in the saved file loaded again, and in the
// connectivity copy, whose build refuses faces that name a missing material.
TEST_P(XFileMaterialsRoundTrip, AMaterialThatLeavesAListOfFaceMaterialsLeavesAStandInInItsPlace) {
  const std::string owned = std::string(kMeshHead) + " MeshMaterialList { 2; 3; 0,1,1;;" + kRed + kGreen + " } }";
  const std::string shared =
      kBlue + std::string(kMeshHead) + " MeshMaterialList { 2; 3; 0,1,1;; { Blue }" + kGreen + " } }";
  using Deletion = std::function<bool(CXFileDataList&, CChildObject*)>;
  const struct {
    const char* what;
    const std::string& text;
    int entry;
    Deletion remove;
    const char* expected;
  } cases[] = {
      {"the first of two owned materials", owned, 0,
       [](CXFileDataList& world, CChildObject* entry) { return world.DeleteChildObject(entry); },
       "stand-in, green, count 2; groups 3 6"},
      {"the second of two owned materials", owned, 1,
       [](CXFileDataList& world, CChildObject* entry) { return world.DeleteChildObject(entry); },
       "red, stand-in, count 2; groups 3 6"},
      {"a material held by reference, deleted from the world", shared, 0,
       [](CXFileDataList& world, CChildObject* entry) {
         return world.DeleteWorldObject(entry->GetXfileDataObject()) != 0;
       },
       "stand-in, green, count 2; groups 3 6"},
      {"the list's reference to a material", shared, 0,
       [](CXFileDataList& world, CChildObject* entry) { return world.DeleteChildObject(entry); },
       "stand-in, green, count 2; groups 3 6"},
  };
  g_appOptions.dwXFileFormat = GetParam().format;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The file below a frame of the world's content, as an import leaves it.
    CXFileDataList world;
    ASSERT_TRUE(world.Initialize(nullptr, false));
    CFrame* root = NewRoot().release();
    world.GetWorldContentFrame()->AddChildRenderFrame(eOwnedChild, root, false);
    ASSERT_TRUE(Load(WriteText("materials.x", "xof 0303txt 0032\n" + c.text + "\n"), root, world));
    auto* mesh = static_cast<CMesh*>(Received(root).at(0));
    CChildObjectList& entries = mesh->GetMeshMaterialList()->GetChildObjectList();
    ASSERT_TRUE(c.remove(world, entries.GetAt(entries.FindIndex(c.entry))));
    EXPECT_EQ(Describe(*mesh), c.expected);

    const std::string path = Temporary("materials_saved.x");
    ASSERT_TRUE(Save(root, path, GetParam().format));
    auto reloaded = LoadScene(path);
    ASSERT_EQ(Received(reloaded->root.get()).size(), 1u);
    EXPECT_EQ(Describe(*MeshOf(*reloaded)), c.expected);

    auto* copy = new CFrame;
    ASSERT_TRUE(copy->InitializeShell(root));
    world.GetWorldContentFrame()->AddChildRenderFrame(eOwnedChild, copy, false);
    CDataObjectMap map(10);
    REDUCTIONOPTIONS options = DefaultReductionOptions(50);
    EXPECT_TRUE(copy->InitializeConnectivityMeshFrame(root, nullptr, map, &options, nullptr));
    world.DestroyContent(false);
  }
}

// A mesh may take its material list, and its other parts, by reference to
// a top-level object, and a material its texture name: what the saved
// hierarchy only refers to is written first, on its own, so that each
// reference of the saved file names an object of it, and the file loads
// again the same, its meshes sharing what they shared.
TEST_P(XFileMaterialsRoundTrip, WhatMeshesShareByReferenceIsWrittenOnItsOwnAndSharedAgain) {
  const std::string red = "Material r { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; }\n";
  const struct {
    const char* what;
    std::string text;
    const char* uses;  // of each mesh
  } cases[] = {
      {"a list of one material that one mesh takes by reference",
       red + "MeshMaterialList L { 1; 1; 0;; { r } }\nFrame F { " + MeshNamed("M", "{ L }") + " }", "r:3"},
      {"a list of two materials, one of its own, that three meshes share",
       red + "MeshMaterialList L { 2; 3; 0,1,1;; { r } Material g { 0;1;0;1;; 0; 0;0;0;; 0;0;0;; } }\n" +
           MeshNamed("A", "{ L }") + "Frame F { " + MeshNamed("B", "{ L }") + " Frame G { " +
           MeshNamed("C", "{ L }") + " } }",
       "r:1 g:2"},
      {"a list that lacks a material its faces name, that two meshes share",
       red + "MeshMaterialList L { 1; 3; 0,1,1;; { r } }\n" + MeshNamed("A", "{ L }") + MeshNamed("B", "{ L }"),
       "r:1 :2"},
      {"normals, texture coordinates and a texture name by reference",
       "MeshNormals N { 1; 0;0;1;; 3; 3;0,0,0;, 3;0,0,0;, 3;0,0,0;; }\n"
       "MeshTextureCoords T { 5; 0;0;, 1;0;, 0;1;, 1;1;, 0;2;; }\nTextureFilename W { \"wood.png\"; }\n"
       "Material r { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; { W } }\n" +
           MeshNamed("M", "{ N } { T } MeshMaterialList { 1; 1; 0;; { r } }"),
       "r/wood.png:3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto scene = LoadScene(WriteText("shared.x", "xof 0303txt 0032\n" + c.text + "\n"));
    const auto meshes = MeshesBelow<CMesh>(scene->root.get());
    ASSERT_FALSE(meshes.empty());
    for (CMesh* mesh : meshes) EXPECT_EQ(GroupMaterials(*mesh), c.uses) << OwnName(mesh);

    auto reloaded = SaveAndReload(*scene, GetParam().format, "shared_saved.x");
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(DanglingReferences(Temporary("shared_saved.x")), 0u);
    ExpectSameTree(scene->root.get(), reloaded->root.get());
    // The world's objects come back in their order, holding what they held.
    ASSERT_EQ(WorldNames(reloaded->world), WorldNames(scene->world));
    for (POSITION p = scene->world.GetHeadPosition(), q = reloaded->world.GetHeadPosition(); p && q;)
      ExpectSameTree(scene->world.GetNext(p), reloaded->world.GetNext(q));
    const auto again = MeshesBelow<CMesh>(reloaded->root.get());
    ASSERT_EQ(again.size(), meshes.size());
    for (size_t m = 0; m < meshes.size(); ++m) {
      SCOPED_TRACE(OwnName(again[m]));
      EXPECT_EQ(GroupMaterials(*again[m]), c.uses);
      EXPECT_EQ(MaterialListsOf(again[m]), 1);
      // Meshes that shared a list share the one the file gave them.
      EXPECT_EQ(again[m]->GetMeshMaterialList() == again[0]->GetMeshMaterialList(),
                meshes[m]->GetMeshMaterialList() == meshes[0]->GetMeshMaterialList());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, XFileMaterialsRoundTrip, AllFormats(),
                         [](const auto& info) { return std::string(info.param.name); });

// Direct3D meshes write their materials themselves, through the mesh writer.
class DXMeshMaterialsRoundTrip : public XFileSaveTest, public ::testing::WithParamInterface<SFormat> {
 protected:
  void SetUp() override {
    XFileSaveTest::SetUp();
    g_appOptions.bLoadDXMeshes = 1;
  }
  // Saves the scene in the format and loads the file again, as Direct3D or
  // as X-file meshes.
  std::unique_ptr<SLoadedScene> SaveAndReloadAs(SLoadedScene& scene, bool dxMeshes) {
    const std::string name = "dx_saved.x";
    g_appOptions.dwXFileFormat = GetParam().format;
    if (!Save(scene.root.get(), Temporary(name), GetParam().format)) {
      ADD_FAILURE() << "cannot save";
      return nullptr;
    }
    g_appOptions.bLoadDXMeshes = dxMeshes ? 1 : 0;
    auto reloaded = LoadScene(Temporary(name));
    g_appOptions.bLoadDXMeshes = 1;
    return reloaded;
  }
};

// What a Direct3D mesh draws: its material count, then for each range of
// faces its attribute, its faces and the name of the Material object of
// that place (none past the mesh's materials).
std::string AttributeMaterials(CDXMesh& mesh) {
  std::string text = "materials " + std::to_string(mesh.GetMaterialsCount()) + ";";
  for (DWORD r = 0; r < mesh.GetAttributeTableSize(); ++r) {
    const D3DXATTRIBUTERANGE& range = mesh.GetAttributeTable()[r];
    text += " " + std::to_string(range.AttribId) + ":" + std::to_string(range.FaceCount);
    if (range.AttribId < mesh.GetMaterialsCount() && range.AttribId < mesh.GetMaterialObjectsCount() &&
        mesh.GetMaterialObject(range.AttribId))
      text += " " + OwnName(mesh.GetMaterialObject(range.AttribId));
  }
  return text;
}

// The names that more than one data object of the file carries.
std::vector<std::string> NamesHeldTwice(const std::string& path) {
  std::map<std::string, int> held;
  std::function<void(IDirectXFileData*)> walk = [&](IDirectXFileData* data) {
    DWORD length = 0;
    if (SUCCEEDED(data->GetName(nullptr, &length)) && length > 1) {
      std::string name(length, '\0');
      if (SUCCEEDED(data->GetName(name.data(), &length))) ++held[name.c_str()];
    }
    IDirectXFileObject* child = nullptr;
    while (SUCCEEDED(data->GetNextObject(&child))) {
      IDirectXFileData* nested = nullptr;
      if (SUCCEEDED(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&nested)))) {
        walk(nested);
        nested->Release();
      }
      child->Release();
    }
  };
  ForEachTopLevelObject(path, walk);
  std::vector<std::string> twice;
  for (const auto& [name, count] : held)
    if (count > 1) twice.push_back(name);
  return twice;
}

// Each mesh of the scene by name, what it draws, and the materials it draws
// with, each numbered by its first use in the scene: meshes that share a
// material show the same number.
template <class Mesh>
std::string SceneMaterials(CXFileDataObject* root) {
  std::map<const CMaterial*, size_t> numbers;
  std::string text;
  for (Mesh* mesh : MeshesBelow<Mesh>(root)) {
    std::vector<CMaterial*> used;
    if constexpr (std::is_same_v<Mesh, CDXMesh>) {
      text += OwnName(mesh) + " (" + AttributeMaterials(*mesh) + ")";
      for (DWORD m = 0; m < mesh->GetMaterialsCount() && m < mesh->GetMaterialObjectsCount(); ++m)
        used.push_back(mesh->GetMaterialObject(m));
    } else {
      text += OwnName(mesh) + " (" + GroupMaterials(*mesh) + ")";
      for (DWORD m = 0; m < mesh->GetMaterialsCount(); ++m) used.push_back(mesh->GetMaterials()[m]);
    }
    for (CMaterial* material : used) {
      const size_t number = numbers.emplace(material, numbers.size()).first->second;
      text += " " + std::to_string(number);
    }
    text += "; ";
  }
  return text + std::to_string(numbers.size()) + " materials";
}

// Files whose meshes share materials, lists or materials held in another
// mesh, where the world's objects and the frames refer to one another.
struct SSharingCase {
  const char* what;
  std::string text;
  size_t fileMaterials;  // Material objects of the saved file, in either kind of mesh
  // What is changed in the loaded scene before it is saved.
  std::function<void(CFrame* root)> edit = nullptr;
};

// Moves the first child of the frame named name to the end of its entries.
void MoveFirstChildLast(CFrame* root, const char* name) {
  CFrame* frame = FindFrame(root, name);
  CChildObjectList& children = frame->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CXFileDataObject* child = children.GetNext(pos)->GetXfileDataObject();
    if (child->IsATemplateGUID(&TID_D3DRMFrameTransformMatrix)) continue;
    EChildObjectType type = eReferenceChild;
    if (frame->DetachChild(&type, child, false)) frame->AppendChildObject(type, child, false);
    return;
  }
}

const std::vector<SSharingCase>& SharingCases() {
  static const std::vector<SSharingCase> cases = [] {
    const std::string red = "Material r { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; }";
    const std::string green = "Material g { 0;1;0;1;; 0; 0;0;0;; 0;0;0;; }";
    return std::vector<SSharingCase>{
        {"a list at the top level names a material in a mesh of a frame above it",
         "Frame A { " + MeshNamed("M1", "MeshMaterialList { 1; 1; 0;; " + red + " }") +
             " }\nMeshMaterialList L { 1; 1; 0;; { r } }\nFrame B { " + MeshNamed("M2", "{ L }") + " }",
         1},
        {"two meshes take one list by reference",
         red + "\nMeshMaterialList L { 1; 1; 0;; { r } }\n" + MeshNamed("a", "{ L }") + MeshNamed("b", "{ L }"), 1},
        {"five meshes share two materials, three through one list",
         red + green + "\nMeshMaterialList L { 2; 3; 0,1,1;; { r } { g } }\n" + MeshNamed("a", "{ L }") +
             "Frame F { " + MeshNamed("b", "{ L }") + MeshNamed("c", "{ L }") + " }" +
             MeshNamed("d", "MeshMaterialList { 2; 3; 1,0,0;; { g } { r } }") +
             MeshNamed("e", "MeshMaterialList { 1; 1; 0;; { g } }"),
         2},
        {"a chain: lists that name materials of frames whose meshes take such lists",
         "Frame B { " + MeshNamed("M3", "MeshMaterialList { 1; 1; 0;; " + green + " }") +
             " }\nMeshMaterialList K { 1; 1; 0;; { g } }\nFrame A { " + MeshNamed("M1", "{ K }") +
             MeshNamed("M0", "MeshMaterialList { 1; 1; 0;; " + red + " }") +
             " }\nMeshMaterialList L { 1; 1; 0;; { r } }\nFrame C { " + MeshNamed("M2", "{ L }") + " }",
         2},
        // No order of the top-level objects puts the material first.
        {"a mesh that names a material that a mesh after it in its frame holds",
         "Frame A { " + MeshNamed("M1", "MeshMaterialList { 1; 1; 0;; " + red + " }") +
             MeshNamed("M2", "MeshMaterialList { 1; 1; 0;; { r } }") + " }",
         1, [](CFrame* root) { MoveFirstChildLast(root, "A"); }},
    };
  }();
  return cases;
}

// Loads each case, in the kind of mesh that the fixture loads, saves it in
// the format and loads the file again: every reference of the file names an
// object before it, no two objects of the file have one name, each mesh
// draws what it drew, with materials shared as they were.
using SceneOf = std::function<std::unique_ptr<SLoadedScene>(const std::string& text)>;
using SavedAgain = std::function<std::unique_ptr<SLoadedScene>(SLoadedScene& scene)>;

template <class Mesh>
void ExpectSharingKept(const SceneOf& load, const SavedAgain& saveAndReload, const std::string& saved) {
  for (const SSharingCase& c : SharingCases()) {
    SCOPED_TRACE(c.what);
    auto scene = load("xof 0303txt 0032\n" + c.text + "\n");
    if (c.edit) c.edit(scene->root.get());
    const std::string before = SceneMaterials<Mesh>(scene->root.get());
    auto reloaded = saveAndReload(*scene);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(DanglingReferences(saved), 0u);
    EXPECT_EQ(NamesHeldTwice(saved), std::vector<std::string>{});
    EXPECT_EQ(CountInFile(saved, TID_D3DRMMaterial), c.fileMaterials);
    EXPECT_EQ(SceneMaterials<Mesh>(reloaded->root.get()), before);
  }
}

// Each material keeps its name, whether or not the list holds every
// material its faces name: the faces that name a place past the list keep
// naming it, and a load gives them the stand-in it gives any such face.
TEST_P(DXMeshMaterialsRoundTrip, MaterialsKeepTheirNamesWhenTheListLacksSomeThatItsFacesName) {
  const std::string red = "Material red { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; }\n";
  const std::string blue = "Material Blue { 0;0;1;1;; 0; 0;0;0;; 0;0;0;; }";
  const struct {
    const char* what;
    std::string text;
    const char* draws;  // as a Direct3D mesh
    const char* uses;   // as an X-file mesh
  } cases[] = {
      {"a complete list", red + MeshNamed("M", "MeshMaterialList { 2; 3; 0,1,1;; { red } " + blue + " }"),
       "materials 2; 0:1 red 1:2 Blue", "red:1 Blue:2"},
      {"a material by reference, a face naming a place far past the list",
       red + MeshNamed("M", "MeshMaterialList { 1; 3; 0,65534,0;; { red } }"), "materials 1; 0:2 red 65534:1",
       "red:2 :1"},
      {"a material of its own, faces naming places past the list",
       MeshNamed("M", "MeshMaterialList { 1; 3; 3,0,7;; " + blue + " }"), "materials 1; 0:1 Blue 3:1 7:1",
       "Blue:1 :1 :1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto scene = LoadScene(WriteText("lacking.x", "xof 0303txt 0032\n" + c.text + "\n"));
    const auto meshes = MeshesBelow<CDXMesh>(scene->root.get());
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(AttributeMaterials(*meshes[0]), c.draws);
    for (bool dxMeshes : {true, false}) {
      SCOPED_TRACE(dxMeshes ? "read as Direct3D meshes" : "read as X-file meshes");
      auto reloaded = SaveAndReloadAs(*scene, dxMeshes);
      ASSERT_TRUE(reloaded);
      if (dxMeshes) {
        const auto again = MeshesBelow<CDXMesh>(reloaded->root.get());
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(AttributeMaterials(*again[0]), c.draws);
      } else {
        const auto again = MeshesBelow<CMesh>(reloaded->root.get());
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(GroupMaterials(*again[0]), c.uses);
      }
    }
  }
}

// The colour of every Material object of a loaded scene, each once however
// many entries hold it (as the batch mode counts materials), sorted.
std::vector<std::string> SceneMaterialColours(SLoadedScene& scene) {
  std::set<CXFileDataObject*> seen;
  std::vector<std::string> colours;
  std::function<void(CXFileDataObject*)> visit = [&](CXFileDataObject* object) {
    if (!seen.insert(object).second || object->IsDeleted()) return;
    // A mesh loaded without materials draws with a list that is not the
    // scene's.
    if (object->IsATemplateGUID(&TID_D3DRMMeshMaterialList) &&
        static_cast<CMeshMaterialList*>(object)->IsDrawingDefault())
      return;
    if (object->IsATemplateGUID(&TID_D3DRMMaterial)) colours.push_back(ColourOf(static_cast<CMaterial*>(object)));
    CChildObjectList& children = object->GetChildObjectList();
    for (POSITION pos = children.GetHeadPosition(); pos;)
      if (CXFileDataObject* child = children.GetNext(pos)->GetXfileDataObject()) visit(child);
  };
  visit(scene.root.get());
  for (POSITION pos = scene.world.GetHeadPosition(); pos;) visit(scene.world.GetNext(pos));
  std::sort(colours.begin(), colours.end());
  return colours;
}

// Meshes that share a list that lacks a material its faces name share the
// stand-in in its place: a save writes it once and names it in each of
// their lists, in either kind of mesh, so that the scene loads again, in
// either kind, with as many materials, of the same colours; a mesh whose own
// list lacks a material keeps its own stand-in. A save of the saved file,
// loaded as the scene was, is the same file.
TEST_P(DXMeshMaterialsRoundTrip, AStandInThatMeshesShareStaysOneMaterial) {
  const std::string red = "Material r { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; }\n";
  const std::string third = MeshNamed("C", "MeshMaterialList { 3; 2; 0, 2;; { r } }");
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"two meshes take the list by reference",
       red + "MeshMaterialList L { 2; 2; 0, 1;; { r } }\n" + MeshNamed("A", "{ L }") + MeshNamed("B", "{ L }") + third},
      {"one mesh holds the list, another names it",
       red + MeshNamed("A", "MeshMaterialList L { 2; 2; 0, 1;; { r } }") + MeshNamed("B", "{ L }") + third},
      {"the meshes in frames, the list in the world", red + "MeshMaterialList L { 2; 2; 0, 1;; { r } }\nFrame F { " +
                                                          MeshNamed("A", "{ L }") + " Frame G { " +
                                                          MeshNamed("B", "{ L }") + " } }\n" + third},
  };
  const std::vector<std::string> expected = {"red", "stand-in", "stand-in"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool dxMeshes : {true, false}) {
      SCOPED_TRACE(dxMeshes ? "loaded as Direct3D meshes" : "loaded as X-file meshes");
      g_appOptions.bLoadDXMeshes = dxMeshes ? 1 : 0;
      auto scene = LoadScene(WriteText("shared_stand_in.x", "xof 0303txt 0032\n" + c.text));
      EXPECT_EQ(SceneMaterialColours(*scene), expected);
      g_appOptions.dwXFileFormat = GetParam().format;
      const std::string saved = Temporary("stand_in_saved.x");
      ASSERT_TRUE(Save(scene->root.get(), saved, GetParam().format));
      EXPECT_EQ(DanglingReferences(saved), 0u);
      for (bool dxMeshesAgain : {true, false}) {
        SCOPED_TRACE(dxMeshesAgain ? "the save loaded as Direct3D meshes" : "the save loaded as X-file meshes");
        g_appOptions.bLoadDXMeshes = dxMeshesAgain ? 1 : 0;
        EXPECT_EQ(SceneMaterialColours(*LoadScene(saved)), expected);
      }
      g_appOptions.bLoadDXMeshes = dxMeshes ? 1 : 0;
      auto reloaded = LoadScene(saved);
      const std::string savedAgain = Temporary("stand_in_saved_again.x");
      ASSERT_TRUE(Save(reloaded->root.get(), savedAgain, GetParam().format));
      EXPECT_EQ(FirstDifference(FileContents(saved), FileContents(savedAgain)), "");
    }
  }
}

// Direct3D meshes that share a list that lacks a material its faces name
// write the list once, when each would write the same list: the list's
// holder writes it, under the list's name, and the others name it, so that
// a load makes one stand-in for it again, unnamed, past the materials of
// each mesh, as the file first gave it. Where one of them changed since
// (its faces name other materials), their lists differ: the stand-in is
// then written once, named, as a material of each, and stays one material.
TEST_P(DXMeshMaterialsRoundTrip, MeshesThatShareAShortListShareItAgainWhileTheirListsAgree) {
  const std::string text = "xof 0303txt 0032\nMaterial r { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; }\n"
                           "MeshMaterialList L { 2; 3; 0, 1, 1;; { r } }\n" +
                           MeshNamed("A", "{ L }") + MeshNamed("B", "{ L }") +
                           MeshNamed("C", "MeshMaterialList { 3; 3; 0, 2, 2;; { r } }");
  for (bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "the faces of B changed since" : "as loaded");
    auto scene = LoadScene(WriteText("short_shared.x", text));
    auto meshes = MeshesBelow<CDXMesh>(scene->root.get());
    ASSERT_EQ(meshes.size(), 3u);
    if (changed) {
      DWORD* attributes = nullptr;
      ASSERT_TRUE(SUCCEEDED(meshes[1]->GetMesh()->LockAttributeBuffer(0, &attributes)));
      attributes[0] = 1;
      meshes[1]->GetMesh()->UnlockAttributeBuffer();
    }
    auto reloaded = SaveAndReloadAs(*scene, true);
    ASSERT_TRUE(reloaded);
    const std::string saved = Temporary("dx_saved.x");
    EXPECT_EQ(DanglingReferences(saved), 0u);
    EXPECT_EQ(CountInFile(saved, TID_D3DRMMeshMaterialList), changed ? 3u : 2u);
    EXPECT_EQ(SceneMaterialColours(*reloaded), (std::vector<std::string>{"red", "stand-in", "stand-in"}));
    auto again = MeshesBelow<CDXMesh>(reloaded->root.get());
    ASSERT_EQ(again.size(), 3u);
    for (CDXMesh* mesh : {again[0], again[1]}) {
      SCOPED_TRACE(OwnName(mesh));
      EXPECT_EQ(MaterialListsOf(mesh), 1);
      EXPECT_EQ(mesh->GetMaterialsCount(), changed ? 2u : 1u);
      ASSERT_EQ(mesh->GetMaterialObjectsCount(), 2u);
      EXPECT_EQ(mesh->GetMaterialObject(1), again[0]->GetMaterialObject(1));
      EXPECT_EQ(OwnName(mesh->GetMaterialObject(1)).empty(), !changed);
    }
    EXPECT_NE(again[2]->GetMaterialObject(1), again[0]->GetMaterialObject(1));
    // A save of the save, loaded as the save was, is the same file.
    const std::string savedAgain = Temporary("dx_saved_again.x");
    ASSERT_TRUE(Save(reloaded->root.get(), savedAgain, GetParam().format));
    EXPECT_EQ(FirstDifference(FileContents(saved), FileContents(savedAgain)), "");
  }
}

// A Direct3D mesh that takes its list by reference writes a list of its own
// and no reference beside it, which would give it a second list where the
// file holds the first on its own: each mesh of the saved file has one list,
// and each reference of the file names an object of it.
TEST_P(DXMeshMaterialsRoundTrip, AMeshThatSharesAListWritesItsOwnAndNoReferenceBesideIt) {
  const std::string text = "xof 0303txt 0032\nMaterial r { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; }\n"
                           "MeshMaterialList L { 1; 3; 0,0,0;; { r } }\nFrame F { " +
                           MeshNamed("A", "{ L }") + MeshNamed("B", "{ L }") + " }\n";
  auto scene = LoadScene(WriteText("shared.x", text));
  for (bool dxMeshes : {true, false}) {
    SCOPED_TRACE(dxMeshes ? "read as Direct3D meshes" : "read as X-file meshes");
    auto reloaded = SaveAndReloadAs(*scene, dxMeshes);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(DanglingReferences(Temporary("dx_saved.x")), 0u);
    if (dxMeshes) {
      const auto again = MeshesBelow<CDXMesh>(reloaded->root.get());
      ASSERT_EQ(again.size(), 2u);
      for (CDXMesh* mesh : again) {
        EXPECT_EQ(MaterialListsOf(mesh), 1) << OwnName(mesh);
        EXPECT_EQ(AttributeMaterials(*mesh), "materials 1; 0:3 r") << OwnName(mesh);
      }
    } else {
      const auto again = MeshesBelow<CMesh>(reloaded->root.get());
      ASSERT_EQ(again.size(), 2u);
      for (CMesh* mesh : again) {
        EXPECT_EQ(MaterialListsOf(mesh), 1) << OwnName(mesh);
        EXPECT_EQ(GroupMaterials(*mesh), "r:3") << OwnName(mesh);
      }
    }
  }
}

// The saved hierarchy refers to objects it does not own, and to objects
// that one of its meshes holds, in any order: the file writes each object
// once, before every reference to it, so that no reference is lost, and
// what meshes shared they share again.
TEST_P(XFileMaterialsRoundTrip, EveryReferenceFollowsItsTargetAndWhatMeshesShareStaysShared) {
  ExpectSharingKept<CMesh>([&](const std::string& text) { return LoadScene(WriteText("sharing.x", text)); },
                           [&](SLoadedScene& scene) {
                             return SaveAndReload(scene, GetParam().format, "sharing_saved.x");
                           },
                           Temporary("sharing_saved.x"));
}

TEST_P(DXMeshMaterialsRoundTrip, EveryReferenceFollowsItsTargetAndWhatMeshesShareStaysShared) {
  ExpectSharingKept<CDXMesh>([&](const std::string& text) { return LoadScene(WriteText("sharing.x", text)); },
                             [&](SLoadedScene& scene) { return SaveAndReloadAs(scene, true); },
                             Temporary("dx_saved.x"));
}

INSTANTIATE_TEST_SUITE_P(Formats, DXMeshMaterialsRoundTrip, AllFormats(),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
