#include "engine/analysis/pitch/pitch_streaming.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

#include "engine/stream/numeric.h"

namespace vmOskel_v1_2 {
namespace {

// Cost of the step between two candidates of neighbouring frames: their
// distance in mel, weighed less across a spectral change, plus a penalty that
// grows as the two get weaker.
double StepCost(const PitchCandidate& from, const PitchCandidate& to, float onset) {
  constexpr double kSteadyDistanceWeight = 1.6;
  constexpr double kWeaknessCost = 48.0;
  constexpr double kStrengthFloor = 0.2;
  const double distance = std::abs(static_cast<double>(from.mel) - to.mel);
  return distance * (kSteadyDistanceWeight - onset) +
         kWeaknessCost / (static_cast<double>(to.strength) + from.strength + kStrengthFloor);
}

void ComputeStepCosts(const LatticeFrame& before, LatticeFrame& frame) {
  for (int i = 0; i < kCandidatesPerFrame; ++i) {
    for (int j = 0; j < kCandidatesPerFrame; ++j) {
      frame.stepCosts[i][j] = StepCost(before.candidates[i], frame.candidates[j], frame.onset);
    }
  }
}

// The cheapest candidate of a frame; the first of equal costs, and candidate 0
// when none is reachable.
int CheapestCandidate(const LatticeFrame& frame) {
  int best = 0;
  float bestCost = kUnreachable;
  for (int j = 0; j < kCandidatesPerFrame; ++j) {
    if (frame.costs[j].cost < bestCost) {
      bestCost = frame.costs[j].cost;
      best = j;
    }
  }
  return best;
}

// Subtracts the cheapest cost from all, so costs stay small as paths grow.
void NormaliseCosts(LatticeFrame& frame) {
  float lowest = kUnreachable;
  for (const PathCost& node : frame.costs)
    lowest = std::min(lowest, node.cost);
  for (PathCost& node : frame.costs)
    node.cost -= lowest;
}

}  // namespace

void PitchStreaming::Setup(unsigned channels, unsigned inputDelay, unsigned capacity,
                           Util::Optional<unsigned> hop) {
  const unsigned span = detector_.GetSpan();
  assert(detector_.GetSampleRate() > 0.0f && span >= 2);
  hop_ = hop.IsSet() ? hop.Value() : span / 32;
  assert(hop_ >= 1 && hop_ <= span);
  decisionDelay_ = inputDelay / hop_;
  const unsigned rows = capacity / hop_;
  assert(rows > decisionDelay_);
  strengthRows_ = static_cast<unsigned>(RoundDoubleToInt(0.1 * span / hop_));

  detector_.Reset();
  lattice_.Resize(rows);
  // The first frame is centred on the first input sample: the history starts
  // half full of silence.
  history_.Setup(channels, span, span / 2);
  hopCount_ = 0;
  spectralChange_.Setup(detector_.GetSampleRate(), detector_.GetRefineSize());
}

void PitchStreaming::Process(const float* const* in, unsigned n, unsigned offset) {
  unsigned consumed = 0;
  while (consumed < n) {
    const unsigned chunk = std::min(history_.Room(), n - consumed);
    history_.Append(in, chunk, offset + consumed);
    consumed += chunk;
    if (history_.Room() > 0) break;
    RunHop();
  }
}

void PitchStreaming::RunHop() {
  lattice_.Advance();
  const unsigned newest = lattice_.Rows() - 1;
  LatticeFrame& frame = lattice_[newest];
  // The whole span is held, and every frame the detector reads lies within
  // it, so reading it as a ring reads the same samples as a plain history.
  const FrameSource source = history_.Source();
  detector_.Analyze(source.channels, source.channelCount, source.length, nullptr, nullptr, 1,
                    nullptr, history_.RingIndex(history_.Span() / 2), hop_, source.wrap, {}, {},
                    &frame.candidates);
  frame.onset = spectralChange_.Measure(detector_.GetSpectrum(), hop_);
  if (newest > 0) ComputeStepCosts(lattice_[newest - 1], frame);
  history_.Pop(hop_);
  ++hopCount_;
  Decide();
}

void PitchStreaming::Decide() {
  const unsigned newest = lattice_.Rows() - 1;
  // Until the look-ahead has filled, the first frame is decided again at
  // every hop with one more frame after it.
  const auto lookAhead =
      static_cast<unsigned>(std::min<std::uint64_t>(hopCount_ - 1, decisionDelay_));
  const unsigned decided = newest - lookAhead;
  NormaliseCosts(lattice_[decided]);
  ForwardPass(decided);

  // Back from the cheapest end to the decided row, summing the strengths of
  // the path's rows just after it.
  int chosen = CheapestCandidate(lattice_[newest]);
  int chosenAfter = chosen;
  float strengthSum = 0.0f;
  for (unsigned row = newest; row > decided; --row) {
    if (row - decided <= strengthRows_) strengthSum += lattice_[row].candidates[chosen].strength;
    if (row == decided + 1) chosenAfter = chosen;
    chosen = lattice_[row].costs[chosen].previous;
  }

  LatticeFrame& frame = lattice_[decided];
  frame.track = frame.candidates[chosen];
  // Later paths must run through this decision.
  if (newest > decided) {
    LatticeFrame& after = lattice_[decided + 1];
    for (int j = 0; j < kCandidatesPerFrame; ++j) {
      if (j != chosenAfter) after.costs[j].cost = kUnreachable;
    }
  }
  strengthSum += PathStrengthBefore(decided, chosen);
  frame.track.strength = static_cast<float>(strengthSum / (2.0 * strengthRows_ + 1.0));
}

void PitchStreaming::ForwardPass(unsigned decidedRow) {
  for (unsigned row = decidedRow + 1; row < lattice_.Rows(); ++row) {
    const LatticeFrame& before = lattice_[row - 1];
    LatticeFrame& frame = lattice_[row];
    // All six candidates at once, each taking its predecessors in order, so
    // that the first of equal costs wins as in a search per candidate.
    std::array<float, kCandidatesPerFrame> best;
    best.fill(kUnreachable);
    std::array<int, kCandidatesPerFrame> previous{};
    for (int i = 0; i < kCandidatesPerFrame; ++i) {
      const double from = before.costs[i].cost;
      for (int j = 0; j < kCandidatesPerFrame; ++j) {
        const double cost = frame.stepCosts[i][j] + from;
        if (cost < best[j]) {
          best[j] = static_cast<float>(cost);
          previous[j] = i;
        }
      }
    }
    for (int j = 0; j < kCandidatesPerFrame; ++j)
      frame.costs[j] = {best[j], previous[j]};
  }
}

float PitchStreaming::PathStrengthBefore(unsigned row, int chosen) const {
  if (row < strengthRows_) return 0.0f;
  float sum = 0.0f;
  for (unsigned r = row + 1; r-- > row - strengthRows_;) {
    sum += lattice_[r].candidates[chosen].strength;
    chosen = lattice_[r].costs[chosen].previous;
  }
  return sum;
}

float PitchStreaming::PitchAt(std::int64_t position, float* strengthOut) const {
  const auto rows = static_cast<std::int64_t>(lattice_.Rows());
  if (rows == 0 || hop_ == 0) {
    if (strengthOut != nullptr) *strengthOut = 0.0f;
    return 0.0f;
  }
  const double hops = static_cast<double>(position) / hop_;
  const auto whole = static_cast<std::int64_t>(hops);
  std::int64_t row = position < 0 ? rows - 1 : rows - static_cast<std::int64_t>(hopCount_) + whole;
  row = std::clamp<std::int64_t>(row, 0, rows - 1);
  // Rows from here up are not decided in steady state; between decided rows
  // the track is interpolated.
  const std::int64_t newestDecided =
      std::max<std::int64_t>(rows - static_cast<std::int64_t>(decisionDelay_) - 1, 0);
  const PitchCandidate& here = lattice_[static_cast<unsigned>(row)].track;
  float frequency = here.frequencyHz;
  float strength = here.strength;
  if (row < newestDecided) {
    const PitchCandidate& next = lattice_[static_cast<unsigned>(row + 1)].track;
    const double fraction = hops - static_cast<double>(whole);
    frequency = static_cast<float>(
        here.frequencyHz + (static_cast<double>(next.frequencyHz) - here.frequencyHz) * fraction);
    strength = static_cast<float>(here.strength +
                                  (static_cast<double>(next.strength) - here.strength) * fraction);
  }
  if (strengthOut != nullptr) *strengthOut = strength;
  return frequency;
}

}  // namespace vmOskel_v1_2
