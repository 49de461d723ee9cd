/*
 * Builds and runs a document's MDI child frame: a static 1 x 2 splitter with a tool pane in column
 * 0 and a 3D pane in column 1. The 3D pane holds one CDXFile3DView or a CDX3DSplitterWnd of two or
 * four views. Change3DPane swaps between these layouts and carries over the cameras of views that
 * keep their place. The tool pane holds either one view or a stacked CSplitterWnd of forms, built
 * from the view classes registered in g_toolPaneClasses. Column widths and row heights come from
 * dialog template sizes. m_e3DViewType and m_eToolPaneView record what each pane holds, and they
 * steer destruction, focus and resizing.
 */
#include "dx_splitter_frame.h"

#include <afxdesktop.h>
#include <cameraframe.h>
#include <dxwindoweddevice.h>
#include <tracelog.h>

#include "dx_3d_splitter_wnd.h"
#include "dx_doc.h"
#include "dx_file_3dview.h"
#include "dx_file_tree_view.h"
#include "main_frame.h"
#include "reduction_methods_form.h"
#include "resource.h"

#include <algorithm>
#include <cmath>
#include <vector>

IMPLEMENT_DYNCREATE(CDXSplitterFrame, CMDIChildWnd)

BEGIN_MESSAGE_MAP(CDXSplitterFrame, CMDIChildWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_COMMAND(ID_TOOLS_OBJECTS_VIEWER, OnToolsObjectsViewer)
ON_UPDATE_COMMAND_UI(ID_TOOLS_OBJECTS_VIEWER, OnUpdateToolPaneCommand)
ON_COMMAND(ID_TOOLS_LIGHTS_MANAGER, OnToolsLightsManager)
ON_UPDATE_COMMAND_UI(ID_TOOLS_LIGHTS_MANAGER, OnUpdateToolPaneCommand)
ON_COMMAND(ID_TOOLS_TASKS_VIEWER, OnToolsTasksViewer)
ON_UPDATE_COMMAND_UI(ID_TOOLS_TASKS_VIEWER, OnUpdateToolPaneCommand)
ON_COMMAND(ID_TOOLS_REDUCTION_OPTIONS, OnToolsReductionOptions)
ON_UPDATE_COMMAND_UI(ID_TOOLS_REDUCTION_OPTIONS, OnUpdateToolPaneCommand)
ON_COMMAND(ID_PANES_RESIZE, OnPanesResize)
ON_UPDATE_COMMAND_UI(ID_PANES_RESIZE, OnUpdateAlwaysEnabled)
ON_COMMAND(ID_PANES_HIDE_TOOL_PANE, OnPanesHideToolPane)
ON_UPDATE_COMMAND_UI(ID_PANES_HIDE_TOOL_PANE, OnUpdateAlwaysEnabled)
ON_COMMAND(ID_PANES_HIDE_3D_PANE, OnPanesHide3dPane)
ON_UPDATE_COMMAND_UI(ID_PANES_HIDE_3D_PANE, OnUpdateAlwaysEnabled)
ON_COMMAND(ID_VIEW_1VIEW, OnView1View)
ON_UPDATE_COMMAND_UI(ID_VIEW_1VIEW, OnUpdateView1View)
ON_COMMAND(ID_VIEW_2VIEWS, OnView2Views)
ON_UPDATE_COMMAND_UI(ID_VIEW_2VIEWS, OnUpdateView2Views)
ON_COMMAND(ID_VIEW_4VIEWS, OnView4Views)
ON_UPDATE_COMMAND_UI(ID_VIEW_4VIEWS, OnUpdateView4Views)
// The bars' commands (dx_splitter_frame_bars.cpp).
ON_WM_MOVE()
ON_WM_SIZE()
ON_COMMAND(ID_VIEW_BACK_VIEW, OnViewBackView)
ON_COMMAND(ID_VIEW_FRONT_VIEW, OnViewFrontView)
ON_COMMAND(ID_VIEW_SIDE_VIEW_MINUS_X, OnViewSideViewMinusX)
ON_COMMAND(ID_VIEW_SIDE_VIEW_PLUS_X, OnViewSideViewPlusX)
ON_COMMAND(ID_VIEW_TOP_VIEW, OnViewTopView)
ON_COMMAND(ID_VIEW_BOTTOM_VIEW, OnViewBottomView)
ON_COMMAND(ID_VIEW_3D_VIEW, OnView3dView)
ON_UPDATE_COMMAND_UI(ID_VIEW_BACK_VIEW, OnUpdateViewAnyView)
ON_UPDATE_COMMAND_UI(ID_VIEW_FRONT_VIEW, OnUpdateViewAnyView)
ON_UPDATE_COMMAND_UI(ID_VIEW_SIDE_VIEW_MINUS_X, OnUpdateViewAnyView)
ON_UPDATE_COMMAND_UI(ID_VIEW_SIDE_VIEW_PLUS_X, OnUpdateViewAnyView)
ON_UPDATE_COMMAND_UI(ID_VIEW_TOP_VIEW, OnUpdateViewAnyView)
ON_UPDATE_COMMAND_UI(ID_VIEW_BOTTOM_VIEW, OnUpdateViewAnyView)
ON_UPDATE_COMMAND_UI(ID_VIEW_3D_VIEW, OnUpdateViewAnyView)
ON_COMMAND(ID_CAMERA_UP_DOWN_MODE, OnCameraUpDownMode)
ON_UPDATE_COMMAND_UI(ID_CAMERA_UP_DOWN_MODE, OnUpdateCameraMode)
ON_COMMAND(ID_CAMERA_FORWARD_BACKWARD_MODE, OnCameraForwardBackwardMode)
ON_UPDATE_COMMAND_UI(ID_CAMERA_FORWARD_BACKWARD_MODE, OnUpdateCameraMode)
ON_COMMAND(ID_VIEW_WORLD_CAGE, OnViewWorldCage)
ON_UPDATE_COMMAND_UI(ID_VIEW_WORLD_CAGE, OnUpdateViewWorldCage)
ON_COMMAND(ID_ANIMATION_PLAY, OnCommandAnimationPlay)
ON_COMMAND(ID_ANIMATION_PAUSE, OnCommandAnimationPause)
ON_COMMAND(ID_ANIMATION_STOP, OnCommandAnimationStop)
ON_COMMAND(ID_VIEW_3DVIEW_MODE_TOOLBAR, OnView3DViewsToolbar)
ON_UPDATE_COMMAND_UI(ID_VIEW_3DVIEW_MODE_TOOLBAR, OnUpdateView3DViewsToolbar)
ON_COMMAND(ID_VIEW_PANES_TOOLBAR, OnViewPanesToolbar)
ON_UPDATE_COMMAND_UI(ID_VIEW_PANES_TOOLBAR, OnUpdateViewPanesToolbar)
ON_COMMAND(ID_VIEW_CAMERA_PROPERTIES_TOOLBAR, OnViewCameraPropertiesToolbar)
ON_UPDATE_COMMAND_UI(ID_VIEW_CAMERA_PROPERTIES_TOOLBAR, OnUpdateViewCameraPropertiesToolbar)
ON_COMMAND(ID_VIEW_ANIMATION_TOOLBAR, OnViewAnimationToolbar)
ON_UPDATE_COMMAND_UI(ID_VIEW_ANIMATION_TOOLBAR, OnUpdateViewAnimationToolbar)
ON_COMMAND(ID_VIEW_REDUCTION_STEPS_TOOLBAR, OnViewReductionStepsToolbar)
ON_UPDATE_COMMAND_UI(ID_VIEW_REDUCTION_STEPS_TOOLBAR, OnUpdateViewReductionStepsToolbar)
END_MESSAGE_MAP()

namespace {

// The window that stands in the tool pane while no tool view class is
// known: an empty pane.
class CEmptyPaneView : public CView {
  DECLARE_DYNCREATE(CEmptyPaneView)
};
// Dynamic creation lets RUNTIME_CLASS name this view in CreateView when no scene tree class is
// registered.
IMPLEMENT_DYNCREATE(CEmptyPaneView, CView)

// The view classes of the tools, as the libraries' forms register them.
CRuntimeClass* g_toolPaneClasses[CDXSplitterFrame::eToolReduction + 1][3] = {};

// Sets up a view that a tool shows: its own set-up when it has one, else the
// framework's initial update; false when the set-up failed.
bool InitializeToolPaneView(CWnd* pane) {
  // A view that implements IToolPaneView runs its own Initialize instead of OnInitialUpdate, and
  // that result is returned.
  if (auto* tool = dynamic_cast<IToolPaneView*>(pane)) return tool->Initialize();
  auto* view = DYNAMIC_DOWNCAST(CView, pane);
  // A pane that is neither kind counts as a failure; callers turn it into a thrown message.
  if (view == NULL) return false;
  view->OnInitialUpdate();
  return true;
}

// The layout commands are enabled only while the global windowed device exists and reports ready.
bool DeviceReady() { return g_pWindowedDevice != NULL && g_pWindowedDevice->IsReady(); }

int Width(const RECT& rect) { return rect.right - rect.left; }
int Height(const RECT& rect) { return rect.bottom - rect.top; }

// A camera's placement and view mode, kept across a change of layout, and
// what view-all framed from there while the camera stands where it put it.
struct SKeptCamera {
  // Only Keep sets this, and only for a view that has a camera. While it is false, Give falls back
  // to the standard view.
  bool kept = false;
  D3DXMATRIX matrix;
  UINT mode = 0;
  bool framed = false;
  CFrame* framedFrame = NULL;
  CFrame* viewAllFrame = NULL;

  void Keep(CDXFile3DView* view) {
    if (view == NULL || view->GetCamera() == NULL) return;
    CCameraFrame* camera = view->GetCamera();
    matrix = camera->GetTransformMatrix(false);
    mode = view->GetViewMode();
    // framed and framedFrame hold what StandsFramed reported, and viewAllFrame holds what
    // GetViewAllFrame returned. They are kept as pointers, not copies.
    framed = camera->StandsFramed(&framedFrame, false);
    viewAllFrame = camera->GetViewAllFrame();
    kept = true;
  }
  // Puts the placement back, or the standard view when none was kept.
  void Give(CDXFile3DView* view, void (CDXFile3DView::*standard)()) const {
    if (view == NULL) return;
    if (kept && view->GetCamera() != NULL) {
      CCameraFrame* camera = view->GetCamera();
      // SetTransformMatrix takes a non-const pointer, so a local copy is passed and the kept
      // matrix stays unchanged in this const method.
      D3DXMATRIX copy = matrix;
      camera->SetTransformMatrix(&copy, true, false);
      view->SetViewMode(mode);
      // Framed, it stays framed for the new pane's size.
      if (framed) {
        camera->SetViewAllFrame(viewAllFrame);
        camera->TakeFraming(framedFrame, false);
        view->ReframeCamera();
      }
    } else {
      (view->*standard)();
    }
  }
};

}  // namespace

void CDXSplitterFrame::SetToolPaneViewClasses(EToolPaneView kind, CRuntimeClass* first, CRuntimeClass* second,
                                              CRuntimeClass* third) {
  // eToolNone and any kind past eToolReduction are ignored, which keeps the array index in range.
  if (kind <= eToolNone || kind > eToolReduction) return;
  g_toolPaneClasses[kind][0] = first;
  g_toolPaneClasses[kind][1] = second;
  g_toolPaneClasses[kind][2] = third;
}

CRuntimeClass* CDXSplitterFrame::GetToolPaneViewClass(EToolPaneView kind, int index) {
  // An out-of-range kind or slot yields NULL instead of a read past the array.
  if (kind <= eToolNone || kind > eToolReduction || index < 0 || index > 2) return NULL;
  return g_toolPaneClasses[kind][index];
}

// Every member gets a defined value before any window exists, so DestroyContent and the destructor
// work even if creation never ran.
CDXSplitterFrame::CDXSplitterFrame() { ClearContent(); }

CDXSplitterFrame::~CDXSplitterFrame() {
  CDXMainFrame* main = GetMainFrame();
  // The main frame's pointer is cleared whenever it still points at this frame, as OnDestroy also
  // does.
  if (main != NULL && main->GetActiveSplitterFrame() == this) main->SetActiveSplitterFrame(NULL);
  DestroyContent();
}

// Resets pointers and state only and frees nothing, which is why DestroyContent releases the owned
// splitters before calling it.
void CDXSplitterFrame::ClearContent() {
  m_bSplittersCreated = false;
  m_p3DViewsSplitter = NULL;
  m_pSingle3DView = NULL;
  m_e3DViewType = eNoView;
  m_pToolPaneView = NULL;
  m_pToolPaneSplitter = NULL;
  m_eToolPaneView = eToolNone;
  // The default checked tool command matches the scene tree that OnCreateClient puts in the tool
  // pane.
  m_nToolPaneCommand = ID_TOOLS_OBJECTS_VIEWER;
  m_pStatusBar = NULL;
  m_pNavigationToolBar = NULL;
  m_pDocument = NULL;
}

void CDXSplitterFrame::DestroyContent() {
  m_bSplittersCreated = false;
  if (m_p3DViewsSplitter != NULL) {
    // The window is destroyed before the C++ object is deleted. GetSafeHwnd skips DestroyWindow
    // for a splitter whose window does not exist.
    if (m_p3DViewsSplitter->GetSafeHwnd() != NULL) m_p3DViewsSplitter->DestroyWindow();
    delete m_p3DViewsSplitter;
    m_p3DViewsSplitter = NULL;
  }
  if (m_pToolPaneSplitter != NULL) {
    if (m_pToolPaneSplitter->GetSafeHwnd() != NULL) m_pToolPaneSplitter->DestroyWindow();
    delete m_pToolPaneSplitter;
    m_pToolPaneSplitter = NULL;
  }
  DestroyStatusBar();
  DestroyNavigationToolbar();
  ClearContent();
}

BOOL CDXSplitterFrame::PreCreateWindow(CREATESTRUCT& create) {
  // The framework registers the class at the window's creation.
  create.lpszClass = "DXSplitterFrameClass";
  return CMDIChildWnd::PreCreateWindow(create);
}

BOOL CDXSplitterFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext* context) {
  // Without a creation context there is neither a document nor a view class to build from.
  if (context == NULL) return FALSE;
  m_pDocument = DYNAMIC_DOWNCAST(CDXDoc, context->m_pCurrentDoc);
  if (m_pDocument != NULL) m_pDocument->SetSplitterFrame(this);
  // The static splitter takes the first pane ID, so the framework lays it out as the frame's
  // client area.
  if (!m_wndLeftRightSplitter.CreateStatic(this, 1, 2, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST)) return FALSE;
  CRuntimeClass* toolClass = g_toolPaneClasses[eToolSceneTree][0];
  // Column 0 gets the registered scene tree class, or the empty pane view while none is
  // registered. Column 1 gets the view class named in the context.
  if (!m_wndLeftRightSplitter.CreateView(0, 0, toolClass != NULL ? toolClass : RUNTIME_CLASS(CEmptyPaneView),
                                         SIZE{0, 0}, context) ||
      !m_wndLeftRightSplitter.CreateView(0, 1, context->m_pNewViewClass, SIZE{0, 0}, context)) {
    return FALSE;
  }
  // This is NULL when the context's view class is not a CDXFile3DView, and later code checks for
  // NULL.
  m_pSingle3DView = DYNAMIC_DOWNCAST(CDXFile3DView, m_wndLeftRightSplitter.GetPane(0, 1));
  if (m_pSingle3DView != NULL) m_pSingle3DView->Set3DViewParentFrame(this);
  m_pToolPaneView = DYNAMIC_DOWNCAST(CView, m_wndLeftRightSplitter.GetPane(0, 0));
  m_eToolPaneView = eToolSceneTree;
  m_e3DViewType = eOneView;
  // The flag is set before ResizePanesShowAll, which returns at once while it is false.
  m_bSplittersCreated = true;
  ResizePanesShowAll();
  return TRUE;
}

