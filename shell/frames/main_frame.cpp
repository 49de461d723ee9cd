/*
 * Runs the program's main MDI frame: it sets up the shared windowed Direct3D device and its render
 * states, polls the arrow keys and left mouse button through DirectInput, drives the progress bar
 * that jobs ask for, and keeps one reduction steps toolbar. Each pass of RenderAllSurfaces polls
 * the keyboard and mouse, then walks the document manager's documents to process requests, update
 * views and render; AnimateWorlds, UpdateAll3DViews and ActiveThread walk them the same way. Jobs
 * report through WM_JOB_* messages whose handlers first check that the document or job is still
 * listed. Held input pauses the active document's jobs, which play again on release or when
 * another view or window takes over. The messages-only Create makes a bare window that skips all
 * of OnCreate's setup.
 */
#include "main_frame.h"

#include <afxcmn.h>
#include <afxdesktop.h>
#include <appfiles.h>
#include <appoptions.h>
#include <camera_manager.h>
#include <cameraframe.h>
#include <dx_thread.h>
#include <dxwindoweddevice.h>
#include <garbagelist.h>
#include <tracelog.h>
#include <input_manager.h>
#include <job_messages.h>
#include <rootrenderframe.h>
#include <threads_manager.h>
#include <vorever.h>

#include "about_box.h"
#include "device_log_view.h"
#include "document_manager.h"
#include "document_templates.h"
#include "dx_doc.h"
#include "dx_file_3dview.h"
#include "dx_splitter_frame.h"
#include "help_views.h"
#include "main_thread_call.h"
#include "resource.h"

#include <iterator>

IMPLEMENT_DYNCREATE(CDXMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CDXMainFrame, CMDIFrameWnd)
ON_WM_CREATE()
ON_WM_MOVE()
ON_COMMAND(ID_WINDOW_NEW_3DVIEW, OnNewViewWindow)
ON_UPDATE_COMMAND_UI(ID_WINDOW_NEW_3DVIEW, OnUpdateNewViewWindow)
ON_WM_ACTIVATE()
ON_COMMAND(ID_HELP_ABOUT_VOREVER, OnHelpAboutVorever)
ON_COMMAND(ID_HELP_QUICK_START, OnHelpQuickStart)
ON_UPDATE_COMMAND_UI(ID_HELP_QUICK_START, OnUpdateAlwaysEnabled)
ON_WM_SIZE()
ON_COMMAND(ID_VIEW_REDUCTION_STEPS_TOOLBAR, OnViewReductionStepsToolbar)
ON_UPDATE_COMMAND_UI(ID_VIEW_REDUCTION_STEPS_TOOLBAR, OnUpdateViewReductionStepsToolbar)
ON_COMMAND(ID_VIEW_DEVICE_CREATION_LOG, OnViewDeviceCreationLog)
ON_UPDATE_COMMAND_UI(ID_VIEW_DEVICE_CREATION_LOG, OnUpdateViewDeviceCreationLog)
ON_WM_TIMER()
ON_COMMAND(ID_INSERT_3DOBJECT_FROM_FILE, OnInsert3dObjectFromFile)
ON_UPDATE_COMMAND_UI(ID_INSERT_3DOBJECT_FROM_FILE, OnUpdateInsert3dObjectFromFile)
ON_COMMAND(ID_HELP_TUTORIAL, OnHelpTutorial)
ON_UPDATE_COMMAND_UI(ID_HELP_TUTORIAL, OnUpdateAlwaysEnabled)
ON_COMMAND(ID_APP_EXIT, OnAppExit)
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_JOB_DESTROY_PROGRESS_BAR, OnDestroyProgressBar)
ON_MESSAGE(WM_JOB_CREATE_PROGRESS_BAR, OnCreateProgressBar)
ON_MESSAGE(WM_JOB_DISPLAY_TRACE, OnDisplayTrace)
ON_MESSAGE(WM_JOB_READ_THREAD_INFO, OnReadThreadInfo)
ON_MESSAGE(WM_JOB_TRACE_FILE_CREATED, OnThreadTraceFileCreated)
ON_MESSAGE(WM_JOB_READ_TRACE_FILE, OnReadThreadTraceFile)
ON_MESSAGE(WM_JOB_THREAD_CREATED, OnThreadCreated)
ON_MESSAGE(WM_JOB_STEP_PROGRESS_BAR, OnStepProgressBar)
ON_MESSAGE(WM_JOB_SET_SLIDER, OnSetSlider)
ON_MESSAGE(WM_JOB_RESET_TREE_DISPLAY_NAME, OnResetTreeDisplayName)
ON_MESSAGE(WM_JOB_FILL_ANIMATION_SETS_COMBO, OnFillAnimationSetsCombo)
ON_MESSAGE(WM_JOB_DELETE_TREE_ITEM, OnDeleteTreeItem)
ON_MESSAGE(WM_JOB_SET_SELECTED_FRAME, OnSetSelectedFrame)
ON_MESSAGE(WM_JOB_SET_ANIMATION_TIME, OnSetAnimationTime)
ON_MESSAGE(WM_JOB_SET_MESSAGE_TEXT, OnSetMessageText)
ON_MESSAGE(WM_JOB_FORGET_DELETED_OBJECTS, OnForgetDeletedObjects)
ON_MESSAGE(WM_RUN_ON_MAIN_THREAD, OnRunOnMainThread)
END_MESSAGE_MAP()

namespace {

// The progress bar is a strip this many pixels high.
constexpr int kProgressBarHeight = 10;

// The program's window icon, in the media folder.
constexpr char kProgramIcon[] = "vorever.png";

// The device configurations the main frame accepts: windowed rendering,
// software vertex processing, and source alpha blending.
HRESULT ConfirmDevice(IDirect3D8*, D3DCAPS8* caps, DWORD behavior, D3DFORMAT) {
  // A device is refused unless it can render into a window, uses software vertex processing (a
  // pure or hardware vertex processing behaviour fails), and supports both the source alpha and
  // the inverse source alpha blend factors.
  if (!(caps->Caps2 & D3DCAPS2_CANRENDERWINDOWED)) return E_FAIL;
  if (behavior & (D3DCREATE_PUREDEVICE | D3DCREATE_HARDWARE_VERTEXPROCESSING)) return E_FAIL;
  if (!(caps->SrcBlendCaps & D3DPBLENDCAPS_SRCALPHA) || !(caps->SrcBlendCaps & D3DPBLENDCAPS_INVSRCALPHA)) {
    return E_FAIL;
  }
  return S_OK;
}

// The box has no owner window, so it can appear before the frame is ready or without it.
void ShowStopBox(LPCSTR caption, UINT textId) {
  CString text;
  text.LoadString(textId);
  MessageBoxA(NULL, text, caption, MB_OK | MB_ICONSTOP);
}

}  // namespace

