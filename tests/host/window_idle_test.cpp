// The window program left alone: once the file of its command line stands
// drawn, a still scene is not drawn again while the frame loop goes on, and
// a change is drawn at once. Runs on Qt's offscreen platform.
#include <afxdesktop.h>
#include <dx_doc.h>
#include <dx_file_3dview.h>
#include <gtest/gtest.h>
#include <main_frame.h>
#include <threads_manager.h>
#include <windowmode.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "settings_file.h"
#include "temp_folder.h"

namespace {

int AnswerOk(HWND, const char*, const char*, UINT) { return IDOK; }

class WindowIdleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_settings.Keep();
    const std::string runtime = m_folder.Path("runtime");
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  void TearDown() override {
    m_program.reset();
    m_settings.PutBack();
  }

  void StartProgram(const std::string& file) {
    m_arguments = {"vorever", file};
    m_argv = {m_arguments[0].data(), m_arguments[1].data(), nullptr};
    m_argc = 2;
    SWindowOptions options;
    options.file = m_arguments[1].c_str();
    m_program = std::make_unique<CWindowProgram>(m_argc, m_argv.data(), options);
    SetMessageBoxHandler(AnswerOk);
  }
  bool Await(const std::function<bool()>& condition) { return m_program->GetDesktop().WaitFor(condition, 60000); }
  CDXMainFrame* Frame() { return m_program->GetMainFrame(); }

  TempFolder m_folder;
  settings_file::CSettingsFileKeeper m_settings;
  std::vector<std::string> m_arguments;
  std::vector<char*> m_argv;
  int m_argc = 0;
  std::unique_ptr<CWindowProgram> m_program;
};

TEST_F(WindowIdleTest, AStillSceneIsNotDrawnAgainAndAChangeIsDrawnAtOnce) {
  StartProgram(std::string(VOREVER_FIXTURES) + "/mesh_cube_two_materials.x");
  ASSERT_NE(Frame(), nullptr);
  CDXDoc* document = nullptr;
  ASSERT_TRUE(Await([&] {
    document = Frame()->GetActiveDXDocument();
    return document != nullptr && document->GetThreadsManager()->GetThreadList()->GetCount() > 0 &&
           !document->GetThreadsManager()->ActiveThread();
  }));
  CDXFile3DView* view = Frame()->GetActive3DView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Await([&] { return view->GetPresentedFrames() > 0 && !view->NeedsFrame(); }));

  // Thirty passes of the frame loop without a new picture.
  unsigned pass = Frame()->GetFrameLoopPass();
  const unsigned presented = view->GetPresentedFrames();
  ASSERT_TRUE(Await([&] { return Frame()->GetFrameLoopPass() >= pass + 30; }));
  EXPECT_EQ(view->GetPresentedFrames(), presented) << "a still scene was drawn again";

  // A message to the main window may change the scene: drawn at once.
  Frame()->PostMessage(WM_NULL, 0, 0);
  pass = Frame()->GetFrameLoopPass();
  ASSERT_TRUE(Await([&] { return Frame()->GetFrameLoopPass() >= pass + 2; }));
  EXPECT_GT(view->GetPresentedFrames(), presented);
}

}  // namespace