BOOL CDXSplitterFrame::DestroyWindow() {
  // The document's threads are stopped and its 3D views are taken off its view list before the
  // base class destroys the child windows.
  if (m_pDocument != NULL) m_pDocument->KillThreads();
  // There are views to remove only once the splitters were created.
  if (m_bSplittersCreated) Remove3DViewsFromDocument();
  return CMDIChildWnd::DestroyWindow();
}

// The document and the main frame forget the window as it goes, whichever
// way it goes: the document may live on in its other windows.
void CDXSplitterFrame::OnDestroy() {
  // The pointer is cleared only if the document still points here, so a different frame registered
  // with the document is left alone.
  if (m_pDocument != NULL && m_pDocument->GetSplitterFrame() == this) m_pDocument->SetSplitterFrame(NULL);
  CDXMainFrame* main = GetMainFrame();
  if (main != NULL && main->GetActiveSplitterFrame() == this) main->SetActiveSplitterFrame(NULL);
  CMDIChildWnd::OnDestroy();
}

// Each 3D view leaves the document's view list; the windows themselves stay with their splitters.
void CDXSplitterFrame::Remove3DViewsFromDocument() {
  if (m_pDocument == NULL) return;
  // Four slots cover the largest layout, a 2 x 2 splitter.
  CDXFile3DView* views[4];
  const int count = Get3DViews(views);
  for (int at = 0; at < count; ++at) m_pDocument->RemoveView(views[at]);
}