namespace {

// A frame set through SetLibraryMainFrame takes precedence in GetMainFrame over the application's
// main window.
CDXMainFrame* g_pLibraryMainFrame = NULL;

}  // namespace

CDXMainFrame* GetLibraryMainFrame() { return g_pLibraryMainFrame; }
void SetLibraryMainFrame(CDXMainFrame* frame) { g_pLibraryMainFrame = frame; }

CDXMainFrame* GetMainFrame() {
  if (CDXMainFrame* frame = GetLibraryMainFrame()) return frame;
  CWinApp* app = AfxGetApp();
  // The fallback is the app's main window only when it really is a CDXMainFrame; DYNAMIC_DOWNCAST
  // gives NULL otherwise, as does a missing app.
  return app != NULL ? DYNAMIC_DOWNCAST(CDXMainFrame, app->m_pMainWnd) : NULL;
}

CDXMainFrame::CDXMainFrame() = default;

CDXMainFrame::~CDXMainFrame() {
  // The app's main window pointer is cleared only while it still points here, so a frame that was
  // replaced does not clear its successor.
  DestroyContent();
  CWinApp* app = AfxGetApp();
  if (app != NULL && app->m_pMainWnd == this) app->m_pMainWnd = NULL;
}

void CDXMainFrame::DestroyContent() {
  // The progress bar and its timer go first, then the reduction toolbar, the view list and the
  // per-job bars.
  DestroyProgressBar();
  DestroyPolygonReductionToolbar();
  m_ViewList.RemoveAll();
  DestroyAllSurfaces();
  // m_BarTable owns its values: each one is deleted before the table is cleared.
  for (auto& entry : m_BarTable) delete entry.second;
  m_BarTable.clear();
  // The objects that waited to be freed go while the device still exists.
  FinishBackgroundFreeing();
  g_FDOGarbageList.DestroyGarbageList();
}

BOOL CDXMainFrame::Create() {
  // Setting m_bMessagesOnly before CreateEx makes OnCreate return at once, so this bare window
  // gets no status bar, toolbar, device or input devices; it still becomes the app's main window,
  // which GetMainFrame falls back to.
  m_bMessagesOnly = true;
  if (!CWnd::CreateEx(0, NULL, "vorever", 0, 0, 0, 0, 0, NULL, NULL)) return FALSE;
  AfxGetApp()->m_pMainWnd = this;
  return TRUE;
}

int CDXMainFrame::OnCreate(LPCREATESTRUCT create) {
  if (m_bMessagesOnly) return 0;
  if (CMDIFrameWnd::OnCreate(create) == -1) return -1;
  static const UINT indicators[] = {ID_SEPARATOR};
  if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR) ||
      !m_wndStatusBar.SetIndicators(indicators, 1)) {
    return -1;
  }
  // The frame starts with the progressive mesh steps toolbar; a document frame's activation swaps
  // it to match the document's reduction method.
  if (!CreatePMeshPolygonReductionToolbar()) return -1;
  // The frame's own window is the one the windowed device is created for.
  m_hRenderWindow = m_hWnd;
  try {
    // A lock that cannot initialize throws a C string, which is dropped here, and creation goes
    // on.
    m_ViewListLock.Initialize();
  } catch (const char*) {
  }
  CVorever* app = DYNAMIC_DOWNCAST(CVorever, AfxGetApp());
  m_pDocumentManager = app != NULL ? app->GetDocumentManager() : NULL;
  m_bInitialized = true;
  // Every window of the program shows the program's own icon.
  try {
    CAfxDesktop::SetWindowIcon(GetMediaFilePathName(kProgramIcon));
  } catch (const char*) {
    // Without the media folder the windows keep the desktop's icon.
  }
  // The device, its render states and the input devices are made in this order, since
  // InitDeviceObjects returns false without a ready device; their failures show a stop box or
  // return false but never fail the frame's creation.
  CreateWindowedDevice();
  InitDeviceObjects();
  CreateInputDevices();
  return 0;
}

BOOL CDXMainFrame::DestroyWindow() { return CMDIFrameWnd::DestroyWindow(); }

bool CDXMainFrame::CreateWindowedDevice() {
  DestroyAllSurfaces();
  // A missing global device and a failed Create give the same message; a device that came up only
  // as the null reference device is refused with its own message.
  if (g_pWindowedDevice == NULL || FAILED(g_pWindowedDevice->Create(m_hRenderWindow, ConfirmDevice))) {
    ShowStopBox("Creation of a Direct3D device", IDS_DEVICE_CREATION_FAILED);
    return false;
  }
  if (g_pWindowedDevice->IsNullReferenceDevice()) {
    ShowStopBox("Creation of a Direct3D device", IDS_NULL_REFERENCE_DEVICE);
    return false;
  }
  return true;
}

bool CDXMainFrame::InitDeviceObjects() {
  if (g_pWindowedDevice == NULL || !g_pWindowedDevice->IsReady()) return false;
  IDirect3DDevice8* device = g_pWindowedDevice->GetD3DDevice();
  // Stage 0 multiplies the texture color by the diffuse color, with linear filtering for shrinking
  // and enlarging; dithering, specular highlights and depth testing are turned on for every scene.
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  device->SetRenderState(D3DRS_DITHERENABLE, TRUE);
  device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
  device->SetRenderState(D3DRS_ZENABLE, TRUE);
  return true;
}

bool CDXMainFrame::CreateInputDevices() {
  if (g_pInputManager->CreateInputDevices(m_hWnd)) return true;
  ShowStopBox("Creation of a DirectInput devices", IDS_INPUT_DEVICES_FAILED);
  return false;
}

