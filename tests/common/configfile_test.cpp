#include "configfile.h"

#include <appoptions.h>
#include <gtest/gtest.h>
#include <winuser.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "appfiles.h"
#include "settings_file.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

using namespace settings_file;

namespace {

// The names in a folder, sorted.
std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Keeps whatever "Config.dat" the settings folder held and puts it back.
class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override { m_keeper.Keep(); }
  void TearDown() override { m_keeper.PutBack(); }

 private:
  CSettingsFileKeeper m_keeper;
};

TEST(ConfigRecord, Defaults) {
  const CONFIGFILE cf = Defaults();
  EXPECT_EQ(cf.cvBackground.r, 0.8f);
  EXPECT_EQ(cf.cvBackground.g, 0.4f);
  EXPECT_EQ(cf.cvLightsDiffuse.b, 0.25f);
  EXPECT_EQ(cf.cvAmbient.g, 0.75f);
  EXPECT_EQ(cf.bLightFromRight, 1);
  EXPECT_EQ(cf.bLightFromBack + cf.bLightFromBottom + cf.bLightFromFront + cf.bLightFromLeft + cf.bLightFromTop, 0);
  EXPECT_EQ(cf.bDiffuseForAmbientColor, 1);
  EXPECT_EQ(cf.fReductionPercent, 100.0f);
  EXPECT_EQ(cf.fMaxNormalAngle, 6.0f);
  EXPECT_EQ(cf.fMaxAreaChangePercent, 3.0f);
  EXPECT_EQ(cf.fFaceAreaFactor, 10.0f);
  EXPECT_EQ(cf.cvActiveVertices.r, 1.0f);
  EXPECT_EQ(cf.cvRemovedVertices.b, 1.0f);
  EXPECT_EQ(cf.fPMeshPercent, 50.0f);
  EXPECT_EQ(cf.fWeightBoundary + cf.fWeightNormal + cf.fWeightPosition, 3.0f);
  EXPECT_EQ(cf.fWeightDiffuse + cf.fWeightSpecular + cf.fWeightTexture, 0.0f);
  EXPECT_EQ(cf.dwXFileFormat, 2u);
  EXPECT_EQ(cf.fConvScaling, 1.0f);
  EXPECT_EQ(cf.dwConvVerbose, 1u);
  EXPECT_EQ(cf.szConvTextureExt[0], '\0');
  EXPECT_EQ(cf.fAreaTolerancePercent, 5.0f);
  EXPECT_EQ(cf.fVolumeTolerancePercent, 5.0f);
  EXPECT_EQ(cf.szImportFolder[0], '\0');
  EXPECT_EQ(cf.cvSelectedPMesh.g, 1.0f);
  EXPECT_EQ(cf.cvSelectedPMesh.a, 1.0f);
}

