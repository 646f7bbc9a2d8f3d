#pragma once

#include <memory>
#include <vector>

#include "dsp/convolution/audio_processor.h"
#include "dsp/convolution/partitioned_convolver.h"
#include "dsp/design/fir.h"
#include "foundation/buffers/data_tail.h"
#include "foundation/kit/ipp_vector.h"

namespace DSP {

// What Crossover::Design builds.
struct CrossoverSpec {
  int bandCount = 1;
  int filterLength = 0;                // FIR length, a power of two of at most 1000000
  const float* bandEdgesHz = nullptr;  // bandCount - 1 ascending edges, read during Design only
  float sampleRate = 0.0f;             // Hz, the rate the edges refer to
  float transitionMargin = 0.0f;       // 0: transitions meet between edges; 1 or more: steps
  float kaiserBeta = 0.0f;             // window parameter of the FIR design
  bool resetConvolvers = false;        // reset the existing band convolver first
};

// Splits a signal into N adjacent frequency bands with linear-phase FIR
// filters whose shapes are raised-cosine transitions on a logarithmic
// frequency axis. Bands 0 to N-2 are the input convolved with their filters
// (partitioned FFT convolution, one convolver holding every band's filter, so
// that the bands share the transforms of the input); the last band is the input delayed by the
// filters' group delay, GetLatency() frames, minus the other bands, so the
// bands always add up to the delayed input. Call SetFormat, then Design, then
// process blocks; processing allocates nothing while blocks stay within the
// maximum block length (a longer block grows the buffers, keeping the history).
class Crossover : public AudioProcessor {
 public:
  static constexpr int kMaxFilterLength = 1000000;

  Crossover();
  Crossover(const Crossover& other);
  // A deep copy: filters, convolvers and histories.
  Crossover& operator=(const Crossover& other);
  ~Crossover() override;

  // Sizes the per-block buffers. On a designed crossover another channel
  // count rebuilds the band convolver and the delay line (silent), and a
  // longer block grows the delay line, keeping its history.
  void SetFormat(int channels, int sampleRate, int maxBlockLength) override;
  // Designs the band filters and builds the convolvers. A filter length that
  // is not a power of two, or above kMaxFilterLength, changes nothing. With
  // fewer than two bands the crossover passes its input through (latency 0).
  void Design(CrossoverSpec spec);
  // Splits n frames: band b of channel ch goes to out[ch] + b * n, so out[ch]
  // needs room for N * n floats. A null out writes the bands over the input,
  // which then needs that room.
  void Process(float** in, int n, float** out) override;
  // Back to silence.
  void Reset() override;

  // Splits a whole signal of count frames into bandOut[0 .. N-1] (each with
  // the channels and at least count samples) with the latency removed: band
  // sample j is aligned with input frame j. Continues from the current state
  // and leaves the state that follows count + latency frames.
  void ProcessOffline(float** in, int count, DataTail* bandOut);

  // The same splitting into other output arrangements. Outputs may overlap
  // the input; the input is then copied first.
  void ProcessToChannelBands(float** in, int n, float*** out, int offset);  // out[ch][b] + offset
  void ProcessToBandChannels(float** in, int n, float*** out, int offset);  // out[b][ch] + offset
  void ProcessToFlatBands(float** in, int n, float** out,
                          int offset);  // out[b * channels + ch] + offset
  void ProcessToBandTails(float** in, int n, DataTail* out,
                          int offset);  // out[b] channel ch + offset

  // The filterLength taps of a band's FIR (the last one 0); out is left as it
  // is for a band beyond the last.
  void GetBandCoefficients(std::vector<float>& out, unsigned band) const;
  int GetBandCount() const { return bandCount_; }

 private:
  // Splits n frames into the places given by bandStart(band, channel).
  template <class BandStart>
  void Split(float* const* in, int n, const BandStart& bandStart);
  template <class BandStart>
  bool OutputsOverlapInput(float* const* in, int n, const BandStart& bandStart) const;
  int FilterLength() const;
  void BuildConvolver();
  void SizeDelayLine();
  void SizeOutputTables();

  // Filter b gives band b, for every band but the last; empty until a Design
  // of two or more bands with channels.
  std::shared_ptr<PartConvNoLock> bandConvolver_;
  int bandCount_ = 1;
  DataTail inputCopy_;  // the block, while the bands are written over the input
  DataTail delayLine_;  // history of latency frames: the input delayed for the last band
  // Where one block's filtered bands go: entry b * channels + ch for band b of
  // channel ch, with a table of the rows of each band.
  std::vector<float*> outputPointers_;
  std::vector<float* const*> bandOutputs_;
  std::vector<IppVector<float>> bandCoefficients_;
  std::shared_ptr<Fir> fir_;
};

}  // namespace DSP
