/*
 * Implements the base mesh: a named data object with a bounding box and sphere, temporary
 * per-material face groups used while building triangle groups, and a Win32 mutex that guards the
 * mesh buffers apart from the object's own lock. Most public methods run their body through
 * GuardedCall and take the object lock first; the bounds getters leave their defaults once the
 * object is deleted. Holds of the buffer mutex are counted in m_meshBufferLocks, so
 * LockMeshBuffers or TryLockMeshBuffers must be paired with UnlockMeshBuffers. Clone and Render do
 * nothing here, returning false and S_OK.
 */
#include "basemesh.h"

#include <appfiles.h>
#include <dx_mutex.h>

#include <memory>

#include "failureguard.h"
#include "objectlock.h"
#include "xfiletemplates.h"

namespace {
const char kCannotLockMeshBuffers[] = "Info: Cannot lock the mesh buffer mutex.";
}

bool IsBaseMeshOfType(CXFileDataObject* object, EBaseMeshType type) {
  // The mesh type is read only after the GUID check shows the object is a base mesh.
  return object->IsATemplateGUID(&GUID_BaseMesh) && static_cast<CBaseMesh*>(object)->GetMeshType() == type;
}

namespace {

constexpr lockorder::SLockClass kMeshBuffersLock{.rank = lockorder::ERank::eMeshBuffers,
                                                 .what = "mesh's buffers",
                                                 .name = &CXFileDataObject::NameForLockOrder,
                                                 .going = &CXFileDataObject::GoingForLockOrder};

}  // namespace

CBaseMesh::CBaseMesh() : m_meshBufferLocks(0) {
  ClearContent();
  // An unnamed mutex; if creation fails, the buffer-lock methods return false instead of waiting
  // on a null handle.
  m_meshBufferMutex = CreateMutexA(nullptr, FALSE, nullptr);
  m_meshBufferMutexValid = m_meshBufferMutex != nullptr;
}

CBaseMesh::~CBaseMesh() {
  BeginTeardown();
  // On the main thread the object's locks are only tried.
  DestroyContent(IsMainThread());
  if (m_meshBufferMutex) {
    m_meshBufferLocks = 0;
    m_meshBufferMutexValid = false;
    CloseHandle(m_meshBufferMutex);
    m_meshBufferMutex = nullptr;
  }
}

void CBaseMesh::ClearContent() {
  m_initialized = false;
  m_faceGroups = nullptr;
  m_boundingBox = nullptr;
  m_boundingSphere = nullptr;
  m_readyForRendering = false;
}

bool CBaseMesh::Clone(CBaseMesh**, char*) { return false; }

HRESULT CBaseMesh::Render(IDirect3DDevice8*, D3DXMATRIX*, int, int, CCameraFrame*, D3DXMATRIX*, CDXDoc*, bool) {
  return S_OK;
}

bool CBaseMesh::Initialize(char* name) {
  return GuardedCall([&] {
    CObjectLock lock(this, false);
    if (!DestroyContent(false)) throw "\nError: DestroyContent() failed.";
    // Without a name the mesh starts as "BaseMesh" and is passed through SetUniqueName.
    CString meshName(name ? name : "BaseMesh");
    if (!name) SetUniqueName(meshName);
    if (FAILED(CXFileDataObject::Initialize(meshName.GetBuffer(0), &GUID_BaseMesh, false)))
      throw "\nError: Initialize() failed.";
    // Bounds start at zero size, so the getters have values before real bounds are set.
    m_boundingBox = new CGBox;
    m_boundingBox->InitializeZeroSize(false);
    m_boundingSphere = new CGSphere;
    m_boundingSphere->InitializeZeroSize();
    m_initialized = true;
  });
}

bool CBaseMesh::DestroyContent(bool tryLock) {
  return GuardedCall([&] {
    CObjectLock lock(this, tryLock);
    m_initialized = false;
    DestroyBaseMeshContent(tryLock);
    delete m_boundingBox;
    delete m_boundingSphere;
    m_boundingBox = nullptr;
    m_boundingSphere = nullptr;
    if (!CXFileDataObject::DestroyContent(tryLock)) throw "\nError: DestroyContent() failed.";
    ClearContent();
  });
}

