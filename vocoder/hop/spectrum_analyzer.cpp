#include "vocoder/hop/spectrum_analyzer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "foundation/kit/vector_ops.h"
#include "foundation/math/one_pole.h"
#include "vocoder/hop/band_input.h"
#include "vocoder/hop/hop_kernels.h"
#include "vocoder/hop/spectrum_kernels.h"

namespace vmOskel_v1_2 {
namespace {

// Magnitudes never fall below this, so that ratios of them stay finite.
constexpr float kMagnitudeFloor = 1e-12f;
// The smoothed magnitudes follow with these time constants, in seconds.
constexpr float kSmoothingSeconds = 0.1f;
constexpr float kTransientSmoothingSeconds = 0.05f;
// The peakiness of a region whose smallest smoothed magnitude is 0.
constexpr float kUnmeasuredPeakiness = 1.5f;

}  // namespace

void SpectrumAnalyzer::Init(const HopGeometry& geometry) {
  const int size = geometry.FFTSize();
  fft.SetSize(size);
  frame.assign(static_cast<std::size_t>(size), 0.0f);
  spectrum.assign(static_cast<std::size_t>(size) + 2, 0.0f);
}

void SpectrumAnalyzer::SmoothMagnitudes(int channel, const BandInput& input,
                                        const HopGeometry& geometry, std::int64_t inPos,
                                        const HopPlan& plan, ChannelSpectrum& channelSpectrum) {
  const int frameLength = geometry.FrameLength();
  // The band sum fills the frame; the rest of the transform's input is zero.
  input.SumBandFrame(channel, inPos, frameLength, frame.data(), geometry.AnalysisWindow(0));
  IPP::Zero_Float(geometry.FFTSize() - frameLength, frame.data() + frameLength);
  fft.Forward(frame.data(), spectrum.data());
  const float seconds =
      plan.stage == TransientStage::kTransient ? kTransientSmoothingSeconds : kSmoothingSeconds;
  // A hop that does not move the analysis on updates at an infinite rate,
  // with a coefficient of 0: it leaves the smoothing as it is.
  const int advance = std::max(0, plan.analysisAdvance);
  const float coefficient = DSP::OnePoleCoefficient(
      seconds, static_cast<float>(static_cast<double>(geometry.SampleRate()) / advance));
  kernels::SmoothMagnitudes(static_cast<std::size_t>(geometry.Bins()), spectrum.data(), coefficient,
                            channelSpectrum.smoothedMagnitude.data());
}

void SpectrumAnalyzer::Analyze(int channel, const BandInput& input, const HopGeometry& geometry,
                               std::int64_t inPos, const HopPlan& plan, bool firstHop,
                               ChannelSpectrum& channelSpectrum) {
  const int frameLength = geometry.FrameLength();
  const int size = geometry.FFTSize();
  if (geometry.SingleBand()) {
    input.WindowSingleBandFrame(channel, inPos, frameLength, geometry.AnalysisWindow(0), size,
                                frame.data());
  } else {
    SmoothMagnitudes(channel, input, geometry, inPos, plan, channelSpectrum);
    // Each band is windowed by its own window, the higher bands by shorter ones.
    std::array<const float*, HopGeometry::kBandCount> windows{};
    for (int band = 0; band < HopGeometry::kBandCount; ++band)
      windows[static_cast<std::size_t>(band)] = geometry.AnalysisWindow(band);
    input.WindowBandGrains(channel, inPos, frameLength, windows.data(), size, frame.data());
  }
  fft.Forward(frame.data(), spectrum.data());

  const int binsUsed = geometry.BinsUsed();
  const int bins = geometry.Bins();
  float* magnitude = channelSpectrum.magnitude.data();
  float* phase = channelSpectrum.phase.data();
  IPP::CartToPolar_Complex_Float(binsUsed, IPP::Cast(spectrum.data()), magnitude, phase);
  IPP::ThresholdLowerInPlace_Float(binsUsed, magnitude, kMagnitudeFloor);
  IPP::Zero_Float(bins - binsUsed, magnitude + binsUsed);
  IPP::Zero_Float(bins - binsUsed, phase + binsUsed);
  if (firstHop) return;

  FindPeaks(binsUsed, channelSpectrum);
  MapRegions(binsUsed, !geometry.SingleBand(), channelSpectrum);
}

void SpectrumAnalyzer::FindPeaks(int binsUsed, ChannelSpectrum& channelSpectrum) const {
  int count = spectrum_kernels::FindPeaks(channelSpectrum.magnitude.data(), binsUsed,
                                          channelSpectrum.peakBins.data(),
                                          channelSpectrum.peakPositions.data());
  if (count == 0) {
    // A spectrum without a strict maximum (silence at the floor) is one region.
    const int middle = binsUsed / 2;
    channelSpectrum.peakBins[0] = middle;
    channelSpectrum.peakPositions[0] = static_cast<float>(middle);
    count = 1;
  }
  channelSpectrum.peakCount = count;
}

// Each region runs from the first minimum at or after its peak to the next
// region; the first starts at the first minimum up to its peak. Each region
// bin's peakiness is the largest over the smallest smoothed magnitude of its
// region, ends included.
void SpectrumAnalyzer::MapRegions(int binsUsed, bool measured,
                                  ChannelSpectrum& channelSpectrum) const {
  const int count = channelSpectrum.peakCount;
  spectrum_kernels::MapRegions(
      {.magnitude = channelSpectrum.magnitude.data(),
       .smoothed = measured ? channelSpectrum.smoothedMagnitude.data() : nullptr,
       .peaks = channelSpectrum.peakBins.data(),
       .count = count,
       .binsUsed = binsUsed,
       .rowSize = static_cast<int>(channelSpectrum.magnitude.size()),
       .unmeasured = kUnmeasuredPeakiness,
       .starts = channelSpectrum.regionStarts.data(),
       .ends = channelSpectrum.regionEnds.data(),
       .peakiness = channelSpectrum.peakiness.data()});
  if (!measured) {
    // No smoothed magnitudes (they stay 0): every region, and the regions
    // touch, has the peakiness of an unmeasured one.
    std::fill(channelSpectrum.peakiness.begin() + channelSpectrum.regionStarts[0],
              channelSpectrum.peakiness.begin() +
                  channelSpectrum.regionEnds[static_cast<std::size_t>(count - 1)],
              kUnmeasuredPeakiness);
  }
}

}  // namespace vmOskel_v1_2