// Every rule of the file in one test: the tests of a program run side by
// side, and they would share the one file.
TEST_F(ConfigFileTest, FileRules) {
  const std::vector<char> defaults = RecordBytes(Defaults());
  CONFIGFILE cf;

  // No file: the defaults, written to a new 540-byte file.
  std::memset(&cf, 0x5A, sizeof(cf));
  ASSERT_TRUE(GetConfigData(cf));
  EXPECT_EQ(RecordBytes(cf), defaults);
  EXPECT_EQ(FileBytes(ConfigPath()), defaults);

  // A short file (539 bytes) is not read: the defaults are written over it.
  CONFIGFILE changed = Defaults();
  changed.fReductionPercent = 42.0f;
  std::vector<char> shortFile = RecordBytes(changed);
  shortFile.pop_back();
  ASSERT_TRUE(WriteBytes(ConfigPath(), shortFile));
  EXPECT_FALSE(ReadConfigFile(cf));
  EXPECT_EQ(cf.fReductionPercent, 42.0f);  // what was read, then zeros
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(&cf)[539], 0);
  ASSERT_TRUE(GetConfigData(cf));
  EXPECT_EQ(RecordBytes(cf), defaults);
  EXPECT_EQ(FileBytes(ConfigPath()), defaults);

  // A longer file (600 bytes): its first 540 bytes are the record, and the
  // file is written back as exactly 540.
  std::vector<char> longFile = RecordBytes(changed);
  longFile.resize(600, 'x');
  ASSERT_TRUE(WriteBytes(ConfigPath(), longFile));
  ASSERT_TRUE(GetConfigData(cf));
  EXPECT_EQ(cf.fReductionPercent, 42.0f);
  EXPECT_EQ(FileBytes(ConfigPath()), RecordBytes(changed));

  // A record of the right size is taken as it stands.
  changed.dwShadeMode = 1;
  ASSERT_TRUE(SaveConfigFile(changed));
  ASSERT_TRUE(ReadConfigFile(cf));
  EXPECT_EQ(RecordBytes(cf), RecordBytes(changed));

  // Text fields without their terminating zero are cut to keep it.
  CONFIGFILE unterminated = changed;
  std::memcpy(unterminated.szConvTextureExt, "jpegx", 5);
  std::memset(unterminated.szImportFolder, 'f', sizeof(unterminated.szImportFolder));
  ASSERT_TRUE(WriteBytes(ConfigPath(), RecordBytes(unterminated)));
  ASSERT_TRUE(GetConfigData(cf));
  EXPECT_STREQ(cf.szConvTextureExt, "jpeg");
  EXPECT_EQ(std::string(cf.szImportFolder), std::string(259, 'f'));
  EXPECT_EQ(FileBytes(ConfigPath()), RecordBytes(cf));

  // SaveAppOptions stores the program-wide options and keeps the file's others.
  CONFIGFILE options = Defaults();
  std::strcpy(options.szImportFolder, "/data/scenes");
  options.dwXFileFormat = 1;
  options.fConvScaling = 0.5f;
  SetAppOptions(options);
  ASSERT_TRUE(SaveAppOptions());
  ASSERT_TRUE(ReadConfigFile(cf));
  EXPECT_EQ(cf.dwShadeMode, 1u);
  EXPECT_EQ(cf.fReductionPercent, 42.0f);
  EXPECT_EQ(cf.dwXFileFormat, 1u);
  EXPECT_EQ(cf.fConvScaling, 0.5f);
  EXPECT_STREQ(cf.szImportFolder, "/data/scenes");
  std::memset(g_appOptions.szImportFolder, 'g', sizeof(g_appOptions.szImportFolder));  // no zero
  std::memcpy(g_appOptions.szConvTextureExt, "tiffs", 5);
  ASSERT_TRUE(SaveAppOptions());
  ASSERT_TRUE(ReadConfigFile(cf));
  EXPECT_EQ(std::string(cf.szImportFolder), std::string(259, 'g'));  // cut and terminated
  EXPECT_STREQ(cf.szConvTextureExt, "tiff");

  // A folder in the file's place is neither read nor replaced: told once,
  // in a message box that names it, and the program goes on with the
  // defaults. (A pipe or a device is refused the same way.)
  fs::remove(ConfigPath());
  fs::create_directories(ConfigPath());
  const DWORD boxes = GetLastMessageBox().count;
  EXPECT_FALSE(GetConfigData(cf));
  EXPECT_EQ(RecordBytes(cf), RecordBytes(Defaults()));
  MessageBoxRecord box = GetLastMessageBox();
  EXPECT_EQ(box.count, boxes + 1);
  EXPECT_EQ(box.caption, "Reading the settings");
  EXPECT_EQ(box.type, MB_ICONHAND);
  EXPECT_EQ(box.text, ConfigPath().string() +
                          " is a folder, not a settings file. The built-in settings are used, and it is left as it is.");

  EXPECT_FALSE(ReadConfigFile(cf));
  EXPECT_FALSE(SaveConfigFile(cf));
  EXPECT_FALSE(SaveAppOptions());
  EXPECT_EQ(GetLastMessageBox().count, boxes + 1) << "said once";
  EXPECT_TRUE(fs::is_directory(ConfigPath())) << "left as it is";
  EXPECT_EQ(Entries(ConfigPath().parent_path()), std::vector<std::string>{"Config.dat"}) << "no temporary file left";
}

