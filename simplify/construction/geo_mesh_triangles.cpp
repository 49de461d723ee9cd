/*
 * Builds and maintains the half-edge connectivity of one material group. Initialize3 locks the
 * vertex buffer, keeps the triangles that KeepsTriangle accepts, welds their corners into vertices
 * of the mesh's shared pool and makes a face with three half edges from one preallocated block for
 * each kept triangle. It then pairs the half edges into edges and registers border edges at their
 * end points. CreateFaceRM2, CreateEdgesRM3 and the edge queues do the same on the reduced-mesh
 * pools during contractions. CGeoJobCounts batches the element counts reported to the job, and
 * CGeoJobPoll limits how often a stop request is checked.
 */
#include "geo_mesh_triangles.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <tuple>

#include "dx_thread.h"
#include "geo_mesh.h"
#include "largepages.h"
#include "material.h"
#include "meshgroups.h"
#include "qorcommon.h"
#include "reduction_options.h"
#include "texturefile.h"
#include "xfiletemplates.h"

// Every pointer and count starts null or zero, so the first DestroyContent, which Initialize3
// always calls, frees nothing.
CGeoMeshTriangles::CGeoMeshTriangles() { ClearContent(); }

CGeoMeshTriangles::~CGeoMeshTriangles() {
  BeginTeardown();
  DestroyContent();
}

// Resets fields only and frees nothing; DestroyContent frees the owned memory before it calls
// this.
void CGeoMeshTriangles::ClearContent() {
  m_dwHalfEdgesCount = 0;
  m_pHalfEdges = nullptr;
  m_dwNextAvailableHalfEdgeIndex = 0;
  m_pGeoMesh = nullptr;
  m_dwGeoMeshTrianglesIndex = 0;
  m_bReadyForRendering = false;
  m_bReadyForRenderingRM = false;
  m_ppEdgesHandlesVB = nullptr;
  m_dwEdgesHandlesBuffersCount = 0;
  m_bEdgesHandlesCreated = false;
  m_dwEdgesHandlesVerticesCount = 0;
  m_dwEdgesHandlesEdgesCount = 0;
  m_ppEdgesHandlesIB = nullptr;
  m_pMaterial = nullptr;
  m_eMaterialChildObjectType = eOwnedChild;
  m_pMaterialObject = nullptr;
  std::memset(&m_d3dMaterial, 0, sizeof(m_d3dMaterial));
  m_pd3dTexture = nullptr;
}

bool CGeoMeshTriangles::DestroyContent() {
  // The texture name is the copy that Initialize3 made with new[], so it is released with
  // delete[].
  delete[] m_d3dMaterial.pTextureFilename;
  m_d3dMaterial.pTextureFilename = nullptr;
  // A borrowed (eReferenceChild) material belongs to its source list; only a copied one is deleted
  // here.
  if (m_eMaterialChildObjectType != eReferenceChild) delete m_pMaterial;
  m_pMaterial = nullptr;
  m_pMaterialObject = nullptr;
  DestroyEdgesLineHandles();
  m_ErasedEdgesHandlesList.clear();
  // The block is released without running destructors, which is only valid while CGeoHalfEdge owns
  // no resources.
  FreeGeoBlock(m_pHalfEdges);  // half edges own nothing: none needs destroying
  m_pHalfEdges = nullptr;
  // On failure the group's own connectivity is already freed, but ClearContent is skipped.
  if (!CXFileDataObject::DestroyContent(false)) return false;
  ClearContent();
  return true;
}

void CGeoMeshTriangles::ReleaseEdges() {
  m_OriginalEdges.DestroyContent();
  m_EdgesRM.DestroyContent();
}

