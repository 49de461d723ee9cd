// Dialogs and form views built from dialog templates, and the controls they
// hold.
#include <QtGui/QFontMetrics>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTreeWidget>
#include <algorithm>
#include <cfloat>
#include <cstring>

#include "afxcmn.h"
#include "afxext.h"
#include "afxqt.h"

// Builds dialogs and form views from dialog templates on Qt widgets, and wraps each kind of
// Windows control around a matching Qt widget. Each template item becomes a control object chosen
// by AfxNewControl and is created as a child. It is then placed by turning dialog units into
// pixels with the base units of the font the template names. User actions in the widgets reach the
// parent as WM_COMMAND, WM_NOTIFY or WM_HSCROLL messages, while many setters block Qt signals so
// that they send none. CDialog and CFormView move values between members and controls through
// DoDataExchange and CDataExchange, whose Fail focuses the control in question and throws a
// CUserException that UpdateData catches.
IMPLEMENT_DYNAMIC(CDialog, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CFormView, CView)

BEGIN_MESSAGE_MAP(CFormView, CView)
ON_WM_CREATE()
END_MESSAGE_MAP()

namespace {

// Compares class names without regard to case; a null name matches nothing, so AfxNewControl falls
// through to a static for it.
bool IsClass(LPCSTR className, LPCSTR wanted) { return className && strcasecmp(className, wanted) == 0; }

// A control tells its parent: WM_COMMAND with (id, code) and its window.
// Signals name the widget: its window may change hands by subclassing.
void Notify(QObject* widget, UINT code) {
  // A signal raised while the control or its parent has no window handle is dropped.
  CWnd* control = AfxWindowOfWidget(widget);
  if (!control) return;
  CWnd* parent = control->GetParent();
  if (parent && parent->m_hWnd && control->m_hWnd) {
    // The control ID rides in the low word and the notification code in the high word; the
    // parent's handler has run by the time this returns.
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(control->GetDlgCtrlID(), code), reinterpret_cast<LPARAM>(control->m_hWnd));
  }
}

// Makes the controls of a template as children of parent.
void CreateTemplateControls(CWnd* parent, const AfxDialogTemplate& dialog, std::vector<CWnd*>& made) {
  // previous is the last control actually created, so an auto-buddy up-down skips any item whose
  // creation failed and takes the one before it.
  CWnd* previous = nullptr;
  for (const AfxDialogItem& item : dialog.items) {
    CWnd* control = AfxNewControl(item.className, item.style);
    // Flagged to be deleted with its window; when creation fails no window owns it, so it is
    // deleted here and left out of made.
    control->m_bAutoDelete = TRUE;
    // WS_CHILD is added so every item becomes a child of parent even if its template style leaves
    // the bit out.
    if (!control->CreateEx(0, item.className, item.text, item.style | WS_CHILD, RECT{0, 0, 0, 0}, parent, item.id)) {
      delete control;
      continue;
    }
    // Placed after creation, because placement measures the font of the parent widget the control
    // now stands on.
    AfxPlaceDialogItem(control, item);
    // An up-down with the automatic buddy takes the control before it.
    auto* spin = DYNAMIC_DOWNCAST(CSpinButtonCtrl, control);
    if (spin && (item.style & UDS_AUTOBUDDY) && previous) spin->SetBuddy(previous);
    // made receives only the controls that were created, in template order.
    made.push_back(control);
    previous = control;
  }
}

}  // namespace

// Any other class name, or none, yields a CStatic, so every template item gets some control.
CWnd* AfxNewControl(LPCSTR className, DWORD) {
  if (IsClass(className, WC_BUTTON)) return new CButton;
  if (IsClass(className, WC_EDIT)) return new CEdit;
  if (IsClass(className, WC_COMBOBOX)) return new CComboBox;
  if (IsClass(className, UPDOWN_CLASS)) return new CSpinButtonCtrl;
  if (IsClass(className, TRACKBAR_CLASS)) return new CSliderCtrl;
  if (IsClass(className, PROGRESS_CLASS)) return new CProgressCtrl;
  if (IsClass(className, WC_LISTVIEW)) return new CListCtrl;
  if (IsClass(className, WC_TREEVIEW)) return new CTreeCtrl;
  return new CStatic;
}

// Dialog units

namespace {

// The base units of "MS Sans Serif" 8, the templates' font, on a screen of 96
// dots per inch: what stands without a desktop.
constexpr SIZE kTemplateFontBaseUnits{6, 13};

// The base units of a font, measured as the system's dialogs measure theirs:
// the average width of the 52 letters, rounded, and the line height.
SIZE BaseUnitsOf(const QFont& font) {
  // Measured on the font itself, so the result follows whatever face Qt substitutes for the named
  // one.
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // The +1 and halving round the average of the 52 letters: a run 312 pixels wide gives (12 + 1) /
  // 2 = 6, the exact average; 338 pixels gives (13 + 1) / 2 = 7 for an average of 6.5.
  return SIZE{(letters / 26 + 1) / 2, metrics.height()};
}

// units × base / parts, rounded to the nearest pixel.
int ScaleUnits(int units, LONG base, int parts) {
  // Widened to 64 bits so a large unit count times the base cannot overflow before the division.
  const long long scaled = static_cast<long long>(units) * base;
  // Half of parts is added away from zero, so rounding is symmetric: with base 6 and parts 4, 10
  // units give (60 + 2) / 4 = 15 and -10 units give (-60 - 2) / 4 = -15.
  return static_cast<int>((scaled >= 0 ? scaled + parts / 2 : scaled - parts / 2) / parts);
}

// Horizontal units are quarters of the base width, vertical ones eighths of its height. Right and
// bottom are scaled from x + cx and y + cy rather than adding a scaled size, so controls that
// touch in the template still touch: at base width 6, x 7 and cx 50 give left 11 and right 86.
RECT MapDialogRect(SIZE units, int x, int y, int cx, int cy) {
  return RECT{ScaleUnits(x, units.cx, 4), ScaleUnits(y, units.cy, 8), ScaleUnits(x + cx, units.cx, 4),
              ScaleUnits(y + cy, units.cy, 8)};
}

// The base units that the controls of a widget's dialog are placed with: those
// of the font the widget shows its controls in.
SIZE BaseUnitsOfWidget(const QWidget* widget) {
  // With no widget or no desktop the fixed template units are used instead of measuring, so
  // placement then does not depend on font metrics.
  return widget && AfxDesktopActive() ? BaseUnitsOf(widget->font()) : kTemplateFontBaseUnits;
}

// The widget that a template's controls stand on shows them in its font.
void UseDialogFont(QWidget* widget, const AfxDialogTemplate& dialog) {
  // Must run before the template's controls are placed, since AfxPlaceDialogItem measures the font
  // of the widget they stand on.
  if (widget) widget->setFont(AfxDialogFont(dialog));
}

}  // namespace

// The sans-serif hint lets Qt choose a similar face when the named family is not available; a
// template without a positive point size keeps the default size.
QFont AfxDialogFont(const AfxDialogTemplate& dialog) {
  QFont font(AfxToQString(dialog.fontName));
  font.setStyleHint(QFont::SansSerif);
  if (dialog.pointSize > 0) font.setPointSize(dialog.pointSize);
  return font;
}

// Measures the font the template names, not a widget's font; AfxPlaceDialogItem measures the
// parent widget instead, and the two agree once UseDialogFont has given that widget the template's
// font.
SIZE AfxGetDialogBaseUnits(const AfxDialogTemplate& dialog) {
  return AfxDesktopActive() ? BaseUnitsOf(AfxDialogFont(dialog)) : kTemplateFontBaseUnits;
}

RECT AfxMapDialogRect(const AfxDialogTemplate& dialog, int x, int y, int cx, int cy) {
  return MapDialogRect(AfxGetDialogBaseUnits(dialog), x, y, cx, cy);
}

