// Speed of the kit's vector kernels on the current processor's best
// instruction set. "per_bin" is the time for one element (one bin, for the
// polar conversions).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>

#include "foundation/kit/ipp_vector.h"
#include "foundation/kit/one_pole_passes.h"
#include "foundation/kit/vector_ops.h"

namespace {

// Despite the name this is a sampled sine: element i is scale * sin(0.37 i), so values stay within
// plus or minus scale and change sign. With scale 10, element 0 is 0 and element 1 about 3.62.
// Every run gets the same data.
IppVector<float> Ramp(std::size_t count, float scale) {
  IppVector<float> values(count);
  for (std::size_t i = 0; i < count; ++i)
    values[i] = scale * std::sin(0.37f * static_cast<float>(i));
  return values;
}

// The counter multiplies count by the iterations and divides by the elapsed time, then inverts
// that rate into seconds per element. For example, 1000 iterations over 1024 elements in 1.024 ms
// give 1e9 elements a second, reported as 1 ns.
void ReportPerElement(benchmark::State& state, int count) {
  state.counters["per_bin"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void CartToPolar(benchmark::State& state) {
  const int bins = static_cast<int>(state.range(0));
  // A complex bin takes two floats, so 1024 bins need 2048 of them; the count passed to the kernel
  // and to the report is in bins.
  const IppVector<float> spectrum = Ramp(2 * bins, 10.0f);
  IppVector<float> magnitude(bins), phase(bins);
  for (auto _ : state) {
    IPP::CartToPolar_Complex_Float(bins, IPP::Cast(spectrum.data()), magnitude.data(),
                                   phase.data());
    benchmark::DoNotOptimize(magnitude.data());
    benchmark::DoNotOptimize(phase.data());
  }
  ReportPerElement(state, bins);
}

void PolarToCart(benchmark::State& state) {
  const int bins = static_cast<int>(state.range(0));
  // The scale of 3.1 keeps the phases just inside plus or minus pi.
  const IppVector<float> magnitude = Ramp(bins, 10.0f), phase = Ramp(bins, 3.1f);
  IppVector<float> spectrum(2 * bins);
  for (auto _ : state) {
    IPP::PolarToCart_Complex_Float(bins, magnitude.data(), phase.data(),
                                   IPP::Cast(spectrum.data()));
    benchmark::DoNotOptimize(spectrum.data());
  }
  ReportPerElement(state, bins);
}

void Mul(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const IppVector<float> a = Ramp(count, 1.0f), b = Ramp(count, 2.0f);
  IppVector<float> product(count);
  for (auto _ : state) {
    IPP::Mul_Float(count, a.data(), b.data(), product.data());
    benchmark::DoNotOptimize(product.data());
  }
  ReportPerElement(state, count);
}

void AddProduct(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const IppVector<float> a = Ramp(count, 1.0f), b = Ramp(count, 2.0f);
  IppVector<float> sum(count);
  for (auto _ : state) {
    // Nothing clears sum between iterations, so each call starts from what the last one left
    // there.
    IPP::AddProduct_Float(count, a.data(), b.data(), sum.data());
    benchmark::DoNotOptimize(sum.data());
  }
  ReportPerElement(state, count);
}

void MulComplex(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const IppVector<float> a = Ramp(2 * count, 1.0f), b = Ramp(2 * count, 2.0f);
  IppVector<float> product(2 * count);
  for (auto _ : state) {
    IPP::Mul_Complex_Float(count, IPP::Cast(a.data()), IPP::Cast(b.data()),
                           IPP::Cast(product.data()));
    benchmark::DoNotOptimize(product.data());
  }
  // count is in complex elements, so the figure is for one complex product, not for one float.
  ReportPerElement(state, count);
}

// Eight forward and backward passes, as the formant smoothing runs them;
// "per_bin" is for one bin and all its passes.
void OnePolePasses(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const IppVector<float> levels = Ramp(count, 10.0f);
  IppVector<float> smoothed(count);
  IppVector<float> scratch(count);
  for (auto _ : state) {
    // The passes overwrite smoothed, so each iteration restores the levels first; otherwise later
    // iterations would smooth data that is already smooth. The copy is part of the measured time.
    IPP::Copy_Float(count, levels.data(), smoothed.data());
    IPP::OnePoleForwardBackward_Float(count, 0.16f, 8, smoothed.data(), scratch.data());
    benchmark::DoNotOptimize(smoothed.data());
  }
  ReportPerElement(state, count);
}

BENCHMARK(CartToPolar)->Arg(1024)->Arg(4096);
BENCHMARK(PolarToCart)->Arg(1024)->Arg(4096);
BENCHMARK(Mul)->Arg(1024)->Arg(4096);
BENCHMARK(AddProduct)->Arg(1024)->Arg(4096);
BENCHMARK(MulComplex)->Arg(1024)->Arg(4096);
// These counts are one more than a power of two, so a kernel working on 4 or 8 elements at a time
// has one left over, unlike at the sizes above.
BENCHMARK(OnePolePasses)->Arg(1025)->Arg(2049);

}  // namespace
