/*
 * Builds, checks, loads and writes the chunk tree of a database, and keeps its lists of named
 * objects, materials and keyframer nodes. Loading reads only headers. ReadSubchunks walks each
 * parent's children through ReadChild, which records each chunk's position, length and source
 * file, and it hands 0x8001 entries to ReadExtensionChildren. Writing serializes the whole tree
 * into one byte vector through WriteChunk, which patches lengths that changed, and then puts those
 * bytes at offset 0 of the file. The three lists are rebuilt when their stale flag is set. The
 * tdsListNew functions append to a list instead, when the new chunk stands after every other chunk
 * of its kind. entriesLookedAt counts the work the lists do.
 */
#include "tdsdatabase.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "tdserrors.h"
#include "tdsrecords.h"
#include "tdslock.h"
#include "tdsstate.h"
#include "tdskeyframer.h"

namespace {

// A chunk header as stored: a 16-bit tag and a 32-bit length that counts the header itself, since
// a child's end is its position plus its length.
struct Header {
  std::int32_t tag = 0;
  std::uint32_t length = 0;
};

// Decodes little-endian, so bytes 4D 4D 2A 01 00 00 give tag 0x4D4D and length 0x012A = 298. A
// short read returns false and leaves header untouched.
bool ReadHeader(std::FILE* stream, Header& header) {
  std::uint8_t b[kTdsHeaderSize];
  if (std::fread(b, 1, sizeof b, stream) != sizeof b) return false;
  header.tag = b[0] | (b[1] << 8);
  // The two high bytes are widened to unsigned first, because b[5] << 24 done in int overflows
  // when b[5] is 0x80 or more.
  header.length = b[2] | (b[3] << 8) | (static_cast<std::uint32_t>(b[4]) << 16) |
                  (static_cast<std::uint32_t>(b[5]) << 24);
  return true;
}

// Pushes ERR_READING_FILE itself on failure, so callers only add their own code.
bool Seek(std::FILE* stream, std::uint64_t offset) {
  if (std::fseek(stream, static_cast<long>(offset), SEEK_SET) == 0) return true;
  tdsPushError(ERR_READING_FILE);
  return false;
}

// Reads the next child header of a parent that ends at `end`; the child must
// hold its header and end inside the parent.
tdsChunk* ReadChild(tdsFile* file, tdsChunk* parent, std::uint64_t offset, std::uint64_t end) {
  // Callers loop only while offset < end, so the subtraction cannot wrap. Fewer bytes left than a
  // header counts as a bad chunk, not as a read past the parent.
  if (end - offset < kTdsHeaderSize) {
    tdsPushError(ERR_INVALID_CHUNK);
    return nullptr;
  }
  Header header;
  if (!Seek(file->stream, offset)) return nullptr;
  if (!ReadHeader(file->stream, header)) {
    tdsPushError(ERR_READING_FILE);
    return nullptr;
  }
  // The length must cover at least the header and must end inside the parent: with offset 100 and
  // end 200, a length of 120 is rejected.
  if (header.length < kTdsHeaderSize || header.length > end - offset) {
    tdsPushError(ERR_INVALID_CHUNK);
    return nullptr;
  }
  // Only the header is taken. The child records where it lies and, by index and serial, which open
  // file holds it; its data is not read here.
  auto child = tdsNewChunk(header.tag);
  child->length = header.length;
  child->position = static_cast<std::uint32_t>(offset);
  child->source = file->index;
  child->sourceSerial = file->serial;
  return tdsAppendChunk(parent, std::move(child));
}

// The children of an extension-data entry: only 0x8002 to 0x800F ending
// inside their parent are kept; anything else ends the list.
void ReadExtensionChildren(tdsFile* file, tdsChunk* parent, int depth) {
  // Starts right after the parent's header, with no own data skipped. Every failure, and reaching
  // kTdsMaxChunkDepth, ends the list quietly with no error pushed, keeping the children already
  // appended.
  std::uint64_t offset = std::uint64_t{parent->position} + kTdsHeaderSize;
  const std::uint64_t end = std::uint64_t{parent->position} + parent->length;
  while (offset < end && depth < kTdsMaxChunkDepth) {
    Header header;
    if (end - offset < kTdsHeaderSize || std::fseek(file->stream, static_cast<long>(offset), SEEK_SET) != 0 ||
        !ReadHeader(file->stream, header))
      return;
    if (header.tag < 0x8002 || header.tag > 0x800F) return;
    if (header.length < kTdsHeaderSize || header.length > end - offset) return;
    auto child = tdsNewChunk(header.tag);
    child->length = header.length;
    child->position = static_cast<std::uint32_t>(offset);
    child->source = file->index;
    child->sourceSerial = file->serial;
    tdsChunk* kept = tdsAppendChunk(parent, std::move(child));
    // Recurses only into tags that tdsTagHasSubchunks names, one level deeper each time.
    if (tdsTagHasSubchunks(static_cast<std::uint32_t>(kept->tag))) ReadExtensionChildren(file, kept, depth + 1);
    offset += header.length;
  }
}

// Appends the headers of all of parent's children, recursively. Unlike extension children, any
// fault here, including nesting to kTdsMaxChunkDepth, fails the whole load with an error pushed.
bool ReadSubchunks(tdsFile* file, tdsChunk* parent, int depth) {
  if (depth >= kTdsMaxChunkDepth) {
    tdsPushError(ERR_INVALID_CHUNK);
    return false;
  }
  const std::uint64_t end = std::uint64_t{parent->position} + parent->length;
  if (!Seek(file->stream, std::uint64_t{parent->position} + kTdsHeaderSize)) return false;
  // Decodes the parent's own data without keeping it (null output), only to learn its size, since
  // children follow that data.
  const tdsDecodeResult own = tdsDecodeChunkData(file->stream, static_cast<std::uint32_t>(parent->tag),
                                                 parent->length - kTdsHeaderSize, nullptr);
  if (own.error) {
    tdsPushError(own.error);
    return false;
  }
  // For a parent at 10 whose own data is 12 bytes, the first child starts at 10 + kTdsHeaderSize +
  // 12.
  std::uint64_t offset = std::uint64_t{parent->position} + kTdsHeaderSize + own.ownSize;
  while (offset < end) {
    // A large file takes seconds: a stop of the holder ends the read.
    if (tdsStopRequested()) {
      tdsPushError(ERR_READING_DATABASE);
      return false;
    }
    tdsChunk* child = ReadChild(file, parent, offset, end);
    bool read = child != nullptr;
    if (read && child->tag == 0x8001)
      ReadExtensionChildren(file, child, depth + 1);
    else if (read && tdsTagHasSubchunks(static_cast<std::uint32_t>(child->tag)))
      read = ReadSubchunks(file, child, depth + 1);
    // Each level that fails pushes ERR_READING_DATABASE above the inner error, so a deep fault
    // leaves one entry per level.
    if (!read) {
      tdsPushError(ERR_READING_DATABASE);
      return false;
    }
    // ReadChild required a length of at least a header, so every pass moves forward, and a length
    // of at most end - offset keeps the walk inside the parent.
    offset += child->length;
  }
  return true;
}

// Appends chunk and its subtree to out: the header carrying the stored length, then the encoded
// data, then the children. target records the file index it went to.
bool WriteChunk(tdsChunk* chunk, std::uint8_t target, std::vector<std::uint8_t>& out) {
  // Chunks tagged 0 or 0x80F0 are left out and count as written. A top left at tag 0 by a load
  // therefore writes no bytes.
  if (chunk->tag == 0 || chunk->tag == 0x80F0) return true;
  const bool hadData = chunk->data != nullptr;
  tdsChunkData* data = tdsReadChunkData(chunk);
  // A chunk whose data cannot be read fails, unless its source is 255, which ReadAllData sets once
  // the data is held in memory.
  if (!data && chunk->source != 255) return false;
  const std::size_t start = out.size();
  const std::uint32_t stored = chunk->length;
  // The stored length goes in as a placeholder and is patched below once the real size is known.
  out.push_back(static_cast<std::uint8_t>(chunk->tag));
  out.push_back(static_cast<std::uint8_t>(chunk->tag >> 8));
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(stored >> (8 * i)));
  if (data) {
    if (const int error = tdsEncodeChunkData(static_cast<std::uint32_t>(chunk->tag), *data, out)) {
      tdsPushError(error);
      return false;
    }
  }
  // An extension-data entry read from a file is written as its raw body,
  // which holds its children.
  if (!(chunk->tag == 0x8001 && data))
    for (auto& child : chunk->children)
      if (!WriteChunk(child.get(), target, out)) return false;
  // The length field holds 4 bytes, so a subtree larger than 0xFFFFFFFF bytes cannot be written.
  const std::size_t written = out.size() - start;
  if (written > 0xFFFFFFFFu) {
    tdsPushError(ERR_INVALID_DATA);
    return false;
  }
  // If the stored header said 40 but 52 bytes came out, bytes start+2 to start+5 get 52, and
  // chunk->length becomes 52 so the tree matches the file.
  if (written != stored) {
    for (int i = 0; i < 4; ++i) out[start + 2 + i] = static_cast<std::uint8_t>(written >> (8 * i));
    chunk->length = static_cast<std::uint32_t>(written);
  }
  chunk->target = target;
  // Data read only for this write is dropped again, so writing does not leave every chunk's data
  // loaded.
  if (!hadData) tdsDropChunkData(chunk);
  return true;
}

