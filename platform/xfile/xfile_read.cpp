// Reading .x files: the header, the text and binary token streams, template
// declarations and data objects laid out by their templates.

#include <strings.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "dxfile.h"
#include "xfile_model.h"

namespace xfile {

namespace {

// Deepest nesting of data objects accepted in a file.
constexpr int kMaxObjectDepth = 256;
// Deepest nesting of template members accepted in a declaration.
constexpr int kMaxTemplateDepth = 32;
// What a compressed file may unpack to: a run of what makes nothing
// (blanks, comments and separators; in binary data, separators and empty
// lists) of a thousand times what any file written by a program holds.
// What unpacks to more is no scene, and would cost the time and the memory
// to unpack it all.
constexpr std::size_t kMostBlanks = std::size_t{1} << 20;
// The longest token (the text of a string without its quotes, a name, a
// number) of any file, plain or compressed, text or binary: thousands of
// times what names a texture or an object. The scene copies a string or a
// name several times over (the texture manager more), so that a longer one
// would cost many times the file.
constexpr std::size_t kMostInToken = std::size_t{4} << 20;
// How often a parse asks its stop check: every so many objects and values
// that stand between objects (about 2.5 microseconds an empty frame, so a few
// milliseconds apart).
constexpr unsigned kStepsBetweenStopChecks = 2048;

// The objects that the parses of the process have read (GetXFileObjectsParsed).
std::atomic<std::uint64_t> g_objectsParsed{0};

#define RETURN_IF_FAILED(expr)       \
  do {                               \
    HRESULT hr_ = (expr);            \
    if (FAILED(hr_)) return hr_;     \
  } while (false)

HRESULT TooDeep() {
  ThreadFailure().tooDeep = TRUE;
  return DXFILEERR_PARSEERROR;
}

enum class Tok : std::uint8_t {
  End, Name, String, Integer, Real, Guid,
  OBrace, CBrace, OParen, CParen, OBracket, CBracket, OAngle, CAngle, Dot, Comma, Semicolon,
  Template, Array, Primitive,
};

struct Token {
  Tok kind = Tok::End;
  std::string_view text;  // Name, String, and Integer (as written)
  std::int64_t integer = 0;
  double real = 0;
  GUID guid{};
  xfile::Primitive primitive = xfile::Primitive::None;

  // As made anew, field by field: assigning a fresh token builds it aside
  // first, and that copy is most of a number's time in a text file.
  void Clear() {
    kind = Tok::End;
    text = {};
    integer = 0;
    real = 0;
    guid = GUID{};
    primitive = xfile::Primitive::None;
  }
};

// Bytes as little-endian values, read without alignment.
DWORD Read32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }
WORD Read16(const BYTE* p) { return WORD(p[0] | p[1] << 8); }

// Copies n floats as a float read into a double and stored back as a float
// comes out: the same value, with a signalling NaN made quiet.
void CopyFloats(const BYTE* from, std::size_t n, BYTE* out) {
  if (out != from) std::memcpy(out, from, n * 4);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t bits;
    std::memcpy(&bits, out + 4 * i, 4);
    if ((bits & 0x7f800000u) == 0x7f800000u && (bits & 0x007fffffu) != 0) {
      bits |= 0x00400000u;
      std::memcpy(out + 4 * i, &bits, 4);
    }
  }
}

struct Value {
  std::int64_t integer = 0;
  double real = 0;
  std::string_view text;
};

// Stores a number as primitive p (PrimitiveSize(p) bytes at out); an integer
// outside the primitive's range fails.
HRESULT StoreNumber(Primitive p, const Value& v, BYTE* out) {
  if (IsReal(p)) {
    if (p == Primitive::Float) {
      const float f = ToFloat(v.real);
      std::memcpy(out, &f, sizeof f);
    } else {
      std::memcpy(out, &v.real, sizeof v.real);
    }
    return S_OK;
  }
  const std::size_t size = PrimitiveSize(p);
  const std::int64_t low = -(std::int64_t{1} << (size * 8 - 1));
  const std::int64_t high = (std::int64_t{1} << (size * 8)) - 1;
  if (v.integer < low || v.integer > high) return DXFILEERR_BADVALUE;
  const std::uint64_t bits = static_cast<std::uint64_t>(v.integer);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<BYTE>(bits >> (8 * i));
  return S_OK;
}

// One token of look-ahead over a lexer's Read (Derived).
template <class Derived>
class Lexer {
 public:
  HRESULT Next(Token& t) {
    if (m_peeked) {
      m_peeked = false;
      t = m_peek;
      return S_OK;
    }
    return Self().Read(t);
  }
  HRESULT Peek(Token& t) {
    if (!m_peeked) {
      HRESULT hr = Self().Read(m_peek);
      if (FAILED(hr)) return hr;
      m_peeked = true;
    }
    t = m_peek;
    return S_OK;
  }

 protected:
  bool Peeked() const { return m_peeked; }

 private:
  Derived& Self() { return static_cast<Derived&>(*this); }
  Token m_peek;
  bool m_peeked = false;
};

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Character classes of the file format, in ASCII whatever the locale.
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAlnum(unsigned char c) { return IsDigit(c) || IsLetter(c); }
bool IsNameStart(unsigned char c) { return IsLetter(c) || c == '_' || c >= 0x80; }
bool IsNameChar(unsigned char c) { return IsAlnum(c) || c == '_' || c == '-' || c == '.' || c >= 0x80; }

// The buffer a file's text lies in when the parse may give back the pages it
// has passed (a buffer of win32::AllocateLarge of size bytes), or none.
struct SpentText {
  BYTE* memory = nullptr;
  std::size_t size = 0;
};

class TextLexer final : public Lexer<TextLexer> {
 public:
  // The text of a token stays readable until two more tokens (or list
  // values) have been read after it: what the parser keeps of a name or a
  // string it copies before then. Text behind the older of the last two
  // tokens read is given back to the system when spent names a buffer, in
  // whole large pages, one at a time, so that a file's text is not held
  // whole beside the blocks made of it. Without a buffer no token reaches
  // m_releaseAt, which is then the end.
  // With more, the text is a compressed file's, unpacked as the lexer
  // reaches the end of what is unpacked (begin: the unpacking's buffer).
  TextLexer(const char* begin, const char* end, SpentText spent = {}, Inflater* more = nullptr)
      : m_p(begin), m_end(end), m_limit(more ? begin + more->Claimed() : end), m_last(begin),
        m_held(begin), m_runFrom(begin), m_spent(spent), m_counted(begin), m_more(more) {
    m_releaseAt = spent.memory ? Ahead(begin, win32::kLargePageSize) : m_limit;
  }

  // The text at hand: the rest of a compressed file may come later.
  std::size_t Remaining() const { return static_cast<std::size_t>(m_end - m_p); }
  std::size_t AtHand() const { return Remaining(); }
  // The line (from 1) of the last token read, or of the place where a token
  // failed.
  std::size_t Line() const { return 1 + m_lines + static_cast<std::size_t>(std::count(m_counted, m_last, '\n')); }
  // Whether the text ended where more was needed (or where the file may end).
  bool RanOut() const { return m_ranOut; }
  // Text holds no lists of values.
  std::size_t IntegersAhead(const BYTE**) const { return 0; }
  // Up to n numbers of primitive p (not a string) read straight into out,
  // with the separators and blanks between them, as Read would give them;
  // *done tells how many. It stops before anything but a number, which the
  // token road then reads (or fails) as it stands.
  HRESULT ReadList(Primitive p, std::size_t n, BYTE* out, std::size_t* done) {
    *done = 0;
    if (Peeked()) return S_OK;
    const bool real = IsReal(p);
    const std::size_t size = PrimitiveSize(p);
    Token t;
    Value v;
    for (std::size_t k = 0; k < n; ++k) {
      for (;;) {
        RETURN_IF_FAILED(SkipBlanks());
        if (m_p == m_end || (*m_p != ',' && *m_p != ';')) break;
        ++m_p;
        m_runHasSeparators = true;
      }
      if (m_more) RETURN_IF_FAILED(LookAhead());
      if (!AtNumber()) return S_OK;
      const char* start = m_p;
      m_touchedEnd = false;
      HRESULT hr = Number(t);
      if (m_more) hr = NumberWithMore(start, t, hr);
      Reached(start);
      if (FAILED(hr)) return hr;
      if (t.kind == Tok::Integer) {
        v.integer = t.integer;
        v.real = t.real;
      } else if (t.kind == Tok::Real && real) {
        v.real = t.real;
      } else {
        return DXFILEERR_PARSEERROR;
      }
      hr = StoreNumber(p, v, out + k * size);
      if (FAILED(hr)) return hr;
      EndRun();
      *done = k + 1;
    }
    return S_OK;
  }

  HRESULT Read(Token& t) {
    for (;;) {
      RETURN_IF_FAILED(SkipBlanks());
      t.Clear();
      if (m_p == m_end) {
        m_ranOut = true;
        return S_OK;
      }
      if (m_more) RETURN_IF_FAILED(LookAhead());
      const char* start = m_p;
      const bool ranOut = m_ranOut;
      m_touchedEnd = false;
      const HRESULT hr = Lex(t);
      if (m_more) {
        // A token that runs to the end of what is unpacked may go on: it is
        // read again with more (a token is read whole, as in a plain file),
        // unless it is longer than a token may be already.
        const bool goesOn = m_p == m_end || m_touchedEnd || m_ranOut != ranOut;
        if (goesOn && IsSeparator(start)) RETURN_IF_FAILED(RunWithin(start));
        if (TokenTooLong(start, goesOn ? m_end : m_p)) {
          m_ranOut = ranOut;
          return LongToken(start, SUCCEEDED(hr) && t.kind == Tok::Name);
        }
        if (goesOn && Extend(static_cast<std::size_t>(m_end - start))) {
          m_p = start;
          m_ranOut = ranOut;
          continue;
        }
      }
      Reached(start);
      if (SUCCEEDED(hr)) {
        if (t.kind == Tok::Comma || t.kind == Tok::Semicolon) {
          m_runHasSeparators = true;
        } else {
          EndRun();
        }
      }
      return hr;
    }
  }

