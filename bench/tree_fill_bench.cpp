// What the scene tree costs as the scene grows: a frame holding N/2 frames,
// each with one small frame of its own (N items below the tree's root),
// shown in the tree's window of a document of the program, on Qt's offscreen
// platform. Timed, each in a fresh document: the fill (the tree built for the
// selected frame, expanded and measured), the window's next pass (its layout
// and paint), the tree's deletion of one small frame (the user's Delete) and
// of one entry that a job deleted (what the document passes the tree), and a
// rebuild of the tree as a 3D view asks for it.
//
//   bench_tree_fill [ITEMS ...]   (default: 10000 100000 300000)
#include <afxdesktop.h>
#include <document_manager.h>
#include <document_templates.h>
#include <dx_doc.h>
#include <dx_file_tree_view.h>
#include <dxwindoweddevice.h>
#include <frame.h>
#include <main_frame.h>
#include <dx_mutex.h>
#include <vorever.h>
#include <vorever_dll.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

CFrame* AddFrame(CFrame* parent, const std::string& name) {
  auto* frame = new CFrame;
  frame->Initialize(nullptr, const_cast<char*>(name.c_str()), CFrame::ePlainFrame, false);
  if (!parent->AddChildRenderFrame(eOwnedChild, frame, false)) {
    delete frame;
    return nullptr;
  }
  return frame;
}

void Measure(CDXMainFrame* mainFrame, int items) {
  if (!mainFrame->CreateDocument()) return;
  CDXDoc* document = mainFrame->GetActiveDXDocument();
  CMultiDocTemplate* treeTemplate = GetTreeViewDocTemplate();
  CFrameWnd* window = treeTemplate->CreateNewFrame(document, nullptr);
  treeTemplate->InitialUpdateFrame(window, document, TRUE);
  window->GetWidget()->window()->showMaximized();
  QCoreApplication::processEvents();
  CDXFileTreeView* tree = document->GetTreeView();

  CFrame* top = AddFrame(document->GetWorldContentFrame(), "Bench");
  std::vector<CFrame*> parents;
  for (int made = 0; made + 1 < items; made += 2) {
    CFrame* parent = AddFrame(top, "Frame" + std::to_string(made));
    AddFrame(parent, "Part" + std::to_string(made));
    parents.push_back(parent);
  }
  {
    CMutexLock lock(*document->GetSelectedFrameMutex(), true, false);
    document->SetSelectedFrame(top, true);
  }

  Clock::time_point start = Clock::now();
  tree->DisplaySharedObjectsRTL();
  const double fill = SecondsSince(start);
  start = Clock::now();
  QCoreApplication::processEvents();
  const double pass = SecondsSince(start);
  const UINT count = tree->GetTreeCtrl().GetCount();

  // The user's Delete of a frame in the middle of the tree.
  CChildObject* entry = nullptr;
  CChildObjectList& children = top->GetChildObjectList();
  POSITION at = children.GetHeadPosition();
  for (size_t skipped = 0; at != nullptr && skipped <= parents.size() / 2; ++skipped) entry = children.GetNext(at);
  tree->SetSelectedItemData(tree->FindItem(entry));
  start = Clock::now();
  const bool deleted = tree->DeleteSelectedObject();
  const double userDelete = SecondsSince(start);
  start = Clock::now();
  QCoreApplication::processEvents();
  const double deletePass = SecondsSince(start);

  // An entry a job deleted, which the document passes the tree.
  start = Clock::now();
  tree->DeleteTreeItem(children.GetHead());
  const double jobDelete = SecondsSince(start);

  start = Clock::now();
  tree->RefreshTree();
  QCoreApplication::processEvents();
  const double refresh = SecondsSince(start);

  std::printf("%7d items (%u shown): fill %.3f s, next pass %.3f s; Delete %.3f s (%s) + pass %.3f s; "
              "a job's deletion %.4f s; rebuild %.3f s; widest item %u px\n",
              items, count, fill, pass, userDelete, deleted ? "deleted" : "refused", deletePass, jobDelete, refresh,
              tree->GetLargestItemWidth());
  std::fflush(stdout);
  document->OnCloseDocument();
  QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int arg = 1; arg < argc; ++arg) sizes.push_back(std::atoi(argv[arg]));
  if (sizes.empty()) sizes = {10000, 100000, 300000};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  int noArguments = 1;
  CAfxDesktop desktop(noArguments, argv, false);
  CDocumentManager manager;
  manager.Initialize();
  theApp.SetDocumentManager(&manager);
  {
    CDXWindowedDevice device;
    InitVoreverDLL();
    CDXMainFrame* mainFrame = GetMainFrame();
    if (mainFrame == nullptr) return 1;
    theApp.m_pMainWnd = mainFrame;
    mainFrame->ShowWindow(SW_SHOW);
    for (int items : sizes) Measure(mainFrame, items);
    ExitVoreverDLL();
    theApp.m_pMainWnd = nullptr;
  }
  theApp.SetDocumentManager(nullptr);
  return 0;
}
