// CFrame: the node of every scene hierarchy. Its local transform lives in a
// FrameTransformMatrix child; it keeps its world transform, bounding box and
// sphere in frame space (FS), its kind, flags, counters, and its place in the
// render-frame hierarchy that is drawn and whose bounds are kept up to date.
// Suffixes: FS frame space, PFS parent-frame space, WS world space.
#pragma once

#include <d3dx8math.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "gbox.h"
#include "raycollision.h"
#include "xfiledataobject.h"

class CCameraFrame;
class CDXDoc;
class CDynamicWorldBoundaryFrame;
class CFrameRetake;
class CSimpleShape;
class CSkinWeights;
class CXFileDataList;
struct IDirect3DDevice8;
struct CONFIGFILE;
struct REDUCTIONOPTIONS;
struct SLineSphereIntersection;
struct tdsDatabase;

// The kind of a bounding-object frame.
enum EBoundingObjectFrameType : std::int32_t {
  eBoundingObjectNotSet = 0,
  eBoundingBoxObject = 1,
  eBoundingSphereObject = 2,
};

class CFrame : public CXFileDataObject, public CDataObjectHolder {
 public:
  enum EFrameType : std::int32_t {
    ePlainFrame = 0,
    eFrameHandle = 1,
    eBoundingObjectFrame = 3,  // never pickable
    eCameraFrame = 5,
    eGridFrame = 6,
    eCageFrame = 7,
    eRootRenderFrame = 9,
    eDynamicWorldBoundaryFrame = 10,
    eLightFrame = 13,
    eConnectivityMeshFrame = 14,
    eVertexHandleFrame = 15,
    eDXMeshFrame = 16,
    eDXPMeshFrame = 17,
  };

  // How a new matrix M meets the local transform K (row vectors: A × B
  // applies A first).
  enum ETransformCombination : std::int32_t {
    eReplace = 0,      // M
    eApplyBefore = 1,  // M × K
    eApplyAfter = 2,   // K × M
  };

  CFrame();
  ~CFrame() override;

  // Slots of the data object.
  bool Initialize(CXFileDataObject* source, char* name) override;
  bool InitializeClone(CXFileDataObject** clone, char* name) override;
  HRESULT Save(IDirectXFileSaveObject* saveObject, IDirectXFileData** out, CDXThread* thread) override;
  bool Load(IDirectXFileData* data, DWORD size, BYTE* block, char* fileDirectory, CDXThread* thread) override;

  // Hooks of the frame's own. The bounds' climb calls the first while it
  // holds the frame, which it then goes on from: it takes only what lies
  // below the frame.
  virtual void OnBoundingObjectsModification(bool /*modified*/, bool /*tryLock*/) {}
  virtual void OnBoundingObjectsInitialization(bool /*tryLock*/) {}
  virtual void AnimateFrame(D3DXMATRIX* /*world*/) {}
  // The world of the render hierarchy: climbs to the root, which knows it.
  virtual CXFileDataList* GetRenderFrameWorldList();
  virtual void SetRenderStates(IDirect3DDevice8* /*device*/) {}
  virtual void RestoreRenderStates(IDirect3DDevice8* /*device*/) {}
  virtual bool IsPickable() { return m_pickable; }
  // Sets the local transform from m as combination says; setInitial also
  // stores the result as the initial transform; updateAncestorBounds rebuilds
  // the bounds of the render-hierarchy ancestors. Failures are thrown.
  virtual void SetTransformMatrix(D3DXMATRIX* m, bool setInitial, ETransformCombination combination,
                                  bool updateAncestorBounds, bool tryLock);
  // Draws the frame and its subtree: sets its world transform (local ×
  // parentWorld) in the device, then draws its X-file meshes, base meshes,
  // simple shapes (opaque ones in the opaque pass, the others in the blended
  // pass) and child frames, leaving out what lies outside the camera's
  // frustum (camera may be NULL) and what another thread holds. A failed
  // draw is thrown on.
  virtual HRESULT Render(IDirect3DDevice8* device, D3DXMATRIX* parentWorld, int opaque, int blended,
                         CCameraFrame* camera, D3DXMATRIX* view, CDXDoc* doc, bool tryLock);

