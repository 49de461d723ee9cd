/*
 * Implements the child data objects of an X-file Mesh: three array parts that share
 * CMeshArrayPart's owned array, the material list and the normals. Each Initialize and Load
 * reports failure by throwing a message inside GuardedCall and returns GuardedCall's bool. New
 * arrays are built in unique_ptr holders and handed over only once every read has succeeded. Each
 * Save writes its template's layout into a CDataBlockWriter, passes it to CreateSaveData and
 * returns S_OK or E_FAIL. A material list keeps its materials as child objects, either copies it
 * owns or references.
 */
#include "meshparts.h"

#include <rmxfguid.h>

#include <cstring>
#include <memory>
#include <utility>

#include "datablock.h"
#include "failureguard.h"
#include "material.h"

namespace {

// Base Initialize needs a name, so a null name becomes the empty literal. The const is cast away
// only to fit the char* parameter.
char* NameOrEmpty(char* name) { return name ? name : const_cast<char*>(""); }

// Copies element by element into a make_unique array, then releases it. The caller owns the result
// and frees it with delete[]. A count of 0 still yields a non-null array.
template <class T>
T* CopyArray(DWORD count, const T* source) {
  auto copy = std::make_unique<T[]>(count);
  for (DWORD i = 0; i < count; ++i) copy[i] = source[i];
  return copy.release();
}

}  // namespace

// ---------------------------------------------------------------------------
// Array parts

template <class Value>
bool CMeshArrayPart<Value>::InitializeArray(DWORD count, const Value* values, char* name, const GUID* guid) {
  // Old content is destroyed first, then the base object is named and typed by guid. values is
  // copied, so the caller keeps its own array.
  return GuardedCall([&] {
    DestroyContent();
    if (FAILED(CXFileDataObject::Initialize(NameOrEmpty(name), guid, false)))
      throw "\nCXFileDataObject::Initialize() failed.";
    SetArray(count, CopyArray(count, values));
  });
}

// ---------------------------------------------------------------------------
// CMeshFaceWraps

bool CMeshFaceWraps::Initialize(DWORD count, CBoolean2d* values, char* name) {
  return InitializeArray(count, values, name, &TID_D3DRMMeshFaceWraps);
}

// Grows by 8 bytes per wrap record on top of the base object's size.
DWORD CMeshFaceWraps::GetDataObjectSize() { return CXFileDataObject::GetDataObjectSize() + 8 * m_count + 64; }

bool CMeshFaceWraps::Load(IDirectXFileData* data, DWORD size, BYTE* block, char* fileDirectory, CDXThread* thread) {
  return GuardedCall([&] {
    if (!CXFileDataObject::Load(data, size, block, fileDirectory, thread)) throw "\nCXFileDataObject::Load() failed.";
    CDataBlockReader reader(block, size);
    const DWORD count = reader.ReadDword();
    // The Boolean template holds a WORD; a block of DWORD flags is read too.
    const bool wordFlags = !block || static_cast<size_t>(size) - 4 != 8 * static_cast<size_t>(count);
    // The block must hold count records of the chosen size before the array is allocated, so an
    // oversized count fails before the allocation.
    reader.Require(count, wordFlags ? 2 * sizeof(WORD) : 2 * sizeof(DWORD));
    // Only the value 1 reads as true; 0, 2 or any other value reads as false.
    auto flag = [&] { return (wordFlags ? reader.ReadWord() : reader.ReadDword()) == 1; };
    auto values = std::make_unique<CBoolean2d[]>(count);
    for (DWORD i = 0; i < count; ++i) {
      values[i].SetU(flag());
      values[i].SetV(flag());
    }
    SetArray(count, values.release());
  });
}

HRESULT CMeshFaceWraps::Save(IDirectXFileSaveObject* saveObject, IDirectXFileData** out, CDXThread*) {
  *out = nullptr;
  const bool saved = GuardedCall([&] {
    // In the layout of the registered Boolean template: one WORD per flag.
    CDataBlockWriter writer(4 * static_cast<size_t>(m_count) + 4);
    writer.Write(m_count);
    for (DWORD i = 0; i < m_count; ++i) {
      writer.Write<WORD>(m_values[i].GetU() ? 1 : 0);
      writer.Write<WORD>(m_values[i].GetV() ? 1 : 0);
    }
    *out = CreateSaveData(saveObject, writer,
                          "IDirectXFileSaveObject::CreateDataObject failed in CMeshFaceWraps::Save");
  });
  // *out was cleared before the guarded work, so on failure the caller gets null along with
  // E_FAIL.
  return saved ? S_OK : E_FAIL;
}

