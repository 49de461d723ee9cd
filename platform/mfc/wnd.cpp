/*
 * Maps framework window objects (CWnd) onto native window handles and, when a QApplication runs on
 * the calling thread, onto Qt widgets. CreateEx registers the class, builds the widget with an
 * AfxWidgetBridge event filter, then creates the native window. AfxWndProc attaches the object at
 * its first message through t_creating, routes each message through WindowProc, OnWndMsg and the
 * message maps, and detaches the object and destroys its widget at WM_NCDESTROY. The bridge turns
 * widget events (resize, move, close, keys, file drops, focus, activation) into sent or posted
 * window messages. A per-thread handle map and a shared parent-to-children map tie handles,
 * objects and child lists together, and SubclassWindow moves all of these links from one object to
 * another.
 */
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QCloseEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QAbstractScrollArea>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QMdiSubWindow>
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "afxqt.h"
#include "afxwindows.h"

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
ON_WM_CREATE()
ON_WM_CLOSE()
END_MESSAGE_MAP()

namespace {

// Class name used when PreCreateWindow leaves lpszClass null.
const char kFrameworkClass[] = "AfxWnd";

// Handle to object, per thread.
thread_local std::unordered_map<HWND, CWnd*> t_permanentMap;
// The object whose window the calling thread is creating: attached at its
// first message.
thread_local CWnd* t_creating = nullptr;

// Registers a class whose procedure is AfxWndProc. A class that is already registered counts as
// success, so every CreateEx with the same name can call this.
bool EnsureFrameworkClass(LPCSTR name) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = AfxWndProc;
  wc.lpszClassName = name;
  return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The children of each window, in creation order (main thread only).
std::unordered_map<const CWnd*, std::vector<CWnd*>>& Children() {
  // The map is allocated once and never freed, so CWnd destructors that run late, even during
  // static destruction, can still use it.
  static auto* children = new std::unordered_map<const CWnd*, std::vector<CWnd*>>;
  return *children;
}

// Walks up from the widget through its parents and returns the first object stored in an "afxWnd"
// property. Focus on an inner widget that a window created therefore maps to that window.
CWnd* WindowOfWidget(QWidget* widget) {
  for (; widget; widget = widget->parentWidget()) {
    QVariant wnd = widget->property("afxWnd");
    if (wnd.isValid()) return static_cast<CWnd*>(wnd.value<void*>());
  }
  return nullptr;
}

// The message each thread's window procedure is handling (for Default).
thread_local MSG t_current{};

}  // namespace

// Unlike WindowOfWidget, this looks only at the given object and not at its parents; a null object
// gives null.
CWnd* AfxWindowOfWidget(const QObject* widget) {
  QVariant wnd = widget ? widget->property("afxWnd") : QVariant();
  return wnd.isValid() ? static_cast<CWnd*>(wnd.value<void*>()) : nullptr;
}

// True only when the application object is a QApplication rather than a plain QCoreApplication,
// and the caller runs on its thread; widgets are built only then.
bool AfxDesktopActive() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && qobject_cast<QApplication*>(app) && QThread::currentThread() == app->thread();
}

QString AfxToQString(LPCSTR text) { return QString::fromLocal8Bit(text ? text : ""); }
CString AfxFromQString(const QString& text) { return CString(text.toLocal8Bit().constData()); }
// Tabs are removed, not expanded: "Open\tCtrl+O" becomes "OpenCtrl+O".
QString AfxMenuText(LPCSTR text) {
  QString result = AfxToQString(text);
  return result.replace('\t', QString());
}

// Arrow keys get their virtual-key codes. Any other Qt key is cut to its low 16 bits, so letters
// pass unchanged: Qt::Key_A (0x41) gives 0x41.
WPARAM AfxVirtualKeyOf(int key) {
  switch (key) {
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    default: return static_cast<WPARAM>(key & 0xFFFF);
  }
}

