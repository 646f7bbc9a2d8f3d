// Real float transforms at the sizes the engine runs, forward and inverse, on
// kit-aligned arrays with the work buffer the set-up asks for.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "foundation/kit/ipp_vector.h"
#include "foundation/kit/transforms/fft.h"

namespace {

// Owns one transform set-up with its work buffer and arrays. The constructor finishes with a
// forward transform, so Inverse has a real spectrum to read even if Forward is never called.
// Copying is deleted because the destructor frees setUp_, and a copy would free it twice.
class RealTransform {
 public:
  explicit RealTransform(int order) : points_(1 << order) {
    IPP::FFTInitAlloc_Float(&setUp_, order);
    int bytes = 0;
    // The size query reads the set-up, so it must follow the initialisation above.
    IPP::FFTGetBufSize_Float(setUp_, &bytes);
    work_.resize(static_cast<std::size_t>(bytes));
    samples_.resize(static_cast<std::size_t>(points_));
    // A real transform of N points yields N / 2 + 1 complex bins of two floats each: 128 points
    // give 65 bins, hence 130 floats.
    spectrum_.resize(static_cast<std::size_t>(points_) + 2);
    // The fixed seed gives each run the same samples.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (float& x : samples_)
      x = uniform(random);
    IPP::FFTForward_Float(samples_.data(), spectrum_.data(), setUp_, Work());
  }
  RealTransform(const RealTransform&) = delete;
  RealTransform& operator=(const RealTransform&) = delete;
  ~RealTransform() { IPP::FFTFree_Float(setUp_); }

  void Forward() { IPP::FFTForward_Float(samples_.data(), spectrum_.data(), setUp_, Work()); }
  void Inverse() { IPP::FFTInverse_Float(spectrum_.data(), samples_.data(), setUp_, Work()); }
  float* Output() { return spectrum_.data(); }
  int Points() const { return points_; }

 private:
  // An empty buffer is passed as null, for set-ups that ask for no work bytes.
  std::uint8_t* Work() { return work_.empty() ? nullptr : work_.data(); }

  int points_;
  IPP::FFTState_Float* setUp_ = nullptr;
  IppVector<std::uint8_t> work_;
  IppVector<float> samples_;
  IppVector<float> spectrum_;
};

void BM_RealForward(benchmark::State& state) {
  RealTransform fft(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    fft.Forward();
    benchmark::DoNotOptimize(fft.Output());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * fft.Points());
}

void BM_RealInverse(benchmark::State& state) {
  RealTransform fft(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    fft.Inverse();
    benchmark::DoNotOptimize(fft.Output());
    benchmark::ClobberMemory();
  }
  // Counts points rather than transforms, so the rates of different orders can be compared.
  state.SetItemsProcessed(state.iterations() * fft.Points());
}

// Orders 7, 9, 11, 12 and 13: 128, 512, 2048, 4096 and 8192 points.
BENCHMARK(BM_RealForward)->Arg(7)->Arg(9)->Arg(11)->Arg(12)->Arg(13);
BENCHMARK(BM_RealInverse)->Arg(7)->Arg(9)->Arg(11)->Arg(12)->Arg(13);

}  // namespace
