#include "dxmesh.h"

#include <appfiles.h>
#include <appoptions.h>
#include <dx_thread.h>
#include <dxwindoweddevice.h>
#include <dxmeshwriter.h>
#include <geo_mesh.h>
#include <materialpresets.h>
#include <rmxfguid.h>
#include <tracelog.h>
#include <vectortransforms.h>
#include <xskinexp.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "dxmesh_drawstate.h"
#include "dxmesh_internal.h"
#include "dxtexturemanager.h"
#include "failureguard.h"
#include "material.h"
#include "meshparts.h"
#include "objectlock.h"
#include "savenames.h"
#include "skinweights.h"
#include "texturefile.h"

// With no windowed device this returns null, and callers such as D3DXLoadMeshFromXof are then
// given a null device.
IDirect3DDevice8* DXMeshDevice() { return g_pWindowedDevice ? g_pWindowedDevice->GetD3DDevice() : nullptr; }

// The copy is allocated with new[] and must be freed with delete[]. Copying length + 1 bytes
// carries the terminator, and a null text gives a null copy.
char* DuplicateString(const char* text) {
  if (!text) return nullptr;
  const size_t length = std::strlen(text);
  char* copy = new char[length + 1];
  std::memcpy(copy, text, length + 1);
  return copy;
}

// The first GetName call only asks for the length. The buffer is one byte longer and zero-filled,
// so the name stays terminated whether or not the length counts the terminator. A failure or an
// empty name gives an empty CString.
CString DataObjectName(IDirectXFileData* data) {
  DWORD length = 0;
  if (FAILED(data->GetName(nullptr, &length)) || !length) return CString();
  std::vector<char> name(static_cast<size_t>(length) + 1, '\0');
  if (FAILED(data->GetName(name.data(), &length))) return CString();
  return CString(name.data());
}

// The pointer is taken by reference and set to null at the end, so a second call returns at once.
// Sorting and then std::unique leave each distinct pointer once. For example, names {p, q, p}
// become {p, q}, giving two deletes, and a null name is a harmless delete[].
void DestroyMaterialsArray(D3DXMATERIAL*& materials, DWORD count) {
  if (!materials) return;
  // Materials may share a name: each is freed once.
  std::vector<char*> names;
  for (DWORD i = 0; i < count; ++i) names.push_back(materials[i].pTextureFilename);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (char* name : names) delete[] name;
  delete[] materials;
  materials = nullptr;
}

// ClearContent nulls every owned pointer before anything can try to free it.
CDXMesh::CDXMesh() : m_BoneSkinWeights(10), m_SkinnedBoneSkinWeights(10) { ClearContent(); }

CDXMesh::~CDXMesh() {
  BeginTeardown();
  DestroyContent(false);
}

// Only resets members and frees nothing. On a filled mesh it must follow DestroyDXMeshContent, as
// DestroyContent does.
void CDXMesh::ClearContent() {
  CBaseMesh::ClearContent();
  m_pMesh = nullptr;
  m_dwNumMaterials = 0;
  m_pMaterials = nullptr;
  m_pConvertedMaterials = nullptr;
  m_ppTextures = nullptr;
  m_pAdjacency = nullptr;
  m_dwAttributeTableSize = 0;
  m_pAttributeTable = nullptr;
  m_ppMaterialNames = nullptr;
  m_pSkinMeshHeader = nullptr;
  ClearSkinContent();
  m_bDefaultMaterials = false;
}

