// Edge-contraction reduction side by side with meshoptimizer's simplifier and
// OpenMesh's quadric decimater: the same meshes reduced to 50 % and 10 % of
// their triangles. For each: seconds (ours: the connectivity build and the
// reduction), triangles out, and the distance between
// the reduced and the original surface (symmetric Hausdorff and RMS of point
// samples, as a fraction of the bounding-box diagonal).
#include <meshoptimizer.h>

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "bench_device.h"
#include "geo_mesh.h"
#include "geo_test_meshes.h"
#include "job_threads.h"
#include "reduction_options.h"
#include "surface_samples.h"

namespace {

// Only corners are filled, never normals: each index yields one corner, so a vertex shared by
// several triangles appears once per use, and every three corners make one triangle.
STriangles SoupOf(const SGeoTestMesh& mesh) {
  STriangles soup;
  for (DWORD i : mesh.indices) soup.corners.push_back({mesh.vertices[i].x, mesh.vertices[i].y, mesh.vertices[i].z});
  return soup;
}

// Both values are fractions of the original's bounding-box diagonal.
struct SError {
  double hausdorff, rms;
};

// Symmetric: samples of each surface measured against the other.
SError SurfaceError(const STriangles& original, const STriangles& reduced) {
  // The original's bounds set the diagonal and the cell range of both grids, so both directions
  // measure in the same frame.
  SVec lo, hi;
  Bounds(original, &lo, &hi);
  const double diagonal = Length(hi - lo);
  // An empty reduction scores the worst possible value rather than being sampled.
  if (reduced.Count() == 0) return {1.0, 1.0};
  double worst = 0.0, squares = 0.0;
  size_t n = 0;
  const CSurfaceGrid originalGrid(original, lo, hi), reducedGrid(reduced, lo, hi);
  // The first pass measures original samples against the reduced surface and the second does the
  // reverse. The maximum over both is the symmetric Hausdorff distance. The squares pool both
  // passes, so the RMS covers all samples of both.
  for (const auto& [from, to] : {std::pair{&original, &reducedGrid}, std::pair{&reduced, &originalGrid}})
    for (const SSample& sample : Samples(*from, 100000)) {
      const double d = to->Distance(sample.point);
      worst = std::max(worst, d);
      squares += d * d;
      ++n;
    }
  // For example, a worst distance of 0.01 on a diagonal of 2 reports 0.005.
  return {worst / diagonal, std::sqrt(squares / n) / diagonal};
}

// Only the work passed in is timed, by the steady clock, so setup done outside the lambda is left
// out.
double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct SResult {
  double seconds;
  STriangles soup;
};

// Timed from the vertex buffer: the connectivity build and the reduction.
SResult ReduceOurs(const SGeoTestMesh& mesh, float percent, float maxAngle, float maxArea) {
  // The vertex buffer is made before the timer starts; the connectivity build that reads it is
  // inside.
  IDirect3DVertexBuffer8* vb = BenchVertexBuffer(mesh);
  CGeoMesh geo;
  CFrameReductionThread job;
  REDUCTIONOPTIONS options{};
  options.reductionPercent = percent;
  options.maxNormalAngle = maxAngle;
  options.maxAreaChangePercent = maxArea;
  options.faceAreaFactor = 10.0f;
  SResult result;
  result.seconds = Seconds([&] {
    // The build counts the mesh's triangles and their area on the job.
    geo.Initialize2(static_cast<DWORD>(mesh.vertices.size()), vb, static_cast<DWORD>(mesh.indices.size()),
                    mesh.indices.data(), nullptr, 1, nullptr, nullptr, nullptr, nullptr, BenchDevice(), nullptr,
                    &job);
    // The build's triangle count becomes the job's input, and the reduction percent is taken
    // against that input.
    job.SetInputTrianglesCount(job.GetCurrentThreadOutputTrianglesCount());
    geo.ReduceTrianglesCount(&options, &job);
  });
  vb->Release();
  CGeoMeshTriangles* group = geo.GetGeoMeshTriangles(0);
  // Surviving triangles can sit in the array of new faces or of original faces, so both are read.
  // Disabled faces are skipped.
  for (CGeoFacesArray* pool : {group->GetNewFacesArray(), group->GetOriginalFacesArray()})
    for (DWORD i = 0; i < pool->GetCurrentFacesCount(); ++i) {
      CGeoFace* f = pool->GetAt(i);
      if (f->IsDisabled()) continue;
      D3DXVECTOR3 *a, *b, *c;
      f->GetTriangleVerticesPosition(a, b, c);
      for (const D3DXVECTOR3* p : {a, b, c}) result.soup.corners.push_back({p->x, p->y, p->z});
    }
  return result;
}

SResult ReduceMeshoptimizer(const SGeoTestMesh& mesh, float percent) {
  std::vector<unsigned> out(mesh.indices.size());
  // The percent is the share removed, and meshoptimizer's target is an index count. For example,
  // 100000 triangles at 90 gives 10000 triangles, which is 30000 indices.
  const size_t target = static_cast<size_t>(mesh.TrianglesCount() * (1.0 - percent / 100.0)) * 3;
  size_t count = 0;
  SResult result;
  result.seconds = Seconds([&] {
    count = meshopt_simplify(out.data(), mesh.indices.data(), mesh.indices.size(), &mesh.vertices[0].x,
                             mesh.vertices.size(), sizeof(D3DVERTEX), target, 1.0f, 0, nullptr);
  });
  // The return value is the number of indices written to out, three per kept triangle.
  for (size_t i = 0; i < count; ++i) {
    const D3DVERTEX& v = mesh.vertices[out[i]];
    result.soup.corners.push_back({v.x, v.y, v.z});
  }
  return result;
}

SResult ReduceOpenMesh(const SGeoTestMesh& mesh, float percent) {
  using TriMesh = OpenMesh::TriMesh_ArrayKernelT<>;
  TriMesh om;
  std::vector<TriMesh::VertexHandle> handles;
  for (const D3DVERTEX& v : mesh.vertices) handles.push_back(om.add_vertex(TriMesh::Point(v.x, v.y, v.z)));
  for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
    om.add_face(handles[mesh.indices[i]], handles[mesh.indices[i + 1]], handles[mesh.indices[i + 2]]);
  // The target is taken from the faces OpenMesh accepted, which may be fewer than the index list
  // holds.
  const size_t target = static_cast<size_t>(om.n_faces() * (1.0 - percent / 100.0));
  SResult result;
  result.seconds = Seconds([&] {
    OpenMesh::Decimater::DecimaterT<TriMesh> decimater(om);
    OpenMesh::Decimater::ModQuadricT<TriMesh>::Handle quadric;
    decimater.add(quadric);
    // With no error bound, only the face target ends the decimation.
    decimater.module(quadric).unset_max_err();
    decimater.initialize();
    decimater.decimate_to_faces(0, target);
    // Decimation only marks faces as deleted; collecting them makes om.faces() walk just the
    // survivors.
    om.garbage_collection();
  });
  for (const auto& f : om.faces())
    for (const auto& v : om.fv_range(f)) {
      const TriMesh::Point& p = om.point(v);
      result.soup.corners.push_back({p[0], p[1], p[2]});
    }
  return result;
}

// A rolling height field over the unit square: gentle waves with finer
// ripples, so that flat and curved regions both occur.
SGeoTestMesh MakeTerrain(DWORD triangles) {
  // For example, 100000 asked triangles give a side of 223, and 1000000 give 707.
  const DWORD side = static_cast<DWORD>(std::sqrt(triangles / 2.0));
  SGeoTestMesh mesh = MakeGridMesh(side, side);
  for (D3DVERTEX& v : mesh.vertices) {
    // Dividing by side scales the grid coordinates down.
    const double x = v.x / side, y = v.y / side;
    v.x = static_cast<float>(x);
    v.y = static_cast<float>(y);
    // The broad wave has an amplitude of 0.08 and the fine ripple 0.01, so the height stays within
    // 0.09 of zero.
    v.z = static_cast<float>(0.08 * std::sin(6.0 * x) * std::cos(5.0 * y) + 0.01 * std::sin(40.0 * x + 25.0 * y));
  }
  return mesh;
}

// Records at one position made one, and triangles left without area
// dropped, so that every method sees one closed surface.
SGeoTestMesh Weld(const SGeoTestMesh& mesh) {
  SGeoTestMesh welded;
  // The key is the exact float position, so only bit-equal positions are merged; the first record
  // at a position is the one kept.
  std::map<std::tuple<float, float, float>, DWORD> at;
  std::vector<DWORD> remap(mesh.vertices.size());
  for (size_t i = 0; i < mesh.vertices.size(); ++i) {
    const D3DVERTEX& v = mesh.vertices[i];
    const auto [it, added] = at.try_emplace({v.x, v.y, v.z}, static_cast<DWORD>(welded.vertices.size()));
    if (added) welded.vertices.push_back(v);
    remap[i] = it->second;
  }
  for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
    const DWORD a = remap[mesh.indices[i]], b = remap[mesh.indices[i + 1]], c = remap[mesh.indices[i + 2]];
    // A triangle that welding leaves with two of the same corner has no area and is dropped.
    if (a != b && b != c && a != c) welded.AddTriangle(a, b, c);
  }
  return welded;
}

