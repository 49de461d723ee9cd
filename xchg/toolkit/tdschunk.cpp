/*
 * Builds, searches and edits the in-memory chunk tree, and reads a chunk's own data from its
 * source file only when asked. tdsInsertChunk keeps children in descending write-order rank. For a
 * parent with many children it records, per rank, where the last insertion went; tdsChildPosition
 * reuses that record, and tdsDetachChunk and tdsClearChunk discard it. Data read from a file can
 * be dropped and read again while the file is still listed, so each read seeks to the chunk anew.
 * The string and number accessors all go through tdsReadChunkData.
 */
#include "tdschunk.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "tdserrors.h"
#include "tdsfile.h"

std::unique_ptr<tdsChunk> tdsNewChunk(std::int32_t tag) {
  auto chunk = std::make_unique<tdsChunk>();
  chunk->tag = tag;
  return chunk;
}

std::unique_ptr<tdsChunk> tdsNewChunkWithData(std::int32_t tag) {
  auto chunk = tdsNewChunk(tag);
  chunk->data = std::make_unique<tdsChunkData>(tdsNewChunkData(static_cast<std::uint32_t>(tag), 0));
  return chunk;
}

tdsChunk* tdsFindChunk(tdsChunk* root, std::int32_t tag) {
  if (!root) return nullptr;
  if (root->tag == tag) return root;
  for (auto& child : root->children)
    if (tdsChunk* found = tdsFindChunk(child.get(), tag)) return found;
  return nullptr;
}

// When `after` is not among the children, the first find_if reaches end, so the result is null
// rather than a search from the first child.
tdsChunk* tdsFindChild(tdsChunk* parent, std::int32_t tag, const tdsChunk* after) {
  if (!parent) return nullptr;
  auto it = parent->children.begin();
  if (after) {
    it = std::find_if(it, parent->children.end(), [after](const auto& c) { return c.get() == after; });
    if (it != parent->children.end()) ++it;
  }
  it = std::find_if(it, parent->children.end(), [tag](const auto& c) { return c->tag == tag; });
  return it == parent->children.end() ? nullptr : it->get();
}

tdsChunk* tdsAppendChunk(tdsChunk* parent, std::unique_ptr<tdsChunk> child) {
  parent->children.push_back(std::move(child));
  return parent->children.back().get();
}

namespace {

// A parent gets its insertion hints once an insertion has read this many of
// its children.
constexpr std::uint64_t kHintedAfter = 16;

// Sums the comparisons of all insertions on any thread; relaxed order suffices because only the
// running total is ever read.
std::atomic<std::uint64_t> g_insertComparisons{0};

int RankOf(const tdsChunk& chunk) { return tdsTagRank(static_cast<std::uint32_t>(chunk.tag)); }

}  // namespace

// Example without hints: children of ranks 5, 5, 3, 1 and a new chunk of rank 3; find_if compares
// all four and stops at the rank-1 child, so the new chunk goes after the existing rank-3 one.
tdsChunk* tdsInsertChunk(tdsChunk* parent, std::unique_ptr<tdsChunk> child) {
  const int rank = RankOf(*child);
  tdsChildList& children = parent->children;
  tdsInsertHints* hints = parent->insertHints.get();
  std::uint64_t compared = 0;
  tdsChildList::iterator at;
  // The rank indexes arrays of kTdsHighestRank + 1 entries.
  if (hints && hints->known[static_cast<std::size_t>(rank)]) {
    // Every child up to the last one of this rank ranks at least as high;
    // the chunks after it that do were appended or cleared since.
    at = std::next(hints->lastOfRank[static_cast<std::size_t>(rank)]);
    while (at != children.end() && (++compared, RankOf(**at) >= rank)) ++at;
  } else {
    at = std::find_if(children.begin(), children.end(), [&](const auto& c) { return ++compared, RankOf(*c) < rank; });
  }
  g_insertComparisons.fetch_add(compared, std::memory_order_relaxed);
  at = children.insert(at, std::move(child));
  // Hints are made only after an insertion has compared at least 16 children; smaller parents keep
  // the plain scan from the first child.
  if (!hints && compared >= kHintedAfter) {
    parent->insertHints = std::make_unique<tdsInsertHints>();
    hints = parent->insertHints.get();
  }
  if (hints) {
    // A list iterator stays valid while other elements are inserted, so the stored position holds
    // until that child is erased, which is why detaching and clearing reset the hints.
    hints->lastOfRank[static_cast<std::size_t>(rank)] = at;
    hints->known[static_cast<std::size_t>(rank)] = true;
  }
  return at->get();
}