// Returning true swallows the event. Returning false lets the widget handle it as well, after the
// message has been sent.
bool AfxWidgetBridge::eventFilter(QObject* watched, QEvent* event) {
  CWnd* wnd = m_wnd;
  // Without a handle (before the first message attaches one, or after a detach) there is no window
  // to send to.
  if (!wnd->m_hWnd) return false;
  auto* widget = static_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::Resize:
      if (widget == wnd->m_pWidget) {
        QSize size = wnd->m_pWidget->size();
        ::MoveWindow(wnd->m_hWnd, 0, 0, size.width(), size.height(), FALSE);
        // The size is packed low word first: a 640 by 480 widget gives an lParam whose low word is
        // 640 and high word is 480.
        wnd->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(size.width(), size.height()));
      }
      break;
    case QEvent::Move:
      if (widget == wnd->m_pWidget) {
        QPoint at = wnd->m_pWidget->pos();
        wnd->SendMessage(WM_MOVE, 0, MAKELPARAM(at.x(), at.y()));
      }
      break;
    case QEvent::Close:
      // The window decides: WM_CLOSE destroys it or keeps it. It comes after
      // the event that asked for it (a click on the window's close button,
      // whose widget is still handling the click), so it is posted.
      event->ignore();
      wnd->PostMessage(WM_CLOSE);
      return true;
    case QEvent::KeyPress: {
      if (widget != wnd->m_pWidget) break;
      auto* key = static_cast<QKeyEvent*>(event);
      // The window and its parents may take the key first.
      MSG pressed{wnd->m_hWnd, WM_KEYDOWN, AfxVirtualKeyOf(key->key()), MAKELPARAM(key->isAutoRepeat() ? 2 : 1, 0), 0,
                  POINT{0, 0}};
      // The first window, from this one up through its parents, whose PreTranslateMessage returns
      // TRUE consumes the key, and the widget never sees it.
      for (CWnd* each = wnd; each; each = each->GetParent()) {
        if (each->PreTranslateMessage(&pressed)) return true;
      }
      // A single-line edit types through WM_CHAR, so that its window can
      // filter the characters; its default processing inserts them. The
      // editing keys (Delete, whose text is DEL, the arrows, Home, End)
      // are no characters: the edit does what they do.
      if (!wnd->IsKindOf(RUNTIME_CLASS(CEdit)) || (wnd->m_dwStyle & ES_MULTILINE)) break;
      UINT character = 0;
      if (key->key() == Qt::Key_Backspace) {
        // Backspace is sent as character 8 whatever modifiers are held.
        character = 8;
      } else if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        QByteArray text = key->text().toLocal8Bit();
        // Only a single byte of printable text passes. Empty text, multibyte local encodings,
        // control characters below 32 and DEL (127) go on to the widget's own handling.
        if (text.size() != 1 || static_cast<unsigned char>(text[0]) < 32 || text[0] == 127) break;
        character = static_cast<unsigned char>(text[0]);
      } else {
        break;
      }
      // The key is consumed here, so a window that handles WM_CHAR without calling Default drops
      // the character.
      wnd->SendMessage(WM_CHAR, character, MAKELPARAM(key->isAutoRepeat() ? 2 : 1, 0));
      return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
      // Local files, for a window that takes them.
      if (widget != wnd->m_pWidget || !widget->acceptDrops()) break;
      auto* drop = static_cast<QDropEvent*>(event);
      std::vector<std::string> paths;
      if (drop->mimeData()) {
        for (const QUrl& url : drop->mimeData()->urls()) {
          if (url.isLocalFile()) paths.push_back(url.toLocalFile().toLocal8Bit().toStdString());
        }
      }
      // Without local files, the drop is refused but still consumed, so the widget does not take
      // it either.
      if (paths.empty()) {
        drop->ignore();
        return true;
      }
      drop->acceptProposedAction();
      // Only the final Drop sends WM_DROPFILES; enter and move events are just accepted.
      if (event->type() == QEvent::Drop) wnd->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(AfxCreateDropFiles(paths)));
      return true;
    }
    case QEvent::FocusIn:
      // The focus and activation cases break rather than return, so the widget still gets these
      // events.
      wnd->SendMessage(WM_SETFOCUS);
      break;
    case QEvent::FocusOut:
      wnd->SendMessage(WM_KILLFOCUS);
      break;
    case QEvent::WindowActivate:
      // Only a top-level widget reports activation; activate events seen on a child widget are
      // ignored.
      if (widget->isWindow()) wnd->SendMessage(WM_ACTIVATE, WA_ACTIVE);
      break;
    case QEvent::WindowDeactivate:
      if (widget->isWindow()) wnd->SendMessage(WM_ACTIVATE, WA_INACTIVE);
      break;
    default:
      break;
  }
  return false;
}

