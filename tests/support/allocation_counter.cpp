/*
 * Replaces the C allocation functions with versions that forward to glibc and add to a per-thread
 * tally while an AllocationCounter is alive on that thread. A counter notes the tally when built
 * and reports its growth since. Sanitizer builds get stubs that count nothing.
 */
#include "tests/support/allocation_counter.h"

#include <cstddef>

#include "tests/support/libc_heap.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

AllocationCounter::AllocationCounter() : start_(0) {}
AllocationCounter::~AllocationCounter() = default;
int AllocationCounter::Count() const {
  return 0;
}
bool AllocationCounter::Available() {
  return false;
}

#else

namespace {

// A depth rather than a flag, so that ending an inner counter leaves an outer one counting.
thread_local int counting = 0;
thread_local int heapCalls = 0;

void Note() {
  if (counting > 0) ++heapCalls;
}

}  // namespace

// The replacements, forwarding to glibc's own entry points.
extern "C" {

void* malloc(std::size_t size) {
  Note();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  Note();
  return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) {
  Note();
  return __libc_realloc(block, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  Note();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
  Note();
  *block = __libc_memalign(alignment, size);
  return *block == nullptr ? 12 : 0;  // ENOMEM
}
void free(void* block) {
  if (block != nullptr) Note();
  __libc_free(block);
}
}

AllocationCounter::AllocationCounter() : start_(heapCalls) {
  ++counting;
}
AllocationCounter::~AllocationCounter() {
  --counting;
}
int AllocationCounter::Count() const {
  // The tally is never reset: a counter built at 5 and read at 8 reports 3.
  return heapCalls - start_;
}
bool AllocationCounter::Available() {
  return true;
}

#endif