bool CDXMainFrame::CreateReductionToolbar(UINT resourceId) {
  // Only one reduction toolbar exists at a time: the old one is destroyed before the new one is
  // allocated. After a failed CreateEx or LoadToolBar the new object stays in m_pReductionToolbar,
  // so DestroyPolygonReductionToolbar deletes it later, and m_bPMeshToolbar keeps its old value.
  DestroyPolygonReductionToolbar();
  m_pReductionToolbar = new CToolBar;
  if (!m_pReductionToolbar->CreateEx(this, TBSTYLE_FLAT, 0x50402834u, RECT{0, 0, 0, 0}, AFX_IDW_TOOLBAR) ||
      !m_pReductionToolbar->LoadToolBar(resourceId)) {
    return false;
  }
  m_pReductionToolbar->EnableDocking(CBRS_ALIGN_ANY);
  EnableDocking(CBRS_ALIGN_ANY);
  DockControlBar(m_pReductionToolbar);
  m_pReductionToolbar->SetWindowText("Reduction steps tool bar");
  // m_bPMeshToolbar is true only for the progressive mesh steps resource; the splitter frames read
  // it to decide whether to swap the toolbar.
  m_bPMeshToolbar = resourceId == IDR_PMESH_STEPS;
  return true;
}

bool CDXMainFrame::CreatePMeshPolygonReductionToolbar() { return CreateReductionToolbar(IDR_PMESH_STEPS); }
bool CDXMainFrame::CreateCMeshPolygonReductionToolbar() { return CreateReductionToolbar(IDR_CMESH_STEPS); }

bool CDXMainFrame::DestroyPolygonReductionToolbar() {
  if (m_pReductionToolbar == NULL) return true;
  bool destroyed = m_pReductionToolbar->GetSafeHwnd() == NULL || m_pReductionToolbar->DestroyWindow();
  delete m_pReductionToolbar;
  m_pReductionToolbar = NULL;
  return destroyed;
}

void CDXMainFrame::OnViewReductionStepsToolbar() {
  // The command toggles the bar's visibility; with no reduction toolbar it does nothing and the
  // update handler leaves the item unchecked.
  if (m_pReductionToolbar != NULL) ShowControlBar(m_pReductionToolbar, !m_pReductionToolbar->IsVisible(), FALSE);
}

void CDXMainFrame::OnUpdateViewReductionStepsToolbar(CCmdUI* cmdUI) {
  cmdUI->SetCheck(m_pReductionToolbar != NULL && m_pReductionToolbar->IsVisible());
}

void CDXMainFrame::ViewDeviceCreationLog() {
  // The command toggles: with the log view open its frame window is destroyed, otherwise a new log
  // document is opened; the update handler checks the item while the view pointer is set.
  if (m_pDeviceCreationLogView != NULL) {
    if (CFrameWnd* frame = m_pDeviceCreationLogView->GetParentFrame()) frame->DestroyWindow();
    return;
  }
  if (CMultiDocTemplate* docTemplate = GetDeviceCreationLogTemplate()) docTemplate->OpenDocumentFile(NULL, TRUE);
}

void CDXMainFrame::OnViewDeviceCreationLog() { ViewDeviceCreationLog(); }
void CDXMainFrame::OnUpdateViewDeviceCreationLog(CCmdUI* cmdUI) { cmdUI->SetCheck(m_pDeviceCreationLogView != NULL); }

void CDXMainFrame::OnUpdateInsert3dObjectFromFile(CCmdUI* cmdUI) {
  cmdUI->Enable(g_pWindowedDevice != NULL && g_pWindowedDevice->IsReady());
}

// Posting WM_CLOSE sends the exit through the frame's normal close path.
void CDXMainFrame::OnAppExit() { PostMessage(WM_CLOSE); }

bool CDXMainFrame::CreateDocument() {
  try {
    CMultiDocTemplate* docTemplate = GetSplitterFrameDocTemplate();
    // A missing template and a failed open both return false after a trace.
    CDocument* document = docTemplate != NULL ? docTemplate->OpenDocumentFile(NULL, TRUE) : NULL;
    if (document == NULL) {
      DEBUG_TRACE("\nError: OpenDocumentFile() failed.");
      return false;
    }
    auto* dxDocument = DYNAMIC_DOWNCAST(CDXDoc, document);
    if (dxDocument != NULL && dxDocument->GetConfigDataFailed()) {
      // The settings could not be written back (a program folder that the
      // user cannot write, say): the user was shown why when it failed; the
      // document goes on with the built-in settings, and the status bar
      // says so.
      DEBUG_TRACE("\nError: GetConfigDataFailed() failed.");
      SetMessageText(IDS_SETTINGS_NOT_SAVED, NULL, dxDocument);
    }
  } catch (CException* exception) {
    DEBUG_TRACE("\nCException() raised.");
    exception->Delete();
    return false;
  }
  return true;
}

// The active MDI child's document, or NULL when there is no child or its document is not a CDXDoc.
CDXDoc* CDXMainFrame::GetActiveChildDXDocument() const {
  CMDIChildWnd* child = MDIGetActive();
  return child != NULL ? DYNAMIC_DOWNCAST(CDXDoc, child->GetActiveDocument()) : NULL;
}

void CDXMainFrame::OnNewViewWindow() {
  // Greyed without a document window, as the window commands are: sent
  // anyway, it does nothing.
  CDXDoc* document = GetActiveChildDXDocument();
  CMultiDocTemplate* docTemplate = Get3DViewDocTemplate();
  if (document == NULL || docTemplate == NULL) return;
  // The new frame is based on the active child and shows the same document; InitialUpdateFrame
  // with TRUE makes it visible.
  CFrameWnd* frame = docTemplate->CreateNewFrame(document, MDIGetActive());
  if (frame != NULL) docTemplate->InitialUpdateFrame(frame, document, TRUE);
}

void CDXMainFrame::OnUpdateNewViewWindow(CCmdUI* cmdUI) {
  cmdUI->Enable(GetActiveChildDXDocument() != NULL && Get3DViewDocTemplate() != NULL);
}

void CDXMainFrame::OnHelpAboutVorever() {
  CAboutDlg about;
  about.DoModal();
}

void CDXMainFrame::OpenHelpPage(LPCSTR page) {
  CMultiDocTemplate* docTemplate = GetHelpDocTemplate();
  CDocument* opened = docTemplate != NULL ? docTemplate->OpenDocumentFile(NULL, TRUE) : NULL;
  auto* document = DYNAMIC_DOWNCAST(CHelpDocument, opened);
  // Without a help template, or when the opened document is not a CHelpDocument, nothing is titled
  // or navigated.
  if (document == NULL) return;
  document->SetTitle(GetHelpPageTitle(page));
  try {
    document->Navigate(GetHtmlPathName(page));
  } catch (const char*) {
    // Without the html folder the window stays empty.
  }
}

void CDXMainFrame::OnHelpQuickStart() { OpenHelpPage("QuickStart.htm"); }
void CDXMainFrame::OnHelpTutorial() { OpenHelpPage("Tutorial.htm"); }

