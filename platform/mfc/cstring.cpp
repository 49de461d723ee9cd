/*
 * Provides a string class built on std::string whose methods accept null text pointers, treating
 * each one as "" through Safe. Index and count arguments are clamped or ignored rather than
 * rejected, and searches return -1 when nothing is found. Comparison operators all go through
 * Compare, which compares bytes. A process-wide table maps ids to texts under a mutex;
 * AfxRegisterString and AfxUnregisterString edit it, and AfxLoadString and LoadString read it.
 */
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "afx.h"

namespace {

// Pins value into [low, high]; for example, Clamp(7, 0, 5) is 5 and Clamp(-2, 0, 5) is 0.
int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

const char* Safe(LPCSTR text) { return text ? text : ""; }

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

CString::CString(LPCSTR text) : m_text(Safe(text)) {}
// A negative length gives an empty string, and so does a null pointer whatever the length;
// otherwise text must have at least length readable bytes.
CString::CString(LPCSTR text, int length) : m_text(Safe(text), text ? static_cast<size_t>(std::max(length, 0)) : 0) {}
CString::CString(char ch, int repeat) : m_text(static_cast<size_t>(std::max(repeat, 0)), ch) {}

CString& CString::operator=(LPCSTR text) {
  m_text = Safe(text);
  return *this;
}

CString& CString::operator=(char ch) {
  m_text.assign(1, ch);
  return *this;
}

CString& CString::operator+=(const CString& text) {
  m_text += text.m_text;
  return *this;
}

CString& CString::operator+=(LPCSTR text) {
  m_text += Safe(text);
  return *this;
}

CString& CString::operator+=(char ch) {
  m_text += ch;
  return *this;
}

CString operator+(const CString& a, const CString& b) {
  CString result(a);
  return result += b;
}
CString operator+(const CString& a, LPCSTR b) {
  CString result(a);
  return result += b;
}
CString operator+(LPCSTR a, const CString& b) {
  CString result(a);
  return result += b;
}
CString operator+(const CString& a, char b) {
  CString result(a);
  return result += b;
}
CString operator+(char a, const CString& b) {
  CString result(a);
  return result += b;
}

int CString::Compare(LPCSTR text) const { return std::strcmp(m_text.c_str(), Safe(text)); }
// strcasecmp is the POSIX case-insensitive comparison and follows the same sign convention as
// strcmp.
int CString::CompareNoCase(LPCSTR text) const { return strcasecmp(m_text.c_str(), Safe(text)); }

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
  // On "hello", Mid(3, 10) clamps count to 2 and gives "lo", Mid(-2, 3) starts at 0 and gives
  // "hel", and Mid(9) gives "".
  first = Clamp(first, 0, GetLength());
  count = Clamp(count, 0, GetLength() - first);
  return CString(m_text.c_str() + first, count);
}

CString CString::Left(int count) const { return Mid(0, count); }

CString CString::Right(int count) const {
  // Right(10) on "abc" clamps count to 3 and returns "abc".
  count = Clamp(count, 0, GetLength());
  return Mid(GetLength() - count, count);
}

