// Repair of a Direct3D mesh: adjacency, attribute sort and table, cleaning,
// welding and normals, and rebuilding from arrays.
#include <tracelog.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dxmesh.h"
#include "dxmesh_internal.h"
#include "failureguard.h"
#include "objectlock.h"

namespace {

// Runs body under the object lock and, unless the mesh is deleted, the
// mesh-buffer lock; a deleted mesh answers true.
template <class Body>
bool Repair(CDXMesh* mesh, Body&& body) {
  // The locks are scope objects inside the guarded lambda, so they are released whether body
  // returns or throws. The buffer lock is taken only after the deleted check.
  return GuardedCall([&] {
    CObjectLock lock(mesh, false);
    if (mesh->IsDeleted()) return;
    CMeshBufferLock buffers(mesh);
    body();
  });
}

// Holds a COM reference for a scope.
template <class T>
struct SHeld {
  T* p = nullptr;
  // Code that hands the object on sets p to nullptr first, so the destructor does not release it.
  ~SHeld() { SafeRelease(&p); }
};

// Sorts the faces of mesh by attribute, dropping unused vertices, with a new
// adjacency generated into generated and sorted into out (which may be the
// same array); the number of attribute ranges, never 0. The vertices keep
// their order, or with D3DXMESHOPT_VERTEXCACHE among flags are numbered in
// the order in which the sorted faces first use them.
DWORD SortByAttribute(ID3DXMesh* mesh, DWORD* generated, DWORD* out, DWORD flags = 0) {
  if (FAILED(mesh->GenerateAdjacency(0.0f, generated))) throw "\nError: GenerateAdjacency() failed.";
  // The adjacency in generated is the input, and out receives it remapped to the sorted faces.
  // Passing one array for both reads and overwrites it.
  if (FAILED(mesh->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | flags, generated, out, nullptr,
                                   nullptr)))
    throw "\nOptimizeInplace() failed";
  DWORD size = 0;
  if (FAILED(mesh->GetAttributeTable(nullptr, &size))) throw "\nError: GetAttributeTable() failed.";
  // A mesh whose table has no entries is refused, so the value returned is never 0.
  if (size == 0) throw "\nError: Mesh with a zero size attributes table.";
  return size;
}

// The attribute sort of mesh with its adjacency and attribute table
// replaced; with separateOutput the adjacency is generated into an array of
// its own before the sort writes the kept one; flags as SortByAttribute's.
void OptimizeWithTable(ID3DXMesh* mesh, DWORD*& adjacency, D3DXATTRIBUTERANGE*& table, DWORD& tableSize,
                       bool separateOutput, DWORD flags = 0) {
  if (!mesh) throw "\nError: No mesh.";
  // The old arrays are freed and the members zeroed first. If a later step throws, they hold null
  // and 0 rather than freed pointers.
  delete[] adjacency;
  adjacency = nullptr;
  delete[] table;
  table = nullptr;
  tableSize = 0;
  // Three entries per face, one neighbour across each edge: 100 faces take 300 DWORDs.
  const size_t entries = 3 * static_cast<size_t>(mesh->GetNumFaces());
  adjacency = new DWORD[entries];
  DWORD size = 0;
  if (separateOutput) {
    std::vector<DWORD> generated(entries);
    size = SortByAttribute(mesh, generated.data(), adjacency, flags);
  } else {
    size = SortByAttribute(mesh, adjacency, adjacency, flags);
  }
  // The first query only gave the size. This call fills the table that was allocated to match it.
  table = new D3DXATTRIBUTERANGE[size];
  if (FAILED(mesh->GetAttributeTable(table, &size))) throw "\nError: GetAttributeTable() failed.";
  tableSize = size;
}

}  // namespace

bool CDXMesh::MyOptimizeInPlace() {
  return Repair(this,
                [&] { OptimizeWithTable(m_pMesh, m_pAdjacency, m_pAttributeTable, m_dwAttributeTableSize, false); });
}

