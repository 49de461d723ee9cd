/*
 * Starts, tracks, pauses and stops the jobs (CDXThread objects) of a CThreadsManager. Every
 * launcher goes through Launch, which may try the manager mutex, may refuse, builds and sets up
 * the job, creates its thread suspended, lists and counts it, and only then resumes it. Pauses are
 * counted in m_dwPauseCount and passed to HoldJobsPause and ReleaseJobsPause; each held input adds
 * one bit in m_dwInputPauses, so an input holds at most one pause. DestroyContent gives back the
 * pauses, stops and deletes every listed job, then closes the mutex and resets the fields.
 */
#include "threads_manager.h"

#include <dx_doc.h>
#include <lock_order.h>
#include <main_frame.h>

#include <atomic>
#include <memory>

#include "dx_thread.h"
#include "job_messages.h"
#include "job_threads.h"
#include "jobs_pause.h"

namespace {

// A job that has not ended yet (it may not have started).
bool IsLive(CDXThread* job) {
  // Created or in progress counts as live, even before the thread has run; any other status means
  // the job has ended.
  CDXThread::EThreadStatus status = job->GetEThreadStatus();
  return status == CDXThread::eThreadCreated || status == CDXThread::eThreadInProgress;
}

// Whether a job of list that has not ended answers test.
template <class Test>
bool AnyLiveJob(CTypedPtrList<CPtrList, CDXThread*>& list, Test test) {
  // GetNext moves pos on before the test runs, so the loop goes from head to tail and stops at the
  // first live job that answers true.
  for (POSITION pos = list.GetHeadPosition(); pos != NULL;) {
    CDXThread* job = list.GetNext(pos);
    if (IsLive(job) && test(job)) return true;
  }
  return false;
}

// An input's bit among the inputs that hold a pause; none beyond 31.
DWORD InputBit(UINT input) { return input < 32 ? DWORD{1} << input : 0; }

HWND MainWindowHandle() {
  // NULL when there is no main frame, so the set-up then gets a NULL window.
  CDXMainFrame* frame = GetMainFrame();
  return frame != NULL ? frame->GetSafeHwnd() : NULL;
}

}  // namespace

// Which steps of a launch run: the manager lock and the refusals.
struct CThreadsManager::LaunchRules {
  // lockManager tries the manager mutex for the whole launch and throws when it is busy;
  // checkFrame refuses when a live job is for the frame; checkActivity refuses while any job of
  // this manager runs; updateViews redraws the 3D views once the job runs.
  bool lockManager;
  bool checkFrame;
  bool checkActivity;
  bool updateViews;
};

// ClearContent gives the fields their empty values, so that the destructor's DestroyContent works
// even when Initialize never ran.
CThreadsManager::CThreadsManager() : m_ThreadList(10) { ClearContent(); }

CThreadsManager::~CThreadsManager() { DestroyContent(); }

void CThreadsManager::ClearContent() {
  m_dwPauseCount = 0;
  m_dwInputPauses = 0;
  m_hLock = NULL;
  m_bLockValid = false;
  m_nRunningThreads = 0;
  m_bSharesPlayingEvent = false;
}

bool CThreadsManager::Initialize() {
  // Any earlier content is destroyed first, so a second Initialize gives back the pauses and stops
  // the jobs of the first.
  DestroyContent();
  if (!ShareJobsPlayingEvent()) return false;
  // Set only when sharing succeeded, so DestroyContent unshares only what was shared; on failure
  // no mutex is made.
  m_bSharesPlayingEvent = true;
  m_hLock = CreateMutexA(NULL, FALSE, NULL);
  m_bLockValid = m_hLock != NULL;
  return m_bLockValid;
}

void CThreadsManager::DestroyContent() {
  // A closed document holds no pause over the jobs of the others, not even
  // one that a key still held took.
  GiveUpPauses();
  DestroyThreadsList();
  if (m_bSharesPlayingEvent) UnshareJobsPlayingEvent();
  if (m_hLock != NULL) {
    CloseHandle(m_hLock);
    m_bLockValid = false;
  }
  ClearContent();
}

