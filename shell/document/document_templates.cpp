/*
 * Keeps one file-wide copy of the templates record; the setter replaces it whole and each getter
 * reads one field of it.
 */
#include "document_templates.h"

namespace {

DOCUMENTTEMPLATES g_templates;

}  // namespace

// Copies only the pointers, so passing an empty record makes every getter return NULL.
void SetDocumentTemplates(const DOCUMENTTEMPLATES& templates) { g_templates = templates; }

CMultiDocTemplate* Get3DViewDocTemplate() { return g_templates.view3D; }
CMultiDocTemplate* GetTreeViewDocTemplate() { return g_templates.treeView; }
CMultiDocTemplate* GetTraceViewDocTemplate() { return g_templates.traceView; }
CMultiDocTemplate* GetSplitterFrameDocTemplate() { return g_templates.splitterFrame; }
CMultiDocTemplate* GetDirectionalLightsFormViewDocTemplate() { return g_templates.lightsForm; }
CMultiDocTemplate* GetHelpDocTemplate() { return g_templates.help; }
CMultiDocTemplate* GetDeviceCreationLogTemplate() { return g_templates.deviceCreationLog; }
