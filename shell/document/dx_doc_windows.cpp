// What the document forwards to the windows that show it (main thread), and
// the cameras of its views.
#include <dxpmesh.h>
#include <job_messages.h>
#include <lightsmanager.h>
#include <lock_order.h>
#include <tracelog.h>

#include "dx_3d_child_frame.h"
#include "dx_doc.h"
#include "dx_file_3dview.h"
#include "dx_file_trace_view.h"
#include "dx_file_tree_view.h"
#include "dx_splitter_frame.h"
#include "main_frame.h"
#include "reduction_methods_form.h"
#include "resource.h"
#include "threads_views.h"

namespace {

// A leaf of the lock order: it guards the list of job deletions alone, which
// are freed once it is let go.
constexpr lockorder::SLockClass kJobDeletionsLock{.rank = lockorder::ERank::eLeaf,
                                                  .what = "the document's job deletions"};

}  // namespace

void CDXDoc::PopulateTree() {
  if (m_pTreeView != NULL) m_pTreeView->PopulateTree();
}

void CDXDoc::ResetTreeDisplayName(CChildObject* entry) {
  if (m_pTreeView != NULL) m_pTreeView->ResetTreeDisplayName(entry);
}

void CDXDoc::DeleteTreeItem(CChildObject* entry) {
  if (m_pTreeView != NULL) m_pTreeView->DeleteTreeItem(entry);
}

void CDXDoc::ForgetWorldObject(CXFileDataObject* object) {
  if (object == NULL) return;
  if (object->IsAFrame()) {
    auto* frame = static_cast<CFrame*>(object);
    ForgetJobFrame(frame);
    CMutexLock lock(m_SelectedFrameMutex, false);
    if (m_pRequestedFrame == frame) m_pRequestedFrame = NULL;
  }
  {
    // A progressive mesh that goes is neither selected nor asked for; the
    // reduction tool learns of it at the next frame.
    CMutexLock lock(m_SelectedPMeshMutex, false);
    if (m_pSelectedPMesh == object) SetSelectedPMesh(NULL);
    if (m_pRequestedPMesh == object) {
      m_pRequestedPMesh = NULL;
      m_bRequestedPMeshPending = 0;
    }
    if (m_pResetPMesh == object) {
      m_pResetPMesh = NULL;
      m_bResetPMeshPending = 0;
    }
  }
  if (!IsMainThread()) return;
  if (m_pTreeView != NULL) m_pTreeView->ForgetObject(object);
  if (m_pReductionMethodsFormView != NULL) m_pReductionMethodsFormView->ForgetObject(object);
  if (m_pSplitterFrame != NULL) m_pSplitterFrame->GetAnimationToolBar()->ForgetObject(object);
}

void CDXDoc::TakeJobDeletion(std::unique_ptr<CDeletedObjects> deleted) {
  if (deleted == NULL || deleted->IsEmpty()) return;
  {
    lockorder::CGuard guard(m_JobDeletionsLock, &kJobDeletionsLock, this);
    m_JobDeletions.push_back(std::move(deleted));
  }
  // Without a main window it waits for the next pass of the frame loop, or
  // for the document's end.
  CDXMainFrame* mainFrame = GetMainFrame();
  if (mainFrame != NULL && mainFrame->GetSafeHwnd() != NULL)
    ::PostMessage(mainFrame->GetSafeHwnd(), WM_JOB_FORGET_DELETED_OBJECTS, 0, reinterpret_cast<LPARAM>(this));
}

void CDXDoc::ForgetJobDeletionsRTLIL() {
  ASSERT(IsMainThread());
  {
    lockorder::CGuard guard(m_JobDeletionsLock, &kJobDeletionsLock, this);
    if (m_JobDeletions.empty()) return;
  }
  std::vector<std::unique_ptr<CDeletedObjects>> taken;
  {
    // The selection and its requests are let go of under their locks, as a
    // deletion does, which the main thread only tries.
    CMutexLock frameLock(m_SelectedFrameMutex, true);
    if (!frameLock.IsHeld()) return;
    CMutexLock pmeshLock(m_SelectedPMeshMutex, true);
    if (!pmeshLock.IsHeld()) return;
    {
      lockorder::CGuard guard(m_JobDeletionsLock, &kJobDeletionsLock, this);
      taken.swap(m_JobDeletions);
    }
    for (const std::unique_ptr<CDeletedObjects>& deleted : taken) {
      for (CXFileDataObject* object : deleted->GetGoingObjects()) ForgetWorldObject(object);
      // The lights form, which may show a light that left the manager.
      for (CLightFrame* light : deleted->GetLeavingLights()) GetWorldLightsManager()->TellWatchers(light);
      // The items of the entries, with those below them.
      for (CChildObject* entry : deleted->GetEntries()) DeleteTreeItem(entry);
      if (deleted->AnimationSetsChanged()) FillAnimationSetsCombo();
    }
  }
  // Nothing names them any more: freed with taken.
}

void CDXDoc::FreeJobDeletions() {
  std::vector<std::unique_ptr<CDeletedObjects>> taken;
  lockorder::CGuard guard(m_JobDeletionsLock, &kJobDeletionsLock, this);
  taken.swap(m_JobDeletions);
}

void CDXDoc::FillAnimationSetsCombo() {
  if (m_pSplitterFrame != NULL) m_pSplitterFrame->FillAnimationSetsCombo(&m_xFileTopLevelObjects);
}

void CDXDoc::FillAnimationSetsComboRTLIL() {
  if (m_pSplitterFrame != NULL)
    m_pSplitterFrame->GetAnimationToolBar()->FillAnimationSetsComboRTLIL(&m_xFileTopLevelObjects);
}