// Replaces the chunk's data with fresh data for its tag that holds the single number value.
void SetLong(tdsChunk* chunk, double value) {
  chunk->data = std::make_unique<tdsChunkData>(tdsNewChunkData(static_cast<std::uint32_t>(chunk->tag), 0));
  chunk->data->numbers.assign(1, value);
}

// Takes only direct children with tag, in tree order; a null parent gives an empty list.
std::vector<tdsNameEntry> CollectNamed(tdsChunk* parent, std::int32_t tag, std::string (*nameOf)(tdsChunk*)) {
  std::vector<tdsNameEntry> list;
  if (!parent) return list;
  for (auto& child : parent->children)
    if (child->tag == tag) list.push_back({nameOf(child.get()), child.get()});
  return list;
}

// emplace keeps the first index for a repeated name, so names A, B, A map A to 0 and B to 1. The
// keys view the entries' own strings.
void IndexNames(tdsNamedList& list) {
  list.firstOfName.clear();
  for (std::size_t i = 0; i < list.entries.size(); ++i) list.firstOfName.emplace(list.entries[i].name, i);
}

void SetNamedList(tdsDatabase* db, tdsNamedList& list, std::vector<tdsNameEntry> entries) {
  // Counts one look for each entry taken in.
  db->entriesLookedAt += entries.size();
  list.entries = std::move(entries);
  IndexNames(list);
}

