#pragma once

#include <vector>

#include "foundation/buffers/data_tail.h"

// Helpers shared by the history-buffer tests: a distinct value for every
// sample of a stream, source blocks with a leading offset, and the contents of
// a buffer as plain vectors.
namespace DSP::testing {

// Sample k (counted from 0) of channel ch of the test stream; never 0, so a
// zero shows where nothing was written.
template <class S>
S StreamSample(int ch, long k) {
  return static_cast<S>((ch + 1) * 100000 + k + 1);
}

// One block of the test stream per channel, stream samples first .. first + n - 1,
// stored behind `offset` junk samples so that the source offset is exercised.
template <class S>
struct SourceBlock {
  SourceBlock(int channels, long first, int n, int offset) : rows(channels) {
    for (int ch = 0; ch < channels; ++ch) {
      rows[ch].assign(offset, static_cast<S>(-7));
      for (int i = 0; i < n; ++i)
        rows[ch].push_back(StreamSample<S>(ch, first + i));
      pointers.push_back(rows[ch].data());
    }
  }
  std::vector<std::vector<S>> rows;
  std::vector<S*> pointers;
};

// Positions [0, count) of channel ch.
template <class Buffer>
std::vector<typename Buffer::Sample> Row(const Buffer& buffer, int ch, int count) {
  const auto* data = buffer.Channel(ch);
  return std::vector<typename Buffer::Sample>(data, data + count);
}

// Writes position + 1 (+ 1000 per channel) into every sample of the buffer and
// marks `valid` of them valid.
template <class Buffer>
void NumberPositions(Buffer& buffer, int valid) {
  for (int ch = 0; ch < buffer.GetChannelCount(); ++ch) {
    for (int i = 0; i < buffer.GetTotalLength(); ++i) {
      buffer.Channel(ch)[i] = static_cast<typename Buffer::Sample>(1000 * ch + i + 1);
    }
  }
  buffer.SetWritePos(valid);
}

template <class S>
std::vector<S> Positions(int ch, int first, int count) {
  std::vector<S> values;
  values.reserve(count);
  for (int i = 0; i < count; ++i)
    values.push_back(static_cast<S>(1000 * ch + first + i + 1));
  return values;
}

}  // namespace DSP::testing