// Unlike Repair, this takes only the buffer lock, not the object lock, and checks for deletion
// after taking it.
bool CDXMesh::MyOptimizeInPlaceOld() {
  return GuardedCall([&] {
    CMeshBufferLock buffers(this);
    if (IsDeleted()) return;
    OptimizeWithTable(m_pMesh, m_pAdjacency, m_pAttributeTable, m_dwAttributeTableSize, true);
  });
}

// The sort rebuilds mesh's own attribute table. The adjacency is a local array that is discarded,
// and this object's members are not touched. Failures throw to the caller.
void CDXMesh::UpdateAttributeTable(ID3DXMesh* mesh) {
  std::vector<DWORD> adjacency(3 * static_cast<size_t>(mesh->GetNumFaces()));
  SortByAttribute(mesh, adjacency.data(), adjacency.data());
}

namespace {

// Replaces mesh by D3DX's cleaned copy, its adjacency renewed in place, when
// D3DX finds it invalid; true when it was replaced.
bool CleanWhenInvalid(ID3DXMesh*& mesh, DWORD* adjacency) {
  if (!mesh) throw "\nError: No mesh.";
  SHeld<ID3DXBuffer> messages;
  // A valid mesh is left as it is, and the message buffer is released by SHeld.
  if (SUCCEEDED(D3DXValidMesh(mesh, adjacency, &messages.p))) return false;
  // Released before messages.p serves again as the output of D3DXCleanMesh.
  SafeRelease(&messages.p);
  SHeld<ID3DXMesh> cleaned;
  // Adjacency is both the input and the output, so the cleaned mesh's adjacency is written over
  // the old array.
  if (FAILED(D3DXCleanMesh(mesh, adjacency, &cleaned.p, adjacency, &messages.p)))
    throw "Error: D3DXCleanMesh() failed.";
  // Returns false when D3DX gave back no mesh or the same one, so nothing is replaced.
  if (!cleaned.p || cleaned.p == mesh) return false;
  SafeRelease(&mesh);
  mesh = cleaned.p;
  cleaned.p = nullptr;
  return true;
}

}  // namespace

// Only a replaced mesh is sorted again. MyOptimizeInPlace then rebuilds the adjacency and table
// under the locks already held.
bool CDXMesh::CleanMesh2() {
  return Repair(this, [&] {
    if (CleanWhenInvalid(m_pMesh, m_pAdjacency) && !MyOptimizeInPlace()) throw "\nMyOptimizeInPlace() failed";
  });
}

// Cleans when the mesh is invalid but does not rebuild the attribute table after a replacement,
// unlike CleanMesh2.
bool CDXMesh::Validate() {
  return Repair(this, [&] { CleanWhenInvalid(m_pMesh, m_pAdjacency); });
}

// Meshes of either index width go through the same passes.
bool CDXMesh::MyCleanMesh(IDirect3DDevice8* device) { return MyCleanMesh32(device); }

bool CDXMesh::MyCleanMesh32(IDirect3DDevice8*) {
  return Repair(this, [&] {
    if (!m_pMesh) throw "\nError: No mesh.";
    // At most 21 cleanings, one for each pass from 0 to 20. Each pass ends early once
    // D3DXValidMesh reports S_OK.
    for (int pass = 0; pass <= 20; ++pass) {
      if (!CleanMesh2()) throw "\nCleanMesh2() failed";
      SHeld<ID3DXBuffer> messages;
      if (D3DXValidMesh(m_pMesh, m_pAdjacency, &messages.p) == 0) return;
    }
    // Still invalid after the last pass: accepted as it is.
  });
}