bool CGeoMeshTriangles::Initialize3(DWORD, IDirect3DVertexBuffer8* vertices, DWORD nIndices, const DWORD* indices,
                                    const D3DXMATERIAL* material, IDirect3DTexture8* texture, CGeoMesh* mesh,
                                    DWORD groupIndex, REDUCTIONOPTIONS*, CDXThread* thread,
                                    std::vector<DWORD>* cornersOwner) {
  // Clears any earlier build so that the block, pools and texture name are replaced rather than
  // leaked.
  DestroyContent();
  CString name("GeoMeshTriangles");
  SetUniqueName(name);
  if (FAILED(CXFileDataObject::Initialize(const_cast<char*>(static_cast<LPCSTR>(name)), &GUID_GeoMeshTriangles, false)))
    return false;
  m_pGeoMesh = mesh;
  m_dwGeoMeshTrianglesIndex = groupIndex;
  // The Direct3D colours are copied by value; the texture name is deep-copied below because a
  // caller's name, such as one from a CTextureFile, may not outlive this call.
  m_d3dMaterial.MatD3D = material ? material->MatD3D : DefaultMaterial();
  if (material) {
    if (const char* name = material->pTextureFilename) {
      const size_t length = std::strlen(name);
      char* copy = new char[length + 1];
      std::memcpy(copy, name, length + 1);
      m_d3dMaterial.pTextureFilename = copy;
    }
  }
  m_pd3dTexture = texture;
  // A group with no indices counts as built and drawable, with no half edges at all.
  m_bReadyForRendering = true;
  if (nIndices == 0) return true;

  const DWORD nFaces = nIndices / 3;
  // One half-edge slot per index: each kept triangle consumes three indices and three slots, so
  // the build never runs past the block.
  m_dwHalfEdgesCount = nIndices;
  // Each half edge is constructed as the build takes it (its Initialize
  // clears it), and those of skipped triangles after the build, so that the
  // fresh block is written once.
  m_pHalfEdges = static_cast<CGeoHalfEdge*>(AllocateGeoBlock(nIndices * sizeof(CGeoHalfEdge)));
  m_OriginalFaces.Initialize(nFaces, mesh->IsShown());
  m_OriginalEdges.Initialize(nFaces * 3);

  D3DVERTEXBUFFER_DESC desc;
  BYTE* data = nullptr;
  // The block and pools are already allocated, so a missing buffer or a failed lock frees them
  // again.
  if (!vertices || FAILED(vertices->GetDesc(&desc)) || FAILED(vertices->Lock(0, 0, &data, 0))) {
    DestroyContent();
    return false;
  }
  // The record count comes from the buffer's byte size, so an index is checked against the buffer
  // itself. nVertices is not consulted.
  const bool built = BuildTriangles(reinterpret_cast<const D3DVERTEX*>(data), desc.Size / sizeof(D3DVERTEX),
                                    nIndices, indices, thread, cornersOwner);
  vertices->Unlock();
  // Slots left over by skipped triangles are constructed here, so that every one of the nIndices
  // slots holds a constructed half edge, whether or not the build finished.
  for (DWORD i = m_dwNextAvailableHalfEdgeIndex; i < nIndices; ++i) new (&m_pHalfEdges[i]) CGeoHalfEdge;
  return built;
}

bool CGeoMeshTriangles::Initialize3(DWORD nVertices, IDirect3DVertexBuffer8* vertices,
                                    CGroupedTrianglesVertexIndices* indices, CGeoMesh* mesh, DWORD groupIndex,
                                    CMaterial* material, EChildObjectType materialType, REDUCTIONOPTIONS* options,
                                    CDXThread* thread) {
  // Without indices nothing can be built; the group is emptied just as a failed build would leave
  // it.
  if (!indices) {
    DestroyContent();
    return false;
  }
  return Initialize3(nVertices, vertices, indices->GetTrianglesVertexIndicesCount(),
                     indices->GetTrianglesVertexIndices(), mesh, groupIndex, material, materialType, options, thread);
}

