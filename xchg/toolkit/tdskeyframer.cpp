/*
 * Reads and writes the keyframer section of a chunk database: object motion records, deleting and
 * copying nodes between databases, the keyframer header, and printed node lists and trees. Nodes
 * are the keyframer's children whose tags are in kHierarchyTags. ListNodes gathers each node's
 * identifier, header name, instance and parent index. tdsResolveNodeParents turns parent indices
 * into parent-name chunks, and tdsStoreNodeParentIndices turns parent names back into renumbered
 * identifiers and indices. Lookups by name or index go through tdsNodeList, and deleting, copying
 * and resolving set nodeListStale so that the list is read again.
 */
#include "tdskeyframer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tdserrors.h"

namespace {

// The top-level chunk that holds the nodes and the header chunks 0xB00A, 0xB009 and 0xB008;
// tdsTopChild creates it only when passed true.
constexpr std::int32_t kKeyframer = 0xB000;
constexpr std::int32_t kObjectNode = 0xB002;
constexpr std::int32_t kNodeHeader = 0xB010;
constexpr std::int32_t kInstance = 0xB011;
constexpr std::int32_t kNodeId = 0xB030;
// A child of a node header that holds the parent's full name, for example "Box.01".
constexpr std::int32_t kParentName = 0x80F0;
// The node tags of the hierarchy, in the order in which it is resolved.
constexpr std::int32_t kHierarchyTags[] = {0xB004, 0xB002, 0xB003, 0xB005, 0xB006, 0xB007};

// A linear search over the six hierarchy tags.
bool InHierarchy(std::int32_t tag) {
  return std::find(std::begin(kHierarchyTags), std::end(kHierarchyTags), tag) != std::end(kHierarchyTags);
}

// An integer field of decoded data; the values came from the file's own
// integer fields or from ours.
std::int64_t Whole(double value) {
  // NaN and infinities become 0. The clamp keeps the cast within the range of int64, so 1e20
  // becomes 9e18. Callers narrow the result further, and casting to uint16 or int keeps only the
  // low bits.
  if (!std::isfinite(value)) return 0;
  return static_cast<std::int64_t>(std::clamp(value, -9.0e18, 9.0e18));
}

// An id or parent of -1 means none. chunk points at the keyframer child and is not owned.
struct ListedNode {
  int id;
  std::int32_t tag;
  std::string name, instance;
  int parent;
  tdsChunk* chunk;
};

// The nodes of the hierarchy in child order. False with an error pushed
// when a node header cannot be read.
bool ListNodes(tdsChunk* keyframer, std::vector<ListedNode>& list) {
  for (auto& child : keyframer->children) {
    if (!InHierarchy(child->tag)) continue;
    // The id and parent stay -1 when the node has no identifier or header chunk.
    ListedNode node{-1, child->tag, "", "", -1, child.get()};
    if (tdsChunk* id = tdsFindChild(child.get(), kNodeId)) {
      // The identifier chunk must hold at least one number and no strings.
      const tdsChunkData* data = tdsReadChunkFields(id, 1, 0);
      if (!data) return false;
      node.id = static_cast<int>(Whole(data->numbers[0]));
    }
    if (tdsChunk* header = tdsFindChild(child.get(), kNodeHeader)) {
      // The header needs three numbers and one string: numbers 0 and 1 are flags (see ReadMotion)
      // and number 2 is the parent index.
      const tdsChunkData* data = tdsReadChunkFields(header, 3, 1);
      if (!data) return false;
      node.name = data->strings[0];
      node.parent = static_cast<int>(Whole(data->numbers[2]));
    }
    // Only object nodes take an instance name, as in tdsNodeListName.
    if (child->tag == kObjectNode)
      if (tdsChunk* instance = tdsFindChild(child.get(), kInstance)) {
        const tdsChunkData* data = tdsReadChunkFields(instance, 0, 1);
        if (!data) return false;
        node.instance = data->strings[0];
      }
    list.push_back(std::move(node));
  }
  return true;
}

// The first node of each identifier, so that a parent is found without
// walking the list for each node.
std::unordered_map<int, const ListedNode*> ById(const std::vector<ListedNode>& list) {
  std::unordered_map<int, const ListedNode*> byId;
  // emplace never replaces, so a later node with a duplicate id is not reachable. The pointers
  // point into list and stay valid only while list is not resized.
  for (const ListedNode& node : list) byId.emplace(node.id, &node);
  return byId;
}

const ListedNode* FindById(tdsDatabase* db, const std::unordered_map<int, const ListedNode*>& byId, int id) {
  // Each lookup is counted in the database's entriesLookedAt.
  ++db->entriesLookedAt;
  const auto found = byId.find(id);
  return found == byId.end() ? nullptr : found->second;
}

std::string FullName(const std::string& name, const std::string& instance) {
  // For example, "Box" and "01" give "Box.01", and "Box" with an empty instance gives "Box".
  return instance.empty() ? name : name + "." + instance;
}

// The node of `tag` whose list name is `name`: the first of that name, or
// of those after it.
tdsChunk* FindNode(tdsDatabase* db, const char* name, std::int32_t tag) {
  const tdsNameEntry* first = tdsFirstNodeNamed(db, name);
  if (!first) return nullptr;
  const auto& nodes = tdsNodeList(db);
  // The scan starts at the first entry of the name, found by its offset in the list's storage. The
  // tag is checked because the first entry of that name can be a node of another tag, such as a
  // target.
  for (auto entry = nodes.begin() + (first - nodes.data()); entry != nodes.end(); ++entry) {
    ++db->entriesLookedAt;
    if (entry->chunk->tag == tag && entry->name == name) return entry->chunk;
  }
  return nullptr;
}

tdsChunk* NodeAt(tdsDatabase* db, std::uint32_t index, std::int32_t tag) {
  for (const auto& entry : tdsNodeList(db)) {
    ++db->entriesLookedAt;
    // Because of &&, index drops only on nodes of the tag. For index 1, the first match leaves
    // index at 0 and the second match returns.
    if (entry.chunk->tag == tag && index-- == 0) return entry.chunk;
  }
  return nullptr;
}

std::int32_t TargetTagOf(std::int32_t tag) {
  // Tag 0xB003 pairs with 0xB004 and 0xB007 with 0xB006. Delete and copy move the paired node of
  // the same name along with the node, and 0 means there is no paired node.
  return tag == 0xB003 ? 0xB004 : tag == 0xB007 ? 0xB006 : 0;
}

template <class Value, class Read>
bool ReadTrack(tdsChunk* node, std::int32_t tag, tdsTrack<Value>& track, std::size_t numbersPerValue, Read read) {
  // The reset means that an absent chunk leaves an empty track and still returns true.
  track = {};
  tdsChunk* chunk = tdsFindChild(node, tag);
  if (!chunk) return true;
  // The chunk needs at least the four header numbers: flags, two numbers that are ignored here,
  // and the key count.
  tdsChunkData* data = tdsReadChunkFields(chunk, 4, 0);
  if (!data) return false;
  const auto keys = static_cast<std::uint32_t>(Whole(data->numbers[3]));
  const std::size_t perKey = 7 + numbersPerValue;
  // Each key takes seven numbers plus its value. For a position track with 2 keys, perKey is 10,
  // so at least 4 + 20 = 24 numbers are needed.
  if (data->numbers.size() < 4 + std::size_t{keys} * perKey) {
    tdsPushError(ERR_INVALID_CHUNK);
    return false;
  }
  track.flags = static_cast<std::uint16_t>(Whole(data->numbers[0]));
  track.keyCount = keys;
  track.keys.resize(keys);
  track.values.resize(keys);
  for (std::uint32_t k = 0; k < keys; ++k) {
    const double* n = data->numbers.data() + 4 + std::size_t{k} * perKey;
    tdsKey& key = track.keys[k];
    // The frame goes through uint32 on its way to int32, so a stored 4294967295 reads as -1.
    key.frame = static_cast<std::int32_t>(static_cast<std::uint32_t>(Whole(n[0])));
    key.flags = static_cast<std::uint16_t>(Whole(n[1]));
    key.tension = static_cast<float>(n[2]);
    key.continuity = static_cast<float>(n[3]);
    key.bias = static_cast<float>(n[4]);
    key.easeTo = static_cast<float>(n[5]);
    key.easeFrom = static_cast<float>(n[6]);
    // The callback gets the numbers just after the key's seven, and the key index, so morph names
    // can be taken from the chunk's strings.
    if (!read(*data, n + 7, k, track.values[k])) {
      tdsPushError(ERR_INVALID_CHUNK);
      return false;
    }
  }
  return true;
}

void PutKey(std::vector<double>& numbers, const tdsKey& key) {
  // Writes the seven key numbers in the order ReadTrack reads them, with the frame as unsigned.
  numbers.insert(numbers.end(), {static_cast<double>(static_cast<std::uint32_t>(key.frame)),
                                 static_cast<double>(key.flags), key.tension, key.continuity, key.bias, key.easeTo,
                                 key.easeFrom});
}

template <class Track>
bool TrackIsSet(const Track& track) {
  // A track counts as set only if it has a key count and a key vector that is not empty.
  return track.keyCount > 0 && !track.keys.empty();
}

template <class Track>
bool TrackFits(const Track& track) {
  if (!TrackIsSet(track)) return true;
  // A requires-expression checks at compile time whether the track has a values member. A track
  // without one only needs enough keys.
  if constexpr (requires { track.values; })
    return track.keys.size() >= track.keyCount && track.values.size() >= track.keyCount;
  else
    return track.keys.size() >= track.keyCount;
}

template <class Value, class Write>
void PutTrack(tdsChunk* node, std::int32_t tag, const tdsTrack<Value>& track, Write write) {
  // An unset track writes no chunk, and reading it back gives an empty track.
  if (!TrackIsSet(track)) return;
  tdsChunk* chunk = tdsAddChild(node, tag);
  chunk->data = std::make_unique<tdsChunkData>();
  auto& numbers = chunk->data->numbers;
  // Numbers 1 and 2 are written as zero; ReadTrack ignores them.
  numbers = {static_cast<double>(track.flags), 0, 0, static_cast<double>(track.keyCount)};
  for (std::uint32_t k = 0; k < track.keyCount; ++k) {
    PutKey(numbers, track.keys[k]);
    // The value follows the key's seven numbers, which keeps the per-key stride that ReadTrack
    // checks. Morph values go into the strings instead.
    write(*chunk->data, track.values[k]);
  }
}

void DeleteNode(tdsDatabase* db, tdsChunk* node) {
  // Passing false means no keyframer is created, so nothing happens on a database without one.
  tdsChunk* keyframer = tdsTopChild(db, kKeyframer, false);
  if (!keyframer || !node) return;
  const std::int32_t target = TargetTagOf(node->tag);
  // The name is taken from the node's header and instance before the node is detached, because the
  // paired target node is found by that same list name.
  const std::string name = tdsNodeListName(node);
  tdsDetachChunk(keyframer, node);
  if (target)
    if (tdsChunk* targetNode = FindNode(db, name.c_str(), target)) tdsDetachChunk(keyframer, targetNode);
  // The node list still lists the removed chunks until it is read again.
  db->nodeListStale = 1;
}

// Copies a node, and its target node, replacing the destination's nodes of
// the same name and tag.
void CopyNode(tdsDatabase* destination, tdsDatabase* source, tdsChunk* node) {
  const std::int32_t tag = node->tag;
  const std::string name = tdsNodeListName(node);
  const std::int32_t targetTag = TargetTagOf(tag);
  // The source's target node is found before anything in the destination changes.
  tdsChunk* targetNode = targetTag ? FindNode(source, name.c_str(), targetTag) : nullptr;
  // DeleteNode also drops the destination's paired target of that name, so the copied target does
  // not sit next to an old one.
  if (tdsChunk* old = FindNode(destination, name.c_str(), tag)) DeleteNode(destination, old);
  tdsChunk* keyframer = tdsTopChild(destination, kKeyframer, true);
  // Copies are inserted, so the source database stays as it was.
  tdsInsertChunk(keyframer, tdsCopyChunk(node));
  if (targetNode) tdsInsertChunk(keyframer, tdsCopyChunk(targetNode));
  destination->nodeListStale = 1;
}

void ReadMotion(tdsChunk* original, tdsObjectMotion** motion) {
  // Fields are read from a copy of the node, so whatever reading attaches to chunks lands on the
  // copy, which is freed on return.
  std::unique_ptr<tdsChunk> node = tdsCopyChunk(original);
  tdsObjectMotion* record = tdsInitRecord(motion);
  record->morphSmooth = 0;
  // A failed header, pivot or box read still lets the other fixed fields be read. The tracks are
  // read only if everything before them succeeded. No status is returned, and the record keeps
  // whatever was read.
  bool read = true;
  if (tdsChunk* header = tdsFindChild(node.get(), kNodeHeader)) {
    if (const tdsChunkData* data = tdsReadChunkFields(header, 3, 1)) {
      tdsCopyName(record->name, data->strings[0]);
      record->flags1 = static_cast<std::uint16_t>(Whole(data->numbers[0]));
      record->flags2 = static_cast<std::uint16_t>(Whole(data->numbers[1]));
      if (tdsChunk* parent = tdsFindChild(header, kParentName)) tdsCopyName(record->parent, tdsChunkString(parent, 0));
    } else {
      read = false;
    }
  }
  if (tdsChunk* instance = tdsFindChild(node.get(), kInstance)) tdsCopyName(record->instance, tdsChunkString(instance, 0));
  auto point = [](const tdsChunkData& d, std::size_t at) {
    return tdsPoint3{static_cast<float>(d.numbers[at]), static_cast<float>(d.numbers[at + 1]),
                     static_cast<float>(d.numbers[at + 2])};
  };
  // The pivot is three numbers.
  if (tdsChunk* pivot = tdsFindChild(node.get(), 0xB013)) {
    if (const tdsChunkData* d = tdsReadChunkFields(pivot, 3, 0)) record->pivot = point(*d, 0);
    else read = false;
  }
  if (tdsChunk* box = tdsFindChild(node.get(), 0xB014)) {
    // The bounding box is six numbers: the minimum corner, then the maximum.
    if (const tdsChunkData* d = tdsReadChunkFields(box, 6, 0)) {
      record->boundMin = point(*d, 0);
      record->boundMax = point(*d, 3);
    } else {
      read = false;
    }
  }
  // Without this chunk, morphSmooth stays at the 0 set above.
  if (tdsChunk* smooth = tdsFindChild(node.get(), 0xB015)) record->morphSmooth = static_cast<float>(tdsChunkNumber(smooth, 0));
  auto readPoint = [&point](const tdsChunkData& d, const double* n, std::uint32_t, tdsPoint3& v) {
    // The point's offset is recovered from the position of n in the numbers.
    v = point(d, static_cast<std::size_t>(n - d.numbers.data()));
    return true;
  };
  // Because of &&, the first failing track stops the ones after it, and those keep the values
  // tdsInitRecord gave them.
  read = read && ReadTrack(node.get(), 0xB020, record->position, 3, readPoint) &&
         ReadTrack(node.get(), 0xB021, record->rotation, 4,
                   [](const tdsChunkData&, const double* n, std::uint32_t, tdsRotationKeyValue& v) {
                     v = {static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2]),
                          static_cast<float>(n[3])};
                     return true;
                   }) &&
         ReadTrack(node.get(), 0xB022, record->scale, 3, readPoint) &&
         ReadTrack(node.get(), 0xB026, record->morph, 0,
                   [](const tdsChunkData& d, const double*, std::uint32_t k, tdsMorphName& v) {
                     // Morph values take no numbers; each key's name is the string at its index,
                     // and a missing string fails the track.
                     if (k >= d.strings.size()) return false;
                     v = {};
                     // The record is zero-filled first and at most size-1 chars are copied, so the
                     // name stays terminated; a longer name is cut short.
                     std::strncpy(v.data(), d.strings[k].c_str(), v.size() - 1);
                     return true;
                   });
  if (read) {
    tdsTrack<char> hide;
    // Hide keys carry no value; the char values are read as nothing and dropped, and only the
    // count, flags and keys are kept.
    read = ReadTrack(node.get(), 0xB029, hide, 0,
                     [](const tdsChunkData&, const double*, std::uint32_t, char&) { return true; });
    record->hide = {hide.keyCount, hide.flags, std::move(hide.keys)};
  }
}

}  // namespace