  // Life cycle. The matrix form returns an HRESULT and throws on after
  // unlocking; the others answer success.
  HRESULT Initialize(D3DXMATRIX* transform, char* name, EFrameType type, bool tryLock);
  HRESULT Initialize(char* name);
  bool Initialize(CFrame* source, char* name);
  // A frame holding the shape by reference, placed by the rotation (dir, up)
  // → (newDir, newUp) about centre and then moved to position.
  bool Initialize(CSimpleShape* shape, D3DXVECTOR3* position, D3DXVECTOR3* centre, D3DXVECTOR3* dir, D3DXVECTOR3* up,
                  D3DXVECTOR3* newDir, D3DXVECTOR3* newUp, bool pickable, char* name);
  bool CloneFramePosition(CFrame** out, char* name, EFrameType type);
  // Name, transform, type and copies of the source's box and sphere.
  bool InitializeShell(CFrame* source);
  // Copies the tree of plain frames with their shapes; meshes are shared by
  // reference only when shareMeshes is set.
  bool InitializeHierarchy(CFrame* source, bool shareMeshes, char* name);
  bool CreateDynamicObjectsRootFrame();
  bool DestroyContent(bool tryLock);

  // Connectivity-mesh walks. This frame, made by InitializeShell(source), is
  // filled with copies of the source's children: X-file meshes become
  // connectivity meshes, or connectivity meshes become X-file meshes; map
  // takes source -> copy and keeps shared objects shared; name is not used.
  // ReduceTrianglesCount reduces every connectivity mesh of the tree, depth
  // first in child order, and stops at the first failure. Contains32bitMesh-
  // Check tells whether a Direct3D mesh of the tree needs 32-bit indices.
  // thread may be NULL; a stop request gives false.
  bool InitializeConnectivityMeshFrame(CFrame* source, char* name, CDataObjectMap& map, REDUCTIONOPTIONS* options,
                                       CDXThread* thread);
  bool InitializeRetainedModeMeshFrame(CFrame* source, char* name, CDataObjectMap& map, IDirect3DDevice8* device,
                                       REDUCTIONOPTIONS* options, CDXThread* thread);
  bool ReduceTrianglesCount(REDUCTIONOPTIONS* options, CDXThread* thread);
  bool Contains32bitMeshCheck(bool& needs32bit, CDXThread* thread);
  // The vertex handles of the connectivity meshes of this tree that a pick
  // ray crosses; world is this frame's world transform, toRay carries world
  // space into the ray's space and fromRay back. Returns how many.
  DWORD GetCollidingRayChildrenGeoMeshVertexHandles(CRayVertexCollisionList& out, D3DXVECTOR3* origin,
                                                    D3DXVECTOR3* direction, D3DXMATRIX* world, D3DXMATRIX* toRay,
                                                    D3DXMATRIX* fromRay);
  // SaveIn3dsDatabase writes every Direct3D mesh of the tree into a 3DS
  // database with an object node each, the vertices carried by the frames'
  // transforms below this one (parentTransform is the transform that this
  // frame's meshes take; the identity on the frame saved); a mesh's node
  // hangs below the last mesh written before it in the parent frame.
  bool SaveIn3dsDatabase(tdsDatabase* database, char* parentName, D3DXMATRIX* parentTransform, D3DXVECTOR3* centre,
                         CDXThread* thread);
  // Fills this frame (type 16, made by InitializeShell(source)) with
  // Direct3D meshes written from the source's connectivity and progressive
  // meshes (a progressive mesh at its current level), child frames copied
  // alike; vertices and
  // faces receive the totals, which are also this frame's active counts.
  bool InitializeDXMeshFrame(CFrame* source, CDataObjectMap& map, DWORD& vertices, DWORD& faces,
                             IDirect3DDevice8* device, REDUCTIONOPTIONS* options, CDXThread* thread);
  // Recounts the active vertices and triangles of a tree of Direct3D meshes;
  // a frame with child frames also takes them as its original counts.
  bool SetDXMeshFrameMetrics(DWORD& vertices, DWORD& faces, CDXThread* thread);

