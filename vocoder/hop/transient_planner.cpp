#include "vocoder/hop/transient_planner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/analysis/onset/onset_detector.h"
#include "engine/stream/numeric.h"
#include "vocoder/hop/vocoder_time_map.h"

namespace vmOskel_v1_2 {
namespace {

// Onset queries reach this many detector frames from their position.
constexpr unsigned kOnsetReach = 2000;
constexpr float kOnsetThreshold = 1.0f;
// Onsets in the first 10 ms of a stream are not planned for.
constexpr double kEarliestOnsetSeconds = 0.01;
// Stretching, an approach is planned for an onset less than this far ahead,
// and a further one re-planned at the end of a region when it is nearer than
// the second.
constexpr float kApproachWindowSeconds = 0.05f;
constexpr float kReplanWindowSeconds = 0.1f;
// A neighbouring onset this close shortens a region side to a tenth, one this
// far or farther leaves it at its longest.
constexpr float kCloseNeighbourSeconds = 0.02f;
constexpr float kFarNeighbourSeconds = 0.15f;
// A re-planned region's lead reaches no farther back than these shares of the
// distance to the previous onset and of the way to the new one.
constexpr double kLeadShareOfGap = 0.8;
constexpr double kLeadShareOfWay = 0.9;
// A recovery longer than this many hops is none that the planning meant.
constexpr double kLongestRecovery = 1000000.0;

// Hops on one side of an onset, from the distance to its neighbour in seconds.
int SideFrames(float distanceSeconds, int maxFrames) {
  const float share =
      Ramp(distanceSeconds, kCloseNeighbourSeconds, kFarNeighbourSeconds) * 0.9f + 0.1f;
  return std::clamp(RoundToInt(share * static_cast<float>(maxFrames)), 1, std::max(1, maxFrames));
}

// The hop by which a transient region's frames advance input and output
// alike: the analysis hop, unless it is longer than a frame (strong
// compression from kSingleBandMode up). Then the frames would not overlap, and
// the region would leave silence in the output and run far ahead of the time
// map; they advance by the synthesis hop instead.
int RegionHop(const HopGeometry& geometry) {
  return geometry.Ha() > geometry.FrameLength() ? geometry.Hs() : geometry.Ha();
}

// Seconds from an onset to a neighbour, 1 s when there is none.
double NeighbourDistance(std::int64_t onset, std::int64_t neighbour, unsigned sampleRate) {
  if (neighbour == -1) return 1.0;
  return static_cast<double>(std::llabs(onset - neighbour)) / sampleRate;
}

}  // namespace

void TransientPlanner::Start(const HopGeometry& geometry) {
  stage = TransientStage::kTransient;
  next = stage;
  transientFrames = geometry.MaxTransientFrames();
  approachHs = geometry.Hs();
  recoverHs = geometry.Hs();
  transientLastHaAdjust = (geometry.Ha() - geometry.Hs()) * geometry.MaxTransientFrames();
  transientCount = 0;
  approachCount = 0;
  approachFrames = 0;
  approachHa = 0;
  approachLastHaAdjust = 0;
  recoverFrames = 0;
  recoverCount = 0;
  recoverHa = 0;
  recoverRemainder = 0;
  lastOnset = -1;
}

HopPlan TransientPlanner::Plan(const HopPosition& position, const VocoderTimeMap& map,
                               const HopGeometry& geometry, const OnsetDetector& onsets) {
  HopPlan plan;
  plan.stage = stage;
  plan.analysisAdvance = geometry.Ha();
  plan.synthesisAdvance = geometry.Hs();
  next = stage;
  switch (stage) {
    case TransientStage::kSteady:
      if (map.Ratio() > 1.0) {
        PlanApproach(position, map, geometry, onsets, plan);
      } else {
        JumpToStrongest(position, map, geometry, onsets, plan);
      }
      break;
    case TransientStage::kApproach:
      Approach(plan);
      break;
    case TransientStage::kTransient:
      PassTransient(position, map, geometry, onsets, plan);
      break;
    case TransientStage::kRecover:
      Recover(plan);
      break;
  }
  plan.transientFrames = transientFrames;
  plan.maxTransientFrames = geometry.MaxTransientFrames();
  stage = next;
  return plan;
}

void TransientPlanner::PlanApproachHops(const HopPosition& position, const HopGeometry& geometry,
                                        double regionIn, double regionOut) {
  const double outputWay = regionOut - static_cast<double>(position.outPos);
  approachFrames = std::max(1, RoundDoubleToInt(outputWay / geometry.Hs()));
  approachHs = RoundDoubleToInt(outputWay / approachFrames);
  approachHa = RoundDoubleToInt((regionIn - static_cast<double>(position.inPos)) / approachFrames);
  approachLastHaAdjust = 0;
  transientLastHaAdjust = 0;
}

// Stretching: an onset shortly ahead gets an approach, a transient region
// centred a little after it, and a recovery that together consume the input
// at the ratio.
void TransientPlanner::PlanApproach(const HopPosition& position, const VocoderTimeMap& map,
                                    const HopGeometry& geometry, const OnsetDetector& onsets,
                                    HopPlan& plan) {
  const unsigned rate = geometry.SampleRate();
  const int window = RoundToInt(kApproachWindowSeconds * static_cast<float>(rate));
  const std::int64_t onset =
      onsets.NextOnset(position.inPos, true, kOnsetThreshold, OnsetDetector::kForward, kOnsetReach);
  if (onset == -1 || static_cast<double>(onset) <= kEarliestOnsetSeconds * rate ||
      onset == lastOnset || onset - position.inPos >= window) {
    return;
  }
  lastOnset = onset;
  const int maxFrames = geometry.MaxTransientFrames();
  const std::int64_t following =
      onsets.NextOnset(onset, true, kOnsetThreshold, OnsetDetector::kForward, kOnsetReach);
  const std::int64_t preceding =
      onsets.NextOnset(onset, true, kOnsetThreshold, OnsetDetector::kBackward, kOnsetReach);
  const int framesAfter =
      SideFrames(static_cast<float>(NeighbourDistance(onset, following, rate)), maxFrames);
  const int framesBefore =
      SideFrames(static_cast<float>(NeighbourDistance(onset, preceding, rate)), maxFrames);
  transientFrames = RoundToInt(static_cast<float>(framesAfter + framesBefore) * 0.5f);

  const int ha = geometry.Ha();
  const double lead = framesBefore * ha / 2.0;
  const double regionIn = static_cast<double>(onset) - lead;
  const double regionOut = map.OutputPositionOf(static_cast<double>(onset)) - lead;
  PlanApproachHops(position, geometry, regionIn, regionOut);

  recoverFrames = approachFrames;
  recoverHs = approachHs;
  const int regionInput = transientFrames * ha;
  const int mapped =
      RoundDoubleToInt((regionInput + 2 * approachFrames * approachHs) / map.Ratio());
  const int owed = mapped - (regionInput + 2 * approachFrames * approachHa);
  recoverHa = approachHa + owed / approachFrames;
  recoverRemainder = owed - approachFrames * (owed / approachFrames);

  next = TransientStage::kApproach;
  approachCount = 0;
  plan.clearResetMarks = true;
}

// Compressing (or at ratio 1): the hop jumps to the start of a region centred
// on the strongest onset within reach.
void TransientPlanner::JumpToStrongest(const HopPosition& position, const VocoderTimeMap& map,
                                       const HopGeometry& geometry, const OnsetDetector& onsets,
                                       HopPlan& plan) {
  const unsigned rate = geometry.SampleRate();
  const double ratio = map.Ratio();
  const int maxFrames = geometry.MaxTransientFrames();
  const int hop = RegionHop(geometry);
  const auto hopLength = static_cast<double>(static_cast<float>(hop));
  const double catchUp = geometry.Hs() / ratio;
  const int reach = RoundDoubleToInt(
      hopLength * 0.5 * static_cast<double>(static_cast<float>(maxFrames)) / ratio + catchUp);
  const std::int64_t strongest = onsets.StrongestOnset(position.inPos, reach);
  const std::int64_t neighbour = onsets.NextOnset(strongest, true, kOnsetThreshold,
                                                  OnsetDetector::kBothDirections, kOnsetReach);
  const float distance = static_cast<float>(NeighbourDistance(strongest, neighbour, rate));
  transientFrames = std::max(
      1, RoundToInt((Ramp(distance, kCloseNeighbourSeconds, kFarNeighbourSeconds) * 0.9f + 0.1f) *
                    static_cast<float>(maxFrames)));

  const int regionReach = RoundDoubleToInt(
      static_cast<double>(static_cast<float>(transientFrames)) * hopLength * 0.5 + catchUp);
  const std::int64_t onset = onsets.StrongestOnset(position.inPos, regionReach);
  const double earliest = static_cast<double>(static_cast<float>(kEarliestOnsetSeconds)) * rate;
  if (onset == -1 || onset == lastOnset || static_cast<double>(onset) <= earliest) return;

  lastOnset = onset;
  next = TransientStage::kTransient;
  transientCount = 0;
  const int frames = std::max(
      1, static_cast<int>(static_cast<double>(onset - position.inPos) * 2.0 * ratio / hop));
  transientFrames = frames;
  const double halfRegion = frames * hop / 2.0;
  plan.analysisAdvance = RoundDoubleToInt(static_cast<double>(onset) - halfRegion -
                                          static_cast<double>(position.inPos));
  plan.synthesisAdvance = RoundDoubleToInt(map.OutputPositionOf(static_cast<double>(onset)) -
                                           halfRegion - static_cast<double>(position.outPos));
  // After the region the input must stand this much further on for the
  // output to be back on the time map.
  transientLastHaAdjust = RoundDoubleToInt(halfRegion / ratio - halfRegion);
  plan.clearResetMarks = true;
}

void TransientPlanner::Approach(HopPlan& plan) {
  ++approachCount;
  const bool last = approachCount >= approachFrames;
  if (last) {
    next = TransientStage::kTransient;
    transientCount = 0;
  }
  plan.analysisAdvance = std::max(1, approachHa + (last ? approachLastHaAdjust : 0));
  plan.synthesisAdvance = approachHs;
}

void TransientPlanner::PassTransient(const HopPosition& position, const VocoderTimeMap& map,
                                     const HopGeometry& geometry, const OnsetDetector& onsets,
                                     HopPlan& plan) {
  const double ratio = map.Ratio();
  const int count = ++transientCount;
  const bool last = count >= transientFrames;
  if (last) {
    if (ratio > 1.0 && recoverFrames != 0) {
      next = TransientStage::kRecover;
      recoverCount = 0;
    } else {
      next = TransientStage::kSteady;
    }
  }
  if (count == transientFrames / 2) plan.restartResetCount = true;
  // Inside the region input and output advance alike.
  const int hop = RegionHop(geometry);
  plan.analysisAdvance = hop;
  plan.synthesisAdvance = hop;
  if (!last) return;

  plan.analysisAdvance = hop + transientLastHaAdjust;
  if (ratio > 1.0 && ReplanFollowingOnset(position, map, geometry, onsets)) {
    plan.clearResetMarks = true;
  }
  if (ratio < 1.0) {
    // The input lands where the time map puts the next output position.
    const double target = map.InputPositionOf(
        static_cast<double>(position.outPos + std::max(1, plan.synthesisAdvance)));
    plan.analysisAdvance = static_cast<int>(static_cast<std::int64_t>(target) - position.inPos);
  }
}

// At the end of a region while stretching: an onset close ahead gets its
// approach at once, with a recovery that brings the input back to the map.
bool TransientPlanner::ReplanFollowingOnset(const HopPosition& position, const VocoderTimeMap& map,
                                            const HopGeometry& geometry,
                                            const OnsetDetector& onsets) {
  const unsigned rate = geometry.SampleRate();
  const std::int64_t onset =
      onsets.NextOnset(position.inPos, true, kOnsetThreshold, OnsetDetector::kForward, kOnsetReach);
  if (onset == -1 || onset == lastOnset ||
      onset - position.inPos >= RoundToInt(kReplanWindowSeconds * static_cast<float>(rate))) {
    return false;
  }
  lastOnset = onset;
  const int ha = geometry.Ha();
  const int maxFrames = std::max(1, geometry.MaxTransientFrames());
  const std::int64_t preceding =
      onsets.NextOnset(onset, true, kOnsetThreshold, OnsetDetector::kBackward, kOnsetReach);
  const double gap = preceding == -1 ? static_cast<double>(rate)
                                     : static_cast<double>(std::llabs(onset - preceding));
  const double way = static_cast<double>(onset - position.inPos);
  const int framesBefore = std::clamp(
      static_cast<int>(std::min(kLeadShareOfGap * gap, kLeadShareOfWay * way) / ha), 1, maxFrames);
  const std::int64_t following =
      onsets.NextOnset(onset, true, kOnsetThreshold, OnsetDetector::kForward, kOnsetReach);
  const double after = following == -1 ? static_cast<double>(rate)
                                       : static_cast<double>(std::llabs(onset - following));
  const int framesAfter =
      SideFrames(static_cast<float>(after / rate), geometry.MaxTransientFrames());
  transientFrames = RoundToInt(static_cast<float>(framesBefore + framesAfter) * 0.5f);
  next = TransientStage::kApproach;
  approachCount = 0;

  const double lead = framesBefore * ha / 2.0;
  const double mappedOnset = map.OutputPositionOf(static_cast<double>(onset));
  const double regionOut = mappedOnset - lead;
  const double regionIn = static_cast<double>(onset) - lead;
  PlanApproachHops(position, geometry, regionIn, regionOut);
  recoverHa = approachHa;
  recoverHs = approachHs;

  const double ratio = map.Ratio();
  const double endIn = static_cast<double>(transientFrames) * ha + regionIn;
  const double endOut = static_cast<double>(transientFrames) * ha + regionOut;
  const double target = (endOut - mappedOnset) / ratio + static_cast<double>(onset);
  // The recovery's hops make up what approach and region leave owed; a
  // quotient that means nothing gives a recovery of one hop.
  const double hops = (target - endIn) / (approachHa - approachHs / ratio);
  recoverFrames = hops >= 1.0 && hops <= kLongestRecovery ? static_cast<int>(hops) : 1;
  const std::int64_t owed64 =
      RoundToInt64(target + static_cast<double>(approachHs) * recoverFrames / ratio) -
      RoundToInt64(endIn + static_cast<double>(approachHa) * recoverFrames);
  const auto owed = static_cast<int>(static_cast<std::uint32_t>(owed64));
  recoverHa = approachHa + owed / recoverFrames;
  recoverRemainder = owed - recoverFrames * (owed / recoverFrames);
  return true;
}

void TransientPlanner::Recover(HopPlan& plan) {
  ++recoverCount;
  const bool last = recoverCount >= recoverFrames;
  if (last) next = TransientStage::kSteady;
  plan.analysisAdvance = std::max(1, recoverHa + (last ? recoverRemainder : 0));
  plan.synthesisAdvance = recoverHs;
}

}  // namespace vmOskel_v1_2
