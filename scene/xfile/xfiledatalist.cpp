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

#include <algorithm>
#include <cassert>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frame.h"
#include "animation.h"
#include "dxmesh.h"
#include "garbagelist.h"
#include "hitframe.h"
#include "meshparts.h"
#include "objectlock.h"
#include "simpleshape.h"
#include "skinweights.h"

namespace {

const char kDeletionRefused[] = "Info: An object that the deletion needs is busy: nothing is deleted.";
const char kDeletionInUse[] =
    "Info: An object of the world cannot do without what the deletion would free: nothing is deleted.";
const char kDeletionGone[] = "Info: The object to delete has gone meanwhile: nothing is deleted.";

// The ranks of the world's own locks.
constexpr lockorder::SLockClass kSelectionLock{.rank = lockorder::ERank::eHitSelection,
                                               .what = "the world's selection"};
constexpr lockorder::SLockClass kAnimationSetListLock{.rank = lockorder::ERank::eWorldList,
                                                      .what = "the world's animation-set list"};
constexpr lockorder::SLockClass kDXMeshListLock{.rank = lockorder::ERank::eWorldList,
                                                .what = "the world's Direct3D-mesh list"};
// A leaf: it guards the list of cameras alone, held while the list changes
// or is read, never while a camera is locked.
constexpr lockorder::SLockClass kCamerasListLock{.rank = lockorder::ERank::eLeaf,
                                                 .what = "the world's camera list"};

// A Win32 mutex taken and released in one scope. With tryLock the main
// thread tries it once (a busy mutex throws kBusy) and a job waits, as for a
// CMutex's Trylock; without, every thread waits.
class CHandleLock {
 public:
  CHandleLock(HANDLE handle, const lockorder::SLock& order, bool tryLock) : m_handle(handle), m_order(order) {
    const bool tryOnly = tryLock && IsMainThread();
    const DWORD result = lockorder::WaitForMutex(m_handle, tryOnly ? 0 : INFINITE, m_order);
    // An abandoned mutex is owned by the caller all the same.
    if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) throw kBusy;
  }
  ~CHandleLock() { lockorder::ReleaseMutexOf(m_handle, m_order); }
  CHandleLock(const CHandleLock&) = delete;
  CHandleLock& operator=(const CHandleLock&) = delete;

  static constexpr const char* kBusy = "Info: Cannot lock the dx file object.";

 private:
  HANDLE m_handle;
  lockorder::SLock m_order;
};

}  // namespace

