// Per-thread message queues and the window registry.
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "kernelobj.h"
#include "sanitizer_sync.h"

namespace win32 {

namespace {

// A posted message and its hand-over from the poster to the receiver.
struct Posted {
  // The message as posted; TakeLocked copies it out to the caller.
  MSG msg;
  // Released by the poster once the entry is queued and acquired by the receiver when it takes or
  // peeks the message, so what the poster wrote before posting is ordered before what the receiver
  // does with it.
  sanitizer::HandOver handOver;
};

// One thread's message queue, kept by thread id in the registry and made on first use; all its
// fields are read and changed under the registry lock.
struct Queue {
  // Notified on each post and on PostQuitMessage; GetMessageA waits on it holding the registry
  // lock, so each wake is followed by a fresh scan of the queue.
  std::condition_variable arrived;
  std::deque<Posted> posted;
  // A pending WM_QUIT kept apart from the posted messages, so it is handed out only once no posted
  // message matches; a second PostQuitMessage before it is taken only replaces quitCode.
  bool quit = false;
  int quitCode = 0;
  // Called with hookContext while the registry lock is held, after each post or quit for this
  // thread, so it must not call the functions here that take that lock.
  MessageArrivalHook hook = nullptr;
  void* hookContext = nullptr;
};

// A window as the registry knows it; owner is the creating thread, the only one that may destroy
// it, send to it or dispatch to it.
struct Window {
  HWND handle;
  DWORD owner;
  WNDPROC procedure;
  LONG_PTR userData = 0;
  // Set while DestroyWindow runs WM_DESTROY and WM_NCDESTROY: IsWindow then reports FALSE,
  // PostMessageA and a second DestroyWindow fail, while the other lookups still find the window
  // until it is erased.
  bool destroying = false;
  // Never negative: CreateWindowExA and MoveWindow store 0 for a size of 0 or less.
  int width = 0, height = 0;  // of the client area
};

// All windowing state of the process, behind one mutex.
struct Registry {
  std::mutex lock;
  std::unordered_map<DWORD, std::shared_ptr<Queue>> queues;
  std::unordered_map<HWND, std::shared_ptr<Window>> windows;
  // Keyed by class name; the std::string key owns the name, so the stored WNDCLASSA need not point
  // at the caller's text.
  std::map<std::string, WNDCLASSA> classes;
  // Each window's handle is this counter shifted left by 4, so the first is 0x10 and the second
  // 0x20, never null and never kThreadMessagesOnly.
  std::uintptr_t nextWindow = 1;
};

// Made once and never deleted, so it stays usable by threads that still call in while static
// objects are destroyed at exit.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

// Under the registry lock.
Queue& QueueOfLocked(Registry& registry, DWORD thread) {
  // operator[] inserts an empty pointer for a thread not seen before, which the next line fills,
  // so the caller always gets a queue.
  auto& queue = registry.queues[thread];
  if (!queue) queue = std::make_shared<Queue>();
  return *queue;
}

// Hands out a shared_ptr, so a caller that drops the lock (DestroyWindow) keeps the window alive
// after it has been erased.
std::shared_ptr<Window> FindWindowLocked(Registry& registry, HWND handle) {
  auto found = registry.windows.find(handle);
  return found == registry.windows.end() ? nullptr : found->second;
}

// As a filter, the handle -1 admits only messages with no window: those of PostThreadMessageA and
// WM_QUIT.
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

bool Matches(const MSG& msg, HWND window, UINT first, UINT last) {
  // With kThreadMessagesOnly only a null hwnd passes, with a null filter everything passes,
  // otherwise only that exact window; a range of 0 to 0 admits every message, any other range is
  // inclusive at both ends, and first above last admits none.
  if (window == kThreadMessagesOnly ? msg.hwnd != nullptr : (window && msg.hwnd != window)) return false;
  return (first == 0 && last == 0) || (msg.message >= first && msg.message <= last);
}

// WM_QUIT has no window, so it passes only a null or thread-only filter whose range includes it.
bool QuitAdmitted(HWND window, UINT first, UINT last) {
  return (!window || window == kThreadMessagesOnly) &&
         ((first == 0 && last == 0) || (WM_QUIT >= first && WM_QUIT <= last));
}

// Under the registry lock: takes (or, without remove, copies) the first
// matching message of the calling thread's queue.
bool TakeLocked(Queue& queue, LPMSG msg, HWND window, UINT first, UINT last, bool remove) {
  // Scanning from the front makes the oldest matching message win.
  for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
    if (!Matches(it->msg, window, first, last)) continue;
    *msg = it->msg;
    // Acquired on a peek too, since copying the message reads the poster's data just as taking it
    // does.
    it->handOver.Acquire();
    if (remove) queue.posted.erase(it);
    return true;
  }
  if (queue.quit && QuitAdmitted(window, first, last)) {
    *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, timeGetTime(), {0, 0}};
    // Without remove the quit stays pending, so a later GetMessageA still ends the loop.
    if (remove) queue.quit = false;
    return true;
  }
  return false;
}

