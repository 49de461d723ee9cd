/*
 * Builds and runs the animation bar. Create lays out ten buttons, of which the last seven are
 * separators; five of those are widened into gaps that hold a list, two edits and their spins, and
 * the list is then filled from the world's animation sets. m_sets mirrors the list's entries by
 * index, m_pCurrentSet is the chosen set, and m_dwTicks and m_fTime hold what the two edits show.
 * Values flow both ways: what the user types and the spin clicks go into the current set, while
 * ShowTicks and ShowTime write back into the edits with m_bShowing raised, so the change handlers
 * ignore those writes. Command-state updates enable the controls only while a set is current.
 */
#include "animation_toolbar.h"

#include <animation.h>
#include <xfiledatalist.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "dx_splitter_frame.h"
#include "resource.h"
#include "toolbar_font.h"

namespace {

const DWORD kBarStyle =
    WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC;
// The top of both spins' ranges; the ticks spin's cap is this times its step, and the time spin
// falls back to it when no set is current.
const int kSpinUpper = 32767;

// The edit's text as a whole decimal number; anything else reads as 0.
long ReadNumber(const CEdit& edit) { return std::strtol(edit.GetWindowTextString(), NULL, 10); }

}  // namespace

BEGIN_MESSAGE_MAP(CAnimationToolBar, CToolBar)
ON_CBN_SELCHANGE(IDC_ANIMATION_SETS, OnSelchangeAnimationSets)
ON_EN_CHANGE(IDC_ANIMATION_TICKS, OnChangeTicks)
ON_EN_CHANGE(IDC_ANIMATION_TIME, OnChangeTime)
ON_NOTIFY(UDN_DELTAPOS, IDC_ANIMATION_TICKS_SPIN, OnDeltaposTicksSpin)
ON_NOTIFY(UDN_DELTAPOS, IDC_ANIMATION_TIME_SPIN, OnDeltaposTimeSpin)
ON_UPDATE_COMMAND_UI(ID_ANIMATION_PLAY, OnUpdatePlay)
ON_UPDATE_COMMAND_UI(ID_ANIMATION_PAUSE, OnUpdatePause)
ON_UPDATE_COMMAND_UI(ID_ANIMATION_STOP, OnUpdateWhileCurrentSet)
ON_UPDATE_COMMAND_UI(IDC_ANIMATION_SETS, OnUpdateWhileCurrentSet)
ON_UPDATE_COMMAND_UI(IDC_ANIMATION_TICKS, OnUpdateWhileCurrentSet)
ON_UPDATE_COMMAND_UI(IDC_ANIMATION_TICKS_SPIN, OnUpdateWhileCurrentSet)
ON_UPDATE_COMMAND_UI(IDC_ANIMATION_TIME, OnUpdateTime)
ON_UPDATE_COMMAND_UI(IDC_ANIMATION_TIME_SPIN, OnUpdateTimeSpin)
END_MESSAGE_MAP()

CAnimationToolBar::~CAnimationToolBar() { DestroyContent(); }

// Resets only the pointers and values, not the controls; the constructor and DestroyContent both
// end here. m_bShowing and m_bFillPending are left as they are.
void CAnimationToolBar::ClearContent() {
  m_pParentFrame = NULL;
  m_nSetCount = 0;
  m_pCurrentSet = NULL;
  m_dwTicks = 0;
  m_fTime = 0.0f;
}

void CAnimationToolBar::DestroyContent() {
  // Each of these three controls is destroyed only when it has a window, so a control that was
  // never made is skipped.
  for (CWnd* control : {static_cast<CWnd*>(&m_wndSets), static_cast<CWnd*>(&m_wndTicks),
                        static_cast<CWnd*>(&m_wndTicksSpin)}) {
    if (control->GetSafeHwnd() != NULL) control->DestroyWindow();
  }
  m_sets.clear();
  ClearContent();
}