void CDXMainFrame::OnActivate(UINT state, CWnd* other, BOOL minimized) {
  CMDIFrameWnd::OnActivate(state, other, minimized);
  // m_bActivated is true for both WA_ACTIVE and WA_CLICKACTIVE; the keyboard and mouse polling
  // read it on each pass.
  m_bActivated = state != WA_INACTIVE;
  // Another window takes the keyboard and the mouse: what is held is let go
  // there, unseen, and the polling stops until the activation comes back.
  if (!m_bActivated && InputHeld()) ResetInputDevicesStates(GetActive3DView());
}

void CDXMainFrame::OnMove(int x, int y) {
  CMDIFrameWnd::OnMove(x, y);
  // A move of the main frame moves every ready 3D view's surface with it.
  MoveAllSurfaces();
}

void CDXMainFrame::RecalcLayout(BOOL notify) {
  CMDIFrameWnd::RecalcLayout(notify);
  // Docking, undocking or resizing a bar changes the layout and shifts the views, so their
  // surfaces are moved here as well.
  MoveAllSurfaces();
}

void CDXMainFrame::OnSize(UINT type, int cx, int cy) {
  CMDIFrameWnd::OnSize(type, cx, cy);
  // The progress bar follows the new client width only while it exists.
  if (m_pProgressDialogBar != NULL) ResizeProgressBar();
}

CDXFile3DView* CDXMainFrame::GetActive3DView() {
  if (m_pActiveSplitterFrame == NULL) return NULL;
  // Only the splitter frame recorded by OnChildActivated counts; a frame whose active view is not
  // a 3D view gives NULL.
  return DYNAMIC_DOWNCAST(CDXFile3DView, m_pActiveSplitterFrame->GetActiveView());
}

CDXDoc* CDXMainFrame::GetActiveDXDocument() {
  CDXFile3DView* view = GetActive3DView();
  return view != NULL ? view->GetDocument() : NULL;
}

void CDXMainFrame::LockViewList() { m_ViewListLock.Lock(); }

// The try-lock form returns whether the lock was taken; only a true result may be paired with
// UnlockViewList.
bool CDXMainFrame::LockViewList(bool bTryLock) { return m_ViewListLock.Lock(bTryLock, false); }

void CDXMainFrame::UnlockViewList() { m_ViewListLock.Unlock(); }

void CDXMainFrame::AddView(CDXFile3DView* view) {
  if (view == NULL) return;
  LockViewList();
  m_ViewList.AddTail(view);
  // The view's own flag mirrors its membership and changes under the same lock as the list.
  view->SetFlagInViewList(true);
  UnlockViewList();
}

bool CDXMainFrame::RemoveView(CDXFile3DView* view) {
  LockViewList();
  POSITION at = view != NULL ? m_ViewList.Find(view) : NULL;
  if (at != NULL) {
    m_ViewList.RemoveAt(at);
    view->SetFlagInViewList(false);
  }
  UnlockViewList();
  // A view that is not found, or a NULL one, leaves the list unchanged and returns false.
  if (at == NULL) DEBUG_TRACE("\nInfo: We have not found the 3D view object. in the thread list CDXMainFrame::RemoveView().");
  return at != NULL;
}

void CDXMainFrame::InitializeWorldsInitialTransforms() {
  if (m_pDocumentManager == NULL) return;
  m_pDocumentManager->ForEachDoc([](CDXDoc* document) {
    if (CRootRenderFrame* frame = document->GetRenderFrame()) frame->SetFrameHierarchyInitialTransforms();
  });
}

bool CDXMainFrame::CreateAdvertisingDialogBar() {
  if (m_wndAdvertisingDialogBar.GetSafeHwnd() != NULL) return true;
  if (!m_wndAdvertisingDialogBar.Create(this, IDD_ADVERTISING_BAR, CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY,
                                        IDD_ADVERTISING_BAR)) {
    return false;
  }
  m_wndAdvertisingDialogBar.EnableDocking(CBRS_ALIGN_ANY);
  EnableDocking(CBRS_ALIGN_ANY);
  DockControlBar(&m_wndAdvertisingDialogBar);
  m_wndAdvertisingDialogBar.SetWindowText("Advertising dialog bar");
  return true;
}

// Every CDXFile3DView of every document of every template is visited; the walk returns true
// whatever the callback returns.
bool CDXMainFrame::EnumerateDXviews(bool (*callback)(CDXFile3DView* view, void* param), void* param) {
  CWinApp* app = AfxGetApp();
  for (POSITION t = app->GetFirstDocTemplatePosition(); t != NULL;) {
    CDocTemplate* docTemplate = app->GetNextDocTemplate(t);
    for (POSITION d = docTemplate->GetFirstDocPosition(); d != NULL;) {
      CDocument* document = docTemplate->GetNextDoc(d);
      for (POSITION v = document->GetFirstViewPosition(); v != NULL;) {
        CView* each = document->GetNextView(v);
        if (auto* view = DYNAMIC_DOWNCAST(CDXFile3DView, each)) callback(view, param);
      }
    }
  }
  return true;
}

void CDXMainFrame::CreateAllSurfaces() {
  EnumerateDXviews(
      [](CDXFile3DView* view, void*) {
        // Resize is called on every 3D view, ready or not.
        view->Resize();
        return true;
      },
      NULL);
}

void CDXMainFrame::DestroyAllSurfaces() {
  EnumerateDXviews([](CDXFile3DView*, void*) { return true; }, NULL);
}

void CDXMainFrame::MoveAllSurfaces() {
  EnumerateDXviews(
      [](CDXFile3DView* view, void*) {
        // Only views whose surfaces are ready are moved.
        if (view->ViewIsReady()) view->Move();
        return true;
      },
      NULL);
}

void CDXMainFrame::AnimateWorlds(bool bTryLock) {
  if (m_pDocumentManager == NULL) return;
  m_pDocumentManager->ForEachDoc(bTryLock, [bTryLock](CDXDoc* document) {
    if (document->WorldPassDue(bTryLock)) document->GetWorldDataList()->ProcessSkinnedMesh(document, bTryLock);
  });
}

