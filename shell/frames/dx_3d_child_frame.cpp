/*
 * An MDI child frame that holds either one 3D view or a static 2×2 splitter of four views,
 * switched by the 4 Views command. m_nLayout records which layout holds, m_pSingleView and
 * m_pSplitter point at its windows, and GetActive3DView and OnMove both branch on it. Each switch
 * builds the new layout, carries the old view's camera placement into its first view, and only
 * then destroys the old layout, so a failure to create the new views leaves the old ones in place.
 * A side toolbar of view modes is created along with the frame.
 */
#include "dx_3d_child_frame.h"

#include <cameraframe.h>
#include <dx_doc.h>
#include <tracelog.h>

#include "dx_3d_splitter_wnd.h"
#include "dx_file_3dview.h"
#include "resource.h"

IMPLEMENT_DYNCREATE(CDX3DChildFrame, CMDIChildWnd)

BEGIN_MESSAGE_MAP(CDX3DChildFrame, CMDIChildWnd)
ON_WM_MOVE()
ON_WM_CREATE()
ON_COMMAND(ID_VIEW_3DVIEW_MODE_TOOLBAR, OnView3dViewModeToolbar)
ON_UPDATE_COMMAND_UI(ID_VIEW_3DVIEW_MODE_TOOLBAR, OnUpdateView3dViewModeToolbar)
ON_COMMAND(ID_VIEW_4VIEWS, OnView4Views)
ON_UPDATE_COMMAND_UI(ID_VIEW_4VIEWS, OnUpdateView4Views)
END_MESSAGE_MAP()

namespace {

const DWORD kToolBarStyle =
    WS_CHILD | WS_VISIBLE | CBRS_GRIPPER | CBRS_RIGHT | CBRS_FLYBY | CBRS_TOOLTIPS | CBRS_SIZE_DYNAMIC;

}  // namespace

// The frame owns the heap splitter, so it is freed here.
CDX3DChildFrame::~CDX3DChildFrame() { DestroySplitter(); }

// The window is destroyed before the object is deleted, and the pointer is cleared, so a second
// call does nothing.
void CDX3DChildFrame::DestroySplitter() {
  if (m_pSplitter == NULL) return;
  if (m_pSplitter->GetSafeHwnd() != NULL) m_pSplitter->DestroyWindow();
  delete m_pSplitter;
  m_pSplitter = NULL;
}

BOOL CDX3DChildFrame::DestroyWindow() {
  WriteTrace("\nInfo: CDX3DChildFrame::DestroyWindow()");
  return CMDIChildWnd::DestroyWindow();
}

BOOL CDX3DChildFrame::PreCreateWindow(CREATESTRUCT& create) {
  create.lpszClass = "3DChildFrameClass";
  return CMDIChildWnd::PreCreateWindow(create);
}

// The base title gets a suffix, for example "scene.x - 3D View".
void CDX3DChildFrame::OnUpdateFrameTitle(BOOL addToTitle) {
  CMDIChildWnd::OnUpdateFrameTitle(addToTitle);
  if (CDocument* document = GetActiveDocument()) {
    CString title = document->GetTitle();
    title += " - 3D View";
    SetWindowText(title);
  }
}

int CDX3DChildFrame::OnCreate(LPCREATESTRUCT create) {
  if (CMDIChildWnd::OnCreate(create) == -1) return -1;
  // This is the pane the framework created for the document; DYNAMIC_DOWNCAST gives NULL when that
  // pane is not a CDXFile3DView.
  m_pSingleView = DYNAMIC_DOWNCAST(CDXFile3DView, GetDlgItem(AFX_IDW_PANE_FIRST));
  m_nLayout = eOneView;
  if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT, kToolBarStyle, RECT{0, 0, 0, 0}, AFX_IDW_TOOLBAR) ||
      !m_wndToolBar.LoadToolBar(IDR_3DVIEW_MODE_TOOLBAR)) {
    return -1;
  }
  m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
  EnableDocking(CBRS_ALIGN_ANY);
  DockControlBar(&m_wndToolBar);
  m_wndToolBar.SetWindowText("3D View Mode Tool Bar");
  return 0;
}

CDXFile3DView* CDX3DChildFrame::GetActive3DView() {
  if (m_nLayout == eOneView) return m_pSingleView;
  // In the four-view layout the top-left pane stands for the active view.
  if (m_nLayout == eFourViews && m_pSplitter != NULL) return m_pSplitter->Get3DView(0, 0);
  return NULL;
}