// A value of a whole record that is no finite number, or lies outside what
// its control allows, takes its built-in value, and the others are kept as
// the file gives them; a message box names the settings replaced, once in
// the process.
TEST_F(ConfigFileTest, ValuesThatAreNoNumbersOrOutOfTheirRangeTakeTheirDefaults) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  // Usable values of every kind that are not the defaults, in fields that
  // the cases below leave alone.
  CONFIGFILE kept = Defaults();
  kept.fWeightDiffuse = 2.0f;
  kept.fWeightPosition = 7.5f;
  kept.cvLightsSpecular = {0.1f, 0.2f, 0.3f, 1.0f};
  kept.dwFillMode = 1;
  kept.fConvAlphaUnder = -2.5f;
  std::strcpy(kept.szImportFolder, "/data/scenes");
  const struct {
    const char* what;
    void (*spoil)(CONFIGFILE& cf, float nan, float infinity);
  } cases[] = {
      {"NaN limits", [](CONFIGFILE& cf, float nan,
                        float) { cf.fMaxNormalAngle = cf.fMaxAreaChangePercent = cf.fFaceAreaFactor = nan; }},
      {"infinite limits",
       [](CONFIGFILE& cf, float, float inf) { cf.fMaxNormalAngle = inf, cf.fFaceAreaFactor = -inf; }},
      {"negative limits",
       [](CONFIGFILE& cf, float, float) { cf.fMaxNormalAngle = -8.05e-07f, cf.fFaceAreaFactor = -1; }},
      {"tiny and huge",
       [](CONFIGFILE& cf, float, float) { cf.fMaxAreaChangePercent = 1e30f, cf.fWeightNormal = 32768; }},
      {"a share above 100 %",
       [](CONFIGFILE& cf, float, float) { cf.fReductionPercent = 100.5f, cf.fPMeshPercent = 1e9f; }},
      {"a colour out of 0 to 1", [](CONFIGFILE& cf, float nan, float) { cf.cvBackground.g = 2, cf.cvAmbient.a = nan; }},
      {"choices that are none", [](CONFIGFILE& cf, float, float) { cf.dwShadeMode = 77, cf.dwXFileFormat = 4; }},
      {"converter numbers",
       [](CONFIGFILE& cf, float nan, float inf) { cf.fConvScaling = nan, cf.fConvAlphaAdd = inf; }},
      {"tolerances",
       [](CONFIGFILE& cf, float nan, float) { cf.fAreaTolerancePercent = nan, cf.fVolumeTolerancePercent = -5; }},
  };
  // All of them at once: one message box names them all.
  CONFIGFILE all = kept;
  for (const auto& c : cases) c.spoil(all, nan, infinity);
  ASSERT_TRUE(WriteBytes(ConfigPath(), RecordBytes(all)));
  const DWORD boxes = GetLastMessageBox().count;
  CONFIGFILE cf;
  ASSERT_TRUE(GetConfigData(cf));
  const MessageBoxRecord box = GetLastMessageBox();
  ASSERT_EQ(box.count, boxes + 1);
  EXPECT_EQ(box.caption, "Reading the settings");
  EXPECT_EQ(box.text,
            ConfigPath().string() +
                " holds settings that are no numbers, or numbers out of their range: \"Maximum % of triangles to "
                "remove\", \"Maximum triangle delta normal angle °\", \"Maximum triangles delta area %\", \"At most x "
                "times bigger than average\", \"Desired % of triangles/vertices displayed\", \"Normal weight\", "
                "\"conv3ds alpha to add\", \"conv3ds scaling\", \"Max delta surface area %\", \"Max delta bounding "
                "box %\", \"Background color\", \"Light ambient color\", \"Shading\", \"X file format\". Their "
                "built-in values are used instead.");
  EXPECT_EQ(RecordBytes(cf), RecordBytes(kept));
  EXPECT_EQ(FileBytes(ConfigPath()), RecordBytes(kept)) << "written back with the defaults";

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CONFIGFILE spoiled = kept;
    c.spoil(spoiled, nan, infinity);
    ASSERT_TRUE(WriteBytes(ConfigPath(), RecordBytes(spoiled)));
    ASSERT_TRUE(ReadConfigFile(cf));
    EXPECT_EQ(RecordBytes(cf), RecordBytes(kept));
  }
  // Random records (as a file of random bytes gives them): every number
  // within what its control allows.
  std::mt19937 random(63);
  for (int round = 0; round < 200; ++round) {
    std::vector<char> bytes(sizeof(CONFIGFILE));
    for (char& byte : bytes) byte = static_cast<char>(random());
    ASSERT_TRUE(WriteBytes(ConfigPath(), bytes));
    ASSERT_TRUE(ReadConfigFile(cf));
    for (const float value : {cf.fMaxNormalAngle, cf.fMaxAreaChangePercent, cf.fFaceAreaFactor, cf.fWeightBoundary,
                              cf.fAreaTolerancePercent, cf.fVolumeTolerancePercent})
      EXPECT_TRUE(value >= 0.0f && value <= 32767.0f) << value;
    EXPECT_TRUE(cf.fReductionPercent >= 0.0f && cf.fReductionPercent <= 100.0f) << cf.fReductionPercent;
    EXPECT_TRUE(std::isfinite(cf.fConvScaling));
    EXPECT_TRUE(cf.cvLightsDiffuse.r >= 0.0f && cf.cvLightsDiffuse.r <= 1.0f);
    EXPECT_LE(cf.dwFillMode, 1u);
  }
  EXPECT_EQ(GetLastMessageBox().count, boxes + 1) << "said once";
}

