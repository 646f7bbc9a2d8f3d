#pragma once

#include <cstdint>

#include "foundation/kit/transforms/fft.h"

namespace DSP {

// Optional source of real single-precision FFT set-ups for the convolver and
// the FIR toolkit, for an owner that keeps one cache for many objects.
// Set-ups of an order must be prepared before they are asked for.
class FFTProvider {
 public:
  virtual ~FFTProvider() = default;
  // Makes the set-up of 2^order points available.
  virtual void Prepare(int order) = 0;
  // The set-up of 2^order points, or null when it is not available.
  virtual IPP::FFTState_Float* Get(int order) = 0;
  // The work buffer to use with every set-up of this provider (null when none
  // is needed).
  virtual std::uint8_t* WorkBuffer() = 0;
};

// Optional source of scratch memory for the convolver and the FIR toolkit. An
// object that implements it also implements FFTProvider as its second base.
// Blocks are handed back with the byte count they were asked for.
class MemoryProvider {
 public:
  virtual ~MemoryProvider() = default;
  // Receives an estimate, in bytes, of the memory the user will ask for.
  virtual void Notify(unsigned bytes) = 0;
  // A block of at least `bytes` bytes, aligned for floats and doubles.
  virtual void* Allocate(unsigned bytes) = 0;
  virtual void Free(void* block, unsigned bytes) = 0;
};

}  // namespace DSP
