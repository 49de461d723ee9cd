/*
 * Implements the .x animation objects. CAnimationSet lists its Animation children and keeps a
 * clock; each CAnimation takes its frame, key and option children and, for a given time, combines
 * its keys into a transform written to that frame. The set's AnimateTL advances the clock from
 * timeGetTime and then drives every animation's SetTransformTL. The key array and the animation
 * list are guarded by leaf mutexes initialized in Load, and LetGoOf drops pointers to objects
 * being deleted. CAnimationOptions only loads and saves two option words, each 0 or 1.
 */
#include "animation.h"

#include <dx_doc.h>

#include <qorcommon.h>
#include <rmxfguid.h>

#include <cmath>
#include <cstring>

#include "animationkey.h"
#include "basemesh.h"
#include "frame.h"
#include "objectlock.h"

namespace {

// Set and animation locks carry ranks and name and teardown callbacks for lock-order checking; the
// two list locks rank as leaves.
constexpr lockorder::SLockClass kAnimationSetLock{.rank = lockorder::ERank::eAnimationSet,
                                                  .what = "animation set",
                                                  .name = &CXFileDataObject::NameForLockOrder,
                                                  .going = &CXFileDataObject::GoingForLockOrder};
constexpr lockorder::SLockClass kAnimationLock{.rank = lockorder::ERank::eAnimation,
                                               .what = "animation",
                                               .name = &CXFileDataObject::NameForLockOrder,
                                               .going = &CXFileDataObject::GoingForLockOrder};
constexpr lockorder::SLockClass kKeyArrayLock{.rank = lockorder::ERank::eLeaf, .what = "animation's key array"};
constexpr lockorder::SLockClass kAnimationListLock{.rank = lockorder::ERank::eLeaf,
                                                   .what = "animation set's animation list"};

}  // namespace

// ---------------------------------------------------------------------------
// CAnimation

CAnimation::CAnimation() {
  SetLockClass(&kAnimationLock);
  ClearContent();
}

void CAnimation::ClearContent() {
  m_frame = nullptr;
  m_meshCenter = D3DXVECTOR3(0, 0, 0);
}

// The key array is emptied under the same lock that SetTransformTL reads it under; if the base
// teardown fails, ClearContent is skipped and the frame pointer stays.
bool CAnimation::DestroyContent() {
  m_keysLock.Lock();
  m_keys.RemoveAll();
  m_keysLock.Unlock();
  m_options.RemoveAll();
  if (!CXFileDataObject::DestroyContent(false)) return false;
  ClearContent();
  return true;
}

bool CAnimation::Load(IDirectXFileData* data, DWORD size, BYTE* block, char* fileDirectory, CDXThread* thread) {
  if (!CXFileDataObject::Load(data, size, block, fileDirectory, thread)) return false;
  try {
    // The key mutex is initialized only after the base load succeeded; a thrown message from it
    // fails the load.
    m_keysLock.Initialize(&kKeyArrayLock);
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return false;
  }
  return true;
}

// The Animation template carries no data of its own (size 0); its content lies in its children.
HRESULT CAnimation::Save(IDirectXFileSaveObject* saveObject, IDirectXFileData** out, CDXThread*) {
  *out = nullptr;
  try {
    *out = CreateSaveData(saveObject, 0, nullptr, "\nError: IDirectXFileSaveObject::CreateDataObject() failed.");
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return E_FAIL;
  }
  return S_OK;
}

void CAnimation::SetOptionalMembers() {
  CChildObjectList& children = GetChildObjectList();
  // Without children, the current frame, keys and options are kept as they are.
  if (children.IsEmpty()) return;
  m_keysLock.Lock();
  m_keys.RemoveAll();
  m_options.RemoveAll();
  // If several frame children exist the last one wins; keys and options are appended in child
  // order.
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CXFileDataObject* child = children.GetNext(pos)->GetXfileDataObject();
    if (!child) continue;
    if (child->IsAFrame()) {
      m_frame = static_cast<CFrame*>(child);
      NotePointerHold(m_frame);
    }
    else if (child->IsATemplateGUID(&TID_D3DRMAnimationKey))
      m_keys.Add(static_cast<CAnimationKey*>(child));
    else if (child->IsATemplateGUID(&TID_D3DRMAnimationOptions))
      m_options.Add(static_cast<CAnimationOptions*>(child));
  }
  m_keys.FreeExtra();
  m_options.FreeExtra();
  m_keysLock.Unlock();
}