// Unlike the Repair callers, this runs outside GuardedCall. A failure that cannot be undone from
// the backup is thrown on to the caller.
void CDXMesh::WeldMesh() {
  CObjectLock lock(this, false);
  if (IsDeleted()) return;
  CMeshBufferLock buffers(this);
  if (!m_pMesh) return;
  // The clone is made before anything changes. If cloning fails, backup.p stays null and the catch
  // rethrows.
  SHeld<ID3DXMesh> backup;
  try {
    if (FAILED(m_pMesh->CloneMeshFVF(m_pMesh->GetOptions(), m_pMesh->GetFVF(), DXMeshDevice(), &backup.p)))
      throw "Error: CloneMeshFVF() failed.";
    if (!MyCleanMesh(DXMeshDevice())) throw "Error: MyCleanMesh() failed.";
    D3DXWELDEPSILONS epsilons{};
    // With every epsilon zero, only components that are exactly equal count as matching.
    epsilons.Flags = D3DXWELDEPSILONS_WELDPARTIALMATCHES;
    if (FAILED(D3DXWeldVertices(m_pMesh, &epsilons, m_pAdjacency, m_pAdjacency, nullptr, nullptr)))
      throw "\nError: D3DXWeldVertices() failed.";
    // Cleaned again after the weld, before the table is rebuilt.
    if (!MyCleanMesh(DXMeshDevice())) throw "Error: MyCleanMesh() failed.";
    if (IsSkinned()) {
      // The indexed-blended mesh numbers its vertices in the order in which
      // its faces first use them, and the cleaning put the copies it made
      // after them all: they go where they are first used, as the blended
      // mesh of the saved file numbers them at its load, so that a save of
      // the save is the same file.
      OptimizeWithTable(m_pMesh, m_pAdjacency, m_pAttributeTable, m_dwAttributeTableSize, false,
                        D3DXMESHOPT_VERTEXCACHE);
    } else if (!MyOptimizeInPlace()) {
      throw "\nMyOptimizeInPlace() failed";
    }
    // Normals are recomputed for the welded vertices. A mesh without them is first cloned with a
    // normal added, and that new mesh needs its own table.
    if (m_pMesh->GetFVF() & D3DFVF_NORMAL) {
      if (FAILED(D3DXComputeNormals(m_pMesh, nullptr))) throw "Error: D3DXComputeNormals() failed.";
    } else {
      CloneWithNormals();
      if (!MyOptimizeInPlace()) throw "\nMyOptimizeInPlace() failed";
    }
  } catch (const char* message) {
    DEBUG_TRACE("%s", message);
    // Without a backup there is nothing to go back to, and the message goes on to the caller.
    if (!backup.p) throw;
    // The mesh as it was before the weld, with its own adjacency and
    // attribute table; the failed attempt is released.
    SafeRelease(&m_pMesh);
    m_pMesh = backup.p;
    backup.p = nullptr;
    // A failure while rebuilding the restored mesh's table is only traced.
    if (!MyOptimizeInPlace()) DEBUG_TRACE("\nMyOptimizeInPlace() failed");
  }
}

// m_pMesh is replaced only after the clone and its normals have succeeded. On a throw, SHeld
// releases the clone and the old mesh stays.
void CDXMesh::CloneWithNormals() {
  SHeld<ID3DXMesh> clone;
  if (FAILED(m_pMesh->CloneMeshFVF(m_pMesh->GetOptions(), m_pMesh->GetFVF() | D3DFVF_NORMAL, DXMeshDevice(), &clone.p)))
    throw "Error: CloneMeshFVF() failed.";
  if ((clone.p->GetFVF() & D3DFVF_NORMAL) && FAILED(D3DXComputeNormals(clone.p, nullptr)))
    throw "Error: D3DXComputeNormals() failed.";
  SafeRelease(&m_pMesh);
  m_pMesh = clone.p;
  clone.p = nullptr;
}

