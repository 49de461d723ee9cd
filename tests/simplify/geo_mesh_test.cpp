// The connectivity mesh object: material groups, large meshes and handles.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "geo_test_support.h"
#include "qorcommon.h"
#include "reduce_test_support.h"
#include "test_mesh.h"
#include "xfiletemplates.h"

namespace {

class GeoMeshTest : public DeviceTest {
 protected:
  // The inner vertex (1, 1, 0) of a 2x2 grid; null when it is missing.
  static CGeoVertex* GridCentre(CGeoMesh& geo) {
    for (DWORD i = 0; i < geo.GetOriginalCurrentVerticesCount(); ++i)
      if (*geo.GetGeoVertexArray()->GetAt(i)->GetPosition() == D3DXVECTOR3(1, 1, 0))
        return geo.GetGeoVertexArray()->GetAt(i);
    return nullptr;
  }
};

TEST_F(GeoMeshTest, EachMaterialGetsItsOwnGroup) {
  const SGeoTestMesh mesh = MakeGridMesh(3, 2);  // 12 triangles
  std::vector<DWORD> materials(mesh.TrianglesCount());
  for (DWORD f = 0; f < materials.size(); ++f) materials[f] = f < 4 ? 1 : 0;
  CGeoMesh geo;
  ASSERT_TRUE(BuildGeoMesh(geo, m_device.get(), mesh, nullptr, materials.data(), 2));
  ASSERT_EQ(geo.GetMaterialsCount(), 2u);
  const DWORD expectedFaces[2] = {8, 4};
  for (DWORD g = 0; g < 2; ++g) {
    CGeoMeshTriangles* group = geo.GetGeoMeshTriangles(g);
    DWORD triangles = 0;
    ASSERT_TRUE(group->GetTrianglesCount(triangles, nullptr));
    EXPECT_EQ(triangles, expectedFaces[g]);
    EXPECT_EQ(InspectGroup(*group).faces, expectedFaces[g]);
    CGeoFacesArray* faces = group->GetOriginalFacesArray();
    for (DWORD f = 0; f < faces->GetCurrentFacesCount(); ++f) {
      CGeoVertex *a, *b, *c;
      faces->GetAt(f)->GetTriangleVertices(a, b, c);
      EXPECT_EQ(a->GetGeoMeshTrianglesIndex(), g);
    }
  }
  // The two groups meet along one grid line, whose 4 vertices each group has.
  EXPECT_EQ(geo.GetOriginalCurrentVerticesCount(), 12u + 4u);
}

// Each group is a data object of the system's own template, named
// "GeoMeshTriangles" and a sequence number of seven digits.
TEST_F(GeoMeshTest, GroupsAreNamedDataObjects) {
  const SGeoTestMesh mesh = MakeGridMesh(2, 2);
  const std::vector<DWORD> materials(mesh.TrianglesCount(), 1);
  CGeoMesh geo;
  ASSERT_TRUE(BuildGeoMesh(geo, m_device.get(), mesh, nullptr, materials.data(), 2));
  std::set<std::string> names;
  for (DWORD g = 0; g < 2; ++g) {
    CGeoMeshTriangles* group = geo.GetGeoMeshTriangles(g);
    EXPECT_TRUE(group->IsATemplateGUID(&GUID_GeoMeshTriangles));
    ASSERT_NE(group->GetName(), nullptr);
    const std::string name = group->GetName();
    ASSERT_EQ(name.size(), 16u + 7u) << name;
    EXPECT_EQ(name.substr(0, 16), "GeoMeshTriangles");
    EXPECT_EQ(name.find_first_not_of("0123456789", 16), std::string::npos) << name;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 2u);
  CGeoMeshTriangles* group = geo.GetGeoMeshTriangles(0);
  ASSERT_TRUE(group->DestroyContent());
  EXPECT_EQ(group->GetName(), nullptr);
  EXPECT_FALSE(group->IsATemplateGUID(&GUID_GeoMeshTriangles));
}

TEST_F(GeoMeshTest, RebuildingReplacesTheWholeContent) {
  CGeoMesh geo;
  ASSERT_TRUE(BuildGeoMesh(geo, m_device.get(), MakeSphereMesh(6, 8)));
  ASSERT_TRUE(BuildGeoMesh(geo, m_device.get(), MakeCubeMesh()));
  EXPECT_EQ(geo.GetOriginalCurrentVerticesCount(), 8u);
  EXPECT_EQ(geo.GetActiveHandlesIndicesCount(), 3 * 8u);
  EXPECT_EQ(InspectGroup(*geo.GetGeoMeshTriangles(0)).faces, 12u);
  ASSERT_TRUE(geo.DestroyContent());
  EXPECT_EQ(geo.GetOriginalCurrentVerticesCount(), 0u);
  EXPECT_EQ(geo.GetMaterialsCount(), 0u);
}

TEST_F(GeoMeshTest, MaterialIndexPastTheMaterialsIsRefused) {
  const SGeoTestMesh mesh = MakeGridMesh(1, 1);
  const DWORD materials[2] = {0, 2};
  CGeoMesh geo;
  EXPECT_FALSE(BuildGeoMesh(geo, m_device.get(), mesh, nullptr, materials, 2));
}

// More than 65,535 vertices: rendered indices and handle indices do not wrap.
TEST_F(GeoMeshTest, MeshesPastSixteenBitIndicesBuildWhole) {
  const DWORD columns = 300, rows = 220;
  const SGeoTestMesh mesh = MakeGridMesh(columns, rows);
  const DWORD nVertices = (columns + 1) * (rows + 1);
  ASSERT_GT(nVertices, 65536u);
  CGeoMesh geo;
  ASSERT_TRUE(BuildGeoMesh(geo, m_device.get(), mesh));
  EXPECT_EQ(geo.GetOriginalCurrentVerticesCount(), nVertices);

  CGeoFacesArray* faces = geo.GetGeoMeshTriangles(0)->GetOriginalFacesArray();
  ASSERT_EQ(faces->GetCurrentRenderedFacesCount(), mesh.TrianglesCount());
  const DWORD* rendered = faces->GetTrianglesVertexIndices();
  EXPECT_TRUE(std::equal(mesh.indices.begin(), mesh.indices.end(), rendered));
  EXPECT_EQ(faces->GetRenderedFace(faces->GetCurrentRenderedFacesCount() - 1),
            faces->GetAt(faces->GetCurrentFacesCount() - 1));

  // Every vertex has a handle; the last one is reached through 32-bit indices.
  ASSERT_TRUE(geo.AreVerticesHandlesCreated());
  EXPECT_EQ(geo.GetActiveHandlesIndicesCount(), 3 * nVertices);
  const DWORD last = nVertices - 1;
  CGeoVertex* lastVertex = geo.GetOriginalHandleVertex(last);
  ASSERT_NE(lastVertex, nullptr);
  EXPECT_EQ(lastVertex->GetVertexHandleIndex(), last);
  D3DINDEXBUFFER_DESC desc;
  geo.GetActiveHandlesIB()->GetDesc(&desc);
  EXPECT_EQ(desc.Format, D3DFMT_INDEX32);
  BYTE* data = nullptr;
  ASSERT_EQ(geo.GetActiveHandlesIB()->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(reinterpret_cast<DWORD*>(data)[3 * last + 2], 3 * last + 2);
  geo.GetActiveHandlesIB()->Unlock();
}

// A removed vertex gets no handle: its links may lead to recycled half edges.
TEST_F(GeoMeshTest, HandleIsATriangleCentredOnItsVertexUntilItIsRemoved) {
  CGeoMesh geo;
  ASSERT_TRUE(BuildGeoMesh(geo, m_device.get(), MakeGridMesh(2, 2)));
  CGeoVertex* centre = GridCentre(geo);
  ASSERT_NE(centre, nullptr);
  D3DVERTEX handle[3];
  ASSERT_TRUE(geo.ComputeHandleVerticesFS(centre, handle, nullptr, nullptr));
  // Shortest out edge 1: base 4/8 and height 3/8 around the centroid (1, 1, 0).
  const D3DXVECTOR3 p[3] = {{handle[0].x, handle[0].y, handle[0].z},
                            {handle[1].x, handle[1].y, handle[1].z},
                            {handle[2].x, handle[2].y, handle[2].z}};
  const D3DXVECTOR3 centroid = (p[0] + p[1] + p[2]) / 3.0f;
  EXPECT_NEAR(centroid.x, 1.0f, 1e-6f);
  EXPECT_NEAR(centroid.y, 1.0f, 1e-6f);
  EXPECT_NEAR(centroid.z, 0.0f, 1e-6f);
  const D3DXVECTOR3 base = p[2] - p[1];
  EXPECT_NEAR(D3DXVec3Length(&base), 0.5f, 1e-6f);
  EXPECT_NEAR(p[0].y - p[1].y, 0.375f, 1e-6f);

  centre->DisableRM(nullptr, nullptr);
  EXPECT_FALSE(geo.ComputeHandleVerticesFS(centre, handle, nullptr, nullptr));
}

// Three triangles meeting only at vertex 0: it has six border edges and no handle.
TEST_F(GeoMeshTest, VertexWithMoreThanTwoBorderEdgesGetsNoHandle) {
  SGeoTestMesh mesh;
  const DWORD o = mesh.AddVertex(0, 0, 0);
  for (int k = 0; k < 3; ++k) {
    const float x = static_cast<float>(2 * k + 1);
    const DWORD a = mesh.AddVertex(x, 1, 0), b = mesh.AddVertex(x + 1, 1, 0);
    mesh.AddTriangle(o, a, b);
  }
  CGeoMesh geo;
  ASSERT_TRUE(BuildGeoMesh(geo, m_device.get(), mesh));
  CGeoVertex* shared = geo.GetGeoVertexArray()->GetAt(0);
  ASSERT_EQ(shared->GetOutEdgesNoMateCount(), 6u);
  EXPECT_EQ(geo.GetActiveHandlesIndicesCount(), 3 * 6u);
  for (DWORD h = 0; h < 6; ++h) {
    ASSERT_NE(geo.GetOriginalHandleVertex(h), nullptr);
    EXPECT_NE(geo.GetOriginalHandleVertex(h), shared);
    EXPECT_EQ(geo.GetOriginalHandleVertex(h)->GetVertexHandleIndex(), h);
  }
}

class GeoMeshD3DXTest : public DeviceTest {};

// A 2 x 2 grid as a D3DX mesh of position and normal, its triangles of
// attributes 1, 0, 1, 0, ...
ID3DXMesh* MakeGridD3DXMesh(IDirect3DDevice8* device, DWORD options) {
  const SGeoTestMesh grid = MakeGridMesh(2, 2);
  std::vector<D3DXVECTOR3> positions;
  for (const D3DVERTEX& v : grid.vertices) positions.emplace_back(v.x, v.y, v.z);
  std::vector<DWORD> attributes(grid.TrianglesCount());
  for (DWORD f = 0; f < attributes.size(); ++f) attributes[f] = (f + 1) % 2;
  return MakeMesh(device, positions, grid.indices, attributes, {}, options);
}

TEST_F(GeoMeshD3DXTest, AttributeRangesBecomeGroupsWithTheirMaterials) {
  for (DWORD options : {D3DXMESH_SYSTEMMEM, D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT}) {
    ComRef<ID3DXMesh> mesh(MakeGridD3DXMesh(m_device.get(), options));
    D3DXMATERIAL materials[2] = {};
    materials[0].MatD3D.Power = 10.0f;
    materials[1].MatD3D.Power = 20.0f;
    char texture[] = "bricks.bmp";
    materials[1].pTextureFilename = texture;
    CGeoMesh geo;
    ASSERT_TRUE(geo.Initialize2(mesh.get(), nullptr, 2, materials, nullptr, nullptr, nullptr, nullptr, nullptr,
                                m_device.get(), nullptr, nullptr))
        << options;
    ASSERT_EQ(geo.GetMaterialsCount(), 2u);
    EXPECT_EQ(geo.GetOriginalCurrentVerticesCount(), 2 * 8u);  // each group welds 8 of the 9 grid points
    for (DWORD g = 0; g < 2; ++g) {
      CGeoMeshTriangles* group = geo.GetGeoMeshTriangles(g);
      EXPECT_EQ(group->GetOriginalFacesArray()->GetCurrentFacesCount(), 4u);
      EXPECT_EQ(group->Getd3dMaterial()->MatD3D.Power, materials[g].MatD3D.Power);
    }
    ASSERT_NE(geo.GetGeoMeshTriangles(1)->Getd3dMaterial()->pTextureFilename, nullptr);
    EXPECT_STREQ(geo.GetGeoMeshTriangles(1)->Getd3dMaterial()->pTextureFilename, "bricks.bmp");
    EXPECT_NE(geo.GetGeoMeshTriangles(1)->Getd3dMaterial()->pTextureFilename, texture);
    EXPECT_TRUE(geo.IsInitialized());
  }
}

TEST_F(GeoMeshD3DXTest, AttributeWithoutMaterialTakesTheDefault) {
  ComRef<ID3DXMesh> mesh(MakeGridD3DXMesh(m_device.get(), D3DXMESH_SYSTEMMEM));
  D3DXMATERIAL only = {};
  CGeoMesh geo;
  ASSERT_TRUE(geo.Initialize2(mesh.get(), nullptr, 1, &only, nullptr, nullptr, nullptr, nullptr, nullptr,
                              m_device.get(), nullptr, nullptr));
  const D3DMATERIAL8 expected = DefaultMaterial();
  EXPECT_EQ(std::memcmp(&geo.GetGeoMeshTriangles(1)->Getd3dMaterial()->MatD3D, &expected, sizeof expected), 0);
}

class GeoMeshInputTest : public DeviceTest {};

// A vertex count past the records the buffer holds is refused, not read.
TEST_F(GeoMeshInputTest, VertexCountPastTheBufferIsRefused) {
  const SGeoTestMesh mesh = MakeGridMesh(1, 1);
  ComRef<IDirect3DVertexBuffer8> vb(MakeVertexBuffer(m_device.get(), mesh));
  CGeoMesh geo;
  EXPECT_FALSE(geo.Initialize2(static_cast<DWORD>(mesh.vertices.size()) + 1, vb.get(),
                               static_cast<DWORD>(mesh.indices.size()), mesh.indices.data(), nullptr, 1, nullptr,
                               nullptr, nullptr, nullptr, m_device.get(), nullptr, nullptr));
}

// Edge lines come in buffer pairs of at most 32,767 edges, whose 16-bit
// indices reach every line; each line is the edge lifted along the normal.
TEST_F(GeoMeshTest, EdgeLinesFillBufferPairsWithinSixteenBitIndices) {
  CGeoMesh geo;
  ASSERT_TRUE(BuildGeoMesh(geo, m_device.get(), MakeGridMesh(128, 128)));
  CGeoMeshTriangles* group = geo.GetGeoMeshTriangles(0);
  const DWORD edges = group->GetOriginalEdgesArray()->GetCurrentEdgesCount();
  ASSERT_GT(edges, CGeoMeshTriangles::kEdgesPerHandlesBuffer);
  ASSERT_TRUE(group->CreateEdgesLineHandles(nullptr, nullptr));
  ASSERT_EQ(group->GetEdgesHandlesBuffersCount(), 2u);
  EXPECT_EQ(group->GetEdgesHandlesVerticesCount(), 2 * edges);

  for (DWORD e : {0u, CGeoMeshTriangles::kEdgesPerHandlesBuffer - 1, edges - 1}) {
    CGeoEdge* edge = group->GetOriginalEdgesArray()->GetAt(e);
    DWORD buffer = 0, first = 0;
    edge->GetEdgeHandleFirstIndex(buffer, first);
    EXPECT_EQ(buffer, e / CGeoMeshTriangles::kEdgesPerHandlesBuffer);
    EXPECT_EQ(first, 2 * (e % CGeoMeshTriangles::kEdgesPerHandlesBuffer));
    BYTE* data = nullptr;
    ASSERT_EQ(group->GetEdgesHandlesVB(buffer)->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const D3DVERTEX* line = reinterpret_cast<const D3DVERTEX*>(data) + first;
    D3DXVECTOR3 *a, *b;
    edge->GetEdgeVerticesPosition(a, b);
    const D3DXVECTOR3 ab = *a - *b;
    const float lift = D3DXVec3Length(&ab) / 200.0f;
    EXPECT_EQ(D3DXVECTOR3(line[0].x, line[0].y, line[0].z), *a + D3DXVECTOR3(0, 0, lift)) << e;
    EXPECT_EQ(D3DXVECTOR3(line[1].x, line[1].y, line[1].z), *b + D3DXVECTOR3(0, 0, lift)) << e;
    group->GetEdgesHandlesVB(buffer)->Unlock();
  }
}

// The index pair of an edge's line slot; (0, 0) is a hidden line.
std::pair<WORD, WORD> EdgeLineIndices(CGeoMeshTriangles* group, CGeoEdge* edge) {
  DWORD buffer = 0, first = 0;
  edge->GetEdgeHandleFirstIndex(buffer, first);
  BYTE* data = nullptr;
  EXPECT_EQ(group->GetEdgesHandlesIB(buffer)->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  const WORD* indices = reinterpret_cast<const WORD*>(data);
  const std::pair<WORD, WORD> pair(indices[first], indices[first + 1]);
  group->GetEdgesHandlesIB(buffer)->Unlock();
  return pair;
}

// A freed line slot goes to one edge only: released or rebuilt lines free
// no slot, a slot freed twice is handed out once, and the edge that freed
// a slot cannot hide the line of the edge that took it.
TEST_F(GeoMeshTest, FreedEdgeLineSlotsGoToOneEdgeOnly) {
  CGeoMesh geo;
  ASSERT_TRUE(BuildGeoMesh(geo, m_device.get(), MakeGridMesh(2, 2)));
  CGeoMeshTriangles* group = geo.GetGeoMeshTriangles(0);
  CGeoEdge* first = group->GetOriginalEdgesArray()->GetAt(0);
  CGeoEdge* second = group->GetOriginalEdgesArray()->GetAt(1);
  CGeoEdge* third = group->GetOriginalEdgesArray()->GetAt(2);
  DWORD buffer = 0, slot = 0;

  // Erased, then released: no slot is left to reuse.
  ASSERT_TRUE(group->CreateEdgesLineHandles(nullptr, nullptr));
  ASSERT_TRUE(group->EraseEdgeHandle(first));
  group->DestroyEdgesLineHandles();
  EXPECT_FALSE(group->CreateEdgeHandle(second, nullptr, nullptr));

  // Erased, then rebuilt: the first edge has its line again, and keeps it.
  ASSERT_TRUE(group->CreateEdgesLineHandles(nullptr, nullptr));
  first->GetEdgeHandleFirstIndex(buffer, slot);
  ASSERT_TRUE(group->EraseEdgeHandle(first));
  EXPECT_EQ(EdgeLineIndices(group, first), std::make_pair(WORD(0), WORD(0)));
  ASSERT_TRUE(group->CreateEdgesLineHandles(nullptr, nullptr));
  EXPECT_FALSE(group->CreateEdgeHandle(second, nullptr, nullptr));
  EXPECT_EQ(EdgeLineIndices(group, first), std::make_pair(WORD(slot), WORD(slot + 1)));
  DWORD secondBuffer = 0, secondSlot = 0;
  second->GetEdgeHandleFirstIndex(secondBuffer, secondSlot);
  EXPECT_NE(secondSlot, slot);

  // Erased twice, then reused: the second edge takes the slot, the third
  // gets none, and erasing the first edge again leaves the second's line.
  ASSERT_TRUE(group->EraseEdgeHandle(first));
  ASSERT_TRUE(group->EraseEdgeHandle(first));
  ASSERT_TRUE(group->CreateEdgeHandle(second, nullptr, nullptr));
  second->GetEdgeHandleFirstIndex(secondBuffer, secondSlot);
  EXPECT_EQ(secondSlot, slot);
  EXPECT_FALSE(group->CreateEdgeHandle(third, nullptr, nullptr));
  EXPECT_FALSE(group->EraseEdgeHandle(first));
  EXPECT_EQ(EdgeLineIndices(group, second), std::make_pair(WORD(slot), WORD(slot + 1)));
}

// The edges that contractions made in rooms of their own: those of the
// reduced mesh's faces that do not lie in the original edges' pool (a
// contraction also reuses the rooms of original edges it took out).
std::set<CGeoEdge*> EdgesMadeByContractions(CGeoMesh& geo, DWORD group) {
  std::set<CGeoEdge*> original;
  CGeoEdgesArray* pool = geo.GetGeoMeshTriangles(group)->GetOriginalEdgesArray();
  for (DWORD e = 0; e < pool->GetCurrentEdgesCount(); ++e) original.insert(pool->GetAt(e));
  std::set<CGeoEdge*> made;
  for (CGeoFace* face : ActiveFaces(geo, group)) {
    CGeoHalfEdge* h = face->GetFirstHalfEdge();
    for (int k = 0; k < 3; ++k, h = h->GetNextHalfEdge())
      if (h->GetEdgeRM() && !original.count(h->GetEdgeRM())) made.insert(h->GetEdgeRM());
  }
  return made;
}

// The slots among the first count of buffer pair 0 whose line is hidden.
std::vector<DWORD> HiddenEdgeLines(CGeoMeshTriangles* group, DWORD count) {
  std::vector<DWORD> hidden;
  BYTE* data = nullptr;
  EXPECT_EQ(group->GetEdgesHandlesIB(0)->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  const WORD* indices = reinterpret_cast<const WORD*>(data);
  for (DWORD k = 0; k < count; ++k)
    if (indices[2 * k] != 2 * k || indices[2 * k + 1] != 2 * k + 1) hidden.push_back(k);
  group->GetEdgesHandlesIB(0)->Unlock();
  return hidden;
}

// Lines built before a reduction are those of the build's edges: an edge
// that a contraction made afterwards records no slot, so erasing its handle hides no line (the first
// original edge's line in slot 0 stays shown) and frees no slot that could
// then be handed to a second edge.
TEST_F(GeoMeshTest, AnEdgeMadeByAContractionHasNoLineSlot) {
  CGeoMesh geo;
  ASSERT_TRUE(BuildGeoMesh(geo, m_device.get(), MakeGridMesh(8, 8)));
  CGeoMeshTriangles* group = geo.GetGeoMeshTriangles(0);
  ASSERT_TRUE(group->CreateEdgesLineHandles(nullptr, nullptr));
  ASSERT_EQ(group->GetEdgesHandlesBuffersCount(), 1u);
  const DWORD lines = group->GetEdgesHandlesVerticesCount() / 2;
  ASSERT_EQ(lines, group->GetOriginalEdgesArray()->GetCurrentEdgesCount());
  DWORD buffer = 0, slot = 0;
  group->GetOriginalEdgesArray()->GetAt(0)->GetEdgeHandleFirstIndex(buffer, slot);
  ASSERT_EQ(std::make_pair(buffer, slot), std::make_pair(DWORD(0), DWORD(0)));

  CFrameReductionThread job;
  SetUpReductionJob(job, geo);
  REDUCTIONOPTIONS options = DefaultReductionOptions(50);
  ASSERT_TRUE(geo.ReduceTrianglesCount(&options, &job));
  const std::set<CGeoEdge*> made = EdgesMadeByContractions(geo, 0);
  ASSERT_FALSE(made.empty());
  auto withSlot = [&] {
    size_t count = 0;
    for (CGeoEdge* edge : made) {
      edge->GetEdgeHandleFirstIndex(buffer, slot);
      count += buffer != CGeoEdge::kNoEdgeHandleBuffer;
    }
    return count;
  };
  EXPECT_EQ(withSlot(), 0u) << "of the " << made.size() << " edges that contractions made";
  size_t erased = 0;
  for (CGeoEdge* edge : made) erased += group->EraseEdgeHandle(edge);
  EXPECT_EQ(erased, 0u);
  EXPECT_EQ(HiddenEdgeLines(group, lines), std::vector<DWORD>{});
  // No slot was freed: none is handed out.
  EXPECT_FALSE(group->CreateEdgeHandle(*made.begin(), nullptr, nullptr));
  EXPECT_EQ(withSlot(), 0u);
  EXPECT_EQ(HiddenEdgeLines(group, lines), std::vector<DWORD>{});
}

// Lines built after a reduction are those of the edges it left, the
// build's and those its contractions made, a slot each, and none of the
// edges it took away (given back to the pools, their room holds a link):
// each line lies on an edge whose ends are vertices of the reduced mesh.
TEST_F(GeoMeshTest, EdgeLinesBuiltAfterAReductionAreThoseOfTheEdgesItLeft) {
  CGeoMesh geo;
  ASSERT_TRUE(BuildGeoMesh(geo, m_device.get(), MakeGridMesh(8, 8)));
  CGeoMeshTriangles* group = geo.GetGeoMeshTriangles(0);
  CFrameReductionThread job;
  SetUpReductionJob(job, geo);
  REDUCTIONOPTIONS options = DefaultReductionOptions(50);
  ASSERT_TRUE(geo.ReduceTrianglesCount(&options, &job));
  ASSERT_FALSE(EdgesMadeByContractions(geo, 0).empty());

  // The edges of the reduced mesh: those of its enabled faces.
  std::set<CGeoEdge*> live;
  for (CGeoFace* face : ActiveFaces(geo, 0)) {
    CGeoHalfEdge* h = face->GetFirstHalfEdge();
    for (int k = 0; k < 3; ++k, h = h->GetNextHalfEdge()) live.insert(h->GetEdgeRM());
  }
  ASSERT_LT(live.size(), group->GetOriginalEdgesArray()->GetCurrentEdgesCount());

  ASSERT_TRUE(group->CreateEdgesLineHandles(nullptr, nullptr));
  ASSERT_EQ(group->GetEdgesHandlesBuffersCount(), 1u);
  const DWORD lines = group->GetEdgesHandlesVerticesCount() / 2;
  EXPECT_EQ(lines, live.size());
  EXPECT_EQ(group->GetEdgesHandlesEdgesCount(), live.size());
  const std::vector<CGeoEdge*> listed = group->GetLiveEdges();
  EXPECT_EQ(std::set<CGeoEdge*>(listed.begin(), listed.end()), live);

  BYTE* data = nullptr;
  ASSERT_EQ(group->GetEdgesHandlesVB(0)->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  const D3DVERTEX* vertices = reinterpret_cast<const D3DVERTEX*>(data);
  std::set<DWORD> slots;
  for (CGeoEdge* edge : live) {
    DWORD buffer = 0, first = 0;
    edge->GetEdgeHandleFirstIndex(buffer, first);
    ASSERT_EQ(buffer, 0u);
    ASSERT_LT(first, 2 * lines);
    slots.insert(first);
    CGeoVertex *a, *b;
    edge->GetEdgeVertices(a, b);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->IsDisabled());
    EXPECT_FALSE(b->IsDisabled());
    // On the flat grid the line is the edge lifted along z.
    const D3DXVECTOR3 ab = *a->GetPosition() - *b->GetPosition();
    const float lift = D3DXVec3Length(&ab) / 200.0f;
    for (int k = 0; k < 2; ++k) {
      const D3DXVECTOR3& end = *(k == 0 ? a : b)->GetPosition();
      EXPECT_NEAR(vertices[first + k].x, end.x, 1e-5f);
      EXPECT_NEAR(vertices[first + k].y, end.y, 1e-5f);
      EXPECT_NEAR(std::fabs(vertices[first + k].z - end.z), lift, 1e-5f);
    }
  }
  group->GetEdgesHandlesVB(0)->Unlock();
  EXPECT_EQ(slots.size(), live.size()) << "a slot each";
  EXPECT_EQ(HiddenEdgeLines(group, lines), std::vector<DWORD>{});
}

// An edge records no slot until the lines are built with it.
TEST_F(GeoMeshTest, AnEdgeRecordsNoLineSlotUntilTheLinesAreBuilt) {
  CGeoEdge lone;
  DWORD buffer = 0, slot = 0;
  lone.GetEdgeHandleFirstIndex(buffer, slot);
  EXPECT_EQ(buffer, CGeoEdge::kNoEdgeHandleBuffer);

  CGeoMesh geo;
  ASSERT_TRUE(BuildGeoMesh(geo, m_device.get(), MakeGridMesh(2, 2)));
  CGeoMeshTriangles* group = geo.GetGeoMeshTriangles(0);
  CGeoEdge* first = group->GetOriginalEdgesArray()->GetAt(0);
  first->GetEdgeHandleFirstIndex(buffer, slot);
  EXPECT_EQ(buffer, CGeoEdge::kNoEdgeHandleBuffer) << "no lines yet";
  EXPECT_FALSE(group->EraseEdgeHandle(first));
  ASSERT_TRUE(group->CreateEdgesLineHandles(nullptr, nullptr));
  first->GetEdgeHandleFirstIndex(buffer, slot);
  EXPECT_EQ(buffer, 0u);
}

}  // namespace
