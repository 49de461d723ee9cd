/*
 * Converts triangle-mesh named objects to and from tdsMesh records; these are 0x4000 chunks under
 * the top-level 0x3D3D chunk that have a 0x4100 child. It also manages the record's arrays and
 * deletes and copies named objects between databases. Reading copies the object and walks the
 * 0x4100 children, then the face chunk's children, sizing each array from the count stored in its
 * chunk. Writing first checks that every array holds its count. It then clears a same-named object
 * in place, or inserts and lists a new one, and rebuilds its chunks in a fixed order. Lookups by
 * name match any named object, while lookups by index use only the list of mesh objects.
 */
#include "tdsmesh.h"

#include <algorithm>
#include <cmath>

#include "tdserrors.h"

namespace {

constexpr std::int32_t kObjects = 0x3D3D;
constexpr std::int32_t kNamedObject = 0x4000;
constexpr std::int32_t kTriangles = 0x4100;
constexpr std::int32_t kFaces = 0x4120;

// Object flags are the presence of empty chunks directly under the named object, not under its
// triangle chunk.
struct FlagSlot {
  std::uint8_t tdsMesh::*flag;
  std::int32_t tag;
};
// In the order in which they are written.
constexpr FlagSlot kFlags[] = {
    {&tdsMesh::hidden, 0x4010}, {&tdsMesh::visibleInLofter, 0x4011}, {&tdsMesh::matte, 0x4013},
    {&tdsMesh::castsNoShadow, 0x4012}, {&tdsMesh::fast, 0x4014}, {&tdsMesh::receivesNoShadow, 0x4017},
    {&tdsMesh::frozen, 0x4016},
};

// Negatives wrap modulo 2^32 through the signed 64-bit step, so -1 gives 0xFFFFFFFF. NaN and
// infinities give 0.
std::uint32_t Whole(double value) {
  return std::isfinite(value) ? static_cast<std::uint32_t>(static_cast<std::int64_t>(std::clamp(value, -2e9, 4.2e9)))
                              : 0;
}
float Float(double value) { return static_cast<float>(value); }

// The items of a decoded array: its count and at least that many items of
// `width` numbers each after `first`; ERR_INVALID_CHUNK otherwise.
const tdsChunkData* ReadArray(tdsChunk* chunk, std::size_t first, std::size_t width, std::size_t strings,
                              std::uint32_t& count) {
  // The count sits at numbers[first]. For example, a vertex list with count 2 and width 3 needs 1
  // + 6 = 7 numbers. A negative count wraps to a very large one and fails the size check.
  const tdsChunkData* d = tdsReadChunkFields(chunk, first + 1, strings);
  if (!d) return nullptr;
  count = Whole(d->numbers[first]);
  if (d->numbers.size() < first + 1 + std::size_t{count} * width) {
    tdsPushError(ERR_INVALID_CHUNK);
    return nullptr;
  }
  return d;
}

// Runs after the face array is read, because smoothing is sized from faceCount. Groups are
// collected locally and stored only when every child reads, so a failure leaves the record's
// groups as they were.
bool ReadFaceChildren(tdsChunk* faces, tdsMesh& mesh) {
  std::vector<tdsMaterialGroup> groups;
  bool smoothingRead = false;
  for (auto& owned : faces->children) {
    tdsChunk* c = owned.get();
    std::uint32_t count = 0;
    if (c->tag == 0x4130) {
      const tdsChunkData* d = ReadArray(c, 0, 1, 1, count);
      if (!d) return false;
      // The group count is stored in 16 bits, so a 65536th group is refused.
      if (groups.size() >= 0xFFFF) {
        tdsPushError(ERR_INVALID_CHUNK);
        return false;
      }
      tdsMaterialGroup group;
      tdsCopyName(group.name, d->strings[0]);
      group.faceCount = static_cast<std::uint16_t>(count);
      group.faceIndices.resize(count);
      for (std::uint32_t i = 0; i < count; ++i) group.faceIndices[i] = static_cast<std::uint16_t>(Whole(d->numbers[1 + i]));
      groups.push_back(std::move(group));
    } else if (c->tag == 0x4150 && !smoothingRead) {
      const tdsChunkData* d = ReadArray(c, 0, 1, 0, count);
      if (!d) return false;
      smoothingRead = true;
      mesh.smoothing.assign(mesh.faceCount, 0);
      for (std::uint32_t i = 0; i < std::min<std::uint32_t>(count, mesh.faceCount); ++i)
        mesh.smoothing[i] = Whole(d->numbers[1 + i]);
    } else if (c->tag == 0x4190) {
      // A box map holds six names, and its presence sets useBoxMap.
      const tdsChunkData* d = tdsReadChunkFields(c, 0, 6);
      if (!d) return false;
      for (int i = 0; i < 6; ++i) tdsCopyName(mesh.boxMap[i], d->strings[static_cast<std::size_t>(i)]);
      mesh.useBoxMap = 1;
    }
  }
  mesh.materialGroupCount = static_cast<std::uint16_t>(groups.size());
  mesh.materialGroups = std::move(groups);
  return true;
}

// Reads children in file order and skips unknown tags. The first child that fails returns false
// and leaves the record partly filled.
bool ReadTriangles(tdsChunk* triangles, tdsMesh& mesh) {
  for (auto& owned : triangles->children) {
    tdsChunk* c = owned.get();
    std::uint32_t count = 0;
    const tdsChunkData* d = nullptr;
    switch (c->tag) {
      case 0x4110:
        if (!(d = ReadArray(c, 0, 3, 0, count))) return false;
        mesh.vertexCount = static_cast<std::uint16_t>(count);
        mesh.vertices.resize(count);
        for (std::uint32_t i = 0; i < count; ++i)
          mesh.vertices[i] = {Float(d->numbers[1 + 3 * i]), Float(d->numbers[2 + 3 * i]), Float(d->numbers[3 + 3 * i])};
        break;
      case 0x4111:
        if (!(d = ReadArray(c, 0, 1, 0, count))) return false;
        mesh.vertexFlagCount = static_cast<std::uint16_t>(count);
        mesh.vertexFlags.resize(count);
        for (std::uint32_t i = 0; i < count; ++i)
          mesh.vertexFlags[i] = static_cast<std::uint16_t>(static_cast<std::int16_t>(d->numbers[1 + i]));
        break;
      case 0x4140:
        if (!(d = ReadArray(c, 0, 2, 0, count))) return false;
        mesh.texVertCount = static_cast<std::uint16_t>(count);
        mesh.texVerts.resize(count);
        for (std::uint32_t i = 0; i < count; ++i)
          mesh.texVerts[i] = {Float(d->numbers[1 + 2 * i]), Float(d->numbers[2 + 2 * i])};
        break;
      case 0x4160:
        if (!(d = tdsReadChunkFields(c, 12, 0))) return false;
        for (int i = 0; i < 12; ++i) mesh.localMatrix[i] = Float(d->numbers[static_cast<std::size_t>(i)]);
        break;
      case 0x4165:
        if (!(d = tdsReadChunkFields(c, 1, 0))) return false;
        mesh.meshColor = static_cast<std::uint8_t>(Whole(d->numbers[0]));
        break;
      // The 22 numbers are the map type, tile x and y, icon position, icon scaling, a 12-number
      // matrix at indices 7 to 18, then planar width, planar height and cylinder height.
      case 0x4170: {
        if (!(d = tdsReadChunkFields(c, 22, 0))) return false;
        const auto& n = d->numbers;
        tdsMeshMapInfo& info = mesh.mapInfo;
        info.mapType = static_cast<std::uint16_t>(Whole(n[0]));
        info.tileX = Float(n[1]);
        info.tileY = Float(n[2]);
        info.iconPosition = {Float(n[3]), Float(n[4]), Float(n[5])};
        info.iconScaling = Float(n[6]);
        for (int i = 0; i < 12; ++i) info.matrix[i] = Float(n[7 + static_cast<std::size_t>(i)]);
        info.planarWidth = Float(n[19]);
        info.planarHeight = Float(n[20]);
        info.cylinderHeight = Float(n[21]);
        mesh.useMapInfo = 1;
        break;
      }
      case 0x4181:
        if (!(d = tdsReadChunkFields(c, 0, 1))) return false;
        tdsCopyName(mesh.procName, d->strings[0]);
        break;
      case 0x4182:
        if (!(d = tdsReadChunkData(c))) return false;
        mesh.procData = d->raw;
        mesh.procSize = static_cast<std::uint32_t>(d->raw.size());
        break;
      case kFaces:
        // Each face is three vertex indices and a flag word. faceCount is set before
        // ReadFaceChildren, which sizes smoothing from it.
        if (!(d = ReadArray(c, 0, 4, 0, count))) return false;
        mesh.faceCount = static_cast<std::uint16_t>(count);
        mesh.faces.resize(count);
        for (std::uint32_t i = 0; i < count; ++i) {
          const double* f = d->numbers.data() + 1 + 4 * std::size_t{i};
          mesh.faces[i] = {static_cast<std::uint16_t>(Whole(f[0])), static_cast<std::uint16_t>(Whole(f[1])),
                           static_cast<std::uint16_t>(Whole(f[2])), static_cast<std::uint16_t>(Whole(f[3]))};
        }
        if (!ReadFaceChildren(c, mesh)) return false;
        break;
      default: break;
    }
  }
  return true;
}

void ReadMesh(tdsChunk* original, tdsMesh** mesh) {
  // An object with no triangle chunk is refused with ERR_WRONG_OBJECT before any record is made.
  if (!tdsFindChild(original, kTriangles)) {
    tdsPushError(ERR_WRONG_OBJECT);
    return;
  }
  // The record is made with zero counts and empty arrays, then filled from a copy of the object
  // that is freed on return. The name comes from the object's own string field. If the triangles
  // fail to read, the record keeps what was read and no flags are set.
  tdsInitMesh(mesh, 0, 0, 0);
  if (!*mesh) return;
  std::unique_ptr<tdsChunk> object = tdsCopyChunk(original);
  tdsMesh& m = **mesh;
  tdsCopyName(m.name, tdsChunkString(object.get(), 0));
  if (!ReadTriangles(tdsFindChild(object.get(), kTriangles), m)) return;
  for (const auto& f : kFlags) m.*f.flag = tdsFindChild(object.get(), f.tag) ? 1 : 0;
  m.useProc = tdsFindChild(object.get(), 0x4015) ? 1 : 0;
}

// Matches the first named object of the name, of any kind. So the by-name functions can reach an
// object with no triangle chunk: ReadMesh refuses it, but delete and copy act on it.
tdsChunk* FindObject(tdsDatabase* db, const char* name) {
  const tdsNameEntry* entry = tdsFirstObjectNamed(db, name);
  return entry ? entry->chunk : nullptr;
}

// Indexes the list of mesh objects only and counts the lookup in entriesLookedAt. An index past
// the end gives null.
tdsChunk* MeshAt(tdsDatabase* db, std::uint32_t index) {
  const auto& meshes = tdsMeshObjectList(db);
  ++db->entriesLookedAt;
  return index < meshes.size() ? meshes[index].chunk : nullptr;
}

void DeleteObject(tdsDatabase* db, tdsChunk* object) {
  if (tdsChunk* objects = tdsTopChild(db, kObjects, false)) tdsDetachChunk(objects, object);
  db->objectListStale = 1;
}

// A destination object of the same name, mesh or not, is removed first. A copy of the whole object
// then goes under the destination's 0x3D3D chunk, which is created if missing.
void CopyObject(tdsDatabase* destination, tdsChunk* object) {
  const std::string name = tdsChunkString(object, 0);
  if (tdsChunk* old = FindObject(destination, name.c_str())) DeleteObject(destination, old);
  tdsInsertChunk(tdsTopChild(destination, kObjects, true), tdsCopyChunk(object));
  destination->objectListStale = 1;
}

// A count of 0 swaps in an empty vector, so the storage is released and not just emptied.
// Otherwise existing elements are kept and new ones are value-initialised.
template <class T>
void Resize(std::vector<T>& array, std::size_t count) {
  if (count == 0)
    std::vector<T>().swap(array);
  else
    array.resize(count);
}

// Every array must hold at least its count. Vertices, vertex flags, faces and smoothing may
// instead be empty, and put then writes no chunk for them. Texture vertices and material groups
// may not be, so a nonzero count with an empty array fails. For example, vertexCount 8 with 4
// vertices fails, but with no vertices it passes.
bool Fits(const tdsMesh& m) {
  if (m.vertices.size() < m.vertexCount && !m.vertices.empty()) return false;
  if (m.vertexFlags.size() < m.vertexFlagCount && !m.vertexFlags.empty()) return false;
  if (m.texVerts.size() < m.texVertCount) return false;
  if (m.faces.size() < m.faceCount && !m.faces.empty()) return false;
  if (!m.smoothing.empty() && m.smoothing.size() < m.faceCount) return false;
  if (m.materialGroups.size() < m.materialGroupCount) return false;
  for (std::size_t g = 0; g < m.materialGroupCount; ++g)
    if (m.materialGroups[g].faceIndices.size() < m.materialGroups[g].faceCount) return false;
  return true;
}

}  // namespace

