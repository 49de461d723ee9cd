// The program as `cmake --install` lays it out, installed into a prefix of
// the test's own that is then made read-only, and run from there by a user
// who cannot write to it: the batch job, and the window's picture on an X
// server of its own. A test run by root runs the program as the user
// "nobody" (setpriv or runuser); it is skipped where neither tool exists.
// The prefix lies in a folder of the test's own directly below the system's
// temporary folder, which every user can pass, whatever folders the build
// and the test's other files lie in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QtGui/QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "program_run.h"
#include "settings_file.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The user and group "nobody" on Debian.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// Whether a program is found in PATH.
bool Installed(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Every entry below folder, links not followed.
std::vector<std::string> Tree(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    names.push_back(entry.path().lexically_relative(folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

// Takes the write permission away from everything below folder and itself.
void MakeReadOnly(const fs::path& folder) {
  const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    if (!entry.is_symlink()) fs::permissions(entry.path(), write, fs::perm_options::remove);
  fs::permissions(folder, write, fs::perm_options::remove);
}

// A folder that the user who runs the program owns.
std::string UserFolder(const TempFolder& temporary, const char* name, uid_t user, gid_t group) {
  const std::string path = temporary.Path(name);
  fs::create_directory(path);
  fs::permissions(path, fs::perms::owner_all);
  if (chown(path.c_str(), user, group) != 0) ADD_FAILURE() << "cannot give " << path << " to the user";
  return path;
}

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    // The user who runs the program, and how.
    if (geteuid() == 0) {
      if (Installed("setpriv"))
        m_asUser = {"setpriv", "--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNoGroup),
                    "--clear-groups", "--"};
      else if (Installed("runuser"))
        m_asUser = {"runuser", "-u", "nobody", "--"};
      else
        GTEST_SKIP() << "neither setpriv nor runuser can run the program as an ordinary user";
      m_user = kNobody;
      m_group = kNoGroup;
    } else {
      m_user = geteuid();
      m_group = getegid();
    }
    // The user must reach the prefix through the test's folder, which
    // others can pass but not list.
    fs::permissions(m_temporary.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    m_prefix = m_temporary.Path("prefix");
    CProgramRun install({VOREVER_CMAKE, "--install", VOREVER_BUILD_DIR, "--prefix", m_prefix}, m_temporary.Path());
    ASSERT_EQ(install.Run(), 0) << install.Out() << install.Err();
    // Nothing above the test's folder keeps the user from the program.
    CProgramRun reach(AsUser({"test", "-x", Program()}), m_temporary.Path());
    ASSERT_EQ(reach.Run(), 0) << "the user who runs the program cannot reach " << Program();
    m_home = UserFolder(m_temporary, "home", m_user, m_group);
    m_work = UserFolder(m_temporary, "work", m_user, m_group);
  }
  void TearDown() override {
    // Writable again, so that the folder can be removed.
    if (fs::exists(m_prefix))
      for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_prefix))
        if (!entry.is_symlink()) fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
    if (!m_prefix.empty() && fs::exists(m_prefix))
      fs::permissions(m_prefix, fs::perms::owner_write, fs::perm_options::add);
  }

  // The installed program's command line, run as the user.
  std::vector<std::string> AsUser(std::vector<std::string> command) const {
    std::vector<std::string> all = m_asUser;
    all.insert(all.end(), command.begin(), command.end());
    return all;
  }
  // A run of the installed program as the user, in the user's home, with
  // nothing else to find the libraries by.
  CProgramRun& Prepare(CProgramRun& run) const {
    return run.Set("HOME", m_home)
        .Set("XDG_CONFIG_HOME", "")
        .Set("XDG_STATE_HOME", "")
        .Set("XDG_CACHE_HOME", "")
        .Set("XDG_DATA_HOME", "")
        .Set("LD_LIBRARY_PATH", "")
        .Set("TMPDIR", m_work);
  }

  std::string Program() const { return m_prefix + "/bin/vorever"; }
  std::string Scene() const { return m_prefix + "/share/vorever/samples/scene.x"; }

  TempFolder m_temporary{P_tmpdir};
  std::vector<std::string> m_asUser;
  uid_t m_user = 0;
  gid_t m_group = 0;
  std::string m_prefix, m_home, m_work;
};

TEST_F(Install, TheTreeHoldsTheProgramItsLibrariesAndItsReadOnlyData) {
  const std::vector<std::string> tree = Tree(m_prefix);
  const auto has = [&](const std::string& name) { return std::find(tree.begin(), tree.end(), name) != tree.end(); };
  for (const char* name :
       {"bin/vorever", "lib/libqorcommon.so", "lib/libvorhost.so", "lib/libpf_win32.so",
        "share/vorever/samples/scene.x", "share/vorever/media/error.wav", "share/vorever/html/QuickStart.htm"})
    EXPECT_TRUE(has(name)) << name;
  for (const std::string& name : tree) {
    if (name.rfind("bin/", 0) == 0) {
      EXPECT_EQ(name, "bin/vorever") << "only the program in bin/";
    }
    EXPECT_EQ(name.find("test_"), std::string::npos) << "no test program: " << name;
  }
}

TEST_F(Install, TheBatchJobRunsReadOnlyAsAnOrdinaryUser) {
  MakeReadOnly(m_prefix);
  const std::vector<std::string> before = Tree(m_prefix);
  const std::string out = m_work + "/out.x";
  CProgramRun run(AsUser({Program(), "--batch", Scene(), "--reduce", "50", "--export", out}), m_temporary.Path());
  ASSERT_EQ(Prepare(run).Run(), 0) << run.Err();
  EXPECT_NE(run.Out().find("saved: " + out), std::string::npos) << run.Out();
  EXPECT_GT(fs::file_size(out), 0u);
  // Settings and logs in the user's folders, nothing in the program's.
  EXPECT_EQ(fs::file_size(m_home + "/.config/vorever/Config.dat"), 540u);
  EXPECT_TRUE(fs::exists(m_home + "/.local/state/vorever/vorever.log"));
  EXPECT_EQ(Tree(m_prefix), before);
  EXPECT_EQ(run.Err().find("cannot be written"), std::string::npos) << run.Err();

  // Without a home to write to, the run says once why it keeps no settings
  // and goes on with the defaults.
  CProgramRun homeless(AsUser({Program(), "--batch", Scene(), "--export", out}), m_temporary.Path());
  Prepare(homeless).Set("HOME", m_prefix);
  ASSERT_EQ(homeless.Run(), 0) << homeless.Err();
  const std::string told = m_prefix + "/.config/vorever/Config.dat cannot be written: ";
  const std::string err = homeless.Err();
  const size_t first = err.find(told);
  EXPECT_NE(first, std::string::npos) << err;
  EXPECT_EQ(err.find(told, first + 1), std::string::npos) << "told once: " << err;
  EXPECT_EQ(Tree(m_prefix), before);
}

// A settings file that the user made read-only stays as it is, though the
// user could replace it in the folder: the batch job runs with the built-in
// value of a number out of its range and says that it is not kept.
TEST_F(Install, ASettingsFileTheUserMadeReadOnlyStaysAsItIs) {
  const std::string config = UserFolder(m_temporary, "home/.config", m_user, m_group);
  const std::string folder = UserFolder(m_temporary, "home/.config/vorever", m_user, m_group);
  const std::string file = folder + "/Config.dat";
  CONFIGFILE spoiled = settings_file::Defaults();
  spoiled.fMaxNormalAngle = 40000.0f;
  const std::vector<char> bytes = settings_file::RecordBytes(spoiled);
  ASSERT_TRUE(settings_file::WriteBytes(file, bytes));
  ASSERT_EQ(chown(file.c_str(), m_user, m_group), 0);
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(file, readOnly);

  const std::string out = m_work + "/out.x";
  CProgramRun run(AsUser({Program(), "--batch", Scene(), "--reduce", "50", "--export", out}), m_temporary.Path());
  ASSERT_EQ(Prepare(run).Run(), 0) << run.Err();
  EXPECT_NE(run.Err().find(file + " holds settings that are no numbers, or numbers out of their range: \"Maximum "
                                  "triangle delta normal angle °\". Their built-in values are used instead. The "
                                  "file is read-only: they are not kept, and it is left as it is."),
            std::string::npos)
      << run.Err();
  EXPECT_EQ(run.Err().find("cannot be written"), std::string::npos) << run.Err();
  EXPECT_EQ(fs::status(file).permissions(), readOnly);
  EXPECT_EQ(settings_file::FileBytes(file), bytes);
  EXPECT_EQ(Tree(config), std::vector<std::string>({"vorever", "vorever/Config.dat"}));
}

TEST_F(Install, TheWindowDrawsItsPictureReadOnlyAsAnOrdinaryUser) {
  if (!Installed("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  MakeReadOnly(m_prefix);
  const std::string shot = m_work + "/window.png";
  const std::string runtime = UserFolder(m_temporary, "runtime", m_user, m_group);
  CProgramRun run(AsUser({"timeout", "240", "xvfb-run", "-a", "-s", "-screen 0 1280x900x24", Program(), Scene(),
                          "--screenshot", shot}),
                  m_temporary.Path());
  Prepare(run)
      .Set("DBUS_SESSION_BUS_ADDRESS", "disabled:")
      .Set("QT_QPA_PLATFORM", "xcb")
      .Set("LIBGL_ALWAYS_SOFTWARE", "1")
      .Set("XDG_RUNTIME_DIR", runtime);
  ASSERT_EQ(run.Run(), 0) << run.Err();
  // The picture is taken once, and the import's time told once with it.
  const std::string told = run.Out();
  const size_t first = told.find("import seconds: ");
  EXPECT_NE(first, std::string::npos) << told;
  EXPECT_EQ(told.find("import seconds: ", first + 1), std::string::npos) << told;
  const QImage picture(QString::fromStdString(shot), "PNG");
  ASSERT_FALSE(picture.isNull()) << shot;
  // The 3D view is drawn in the default settings' background colour.
  const QRgb background = qRgb(204, 102, 0);
  int drawn = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) drawn += (picture.pixel(x, y) & 0xFFFFFFu) == (background & 0xFFFFFFu);
  EXPECT_GT(drawn, 10000) << "no 3D view in " << shot;
  EXPECT_TRUE(fs::exists(m_home + "/.local/state/vorever/DeviceCreationLog.txt"));
}

}  // namespace
