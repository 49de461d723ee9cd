// Direct3D meshes to and from the records of the 3DS chunk toolkit. 3DS keeps
// y and z in the other order, and its faces turn the other way; texture v
// runs the other way too. A 3DS transparency t is the Direct3D alpha 1 - t.
#include <appfiles.h>
#include <appoptions.h>
#include <dx_thread.h>
#include <materialpresets.h>
#include <tds.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "dxcrackfvf.h"
#include "dxmesh.h"
#include "dxmesh_internal.h"
#include "dxtexturemanager.h"
#include "failureguard.h"
#include "material.h"
#include "meshparts.h"
#include "objectlock.h"
#include "texturefile.h"

namespace {

const char kToolkitFailed[] = "\nError: d3d function failed";

// The vertex format of an imported mesh and of the export's working mesh:
// position, normal and one pair of texture coordinates (D3DVERTEX).
constexpr DWORD kVertexFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// After every toolkit call: a recorded error ends the export.
void CheckToolkit() {
  // The export goes on past a recorded error when the toolkit is set to ignore errors; otherwise
  // the pending error becomes the thrown text above.
  if (tdsErrorPending() && !tdsIgnoreErrors()) throw kToolkitFailed;
}

// Out-of-range values are clamped, so 1.3 gives 1 and -0.2 gives 0; a NaN fails the first test and
// gives 0.
float Clamp01(float value) { return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f; }

// The counts of a record, never past its arrays.
DWORD VertexCountOf(const tdsMesh& mesh) {
  // A record's stated count is believed only up to its stored array: a record claiming 10 vertices
  // with 8 stored gives 8, so no loop below reads past the vector.
  return static_cast<DWORD>(std::min<size_t>(mesh.vertexCount, mesh.vertices.size()));
}
DWORD FaceCountOf(const tdsMesh& mesh) { return static_cast<DWORD>(std::min<size_t>(mesh.faceCount, mesh.faces.size())); }
DWORD GroupCountOf(const tdsMesh& mesh) {
  return static_cast<DWORD>(std::min<size_t>(mesh.materialGroupCount, mesh.materialGroups.size()));
}

// Any two corners naming the same vertex make the face degenerate, e.g. (4, 7, 4); both the face
// copy and the attribute copy skip these faces, so their arrays stay aligned face by face.
bool Degenerate(const tdsFace& face) { return face.a == face.b || face.c == face.a || face.c == face.b; }

D3DCOLORVALUE ColorOf(const tdsColor& color, float alpha) { return {color.r, color.g, color.b, alpha}; }
// Alpha is dropped on the way back, as the file keeps transparency apart from the colours.
tdsColor ColorOf(const D3DCOLORVALUE& color) { return {Clamp01(color.r), Clamp01(color.g), Clamp01(color.b)}; }

// The Direct3D material of a file's material: alpha 1 - transparency,
// power 35 x shininess, no emissive colour.
D3DMATERIAL8 MaterialOf(const tdsMaterial& source) {
  // Transparency 0.25 gives alpha 0.75 for all three colours; a transparency outside 0..1 is
  // clamped first.
  const float alpha = Clamp01(1.0f - source.transparency);
  D3DMATERIAL8 m;
  m.Diffuse = ColorOf(source.diffuse, alpha);
  m.Ambient = ColorOf(source.ambient, alpha);
  m.Specular = ColorOf(source.specular, alpha);
  m.Emissive = {0, 0, 0, 0};
  // Shininess 0.5 gives power 17.5; the export divides by the same 35, so a material comes back
  // with its power.
  m.Power = source.shininess * 35.0f;
  return m;
}

// The name a record of the database is given: its own, cut to the field,
// when no other object of the database holds it; otherwise prefix made
// unique.
CString FreeObjectName(tdsDatabase* db, const char* name, const char* prefix, int length) {
  const auto taken = [&](const CString& candidate) {
    return tdsFirstObjectNamed(db, static_cast<const char*>(candidate)) != nullptr;
  };
  // A null name starts as empty, which the loop below always replaces; e.g. "Teapot01_long" cut to
  // 10 gives "Teapot01_l".
  CString candidate = CString(name ? name : "").Left(length);
  // The prefix is made unique and then cut again, so the loop repeats while the cut name is still
  // taken by another object of the database.
  while (candidate.IsEmpty() || taken(candidate)) {
    candidate = prefix;
    SetUniqueName(candidate);
    candidate = candidate.Left(length);
  }
  return candidate;
}

// Holds a toolkit record for a scope.
template <class Record, void (*Release)(Record**)>
struct SRecord {
  Record* p = nullptr;
  ~SRecord() {
    // Release is given the address of the held pointer, the form the toolkit's release functions
    // take.
    if (p) Release(&p);
  }
};

// Whether two materials are written alike: colours as bytes, percentages
// whole, and the texture's name. The first goes through a database of its
// own to be kept as a file keeps it; the second was read from one.
bool WrittenAlike(const tdsMaterial& material, const tdsMaterial& stored) {
  tdsDatabase* scratch = nullptr;
  tdsInitDatabase(&scratch);
  tdsCreateDatabase(scratch, TDS_MESH_FILE);
  tdsPutMaterial(scratch, const_cast<tdsMaterial*>(&material));
  SRecord<tdsMaterial, tdsReleaseMaterial> kept;
  // Index 0 is the one material just put into the scratch database.
  tdsGetMaterialByIndex(scratch, 0, &kept.p);
  // The scratch database is released before the error check, so a thrown error does not leave it
  // held; the read-back copy lives in kept until the return.
  tdsReleaseDatabase(&scratch);
  CheckToolkit();
  const tdsMaterial& a = *kept.p;
  // The texture is compared by name only, so two materials differing just in texture settings
  // other than the name count as alike.
  return a.ambient == stored.ambient && a.diffuse == stored.diffuse && a.specular == stored.specular &&
         a.shininess == stored.shininess && a.transparency == stored.transparency &&
         tdsNameOf(a.texture.name) == tdsNameOf(stored.texture.name);
}

// A material of that name, written unlike this one, is already in the
// database: this one must take another name, or it would replace the other.
bool MaterialNameTaken(tdsDatabase* db, const tdsMaterial& material) {
  const std::string name = tdsNameOf(material.name);
  // No material of that name yet: the name is free.
  if (!tdsFirstMaterialNamed(db, name)) return false;
  SRecord<tdsMaterial, tdsReleaseMaterial> stored;
  tdsGetMaterialByName(db, name.c_str(), &stored.p);
  CheckToolkit();
  // A same-named material written alike is not a clash, so ranges that share one Material object
  // end up sharing one record.
  return !WrittenAlike(material, *stored.p);
}

}  // namespace