void CAnimation::SetMeshCenterFS(CTypedPtrMap<CMapStringToPtr, CString, CBaseMesh*>& meshesByBoneName) {
  if (!m_frame) return;
  try {
    CBaseMesh* mesh = nullptr;
    // A frame without a name is looked up under the empty string; a missing entry or a null mesh
    // leaves the centre unchanged.
    if (!meshesByBoneName.Lookup(m_frame->GetName() ? m_frame->GetName() : "", mesh) || !mesh) return;
    if (const D3DXVECTOR3* centre = mesh->GetCenterFS()) m_meshCenter = *centre;
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
  }
}

void CAnimation::LetGoOf(const CDataObjectSet& gone) {
  m_keysLock.Lock();
  if (gone.count(m_frame)) m_frame = nullptr;
  // Walking backwards lets RemoveAt shift only elements already visited.
  for (INT_PTR i = m_keys.GetSize(); i-- > 0;)
    if (gone.count(m_keys[i])) m_keys.RemoveAt(i);
  for (INT_PTR i = m_options.GetSize(); i-- > 0;)
    if (gone.count(m_options[i])) m_options.RemoveAt(i);
  m_keysLock.Unlock();
}

DWORD CAnimation::GetAnimationTime() {
  DWORD time = 0;
  // Keys ending at 100 and 250 give 250.
  for (INT_PTR i = 0; i < m_keys.GetSize(); ++i) time = std::max(time, m_keys[i]->GetAnimationTime());
  return time;
}

// The animation (which the set's walk already holds), its frame, then the
// key array; the frame's ancestors are brought up to date once the frame is
// let go, each parent taken before its child, with the animation still held
// so that no deletion takes the frame meanwhile. The keys do not change
// once loaded: the key array's lock, under which a deletion forgets them,
// is all that they need.
void CAnimation::SetTransformTL(float time, bool tryLock) {
  CObjectLock self(this, tryLock);
  CFrame* frame = m_frame;
  if (!frame) return;
  bool climb = false;
  {
    CObjectLock frameLock(frame, tryLock, true);
    // Failures are thrown as messages; the scoped locks release as the exception unwinds.
    if (!frameLock.IsHeld()) throw "\nInfo: Failed to lock the frame.";
    CMutexLock keysLock(m_keysLock, tryLock);
    if (!keysLock.IsHeld()) throw "\nInfo: Failed to lock the animation key array.";
    // Every part starts as identity, so a key type that is absent contributes nothing; among keys
    // of the same type the last in the array wins.
    D3DXMATRIX rotation, scale, position, matrix;
    D3DXMatrixIdentity(&rotation);
    D3DXMatrixIdentity(&scale);
    D3DXMatrixIdentity(&position);
    D3DXMatrixIdentity(&matrix);
    for (INT_PTR i = 0; i < m_keys.GetSize(); ++i) {
      CAnimationKey* key = m_keys[i];
      switch (key->GetKeyType()) {
        case CAnimationKey::eRotationKey:
          rotation = key->GetTransform(time);
          break;
        case CAnimationKey::eScaleKey:
          scale = key->GetTransform(time);
          break;
        case CAnimationKey::ePositionKey:
          position = key->GetTransform(time);
          break;
        case CAnimationKey::eMatrixKey:
          matrix = key->GetTransform(time);
          break;
        default:
          break;
      }
    }
    // Released once the keys are read: the frame update below needs only the frame's lock.
    keysLock.Release();
    // Only the diagonal of the scale matrix and the fourth row of the position matrix are read.
    D3DXVECTOR3 scaling(scale._11, scale._22, scale._33);
    D3DXQUATERNION turn;
    D3DXQuaternionRotationMatrix(&turn, &rotation);
    D3DXVECTOR3 translation(position._41, position._42, position._43);
    m_meshCenter = D3DXVECTOR3(0, 0, 0);
    D3DXMATRIX combined;
    // With centres at the origin and no scaling rotation, combined = scaling × rotation ×
    // translation in D3DX's row-vector order.
    D3DXMatrixTransformation(&combined, &m_meshCenter, nullptr, &scaling, &m_meshCenter, &turn, &translation);
    // The matrix key applies first: a vertex v becomes v × matrix × combined.
    D3DXMATRIX result = matrix * combined;
    frame->SetTransformMatrix(&result, false, CFrame::eReplace, false, tryLock);
    // Read while the frame is still locked; the climb waits until the frame lock is gone because
    // ancestors are locked parent before child.
    climb = frame->IsRenderFrameHierarchyMember();
  }
  if (climb) frame->ComputeAncestorsBoundingObjects(false, false, tryLock);
}

