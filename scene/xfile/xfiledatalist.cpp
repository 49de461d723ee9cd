#include "xfiledatalist.h"

#include <cameraframe.h>
#include <dxwindoweddevice.h>
#include <materialpresets.h>
#include <dynamicworldboundaryframe.h>
#include <rmxfguid.h>
#include <rootrenderframe.h>
#include <dx_doc.h>
#include <tracelog.h>
#include <xskinexp.h>

#include <vector>

#include "frame.h"
#include "animation.h"
#include "dxmesh.h"
#include "garbagelist.h"
#include "hitframe.h"
#include "objectlock.h"
#include "simpleshape.h"
#include "skinweights.h"

namespace {

const char kDeletionRefused[] = "Info: An object that the deletion needs is busy: nothing is deleted.";
const char kDeletionInUse[] =
    "Info: An object of the world cannot do without what the deletion would free: nothing is deleted.";
const char kDeletionGone[] = "Info: The object to delete has gone meanwhile: nothing is deleted.";

// A Win32 mutex taken and released in one scope.
class CHandleLock {
 public:
  explicit CHandleLock(HANDLE handle) : m_handle(handle) { WaitForSingleObject(m_handle, INFINITE); }
  ~CHandleLock() { ReleaseMutex(m_handle); }
  CHandleLock(const CHandleLock&) = delete;
  CHandleLock& operator=(const CHandleLock&) = delete;

 private:
  HANDLE m_handle;
};

}  // namespace

CXFileDataList::CXFileDataList()
    : m_objects(10), m_cameraRenderFrames(10), m_cameras(10), m_animationSets(10), m_dxMeshes(10) {
  ClearContent();
  m_dxMeshesLock.Initialize();
  m_animationSetsLock.Initialize();
}

CXFileDataList::~CXFileDataList() { DestroyForGood(); }

void CXFileDataList::ClearContent() {
  m_pRenderFrame = nullptr;
  m_selection = SSelection{};
  m_hSelectedHitFrameLock = nullptr;
  m_pWorldBoxFrame = nullptr;
  m_pWorldContentFrame = nullptr;
  m_pWorldDynamicBoundaryFrame = nullptr;
  m_pDocument = nullptr;
  m_pConfig = nullptr;
  m_bReady = false;
}

bool CXFileDataList::Initialize(CDXDoc* document, bool tryLock, CONFIGFILE* config) {
  DestroyContent(tryLock);
  if (!g_pWindowedDevice || !g_pWindowedDevice->IsReady()) return false;
  m_pDocument = document;
  m_pConfig = config;
  if (!CreateRenderFrame(g_pWindowedDevice->GetD3DDevice(), tryLock)) throw "\nError: CreateRenderFrame() failed.";
  m_hSelectedHitFrameLock = CreateMutexA(nullptr, FALSE, nullptr);
  return true;
}

void CXFileDataList::DestroyContent(bool tryLock) { Destroy(IsMainThread() || tryLock, false); }

void CXFileDataList::DestroyForGood() { Destroy(false, true); }

void CXFileDataList::Destroy(bool tryLock, bool forGood) {
  DestroyHitMap();
  DestroyHitList();
  if (m_hSelectedHitFrameLock) {
    {
      CHandleLock lock(m_hSelectedHitFrameLock);
      m_selection = SSelection{};
    }
    CloseHandle(m_hSelectedHitFrameLock);
    m_hSelectedHitFrameLock = nullptr;
  }
  // Emptied, the world keeps every light while the root render frame that
  // they hang below is busy (the lights manager throws). Destroyed for good
  // it refuses nothing: the lights go after the objects of the world, the
  // root render frame among them, which waits for its lock as it goes.
  if (!forGood) m_lightsManager.DestroyContent(tryLock);
  {
    m_animationSetsLock.Lock(tryLock, false);
    m_bReady = false;
    m_animationSets.RemoveAll();
    m_animationSetsLock.Unlock();
  }
  {
    m_dxMeshesLock.Lock(tryLock, false);
    m_dxMeshes.RemoveAll();
    m_dxMeshesLock.Unlock();
  }
  DestroyXfileObjects();
  // Without a root render frame the manager frees its lights itself.
  if (forGood) m_lightsManager.DestroyContent(false);
  m_cameraRenderFrames.RemoveAll();
  m_cameras.RemoveAll();
  ClearContent();
}

