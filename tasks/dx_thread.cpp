/*
 * Runs a job on an MFC worker thread and reports to the main window only through posted messages
 * that carry the job or document pointer. RunJob frames a job body: it posts the creation
 * messages, opens a private trace file, runs the body with every exception turned into failure,
 * closes the trace, sets the final status, plays a sound and posts a last trace read and a quit.
 * Strings, status end time and trace path shared with the main thread sit under m_hThreadLock.
 * Counters and totals are atomics changed without a lock and reported at most once a second.
 * RequestStop sets m_bKill and the kill event, which wake pause waits and lock waits alike.
 */
#include "dx_thread.h"

#include <appfiles.h>
#include <appoptions.h>
#include <lock_order.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "dx_doc.h"
#include "dx_mutex.h"
#include "job_messages.h"
#include "jobs_pause.h"
#include "threads_manager.h"

IMPLEMENT_DYNCREATE(CDXThread, CWinThread)

namespace {

// One interval shared by the info, trace and progress-step posts, each with its own clock.
constexpr DWORD kThrottleMs = 1000;

// True, and restarts the clock, when a throttled message may go now.
bool ThrottleElapsed(DWORD& lastPost) {
  DWORD now = timeGetTime();
  // Unsigned subtraction survives timeGetTime wrapping: lastPost 0xFFFFFF00 and now 0x00000100
  // give 512 ms, still too soon.
  if (now - lastPost < kThrottleMs) return false;
  lastPost = now;
  return true;
}

// Runs step on the job's thread: whatever it throws counts as false, so
// that the job still ends with its status and closing messages.
template <class Step>
bool Contained(Step step) {
  try {
    return step();
  } catch (const char*) {
  } catch (CException* e) {
    // MFC exceptions are heap objects and are freed here before the failure is reported.
    e->Delete();
  } catch (...) {
  }
  return false;
}

}  // namespace

CDXThread::CDXThread() {
  ClearContent();
  // ClearContent must come first, since it sets every handle to NULL.
  CreateHandles();
}

CDXThread::~CDXThread() { CDXThread::DestroyContent(); }

// The events and the lock exist before the thread runs, so that the main
// thread may kill, lock or read the job at any moment of its life.
void CDXThread::CreateHandles() {
  // Kill and progress-bar events reset themselves after one wait; the playing event is
  // manual-reset and starts signalled, so a new job is playing.
  m_hKillEvent = CreateEventA(NULL, FALSE, FALSE, NULL);
  m_hProgressBarCreatedEvent = CreateEventA(NULL, FALSE, FALSE, NULL);
  m_hProgressBarDestroyedEvent = CreateEventA(NULL, FALSE, FALSE, NULL);
  m_hPlayingEvent = CreateEventA(NULL, TRUE, TRUE, NULL);
  m_hThreadLock = CreateMutexA(NULL, FALSE, NULL);
}

void CDXThread::ClearContent() {
  m_strTitle.Empty();
  m_strType.Empty();
  m_strInput.Empty();
  m_strOutput.Empty();
  m_strMessageReason.Empty();
  m_pOwnTrace = NULL;
  m_strOwnTracePath.Empty();
  m_strTraceFilePath.Empty();
  m_eStatus = eThreadCreated;
  m_timeStarted = CTime::GetCurrentTime();
  // The end time starts equal to the start, so elapsed time is zero until an end status stamps it.
  m_timeEnded = m_timeStarted;
  m_dwVertices = 0;
  m_dwTriangles = 0;
  m_dwHalfEdges = 0;
  m_dwEdges = 0;
  m_dTotalEdgesMagnitude = 0.0;
  m_dTotalTrianglesArea = 0.0;
  m_pDocument = NULL;
  m_hMainWnd = NULL;
  m_hKillEvent = NULL;
  m_hProgressBarCreatedEvent = NULL;
  m_hProgressBarDestroyedEvent = NULL;
  m_hPlayingEvent = NULL;
  m_dwPauseCount = 0;
  m_hThreadLock = NULL;
  m_dwLastInfoPost = 0;
  m_dwLastTracePost = 0;
  m_dwLastStepPost = 0;
  m_bKill = false;
  m_bTraceFileCreated = false;
  // MFC does not delete this object when its thread ends; its owner frees it.
  m_bAutoDelete = FALSE;
}