bool CGeoMeshTriangles::Initialize3(DWORD nVertices, IDirect3DVertexBuffer8* vertices, DWORD nIndices,
                                    const DWORD* indices, CGeoMesh* mesh, DWORD groupIndex, CMaterial* material,
                                    EChildObjectType materialType, REDUCTIONOPTIONS* options, CDXThread* thread,
                                    std::vector<DWORD>* cornersOwner) {
  DestroyContent();
  // A null index pointer is allowed only with zero indices, which builds an empty group.
  if (!mesh || (nIndices && !indices)) return false;
  CMaterial* kept = material;
  // kept is the borrowed material itself for eReferenceChild and a fresh copy otherwise; a failed
  // copy ends the call before anything is built.
  if (material && materialType != eReferenceChild && !(kept = CopyMaterial(material, thread))) return false;
  D3DXMATERIAL d3dMaterial{};
  if (material) {
    // d3dMaterial only borrows the texture name; the inner Initialize3 copies it before returning.
    d3dMaterial.MatD3D = *material->GetMaterial();
    CTextureFile* texture = material->GetTextureFile();
    d3dMaterial.pTextureFilename = texture ? texture->GetFileName() : nullptr;
  }
  const bool built = Initialize3(nVertices, vertices, nIndices, indices, material ? &d3dMaterial : nullptr,
                                 material ? material->GetTexture() : nullptr, mesh, groupIndex, options, thread,
                                 cornersOwner);
  // Set after the inner call, because that call starts with DestroyContent, which would delete or
  // forget a material stored earlier. A failed build then deletes an owned copy through
  // DestroyContent.
  m_pMaterial = kept;
  m_eMaterialChildObjectType = materialType;
  if (!built) DestroyContent();
  return built;
}

void CGeoMeshTriangles::LetGoOfMaterial(const CDataObjectSet& gone) {
  if (gone.count(m_pMaterialObject)) m_pMaterialObject = nullptr;
  if (!m_pMaterial || !gone.count(m_pMaterial)) return;
  // A borrowed material that goes is replaced by a private copy, now owned; with a null thread,
  // the copy's failure leaves the group with no scene material.
  m_pMaterial = m_eMaterialChildObjectType == eReferenceChild ? CopyMaterial(m_pMaterial, nullptr) : nullptr;
  m_eMaterialChildObjectType = eOwnedChild;
}

CMaterial* CGeoMeshTriangles::CopyMaterial(CMaterial* source, CDXThread* thread) {
  auto copy = std::make_unique<CMaterial>();
  // The unique_ptr deletes a half-made copy when initialisation or naming fails.
  if (!copy->Initialize(source, thread) || FAILED(copy->SetName(source->GetName(), false))) return nullptr;
  return copy.release();
}

bool CGeoMeshTriangles::KeepsTriangle(const D3DVERTEX* records, DWORD nRecords, const DWORD i[3], float& area) {
  // An out-of-range index is treated as a skipped triangle, not as an error.
  if (i[0] >= nRecords || i[1] >= nRecords || i[2] >= nRecords) return false;
  const D3DXVECTOR3 p0(records[i[0]].x, records[i[0]].y, records[i[0]].z);
  const D3DXVECTOR3 p1(records[i[1]].x, records[i[1]].y, records[i[1]].z);
  const D3DXVECTOR3 p2(records[i[2]].x, records[i[2]].y, records[i[2]].z);
  // Exact comparison: corners at equal positions are rejected even when their indices differ.
  if (p0 == p1 || p0 == p2 || p1 == p2) return false;
  const D3DXVECTOR3 d10 = p1 - p0, d21 = p2 - p1, d02 = p0 - p2;
  // The area is computed from the three side lengths. For example, a right triangle at (0,0,0),
  // (3,0,0), (0,4,0) has sides 3, 5 and 4, and its area is 6.
  if (!ComputeTriangleArea(area, D3DXVec3Length(&d10), D3DXVec3Length(&d21), D3DXVec3Length(&d02))) return false;
  return area != 0.0f && std::isfinite(area);
}