// Turns the item's dialog-unit rectangle into pixels of its parent widget's font, then applies the
// item's visibility and enabled state.
void AfxPlaceDialogItem(CWnd* control, const AfxDialogItem& item) {
  QWidget* widget = control->GetWidget();
  const RECT place = MapDialogRect(BaseUnitsOfWidget(widget ? widget->parentWidget() : nullptr), item.x, item.y,
                                   item.cx, item.cy);
  int height = place.bottom - place.top;
  // A drop-down combo box's template height is that of its open list; the
  // box itself is one line high.
  if (widget && DYNAMIC_DOWNCAST(CComboBox, control) && (item.style & CBS_DROPDOWNLIST) >= CBS_DROPDOWN) {
    height = widget->sizeHint().height();
  }
  control->MoveWindow(place.left, place.top, place.right - place.left, height);
  // The widget stays hidden unless the template item carries WS_VISIBLE.
  if (control->GetWidget() && (item.style & WS_VISIBLE)) control->GetWidget()->show();
  if (control->GetWidget() && (item.style & WS_DISABLED)) control->GetWidget()->setEnabled(false);
}

// CDialog

CDialog::CDialog(UINT templateId, CWnd* parent) : m_lpszTemplateName(templateId), m_pParentForDialog(parent) {
  // The template ID doubles as the help ID.
  m_nIDHelp = templateId;
}

CDialog::~CDialog() {
  // A dialog still open when its object goes away has its window destroyed first.
  if (m_hWnd) DestroyWindow();
}

QWidget* CDialog::CreateWidget(QWidget* parent) {
  auto* dialog = new QDialog(parent);
  // rejected comes from Escape or the close box; the check keeps it from calling OnCancel once
  // EndDialog has already set a result.
  QObject::connect(dialog, &QDialog::rejected, [this] {
    if (m_nModalResult < 0) OnCancel();
  });
  return dialog;
}

BOOL CDialog::CreateControls() {
  // Without the template nothing is built and no widget is touched.
  const AfxDialogTemplate* dialog = AfxFindDialog(m_lpszTemplateName);
  if (!dialog) return FALSE;
  if (m_pWidget) {
    // The font is set before the controls are made, as their placement measures this widget's
    // font.
    UseDialogFont(m_pWidget, *dialog);
    const RECT size = AfxMapDialogRect(*dialog, 0, 0, dialog->cx, dialog->cy);
    // Mapped from (0, 0), so right and bottom are the template's width and height in pixels.
    m_pWidget->resize(size.right, size.bottom);
    m_pWidget->setWindowTitle(AfxToQString(dialog->caption));
  }
  // Runs whether or not a widget exists; the controls are recorded in m_controls, which DoModal
  // clears after destroying the window.
  CreateTemplateControls(this, *dialog, m_controls);
  return TRUE;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  m_lpszTemplateName = templateId;
  // An unknown template fails before any window is created.
  if (!AfxFindDialog(templateId)) return FALSE;
  CWnd* owner = parent ? parent : m_pParentForDialog;
  // The window starts without a parent; the widget is reparented to the owner afterwards with
  // Qt::Dialog, so it stays a separate window over its owner.
  if (!CWnd::CreateEx(0, nullptr, nullptr, WS_POPUP, RECT{0, 0, 0, 0}, nullptr, 0)) return FALSE;
  if (m_pWidget && owner && owner->GetWidget()) m_pWidget->setParent(owner->GetWidget(), Qt::Dialog);
  CreateControls();
  // -1 marks the dialog as running. It is set after the controls exist and before OnInitDialog, so
  // an EndDialog called from OnInitDialog is kept and DoModal then skips the event loop.
  m_nModalResult = -1;
  if (!OnInitDialog()) return TRUE;
  return TRUE;
}

namespace {
// A function-local static, made on first use, so setting the hook never depends on the order in
// which globals are initialized.
AfxModalDialogHook& ModalDialogHook() {
  static AfxModalDialogHook hook;
  return hook;
}
}  // namespace

// An empty hook turns the hook off, as AfxCallModalDialogHook calls only a non-empty one.
void AfxSetModalDialogHook(AfxModalDialogHook hook) { ModalDialogHook() = std::move(hook); }

void AfxCallModalDialogHook(CDialog* dialog) {
  // A copy: the hook may replace itself while it answers.
  AfxModalDialogHook hook = ModalDialogHook();
  // Runs only for a dialog that has not ended; a hook that calls EndDialog makes DoModal return
  // that result without showing the dialog.
  if (hook && dialog->GetResult() < 0) hook(dialog);
}

INT_PTR CDialog::DoModal() {
  // The dialog is built anew on each call, so one object can be shown more than once; a missing
  // template gives -1.
  if (!Create(m_lpszTemplateName, m_pParentForDialog)) return -1;
  AfxCallModalDialogHook(this);
  auto* dialog = qobject_cast<QDialog*>(m_pWidget);
  // exec blocks in a nested event loop until EndDialog or the close box ends it.
  if (dialog && m_nModalResult < 0) dialog->exec();
  // A dialog that closed without a recorded result, for example through the close box while an
  // OnCancel override chose not to end it, reports IDCANCEL.
  INT_PTR result = m_nModalResult < 0 ? IDCANCEL : m_nModalResult;
  // The window is destroyed before returning, so the controls are gone when the caller reads the
  // result; their values must be saved by UpdateData(TRUE), as OnOK does.
  DestroyWindow();
  m_controls.clear();
  return result;
}

void CDialog::EndDialog(int result) {
  // The result is stored first, so it holds even for a dialog without a QDialog widget or one not
  // yet in exec.
  m_nModalResult = result;
  if (auto* dialog = qobject_cast<QDialog*>(m_pWidget)) dialog->done(result);
}

BOOL CDialog::OnInitDialog() {
  // Fills the controls from the members before the dialog shows.
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // A failed validation leaves the dialog open, with the control Fail focused.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange exchange(this, saveAndValidate);
  try {
    // Only CUserException, the kind Fail throws, is caught and freed here; any other exception
    // passes on to the caller.
    DoDataExchange(&exchange);
  } catch (CUserException* failure) {
    delete failure;
    return FALSE;
  }
  return TRUE;
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The message map gets the command first; the default buttons apply only when it is left
  // unhandled, and only for a click.
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;
  if (HIWORD(wParam) != BN_CLICKED) return FALSE;
  if (LOWORD(wParam) == IDOK) OnOK();
  else if (LOWORD(wParam) == IDCANCEL) OnCancel();
  else return FALSE;
  return TRUE;
}

// CStatic

namespace {

// A static asks its parent for its colour before it paints (the parent may
// fill it) and, with SS_NOTIFY, tells it of clicks.
class AfxStaticLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* event) override {
    // The colour hook paints first, so the label's text is drawn over whatever background it
    // filled.
    AfxPaintStaticColor(this, AfxWindowOfWidget(this));
    QLabel::paintEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    CWnd* self = AfxWindowOfWidget(this);
    // Only a left-button release that ends inside the label counts as a click; it is consumed and
    // does not reach QLabel.
    if (self && (self->GetStyle() & SS_NOTIFY) && event->button() == Qt::LeftButton && rect().contains(event->pos())) {
      Notify(this, STN_CLICKED);
      return;
    }
    QLabel::mouseReleaseEvent(event);
  }
};

}  // namespace

// A text static shows its text from its top: left, centred or right, broken
// into lines at word ends where it is too long for one.
QWidget* CStatic::CreateWidget(QWidget* parent) {
  auto* label = new AfxStaticLabel(parent);
  // Types other than the three text alignments are shown left aligned without wrapping.
  const DWORD type = m_dwStyle & SS_TYPEMASK;
  const Qt::Alignment across = type == SS_CENTER ? Qt::AlignHCenter : type == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
  label->setAlignment(across | Qt::AlignTop);
  label->setWordWrap(type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT);
  return label;
}

