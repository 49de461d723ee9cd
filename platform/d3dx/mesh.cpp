/*
 * Implements ID3DXMesh over a Direct3D 8 vertex buffer, a Direct3D 8 index buffer and an in-memory
 * attribute per face, and ID3DXBuffer as a zero-filled byte vector. Create and Allocate make the
 * buffers. CReading read-locks both buffers and hands out a MeshView with DWORD indices, and Write
 * replaces the content, reallocating when the counts change. A clone with the same FVF, options
 * and device shares both buffers; the shared m_sharing token counts the holders, and OwnBuffers
 * copies the buffers out before Write, a writable lock or handing out a buffer. Buffers and
 * attribute arrays replaced while locked wait in retired lists until the last Unlock. Exact
 * adjacency, the all-used flag and the attribute table are cached in Facts and stored only while a
 * Stamp of the buffers has not moved.
 */
#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>

#include "d3d8resources.h"
#include "meshimpl.h"

namespace {

// Largest index a 16-bit index buffer can hold; CountsFit caps the vertex count at it, and Write
// and CloneMeshFVF refuse any index above it unless D3DXMESH_32BIT is set.
constexpr DWORD kMax16BitVertices = 0xFFFF;

// ID3DXBuffer over a zero-filled byte vector sized once at construction; GetBufferSize narrows the
// size to DWORD, which CreateBufferOfSize keeps in range.
class CD3DXBuffer : public TComObject<ID3DXBuffer, &IID_ID3DXBuffer> {
 public:
  explicit CD3DXBuffer(DWORD size) : m_data(size, 0) {}
  void* GetBufferPointer() override { return m_data.data(); }
  DWORD GetBufferSize() override { return static_cast<DWORD>(m_data.size()); }

 private:
  std::vector<BYTE> m_data;
};

// The system-memory flag wins over the managed one, and with neither the default pool is used;
// Allocate calls this once with the vertex-buffer flags and once with the index-buffer flags.
D3DPOOL PoolOf(DWORD options, DWORD systemMem, DWORD managed) {
  if (options & systemMem) return D3DPOOL_SYSTEMMEM;
  if (options & managed) return D3DPOOL_MANAGED;
  return D3DPOOL_DEFAULT;
}

DWORD UsageOf(DWORD options, DWORD writeOnly, DWORD dynamic) {
  return ((options & writeOnly) ? D3DUSAGE_WRITEONLY : 0) | ((options & dynamic) ? D3DUSAGE_DYNAMIC : 0);
}

// Refuses zero counts and any face count whose 32-bit index buffer (faces × 3 corners × 4 bytes)
// would pass 0x7FFFFFFF: 178956970 faces make 2147483640 bytes and pass, one more face does not.
// Without D3DXMESH_32BIT at most 65535 vertices fit.
bool CountsFit(DWORD numFaces, DWORD numVertices, DWORD options) {
  return numFaces > 0 && numVertices > 0 && numFaces <= 0x7FFFFFFF / 12 &&
         ((options & D3DXMESH_32BIT) || numVertices <= kMax16BitVertices);
}

}  // namespace

// Copies one vertex between two FVF layouts field by field; only fields both layouts have are
// written, so a zeroed output keeps zeros in the rest. The first 12 bytes are the xyz position in
// either layout.
void ConvertFvfVertex(const FvfLayout& from, const BYTE* in, const FvfLayout& to, BYTE* out) {
  std::memcpy(out, in, 12);
  // A 16-byte position carries rhw after xyz, so rhw is copied only when both layouts are
  // transformed.
  if (from.positionSize == 16 && to.positionSize == 16) std::memcpy(out + 12, in + 12, 4);  // rhw
  const UINT blends = std::min(from.blendCount, to.blendCount);
  // Blend weights sit where rhw would, so they are copied only between untransformed layouts, at
  // the smaller count of the two; 3 weights into a layout with 1 copy 4 bytes.
  if (from.positionSize != 16 && to.positionSize != 16) std::memcpy(out + 12, in + 12, 4 * blends);
  auto copy = [&](bool both, UINT fromOffset, UINT toOffset, UINT size) {
    if (both) std::memcpy(out + toOffset, in + fromOffset, size);
  };
  copy(from.HasNormal() && to.HasNormal(), from.normal, to.normal, 12);
  copy(from.HasPointSize() && to.HasPointSize(), from.pointSize, to.pointSize, 4);
  copy(from.HasDiffuse() && to.HasDiffuse(), from.diffuse, to.diffuse, 4);
  copy(from.HasSpecular() && to.HasSpecular(), from.specular, to.specular, 4);
  // Texture sets pair by index, and each copies the smaller coordinate size, so a 2D set into a 3D
  // one leaves its third float as the output had it.
  for (UINT i = 0; i < std::min(from.texCount, to.texCount); ++i)
    copy(true, from.texOffset[i], to.texOffset[i], std::min(from.texSize[i], to.texSize[i]));
}

// *out is null before any other check, so every failure leaves it null; a size past what a DWORD
// holds fails as out of memory instead of wrapping.
HRESULT CreateBufferOfSize(size_t bytes, ID3DXBuffer** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (bytes > 0xFFFFFFFF) return E_OUTOFMEMORY;
  return D3DXCreateBuffer(static_cast<DWORD>(bytes), out);
}

HRESULT CopyToBuffer(const void* data, size_t bytes, ID3DXBuffer** out) {
  HRESULT hr = CreateBufferOfSize(bytes, out);
  // With zero bytes nothing is copied, so data may then be null.
  if (SUCCEEDED(hr) && bytes) std::memcpy((*out)->GetBufferPointer(), data, bytes);
  return hr;
}