void CXFileDataList::DestroyXfileObjects() {
  // The render hierarchy first: it refers to top-level frames that go next.
  if (m_pRenderFrame) {
    POSITION pos = m_objects.Find(m_pRenderFrame);
    if (pos) m_objects.RemoveAt(pos);
    delete m_pRenderFrame;
    m_pRenderFrame = nullptr;
  }
  m_pWorldDynamicBoundaryFrame = nullptr;
  m_pWorldBoxFrame = nullptr;
  m_pWorldContentFrame = nullptr;
  while (!m_objects.IsEmpty()) delete m_objects.RemoveHead();
}

bool CXFileDataList::CreateRenderFrame(IDirect3DDevice8*, bool tryLock) {
  if (m_pRenderFrame && !RemoveRenderFrameHierarchyFromWorld())
    throw "\nError: RemoveRenderFrameHierarchyFromWorld() failed.";

  m_pRenderFrame = new CRootRenderFrame;
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  m_pRenderFrame->Initialize(this, &identity, const_cast<char*>("WorldRootRenderFrame"), tryLock);
  m_pRenderFrame->SetPickableCapability(false);
  m_pRenderFrame->SetAsRootRenderFrame();

  m_pWorldBoxFrame = new CFrame;
  m_pWorldBoxFrame->Initialize(nullptr, const_cast<char*>("WorldBoxFrame"), CFrame::ePlainFrame, tryLock);
  m_pWorldBoxFrame->SetPickableCapability(false);
  m_pRenderFrame->AddChildObject(eOwnedChild, m_pWorldBoxFrame, tryLock);

  m_pWorldContentFrame = new CFrame;
  m_pWorldBoxFrame->AddChildObject(eOwnedChild, m_pWorldContentFrame, tryLock);
  m_pWorldContentFrame->Initialize(nullptr, const_cast<char*>("WorldContentFrame"), CFrame::ePlainFrame, tryLock);
  m_pWorldContentFrame->SetPickableCapability(false);

  for (POSITION pos = m_objects.GetHeadPosition(); pos;) {
    CXFileDataObject* object = m_objects.GetNext(pos);
    if (object->IsAFrame()) {
      m_pWorldContentFrame->AddChildObject(eReferenceChild, object, false);
    } else if (object->IsATemplateGUID(&TID_D3DRMMesh)) {
      auto* meshFrame = new CFrame;
      m_pWorldContentFrame->AddChildObject(eOwnedChild, meshFrame, false);
      D3DXMATRIX meshIdentity;
      D3DXMatrixIdentity(&meshIdentity);
      if (FAILED(meshFrame->Initialize(&meshIdentity, const_cast<char*>("TopLevelMeshFrame"), CFrame::ePlainFrame,
                                       false)))
        throw "\nError: pMeshFrame->Initialize() failed.";
      meshFrame->AddChildObject(eReferenceChild, object, false);
    }
  }
  m_pWorldBoxFrame->BuildRenderFrameHierarchy(m_pRenderFrame, tryLock);
  if (!m_pRenderFrame->ComputeBoundingObjectsHierarchy(false, false, tryLock))
    throw "\nError: m_pRenderFrame->ComputeBoundingObjectsHierarchy() failed.";

  // The boundary goes between the world box frame, which then owns it, and
  // the content frame.
  m_pWorldDynamicBoundaryFrame = new CDynamicWorldBoundaryFrame;
  if (!m_pWorldDynamicBoundaryFrame->Initialize(m_pWorldContentFrame, true, tryLock)) {
    if (!m_pWorldDynamicBoundaryFrame->GetParentRenderFrame()) delete m_pWorldDynamicBoundaryFrame;
    m_pWorldDynamicBoundaryFrame = nullptr;
    throw "\nError: m_pWorldDynamicBoundaryFrame->Initialize() failed.";
  }

  m_objects.AddTail(m_pRenderFrame);
  if (!m_lightsManager.Initialize(this, tryLock)) throw "\nError: m_lightsManager.Initialize() failed.";
  return true;
}

