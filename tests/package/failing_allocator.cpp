/*
 * Replaces the C allocation functions with versions that forward to glibc and, while a
 * FailingAllocator is alive on the calling thread, refuse one chosen allocation and keep a net
 * count of blocks. The object holds no data: it and the replacements share thread-local variables,
 * so other threads allocate undisturbed. Sanitizer builds get stubs instead.
 */
#include "tests/package/failing_allocator.h"

#include <cstddef>

#include "tests/support/libc_heap.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

FailingAllocator::FailingAllocator(long /*failAt*/) {}
FailingAllocator::~FailingAllocator() = default;
bool FailingAllocator::Failed() const {
  return false;
}
long FailingAllocator::Live() const {
  return 0;
}
bool FailingAllocator::Available() {
  return false;
}

#else

namespace {

thread_local bool armed = false;
thread_local long callsLeft = 0;
thread_local bool failed = false;
thread_local long live = 0;

// True for the one allocation that is to fail.
bool Refuse() {
  // The countdown moves only while armed. With failAt 3 it goes 2, 1, 0 and the third call is
  // refused; later calls take it below zero and go through.
  if (!armed || --callsLeft != 0) return false;
  failed = true;
  return true;
}

void* Note(void* block) {
  if (armed && block != nullptr) ++live;
  return block;
}

}  // namespace

// The replacements, forwarding to glibc's own entry points.
extern "C" {

void* malloc(std::size_t size) {
  return Refuse() ? nullptr : Note(__libc_malloc(size));
}
void* calloc(std::size_t count, std::size_t size) {
  return Refuse() ? nullptr : Note(__libc_calloc(count, size));
}
void* realloc(void* block, std::size_t size) {
  if (Refuse()) return nullptr;
  void* moved = __libc_realloc(block, size);
  // Resizing an existing block leaves the count alone. A null block makes this an allocation, and
  // size 0 makes it a release, since glibc then frees the block and returns null.
  if (armed && block == nullptr && moved != nullptr) ++live;
  if (armed && block != nullptr && size == 0) --live;
  return moved;
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return Refuse() ? nullptr : Note(__libc_memalign(alignment, size));
}
int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
  *block = Refuse() ? nullptr : Note(__libc_memalign(alignment, size));
  return *block == nullptr ? 12 : 0;  // ENOMEM
}
void free(void* block) {
  if (armed && block != nullptr) --live;
  __libc_free(block);
}
}

FailingAllocator::FailingAllocator(long failAt) {
  armed = true;
  callsLeft = failAt;
  failed = false;
  live = 0;
}
FailingAllocator::~FailingAllocator() {
  armed = false;
}
bool FailingAllocator::Failed() const {
  return failed;
}
long FailingAllocator::Live() const {
  return live;
}
bool FailingAllocator::Available() {
  return true;
}

#endif