// A file that holds a whole record of values their fields accept, at the
// ends of their ranges too, is taken without a word and not written again;
// the same record with one more byte after it is written back as the record.
TEST_F(ConfigFileTest, ARecordTheFileHoldsAsItStandsIsTakenWithoutAWordAndNotWrittenAgain) {
  CONFIGFILE ends = Defaults();
  ends.fReductionPercent = 100.0f;
  ends.fPMeshPercent = 0.0f;
  ends.fMaxNormalAngle = ends.fWeightTexture = ends.fVolumeTolerancePercent = 32767.0f;
  ends.fMaxAreaChangePercent = 0.0f;
  ends.cvLightsDiffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  ends.cvBackground = {0.0f, 0.0f, 0.0f, 0.0f};
  ASSERT_TRUE(WriteBytes(ConfigPath(), RecordBytes(ends)));
  // An hour back, so that a write cannot fall in the same tick.
  fs::last_write_time(ConfigPath(), fs::last_write_time(ConfigPath()) - std::chrono::hours(1));
  const fs::file_time_type written = fs::last_write_time(ConfigPath());
  const DWORD boxes = GetLastMessageBox().count;
  CONFIGFILE cf;
  ASSERT_TRUE(GetConfigData(cf));
  EXPECT_EQ(RecordBytes(cf), RecordBytes(ends));
  EXPECT_EQ(GetLastMessageBox().count, boxes) << GetLastMessageBox().text;
  EXPECT_TRUE(ConfigFileHolds(cf));
  EXPECT_EQ(fs::last_write_time(ConfigPath()), written) << "not written";

  std::vector<char> longer = RecordBytes(ends);
  longer.push_back('x');
  ASSERT_TRUE(WriteBytes(ConfigPath(), longer));
  EXPECT_FALSE(ConfigFileHolds(ends));
  ASSERT_TRUE(GetConfigData(cf));
  EXPECT_EQ(FileBytes(ConfigPath()), RecordBytes(ends));
}

