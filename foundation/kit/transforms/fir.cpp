/*
 * Runs single-rate and multi-rate FIR filters through one class template whose object, taps,
 * history and work window share one block of memory. The creating functions go through Create,
 * which checks the shape and settles the memory, and Place, which builds the state in it.
 * Filtering calls end in FirFilter::Filter, which carries the last inputs over to the next
 * iteration, and the next call, in the history. Filtering therefore changes the state, so two
 * threads must not filter with one state at once.
 */
#include "foundation/kit/transforms/fir.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "foundation/kit/aligned_memory.h"

namespace IPP {
namespace {

struct FirShape {
  int taps;
  int up;
  int down;
  int upPhase;
  int downPhase;

  // Must hold before History or Elements is used: History divides by up, and the index arithmetic
  // of Iteration relies on both phases lying below their factors.
  bool Valid() const {
    return taps > 0 && up > 0 && down > 0 && upPhase >= 0 && upPhase < up && downPhase >= 0 &&
           downPhase < down;
  }
  // Past inputs that the next outputs can still reach.
  std::size_t History() const { return static_cast<std::size_t>((taps - 1 + up - 1) / up); }
  // Taps, history, and the window of history plus one iteration's input.
  std::size_t Elements() const {
    // With 5 taps, up 2 and down 3, History is (4 + 1) / 2 = 2 and the block holds 5 + 2 * 2 + 3 =
    // 12 elements.
    return static_cast<std::size_t>(taps) + 2 * History() + static_cast<std::size_t>(down);
  }
};

// Division rounded down, for b > 0. The language rounds toward zero, which is wrong for positions
// before the iteration: -1 / 2 gives 0, and the correction makes it -1.
long long FloorDiv(long long a, long long b) {
  return a / b - (a % b != 0 && a < 0 ? 1 : 0);
}

// Moves p up by at most alignment - 1 bytes. Address 13 with alignment 8 moves by 8 - 5 = 3 to 16;
// the outer remainder keeps an address that is already aligned where it is.
char* AlignUp(std::uint8_t* p, std::size_t alignment) {
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(p);
  return reinterpret_cast<char*>(p + (alignment - address % alignment) % alignment);
}

// A multi-rate FIR filter living in one block of memory, its arrays behind it.
template <typename T>
class FirFilter {
 public:
  // The two alignof terms are slack for the two AlignUp steps in Place, so a block that starts at
  // any address is large enough.
  static std::size_t Bytes(const FirShape& shape) {
    return sizeof(FirFilter) + alignof(FirFilter) + alignof(T) + shape.Elements() * sizeof(T);
  }

  using Sample = T;

  // Builds a State, a FirFilter with nothing added, in memory of Bytes(shape)
  // bytes; ownsMemory: the block came from the kit's allocation and goes back
  // with the filter.
  template <class State>
  static State* Place(std::uint8_t* memory, const FirShape& shape, const T* taps, bool ownsMemory) {
    // Bytes counts sizeof(FirFilter), so a State with members of its own would push the arrays
    // past the end of the block.
    static_assert(sizeof(State) == sizeof(FirFilter));
    char* at = AlignUp(memory, alignof(State));
    T* arrays = reinterpret_cast<T*>(
        AlignUp(reinterpret_cast<std::uint8_t*>(at + sizeof(State)), alignof(T)));
    // The unaligned start of the block is handed over as well, because that address, not the
    // object's, is the one to give back to the allocator.
    return new (at) State(memory, ownsMemory, shape, taps, arrays);
  }

  template <class State>
  static void Destroy(State* filter) {
    // Both members are read before the destructor runs, since they live in the object being
    // destroyed and in the very block that is freed.
    std::uint8_t* memory = filter->memory_;
    const bool owned = filter->ownsMemory_;
    filter->~State();
    if (owned) Free_Byte(memory);
  }

  const FirShape& Shape() const { return shape_; }