// A handle that is not yet in the map is taken as the window of the object this thread is
// creating. That object is attached at this first message, so even messages sent from inside
// CreateWindowExA reach its WindowProc.
LRESULT AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandlePermanent(window);
  if (!wnd && t_creating) {
    wnd = t_creating;
    t_creating = nullptr;
    wnd->Attach(window);
  }
  // Handles without an object, including those of windows made by other threads, get default
  // handling.
  if (!wnd) return DefWindowProcA(window, message, wParam, lParam);
  // Saving and restoring t_current keeps Default working for the outer message when a handler
  // sends another message.
  MSG previous = t_current;
  t_current = MSG{window, message, wParam, lParam, 0, POINT{0, 0}};
  LRESULT result = wnd->WindowProc(message, wParam, lParam);
  t_current = previous;
  // After the last message the object loses its handle and its widget, and PostNcDestroy runs
  // last; nothing touches wnd after it.
  if (message == WM_NCDESTROY) {
    wnd->Detach();
    wnd->DestroyWidget();
    wnd->PostNcDestroy();
  }
  return result;
}

// An object that still owns a live handle detaches before destroying it, so the messages that
// destruction sends find no object and get default handling.
CWnd::~CWnd() {
  if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
    HWND window = m_hWnd;
    Detach();
    ::DestroyWindow(window);
  }
  DestroyWidget();
  // Removes itself from its parent's list and orphans its children, so neither side keeps a
  // pointer to a destroyed object.
  if (m_pParentWnd) std::erase(Children()[m_pParentWnd], this);
  for (CWnd* child : Children()[this]) child->m_pParentWnd = nullptr;
  Children().erase(this);
}

// The map's order is unspecified, so the handles are sorted to give a stable order.
std::vector<HWND> AfxGetThreadWindows() {
  std::vector<HWND> windows;
  for (const auto& entry : t_permanentMap) windows.push_back(entry.first);
  std::sort(windows.begin(), windows.end());
  return windows;
}

bool AfxModalWindowShown() { return QApplication::activeModalWidget() != nullptr; }

// Only the calling thread's map is searched.
CWnd* CWnd::FromHandlePermanent(HWND window) {
  auto found = t_permanentMap.find(window);
  return found == t_permanentMap.end() ? nullptr : found->second;
}

// Fails for a null handle, for an object that already holds a handle, and for a handle that
// another object owns; an entry is never overwritten.
BOOL CWnd::Attach(HWND window) {
  if (!window || m_hWnd || FromHandlePermanent(window)) return FALSE;
  m_hWnd = window;
  t_permanentMap[window] = this;
  return TRUE;
}