void CString::MakeUpper() {
  // The cast to unsigned char is needed because passing a negative char to toupper or tolower is
  // undefined.
  for (char& c : m_text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

void CString::MakeLower() {
  for (char& c : m_text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

void CString::MakeReverse() { std::reverse(m_text.begin(), m_text.end()); }

int CString::Replace(char from, char to) {
  int count = 0;
  for (char& c : m_text) {
    if (c == from) {
      c = to;
      ++count;
    }
  }
  return count;
}

int CString::Replace(LPCSTR from, LPCSTR to) {
  size_t fromLength = std::strlen(Safe(from));
  // An empty search string returns 0, since it would otherwise match at every position without
  // end.
  if (fromLength == 0) return 0;
  std::string replacement = Safe(to);
  int count = 0;
  // The next search starts after the inserted replacement, so text it brings in is not matched
  // again: "aa" with "a" replaced by "aa" becomes "aaaa", with a count of 2.
  for (size_t at = m_text.find(from); at != std::string::npos; at = m_text.find(from, at + replacement.size())) {
    m_text.replace(at, fromLength, replacement);
    ++count;
  }
  return count;
}

int CString::Remove(char ch) {
  size_t before = m_text.size();
  std::erase(m_text, ch);
  return static_cast<int>(before - m_text.size());
}

int CString::Insert(int index, char ch) { return Insert(index, CString(ch)); }

int CString::Insert(int index, LPCSTR text) {
  // The index is clamped, so a negative index prepends and a large one appends; the new length is
  // returned.
  m_text.insert(static_cast<size_t>(Clamp(index, 0, GetLength())), Safe(text));
  return GetLength();
}

int CString::Delete(int index, int count) {
  // An index out of range or a count of zero or less leaves the string as it is; a count running
  // past the end erases up to the end.
  if (index >= 0 && index < GetLength() && count > 0) {
    m_text.erase(static_cast<size_t>(index), static_cast<size_t>(count));
  }
  return GetLength();
}

void CString::TrimLeft() {
  auto first = std::find_if_not(m_text.begin(), m_text.end(), IsSpace);
  m_text.erase(m_text.begin(), first);
}

// If every character matches, find_first_not_of returns npos and the whole string is erased.
void CString::TrimLeft(char ch) { m_text.erase(0, m_text.find_first_not_of(ch)); }

void CString::TrimLeft(LPCSTR set) { m_text.erase(0, m_text.find_first_not_of(Safe(set))); }

void CString::TrimRight() {
  auto last = std::find_if_not(m_text.rbegin(), m_text.rend(), IsSpace);
  m_text.erase(last.base(), m_text.end());
}

void CString::TrimRight(char ch) {
  size_t last = m_text.find_last_not_of(ch);
  // npos means every character matches, so erasing starts at 0 and leaves the string empty.
  m_text.erase(last == std::string::npos ? 0 : last + 1);
}

void CString::TrimRight(LPCSTR set) {
  size_t last = m_text.find_last_not_of(Safe(set));
  m_text.erase(last == std::string::npos ? 0 : last + 1);
}

int CString::Find(char ch, int start) const {
  // This rejects start == length, whereas the text overload allows it, so "abc".Find("", 3)
  // returns 3.
  if (start < 0 || start >= GetLength()) return -1;
  size_t at = m_text.find(ch, static_cast<size_t>(start));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(LPCSTR text, int start) const {
  if (start < 0 || start > GetLength()) return -1;
  size_t at = m_text.find(Safe(text), static_cast<size_t>(start));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char ch) const {
  size_t at = m_text.rfind(ch);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(LPCSTR set) const {
  size_t at = m_text.find_first_of(Safe(set));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

void CString::Format(LPCSTR format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  FormatV(format, arguments);
  va_end(arguments);
}

void CString::FormatV(LPCSTR format, std::va_list arguments) {
  std::va_list measure;
  va_copy(measure, arguments);
  // The copied list is consumed by the measuring call, which returns the needed length; a negative
  // result signals a format error and empties the string.
  int length = std::vsnprintf(nullptr, 0, Safe(format), measure);
  va_end(measure);
  if (length < 0) {
    m_text.clear();
    return;
  }
  std::string result(static_cast<size_t>(length), '\0');
  // The size + 1 lets vsnprintf write its terminator into std::string's trailing null slot, so all
  // length characters fit.
  std::vsnprintf(result.data(), result.size() + 1, Safe(format), arguments);
  m_text = std::move(result);
}

LPSTR CString::GetBuffer(int minLength) {
  // The buffer only grows, never shrinks; added bytes are '\0'.
  if (minLength > GetLength()) m_text.resize(static_cast<size_t>(minLength));
  return m_text.data();
}

LPSTR CString::GetBufferSetLength(int length) {
  m_text.resize(static_cast<size_t>(std::max(length, 0)));
  return m_text.data();
}

void CString::ReleaseBuffer(int newLength) {
  // A negative length cuts the string at the first '\0', so after GetBuffer(10) and writing "hi",
  // ReleaseBuffer() leaves a length of 2; the min means the string can never grow here.
  if (newLength < 0) newLength = static_cast<int>(std::strlen(m_text.c_str()));
  m_text.resize(static_cast<size_t>(std::min(newLength, GetLength())));
}

bool operator==(const CString& a, const CString& b) { return a.Compare(b) == 0; }
bool operator==(const CString& a, LPCSTR b) { return a.Compare(b) == 0; }
bool operator==(LPCSTR a, const CString& b) { return b.Compare(a) == 0; }
bool operator!=(const CString& a, const CString& b) { return a.Compare(b) != 0; }
bool operator!=(const CString& a, LPCSTR b) { return a.Compare(b) != 0; }
bool operator!=(LPCSTR a, const CString& b) { return b.Compare(a) != 0; }
bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
bool operator<(const CString& a, LPCSTR b) { return a.Compare(b) < 0; }
// With the C string on the left, the comparison runs from b and the sign is flipped.
bool operator<(LPCSTR a, const CString& b) { return b.Compare(a) > 0; }
bool operator>(const CString& a, const CString& b) { return a.Compare(b) > 0; }
bool operator>(const CString& a, LPCSTR b) { return a.Compare(b) > 0; }
bool operator>(LPCSTR a, const CString& b) { return b.Compare(a) < 0; }
bool operator<=(const CString& a, const CString& b) { return a.Compare(b) <= 0; }
bool operator<=(const CString& a, LPCSTR b) { return a.Compare(b) <= 0; }
bool operator<=(LPCSTR a, const CString& b) { return b.Compare(a) >= 0; }
bool operator>=(const CString& a, const CString& b) { return a.Compare(b) >= 0; }
bool operator>=(const CString& a, LPCSTR b) { return a.Compare(b) >= 0; }
bool operator>=(LPCSTR a, const CString& b) { return b.Compare(a) <= 0; }

namespace {

struct StringTable {
  std::mutex lock;
  std::map<UINT, std::string> texts;
};

StringTable& TheStringTable() {
  // The table is allocated and never deleted, so it stays usable even from other static
  // destructors at exit.
  static StringTable* table = new StringTable;
  return *table;
}

}  // namespace

void AfxRegisterString(UINT id, LPCSTR text) {
  StringTable& table = TheStringTable();
  std::lock_guard lock(table.lock);
  // Registering an id again replaces its earlier text.
  table.texts[id] = Safe(text);
}

void AfxUnregisterString(UINT id) {
  StringTable& table = TheStringTable();
  std::lock_guard lock(table.lock);
  table.texts.erase(id);
}

int AfxLoadString(UINT id, LPSTR buffer, UINT maxLength) {
  StringTable& table = TheStringTable();
  std::lock_guard lock(table.lock);
  auto found = table.texts.find(id);
  // An unknown id, a null buffer or a zero capacity returns 0 without writing anything.
  if (found == table.texts.end() || !buffer || maxLength == 0) return 0;
  // Text is cut to leave room for the terminator: "Hello" with maxLength 4 copies "Hel" and
  // returns 3.
  size_t length = std::min<size_t>(found->second.size(), maxLength - 1);
  std::memcpy(buffer, found->second.data(), length);
  buffer[length] = '\0';
  return static_cast<int>(length);
}

BOOL CString::LoadString(UINT id) {
  StringTable& table = TheStringTable();
  std::lock_guard lock(table.lock);
  auto found = table.texts.find(id);
  // For an unknown id, the string is left unchanged and FALSE is returned.
  if (found == table.texts.end()) return FALSE;
  m_text = found->second;
  return TRUE;
}
