#include "vocoder/hop/spectrum_analyzer.h"

#include <algorithm>
#include <cmath>

#include "foundation/kit/vector_ops.h"
#include "foundation/math/one_pole.h"
#include "vocoder/hop/band_input.h"

namespace vmOskel_v1_2 {
namespace {

// Magnitudes never fall below this, so that ratios of them stay finite.
constexpr float kMagnitudeFloor = 1e-12f;
// The smoothed magnitudes follow with these time constants, in seconds.
constexpr float kSmoothingSeconds = 0.1f;
constexpr float kTransientSmoothingSeconds = 0.05f;
// The peakiness of a region whose smallest smoothed magnitude is 0.
constexpr float kUnmeasuredPeakiness = 1.5f;

// Index of the first smallest of v[0 .. n); 0 when n < 2.
int ArgMin(const float* v, int n) {
  int best = 0;
  for (int i = 1; i < n; ++i) {
    if (v[i] < v[best]) best = i;
  }
  return best;
}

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
  IPP::Zero_Float(geometry.FFTSize(), frame.data());
  input.SumBandFrame(channel, inPos, frameLength, frame.data());
  IPP::MulInPlace_Float(frameLength, geometry.AnalysisWindow(0), frame.data());
  fft.Forward(frame.data(), spectrum.data());
  const float seconds =
      plan.stage == TransientStage::kTransient ? kTransientSmoothingSeconds : kSmoothingSeconds;
  // A hop that does not move the analysis on updates at an infinite rate,
  // with a coefficient of 0: it leaves the smoothing as it is.
  const int advance = std::max(0, plan.analysisAdvance);
  const float coefficient = DSP::OnePoleCoefficient(
      seconds, static_cast<float>(static_cast<double>(geometry.SampleRate()) / advance));
  float* smoothed = channelSpectrum.smoothedMagnitude.data();
  for (int bin = 0; bin < geometry.Bins(); ++bin) {
    const float re = spectrum[2 * static_cast<std::size_t>(bin)];
    const float im = spectrum[2 * static_cast<std::size_t>(bin) + 1];
    const float magnitude = std::sqrt(re * re + im * im);
    smoothed[bin] += coefficient * (magnitude - smoothed[bin]);
  }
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
    IPP::Zero_Float(size, frame.data());
    for (int band = 0; band < HopGeometry::kBandCount; ++band) {
      input.AddBandGrain(channel, band, inPos, frameLength, geometry.AnalysisWindow(band), 1.0f,
                         size, frame.data());
    }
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
  FindRegions(binsUsed, channelSpectrum);
  MeasurePeakiness(channelSpectrum);
}

void SpectrumAnalyzer::FindPeaks(int binsUsed, ChannelSpectrum& channelSpectrum) const {
  const float* magnitude = channelSpectrum.magnitude.data();
  int count = 0;
  for (int bin = 1; bin < binsUsed - 1; ++bin) {
    if (magnitude[bin - 1] < magnitude[bin] && magnitude[bin + 1] < magnitude[bin]) {
      channelSpectrum.peakBins[static_cast<std::size_t>(count)] = bin;
      channelSpectrum.peakPositions[static_cast<std::size_t>(count)] =
          RefinedPeakPosition(magnitude, bin);
      ++count;
    }
  }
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
// region; the first starts at the first minimum up to its peak.
void SpectrumAnalyzer::FindRegions(int binsUsed, ChannelSpectrum& channelSpectrum) const {
  const float* magnitude = channelSpectrum.magnitude.data();
  const int* peaks = channelSpectrum.peakBins.data();
  int* starts = channelSpectrum.regionStarts.data();
  int* ends = channelSpectrum.regionEnds.data();
  const int count = channelSpectrum.peakCount;
  starts[0] = ArgMin(magnitude, peaks[0] + 1);
  for (int k = 0; k < count; ++k) {
    const int next = k + 1 < count ? peaks[k + 1] : binsUsed;
    ends[k] = peaks[k] + ArgMin(magnitude + peaks[k], next - peaks[k]);
    if (k + 1 < count) starts[k + 1] = ends[k];
  }
}

void SpectrumAnalyzer::MeasurePeakiness(ChannelSpectrum& channelSpectrum) const {
  const float* smoothed = channelSpectrum.smoothedMagnitude.data();
  float* peakiness = channelSpectrum.peakiness.data();
  for (int k = 0; k < channelSpectrum.peakCount; ++k) {
    const int start = channelSpectrum.regionStarts[static_cast<std::size_t>(k)];
    const int end = channelSpectrum.regionEnds[static_cast<std::size_t>(k)];
    const auto [low, high] = std::minmax_element(smoothed + start, smoothed + end + 1);
    const float value = *low > 0.0f ? *high / *low : kUnmeasuredPeakiness;
    for (int bin = start; bin < end; ++bin)
      peakiness[bin] = value;
  }
}

}  // namespace vmOskel_v1_2
