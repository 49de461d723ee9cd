// Control bars: toolbars over QToolBar, the status bar over QStatusBar, and
// dialog bars.
#include <QtCore/QDir>
#include <QtGui/QAction>
#include <QtGui/QIcon>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolBar>

#include <programfolders.h>

#include <algorithm>

#include "afxext.h"
#include "afxqt.h"

IMPLEMENT_DYNAMIC(CControlBar, CWnd)

CControlBar::~CControlBar() {
  // A bar registered with a dock site takes itself out of that site's list, so the site keeps no
  // pointer to a destroyed bar; the erase-remove pair drops every entry equal to this, duplicates
  // included.
  if (m_pDockSite == nullptr) return;
  std::vector<CControlBar*>& bars = m_pDockSite->m_bars;
  bars.erase(std::remove(bars.begin(), bars.end(), this), bars.end());
}
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)
IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)

namespace {

// The prompt string of a command: fly-by text, newline, tooltip.
void SplitPrompt(UINT id, QString& flyBy, QString& tip) {
  CString prompt;
  prompt.LoadString(id);
  // With no newline the whole prompt is fly-by text and the tip stays empty; "Open a file\nOpen"
  // gives fly-by "Open a file" and tip "Open".
  int newline = prompt.Find('\n');
  flyBy = AfxToQString(newline >= 0 ? static_cast<LPCSTR>(prompt.Left(newline)) : static_cast<LPCSTR>(prompt));
  tip = newline >= 0 ? AfxToQString(prompt.Mid(newline + 1)) : QString();
}

// The folder of the toolbars' pictures, found once: the program's folder
// does not move while it runs.
const QDir& ToolBarPictures() {
  // A function-local static, built on the first call; a folder that does not exist is no error
  // here, as AddButton checks each picture before using it.
  static const QDir pictures(QString::fromStdString(win32::ReadOnlyFolder("media")) + "/toolbar");
  return pictures;
}

// The button actions of a toolbar, separators included.
QList<QAction*> ButtonsOf(const CWnd* bar) {
  // A bar whose widget is not a QToolBar yields an empty list, so every index check in the callers
  // fails and they return their empty answer.
  auto* toolBar = qobject_cast<QToolBar*>(bar->GetWidget());
  return toolBar ? toolBar->actions() : QList<QAction*>();
}

// The update state of a control that stands in a toolbar's gap.
class CControlCmdUI : public CCmdUI {
 public:
  explicit CControlCmdUI(CWnd* control) : m_control(control) {}
  // Besides recording the state, the control in the gap is itself enabled or disabled, since it
  // has no action of its own to grey out.
  void Enable(BOOL on) override {
    CCmdUI::Enable(on);
    m_control->EnableWindow(on);
  }

 private:
  CWnd* m_control;
};

}  // namespace

// CToolBar

QWidget* CToolBar::CreateWidget(QWidget* parent) {
  auto* toolBar = new QToolBar(parent);
  toolBar->setIconSize(QSize(16, 15));
  // Icon-only until AddButton meets a button whose picture it cannot find.
  toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  return toolBar;
}

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id) { return CreateEx(parent, 0, style, RECT{0, 0, 0, 0}, id); }

// The extended style and the rectangle are ignored: the bar is always made as a child with an
// empty rectangle.
BOOL CToolBar::CreateEx(CWnd* parent, DWORD, DWORD style, RECT, UINT id) {
  if (!parent) return FALSE;
  return CWnd::CreateEx(0, nullptr, nullptr, style | WS_CHILD, RECT{0, 0, 0, 0}, parent, id);
}

void CToolBar::AddButton(UINT id, LPCSTR picture) {
  // An unchecked cast: LoadToolBar and SetButtons call this only after qobject_cast has found a
  // QToolBar.
  auto* toolBar = static_cast<QToolBar*>(m_pWidget);
  if (id == ID_SEPARATOR) {
    toolBar->addSeparator();
    return;
  }
  const QDir& media = ToolBarPictures();
  QString flyBy, tip;
  SplitPrompt(id, flyBy, tip);
  // The button's text is its tooltip when the prompt has one, else its fly-by text.
  QAction* action = toolBar->addAction(tip.isEmpty() ? flyBy : tip);
  // The command ID kept in the action's data is what CommandToIndex, GetItemID and OnUpdateCmdUI
  // read back.
  action->setData(id);
  if (picture && media.exists(QString::fromLatin1(picture))) {
    action->setIcon(QIcon(media.filePath(QString::fromLatin1(picture))));
  } else {
    // The style belongs to the whole bar, so one missing picture turns every button on it to text.
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);  // a button without its picture shows its text
  }
  if (m_dwStyle & CBRS_TOOLTIPS) action->setToolTip(tip);
  if (m_dwStyle & CBRS_FLYBY) action->setStatusTip(flyBy);
  // The frame is looked up at click time, not now; with no parent frame a click does nothing.
  QObject::connect(action, &QAction::triggered, [this, id] {
    if (CFrameWnd* frame = GetParentFrame()) AfxWidgetBridge::RouteCommand(frame, id);
  });
}

