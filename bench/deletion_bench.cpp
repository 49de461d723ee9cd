// What a deletion of the world costs as the world grows: a view's camera
// taken back by its manager, a small frame, a frame that many frames refer
// to, and a large subtree, each deleted on the main thread from a world of
// 10^4 to 10^6 frames (groups of a thousand frames below the content frame).
// Each deletion is timed alone; what it deletes is made again, untimed,
// before the next. Each reports too the heap that the world's frames take,
// per frame (heap_per_frame, bytes: the frame, its entry and what refers to
// it).
#include <benchmark/benchmark.h>
#include <camera_manager.h>
#include <cameraframe.h>
#include <dxwindoweddevice.h>
#include <frame.h>
#include <xfiledatalist.h>

#include <malloc.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kGroupSize = 1000;
constexpr int kReferrers = 1000;
constexpr int kSubtreeSide = 100;  // a subtree of 100 x 100 frames

CFrame* NewFrame(const std::string& name) {
  auto* frame = new CFrame;
  frame->Initialize(nullptr, const_cast<char*>(name.c_str()), CFrame::ePlainFrame, false);
  return frame;
}

CFrame* AddFrame(CFrame* parent, const std::string& name) {
  CFrame* frame = NewFrame(name);
  if (!parent->AddChildRenderFrame(eOwnedChild, frame, false)) {
    delete frame;
    return nullptr;
  }
  return frame;
}

size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

HWND ViewWindow() {
  static HWND window = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "DeletionBenchView";
    RegisterClassA(&wc);
    return CreateWindowExA(0, "DeletionBenchView", "", 0, 0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
  }();
  return window;
}

// One world of a given size, kept from one benchmark to the next.
struct SWorld {
  explicit SWorld(int frames) {
    device.CreateD3DDevice(nullptr);
    world.Initialize(nullptr, false);
    const size_t heapBefore = HeapInUse();
    CFrame* content = world.GetWorldContentFrame();
    for (int made = 0; made < frames; made += kGroupSize) {
      CFrame* group = AddFrame(content, "Group" + std::to_string(made));
      for (int at = 0; at < kGroupSize; ++at) {
        CFrame* leaf = AddFrame(group, "Leaf" + std::to_string(made + at));
        if (groups.empty() && at < kReferrers) referrers.push_back(leaf);
      }
      groups.push_back(group);
    }
    heapPerFrame = static_cast<double>(HeapInUse() - heapBefore) / (frames + frames / kGroupSize);
    manager.Initialize(nullptr, &world);
  }
  ~SWorld() {
    manager.DestroyContent(false, true);
    world.DestroyForGood();
  }

  CDXWindowedDevice device;
  CXFileDataList world;
  CCameraManager manager;
  std::vector<CFrame*> groups;
  // Frames of the first group, each of which refers to the shared frame.
  std::vector<CFrame*> referrers;
  double heapPerFrame = 0;
};

SWorld& World(int frames) {
  static std::unique_ptr<SWorld> world;
  static int size = 0;
  if (size != frames) {
    world.reset();
    world = std::make_unique<SWorld>(frames);
    size = frames;
  }
  return *world;
}

// Times each deletion alone: make() builds what goes (untimed) and returns
// the deletion, which says whether it went.
template <class Make>
void TimeDeletions(benchmark::State& state, Make make) {
  for (auto _ : state) {
    auto deletion = make();
    const auto start = std::chrono::steady_clock::now();
    const bool went = deletion();
    const auto end = std::chrono::steady_clock::now();
    if (!went) state.SkipWithError("the deletion was refused");
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["heap_per_frame"] = World(static_cast<int>(state.range(0))).heapPerFrame;
}

void ViewCamera(benchmark::State& state) {
  SWorld& w = World(static_cast<int>(state.range(0)));
  TimeDeletions(state, [&] {
    CCameraFrame* camera = nullptr;
    w.manager.CreateDefaultCamera(camera, ViewWindow(), true);
    return [&w, camera] { return camera && w.manager.ReleaseCamera(camera, true) && w.manager.GetCameraCount() == 0; };
  });
}

void SmallFrame(benchmark::State& state) {
  SWorld& w = World(static_cast<int>(state.range(0)));
  CFrame* group = w.groups.back();
  TimeDeletions(state, [&] {
    CFrame* frame = AddFrame(group, "Small");
    AddFrame(frame, "SmallChild");
    CChildObject* entry = group->GetChildObjectList().GetTail();
    return [&w, entry] { return w.world.DeleteChildObject(entry); };
  });
}

void FrameReferredToByMany(benchmark::State& state) {
  SWorld& w = World(static_cast<int>(state.range(0)));
  CFrame* group = w.groups.back();
  TimeDeletions(state, [&] {
    CFrame* shared = AddFrame(group, "Shared");
    for (CFrame* referrer : w.referrers) referrer->AddChildObject(eReferenceChild, shared, false);
    CChildObject* entry = group->GetChildObjectList().GetTail();
    return [&w, entry] { return w.world.DeleteChildObject(entry); };
  });
}

void LargeSubtree(benchmark::State& state) {
  SWorld& w = World(static_cast<int>(state.range(0)));
  CFrame* group = w.groups.back();
  TimeDeletions(state, [&] {
    CFrame* root = AddFrame(group, "Subtree");
    for (int branch = 0; branch < kSubtreeSide; ++branch) {
      CFrame* inner = AddFrame(root, "Branch" + std::to_string(branch));
      for (int leaf = 0; leaf < kSubtreeSide; ++leaf) AddFrame(inner, "Twig" + std::to_string(leaf));
    }
    CChildObject* entry = group->GetChildObjectList().GetTail();
    return [&w, entry] { return w.world.DeleteChildObject(entry); };
  });
}

// Grouped by size, so that each world is built once.
BENCHMARK(ViewCamera)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SmallFrame)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(FrameReferredToByMany)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(LargeSubtree)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ViewCamera)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SmallFrame)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FrameReferredToByMany)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LargeSubtree)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ViewCamera)->Arg(300000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SmallFrame)->Arg(300000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FrameReferredToByMany)->Arg(300000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LargeSubtree)->Arg(300000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ViewCamera)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SmallFrame)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FrameReferredToByMany)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LargeSubtree)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