// A failed allocation comes back as E_OUTOFMEMORY with *buffer null instead of as an exception.
HRESULT D3DXCreateBuffer(DWORD numBytes, ID3DXBuffer** buffer) {
  if (!buffer) return D3DERR_INVALIDCALL;
  try {
    *buffer = new CD3DXBuffer(numBytes);
    return D3D_OK;
  } catch (const std::bad_alloc&) {
    *buffer = nullptr;
    return E_OUTOFMEMORY;
  }
}

// *mesh is written even on failure, when Create has left created null.
HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice8* device,
                          ID3DXMesh** mesh) {
  if (!mesh) return D3DERR_INVALIDCALL;
  CD3DXMesh* created = nullptr;
  HRESULT hr = CD3DXMesh::Create(numFaces, numVertices, options, fvf, device, &created);
  *mesh = created;
  return hr;
}

// *mesh is null before the checks, so it is null on each failure. Options and FVF are stored
// before Allocate because Allocate reads them for the pools, the usage, the stride and the index
// width.
HRESULT CD3DXMesh::Create(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice8* device,
                          CD3DXMesh** mesh) {
  *mesh = nullptr;
  if (!device || !IsMeshFvf(fvf) || !CountsFit(numFaces, numVertices, options)) return D3DERR_INVALIDCALL;
  CD3DXMesh* created = new (std::nothrow) CD3DXMesh();
  if (!created) return E_OUTOFMEMORY;
  created->m_options = options;
  created->m_fvf = fvf;
  HRESULT hr = created->Allocate(device, numFaces, numVertices);
  if (FAILED(hr)) {
    created->Release();
    return hr;
  }
  *mesh = created;
  return D3D_OK;
}

// Makes a mesh of the data's size and layout, then fills it; if the fill fails, the half-made mesh
// is released and the caller never sees it.
HRESULT CD3DXMesh::Create(const MeshData& data, IDirect3DDevice8* device, CD3DXMesh** mesh) {
  HRESULT hr = Create(data.NumFaces(), data.numVertices, data.options, data.layout.fvf, device, mesh);
  if (SUCCEEDED(hr)) hr = (*mesh)->Write(data);
  if (FAILED(hr) && *mesh) {
    (*mesh)->Release();
    *mesh = nullptr;
  }
  return hr;
}

// Null when mesh is not a CD3DXMesh.
CD3DXMesh* CD3DXMesh::From(ID3DXBaseMesh* mesh) { return dynamic_cast<CD3DXMesh*>(mesh); }

// Retired buffers were replaced while still locked, and each still holds the reference the mesh
// had on it.
CD3DXMesh::~CD3DXMesh() {
  for (IUnknown* buffer : m_retiredBuffers) buffer->Release();
  if (m_vertexBuffer) m_vertexBuffer->Release();
  if (m_indexBuffer) m_indexBuffer->Release();
}

// Makes all new buffers first and swaps them in only when every one exists, so a failure leaves
// the mesh as it was. The counts are checked here again because Write and OwnBuffers call this
// without going through Create.
HRESULT CD3DXMesh::Allocate(IDirect3DDevice8* device, DWORD numFaces, DWORD numVertices) {
  if (!CountsFit(numFaces, numVertices, m_options)) return D3DERR_INVALIDCALL;
  const UINT stride = DecodeFvf(m_fvf).stride;
  // Keeps numVertices × stride inside 31 bits; with a 32-byte stride at most 67108863 vertices
  // pass.
  if (numVertices > 0x7FFFFFFF / stride) return D3DERR_INVALIDCALL;
  IDirect3DVertexBuffer8* vb = nullptr;
  IDirect3DIndexBuffer8* ib = nullptr;
  const bool wide = m_options & D3DXMESH_32BIT;
  HRESULT hr = device->CreateVertexBuffer(
      numVertices * stride, UsageOf(m_options, D3DXMESH_VB_WRITEONLY, D3DXMESH_VB_DYNAMIC), m_fvf,
      PoolOf(m_options, D3DXMESH_VB_SYSTEMMEM, D3DXMESH_VB_MANAGED), &vb);
  // Each corner takes 2 bytes, or 4 with D3DXMESH_32BIT: 100 faces make a 600-byte or a 1200-byte
  // index buffer.
  if (SUCCEEDED(hr))
    hr = device->CreateIndexBuffer(numFaces * 3 * (wide ? 4 : 2),
                                   UsageOf(m_options, D3DXMESH_IB_WRITEONLY, D3DXMESH_IB_DYNAMIC),
                                   wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                   PoolOf(m_options, D3DXMESH_IB_SYSTEMMEM, D3DXMESH_IB_MANAGED), &ib);
  // The attributes keep their array while their count stays, so that a
  // lock of it still sees them.
  const bool newAttributes = m_attributes.size() != numFaces;
  MeshArray<DWORD> attributes;
  try {
    if (SUCCEEDED(hr) && newAttributes) attributes = ZeroArray<DWORD>(numFaces);
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  }
  if (FAILED(hr)) {
    if (vb) vb->Release();
    if (ib) ib->Release();
    return hr;
  }
  // A replaced buffer that a caller still has locked stays referenced until Unlock finds no locks
  // left; an unlocked one is released at once.
  auto retire = [this](IUnknown* buffer, bool locked) {
    if (!buffer) return;
    if (locked)
      m_retiredBuffers.push_back(buffer);
    else
      buffer->Release();
  };
  retire(m_vertexBuffer, m_locks[kVertices] > 0);
  retire(m_indexBuffer, m_locks[kIndices] > 0);
  if (newAttributes) {
    if (m_locks[kAttributes]) m_retiredAttributes.push_back(std::move(m_attributes));
    m_attributes = std::move(attributes);
    // The bumped count makes any attribute table cached against the old count stale.
    ++m_attributeChanges;
  }
  m_vertexBuffer = vb;
  m_indexBuffer = ib;
  // The new buffers belong to this mesh alone, so it stops counting as a holder of buffers it
  // shared with clones.
  m_sharing.reset();
  m_numFaces = numFaces;
  m_numVertices = numVertices;
  return D3D_OK;
}