BOOL CToolBar::LoadToolBar(UINT resourceId) {
  auto* toolBar = qobject_cast<QToolBar*>(m_pWidget);
  const std::vector<AfxToolBarButton>* buttons = AfxFindToolBar(resourceId);
  if (!buttons) return FALSE;
  // A handle without a Qt widget counts as success with no buttons; an unknown resource fails
  // before this.
  if (!toolBar) return m_hWnd != nullptr;  // without a desktop the bar has no buttons to show
  toolBar->clear();
  for (const AfxToolBarButton& button : *buttons) AddButton(button.id, button.picture);
  return TRUE;
}

BOOL CToolBar::LoadBitmap(UINT resourceId) {
  const std::vector<AfxToolBarButton>* buttons = AfxFindToolBar(resourceId);
  if (!buttons) return FALSE;
  // Only the pictures are kept, separators skipped, in order, for SetButtons to hand out; the bar
  // itself is not touched.
  m_pictures.clear();
  for (const AfxToolBarButton& button : *buttons) {
    if (button.id != ID_SEPARATOR) m_pictures.push_back(button.picture);
  }
  return TRUE;
}

BOOL CToolBar::SetButtons(const UINT* ids, int count) {
  auto* toolBar = qobject_cast<QToolBar*>(m_pWidget);
  // A count of zero passes and leaves the bar empty after the clear below.
  if (!ids || count < 0) return FALSE;
  if (!toolBar) return m_hWnd != nullptr;
  toolBar->clear();
  size_t image = 0;
  for (int index = 0; index < count; ++index) {
    LPCSTR picture = nullptr;
    // Pictures go in order to the non-separator IDs only; with pictures {a, b} and IDs {1,
    // separator, 2, 3}, 1 gets a, 2 gets b and 3 gets none, which turns the bar to text.
    if (ids[index] != ID_SEPARATOR && image < m_pictures.size()) picture = m_pictures[image++];
    AddButton(ids[index], picture);
  }
  return TRUE;
}

void CToolBar::SetButtonInfo(int index, UINT id, UINT style, int image) {
  auto* toolBar = qobject_cast<QToolBar*>(m_pWidget);
  QList<QAction*> buttons = ButtonsOf(this);
  // Only the separator style is handled: the button at index becomes an empty gap of width image
  // pixels, tagged with id, for AddChildWidget to fill; any other call does nothing.
  if (!toolBar || index < 0 || index >= buttons.size() || !(style & TBBS_SEPARATOR)) return;
  QAction* old = buttons[index];
  // The following action is taken before the removal so the gap returns to the same position; for
  // the last button the gap is appended.
  QAction* before = index + 1 < buttons.size() ? buttons[index + 1] : nullptr;
  auto* gap = new QWidget(toolBar);
  gap->setObjectName("AfxToolBarGap");
  gap->setFixedWidth(image);
  auto* layout = new QHBoxLayout(gap);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  toolBar->removeAction(old);
  // Only an action the toolbar owns is deleted, as addAction and addSeparator make it the parent.
  if (old->parent() == toolBar) delete old;
  QAction* action = before ? toolBar->insertWidget(before, gap) : toolBar->addWidget(gap);
  action->setData(id);
  action->setProperty("afxGap", true);
}

int CToolBar::CommandToIndex(UINT id) const {
  QList<QAction*> buttons = ButtonsOf(this);
  for (int index = 0; index < buttons.size(); ++index) {
    // Separators are skipped since their data holds no ID; gaps are not separators and match by
    // their ID, and indices count separators so they agree with GetItemRect and GetItemID.
    if (!buttons[index]->isSeparator() && buttons[index]->data().toUInt() == id) return index;
  }
  return -1;
}

void CToolBar::GetItemRect(int index, LPRECT rect) const {
  auto* toolBar = qobject_cast<QToolBar*>(m_pWidget);
  QList<QAction*> buttons = ButtonsOf(this);
  *rect = RECT{0, 0, 0, 0};
  if (!toolBar || index < 0 || index >= buttons.size()) return;
  QWidget* item = toolBar->widgetForAction(buttons[index]);
  if (!item) return;
  QRect area = item->geometry();
  *rect = RECT{area.left(), area.top(), area.right() + 1, area.bottom() + 1};
}