void AppendNamed(tdsDatabase* db, tdsNamedList& list, tdsNameEntry entry) {
  ++db->entriesLookedAt;
  // The index's keys view the entries' names, which move with the entries
  // when the vector grows: then the index is made again (as often as the
  // vector doubles).
  const bool moves = list.entries.size() == list.entries.capacity();
  list.entries.push_back(std::move(entry));
  if (moves)
    IndexNames(list);
  else
    list.firstOfName.emplace(list.entries.back().name, list.entries.size() - 1);
}

// Whether no chunk after child among its parent's children is one that
// `listed` takes, `list` being the up-to-date list of the others: then the
// chunk that `listed` takes first before child is the list's last (none
// when the list is empty). Read back from child, which stands next to the
// last of its kind when the records are put one after the other, not from
// the end, past every chunk of a lower rank.
bool LastListed(tdsDatabase* db, tdsChunk* parent, const tdsChunk* child, const tdsNamedList& list,
                bool (*listed)(std::int32_t tag)) {
  // Returns false when child is not among parent's children. With children [object A, object B,
  // material, new object C], the walk back from C passes the material and stops at B, and it is
  // true only when B is the list's last entry.
  auto it = tdsChildPosition(parent, child);
  if (it == parent->children.end()) return false;
  const tdsChunk* last = list.entries.empty() ? nullptr : list.entries.back().chunk;
  while (it != parent->children.begin()) {
    --it;
    ++db->entriesLookedAt;
    if (listed((*it)->tag)) return it->get() == last;
  }
  // No chunk of the kind stands before child, which fits only an empty list.
  return last == nullptr;
}

bool IsObject(std::int32_t tag) { return tag == 0x4000; }
bool IsMaterial(std::int32_t tag) { return tag == 0xAFFF; }
// Nodes are the keyframer tags 0xB001 to 0xB007.
bool IsNode(std::int32_t tag) { return tag >= 0xB001 && tag <= 0xB007; }

// One hash lookup, counted once whether or not the name is found.
const tdsNameEntry* FirstNamed(tdsDatabase* db, const tdsNamedList& list, std::string_view name) {
  ++db->entriesLookedAt;
  const auto found = list.firstOfName.find(name);
  return found == list.firstOfName.end() ? nullptr : &list.entries[found->second];
}

