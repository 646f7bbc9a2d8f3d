// Breaks up the too regular phase advance with which a phase vocoder
// stretches noise (it sounds metallic otherwise): bins whose region is flat
// get their synthesis phases disturbed and their magnitudes raised to make up
// for the lost correlation. After a default hop the phases move towards those
// of a stored band-split noise signal; after any other hop they get random
// offsets. Bins below about 150 Hz are left alone. Init allocates (the noise
// table takes 128 transforms per channel); Randomize does not.
#pragma once

#include <vector>

#include "dsp/convolution/crossover.h"
#include "foundation/buffers/data_tail.h"
#include "foundation/kit/ipp_vector.h"
#include "foundation/math/random.h"
#include "vocoder/hop/channel_spectrum.h"
#include "vocoder/hop/hop_geometry.h"
#include "vocoder/hop/phase_aligner.h"

namespace vmOskel_v1_2 {

// What the randomisation of one hop reads.
struct NoiseHop {
  int lastHa = 0;
  int lastHs = 0;
  float randomization = 0.0f;  // the stream's setting: shifts what counts as noise
};

class NoiseRandomizer {
 public:
  static constexpr int kNoiseRows = 128;

  // Builds the noise table from the stream's random generator, splitting the
  // noise with the stream's crossover (whose state it then leaves behind), and
  // reseeds the generator. The table is built below kSingleBandMode only.
  void Init(int channels, const HopGeometry& geometry, DSP::Crossover& crossover);

  void Randomize(const NoiseHop& hop, const HopGeometry& geometry, const float* coherenceWeights,
                 const float* const* analysis, std::vector<ChannelSpectrum>& spectra,
                 PhaseAligner& aligner);

 private:
  void BuildTable(int channels, const HopGeometry& geometry, DSP::Crossover& crossover);
  void RandomOffsets(const NoiseHop& hop, float amount, int firstBin, const float* coherenceWeights,
                     const float* const* analysis, std::vector<ChannelSpectrum>& spectra,
                     PhaseAligner& aligner);
  void StoredNoise(const NoiseHop& hop, float amount, int firstBin, const float* coherenceWeights,
                   const float* const* analysis, std::vector<ChannelSpectrum>& spectra,
                   PhaseAligner& aligner);
  Util::Random random{Util::Optional<int>(1)};
  int noiseRow = 0;
  int bins = 0;
  std::vector<IppVector<float>> noisePhases;  // channels 0 and 1: kNoiseRows rows of bins
  std::vector<float> noiseWeight;             // (b / bins)^0.2: higher bins are randomised more
  // Per channel and bin: the random offsets or the stored noise's phases,
  // aligned across the channels; the random draws; the random gains.
  DSP::DataTail targets;
  DSP::DataTail draws;
  DSP::DataTail gainRows;
  std::vector<float> meanGains;  // per bin, over the channels
};

}  // namespace vmOskel_v1_2