// CButton

QWidget* CButton::CreateWidget(QWidget* parent) {
  QAbstractButton* button;
  // Every type outside group boxes, check boxes and radio buttons becomes a push button.
  switch (m_dwStyle & BS_TYPEMASK) {
    case BS_GROUPBOX:
      // A group box returns here, before the clicked connection, so it never sends BN_CLICKED.
      return new QGroupBox(parent);
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
      button = new QCheckBox(parent);
      break;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      button = new QRadioButton(parent);
      button->setAutoExclusive(false);  // groups are the program's business
      break;
    default:
      button = new QPushButton(parent);
      break;
  }
  // clicked fires on user clicks but not on setChecked, so SetCheck raises no BN_CLICKED.
  QObject::connect(button, &QAbstractButton::clicked, [button] { Notify(button, BN_CLICKED); });
  return button;
}

int CButton::GetCheck() const {
  auto* button = qobject_cast<QAbstractButton*>(m_pWidget);
  // Only two states are reported, and no widget reads as unchecked.
  return button && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CButton::SetCheck(int check) {
  if (auto* button = qobject_cast<QAbstractButton*>(m_pWidget)) {
    // Made checkable first because Qt ignores setChecked on a button that is not, such as a push
    // button.
    button->setCheckable(true);
    // Any value other than BST_CHECKED, BST_INDETERMINATE included, clears the check.
    button->setChecked(check == BST_CHECKED);
  }
}

// CEdit

QWidget* CEdit::CreateWidget(QWidget* parent) {
  // A multi-line edit becomes a plain-text editor, a single-line one a line edit; selection and
  // typed-character handling below work only on the line edit.
  if (m_dwStyle & ES_MULTILINE) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setReadOnly((m_dwStyle & ES_READONLY) != 0);
    // textChanged fires on changes made by the program too, not only on typing.
    QObject::connect(edit, &QPlainTextEdit::textChanged, [edit] { Notify(edit, EN_CHANGE); });
    return edit;
  }
  auto* edit = new QLineEdit(parent);
  edit->setReadOnly((m_dwStyle & ES_READONLY) != 0);
  QObject::connect(edit, &QLineEdit::textChanged, [edit] { Notify(edit, EN_CHANGE); });
  return edit;
}

void CEdit::SetSel(int start, int end, BOOL) {
  if (auto* edit = qobject_cast<QLineEdit*>(m_pWidget)) {
    // A negative end means the end of the text, so SetSel(0, -1) on "abc" selects all three
    // characters.
    if (end < 0) end = static_cast<int>(edit->text().size());
    // A negative start drops the selection and leaves the caret where it is; an empty range drops
    // it and puts the caret at start.
    if (start < 0 || start == end) {
      edit->deselect();
      if (start >= 0) edit->setCursorPosition(start);
    } else {
      edit->setSelection(start, end - start);
    }
  }
}

void CEdit::GetSel(int& start, int& end) const {
  start = end = 0;
  if (auto* edit = qobject_cast<QLineEdit*>(m_pWidget)) {
    // With nothing selected both ends are the caret position; a multi-line edit always reports 0,
    // 0.
    start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    end = edit->hasSelectedText() ? edit->selectionEnd() : start;
  }
}

LRESULT CEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  auto* edit = qobject_cast<QLineEdit*>(m_pWidget);
  if (!edit) return CWnd::DefWindowProc(message, wParam, lParam);
  switch (message) {
    // Characters are replayed into the line edit: only the low byte of wParam counts, 8 deletes
    // backwards and other codes below 32 are ignored.
    case WM_CHAR: {
      if (edit->isReadOnly()) return 0;
      auto character = static_cast<unsigned char>(wParam);
      if (character == 8) {
        edit->backspace();
      } else if (character >= 32) {
        char text[2] = {static_cast<char>(character), 0};
        edit->insert(AfxToQString(text));
      }
      return 0;
    }
    // Removes only a selection: with none, del would delete the character after the caret, so
    // nothing is done.
    case WM_CLEAR:
      if (!edit->isReadOnly() && edit->hasSelectedText()) edit->del();
      return 0;
    case EM_GETSEL: {
      int start, end;
      GetSel(start, end);
      // wParam and lParam, when not zero, point at DWORDs that receive the two ends; the return
      // value packs both into 16 bits each.
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
      return MAKELPARAM(start, end);
    }
    // An lParam of -1 reaches SetSel as a negative end and selects to the end of the text, which
    // is how Fail selects all of an edit's text.
    case EM_SETSEL:
      SetSel(static_cast<int>(wParam), static_cast<int>(lParam));
      return 0;
    default:
      return CWnd::DefWindowProc(message, wParam, lParam);
  }
}

void CEdit::SetReadOnly(BOOL readOnly) {
  // Both casts are tried, so whichever widget the edit has is updated.
  if (auto* edit = qobject_cast<QLineEdit*>(m_pWidget)) edit->setReadOnly(readOnly != FALSE);
  if (auto* edit = qobject_cast<QPlainTextEdit*>(m_pWidget)) edit->setReadOnly(readOnly != FALSE);
}

void CEdit::ReplaceSel(LPCSTR text, BOOL) {
  // Both insert calls replace the current selection, or insert at the caret when there is none.
  if (auto* edit = qobject_cast<QLineEdit*>(m_pWidget)) edit->insert(AfxToQString(text));
  if (auto* edit = qobject_cast<QPlainTextEdit*>(m_pWidget)) edit->insertPlainText(AfxToQString(text));
}

int CEdit::GetLineCount() const {
  // blockCount counts paragraphs, so a wrapped paragraph counts once; a single-line edit always
  // reports one line.
  if (auto* edit = qobject_cast<QPlainTextEdit*>(m_pWidget)) return edit->blockCount();
  return 1;
}

// CComboBox

QWidget* CComboBox::CreateWidget(QWidget* parent) {
  auto* combo = new QComboBox(parent);
  // InsertString, ResetContent and SetCurSel block signals, so their changes send no
  // CBN_SELCHANGE.
  QObject::connect(combo, &QComboBox::currentIndexChanged, [combo] { Notify(combo, CBN_SELCHANGE); });
  return combo;
}

int CComboBox::AddString(LPCSTR text) { return InsertString(-1, text); }

int CComboBox::InsertString(int index, LPCSTR text) {
  auto* combo = qobject_cast<QComboBox*>(m_pWidget);
  if (!combo) return CB_ERR;
  // Any index outside 0..count, -1 included, appends; the returned index is where the string went.
  if (index < 0 || index > combo->count()) index = combo->count();
  QSignalBlocker quiet(combo);
  combo->insertItem(index, AfxToQString(text));
  // QComboBox selects the first item put into an empty box; this undoes that, so the box shows no
  // selection until one is set.
  if (combo->currentIndex() != -1 && combo->count() == 1) combo->setCurrentIndex(-1);
  return index;
}

int CComboBox::DeleteString(UINT index) {
  auto* combo = qobject_cast<QComboBox*>(m_pWidget);
  // Returns the number of strings left, or CB_ERR for an index past the end.
  if (!combo || static_cast<int>(index) >= combo->count()) return CB_ERR;
  combo->removeItem(static_cast<int>(index));
  return combo->count();
}

void CComboBox::ResetContent() {
  if (auto* combo = qobject_cast<QComboBox*>(m_pWidget)) {
    QSignalBlocker quiet(combo);
    combo->clear();
  }
}

int CComboBox::GetCount() const {
  auto* combo = qobject_cast<QComboBox*>(m_pWidget);
  return combo ? combo->count() : 0;
}

int CComboBox::GetCurSel() const {
  auto* combo = qobject_cast<QComboBox*>(m_pWidget);
  return combo ? combo->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int index) {
  auto* combo = qobject_cast<QComboBox*>(m_pWidget);
  // -1 is let through and clears the selection; an index past the end is refused.
  if (!combo || index >= combo->count()) return CB_ERR;
  QSignalBlocker quiet(combo);
  combo->setCurrentIndex(index);
  return index;
}

