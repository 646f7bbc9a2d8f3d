#pragma once

// Counts the heap allocations and releases that the current thread makes while
// an AllocationCounter is alive, so that a test can show that an audio-thread
// call touches the heap not at all. The test executable replaces the C
// allocation functions to do so; under AddressSanitizer, which owns them,
// nothing is counted and Available() is false.
class AllocationCounter {
 public:
  AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;
  ~AllocationCounter();

  // Allocations and releases together since construction.
  int Count() const;
  static bool Available();

 private:
  int start_;
};