// The map entry is erased only if it points to this object, so a stale object cannot remove
// another object's entry. The returned handle may be null.
HWND CWnd::Detach() {
  HWND window = m_hWnd;
  if (window && FromHandlePermanent(window) == this) t_permanentMap.erase(window);
  m_hWnd = nullptr;
  return window;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, LPVOID parameter) {
  // An object creates its window only once; a second call fails.
  if (m_hWnd) return FALSE;
  // The fields follow the CREATESTRUCT order, in which the height comes before the width and y
  // before x. PreCreateWindow may change any of them.
  CREATESTRUCT create{parameter, AfxGetInstanceHandle(), menu, parent, height, width, y, x, static_cast<LONG>(style),
                      windowName, className, exStyle};
  if (!PreCreateWindow(create)) return FALSE;
  className = create.lpszClass ? create.lpszClass : kFrameworkClass;
  if (!EnsureFrameworkClass(className)) return FALSE;
  m_dwStyle = static_cast<DWORD>(create.style);
  m_pParentWnd = FromHandlePermanent(parent);
  // For a child, the menu argument carries the control ID: Create with id 1001 passes an HMENU of
  // 1001, and m_nID becomes 1001.
  if (m_dwStyle & WS_CHILD) m_nID = static_cast<UINT>(reinterpret_cast<UINT_PTR>(menu));
  // The child link is made before the native window exists, and it is removed again if creation
  // fails.
  if (m_pParentWnd) Children()[m_pParentWnd].push_back(this);
  if (AfxDesktopActive()) {
    // A child's widget goes under the container its parent supplies; a top-level window's widget
    // gets no parent.
    QWidget* parentWidget = m_pParentWnd ? m_pParentWnd->GetChildParentWidget() : nullptr;
    m_pWidget = CreateWidget(parentWidget);
    if (m_pWidget) {
      // AfxWindowOfWidget and WindowOfWidget find the object from a widget through this property.
      m_pWidget->setProperty("afxWnd", QVariant::fromValue(static_cast<void*>(this)));
      auto* bridge = new AfxWidgetBridge(this);
      m_pBridge = bridge;
      m_pWidget->installEventFilter(bridge);
      // A top-level window shows its name as its title. A child gets it through SetWindowText,
      // which puts it in the control's text property.
      if (create.lpszName && !(m_dwStyle & WS_CHILD)) m_pWidget->setWindowTitle(AfxToQString(create.lpszName));
      if (create.lpszName && (m_dwStyle & WS_CHILD)) SetWindowText(create.lpszName);
      // The geometry is set only when both sizes are positive; otherwise the widget keeps its
      // default size.
      if (create.cx > 0 && create.cy > 0) m_pWidget->setGeometry(create.x, create.y, create.cx, create.cy);
      if (m_pParentWnd) m_pParentWnd->AddChildWidget(this);
    }
  }
  // t_creating is set only around CreateWindowExA. AfxWndProc clears it at the first message, and
  // the next line clears it if no message arrived.
  t_creating = this;
  HWND window = CreateWindowExA(create.dwExStyle, className, create.lpszName, m_dwStyle, create.x, create.y,
                                create.cx, create.cy, parent, menu, AfxGetInstanceHandle(), parameter);
  t_creating = nullptr;
  if (window && !m_hWnd) Attach(window);  // a class of someone else's procedure
  // On failure the widget and the child link are undone and the handle stays null, so CreateEx can
  // be called again.
  if (!window) {
    DestroyWidget();
    if (m_pParentWnd) std::erase(Children()[m_pParentWnd], this);
    m_pParentWnd = nullptr;
    return FALSE;
  }
  if (m_pWidget) {
    // The native window takes the widget's actual size, which differs from the requested one when
    // cx or cy was not positive.
    QSize size = m_pWidget->size();
    ::MoveWindow(m_hWnd, 0, 0, size.width(), size.height(), FALSE);
    // A child without WS_VISIBLE stays hidden, also once its parent is shown
    // (Qt shows a child that was not hidden itself with its parent).
    if (m_dwStyle & WS_CHILD) m_pWidget->setVisible((m_dwStyle & WS_VISIBLE) != 0);
  }
  return TRUE;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id, LPVOID parameter) {
  // A RECT of {10, 20, 110, 70} gives x 10, y 20, width 100 and height 50. The ID travels as the
  // menu handle.
  return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), parameter);
}

BOOL CWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  void* context) {
  // WS_CHILD is always added, so Create always makes a child window.
  return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, context);
}

// A plain QWidget by default; the widget that subclasses return here is what the bridge watches.
QWidget* CWnd::CreateWidget(QWidget* parent) { return new QWidget(parent); }

