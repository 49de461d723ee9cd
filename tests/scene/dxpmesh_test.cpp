// Progressive meshes in the scene: generation from a Direct3D mesh, counts
// and measures, the plain and the compliant level setters, and the
// conversion back into a Direct3D mesh.
#include <basemesh.h>
#include <configfile.h>
#include <dxmesh.h>
#include <d3dx8shape.h>
#include <dxpmesh.h>
#include <xfiletemplates.h>

#include <appoptions.h>
#include <dx_thread.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <set>

#include "body_job.h"
#include "xfile_test_support.h"

namespace {

using namespace xfile_test;

constexpr float kPi = 3.14159265f;

// A unit sphere as a Direct3D mesh with one default material.
std::unique_ptr<CDXMesh> SphereMesh(IDirect3DDevice8* device, UINT slices = 24, UINT stacks = 12) {
  auto mesh = std::make_unique<CDXMesh>();
  EXPECT_TRUE(mesh->Initialize(const_cast<char*>("sphere")));
  ID3DXMesh* sphere = nullptr;
  EXPECT_EQ(D3DXCreateSphere(device, 1.0f, slices, stacks, &sphere, nullptr), D3D_OK);
  mesh->SetDataMembers(sphere, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, true);
  EXPECT_TRUE(mesh->MyOptimizeInPlace());
  EXPECT_TRUE(mesh->ComputeBoundingObjects());
  return mesh;
}

CONFIGFILE NoChecks() {
  CONFIGFILE config{};
  config.bAreaCheck = 0;
  config.bVolumeCheck = 0;
  config.fAreaTolerancePercent = 5;
  config.fVolumeTolerancePercent = 5;
  return config;
}

float AreaDeviation(CDXPMesh& pmesh) {
  float area = 0;
  EXPECT_TRUE(pmesh.ComputeSurfaceArea(area, nullptr, false));
  return std::fabs(area - pmesh.GetOriginalMeshSurfaceArea()) * 100 / pmesh.GetOriginalMeshSurfaceArea();
}

class DXPMeshTest : public XFileTest {};

TEST_F(DXPMeshTest, SphereLevelsByPercentAndBackToFull) {
  auto source = SphereMesh(Device());
  const DWORD faces = source->GetNumFaces(false), vertices = source->GetNumVertices(false);
  CDXPMesh pmesh;
  ASSERT_TRUE(pmesh.Initialize(source.get(), nullptr, const_cast<char*>("sphere"), Device(), nullptr, nullptr));
  EXPECT_EQ(pmesh.GetMeshType(), eBaseMeshTypeDXPMesh);
  EXPECT_STREQ(pmesh.GetName(), "sphere");
  EXPECT_TRUE(pmesh.IsReadyForRendering());
  EXPECT_EQ(pmesh.GetMaxFaces(false), faces);
  EXPECT_EQ(pmesh.GetMaxVertices(false), vertices);
  EXPECT_EQ(pmesh.GetNumFaces(false), faces);
  // The references: a little under the sphere's area, the box 2 × 2 × 2.
  EXPECT_NEAR(pmesh.GetOriginalMeshSurfaceArea(), 4 * kPi, 0.3f);
  EXPECT_LT(pmesh.GetOriginalMeshSurfaceArea(), 4 * kPi);
  EXPECT_NEAR(pmesh.GetOriginalBoundingBoxVolume(), 8.0f, 0.1f);
  float volume = 0;
  ASSERT_TRUE(pmesh.ComputeBoundingBoxVolume(volume, nullptr, false));
  EXPECT_FLOAT_EQ(volume, pmesh.GetOriginalBoundingBoxVolume());

  CONFIGFILE config = NoChecks();
  ASSERT_TRUE(pmesh.SetNumFaces(50.0f, &config, false));
  EXPECT_LE(pmesh.GetNumFaces(false), faces / 2);
  EXPECT_GE(pmesh.GetNumFaces(false) + 1, faces / 2);
  ASSERT_TRUE(pmesh.SetNumVertices(50.0f, &config, false));
  EXPECT_EQ(pmesh.GetNumVertices(false), vertices / 2);
  ASSERT_TRUE(pmesh.SetCompliantNumFaces(25.0f, &config, nullptr, false));  // no checks: exactly the target
  EXPECT_LE(pmesh.GetNumFaces(false), faces / 4);
  EXPECT_GE(pmesh.GetNumFaces(false) + 1, faces / 4);
  ASSERT_TRUE(pmesh.SetNumFaces(100.0f, &config, false));
  EXPECT_EQ(pmesh.GetNumFaces(false), faces);
  EXPECT_EQ(pmesh.GetNumVertices(false), vertices);
  EXPECT_NEAR(AreaDeviation(pmesh), 0.0f, 1e-4f);
}

TEST_F(DXPMeshTest, CompliantSetterReachesTheToleranceOrTheMaximum) {
  auto source = SphereMesh(Device());
  CDXPMesh pmesh;
  ASSERT_TRUE(pmesh.Initialize(source.get(), nullptr, nullptr, Device(), nullptr, nullptr));
  const DWORD max = pmesh.GetMaxFaces(false);
  CONFIGFILE config = NoChecks();
  config.bAreaCheck = 1;
  config.fAreaTolerancePercent = 1.0f;
  ASSERT_TRUE(pmesh.SetCompliantNumFaces(3.0f, &config, nullptr, false));
  const DWORD reached = pmesh.GetNumFaces(false);
  EXPECT_GT(reached, max * 3 / 100);
  EXPECT_LE(AreaDeviation(pmesh), 1.0f);
  // One face fewer than reached is out of tolerance.
  pmesh.SetNumFaces(reached - 2, false);
  EXPECT_GT(AreaDeviation(pmesh), 1.0f);

  // The plain setter refuses the reduction and keeps the count it had.
  pmesh.SetNumFaces(max, false);
  ASSERT_TRUE(pmesh.SetNumFaces(3.0f, &config, false));
  EXPECT_EQ(pmesh.GetNumFaces(false), max);

  // A tolerance no level meets ends at the maximum.
  config.fAreaTolerancePercent = -1.0f;
  config.bVolumeCheck = 1;
  ASSERT_TRUE(pmesh.SetCompliantNumFaces(10.0f, &config, nullptr, false));
  EXPECT_EQ(pmesh.GetNumFaces(false), max);
}

// The count that the compliant setters reach, walked one count at a time from
// the target: a measure is taken again only when the count changed the mesh,
// and each check stops at the first count within its tolerance (the area's
// going on from where the volume's stopped).
DWORD CountWalkedUp(CDXPMesh& pmesh, bool byVertices, float percent, const CONFIGFILE& config) {
  const DWORD max = byVertices ? pmesh.GetMaxVertices(false) : pmesh.GetMaxFaces(false);
  auto set = [&](DWORD count) {
    byVertices ? pmesh.SetNumVertices(count, false) : pmesh.SetNumFaces(count, false);
  };
  auto current = [&] { return byVertices ? pmesh.GetNumVertices(false) : pmesh.GetNumFaces(false); };
  DWORD n = static_cast<DWORD>(static_cast<long double>(max) * percent / 100.0L);
  set(n);
  auto walk = [&](bool check, float reference, float tolerance, auto measure) {
    if (!check || reference == 0) return;
    float deviation = std::fabs(measure() - reference) * 100.0f / reference;
    while (deviation > tolerance) {
      if (++n > max) break;
      const DWORD before = current();
      set(n);
      if (current() != before) deviation = std::fabs(measure() - reference) * 100.0f / reference;
    }
  };
  walk(config.bVolumeCheck, pmesh.GetOriginalBoundingBoxVolume(), config.fVolumeTolerancePercent, [&] {
    float volume = 0;
    EXPECT_TRUE(pmesh.ComputeBoundingBoxVolume(volume, nullptr, false));
    return volume;
  });
  walk(config.bAreaCheck, pmesh.GetOriginalMeshSurfaceArea(), config.fAreaTolerancePercent, [&] {
    float area = 0;
    EXPECT_TRUE(pmesh.ComputeSurfaceArea(area, nullptr, false));
    return area;
  });
  return current();
}

// The compliant setters keep the first count within tolerance up from the
// target, though the box volume does not shrink steadily as faces go: on the
// 48 x 24 sphere at 2 % with the volume held to 0.5 %, 84 faces, not the 258
// that a count between the target and the maximum halved towards the
// tolerance finds.
TEST_F(DXPMeshTest, CompliantSettersKeepTheFirstCountWithinToleranceUpFromTheTarget) {
  struct SShape {
    const char* name;
    bool sphere;
    UINT slices, stacks;
  };
  const SShape shapes[] = {{"sphere 48x24", true, 48, 24}, {"sphere 20x10", true, 20, 10},
                           {"cylinder 32x3", false, 32, 3}, {"cylinder 12x1", false, 12, 1}};
  struct SChecks {
    BYTE volume, area;
  };
  const SChecks checks[] = {{1, 0}, {0, 1}, {1, 1}};
  int differing = 0, cases = 0;
  for (const SShape& shape : shapes) {
    auto source = std::make_unique<CDXMesh>();
    ASSERT_TRUE(source->Initialize(const_cast<char*>(shape.name)));
    ID3DXMesh* made = nullptr;
    ASSERT_EQ(shape.sphere ? D3DXCreateSphere(Device(), 1.0f, shape.slices, shape.stacks, &made, nullptr)
                           : D3DXCreateCylinder(Device(), 1.0f, 1.0f, 3.0f, shape.slices, shape.stacks, &made, nullptr),
              D3D_OK);
    source->SetDataMembers(made, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, true);
    ASSERT_TRUE(source->MyOptimizeInPlace());
    ASSERT_TRUE(source->ComputeBoundingObjects());
    CDXPMesh pmesh;
    ASSERT_TRUE(pmesh.Initialize(source.get(), nullptr, nullptr, Device(), nullptr, nullptr));
    for (const SChecks& check : checks) {
      for (float tolerance : {0.5f, 2.0f}) {
        for (float percent : {2.0f, 10.0f, 30.0f}) {
          for (bool byVertices : {false, true}) {
            CONFIGFILE config = NoChecks();
            config.bVolumeCheck = check.volume;
            config.bAreaCheck = check.area;
            config.fVolumeTolerancePercent = config.fAreaTolerancePercent = tolerance;
            SCOPED_TRACE(testing::Message() << shape.name << (check.volume ? " volume" : "")
                                            << (check.area ? " area" : "") << " within " << tolerance << " % from "
                                            << percent << (byVertices ? " % of the vertices" : " % of the faces"));
            const DWORD walked = CountWalkedUp(pmesh, byVertices, percent, config);
            const DWORD faces = pmesh.GetNumFaces(false), vertices = pmesh.GetNumVertices(false);
            pmesh.SetNumFaces(pmesh.GetMaxFaces(false), false);
            ASSERT_TRUE(byVertices ? pmesh.SetCompliantNumVertices(percent, &config, nullptr, false)
                                   : pmesh.SetCompliantNumFaces(percent, &config, nullptr, false));
            EXPECT_EQ(pmesh.GetNumFaces(false), faces);
            EXPECT_EQ(pmesh.GetNumVertices(false), vertices);
            EXPECT_EQ(byVertices ? vertices : faces, walked);
            differing += pmesh.GetNumFaces(false) != faces;
            ++cases;
            if (shape.slices == 48 && check.volume && !check.area && tolerance == 0.5f && percent == 2.0f &&
                !byVertices) {
              EXPECT_EQ(pmesh.GetNumFaces(false), 84u);
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(differing, 0) << "of " << cases;
}

// The earlier area-only policy, its tolerance a ratio: down from the current
// count or up from a lower one, it ends within tolerance; one nothing meets
// ends at the full mesh instead of climbing past it.
TEST_F(DXPMeshTest, OldAreaPolicyEndsWithinToleranceFromAboveAndBelow) {
  auto source = SphereMesh(Device());
  CDXPMesh pmesh;
  ASSERT_TRUE(pmesh.Initialize(source.get(), nullptr, nullptr, Device(), nullptr, nullptr));
  const DWORD max = pmesh.GetMaxFaces(false);
  for (DWORD start : {max, max / 100}) {
    pmesh.SetNumFaces(start, false);
    ASSERT_TRUE(pmesh.SetNumFacesOld(3.0f, 0.01f)) << start;
    EXPECT_GT(pmesh.GetNumFaces(false), max * 3 / 100) << start;
    EXPECT_LE(AreaDeviation(pmesh), 1.0f) << start;
  }
  pmesh.SetNumFaces(max / 100, false);
  ASSERT_TRUE(pmesh.SetNumFacesOld(3.0f, -1.0f));
  EXPECT_EQ(pmesh.GetNumFaces(false), max);
}

TEST_F(DXPMeshTest, BackConversionHasTheFacesOfTheLevel) {
  auto source = SphereMesh(Device());
  CDXPMesh pmesh;
  ASSERT_TRUE(pmesh.Initialize(source.get(), nullptr, nullptr, Device(), nullptr, nullptr));
  CONFIGFILE config = NoChecks();
  pmesh.SetNumFaces(30.0f, &config, false);
  const DWORD faces = pmesh.GetNumFaces(false), vertices = pmesh.GetNumVertices(false);
  CDXMesh byParts, byObject;
  ASSERT_TRUE(pmesh.InitializeClone(&byParts, nullptr, Device(), nullptr, nullptr));
  ASSERT_TRUE(byObject.Initialize(&pmesh, nullptr, pmesh.GetName(), Device(), nullptr, nullptr));
  for (CDXMesh* mesh : {&byParts, &byObject}) {
    EXPECT_EQ(mesh->GetNumFaces(false), faces);
    EXPECT_EQ(mesh->GetNumVertices(false), vertices);
    EXPECT_TRUE(mesh->IsReadyForRendering());
    ASSERT_EQ(mesh->GetAttributeTableSize(), 1u);
    EXPECT_EQ(mesh->GetAttributeTable()[0].FaceCount, faces);
    EXPECT_EQ(D3DXValidMesh(mesh->GetMesh(), mesh->GetAdjacency(), nullptr), D3D_OK);
  }
  // A deleted source leaves the target empty and succeeds.
  CDXPMesh gone;
  gone.DeleteContent(false);
  CDXMesh target;
  EXPECT_TRUE(target.Initialize(&gone, nullptr, nullptr, Device(), nullptr, nullptr));
  EXPECT_EQ(target.GetNumFaces(false), 0u);
}

TEST_F(DXPMeshTest, MaterialsAndTextureCoordinatesSurviveEveryLevelOfTheTwoMaterialCube) {
  g_appOptions.bLoadDXMeshes = 1;
  auto root = NewRoot();
  CXFileDataList world;
  ASSERT_TRUE(Load(Fixture("mesh_cube_two_materials.x"), root.get(), world));
  CChildObjectList& children = root->GetChildObjectList();
  CDXMesh* source = nullptr;
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    CXFileDataObject* child = children.GetNext(pos)->GetXfileDataObject();
    if (child && child->IsATemplateGUID(&GUID_BaseMesh)) source = static_cast<CDXMesh*>(child);
  }
  ASSERT_NE(source, nullptr);
  CDXPMesh pmesh;
  ASSERT_TRUE(pmesh.Initialize(source, nullptr, source->GetName(), Device(), nullptr, nullptr));
  ASSERT_EQ(pmesh.GetMaterialsCount(), 2u);
  EXPECT_EQ(pmesh.GetMaterialObjectsCount(), 2u);
  EXPECT_FLOAT_EQ(pmesh.GetMaterials()[1].MatD3D.Diffuse.a, 0.5f);
  ID3DXPMesh* p = pmesh.GetPMesh();
  const UINT stride = D3DXGetFVFVertexSize(p->GetFVF());
  ASSERT_TRUE(p->GetFVF() & D3DFVF_TEX1);
  const UINT tex = stride - 8;
  // The texture coordinates of the full level.
  std::set<std::pair<float, float>> original;
  BYTE* data = nullptr;
  ASSERT_EQ(p->LockVertexBuffer(D3DLOCK_READONLY, &data), D3D_OK);
  for (DWORD v = 0; v < p->GetMaxVertices(); ++v) {
    float uv[2];
    std::memcpy(uv, data + v * stride + tex, 8);
    original.insert({uv[0], uv[1]});
  }
  p->UnlockVertexBuffer();
  for (DWORD n = p->GetMaxVertices(); n >= p->GetMinVertices() && n > 0; --n) {
    ASSERT_EQ(pmesh.SetNumVertices(n, false), D3D_OK);
    DWORD size = 0;
    p->GetAttributeTable(nullptr, &size);
    ASSERT_EQ(size, 2u);
    std::vector<D3DXATTRIBUTERANGE> table(size);
    p->GetAttributeTable(table.data(), &size);
    EXPECT_EQ(table[0].AttribId, 0u);
    EXPECT_EQ(table[1].AttribId, 1u);
    EXPECT_GT(table[0].FaceCount, 0u);
    EXPECT_GT(table[1].FaceCount, 0u);
    ASSERT_EQ(p->LockVertexBuffer(D3DLOCK_READONLY, &data), D3D_OK);
    for (DWORD v = 0; v < p->GetNumVertices(); ++v) {
      float uv[2];
      std::memcpy(uv, data + v * stride + tex, 8);
      EXPECT_TRUE(original.count({uv[0], uv[1]})) << v;
    }
    p->UnlockVertexBuffer();
  }
}


TEST_F(DXPMeshTest, AJobStoppedWhileItsMeshIsGeneratedFailsAndKeepsNothing) {
  // Jobs are paused, so the job waits at the first pause point of the
  // generation of a sphere of 32,768 faces until it is stopped; the
  // generation then ends there, and the progressive mesh is left empty
  // (ASan sees whether anything made so far leaks).
  auto source = SphereMesh(Device(), 256, 128);
  const DWORD faces = source->GetNumFaces(false);
  CDXPMesh pmesh;
  std::atomic<int> result{-1};
  HANDLE playing = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  g_appOptions.hPlayingEvent = playing;
  g_appOptions.bJobsPaused = true;
  scene_test::CBodyJob job;
  job.m_bAutoDelete = FALSE;
  job.body = [&](CDXThread* thread) {
    result = pmesh.Initialize(source.get(), nullptr, const_cast<char*>("sphere"), Device(), nullptr, thread);
  };
  ASSERT_TRUE(job.CreateThread());
  job.KillThread();
  g_appOptions.bJobsPaused = false;
  g_appOptions.hPlayingEvent = NULL;
  CloseHandle(playing);

  EXPECT_EQ(result, 0);
  EXPECT_FALSE(pmesh.IsReadyForRendering());
  EXPECT_EQ(pmesh.GetMaxFaces(false), 0u);
  EXPECT_EQ(source->GetNumFaces(false), faces);
  // Not stopped, the same source makes it.
  CDXPMesh made;
  ASSERT_TRUE(made.Initialize(source.get(), nullptr, const_cast<char*>("sphere"), Device(), nullptr, nullptr));
  EXPECT_EQ(made.GetMaxFaces(false), faces);
}

}  // namespace