// Builds the name used in node lookups: the header string, plus ".instance" for object nodes that
// have one. The decoded data is dropped from each chunk once its string has been taken.
std::string tdsNodeListName(tdsChunk* node) {
  std::string name;
  if (tdsChunk* header = tdsFindChild(node, kNodeHeader)) {
    name = tdsChunkString(header, 0);
    tdsDropChunkData(header);
  }
  if (node->tag == kObjectNode)
    if (tdsChunk* instance = tdsFindChild(node, kInstance)) {
      name += ".";
      name += tdsChunkString(instance, 0);
      tdsDropChunkData(instance);
    }
  return name;
}

namespace {

// The chunks whose first string is an object's or a node's name.
std::vector<tdsChunk*> NameChunks(tdsDatabase* db) {
  std::vector<tdsChunk*> chunks;
  if (tdsChunk* objects = tdsTopChild(db, 0x3D3D, false))
    for (auto& child : objects->children)
      if (child->tag == 0x4000) chunks.push_back(child.get());
  if (tdsChunk* keyframer = tdsTopChild(db, kKeyframer, false))
    for (auto& node : keyframer->children)
      if (InHierarchy(node->tag))
        for (auto& part : node->children)
          if (part->tag == kNodeHeader || part->tag == kInstance) chunks.push_back(part.get());
  return chunks;
}

}  // namespace