void CWnd::AddChildWidget(CWnd*) {}

// Timers are deleted first, even when there is no widget. The widget is unmarked and unhooked
// before it is deleted, so events raised while it is hidden and destroyed do not reach the object.
void CWnd::DestroyWidget() {
  for (auto& timer : m_timers) delete static_cast<QTimer*>(timer.second);
  m_timers.clear();
  if (!m_pWidget) return;
  QWidget* widget = m_pWidget;
  m_pWidget = nullptr;
  widget->setProperty("afxWnd", QVariant());
  widget->removeEventFilter(m_pBridge);
  // The bridge is also removed from an enclosing MDI sub-window, where it may be installed as
  // well.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(widget->parentWidget())) sub->removeEventFilter(m_pBridge);
  delete m_pBridge;
  m_pBridge = nullptr;
  // Inside an MDI sub-window, the sub-window is hidden and deleted, taking the widget with it.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(widget->parentWidget())) widget = sub;
  widget->hide();
  delete widget;
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  // Children first, as their parent's widget takes theirs along.
  std::vector<CWnd*> children = Children()[this];
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if ((*it)->m_hWnd) (*it)->DestroyWindow();
  }
  return ::DestroyWindow(m_hWnd);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

// Messages that no map entry handles fall back to default processing.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // The result of WM_COMMAND is always 0; the return value tells whether a command handler took
  // it.
  if (message == WM_COMMAND) {
    if (result) *result = 0;
    return OnCommand(wParam, lParam);
  }
  if (message == WM_NOTIFY) {
    LRESULT answer = 0;
    BOOL handled = OnNotify(wParam, lParam, &answer);
    if (result) *result = answer;
    return handled;
  }
  return DispatchWindowMessage(message, wParam, lParam, result);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) {
  // The low word is the ID and the high word the notification code: a wParam of 0x00010064 gives
  // ID 100 and code 1.
  return OnCmdMsg(LOWORD(wParam), HIWORD(wParam), nullptr, nullptr);
}

BOOL CWnd::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
  return CCmdTarget::OnCmdMsg(id, code, extra, handlerInfo);
}

int CWnd::OnCreate(LPCREATESTRUCT) { return 0; }

// Closing destroys the window by default; a class that overrides OnClose can keep it.
void CWnd::OnClose() { DestroyWindow(); }

CFrameWnd* CWnd::GetParentFrame() const {
  // The search starts at the parent, so a frame never returns itself.
  for (CWnd* parent = m_pParentWnd; parent; parent = parent->m_pParentWnd) {
    if (auto* frame = DYNAMIC_DOWNCAST(CFrameWnd, parent)) return frame;
  }
  return nullptr;
}

// Only direct children are searched, and the first match in creation order wins.
CWnd* CWnd::GetDlgItem(int id) const {
  auto found = Children().find(this);
  if (found == Children().end()) return nullptr;
  for (CWnd* child : found->second) {
    if (child->GetDlgCtrlID() == id) return child;
  }
  return nullptr;
}

void CWnd::SetWindowText(LPCSTR text) {
  if (!m_pWidget) return;
  // For a top-level or MDI-embedded widget, the title goes on the visible window (the sub-window,
  // if any) and on the widget itself.
  if (m_pWidget->isWindow() || qobject_cast<QMdiSubWindow*>(m_pWidget->parentWidget())) {
    QWidget* window = m_pWidget->parentWidget() && qobject_cast<QMdiSubWindow*>(m_pWidget->parentWidget())
                          ? m_pWidget->parentWidget()
                          : m_pWidget;
    window->setWindowTitle(AfxToQString(text));
    m_pWidget->setWindowTitle(AfxToQString(text));
    return;
  }
  // The property is chosen in this order: plainText, then title, then text. Property text has its
  // tabs removed; a widget with none of these gets the window title.
  QByteArray name = "text";
  if (m_pWidget->metaObject()->indexOfProperty("plainText") >= 0) name = "plainText";
  else if (m_pWidget->metaObject()->indexOfProperty("title") >= 0) name = "title";
  if (m_pWidget->metaObject()->indexOfProperty(name) >= 0) {
    m_pWidget->setProperty(name, AfxMenuText(text));
  } else {
    m_pWidget->setWindowTitle(AfxToQString(text));
  }
}

