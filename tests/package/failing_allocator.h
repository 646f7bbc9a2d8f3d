#pragma once

// Makes the Nth heap allocation of the current thread fail, and counts the
// blocks that the thread allocates and releases meanwhile, so that a test can
// show that a failure anywhere reaches the caller and leaks nothing. The test
// executable replaces the C allocation functions to do so (every operator new
// ends in them); under AddressSanitizer or ThreadSanitizer, which own them,
// Available() is false.
class FailingAllocator {
 public:
  // Starts counting; allocation number failAt (from 1) returns null.
  explicit FailingAllocator(long failAt);
  FailingAllocator(const FailingAllocator&) = delete;
  FailingAllocator& operator=(const FailingAllocator&) = delete;
  ~FailingAllocator();

  // Whether the chosen allocation was reached and refused.
  bool Failed() const;
  // Blocks allocated and not yet released since construction.
  long Live() const;
  static bool Available();
};
