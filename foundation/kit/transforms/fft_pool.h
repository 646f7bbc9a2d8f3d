#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "foundation/kit/ipp_vector.h"
#include "foundation/kit/transforms/fft.h"
#include "foundation/platform/mutex.h"
#include "foundation/text/shared_string.h"

namespace Util {

// A named cache of real float transform set-ups, one per order (2^order
// points), each made on first use and kept until the pool goes, with one work
// buffer that always fits every set-up made so far. Set-ups are made and the
// buffer grows under the pool's mutex; a set-up once made is read without it.
// Transforms through the shared buffer are not locked: one thread at a time
// transforms with a pool. A later Prepare or Get may move the buffer, so take
// WorkBuffer() afresh after each. Held through shared pointers; not copyable.
class FFTPool {
 public:
  static constexpr unsigned kSlots = 32;

  explicit FFTPool(const SharedString& name);
  FFTPool(const FFTPool&) = delete;
  FFTPool& operator=(const FFTPool&) = delete;
  ~FFTPool();

  // Makes sure the set-up of this order exists; orders of kSlots or more are
  // ignored, and an order the kit refuses (31) stays empty.
  void Prepare(unsigned order);
  // The set-up of this order, made first when needed; null for orders the kit
  // refuses and for kSlots or more.
  IPP::FFTState_Float* Get(unsigned order);

  // The shared work buffer; null while no set-up needs one.
  std::uint8_t* WorkBuffer() const { return workBufferData_.load(std::memory_order_acquire); }
  const SharedString& Name() const { return name_; }
  // The lock that guards the making of set-ups.
  Mutex& PoolMutex() { return mutex_; }

 private:
  IPP::FFTState_Float* Make(unsigned order);

  SharedString name_;
  Mutex mutex_;
  std::array<std::atomic<IPP::FFTState_Float*>, kSlots> setUps_{};
  IppVector<std::uint8_t> workBuffer_;
  std::atomic<std::uint8_t*> workBufferData_{nullptr};
};

}  // namespace Util