namespace {

// Locks the vertex, index and attribute buffers in that order, and unlocks those already locked
// when a later lock fails. Index must match the mesh's index width: 3 indices per face, one DWORD
// attribute per face, and numVertices times stride bytes of vertices.
template <class Index>
void FillMesh(ID3DXMesh* mesh, DWORD numFaces, DWORD numVertices, DWORD stride, const BYTE* vertices,
              const Index* indices, const DWORD* attributes) {
  BYTE* v = nullptr;
  BYTE* i = nullptr;
  DWORD* a = nullptr;
  if (FAILED(mesh->LockVertexBuffer(0, &v))) throw "\nError: LockVertexBuffer() failed.";
  if (FAILED(mesh->LockIndexBuffer(0, &i))) {
    mesh->UnlockVertexBuffer();
    throw "\nError: LockIndexBuffer() failed.";
  }
  if (FAILED(mesh->LockAttributeBuffer(0, &a))) {
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();
    throw "\nError: LockAttributeBuffer() failed.";
  }
  std::memcpy(i, indices, 3 * static_cast<size_t>(numFaces) * sizeof(Index));
  std::memcpy(a, attributes, static_cast<size_t>(numFaces) * sizeof(DWORD));
  std::memcpy(v, vertices, static_cast<size_t>(numVertices) * stride);
  mesh->UnlockAttributeBuffer();
  mesh->UnlockIndexBuffer();
  mesh->UnlockVertexBuffer();
}

}  // namespace

// The new mesh is created and filled before the old one is released. A failure before the swap
// leaves own unchanged, and the table and normals follow the swap.
template <class Index>
static bool Replace(CDXMesh* self, ID3DXMesh*& own, DWORD numFaces, DWORD numVertices, DWORD stride, DWORD options,
                    DWORD fvf, BYTE* vertices, Index* indices, DWORD* attributes, IDirect3DDevice8* device) {
  return Repair(self, [&] {
    SHeld<ID3DXMesh> mesh;
    if (FAILED(D3DXCreateMeshFVF(numFaces, numVertices, options, fvf, device, &mesh.p)))
      throw "\nError: D3DXCreateMeshFVF() failed.";
    FillMesh(mesh.p, numFaces, numVertices, stride, vertices, indices, attributes);
    SafeRelease(&own);
    own = mesh.p;
    mesh.p = nullptr;
    if (!self->MyOptimizeInPlace()) throw "\nMyOptimizeInPlace() failed";
    if ((fvf & D3DFVF_NORMAL) && FAILED(D3DXComputeNormals(own, nullptr))) throw "Error: D3DXComputeNormals() failed.";
  });
}

bool CDXMesh::ReplaceMeshFVF(DWORD numFaces, DWORD numVertices, DWORD vertexStride, DWORD options, DWORD fvf,
                             BYTE* vertices, WORD* indices, DWORD* attributes, IDirect3DDevice8* device) {
  // The 32-bit option is cleared so that the index buffer is as wide as the WORD indices.
  return Replace(this, m_pMesh, numFaces, numVertices, vertexStride, options & ~D3DXMESH_32BIT, fvf, vertices,
                 indices, attributes, device);
}

bool CDXMesh::ReplaceMeshFVF32(DWORD numFaces, DWORD numVertices, DWORD vertexStride, DWORD options, DWORD fvf,
                               BYTE* vertices, DWORD* indices, DWORD* attributes, IDirect3DDevice8* device) {
  // The 32-bit option is set so that the index buffer holds the DWORD indices.
  return Replace(this, m_pMesh, numFaces, numVertices, vertexStride, options | D3DXMESH_32BIT, fvf, vertices,
                 indices, attributes, device);
}

// ---------------------------------------------------------------------------
// Copies of the buffers and the removal of degenerate faces