void CComboBox::GetLBText(int index, CString& text) const {
  auto* combo = qobject_cast<QComboBox*>(m_pWidget);
  // An out-of-range index yields an empty string.
  text = combo && index >= 0 && index < combo->count() ? AfxFromQString(combo->itemText(index)) : CString();
}

int CComboBox::SetItemData(int index, DWORD_PTR data) {
  auto* combo = qobject_cast<QComboBox*>(m_pWidget);
  if (!combo || index < 0 || index >= combo->count()) return CB_ERR;
  // Stored as a 64-bit unsigned value under the user role, so a pointer-sized value reads back
  // unchanged.
  combo->setItemData(index, QVariant::fromValue(static_cast<qulonglong>(data)));
  return 0;
}

DWORD_PTR CComboBox::GetItemData(int index) const {
  auto* combo = qobject_cast<QComboBox*>(m_pWidget);
  // An index with no item gives an invalid QVariant, which reads as 0.
  return combo ? static_cast<DWORD_PTR>(combo->itemData(index).toULongLong()) : 0;
}

int CComboBox::SetDroppedWidth(UINT width) {
  auto* combo = qobject_cast<QComboBox*>(m_pWidget);
  if (!combo) return CB_ERR;
  // Only the popup list's minimum width changes; the closed box keeps its width.
  combo->view()->setMinimumWidth(static_cast<int>(width));
  return static_cast<int>(width);
}

int CComboBox::GetDroppedWidth() const {
  auto* combo = qobject_cast<QComboBox*>(m_pWidget);
  // The popup is never narrower than the box, so the reported width is at least the box's own.
  return combo ? std::max(combo->width(), combo->view()->minimumWidth()) : CB_ERR;
}

// CProgressCtrl: the range and position are kept here, so that the control
// answers the same without a desktop.

QWidget* CProgressCtrl::CreateWidget(QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  // The bar shows no percentage text.
  bar->setTextVisible(false);
  return bar;
}

void CProgressCtrl::SetRange32(int lower, int upper) {
  m_lower = lower;
  m_upper = upper;
  // Stored before the widget is touched, so GetRange answers even with no widget.
  if (auto* bar = qobject_cast<QProgressBar*>(m_pWidget)) bar->setRange(lower, upper);
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
  lower = m_lower;
  upper = m_upper;
}

// Returns the cached position from before the change.
int CProgressCtrl::SetPos(int position) {
  int previous = m_pos;
  m_pos = position;
  if (auto* bar = qobject_cast<QProgressBar*>(m_pWidget)) bar->setValue(position);
  return previous;
}

int CProgressCtrl::GetPos() const { return m_pos; }

int CProgressCtrl::SetStep(int step) {
  int previous = m_step;
  m_step = step;
  return previous;
}

int CProgressCtrl::StepIt() {
  int next = m_pos + m_step;
  // Past the upper bound the position wraps to the lower one, carrying the excess: with range
  // 0..100, position 95 and step 10, 105 becomes 5.
  if (next > m_upper) next = m_lower + (next - m_upper);
  return SetPos(next);
}

// Offsetting does not wrap.
int CProgressCtrl::OffsetPos(int offset) { return SetPos(m_pos + offset); }

// CSpinButtonCtrl: a spin box whose text field shows nothing stands for the
// up-down arrows; the buddy shows the number (a field as narrow as the
// arrows' control would show a few pixels of it). Both arrows always answer,
// as the position need not be what the buddy shows.

namespace {

class AfxUpDown : public QSpinBox {
 public:
  // The field is read-only, so typing cannot alter the value.
  explicit AfxUpDown(QWidget* parent) : QSpinBox(parent) { lineEdit()->setReadOnly(true); }
  // Every step request, the larger Page Up and Page Down steps included, becomes one step through
  // CSpinButtonCtrl::Step, so the parent is asked before the value changes; QSpinBox's own
  // stepping never runs.
  void stepBy(int steps) override {
    if (auto* spin = DYNAMIC_DOWNCAST(CSpinButtonCtrl, AfxWindowOfWidget(this))) spin->Step(steps > 0 ? 1 : -1);
  }

 protected:
  StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
  // The empty field never changes the position.
  QString textFromValue(int) const override { return QString(); }
  // Returns the current value whatever the field holds.
  int valueFromText(const QString&) const override { return value(); }
  // Every input is accepted, so nothing in the field is rejected or fixed up.
  QValidator::State validate(QString&, int&) const override { return QValidator::Acceptable; }
};

}  // namespace

QWidget* CSpinButtonCtrl::CreateWidget(QWidget* parent) {
  auto* spin = new AfxUpDown(parent);
  spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  // A new control has the range 0 to 100 until SetRange32 changes it.
  spin->setRange(0, 100);
  return spin;
}

void CSpinButtonCtrl::Step(int delta) {
  auto* spin = qobject_cast<QSpinBox*>(m_pWidget);
  if (!spin) return;
  CWnd* buddy = GetBuddy();
  // The step starts from the control's own position unless the buddy supplies one below.
  int position = spin->value();
  bool whole = false;
  // With UDS_SETBUDDYINT a buddy whose text reads as an integer gives the starting position, so a
  // number typed into the buddy is stepped from.
  if (buddy && (m_dwStyle & UDS_SETBUDDYINT)) {
    QString shown = AfxToQString(buddy->GetWindowTextString()).trimmed();
    int value = shown.toInt(&whole);
    if (whole) position = value;
    // whole decides whether the buddy is rewritten after the step: yes when it showed an integer
    // or nothing, never without UDS_SETBUDDYINT.
    whole = whole || shown.isEmpty();
  }
  // Kept so the rewrite below can tell whether the parent's handler changed the buddy's text
  // itself.
  CString before = buddy ? buddy->GetWindowTextString() : CString();
  // The parent gets UDN_DELTAPOS with the starting position and delta; it may change iDelta, and a
  // nonzero reply cancels the step.
  NMUPDOWN change{{m_hWnd, m_nID, UDN_DELTAPOS}, position, delta};
  CWnd* parent = GetParent();
  if (parent && parent->m_hWnd && parent->SendMessage(WM_NOTIFY, m_nID, reinterpret_cast<LPARAM>(&change)) != 0) {
    return;
  }
  // The handler may have destroyed this control, so nothing more is touched once its handle is
  // gone.
  if (!m_hWnd) return;  // the parent closed meanwhile
  // Clamped to the range: with range 0..10, a buddy showing 10 and a delta of 1 gives 10 again.
  int next = std::clamp(position + change.iDelta, spin->minimum(), spin->maximum());
  {
    // Blocked so setting the value sends nothing through the widget's signals.
    QSignalBlocker quiet(spin);
    spin->setValue(next);
  }
  // Looked up again because the handler may have replaced or removed the buddy.
  buddy = GetBuddy();
  // A handler that wrote its own buddy text keeps it, and a buddy showing non-numeric text is left
  // as it was.
  if (buddy && whole && buddy->GetWindowTextString() == before) {
    CString text;
    text.Format("%d", next);
    buddy->SetWindowText(text);
  }
}

void CSpinButtonCtrl::SetRange32(int lower, int upper) {
  // A reversed range is put in order, so SetRange32(10, 0) gives 0..10.
  if (auto* spin = qobject_cast<QSpinBox*>(m_pWidget)) spin->setRange(std::min(lower, upper), std::max(lower, upper));
}

void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const {
  auto* spin = qobject_cast<QSpinBox*>(m_pWidget);
  lower = spin ? spin->minimum() : 0;
  upper = spin ? spin->maximum() : 0;
}

