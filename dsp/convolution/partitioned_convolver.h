#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/convolution/partition_plan.h"
#include "dsp/design/providers.h"
#include "foundation/kit/ipp_vector.h"
#include "foundation/kit/transforms/fft.h"
#include "foundation/kit/transforms/fft_pool.h"

namespace DSP {

// Convolves multichannel audio with one or more FIR filters by FFT, with no
// latency beyond the filters' own: each output sample leaves in the call that
// brings the input sample at its position, and the result does not depend on
// how the input is cut into calls. All filters read one input per channel
// (that of filter 0). The response is cut into partitions of 2^minOrder
// taps doubling up to 2^maxOrder (see PartitionPlan). Once set up, processing
// allocates nothing and takes no lock: the FFT set-ups come from a private
// pool or from the FFT provider. One thread at a time.
class PartConvNoLock {
 public:
  // Starts as the identity (a one-tap unit filter). Buffers are reserved for
  // responses of up to maxIrLength taps. With useProvider and an FFT
  // provider, every transform comes from the provider; with a memory provider
  // each call takes its scratch from it.
  PartConvNoLock(int maxIrLength, int channels, int filterCount, int minOrder, int maxOrder,
                 MemoryProvider* memoryProvider, FFTProvider* fftProvider, bool useProvider);
  // The same, with the FFT provider taken from the memory provider's second base.
  PartConvNoLock(int maxIrLength, int channels, int filterCount, int minOrder, int maxOrder,
                 MemoryProvider* memoryProvider, bool useProvider);
  // A copy has the source's providers, a pool of its own, and its state.
  PartConvNoLock(const PartConvNoLock& other);
  // Takes the other's processing state; keeps its own providers and pool.
  PartConvNoLock& operator=(const PartConvNoLock& other);
  ~PartConvNoLock();

  // Loads filterCount responses of `length` taps, filters[f] pointing at
  // filter f. Without keepState the convolver restarts from silence; with it,
  // and a plan that the new length does not change, the input history
  // continues under the new filters. useProvider takes this computation's
  // transforms from the FFT provider.
  void SetFilter(int length, const float* const* filters, bool keepState, bool useProvider);

  // n frames: out[f][ch] receives channel ch filtered by filter f; in[0][ch]
  // is the input of every filter. Output and input may be the same buffers.
  void Convolve(int n, float* const* const* in, float* const* const* out);
  // Filter 0 from in[ch] to out[ch] (any further filters run unseen).
  void Process(int n, float* const* in, float* const* out);
  // In place: io[f][ch] for every filter, the input in io[0][ch].
  void Process(int n, float* const* const* io);
  // In place, filter 0: io[ch].
  void Process(int n, float* const* io);
  // In place, filter 0, channel 0.
  void Process(int n, float* io);

  // Back to silence; the plan and the filters stay.
  void Reset();

  int GetIrLength() const { return state_.irLength; }

 private:
  struct Transform {
    IPP::FFTState_Float* setup;
    std::uint8_t* work;
  };
  // The scratch of one call: a time buffer of two largest levels and the
  // input spectrum, with a second spectrum for the products when there are
  // several filters (otherwise product = input).
  struct Scratch {
    float* time;
    float* input;
    float* product;
  };

  void Init(int maxIrLength);
  int SpectrumCount() const;
  void PrepareTransforms();
  void SizeScratch();
  void ApplyPlan();
  void ComputeFilterSpectra(const float* const* filters, bool fromProvider);
  Transform GetTransform(int fftSize, bool fromProvider) const;

  // n frames of in[ch]; the filters below outputFilters write out[f][ch].
  void Run(int n, const float* const* in, float* const* const* out, int outputFilters);
  bool UniformPartitions() const;
  void FirstPartition(int count, int done, const float* const* in, float* const* const* out,
                      int outputFilters, bool wholeBlock, const Scratch& scratch);
  void ShiftOverlapAdd();
  bool LevelComplete(int level) const;
  void CompleteLevel(int level, const Scratch& scratch);
  void AdvanceDelayLine(bool spectrumStored, const Scratch& scratch);
  void AccumulateTerms(int channel, int filter, int firstTerm, int lastTerm, float* product);

  // Everything the convolver computes with: the plan, the filter spectra,
  // the input history and the output being accumulated. Copying it copies the
  // processing state.
  struct State {
    std::vector<int> fftSizes;  // 2^(k+1) for k = minOrder .. maxOrder, prepared up front
    int irLength = 0;
    int channels = 0;
    int filterCount = 0;
    int minOrder = 0;
    int maxOrder = 0;
    PartitionPlan plan;
    int firstPartitionSize = 0;    // s0 = 2^minOrder
    int largestPartitionSize = 0;  // P = 2^maxOrder
    int largestLevelSize = 0;      // the largest partition the plan reaches
    IppVector<float> timeScratch;  // 2 x largestLevelSize
    // 2 x s0: the first partition's input block, zero-padded. Only its first
    // half is ever written, so the padding stays zero from call to call.
    IppVector<float> paddedChunk;
    IppVector<float> spectrumScratch;           // 1 or 2 spectra of largestLevelSize + 1 bins
    IppVector<IppVector<float>> inputRing;      // per channel: largestLevelSize recent samples
    IppVector<IppVector<float>> overlapAdd;     // per channel and filter: 2 x largestLevelSize
    IppVector<IppVector<float>> filterSpectra;  // per filter: every partition's spectrum
    IppVector<IppVector<float>> spectrumDelay;  // per channel: spectra of past size-P blocks
    // Per channel and filter, 2P + 2: the summed products for the size-P block
    // in progress (with uniform partitions, then those of the block just
    // completed, until the next chunk takes them). The first term of a block
    // is written over what the accumulator held, so it needs no clearing.
    IppVector<IppVector<float>> spectrumAccumulators;
    std::vector<int> levelSizes;
    std::vector<int> levelPositions;    // start in inputRing of each level's current block
    std::vector<int> partitionOffsets;  // start of each partition's spectrum in filterSpectra
    int inputFill = 0;                  // write position in inputRing
    int outputPos = 0;                  // read position in overlapAdd, below s0
    int delayWriteSlot = 0;             // spectrumDelay slot of the next complete size-P block
    int termsDone = 0;  // spectrum products of the size-P block in progress already accumulated
  };

  MemoryProvider* memoryProvider_;
  FFTProvider* fftProvider_;
  bool useProvider_;  // transforms of the processing come from the FFT provider
  std::shared_ptr<Util::FFTPool> fftPool_;
  State state_;
};

}  // namespace DSP
