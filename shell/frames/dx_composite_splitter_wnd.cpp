/*
 * Implements the splitter that fills a CDXSplitterFrame. Dragging its bar pauses every 3D view of
 * that frame. Each time its bars are drawn, it resizes the left-column views of the frame's 3D
 * splitter and then resumes rendering if a drag was under way. Which views it touches depends on
 * the frame's 3D view type.
 */
#include "dx_composite_splitter_wnd.h"

#include "dx_3d_splitter_wnd.h"
#include "dx_file_3dview.h"
#include "dx_splitter_frame.h"

BEGIN_MESSAGE_MAP(CDXLeftRightCompositeSplitterWnd, CSplitterWnd)
END_MESSAGE_MAP()

CDXSplitterFrame* CDXLeftRightCompositeSplitterWnd::GetSplitterFrame() const {
  return DYNAMIC_DOWNCAST(CDXSplitterFrame, GetParentFrame());
}

void CDXLeftRightCompositeSplitterWnd::PauseFrameViews(bool pause) {
  CDXSplitterFrame* frame = GetSplitterFrame();
  if (frame == NULL) return;
  const CDXSplitterFrame::E3DViewType type = frame->GetViewType();
  // In the two- and four-view layouts the 3D splitter pauses its own panes. In the one-view layout
  // the view held directly in pane (0, 1) is paused. In eNoView nothing is paused.
  if ((type == CDXSplitterFrame::eTwoViews || type == CDXSplitterFrame::eFourViews) &&
      frame->Get3DViewsSplitter() != NULL) {
    frame->Get3DViewsSplitter()->PauseViews(pause);
  } else if (type == CDXSplitterFrame::eOneView) {
    if (auto* view = DYNAMIC_DOWNCAST(CDXFile3DView, GetPane(0, 1))) view->SetPause(pause);
  }
}

void CDXLeftRightCompositeSplitterWnd::OnInvertTracker(const RECT& rect) {
  if (!m_bTracking) {
    m_bTracking = true;
    PauseFrameViews(true);
  }
  CSplitterWnd::OnInvertTracker(rect);
}

void CDXLeftRightCompositeSplitterWnd::OnDrawSplitter(CDC* dc, ESplitType type, const RECT& rect) {
  CSplitterWnd::OnDrawSplitter(dc, type, rect);
  CDXSplitterFrame* frame = GetSplitterFrame();
  CDX3DSplitterWnd* views = frame != NULL ? frame->Get3DViewsSplitter() : NULL;
  // Only column 0 views are resized: (0,0) and (1,0) in four views, (0,0) in two views. In one
  // view nothing is resized here.
  if (views != NULL && frame->GetViewType() == CDXSplitterFrame::eFourViews) {
    if (CDXFile3DView* view = views->Get3DView(0, 0)) view->Resize();
    if (CDXFile3DView* view = views->Get3DView(1, 0)) view->Resize();
  } else if (views != NULL && frame->GetViewType() == CDXSplitterFrame::eTwoViews) {
    if (CDXFile3DView* view = views->Get3DView(0, 0)) view->Resize();
  }
  // Resumption comes after the resizes, so the views render again at their new sizes.
  if (m_bTracking) {
    m_bTracking = false;
    PauseFrameViews(false);
  }
}
