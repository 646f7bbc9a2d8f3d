#pragma once

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace Util {

// The thread's x86-64 control and status register: bit 15 flushes subnormal
// results to zero, bit 6 reads subnormal operands as zero.
inline constexpr unsigned kFlushToZeroBit = 0x8000u;
inline constexpr unsigned kDenormalsAreZeroBit = 0x0040u;

// Makes the processor treat subnormal floats as zero, as results and as
// operands, for the guard's lifetime, so that decaying signals never fall onto
// the slow subnormal path; the destructor puts back the register exactly as
// the thread had it, also when an exception leaves the scope. Does nothing on
// other processors. Guards nest; each ends on the thread that made it.
class DenormalGuard {
 public:
  DenormalGuard() {
#if defined(__x86_64__) || defined(_M_X64)
    saved_ = _mm_getcsr();
    _mm_setcsr(saved_ | kFlushToZeroBit | kDenormalsAreZeroBit);
#endif
  }
  ~DenormalGuard() {
#if defined(__x86_64__) || defined(_M_X64)
    _mm_setcsr(saved_);
#endif
  }
  DenormalGuard(const DenormalGuard&) = delete;
  DenormalGuard& operator=(const DenormalGuard&) = delete;

 private:
  [[maybe_unused]] unsigned saved_ = 0;
};

}  // namespace Util