void CDXThread::DestroyContent() {
  // A job that goes holds no pause over the others.
  while (m_dwPauseCount > 0) PlayThread();
  if (m_pOwnTrace != NULL) std::fclose(m_pOwnTrace);
  m_pOwnTrace = NULL;
  // The trace file lives as long as the job object, so the trace view can still read it after the
  // job ends.
  if (!m_strOwnTracePath.IsEmpty()) std::remove(m_strOwnTracePath);
  for (HANDLE* event : {&m_hKillEvent, &m_hProgressBarCreatedEvent, &m_hProgressBarDestroyedEvent, &m_hPlayingEvent}) {
    if (*event != NULL) CloseHandle(*event);
    *event = NULL;
  }
  if (m_hThreadLock != NULL) {
    // Taking the lock first waits out any thread still inside a locked section before the handle
    // closes.
    lockorder::WaitForMutex(m_hThreadLock, INFINITE);
    // It goes with its handle, held: the thread holds it no longer.
    lockorder::Released(m_hThreadLock);
    CloseHandle(m_hThreadLock);
    m_hThreadLock = NULL;
  }
  // No handles are made again, so a destroyed job has no lock, and LockThread and UnlockThread do
  // nothing.
  ClearContent();
}

void CDXThread::SetUpParameters(HWND mainWindow, CDXDoc* document, const char* title, const char* type,
                                const char* input) {
  // Only the strings are read by other threads under the lock; the window and document pointers
  // are stored outside it.
  LockThread();
  m_strTitle = title;
  m_strType = type;
  m_strInput = input;
  UnlockThread();
  m_hMainWnd = mainWindow;
  m_pDocument = document;
}

BOOL CDXThread::InitInstance() {
  // Status comes first, so the info posted right after already reads "In progress".
  SetThreadStatus(eThreadInProgress);
  PostToMainWindow(WM_JOB_CREATE_PROGRESS_BAR, 0, reinterpret_cast<LPARAM>(this));
  PostToMainWindow(WM_JOB_THREAD_CREATED, 0, reinterpret_cast<LPARAM>(this));
  PostThreadInfo();
  return TRUE;
}

int CDXThread::ExitInstance() {
  // The job no longer runs when the main window learns that it has ended.
  if (m_pDocument != NULL) m_pDocument->GetThreadsManager()->SetActiveThread(false);
  PostToMainWindow(WM_JOB_DESTROY_PROGRESS_BAR, 0, reinterpret_cast<LPARAM>(this));
  PostThreadInfo();
  return CWinThread::ExitInstance();
}

BOOL CDXThread::RunJob(const std::function<bool()>& body, const char* failureSound) {
  // The qualified call runs this class's start-up even where a subclass overrides InitInstance.
  CDXThread::InitInstance();
  OpenOwnTrace();
  bool succeeded = Contained(body);
  // The trace is whole before the status tells the trace view that the job
  // has ended.
  CloseOwnTrace(succeeded);
  // A job told to stop that gave up has not failed: it ends as stopped,
  // without the failure's sound.
  const bool stopped = !succeeded && m_bKill;
  // For example, a body that returns false after a stop request ends as eThreadTerminated with no
  // sound; the same without a request ends as eThreadFailed with failureSound.
  SetThreadStatus(succeeded ? eThreadCompleted : stopped ? eThreadTerminated : eThreadFailed);
  const char* sound = succeeded ? "Windows XP Ding.wav" : stopped ? NULL : failureSound;
  // A sound that cannot play (no media folder) must not cut the job short.
  if (sound != NULL) Contained([sound] { return PlaySoundFile(sound); });
  // The trace view reads the trace to its end.
  PostToMainWindow(WM_JOB_READ_TRACE_FILE, 0, reinterpret_cast<LPARAM>(this));
  // Puts WM_QUIT in this thread's queue, so its message loop ends when it reaches it.
  PostQuitMessage(0);
  return TRUE;
}

