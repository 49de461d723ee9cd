#include "command_channel.h"

#include <afxcmn.h>
#include <afxres.h>
#include <afxwin.h>
#include <afxwindows.h>
#include <document_manager.h>
#include <dx_doc.h>
#include <main_frame.h>

#include <fcntl.h>
#include <sys/stat.h>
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

// Opens path for writing, a file made anew: created exclusively, mode 0600,
// no link followed. What an earlier run may have left there that is ours,
// a file or a link, is taken away first (a link is removed, never followed);
// anything else, or another user's, stays, and the open fails (-1, errno
// set).
int CreateAnew(const std::string& path) {
  for (int attempt = 0;; ++attempt) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST || attempt > 0) return fd;
    struct stat leftover;
    if (lstat(path.c_str(), &leftover) != 0) continue;  // gone meanwhile
    if (leftover.st_uid != geteuid() || !(S_ISREG(leftover.st_mode) || S_ISLNK(leftover.st_mode))) {
      errno = EEXIST;
      return -1;
    }
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
  }
}

// Writes text whole to fd; false with errno set when it could not.
bool WriteWhole(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t count = write(fd, text.data() + done, text.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    done += static_cast<size_t>(count);
  }
  return true;
}

void SayCannotWrite(const std::string& path, int error) {
  std::fprintf(stderr, "vorever: cannot write the command list \"%s\": %s\n", path.c_str(), std::strerror(error));
}

// Writes text into the file at path through a file of its own beside it,
// renamed into place once written whole (a link at path is replaced, never
// followed); says why in words when it cannot.
void WriteListing(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".new";
  const int fd = CreateAnew(temporary);
  if (fd < 0) {
    SayCannotWrite(temporary, errno);
    return;
  }
  struct stat made {};
  const bool known = fstat(fd, &made) == 0;
  bool written = WriteWhole(fd, text);
  int error = errno;
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  // Renamed, or removed, only while the name is still the file's made here.
  struct stat named {};
  if (!known || lstat(temporary.c_str(), &named) != 0 || named.st_dev != made.st_dev || named.st_ino != made.st_ino) {
    SayCannotWrite(temporary, EEXIST);
    return;
  }
  if (written && std::rename(temporary.c_str(), path.c_str()) == 0) return;
  SayCannotWrite(path, written ? errno : error);
  unlink(temporary.c_str());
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
  WriteListing(m_path + ".list", out.str());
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
    // What the window's update handler greys does not run, as a command
    // through the main window does not (CFrameWnd::OnCommand).
    if (!AfxCommandEnabled(wnd, id, code)) return;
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
