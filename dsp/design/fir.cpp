/*
 * Keeps FFT set-ups keyed by size in points, and hands them with their work buffers to the design
 * and analysis routines. When the memory provider is also an FFTProvider, real set-ups and their
 * buffer come from it and the local real map stays unused; complex set-ups are held here either
 * way. Sizes must be added first, since the Find methods only look up and return null for a
 * missing one. The largest sizes requested drive the memory estimate sent to the provider.
 */
#include "dsp/design/fir.h"

#include "dsp/design/design_scalars.h"

#include <algorithm>
#include <bit>

namespace DSP {
namespace {

// The order of the smallest power of two not below n; 0 for n <= 1.
int OrderFor(int n) {
  // The test comes before the cast because a negative n would turn into a huge unsigned value. For
  // example, 1000 gives order 10, a 1024-point transform.
  return n <= 1 ? 0 : static_cast<int>(CeilLog2(static_cast<unsigned>(n)));
}

std::shared_ptr<IPP::FFTState_Float> MakeRealSetup(int order) {
  // Starting from null is what lets the check below detect a failed allocation.
  IPP::FFTState_Float* setup = nullptr;
  IPP::FFTInitAlloc_Float(&setup, order);
  if (setup == nullptr) return nullptr;
  return {setup, [](IPP::FFTState_Float* s) { IPP::FFTFree_Float(s); }};
}

std::shared_ptr<IPP::FFTState_Complex_Double_Deinterleaved> MakeComplexSetup(int order) {
  IPP::FFTState_Complex_Double_Deinterleaved* setup = nullptr;
  IPP::FFTInitAlloc_Complex_Double_Deinterleaved(&setup, order);
  if (setup == nullptr) return nullptr;
  return {setup, [](IPP::FFTState_Complex_Double_Deinterleaved* s) {
            IPP::FFTFree_Complex_Double_Deinterleaved(s);
          }};
}

}  // namespace

// The cast yields null for a null provider and for one without an FFTProvider base, and either
// case selects the local set-ups. The provider is not owned and must outlive this object.
Fir::Fir(MemoryProvider* provider)
    : memoryProvider_(provider), fftProvider_(dynamic_cast<FFTProvider*>(provider)) {}

Fir::Fir(const std::vector<int>& realSizes, const std::vector<int>& complexSizes,
         MemoryProvider* provider)
    : Fir(provider) {
  PrepareForLengths(realSizes);
  AddComplexFFTs(complexSizes);
}

Fir::Fir(const Fir& other) : Fir(other.memoryProvider_) {
  *this = other;
}

Fir& Fir::operator=(const Fir& other) {
  if (this == &other) return *this;
  realWorkBuffer_.resize(other.realWorkBuffer_.capacity());
  complexWorkBuffer_.resize(other.complexWorkBuffer_.capacity());
  for (const auto& entry : other.realFFTs_) {
    AddRealFFT(entry.first);
  }
  for (const auto& entry : other.complexFFTs_) {
    AddComplexFFT(entry.first);
  }
  // Dropping comes after adding, and sizes held by both sides keep their existing set-up because
  // the Add methods skip known keys.
  std::erase_if(realFFTs_,
                [&](const auto& entry) { return !other.realFFTs_.contains(entry.first); });
  std::erase_if(complexFFTs_,
                [&](const auto& entry) { return !other.complexFFTs_.contains(entry.first); });
  return *this;
}

Fir::~Fir() = default;

void Fir::PrepareForLength(int n) {
  AddRealFFT(n);
  // DesignMixedPhase needs the doubled size as well as n.
  AddRealFFT(2 * n);
}

void Fir::PrepareForLengths(const std::vector<int>& lengths) {
  for (const int n : lengths) {
    PrepareForLength(n);
  }
}

void Fir::AddRealFFT(int n) {
  if (n < 1) return;
  largestRealSize_ = std::max(largestRealSize_, n);
  const int order = OrderFor(n);
  if (fftProvider_ != nullptr) {
    fftProvider_->Prepare(order);
    Notify();
    return;
  }
  if (realFFTs_.contains(n)) return;
  auto setup = MakeRealSetup(order);
  if (setup == nullptr) return;  // beyond the largest order the kit makes
  int bytes = 0;
  IPP::FFTGetBufSize_Float(setup.get(), &bytes);
  realWorkBuffer_.resize(static_cast<std::size_t>(bytes));
  // The key is the requested n, not the rounded size, so 1000 and 1024 each get a 1024-point
  // set-up.
  realFFTs_.emplace(n, std::move(setup));
}

void Fir::AddComplexFFT(int n) {
  if (n < 1 || complexFFTs_.contains(n)) return;
  // Updated before Notify, because the estimate reads it.
  largestComplexSize_ = std::max(largestComplexSize_, n);
  Notify();
  auto setup = MakeComplexSetup(OrderFor(n));
  if (setup == nullptr) return;
  int bytes = 0;
  IPP::FFTGetBufSize_Complex_Double_Deinterleaved(setup.get(), &bytes);
  complexWorkBuffer_.resize(static_cast<std::size_t>(bytes));
  complexFFTs_.emplace(n, std::move(setup));
}

void Fir::AddComplexFFTs(const std::vector<int>& sizes) {
  for (const int n : sizes) {
    AddComplexFFT(n);
  }
}

IPP::FFTState_Float* Fir::FindRealFFT(int n) const {
  if (fftProvider_ != nullptr) return n >= 1 ? fftProvider_->Get(OrderFor(n)) : nullptr;
  const auto found = realFFTs_.find(n);
  return found == realFFTs_.end() ? nullptr : found->second.get();
}

IPP::FFTState_Complex_Double_Deinterleaved* Fir::FindComplexFFT(int n) const {
  const auto found = complexFFTs_.find(n);
  return found == complexFFTs_.end() ? nullptr : found->second.get();
}

std::uint8_t* Fir::RealWorkBuffer(const IPP::FFTState_Float* setup) {
  if (fftProvider_ != nullptr) return fftProvider_->WorkBuffer();
  int bytes = 0;
  IPP::FFTGetBufSize_Float(setup, &bytes);
  // Sized again for this set-up, since the buffer was last sized for whichever transform was added
  // or used before.
  realWorkBuffer_.resize(static_cast<std::size_t>(bytes));
  return bytes > 0 ? realWorkBuffer_.data() : nullptr;
}

void Fir::ReportMemory() const {
  Notify();
}

// Per point of the largest sizes: the real design's time and spectrum arrays
// in float and work space, and the five double arrays of the minimum-phase
// conversion; plus a few fixed bytes.
unsigned Fir::MemoryEstimate() const {
  // For example, 1024 real and 4096 complex points give 32768 + 163840 + 24 = 196632 bytes.
  return static_cast<unsigned>(largestRealSize_) * 32u +
         static_cast<unsigned>(largestComplexSize_) * 40u + 24u;
}

void Fir::Notify() const {
  if (memoryProvider_ != nullptr) memoryProvider_->Notify(MemoryEstimate());
}

}  // namespace DSP
