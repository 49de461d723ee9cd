// The document splitter frame's toolbars, status bar and navigation toolbar,
// the commands on its active 3D view and its reactions to creation,
// activation, moves and sizes.
#include <dynamicworldboundaryframe.h>
#include <tracelog.h>
#include <xfiledatalist.h>

#include "dx_3d_splitter_wnd.h"
#include "dx_doc.h"
#include "dx_file_3dview.h"
#include "dx_splitter_frame.h"
#include "main_frame.h"
#include "resource.h"

namespace {

// Every frame toolbar starts visible, docked at the top, with a gripper, tooltips and flyby status
// text; CBRS_SIZE_DYNAMIC lets its shape change when it floats.
const DWORD kToolBarStyle =
    WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC;

// Width in pixels, for a client rect or for a window rect in screen coordinates alike.
LONG WidthOf(const RECT& rect) { return rect.right - rect.left; }

}  // namespace

// Creation

int CDXSplitterFrame::OnCreate(LPCREATESTRUCT create) {
  // The base creation must succeed first so the frame has a window to dock bars into; returning -1
  // makes the framework give up the frame window.
  if (CMDIChildWnd::OnCreate(create) == -1) return -1;
  EnableDocking(CBRS_ALIGN_ANY);
  // The three bars are made in this order and the first failure stops the rest; a camera
  // properties bar whose Create returns 0 counts as a failure.
  if (!Create3DViewModeToolbar() || !CreateCameraPropertiesBar() || !CreateCompositeViewToolbar()) return -1;
  try {
    // The animation toolbar gets the document's world list, or NULL when the frame has no document
    // yet; it reports a failure by throwing a C string, which is traced and fails the frame's
    // creation.
    m_wndAnimationToolBar.Create(this, m_pDocument != NULL ? m_pDocument->GetWorldDataList() : NULL);
  } catch (const char* message) {
    WriteTrace(message);
    return -1;
  }
  // ArrangeToolBars only lines the row up once all four embedded bars have windows, so it must run
  // after the animation toolbar exists.
  ArrangeToolBars();
  // The 3D views are told their parent frame is created only after every bar exists.
  Set3DViewsParentFrameCreationStatus(true);
  return 0;
}

// A toolbar of the frame from its toolbar resource, docked at the top.
static bool CreateFrameToolBar(CDXSplitterFrame* frame, CToolBar& bar, UINT resourceId, LPCSTR text) {
  // The bar's window is made first and its buttons loaded from the resource; either failure
  // returns false before the bar is docked.
  if (!bar.CreateEx(frame, TBSTYLE_FLAT, kToolBarStyle, RECT{0, 0, 0, 0}, AFX_IDW_TOOLBAR) ||
      !bar.LoadToolBar(resourceId)) {
    return false;
  }
  bar.EnableDocking(CBRS_ALIGN_ANY);
  // Docking must be enabled on both the bar and the frame before DockControlBar can place the bar.
  frame->EnableDocking(CBRS_ALIGN_ANY);
  frame->DockControlBar(&bar);
  // The window text is the caption the bar shows while it floats.
  bar.SetWindowText(text);
  return true;
}

bool CDXSplitterFrame::Create3DViewModeToolbar() {
  return CreateFrameToolBar(this, m_wnd3DViewsToolBar, IDR_3DVIEWS_TOOLBAR, "3D views toolbar");
}

bool CDXSplitterFrame::CreateCompositeViewToolbar() {
  return CreateFrameToolBar(this, m_wndPanesToolBar, IDR_PANES_TOOLBAR, "Panes toolbar");
}

// OnCreate treats a zero result from the bar's Create as a failure.
int CDXSplitterFrame::CreateCameraPropertiesBar() { return m_wndCameraPropertiesBar.Create(this); }

bool CDXSplitterFrame::CreateNavigationToolbar() {
  // The navigation bar lives on the heap so the frame may have one or not;
  // DestroyNavigationToolbar deletes it whether or not its creation worked, and ArrangeToolBars
  // waits while it is allocated but has no window.
  m_pNavigationToolBar = new CToolBar;
  return CreateFrameToolBar(this, *m_pNavigationToolBar, IDR_NAVIGATION_TOOLBAR, "Navigation Tool Bar");
}

int CDXSplitterFrame::CreateStatusBar() {
  // A single separator indicator makes pane 0 span the bar, and DisplayMessage writes there.
  m_pStatusBar = new CStatusBar;
  const UINT indicators[] = {ID_SEPARATOR};
  if (!m_pStatusBar->Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR)) return FALSE;
  return m_pStatusBar->SetIndicators(indicators, 1);
}

