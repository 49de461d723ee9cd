// Documents, views and document templates, and the application's templates.
#include <algorithm>

#include "afxwin.h"

// Links documents, their views and the templates that create them. A template builds a document
// from its runtime class, then a frame whose creation context makes the view, and the view joins
// that document. A document keeps a vector of its views and each view points back to its document;
// whichever is destroyed first clears the other's link. OpenDocumentFile runs the new or open step
// only after the frame exists, and ends with the frame's initial update. The application keeps its
// templates in the order they were added and passes close-all and open calls on to them.
IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)
IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

// CDocument

CDocument::~CDocument() {
  // Clearing each view's back pointer keeps a view destroyed later from calling RemoveView on this
  // document, and unlinking from the template drops the document from a multi-document template's
  // list.
  for (CView* view : m_views) view->m_pDocument = nullptr;
  if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCSTR title) {
  m_strTitle = title ? title : "";
  UpdateFrameCounts();
}

void CDocument::SetPathName(LPCSTR pathName, BOOL) {
  m_strPathName = pathName ? pathName : "";
  CString title = m_strPathName;
  int slash = title.ReverseFind('/');
  // The title is the text after the last '/': "/data/a.txt" gives "a.txt", and a path with no '/'
  // is its own title.
  SetTitle(slash >= 0 ? title.Mid(slash + 1) : title);
}

void CDocument::AddView(CView* view) {
  // Null and an already listed view are ignored, so a view added twice appears once and
  // OnChangedViewList does not run again.
  if (!view || std::find(m_views.begin(), m_views.end(), view) != m_views.end()) return;
  m_views.push_back(view);
  view->m_pDocument = this;
  OnChangedViewList();
}

void CDocument::RemoveView(CView* view) {
  auto found = std::find(m_views.begin(), m_views.end(), view);
  if (found == m_views.end()) return;
  m_views.erase(found);
  view->m_pDocument = nullptr;
  OnChangedViewList();
}

// A position is the index of the next view plus one.
POSITION CDocument::GetFirstViewPosition() const {
  return m_views.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<UINT_PTR>(1));
}

CView* CDocument::GetNextView(POSITION& position) const {
  auto index = reinterpret_cast<UINT_PTR>(position) - 1;
  CView* view = index < m_views.size() ? m_views[index] : nullptr;
  // With three views, position 1 returns view 0 and sets position 2; position 3 returns view 2 and
  // sets null, because 2 + 1 is not below 3.
  position = index + 1 < m_views.size() ? reinterpret_cast<POSITION>(index + 2) : nullptr;
  return view;
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hintObject) {
  // The loop runs over a copy, so an OnUpdate that adds or removes views does not disturb it; the
  // sender gets no update.
  for (CView* view : std::vector<CView*>(m_views)) {
    if (view != sender) view->OnUpdate(sender, hint, hintObject);
  }
}

void CDocument::UpdateFrameCounts() {
  for (CView* view : m_views) {
    // Each view sets its frame's title, so a frame holding two views of this document is set
    // twice.
    if (CFrameWnd* frame = view->GetParentFrame()) {
      frame->SetWindowText(m_strTitle);
      frame->OnUpdateFrameTitle(TRUE);
    }
  }
}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName.Empty();
  m_bModified = FALSE;
  return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCSTR) {
  DeleteContents();
  m_bModified = FALSE;
  return TRUE;
}

void CDocument::OnCloseDocument() {
  // Each frame of the document goes; the views leave the list as they go.
  BOOL autoDelete = m_bAutoDelete;
  // Auto-delete stays off while the frames are torn down, so the document is deleted only once, at
  // the end, and only if the flag was set on entry.
  m_bAutoDelete = FALSE;
  while (!m_views.empty()) {
    CView* view = m_views.front();
    CFrameWnd* frame = view->GetParentFrame();
    if (frame && frame->m_hWnd) {
      PreCloseFrame(frame);
      frame->DestroyWindow();
    } else {
      RemoveView(view);
    }
    // Destroying a frame normally removes its view through the view's destructor; if the same view
    // is still first, it is removed here so the loop always advances.
    if (!m_views.empty() && m_views.front() == view) RemoveView(view);
  }
  m_bAutoDelete = autoDelete;
  DeleteContents();
  // After this the document must not be used by the caller.
  if (m_bAutoDelete) delete this;
}

BOOL CDocument::CanCloseFrame(CFrameWnd*) { return TRUE; }

void CDocument::OnChangedViewList() {}

// CView

CView::~CView() {
  // This is how destroying a frame shrinks the document's view list during OnCloseDocument.
  if (m_pDocument) m_pDocument->RemoveView(this);
}