// ---------------------------------------------------------------------------
// CMeshTextureCoords

bool CMeshTextureCoords::Initialize(DWORD count, CCoords2d* coords, char* name) {
  return InitializeArray(count, coords, name, &TID_D3DRMMeshTextureCoords);
}

bool CMeshTextureCoords::Load(IDirectXFileData* data, DWORD size, BYTE* block, char* fileDirectory,
                              CDXThread* thread) {
  return GuardedCall([&] {
    if (!CXFileDataObject::Load(data, size, block, fileDirectory, thread)) throw "\nCXFileDataObject::Load() failed.";
    CDataBlockReader reader(block, size);
    const DWORD count = reader.ReadDword();
    // Two floats, U then V, per coordinate must be present before anything is allocated.
    reader.Require(count, 2 * sizeof(float));
    auto coords = std::make_unique<CCoords2d[]>(count);
    for (DWORD i = 0; i < count; ++i) {
      coords[i].SetU(reader.ReadFloat());
      coords[i].SetV(reader.ReadFloat());
    }
    SetArray(count, coords.release());
  });
}

HRESULT CMeshTextureCoords::Save(IDirectXFileSaveObject* saveObject, IDirectXFileData** out, CDXThread*) {
  *out = nullptr;
  const bool saved = GuardedCall([&] {
    // 8 bytes per coordinate plus the 4-byte count, written in the layout that Load reads.
    CDataBlockWriter writer(8 * static_cast<size_t>(m_count) + 4);
    writer.Write(m_count);
    for (DWORD i = 0; i < m_count; ++i) {
      writer.Write(m_values[i].GetU());
      writer.Write(m_values[i].GetV());
    }
    *out = CreateSaveData(saveObject, writer,
                          "Error: IDirectXFileSaveObject::CreateDataObject failed in CMeshTextureCoords::Save");
  });
  return saved ? S_OK : E_FAIL;
}

// ---------------------------------------------------------------------------
// CMeshVertexColors

bool CMeshVertexColors::Initialize(DWORD count, CIndexedColor* colors, char* name) {
  return InitializeArray(count, colors, name, &TID_D3DRMMeshVertexColors);
}

bool CMeshVertexColors::Load(IDirectXFileData* data, DWORD size, BYTE* block, char* fileDirectory,
                             CDXThread* thread) {
  return GuardedCall([&] {
    if (!CXFileDataObject::Load(data, size, block, fileDirectory, thread)) throw "\nCXFileDataObject::Load() failed.";
    CDataBlockReader reader(block, size);
    const DWORD count = reader.ReadDword();
    // Each entry is 20 bytes: a DWORD vertex index followed by four floats. memcpy reads them
    // whatever the block's alignment.
    const BYTE* value = reader.Take(count, sizeof(DWORD) + 4 * sizeof(float));
    std::unique_ptr<CIndexedColor[]> colors(new CIndexedColor[count]);
    for (DWORD i = 0; i < count; ++i, value += sizeof(DWORD) + 4 * sizeof(float)) {
      DWORD index;
      std::memcpy(&index, value, sizeof index);
      colors[i].SetVertexIndex(index);
      // The four file floats are copied into the colour starting at r, so the colour's r, g, b and
      // a must lie as four consecutive floats in that order.
      std::memcpy(&colors[i].GetVertexColor()->r, value + sizeof index, 4 * sizeof(float));
    }
    SetArray(count, colors.release());
  });
}

HRESULT CMeshVertexColors::Save(IDirectXFileSaveObject* saveObject, IDirectXFileData** out, CDXThread*) {
  *out = nullptr;
  const bool saved = GuardedCall([&] {
    // 20 bytes per entry (an index and four floats) plus the count, matching Load.
    CDataBlockWriter writer(20 * static_cast<size_t>(m_count) + 4);
    writer.Write(m_count);
    for (DWORD i = 0; i < m_count; ++i) {
      writer.Write(m_values[i].GetVertexIndex());
      writer.WriteArray(&m_values[i].GetVertexColor()->r, 4, sizeof(float));
    }
    *out = CreateSaveData(saveObject, writer,
                          "Error: IDirectXFileSaveObject::CreateDataObject failed in CMeshVertexColors::Save");
  });
  return saved ? S_OK : E_FAIL;
}

