// CDXMainFrame: the MDI main window: the status bar, the reduction-steps
// toolbar, the device, the frame-loop steps, the main commands and the
// receiver of the job messages.
#pragma once

#include <afxext.h>
#include <afxtempl.h>
#include <afxwin.h>
#include <converter3ds.h>
#include <dx_mutex.h>

#include <map>
#include <string>

#include "advertising_windows.h"

class CDeviceCreationLogView;
class CDocumentManager;
class CDXDoc;
class CHelpView2;
class CDXFile3DView;
class CDXSplitterFrame;
class CDXThread;

class CDXMainFrame : public CMDIFrameWnd {
  DECLARE_DYNCREATE(CDXMainFrame)

 public:
  CDXMainFrame();
  ~CDXMainFrame() override;

  // A window that only receives the job messages (no bars, no device), made
  // the application's main window: for batch work and tests.
  BOOL Create();

  // The frame-loop steps (main thread). A busy document list with bTryLock
  // raises the lock message to the caller.
  void AnimateWorlds(bool bTryLock);
  void RenderAllSurfaces(bool bTryLock);
  // The pace of the frame loop that the window program runs.
  static constexpr int kFramePeriodMs = 16;
  // Drawing on demand (the window program's way): a 3D view draws a frame
  // only when what it shows may have changed; otherwise every pass of the
  // frame loop draws every view.
  void SetDrawOnDemand(bool onDemand) { m_bDrawOnDemand = onDemand; }
  bool DrawsOnDemand() const { return m_bDrawOnDemand; }
  // Passes of RenderAllSurfaces so far: a view tells from it whether it
  // drew in the pass before.
  unsigned GetFrameLoopPass() const { return m_nFrameLoopPass; }

  // Repaints every 3D view of every listed document at once.
  virtual void UpdateAll3DViews(bool bTryLock);
  // Whether some listed document runs a job.
  bool ActiveThread(bool bTryLock);

  // The held inputs, as the threads managers number the pauses they hold.
  enum EHeldInput : UINT { eHeldLeftButton, eHeldUpKey, eHeldDownKey, eHeldRightKey, eHeldLeftKey };
  // Keyboard and mouse of the active 3D view, polled once a frame: the arrow
  // keys steer its camera and the left button picks; each held key or button
  // holds one pause of the document's jobs, which its release, or the view's
  // losing the keyboard, gives back to that document whichever is active by
  // then. A key is let go once it stays up from one pass to the next.
  void ProcessKeyboardInput2(bool bTryLock);
  void ProcessMouseInput(bool bTryLock);
  // The view lost the focus: what was held is released (and its pauses),
  // over the view it was pressed over.
  void ResetInputDevicesStates(CDXFile3DView* view);
  // The view goes: what was held over it counts as let go, its pauses given
  // back; its camera is left as it is.
  void ForgetInputView(CDXFile3DView* view);

  // The one progress bar of the running jobs.
  bool CreateProgressBar();
  bool DestroyProgressBar();
  void ResizeProgressBar();
  void StepProgressBar();
  bool CreateProgressBar(CDXThread* job);
  bool DestroyProgressBar(CDXThread* job);
  CDialogBar* GetProgressDialogBar() const { return m_pProgressDialogBar; }
  int GetProgressCount() const { return m_nProgressCount; }

  // A new untitled document in a splitter frame; false when none was made.
  bool CreateDocument();
  bool CreateWindowedDevice();
  bool InitDeviceObjects();
  bool CreateInputDevices();
  bool CreatePMeshPolygonReductionToolbar();
  bool CreateCMeshPolygonReductionToolbar();
  bool DestroyPolygonReductionToolbar();
  bool PMeshPolygonReductionToolBarCreated() const { return m_bPMeshToolbar; }
  CToolBar* GetReductionStepsToolbar() const { return m_pReductionToolbar; }
  // The View > Toolbars item of the reduction-steps toolbar: it hides the
  // toolbar when shown and shows it when hidden, and is checked while it is
  // shown. The document frames' menus offer it too.
  void OnViewReductionStepsToolbar();
  void OnUpdateViewReductionStepsToolbar(CCmdUI* cmdUI);
  CStatusBar* GetStatusBar() { return &m_wndStatusBar; }
  // The windows that the help and log commands open; NULL when not open.
  CHelpView2* GetHelpView() const { return m_pHelpView; }
  void SetHelpView(CHelpView2* view) { m_pHelpView = view; }
  void SetDownloadSitesView(CHelpView2* view) { m_pDownloadSitesView = view; }
  CDeviceCreationLogView* GetDeviceCreationLogView() const { return m_pDeviceCreationLogView; }
  void SetDeviceCreationLogView(CDeviceCreationLogView* view) { m_pDeviceCreationLogView = view; }
  // Closes the device-creation log window when it is open, else opens it.
  void ViewDeviceCreationLog();
  // The one .3ds converter, which the converting imports of every document
  // use, at the same time too: each reads the failure text of its own
  // conversion (C3DSFileConverter::GetFailureText).
  C3DSFileConverter* Get3DSFileConverter() { return &m_3DSFileConverter; }