bool CXFileDataList::CreateSeedFrame() {
  auto* seed = new CFrame;
  m_pWorldContentFrame->AddChildObject(eOwnedChild, seed, false);
  if (FAILED(seed->Initialize(nullptr, const_cast<char*>("WorldSeedFrame"), CFrame::ePlainFrame, false))) return false;
  seed->SetPickableCapability(false);
  auto* sphere = new CSphere;
  seed->AddChildObject(eOwnedChild, sphere, false);
  D3DMATERIAL8 invisible = InvisibleMaterial();
  if (FAILED(sphere->Initialize(0.01f, &invisible, const_cast<char*>("SeedSphereShape"), 0)))
    throw "\nError: CSphere::Initialize() failed in CXFileDataList::CreateSeedFrame().";
  seed->ComputeBoundingObjectsHierarchy(false, false, false);
  return true;
}

bool CXFileDataList::SetInitialRenderFramePosition(IDirect3DDevice8* device) {
  if (!m_pRenderFrame || !device) return false;
  const float radius = m_pRenderFrame->GetRadiusFS();
  D3DXMATRIX projection;
  if (FAILED(device->GetTransform(D3DTS_PROJECTION, &projection))) return false;
  D3DXVECTOR3 position(0.0f, 0.0f, radius * projection._22);
  m_pRenderFrame->SetTransformMatrix(&position, false, CFrame::eReplace);
  return true;
}

bool CXFileDataList::ForgetFrame(CXFileDataObject* object, bool freeLight) {
  if (object == m_pRenderFrame) m_pRenderFrame = nullptr;
  if (!object->IsAFrame()) return false;
  auto* frame = static_cast<CFrame*>(object);
  if (frame == m_pWorldBoxFrame) m_pWorldBoxFrame = nullptr;
  if (frame == m_pWorldContentFrame) m_pWorldContentFrame = nullptr;
  if (frame == m_pWorldDynamicBoundaryFrame) m_pWorldDynamicBoundaryFrame = nullptr;
  UnregisterCameraRenderFrame(frame);
  if (frame == m_selection.frame || frame->IsSelected()) {
    frame->SetSelectedFlag(false);
    m_selection.hitFrame = nullptr;
  }
  // No member of the selection goes on naming the frame, nor a vertex of
  // the mesh that goes with it.
  for (CFrame** member : {&m_selection.frame, &m_selection.previousFrame, &m_selection.handleFrame,
                          &m_selection.previousHandleFrame})
    if (*member == frame) *member = nullptr;
  if (m_selection.previousVertexHandleMeshFrame == frame) {
    m_selection.previousVertexHandleMeshFrame = nullptr;
    m_selection.previousVertex = nullptr;
  }
  if (m_selection.vertexHandleMeshFrame == frame) {
    m_selection.vertexHandleMeshFrame = nullptr;
    m_selection.vertex = nullptr;
    PassSelectedVertexToDocument();
  }
  // The hits on the frame go with it.
  for (auto it = m_hitMap.begin(); it != m_hitMap.end();) {
    if (it->second->GetFrame() != frame) {
      ++it;
      continue;
    }
    if (it->second == m_selection.hitFrame) m_selection.hitFrame = nullptr;
    delete it->second;
    it = m_hitMap.erase(it);
  }
  // A light is freed once: by the lights manager when it alone holds it and
  // freeLight, else by whoever frees the frame (the world for one of its
  // top-level objects, a deletion).
  if (frame->GetFrameType() != CFrame::eLightFrame) return false;
  if (freeLight && !m_objects.Find(frame)) return m_lightsManager.RemoveLightFromMap(frame);
  return m_lightsManager.ForgetLight(frame);
}

// What a deletion is asked to delete, as its caller gave it. After a wait
// the object and its entry may have been freed meanwhile: they are then only
// compared with what the walk meets, never read through these pointers.
struct CXFileDataList::SDeletionTarget {
  CXFileDataObject* object;
  // Read while the object was whole: what the walk meets at the object's
  // address after a wait is the object only with this id.
  unsigned char* id;
  CChildObject* owner;
  // A try has waited since the caller gave them.
  bool waited = false;
  // The first try found the object outside the world, which frees nothing
  // of it: it stays the caller's.
  bool outside = false;

  bool Is(const CXFileDataObject* met) const { return met == object && met->GetUniqueID() == id; }
};