tdsChildList::iterator tdsChildPosition(tdsChunk* parent, const tdsChunk* child) {
  if (const tdsInsertHints* hints = parent->insertHints.get()) {
    const auto rank = static_cast<std::size_t>(RankOf(*child));
    // Only the chunk inserted last for its rank is found at once; any other child falls back to
    // the linear search.
    if (hints->known[rank] && hints->lastOfRank[rank]->get() == child) return hints->lastOfRank[rank];
  }
  return std::find_if(parent->children.begin(), parent->children.end(),
                      [child](const auto& c) { return c.get() == child; });
}

std::uint64_t tdsInsertComparisons() { return g_insertComparisons.load(std::memory_order_relaxed); }

tdsChunk* tdsReplaceOrAddChild(tdsChunk* parent, std::int32_t tag) {
  tdsChunk* chunk = tdsFindChild(parent, tag);
  if (chunk) {
    // Clearing sets source to 255 and drops the subtree, so the kept chunk is never read back from
    // its old file bytes; the tag is restored right after because a cleared chunk has tag 0.
    tdsClearChunk(chunk);
    chunk->tag = tag;
  } else {
    chunk = tdsInsertChunk(parent, tdsNewChunk(tag));
  }
  chunk->data = std::make_unique<tdsChunkData>(tdsNewChunkData(static_cast<std::uint32_t>(tag), 0));
  return chunk;
}

std::unique_ptr<tdsChunk> tdsDetachChunk(tdsChunk* parent, const tdsChunk* child) {
  auto it = std::find_if(parent->children.begin(), parent->children.end(),
                         [child](const auto& c) { return c.get() == child; });
  if (it == parent->children.end()) return nullptr;
  std::unique_ptr<tdsChunk> taken = std::move(*it);
  parent->children.erase(it);
  // The hints may hold an iterator to the erased child, so all of them are dropped.
  parent->insertHints.reset();
  return taken;
}

tdsChunkData* tdsReadChunkData(tdsChunk* chunk) {
  if (!chunk) {
    tdsPushError(ERR_INVALID_ARG);
    return nullptr;
  }
  if (chunk->data) return chunk->data.get();
  // Source 255 marks a chunk made in memory: there is no file to read, so it returns null without
  // pushing an error.
  if (chunk->source == 255) return nullptr;
  tdsFile* file = tdsListedFile(chunk->source, chunk->sourceSerial);
  // A length below the header size would make length minus header wrap to a huge count.
  if (!file || chunk->length < kTdsHeaderSize) {
    tdsPushError(ERR_READING_FILE);
    return nullptr;
  }
  // A chunk that claims more bytes than its file holds is corrupt, whether
  // or not the load could check it (a lone top chunk of another kind).
  if (std::uint64_t{chunk->position} + chunk->length > file->size) {
    tdsPushError(ERR_INVALID_CHUNK);
    return nullptr;
  }
  tdsSetCurrentFile(file);
  if (std::fseek(file->stream, static_cast<long>(chunk->position) + kTdsHeaderSize, SEEK_SET) != 0) {
    tdsPushError(ERR_READING_FILE);
    return nullptr;
  }
  auto data = std::make_unique<tdsChunkData>();
  const tdsDecodeResult result = tdsDecodeChunkData(file->stream, static_cast<std::uint32_t>(chunk->tag),
                                                    chunk->length - kTdsHeaderSize, data.get());
  if (result.error) {
    tdsPushError(result.error);
    return nullptr;
  }
  // Data are stored only after a successful decode, so a failed read leaves the chunk unread and a
  // later call tries again.
  chunk->data = std::move(data);
  return chunk->data.get();
}

tdsChunkData* tdsReadChunkFields(tdsChunk* chunk, std::size_t numbers, std::size_t strings) {
  tdsChunkData* data = tdsReadChunkData(chunk);
  if (!data) {
    // A chunk made in memory without data returns null with nothing pushed; this makes every null
    // result here carry an error.
    if (!tdsErrorPending()) tdsPushError(ERR_INVALID_CHUNK);
    return nullptr;
  }
  if (data->numbers.size() < numbers || data->strings.size() < strings) {
    tdsPushError(ERR_INVALID_CHUNK);
    return nullptr;
  }
  return data;
}

