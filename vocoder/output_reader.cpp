#include "vocoder/output_reader.h"

#include <algorithm>
#include <cmath>

#include "engine/stream/numeric.h"
#include "engine/stream/stream_constants.h"

namespace vmOskel_v1_2 {

void OutputReader::Init(double pitchRatio) {
  readPosition = 0.0;
  framesWritten = 0;
  step = pitchRatio;
}

OutputReader::Result OutputReader::Read(const Resampler& resampler, DSP::DataTail& ring,
                                        std::int64_t framesFinished,
                                        PositionQueue<double>& pitchChanges, std::int64_t endFrame,
                                        float* const* out, unsigned outOffset, unsigned capacity) {
  Result result;
  if (framesFinished < static_cast<std::int64_t>(kResamplerHoldback)) return result;
  const std::int64_t limit = framesFinished - kResamplerHoldback;
  const auto ringLength = static_cast<unsigned>(ring.Capacity());
  for (;;) {
    const bool switchDue = !pitchChanges.Empty() && pitchChanges.Front().position < limit;
    const std::int64_t segmentEnd = switchDue ? pitchChanges.Front().position : limit;
    std::int64_t target = RoundToInt64((static_cast<double>(segmentEnd) - readPosition) / step +
                                       static_cast<double>(framesWritten));
    if (target > endFrame) {
      target = endFrame;
      result.reachedEnd = true;
    }
    if (target > framesWritten) {
      const unsigned room = capacity - result.produced;
      const std::int64_t wanted = target - framesWritten;
      const unsigned count = wanted > room ? room : static_cast<unsigned>(wanted);
      const double whole = std::trunc(readPosition);
      const double ringPosition =
          readPosition - std::trunc(whole / ringLength) * static_cast<double>(ringLength);
      resampler.Process(ring.Channels(), ring.GetChannelCount(), ringLength, ringPosition, out,
                        static_cast<int>(outOffset + result.produced), count, step,
                        static_cast<float>(step), true);
      readPosition += count * step;
      framesWritten += count;
      result.produced += count;
      if (count < wanted) {
        result.complete = false;
        result.reachedEnd = false;  // the end is reached once all before it is delivered
        return result;
      }
    }
    if (result.reachedEnd || !switchDue) return result;
    step = pitchChanges.Front().value;
    pitchChanges.PopFront();
  }
}

void OutputReader::SkipOverwritten(std::int64_t synthesisEnd, int ringCapacity, int margin,
                                   PositionQueue<double>& pitchChanges) {
  const double oldest = static_cast<double>(synthesisEnd - ringCapacity + margin);
  while (readPosition < oldest) {
    const bool switchDue =
        !pitchChanges.Empty() && static_cast<double>(pitchChanges.Front().position) < oldest;
    const double segmentEnd =
        switchDue ? static_cast<double>(pitchChanges.Front().position) : oldest;
    const double frames = std::max(0.0, std::ceil((segmentEnd - readPosition) / step));
    readPosition += frames * step;
    framesWritten += static_cast<std::int64_t>(frames);
    if (!switchDue) return;
    step = pitchChanges.Front().value;
    pitchChanges.PopFront();
  }
}

}  // namespace vmOskel_v1_2