// A control made as a child of the bar goes into the gap of its control ID.
void CToolBar::AddChildWidget(CWnd* child) {
  auto* toolBar = qobject_cast<QToolBar*>(m_pWidget);
  if (!toolBar || !child->GetWidget()) return;
  for (QAction* action : toolBar->actions()) {
    // Only a gap whose ID equals the control's ID takes it; without one the control is left where
    // it is, and only the first match is used.
    if (!action->property("afxGap").toBool() || action->data().toUInt() != static_cast<UINT>(child->GetDlgCtrlID())) {
      continue;
    }
    if (QWidget* gap = toolBar->widgetForAction(action)) gap->layout()->addWidget(child->GetWidget());
    return;
  }
}

// Separators and gaps are counted too.
int CToolBar::GetCount() const { return static_cast<int>(ButtonsOf(this).size()); }

UINT CToolBar::GetItemID(int index) const {
  QList<QAction*> buttons = ButtonsOf(this);
  // An index out of range reads as a separator.
  if (index < 0 || index >= buttons.size()) return ID_SEPARATOR;
  return buttons[index]->isSeparator() ? ID_SEPARATOR : buttons[index]->data().toUInt();
}

CString CToolBar::GetButtonTip(int index) const {
  QList<QAction*> buttons = ButtonsOf(this);
  return index >= 0 && index < buttons.size() ? AfxFromQString(buttons[index]->toolTip()) : CString();
}

CString CToolBar::GetButtonFlyBy(int index) const {
  QList<QAction*> buttons = ButtonsOf(this);
  return index >= 0 && index < buttons.size() ? AfxFromQString(buttons[index]->statusTip()) : CString();
}

BOOL CToolBar::IsButtonEnabled(int index) const {
  QList<QAction*> buttons = ButtonsOf(this);
  return index >= 0 && index < buttons.size() && buttons[index]->isEnabled();
}

BOOL CToolBar::IsButtonChecked(int index) const {
  QList<QAction*> buttons = ButtonsOf(this);
  return index >= 0 && index < buttons.size() && buttons[index]->isChecked();
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {
  UINT index = 0;
  for (QAction* action : ButtonsOf(this)) {
    // Counted before the skips, so index - 1 is the action's position among all buttons,
    // separators included.
    ++index;
    if (action->isSeparator()) continue;
    UINT id = action->data().toUInt();
    if (action->property("afxGap").toBool()) {
      // The control in a gap answers to the bar's own handlers only.
      CWnd* control = id != ID_SEPARATOR ? GetDlgItem(static_cast<int>(id)) : nullptr;
      // A gap with no child control of that ID is skipped.
      if (!control) continue;
      CControlCmdUI state(control);
      state.m_nID = id;
      state.m_nIndex = index - 1;
      state.m_pOther = this;
      // The result is ignored and the frame is never asked, so without a handler on the bar the
      // control keeps its state.
      OnCmdMsg(id, static_cast<int>(CN_UPDATE_COMMAND_UI), &state, nullptr);
      continue;
    }
    CActionCmdUI state(action, false);
    state.m_nID = id;
    state.m_nIndex = index - 1;
    state.m_pOther = this;
    // The bar's own handlers come first; only when none takes the update does DoUpdate pass it on
    // to the target frame.
    if (OnCmdMsg(id, static_cast<int>(CN_UPDATE_COMMAND_UI), &state, nullptr)) continue;
    state.DoUpdate(target, disableIfNoHandler);
  }
}

// CStatusBar

namespace {

// The message pane: it asks for no width of its own and shows as much of its
// text as its width holds, cut with an ellipsis, so that no message widens
// the bar or the window that holds it.
class CMessagePane : public QLabel {
 public:
  explicit CMessagePane(QWidget* parent) : QLabel(parent) {
    // An ignored horizontal policy makes the layout disregard the label's own width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  void SetWholeText(const QString& text) {
    // The whole text is kept so each resize cuts again from all of it, and GetPaneText returns it
    // uncut.
    m_text = text;
    Fit();
  }
  const QString& WholeText() const { return m_text; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    Fit();
  }

 private:
  // Elided to the width inside the margins, again on every resize.
  void Fit() { setText(fontMetrics().elidedText(m_text, Qt::ElideRight, contentsRect().width())); }
  QString m_text;
};

}  // namespace

QWidget* CStatusBar::CreateWidget(QWidget* parent) {
  auto* bar = new QStatusBar(parent);
  bar->setSizeGripEnabled(true);
  return bar;
}

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id) {
  if (!parent) return FALSE;
  return CWnd::CreateEx(0, nullptr, nullptr, style | WS_CHILD, RECT{0, 0, 0, 0}, parent, id);
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
  if (!ids || count <= 0) return FALSE;
  // The IDs are stored even with no Qt bar, and the call still succeeds.
  m_indicators.assign(ids, ids + count);
  auto* bar = qobject_cast<QStatusBar*>(m_pWidget);
  if (!bar) return TRUE;
  // Panes found by object name are deleted, so a second call replaces the panes rather than adding
  // to them.
  for (QLabel* old : bar->findChildren<QLabel*>("AfxPane")) delete old;
  for (int index = 0; index < count; ++index) {
    CString text;
    // The message pane starts with the idle message; an indicator with its string.
    text.LoadString(ids[index] == ID_SEPARATOR ? AFX_IDS_IDLEMESSAGE : ids[index]);
    QLabel* pane;
    if (ids[index] == ID_SEPARATOR) {
      auto* message = new CMessagePane(bar);
      message->SetWholeText(AfxToQString(text));
      // The stretch of 1 gives the message pane all spare width; the indicators are permanent
      // widgets at the right.
      bar->addWidget(message, 1);
      pane = message;
    } else {
      pane = new QLabel(AfxToQString(text), bar);
      bar->addPermanentWidget(pane);
    }
    pane->setObjectName("AfxPane");
    // The position in ids, by which SetPaneText and GetPaneText find a pane.
    pane->setProperty("afxPaneIndex", index);
  }
  return TRUE;
}