 private:
  // More text unpacked, at least bytes more where the file has them; false
  // when none came (the end, or a failure that More(0) then gives).
  bool Extend(std::size_t bytes) {
    if (!m_more) return false;
    const std::size_t had = m_more->AtHand();
    // Ahead of the reader by as much as it has read, up to a few MiB.
    const std::size_t ahead = std::min(std::max(bytes, had), kMostAhead);
    if (FAILED(m_more->More(ahead))) return false;
    m_end = reinterpret_cast<const char*>(m_more->Data()) + m_more->AtHand();
    return m_more->AtHand() > had;
  }
  // Before a token (a compressed file's text): the bytes that its reading
  // may look at, unpacked where the file has them. A separator goes on with
  // the run before it, which must be bounded first.
  HRESULT LookAhead() {
    if (Remaining() >= kLookahead) return S_OK;
    if (IsSeparator(m_p)) RETURN_IF_FAILED(RunWithin(m_p));
    return Has(kLookahead) ? S_OK : m_more->More(0);
  }
  bool IsSeparator(const char* p) const { return p != m_end && (*p == ',' || *p == ';'); }
  // bytes at hand from the current place, unpacking more where needed.
  bool Has(std::size_t bytes) {
    const auto left = [this] { return static_cast<std::size_t>(m_end - m_p); };
    if (left() >= bytes) return true;
    Extend(bytes - left());
    return left() >= bytes;
  }

  // One token at the current place (not a blank).
  HRESULT Lex(Token& t) {
    char c = *m_p;
    switch (c) {
      case '{': return Punct(t, Tok::OBrace);
      case '}': return Punct(t, Tok::CBrace);
      case '(': return Punct(t, Tok::OParen);
      case ')': return Punct(t, Tok::CParen);
      case '[': return Punct(t, Tok::OBracket);
      case ']': return Punct(t, Tok::CBracket);
      case ',': return Punct(t, Tok::Comma);
      case ';': return Punct(t, Tok::Semicolon);
      case '<': return AngleGuid(t);
      case '"': return QuotedString(t);
      default: break;
    }
    if (c == '.' && !(m_end - m_p > 1 && IsDigit(static_cast<unsigned char>(m_p[1])))) return Punct(t, Tok::Dot);
    if (IsHex(c) && BareGuid(t)) return S_OK;
    if (IsNumberStart(c)) return Number(t);
    if (IsNameStart(static_cast<unsigned char>(c))) {
      const char* start = m_p;
      while (m_p != m_end && IsNameChar(static_cast<unsigned char>(*m_p))) ++m_p;
      if (TooLong(start, m_p)) return LongTokenAt(start, true);
      t.kind = Tok::Name;
      t.text = std::string_view(start, static_cast<std::size_t>(m_p - start));
      return S_OK;
    }
    return DXFILEERR_PARSEERROR;
  }

  // bytes past from, or the end of the text (all of it) when it is nearer.
  const char* Ahead(const char* from, std::size_t bytes) const {
    return static_cast<std::size_t>(m_limit - from) > bytes ? from + bytes : m_limit;
  }

  // A token (or a list value) begins at start.
  void Reached(const char* start) {
    m_held = m_last;
    m_last = start;
    if (start >= m_releaseAt) Release();
  }

  // Gives back the whole large pages of the buffer before the older of the
  // last two tokens read (a large page is also where the buffer's mapping is
  // aligned, so no large page is split).
  void Release() {
    m_releaseAt = Ahead(m_last, win32::kLargePageSize);
    const auto* base = reinterpret_cast<const char*>(m_spent.memory);
    // A run of separators read as tokens keeps its pages (it is bounded),
    // so that a failure can count the lines up to its start.
    const char* kept = std::min(m_held, m_runFrom);
    const std::size_t upTo = static_cast<std::size_t>(kept - base) & ~(win32::kLargePageSize - 1);
    if (upTo <= m_released) return;
    // The lines of what goes are counted first, for the place of an error.
    const char* to = base + upTo;
    if (to > m_counted) {
      m_lines += static_cast<std::size_t>(std::count(m_counted, to, '\n'));
      m_counted = to;
    }
    win32::ReleasePages(m_spent.memory, m_spent.size, m_released, upTo - m_released);
    m_released = upTo;
  }

  static bool IsNumberStart(char c) { return IsDigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.'; }

  // Whether Read, at the current place, would read a number (or fail one).
  bool AtNumber() const {
    if (m_p == m_end || !IsNumberStart(*m_p)) return false;
    if (*m_p == '.' && !(m_end - m_p > 1 && IsDigit(static_cast<unsigned char>(m_p[1])))) return false;
    // What may be an identifier written without brackets goes the token road.
    return !(IsHex(*m_p) && static_cast<std::size_t>(m_end - m_p) >= kGuidLength && m_p[8] == '-');
  }

  // Blanks are the control characters and the space, but for NUL: a text
  // file holds none. A compressed file's text is unpacked on as the blanks
  // reach the end of what is unpacked.
  HRESULT SkipBlanks() {
    for (;;) {
      SkipBlanksAtHand();
      // A '/' that ends what is unpacked may begin a comment.
      if (m_p != m_end && !(m_more && *m_p == '/' && m_end - m_p == 1)) return S_OK;
      if (!m_more) return S_OK;
      RETURN_IF_FAILED(RunWithin(m_p));
      if (!Extend(1)) {
        m_inComment = false;
        return m_more->More(0);
      }
    }
  }

  // A token or a value other than a separator ends at the current place:
  // a run of blanks, comments and separators may start there.
  void EndRun() {
    m_runFrom = m_p;
    m_runHasSeparators = false;
  }

  // Blanks, comments and separators (commas, semicolons) between two
  // tokens that are none make nothing: in a compressed file's text more
  // than kMostBlanks of them in a row, up to `at`, are refused (what unpacks
  // to a sea of spaces or commas is no scene, and would cost the time to
  // unpack it all). Checked each time the run reaches the end of what is
  // unpacked (a run that ends before it is not), so that it runs on by no
  // more than is unpacked at once.
  HRESULT RunWithin(const char* at) {
    if (!m_more || static_cast<std::size_t>(at - m_runFrom) <= kMostBlanks) return S_OK;
    m_last = m_runFrom;
    DXFILEFAILURE& failure = ThreadFailure();
    failure.blankRun = TRUE;
    failure.separatorRun = m_runHasSeparators;
    return DXFILEERR_PARSEERROR;
  }

  // Whether the name or number at start, read up to `to`, is longer than a
  // token may be.
  static bool TooLong(const char* start, const char* to) {
    return static_cast<std::size_t>(to - start) > kMostInToken;
  }
  // The same of any token: a string is measured without its quotes, as its
  // bytes are in binary data.
  static bool TokenTooLong(const char* start, const char* to) {
    if (*start != '"') return TooLong(start, to);
    const bool closed = to - start > 1 && to[-1] == '"';
    return TooLong(start + 1, closed ? to - 1 : to);
  }
  // A list's number at start of a compressed file's text, read as hr and t
  // tell: one that runs to the end of what is unpacked is read again with
  // more, unless it is longer than a token may be already. What reading it
  // gives, or its refusal.
  HRESULT NumberWithMore(const char* start, Token& t, HRESULT hr) {
    while (m_p == m_end || m_touchedEnd) {
      if (TooLong(start, m_end)) return LongToken(start, SUCCEEDED(hr) && t.kind == Tok::Name);
      if (!Extend(static_cast<std::size_t>(m_end - start))) break;
      m_p = start;
      m_touchedEnd = false;
      hr = Number(t);
    }
    return TooLong(start, m_p) ? LongToken(start, SUCCEEDED(hr) && t.kind == Tok::Name) : hr;
  }
  // Refuses the token at start, as what it is: a string, a name (name: one
  // that begins with digits), or a number.
  HRESULT LongToken(const char* start, bool name) {
    m_last = start;
    DXFILEFAILURE& failure = ThreadFailure();
    if (*start == '"') {
      failure.longString = TRUE;
    } else if (name || IsNameStart(static_cast<unsigned char>(*start))) {
      failure.longName = TRUE;
    } else {
      failure.longNumber = TRUE;
    }
    return DXFILEERR_PARSEERROR;
  }

  // Refuses the token at start, read whole up to the current place, which
  // is put back at its start.
  HRESULT LongTokenAt(const char* start, bool name) {
    m_p = start;
    return LongToken(start, name);
  }

  void SkipBlanksAtHand() {
    if (m_inComment) {
      const void* eol = std::memchr(m_p, '\n', static_cast<std::size_t>(m_end - m_p));
      if (!eol) {
        m_p = m_end;
        return;
      }
      m_p = static_cast<const char*>(eol) + 1;
      m_inComment = false;
    }
    while (m_p != m_end) {
      unsigned char c = static_cast<unsigned char>(*m_p);
      if (c <= ' ' && c != '\0') {
        ++m_p;
      } else if (c == '#' || (c == '/' && m_end - m_p > 1 && m_p[1] == '/')) {
        const void* eol = std::memchr(m_p, '\n', static_cast<std::size_t>(m_end - m_p));
        m_p = eol ? static_cast<const char*>(eol) + 1 : m_end;
        // A comment that runs to the end of what is unpacked goes on.
        if (!eol && m_more) m_inComment = true;
      } else {
        return;
      }
    }
  }

  HRESULT Punct(Token& t, Tok kind) {
    ++m_p;
    t.kind = kind;
    return S_OK;
  }

  HRESULT AngleGuid(Token& t) {
    const char* close = static_cast<const char*>(std::memchr(m_p, '>', std::min<std::size_t>(m_end - m_p, 64)));
    if (!close) {
      if (m_end - m_p < 64) m_ranOut = true;
      return DXFILEERR_PARSEERROR;
    }
    std::string text(m_p + 1, close);
    std::size_t first = text.find_first_not_of(" \t\r\n");
    std::size_t last = text.find_last_not_of(" \t\r\n");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    if (!GuidFromString(text.c_str(), &t.guid)) return DXFILEERR_PARSEERROR;
    t.kind = Tok::Guid;
    m_p = close + 1;
    return S_OK;
  }

  // An identifier written without angle brackets, as a reference may hold.
  static constexpr std::size_t kGuidLength = 36;
  bool BareGuid(Token& t) {
    constexpr std::size_t kLength = kGuidLength;
    if (static_cast<std::size_t>(m_end - m_p) < kLength || m_p[8] != '-') return false;
    for (std::size_t i = 0; i < kLength; ++i) {
      bool dash = i == 8 || i == 13 || i == 18 || i == 23;
      if (dash ? m_p[i] != '-' : !IsHex(m_p[i])) return false;
    }
    if (static_cast<std::size_t>(m_end - m_p) > kLength && IsNameChar(static_cast<unsigned char>(m_p[kLength])))
      return false;
    std::string text(m_p, kLength);
    if (!GuidFromString(text.c_str(), &t.guid)) return false;
    t.kind = Tok::Guid;
    m_p += kLength;
    return true;
  }

  HRESULT QuotedString(Token& t) {
    const char* start = m_p + 1;
    const void* close = std::memchr(start, '"', static_cast<std::size_t>(m_end - start));
    if (!close) {
      m_ranOut = true;
      return DXFILEERR_PARSEERROR;
    }
    if (TooLong(start, static_cast<const char*>(close))) return LongToken(m_p, false);
    t.kind = Tok::String;
    t.text = std::string_view(start, static_cast<std::size_t>(static_cast<const char*>(close) - start));
    m_p = static_cast<const char*>(close) + 1;
    return S_OK;
  }

  // A number that fails where it reaches the end of what is unpacked may
  // read with more.
  HRESULT NumberFailed(const char* p) {
    if (p == m_end) m_touchedEnd = true;
    return DXFILEERR_PARSEERROR;
  }

  // A number (or a name that begins with digits) at the current place; one
  // longer than a token may be is refused here, where its length is at
  // hand, so that the values of a list need no check of their own.
  HRESULT Number(Token& t) {
    const char* start = m_p;
    const HRESULT hr = ScanNumber(t);
    // A number that fails leaves the current place where it starts.
    if (TooLong(start, m_p)) return LongTokenAt(start, t.kind == Tok::Name);
    return hr;
  }

  [[gnu::always_inline]] HRESULT ScanNumber(Token& t) {
    const char* start = m_p;
    const char* p = m_p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    const char* digits = p;
    auto isDigit = [&](const char* q) { return q != m_end && IsDigit(static_cast<unsigned char>(*q)); };
    while (isDigit(p)) ++p;
    bool real = false;
    if (p != m_end && *p == '.') {
      real = true;
      ++p;
      while (isDigit(p)) ++p;
    }
    if (p == digits || (real && p == digits + 1 && !isDigit(digits))) return NumberFailed(p);
    if (p != m_end && (*p == 'e' || *p == 'E')) {
      const char* q = p + 1;
      if (q != m_end && (*q == '+' || *q == '-')) ++q;
      if (isDigit(q)) {
        real = true;
        p = q;
        while (isDigit(p)) ++p;
      }
    }
    if (p != m_end && *p == '#') {
      // "1.#INF00", "-1.#IND00", "1.#QNAN0": special values as printed on Windows.
      const char* word = ++p;
      while (p != m_end && IsAlnum(static_cast<unsigned char>(*p))) ++p;
      bool infinite = p - word >= 3 && std::strncmp(word, "INF", 3) == 0;
      t.kind = Tok::Real;
      t.real = infinite ? (negative ? -HUGE_VAL : HUGE_VAL) : std::numeric_limits<double>::quiet_NaN();
      m_p = p;
      return S_OK;
    }
    if (!real && p != m_end && IsNameStart(static_cast<unsigned char>(*p)) && !negative) {
      // A name that begins with digits, such as "01_Bone".
      while (p != m_end && IsNameChar(static_cast<unsigned char>(*p))) ++p;
      t.kind = Tok::Name;
      t.text = std::string_view(start, static_cast<std::size_t>(p - start));
      m_p = p;
      return S_OK;
    }
    const char* from = *start == '+' ? start + 1 : start;
    if (real) {
      auto [end, ec] = std::from_chars(from, p, t.real);
      if (ec == std::errc::result_out_of_range) {
        t.real = negative ? -HUGE_VAL : HUGE_VAL;
      } else if (ec != std::errc() || end != p) {
        return NumberFailed(p);
      }
      t.kind = Tok::Real;
    } else {
      auto [end, ec] = std::from_chars(from, p, t.integer);
      if (ec != std::errc() || end != p) return NumberFailed(p);
      t.kind = Tok::Integer;
      t.real = static_cast<double>(t.integer);
      t.text = std::string_view(start, static_cast<std::size_t>(p - start));
    }
    m_p = p;
    return S_OK;
  }

  // Ahead of a token, the bytes at hand that its reading may look at (a
  // GUID's 38 bytes at most); and how far a compressed file is unpacked
  // ahead of the reader at most.
  static constexpr std::size_t kLookahead = 256;
  static constexpr std::size_t kMostAhead = std::size_t{4} << 20;

  const char* m_p;
  const char* m_end;           // of the text at hand
  const char* m_limit;         // of all the text (of a compressed file: as claimed)
  const char* m_last;          // where the last token read begins
  const char* m_held;          // where the token before it begins
  // Where the run of blanks, comments and separators that the current
  // place is in (or ends) begins: the end of the last token or value read
  // that is no separator; and whether the run holds separators.
  const char* m_runFrom;
  bool m_runHasSeparators = false;
  SpentText m_spent;
  const char* m_releaseAt;     // where a token starts the next release
  std::size_t m_released = 0;  // bytes of m_spent given back from its start
  const char* m_counted;       // the line breaks before it are counted
  std::size_t m_lines = 0;     // in m_lines
  Inflater* m_more;            // the unpacking of a compressed file, or null
  bool m_ranOut = false;
  bool m_touchedEnd = false;   // a number failed at the end of the text at hand
  bool m_inComment = false;    // the text at hand ends inside a comment
};

class BinaryLexer final : public Lexer<BinaryLexer> {
 public:
  // With more, the data come as the lexer reaches the end of those at hand.
  // With spent too, they are a compressed file's, unpacked (begin: the
  // unpacking's buffer), and the pages behind the older of the last two
  // tokens read go back to the system as in a text file: a list is not held
  // whole, but read as it comes. Without spent they are a file's, read as
  // it is parsed (begin: its body in more's buffer), and held whole: a
  // list is at hand whole once its count is read, a name or a string once
  // its bytes are (NameOrString).
  BinaryLexer(const BYTE* begin, const BYTE* end, std::size_t floatSize, SpentText spent = {}, Feed* more = nullptr)
      : m_begin(begin), m_p(begin), m_end(end), m_last(begin), m_held(begin), m_runFrom(begin),
        m_floatSize(floatSize), m_spent(more ? spent : SpentText{}), m_more(more) {
    m_releaseAt = m_spent.memory ? begin + std::min(win32::kLargePageSize, more->Claimed()) : nullptr;
  }