// ---------------------------------------------------------------------------
// CMeshMaterialList

CMeshMaterialList::CMeshMaterialList() { ClearContent(); }

CMeshMaterialList::~CMeshMaterialList() {
  BeginTeardown();
  DestroyContent();
}

void CMeshMaterialList::ClearContent() {
  m_nMaterials = 0;
  m_nFaceIndexes = 0;
  m_faceIndexes = nullptr;
  m_drawingDefault = false;
}

// The face index array is freed first. The counts are reset only when the base content also goes.
bool CMeshMaterialList::DestroyContent(bool) {
  delete[] m_faceIndexes;
  m_faceIndexes = nullptr;
  if (!CXFileDataObject::DestroyContent(false)) return false;
  ClearContent();
  return true;
}

template <class Add>
bool CMeshMaterialList::InitializeList(DWORD nMaterials, DWORD nFaceIndexes, DWORD* faceIndexes, char* name,
                                       Add addMaterial) {
  // The counts are set before any material is added. A throw from addMaterial leaves a half-built
  // list, which the failure branch below destroys.
  const bool done = GuardedCall([&] {
    DestroyContent();
    if (FAILED(CXFileDataObject::Initialize(NameOrEmpty(name), &TID_D3DRMMeshMaterialList, false)))
      throw "\nCXFileDataObject::Initialize() failed.";
    m_nMaterials = nMaterials;
    m_nFaceIndexes = nFaceIndexes;
    // A null faceIndexes leaves the array null while m_nFaceIndexes keeps its count; Save then
    // writes a 0 for each face.
    if (faceIndexes) m_faceIndexes = CopyArray(nFaceIndexes, faceIndexes);
    for (DWORD i = 0; i < nMaterials; ++i) addMaterial(i);
  });
  if (!done) DestroyContent();
  return done;
}

template <class Make>
void CMeshMaterialList::AddOwnMaterial(Make makeMaterial) {
  // If makeMaterial fails, the unique_ptr frees the material. Ownership passes to the list only
  // through AddOwnedChildObject.
  auto material = std::make_unique<CMaterial>();
  if (!makeMaterial(material.get())) throw "\nMaterial initialization failed.";
  if (!AddOwnedChildObject(std::move(material), false)) throw "\nError: The material list is deleted.";
}

bool CMeshMaterialList::Initialize(DWORD nMaterials, CMaterial* materials, DWORD nFaceIndexes, DWORD* faceIndexes,
                                   char* name, CDXThread* thread) {
  return InitializeList(nMaterials, nFaceIndexes, faceIndexes, name, [&](DWORD i) {
    // Each material becomes a copy the list owns, made from the caller's materials[i].
    AddOwnMaterial([&](CMaterial* material) { return material->Initialize(&materials[i], thread); });
  });
}

bool CMeshMaterialList::Initialize(DWORD nMaterials, D3DXMATERIAL* materials, char** textureNames,
                                   DWORD nFaceIndexes, DWORD* faceIndexes, char* name, char* folder,
                                   CDXThread* thread) {
  return InitializeList(nMaterials, nFaceIndexes, faceIndexes, name, [&](DWORD i) {
    AddOwnMaterial([&](CMaterial* material) {
      // Without textureNames, every material is made with no texture name.
      return material->Initialize(&materials[i], textureNames ? textureNames[i] : nullptr, folder, thread);
    });
  });
}

bool CMeshMaterialList::Initialize(DWORD nMaterials, CMaterial* const* materials, DWORD nFaceIndexes,
                                   DWORD* faceIndexes, char* name) {
  return InitializeList(nMaterials, nFaceIndexes, faceIndexes, name, [&](DWORD i) {
    // Adds references rather than copies. A null entry fails the whole list, which is then
    // destroyed.
    if (!materials[i] || !AddChildObject(eReferenceChild, materials[i], false))
      throw "\nError: The material list cannot refer to its material.";
  });
}

bool CMeshMaterialList::InitializeOneMaterialList(CMaterial* material, char* name, CDXThread* thread) {
  // One face index and no array: it saves as material 0.
  return InitializeList(1, 1, nullptr, name, [&](DWORD) {
    AddOwnMaterial([&](CMaterial* copy) { return copy->Initialize(material, thread); });
  });
}