void tdsDropChunkData(tdsChunk* chunk) {
  // Data are freed only when the source is still listed, so they can be decoded again; otherwise
  // they would be lost.
  if (chunk && chunk->source != 255 && tdsListedFile(chunk->source, chunk->sourceSerial)) chunk->data.reset();
}

void tdsClearChunk(tdsChunk* chunk) {
  chunk->insertHints.reset();
  chunk->children.clear();
  chunk->data.reset();
  chunk->tag = 0;
  chunk->length = 0;
  chunk->position = 0;
  chunk->source = 255;
  chunk->target = 255;
  chunk->sourceSerial = 0;
}

bool tdsChunkChecksum(tdsChunk* chunk, std::uint32_t* sum) {
  if (!chunk || !sum) {
    tdsPushError(ERR_INVALID_ARG);
    return false;
  }
  tdsFile* file = tdsListedFile(chunk->source, chunk->sourceSerial);
  if (!file || std::fseek(file->stream, static_cast<long>(chunk->position), SEEK_SET) != 0) {
    tdsPushError(ERR_READING_FILE);
    return false;
  }
  tdsSetCurrentFile(file);
  std::uint32_t total = 0;
  std::uint8_t buffer[4096];
  std::uint32_t left = chunk->length;
  while (left > 0) {
    const std::size_t want = std::min<std::size_t>(left, sizeof buffer);
    if (std::fread(buffer, 1, want, file->stream) != want) {
      tdsPushError(ERR_READING_FILE);
      return false;
    }
    // Bytes pair as little-endian words, and an odd trailing byte counts as a low byte alone; the
    // total wraps modulo 2^32. Example: bytes 01 02 03 give 0x0201 + 0x03 = 0x0204.
    for (std::size_t i = 0; i < want; i += 2)
      total += buffer[i] | (i + 1 < want ? buffer[i + 1] << 8 : 0);
    left -= static_cast<std::uint32_t>(want);
  }
  *sum = total;
  return true;
}

std::unique_ptr<tdsChunk> tdsCopyChunk(tdsChunk* chunk) {
  if (!chunk) return nullptr;
  auto copy = tdsNewChunk(chunk->tag);
  copy->length = chunk->length;
  copy->position = chunk->position;
  copy->source = chunk->source;
  copy->target = chunk->target;
  copy->sourceSerial = chunk->sourceSerial;
  if (chunk->data) {
    // The original is left with null data and reads them again from the same file slot on demand.
    if (chunk->source != 255 && tdsListedFile(chunk->source, chunk->sourceSerial))
      copy->data = std::move(chunk->data);
    else
      copy->data = std::make_unique<tdsChunkData>(*chunk->data);
  }
  // The copy gets no insertion hints; later insertions into it build its own.
  for (auto& child : chunk->children) copy->children.push_back(tdsCopyChunk(child.get()));
  return copy;
}

const char* tdsChunkString(tdsChunk* chunk, std::size_t index) {
  tdsChunkData* data = chunk ? tdsReadChunkData(chunk) : nullptr;
  // The returned pointer is into the chunk's data and becomes invalid when those data are dropped
  // or replaced.
  return data && index < data->strings.size() ? data->strings[index].c_str() : "";
}

double tdsChunkNumber(tdsChunk* chunk, std::size_t index, double fallback) {
  tdsChunkData* data = chunk ? tdsReadChunkData(chunk) : nullptr;
  return data && index < data->numbers.size() ? data->numbers[index] : fallback;
}

tdsChunk* tdsAddChild(tdsChunk* parent, std::int32_t tag) { return tdsInsertChunk(parent, tdsNewChunk(tag)); }

void tdsSetChunkNumbers(tdsChunk* chunk, std::initializer_list<double> numbers) {
  // The data are replaced whole, so any strings they held before are discarded.
  chunk->data = std::make_unique<tdsChunkData>();
  chunk->data->numbers.assign(numbers);
}

void tdsSetChunkString(tdsChunk* chunk, const std::string& text) {
  chunk->data = std::make_unique<tdsChunkData>();
  chunk->data->strings.assign(1, text);
}
