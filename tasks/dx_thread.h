// CDXThread: the thread of one job. It carries what the threads view shows
// (title, type, input, output, status, times and four progress counters), the
// pause-and-stop point that long loops poll, and the posting of the job
// messages to the main window.
#pragma once

#include <afxwin.h>

#include <atomic>
#include <cstdio>
#include <functional>

class CCameraFrame;
class CChildObject;
class CDXDoc;
class CFrame;
class CMutex;

class CDXThread : public CWinThread {
  DECLARE_DYNCREATE(CDXThread)

 public:
  enum EThreadStatus : LONG {
    eThreadCreated = 0,
    eThreadInProgress = 1,
    eThreadTerminated = 2,
    eThreadCompleted = 3,
    eThreadFailed = 4,
  };

  CDXThread();
  ~CDXThread() override;

  BOOL InitInstance() override;
  int ExitInstance() override;

  // A job that claims a frame answers true for that frame.
  virtual bool IsForSelectedFrame(CFrame* frame);
  // A job that was given a camera answers true for that camera.
  virtual bool UsesCamera(CCameraFrame* camera);
  // Which counters the job shows.
  virtual bool UpdateVerticesCount();
  virtual bool UpdateTrianglesCount();
  virtual bool UpdateHalfEdgesCount();
  virtual bool UpdateEdgesCount();
  virtual void DestroyContent();
  // Main thread: tells a running job to stop and returns at once: its pause
  // point answers false from then on, and a wait there ends. False when the
  // job's thread does not run (any more) and was not told before.
  bool RequestStop();
  // Main thread: stops a running job and waits until its thread has ended.
  virtual bool KillThread();
  // Whether the job has been told to stop: any thread may ask, without
  // waiting (work that has no pause point of its own, such as a file read
  // on another thread for the job, ends when it answers true).
  bool StopRequested() const { return m_bKill.load(); }

  void ClearContent();
  void SetUpParameters(HWND mainWindow, CDXDoc* document, const char* title, const char* type, const char* input);

  // The pause-and-stop point: false once the job is to stop; while jobs are
  // paused it waits until they play again or the job is stopped.
  bool WaitForThreadPlayingEvent();
  // The job's own nested pause over its own playing event; they answer the
  // new nesting count. While it holds a pause, jobs paused stays set (with
  // the pauses of every other holder); only the threads managers' pauses stop
  // jobs at their pause point.
  DWORD PauseThread();
  DWORD PlayThread();
  // Waits for a lock that a job of another document may hold across its
  // pause points (the .3ds toolkit's): true once the job holds it, false,
  // without it, once the job is told to stop (at once when it was told
  // before), so that a closing document never waits for a job that waits
  // for another document's paused job.
  bool LockUnlessStopped(CMutex& lock);

  void SetThreadStatus(EThreadStatus status);
  EThreadStatus GetEThreadStatus() const { return m_eStatus.load(); }
  bool ThreadEnded() const;
  CString GetThreadStatus() const;
  CString GetTimeThreadStarted() const;
  CString GetTimeThreadEnded();
  CString GetThreadElapsedTime();

  CDXDoc* GetDXDoc() const { return m_pDocument; }
  // The texts are copied under the job's lock, as the job may set them.
  CString GetThreadTitle() const;
  CString GetThreadType() const;
  CString GetThreadInput();
  CString GetThreadOutput();
  void SetThreadInput(const char* input);
  void SetThreadOutput(const char* output);
  CString GetTraceFilePath();
  bool TraceFileIsCreated() const { return m_bTraceFileCreated.load(); }
  HANDLE GetEventProgressBarCreated() const { return m_hProgressBarCreatedEvent; }
  HANDLE GetEventProgressBarDestroyed() const { return m_hProgressBarDestroyedEvent; }
  void LockThread();
  void UnlockThread();