// The gap's horizontal extent comes from the button rect; the height is fixed from 1 to 21, 20
// pixels. The gap must already carry id through SetButtonInfo, or CommandToIndex cannot find it.
bool CAnimationToolBar::CreateEdit(CEdit& edit, UINT id) {
  RECT rect;
  GetItemRect(CommandToIndex(id), &rect);
  rect.top = 1;
  rect.bottom = 21;
  return edit.CreateEx(WS_EX_CLIENTEDGE, "Edit", NULL, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, rect,
                       this, id) != FALSE;
}

// UDS_AUTOBUDDY with UDS_ALIGNRIGHT attaches the spin to the right of the buddy edit. The range
// only bounds the spin's own position: the delta handlers compute and clamp the values themselves.
bool CAnimationToolBar::CreateSpin(CSpinButtonCtrl& spin, CEdit& buddy, UINT id) {
  RECT rect;
  GetItemRect(CommandToIndex(id), &rect);
  if (!spin.Create(NULL, NULL, WS_CHILD | WS_VISIBLE | UDS_ARROWKEYS | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_NOTHOUSANDS, rect,
                   this, id)) {
    return false;
  }
  spin.SetBuddy(&buddy);
  spin.SetRange32(0, kSpinUpper);
  return true;
}

// Failures are raised as const char* messages, so the caller must catch them. With a NULL frame
// nothing is built and m_pParentFrame keeps its value.
void CAnimationToolBar::Create(CDXSplitterFrame* frame, CXFileDataList* world) {
  if (frame == NULL) return;
  m_pParentFrame = frame;
  const UINT buttons[] = {ID_ANIMATION_PLAY, ID_ANIMATION_PAUSE, ID_ANIMATION_STOP, ID_SEPARATOR, ID_SEPARATOR,
                          ID_SEPARATOR,      ID_SEPARATOR,       ID_SEPARATOR,      ID_SEPARATOR, ID_SEPARATOR};
  if (!CreateEx(frame, TBSTYLE_FLAT, kBarStyle, RECT{0, 0, 0, 0}, AFX_IDW_TOOLBAR) ||
      !LoadBitmap(IDB_ANIMATION_TOOLBAR) || !SetButtons(buttons, 10)) {
    throw "\nFailed to create camera properties bar.";
  }
  // Gaps 3 and 5 stay 12-pixel spacers, 4 holds the 130-wide list, 6 and 7 the time edit and its
  // spin, and 8 and 9 the ticks edit and its spin. Giving each gap the control's id lets
  // CreateEdit and CreateSpin find it, and lets the update handlers reach the controls.
  SetButtonInfo(3, ID_SEPARATOR, TBBS_SEPARATOR, 12);
  SetButtonInfo(4, IDC_ANIMATION_SETS, TBBS_SEPARATOR, 130);
  SetButtonInfo(5, ID_SEPARATOR, TBBS_SEPARATOR, 12);
  SetButtonInfo(6, IDC_ANIMATION_TIME, TBBS_SEPARATOR, 80);
  SetButtonInfo(7, IDC_ANIMATION_TIME_SPIN, TBBS_SEPARATOR, 18);
  SetButtonInfo(8, IDC_ANIMATION_TICKS, TBBS_SEPARATOR, 80);
  SetButtonInfo(9, IDC_ANIMATION_TICKS_SPIN, TBBS_SEPARATOR, 18);
  RECT rect;
  GetItemRect(4, &rect);
  rect.top = 1;
  // For a drop-down list the rectangle's height sets how far the list opens, here 120 pixels below
  // the top.
  rect.bottom = 121;
  if (!m_wndSets.Create(NULL, NULL, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, rect, this, IDC_ANIMATION_SETS)) {
    throw "\nFailed to create combo-box.";
  }
  // Each edit is made before its spin, because the spin takes the edit as its buddy.
  if (!CreateEdit(m_wndTime, IDC_ANIMATION_TIME) ||
      !CreateSpin(m_wndTimeSpin, m_wndTime, IDC_ANIMATION_TIME_SPIN) ||
      !CreateEdit(m_wndTicks, IDC_ANIMATION_TICKS) ||
      !CreateSpin(m_wndTicksSpin, m_wndTicks, IDC_ANIMATION_TICKS_SPIN)) {
    throw "\nFailed to create edit-box.";
  }
  CreateToolbarListFont(m_Font, {&m_wndSets, &m_wndTime, &m_wndTicks});
  // The fill depends on m_pParentFrame, set above, and on the list window made above.
  FillAnimationSetsCombo(world);
  SetWindowText("Animation toolbar");
  EnableDocking(CBRS_ALIGN_ANY);
  frame->EnableDocking(CBRS_ALIGN_ANY);
  frame->DockControlBar(this);
}