  // Progressive-mesh walks. The in-place conversions replace every Direct3D mesh of the tree by a progressive
  // mesh, or every progressive or connectivity mesh by a Direct3D mesh of its
  // current level (a mesh that fails stays as it was); the H forms do it for the whole
  // hierarchy and re-point references. Their failures are thrown.
  void ConvertIntoPMeshFrame(CDataObjectMap& map, IDirect3DDevice8* device, REDUCTIONOPTIONS* options,
                             CDXThread* thread, DWORD* vertices, DWORD* faces);
  void ConvertIntoPMeshFrameH(IDirect3DDevice8* device, REDUCTIONOPTIONS* options, CDXThread* thread);
  void ConvertIntoDXMeshFrame(CDataObjectMap& map, IDirect3DDevice8* device, REDUCTIONOPTIONS* options,
                              CDXThread* thread, DWORD* vertices, DWORD* faces);
  void ConvertIntoDXMeshFrameH(IDirect3DDevice8* device, REDUCTIONOPTIONS* options, CDXThread* thread);
  // Sets every progressive mesh below this frame (through progressive-mesh
  // frames only; only doc's selected progressive mesh when it has one) to
  // percent of its faces or vertices, plainly or compliantly, and gives the
  // totals of the frame's meshes. Failures are thrown.
  bool SetNumFaces(float percent, DWORD& vertices, DWORD& faces, CONFIGFILE* config, bool compliant, CDXDoc* doc,
                   CDXThread* thread, bool tryLock);
  bool SetNumVertices(float percent, DWORD& vertices, DWORD& faces, CONFIGFILE* config, bool compliant, CDXDoc* doc,
                      CDXThread* thread, bool tryLock);

  // Transform shorthands: translation; rotation (dir, up) → (newDir, newUp)
  // about a centre; the two; the three with a scaling that keeps the box
  // centre in place; a scaling alone.
  void SetTransformMatrix(D3DXVECTOR3* position, bool setInitial, ETransformCombination combination);
  void SetTransformMatrix(D3DXVECTOR3* centre, D3DXVECTOR3* dir, D3DXVECTOR3* up, D3DXVECTOR3* newDir,
                          D3DXVECTOR3* newUp, bool setInitial, ETransformCombination combination);
  void SetTransformMatrix(D3DXVECTOR3* position, D3DXVECTOR3* centre, D3DXVECTOR3* dir, D3DXVECTOR3* up,
                          D3DXVECTOR3* newDir, D3DXVECTOR3* newUp, bool setInitial, ETransformCombination combination);
  void SetTransformMatrix(D3DXVECTOR3* position, D3DXVECTOR3* centre, D3DXVECTOR3* dir, D3DXVECTOR3* up,
                          D3DXVECTOR3* newDir, D3DXVECTOR3* newUp, float scaling, bool setInitial,
                          ETransformCombination combination);
  void SetTransformMatrix(float scaling, bool setInitial, ETransformCombination combination);

