#include "windowmode.h"

#include <afxdesktop.h>
#include <document_manager.h>
#include <dx_doc.h>
#include <dx_file_3dview.h>
#include <dxwindoweddevice.h>
#include <main_frame.h>
#include <mmsystem.h>
#include <vorever_dll.h>

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "command_channel.h"
#include "vorever.h"

namespace {

// Whether the name ends in an extension that the import reads (".x" or
// ".3ds", in any case); with any other the import would start nothing.
bool IsImportableName(const char* path) {
  const char* dot = std::strrchr(path, '.');
  if (dot == nullptr || std::strchr(dot, '/') != nullptr) return false;
  return strcasecmp(dot, ".x") == 0 || strcasecmp(dot, ".3ds") == 0;
}

// One frame: the worlds move, the views draw. True while a document is open.
bool FrameTick(CDXMainFrame* frame) {
  if (frame->GetSafeHwnd() == nullptr) return false;
  try {
    frame->AnimateWorlds(true);
    frame->RenderAllSurfaces(true);
  } catch (char*) {
    // A busy document list: the next tick tries again.
  } catch (const char*) {
  }
  return frame->GetActive3DView() != nullptr;
}

// The free area of the screen that window is on; an empty rectangle when
// the system cannot tell.
RECT FreeAreaOfScreen(CWnd* window) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  HMONITOR monitor = MonitorFromWindow(window->GetSafeHwnd(), MONITOR_DEFAULTTONEAREST);
  if (monitor == nullptr || !GetMonitorInfoA(monitor, &info)) return RECT{0, 0, 0, 0};
  return info.rcWork;
}

}  // namespace

RECT MainWindowPlacement(const RECT& freeArea) {
  // The smallest window in which a document's tool pane and 3D view both
  // have room, and the share of the free area that the window takes.
  constexpr LONG kLeastWidth = 1024, kLeastHeight = 720;
  constexpr LONG kSharePercent = 92;
  const LONG freeWidth = std::max(freeArea.right - freeArea.left, LONG{0});
  const LONG freeHeight = std::max(freeArea.bottom - freeArea.top, LONG{0});
  const LONG width = std::min(std::max(freeWidth * kSharePercent / 100, kLeastWidth), freeWidth);
  const LONG height = std::min(std::max(freeHeight * kSharePercent / 100, kLeastHeight), freeHeight);
  const LONG left = freeArea.left + (freeWidth - width) / 2, top = freeArea.top + (freeHeight - height) / 2;
  return RECT{left, top, left + width, top + height};
}

bool ParseWindowArguments(int argc, char** argv, SWindowOptions& options, std::FILE* err) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
      options.screenshot = argv[++i];
    } else if (std::strcmp(argv[i], "--commands") == 0 && i + 1 < argc) {
      options.commands = argv[++i];
    } else if (argv[i][0] == '-' || options.file != nullptr) {
      std::fprintf(err, "vorever: unexpected argument \"%s\"\n", argv[i]);
      return false;
    } else if (!IsImportableName(argv[i])) {
      std::fprintf(err, "vorever: cannot import \"%s\": only .x and .3ds files can be imported\n", argv[i]);
      return false;
    } else {
      options.file = argv[i];
    }
  }
  return true;
}

int RunWindow(int argc, char** argv, const SWindowOptions& options) {
  CWindowProgram program(argc, argv, options);
  return program.Run();
}

CWindowProgram::CWindowProgram(int& argc, char** argv, const SWindowOptions& options)
    : m_options(options), m_pDesktop(std::make_unique<CAfxDesktop>(argc, argv, options.screenshot == nullptr)) {
  m_pManager = std::make_unique<CDocumentManager>();
  m_pManager->Initialize();
  theApp.SetDocumentManager(m_pManager.get());
  m_pDevice = std::make_unique<CDXWindowedDevice>();
  InitVoreverDLL();
  CDXMainFrame* frame = ::GetMainFrame();
  if (frame == nullptr || frame->GetSafeHwnd() == nullptr) return;
  m_pFrame = frame;
  theApp.m_pMainWnd = frame;
  // A view draws when what it shows may have changed, not every frame.
  frame->SetDrawOnDemand(true);
  // The window opens sized to the screen it is on; without a screen's size
  // to go by, at the least size.
  RECT place = MainWindowPlacement(FreeAreaOfScreen(frame));
  if (place.right <= place.left || place.bottom <= place.top) place = RECT{0, 0, 1024, 720};
  frame->MoveWindow(&place);
  frame->ShowWindow(SW_SHOW);
  // Files dropped on the main window are imported.
  frame->DragAcceptFiles(TRUE);
  // The file of the command line comes in as the import command brings it,
  // once the main window is seen, as when the user imports one.
  if (m_options.file != nullptr) m_pDesktop->ShowNow(frame);
  if (m_options.commands != nullptr) m_pChannel = std::make_unique<CCommandChannel>(m_options.commands);
  m_dwImportStart = timeGetTime();
  if (m_options.file != nullptr) frame->ImportFile(m_options.file);
  m_pDesktop->SetFrameTick([this]() {
    CDXMainFrame* frame = m_pFrame;
    if (m_pChannel) m_pChannel->Poll(frame);
    bool moving = FrameTick(frame);
    if (m_options.screenshot != nullptr && !m_bPictureTaken && frame->GetSafeHwnd() != nullptr) {
      // The picture shows the window as laid out: what the tick changed
      // (a tool pane put in, say) is laid out first, and a view that this
      // resizes draws again before the picture is taken.
      CAfxDesktop::SettleLayouts();
      CDXFile3DView* view = frame->GetActive3DView();
      // With a file: once its import has ended and the view has drawn it.
      CDXDoc* document = frame->GetActiveDXDocument();
      const bool imported = document != nullptr && !document->GetThreadsManager()->ActiveThread() &&
                            document->GetThreadsManager()->GetThreadList()->GetCount() > 0;
      // The picture is taken once the view has drawn the file and has
      // nothing new to draw, or, while something in it moves, three frames on.
      const unsigned drawn = view != nullptr ? view->GetPresentedFrames() : 0;
      if (!imported) m_nFramesBeforeImported = drawn;
      const unsigned since = drawn - m_nFramesBeforeImported;
      if (m_options.file == nullptr || (imported && since > 0 && (since >= 3 || !view->NeedsFrame()))) {
        // How long the file took to appear, and of that the drawing of the
        // picture it appears in.
        if (m_options.file != nullptr && view != nullptr) {
          std::printf("import seconds: %.3f\nfirst frame seconds: %.3f\n",
                      static_cast<double>(timeGetTime() - m_dwImportStart) / 1000.0,
                      static_cast<double>(view->GetLastFrameDuration()) / 1000.0);
          std::fflush(stdout);
        }
        CAfxDesktop::SaveWindowPicture(frame, m_options.screenshot);
        m_bPictureTaken = true;
        frame->PostMessage(WM_CLOSE);
      }
    }
    return moving;
  }, CDXMainFrame::kFramePeriodMs);
}

CWindowProgram::~CWindowProgram() {
  m_pChannel.reset();
  ExitVoreverDLL();
  theApp.m_pMainWnd = nullptr;
  theApp.SetDocumentManager(nullptr);
  m_pDevice.reset();
  m_pManager.reset();
  m_pDesktop.reset();
}

int CWindowProgram::Run() {
  if (m_pFrame == nullptr) {
    std::fprintf(stderr, "vorever: the main window could not be made\n");
    return 1;
  }
  return m_pDesktop->Run();
}