// Vertices and faces are always sized to the given counts. When requested, vertex flags and
// texture vertices take vertexCount as their count too, and smoothing gets faceCount entries. For
// example, (8, 12, TDS_MESH_TEX_VERTS) gives 8 vertices, 8 texture vertices and 12 faces. If the
// record cannot be made, nothing is set.
void tdsInitMesh(tdsMesh** mesh, std::uint16_t vertexCount, std::uint16_t faceCount, std::uint32_t parts) {
  if (!tdsInitRecord(mesh)) return;
  tdsMesh& m = **mesh;
  m.vertexCount = vertexCount;
  m.faceCount = faceCount;
  std::uint32_t arrays = TDS_MESH_VERTICES | TDS_MESH_FACES;
  if (parts & TDS_MESH_VERTEX_FLAGS) {
    m.vertexFlagCount = vertexCount;
    arrays |= TDS_MESH_VERTEX_FLAGS;
  }
  if (parts & TDS_MESH_TEX_VERTS) {
    m.texVertCount = vertexCount;
    arrays |= TDS_MESH_TEX_VERTS;
  }
  if (parts & TDS_MESH_SMOOTHING) arrays |= TDS_MESH_SMOOTHING;
  tdsAllocMeshArrays(&m, arrays);
}

// Resizes each requested array to its count field, so the counts must be set first; a count of 0
// releases the array. Smoothing is sized from faceCount and proc data from procSize.
void tdsAllocMeshArrays(tdsMesh* mesh, std::uint32_t parts) {
  if (!mesh) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  tdsMesh& m = *mesh;
  if (parts & TDS_MESH_VERTICES) Resize(m.vertices, m.vertexCount);
  if (parts & TDS_MESH_VERTEX_FLAGS) Resize(m.vertexFlags, m.vertexFlagCount);
  if (parts & TDS_MESH_FACES) Resize(m.faces, m.faceCount);
  if (parts & TDS_MESH_MATERIAL_GROUPS) Resize(m.materialGroups, m.materialGroupCount);
  if (parts & TDS_MESH_SMOOTHING) Resize(m.smoothing, m.faceCount);
  if (parts & TDS_MESH_PROC_DATA) Resize(m.procData, m.procSize);
  if (parts & TDS_MESH_TEX_VERTS) Resize(m.texVerts, m.texVertCount);
}