  // Transforms. Reading the transform of a frame without a transform child
  // gives it one (the identity).
  D3DXMATRIX GetTransformMatrix(bool tryLock);
  void SetInitialFrameTransform();
  void SetFrameHierarchyInitialTransforms();
  // Turns the frame about an axis through pivot (parent-frame space).
  void Rotate(D3DXVECTOR3* pivot, D3DXQUATERNION* rotation);
  // The same with the rotation and the pivot in the camera's view space;
  // parentWorld NULL stands for the identity.
  void RotateInViewSpace(D3DXMATRIX* parentWorld, CCameraFrame* camera, D3DXVECTOR3* pivot, D3DXQUATERNION* rotation);
  // The local transform times those of the parent render frames up to the
  // root; not stored.
  D3DXMATRIX ComputeWorldTransform(bool tryLock);
  // world times the local transforms of the frame that above names and of
  // each of its parent render frames up to the root (the world transform of
  // a frame's parent when above is its ParentToTakeAgain), each taken again
  // in turn; the climb ends at a frame that has gone.
  static D3DXMATRIX ClimbWorldTransform(D3DXMATRIX world, std::unique_ptr<CFrameRetake> above, bool tryLock);
  void GetCenterWS(D3DXVECTOR3& out, D3DXMATRIX* m);
  void GetCenterInWorldSpace(D3DXVECTOR3& out, D3DXMATRIX* parentWorld);
  void SetSkinWeights(CSkinWeights* weights);
  CSkinWeights* GetSkinWeights() const { return m_skinWeights; }
  // Its parent render frame, its dynamic-objects root frame (made again when
  // it is next needed) and the weights of the bone it is; the frames with
  // shapes of their own let go of those too. A transform that goes (its
  // entry, or the reference to it) is made again at once, the identity.
  void LetGoOf(const CDataObjectSet& gone) override;

  // The render-frame hierarchy. The add takes the child below this frame
  // and links its subtree, true; false when it does not take it (the child
  // holds this frame, or this frame is deleted or has left the world
  // meanwhile), and the child stays the caller's, who frees an owned one.
  bool AddChildRenderFrame(EChildObjectType type, CFrame* child, bool tryLock);
  bool AddChildRenderFrame(CChildObject** entry, EChildObjectType type, CFrame* child);
  void SetAsRootRenderFrame();
  void BuildRenderFrameHierarchy(CFrame* parent, bool tryLock);
  void ResetRenderFrameHierarchy();
  EChildObjectType DetachFromParentRenderFrame(bool tryLock);
  CDynamicWorldBoundaryFrame* GetFirstAncestorBoundaryFrame();
  CFrame* GetParentRenderFrame() const { return m_parentRenderFrame; }
  // Under this frame's lock: its parent render frame, to be taken again once
  // this frame is let go (CFrameRetake); NULL without one.
  std::unique_ptr<CFrameRetake> ParentToTakeAgain() const;
  bool IsRenderFrameHierarchyMember() const { return m_renderHierarchyMember; }
  // Under the locks of the deletion that takes the frame out of the world:
  // whoever let the frame go meanwhile and takes it again finds it gone.
  void SetLeftTheWorld();

  // Bounding volumes (frame space unless the name says otherwise). Every
  // failure is thrown; the bool results are true when they return.
  bool ComputeBoundingObjectsHierarchy(bool sphereFrame, bool boxFrame, bool tryLock);
  // The same walk that also stores every frame's world transform and
  // refreshes the bounds of skinned meshes.
  bool ComputeBoundingObjectsHierarchy(D3DXMATRIX* parentWorld, bool sphereFrame, bool boxFrame, bool tryLock);
  bool MergeDirectChildrenBoundingObjects(bool sphereFrame, bool boxFrame, bool tryLock);
  bool ComputeAncestorsBoundingObjects(bool sphereFrame, bool boxFrame, bool tryLock);
  // The same climb from child, whose parent above names (its
  // ParentToTakeAgain, made under its lock): child is read only once the
  // parent, taken again, still lists it.
  static bool ClimbAncestorsBoundingObjects(CFrame* child, std::unique_ptr<CFrameRetake> above, bool sphereFrame,
                                            bool boxFrame, bool tryLock);
  void ComputeBoundingBoxNoDirectCamera(CGBox* out, bool tryLock);
  // Carried by m, or by the local transform when m is NULL.
  CGBox ConvertBoundingBoxPFS(D3DXMATRIX* m, bool tryLock);
  // The sphere around the carried box.
  CGSphere ConvertBoundingSpherePFS(D3DXMATRIX* m, bool tryLock);
  CGBox ConvertBoundingBoxWS();
  bool CreateBoundingBoxFrame(bool tryLock);
  bool CreateBoundingSphereFrame(bool tryLock);
  DWORD DestroyBoundingObjectFrame(EBoundingObjectFrameType kind, bool tryLock);
  DWORD DestroyBoundingBoxFrame(bool tryLock) { return DestroyBoundingObjectFrame(eBoundingBoxObject, tryLock); }
  DWORD DestroyBoundingSphereFrame(bool tryLock) { return DestroyBoundingObjectFrame(eBoundingSphereObject, tryLock); }

