#include "vocoder/hop/spectrum_analyzer.h"

#include <algorithm>
#include <cmath>

#include "foundation/kit/vector_ops.h"
#include "foundation/math/one_pole.h"
#include "vocoder/hop/band_input.h"
#include "vocoder/hop/hop_kernels.h"

namespace vmOskel_v1_2 {
namespace {

// Magnitudes never fall below this, so that ratios of them stay finite.
constexpr float kMagnitudeFloor = 1e-12f;
// The smoothed magnitudes follow with these time constants, in seconds.
constexpr float kSmoothingSeconds = 0.1f;
constexpr float kTransientSmoothingSeconds = 0.05f;
// The peakiness of a region whose smallest smoothed magnitude is 0.
constexpr float kUnmeasuredPeakiness = 1.5f;

// Index of the first smallest of v[0 .. n); 0 when n < 2. The smallest is
// kept at hand and chosen without a branch: which bin wins follows the
// spectrum, and a processor guessing it would mostly guess wrong.
int ArgMin(const float* v, int n) {
  int best = 0;
  float smallest = v[0];
  for (int i = 1; i < n; ++i) {
    const bool smaller = v[i] < smallest;
    best = smaller ? i : best;
    smallest = smaller ? v[i] : smallest;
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
  // The band sum fills the frame; the rest of the transform's input is zero.
  input.SumBandFrame(channel, inPos, frameLength, frame.data());
  IPP::Zero_Float(geometry.FFTSize() - frameLength, frame.data() + frameLength);
  IPP::MulInPlace_Float(frameLength, geometry.AnalysisWindow(0), frame.data());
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
  MeasurePeakiness(!geometry.SingleBand(), channelSpectrum);
}

void SpectrumAnalyzer::FindPeaks(int binsUsed, ChannelSpectrum& channelSpectrum) const {
  const float* magnitude = channelSpectrum.magnitude.data();
  int* peaks = channelSpectrum.peakBins.data();
  // Every bin is written at the next free place and kept only when it is a
  // maximum: no branch on the spectrum (the row has a place for every bin).
  int count = 0;
  for (int bin = 1; bin < binsUsed - 1; ++bin) {
    const float centre = magnitude[bin];
    peaks[count] = bin;
    count += static_cast<int>((magnitude[bin - 1] < centre) & (magnitude[bin + 1] < centre));
  }
  for (int k = 0; k < count; ++k) {
    channelSpectrum.peakPositions[static_cast<std::size_t>(k)] =
        RefinedPeakPosition(magnitude, peaks[k]);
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

void SpectrumAnalyzer::MeasurePeakiness(bool measured, ChannelSpectrum& channelSpectrum) const {
  const float* smoothed = channelSpectrum.smoothedMagnitude.data();
  float* peakiness = channelSpectrum.peakiness.data();
  const int* starts = channelSpectrum.regionStarts.data();
  const int* ends = channelSpectrum.regionEnds.data();
  const int count = channelSpectrum.peakCount;
  if (!measured) {
    // No smoothed magnitudes (they stay 0): every region, and the regions
    // touch, has the peakiness of an unmeasured one.
    std::fill(peakiness + starts[0], peakiness + ends[count - 1], kUnmeasuredPeakiness);
    return;
  }
  for (int k = 0; k < count; ++k) {
    const int start = starts[k];
    const int end = ends[k];
    float low = smoothed[start];
    float high = low;
    for (int bin = start + 1; bin <= end; ++bin) {
      low = smoothed[bin] < low ? smoothed[bin] : low;
      high = high < smoothed[bin] ? smoothed[bin] : high;
    }
    const float value = low > 0.0f ? high / low : kUnmeasuredPeakiness;
    for (int bin = start; bin < end; ++bin)
      peakiness[bin] = value;
  }
}

}  // namespace vmOskel_v1_2