void CDXThread::OpenOwnTrace() {
  // In the program's own folder, which no one else can enter: a trace never
  // writes through a link that another user planted.
  std::string path;
  const int descriptor = CreatePrivateTemporaryFile("job", ".txt", &path);
  // A trace that cannot be written leaves the job without one.
  if (descriptor < 0) return;
  // On failure the descriptor is closed and the file unlinked, so no empty trace is left behind.
  m_pOwnTrace = ::fdopen(descriptor, "w");
  if (m_pOwnTrace == NULL) {
    ::close(descriptor);
    ::unlink(path.c_str());
    return;
  }
  // The path is kept only once the stream is open, so DestroyContent removes only a file this job
  // made.
  m_strOwnTracePath = path.c_str();
  WriteOwnTraceLine(GetThreadTitle());
  const CString input = GetThreadInput();
  if (!input.IsEmpty()) WriteOwnTraceLine("Input: " + input);
  WriteOwnTraceLine("Started at " + GetTimeThreadStarted());
  TraceFileCreated(path.c_str());
  // The trace view shows the start at once; later lines at most once a second.
  m_dwLastTracePost = timeGetTime();
  PostToMainWindow(WM_JOB_READ_TRACE_FILE, 0, reinterpret_cast<LPARAM>(this));
}

void CDXThread::CloseOwnTrace(bool succeeded) {
  if (m_pOwnTrace == NULL) return;
  const CString output = GetThreadOutput();
  if (!output.IsEmpty()) WriteOwnTraceLine("Output: " + output);
  const CString vertices = GetThreadOutputVerticesCount(), triangles = GetThreadOutputTrianglesCount();
  if (!vertices.IsEmpty()) WriteOwnTraceLine("Vertices: " + vertices);
  if (!triangles.IsEmpty()) WriteOwnTraceLine("Triangles: " + triangles);
  const CString now = CTime::GetCurrentTime().Format("%H:%M:%S");
  // m_bKill takes precedence, so a job asked to stop that still succeeded is written as "Stopped"
  // while its status reads Completed.
  WriteOwnTraceLine(CString(m_bKill ? "Stopped" : succeeded ? "Completed" : "Failed") + " at " + now);
  std::fclose(m_pOwnTrace);
  m_pOwnTrace = NULL;
}

void CDXThread::WriteOwnTraceLine(const char* line) {
  if (m_pOwnTrace == NULL || line == NULL) return;
  std::fprintf(m_pOwnTrace, "%s\n", line);
  // Flushing each line lets the trace view reading the file see it at once.
  std::fflush(m_pOwnTrace);
}

// Unlike WriteOwnTraceLine, it also asks the trace view to read, throttled to once a second.
void CDXThread::Trace(const char* line) {
  if (m_pOwnTrace == NULL || line == NULL) return;
  WriteOwnTraceLine(line);
  TraceFileUpdated();
}

// Defaults for subclasses; an Update*Count that returns false makes the matching counter getter
// return an empty string.
bool CDXThread::IsForSelectedFrame(CFrame*) { return false; }
bool CDXThread::UsesCamera(CCameraFrame*) { return false; }
bool CDXThread::UpdateVerticesCount() { return false; }
bool CDXThread::UpdateTrianglesCount() { return false; }
bool CDXThread::UpdateHalfEdgesCount() { return false; }
bool CDXThread::UpdateEdgesCount() { return false; }

bool CDXThread::RequestStop() {
  // A repeated request reports true without signalling again.
  if (m_bKill) return true;
  DWORD exitCode = 0;
  // False when the thread never started or has already ended; m_bKill then stays false, so the
  // outcome is not recast as stopped.
  if (m_hThread == NULL || !GetExitCodeThread(m_hThread, &exitCode) || exitCode != STILL_ACTIVE) return false;
  m_bKill = true;
  SetEvent(m_hKillEvent);
  return true;
}

bool CDXThread::KillThread() {
  lockorder::WillWaitForThread(lockorder::EThreadWait::eJobEnd);
  // A job that is not running leaves nothing to wait for.
  if (!RequestStop()) return true;
  WaitForSingleObject(m_hThread, INFINITE);
  // Set after the thread has exited, so it replaces whatever final status RunJob stored.
  SetThreadStatus(eThreadTerminated);
  return true;
}

bool CDXThread::WaitForThreadPlayingEvent() {
  // Only the main thread gives the pause back: the point is a wait for it,
  // paused or not.
  lockorder::WillWaitForThread(lockorder::EThreadWait::eMainThread);
  if (m_bKill) return false;
  HANDLE playing = g_appOptions.hPlayingEvent;
  if (g_appOptions.bJobsPaused && playing != NULL) {
    // A kill wakes the wait as well, and wins over playing.
    HANDLE events[2] = {m_hKillEvent, playing};
    WaitForMultipleObjects(2, events, FALSE, INFINITE);
  }
  // False when the kill, not the playing event, ended the wait.
  return !m_bKill;
}

