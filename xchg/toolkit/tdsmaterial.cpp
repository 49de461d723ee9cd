/*
 * Converts material entries (0xAFFF chunks) to and from the flat tdsMaterial record, and deletes
 * and copies them between databases. The entries sit under the top-level 0x3D3D chunk, or directly
 * under the top of a material library. Reading copies an entry and walks its children once. Each
 * tag is handled either directly or through the map, flag and percentage tables. Writing clears an
 * entry of the same name in place, or inserts and lists a new one, then rebuilds every child in a
 * fixed order from the record. Deletions and copies change the chunk tree and mark the database's
 * material list stale.
 */
#include "tdsmaterial.h"

#include <algorithm>
#include <cmath>

#include "tdserrors.h"

namespace {

constexpr std::int32_t kEntry = 0xAFFF;

// The maps in record order with their container and extension tags.
struct MapSlot {
  tdsMap tdsMaterial::*map;
  std::int32_t container;
  std::int32_t extension;  // 0: none
};
// A map's container chunk holds its percentage, name and parameters. Its extension is a separate
// chunk in the entry that holds raw bytes. The reflection map has no extension, and tdsPutMaterial
// writes it in a short form of its own.
constexpr MapSlot kMaps[] = {
    {&tdsMaterial::texture, 0xA200, 0xA320},       {&tdsMaterial::textureMask, 0xA33E, 0xA32A},
    {&tdsMaterial::texture2, 0xA33A, 0xA321},      {&tdsMaterial::texture2Mask, 0xA340, 0xA32C},
    {&tdsMaterial::opacity, 0xA210, 0xA322},       {&tdsMaterial::opacityMask, 0xA342, 0xA32E},
    {&tdsMaterial::bump, 0xA230, 0xA324},          {&tdsMaterial::bumpMask, 0xA344, 0xA330},
    {&tdsMaterial::specularMap, 0xA204, 0xA325},   {&tdsMaterial::specularMask, 0xA348, 0xA332},
    {&tdsMaterial::shininessMap, 0xA33C, 0xA326},  {&tdsMaterial::shininessMask, 0xA346, 0xA334},
    {&tdsMaterial::selfIllumMap, 0xA33D, 0xA328},  {&tdsMaterial::selfIllumMask, 0xA34A, 0xA336},
    {&tdsMaterial::reflection, 0xA220, 0},         {&tdsMaterial::reflectionMask, 0xA34C, 0xA338},
};

// A flag is stored only as the presence of an empty chunk with its tag. Reading sets the member to
// 1, and writing adds the chunk when the member is nonzero.
struct FlagSlot {
  std::uint8_t tdsMaterial::*flag;
  std::int32_t tag;
};
// In the order in which they are written.
constexpr FlagSlot kFlags[] = {
    {&tdsMaterial::useReflectionBlur, 0xA250}, {&tdsMaterial::useFalloff, 0xA240},
    {&tdsMaterial::selfIlluminated, 0xA080},   {&tdsMaterial::additive, 0xA083},
    {&tdsMaterial::wire, 0xA085},              {&tdsMaterial::wireAbsolute, 0xA08E},
    {&tdsMaterial::faceMap, 0xA088},           {&tdsMaterial::soften, 0xA08C},
    {&tdsMaterial::twoSided, 0xA081},
};

struct PercentSlot {
  float tdsMaterial::*value;
  std::int32_t tag;
};
// Each of these chunks is a container holding one 0x0030 or 0x0031 child. They are read in the
// default branch of ReadMaterialEntry and written one by one in tdsPutMaterial.
constexpr PercentSlot kPercents[] = {
    {&tdsMaterial::shininess, 0xA040},       {&tdsMaterial::shininessStrength, 0xA041},
    {&tdsMaterial::transparency, 0xA050},    {&tdsMaterial::transparencyFalloff, 0xA052},
    {&tdsMaterial::reflectionBlur, 0xA053},  {&tdsMaterial::selfIllumination, 0xA084},
};

// Colours and percentages are written truncated. A value read from a file
// (a byte over 255, a whole percentage over 100) lies within float
// precision below its whole number and must write back as that number, so
// the truncation forgives a shortfall far below one step.
constexpr double kStepSlack = 1e-3;
// For example, 0.5 gives 127.5 plus the slack, which truncates to 127. A float read from 200/255
// that falls a hair short of 200 still gives 200. Values outside 0 to 1 clamp to 0 or 255.
double Byte(float value) {
  return std::clamp(std::trunc(static_cast<double>(value) * 255.0 + kStepSlack), 0.0, 255.0);
}
// Clamps to the signed 16-bit range of the file's percentage and shading fields. NaN and
// infinities become 0.
double Short(double value) { return std::isfinite(value) ? std::clamp(value, -32768.0, 32767.0) : 0.0; }
// The slack takes the sign of the value, so truncation toward zero forgives a shortfall on either
// side. For example, -0.25 scales to -25 and gives -25, and 0.999 gives 99.
double Truncated(float percent) {
  const double scaled = static_cast<double>(percent) * 100.0;
  return Short(std::trunc(scaled + (scaled < 0 ? -kStepSlack : kStepSlack)));
}
// Adds a half, then truncates toward zero. For example, 0.456 gives 45.6 + 0.5 = 46.1, so 46. Map
// percentages use this, while the other percentages are truncated.
double Rounded(float percent) { return Short(std::trunc(static_cast<double>(percent) * 100.0 + 0.5)); }
// Passes through a signed 64-bit value, so negatives wrap modulo 2^32 (-1 gives 0xFFFFFFFF). The
// clamp keeps that conversion in range, and non-finite values become 0.
std::uint32_t Whole(double value) {
  return std::isfinite(value) ? static_cast<std::uint32_t>(static_cast<std::int64_t>(std::clamp(value, -2e9, 4.2e9)))
                              : 0;
}

// The colour of a 24-bit colour chunk; false when it cannot be read.
bool ReadColor24(tdsChunk* chunk, tdsColor& color) {
  const tdsChunkData* d = tdsReadChunkFields(chunk, 3, 0);
  if (!d) return false;
  color = {static_cast<float>(d->numbers[0] / 255.0), static_cast<float>(d->numbers[1] / 255.0),
           static_cast<float>(d->numbers[2] / 255.0)};
  return true;
}

// Starts from white, so a container with no colour child reads as white. When both the 0x0011 and
// 0x0012 children exist, the later one read (0x0012) wins; put writes both with the same bytes.
bool ReadColor(tdsChunk* container, tdsColor& color) {
  color = {1, 1, 1};
  if (tdsChunk* c = tdsFindChild(container, 0x0011))
    if (!ReadColor24(c, color)) return false;
  if (tdsChunk* c = tdsFindChild(container, 0x0012))
    if (!ReadColor24(c, color)) return false;
  return true;
}

// The integer form 0x0030 is a whole percentage scaled down by 100, so 45 gives 0.45. The float
// form 0x0031 is taken as stored, and only when there is no 0x0030 child. A container with neither
// yields 0 and still succeeds.
bool ReadPercent(tdsChunk* container, float& value) {
  value = 0;
  if (tdsChunk* c = tdsFindChild(container, 0x0030)) {
    const tdsChunkData* d = tdsReadChunkFields(c, 1, 0);
    if (!d) return false;
    value = static_cast<float>(d->numbers[0] / 100.0);
  } else if (tdsChunk* f = tdsFindChild(container, 0x0031)) {
    const tdsChunkData* d = tdsReadChunkFields(f, 1, 0);
    if (!d) return false;
    value = static_cast<float>(d->numbers[0]);
  }
  return true;
}

// Reads the percentage from the container's own children first, then every child in file order,
// ignoring unknown tags. A failing child returns false at once and leaves the fields already set
// in the record.
bool ReadMap(tdsChunk* container, tdsMap& map) {
  if (!ReadPercent(container, map.percent)) return false;
  for (auto& owned : container->children) {
    tdsChunk* c = owned.get();
    auto number = [c](double& value) {
      const tdsChunkData* d = tdsReadChunkFields(c, 1, 0);
      if (d) value = d->numbers[0];
      return d != nullptr;
    };
    double v = 0;
    bool read = true;
    switch (c->tag) {
      case 0xA300: {
        const tdsChunkData* d = tdsReadChunkFields(c, 0, 1);
        // The file's field holds up to 16 characters; the record keeps 12.
        if ((read = d != nullptr)) tdsCopyName(map.name, d->strings[0]);
        break;
      }
      case 0xA351: {
        if (!(read = number(v))) break;
        const std::uint32_t f = Whole(v);
        // Tiling comes from bits 0 and 4: bit 0 clear gives 1, bits 0 and 4 give 2, and bit 0
        // alone gives 3. This is the inverse of the 0x11 and 0x01 that AddMapChunks writes.
        map.tiling = !(f & 1) ? 1 : (f & 0x10) ? 2 : 3;
        map.ignoreAlpha = (f >> 8) & 1;
        map.filter = (f & 0x20) ? 1 : 0;
        map.mirror = (f >> 1) & 1;
        map.negative = (f >> 3) & 1;
        // 0xC0 gives 3, and 0x80 alone gives 2. Next, 0x200 gives 4, checked ahead of bit 0x40,
        // which alone gives 1. For example, flags 0xD3 read as tiling 2, mirror 1 and tint 3.
        map.tint = (f & 0xC0) == 0xC0 ? 3 : (f & 0x80) ? 2 : (f & 0x200) ? 4 : static_cast<std::int32_t>((f >> 6) & 1);
        break;
      }
      case 0xA353: if ((read = number(v))) map.blur = static_cast<float>(v); break;
      case 0xA354: if ((read = number(v))) map.uScale = static_cast<float>(v); break;
      case 0xA356: if ((read = number(v))) map.vScale = static_cast<float>(v); break;
      case 0xA358: if ((read = number(v))) map.uOffset = static_cast<float>(v); break;
      case 0xA35A: if ((read = number(v))) map.vOffset = static_cast<float>(v); break;
      case 0xA35C: if ((read = number(v))) map.rotation = static_cast<float>(v); break;
      case 0xA360: read = ReadColor24(c, map.tint1); break;
      case 0xA362: read = ReadColor24(c, map.tint2); break;
      case 0xA364: read = ReadColor24(c, map.redTint); break;
      case 0xA366: read = ReadColor24(c, map.greenTint); break;
      case 0xA368: read = ReadColor24(c, map.blueTint); break;
      default: break;
    }
    if (!read) return false;
  }
  return true;
}

bool ReadMaterialEntry(tdsChunk* entry, tdsMaterial& m) {
  for (auto& owned : entry->children) {
    tdsChunk* c = owned.get();
    // Skips every chunk tagged 0x8000 to 0x80FF. Put carries the 0x8000 child of a replaced entry
    // over unchanged.
    if ((c->tag & 0xFF00) == 0x8000) continue;
    bool read = true;
    switch (c->tag) {
      case 0xA000: {
        const tdsChunkData* d = tdsReadChunkFields(c, 0, 1);
        if ((read = d != nullptr)) tdsCopyName(m.name, d->strings[0]);
        break;
      }
      case 0xA010: read = ReadColor(c, m.ambient); break;
      case 0xA020: read = ReadColor(c, m.diffuse); break;
      case 0xA030: read = ReadColor(c, m.specular); break;
      // The wire marker also forces shading to 0. Put writes 0xA100 before the flag chunks, so a
      // wire material always reads back with shading 0, whatever 0xA100 held.
      case 0xA085:
        m.shading = 0;
        m.wire = 1;
        break;
      case 0xA100: {
        const tdsChunkData* d = tdsReadChunkFields(c, 1, 0);
        if ((read = d != nullptr)) m.shading = static_cast<std::int32_t>(d->numbers[0]);
        break;
      }
      case 0xA087: {
        const tdsChunkData* d = tdsReadChunkFields(c, 1, 0);
        if ((read = d != nullptr)) m.wireSize = static_cast<float>(d->numbers[0]);
        break;
      }
      // Negates the falloff read so far, so it only has an effect once the 0xA052 percentage has
      // been read. Put writes this marker right after that chunk.
      case 0xA08A: m.transparencyFalloff = -m.transparencyFalloff; break;
      case 0xA310: {
        const tdsChunkData* d = tdsReadChunkFields(c, 5, 0);
        if (!(read = d != nullptr)) break;
        // Put stores the flag word as a signed 16-bit value; Whole wraps a negative number and the
        // mask recovers the low 16 bits. Bits 9 mean first frame only and bits 0x11 mean flat
        // mirror. So 0x19 sets both, and 1 alone sets neither.
        const std::uint32_t flags = Whole(d->numbers[2]) & 0xFFFF;
        m.autoReflection = {1, static_cast<std::uint8_t>((flags & 9) == 9),
                            static_cast<std::uint8_t>((flags & 0x11) == 0x11),
                            static_cast<std::int32_t>(Whole(d->numbers[3])),
                            static_cast<std::int32_t>(Whole(d->numbers[4]))};
        break;
      }
      // Looks every other tag up in the percentage, flag and map tables. Their tags all differ, so
      // at most one entry matches, and a tag found in none is ignored.
      default: {
        for (const auto& p : kPercents)
          if (p.tag == c->tag) read = ReadPercent(c, m.*p.value);
        for (const auto& f : kFlags)
          if (f.tag == c->tag && f.tag != 0xA085) m.*f.flag = 1;
        for (const auto& slot : kMaps) {
          if (slot.container == c->tag) {
            read = ReadMap(c, m.*slot.map);
            // When the bump map has a 0xA252 child, it replaces the percentage that ReadMap took
            // from the map's own percentage chunk.
            if (read && c->tag == 0xA230)
              if (tdsChunk* bumpPercent = tdsFindChild(c, 0xA252)) {
                const tdsChunkData* d = tdsReadChunkFields(bumpPercent, 1, 0);
                if ((read = d != nullptr)) m.bump.percent = static_cast<float>(d->numbers[0] / 100.0);
              }
          }
          if (slot.extension && slot.extension == c->tag) {
            // Keeps an extension chunk as its raw bytes and their count, so it can be written back
            // unchanged.
            const tdsChunkData* d = tdsReadChunkData(c);
            if ((read = d != nullptr)) {
              tdsMap& map = m.*slot.map;
              map.extraData = d->raw;
              map.extraSize = static_cast<std::uint32_t>(d->raw.size());
            }
          }
        }
      }
    }
    if (!read) return false;
  }
  return true;
}

// Accepts only a material entry. The record is reset to the defaults first, and the readers work
// on a copy of the entry that is freed on return. A chunk that fails to read stops the reading and
// leaves the fields read before it.
void ReadMaterial(tdsChunk* original, tdsMaterial** material) {
  if (original->tag != kEntry) {
    tdsPushError(ERR_INVALID_CHUNK);
    return;
  }
  std::unique_ptr<tdsChunk> entry = tdsCopyChunk(original);
  tdsInitMaterial(material);
  ReadMaterialEntry(entry.get(), **material);
}

// Writes the colour twice, as 0x0011 and 0x0012 children holding the same truncated bytes.
void AddColor(tdsChunk* entry, std::int32_t tag, const tdsColor& color) {
  tdsChunk* container = tdsAddChild(entry, tag);
  for (std::int32_t colorTag : {0x0011, 0x0012})
    tdsSetChunkNumbers(tdsAddChild(container, colorTag), {Byte(color.r), Byte(color.g), Byte(color.b)});
}

void AddPercent(tdsChunk* container, double value) { tdsSetChunkNumbers(tdsAddChild(container, 0x0030), {value}); }

void AddColor24(tdsChunk* container, std::int32_t tag, const tdsColor& color) {
  tdsSetChunkNumbers(tdsAddChild(container, tag), {Byte(color.r), Byte(color.g), Byte(color.b)});
}

// Always writes the rounded percentage, the name and the flag word. Scales and offsets are written
// as pairs when either member differs from its default, and rotation and blur only when nonzero.
// Tint colours are written only for the tints that use them: two colours for 2 and 3, and red,
// green and blue for 4. For example, tiling 2, mirror and tint 3 give flags 0x11 | 0x02 | 0xC0 =
// 0xD3.
void AddMapChunks(tdsChunk* container, const tdsMap& map) {
  AddPercent(container, Rounded(map.percent));
  tdsSetChunkString(tdsAddChild(container, 0xA300), tdsNameOf(map.name));
  std::uint32_t flags = map.tiling == 2 ? 0x11 : map.tiling == 3 ? 0x01 : 0;
  if (map.ignoreAlpha) flags |= 0x100;
  if (map.filter == 1) flags |= 0x20;
  if (map.mirror) flags |= 0x02;
  if (map.negative) flags |= 0x08;
  static constexpr std::uint32_t kTintBits[] = {0, 0x40, 0x80, 0xC0, 0x200};
  // A tint outside 1 to 4 adds no bits and reads back as 0.
  if (map.tint >= 1 && map.tint <= 4) flags |= kTintBits[map.tint];
  tdsSetChunkNumbers(tdsAddChild(container, 0xA351), {static_cast<double>(flags)});
  if (map.uScale != 1 || map.vScale != 1) {
    tdsSetChunkNumbers(tdsAddChild(container, 0xA354), {map.uScale});
    tdsSetChunkNumbers(tdsAddChild(container, 0xA356), {map.vScale});
  }
  if (map.uOffset != 0 || map.vOffset != 0) {
    tdsSetChunkNumbers(tdsAddChild(container, 0xA358), {map.uOffset});
    tdsSetChunkNumbers(tdsAddChild(container, 0xA35A), {map.vOffset});
  }
  if (map.rotation != 0) tdsSetChunkNumbers(tdsAddChild(container, 0xA35C), {map.rotation});
  if (map.blur != 0) tdsSetChunkNumbers(tdsAddChild(container, 0xA353), {map.blur});
  if (map.tint == 2 || map.tint == 3) {
    AddColor24(container, 0xA360, map.tint1);
    AddColor24(container, 0xA362, map.tint2);
  }
  if (map.tint == 4) {
    AddColor24(container, 0xA364, map.redTint);
    AddColor24(container, 0xA366, map.greenTint);
    AddColor24(container, 0xA368, map.blueTint);
  }
}

// The extension data are written whole, every byte of the record's array.
void AddExtension(tdsChunk* entry, std::int32_t tag, const tdsMap& map) {
  if (!tag || map.extraData.empty()) return;
  tdsChunk* chunk = tdsAddChild(entry, tag);
  chunk->data = std::make_unique<tdsChunkData>();
  chunk->data->raw = map.extraData;
}

// A material library keeps its entries directly under its top chunk. Other databases keep them
// under the top-level 0x3D3D chunk, which is created when make is true.
tdsChunk* MaterialParent(tdsDatabase* db, bool make) {
  return tdsDatabaseKind(db) == TDS_MATERIAL_LIBRARY ? db->top.get() : tdsTopChild(db, 0x3D3D, make);
}

tdsChunk* FindMaterial(tdsDatabase* db, const char* name) {
  const tdsNameEntry* entry = tdsFirstMaterialNamed(db, name);
  return entry ? entry->chunk : nullptr;
}

// Indexes the material list in its own order and counts the lookup in entriesLookedAt. An index
// past the end gives null.
tdsChunk* MaterialAt(tdsDatabase* db, std::uint32_t index) {
  const auto& list = tdsMaterialList(db);
  ++db->entriesLookedAt;
  return index < list.size() ? list[index].chunk : nullptr;
}

// Detaches the entry from its parent when that parent exists, and marks the material list stale
// either way.
void DeleteMaterial(tdsDatabase* db, tdsChunk* entry) {
  if (tdsChunk* parent = MaterialParent(db, false)) tdsDetachChunk(parent, entry);
  db->materialListStale = 1;
}

// Copies by replacement. A destination material with the entry's name is removed first. A copy of
// the whole entry then goes under the destination's material parent, which is created if missing.
void CopyMaterial(tdsDatabase* destination, tdsChunk* entry) {
  tdsChunk* nameChunk = tdsFindChild(entry, 0xA000);
  const std::string name = tdsChunkString(nameChunk, 0);
  if (tdsChunk* old = FindMaterial(destination, name.c_str())) DeleteMaterial(destination, old);
  tdsInsertChunk(MaterialParent(destination, true), tdsCopyChunk(entry));
  destination->materialListStale = 1;
}

}  // namespace

