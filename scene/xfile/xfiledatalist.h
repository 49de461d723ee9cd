// CXFileDataList: the world of one document. It owns the top-level objects
// read from files and the render-frame hierarchy that the views draw:
//   WorldRootRenderFrame (type 9) > WorldBoxFrame > WorldContentFrame
// with a reference to every top-level Frame and a "TopLevelMeshFrame" for
// every top-level Mesh in the content frame. It keeps the selection, the
// registered cameras, the lists of animation sets and Direct3D meshes that
// the frame loop advances (each under its own lock) and the lights manager.
#pragma once

#include <afxtempl.h>
#include <d3dx8math.h>
#include <dx_mutex.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frame.h"
#include "lightsmanager.h"
#include "raycollision.h"
#include "xfiledataobject.h"

class CAnimationSet;
class CCameraFrame;
class CDXDoc;
class CDXMesh;
class CDeferredFreeing;
class CDynamicWorldBoundaryFrame;
class CGeoVertex;
class CHitFrame;
class CRootRenderFrame;
struct CONFIGFILE;
struct DISPLAYOPTIONS;
struct IDirect3DDevice8;
struct SLineSphereIntersection;

class CXFileDataList {
 public:
  CXFileDataList();
  ~CXFileDataList();
  CXFileDataList(const CXFileDataList&) = delete;
  CXFileDataList& operator=(const CXFileDataList&) = delete;

  // Builds the render hierarchy, the world boundary and the lights. False
  // when the device is not ready; other failures are thrown. config is the
  // document's settings record, which the lights read (the defaults without
  // it); it outlives the world's content.
  bool Initialize(CDXDoc* document, bool tryLock, CONFIGFILE* config = nullptr);
  // Back to the constructed state; the top-level objects are deleted. On the
  // main thread, or with tryLock, a busy root render frame keeps the lights
  // and a busy list of the frame loop throws.
  void DestroyContent(bool tryLock);
  // The same when the world goes for good (its document's destruction, its
  // own), when no job runs any more: every lock is waited for, on the main
  // thread too, and nothing is refused or thrown; the lights go last.
  void DestroyForGood();
  // The top-level objects go, through FreeDataObject: a scope of deferred
  // freeing in force keeps them instead, to be freed on another thread.
  void DestroyXfileObjects();
  bool CreateRenderFrame(IDirect3DDevice8* device, bool tryLock);
  // A not pickable "WorldSeedFrame" in the content frame holding a tiny
  // invisible sphere; false when the frame cannot be made, a failing sphere
  // is thrown.
  bool CreateSeedFrame();
  // Moves the root render frame back along z so that the whole world fits
  // the device's projection.
  bool SetInitialRenderFramePosition(IDirect3DDevice8* device);

  // The top-level list; the world owns what it holds. The world keeps the
  // place of each object in it, so that it tells a top-level object, and
  // takes one out, at once (an address alone is asked: the object may have
  // gone).
  POSITION AddTail(CXFileDataObject* object);
  POSITION GetHeadPosition() const { return m_objects.GetHeadPosition(); }
  CXFileDataObject* GetNext(POSITION& pos) const { return m_objects.GetNext(pos); }
  void RemoveAll();
  INT_PTR GetCount() const { return m_objects.GetCount(); }
  bool IsTopLevel(const CXFileDataObject* object) const;

