#pragma once

#include <vector>

#include "foundation/kit/ipp_vector.h"
#include "foundation/kit/transforms/iir.h"

namespace DSP {

// A recursive filter on one or more channels with double-precision taps:
// either one section of any order, or a cascade of biquads. Taps run section
// by section, b0 .. b_order then a0 .. a_order, 2 (order + 1) per section.
// A configuration of order 0, no channels or several sections of an order
// other than 2 is refused; a refused cascade, and one whose taps the kit
// refused, passes samples through unchanged. One thread at a time.
class IIRCascade {
 public:
  // Null taps give every section the pass-through taps. The taps are used as
  // given (the kit divides each section by its a0 itself).
  IIRCascade(unsigned order, const double* taps, unsigned sections, unsigned channels);
  IIRCascade(const IIRCascade&) = delete;
  IIRCascade& operator=(const IIRCascade&) = delete;
  ~IIRCascade();

  // New taps (pass-through when null), each section divided by its a0 unless
  // that a0 is 0. Unless keepState is set, every channel's memory is cleared.
  void SetTaps(const double* taps, bool keepState);
  // Clears every channel's filter memory.
  void ResetState();

  // Copies the taps into `out` only when it already holds TapCount() values.
  void GetTaps(std::vector<double>& out) const;
  // Copies TapCount() taps to out.
  void GetTaps(double* out) const;

  // One sample through channel 0.
  float FilterSample(float x);
  double FilterSample(double x);

  // Channel 0, out of place or in place.
  void Process(unsigned n, const float* in, float* out);
  void Process(unsigned n, float* data);
  void Process(unsigned n, double* data);
  // Channel c from in[c] to out[c], for every channel.
  void Process(unsigned n, const float* const* in, float* const* out);
  void Process(unsigned n, float* const* data);

  // Caps the block length at min(n, 256) samples; a smaller cap frees the
  // larger work buffer. A cap below 16 still lets a call use 16.
  void SetMaxBlockLength(unsigned n);
  // The block length a call of n samples filters in.
  unsigned BlockLengthFor(unsigned n) const;

  // Response at w radians per sample (see CascadeMagnitude, CascadeGroupDelay).
  float Magnitude(float w) const;
  float GroupDelay(float w) const;

  unsigned Order() const { return order_; }
  unsigned Sections() const { return sections_; }
  unsigned Channels() const { return channels_; }
  unsigned TapCount() const { return static_cast<unsigned>(taps_.size()); }

 private:
  void FillIdentityTaps();
  void CreateState(unsigned channel);
  // Filters n samples in blocks through the work buffer: `load` fills a block
  // from the source, `store` writes it out.
  template <class Load, class Store>
  void Run(IPP::IIRState_Double* state, unsigned n, Load load, Store store);
  void ProcessChannel(unsigned channel, unsigned n, const float* in, float* out);

  std::vector<IPP::IIRState_Double*> states_;
  unsigned order_;
  unsigned sections_;
  unsigned channels_;
  bool accepted_ = false;
  std::vector<double> taps_;
  IppVector<double> work_;
};

// Pass-through taps for every section of `cascade`, keeping its memory.
void SetIdentityTaps(IIRCascade& cascade);
// Pass-through taps for one section of `order` (order 0 writes nothing).
void SetIdentityTaps(double* taps, unsigned order);

void CopyDoubles(unsigned n, const double* src, double* dst);

}  // namespace DSP
