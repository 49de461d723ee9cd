// The skin mesh: geometry in a mesh of its own, the bones' influences beside
// it, and the indexed-blended and posed meshes made from them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <set>

#include "meshimpl.h"

namespace {

// Influences a vertex of an indexed-blended mesh can hold: four palette slots
// in the last beta.
constexpr size_t kMaxBlendInfluences = 4;

// One bone's share of one vertex, as VertexInfluences builds it: the bone's number and the sum of
// the non-zero weights that bone gave the vertex.
struct Influence {
  DWORD bone;
  float weight;
};

// Wraps a CD3DXMesh that holds all the geometry and keeps, beside it, each bone's list of vertices
// and weights. Geometry queries and locks go straight to the wrapped mesh, so locking through the
// skin mesh locks the very buffers UpdateSkinnedMesh reads.
class CD3DXSkinMesh : public TComObject<ID3DXSkinMesh, &IID_ID3DXSkinMesh> {
 public:
  // Takes over one reference to mesh, which the destructor releases. m_bones starts as numBones
  // empty bones, so the bone count is fixed from here on.
  CD3DXSkinMesh(CD3DXMesh* mesh, DWORD numBones) : m_mesh(mesh), m_bones(numBones) {}

  DWORD GetNumFaces() override { return m_mesh->GetNumFaces(); }
  DWORD GetNumVertices() override { return m_mesh->GetNumVertices(); }
  DWORD GetFVF() override { return m_mesh->GetFVF(); }
  DWORD GetOptions() override { return m_mesh->GetOptions(); }
  HRESULT GetDevice(IDirect3DDevice8** device) override { return m_mesh->GetDevice(device); }
  HRESULT LockVertexBuffer(DWORD flags, BYTE** data) override { return m_mesh->LockVertexBuffer(flags, data); }
  HRESULT UnlockVertexBuffer() override { return m_mesh->UnlockVertexBuffer(); }
  HRESULT LockIndexBuffer(DWORD flags, BYTE** data) override { return m_mesh->LockIndexBuffer(flags, data); }
  HRESULT UnlockIndexBuffer() override { return m_mesh->UnlockIndexBuffer(); }
  HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) override {
    return m_mesh->LockAttributeBuffer(flags, data);
  }
  HRESULT UnlockAttributeBuffer() override { return m_mesh->UnlockAttributeBuffer(); }
  DWORD GetNumBones() override { return static_cast<DWORD>(m_bones.size()); }

  // Adds a reference for the caller, who must release it; the skin mesh keeps its own.
  HRESULT GetOriginalMesh(ID3DXMesh** mesh) override {
    if (!mesh) return D3DERR_INVALIDCALL;
    m_mesh->AddRef();
    *mesh = m_mesh;
    return D3D_OK;
  }

  // Every vertex and weight is checked before anything changes, so a failing call leaves the bone
  // as it was. A count of zero clears the bone. Repeated vertices, zero weights and negative
  // weights are all accepted; VertexInfluences sums the repeats and drops the zeros.
  HRESULT SetBoneInfluence(DWORD bone, DWORD count, const DWORD* vertices, const float* weights) override {
    if (bone >= m_bones.size() || (count && (!vertices || !weights))) return D3DERR_INVALIDCALL;
    const DWORD numVertices = GetNumVertices();
    for (DWORD i = 0; i < count; ++i)
      if (vertices[i] >= numVertices || !std::isfinite(weights[i])) return D3DERR_INVALIDCALL;
    Bone& b = m_bones[bone];
    b.vertices.assign(vertices, vertices + count);
    b.weights.assign(weights, weights + count);
    return D3D_OK;
  }

  // A bone out of range gives 0 rather than an error.
  DWORD GetNumBoneInfluences(DWORD bone) override {
    return bone < m_bones.size() ? static_cast<DWORD>(m_bones[bone].vertices.size()) : 0;
  }