// What a deletion changes, gathered under the locks it holds meanwhile.
struct CXFileDataList::SDeletion {
  SDeletion() = default;
  SDeletion(const SDeletion&) = delete;
  SDeletion& operator=(const SDeletion&) = delete;
  // Every lock goes back, the last taken first, once what goes is freed:
  // each is held through a handle of the deletion's own, which outlives the
  // object, so that nobody takes a lock of what goes before it is freed and
  // whoever waits for one is woken when it has gone. On a job thread what
  // goes is then handed over, to be freed once the windows let go of it.
  ~SDeletion() {
    while (!held.empty()) held.pop_back();
    freeing.reset();
  }

  // A single try, on every thread. A busy lock is named in busy.
  bool TryHold(HANDLE lock) {
    auto handle = std::make_unique<CLockHandle>(lock);
    if (!handle->IsValid()) return true;  // no lock: nothing to hold
    if (handle->TryTake()) {
      held.push_back(std::move(handle));
      return true;
    }
    busy = std::move(handle);
    return false;
  }

  std::vector<std::unique_ptr<CLockHandle>> held;
  // The lock that refused the last try.
  std::unique_ptr<CLockHandle> busy;
  // The walk met the object; it has gone since the caller gave it.
  bool found = false;
  bool vanished = false;
  // The object and all it owns, parents first.
  CDataObjectSet gone;
  std::vector<CXFileDataObject*> going;
  // Every other object of the world, and their reference entries to what
  // goes.
  std::vector<CXFileDataObject*> holders;
  std::vector<std::pair<CXFileDataObject*, CChildObject*>> references;
  // The holder of the entry that owns the object, when the walk met it.
  CXFileDataObject* ownerHolder = nullptr;
  // What the deletion is about, and a light that the lights manager alone
  // held and has let go of, which the deletion frees.
  CXFileDataObject* object = nullptr;
  CXFileDataObject* freedLight = nullptr;
  // On a job thread, what the deletion frees, kept for the windows.
  std::optional<CDeferredFreeing> freeing;
};

std::unique_ptr<CXFileDataList::SDeletion> CXFileDataList::PrepareDeletion(CXFileDataObject* object,
                                                                           CChildObject* owner) {
  SDeletionTarget target{object, object->GetUniqueID(), owner};
  // The lock that refused the last try, held through the next one.
  std::unique_ptr<CLockHandle> awaited;
  for (;;) {
    auto deletion = std::make_unique<SDeletion>();
    if (TryPrepareDeletion(*deletion, target)) return deletion;
    // Nothing waits while it holds some of the locks: they are all given
    // back first.
    std::unique_ptr<CLockHandle> busy = std::move(deletion->busy);
    const bool vanished = deletion->vanished;
    deletion.reset();
    awaited.reset();
    if (vanished) {
      DEBUG_TRACE("\n%s", kDeletionGone);
      throw kDeletionGone;
    }
    if (IsMainThread()) {
      DEBUG_TRACE("\n%s", kDeletionRefused);
      throw kDeletionRefused;
    }
    awaited = std::move(busy);
    if (awaited) awaited->Wait();
    target.waited = true;
  }
}

