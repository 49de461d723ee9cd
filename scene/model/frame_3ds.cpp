// The frame walks over Direct3D meshes that the 3DS exchange uses: the
// vertex and triangle metrics of an imported tree, and the export of a tree
// into a 3DS database.
#include <dx_mutex.h>
#include <dx_thread.h>
#include <dxmesh.h>
#include <lock_order.h>
#include <tds.h>

#include "basemesh.h"
#include "failureguard.h"
#include "frame.h"
#include "frame_walk.h"
#include "xfiletemplates.h"

namespace {

constexpr lockorder::SLockClass kSceneToolkit{.rank = lockorder::ERank::eSceneToolkit,
                                              .what = "the .3ds toolkit (the scene library's copy)",
                                              .everyDocument = true};

// Made at its first use, for the life of the process.
CMutex& SceneToolkitLock() {
  static CMutex* const lock = [] {
    auto* made = new CMutex;
    made->Initialize(&kSceneToolkit);
    return made;
  }();
  return *lock;
}

// The main thread, which gives back the jobs' pauses, tries the toolkit
// once: a job may hold it paused. A job waits, seeing its stop; another
// thread waits.
bool TakeSceneToolkit(CDXThread* thread) {
  CMutex& lock = SceneToolkitLock();
  if (IsMainThread()) return lock.TryLockNow();
  if (thread != nullptr) return thread->LockUnlessStopped(lock);
  lock.Lock();
  return true;
}

// This library's copy of the toolkit, held while an export fills its
// database with the frames' records, across the walk's pause points: a job
// that waits for it sees its stop, as for the exchange library's copy
// (xchg/scene3ds_support.h).
class CSceneToolkitSection {
 public:
  explicit CSceneToolkitSection(CDXThread* thread)
      : m_held(TakeSceneToolkit(thread)),
        m_acrossPauses(lockorder::EExempt::eToolkitAcrossPauses) {}
  ~CSceneToolkitSection() {
    if (m_held) SceneToolkitLock().Unlock();
  }
  CSceneToolkitSection(const CSceneToolkitSection&) = delete;
  CSceneToolkitSection& operator=(const CSceneToolkitSection&) = delete;

  // False when the job was told to stop before it had the toolkit, or the
  // main thread found it busy.
  bool IsHeld() const { return m_held; }

 private:
  bool m_held;
  lockorder::CExempt m_acrossPauses;
};

bool IsOriginalChildFrame(CXFileDataObject* object) {
  return object->IsAFrame() && static_cast<CFrame*>(object)->IsOriginalFrame();
}

bool SaveTree(CFrame* frame, tdsDatabase* database, char* parentName, D3DXMATRIX* parentTransform, D3DXVECTOR3* centre,
              CDXThread* thread) {
  return GuardedCall([&] {
    D3DXMATRIX local = frame->GetTransformMatrix(false);
    CString running;
    bool named = false;
    WalkChildEntries(frame, thread, "\nInfo: Requested to end the thread.", [&](CChildObject*, CXFileDataObject* child) {
      if (IsBaseMeshOfType(child, eBaseMeshTypeDXMesh)) {
        CString written;
        if (!static_cast<CDXMesh*>(child)->SaveIn3dsDatabase(database, parentName, parentTransform, &local, centre,
                                                             thread, &written))
          throw "\nError: CDXMesh::SaveIn3dsDatabase() failed";
        // A mesh without faces writes nothing: what follows hangs where it
        // would without it.
        if (written.IsEmpty()) return true;
        running = written;
        named = true;
      } else if (IsOriginalChildFrame(child)) {
        auto* childFrame = static_cast<CFrame*>(child);
        D3DXMATRIX transform = childFrame->GetTransformMatrix(false) * *parentTransform;
        if (!SaveTree(childFrame, database, named ? running.GetBuffer(0) : nullptr, &transform, centre, thread))
          throw "\nError: CFrame::SaveIn3dsDatabase() failed";
      }
      return true;
    });
  });
}

}  // namespace

bool CFrame::SaveIn3dsDatabase(tdsDatabase* database, char* parentName, D3DXMATRIX* parentTransform,
                               D3DXVECTOR3* centre, CDXThread* thread) {
  // The records are made with this library's copy of the toolkit, whose
  // error stack the export reads from here on.
  CSceneToolkitSection toolkit(thread);
  if (!toolkit.IsHeld()) return false;
  tdsClearErrors();
  return SaveTree(this, database, parentName, parentTransform, centre, thread);
}
