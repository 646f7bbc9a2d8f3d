// What the harmonic alignment of a hop reads about the signal: the pitch
// period and how steady it is, how voiced the sound is, and how impulsive
// each band is on two time scales (the micro-transience measure per channel
// and band, the Bark-band transience of the first channel mapped onto the
// bins). The two measures run on their own hop grids slightly ahead of the
// analysis position. Init allocates; Update allocates nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/analysis/transience.h"
#include "foundation/buffers/data_tail.h"
#include "vocoder/hop/hop_geometry.h"
#include "vocoder/micro_transience.h"
#include "vocoder/running_max.h"

namespace vmOskel_v1_2 {

class BandInput;
class PitchStreaming;

struct HopCueValues {
  float period = 0.0f;     // samples
  float stability = 0.0f;  // 0 (no steady pitch) to 1
};

class HopCues {
 public:
  // The period assumed where no pitch is tracked.
  static constexpr float kDefaultPeriod = 200.0f;

  void Init(int channels, const HopGeometry& geometry);
  // The micro-transience measure starts again (at every change of ratio).
  void Restart() { microTransience.Reset(); }

  // analyse: the hop's alignment will run (modes below 10 with alignment on);
  // otherwise there is no period and the measures only keep their positions
  // up to date. lastHa: the previous hop's input advance (0 before the first).
  HopCueValues Update(const BandInput& input, const PitchStreaming* tracker, std::int64_t inPos,
                      int lastHa, bool analyse);

  float Voicing() const { return voicing; }
  // The five micro-transience band values of a channel.
  const float* BandTransientness(int channel) const { return bandTransientness.Channel(channel); }
  // The held Bark-band transience at every bin of the transform.
  const float* BinTransient() const { return binTransient.data(); }

 private:
  float TrackPeriod(const PitchStreaming* tracker, std::int64_t inPos, bool analyse,
                    float* strength) const;
  float Stability(float period);
  void RunMicroTransience(const BandInput& input, std::int64_t inPos, bool analyse);
  void RunTransience(const BandInput& input, std::int64_t inPos, bool analyse);
  // Moves a measure's position past input that the rings no longer hold.
  std::int64_t KeepInRings(const BandInput& input, std::int64_t position, int hop) const;

  unsigned sampleRate = 0;
  int channels = 0;
  int halfFrame = 0;
  float voicing = 0.0f;
  std::vector<float> periodHistory;  // recent periods, oldest first

  MicroTransience microTransience;
  std::int64_t microPos = 0;
  DSP::DataTail bandTransientness;  // per channel five bands, averaged over a hop
  DSP::DataTail microHopOutput;     // per channel five bands of one measure hop

  DSP::Transience transience;
  std::int64_t transiencePos = 0;
  std::vector<RunningMax<float>> runningMax;  // one per Bark band: the peak hold
  std::vector<float> transienceBands;
  std::vector<float> transienceHeld;
  std::vector<float> binTransient;

  DSP::DataTail frameBuffer;  // per channel the band sum of one measure hop
};

}  // namespace vmOskel_v1_2