  // Deleting. Each goes one road: it takes every lock it needs first
  // (PrepareDeletion), then lets every holder of what it frees go (LetGoOf)
  // and frees it: a deletion is done whole, or refused whole (0 or false)
  // when the main thread finds an object it needs busy, or an object of the
  // world cannot do without what it would free, and then nothing has
  // changed. A job thread tries again until it has them all, never waiting
  // while it holds some, and gives up the same way when what it deletes (or
  // the entry, parent or root it names) has gone meanwhile. An object goes
  // with all it owns and every reference to it; a material list keeps the
  // place of a material that leaves it (CMeshMaterialList::KeepPlaceOf).
  // Removing a reference frees nothing and asks no holder. What a job thread
  // of a document takes out of the world is freed once the main thread's
  // windows have let go of it (DeferFreeingForWindows).
  DWORD DeleteWorldObject(CXFileDataObject* object);
  bool DeleteTopLevelObject(CXFileDataObject* object);
  // An owned entry goes with its object, a reference alone.
  bool DeleteChildObject(CChildObject* entry);
  // The entries below root, through references too, that hold object: when
  // one owns it, object goes; else those references go. Returns the entries
  // removed, the references to what went elsewhere in the world included.
  DWORD DeleteChildObjects(CXFileDataObject* root, CXFileDataObject* object);
  // The references to object below root, through owned entries only.
  DWORD DeleteChildObjectReferences(CXFileDataObject* root, CXFileDataObject* object);
  // The frame goes with its parent render frame's entry when the parent
  // owns it; when it only refers to it, that reference goes, and with it a
  // light that only the lights manager holds. The parent and its entry are
  // read under the deletion's locks. False when the frame is in no render
  // hierarchy. A refused deletion of a light is thrown (its message), so
  // that the lights manager keeps it.
  bool DeleteWorldRenderFrame(CFrame* frame, bool tryLock);
  // The entries of holder that name child (CXFileDataObject's
  // DeleteDirectChildObject of a frame of the world, which comes here for
  // the content frame's children and for cameras): when one owns the child,
  // it goes with all it owns and every reference to it; else those
  // references go. How many entries of holder went, 0 when it holds none;
  // a refusal is thrown (its message), as the general road throws a busy
  // lock's, so that no caller takes it for a child that it does not hold.
  DWORD DeleteDirectChildObject(CXFileDataObject* holder, CXFileDataObject* child);
  // Debugging: whether every object reached from the world's roots (and
  // from extra, outside it) lists exactly the entries that name it among its
  // referrers, its owning entry first, each knowing its holder and its place
  // in the holder's list, and whether the world knows the place of each
  // top-level object. Walks everything without locks: for the tests, on a
  // world that no other thread changes meanwhile. The first disagreement is
  // written in problem.
  bool CheckReferrers(std::string* problem = nullptr, const std::vector<CXFileDataObject*>& extra = {}) const;
  // The same for child while parent is its parent render frame under the
  // deletion's locks (CFrame::DestroyDirectChild): false when it has another
  // parent or the deletion is refused, true when it went or parent holds no
  // entry of it.
  bool DestroyDirectChild(CFrame* parent, CFrame* child);
  // DeleteChildObject of an entry that holds a frame.
  bool DeleteWorldRenderFrame2(CChildObject* entry);
  // Every entry of object in the render hierarchy (DeleteChildObjects of the
  // render frame); a selected frame that stays is unselected.
  DWORD DeleteWorldRenderFrameObject(CXFileDataObject* object);
  // The references to object below the camera render frames.
  DWORD DeleteCameraRenderFrameObject(CXFileDataObject* object);
  // The root render frame goes with all it owns, the lights that only the
  // lights manager holds included; true when there is none.
  bool RemoveRenderFrameHierarchyFromWorld();
  // The frame's content goes as DestroyWorldRenderFrameContent's does, and
  // in the same deletion the frame leaves its render hierarchy: it goes with
  // its parent's entry when the parent owns it (or it has none, or it is a
  // light that only the lights manager holds, which the manager lets go
  // of), else that reference goes and the frame stays, forgotten by the
  // world and the document as a frame that goes.
  bool RemoveRenderFrameFromHierarchy(CFrame* frame);
  // Every entry of the frame goes, in one deletion: what it owns, and the
  // lights that it refers to and only the lights manager holds; its other
  // references alone (a frame that hung below it by one leaves the render
  // hierarchy). The frame stays.
  bool DestroyWorldRenderFrameContent(CFrame* frame);
  // The same for the frame's entries that hold a frame of kind alone
  // (CFrame::DeleteDirectChildren); returns how many went, 0 when refused.
  DWORD DeleteDirectChildFrames(CFrame* frame, CFrame::EFrameType kind);
  // An owned frame goes with all it owns, from wherever it is held (a frame
  // that nothing in the world holds is freed as the caller's); a reference
  // frees nothing and only unselects the frame.
  bool DeleteLeafRenderFrame(CFrame* frame, EChildObjectType type);