  // The caller's arrays must hold GetNumBoneInfluences(bone) entries; their size is not checked.
  HRESULT GetBoneInfluence(DWORD bone, DWORD* vertices, float* weights) override {
    if (bone >= m_bones.size() || !vertices || !weights) return D3DERR_INVALIDCALL;
    const Bone& b = m_bones[bone];
    std::copy(b.vertices.begin(), b.vertices.end(), vertices);
    std::copy(b.weights.begin(), b.weights.end(), weights);
    return D3D_OK;
  }

  // Counts distinct bones of non-zero summed weight per vertex, not raw entries: a bone that names
  // a vertex twice counts once.
  HRESULT GetMaxVertexInfluences(DWORD* count) override {
    if (!count) return D3DERR_INVALIDCALL;
    size_t most = 0;
    for (const auto& influences : VertexInfluences()) most = std::max(most, influences.size());
    *count = static_cast<DWORD>(most);
    return D3D_OK;
  }

  // The count for a face is the union of its three corners' bones. For example, corners with bones
  // {0,1}, {1,2} and {2} give 3.
  HRESULT GetMaxFaceInfluences(DWORD* count) override {
    if (!count) return D3DERR_INVALIDCALL;
    MeshData data;
    HRESULT hr = m_mesh->Read(&data);
    if (FAILED(hr)) return hr;
    const auto influences = VertexInfluences();
    size_t most = 0;
    for (DWORD f = 0; f < data.NumFaces(); ++f) most = std::max(most, FaceBones(data, influences, f).size());
    *count = static_cast<DWORD>(most);
    return D3D_OK;
  }

  HRESULT ConvertToIndexedBlendedMesh(DWORD options, const DWORD* adjacencyIn, DWORD paletteSize,
                                      DWORD* adjacencyOut, DWORD* numBoneCombinations,
                                      ID3DXBuffer** boneCombinations, DWORD* faceRemap, ID3DXBuffer** vertexRemap,
                                      ID3DXMesh** mesh) override;

  // The clone keeps the source's FVF, face order and vertex order, so both remaps are the
  // identity. The unnamed float is ignored. The source's 32-bit index flag is ORed into options so
  // that the clone can hold the same indices.
  HRESULT GenerateSkinnedMesh(DWORD options, float, const DWORD* adjacencyIn, DWORD* adjacencyOut,
                              DWORD* faceRemap, ID3DXBuffer** vertexRemap, ID3DXMesh** mesh) override {
    if (!mesh) return D3DERR_INVALIDCALL;
    *mesh = nullptr;
    if (vertexRemap) *vertexRemap = nullptr;
    IDirect3DDevice8* device = nullptr;
    HRESULT hr = m_mesh->GetDevice(&device);
    if (FAILED(hr)) return hr;
    hr = m_mesh->CloneMeshFVF(options | (GetOptions() & D3DXMESH_32BIT), GetFVF(), device, mesh);
    // GetDevice added a reference, so it is given back as soon as the clone exists.
    device->Release();
    if (FAILED(hr)) return hr;
    const DWORD faces = GetNumFaces();
    if (adjacencyOut) {
      // memmove copes with adjacencyIn and adjacencyOut being the same array.
      if (adjacencyIn)
        std::memmove(adjacencyOut, adjacencyIn, sizeof(DWORD) * 3 * faces);
      else
        hr = (*mesh)->GenerateAdjacency(0.0f, adjacencyOut);
    }
    if (faceRemap)
      for (DWORD f = 0; f < faces; ++f) faceRemap[f] = f;
    if (SUCCEEDED(hr) && vertexRemap) {
      std::vector<DWORD> identity(GetNumVertices());
      for (DWORD v = 0; v < identity.size(); ++v) identity[v] = v;
      hr = CopyToBuffer(identity.data(), identity.size() * sizeof(DWORD), vertexRemap);
    }
    // On failure the clone is released and the caller gets null, though adjacencyOut and faceRemap
    // may already have been written.
    if (FAILED(hr)) {
      (*mesh)->Release();
      *mesh = nullptr;
    }
    return hr;
  }