bool CDXSplitterFrame::DestroyStatusBar() {
  if (m_pStatusBar == NULL) return true;
  // A bar without a window counts as destroyed; the object is deleted and the pointer cleared
  // either way, so a second call returns true at once.
  bool destroyed = m_pStatusBar->GetSafeHwnd() == NULL || m_pStatusBar->DestroyWindow();
  delete m_pStatusBar;
  m_pStatusBar = NULL;
  return destroyed;
}

bool CDXSplitterFrame::DestroyNavigationToolbar() {
  if (m_pNavigationToolBar == NULL) return true;
  bool destroyed = m_pNavigationToolBar->GetSafeHwnd() == NULL || m_pNavigationToolBar->DestroyWindow();
  delete m_pNavigationToolBar;
  m_pNavigationToolBar = NULL;
  return destroyed;
}

void CDXSplitterFrame::DisplayMessage(UINT stringId) {
  CString text;
  text.LoadString(stringId);
  // The string is loaded even without a status bar, but shown only in pane 0 of an existing one.
  if (m_pStatusBar != NULL) m_pStatusBar->SetPaneText(0, text);
}

// The row of toolbars

void CDXSplitterFrame::ArrangeToolBars() {
  // The layout is skipped until every embedded bar has a window, since the positions below come
  // from GetWindowRect; OnSize can arrive before OnCreate has made them all.
  CControlBar* embedded[] = {&m_wndAnimationToolBar, &m_wndCameraPropertiesBar, &m_wnd3DViewsToolBar,
                             &m_wndPanesToolBar};
  for (CControlBar* bar : embedded) {
    if (bar->GetSafeHwnd() == NULL) return;
  }
  if (m_pNavigationToolBar != NULL && m_pNavigationToolBar->GetSafeHwnd() == NULL) return;

  // Laying out first makes the widths read below match the bars' docked sizes.
  RecalcLayout(TRUE);
  // Left to right the row ends as navigation, panes, 3D views, camera
  // properties, animation: each bar docked at the left edge pushes the
  // bars docked before it to the right.
  CControlBar* order[] = {&m_wndAnimationToolBar, &m_wndCameraPropertiesBar, &m_wnd3DViewsToolBar,
                          &m_wndPanesToolBar, m_pNavigationToolBar};
  // A missing navigation bar keeps width 0, so it adds nothing to the sums below.
  LONG widths[5] = {0, 0, 0, 0, 0};
  for (int index = 0; index < 5; ++index) {
    if (order[index] == NULL) continue;
    RECT rect;
    order[index]->GetWindowRect(&rect);
    widths[index] = WidthOf(rect);
  }
  RECT client;
  GetClientRect(&client);
  // Both corners of the client rect go to screen coordinates because DockControlBar takes its rect
  // in screen coordinates.
  ClientToScreen(reinterpret_cast<LPPOINT>(&client.left));
  ClientToScreen(reinterpret_cast<LPPOINT>(&client.right));
  for (int index = 0; index < 5; ++index) {
    if (order[index] == NULL) continue;
    unsigned long rest = 0;
    for (int after = index + 1; after < 5; ++after) rest += static_cast<unsigned long>(widths[after]);
    // rest is the total width of the bars docked after this one; when they alone exceed the client
    // width, this bar is not docked again and keeps its place. Example: a 400 pixel client and
    // later bars of 150, 150 and 120 give rest 420, so the bar is skipped.
    if (rest > static_cast<unsigned long>(WidthOf(client))) continue;
    RECT rect;
    order[index]->GetWindowRect(&rect);
    LONG width = WidthOf(rect), height = rect.bottom - rect.top;
    // The bar keeps its own size but is placed at the client's top left corner, which pushes the
    // bars docked before it to the right.
    rect = RECT{client.left, client.top, client.left + width, client.top + height};
    DockControlBar(order[index], AFX_IDW_DOCKBAR_TOP, &rect);
    // Laying out again after each dock lets the next bar's placement see the updated row.
    RecalcLayout(TRUE);
  }
}