void tdsShortenLongNames(tdsDatabase* db, std::string (*uniqueName)(const std::string& name)) {
  if (!db || !uniqueName) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  if (!db->top) {
    tdsPushError(ERR_INVALID_DATABASE);
    return;
  }
  const std::vector<tdsChunk*> chunks = NameChunks(db);
  std::set<std::string> taken;
  std::vector<std::pair<tdsChunk*, tdsChunkData*>> longOnes;
  for (tdsChunk* chunk : chunks) {
    tdsChunkData* data = tdsReadChunkFields(chunk, 0, 1);
    // A failed read returns before any name has been changed.
    if (!data) return;
    // Names within the limit are taken as they are, so no shortened name can collide with them.
    if (data->strings[0].size() <= kTdsObjectNameLength)
      taken.insert(data->strings[0]);
    else
      longOnes.emplace_back(chunk, data);
  }
  if (longOnes.empty()) return;
  std::map<std::string, std::string> shortened;
  for (auto& [chunk, data] : longOnes) {
    std::string& name = data->strings[0];
    // One long name that appears in several chunks, such as an object and its node header, gets
    // the same short name each time.
    auto found = shortened.find(name);
    if (found == shortened.end()) {
      std::string candidate = name.substr(0, kTdsObjectNameLength);
      while (taken.count(candidate)) candidate = uniqueName(name).substr(0, kTdsObjectNameLength);
      taken.insert(candidate);
      found = shortened.emplace(name, candidate).first;
    }
    name = found->second;
    // Kept in memory: the file still holds the long name.
    chunk->source = 255;
    chunk->sourceSerial = 0;
  }
  // With the headers renamed, the parent-name chunks are rewritten from the new names.
  tdsMarkListsStale(db);
  tdsResolveNodeParents(db);
}