bool CDXThread::LockUnlessStopped(CMutex& lock) {
  if (m_bKill) return false;
  const HANDLE mutex = lock.GetHandle();
  // An uncreated lock counts as held, as in CMutex::TryLockNow.
  if (mutex == NULL) return true;
  const lockorder::SLock ordered = lock.OrderedLock();
  lockorder::WillWait(ordered);
  // A kill wakes the wait as well. The lock comes first, so that the wait is
  // told as one for the lock's holder (platform/win32/waithook.h); a kill
  // still wins over it.
  HANDLE objects[2] = {mutex, m_hKillEvent};
  const DWORD result = WaitForMultipleObjects(2, objects, FALSE, INFINITE);
  // The kill event (WAIT_OBJECT_0 + 1) or a failed wait leaves nothing held; an abandoned mutex is
  // still acquired.
  if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED_0) return false;
  lockorder::Taken(ordered);
  if (!m_bKill) return true;
  // When both objects are signalled, the lower index, the mutex, is reported, so the lock is taken
  // and must be given back.
  lock.Unlock();
  return false;
}

// m_dwPauseCount counts this job's holds, which DestroyContent releases one by one.
DWORD CDXThread::PauseThread() { return HoldJobsPause(m_dwPauseCount, false, m_hPlayingEvent); }

DWORD CDXThread::PlayThread() { return ReleaseJobsPause(m_dwPauseCount, false, m_hPlayingEvent); }

void CDXThread::SetThreadStatus(EThreadStatus status) {
  LockThread();
  m_eStatus = status;
  // Stamped on each end status, so a later KillThread stamps it again.
  if (ThreadEnded()) m_timeEnded = CTime::GetCurrentTime();
  UnlockThread();
  PostThreadInfo();
}

bool CDXThread::ThreadEnded() const {
  EThreadStatus status = m_eStatus;
  // The status is read once, so the three comparisons see one value.
  return status == eThreadTerminated || status == eThreadCompleted || status == eThreadFailed;
}

CString CDXThread::GetThreadStatus() const {
  switch (m_eStatus.load()) {
    case eThreadCreated:
      return "Created";
    case eThreadInProgress:
      return "In progress";
    case eThreadTerminated:
      return "Terminated";
    case eThreadCompleted:
      return "Completed";
    case eThreadFailed:
      return "Failed";
  }
  return "Unknown status";
}

CString CDXThread::GetTimeThreadStarted() const { return m_timeStarted.Format("%H:%M:%S"); }

CString CDXThread::GetTimeThreadEnded() {
  // Empty until the job ends, so a running job shows no end time and no elapsed time.
  if (!ThreadEnded()) return CString();
  LockThread();
  CString text = m_timeEnded.Format("%H:%M:%S");
  UnlockThread();
  return text;
}

CString CDXThread::GetThreadElapsedTime() {
  if (!ThreadEnded()) return CString();
  LockThread();
  CTimeSpan elapsed = m_timeEnded - m_timeStarted;
  UnlockThread();
  // Start 10:00:00 and end 10:02:05 give "00:02:05"; %H counts hours within a day, so a span of 25
  // hours shows as 01.
  return elapsed.Format("%H:%M:%S");
}

// Takes the raw handle because LockThread cannot be called from a const method; with no lock it
// copies unguarded.
CString CDXThread::CopyLocked(const CString& text) const {
  if (m_hThreadLock != NULL) lockorder::WaitForMutex(m_hThreadLock, INFINITE);
  CString copy = text;
  if (m_hThreadLock != NULL) lockorder::ReleaseMutexOf(m_hThreadLock);
  return copy;
}

CString CDXThread::GetThreadTitle() const { return CopyLocked(m_strTitle); }
CString CDXThread::GetThreadType() const { return CopyLocked(m_strType); }

CString CDXThread::GetThreadInput() {
  LockThread();
  CString text = m_strInput;
  UnlockThread();
  return text;
}

CString CDXThread::GetThreadOutput() {
  LockThread();
  CString text = m_strOutput;
  UnlockThread();
  return text;
}

void CDXThread::SetThreadInput(const char* input) {
  LockThread();
  m_strInput = input;
  UnlockThread();
  PostThreadInfo();
}

void CDXThread::SetThreadOutput(const char* output) {
  LockThread();
  m_strOutput = output;
  UnlockThread();
  PostThreadInfo();
}