bool CXFileDataList::TryPrepareDeletion(SDeletion& d, SDeletionTarget& target) {
  // The document's selection locks first, the frame's before the
  // progressive mesh's: its jobs take them before the scene's, and the
  // document forgets what goes under them.
  if (m_pDocument && (!d.TryHold(m_pDocument->GetSelectedFrameMutex()->GetHandle()) ||
                      !d.TryHold(m_pDocument->GetSelectedPMeshMutex()->GetHandle())))
    return false;
  if (!d.TryHold(m_animationSetsLock.GetHandle()) || !d.TryHold(m_dxMeshesLock.GetHandle())) return false;
  CDataObjectSet seen;
  // Depth first in list order, parents before their children.
  auto walk = [&](CXFileDataObject* root) {
    std::vector<std::pair<CXFileDataObject*, bool>> pending{{root, false}};
    while (!pending.empty()) {
      auto [current, inGone] = pending.back();
      pending.pop_back();
      if (!seen.insert(current).second) continue;
      if (!d.TryHold(current->GetLockHandle())) return false;
      const bool isTarget = target.Is(current);
      d.found = d.found || isTarget;
      inGone = inGone || isTarget;
      if (inGone) {
        d.gone.insert(current);
        d.going.push_back(current);
      } else {
        d.holders.push_back(current);
      }
      CChildObjectList& children = current->GetChildObjectList();
      for (POSITION pos = children.GetTailPosition(); pos;) {
        CChildObject* entry = children.GetPrev(pos);
        CXFileDataObject* child = entry->GetXfileDataObject();
        if (!child) continue;
        if (entry == target.owner && child == target.object && !entry->IsReference()) d.ownerHolder = current;
        if (!entry->IsReference())
          pending.emplace_back(child, inGone);
        else if (!inGone)
          d.references.emplace_back(current, entry);
      }
    }
    return true;
  };
  if (m_pRenderFrame && !walk(m_pRenderFrame)) return false;
  for (POSITION pos = m_objects.GetHeadPosition(); pos;)
    if (!walk(m_objects.GetNext(pos))) return false;
  for (POSITION pos = m_cameraRenderFrames.GetHeadPosition(); pos;)
    if (!walk(m_cameraRenderFrames.GetNext(pos))) return false;
  if (!d.found) {
    // An object that a wait found in the world has gone meanwhile, with
    // its entry; one outside the world still frees what it owns.
    if (target.waited && !target.outside) {
      d.vanished = true;
      return false;
    }
    target.outside = true;
    if (!walk(target.object)) return false;
  } else if (target.waited && target.owner && !d.ownerHolder) {
    // The entry that owned it has gone.
    d.vanished = true;
    return false;
  }
  std::erase_if(d.references, [&](const auto& reference) { return !d.gone.count(reference.second->GetXfileDataObject()); });
  return true;
}

std::unique_ptr<CXFileDataList::SDeletion> CXFileDataList::BeginDeletion(CXFileDataObject* object,
                                                                         CChildObject* owner) {
  std::unique_ptr<SDeletion> deletion;
  try {
    deletion = PrepareDeletion(object, owner);
  } catch (const char*) {
    return nullptr;
  }
  deletion->object = object;
  // A camera that a view looks through stays, and so does what an object
  // of the world cannot do without.
  for (POSITION pos = m_cameras.GetHeadPosition(); pos;)
    if (deletion->gone.count(m_cameras.GetNext(pos))) {
      DEBUG_TRACE("\n%s", kDeletionInUse);
      return nullptr;
    }
  for (CXFileDataObject* holder : deletion->holders) {
    auto* needs = dynamic_cast<CDataObjectHolder*>(holder);
    if (needs && needs->StillNeeds(deletion->gone)) {
      DEBUG_TRACE("\n%s", kDeletionInUse);
      return nullptr;
    }
  }
  DeferFreeingForWindows(deletion->freeing);
  return deletion;
}

void CXFileDataList::DeferFreeingForWindows(std::optional<CDeferredFreeing>& freeing) {
  if (!m_pDocument || IsMainThread()) return;
  CDXDoc* document = m_pDocument;
  freeing.emplace([document](std::unique_ptr<CDeletedObjects> kept) { document->TakeJobDeletion(std::move(kept)); });
}

