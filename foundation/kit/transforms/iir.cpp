/*
 * Runs recursive filters as a cascade of equal-order sections, each feeding its output to the
 * next. The public functions wrap an IirCascade in an opaque state: creation checks and normalises
 * the taps, then loads the delay line, and filtering passes samples one by one through FilterOne.
 * The delay values change with each sample when the order is above 0, so calls on one state must
 * follow the order of the signal and must not overlap between threads.
 */
#include "foundation/kit/transforms/iir.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <memory>
#include <vector>

namespace IPP {
namespace {

// A cascade of sections in transposed direct form II. A single filter of order
// P is one section of that order.
template <typename T>
class IirCascade {
 public:
  // Taps as the kit takes them: per section b0 .. bP then a0 .. aP.
  static std::unique_ptr<IirCascade> Make(const T* taps, int sections, int order, bool biquad) {
    assert(taps != nullptr);
    auto cascade = std::unique_ptr<IirCascade>(new IirCascade(sections, order, biquad));
    if (!cascade->SetTaps(taps)) return nullptr;
    return cascade;
  }

  // Stores taps divided by each section's a0; false, changing nothing, for a
  // refused section.
  bool SetTaps(const T* taps) {
    // Values per section: order + 1 of b, then order + 1 of a, so 6 for a biquad.
    const std::size_t per = 2 * (order_ + 1);
    // All sections are checked before any is stored; otherwise a bad later section would leave the
    // cascade with a mix of new and old taps.
    for (int s = 0; s < sections_; ++s) {
      const T* section = taps + s * per;
      const T a0 = section[order_ + 1];
      if (a0 == T(0) || (biquad_ && section[0] == T(0))) return false;
    }
    for (int s = 0; s < sections_; ++s) {
      const T* section = taps + s * per;
      const T a0 = section[order_ + 1];
      // Dividing makes the stored a0 equal to 1, so FilterOne never reads it. The delay line is
      // left alone, so taps can change in the middle of a signal.
      for (std::size_t k = 0; k < per; ++k)
        taps_[s * per + k] = section[k] / a0;
    }
    return true;
  }

  std::size_t DelayValues() const { return delay_.size(); }
  void GetDelayLine(T* dst) const { std::copy(delay_.begin(), delay_.end(), dst); }
  void SetDelayLine(const T* src) {
    if (src == nullptr) {
      std::fill(delay_.begin(), delay_.end(), T(0));
    } else {
      std::copy(src, src + delay_.size(), delay_.begin());
    }
  }

  // Takes one sample through all sections. With order 1, b = (1, 0), a = (1, -0.5) and a zero
  // delay line, input 1 gives 1 and leaves z[0] = 0.5; a following input 0 gives 0.5 and leaves
  // 0.25.
  T FilterOne(T x) {
    const std::size_t per = 2 * (order_ + 1);
    for (int s = 0; s < sections_; ++s) {
      const T* b = taps_.data() + s * per;
      const T* a = b + order_ + 1;
      T* z = delay_.data() + s * order_;
      // An order of 0 has no delay values, so z must not be read; the section is then a plain gain
      // of b0 / a0.
      const T y = b[0] * x + (order_ > 0 ? z[0] : T(0));
      // k must rise: each step overwrites z[k - 1] and needs z[k] as the previous sample left it.
      // y is complete before z[0] changes.
      for (int k = 1; k < order_; ++k)
        z[k - 1] = z[k] + b[k] * x - a[k] * y;
      // The last delay value has no successor to add, so it stands outside the loop.
      if (order_ > 0) z[order_ - 1] = b[order_] * x - a[order_] * y;
      x = y;
    }
    return x;
  }

 private:
  IirCascade(int sections, int order, bool biquad)
      : sections_(sections),
        order_(order),
        biquad_(biquad),
        taps_(static_cast<std::size_t>(sections) * 2 * (order + 1)),
        delay_(static_cast<std::size_t>(sections) * order) {}