namespace {

// Calls visit(corners, attribute) for each face of mesh in face order, with
// the attribute and index buffers locked; the indices of either width.
template <class Visit>
void ForEachFace(ID3DXMesh* mesh, Visit&& visit) {
  DWORD* attributes = nullptr;
  BYTE* indices = nullptr;
  if (FAILED(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes))) throw "\nError: LockAttributeBuffer() failed.";
  if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &indices))) {
    mesh->UnlockAttributeBuffer();
    throw "\nError: LockIndexBuffer() failed.";
  }
  // Declared only after both locks have succeeded, so it unlocks exactly those two on every way
  // out.
  struct SUnlock {
    ID3DXMesh* mesh;
    ~SUnlock() {
      mesh->UnlockIndexBuffer();
      mesh->UnlockAttributeBuffer();
    }
  } unlock{mesh};
  // Each corner is widened to a DWORD, so visit sees one form for both widths.
  const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
  const DWORD faces = mesh->GetNumFaces();
  for (DWORD f = 0; f < faces; ++f) {
    DWORD c[3];
    for (DWORD k = 0; k < 3; ++k)
      c[k] =
          wide ? reinterpret_cast<const DWORD*>(indices)[3 * f + k] : reinterpret_cast<const WORD*>(indices)[3 * f + k];
    visit(c, attributes[f]);
  }
}

// The faces whose three corners differ.
template <class Keep>
void ForEachValidFace(ID3DXMesh* mesh, Keep&& keep) {
  ForEachFace(mesh, [&](const DWORD* c, DWORD attribute) {
    // A face with two equal corners, such as (4, 4, 7), is not passed on.
    if (c[0] != c[1] && c[1] != c[2] && c[0] != c[2]) keep(c, attribute);
  });
}

// The index c as an Index; throws when it does not fit.
template <class Index>
Index AsIndex(DWORD c) {
  // Only 16-bit indices are checked: a corner 70000 throws, and 65535 fits.
  if constexpr (sizeof(Index) < sizeof(DWORD))
    if (c > 0xFFFF) throw "\nError: An index does not fit 16 bits.";
  return static_cast<Index>(c);
}

// Runs body under the object lock and the mesh-buffer lock with the outputs
// cleared first; a deleted mesh, or one without faces or vertices, leaves
// them cleared.
template <class Out, class Body>
bool CopyOut(CDXMesh* self, Out*& out, DWORD& count, Body&& body) {
  // The outputs are cleared before the lock is taken, so a deleted or empty mesh leaves them at
  // null and 0.
  out = nullptr;
  count = 0;
  return Repair(self, [&] {
    ID3DXMesh* mesh = self->GetMesh();
    if (!mesh || mesh->GetNumFaces() == 0 || mesh->GetNumVertices() == 0) return;
    body(mesh);
  });
}

}  // namespace

// The vertex array is allocated with new[] and belongs to the caller afterwards.
bool CDXMesh::CopyVerticesArray(BYTE*& vertices, DWORD& count, DWORD& stride) {
  stride = 0;
  return CopyOut(this, vertices, count, [&](ID3DXMesh* mesh) {
    const DWORD numVertices = mesh->GetNumVertices();
    const UINT vertexStride = DecodeFvf(mesh->GetFVF()).stride;
    BYTE* data = nullptr;
    if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data))) throw "\nError: LockVertexBuffer() failed.";
    try {
      vertices = new BYTE[static_cast<size_t>(numVertices) * vertexStride];
    } catch (...) {
      mesh->UnlockVertexBuffer();
      throw;
    }
    std::memcpy(vertices, data, static_cast<size_t>(numVertices) * vertexStride);
    mesh->UnlockVertexBuffer();
    count = numVertices;
    stride = vertexStride;
  });
}

template <class Index>
bool CDXMesh::CreateValidFaces(Index*& indices, DWORD& faceCount) {
  return CopyOut(this, indices, faceCount, [&](ID3DXMesh* mesh) {
    // Room for every face, zero-filled. For 10 faces with 2 degenerate, 30 entries are allocated,
    // the first 24 are filled, faceCount ends at 8, and the last 6 stay 0.
    indices = new Index[3 * static_cast<size_t>(mesh->GetNumFaces())]();
    ForEachValidFace(mesh, [&](const DWORD* c, DWORD) {
      for (DWORD k = 0; k < 3; ++k) indices[3 * static_cast<size_t>(faceCount) + k] = AsIndex<Index>(c[k]);
      ++faceCount;
    });
  });
}

