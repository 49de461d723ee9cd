/*
 * Holds one bone's skin weights and loads and saves them as X file data blocks; also covers the
 * skin mesh header's three word counts. The weights are vertex indices with a weight each, plus
 * the offset matrix. SetInternalMembers links them to their bone frame and mesh, and LetGoOf drops
 * those links when the objects go. PoseBoneMatrix and ComputeBoneBoundingObjects use the links to
 * pose and bound the bone. When a save's names are in use, the bone is written under the name its
 * frame gets.
 */
#include "skinweights.h"

#include <appfiles.h>
#include <appoptions.h>
#include <dx_mutex.h>
#include <dxmesh.h>
#include <xskinexp.h>

#include <cmath>
#include <cstring>

#include "datablock.h"
#include "dxcrackfvf.h"
#include "failureguard.h"
#include "frame.h"
#include "savenames.h"

namespace {

// Gives skin weights objects their rank in the lock order, using the data object's callbacks for
// the name and for whether the object is going.
constexpr lockorder::SLockClass kSkinWeightsLock{.rank = lockorder::ERank::eSkinWeights,
                                                 .what = "skin weights",
                                                 .name = &CXFileDataObject::NameForLockOrder,
                                                 .going = &CXFileDataObject::GoingForLockOrder};

}  // namespace

// ---------------------------------------------------------------------------
// CSkinWeights

CSkinWeights::CSkinWeights() : m_saveName(nullptr), m_boneFrame(nullptr), m_mesh(nullptr) {
  SetLockClass(&kSkinWeightsLock);
  ClearContent();
}

CSkinWeights::~CSkinWeights() {
  BeginTeardown();
  DestroyContent();
}

// Leaves m_boneFrame and m_mesh as they are, so the links from SetInternalMembers survive
// DestroyContent. m_saveName is only nulled here, because DestroyContent frees it first.
void CSkinWeights::ClearContent() {
  m_count = 0;
  std::memset(static_cast<void*>(&m_matOffset), 0, sizeof(m_matOffset));
  m_saveName = nullptr;
  m_boneWorldTransform = nullptr;
  m_boneBox.InitializeZeroSize(IsMainThread());
  m_boneSphere.InitializeZeroSize();
}

bool CSkinWeights::DestroyContent() {
  m_vertexIndices.RemoveAll();
  m_weights.RemoveAll();
  delete[] m_saveName;
  m_saveName = nullptr;
  if (!CXFileDataObject::DestroyContent(false)) return false;
  ClearContent();
  return true;
}

void CSkinWeights::SizeArrays(DWORD size) {
  // The grow step is a third of size: for example, 30 entries grow by 10 when AddWeight goes past
  // them.
  m_vertexIndices.SetSize(size, size / 3);
  m_weights.SetSize(size, size / 3);
}

bool CSkinWeights::Load(IDirectXFileData* data, DWORD size, BYTE* block, char* fileDirectory, CDXThread* thread) {
  return GuardedCall([&] {
    if (!CXFileDataObject::Load(data, size, block, fileDirectory, thread)) throw "\nCXFileDataObject::Load() failed.";
    CDataBlockReader reader(block, size);
    const char* name = reader.ReadString();
    const DWORD count = reader.ReadDword();
    // Checks the block against count entries, each one index and one weight, before any array is
    // sized.
    reader.Require(count, sizeof(DWORD) + sizeof(float));
    m_transformNodeName = name ? name : "";
    m_vertexIndices.RemoveAll();
    m_weights.RemoveAll();
    SizeArrays(count);
    reader.ReadArray(m_vertexIndices.GetData(), count, sizeof(DWORD));
    reader.ReadArray(m_weights.GetData(), count, sizeof(float));
    reader.ReadArray(&m_matOffset, 1, sizeof(D3DXMATRIX));
    m_count = count;
  });
}