void CDXMainFrame::RenderAllSurfaces(bool bTryLock) {
  ++m_nFrameLoopPass;
  // Input is polled before any document is drawn, even when there is no document manager.
  ProcessKeyboardInput2(bTryLock);
  ProcessMouseInput(bTryLock);
  if (m_pDocumentManager == NULL) return;
  // Forgetting job deletions, releasing pending cameras and processing requests run only on the
  // main thread; a pass from another thread only updates the views and renders.
  const bool mainThread = AfxGetApp() != NULL && GetCurrentThreadId() == AfxGetApp()->m_nThreadID;
  m_pDocumentManager->ForEachDoc(bTryLock, [bTryLock, mainThread](CDXDoc* document) {
    // What a job's deletion kept waits for nothing but the locks of the
    // document's selection, not for the jobs to end.
    if (mainThread) document->ForgetJobDeletionsRTLIL();
    CThreadsManager* manager = document->GetThreadsManager();
    // A document whose job is active is skipped for this pass: its requests, views and scene wait
    // for a later one.
    if (manager->ActiveThread()) return;
    // A job that started in between leaves the requests and the views'
    // update to a later pass; the scene is drawn all the same.
    if (!manager->ActiveThread()) {
      // The cameras of views that went while a job held the world leave it
      // now that it is free.
      if (mainThread) document->GetCameraManager()->ReleasePendingCameras();
      if (mainThread) document->ProcessRequestsRTLIL();
      document->UpdateViews();
    }
    document->RenderDocumentScene(bTryLock);
  });
}

void CDXMainFrame::UpdateAll3DViews(bool bTryLock) {
  if (m_pDocumentManager == NULL) return;
  m_pDocumentManager->ForEachDoc(bTryLock, [bTryLock](CDXDoc* document) { document->UpdateAll3DViews(bTryLock); });
}

bool CDXMainFrame::ActiveThread(bool bTryLock) {
  if (m_pDocumentManager == NULL) return false;
  bool active = false;
  // Any document with an active job makes the result true, and once it is true the remaining
  // documents are not asked.
  m_pDocumentManager->ForEachDoc(
      bTryLock, [&active](CDXDoc* document) { active = active || document->GetThreadsManager()->ActiveThread(); });
  return active;
}

// ---------------------------------------------------------------------------
// Keyboard and mouse

namespace {

// One row per arrow key: its DirectInput code, the input kind that pauses jobs, pointers to the
// frame's released and seen-up fields for that key, and the camera methods that press and release
// it.
struct SArrowKey {
  BYTE code;
  CDXMainFrame::EHeldInput input;
  int CDXMainFrame::*released;
  bool CDXMainFrame::*seenUp;
  void (CCameraFrame::*press)(bool);
  void (CCameraFrame::*release)(bool);
};

}  // namespace

void CDXMainFrame::PlayThreadsHeldBy(UINT input) {
  if (m_pDocumentManager == NULL) return;
  // The list is the main thread's: it is walked even while a job holds it.
  m_pDocumentManager->ForEachDoc(
      [input](CDXDoc* document) { document->GetThreadsManager()->PlayThreadsForInput(input); });
}

void CDXMainFrame::PlayThreadsHeldByAny() {
  // Every held input kind has its pause given back, whether it was held or not.
  for (UINT input : {eHeldLeftButton, eHeldUpKey, eHeldDownKey, eHeldRightKey, eHeldLeftKey}) PlayThreadsHeldBy(input);
}

bool CDXMainFrame::InputHeld() const {
  // A released field is nonzero while its key or button is up, so any zero means something is
  // held.
  return !m_nLeftButtonReleased || !m_nUpKeyReleased || !m_nDownKeyReleased || !m_nRightKeyReleased ||
         !m_nLeftKeyReleased;
}

void CDXMainFrame::ProcessKeyboardInput2(bool bTryLock) {
  if (g_pInputManager == NULL || !g_pInputManager->IsReady()) return;
  // While another window has the keyboard no key is down here; a key still
  // held is one whose release met a busy camera, and it is let go below.
  if (!m_bActivated && m_nRightKeyReleased && m_nLeftKeyReleased && m_nUpKeyReleased && m_nDownKeyReleased) return;
  CDXFile3DView* view = GetActive3DView();
  // Without an active 3D view or a camera to steer, nothing is read this pass.
  if (view == NULL || view->GetCamera() == NULL) return;
  // Another 3D view made the active one (another document's window, another
  // pane) lets go of what was pressed over the last one, as that view's
  // losing the keyboard does; the keys still down are pressed anew here.
  if (m_pHeldInputView != NULL && m_pHeldInputView != view) {
    ResetInputDevicesStates(m_pHeldInputView);
    // Its camera was busy: the next pass tries again.
    if (m_pHeldInputView != NULL) return;
  }
  CCameraFrame* camera = view->GetCamera();
  CThreadsManager* jobs = view->GetDocument()->GetThreadsManager();
  static const SArrowKey keys[] = {
      {DIK_RIGHT, eHeldRightKey, &CDXMainFrame::m_nRightKeyReleased, &CDXMainFrame::m_bRightKeySeenUp,
       &CCameraFrame::PressRotateClockwiseKey, &CCameraFrame::ReleaseRotateClockwiseKey},
      {DIK_LEFT, eHeldLeftKey, &CDXMainFrame::m_nLeftKeyReleased, &CDXMainFrame::m_bLeftKeySeenUp,
       &CCameraFrame::PressRotateCounterlockwiseKey, &CCameraFrame::ReleaseRotateCounterclockwiseKey},
      {DIK_UP, eHeldUpKey, &CDXMainFrame::m_nUpKeyReleased, &CDXMainFrame::m_bUpKeySeenUp,
       &CCameraFrame::PressMoveForwardKey, &CCameraFrame::ReleaseMoveForwardKey},
      {DIK_DOWN, eHeldDownKey, &CDXMainFrame::m_nDownKeyReleased, &CDXMainFrame::m_bDownKeySeenUp,
       &CCameraFrame::PressMoveBackwardKey, &CCameraFrame::ReleaseMoveBackwardKey},
  };
  try {
    BYTE* state = NULL;
    // The keyboard state is read only while the frame is active; inactive, state stays NULL and
    // every key counts as up, since m_bActivated is tested before the state is indexed.
    if (m_bActivated && (FAILED(g_pInputManager->GetKeyboardDeviceState(&state)) || state == NULL)) {
      throw "\nInfo: GetKeyboardDeviceState() failed() in CDXMainFrame::ProcessKeyboardInput().";
    }
    for (const SArrowKey& key : keys) {
      // Bit 0x80 of a DirectInput key byte is set while the key is down.
      const bool down = m_bActivated && (state[key.code] & 0x80) != 0;
      int& released = this->*key.released;
      bool& seenUp = this->*key.seenUp;
      if (down) {
        seenUp = false;
        // A key already down is not pressed again; a fresh press pauses the document's jobs for
        // that key, records the view and steers the camera.
        if (!released) continue;
        jobs->PauseThreadsForInput(key.input);
        released = 0;
        m_pHeldInputView = view;
        (camera->*key.press)(bTryLock);
      } else if (!released) {
        // A window system may send the repeats of a held key as a release
        // and a press, which a pass can see apart: the key is let go once
        // it stays up from one pass to the next. A window that is not
        // active lets go at once.
        if (m_bActivated && !seenUp) {
          seenUp = true;
          continue;
        }
        // A busy camera throws here: the key stays held, and a later frame
        // lets it go, as the mouse button's release is tried again.
        (camera->*key.release)(bTryLock);
        // The key is marked released only after the camera call returns, so a throw from it leaves
        // the key held for another try.
        released = 1;
        seenUp = false;
        PlayThreadsHeldBy(key.input);
      }
    }
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
  }
  // Once nothing is held, the held view is dropped, so the next press may come from any view.
  if (!InputHeld()) m_pHeldInputView = NULL;
}