// Every array here is sized by m_dwNumMaterials, so all of them are freed before that count is
// zeroed. Moving the reset earlier would leak the names and material arrays.
void CDXMesh::DestroyDXMeshContent() {
  if (m_ppMaterialNames) {
    for (DWORD i = 0; i < m_dwNumMaterials; ++i) delete[] m_ppMaterialNames[i];
    delete[] m_ppMaterialNames;
    m_ppMaterialNames = nullptr;
  }
  DestroyConvertedMaterials();
  delete[] m_pAttributeTable;
  m_pAttributeTable = nullptr;
  m_dwAttributeTableSize = 0;
  SafeRelease(&m_pMesh);
  delete[] m_pAdjacency;
  m_pAdjacency = nullptr;
  delete[] m_ppTextures;  // the textures belong to the texture manager
  m_ppTextures = nullptr;
  DestroyMaterialsArray(m_pMaterials, m_dwNumMaterials);
  m_dwNumMaterials = 0;
  m_MaterialObjects.RemoveAll();
  DestroySkinContent();
  m_SkinWeights.RemoveAll();
  m_pSkinMeshHeader = nullptr;
  m_bDefaultMaterials = false;
}

// The bool argument is ignored. The base class is told instead whether this runs on the main
// thread.
void CDXMesh::DestroyContent(bool) {
  DestroyDXMeshContent();
  CBaseMesh::DestroyContent(IsMainThread());
  ClearContent();
}

// With tryLock set, a lock that cannot be taken throws a string, and without it the call blocks.
// Any exception unlocks before it is rethrown, and the IsDeleted test makes a second call do
// nothing.
void CDXMesh::DeleteContent(bool tryLock) {
  if (tryLock) {
    if (!Trylock()) throw "Info: Cannot lock the CDXMesh object.";
  } else {
    Lock();
  }
  try {
    if (!IsDeleted()) {
      DestroyDXMeshContent();
      CBaseMesh::DeleteContent(tryLock);
    }
  } catch (...) {
    Unlock();
    throw;
  }
  Unlock();
}

// The deleted test runs before the lock is taken, and a failed Trylock throws.
void CDXMesh::DeleteContentTL() {
  if (IsDeletedTL()) return;
  if (!Trylock()) throw "\nInfo: Cannot lock the dx file object.";
  try {
    DestroyDXMeshContent();
    CBaseMesh::DeleteContentTL();
  } catch (...) {
    Unlock();
    throw;
  }
  Unlock();
}

// After this call the mesh owns the pointers, and DestroyDXMeshContent frees them. The box and
// sphere are copied only when they are given and the mesh has its own bounding objects.
void CDXMesh::SetDataMembers(ID3DXMesh* mesh, DWORD numMaterials, D3DXMATERIAL* materials,
                             IDirect3DTexture8** textures, DWORD* adjacency, DWORD attributeTableSize,
                             D3DXATTRIBUTERANGE* attributeTable, CGBox* box, CGSphere* sphere, bool ready) {
  m_pMesh = mesh;
  m_dwNumMaterials = numMaterials;
  m_pMaterials = materials;
  m_ppTextures = textures;
  m_pAdjacency = adjacency;
  m_dwAttributeTableSize = attributeTableSize;
  m_pAttributeTable = attributeTable;
  if (box && GetBoundingBox()) GetBoundingBox()->Initialize(box->GetMinFS(), box->GetMaxFS(), false);
  if (sphere && GetBoundingSphere()) GetBoundingSphere()->Initialize(sphere->GetRadiusFS(), sphere->GetCenterFS());
  SetReadyForRendering(ready);
}

// A missing mesh or bounding box throws inside the guarded call, which then reports false. The
// sphere is derived from the freshly set box.
bool CDXMesh::ComputeBoundingObjects() {
  return GuardedCall([&] {
    CObjectLock lock(this, false);
    if (IsDeleted()) return;
    CMeshBufferLock buffers(this);
    D3DXVECTOR3 min, max, corners[8];
    if (!m_pMesh || !GetBoundingBox() || !ComputeBoundingBoxD3DMesh(m_pMesh, &min, &max, corners))
      throw "\nError: ComputeBoundingBoxD3DMesh() failed in CSimpleShape::CreateBoundingObjects()";
    GetBoundingBox()->Initialize(&min, &max, corners, false);
    GetBoundingBox()->ComputeBoundingSphere(GetBoundingSphere(), false);
  });
}