  // The data at hand: the rest of a compressed file may come later. Of a
  // file read as it is parsed, what its size leaves (a run of values reads
  // on into what comes).
  std::size_t Remaining() const {
    if (!m_more || m_spent.memory) return Left();
    const std::size_t at = static_cast<std::size_t>(m_p - m_more->Data());
    return std::max(Left(), m_more->Claimed() > at ? m_more->Claimed() - at : 0);
  }
  // The data read and not yet passed, which the parse may size memory by.
  std::size_t AtHand() const { return Left(); }
  // The offset in the data of the last token read, or of the place where a
  // token failed.
  std::size_t Offset() const { return static_cast<std::size_t>(m_last - m_begin); }
  // Whether the data ended where more was needed (or where the file may end).
  bool RanOut() const { return m_ranOut; }

  // The values left in the integer list being read (32-bit, little-endian,
  // at *values); 0 outside one. Nothing is read.
  std::size_t IntegersAhead(const BYTE** values) const {
    if (Peeked() || m_listIsFloat) return 0;
    *values = m_p;
    return std::min<std::size_t>(m_listLeft, Left() / 4);
  }

  // Up to n values of primitive p taken straight from the integer or float
  // list being read, as the token road would store them; *done tells how many
  // (none outside a list, or when the list holds no values for p). At the end
  // of a list, separators and the head of the next list are passed over as
  // the token road passes them.
  HRESULT ReadList(Primitive p, std::size_t n, BYTE* out, std::size_t* done) {
    *done = 0;
    if (Peeked()) return S_OK;
    Reached(m_p);
    while (m_listLeft == 0 && Has(2)) {
      const WORD code = Read16(m_p);
      if (code != 6 && code != 7 && code != 19 && code != 20) return S_OK;
      m_p += 2;
      if (code == 6 || code == 7) {
        m_listIsFloat = code == 7;
        RETURN_IF_FAILED(Count(&m_listLeft, m_listIsFloat ? m_floatSize : 4));
      }
      RETURN_IF_FAILED(RunWithin());
    }
    if (m_listLeft == 0) return Unpacking();
    const std::size_t itemSize = m_listIsFloat ? m_floatSize : 4;
    // Of a compressed file, the values at hand (the token road reads a value
    // that is not).
    if (!Has(itemSize)) return Unpacking();
    const std::size_t k = std::min<std::size_t>({n, m_listLeft, Left() / itemSize});
    if (m_listIsFloat) {
      if (p == xfile::Primitive::Float && m_floatSize == 4) {
        CopyFloats(m_p, k, out);
      } else if (p == xfile::Primitive::Double && m_floatSize == 8) {
        std::memcpy(out, m_p, k * 8);
      } else if (p == xfile::Primitive::Float) {
        for (std::size_t i = 0; i < k; ++i) {
          double d;
          std::memcpy(&d, m_p + 8 * i, 8);
          const float f = ToFloat(d);
          std::memcpy(out + 4 * i, &f, 4);
        }
      } else if (p == xfile::Primitive::Double) {
        for (std::size_t i = 0; i < k; ++i) {
          float f;
          std::memcpy(&f, m_p + 4 * i, 4);
          const double d = f;
          std::memcpy(out + 8 * i, &d, 8);
        }
      } else {
        return S_OK;  // an integer member: the token road fails it
      }
      m_p += k * m_floatSize;
    } else {
      if (p == xfile::Primitive::Float) {
        for (std::size_t i = 0; i < k; ++i) {
          const float f = ToFloat(static_cast<double>(Read32(m_p + 4 * i)));
          std::memcpy(out + 4 * i, &f, 4);
        }
      } else if (p == xfile::Primitive::Double) {
        for (std::size_t i = 0; i < k; ++i) {
          const double d = static_cast<double>(Read32(m_p + 4 * i));
          std::memcpy(out + 8 * i, &d, 8);
        }
      } else if (PrimitiveSize(p) == 4) {
        std::memcpy(out, m_p, k * 4);
      } else {
        const std::size_t size = PrimitiveSize(p);
        const DWORD high = (DWORD{1} << (size * 8)) - 1;
        for (std::size_t i = 0; i < k; ++i) {
          const DWORD value = Read32(m_p + 4 * i);
          if (value > high) return DXFILEERR_BADVALUE;
          for (std::size_t b = 0; b < size; ++b) out[size * i + b] = static_cast<BYTE>(value >> (8 * b));
        }
      }
      m_p += k * 4;
    }
    m_listLeft -= static_cast<DWORD>(k);
    m_runFrom = m_p;
    *done = k;
    return S_OK;
  }