// The array is later freed with delete[], so it must come from new[]. Any previous array is freed
// first.
void CMeshMaterialList::SetMandatoryMembers(DWORD nMaterials, DWORD nFaceIndexes, DWORD* faceIndexes) {
  delete[] m_faceIndexes;
  m_nMaterials = nMaterials;
  m_nFaceIndexes = nFaceIndexes;
  m_faceIndexes = faceIndexes;
}

CMaterial* CMeshMaterialList::GetNextMaterial(POSITION& pos) {
  return static_cast<CMaterial*>(GetNextChild(pos, &TID_D3DRMMaterial, false, false));
}

std::unique_ptr<CMaterial> CMeshMaterialList::MakeStandInMaterial() {
  auto material = std::make_unique<CMaterial>();
  // Starts from the default material and returns null if that cannot be made.
  if (!material->Initialize()) return nullptr;
  // Saved with the file: other programs draw it opaque, as the faces were
  // meant to be seen.
  material->GetMaterial()->Diffuse.a = 1.0f;
  return material;
}

void CMeshMaterialList::KeepPlaceOf(CChildObject* entry) {
  CXFileDataObject* object = entry->GetXfileDataObject();
  // Acts only on material entries that this list itself holds; any other entry is left alone.
  if (entry->GetHolder() != this || !object || !object->IsATemplateGUID(&TID_D3DRMMaterial)) return;
  std::unique_ptr<CMaterial> standIn = MakeStandInMaterial();
  if (!standIn) return;
  InsertChildObjectBefore(entry, eOwnedChild, standIn.release());
}

DWORD CMeshMaterialList::GetDataObjectSize() {
  // Grows by 4 bytes per face index on top of the base object's size.
  return CXFileDataObject::GetDataObjectSize() + 4 * m_nFaceIndexes + 68;
}

bool CMeshMaterialList::Load(IDirectXFileData* data, DWORD size, BYTE* block, char* fileDirectory,
                             CDXThread* thread) {
  return GuardedCall([&] {
    if (!CXFileDataObject::Load(data, size, block, fileDirectory, thread)) throw "\nCXFileDataObject::Load() failed.";
    CDataBlockReader reader(block, size);
    const DWORD nMaterials = reader.ReadDword();
    const DWORD nFaceIndexes = reader.ReadDword();
    // One DWORD per face index must be present before the array is allocated.
    reader.Require(nFaceIndexes, sizeof(DWORD));
    auto faceIndexes = std::make_unique<DWORD[]>(nFaceIndexes);
    // A face may name a material past the claimed count: the count is the
    // file's word, the Material children that follow are the list's; the
    // loader sets the count from what the faces name and the list holds.
    reader.ReadArray(faceIndexes.get(), nFaceIndexes, sizeof(DWORD));
    // The old array is replaced and both counts are set together, only after the whole block has
    // been read.
    delete[] m_faceIndexes;
    m_faceIndexes = faceIndexes.release();
    m_nMaterials = nMaterials;
    m_nFaceIndexes = nFaceIndexes;
  });
}

HRESULT CMeshMaterialList::Save(IDirectXFileSaveObject* saveObject, IDirectXFileData** out, CDXThread*) {
  *out = nullptr;
  const bool saved = GuardedCall([&] {
    // 8 bytes for the two counts plus 4 per face index.
    CDataBlockWriter writer(4 * static_cast<size_t>(m_nFaceIndexes) + 8);
    writer.Write(m_nMaterials);
    writer.Write(m_nFaceIndexes);
    for (DWORD i = 0; i < m_nFaceIndexes; ++i) writer.Write<DWORD>(m_faceIndexes ? m_faceIndexes[i] : 0);
    *out = CreateSaveData(saveObject, writer,
                          "Error: IDirectXFileSaveObject::CreateDataObject failed in CMeshMaterialList::Save");
  });
  return saved ? S_OK : E_FAIL;
}

// ---------------------------------------------------------------------------
// CMeshNormals

CMeshNormals::CMeshNormals() { ClearContent(); }

CMeshNormals::~CMeshNormals() {
  BeginTeardown();
  DestroyContent();
}

void CMeshNormals::ClearContent() {
  m_nNormals = 0;
  m_normals = nullptr;
  m_nFaceNormals = 0;
  m_records = nullptr;
}