// ---------------------------------------------------------------------------
// CAnimationSet

CAnimationSet::CAnimationSet() : m_animations(10) {
  SetLockClass(&kAnimationSetLock);
  ClearContent();
}

void CAnimationSet::ClearContent() {
  // Defaults: 30 units per second, stopped, time 0.
  m_fps = 30;
  m_state = eStopped;
  m_stamp = 0;
  m_timeAtStamp = 0;
  m_maxTime = 0;
  m_time = 0;
}

bool CAnimationSet::DestroyContent() {
  // Other holders keep the list briefly; teardown waits for it on every
  // thread rather than failing halfway.
  m_listLock.Lock();
  m_animations.RemoveAll();
  m_listLock.Unlock();
  if (!CXFileDataObject::DestroyContent(false)) return false;
  ClearContent();
  return true;
}

bool CAnimationSet::Load(IDirectXFileData* data, DWORD size, BYTE* block, char* fileDirectory, CDXThread* thread) {
  if (!CXFileDataObject::Load(data, size, block, fileDirectory, thread)) return false;
  try {
    m_listLock.Initialize(&kAnimationListLock);
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return false;
  }
  return true;
}

HRESULT CAnimationSet::Save(IDirectXFileSaveObject* saveObject, IDirectXFileData** out, CDXThread*) {
  *out = nullptr;
  try {
    *out = CreateSaveData(saveObject, 0, nullptr, "\nError: IDirectXFileSaveObject::CreateDataObject() failed.");
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return E_FAIL;
  }
  return S_OK;
}

void CAnimationSet::FillAnimationList() {
  CChildObjectList& children = GetChildObjectList();
  // Without children, the list, maximum time and rate stay as they were.
  if (children.IsEmpty()) return;
  m_listLock.Lock();
  m_animations.RemoveAll();
  m_maxTime = 0;
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CXFileDataObject* child = children.GetNext(pos)->GetXfileDataObject();
    // Only Animation children are listed; other children are skipped.
    if (!child || !child->IsATemplateGUID(&TID_D3DRMAnimation)) continue;
    auto* animation = static_cast<CAnimation*>(child);
    m_animations.AddTail(animation);
    m_maxTime = std::max(m_maxTime, animation->GetAnimationTime());
  }
  m_listLock.Unlock();
  // Keys up to 4800 give a rate of 4800, so 500 ms of play advances 2400 units, half the set.
  m_fps = m_maxTime;
}

void CAnimationSet::LetGoOf(const CDataObjectSet& gone) {
  m_listLock.Lock();
  for (POSITION pos = m_animations.GetHeadPosition(); pos;) {
    // current is saved before GetNext moves pos, so removing current leaves pos valid.
    POSITION current = pos;
    if (gone.count(m_animations.GetNext(pos))) m_animations.RemoveAt(current);
  }
  m_listLock.Unlock();
}

void CAnimationSet::Play() {
  // Only a stopped set starts; Play on a playing or paused set does nothing.
  if (m_state != eStopped) return;
  m_state = ePlaying;
  m_stamp = timeGetTime();
  // Playing starts from time 0: the first step that passes 0.1 units replaces m_time with elapsed
  // + 0.
  m_timeAtStamp = 0;
}

// Stop keeps the current time; the next Play begins again from 0.
void CAnimationSet::Stop() { m_state = eStopped; }