  // Placement among the siblings (parent-frame space). The displacement to
  // the right (+x) that frees this frame's sphere of every sibling's.
  D3DXVECTOR3 FindRightEmptyPositionPFS();
  // Pushes the child frames that overlap moved away from it, and those that
  // they then overlap; returns the count of pushes (pass 0).
  DWORD MoveIntersectingChildren(CFrame* moved, DWORD count);
  // The line from the camera's eye along direction (view space), or from
  // origin along direction, against this frame's sphere carried by its
  // transform × parentWorld (parentWorld may be NULL).
  bool GetLineSphereIntersections(SLineSphereIntersection& out, D3DXMATRIX* parentWorld, CCameraFrame* camera,
                                  D3DXVECTOR3* direction);
  bool GetLineSphereIntersections(SLineSphereIntersection& out, D3DXMATRIX* parentWorld, D3DXVECTOR3* origin,
                                  D3DXVECTOR3* direction);
  // Whether this frame or one below it holds an X-file mesh.
  bool IsContainingAtLeastOneMesh();
  // Removes the child frames of a type; how many went. In a world, in one
  // deletion of the world (CXFileDataList::DeleteDirectChildFrames): 0 when
  // it is refused.
  DWORD DeleteDirectChildren(EFrameType type);
  // Removes child when this frame is its parent render frame; true also
  // when this frame holds no entry of it. In a world, as the world deletes a
  // render frame (CXFileDataList::DestroyDirectChild): false when it is
  // refused, and a refused light's message is thrown.
  bool DestroyDirectChild(CFrame* child);

  // Centre and radius of the bounding sphere.
  D3DXVECTOR3* GetCenterFS() { return m_boundingSphere->GetCenterFS(); }
  float GetRadiusFS() { return m_boundingSphere->GetRadiusFS(); }
  float GetRadiusWS(D3DXMATRIX* m, bool tryLock) { return m_boundingSphere->GetRadiusWS(m, tryLock); }
  D3DXVECTOR3 GetCenterPFS(D3DXMATRIX* m);

  // Child look-ups.
  CXFileDataObject* GetFrameTransformMatrix(bool tryLock, bool quiet);
  CXFileDataObject* GetNextAnimationSet(POSITION& pos, bool tryLock, bool quiet);
  CFrame* GetNextFrame(POSITION& pos, bool tryLock, bool quiet);
  CXFileDataObject* GetNextShape(POSITION& pos, bool tryLock, bool quiet);
  CXFileDataObject* GetNextMesh(POSITION& pos, bool tryLock, bool quiet);
  CXFileDataObject* GetNextBaseMesh(POSITION& pos, bool tryLock, bool quiet);