  bool IsInitialized() const { return m_bInitialized; }
  bool IsMainFrameActivated() const { return m_bActivated; }
  int GetAppUseZBuffer() const { return m_bUseZBuffer; }
  void SetActiveSplitterFrame(CDXSplitterFrame* frame) { m_pActiveSplitterFrame = frame; }
  void SetMainFrameActivated(bool activated) { m_bActivated = activated; }
  CDXSplitterFrame* GetActiveSplitterFrame() const { return m_pActiveSplitterFrame; }
  CDXFile3DView* GetActive3DView();
  CDXDoc* GetActiveDXDocument();
  // The document of the active child window when it shows one (its document
  // window, a 3D view window or its lights window); NULL when no child is
  // active or the active one is a help or log window.
  CDXDoc* GetActiveChildDXDocument() const;
  // The frame's own list of 3D views (the documents keep theirs; nothing in
  // the program lists a view here). LockViewList() waits; with bTryLock a
  // busy list throws the lock's message. A view removed that is not listed
  // gives false.
  void LockViewList();
  bool LockViewList(bool bTryLock);
  void UnlockViewList();
  void AddView(CDXFile3DView* view);
  bool RemoveView(CDXFile3DView* view);
  CTypedPtrList<CPtrList, CDXFile3DView*>* GetViewList() { return &m_ViewList; }
  // Puts every listed document's world back at its frames' initial
  // transforms (for the host; nothing in the program calls it).
  void InitializeWorldsInitialTransforms();
  // The advertising bar across the top of the frame (for the host; nothing
  // in the program makes it); false when it cannot be made.
  bool CreateAdvertisingDialogBar();
  CAdvertisingDialogBar* GetAdvertisingDialogBar() { return &m_wndAdvertisingDialogBar; }
  // Calls callback on every 3D view of every document; true.
  bool EnumerateDXviews(bool (*callback)(CDXFile3DView* view, void* param), void* param);
  void CreateAllSurfaces();
  void DestroyAllSurfaces();
  void MoveAllSurfaces();
  void RecalcLayout(BOOL notify = TRUE) override;
  BOOL DestroyWindow() override;

