/*
 * Writes a D3DX mesh into a .x save as a Mesh data object whose nested objects hold its normals,
 * texture coordinates, vertex colours, material list, duplication indices, leftover vertex-format
 * bytes and an optional progressive-mesh block. D3DXSaveDXMeshToXofEx2 does the work. It checks
 * the mesh, locks its three buffers through CMeshBuffers, and writes positions and faces. It then
 * calls the DXMeshAdd helpers in a fixed order and stops at the first failure. Each helper fills a
 * CDataBlockWriter and attaches it to the mesh, mostly through AddPart. The other save functions
 * forward to it with defaults, and D3DXSaveDXMeshToXEx wraps it in a whole file. During a save
 * that has current CSaveNames, material lists and materials may be written as references by name
 * instead of again.
 */
#include "dxmeshwriter.h"

#include <appfiles.h>
#include <fvflayout.h>
#include <rmxfguid.h>
#include <xskinexp.h>

#include <cstring>
#include <memory>
#include <new>
#include <unordered_set>
#include <vector>

#include "datablock.h"
#include "dxcrackfvf.h"
#include "material.h"
#include "savenames.h"
#include "xfiletemplates.h"

namespace {

// Releases a set pointer and nulls it, so a second call on the same variable does nothing.
template <class Interface>
void Release(Interface*& p) {
  if (p) p->Release();
  p = nullptr;
}

// Creates an unnamed data object of the template from the block and adds it
// to parent.
HRESULT AddPart(IDirectXFileSaveObject* saveObject, const GUID& type, CDataBlockWriter& block,
                IDirectXFileData* parent, IDirectXFileData** created = nullptr) {
  IDirectXFileData* data = nullptr;
  HRESULT hr = CreateXFileDataObject(saveObject, type, nullptr, nullptr, block.Block(), &data);
  if (FAILED(hr)) {
    OutputDebugStringA("Failed to create x file data object!");
    return hr;
  }
  hr = parent->AddDataObject(data);
  if (FAILED(hr)) OutputDebugStringA("Failed to add x file data object!");
  // The caller gets data only when it asked for it and the add succeeded, and must release it. In
  // every other case, including a failed add, this reference is released here.
  if (SUCCEEDED(hr) && created) {
    *created = data;
    return hr;
  }
  data->Release();
  return hr;
}

// Reads entry i of a 16- or 32-bit index buffer, widened to DWORD. memcpy puts no alignment
// requirement on the buffer. Example: i=5 reads bytes 20..23 when wide and bytes 10..11 otherwise.
DWORD IndexAt(const BYTE* indices, DWORD i, bool wide) {
  if (wide) {
    DWORD index;
    std::memcpy(&index, indices + 4 * static_cast<size_t>(i), sizeof(index));
    return index;
  }
  WORD index;
  std::memcpy(&index, indices + 2 * static_cast<size_t>(i), sizeof(index));
  return index;
}

// Per face: 3 and its three vertex numbers.
void WriteFaces(CDataBlockWriter& block, ID3DXMesh* mesh, const BYTE* indices) {
  const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
  const DWORD faces = mesh->GetNumFaces();
  // Layout: face count, then for each face 3 and its three indices, so 16 bytes a face. This is
  // the 16 per face in the size estimates below.
  block.Write(faces);
  for (DWORD f = 0; f < faces; ++f) {
    block.Write(DWORD{3});
    for (DWORD k = 0; k < 3; ++k) block.Write(IndexAt(indices, 3 * f + k, wide));
  }
}

// Material colours: diffuse goes with alpha (16 bytes); specular and emissive go without (12 bytes
// each).
void WriteColor(CDataBlockWriter& block, const D3DCOLORVALUE& color, bool alpha) {
  block.Write(color.r);
  block.Write(color.g);
  block.Write(color.b);
  if (alpha) block.Write(color.a);
}

// Texture set 0 of two floats is written as MeshTextureCoords and taken out
// of the rest of the format.
bool HasTextureCoordinates(const DXCrackFVF& fvf) { return fvf.HasTexCoords() && fvf.GetTexCoordSize(0) == 8; }

// Holds the three locks of a mesh's buffers; each is given back once.
class CMeshBuffers {
 public:
  explicit CMeshBuffers(ID3DXMesh* mesh) : m_mesh(mesh) {}
  // Unlocks only the buffers whose pointer is set. UnlockIndices nulls its pointer, so an early
  // unlock is not repeated here.
  ~CMeshBuffers() {
    if (vertices) m_mesh->UnlockVertexBuffer();
    UnlockIndices();
    if (attributes) m_mesh->UnlockAttributeBuffer();
  }
  CMeshBuffers(const CMeshBuffers&) = delete;
  CMeshBuffers& operator=(const CMeshBuffers&) = delete;