bool CDXMesh::CreateValidFacesArray(WORD*& indices, DWORD& faceCount) { return CreateValidFaces(indices, faceCount); }

bool CDXMesh::CreateValidFacesArray32(DWORD*& indices, DWORD& faceCount) {
  return CreateValidFaces(indices, faceCount);
}

bool CDXMesh::CreateValidAttributesArray(DWORD*& out, DWORD& count) {
  return CopyOut(this, out, count, [&](ID3DXMesh* mesh) {
    // One slot per face. count ends at the number of faces kept, the same test CreateValidFaces
    // uses.
    out = new DWORD[mesh->GetNumFaces()]();
    ForEachValidFace(mesh, [&](const DWORD*, DWORD attribute) { out[count++] = attribute; });
  });
}

// The attributes do not depend on the index width.
bool CDXMesh::CreateValidAttributesArray32(DWORD*& attributes, DWORD& faceCount) {
  return CreateValidAttributesArray(attributes, faceCount);
}

template <class Index>
bool CDXMesh::RemoveInvalidFacesThroughCopies(IDirect3DDevice8* device) {
  Index* faces = nullptr;
  DWORD* attributes = nullptr;
  BYTE* vertices = nullptr;
  // The three arrays are filled by calls that run their own Repair inside this one. They are freed
  // below whatever the outcome.
  const bool removed = Repair(this, [&] {
    if (!m_pMesh) throw "\nError: No mesh.";
    DWORD numFaces = 0, numAttributes = 0, numVertices = 0, stride = 0;
    if (!CreateValidFaces(faces, numFaces)) throw "\nError: CreateValidFacesArray() failed.";
    // Without degenerate faces the mesh stays as it is.
    if (numFaces == m_pMesh->GetNumFaces()) return;
    if (numFaces == 0) throw "\nError: Every face of the mesh is degenerate.";
    // Both arrays come from the same degenerate test, so their counts must agree.
    if (!CreateValidAttributesArray(attributes, numAttributes) || numAttributes != numFaces)
      throw "\nError: CreateValidFacesArray() failed.";
    if (!CopyVerticesArray(vertices, numVertices, stride)) throw "\nError: CopyVerticesArray() failed.";
    const DWORD options = m_pMesh->GetOptions();
    const DWORD fvf = m_pMesh->GetFVF();
    bool replaced = false;
    // The template's index width chooses the 16-bit or 32-bit replacement.
    if constexpr (sizeof(Index) == sizeof(WORD))
      replaced = ReplaceMeshFVF(numFaces, numVertices, stride, options, fvf, vertices, faces, attributes, device);
    else
      replaced = ReplaceMeshFVF32(numFaces, numVertices, stride, options, fvf, vertices, faces, attributes, device);
    if (!replaced) throw "\nError: ReplaceMeshFVF() failed.";
  });
  delete[] faces;
  delete[] attributes;
  delete[] vertices;
  return removed;
}

bool CDXMesh::RemoveInvalidFaces(IDirect3DDevice8* device) { return RemoveInvalidFacesThroughCopies<WORD>(device); }

bool CDXMesh::RemoveInvalidFaces32(IDirect3DDevice8* device) { return RemoveInvalidFacesThroughCopies<DWORD>(device); }

