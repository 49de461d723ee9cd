// How long a document's close waits when it stops a large import: a
// compressed file of a million empty frames (small to write, long to parse
// and load), read ahead and imported as the window imports it, and the
// document's jobs ended (what its close does) after each delay given, each
// in a fresh document. "whole" imports the file to its end and then frees
// what it loaded, for the figure of a close after the import. A .3ds file
// given is imported instead, into Direct3D meshes, as the batch imports it.
//
//   bench_close_import [FILE.3ds] [whole] [SECONDS ...]   (default: 0.1 1 2 4 8 12)
#include <dx_doc.h>
#include <dx_thread.h>
#include <dxwindoweddevice.h>
#include <frame.h>
#include <garbagelist.h>
#include <threads_manager.h>
#include <xfile.h>
#include <xfile_model.h>
#include <xfiledatalist.h>

#include <appoptions.h>
#include <batchmode.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A document whose import loads into a frame of the bench's own.
class CImportDoc : public CDXDoc {
 public:
  CImportDoc(const std::string& path, CFrame* root, CXFileDataList& world) : m_path(path), m_root(root), m_world(world) {}
  bool InsertXFileObjects(char*, char*, char*, CCameraFrame*, CDXThread* thread) override {
    CXFile file;
    m_loaded = file.LoadXfile(m_path.c_str(), m_root, m_world, nullptr, thread);
    return m_loaded;
  }
  std::atomic<bool> m_loaded{false};

 private:
  std::string m_path;
  CFrame* m_root;
  CXFileDataList& m_world;
};

// Waits delay once the import has started, then ends the document's jobs as
// its close does, and says how long that took.
void CloseAfter(CDXDoc& document, double delay) {
  std::this_thread::sleep_for(std::chrono::duration<double>(delay));
  const bool running = document.GetThreadsManager()->ActiveThread();
  const Clock::time_point closing = Clock::now();
  document.KillThreads();
  std::printf("close at %.1f s (job %s): %.3f s\n", delay, running ? "running" : "ended", SecondsSince(closing));
  std::fflush(stdout);
}

std::unique_ptr<CFrame> NewRoot() {
  auto root = std::make_unique<CFrame>();
  root->Initialize(nullptr, const_cast<char*>("Received"), CFrame::ePlainFrame, false);
  return root;
}

// The file, in a private folder of its own below the temporary folder.
std::string WriteFrames(const std::string& folder) {
  constexpr int kFrames = 1000000;
  std::string frames;
  frames.reserve(8 * kFrames);
  for (int n = 0; n < kFrames; ++n) frames += "Frame{}\n";
  std::string blocks;
  if (FAILED(xfile::DeflateBlocks(frames, {}, &blocks))) return {};
  const DWORD total = static_cast<DWORD>(16 + frames.size());
  const std::string path = folder + "/frames.x";
  std::ofstream(path, std::ios::binary) << "xof 0303tzip0032" << std::string(reinterpret_cast<const char*>(&total), 4)
                                        << blocks;
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  bool whole = false;
  std::string tds;
  std::vector<double> delays;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "whole")
      whole = true;
    else if (arg.size() > 4 && arg.compare(arg.size() - 4, 4, ".3ds") == 0)
      tds = std::filesystem::absolute(arg).string();
    else
      delays.push_back(std::atof(argv[i]));
  }
  if (!whole && delays.empty()) delays = {0.1, 1, 2, 4, 8, 12};

  CDXWindowedDevice device;
  if (FAILED(device.CreateD3DDevice(nullptr))) {
    std::fprintf(stderr, "bench_close_import: the Direct3D device could not be created\n");
    return 1;
  }
  g_appOptions.bLoadDXMeshes = 0;
  if (!tds.empty()) {
    const std::string name = std::filesystem::path(tds).filename().string();
    const std::string in = std::filesystem::path(tds).parent_path().string() + "/";
    for (const double delay : delays) {
      CBatchDocument document;
      CString error;
      if (!document.InitializeBatch(error)) return 1;
      document.GetThreadsManager()->Insert3dsFileObjects(&document, name.c_str(), name.c_str(), tds.c_str(), in.c_str(),
                                                         nullptr);
      CloseAfter(document, delay);
    }
    FinishBackgroundFreeing();
    return 0;
  }
  std::string folder = (std::filesystem::temp_directory_path() / "vorever_close_XXXXXX").string();
  if (!mkdtemp(folder.data())) {
    std::perror("bench_close_import: mkdtemp");
    return 1;
  }
  const std::string path = WriteFrames(folder);
  if (path.empty()) {
    std::fprintf(stderr, "bench_close_import: the file could not be written\n");
    std::filesystem::remove_all(folder);
    return 1;
  }

  const auto import = [&](CImportDoc& document) {
    CXFile::ReadAhead(path.c_str());
    document.GetThreadsManager()->InsertXFileObjects(&document, "frames.x", "frames.x", path.c_str(), "", nullptr);
  };
  if (whole) {
    auto root = NewRoot();
    CXFileDataList world;
    CImportDoc document(path, root.get(), world);
    if (!document.Initialize()) return 1;
    const Clock::time_point start = Clock::now();
    import(document);
    while (document.GetThreadsManager()->ActiveThread()) Sleep(1);
    std::printf("whole import: %.2f s, loaded %d\n", SecondsSince(start), document.m_loaded.load());
    document.KillThreads();
    const Clock::time_point freeing = Clock::now();
    root.reset();
    std::printf("freeing what it loaded: %.3f s\n", SecondsSince(freeing));
  }
  for (const double delay : delays) {
    auto root = NewRoot();
    CXFileDataList world;
    CImportDoc document(path, root.get(), world);
    if (!document.Initialize()) return 1;
    import(document);
    CloseAfter(document, delay);
  }
  FinishBackgroundFreeing();
  std::filesystem::remove_all(folder);
  return 0;
}