// Sets an environment variable for a scope and puts back what it was.
class CEnvironmentVariable {
 public:
  CEnvironmentVariable(const char* name, const char* value) : m_name(name) {
    const char* before = std::getenv(name);
    m_had = before != nullptr;
    if (m_had) m_before = before;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~CEnvironmentVariable() {
    if (m_had)
      setenv(m_name.c_str(), m_before.c_str(), 1);
    else
      unsetenv(m_name.c_str());
  }
  CEnvironmentVariable(const CEnvironmentVariable&) = delete;
  CEnvironmentVariable& operator=(const CEnvironmentVariable&) = delete;

 private:
  std::string m_name, m_before;
  bool m_had = false;
};

TEST(SettingsFolders, SettingsAndLogsGoToTheUsersFolders) {
  CEnvironmentVariable home("HOME", "/home/someone");
  {
    CEnvironmentVariable config("XDG_CONFIG_HOME", "/custom/config/");
    CEnvironmentVariable state("XDG_STATE_HOME", "/custom/state");
    EXPECT_EQ(std::string(GetSettingsDirectory()), "/custom/config/vorever");
    EXPECT_EQ(std::string(GetStateDirectory()), "/custom/state/vorever");
    EXPECT_EQ(std::string(GetConfigFilePath()), "/custom/config/vorever/Config.dat");
    EXPECT_EQ(std::string(GetTraceLogPath()), "/custom/state/vorever/test_common.log");
  }
  // Unset, empty or relative: the defaults below the home folder.
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/folder"}) {
    SCOPED_TRACE(value ? value : "unset");
    CEnvironmentVariable config("XDG_CONFIG_HOME", value);
    CEnvironmentVariable state("XDG_STATE_HOME", value);
    EXPECT_EQ(std::string(GetSettingsDirectory()), "/home/someone/.config/vorever");
    EXPECT_EQ(std::string(GetStateDirectory()), "/home/someone/.local/state/vorever");
  }
  // Nothing of the program folder is written.
  EXPECT_NE(std::string(GetConfigFilePath()).rfind(std::string(GetAppDirectory()), 0), 0u);
}

TEST(SettingsFolders, ASettingsFolderThatCannotBeMadeLeavesTheDefaultsAndIsToldOnce) {
  TempFolder folder;
  std::ofstream(folder.Path("file")) << "a file, where a folder would be made";
  // Below a file no folder can be made, whoever runs the test.
  CEnvironmentVariable config("XDG_CONFIG_HOME", folder.Path("file/below").c_str());
  const DWORD boxes = GetLastMessageBox().count;
  CONFIGFILE cf;
  std::memset(&cf, 0x5A, sizeof cf);
  EXPECT_FALSE(GetConfigData(cf));
  EXPECT_EQ(RecordBytes(cf), RecordBytes(Defaults()));
  const MessageBoxRecord box = GetLastMessageBox();
  ASSERT_EQ(box.count, boxes + 1);
  EXPECT_EQ(box.text, folder.Path("file/below/vorever/Config.dat") +
                          " cannot be written: Not a directory. The settings are not kept.");
  EXPECT_FALSE(GetConfigData(cf));
  EXPECT_FALSE(SaveConfigFile(cf));
  EXPECT_EQ(GetLastMessageBox().count, boxes + 1) << "said once";
}