int CSpinButtonCtrl::SetPos32(int position) {
  auto* spin = qobject_cast<QSpinBox*>(m_pWidget);
  int previous = spin ? spin->value() : 0;
  if (spin) {
    QSignalBlocker quiet(spin);
    // QSpinBox clamps the value to its range.
    spin->setValue(position);
  }
  CWnd* buddy = GetBuddy();
  if (spin && buddy && (m_dwStyle & UDS_SETBUDDYINT)) {
    CString text;
    // The buddy shows the value read back from the widget: with range 0..100, SetPos32(150) shows
    // 100.
    text.Format("%d", spin->value());
    buddy->SetWindowText(text);
  }
  return previous;
}

int CSpinButtonCtrl::GetPos32(BOOL* error) const {
  auto* spin = qobject_cast<QSpinBox*>(m_pWidget);
  // error is set only when there is no widget.
  if (error) *error = spin == nullptr;
  return spin ? spin->value() : 0;
}

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
  CWnd* previous = GetBuddy();
  // The window handle is stored, not the object; a null buddy clears it.
  m_hBuddy = buddy ? buddy->m_hWnd : nullptr;
  return previous;
}

// CSliderCtrl

QWidget* CSliderCtrl::CreateWidget(QWidget* parent) {
  auto* slider = new QSlider((m_dwStyle & TBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
  // SetRange and SetPos block signals, so only other changes, such as the user's, send a scroll
  // message.
  QObject::connect(slider, &QSlider::valueChanged, [slider](int position) {
    CWnd* self = AfxWindowOfWidget(slider);
    CWnd* parentWnd = self ? self->GetParent() : nullptr;
    if (parentWnd && parentWnd->m_hWnd && self->m_hWnd) {
      // The new position travels in the high word of wParam and the slider's window in lParam.
      parentWnd->SendMessage(WM_HSCROLL, MAKEWPARAM(4 /* SB_THUMBPOSITION */, position),
                             reinterpret_cast<LPARAM>(self->m_hWnd));
    }
  });
  return slider;
}

void CSliderCtrl::SetRange(int minimum, int maximum, BOOL) {
  if (auto* slider = qobject_cast<QSlider*>(m_pWidget)) {
    QSignalBlocker quiet(slider);
    slider->setRange(minimum, maximum);
  }
}

void CSliderCtrl::GetRange(int& minimum, int& maximum) const {
  minimum = GetRangeMin();
  maximum = GetRangeMax();
}

int CSliderCtrl::GetRangeMin() const {
  auto* slider = qobject_cast<QSlider*>(m_pWidget);
  return slider ? slider->minimum() : 0;
}

int CSliderCtrl::GetRangeMax() const {
  auto* slider = qobject_cast<QSlider*>(m_pWidget);
  return slider ? slider->maximum() : 0;
}

void CSliderCtrl::SetPos(int position) {
  if (auto* slider = qobject_cast<QSlider*>(m_pWidget)) {
    QSignalBlocker quiet(slider);
    slider->setValue(position);
  }
}

int CSliderCtrl::GetPos() const {
  auto* slider = qobject_cast<QSlider*>(m_pWidget);
  return slider ? slider->value() : 0;
}

void CSliderCtrl::SetTicFreq(int frequency) {
  if (auto* slider = qobject_cast<QSlider*>(m_pWidget)) {
    slider->setTickInterval(frequency);
    // Setting a frequency also turns ticks on, below a horizontal slider or right of a vertical
    // one.
    slider->setTickPosition(QSlider::TicksBelow);
  }
}

void CSliderCtrl::SetPageSize(int size) {
  if (auto* slider = qobject_cast<QSlider*>(m_pWidget)) slider->setPageStep(size);
}

// CListCtrl: a flat tree widget in report mode.

QWidget* CListCtrl::CreateWidget(QWidget* parent) {
  auto* list = new QTreeWidget(parent);
  list->setRootIsDecorated(false);
  // The list starts with no columns; InsertColumn adds them one at a time.
  list->setColumnCount(0);
  // LVS_SINGLESEL allows one row; otherwise the selection extends with Shift and Ctrl.
  list->setSelectionMode((m_dwStyle & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                     : QAbstractItemView::ExtendedSelection);
  return list;
}

int CListCtrl::InsertColumn(int column, LPCSTR heading, int format, int width, int) {
  auto* list = qobject_cast<QTreeWidget*>(m_pWidget);
  if (!list) return -1;
  int count = list->columnCount();
  // A column past the end is appended.
  if (column > count) column = count;
  QStringList headings;
  // setHeaderLabels replaces every heading, so the existing ones are read out and the new one
  // inserted among them.
  for (int at = 0; at < count; ++at) headings << list->headerItem()->text(at);
  headings.insert(column, AfxToQString(heading));
  list->setColumnCount(count + 1);
  list->setHeaderLabels(headings);
  // LVCFMT_RIGHT aligns the heading right; any other format aligns it left.
  list->headerItem()->setTextAlignment(column, format == LVCFMT_RIGHT ? Qt::AlignRight : Qt::AlignLeft);
  // A negative width keeps the width Qt gives the new column.
  if (width >= 0) list->setColumnWidth(column, width);
  return column;
}

int CListCtrl::InsertItem(int item, LPCSTR text) {
  auto* list = qobject_cast<QTreeWidget*>(m_pWidget);
  if (!list) return -1;
  // Out-of-range positions, -1 among them, append the row; the index returned is where it went.
  if (item < 0 || item > list->topLevelItemCount()) item = list->topLevelItemCount();
  auto* row = new QTreeWidgetItem;
  row->setText(0, AfxToQString(text));
  list->insertTopLevelItem(item, row);
  return item;
}

BOOL CListCtrl::SetItemText(int item, int subItem, LPCSTR text) {
  auto* list = qobject_cast<QTreeWidget*>(m_pWidget);
  QTreeWidgetItem* row = list ? list->topLevelItem(item) : nullptr;
  // Column 0 is writable even before any column exists, which is why the bound is at least 1.
  if (!row || subItem < 0 || subItem >= std::max(1, list->columnCount())) return FALSE;
  row->setText(subItem, AfxToQString(text));
  return TRUE;
}

CString CListCtrl::GetItemText(int item, int subItem) const {
  auto* list = qobject_cast<QTreeWidget*>(m_pWidget);
  QTreeWidgetItem* row = list ? list->topLevelItem(item) : nullptr;
  return row ? AfxFromQString(row->text(subItem)) : CString();
}

BOOL CListCtrl::SetItemData(int item, DWORD_PTR data) {
  auto* list = qobject_cast<QTreeWidget*>(m_pWidget);
  QTreeWidgetItem* row = list ? list->topLevelItem(item) : nullptr;
  if (!row) return FALSE;
  // Data sits under the user role of column 0, where SortItems reads it back.
  row->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<qulonglong>(data)));
  return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int item) const {
  auto* list = qobject_cast<QTreeWidget*>(m_pWidget);
  QTreeWidgetItem* row = list ? list->topLevelItem(item) : nullptr;
  return row ? static_cast<DWORD_PTR>(row->data(0, Qt::UserRole).toULongLong()) : 0;
}

BOOL CListCtrl::DeleteItem(int item) {
  auto* list = qobject_cast<QTreeWidget*>(m_pWidget);
  if (!list || item < 0 || item >= list->topLevelItemCount()) return FALSE;
  // takeTopLevelItem detaches the row, which is then deleted.
  delete list->takeTopLevelItem(item);
  return TRUE;
}

BOOL CListCtrl::DeleteAllItems() {
  auto* list = qobject_cast<QTreeWidget*>(m_pWidget);
  if (!list) return FALSE;
  list->clear();
  return TRUE;
}

int CListCtrl::GetItemCount() const {
  auto* list = qobject_cast<QTreeWidget*>(m_pWidget);
  return list ? list->topLevelItemCount() : 0;
}

UINT CListCtrl::GetItemState(int item, UINT mask) const {
  auto* list = qobject_cast<QTreeWidget*>(m_pWidget);
  QTreeWidgetItem* row = list ? list->topLevelItem(item) : nullptr;
  if (!row) return 0;
  UINT state = 0;
  // Only the selected and focused bits asked for in mask are reported; focused means the list's
  // current item.
  if ((mask & LVIS_SELECTED) && row->isSelected()) state |= LVIS_SELECTED;
  if ((mask & LVIS_FOCUSED) && list->currentItem() == row) state |= LVIS_FOCUSED;
  return state;
}

BOOL CListCtrl::SetColumnWidth(int column, int width) {
  auto* list = qobject_cast<QTreeWidget*>(m_pWidget);
  if (!list || column < 0 || column >= list->columnCount()) return FALSE;
  // Both autosize codes start from the header's preferred width: LVSCW_AUTOSIZE_USEHEADER always
  // ends at it, LVSCW_AUTOSIZE fits the contents but never goes narrower than the header.
  if (width == LVSCW_AUTOSIZE_USEHEADER || width == LVSCW_AUTOSIZE) {
    int header = list->header()->sectionSizeHint(column);
    list->resizeColumnToContents(column);
    if (width == LVSCW_AUTOSIZE_USEHEADER || list->columnWidth(column) < header) list->setColumnWidth(column, header);
  } else {
    list->setColumnWidth(column, width);
  }
  return TRUE;
}

int CListCtrl::GetColumnWidth(int column) const {
  auto* list = qobject_cast<QTreeWidget*>(m_pWidget);
  return list ? list->columnWidth(column) : 0;
}

// Measured with the list's own font; 0 with no widget.
int CListCtrl::GetStringWidth(LPCSTR text) const {
  auto* list = qobject_cast<QTreeWidget*>(m_pWidget);
  return list ? list->fontMetrics().horizontalAdvance(AfxToQString(text)) : 0;
}

// Returns the previous style; LVS_EX_FULLROWSELECT makes a click select whole rows.
DWORD CListCtrl::SetExtendedStyle(DWORD style) {
  DWORD previous = m_dwExStyle;
  m_dwExStyle = style;
  if (auto* list = qobject_cast<QTreeWidget*>(m_pWidget)) {
    list->setSelectionBehavior((style & LVS_EX_FULLROWSELECT) ? QAbstractItemView::SelectRows
                                                             : QAbstractItemView::SelectItems);
  }
  return previous;
}

BOOL CListCtrl::SortItems(PFNLVCOMPARE compare, DWORD_PTR sortParameter) {
  auto* list = qobject_cast<QTreeWidget*>(m_pWidget);
  if (!list || !compare) return FALSE;
  QList<QTreeWidgetItem*> rows;
  while (list->topLevelItemCount() > 0) rows.append(list->takeTopLevelItem(0));
  // The sort key is each row's item data as SetItemData stored it.
  auto dataOf = [](QTreeWidgetItem* row) { return static_cast<LPARAM>(row->data(0, Qt::UserRole).toULongLong()); };
  // A stable sort keeps rows that compare equal in their previous order.
  std::stable_sort(rows.begin(), rows.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    return compare(dataOf(a), dataOf(b), static_cast<LPARAM>(sortParameter)) < 0;
  });
  // The same detached items go back in sorted order.
  list->addTopLevelItems(rows);
  return TRUE;
}

