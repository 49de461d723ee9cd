// Shared by the Direct3D-mesh sources: the device meshes are made on, string
// copies, the scoped mesh-buffer lock and the drawing helpers.
#pragma once

#include <d3d8.h>
#include <d3dx8mesh.h>

#include <unordered_map>

#include "basemesh.h"
#include "dxmesh.h"
#include "dxmesh_drawstate.h"
#include "failureguard.h"
#include "objectlock.h"

// The device of the process's windowed device; NULL before it exists.
IDirect3DDevice8* DXMeshDevice();
// A new[] copy of text; NULL for NULL.
char* DuplicateString(const char* text);
// The texture names of a materials array, each made once (make(name)) for
// all the materials that name it through the same pointer, as the D3DX
// loader gives a material named by several references; DestroyMaterialsArray
// frees each once.
class CTextureNameCopies {
 public:
  template <class Make>
  char* Of(const char* name, Make&& make) {
    if (!name) return nullptr;
    auto [it, added] = m_copies.try_emplace(name, nullptr);
    if (added) it->second = make(name);
    return it->second;
  }
  char* Of(const char* name) { return Of(name, DuplicateString); }

 private:
  std::unordered_map<const char*, char*> m_copies;
};
// The whole name of a data object; empty when it has none.
CString DataObjectName(IDirectXFileData* data);

// The frame of a mesh loader: under the object lock (a deleted mesh loads as
// nothing, successfully), body fills the mesh and may set the adjacency and
// material buffers of the D3DX loader, which are released afterwards; a
// failure empties the mesh. True when body ran through.
template <class Body>
bool LoadMeshGuarded(CDXMesh* mesh, Body&& body) {
  CObjectLock lock(mesh, false);
  if (mesh->IsDeleted()) return true;
  ID3DXBuffer* adjacency = nullptr;
  ID3DXBuffer* materials = nullptr;
  const bool loaded = GuardedCall([&] { body(adjacency, materials); });
  SafeRelease(&adjacency);
  SafeRelease(&materials);
  if (!loaded) mesh->DestroyContent(false);
  return loaded;
}

// Holds the mesh-buffer lock of a mesh for a scope, waiting for it (or only
// trying, with tryLock).
class CMeshBufferLock {
 public:
  explicit CMeshBufferLock(CBaseMesh* mesh, bool tryLock = false)
      : m_mesh(mesh), m_held(mesh->LockMeshBuffers(tryLock)) {
    if (!m_held) throw "Info: Cannot lock the mesh buffer mutex.";
  }
  ~CMeshBufferLock() {
    if (m_held) m_mesh->UnlockMeshBuffers();
  }
  CMeshBufferLock(const CMeshBufferLock&) = delete;
  CMeshBufferLock& operator=(const CMeshBufferLock&) = delete;

 private:
  CBaseMesh* m_mesh;
  bool m_held;
};

// A copy of a material array and its texture pointers (the textures are
// shared, not added to); texture names are copied, NULL stays NULL.
void CopyMaterialsAndTextures(DWORD count, const D3DXMATERIAL* materials, IDirect3DTexture8* const* textures,
                              D3DXMATERIAL*& outMaterials, IDirect3DTexture8**& outTextures);

// What a Direct3D or progressive mesh keeps of the tree's skin and material
// objects (its own children's, or its source mesh's). Its skinning cannot do
// without the SkinWeights objects it holds: true when one of them is in
// gone. The Material objects only name the materials when the mesh is saved:
// those of gone leave their places empty (the mesh keeps its own copy of the
// material, which it draws and saves without a name), and so does the skin
// header, which is then no longer written.
bool HoldsSkinWeightsOf(const CTypedPtrArray<CPtrArray, CSkinWeights*>& weights,
                        const CTypedPtrMap<CMapWordToPtr, WORD, CSkinWeights*>& bones,
                        const CTypedPtrMap<CMapWordToPtr, WORD, CSkinWeights*>& skinnedBones,
                        const CDataObjectSet& gone);
void LetGoOfMeshObjects(CTypedPtrArray<CPtrArray, CMaterial*>& materials, CSkinMeshHeader*& header,
                        const CDataObjectSet& gone);