void tdsSetMotionBoundingBox(tdsMesh* mesh, tdsObjectMotion* motion) {
  // Failures are pushed onto the toolkit's error stack, not thrown: a null argument pushes
  // ERR_INVALID_ARG, a record without vertices pushes ERR_INVALID_DATA, and motion is left as it
  // was.
  if (!mesh || !motion) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  const DWORD count = VertexCountOf(*mesh);
  if (count == 0) {
    tdsPushError(ERR_INVALID_DATA);
    return;
  }
  // Starting from the first vertex keeps the box tight; vertices (0,1,2) and (3,-1,5) give min
  // (0,-1,2) and max (3,1,5).
  tdsPoint3 min = mesh->vertices[0], max = mesh->vertices[0];
  for (DWORD i = 1; i < count; ++i) {
    const tdsPoint3& v = mesh->vertices[i];
    min = {std::min(min.x, v.x), std::min(min.y, v.y), std::min(min.z, v.z)};
    max = {std::max(max.x, v.x), std::max(max.y, v.y), std::max(max.z, v.z)};
  }
  motion->boundMin = min;
  motion->boundMax = max;
}

void tdsCenterMeshLocalMatrix(tdsMesh* mesh) {
  tdsObjectMotion box;
  // A null mesh passes a null motion, so the box call pushes its error; the matrix is then left as
  // it was for a null or empty mesh.
  tdsSetMotionBoundingBox(mesh, mesh ? &box : nullptr);
  if (!mesh || VertexCountOf(*mesh) == 0) return;
  // A 3x3 identity followed by the box centre as translation; the box above gives (1.5, 0, 3.5).
  const float matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1,
                            (box.boundMin.x + box.boundMax.x) * 0.5f,
                            (box.boundMin.y + box.boundMax.y) * 0.5f,
                            (box.boundMin.z + box.boundMax.z) * 0.5f};
  std::copy(std::begin(matrix), std::end(matrix), mesh->localMatrix);
}