// A deleted mesh, or one without a D3DX mesh, reports zero faces.
DWORD CDXMesh::GetNumFaces(bool tryLock) {
  CObjectLock lock(this, tryLock);
  return IsDeleted() || !m_pMesh ? 0 : m_pMesh->GetNumFaces();
}

DWORD CDXMesh::GetNumVertices(bool tryLock) {
  CObjectLock lock(this, tryLock);
  return IsDeleted() || !m_pMesh ? 0 : m_pMesh->GetNumVertices();
}

const D3DMATERIAL8& CDXMesh::MaterialOf(DWORD attribId) const {
  return MaterialInList(m_pMaterials, m_dwNumMaterials, attribId);
}

IDirect3DTexture8* CDXMesh::TextureOf(DWORD attribId) const {
  return TextureInList(m_ppTextures, m_dwNumMaterials, attribId);
}

// ---------------------------------------------------------------------------
// Loading and saving

bool CDXMesh::Load(IDirectXFileData* data, DWORD, BYTE*, char* fileDirectory, CDXThread* thread) {
  // Load and LoadOld differ only in the earlierRepair flag passed to LoadFromXof.
  return LoadFromXof(data, fileDirectory, thread, false);
}

bool CDXMesh::LoadOld(IDirectXFileData* data, DWORD, BYTE*, char* fileDirectory, CDXThread* thread) {
  return LoadFromXof(data, fileDirectory, thread, true);
}

// The first buffer handed to the lambda is not used, and the second receives D3DX's material
// buffer.
bool CDXMesh::LoadFromXof(IDirectXFileData* data, char* fileDirectory, CDXThread* thread, bool earlierRepair) {
  return LoadMeshGuarded(this, [&](ID3DXBuffer*&, ID3DXBuffer*& materials) {
    // The name is kept whole, whatever its length.
    const CString name = DataObjectName(data);
    if (!CBaseMesh::Initialize(const_cast<char*>(static_cast<const char*>(name))))
      throw "Error: CBaseMesh::Initialize() failed.";
    // The adjacency comes from the positions below; the file's is not asked for.
    if (FAILED(D3DXLoadMeshFromXof(data, D3DXMESH_SYSTEMMEM, DXMeshDevice(), nullptr, &materials,
                                   &m_dwNumMaterials, &m_pMesh)))
      throw "Error: D3DXLoadMeshFromXof() failed.";
    // A mesh with no faces stops here with no materials. FinishLoad is skipped, so no bounds are
    // computed and it is not marked ready for rendering.
    if (!m_pMesh || m_pMesh->GetNumFaces() == 0) {
      m_dwNumMaterials = 0;
      return;
    }
    // The mesh is optimized before either branch, and the repair branch optimizes again after
    // welding and cleaning.
    if (!MyOptimizeInPlace()) throw "\nMyOptimizeInPlace() failed";
    if (earlierRepair) {
      // Cleaned once when D3DX finds it invalid, welded and cleaned; normals
      // only where the file gave none.
      if (!CleanMesh2()) throw "\nCleanMesh2() failed";
      D3DXWELDEPSILONS epsilons{};
      epsilons.Flags = D3DXWELDEPSILONS_WELDPARTIALMATCHES;
      // m_pAdjacency serves as both input and output adjacency, so the weld updates it in place.
      if (FAILED(D3DXWeldVertices(m_pMesh, &epsilons, m_pAdjacency, m_pAdjacency, nullptr, nullptr)))
        throw "\nError: D3DXWeldVertices() failed.";
      if (!MyCleanMesh(DXMeshDevice())) throw "Error: MyCleanMesh() failed.";
      if (!(m_pMesh->GetFVF() & D3DFVF_NORMAL)) CloneWithNormals();
      if (!MyOptimizeInPlace()) throw "\nMyOptimizeInPlace() failed";
    } else if ((m_pMesh->GetFVF() & D3DFVF_NORMAL) && FAILED(D3DXComputeNormals(m_pMesh, nullptr))) {
      throw "\nD3DXComputeNormals() failed.";
    }
    // The material buffer is read here and must still be alive, so it is released only afterwards.
    if (!CopyMaterialsArray(m_pMaterials, m_ppTextures, m_dwNumMaterials, fileDirectory, materials, thread))
      throw "\nError: CopyMaterialsArray() failed.";
    SafeRelease(&materials);
    FinishLoad(thread);
  });
}

