/*
 * Sets up and tears down the library's user interface inside the host application. InitVoreverDLL
 * makes the main frame, tells the splitter frame which views fill each tool pane, and registers
 * the document templates; ExitVoreverDLL undoes this. A stored main frame marks set-up as done.
 * IsDocumentAlreadyLoaded asks each registered template whether a path is already open.
 */
#include "vorever_dll.h"

#include <xfile.h>

#include "cmesh_options_form.h"
#include "device_log_view.h"
#include "dx_3d_child_frame.h"
#include "dx_doc.h"
#include "dx_file_trace_view.h"
#include "dx_file_tree_view.h"
#include "dx_file_3dview.h"
#include "dx_splitter_frame.h"
#include "help_views.h"
#include "lights_form_view.h"
#include "main_frame.h"
#include "pmesh_options_form.h"
#include "reduction_methods_form.h"
#include "resource.h"
#include "threads_views.h"

namespace {

CMultiDocTemplate* AddTemplate(CWinApp* app, UINT id, CRuntimeClass* doc, CRuntimeClass* frame, CRuntimeClass* view) {
  // The application takes the template into its list, and DeleteDocTemplates frees it; the pointer
  // is returned only to be kept in DOCUMENTTEMPLATES.
  auto* docTemplate = new CMultiDocTemplate(id, doc, frame, view);
  app->AddDocTemplate(docTemplate);
  return docTemplate;
}

}  // namespace

void InitVoreverDLL() {
  CWinApp* app = AfxGetApp();
  // Without an application object there is nothing to register with, and a stored main frame means
  // set-up already ran.
  if (app == NULL || GetLibraryMainFrame() != NULL) return;
  auto* mainFrame = new CDXMainFrame;
  SetLibraryMainFrame(mainFrame);
  if (!mainFrame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, NULL, NULL)) return;
  // The tools that the document frame's tool pane shows.
  CDXSplitterFrame::SetToolPaneViewClasses(CDXSplitterFrame::eToolSceneTree, RUNTIME_CLASS(CDXFileTreeView));
  CDXSplitterFrame::SetToolPaneViewClasses(CDXSplitterFrame::eToolLightsForm, RUNTIME_CLASS(CZUVidovsFormView));
  // The tasks pane gets three views: the current job's form, the jobs list and the trace view.
  CDXSplitterFrame::SetToolPaneViewClasses(CDXSplitterFrame::eToolTasks, RUNTIME_CLASS(CThreadFormView),
                                           RUNTIME_CLASS(CThreadsListView), RUNTIME_CLASS(CDXFileTraceView));
  CDXSplitterFrame::SetToolPaneViewClasses(CDXSplitterFrame::eToolReduction, RUNTIME_CLASS(CReductionMethodsFormView),
                                           RUNTIME_CLASS(CPMeshOptionsFormView), RUNTIME_CLASS(CCMeshOptionsFormView));
  CRuntimeClass* doc = RUNTIME_CLASS(CDXDoc);
  CRuntimeClass* view = RUNTIME_CLASS(CDXFile3DView);
  CRuntimeClass* child = RUNTIME_CLASS(CDXSplitterFrame);
  // Five of the seven templates share CDXDoc and differ in frame and view; help and the device
  // creation log have documents of their own.
  DOCUMENTTEMPLATES templates;
  templates.view3D = AddTemplate(app, IDR_3DVIEW, doc, RUNTIME_CLASS(CDX3DChildFrame), view);
  templates.treeView =
      AddTemplate(app, IDR_TREEVIEW, doc, RUNTIME_CLASS(CDXTreeChildFrame), RUNTIME_CLASS(CDXFileTreeView));
  templates.traceView =
      AddTemplate(app, IDR_TRACEVIEW, doc, RUNTIME_CLASS(CDXTraceChildFrame), RUNTIME_CLASS(CDXFileTraceView));
  templates.splitterFrame = AddTemplate(app, IDR_SPLITTERFRAME, doc, child, view);
  templates.lightsForm = AddTemplate(app, IDR_LIGHTSFORM, doc, RUNTIME_CLASS(CZUVidovsFormChildFrame),
                                     RUNTIME_CLASS(CZUVidovsFormView));
  templates.help = AddTemplate(app, IDR_HELPVIEW, RUNTIME_CLASS(CHelpDocument), RUNTIME_CLASS(CHelpViewChildFrame),
                               RUNTIME_CLASS(CHelpView2));
  templates.deviceCreationLog = AddTemplate(app, IDR_DEVICECREATIONLOG, RUNTIME_CLASS(CDeviceDocument),
                                            RUNTIME_CLASS(CDeviceCreationChildFrame),
                                            RUNTIME_CLASS(CDeviceCreationLogView));
  SetDocumentTemplates(templates);
}

void ExitVoreverDLL() {
  // A file read ahead for an import that never loaded it.
  CXFile::DropReadAhead();
  CWinApp* app = AfxGetApp();
  if (app != NULL) app->DeleteDocTemplates();
  CDXMainFrame* mainFrame = GetLibraryMainFrame();
  if (mainFrame != NULL) {
    if (mainFrame->GetSafeHwnd() != NULL) mainFrame->DestroyWindow();
    delete mainFrame;
  }
  // The application's main window is cleared when it was this frame, so the application keeps no
  // pointer to it.
  if (app != NULL && app->m_pMainWnd == mainFrame) app->m_pMainWnd = NULL;
  SetLibraryMainFrame(NULL);
  SetDocumentTemplates(DOCUMENTTEMPLATES{});
}

int IsDocumentAlreadyLoaded(LPCSTR pathName, CDocument*& document) {
  document = NULL;
  CWinApp* app = AfxGetApp();
  // MatchDocType returns yesAlreadyOpen, with document set, when the template holds pathName open;
  // the first such template wins.
  for (POSITION at = app->GetFirstDocTemplatePosition(); at != NULL;) {
    if (app->GetNextDocTemplate(at)->MatchDocType(pathName, document) == CDocTemplate::yesAlreadyOpen) return 1;
  }
  document = NULL;
  return 0;
}