DWORD CXFileDataList::LetGoOf(SDeletion& d, CChildObject* owner) {
  const bool mainThread = IsMainThread();
  DWORD references = 0;
  for (auto [holder, entry] : d.references) {
    if (m_pDocument && mainThread) m_pDocument->DeleteTreeItem(entry);
    holder->DeleteDirectChildObject(entry);
    ++references;
  }
  for (CXFileDataObject* holder : d.holders)
    if (auto* keeper = dynamic_cast<CDataObjectHolder*>(holder)) keeper->LetGoOf(d.gone);

  // The frame loop's lists, whose locks the deletion holds.
  bool setsChanged = false;
  for (POSITION pos = m_animationSets.GetHeadPosition(); pos;) {
    POSITION current = pos;
    if (d.gone.count(m_animationSets.GetNext(pos))) {
      m_animationSets.RemoveAt(current);
      setsChanged = true;
    }
  }
  for (POSITION pos = m_dxMeshes.GetHeadPosition(); pos;) {
    POSITION current = pos;
    if (d.gone.count(m_dxMeshes.GetNext(pos))) m_dxMeshes.RemoveAt(current);
  }

  // The entry that owns the object, when an object of the world holds it
  // (the scene tree takes its item, and the items below it, once the locks
  // are given back).
  CChildObject* owning = owner;
  for (auto holder = d.holders.begin(); !owning && holder != d.holders.end(); ++holder) {
    CChildObjectList& children = (*holder)->GetChildObjectList();
    for (POSITION pos = children.GetHeadPosition(); pos && !owning;) {
      CChildObject* entry = children.GetNext(pos);
      if (entry->GetXfileDataObject() == d.object && !entry->IsReference()) owning = entry;
    }
  }
  // The selection and the lights. A light that no entry and no top-level
  // place holds is the lights manager's alone: once the manager has let go
  // of it, the deletion frees it.
  const bool heldInWorld = owning || m_objects.Find(d.object);
  for (CXFileDataObject* each : d.going)
    if (ForgetFrame(each, false) && each == d.object && !heldInWorld) d.freedLight = d.object;

  // The document forgets what goes while it is whole, under the deletion's
  // locks, its own selection lock among them. On a job thread its windows
  // learn of it from what the deletion keeps for them.
  if (m_pDocument) {
    for (CXFileDataObject* each : d.going) m_pDocument->ForgetWorldObject(each);
    if (owning && mainThread) m_pDocument->DeleteTreeItem(owning);
    if (setsChanged && mainThread) m_pDocument->FillAnimationSetsCombo();
    if (setsChanged && d.freeing) d.freeing->GetKept().SetAnimationSetsChanged();
  }
  return references;
}

DWORD CXFileDataList::DeleteWorldObject(CXFileDataObject* object) {
  std::unique_ptr<SDeletion> deletion = BeginDeletion(object, nullptr);
  if (!deletion) return 0;
  DWORD count = LetGoOf(*deletion, nullptr);
  for (POSITION pos = m_objects.GetHeadPosition(); pos;) {
    CXFileDataObject* other = m_objects.GetNext(pos);
    if (other != object) count += DeleteChildObjectReferences(other, object);
  }
  for (POSITION pos = m_objects.GetHeadPosition(); pos;) {
    POSITION current = pos;
    CXFileDataObject* other = m_objects.GetNext(pos);
    if (other != object) {
      count += DeleteChildObjects(other, object);
    } else {
      m_objects.RemoveAt(current);
      FreeDataObject(object);
      ++count;
    }
  }
  if (deletion->freedLight) {
    FreeDataObject(deletion->freedLight);
    ++count;
  }
  return count;
}

bool CXFileDataList::DeleteTopLevelObject(CXFileDataObject* object) {
  if (!m_objects.Find(object)) return false;
  std::unique_ptr<SDeletion> deletion = BeginDeletion(object, nullptr);
  if (!deletion) return false;
  // A wait may have found it elsewhere in the world.
  POSITION pos = m_objects.Find(object);
  if (!pos) return false;
  LetGoOf(*deletion, nullptr);
  m_objects.RemoveAt(pos);
  FreeDataObject(object);
  return true;
}

bool CXFileDataList::DeleteChildObject(CChildObject* entry) {
  CXFileDataObject* object = entry->GetXfileDataObject();
  if (object && !entry->IsReference()) {
    std::unique_ptr<SDeletion> deletion = BeginDeletion(object, entry);
    if (!deletion) return false;
    LetGoOf(*deletion, entry);
    // The holder of the entry is still held: the entry goes at once.
    if (deletion->ownerHolder) return deletion->ownerHolder->DeleteDirectChildObject(entry);
  }
  // A reference goes alone; on a job thread the windows let go of it first.
  std::optional<CDeferredFreeing> freeing;
  DeferFreeingForWindows(freeing);
  for (POSITION pos = m_objects.GetHeadPosition(); pos;)
    if (m_objects.GetNext(pos)->DeleteChildObject(entry)) return true;
  return false;
}

DWORD CXFileDataList::DeleteChildObjects(CXFileDataObject* root, CXFileDataObject* object) {
  return root->DeleteChildObjects(object);
}

DWORD CXFileDataList::DeleteChildObjectReferences(CXFileDataObject* root, CXFileDataObject* object) {
  return root->DeleteChildObjectReferences(object);
}

