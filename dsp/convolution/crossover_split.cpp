// The splitting of one block, written once for every output arrangement.
#include <algorithm>
#include <cassert>
#include <cstdint>

#include "dsp/convolution/crossover.h"
#include "foundation/kit/vector_ops.h"

namespace DSP {
namespace {

// Half-open ranges, so buffers that merely touch do not overlap. The addresses are compared as
// integers because ordering pointers into different arrays has no specified result.
bool RangesOverlap(const float* a, const float* b, int n, int bLength) {
  const auto start = [](const float* p) { return reinterpret_cast<std::uintptr_t>(p); };
  return start(a) < start(b + bLength) && start(b) < start(a + n);
}

}  // namespace

template <class BandStart>
bool Crossover::OutputsOverlapInput(float* const* in, int n, const BandStart& bandStart) const {
  // Each output is tested against the inputs of all channels, since a band of channel 0 may land
  // on the input of channel 1.
  for (int ch = 0; ch < GetChannels(); ++ch) {
    for (int b = 0; b < bandCount_; ++b) {
      for (int source = 0; source < GetChannels(); ++source) {
        if (RangesOverlap(in[source], bandStart(b, ch), n, n)) return true;
      }
    }
  }
  return false;
}

template <class BandStart>
void Crossover::Split(float* const* in, int n, const BandStart& bandStart) {
  if (n <= 0) return;
  const int channels = GetChannels();
  if (bandCount_ < 2 || bandConvolver_ == nullptr) {
    for (int ch = 0; ch < channels; ++ch) {
      float* band = bandStart(0, ch);
      // Move rather than Copy, because the output may partly overlap the input it comes from.
      if (band != in[ch]) IPP::Move_Float(n, in[ch], band);
    }
    return;
  }
  // Growing comes before the appends, which need room for n frames, and before any pointer into
  // these buffers is taken.
  if (n > GetMaxBlockLength()) SetMaxBlockLength(n);

  // Bands written over the input would overwrite what the filters still read.
  const bool copyInput = OutputsOverlapInput(in, n, bandStart);
  if (copyInput) inputCopy_.Append(in, n, 0);
  float* const* source = copyInput ? inputCopy_.Channels() : in;
  // Must happen before the convolver writes, as in-place bands would otherwise replace the input
  // that the last band is made from.
  delayLine_.Append(in, n, 0);

  const int last = bandCount_ - 1;
  for (int b = 0; b < last; ++b) {
    // With 2 channels, band 1 starts at entry 2 of the shared pointer table.
    float** rows = outputPointers_.data() + static_cast<std::size_t>(b * channels);
    for (int ch = 0; ch < channels; ++ch) {
      rows[ch] = bandStart(b, ch);
    }
    bandOutputs_[static_cast<std::size_t>(b)] = rows;
  }
  float* const* const inputs[1] = {source};
  bandConvolver_->Convolve(n, inputs, bandOutputs_.data());
  // The last band is what the others leave of the delayed input.
  for (int ch = 0; ch < channels; ++ch) {
    float* complement = bandStart(last, ch);
    // The sum of the other bands is gathered in the last band's own output, negated, and the
    // delayed input added, so no scratch buffer is needed. For a delayed sample of 1.0 and bands
    // of 0.25 and 0.5, the output goes 0.75, -0.75, 0.25.
    if (last == 1) {
      IPP::Copy_Float(n, bandStart(0, ch), complement);
    } else {
      IPP::Add_Float(n, bandStart(0, ch), bandStart(1, ch), complement);
      for (int b = 2; b < last; ++b) {
        IPP::AddInPlace_Float(n, bandStart(b, ch), complement);
      }
    }
    IPP::MulConstInPlace_Float(n, complement, -1.0f);
    IPP::AddInPlace_Float(n, delayLine_.Channel(ch), complement);
  }

  if (copyInput) inputCopy_.Advance(n);
  // Advancing comes last, since the loop above still reads the delayed block at its present
  // position.
  delayLine_.Advance(n);
}

void Crossover::Process(float** in, int n, float** out) {
  float** target = out != nullptr ? out : in;
  // Bands are packed at a stride of the actual n, not of the maximum block length: with n = 256,
  // band 2 starts at 512.
  Split(in, n, [&](int band, int ch) { return target[ch] + band * n; });
}

void Crossover::ProcessToChannelBands(float** in, int n, float*** out, int offset) {
  Split(in, n, [&](int band, int ch) { return out[ch][band] + offset; });
}

void Crossover::ProcessToBandChannels(float** in, int n, float*** out, int offset) {
  Split(in, n, [&](int band, int ch) { return out[band][ch] + offset; });
}

void Crossover::ProcessToFlatBands(float** in, int n, float** out, int offset) {
  const int channels = GetChannels();
  Split(in, n, [&](int band, int ch) { return out[band * channels + ch] + offset; });
}

void Crossover::ProcessToBandTails(float** in, int n, DataTail* out, int offset) {
  Split(in, n, [&](int band, int ch) { return out[band].Channel(ch) + offset; });
}

// Feeds whole blocks through Process, continuing with zeros after the input ends, and copies out
// the part of each block that lies inside the wanted range.
void Crossover::ProcessOffline(float** in, int count, DataTail* bandOut) {
  const int block = GetMaxBlockLength();
  const int channels = GetChannels();
  assert(block >= 1 && count >= 0);
  if (block < 1 || count <= 0) return;
  const int bands = bandCount_;
  const int latency = GetLatency();
  DataTail blockIn(channels, block);
  DataTail blockOut(channels, bands * block);
  // Enough blocks to bring out count + latency frames.
  const int blocks = (block + latency + count - 1) / block;
  for (int i = 0; i < blocks; ++i) {
    const int start = i * block;
    const int available = std::clamp(count - start, 0, block);
    for (int ch = 0; ch < channels; ++ch) {
      IPP::Copy_Float(available, in[ch] + start, blockIn.Channel(ch));
      // The zeros push the end of the signal out of the filters and the delay line; in the
      // example, block 1 has 488 input frames and block 2 none.
      IPP::Zero_Float(block - available, blockIn.Channel(ch) + available);
    }
    Process(blockIn.ChannelPointers(0), block, blockOut.ChannelPointers(0));
    // Frame k of this block is stream position start + k; keep the positions
    // latency <= p < count + latency as band samples p - latency.
    const int first = std::max(latency - start, 0);
    // In the example, block 0 yields only frame 511, as sample 0; block 1 yields 512 frames from
    // sample 1, and block 2 the last 487 from sample 513, 1000 in all.
    const int end = std::min(count + latency - start, block);
    // A block that lies wholly within the latency yields nothing, such as the first one with
    // blocks of 256 and latency 511.
    if (end <= first) continue;
    for (int b = 0; b < bands; ++b) {
      for (int ch = 0; ch < channels; ++ch) {
        IPP::Copy_Float(end - first, blockOut.Channel(ch) + b * block + first,
                        bandOut[b].Channel(ch) + start + first - latency);
      }
    }
  }
}

}  // namespace DSP
