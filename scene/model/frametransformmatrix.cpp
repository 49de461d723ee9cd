/*
 * Holds a frame's local transform as a data object, with an option to keep the matrix with z
 * mirrored against the file's convention. Initialize or Load fill the matrix and then create the
 * mutex that LockFrameTransform and UnlockFrameTransform wait for and release. That mutex is
 * separate from the object lock that SetFrameMatrix and GetFrameMatrix take. Save mirrors the
 * matrix back, so the file always receives it in its own convention. Because Load does not reset
 * the object, a mirroring chosen at construction governs how loaded bytes are read.
 */
#include "frametransformmatrix.h"

#include <rmxfguid.h>
#include <tracelog.h>

#include <cstring>

namespace {

// The lock-order class for the transform mutex, ranked as a leaf; TransformLockOrder pairs it with
// this object's mutex on every wait and release.
constexpr lockorder::SLockClass kTransformLock{.rank = lockorder::ERank::eLeaf,
                                               .what = "transform object's transform",
                                               .name = &CXFileDataObject::NameForLockOrder,
                                               .going = &CXFileDataObject::GoingForLockOrder};

}  // namespace

CFrameTransformMatrix::CFrameTransformMatrix() {
  m_transformLock = nullptr;
  m_transformLockValid = false;
  ClearContent();
}

// Delegates first, so ClearContent has already run, and then sets the flag. Initialize resets the
// flag through DestroyContent and takes its own argument instead, while Load keeps the value set
// here.
CFrameTransformMatrix::CFrameTransformMatrix(bool mirrored) : CFrameTransformMatrix() { m_mirrored = mirrored; }

CFrameTransformMatrix::~CFrameTransformMatrix() {
  BeginTeardown();
  DestroyContent(false);
}

void CFrameTransformMatrix::ClearContent() {
  D3DXMatrixIdentity(&m_matrix);
  m_mirrored = false;
  D3DXMatrixIdentity(&m_loadedMatrix);
  m_loaded = false;
  m_transformLock = nullptr;
  m_transformLockValid = false;
  m_lockCount = 0;
}

bool CFrameTransformMatrix::DestroyContent(bool tryLock) {
  CXFileDataObject::DestroyContent(tryLock);
  // The handle is closed before ClearContent nulls it, so a second DestroyContent finds null and
  // closes nothing.
  if (m_transformLock) CloseHandle(m_transformLock);
  ClearContent();
  return true;
}

// Negates exactly the entries that join z to x or y, plus the z translation. For example, a
// translation row (1, 2, 3) becomes (1, 2, -3). _33 is left alone because flipping both its row
// and its column cancels out.
void CFrameTransformMatrix::Mirror(D3DXMATRIX* m) {
  m->_13 = -m->_13;
  m->_23 = -m->_23;
  m->_31 = -m->_31;
  m->_32 = -m->_32;
  m->_43 = -m->_43;
}

void CFrameTransformMatrix::CreateTransformLock() {
  // Load and Initialize may each run more than once, so any earlier mutex is closed before a new
  // one replaces it.
  if (m_transformLock) CloseHandle(m_transformLock);
  m_transformLock = CreateMutexA(nullptr, FALSE, nullptr);
  // When creation fails the flag stays false, and LockFrameTransform and UnlockFrameTransform then
  // do nothing at all.
  m_transformLockValid = m_transformLock != nullptr;
}

HRESULT CFrameTransformMatrix::Initialize(D3DXMATRIX* matrix, bool mirrored, char* name, bool tryLock) {
  DestroyContent(tryLock);
  HRESULT hr = CXFileDataObject::Initialize(name, &TID_D3DRMFrameTransformMatrix, tryLock);
  if (FAILED(hr)) return hr;
  m_matrix = *matrix;
  m_mirrored = mirrored;
  // The argument is taken in the file's convention and stored mirrored; Save mirrors it once more
  // on the way out.
  if (m_mirrored) Mirror(&m_matrix);
  CreateTransformLock();
  return S_OK;
}

void CFrameTransformMatrix::SetFrameMatrix(D3DXMATRIX* matrix, bool tryLock) {
  Lock(tryLock, false);
  // A deleted object ignores the new matrix, while the object lock is still taken and released
  // around the check.
  if (!IsDeleted()) m_matrix = *matrix;
  Unlock();
}

D3DXMATRIX CFrameTransformMatrix::GetFrameMatrix(bool tryLock) {
  D3DXMATRIX matrix;
  D3DXMatrixIdentity(&matrix);
  Lock(tryLock, false);
  if (!IsDeleted()) matrix = m_matrix;
  Unlock();
  return matrix;
}

void CFrameTransformMatrix::LockFrameTransform() {
  if (!m_transformLockValid) return;
  // Waits with no timeout, and counts the hold only once the wait returns; a missing mutex leaves
  // the count unchanged.
  lockorder::WaitForMutex(m_transformLock, INFINITE, TransformLockOrder());
  ++m_lockCount;
}

void CFrameTransformMatrix::UnlockFrameTransform() {
  if (!m_transformLockValid) return;
  --m_lockCount;
  lockorder::ReleaseMutexOf(m_transformLock, TransformLockOrder());
}

lockorder::SLock CFrameTransformMatrix::TransformLockOrder() const {
  return lockorder::SLock{m_transformLock, &kTransformLock, static_cast<const CXFileDataObject*>(this), false};
}

bool CFrameTransformMatrix::Load(IDirectXFileData* data, DWORD size, BYTE* block, char* fileDirectory,
                                 CDXThread* thread) {
  if (!LoadWithBlock(data, size, block, sizeof(D3DXMATRIX), fileDirectory, thread)) return false;
  // The bytes are kept exactly as the file gave them, before any mirroring, so that Save can
  // compare against them.
  std::memcpy(&m_loadedMatrix, block, sizeof(D3DXMATRIX));
  m_matrix = m_loadedMatrix;
  m_loaded = true;
  if (m_mirrored) Mirror(&m_matrix);
  CreateTransformLock();
  return true;
}

HRESULT CFrameTransformMatrix::Save(IDirectXFileSaveObject* saveObject, IDirectXFileData** out, CDXThread*) {
  *out = nullptr;
  // The matrix it holds now, in the file's convention. One read from a file
  // and not changed since writes back exactly the bytes it read.
  D3DXMATRIX block = m_matrix;
  if (m_mirrored) Mirror(&block);
  if (m_loaded && block == m_loadedMatrix) block = m_loadedMatrix;
  try {
    *out = CreateSaveData(
        saveObject, sizeof(block), &block,
        "IDirectXFileSaveObject::CreateDataObject \t\t\t\t\t\t\t\t\t\t\t\tfailed in CFrameTransformMatrix::Save");
  } catch (const char* message) {
    // CreateSaveData reports failure by throwing its message text; the text is traced and becomes
    // E_FAIL.
    DEBUG_TRACE("%s", message);
    return E_FAIL;
  }
  return S_OK;
}