  void RegisterCameraRenderFrame(CFrame* frame);
  void UnregisterCameraRenderFrame(CFrame* frame);
  // The cameras that look at the world; each is listed once. The list has a
  // lock of its own, a leaf of the lock order, held only while it changes or
  // is read (every thread waits for it): a camera leaves it, under that lock
  // and its own, before it is freed, so that a camera read under the list's
  // lock is whole.
  void RegisterCameraFrame(CCameraFrame* camera);
  void UnregisterCameraFrame(CCameraFrame* camera);
  bool IsCameraRegistered(const CCameraFrame* camera) const;
  INT_PTR GetCameraCount() const;
  // Visits every listed camera, each kept meanwhile from being freed (a
  // release by its manager is refused until the visit has let it go) but not
  // locked, so that the visit may take the camera's ancestors before it.
  // The list's lock is let go during the visits: the main thread adds and
  // removes cameras meanwhile. What a visit throws is passed on.
  void ForEachCamera(const std::function<void(CCameraFrame*)>& visit);
  // No camera goes on framing frame (its view-all frame), read and cleared
  // under the list's lock.
  void ForgetCamerasFraming(const CFrame* frame);
  // Renews the frustum depth of every camera, waiting for locks.
  void SetCamerasFrustumDepth();
  // A camera that its manager takes back leaves the registry and the world
  // in one deletion, by the world's road (with all it owns and every
  // reference to it), or neither: false, with nothing changed, when the
  // deletion is refused (a busy object on the main thread, a walk of the
  // cameras that keeps it, something of the world that still needs it). One
  // that never joined the world is freed.
  bool ReleaseCameraFrame(CCameraFrame* camera);

  // Iteration over the frames of the content frame (cameras skipped). Each
  // gives up (NULL, false) when the content frame's list is busy.
  CFrame* GetNextFrameObject(CFrame* frame);
  CFrame* GetPrevFrameObject(CFrame* frame);
  bool WorldNotEmpty();

  // Picking. CreateHitList gathers, nearest first, every frame whose box the
  // ray from the camera's eye along direction (view space) crosses, then
  // takes the selection from them: a handle or vertex hit first; else the
  // hit after the previous selection; else the nearest. Returns the hits.
  DWORD CreateHitList(CCameraFrame* camera, D3DXVECTOR3* direction, bool tryLock);
  DWORD AddHitFramesToHitList(CFrame* frame, D3DXMATRIX* parentWorld, D3DXVECTOR3* parentCenterWS,
                              CCameraFrame* camera, D3DXVECTOR3* direction, D3DXMATRIX* view,
                              D3DXMATRIX* inverseView, DWORD deepestLevel, DWORD level, DISPLAYOPTIONS* options,
                              bool tryLock);
  void AddFrameToHitMap(CFrame* frame, DWORD hitsCount, D3DXVECTOR3 hitsVS[2], D3DXMATRIX* inverseView,
                        D3DXMATRIX* frameWorld, D3DXVECTOR3* frameCenterWS, D3DXMATRIX* parentWorld,
                        D3DXVECTOR3* parentCenterWS, bool);
  void AddVertexHandlesToHitMap(CRayVertexCollisionList& hits, CFrame* frame, DWORD hitsCount, D3DXVECTOR3 hitsVS[2],
                                D3DXMATRIX* view, D3DXMATRIX* inverseView, D3DXMATRIX* frameWorld,
                                D3DXVECTOR3* frameCenterWS, D3DXMATRIX* parentWorld, D3DXVECTOR3* parentCenterWS,
                                DISPLAYOPTIONS* options);
  // Takes over hit, keyed by the depth of the placing point (view space);
  // a key already present refuses it (false) and the record is deleted.
  bool AddHitFrameToHitMap(CHitFrame* hit, D3DXVECTOR3* placeVS);
  CHitFrame* SetSelectedHitFrameFromMap2(bool tryLock);
  // Selects a pickable frame alone; NULL re-selects from the current map.
  // The main thread only tries the selection's lock: false, with nothing
  // changed, when it is busy.
  bool SetSelectedFrame(CFrame* frame);
  void UnselectSelectedFrame();
  CHitFrame* GetFirstHitHandleFrame();
  bool IsInHitMap(CFrame* frame, CHitFrame*& hit, CHitFrame*& next);
  bool IsInHitList(CFrame* frame, CHitFrame*& hit, POSITION& pos);
  void DestroyHitList();
  void DestroyHitMap();
  bool CreateFrameHandles2(CFrame* frame, bool tryLock);
  // The full set: eight corner, six face and a centre handle.
  bool CreateFrameHandles(CFrame* frame);
  void DeleteFrameHandles(CFrame* frame, bool tryLock);
  // The red sphere on a picked vertex, below the mesh frame's dynamic-objects
  // root frame.
  bool CreateVertexHandleFrame(CFrame* meshFrame, CGeoVertex* vertex);
  bool DeleteVertexHandleFrame(CFrame* meshFrame);
  bool LockSelectedHitFrame(bool tryLock);
  // The selection lock as the lock order names it.
  lockorder::SLock SelectionLockOrder() const;
  void UnlockSelectedHitFrame();
  bool HandleFrameSelected() const;
  bool ConnectivityFrameSelected() const;
  CFrame* GetSelectedFrame() const;
  CFrame* GetSelectedNonHandleFrame() const;
  CFrame* GetPreviousSelectedFrame() const;
  CGeoVertex* GetSelectedVertex() const { return m_selection.vertex; }
  bool GetFirstPickedFrame(CFrame*& frame, SLineSphereIntersection& intersection, CCameraFrame* camera,
                           D3DXVECTOR3* direction);
  // The map in key order.
  const std::map<std::string, CHitFrame*>& GetHitMap() const { return m_hitMap; }


