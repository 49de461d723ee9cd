// CCameraManager: makes the cameras of a document's 3D views, each in the
// document's world, and takes them back when the views go.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

class CCameraFrame;
class CDXDoc;
class CXFileDataList;

class CCameraManager {
 public:
  // Whether a job still works with the camera (its document's threads
  // manager knows).
  using CInUse = std::function<bool(CCameraFrame*)>;

  CCameraManager() = default;
  ~CCameraManager();
  CCameraManager(const CCameraManager&) = delete;
  CCameraManager& operator=(const CCameraManager&) = delete;

  // Binds the manager to its document and the world its cameras join.
  bool Initialize(CDXDoc* document, CXFileDataList* world = nullptr, CInUse inUse = nullptr);
  // Releases every camera still held; with wait (the world goes next, no job
  // runs any more), what the world keeps back is left to it, to be freed
  // with it. Never throws.
  bool DestroyContent(bool tryLock, bool wait = false);
  // A new used camera drawing into window, in the world's content frame,
  // looking at the origin; false (camera NULL) when none can be made.
  bool CreateDefaultCamera(CCameraFrame*& camera, HWND window, bool tryLock);
  // Takes back a camera that this manager made and has not taken back yet;
  // false for any other. Never throws: the view whose camera it is may go
  // at once. The camera is no longer drawn, and leaves the world by the
  // world's road (CXFileDataList::ReleaseCameraFrame): at once when the
  // world lets it, else it stays held and listed by the world until a later
  // ReleasePendingCameras finds the world free and no job working with it.
  bool ReleaseCamera(CCameraFrame* camera, bool tryLock = true);
  // Tries again the releases that the world or a job kept back (the frame
  // loop, on the main thread); true when none is left.
  bool ReleasePendingCameras();

  CDXDoc* GetDocument() const { return m_pDocument; }
  // Every camera held, those whose release is pending included: the world
  // lists the same.
  size_t GetCameraCount() const { return m_cameras.size(); }
  size_t GetPendingReleaseCount() const { return m_releasing.size(); }

 private:
  // The camera leaves the world (or is freed, never having joined it);
  // false when the world or a job keeps it back.
  bool LeaveWorld(CCameraFrame* camera);
  void Forget(CCameraFrame* camera);

  CDXDoc* m_pDocument = nullptr;
  CXFileDataList* m_pWorld = nullptr;
  CInUse m_inUse;
  std::vector<CCameraFrame*> m_cameras;
  // The cameras taken back whose release is pending, each also in m_cameras.
  std::vector<CCameraFrame*> m_releasing;
};