bool CThreadsManager::LockThreadManager(bool tryOnly) {
  if (tryOnly) {
    // Time-out 0 is a try, which the lock-order checker does not check. An abandoned mutex counts
    // as taken; any other result throws a string literal.
    DWORD result = lockorder::WaitForMutex(m_hLock, 0);
    if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) throw "Info: Cannot lock the threads manager mutex.";
  } else {
    lockorder::WaitForMutex(m_hLock, INFINITE);
  }
  return true;
}

void CThreadsManager::UnlockThreadManager() {
  // A manager whose mutex was never made releases nothing.
  if (m_bLockValid) lockorder::ReleaseMutexOf(m_hLock);
}

void CThreadsManager::DestroyThreadsList() {
  // A job that waits for a lock sees no stop request until it has the lock,
  // and the job that holds it may be paused or running a long walk: each is
  // told first, so that none waits for one that nobody has told.
  for (POSITION pos = m_ThreadList.GetHeadPosition(); pos != NULL;) m_ThreadList.GetNext(pos)->RequestStop();
  POSITION pos = m_ThreadList.GetHeadPosition();
  while (pos != NULL) {
    CDXThread* job = m_ThreadList.GetNext(pos);
    // Once this returns, the messages that the job posted are handled while the job object they
    // name still exists, and only then is it deleted.
    job->KillThread();
    RemoveThreadMessages();
    delete job;
  }
  m_ThreadList.RemoveAll();
}

void CThreadsManager::RemoveThreadMessages() {
  CDXMainFrame* frame = GetMainFrame();
  if (frame == NULL) return;
  MSG msg;
  // Any other message whose number lies in that range is removed without being handled.
  while (PeekMessageA(&msg, frame->GetSafeHwnd(), WM_JOB_READ_THREAD_INFO, WM_JOB_THREAD_CREATED, PM_REMOVE)) {
    switch (msg.message) {
      case WM_JOB_READ_THREAD_INFO:
        frame->OnReadThreadInfo(msg.wParam, msg.lParam);
        break;
      case WM_JOB_TRACE_FILE_CREATED:
        frame->OnThreadTraceFileCreated(msg.wParam, msg.lParam);
        break;
      case WM_JOB_READ_TRACE_FILE:
        frame->OnReadThreadTraceFile(msg.wParam, msg.lParam);
        break;
      case WM_JOB_THREAD_CREATED:
        frame->OnThreadCreated(msg.wParam, msg.lParam);
        break;
    }
  }
}

// Only unlinks the job; the caller keeps it and must delete it. Returns false when the job is not
// listed.
bool CThreadsManager::RemoveDXThread(CDXThread* job) {
  POSITION pos = m_ThreadList.Find(job);
  if (pos == NULL) return false;
  m_ThreadList.RemoveAt(pos);
  return true;
}

void CThreadsManager::PauseThreads() { HoldJobsPause(m_dwPauseCount, true, NULL); }

void CThreadsManager::PlayThreads() { ReleaseJobsPause(m_dwPauseCount, true, NULL); }

void CThreadsManager::GiveUpPauses() {
  while (m_dwPauseCount > 0) PlayThreads();
  m_dwInputPauses = 0;
}

void CThreadsManager::PauseThreadsForInput(UINT input) {
  const DWORD bit = InputBit(input);
  // A second press of an input already held changes nothing: pressing input 5 twice takes one
  // pause, and input 40 takes none.
  if (bit == 0 || (m_dwInputPauses & bit) != 0) return;
  m_dwInputPauses |= bit;
  PauseThreads();
}

bool CThreadsManager::PlayThreadsForInput(UINT input) {
  // False for an input whose bit is clear (given back by GiveUpPauses, or 32 or above), and then
  // nothing plays.
  if (!HoldsPauseOfInput(input)) return false;
  m_dwInputPauses &= ~InputBit(input);
  PlayThreads();
  return true;
}

bool CThreadsManager::HoldsPauseOfInput(UINT input) const { return (m_dwInputPauses & InputBit(input)) != 0; }

void CThreadsManager::SetActiveThread(bool running) {
  if (running) {
    ++m_nRunningThreads;
    return;
  }
  // The count never goes below zero: a false that comes with the count at 0 leaves it at 0.
  // compare_exchange_weak reloads count when it fails, including a spurious failure, so the loop
  // retries with the current value.
  int count = m_nRunningThreads.load();
  while (count > 0 && !m_nRunningThreads.compare_exchange_weak(count, count - 1)) {
  }
}