// The whole widget is repainted whatever range is given.
BOOL CListCtrl::RedrawItems(int, int) {
  if (m_pWidget) m_pWidget->update();
  return m_pWidget != nullptr;
}

int CListCtrl::GetColumnCount() const {
  auto* list = qobject_cast<QTreeWidget*>(m_pWidget);
  return list ? list->columnCount() : 0;
}

int CListCtrl::GetNextItem(int start, int flags) const {
  auto* list = qobject_cast<QTreeWidget*>(m_pWidget);
  if (!list) return -1;
  // The search begins after start, so -1 starts at row 0; without LVNI_SELECTED the next row is
  // returned.
  for (int item = start + 1; item < list->topLevelItemCount(); ++item) {
    if (!(flags & LVNI_SELECTED) || list->topLevelItem(item)->isSelected()) return item;
  }
  return -1;
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
  auto* list = qobject_cast<QTreeWidget*>(m_pWidget);
  QTreeWidgetItem* row = list ? list->topLevelItem(item) : nullptr;
  if (!row) return FALSE;
  if (mask & LVIS_SELECTED) row->setSelected((state & LVIS_SELECTED) != 0);
  // Focus can only be given: a clear focused bit leaves the current item as it is.
  if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) list->setCurrentItem(row);
  return TRUE;
}

// CTreeCtrl: an item handle is its QTreeWidgetItem.

namespace {
// A handle is the item's pointer, so special values such as TVI_ROOT are tested before a handle is
// dereferenced.
QTreeWidgetItem* ItemOf(HTREEITEM item) { return reinterpret_cast<QTreeWidgetItem*>(item); }
HTREEITEM HandleOf(QTreeWidgetItem* item) { return reinterpret_cast<HTREEITEM>(item); }

// An item of the control, which keeps its place among its siblings where it
// was last found: a walk from sibling to sibling finds each next one at
// once, where a search of the siblings would cost the walk their number
// squared.
class CTreeCtrlItem : public QTreeWidgetItem {
 public:
  // Marks items made by InsertItem, so PlaceOf can tell them from plain items.
  static constexpr int kType = QTreeWidgetItem::UserType + 1;
  explicit CTreeCtrlItem(int row) : QTreeWidgetItem(kType), m_nRow(row) {}
  // The item's last known row among its siblings, a hint PlaceOf checks before searching.
  int m_nRow;
};

// The item's place among the children of parent (the tree's invisible root
// for a top-level item); -1 when it is not one of them.
int PlaceOf(QTreeWidgetItem* parent, QTreeWidgetItem* item) {
  // Items of another type have no hint and always take the linear search.
  auto* own = item->type() == CTreeCtrlItem::kType ? static_cast<CTreeCtrlItem*>(item) : nullptr;
  if (own != nullptr) {
    // Where it was found last, or one before when an earlier sibling has
    // gone since (a walk that deletes the items it has passed).
    for (int row : {own->m_nRow, own->m_nRow - 1}) {
      // An item found at row 5 is at row 4 once an earlier sibling is deleted, and the second
      // check finds it.
      if (row >= 0 && parent->child(row) == item) return row;
    }
  }
  // The linear search runs only when both hints miss; its result, -1 included, becomes the new
  // hint.
  const int row = parent->indexOfChild(item);
  if (own != nullptr) own->m_nRow = row;
  return row;
}
}  // namespace

QWidget* CTreeCtrl::CreateWidget(QWidget* parent) {
  auto* tree = new QTreeWidget(parent);
  tree->setHeaderHidden(true);
  tree->setColumnCount(1);
  // Items are one line of text each: the view places an item without
  // measuring every item above it.
  tree->setUniformRowHeights(true);
  // TVS_LINESATROOT gives top-level items expand buttons.
  tree->setRootIsDecorated((m_dwStyle & TVS_LINESATROOT) != 0);
  return tree;
}