// Holds read-only locks and a reference on both buffers for its whole life, so a buffer replaced
// meanwhile stays valid. Failures are kept in m_result, and the view is set only on success.
CD3DXMesh::CReading::CReading(CD3DXMesh& mesh)
    : m_vertexBuffer(mesh.m_vertexBuffer), m_indexBuffer(mesh.m_indexBuffer) {
  m_vertexBuffer->AddRef();
  m_indexBuffer->AddRef();
  BYTE* vertices = nullptr;
  BYTE* indices = nullptr;
  m_result = m_vertexBuffer->Lock(0, 0, &vertices, D3DLOCK_READONLY);
  if (FAILED(m_result)) {
    vertices = nullptr;
    return;
  }
  m_result = m_indexBuffer->Lock(0, 0, &indices, D3DLOCK_READONLY);
  if (FAILED(m_result)) {
    m_vertexBuffer->Unlock();
    indices = nullptr;
    vertices = nullptr;
    return;
  }
  const DWORD* corners = reinterpret_cast<const DWORD*>(indices);
  // 16-bit indices are widened into m_wide so that each MeshView holds DWORD corners.
  if (!(mesh.m_options & D3DXMESH_32BIT)) {
    try {
      m_wide.resize(3 * static_cast<size_t>(mesh.m_numFaces));
    } catch (const std::bad_alloc&) {
      m_indexBuffer->Unlock();
      m_vertexBuffer->Unlock();
      m_result = E_OUTOFMEMORY;
      return;
    }
    const WORD* narrow = reinterpret_cast<const WORD*>(indices);
    CopyIndices(narrow, m_wide.size(), m_wide.data());
    corners = m_wide.data();
  }
  // The attributes pointer is the mesh's own array, not a copy.
  m_view = {vertices, DecodeFvf(mesh.m_fvf).stride, mesh.m_numVertices, corners, mesh.m_numFaces,
            mesh.m_attributes.data()};
}

// Unlocks only when the constructor finished locking, because each failed path in it has already
// undone its own locks; the references are dropped in every case.
CD3DXMesh::CReading::~CReading() {
  if (SUCCEEDED(m_result)) {
    m_indexBuffer->Unlock();
    m_vertexBuffer->Unlock();
  }
  m_indexBuffer->Release();
  m_vertexBuffer->Release();
}

// Copy-on-write for buffers shared with clones: while another mesh holds the same token, this one
// gets fresh buffers holding a copy of the content. The old buffers get an extra reference here
// because Allocate drops this mesh's hold on them.
HRESULT CD3DXMesh::OwnBuffers() {
  if (!m_sharing || m_sharing.use_count() < 2) return D3D_OK;
  IDirect3DVertexBuffer8* vertices = m_vertexBuffer;
  IDirect3DIndexBuffer8* indices = m_indexBuffer;
  vertices->AddRef();
  indices->AddRef();
  IDirect3DDevice8* device = nullptr;
  HRESULT hr = GetDevice(&device);
  if (SUCCEEDED(hr)) {
    // The counts stay the same, so the attribute array is kept; Allocate also resets m_sharing,
    // which lowers the other holders' count by one.
    hr = Allocate(device, m_numFaces, m_numVertices);
    device->Release();
  }
  BYTE* from[2] = {};
  BYTE* to[2] = {};
  // Vertices are copied before indices; if either copy fails, its code is returned with the new,
  // partly filled buffers already in place.
  if (SUCCEEDED(hr) && SUCCEEDED(hr = vertices->Lock(0, 0, &from[0], D3DLOCK_READONLY))) {
    if (SUCCEEDED(hr = m_vertexBuffer->Lock(0, 0, &to[0], 0))) {
      std::memcpy(to[0], from[0], static_cast<size_t>(m_numVertices) * DecodeFvf(m_fvf).stride);
      m_vertexBuffer->Unlock();
    }
    vertices->Unlock();
  }
  if (SUCCEEDED(hr) && SUCCEEDED(hr = indices->Lock(0, 0, &from[1], D3DLOCK_READONLY))) {
    if (SUCCEEDED(hr = m_indexBuffer->Lock(0, 0, &to[1], 0))) {
      std::memcpy(to[1], from[1], 3 * static_cast<size_t>(m_numFaces) * (m_options & D3DXMESH_32BIT ? 4 : 2));
      m_indexBuffer->Unlock();
    }
    indices->Unlock();
  }
  vertices->Release();
  indices->Release();
  return hr;
}

// Identifies the content by each buffer's resource id and change count. No stamp is taken while
// either buffer is locked, since its content may still be changing, or when either buffer has no
// data record.
bool CD3DXMesh::StampNow(Stamp* stamp) const {
  const CD3D8BufferData* vertices = D3D8BufferData(m_vertexBuffer);
  const CD3D8BufferData* indices = D3D8BufferData(m_indexBuffer);
  if (!vertices || !indices || vertices->OpenLocks() || indices->OpenLocks()) return false;
  *stamp = {vertices->ResourceId(), vertices->Changes(), indices->ResourceId(), indices->Changes()};
  return true;
}

