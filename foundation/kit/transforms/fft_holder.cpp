/*
 * Owns transform set-ups together with their work buffers, and builds a cosine transform on top of
 * one. The holders can be resized: SetSize frees the old pair and makes a new one, which the
 * transform calls then need. FFTImpl instead fixes its order at construction. DCTHolder::SetSize
 * prepares the tables and the inner FFT, after which Transform folds its input, runs that FFT and
 * unfolds the spectrum.
 */
#include "foundation/kit/transforms/fft_holder.h"

#include <cmath>
#include <numbers>

#include "foundation/kit/aligned_memory.h"

namespace IPP {
namespace {

// The order of the smallest power of two, at least 2^1, not below n.
int OrderForSize(int n) {
  // Sizes 1 and 2 give order 1; n = 5 steps through 2, 4, 8 and gives 3. The 64-bit length lets
  // the loop end for n above 2^30, where an int would overflow.
  int order = 1;
  long long length = 2;
  while (length < n) {
    length *= 2;
    ++order;
  }
  return order;
}

template <class State, class GetBufSize>
std::uint8_t* MakeWorkBuffer(const State* spec, GetBufSize getBufSize) {
  int bytes = 0;
  getBufSize(spec, &bytes);
  return bytes > 0 ? Malloc_Byte(bytes) : nullptr;
}

}  // namespace

FFTHolder& FFTHolder::operator=(const FFTHolder& other) {
  // Only the size is taken over: the target makes its own set-up and buffer, so neither object
  // frees the other's.
  if (this != &other && other.size != size) {
    Release();
    SetSize(other.size);
  }
  return *this;
}

void FFTHolder::Release() {
  if (spec == nullptr) return;
  Free_Byte(workBuffer);
  FFTFree_Float(spec);
  workBuffer = nullptr;
  spec = nullptr;
  size = 0;
  length = 0;
}

void FFTHolder::SetSize(int n) {
  if (n == size) return;
  Release();
  // Stored before the set-up exists, so a size above 2^30, whose order is refused, stays recorded
  // with spec null, and asking for it again returns at once.
  size = n;
  if (n == 0) return;
  const int order = OrderForSize(n);
  FFTInitAlloc_Float(&spec, order);
  if (spec == nullptr) return;
  length = 1 << order;
  workBuffer = MakeWorkBuffer(spec, FFTGetBufSize_Float);
}

void FFTHolder::Forward(const float* src, float* dst) const {
  // Although the method is const, the work buffer is overwritten, so one thread at a time may use
  // a holder.
  FFTForward_Float(src, dst, spec, workBuffer);
}

void FFTHolder::Inverse(const float* src, float* dst) const {
  FFTInverse_Float(src, dst, spec, workBuffer);
}

FFTHolderShort& FFTHolderShort::operator=(const FFTHolderShort& other) {
  if (this != &other && other.size != size) {
    Release();
    SetSize(other.size);
  }
  return *this;
}

void FFTHolderShort::Release() {
  if (spec == nullptr) return;
  Free_Byte(workBuffer);
  FFTFree_Short(spec);
  workBuffer = nullptr;
  spec = nullptr;
  size = 0;
}

void FFTHolderShort::SetSize(int n) {
  if (n == size) return;
  Release();
  size = n;
  if (n == 0) return;
  FFTInitAlloc_Short(&spec, OrderForSize(n));
  if (spec != nullptr) workBuffer = MakeWorkBuffer(spec, FFTGetBufSize_Short);
}

void FFTHolderShort::Forward(const std::int16_t* src, std::int16_t* dst, int scale) const {
  FFTForward_Short(src, dst, spec, workBuffer, scale);
}

void FFTHolderShort::Inverse(const std::int16_t* src, std::int16_t* dst, int scale) const {
  FFTInverse_Short(src, dst, spec, workBuffer, scale);
}

namespace {

int ImplOrder(int order, int size) {
  // A nonzero size overrides order. The search starts at 0, unlike OrderForSize, so size 1 gives a
  // one-point transform.
  if (size == 0) return order;
  int k = 0;
  while ((1LL << k) < size)
    ++k;
  return k;
}

}  // namespace

FFTImpl<FFTState_Float, float>::FFTImpl(int requestedOrder, int points)
    : FFTImplBase<float>(ImplOrder(requestedOrder, points)) {
  FFTInitAlloc_Float(&spec, this->order);
  if (spec != nullptr) workBuffer = MakeWorkBuffer(spec, FFTGetBufSize_Float);
}

FFTImpl<FFTState_Float, float>::~FFTImpl() {
  if (spec != nullptr) FFTFree_Float(spec);
  Free_Byte(workBuffer);
}

void FFTImpl<FFTState_Float, float>::Forward(const float* src, float* dst) const {
  FFTForward_Float(src, dst, spec, workBuffer);
}

FFTImpl<FFTState_Double, double>::FFTImpl(int requestedOrder, int points)
    : FFTImplBase<double>(ImplOrder(requestedOrder, points)) {
  FFTInitAlloc_Double(&spec, this->order);
  if (spec != nullptr) workBuffer = MakeWorkBuffer(spec, FFTGetBufSize_Double);
}

FFTImpl<FFTState_Double, double>::~FFTImpl() {
  if (spec != nullptr) FFTFree_Double(spec);
  Free_Byte(workBuffer);
}

void FFTImpl<FFTState_Double, double>::Forward(const double* src, double* dst) const {
  FFTForward_Double(src, dst, spec, workBuffer);
}

void DCTHolder::SetSize(int pointCount) {
  // pointCount must be 2^k + 1 and at least 3, because the FFT rounds its size up to a power of
  // two and has to have exactly M points. For 9 points M is 8 and the packed spectrum fills its 10
  // floats; with M = 5 the FFT would have 8 points and overrun spectrum.
  points = pointCount;
  length = pointCount - 1;
  fft.SetSize(length);
  spectrum.assign(static_cast<size_t>(length) + 2, 0.0f);
  sines.resize(static_cast<size_t>(length));
  cosines.resize(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) {
    const double angle = i * std::numbers::pi / length;
    sines[static_cast<size_t>(i)] = static_cast<float>(std::sin(angle));
    cosines[static_cast<size_t>(i)] = static_cast<float>(std::cos(angle));
  }
}

void DCTHolder::Transform(const float* x, float* y) {
  // Fold the sequence into one of M points whose real FFT gives the even
  // outputs directly and the odd ones through a running sum.
  const int m = length;
  const float first = x[0];
  const float last = x[m];
  float runningSum = (first - last) / 2.0f;
  const float middle = x[m / 2];
  y[0] = (first + last) / 2.0f;
  for (int j = 1; j < m / 2; ++j) {
    // Both ends of the pair are read before either is written, so y may be x.
    const float half = (x[j] + x[m - j]) / 2.0f;
    const float difference = x[j] - x[m - j];
    y[j] = half - sines[static_cast<size_t>(j)] * difference;
    y[m - j] = half + sines[static_cast<size_t>(j)] * difference;
    runningSum += cosines[static_cast<size_t>(j)] * difference;
  }
  y[m / 2] = middle;
  // For x = {1, 2, 3}, M is 2, the folded y is {2, 2} and runningSum is -1. The real parts of the
  // spectrum are 4 and 0, so the final y is {4, -1, 0}.
  fft.Forward(y, spectrum.data());
  for (int i = 0; i < m; i += 2) {
    y[i] = spectrum[static_cast<size_t>(i)];
    // The imaginary part of bin 0 is 0, so y[1] is the initial sum; each later odd output is the
    // previous one less one imaginary part.
    runningSum -= spectrum[static_cast<size_t>(i) + 1];
    y[i + 1] = runningSum;
  }
  y[m] = spectrum[static_cast<size_t>(m)];
}

}  // namespace IPP