// The mesh notes every object it points to (its own or its source's), so
// that a deletion of one of them asks it (CXFileDataObject::NotePointerHold).
void NoteMeshObjects(CXFileDataObject* mesh, const CTypedPtrArray<CPtrArray, CMaterial*>& materials,
                     const CTypedPtrArray<CPtrArray, CSkinWeights*>& weights,
                     const CTypedPtrMap<CMapWordToPtr, WORD, CSkinWeights*>& bones,
                     const CTypedPtrMap<CMapWordToPtr, WORD, CSkinWeights*>& skinnedBones,
                     const CSkinMeshHeader* header);

// A buffer holding a copy of the bone combinations with their palettes
// (paletteSize bone ids each) behind the records; throws on failure.
ID3DXBuffer* CopyBoneCombinations(DWORD count, const D3DXBONECOMBINATION* combinations, DWORD paletteSize);

// The skin weights and the bone map of a skinned mesh copied into another
// mesh's (the objects are shared, not copied).
void CopySkinWeightsAndBones(CTypedPtrArray<CPtrArray, CSkinWeights*>& weights,
                             CTypedPtrMap<CMapWordToPtr, WORD, CSkinWeights*>& bones,
                             CTypedPtrArray<CPtrArray, CSkinWeights*>& outWeights,
                             CTypedPtrMap<CMapWordToPtr, WORD, CSkinWeights*>& outBones);

// The skinning steps that the Direct3D mesh and the progressive mesh share
// (dxmesh_skin.cpp, dxmesh_skindata.cpp); owner is the mesh doing the work.
//
// A skin mesh of mesh's geometry with one bone a SkinWeights entry that
// holds weights, in array order, into out, the bones into map and their
// count into numBones; under owner's lock, nothing for a deleted owner.
// Throws; a skin mesh already made is left in out for the caller.
void BuildSkinMesh(CBaseMesh* owner, ID3DXMesh* mesh, CTypedPtrArray<CPtrArray, CSkinWeights*>& weights,
                   ID3DXSkinMesh** out, CTypedPtrMap<CMapWordToPtr, WORD, CSkinWeights*>& map, DWORD& numBones);
// The system-memory copy of skin's geometry that the bones pose on the CPU;
// under owner's lock, nothing for a deleted owner. Throws, out released.
void BuildSkinnedMesh(CBaseMesh* owner, ID3DXSkinMesh* skin, ID3DXMesh** out);
// One identity matrix a bone (at least one).
D3DXMATRIX* NewBoneMatrices(INT_PTR count);
// The bounds of mesh in its bones' current pose: under the locks of mesh,
// frame and the mesh buffers (tryLock), each bone's offset × world into
// boneMatrices, skinned posed by skin, its box carried into frame's space
// (world: frame's world transform, NULL for the stored one) and the sphere
// around it. The skin objects are mesh's own members, read once the locks
// are held; nothing without them, or for a deleted mesh or frame. Throws.
void PoseSkinnedBounds(CBaseMesh* mesh, CFrame* frame, D3DXMATRIX* world, bool tryLock,
                       ID3DXSkinMesh* const& skin, ID3DXMesh* const& skinned, D3DXMATRIX* const& boneMatrices,
                       CTypedPtrMap<CMapWordToPtr, WORD, CSkinWeights*>& bones);
// A clone of a blended mesh without its blend values: the same faces,
// attributes and vertex numbering. Throws.
void CloneWithoutBlendValues(ID3DXMesh* mesh, ID3DXMesh** out);
// The same under owner's lock (nothing for a deleted owner), the clone then
// sorted by attribute through sort; a failure releases it and throws.
template <class Sort>
void CloneWithoutBlendValues(CBaseMesh* owner, ID3DXMesh* mesh, ID3DXMesh** out, Sort&& sort) {
  CObjectLock lock(owner, false);
  if (owner->IsDeleted()) return;
  CloneWithoutBlendValues(mesh, out);
  try {
    sort(*out);
  } catch (...) {
    SafeRelease(out);
    throw;
  }
}