  HRESULT Read(Token& t) {
    RETURN_IF_FAILED(ReadToken(t));
    if (t.kind == Tok::Comma || t.kind == Tok::Semicolon) return RunWithin();
    m_runFrom = m_p;
    return S_OK;
  }

 private:
  HRESULT ReadToken(Token& t) {
    if (m_listLeft == 0) t.Clear();
    Reached(m_p);
    while (m_listLeft == 0) {
      if (!Has(1)) {
        RETURN_IF_FAILED(Unpacking());
        m_ranOut = true;
        return S_OK;
      }
      if (!Has(2)) return RanOutOfData();
      WORD code = Read16(m_p);
      m_p += 2;
      switch (code) {
        case 1:  // name
        case 2:  // string
        {
          RETURN_IF_FAILED(NameOrString(code == 1, &t.text));
          t.kind = code == 1 ? Tok::Name : Tok::String;
          if (code == 2) {
            if (!Has(2)) return RanOutOfData();
            WORD terminator = Read16(m_p);
            if (terminator != 19 && terminator != 20) return DXFILEERR_PARSEERROR;
            m_p += 2;
            // Some writers store the terminator as a DWORD; no token is 0.
            if (Has(2) && Read16(m_p) == 0) m_p += 2;
          }
          return S_OK;
        }
        case 3:  // integer
          if (!Has(4)) return RanOutOfData();
          t.kind = Tok::Integer;
          t.integer = Read32(m_p);
          t.real = static_cast<double>(t.integer);
          m_p += 4;
          return S_OK;
        case 5:  // GUID
          if (!Has(16)) return RanOutOfData();
          t.kind = Tok::Guid;
          t.guid.Data1 = Read32(m_p);
          t.guid.Data2 = Read16(m_p + 4);
          t.guid.Data3 = Read16(m_p + 6);
          std::memcpy(t.guid.Data4, m_p + 8, 8);
          m_p += 16;
          return S_OK;
        case 6:  // integer list
        case 7:  // float list
        {
          m_listIsFloat = code == 7;
          RETURN_IF_FAILED(Count(&m_listLeft, m_listIsFloat ? m_floatSize : 4));
          // An empty list makes nothing, as a separator.
          if (m_listLeft == 0) RETURN_IF_FAILED(RunWithin());
          break;
        }
        case 10: t.kind = Tok::OBrace; return S_OK;
        case 11: t.kind = Tok::CBrace; return S_OK;
        case 12: t.kind = Tok::OParen; return S_OK;
        case 13: t.kind = Tok::CParen; return S_OK;
        case 14: t.kind = Tok::OBracket; return S_OK;
        case 15: t.kind = Tok::CBracket; return S_OK;
        case 16: t.kind = Tok::OAngle; return S_OK;
        case 17: t.kind = Tok::CAngle; return S_OK;
        case 18: t.kind = Tok::Dot; return S_OK;
        case 19: t.kind = Tok::Comma; return S_OK;
        case 20: t.kind = Tok::Semicolon; return S_OK;
        case 31: t.kind = Tok::Template; return S_OK;
        case 52: t.kind = Tok::Array; return S_OK;
        default:
          if (code >= 40 && code <= 51 && code != 48) {
            static constexpr xfile::Primitive kTypes[] = {
                xfile::Primitive::Word,   xfile::Primitive::Dword,  xfile::Primitive::Float,
                xfile::Primitive::Double, xfile::Primitive::Char,   xfile::Primitive::Uchar,
                xfile::Primitive::Sword,  xfile::Primitive::Sdword, xfile::Primitive::None,
                xfile::Primitive::String, xfile::Primitive::Unicode, xfile::Primitive::Cstring};
            t.kind = Tok::Primitive;
            t.primitive = kTypes[code - 40];
            return S_OK;
          }
          return DXFILEERR_PARSEERROR;
      }
    }
    if (!Has(m_listIsFloat ? m_floatSize : 4)) return RanOutOfData();
    --m_listLeft;
    if (!m_listIsFloat) {
      t.kind = Tok::Integer;
      t.integer = Read32(m_p);
      t.real = static_cast<double>(t.integer);
      m_p += 4;
    } else if (m_floatSize == 4) {
      float f;
      std::memcpy(&f, m_p, 4);
      t.kind = Tok::Real;
      t.real = f;
      m_p += 4;
    } else {
      std::memcpy(&t.real, m_p, 8);
      t.kind = Tok::Real;
      m_p += 8;
    }
    return S_OK;
  }

  std::size_t Left() const { return static_cast<std::size_t>(m_end - m_p); }
  // A list's count, followed by that many items of itemSize bytes. Of a
  // compressed file they need not be at hand: they are read as they come.
  // Of a file read as it is parsed they are read now, as far as the file's
  // size allows.
  HRESULT Count(DWORD* count, std::size_t itemSize) {
    if (!Has(4)) return RanOutOfData();
    *count = Read32(m_p);
    m_p += 4;
    if (m_spent.memory) return S_OK;
    const std::uint64_t bytes = static_cast<std::uint64_t>(*count) * itemSize;
    if (bytes > Left() && (!m_more || bytes > m_more->Claimed() || !Has(static_cast<std::size_t>(bytes))))
      return FalseCount(*count);
    return S_OK;
  }
  // A count of more than the file holds: a false count, or the file cut
  // short.
  HRESULT FalseCount(DWORD count) {
    ThreadFailure().count = count;
    return RanOutOfData();
  }
  // A name's or a string's count and bytes (at *text). One of more bytes
  // than a token may hold fails at its count. The bytes are read as they
  // come, each read going ahead by as much as was read, as a list's values
  // are, so that a count that they belie costs no more than the bytes
  // read. Some writers count the NUL that ends a name: NULs that end a name
  // are not part of it; a NUL before any other byte is, and fails the name
  // where it is read.
  HRESULT NameOrString(bool name, std::string_view* text) {
    if (!Has(4)) return RanOutOfData();
    const DWORD count = Read32(m_p);
    m_p += 4;
    if (count > kMostInToken) {
      DXFILEFAILURE& failure = ThreadFailure();
      (name ? failure.longName : failure.longString) = TRUE;
      return DXFILEERR_PARSEERROR;
    }
    if (count > Left() && (!m_more || count > m_more->Claimed())) return FalseCount(count);
    std::size_t length = count;  // of a name: up to its first NUL
    for (std::size_t read = 0;;) {
      const std::size_t atHand = std::min<std::size_t>(count, Left());
      if (name) {
        const BYTE* from = m_p + read;
        const BYTE* to = m_p + atHand;
        if (length == count) {
          const void* nul = std::memchr(from, '\0', atHand - read);
          if (nul) length = static_cast<std::size_t>(static_cast<const BYTE*>(nul) - m_p);
          from = nul ? static_cast<const BYTE*>(nul) : to;
        }
        if (std::find_if(from, to, [](BYTE b) { return b != 0; }) != to) {
          ThreadFailure().nulInName = TRUE;
          return DXFILEERR_PARSEERROR;
        }
      }
      read = atHand;
      if (read == count) break;
      if (!Has(read + 1)) return FalseCount(count);
    }
    *text = std::string_view(reinterpret_cast<const char*>(m_p), name ? length : count);
    m_p += count;
    return S_OK;
  }
  // Separators and empty lists between two other tokens or values make
  // nothing: in a compressed file's data more than kMostBlanks bytes of
  // them in a row, up to the current place, are refused, as a run of
  // blanks and separators in a compressed text is.
  HRESULT RunWithin() {
    if (!m_spent.memory || static_cast<std::size_t>(m_p - m_runFrom) <= kMostBlanks) return S_OK;
    m_last = m_runFrom;
    DXFILEFAILURE& failure = ThreadFailure();
    failure.blankRun = TRUE;
    failure.separatorRun = TRUE;
    return DXFILEERR_PARSEERROR;
  }
  HRESULT RanOutOfData() {
    RETURN_IF_FAILED(Unpacking());
    m_ranOut = true;
    return DXFILEERR_PARSEERROR;
  }
  // The failure of the unpacking, if any.
  HRESULT Unpacking() const { return m_more ? m_more->More(0) : S_OK; }
  // bytes at hand from the current place, unpacking more where needed.
  bool Has(std::size_t bytes) {
    if (Left() >= bytes) return true;
    if (!m_more) return false;
    const std::size_t had = m_more->AtHand();
    // Ahead of the reader by as much as it has read, up to a few MiB.
    const std::size_t ahead = std::min(std::max(bytes - Left(), had), std::max(bytes - Left(), kMostAhead));
    if (FAILED(m_more->More(ahead))) return false;
    m_end = m_more->Data() + m_more->AtHand();
    return Left() >= bytes;
  }
  // A token (or a run of list values) begins at start: the pages before the
  // older of the last two go back, as a text file's do.
  void Reached(const BYTE* start) {
    m_held = m_last;
    m_last = start;
    if (m_releaseAt && start >= m_releaseAt) Release();
  }
  void Release() {
    const std::size_t claimed = m_more->Claimed();
    const std::size_t at = static_cast<std::size_t>(m_last - m_begin);
    m_releaseAt = m_begin + (claimed - at > win32::kLargePageSize ? at + win32::kLargePageSize : claimed);
    const std::size_t upTo = static_cast<std::size_t>(m_held - m_spent.memory) & ~(win32::kLargePageSize - 1);
    if (upTo <= m_released) return;
    win32::ReleasePages(m_spent.memory, m_spent.size, m_released, upTo - m_released);
    m_released = upTo;
  }

  static constexpr std::size_t kMostAhead = std::size_t{4} << 20;