int CView::OnCreate(LPCREATESTRUCT create) {
  auto* context = static_cast<CCreateContext*>(create ? create->lpCreateParams : nullptr);
  // The document comes from the create context that CreateNewFrame hands to LoadFrame; a view made
  // without one has no document.
  if (context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(this);
  return 0;
}

void CView::OnDestroy() {
  CFrameWnd* frame = GetParentFrame();
  // The frame is cleared without notification so that it never holds a destroyed view as active.
  if (frame && frame->GetActiveView() == this) frame->SetActiveView(nullptr, FALSE);
}

void CView::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(); }

void CView::OnActivateView(BOOL, CView*, CView*) {}

void CView::OnPaint() { OnDraw(nullptr); }

BOOL CView::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
  if (CWnd::OnCmdMsg(id, code, extra, handlerInfo)) return TRUE;
  // Routing goes from the view's own map to its document.
  return m_pDocument && m_pDocument->OnCmdMsg(id, code, extra, handlerInfo);
}

// CDocTemplate

CDocTemplate::CDocTemplate(UINT resourceId, CRuntimeClass* docClass, CRuntimeClass* frameClass,
                           CRuntimeClass* viewClass)
    : m_nIDResource(resourceId), m_pDocClass(docClass), m_pFrameClass(frameClass), m_pViewClass(viewClass) {
  // The string holds the document's parts separated by '\n'.
  m_strDocStrings.LoadString(resourceId);
}

CDocTemplate::~CDocTemplate() = default;

BOOL CDocTemplate::GetDocString(CString& text, DocStringIndex index) const {
  text.Empty();
  int part = 0;
  // The loop runs to the length inclusive so the last part, which has no trailing '\n', is closed
  // too: for "A\nB" and index 1, the text becomes "B" and TRUE is returned at the end; index 2
  // falls through to FALSE with empty text.
  for (int at = 0; at <= m_strDocStrings.GetLength(); ++at) {
    if (at == m_strDocStrings.GetLength() || m_strDocStrings[at] == '\n') {
      if (part == index) return TRUE;
      ++part;
      text.Empty();
      continue;
    }
    if (part == index) text += m_strDocStrings[at];
  }
  text.Empty();
  return FALSE;
}

void CDocTemplate::AddDocument(CDocument* document) { document->m_pDocTemplate = this; }

void CDocTemplate::RemoveDocument(CDocument* document) { document->m_pDocTemplate = nullptr; }

CDocument* CDocTemplate::CreateNewDocument() {
  // With no document class, or a failed CreateObject, null is returned and nothing is registered.
  auto* document = m_pDocClass ? static_cast<CDocument*>(m_pDocClass->CreateObject()) : nullptr;
  if (document) AddDocument(document);
  return document;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* document, CFrameWnd*) {
  CCreateContext context;
  context.m_pCurrentDoc = document;
  context.m_pNewViewClass = m_pViewClass;
  context.m_pNewDocTemplate = this;
  auto* frame = m_pFrameClass ? static_cast<CFrameWnd*>(m_pFrameClass->CreateObject()) : nullptr;
  if (!frame) return nullptr;
  // Passing the context lets the frame's creation make the view and attach it to the document; a
  // frame that fails to load is deleted here.
  if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) {
    delete frame;
    return nullptr;
  }
  return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* document, BOOL makeVisible) {
  frame->InitialUpdateFrame(document, makeVisible);
}

CDocTemplate::Confidence CDocTemplate::MatchDocType(LPCSTR pathName, CDocument*& match) {
  match = nullptr;
  for (POSITION at = GetFirstDocPosition(); at;) {
    CDocument* document = GetNextDoc(at);
    // Only a document with a non-empty path matches, as a whole string; any other case, null path
    // included, returns yesAttemptForeign.
    if (pathName && !document->GetPathName().IsEmpty() && document->GetPathName() == pathName) {
      match = document;
      return yesAlreadyOpen;
    }
  }
  return yesAttemptForeign;
}

// Each pass takes the head afresh, because closing an auto-deleting document removes it from the
// list through its destructor.
void CDocTemplate::CloseAllDocuments(BOOL) {
  while (POSITION at = GetFirstDocPosition()) GetNextDoc(at)->OnCloseDocument();
}

// CMultiDocTemplate

CMultiDocTemplate::~CMultiDocTemplate() {
  // Documents that outlive the template then never call RemoveDocument on it.
  for (POSITION at = m_docList.GetHeadPosition(); at;) static_cast<CDocument*>(m_docList.GetNext(at))->m_pDocTemplate = nullptr;
}