// Keeps a fact written along with the vertices (here whether normals are known) only if the facts
// were current at before and the vertex buffer has changed exactly once since; if before read
// change 7, now must read 8 with the same ids and index count. Otherwise all facts are dropped.
void CD3DXMesh::KeepFacts(const Stamp& before, bool normals) {
  std::lock_guard<std::mutex> lock(m_factsMutex);
  Stamp now, written = before;
  ++written.vertexChanges;
  if (m_factsAt == before && StampNow(&now) && now == written) {
    m_factsAt = now;
    m_facts.normals = normals;
  } else {
    m_facts = Facts();
    m_factsAt = Stamp();
  }
}

// Fills data with copies of the whole content; the indices always come out as DWORDs, even from a
// 16-bit mesh.
HRESULT CD3DXMesh::Read(MeshData* data) {
  data->options = m_options;
  data->layout = DecodeFvf(m_fvf);
  data->numVertices = m_numVertices;
  CReading reading(*this);
  if (FAILED(reading.Result())) return reading.Result();
  const MeshView& view = reading.View();
  try {
    data->vertices.assign(view.vertices, view.vertices + static_cast<size_t>(m_numVertices) * view.stride);
    data->indices.assign(view.indices, view.indices + view.NumCorners());
    data->attributes.assign(m_attributes.begin(), m_attributes.end());
    data->table = m_table;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return D3D_OK;
}

HRESULT CD3DXMesh::Write(const MeshData& data) {
  // Layout and options must be this mesh's own, the indices must hold three per attribute entry,
  // and the vertices exactly numVertices strides.
  if (data.layout.fvf != m_fvf || data.options != m_options || data.indices.size() != 3 * data.attributes.size() ||
      data.vertices.size() != static_cast<size_t>(data.numVertices) * data.layout.stride)
    return D3DERR_INVALIDCALL;
  return Write(Content{data.vertices.data(), data.numVertices, data.indices.data(), data.NumFaces(),
                       data.attributes.data(), &data.table});
}

// Indices are range-checked before anything changes, so a refused write leaves the mesh intact.
HRESULT CD3DXMesh::Write(const Content& content) {
  const size_t corners = 3 * static_cast<size_t>(content.numFaces);
  if (!(m_options & D3DXMESH_32BIT))
    for (size_t i = 0; i < corners; ++i)
      if (content.indices[i] > kMax16BitVertices) return D3DERR_INVALIDCALL;
  // Other counts need new buffers; the same counts reuse the buffers, after they are made this
  // mesh's own so that a clone does not see the write.
  if (content.numFaces != m_numFaces || content.numVertices != m_numVertices) {
    IDirect3DDevice8* device = nullptr;
    HRESULT hr = GetDevice(&device);
    if (FAILED(hr)) return hr;
    hr = Allocate(device, content.numFaces, content.numVertices);
    device->Release();
    if (FAILED(hr)) return hr;
  } else if (HRESULT hr = OwnBuffers(); FAILED(hr)) {
    return hr;
  }
  std::vector<D3DXATTRIBUTERANGE> table;
  try {
    // Copied before any lock is taken, so running out of memory here needs no unlocking.
    table = *content.table;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  BYTE* vertices = nullptr;
  BYTE* indices = nullptr;
  HRESULT hr = m_vertexBuffer->Lock(0, 0, &vertices, 0);
  if (FAILED(hr)) return hr;
  hr = m_indexBuffer->Lock(0, 0, &indices, 0);
  if (FAILED(hr)) {
    m_vertexBuffer->Unlock();
    return hr;
  }
  // The content may point into this mesh's own locked memory, and then the copy is skipped.
  if (vertices != content.vertices)
    std::memcpy(vertices, content.vertices, static_cast<size_t>(content.numVertices) * DecodeFvf(m_fvf).stride);
  if (!(m_options & D3DXMESH_32BIT))
    CopyIndices(content.indices, corners, reinterpret_cast<WORD*>(indices));
  else if (reinterpret_cast<const DWORD*>(indices) != content.indices)
    std::memcpy(indices, content.indices, corners * sizeof(DWORD));
  m_indexBuffer->Unlock();
  m_vertexBuffer->Unlock();
  if (m_attributes.data() != content.attributes)
    std::copy(content.attributes, content.attributes + content.numFaces, m_attributes.begin());
  // Counted even when the attributes are the same, so a table cached against the old count is no
  // longer taken as current.
  ++m_attributeChanges;
  m_table = std::move(table);
  return D3D_OK;
}

HRESULT CD3DXMesh::DrawSubset(DWORD attribId) {
  IDirect3DDevice8* device = nullptr;
  HRESULT hr = GetDevice(&device);
  if (FAILED(hr)) return hr;
  // The runs of faces that carry the id: the table's ranges once sorted.
  std::vector<D3DXATTRIBUTERANGE> runs;
  for (const D3DXATTRIBUTERANGE& range : m_table)
    if (range.AttribId == attribId && range.FaceCount) runs.push_back(range);
  // Without a table, runs are found from the attributes, with consecutive faces of the id joined:
  // attributes 1,1,0,1 and id 1 give a run of 2 at face 0 and a run of 1 at face 3, each spanning
  // all vertices.
  if (m_table.empty())
    for (DWORD f = 0; f < m_numFaces; ++f) {
      if (m_attributes[f] != attribId) continue;
      if (!runs.empty() && runs.back().FaceStart + runs.back().FaceCount == f)
        ++runs.back().FaceCount;
      else
        runs.push_back({attribId, f, 1, 0, m_numVertices});
    }
  const UINT stride = DecodeFvf(m_fvf).stride;
  hr = device->SetVertexShader(m_fvf);
  if (SUCCEEDED(hr)) hr = device->SetStreamSource(0, m_vertexBuffer, stride);
  if (SUCCEEDED(hr)) hr = device->SetIndices(m_indexBuffer, 0);
  // A table with no range for the id draws nothing and returns the result of the state calls.
  for (const D3DXATTRIBUTERANGE& run : runs) {
    if (FAILED(hr)) break;
    // The start index is three corners for each face before the run.
    hr = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, run.VertexStart, run.VertexCount, run.FaceStart * 3,
                                      run.FaceCount);
  }
  device->Release();
  return hr;
}

// The device is the vertex buffer's, and it comes with a reference the caller releases.
HRESULT CD3DXMesh::GetDevice(IDirect3DDevice8** device) { return m_vertexBuffer->GetDevice(device); }

HRESULT CD3DXMesh::CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice8* device, ID3DXMesh** clone) {
  if (!clone) return D3DERR_INVALIDCALL;
  *clone = nullptr;
  if (!device || !IsMeshFvf(fvf)) return D3DERR_INVALIDCALL;
  // Sharing needs the same FVF, the same options and the same device; any other clone gets its
  // content converted into new buffers.
  if (fvf == m_fvf && options == m_options) {
    // The same buffers serve both until either changes (OwnBuffers).
    IDirect3DDevice8* own = nullptr;
    HRESULT hr = GetDevice(&own);
    if (FAILED(hr)) return hr;
    // Only the pointer is compared below, so the reference is dropped at once.
    own->Release();
    if (own == device) {
      CD3DXMesh* created = new (std::nothrow) CD3DXMesh();
      if (!created) return E_OUTOFMEMORY;
      try {
        // Attributes and the table are copied; only the vertex and index buffers are shared.
        created->m_attributes = m_attributes;
        created->m_table = m_table;
        // The token is made on the first share; its use count is the number of meshes holding
        // these buffers, which OwnBuffers tests.
        if (!m_sharing) m_sharing = std::make_shared<const int>(0);
      } catch (const std::bad_alloc&) {
        created->Release();
        return E_OUTOFMEMORY;
      }
      created->m_sharing = m_sharing;
      created->m_options = m_options;
      created->m_fvf = m_fvf;
      created->m_numFaces = m_numFaces;
      created->m_numVertices = m_numVertices;
      created->m_vertexBuffer = m_vertexBuffer;
      created->m_indexBuffer = m_indexBuffer;
      m_vertexBuffer->AddRef();
      m_indexBuffer->AddRef();
      *clone = created;
      return D3D_OK;
    }
  }
  CReading reading(*this);
  if (FAILED(reading.Result())) return reading.Result();
  const MeshView& source = reading.View();
  const size_t corners = source.NumCorners();
  // A 16-bit clone fails before anything is made if any index is above 65535.
  if (!(options & D3DXMESH_32BIT))
    for (size_t i = 0; i < corners; ++i)
      if (source.indices[i] > kMax16BitVertices) return D3DERR_INVALIDCALL;
  CD3DXMesh* created = nullptr;
  HRESULT hr = Create(m_numFaces, m_numVertices, options, fvf, device, &created);
  if (FAILED(hr)) return hr;
  BYTE* vertices = nullptr;
  BYTE* indices = nullptr;
  hr = created->m_vertexBuffer->Lock(0, 0, &vertices, 0);
  if (SUCCEEDED(hr)) {
    hr = created->m_indexBuffer->Lock(0, 0, &indices, 0);
    if (FAILED(hr)) created->m_vertexBuffer->Unlock();
  }
  if (FAILED(hr)) {
    created->Release();
    return hr;
  }
  // The new buffers come zero-filled: components the source lacks stay zero.
  const FvfLayout from = DecodeFvf(m_fvf), to = DecodeFvf(fvf);
  if (fvf == m_fvf) {
    std::memcpy(vertices, source.vertices, static_cast<size_t>(m_numVertices) * from.stride);
  } else {
    for (DWORD v = 0; v < m_numVertices; ++v)
      ConvertFvfVertex(from, source.Vertex(v), to, vertices + static_cast<size_t>(v) * to.stride);
  }
  if (options & D3DXMESH_32BIT)
    std::memcpy(indices, source.indices, corners * sizeof(DWORD));
  else
    CopyIndices(source.indices, corners, reinterpret_cast<WORD*>(indices));
  created->m_indexBuffer->Unlock();
  created->m_vertexBuffer->Unlock();
  // Create gave the clone an attribute array with the same face count, so the copy fits.
  std::copy(m_attributes.begin(), m_attributes.end(), created->m_attributes.begin());
  try {
    created->m_table = m_table;
  } catch (const std::bad_alloc&) {
    created->Release();
    return E_OUTOFMEMORY;
  }
  *clone = created;
  return D3D_OK;
}