CString CDXThread::GetTraceFilePath() {
  LockThread();
  CString path = m_strTraceFilePath;
  UnlockThread();
  return path;
}

void CDXThread::LockThread() {
  if (m_hThreadLock != NULL) lockorder::WaitForMutex(m_hThreadLock, INFINITE);
}

void CDXThread::UnlockThread() {
  if (m_hThreadLock != NULL) lockorder::ReleaseMutexOf(m_hThreadLock);
}

void CDXThread::PostThreadInfo() { PostToMainWindow(WM_JOB_READ_THREAD_INFO, 0, reinterpret_cast<LPARAM>(this)); }

CString CDXThread::FormatCounter(bool shown, DWORD value) {
  CString text;
  // Empty when the subclass does not report this counter.
  if (shown) text.Format("%d", static_cast<int>(value));
  return text;
}

// Vertices and half-edges set under the lock; triangles and edges store their total first and set
// the count without it.
void CDXThread::SetCounter(std::atomic<DWORD>& counter, DWORD count, bool underLock) {
  if (underLock) LockThread();
  counter.store(count, std::memory_order_relaxed);
  if (underLock) UnlockThread();
  PostThreadInfo();
}

// Cheap enough for the innermost loops: no lock, at most one message a second.
void CDXThread::ChangeCounter(std::atomic<DWORD>& counter, DWORD count, bool increase) {
  if (increase) {
    counter.fetch_add(count, std::memory_order_relaxed);
  } else {
    counter.fetch_sub(count, std::memory_order_relaxed);
  }
  if (ThrottleElapsed(m_dwLastInfoPost)) PostThreadInfo();
}

void CDXThread::ChangeTotal(std::atomic<double>& total, float amount, bool increase) {
  // The float is widened before negation, so the total is always changed by the exact amount.
  total.fetch_add(increase ? amount : -static_cast<double>(amount), std::memory_order_relaxed);
}

void CDXThread::SetThreadOutputVerticesCount(DWORD count) { SetCounter(m_dwVertices, count, true); }
void CDXThread::IncreaseThreadOutputVerticesCount(DWORD count) { ChangeCounter(m_dwVertices, count, true); }
void CDXThread::DecreaseThreadOutputVerticesCount(DWORD count) { ChangeCounter(m_dwVertices, count, false); }
CString CDXThread::GetThreadOutputVerticesCount() { return FormatCounter(UpdateVerticesCount(), m_dwVertices); }

void CDXThread::SetThreadOutputTrianglesCount(DWORD count, float area) {
  // The area is stored before the count, so the info posted by SetCounter sees both.
  m_dTotalTrianglesArea.store(area, std::memory_order_relaxed);
  SetCounter(m_dwTriangles, count, false);
}
void CDXThread::IncreaseThreadOutputTrianglesCount(DWORD count, float area) {
  ChangeTotal(m_dTotalTrianglesArea, area, true);
  ChangeCounter(m_dwTriangles, count, true);
}
void CDXThread::DecreaseThreadOutputTrianglesCount(DWORD count, float area) {
  ChangeTotal(m_dTotalTrianglesArea, area, false);
  ChangeCounter(m_dwTriangles, count, false);
}
void CDXThread::ChangeThreadOutputTrianglesCount(DWORD added, DWORD removed, double area) {
  m_dTotalTrianglesArea.store(area, std::memory_order_relaxed);
  // The difference is taken in the order that keeps it non-negative: 5 added and 8 removed lower
  // the counter by 3.
  if (added >= removed)
    ChangeCounter(m_dwTriangles, added - removed, true);
  else
    ChangeCounter(m_dwTriangles, removed - added, false);
}
CString CDXThread::GetThreadOutputTrianglesCount() { return FormatCounter(UpdateTrianglesCount(), m_dwTriangles); }

void CDXThread::SetThreadOutputHalfEdgesCount(DWORD count) { SetCounter(m_dwHalfEdges, count, true); }
void CDXThread::IncreaseThreadOutputHalfEdgesCount(DWORD count) { ChangeCounter(m_dwHalfEdges, count, true); }
void CDXThread::DecreaseThreadOutputHalfEdgesCount(DWORD count) { ChangeCounter(m_dwHalfEdges, count, false); }
CString CDXThread::GetThreadOutputHalfEdgesCount() { return FormatCounter(UpdateHalfEdgesCount(), m_dwHalfEdges); }