  // Fields.
  void SetOriginalFrameFlag(bool original) { m_originalFrame = original; }
  bool IsOriginalFrame() const { return m_originalFrame; }
  // Read under the frame's lock.
  D3DXMATRIX* GetWorldTransform() { return &m_worldTransform; }
  // Set under the frame's lock and the world transform's own.
  void SetWorldTransform(D3DXMATRIX* m, bool tryLock);
  // A copy read under the world transform's own lock alone, which nothing
  // else is taken under: for a reader that may not wait for the frame (a
  // skinned mesh reads its bones' so).
  D3DXMATRIX CopyWorldTransform() const;
  CGBox* GetBoundingBox() const { return m_boundingBox; }
  CGSphere* GetBoundingSphere() const { return m_boundingSphere; }
  EFrameType GetFrameType() const { return m_frameType; }
  void SetFrameType(EFrameType type) { m_frameType = type; }
  void SetPickableCapability(bool pickable) { m_pickable = pickable; }
  bool IsSelected() const { return m_selected; }
  void SetSelectedFlag(bool selected) { m_selected = selected; }
  D3DXMATRIX* GetInitialFrameTransform() { return &m_initialTransform; }
  bool IsReadyForRendering() const { return m_readyForRendering; }
  void SetReadyForRendering(bool ready) { m_readyForRendering = ready; }
  CFrame* GetDynamicObjectsRootFrame() const { return m_dynamicObjectsRoot; }
  bool FrameMetricsAreComputed() const { return m_metricsComputed; }
  void SetFrameMetricsComputed(bool computed) { m_metricsComputed = computed; }
  bool IsHiden() const { return m_hidden; }
  // A hidden subtree is neither drawn nor pickable; shown again it is drawn
  // but stays unpickable until SetHierarchyPickableCapability(true).
  void Hide();
  void HideHierarchy();
  void Show();
  void ShowHierarchy();
  void SetHierarchyPickableCapability(bool pickable);
  // Calls AnimateFrame with every frame's world transform, parent first; a
  // child list that another thread holds ends the walk below that frame.
  void AnimateFrameHierarchy(D3DXMATRIX* parentWorld);

  // Counters. The AddDelta operations wrap around; AddDeltaVerticesCount and
  // AddDeltaTrianglesCount change the max counts. The getters with a bool
  // read under the lock and answer 0 for a deleted frame.
  void SetActiveVerticesCount(DWORD count) { m_activeVertices = count; }
  void AddDeltaActiveVerticesCount(LONG delta) { m_activeVertices += static_cast<DWORD>(delta); }
  DWORD GetActiveVerticesCount(bool tryLock) { return LockedCount(m_activeVertices, tryLock); }
  void SetActiveTrianglesCount(DWORD count) { m_activeTriangles = count; }
  void AddDeltaActiveTrianglesCount(LONG delta) { m_activeTriangles += static_cast<DWORD>(delta); }
  DWORD GetActiveTrianglesCount(bool tryLock) { return LockedCount(m_activeTriangles, tryLock); }
  void SetActiveEdgesCount(DWORD count) { m_activeEdges = count; }
  DWORD GetActiveEdgesCount() const { return m_activeEdges; }
  void SetActiveHalfEdgesCount(DWORD count) { m_activeHalfEdges = count; }
  DWORD GetActiveHalfEdgesCount() const { return m_activeHalfEdges; }
  double GetTotalActiveEdgesMagnitude() const { return m_totalEdgesMagnitude; }
  void SetTotalActiveEdgesMagnitude(double magnitude) { m_totalEdgesMagnitude = magnitude; }
  double GetTotalActiveTrianglesArea() const { return m_totalTrianglesArea; }
  void SetTotalActiveTrianglesArea(double area) { m_totalTrianglesArea = area; }
  void AddDeltaOriginalVerticesCount(LONG delta) { m_originalVertices += static_cast<DWORD>(delta); }
  void SetOriginalVerticesCount(DWORD count) { m_originalVertices = count; }
  void SetOriginalTrianglesCount(DWORD count) { m_originalTriangles = count; }
  DWORD GetOriginalVerticesCount(bool tryLock) { return LockedCount(m_originalVertices, tryLock); }
  void AddDeltaOriginalTrianglesCount(LONG delta) { m_originalTriangles += static_cast<DWORD>(delta); }
  DWORD GetOriginalTrianglesCount(bool tryLock) { return LockedCount(m_originalTriangles, tryLock); }
  void SetMaxVerticesCount(DWORD count) { m_maxVertices = count; }
  void AddDeltaVerticesCount(LONG delta) { m_maxVertices += static_cast<DWORD>(delta); }
  DWORD GetMaxVerticesCount(bool tryLock) { return LockedCount(m_maxVertices, tryLock); }
  void SetMaxTrianglesCount(DWORD count) { m_maxTriangles = count; }
  void AddDeltaTrianglesCount(LONG delta) { m_maxTriangles += static_cast<DWORD>(delta); }
  DWORD GetMaxTrianglesCount(bool tryLock) { return LockedCount(m_maxTriangles, tryLock); }

