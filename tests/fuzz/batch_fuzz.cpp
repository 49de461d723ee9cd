// libFuzzer harness for the whole batch road: the input bytes are a .x file
// that the batch mode loads on a job thread, its meshes as X-file meshes and
// again as Direct3D meshes. Each time the load succeeds, the scene is saved in
// one of the three formats and the saved file must load again, in the same
// kind of mesh, with the same values (tests/support/scene_values.h: every
// name, matrix, vertex, face, normal, texture coordinate, colour, material
// and key, and which objects are shared), and its save must be the same
// bytes as the first; then the original is reduced by half (in one kind of
// mesh, every other input the other) and saved. Any crash, sanitizer report,
// leak or round trip that changes the scene is a finding. Each finding is
// replayed by a test of tests/host once mended.
//
// Built by `make fuzz-build` (clang with libFuzzer), run by `make fuzz`; see
// the Makefile for the corpus and the run count.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "batch_run.h"
#include "batchmode.h"
#include "fuzz_folder.h"
#include "scene_values.h"

namespace {

bool WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

const SRoundTripRoad* const kRoads[] = {&kTextRoad, &kBinaryRoad, &kCompressedRoad};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = FuzzFolder().File("input.x");
  const std::string reduced = FuzzFolder().File("reduced.x");
  if (!WriteFile(input, data, size)) std::abort();

  // Both kinds of mesh, as the batch mode and the window load them.
  for (const int dxMeshes : {0, 1}) {
    const SRoundTripRoad& road = *kRoads[size % 3];
    // What saved must load again as the same scene, and save as the same
    // bytes.
    const SRoundTripResult trip = CheckRoundTrip(input, dxMeshes, road, FuzzFolder().Path());
    if (!trip.saved) continue;
    if (!trip.failure.empty()) {
      std::fprintf(stderr, "round trip changed the scene (%s meshes, %s): %s\n", dxMeshes ? "Direct3D" : "X-file",
                   road.name, trip.failure.c_str());
      std::abort();
    }

    if (dxMeshes != static_cast<int>(size / 3 % 2)) continue;
    SBatchOptions options;
    options.input = input.c_str();
    options.output = reduced.c_str();
    options.format = road.format;
    options.loadDXMeshes = dxMeshes;
    options.reducePercent = 50.0f;
    RunBatchCapturing(options);
  }
  return 0;
}
