// Formant correction: a vowel's spectral envelope stays where the formant
// shift puts it while the pitch moves.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/vocoder/vocoder_signals.h"

namespace oskel_test {
namespace {

// Vowel and HarmonicEnvelope have to agree on this pitch, because the envelope is read at its
// multiples. At 44100 Hz one period is 315 frames.
constexpr double kF0 = 140.0;

// A pulse train through three formant resonators.
std::vector<float> Vowel(size_t frames) {
  std::vector<double> signal(frames, 0.0);
  const double period = kRate / kF0;
  for (double t = 0.0; t < static_cast<double>(frames); t += period) {
    signal[static_cast<size_t>(t)] = 1.0;
  }
  const double formants[][2] = {{700.0, 80.0}, {1150.0, 90.0}, {2600.0, 120.0}};
  for (const auto& [hz, bandwidth] : formants) {
    // A two-pole resonator: the pole radius sets the bandwidth and the pole angle the centre
    // frequency. For 80 Hz at 44100 Hz the radius is exp(-0.0057), about 0.9943; it stays below 1,
    // so the filter rings out.
    const double radius = std::exp(-std::numbers::pi * bandwidth / kRate);
    const double a1 = -2.0 * radius * std::cos(2.0 * std::numbers::pi * hz / kRate);
    const double a2 = radius * radius;
    double y1 = 0.0, y2 = 0.0;
    // Filtering in place puts the resonators in series: each formant works on the output of the
    // one before, with its own state starting from zero.
    for (double& x : signal) {
      const double y = x - a1 * y1 - a2 * y2;
      y2 = y1;
      y1 = y;
      x = y;
    }
  }
  // The pulse at frame 0 passes each filter unchanged, so the peak is above zero for any non-empty
  // signal and the division below is defined.
  double peak = 0.0;
  for (const double x : signal)
    peak = std::max(peak, std::fabs(x));
  std::vector<float> samples(frames);
  for (size_t i = 0; i < frames; ++i)
    samples[i] = static_cast<float>(0.5 * signal[i] / peak);
  return samples;
}

// The log power of each harmonic of f0 up to 5 kHz over a Hann-windowed second.
std::vector<std::pair<double, double>> HarmonicEnvelope(const std::vector<float>& samples,
                                                        size_t from, double f0) {
  // The caller must leave this many frames after `from`; nothing here checks it.
  const size_t length = 44100;
  std::vector<std::pair<double, double>> envelope;
  // Measuring only at multiples of f0 keeps the gaps between harmonics out of the envelope, so f0
  // must be the pitch the samples really have. At 140 Hz this gives 35 points, the last at 4900
  // Hz.
  for (double hz = f0; hz < 5000.0; hz += f0) {
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < length; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / length);
      const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate;
      re += w * samples[from + i] * std::cos(phase);
      im += w * samples[from + i] * std::sin(phase);
    }
    // With log2 frequency a shift in semitones becomes a plain offset along the axis. The tiny
    // constant keeps the logarithm finite for a silent harmonic.
    envelope.emplace_back(std::log2(hz), std::log(re * re + im * im + 1e-30));
  }
  return envelope;
}

// The envelope between harmonics, linear in log frequency.
double EnvelopeAt(const std::vector<std::pair<double, double>>& envelope, double octave) {
  for (size_t k = 1; k < envelope.size(); ++k) {
    // Below the first point, the line through the first two is extended; above the last, its value
    // is held.
    if (envelope[k].first >= octave) {
      const double t =
          (octave - envelope[k - 1].first) / (envelope[k].first - envelope[k - 1].first);
      return envelope[k - 1].second + t * (envelope[k].second - envelope[k - 1].second);
    }
  }
  return envelope.back().second;
}