// A settings file that its owner made read-only is never written, whoever
// runs the program (the superuser could replace it, and a rename into the
// user's folder ignores the file's mode): a value out of its range serves the
// run with its built-in value, the message says that it is not kept, and
// every write is refused, told once. Made writable again, it is repaired.
TEST(SettingsFolders, ASettingsFileMadeReadOnlyStaysAsItIs) {
  TempFolder folder;
  CEnvironmentVariable config("XDG_CONFIG_HOME", folder.Path("config").c_str());
  CONFIGFILE spoiled = Defaults();
  spoiled.fMaxNormalAngle = 40000.0f;
  spoiled.dwShadeMode = 1;
  ASSERT_TRUE(WriteBytes(ConfigPath(), RecordBytes(spoiled)));
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(ConfigPath(), readOnly);
  const auto leftAsItIs = [&] {
    EXPECT_EQ(fs::status(ConfigPath()).permissions(), readOnly);
    EXPECT_EQ(FileBytes(ConfigPath()), RecordBytes(spoiled));
    EXPECT_EQ(Entries(ConfigPath().parent_path()), std::vector<std::string>{"Config.dat"});
  };
  EXPECT_TRUE(ConfigFileIsReadOnly());

  const DWORD boxes = GetLastMessageBox().count;
  CONFIGFILE cf;
  ASSERT_TRUE(GetConfigData(cf));
  CONFIGFILE repaired = spoiled;
  repaired.fMaxNormalAngle = 6.0f;
  EXPECT_EQ(RecordBytes(cf), RecordBytes(repaired));
  MessageBoxRecord box = GetLastMessageBox();
  ASSERT_EQ(box.count, boxes + 1);
  EXPECT_EQ(box.caption, "Reading the settings");
  EXPECT_EQ(box.text, ConfigPath().string() +
                          " holds settings that are no numbers, or numbers out of their range: \"Maximum triangle "
                          "delta normal angle °\". Their built-in values are used instead. The file is read-only: "
                          "they are not kept, and it is left as it is.");
  leftAsItIs();

  EXPECT_FALSE(SaveConfigFile(cf));
  box = GetLastMessageBox();
  ASSERT_EQ(box.count, boxes + 2);
  EXPECT_EQ(box.caption, "Creating a new document");
  EXPECT_EQ(box.text, ConfigPath().string() + " cannot be written: Permission denied. The settings are not kept.");
  EXPECT_FALSE(SaveAppOptions());
  EXPECT_FALSE(CreateDefaultConfigFile(cf));
  EXPECT_TRUE(GetConfigData(cf));
  EXPECT_EQ(GetLastMessageBox().count, boxes + 2) << "said once";
  leftAsItIs();

  fs::permissions(ConfigPath(), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_FALSE(ConfigFileIsReadOnly());
  ASSERT_TRUE(GetConfigData(cf));
  EXPECT_EQ(FileBytes(ConfigPath()), RecordBytes(repaired));
}

TEST(SettingsFolders, TheFolderIsMadeAndReadersAlwaysFindAWholeFile) {
  TempFolder folder;
  CEnvironmentVariable config("XDG_CONFIG_HOME", folder.Path("new/config").c_str());
  CONFIGFILE first = Defaults(), second = Defaults();
  second.fReductionPercent = 12.5f;
  second.dwShadeMode = 1;
  ASSERT_TRUE(SaveConfigFile(first));
  EXPECT_EQ(fs::status(folder.Path("new/config/vorever")).permissions(), fs::perms::owner_all);
  // Two writers at once, as two programs, and a reader beside them.
  std::atomic<bool> writing{true};
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (const CONFIGFILE* record : {&first, &second})
    writers.emplace_back([&, record] {
      CONFIGFILE copy = *record;
      for (int i = 0; i < 400; ++i)
        if (!SaveConfigFile(copy)) ++failures;
    });
  std::thread reader([&] {
    while (writing) {
      const std::vector<char> bytes = FileBytes(ConfigPath());
      if (bytes != RecordBytes(first) && bytes != RecordBytes(second)) ++failures;
    }
  });
  for (std::thread& writer : writers) writer.join();
  writing = false;
  reader.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(Entries(ConfigPath().parent_path()), std::vector<std::string>{"Config.dat"}) << "no temporary file left";
}

}  // namespace