// Resets the group's face indices to count zeros and sets its faceCount. The mesh must have faces,
// and the group must be within both materialGroupCount and the allocated groups, else
// ERR_INVALID_DATA. A count of 0 is ERR_INVALID_ARG.
void tdsAllocGroupFaces(tdsMesh* mesh, std::uint16_t group, std::uint16_t count) {
  if (!mesh || count == 0) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  if (mesh->faceCount == 0 || group >= mesh->materialGroupCount || group >= mesh->materialGroups.size()) {
    tdsPushError(ERR_INVALID_DATA);
    return;
  }
  tdsMaterialGroup& g = mesh->materialGroups[group];
  g.faceIndices.assign(count, 0);
  g.faceCount = count;
}

// Releases only the arrays and leaves the counts as they are. Freeing texture vertices or material
// groups without zeroing their counts therefore makes tdsPutMesh refuse the record.
void tdsFreeMeshParts(tdsMesh* mesh, std::uint32_t parts) {
  if (!mesh) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  tdsMesh& m = *mesh;
  if (parts & TDS_MESH_VERTICES) Resize(m.vertices, 0);
  if (parts & TDS_MESH_VERTEX_FLAGS) Resize(m.vertexFlags, 0);
  if (parts & TDS_MESH_FACES) Resize(m.faces, 0);
  if (parts & TDS_MESH_MATERIAL_GROUPS) Resize(m.materialGroups, 0);
  if (parts & TDS_MESH_SMOOTHING) Resize(m.smoothing, 0);
  if (parts & TDS_MESH_PROC_DATA) Resize(m.procData, 0);
  if (parts & TDS_MESH_TEX_VERTS) Resize(m.texVerts, 0);
}

