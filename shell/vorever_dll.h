// The library's entry for the host: the main frame and the seven document
// templates (document_templates.h).
#pragma once

#include <afxwin.h>

#include "document_templates.h"

class CDXDoc;

// Builds the main frame (not shown) and the document templates; once.
void InitVoreverDLL();
// Destroys the main frame's window and the templates: the host's exit.
void ExitVoreverDLL();

// 1 and the document when a document holds pathName, else 0 and NULL.
int IsDocumentAlreadyLoaded(LPCSTR pathName, CDocument*& document);
