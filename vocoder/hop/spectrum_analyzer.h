// The analysis of one channel's frame: a smoothed single-window magnitude
// spectrum (modes below 10), the band-windowed analysis spectrum, and its
// peaks, their regions and peakiness. Init allocates; Analyze does not.
#pragma once

#include <cstdint>

#include "foundation/kit/ipp_vector.h"
#include "foundation/kit/transforms/fft_holder.h"
#include "vocoder/hop/channel_spectrum.h"
#include "vocoder/hop/hop_geometry.h"
#include "vocoder/hop/hop_records.h"

namespace vmOskel_v1_2 {

class BandInput;

class SpectrumAnalyzer {
 public:
  void Init(const HopGeometry& geometry);

  // Analyses the frame centred on inPos. The peaks are searched on every hop
  // but the first, which has nothing to propagate phases from.
  void Analyze(int channel, const BandInput& input, const HopGeometry& geometry, std::int64_t inPos,
               const HopPlan& plan, bool firstHop, ChannelSpectrum& spectrum);

 private:
  void SmoothMagnitudes(int channel, const BandInput& input, const HopGeometry& geometry,
                        std::int64_t inPos, const HopPlan& plan, ChannelSpectrum& spectrum);
  void FindPeaks(int binsUsed, ChannelSpectrum& spectrum) const;
  // The regions of the peaks and their peakiness. measured: the smoothed
  // magnitudes are kept (below kSingleBandMode).
  void MapRegions(int binsUsed, bool measured, ChannelSpectrum& spectrum) const;

  IPP::FFTHolder fft;
  IppVector<float> frame;     // fftSize samples: the frame to transform
  IppVector<float> spectrum;  // fftSize + 2 values: the packed transform
};

}  // namespace vmOskel_v1_2
