// MSZIP framing of compressed .x files: after the header, the DWORD size of
// the uncompressed file (header included), then blocks of WORD uncompressed
// size, WORD compressed size (with the signature), "CK" and raw deflate data
// whose dictionary is the 32 KiB written before. Files of other programs hold
// 32 KiB in every block but the last, so that the dictionary is the block
// before; files with shorter blocks (this program's older ones) read too.

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "dxfile.h"
#include "xfile_model.h"

namespace xfile {

namespace {

constexpr std::size_t kHeader = 16;
constexpr std::size_t kWindow = 32768;
constexpr std::size_t kBlock = kCompressedBlockSize;

class InflateStream {
 public:
  InflateStream() { m_ok = inflateInit2(&m_z, -MAX_WBITS) == Z_OK; }
  ~InflateStream() {
    if (m_ok) inflateEnd(&m_z);
  }
  z_stream* operator->() { return &m_z; }
  z_stream* get() { return &m_z; }
  bool ok() const { return m_ok; }

 private:
  z_stream m_z{};
  bool m_ok = false;
};

class DeflateStream {
 public:
  // zlib's default level: a fifth of the best level's time for a few percent in size.
  DeflateStream() {
    m_ok = deflateInit2(&m_z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~DeflateStream() {
    if (m_ok) deflateEnd(&m_z);
  }
  z_stream* get() { return &m_z; }
  bool ok() const { return m_ok; }

 private:
  z_stream m_z{};
  bool m_ok = false;
};

std::string_view Tail(std::string_view data, std::size_t size) {
  return data.size() <= size ? data : data.substr(data.size() - size);
}

}  // namespace

struct Inflater::Stream {
  InflateStream z;
};

Inflater::Inflater() = default;
Inflater::~Inflater() = default;

HRESULT Inflater::Reach(std::size_t end) {
  const std::size_t had = m_source->AtHand();
  return had < end ? m_source->More(end - had) : S_OK;
}

HRESULT Inflater::Open(Feed& source, std::size_t at) {
  m_source = &source;
  m_failure = Reach(at + 4);
  if (FAILED(m_failure)) return m_failure;
  // The data end before what their sizes say.
  if (source.AtHand() < at + 4) {
    ThreadFailure().truncated = TRUE;
    return m_failure = DXFILEERR_BADFILE;
  }
  const BYTE* data = source.Data() + at;
  const DWORD total = DWORD(data[0]) | DWORD(data[1]) << 8 | DWORD(data[2]) << 16 | DWORD(data[3]) << 24;
  if (total < kHeader) return m_failure = DXFILEERR_BADFILE;
  m_stream = std::make_unique<Stream>();
  if (!m_stream->z.ok()) return m_failure = DXFILEERR_BADALLOC;
  m_at = at + 4;
  m_expected = total - kHeader;
  // The whole claim, so that the buffer never moves; its pages come as the
  // blocks are written.
  m_out.reserve(m_expected);
  m_window.reserve(2 * kWindow);
  return S_OK;
}

HRESULT Inflater::More(std::size_t bytes) {
  const std::size_t wanted = m_out.size() + std::min(bytes, m_expected);
  while (SUCCEEDED(m_failure) && !m_finished && m_out.size() < wanted) m_failure = NextBlock();
  return m_failure;
}

HRESULT Inflater::NextBlock() {
  const auto truncated = [] {
    ThreadFailure().truncated = TRUE;
    return DXFILEERR_BADFILE;
  };
  // The block's sizes, and then the block, read from the source as far as
  // it holds them.
  HRESULT hr = Reach(m_at + 6);
  if (FAILED(hr)) return hr;
  if (m_source->AtHand() == m_at) {
    m_finished = true;
    // No block goes past the size: fewer bytes are the file cut short.
    return m_out.size() == m_expected ? S_OK : truncated();
  }
  std::size_t at = m_at;
  if (m_source->AtHand() - at < 6) return truncated();
  const std::size_t plain = m_source->Data()[at] | m_source->Data()[at + 1] << 8;
  const std::size_t packed = m_source->Data()[at + 2] | m_source->Data()[at + 3] << 8;
  at += 4;
  hr = Reach(at + packed);
  if (FAILED(hr)) return hr;
  if (packed > m_source->AtHand() - at) return truncated();
  const BYTE* data = m_source->Data();
  if (plain == 0 || packed < 2 || data[at] != 'C' || data[at + 1] != 'K') return DXFILEERR_BADFILE;
  // The size the header claims bounds the blocks.
  if (plain > m_expected - m_out.size()) return DXFILEERR_BADFILE;
  z_stream* z = m_stream->z.get();
  if (inflateReset(z) != Z_OK) return DXFILEERR_BADFILE;
  if (!m_window.empty() && inflateSetDictionary(z, m_window.data(), static_cast<uInt>(m_window.size())) != Z_OK)
    return DXFILEERR_BADFILE;
  const std::size_t start = m_out.size();
  m_out.resize(start + plain);
  z->next_in = const_cast<Bytef*>(data + at + 2);
  z->avail_in = static_cast<uInt>(packed - 2);
  z->next_out = m_out.data() + start;
  z->avail_out = static_cast<uInt>(plain);
  const int result = inflate(z, Z_FINISH);
  if (result != Z_STREAM_END || z->avail_out != 0) {
    m_out.resize(start);
    return DXFILEERR_BADFILE;
  }
  m_at = at + packed;
  // The next block's dictionary: the last 32 KiB written.
  const BYTE* block = m_out.data() + start;
  if (plain >= kWindow) {
    m_window.assign(block + plain - kWindow, block + plain);
  } else {
    m_window.insert(m_window.end(), block, block + plain);
    if (m_window.size() > kWindow) m_window.erase(m_window.begin(), m_window.end() - kWindow);
  }
  return S_OK;
}

HRESULT Inflate(const BYTE* data, std::size_t size, Bytes* out) {
  MemoryFeed memory(data, size);
  Inflater inflater;
  HRESULT hr = inflater.Open(memory, 0);
  if (SUCCEEDED(hr)) hr = inflater.More(inflater.Claimed());
  if (SUCCEEDED(hr) && !inflater.Finished()) hr = inflater.More(1);
  if (FAILED(hr)) return hr;
  out->assign(inflater.Data(), inflater.Data() + inflater.AtHand());
  return S_OK;
}

HRESULT DeflateBlocks(std::string_view body, std::string_view history, std::string* out) {
  DeflateStream z;
  if (!z.ok()) return DXFILEERR_BADALLOC;
  std::string window(Tail(history, kWindow));
  std::vector<Bytef> packed(deflateBound(z.get(), kBlock) + 16);
  for (std::size_t at = 0; at < body.size(); at += kBlock) {
    std::string_view block = body.substr(at, kBlock);
    if (deflateReset(z.get()) != Z_OK) return DXFILEERR_BADFILE;
    if (!window.empty() &&
        deflateSetDictionary(z.get(), reinterpret_cast<const Bytef*>(window.data()),
                             static_cast<uInt>(window.size())) != Z_OK)
      return DXFILEERR_BADFILE;
    z.get()->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
    z.get()->avail_in = static_cast<uInt>(block.size());
    z.get()->next_out = packed.data();
    z.get()->avail_out = static_cast<uInt>(packed.size());
    if (deflate(z.get(), Z_FINISH) != Z_STREAM_END) return DXFILEERR_BADFILE;
    std::size_t length = packed.size() - z.get()->avail_out + 2;
    if (length > 0xFFFF) return DXFILEERR_BADFILE;
    BYTE frame[6] = {static_cast<BYTE>(block.size()), static_cast<BYTE>(block.size() >> 8),
                     static_cast<BYTE>(length), static_cast<BYTE>(length >> 8), 'C', 'K'};
    out->append(reinterpret_cast<const char*>(frame), sizeof(frame));
    out->append(reinterpret_cast<const char*>(packed.data()), length - 2);
    window = std::string(Tail(window + std::string(block), kWindow));
  }
  return S_OK;
}

}  // namespace xfile
