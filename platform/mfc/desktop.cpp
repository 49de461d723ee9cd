#include <QtCore/QDeadlineTimer>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMessageBox>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "afxdesktop.h"
#include "afxqt.h"
#include "waithook.h"

namespace {

// The desktop of the process, NULL when there is none.
std::atomic<CAfxDesktop*> g_desktop{nullptr};

std::atomic<DWORD> g_activity{0};

// Counts the user's input to any window of the application.
class CActivityWatcher : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        // A key held down repeats what it already said.
        if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) AfxNoteActivity();
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
        AfxNoteActivity();
        break;
      case QEvent::MouseMove:
        if (static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton) AfxNoteActivity();
        break;
      default:
        break;
    }
    return false;
  }
};

// The buttons of a box's type and the answer each gives, the default one
// (the answer of a box that nobody can answer) first.
struct SBoxChoice {
  QMessageBox::StandardButton button;
  int answer;
};

std::vector<SBoxChoice> BoxChoices(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
      return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_YESNOCANCEL:
      return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_RETRYCANCEL:
      return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
      return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    default:
      return {{QMessageBox::Ok, IDOK}};
  }
}

// A box that nobody can answer: its text goes to standard error, as without
// a desktop, and it gives its default answer.
int UnansweredBox(const std::string& text, const std::string& caption, UINT type) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return BoxChoices(type).front().answer;
}

// Shows a box on the desktop's thread, modal, over its owner or else over the
// main window; the answer of the button pressed. A box closed without a
// button (Escape) gives the last answer of a type with several.
int ShowBoxHere(HWND owner, const char* text, const char* caption, UINT type,
                const std::function<void(QMessageBox*)>& shown = nullptr) {
  CWnd* ownerWnd = owner ? CWnd::FromHandlePermanent(owner) : AfxGetMainWnd();
  QMessageBox box(ownerWnd && ownerWnd->GetWidget() ? ownerWnd->GetWidget()->window() : nullptr);
  box.setWindowTitle(AfxToQString(caption));
  box.setText(AfxToQString(text));
  switch (type & 0xF0u) {
    case MB_ICONSTOP:
      box.setIcon(QMessageBox::Critical);
      break;
    case MB_ICONQUESTION:
      box.setIcon(QMessageBox::Question);
      break;
    case MB_ICONWARNING:
      box.setIcon(QMessageBox::Warning);
      break;
    case MB_ICONINFORMATION:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      break;
  }
  const std::vector<SBoxChoice> choices = BoxChoices(type);
  QMessageBox::StandardButtons buttons;
  for (const SBoxChoice& choice : choices) buttons |= choice.button;
  box.setStandardButtons(buttons);
  if (shown) shown(&box);
  auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
  for (const SBoxChoice& choice : choices) {
    if (choice.button == pressed) return choice.answer;
  }
  return choices.back().answer;
}

// The boxes that other threads ask for while a desktop exists. Each asker
// waits until its box has its answer: the user's, or the default answer when
// nobody can give one (the desktop's thread is quitting, going, or waits for
// the asker, which waits for it).
class CBoxBroker {
 public:
  struct SRequest {
    DWORD asker;
    HWND owner;
    std::string text, caption;
    UINT type;
    std::optional<int> answer;  // under the broker's lock
    QPointer<QMessageBox> box;  // while shown; on the desktop's thread
  };

  // The desktop's object that runs the boxes on its thread; NULL when it goes.
  void SetDesktop(QObject* runner) {
    std::lock_guard guard(m_lock);
    m_runner = runner;
    if (!runner) AnswerLocked([](const SRequest&) { return true; });
  }

  int Ask(HWND owner, const char* text, const char* caption, UINT type) {
    auto request = std::make_shared<SRequest>(
        SRequest{GetCurrentThreadId(), owner, text ? text : "", caption ? caption : "", type, std::nullopt, {}});
    std::unique_lock guard(m_lock);
    if (!m_runner || WaitedForLocked(request->asker)) {
      guard.unlock();
      return UnansweredBox(request->text, request->caption, type);
    }
    m_pending.push_back(request);
    QMetaObject::invokeMethod(m_runner, [this, request] { Show(request); }, Qt::QueuedConnection);
    m_answered.wait(guard, [&] { return request->answer.has_value(); });
    return *request->answer;
  }

