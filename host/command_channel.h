// The window mode's command channel, for a driver that sends the program's
// own commands (tools/random_input.py): through a pipe (FIFO) that the
// driver made, the program is asked for the commands that it offers now and
// runs the one it is told, as a user's menu item, toolbar button or form
// control runs it.
//
// A line "list N" writes, to the file PIPE.list (written whole into
// PIPE.list.new, made anew for the user alone, no link followed, then
// renamed into place; one it cannot make is told on the standard error), a
// first line "N" and then one line per command:
//   command ID                  a command of the registered menus, toolbars
//                               and accelerators, or of the message maps of
//                               the windows, documents and the application,
//                               sent through the main window to the active
//                               window (File > Exit is left out)
//   window INDEX TITLE          an item of the Window menu that chooses a
//                               window
//   entry HWND MESSAGE CODE ID  a command or control notification of one
//                               window's message map, sent to that window
//                               (a WM_COMMAND, or a WM_NOTIFY of a spin)
// A line "run " followed by one of those lines (without a title) runs it;
// one that is greyed (its update handler disables it, AfxCommandEnabled), as
// a menu item or button that a user cannot click, or one whose window has
// gone, does nothing. Lines are read between the frames
// of the frame loop, never while a modal dialog or message box is up or a
// command runs.
#pragma once

#include <string>

class CDXMainFrame;

class CCommandChannel {
 public:
  // Opens the pipe at path; IsOpen tells whether it could.
  explicit CCommandChannel(const char* path);
  ~CCommandChannel();
  CCommandChannel(const CCommandChannel&) = delete;
  CCommandChannel& operator=(const CCommandChannel&) = delete;

  bool IsOpen() const { return m_fd >= 0; }
  // Reads what has come and carries out every whole line.
  void Poll(CDXMainFrame* frame);

 private:
  void Carry(CDXMainFrame* frame, const std::string& line);
  void List(CDXMainFrame* frame, const std::string& serial);
  void Run(CDXMainFrame* frame, const std::string& what);

  std::string m_path;
  int m_fd = -1;
  // The pipe's own writer, so that a driver that closes its end leaves no
  // end of file to read at every frame.
  int m_keepOpen = -1;
  std::string m_pending;
  bool m_bBusy = false;
};