// Collects the kept faces and attributes in one pass into vectors. It builds a mesh with the same
// vertices copied straight from the old vertex buffer, then swaps it in.
template <class Index>
bool CDXMesh::RemoveInvalidFacesFromBuffers(IDirect3DDevice8* device) {
  return Repair(this, [&] {
    if (!m_pMesh) throw "\nError: No mesh.";
    std::vector<Index> faces;
    std::vector<DWORD> attributes;
    ForEachValidFace(m_pMesh, [&](const DWORD* c, DWORD attribute) {
      for (DWORD k = 0; k < 3; ++k) faces.push_back(AsIndex<Index>(c[k]));
      attributes.push_back(attribute);
    });
    const DWORD numFaces = static_cast<DWORD>(attributes.size());
    if (numFaces == m_pMesh->GetNumFaces()) return;
    if (numFaces == 0) throw "\nError: Every face of the mesh is degenerate.";
    const DWORD numVertices = m_pMesh->GetNumVertices();
    // The options follow Index, so the new index buffer's width matches the collected indices.
    const DWORD options = sizeof(Index) == sizeof(WORD) ? m_pMesh->GetOptions() & ~D3DXMESH_32BIT
                                                        : m_pMesh->GetOptions() | D3DXMESH_32BIT;
    SHeld<ID3DXMesh> kept;
    if (FAILED(D3DXCreateMeshFVF(numFaces, numVertices, options, m_pMesh->GetFVF(), device, &kept.p)))
      throw "\nError: D3DXCreateMeshFVF() failed.";
    BYTE* vertices = nullptr;
    // The old vertex buffer stays locked read-only during the fill and is unlocked on both paths
    // before the old mesh is released.
    if (FAILED(m_pMesh->LockVertexBuffer(D3DLOCK_READONLY, &vertices))) throw "\nError: LockVertexBuffer() failed.";
    try {
      FillMesh(kept.p, numFaces, numVertices, DecodeFvf(m_pMesh->GetFVF()).stride, vertices, faces.data(),
               attributes.data());
    } catch (...) {
      m_pMesh->UnlockVertexBuffer();
      throw;
    }
    m_pMesh->UnlockVertexBuffer();
    SafeRelease(&m_pMesh);
    m_pMesh = kept.p;
    kept.p = nullptr;
    if (!MyOptimizeInPlace()) throw "\nMyOptimizeInPlace() failed";
  });
}

bool CDXMesh::RemoveInvalidFacesOld(IDirect3DDevice8* device) { return RemoveInvalidFacesFromBuffers<WORD>(device); }

bool CDXMesh::RemoveInvalidFaces32Old(IDirect3DDevice8* device) { return RemoveInvalidFacesFromBuffers<DWORD>(device); }

// ---------------------------------------------------------------------------
// Densifying

