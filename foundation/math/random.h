#pragma once

#include <cstdint>
#include <ctime>

#include "foundation/math/optional.h"

namespace Util {

// The engine's pseudo-random source: a linear congruential generator on a
// 32-bit state (multiplier 214013, increment 2531011) that yields 15-bit
// draws. Reseeding with the same value replays the same sequence, which is
// what keeps a stream's output reproducible; an unset seed takes the clock.
class Random {
 public:
  explicit Random(const Optional<int>& seed = {}) { Reseed(seed); }

  void Reseed(const Optional<int>& seed) {
    seed_ = seed.IsSet() ? seed.Value() : ClockSeed();
    state_ = static_cast<std::uint32_t>(seed_);
  }

  // Bits 16 to 30 of the advanced state: 0 .. 32767.
  int Next() {
    state_ = state_ * kMultiplier + kIncrement;
    return DrawOf(state_);
  }

  // A draw scaled into [0, 1]; the largest draw gives exactly 1.
  float NextUnit() { return static_cast<float>(Next()) * kUnitScale; }

  int Seed() const { return seed_; }

  static constexpr int kMaxDraw = 0x7fff;

  // What a number of draws does to the state, state * multiplier + increment
  // (mod 2^32), for code that computes many draws at once: the draw n calls
  // of Next ahead is DrawOf(JumpOf(n)(State())).
  struct Jump {
    std::uint32_t multiplier = 1;
    std::uint32_t increment = 0;
    constexpr std::uint32_t operator()(std::uint32_t state) const {
      return state * multiplier + increment;
    }
  };
  static constexpr Jump JumpOf(std::uint64_t count) {
    Jump total;
    Jump step{kMultiplier, kIncrement};
    for (; count != 0; count >>= 1) {
      if ((count & 1) != 0) total = {step.multiplier * total.multiplier, step(total.increment)};
      step = {step.multiplier * step.multiplier, step(step.increment)};
    }
    return total;
  }
  static constexpr int DrawOf(std::uint32_t state) {
    return static_cast<int>((state >> 16) & static_cast<std::uint32_t>(kMaxDraw));
  }
  std::uint32_t State() const { return state_; }
  // As `count` calls of Next.
  void Skip(std::uint64_t count) { state_ = JumpOf(count)(state_); }

 private:
  static constexpr std::uint32_t kMultiplier = 214013u;
  static constexpr std::uint32_t kIncrement = 2531011u;
  static constexpr float kUnitScale = 1.0f / static_cast<float>(kMaxDraw);

  // Calendar seconds, truncated to 32 bits.
  static int ClockSeed() {
    return static_cast<int>(static_cast<std::uint32_t>(std::time(nullptr)));
  }

  int seed_ = 0;
  std::uint32_t state_ = 0;
};

}  // namespace Util