bool tdsResolveNodeParents(tdsDatabase* db) {
  tdsChunk* keyframer = tdsTopChild(db, kKeyframer, false);
  // A database without a keyframer has nothing to resolve, and that counts as success.
  if (!keyframer) return true;
  std::vector<ListedNode> list;
  if (!ListNodes(keyframer, list)) return false;
  if (std::any_of(list.begin(), list.end(), [](const ListedNode& n) { return n.id == -1; }))
    for (std::size_t i = 0; i < list.size(); ++i) list[i].id = static_cast<int>(i);
  const auto byId = ById(list);
  // Nodes are visited tag by tag, in the order of kHierarchyTags, then in child order within each
  // tag.
  for (std::int32_t tag : kHierarchyTags)
    for (auto& child : keyframer->children) {
      if (child->tag != tag) continue;
      tdsChunk* header = tdsFindChild(child.get(), kNodeHeader);
      tdsChunk* id = tdsFindChild(child.get(), kNodeId);
      // Only nodes that have both a header and an identifier chunk get a parent name.
      if (!header || !id) continue;
      // The identifier chunk reads -1 if it holds no number.
      const ListedNode* self = FindById(db, byId, static_cast<int>(Whole(tdsChunkNumber(id, 0, -1))));
      // Roots and nodes whose id is not listed are left without a parent name.
      if (!self || self->parent == -1) continue;
      const ListedNode* parent = FindById(db, byId, self->parent);
      if (!parent) continue;
      tdsChunk* parentName = tdsFindChild(header, kParentName);
      if (!parentName) parentName = tdsAddChild(header, kParentName);
      // The parent's full name, for example "Box.01", replaces the parent-name chunk's string, and
      // the chunk is created if the header had none.
      tdsSetChunkString(parentName, FullName(parent->name, parent->instance));
    }
  db->nodeListStale = 1;
  return true;
}