bool CGeoMeshTriangles::BuildTriangles(const D3DVERTEX* records, DWORD nRecords, DWORD nIndices,
                                       const DWORD* indices, CDXThread* thread,
                                       std::vector<DWORD>* cornersOwner) {
  // Larger index counts are refused before anything is built.
  if (nIndices > CGeoHalfEdgeLists::kMaxHalfEdges) return false;
  // Distinct vertices can number at most the records or the corners, whichever is fewer, which
  // sizes the map.
  CGeoVertexMap vertexMap(std::min(nRecords, nIndices));
  CGeoHalfEdgeLists halfEdgeMap(m_pHalfEdges, nIndices, nRecords);
  // The vertex of each record met so far: a record's position is looked up
  // in the vertex map once, not at every corner that names it. Zero-filled
  // memory that only the records of the group touch.
  const size_t cacheBytes = static_cast<size_t>(nRecords) * sizeof(CGeoVertex*);
  std::unique_ptr<CGeoVertex*[], std::function<void(CGeoVertex**)>> byRecord(
      static_cast<CGeoVertex**>(win32::AllocateLarge(cacheBytes)),
      [cacheBytes](CGeoVertex** p) { win32::FreeLarge(p, cacheBytes); });
  CGeoVertexArray* pool = m_pGeoMesh->GetGeoVertexArray();
  const WORD group = static_cast<WORD>(m_dwGeoMeshTrianglesIndex);

  CGeoJobCounts counts(thread);
  CGeoJobPoll poll(thread, 4096);
  // Trailing indices that do not form a whole triangle are ignored: with 7 indices, t takes 0 and
  // 3, and t = 6 fails 8 < 7.
  for (DWORD t = 0; t + 2 < nIndices; t += 3) {
    // Reports every 4096 triangles, since t advances by three.
    if (t % (3 * 4096) == 0) counts.Report();
    if (!poll()) return false;
    const DWORD i[3] = {indices[t], indices[t + 1], indices[t + 2]};
    float area = 0.0f;
    if (!KeepsTriangle(records, nRecords, i, area)) continue;
    CGeoVertex* v[3];
    for (int k = 0; k < 3; ++k) {
      CGeoVertex*& known = byRecord[i[k]];
      // The first corner that names a record welds it through the vertex map and fills the cache
      // slot; later corners naming that record read the slot.
      if (!known) CreateVertex(known, &records[i[k]], i[k], group, pool, &vertexMap, thread, &counts);
      v[k] = known;
    }
    // Distinct records can still map to one vertex through the map, so the welded corners are
    // compared again before a face is made.
    if (v[0] == v[1] || v[0] == v[2] || v[1] == v[2]) continue;
    BuildFace(v[0], v[1], v[2], &halfEdgeMap, thread, &counts, area);
  }
  counts.Report();

  // Only the half edges are looked up from here on.
  vertexMap.RemoveAll();
  byRecord.reset();
  if (cornersOwner) std::vector<DWORD>().swap(*cornersOwner);
  const bool paired = PairHalfEdges(thread, &halfEdgeMap);
  halfEdgeMap.RemoveAll();
  // Border registration needs every edge, so it runs only after pairing has finished.
  return paired && SetVerticesOutEdgesNoMate(&m_OriginalEdges, thread);
}

void CGeoMeshTriangles::CreateVertex(CGeoVertex*& vertex, const D3DVERTEX* record, DWORD recordIndex,
                                     WORD groupIndex, CGeoVertexArray* pool, CGeoVertexMap* map,
                                     CDXThread* thread, CGeoJobCounts* counts) {
  bool isNew = false;
  // The factory lambda takes a vertex from the pool only when the key is new; a welded corner gets
  // the existing vertex and leaves it as it is.
  std::tie(vertex, isNew) = map->FindOrAdd(GetVertexKey4(record), [pool] { return pool->NewVertex(); });
  if (isNew) {
    vertex->Initialize(record, recordIndex, groupIndex, eVertexTypeSource);
    // Batched counts take precedence over direct job reports, so that a vertex is never counted
    // twice.
    if (counts)
      counts->MadeVertices(1);
    else if (thread)
      thread->IncreaseThreadOutputVerticesCount(1);
  }
}

namespace {

// Enters h from its start to its end, or the other way when that is free (a
// mate of the same direction: reversed tells); false when both are taken.
template <class Map>
bool AddEitherWay(CGeoHalfEdge* h, Map* map, bool& reversed) {
  // Tries the natural key first; the reversed key takes a second half edge that runs the same way,
  // which appears where neighbouring faces are wound inconsistently.
  const CGeoVertex* start = h->GetStartVertex();
  const CGeoVertex* end = h->GetEndVertex();
  reversed = false;
  if (map->Add(start, end, h)) return true;
  reversed = true;
  return map->Add(end, start, h);
}

}  // namespace

