#include "dx_file_trace_view.h"

#include <dx_thread.h>
#include <lock_order.h>

#include "dx_doc.h"
#include "rich_text_reader.h"
#include "threads_views.h"

IMPLEMENT_DYNCREATE(CDXFileTraceView, CRichEditView)
IMPLEMENT_DYNCREATE(CDXTraceChildFrame, CMDIChildWnd)

CDXFileTraceView::~CDXFileTraceView() {
  DestroyContent();
  if (CDXDoc* document = GetDXDoc(); document != nullptr && document->GetTraceView() == this) {
    document->SetTraceView(nullptr);
  }
}

CDXDoc* CDXFileTraceView::GetDXDoc() const { return DYNAMIC_DOWNCAST(CDXDoc, GetDocument()); }

void CDXFileTraceView::OnInitialUpdate() { Initialize(); }

bool CDXFileTraceView::Initialize() {
  CRichEditView::OnInitialUpdate();
  // The view may be initialised twice (its frame, then the pane that holds
  // it): one lock.
  if (m_hTraceFileLock == nullptr) m_hTraceFileLock = CreateMutexA(nullptr, FALSE, nullptr);
  SetBlueCourierFormat(GetRichEditCtrl());
  if (CDXDoc* document = GetDXDoc()) document->SetTraceView(this);
  return DisplayCurrentThreadTraceFile();
}

CDXThread* CDXFileTraceView::GetCurrentThread() const {
  CDXDoc* document = GetDXDoc();
  CThreadsListView* list = document != nullptr ? document->GetThreadsListView() : nullptr;
  return list != nullptr ? list->GetCurrentThread() : nullptr;
}

bool CDXFileTraceView::DisplayCurrentThreadTraceFile() {
  CloseTraceFile();
  ClearTraceView();
  CDXThread* thread = GetCurrentThread();
  if (thread == nullptr || !thread->TraceFileIsCreated()) return true;
  if (!OpenThreadTraceFile(thread)) return false;
  ReadThreadTraceFile(thread);
  return true;
}

void CDXFileTraceView::OnThreadTraceFileCreated(CDXThread* thread) {
  // The view may have found the file already when the job became current:
  // it shows the file from its start again, never twice.
  if (thread != nullptr && thread == GetCurrentThread()) DisplayCurrentThreadTraceFile();
}

void CDXFileTraceView::OnReadThreadTraceFile(CDXThread* thread) {
  if (thread != nullptr && thread == GetCurrentThread()) ReadThreadTraceFile(thread);
}

bool CDXFileTraceView::OpenThreadTraceFile(CDXThread* thread) {
  CloseTraceFile();
  auto* file = new CFile;
  if (!file->Open(thread->GetTraceFilePath(), CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary)) {
    delete file;
    return false;
  }
  m_pTraceFile = file;
  return true;
}

void CDXFileTraceView::ReadThreadTraceFile(CDXThread* thread) {
  if (m_pTraceFile == nullptr) return;
  // Ended is read before the file, so that whatever the job wrote before it
  // ended is in the read that closes the file.
  bool ended = thread->ThreadEnded();
  GetRichEditCtrl().SetSel(-1, -1);
  try {
    AppendFileContent(GetRichEditCtrl(), *m_pTraceFile);
  } catch (CException* exception) {
    // A job's message may be read on a document's close, whose jobs' last
    // messages are handled as they are stopped: a file that cannot be read
    // is no longer followed, and the view says why, instead of the failure
    // leaving the close.
    char reason[256] = "";
    exception->GetErrorMessage(reason, sizeof reason - 1);
    exception->Delete();
    CloseTraceFile();
    CString line;
    line.Format("\nError: The job's trace file cannot be read: %s", reason);
    AddLine(line);
    return;
  }
  if (ended) CloseTraceFile();
}

void CDXFileTraceView::CloseTraceFile() {
  if (m_pTraceFile == nullptr) return;
  // Only read: nothing is lost when the descriptor's close fails, which
  // must not throw from the view's destructor.
  m_pTraceFile->Abort();
  delete m_pTraceFile;
  m_pTraceFile = nullptr;
}

void CDXFileTraceView::ClearTraceView() {
  GetRichEditCtrl().SetSel(0, -1);
  GetRichEditCtrl().ReplaceSel("", FALSE);
}

void CDXFileTraceView::AddLine(CString& line) { GetRichEditCtrl().ReplaceSel(line, FALSE); }

void CDXFileTraceView::LockTraceFile() {
  if (m_hTraceFileLock != nullptr) lockorder::WaitForMutex(m_hTraceFileLock, INFINITE);
}

void CDXFileTraceView::UnlockTraceFile() {
  if (m_hTraceFileLock != nullptr) lockorder::ReleaseMutexOf(m_hTraceFileLock);
}

void CDXFileTraceView::DestroyContent() {
  CloseTraceFile();
  if (m_hTraceFileLock != nullptr) CloseHandle(m_hTraceFileLock);
  m_hTraceFileLock = nullptr;
}

void CDXTraceChildFrame::OnUpdateFrameTitle(BOOL addToTitle) {
  CMDIChildWnd::OnUpdateFrameTitle(addToTitle);
  if (CDocument* document = GetActiveDocument()) SetWindowText(document->GetTitle() + " - Trace output");
}
