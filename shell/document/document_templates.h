// The document templates: the windows a document opens in, which the
// library entry registers with the application.
#pragma once

#include <afxwin.h>

struct DOCUMENTTEMPLATES {
  CMultiDocTemplate* view3D = NULL;
  CMultiDocTemplate* treeView = NULL;
  CMultiDocTemplate* traceView = NULL;
  CMultiDocTemplate* splitterFrame = NULL;
  CMultiDocTemplate* lightsForm = NULL;
  CMultiDocTemplate* help = NULL;
  CMultiDocTemplate* deviceCreationLog = NULL;
};

// The library entry hands over the templates it registered, and an empty
// record when it deletes them.
void SetDocumentTemplates(const DOCUMENTTEMPLATES& templates);

// Each template, NULL while the library entry has not registered it.
CMultiDocTemplate* Get3DViewDocTemplate();
CMultiDocTemplate* GetTreeViewDocTemplate();
CMultiDocTemplate* GetTraceViewDocTemplate();
CMultiDocTemplate* GetSplitterFrameDocTemplate();
CMultiDocTemplate* GetDirectionalLightsFormViewDocTemplate();
CMultiDocTemplate* GetHelpDocTemplate();
CMultiDocTemplate* GetDeviceCreationLogTemplate();