template <class Map>
bool CGeoMeshTriangles::AddFaceHalfEdges(CGeoHalfEdge* const h[3], Map* map) {
  bool reversed[3];
  for (int k = 0; k < 3; ++k) {
    if (!AddEitherWay(h[k], map, reversed[k])) {
      // Rolls back the half edges already entered, each under the key it actually went in with.
      // For example, if h[0] went in forward, h[1] reversed and h[2] failed, h[1] is removed under
      // (end, start) and h[0] under (start, end).
      while (k-- > 0) {
        const CGeoVertex* start = h[k]->GetStartVertex();
        const CGeoVertex* end = h[k]->GetEndVertex();
        if (reversed[k]) std::swap(start, end);
        map->Remove(start, end);
      }
      return false;
    }
  }
  return true;
}

template <class Map>
bool CGeoMeshTriangles::LinkFaceHalfEdges(CGeoFace* face, CGeoHalfEdge* const h[3], CGeoVertex* const v[3],
                                          Map* map) {
  // Half edge k starts at v[k], its next is h[k+1] and its previous is h[k+2], both mod 3. For k =
  // 2 the next is h[0] and the previous is h[1].
  for (int k = 0; k < 3; ++k) h[k]->Initialize(v[k], h[(k + 1) % 3], h[(k + 2) % 3], face);
  if (AddFaceHalfEdges(h, map)) return true;
  // A third face on an edge: it is kept and drawn, but its corners must stay.
  for (CGeoVertex* corner : {v[0], v[1], v[2]}) corner->SetCannotRemoveFlag();
  return false;
}

bool CGeoMeshTriangles::InitializeFaceWithHalfEdges2(CGeoVertex* a, CGeoVertex* b, CGeoVertex* c,
                                                     CGeoHalfEdgeMap* map, CDXThread* thread) {
  return BuildFace(a, b, c, map, thread, nullptr);
}

template <class Map>
bool CGeoMeshTriangles::BuildFace(CGeoVertex* a, CGeoVertex* b, CGeoVertex* c, Map* map, CDXThread* thread,
                                  CGeoJobCounts* counts, float area) {
  CGeoFace* face = m_OriginalFaces.NewFace();
  CGeoHalfEdge* h[3];
  // Slots are taken in creation order, so a face's half edges are three consecutive slots and
  // PairHalfEdges can walk them by index.
  for (auto& e : h) e = new (&m_pHalfEdges[GetNextAvailableHalfEdgeIndex()]) CGeoHalfEdge;
  CGeoVertex* const v[3] = {a, b, c};
  if (counts)
    counts->MadeHalfEdges(3);
  else if (thread)
    thread->IncreaseThreadOutputHalfEdgesCount(3);
  // A corner's first out half edge is only pointed at half edges that are in the map.
  if (LinkFaceHalfEdges(face, h, v, map))
    for (int k = 0; k < 3; ++k) v[k]->SetFirstOutHalfEdge(h[k]);
  // A negative area, the default, lets the face measure itself; otherwise the face takes the area
  // that KeepsTriangle computed.
  if (area < 0.0f)
    face->Initialize(h[0], eFaceTypeSource);
  else
    face->Initialize(h[0], eFaceTypeSource, area);
  if (counts)
    counts->MadeTriangle(face->GetTriangleArea());
  else if (thread)
    thread->IncreaseThreadOutputTrianglesCount(1, face->GetTriangleArea());
  // The face's rendered vertex indices are recorded as soon as it exists, so it can be drawn
  // before any reduction.
  m_OriginalFaces.SetRenderedFaceVertexIndices(face);
  return true;
}

bool CGeoMeshTriangles::CreateFaceRM2(CGeoVertex* a, CGeoVertex* b, CGeoVertex* c, CGeoHalfEdgeMap* map,
                                      CDXThread* thread, CGeoJobCounts* counts, float area) {
  ASSERT(a != b && b != c && c != a);
  ASSERT(!a->IsDisabled() && !b->IsDisabled() && !c->IsDisabled());
  CGeoFace* face = m_NewFaces.NewFace();
  CGeoHalfEdge* h[3];
  for (auto& e : h) e = m_HalfEdgesRM.NewHalfEdge();
  CGeoVertex* const v[3] = {a, b, c};
  // Unlike BuildFace, half edges are counted and set as first out half edges only when all three
  // were entered.
  if (LinkFaceHalfEdges(face, h, v, map)) {
    if (counts)
      counts->MadeHalfEdges(3);
    else if (thread)
      thread->IncreaseThreadOutputHalfEdgesCount(3);
    for (int k = 0; k < 3; ++k) v[k]->SetFirstOutHalfEdgeRM(h[k]);
  }
  if (area < 0.0f)
    face->Initialize(h[0], eFaceTypeContraction);
  else
    face->Initialize(h[0], eFaceTypeContraction, area);
  if (counts)
    counts->MadeTriangle(face->GetTriangleArea());
  else if (thread)
    thread->IncreaseThreadOutputTrianglesCount(1, face->GetTriangleArea());
  m_NewFaces.SetRenderedFaceVertexIndices(face);
  return true;
}