 protected:
  void ClearContent();
  // Merges the boxes of the content children (meshes, shapes, base meshes)
  // into the given box; refreshSkinned first updates the boxes of skinned
  // meshes for the frame's world transform (the stored one when NULL).
  void MergeContentBoundingBoxes(CGBox* into, bool tryLock, bool refreshSkinned, D3DXMATRIX* world);

 private:
  // Reads the mark that a deletion sets when the frame leaves the world.
  friend class CFrameRetake;
  // Counters are written by jobs while the views read them.
  using Counter = std::atomic<DWORD>;
  DWORD LockedCount(const Counter& field, bool tryLock);
  void CreateBoundingObjects(bool tryLock);
  // The transform child, made (the identity) when the frame has none; NULL
  // when the frame, deleted, takes none.
  CXFileDataObject* GetOrCreateFrameTransformMatrix();
  // Under the locks of a deletion that the frame stays through: when no
  // transform child stays, the identity is appended, so that no read of the
  // transform in the world makes one and climbs to the root from within a
  // walk that holds the frames above it (the world's transforms hold every
  // frame from the world box frame down).
  void KeepATransform(const CDataObjectSet& gone);
  // The shared walk of the two ComputeBoundingObjectsHierarchy forms; world is
  // NULL for the plain one.
  bool ComputeBoundingObjectsHierarchyWalk(D3DXMATRIX* parentWorld, bool sphereFrame, bool boxFrame, bool tryLock);
  // Box and sphere after every merge; makes the asked bounding-object frames.
  void FinishBoundingObjects(bool sphereFrame, bool boxFrame, bool tryLock);
  // Merges the child's box carried through its local transform, unless it is
  // a bounding-object frame.
  void MergeChildFrameBox(CFrame* child, CGBox* into, bool tryLock);
  // Sets the parent in the render hierarchy (NULL: none) and tells the lock
  // order, which keeps every frame's parent.
  void SetParentRenderFrame(CFrame* parent);

  bool m_originalFrame;
  D3DXMATRIX m_worldTransform;
  mutable std::mutex m_worldTransformLock;
  CGBox* m_boundingBox;
  CGSphere* m_boundingSphere;
  // Read by walkers without the frame's lock; a job converting a frame sets
  // it while others walk the world.
  std::atomic<EFrameType> m_frameType;
  bool m_pickable;
  // Set by the world's selection, read by a job starting on the frame while
  // another job may select.
  std::atomic<bool> m_selected;
  CFrame* m_parentRenderFrame;
  bool m_renderHierarchyMember;
  // Set by the deletion that takes the frame out of the world, under its
  // locks. Shared with every thread that lets the frame go and takes it
  // again (CFrameRetake: an add that asks whether its child would hold the
  // frame, a climb to the root), which reads it once it holds the frame's
  // lock again through a handle of its own (the frame may have been freed
  // meanwhile). Made with the frame, so that it is read under a child's lock
  // too.
  const std::shared_ptr<std::atomic<bool>> m_leftTheWorld;
  D3DXMATRIX m_initialTransform;
  bool m_readyForRendering;
  CFrame* m_dynamicObjectsRoot;
  bool m_metricsComputed;
  Counter m_activeVertices;
  Counter m_activeTriangles;
  Counter m_activeEdges;
  Counter m_activeHalfEdges;
  std::atomic<double> m_totalEdgesMagnitude;
  std::atomic<double> m_totalTrianglesArea;
  bool m_hidden;
  Counter m_originalVertices;
  Counter m_originalTriangles;
  Counter m_maxVertices;
  Counter m_maxTriangles;
  CSkinWeights* m_skinWeights;
};
