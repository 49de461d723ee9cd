// Message boxes through one replaceable handler.
#include <atomic>
#include <cstdio>
#include <mutex>

#include "windows.h"

namespace {

// Used when no handler is set: writes caption and text to standard error and answers at once with
// the box type's first choice (Abort, Yes, Retry, otherwise OK), so nothing waits for a person.
int DefaultMessageBox(HWND, const char* text, const char* caption, UINT type) {
  std::fprintf(stderr, "%s: %s\n", caption ? caption : "Error", text ? text : "");
  switch (type & MB_TYPEMASK) {
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    case MB_YESNO:
    case MB_YESNOCANCEL:
      return IDYES;
    case MB_RETRYCANCEL:
      return IDRETRY;
    default:
      return IDOK;
  }
}

// Atomic, so the handlers can be swapped from any thread while boxes are shown.
std::atomic<MessageBoxHandler> g_handler{DefaultMessageBox};
std::atomic<MessageBoxWaitHook> g_waitHook{nullptr};

struct LastBox {
  std::mutex lock;
  MessageBoxRecord record{0, "", "", 0};
};

LastBox& TheLastBox() {
  static LastBox* last = new LastBox;
  return *last;
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  // The wait hook runs before the box is recorded or shown.
  if (MessageBoxWaitHook hook = g_waitHook.load()) hook();
  {
    LastBox& last = TheLastBox();
    std::lock_guard lock(last.lock);
    // Recorded under the lock before the handler runs, so GetLastMessageBox sees this box while
    // the handler is still open.
    ++last.record.count;
    last.record.caption = caption ? caption : "";
    last.record.text = text ? text : "";
    last.record.type = type;
  }
  return g_handler.load()(owner, text, caption, type);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  // A null handler restores the default; the previous handler is returned.
  return g_handler.exchange(handler ? handler : DefaultMessageBox);
}

MessageBoxWaitHook SetMessageBoxWaitHook(MessageBoxWaitHook hook) { return g_waitHook.exchange(hook); }

MessageBoxRecord GetLastMessageBox() {
  LastBox& last = TheLastBox();
  std::lock_guard lock(last.lock);
  return last.record;
}

namespace {
// Both stay 0 until SetScreenMetrics is called.
std::atomic<int> g_screenWidth{0}, g_screenHeight{0};
}  // namespace

void SetScreenMetrics(int width, int height) {
  g_screenWidth = width;
  g_screenHeight = height;
}

// Screen size comes from SetScreenMetrics, the scroll bar width is 16 and the edge 2; any other
// index gives 0.
int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
      return g_screenWidth;
    case SM_CYSCREEN:
      return g_screenHeight;
    case SM_CXVSCROLL:
      return 16;
    case SM_CXEDGE:
      return 2;
    default:
      return 0;
  }
}

// Plays nothing and always succeeds.
BOOL MessageBeep(UINT) { return TRUE; }