  // Progress counters. Set always reports; Increase and Decrease report at
  // most once a second (one shared clock for the four counters).
  void SetThreadOutputVerticesCount(DWORD count);
  void IncreaseThreadOutputVerticesCount(DWORD count);
  void DecreaseThreadOutputVerticesCount(DWORD count);
  CString GetThreadOutputVerticesCount();
  void SetThreadOutputTrianglesCount(DWORD count, float area);
  void IncreaseThreadOutputTrianglesCount(DWORD count, float area);
  void DecreaseThreadOutputTrianglesCount(DWORD count, float area);
  // The triangles that one step made and took away, in one report: the
  // count changes by added - removed, and the total area becomes area, which
  // the step summed itself from GetTotalActiveTrianglesArea, face by face,
  // as Increase and Decrease would have.
  void ChangeThreadOutputTrianglesCount(DWORD added, DWORD removed, double area);
  CString GetThreadOutputTrianglesCount();
  void SetThreadOutputHalfEdgesCount(DWORD count);
  void IncreaseThreadOutputHalfEdgesCount(DWORD count);
  void DecreaseThreadOutputHalfEdgesCount(DWORD count);
  CString GetThreadOutputHalfEdgesCount();
  void SetThreadOutputEdgesCount(DWORD count, float magnitude);
  void IncreaseThreadOutputEdgesCount(DWORD count, float magnitude);
  void DecreaseThreadOutputEdgesCount(DWORD count, float magnitude);
  CString GetThreadOutputEdgesCount();
  DWORD GetCurrentThreadOutputTrianglesCount() const { return m_dwTriangles.load(std::memory_order_relaxed); }
  double GetTotalActiveTrianglesArea() const { return m_dTotalTrianglesArea.load(std::memory_order_relaxed); }
  double GetTotalActiveEdgesMagnitude() const { return m_dTotalEdgesMagnitude.load(std::memory_order_relaxed); }

  // A line of the job's own trace (job thread): the text file, in the
  // temporary folder, that the job announces when it starts and that the
  // trace view shows while the job runs and after it; the file goes with the
  // job. It tells the job's start and end, and each status-bar message and
  // its reason.
  void Trace(const char* line);

  // Messages to the main window.
  void StepProgressBar();
  void TraceFileCreated(const char* path);
  void TraceFileUpdated();
  void SetSlider();
  void ResetTreeDisplayName(CChildObject* child);
  void FillAnimationSetsCombo();
  void DeleteTreeItem(CChildObject* child);
  void SetSelectedFrame(CFrame* frame);
  // The status-bar text of string stringId, followed by reason when one is
  // given: the job keeps the reason, and the main window reads it from the
  // job while the job's document is open. The job's trace gets the text,
  // followed by detail when one is given (what the status bar leaves out,
  // such as a reader's code).
  void SetMessageText(UINT stringId, const char* reason = nullptr, const char* detail = nullptr);
  CString GetMessageReason() const;

 protected:
  // The whole start routine of a job: the start and the job's trace, the
  // body, status Completed with the success sound or Failed with
  // failureSound (none when NULL), the last reading of the trace and the end
  // of the thread's message loop.
  BOOL RunJob(const std::function<bool()>& body, const char* failureSound);
  void PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void CreateHandles();
  // The job's own trace file: made and announced at the start, closed at the
  // end, removed with the job.
  void OpenOwnTrace();
  void CloseOwnTrace(bool succeeded);
  void WriteOwnTraceLine(const char* line);
  // A copy of one of the job's texts, taken under its lock.
  CString CopyLocked(const CString& text) const;
  void PostThreadInfo();
  void SetCounter(std::atomic<DWORD>& counter, DWORD count, bool underLock);
  void ChangeCounter(std::atomic<DWORD>& counter, DWORD count, bool increase);
  void ChangeTotal(std::atomic<double>& total, float amount, bool increase);
  static CString FormatCounter(bool shown, DWORD value);
  friend int ThreadStartComp(CDXThread* a, CDXThread* b);

  CDXDoc* m_pDocument;
  HWND m_hMainWnd;
  CString m_strTitle;
  CString m_strType;
  std::atomic<EThreadStatus> m_eStatus;
  CString m_strInput;
  CString m_strOutput;
  CTime m_timeStarted;
  CTime m_timeEnded;
  // Written by the job, read by the main thread while it runs.
  std::atomic<DWORD> m_dwVertices;
  std::atomic<DWORD> m_dwTriangles;
  std::atomic<DWORD> m_dwHalfEdges;
  std::atomic<DWORD> m_dwEdges;
  std::atomic<double> m_dTotalEdgesMagnitude;
  std::atomic<double> m_dTotalTrianglesArea;
  HANDLE m_hKillEvent;
  HANDLE m_hProgressBarCreatedEvent;
  HANDLE m_hProgressBarDestroyedEvent;
  HANDLE m_hPlayingEvent;
  DWORD m_dwPauseCount;
  HANDLE m_hThreadLock;
  DWORD m_dwLastInfoPost;
  std::atomic<bool> m_bKill;
  CString m_strMessageReason;
  std::FILE* m_pOwnTrace;
  CString m_strOwnTracePath;
  CString m_strTraceFilePath;
  std::atomic<bool> m_bTraceFileCreated;
  DWORD m_dwLastTracePost;
  DWORD m_dwLastStepPost;
};

// For sorting jobs newest first: -1 when a started later than b, 1 when
// earlier, 0 when in the same second.
int ThreadStartComp(CDXThread* a, CDXThread* b);