// ---------------------------------------------------------------------------
// Import

bool CDXMesh::Copy3dsFacesArray(WORD*& indices, DWORD& count, tdsMesh* mesh) {
  // The outputs are reset first, so a deleted object gives NULL and 0; an array allocated before a
  // throw is still handed back and the caller frees it, as Import3dsMesh does on every path.
  indices = nullptr;
  count = 0;
  return GuardedCall([&] {
    CObjectLock lock(this, false);
    if (IsDeleted()) return;
    const DWORD faces = FaceCountOf(*mesh);
    const DWORD vertices = VertexCountOf(*mesh);
    // Room for every face, zero-filled; count grows only for the faces kept.
    indices = new WORD[3 * static_cast<size_t>(faces)]();
    for (DWORD f = 0; f < faces; ++f) {
      const tdsFace& face = mesh->faces[f];
      // Every corner is range-checked, degenerate faces included, so one bad face fails the whole
      // copy.
      if (face.a >= vertices || face.b >= vertices || face.c >= vertices)
        throw "\nError: A face of the 3DS mesh names a vertex past its vertices.";
      if (Degenerate(face)) continue;
      WORD* out = indices + 3 * static_cast<size_t>(count++);
      out[0] = face.a;
      // By default b and c swap places to turn the face the Direct3D way, so (0,1,2) becomes
      // (0,2,1); with bReverse3dsWinding set the file's order is kept.
      out[1] = g_appOptions.bReverse3dsWinding ? face.b : face.c;
      out[2] = g_appOptions.bReverse3dsWinding ? face.c : face.b;
    }
  });
}

bool CDXMesh::Copy3dsAttributesArray(DWORD*& attributes, DWORD& count, tdsMesh* mesh) {
  attributes = nullptr;
  count = 0;
  return GuardedCall([&] {
    CObjectLock lock(this, false);
    if (IsDeleted()) return;
    const DWORD faces = FaceCountOf(*mesh);
    // Indexed by the record's own face numbers and zero-filled, so a face in no group takes group
    // 0.
    std::unique_ptr<DWORD[]> table(new DWORD[faces]());
    for (DWORD g = 0; g < GroupCountOf(*mesh); ++g) {
      const tdsMaterialGroup& group = mesh->materialGroups[g];
      const size_t listed = std::min<size_t>(group.faceCount, group.faceIndices.size());
      for (size_t k = 0; k < listed; ++k) {
        if (group.faceIndices[k] >= faces) throw "\nError: A material group of the 3DS mesh names a face past its faces.";
        // A face listed by several groups keeps the last group's index.
        table[group.faceIndices[k]] = g;
      }
    }
    attributes = new DWORD[faces]();
    for (DWORD f = 0; f < faces; ++f)
      if (!Degenerate(mesh->faces[f])) attributes[count++] = table[f];
  });
}

bool CDXMesh::Copy3dsVerticesArray(D3DVERTEX*& vertices, DWORD& count, tdsMesh* mesh) {
  vertices = nullptr;
  count = 0;
  return GuardedCall([&] {
    CObjectLock lock(this, false);
    if (IsDeleted()) return;
    // Every vertex is kept, even one that only degenerate faces use.
    count = VertexCountOf(*mesh);
    vertices = new D3DVERTEX[count]();
    for (DWORD i = 0; i < count; ++i) {
      const tdsPoint3& p = mesh->vertices[i];
      vertices[i].x = p.x;
      vertices[i].y = p.z;
      vertices[i].z = p.y;
    }
    // Only vertices with a texture vertex get coordinates; the rest keep the zero coordinates of
    // the value-initialised array.
    const size_t textured = std::min<size_t>({mesh->texVertCount, mesh->texVerts.size(), count});
    for (size_t i = 0; i < textured; ++i) {
      vertices[i].tu = mesh->texVerts[i].u;
      vertices[i].tv = -mesh->texVerts[i].v;
    }
  });
}

C3dsMaterialMap::C3dsMaterialMap() = default;
C3dsMaterialMap::~C3dsMaterialMap() = default;

void C3dsMaterialMap::SetAt(const char* name, tdsMaterial* material) { m_records[name ? name : ""] = material; }