// Only reached with a non-null mesh, and the thread counters read m_pMesh directly.
void CDXMesh::FinishLoad(CDXThread* thread) {
  if (!ComputeBoundingObjects()) throw "Error: InitializeBoundingObjects() failed.";
  if (thread) {
    thread->IncreaseThreadOutputVerticesCount(m_pMesh->GetNumVertices());
    thread->IncreaseThreadOutputTrianglesCount(m_pMesh->GetNumFaces(), 0.0f);
  }
  SetReadyForRendering(true);
}

// The output is nulled first, so a deleted mesh returns S_OK with no data object.
HRESULT CDXMesh::Save(IDirectXFileSaveObject* saveObject, IDirectXFileData** out, CDXThread* thread) {
  *out = nullptr;
  CObjectLock lock(this, false);
  if (IsDeleted()) return S_OK;
  const bool saved = GuardedCall([&] {
    CMeshBufferLock buffers(this);
    const DWORD format = g_appOptions.dwXFileFormat;
    // The name the save gives it, which its references name.
    const CString name = GetSaveName();
    // A mesh without faces holds no D3DX mesh (D3DX makes none of no faces,
    // and the vertices go with it): it goes out as the Mesh of no vertices
    // and no faces that it is, which loads again as it is.
    if (!m_pMesh) {
      // Two zero DWORDs, the vertex count and then the face count.
      DWORD counts[2] = {0, 0};
      if (FAILED(saveObject->CreateDataObject(TID_D3DRMMesh, name.IsEmpty() ? nullptr : static_cast<LPCSTR>(name),
                                              nullptr, sizeof counts, counts, out)))
        throw "Error: IDirectXFileSaveObject::CreateDataObject() failed.";
      return;
    }
    // A skinned mesh goes out without its blend weights, after the skin
    // weights were read back from the blended vertices.
    ID3DXMesh* mesh = m_pMesh;
    ID3DXMesh* nonBlended = nullptr;
    // The destructor releases the non-blended clone on every way out of the lambda, throws
    // included. m_pMesh itself is never released here.
    struct SRelease {
      ID3DXMesh*& mesh;
      ~SRelease() { SafeRelease(&mesh); }
    } releaseNonBlended{nonBlended};
    if (m_dwNumBlendWeights) {
      UpdateSkinWeights();
      CreateNonBlendedMesh(&nonBlended);
      mesh = nonBlended;
    }
    // Reached when CreateNonBlendedMesh left the clone null.
    if (!mesh) throw "\nError: No mesh to save.";
    InitializeConvertedMaterials();
    // A mesh that came without a material list goes out without one: the
    // default list would make other programs draw it translucent.
    const DWORD count = m_bDefaultMaterials ? 0 : m_dwNumMaterials;
    // The stand-ins that it shares with other meshes follow its materials,
    // each as the Material object it is.
    const CSaveNames* names = CSaveNames::GetCurrent();
    const DWORD standIns =
        names ? GetWrittenStandInsCount([&](const CMaterial* standIn) { return names->IsSharedStandIn(standIn); }) : 0;
    // Materials to write with no converted copies to take them from counts as a failed save.
    if (count && !m_pConvertedMaterials) throw "\nD3DXSaveMeshToXofEx() failed.";
    std::vector<D3DXMATERIAL> materials(m_pConvertedMaterials, m_pConvertedMaterials + count);
    for (DWORD i = count; i < count + standIns; ++i) {
      CMaterial* standIn = m_MaterialObjects.GetAt(i);
      CTextureFile* texture = standIn->GetTextureFile();
      materials.push_back({*standIn->GetMaterial(), texture ? texture->GetFileName() : nullptr});
    }
    if (FAILED(D3DXSaveDXMeshToXof2(saveObject, mesh, nullptr, materials.empty() ? nullptr : materials.data(),
                                    static_cast<DWORD>(materials.size()), format, out, &m_MaterialObjects, name, this)))
      throw "\nD3DXSaveMeshToXofEx() failed.";
    if (thread) {
      thread->IncreaseThreadOutputVerticesCount(mesh->GetNumVertices());
      thread->IncreaseThreadOutputTrianglesCount(mesh->GetNumFaces(), 0.0f);
    }
  });
  return saved ? S_OK : E_FAIL;
}