void tdsReleaseMesh(tdsMesh** mesh) { tdsReleaseRecord(mesh); }

std::uint32_t tdsGetMeshCount(tdsDatabase* db) {
  if (!tdsCheckDatabase(db, false)) return 0;
  return static_cast<std::uint32_t>(tdsMeshObjectList(db).size());
}

void tdsGetMeshNameList(tdsDatabase* db, tdsNameList** list) {
  if (!list) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  if (!tdsCheckDatabase(db, false)) return;
  tdsInitNameList(list, 0);
  for (const auto& entry : tdsMeshObjectList(db)) (*list)->names.push_back(entry.name);
}

void tdsGetMeshByIndex(tdsDatabase* db, std::uint32_t index, tdsMesh** mesh) {
  if (!mesh) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  if (!tdsCheckDatabase(db, false)) return;
  tdsChunk* object = MeshAt(db, index);
  if (!object) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  ReadMesh(object, mesh);
}

// A name with no object pushes no error and leaves *mesh unchanged.
void tdsGetMeshByName(tdsDatabase* db, const char* name, tdsMesh** mesh) {
  if (!name || !mesh) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  if (!tdsCheckDatabase(db, false)) return;
  if (tdsChunk* object = FindObject(db, name)) ReadMesh(object, mesh);
}

