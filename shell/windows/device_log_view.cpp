/*
 * Shows the device creation log file in a rich edit view. The view registers itself with the main
 * frame when it initialises and unregisters when destroyed; the child frame keeps a fixed title.
 */
#include "device_log_view.h"

#include <dxwindoweddevice.h>

#include "main_frame.h"
#include "rich_text_reader.h"

IMPLEMENT_DYNCREATE(CDeviceDocument, CDocument)
IMPLEMENT_DYNCREATE(CDeviceCreationChildFrame, CMDIChildWnd)
IMPLEMENT_DYNCREATE(CDeviceCreationLogView, CRichEditView)

void CDeviceCreationChildFrame::OnUpdateFrameTitle(BOOL addToTitle) {
  CMDIChildWnd::OnUpdateFrameTitle(addToTitle);
  // Set after the base call so that the fixed text replaces the title the base sets.
  SetWindowText("Device creation log");
}

CDeviceCreationLogView::~CDeviceCreationLogView() { DestroyContent(); }

void CDeviceCreationLogView::OnInitialUpdate() { Initialize(); }

bool CDeviceCreationLogView::Initialize() {
  CRichEditView::OnInitialUpdate();
  if (CDXMainFrame* frame = GetMainFrame()) frame->SetDeviceCreationLogView(this);
  SetBlueCourierFormat(GetRichEditCtrl());
  return DisplayDeviceCreationLog();
}

bool CDeviceCreationLogView::DisplayDeviceCreationLog() {
  const CString path = GetDeviceCreationLogPath();
  CFile file;
  CFileException error;
  // shareDenyNone lets the file be read while another process still has it open.
  if (!file.Open(path, CFile::modeRead | CFile::typeBinary | CFile::shareDenyNone, &error)) {
    char text[256] = "";
    // Passing 255 leaves room for the terminating null in the 256-byte buffer.
    error.GetErrorMessage(text, 255);
    MessageBoxA(GetSafeHwnd(), text, "Opening the device creation log", MB_OK | MB_ICONERROR);
    return false;
  }
  AppendFileContent(GetRichEditCtrl(), file);
  file.Close();
  return true;
}

void CDeviceCreationLogView::DestroyContent() {
  CDXMainFrame* frame = GetMainFrame();
  // Cleared only when the frame still points at this view, so a newer log view stays registered.
  if (frame != nullptr && frame->GetDeviceCreationLogView() == this) frame->SetDeviceCreationLogView(nullptr);
}