HRESULT CD3DXMesh::GetVertexBuffer(IDirect3DVertexBuffer8** buffer) {
  if (!buffer) return D3DERR_INVALIDCALL;
  // Whoever has the buffer may change it.
  if (HRESULT hr = OwnBuffers(); FAILED(hr)) return hr;
  m_vertexBuffer->AddRef();
  *buffer = m_vertexBuffer;
  return D3D_OK;
}

// A caller holding the index buffer may write it, so the buffer is made this mesh's own first, as
// for the vertex buffer.
HRESULT CD3DXMesh::GetIndexBuffer(IDirect3DIndexBuffer8** buffer) {
  if (!buffer) return D3DERR_INVALIDCALL;
  if (HRESULT hr = OwnBuffers(); FAILED(hr)) return hr;
  m_indexBuffer->AddRef();
  *buffer = m_indexBuffer;
  return D3D_OK;
}

// A lock is counted only when it succeeded, so each Unlock pairs with a real lock.
HRESULT CD3DXMesh::Locked(Part part, HRESULT lock) {
  if (SUCCEEDED(lock)) ++m_locks[part];
  return lock;
}

HRESULT CD3DXMesh::Unlock(Part part) {
  // An unlock with no lock of that part open is refused.
  if (m_locks[part] == 0) return D3DERR_INVALIDCALL;
  --m_locks[part];
  // The lock may have been taken on a buffer replaced since; that one is
  // released below, and this Unlock finds the present one unlocked.
  if (part == kVertices) m_vertexBuffer->Unlock();
  if (part == kIndices) m_indexBuffer->Unlock();
  // With no part locked, nothing can still point into the retired buffers or attribute arrays, so
  // all of them are let go.
  if (m_locks[kVertices] + m_locks[kIndices] + m_locks[kAttributes] == 0) {
    for (IUnknown* buffer : m_retiredBuffers) buffer->Release();
    m_retiredBuffers.clear();
    m_retiredAttributes.clear();
  }
  return D3D_OK;
}

