// The world's pass of the frame loop: playing the animation sets, renewing
// the frames' world transforms, and the bounds of the skinned meshes in
// their pose.
#include <afx.h>
#include <tracelog.h>

#include "animation.h"
#include "basemesh.h"
#include "dxmesh.h"
#include "frame.h"
#include "objectlock.h"
#include <walkstop.h>
#include <rootrenderframe.h>
#include "xfiledatalist.h"
#include "xfiletemplates.h"

#include <rmxfguid.h>

#include <memory>
#include <vector>

namespace {

// Holds a CMutex for a scope: a job waits for it, the main thread tries it
// once whatever it is asked (it never waits for a lock of the order), and a
// busy lock throws.
class CHeldMutex {
 public:
  CHeldMutex(CMutex& mutex, bool tryLock) : m_mutex(mutex) { m_mutex.Lock(tryLock || IsMainThread(), false); }
  ~CHeldMutex() { m_mutex.Unlock(); }
  CHeldMutex(const CHeldMutex&) = delete;
  CHeldMutex& operator=(const CHeldMutex&) = delete;

 private:
  CMutex& m_mutex;
};

// The animation sets and Direct3D meshes that the frames below object hold,
// depth first, each frame's list read under the frame's lock (parent before
// child, as every walk down). Only frames are taken and walked into: an
// animation set comes before every frame, and neither a set nor a mesh
// holds a set or a Direct3D mesh.
void CollectAnimated(CXFileDataObject* object, std::vector<CAnimationSet*>& sets, std::vector<CDXMesh*>& meshes) {
  CObjectLock lock(object, false);
  CChildObjectList& children = object->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CXFileDataObject* child = children.GetNext(pos)->GetXfileDataObject();
    if (!child) continue;
    if (child->IsATemplateGUID(&TID_D3DRMAnimationSet)) {
      sets.push_back(static_cast<CAnimationSet*>(child));
    } else if (child->IsATemplateGUID(&GUID_BaseMesh) &&
               static_cast<CBaseMesh*>(child)->GetMeshType() == eBaseMeshTypeDXMesh) {
      meshes.push_back(static_cast<CDXMesh*>(child));
    } else if (child->IsAFrame()) {
      CollectAnimated(child, sets, meshes);
    }
  }
}

}  // namespace

void CXFileDataList::InitializeAnimationSetList(CXFileDataObject* root) {
  const bool whole = !root;
  if (whole) {
    root = m_pWorldContentFrame;
    {
      CHeldMutex lock(m_animationSetsLock, false);
      m_bReady = false;
      m_animationSets.RemoveAll();
      m_animationSetPlaces.clear();
    }
    CHeldMutex lock(m_dxMeshesLock, false);
    m_dxMeshes.RemoveAll();
    m_dxMeshPlaces.clear();
  }
  if (!root) return;
  // Another job may change the tree meanwhile: it is read under the
  // objects' locks, and the lists are filled once no object is held.
  std::vector<CAnimationSet*> sets;
  std::vector<CDXMesh*> meshes;
  CollectAnimated(root, sets, meshes);
  {
    CHeldMutex lock(m_animationSetsLock, false);
    for (CAnimationSet* set : sets)
      if (!m_animationSetPlaces.count(set)) m_animationSetPlaces.emplace(set, m_animationSets.AddTail(set));
  }
  {
    CHeldMutex lock(m_dxMeshesLock, false);
    for (CDXMesh* mesh : meshes)
      if (!m_dxMeshPlaces.count(mesh)) m_dxMeshPlaces.emplace(mesh, m_dxMeshes.AddTail(mesh));
  }
  if (whole) m_bReady = true;
}

