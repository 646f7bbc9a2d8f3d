#pragma once

// Counts the heap allocations that the current thread makes while an
// AllocationCounter is alive. The test executable replaces the C allocation
// functions to do so; under AddressSanitizer, which owns them, nothing is
// counted and Available() is false.
class AllocationCounter {
 public:
  AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;
  ~AllocationCounter();

  int Count() const;
  static bool Available();

 private:
  int start_;
};