void tdsInitMaterial(tdsMaterial** material) {
  tdsInitRecord(material);
}

void tdsReleaseMaterial(tdsMaterial** material) { tdsReleaseRecord(material); }

std::uint32_t tdsGetMaterialCount(tdsDatabase* db) {
  if (!tdsCheckDatabase(db, true)) return 0;
  return static_cast<std::uint32_t>(tdsMaterialList(db).size());
}

// Resets the list to empty and fills it in material-list order. A null list or a failed database
// check leaves it untouched.
void tdsGetMaterialNameList(tdsDatabase* db, tdsNameList** list) {
  if (!list) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  if (!tdsCheckDatabase(db, true)) return;
  tdsInitNameList(list, 0);
  for (const auto& entry : tdsMaterialList(db)) (*list)->names.push_back(entry.name);
}

// An index past the material list pushes ERR_INVALID_ARG, and *material is left as it was.
void tdsGetMaterialByIndex(tdsDatabase* db, std::uint32_t index, tdsMaterial** material) {
  if (!material) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  if (!tdsCheckDatabase(db, true)) return;
  tdsChunk* entry = MaterialAt(db, index);
  if (!entry) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  ReadMaterial(entry, material);
}

// A name with no material pushes no error and leaves *material unchanged.
void tdsGetMaterialByName(tdsDatabase* db, const char* name, tdsMaterial** material) {
  if (!name || !material) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  if (!tdsCheckDatabase(db, true)) return;
  if (tdsChunk* entry = FindMaterial(db, name)) ReadMaterial(entry, material);
}