void CBaseMesh::DestroyBaseMeshContent(bool tryLock) {
  CObjectLock lock(this, tryLock);
  delete[] m_faceGroups;
  m_faceGroups = nullptr;
}

void CBaseMesh::DeleteContent(bool tryLock) {
  // With tryLock a busy lock throws; the catch below releases the lock before rethrowing, so no
  // path leaves it held.
  if (tryLock) {
    if (!Trylock()) throw "Info: Cannot lock the dx file object.";
  } else {
    Lock();
  }
  try {
    // A deleted object is left alone; otherwise the bounds shrink to zero size but stay allocated,
    // unlike DestroyContent, which frees them.
    if (!IsDeleted()) {
      DestroyBaseMeshContent(false);
      if (m_boundingBox) m_boundingBox->InitializeZeroSize(false);
      if (m_boundingSphere) m_boundingSphere->InitializeZeroSize();
      CXFileDataObject::DeleteContent(tryLock);
    }
  } catch (...) {
    Unlock();
    throw;
  }
  Unlock();
}

void CBaseMesh::DeleteContentTL() {
  // This variant never waits for the object lock; it only tries.
  if (!Trylock()) throw "\nInfo: Cannot lock the dx file object.";
  try {
    if (!IsDeleted()) {
      DestroyBaseMeshContent(false);
      if (m_boundingBox) m_boundingBox->InitializeZeroSize(false);
      if (m_boundingSphere) m_boundingSphere->InitializeZeroSize();
      CXFileDataObject::DeleteContentTL();
    }
  } catch (...) {
    Unlock();
    throw;
  }
  Unlock();
}

// ---------------------------------------------------------------------------
// Mesh-buffer lock

bool CBaseMesh::LockMeshBuffers(bool tryLock) {
  CObjectLock lock(this, tryLock);
  if (IsDeleted() || !m_meshBufferMutexValid) return false;
  // As the object's own lock: the main thread only tries, but in the mesh's
  // destruction, which nobody else reaches.
  if (IsMainThread() && !GoingForLockOrder(this)) tryLock = true;
  // With tryLock the wait is 0 ms, otherwise unbounded; the wait is checked against the lock order
  // described by MeshBuffersLockOrder.
  const DWORD result = lockorder::WaitForMutex(m_meshBufferMutex, tryLock ? 0 : INFINITE, MeshBuffersLockOrder());
  if (tryLock && result != WAIT_OBJECT_0) {
    // An abandoned mutex is ours all the same: give it back before failing.
    if (result == WAIT_ABANDONED) lockorder::ReleaseMutexOf(m_meshBufferMutex, MeshBuffersLockOrder());
    throw kCannotLockMeshBuffers;
  }
  // Without tryLock, WAIT_ABANDONED still counts as acquired; any other result returns false
  // without counting a hold.
  if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) return false;
  ++m_meshBufferLocks;
  return true;
}

bool CBaseMesh::TryLockMeshBuffers() {
  // Refuses whenever the counter shows a hold by any thread, without asking the mutex.
  if (!m_meshBufferMutexValid || m_meshBufferLocks != 0) return false;
  const DWORD result = lockorder::WaitForMutex(m_meshBufferMutex, 0, MeshBuffersLockOrder());
  if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) return false;
  ++m_meshBufferLocks;
  return true;
}

lockorder::SLock CBaseMesh::MeshBuffersLockOrder() const {
  return lockorder::SLock{m_meshBufferMutex, &kMeshBuffersLock, static_cast<const CXFileDataObject*>(this), false};
}

void CBaseMesh::UnlockMeshBuffers() {
  if (!m_meshBufferMutexValid) return;
  lockorder::ReleaseMutexOf(m_meshBufferMutex, MeshBuffersLockOrder());
  --m_meshBufferLocks;
}

// ---------------------------------------------------------------------------
// Bounds

D3DXVECTOR3* CBaseMesh::GetCenterFS() {
  D3DXVECTOR3* center = nullptr;
  GuardedCall([&] {
    CObjectLock lock(this, false);
    // The pointer points into the sphere, which DestroyContent frees, so it must not be kept
    // across teardown.
    if (!IsDeleted() && m_boundingSphere) center = m_boundingSphere->GetCenterFS();
  });
  return center;
}