  CRootRenderFrame* GetRenderFrame() const { return m_pRenderFrame; }
  CFrame* GetWorldBoxFrame() const { return m_pWorldBoxFrame; }
  CFrame* GetWorldContentFrame() const { return m_pWorldContentFrame; }
  CDynamicWorldBoundaryFrame* GetWorldBoundaryFrame() const { return m_pWorldDynamicBoundaryFrame; }
  CHitFrame* GetSelectedHitFrame() const { return m_selection.hitFrame; }
  CTypedPtrList<CPtrList, CFrame*>* GetCameraFramesList() { return &m_cameraRenderFrames; }
  CTypedPtrList<CPtrList, CAnimationSet*>* GetAnimationSetList() { return &m_animationSets; }
  CTypedPtrList<CPtrList, CDXMesh*>* GetDXMeshList() { return &m_dxMeshes; }
  CMutex& GetAnimationSetListMutex() { return m_animationSetsLock; }
  CMutex& GetDXMeshListMutex() { return m_dxMeshesLock; }
  CLightsManager* GetLightsManager() { return &m_lightsManager; }

  // The frame loop's pass (xfiledatalist_animation.cpp): the animation sets
  // and Direct3D meshes below root (NULL: the whole world, which then
  // becomes ready), the frames' world transforms below frame (NULL: the
  // world box frame), and per frame: advance the playing sets, renew the
  // world transforms when one moved, and the bounds with the skinned meshes
  // in their pose. ProcessSkinnedMesh never throws: false says the pass gave
  // up for this frame.
  void InitializeAnimationSetList(CXFileDataObject* root);
  void UpdateWorldTransforms(D3DXMATRIX& parentWorld, CFrame* frame, bool tryLock);
  bool ProcessSkinnedMesh(CDXDoc* document, bool tryLock);
  // The passes of ProcessSkinnedMesh that went over the world's animation
  // (all but those that return at once).
  unsigned GetAnimationPasses() const { return m_nAnimationPasses; }
  bool Animate(CDXDoc* document, bool tryLock);
  // Whether some animation set of the world plays and moves the scene (a
  // playing set that holds one pose does not); a list that tryLock finds
  // busy counts as playing.
  bool AnimationSetPlaying(bool tryLock);
  void ComputeBonesBoundingObjects(bool tryLock);
  // Bounds of the skinned meshes from their bones' own boxes.
  void ResizeIBlendedMeshBoundingBox();
  bool IsReady() const { return m_bReady; }
  CDXDoc* GetDocument() const { return m_pDocument; }
  // The settings record handed over by Initialize, NULL without one.
  CONFIGFILE* GetConfig() const { return m_pConfig; }

 private:
  // Before the world goes whole: the cameras still in it stop being its own
  // and give their render surfaces back on this thread.
  void CamerasLeaveTheWorld();
  // The selection: always cleared together.
  struct SSelection {
    CHitFrame* hitFrame;
    CFrame* frame;
    CFrame* previousFrame;
    CFrame* handleFrame;
    CFrame* previousHandleFrame;
    CGeoVertex* vertex;
    CGeoVertex* previousVertex;
    CFrame* vertexHandleMeshFrame;
    CFrame* previousVertexHandleMeshFrame;
  };

