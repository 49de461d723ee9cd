// Windows of a document that close while others stay: the document goes on
// in the windows left, nothing keeps a pointer to a window that went, and the
// frame loop, the toolbars' commands and an import go on as before.
#include <afxdesktop.h>
#include <afxdlgs.h>
#include <afxext.h>
#include <document_manager.h>
#include <dx_3d_child_frame.h>
#include <dx_doc.h>
#include <dx_file_3dview.h>
#include <dx_splitter_frame.h>
#include <gtest/gtest.h>
#include <main_frame.h>
#include <resource.h>
#include <threads_manager.h>

#include <QtWidgets/QWidget>

#include <string>

#include "desktop_test.h"
#include "program_test.h"

namespace {

class WindowClosingTest : public ProgramTest {
 protected:
  void SetUp() override {
    StartProgram();
    m_frame->MoveWindow(0, 0, 1000, 700);
  }
  void TearDown() override {
    AfxSetModalDialogHook(nullptr);
    StopProgram();
  }

  // The file dialogs that follow are answered with path.
  static void AnswerFileDialogs(const std::string& path) {
    AfxSetModalDialogHook([path](CDialog* dialog) {
      if (auto* file = DYNAMIC_DOWNCAST(CFileDialog, dialog)) {
        file->SetPathName(path.c_str());
        file->EndDialog(IDOK);
      }
    });
  }

  // One pass of the frame loop as the window program runs it.
  void FrameTick() {
    try {
      m_frame->AnimateWorlds(true);
      m_frame->RenderAllSurfaces(true);
    } catch (char*) {
    } catch (const char*) {
    }
  }

  // Runs the frame loop until no job of the document runs.
  bool WaitForJobs(CDXDoc* document) {
    return g_testDesktop->WaitFor(
        [&] {
          FrameTick();
          return !document->GetThreadsManager()->ActiveThread();
        },
        120000);
  }

  // Imports path through the import command into a new document, whose job
  // has ended when it returns.
  CDXDoc* ImportThroughCommand(const std::string& path) {
    AnswerFileDialogs(path);
    EXPECT_TRUE(m_frame->TriggerCommand(ID_INSERT_3DOBJECT_FROM_FILE));
    AfxSetModalDialogHook(nullptr);
    CDXDoc* document = m_frame->GetActiveDXDocument();
    if (document == nullptr || !WaitForJobs(document)) return nullptr;
    return document;
  }

  // Runs the frame loop until view has presented count more pictures.
  bool DrawFrames(CDXFile3DView* view, unsigned count = 2) {
    const unsigned before = view->GetPresentedFrames();
    return g_testDesktop->WaitFor([&] {
      CAfxDesktop::SettleLayouts();
      FrameTick();
      return view->GetPresentedFrames() >= before + count;
    });
  }

  const std::string m_cube = std::string(VOREVER_FIXTURES) + "/mesh_cube_two_materials.x";
};

// A 3D view window of a document whose document window closes goes on
// showing the document; an import goes on as before; closing that last
// window closes the document.
TEST_F(WindowClosingTest, AThreeDViewWindowKeepsItsDocumentWhenTheDocumentWindowCloses) {
  CDXDoc* document = ImportThroughCommand(m_cube);
  ASSERT_NE(document, nullptr);
  CDXSplitterFrame* documentWindow = document->GetSplitterFrame();
  ASSERT_NE(documentWindow, nullptr);
  ASSERT_TRUE(m_frame->TriggerCommand(ID_WINDOW_NEW_3DVIEW));
  auto* viewWindow = DYNAMIC_DOWNCAST(CDX3DChildFrame, m_frame->MDIGetActive());
  ASSERT_NE(viewWindow, nullptr);
  CDXFile3DView* view = viewWindow->GetActive3DView();
  ASSERT_NE(view, nullptr);

  // Back to the document window, which closes as Ctrl+F4 closes it.
  documentWindow->MDIActivate();
  ASSERT_EQ(m_frame->MDIGetActive(), documentWindow);
  documentWindow->SendMessage(WM_CLOSE);
  EXPECT_EQ(m_frame->MDIGetActive(), viewWindow);
  EXPECT_TRUE(m_manager.DocInList(document));
  EXPECT_EQ(document->GetSplitterFrame(), nullptr);
  EXPECT_EQ(m_frame->GetActiveSplitterFrame(), nullptr);
  EXPECT_EQ(document->GetMasterCamera(), nullptr);

  // The frame loop draws the 3D view window's view.
  EXPECT_TRUE(DrawFrames(view));
  EXPECT_TRUE(document->Is3DViewVisible(true));

  CDXDoc* imported = ImportThroughCommand(m_cube);
  ASSERT_NE(imported, nullptr);
  EXPECT_NE(imported, document);
  EXPECT_NE(imported->GetSelectedFrame(), nullptr);
  viewWindow->MDIActivate();
  EXPECT_TRUE(DrawFrames(view));

  // The last window of the document takes the document with it.
  viewWindow->SendMessage(WM_CLOSE);
  EXPECT_FALSE(m_manager.DocInList(document));
  EXPECT_TRUE(m_manager.DocInList(imported));
  for (int pass = 0; pass < 3; ++pass) FrameTick();
}

}  // namespace