// Checks the window filter of GetMessageA and PeekMessageA.
bool FilterWindowValid(Registry& registry, HWND window, DWORD me) {
  // A null or thread-only filter is always accepted; a window filter must name a registered window
  // of the calling thread.
  if (!window || window == kThreadMessagesOnly) return true;
  auto found = FindWindowLocked(registry, window);
  return found && found->owner == me;
}

// Appends to the queue of thread, made if needed, and wakes its waiters; always returns TRUE.
BOOL PostLocked(Registry& registry, DWORD thread, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Queue& queue = QueueOfLocked(registry, thread);
  queue.posted.push_back(Posted{MSG{window, message, wParam, lParam, timeGetTime(), {0, 0}}, {}});
  // Released only once the entry is in place, pairing with the Acquire in TakeLocked.
  queue.posted.back().handOver.Release();
  queue.arrived.notify_all();
  // The desktop's wake-up, out of the sanitizer's sight as the rest of the
  // posting is.
  if (queue.hook) queue.hook(thread, queue.hookContext);
  return TRUE;
}

}  // namespace

// Drops the thread's queue, with its pending posts and quit, and every window the thread owns,
// without sending any of those windows a message.
void ForgetThreadMessages(DWORD thread) {
  sanitizer::Hidden hidden;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.lock);
  registry.queues.erase(thread);
  for (auto it = registry.windows.begin(); it != registry.windows.end();) {
    // erase returns the element that follows, so either branch moves the loop on by exactly one.
    it = it->second->owner == thread ? registry.windows.erase(it) : std::next(it);
  }
}

}  // namespace win32

using namespace win32;

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
  if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  sanitizer::Hidden hidden;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.lock);
  // emplace leaves an existing class as it is, so registering a name again fails instead of
  // replacing it.
  if (!registry.classes.emplace(windowClass->lpszClassName, *windowClass).second) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  registry.classes[windowClass->lpszClassName].lpszClassName = nullptr;  // the key holds the name
  // The atom is 0xC000 plus the number of classes now registered, e.g. 0xC003 when this is the
  // third.
  return static_cast<ATOM>(0xC000 + registry.classes.size());
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
  sanitizer::Hidden hidden;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.lock);
  // A null name fails the same way as an unknown one.
  if (!className || registry.classes.erase(className) == 0) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return FALSE;
  }
  return TRUE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter) {
  sanitizer::Hidden hidden;
  Registry& registry = TheRegistry();
  HWND handle;
  WNDPROC procedure;
  {
    // The class lookup, new handle and registration happen under the lock, which is dropped before
    // the procedure runs so that it may call back into these functions.
    std::lock_guard lock(registry.lock);
    auto found = className ? registry.classes.find(className) : registry.classes.end();
    if (found == registry.classes.end()) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    procedure = found->second.lpfnWndProc;
    handle = reinterpret_cast<HWND>(registry.nextWindow++ << 4);
    // The creating thread becomes the owner; userData starts at 0.
    auto window = std::make_shared<Window>(Window{handle, GetCurrentThreadId(), procedure});
    window->width = width > 0 ? width : 0;
    window->height = height > 0 ? height : 0;
    registry.windows.emplace(handle, std::move(window));
  }
  // Members in CREATESTRUCTA's order: lpCreateParams, hInstance, hMenu, hwndParent, cy, cx, y, x,
  // style, lpszName, lpszClass, dwExStyle, which is why height comes before width.
  CREATESTRUCTA create{parameter,  instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                       windowName, className, exStyle};
  // The struct lives in this frame, so the pointer is good only during the two calls below.
  LPARAM createParam = reinterpret_cast<LPARAM>(&create);
  sanitizer::Shown shown;
  // WM_NCCREATE returning 0 or WM_CREATE returning -1 refuses the window; it is then destroyed,
  // which sends it WM_DESTROY and WM_NCDESTROY, and null is returned.
  if (!procedure(handle, WM_NCCREATE, 0, createParam) || procedure(handle, WM_CREATE, 0, createParam) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  return handle;
}

BOOL DestroyWindow(HWND handle) {
  sanitizer::Hidden hidden;
  Registry& registry = TheRegistry();
  std::shared_ptr<Window> window;
  {
    std::lock_guard lock(registry.lock);
    window = FindWindowLocked(registry, handle);
    // A window already being destroyed counts as gone, so a WM_DESTROY handler that calls
    // DestroyWindow again gets FALSE instead of recursing.
    if (!window || window->destroying) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (window->owner != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // Marked in the same locked step as the check above, so only one caller goes on to send the
    // destroy messages.
    window->destroying = true;
  }
  {
    sanitizer::Shown shown;
    // The lock is not held during these calls, so the handlers may use the other functions here.
    window->procedure(handle, WM_DESTROY, 0, 0);
    window->procedure(handle, WM_NCDESTROY, 0, 0);
  }
  std::lock_guard lock(registry.lock);
  // Erased only after both messages, so the procedure can still look the window up while handling
  // them.
  registry.windows.erase(handle);
  auto queue = registry.queues.find(window->owner);
  if (queue != registry.queues.end()) {
    // Messages still queued for this handle are dropped so none is taken for a window that is
    // gone; thread messages stay.
    std::erase_if(queue->second->posted, [handle](const Posted& posted) { return posted.msg.hwnd == handle; });
  }
  return TRUE;
}

BOOL IsWindow(HWND handle) {
  sanitizer::Hidden hidden;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.lock);
  auto window = FindWindowLocked(registry, handle);
  return window && !window->destroying;
}

BOOL GetClientRect(HWND handle, LPRECT rect) {
  RECT client;
  {
    sanitizer::Hidden hidden;
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.lock);
    auto window = FindWindowLocked(registry, handle);
    // A null rect is also reported as a bad window handle.
    if (!window || !rect) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // The client area always starts at 0,0, with the stored size.
    client = RECT{0, 0, window->width, window->height};
  }
  *rect = client;
  return TRUE;
}