int CDXSplitterFrame::Get3DViews(CDXFile3DView* views[4]) const {
  int count = 0;
  // Fills views row by row: the single view in eOneView, otherwise every 3D pane of the 3D
  // splitter. It returns how many were written, 0 when neither exists. Panes that are not 3D views
  // are skipped, so the count can be below rows times columns.
  if (m_e3DViewType == eOneView && m_pSingle3DView != NULL) {
    views[count++] = m_pSingle3DView;
  } else if (m_p3DViewsSplitter != NULL) {
    for (int row = 0; row < m_p3DViewsSplitter->GetRowCount(); ++row) {
      for (int column = 0; column < m_p3DViewsSplitter->GetColumnCount(); ++column) {
        if (CDXFile3DView* view = m_p3DViewsSplitter->Get3DView(row, column)) views[count++] = view;
      }
    }
  }
  return count;
}

// ---------------------------------------------------------------------------
// Pane sizes

namespace {

// Half a pixel: added to a template's size before it becomes a share of the
// client, so that the share multiplied back by the client's size and
// truncated gives the template's size, not a pixel less (which would put
// scroll bars on the form).
constexpr float kHalfPixel = 0.5f;

}  // namespace

float CDXSplitterFrame::ComputeToolPaneWidthRatio() {
  // The default share is one fifth of the client width.
  float ratio = 0.2f;
  RECT client;
  GetClientRect(&client);
  // A zero-width client returns the default before any division by it.
  if (Width(client) == 0) return ratio;
  // The forms that the tool shows; the column is as wide as the widest, with
  // room for a vertical scroll bar beside it, so that a form taller than its
  // pane scrolls up and down only.
  std::vector<UINT> forms;
  switch (m_eToolPaneView) {
    case eToolLightsForm:
      forms = {IDD_LIGHTS_FORM};
      break;
    case eToolReduction:
      forms = {IDD_REDUCTION_METHODS_FORM, IDD_PMESH_OPTIONS_FORM, IDD_CMESH_OPTIONS_FORM};
      break;
    case eToolTasks:
      forms = {IDD_THREAD_FORM};
      break;
    case eToolSceneTree:
      // The tree grows with its names (a texture's whole path, say); at
      // most half the width goes to it, so that the 3D view keeps the rest.
      if (auto* tree = DYNAMIC_DOWNCAST(CDXFileTreeView, m_pToolPaneView)) {
        // The tree's share is its largest item width over the client width, capped at
        // kMostSceneTreeShare. For example, 250 over 1000 gives 0.25. forms stays empty, so the
        // form step below leaves this share alone.
        ratio = std::min(static_cast<float>(tree->GetLargestItemWidth()) / static_cast<float>(Width(client)),
                         kMostSceneTreeShare);
      }
      break;
    default:
      break;
  }
  LONG widest = 0;
  for (UINT form : forms) {
    RECT measured;
    // A template that cannot be found is skipped. If none is found, widest stays 0 and the default
    // or tree share stands.
    if (ComputeDialogResourceClientRect(form, measured)) widest = std::max(widest, Width(measured));
  }
  if (widest > 0) {
    // Example: a 300-pixel form, a 17-pixel scroll bar and a 1000-pixel client give (300 + 17 +
    // 0.5) / 1000 = 0.3175. Then 1000 x 0.3175 = 317.5, which truncates to 317, exactly form plus
    // scroll bar.
    ratio = (static_cast<float>(widest + GetSystemMetrics(SM_CXVSCROLL)) + kHalfPixel) / static_cast<float>(Width(client));
  }
  // The cap at 1 keeps the 3D column's share, 1 - ratio, from going negative.
  return std::min(ratio, 1.0f);
}

