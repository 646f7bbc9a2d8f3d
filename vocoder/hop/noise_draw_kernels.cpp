// The noise randomisation's draws, compiled once for every instruction set
// that Highway targets. Each lane follows the generator from its own place in
// the sequence: a lane's state jumps by a whole vector of bins at a time.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "vocoder/hop/noise_draw_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

#include "foundation/math/random.h"
#include "vocoder/hop/noise_draw_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace vmOskel_v1_2::noise_draw_kernels::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using Util::Random;

// The draws of every lane's state, as DrawOf gives them.
template <class D, class V>
HWY_INLINE V Draws(D d, V state) {
  return hn::And(hn::ShiftRight<16>(state),
                 hn::Set(d, static_cast<std::uint32_t>(Random::kMaxDraw)));
}

void DrawDifferencesKernel(std::uint32_t state, int channels, std::size_t count, std::size_t offset,
                           float* const* rows) {
  const hn::ScalableTag<std::uint32_t> du;
  const hn::RebindToSigned<decltype(du)> di;
  const hn::RebindToFloat<decltype(du)> df;
  const std::size_t lanes = hn::Lanes(du);
  const std::uint64_t perBin = 2 * static_cast<std::uint64_t>(channels);
  const Random::Jump next = Random::JumpOf(1);
  const Random::Jump vector = Random::JumpOf(perBin * lanes);
  for (int c = 0; c < channels; ++c) {
    float* row = rows[c] + offset;
    // The state of each bin's first draw for this channel.
    const auto firstDraw = [&](std::size_t bin) {
      return Random::JumpOf(perBin * bin + 2 * static_cast<std::uint64_t>(c) + 1)(state);
    };
    HWY_ALIGN std::uint32_t starts[hn::MaxLanes(du)];
    for (std::size_t j = 0; j < lanes; ++j)
      starts[j] = firstDraw(j);
    auto first = hn::Load(du, starts);
    auto second =
        hn::Add(hn::Mul(first, hn::Set(du, next.multiplier)), hn::Set(du, next.increment));
    std::size_t i = 0;
    for (; i + lanes <= count; i += lanes) {
      const auto difference =
          hn::Sub(hn::BitCast(di, Draws(du, first)), hn::BitCast(di, Draws(du, second)));
      hn::StoreU(hn::ConvertTo(df, difference), df, row + i);
      first =
          hn::Add(hn::Mul(first, hn::Set(du, vector.multiplier)), hn::Set(du, vector.increment));
      second =
          hn::Add(hn::Mul(second, hn::Set(du, vector.multiplier)), hn::Set(du, vector.increment));
    }
    for (; i < count; ++i) {
      const std::uint32_t at = firstDraw(i);
      row[i] = static_cast<float>(Random::DrawOf(at) - Random::DrawOf(next(at)));
    }
  }
}

}  // namespace vmOskel_v1_2::noise_draw_kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vmOskel_v1_2::noise_draw_kernels {

HWY_EXPORT(DrawDifferencesKernel);

void DrawDifferences(std::uint32_t state, int channels, std::size_t count, std::size_t offset,
                     float* const* rows) {
  HWY_DYNAMIC_DISPATCH(DrawDifferencesKernel)(state, channels, count, offset, rows);
}

}  // namespace vmOskel_v1_2::noise_draw_kernels
#endif  // HWY_ONCE