  const BYTE* m_begin;
  const BYTE* m_p;
  const BYTE* m_end;       // of the data at hand
  const BYTE* m_last;      // where the last token read begins
  const BYTE* m_held;      // where the token before it begins
  // Where the run of separators and empty lists that the current place is
  // in (or ends) begins: the end of the last token or value read that is
  // none.
  const BYTE* m_runFrom;
  std::size_t m_floatSize;
  SpentText m_spent;
  Feed* m_more;            // the unpacking of a compressed file, a file read as parsed, or null
  const BYTE* m_releaseAt; // where a token starts the next release; null: none
  std::size_t m_released = 0;
  DWORD m_listLeft = 0;
  bool m_listIsFloat = false;
  bool m_ranOut = false;
};

// What a parse makes of a file (its document), counted in the load's memory
// account, when it has one, before it is made. Measured in a plain build
// (the heap that parses of 100,000 empty frames took, each with a matrix,
// and of 500,000 named ones): a node took 384 bytes (the node, its offsets,
// its entry among its parent's children or the top-level objects), a name
// about 140 more in the document's index of names; a reference is an entry
// of its holder. Charged a little above. A string costs its bytes and a
// block of the heap; a block what its buffer takes (AllocatedLength); a name
// its entry in the index and twice its bytes (the node's and the index's).
constexpr std::uint64_t kNodeBytes = 512;
constexpr std::uint64_t kNameBytes = 160;
constexpr std::uint64_t kNameCopies = 2;
constexpr std::uint64_t kReferenceBytes = 224;
constexpr std::uint64_t kStringBytes = 48;

class Holding {
 public:
  explicit Holding(win32::MemoryAccount* account) : m_account(account) {}
  Holding(const Holding&) = delete;
  Holding& operator=(const Holding&) = delete;

  bool Counts() const { return m_account != nullptr; }
  // Counts bytes about to be made; fails (memory) once they take the load
  // past what the program may use.
  HRESULT Hold(std::uint64_t bytes) {
    if (!m_account) return S_OK;
    m_held += bytes;
    if (m_account->Charge(bytes)) return S_OK;
    ThreadFailure().memory = TRUE;
    return DXFILEERR_BADALLOC;
  }
  // Counts bytes that the parse may do without: false, with nothing
  // counted and no failure, when they would take the load past what the
  // program may use.
  bool Holds(std::uint64_t bytes) {
    if (!m_account) return true;
    if (m_account->Charge(bytes)) {
      m_held += bytes;
      return true;
    }
    m_account->Refund(bytes);
    return false;
  }
  // Bytes counted that were not made, or are freed again.
  void Release(std::uint64_t bytes) {
    if (!m_account) return;
    m_held -= bytes;
    m_account->Refund(bytes);
  }
  // A document that is not kept: all it was counted goes back.
  void ReleaseAll() { Release(m_held); }

 private:
  win32::MemoryAccount* m_account;
  std::uint64_t m_held = 0;
};

// Appends values to a node's block by the template's layout. Budget bounds the
// values and array elements one fill may produce. Arrays are sized before they
// are filled, and arrays of numbers, of faces and of IndexedColors are read
// as runs straight into the block; both give the block, the errors and the
// budget that value-by-value reading gives.
class InPlaceSource;

template <class Source>
class BlockFiller {
 public:
  // The node's block starts empty.
  BlockFiller(Source& source, Node& node, std::uint64_t& budget, Holding* holding = nullptr)
      : m_source(source), m_node(node), m_budget(budget), m_holding(holding && holding->Counts() ? holding : nullptr) {}

  HRESULT Fill(const Template& t, bool top) {
    MemberValues counts(t.members.size());
    if (top) m_node.offsets.reserve(t.members.size() + 1);
    for (std::size_t i = 0; i < t.members.size(); ++i) {
      const Member& m = t.members[i];
      if (top) m_node.offsets.push_back(static_cast<DWORD>(m_node.block.size()));
      HRESULT hr = S_OK;
      if (m.dimensions.empty()) {
        hr = Single(m, &counts[i]);
      } else {
        std::uint64_t count = ElementCount(m, counts);
        if (count > m_budget) {
          ThreadFailure().count = count;
          return DXFILEERR_BADARRAYSIZE;
        }
        m_budget -= count;
        hr = Elements(m, count);
      }
      if (FAILED(hr)) return hr;
    }
    if (top) m_node.offsets.push_back(static_cast<DWORD>(m_node.block.size()));
    if (m_node.block.size() > std::numeric_limits<DWORD>::max()) return DXFILEERR_BADARRAYSIZE;
    return S_OK;
  }

 private:
  // The elements of an array member, its count already charged.
  HRESULT Elements(const Member& m, std::uint64_t count) {
    if (count == 0) return S_OK;
    const Template* type = m.type.get();
    const Primitive run = type ? type->run : m.primitive;
    if (run != Primitive::None && !IsString(run)) {
      const std::uint64_t values = count * (type ? type->runValues : 1);
      const std::uint64_t cost = count * (type ? type->runCost : 1);
      // Every value takes at least a byte of the source; a run that cannot
      // be there, or that the budget cannot pay for, is read value by value
      // to fail where that reading fails.
      if (cost <= m_budget && values <= m_source.Remaining()) {
        m_budget -= cost;
        return Run(run, static_cast<std::size_t>(values));
      }
    }
    // Instances that are a run a member (IndexedColors) store and cost what
    // Single gives them one by one; the source must hold their bytes.
    if (type && type->singleMembers && !type->singleValues && type->blockSize != Template::kVaries) {
      const std::uint64_t cost = count * (1 + type->singleMembersCost);
      if (cost <= m_budget && count <= m_source.Remaining() / type->blockSize) {
        m_budget -= cost;
        return Stored(Members(*type, static_cast<std::size_t>(count)));
      }
    }
    const std::size_t elementSize = type ? type->blockSize : PrimitiveSize(m.primitive);
    if (elementSize != Template::kVaries) RETURN_IF_FAILED(Reserve(count, elementSize));
    const std::size_t before = m_node.block.size();
    HRESULT hr = S_OK;
    for (std::uint64_t k = 0; k < count && SUCCEEDED(hr);) {
      // After the first, faces that a binary list holds whole come in one copy.
      std::uint64_t taken = 0;
      if (k > 0 && type && type->countedDwords) hr = TakeCountedDwords(count - k, &taken);
      if (!taken && SUCCEEDED(hr)) {
        hr = Single(m, nullptr);
        taken = 1;
      }
      // Elements whose size varies are sized like the first one.
      if (SUCCEEDED(hr) && k == 0 && elementSize == Template::kVaries)
        hr = Reserve(count - 1, m_node.block.size() - before);
      k += taken;
    }
    return hr;
  }

  // Room for count more elements of elementSize bytes, as far as the source
  // can hold them (a value takes at most 8 bytes of a block).
  HRESULT Reserve(std::uint64_t count, std::size_t elementSize) {
    // A block filled where it lies has its room, and must not move.
    if constexpr (std::is_same_v<Source, InPlaceSource>) return S_OK;
    Bytes& block = m_node.block;
    const std::uint64_t most = 8 * static_cast<std::uint64_t>(m_source.Remaining()) + 64;
    const std::size_t wanted =
        static_cast<std::size_t>(elementSize && count > most / elementSize ? most : count * elementSize);
    if (block.capacity() - block.size() >= wanted) return S_OK;
    RETURN_IF_FAILED(Room(wanted, Prepared(wanted), false));
    win32::PrepareToFill(block.data(), block.capacity(), block.size(), Prepared(wanted));
    return S_OK;
  }

  // Room for bytes more that are written as the source gives them (their
  // values checked against it), least of them at once, grown as a resize
  // grows it. The look at the room left is inlined into each value's road;
  // the growing, seldom, is not.
  HRESULT Grow(std::size_t bytes, std::size_t least) {
    const Bytes& block = m_node.block;
    if (block.capacity() - block.size() >= bytes) return S_OK;
    return Grown(bytes, least);
  }
  [[gnu::noinline]] HRESULT Grown(std::size_t bytes, std::size_t least) {
    Bytes& block = m_node.block;
    RETURN_IF_FAILED(Room(bytes, least, true));
    win32::PrepareToFill(block.data(), block.capacity(), block.size(), Prepared(bytes));
    return S_OK;
  }

  // Room for bytes more, which the block has not, least of them needed at
  // once (as many as the bytes at hand give); grown: to twice the block's
  // size at least. What the new buffer takes is counted before it is made.
  // A count that the bytes still to come may belie (a binary file read as
  // it is parsed) makes room past those at hand only where the account can
  // pay for it; without, the block is made for those at hand (when it has
  // not room for them), and grows as the values come. So the load is
  // refused in words before a buffer is made that would take it past what
  // the program may use, and a false count costs no more than the bytes at
  // hand.
  HRESULT Room(std::size_t bytes, std::size_t least, bool grown) {
    Bytes& block = m_node.block;
    const std::size_t size = block.size();
    const auto capacity = [&](std::size_t more) { return grown ? std::max(size + more, 2 * size) : size + more; };
    if (least < bytes) {
      if (Remake(capacity(bytes), true) == S_OK) return S_OK;
      if (block.capacity() - size >= least) return S_OK;
      bytes = least;
    }
    return Remake(capacity(bytes), false);
  }

  // The block's buffer made anew at capacity bytes (more than it has): the
  // new buffer is counted first, and the old, copied into it, goes. Quiet:
  // a refusal, which the parse goes on from, tells no failure.
  HRESULT Remake(std::size_t capacity, bool quiet) {
    Bytes& block = m_node.block;
    if (!m_holding) {
      block.reserve(capacity);
      return S_OK;
    }
    const std::size_t takes = win32::AllocatedLength(capacity);
    if (quiet ? !m_holding->Holds(takes) : FAILED(m_holding->Hold(takes))) return DXFILEERR_BADALLOC;
    try {
      block.reserve(capacity);
    } catch (...) {
      m_holding->Release(takes);
      throw;
    }
    if (m_blockHeld) m_holding->Release(m_blockHeld);
    m_blockHeld = takes;
    return S_OK;
  }

  // Of bytes of new room, those whose pages come in one go: as many as the
  // source has bytes at hand (the values of a binary source take as many in
  // the block); the others come as they are written. So a false count costs
  // no more memory than the bytes read, whether the source holds fewer
  // (the count is checked against those) or holds them yet to be read (a
  // file read as it is parsed, which may show the count false before).
  std::size_t Prepared(std::uint64_t bytes) const {
    return static_cast<std::size_t>(std::min<std::uint64_t>(bytes, m_source.AtHand()));
  }