  void ClearContent();
  // DestroyContent, or DestroyForGood when forGood.
  void Destroy(bool tryLock, bool forGood);
  // What every deletion does for a frame that goes: unselect it, drop the
  // world's links to it, and take a light out of the lights manager, which
  // frees a light that it alone holds when freeLight. True when the manager
  // let go of a light without freeing it.
  bool ForgetFrame(CXFileDataObject* object, bool freeLight = true);
  // The hits on the frame leave the hit map (the selected one included).
  void ForgetHits(CFrame* frame);
  // Removes the frames of kind that the selection hangs below frame (its
  // handles, a picked vertex's sphere), which only the selection, the hit
  // map and the scene tree know of; returns how many went. Waits for the
  // locks unless tryLock. On the main thread the tree lets go of their items
  // first; a job's are freed once the windows have let go of them.
  DWORD DeleteViewFrames(CFrame* frame, CFrame::EFrameType kind, bool tryLock);
  // A frame that stays but has left its render hierarchy: the world forgets
  // it (a light that is a top-level object leaves its manager) and the
  // document lets go of it as of a frame that goes (its selection, a request
  // to select it, the cameras' framing). Under the deletion's locks.
  void ForgetFrameOutOfHierarchy(CFrame* frame);
  // A deletion: what it changes and the locks it holds (SDeletion, in the
  // .cpp), and what it is asked to delete (SDeletionTarget). PrepareDeletion
  // gathers the target and all it owns (or only what it owns), and every
  // other object of the world, reached through owned entries from the
  // render frame, the top-level objects and the cameras' render frames (and
  // from the target and a root that lie outside the world); it takes the
  // document's selection locks, the two lists' locks and each object's lock
  // with a single try. When one is busy, every lock is given back: the main
  // thread throws its message, a job thread waits for the busy lock alone
  // and tries the whole again (TryPrepareDeletion is one try), finding the
  // target (its owner, its root) in the world again, and throws when one has
  // gone meanwhile. GatherDeletion catches either: NULL, every lock given
  // back.
  struct SDeletion;
  struct SDeletionTarget;
  std::unique_ptr<SDeletion> PrepareDeletion(SDeletionTarget target);
  std::unique_ptr<SDeletion> GatherDeletion(SDeletionTarget target);
  bool TryPrepareDeletion(SDeletion& deletion, SDeletionTarget& target);
  // The refusals of a deletion that frees something: a camera that the
  // world has registered (a view looks through it) never goes, nor one that
  // a walk of the cameras keeps (ForEachCamera), nor what an object of the
  // world that stays cannot do without (CDataObjectHolder::StillNeeds).
  // When it goes ahead, the cameras that go leave the registry at once,
  // under the list's lock that the walks' keep is read under.
  bool Refuses(SDeletion& deletion);
  // The render frame, a camera's render frame or a top-level object: what
  // lies in the world lies below one of them through owning entries.
  bool IsWorldRoot(const CXFileDataObject* object) const;
  // Out of the top-level list.
  void RemoveTopLevel(CXFileDataObject* object);
  // The object is a light that only the lights manager holds: no entry of the
  // deletion owns it and it is no top-level object.
  bool OnlyTheLightsManagerHolds(const SDeletion& deletion, CXFileDataObject* object) const;
  // GatherDeletion of object (owner: the entry that names it), then the
  // refusals. NULL when refused or gone.
  std::unique_ptr<SDeletion> BeginDeletion(CXFileDataObject* object, CChildObject* owner);
  // With every lock held: a material list keeps the place of a material that
  // leaves it, every object of the world that stays lets go of what goes
  // (CDataObjectHolder::LetGoOf: animations, sets, skin weights, meshes,
  // materials, frames), the references to what goes go (and their tree
  // items), the frame loop's lists drop them, the selection and the lights
  // let their frames go (ForgetFrame), and the document forgets them (its
  // selections and cameras; on the main thread the scene tree, the
  // reduction tool, the animation toolbar, which learn of a job's deletion
  // from what it keeps for them). owner is the entry that owns the object,
  // when the caller knows it. Returns the references freed. Freeing what
  // goes is the caller's (FreeDeleted), still under the locks, which go
  // back when the deletion goes (a job's hands it over then).
  DWORD LetGoOf(SDeletion& deletion, CChildObject* owner);
  // Frees what LetGoOf let go of: through the entries that own it, from the
  // top-level list, or itself when nothing held it; and the lights that the
  // lights manager let go of.
  void FreeDeleted(SDeletion& deletion);
  // A deletion that frees nothing: the reference entries go, each with its
  // holder, and unselected, when given, is unselected. Returns how many went.
  // The entries that name a light that the lights manager alone holds, all
  // of them, take the light with them (the references that go are then every
  // reference to it): 0 when that is refused.
  using SHeldEntry = std::pair<CXFileDataObject*, CChildObject*>;
  DWORD RemoveReferences(SDeletion& deletion, std::vector<SHeldEntry> entries, CXFileDataObject* unselected = nullptr);
  // The entries below root that hold the deletion's object: through every
  // entry, or through owned entries only and then references alone.
  std::vector<SHeldEntry> EntriesBelow(const SDeletion& deletion, CXFileDataObject* root, bool ownedOnly) const;
  // DestroyWorldRenderFrameContent, or RemoveRenderFrameFromHierarchy when
  // the frame leaves its render hierarchy; with kind, the entries that hold
  // a frame of that kind alone. The entries that went, none when refused.
  std::optional<DWORD> DestroyRenderFrame(CFrame* frame, bool leavesHierarchy,
                                          std::optional<CFrame::EFrameType> kind = std::nullopt);
  // DeleteWorldRenderFrame of a frame that has a parent render frame, or
  // DestroyDirectChild when expectedParent is given.
  bool DeleteFromParentRenderFrame(CFrame* frame, CFrame* expectedParent);
  // DeleteChildObjects, unselecting a selected frame that stays.
  DWORD DeleteEntriesBelow(CXFileDataObject* root, CXFileDataObject* object, bool unselect);
  // The frame's selected flag and the selected hit frame are cleared.
  void Unselect(CXFileDataObject* object);
  // On a job thread of a document, opens in freeing a scope of deferred
  // freeing (CDeferredFreeing): what the thread frees while it lives
  // (entries taken out of their lists, objects given to FreeDataObject)
  // stays whole and goes to the document when it closes
  // (CDXDoc::TakeJobDeletion), which frees it once the windows of the main
  // thread, which may show it, have let go of it. Leaves freeing empty on
  // the main thread, which tells its windows itself, and without a document.
  void DeferFreeingForWindows(std::optional<CDeferredFreeing>& freeing);
  bool IsCountedFrame(CXFileDataObject* object) const;
  // The counted frame after (before) frame; frame itself when there is none.
  CFrame* GetNeighbourFrameObject(CFrame* frame, bool forwards);

