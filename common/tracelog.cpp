/*
 * Writes the program's trace text to the log file held in g_appOptions and flushes it after each
 * write. A timed variant prefixes the seconds elapsed since a timeGetTime value. Failed writes are
 * reported through ReportUnwritableFile and are not rethrown. The remaining helpers send a system
 * error text to the switched-off debug trace, release COM references, and look up the main window
 * object.
 */
#include "tracelog.h"

#include <afxwin.h>
#include <appoptions.h>
#include <mmsystem.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "appfiles.h"

void WriteTrace(const char* text) {
  CStdioFile& log = g_appOptions.traceLog;
  // A log that could not be made was reported when the program started.
  if (log.m_pStream == nullptr) return;
  try {
    log.WriteString(text);
    log.Flush();
  } catch (CException* e) {
    // A full disk, a file too large: the trace is lost, the program goes on.
    const int error = errno ? errno : EIO;
    e->Delete();
    ReportUnwritableFile(GetTraceLogPath(), error, "Writing the trace log", "The trace is not kept.");
  }
}

void WriteTrace(DWORD startTime, const char* text) {
  // Unsigned: a wrap of the millisecond counter still gives the interval.
  const float seconds = static_cast<float>(timeGetTime() - startTime) / 1000.0f;
  CString line;
  line.Format("\n%f\tseconds: %s.", static_cast<double>(seconds), text);
  WriteTrace(line);
}

void DebugTraceWrite(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
}

void TraceSystemError() {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      GetLastError(), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text), 0, nullptr);
  // Zero means FormatMessage allocated nothing, so there is nothing to trace or free.
  if (length == 0) return;
  DEBUG_TRACE("\nCalling thread's last-error is: %s", text);
  LocalFree(text);
}

int SafeRelease(IUnknown** pp) {
  if (!*pp) return TRUE;
  IUnknown* p = *pp;
  *pp = nullptr;
  const ULONG left = p->Release();
  if (left)
    DEBUG_TRACE("\nInfo: D3D interface object %p is still referenced %d times.", static_cast<void*>(p),
                static_cast<int>(left));
  else
    DEBUG_TRACE("\nInfo: D3D interface object %p is released.", static_cast<void*>(p));
  return TRUE;
}

DWORD SafeRelease2(IUnknown** pp) {
  if (!*pp) return 0;
  const ULONG left = (*pp)->Release();
  // While other references remain the pointer is kept, so the caller can release it again.
  if (left == 0) *pp = nullptr;
  return left;
}

DWORD GetReferencesCount(IUnknown* p) {
  // AddRef raises the count by one, so the value Release then returns is the count from before the
  // call.
  p->AddRef();
  return p->Release();
}

CWnd* GetOtherThreadMainWindow() {
  CWinApp* app = AfxGetApp();
  if (!app || !app->m_pMainWnd) return nullptr;
  // FromHandlePermanent looks only in the calling thread's permanent map and gives NULL where that
  // thread holds no object for the handle.
  return CWnd::FromHandlePermanent(app->m_pMainWnd->GetSafeHwnd());
}