  // Locks vertex, index and attribute buffers in that order and stops at the first failure.
  // Whatever was locked by then stays locked until the destructor.
  HRESULT Lock() {
    HRESULT hr = m_mesh->LockVertexBuffer(D3DLOCK_NOSYSLOCK, &vertices);
    if (SUCCEEDED(hr)) hr = m_mesh->LockIndexBuffer(D3DLOCK_NOSYSLOCK, &indices);
    if (SUCCEEDED(hr)) hr = m_mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes);
    return hr;
  }
  // Lets the writer give the index buffer back once faces and normals no longer need it.
  void UnlockIndices() {
    if (indices) m_mesh->UnlockIndexBuffer();
    indices = nullptr;
  }

  BYTE* vertices = nullptr;
  BYTE* indices = nullptr;
  DWORD* attributes = nullptr;

 private:
  ID3DXMesh* m_mesh;
};

// What the writer refuses: no mesh, materials missing for a count, or
// buffers that cannot be read.
HRESULT CheckMesh(ID3DXMesh* mesh, D3DXMATERIAL* materials, DWORD materialCount) {
  // Null materials are accepted only with a count of zero.
  if (!mesh || (!materials && materialCount != 0)) return D3DERR_INVALIDCALL;
  // Write-only vertex or index buffers are refused because the writer reads them back.
  if (mesh->GetOptions() & (D3DXMESH_VB_WRITEONLY | D3DXMESH_IB_WRITEONLY)) return D3DERR_INVALIDCALL;
  return S_OK;
}

}  // namespace

HRESULT DXMeshAddNormals(IDirectXFileSaveObject* saveObject, ID3DXMesh* mesh, const BYTE* vertices,
                         const BYTE* indices, IDirectXFileData* parent) {
  const DXCrackFVF fvf(mesh->GetFVF());
  const DWORD count = mesh->GetNumVertices();
  // Room for the two counts (8), 12 bytes per normal and 16 per face. Example: 100 vertices and 50
  // faces give 1200 + 800 + 8 = 2008 bytes.
  CDataBlockWriter block(12 * static_cast<size_t>(count) + 16 * static_cast<size_t>(mesh->GetNumFaces()) + 8);
  block.Write(count);
  for (DWORD i = 0; i < count; ++i)
    block.WriteArray(fvf.GetNormal(fvf.GetVertex(const_cast<BYTE*>(vertices), i)), 3, sizeof(float));
  // The normal of a corner is the normal of its vertex.
  WriteFaces(block, mesh, indices);
  return AddPart(saveObject, TID_D3DRMMeshNormals, block, parent);
}

HRESULT DXMeshAddTextureCoordinates(IDirectXFileSaveObject* saveObject, ID3DXMesh* mesh, const BYTE* vertices,
                                    IDirectXFileData* parent) {
  const DXCrackFVF fvf(mesh->GetFVF());
  const DWORD count = mesh->GetNumVertices();
  CDataBlockWriter block(8 * static_cast<size_t>(count) + 4);
  block.Write(count);
  // Two floats of texture set 0 per vertex; the writer calls this only when set 0 holds exactly
  // two floats.
  for (DWORD i = 0; i < count; ++i)
    block.WriteArray(fvf.GetTexCoordPointer(fvf.GetVertex(const_cast<BYTE*>(vertices), i)), 2, sizeof(float));
  return AddPart(saveObject, TID_D3DRMMeshTextureCoords, block, parent);
}