  HRESULT UpdateSkinnedMesh(const D3DXMATRIX* boneTransforms, const D3DXMATRIX* boneInverses,
                            ID3DXMesh* mesh) override;

 private:
  // vertices and weights always have the same length, since SetBoneInfluence assigns both from one
  // count.
  struct Bone {
    std::vector<DWORD> vertices;
    std::vector<float> weights;
  };

  // Private, so code outside the class cannot delete the object. It releases the mesh reference
  // taken over in the constructor.
  ~CD3DXSkinMesh() override { m_mesh->Release(); }

  // The bones of non-zero weight on each vertex, heaviest first (ties by bone
  // number), each bone once: the weights that a bone names a vertex with
  // more than once are added, as the blending would add them.
  std::vector<std::vector<Influence>> VertexInfluences() const {
    // One list per vertex. Bones are visited in increasing order, so each list is first built in
    // bone order. For example, bone 2 naming vertex 5 with 0.3 and then 0.2 leaves one entry of
    // 0.5.
    std::vector<std::vector<Influence>> out(m_mesh->GetNumVertices());
    for (DWORD b = 0; b < m_bones.size(); ++b) {
      for (size_t i = 0; i < m_bones[b].vertices.size(); ++i) {
        if (m_bones[b].weights[i] == 0.0f) continue;
        auto& list = out[m_bones[b].vertices[i]];
        // The bones come in order: a bone named again is the last one listed.
        if (!list.empty() && list.back().bone == b)
          list.back().weight += m_bones[b].weights[i];
        else
          list.push_back({b, m_bones[b].weights[i]});
      }
    }
    // Weights that summed to zero, such as 0.5 and -0.5, are removed here.
    for (auto& influences : out)
      std::erase_if(influences, [](const Influence& influence) { return influence.weight == 0.0f; });
    // A stable sort keeps equal weights in bone order, as the original bone-order build left them.
    for (auto& influences : out)
      std::stable_sort(influences.begin(), influences.end(),
                       [](const Influence& a, const Influence& b) { return a.weight > b.weight; });
    return out;
  }

  // perVertex limits each corner to its heaviest bones; the default takes them all. The std::set
  // yields distinct bones in increasing order, and palettes are filled in that order.
  static std::set<DWORD> FaceBones(const MeshData& data, const std::vector<std::vector<Influence>>& influences,
                                   DWORD face, size_t perVertex = SIZE_MAX) {
    std::set<DWORD> bones;
    for (DWORD k = 0; k < 3; ++k) {
      const auto& list = influences[data.Corner(face, k)];
      for (size_t i = 0; i < std::min(perVertex, list.size()); ++i) bones.insert(list[i].bone);
    }
    return bones;
  }

  CD3DXMesh* m_mesh;
  std::vector<Bone> m_bones;
};

