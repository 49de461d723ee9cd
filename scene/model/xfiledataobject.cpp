#include "xfiledataobject.h"

#include "basemesh.h"
#include "frame.h"
#include <xfiledatalist.h>
#include "datablock.h"

#include <appfiles.h>
#include <appoptions.h>
#include <dx_mutex.h>
#include <dx_thread.h>
#include <dxfile.h>
#include <rmxfguid.h>
#include <tracelog.h>
#include <xfiletemplates.h>
#include <xskinexp.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "garbagelist.h"
#include "objectlock.h"
#include "savenames.h"
#include "skinweights.h"
#include "texturefile.h"
#include "walkstop.h"

namespace {

const char kCannotLock[] = "Info: Cannot lock the dx file object.";
const char kCannotLockNl[] = "\nInfo: Cannot lock the dx file object.";

// What a frame holds: the rank of every data object but frames, sets,
// animations and skin weights.
constexpr lockorder::SLockClass kFrameContentLock{.rank = lockorder::ERank::eFrameContent,
                                                  .what = "data object",
                                                  .name = &CXFileDataObject::NameForLockOrder,
                                                  .going = &CXFileDataObject::GoingForLockOrder};

char* CopyName(const char* name) {
  size_t length = name ? std::strlen(name) : 0;
  char* copy = new char[length + 1];
  if (length) std::memcpy(copy, name, length);
  copy[length] = '\0';
  return copy;
}

// Names of the templates, by GUID, as the tree view and the lock messages
// show them.
struct STemplateName {
  const GUID* guid;
  const char* name;
};

const STemplateName kTemplateNames[] = {
    {&DXFILEOBJ_Patch, "Patch"},
    {&DXFILEOBJ_PatchMesh, "PatchMesh"},
    {&DXFILEOBJ_VertexDuplicationIndices, "VertexDuplicationIndices"},
    {&DXFILEOBJ_XSkinMeshHeader, "XSkinMeshHeader"},
    {&DXFILEOBJ_SkinWeights, "SkinWeights"},
    {&TID_DXFILEHeader, "Header"},
    {&TID_D3DRMFrame, "Frame"},
    {&TID_D3DRMFrameTransformMatrix, "FrameTransformMatrix"},
    {&TID_D3DRMMesh, "Mesh"},
    {&TID_D3DRMMeshFaceWraps, "MeshFaceWraps"},
    {&TID_D3DRMMeshNormals, "MeshNormals"},
    {&TID_D3DRMMeshMaterialList, "MeshMaterialList"},
    {&TID_D3DRMMeshTextureCoords, "MeshTextureCoords"},
    {&TID_D3DRMMaterial, "Material"},
    {&TID_D3DRMTextureFilename, "TextureFilename"},
    {&TID_D3DRMAnimationKey, "AnimationKey"},
    {&TID_D3DRMAnimation, "Animation"},
    {&TID_D3DRMAnimationOptions, "AnimationOptions"},
    {&TID_D3DRMAnimationSet, "AnimationSet"},
    {&GUID_SimpleShape, "SimpleShape"},
    {&GUID_BoundingBox, "BoundingBox"},
    {&GUID_BoundingSphere, "BoundingSphere"},
    {&GUID_NotInitialized, "NotInitialized"},
};

// The shared buffer of the display names.
char g_displayName[1024];

// The referrers of an object are guarded by one of these, chosen by the
// object's address, which is only compared: an entry that names an object
// that has gone finds its lock all the same and learns that it is no longer
// linked. Below every lock, the leaves too, and outside the lock order's
// checker: each is held within one call while a list changes or is read,
// and nothing is taken under it (a visit may duplicate a lock handle, which
// waits for nobody).
constexpr size_t kReferrersLocks = 64;
std::mutex& ReferrersLockOf(const void* object) {
  static std::mutex locks[kReferrersLocks];
  return locks[(reinterpret_cast<uintptr_t>(object) >> 6) % kReferrersLocks];
}
// The pointer holds, both ways, guarded by one leaf of the same kind.
std::mutex g_pointerHoldsLock;
using CReferrersGuard = std::lock_guard<std::mutex>;

const char* NameOf(const CXFileDataObject* object) { return object->GetName() ? object->GetName() : ""; }

}  // namespace

// ---------------------------------------------------------------------------
// CChildObject

CChildObject::CChildObject() { ClearContent(); }

CChildObject::CChildObject(EChildObjectType type, CXFileDataObject* object, CXFileDataObject* parent)
    : m_type(type), m_object(object), m_holder(parent) {
  JoinReferrers();
}

CChildObject::~CChildObject() {
  DestroyContent();
  assert(!m_linked);
}

CChildObject& CChildObject::operator=(const CChildObject& other) {
  LeaveReferrers();
  m_type = other.m_type;
  m_object = other.m_object;
  JoinReferrers();
  return *this;
}

void CChildObject::SetXfileDataObject(CXFileDataObject* object) {
  LeaveReferrers();
  m_object = object;
  JoinReferrers();
}