bool CXFileDataList::DeleteWorldRenderFrame(CFrame* frame, bool tryLock) {
  // The render frame goes as a top-level object, which forgets it with the
  // rest, or not at all.
  if (frame == m_pRenderFrame && m_objects.Find(frame)) return DeleteTopLevelObject(frame);
  CFrame* parent = frame->GetParentRenderFrame();
  if (!parent) {
    ForgetFrame(frame);
    return false;
  }
  // A frame that its parent owns goes with the parent's entry. Any other (a
  // light, which ForgetFrame frees once its entry is gone) goes under the
  // parent's lock, taken before anything changes: a busy parent refuses the
  // deletion whole (thrown).
  CChildObject* owner = nullptr;
  std::optional<CDeferredFreeing> freeing;
  {
    CObjectLock lock(parent, tryLock);
    CChildObjectList& children = parent->GetChildObjectList();
    for (POSITION pos = children.GetHeadPosition(); pos && !owner;) {
      CChildObject* entry = children.GetNext(pos);
      if (entry->GetXfileDataObject() == frame && !entry->IsReference()) owner = entry;
    }
    if (!owner) {
      // The tree's items of the entries go with them: on a job thread the
      // entries and the light are kept until the windows let go of them.
      DeferFreeingForWindows(freeing);
      if (m_pDocument && IsMainThread()) {
        for (POSITION pos = children.GetHeadPosition(); pos;) {
          CChildObject* entry = children.GetNext(pos);
          if (entry->GetXfileDataObject() == frame) m_pDocument->DeleteTreeItem(entry);
        }
      }
      const bool removed = parent->DeleteDirectChildObject(frame, tryLock) == 1;
      ForgetFrame(frame);
      return removed;
    }
  }
  // The parent is not held while the deletion gathers its locks, which a
  // job thread may have to try again. A refused deletion changes nothing.
  std::unique_ptr<SDeletion> deletion = BeginDeletion(frame, owner);
  if (!deletion) return false;
  LetGoOf(*deletion, owner);
  // The holder that the deletion found and holds: after a wait, parent may
  // have gone meanwhile. A frame outside the world stays with parent.
  CXFileDataObject* holder = deletion->ownerHolder ? deletion->ownerHolder : parent;
  return holder->DeleteDirectChildObject(frame, tryLock) == 1;
}

bool CXFileDataList::DeleteWorldRenderFrame2(CChildObject* entry) {
  auto* frame = static_cast<CFrame*>(entry->GetXfileDataObject());
  if (!frame) return false;
  ForgetFrame(frame);
  if (!entry->IsReference()) {
    CChildObjectList& children = frame->GetChildObjectList();
    while (!children.IsEmpty()) {
      CChildObject* child = children.RemoveHead();
      CXFileDataObject* object = child->GetXfileDataObject();
      // A frame goes through this same walk, which leaves its entry empty.
      if (object && object->IsAFrame() && !DeleteWorldRenderFrame2(child)) {
        delete child;
        return false;
      }
      delete child;
    }
    delete frame;
  }
  entry->SetXfileDataObject(nullptr);
  return true;
}

DWORD CXFileDataList::DeleteWorldRenderFrameObject(CXFileDataObject* object) {
  if (object->IsAFrame() && static_cast<CFrame*>(object)->IsSelected()) ForgetFrame(object);
  return m_pRenderFrame ? m_pRenderFrame->DeleteChildObjects(object) : 0;
}

DWORD CXFileDataList::DeleteCameraRenderFrameObject(CXFileDataObject* object) {
  if (object->IsAFrame() && static_cast<CFrame*>(object)->IsSelected()) m_selection.hitFrame = nullptr;
  DWORD count = 0;
  for (POSITION pos = m_cameraRenderFrames.GetHeadPosition(); pos;)
    count += m_cameraRenderFrames.GetNext(pos)->DeleteChildObjectReferences(object);
  return count;
}

bool CXFileDataList::RemoveRenderFrameHierarchyFromWorld() {
  POSITION pos = m_objects.Find(m_pRenderFrame);
  if (!pos) return true;
  m_objects.RemoveAt(pos);
  if (!RemoveRenderFrameFromHierarchy(m_pRenderFrame)) return false;
  m_pRenderFrame = nullptr;
  m_pWorldBoxFrame = nullptr;
  m_pWorldContentFrame = nullptr;
  m_pWorldDynamicBoundaryFrame = nullptr;
  return true;
}