void CDXDoc::SetAnimationTime(CAnimationSet* set) {
  if (set == NULL) return;
  if (!IsMainThread()) {
    // Windows belong to the main thread: a job's animation step hands the
    // time over through the main frame.
    CDXMainFrame* mainFrame = GetMainFrame();
    if (mainFrame != NULL && mainFrame->GetSafeHwnd() != NULL) {
      ::PostMessage(mainFrame->GetSafeHwnd(), WM_JOB_SET_ANIMATION_TIME, reinterpret_cast<WPARAM>(this),
                    reinterpret_cast<LPARAM>(set));
    }
    return;
  }
  if (m_pSplitterFrame != NULL) m_pSplitterFrame->SetAnimationTime(set);
}

void CDXDoc::SetSlider() {
  if (m_pReductionMethodsFormView != NULL) m_pReductionMethodsFormView->DisplaySharedObjectsRTL();
}

void CDXDoc::OnReadThreadInfo(CDXThread* thread) {
  if (m_pThreadFormView != NULL) m_pThreadFormView->OnReadThreadInfo(thread);
  if (m_pThreadsListView != NULL) m_pThreadsListView->OnReadThreadInfo(thread);
}

void CDXDoc::OnThreadCreated(CDXThread* thread) {
  if (m_pThreadsListView != NULL) m_pThreadsListView->AddThread(thread);
}

void CDXDoc::OnThreadTraceFileCreated(CDXThread* thread) {
  if (m_pTraceView != NULL) m_pTraceView->OnThreadTraceFileCreated(thread);
}

void CDXDoc::OnReadThreadTraceFile(CDXThread* thread) {
  if (m_pTraceView != NULL) m_pTraceView->OnReadThreadTraceFile(thread);
}

void CDXDoc::NotifySelectedFrame(CFrame* frame) {
  if (m_pTreeView != NULL) m_pTreeView->OnSetSelectedFrame(frame);
  if (m_pReductionMethodsFormView != NULL) m_pReductionMethodsFormView->OnSetSelectedFrame(frame);
}

void CDXDoc::NotifySelectedPMesh(CDXPMesh* pmesh) {
  if (m_pReductionMethodsFormView != NULL) m_pReductionMethodsFormView->OnSetSelectedPMesh(pmesh);
}

void CDXDoc::UpdateSharedObjectsOf(CView* view) {
  if (view != NULL && view == m_pTreeView) m_pTreeView->DisplaySharedObjectsRTLIL();
  if (auto* form = DYNAMIC_DOWNCAST(CReductionMethodsFormView, view)) form->DisplaySharedObjectsRTLIL();
}

void CDXDoc::ActivateSplitterFrame() {
  if (m_pSplitterFrame != NULL && m_pSplitterFrame->GetSafeHwnd() != NULL) m_pSplitterFrame->MDIActivate();
}

void CDXDoc::UpdateMainFrame3DViews() {
  if (CDXMainFrame* mainFrame = GetMainFrame()) mainFrame->UpdateAll3DViews(true);
}

void CDXDoc::ResizeSplitterFramePanes() {
  if (m_pSplitterFrame != NULL) m_pSplitterFrame->ResizePanesShowAll();
}

bool CDXDoc::FocusActive3DView() {
  if (m_pSplitterFrame == NULL || m_pSplitterFrame->GetActive3DView() == NULL) return false;
  m_pSplitterFrame->SetFocusOnActive3DView();
  return true;
}

CDXFile3DView* CDXDoc::GetActive3DView() {
  CDXMainFrame* mainFrame = GetMainFrame();
  CMDIChildWnd* child = mainFrame != NULL ? mainFrame->MDIGetActive() : NULL;
  // The active window answers when it shows this document: a 3D window or a
  // document frame names its own active 3D view.
  if (child == NULL || child->GetActiveDocument() != this) return NULL;
  if (auto* window = DYNAMIC_DOWNCAST(CDX3DChildFrame, child)) return window->GetActive3DView();
  if (auto* frame = DYNAMIC_DOWNCAST(CDXSplitterFrame, child)) return frame->GetActive3DView();
  return NULL;
}

void CDXDoc::ForgetCamera(CCameraFrame* camera) {
  // A release of the button kept back for the frame loop goes with the
  // camera it names (both live on the main thread).
  if (camera == NULL || m_pReleasedButtonCamera != camera) return;
  m_pReleasedButtonCamera = NULL;
  m_ReleasedButtonPoint = POINT{0, 0};
  m_bReleasedButtonPending = 0;
}

bool CDXDoc::Keeps3DViewsForAJob() {
  if (!m_ThreadsManager.ActiveThread()) return false;
  if (CDXMainFrame* main = GetMainFrame()) main->SetMessageText(IDS_VIEWS_KEPT_FOR_A_JOB, NULL, this);
  return true;
}

CCameraFrame* CDXDoc::GetMasterCamera() {
  CDXFile3DView* view = m_pSplitterFrame != NULL ? m_pSplitterFrame->GetActive3DView() : NULL;
  return view != NULL ? view->GetCamera() : NULL;
}

CCameraFrame* CDXDoc::GetNextCamera() {
  CDXFile3DView* active = m_pSplitterFrame != NULL ? m_pSplitterFrame->GetActive3DView() : NULL;
  CDXFile3DView* next = active != NULL ? m_pSplitterFrame->GetNext3DView(active) : NULL;
  return next != NULL ? next->GetCamera() : NULL;
}