// Gives the thread form's share of the client height; the thread form is the top row of the tasks
// tool. The default is one third when the client has no height or the template is missing.
// Example: a 200-pixel form in a 600-pixel client gives 200.5 / 600, and 600 times that truncates
// back to 200.
float CDXSplitterFrame::ComputeThreadFormHightRatio() {
  float ratio = 1.0f / 3.0f;
  RECT client;
  GetClientRect(&client);
  if (Height(client) == 0) return ratio;
  RECT measured;
  if (ComputeDialogResourceClientRect(IDD_THREAD_FORM, measured)) {
    ratio = (static_cast<float>(Height(measured)) + kHalfPixel) / static_cast<float>(Height(client));
  }
  return std::min(ratio, 1.0f);
}

// Does the same computation for the reduction methods form, the top row of the reduction tool,
// with the same one-third default.
float CDXSplitterFrame::ComputeReductionMethodsFormHightRatio() {
  float ratio = 1.0f / 3.0f;
  RECT client;
  GetClientRect(&client);
  if (Height(client) == 0) return ratio;
  RECT measured;
  if (ComputeDialogResourceClientRect(IDD_REDUCTION_METHODS_FORM, measured)) {
    ratio = (static_cast<float>(Height(measured)) + kHalfPixel) / static_cast<float>(Height(client));
  }
  return std::min(ratio, 1.0f);
}

bool CDXSplitterFrame::ComputeDialogResourceClientRect(UINT templateId, RECT& rect) {
  const AfxDialogTemplate* dialog = AfxFindDialog(templateId);
  // Without a template the measurement fails, and callers keep their default shares.
  if (dialog == NULL) {
    DEBUG_TRACE("\nWarning: Failed to create a temporary dialog  in CDXSplitterFrame::ComputeDialogResourceClientRect()");
    return false;
  }
  // Converts the template's size cx, cy, measured from the origin, into a rectangle. Callers use
  // only its width and height.
  rect = AfxMapDialogRect(*dialog, 0, 0, dialog->cx, dialog->cy);
  return true;
}

// Splits the client width between the two columns by the tool share and gives the single row the
// full height. It then lays out the stacked tool rows again for tasks or reduction, and returns
// focus to the active 3D view. Example: width 1000 and share 0.3175 give columns of 317 and 682.
void CDXSplitterFrame::ResizePanesShowAll() {
  if (!m_bSplittersCreated) return;
  const float ratio = ComputeToolPaneWidthRatio();
  RECT client;
  GetClientRect(&client);
  const int width = Width(client), height = Height(client);
  // Each column is truncated on its own, so their sum can fall a pixel short of the width.
  // RecalcLayout applies the new sizes.
  m_wndLeftRightSplitter.SetColumnInfo(0, static_cast<int>(width * ratio), 0);
  m_wndLeftRightSplitter.SetColumnInfo(1, static_cast<int>(width * (1.0f - ratio)), 0);
  m_wndLeftRightSplitter.SetRowInfo(0, height, 0);
  m_wndLeftRightSplitter.RecalcLayout();
  // The stacked rows depend on heights measured after the columns change, so they are recomputed
  // last.
  if (m_eToolPaneView == eToolTasks) ResizeThreadPanes();
  else if (m_eToolPaneView == eToolReduction) ResizeReductionPanes();
  SetFocusOnActive3DView();
}

void CDXSplitterFrame::ResizePanesHideToolPane() {
  if (!m_bSplittersCreated) return;
  RECT client;
  GetClientRect(&client);
  // Column 0 gets zero width and column 1 the whole width, so the 3D pane fills the client.
  m_wndLeftRightSplitter.SetColumnInfo(0, Width(client) * 0 / 10, 0);
  m_wndLeftRightSplitter.SetColumnInfo(1, Width(client) * 10 / 10, 0);
  m_wndLeftRightSplitter.SetRowInfo(0, Height(client), 0);
  m_wndLeftRightSplitter.RecalcLayout();
  SetFocusOnActive3DView();
}

// The 3D column gets zero width and the tool column the whole width. Only the tasks rows are laid
// out again, and focus goes to the tool pane's first view.
void CDXSplitterFrame::ResizePanesHide3dPane() {
  if (!m_bSplittersCreated) return;
  RECT client;
  GetClientRect(&client);
  m_wndLeftRightSplitter.SetColumnInfo(0, Width(client), 0);
  m_wndLeftRightSplitter.SetColumnInfo(1, 0, 0);
  m_wndLeftRightSplitter.SetRowInfo(0, Height(client), 0);
  m_wndLeftRightSplitter.RecalcLayout();
  if (m_eToolPaneView == eToolTasks) ResizeThreadPanes();
  SetFocusOnToolPane1stView();
}

// Row 0 gets the thread form's height from the frame's client. What the left/right splitter's
// height leaves is split 4:1 between rows 1 and 2. Example: a 700-pixel frame client and a
// 200-pixel form give form = 200; a 650-pixel pane leaves 450, so rows 1 and 2 get 360 and 90.
void CDXSplitterFrame::ResizeThreadPanes() {
  if (!m_bSplittersCreated || m_pToolPaneSplitter == NULL) return;
  const float ratio = ComputeThreadFormHightRatio();
  RECT client;
  GetClientRect(&client);
  const float height = static_cast<float>(Height(client));
  const int form = static_cast<int>(height * ratio);
  // The two lists share what the form leaves of the pane that holds them
  // (the frame's client is taller by its toolbars): rows that asked for more
  // than the pane holds would be squeezed, the form with them. The pane is
  // the left/right splitter's one row: a tool pane splitter just made has
  // no height of its own until it is laid out.
  RECT pane;
  m_wndLeftRightSplitter.GetClientRect(&pane);
  // The rest is clamped at 0 when the form is taller than the pane, so the list rows get no height
  // instead of a negative one.
  const float rest = static_cast<float>(std::max(Height(pane) - form, 0));
  m_pToolPaneSplitter->SetRowInfo(0, form, 0);
  m_pToolPaneSplitter->SetRowInfo(1, static_cast<int>(rest * 4.0f / 5.0f), 0);
  m_pToolPaneSplitter->SetRowInfo(2, static_cast<int>(rest * 1.0f / 5.0f), 0);
  m_pToolPaneSplitter->RecalcLayout();
}