void CChildObject::JoinReferrers() {
  if (!m_object || m_linked) return;
  CReferrersGuard guard(ReferrersLockOf(m_object));
  if (m_object->m_referrersClosed) return;
  // The owning entry first, so that it is found at once; the rest in no
  // order.
  CChildObject* first = m_object->m_firstReferrer;
  if (first && !first->IsReference() && IsReference()) {
    m_prevReferrer = first;
    m_nextReferrer = first->m_nextReferrer;
    first->m_nextReferrer = this;
  } else {
    m_prevReferrer = nullptr;
    m_nextReferrer = first;
    m_object->m_firstReferrer = this;
  }
  if (m_nextReferrer) m_nextReferrer->m_prevReferrer = this;
  m_linked = true;
}

void CChildObject::LeaveReferrers() {
  if (!m_object) return;
  // The object may have gone: its address picks the lock, and the link,
  // which its teardown clears under that lock, says whether it is there.
  CReferrersGuard guard(ReferrersLockOf(m_object));
  if (!m_linked) return;
  if (m_prevReferrer)
    m_prevReferrer->m_nextReferrer = m_nextReferrer;
  else
    m_object->m_firstReferrer = m_nextReferrer;
  if (m_nextReferrer) m_nextReferrer->m_prevReferrer = m_prevReferrer;
  m_prevReferrer = m_nextReferrer = nullptr;
  m_linked = false;
}

bool CChildObject::IsListed() const {
  if (!m_object) return false;
  CReferrersGuard guard(ReferrersLockOf(m_object));
  return m_linked;
}

void CChildObject::ClearContent() {
  LeaveReferrers();
  m_type = eOwnedChild;
  m_object = nullptr;
}

bool CChildObject::DestroyContent() {
  LeaveReferrers();
  if (m_object && !IsReference()) delete m_object;
  ClearContent();
  return true;
}

void CChildObject::DeleteContent(bool tryLock) {
  if (m_object && !IsReference()) m_object->DeleteContent(tryLock);
}

void CChildObject::DeleteContent() { DeleteContent(false); }

void CChildObject::DeleteContentTL() {
  if (m_object && !IsReference()) m_object->DeleteContentTL();
}

const char* CChildObject::GetObjectTypeName() const {
  if (!m_object) return nullptr;
  switch (m_type) {
    case eOwnedChild:
      return "";
    case eReferenceChild:
      return "(reference)";
    case eBinaryChild:
      return "(binay object)";
  }
  return "unknown object type";
}

char* CChildObject::GetDisplayNameTL(CDXDoc* doc) {
  static char text[1100];
  if (!m_object) return nullptr;
  CString name = m_object->GetDisplayNameTL(doc);
  std::snprintf(text, sizeof(text), "%s %s", (const char*)name, GetObjectTypeName());
  return text;
}

// ---------------------------------------------------------------------------
// CXFileDataObject: life cycle

bool CDataObjectHolder::StillNeeds(const CDataObjectSet&) const { return false; }

CXFileDataObject::CXFileDataObject()
    : m_name(nullptr),
      m_templateGuid(GUID_NotInitialized),
      m_children(10),
      m_lock(nullptr),
      m_lockClass(&kFrameContentLock),
      m_uniqueID(GetNextUniqueID()),
      m_lockValid(false),
      m_deleted(false),
      m_tearingDown(false) {
  ClearContent();
  m_lock = CreateMutexA(nullptr, FALSE, nullptr);
  m_lockValid = m_lock != nullptr;
  // A new object: a deletion whose holders make it under their locks waits
  // for its lock (the lock order's table).
  lockorder::Made(m_lock);
  g_FDOGarbageList.ForgetAddress(this);
}

CXFileDataObject::~CXFileDataObject() {
  BeginTeardown();
  DestroyContent(false);
  // Its teardown took it out of every list, and nothing joined since.
  assert(!m_firstReferrer && !m_holdsOnThis && !m_holdsByThis);
  m_lockValid = false;
  if (m_lock) CloseHandle(m_lock);
  m_lock = nullptr;
}

void* CXFileDataObject::operator new(std::size_t size) { return ::operator new(size); }

void* CXFileDataObject::operator new(std::size_t size, std::align_val_t alignment) {
  return ::operator new(size, alignment);
}

void CXFileDataObject::operator delete(void* memory) noexcept { ::operator delete(memory); }

void CXFileDataObject::operator delete(void* memory, std::align_val_t alignment) noexcept {
  ::operator delete(memory, alignment);
}

void CXFileDataObject::operator delete(CXFileDataObject* object, std::destroying_delete_t) {
  object->BeginTeardown();
  void* whole = dynamic_cast<void*>(object);
  object->~CXFileDataObject();
  ::operator delete(whole);
}

void CXFileDataObject::operator delete(CXFileDataObject* object, std::destroying_delete_t, std::align_val_t alignment) {
  object->BeginTeardown();
  void* whole = dynamic_cast<void*>(object);
  object->~CXFileDataObject();
  ::operator delete(whole, alignment);
}