POSITION CMultiDocTemplate::GetFirstDocPosition() const { return m_docList.GetHeadPosition(); }

CDocument* CMultiDocTemplate::GetNextDoc(POSITION& position) const {
  return static_cast<CDocument*>(m_docList.GetNext(position));
}

void CMultiDocTemplate::AddDocument(CDocument* document) {
  CDocTemplate::AddDocument(document);
  m_docList.AddTail(document);
}

void CMultiDocTemplate::RemoveDocument(CDocument* document) {
  CDocTemplate::RemoveDocument(document);
  if (POSITION at = m_docList.Find(document)) m_docList.RemoveAt(at);
}

CDocument* CMultiDocTemplate::OpenDocumentFile(LPCSTR pathName, BOOL makeVisible) {
  CDocument* document = CreateNewDocument();
  if (!document) return nullptr;
  BOOL autoDelete = document->m_bAutoDelete;
  document->m_bAutoDelete = FALSE;  // a failed frame must not delete it
  CFrameWnd* frame = CreateNewFrame(document, nullptr);
  document->m_bAutoDelete = autoDelete;
  if (!frame) {
    // The destructor unlinks the document from this template's list.
    delete document;
    return nullptr;
  }
  if (!pathName) {
    CString name;
    GetDocString(name, docName);
    if (name.IsEmpty()) name = "Untitled";
    CString title;
    // Untitled numbers rise per template: with the name "Doc", the first is "Doc1" and the next
    // "Doc2"; the count rises even when OnNewDocument then fails.
    title.Format("%s%u", static_cast<LPCSTR>(name), ++m_nUntitledCount);
    document->SetTitle(title);
    if (!document->OnNewDocument()) {
      frame->DestroyWindow();
      return nullptr;
    }
  } else {
    if (!document->OnOpenDocument(pathName)) {
      frame->DestroyWindow();
      return nullptr;
    }
    // The path, and with it the title, is set only after a successful open.
    document->SetPathName(pathName);
  }
  // Views get their initial update only after the document is new or loaded.
  InitialUpdateFrame(frame, document, makeVisible);
  return document;
}

// CWinApp's templates

void CWinApp::AddDocTemplate(CDocTemplate* docTemplate) {
  // Null is ignored, and order is kept: OpenDocumentFile uses the first template.
  if (docTemplate) m_templates.push_back(docTemplate);
}

POSITION CWinApp::GetFirstDocTemplatePosition() const {
  return m_templates.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<UINT_PTR>(1));
}

CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& position) const {
  auto index = reinterpret_cast<UINT_PTR>(position) - 1;
  CDocTemplate* found = index < m_templates.size() ? m_templates[index] : nullptr;
  position = index + 1 < m_templates.size() ? reinterpret_cast<POSITION>(index + 2) : nullptr;
  return found;
}

void CWinApp::DeleteDocTemplates() {
  // Documents close before their templates are deleted, so their destructors unlink from templates
  // that still exist.
  CloseAllDocuments(TRUE);
  for (CDocTemplate* docTemplate : m_templates) delete docTemplate;
  m_templates.clear();
}

void CWinApp::CloseAllDocuments(BOOL endSession) {
  for (CDocTemplate* docTemplate : m_templates) docTemplate->CloseAllDocuments(endSession);
}

BOOL CWinApp::OnIdle(LONG) {
  if (auto* frame = DYNAMIC_DOWNCAST(CFrameWnd, m_pMainWnd)) {
    frame->OnUpdateCmdUI();
    // The active child frame is updated as well, but not when it is the main frame itself, which
    // would update twice.
    if (CFrameWnd* active = frame->GetActiveFrame(); active && active != frame) active->OnUpdateCmdUI();
  }
  return FALSE;
}

CDocument* CWinApp::OpenDocumentFile(LPCSTR pathName) {
  // Always the first template; null when none has been added.
  return m_templates.empty() ? nullptr : m_templates.front()->OpenDocumentFile(pathName, TRUE);
}

BOOL CWinApp::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
  return CCmdTarget::OnCmdMsg(id, code, extra, handlerInfo);
}

int AfxMessageBox(LPCSTR text, UINT type, UINT) { return MessageBoxA(nullptr, text, AfxGetAppName(), type); }

int AfxMessageBox(UINT id, UINT type, UINT) {
  CString text;
  // Only the command-failure ID gets fallback text; any other ID without a string shows empty
  // text.
  if (!text.LoadString(id) && id == AFX_IDP_COMMAND_FAILURE) text = "Command failed.";
  return AfxMessageBox(text, type);
}