void CDXMainFrame::ProcessMouseInput(bool bTryLock) {
  // The mouse is not polled while another window is active; OnActivate has already let the button
  // go.
  if (g_pInputManager == NULL || !g_pInputManager->IsReady() || !m_bActivated) return;
  CDXFile3DView* view = GetActive3DView();
  if (view == NULL) return;
  if (m_pHeldInputView != NULL && m_pHeldInputView != view) {
    ResetInputDevicesStates(m_pHeldInputView);
    if (m_pHeldInputView != NULL) return;
  }
  CThreadsManager* jobs = view->GetDocument()->GetThreadsManager();
  try {
    DIMOUSESTATE* mouse = NULL;
    if (FAILED(g_pInputManager->GetMouseDeviceState(&mouse)) || mouse == NULL) {
      throw "\nInfo: GetMouseDeviceState() failed() in CDXMainFrame::ProcessMouseInput().";
    }
    const bool down = (mouse->rgbButtons[0] & 0x80) != 0;
    // A press counts only while the cursor is inside the active view's client area; a press
    // elsewhere leaves the button released, so each later pass checks it again while it stays
    // down.
    if (down && m_nLeftButtonReleased) {
      POINT point{0, 0};
      GetCursorPos(&point);
      view->ScreenToClient(&point);
      RECT client;
      view->GetClientRect(&client);
      if (point.x >= client.left && point.x < client.right && point.y >= client.top && point.y < client.bottom) {
        jobs->PauseThreadsForInput(eHeldLeftButton);
        m_pHeldInputView = view;
        view->PressLeftButtonDown(bTryLock);
        m_nLeftButtonReleased = 0;
      }
    } else if (!down && !m_nLeftButtonReleased) {
      // The release goes to the active view; a throw before m_nLeftButtonReleased is set leaves
      // the button held for the next pass.
      view->ReleaseLeftMouseButton(bTryLock);
      m_nLeftButtonReleased = 1;
      PlayThreadsHeldBy(eHeldLeftButton);
    }
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
  }
  if (!InputHeld()) m_pHeldInputView = NULL;
}

void CDXMainFrame::ResetInputDevicesStates(CDXFile3DView* view) {
  // What is held gives its pause back to the document that took it, with or
  // without a view: nothing held counts from now on.
  PlayThreadsHeldByAny();
  // The keys and the button are let go over the view they were pressed over,
  // whichever view lost the keyboard.
  if (m_pHeldInputView != NULL) view = m_pHeldInputView;
  if (view == NULL) return;
  // Each key's held state is saved before all four are marked released, so a busy camera can
  // restore exactly the keys that were down.
  int* const keys[] = {&m_nUpKeyReleased, &m_nDownKeyReleased, &m_nRightKeyReleased, &m_nLeftKeyReleased};
  bool* const seenUp[] = {&m_bUpKeySeenUp, &m_bDownKeySeenUp, &m_bRightKeySeenUp, &m_bLeftKeySeenUp};
  int held[std::size(keys)];
  for (size_t at = 0; at < std::size(keys); ++at) {
    held[at] = *keys[at] == 0;
    *keys[at] = 1;
    *seenUp[at] = false;
  }
  m_nLeftButtonReleased = 1;
  // The mouse button is let go over the view before the camera keys, each call with its try-lock
  // flag set.
  view->ReleaseLeftMouseButton(true);
  if (CCameraFrame* camera = view->GetCamera()) {
    try {
      camera->ReleaseRotateClockwiseKey(true);
      camera->ReleaseRotateCounterclockwiseKey(true);
      camera->ReleaseMoveForwardKey(true);
      camera->ReleaseMoveBackwardKey(true);
    } catch (const char* message) {
      // A busy camera: the keys it still steers by stay held, their pauses
      // given back, and the keyboard's polling lets them go once it is free.
      for (size_t at = 0; at < std::size(keys); ++at)
        if (held[at]) *keys[at] = 0;
      DEBUG_TRACE("%s", message);
    }
  }
  // The held view stays recorded only while a busy camera kept some key held.
  if (!InputHeld()) m_pHeldInputView = NULL;
}

void CDXMainFrame::ForgetInputView(CDXFile3DView* view) {
  // Only the view that holds the input is forgotten; every key and the button are marked up
  // without calling the view or its camera, unlike ResetInputDevicesStates.
  if (view == NULL || view != m_pHeldInputView) return;
  PlayThreadsHeldByAny();
  m_nLeftButtonReleased = m_nUpKeyReleased = m_nDownKeyReleased = m_nRightKeyReleased = m_nLeftKeyReleased = 1;
  m_bUpKeySeenUp = m_bDownKeySeenUp = m_bRightKeySeenUp = m_bLeftKeySeenUp = false;
  m_pHeldInputView = NULL;
}

// ---------------------------------------------------------------------------
// The progress bar

