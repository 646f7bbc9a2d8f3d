/*
 * Runs stretches of one ring through the formant stage and queues the results in a second ring for
 * a reader. Init sizes the buffers and so comes first; Start picks the first frame and zeroes the
 * counts; repeated Feed calls then advance them until input or room runs out. Source passes on the
 * origin with the ring, which ties its first frame to a synthesis position.
 */
#include "engine/time_domain/formant_route.h"

#include <algorithm>

namespace vmOskel_v1_2 {
namespace {

// The stage starts this many of its frames before the first frame read.
constexpr unsigned kLeadInFrames = 2;

}  // namespace

void FormantRoute::Init(unsigned channelCount, float sampleRate, unsigned pieceFrames,
                        unsigned ringFrames) {
  channels = channelCount;
  formant.Init(channels, sampleRate, pieceFrames);
  piece.Resize(static_cast<int>(channels), 0, static_cast<int>(pieceFrames + formant.Hop()), 0,
               true);
  output.Resize(static_cast<int>(channels), 0, static_cast<int>(ringFrames), 0, true);
}

void FormantRoute::Start(double readPosition) {
  const double leadIn = static_cast<double>(kLeadInFrames) * formant.FrameLength();
  // With 2048-frame frames, reading at 10000.7 gives 5904; near the beginning it stays 0, as a
  // negative difference must not reach the unsigned cast.
  origin = readPosition > leadIn ? static_cast<std::uint64_t>(readPosition - leadIn) : 0;
  framesIn = origin;
  framesOut = 0;
  formant.Restart();
  output.SetWritePos(0);
}

void FormantRoute::Feed(DSP::DataTail& synthesisRing, std::uint64_t committed,
                        double readPosition) {
  const std::uint64_t ringLength = static_cast<std::uint64_t>(synthesisRing.Capacity());
  const unsigned pieceLength = static_cast<unsigned>(piece.Capacity()) - formant.Hop();
  const std::uint64_t outputLength = static_cast<std::uint64_t>(output.Capacity());
  while (framesIn < committed) {
    // The stage may hand out a hop more than it takes; the output ring must
    // keep what the reader has not reached.
    const std::uint64_t unread =
        Available() -
        std::min<std::uint64_t>(Available(), static_cast<std::uint64_t>(readPosition));
    // Tests for a full piece even when fewer frames remain. Returning leaves framesIn untouched,
    // so the next call resumes there.
    if (unread + pieceLength + formant.Hop() > outputLength) return;

    const unsigned frames =
        static_cast<unsigned>(std::min<std::uint64_t>(committed - framesIn, pieceLength));
    // In a ring of 1000, 100 frames from 2950 start at slot 950: 50 fit before the end, 50
    // continue at slot 0.
    const unsigned start = static_cast<unsigned>(framesIn % ringLength);
    const unsigned beforeEnd =
        static_cast<unsigned>(std::min<std::uint64_t>(frames, ringLength - start));
    unsigned produced = 0;
    float** pieceChannels = piece.ChannelPointers(0);
    if (beforeEnd == frames) {
      formant.Process(synthesisRing.ChannelPointers(0), frames, start, pieceChannels, 0, &produced);
    } else {
      // The stretch wraps the ring: gather it first and warp it in place.
      for (unsigned c = 0; c < channels; ++c) {
        const float* from = synthesisRing.Channel(static_cast<int>(c));
        float* to = piece.Channel(static_cast<int>(c));
        std::copy(from + start, from + start + beforeEnd, to);
        std::copy(from, from + (frames - beforeEnd), to + beforeEnd);
      }
      formant.Process(pieceChannels, frames, 0, pieceChannels, 0, &produced);
    }
    if (produced > 0) output.AppendCircular(pieceChannels, produced, 0);
    // The two counts advance separately because the stage holds back its latency, so early pieces
    // may produce nothing.
    framesIn += frames;
    framesOut += produced;
  }
}

SynthesisSource FormantRoute::Source() {
  return SynthesisSource{output.ChannelPointers(0), channels,
                         static_cast<unsigned>(output.Capacity()), origin};
}

}  // namespace vmOskel_v1_2