void CAnimationSet::Pause() {
  if (m_state == ePlaying) {
    m_state = ePaused;
  } else if (m_state == ePaused) {
    m_state = ePlaying;
    // Resuming restamps to now so the paused interval is not counted; m_timeAtStamp still holds
    // the last step's time.
    m_stamp = timeGetTime();
  }
}

// Wrap(250) with maximum 100 gives 50; std::fmod keeps the sign, so Wrap(-30) gives -30.
float CAnimationSet::Wrap(float t) const { return m_maxTime ? std::fmod(t, static_cast<float>(m_maxTime)) : t; }

void CAnimationSet::SetAnimationTime(float t) {
  m_time = Wrap(t);
  // Stamp and base move together, so a playing set continues from t.
  m_stamp = timeGetTime();
  m_timeAtStamp = m_time;
}

void CAnimationSet::IncreaseAnimationTime(LONG delta) {
  m_time = Wrap(m_time + static_cast<float>(delta));
  // The negated test also catches NaN and infinity, which fail <= 1e15, and resets them to 0.
  if (!(std::fabs(m_time) <= 1e15f)) m_time = 0;
  m_stamp = timeGetTime();
  m_timeAtStamp = m_time;
}

void CAnimationSet::AnimateTL(CDXDoc* document, bool tryLock) {
  if (m_state == ePlaying) {
    DWORD now = timeGetTime();
    // The DWORD subtraction stays right across timeGetTime's wrap; the product is truncated to
    // whole thousandths before dividing: 40 ms at rate 30 gives 1200 / 1000 = 1.2 units.
    float elapsed = static_cast<float>(static_cast<DWORD>((now - m_stamp) * m_fps)) / 1000.0f;
    float unwrapped = elapsed + m_timeAtStamp;
    // Past 1e15 the clock resets to 0 and this call poses nothing.
    if (unwrapped > 1e15f) {
      m_stamp = 0;
      m_timeAtStamp = 0;
      m_time = 0;
      return;
    }
    // Small steps add up: the stamp stays until a tenth of a unit passed.
    if (elapsed < 0.1f) return;
    m_time = Wrap(unwrapped);
    if (document) document->SetAnimationTime(this);
    m_stamp = now;
    // The base keeps the unwrapped sum; only m_time is wrapped.
    m_timeAtStamp = unwrapped;
  }
  // Runs whether or not the set is playing, so a stopped or paused set still poses its animations
  // at m_time.
  for (POSITION pos = m_animations.GetHeadPosition(); pos;) {
    CAnimation* animation = m_animations.GetNext(pos);
    CObjectLock lock(animation, tryLock);
    animation->AnimateTL(m_time, tryLock);
  }
}

// ---------------------------------------------------------------------------
// CAnimationOptions

bool CAnimationOptions::DestroyContent() {
  if (!CXFileDataObject::DestroyContent(false)) return false;
  ClearContent();
  return true;
}

bool CAnimationOptions::Load(IDirectXFileData* data, DWORD size, BYTE* block, char* fileDirectory, CDXThread* thread) {
  if (!CXFileDataObject::Load(data, size, block, fileDirectory, thread)) return false;
  DWORD values[2];
  // The block must hold two DWORDs; memcpy reads them whatever block's alignment.
  if (!block || size < sizeof(values)) return false;
  std::memcpy(values, block, sizeof(values));
  // Each word must be 0 or 1; any other value fails the load and keeps the previous values.
  if (values[0] > 1 || values[1] > 1) {
    DEBUG_TRACE("Error: Wrong animation options.");
    return false;
  }
  m_openClosed = values[0];
  m_positionQuality = values[1];
  return true;
}

HRESULT CAnimationOptions::Save(IDirectXFileSaveObject* saveObject, IDirectXFileData** out, CDXThread*) {
  *out = nullptr;
  // Saved in load order: open/closed first, then position quality.
  DWORD values[2] = {m_openClosed, m_positionQuality};
  try {
    *out = CreateSaveData(saveObject, sizeof(values), values,
                          "\nError: IDirectXFileSaveObject::CreateDataObject() failed.");
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return E_FAIL;
  }
  return S_OK;
}