void CXFileDataObject::BeginTeardown() noexcept {
  if (m_tearingDown) return;
  m_tearingDown = true;
  // A deletion that found this object among the referrers or pointer
  // holders of another may hold it: it is let go before anything goes, and
  // no deletion finds it afterwards. The wait is for a deletion that holds
  // the lock through a single try and never waits while it holds it (but
  // for new objects, which this one is not), so it ends; this thread may
  // hold the locks of the objects above this one meanwhile (their
  // destruction frees this one), which such a deletion only tries.
  LockChildList();
  LeaveReferrers();
  UnlockChildList();
}

// ---------------------------------------------------------------------------
// Referrers

// One object's note that it points to another (NotePointerHold): listed
// among the holds on held (both ways) and those by holder (one way: an
// object points to few), under the pointer holds' lock.
struct CXFileDataObject::SPointerHold {
  CXFileDataObject* holder;
  CXFileDataObject* held;
  SPointerHold* prevOnHeld;
  SPointerHold* nextOnHeld;
  SPointerHold* nextByHolder;
};

std::vector<CChildObject*> CXFileDataObject::GetReferrers() const {
  std::vector<CChildObject*> referrers;
  CReferrersGuard guard(ReferrersLockOf(this));
  for (CChildObject* entry = m_firstReferrer; entry; entry = entry->m_nextReferrer) referrers.push_back(entry);
  return referrers;
}

void CXFileDataObject::VisitReferrers(const std::function<void(CChildObject*)>& visit, bool ownerOnly) const {
  CReferrersGuard guard(ReferrersLockOf(this));
  for (CChildObject* entry = m_firstReferrer; entry; entry = entry->m_nextReferrer) {
    if (ownerOnly && entry->IsReference()) break;
    visit(entry);
    if (ownerOnly) break;
  }
}

CChildObject* CXFileDataObject::GetOwnerEntry() const {
  CReferrersGuard guard(ReferrersLockOf(this));
  return m_firstReferrer && !m_firstReferrer->IsReference() ? m_firstReferrer : nullptr;
}

void CXFileDataObject::VisitPointerHolders(const std::function<void(CXFileDataObject*)>& visit) const {
  CReferrersGuard guard(g_pointerHoldsLock);
  for (SPointerHold* hold = m_holdsOnThis; hold; hold = hold->nextOnHeld) visit(hold->holder);
}

void CXFileDataObject::NotePointerHold(const CXFileDataObject* pointed) {
  if (!pointed || pointed == this) return;
  auto* held = const_cast<CXFileDataObject*>(pointed);
  CReferrersGuard guard(g_pointerHoldsLock);
  if (m_pointerHoldsClosed || held->m_pointerHoldsClosed) return;
  // Noted already? The two lists are read side by side, so that the look
  // costs the shorter: a frame's parent holds a hold of each child, a
  // mesh holds one of each of its materials.
  for (SPointerHold *by = m_holdsByThis, *on = held->m_holdsOnThis; by && on;
       by = by->nextByHolder, on = on->nextOnHeld) {
    if (by->held == held || on->holder == this) return;
  }
  auto* hold = new SPointerHold{this, held, nullptr, held->m_holdsOnThis, m_holdsByThis};
  if (hold->nextOnHeld) hold->nextOnHeld->prevOnHeld = hold;
  held->m_holdsOnThis = hold;
  m_holdsByThis = hold;
}

void CXFileDataObject::LeaveReferrers() {
  for (POSITION pos = m_children.GetHeadPosition(); pos;) m_children.GetNext(pos)->LeaveReferrers();
  {
    CReferrersGuard guard(ReferrersLockOf(this));
    m_referrersClosed = true;
    for (CChildObject* entry = m_firstReferrer; entry;) {
      CChildObject* next = entry->m_nextReferrer;
      entry->m_prevReferrer = entry->m_nextReferrer = nullptr;
      entry->m_linked = false;
      entry = next;
    }
    m_firstReferrer = nullptr;
  }
  CReferrersGuard guard(g_pointerHoldsLock);
  m_pointerHoldsClosed = true;
  // Its holds leave the lists of what they point to, and the holds on it
  // those of their holders.
  while (SPointerHold* hold = m_holdsByThis) {
    m_holdsByThis = hold->nextByHolder;
    if (hold->prevOnHeld)
      hold->prevOnHeld->nextOnHeld = hold->nextOnHeld;
    else
      hold->held->m_holdsOnThis = hold->nextOnHeld;
    if (hold->nextOnHeld) hold->nextOnHeld->prevOnHeld = hold->prevOnHeld;
    delete hold;
  }
  while (SPointerHold* hold = m_holdsOnThis) {
    m_holdsOnThis = hold->nextOnHeld;
    SPointerHold** link = &hold->holder->m_holdsByThis;
    while (*link != hold) link = &(*link)->nextByHolder;
    *link = hold->nextByHolder;
    delete hold;
  }
}