// The name is the first string of the chunk's data; that data is dropped afterwards.
std::string ObjectName(tdsChunk* chunk) {
  std::string name = tdsChunkString(chunk, 0);
  tdsDropChunkData(chunk);
  return name;
}

// The name comes from the material's 0xA000 child, whose data is dropped afterwards.
std::string MaterialName(tdsChunk* chunk) {
  tdsChunk* nameChunk = tdsFindChild(chunk, 0xA000);
  std::string name = tdsChunkString(nameChunk, 0);
  tdsDropChunkData(nameChunk);
  return name;
}

}  // namespace

// Makes the list when *list is null, then empties it and reserves count names, or 5 when count is
// 0.
void tdsInitNameList(tdsNameList** list, std::uint32_t count) {
  if (!list) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  if (!*list) *list = new tdsNameList;
  (*list)->names.clear();
  (*list)->names.reserve(count ? count : 5);
}

void tdsReleaseNameList(tdsNameList** list) { tdsReleaseRecord(list); }

void tdsInitDatabase(tdsDatabase** db) {
  tdsInitRecord(db);
}

// A null db is ignored; *db is always left null.
void tdsReleaseDatabase(tdsDatabase** db) {
  if (!db) return;
  delete *db;
  *db = nullptr;
}

// Judged only by the top chunk's tag.
int tdsDatabaseKind(tdsDatabase* db) {
  if (!db || !db->top) return TDS_NO_DATABASE;
  switch (db->top->tag) {
    case 0x4D4D: return TDS_MESH_FILE;
    case 0xC23D: return TDS_PROJECT_FILE;
    case 0x3DAA: return TDS_MATERIAL_LIBRARY;
    default: return TDS_NO_DATABASE;
  }
}

bool tdsCheckDatabase(tdsDatabase* db, bool materialLibraryToo) {
  if (!db) {
    tdsPushError(ERR_INVALID_ARG);
    return false;
  }
  if (!db->top) {
    tdsPushError(ERR_INVALID_DATABASE);
    return false;
  }
  const int kind = tdsDatabaseKind(db);
  if (kind == TDS_MESH_FILE || kind == TDS_PROJECT_FILE || (materialLibraryToo && kind == TDS_MATERIAL_LIBRARY))
    return true;
  tdsPushError(ERR_WRONG_DATABASE);
  return false;
}

// A missing child is made only when make is set, and it goes in through tdsInsertChunk.
tdsChunk* tdsTopChild(tdsDatabase* db, std::int32_t tag, bool make) {
  if (!db || !db->top) return nullptr;
  tdsChunk* chunk = tdsFindChild(db->top.get(), tag);
  if (!chunk && make) chunk = tdsInsertChunk(db->top.get(), tdsNewChunk(tag));
  return chunk;
}

void tdsMarkListsStale(tdsDatabase* db) {
  db->objectListStale = db->materialListStale = db->nodeListStale = 1;
}

// Rebuilding the objects also rebuilds meshes: each listed object that has a 0x4100 child, each
// one counted.
const std::vector<tdsNameEntry>& tdsObjectList(tdsDatabase* db) {
  if (db->objectListStale) {
    SetNamedList(db, db->objects, CollectNamed(tdsTopChild(db, 0x3D3D, false), 0x4000, ObjectName));
    db->meshes.clear();
    for (const tdsNameEntry& entry : db->objects.entries) {
      ++db->entriesLookedAt;
      if (tdsFindChild(entry.chunk, 0x4100)) db->meshes.push_back(entry);
    }
    db->objectListStale = 0;
  }
  return db->objects.entries;
}

const std::vector<tdsNameEntry>& tdsMaterialList(tdsDatabase* db) {
  if (db->materialListStale) {
    // A material library holds its materials directly under the top; the other kinds hold them
    // under 0x3D3D.
    tdsChunk* parent = tdsDatabaseKind(db) == TDS_MATERIAL_LIBRARY ? db->top.get() : tdsTopChild(db, 0x3D3D, false);
    SetNamedList(db, db->materials, CollectNamed(parent, 0xAFFF, MaterialName));
    db->materialListStale = 0;
  }
  return db->materials.entries;
}