void CDXMesh::DestroyConvertedMaterials() { DestroyMaterialsArray(m_pConvertedMaterials, m_dwNumMaterials); }

// The first loop nulls every name before any copy is made. During the second loop each entry then
// holds null or a copy, which DestroyMaterialsArray can free.
void CDXMesh::InitializeConvertedMaterials() {
  CObjectLock lock(this, false);
  if (IsDeleted()) return;
  DestroyConvertedMaterials();
  if (!m_pMaterials || !m_dwNumMaterials) return;
  // Texture names are written as they were read, in every format, as the
  // TextureFilename objects of X-file meshes are: the file API neither
  // escapes nor unescapes a string, so that a name changed here would change
  // at every save.
  CTextureNameCopies copies;
  m_pConvertedMaterials = new D3DXMATERIAL[m_dwNumMaterials];
  for (DWORD i = 0; i < m_dwNumMaterials; ++i) {
    m_pConvertedMaterials[i].MatD3D = m_pMaterials[i].MatD3D;
    m_pConvertedMaterials[i].pTextureFilename = nullptr;
  }
  for (DWORD i = 0; i < m_dwNumMaterials; ++i)
    m_pConvertedMaterials[i].pTextureFilename = copies.Of(m_pMaterials[i].pTextureFilename);
}

// m_pSkinMeshHeader is replaced only when a header child is found, and otherwise keeps its earlier
// value. When several material lists occur, the last one wins.
void CDXMesh::SetOptionalMembers() {
  GuardedCall([&] {
    CObjectLock lock(this, false);
    if (IsDeleted()) return;
    // Every SkinWeights child is kept, however many there are.
    m_SkinWeights.RemoveAll();
    CChildObjectList& children = GetChildObjectList();
    for (POSITION pos = children.GetHeadPosition(); pos;) {
      CXFileDataObject* child = children.GetNext(pos)->GetXfileDataObject();
      if (!child) continue;
      if (child->IsATemplateGUID(&DXFILEOBJ_XSkinMeshHeader)) {
        m_pSkinMeshHeader = static_cast<CSkinMeshHeader*>(child);
      } else if (child->IsATemplateGUID(&DXFILEOBJ_SkinWeights)) {
        m_SkinWeights.Add(static_cast<CSkinWeights*>(child));
      } else if (child->IsATemplateGUID(&TID_D3DRMMeshMaterialList)) {
        auto* list = static_cast<CMeshMaterialList*>(child);
        m_MaterialObjects.RemoveAll();
        POSITION m = list->GetChildHeadPosition();
        // Deleted materials are skipped, so the index of a later Material object is lowered by one
        // for each deleted one before it.
        for (CMaterial* material = list->GetNextMaterial(m); material; material = list->GetNextMaterial(m))
          if (!material->IsDeleted()) m_MaterialObjects.Add(material);
        m_MaterialObjects.FreeExtra();
      }
    }
    m_SkinWeights.FreeExtra();
    NoteMeshObjects(this, m_MaterialObjects, m_SkinWeights, m_BoneSkinWeights, m_SkinnedBoneSkinWeights,
                    m_pSkinMeshHeader);
  });
}