void CDXSplitterFrame::DockControlBarLeftOf(CToolBar* bar, CToolBar* other) {
  RecalcLayout(TRUE);
  RECT rect;
  other->GetWindowRect(&rect);
  // Moving the other bar's rect one pixel right makes DockControlBar put bar just after other on
  // the same row rather than in front of it.
  rect.left += 1;
  rect.right += 1;
  DWORD style = other->GetBarStyle();
  // The dock bar follows the side other is aligned to; a style with none of the four alignment
  // bits gives 0.
  UINT dockBar = (style & CBRS_ALIGN_TOP)      ? AFX_IDW_DOCKBAR_TOP
                 : (style & CBRS_ALIGN_BOTTOM) ? AFX_IDW_DOCKBAR_BOTTOM
                 : (style & CBRS_ALIGN_LEFT)   ? AFX_IDW_DOCKBAR_LEFT
                 : (style & CBRS_ALIGN_RIGHT)  ? AFX_IDW_DOCKBAR_RIGHT
                                               : 0;
  DockControlBar(bar, dockBar, &rect);
}

void CDXSplitterFrame::ToggleBar(CControlBar* bar) {
  // The bar is shown when its style lacks WS_VISIBLE or it is not visible on screen, and hidden
  // otherwise; FALSE applies the change at once, so ArrangeToolBars sees the new state.
  ShowControlBar(bar, (bar->GetStyle() & WS_VISIBLE) == 0 || !bar->IsWindowVisible(), FALSE);
  ArrangeToolBars();
}

void CDXSplitterFrame::OnViewReductionStepsToolbar() {
  // Without a main frame the command does nothing, and its update handler greys the item.
  if (CDXMainFrame* main = GetMainFrame()) main->OnViewReductionStepsToolbar();
}

void CDXSplitterFrame::OnUpdateViewReductionStepsToolbar(CCmdUI* cmdUI) {
  if (CDXMainFrame* main = GetMainFrame())
    main->OnUpdateViewReductionStepsToolbar(cmdUI);
  else
    cmdUI->Enable(FALSE);
}

// Activation, moves and sizes

void CDXSplitterFrame::OnChildActivated(BOOL activate) {
  CDXMainFrame* main = GetMainFrame();
  if (main == NULL) return;
  if (!activate) {
    // On deactivation the main frame forgets this frame only if this is still the frame it
    // records, so a frame activated in between is not cleared.
    if (main->GetActiveSplitterFrame() == this) main->SetActiveSplitterFrame(NULL);
    return;
  }
  // The reduction toolbar is only swapped when activation moves to this frame from another frame,
  // not on each reactivation.
  if (main->GetActiveSplitterFrame() != this) {
    main->SetActiveSplitterFrame(this);
    // The reduction toolbar of the main frame follows the document's method.
    if (m_pDocument != NULL) {
      // Method 0 wants the progressive mesh steps toolbar, any other value the connectivity mesh
      // one; a branch rebuilds the main frame's toolbar only when the other kind is present.
      // Example: method 1 while the progressive mesh toolbar exists creates the connectivity mesh
      // toolbar in its place.
      bool progressive = m_pDocument->GetConfig()->dwReductionMethod == 0;
      if (progressive && !main->PMeshPolygonReductionToolBarCreated()) {
        main->CreatePMeshPolygonReductionToolbar();
      } else if (!progressive && main->PMeshPolygonReductionToolBarCreated()) {
        main->CreateCMeshPolygonReductionToolbar();
      }
    }
  }
  // Every activation makes the active 3D view the frame's active pane, even when the frame was
  // already the recorded one.
  if (CDXFile3DView* view = GetActive3DView()) SetActivePane(view);
}

void CDXSplitterFrame::OnMove(int x, int y) {
  CMDIChildWnd::OnMove(x, y);
  // Moves are ignored until the splitters exist; two and four views move through the nested
  // splitter, one view moves itself, and eNoView moves nothing.
  if (!m_bSplittersCreated) return;
  if (m_e3DViewType == eTwoViews || m_e3DViewType == eFourViews) {
    if (m_p3DViewsSplitter != NULL) m_p3DViewsSplitter->MoveViews();
  } else if (m_e3DViewType == eOneView && m_pSingle3DView != NULL) {
    m_pSingle3DView->Move();
  }
}

void CDXSplitterFrame::OnSize(UINT type, int cx, int cy) {
  CMDIChildWnd::OnSize(type, cx, cy);
  // Every resize lines the toolbar row up again, so the bars that no longer fit are left where
  // they are.
  if (GetSafeHwnd() != NULL) ArrangeToolBars();
}

// Commands on the active 3D view

void CDXSplitterFrame::OnViewBackView() {
  // Each camera preset acts on the active 3D view and then gives that view back the keyboard
  // focus; with no active view the command does nothing.
  if (CDXFile3DView* view = GetActive3DView()) {
    view->ViewBackView();
    SetFocusOnActive3DView();
  }
}

