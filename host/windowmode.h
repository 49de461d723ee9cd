// The host's window mode: the main window "Qorvex Vorever" with the frame
// loop driven from the desktop's event loop.
#pragma once

#include <windows.h>

#include <cstdio>
#include <memory>

class CAfxDesktop;
class CCommandChannel;
class CDXMainFrame;
class CDocumentManager;
class CDXWindowedDevice;

struct SWindowOptions {
  const char* file = nullptr;        // imported at start when given
  const char* screenshot = nullptr;  // when given: the window's picture is saved there once drawn, then the program ends
  const char* commands = nullptr;    // when given: the pipe of the command channel (command_channel.h)
};

// Reads "[FILE] [--screenshot PNG] [--commands PIPE]", FILE a .x or .3ds
// file; false with a message on error.
bool ParseWindowArguments(int argc, char** argv, SWindowOptions& options, std::FILE* err);
// Runs the window until it is closed; the exit status.
int RunWindow(int argc, char** argv, const SWindowOptions& options);

// Where the main window opens on a screen whose free area (without the task
// bars) is freeArea: centred in it, each side 92 % of the free area's (some
// 85 % of the area), at least 1024 x 720 where the free area is that large,
// never larger than the free area.
RECT MainWindowPlacement(const RECT& freeArea);

// The program of the window mode as it starts: the desktop, the document
// manager, the device and the main window, shown, with the file of the
// options being imported. The frame loop ticks whenever the desktop's event
// loop runs. Destruction takes it all down in reverse.
class CWindowProgram {
 public:
  // argc and argv must outlive the object.
  CWindowProgram(int& argc, char** argv, const SWindowOptions& options);
  ~CWindowProgram();
  CWindowProgram(const CWindowProgram&) = delete;
  CWindowProgram& operator=(const CWindowProgram&) = delete;

  // The main window; NULL when it could not be made.
  CDXMainFrame* GetMainFrame() const { return m_pFrame; }
  CAfxDesktop& GetDesktop() { return *m_pDesktop; }
  // Runs the event loop until the window closes; the exit status.
  int Run();

 private:
  const SWindowOptions m_options;
  std::unique_ptr<CAfxDesktop> m_pDesktop;
  std::unique_ptr<CDocumentManager> m_pManager;
  std::unique_ptr<CDXWindowedDevice> m_pDevice;
  CDXMainFrame* m_pFrame = nullptr;
  // When the file of the command line was given to the import.
  DWORD m_dwImportStart = 0;
  // The frames the view had drawn before the import ended.
  unsigned m_nFramesBeforeImported = 0;
  // The picture has been taken: ticks until the window closes leave it be.
  bool m_bPictureTaken = false;
  // The commands that a driver sends, when the options name a pipe.
  std::unique_ptr<CCommandChannel> m_pChannel;
};
