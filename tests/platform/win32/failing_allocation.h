// One allocation made to fail on purpose, for the tests of what a call
// leaves behind when it runs out of memory: the program's operator new
// (failing_allocation.cpp) throws std::bad_alloc for one chosen allocation of
// one thread, and serves every other as usual.
#pragma once

namespace test_support {

class CFailingAllocation {
 public:
  // On the calling thread, while it lives: the allocation after `allowed`
  // more (0: the next one) fails.
  explicit CFailingAllocation(int allowed);
  ~CFailingAllocation();
  CFailingAllocation(const CFailingAllocation&) = delete;
  CFailingAllocation& operator=(const CFailingAllocation&) = delete;

  // Whether that allocation was asked for (and failed).
  bool Failed() const;
};

}  // namespace test_support