void CDXSplitterFrame::OnViewFrontView() {
  if (CDXFile3DView* view = GetActive3DView()) {
    view->ViewFrontView();
    SetFocusOnActive3DView();
  }
}

void CDXSplitterFrame::OnViewSideViewMinusX() {
  if (CDXFile3DView* view = GetActive3DView()) {
    view->ViewSideViewMinusX();
    SetFocusOnActive3DView();
  }
}

void CDXSplitterFrame::OnViewSideViewPlusX() {
  if (CDXFile3DView* view = GetActive3DView()) {
    view->ViewSideViewPlusX();
    SetFocusOnActive3DView();
  }
}

void CDXSplitterFrame::OnViewTopView() {
  if (CDXFile3DView* view = GetActive3DView()) {
    view->ViewTopView();
    SetFocusOnActive3DView();
  }
}

void CDXSplitterFrame::OnViewBottomView() {
  if (CDXFile3DView* view = GetActive3DView()) {
    view->ViewBottomView();
    SetFocusOnActive3DView();
  }
}

void CDXSplitterFrame::OnView3dView() {
  if (CDXFile3DView* view = GetActive3DView()) {
    view->View3dView();
    SetFocusOnActive3DView();
  }
}

void CDXSplitterFrame::OnUpdateViewAnyView(CCmdUI* cmdUI) {
  // With no active view the handler leaves the item's state unchanged.
  if (CDXFile3DView* view = GetActive3DView()) view->UpdateViewAnyView(cmdUI);
}

void CDXSplitterFrame::SetCameraMovingMode(UINT mode) {
  CDXFile3DView* view = GetActive3DView();
  if (view == NULL) return;
  view->SetCameraMovingMode(mode);
  SetFocusOnActive3DView();
}

void CDXSplitterFrame::OnCameraUpDownMode() { SetCameraMovingMode(ID_CAMERA_UP_DOWN_MODE); }

void CDXSplitterFrame::OnCameraForwardBackwardMode() { SetCameraMovingMode(ID_CAMERA_FORWARD_BACKWARD_MODE); }

void CDXSplitterFrame::OnUpdateCameraMode(CCmdUI* cmdUI) {
  CDXFile3DView* view = GetActive3DView();
  // The camera mode buttons are greyed without a view or camera; otherwise a button is checked
  // when its command id equals the view's moving mode, so the two mode commands act as a radio
  // pair.
  if (view == NULL || view->GetCamera() == NULL) {
    cmdUI->Enable(FALSE);
    return;
  }
  cmdUI->Enable(TRUE);
  cmdUI->SetCheck(view->GetCameraMovingMode() == cmdUI->m_nID);
}

void CDXSplitterFrame::SetCameraShrinkFactor(float factor) {
  if (CDXFile3DView* view = GetActive3DView()) view->SetCameraShrinkFactor(factor);
}

// The world cage of the document's world, shown or hidden.
void CDXSplitterFrame::OnViewWorldCage() {
  // Once there is a document, its world list is used without a check; the cage is reached through
  // it.
  CDynamicWorldBoundaryFrame* boundary =
      m_pDocument != NULL ? m_pDocument->GetWorldDataList()->GetWorldBoundaryFrame() : NULL;
  if (boundary == NULL) return;
  if (boundary->WorldBoundaryIsVisible()) {
    // A busy cage stays shown, and the command stays checked.
    if (!boundary->HideWorldBoundary()) WriteTrace("\nInfo: The world cage is busy: it stays.");
    return;
  }
  try {
    // A throw while showing is traced and the cage is hidden again, which turns the command's
    // check off when the hide succeeds.
    if (!boundary->ShowWorldBoundary()) WriteTrace("\nError: The world cage could not be shown.");
  } catch (const char* message) {
    WriteTrace(message);
    boundary->HideWorldBoundary();
  }
}

void CDXSplitterFrame::OnUpdateViewWorldCage(CCmdUI* cmdUI) {
  CDynamicWorldBoundaryFrame* boundary =
      m_pDocument != NULL ? m_pDocument->GetWorldDataList()->GetWorldBoundaryFrame() : NULL;
  // The check shows only a cage that exists and is visible.
  cmdUI->SetCheck(boundary != NULL && boundary->WorldBoundaryIsVisible());
}

// Animation

void CDXSplitterFrame::FillAnimationSetsCombo(CXFileDataList* world) { m_wndAnimationToolBar.FillAnimationSetsCombo(world); }

void CDXSplitterFrame::SetAnimationTime(CAnimationSet* set) { m_wndAnimationToolBar.SetAnimationTime(set); }