HRESULT DXMeshAddVertexColors(IDirectXFileSaveObject* saveObject, ID3DXMesh* mesh, const BYTE* vertices,
                              IDirectXFileData* parent) {
  const DXCrackFVF fvf(mesh->GetFVF());
  const DWORD count = mesh->GetNumVertices();
  const float scale = 1.0f / 255.0f;
  // 20 bytes a vertex: its index and four floats.
  CDataBlockWriter block(20 * static_cast<size_t>(count) + 4);
  block.Write(count);
  for (DWORD i = 0; i < count; ++i) {
    const DWORD argb = fvf.GetDiffuse(fvf.GetVertex(const_cast<BYTE*>(vertices), i));
    block.Write(i);
    // The diffuse value is packed ARGB, so shifts 16, 8, 0, 24 give red, green, blue, then alpha.
    // Example: 0x80FF0000 gives 1, 0, 0 and 128/255 ≈ 0.502.
    for (int shift : {16, 8, 0, 24}) block.Write(static_cast<float>((argb >> shift) & 0xFF) * scale);
  }
  return AddPart(saveObject, TID_D3DRMMeshVertexColors, block, parent);
}

HRESULT DXMeshAddVertexDuplicationIndices(IDirectXFileSaveObject* saveObject, ID3DXMesh* mesh,
                                          const DWORD* adjacency, IDirectXFileData* parent) {
  const DWORD count = mesh->GetNumVertices();
  std::vector<DWORD> representatives;
  try {
    representatives.resize(count);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // Fills in, for each vertex, the vertex that represents it.
  HRESULT hr = mesh->ConvertAdjacencyToPointReps(adjacency, representatives.data());
  if (FAILED(hr)) return hr;
  DWORD own = 0;
  // own counts the vertices that represent themselves.
  for (DWORD i = 0; i < count; ++i) own += representatives[i] == i ? 1 : 0;
  // When every vertex represents itself the object would add nothing, so none is written. Example:
  // reps {0,1,0,3} give own=3, and the block holds 4, 3, 0, 1, 0, 3.
  if (own == count) return S_OK;
  CDataBlockWriter block(4 * static_cast<size_t>(count) + 8);
  block.Write(count);
  block.Write(own);
  block.WriteArray(representatives.data(), count, sizeof(DWORD));
  return AddPart(saveObject, DXFILEOBJ_VertexDuplicationIndices, block, parent);
}

// A null string is stored as an empty one. The new node points at the old head and then becomes
// the head.
SStringList::SStringList(const char* string, SStringList*& chain) : m_string(nullptr), m_next(chain) {
  const size_t length = string ? std::strlen(string) : 0;
  m_string = new char[length + 1];
  if (length) std::memcpy(m_string, string, length);
  m_string[length] = '\0';
  chain = this;
}

SStringList::~SStringList() {
  delete[] m_string;
  // The rest of the chain goes node by node, however long it is.
  while (SStringList* next = m_next) {
    m_next = next->m_next;
    // Cuts the detached node off from the rest, so its own destructor frees only its string and
    // does not walk the chain again.
    next->m_next = nullptr;
    delete next;
  }
}

HRESULT DXMeshAddMaterial(IDirectXFileSaveObject* saveObject, const D3DXMATERIAL* material, SStringList* strings,
                          IDirectXFileData* parent) {
  // Without flags or a material object the material is written unnamed.
  return DXMeshAddMaterial2(saveObject, material, 0, nullptr, strings, parent);
}

HRESULT DXMeshAddMaterial2(IDirectXFileSaveObject* saveObject, const D3DXMATERIAL* material, DWORD flags,
                           CMaterial* materialObject, SStringList*, IDirectXFileData* parent) {
  // 44 bytes: diffuse RGBA 16, power 4, specular RGB 12, emissive RGB 12.
  CDataBlockWriter block(44);
  WriteColor(block, material->MatD3D.Diffuse, true);
  block.Write(material->MatD3D.Power);
  WriteColor(block, material->MatD3D.Specular, false);
  WriteColor(block, material->MatD3D.Emissive, false);
  CString name;
  // During a save, the name the save gives it.
  const CSaveNames* names = CSaveNames::GetCurrent();
  // A name found in the save's names is used as it is. Otherwise the object's own name is used,
  // turned into an identifier for text saves. With neither, the name stays empty and the material
  // is unnamed.
  if (materialObject && !(names && names->Lookup(materialObject, name)) && materialObject->GetName()) {
    name = materialObject->GetName();
    if (flags & DXFILEFORMAT_TEXT) name = GetDXTemplateName(name);
  }
  IDirectXFileData* data = nullptr;
  HRESULT hr = saveObject->CreateDataObject(TID_D3DRMMaterial, name.IsEmpty() ? nullptr : static_cast<LPCSTR>(name),
                                            nullptr, block.GetSize(), block.GetData(), &data);
  if (FAILED(hr)) {
    OutputDebugStringA("Failed to create x file data object!");
    return hr;
  }
  // A texture name is added only when non-empty. If adding it fails, the material is not attached
  // to parent.
  if (material->pTextureFilename && *material->pTextureFilename) {
    CDataBlockWriter texture;
    texture.Write(static_cast<const char*>(material->pTextureFilename));
    hr = AddPart(saveObject, TID_D3DRMTextureFilename, texture, data);
  }
  if (SUCCEEDED(hr)) {
    hr = parent->AddDataObject(data);
    if (FAILED(hr)) OutputDebugStringA("Failed to add x file data object!");
  }
  // Released on every path after creation: on success parent holds the material, on failure
  // nothing does.
  data->Release();
  return hr;
}

HRESULT DXMeshAddFaceMaterials(IDirectXFileSaveObject* saveObject, ID3DXMesh* mesh, const DWORD* attributes,
                               D3DXMATERIAL* materials, DWORD materialCount, SStringList* strings,
                               IDirectXFileData* parent) {
  // No flags, no material objects and no holder: unnamed materials and no sharing.
  return DXMeshAddFaceMaterials2(saveObject, mesh, attributes, materials, materialCount, 0, nullptr, strings, parent);
}

HRESULT DXMeshAddFaceMaterials2(IDirectXFileSaveObject* saveObject, ID3DXMesh* mesh, const DWORD* attributes,
                                D3DXMATERIAL* materials, DWORD materialCount, DWORD flags,
                                const CMaterialArray* materialObjects, SStringList* strings,
                                IDirectXFileData* parent, const CXFileDataObject* holder) {
  // A list that holder shares with other meshes: one of them writes it,
  // under the name the save gives it, and the others name it.
  const CSaveNames* names = holder ? CSaveNames::GetCurrent() : nullptr;
  const CXFileDataObject* shared = names ? names->SharedListOf(holder) : nullptr;
  CString listName;
  // A shared list the save has no name for is written as an ordinary unnamed list of this mesh.
  if (shared && !names->Lookup(shared, listName)) shared = nullptr;
  // Only the mesh whose holder writes the shared list writes it out. Every other mesh adds a
  // reference by the list's name and no materials.
  if (shared && !names->IsWrittenWithin(shared, holder)) {
    const HRESULT named = parent->AddDataReference(listName, nullptr);
    if (FAILED(named)) OutputDebugStringA("Failed to add x file data reference!");
    return named;
  }
  const DWORD faces = mesh->GetNumFaces();
  // Material count, face count, then each face's attribute (its material index).
  CDataBlockWriter block(4 * static_cast<size_t>(faces) + 8);
  block.Write(materialCount);
  block.Write(faces);
  block.WriteArray(attributes, faces, sizeof(DWORD));
  IDirectXFileData* list = nullptr;
  HRESULT hr = S_OK;
  // A shared list is created under its saved name. The unnamed case gets the list back from
  // AddPart so materials can be nested in it.
  if (shared) {
    hr = CreateXFileDataObject(saveObject, TID_D3DRMMeshMaterialList, listName, nullptr, block.Block(), &list);
    if (SUCCEEDED(hr)) {
      hr = parent->AddDataObject(list);
      if (FAILED(hr)) list->Release();
    }
  } else {
    hr = AddPart(saveObject, TID_D3DRMMeshMaterialList, block, parent, &list);
  }
  if (FAILED(hr)) return hr;
  // Each material is written under the name of the Material object of its
  // place when every material has one. A list that lacks materials its faces
  // name holds more: stand-ins for the places past the materials, which are
  // not written (the faces name those places, and a load makes them again).
  const bool named = materialObjects && static_cast<DWORD>(materialObjects->GetSize()) >= materialCount;
  // A material that the save writes elsewhere (on its own, or within the
  // mesh that holds it), or that this list holds twice, is named by a
  // reference: the file holds each material once, and the meshes that
  // shared it share it again when the file is loaded.
  std::unordered_set<const CMaterial*> written;
  // The loop stops at the first failure; the list is still released below.
  for (DWORD i = 0; i < materialCount && SUCCEEDED(hr); ++i) {
    CMaterial* object = named ? materialObjects->GetAt(i) : nullptr;
    CString savedName;
    if (object && names && names->Lookup(object, savedName) &&
        !(names->IsWrittenWithin(object, holder) && written.insert(object).second)) {
      hr = list->AddDataReference(savedName, nullptr);
      if (FAILED(hr)) OutputDebugStringA("Failed to add x file data reference!");
      continue;
    }
    // Even without save names, named materials take the object's own name.
    hr = named ? DXMeshAddMaterial2(saveObject, &materials[i], flags, object, strings, list)
               : DXMeshAddMaterial(saveObject, &materials[i], strings, list);
  }
  list->Release();
  return hr;
}

HRESULT DXMeshAddOtherFVFData(IDirectXFileSaveObject* saveObject, ID3DXMesh* mesh, const BYTE* vertices,
                              IDirectXFileData* parent) {
  const DWORD format = mesh->GetFVF();
  // layout describes the full vertex, which is how vertices are stepped through and read. rest
  // describes only what this object writes.
  const FvfLayout layout = DecodeFvf(format);
  const bool takeFirstSet = HasTextureCoordinates(DXCrackFVF(format));
  // Normals and diffuse colour are written as objects of their own, so they are dropped from the
  // code written here.
  DWORD remaining = format & ~static_cast<DWORD>(D3DFVF_NORMAL | D3DFVF_DIFFUSE);
  if (takeFirstSet) {
    // takeFirstSet implies at least one set, so the subtraction cannot wrap.
    const DWORD sets = ((remaining & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT) - 1;
    // Keeps the low 16 bits with the new set count, and shifts the per-set size fields (two bits
    // per set from bit 16) down by one set. Set 1's size thus becomes set 0's.
    remaining = (remaining & 0xFFFF & ~static_cast<DWORD>(D3DFVF_TEXCOUNT_MASK)) |
                (sets << D3DFVF_TEXCOUNT_SHIFT) | ((remaining >> 18) << 16);
  }
  const FvfLayout rest = DecodeFvf(remaining);
  // A stride of 12 means only the x, y, z floats remain, and those are already in the Mesh object.
  if (rest.stride <= 12) return S_OK;
  const DWORD restSize = rest.stride - 12;
  // The data is written and counted in DWORDs, so a size that is not a multiple of 4 is refused.
  if (restSize % 4 != 0) return D3DERR_INVALIDCALL;

  const DWORD count = mesh->GetNumVertices();
  CDataBlockWriter block(8 + static_cast<size_t>(count) * restSize);
  block.Write(remaining);
  // The DWORD count across all vertices. Example: 10 vertices with restSize 8 give 20.
  block.Write(count * (restSize / 4));
  for (DWORD i = 0; i < count; ++i) {
    const BYTE* vertex = vertices + static_cast<size_t>(i) * layout.stride;
    // What follows the three position floats in the position block: blend
    // values, or the rhw of a transformed position.
    block.WriteArray(vertex + 12, layout.positionSize - 12, 1);
    // The order is position extras, point size, specular, then texture sets. It has to match the
    // order in which the format code in remaining lays them out.
    if (layout.HasPointSize()) block.WriteArray(vertex + layout.pointSize, 4, 1);
    if (layout.HasSpecular()) block.WriteArray(vertex + layout.specular, 4, 1);
    for (UINT set = takeFirstSet ? 1 : 0; set < layout.texCount; ++set)
      block.WriteArray(vertex + layout.texOffset[set], layout.texSize[set], 1);
  }
  return AddPart(saveObject, DXFILEOBJ_FVFData, block, parent);
}

HRESULT D3DXSaveDXMeshToXofEx2(IDirectXFileSaveObject* saveObject, ID3DXMesh* mesh, const DWORD* adjacency,
                               D3DXMATERIAL* materials, DWORD materialCount, DWORD flags, IDirectXFileData** out,
                               const CMaterialArray* materialObjects, const char* name, BYTE* pmBlock,
                               DWORD pmBlockSize, const CXFileDataObject* holder) {
  // out is nulled before any other check, so every failure leaves it null.
  if (!out || !saveObject) return D3DERR_INVALIDCALL;
  *out = nullptr;
  HRESULT hr = CheckMesh(mesh, materials, materialCount);
  if (FAILED(hr)) return hr;

  // The destructor unlocks the buffers on every return below.
  CMeshBuffers buffers(mesh);
  hr = buffers.Lock();
  if (FAILED(hr)) return hr;
  const DXCrackFVF fvf(mesh->GetFVF());
  const DWORD count = mesh->GetNumVertices();

  IDirectXFileData* data = nullptr;
  {
    // The block is scoped so its memory is freed before the helpers run.
    CDataBlockWriter block(12 * static_cast<size_t>(count) + 16 * static_cast<size_t>(mesh->GetNumFaces()) + 8);
    block.Write(count);
    for (DWORD i = 0; i < count; ++i) block.WriteArray(fvf.GetVertex(buffers.vertices, i), 3, sizeof(float));
    WriteFaces(block, mesh, buffers.indices);
    // An empty or null name leaves the Mesh unnamed.
    hr = CreateXFileDataObject(saveObject, TID_D3DRMMesh, name && *name ? name : nullptr, nullptr, block.Block(), &data);
    if (FAILED(hr)) return hr;
  }
  if (fvf.HasNormal()) hr = DXMeshAddNormals(saveObject, mesh, buffers.vertices, buffers.indices, data);
  // Normals were the last user of the index buffer.
  buffers.UnlockIndices();
  if (SUCCEEDED(hr) && HasTextureCoordinates(fvf))
    hr = DXMeshAddTextureCoordinates(saveObject, mesh, buffers.vertices, data);
  if (SUCCEEDED(hr) && fvf.HasDiffuse()) hr = DXMeshAddVertexColors(saveObject, mesh, buffers.vertices, data);
  // The chain of strings that the material helpers are handed: they add
  // nothing to it.
  std::unique_ptr<SStringList> strings;
  if (SUCCEEDED(hr) && materialCount != 0)
    hr = DXMeshAddFaceMaterials2(saveObject, mesh, buffers.attributes, materials, materialCount, flags,
                                 materialObjects, strings.get(), data, holder);
  // Duplication indices are written only when adjacency is given.
  if (SUCCEEDED(hr) && adjacency) hr = DXMeshAddVertexDuplicationIndices(saveObject, mesh, adjacency, data);
  if (SUCCEEDED(hr)) hr = DXMeshAddOtherFVFData(saveObject, mesh, buffers.vertices, data);
  // The progressive-mesh block is copied byte for byte, pmBlockSize bytes.
  if (SUCCEEDED(hr) && pmBlock) {
    CDataBlockWriter block(pmBlockSize);
    block.WriteArray(pmBlock, pmBlockSize, 1);
    hr = AddPart(saveObject, DXFILEOBJ_PMInfo, block, data);
  }
  // On failure the Mesh object and all it holds are released, and out stays null.
  if (FAILED(hr)) {
    data->Release();
    return hr;
  }
  *out = data;
  return hr;
}

HRESULT D3DXSaveDXMeshToXof2(IDirectXFileSaveObject* saveObject, ID3DXMesh* mesh, const DWORD* adjacency,
                             D3DXMATERIAL* materials, DWORD materialCount, DWORD flags, IDirectXFileData** out,
                             const CMaterialArray* materialObjects, const char* name,
                             const CXFileDataObject* holder) {
  return D3DXSaveDXMeshToXofEx2(saveObject, mesh, adjacency, materials, materialCount, flags, out, materialObjects,
                                name, nullptr, 0, holder);
}

HRESULT D3DXSaveDXMeshToXofEx(IDirectXFileSaveObject* saveObject, ID3DXMesh* mesh, const DWORD* adjacency,
                              D3DXMATERIAL* materials, DWORD materialCount, DWORD flags, IDirectXFileData** out,
                              BYTE* pmBlock, DWORD pmBlockSize) {
  // Passes no material objects, name or holder, so the mesh and its materials are unnamed and
  // nothing is shared.
  return D3DXSaveDXMeshToXofEx2(saveObject, mesh, adjacency, materials, materialCount, flags, out, nullptr, nullptr,
                                pmBlock, pmBlockSize);
}

HRESULT D3DXSaveDXMeshToXof(IDirectXFileSaveObject* saveObject, ID3DXMesh* mesh, const DWORD* adjacency,
                            D3DXMATERIAL* materials, DWORD materialCount, DWORD flags, IDirectXFileData** out) {
  return D3DXSaveDXMeshToXofEx(saveObject, mesh, adjacency, materials, materialCount, flags, out, nullptr, 0);
}

HRESULT D3DXSaveDXMeshToXEx(const char* path, ID3DXMesh* mesh, const DWORD* adjacency, D3DXMATERIAL* materials,
                            DWORD materialCount, DWORD format, BYTE* pmBlock, DWORD pmBlockSize) {
  IDirectXFile* file = nullptr;
  IDirectXFileSaveObject* saveObject = nullptr;
  IDirectXFileData* data = nullptr;
  // A refused mesh leaves no file behind.
  HRESULT hr = CheckMesh(mesh, materials, materialCount);
  // Each step runs only if every earlier one succeeded.
  if (SUCCEEDED(hr)) hr = DirectXFileCreate(&file);
  if (SUCCEEDED(hr)) hr = RegisterXFileTemplates(file);
  if (SUCCEEDED(hr)) hr = file->CreateSaveObject(path, format, &saveObject);
  if (SUCCEEDED(hr)) {
    // These two templates are always saved; the three progressive-mesh templates only when pmBlock
    // is given.
    const GUID* meshTemplates[] = {&DXFILEOBJ_VertexDuplicationIndices, &DXFILEOBJ_FVFData};
    hr = saveObject->SaveTemplates(2, meshTemplates);
  }
  if (SUCCEEDED(hr) && pmBlock) {
    const GUID* pmTemplates[] = {&DXFILEOBJ_PMAttributeRange, &DXFILEOBJ_PMVSplitRecord, &DXFILEOBJ_PMInfo};
    hr = saveObject->SaveTemplates(3, pmTemplates);
  }
  if (SUCCEEDED(hr))
    hr = D3DXSaveDXMeshToXofEx(saveObject, mesh, adjacency, materials, materialCount, format, &data, pmBlock,
                               pmBlockSize);
  if (SUCCEEDED(hr)) hr = saveObject->SaveData(data);
  if (saveObject) {
    // Called whenever a save object exists, told whether everything before succeeded. Its own
    // result is returned only when no earlier step failed.
    const HRESULT finished = FinishXFileSave(saveObject, SUCCEEDED(hr));
    if (SUCCEEDED(hr)) hr = finished;
  }
  // Released in the reverse order of creation; any of them may still be null.
  Release(data);
  Release(saveObject);
  Release(file);
  return hr;
}