bool tdsStoreNodeParentIndices(tdsDatabase* db) {
  tdsChunk* keyframer = tdsTopChild(db, kKeyframer, false);
  if (!keyframer) return true;
  std::vector<ListedNode> list;
  int count = 0;
  for (auto& child : keyframer->children) {
    tdsChunk* id = tdsFindChild(child.get(), kNodeId);
    // Identifier chunks of 0xB001 nodes are set to -1.
    if (child->tag == 0xB001 && id) tdsSetChunkNumbers(id, {-1});
    if (!InHierarchy(child->tag)) continue;
    // Every hierarchy node advances count, even one with no identifier chunk, so ids match
    // positions. For tags B002, B002 without an identifier, and B004, the ids are 0, -1 in the
    // list, and 2.
    if (id) tdsSetChunkNumbers(id, {static_cast<double>(count)});
    list.push_back({id ? count : -1, child->tag, "", "", -1, child.get()});
    ++count;
  }
  for (ListedNode& node : list) {
    if (tdsChunk* header = tdsFindChild(node.chunk, kNodeHeader)) {
      const tdsChunkData* data = tdsReadChunkFields(header, 3, 1);
      if (!data) return false;
      node.name = data->strings[0];
    }
    if (node.tag == kObjectNode)
      if (tdsChunk* instance = tdsFindChild(node.chunk, kInstance)) node.instance = tdsChunkString(instance, 0);
  }
  // The first node of each name and instance name.
  std::map<std::pair<std::string, std::string>, int> idOf;
  // emplace keeps the first id of each name pair. A node without an identifier maps to -1, so its
  // children get parent -1.
  for (const ListedNode& node : list) idOf.emplace(std::pair(node.name, node.instance), node.id);
  for (ListedNode& node : list) {
    tdsChunk* header = tdsFindChild(node.chunk, kNodeHeader);
    if (!header) continue;
    int parent = -1;
    if (tdsChunk* parentName = tdsFindChild(header, kParentName)) {
      const std::string full = tdsChunkString(parentName, 0);
      const std::size_t dot = full.find('.');
      const std::string name = full.substr(0, dot);
      // The parent name is split at its first dot: "Box.01" looks up ("Box", "01"), and "Box"
      // looks up ("Box", "").
      const std::string instance = dot == std::string::npos ? "" : full.substr(dot + 1);
      ++db->entriesLookedAt;
      if (const auto found = idOf.find(std::pair(name, instance)); found != idOf.end()) parent = found->second;
    }
    // Header number 2 is overwritten in the decoded data; parents that are missing or unknown
    // become -1.
    tdsChunkData* data = tdsReadChunkFields(header, 3, 1);
    if (!data) return false;
    data->numbers[2] = parent;
  }
  return true;
}

void tdsInitObjectMotion(tdsObjectMotion** motion, std::uint32_t positionKeys, std::uint32_t rotationKeys,
                         std::uint32_t scaleKeys, std::uint32_t morphKeys, std::uint32_t hideKeys) {
  // If the record cannot be set up, nothing is filled in.
  if (!tdsInitRecord(motion)) return;
  tdsObjectMotion& m = **motion;
  auto keys = [](std::uint32_t count) { return std::vector<tdsKey>(count); };
  m.position = {positionKeys, 0, keys(positionKeys), std::vector<tdsPoint3>(positionKeys)};
  m.rotation = {rotationKeys, 0, keys(rotationKeys), std::vector<tdsRotationKeyValue>(rotationKeys)};
  // Scale keys default to 1, 1, 1, and position and rotation values default to zero.
  m.scale = {scaleKeys, 0, keys(scaleKeys), std::vector<tdsPoint3>(scaleKeys, tdsPoint3{1, 1, 1})};
  // Each morph name starts with a single space, and the rest of it is zero.
  m.morph = {morphKeys, 0, keys(morphKeys), std::vector<tdsMorphName>(morphKeys, tdsMorphName{' '})};
  // Hide keys have no value vector.
  m.hide = {hideKeys, 0, keys(hideKeys)};
}

void tdsReleaseObjectMotion(tdsObjectMotion** motion) { tdsReleaseRecord(motion); }