// A closed lumpy ball: a sphere pushed out to a radius that varies with
// direction.
SGeoTestMesh MakeLumpyBall(DWORD triangles) {
  // For example, 100000 asked triangles give 182 stacks and 273 slices.
  const DWORD stacks = static_cast<DWORD>(std::sqrt(triangles / 3.0));
  SGeoTestMesh mesh = MakeSphereMesh(stacks, 3 * stacks / 2);
  for (D3DVERTEX& v : mesh.vertices) {
    const double x = v.x, y = v.y, z = v.z;
    // The radius stays between 0.8 and 1.2, since the two terms add at most 0.15 and 0.05.
    const double r = 1.0 + 0.15 * std::sin(3 * x) * std::sin(4 * y) * std::sin(2 * z) + 0.05 * std::cos(9 * y);
    v.x = static_cast<float>(x * r);
    v.y = static_cast<float>(y * r);
    v.z = static_cast<float>(z * r);
  }
  return Weld(mesh);
}

// The percent given here is the share of triangles kept, which is printed in the cut column.
void Row(const char* mesh, size_t in, float percent, const char* method, const SResult& r, const STriangles& original) {
  const SError e = SurfaceError(original, r.soup);
  std::printf("| %-14s | %9zu | %3.0f %% | %-26s | %8.3f | %9zu | %9.5f | %9.6f |\n", mesh, in, percent, method,
              r.seconds, r.soup.Count(), e.hausdorff, e.rms);
  std::fflush(stdout);
}

}  // namespace