CMaterial* C3dsMaterialMap::Use(const char* name, char* textureDirectory, CDXThread* thread) {
  // A reference to the cache slot, by name or the slot of the ungrouped default, so filling it
  // below makes every later Use of that name return the same object.
  CMaterial*& used = name ? m_byName[name] : m_ungrouped;
  if (used) return used;
  // A group whose material the file lacks is drawn with the default one.
  D3DMATERIAL8 values = DefaultMaterial();
  std::string texture;
  std::string own = name ? name : "default";
  if (name)
    if (const auto record = m_records.find(name); record != m_records.end() && record->second) {
      values = MaterialOf(*record->second);
      texture = tdsNameOf(record->second->texture.name);
    }
  auto material = std::make_unique<CMaterial>();
  if (!material->Initialize(&values, texture.empty() ? nullptr : texture.data(), textureDirectory, own.data(), thread))
    throw "\nError: The material of a .3ds file cannot be made.";
  // The map owns every material it made until TakeMaterials hands them over.
  m_made.push_back(std::move(material));
  used = m_made.back().get();
  return used;
}

std::vector<std::unique_ptr<CMaterial>> C3dsMaterialMap::TakeMaterials() {
  // The lookups are cleared too, so a Use after this makes new materials instead of returning
  // pointers the map no longer owns.
  m_records.clear();
  m_byName.clear();
  m_ungrouped = nullptr;
  return std::exchange(m_made, {});
}

bool CDXMesh::Copy3dsMaterialsArray(D3DXMATERIAL*& materials, IDirect3DTexture8**& textures, char**& names,
                                    std::vector<CMaterial*>& objects, DWORD& count, C3dsMaterialMap& map,
                                    char* textureDirectory, tdsMesh* mesh, CDXThread* thread) {
  return GuardedCall([&] {
    CObjectLock lock(this, false);
    if (IsDeleted()) return;
    const bool grouped = GroupCountOf(*mesh) != 0;
    // At least one place: 3 groups give 3 places, none gives one; the attributes are group
    // indices, so attribute g names place g.
    count = std::max<DWORD>(GroupCountOf(*mesh), 1);
    materials = new D3DXMATERIAL[count]();
    textures = new IDirect3DTexture8*[count]();
    names = new char*[count]();
    objects.assign(count, nullptr);
    // Each place takes the values, texture name and texture of the map's
    // Material object, which the material list refers to; a mesh without
    // groups has one place, the default material "default".
    for (DWORD i = 0; i < count; ++i) {
      const std::string name = grouped ? tdsNameOf(mesh->materialGroups[i].name) : "default";
      // Groups are looked up by name, so groups of the same name in different meshes get one
      // shared Material object.
      CMaterial* material = map.Use(grouped ? name.c_str() : nullptr, textureDirectory, thread);
      objects[i] = material;
      names[i] = DuplicateString(name.c_str());
      materials[i].MatD3D = *material->GetMaterial();
      if (CTextureFile* texture = material->GetTextureFile()) {
        materials[i].pTextureFilename = DuplicateString(texture->GetFileName());
        textures[i] = material->GetTexture();
      }
    }
  });
}

bool CDXMesh::Initialize(tdsMesh* mesh, tdsDatabase*&, C3dsMaterialMap& materials, IDirect3DDevice8* device,
                         char* textureDirectory, CDXThread* thread) {
  return Import3dsMesh(mesh, materials, device, textureDirectory, thread, true);
}

bool CDXMesh::InitializeOld(tdsMesh* mesh, tdsDatabase*&, C3dsMaterialMap& materials, IDirect3DDevice8* device,
                            char* textureDirectory, CDXThread* thread) {
  return Import3dsMesh(mesh, materials, device, textureDirectory, thread, false);
}

