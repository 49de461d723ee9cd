#include "command_channel.h"

#include <afxcmn.h>
#include <afxres.h>
#include <afxwin.h>
#include <afxwindows.h>
#include <document_manager.h>
#include <dx_doc.h>
#include <main_frame.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <vector>

#include "vorever.h"

namespace {

// Every command that goes through the main window: the registered menus,
// toolbars and accelerators, and the commands of the message maps of the
// windows, the documents and the application; File > Exit left out.
std::set<UINT> CommandsThroughTheMainWindow(const std::vector<CWnd*>& windows) {
  std::set<UINT> ids = AfxGetResourceCommandIds();
  auto add = [&ids](const CCmdTarget* target) {
    for (const CCmdTarget::CommandEntry& entry : target->GetHandledCommands())
      if (entry.message == WM_COMMAND && entry.code == CN_COMMAND) ids.insert(entry.id);
  };
  for (CWnd* wnd : windows) add(wnd);
  if (CDocumentManager* manager = theApp.GetDocumentManager()) {
    for (POSITION at = manager->GetDocList()->GetHeadPosition(); at != nullptr;)
      add(manager->GetDocList()->GetNext(at));
  }
  add(&theApp);
  ids.erase(ID_APP_EXIT);
  return ids;
}

std::vector<CWnd*> ThreadWindows() {
  std::vector<CWnd*> windows;
  for (HWND handle : AfxGetThreadWindows())
    if (CWnd* wnd = CWnd::FromHandlePermanent(handle)) windows.push_back(wnd);
  return windows;
}

// The windows that the Window menu chooses between: the main window's MDI
// children.
std::vector<CMDIChildWnd*> ChildWindows(CDXMainFrame* frame, const std::vector<CWnd*>& windows) {
  std::vector<CMDIChildWnd*> children;
  for (CWnd* wnd : windows) {
    auto* child = DYNAMIC_DOWNCAST(CMDIChildWnd, wnd);
    if (child != nullptr && child->GetParentFrame() == frame) children.push_back(child);
  }
  return children;
}

}  // namespace

CCommandChannel::CCommandChannel(const char* path) : m_path(path) {
  m_fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (m_fd < 0) {
    std::fprintf(stderr, "vorever: cannot open the command channel \"%s\": %s\n", path, std::strerror(errno));
    return;
  }
  m_keepOpen = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
}

CCommandChannel::~CCommandChannel() {
  if (m_keepOpen >= 0) close(m_keepOpen);
  if (m_fd >= 0) close(m_fd);
}

void CCommandChannel::Poll(CDXMainFrame* frame) {
  if (m_fd < 0 || m_bBusy || frame == nullptr || frame->GetSafeHwnd() == nullptr || AfxModalWindowShown()) return;
  char buffer[4096];
  ssize_t count;
  while ((count = read(m_fd, buffer, sizeof buffer)) > 0) m_pending.append(buffer, static_cast<size_t>(count));
  m_bBusy = true;
  size_t end;
  while ((end = m_pending.find('\n')) != std::string::npos) {
    const std::string line = m_pending.substr(0, end);
    m_pending.erase(0, end + 1);
    Carry(frame, line);
    // A command may have closed the main window, or opened a box that
    // waits: the rest waits for the next frame.
    if (frame->GetSafeHwnd() == nullptr || AfxModalWindowShown()) break;
  }
  m_bBusy = false;
}

void CCommandChannel::Carry(CDXMainFrame* frame, const std::string& line) {
  if (line.rfind("list ", 0) == 0) List(frame, line.substr(5));
  else if (line.rfind("run ", 0) == 0) Run(frame, line.substr(4));
}

void CCommandChannel::List(CDXMainFrame* frame, const std::string& serial) {
  const std::vector<CWnd*> windows = ThreadWindows();
  std::ostringstream out;
  out << serial << "\n";
  for (UINT id : CommandsThroughTheMainWindow(windows)) out << "command " << id << "\n";
  const std::vector<CMDIChildWnd*> children = ChildWindows(frame, windows);
  for (size_t index = 0; index < children.size(); ++index) {
    CString title;
    children[index]->GetWindowText(title);
    out << "window " << index << " " << static_cast<LPCSTR>(title) << "\n";
  }
  for (CWnd* wnd : windows) {
    for (const CCmdTarget::CommandEntry& entry : wnd->GetHandledCommands()) {
      if (entry.message == WM_COMMAND && entry.id == ID_APP_EXIT) continue;
      out << "entry " << reinterpret_cast<uintptr_t>(wnd->GetSafeHwnd()) << " " << entry.message << " "
          << entry.code << " " << entry.id << "\n";
    }
  }
  const std::string temporary = m_path + ".list.new";
  std::FILE* file = std::fopen(temporary.c_str(), "w");
  if (file == nullptr) return;
  const std::string text = out.str();
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) == 0 && written) std::rename(temporary.c_str(), (m_path + ".list").c_str());
}

void CCommandChannel::Run(CDXMainFrame* frame, const std::string& what) {
  std::istringstream in(what);
  std::string kind;
  in >> kind;
  if (kind == "command") {
    UINT id = 0;
    if (in >> id && id != ID_APP_EXIT) frame->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
  } else if (kind == "window") {
    size_t index = 0;
    if (!(in >> index)) return;
    const std::vector<CMDIChildWnd*> children = ChildWindows(frame, ThreadWindows());
    if (index < children.size()) children[index]->MDIActivate();
  } else if (kind == "entry") {
    uintptr_t handle = 0;
    UINT message = 0, code = 0, id = 0;
    if (!(in >> handle >> message >> code >> id)) return;
    CWnd* wnd = CWnd::FromHandlePermanent(reinterpret_cast<HWND>(handle));
    if (wnd == nullptr || (message == WM_COMMAND && id == ID_APP_EXIT)) return;
    CWnd* control = wnd->GetDlgItem(static_cast<int>(id));
    HWND from = control != nullptr ? control->GetSafeHwnd() : nullptr;
    if (message == WM_COMMAND) {
      wnd->SendMessage(WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(from));
    } else if (message == WM_NOTIFY) {
      NMUPDOWN change{};
      change.hdr.hwndFrom = from;
      change.hdr.idFrom = id;
      change.hdr.code = code;
      change.iPos = 1;
      change.iDelta = 1;
      wnd->SendMessage(WM_NOTIFY, id, reinterpret_cast<LPARAM>(&change));
    }
  }
}