HRESULT CSkinWeights::Save(IDirectXFileSaveObject* saveObject, IDirectXFileData** out, CDXThread*) {
  *out = nullptr;
  const bool saved = GuardedCall([&] {
    // The bone is named as its frame is written.
    const CSaveNames* names = CSaveNames::GetCurrent();
    // With names in use, the bone gets the name its frame is written under. Without them, bit 0 of
    // the format option picks the identifier conversion that CSaveNames applies in text files,
    // else the name stays as it is.
    const CString name = names                              ? names->GetFrameName(m_transformNodeName)
                         : (g_appOptions.dwXFileFormat & 1) ? GetDXTemplateName(m_transformNodeName)
                                                            : m_transformNodeName;
    // The block reserves sizeof(char*) for the name, so the characters are kept in m_saveName
    // until the next save or DestroyContent frees them.
    delete[] m_saveName;
    m_saveName = new char[name.GetLength() + 1];
    std::memcpy(m_saveName, static_cast<const char*>(name), name.GetLength() + 1);
    // The pointer, the count, 8 bytes per weight for index and value, then the matrix. For
    // example, 10 weights take sizeof(char*) + 4 + 80 + 64 bytes.
    CDataBlockWriter writer(sizeof(char*) + 4 + 8 * static_cast<size_t>(m_count) + sizeof(D3DXMATRIX));
    writer.Write(static_cast<const char*>(m_saveName));
    writer.Write(m_count);
    writer.WriteArray(m_vertexIndices.GetData(), m_count, sizeof(DWORD));
    writer.WriteArray(m_weights.GetData(), m_count, sizeof(float));
    writer.WriteArray(&m_matOffset, 1, sizeof(D3DXMATRIX));
    *out = CreateSaveData(saveObject, writer,
                          "IDirectXFileSaveObject::CreateDataObject failed.");
  });
  return saved ? S_OK : E_FAIL;
}

void CSkinWeights::Initialize(CSkinWeights& source) {
  try {
    DestroyContent();
    if (FAILED(CXFileDataObject::Initialize(source.GetName(), &DXFILEOBJ_SkinWeights, false)))
      throw "\nError: CXFileDataObject::Initialize() failed.";
    // Copies the data only; the bone frame and mesh links are not taken from source.
    m_transformNodeName = source.m_transformNodeName;
    m_count = source.m_count;
    SizeArrays(m_count);
    std::memcpy(m_vertexIndices.GetData(), source.m_vertexIndices.GetData(), m_count * sizeof(DWORD));
    std::memcpy(m_weights.GetData(), source.m_weights.GetData(), m_count * sizeof(float));
    m_matOffset = source.m_matOffset;
  } catch (...) {
    // A failed copy leaves this object emptied and passes the exception on.
    DestroyContent();
    throw;
  }
}

void CSkinWeights::ResetWeights() {
  const DWORD size = m_count;
  m_vertexIndices.RemoveAll();
  m_weights.RemoveAll();
  // Keeps room for the old count while m_count drops to 0, so AddWeight refills from index 0
  // without growing. Entries past m_count stay stale until ResizeWeights trims them.
  if (size) SizeArrays(size);
  m_count = 0;
}

void CSkinWeights::AddWeight(DWORD vertexIndex, float weight) {
  m_vertexIndices.SetAtGrow(m_count, vertexIndex);
  m_weights.SetAtGrow(m_count, weight);
  ++m_count;
}

void CSkinWeights::ResizeWeights() {
  if (!m_count) return;
  bool allZero = true;
  // A weight counts as zero when it is neither below nor above 0, which holds for NaN too. The
  // scan stops at the first weight that is not zero.
  for (DWORD i = 0; i < m_count && allZero; ++i) allZero = !(m_weights[i] < 0.0f || m_weights[i] > 0.0f);
  // If every weight is zero, the bone moves nothing and its weights are dropped; otherwise the
  // arrays are trimmed to m_count.
  if (allZero)
    ResetWeights();
  else
    SizeArrays(m_count);
}

bool CSkinWeights::ValidateVertexIndices(DWORD vertexCount) const {
  for (DWORD i = 0; i < m_count; ++i)
    if (m_vertexIndices[i] >= vertexCount) return false;
  return true;
}

CString CSkinWeights::MissingVertexText(DWORD vertexCount, const char* meshName) const {
  CString text;
  for (DWORD i = 0; i < m_count; ++i) {
    // Only the first index that is not below vertexCount is reported; when every index is valid
    // the text stays empty.
    if (m_vertexIndices.GetAt(i) < vertexCount) continue;
    text.Format(
        "Error: The skin weights of the bone \"%s\" name the vertex %u, which the mesh \"%s\" does not have (it "
        "has %u vertices).",
        static_cast<LPCSTR>(m_transformNodeName), static_cast<unsigned>(m_vertexIndices.GetAt(i)),
        meshName != nullptr ? meshName : "", static_cast<unsigned>(vertexCount));
    break;
  }
  return text;
}

void CSkinWeights::SetInternalMembers(CFrame* boneFrame, CDXMesh* mesh, D3DXMATRIX* boneWorldTransform) {
  m_boneFrame = boneFrame;
  m_mesh = mesh;
  NotePointerHold(boneFrame);
  NotePointerHold(mesh);
  m_boneWorldTransform = boneWorldTransform;
  // The frame is pointed back at these weights; a null frame gets no link.
  if (boneFrame) boneFrame->SetSkinWeights(this);
}