// Both arrays are freed first. The counts are reset only when the base content also goes.
bool CMeshNormals::DestroyContent(bool) {
  delete[] m_normals;
  delete[] m_records;
  m_normals = nullptr;
  m_records = nullptr;
  if (!CXFileDataObject::DestroyContent(false)) return false;
  ClearContent();
  return true;
}

bool CMeshNormals::Initialize(DWORD nNormals, D3DXVECTOR3* normals, DWORD nFaceNormals, CMeshFace* records,
                              char* name) {
  const bool done = GuardedCall([&] {
    DestroyContent();
    if (FAILED(CXFileDataObject::Initialize(NameOrEmpty(name), &TID_D3DRMMeshNormals, false)))
      throw "CXFileDataObject::Initialize() failed";
    m_normals = CopyArray(nNormals, normals);
    m_nNormals = nNormals;
    // Each record is copied deeply through SetMeshFace, so the caller keeps its records. Any
    // failure destroys the partial copy below.
    m_records = new CMeshFace[nFaceNormals];
    m_nFaceNormals = nFaceNormals;
    for (DWORD i = 0; i < nFaceNormals; ++i)
      if (!m_records[i].SetMeshFace(records[i].GetFaceVertexCount(), records[i].GetFaceVertexIndices()))
        throw "\nSetMeshFace() failed";
  });
  if (!done) DestroyContent();
  return done;
}

void CMeshNormals::SetMandatoryMembers(DWORD nNormals, D3DXVECTOR3* normals, DWORD nFaceNormals,
                                       CMeshFace* records) {
  delete[] m_normals;
  delete[] m_records;
  m_nNormals = nNormals;
  m_normals = normals;
  m_nFaceNormals = nFaceNormals;
  m_records = records;
}

DWORD CMeshNormals::GetDataObjectSize() {
  // 12 bytes per normal (three floats), plus whatever each record reports for itself.
  DWORD size = CXFileDataObject::GetDataObjectSize() + 12 * m_nNormals + 72;
  for (DWORD i = 0; i < m_nFaceNormals; ++i) size += m_records[i].GetDataObjectSize();
  return size;
}

bool CMeshNormals::Load(IDirectXFileData* data, DWORD size, BYTE* block, char* fileDirectory, CDXThread* thread) {
  const bool done = GuardedCall([&] {
    if (!CXFileDataObject::Load(data, size, block, fileDirectory, thread)) throw "\nCXFileDataObject::Load() failed.";
    CDataBlockReader reader(block, size);
    const DWORD nNormals = reader.ReadDword();
    // Every normal must be present in the block before the array is allocated.
    reader.Require(nNormals, sizeof(D3DXVECTOR3));
    auto normals = std::make_unique<D3DXVECTOR3[]>(nNormals);
    reader.ReadArray(normals.get(), nNormals, sizeof(D3DXVECTOR3));
    const DWORD nFaceNormals = reader.ReadDword();
    // Each record holds at least its corner count.
    reader.Require(nFaceNormals, sizeof(DWORD));
    std::unique_ptr<CMeshFace[]> records(new CMeshFace[nFaceNormals]);
    // Every corner's index must be below nNormals, so each record names an existing normal.
    ReadMeshFaces(reader, records.get(), nFaceNormals, nNormals,
                  "\nError: A face-normal record has fewer than two corners.",
                  "\nError: A normal index is not below the normal count.");
    // Both arrays are handed over only after every record has passed its checks.
    SetMandatoryMembers(nNormals, normals.release(), nFaceNormals, records.release());
  });
  if (!done) DestroyContent();
  return done;
}

HRESULT CMeshNormals::Save(IDirectXFileSaveObject* saveObject, IDirectXFileData** out, CDXThread*) {
  *out = nullptr;
  const bool saved = GuardedCall([&] {
    // 4 bytes for the normal count, 12 per normal, then the face block including its own count,
    // which is the exact size of what the three writes below produce.
    CDataBlockWriter writer(4 + 12 * static_cast<size_t>(m_nNormals) + MeshFacesBlockSize(m_records, m_nFaceNormals));
    writer.Write(m_nNormals);
    writer.WriteArray(m_normals, m_nNormals, sizeof(D3DXVECTOR3));
    WriteMeshFaces(writer, m_records, m_nFaceNormals);
    *out = CreateSaveData(saveObject, writer,
                          "Error: IDirectXFileSaveObject::CreateDataObject failed in CMeshNormals::Save");
  });
  return saved ? S_OK : E_FAIL;
}