HRESULT CD3DXMesh::LockVertexBuffer(DWORD flags, BYTE** data) {
  // A read-only lock may look at shared buffers; a writable lock makes them this mesh's own first.
  if (!(flags & D3DLOCK_READONLY))
    if (HRESULT hr = OwnBuffers(); FAILED(hr)) return hr;
  return Locked(kVertices, m_vertexBuffer->Lock(0, 0, data, flags));
}
HRESULT CD3DXMesh::UnlockVertexBuffer() { return Unlock(kVertices); }
HRESULT CD3DXMesh::LockIndexBuffer(DWORD flags, BYTE** data) {
  if (!(flags & D3DLOCK_READONLY))
    if (HRESULT hr = OwnBuffers(); FAILED(hr)) return hr;
  return Locked(kIndices, m_indexBuffer->Lock(0, 0, data, flags));
}
HRESULT CD3DXMesh::UnlockIndexBuffer() { return Unlock(kIndices); }

// The flags are ignored, and the lock always succeeds and hands out the array itself; Allocate
// moves a replaced array to the retired list while this lock is open.
HRESULT CD3DXMesh::LockAttributeBuffer(DWORD, DWORD** data) {
  if (!data) return D3DERR_INVALIDCALL;
  // Whoever has the attributes may change them.
  ++m_attributeChanges;
  *data = m_attributes.data();
  return Locked(kAttributes, D3D_OK);
}
HRESULT CD3DXMesh::UnlockAttributeBuffer() { return Unlock(kAttributes); }

// With table null, *size receives the entry count; with a table, at most *size entries are copied
// and *size becomes the number copied.
HRESULT CD3DXMesh::GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) {
  if (!size) return D3DERR_INVALIDCALL;
  if (table) {
    // *size is the room in table; never write past it.
    const DWORD count = std::min(*size, static_cast<DWORD>(m_table.size()));
    std::copy(m_table.begin(), m_table.begin() + count, table);
    *size = count;
    return D3D_OK;
  }
  *size = static_cast<DWORD>(m_table.size());
  return D3D_OK;
}

namespace {

// The reading of a mesh whose every index is in range; D3DXERR_INVALIDDATA
// otherwise.
HRESULT CheckedReading(const CD3DXMesh::CReading& reading) {
  if (FAILED(reading.Result())) return reading.Result();
  return reading.View().FirstBadIndex() >= 0 ? D3DXERR_INVALIDDATA : D3D_OK;
}

}  // namespace

