// The settings file "Config.dat" in tests: its path (in the settings folder
// that the test run gives the programs), file and record bytes, the default
// record, and a keeper that sets the file aside and puts it back.
#pragma once

#include <configfile.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace settings_file {

inline std::filesystem::path ConfigPath() { return std::filesystem::path(static_cast<LPCSTR>(GetConfigFilePath())); }

inline std::vector<char> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Writes the file whole, making its folder first when there is none.
[[nodiscard]] inline ::testing::AssertionResult WriteBytes(const std::filesystem::path& path,
                                                          const std::vector<char>& bytes) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return ::testing::AssertionFailure() << "cannot make " << path.parent_path() << ": " << error.message();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return ::testing::AssertionFailure() << "cannot write " << bytes.size() << " bytes to " << path;
  return ::testing::AssertionSuccess();
}

inline std::vector<char> RecordBytes(const CONFIGFILE& config) {
  const char* p = reinterpret_cast<const char*>(&config);
  return std::vector<char>(p, p + sizeof config);
}

inline CONFIGFILE Defaults() {
  CONFIGFILE config;
  std::memset(&config, 0, sizeof config);
  SetDefaultConfigData(config);
  return config;
}

// Keep sets whatever "Config.dat" the settings folder holds aside and removes
// it; PutBack removes what the test left there and restores what was kept.
class CSettingsFileKeeper {
 public:
  void Keep() {
    std::error_code error;
    m_kept = std::filesystem::is_regular_file(ConfigPath(), error);
    if (m_kept) m_bytes = FileBytes(ConfigPath());
    std::filesystem::remove_all(ConfigPath(), error);
  }
  void PutBack() {
    std::error_code error;
    std::filesystem::remove_all(ConfigPath(), error);
    if (m_kept) {
      EXPECT_TRUE(WriteBytes(ConfigPath(), m_bytes)) << "the settings file kept before the test";
    }
    m_kept = false;
  }

 private:
  bool m_kept = false;
  std::vector<char> m_bytes;
};

}  // namespace settings_file
