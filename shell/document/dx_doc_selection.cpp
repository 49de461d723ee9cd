// The document's two selections and the requests that the frame loop carries
// out once a lock that was busy can be had. The main thread only tries the
// locks; job threads wait for them.
#include <afxdesktop.h>
#include <cameraframe.h>
#include <frame.h>
#include <tracelog.h>

#include "dx_doc.h"

// With keepWorld false the world's selection must take the frame first; if it refuses, nothing
// changes and false comes back. With keepWorld true only the document's copy moves. Either way the
// changed flag makes OnSetSelectedFrameRTLIL tell the tree and forms at a later pass of the frame
// loop.
bool CDXDoc::SetSelectedFrame(CFrame* frame, bool keepWorld) {
  if (!keepWorld && !m_xFileTopLevelObjects.SetSelectedFrame(frame)) return false;
  m_pSelectedFrame = frame;
  m_bSelectedFrameChanged = 1;
  return true;
}

void CDXDoc::SetSelectedFrameL(CFrame* frame) {
  // A job waits for the selection; the main thread, which never waits for
  // it, tries it once, and a busy lock throws.
  CMutexLock lock(m_SelectedFrameMutex, true, false);
  // A frame the world refused is kept as a request, which SetSelectedFrameRTLIL tries again each
  // frame.
  if (!SetSelectedFrame(frame, false)) RequestSetSelectedFrame(frame);
}

// A new request replaces any pending one, so only the latest selection asked for is carried out.
void CDXDoc::RequestSetSelectedFrame(CFrame* frame, bool worldOnly) {
  m_pRequestedFrame = frame;
  m_bRequestedFrameWorldOnly = worldOnly;
  m_bRequestedFramePending = 1;
}

// Called from ProcessRequestsRTLIL; with no request or a busy lock it returns at once and the
// request stays for the next frame.
void CDXDoc::SetSelectedFrameRTLIL() {
  if (!m_bRequestedFramePending) return;
  CMutexLock lock(m_SelectedFrameMutex, true);
  if (!lock.IsHeld()) return;
  // A step's frame that has gone meanwhile is not selected; a busy world
  // selection keeps the request for the next frame.
  CFrame* requested = m_pRequestedFrame;
  // A world-only request for a null frame counts as done without touching the world.
  if (m_bRequestedFrameWorldOnly) {
    if (requested != NULL && !m_xFileTopLevelObjects.SetSelectedFrame(requested)) return;
  } else if (!SetSelectedFrame(requested, false)) {
    return;
  }
  // Cleared only after success, so a refused request is tried again.
  m_bRequestedFramePending = 0;
  m_bRequestedFrameWorldOnly = false;
  m_pRequestedFrame = NULL;
}

// The flag is cleared only after the tree, the reduction form and the main frame's 3D views have
// been told; a busy lock leaves it set for the next frame.
void CDXDoc::OnSetSelectedFrameRTLIL() {
  if (!m_bSelectedFrameChanged) return;
  CMutexLock lock(m_SelectedFrameMutex, true);
  if (!lock.IsHeld()) return;
  NotifySelectedFrame(m_pSelectedFrame);
  UpdateMainFrame3DViews();
  m_bSelectedFrameChanged = 0;
}

// The camera calls below try the scene's locks and throw when one is busy:
// the selected-frame lock is held for the scope, so that a throw lets it go.
bool CDXDoc::PressLeftButtonDownTL(POINT* point, CCameraFrame* camera, bool tryLock) {
  CMutexLock lock(m_SelectedFrameMutex, true);
  // A busy lock drops the press; unlike a release, nothing is kept for later.
  if (!lock.IsHeld()) return false;
  if (camera != NULL) camera->PressLeftButtonDown(point, tryLock);
  // The document copies the world's new selection with keepWorld true, so the world is not asked
  // to select it again.
  SetSelectedFrame(m_xFileTopLevelObjects.GetSelectedNonHandleFrame(), true);
  return true;
}

bool CDXDoc::DragLeftButtonTL(POINT* point, CCameraFrame* camera) {
  CMutexLock lock(m_SelectedFrameMutex, true);
  if (!lock.IsHeld()) return false;
  // The drag always only tries the camera's locks, whatever the caller wants.
  if (camera != NULL) camera->DragLeftButton(point, true);
  return true;
}

bool CDXDoc::ReleaseLeftButtonRTL(POINT* point, CCameraFrame* camera, bool tryLock) {
  CMutexLock lock(m_SelectedFrameMutex, true);
  // A release must not be lost, or the camera would stay in its drag: a busy lock keeps it for
  // ReleaseLeftButtonRTLIL.
  if (!lock.IsHeld()) {
    RequestReleaseLeftButton(point, camera);
    return false;
  }
  if (camera != NULL) camera->ReleaseLeftButton(point, tryLock);
  return true;
}

void CDXDoc::RequestReleaseLeftButton(POINT* point, CCameraFrame* camera) {
  // The point is stored by value, so the request does not depend on the caller's POINT; a null
  // point becomes (0,0).
  m_ReleasedButtonPoint = point != NULL ? *point : POINT{0, 0};
  m_pReleasedButtonCamera = camera;
  m_bReleasedButtonPending = 1;
}

void CDXDoc::ReleaseLeftButtonRTLIL(bool tryLock) {
  if (!m_bReleasedButtonPending) return;
  CMutexLock lock(m_SelectedFrameMutex, true);
  if (!lock.IsHeld()) return;
  POINT point = m_ReleasedButtonPoint;
  // The camera gets a local copy; the request is cleared only after the call.
  if (m_pReleasedButtonCamera != NULL) m_pReleasedButtonCamera->ReleaseLeftButton(&point, tryLock);
  m_ReleasedButtonPoint = POINT{0, 0};
  m_pReleasedButtonCamera = NULL;
  m_bReleasedButtonPending = 0;
}

