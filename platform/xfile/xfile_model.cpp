/*
 * Supports the in-memory .x model: primitive keywords mapped both ways, double-to-float narrowing,
 * array element counts, per-template layout figures, nested-object permission, a template registry
 * and a lazily built object index for documents. Template::Measure reads blockSize, run,
 * runValues, runCost and singleValues from the templates of its template members, so those must be
 * measured before any template that uses them. Document::Find builds its index on its first call
 * and answers every call from hash and tree lookups afterwards.
 */
#include "xfile_model.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <limits>

namespace xfile {

namespace {

struct PrimitiveInfo {
  const char* name;
  Primitive primitive;
};

// Both lookups scan in this order, so PrimitiveName(Primitive::String) gives "STRING", never
// "LPSTR", while "lpstr" still reads as String.
constexpr PrimitiveInfo kPrimitives[] = {
    {"WORD", Primitive::Word},     {"DWORD", Primitive::Dword},     {"FLOAT", Primitive::Float},
    {"DOUBLE", Primitive::Double}, {"CHAR", Primitive::Char},       {"UCHAR", Primitive::Uchar},
    {"BYTE", Primitive::Byte},     {"SWORD", Primitive::Sword},     {"SDWORD", Primitive::Sdword},
    {"STRING", Primitive::String}, {"CSTRING", Primitive::Cstring}, {"UNICODE", Primitive::Unicode},
    {"LPSTR", Primitive::String},
};

// Sizes are compared first, so strncasecmp reads no further than either view and needs no
// terminator.
bool SameFolded(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string Folded(std::string_view s) {
  std::string out(s);
  // Each char goes through unsigned char because passing a negative value other than EOF to
  // std::tolower is undefined.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool PrimitiveFromName(std::string_view name, Primitive* p) {
  for (const PrimitiveInfo& info : kPrimitives) {
    // Any case matches; on no match *p is left as it was.
    if (SameFolded(name, info.name)) {
      *p = info.primitive;
      return true;
    }
  }
  return false;
}

const char* PrimitiveName(Primitive p) {
  for (const PrimitiveInfo& info : kPrimitives) {
    if (info.primitive == p) return info.name;
  }
  // Primitive::None is not in the table, so it gives the empty name.
  return "";
}

float ToFloat(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  // A double outside the float range is mapped to an infinity here because converting it with
  // static_cast would be undefined; NaN fails both tests and converts to NaN.
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// values[d.member] must already hold the earlier member's value. A zero dimension gives 0.
// Example: dimensions [3][member 0] with values[0] = 5 gives 15.
std::uint64_t ElementCount(const Member& m, MemberValues& values) {
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 40;
  std::uint64_t count = 1;
  for (const Dimension& d : m.dimensions) {
    count *= d.member >= 0 ? values[d.member] : d.fixed;
    if (count > kLimit) return kLimit;
  }
  return count;
}

int Template::MemberIndex(std::string_view memberName) const {
  for (std::size_t i = 0; i < members.size(); ++i) {
    // Unnamed members are skipped, so an empty query never matches; the first member of the name
    // wins.
    if (!members[i].name.empty() && members[i].name == memberName) return static_cast<int>(i);
  }
  return -1;
}

void Template::Measure() {
  // Beyond this an instance's size and run are left unknown: they only speed
  // up the reader.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 32;
  std::uint64_t size = 0;
  bool sized = true;
  bool uniform = true;
  Primitive primitive = Primitive::None;
  std::uint64_t values = 0;
  std::uint64_t cost = 0;
  for (const Member& m : members) {
    std::uint64_t elements = 1;
    bool fixed = true;
    for (const Dimension& d : m.dimensions) {
      // The member has a fixed size only if every dimension is a literal count.
      fixed = fixed && d.member < 0;
      elements = std::min(elements * d.fixed, kLimit);
    }
    const std::size_t elementSize = m.type ? m.type->blockSize : PrimitiveSize(m.primitive);
    // A member sized by another member, of a varying type, or too large leaves both the size and
    // the run unknown.
    if (!fixed || elementSize == kVaries || elements >= kLimit) {
      sized = false;
      uniform = false;
      continue;
    }
    size = std::min(size + elements * elementSize, kLimit);
    const Primitive elementRun = m.type ? m.type->run : m.primitive;
    // A run needs every member to share one non-string primitive; a member whose template has no
    // run ends it.
    if (elementRun == Primitive::None || IsString(elementRun) ||
        (primitive != Primitive::None && elementRun != primitive)) {
      uniform = false;
      continue;
    }
    primitive = elementRun;
    const std::uint64_t each = m.type ? m.type->runValues : 1;
    // Each value or template instance costs one, and a template its values.
    const std::uint64_t eachCost = m.type ? m.type->runCost + 1 : 1;
    values = std::min(values + elements * each, kLimit);
    // An array costs its elements once more.
    cost = std::min(cost + elements * eachCost + (m.dimensions.empty() ? 0 : elements), kLimit);
  }
  // A total reaching 2^32 is treated as unknown, like a varying member.
  blockSize = sized && size < kLimit ? static_cast<std::size_t>(size) : kVaries;
  const bool isRun = uniform && primitive != Primitive::None && values < kLimit && cost < kLimit;
  run = isRun ? primitive : Primitive::None;
  runValues = isRun ? values : 0;
  runCost = isRun ? cost : 0;
  singleValues = isRun && std::all_of(members.begin(), members.end(), [](const Member& m) {
                   return m.primitive != Primitive::None && m.dimensions.empty();
                 });
  // A template with no members is not singleMembers.
  singleMembers = !members.empty();
  singleMembersCost = 0;
  for (const Member& m : members) {
    const bool number = m.primitive != Primitive::None && !IsString(m.primitive);
    singleMembers = singleMembers && m.dimensions.empty() && (number || (m.type && m.type->singleValues));
    // Example: a DWORD followed by a template of four floats (runCost 4) costs 1 + 5 = 6.
    singleMembersCost += m.type ? 1 + m.type->runCost : 1;
  }
  if (!singleMembers) singleMembersCost = 0;
  // Exactly a single DWORD followed by a DWORD array whose one dimension is member 0.
  countedDwords = members.size() == 2 && members[0].primitive == Primitive::Dword && members[0].dimensions.empty() &&
                  members[1].primitive == Primitive::Dword && members[1].dimensions.size() == 1 &&
                  members[1].dimensions[0].member == 0;
}

bool Template::Allows(const Template* child, std::string_view childName) const {
  switch (openness) {
    case Openness::Open:
      return true;
    case Openness::Closed:
      return false;
    case Openness::Restricted:
      break;
  }
  for (const Restriction& r : restrictions) {
    // When the child's template is known and the restriction has an identifier, only identifiers
    // are compared, with no fallback to the name; otherwise names are compared in any case.
    if (child && r.hasId) {
      if (r.id == child->id) return true;
    } else if (SameFolded(r.name, child ? std::string_view(child->name) : childName)) {
      return true;
    }
  }
  return false;
}

TemplatePtr TemplateSet::Find(std::string_view name) const {
  // A name longer than every template's is none of them (and is not copied).
  if (name.size() > m_longestName) return nullptr;
  // The exact name wins over a different-case match; the folded map holds the template added last
  // under that folded name.
  auto exact = m_byName.find(std::string(name));
  if (exact != m_byName.end()) return m_all[exact->second];
  auto folded = m_byFoldedName.find(Folded(name));
  return folded == m_byFoldedName.end() ? nullptr : m_all[folded->second];
}

TemplatePtr TemplateSet::Find(const GUID& id) const {
  auto it = m_byId.find(id);
  return it == m_byId.end() ? nullptr : m_all[it->second];
}

void TemplateSet::Add(TemplatePtr t) {
  std::size_t index = m_all.size();
  // A repeated name overwrites the index entries, but the earlier template stays in m_all;
  // m_longestName never shrinks.
  m_byName[t->name] = index;
  m_byFoldedName[Folded(t->name)] = index;
  m_byId[t->id] = index;
  m_longestName = std::max(m_longestName, t->name.size());
  m_all.push_back(std::move(t));
}

void TemplateSet::AddAll(const std::vector<TemplatePtr>& templates) {
  for (const TemplatePtr& t : templates) Add(t);
}

void Document::BuildIndex() const {
  // Depth first, in file order, without recursion; the first object of a
  // name or an identifier keeps its place.
  auto index = [this](const NodePtr& node) {
    // emplace keeps the first node seen for each identifier.
    if (node->hasId) m_byId.emplace(node->id, node);
    if (node->name.empty()) return;
    Named& named = m_byName[node->name];
    if (!named.first) named.first = node;
    if (node->hasId) named.byId.emplace(node->id, node);
  };
  std::vector<const std::vector<Child>*> lists;
  std::vector<std::size_t> positions;
  for (const NodePtr& node : top) {
    index(node);
    lists.assign(1, &node->children);
    positions.assign(1, 0);
    // The stack holds one child list and the next position in it per level; only Data children are
    // descended into, so references and binary objects are not indexed.
    while (!lists.empty()) {
      const std::vector<Child>& list = *lists.back();
      std::size_t& at = positions.back();
      if (at == list.size()) {
        lists.pop_back();
        positions.pop_back();
        continue;
      }
      // at is advanced before the push_back calls, which may reallocate positions and invalidate
      // the reference.
      const Child& child = list[at++];
      if (child.kind != Child::Kind::Data) continue;
      index(child.node);
      lists.push_back(&child.node->children);
      positions.push_back(0);
    }
  }
}

void Document::Compared() const {
#ifndef NDEBUG
  // Counts lookups that found an object, in debug builds only.
  m_findComparisons.fetch_add(1, std::memory_order_relaxed);
#endif
}

NodePtr Document::Find(std::string_view name, const GUID* id) const {
  // call_once builds the index exactly once, even when the first calls come from several threads.
  std::call_once(m_indexed, [this] { BuildIndex(); });
  const NodePtr* found = nullptr;
  if (name.empty()) {
    // With no name, only an identifier can select an object.
    if (!id) return nullptr;
    auto it = m_byId.find(*id);
    if (it != m_byId.end()) found = &it->second;
  } else if (auto named = m_byName.find(std::string(name)); named != m_byName.end()) {
    if (!id) {
      found = &named->second.first;
    } else if (auto it = named->second.byId.find(*id); it != named->second.byId.end()) {
      found = &it->second;
    }
  }
  if (!found) return nullptr;
  Compared();
  return *found;
}

bool IsTextName(std::string_view name) {
  if (name.empty()) return false;
  auto nameChar = [](unsigned char c) {
    // Bytes of 0x80 and above are accepted as they stand, so UTF-8 names pass.
    return std::isalnum(c) || c == '_' || c == '-' || c == '.' || c >= 0x80;
  };
  unsigned char first = static_cast<unsigned char>(name[0]);
  // The first char must be a letter, '_' or a byte of 0x80 or above: "1abc" fails while "a-b.c"
  // passes.
  if (!(std::isalpha(first) || first == '_' || first >= 0x80)) return false;
  return std::all_of(name.begin(), name.end(), [&](char c) { return nameChar(static_cast<unsigned char>(c)); });
}

}  // namespace xfile