CString CWnd::GetWindowTextString() const {
  if (!m_pWidget) return CString();
  // The first existing property in this order is read; the order differs from SetWindowText's,
  // since text comes before title here.
  for (const char* name : {"plainText", "text", "title", "currentText"}) {
    if (m_pWidget->metaObject()->indexOfProperty(name) >= 0) {
      return AfxFromQString(m_pWidget->property(name).toString());
    }
  }
  return AfxFromQString(m_pWidget->windowTitle());
}

void CWnd::GetWindowText(CString& text) const { text = GetWindowTextString(); }

// The result is the widget's earlier visibility, not the sub-window's. Any command other than
// SW_HIDE and SW_SHOWMAXIMIZED shows the window normally.
BOOL CWnd::ShowWindow(int command) {
  if (!m_pWidget) return FALSE;
  BOOL wasVisible = m_pWidget->isVisible();
  QWidget* widget = m_pWidget;
  if (auto* sub = qobject_cast<QMdiSubWindow*>(widget->parentWidget())) widget = sub;
  switch (command) {
    case SW_HIDE:
      widget->hide();
      break;
    case SW_SHOWMAXIMIZED:
      widget->showMaximized();
      break;
    default:
      widget->show();
      break;
  }
  return wasVisible;
}

BOOL CWnd::IsWindowVisible() const { return m_pWidget && m_pWidget->isVisible(); }

BOOL CWnd::IsZoomed() const {
  if (!m_pWidget) return FALSE;
  if (auto* sub = qobject_cast<QMdiSubWindow*>(m_pWidget->parentWidget())) return sub->isMaximized();
  return m_pWidget->isMaximized();
}

BOOL CWnd::EnableWindow(BOOL enable) {
  if (!m_pWidget) return FALSE;
  // Returns TRUE when the window was disabled before the call.
  BOOL wasDisabled = !m_pWidget->isEnabled();
  m_pWidget->setEnabled(enable != FALSE);
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return m_pWidget && m_pWidget->isEnabled(); }

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

void CWnd::DragAcceptFiles(BOOL accept) {
  if (m_pWidget) m_pWidget->setAcceptDrops(accept != FALSE);
}

// The widget takes precedence, and repaint is ignored for it; the resize event the bridge sees
// then resizes the native window and sends WM_SIZE.
void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  if (m_pWidget) {
    m_pWidget->setGeometry(x, y, width, height);
  } else if (m_hWnd) {
    ::MoveWindow(m_hWnd, x, y, width, height, repaint);
  }
}

