/*
 * Checks the 3DS import and conversion path on a live device. A sample 3DS file is imported into a
 * plain root frame and its face count taken. It is then converted to an X file, which is reloaded
 * into a second root and must give the same count. Other cases feed bad or missing input and
 * expect failure, with the path named in the failure text and no output path. One converter shared
 * by two threads must keep each thread's failure text apart, and the fixture forces DX mesh
 * loading on for the duration.
 */
#include <appoptions.h>
#include <converter3ds.h>
#include <d3dx8.h>
#include <dxwindoweddevice.h>
#include <frame.h>
#include <gtest/gtest.h>
#include <scene3ds.h>
#include <xfile.h>
#include <xfiledatalist.h>

#include <barrier>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "temp_folder.h"

namespace {

// Builds a plain frame with an identity transform to receive imported or reloaded geometry; the
// caller owns it through the returned pointer.
std::unique_ptr<CFrame> NewRoot() {
  auto root = std::make_unique<CFrame>();
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  root->Initialize(&identity, const_cast<char*>("root"), CFrame::ePlainFrame, false);
  return root;
}

// Asks the frame for its mesh metrics and returns only the face count, dropping the vertex count;
// a failed metrics call is recorded as a test failure but a count is still returned.
DWORD FacesBelow(CFrame* root) {
  DWORD vertices = 0, faces = 0;
  EXPECT_TRUE(root->SetDXMeshFrameMetrics(vertices, faces, nullptr));
  return faces;
}

class ConverterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_device.CreateD3DDevice(nullptr), S_OK);
    // The option is global, so its old value is kept here and put back in TearDown, leaving later
    // tests unaffected.
    m_savedLoadDXMeshes = g_appOptions.bLoadDXMeshes;
    g_appOptions.bLoadDXMeshes = 1;
  }
  void TearDown() override { g_appOptions.bLoadDXMeshes = m_savedLoadDXMeshes; }

  CDXWindowedDevice m_device;
  BYTE m_savedLoadDXMeshes = 0;
};

TEST_F(ConverterTest, AConverted3dsFileReloadsAsXWithTheSameFaces) {
  const std::string folder = std::string(VOREVER_TESTDATA) + "/3ds/";
  const std::string path = folder + "RotatingCube.3DS";
  // The sample lives in the test data tree; when it is absent the test is skipped rather than
  // failed.
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
  auto imported = NewRoot();
  ASSERT_TRUE(Import3dsFile(const_cast<char*>(path.c_str()), const_cast<char*>(folder.c_str()), imported.get(), nullptr));
  const DWORD faces = FacesBelow(imported.get());
  ASSERT_GT(faces, 0u);

  C3DSFileConverter converter;
  CString xPath;
  ASSERT_TRUE(converter.Convert3DSFile(const_cast<char*>("RotatingCube.3DS"), const_cast<char*>(path.c_str()),
                                       const_cast<char*>(folder.c_str()), xPath, nullptr))
      << converter.GetFailureText();
  // The converter reports where it wrote; that path must end in .x, and the file is removed at the
  // end so runs leave nothing behind.
  EXPECT_EQ(std::filesystem::path(static_cast<LPCSTR>(xPath)).extension(), ".x");
  auto reloaded = NewRoot();
  CXFileDataList world;
  CXFile file;
  EXPECT_TRUE(file.LoadXfile(xPath, reloaded.get(), world, const_cast<char*>(folder.c_str()), nullptr))
      << file.GetFailureText();
  // Equal face counts between the direct import and the converted-then-reloaded file show that no
  // faces were lost.
  EXPECT_EQ(FacesBelow(reloaded.get()), faces);
  std::filesystem::remove(static_cast<LPCSTR>(xPath));
}

TEST_F(ConverterTest, ABadFileFailsWithAMessageAndWritesNothing) {
  TempFolder temp;
  const std::string bad = temp.Path("bad.3ds");
  std::ofstream(bad, std::ios::binary) << "MM not a 3ds file";
  for (const std::string& path : {bad, temp.Path("missing.3ds")}) {
    SCOPED_TRACE(path);
    C3DSFileConverter converter;
    CString xPath;
    // The converter's error output is captured and thrown away so it does not clutter the test
    // log.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(converter.Convert3DSFile(nullptr, const_cast<char*>(path.c_str()), nullptr, xPath, nullptr));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(xPath.IsEmpty());
    EXPECT_NE(std::string(converter.GetFailureText()).find(path), std::string::npos) << converter.GetFailureText();
  }
}

// One converter, as the main frame holds it, converts two bad files on two
// threads at once: each thread reads why its own file failed, not the
// other's, and a thread that converted nothing reads no failure at all.
TEST_F(ConverterTest, OneConverterOnTwoThreadsTellsEachThreadWhyItsOwnFileFailed) {
  TempFolder temp;
  C3DSFileConverter converter;
  std::vector<std::string> paths = {temp.Path("first.3ds"), temp.Path("second.3ds")};
  for (const std::string& path : paths) std::ofstream(path, std::ios::binary) << "MM not a 3ds file: " << path;
  std::vector<std::string> read(paths.size());
  std::vector<bool> converted(paths.size(), true);
  // Both conversions end before either thread reads its text.
  std::barrier bothConverted(static_cast<std::ptrdiff_t>(paths.size()));
  testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (size_t at = 0; at < paths.size(); ++at)
    threads.emplace_back([&, at] {
      CString xPath;
      converted[at] = converter.Convert3DSFile(nullptr, paths[at].data(), nullptr, xPath, nullptr);
      // Both conversions finish before either text is read, so a text shared between threads would
      // have been overwritten by the later failure.
      bothConverted.arrive_and_wait();
      read[at] = static_cast<LPCSTR>(converter.GetFailureText());
    });
  for (std::thread& thread : threads) thread.join();
  testing::internal::GetCapturedStderr();
  for (size_t at = 0; at < paths.size(); ++at) {
    SCOPED_TRACE(paths[at]);
    EXPECT_FALSE(converted[at]);
    EXPECT_NE(read[at].find(paths[at]), std::string::npos) << read[at];
    // With two paths, 1 - at picks the other thread's path, which must not show up in this
    // thread's text.
    EXPECT_EQ(read[at].find(paths[1 - at]), std::string::npos) << read[at];
  }
  // The main thread converted nothing, so it must read an empty failure text.
  EXPECT_TRUE(converter.GetFailureText().IsEmpty()) << converter.GetFailureText();
}

}  // namespace