  // The job messages, WM_USER + 1 to WM_USER + 15 in order.
  virtual LRESULT OnDestroyProgressBar(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnCreateProgressBar(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnDisplayTrace(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnReadThreadInfo(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnThreadTraceFileCreated(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnReadThreadTraceFile(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnThreadCreated(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnStepProgressBar(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnSetSlider(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnResetTreeDisplayName(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnFillAnimationSetsCombo(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnDeleteTreeItem(WPARAM wParam, LPARAM lParam);
  // lParam: the document, whose windows let go of what its jobs deleted.
  virtual LRESULT OnForgetDeletedObjects(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnSetSelectedFrame(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnSetAnimationTime(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnSetMessageText(WPARAM wParam, LPARAM lParam);
  // A job's request to run something on this thread (main_frame_import.cpp).
  LRESULT OnRunOnMainThread(WPARAM wParam, LPARAM lParam);

  // The status-bar message: string stringId, followed by the reason when one
  // is given ("Failed to load the file: <why>"). The news of a document (of
  // its jobs, or of its windows) names it: it leaves the bar when the
  // document closes (ForgetDocumentMessage).
  using CMDIFrameWnd::SetMessageText;
  void SetMessageText(UINT stringId, LPCSTR reason, CDXDoc* document = NULL);
  // The document closes: while the status bar still shows its news, the
  // bar shows the idle message instead; another document's stays.
  void ForgetDocumentMessage(CDXDoc* document);

  // Opens a new document for the file at path and starts its import, as the
  // import command does once its dialog is confirmed; false when no document
  // could be made (main_frame_import.cpp).
  bool ImportFile(const CString& path);

 protected:
  int OnCreate(LPCREATESTRUCT create);
  void OnMove(int x, int y);
  void OnActivate(UINT state, CWnd* other, BOOL minimized);
  void OnSize(UINT type, int cx, int cy);
  void OnTimer(UINT_PTR id);
  BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  // The library keeps the object after its window is gone.
  void PostNcDestroy() override {}
  void OnNewViewWindow();
  void OnUpdateNewViewWindow(CCmdUI* cmdUI);
  void OnHelpAboutVorever();
  void OnHelpQuickStart();
  void OnHelpTutorial();
  void OnUpdateAlwaysEnabled(CCmdUI* cmdUI) { cmdUI->Enable(TRUE); }
  void OnViewDeviceCreationLog();
  void OnUpdateViewDeviceCreationLog(CCmdUI* cmdUI);
  void OnInsert3dObjectFromFile();
  void OnUpdateInsert3dObjectFromFile(CCmdUI* cmdUI);
  void OnAppExit();
  // Opens a help window on the html folder's page, titled after it.
  void OpenHelpPage(LPCSTR page);

  DECLARE_MESSAGE_MAP()

 private:
  bool CreateReductionToolbar(UINT resourceId);
  // One step of the progress control when there is one.
  void StepProgressBarOnce();
  LRESULT ForwardToDocument(LPARAM lParam, void (CDXDoc::*forward)(CDXThread*));
  // Gives the pause that a held input took back to the document that took
  // it, whichever is active now; nothing when no open document holds it.
  void PlayThreadsHeldBy(UINT input);
  // Every input's pause, wherever it was taken.
  void PlayThreadsHeldByAny();
  // Whether an arrow key or the button is held.
  bool InputHeld() const;
  void DestroyContent();

  HWND m_hRenderWindow = nullptr;
  int m_bUseZBuffer = TRUE;
  CToolBar* m_pReductionToolbar = nullptr;
  // The frame's own view list and its lock.
  CTypedPtrList<CPtrList, CDXFile3DView*> m_ViewList;
  CMutex m_ViewListLock;
  CDocumentManager* m_pDocumentManager = nullptr;
  bool m_bInitialized = false;
  CDXSplitterFrame* m_pActiveSplitterFrame = nullptr;
  bool m_bActivated = false;
  bool m_bPMeshToolbar = false;
  bool m_bMessagesOnly = false;
  bool m_bDrawOnDemand = false;
  unsigned m_nFrameLoopPass = 0;
  // Held-state flags: 1 released, 0 held.
  int m_nLeftButtonReleased = 1;
  int m_nUpKeyReleased = 1;
  int m_nDownKeyReleased = 1;
  int m_nRightKeyReleased = 1;
  int m_nLeftKeyReleased = 1;
  // A held arrow key that the last pass of the frame loop saw up: it is let
  // go when the next pass sees it up too, and stays held when that pass sees
  // it down again (a repeat of the window system).
  bool m_bUpKeySeenUp = false;
  bool m_bDownKeySeenUp = false;
  bool m_bRightKeySeenUp = false;
  bool m_bLeftKeySeenUp = false;
  // The 3D view that the held keys and button were pressed over: they steer
  // its camera until they are let go there; NULL while nothing is held.
  CDXFile3DView* m_pHeldInputView = nullptr;
  // Job title to a bar object of the table, owned.
  std::map<std::string, CObject*> m_BarTable;
  CDialogBar* m_pProgressDialogBar = nullptr;
  UINT_PTR m_nProgressTimer = 0;
  int m_nProgressCount = 0;
  CStatusBar m_wndStatusBar;
  // The document whose news the status bar shows, and that text; NULL when
  // the bar's message is no document's.
  CDXDoc* m_pMessageDocument = nullptr;
  CString m_strDocumentMessage;
  CAdvertisingDialogBar m_wndAdvertisingDialogBar;
  C3DSFileConverter m_3DSFileConverter;
  CHelpView2* m_pHelpView = nullptr;
  CDeviceCreationLogView* m_pDeviceCreationLogView = nullptr;
  CHelpView2* m_pDownloadSitesView = nullptr;
};

// The main window, NULL while there is none.
CDXMainFrame* GetMainFrame();
// The main frame that the library entry made (InitVoreverDLL), NULL before
// and after; the entry hands it over when it makes and deletes it.
CDXMainFrame* GetLibraryMainFrame();
void SetLibraryMainFrame(CDXMainFrame* frame);