CXFileDataList::CXFileDataList()
    : m_objects(10), m_cameraRenderFrames(10), m_cameras(10), m_animationSets(10), m_dxMeshes(10) {
  ClearContent();
  m_dxMeshesLock.Initialize(&kDXMeshListLock);
  m_animationSetsLock.Initialize(&kAnimationSetListLock);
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

lockorder::SLock CXFileDataList::SelectionLockOrder() const {
  return lockorder::SLock{m_hSelectedHitFrameLock, &kSelectionLock, this, false};
}

void CXFileDataList::DestroyContent(bool tryLock) { Destroy(IsMainThread() || tryLock, false); }

void CXFileDataList::DestroyForGood() {
  // Its document's jobs have ended (or it has none): nobody else holds its
  // locks, which the main thread waits for as they go.
  lockorder::CExempt teardown(lockorder::EExempt::eTeardownAfterTheJobs);
  Destroy(false, true);
}

void CXFileDataList::Destroy(bool tryLock, bool forGood) {
  DestroyHitMap();
  DestroyHitList();
  if (m_hSelectedHitFrameLock) {
    {
      CHandleLock lock(m_hSelectedHitFrameLock, SelectionLockOrder(), tryLock);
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
    m_animationSetPlaces.clear();
    m_animationSetsLock.Unlock();
  }
  {
    m_dxMeshesLock.Lock(tryLock, false);
    m_dxMeshes.RemoveAll();
    m_dxMeshPlaces.clear();
    m_dxMeshesLock.Unlock();
  }
  if (forGood) CamerasLeaveTheWorld();
  DestroyXfileObjects();
  // Without a root render frame the manager frees its lights itself.
  if (forGood) m_lightsManager.DestroyContent(false);
  m_cameraRenderFrames.RemoveAll();
  {
    lockorder::CGuard guard(m_camerasLock, &kCamerasListLock, this);
    m_cameras.RemoveAll();
  }
  ClearContent();
}

void CXFileDataList::DestroyXfileObjects() {
  // The world forgets its frames before they go, which may be on another
  // thread (a scope of deferred freeing): nothing that the world does
  // meanwhile reaches them.
  CRootRenderFrame* root = std::exchange(m_pRenderFrame, nullptr);
  m_pWorldDynamicBoundaryFrame = nullptr;
  m_pWorldBoxFrame = nullptr;
  m_pWorldContentFrame = nullptr;
  // The render hierarchy first: it refers to top-level frames that go next.
  if (root) {
    RemoveTopLevel(root);
    FreeDataObject(root);
  }
  while (!m_objects.IsEmpty()) {
    CXFileDataObject* object = m_objects.RemoveHead();
    m_topLevelPlaces.erase(object);
    FreeDataObject(object);
  }
}

POSITION CXFileDataList::AddTail(CXFileDataObject* object) {
  assert(!IsTopLevel(object));
  POSITION position = m_objects.AddTail(object);
  m_topLevelPlaces.emplace(object, position);
  return position;
}

void CXFileDataList::RemoveAll() {
  m_objects.RemoveAll();
  m_topLevelPlaces.clear();
}

bool CXFileDataList::IsTopLevel(const CXFileDataObject* object) const {
  auto place = m_topLevelPlaces.find(object);
  assert(place == m_topLevelPlaces.end() || m_objects.GetAt(place->second) == object);
  return place != m_topLevelPlaces.end();
}

void CXFileDataList::RemoveTopLevel(CXFileDataObject* object) {
  auto place = m_topLevelPlaces.find(object);
  if (place == m_topLevelPlaces.end()) return;
  m_objects.RemoveAt(place->second);
  m_topLevelPlaces.erase(place);
}

void CXFileDataList::CamerasLeaveTheWorld() {
  std::vector<CCameraFrame*> cameras;
  {
    lockorder::CGuard guard(m_camerasLock, &kCamerasListLock, this);
    for (POSITION pos = m_cameras.GetHeadPosition(); pos;) cameras.push_back(m_cameras.GetNext(pos));
  }
  for (CCameraFrame* camera : cameras) camera->LeaveWorld();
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

  // The frames are new: each takes its child, which is freed otherwise.
  auto box = std::make_unique<CFrame>();
  box->Initialize(nullptr, const_cast<char*>("WorldBoxFrame"), CFrame::ePlainFrame, tryLock);
  box->SetPickableCapability(false);
  m_pWorldBoxFrame = box.get();
  if (!m_pRenderFrame->AddOwnedChildObject(std::move(box), tryLock)) {
    m_pWorldBoxFrame = nullptr;
    throw "\nError: The world box frame could not be added.";
  }

  auto content = std::make_unique<CFrame>();
  m_pWorldContentFrame = content.get();
  if (!m_pWorldBoxFrame->AddOwnedChildObject(std::move(content), tryLock)) {
    m_pWorldContentFrame = nullptr;
    throw "\nError: The world content frame could not be added.";
  }
  m_pWorldContentFrame->Initialize(nullptr, const_cast<char*>("WorldContentFrame"), CFrame::ePlainFrame, tryLock);
  m_pWorldContentFrame->SetPickableCapability(false);

  for (POSITION pos = m_objects.GetHeadPosition(); pos;) {
    CXFileDataObject* object = m_objects.GetNext(pos);
    if (object->IsAFrame()) {
      if (!m_pWorldContentFrame->AddChildObject(eReferenceChild, object, false))
        throw "\nError: A top-level frame could not be added.";
    } else if (object->IsATemplateGUID(&TID_D3DRMMesh)) {
      auto made = std::make_unique<CFrame>();
      CFrame* meshFrame = made.get();
      if (!m_pWorldContentFrame->AddOwnedChildObject(std::move(made), false))
        throw "\nError: A top-level mesh frame could not be added.";
      D3DXMATRIX meshIdentity;
      D3DXMatrixIdentity(&meshIdentity);
      if (FAILED(meshFrame->Initialize(&meshIdentity, const_cast<char*>("TopLevelMeshFrame"), CFrame::ePlainFrame,
                                       false)))
        throw "\nError: pMeshFrame->Initialize() failed.";
      if (!meshFrame->AddChildObject(eReferenceChild, object, false))
        throw "\nError: A top-level mesh could not be added.";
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

  AddTail(m_pRenderFrame);
  if (!m_lightsManager.Initialize(this, tryLock)) throw "\nError: m_lightsManager.Initialize() failed.";
  return true;
}

bool CXFileDataList::CreateSeedFrame() {
  auto made = std::make_unique<CFrame>();
  CFrame* seed = made.get();
  // A content frame that a deletion has marked takes none: the seed goes.
  if (!m_pWorldContentFrame->AddOwnedChildObject(std::move(made), false)) return false;
  if (FAILED(seed->Initialize(nullptr, const_cast<char*>("WorldSeedFrame"), CFrame::ePlainFrame, false))) return false;
  seed->SetPickableCapability(false);
  auto shape = std::make_unique<CSphere>();
  CSphere* sphere = shape.get();
  if (!seed->AddOwnedChildObject(std::move(shape), false)) return false;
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
  if (frame->GetFrameType() == CFrame::eCameraFrame) UnregisterCameraFrame(static_cast<CCameraFrame*>(frame));
  Unselect(frame);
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
  ForgetHits(frame);
  // A light is freed once: by the lights manager when it alone holds it and
  // freeLight, else by whoever frees the frame (the world for one of its
  // top-level objects, a deletion).
  if (frame->GetFrameType() != CFrame::eLightFrame) return false;
  if (freeLight && !IsTopLevel(frame)) return m_lightsManager.RemoveLightFromMap(frame);
  return m_lightsManager.ForgetLight(frame);
}

void CXFileDataList::ForgetHits(CFrame* frame) {
  for (auto it = m_hitMap.begin(); it != m_hitMap.end();) {
    if (it->second->GetFrame() != frame) {
      ++it;
      continue;
    }
    if (it->second == m_selection.hitFrame) m_selection.hitFrame = nullptr;
    delete it->second;
    it = m_hitMap.erase(it);
  }
}

void CXFileDataList::ForgetFrameOutOfHierarchy(CFrame* frame) {
  ForgetFrame(frame, false);
  if (m_pDocument) m_pDocument->ForgetWorldObject(frame);
}

// What a deletion is asked to delete, as its caller gave it. After a wait
// the object, its entry and the root may have been freed meanwhile: each is
// read again only once its lock is held (through a handle made while it was
// whole) and a watch on it, an entry without a holder among its referrers,
// says that it is still there (its teardown, or a deletion that takes it
// out of the world, unlinks every referrer under that lock); an entry only
// once its object, held, lists it.
struct CXFileDataList::SDeletionTarget {
  struct SNamed {
    CXFileDataObject* object = nullptr;
    std::shared_ptr<CChildObject> watch;
    std::shared_ptr<CLockHandle> lock;
    // The first try found it outside the world: it stays the caller's, who
    // keeps it whole.
    bool outside = false;

    explicit SNamed(CXFileDataObject* named) : object(named) {
      if (!named) return;
      watch = std::make_shared<CChildObject>(eReferenceChild, named, nullptr);
      lock = std::make_shared<CLockHandle>(named);
    }
    bool Gone() const { return watch && !watch->IsListed(); }
  };

  explicit SDeletionTarget(CXFileDataObject* deleted, CChildObject* naming = nullptr,
                           CXFileDataObject* below = nullptr, bool contentAlone = false)
      : object(deleted), owner(naming), contentOnly(contentAlone), root(below) {}

  SNamed object;
  // The entry that names the object, when the caller gave one.
  CChildObject* owner;
  // Only what the object owns goes: the object stays.
  bool contentOnly;
  // With contentOnly, the object is a render frame that leaves its render
  // hierarchy: it goes too, unless its parent render frame only refers to
  // it (read under the deletion's locks).
  bool leavesHierarchy = false;
  // With contentOnly, only the entries that hold a frame of this kind go.
  std::optional<CFrame::EFrameType> contentKind;
  bool ContentGoes(const CXFileDataObject* child) const {
    return !contentKind ||
           (child && child->IsAFrame() && static_cast<const CFrame*>(child)->GetFrameType() == *contentKind);
  }
  // The root below which the caller looks for the object's entries.
  SNamed root;
  // The object is a light that only the lights manager holds: it hangs
  // below the root render frame by a reference alone, and nothing else of
  // the world can hold it or what it owns.
  bool managerLight = false;
  // The caller looks for the object's entries below the world's roots.
  bool placesOfEntries = false;
  // A try has waited since the caller gave them.
  bool waited = false;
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

  // A single try, on every thread, of the object's lock or the CMutex. A
  // busy lock is named in busy.
  template <class T>
  bool TryHold(const T& lock) {
    return TryHoldHandle(std::make_unique<CLockHandle>(lock));
  }
  bool TryHoldHandle(std::unique_ptr<CLockHandle> handle) {
    if (!handle->IsValid()) return true;  // no lock: nothing to hold
    if (handle->TryTake()) {
      held.push_back(std::move(handle));
      return true;
    }
    busy = std::move(handle);
    return false;
  }
  // An object that the deletion knows whole (the caller's, or named by an
  // entry of an object that it holds): held once.
  bool Hold(CXFileDataObject* object) {
    if (locked.count(object)) return true;
    if (!TryHold(object)) return false;
    locked.insert(object);
    order.push_back(object);
    return true;
  }
  // Objects found through what they refer to (the holders of its
  // referrers, its pointer holders), each with a handle made while the list
  // showed it whole: each tried, then all found there again at once under
  // their locks (stillListed, one look at the list), which keeps them whole
  // from then on. False with busy set when one is busy; false with busy
  // empty when one has left the list meanwhile (the try is made again at
  // once).
  bool HoldFound(std::vector<std::pair<CXFileDataObject*, std::unique_ptr<CLockHandle>>>& found,
                 const std::function<bool()>& stillListed) {
    const size_t before = held.size();
    std::vector<CXFileDataObject*> taken;
    for (auto& [object, handle] : found) {
      if (locked.count(object)) continue;
      if (!TryHoldHandle(std::move(handle))) return false;
      locked.insert(object);
      taken.push_back(object);
    }
    if (taken.empty()) return true;
    if (!stillListed()) {
      while (held.size() > before) held.pop_back();
      for (CXFileDataObject* object : taken) locked.erase(object);
      changed = true;
      return false;
    }
    order.insert(order.end(), taken.begin(), taken.end());
    return true;
  }
  // Nothing goes after all: what the walk gathered as going stays.
  void KeepAll() {
    holders.insert(holders.end(), going.begin(), going.end());
    going.clear();
    gone.clear();
    references.clear();
  }

  // While the deletion holds its objects, the holders that it asks to let
  // go make new objects and its walks meet them: their locks are waited for.
  lockorder::CExempt newObjects{lockorder::EExempt::eNewUnderADeletion};
  std::vector<std::unique_ptr<CLockHandle>> held;
  // The lock that refused the last try.
  std::unique_ptr<CLockHandle> busy;
  // A list changed between a look and a try: the try is made again.
  bool changed = false;
  // The object (the root) was found in the world; one of them has gone
  // since the caller gave it.
  bool found = false;
  bool vanished = false;
  // Every object whose lock the deletion holds, in the order taken.
  CDataObjectSet locked;
  std::vector<CXFileDataObject*> order;
  // The object and all it owns (or only what it owns), parents first.
  CDataObjectSet gone;
  std::vector<CXFileDataObject*> going;
  // The objects held that stay, each asked whether it can do without what
  // goes and told to let go of it, and their reference entries to what goes.
  std::vector<CXFileDataObject*> holders;
  std::vector<SHeldEntry> references;
  // Every entry that holds the object, with its holder.
  std::vector<SHeldEntry> objectEntries;
  // For each holder of those entries, the objects above it through their
  // owning entries (itself first), up to the world's roots; and, with a
  // root, whether the holder lies below it through any entries.
  std::map<const CXFileDataObject*, std::vector<CXFileDataObject*>> ownersAbove;
  CDataObjectSet belowRoot;
  CXFileDataObject* rootGiven = nullptr;
  // The holder of the entry that names the object, when it lies in the world
  // (or below the object's own root outside it).
  CXFileDataObject* ownerHolder = nullptr;
  // Lights that only the lights manager holds and the object refers to:
  // they go with what it owns.
  CDataObjectSet referredLights;
  // The owned entries that go with their objects while their holders stay.
  std::vector<SHeldEntry> freedEntries;
  // What the deletion is about, and the lights that the lights manager
  // alone held and has let go of, which the deletion frees.
  CXFileDataObject* object = nullptr;
  // The camera that its manager takes back: the registry lets it go.
  const CCameraFrame* releasedCamera = nullptr;
  std::vector<CXFileDataObject*> freedLights;
  // On a job thread, what the deletion frees, kept for the windows.
  std::optional<CDeferredFreeing> freeing;
};

std::unique_ptr<CXFileDataList::SDeletion> CXFileDataList::PrepareDeletion(SDeletionTarget target) {
  // The lock that refused the last try, held through the next one.
  std::unique_ptr<CLockHandle> awaited;
  for (;;) {
    auto deletion = std::make_unique<SDeletion>();
    if (TryPrepareDeletion(*deletion, target)) {
      deletion->object = target.object.object;
      DeferFreeingForWindows(deletion->freeing);
      return deletion;
    }
    // Nothing waits while it holds some of the locks: they are all given
    // back first.
    std::unique_ptr<CLockHandle> busy = std::move(deletion->busy);
    const bool vanished = deletion->vanished;
    const bool changed = deletion->changed && !busy;
    deletion.reset();
    awaited.reset();
    if (vanished) {
      DEBUG_TRACE("\n%s", kDeletionGone);
      throw kDeletionGone;
    }
    // A list that changed between a look and a try is looked at again.
    if (changed) continue;
    if (IsMainThread()) {
      DEBUG_TRACE("\n%s", kDeletionRefused);
      throw kDeletionRefused;
    }
    awaited = std::move(busy);
    if (awaited) awaited->Wait();
    target.waited = true;
  }
}

std::unique_ptr<CXFileDataList::SDeletion> CXFileDataList::GatherDeletion(SDeletionTarget target) {
  try {
    return PrepareDeletion(target);
  } catch (const char*) {
    return nullptr;
  }
}

bool CXFileDataList::IsWorldRoot(const CXFileDataObject* object) const {
  if (!object) return false;
  if (object == m_pRenderFrame || IsTopLevel(object)) return true;
  for (POSITION pos = m_cameraRenderFrames.GetHeadPosition(); pos;)
    if (static_cast<const CXFileDataObject*>(m_cameraRenderFrames.GetNext(pos)) == object) return true;
  return false;
}

bool CXFileDataList::TryPrepareDeletion(SDeletion& d, SDeletionTarget& target) {
  // The document's selection locks first, the frame's before the
  // progressive mesh's: its jobs take them before the scene's, and the
  // document forgets what goes under them.
  if (m_pDocument &&
      (!d.TryHold(*m_pDocument->GetSelectedFrameMutex()) || !d.TryHold(*m_pDocument->GetSelectedPMeshMutex())))
    return false;
  if (!d.TryHold(m_animationSetsLock) || !d.TryHold(m_dxMeshesLock)) return false;

  // The object and the root: the caller's, whole at the first try; after a
  // wait, read only once held with their marks still clear.
  auto holdNamed = [&](SDeletionTarget::SNamed& named) {
    if (!named.object) return true;
    if (!target.waited) return d.Hold(named.object);
    if (named.Gone()) {
      d.vanished = true;
      return false;
    }
    if (d.locked.count(named.object)) return true;
    if (!d.TryHoldHandle(named.lock->Again())) return false;
    if (named.Gone()) {
      d.vanished = true;
      return false;
    }
    d.locked.insert(named.object);
    d.order.push_back(named.object);
    return true;
  };
  if (!holdNamed(target.object) || !holdNamed(target.root)) return false;
  CXFileDataObject* const object = target.object.object;
  d.object = object;
  d.rootGiven = target.root.object;

  // The holders of the entries that name an object (only of its owning
  // entry with ownerOnly), each held, with the entries that the holders
  // list. One look at the list finds the entries, one more finds them there
  // again once their holders are held.
  using CFound = std::vector<std::pair<CXFileDataObject*, std::unique_ptr<CLockHandle>>>;
  auto holdReferrers = [&](CXFileDataObject* named, bool ownerOnly, bool referencesOnly,
                           std::vector<SHeldEntry>& found) {
    std::vector<SHeldEntry> listed;
    CFound toHold;
    named->VisitReferrers(
        [&](CChildObject* entry) {
          CXFileDataObject* holder = entry->GetHolder();
          if (!holder || (referencesOnly && !entry->IsReference())) return;
          listed.emplace_back(holder, entry);
          if (!d.locked.count(holder)) toHold.emplace_back(holder, std::make_unique<CLockHandle>(holder));
        },
        ownerOnly);
    if (!d.HoldFound(toHold, [&] {
          std::unordered_map<const CChildObject*, const CXFileDataObject*> now;
          named->VisitReferrers([&](CChildObject* entry) { now.emplace(entry, entry->GetHolder()); }, ownerOnly);
          return std::all_of(listed.begin(), listed.end(), [&](const SHeldEntry& each) {
            auto at = now.find(each.second);
            return at != now.end() && at->second == each.first;
          });
        }))
      return false;
    // A listed entry lies in its holder's list, which the holder's lock
    // guards, at its place.
    for (const SHeldEntry& each : listed) {
      assert(each.first->GetChildObjectList().GetAt(each.second->GetPosition()) == each.second);
      found.push_back(each);
    }
    return true;
  };
  // The objects that note they point to an object, each held.
  auto holdPointerHolders = [&](CXFileDataObject* named) {
    std::vector<CXFileDataObject*> listed;
    CFound toHold;
    named->VisitPointerHolders([&](CXFileDataObject* holder) {
      if (d.locked.count(holder)) return;
      listed.push_back(holder);
      toHold.emplace_back(holder, std::make_unique<CLockHandle>(holder));
    });
    return d.HoldFound(toHold, [&] {
      CDataObjectSet now;
      named->VisitPointerHolders([&](CXFileDataObject* holder) { now.insert(holder); });
      return std::all_of(listed.begin(), listed.end(), [&](CXFileDataObject* each) { return now.count(each) != 0; });
    });
  };
  // The objects above holder through their owning entries, each held,
  // itself first; the last is one of the world's roots when the holder lies
  // in the world.
  auto climbOwners = [&](CXFileDataObject* from, std::vector<CXFileDataObject*>& above) {
    above.push_back(from);
    CDataObjectSet passed{from};
    for (CXFileDataObject* current = from;;) {
      std::vector<SHeldEntry> owners;
      if (!holdReferrers(current, true, false, owners)) return false;
      if (owners.empty()) return true;
      current = owners.front().first;
      // An object that holds itself is refused when it is added; a list
      // that changed meanwhile ends the climb.
      if (!passed.insert(current).second) return true;
      above.push_back(current);
    }
  };

  // Every entry that names the object, with its holder held, and whether
  // the object lies in the world: below one of its roots through owning
  // entries, or a root itself (a light that only the lights manager holds
  // hangs below the root render frame by a reference).
  if (!holdReferrers(object, false, false, d.objectEntries)) return false;
  std::vector<CXFileDataObject*> objectAbove;
  if (!climbOwners(object, objectAbove)) return false;
  if (target.managerLight)
    d.found = std::any_of(d.objectEntries.begin(), d.objectEntries.end(),
                          [&](const SHeldEntry& e) { return e.first == m_pRenderFrame && e.second->IsReference(); });
  else
    d.found = IsWorldRoot(objectAbove.back());
  if (!d.found) {
    // An object that a wait found in the world has gone meanwhile, with
    // its entry; one outside the world stays the caller's.
    if (target.waited && !target.object.outside) {
      d.vanished = true;
      return false;
    }
    target.object.outside = true;
  }
  // Where the entries lie, when the caller looks for them below a root or
  // names one: the objects above their holders, each held.
  for (const SHeldEntry& entry : d.objectEntries) {
    if (entry.second != target.owner && !target.root.object && !target.placesOfEntries) continue;
    auto& above = d.ownersAbove[entry.first];
    if (above.empty() && !climbOwners(entry.first, above)) return false;
    if (entry.second == target.owner && IsWorldRoot(above.back())) d.ownerHolder = entry.first;
  }
  // The entry that named it has gone.
  if (target.waited && target.owner && !d.ownerHolder) {
    d.vanished = true;
    return false;
  }
  // With a root, which holders lie below it through any entries, never
  // through the object itself: the climb holds what it passes.
  if (target.root.object) {
    CDataObjectSet seen;
    for (const SHeldEntry& entry : d.objectEntries) {
      std::vector<CXFileDataObject*> pending{entry.first};
      std::vector<CXFileDataObject*> passed;
      bool below = false;
      while (!pending.empty() && !below) {
        CXFileDataObject* current = pending.back();
        pending.pop_back();
        if (current == object || std::find(passed.begin(), passed.end(), current) != passed.end()) continue;
        passed.push_back(current);
        if (current == target.root.object || d.belowRoot.count(current)) {
          below = true;
          break;
        }
        std::vector<SHeldEntry> referrers;
        if (!holdReferrers(current, false, false, referrers)) return false;
        for (const SHeldEntry& referrer : referrers) pending.push_back(referrer.first);
      }
      if (below) d.belowRoot.insert(entry.first);
    }
  }

  // What goes: the object and all it owns, or only what it owns (the
  // entries of a kind), parents first, each held; the objects that it owns
  // are whole while their holder is held.
  auto walk = [&](CXFileDataObject* start) {
    std::vector<CXFileDataObject*> pending{start};
    while (!pending.empty()) {
      CXFileDataObject* current = pending.back();
      pending.pop_back();
      if (d.gone.count(current)) continue;
      if (!d.Hold(current)) return false;
      d.gone.insert(current);
      d.going.push_back(current);
      CChildObjectList& children = current->GetChildObjectList();
      for (POSITION pos = children.GetTailPosition(); pos;) {
        CChildObject* entry = children.GetPrev(pos);
        CXFileDataObject* child = entry->GetXfileDataObject();
        if (child && !entry->IsReference()) pending.push_back(child);
      }
    }
    return true;
  };
  if (!target.contentOnly) {
    if (!walk(object)) return false;
  } else {
    CChildObjectList& children = object->GetChildObjectList();
    for (POSITION pos = children.GetHeadPosition(); pos;) {
      CChildObject* entry = children.GetNext(pos);
      CXFileDataObject* child = entry->GetXfileDataObject();
      if (!child || !target.ContentGoes(child)) continue;
      if (!entry->IsReference()) {
        if (!walk(child)) return false;
        continue;
      }
      // The lights that the object refers to and only the lights manager
      // holds (no entry of the world owns them) go with what it owns.
      if (!child->IsAFrame() || static_cast<CFrame*>(child)->GetFrameType() != CFrame::eLightFrame ||
          d.gone.count(child) || IsTopLevel(child) || !d.Hold(child) || child->GetOwnerEntry())
        continue;
      d.referredLights.insert(child);
      if (!walk(child)) return false;
    }
    if (d.busy) return false;
  }
  if (target.leavesHierarchy) {
    auto* frame = static_cast<CFrame*>(object);
    CFrame* parent = frame->GetParentRenderFrame();
    const bool owned = std::any_of(d.objectEntries.begin(), d.objectEntries.end(), [&](const SHeldEntry& e) {
      return e.first == parent && !e.second->IsReference();
    });
    // A light that only the lights manager holds has no place in the world
    // out of its hierarchy.
    if (!parent || owned || OnlyTheLightsManagerHolds(d, frame)) {
      d.gone.insert(frame);
      d.going.insert(d.going.begin(), frame);
    }
  }

  // What refers to what goes from outside it: the reference entries to cut,
  // and the objects that note they point to it, each held; and what points
  // to the object that stays.
  for (CXFileDataObject* each : d.going) {
    if (each == object) {
      for (const SHeldEntry& entry : d.objectEntries)
        if (entry.second->IsReference() && !d.gone.count(entry.first)) d.references.push_back(entry);
    } else {
      std::vector<SHeldEntry> referrers;
      if (!holdReferrers(each, false, true, referrers)) return false;
      for (const SHeldEntry& entry : referrers)
        if (!d.gone.count(entry.first)) d.references.push_back(entry);
    }
    if (!holdPointerHolders(each)) return false;
  }
  for (CXFileDataObject* each : d.order)
    if (!d.gone.count(each)) d.holders.push_back(each);
  return true;
}

bool CXFileDataList::OnlyTheLightsManagerHolds(const SDeletion& d, CXFileDataObject* object) const {
  return object->IsAFrame() && static_cast<CFrame*>(object)->GetFrameType() == CFrame::eLightFrame &&
         !IsTopLevel(object) &&
         std::none_of(d.objectEntries.begin(), d.objectEntries.end(),
                      [](const SHeldEntry& e) { return !e.second->IsReference(); });
}

bool CXFileDataList::Refuses(SDeletion& d) {
  if (d.gone.empty()) return false;
  // What an object of the world cannot do without stays.
  for (CXFileDataObject* holder : d.holders) {
    auto* needs = dynamic_cast<CDataObjectHolder*>(holder);
    if (needs && needs->StillNeeds(d.gone)) {
      DEBUG_TRACE("\n%s", kDeletionInUse);
      return true;
    }
  }
  // So does a camera that a view looks through (but for the one that its
  // manager takes back), and one that a walk of the cameras keeps; else
  // the cameras that go leave the list now, under the same hold of its
  // lock, and no walk can keep them any more.
  lockorder::CGuard guard(m_camerasLock, &kCamerasListLock, this);
  for (POSITION pos = m_cameras.GetHeadPosition(); pos;) {
    CCameraFrame* camera = m_cameras.GetNext(pos);
    if (!d.gone.count(camera)) continue;
    if (camera != d.releasedCamera || m_cameraVisits.count(camera)) {
      DEBUG_TRACE("\n%s", kDeletionInUse);
      return true;
    }
  }
  for (POSITION pos = m_cameras.GetHeadPosition(); pos;) {
    POSITION current = pos;
    if (d.gone.count(m_cameras.GetNext(pos))) m_cameras.RemoveAt(current);
  }
  return false;
}

std::unique_ptr<CXFileDataList::SDeletion> CXFileDataList::BeginDeletion(CXFileDataObject* object,
                                                                         CChildObject* owner) {
  std::unique_ptr<SDeletion> deletion = GatherDeletion(SDeletionTarget(object, owner));
  if (!deletion || Refuses(*deletion)) return nullptr;
  return deletion;
}

void CXFileDataList::DeferFreeingForWindows(std::optional<CDeferredFreeing>& freeing) {
  if (!m_pDocument || IsMainThread()) return;
  CDXDoc* document = m_pDocument;
  freeing.emplace([document](std::unique_ptr<CDeletedObjects> kept) { document->TakeJobDeletion(std::move(kept)); });
}

namespace {

// A material list keeps the place of a material that leaves it.
void KeepPlace(CXFileDataObject* holder, CChildObject* entry) {
  if (holder->IsATemplateGUID(&TID_D3DRMMeshMaterialList)) static_cast<CMeshMaterialList*>(holder)->KeepPlaceOf(entry);
}

}  // namespace

DWORD CXFileDataList::LetGoOf(SDeletion& d, CChildObject* owner) {
  const bool mainThread = IsMainThread();
  const bool objectGoes = d.gone.count(d.object) != 0;
  // The entry that owns the object, when an object of the world that stays
  // holds it (the scene tree takes its item, and the items below it, once
  // the locks are given back).
  if (objectGoes && d.freedEntries.empty()) {
    for (auto [holder, entry] : d.objectEntries)
      if (!entry->IsReference() && (!owner || entry == owner) && !d.gone.count(holder)) {
        d.freedEntries.emplace_back(holder, entry);
        break;
      }
  }
  for (auto [holder, entry] : d.references) KeepPlace(holder, entry);
  for (auto [holder, entry] : d.freedEntries) KeepPlace(holder, entry);
  // The references go before the holders let go, so that a mesh whose list
  // lost one draws what the list holds in its place.
  DWORD references = 0;
  for (auto [holder, entry] : d.references) {
    if (m_pDocument && mainThread) m_pDocument->DeleteTreeItem(entry);
    holder->DeleteListedChildObject(entry);
    ++references;
  }
  for (CXFileDataObject* holder : d.holders)
    if (auto* keeper = dynamic_cast<CDataObjectHolder*>(holder)) keeper->LetGoOf(d.gone);
  // An add that let go of a frame that goes finds it gone once it holds the
  // frame's lock again, whether the frame is freed by then or kept for the
  // windows.
  // What goes refers to nothing and nothing refers to it any more as far
  // as the deletions know: a later deletion of what it referred to, or of
  // what it owns, finds it outside the world.
  for (CXFileDataObject* each : d.going) {
    if (each->IsAFrame()) static_cast<CFrame*>(each)->SetLeftTheWorld();
    each->LeaveReferrers();
  }

  // The frame loop's lists, whose locks the deletion holds.
  bool setsChanged = false;
  for (CXFileDataObject* each : d.going) {
    if (auto set = m_animationSetPlaces.find(each); set != m_animationSetPlaces.end()) {
      assert(m_animationSets.GetAt(set->second) == each);
      m_animationSets.RemoveAt(set->second);
      m_animationSetPlaces.erase(set);
      setsChanged = true;
    }
    if (auto mesh = m_dxMeshPlaces.find(each); mesh != m_dxMeshPlaces.end()) {
      assert(m_dxMeshes.GetAt(mesh->second) == each);
      m_dxMeshes.RemoveAt(mesh->second);
      m_dxMeshPlaces.erase(mesh);
    }
  }

  // The selection and the lights. A light that no entry and no top-level
  // place holds is the lights manager's alone: once the manager has let go
  // of it, the deletion frees it.
  bool objectHeld = IsTopLevel(d.object);
  for (auto [holder, entry] : d.freedEntries) objectHeld = objectHeld || entry->GetXfileDataObject() == d.object;
  for (CXFileDataObject* each : d.going)
    if (ForgetFrame(each, false) && ((each == d.object && !objectHeld) || d.referredLights.count(each)))
      d.freedLights.push_back(each);

  // The document forgets what goes while it is whole, under the deletion's
  // locks, its own selection lock among them. On a job thread its windows
  // learn of it from what the deletion keeps for them.
  if (m_pDocument) {
    for (CXFileDataObject* each : d.going) m_pDocument->ForgetWorldObject(each);
    if (mainThread)
      for (auto [holder, entry] : d.freedEntries) m_pDocument->DeleteTreeItem(entry);
    if (setsChanged && mainThread) m_pDocument->FillAnimationSetsCombo();
    if (setsChanged && d.freeing) d.freeing->GetKept().SetAnimationSetsChanged();
  }
  return references;
}

void CXFileDataList::FreeDeleted(SDeletion& d) {
  bool freed = !d.gone.count(d.object);
  for (auto [holder, entry] : d.freedEntries) {
    freed = freed || entry->GetXfileDataObject() == d.object;
    holder->DeleteListedChildObject(entry);
  }
  const bool light = std::find(d.freedLights.begin(), d.freedLights.end(), d.object) != d.freedLights.end();
  if (!freed && !light) {
    if (IsTopLevel(d.object)) RemoveTopLevel(d.object);
    FreeDataObject(d.object);
  }
  for (CXFileDataObject* each : d.freedLights) FreeDataObject(each);
}

DWORD CXFileDataList::RemoveReferences(SDeletion& d, std::vector<SHeldEntry> entries, CXFileDataObject* unselected) {
  // A light that the lights manager alone holds hangs below the world by its
  // references alone: when they all go, so does the light, as its render
  // frame's deletion takes it (out of the manager, forgotten, freed).
  const bool lightGoes =
      !entries.empty() && d.gone.count(d.object) && OnlyTheLightsManagerHolds(d, d.object) &&
      std::all_of(d.objectEntries.begin(), d.objectEntries.end(), [&](const SHeldEntry& held) {
        return std::find(entries.begin(), entries.end(), held) != entries.end();
      });
  if (lightGoes) {
    if (Refuses(d)) return 0;
    const DWORD references = LetGoOf(d, nullptr);
    FreeDeleted(d);
    return references;
  }
  d.KeepAll();
  d.references = std::move(entries);
  if (unselected) Unselect(unselected);
  return LetGoOf(d, nullptr);
}

std::vector<CXFileDataList::SHeldEntry> CXFileDataList::EntriesBelow(const SDeletion& d, CXFileDataObject* root,
                                                                     bool ownedOnly) const {
  // The entries that name the object, found by the deletion with their
  // holders: those that lie below root, never through the object itself
  // nor through what goes.
  std::vector<SHeldEntry> found;
  for (const SHeldEntry& entry : d.objectEntries) {
    if (d.gone.count(entry.first) || (ownedOnly && !entry.second->IsReference())) continue;
    bool below = false;
    if (!ownedOnly && root == d.rootGiven) {
      below = d.belowRoot.count(entry.first) != 0;
    } else if (auto above = d.ownersAbove.find(entry.first); above != d.ownersAbove.end()) {
      for (CXFileDataObject* each : above->second) {
        if (each == d.object || d.gone.count(each)) break;
        if (each == root) {
          below = true;
          break;
        }
      }
    }
    if (below) found.push_back(entry);
  }
  return found;
}

void CXFileDataList::Unselect(CXFileDataObject* object) {
  if (!object->IsAFrame()) return;
  auto* frame = static_cast<CFrame*>(object);
  if (frame == m_selection.frame || frame->IsSelected()) {
    frame->SetSelectedFlag(false);
    m_selection.hitFrame = nullptr;
  }
}

DWORD CXFileDataList::DeleteWorldObject(CXFileDataObject* object) {
  std::unique_ptr<SDeletion> deletion = BeginDeletion(object, nullptr);
  if (!deletion) return 0;
  // Every reference to it goes, then the entry that owns it, or its place
  // in the top-level list, and the lights that the lights manager let go of.
  DWORD count = LetGoOf(*deletion, nullptr);
  count += static_cast<DWORD>(deletion->freedEntries.size());
  if (deletion->freedEntries.empty() && IsTopLevel(object)) ++count;
  count += static_cast<DWORD>(deletion->freedLights.size());
  FreeDeleted(*deletion);
  return count;
}

bool CXFileDataList::DeleteTopLevelObject(CXFileDataObject* object) {
  if (!IsTopLevel(object)) return false;
  std::unique_ptr<SDeletion> deletion = BeginDeletion(object, nullptr);
  // A wait may have found it elsewhere in the world.
  if (!deletion || !IsTopLevel(object)) return false;
  LetGoOf(*deletion, nullptr);
  FreeDeleted(*deletion);
  return true;
}

bool CXFileDataList::DeleteChildObject(CChildObject* entry) {
  CXFileDataObject* object = entry->GetXfileDataObject();
  if (!object) return false;
  std::unique_ptr<SDeletion> deletion = GatherDeletion(SDeletionTarget(object, entry));
  // The entry must lie in the world: its holder is then held.
  if (!deletion || !deletion->ownerHolder) return false;
  if (entry->IsReference()) return RemoveReferences(*deletion, {{deletion->ownerHolder, entry}}) == 1;
  if (Refuses(*deletion)) return false;
  deletion->freedEntries = {{deletion->ownerHolder, entry}};
  LetGoOf(*deletion, entry);
  FreeDeleted(*deletion);
  return true;
}

DWORD CXFileDataList::DeleteChildObjects(CXFileDataObject* root, CXFileDataObject* object) {
  return DeleteEntriesBelow(root, object, false);
}

DWORD CXFileDataList::DeleteEntriesBelow(CXFileDataObject* root, CXFileDataObject* object, bool unselect) {
  std::unique_ptr<SDeletion> deletion = GatherDeletion(SDeletionTarget(object, nullptr, root));
  if (!deletion) return 0;
  std::vector<SHeldEntry> entries = EntriesBelow(*deletion, root, false);
  auto owning = std::find_if(entries.begin(), entries.end(), [](const SHeldEntry& e) { return !e.second->IsReference(); });
  if (owning == entries.end())
    return entries.empty() ? 0 : RemoveReferences(*deletion, std::move(entries), unselect ? object : nullptr);
  if (Refuses(*deletion)) return 0;
  deletion->freedEntries = {*owning};
  // The references below root go with the others to what goes.
  const DWORD count = LetGoOf(*deletion, owning->second) + 1;
  FreeDeleted(*deletion);
  return count;
}

DWORD CXFileDataList::DeleteChildObjectReferences(CXFileDataObject* root, CXFileDataObject* object) {
  std::unique_ptr<SDeletion> deletion = GatherDeletion(SDeletionTarget(object, nullptr, root));
  if (!deletion) return 0;
  std::vector<SHeldEntry> entries = EntriesBelow(*deletion, root, true);
  return entries.empty() ? 0 : RemoveReferences(*deletion, std::move(entries));
}

bool CXFileDataList::DeleteWorldRenderFrame(CFrame* frame, bool) {
  // The render frame goes as a top-level object, which forgets it with the
  // rest, or not at all.
  if (frame == m_pRenderFrame && IsTopLevel(frame)) return DeleteTopLevelObject(frame);
  if (!frame->GetParentRenderFrame()) {
    // A light that the lights manager alone holds is freed here: a job keeps
    // it, and the watchers' news of it, for the windows, as a deletion does.
    std::optional<CDeferredFreeing> freeing;
    DeferFreeingForWindows(freeing);
    ForgetFrame(frame);
    return false;
  }
  return DeleteFromParentRenderFrame(frame, nullptr);
}

bool CXFileDataList::DestroyDirectChild(CFrame* parent, CFrame* child) {
  return DeleteFromParentRenderFrame(child, parent);
}

bool CXFileDataList::DeleteFromParentRenderFrame(CFrame* frame, CFrame* expectedParent) {
  // The parent and how it holds the frame are read under the deletion's
  // locks, never before: a job that waited for one of them may find that
  // the parent, and the frame with it, have gone meanwhile.
  const bool light = frame->GetFrameType() == CFrame::eLightFrame;
  SDeletionTarget target(frame);
  target.managerLight = light && frame->GetParentRenderFrame() == m_pRenderFrame && !IsTopLevel(frame);
  std::unique_ptr<SDeletion> deletion;
  try {
    deletion = PrepareDeletion(target);
  } catch (const char* message) {
    // A light whose deletion is refused stays in its manager too.
    if (light && message == kDeletionRefused) throw;
    return false;
  }
  CFrame* parent = frame->GetParentRenderFrame();
  // A child of the parent asked for that has moved meanwhile stays.
  if (expectedParent && parent != expectedParent) return false;
  std::vector<SHeldEntry> held;
  for (const SHeldEntry& entry : deletion->objectEntries)
    if (entry.first == parent) held.push_back(entry);
  // A parent that holds no entry of its child has nothing to remove: done
  // for the parent that was asked for.
  if (held.empty()) return expectedParent != nullptr;
  auto owning = std::find_if(held.begin(), held.end(), [](const SHeldEntry& e) { return !e.second->IsReference(); });
  // A frame that the parent owns goes with that entry. The parent refers to
  // any other: the reference goes, and with it a light that the lights
  // manager alone holds (no entry owns it, it is no top-level object).
  const bool goes = owning != held.end() || OnlyTheLightsManagerHolds(*deletion, frame);
  if (!goes) {
    const DWORD removed = RemoveReferences(*deletion, std::move(held));
    ForgetFrameOutOfHierarchy(frame);
    return removed == 1;
  }
  if (Refuses(*deletion)) return false;
  if (owning != held.end()) deletion->freedEntries = {*owning};
  LetGoOf(*deletion, nullptr);
  FreeDeleted(*deletion);
  return true;
}

DWORD CXFileDataList::DeleteDirectChildObject(CXFileDataObject* holder, CXFileDataObject* child) {
  // A refusal is thrown, its message traced, as a busy lock is on the
  // general road: 0 says that holder holds no entry of child.
  std::unique_ptr<SDeletion> deletion = PrepareDeletion(SDeletionTarget(child));
  std::vector<SHeldEntry> held;
  for (const SHeldEntry& entry : deletion->objectEntries)
    if (entry.first == holder) held.push_back(entry);
  if (held.empty()) return 0;
  auto owning = std::find_if(held.begin(), held.end(), [](const SHeldEntry& e) { return !e.second->IsReference(); });
  if (owning == held.end()) {
    const DWORD removed = RemoveReferences(*deletion, std::move(held));
    if (removed == 0) throw kDeletionInUse;
    return removed;
  }
  if (Refuses(*deletion)) throw kDeletionInUse;
  deletion->freedEntries = {*owning};
  // The holder's references to the child go with every other.
  LetGoOf(*deletion, owning->second);
  FreeDeleted(*deletion);
  return static_cast<DWORD>(held.size());
}

bool CXFileDataList::CheckReferrers(std::string* problem, const std::vector<CXFileDataObject*>& extra) const {
  auto fail = [&](const std::string& what, const CXFileDataObject* object) {
    if (problem) *problem = what + " (" + (object && object->GetName() ? object->GetName() : "") + ")";
    return false;
  };
  // Every object reached through any entry, each once.
  std::vector<CXFileDataObject*> pending(extra.begin(), extra.end());
  if (m_pRenderFrame) pending.push_back(m_pRenderFrame);
  if (m_topLevelPlaces.size() != static_cast<size_t>(m_objects.GetCount()))
    return fail("the world does not know the place of each top-level object", nullptr);
  for (POSITION pos = m_objects.GetHeadPosition(); pos;) {
    POSITION place = pos;
    CXFileDataObject* object = m_objects.GetNext(pos);
    auto known = m_topLevelPlaces.find(object);
    if (known == m_topLevelPlaces.end() || known->second != place)
      return fail("the world does not know the place of a top-level object", object);
    pending.push_back(object);
  }
  for (POSITION pos = m_cameraRenderFrames.GetHeadPosition(); pos;) pending.push_back(m_cameraRenderFrames.GetNext(pos));
  CDataObjectSet seen;
  std::map<const CXFileDataObject*, std::vector<const CChildObject*>> naming;
  std::vector<CXFileDataObject*> objects;
  while (!pending.empty()) {
    CXFileDataObject* current = pending.back();
    pending.pop_back();
    if (!seen.insert(current).second) continue;
    objects.push_back(current);
    CChildObjectList& children = current->GetChildObjectList();
    for (POSITION pos = children.GetHeadPosition(); pos;) {
      CChildObject* entry = children.GetNext(pos);
      if (entry->GetHolder() != current) return fail("an entry does not know the object whose list holds it", current);
      if (!entry->GetPosition() || children.GetAt(entry->GetPosition()) != entry)
        return fail("an entry does not know its place in its holder's list", current);
      CXFileDataObject* child = entry->GetXfileDataObject();
      if (!child) continue;
      naming[child].push_back(entry);
      pending.push_back(child);
    }
  }
  for (CXFileDataObject* object : objects) {
    std::vector<CChildObject*> referrers = object->GetReferrers();
    std::vector<const CChildObject*> listed(referrers.begin(), referrers.end());
    std::vector<const CChildObject*> expected = naming[object];
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    if (listed != expected) return fail("the referrers of an object are not the entries that name it", object);
    if (std::count_if(referrers.begin(), referrers.end(), [](const CChildObject* e) { return !e->IsReference(); }) > 1)
      return fail("an object has more than one owning entry", object);
    if (!referrers.empty() && referrers.front()->IsReference() &&
        std::any_of(referrers.begin(), referrers.end(), [](const CChildObject* e) { return !e->IsReference(); }))
      return fail("the owning entry of an object is not the first of its referrers", object);
  }
  return true;
}

bool CXFileDataList::DeleteWorldRenderFrame2(CChildObject* entry) {
  CXFileDataObject* object = entry->GetXfileDataObject();
  return object && object->IsAFrame() && DeleteChildObject(entry);
}

DWORD CXFileDataList::DeleteWorldRenderFrameObject(CXFileDataObject* object) {
  return m_pRenderFrame ? DeleteEntriesBelow(m_pRenderFrame, object, true) : 0;
}

DWORD CXFileDataList::DeleteCameraRenderFrameObject(CXFileDataObject* object) {
  SDeletionTarget target(object);
  target.placesOfEntries = true;
  std::unique_ptr<SDeletion> deletion = GatherDeletion(target);
  if (!deletion) return 0;
  std::vector<SHeldEntry> entries;
  for (POSITION pos = m_cameraRenderFrames.GetHeadPosition(); pos;) {
    std::vector<SHeldEntry> below = EntriesBelow(*deletion, m_cameraRenderFrames.GetNext(pos), true);
    entries.insert(entries.end(), below.begin(), below.end());
  }
  if (object->IsAFrame() && static_cast<CFrame*>(object)->IsSelected()) m_selection.hitFrame = nullptr;
  return entries.empty() ? 0 : RemoveReferences(*deletion, std::move(entries));
}

bool CXFileDataList::RemoveRenderFrameHierarchyFromWorld() {
  if (!m_pRenderFrame || !IsTopLevel(m_pRenderFrame)) return true;
  // The root render frame goes as a top-level object; the world forgets it
  // and the frames below it with the rest.
  return RemoveRenderFrameFromHierarchy(m_pRenderFrame);
}

bool CXFileDataList::RemoveRenderFrameFromHierarchy(CFrame* frame) {
  return DestroyRenderFrame(frame, true).has_value();
}

bool CXFileDataList::DestroyWorldRenderFrameContent(CFrame* frame) {
  return DestroyRenderFrame(frame, false).has_value();
}

DWORD CXFileDataList::DeleteDirectChildFrames(CFrame* frame, CFrame::EFrameType kind) {
  return DestroyRenderFrame(frame, false, kind).value_or(0);
}

std::optional<DWORD> CXFileDataList::DestroyRenderFrame(CFrame* frame, bool leavesHierarchy,
                                                        std::optional<CFrame::EFrameType> kind) {
  SDeletionTarget target(frame, nullptr, nullptr, true);
  target.leavesHierarchy = leavesHierarchy;
  target.contentKind = kind;
  std::unique_ptr<SDeletion> deletion = GatherDeletion(target);
  if (!deletion || Refuses(*deletion)) return std::nullopt;
  DWORD removed = 0;
  // A frame that goes takes all it owns and its references with it (a frame
  // that hung below it by one lets it go), from the entry that owns it.
  if (!deletion->gone.count(frame)) {
    if (leavesHierarchy) {
      // Its parent only refers to it: that reference goes and the frame
      // stays, unselected, out of the render hierarchy.
      CFrame* parent = frame->GetParentRenderFrame();
      const size_t others = deletion->references.size();
      for (const SHeldEntry& entry : deletion->objectEntries)
        if (entry.first == parent) deletion->references.push_back(entry);
      if (deletion->references.size() == others) return std::nullopt;
      frame->ResetRenderFrameHierarchy();
      Unselect(frame);
    }
    // Its owned entries go with their objects, its references alone (and
    // so do entries left empty); a frame that hung below it by a reference
    // leaves the render hierarchy. With a kind, the entries of the frames
    // of that kind alone.
    CChildObjectList& children = frame->GetChildObjectList();
    for (POSITION pos = children.GetHeadPosition(); pos;) {
      CChildObject* entry = children.GetNext(pos);
      CXFileDataObject* child = entry->GetXfileDataObject();
      if (kind && !target.ContentGoes(child)) continue;
      ++removed;
      if (!child || !entry->IsReference()) {
        deletion->freedEntries.emplace_back(frame, entry);
        continue;
      }
      if (deletion->gone.count(child)) continue;  // among the references to what goes already
      deletion->references.emplace_back(frame, entry);
      if (child->IsAFrame() && static_cast<CFrame*>(child)->GetParentRenderFrame() == frame)
        static_cast<CFrame*>(child)->ResetRenderFrameHierarchy();
    }
  }
  if (kind && removed == 0) return 0;
  LetGoOf(*deletion, nullptr);
  FreeDeleted(*deletion);
  if (leavesHierarchy && !deletion->gone.count(frame)) ForgetFrameOutOfHierarchy(frame);
  return removed;
}

bool CXFileDataList::DeleteLeafRenderFrame(CFrame* frame, EChildObjectType type) {
  std::unique_ptr<SDeletion> deletion = GatherDeletion(SDeletionTarget(frame));
  if (!deletion) return false;
  if (type == eReferenceChild) {
    RemoveReferences(*deletion, {}, frame);
    return true;
  }
  if (Refuses(*deletion)) return false;
  LetGoOf(*deletion, nullptr);
  FreeDeleted(*deletion);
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
  lockorder::CGuard guard(m_camerasLock, &kCamerasListLock, this);
  if (!m_cameras.Find(camera)) m_cameras.AddTail(camera);
}

void CXFileDataList::UnregisterCameraFrame(CCameraFrame* camera) {
  lockorder::CGuard guard(m_camerasLock, &kCamerasListLock, this);
  POSITION pos = m_cameras.Find(camera);
  if (pos) m_cameras.RemoveAt(pos);
}

bool CXFileDataList::IsCameraRegistered(const CCameraFrame* camera) const {
  lockorder::CGuard guard(m_camerasLock, &kCamerasListLock, this);
  for (POSITION pos = m_cameras.GetHeadPosition(); pos;)
    if (m_cameras.GetNext(pos) == camera) return true;
  return false;
}

INT_PTR CXFileDataList::GetCameraCount() const {
  lockorder::CGuard guard(m_camerasLock, &kCamerasListLock, this);
  return m_cameras.GetCount();
}

void CXFileDataList::ForEachCamera(const std::function<void(CCameraFrame*)>& visit) {
  std::vector<CCameraFrame*> cameras;
  {
    lockorder::CGuard guard(m_camerasLock, &kCamerasListLock, this);
    for (POSITION pos = m_cameras.GetHeadPosition(); pos;) {
      CCameraFrame* camera = m_cameras.GetNext(pos);
      cameras.push_back(camera);
      ++m_cameraVisits[camera];
    }
  }
  // Each camera is let go once visited, and every one left when a visit
  // throws.
  size_t visited = 0;
  auto letGo = [&](size_t end) {
    lockorder::CGuard guard(m_camerasLock, &kCamerasListLock, this);
    for (; visited < end; ++visited) {
      auto kept = m_cameraVisits.find(cameras[visited]);
      if (kept != m_cameraVisits.end() && --kept->second == 0) m_cameraVisits.erase(kept);
    }
  };
  try {
    for (size_t at = 0; at < cameras.size(); ++at) {
      visit(cameras[at]);
      letGo(at + 1);
    }
  } catch (...) {
    letGo(cameras.size());
    throw;
  }
}

void CXFileDataList::ForgetCamerasFraming(const CFrame* frame) {
  lockorder::CGuard guard(m_camerasLock, &kCamerasListLock, this);
  for (POSITION pos = m_cameras.GetHeadPosition(); pos;) {
    CCameraFrame* camera = m_cameras.GetNext(pos);
    if (camera->GetViewAllFrame() == frame) camera->SetViewAllFrame(nullptr);
  }
}

void CXFileDataList::SetCamerasFrustumDepth() {
  ForEachCamera([](CCameraFrame* camera) { camera->SetFrustumDepth(false); });
}

bool CXFileDataList::ReleaseCameraFrame(CCameraFrame* camera) {
  std::unique_ptr<SDeletion> deletion = GatherDeletion(SDeletionTarget(camera));
  if (!deletion) return false;
  deletion->releasedCamera = camera;
  // A walk of the cameras that keeps it refuses the release; else the
  // camera leaves the list (Refuses).
  if (Refuses(*deletion)) return false;
  // The owning entry goes with the camera (a camera outside the world is
  // freed itself); the registry lets it go with the world's links to it.
  LetGoOf(*deletion, nullptr);
  FreeDeleted(*deletion);
  return true;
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
