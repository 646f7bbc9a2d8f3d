#pragma once

#include <cstddef>

// Vector arithmetic of the transience detector, run on the best instruction
// set of the processor.
namespace DSP::transience {

// The most bands one output value is interpolated from.
inline constexpr int kMaxTerms = 4;

// out[i] = the sum over k < terms, in order from 0 and from a start of 0, of
// weights[k][i] * bands[k], each product rounded before it is added (no
// fused multiply-add), for i < count: a run of output bins that take the
// same bands with weights of their own.
void AddWeightedBands(std::size_t count, const float* const* weights, int terms, const float* bands,
                      float* out);

// The change of each bin's power between two spans of three frames. For
// k < count: power[k] = re^2 + im^2 of bin k of the interleaved spectrum
// (each square rounded, no fused multiply-add); now = (later[0][k] +
// later[1][k]) + later[2][k] and before likewise from earlier, read after
// power[k] is written (a later row may be `power` itself). With A = now +
// guard and B = before + guard, scores[k] = S(A / B) when now >= before and
// S(B / A) * fallWeight otherwise, where S(r) = 0 for r <= 1, 1 for r >=
// fullRatio and (r - 1) / (fullRatio - 1) between.
struct BinScoring {
  float guard = 0;
  float fullRatio = 1;
  float fallWeight = 1;
};
void ScoreBins(std::size_t count, const float* spectrum, float* power, const float* const* later,
               const float* const* earlier, const BinScoring& scoring, float* scores);

}  // namespace DSP::transience