bool CGeoMeshTriangles::AddHalfEdge2(CGeoHalfEdge* h, CGeoHalfEdgeMap* map, ULONGLONG& key) {
  bool reversed = false;
  if (!AddEitherWay(h, map, reversed)) return false;
  const CGeoVertex* start = h->GetStartVertex();
  const CGeoVertex* end = h->GetEndVertex();
  // key reports which of the two keys the half edge actually occupies, so that a caller can remove
  // or look it up later.
  key = reversed ? GetHalfEdgeKey2(end, start) : GetHalfEdgeKey2(start, end);
  return true;
}

bool CGeoMeshTriangles::AddSurroundingHalfEdge(CGeoHalfEdge* h, CGeoHalfEdgeMap* map) {
  // Unlike AddHalfEdge2, there is no fallback to the reversed key: a taken key gives false.
  return map->Add(GetHalfEdgeKey2(h->GetStartVertex(), h->GetEndVertex()), h);
}

CGeoHalfEdge* CGeoMeshTriangles::FindHalfEdge2(const CGeoVertex* start, const CGeoVertex* end,
                                               const CGeoHalfEdgeMap* map) const {
  return map->Find(GetHalfEdgeKey2(start, end));
}

CGeoHalfEdge* CGeoMeshTriangles::FindMate2(const CGeoHalfEdge* h, const CGeoHalfEdgeMap* map) const {
  bool entered = false;
  return FindEntryAndMate(h, map, entered);
}

template <class Map>
CGeoHalfEdge* CGeoMeshTriangles::FindEntryAndMate(const CGeoHalfEdge* h, const Map* map, bool& entered) const {
  const CGeoVertex* start = h->GetStartVertex();
  const CGeoVertex* end = h->GetEndVertex();
  // The lookup covers both keys, because an entry may lie under either one.
  CGeoHalfEdge* forward = map->Find(start, end);
  CGeoHalfEdge* reversed = map->Find(end, start);
  entered = forward == h || reversed == h;
  // The entry under the other direction is preferred as the mate. If h sits under the reversed key
  // because g took the forward one, forward is g and reversed is h, so g is returned.
  if (reversed && reversed != h) return reversed;
  return forward != h ? forward : nullptr;
}

bool CGeoMeshTriangles::CreateEdges3(CDXThread* thread, CGeoHalfEdgeMap* map) { return PairHalfEdges(thread, map); }

// The map's entries are visited in the order the half edges were made, so the
// edge pool's order does not depend on the hashing.
template <class Map>
bool CGeoMeshTriangles::PairHalfEdges(CDXThread* thread, Map* map) {
  CGeoJobCounts counts(thread);
  CGeoJobPoll poll(thread, 4096);
  for (DWORD i = 0; i < m_dwNextAvailableHalfEdgeIndex; ++i) {
    if (i % 4096 == 0) counts.Report();
    if (!poll()) return false;
    CGeoHalfEdge* h = &m_pHalfEdges[i];
    // A half edge already has an edge when its mate was handled earlier in the walk.
    if (h->GetEdge()) continue;
    bool entered = false;
    CGeoHalfEdge* m = FindEntryAndMate(h, map, entered);
    // Half edges that were never entered, such as those of a third face on an edge, get no edge.
    if (!entered) continue;
    CGeoEdge* edge = m ? m->GetEdge() : nullptr;
    if (edge) {
      // A mate that is already paired shares its edge with h.
      edge->SetHalfEdge(h);
    } else {
      edge = m_OriginalEdges.NewEdge();
      // A null m makes an edge with one half edge, which is a border edge.
      edge->Initialize(h, m);
      h->GetStartVertex()->IncreaseOutEdgesCount();
      h->GetEndVertex()->IncreaseOutEdgesCount();
      // The edge's magnitude is summed into the batch, so the job's edge length moves with each
      // report.
      counts.MadeEdge(edge->GetEdgeMagnitude());
    }
    h->SetEdge(edge);
    // The mate receives the same edge, so the walk later skips it at the GetEdge check.
    if (m && !m->GetEdge()) m->SetEdge(edge);
  }
  counts.Report();
  return true;
}

