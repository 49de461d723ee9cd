// Writing a D3DX mesh as a .x Mesh data object with its normals, texture
// coordinates, vertex colours, material list with materials and texture
// names, vertex duplication indices, the rest of its vertex format and a
// progressive-mesh block.
#pragma once

#include <afxtempl.h>
#include <d3dx8mesh.h>
#include <dxfile.h>

class CMaterial;
class CXFileDataObject;

using CMaterialArray = CTypedPtrArray<CPtrArray, CMaterial*>;

// A singly linked chain of strings. A node owns a copy of its string and the
// rest of the chain: deleting the head frees the whole chain. The mesh
// writers start an empty chain (NULL) and hand it to the material helpers,
// which leave it as it is.
struct SStringList {
  // Pushes a node holding a copy of string at the head of chain.
  SStringList(const char* string, SStringList*& chain);
  ~SStringList();
  SStringList(const SStringList&) = delete;
  SStringList& operator=(const SStringList&) = delete;

  char* m_string;
  SStringList* m_next;
};

// Writes mesh as a Mesh data object named name (NULL: unnamed) and hands it
// to the caller in out, who saves or nests it and releases it. flags: the
// program's save format (bit 0 text): material names are then written as
// identifiers. Materials are named after materialObjects, material i after
// entry i, when it holds an entry for each material (a list that lacks
// materials its faces name holds stand-ins past them), else unnamed. An
// adjacency array (three entries a face) adds VertexDuplicationIndices when
// some vertex stands for another. holder: the scene object that writes the
// mesh; during a save (CSaveNames), a material that the save writes
// elsewhere, or that holder writes already, is written as a reference to
// it, so that a file holds each material once and what meshes share stays
// shared; a material list that the save has holder share with other meshes
// (CSaveNames::SharedListOf) is written within it, under the name the save
// gives the list, when holder writes it, else named by a reference.
HRESULT D3DXSaveDXMeshToXof2(IDirectXFileSaveObject* saveObject, ID3DXMesh* mesh, const DWORD* adjacency,
                             D3DXMATERIAL* materials, DWORD materialCount, DWORD flags, IDirectXFileData** out,
                             const CMaterialArray* materialObjects, const char* name,
                             const CXFileDataObject* holder = nullptr);
// The same with a progressive-mesh block (PMInfo), when pmBlock is given.
HRESULT D3DXSaveDXMeshToXofEx2(IDirectXFileSaveObject* saveObject, ID3DXMesh* mesh, const DWORD* adjacency,
                               D3DXMATERIAL* materials, DWORD materialCount, DWORD flags, IDirectXFileData** out,
                               const CMaterialArray* materialObjects, const char* name, BYTE* pmBlock,
                               DWORD pmBlockSize, const CXFileDataObject* holder = nullptr);
// Without a name and with unnamed materials.
HRESULT D3DXSaveDXMeshToXofEx(IDirectXFileSaveObject* saveObject, ID3DXMesh* mesh, const DWORD* adjacency,
                              D3DXMATERIAL* materials, DWORD materialCount, DWORD flags, IDirectXFileData** out,
                              BYTE* pmBlock, DWORD pmBlockSize);
HRESULT D3DXSaveDXMeshToXof(IDirectXFileSaveObject* saveObject, ID3DXMesh* mesh, const DWORD* adjacency,
                            D3DXMATERIAL* materials, DWORD materialCount, DWORD flags, IDirectXFileData** out);
// One mesh as a whole file in format (DXFILEFORMAT_*).
HRESULT D3DXSaveDXMeshToXEx(const char* path, ID3DXMesh* mesh, const DWORD* adjacency, D3DXMATERIAL* materials,
                            DWORD materialCount, DWORD format, BYTE* pmBlock, DWORD pmBlockSize);

// The parts, each made as an unnamed data object and added to parent.
HRESULT DXMeshAddNormals(IDirectXFileSaveObject* saveObject, ID3DXMesh* mesh, const BYTE* vertices,
                         const BYTE* indices, IDirectXFileData* parent);
HRESULT DXMeshAddTextureCoordinates(IDirectXFileSaveObject* saveObject, ID3DXMesh* mesh, const BYTE* vertices,
                                    IDirectXFileData* parent);
HRESULT DXMeshAddVertexColors(IDirectXFileSaveObject* saveObject, ID3DXMesh* mesh, const BYTE* vertices,
                              IDirectXFileData* parent);
HRESULT DXMeshAddVertexDuplicationIndices(IDirectXFileSaveObject* saveObject, ID3DXMesh* mesh,
                                          const DWORD* adjacency, IDirectXFileData* parent);
HRESULT DXMeshAddFaceMaterials(IDirectXFileSaveObject* saveObject, ID3DXMesh* mesh, const DWORD* attributes,
                               D3DXMATERIAL* materials, DWORD materialCount, SStringList* strings,
                               IDirectXFileData* parent);
HRESULT DXMeshAddFaceMaterials2(IDirectXFileSaveObject* saveObject, ID3DXMesh* mesh, const DWORD* attributes,
                                D3DXMATERIAL* materials, DWORD materialCount, DWORD flags,
                                const CMaterialArray* materialObjects, SStringList* strings,
                                IDirectXFileData* parent, const CXFileDataObject* holder = nullptr);
HRESULT DXMeshAddMaterial(IDirectXFileSaveObject* saveObject, const D3DXMATERIAL* material, SStringList* strings,
                          IDirectXFileData* parent);
HRESULT DXMeshAddMaterial2(IDirectXFileSaveObject* saveObject, const D3DXMATERIAL* material, DWORD flags,
                           CMaterial* materialObject, SStringList* strings, IDirectXFileData* parent);
HRESULT DXMeshAddOtherFVFData(IDirectXFileSaveObject* saveObject, ID3DXMesh* mesh, const BYTE* vertices,
                              IDirectXFileData* parent);