bool CDXMesh::Import3dsMesh(tdsMesh* mesh, C3dsMaterialMap& materials, IDirect3DDevice8* device, char* textureDirectory,
                            CDXThread* thread, bool weld) {
  CObjectLock lock(this, false);
  // A deleted object counts as success and is left untouched.
  if (IsDeleted()) return true;
  WORD* indices = nullptr;
  DWORD* attributes = nullptr;
  D3DVERTEX* vertices = nullptr;
  const bool done = GuardedCall([&] {
    if (!mesh) throw "\nError: No 3DS mesh.";
    // The old content goes first, so a failure below leaves an empty mesh once the content built
    // so far is destroyed at the end.
    DestroyContent(false);
    std::string name = tdsNameOf(mesh->name);
    if (!CBaseMesh::Initialize(name.data())) throw "\nError: CBaseMesh::Initialize() failed.";
    DWORD faces = 0, attributeCount = 0, vertexCount = 0;
    if (!Copy3dsFacesArray(indices, faces, mesh)) throw "\nError: Copy3dsFacesArray() failed.";
    // No face left (none in the record, or all degenerate): success with only the name set, and
    // the mesh is never marked ready for rendering.
    if (faces == 0) return;
    if (!Copy3dsAttributesArray(attributes, attributeCount, mesh)) throw "\nError: Copy3dsAttributesArray() failed.";
    if (!Copy3dsVerticesArray(vertices, vertexCount, mesh)) throw "\nError: Copy3dsVerticesArray() failed.";
    std::vector<CMaterial*> shared;
    // The material arrays are written straight into the members, so DestroyContent frees them if a
    // later step fails.
    if (!Copy3dsMaterialsArray(m_pMaterials, m_ppTextures, m_ppMaterialNames, shared, m_dwNumMaterials, materials,
                               textureDirectory, mesh, thread))
      throw "\nError: Copy3dsMaterialsArray() failed.";
    // The list refers to the map's materials, which the meshes share.
    auto list = std::make_unique<CMeshMaterialList>();
    // The list takes the shared objects and one attribute a kept face, in the order of the index
    // array.
    if (!list->Initialize(m_dwNumMaterials, shared.data(), faces, attributes, nullptr))
      throw "Error: InitializeBoundingObjects() failed.";
    if (!AddOwnedChildObject(std::move(list), false)) throw "\nError: The mesh is deleted.";
    // Must follow the list's adoption: SetOptionalMembers finds the materials of the material list
    // among the children.
    SetOptionalMembers();
    if (!ReplaceMeshFVF(faces, vertexCount, sizeof(D3DVERTEX), D3DXMESH_SYSTEMMEM, kVertexFVF,
                        reinterpret_cast<BYTE*>(vertices), indices, attributes, device))
      throw "\nError: ReplaceMeshFVF() failed.";
    // Welding merges vertices; the earlier path only cleans the mesh.
    if (weld) {
      WeldMesh();
    } else if (!CleanMesh2()) {
      throw "\nCleanMesh2() failed";
    }
    if (!ComputeBoundingObjects()) throw "Error: InitializeBoundingObjects() failed.";
    if (thread) {
      // Counted after welding or cleaning, so the job's totals match the mesh as kept.
      thread->IncreaseThreadOutputVerticesCount(m_pMesh->GetNumVertices());
      thread->IncreaseThreadOutputTrianglesCount(m_pMesh->GetNumFaces(), 0.0f);
    }
    SetReadyForRendering(true);
  });
  // The temporary arrays are freed on every path, success or failure.
  delete[] indices;
  delete[] attributes;
  delete[] vertices;
  if (!done) DestroyContent(false);
  return done;
}

// ---------------------------------------------------------------------------
// Export