  // Up to most instances of a countedDwords template (faces), as many as the
  // source's integer list holds whole one after another, taken in one copy:
  // they lie in the block as in the list, and each costs the budget what
  // Single charges it. *taken tells how many; none when the list does not
  // hold the next one whole or the budget falls short, and Single then reads
  // it, or fails, its own way.
  HRESULT TakeCountedDwords(std::uint64_t most, std::uint64_t* taken) {
    *taken = 0;
    const BYTE* values = nullptr;
    const std::size_t ahead = m_source.IntegersAhead(&values);
    std::size_t used = 0;
    std::uint64_t cost = 0;
    while (*taken < most && used < ahead) {
      const DWORD n = Read32(values + 4 * used);
      // The instance and its count cost one each, the array its elements
      // twice (as elements and as the run's values).
      const std::uint64_t each = 2 + 2 * std::uint64_t{n};
      if (n > ahead - used - 1 || each > m_budget - cost) break;
      cost += each;
      used += 1 + std::size_t{n};
      ++*taken;
    }
    if (!used) return S_OK;
    m_budget -= cost;
    return Stored(Run(Primitive::Dword, used));
  }

  // The result of storing values, or the block grown past what it may hold.
  HRESULT Stored(HRESULT hr) const {
    if (SUCCEEDED(hr) && m_node.block.size() > std::numeric_limits<DWORD>::max()) return DXFILEERR_BADARRAYSIZE;
    return hr;
  }

  // n values of numeric primitive p, stored one after another.
  HRESULT Run(Primitive p, std::size_t n) {
    Bytes& block = m_node.block;
    const std::size_t at = block.size();
    const std::size_t size = PrimitiveSize(p);
    const std::size_t k = AtATime(n);
    RETURN_IF_FAILED(Grow(n * size, k * size));
    block.resize(at + k * size);
    HRESULT hr = m_source.ReadRun(p, k, block.data() + at);
    if (SUCCEEDED(hr) && k < n) hr = RunOn(p, n - k);
    if (FAILED(hr)) block.resize(at);
    return hr;
  }
  // The n values left of a run whose first values were all the source held
  // at hand. Apart from Run, the road of nearly every run, which a loop of
  // its own made slower.
  HRESULT RunOn(Primitive p, std::size_t n) {
    Bytes& block = m_node.block;
    const std::size_t size = PrimitiveSize(p);
    HRESULT hr = S_OK;
    for (std::size_t done = 0; done < n && SUCCEEDED(hr);) {
      const std::size_t k = AtATime(n - done);
      const std::size_t at = block.size();
      RETURN_IF_FAILED(Grow((n - done) * size, k * size));
      block.resize(at + k * size);
      hr = m_source.ReadRun(p, k, block.data() + at);
      done += k;
    }
    return hr;
  }

  // count instances of a singleMembers template, each a run a member,
  // stored one after another.
  HRESULT Members(const Template& type, std::size_t count) {
    Bytes& block = m_node.block;
    const std::size_t at = block.size();
    for (std::size_t done = 0; done < count;) {
      const std::size_t k = AtATime(count - done);
      RETURN_IF_FAILED(Grow((count - done) * type.blockSize, k * type.blockSize));
      block.resize(block.size() + k * type.blockSize);
      BYTE* out = block.data() + at + done * type.blockSize;
      for (std::size_t i = 0; i < k; ++i) {
        for (const Member& member : type.members) {
          const Template* values = member.type.get();
          const Primitive p = values ? values->run : member.primitive;
          const std::size_t n = values ? static_cast<std::size_t>(values->runValues) : 1;
          const HRESULT hr = m_source.ReadRun(p, n, out);
          if (FAILED(hr)) {
            block.resize(at);
            return hr;
          }
          out += n * PrimitiveSize(p);
        }
      }
      done += k;
    }
    return S_OK;
  }

  // Of n values or instances still to store, how many the block grows by
  // before they are read: no more than the source has bytes at hand (each
  // takes one at least), and one at least. A count that the bytes still to
  // come of a file read as it is parsed belie so grows the block no further
  // than those read, and a source at hand whole takes them at once.
  std::size_t AtATime(std::size_t n) const { return std::min(n, std::max<std::size_t>(m_source.AtHand(), 1)); }

  HRESULT Single(const Member& m, DWORD* count) {
    // A template member costs the budget too: templates of two members of
    // the template below, nested deep, ask for no values but for billions
    // of steps.
    if (m_budget == 0) return DXFILEERR_BADARRAYSIZE;
    --m_budget;
    if (m.primitive == Primitive::None) {
      const Template& type = *m.type;
      // Its members one by one would store and charge the same: a run of all
      // its values, or a run a member.
      if (type.singleValues && type.runCost <= m_budget) {
        m_budget -= type.runCost;
        return Stored(Run(type.run, static_cast<std::size_t>(type.runValues)));
      }
      if (!type.singleMembers || type.singleMembersCost > m_budget) return Fill(type, false);
      m_budget -= type.singleMembersCost;
      for (const Member& member : type.members) {
        const Template* values = member.type.get();
        RETURN_IF_FAILED(Stored(values ? Run(values->run, static_cast<std::size_t>(values->runValues))
                                       : Run(member.primitive, 1)));
      }
      return S_OK;
    }
    const bool counted = count && IsInteger(m.primitive);
    if (!IsString(m.primitive) && !(counted && PrimitiveSize(m.primitive) != 4)) {
      // A run of one; a 4-byte count is the value stored.
      const std::size_t at = m_node.block.size();
      RETURN_IF_FAILED(Run(m.primitive, 1));
      if (counted) std::memcpy(count, m_node.block.data() + at, sizeof(DWORD));
      return S_OK;
    }
    Value v;
    RETURN_IF_FAILED(m_source.Read(m.primitive, v));
    if (IsString(m.primitive)) return AppendString(v.text);
    BYTE bytes[sizeof(double)];
    RETURN_IF_FAILED(StoreNumber(m.primitive, v, bytes));
    if (count && IsInteger(m.primitive)) *count = static_cast<DWORD>(v.integer);
    return AppendBytes(bytes, PrimitiveSize(m.primitive));
  }

  HRESULT AppendBytes(const void* bytes, std::size_t size) {
    Bytes& block = m_node.block;
    const std::size_t at = block.size();
    RETURN_IF_FAILED(Grow(size, size));
    block.resize(at + size);
    std::memcpy(block.data() + at, bytes, size);
    return S_OK;
  }

  HRESULT AppendString(std::string_view text) {
    if (m_holding) RETURN_IF_FAILED(m_holding->Hold(text.size() + kStringBytes));
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.data(), text.size());
    copy[text.size()] = '\0';
    char* pointer = copy.get();
    m_node.strings.push_back(std::move(copy));
    return AppendBytes(&pointer, sizeof pointer);
  }

  Source& m_source;
  Node& m_node;
  std::uint64_t& m_budget;
  // Where the block's buffer is counted (null: nowhere), and what it takes.
  Holding* m_holding;
  std::size_t m_blockHeld = 0;
};

// Values from the token stream of a file; separators between them are skipped.
template <class TokenLexer>
class TokenSource {
 public:
  explicit TokenSource(TokenLexer& lexer) : m_lexer(lexer) {}

  std::size_t Remaining() const { return m_lexer.Remaining(); }
  std::size_t AtHand() const { return m_lexer.AtHand(); }
  std::size_t IntegersAhead(const BYTE** values) const { return m_lexer.IntegersAhead(values); }

  HRESULT Read(Primitive p, Value& v) {
    Token t;
    do {
      HRESULT hr = m_lexer.Next(t);
      if (FAILED(hr)) return hr;
    } while (t.kind == Tok::Comma || t.kind == Tok::Semicolon);
    if (IsString(p)) {
      if (t.kind != Tok::String) return DXFILEERR_PARSEERROR;
      v.text = t.text;
    } else if (IsReal(p)) {
      if (t.kind != Tok::Real && t.kind != Tok::Integer) return DXFILEERR_PARSEERROR;
      v.real = t.real;
    } else {
      if (t.kind != Tok::Integer) return DXFILEERR_PARSEERROR;
      v.integer = t.integer;
    }
    return S_OK;
  }

  // n numbers of primitive p into out: from the lexer's list where it has
  // one, token by token elsewhere.
  HRESULT ReadRun(Primitive p, std::size_t n, BYTE* out) {
    const std::size_t size = PrimitiveSize(p);
    while (n) {
      std::size_t done = 0;
      RETURN_IF_FAILED(m_lexer.ReadList(p, n, out, &done));
      if (!done) {
        Value v;
        RETURN_IF_FAILED(Read(p, v));
        RETURN_IF_FAILED(StoreNumber(p, v, out));
        done = 1;
      }
      n -= done;
      out += done * size;
    }
    return S_OK;
  }

 private:
  TokenLexer& m_lexer;
};

// Values from a block in memory, packed by the template's layout. The block
// is read no further than its size: counts inside it decide how much the
// layout takes, and a count larger than the block fails the read.
class MemorySource {
 public:
  MemorySource(const BYTE* p, std::size_t size) : m_p(p), m_left(p ? size : 0) {}

  std::size_t Remaining() const { return m_left; }
  std::size_t AtHand() const { return m_left; }
  // Every whole 32-bit value left, at *values: faces lie in a block as in a
  // file's integer list (this platform stores them little-endian), so they
  // are taken in runs the same way.
  std::size_t IntegersAhead(const BYTE** values) const {
    static_assert(std::endian::native == std::endian::little);
    *values = m_p;
    return m_left / sizeof(DWORD);
  }

  HRESULT Read(Primitive p, Value& v) {
    bool read = false;
    switch (p) {
      case Primitive::Word: read = Load<WORD>(v.integer); break;
      case Primitive::Sword: read = Load<SHORT>(v.integer); break;
      case Primitive::Dword: read = Load<DWORD>(v.integer); break;
      case Primitive::Sdword: read = Load<LONG>(v.integer); break;
      case Primitive::Char: read = Load<signed char>(v.integer); break;
      case Primitive::Uchar:
      case Primitive::Byte: read = Load<unsigned char>(v.integer); break;
      case Primitive::Float: read = Load<float>(v.real); break;
      case Primitive::Double: read = Load<double>(v.real); break;
      case Primitive::String:
      case Primitive::Cstring:
      case Primitive::Unicode: {
        const char* s = nullptr;
        read = Load<const char*>(s);
        v.text = s ? std::string_view(s) : std::string_view();
        break;
      }
      case Primitive::None: return DXFILEERR_BADVALUE;
    }
    return read ? S_OK : DXFILEERR_BADVALUE;
  }