// A null pointReps means each vertex stands for itself; any rep at or past the vertex count is
// refused before adjacency is written.
HRESULT CD3DXMesh::ConvertPointRepsToAdjacency(const DWORD* pointReps, DWORD* adjacency) {
  if (!adjacency) return D3DERR_INVALIDCALL;
  CReading reading(*this);
  HRESULT hr = CheckedReading(reading);
  if (FAILED(hr)) return hr;
  try {
    MeshArray<DWORD> reps(m_numVertices);
    if (pointReps) {
      for (DWORD v = 0; v < m_numVertices; ++v) {
        if (pointReps[v] >= m_numVertices) return D3DERR_INVALIDCALL;
        reps[v] = pointReps[v];
      }
    } else {
      std::iota(reps.begin(), reps.end(), DWORD{0});
    }
    const MeshArray<DWORD> result = AdjacencyFromPointReps(reading.View(), reps.data());
    CopyOut(result.data(), result.size(), adjacency);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return D3D_OK;
}

// Both arrays are required, and the adjacency is handed to PointRepsFromAdjacency as given.
HRESULT CD3DXMesh::ConvertAdjacencyToPointReps(const DWORD* adjacency, DWORD* pointReps) {
  if (!adjacency || !pointReps) return D3DERR_INVALIDCALL;
  CReading reading(*this);
  HRESULT hr = CheckedReading(reading);
  if (FAILED(hr)) return hr;
  try {
    const MeshArray<DWORD> result = PointRepsFromAdjacency(reading.View(), adjacency);
    CopyOut(result.data(), result.size(), pointReps);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return D3D_OK;
}

HRESULT CD3DXMesh::GenerateAdjacency(float epsilon, DWORD* adjacency) {
  if (!adjacency || epsilon < 0.0f) return D3DERR_INVALIDCALL;
  // The exact adjacency is a fact of the content, learnt once.
  const bool exact = !(epsilon > 0.0f);
  Stamp at;
  // Only an exact result is cached. at keeps the stamp seen here, so a result computed below is
  // stored only if the content has not changed meanwhile.
  if (exact && WithFacts([&](Facts& facts, const Stamp& now) {
        at = now;
        if (facts.adjacency.empty()) return false;
        CopyOut(facts.adjacency.data(), facts.adjacency.size(), adjacency);
        return true;
      }))
    return D3D_OK;
  MeshArray<DWORD> result;
  bool distinct = false;
  try {
    CReading reading(*this);
    HRESULT hr = CheckedReading(reading);
    if (FAILED(hr)) return hr;
    result = AdjacencyFromPointReps(reading.View(), PointRepsByPosition(reading.View(), epsilon, &distinct).data());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  CopyOut(result.data(), result.size(), adjacency);
  if (exact)
    WithFacts([&](Facts& facts, const Stamp& now) {
      // If the stamp has moved, or another call has already stored an adjacency, the cache is left
      // as it is.
      if (!(now == at) || !facts.adjacency.empty()) return;
      facts.adjacency = std::move(result);
      facts.distinctPoints = distinct;
    });
  return D3D_OK;
}

// Works on a clone with the same FVF, options and device, which starts out sharing this mesh's
// buffers; any write the in-place pass makes first gives the clone buffers of its own, so this
// mesh stays unchanged.
HRESULT CD3DXMesh::Optimize(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                            ID3DXBuffer** vertexRemap, ID3DXMesh** optimized) {
  if (!optimized) return D3DERR_INVALIDCALL;
  *optimized = nullptr;
  IDirect3DDevice8* device = nullptr;
  HRESULT hr = GetDevice(&device);
  if (FAILED(hr)) return hr;
  ID3DXMesh* copy = nullptr;
  hr = CloneMeshFVF(m_options, m_fvf, device, &copy);
  device->Release();
  if (SUCCEEDED(hr)) hr = copy->OptimizeInplace(flags, adjacencyIn, adjacencyOut, faceRemap, vertexRemap);
  if (FAILED(hr)) {
    if (copy) copy->Release();
    return hr;
  }
  *optimized = copy;
  return D3D_OK;
}

HRESULT CD3DXMesh::OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                                   ID3DXBuffer** vertexRemap) {
  // Nulled first, so a failure leaves no buffer behind.
  if (vertexRemap) *vertexRemap = nullptr;
  const DWORD faces = m_numFaces;
  const size_t corners = 3 * static_cast<size_t>(faces);
  // A table is built when ATTRSORT asks for one or when the mesh already has one to keep current.
  const bool withTable = (flags & D3DXMESHOPT_ATTRSORT) || !m_table.empty();
  // New face f is old face faceOrder[f], new vertex v old vertex
  // vertexOrder[v]; both empty while they stay as they are.
  MeshArray<DWORD> faceOrder, vertexOrder, adjacency;
  DWORD numVertices = m_numVertices;
  MeshArray<BYTE> vertices;
  MeshArray<DWORD> indices, attributes;
  std::vector<D3DXATTRIBUTERANGE> table;
  // An adjacency that is the content's own is sound, and its indices are in
  // range; what is known of the content need not be found again.
  Stamp at;
  bool ownAdjacency = false, allUsed = false, knownTable = false;
  // Reads the cached facts once: whether adjacencyIn is the content's own adjacency, whether every
  // vertex is used, and a table still current for the attribute count while the attributes are
  // unlocked.
  WithFacts([&](Facts& facts, const Stamp& now) {
    at = now;
    ownAdjacency = adjacencyOut && adjacencyIn && Same(facts, adjacencyIn, corners);
    allUsed = facts.allUsed;
    if (withTable && facts.tableAt == m_attributeChanges && !m_locks[kAttributes]) {
      table = facts.table;
      knownTable = true;
    }
  });
  try {
    CReading reading(*this);
    // An adjacency matching the stored one came from this content, so the index check is skipped.
    HRESULT hr = ownAdjacency ? reading.Result() : CheckedReading(reading);
    if (FAILED(hr)) return hr;
    const MeshView& data = reading.View();

    // A stable sort keeps faces with the same attribute in their old order: attributes 2,0,2,1
    // give faceOrder 1,3,0,2. Attributes already sorted leave faceOrder empty.
    if ((flags & D3DXMESHOPT_ATTRSORT) && !std::is_sorted(m_attributes.begin(), m_attributes.end())) {
      faceOrder.resize(faces);
      std::iota(faceOrder.begin(), faceOrder.end(), DWORD{0});
      std::stable_sort(faceOrder.begin(), faceOrder.end(),
                       [&](DWORD a, DWORD b) { return m_attributes[a] < m_attributes[b]; });
    }
    auto oldFace = [&](DWORD f) { return faceOrder.empty() ? f : faceOrder[f]; };

    // IGNOREVERTS keeps the vertices as they are, whatever else is asked.
    const bool renumber = !(flags & D3DXMESHOPT_IGNOREVERTS) &&
                          (flags & (D3DXMESHOPT_COMPACT | D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER));
    if (renumber) {
      const bool cache = flags & (D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER);
      // Without the cache flags, and with every vertex known to be used, nothing needs scanning.
      bool all = !cache && allUsed;
      MeshArray<char> used;
      if (!all) used = ZeroArray<char>(m_numVertices);
      if (!cache && !all) {
        // In their own order, vertices all used stay where they are.
        for (size_t c = 0; c < corners; ++c) used[data.indices[c]] = 1;
        all = std::find(used.begin(), used.end(), 0) == used.end();
      }
      if (!all) {
        vertexOrder.reserve(m_numVertices);
        // The cache order numbers vertices by first use along the new face order: faces (2,0,1)
        // and (1,3,2) give 2,0,1,3.
        if (cache) {
          for (DWORD f = 0; f < faces; ++f)
            for (DWORD k = 0; k < 3; ++k) {
              const DWORD v = data.Corner(oldFace(f), k);
              if (!used[v]) vertexOrder.push_back(v);
              used[v] = 1;
            }
        } else {
          for (DWORD v = 0; v < m_numVertices; ++v)
            if (used[v]) vertexOrder.push_back(v);
        }
        // Without COMPACT, the unused vertices follow the used ones, so the count stays the same.
        if (!(flags & D3DXMESHOPT_COMPACT))
          for (DWORD v = 0; v < m_numVertices; ++v)
            if (!used[v]) vertexOrder.push_back(v);
        // With four vertices and vertex 2 unused, COMPACT gives the order 0,1,3 and three
        // vertices.
        numVertices = static_cast<DWORD>(vertexOrder.size());
        // An order that is the identity over all the old vertices is dropped, so nothing moves.
        DWORD kept = 0;
        while (kept < numVertices && vertexOrder[kept] == kept) ++kept;
        if (kept == m_numVertices) vertexOrder = MeshArray<DWORD>();
      }
    }

    // The adjacency follows the faces; it is read before it may be overwritten.
    if (adjacencyOut && !ownAdjacency) {
      DWORD dropped = 0;
      // A caller's adjacency goes through SoundAdjacency against the content before use; the count
      // of dropped entries is not used here.
      adjacency = SoundAdjacency(data, adjacencyIn, &dropped);
    } else if (adjacencyOut && !faceOrder.empty()) {
      // The content's own adjacency is copied only when faces move, so that it can be renumbered
      // below.
      adjacency.assign(adjacencyIn, adjacencyIn + corners);
    }

    if (faceOrder.empty() && vertexOrder.empty()) {
      // The faces and vertices stay where they are: only the table is made.
      if (withTable && !knownTable) table = BuildAttributeTable(data);
      // Renumbering without the cache flags means COMPACT was set, and an order left as it was
      // under COMPACT means every vertex is used.
      allUsed = allUsed || (renumber && !(flags & (D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER)));
    } else {
      MeshArray<DWORD> newVertex;
      if (!vertexOrder.empty()) {
        newVertex.resize(m_numVertices);
        // Old vertices that were compacted away keep this marker, and no kept face refers to them.
        std::fill(newVertex.begin(), newVertex.end(), D3DX_NO_ADJACENT_FACE);
        for (DWORD v = 0; v < numVertices; ++v) newVertex[vertexOrder[v]] = v;
      }
      const UINT stride = data.stride;
      vertices.resize(static_cast<size_t>(numVertices) * stride);
      if (vertexOrder.empty())
        std::memcpy(vertices.data(), data.vertices, vertices.size());
      else
        for (DWORD v = 0; v < numVertices; ++v)
          std::memcpy(vertices.data() + static_cast<size_t>(v) * stride, data.Vertex(vertexOrder[v]), stride);
      indices.resize(corners);
      attributes.resize(faces);
      for (DWORD f = 0; f < faces; ++f) {
        const DWORD old = oldFace(f);
        attributes[f] = m_attributes[old];
        for (DWORD k = 0; k < 3; ++k) {
          const DWORD v = data.Corner(old, k);
          indices[3 * static_cast<size_t>(f) + k] = newVertex.empty() ? v : newVertex[v];
        }
      }
      // Built from the reordered content, so the table's ranges use the new face and vertex
      // numbers.
      if (withTable)
        table = BuildAttributeTable(MeshView{vertices.data(), stride, numVertices, indices.data(), faces, attributes.data()});
      if (adjacencyOut && !faceOrder.empty()) {
        MeshArray<DWORD> newFace(faces);
        // newFace inverts faceOrder because the adjacency entries name old faces: faceOrder
        // 1,3,0,2 gives newFace 2,0,3,1.
        for (DWORD f = 0; f < faces; ++f) newFace[faceOrder[f]] = f;
        MeshArray<DWORD> moved(corners);
        for (DWORD f = 0; f < faces; ++f)
          for (DWORD k = 0; k < 3; ++k) {
            const DWORD g = adjacency[3 * static_cast<size_t>(faceOrder[f]) + k];
            moved[3 * static_cast<size_t>(f) + k] = g == D3DX_NO_ADJACENT_FACE ? g : newFace[g];
          }
        adjacency = std::move(moved);
      }
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  HRESULT hr = D3D_OK;
  // When nothing moved, only the table is stored, and the facts are updated only if the content is
  // still at the stamp read at the start.
  if (faceOrder.empty() && vertexOrder.empty()) {
    m_table = table;
    WithFacts([&](Facts& facts, const Stamp& now) {
      if (!(now == at)) return;
      facts.allUsed = allUsed;
      if (withTable && !m_locks[kAttributes]) {
        facts.table = std::move(table);
        facts.tableAt = m_attributeChanges;
      }
    });
  } else {
    // Write makes the buffers this mesh's own before changing them.
    hr = Write(Content{vertices.data(), numVertices, indices.data(), faces, attributes.data(), &table});
  }
  if (FAILED(hr)) return hr;

  // The content's own adjacency on faces that stay is already there, or is
  // copied as it is.
  if (adjacencyOut && !adjacency.empty())
    CopyOut(adjacency.data(), adjacency.size(), adjacencyOut);
  else if (adjacencyOut && adjacencyOut != adjacencyIn)
    CopyOut(adjacencyIn, corners, adjacencyOut);
  if (faceRemap) {
    win32::PrepareToWrite(faceRemap, faces * sizeof(DWORD));
    // faceRemap gives the old face of each new face, the identity when no face moved.
    for (DWORD f = 0; f < faces; ++f) faceRemap[f] = faceOrder.empty() ? f : faceOrder[f];
  }
  if (vertexRemap) {
    // vertexRemap gives the old vertex of each new vertex, the identity when none moved.
    if (vertexOrder.empty()) {
      vertexOrder.resize(numVertices);
      std::iota(vertexOrder.begin(), vertexOrder.end(), DWORD{0});
    }
    hr = CopyToBuffer(vertexOrder.data(), vertexOrder.size() * sizeof(DWORD), vertexRemap);
  }
  return hr;
}
