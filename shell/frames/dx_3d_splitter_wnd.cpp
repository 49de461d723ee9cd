/*
 * Implements a splitter whose panes are 3D views. It passes pause, move and creation-status calls
 * on to the view in each pane. It also stops rendering while a splitter bar is dragged: the first
 * tracker inversion sets the tracking flag and pauses the views, and the next bar drawing clears
 * the flag and resumes them.
 */
#include "dx_3d_splitter_wnd.h"

#include "dx_file_3dview.h"

IMPLEMENT_DYNCREATE(CDX3DSplitterWnd, CSplitterWnd)

BEGIN_MESSAGE_MAP(CDX3DSplitterWnd, CSplitterWnd)
END_MESSAGE_MAP()

CDXFile3DView* CDX3DSplitterWnd::Get3DView(int row, int column) const {
  // DYNAMIC_DOWNCAST gives NULL when the pane is not a CDXFile3DView, so the loops below skip such
  // panes.
  return DYNAMIC_DOWNCAST(CDXFile3DView, GetPane(row, column));
}

void CDX3DSplitterWnd::PauseViews(bool pause) {
  for (int row = 0; row < GetRowCount(); ++row) {
    for (int column = 0; column < GetColumnCount(); ++column) {
      if (CDXFile3DView* view = Get3DView(row, column)) view->SetPause(pause);
    }
  }
}

void CDX3DSplitterWnd::MoveViews() {
  for (int row = 0; row < GetRowCount(); ++row) {
    for (int column = 0; column < GetColumnCount(); ++column) {
      if (CDXFile3DView* view = Get3DView(row, column)) view->Move();
    }
  }
}

void CDX3DSplitterWnd::SetViewsParentFrameCreationStatus(bool created) {
  for (int row = 0; row < GetRowCount(); ++row) {
    for (int column = 0; column < GetColumnCount(); ++column) {
      if (CDXFile3DView* view = Get3DView(row, column)) view->SetParentFrameCreationStatus(created);
    }
  }
}

void CDX3DSplitterWnd::OnInvertTracker(const RECT& rect) {
  // Only the first inversion of a drag pauses the views; later inversions while the flag is set go
  // straight to the base class.
  if (!m_bTracking) {
    m_bTracking = true;
    PauseViews(true);
  }
  CSplitterWnd::OnInvertTracker(rect);
}

void CDX3DSplitterWnd::OnDrawSplitter(CDC* dc, ESplitType type, const RECT& rect) {
  // The base class draws the bars first; the views resume only after that, once per drag.
  CSplitterWnd::OnDrawSplitter(dc, type, rect);
  if (m_bTracking) {
    m_bTracking = false;
    PauseViews(false);
  }
}

BOOL CDX3DSplitterWnd::SplitRow(int cyBefore) {
  BOOL split = CSplitterWnd::SplitRow(cyBefore);
  // The views move after the base split, whatever it returned, so their render surfaces follow the
  // new pane rectangles.
  MoveViews();
  return split;
}

BOOL CDX3DSplitterWnd::SplitColumn(int cxBefore) {
  BOOL split = CSplitterWnd::SplitColumn(cxBefore);
  MoveViews();
  return split;
}
