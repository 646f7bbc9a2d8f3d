/*
 * Makes float set-ups on demand and lets them share one growing work buffer. Get and Prepare look
 * at the order's slot without the lock and go to Make only when it is empty. Make looks again
 * under the mutex, enlarges the buffer if the new set-up needs more, and publishes the set-up.
 */
#include "foundation/kit/transforms/fft_pool.h"

#include <string_view>

namespace Util {
namespace {

std::string_view TextOf(const SharedString& text) {
  return text.IsEmpty() ? std::string_view() : std::string_view(text.Data(), text.Length());
}

}  // namespace

FFTPool::FFTPool(const SharedString& name)
    : name_(name), mutex_(TextOf(SharedString("%1 Critical Section").Arg(name))) {}

FFTPool::~FFTPool() {
  for (std::atomic<IPP::FFTState_Float*>& slot : setUps_) {
    if (IPP::FFTState_Float* setUp = slot.load(std::memory_order_relaxed))
      IPP::FFTFree_Float(setUp);
  }
}

void FFTPool::Prepare(unsigned order) {
  if (order >= kSlots || setUps_[order].load(std::memory_order_acquire) != nullptr) return;
  Make(order);
}

IPP::FFTState_Float* FFTPool::Get(unsigned order) {
  if (order >= kSlots) return nullptr;
  if (IPP::FFTState_Float* setUp = setUps_[order].load(std::memory_order_acquire)) return setUp;
  return Make(order);
}

IPP::FFTState_Float* FFTPool::Make(unsigned order) {
  const ScopedMutexLock guard(&mutex_);
  // Another thread may have made it while this one waited.
  if (IPP::FFTState_Float* setUp = setUps_[order].load(std::memory_order_acquire)) return setUp;
  IPP::FFTState_Float* setUp = nullptr;
  IPP::FFTInitAlloc_Float(&setUp, static_cast<int>(order));
  if (setUp == nullptr) return nullptr;
  int bytes = 0;
  IPP::FFTGetBufSize_Float(setUp, &bytes);
  if (static_cast<std::size_t>(bytes) > workBuffer_.size()) {
    // The contents need not survive, so the old block goes first.
    workBufferData_.store(nullptr, std::memory_order_release);
    try {
      workBuffer_ = IppVector<std::uint8_t>();
      workBuffer_.resize(static_cast<std::size_t>(bytes));
    } catch (...) {
      // The set-up is in no slot yet, so the destructor would never free it.
      IPP::FFTFree_Float(setUp);
      throw;
    }
    workBufferData_.store(workBuffer_.data(), std::memory_order_release);
  }
  // Stored last: a thread that loads this slot with acquire, without the mutex, then also sees a
  // work buffer large enough for the set-up.
  setUps_[order].store(setUp, std::memory_order_release);
  return setUp;
}

}  // namespace Util
