// The .3ds side of Direct3D meshes: the map of a file's materials that the
// import hands to CDXMesh::Initialize, and two record helpers of the export
// that report through the toolkit's error state.
#pragma once

#include <afx.h>
#include <afxcoll.h>
#include <afxtempl.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CDXThread;
class CMaterial;
struct tdsMaterial;
struct tdsMesh;
struct tdsObjectMotion;

// A file's materials by name, and the Material objects that the meshes of
// an import refer to: one for each name that the meshes' groups give (the
// file's material of that name, or the default material under that name
// where the file lacks one), and one default material "default" for the
// meshes without groups. Each is made by the first mesh that uses it, so
// that the meshes that name one material share one object (and a .x save
// writes it once); the map owns them until they are taken.
class C3dsMaterialMap {
 public:
  C3dsMaterialMap();
  ~C3dsMaterialMap();
  C3dsMaterialMap(const C3dsMaterialMap&) = delete;
  C3dsMaterialMap& operator=(const C3dsMaterialMap&) = delete;

  // The file's material of that name; the record stays the caller's and is
  // read by the first Use of the name.
  void SetAt(const char* name, tdsMaterial* material);
  // The Material object of the name (null: of the meshes without groups),
  // made at the first use with its texture looked for in textureDirectory;
  // throws when it cannot be made.
  CMaterial* Use(const char* name, char* textureDirectory, CDXThread* thread);
  // The objects made, in the order they were made; the map holds neither
  // them nor the records any more.
  std::vector<std::unique_ptr<CMaterial>> TakeMaterials();

 private:
  std::unordered_map<std::string, tdsMaterial*> m_records;
  std::unordered_map<std::string, CMaterial*> m_byName;
  CMaterial* m_ungrouped = nullptr;
  std::vector<std::unique_ptr<CMaterial>> m_made;
};

// The box of the mesh's vertices becomes the motion's bounding box.
// ERR_INVALID_ARG for a null argument, ERR_INVALID_DATA for a mesh without
// vertices.
void tdsSetMotionBoundingBox(tdsMesh* mesh, tdsObjectMotion* motion);
// The mesh's local matrix becomes the identity rotation about the centre of
// its vertices' box; the same errors. The export leaves a new record's
// identity matrix instead: its vertices already stand where the scene has
// them, and its object node moves nothing.
void tdsCenterMeshLocalMatrix(tdsMesh* mesh);

// The most vertices and faces that one .3ds mesh holds.
inline constexpr DWORD k3dsMaxCount = 0xFFFF;
