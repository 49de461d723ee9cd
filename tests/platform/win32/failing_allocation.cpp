// The test program's own operator new and delete (over malloc and free, as
// the C++ library's are), which fail the allocation that a
// CFailingAllocation chose.
#include "failing_allocation.h"

#include <cstdlib>
#include <new>

namespace {

// Of the calling thread: how many allocations go through before the one that
// fails (none fails while it is negative), and whether that one came.
thread_local int t_allocationsAllowed = -1;
thread_local bool t_allocationFailed = false;

void* FailingAllocate(std::size_t size) {
  if (t_allocationsAllowed >= 0 && t_allocationsAllowed-- == 0) {
    t_allocationFailed = true;
    throw std::bad_alloc();
  }
  for (;;) {
    if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* FailingAllocateOrNull(std::size_t size) noexcept {
  try {
    return FailingAllocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

namespace test_support {

CFailingAllocation::CFailingAllocation(int allowed) {
  t_allocationFailed = false;
  t_allocationsAllowed = allowed;
}

CFailingAllocation::~CFailingAllocation() { t_allocationsAllowed = -1; }

bool CFailingAllocation::Failed() const { return t_allocationFailed; }

}  // namespace test_support

// Every form of them that the sanitizers also provide, so that none of
// theirs frees what these allocated (the aligned forms stay theirs, both
// the allocation and the release).
void* operator new(std::size_t size) { return FailingAllocate(size); }
void* operator new[](std::size_t size) { return FailingAllocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return FailingAllocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return FailingAllocateOrNull(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