bool CDX3DChildFrame::Create4Views() {
  // Failures are raised as messages, caught at the end, traced and reported as false.
  try {
    auto* splitter = new CDX3DSplitterWnd;
    if (!splitter->CreateStatic(this, 2, 2, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST)) {
      delete splitter;
      throw "\nInfo: Failed to Create the static splitter.";
    }
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CDXFile3DView);
    context.m_pCurrentDoc = GetActiveDocument();
    context.m_pCurrentFrame = this;
    for (int row = 0; row < 2; ++row) {
      for (int column = 0; column < 2; ++column) {
        if (!splitter->CreateView(row, column, RUNTIME_CLASS(CDXFile3DView), SIZE{0, 0}, &context)) {
          splitter->DestroyWindow();
          delete splitter;
          throw "\nInfo: Failed to create a view of the static splitter.";
        }
      }
    }
    RECT client;
    GetClientRect(&client);
    // Halving gives the odd pixel to the second row or column. Example: a width of 801 gives
    // columns of 400 and 401.
    int width = client.right - client.left, height = client.bottom - client.top;
    splitter->SetColumnInfo(0, width / 2, 0);
    splitter->SetColumnInfo(1, width - width / 2, 0);
    splitter->SetRowInfo(0, height / 2, 0);
    splitter->SetRowInfo(1, height - height / 2, 0);
    splitter->RecalcLayout();
    RecalcLayout();

    // The single view's placement goes to the top-left pane; the others
    // look from the top, from +X and from below.
    CCameraFrame* singleCamera = m_pSingleView != NULL ? m_pSingleView->GetCamera() : NULL;
    // A view that fails to initialize is skipped, the layout is still switched, and the failure is
    // reported only after the switch.
    bool initialized = true;
    for (int row = 0; row < 2; ++row) {
      for (int column = 0; column < 2; ++column) {
        CDXFile3DView* view = splitter->Get3DView(row, column);
        if (!view->Initialize()) {
          initialized = false;
          continue;
        }
        if (row == 0 && column == 0) {
          if (singleCamera != NULL && view->GetCamera() != NULL) {
            view->GetCamera()->SetTransformMatrix(singleCamera, true, false);
            view->SetViewMode(ID_VIEW_3D_VIEW);
            view->ReframeCamera();
          } else {
            view->View3dView();
          }
        } else if (row == 0) {
          view->ViewTopView();
        } else if (column == 0) {
          view->ViewSideViewPlusX();
        } else {
          view->ViewBottomView();
        }
      }
    }
    // The top-left pane is made active before the single view is destroyed, so the frame's active
    // view is never the destroyed one.
    SetActiveView(splitter->Get3DView(0, 0));
    if (m_pSingleView != NULL) m_pSingleView->DestroyWindow();
    m_pSingleView = NULL;
    m_pSplitter = splitter;
    m_nLayout = eFourViews;
    m_bSplitterCreated = true;
    RecalcLayout();
    if (!initialized) throw "\nError: Failed to initialize a view in CDX3DChildFrame::Create4Views().";
    return true;
  } catch (const char* message) {
    WriteTrace(message);
    return false;
  }
}

bool CDX3DChildFrame::CreateOneView() {
  try {
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CDXFile3DView);
    context.m_pCurrentDoc = GetActiveDocument();
    context.m_pCurrentFrame = this;
    auto* view = DYNAMIC_DOWNCAST(CDXFile3DView, CreateView(&context, AFX_IDW_PANE_FIRST));
    // When the view cannot be made, the splitter stays as it was.
    if (view == NULL) return false;
    SetActiveView(view);
    RecalcLayout();
    bool initialized = view->Initialize();
    view->ShowWindow(SW_SHOW);
    // The top-left view's camera is read before DestroySplitter frees it below.
    CDXFile3DView* topLeft = m_pSplitter != NULL ? m_pSplitter->Get3DView(0, 0) : NULL;
    if (initialized) {
      if (topLeft != NULL && topLeft->GetCamera() != NULL && view->GetCamera() != NULL) {
        view->GetCamera()->SetTransformMatrix(topLeft->GetCamera(), true, false);
        view->SetViewMode(ID_VIEW_3D_VIEW);
        view->ReframeCamera();
      } else {
        view->View3dView();
      }
    }
    DestroySplitter();
    m_pSingleView = view;
    m_nLayout = eOneView;
    m_bSplitterCreated = false;
    RecalcLayout();
    if (!initialized) throw "Error: Failed to initialize a view in CDX3DChildFrame::CreateOneView().";
    return true;
  } catch (const char* message) {
    WriteTrace(message);
    return false;
  }
}

// After the base move, the views of whichever layout holds are told to move as well.
void CDX3DChildFrame::OnMove(int x, int y) {
  CMDIChildWnd::OnMove(x, y);
  if (m_nLayout == 1 || m_nLayout == eFourViews) {
    if (m_pSplitter != NULL) m_pSplitter->MoveViews();
  } else if (m_nLayout == eOneView && m_pSingleView != NULL) {
    m_pSingleView->Move();
  }
}

void CDX3DChildFrame::OnView3dViewModeToolbar() {
  // The toggle flips the bar's current visibility.
  ShowControlBar(&m_wndToolBar, !m_wndToolBar.IsWindowVisible(), FALSE);
}

void CDX3DChildFrame::OnUpdateView3dViewModeToolbar(CCmdUI* cmdUI) { cmdUI->SetCheck(m_wndToolBar.IsWindowVisible()); }

void CDX3DChildFrame::OnView4Views() {
  // The document window's rule: while a job of the document runs, the views
  // stay as they are.
  auto* document = DYNAMIC_DOWNCAST(CDXDoc, GetActiveDocument());
  if (document != NULL && document->Keeps3DViewsForAJob()) return;
  // Each command switches to the other layout.
  if (m_nLayout == eFourViews) CreateOneView();
  else Create4Views();
}

void CDX3DChildFrame::OnUpdateView4Views(CCmdUI* cmdUI) { cmdUI->SetCheck(m_nLayout == eFourViews); }