void CXFileDataObject::ClearContent() {
  m_name = nullptr;
  m_templateGuid = GUID_NotInitialized;
}

bool CXFileDataObject::DestroyContent(bool) {
  // Lock(true, false) on the main thread, a wait elsewhere.
  bool locked = Lock(IsMainThread(), false);
  DeleteChildren();
  delete[] m_name;
  ClearContent();
  if (locked) Unlock();
  return true;
}

bool CXFileDataObject::Initialize(CXFileDataObject*, char*) {
  DEBUG_TRACE("\nError:  This member function CXFileDataObject::Initialize() is missing in a derived class.");
  return false;
}

bool CXFileDataObject::InitializeClone(CXFileDataObject**, char*) {
  DEBUG_TRACE("\nError:  This member function CXFileDataObject::InitializeClone() is missing in a derived class.");
  return false;
}

HRESULT CXFileDataObject::Initialize(char* name, const GUID* guid, bool tryLock) {
  Lock(tryLock, false);
  HRESULT hr;
  try {
    hr = SetName(name, tryLock);
    if (SUCCEEDED(hr)) {
      m_templateGuid = guid ? *guid : GUID_NotInitialized;
      m_deleted = false;
    }
  } catch (...) {
    Unlock();
    throw;
  }
  Unlock();
  return hr;
}

DWORD CXFileDataObject::GetDataObjectSize() {
  DWORD size = sizeof(CXFileDataObject);
  if (m_name) size += static_cast<DWORD>(std::strlen(m_name) + 1);
  if (m_templateGuid != GUID_NotInitialized) size += sizeof(GUID);
  return size;
}

DWORD CXFileDataObject::GetMetricsCount() { return 0; }

char** CXFileDataObject::GetMetrics() { return nullptr; }

// ---------------------------------------------------------------------------
// Locking

void CXFileDataObject::LockChildList() {
  if (!m_lockValid) return;
  if (IsMainThread() && !m_tearingDown) {
    Lock(true, false);
    return;
  }
  lockorder::WaitForMutex(m_lock, INFINITE, OrderedLock());
}

bool CXFileDataObject::TryLockChildList() {
  if (!m_lockValid) return false;
  if (!IsMainThread() || m_tearingDown) {
    lockorder::WaitForMutex(m_lock, INFINITE, OrderedLock());
    return true;
  }
  if (TryLockNow()) return true;
  DEBUG_TRACE("\nMain thread cannot lock %s of type %s", m_name ? m_name : "", GetTemplateName());
  return false;
}