std::uint32_t tdsGetObjectNodeCount(tdsDatabase* db) {
  if (!tdsCheckDatabase(db, false)) return 0;
  const auto& nodes = tdsNodeList(db);
  // Counts only object nodes, in list order; it returns 0 on a database that fails the check.
  return static_cast<std::uint32_t>(
      std::count_if(nodes.begin(), nodes.end(), [](const auto& e) { return e.chunk->tag == kObjectNode; }));
}

void tdsGetObjectNodeNameList(tdsDatabase* db, tdsNameList** list) {
  if (!list) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  if (!tdsCheckDatabase(db, false)) return;
  // The list is replaced by an empty one and filled with object node list names, instance
  // included.
  tdsInitNameList(list, 0);
  for (const auto& entry : tdsNodeList(db))
    if (entry.chunk->tag == kObjectNode) (*list)->names.push_back(entry.name);
}

void tdsGetObjectMotionByName(tdsDatabase* db, const char* name, tdsObjectMotion** motion) {
  if (!name || !motion) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  if (!tdsCheckDatabase(db, false)) return;
  const tdsNameEntry* entry = tdsFirstNodeNamed(db, name);
  // An unknown name returns with no error pushed and *motion untouched.
  if (!entry) return;
  // Only the first node of the name is checked, so a target of that name listed first gives
  // ERR_WRONG_OBJECT.
  if (entry->chunk->tag != kObjectNode) {
    tdsPushError(ERR_WRONG_OBJECT);
    return;
  }
  ReadMotion(entry->chunk, motion);
}

void tdsGetObjectMotionByIndex(tdsDatabase* db, std::uint32_t index, tdsObjectMotion** motion) {
  if (!motion) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  if (!tdsCheckDatabase(db, false)) return;
  // The index counts object nodes only.
  tdsChunk* node = NodeAt(db, index, kObjectNode);
  if (!node) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  ReadMotion(node, motion);
}

void tdsPutObjectMotion(tdsDatabase* db, tdsObjectMotion* motion) {
  if (!motion) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  if (!tdsCheckDatabase(db, false)) return;
  const tdsObjectMotion& m = *motion;
  // Each set track must hold keyCount keys and values; unset tracks pass.
  if (!TrackFits(m.position) || !TrackFits(m.rotation) || !TrackFits(m.scale) || !TrackFits(m.morph) ||
      !TrackFits(m.hide)) {
    tdsPushError(ERR_INVALID_DATA);
    return;
  }
  const std::string name = tdsNameOf(m.name);
  const std::string instance = tdsNameOf(m.instance);
  tdsChunk* keyframer = tdsTopChild(db, kKeyframer, true);
  std::unique_ptr<tdsChunk> extension;
  // A node of the name is cleared where it stands and the new one goes
  // after it: the list is read again.
  tdsChunk* old = FindNode(db, FullName(name, instance).c_str(), kObjectNode);
  if (old) {
    // The old node's 0x8000 child is kept and appended to the new node at the end.
    extension = tdsCopyChunk(tdsFindChild(old, 0x8000));
    // The old chunk is cleared rather than detached, so its place among the keyframer's children
    // stays.
    tdsClearChunk(old);
    db->nodeListStale = 1;
  }
  tdsChunk* node = tdsAddChild(keyframer, kObjectNode);
  // The identifier and the header's parent index start at -1.
  tdsSetChunkNumbers(tdsAddChild(node, kNodeId), {-1});
  tdsChunk* header = tdsAddChild(node, kNodeHeader);
  // Header numbers are flags1, flags2 and the parent index, as ListNodes reads them.
  tdsSetChunkNumbers(header, {static_cast<double>(m.flags1), static_cast<double>(m.flags2), -1});
  header->data->strings.assign(1, name);
  // A parent-name chunk is always written, even when the parent name is empty.
  tdsSetChunkString(tdsAddChild(header, kParentName), tdsNameOf(m.parent));
  if (!instance.empty()) tdsSetChunkString(tdsAddChild(node, kInstance), instance);
  // Only a node named "$$$DUMMY" gets a bounding box chunk; for other nodes the bounds are not
  // stored.
  if (name == "$$$DUMMY")
    tdsSetChunkNumbers(tdsAddChild(node, 0xB014),
               {m.boundMin.x, m.boundMin.y, m.boundMin.z, m.boundMax.x, m.boundMax.y, m.boundMax.z});
  // Morph smoothing is stored only when bit 0 of flags2 is set.
  if (m.flags2 & 1) tdsSetChunkNumbers(tdsAddChild(node, 0xB015), {m.morphSmooth});
  // The node is listed once its header and instance chunks are in place; tdsNodeListName builds
  // list names from those chunks.
  tdsListNewNode(db, keyframer, node);
  tdsSetChunkNumbers(tdsAddChild(node, 0xB013), {m.pivot.x, m.pivot.y, m.pivot.z});
  auto writePoint = [](tdsChunkData& d, const tdsPoint3& v) { d.numbers.insert(d.numbers.end(), {v.x, v.y, v.z}); };
  PutTrack(node, 0xB020, m.position, writePoint);
  PutTrack(node, 0xB021, m.rotation, [](tdsChunkData& d, const tdsRotationKeyValue& v) {
    d.numbers.insert(d.numbers.end(), {v.angle, v.x, v.y, v.z});
  });
  PutTrack(node, 0xB022, m.scale, writePoint);
  PutTrack(node, 0xB026, m.morph, [](tdsChunkData& d, const tdsMorphName& v) {
    // strnlen stops at 9 chars, so an unterminated name still gives at most 9.
    d.strings.emplace_back(v.data(), strnlen(v.data(), 9));
  });
  if (TrackIsSet(m.hide)) {
    // The hide values are zero chars that PutTrack needs only for indexing; the writer adds
    // nothing, so each key is just its seven numbers, which matches ReadTrack for hide with 0
    // numbers per value.
    tdsTrack<char> hide{m.hide.keyCount, m.hide.flags, m.hide.keys, std::vector<char>(m.hide.keyCount)};
    PutTrack(node, 0xB029, hide, [](tdsChunkData&, char) {});
  }
  if (extension) tdsInsertChunk(node, std::move(extension));
}

