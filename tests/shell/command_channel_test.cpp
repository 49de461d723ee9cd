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
#include <main_frame.h>
#include <resource.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "desktop_test.h"
#include "program_test.h"
#include "temp_folder.h"

namespace {

class CommandChannelTest : public ProgramTest {
 protected:
  void SetUp() override {
    StartProgram();
    m_pipe = m_folder.Path("commands");
    ASSERT_EQ(mkfifo(m_pipe.c_str(), 0600), 0);
  }

  // Sends line through the pipe and lets the channel read it.
  void Send(CCommandChannel& channel, int writer, const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    channel.Poll(m_frame);
  }
  std::string Listing() {
    std::ifstream in(m_pipe + ".list");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  TempFolder m_folder;
  std::string m_pipe;
};

TEST_F(CommandChannelTest, TheChannelListsTheRegisteredCommandsAndRunsTheOneItIsTold) {
  CDXDoc* document = nullptr;
  ASSERT_NE(OpenLargeDocument(document), nullptr);
  CCommandChannel channel(m_pipe.c_str());
  ASSERT_TRUE(channel.IsOpen());
  const int writer = open(m_pipe.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);

  Send(channel, writer, "list 7");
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
  Send(channel, writer, "run command " + std::to_string(ID_WINDOW_NEW_3DVIEW));
  EXPECT_NE(DYNAMIC_DOWNCAST(CDX3DChildFrame, m_frame->MDIGetActive()), nullptr);
  Send(channel, writer, "run window 0");
  EXPECT_EQ(m_frame->MDIGetActive(), document->GetSplitterFrame());
  close(writer);
}

}  // namespace