// Lays out two rows: the methods form's share of the frame's client height, and the remainder of
// that same height.
void CDXSplitterFrame::ResizeReductionPanes() {
  if (!m_bSplittersCreated || m_pToolPaneSplitter == NULL) return;
  const float ratio = ComputeReductionMethodsFormHightRatio();
  RECT client;
  GetClientRect(&client);
  const float height = static_cast<float>(Height(client));
  m_pToolPaneSplitter->SetRowInfo(0, static_cast<int>(height * ratio), 0);
  m_pToolPaneSplitter->SetRowInfo(1, static_cast<int>(height * (1.0f - ratio)), 0);
  m_pToolPaneSplitter->RecalcLayout();
}

// ---------------------------------------------------------------------------
// The 3D pane

bool CDXSplitterFrame::CreateOneView2() { return Change3DPane(1); }
bool CDXSplitterFrame::Create2Views() { return Change3DPane(2); }
bool CDXSplitterFrame::Create4Views2() { return Change3DPane(4); }

// True when any current 3D view's camera is the camera of a thread in its document's threads
// manager.
bool CDXSplitterFrame::JobUses3DViewsCamera() const {
  CDXFile3DView* views[4];
  // at-- > 0 visits count-1 down to 0, and with no views it runs zero times.
  for (int at = Get3DViews(views); at-- > 0;) {
    CDXDoc* document = views[at]->GetDocument();
    if (document != NULL && document->GetThreadsManager()->IsThreadForCamera(views[at]->GetCamera())) return true;
  }
  return false;
}

// Replaces the 3D pane's content with count views (1, 2 or 4). It refuses while a job holds the
// views. Otherwise it measures the current pane and keeps the cameras of views that stay in place.
// It then removes the old views from the document and destroys them, builds the new layout, and
// initialises each new view. Last, it restores the kept cameras or sets standard views. Returns
// false when refused, or when creating or initialising failed.
bool CDXSplitterFrame::Change3DPane(int count) {
  // The old views' cameras go with them: while a job works with one of them,
  // or any job of the document runs, the pane stays as it is.
  if (m_pDocument != NULL && m_pDocument->Keeps3DViewsForAJob()) return false;
  if (JobUses3DViewsCamera()) {
    if (CDXMainFrame* main = GetMainFrame()) main->SetMessageText(IDS_VIEWS_KEPT_FOR_A_JOB, NULL, m_pDocument);
    return false;
  }
  const E3DViewType old = m_e3DViewType;
  // The type stays eNoView while the pane is rebuilt and is set once the new views exist.
  m_e3DViewType = eNoView;
  CCreateContext context;
  context.m_pNewViewClass = RUNTIME_CLASS(CDXFile3DView);
  // Falls back to the frame's own document when no view is active.
  context.m_pCurrentDoc = GetActiveDocument() != NULL ? GetActiveDocument() : m_pDocument;
  context.m_pCurrentFrame = this;

  // Sizes of the new panes: those of what the 3D pane shows now.
  RECT area{0, 0, 0, 0};
  if (old == eOneView && m_pSingle3DView != NULL) m_pSingle3DView->GetClientRect(&area);
  else if (m_p3DViewsSplitter != NULL) m_p3DViewsSplitter->GetClientRect(&area);
  // The odd pixel goes to the second half: a width of 801 gives w0 = 400 and w1 = 401.
  const int w0 = Width(area) / 2, w1 = Width(area) - w0, h0 = Height(area) / 2, h1 = Height(area) - h0;

  // The cameras of the views that stay in place.
  SKeptCamera a, b;
  // The old single view or the old (0,0) hands its camera to the new single view or new (0,0). The
  // old (0,1) hands its camera to the new (0,1) only when the new layout is split. A change from
  // one view to one view keeps nothing.
  if (old == eOneView) {
    if (count != 1) a.Keep(m_pSingle3DView);
  } else if (m_p3DViewsSplitter != NULL) {
    a.Keep(m_p3DViewsSplitter->Get3DView(0, 0));
    if (count != 1 && m_p3DViewsSplitter->GetColumnCount() > 1) b.Keep(m_p3DViewsSplitter->Get3DView(0, 1));
  }

  // Remove the old views.
  if (old == eOneView) {
    // The view leaves the document's list before the splitter deletes its window.
    if (m_pSingle3DView != NULL && m_pDocument != NULL) m_pDocument->RemoveView(m_pSingle3DView);
    m_wndLeftRightSplitter.DeleteView(0, 1);
    m_pSingle3DView = NULL;
  } else if (m_p3DViewsSplitter != NULL) {
    Remove3DViewsFromDocument();
    if (m_p3DViewsSplitter->GetSafeHwnd() != NULL) m_p3DViewsSplitter->DestroyWindow();
    delete m_p3DViewsSplitter;
    m_p3DViewsSplitter = NULL;
  }

  bool result = true;
  try {
    if (count == 1) {
      // On this path the function returns directly from inside the try, so the block after the
      // catch does not run.
      if (!m_wndLeftRightSplitter.CreateView(0, 1, RUNTIME_CLASS(CDXFile3DView), SIZE{0, 0}, &context)) return false;
      m_pSingle3DView = DYNAMIC_DOWNCAST(CDXFile3DView, m_wndLeftRightSplitter.GetPane(0, 1));
      m_e3DViewType = eOneView;
      // The new view becomes the frame's active view, so GetActiveView returns it.
      SetActiveView(m_pSingle3DView);
      m_wndLeftRightSplitter.RecalcLayout();
      m_pSingle3DView->Set3DViewParentFrame(this);
      // A failed Initialize is thrown as a message; the catch logs it and sets the result to
      // false.
      if (!m_pSingle3DView->Initialize()) throw "Error: Failed to initialize a view in CDXSplitterFrame::CreateOneView().";
      m_pSingle3DView->ShowWindow(SW_SHOW);
      m_pSingle3DView->SetParentFrameCreationStatus(true);
      // A kept camera is restored; otherwise the view gets the standard 3D view.
      a.Give(m_pSingle3DView, &CDXFile3DView::View3dView);
      return true;
    }
    auto* splitter = new CDX3DSplitterWnd;
    // Two views form a 1 x 2 grid and four views a 2 x 2 grid.
    const int rows = count == 4 ? 2 : 1;
    // The 3D splitter takes pane (0,1)'s ID, so the left/right splitter lays it out in column 1.
    if (!splitter->CreateStatic(&m_wndLeftRightSplitter, rows, 2, WS_CHILD | WS_VISIBLE | WS_BORDER,
                                static_cast<UINT>(m_wndLeftRightSplitter.IdFromRowCol(0, 1)))) {
      // The splitter is not stored in the member yet, so it is deleted here before the throw.
      delete splitter;
      throw "\nInfo: Failed to Create the static splitter.";
    }
    m_p3DViewsSplitter = splitter;
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < 2; ++column) {
        // A pane that does not become a 3D view shows up as NULL in the initialisation loop below
        // and sets initialized to false.
        splitter->CreateView(row, column, RUNTIME_CLASS(CDXFile3DView), SIZE{0, 0}, &context);
      }
    }
    // The pane sizes come from the old area, so the new layout starts at the overall size of the
    // old one.
    splitter->SetColumnInfo(0, w0, 0);
    splitter->SetColumnInfo(1, w1, 0);
    if (rows == 2) {
      splitter->SetRowInfo(0, h0, 0);
      splitter->SetRowInfo(1, h1, 0);
    } else {
      splitter->SetRowInfo(0, Height(area), 0);
    }
    // The outer layout runs first to place the 3D splitter in column 1; then the inner layout
    // sizes its panes.
    m_wndLeftRightSplitter.RecalcLayout();
    splitter->RecalcLayout();
    bool initialized = true;
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < 2; ++column) {
        CDXFile3DView* view = splitter->Get3DView(row, column);
        if (view == NULL) {
          initialized = false;
          continue;
        }
        view->Set3DViewParentFrame(this);
        if (!view->Initialize()) initialized = false;
      }
    }
    a.Give(splitter->Get3DView(0, 0), &CDXFile3DView::View3dView);
    // Standard views when nothing was kept: a 3D view at (0,0). In two views (0,1) gets side +X.
    // In four views (0,1) gets top, (1,0) side +X and (1,1) bottom. Row 1 views always get their
    // standard view.
    b.Give(splitter->Get3DView(0, 1), count == 4 ? &CDXFile3DView::ViewTopView : &CDXFile3DView::ViewSideViewPlusX);
    if (rows == 2) {
      if (CDXFile3DView* view = splitter->Get3DView(1, 0)) view->ViewSideViewPlusX();
      if (CDXFile3DView* view = splitter->Get3DView(1, 1)) view->ViewBottomView();
    }
    // This is thrown only after the cameras are set, so a layout that partly failed still has its
    // views placed.
    if (!initialized) throw "Error: Failed to initialize a view in CDXSplitterFrame::Create2Views().";
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    result = false;
  }
  // Runs both on success and after a caught failure. Once the 3D splitter exists, its (0,0) view
  // becomes active, its views are told the frame is created, and the layout type is set.
  if (m_p3DViewsSplitter != NULL) {
    if (CDXFile3DView* first = m_p3DViewsSplitter->Get3DView(0, 0)) SetActiveView(first);
    m_p3DViewsSplitter->SetViewsParentFrameCreationStatus(true);
    m_e3DViewType = count == 4 ? eFourViews : eTwoViews;
  }
  return result;
}