void CAnimationToolBar::ClearAnimationSetsCombo() {
  m_wndSets.ResetContent();
  m_sets.clear();
  // A fresh capacity of 100 avoids regrowth while a typical list is refilled.
  m_sets.reserve(100);
  m_nSetCount = 0;
}

void CAnimationToolBar::AddAnimationSet(CAnimationSet* set) {
  const char* name = set->GetName();
  // AddString gives the position where the entry landed; a negative result means it was not added.
  int index = m_wndSets.AddString(name != NULL && name[0] != '\0' ? name : "No name");
  if (index < 0) return;
  // The array grows with NULL fillers up to that position, so m_sets[i] is always the set of list
  // entry i. Example: three sets added to an empty list land at 0, 1 and 2, and m_sets ends with
  // size 3.
  if (static_cast<size_t>(index) >= m_sets.size()) m_sets.resize(static_cast<size_t>(index) + 1, NULL);
  m_sets[static_cast<size_t>(index)] = set;
  ++m_nSetCount;
}

void CAnimationToolBar::FillAnimationSetsCombo(CXFileDataList* world) {
  if (m_pParentFrame == NULL) return;
  std::optional<CMutexLock> lock;
  // With no world there is no lock, so the fill is never pending: the list is emptied and the bar
  // is hidden.
  if (world != NULL) lock.emplace(world->GetAnimationSetListMutex(), true);
  // The main thread does not wait: while a job holds the list, the bar goes
  // on showing what it showed (a deletion has it forget a set before the set
  // is freed) and the frame loop fills it once the list is free.
  m_bFillPending = lock && !lock->IsHeld();
  if (!m_bFillPending) {
    m_sets.clear();
    m_nSetCount = 0;
    m_wndSets.ResetContent();
    if (lock) {
      CTypedPtrList<CPtrList, CAnimationSet*>* sets = world->GetAnimationSetList();
      m_sets.reserve(static_cast<size_t>(sets->GetCount()));
      for (POSITION at = sets->GetHeadPosition(); at != NULL;) AddAnimationSet(sets->GetNext(at));
      // The world's list is released as soon as its pointers are copied; SelectFirstSet then works
      // only from m_sets.
      lock.reset();
    }
    SelectFirstSet();
  }
  // This runs even when the fill stays pending, so visibility follows whatever current set
  // remains.
  m_pParentFrame->ShowControlBar(this, m_pCurrentSet != NULL, FALSE);
}

void CAnimationToolBar::FillAnimationSetsComboRTLIL(CXFileDataList* world) {
  // Only a fill left pending is tried again, so the pass does nothing otherwise.
  if (m_bFillPending) FillAnimationSetsCombo(world);
}

void CAnimationToolBar::SelectFirstSet() {
  m_pCurrentSet = NULL;
  m_dwTicks = 0;
  // Both checks are needed: either an empty list or an empty array leaves no current set and zero
  // ticks. In that case m_fTime and the edits keep their old values.
  if (m_wndSets.GetCount() > 0 && !m_sets.empty()) {
    m_wndSets.SetCurSel(0);
    m_pCurrentSet = m_sets[0];
    m_dwTicks = m_pCurrentSet->GetFPS();
    ShowTicks();
    m_fTime = m_pCurrentSet->GetAnimationTime();
    ShowTime();
  }
}

