#include <gtest/gtest.h>
#include <appfiles.h>
#include <vorever.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

TEST(Host, ApplicationObjectMarksTheMainThread) {
  EXPECT_EQ(AfxGetApp(), &theApp);
  EXPECT_TRUE(theApp.IsKindOf(RUNTIME_CLASS(CWinApp)));
  EXPECT_EQ(AfxGetThread()->m_nThreadID, AfxGetApp()->m_nThreadID);
  EXPECT_EQ(theApp.m_nThreadID, GetCurrentThreadId());
  EXPECT_EQ(theApp.GetDocumentManager(), nullptr);
  EXPECT_EQ(theApp.m_pMainWnd, nullptr);
  char module[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(theApp.m_hInstance, module, MAX_PATH), 0u);
}

TEST(Host, TraceLogIsOpenInTheStateFolder) {
  CString path = GetTraceLogPath();
  EXPECT_EQ(path, GetStateDirectory() + "/test_host.log");
  // Written from a job thread as the libraries do; text mode gives CR LF.
  std::thread([] {
    g_appOptions.traceLog.WriteString("\nInfo: host trace check.");
    g_appOptions.traceLog.Flush();
  }).join();
  std::ifstream in(static_cast<LPCSTR>(path), std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(content.find("\r\nInfo: host trace check."), std::string::npos);
}

namespace {

// The option records as the program found them, taken while it starts (the
// host library, which makes them, is loaded and initialised before the
// program's own objects). The tests that run before the check, in whatever
// order, import files, pause jobs and light scenes, and the records keep
// some of that by design: the last import's folder and the light indices,
// which are never given back.
struct SRecordsAtStart {
  bool jobsPaused;
  HANDLE playingEvent;
  CProgressCtrl* progressCtrl;
  char importFolder;
  char textureExt;
  INT_PTR lightIndices;
};

const SRecordsAtStart g_recordsAtStart{g_appOptions.bJobsPaused.load(),  g_appOptions.hPlayingEvent.load(),
                                       g_appOptions.pProgressCtrl,       g_appOptions.szImportFolder[0],
                                       g_appOptions.szConvTextureExt[0], g_lightIndices.GetCount()};

// Sets the light indices that the process holds aside while it lives and
// puts them back when it goes, whatever was done with the map meanwhile.
class CSetAsideLightIndices {
 public:
  CSetAsideLightIndices() {
    for (POSITION at = g_lightIndices.GetStartPosition(); at != nullptr;) {
      DWORD index = 0;
      WORD value = 0;
      g_lightIndices.GetNextAssoc(at, index, value);
      m_held.emplace_back(index, value);
    }
    g_lightIndices.RemoveAll();
  }
  ~CSetAsideLightIndices() {
    g_lightIndices.RemoveAll();
    for (const auto& [index, value] : m_held) g_lightIndices.SetAt(index, value);
  }
  CSetAsideLightIndices(const CSetAsideLightIndices&) = delete;
  CSetAsideLightIndices& operator=(const CSetAsideLightIndices&) = delete;

 private:
  std::vector<std::pair<DWORD, WORD>> m_held;
};

}  // namespace

// The records start empty, and each test uses them and leaves them as it
// found them.
TEST(Host, OptionRecordsStartUsable) {
  EXPECT_FALSE(g_recordsAtStart.jobsPaused);
  EXPECT_EQ(g_recordsAtStart.playingEvent, nullptr);
  EXPECT_EQ(g_recordsAtStart.progressCtrl, nullptr);
  EXPECT_EQ(g_recordsAtStart.importFolder, '\0');
  EXPECT_EQ(g_recordsAtStart.textureExt, '\0');
  EXPECT_EQ(g_recordsAtStart.lightIndices, 0);

  HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  const HANDLE before = g_appOptions.hPlayingEvent.exchange(event);
  EXPECT_EQ(WaitForSingleObject(g_appOptions.hPlayingEvent, 0), WAIT_OBJECT_0);
  CloseHandle(g_appOptions.hPlayingEvent);
  g_appOptions.hPlayingEvent = before;

  // A free light index: the lowest key not yet held.
  const CSetAsideLightIndices setAside;
  for (DWORD key : {0u, 1u, 3u}) g_lightIndices.SetAt(key, 0);
  DWORD index = 0;
  WORD unused;
  while (g_lightIndices.Lookup(index, unused)) ++index;
  EXPECT_EQ(index, 2u);
}