void tdsPutMaterial(tdsDatabase* db, tdsMaterial* material) {
  if (!material) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  if (!tdsCheckDatabase(db, true)) return;
  const tdsMaterial& m = *material;
  const std::string name = tdsNameOf(m.name);
  std::unique_ptr<tdsChunk> extension;
  // A material of the name keeps its place and its name in the list.
  tdsChunk* entry = FindMaterial(db, name.c_str());
  const bool replaced = entry != nullptr;
  if (replaced) {
    // Copies the old entry's 0x8000 child before the entry is cleared, and inserts it back as the
    // last step.
    extension = tdsCopyChunk(tdsFindChild(entry, 0x8000));
    tdsClearChunk(entry);
    entry->tag = kEntry;
  } else {
    // A new entry goes under the material parent, created if needed, and gets its name child. It
    // is then added to the material list, while a replaced entry keeps the list entry it already
    // has.
    entry = tdsInsertChunk(MaterialParent(db, true), tdsNewChunk(kEntry));
  }
  tdsSetChunkString(tdsAddChild(entry, 0xA000), name);
  if (!replaced) tdsListNewMaterial(db, MaterialParent(db, false), entry, name);
  AddColor(entry, 0xA010, m.ambient);
  AddColor(entry, 0xA020, m.diffuse);
  AddColor(entry, 0xA030, m.specular);
  AddPercent(tdsAddChild(entry, 0xA040), Truncated(m.shininess));
  AddPercent(tdsAddChild(entry, 0xA041), Truncated(m.shininessStrength));
  AddPercent(tdsAddChild(entry, 0xA050), Truncated(m.transparency));
  // Writes the falloff as its rounded magnitude and its sign as the 0xA08A marker, which
  // ReadMaterialEntry applies afterwards. For example, -0.3 gives 30 plus the marker.
  AddPercent(tdsAddChild(entry, 0xA052), Short(std::round(std::fabs(static_cast<double>(m.transparencyFalloff)) * 100.0)));
  if (m.transparencyFalloff < 0) tdsAddChild(entry, 0xA08A);
  AddPercent(tdsAddChild(entry, 0xA053), Truncated(m.reflectionBlur));
  tdsSetChunkNumbers(tdsAddChild(entry, 0xA100), {Short(m.shading)});
  AddPercent(tdsAddChild(entry, 0xA084), Truncated(m.selfIllumination));
  // Two-sided is written here, ahead of the wire size. The flag loop below skips its tag, so the
  // chunk appears only once.
  if (m.twoSided) tdsAddChild(entry, 0xA081);
  tdsSetChunkNumbers(tdsAddChild(entry, 0xA087), {m.wireSize});
  for (const auto& f : kFlags)
    if (f.tag != 0xA081 && m.*f.flag) tdsAddChild(entry, f.tag);
  for (const auto& slot : kMaps) {
    const tdsMap& map = m.*slot.map;
    // The reflection map holds only its truncated percentage and name. It is also written when
    // just auto reflection is in use, and then its name is empty.
    if (slot.container == 0xA220) {
      if (map.name[0] || m.autoReflection.use) {
        tdsChunk* container = tdsAddChild(entry, 0xA220);
        AddPercent(container, Truncated(map.percent));
        tdsSetChunkString(tdsAddChild(container, 0xA300), tdsNameOf(map.name));
      }
      continue;
    }
    // Other maps are written only when they have a name. Each map's extension goes into the entry
    // right after its container.
    if (!map.name[0]) continue;
    tdsChunk* container = tdsAddChild(entry, slot.container);
    AddMapChunks(container, map);
    // The bump container also carries its percentage, truncated, in 0xA252 next to the rounded one
    // from AddMapChunks. Reading prefers the 0xA252 value.
    if (slot.container == 0xA230) tdsSetChunkNumbers(tdsAddChild(container, 0xA252), {Truncated(m.bump.percent)});
    AddExtension(entry, slot.extension, map);
  }
  if (m.autoReflection.use) {
    // Bit 0 is always set, 9 adds first frame only and 0x11 adds flat mirror, so both give 0x19.
    // The first two numbers are written as 0, and the flag word passes through a signed 16-bit
    // value.
    std::uint32_t flags = 1;
    if (m.autoReflection.firstFrameOnly) flags |= 9;
    if (m.autoReflection.flatMirror) flags |= 0x11;
    tdsSetChunkNumbers(tdsAddChild(entry, 0xA310),
                       {0, 0, static_cast<double>(static_cast<std::int16_t>(flags)),
                        static_cast<double>(static_cast<std::uint32_t>(m.autoReflection.size)),
                        static_cast<double>(static_cast<std::uint32_t>(m.autoReflection.everyNthFrame))});
  }
  if (extension) tdsInsertChunk(entry, std::move(extension));
}

