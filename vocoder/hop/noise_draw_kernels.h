// The random draws of the noise randomisation, many bins at a time, run on
// the best instruction set of the processor. The draws are the same, bit for
// bit, as drawing them one after another.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vmOskel_v1_2::noise_draw_kernels {

// Bin by bin and, within a bin, channel by channel, two draws of the
// generator whose state is `state`: with first and second the draws
// 2 (i channels + c) + 1 and + 2 ahead of that state,
//   rows[c][offset + i] = (float)(first - second)   for i < count, c < channels.
// The caller moves its generator on by 2 channels count draws.
void DrawDifferences(std::uint32_t state, int channels, std::size_t count, std::size_t offset,
                     float* const* rows);

}  // namespace vmOskel_v1_2::noise_draw_kernels