  void SetTaps(const T* taps) { std::copy(taps, taps + shape_.taps, taps_); }
  void GetDelayLine(T* dst) const { std::copy(history_, history_ + History(), dst); }
  void SetDelayLine(const T* src) {
    if (src == nullptr) {
      std::fill(history_, history_ + History(), T(0));
    } else {
      std::copy(src, src + History(), history_);
    }
  }

  // count iterations: count * D inputs to count * U outputs. The inputs of each
  // iteration are copied before its outputs are written, so dst may be src when
  // U <= D.
  void Filter(int count, const T* src, T* dst) {
    const std::size_t history = History();
    const std::size_t down = static_cast<std::size_t>(shape_.down);
    for (int i = 0; i < count; ++i) {
      std::copy(history_, history_ + history, window_);
      std::copy(src + i * down, src + (i + 1) * down, window_ + history);
      Iteration(dst + static_cast<std::size_t>(i) * static_cast<std::size_t>(shape_.up));
      // Slides the window on by one iteration's input and keeps its last values. With history 2
      // and down 3 the window is h0 h1 x0 x1 x2, and x1 x2 become the new history. This also holds
      // when down is smaller than the history: some old values then stay.
      std::copy(window_ + down, window_ + down + history, history_);
    }
  }

 protected:
  FirFilter(std::uint8_t* memory, bool ownsMemory, const FirShape& shape, const T* taps, T* arrays)
      : memory_(memory),
        ownsMemory_(ownsMemory),
        shape_(shape),
        taps_(arrays),
        history_(arrays + shape.taps),
        window_(history_ + shape.History()) {
    // Both calls use shape_ and the array pointers, so they come after the initialisers. Memory
    // from the caller or the allocator need not be zeroed beforehand.
    SetTaps(taps);
    SetDelayLine(nullptr);
  }

 private:
  std::size_t History() const { return shape_.History(); }

  // Output t of an iteration is the filtered upsampled signal at D t + downPhase
  // past the iteration's first upsampled position; window[H + r] is input r of
  // the iteration (r < 0: the history), at upsampled position U r + upPhase.
  void Iteration(T* out) const {
    // Signed 64-bit values, because positions and input indices go below zero when an output
    // reaches back into the history.
    const long long up = shape_.up;
    const long long taps = shape_.taps;
    const long long history = static_cast<long long>(History());
    for (int t = 0; t < shape_.up; ++t) {
      const long long position =
          static_cast<long long>(shape_.down) * t + shape_.downPhase - shape_.upPhase;
      // The newest input at or before the output's position. A later one would need a tap with a
      // negative index.
      const long long last = std::min<long long>(FloorDiv(position, up), shape_.down - 1);
      // The oldest input whose tap index position - up * r is still below taps. With 5 taps, up 2,
      // down 3 and phases 0, output 1 has position 3, so r runs from 0 to 1 and uses taps 3 and 1;
      // output 0 has position 0, so r runs from -2 to 0 and uses taps 4, 2 and 0.
      const long long first = std::max(-history, FloorDiv(position - taps, up) + 1);
      // Summed in double for float filters too, so rounding to T happens once per output. If no
      // input falls on a tap, as for position 1 with one tap and up 2, the loop is empty and the
      // output is 0.
      double sum = 0.0;
      for (long long r = first; r <= last; ++r)
        sum += static_cast<double>(window_[history + r]) *
               static_cast<double>(taps_[position - up * r]);
      out[t] = static_cast<T>(sum);
    }
  }