void tdsDeleteNodeByName(tdsDatabase* db, const char* name, std::int32_t tag) {
  if (!name) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  if (!tdsCheckDatabase(db, false)) return;
  // An unknown name hands DeleteNode a null node, which does nothing and pushes no error, unlike
  // the by-index form.
  DeleteNode(db, FindNode(db, name, tag));
}

void tdsDeleteNodeByIndex(tdsDatabase* db, std::uint32_t index, std::int32_t tag) {
  if (!tdsCheckDatabase(db, false)) return;
  tdsChunk* node = NodeAt(db, index, tag);
  if (!node) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  DeleteNode(db, node);
}

void tdsCopyNodeByName(tdsDatabase* destination, tdsDatabase* source, const char* name, std::int32_t tag) {
  if (!name) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  if (!tdsCheckDatabase(destination, false) || !tdsCheckDatabase(source, false)) return;
  // An unknown name copies nothing and pushes no error.
  if (tdsChunk* node = FindNode(source, name, tag)) CopyNode(destination, source, node);
}

void tdsCopyNodeByIndex(tdsDatabase* destination, tdsDatabase* source, std::uint32_t index, std::int32_t tag) {
  if (!tdsCheckDatabase(destination, false) || !tdsCheckDatabase(source, false)) return;
  tdsChunk* node = NodeAt(source, index, tag);
  if (!node) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  CopyNode(destination, source, node);
}

void tdsDeleteObjectMotionByName(tdsDatabase* db, const char* name) { tdsDeleteNodeByName(db, name, kObjectNode); }
void tdsDeleteObjectMotionByIndex(tdsDatabase* db, std::uint32_t index) {
  tdsDeleteNodeByIndex(db, index, kObjectNode);
}
void tdsCopyObjectMotionByName(tdsDatabase* destination, tdsDatabase* source, const char* name) {
  tdsCopyNodeByName(destination, source, name, kObjectNode);
}
void tdsCopyObjectMotionByIndex(tdsDatabase* destination, tdsDatabase* source, std::uint32_t index) {
  tdsCopyNodeByIndex(destination, source, index, kObjectNode);
}

void tdsInitKeyframerHeader(tdsKeyframerHeader** header) {
  tdsInitRecord(header);
}

void tdsReleaseKeyframerHeader(tdsKeyframerHeader** header) { tdsReleaseRecord(header); }

void tdsGetKeyframerHeader(tdsDatabase* db, tdsKeyframerHeader** header) {
  if (!header) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  if (!tdsCheckDatabase(db, false)) return;
  tdsInitKeyframerHeader(header);
  tdsKeyframerHeader& h = **header;
  tdsChunk* keyframer = tdsTopChild(db, kKeyframer, false);
  // Frames are reinterpreted through uint32, so a stored 4294967295 reads as -1.
  auto whole = [](double v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(Whole(v))); };
  if (tdsChunk* chunk = tdsFindChild(keyframer, 0xB00A)) {
    // The animation length is number 1. A failed read returns, leaving the later fields as
    // tdsInitKeyframerHeader set them.
    if (const tdsChunkData* d = tdsReadChunkFields(chunk, 2, 1)) h.animationLength = whole(d->numbers[1]);
    else return;
  }
  if (tdsChunk* chunk = tdsFindChild(keyframer, 0xB009)) {
    if (const tdsChunkData* d = tdsReadChunkFields(chunk, 1, 0)) h.currentFrame = whole(d->numbers[0]);
    else return;
  }
  if (tdsChunk* chunk = tdsFindChild(keyframer, 0xB008)) {
    if (const tdsChunkData* d = tdsReadChunkFields(chunk, 2, 0))
      h.segment = {1, whole(d->numbers[0]), whole(d->numbers[1])};
  }
}