void CAnimationToolBar::ForgetObject(CXFileDataObject* object) {
  auto listed = std::find(m_sets.begin(), m_sets.end(), object);
  // The search runs first, but its result is only used after the NULL and frame checks pass.
  if (object == NULL || listed == m_sets.end() || m_pParentFrame == NULL) return;
  // The list entry and the array slot share an index, so deleting both keeps them aligned.
  m_wndSets.DeleteString(static_cast<UINT>(listed - m_sets.begin()));
  m_sets.erase(listed);
  m_nSetCount = static_cast<int>(m_sets.size());
  if (object == m_pCurrentSet) {
    SelectFirstSet();
    m_pParentFrame->ShowControlBar(this, m_pCurrentSet != NULL, FALSE);
  } else if (m_pCurrentSet != NULL) {
    // The deletion may shift the current set up by one. Example: with A, B and C listed and C
    // current, forgetting A moves C from 2 to 1, and SetCurSel(1) keeps it selected.
    m_wndSets.SetCurSel(static_cast<int>(std::find(m_sets.begin(), m_sets.end(), m_pCurrentSet) - m_sets.begin()));
  }
}

void CAnimationToolBar::SetAnimationTime(CAnimationSet* set) {
  // A time change of any other set is not shown, because the edit only shows the current set.
  if (set == NULL || set != m_pCurrentSet) return;
  m_fTime = set->GetAnimationTime();
  ShowTime();
}

void CAnimationToolBar::ShowTicks() {
  CString text;
  text.Format("%d", static_cast<int>(m_dwTicks));
  // SetWindowText on an edit sends EN_CHANGE at once; the flag keeps OnChangeTicks from sending
  // the shown value back into the set.
  m_bShowing = true;
  m_wndTicks.SetWindowText(text);
  m_bShowing = false;
}

void CAnimationToolBar::ShowTime() {
  CString text;
  // The time is shown rounded to a whole number, and ReadNumber reads back only whole numbers.
  text.Format("%.0f", static_cast<double>(m_fTime));
  m_bShowing = true;
  m_wndTime.SetWindowText(text);
  m_bShowing = false;
}

void CAnimationToolBar::AnimateCurrentSet() {
  if (m_pCurrentSet != NULL) m_pCurrentSet->AnimateTL(NULL, true);
}

void CAnimationToolBar::OnCommandAnimationPlay() {
  if (m_pCurrentSet != NULL) m_pCurrentSet->Play();
}

void CAnimationToolBar::OnCommandAnimationPause() {
  if (m_pCurrentSet != NULL) m_pCurrentSet->Pause();
}

void CAnimationToolBar::OnCommandAnimationStop() {
  if (m_pCurrentSet == NULL) return;
  // The set is stopped, the time is zeroed both in the edit and in the set, and the set is then
  // redrawn, so the view shows time 0 at once.
  m_pCurrentSet->Stop();
  m_fTime = 0.0f;
  ShowTime();
  m_pCurrentSet->SetAnimationTime(m_fTime);
  AnimateCurrentSet();
}

void CAnimationToolBar::OnSelchangeAnimationSets() {
  int index = m_wndSets.GetCurSel();
  // GetCurSel gives -1 when nothing is selected; that and any index beyond the count yield no set.
  CAnimationSet* chosen = index >= 0 && index < m_nSetCount ? m_sets[static_cast<size_t>(index)] : NULL;
  // A selection that names no set leaves the current set as it is.
  if (chosen == NULL || chosen == m_pCurrentSet) return;
  // Only one set plays at a time: the old set stops before the chosen one starts. The ticks edit
  // follows the new set, but m_fTime and the time edit are left unchanged.
  if (m_pCurrentSet != NULL) m_pCurrentSet->Stop();
  chosen->Play();
  m_dwTicks = chosen->GetFPS();
  m_pCurrentSet = chosen;
  ShowTicks();
}

void CAnimationToolBar::OnChangeTicks() {
  if (m_bShowing) return;
  // Text that is not a number reads as 0, which is then set as the set's ticks per second.
  m_dwTicks = static_cast<DWORD>(ReadNumber(m_wndTicks));
  if (m_pCurrentSet != NULL) m_pCurrentSet->SetFPS(m_dwTicks);
}