void CDXDoc::SetSelectedPMesh(CDXPMesh* pmesh) {
  // Selecting the same mesh again sets no changed flag, so the form is not told twice.
  if (pmesh == m_pSelectedPMesh) return;
  m_pSelectedPMesh = pmesh;
  m_bSelectedPMeshChanged = 1;
}

bool CDXDoc::SetSelectedPMeshTL(CDXPMesh* pmesh) {
  CMutexLock lock(m_SelectedPMeshMutex, true);
  if (!lock.IsHeld()) return false;
  SetSelectedPMesh(pmesh);
  return true;
}

bool CDXDoc::SetSelectedPMeshRTL(CDXPMesh* pmesh) {
  if (SetSelectedPMeshTL(pmesh)) return true;
  // A busy lock keeps the latest mesh as a request for SetSelectedPMeshRTLIL.
  m_pRequestedPMesh = pmesh;
  m_bRequestedPMeshPending = 1;
  return false;
}

void CDXDoc::SetSelectedPMeshRTLIL() {
  if (m_bRequestedPMeshPending && SetSelectedPMeshTL(m_pRequestedPMesh)) {
    m_bRequestedPMeshPending = 0;
    m_pRequestedPMesh = NULL;
  }
}

void CDXDoc::OnSetSelectedPMeshRTLIL() {
  if (!m_bSelectedPMeshChanged) return;
  CMutexLock lock(m_SelectedPMeshMutex, true);
  if (!lock.IsHeld()) return;
  NotifySelectedPMesh(m_pSelectedPMesh);
  m_bSelectedPMeshChanged = 0;
}

void CDXDoc::SetSelectedPMeshPercentageDisplayed() {
  CFrame* frame = m_pSelectedFrame;
  // Only a progressive-mesh frame has a displayed percentage to set.
  if (frame == NULL || frame->GetFrameType() != CFrame::eDXPMeshFrame) return;
  DWORD vertices = 0, faces = 0;
  try {
    // A dwPMeshByVertices of 0 sets the face count, any other value the vertex count; the counts
    // written back into vertices and faces are not used here.
    if (m_Config.dwPMeshByVertices == 0) {
      frame->SetNumFaces(m_Config.fPMeshPercent, vertices, faces, &m_Config, false, this, NULL, true);
    } else {
      frame->SetNumVertices(m_Config.fPMeshPercent, vertices, faces, &m_Config, false, this, NULL, true);
    }
  } catch (const char* message) {
    // A thrown message is traced and goes no further.
    WriteTrace(message);
  }
}

bool CDXDoc::SetSelectedPMeshPercentageDisplayedRTL() {
  // Set before the locks are tried, so a busy lock leaves the work for the frame loop.
  m_bPercentageDisplayedPending = 1;
  CMutexLock frameLock(m_SelectedFrameMutex, true);
  if (!frameLock.IsHeld()) return false;
  // The selected-frame lock is taken before the mesh lock, the same order as in the reset below.
  CMutexLock pmeshLock(m_SelectedPMeshMutex, true);
  if (!pmeshLock.IsHeld()) return false;
  SetSelectedPMeshPercentageDisplayed();
  m_bPercentageDisplayedPending = 0;
  return true;
}

void CDXDoc::SetSelectedPMeshPercentageDisplayedRTLIL() {
  if (m_bPercentageDisplayedPending) SetSelectedPMeshPercentageDisplayedRTL();
}

bool CDXDoc::ResetSelectedPMeshPercentageDisplayedRTL(CDXPMesh* pmesh) {
  // The mesh is stored before the locks are tried, so a retry from the frame loop uses it.
  m_pResetPMesh = pmesh;
  m_bResetPMeshPending = 1;
  CMutexLock frameLock(m_SelectedFrameMutex, true);
  if (!frameLock.IsHeld()) return false;
  CMutexLock pmeshLock(m_SelectedPMeshMutex, true);
  if (!pmeshLock.IsHeld()) return false;
  SetSelectedPMesh(pmesh);
  SetSelectedPMeshPercentageDisplayed();
  m_bResetPMeshPending = 0;
  m_pResetPMesh = NULL;
  return true;
}

void CDXDoc::ResetSelectedPMeshPercentageDisplayedRTLIL() {
  if (m_bResetPMeshPending) ResetSelectedPMeshPercentageDisplayedRTL(m_pResetPMesh);
}

void CDXDoc::ProcessRequestsRTLIL() {
  const auto pending = [this] {
    // Each flag gets its own bit; for example, only a kept release gives 4, and after it is
    // carried out 0, so the values differ and activity is noted.
    return m_bSelectedPMeshChanged + 2 * m_bSelectedFrameChanged + 4 * m_bReleasedButtonPending +
           8 * m_bRequestedFramePending + 16 * m_bRequestedPMeshPending + 32 * m_bPercentageDisplayedPending +
           64 * m_bResetPMeshPending;
  };
  const int before = pending();
  // Changes already recorded are announced first; a request carried out below sets its changed
  // flag again, and that is announced at the next pass.
  OnSetSelectedPMeshRTLIL();
  OnSetSelectedFrameRTLIL();
  ReleaseLeftButtonRTLIL(true);
  SetSelectedFrameRTLIL();
  SetSelectedPMeshRTLIL();
  SetSelectedPMeshPercentageDisplayedRTLIL();
  ResetSelectedPMeshPercentageDisplayedRTLIL();
  FillAnimationSetsComboRTLIL();
  // A request carried out only now may change what the views show.
  if (pending() != before) AfxNoteActivity();
}
