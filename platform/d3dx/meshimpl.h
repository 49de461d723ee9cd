// The mesh object. Internal to D3DX.
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>

#include "meshdata.h"

class CD3DXMesh : public TComObject<ID3DXMesh, &IID_ID3DXMesh> {
 public:
  static HRESULT Create(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice8* device,
                        CD3DXMesh** mesh);
  // A new mesh holding data, on device.
  static HRESULT Create(const MeshData& data, IDirect3DDevice8* device, CD3DXMesh** mesh);
  // The mesh object behind an interface of this layer; NULL for others.
  static CD3DXMesh* From(ID3DXBaseMesh* mesh);

  // The content where it lies, to read while this lives: the buffers are
  // held and locked for reading (16-bit indices are read through a widened
  // copy). Result() tells whether the locks were had; the view is empty
  // otherwise.
  class CReading {
   public:
    explicit CReading(CD3DXMesh& mesh);
    ~CReading();
    CReading(const CReading&) = delete;
    CReading& operator=(const CReading&) = delete;
    HRESULT Result() const { return m_result; }
    const MeshView& View() const { return m_view; }

   private:
    IDirect3DVertexBuffer8* m_vertexBuffer = nullptr;
    IDirect3DIndexBuffer8* m_indexBuffer = nullptr;
    MeshArray<DWORD> m_wide;
    MeshView m_view;
    HRESULT m_result;
  };

  // New content from arrays: numVertices vertices of the mesh's format,
  // three indices and an attribute a face, and the attribute table.
  struct Content {
    const BYTE* vertices;
    DWORD numVertices;
    const DWORD* indices;
    DWORD numFaces;
    const DWORD* attributes;
    const std::vector<D3DXATTRIBUTERANGE>* table;
  };

  // The whole content as arrays.
  HRESULT Read(MeshData* data);
  // Replaces the content; the format and options must stay, the counts may
  // change. Memory that a lock of the mesh still points to stays until the
  // last of its locks is released. With other counts the mesh takes new buffers, and buffers handed
  // out before keep their old content.
  HRESULT Write(const MeshData& data);
  HRESULT Write(const Content& content);
  // What is known of the content, learnt by the functions of this layer that
  // compute it, so that they need not compute it again for the same content.
  // The facts hold while the buffers make no change (a lock for writing) nor
  // are replaced, and are neither learnt nor used while a lock is open on
  // them; a function of this layer that writes the vertices without moving a
  // position keeps them (KeepFacts). Facts are per mesh; they are read and
  // learnt under a lock of their own.
  struct Facts {
    MeshArray<DWORD> adjacency;   // GenerateAdjacency(0) of the content; empty when not known
    bool distinctPoints = false;  // with it: no two vertices at one point, no coordinate NaN
    bool valid = false;           // with it: D3DXValidMesh finds nothing wrong with that adjacency
    MeshArray<DWORD> fans;        // with it: CornerFans, when D3DXValidMesh found a second fan; empty otherwise
    bool normals = false;         // the normals are D3DXComputeNormals' without an adjacency
    bool allUsed = false;         // every vertex is a corner of a face
    // The attribute table of the faces in their order, while the attributes
    // have made AttributeChanges() == tableAt changes; tableAt 0: not known.
    std::vector<D3DXATTRIBUTERANGE> table;
    ULONGLONG tableAt = 0;
  };
  // The buffers' state that facts are learnt at.
  struct Stamp {
    ULONGLONG vertexId = 0, vertexChanges = 0, indexId = 0, indexChanges = 0;
    bool operator==(const Stamp&) const = default;
  };
  // Calls use(facts, stamp) under the facts' lock with the facts of the
  // content as it is now: none when the buffers changed since they were
  // learnt, and a scratch set that is not kept while a lock is open. What use
  // learns is kept only when the content is still as it was at stamp; its
  // result is returned.
  template <class Use>
  decltype(auto) WithFacts(Use&& use) {
    std::lock_guard<std::mutex> lock(m_factsMutex);
    Stamp now;
    if (!StampNow(&now)) {
      Facts scratch;
      return use(scratch, now);
    }
    if (!(m_factsAt == now)) {
      m_facts = Facts();
      m_factsAt = now;
    }
    return use(m_facts, now);
  }
  // After this layer wrote the vertices once, moving no position and
  // changing nothing else, since the content was at before: the facts learnt
  // then still hold, and those about the normals are set to normals.
  void KeepFacts(const Stamp& before, bool normals);
  // Whether adjacency (three entries a face) is the one the facts know.
  static bool Same(const Facts& facts, const DWORD* adjacency, size_t corners) {
    return !facts.adjacency.empty() && facts.adjacency.size() == corners &&
           std::equal(facts.adjacency.begin(), facts.adjacency.end(), adjacency);
  }