// Position and the repaint flag are ignored; only the size is kept.
BOOL MoveWindow(HWND handle, int, int, int width, int height, BOOL) {
  sanitizer::Hidden hidden;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.lock);
  auto window = FindWindowLocked(registry, handle);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  window->width = width > 0 ? width : 0;
  window->height = height > 0 ? height : 0;
  return TRUE;
}

// WM_NCCREATE accepts creation, WM_CLOSE destroys the window, and every other message gives 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    default:
      return 0;
  }
}

LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null procedure gives 0 without any call.
  return procedure ? procedure(window, message, wParam, lParam) : 0;
}

DWORD GetWindowThreadProcessId(HWND handle, LPDWORD processId) {
  DWORD owner;
  {
    sanitizer::Hidden hidden;
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.lock);
    auto window = FindWindowLocked(registry, handle);
    if (!window) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    owner = window->owner;
  }
  // Every window belongs to this process, so the process id given is always the current one.
  if (processId) *processId = GetCurrentProcessId();
  return owner;
}

LONG_PTR GetWindowLongPtrA(HWND handle, int index) {
  sanitizer::Hidden hidden;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.lock);
  auto window = FindWindowLocked(registry, handle);
  // Only GWLP_USERDATA and GWLP_WNDPROC are kept; any other index gives 0 with
  // ERROR_INVALID_PARAMETER.
  if (!window || (index != GWLP_USERDATA && index != GWLP_WNDPROC)) {
    SetLastError(window ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return index == GWLP_USERDATA ? window->userData : reinterpret_cast<LONG_PTR>(window->procedure);
}

LONG_PTR SetWindowLongPtrA(HWND handle, int index, LONG_PTR value) {
  sanitizer::Hidden hidden;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.lock);
  auto window = FindWindowLocked(registry, handle);
  // A null procedure is refused, so a window always has a procedure to send or dispatch to.
  if (!window || (index != GWLP_USERDATA && index != GWLP_WNDPROC) || (index == GWLP_WNDPROC && !value)) {
    SetLastError(window ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR previous;
  if (index == GWLP_USERDATA) {
    previous = window->userData;
    window->userData = value;
  } else {
    previous = reinterpret_cast<LONG_PTR>(window->procedure);
    window->procedure = reinterpret_cast<WNDPROC>(value);
  }
  // Failure also returns 0, so a previous value of 0 looks the same as failure in the return
  // value.
  return previous;
}

BOOL PostMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  sanitizer::Hidden hidden;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.lock);
  auto window = FindWindowLocked(registry, handle);
  if (!window || window->destroying) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Goes to the queue of the window's owner, whichever thread posts.
  return PostLocked(registry, window->owner, handle, message, wParam, lParam);
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  // A thread that is not live fails with ERROR_INVALID_THREAD_ID before the registry lock is
  // taken, and gets no queue.
  if (!IsLiveThread(threadId)) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  sanitizer::Hidden hidden;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.lock);
  // The null hwnd makes this a thread message, which a thread-only filter admits.
  return PostLocked(registry, threadId, nullptr, message, wParam, lParam);
}