// Returns the single view in one-view layout. Otherwise it returns the frame's active view if that
// is a 3D view. Failing that, it returns the split's (0,0) view, or NULL when there is no split.
CDXFile3DView* CDXSplitterFrame::GetActive3DView() {
  if (m_e3DViewType == eOneView) return m_pSingle3DView;
  if (auto* active = DYNAMIC_DOWNCAST(CDXFile3DView, GetActiveView())) return active;
  if ((m_e3DViewType == eTwoViews || m_e3DViewType == eFourViews) && m_p3DViewsSplitter != NULL) {
    return m_p3DViewsSplitter->Get3DView(0, 0);
  }
  return NULL;
}

// Cycles through the views row by row and wraps from the last to the first: in four views, (1,1)
// leads to (0,0). An unknown view, or a missing splitter, returns the view passed in.
CDXFile3DView* CDXSplitterFrame::GetNext3DView(CDXFile3DView* view) {
  if (m_e3DViewType == eOneView) return m_pSingle3DView;
  if (m_p3DViewsSplitter == NULL) return view;
  CDXFile3DView* views[4];
  const int count = Get3DViews(views);
  for (int at = 0; at < count; ++at) {
    if (views[at] == view) return views[(at + 1) % count];
  }
  return view;
}

void CDXSplitterFrame::SetActivePane(CDXFile3DView* view) {
  if (view == NULL) return;
  if (m_e3DViewType == eOneView && view == m_pSingle3DView) {
    m_wndLeftRightSplitter.SetActivePane(0, 1);
  } else if ((m_e3DViewType == eTwoViews || m_e3DViewType == eFourViews) && m_p3DViewsSplitter != NULL) {
    // With a non-NULL view, CSplitterWnd activates that view; the row and column arguments matter
    // only when the view is NULL.
    m_p3DViewsSplitter->SetActivePane(0, 0, view);
  }
}

void CDXSplitterFrame::SetFocusOnActive3DView() {
  if (CDXFile3DView* view = GetActive3DView()) {
    // Keyboard focus and the splitter's active pane both follow the same view.
    view->SetFocus();
    SetActivePane(view);
  }
}

void CDXSplitterFrame::Set3DViewsParentFrameCreationStatus(bool created) {
  if (m_e3DViewType == eOneView && m_pSingle3DView != NULL) m_pSingle3DView->SetParentFrameCreationStatus(created);
  else if (m_p3DViewsSplitter != NULL) m_p3DViewsSplitter->SetViewsParentFrameCreationStatus(created);
}

// ---------------------------------------------------------------------------
// The tool pane

bool CDXSplitterFrame::CreateToolPaneView(CRuntimeClass* viewClass, EToolPaneView kind, const char* createFailed,
                                          const char* initializeFailed) {
  try {
    CDocument* document = GetActiveDocument() != NULL ? GetActiveDocument() : m_pDocument;
    // The document is taken before the old view is destroyed, because GetActiveDocument depends on
    // the active view, which may be that one.
    DestroyToolPaneView();
    CCreateContext context;
    context.m_pNewViewClass = viewClass;
    context.m_pCurrentDoc = document;
    context.m_pCurrentFrame = this;
    if (viewClass == NULL || !m_wndLeftRightSplitter.CreateView(0, 0, viewClass, SIZE{0, 0}, &context)) {
      throw createFailed;
    }
    m_pToolPaneView = DYNAMIC_DOWNCAST(CView, m_wndLeftRightSplitter.GetPane(0, 0));
    // The kind is set before ResizePanesShowAll, which picks the column width from it.
    m_eToolPaneView = kind;
    SetActiveView(m_pToolPaneView);
    if (!InitializeToolPaneView(m_pToolPaneView)) throw initializeFailed;
    ResizePanesShowAll();
    m_pToolPaneView->ShowWindow(SW_SHOW);
    ArrangeToolBars();
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    DestroyToolPaneView();
    return false;
  }
  return true;
}