bool CDXMesh::DensifyMesh(DWORD targetVertices, float scale, D3DXVECTOR3* translation) {
  return Repair(this, [&] {
    if (!m_pMesh) throw "\nError: No mesh.";
    const DWORD numVertices = m_pMesh->GetNumVertices();
    const DWORD numFaces = m_pMesh->GetNumFaces();
    // A mesh without vertices, or already at or past the target, stays as it is.
    if (numVertices == 0 || numVertices >= targetVertices) return;
    // Copies are rounded up: 10 vertices with a target of 25 give 3 copies and 30 vertices.
    const DWORD copies = targetVertices / numVertices + (targetVertices % numVertices ? 1 : 0);
    const UINT stride = DecodeFvf(m_pMesh->GetFVF()).stride;
    const unsigned long long allVertices = static_cast<unsigned long long>(copies) * numVertices;
    const unsigned long long allFaces = static_cast<unsigned long long>(copies) * numFaces;
    // What one mesh's buffers can hold.
    if (allVertices * stride > 0x7FFFFFFFull || allFaces * 12 > 0x7FFFFFFFull)
      throw "\nError: The densified mesh would be too large.";
    // 32-bit indices are used once any count reaches 0x10000, the first value beyond 16 bits.
    const bool wide = targetVertices >= 0x10000 || allVertices >= 0x10000 || allFaces >= 0x10000;

    std::vector<BYTE> vertices(static_cast<size_t>(allVertices) * stride);
    std::vector<DWORD> indices(3 * static_cast<size_t>(allFaces));
    std::vector<DWORD> attributes(static_cast<size_t>(allFaces));
    {
      BYTE* from = nullptr;
      if (FAILED(m_pMesh->LockVertexBuffer(D3DLOCK_READONLY, &from))) throw "\nError: LockVertexBuffer() failed.";
      // Every copy starts as the original vertices, byte for byte.
      for (DWORD k = 0; k < copies; ++k)
        std::memcpy(&vertices[static_cast<size_t>(k) * numVertices * stride], from,
                    static_cast<size_t>(numVertices) * stride);
      m_pMesh->UnlockVertexBuffer();
    }
    for (DWORD k = 1; k < copies; ++k) {
      D3DXMATRIX move;
      // Copy k is scaled by scale to the power k, then moved by translation, which is the same for
      // every copy. With scale 0.5, copy 2 gives each position p the value 0.25·p + t.
      const float s = std::pow(scale, static_cast<float>(k));
      if (!std::isfinite(s)) throw "\nError: The scaled copies would not fit the coordinates.";
      D3DXMatrixScaling(&move, s, s, s);
      if (translation) {
        move._41 = translation->x;
        move._42 = translation->y;
        move._43 = translation->z;
      }
      for (DWORD v = 0; v < numVertices; ++v) {
        BYTE* vertex = &vertices[(static_cast<size_t>(k) * numVertices + v) * stride];
        D3DXVECTOR3 p;
        // The position is read from and written back to the first 12 bytes of each vertex.
        std::memcpy(&p, vertex, sizeof p);
        D3DXVec3TransformCoord(&p, &p, &move);
        std::memcpy(vertex, &p, sizeof p);
      }
    }
    {
      size_t at = 0;
      // The first copy's faces are the mesh's faces, in the mesh's own face order.
      ForEachFace(m_pMesh, [&](const DWORD* c, DWORD attribute) {
        for (DWORD k = 0; k < 3; ++k) indices[3 * at + k] = c[k];
        attributes[at++] = attribute;
      });
    }
    const size_t corners = 3 * static_cast<size_t>(numFaces);
    for (DWORD k = 1; k < copies; ++k) {
      // Copy k's corners point into its own vertices. With 10 vertices per copy, corner 3 in copy
      // 2 becomes 23.
      for (size_t i = 0; i < corners; ++i) indices[k * corners + i] = indices[i] + k * numVertices;
      std::copy_n(attributes.begin(), numFaces, attributes.begin() + static_cast<ptrdiff_t>(k) * numFaces);
    }
    IDirect3DDevice8* device = nullptr;
    // GetDevice adds a reference, and SRelease drops it on every way out.
    if (FAILED(m_pMesh->GetDevice(&device))) throw "\nError: GetDevice() failed.";
    struct SRelease {
      IDirect3DDevice8* device;
      ~SRelease() { device->Release(); }
    } releaseDevice{device};
    const DWORD options = m_pMesh->GetOptions();
    const DWORD fvf = m_pMesh->GetFVF();
    const auto count = static_cast<DWORD>(allFaces);
    bool replaced = false;
    if (wide) {
      replaced = ReplaceMeshFVF32(count, static_cast<DWORD>(allVertices), stride, options, fvf, vertices.data(),
                                  indices.data(), attributes.data(), device);
    } else {
      // Narrowing to WORD keeps every value, because this branch runs only when allVertices is
      // below 0x10000.
      std::vector<WORD> narrow(indices.begin(), indices.end());
      replaced = ReplaceMeshFVF(count, static_cast<DWORD>(allVertices), stride, options, fvf, vertices.data(),
                                narrow.data(), attributes.data(), device);
    }
    if (!replaced) throw "\nError: ReplaceMeshFVF() failed.";
  });
}