bool CDXMesh::SaveIn3dsDatabase(tdsDatabase* database, char* parentName, D3DXMATRIX* transform, D3DXMATRIX*,
                                D3DXVECTOR3*, CDXThread* thread, CString* recordName) {
  CObjectLock lock(this, false);
  if (IsDeleted()) return true;
  // A mesh without faces holds no D3DX mesh, and a .3ds file nothing of it
  // (its import makes no mesh of a record without faces): nothing is
  // written, and recordName is left as it is.
  if (!m_pMesh) return true;
  ID3DXMesh* clone = nullptr;
  BYTE* vertexData = nullptr;
  WORD* indexData = nullptr;
  ID3DXMesh* working = nullptr;
  const bool done = GuardedCall([&] {
    // The buffer lock is held through the whole export, so the optimisation and the reads below
    // see one unchanged mesh.
    CMeshBufferLock buffers(this);
    // After this the attribute table's ranges each name a run of consecutive faces from FaceStart,
    // which is how the material groups are filled below.
    if (!MyOptimizeInPlace()) throw "\nMyOptimizeInPlace() failed";
    // The record's counts and face indices are 16-bit values, as the casts below take them.
    if (m_pMesh->GetNumFaces() > k3dsMaxCount || m_pMesh->GetNumVertices() > k3dsMaxCount)
      throw "\nCannot create a .3ds with more than 64K indices.";
    working = m_pMesh;
    // A mesh in another format, or with 32-bit indices, is cloned into the D3DVERTEX format; the
    // clone's normals are computed again.
    if (m_pMesh->GetFVF() != kVertexFVF || (m_pMesh->GetOptions() & D3DXMESH_32BIT)) {
      if (FAILED(m_pMesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM, kVertexFVF, DXMeshDevice(), &clone)))
        throw "\nCloneMeshFVF() failed.";
      if (FAILED(D3DXComputeNormals(clone, nullptr))) throw "\nD3DXComputeNormals() failed.";
      working = clone;
    }
    // The index reads below take WORDs, so the working mesh must have 16-bit indices either way.
    if (working->GetOptions() & D3DXMESH_32BIT) throw "\n32bit indices not supported";

    // One material record per attribute range, under a name that the
    // group of the range repeats.
    std::vector<CString> rangeNames(m_dwAttributeTableSize);
    for (DWORD r = 0; r < m_dwAttributeTableSize; ++r) {
      const DWORD a = m_pAttributeTable[r].AttribId;
      CString name;
      // The name comes from the range's Material object when there is one; it is cut to 16
      // characters, and an empty name becomes a unique "Mat" name.
      CMaterial* named = a < GetMaterialObjectsCount() ? m_MaterialObjects[a] : nullptr;
      if (named && named->GetName()) name = named->GetName();
      name = name.Left(16);
      if (name.IsEmpty()) {
        name = "Mat";
        SetUniqueName(name);
      }
      rangeNames[r] = name;
      SRecord<tdsMaterial, tdsFreeMaterialRecord> material;
      tdsNewMaterialRecord(&material.p);
      CheckToolkit();
      // The member MaterialOf gives the default material for an id past the materials.
      const D3DMATERIAL8& source = MaterialOf(a);
      tdsCopyName(material.p->name, static_cast<const char*>(name));
      material.p->diffuse = ColorOf(source.Diffuse);
      material.p->ambient = ColorOf(source.Ambient);
      material.p->specular = ColorOf(source.Specular);
      material.p->shininess = source.Power / 35.0f;
      // Diffuse alpha 0.75 gives transparency 0.25, the inverse of the import.
      material.p->transparency = Clamp01(1.0f - source.Diffuse.a);
      if (m_pMaterials && a < m_dwNumMaterials && m_pMaterials[a].pTextureFilename)
        tdsCopyName(material.p->texture.name, m_pMaterials[a].pTextureFilename);
      // Another material written differently holds this name, so this one is renamed; rangeNames
      // follows, and the group below names the renamed record.
      if (MaterialNameTaken(database, *material.p)) {
        name = "Mat";
        SetUniqueName(name);
        tdsCopyName(material.p->name, static_cast<const char*>(name));
        rangeNames[r] = name;
      }
      tdsPutMaterialRecord(database, material.p);
      CheckToolkit();
    }

    const DWORD vertexCount = working->GetNumVertices();
    const DWORD faceCount = working->GetNumFaces();
    SRecord<tdsMesh, tdsFreeMeshRecord> record;
    // Both counts fit 16 bits after the limit check above.
    tdsNewMeshRecord(&record.p, static_cast<std::uint16_t>(vertexCount), static_cast<std::uint16_t>(faceCount), 0);
    CheckToolkit();
    tdsMesh& mesh = *record.p;
    const CString meshName = FreeObjectName(database, GetName(), "M_", 10);
    tdsCopyName(mesh.name, static_cast<const char*>(meshName));
    // The caller learns the name actually written, which may be the unique "M_" form instead of
    // the mesh's own name.
    if (recordName) *recordName = meshName;

    if (FAILED(working->LockVertexBuffer(D3DLOCK_READONLY, &vertexData))) {
      // The pointer is nulled on failure, so the unlock after the guarded work runs only for a
      // buffer that was locked.
      vertexData = nullptr;
      throw "\nError: LockVertexBuffer() failed.";
    }
    const DXCrackFVF format(working->GetFVF());
    mesh.vertices.resize(vertexCount);
    for (DWORD i = 0; i < vertexCount; ++i) {
      D3DXVECTOR3 position;
      // The position at the start of each vertex is carried by transform, then stored with y and z
      // swapped.
      D3DXVec3TransformCoord(&position, reinterpret_cast<D3DXVECTOR3*>(format.GetVertex(vertexData, i)), transform);
      mesh.vertices[i] = {position.x, position.z, position.y};
    }
    // Texture vertices are written only when the first coordinate set is two floats; v is negated
    // back, as the import negated it.
    if (format.GetTexCoordSize(0) == 2 * sizeof(float)) {
      mesh.texVertCount = static_cast<std::uint16_t>(vertexCount);
      mesh.texVerts.resize(vertexCount);
      for (DWORD i = 0; i < vertexCount; ++i) {
        const auto* uv = reinterpret_cast<const float*>(format.GetTexCoordPointer(format.GetVertex(vertexData, i)));
        mesh.texVerts[i] = {uv[0], -uv[1]};
      }
    }

    if (FAILED(working->LockIndexBuffer(D3DLOCK_READONLY, reinterpret_cast<BYTE**>(&indexData)))) {
      indexData = nullptr;
      throw "\nError: LockIndexBuffer() failed.";
    }
    mesh.faces.resize(faceCount);
    for (DWORD f = 0; f < faceCount; ++f)
      mesh.faces[f] = {indexData[3 * f], indexData[3 * f + 2], indexData[3 * f + 1], 7};
    mesh.materialGroupCount = static_cast<std::uint16_t>(m_dwAttributeTableSize);
    mesh.materialGroups.resize(m_dwAttributeTableSize);
    for (DWORD r = 0; r < m_dwAttributeTableSize; ++r) {
      // The job may pause between ranges; a refused wait ends the export as a failure.
      if (thread && !thread->WaitForThreadPlayingEvent()) throw "\nRequested to exit the thread.";
      const D3DXATTRIBUTERANGE& range = m_pAttributeTable[r];
      tdsMaterialGroup& group = mesh.materialGroups[r];
      tdsCopyName(group.name, static_cast<const char*>(rangeNames[r]));
      group.faceCount = static_cast<std::uint16_t>(range.FaceCount);
      group.faceIndices.resize(range.FaceCount);
      // Each group lists its range's consecutive faces, e.g. FaceStart 12 and FaceCount 3 give
      // faces 12, 13 and 14.
      for (DWORD k = 0; k < range.FaceCount; ++k) group.faceIndices[k] = static_cast<std::uint16_t>(range.FaceStart + k);
    }
    // The vertices stand where the scene has them: the mesh's axes are the
    // file's (the record's identity matrix) and its node (below) moves
    // nothing. Axes at the box centre with the node there too, as the
    // keyframer's tracks are relative to the parent node, would carry every
    // child mesh by its parents' centres in the programs that play them.
    tdsPutMeshRecord(database, &mesh);
    CheckToolkit();

    SRecord<tdsObjectMotion, tdsFreeMotionRecord> motion;
    tdsNewMotionRecord(&motion.p, 1, 1, 1, 0, 0);
    CheckToolkit();
    tdsCopyName(motion.p->name, mesh.name);
    // The parent name is cut to 10 characters, the length mesh names are cut to above.
    if (parentName) tdsCopyName(motion.p->parent, CString(parentName).Left(10));
    motion.p->pivot = {0, 0, 0};
    // The box is taken from the record's vertices, already transformed and in the file's axis
    // order.
    tdsSetMotionBoundingBox(&mesh, motion.p);
    CheckToolkit();
    motion.p->position.keys[0].frame = 1;
    motion.p->rotation.keys[0].frame = 1;
    motion.p->scale.keys[0].frame = 1;
    motion.p->position.values[0] = {0, 0, 0};
    motion.p->rotation.values[0] = {0, 1, 0, 0};
    motion.p->scale.values[0] = {1, 1, 1};
    tdsPutMotionRecord(database, motion.p);
    CheckToolkit();
    if (thread) {
      // The counts are those of m_pMesh, not of the working clone.
      thread->IncreaseThreadOutputVerticesCount(m_pMesh->GetNumVertices());
      thread->IncreaseThreadOutputTrianglesCount(m_pMesh->GetNumFaces(), 0.0f);
    }
  });
  // Runs after the guarded work, so the buffers are unlocked also after a failure, and before the
  // clone they may belong to is released.
  if (indexData) working->UnlockIndexBuffer();
  if (vertexData) working->UnlockVertexBuffer();
  SafeRelease(&clone);
  return done;
}