bool CThreadsManager::IsThreadForSelectedFrame(CFrame* frame) {
  // Only live jobs are asked; ended jobs stay listed until the document closes.
  return AnyLiveJob(m_ThreadList, [frame](CDXThread* job) { return job->IsForSelectedFrame(frame); });
}

bool CThreadsManager::IsThreadForCamera(CCameraFrame* camera) {
  return AnyLiveJob(m_ThreadList, [camera](CDXThread* job) { return job->UsesCamera(camera); });
}

CString CThreadsManager::GetActiveThreadType() {
  // Returns the first live job in list order, which is the newest because launches add at the
  // head. An exception from GetThreadType gives an empty string, the same as no live job; MFC
  // exceptions are deleted.
  try {
    POSITION pos = m_ThreadList.GetHeadPosition();
    while (pos != NULL) {
      CDXThread* job = m_ThreadList.GetNext(pos);
      if (IsLive(job)) return job->GetThreadType();
    }
  } catch (CException* e) {
    e->Delete();
  } catch (...) {
  }
  return CString();
}

template <class TJob, class SetUp>
void CThreadsManager::Launch(const LaunchRules& rules, CRuntimeClass* jobClass, CFrame* frame, SetUp setUp) {
  // A busy mutex throws before anything is made, so the refused launch leaves no trace; the
  // Unlocker then releases the mutex on every return or throw after the take.
  if (rules.lockManager) LockThreadManager(true);
  struct Unlocker {
    CThreadsManager* manager;
    ~Unlocker() {
      if (manager != NULL) manager->UnlockThreadManager();
    }
  } unlocker{rules.lockManager ? this : NULL};

  // Both refusals return quietly before any job exists.
  if (rules.checkFrame && IsThreadForSelectedFrame(frame)) return;
  if (rules.checkActivity && ActiveThread()) return;
  // The job is set up before its thread exists (suspended, at normal
  // priority), so that a set-up that throws leaves neither a job nor a thread.
  std::unique_ptr<TJob> job(static_cast<TJob*>(jobClass->CreateObject()));
  // From here until release, unique_ptr deletes the job on every throw.
  if (!job) throw "\nError: Failed to create the job thread.";
  try {
    setUp(job.get(), MainWindowHandle());
    if (!job->CreateThread(CREATE_SUSPENDED)) throw "\nError: Failed to create the job thread.";
  } catch (...) {
    RemoveThreadMessages();  // what the set-up posted names the job
    throw;
  }
  // The list owns the job from here; DestroyThreadsList deletes it.
  m_ThreadList.AddHead(job.get());
  // Counted before the thread runs, so that its end cannot come first.
  SetActiveThread(true);
  // Ownership has passed to the list, so release only gives up the pointer before the thread
  // starts.
  job.release()->ResumeThread();
  if (rules.updateViews && GetMainFrame() != NULL) GetMainFrame()->UpdateAll3DViews(true);
}

namespace {

// Named flags, so that each rule set reads in LaunchRules's field order: lock, frame check,
// activity check, views.
constexpr bool kLock = true;
constexpr bool kCheck = true;
constexpr bool kViews = true;

}  // namespace

void CThreadsManager::CreateConnectivityMeshFrame(CDXDoc* document, CFrame* frame, CCameraFrame* camera) {
  // setUp runs inside Launch, so capturing the arguments by reference is enough. This job checks
  // the frame but not activity, so it may start while another job runs.
  Launch<CConnectivityFrameThread>(
      {kLock, kCheck, !kCheck, kViews}, RUNTIME_CLASS(CConnectivityFrameThread), frame,
      [&](auto* job, HWND window) { job->SetUpParameters(document, frame, window, camera); });
}

void CThreadsManager::CreateRetainedModeMeshFrame(CDXDoc* document, CFrame* frame, CCameraFrame* camera) {
  Launch<CRetainedModeThread>({kLock, kCheck, kCheck, kViews}, RUNTIME_CLASS(CRetainedModeThread), frame,
                              [&](auto* job, HWND window) { job->SetUpParameters(document, frame, window, camera); });
}