const std::vector<tdsNameEntry>& tdsNodeList(tdsDatabase* db) {
  if (db->nodeListStale) {
    std::vector<tdsNameEntry> nodes;
    // Without a keyframer chunk the node list is simply empty.
    if (tdsChunk* keyframer = tdsTopChild(db, 0xB000, false))
      for (auto& child : keyframer->children)
        if (IsNode(child->tag)) nodes.push_back({tdsNodeListName(child.get()), child.get()});
    SetNamedList(db, db->nodes, std::move(nodes));
    db->nodeListStale = 0;
  }
  return db->nodes.entries;
}

// meshes is only current after the object list is, hence the call.
const std::vector<tdsNameEntry>& tdsMeshObjectList(tdsDatabase* db) {
  tdsObjectList(db);
  return db->meshes;
}

const tdsNameEntry* tdsFirstObjectNamed(tdsDatabase* db, std::string_view name) {
  tdsObjectList(db);
  return FirstNamed(db, db->objects, name);
}

const tdsNameEntry* tdsFirstMaterialNamed(tdsDatabase* db, std::string_view name) {
  tdsMaterialList(db);
  return FirstNamed(db, db->materials, name);
}

const tdsNameEntry* tdsFirstNodeNamed(tdsDatabase* db, std::string_view name) {
  tdsNodeList(db);
  return FirstNamed(db, db->nodes, name);
}

void tdsListNewObject(tdsDatabase* db, tdsChunk* parent, tdsChunk* object, const std::string& name) {
  // Appends only when the list is current and object follows its last entry. Otherwise the list is
  // marked stale, so the next read rebuilds it from the tree.
  if (db->objectListStale || !LastListed(db, parent, object, db->objects, IsObject)) {
    db->objectListStale = 1;
    return;
  }
  AppendNamed(db, db->objects, {name, object});
  ++db->entriesLookedAt;
  if (tdsFindChild(object, 0x4100)) db->meshes.push_back({name, object});
}

void tdsListNewMaterial(tdsDatabase* db, tdsChunk* parent, tdsChunk* entry, const std::string& name) {
  if (db->materialListStale || !LastListed(db, parent, entry, db->materials, IsMaterial)) {
    db->materialListStale = 1;
    return;
  }
  AppendNamed(db, db->materials, {name, entry});
}

void tdsListNewNode(tdsDatabase* db, tdsChunk* keyframer, tdsChunk* node) {
  if (db->nodeListStale || !LastListed(db, keyframer, node, db->nodes, IsNode)) {
    db->nodeListStale = 1;
    return;
  }
  AppendNamed(db, db->nodes, {tdsNodeListName(node), node});
}

// A mesh file gets a top 0x0002 child set to 3. Mesh and project files get a 0x3D3E child set to 3
// under 0x3D3D, and a keyframer 0xB00A header whose first number is 5, a new header starting as
// {5, 30}. 0x3D3D and 0xB000 are made when missing. A material library or an unknown top gets
// nothing more and returns true.
bool tdsSetVersionChunks(tdsDatabase* db) {
  const int kind = tdsDatabaseKind(db);
  if (kind == TDS_MESH_FILE) SetLong(tdsReplaceOrAddChild(db->top.get(), 0x0002), 3);
  if (kind != TDS_MESH_FILE && kind != TDS_PROJECT_FILE) return true;
  SetLong(tdsReplaceOrAddChild(tdsTopChild(db, 0x3D3D, true), 0x3D3E), 3);
  tdsChunk* keyframer = tdsTopChild(db, 0xB000, true);
  tdsChunk* header = tdsFindChild(keyframer, 0xB00A);
  if (!header) {
    header = tdsInsertChunk(keyframer, tdsNewChunkWithData(0xB00A));
    header->data->numbers = {5, 30};
  }
  tdsChunkData* data = tdsReadChunkFields(header, 2, 1);
  if (!data) return false;
  data->numbers[0] = 5;
  // The keyframer's children may have changed, so the node list is read again from the tree.
  db->nodeListStale = 1;
  return true;
}

void tdsCreateDatabase(tdsDatabase* db, int kind) {
  if (!db) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  // Indexed by kind - 1, so kind 2, a project file, gets top tag 0xC23D.
  static constexpr std::array<std::int32_t, 3> kTops = {0x4D4D, 0xC23D, 0x3DAA};
  if (kind < TDS_MESH_FILE || kind > TDS_MATERIAL_LIBRARY) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  *db = tdsDatabase{};
  db->top = tdsNewChunk(kTops[static_cast<std::size_t>(kind - 1)]);
  tdsSetVersionChunks(db);
}