  // n numbers of primitive p, laid out in memory as in the block: every
  // integer fits its own type, so only floats change (a signalling NaN
  // becomes quiet, as through Read).
  HRESULT ReadRun(Primitive p, std::size_t n, BYTE* out) {
    const std::size_t size = PrimitiveSize(p);
    if (n > m_left / size) return DXFILEERR_BADVALUE;
    if (p == Primitive::Float) {
      CopyFloats(m_p, n, out);
    } else if (out != m_p) {
      std::memcpy(out, m_p, n * size);
    }
    m_p += n * size;
    m_left -= n * size;
    return S_OK;
  }

 private:
  template <class T, class Out>
  bool Load(Out& out) {
    if (m_left < sizeof(T)) return false;
    T value;
    std::memcpy(&value, m_p, sizeof(T));
    m_p += sizeof(T);
    m_left -= sizeof(T);
    out = value;
    return true;
  }
  const BYTE* m_p;
  std::size_t m_left;
};

// The bytes of the block being filled, read from its start: every value is
// as long in memory as in the block, so each one is stored where it was read
// (in the bytes already read), and a run that lies where it goes stays.
class InPlaceSource : public MemorySource {
 public:
  using MemorySource::MemorySource;
};

// A name token spelling the word in any case.
bool IsWord(const Token& t, std::string_view word) {
  return t.kind == Tok::Name && t.text.size() == word.size() &&
         strncasecmp(t.text.data(), word.data(), word.size()) == 0;
}

// A keyword: its own token in binary files, a word in text files.
bool IsKeyword(const Token& t, Tok binaryKind, std::string_view word) {
  return t.kind == binaryKind || IsWord(t, word);
}

template <class TokenLexer>
class Parser {
 public:
  Parser(TokenLexer& lexer, TemplateSet& templates, std::vector<TemplatePtr>* declared, Document* document,
         std::uint64_t budget, win32::MemoryAccount* account, const StopCheck* stopped = nullptr)
      : m_lexer(lexer),
        m_templates(templates),
        m_declared(declared),
        m_document(document),
        m_budget(budget),
        m_holding(document ? account : nullptr),
        m_stopped(stopped && *stopped ? stopped : nullptr) {}

  // A parse that failed: its document is not kept.
  void ReleaseHeld() { m_holding.ReleaseAll(); }

  // The bytes of the blocks read so far.
  std::size_t BlockBytes() const { return m_blockBytes; }

  HRESULT ParseAll() {
    RETURN_IF_FAILED(AskStop());
    const HRESULT hr = ParseTopLevel();
    CountParsed();
    return hr;
  }

 private:
  HRESULT ParseTopLevel() {
    for (;;) {
      Token t;
      RETURN_IF_FAILED(m_lexer.Next(t));
      if (t.kind == Tok::End) return S_OK;
      if (IsKeyword(t, Tok::Template, "template")) {
        RETURN_IF_FAILED(ParseTemplate());
      } else if ((t.kind == Tok::Name || t.kind == Tok::Primitive) && m_document) {
        NodePtr node;
        RETURN_IF_FAILED(ParseObject(Identifier(t), 0, &node));
        m_document->top.push_back(std::move(node));
      } else {
        return DXFILEERR_PARSEERROR;
      }
    }
  }

  // A step of the parse (an object, or a value between objects): every
  // kStepsBetweenStopChecks of them the stop check is asked.
  HRESULT Step() {
    if (++m_steps < kStepsBetweenStopChecks) return S_OK;
    m_steps = 0;
    return AskStop();
  }
  HRESULT AskStop() {
    CountParsed();
    if (!m_stopped || !(*m_stopped)()) return S_OK;
    ThreadFailure().stopped = TRUE;
    return E_ABORT;
  }
  void CountParsed() {
    g_objectsParsed.fetch_add(m_objects, std::memory_order_relaxed);
    m_objects = 0;
  }

  static std::string_view Identifier(const Token& t) {
    return t.kind == Tok::Primitive ? std::string_view(PrimitiveName(t.primitive)) : t.text;
  }

  HRESULT Expect(Tok kind, Token* out = nullptr) {
    Token t;
    RETURN_IF_FAILED(m_lexer.Next(t));
    if (t.kind != kind) return DXFILEERR_PARSEERROR;
    if (out) *out = t;
    return S_OK;
  }

  HRESULT ParseTemplate() {
    auto t = std::make_shared<Template>();
    Token name;
    RETURN_IF_FAILED(Expect(Tok::Name, &name));
    t->name = std::string(name.text);
    RETURN_IF_FAILED(Expect(Tok::OBrace));
    Token id;
    RETURN_IF_FAILED(Expect(Tok::Guid, &id));
    t->id = id.guid;
    for (;;) {
      Token tok;
      RETURN_IF_FAILED(m_lexer.Next(tok));
      if (tok.kind == Tok::CBrace) break;
      if (tok.kind == Tok::Semicolon) continue;
      if (tok.kind == Tok::OBracket) {
        RETURN_IF_FAILED(ParseRestrictions(*t));
        RETURN_IF_FAILED(Expect(Tok::CBrace));
        break;
      }
      RETURN_IF_FAILED(ParseMember(*t, tok));
    }
    if (t->depth > kMaxTemplateDepth) return TooDeep();
    t->Measure();
    m_templates.Add(t);
    if (m_declared) m_declared->push_back(t);
    return S_OK;
  }

  HRESULT MemberType(const Token& tok, Member& m, int* depth) {
    if (tok.kind == Tok::Primitive) {
      if (tok.primitive == Primitive::None) return DXFILEERR_PARSEERROR;
      m.primitive = tok.primitive;
      return S_OK;
    }
    if (tok.kind != Tok::Name) return DXFILEERR_PARSEERROR;
    if (PrimitiveFromName(tok.text, &m.primitive)) return S_OK;
    m.type = m_templates.Find(tok.text);
    if (!m.type) return DXFILEERR_NOTEMPLATE;
    m.primitive = Primitive::None;
    *depth = std::max(*depth, m.type->depth + 1);
    return S_OK;
  }

  HRESULT ParseMember(Template& t, const Token& first) {
    Member m;
    bool array = IsKeyword(first, Tok::Array, "array");
    Token type = first;
    if (array) RETURN_IF_FAILED(m_lexer.Next(type));
    RETURN_IF_FAILED(MemberType(type, m, &t.depth));
    Token tok;
    RETURN_IF_FAILED(m_lexer.Peek(tok));
    if (tok.kind == Tok::Name) {
      m_lexer.Next(tok);
      m.name = std::string(tok.text);
    } else if (array) {
      return DXFILEERR_PARSEERROR;
    }
    while (array) {
      RETURN_IF_FAILED(m_lexer.Peek(tok));
      if (tok.kind != Tok::OBracket) break;
      m_lexer.Next(tok);
      RETURN_IF_FAILED(m_lexer.Next(tok));
      Dimension d;
      if (tok.kind == Tok::Integer) {
        if (tok.integer < 0 || tok.integer > std::numeric_limits<DWORD>::max()) return DXFILEERR_BADARRAYSIZE;
        d.fixed = static_cast<DWORD>(tok.integer);
      } else if (tok.kind == Tok::Name) {
        d.member = t.MemberIndex(tok.text);
        if (d.member < 0) return DXFILEERR_PARSEERROR;
        const Member& counter = t.members[d.member];
        if (!IsInteger(counter.primitive) || !counter.dimensions.empty()) return DXFILEERR_PARSEERROR;
      } else {
        return DXFILEERR_PARSEERROR;
      }
      m.dimensions.push_back(d);
      RETURN_IF_FAILED(Expect(Tok::CBracket));
    }
    if (array && m.dimensions.empty()) return DXFILEERR_PARSEERROR;
    RETURN_IF_FAILED(Expect(Tok::Semicolon));
    t.members.push_back(std::move(m));
    return S_OK;
  }

  HRESULT ParseRestrictions(Template& t) {
    Token tok;
    RETURN_IF_FAILED(m_lexer.Next(tok));
    if (tok.kind == Tok::Dot) {
      RETURN_IF_FAILED(Expect(Tok::Dot));
      RETURN_IF_FAILED(Expect(Tok::Dot));
      RETURN_IF_FAILED(Expect(Tok::CBracket));
      t.openness = Openness::Open;
      return S_OK;
    }
    t.openness = Openness::Restricted;
    for (;;) {
      if (tok.kind != Tok::Name) return DXFILEERR_PARSEERROR;
      if (IsWord(tok, "BINARY")) {
        t.binaryAllowed = true;
      } else {
        Restriction r;
        r.name = std::string(tok.text);
        Token id;
        RETURN_IF_FAILED(m_lexer.Peek(id));
        if (id.kind == Tok::Guid) {
          m_lexer.Next(id);
          r.id = id.guid;
          r.hasId = true;
        }
        t.restrictions.push_back(std::move(r));
      }
      RETURN_IF_FAILED(m_lexer.Next(tok));
      if (tok.kind == Tok::CBracket) return S_OK;
      if (tok.kind != Tok::Comma) return DXFILEERR_PARSEERROR;
      RETURN_IF_FAILED(m_lexer.Next(tok));
    }
  }

  HRESULT ParseObject(std::string_view identifier, int depth, NodePtr* out) {
    if (depth > kMaxObjectDepth) return TooDeep();
    ++m_objects;
    RETURN_IF_FAILED(Step());
    RETURN_IF_FAILED(m_holding.Hold(kNodeBytes + identifier.size()));
    auto node = std::make_shared<Node>();
    node->typeName = std::string(identifier);
    node->type = m_templates.Find(identifier);
    Token tok;
    RETURN_IF_FAILED(m_lexer.Next(tok));
    if (tok.kind == Tok::Name || tok.kind == Tok::Integer) {
      RETURN_IF_FAILED(m_holding.Hold(kNameBytes + kNameCopies * tok.text.size()));
      node->name = std::string(tok.text);
      RETURN_IF_FAILED(m_lexer.Next(tok));
    }
    if (tok.kind != Tok::OBrace) return DXFILEERR_PARSEERROR;
    RETURN_IF_FAILED(m_lexer.Peek(tok));
    if (tok.kind == Tok::Guid) {
      m_lexer.Next(tok);
      node->id = tok.guid;
      node->hasId = true;
    }
    if (node->type) {
      TokenSource<TokenLexer> source(m_lexer);
      BlockFiller<TokenSource<TokenLexer>> filler(source, *node, m_budget, &m_holding);
      RETURN_IF_FAILED(filler.Fill(*node->type, true));
      m_blockBytes += node->block.size();
    }
    RETURN_IF_FAILED(ParseChildren(*node, depth));
    *out = std::move(node);
    return S_OK;
  }