bool CGeoJobCounts::TakeArea() {
  if (!m_pThread) return false;
  // The job's total area is read once per batch, and each face's change is then added to it in
  // double precision.
  if (!m_bAreaTaken) {
    m_dArea = m_pThread->GetTotalActiveTrianglesArea();
    m_bAreaTaken = true;
  }
  return true;
}

void CGeoJobCounts::Report() {
  if (!m_pThread) return;
  // Taken away first: a count never passes below what is left.
  if (m_dwRemovedVertices) m_pThread->DecreaseThreadOutputVerticesCount(m_dwRemovedVertices);
  if (m_dwMadeVertices) m_pThread->IncreaseThreadOutputVerticesCount(m_dwMadeVertices);
  if (m_dwRemovedHalfEdges) m_pThread->DecreaseThreadOutputHalfEdgesCount(m_dwRemovedHalfEdges);
  if (m_dwMadeHalfEdges) m_pThread->IncreaseThreadOutputHalfEdgesCount(m_dwMadeHalfEdges);
  if (m_dwRemovedEdges)
    m_pThread->DecreaseThreadOutputEdgesCount(m_dwRemovedEdges, static_cast<float>(m_dRemovedEdgesLength));
  if (m_dwMadeEdges) m_pThread->IncreaseThreadOutputEdgesCount(m_dwMadeEdges, static_cast<float>(m_dMadeEdgesLength));
  // The triangle counts go together with the running area, which replaces the job's total; with no
  // area taken, no triangle was counted.
  if (m_bAreaTaken) m_pThread->ChangeThreadOutputTrianglesCount(m_dwMadeTriangles, m_dwRemovedTriangles, m_dArea);
  m_dwMadeVertices = m_dwRemovedVertices = m_dwMadeHalfEdges = m_dwRemovedHalfEdges = 0;
  m_dwMadeEdges = m_dwRemovedEdges = m_dwMadeTriangles = m_dwRemovedTriangles = 0;
  m_dMadeEdgesLength = m_dRemovedEdgesLength = 0.0;
  m_bAreaTaken = false;
}

bool CGeoJobPoll::operator()() {
  // m_dwLeft starts at 1, so the first call polls. With a period of 4096, calls 1, 4097, 8193 and
  // so on read the job's state.
  if (--m_dwLeft) return true;
  m_dwLeft = m_dwPeriod;
  return !m_pThread || m_pThread->WaitForThreadPlayingEvent();
}

// Registers e at its end points when it is a border edge.
static void RegisterBorderEdge(CGeoEdge* e) {
  // Only an edge with a unique half edge is registered, at both of its end points.
  if (CGeoHalfEdge* h = e->GetUniqueHalfEdge()) {
    h->GetStartVertex()->SetOutEdgeNoMate(e);
    h->GetEndVertex()->SetOutEdgeNoMate(e);
  }
}