bool CXFileDataList::RemoveRenderFrameFromHierarchy(CFrame* frame) {
  try {
    EChildObjectType type = eOwnedChild;
    if (frame->GetParentRenderFrame()) type = frame->DetachFromParentRenderFrame(false);
    if (!DestroyWorldRenderFrameContent(frame)) return false;
    return DeleteLeafRenderFrame(frame, type);
  } catch (const char*) {
    return false;
  }
}

bool CXFileDataList::DestroyWorldRenderFrameContent(CFrame* frame) {
  CChildObjectList& children = frame->GetChildObjectList();
  while (!children.IsEmpty()) {
    CChildObject* entry = children.RemoveHead();
    CXFileDataObject* object = entry->GetXfileDataObject();
    if (object && object->IsAFrame()) {
      auto* child = static_cast<CFrame*>(object);
      if (!entry->IsReference() && !DestroyWorldRenderFrameContent(child)) {
        delete entry;
        return false;
      }
      if (entry->IsReference()) child->ResetRenderFrameHierarchy();
      DeleteLeafRenderFrame(child, entry->GetChildObjectType());
      entry->SetXfileDataObject(nullptr);
    }
    delete entry;  // owned objects that are not frames go with their entry
  }
  return true;
}

bool CXFileDataList::DeleteLeafRenderFrame(CFrame* frame, EChildObjectType type) {
  ForgetFrame(frame);
  if (type != eReferenceChild) delete frame;
  return true;
}

void CXFileDataList::RegisterCameraRenderFrame(CFrame* frame) {
  if (!m_cameraRenderFrames.Find(frame)) m_cameraRenderFrames.AddTail(frame);
}

void CXFileDataList::UnregisterCameraRenderFrame(CFrame* frame) {
  POSITION pos = m_cameraRenderFrames.Find(frame);
  if (pos) m_cameraRenderFrames.RemoveAt(pos);
}

void CXFileDataList::RegisterCameraFrame(CCameraFrame* camera) {
  if (!m_cameras.Find(camera)) m_cameras.AddTail(camera);
}

void CXFileDataList::UnregisterCameraFrame(CCameraFrame* camera) {
  POSITION pos = m_cameras.Find(camera);
  if (pos) m_cameras.RemoveAt(pos);
}

void CXFileDataList::SetCamerasFrustumDepth() {
  for (POSITION pos = m_cameras.GetHeadPosition(); pos;) m_cameras.GetNext(pos)->SetFrustumDepth(false);
}

bool CXFileDataList::IsCountedFrame(CXFileDataObject* object) const {
  return object && object->IsAFrame() && static_cast<CFrame*>(object)->GetFrameType() != CFrame::eCameraFrame;
}

CFrame* CXFileDataList::GetNextFrameObject(CFrame* frame) { return GetNeighbourFrameObject(frame, true); }

CFrame* CXFileDataList::GetPrevFrameObject(CFrame* frame) { return GetNeighbourFrameObject(frame, false); }

CFrame* CXFileDataList::GetNeighbourFrameObject(CFrame* frame, bool forwards) {
  if (!m_pWorldContentFrame || !m_pWorldContentFrame->TryLockChildList()) return nullptr;
  CFrame* result = frame;
  bool passed = false;
  CChildObjectList& children = m_pWorldContentFrame->GetChildObjectList();
  for (POSITION pos = forwards ? children.GetHeadPosition() : children.GetTailPosition(); pos;) {
    CChildObject* entry = forwards ? children.GetNext(pos) : children.GetPrev(pos);
    CXFileDataObject* object = entry->GetXfileDataObject();
    if (!IsCountedFrame(object)) continue;
    if (passed) {
      result = static_cast<CFrame*>(object);
      break;
    }
    passed = object == frame;
  }
  m_pWorldContentFrame->UnlockChildList();
  return result;
}

bool CXFileDataList::WorldNotEmpty() {
  if (!m_pWorldContentFrame || !m_pWorldContentFrame->TryLockChildList()) return false;
  bool found = false;
  CChildObjectList& children = m_pWorldContentFrame->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos && !found;)
    found = IsCountedFrame(children.GetNext(pos)->GetXfileDataObject());
  m_pWorldContentFrame->UnlockChildList();
  return found;
}