  // Hands the selected vertex to the document's reduction options.
  void PassSelectedVertexToDocument();
  // The selection moves into the previous members.
  void KeepPreviousSelection();

  CTypedPtrList<CPtrList, CXFileDataObject*> m_objects;
  CRootRenderFrame* m_pRenderFrame;
  CTypedPtrList<CPtrList, CHitFrame*> m_hitList;
  std::map<std::string, CHitFrame*> m_hitMap;
  SSelection m_selection;
  HANDLE m_hSelectedHitFrameLock;
  CFrame* m_pWorldBoxFrame;
  CFrame* m_pWorldContentFrame;
  CDynamicWorldBoundaryFrame* m_pWorldDynamicBoundaryFrame;
  CTypedPtrList<CPtrList, CFrame*> m_cameraRenderFrames;
  CTypedPtrList<CPtrList, CCameraFrame*> m_cameras;
  // The walks under way that keep each camera (ForEachCamera).
  std::map<const CCameraFrame*, int> m_cameraVisits;
  // Guards m_cameras and m_cameraVisits alone (a leaf of the lock order).
  mutable std::mutex m_camerasLock;
  CLightsManager m_lightsManager;
  CDXDoc* m_pDocument;
  CONFIGFILE* m_pConfig;
  CTypedPtrList<CPtrList, CAnimationSet*> m_animationSets;
  // Written by the import job, read by the frame loop at every frame: set
  // once the lists above are whole, so that a reader that sees it set sees
  // them whole.
  std::atomic<bool> m_bReady;
  unsigned m_nAnimationPasses = 0;
  CMutex m_animationSetsLock;
  CTypedPtrList<CPtrList, CDXMesh*> m_dxMeshes;
  CMutex m_dxMeshesLock;
  // The place of each set and mesh in its list, under the list's lock: a
  // deletion takes out what goes at once, and a set or a mesh is listed
  // once however often a subtree that holds it is added.
  std::unordered_map<const CXFileDataObject*, POSITION> m_animationSetPlaces;
  std::unordered_map<const CXFileDataObject*, POSITION> m_dxMeshPlaces;
  // The place of each top-level object in m_objects.
  std::unordered_map<const CXFileDataObject*, POSITION> m_topLevelPlaces;
};