// Runs the procedure at once on the calling thread, which must own the window; a window being
// destroyed still receives it.
LRESULT SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC procedure;
  {
    Registry& registry = TheRegistry();
    sanitizer::Hidden hidden;
    std::lock_guard lock(registry.lock);
    auto window = FindWindowLocked(registry, handle);
    if (!window) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (window->owner != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    procedure = window->procedure;
  }
  // Called after the lock is released, so the procedure may send or post in turn.
  return procedure(handle, message, wParam, lParam);
}

// Sets the calling thread's pending quit rather than queuing a message, then wakes its waiters and
// its hook.
void PostQuitMessage(int exitCode) {
  DWORD me = GetCurrentThreadId();
  sanitizer::Hidden hidden;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.lock);
  Queue& queue = QueueOfLocked(registry, me);
  queue.quit = true;
  queue.quitCode = exitCode;
  queue.arrived.notify_all();
  if (queue.hook) queue.hook(me, queue.hookContext);
}

// May be set before the thread has a queue, since the queue is made here; a null hook turns the
// call-back off.
void SetMessageArrivalHook(DWORD thread, MessageArrivalHook hook, void* context) {
  sanitizer::Hidden hidden;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.lock);
  Queue& queue = QueueOfLocked(registry, thread);
  queue.hook = hook;
  queue.hookContext = context;
}

BOOL GetMessageA(LPMSG msg, HWND window, UINT first, UINT last) {
  MSG taken;
  {
    sanitizer::Hidden hidden;
    DWORD me = GetCurrentThreadId();
    Registry& registry = TheRegistry();
    // A unique_lock, since condition_variable::wait needs one.
    std::unique_lock lock(registry.lock);
    if (!msg || !FilterWindowValid(registry, window, me)) {
      SetLastError(msg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
      return -1;
    }
    // Keeps its own shared_ptr, so the queue outlives a ForgetThreadMessages that erases it during
    // the wait.
    auto queue = registry.queues[me];
    if (!queue) queue = registry.queues[me] = std::make_shared<Queue>();
    while (!TakeLocked(*queue, &taken, window, first, last, true)) queue->arrived.wait(lock);
  }
  *msg = taken;
  // FALSE only for WM_QUIT, otherwise TRUE; bad arguments give -1 before any wait.
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageA(LPMSG msg, HWND window, UINT first, UINT last, UINT removeFlags) {
  MSG taken;
  {
    sanitizer::Hidden hidden;
    DWORD me = GetCurrentThreadId();
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.lock);
    if (!msg || !FilterWindowValid(registry, window, me)) {
      SetLastError(msg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // PM_REMOVE chooses between taking and copying and other flag bits are ignored; returns FALSE
    // at once when nothing matches.
    if (!TakeLocked(QueueOfLocked(registry, me), &taken, window, first, last, (removeFlags & PM_REMOVE) != 0))
      return FALSE;
  }
  *msg = taken;
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  // A null msg or a thread message is not dispatched and gives 0.
  if (!msg || !msg->hwnd) return 0;
  WNDPROC procedure;
  {
    Registry& registry = TheRegistry();
    sanitizer::Hidden hidden;
    std::lock_guard lock(registry.lock);
    auto window = FindWindowLocked(registry, msg->hwnd);
    // Only the owning thread may dispatch to a window.
    if (!window || window->owner != GetCurrentThreadId()) {
      SetLastError(window ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    procedure = window->procedure;
  }
  return procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// No key translation is done, so it always gives FALSE.
BOOL TranslateMessage(const MSG*) { return FALSE; }