bool CDXMainFrame::CreateProgressBar() {
  try {
    // Failures throw a C string; objects already made stay in the member and the global pointer,
    // where DestroyProgressBar finds them.
    m_pProgressDialogBar = new CDialogBar;
    if (!m_pProgressDialogBar->Create(this, IDD_PROGRESS_BAR, CBRS_BOTTOM | CBRS_TOOLTIPS | CBRS_FLYBY,
                                      IDD_PROGRESS_BAR)) {
      throw "\nError: Failed to create DlgBar";
    }
    m_pProgressDialogBar->EnableDocking(CBRS_ALIGN_ANY);
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(m_pProgressDialogBar);
    m_pProgressDialogBar->SetWindowText("Progress dialog bar");
    RECT client;
    GetClientRect(&client);
    const int width = client.right - client.left;
    // The bar spans the frame's client width and is kProgressBarHeight pixels tall.
    m_pProgressDialogBar->m_sizeDefault = SIZE{width, kProgressBarHeight};
    auto* control = new CProgressCtrl;
    // The global pointer owns the control from here; DestroyProgressBar deletes it through that
    // pointer.
    g_appOptions.pProgressCtrl = control;
    if (!control->Create(NULL, NULL, WS_CHILD | WS_VISIBLE | PBS_SMOOTH, RECT{0, 0, width, kProgressBarHeight},
                         m_pProgressDialogBar, 1)) {
      throw "\nError: Failed to create progress control";
    }
    RecalcLayout();
    UpdateWindow();
    // The range is the width in pixels and a step is a tenth of it: a 900 pixel client gives range
    // 0 to 900 and steps of 90. The short cast limits the upper end to 32767.
    control->SetRange(0, static_cast<short>(width));
    control->SetPos(0);
    control->SetStep(width / 10);
    // Timer 1 steps the bar every 500 milliseconds through OnTimer.
    m_nProgressTimer = SetTimer(1, 500);
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return false;
  } catch (CException* exception) {
    exception->Delete();
    return false;
  }
  return true;
}

bool CDXMainFrame::DestroyProgressBar() {
  bool destroyed = true;
  if (CProgressCtrl* control = g_appOptions.pProgressCtrl) {
    // A failed destroy is reported, but the control is deleted and the pointer cleared all the
    // same.
    if (control->GetSafeHwnd() != NULL && !control->DestroyWindow()) destroyed = false;
    delete control;
    g_appOptions.pProgressCtrl = NULL;
  }
  if (m_pProgressDialogBar != NULL) {
    if (m_pProgressDialogBar->GetSafeHwnd() != NULL && !m_pProgressDialogBar->DestroyWindow()) destroyed = false;
    delete m_pProgressDialogBar;
    m_pProgressDialogBar = NULL;
  }
  // The timer is killed here, so the bar stops stepping once it is gone.
  if (m_nProgressTimer != 0) {
    KillTimer(m_nProgressTimer);
    m_nProgressTimer = 0;
  }
  return destroyed;
}

void CDXMainFrame::ResizeProgressBar() {
  CProgressCtrl* control = g_appOptions.pProgressCtrl;
  // Without the dialog bar nothing changes; without the control only the bar's default size
  // follows the width.
  if (m_pProgressDialogBar == NULL) return;
  RECT client;
  GetClientRect(&client);
  const int width = client.right - client.left;
  m_pProgressDialogBar->m_sizeDefault = SIZE{width, kProgressBarHeight};
  if (control == NULL) return;
  control->MoveWindow(0, 0, width, kProgressBarHeight);
  control->SetRange(0, static_cast<short>(width));
  control->SetStep(width / 10);
}

void CDXMainFrame::StepProgressBar() {
  CProgressCtrl* control = g_appOptions.pProgressCtrl;
  if (control == NULL) return;
  int lower = 0, upper = 0;
  control->GetRange(lower, upper);
  // Within the last tenth of the range the bar goes back to 0 before stepping, so the timer makes
  // it cycle: with range 0 to 900, a position of 810 or more restarts.
  if (control->GetPos() >= upper - (upper - lower) / 10) control->SetPos(0);
  control->StepIt();
}

bool CDXMainFrame::CreateProgressBar(CDXThread* job) {
  // The job's created event is signalled at once; no bar is made here.
  if (job != NULL) SetEvent(job->GetEventProgressBarCreated());
  return true;
}

bool CDXMainFrame::DestroyProgressBar(CDXThread* job) {
  if (job == NULL) return false;
  bool found = false;
  // m_BarTable is keyed by the job's title; a job with no entry still has its destroyed event
  // signalled, and false is returned.
  auto entry = m_BarTable.find(std::string(job->GetThreadTitle()));
  if (entry != m_BarTable.end()) {
    delete entry->second;
    m_BarTable.erase(entry);
    found = true;
  }
  SetEvent(job->GetEventProgressBarDestroyed());
  return found;
}

void CDXMainFrame::OnTimer(UINT_PTR) { StepProgressBar(); }

// ---------------------------------------------------------------------------
// The job messages

namespace {

// Whether the document is still open: asked anew for each message.
bool DocumentOpen(CDXDoc* document) {
  CVorever* app = DYNAMIC_DOWNCAST(CVorever, AfxGetApp());
  CDocumentManager* manager = app != NULL ? app->GetDocumentManager() : NULL;
  // A NULL document, a missing app or a missing manager all count as closed.
  return document != NULL && manager != NULL && manager->DocInList(document);
}

CDXThread* JobOf(LPARAM lParam) { return reinterpret_cast<CDXThread*>(lParam); }
// lParam is taken as the pointer kind each message carries, without any check of its own.
CDXDoc* DocumentOf(LPARAM lParam) { return reinterpret_cast<CDXDoc*>(lParam); }

// The job when an open document still lists it, else NULL: a job of a closed
// document is gone, so it is only compared until it is found.
CDXThread* ListedJob(LPARAM lParam) {
  // The job pointer is only compared against each open document's thread list, never dereferenced,
  // until it is found.
  CDXThread* job = JobOf(lParam);
  CVorever* app = DYNAMIC_DOWNCAST(CVorever, AfxGetApp());
  CDocumentManager* manager = app != NULL ? app->GetDocumentManager() : NULL;
  if (job == NULL || manager == NULL) return NULL;
  bool listed = false;
  manager->ForEachDoc(
      [&](CDXDoc* document) { listed = listed || document->GetThreadsManager()->GetThreadList()->Find(job) != NULL; });
  return listed ? job : NULL;
}

}  // namespace

LRESULT CDXMainFrame::OnDestroyProgressBar(WPARAM, LPARAM) {
  // A job has ended: the views show what it made at once.
  AfxRequestFrameTick();
  if (g_appOptions.pProgressCtrl == NULL) return 0;
  // m_nProgressCount counts the jobs that asked for the bar; the shared bar goes only when the
  // last one ends, and the count never stays below zero. Without a control the count is left
  // unchanged.
  if (--m_nProgressCount <= 0) {
    m_nProgressCount = 0;
    DestroyProgressBar();
    RecalcLayout();
    UpdateWindow();
  }
  return 0;
}