bool CDXSplitterFrame::CreateTreeView() {
  return CreateToolPaneView(g_toolPaneClasses[eToolSceneTree][0], eToolSceneTree,
                            "Error: CreateView() failed in CDXSplitterFrame::CreateTreeView().",
                            "Error: Failed to initialize a tree view in CDXSplitterFrame::CreateTreeView()");
}

bool CDXSplitterFrame::CreateLightsFormView() {
  return CreateToolPaneView(g_toolPaneClasses[eToolLightsForm][0], eToolLightsForm,
                            "Error: CreateView() failed in CDXSplitterFrame::CreateLightsFormView().",
                            "Error: Failed to initialize a lights form view in CDXSplitterFrame::CreateLightsFormView()");
}

bool CDXSplitterFrame::CreateReductionOptionsFormView() {
  return CreateToolPaneView(g_toolPaneClasses[eToolReduction][0], eToolReduction,
                            "Error: CreateView() failed in CDXSplitterFrame::CreateReductionOptionsFormView().",
                            "Error: Failed to initialize the reduction options form view in "
                            "CDXSplitterFrame::CreateReductionOptionsFormView()");
}

// Replaces the tool pane with a one-column static splitter of rows views, one per entry in
// classes. Each row first gets an equal share of the old pane's height, and ResizePanesShowAll
// then lays them out properly. The splitter is stored even when a step fails, so
// DestroyToolPaneView can remove whatever was made.
bool CDXSplitterFrame::CreateToolPaneRows(EToolPaneView kind, CRuntimeClass* const* classes, int rows,
                                          const char* createFailed, const char* const* initializeFailed) {
  ResizePanesShowAll();
  RECT pane{0, 0, 0, 0};
  // The old pane is measured before it is destroyed, and its size seeds the new rows. A
  // 700-pixel-high pane with 3 rows gives each row 233 at first.
  if (CWnd* current = m_wndLeftRightSplitter.GetPane(0, 0)) current->GetClientRect(&pane);
  DestroyToolPaneView();
  // m_pToolPaneSplitter owns the splitter, and DestroyToolPaneView or DestroyContent frees it.
  auto* splitter = new CSplitterWnd;
  bool result = true;
  try {
    if (!splitter->CreateStatic(&m_wndLeftRightSplitter, rows, 1, WS_CHILD | WS_VISIBLE | WS_BORDER,
                                static_cast<UINT>(m_wndLeftRightSplitter.IdFromRowCol(0, 0)))) {
      throw "\nInfo: Failed to Create the static splitter.";
    }
    CCreateContext context;
    context.m_pCurrentDoc = GetActiveDocument() != NULL ? GetActiveDocument() : m_pDocument;
    context.m_pCurrentFrame = this;
    splitter->SetColumnInfo(0, Width(pane), 0);
    for (int row = 0; row < rows; ++row) {
      context.m_pNewViewClass = classes[row];
      if (classes[row] == NULL || !splitter->CreateView(row, 0, classes[row], SIZE{0, 0}, &context)) throw createFailed;
      splitter->SetRowInfo(row, Height(pane) / rows, 0);
    }
    m_wndLeftRightSplitter.RecalcLayout();
    m_eToolPaneView = kind;
    m_pToolPaneSplitter = splitter;
    // The reduction tool's methods form sets up its lower form itself.
    const int initialized = kind == eToolReduction ? 1 : rows;
    for (int row = 0; row < initialized; ++row) {
      // initializeFailed needs one message per initialised row: three for tasks, one for
      // reduction.
      if (!InitializeToolPaneView(splitter->GetPane(row, 0))) throw initializeFailed[row];
    }
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    result = false;
  } catch (CException* exception) {
    DEBUG_TRACE("\nCException() raised.");
    exception->Delete();
    result = false;
  }
  // These are set again after the try, so the members hold the splitter and kind even when the try
  // threw early.
  m_eToolPaneView = kind;
  m_pToolPaneSplitter = splitter;
  // Row 0 becomes active only when it holds a CView.
  if (auto* first = DYNAMIC_DOWNCAST(CView, splitter->GetPane(0, 0))) SetActiveView(first);
  // The new splitter was laid out while its rows were empty, which capped
  // the height of the row that holds it and the 3D view at its border's;
  // its panes lift the cap only as the layout requests they posted are
  // delivered. Delivered now, the panes are laid out at their sizes before
  // the 3D view draws again: it drew a picture a few pixels high first, and
  // its picture at its height once the requests were delivered.
  CAfxDesktop::SettleLayouts();
  // Runs after the layout requests are delivered, so columns and rows are sized from settled
  // panes.
  ResizePanesShowAll();
  ArrangeToolBars();
  return result;
}

bool CDXSplitterFrame::CreateThreadViews() {
  static const char* const initializeFailed[3] = {
      "Error: Failed to initialize a thread form view in CDXSplitterFrame::CreateThreadViews()",
      "Error: Failed to initialize a threads list view in CDXSplitterFrame::CreateThreadViews()",
      "Error: Failed to initialize a trace view in CDXSplitterFrame::CreateThreadViews()"};
  return CreateToolPaneRows(eToolTasks, g_toolPaneClasses[eToolTasks], 3,
                            "Error: CreateView() failed in CDXSplitterFrame::CreateThreadViews().", initializeFailed);
}

bool CDXSplitterFrame::CreateReductionOptionsViews() {
  CRuntimeClass* const* forms = g_toolPaneClasses[eToolReduction];
  // Without a document, or with reduction method 0, slot 1 becomes the lower form; any other
  // method uses slot 2.
  const bool progressive = m_pDocument == NULL || m_pDocument->GetConfig()->dwReductionMethod == 0;
  CRuntimeClass* rows[2] = {forms[0], progressive ? forms[1] : forms[2]};
  static const char* const initializeFailed[1] = {"Error: Failed to initialize a CReductionMethodsFormView."};
  return CreateToolPaneRows(eToolReduction, rows, 2, "Error: CreateView() failed.", initializeFailed);
}