// adjacencyIn is ignored; adjacencyOut is regenerated from the new mesh instead. *mesh, the
// buffers and the count stay null or zero until everything has succeeded.
HRESULT CD3DXSkinMesh::ConvertToIndexedBlendedMesh(DWORD options, const DWORD*, DWORD paletteSize,
                                                   DWORD* adjacencyOut, DWORD* numBoneCombinations,
                                                   ID3DXBuffer** boneCombinations, DWORD* faceRemap,
                                                   ID3DXBuffer** vertexRemap, ID3DXMesh** mesh) {
  if (!mesh || !numBoneCombinations || !boneCombinations || paletteSize == 0) return D3DERR_INVALIDCALL;
  *mesh = nullptr;
  // The optimisation flags are accepted; the faces stay grouped by
  // combination whatever they ask.
  options &= ~static_cast<DWORD>(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE |
                                 D3DXMESHOPT_STRIPREORDER | D3DXMESHOPT_IGNOREVERTS);
  *boneCombinations = nullptr;
  *numBoneCombinations = 0;
  if (vertexRemap) *vertexRemap = nullptr;
  try {
    MeshData source;
    HRESULT hr = m_mesh->Read(&source);
    if (FAILED(hr)) return hr;
    auto influences = VertexInfluences();
    size_t mostPerVertex = 1;
    for (auto& list : influences) {
      // Only the four heaviest bones are kept, and they are scaled to the vertex's original total
      // weight. For example, weights 0.4, 0.3, 0.1, 0.1 and 0.1 give kept = 0.9 and all = 1.0, so
      // the four kept weights become 0.444, 0.333, 0.111 and 0.111.
      if (list.size() > kMaxBlendInfluences) {
        float all = 0.0f, kept = 0.0f;
        for (size_t i = 0; i < list.size(); ++i) (i < kMaxBlendInfluences ? kept : all) += list[i].weight;
        all += kept;
        list.resize(kMaxBlendInfluences);
        // Kept weights that sum to zero are left unscaled, avoiding a division by zero.
        if (kept != 0.0f)
          for (auto& influence : list) influence.weight *= all / kept;
      }
      // Starting from 1 makes betas at least 1, so the index DWORD always has a place.
      mostPerVertex = std::max(mostPerVertex, list.size());
      // The slots take a vertex's bones by their numbers, whatever their
      // weights: the last weight is stored as one less the others, which
      // need not give back the weight it was to the last bit, and a weight
      // that moved past another would change the order of the slots, and so
      // the weights stored, at each save of a save.
      std::sort(list.begin(), list.end(), [](const Influence& a, const Influence& b) { return a.bone < b.bone; });
    }

    // Faces into combinations: per attribute id in increasing order, each
    // face into the first combination of its attribute whose palette can
    // take its bones.
    const DWORD numFaces = source.NumFaces();
    std::vector<DWORD> order(numFaces);
    for (DWORD f = 0; f < numFaces; ++f) order[f] = f;
    // A stable sort by attribute, so the faces of one attribute keep their original order.
    std::stable_sort(order.begin(), order.end(),
                     [&](DWORD a, DWORD b) { return source.attributes[a] < source.attributes[b]; });
    struct Combination {
      DWORD attribId;
      std::vector<DWORD> bones;  // palette slot → bone
      std::vector<DWORD> faces;
    };
    std::vector<Combination> combinations;
    // The index of the first combination of the current attribute. The search starts there, so no
    // combination ever mixes attributes.
    size_t firstOfAttribute = 0;
    for (DWORD f : order) {
      const DWORD attribId = source.attributes[f];
      if (combinations.size() == firstOfAttribute || combinations.back().attribId != attribId)
        firstOfAttribute = combinations.size();
      const std::set<DWORD> bones = FaceBones(source, influences, f);
      // A face with more distinct bones than the palette can take cannot be placed anywhere.
      // Nothing has been created yet, so the failure leaves no output behind.
      if (bones.size() > paletteSize) return D3DXERR_TOOMANYINFLUENCES;
      Combination* home = nullptr;
      // First fit. For example, with paletteSize 4, a combination holding {0,1,2} takes a face of
      // bones {2,3}, because it adds one bone and 3 + 1 ≤ 4.
      for (size_t c = firstOfAttribute; c < combinations.size() && !home; ++c) {
        size_t added = 0;
        for (DWORD b : bones)
          if (std::find(combinations[c].bones.begin(), combinations[c].bones.end(), b) ==
              combinations[c].bones.end())
            ++added;
        if (combinations[c].bones.size() + added <= paletteSize) home = &combinations[c];
      }
      if (!home) home = &combinations.emplace_back(Combination{attribId, {}, {}});
      for (DWORD b : bones)
        if (std::find(home->bones.begin(), home->bones.end(), b) == home->bones.end()) home->bones.push_back(b);
      // A face no bone moves still needs one bone for its vertices.
      if (home->bones.empty() && !m_bones.empty()) home->bones.push_back(0);
      home->faces.push_back(f);
    }

    // The new vertices: per combination a copy of each vertex it uses.
    const DWORD betas = static_cast<DWORD>(mostPerVertex);
    // The position is replaced by XYZB1 to XYZB4 (these constants step by two) with the last beta
    // as UBYTE4. For example, betas 3 gives two weight floats and then the DWORD of four slot
    // bytes.
    const DWORD fvf = (source.layout.fvf & ~static_cast<DWORD>(D3DFVF_POSITION_MASK | D3DFVF_LASTBETA_UBYTE4)) |
                      static_cast<DWORD>(D3DFVF_XYZB1 + 2 * (betas - 1)) | D3DFVF_LASTBETA_UBYTE4;
    MeshData blended;
    blended.layout = DecodeFvf(fvf);
    std::vector<DWORD> oldOfNew;
    std::vector<DWORD> oldOfNewFace;
    // newOfOld is per combination, so a vertex used by two combinations is copied once for each,
    // because its slots index different palettes. New faces are numbered in combination order, and
    // each face's attribute becomes its combination's number.
    for (DWORD c = 0; c < combinations.size(); ++c) {
      const Combination& combination = combinations[c];
      std::map<DWORD, DWORD> newOfOld;
      for (DWORD f : combination.faces) {
        for (DWORD k = 0; k < 3; ++k) {
          const DWORD old = source.Corner(f, k);
          auto [at, added] = newOfOld.emplace(old, static_cast<DWORD>(oldOfNew.size()));
          if (added) oldOfNew.push_back(old);
          blended.indices.push_back(at->second);
        }
        blended.attributes.push_back(c);
        oldOfNewFace.push_back(f);
      }
    }
    blended.numVertices = static_cast<DWORD>(oldOfNew.size());
    // Indices become 32-bit if the source used them or if the copies exceed 0xFFFF vertices.
    blended.options = (options & ~static_cast<DWORD>(D3DXMESH_32BIT)) |
                      ((source.options & D3DXMESH_32BIT) || blended.numVertices > 0xFFFF ? D3DXMESH_32BIT : 0);
    blended.vertices.assign(static_cast<size_t>(blended.numVertices) * blended.layout.stride, 0);
    const FvfLayout& from = source.layout;
    const FvfLayout& to = blended.layout;
    // A copied vertex is shared by several faces of its combination, so it is written only once.
    std::vector<bool> done(blended.numVertices, false);
    for (DWORD face = 0; face < blended.NumFaces(); ++face) {
      const DWORD combination = blended.attributes[face];
      for (DWORD k = 0; k < 3; ++k) {
        const DWORD v = blended.Corner(face, k);
        if (done[v]) continue;
        done[v] = true;
        const DWORD old = oldOfNew[v];
        const BYTE* in = source.Vertex(old);
        BYTE* out = blended.Vertex(v);
        std::memcpy(out, in, 12);
        // Everything after the source position block is copied after the larger blended position
        // block, keeping the rest of the vertex format intact.
        const UINT tail = from.stride - from.positionSize;
        std::memcpy(out + to.positionSize, in + from.positionSize, tail);
        const auto& palette = combinations[combination].bones;
        // Each bone is found in its palette, because the palette took every bone of every face in
        // the combination and these lists were already cut to four.
        BYTE slots[4] = {0, 0, 0, 0};
        const auto& list = influences[old];
        for (size_t i = 0; i < list.size(); ++i)
          slots[i] = static_cast<BYTE>(std::find(palette.begin(), palette.end(), list[i].bone) - palette.begin());
        // The slots past its bones repeat its first: the weight left over
        // (the last is one less the others, which need not add up to one)
        // goes to its first bone, and a reader tells them from its bones,
        // none of which is named twice.
        for (size_t i = std::max<size_t>(list.size(), 1); i < 4; ++i) slots[i] = slots[0];
        // Only betas − 1 weights are stored, with zeros for a vertex of fewer bones; the last
        // bone's weight is implied by the others.
        for (DWORD i = 0; i + 1 < betas; ++i) {
          const float w = i < list.size() ? list[i].weight : 0.0f;
          std::memcpy(out + 12 + 4 * i, &w, 4);
        }
        std::memcpy(out + 12 + 4 * (betas - 1), slots, 4);
      }
    }
    blended.table = BuildAttributeTable(blended);

    IDirect3DDevice8* device = nullptr;
    hr = m_mesh->GetDevice(&device);
    if (FAILED(hr)) return hr;
    CD3DXMesh* created = nullptr;
    hr = CD3DXMesh::Create(blended, device, &created);
    device->Release();
    if (FAILED(hr)) return hr;

    // The records, then each record's palette.
    const size_t records = combinations.size() * sizeof(D3DXBONECOMBINATION);
    ID3DXBuffer* buffer = nullptr;
    // The buffer holds all the records, followed by paletteSize DWORDs per record. Each record's
    // BoneId points into the same buffer, so it lives exactly as long as the buffer.
    hr = CreateBufferOfSize(records + combinations.size() * paletteSize * sizeof(DWORD), &buffer);
    if (SUCCEEDED(hr) && vertexRemap)
      hr = CopyToBuffer(oldOfNew.data(), oldOfNew.size() * sizeof(DWORD), vertexRemap);
    if (SUCCEEDED(hr) && adjacencyOut) hr = created->GenerateAdjacency(0.0f, adjacencyOut);
    // Everything made so far is released, so a failure hands nothing back.
    if (FAILED(hr)) {
      if (buffer) buffer->Release();
      if (vertexRemap && *vertexRemap) (*vertexRemap)->Release(), *vertexRemap = nullptr;
      created->Release();
      return hr;
    }
    BYTE* bytes = static_cast<BYTE*>(buffer->GetBufferPointer());
    auto* table = reinterpret_cast<D3DXBONECOMBINATION*>(bytes);
    auto* ids = reinterpret_cast<DWORD*>(bytes + records);
    for (size_t c = 0; c < combinations.size(); ++c) {
      const D3DXATTRIBUTERANGE& range = blended.table[c];
      table[c] = {combinations[c].attribId, range.FaceStart, range.FaceCount, range.VertexStart, range.VertexCount,
                  ids + c * paletteSize};
      // Palette slots past the combination's bones are marked D3DX_UNUSED_BONE.
      for (DWORD s = 0; s < paletteSize; ++s)
        table[c].BoneId[s] = s < combinations[c].bones.size() ? combinations[c].bones[s] : D3DX_UNUSED_BONE;
    }
    // Maps each new face to the source face it was copied from.
    if (faceRemap) std::copy(oldOfNewFace.begin(), oldOfNewFace.end(), faceRemap);
    *numBoneCombinations = static_cast<DWORD>(combinations.size());
    *boneCombinations = buffer;
    *mesh = created;
    return D3D_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Each moved vertex becomes the sum of weight × the bone transform of its source position. Normals
// use the transpose of boneInverses[b] when it is given and the bone's own transform otherwise,
// and are then normalized. The weights are used exactly as given, with no normalization.
// boneTransforms must hold one matrix per bone.
HRESULT CD3DXSkinMesh::UpdateSkinnedMesh(const D3DXMATRIX* boneTransforms, const D3DXMATRIX* boneInverses,
                                         ID3DXMesh* mesh) {
  if (!boneTransforms || !mesh) return D3DERR_INVALIDCALL;
  const DWORD numVertices = GetNumVertices();
  // The same vertex count and FVF guarantee the same stride, so one offset serves both buffers.
  if (mesh->GetNumVertices() != numVertices || mesh->GetFVF() != GetFVF()) return D3DERR_INVALIDCALL;
  const FvfLayout layout = DecodeFvf(GetFVF());
  BYTE* in = nullptr;
  HRESULT hr = m_mesh->LockVertexBuffer(D3DLOCK_READONLY, &in);
  if (FAILED(hr)) return hr;
  BYTE* out = nullptr;
  hr = mesh->LockVertexBuffer(0, &out);
  if (FAILED(hr)) {
    m_mesh->UnlockVertexBuffer();
    return hr;
  }
  std::vector<D3DXVECTOR3> positions(numVertices), normals(numVertices);
  std::vector<bool> moved(numVertices, false);
  for (DWORD b = 0; b < m_bones.size(); ++b) {
    const D3DXMATRIX& m = boneTransforms[b];
    D3DXMATRIX normalMatrix = m;
    // The inverse's transpose carries normals through a transform that scales unevenly.
    if (boneInverses) D3DXMatrixTranspose(&normalMatrix, &boneInverses[b]);
    for (size_t i = 0; i < m_bones[b].vertices.size(); ++i) {
      const DWORD v = m_bones[b].vertices[i];
      const float w = m_bones[b].weights[i];
      const BYTE* vertex = in + static_cast<size_t>(v) * layout.stride;
      D3DXVECTOR3 p, n;
      std::memcpy(&p, vertex, 12);
      D3DXVECTOR3 q;
      // TransformCoord divides by the resulting w.
      D3DXVec3TransformCoord(&q, &p, &m);
      positions[v] += q * w;
      if (layout.HasNormal()) {
        std::memcpy(&n, vertex + layout.normal, 12);
        D3DXVec3TransformNormal(&q, &n, &normalMatrix);
        normals[v] += q * w;
      }
      moved[v] = true;
    }
  }
  // All reading finished in the loop above, so writing here is sound even when both locks return
  // the same memory.
  for (DWORD v = 0; v < numVertices; ++v) {
    BYTE* target = out + static_cast<size_t>(v) * layout.stride;
    const BYTE* vertex = in + static_cast<size_t>(v) * layout.stride;
    // When both locks give the same memory, the copy is skipped.
    if (target != vertex) std::memcpy(target, vertex, layout.stride);
    // A vertex that no bone names keeps its source data unchanged.
    if (!moved[v]) continue;
    std::memcpy(target, &positions[v], 12);
    if (layout.HasNormal()) {
      D3DXVECTOR3 n;
      D3DXVec3Normalize(&n, &normals[v]);
      std::memcpy(target + layout.normal, &n, 12);
    }
  }
  // Both buffers are unlocked, the target first, then the source.
  mesh->UnlockVertexBuffer();
  m_mesh->UnlockVertexBuffer();
  return D3D_OK;
}

}  // namespace

// Takes over the caller's reference to mesh. The skin mesh keeps it on success, and it is released
// here if the allocation fails. skinMesh must not be null.
HRESULT CreateSkinMeshOver(CD3DXMesh* mesh, DWORD numBones, ID3DXSkinMesh** skinMesh) {
  *skinMesh = nullptr;
  try {
    *skinMesh = new CD3DXSkinMesh(mesh, numBones);
    return D3D_OK;
  } catch (const std::bad_alloc&) {
    mesh->Release();
    return E_OUTOFMEMORY;
  }
}

// Creates a plain mesh and then wraps it. If the wrapping fails, CreateSkinMeshOver releases the
// new mesh, so nothing leaks.
HRESULT D3DXCreateSkinMeshFVF(DWORD numFaces, DWORD numVertices, DWORD numBones, DWORD options, DWORD fvf,
                              IDirect3DDevice8* device, ID3DXSkinMesh** skinMesh) {
  if (!skinMesh) return D3DERR_INVALIDCALL;
  *skinMesh = nullptr;
  CD3DXMesh* mesh = nullptr;
  HRESULT hr = CD3DXMesh::Create(numFaces, numVertices, options, fvf, device, &mesh);
  if (FAILED(hr)) return hr;
  return CreateSkinMeshOver(mesh, numBones, skinMesh);
}