  // On the desktop's thread: a wait of it that blocks now depends on
  // holders (count 0: it has ended, having taken what it waited for, and
  // this allocates nothing and cannot throw).
  void DesktopWaits(const DWORD* holders, DWORD count) {
    std::lock_guard guard(m_lock);
    m_waitedFor.assign(holders, holders + count);
    if (count == 0) return;  // it waits for nobody: no box to answer
    AnswerLocked([this](const SRequest& request) { return WaitedForLocked(request.asker); });
  }

  // On the desktop's thread, as it quits: every box asked for so far.
  void AnswerAll() {
    std::lock_guard guard(m_lock);
    AnswerLocked([](const SRequest&) { return true; });
  }

 private:
  // On the desktop's thread.
  void Show(const std::shared_ptr<SRequest>& request) {
    {
      std::lock_guard guard(m_lock);
      if (request->answer) return;
    }
    const int answer = ShowBoxHere(request->owner, request->text.c_str(), request->caption.c_str(), request->type,
                                   [&](QMessageBox* box) {
                                     std::lock_guard guard(m_lock);
                                     request->box = box;
                                   });
    std::lock_guard guard(m_lock);
    request->box = nullptr;
    if (!request->answer) Finish(*request, answer);
  }

  // Only a wait for the asker itself (a lock it holds, or its end) keeps
  // the box from an answer; an event or a semaphore (holder 0) may be set by
  // any thread, and a wait on one that times out leaves the box to the user.
  bool WaitedForLocked(DWORD asker) const {
    return std::any_of(m_waitedFor.begin(), m_waitedFor.end(), [asker](DWORD holder) { return holder == asker; });
  }

  // Gives the default answer to the pending requests that which picks; a
  // box already shown closes when its thread comes back to it.
  void AnswerLocked(const std::function<bool(const SRequest&)>& which) {
    for (const std::shared_ptr<SRequest>& request : std::vector(m_pending)) {
      if (!which(*request)) continue;
      Finish(*request, UnansweredBox(request->text, request->caption, request->type));
      if (QMessageBox* box = request->box.data())
        QMetaObject::invokeMethod(box, [box] { box->done(QMessageBox::NoButton); }, Qt::QueuedConnection);
    }
  }

  void Finish(SRequest& request, int answer) {
    request.answer = answer;
    std::erase_if(m_pending, [&](const std::shared_ptr<SRequest>& pending) { return pending.get() == &request; });
    m_answered.notify_all();
  }

  std::mutex m_lock;
  std::condition_variable m_answered;
  QObject* m_runner = nullptr;
  std::vector<std::shared_ptr<SRequest>> m_pending;
  std::vector<DWORD> m_waitedFor;  // what the desktop's thread's blocking wait depends on
};

// Lives as long as the process: threads may still ask for boxes during exit.
CBoxBroker& TheBoxBroker() {
  static CBoxBroker* broker = new CBoxBroker;
  return *broker;
}

}  // namespace

struct CAfxDesktop::Impl {
  std::unique_ptr<QApplication> app;
  CActivityWatcher activity;
  QObject pump;
  std::atomic<bool> pumpScheduled{false};
  std::atomic<bool> tickScheduled{false};
  QTimer frameTimer;
  std::function<bool()> tick;
  int intervalMs = 16, idleMs = 200;
  DWORD thread = 0;
  MessageBoxHandler previousHandler = nullptr;
  bool showBoxes = false;
};

CAfxDesktop::CAfxDesktop(int& argc, char** argv, bool showMessageBoxes) : m_impl(std::make_unique<Impl>()) {
  m_impl->app = std::make_unique<QApplication>(argc, argv);
  m_impl->app->installEventFilter(&m_impl->activity);
  m_impl->thread = GetCurrentThreadId();
  // The screen's size, for those that ask the system for it (the device's
  // display mode).
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    SetScreenMetrics(screen->size().width(), screen->size().height());
  }
  m_impl->showBoxes = showMessageBoxes;
  g_desktop = this;
  SetMessageArrivalHook(
      m_impl->thread,
      [](DWORD, void* context) {
        auto* impl = static_cast<Impl*>(context);
        if (impl->pumpScheduled.exchange(true)) return;
        QMetaObject::invokeMethod(&impl->pump, [impl] {
          impl->pumpScheduled = false;
          if (CAfxDesktop* desktop = g_desktop.load()) desktop->PumpMessages();
        }, Qt::QueuedConnection);
      },
      m_impl.get());
  TheBoxBroker().SetDesktop(&m_impl->pump);
  win32::SetBlockingWaitHook(
      m_impl->thread,
      [](const DWORD* holders, DWORD count, void*) { TheBoxBroker().DesktopWaits(holders, count); }, nullptr);
  if (showMessageBoxes) m_impl->previousHandler = SetMessageBoxHandler(ShowMessageBox);
  QObject::connect(&m_impl->frameTimer, &QTimer::timeout, [this] { Tick(); });
  // Messages posted before the desktop existed.
  QMetaObject::invokeMethod(&m_impl->pump, [this] { PumpMessages(); }, Qt::QueuedConnection);
}