  std::uint8_t* memory_;
  bool ownsMemory_;
  FirShape shape_;
  T* taps_;
  T* history_;
  // Scratch for one iteration: the history followed by down new inputs. Only history_ has to
  // survive between iterations.
  T* window_;
};

}  // namespace

// The opaque states are the filters themselves.
struct FIRState_Float : FirFilter<float> {
  using FirFilter::FirFilter;
};
struct FIRState_Double : FirFilter<double> {
  using FirFilter::FirFilter;
};

namespace {

// Returns null for a bad shape, null taps or a size beyond int, but throws when the allocation
// itself fails. A null memory asks for a block of the filter's own; otherwise the caller's block
// is used and stays the caller's.
template <class State>
State* Create(const FirShape& shape, const typename State::Sample* taps, std::uint8_t* memory) {
  if (!shape.Valid() || taps == nullptr) return nullptr;
  const bool owned = memory == nullptr;
  if (owned) {
    const std::size_t bytes = State::Bytes(shape);
    // Malloc_Byte takes an int, so a larger size could not be passed on intact.
    if (bytes > static_cast<std::size_t>(INT_MAX)) return nullptr;
    memory = Malloc_Byte(static_cast<int>(bytes));
    if (memory == nullptr) throw std::bad_alloc();
  }
  return State::template Place<State>(memory, shape, taps, owned);
}

// Writes *state only after everything has succeeded, so a refused request leaves the caller's
// pointer alone.
template <class State>
void InitAlloc(State** state, const FirShape& shape, const typename State::Sample* taps,
               const typename State::Sample* delayLine) {
  assert(state != nullptr);
  State* made = Create<State>(shape, taps, nullptr);
  if (made == nullptr) return;
  made->SetDelayLine(delayLine);
  *state = made;
}

template <class State>
typename State::Sample FilterOne(typename State::Sample x, State* state) {
  // With both factors 1, one iteration reads exactly one sample and writes exactly one, which is
  // what lets single locals stand in for the arrays.
  assert(state != nullptr && state->Shape().up == 1 && state->Shape().down == 1);
  typename State::Sample y;
  state->Filter(1, &x, &y);
  return y;
}

template <class State>
void FilterBlock(int count, const typename State::Sample* src, typename State::Sample* dst,
                 State* state) {
  assert(state != nullptr);
  if (count <= 0 || src == nullptr || dst == nullptr) return;
  const FirShape& shape = state->Shape();
  // With up 3 and down 1, iteration 0 writes elements 0 to 2 while iteration 1 still has to read
  // element 1, so the whole input is copied first. With up <= down the writes never pass the
  // inputs already read, and no copy is needed.
  if (src == dst && shape.up > shape.down) {
    // The outputs would overrun inputs not yet read.
    const std::vector<typename State::Sample> input(
        src, src + static_cast<std::size_t>(count) * static_cast<std::size_t>(shape.down));
    state->Filter(count, input.data(), dst);
    return;
  }
  state->Filter(count, src, dst);
}

template <class State>
void Release(State* state) {
  if (state != nullptr) State::Destroy(state);
}

}  // namespace

void FIRInitAlloc_Float(FIRState_Float** state, const float* taps, int tapsLength,
                        const float* delayLine) {
  InitAlloc(state, FirShape{tapsLength, 1, 1, 0, 0}, taps, delayLine);
}
void FIRInitAlloc_Double(FIRState_Double** state, const double* taps, int tapsLength,
                         const double* delayLine) {
  InitAlloc(state, FirShape{tapsLength, 1, 1, 0, 0}, taps, delayLine);
}
void FIRMRInitAlloc_Float(FIRState_Float** state, int upFactor, int downFactor, const float* taps,
                          int tapsLength, const float* delayLine, int upPhase, int downPhase) {
  InitAlloc(state, FirShape{tapsLength, upFactor, downFactor, upPhase, downPhase}, taps, delayLine);
}
void FIRMRInitAlloc_Double(FIRState_Double** state, int upFactor, int downFactor,
                           const double* taps, int tapsLength, const double* delayLine, int upPhase,
                           int downPhase) {
  InitAlloc(state, FirShape{tapsLength, upFactor, downFactor, upPhase, downPhase}, taps, delayLine);
}

void FIRMRInit_Float(FIRState_Float** state, int upFactor, int downFactor, const float* taps,
                     int tapsLength, int upPhase, int downPhase, std::uint8_t* buffer) {
  // The buffer must not be null: Create would take that as a request to allocate.
  assert(state != nullptr && buffer != nullptr);
  FIRState_Float* made = Create<FIRState_Float>(
      FirShape{tapsLength, upFactor, downFactor, upPhase, downPhase}, taps, buffer);
  if (made != nullptr) *state = made;
}

int FIRMRGetStateSize_Float(int tapsLength, int upFactor, int downFactor) {
  // The phases do not enter the size, so zeros, which are valid for any positive factors, stand in
  // for them.
  const FirShape shape{tapsLength, upFactor, downFactor, 0, 0};
  if (!shape.Valid()) return 0;
  const std::size_t bytes = FirFilter<float>::Bytes(shape);
  return bytes <= static_cast<std::size_t>(INT_MAX) ? static_cast<int>(bytes) : 0;
}

void FIRSetTaps_Float(FIRState_Float* state, const float* taps) {
  assert(state != nullptr && taps != nullptr);
  state->SetTaps(taps);
}
void FIRSetTaps_Double(FIRState_Double* state, const double* taps) {
  assert(state != nullptr && taps != nullptr);
  state->SetTaps(taps);
}

void FIRGetDelayLine_Float(const FIRState_Float* state, float* dst) {
  // dst needs room for History() samples, which is fewer than taps - 1 when upsampling: 2 for 5
  // taps and up 2.
  assert(state != nullptr && dst != nullptr);
  state->GetDelayLine(dst);
}
void FIRGetDelayLine_Double(const FIRState_Double* state, double* dst) {
  assert(state != nullptr && dst != nullptr);
  state->GetDelayLine(dst);
}
void FIRMRGetDelayLine_Float(const FIRState_Float* state, float* dst) {
  FIRGetDelayLine_Float(state, dst);
}
void FIRSetDelayLine_Float(FIRState_Float* state, const float* src) {
  assert(state != nullptr);
  state->SetDelayLine(src);
}
void FIRSetDelayLine_Double(FIRState_Double* state, const double* src) {
  assert(state != nullptr);
  state->SetDelayLine(src);
}
void FIRMRSetDelayLine_Float(FIRState_Float* state, const float* src) {
  FIRSetDelayLine_Float(state, src);
}

float FIRFilterOne_Float(float x, FIRState_Float* state) {
  return FilterOne(x, state);
}
double FIRFilterOne_Double(double x, FIRState_Double* state) {
  return FilterOne(x, state);
}

void FIRFilter_Float(int count, const float* src, float* dst, FIRState_Float* state) {
  FilterBlock(count, src, dst, state);
}
void FIRFilter_Double(int count, const double* src, double* dst, FIRState_Double* state) {
  FilterBlock(count, src, dst, state);
}
void FIRFilterInPlace_Float(int count, float* srcDst, FIRState_Float* state) {
  FilterBlock(count, srcDst, srcDst, state);
}
void FIRFilterInPlace_Double(int count, double* srcDst, FIRState_Double* state) {
  FilterBlock(count, srcDst, srcDst, state);
}
void FIRFilterAuto_Float(const float* src, float* dst, int count, FIRState_Float* state) {
  if (src == dst) {
    FIRFilterInPlace_Float(count, dst, state);
  } else {
    FIRFilter_Float(count, src, dst, state);
  }
}
void FIRFilterAuto_Double(const double* src, double* dst, int count, FIRState_Double* state) {
  if (src == dst) {
    FIRFilterInPlace_Double(count, dst, state);
  } else {
    FIRFilter_Double(count, src, dst, state);
  }
}

void FIRFree_Float(FIRState_Float* state) {
  Release(state);
}
void FIRFree_Double(FIRState_Double* state) {
  Release(state);
}
// Works for states from FIRMRInitAlloc_Float and FIRMRInit_Float alike, because the state itself
// records whether its block is to be freed.
void FIRMRFree_Float(FIRState_Float* state) {
  Release(state);
}
void FIRMRFree_Double(FIRState_Double* state) {
  Release(state);
}

}  // namespace IPP