// The third argument is ignored; an index with no pane fails.
BOOL CStatusBar::SetPaneText(int index, LPCSTR text, BOOL) {
  auto* bar = qobject_cast<QStatusBar*>(m_pWidget);
  if (!bar) return FALSE;
  for (QLabel* pane : bar->findChildren<QLabel*>("AfxPane")) {
    if (pane->property("afxPaneIndex").toInt() == index) {
      if (auto* message = dynamic_cast<CMessagePane*>(pane)) message->SetWholeText(AfxToQString(text));
      else pane->setText(AfxToQString(text));
      return TRUE;
    }
  }
  return FALSE;
}

CString CStatusBar::GetPaneText(int index) const {
  auto* bar = qobject_cast<QStatusBar*>(m_pWidget);
  if (!bar) return CString();
  for (QLabel* pane : bar->findChildren<QLabel*>("AfxPane")) {
    if (pane->property("afxPaneIndex").toInt() != index) continue;
    if (auto* message = dynamic_cast<const CMessagePane*>(pane)) return AfxFromQString(message->WholeText());
    return AfxFromQString(pane->text());
  }
  return CString();
}

// CDialogBar

QWidget* CDialogBar::CreateWidget(QWidget* parent) {
  auto* toolBar = new QToolBar(parent);
  auto* content = new QWidget(toolBar);
  content->setObjectName("AfxDialogBarContent");
  toolBar->addWidget(content);
  return toolBar;
}

BOOL CDialogBar::Create(CWnd* parent, UINT templateId, UINT style, UINT id) {
  const AfxDialogTemplate* dialog = AfxFindDialog(templateId);
  if (!parent || !dialog) return FALSE;
  // The template's size, mapped from dialog units, becomes the bar's default size.
  const RECT size = AfxMapDialogRect(*dialog, 0, 0, dialog->cx, dialog->cy);
  m_sizeDefault = SIZE{size.right, size.bottom};
  if (!CWnd::CreateEx(0, nullptr, nullptr, style | WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0}, parent, id)) return FALSE;
  // A bar docked along a side spans that side: it keeps the template's depth,
  // and its length follows the frame rather than widening it.
  if (auto* toolBar = qobject_cast<QToolBar*>(m_pWidget)) {
    toolBar->setFont(AfxDialogFont(*dialog));
    if (auto* content = toolBar->findChild<QWidget*>("AfxDialogBarContent")) {
      // Along the left or right side the content keeps the template's width and stretches
      // vertically; otherwise it keeps the height and stretches horizontally.
      if (style & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)) {
        content->setMinimumWidth(static_cast<int>(m_sizeDefault.cx));
        content->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
      } else {
        content->setMinimumHeight(static_cast<int>(m_sizeDefault.cy));
        content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      }
    }
  }
  for (const AfxDialogItem& item : dialog->items) {
    CWnd* control = AfxNewControl(item.className, item.style);
    control->m_bAutoDelete = TRUE;
    RECT rect{0, 0, 0, 0};
    // Made with an empty rectangle and placed by AfxPlaceDialogItem afterwards; an item that fails
    // is deleted and skipped, and Create still returns TRUE.
    if (!control->CreateEx(0, item.className, item.text, item.style | WS_CHILD | WS_VISIBLE, rect, this, item.id)) {
      delete control;
      continue;
    }
    AfxPlaceDialogItem(control, item);
  }
  return TRUE;
}

// Commands of the bar's controls go to its frame.
BOOL CDialogBar::OnCommand(WPARAM wParam, LPARAM lParam) {
  CFrameWnd* frame = GetParentFrame();
  // The comma operator sends the message and then yields TRUE whatever the frame answers; only a
  // missing frame gives FALSE.
  return frame ? frame->SendMessage(WM_COMMAND, wParam, lParam), TRUE : FALSE;
}