CAfxDesktop::~CAfxDesktop() {
  m_impl->frameTimer.stop();
  m_impl->app->removeEventFilter(&m_impl->activity);
  SetMessageArrivalHook(m_impl->thread, nullptr, nullptr);
  if (m_impl->showBoxes) SetMessageBoxHandler(m_impl->previousHandler);
  win32::SetBlockingWaitHook(m_impl->thread, nullptr, nullptr);
  TheBoxBroker().SetDesktop(nullptr);
  g_desktop = nullptr;
  SetScreenMetrics(0, 0);
  m_impl->app.reset();
}

int CAfxDesktop::ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  if (AfxDesktopActive()) return ShowBoxHere(owner, text, caption, type);
  return TheBoxBroker().Ask(owner, text, caption, type);
}

void CAfxDesktop::PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // The boxes that jobs asked for take their default answers: nobody
      // will see them.
      TheBoxBroker().AnswerAll();
      QCoreApplication::exit(static_cast<int>(msg.wParam));
      return;
    }
    AfxNoteActivity();
    if (msg.hwnd) {
      DispatchMessageA(&msg);
    } else if (CWinThread* thread = AfxGetThread()) {
      thread->PreTranslateMessage(&msg);
    }
  }
}

int CAfxDesktop::Run() {
  PumpMessages();
  return QApplication::exec();
}

void CAfxDesktop::SetFrameTick(std::function<bool()> tick, int intervalMs, int idleMs) {
  m_impl->tick = std::move(tick);
  m_impl->intervalMs = intervalMs;
  m_impl->idleMs = idleMs;
  m_impl->frameTimer.start(intervalMs);
}

void CAfxDesktop::Tick() {
  Impl* impl = m_impl.get();
  bool moving = impl->tick && impl->tick();
  int wanted = moving ? impl->intervalMs : impl->idleMs;
  if (impl->frameTimer.interval() != wanted) impl->frameTimer.setInterval(wanted);
  if (CWinApp* app = AfxGetApp()) app->OnIdle(0);
}

void CAfxDesktop::RequestFrameTick() {
  if (m_impl->tickScheduled.exchange(true)) return;
  QMetaObject::invokeMethod(&m_impl->pump, [this] {
    m_impl->tickScheduled = false;
    Tick();
  }, Qt::QueuedConnection);
}

bool CAfxDesktop::WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    PumpMessages();
  }
  return true;
}

bool CAfxDesktop::ShowNow(CWnd* window, int timeoutMs) {
  QWidget* top = window && window->GetWidget() ? window->GetWidget()->window() : nullptr;
  if (!top || !top->isVisible()) return false;
  const bool shown = WaitFor(
      [top] {
        const QWindow* handle = top->windowHandle();
        return handle && handle->isExposed();
      },
      timeoutMs);
  QCoreApplication::processEvents();
  return shown;
}

bool CAfxDesktop::SaveWindowPicture(CWnd* window, LPCSTR path) {
  if (!window || !window->GetWidget() || !path) return false;
  return window->GetWidget()->window()->grab().save(QString::fromLocal8Bit(path), "PNG");
}

namespace {

// Counts the layout requests that reach any object while it is installed.
class LayoutRequestCounter : public QObject {
 public:
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) ++count;
    return false;
  }
};

}  // namespace