// The shift in semitones that best lays the output's envelope over the
// input's between 400 Hz and 3.5 kHz, levels aside.
double EnvelopeShift(const std::vector<std::pair<double, double>>& input,
                     const std::vector<std::pair<double, double>>& output) {
  double best = 0.0;
  double bestError = 1e300;
  // A positive shift means the output's envelope lies higher: a formant moved from 700 to 882 Hz
  // matches at +4. The grid limits the answer to steps of 0.05 semitones.
  for (double shift = -8.0; shift <= 8.0; shift += 0.05) {
    std::vector<double> differences;
    for (double octave = std::log2(400.0); octave < std::log2(3500.0); octave += 0.01) {
      differences.push_back(EnvelopeAt(output, octave + shift / 12.0) - EnvelopeAt(input, octave));
    }
    // A gain change adds the same amount to every log difference, so removing the mean leaves only
    // the mismatch in shape.
    double mean = 0.0;
    for (const double d : differences)
      mean += d;
    mean /= static_cast<double>(differences.size());
    double error = 0.0;
    for (const double d : differences)
      error += (d - mean) * (d - mean);
    if (error < bestError) {
      bestError = error;
      best = shift;
    }
  }
  return best;
}

TEST(VocoderFormants, EnvelopeStaysWhereTheFormantShiftPutsIt) {
  const size_t frames = 3 * 44100;
  const std::vector<float> vowel = Vowel(frames);
  // The middle second of three, away from the stream's start and end.
  const auto inputEnvelope = HarmonicEnvelope(vowel, frames / 3, kF0);
  struct Case {
    double semitones;
    float formantShift;
    bool correction;
    double expected;  // where the envelope goes, semitones
  };
  // With correction the envelope follows the formant shift alone, whatever the pitch does. The
  // last case has none, so the pitch shift carries the envelope along by 4 semitones.
  const Case cases[] = {
      {4.0, 0.0f, true, 0.0},   {-4.0, 0.0f, true, 0.0}, {0.0, 4.0f, true, 4.0},
      {0.0, -4.0f, true, -4.0}, {4.0, 4.0f, true, 4.0},  {4.0, 0.0f, false, 4.0},
  };
  for (const unsigned quality : {1u, 10u}) {
    for (const Case& c : cases) {
      VocoderSettings settings;
      settings.quality = quality;
      settings.semitones = c.semitones;
      settings.formantCorrection = c.correction;
      settings.formantShift = c.formantShift;
      const std::vector<float> out = RunVocoder(Audio{vowel}, settings)[0];
      // The output's harmonics sit at the shifted pitch: 4 semitones up, 140 Hz becomes about
      // 176.4 Hz.
      const double f0 = kF0 * std::exp2(c.semitones / 12.0);
      const double shift = EnvelopeShift(inputEnvelope, HarmonicEnvelope(out, frames / 3, f0));
      EXPECT_NEAR(shift, c.expected, 1.5)
          << "quality " << quality << ", " << c.semitones << " semitones, formants "
          << c.formantShift << (c.correction ? "" : ", no correction");
    }
  }
}

// A scheduled pitch change moves the envelope no more than an immediate one.
TEST(VocoderFormants, ScheduledPitchChangesAreCorrectedToo) {
  const size_t frames = 4 * 44100;
  const std::vector<float> vowel = Vowel(frames);
  const auto inputEnvelope = HarmonicEnvelope(vowel, frames / 2, kF0);
  const double f0 = kF0 * std::exp2(7.0 / 12.0);
  for (const unsigned quality : {1u, 10u}) {
    VocoderSettings settings;
    settings.quality = quality;
    settings.formantCorrection = true;
    settings.semitones = 7.0;
    const std::vector<float> immediate = RunVocoder(Audio{vowel}, settings)[0];
    // The stream now starts unshifted, so the scheduled change alone must bring it to the pitch f0
    // stands for.
    settings.semitones = 0.0;
    const std::vector<float> scheduled =
        RunVocoder(Audio{vowel}, settings, [](OskelEngine& engine, ProcessingInfo* stream) {
          engine.SchedulePitchShift(stream, 44100, 7.0);
        })[0];
    // The second after the change has settled.
    const double expected =
        EnvelopeShift(inputEnvelope, HarmonicEnvelope(immediate, frames / 2, f0));
    // Checks the reference first: an envelope dragged along by the pitch would give about 7 here.
    EXPECT_NEAR(expected, 0.0, 1.5) << "quality " << quality;
    EXPECT_NEAR(EnvelopeShift(inputEnvelope, HarmonicEnvelope(scheduled, frames / 2, f0)), expected,
                1.0)
        << "quality " << quality;
  }
}

}  // namespace
}  // namespace oskel_test