int main() {
  std::printf("| mesh           | triangles | cut   | method                     | seconds  |  tris out | Hausdorff |       RMS |\n");
  std::printf("|----------------|-----------|-------|----------------------------|----------|-----------|-----------|-----------|\n");
  struct SCase {
    const char* name;
    SGeoTestMesh mesh;
  };
  // Every mesh is built before any timing starts, and each method reduces the same unchanged mesh.
  std::vector<SCase> cases;
  for (DWORD n : {100000u, 1000000u}) {
    cases.push_back({n < 1000000 ? "terrain 100k" : "terrain 1M", MakeTerrain(n)});
    cases.push_back({n < 1000000 ? "lumpy ball 100k" : "lumpy ball 1M", MakeLumpyBall(n)});
  }
  for (const SCase& c : cases) {
    const STriangles original = SoupOf(c.mesh);
    // These are shares removed: 50 and 90 leave 50 % and 10 % of the triangles.
    for (float percent : {50.0f, 90.0f}) {
      // Ours runs twice, with a tight and a loose limit on normal angle (degrees) and area change
      // (percent).
      Row(c.name, original.Count(), 100 - percent, "ours (6 deg, 3 %)", ReduceOurs(c.mesh, percent, 6, 3), original);
      Row(c.name, original.Count(), 100 - percent, "ours (30 deg, 30 %)", ReduceOurs(c.mesh, percent, 30, 30),
          original);
      Row(c.name, original.Count(), 100 - percent, "meshoptimizer simplify", ReduceMeshoptimizer(c.mesh, percent),
          original);
      Row(c.name, original.Count(), 100 - percent, "OpenMesh quadric", ReduceOpenMesh(c.mesh, percent), original);
    }
  }
  return 0;
}