void CWnd::MoveWindow(const RECT* rect, BOOL repaint) {
  MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

// With neither widget nor handle, or when GetClientRect fails, the result is an empty rectangle.
void CWnd::GetClientRect(LPRECT rect) const {
  if (m_pWidget) {
    *rect = RECT{0, 0, m_pWidget->width(), m_pWidget->height()};
  } else if (!m_hWnd || !::GetClientRect(m_hWnd, rect)) {
    *rect = RECT{0, 0, 0, 0};
  }
}

// Without a widget the client rectangle is returned, at the origin rather than in screen
// coordinates.
void CWnd::GetWindowRect(LPRECT rect) const {
  if (!m_pWidget) {
    GetClientRect(rect);
    return;
  }
  QPoint at = m_pWidget->mapToGlobal(QPoint(0, 0));
  *rect = RECT{at.x(), at.y(), at.x() + m_pWidget->width(), at.y() + m_pWidget->height()};
}

void CWnd::ScreenToClient(LPPOINT point) const {
  // Without a widget the point is left unchanged; the same holds in ClientToScreen.
  if (!m_pWidget) return;
  QPoint at = m_pWidget->mapFromGlobal(QPoint(point->x, point->y));
  *point = POINT{at.x(), at.y()};
}

void CWnd::ClientToScreen(LPPOINT point) const {
  if (!m_pWidget) return;
  QPoint at = m_pWidget->mapToGlobal(QPoint(point->x, point->y));
  *point = POINT{at.x(), at.y()};
}

CWnd* CWnd::SetFocus() {
  CWnd* previous = GetFocus();
  if (m_pWidget) m_pWidget->setFocus(Qt::OtherFocusReason);
  return previous;
}

CWnd* CWnd::GetFocus() {
  // Null off the GUI thread; otherwise the window that owns the focus widget or one of its
  // ancestors.
  if (!AfxDesktopActive()) return nullptr;
  return WindowOfWidget(QApplication::focusWidget());
}

// The erase flag is ignored. update only schedules a paint, while UpdateWindow repaints at once.
void CWnd::Invalidate(BOOL) {
  if (m_pWidget) m_pWidget->update();
}

void CWnd::UpdateWindow() {
  if (m_pWidget) m_pWidget->repaint();
}

void CWnd::SetRedraw(BOOL redraw) {
  if (m_pWidget) m_pWidget->setUpdatesEnabled(redraw != FALSE);
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void*) {
  // Needs both a widget and a handle and returns 0 without them. Setting an ID again replaces its
  // timer, and an elapse of 0 becomes 1 ms.
  if (!m_pWidget || !m_hWnd) return 0;
  KillTimer(id);
  auto* timer = new QTimer(m_pWidget);
  timer->setInterval(static_cast<int>(std::max<UINT>(elapse, 1)));
  HWND window = m_hWnd;
  // The lambda captures the handle, not the object, so each tick goes through the window procedure
  // as WM_TIMER with the ID in wParam.
  QObject::connect(timer, &QTimer::timeout, [window, id] { ::SendMessageA(window, WM_TIMER, id, 0); });
  timer->start();
  m_timers.emplace_back(id, timer);
  return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
  auto found = std::find_if(m_timers.begin(), m_timers.end(), [id](const auto& timer) { return timer.first == id; });
  // Returns FALSE for an ID that has no timer.
  if (found == m_timers.end()) return FALSE;
  delete static_cast<QTimer*>(found->second);
  m_timers.erase(found);
  return TRUE;
}

namespace {
// Only scroll areas have bars, and only SB_HORZ and SB_VERT are known, so other widgets read
// position 0 and ignore SetScrollPos.
QScrollBar* ScrollBarOf(QWidget* widget, int bar) {
  auto* area = qobject_cast<QAbstractScrollArea*>(widget);
  if (!area) return nullptr;
  return bar == SB_HORZ ? area->horizontalScrollBar() : bar == SB_VERT ? area->verticalScrollBar() : nullptr;
}
}  // namespace

int CWnd::GetScrollPos(int bar) const {
  QScrollBar* scroll = ScrollBarOf(m_pWidget, bar);
  return scroll ? scroll->value() : 0;
}

int CWnd::SetScrollPos(int bar, int position, BOOL) {
  QScrollBar* scroll = ScrollBarOf(m_pWidget, bar);
  if (!scroll) return 0;
  int previous = scroll->value();
  scroll->setValue(position);
  return previous;
}

LRESULT CWnd::Default() {
  // Default only replays the message this thread is handling for this same window; called from
  // anywhere else it returns 0.
  if (t_current.hwnd != m_hWnd) return 0;
  return DefWindowProc(t_current.message, t_current.wParam, t_current.lParam);
}

// Searches this class's map, then each base map. The first entry for WM_NOTIFY with the notify
// signature, the same code and idFrom within nID to nLastID handles it; an entry for IDs 100 to
// 105 takes idFrom 103. The handler gets the header and the result pointer.
BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (!header) return FALSE;
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->nSig != AfxSig_end; ++entry) {
      if (entry->nMessage != WM_NOTIFY || entry->nSig != AfxSig_notify || entry->nCode != header->code) continue;
      if (header->idFrom < entry->nID || header->idFrom > entry->nLastID) continue;
      entry->pfn(this, reinterpret_cast<WPARAM>(header), reinterpret_cast<LPARAM>(result));
      return TRUE;
    }
  }
  return FALSE;
}