bool CXFileDataObject::TryLockNow() {
  if (!m_lockValid) return true;
  const DWORD result = lockorder::WaitForMutex(m_lock, 0, OrderedLock());
  // An abandoned mutex is owned by the caller all the same.
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

void CXFileDataObject::UnlockChildList() {
  if (m_lockValid) lockorder::ReleaseMutexOf(m_lock, OrderedLock());
}

const char* CXFileDataObject::NameForLockOrder(const void* object) {
  return static_cast<const CXFileDataObject*>(object)->GetName();
}

bool CXFileDataObject::GoingForLockOrder(const void* object) {
  return static_cast<const CXFileDataObject*>(object)->m_tearingDown;
}

bool CXFileDataObject::Lock(bool tryLock, bool quiet) {
  if (!tryLock) {
    Lock();
    return true;
  }
  if (Trylock()) return true;
  if (!quiet && !m_tearingDown) {
    DEBUG_TRACE("\nCannot lock %s of type %s", m_name ? m_name : "", GetTemplateName());
    throw kCannotLock;
  }
  return false;
}

void CXFileDataObject::LockChildListHierarchy() {
  if (!IsAFrame()) return;
  LockChildList();
  for (POSITION pos = m_children.GetHeadPosition(); pos;) {
    CChildObject* entry = m_children.GetNext(pos);
    if (entry->GetXfileDataObject()) entry->GetXfileDataObject()->LockChildListHierarchy();
  }
}

void CXFileDataObject::UnlockChildListHierarchy() {
  if (!IsAFrame()) return;
  UnlockChildList();
  for (POSITION pos = m_children.GetHeadPosition(); pos;) {
    CChildObject* entry = m_children.GetNext(pos);
    if (entry->GetXfileDataObject()) entry->GetXfileDataObject()->UnlockChildListHierarchy();
  }
}

// ---------------------------------------------------------------------------
// Identity and names

bool CXFileDataObject::IsATemplateGUID(const GUID* guid) const { return guid && m_templateGuid == *guid; }

bool CXFileDataObject::IsAFrame() const { return m_templateGuid == TID_D3DRMFrame; }

char* CXFileDataObject::GetTemplateName() {
  if (m_templateGuid == GUID_BaseMesh) {
    // The name of the mesh's own kind.
    switch (static_cast<CBaseMesh*>(this)->GetMeshType()) {
      case eBaseMeshTypeGeoMesh:
        return const_cast<char*>("CMesh");
      case eBaseMeshTypeDXMesh:
        return const_cast<char*>("Mesh");
      case eBaseMeshTypeDXPMesh:
        return const_cast<char*>("Progessive mesh");
      default:
        return const_cast<char*>("BaseMesh");
    }
  }
  for (const STemplateName& entry : kTemplateNames)
    if (*entry.guid == m_templateGuid) return const_cast<char*>(entry.name);
  return const_cast<char*>("Unknown");
}

HRESULT CXFileDataObject::SetName(char* name, bool tryLock) {
  Lock(tryLock, false);
  delete[] m_name;
  m_name = CopyName(name);
  Unlock();
  return S_OK;
}

bool CXFileDataObject::IsDeletedTL() {
  if (!Trylock()) throw kCannotLockNl;
  bool deleted = m_deleted;
  Unlock();
  return deleted;
}

char* CXFileDataObject::GetDisplayNameTL(CDXDoc* doc) {
  if (!Trylock()) throw kCannotLockNl;
  try {
    if (!m_deleted) {
      CString detail = m_name ? m_name : "";
      // Skin weights are told apart by the bone that they follow.
      if (auto* weights = dynamic_cast<CSkinWeights*>(this); weights && IsATemplateGUID(&DXFILEOBJ_SkinWeights))
        detail = weights->GetTransformNodeName();
      if (IsATemplateGUID(&TID_D3DRMTextureFilename)) {
        detail = "";
        auto* texture = dynamic_cast<CTextureFile*>(this);
        if (doc && texture) detail = texture->GetTextureStatus(doc);
      }
      if (detail.IsEmpty())
        std::snprintf(g_displayName, sizeof(g_displayName), "%s", GetTemplateName());
      else
        std::snprintf(g_displayName, sizeof(g_displayName), "%s : %s", GetTemplateName(), (const char*)detail);
    }
  } catch (...) {
    Unlock();
    throw;
  }
  Unlock();
  return g_displayName;
}

CString CXFileDataObject::GetSaveName() const {
  const char* name = m_name ? m_name : "";
  if (const CSaveNames* names = CSaveNames::GetCurrent()) {
    CString written;
    return names->Lookup(this, written) ? written : names->MakeFileName(name);
  }
  if (g_appOptions.dwXFileFormat & 1) return GetDXTemplateName(name);
  return CString(name);
}

IDirectXFileData* CXFileDataObject::CreateSaveData(IDirectXFileSaveObject* saveObject, DWORD size, void* block,
                                                   const char* failureMessage) {
  CString name = GetSaveName();
  IDirectXFileData* data = nullptr;
  HRESULT hr = saveObject->CreateDataObject(m_templateGuid, name.IsEmpty() ? nullptr : (const char*)name, nullptr, size,
                                            block, &data);
  if (FAILED(hr) || !data) throw failureMessage;
  return data;
}

IDirectXFileData* CXFileDataObject::CreateSaveData(IDirectXFileSaveObject* saveObject, CDataBlockWriter& writer,
                                                   const char* failureMessage) {
  CString name = GetSaveName();
  IDirectXFileData* data = nullptr;
  HRESULT hr = CreateXFileDataObject(saveObject, m_templateGuid, name.IsEmpty() ? nullptr : (const char*)name, nullptr,
                                     writer.Block(), &data);
  if (FAILED(hr) || !data) throw failureMessage;
  return data;
}

// ---------------------------------------------------------------------------
// Children

void CXFileDataObject::AttachEntry(CChildObject* entry, POSITION before) {
  entry->m_position = before ? m_children.InsertBefore(before, entry) : m_children.AddTail(entry);
  if (entry->m_holder == this) return;
  // A deletion reads the holder of a listed entry under the referrers' lock.
  CReferrersGuard guard(ReferrersLockOf(entry->m_object));
  entry->m_holder = this;
}

void CXFileDataObject::DetachEntry(CChildObject* entry) {
  assert(entry->m_holder == this && m_children.GetAt(entry->m_position) == entry);
  m_children.RemoveAt(entry->m_position);
  entry->m_position = nullptr;
}

bool CXFileDataObject::FreeEntry(POSITION pos) {
  CChildObject* entry = m_children.GetAt(pos);
  DetachEntry(entry);
  // Out of the list, kept or freed, it refers to nothing.
  entry->LeaveReferrers();
  entry->m_holder = nullptr;
  FreeChildEntry(entry);
  return true;
}

bool CXFileDataObject::WouldHoldItself(CXFileDataObject* child, bool tryLock) {
  if (!child || !child->Reaches(this, tryLock)) return false;
  DEBUG_TRACE("\nWarning: %s of type %s not added to %s of type %s: it holds it already.", NameOf(child),
              child->GetTemplateName(), NameOf(this), GetTemplateName());
  return true;
}

bool CXFileDataObject::AddChildObject(CChildObject** entry, EChildObjectType type, CXFileDataObject* child) {
  *entry = nullptr;
  // Asked before this object is locked: the walk locks the child and what
  // it holds, which may be this object's ancestors (parent before child).
  bool holdsThis;
  try {
    holdsThis = WouldHoldItself(child, false);
    Lock();
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return false;
  }
  // A deleted object takes nothing: an owned child stays the caller's.
  bool added = !m_deleted && !holdsThis;
  try {
    if (added) {
      *entry = new CChildObject(type, child, this);
      AttachEntry(*entry);
    }
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    added = false;
  }
  Unlock();
  return added;
}

bool CXFileDataObject::AddChildObject(EChildObjectType type, CXFileDataObject* child, bool tryLock) {
  // As above: whether the child holds this object, before locking it.
  return !WouldHoldItself(child, tryLock) && AppendChildObject(type, child, tryLock) != nullptr;
}

bool CXFileDataObject::AddOwnedChildObject(std::unique_ptr<CXFileDataObject> child, bool tryLock) {
  if (!AddChildObject(eOwnedChild, child.get(), tryLock)) return false;
  child.release();
  return true;
}

CChildObject* CXFileDataObject::AppendChildObject(EChildObjectType type, CXFileDataObject* child, bool tryLock) {
  CObjectLock lock(this, tryLock);
  if (m_deleted) return nullptr;
  auto* entry = new CChildObject(type, child, this);
  AttachEntry(entry);
  return entry;
}

CChildObject* CXFileDataObject::InsertChildObjectBefore(CChildObject* place, EChildObjectType type,
                                                        CXFileDataObject* child) {
  assert(place->GetHolder() == this);
  auto* entry = new CChildObject(type, child, this);
  AttachEntry(entry, place->GetPosition());
  return entry;
}

bool CXFileDataObject::Reaches(const CXFileDataObject* object, bool tryLock) {
  if (object == this) return true;
  // Depth first without recursion; an object shared by several entries is
  // read once.
  std::vector<CXFileDataObject*> pending{this};
  std::unordered_set<const CXFileDataObject*> seen{this};
  while (!pending.empty()) {
    CXFileDataObject* current = pending.back();
    pending.pop_back();
    CWalkStopPoint::Pass();
    CObjectLock lock(current, tryLock);
    for (POSITION pos = current->m_children.GetHeadPosition(); pos;) {
      CXFileDataObject* child = current->m_children.GetNext(pos)->GetXfileDataObject();
      if (!child) continue;
      if (child == object) return true;
      if (seen.insert(child).second) pending.push_back(child);
    }
  }
  return false;
}

CXFileDataObject* CXFileDataObject::GetNextChild(POSITION& pos, const GUID* guid, bool tryLock, bool quiet) {
  if (!Lock(tryLock, quiet)) return nullptr;
  CXFileDataObject* found = nullptr;
  try {
    while (!m_deleted && pos && !found) {
      // A child's template is set before it joins a list: only a candidate
      // of the template asked is locked (a walk for frames takes no
      // animation set that a frame holds).
      CXFileDataObject* candidate = m_children.GetNext(pos)->GetXfileDataObject();
      if (!candidate || !candidate->IsATemplateGUID(guid) || !candidate->Lock(tryLock, quiet)) continue;
      if (!candidate->IsDeleted()) found = candidate;
      candidate->Unlock();
    }
  } catch (...) {
    Unlock();
    throw;
  }
  Unlock();
  return found;
}

CXFileDataObject* CXFileDataObject::GetChildXfileDataObject(const GUID* guid, bool tryLock, bool quiet) {
  if (!Lock(tryLock, quiet)) return nullptr;
  CXFileDataObject* found = nullptr;
  try {
    POSITION pos = m_children.GetHeadPosition();
    if (!m_deleted) found = GetNextChild(pos, guid, tryLock, quiet);
  } catch (...) {
    Unlock();
    throw;
  }
  Unlock();
  return found;
}

CXFileDataObject* CXFileDataObject::GetAtChild(int index) {
  try {
    Lock();
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return nullptr;
  }
  CXFileDataObject* found = nullptr;
  if (index >= 0) {
    POSITION pos = m_children.FindIndex(index);
    if (pos) found = m_children.GetAt(pos)->GetXfileDataObject();
  }
  Unlock();
  return found;
}

DWORD CXFileDataObject::DeleteDirectChildObject(CXFileDataObject* child, bool tryLock) {
  // In a world, a camera and a child of the content frame go by the world's
  // road: every holder is told, the references go, and nothing that a view
  // or a walk of the cameras keeps is freed.
  if (IsAFrame() && child && child->IsAFrame()) {
    CXFileDataList* world = static_cast<CFrame*>(this)->GetRenderFrameWorldList();
    if (world && (world->GetWorldContentFrame() == this ||
                  static_cast<CFrame*>(child)->GetFrameType() == CFrame::eCameraFrame))
      return world->DeleteDirectChildObject(this, child);
  }
  Lock(tryLock, false);
  DWORD count = 0;
  for (POSITION pos = m_children.GetHeadPosition(); pos;) {
    POSITION current = pos;
    if (m_children.GetNext(pos)->GetXfileDataObject() == child) count += FreeEntry(current) ? 1 : 0;
  }
  Unlock();
  return count;
}

DWORD CXFileDataObject::DeleteDirectChildObjects(const std::vector<const CXFileDataObject*>& children,
                                                 bool tryLock) {
  assert(std::is_sorted(children.begin(), children.end()));
  Lock(tryLock, false);
  DWORD count = 0;
  for (POSITION pos = m_children.GetHeadPosition(); pos;) {
    POSITION current = pos;
    const CXFileDataObject* child = m_children.GetNext(pos)->GetXfileDataObject();
    if (std::binary_search(children.begin(), children.end(), child)) count += FreeEntry(current) ? 1 : 0;
  }
  Unlock();
  return count;
}

bool CXFileDataObject::DeleteDirectChildObject(CChildObject* entry) {
  // The entry may have gone: it is looked for, never read.
  POSITION pos = m_children.Find(entry);
  return pos && FreeEntry(pos);
}

bool CXFileDataObject::DeleteListedChildObject(CChildObject* entry) {
  // Its place, which it knows while this object holds it.
  assert(entry->GetHolder() == this);
  return FreeEntry(entry->GetPosition());
}

bool CXFileDataObject::DeleteChildObject(CChildObject* entry) {
  try {
    Lock();
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return false;
  }
  bool found = false;
  try {
    found = DeleteDirectChildObject(entry);
    for (POSITION pos = m_children.GetHeadPosition(); pos && !found;) {
      CXFileDataObject* object = m_children.GetNext(pos)->GetXfileDataObject();
      if (object) found = object->DeleteChildObject(entry);
    }
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    found = false;
  }
  Unlock();
  return found;
}

DWORD CXFileDataObject::DeleteChildObjects(CXFileDataObject* child) {
  DWORD count = 0;
  for (POSITION pos = m_children.GetHeadPosition(); pos;) {
    POSITION current = pos;
    CChildObject* entry = m_children.GetNext(pos);
    CXFileDataObject* object = entry->GetXfileDataObject();
    if (object == child) {
      count += FreeEntry(current) ? 1 : 0;
    } else if (object) {
      count += object->DeleteChildObjects(child);
    }
  }
  return count;
}

DWORD CXFileDataObject::DeleteChildObjectReferences(CXFileDataObject* child) {
  DWORD count = 0;
  try {
    Lock();
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return count;
  }
  try {
    for (POSITION pos = m_children.GetHeadPosition(); pos;) {
      POSITION current = pos;
      CChildObject* entry = m_children.GetNext(pos);
      CXFileDataObject* object = entry->GetXfileDataObject();
      if (object == child) {
        if (entry->IsReference()) count += FreeEntry(current) ? 1 : 0;
      } else if (object && !entry->IsReference()) {
        count += object->DeleteChildObjectReferences(child);
      }
    }
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
  }
  Unlock();
  return count;
}

bool CXFileDataObject::DetachChild(char* name, const GUID* guid) {
  try {
    Lock();
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return false;
  }
  bool detached = false;
  for (POSITION pos = m_children.GetHeadPosition(); pos && !detached;) {
    POSITION current = pos;
    CChildObject* entry = m_children.GetNext(pos);
    CXFileDataObject* object = entry->GetXfileDataObject();
    if (object && object->IsATemplateGUID(guid) &&
        std::strcmp(object->GetName() ? object->GetName() : "", name ? name : "") == 0) {
      entry->SetXfileDataObject(nullptr);
      FreeEntry(current);
      detached = true;
    }
  }
  Unlock();
  return detached;
}

bool CXFileDataObject::DetachChild(EChildObjectType* type, CXFileDataObject* child, bool tryLock) {
  Lock(tryLock, false);
  bool detached = false;
  for (POSITION pos = m_children.GetHeadPosition(); pos && !detached;) {
    POSITION current = pos;
    CChildObject* entry = m_children.GetNext(pos);
    if (entry->GetXfileDataObject() == child) {
      if (type) *type = entry->GetChildObjectType();
      entry->SetXfileDataObject(nullptr);
      FreeEntry(current);
      detached = true;
    }
  }
  Unlock();
  return detached;
}

void CXFileDataObject::DeleteChildren() {
  while (!m_children.IsEmpty()) {
    CChildObject* entry = m_children.RemoveHead();
    entry->m_position = nullptr;
    delete entry;
  }
}

void CXFileDataObject::AcquireChildObjectList(CXFileDataObject* other) {
  if (!other || other == this) return;
  CObjectLock lock(this, false);
  CObjectLock otherLock(other, false);
  if (m_deleted || other->IsDeleted() || WouldHoldItself(other, false)) return;
  while (!other->m_children.IsEmpty()) {
    CChildObject* entry = other->m_children.GetHead();
    other->DetachEntry(entry);
    AttachEntry(entry);
  }
}

void CXFileDataObject::SubstituteReferences(CDataObjectMap& map, CDXThread* thread) {
  // Every owned object below is walked under its holder's lock, the sets
  // and animations that a frame holds too.
  lockorder::CExempt walk(lockorder::EExempt::eWalkBelowAFrame);
  Lock();
  try {
    for (POSITION pos = m_children.GetHeadPosition(); pos && !m_deleted;) {
      if (thread && !thread->WaitForThreadPlayingEvent()) throw "\nInfo: Killing thread";
      CChildObject* entry = m_children.GetNext(pos);
      CXFileDataObject* object = entry->GetXfileDataObject();
      if (!object) continue;
      if (entry->IsReference()) {
        CXFileDataObject* replacement = nullptr;
        if (map.Lookup(object, replacement)) entry->SetXfileDataObject(replacement);
      } else {
        object->SubstituteReferences(map, thread);
      }
    }
  } catch (...) {
    Unlock();
    throw;
  }
  Unlock();
}

DWORD CXFileDataObject::GetDataObjectHierarchySize() {
  DWORD size = GetDataObjectSize();
  for (POSITION pos = m_children.GetHeadPosition(); pos;) {
    CChildObject* entry = m_children.GetNext(pos);
    if (!entry->IsReference() && entry->GetXfileDataObject())
      size += entry->GetXfileDataObject()->GetDataObjectHierarchySize();
  }
  return size;
}

// ---------------------------------------------------------------------------
// Deleted marks

void CXFileDataObject::MarkDeleted(bool tryLock, bool tl) {
  if (tryLock) {
    if (!Trylock()) throw tl ? kCannotLockNl : kCannotLock;
  } else {
    Lock();
  }
  try {
    m_deleted = true;
    for (POSITION pos = m_children.GetHeadPosition(); pos;) {
      CChildObject* entry = m_children.GetNext(pos);
      if (tl)
        entry->DeleteContentTL();
      else
        entry->DeleteContent(tryLock);
    }
  } catch (...) {
    Unlock();
    throw;
  }
  Unlock();
}

void CXFileDataObject::DeleteContent(bool tryLock) { MarkDeleted(tryLock, false); }

void CXFileDataObject::DeleteContentTL() { MarkDeleted(true, true); }

// ---------------------------------------------------------------------------
// Loading and saving

HRESULT CXFileDataObject::LoadName(IDirectXFileData* data) {
  try {
    Lock();
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return E_FAIL;
  }
  delete[] m_name;
  m_name = nullptr;
  DWORD length = 0;
  HRESULT hr = data->GetName(nullptr, &length);
  if (FAILED(hr)) {
    DEBUG_TRACE("\nError: IDirectXFileData::GetName() failed.");
  } else if (length == 0) {
    m_name = CopyName(nullptr);
  } else {
    m_name = new char[length];
    hr = data->GetName(m_name, &length);
    if (FAILED(hr)) {
      DEBUG_TRACE("\nError: IDirectXFileData::GetName() failed");
      delete[] m_name;
      m_name = nullptr;
    }
  }
  Unlock();
  return hr;
}

HRESULT CXFileDataObject::LoadTemplateGuid(IDirectXFileData* data) {
  try {
    Lock();
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return E_FAIL;
  }
  const GUID* guid = nullptr;
  HRESULT hr = data->GetType(&guid);
  if (FAILED(hr) || !guid) {
    DEBUG_TRACE("\nError: IDirectXFileData::GetType() failed");
    if (SUCCEEDED(hr)) hr = E_FAIL;
  } else {
    // Kept by value: the file object's memory goes away with the file.
    m_templateGuid = *guid;
  }
  Unlock();
  return hr;
}

bool CXFileDataObject::Load(IDirectXFileData* data, DWORD, BYTE*, char*, CDXThread*) {
  bool locked = false;
  try {
    Lock();
    locked = true;
    DestroyContent(false);
    if (FAILED(LoadName(data))) throw "\nLoadName() failed.";
    if (FAILED(LoadTemplateGuid(data))) throw "\nLoadTemplateGuid() failed.";
    m_deleted = false;
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    if (locked) Unlock();
    return false;
  } catch (CException* e) {
    DEBUG_TRACE("\nCException() raised.");
    e->Delete();
    if (locked) Unlock();
    return false;
  }
  Unlock();
  return true;
}

bool CXFileDataObject::LoadWithBlock(IDirectXFileData* data, DWORD size, BYTE* block, DWORD needed, char* fileDirectory,
                                     CDXThread* thread) {
  if (!CXFileDataObject::Load(data, size, block, fileDirectory, thread)) {
    DEBUG_TRACE("\nCXFileDataObject::Load() failed.");
    return false;
  }
  if (!block || size < needed) {
    DEBUG_TRACE("\nError: The %s data block is too short.", GetTemplateName());
    return false;
  }
  return true;
}

HRESULT CXFileDataObject::Save(IDirectXFileSaveObject*, IDirectXFileData** out, CDXThread*) {
  if (out) *out = nullptr;
  DEBUG_TRACE("\nInfo: Should not call CXFileDataObject::Save()");
  DEBUG_TRACE("\nInfo: x file object not supporting the save function.");
  return S_OK;
}