// Walks the Material objects past the mesh's own materials in order and stops at the first one
// that is null, used by no face range, or not written. For example, with 2 materials and 4
// objects, where object 2 is used and written but object 3 has no faces, the result is 1. Skinned
// meshes, default materials and a missing attribute table give 0.
DWORD CDXMesh::GetWrittenStandInsCount(const std::function<bool(const CMaterial*)>& written) const {
  if (IsSkinned() || m_bDefaultMaterials || !m_pAttributeTable) return 0;
  const D3DXATTRIBUTERANGE* ranges = m_pAttributeTable;
  const D3DXATTRIBUTERANGE* rangesEnd = m_pAttributeTable + m_dwAttributeTableSize;
  DWORD count = 0;
  for (DWORD place = m_dwNumMaterials; place < GetMaterialObjectsCount(); ++place, ++count) {
    const CMaterial* standIn = m_MaterialObjects.GetAt(place);
    const bool named = std::any_of(ranges, rangesEnd, [&](const D3DXATTRIBUTERANGE& range) {
      return range.AttribId == place && range.FaceCount != 0;
    });
    if (!standIn || !named || !written(standIn)) break;
  }
  return count;
}

// The array is replaced wholesale, then each new entry is registered as held.
void CDXMesh::SetMaterialObjects(const CTypedPtrArray<CPtrArray, CMaterial*>& materials) {
  CObjectLock lock(this, false);
  if (IsDeleted()) return;
  m_MaterialObjects.Copy(materials);
  NoteMeshObjects(this, m_MaterialObjects, m_SkinWeights, m_BoneSkinWeights, m_SkinnedBoneSkinWeights,
                  m_pSkinMeshHeader);
}

// Returns true when any skin weights object, held in the list or in either bone map, is in the
// gone set. StillNeeds relies on this, since weights are never nulled by LetGoOf.
bool HoldsSkinWeightsOf(const CTypedPtrArray<CPtrArray, CSkinWeights*>& weights,
                        const CTypedPtrMap<CMapWordToPtr, WORD, CSkinWeights*>& bones,
                        const CTypedPtrMap<CMapWordToPtr, WORD, CSkinWeights*>& skinnedBones,
                        const CDataObjectSet& gone) {
  for (INT_PTR i = 0; i < weights.GetSize(); ++i)
    if (gone.count(weights.GetAt(i))) return true;
  for (const auto* map : {&bones, &skinnedBones}) {
    for (POSITION pos = map->GetStartPosition(); pos;) {
      WORD bone = 0;
      CSkinWeights* held = nullptr;
      map->GetNextAssoc(pos, bone, held);
      if (gone.count(held)) return true;
    }
  }
  return false;
}

void NoteMeshObjects(CXFileDataObject* mesh, const CTypedPtrArray<CPtrArray, CMaterial*>& materials,
                     const CTypedPtrArray<CPtrArray, CSkinWeights*>& weights,
                     const CTypedPtrMap<CMapWordToPtr, WORD, CSkinWeights*>& bones,
                     const CTypedPtrMap<CMapWordToPtr, WORD, CSkinWeights*>& skinnedBones,
                     const CSkinMeshHeader* header) {
  for (INT_PTR i = 0; i < materials.GetSize(); ++i) mesh->NotePointerHold(materials.GetAt(i));
  for (INT_PTR i = 0; i < weights.GetSize(); ++i) mesh->NotePointerHold(weights.GetAt(i));
  for (const auto* map : {&bones, &skinnedBones}) {
    for (POSITION pos = map->GetStartPosition(); pos;) {
      WORD bone = 0;
      CSkinWeights* held = nullptr;
      map->GetNextAssoc(pos, bone, held);
      mesh->NotePointerHold(held);
    }
  }
  mesh->NotePointerHold(header);
}