void CAfxDesktop::SettleLayouts() {
  if (!AfxDesktopActive()) return;
  // A layout request handled here posts one to the parent (a splitter that
  // recomputes its limits from its panes', say), and Qt delivers a request
  // posted during a round only in the next one: rounds go on until one
  // delivers none (a round per level of nesting; the bound only stops
  // widgets that would ask for ever). A nested splitter whose panes came
  // after it was first laid out otherwise leaves its parent's height capped
  // at a handle's.
  constexpr int kMostRounds = 64;
  LayoutRequestCounter counter;
  QCoreApplication::instance()->installEventFilter(&counter);
  for (int round = 0; round < kMostRounds; ++round) {
    counter.count = 0;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (counter.count == 0) break;
  }
  QCoreApplication::instance()->removeEventFilter(&counter);
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    QList<QMainWindow*> frames = top->findChildren<QMainWindow*>();
    if (auto* frame = qobject_cast<QMainWindow*>(top)) frames.prepend(frame);
    for (QMainWindow* frame : frames)
      if (frame->isVisible() && frame->layout() != nullptr) {
        frame->layout()->invalidate();
        frame->layout()->activate();
      }
  }
}

bool CAfxDesktop::SetWindowIcon(LPCSTR pictureFile) {
  if (!AfxDesktopActive() || !pictureFile) return false;
  // The program's own paths may separate their folders with backslashes.
  const QIcon icon(AfxToQString(pictureFile).replace(QLatin1Char('\\'), QLatin1Char('/')));
  if (icon.isNull() || icon.availableSizes().isEmpty()) return false;
  QApplication::setWindowIcon(icon);
  return true;
}

HMONITOR MonitorFromWindow(HWND handle, DWORD flags) {
  if (!AfxDesktopActive()) return nullptr;
  CWnd* window = handle ? CWnd::FromHandlePermanent(handle) : nullptr;
  QWidget* widget = window ? window->GetWidget() : nullptr;
  // A window not shown yet stands on the screen it will be shown on.
  QScreen* screen = widget ? widget->window()->screen() : nullptr;
  if (!screen && flags != MONITOR_DEFAULTTONULL) screen = QGuiApplication::primaryScreen();
  return reinterpret_cast<HMONITOR>(screen);
}

BOOL GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info) {
  if (!monitor || !info || info->cbSize != sizeof(MONITORINFO) || !AfxDesktopActive()) return FALSE;
  for (QScreen* screen : QGuiApplication::screens()) {
    if (reinterpret_cast<HMONITOR>(screen) != monitor) continue;
    const auto rectOf = [](const QRect& area) {
      return RECT{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
    };
    info->rcMonitor = rectOf(screen->geometry());
    info->rcWork = rectOf(screen->availableGeometry());
    info->dwFlags = screen == QGuiApplication::primaryScreen() ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
  }
  return FALSE;
}

bool CAfxDesktop::HasDisplay() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (display && *display) || (wayland && *wayland);
}

namespace {

// The widget that shows pictures: the last one given, scaled to the widget.
class CPictureSurface : public QObject {
 public:
  explicit CPictureSurface(QWidget* widget) : QObject(widget), m_widget(widget) {
    widget->setAttribute(Qt::WA_OpaquePaintEvent);
    widget->installEventFilter(this);
  }
  void Show(QImage image) {
    m_image = std::move(image);
    m_widget->update();
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_widget && event->type() == QEvent::Paint && !m_image.isNull()) {
      QPainter painter(m_widget);
      painter.drawImage(m_widget->rect(), m_image);
      return true;
    }
    return false;
  }

 private:
  QWidget* m_widget;
  QImage m_image;
};

}  // namespace

DWORD AfxGetActivityCount() { return g_activity.load(); }

void AfxNoteActivity() { ++g_activity; }

void AfxRequestFrameTick() {
  if (CAfxDesktop* desktop = g_desktop.load()) desktop->RequestFrameTick();
}

void AfxShowPicture(CWnd* window, const BYTE* rgba, UINT width, UINT height, UINT pitch) {
  QWidget* widget = window ? window->GetWidget() : nullptr;
  if (!widget || !rgba || width == 0 || height == 0 || !AfxDesktopActive()) return;
  QImage image(rgba, static_cast<int>(width), static_cast<int>(height), static_cast<qsizetype>(pitch),
               QImage::Format_RGBX8888);
  auto* surface = widget->findChild<QObject*>("AfxPictureSurface", Qt::FindDirectChildrenOnly);
  if (!surface) {
    surface = new CPictureSurface(widget);
    surface->setObjectName("AfxPictureSurface");
  }
  static_cast<CPictureSurface*>(surface)->Show(image.copy());
}