bool CDXSplitterFrame::CreateLowerReductionForm(CRuntimeClass* viewClass, const char* initializeFailed) {
  // Needs the reduction splitter to exist. Only row 1 is replaced; the methods form above it
  // stays.
  if (m_pToolPaneSplitter == NULL || viewClass == NULL) return false;
  try {
    m_pToolPaneSplitter->DeleteView(1, 0);
    CCreateContext context;
    context.m_pNewViewClass = viewClass;
    context.m_pCurrentDoc = GetActiveDocument() != NULL ? GetActiveDocument() : m_pDocument;
    context.m_pCurrentFrame = this;
    if (!m_pToolPaneSplitter->CreateView(1, 0, viewClass, SIZE{0, 0}, &context)) throw "Error: CreateView() failed.";
    m_pToolPaneSplitter->RecalcLayout();
    if (!InitializeToolPaneView(m_pToolPaneSplitter->GetPane(1, 0))) throw initializeFailed;
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    return false;
  } catch (CException* exception) {
    DEBUG_TRACE("\nCException() raised.");
    exception->Delete();
    return false;
  }
  return true;
}

bool CDXSplitterFrame::CreatePMeshOptionsFormView() {
  return CreateLowerReductionForm(g_toolPaneClasses[eToolReduction][1], "Error: Failed to initialize a CPMeshOptionsFormView.");
}

bool CDXSplitterFrame::CreateCMeshOptionsFormView() {
  return CreateLowerReductionForm(g_toolPaneClasses[eToolReduction][2], "Error: Failed to initialize a CCMeshOptionsFormView.");
}

// Tears down whatever the tool pane holds, according to its kind. A single view is deleted from
// pane (0,0). A stacked splitter is destroyed and freed. With no kind recorded, a view that is
// still stored is deleted. The status bar and navigation toolbar go too, and the result is true
// only when both of those report success.
bool CDXSplitterFrame::DestroyToolPaneView() {
  if (m_eToolPaneView == eToolSceneTree || m_eToolPaneView == eToolLightsForm) {
    m_wndLeftRightSplitter.DeleteView(0, 0);
    m_pToolPaneView = NULL;
  } else if (m_eToolPaneView == eToolTasks || m_eToolPaneView == eToolReduction) {
    if (m_pToolPaneSplitter != NULL) {
      // A failed DestroyWindow is logged, and the object is deleted anyway.
      if (m_pToolPaneSplitter->GetSafeHwnd() != NULL && !m_pToolPaneSplitter->DestroyWindow()) {
        DEBUG_TRACE("\nError: CWnd::DestroyWindow failed in CDXSplitterFrame::DestroyToolPaneView().");
      }
      delete m_pToolPaneSplitter;
      m_pToolPaneSplitter = NULL;
    }
  } else if (m_pToolPaneView != NULL) {
    m_wndLeftRightSplitter.DeleteView(0, 0);
    m_pToolPaneView = NULL;
  }
  m_eToolPaneView = eToolNone;
  const bool statusBar = DestroyStatusBar();
  const bool navigation = DestroyNavigationToolbar();
  return statusBar && navigation;
}

void CDXSplitterFrame::DisplayWorldThreadsManager() {
  // The tasks rows are built only when they are not already shown, but the panes are resized
  // either way.
  if (m_eToolPaneView != eToolTasks) {
    m_nToolPaneCommand = ID_TOOLS_TASKS_VIEWER;
    CreateThreadViews();
  }
  ResizePanesShowAll();
}

void CDXSplitterFrame::DisplayReductionManager() {
  if (m_eToolPaneView != eToolReduction) {
    m_nToolPaneCommand = ID_TOOLS_REDUCTION_OPTIONS;
    CreateReductionOptionsViews();
  }
  ResizePanesShowAll();
}

void CDXSplitterFrame::SetFocusOnToolPane1stView() {
  if (m_pToolPaneView != NULL) m_pToolPaneView->SetFocus();
  if (m_pToolPaneSplitter != NULL) {
    if (CWnd* first = m_pToolPaneSplitter->GetPane(0, 0)) {
      first->SetFocus();
      m_pToolPaneSplitter->SetActivePane(0, 0);
    }
  }
}

// ---------------------------------------------------------------------------
// Commands

void CDXSplitterFrame::OnToolsObjectsViewer() {
  // A repeated command does nothing. The check compares the last command ID, not the pane's kind.
  if (m_nToolPaneCommand == ID_TOOLS_OBJECTS_VIEWER) return;
  m_nToolPaneCommand = ID_TOOLS_OBJECTS_VIEWER;
  CreateTreeView();
}

void CDXSplitterFrame::OnToolsLightsManager() {
  if (m_nToolPaneCommand == ID_TOOLS_LIGHTS_MANAGER) return;
  m_nToolPaneCommand = ID_TOOLS_LIGHTS_MANAGER;
  CreateLightsFormView();
}

// Unlike the other tool commands, this one checks the pane's kind, through
// DisplayWorldThreadsManager.
void CDXSplitterFrame::OnToolsTasksViewer() { DisplayWorldThreadsManager(); }

void CDXSplitterFrame::OnToolsReductionOptions() {
  if (m_nToolPaneCommand == ID_TOOLS_REDUCTION_OPTIONS) return;
  m_nToolPaneCommand = ID_TOOLS_REDUCTION_OPTIONS;
  CreateReductionOptionsViews();
}

void CDXSplitterFrame::OnUpdateToolPaneCommand(CCmdUI* cmdUI) {
  // Checks the menu item whose ID matches the last tool command.
  cmdUI->SetCheck(m_nToolPaneCommand == cmdUI->m_nID);
  // The methods form follows the progressive mesh chosen in its list.
  if (m_pDocument == NULL) return;
  // This runs on every update of any of the four tool items whenever the document has a methods
  // form.
  if (CReductionMethodsFormView* form = m_pDocument->GetReductionMethodsFormView()) form->OnSelchangeComboSelectedPmesh();
}

void CDXSplitterFrame::OnView1View() {
  // The pane is rebuilt only when the layout differs; focus goes to the active 3D view either way.
  if (m_e3DViewType != eOneView) CreateOneView2();
  SetFocusOnActive3DView();
}

void CDXSplitterFrame::OnView2Views() {
  if (m_e3DViewType != eTwoViews) Create2Views();
  SetFocusOnActive3DView();
}

void CDXSplitterFrame::OnView4Views() {
  if (m_e3DViewType != eFourViews) Create4Views2();
  SetFocusOnActive3DView();
}

void CDXSplitterFrame::OnUpdateView1View(CCmdUI* cmdUI) {
  cmdUI->SetCheck(m_e3DViewType == eOneView);
  // Layout items are enabled only while the device is ready; the same holds for the two- and
  // four-view items.
  cmdUI->Enable(DeviceReady());
}

void CDXSplitterFrame::OnUpdateView2Views(CCmdUI* cmdUI) {
  cmdUI->SetCheck(m_e3DViewType == eTwoViews);
  cmdUI->Enable(DeviceReady());
}

void CDXSplitterFrame::OnUpdateView4Views(CCmdUI* cmdUI) {
  cmdUI->SetCheck(m_e3DViewType == eFourViews);
  cmdUI->Enable(DeviceReady());
}
