// The window mode's command channel: asked through its pipe, the program
// lists the commands that it offers now, taken from what it registers, and
// runs the one that it is told.
#include <afxdesktop.h>
#include <afxres.h>
#include <command_channel.h>
#include <dx_3d_child_frame.h>
#include <dx_doc.h>
#include <dx_splitter_frame.h>
#include <gtest/gtest.h>
#include <lights_form_view.h>
#include <main_frame.h>
#include <resource.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "desktop_test.h"
#include "program_test.h"
#include "temp_folder.h"

namespace {

class CommandChannelTest : public ProgramTest {
 protected:
  // The program, and its channel with the pipe open at both ends, the
  // test's end as a driver's.
  void SetUp() override {
    StartProgram();
    m_pipe = m_folder.Path("commands");
    ASSERT_EQ(mkfifo(m_pipe.c_str(), 0600), 0);
    m_channel = std::make_unique<CCommandChannel>(m_pipe.c_str());
    ASSERT_TRUE(m_channel->IsOpen());
    m_writer = open(m_pipe.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(m_writer, 0);
  }
  void TearDown() override {
    if (m_writer >= 0) close(m_writer);
    m_channel.reset();
    ProgramTest::TearDown();
  }

  // Sends line through the pipe and lets the channel read it.
  void Send(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(write(m_writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    m_channel->Poll(m_frame);
  }
  std::string Listing() { return TextOf(m_pipe + ".list"); }
  static std::string TextOf(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  TempFolder m_folder;
  std::string m_pipe;
  std::unique_ptr<CCommandChannel> m_channel;
  int m_writer = -1;
};

TEST_F(CommandChannelTest, TheChannelListsTheRegisteredCommandsAndRunsTheOneItIsTold) {
  CDXDoc* document = nullptr;
  ASSERT_NE(OpenLargeDocument(document), nullptr);

  Send("list 7");
  const std::string listing = Listing();
  EXPECT_EQ(listing.rfind("7\n", 0), 0u) << listing;
  // The main window's menus and toolbars, the document window's menu, the
  // document's and the application's message maps.
  for (UINT id : {ID_INSERT_3DOBJECT_FROM_FILE, ID_WINDOW_NEW_3DVIEW, ID_HELP_QUICK_START, ID_VIEW_4VIEWS,
                  ID_TOOLS_LIGHTS_MANAGER, ID_NEXT_WORLD_OBJECT, ID_DO_IT_ALL_PMESH})
    EXPECT_NE(listing.find("command " + std::to_string(id) + "\n"), std::string::npos) << id;
  EXPECT_EQ(listing.find("command " + std::to_string(ID_APP_EXIT) + "\n"), std::string::npos) << "File > Exit";
  // The document window in the Window menu, and the 3D view's own shading
  // commands.
  EXPECT_NE(listing.find("window 0 "), std::string::npos) << listing;
  const std::string shading = " " + std::to_string(WM_COMMAND) + " 0 " + std::to_string(ID_SHADING_FLAT) + "\n";
  EXPECT_NE(listing.find(shading), std::string::npos) << listing;

  // New 3D View Window, run as the menu's item runs it; then the Window
  // menu's first item brings the document window back to the front.
  Send("run command " + std::to_string(ID_WINDOW_NEW_3DVIEW));
  EXPECT_NE(DYNAMIC_DOWNCAST(CDX3DChildFrame, m_frame->MDIGetActive()), nullptr);
  Send("run window 0");
  EXPECT_EQ(m_frame->MDIGetActive(), document->GetSplitterFrame());
}

// The list is written through a file made anew beside it, created
// exclusively: a link planted at its name, or at the list's, is not followed
// (what it leads to stays as it was, or is not made) and the list still
// arrives, a file of its own, for the user alone; a file that an earlier run
// left there is replaced; what the channel cannot take away (a folder) is
// refused in words, and left.
TEST_F(CommandChannelTest, TheListFollowsNoLinkPlantedBesideIt) {
  namespace fs = std::filesystem;
  const std::string list = m_pipe + ".list", made = list + ".new";
  const std::string target = m_folder.Path("target"), nowhere = m_folder.Path("nowhere");
  struct Case {
    const char* name;
    std::function<void()> plant;
    bool arrives;
  };
  const auto writeTarget = [&] { std::ofstream(target) << "kept\n"; };
  const Case cases[] = {
      {"a link to a file at the made file's name", [&] {
         writeTarget();
         fs::create_symlink(target, made);
       }, true},
      {"a link to no file at the made file's name", [&] { fs::create_symlink(nowhere, made); }, true},
      {"a link to a file at the list's name", [&] {
         writeTarget();
         fs::create_symlink(target, list);
       }, true},
      {"an earlier run's file at the made file's name", [&] { std::ofstream(made) << "0\nleft\n"; }, true},
      {"a folder at the made file's name", [&] { fs::create_directory(made); }, false},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& path : {list, made, target}) fs::remove(path);
    c.plant();
    ++serial;
    testing::internal::CaptureStderr();
    Send("list " + std::to_string(serial));
    const std::string said = testing::internal::GetCapturedStderr();
    if (fs::exists(target)) {
      EXPECT_EQ(TextOf(target), "kept\n");
    }
    EXPECT_FALSE(fs::exists(nowhere));
    struct stat written {};
    ASSERT_EQ(lstat(list.c_str(), &written) == 0 && S_ISREG(written.st_mode), c.arrives);
    if (c.arrives) {
      EXPECT_EQ(Listing().rfind(std::to_string(serial) + "\n", 0), 0u);
      EXPECT_EQ(written.st_mode & 0777, 0600u);
      EXPECT_FALSE(fs::exists(fs::symlink_status(made))) << "the made file left";
      EXPECT_EQ(said, "");
    } else {
      EXPECT_NE(said.find("cannot write the command list \"" + made + "\""), std::string::npos) << said;
      EXPECT_TRUE(fs::is_directory(made));
    }
    fs::remove(made);
  }
}

// A greyed command runs neither through the main window (as a menu item's)
// nor as the entry of the window whose update handler greys it, and runs
// both ways once it is not greyed: with no light shown in the lights
// manager's window, its Delete is greyed and its Create is not.
TEST_F(CommandChannelTest, AGreyedCommandRunsNeitherThroughTheMainWindowNorAsAWindowsEntry) {
  CDXDoc* document = nullptr;
  ASSERT_NE(OpenLargeDocument(document), nullptr);
  Send("run command " + std::to_string(ID_VIEW_LIGHTS_MANAGER));
  CZUVidovsFormView* form = document->GetLightsFormView();
  ASSERT_NE(form, nullptr);
  auto* window = DYNAMIC_DOWNCAST(CZUVidovsFormChildFrame, form->GetParentFrame());
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(m_frame->MDIGetActive(), window);
  const std::string command = "run command ";
  const std::string entry =
      "run entry " + std::to_string(reinterpret_cast<uintptr_t>(form->GetSafeHwnd())) + " " + std::to_string(WM_COMMAND) + " 0 ";
  CString created, deleted;
  created.LoadString(IDS_LIGHT_CREATED);
  deleted.LoadString(IDS_LIGHT_DELETED);
  const struct {
    std::string run;
    UINT id;
    CString shown;  // empty: refused
  } steps[] = {
      {command, ID_NAVIGATION_DELETE, ""}, {entry, ID_NAVIGATION_DELETE, ""},
      {entry, ID_NAVIGATION_CREATE, created}, {entry, ID_NAVIGATION_DELETE, deleted},
      {entry, ID_NAVIGATION_DELETE, ""}, {command, ID_NAVIGATION_CREATE, created},
      {command, ID_NAVIGATION_DELETE, deleted}, {command, ID_NAVIGATION_DELETE, ""},
  };
  for (const auto& step : steps) {
    const std::string line = step.run + std::to_string(step.id);
    SCOPED_TRACE(line);
    window->GetStatusBar()->SetPaneText(0, "");
    Send(line);
    EXPECT_STREQ(static_cast<LPCSTR>(window->GetStatusBar()->GetPaneText(0)), static_cast<LPCSTR>(step.shown));
  }
}

}  // namespace