// Gone materials are set to null rather than removed, so each remaining object keeps its index and
// still matches its attribute id.
void LetGoOfMeshObjects(CTypedPtrArray<CPtrArray, CMaterial*>& materials, CSkinMeshHeader*& header,
                        const CDataObjectSet& gone) {
  for (INT_PTR i = 0; i < materials.GetSize(); ++i)
    if (gone.count(materials.GetAt(i))) materials.SetAt(i, nullptr);
  if (gone.count(header)) header = nullptr;
}

bool CDXMesh::StillNeeds(const CDataObjectSet& gone) const {
  return HoldsSkinWeightsOf(m_SkinWeights, m_BoneSkinWeights, m_SkinnedBoneSkinWeights, gone);
}

void CDXMesh::LetGoOf(const CDataObjectSet& gone) {
  LetGoOfMeshObjects(m_MaterialObjects, m_pSkinMeshHeader, gone);
}

// ---------------------------------------------------------------------------
// Material copies

bool CDXMesh::CopyMaterialsArray(D3DXMATERIAL*& materials, IDirect3DTexture8**& textures, DWORD& count,
                                 char* textureDirectory, ID3DXBuffer* materialBuffer, CDXThread* thread) {
  // Returns without touching the outputs when the mesh is deleted. In every other case the outputs
  // are set anew.
  return GuardedCall([&] {
    CObjectLock lock(this, false);
    if (IsDeleted()) return;
    materials = nullptr;
    textures = nullptr;
    CDXTextureManager* manager = GetTextureManager(thread);
    if (materialBuffer && count) {
      const auto* source = static_cast<const D3DXMATERIAL*>(materialBuffer->GetBufferPointer());
      materials = new D3DXMATERIAL[count]();
      textures = new IDirect3DTexture8*[count]();
      // Materials that share a texture name share its copy and texture.
      CTextureNameCopies copies;
      // The copy pointer serves as the key because equal texture names share one copy. A texture
      // is therefore created once per name, and a failed creation leaves the same null for every
      // material using that name.
      std::unordered_map<const char*, IDirect3DTexture8*> made;
      for (DWORD i = 0; i < count; ++i) {
        materials[i].MatD3D = source[i].MatD3D;
        materials[i].pTextureFilename = copies.Of(source[i].pTextureFilename);
        if (!materials[i].pTextureFilename || !manager) continue;
        auto [texture, added] = made.try_emplace(materials[i].pTextureFilename, nullptr);
        if (added) manager->CreateTextureFromFile(materials[i].pTextureFilename, textureDirectory, &texture->second);
        textures[i] = texture->second;
      }
      m_bDefaultMaterials = false;
    } else {
      // Without a material buffer, one default material with no texture stands in, and
      // m_bDefaultMaterials records this so that Save writes no list.
      count = 1;
      materials = new D3DXMATERIAL[1]();
      materials[0].MatD3D = DefaultMaterial();
      textures = new IDirect3DTexture8*[1]();
      m_bDefaultMaterials = true;
    }
  });
}

bool CDXMesh::InitializeClone(CGeoMesh* target, CFrame* frame, IDirect3DDevice8* device, REDUCTIONOPTIONS* options,
                              CDXThread* thread) {
  return GuardedCall([&] {
    // The Material objects that name the materials go with them, when there
    // is one for each.
    std::vector<CMaterial*> named;
    // Material objects go with the materials only when their counts match. Otherwise null is
    // passed for them.
    if (GetMaterialObjectsCount() == m_dwNumMaterials)
      for (DWORD i = 0; i < m_dwNumMaterials; ++i) named.push_back(m_MaterialObjects[i]);
    if (!target->Initialize2(m_pMesh, m_pAdjacency, m_dwNumMaterials, m_pMaterials, m_ppTextures, GetBoundingBox(),
                             GetBoundingSphere(), frame, GetName(), device, options, thread,
                             named.empty() ? nullptr : named.data()))
      throw "Error: CGeoMesh::Initialize() failed.";
    // A mesh drawn with the default material only is written back without a
    // material list, as it came.
    if (m_bDefaultMaterials) target->SetSourcePartNames(nullptr, nullptr, nullptr);
  });
}