HTREEITEM CTreeCtrl::InsertItem(LPCSTR text, HTREEITEM parent, HTREEITEM after) {
  auto* tree = qobject_cast<QTreeWidget*>(m_pWidget);
  if (!tree) return nullptr;
  // TVI_ROOT or no parent inserts at the top level.
  QTreeWidgetItem* parentItem = parent == TVI_ROOT || !parent ? nullptr : ItemOf(parent);
  int count = parentItem ? parentItem->childCount() : tree->topLevelItemCount();
  int index = count;
  // TVI_FIRST puts the item first; TVI_LAST, no handle, or a handle that is not a child of the
  // parent puts it last; otherwise it goes right after the given sibling.
  if (after == TVI_FIRST) {
    index = 0;
  } else if (after != TVI_LAST && after) {
    int at = PlaceOf(parentItem ? parentItem : tree->invisibleRootItem(), ItemOf(after));
    if (at >= 0) index = at + 1;
  }
  // The hint starts at the row the item is inserted at.
  auto* item = new CTreeCtrlItem(index);
  item->setText(0, AfxToQString(text));
  if (parentItem) parentItem->insertChild(index, item);
  else tree->insertTopLevelItem(index, item);
  return HandleOf(item);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM item) {
  if (!qobject_cast<QTreeWidget*>(m_pWidget) || !item) return FALSE;
  // TVI_ROOT clears the whole tree.
  if (item == TVI_ROOT) return DeleteAllItems();
  // Deleting a Qt tree item removes it from the tree together with all its children.
  delete ItemOf(item);
  return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems() {
  auto* tree = qobject_cast<QTreeWidget*>(m_pWidget);
  if (!tree) return FALSE;
  tree->clear();
  return TRUE;
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const { return item ? AfxFromQString(ItemOf(item)->text(0)) : CString(); }

BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCSTR text) {
  if (!item) return FALSE;
  ItemOf(item)->setText(0, AfxToQString(text));
  return TRUE;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
  if (!item) return FALSE;
  ItemOf(item)->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<qulonglong>(data)));
  return TRUE;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
  return item ? static_cast<DWORD_PTR>(ItemOf(item)->data(0, Qt::UserRole).toULongLong()) : 0;
}