void CBaseMesh::GetCenterWS(D3DXVECTOR3& out, D3DXMATRIX* world, bool tryLock) {
  CObjectLock lock(this, tryLock);
  // out stays untouched when the mesh is deleted or has no sphere.
  if (!IsDeleted() && m_boundingSphere) D3DXVec3TransformCoord(&out, m_boundingSphere->GetCenterFS(), world);
}

float CBaseMesh::GetRadiusFS() {
  float radius = 0;
  GuardedCall([&] {
    CObjectLock lock(this, false);
    if (!IsDeleted() && m_boundingSphere) radius = m_boundingSphere->GetRadiusFS();
  });
  return radius;
}

float CBaseMesh::GetRadiusWS(D3DXMATRIX* world, bool tryLock) {
  CObjectLock lock(this, tryLock);
  if (IsDeleted() || !m_boundingSphere) return 0;
  return m_boundingSphere->GetRadiusWS(world, tryLock);
}

void CBaseMesh::SetBoundingObjects(CGBox& box, CGSphere& sphere) {
  GuardedCall([&] {
    CObjectLock lock(this, false);
    if (IsDeleted()) return;
    // Assigns into the existing objects; after DestroyContent the null pointers are skipped.
    if (m_boundingBox) *m_boundingBox = box;
    if (m_boundingSphere) *m_boundingSphere = sphere;
  });
}

// ---------------------------------------------------------------------------
// Triangle groups

bool CBaseMesh::CreateMaterialTrianglesGroups(CGroupedTrianglesVertexIndices** out, DWORD nFaces, CMeshFace* faces,
                                              DWORD nFaceMaterials, DWORD* faceMaterials, DWORD nMaterials,
                                              CDXThread* thread) {
  return GuardedCall([&] {
    CObjectLock lock(this, false);
    if (IsDeleted()) return;
    // The material numbers come from files: each must name a material, and
    // each face numbered must exist.
    if (nFaceMaterials > nFaces) throw "\nError: More face materials than faces.";
    for (DWORD i = 0; i < nFaceMaterials; ++i)
      if (faceMaterials[i] >= nMaterials) throw "\nError: A face's material index is not below the material count.";
    delete[] m_faceGroups;
    m_faceGroups = new CGroupedFacesIndex[nMaterials];
    // Counts faces per material so each group can be sized, then fills them: faceMaterials {0, 2,
    // 0} with 3 materials gives counts 2, 0, 1, then group 0 holds faces 0 and 2 and group 2 holds
    // face 1.
    for (DWORD i = 0; i < nFaceMaterials; ++i) m_faceGroups[faceMaterials[i]].IncrementMaxFacesCount();
    for (DWORD j = 0; j < nMaterials; ++j)
      if (!m_faceGroups[j].Initialize()) throw "\nError: Initialize() failed.";
    for (DWORD i = 0; i < nFaceMaterials; ++i) m_faceGroups[faceMaterials[i]].AddFaceIndex(i);
    *out = new CGroupedTrianglesVertexIndices[nMaterials];
    for (DWORD j = 0; j < nMaterials; ++j) {
      if (!(*out)[j].Initialize(nFaces, faces, m_faceGroups[j].GetCurrentFacesCount(),
                                m_faceGroups[j].GetArrayFacesIndex(), thread))
        throw "\nError: Initialize() failed.";
      // Each group's face index is freed as soon as its triangles are built.
      m_faceGroups[j].DestroyContent();
    }
    // The face groups are temporary: on success none remain.
    delete[] m_faceGroups;
    m_faceGroups = nullptr;
  });
}

bool CBaseMesh::CreateOneMaterialTrianglesGroup(CGroupedTrianglesVertexIndices** out, DWORD nFaces, CMeshFace* faces,
                                                CDXThread* thread) {
  return GuardedCall([&] {
    CObjectLock lock(this, false);
    if (IsDeleted()) return;
    *out = new CGroupedTrianglesVertexIndices[1];
    // One group covers every face, with no material split.
    if (!(*out)[0].Initialize(nFaces, faces, thread)) throw "\nError: Initialize() failed.";
  });
}