BOOL CWnd::SubclassWindow(HWND window) {
  // Fails without a handle, when this object already holds one, or when it owns the given handle
  // itself.
  if (m_hWnd || !window) return FALSE;
  CWnd* old = FromHandlePermanent(window);
  if (old == this) return FALSE;
  // A handle that no object owns is just attached.
  if (!old) return Attach(window);
  // This object takes the place of the old one: handle, widget, parent and
  // children.
  m_pWidget = old->m_pWidget;
  m_pBridge = old->m_pBridge;
  m_pParentWnd = old->m_pParentWnd;
  m_nID = old->m_nID;
  m_dwStyle = old->m_dwStyle;
  m_pMenu = old->m_pMenu;
  m_timers.swap(old->m_timers);
  old->m_pWidget = nullptr;
  old->m_pBridge = nullptr;
  old->m_pMenu = nullptr;
  // The property and the bridge are pointed at the new object, so widget events now reach it.
  if (m_pWidget) m_pWidget->setProperty("afxWnd", QVariant::fromValue(static_cast<void*>(this)));
  if (m_pBridge) static_cast<AfxWidgetBridge*>(m_pBridge)->SetWnd(this);
  // The new object takes the old one's slot in the parent's list, keeping its position for
  // GetDlgItem.
  if (m_pParentWnd) std::replace(Children()[m_pParentWnd].begin(), Children()[m_pParentWnd].end(), old, this);
  auto found = Children().find(old);
  if (found != Children().end()) {
    std::vector<CWnd*> children = std::move(found->second);
    Children().erase(found);
    for (CWnd* child : children) child->m_pParentWnd = this;
    Children()[this] = std::move(children);
  }
  // The old object loses its parent and handle first, so if it is deleted its destructor leaves
  // the lists and the native window alone.
  old->m_pParentWnd = nullptr;
  old->Detach();
  Attach(window);
  if (old->m_bAutoDelete) delete old;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  // The child is found by ID under the parent; the call fails when there is none or when it is
  // this object.
  CWnd* item = parent ? parent->GetDlgItem(static_cast<int>(id)) : nullptr;
  return item && item != this ? SubclassWindow(item->m_hWnd) : FALSE;
}

void CWnd::SetDlgItemText(int id, LPCSTR text) {
  if (CWnd* item = GetDlgItem(id)) item->SetWindowText(text);
}

CString CWnd::GetDlgItemText(int id) const {
  CWnd* item = GetDlgItem(id);
  return item ? item->GetWindowTextString() : CString();
}

void CWnd::CheckDlgButton(int id, UINT check) {
  if (auto* button = DYNAMIC_DOWNCAST(CButton, GetDlgItem(id))) button->SetCheck(static_cast<int>(check));
}

UINT CWnd::IsDlgButtonChecked(int id) const {
  auto* button = DYNAMIC_DOWNCAST(CButton, GetDlgItem(id));
  return button ? static_cast<UINT>(button->GetCheck()) : 0;
}

void CWnd::CheckRadioButton(int first, int last, int check) {
  // IDs in the range with no item are skipped: for 100 to 102 with check 101, 101 is checked and
  // the others cleared.
  for (int id = first; id <= last; ++id) {
    if (GetDlgItem(id)) CheckDlgButton(id, id == check ? BST_CHECKED : BST_UNCHECKED);
  }
}

int CWnd::GetCheckedRadioButton(int first, int last) const {
  // Returns the first checked ID in the range, or 0 if none is checked.
  for (int id = first; id <= last; ++id) {
    if (IsDlgButtonChecked(id) == BST_CHECKED) return id;
  }
  return 0;
}