bool CGeoMeshTriangles::CreateEdgesRM3(CGeoHalfEdgeMap* map, CGeoEdgeList* edges, CGeoVisitedVertexMap* visited,
                                       REDUCTIONOPTIONS*, CDXThread* thread, CGeoJobCounts* counts) {
  // One report for all: the job's counters are read only between contractions.
  CGeoJobCounts own(counts ? nullptr : thread);
  if (!counts) counts = &own;
  // An entry lies under its own key, or under the reversed one when another
  // took its own: its mate (FindMate2) is the entry under the other key of
  // the two.
  map->ForEach([&](ULONGLONG key, CGeoHalfEdge* h) {
    // A half edge whose reduced-mesh edge is still enabled was already paired, possibly as the
    // mate of an earlier entry.
    if (h->GetEdgeRM() && !h->GetEdgeRM()->IsDisabled()) return;
    // Swapping the two 32-bit halves of the key gives the key of the opposite direction: halves
    // (A, B) become (B, A).
    CGeoHalfEdge* m = map->Find((key << 32) | (key >> 32));
    // The new half edge joins the mate's live edge, so no edge is made or counted twice.
    if (m && m->GetEdgeRM() && !m->GetEdgeRM()->IsDisabled()) {
      h->SetEdgeRM(m->GetEdgeRM());
      return;
    }
    CGeoEdge* edge = m_EdgesRM.NewEdge();
    // m may be null, in which case the new edge has one half edge and RegisterBorderEdge records
    // it.
    edge->Initialize(h, m);
    QueueEdge(edges, edge);
    CGeoVertex* start = h->GetStartVertex();
    CGeoVertex* end = h->GetEndVertex();
    start->IncreaseOutEdgesCount();
    end->IncreaseOutEdgesCount();
    // The end points go into the wave's visited set; inserting a vertex twice keeps one entry.
    visited->insert(start);
    visited->insert(end);
    counts->MadeEdge(edge->GetEdgeMagnitude());
    h->SetEdgeRM(edge);
    // Giving the mate the edge now makes the walk skip it when its own entry comes up.
    if (m) m->SetEdgeRM(edge);
    // Whether it is a border edge is settled as it is made.
    RegisterBorderEdge(edge);
  });
  return true;
}

void CGeoMeshTriangles::QueueEdge(CGeoEdgeList* queue, CGeoEdge* edge) {
  queue->push_back(edge);
  // The queued flag keeps ReleaseDisabledEdge from recycling an edge that still waits in a queue.
  edge->SetQueued(true);
}

CGeoEdge* CGeoMeshTriangles::TakeQueuedEdge(CGeoEdgeList* queue) {
  // The queue must not be empty: front() on an empty deque is undefined.
  CGeoEdge* edge = queue->front();
  queue->pop_front();
  // The flag is cleared before the disabled check, so a disabled edge can be recycled at once.
  edge->SetQueued(false);
  if (!edge->IsDisabled()) return edge;
  ReleaseDisabledEdge(edge);
  return nullptr;
}

void CGeoMeshTriangles::ReleaseDisabledEdge(CGeoEdge* edge) {
  // An edge still in a queue is recycled later, when TakeQueuedEdge meets it.
  if (!edge->IsQueued()) m_EdgesRM.Recycle(edge);
}

bool CGeoMeshTriangles::SetVerticesOutEdgesNoMate(CGeoEdgesArray* edges, CDXThread* thread) {
  CGeoJobPoll poll(thread, 4096);
  // This overload polls the job once per 4096 edges; the list overload below checks before every
  // edge.
  for (DWORD i = 0; i < edges->GetCurrentEdgesCount(); ++i) {
    if (!poll()) return false;
    RegisterBorderEdge(edges->GetAt(i));
  }
  return true;
}

bool CGeoMeshTriangles::SetVerticesOutEdgesNoMate(const CGeoEdgeList* edges, CDXThread* thread) {
  for (CGeoEdge* e : *edges) {
    if (thread && !thread->WaitForThreadPlayingEvent()) return false;
    RegisterBorderEdge(e);
  }
  return true;
}

template <class Pool>
static bool CountEnabled(const Pool& pool, DWORD n, DWORD& count, CDXThread* thread) {
  for (DWORD i = 0; i < n; ++i) {
    if (thread && !thread->WaitForThreadPlayingEvent()) return false;
    if (!pool.GetAt(i)->IsDisabled()) ++count;
  }
  return true;
}

bool CGeoMeshTriangles::GetNewVerticesCount(DWORD& count, CDXThread* thread) {
  count = 0;
  return CountEnabled(m_NewVertices, m_NewVertices.GetCurrentVerticesCount(), count, thread);
}

bool CGeoMeshTriangles::GetTrianglesCount(DWORD& count, CDXThread* thread) {
  count = 0;
  // Contraction faces are counted first, then source faces; a stop leaves count with a partial
  // sum.
  return CountEnabled(m_NewFaces, m_NewFaces.GetCurrentFacesCount(), count, thread) &&
         CountEnabled(m_OriginalFaces, m_OriginalFaces.GetCurrentFacesCount(), count, thread);
}
