// CGeoScratch: a list of plain values that an attempt of the reduction fills
// anew each time: pointers round a vertex, areas. It keeps its room from one
// attempt to the next and, unlike std::vector, leaves the values a resize
// makes unset, so that a walk reserves its room once and writes through
// pointers.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

template <class T>
class CGeoScratch {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>, "plain values only");

 public:
  CGeoScratch() = default;
  CGeoScratch(const CGeoScratch&) = delete;
  CGeoScratch& operator=(const CGeoScratch&) = delete;
  ~CGeoScratch() { std::free(m_pValues); }

  size_t size() const { return m_uSize; }
  bool empty() const { return m_uSize == 0; }
  T* data() { return m_pValues; }
  const T* data() const { return m_pValues; }
  T* begin() { return m_pValues; }
  T* end() { return m_pValues + m_uSize; }
  const T* begin() const { return m_pValues; }
  const T* end() const { return m_pValues + m_uSize; }
  T& operator[](size_t i) { return m_pValues[i]; }
  const T& operator[](size_t i) const { return m_pValues[i]; }
  T& back() { return m_pValues[m_uSize - 1]; }
  const T& back() const { return m_pValues[m_uSize - 1]; }

  void clear() { m_uSize = 0; }
  // Room for n values in all, kept.
  void reserve(size_t n) {
    if (n > m_uCapacity) Grow(n);
  }
  // n values; those past the old size are unset.
  void resize(size_t n) {
    reserve(n);
    m_uSize = n;
  }
  void push_back(T value) {
    if (m_uSize == m_uCapacity) Grow(m_uSize + 1);
    m_pValues[m_uSize++] = value;
  }
  void assign(const T* first, const T* last) {
    const size_t n = static_cast<size_t>(last - first);
    reserve(n);
    if (n) std::memcpy(m_pValues, first, n * sizeof(T));
    m_uSize = n;
  }

 private:
  void Grow(size_t n) {
    size_t capacity = m_uCapacity ? 2 * m_uCapacity : 16;
    while (capacity < n) capacity *= 2;
    T* values = static_cast<T*>(std::realloc(m_pValues, capacity * sizeof(T)));
    if (!values) throw std::bad_alloc();
    m_pValues = values;
    m_uCapacity = capacity;
  }

  T* m_pValues = nullptr;
  size_t m_uSize = 0;
  size_t m_uCapacity = 0;
};