bool CSkinWeights::PoseBoneMatrix(D3DXMATRIX& matrix) const {
  // Without a bone frame, the offset alone is the pose.
  if (!m_boneFrame) {
    matrix = m_matOffset;
    return true;
  }
  // A deleted frame leaves matrix untouched and reports false.
  if (m_boneFrame->IsDeleted()) return false;
  const D3DXMATRIX boneWorld = m_boneFrame->CopyWorldTransform();
  // The offset comes first and the bone's world transform second, in D3DX row-vector order: a
  // vertex is taken into bone space and then out again with the bone's pose.
  D3DXMatrixMultiply(&matrix, &m_matOffset, &boneWorld);
  return true;
}

void CSkinWeights::LetGoOf(const CDataObjectSet& gone) {
  // When the bone frame goes, its world transform pointer is dropped with it.
  if (gone.count(m_boneFrame)) {
    m_boneFrame = nullptr;
    m_boneWorldTransform = nullptr;
  }
  if (gone.count(m_mesh)) m_mesh = nullptr;
}

void CSkinWeights::ComputeBoneBoundingObjects(ID3DXMesh* mesh) {
  // The bounds are reset first, so no weights, a bad index or a failed lock all leave zero-size
  // bounds.
  m_boneBox.InitializeZeroSize(false);
  m_boneSphere.InitializeZeroSize();
  if (!m_count) return;
  // Indices are checked before the buffer is locked, so a throw here leaves nothing locked.
  if (!mesh || !ValidateVertexIndices(mesh->GetNumVertices()))
    throw "\nError: A skin weight's vertex index is not below the vertex count.";
  BYTE* vertices = nullptr;
  if (FAILED(mesh->LockVertexBuffer(0, &vertices))) throw "\nError: LockVertexBuffer() failed.";
  const DXCrackFVF format(mesh->GetFVF());
  // Reads the position as the vector at the start of the vertex that DXCrackFVF finds for index i.
  auto position = [&](DWORD i) { return reinterpret_cast<const D3DXVECTOR3*>(format.GetVertex(vertices, i)); };
  D3DXVECTOR3 min = *position(m_vertexIndices[0]);
  D3DXVECTOR3 max = min;
  for (DWORD i = 1; i < m_count; ++i) {
    const D3DXVECTOR3* p = position(m_vertexIndices[i]);
    D3DXVec3Minimize(&min, &min, p);
    D3DXVec3Maximize(&max, &max, p);
  }
  mesh->UnlockVertexBuffer();
  m_boneBox.Initialize(&min, &max, false);
  m_boneBox.ComputeBoundingSphere(&m_boneSphere, false);
}

// ---------------------------------------------------------------------------
// CSkinMeshHeader

CSkinMeshHeader::CSkinMeshHeader() { ClearContent(); }

CSkinMeshHeader::~CSkinMeshHeader() {
  BeginTeardown();
  DestroyContent();
}

void CSkinMeshHeader::ClearContent() {
  m_maxSkinWeightsPerVertex = 0;
  m_maxSkinWeightsPerFace = 0;
  m_numBones = 0;
}

bool CSkinMeshHeader::DestroyContent() {
  if (!CXFileDataObject::DestroyContent(false)) return false;
  ClearContent();
  return true;
}

bool CSkinMeshHeader::Load(IDirectXFileData* data, DWORD size, BYTE* block, char* fileDirectory,
                           CDXThread* thread) {
  return GuardedCall([&] {
    if (!CXFileDataObject::Load(data, size, block, fileDirectory, thread)) throw "\nCXFileDataObject::Load() failed.";
    CDataBlockReader reader(block, size);
    // Three words, read in order as the per-vertex maximum, the per-face maximum and the bone
    // count; Save writes them in the same order.
    m_maxSkinWeightsPerVertex = reader.ReadWord();
    m_maxSkinWeightsPerFace = reader.ReadWord();
    m_numBones = reader.ReadWord();
  });
}

HRESULT CSkinMeshHeader::Save(IDirectXFileSaveObject* saveObject, IDirectXFileData** out, CDXThread*) {
  *out = nullptr;
  const bool saved = GuardedCall([&] {
    CDataBlockWriter writer(3 * sizeof(WORD));
    writer.Write(m_maxSkinWeightsPerVertex);
    writer.Write(m_maxSkinWeightsPerFace);
    writer.Write(m_numBones);
    *out = CreateSaveData(saveObject, writer,
                          "IDirectXFileSaveObject::CreateDataObject failed.");
  });
  return saved ? S_OK : E_FAIL;
}