  int sections_;
  int order_;
  bool biquad_;
  std::vector<T> taps_;
  // order_ values for each section, one section after the other, in the layout that the delay line
  // functions copy in and out.
  std::vector<T> delay_;
};

template <class State, typename T>
void InitAlloc(State** state, const T* taps, int sections, int order, bool biquad,
               const T* delayLine) {
  assert(state != nullptr);
  // Checked before Make, because the constructor converts both numbers to unsigned sizes and a
  // negative one would turn into a huge allocation.
  if (sections <= 0 || order < 0) return;
  auto cascade = IirCascade<T>::Make(taps, sections, order, biquad);
  if (!cascade) return;
  cascade->SetDelayLine(delayLine);
  *state = std::make_unique<State>(std::move(*cascade)).release();
}

template <class State, typename T>
void Filter(int count, const T* src, T* dst, State* state) {
  assert(state != nullptr);
  if (count <= 0 || src == nullptr || dst == nullptr) return;
  // Each sample is read before the output at the same index is written, so src and dst may be the
  // same array.
  for (int i = 0; i < count; ++i)
    dst[i] = state->cascade.FilterOne(src[i]);
}

}  // namespace

struct IIRState_Float {
  explicit IIRState_Float(IirCascade<float> c) : cascade(std::move(c)) {}
  IirCascade<float> cascade;
};

struct IIRState_Double {
  explicit IIRState_Double(IirCascade<double> c) : cascade(std::move(c)) {}
  IirCascade<double> cascade;
};

void IIRInitAlloc_Float(IIRState_Float** state, const float* taps, int order,
                        const float* delayLine) {
  // One section with the biquad flag off, so b0 may be 0 here; only a zero a0 is refused.
  InitAlloc(state, taps, 1, order, false, delayLine);
}
void IIRInitAlloc_Double(IIRState_Double** state, const double* taps, int order,
                         const double* delayLine) {
  InitAlloc(state, taps, 1, order, false, delayLine);
}
void IIRInitAllocBiquad_Float(IIRState_Float** state, const float* taps, int numBiquads,
                              const float* delayLine) {
  // Each section has order 2, hence 6 taps and 2 delay values; the flag adds the check that b0 is
  // not 0.
  InitAlloc(state, taps, numBiquads, 2, true, delayLine);
}
void IIRInitAllocBiquad_Double(IIRState_Double** state, const double* taps, int numBiquads,
                               const double* delayLine) {
  InitAlloc(state, taps, numBiquads, 2, true, delayLine);
}

void IIRSetTaps_Double(IIRState_Double* state, const double* taps) {
  assert(state != nullptr && taps != nullptr);
  state->cascade.SetTaps(taps);
}

void IIRGetDelayLine_Float(const IIRState_Float* state, float* dst) {
  assert(state != nullptr && dst != nullptr);
  state->cascade.GetDelayLine(dst);
}
void IIRGetDelayLine_Double(const IIRState_Double* state, double* dst) {
  assert(state != nullptr && dst != nullptr);
  state->cascade.GetDelayLine(dst);
}
void IIRSetDelayLine_Float(IIRState_Float* state, const float* src) {
  assert(state != nullptr);
  state->cascade.SetDelayLine(src);
}
void IIRSetDelayLine_Double(IIRState_Double* state, const double* src) {
  assert(state != nullptr);
  state->cascade.SetDelayLine(src);
}

float IIRFilterOne_Float(float x, IIRState_Float* state) {
  assert(state != nullptr);
  return state->cascade.FilterOne(x);
}
double IIRFilterOne_Double(double x, IIRState_Double* state) {
  assert(state != nullptr);
  return state->cascade.FilterOne(x);
}

void IIRFilter_Float(int count, const float* src, float* dst, IIRState_Float* state) {
  Filter(count, src, dst, state);
}
void IIRFilter_Double(int count, const double* src, double* dst, IIRState_Double* state) {
  Filter(count, src, dst, state);
}
void IIRFilterInPlace_Float(int count, float* srcDst, IIRState_Float* state) {
  Filter(count, srcDst, srcDst, state);
}
void IIRFilterInPlace_Double(int count, double* srcDst, IIRState_Double* state) {
  Filter(count, srcDst, srcDst, state);
}

// Takes back the ownership that InitAlloc released; the state is deleted when owned goes out of
// scope, and null does nothing.
void IIRFree_Float(IIRState_Float* state) {
  std::unique_ptr<IIRState_Float> owned(state);
}
void IIRFree_Double(IIRState_Double* state) {
  std::unique_ptr<IIRState_Double> owned(state);
}

}  // namespace IPP