void tdsPutMesh(tdsDatabase* db, tdsMesh* mesh) {
  if (!mesh) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  if (!tdsCheckDatabase(db, false)) return;
  const tdsMesh& m = *mesh;
  // Fits covers every indexed read of the record's arrays below.
  if (!Fits(m)) {
    tdsPushError(ERR_INVALID_DATA);
    return;
  }
  const std::string name = tdsNameOf(m.name);
  tdsChunk* objects = tdsTopChild(db, kObjects, true);
  std::unique_ptr<tdsChunk> extension;
  tdsChunk* object = FindObject(db, name.c_str());
  // An object of the name keeps its place and its name in the list; the
  // list of meshes gains it if it held none.
  const bool replaced = object != nullptr;
  // Replacing a named object that had no triangle chunk turns it into a mesh. The mesh list did
  // not hold it, so that list is marked stale; a new object is added to the lists directly.
  const bool wasMesh = replaced && tdsFindChild(object, kTriangles);
  if (replaced) {
    // Copies the old object's 0x8000 chunk before clearing, and inserts it into the new triangle
    // chunk as the last step.
    extension = tdsCopyChunk(tdsFindChunk(object, 0x8000));
    tdsClearChunk(object);
    object->tag = kNamedObject;
  } else {
    object = tdsInsertChunk(objects, tdsNewChunk(kNamedObject));
  }
  tdsSetChunkString(object, name);

  tdsChunk* triangles = tdsAddChild(object, kTriangles);
  if (!replaced)
    tdsListNewObject(db, objects, object, name);
  else if (!wasMesh)
    db->objectListStale = 1;
  // Each array chunk starts with its count and then the items, the layout ReadArray expects.
  if (m.vertexCount && !m.vertices.empty()) {
    tdsChunk* c = tdsAddChild(triangles, 0x4110);
    tdsSetChunkNumbers(c, {static_cast<double>(m.vertexCount)});
    for (std::size_t i = 0; i < m.vertexCount; ++i)
      c->data->numbers.insert(c->data->numbers.end(), {m.vertices[i].x, m.vertices[i].y, m.vertices[i].z});
  }
  // Texture vertices are written whenever their count is nonzero; Fits has already required the
  // array to hold that many.
  if (m.texVertCount) {
    tdsChunk* c = tdsAddChild(triangles, 0x4140);
    tdsSetChunkNumbers(c, {static_cast<double>(m.texVertCount)});
    for (std::size_t i = 0; i < m.texVertCount; ++i)
      c->data->numbers.insert(c->data->numbers.end(), {m.texVerts[i].u, m.texVerts[i].v});
  }
  if (m.useMapInfo) {
    const tdsMeshMapInfo& info = m.mapInfo;
    tdsChunk* c = tdsAddChild(triangles, 0x4170);
    tdsSetChunkNumbers(c, {static_cast<double>(info.mapType), info.tileX, info.tileY, info.iconPosition.x,
                           info.iconPosition.y, info.iconPosition.z, info.iconScaling});
    c->data->numbers.insert(c->data->numbers.end(), std::begin(info.matrix), std::end(info.matrix));
    c->data->numbers.insert(c->data->numbers.end(), {info.planarWidth, info.planarHeight, info.cylinderHeight});
  }
  if (m.vertexFlagCount && !m.vertexFlags.empty()) {
    tdsChunk* c = tdsAddChild(triangles, 0x4111);
    tdsSetChunkNumbers(c, {static_cast<double>(m.vertexFlagCount)});
    for (std::size_t i = 0; i < m.vertexFlagCount; ++i)
      c->data->numbers.push_back(static_cast<std::int16_t>(m.vertexFlags[i]));
  }
  // The matrix and mesh colour chunks are always written, even for a record left at its defaults.
  tdsChunk* matrix = tdsAddChild(triangles, 0x4160);
  tdsSetChunkNumbers(matrix, {});
  matrix->data->numbers.assign(std::begin(m.localMatrix), std::end(m.localMatrix));
  tdsSetChunkNumbers(tdsAddChild(triangles, 0x4165), {static_cast<double>(m.meshColor)});
  // Material groups, smoothing and the box map are children of the face chunk, so a mesh without
  // faces writes none of them. Each group writes only its first faceCount indices.
  if (m.faceCount && !m.faces.empty()) {
    tdsChunk* faces = tdsAddChild(triangles, kFaces);
    tdsSetChunkNumbers(faces, {static_cast<double>(m.faceCount)});
    for (std::size_t i = 0; i < m.faceCount; ++i) {
      const tdsFace& f = m.faces[i];
      faces->data->numbers.insert(faces->data->numbers.end(), {static_cast<double>(f.a), static_cast<double>(f.b),
                                                               static_cast<double>(f.c), static_cast<double>(f.flags)});
    }
    for (std::size_t g = 0; g < m.materialGroupCount; ++g) {
      const tdsMaterialGroup& group = m.materialGroups[g];
      tdsChunk* c = tdsAddChild(faces, 0x4130);
      tdsSetChunkNumbers(c, {static_cast<double>(group.faceCount)});
      c->data->strings.assign(1, tdsNameOf(group.name));
      c->data->numbers.insert(c->data->numbers.end(), group.faceIndices.begin(),
                              group.faceIndices.begin() + group.faceCount);
    }
    if (!m.smoothing.empty()) {
      tdsChunk* c = tdsAddChild(faces, 0x4150);
      tdsSetChunkNumbers(c, {static_cast<double>(m.faceCount)});
      c->data->numbers.insert(c->data->numbers.end(), m.smoothing.begin(), m.smoothing.begin() + m.faceCount);
    }
    if (m.useBoxMap) {
      tdsChunk* c = tdsAddChild(faces, 0x4190);
      c->data = std::make_unique<tdsChunkData>();
      for (const auto& boxName : m.boxMap) c->data->strings.push_back(tdsNameOf(boxName));
    }
  }
  // The procedure name and data are written as a pair, and only when there is data.
  if (!m.procData.empty()) {
    tdsSetChunkString(tdsAddChild(triangles, 0x4181), tdsNameOf(m.procName));
    tdsChunk* c = tdsAddChild(triangles, 0x4182);
    c->data = std::make_unique<tdsChunkData>();
    c->data->raw = m.procData;
  }
  for (const auto& f : kFlags)
    if (m.*f.flag) tdsAddChild(object, f.tag);
  // The 0x4015 marker needs both useProc equal to 1 and non-empty proc data.
  if (m.useProc == 1 && !m.procData.empty()) tdsAddChild(object, 0x4015);
  if (extension) tdsInsertChunk(triangles, std::move(extension));
}