void CXFileDataList::UpdateWorldTransforms(D3DXMATRIX& parentWorld, CFrame* frame, bool tryLock) {
  // The world box frame is held for the whole walk over its entries, as each
  // frame below it is held while its own are walked: no deletion frees an
  // entry under the walk.
  std::unique_ptr<CObjectLock> boxLock;
  if (!frame) {
    frame = m_pWorldBoxFrame;
    if (!frame) return;
    boxLock = std::make_unique<CObjectLock>(frame, tryLock, true);
    if (!boxLock->IsHeld()) throw "Info: Cannot lock the WorldBoxFrame CFrame object.";
    if (frame->IsDeleted()) return;
    parentWorld = frame->GetTransformMatrix(tryLock);
  }
  // Only frames are taken, each below its parent: an animation set that a
  // frame holds comes before every frame (the animation climbs from the
  // frames it moves while it holds the set).
  CChildObjectList& children = frame->GetChildObjectList();
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CXFileDataObject* object = children.GetNext(pos)->GetXfileDataObject();
    if (!object || !object->IsAFrame()) continue;
    CWalkStopPoint::Pass();
    CObjectLock lock(object, tryLock);
    if (object->IsDeleted()) continue;
    auto* child = static_cast<CFrame*>(object);
    D3DXMATRIX world = child->GetTransformMatrix(tryLock) * parentWorld;
    child->SetWorldTransform(&world, tryLock);
    UpdateWorldTransforms(world, child, tryLock);
  }
}

bool CXFileDataList::Animate(CDXDoc* document, bool tryLock) {
  CHeldMutex listLock(m_animationSetsLock, tryLock);
  bool advanced = false;
  for (POSITION pos = m_animationSets.GetHeadPosition(); pos;) {
    CAnimationSet* set = m_animationSets.GetNext(pos);
    CObjectLock lock(set, tryLock);
    if (set->IsDeleted() || set->GetAnimationSetState() != CAnimationSet::ePlaying) continue;
    set->AnimateTL(document, tryLock);
    advanced = true;
  }
  return advanced;
}

bool CXFileDataList::AnimationSetPlaying(bool tryLock) {
  // The main thread only tries the list.
  if (!m_animationSetsLock.Lock(tryLock || IsMainThread(), true)) return true;
  bool playing = false;
  for (POSITION pos = m_animationSets.GetHeadPosition(); pos && !playing;) {
    CAnimationSet* set = m_animationSets.GetNext(pos);
    playing = !set->IsDeleted() && set->GetAnimationSetState() == CAnimationSet::ePlaying && set->MovesWhilePlaying();
  }
  m_animationSetsLock.Unlock();
  return playing;
}

void CXFileDataList::ComputeBonesBoundingObjects(bool tryLock) {
  if (!m_bReady || !m_pWorldBoxFrame) return;
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  if (!m_pWorldBoxFrame->ComputeBoundingObjectsHierarchy(&identity, false, false, tryLock))
    throw "\nError: CFrame::ComputeBoundingObjectsHierarchy()";
}

bool CXFileDataList::ProcessSkinnedMesh(CDXDoc* document, bool tryLock) {
  if (!m_bReady || m_animationSets.IsEmpty()) return true;
  ++m_nAnimationPasses;
  try {
    if (Animate(document, tryLock)) {
      D3DXMATRIX world;
      D3DXMatrixIdentity(&world);
      UpdateWorldTransforms(world, nullptr, tryLock);
    }
    ComputeBonesBoundingObjects(tryLock);
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return false;
  } catch (CException* e) {
    e->Delete();
    return false;
  }
  return true;
}

void CXFileDataList::ResizeIBlendedMeshBoundingBox() {
  if (!m_bReady || !m_pRenderFrame) return;
  {
    // The list, then each mesh: a deletion takes a mesh out of the list
    // under the list's lock before it frees it.
    CHeldMutex lock(m_dxMeshesLock, false);
    for (POSITION pos = m_dxMeshes.GetHeadPosition(); pos;) m_dxMeshes.GetNext(pos)->ResizeIBlendedMeshBoundingBox();
  }
  if (!m_pRenderFrame->ComputeBoundingObjectsHierarchy(false, false, false))
    throw "\nError: CFrame::ComputeBoundingObjectsHierarchy()";
}