void tdsLoadDatabase(tdsFile* file, tdsDatabase* db) {
  if (!file || !db) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  // A file not open for reading leaves db untouched and pushes nothing.
  if (file->mode != TDS_FILE_READ || !file->stream) return;
  *db = tdsDatabase{};
  // A tag-0 top stands until the header is read, recording the source file.
  db->top = tdsNewChunk(0);
  tdsChunk* top = db->top.get();
  top->source = file->index;
  top->sourceSerial = file->serial;
  tdsSetCurrentFile(file);
  Header header;
  // The file's size bounds the top chunk's length below.
  if (std::fseek(file->stream, 0, SEEK_END) != 0) {
    tdsPushError(ERR_READING_FILE);
    tdsPushError(ERR_CREATING_DATABASE);
    return;
  }
  const long size = std::ftell(file->stream);
  if (size < 0 || !Seek(file->stream, 0)) {
    tdsPushError(ERR_CREATING_DATABASE);
    return;
  }
  if (!ReadHeader(file->stream, header)) {
    tdsPushError(ERR_READING_FILE);
    tdsPushError(ERR_CREATING_DATABASE);
    return;
  }
  top->tag = header.tag;
  top->length = header.length;
  // A first tag of no known kind leaves a childless top and pushes nothing, and tdsDatabaseKind
  // then reports TDS_NO_DATABASE.
  if (tdsDatabaseKind(db) == TDS_NO_DATABASE) return;
  // The top's length must cover its header and fit in the file.
  if (header.length < kTdsHeaderSize || header.length > static_cast<std::uint64_t>(size)) {
    tdsPushError(ERR_INVALID_CHUNK);
    tdsPushError(ERR_CREATING_DATABASE);
    return;
  }
  if (!ReadSubchunks(file, top, 0) || !tdsResolveNodeParents(db)) {
    tdsPushError(ERR_CREATING_DATABASE);
    return;
  }
}

void tdsWriteDatabase(tdsFile* file, tdsDatabase* db) {
  if (!file || !db) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  if (!db->top) {
    tdsPushError(ERR_INVALID_DATABASE);
    return;
  }
  // The version chunks are set before the file mode is checked, so the tree changes even when
  // nothing gets written.
  if (!tdsSetVersionChunks(db)) {
    tdsPushError(ERR_WRITING_DATABASE);
    return;
  }
  if (file->mode != TDS_FILE_WRITE || !file->stream) return;
  if (!tdsStoreNodeParentIndices(db)) {
    tdsPushError(ERR_WRITING_DATABASE);
    return;
  }
  tdsSetCurrentFile(file);
  // The whole tree is serialized before any byte goes out, so a WriteChunk failure leaves the file
  // unchanged.
  std::vector<std::uint8_t> bytes;
  if (!WriteChunk(db->top.get(), file->index, bytes)) {
    tdsPushError(ERR_WRITING_DATABASE);
    return;
  }
  if (std::fseek(file->stream, 0, SEEK_SET) != 0 ||
      std::fwrite(bytes.data(), 1, bytes.size(), file->stream) != bytes.size() || std::fflush(file->stream) != 0) {
    // errno is read right after the failing call, before pushing.
    tdsPushSystemError(ERR_WRITING_FILE, errno);
    tdsPushError(ERR_WRITING_DATABASE);
  }
}

namespace {
// Loads every chunk's data into memory and marks it with source and target 255 and serial 0, so
// the tree refers to no file; it stops at the first chunk that cannot be read.
bool ReadAllData(tdsChunk* chunk) {
  if (!tdsReadChunkData(chunk) && chunk->source != 255) return false;
  chunk->source = 255;
  chunk->target = 255;
  chunk->sourceSerial = 0;
  for (auto& child : chunk->children)
    if (!ReadAllData(child.get())) return false;
  return true;
}
}  // namespace

void tdsDisconnectDatabase(tdsDatabase* db) {
  if (!db) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  if (!db->top) {
    tdsPushError(ERR_INVALID_DATABASE);
    return;
  }
  ReadAllData(db->top.get());
}

void tdsCopyDatabase(tdsDatabase* source, tdsDatabase* destination) {
  if (!source || !destination) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  if (!source->top) {
    tdsPushError(ERR_INVALID_DATABASE);
    return;
  }
  // Assigning the new tree frees the destination's old one.
  destination->top = tdsCopyChunk(source->top.get());
  // The destination's lists named chunks of its old tree.
  tdsMarkListsStale(destination);
}