HTREEITEM CTreeCtrl::GetRootItem() const {
  auto* tree = qobject_cast<QTreeWidget*>(m_pWidget);
  // Null when the tree is empty.
  return tree ? HandleOf(tree->topLevelItem(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const {
  return item && ItemOf(item)->childCount() > 0 ? HandleOf(ItemOf(item)->child(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const {
  auto* tree = qobject_cast<QTreeWidget*>(m_pWidget);
  if (!tree || !item) return nullptr;
  QTreeWidgetItem* self = ItemOf(item);
  // Top-level items have no parent item, so their siblings are the invisible root's children.
  QTreeWidgetItem* parent = self->parent() ? self->parent() : tree->invisibleRootItem();
  const int row = PlaceOf(parent, self);
  QTreeWidgetItem* next = row >= 0 ? parent->child(row + 1) : nullptr;
  // The next sibling's hint is set to its row, so the following call finds it at once and a full
  // walk costs one step per item.
  if (next != nullptr && next->type() == CTreeCtrlItem::kType) static_cast<CTreeCtrlItem*>(next)->m_nRow = row + 1;
  return HandleOf(next);
}

// A top-level item reports no parent.
HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const { return item ? HandleOf(ItemOf(item)->parent()) : nullptr; }

HTREEITEM CTreeCtrl::GetSelectedItem() const {
  auto* tree = qobject_cast<QTreeWidget*>(m_pWidget);
  // The current item serves as the selection.
  return tree ? HandleOf(tree->currentItem()) : nullptr;
}

BOOL CTreeCtrl::SelectItem(HTREEITEM item) {
  auto* tree = qobject_cast<QTreeWidget*>(m_pWidget);
  if (!tree) return FALSE;
  // A null handle clears the current item.
  tree->setCurrentItem(item ? ItemOf(item) : nullptr);
  return TRUE;
}

BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
  if (!item) return FALSE;
  // TVE_EXPAND expands; any other code collapses.
  ItemOf(item)->setExpanded(code == TVE_EXPAND);
  return TRUE;
}

UINT CTreeCtrl::GetCount() const {
  auto* tree = qobject_cast<QTreeWidget*>(m_pWidget);
  if (!tree) return 0;
  UINT count = 0;
  // Visits every item at every depth, collapsed ones included.
  for (QTreeWidgetItemIterator it(tree); *it; ++it) ++count;
  return count;
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const {
  auto* tree = qobject_cast<QTreeWidget*>(m_pWidget);
  if (!tree || !item || !rect) return FALSE;
  QTreeWidgetItem* self = ItemOf(item);
  // In viewport coordinates; QRect's right and bottom are inclusive, so one is added to each for
  // RECT's exclusive edges.
  QRect area = tree->visualItemRect(self);
  if (textOnly) {
    int depth = 0;
    for (QTreeWidgetItem* up = self->parent(); up; up = up->parent()) ++depth;
    // The label starts one indentation per ancestor, plus one when the root is decorated: at depth
    // 2 with decoration and indentation 20 it starts at 60.
    int left = (depth + (tree->rootIsDecorated() ? 1 : 0)) * tree->indentation();
    area.setLeft(left);
    // The label is the text's width plus 4 pixels.
    area.setWidth(tree->fontMetrics().horizontalAdvance(self->text(0)) + 4);
  }
  *rect = RECT{area.left(), area.top(), area.right() + 1, area.bottom() + 1};
  return TRUE;
}

UINT CTreeCtrl::GetIndent() const {
  auto* tree = qobject_cast<QTreeWidget*>(m_pWidget);
  return tree ? static_cast<UINT>(tree->indentation()) : 0;
}

HTREEITEM CTreeCtrl::HitTest(POINT point, UINT* flags) const {
  UINT where = TVHT_NOWHERE;
  HTREEITEM hit = nullptr;
  auto* tree = qobject_cast<QTreeWidget*>(m_pWidget);
  if (tree) {
    QWidget* items = tree->viewport();
    // The point is given in the tree's coordinates and mapped into the viewport, where item
    // rectangles live.
    const QPoint at = items->mapFrom(tree, QPoint(point.x, point.y));
    // Points outside the viewport are classed by side, vertical first, and hit no item.
    if (at.y() < 0) {
      where = TVHT_ABOVE;
    } else if (at.y() >= items->height()) {
      where = TVHT_BELOW;
    } else if (at.x() < 0) {
      where = TVHT_TOLEFT;
    } else if (at.x() >= items->width()) {
      where = TVHT_TORIGHT;
    } else if (QTreeWidgetItem* item = tree->itemAt(at)) {
      hit = HandleOf(item);
      RECT label{};
      // The text-only rectangle separates the label from the indent and expand button to its left.
      GetItemRect(hit, &label, TRUE);
      if (at.x() < label.left) {
        // With indentation 20 on a top-level item in a decorated tree the label starts at 20; a
        // point at x 10 is on the button if the item has children, else on the indent.
        const bool button = item->childCount() > 0 && at.x() >= label.left - tree->indentation();
        where = button ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
      } else {
        where = at.x() < label.right ? TVHT_ONITEMLABEL : TVHT_ONITEMRIGHT;
      }
    }
  }
  // A point inside the viewport but over no item leaves TVHT_NOWHERE and returns no handle.
  if (flags) *flags = where;
  return hit;
}

// CFormView

// A form scrolls when its pane is smaller than its template: the controls
// stand on a page of the template's size, which grows with a larger pane. So
// the form never makes its frame larger.
QWidget* CFormView::CreateWidget(QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  // Resizable lets the page grow with a larger pane; its minimum size, set in OnCreate, makes the
  // area scroll when the pane is smaller.
  area->setWidgetResizable(true);
  // The scroll area takes ownership of the page, which becomes the parent of the form's controls.
  area->setWidget(new QWidget);
  return area;
}

QWidget* CFormView::GetChildParentWidget() const {
  auto* area = qobject_cast<QScrollArea*>(m_pWidget);
  // Falls back to the area itself when it holds no page.
  return area && area->widget() ? area->widget() : m_pWidget;
}

int CFormView::OnCreate(LPCREATESTRUCT create) {
  if (CView::OnCreate(create) == -1) return -1;
  const AfxDialogTemplate* dialog = AfxFindDialog(m_nIDTemplate);
  // A missing template fails creation.
  if (!dialog) return -1;
  if (QWidget* page = GetChildParentWidget()) {
    // Font first, as placing the controls measures the page's font.
    UseDialogFont(page, *dialog);
    const RECT size = AfxMapDialogRect(*dialog, 0, 0, dialog->cx, dialog->cy);
    // A minimum rather than a fixed size, so a larger pane stretches the page.
    page->setMinimumSize(size.right, size.bottom);
  }
  std::vector<CWnd*> made;
  CreateTemplateControls(this, *dialog, made);  // they go with their windows
  return 0;
}

void CFormView::OnInitialUpdate() {
  // Controls are filled from the members before the base class's initial update runs.
  UpdateData(FALSE);
  CView::OnInitialUpdate();
}

// As in CDialog::UpdateData, the exception Fail throws turns into FALSE.
BOOL CFormView::UpdateData(BOOL saveAndValidate) {
  CDataExchange exchange(this, saveAndValidate);
  try {
    DoDataExchange(&exchange);
  } catch (CUserException* failure) {
    delete failure;
    return FALSE;
  }
  return TRUE;
}

// Controls' notifications go to the form's map, then on like a command.
BOOL CFormView::OnCommand(WPARAM wParam, LPARAM lParam) { return CView::OnCommand(wParam, lParam); }

// CDataExchange and the exchange functions

CWnd* CDataExchange::PrepareCtrl(int id) {
  // Remembered so Fail can focus this control if its validation fails.
  m_idLastControl = id;
  // Reset so a plain control's text is not selected by Fail; PrepareEditCtrl sets it afterwards.
  m_bEditLastControl = FALSE;
  return m_pDlgWnd ? m_pDlgWnd->GetDlgItem(id) : nullptr;
}

CWnd* CDataExchange::PrepareEditCtrl(int id) {
  CWnd* control = PrepareCtrl(id);
  m_bEditLastControl = TRUE;
  return control;
}

void CDataExchange::Fail() {
  // ID 0 means no control has been prepared, and nothing is focused.
  CWnd* control = m_idLastControl != 0 && m_pDlgWnd ? m_pDlgWnd->GetDlgItem(m_idLastControl) : nullptr;
  if (control) {
    control->SetFocus();
    // EM_SETSEL with 0 and -1 selects all of the edit's text.
    if (m_bEditLastControl) control->SendMessage(EM_SETSEL, 0, -1);
  }
  // Allocated with new; UpdateData catches the pointer and deletes it.
  throw new CUserException;
}

namespace {

// Reads a number from a control's text; a failure shows the framework's
// message and stops the exchange.
double ReadNumber(CDataExchange* exchange, CWnd* control, bool whole) {
  // Surrounding spaces are ignored; an empty field fails.
  QString text = AfxToQString(control->GetWindowTextString()).trimmed();
  bool ok = false;
  // For whole numbers the integer parser runs, so "2.5" or a number beyond int range fails rather
  // than being cut short.
  double value = whole ? text.toInt(&ok) : text.toDouble(&ok);
  if (!ok) {
    AfxMessageBox(whole ? "Please enter an integer." : "Please enter a number.", MB_ICONEXCLAMATION);
    // Fail throws, so the value below is returned only after a successful parse.
    exchange->Fail();
  }
  return value;
}

}  // namespace

void DDX_Text(CDataExchange* exchange, int id, float& value) {
  CWnd* control = exchange->PrepareEditCtrl(id);
  if (!control) return;
  if (exchange->m_bSaveAndValidate) {
    value = static_cast<float>(ReadNumber(exchange, control, false));
  } else {
    // Seven significant digits, or nine where seven do not read back as the
    // same float: the number shown is the value, and reading it back keeps it.
    QString text = QString::number(value, 'g', 7);
    // For example 1.00000012f prints as "1" with seven digits, which reads back as 1.0f, so nine
    // digits give "1.00000012".
    if (static_cast<float>(text.toDouble()) != value) text = QString::number(value, 'g', 9);
    control->SetWindowText(AfxFromQString(text));
  }
}

void DDX_Text(CDataExchange* exchange, int id, int& value) {
  CWnd* control = exchange->PrepareEditCtrl(id);
  if (!control) return;
  if (exchange->m_bSaveAndValidate) {
    value = static_cast<int>(ReadNumber(exchange, control, true));
  } else {
    CString text;
    text.Format("%d", value);
    control->SetWindowText(text);
  }
}

void DDX_Text(CDataExchange* exchange, int id, CString& value) {
  CWnd* control = exchange->PrepareEditCtrl(id);
  if (!control) return;
  // Text moves unchanged in both directions.
  if (exchange->m_bSaveAndValidate) value = control->GetWindowTextString();
  else control->SetWindowText(value);
}

void DDX_Check(CDataExchange* exchange, int id, int& value) {
  auto* button = DYNAMIC_DOWNCAST(CButton, exchange->PrepareCtrl(id));
  if (!button) return;
  // Nonzero members check the box; reading gives only BST_CHECKED or BST_UNCHECKED.
  if (exchange->m_bSaveAndValidate) value = button->GetCheck();
  else button->SetCheck(value ? BST_CHECKED : BST_UNCHECKED);
}

void DDX_Radio(CDataExchange* exchange, int id, int& value) {
  CWnd* first = exchange->PrepareCtrl(id);
  // The widget that the dialog's controls stand on (a form's page).
  QWidget* controls = first && first->GetWidget() ? first->GetWidget()->parentWidget() : nullptr;
  // A missing control, or one without a widget, leaves everything unchanged.
  if (!controls) return;
  // The group: the radio buttons from the first up to the next WS_GROUP
  // control, in the order the template made them.
  std::vector<CButton*> group;
  bool inside = false;
  // children() lists widgets in the order they were given this parent, so the group follows the
  // order of creation.
  for (QObject* child : controls->children()) {
    CWnd* wnd = AfxWindowOfWidget(child);
    if (!wnd) continue;
    // The first control is tested before WS_GROUP, so its own group bit does not end the group.
    if (wnd == first) {
      inside = true;
    } else if (inside && (wnd->GetStyle() & WS_GROUP)) {
      break;
    }
    if (!inside) continue;
    DWORD kind = wnd->GetStyle() & BS_TYPEMASK;
    auto* button = DYNAMIC_DOWNCAST(CButton, wnd);
    // Controls inside the group that are not radio buttons are skipped without ending it.
    if (button && (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON)) group.push_back(button);
  }
  if (exchange->m_bSaveAndValidate) {
    // -1 means no button is checked; when several are checked the last one wins.
    value = -1;
    for (size_t at = 0; at < group.size(); ++at) {
      if (group[at]->GetCheck() == BST_CHECKED) value = static_cast<int>(at);
    }
  } else {
    for (size_t at = 0; at < group.size(); ++at) {
      // A value outside the group, -1 included, unchecks every button.
      group[at]->SetCheck(static_cast<int>(at) == value ? BST_CHECKED : BST_UNCHECKED);
    }
  }
}

void DDX_Control(CDataExchange* exchange, int id, CWnd& control) {
  // A control object already attached is left alone, so repeated exchanges subclass only once.
  if (control.m_hWnd) return;
  CWnd* item = exchange->PrepareCtrl(id);
  // A missing ID leaves the control object unattached.
  if (item) control.SubclassWindow(item->m_hWnd);
}

void DDV_MinMaxFloat(CDataExchange* exchange, float const& value, float lowest, float highest) {
  // Checked only when saving; a NaN fails both comparisons and is rejected.
  if (!exchange->m_bSaveAndValidate || (value >= lowest && value <= highest)) return;
  CString text;
  // The bounds print with FLT_DIG significant digits; Fail then focuses the control last prepared,
  // so this must follow the DDX_Text of the same control.
  text.Format("Please enter a number between %.*g and %.*g.", FLT_DIG, static_cast<double>(lowest), FLT_DIG,
              static_cast<double>(highest));
  AfxMessageBox(text, MB_ICONEXCLAMATION);
  exchange->Fail();
}