// By name, any named object of that name is removed, mesh or not, and a missing name pushes no
// error.
void tdsDeleteMeshByName(tdsDatabase* db, const char* name) {
  if (!name) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  if (!tdsCheckDatabase(db, false)) return;
  if (tdsChunk* object = FindObject(db, name)) DeleteObject(db, object);
}

// By index, only a mesh can be removed, and an index past the mesh list pushes ERR_INVALID_ARG.
void tdsDeleteMeshByIndex(tdsDatabase* db, std::uint32_t index) {
  if (!tdsCheckDatabase(db, false)) return;
  tdsChunk* object = MeshAt(db, index);
  if (!object) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  DeleteObject(db, object);
}

// Both databases must pass the check. A name missing from the source copies nothing and pushes no
// error.
void tdsCopyMeshByName(tdsDatabase* destination, tdsDatabase* source, const char* name) {
  if (!name) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  if (!tdsCheckDatabase(destination, false) || !tdsCheckDatabase(source, false)) return;
  if (tdsChunk* object = FindObject(source, name)) CopyObject(destination, object);
}

void tdsCopyMeshByIndex(tdsDatabase* destination, tdsDatabase* source, std::uint32_t index) {
  if (!tdsCheckDatabase(destination, false) || !tdsCheckDatabase(source, false)) return;
  tdsChunk* object = MeshAt(source, index);
  if (!object) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  CopyObject(destination, object);
}