void CThreadsManager::CreateProgressiveMeshFrame(CDXDoc* document, CFrame* frame, CCameraFrame* camera) {
  Launch<CProgressiveFrameThread>(
      {kLock, kCheck, kCheck, kViews}, RUNTIME_CLASS(CProgressiveFrameThread), frame,
      [&](auto* job, HWND window) { job->SetUpParameters(document, frame, window, camera); });
}

void CThreadsManager::ApplyPMeshDisplayOptions(CDXDoc* document, CFrame* frame, CCameraFrame* camera, float value) {
  Launch<CApplyPMOptionsThread>(
      {kLock, kCheck, kCheck, !kViews}, RUNTIME_CLASS(CApplyPMOptionsThread), frame,
      [&](auto* job, HWND window) { job->SetUpParameters(document, frame, window, camera, value); });
}

void CThreadsManager::ReduceTrianglesCount(CDXDoc* document, CFrame* frame) {
  Launch<CFrameReductionThread>({kLock, kCheck, kCheck, !kViews}, RUNTIME_CLASS(CFrameReductionThread), frame,
                                [&](auto* job, HWND window) { job->SetUpParameters(document, frame, window); });
}

void CThreadsManager::InsertXFileObjects(CDXDoc* document, const char* fileTitle, const char* fileName,
                                         const char* pathName, const char* folder, CCameraFrame* camera) {
  // Inserts have no frame, so they skip the frame check and pass NULL.
  Launch<CInsertXFileThread>({kLock, !kCheck, kCheck, kViews}, RUNTIME_CLASS(CInsertXFileThread), NULL,
                             [&](auto* job, HWND window) {
                               job->SetUpParameters(window, document, fileTitle, fileName, pathName, folder, camera);
                             });
}

void CThreadsManager::Insert3dsFileObjects(CDXDoc* document, const char* fileTitle, const char* fileName,
                                           const char* pathName, const char* folder, CCameraFrame* camera) {
  Launch<CInsert3dsFileThread>({kLock, !kCheck, kCheck, kViews}, RUNTIME_CLASS(CInsert3dsFileThread), NULL,
                               [&](auto* job, HWND window) {
                                 job->SetUpParameters(window, document, fileTitle, fileName, pathName, folder, camera);
                               });
}

void CThreadsManager::InsertConverted3dsFileObjects(CDXDoc* document, const char* fileTitle, const char* fileName,
                                                    const char* pathName, const char* folder, CCameraFrame* camera) {
  Launch<CFrom3dsToXfileThread>({kLock, !kCheck, kCheck, kViews}, RUNTIME_CLASS(CFrom3dsToXfileThread), NULL,
                                [&](auto* job, HWND window) {
                                  job->SetUpParameters(window, document, fileTitle, fileName, pathName, folder, camera);
                                });
}

void CThreadsManager::ExportXFileObjects(CDXDoc* document, const char* fileTitle, const char* fileName,
                                         const char* pathName, const char* folder, CFrame* frame) {
  Launch<CExportXFileThread>({kLock, kCheck, kCheck, kViews}, RUNTIME_CLASS(CExportXFileThread), frame,
                             [&](auto* job, HWND window) {
                               job->SetUpParameters(window, document, fileTitle, fileName, pathName, folder, frame);
                             });
}

void CThreadsManager::Export3dsFileObjects(CDXDoc* document, const char* fileTitle, const char* fileName,
                                           const char* pathName, const char* folder, CFrame* frame) {
  Launch<CExport3dsFileThread>({kLock, kCheck, kCheck, kViews}, RUNTIME_CLASS(CExport3dsFileThread), frame,
                               [&](auto* job, HWND window) {
                                 job->SetUpParameters(window, document, fileTitle, fileName, pathName, folder, frame);
                               });
}

void CThreadsManager::DoItAllPMesh(CDXDoc* document, CCameraFrame* camera) {
  // No manager lock and no refusal: this job starts even while others run, and only the views are
  // updated.
  Launch<CDoItAllPMeshThread>({!kLock, !kCheck, !kCheck, kViews}, RUNTIME_CLASS(CDoItAllPMeshThread), NULL,
                              [&](auto* job, HWND window) { job->SetUpParameters(window, document, camera); });
}
