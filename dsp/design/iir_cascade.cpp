/*
 * Filters audio through one kit filter state per channel, all built from the single tap array in
 * taps_. Float samples are widened to double block by block in work_, filtered there in place and
 * narrowed again, so every filtering path except FilterSample goes through Run. A null entry in
 * states_ marks a channel that passes its samples through, and each processing method tests for it
 * first. The states carry filter memory from call to call, while work_ holds nothing of value
 * between calls and is shared by all channels.
 */
#include "dsp/design/iir_cascade.h"

#include <algorithm>
#include <cassert>

#include "dsp/design/cascade_response.h"
#include "foundation/kit/vector_ops.h"

namespace DSP {
namespace {

// Blocks are filtered through a work buffer of at most this many doubles, so
// that float data needs no allocation per call.
constexpr unsigned kMaxBlockLength = 256;
// A call may always use a block of this many samples, whatever the cap.
constexpr unsigned kMinBlockLength = 16;

// The kit takes int lengths, so n has to fit in an int.
int Count(unsigned n) {
  return static_cast<int>(n);
}

}  // namespace

// states_ starts out all null, so a refused configuration already behaves as a pass-through. Its
// taps_ keep their zeros.
IIRCascade::IIRCascade(unsigned order, const double* taps, unsigned sections, unsigned channels)
    : states_(channels, nullptr),
      order_(order),
      sections_(sections),
      channels_(channels),
      taps_(static_cast<std::size_t>(sections) * 2 * (order + 1), 0.0) {
  // One section of any order, or a cascade of biquads.
  accepted_ = order != 0 && channels >= 1 && (sections <= 1 || order == 2);
  // With accepted_ left false, SetTaps returns at once too, so a refused cascade never gains a
  // state later.
  if (!accepted_) return;
  if (taps != nullptr) {
    CopyDoubles(TapCount(), taps, taps_.data());
  } else {
    FillIdentityTaps();
  }
  // A constructor that throws gets no destructor call, so the states made before the failure are
  // freed here. Entries not yet reached are still null and are skipped.
  try {
    for (unsigned c = 0; c < channels_; ++c) {
      CreateState(c);
    }
  } catch (...) {
    for (IPP::IIRState_Double* state : states_) {
      if (state != nullptr) IPP::IIRFree_Double(state);
    }
    throw;
  }
  // The capacity of work_ doubles as the block length cap that BlockLengthFor reads; the vector's
  // size does not matter for it.
  work_.reserve(kMaxBlockLength);
}

IIRCascade::~IIRCascade() {
  for (IPP::IIRState_Double* state : states_) {
    if (state != nullptr) IPP::IIRFree_Double(state);
  }
}

// A state the kit refuses (a section with a0 = 0, or b0 = 0 in a biquad
// cascade) stays absent, and its channel passes samples through.
void IIRCascade::CreateState(unsigned channel) {
  if (sections_ == 0) return;  // nothing to filter with
  // A single section takes the general initialiser whatever its order. The biquad one is given a
  // section count and no order, which works because the constructor accepts several sections only
  // when order is 2.
  if (sections_ == 1) {
    IPP::IIRInitAlloc_Double(&states_[channel], taps_.data(), Count(order_), nullptr);
  } else {
    IPP::IIRInitAllocBiquad_Double(&states_[channel], taps_.data(), Count(sections_), nullptr);
  }
}

void IIRCascade::SetTaps(const double* taps, bool keepState) {
  if (!accepted_ || sections_ == 0) return;
  if (taps != nullptr) {
    CopyDoubles(TapCount(), taps, taps_.data());
  } else {
    FillIdentityTaps();
  }
  const unsigned perSection = 2 * (order_ + 1);
  for (unsigned s = 0; s < sections_; ++s) {
    double* section = taps_.data() + static_cast<std::size_t>(s) * perSection;
    // a0 follows b0 .. b_order, so in a biquad it is entry 3 of 6. The lambda holds a copy because
    // the loop overwrites a0 itself with 1: {2, 0, 0, 4, 2, 0} becomes {0.5, 0, 0, 1, 0.5, 0}.
    // GetTaps then returns these divided values.
    const double a0 = section[order_ + 1];
    if (a0 == 0.0) continue;  // the kit refuses it and keeps the old taps
    std::for_each(section, section + perSection, [a0](double& tap) { tap /= a0; });
  }
  for (unsigned c = 0; c < channels_; ++c) {
    if (states_[c] != nullptr) {
      IPP::IIRSetTaps_Double(states_[c], taps_.data());
      if (!keepState) IPP::IIRSetDelayLine_Double(states_[c], nullptr);
    } else {
      // Taps refused before may be accepted now; a new state starts cleared.
      CreateState(c);
    }
  }
}

void IIRCascade::FillIdentityTaps() {
  const unsigned perSection = 2 * (order_ + 1);
  for (unsigned s = 0; s < sections_; ++s) {
    SetIdentityTaps(taps_.data() + static_cast<std::size_t>(s) * perSection, order_);
  }
}

void IIRCascade::ResetState() {
  for (IPP::IIRState_Double* state : states_) {
    if (state != nullptr) IPP::IIRSetDelayLine_Double(state, nullptr);
  }
}

void IIRCascade::GetTaps(std::vector<double>& out) const {
  if (out.size() == taps_.size()) GetTaps(out.data());
}

void IIRCascade::GetTaps(double* out) const {
  CopyDoubles(TapCount(), taps_.data(), out);
}

float IIRCascade::FilterSample(float x) {
  // The cast selects the double overload; without it this function would call itself.
  return static_cast<float>(FilterSample(static_cast<double>(x)));
}

double IIRCascade::FilterSample(double x) {
  // states_ is empty when the cascade was built with no channels, so that is tested before entry 0
  // is read.
  if (states_.empty() || states_[0] == nullptr) return x;
  return IPP::IIRFilterOne_Double(x, states_[0]);
}

// With the initial capacity of 256, a call of 600 samples runs in blocks of 256, 256 and 88, and a
// call of 5 in one block of 5.
unsigned IIRCascade::BlockLengthFor(unsigned n) const {
  const auto capacity = static_cast<unsigned>(work_.capacity());
  return std::min(n, std::max(capacity, kMinBlockLength));
}

// Each block is loaded completely before it is stored, which is what lets source and destination
// be the same array. The filter memory stays in `state` between blocks, so the split does not
// interrupt the signal.
template <class Load, class Store>
void IIRCascade::Run(IPP::IIRState_Double* state, unsigned n, Load load, Store store) {
  if (n == 0) return;
  const unsigned block = BlockLengthFor(n);
  work_.resize(block);
  for (unsigned start = 0; start < n; start += block) {
    const unsigned length = std::min(block, n - start);
    load(start, length, work_.data());
    IPP::IIRFilterInPlace_Double(Count(length), work_.data(), state);
    store(start, length, work_.data());
  }
}

void IIRCascade::ProcessChannel(unsigned channel, unsigned n, const float* in, float* out) {
  // A channel index past the end is treated like an absent state.
  IPP::IIRState_Double* const state = channel < states_.size() ? states_[channel] : nullptr;
  if (state == nullptr) {
    // A channel without a working filter passes its samples through.
    if (in != out) IPP::Copy_Float(Count(n), in, out);
    return;
  }
  Run(
      state, n,
      [in](unsigned start, unsigned length, double* work) {
        IPP::Convert_FloatToDouble(Count(length), in + start, work);
      },
      [out](unsigned start, unsigned length, const double* work) {
        IPP::Convert_DoubleToFloat(Count(length), work, out + start);
      });
}

void IIRCascade::Process(unsigned n, const float* in, float* out) {
  ProcessChannel(0, n, in, out);
}

void IIRCascade::Process(unsigned n, float* data) {
  ProcessChannel(0, n, data, data);
}

void IIRCascade::Process(unsigned n, double* data) {
  if (states_.empty() || states_[0] == nullptr) return;
  Run(
      states_[0], n,
      [data](unsigned start, unsigned length, double* work) {
        IPP::Copy_Double(Count(length), data + start, work);
      },
      [data](unsigned start, unsigned length, const double* work) {
        IPP::Copy_Double(Count(length), work, data + start);
      });
}

// `in` and `out` need a valid pointer for each channel, and the channels run one after another
// through the same work buffer.
void IIRCascade::Process(unsigned n, const float* const* in, float* const* out) {
  for (unsigned c = 0; c < channels_; ++c) {
    ProcessChannel(c, n, in[c], out[c]);
  }
}

void IIRCascade::Process(unsigned n, float* const* data) {
  Process(n, data, data);
}

void IIRCascade::SetMaxBlockLength(unsigned n) {
  const unsigned cap = std::min(n, kMaxBlockLength);
  // reserve never shrinks a vector, so a smaller cap swaps in a new buffer. The old contents may
  // be lost because Run loads every block afresh. A cap of 0 leaves no capacity, and the next long
  // call grows the buffer to 16.
  if (cap < work_.capacity()) {
    IppVector<double>(cap).swap(work_);
  } else {
    work_.reserve(cap);
  }
}

// The response comes from the stored taps, not from the kit states, so it does not show that a
// channel is passing samples through.
float IIRCascade::Magnitude(float w) const {
  return CascadeMagnitude(w, taps_.data(), order_, sections_);
}

float IIRCascade::GroupDelay(float w) const {
  return CascadeGroupDelay(w, taps_.data(), order_, sections_);
}

// Sets b0 and a0 to 1 and the rest to 0; order 2 gives {1, 0, 0, 1, 0, 0}.
void SetIdentityTaps(double* taps, unsigned order) {
  if (order == 0) return;
  const unsigned perSection = 2 * (order + 1);
  std::fill(taps, taps + perSection, 0.0);
  taps[0] = 1.0;
  taps[order + 1] = 1.0;
}

void SetIdentityTaps(IIRCascade& cascade) {
  cascade.SetTaps(nullptr, true);
}

void CopyDoubles(unsigned n, const double* src, double* dst) {
  IPP::Copy_Double(Count(n), src, dst);
}

}  // namespace DSP
