// The desktop: Qt's application object on the program's main thread. While
// it exists, windows get widgets, the messages posted to the main thread are
// delivered from Qt's event loop, and message boxes show as dialogs.
#pragma once

#include <functional>
#include <memory>

#include "afxwin.h"

class CAfxDesktop {
 public:
  // On the application's main thread; argc and argv must outlive the object.
  CAfxDesktop(int& argc, char** argv, bool showMessageBoxes = true);
  ~CAfxDesktop();
  CAfxDesktop(const CAfxDesktop&) = delete;
  CAfxDesktop& operator=(const CAfxDesktop&) = delete;

  // Runs the event loop until WM_QUIT arrives; its exit code.
  int Run();
  // Called about every intervalMs milliseconds while the event loop runs
  // (Run, WaitFor), from now on; a tick
  // that answers false (nothing moves) slows the ticks to idleMs until the
  // next tick that answers true.
  void SetFrameTick(std::function<bool()> tick, int intervalMs = 16, int idleMs = 200);
  // Runs the frame tick once more as soon as the messages at hand are
  // delivered, besides its own times (see AfxRequestFrameTick).
  void RequestFrameTick();
  // Delivers the messages posted to the main thread so far.
  void PumpMessages();
  // Runs the event loop until condition holds (true) or timeoutMs passes (false).
  bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000);
  // Runs the event loop until window's top-level window is on the screen
  // (or timeoutMs passes: false), then until what waits to be drawn is
  // drawn: a window opened before long work is seen at once, and its first
  // drawing does not take turns with that work.
  bool ShowNow(CWnd* window, int timeoutMs = 1000);
  // Saves what window shows as a PNG file.
  static bool SaveWindowPicture(CWnd* window, LPCSTR path);
  // Lays out now every window whose layout was asked for and not yet done;
  // a view that this resizes asks for its next frame. Nothing without a
  // desktop, or off its thread.
  static void SettleLayouts();

  // The desktop's message box, the handler that it installs when asked to
  // show them: on the desktop's thread, modal, over owner or else over the
  // main window, whichever thread asks, and that thread waits for the
  // answer. A box that nobody can answer (the desktop quits or goes, or its
  // thread waits for the asking thread) writes its text to standard error
  // and gives its default answer, that of its first button.
  static int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type);

  // Whether a screen is there to show windows on.
  static bool HasDisplay();
  // The picture (a PNG file; its path may use "\\" or "/") that every window
  // of the program shows as its icon; false when there is no desktop or the
  // file is no picture.
  static bool SetWindowIcon(LPCSTR pictureFile);

 private:
  // One frame tick, its interval set by what it answers.
  void Tick();

  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// What may change what the windows show reaches the main thread as user
// input (keys, mouse buttons, the wheel, a drag) or as a message delivered
// from its queue (commands, the jobs' reports). Each counts one while the
// desktop exists; a window that draws only when something may have changed
// compares the count with that of its last picture. AfxNoteActivity counts
// a change that arrives another way.
DWORD AfxGetActivityCount();
void AfxNoteActivity();
// A change that the windows are to show at once (a job that has ended): the
// desktop's frame tick runs as soon as the messages at hand are delivered,
// not at its next time. Does nothing without a desktop.
void AfxRequestFrameTick();

// Shows an RGBA picture (rows top first, pitch bytes apart) in window's
// widget, scaled to it: how a view shows what a device drew.
void AfxShowPicture(CWnd* window, const BYTE* rgba, UINT width, UINT height, UINT pitch);
