// The window tests run on Qt's offscreen platform, in this process, on a
// screen of 1920 x 1080; the desktop exists for every test.
#include <afxdesktop.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "desktop_test.h"
#include "settings_file.h"

CAfxDesktop* g_testDesktop = nullptr;

namespace {

// Each window test starts on the default settings: the settings folder's
// "Config.dat" is set aside for the test and put back after it, so that what
// one test saves there cannot change what the next one draws.
class CSettingsForEachTest : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { m_keeper.Keep(); }
  void OnTestEnd(const ::testing::TestInfo&) override { m_keeper.PutBack(); }

 private:
  settings_file::CSettingsFileKeeper m_keeper;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new CSettingsForEachTest);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  std::string runtime =
      (std::filesystem::temp_directory_path() / ("vorever-xdg-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 0);
  // A screen of a usual desktop's size (the platform's own is 800 x 600),
  // which the program keeps its windows inside.
  const std::string screen = runtime + "/screen.json";
  std::ofstream(screen) << R"({"screens": [{"name": "Test", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
                        << R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
  setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen).c_str(), 1);
  int result;
  {
    CAfxDesktop desktop(argc, argv, false);
    g_testDesktop = &desktop;
    result = RUN_ALL_TESTS();
    g_testDesktop = nullptr;
  }
  std::filesystem::remove_all(runtime);
  return result;
}
