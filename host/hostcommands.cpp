// The host's commands on the active document: the reduction of the selected
// connectivity frame and the do-it-all job of progressive meshes; and the
// files dropped on the main window.
#include <dx_doc.h>
#include <dxwindoweddevice.h>
#include <frame.h>
#include <main_frame.h>
#include <resource.h>
#include <threads_manager.h>
#include <tracelog.h>

#include "vorever.h"

BEGIN_MESSAGE_MAP(CVorever, CWinApp)
ON_COMMAND(ID_REDUCE_TRIANGLES, OnReduceTrianglesCount)
ON_UPDATE_COMMAND_UI(ID_REDUCE_TRIANGLES, OnUpdateReduceTrianglesCount)
ON_COMMAND(ID_REDUCE_TRIANGLES_MENU, OnReduceTrianglesCount)
ON_UPDATE_COMMAND_UI(ID_REDUCE_TRIANGLES_MENU, OnUpdateReduceTrianglesCount)
ON_COMMAND(ID_DO_IT_ALL_PMESH, OnDoItAllPMesh)
ON_UPDATE_COMMAND_UI(ID_DO_IT_ALL_PMESH, OnUpdateDoItAllPMesh)
END_MESSAGE_MAP()

namespace {

CDXDoc* ActiveDocument() {
  CDXMainFrame* frame = GetMainFrame();
  return frame != nullptr ? frame->GetActiveDXDocument() : nullptr;
}

// The selected frame and its kind, read under the selection's lock: a job
// selects its frames under it, and a failed job forgets its frame under it
// before deleting it. The main thread only tries the lock; a busy selection
// reads as none.
struct SSelectedFrame {
  CFrame* frame = nullptr;
  int type = -1;
};

SSelectedFrame SelectedFrame(CDXDoc* document) {
  SSelectedFrame selected;
  if (document == nullptr) return selected;
  CMutex* selection = document->GetSelectedFrameMutex();
  if (!selection->Trylock()) return selected;
  selected.frame = document->GetSelectedFrame();
  if (selected.frame != nullptr) selected.type = selected.frame->GetFrameType();
  selection->Unlock();
  return selected;
}

}  // namespace

void CVorever::OnReduceTrianglesCount() {
  CDXDoc* document = ActiveDocument();
  CFrame* frame = SelectedFrame(document).frame;
  if (frame == nullptr) return;
  try {
    document->GetThreadsManager()->ReduceTrianglesCount(document, frame);
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
  }
}

void CVorever::OnUpdateReduceTrianglesCount(CCmdUI* cmdUI) {
  CDXDoc* document = ActiveDocument();
  cmdUI->Enable(document != nullptr && !document->GetThreadsManager()->ActiveThread() &&
                SelectedFrame(document).type == CFrame::eConnectivityMeshFrame);
}

void CVorever::OnDoItAllPMesh() {
  CDXDoc* document = ActiveDocument();
  if (document == nullptr) return;
  try {
    document->GetThreadsManager()->DoItAllPMesh(document, document->GetMasterCamera());
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
  }
}

void CVorever::OnUpdateDoItAllPMesh(CCmdUI* cmdUI) {
  CDXDoc* document = ActiveDocument();
  cmdUI->Enable(document != nullptr && g_pWindowedDevice != nullptr && g_pWindowedDevice->IsReady() &&
                !document->GetThreadsManager()->ActiveThread());
}

CDocument* CVorever::OpenDocumentFile(LPCSTR pathName) {
  CDXMainFrame* frame = GetMainFrame();
  if (frame == nullptr || pathName == nullptr || !frame->CreateDocument()) return nullptr;
  CDXDoc* document = frame->GetActiveDXDocument();
  if (document != nullptr) document->ProcessDroppedFile(pathName);
  return document;
}