  // Locks of the attribute buffer and changes of the attributes (Write, new
  // buffers) since the mesh was made, counting from 1.
  ULONGLONG AttributeChanges() const { return m_attributeChanges; }

  // The vertex layout, and the attribute table as it is.
  FvfLayout Layout() const { return DecodeFvf(m_fvf); }
  const std::vector<D3DXATTRIBUTERANGE>& Table() const { return m_table; }
  // Replaces the attribute table alone.
  void SetTable(std::vector<D3DXATTRIBUTERANGE> table) { m_table = std::move(table); }

  HRESULT DrawSubset(DWORD attribId) override;
  DWORD GetNumFaces() override { return m_numFaces; }
  DWORD GetNumVertices() override { return m_numVertices; }
  DWORD GetFVF() override { return m_fvf; }
  DWORD GetOptions() override { return m_options; }
  HRESULT GetDevice(IDirect3DDevice8** device) override;
  HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice8* device, ID3DXMesh** clone) override;
  HRESULT GetVertexBuffer(IDirect3DVertexBuffer8** buffer) override;
  HRESULT GetIndexBuffer(IDirect3DIndexBuffer8** buffer) override;
  HRESULT LockVertexBuffer(DWORD flags, BYTE** data) override;
  HRESULT UnlockVertexBuffer() override;
  HRESULT LockIndexBuffer(DWORD flags, BYTE** data) override;
  HRESULT UnlockIndexBuffer() override;
  HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) override;
  HRESULT ConvertPointRepsToAdjacency(const DWORD* pointReps, DWORD* adjacency) override;
  HRESULT ConvertAdjacencyToPointReps(const DWORD* adjacency, DWORD* pointReps) override;
  HRESULT GenerateAdjacency(float epsilon, DWORD* adjacency) override;
  HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) override;
  HRESULT UnlockAttributeBuffer() override;
  HRESULT Optimize(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                   ID3DXBuffer** vertexRemap, ID3DXMesh** optimized) override;
  HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                          ID3DXBuffer** vertexRemap) override;

 private:
  CD3DXMesh() = default;
  ~CD3DXMesh() override;
  HRESULT Allocate(IDirect3DDevice8* device, DWORD numFaces, DWORD numVertices);
  // Before a change of the buffers: buffers of its own with their content,
  // when they are shared with a copy (see CloneMeshFVF).
  HRESULT OwnBuffers();
  // The buffers' state now; false while a lock is open on one of them.
  bool StampNow(Stamp* stamp) const;
  enum Part { kVertices, kIndices, kAttributes };
  HRESULT Locked(Part part, HRESULT lock);
  HRESULT Unlock(Part part);

  DWORD m_options = 0;
  DWORD m_fvf = 0;
  DWORD m_numFaces = 0;
  DWORD m_numVertices = 0;
  IDirect3DVertexBuffer8* m_vertexBuffer = nullptr;
  IDirect3DIndexBuffer8* m_indexBuffer = nullptr;
  // Held alike by meshes that share their buffers: a copy takes its
  // source's buffers as they are, and whichever is changed first takes
  // buffers of its own.
  std::shared_ptr<const int> m_sharing;
  ULONG m_locks[3] = {};  // Lock…Buffer calls not yet unlocked, per part
  // Buffers and attributes replaced while locked, kept for those locks.
  std::vector<IUnknown*> m_retiredBuffers;
  std::vector<MeshArray<DWORD>> m_retiredAttributes;
  MeshArray<DWORD> m_attributes;
  ULONGLONG m_attributeChanges = 1;
  std::vector<D3DXATTRIBUTERANGE> m_table;
  std::mutex m_factsMutex;
  Facts m_facts;
  Stamp m_factsAt;
};

// A skin mesh over mesh, with numBones bones without influence; it takes the
// caller's reference of mesh, also when it fails.
HRESULT CreateSkinMeshOver(CD3DXMesh* mesh, DWORD numBones, ID3DXSkinMesh** skinMesh);