void CDXThread::SetThreadOutputEdgesCount(DWORD count, float magnitude) {
  m_dTotalEdgesMagnitude.store(magnitude, std::memory_order_relaxed);
  SetCounter(m_dwEdges, count, false);
}
void CDXThread::IncreaseThreadOutputEdgesCount(DWORD count, float magnitude) {
  ChangeTotal(m_dTotalEdgesMagnitude, magnitude, true);
  ChangeCounter(m_dwEdges, count, true);
}
void CDXThread::DecreaseThreadOutputEdgesCount(DWORD count, float magnitude) {
  ChangeTotal(m_dTotalEdgesMagnitude, magnitude, false);
  ChangeCounter(m_dwEdges, count, false);
}
CString CDXThread::GetThreadOutputEdgesCount() { return FormatCounter(UpdateEdgesCount(), m_dwEdges); }

void CDXThread::PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) {
  // With no main window nothing is posted; messages arrive later, and the receiver reads the job
  // through the pointer.
  if (m_hMainWnd != NULL) PostMessageA(m_hMainWnd, message, wParam, lParam);
}

void CDXThread::StepProgressBar() {
  if (ThrottleElapsed(m_dwLastStepPost)) {
    PostToMainWindow(WM_JOB_STEP_PROGRESS_BAR, 0, reinterpret_cast<LPARAM>(this));
  }
}

void CDXThread::TraceFileCreated(const char* path) {
  LockThread();
  m_strTraceFilePath = path;
  UnlockThread();
  m_bTraceFileCreated = true;
  PostToMainWindow(WM_JOB_TRACE_FILE_CREATED, 0, reinterpret_cast<LPARAM>(this));
}

void CDXThread::TraceFileUpdated() {
  if (ThrottleElapsed(m_dwLastTracePost)) {
    PostToMainWindow(WM_JOB_READ_TRACE_FILE, 0, reinterpret_cast<LPARAM>(this));
  }
}

// Carries the document, not the job, as the message's pointer.
void CDXThread::SetSlider() { PostToMainWindow(WM_JOB_SET_SLIDER, 0, reinterpret_cast<LPARAM>(m_pDocument)); }

void CDXThread::ResetTreeDisplayName(CChildObject* child) {
  // A NULL child posts nothing.
  if (child != NULL) {
    PostToMainWindow(WM_JOB_RESET_TREE_DISPLAY_NAME, reinterpret_cast<WPARAM>(child),
                     reinterpret_cast<LPARAM>(m_pDocument));
  }
}

void CDXThread::FillAnimationSetsCombo() {
  PostToMainWindow(WM_JOB_FILL_ANIMATION_SETS_COMBO, 0, reinterpret_cast<LPARAM>(m_pDocument));
}

void CDXThread::DeleteTreeItem(CChildObject* child) {
  if (child != NULL) {
    PostToMainWindow(WM_JOB_DELETE_TREE_ITEM, reinterpret_cast<WPARAM>(child), reinterpret_cast<LPARAM>(m_pDocument));
  }
}

void CDXThread::SetSelectedFrame(CFrame* frame) {
  if (frame != NULL) {
    PostToMainWindow(WM_JOB_SET_SELECTED_FRAME, reinterpret_cast<WPARAM>(frame), reinterpret_cast<LPARAM>(m_pDocument));
  }
}

void CDXThread::SetMessageText(UINT stringId, const char* reason, const char* detail) {
  LockThread();
  // A NULL reason is stored as empty, for GetMessageReason.
  m_strMessageReason = reason != NULL ? reason : "";
  UnlockThread();
  CString text;
  text.LoadString(stringId);
  // A reason "busy" appends ": busy" to the loaded text; the detail follows it unchanged.
  if (reason != NULL && *reason != '\0') text += CString(": ") + reason;
  if (detail != NULL) text += detail;
  Trace(text);
  // The string id travels as WPARAM, beside the job.
  PostToMainWindow(WM_JOB_SET_MESSAGE_TEXT, stringId, reinterpret_cast<LPARAM>(this));
}

CString CDXThread::GetMessageReason() const { return CopyLocked(m_strMessageReason); }

int ThreadStartComp(CDXThread* a, CDXThread* b) {
  // Later starts sort first: a job started at 10:05 against one started at 10:00 gives -1.
  if (a->m_timeStarted > b->m_timeStarted) return -1;
  if (a->m_timeStarted < b->m_timeStarted) return 1;
  return 0;
}