  // What follows the members: nested objects and references up to the closing
  // brace. An undeclared template's values are passed over.
  HRESULT ParseChildren(Node& node, int depth) {
    const Template* type = node.type.get();
    for (;;) {
      if (m_budget == 0) return DXFILEERR_BADARRAYSIZE;
      --m_budget;
      RETURN_IF_FAILED(Step());
      Token tok;
      RETURN_IF_FAILED(m_lexer.Next(tok));
      switch (tok.kind) {
        case Tok::CBrace:
          return S_OK;
        case Tok::Comma:
        case Tok::Semicolon:
          continue;
        case Tok::Integer:
        case Tok::Real:
        case Tok::String:
        case Tok::Guid:
          if (type) return DXFILEERR_PARSEERROR;
          continue;
        case Tok::OBrace: {
          if (type && type->openness == Openness::Closed) return DXFILEERR_PARSEERROR;
          Child child;
          child.kind = Child::Kind::Reference;
          RETURN_IF_FAILED(ParseReference(child));
          node.children.push_back(std::move(child));
          continue;
        }
        case Tok::Name:
        case Tok::Primitive: {
          Child child;
          RETURN_IF_FAILED(ParseObject(Identifier(tok), depth + 1, &child.node));
          if (type && !type->Allows(child.node->type.get(), child.node->typeName)) return DXFILEERR_PARSEERROR;
          node.children.push_back(std::move(child));
          continue;
        }
        default:
          return DXFILEERR_PARSEERROR;
      }
    }
  }

  HRESULT ParseReference(Child& child) {
    RETURN_IF_FAILED(m_holding.Hold(kReferenceBytes));
    Token tok;
    RETURN_IF_FAILED(m_lexer.Next(tok));
    if (tok.kind == Tok::Name) {
      RETURN_IF_FAILED(m_holding.Hold(tok.text.size()));
      child.referenceName = std::string(tok.text);
      RETURN_IF_FAILED(m_lexer.Next(tok));
    }
    if (tok.kind == Tok::Guid) {
      child.referenceId = tok.guid;
      child.referenceHasId = true;
      RETURN_IF_FAILED(m_lexer.Next(tok));
    }
    if (tok.kind != Tok::CBrace) return DXFILEERR_PARSEERROR;
    if (child.referenceName.empty() && !child.referenceHasId) return DXFILEERR_BADDATAREFERENCE;
    return S_OK;
  }

  TokenLexer& m_lexer;
  TemplateSet& m_templates;
  std::vector<TemplatePtr>* m_declared;
  Document* m_document;
  std::uint64_t m_budget;
  Holding m_holding;
  std::size_t m_blockBytes = 0;
  const StopCheck* m_stopped;
  unsigned m_steps = 0;
  std::uint64_t m_objects = 0;
};

}  // namespace

HRESULT ReadHeader(const BYTE* data, std::size_t size, FileHeader* header) {
  if (!data || size == 0) {
    ThreadFailure().empty = TRUE;
    return DXFILEERR_BADFILETYPE;
  }
  if (size < 4 || std::memcmp(data, "xof ", 4) != 0) {
    ThreadFailure().notXFile = TRUE;
    return DXFILEERR_BADFILETYPE;
  }
  if (size < kFileHeaderSize) {
    ThreadFailure().truncated = TRUE;
    return DXFILEERR_BADFILE;
  }
  auto digits = [&](std::size_t at) {
    for (std::size_t i = at; i < at + 4; ++i) {
      if (!IsDigit(data[i])) return false;
    }
    return true;
  };
  if (!digits(4) || data[4] != '0' || data[5] != '3') return DXFILEERR_BADFILEVERSION;
  std::string_view format(reinterpret_cast<const char*>(data + 8), 4);
  header->text = format == "txt " || format == "tzip";
  header->compressed = format == "tzip" || format == "bzip";
  if (!header->text && format != "bin " && format != "bzip") return DXFILEERR_BADFILETYPE;
  std::string_view floats(reinterpret_cast<const char*>(data + 12), 4);
  if (floats != "0032" && floats != "0064") return DXFILEERR_BADFILEFLOATSIZE;
  header->floatSize = floats == "0064" ? 8 : 4;
  return S_OK;
}

namespace {

// Every value and array element costs at least one byte of input, apart
// from elements of empty templates; this bounds the work on hostile counts.
std::uint64_t Budget(std::size_t bodySize) { return 2 * static_cast<std::uint64_t>(bodySize) + 4096; }

// A binary body of bodySize bytes, through lexer; a failure's place is its
// offset in the body plus headerBytes.
HRESULT ParseBinary(BinaryLexer& lexer, std::size_t bodySize, std::size_t headerBytes, TemplateSet& templates,
                    std::vector<TemplatePtr>* declared, Document* document, win32::MemoryAccount* account,
                    const StopCheck* stopped) {
  Parser<BinaryLexer> parser(lexer, templates, declared, document, Budget(bodySize), account, stopped);
  const HRESULT hr = parser.ParseAll();
  if (FAILED(hr)) {
    parser.ReleaseHeld();
    DXFILEFAILURE& failure = ThreadFailure();
    if (lexer.RanOut()) failure.truncated = TRUE;
    failure.offset = lexer.Offset() + headerBytes;
    failure.hasOffset = TRUE;
  }
  return hr;
}

}  // namespace

HRESULT ParseFile(Feed& input, TemplateSet& templates, std::vector<TemplatePtr>* declared, Document* document,
                  Bytes* spend, win32::MemoryAccount* account, const StopCheck* stopped) {
  if (input.AtHand() < kFileHeaderSize) RETURN_IF_FAILED(input.More(kFileHeaderSize - input.AtHand()));
  FileHeader header;
  RETURN_IF_FAILED(ReadHeader(input.Data(), input.AtHand(), &header));
  const bool text = header.text;
  const bool compressed = header.compressed;
  const std::size_t floatSize = header.floatSize;

  const BYTE* body = input.Data() + kFileHeaderSize;
  // A binary file is read as it is parsed, as far as its size: a list, a
  // name or a string is read whole once its count is read. The bytes of a
  // text file are at hand whole.
  std::size_t bodySize = std::max(input.Claimed(), input.AtHand()) - kFileHeaderSize;
  Feed* more = text || input.AtHand() >= input.Claimed() ? nullptr : &input;
  const BYTE* atHand = input.Data() + input.AtHand();
  // A compressed body is unpacked as it is read (its text and data are the
  // unpacking's buffer, at hand as far as unpacked), and only as much of it
  // as the parse holds at once stays in memory.
  Inflater inflater;
  SpentText spent;
  if (spend) spent = SpentText{spend->data(), spend->capacity()};
  DXFILEFAILURE& failure = ThreadFailure();
  failure.compressed = compressed;
  if (compressed) {
    RETURN_IF_FAILED(inflater.Open(input, kFileHeaderSize));
    more = &inflater;
    body = inflater.Data();
    bodySize = inflater.Claimed();
    atHand = body + inflater.AtHand();
    spent = SpentText{inflater.Buffer().data(), inflater.Buffer().capacity()};
  }
  const std::uint64_t budget = Budget(bodySize);
  if (text) {
    const char* begin = reinterpret_cast<const char*>(body);
    TextLexer lexer(begin, reinterpret_cast<const char*>(atHand), spent, compressed ? &inflater : nullptr);
    Parser<TextLexer> parser(lexer, templates, declared, document, budget, account, stopped);
    const HRESULT hr = parser.ParseAll();
    if (FAILED(hr)) {
      parser.ReleaseHeld();
      if (lexer.RanOut()) failure.truncated = TRUE;
      failure.line = static_cast<DWORD>(std::min<std::size_t>(lexer.Line(), std::numeric_limits<DWORD>::max()));
    }
    // What the lexer held back goes too, but for as many bytes as the blocks
    // took: as a binary file's buffer, the buffer, freed next, then holds
    // the pages of the arrays that the objects are loaded into.
    if (spent.memory) win32::ReleaseAllPages(spent.memory, spent.size, SUCCEEDED(hr) ? parser.BlockBytes() : 0);
    return hr;
  }
  BinaryLexer lexer(body, atHand, floatSize, compressed ? spent : SpentText{}, more);
  const HRESULT hr =
      ParseBinary(lexer, bodySize, compressed ? 0 : kFileHeaderSize, templates, declared, document, account, stopped);
  if (compressed && spent.memory) win32::ReleaseAllPages(spent.memory, spent.size, 0);
  return hr;
}

HRESULT ParseFile(const BYTE* data, std::size_t size, TemplateSet& templates, std::vector<TemplatePtr>* declared,
                  Document* document) {
  MemoryFeed memory(data, size);
  return ParseFile(memory, templates, declared, document);
}

HRESULT BuildBlockInPlace(const Template& type, Node* node) {
  Bytes& block = node->block;
  // As many bytes as a block handed over by its size in a DWORD.
  const std::size_t size = static_cast<DWORD>(block.size());
  if (block.empty() && !type.members.empty()) return DXFILEERR_BADVALUE;
  // The block grows back over its own bytes, which stay as they are (its
  // allocator leaves grown bytes unwritten) and within its capacity.
  InPlaceSource source(block.data(), size);
  block.clear();
  std::uint64_t budget = std::uint64_t{1} << 31;
  BlockFiller<InPlaceSource> filler(source, *node, budget);
  return filler.Fill(type, true);
}

HRESULT BuildBlockFromMemory(const Template& type, const void* data, std::size_t size, Node* node) {
  if (!data && !type.members.empty()) return DXFILEERR_BADVALUE;
  MemorySource source(static_cast<const BYTE*>(data), size);
  std::uint64_t budget = std::uint64_t{1} << 31;
  BlockFiller<MemorySource> filler(source, *node, budget);
  return filler.Fill(type, true);
}

std::uint64_t ObjectsParsed() { return g_objectsParsed.load(std::memory_order_relaxed); }

}  // namespace xfile