void CAnimationToolBar::OnChangeTime() {
  if (m_bShowing) return;
  m_fTime = static_cast<float>(ReadNumber(m_wndTime));
  if (m_pCurrentSet == NULL) return;
  m_pCurrentSet->SetAnimationTime(m_fTime);
  // A paused set is redrawn here at the new time; a playing or stopped set is only given the time.
  if (m_pCurrentSet->GetAnimationSetState() == CAnimationSet::ePaused) AnimateCurrentSet();
}

void CAnimationToolBar::OnDeltaposTicksSpin(NMHDR* header, LRESULT* result) {
  const auto* change = reinterpret_cast<const NMUPDOWN*>(header);
  long step = 1;
  // A long animation steps faster: the step is the maximum time divided by 24, truncated. Example:
  // a maximum time of 240 gives a step of 10, so one click up from 30 shows 40, and the cap
  // becomes 32767 × 10.
  if (m_pCurrentSet != NULL && m_pCurrentSet->GetMaxAnimationTime() > 24) {
    step = static_cast<long>(m_pCurrentSet->GetMaxAnimationTime() / 24);
  }
  long value = static_cast<long>(m_dwTicks) + change->iDelta * step;
  if (value < 0) value = 0;
  if (value > kSpinUpper * step) value = kSpinUpper * step;
  m_dwTicks = static_cast<DWORD>(value);
  ShowTicks();
  if (m_pCurrentSet != NULL) m_pCurrentSet->SetFPS(m_dwTicks);
  *result = 0;
}

void CAnimationToolBar::OnDeltaposTimeSpin(NMHDR* header, LRESULT* result) {
  const auto* change = reinterpret_cast<const NMUPDOWN*>(header);
  // The time is clamped to the set's maximum time, truncated, or to kSpinUpper with no set.
  // Example: 99.6 truncates to 99, so one click up gives 100.
  long upper = m_pCurrentSet != NULL ? static_cast<long>(m_pCurrentSet->GetMaxAnimationTime()) : kSpinUpper;
  long value = static_cast<long>(m_fTime) + change->iDelta;
  if (value < 0) value = 0;
  if (value > upper) value = upper;
  m_fTime = static_cast<float>(value);
  ShowTime();
  if (m_pCurrentSet != NULL) {
    m_pCurrentSet->SetAnimationTime(m_fTime);
    AnimateCurrentSet();
  }
  *result = 0;
}

// The stop button, the list, and the ticks edit and spin are enabled only while a set is current.
void CAnimationToolBar::OnUpdateWhileCurrentSet(CCmdUI* cmdUI) { cmdUI->Enable(m_pCurrentSet != NULL); }

void CAnimationToolBar::OnUpdatePlay(CCmdUI* cmdUI) {
  cmdUI->Enable(m_pCurrentSet != NULL);
  // Play stays checked while paused as well, since only the stopped state clears it.
  cmdUI->SetCheck(m_pCurrentSet != NULL && m_pCurrentSet->GetAnimationSetState() != CAnimationSet::eStopped);
}

void CAnimationToolBar::OnUpdatePause(CCmdUI* cmdUI) {
  cmdUI->Enable(m_pCurrentSet != NULL);
  cmdUI->SetCheck(m_pCurrentSet != NULL && m_pCurrentSet->GetAnimationSetState() == CAnimationSet::ePaused);
}

void CAnimationToolBar::OnUpdateTime(CCmdUI* cmdUI) {
  cmdUI->Enable(m_pCurrentSet != NULL);
  // Updates can come before Create has made the edit. While the set plays, the edit is read-only
  // and the spin is disabled (next handler), so the time can be changed only while paused or
  // stopped.
  if (m_wndTime.GetSafeHwnd() != NULL) {
    m_wndTime.SetReadOnly(m_pCurrentSet != NULL && m_pCurrentSet->GetAnimationSetState() == CAnimationSet::ePlaying);
  }
}

void CAnimationToolBar::OnUpdateTimeSpin(CCmdUI* cmdUI) {
  cmdUI->Enable(m_pCurrentSet != NULL && m_pCurrentSet->GetAnimationSetState() != CAnimationSet::ePlaying);
}