// A name with no material deletes nothing and pushes no error, while an index past the list pushes
// ERR_INVALID_ARG.
void tdsDeleteMaterialByName(tdsDatabase* db, const char* name) {
  if (!name) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  if (!tdsCheckDatabase(db, true)) return;
  if (tdsChunk* entry = FindMaterial(db, name)) DeleteMaterial(db, entry);
}

void tdsDeleteMaterialByIndex(tdsDatabase* db, std::uint32_t index) {
  if (!tdsCheckDatabase(db, true)) return;
  tdsChunk* entry = MaterialAt(db, index);
  if (!entry) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  DeleteMaterial(db, entry);
}

// Both databases must pass the check. A name the source lacks copies nothing and pushes no error.
void tdsCopyMaterialByName(tdsDatabase* destination, tdsDatabase* source, const char* name) {
  if (!name) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  if (!tdsCheckDatabase(destination, true) || !tdsCheckDatabase(source, true)) return;
  if (tdsChunk* entry = FindMaterial(source, name)) CopyMaterial(destination, entry);
}

void tdsCopyMaterialByIndex(tdsDatabase* destination, tdsDatabase* source, std::uint32_t index) {
  if (!tdsCheckDatabase(destination, true) || !tdsCheckDatabase(source, true)) return;
  tdsChunk* entry = MaterialAt(source, index);
  if (!entry) {
    tdsPushError(ERR_INVALID_ARG);
    return;
  }
  CopyMaterial(destination, entry);
}