void tdsPutKeyframerHeader(tdsDatabase* db, tdsKeyframerHeader* header) {
  if (!header) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  if (!tdsCheckDatabase(db, false)) return;
  const tdsKeyframerHeader& h = *header;
  // The inverse of the reading cast: -1 is stored as 4294967295.
  auto frame = [](std::int32_t v) { return static_cast<double>(static_cast<std::uint32_t>(v)); };
  tdsChunk* keyframer = tdsTopChild(db, kKeyframer, true);
  if (tdsChunk* chunk = tdsFindChild(keyframer, 0xB00A)) {
    tdsChunkData* d = tdsReadChunkFields(chunk, 2, 1);
    if (!d) return;
    // Only the length is replaced; the first number and the string stay as they were.
    d->numbers[1] = frame(h.animationLength);
  } else {
    tdsChunk* made = tdsAddChild(keyframer, 0xB00A);
    // A new chunk gets 5 as its first number and an empty string, which is the layout that
    // tdsGetKeyframerHeader reads.
    tdsSetChunkNumbers(made, {5, frame(h.animationLength)});
    made->data->strings.assign(1, "");
  }
  tdsChunk* current = tdsFindChild(keyframer, 0xB009);
  if (!current) current = tdsAddChild(keyframer, 0xB009);
  tdsSetChunkNumbers(current, {frame(h.currentFrame)});
  if (h.segment.inUse) {
    tdsSetChunkNumbers(tdsReplaceOrAddChild(keyframer, 0xB008), {frame(h.segment.firstFrame), frame(h.segment.lastFrame)});
  } else if (tdsChunk* segment = tdsFindChild(keyframer, 0xB008)) {
    // A segment not in use clears an existing segment chunk but does not remove it.
    tdsClearChunk(segment);
  }
}

void tdsCopyKeyframerHeader(tdsDatabase* destination, tdsDatabase* source) {
  if (!tdsCheckDatabase(destination, false) || !tdsCheckDatabase(source, false)) return;
  tdsChunk* from = tdsTopChild(source, kKeyframer, false);
  if (!from) return;
  tdsChunk* to = tdsTopChild(destination, kKeyframer, true);
  // Each chunk the source has replaces the destination's chunk of that tag; chunks the source
  // lacks stay in the destination.
  for (std::int32_t tag : {0xB00A, 0xB009, 0xB008}) {
    tdsChunk* chunk = tdsFindChild(from, tag);
    if (!chunk) continue;
    if (tdsChunk* old = tdsFindChild(to, tag)) tdsDetachChunk(to, old);
    tdsInsertChunk(to, tdsCopyChunk(chunk));
  }
}

namespace {
// The node tree, depth first from the roots (parent index -1), each node
// below the first node of its parent's identifier, whose name the hierarchy
// gives it as its parent (tdsResolveNodeParents). Each node is printed once
// at most, however many nodes share an identifier, and the walk costs in
// proportion to the nodes; a node whose parents go round in a cycle is
// below no root and is not printed.
void PrintTree(const std::vector<ListedNode>& list, std::FILE* out) {
  const auto byId = ById(list);
  std::vector<std::vector<std::size_t>> children(list.size());
  std::vector<std::size_t> roots;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].parent == -1) {
      roots.push_back(i);
      continue;
    }
    // A parent id that resolves to the node itself is skipped. A node whose parent is unknown is
    // neither a root nor a child, so it is not printed.
    const auto parent = byId.find(list[i].parent);
    if (parent != byId.end() && parent->second != &list[i])
      children[static_cast<std::size_t>(parent->second - list.data())].push_back(i);
  }
  // Without recursion: a chain of nodes is as deep as it is long.
  std::vector<std::pair<std::size_t, int>> pending;
  // Roots are pushed in reverse so that the first root is popped first.
  for (auto root = roots.rbegin(); root != roots.rend(); ++root) pending.emplace_back(*root, 0);
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    // One dash per level: a root A with child B prints "A", then "-B". Only the name is printed,
    // not the instance.
    for (int i = 0; i < depth; ++i) std::fputc('-', out);
    std::fprintf(out, "%s\n", list[node].name.c_str());
    // Children are pushed in reverse so that they print in list order.
    for (auto child = children[node].rbegin(); child != children[node].rend(); ++child)
      pending.emplace_back(*child, depth + 1);
  }
}
}  // namespace

void tdsPrintNodeList(tdsDatabase* db, std::FILE* out) {
  // A null stream or a failed database check prints nothing.
  if (!out || !tdsCheckDatabase(db, false)) return;
  std::vector<ListedNode> list;
  tdsChunk* keyframer = tdsTopChild(db, kKeyframer, false);
  if (!keyframer || !ListNodes(keyframer, list)) return;
  for (const ListedNode& n : list) {
    if (n.instance.empty())
      std::fprintf(out, "ID:%d\tName:%s\tParent:%d\n", n.id, n.name.c_str(), n.parent);
    else
      std::fprintf(out, "ID:%d\tName:%s.%s\tParent:%d\n", n.id, n.name.c_str(), n.instance.c_str(), n.parent);
  }
}

void tdsPrintNodeTree(tdsDatabase* db, std::FILE* out) {
  if (!out || !tdsCheckDatabase(db, false)) return;
  std::vector<ListedNode> list;
  tdsChunk* keyframer = tdsTopChild(db, kKeyframer, false);
  if (!keyframer || !ListNodes(keyframer, list)) return;
  // The tree is built from the same node list that tdsPrintNodeList prints.
  PrintTree(list, out);
}