LRESULT CDXMainFrame::OnCreateProgressBar(WPARAM, LPARAM) {
  // The first request creates the bar and later ones only raise the count; when creation fails the
  // count rises anyway and the next request tries again.
  if (g_appOptions.pProgressCtrl == NULL) CreateProgressBar();
  ++m_nProgressCount;
  return 0;
}

LRESULT CDXMainFrame::OnDisplayTrace(WPARAM, LPARAM) { return 0; }

// A job's news goes to its document while the document is open; each
// message steps the progress bar.
LRESULT CDXMainFrame::ForwardToDocument(LPARAM lParam, void (CDXDoc::*forward)(CDXThread*)) {
  CDXThread* job = JobOf(lParam);
  // The manager's list is checked before the job's document is touched.
  if (job == NULL || !DocumentOpen(job->GetDXDoc())) return 0;
  (job->GetDXDoc()->*forward)(job);
  // Each forwarded message steps the bar once, on top of the timer's steps.
  StepProgressBarOnce();
  return 0;
}

LRESULT CDXMainFrame::OnReadThreadInfo(WPARAM, LPARAM lParam) {
  return ForwardToDocument(lParam, &CDXDoc::OnReadThreadInfo);
}

LRESULT CDXMainFrame::OnThreadTraceFileCreated(WPARAM, LPARAM lParam) {
  return ForwardToDocument(lParam, &CDXDoc::OnThreadTraceFileCreated);
}

LRESULT CDXMainFrame::OnReadThreadTraceFile(WPARAM, LPARAM lParam) {
  return ForwardToDocument(lParam, &CDXDoc::OnReadThreadTraceFile);
}

LRESULT CDXMainFrame::OnThreadCreated(WPARAM, LPARAM lParam) {
  return ForwardToDocument(lParam, &CDXDoc::OnThreadCreated);
}

LRESULT CDXMainFrame::OnStepProgressBar(WPARAM, LPARAM) {
  StepProgressBarOnce();
  return 0;
}

void CDXMainFrame::StepProgressBarOnce() {
  // A single step with no wrap, unlike the timer's StepProgressBar.
  if (CProgressCtrl* control = g_appOptions.pProgressCtrl) control->StepIt();
}

LRESULT CDXMainFrame::OnSetSlider(WPARAM, LPARAM lParam) {
  // The document is looked up in the list before each call, so a closed one drops the message.
  if (DocumentOpen(DocumentOf(lParam))) DocumentOf(lParam)->SetSlider();
  return 0;
}

LRESULT CDXMainFrame::OnResetTreeDisplayName(WPARAM wParam, LPARAM lParam) {
  auto* child = reinterpret_cast<CChildObject*>(wParam);
  // wParam carries the tree child and lParam the document; a NULL child or a closed document drops
  // the message.
  if (child != NULL && DocumentOpen(DocumentOf(lParam))) DocumentOf(lParam)->ResetTreeDisplayName(child);
  return 0;
}

LRESULT CDXMainFrame::OnFillAnimationSetsCombo(WPARAM, LPARAM lParam) {
  if (DocumentOpen(DocumentOf(lParam))) DocumentOf(lParam)->FillAnimationSetsCombo();
  return 0;
}

LRESULT CDXMainFrame::OnDeleteTreeItem(WPARAM wParam, LPARAM lParam) {
  auto* child = reinterpret_cast<CChildObject*>(wParam);
  // The same checks as the display name reset: a NULL child or closed document drops the deletion.
  if (child != NULL && DocumentOpen(DocumentOf(lParam))) DocumentOf(lParam)->DeleteTreeItem(child);
  return 0;
}

LRESULT CDXMainFrame::OnSetSelectedFrame(WPARAM wParam, LPARAM lParam) {
  auto* frame = reinterpret_cast<CFrame*>(wParam);
  if (frame == NULL || !DocumentOpen(DocumentOf(lParam))) return 0;
  // A busy world selection (a job's) selects it at the next frame.
  if (!DocumentOf(lParam)->SetSelectedFrame(frame, false)) DocumentOf(lParam)->RequestSetSelectedFrame(frame);
  return 0;
}

LRESULT CDXMainFrame::OnSetAnimationTime(WPARAM wParam, LPARAM lParam) {
  // Here wParam carries the document and lParam the animation set, the other way round from the
  // tree messages.
  auto* document = reinterpret_cast<CDXDoc*>(wParam);
  if (DocumentOpen(document)) document->SetAnimationTime(reinterpret_cast<CAnimationSet*>(lParam));
  return 0;
}

LRESULT CDXMainFrame::OnForgetDeletedObjects(WPARAM, LPARAM lParam) {
  if (DocumentOpen(DocumentOf(lParam))) DocumentOf(lParam)->ForgetJobDeletionsRTLIL();
  return 0;
}

LRESULT CDXMainFrame::OnSetMessageText(WPARAM wParam, LPARAM lParam) {
  // The news of a job whose document has closed is dropped with it.
  if (JobOf(lParam) != NULL && ListedJob(lParam) == NULL) return 0;
  CDXThread* job = JobOf(lParam);
  SetMessageText(static_cast<UINT>(wParam), job != NULL ? job->GetMessageReason() : CString(),
                 job != NULL ? job->GetDXDoc() : NULL);
  return 0;
}

void CDXMainFrame::SetMessageText(UINT stringId, LPCSTR reason, CDXDoc* document) {
  CString text;
  text.LoadString(stringId);
  // A non-empty reason is added after a colon, so a loaded text and the reason x give the text, a
  // colon, a space and x.
  if (reason != NULL && *reason != '\0') text += CString(": ") + reason;
  CMDIFrameWnd::SetMessageText(text);
  // The document and its text are remembered so ForgetDocumentMessage can clear the bar when that
  // document closes; a message of no document clears both.
  m_pMessageDocument = document;
  m_strDocumentMessage = document != NULL ? text : CString();
}

void CDXMainFrame::ForgetDocumentMessage(CDXDoc* document) {
  // Only the document whose message is shown is forgotten; any other call returns at once.
  if (document == NULL || document != m_pMessageDocument) return;
  m_pMessageDocument = NULL;
  // Unless a message of no document has replaced it meanwhile.
  if (GetMessageText() == m_strDocumentMessage) CMDIFrameWnd::SetMessageText(AFX_IDS_IDLEMESSAGE);
  m_strDocumentMessage.Empty();
}
