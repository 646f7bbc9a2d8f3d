/*
 * Builds one mono analysis frame from a ring or a plain history, then brings its level into range.
 * GatherFrame turns the centre into a start index and passes it to the reader for that kind of
 * source; the first channel overwrites the frame and the second adds to it, so old contents need
 * no clearing. LimitFrameLevel then works in place on the gathered samples.
 */
#include "engine/analysis/pitch/frame_source.h"

#include <algorithm>
#include <cmath>

#include "engine/analysis/pitch/pitch_kernels.h"
#include "foundation/kit/vector_ops.h"

namespace vmOskel_v1_2 {
namespace {

// Writes or adds `count` samples of src into dst.
void MixRun(const float* src, int count, float* dst, bool add) {
  if (add) {
    IPP::AddInPlace_Float(count, src, dst);
  } else {
    IPP::Copy_Float(count, src, dst);
  }
}

// Writes or adds `count` copies of value into dst.
void MixConstant(float value, int count, float* dst, bool add) {
  if (add) {
    for (int i = 0; i < count; ++i)
      dst[i] += value;
  } else {
    IPP::Set_Float(count, dst, value);
  }
}

void MixFromRing(const float* ring, std::int64_t length, std::int64_t first, std::span<float> frame,
                 bool add) {
  std::int64_t index = first % length;
  // The remainder keeps the sign of first: with length 10, first -3 becomes index 7, so three
  // samples run to the ring's end and the next run starts at 0.
  if (index < 0) index += length;
  const std::int64_t n = std::ssize(frame);
  for (std::int64_t done = 0; done < n;) {
    const std::int64_t run = std::min(length - index, n - done);
    MixRun(ring + index, static_cast<int>(run), frame.data() + done, add);
    done += run;
    index = 0;
  }
}

void MixFromHistory(const float* history, std::int64_t length, std::int64_t first,
                    std::span<float> frame, bool add) {
  const std::int64_t n = std::ssize(frame);
  // Samples before the start repeat the first sample, those past the end the last.
  const std::int64_t before = std::clamp<std::int64_t>(-first, 0, n);
  // With 100 samples and a frame of 10, first -4 gives 4 repeats and 6 samples; first 95 gives 5
  // samples and 5 repeats.
  const std::int64_t inside =
      std::clamp<std::int64_t>(length - std::max<std::int64_t>(first, 0), 0, n - before);
  MixConstant(history[0], static_cast<int>(before), frame.data(), add);
  MixRun(history + std::max<std::int64_t>(first, 0), static_cast<int>(inside),
         frame.data() + before, add);
  MixConstant(history[length - 1], static_cast<int>(n - before - inside),
              frame.data() + before + inside, add);
}

}  // namespace

void GatherFrame(const FrameSource& source, std::int64_t centre, std::span<float> frame) {
  const unsigned mixed = std::min(source.channelCount, 2u);
  // Both readers need a sample: one divides by length, the other reads history[length - 1].
  if (mixed == 0 || source.length == 0 || source.channels == nullptr) {
    std::fill(frame.begin(), frame.end(), 0.0f);
    return;
  }
  const std::int64_t first = centre - static_cast<std::int64_t>(frame.size() / 2);
  const auto length = static_cast<std::int64_t>(source.length);
  for (unsigned ch = 0; ch < mixed; ++ch) {
    const bool add = ch > 0;
    if (source.wrap) {
      MixFromRing(source.channels[ch], length, first, frame, add);
    } else {
      MixFromHistory(source.channels[ch], length, first, frame, add);
    }
  }
}

float LimitFrameLevel(std::span<float> frame) {
  constexpr float kLevelLimit = 1099511627776.0f;  // 2^40
  // One cheap pass for the common case.
  const kernels::SamplePeak measured = kernels::MeasurePeak(frame.size(), frame.data());
  if (measured.finite && measured.peak <= kLevelLimit) return 1.0f;

  float peak = 0.0f;
  for (float& sample : frame) {
    if (!std::isfinite(sample)) sample = 0.0f;
    peak = std::max(peak, std::fabs(sample));
  }
  if (peak <= kLevelLimit) return 1.0f;
  int exponent = 0;
  // The ratio is above 1, so the scaled peak lands between half the limit and just below it: 3 *
  // 2^40 gives 0.75 * 2^2, hence a factor of 1/4.
  std::frexp(peak / kLevelLimit, &exponent);
  const float factor = std::ldexp(1.0f, -exponent);
  for (float& sample : frame)
    sample *= factor;
  return factor;
}

}  // namespace vmOskel_v1_2
