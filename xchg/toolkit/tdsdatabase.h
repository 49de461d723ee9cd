// The database: the chunk tree of one .3ds file (a mesh file, a project file
// or a material library) with lists of its named objects, materials and
// keyframer nodes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tdschunk.h"
#include "tdsfile.h"

enum tdsDatabaseKindCode : int {
  TDS_NO_DATABASE = 0,
  TDS_MESH_FILE = 1,
  TDS_PROJECT_FILE = 2,
  TDS_MATERIAL_LIBRARY = 3,
};

struct tdsNameEntry {
  std::string name;
  tdsChunk* chunk = nullptr;
};

// The named chunks of one kind in tree order, and where each name stands
// first among them (its key views the entry's name).
struct tdsNamedList {
  std::vector<tdsNameEntry> entries;
  std::unordered_map<std::string_view, std::size_t> firstOfName;
};

struct tdsDatabase {
  std::unique_ptr<tdsChunk> top;
  // 1 when the list must be rebuilt before use.
  std::uint8_t objectListStale = 1;
  std::uint8_t materialListStale = 1;
  std::uint8_t nodeListStale = 1;
  tdsNamedList objects;
  tdsNamedList materials;
  tdsNamedList nodes;
  // The named objects that hold a triangle mesh, rebuilt with the objects.
  std::vector<tdsNameEntry> meshes;
  // The entries of the lists above and of the keyframer's hierarchy that
  // have been looked at: one for each entry that a list takes in when it is
  // made or grows, one for a record found by its name, index or identifier,
  // one for each entry that a walk passes, one for each chunk passed while
  // telling whether a new record goes at the end of its list. What the
  // lists cost, for the tests to weigh against the records.
  std::uint64_t entriesLookedAt = 0;
};

struct tdsNameList {
  std::vector<std::string> names;
};

void tdsInitNameList(tdsNameList** list, std::uint32_t count);
void tdsReleaseNameList(tdsNameList** list);

void tdsInitDatabase(tdsDatabase** db);
void tdsCreateDatabase(tdsDatabase* db, int kind);
int tdsDatabaseKind(tdsDatabase* db);
void tdsLoadDatabase(tdsFile* file, tdsDatabase* db);
void tdsWriteDatabase(tdsFile* file, tdsDatabase* db);
void tdsReleaseDatabase(tdsDatabase** db);
void tdsDisconnectDatabase(tdsDatabase* db);
void tdsCopyDatabase(tdsDatabase* source, tdsDatabase* destination);

// The deepest nesting of chunks that a file may hold.
inline constexpr int kTdsMaxChunkDepth = 64;

// Helpers of the record layers.
// Checks the arguments and the database: null is ERR_INVALID_ARG, no top
// ERR_INVALID_DATABASE, a top other than a mesh or project file (or a
// material library when allowed) ERR_WRONG_DATABASE.
bool tdsCheckDatabase(tdsDatabase* db, bool materialLibraryToo);
// The child of the top chunk with `tag`, made when missing and `make` is set.
tdsChunk* tdsTopChild(tdsDatabase* db, std::int32_t tag, bool make);
// The lists, rebuilt when stale.
const std::vector<tdsNameEntry>& tdsObjectList(tdsDatabase* db);
const std::vector<tdsNameEntry>& tdsMaterialList(tdsDatabase* db);
const std::vector<tdsNameEntry>& tdsNodeList(tdsDatabase* db);
// The named objects that hold a triangle mesh, in tree order.
const std::vector<tdsNameEntry>& tdsMeshObjectList(tdsDatabase* db);
// The first entry of a list with that name, found without walking the list;
// null when none has it.
const tdsNameEntry* tdsFirstObjectNamed(tdsDatabase* db, std::string_view name);
const tdsNameEntry* tdsFirstMaterialNamed(tdsDatabase* db, std::string_view name);
const tdsNameEntry* tdsFirstNodeNamed(tdsDatabase* db, std::string_view name);
void tdsMarkListsStale(tdsDatabase* db);
// A chunk just put into the tree, a new named object (its triangles
// already in it), a material or a node of the keyframer's hierarchy, goes
// at the end of its list when it stands after every chunk of that list, so
// that a file written record by record, a lookup before each (as the
// export's), does not read its lists again from the tree for each record;
// else, or when the list is stale already, the list stays stale.
void tdsListNewObject(tdsDatabase* db, tdsChunk* parent, tdsChunk* object, const std::string& name);
void tdsListNewMaterial(tdsDatabase* db, tdsChunk* parent, tdsChunk* entry, const std::string& name);
void tdsListNewNode(tdsDatabase* db, tdsChunk* keyframer, tdsChunk* node);
// Sets the version chunks of the database's kind; false with an error pushed
// when a keyframer header in the tree cannot be read.
bool tdsSetVersionChunks(tdsDatabase* db);
