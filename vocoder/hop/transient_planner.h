// The stage machine that chooses each hop's analysis and synthesis advances
// around transients. Normally the hops follow the ratio; before an onset an
// approach brings the output to where the time map puts the onset, the
// transient region is passed with equal advances (no stretch, no smear), and
// a recovery lets the input catch up with the map again. Compressing, the
// hop jumps straight to the region of the strongest onset within reach.
#pragma once

#include <cstdint>

#include "vocoder/hop/hop_geometry.h"
#include "vocoder/hop/hop_records.h"

namespace vmOskel_v1_2 {

class OnsetDetector;
class VocoderTimeMap;

class TransientPlanner {
 public:
  // A stream starts in a transient region of the longest length, passed
  // without stretching.
  void Start(const HopGeometry& geometry);

  TransientStage Stage() const { return stage; }
  // A ratio change restarts the stage machine or puts it back to Steady.
  void SetStage(TransientStage newStage) { stage = newStage; }

  // Decides the hop at `position`; the stage moves on to the next hop's.
  HopPlan Plan(const HopPosition& position, const VocoderTimeMap& map, const HopGeometry& geometry,
               const OnsetDetector& onsets);

  int TransientFrames() const { return transientFrames; }

 private:
  void PlanApproach(const HopPosition& position, const VocoderTimeMap& map,
                    const HopGeometry& geometry, const OnsetDetector& onsets, HopPlan& plan);
  void JumpToStrongest(const HopPosition& position, const VocoderTimeMap& map,
                       const HopGeometry& geometry, const OnsetDetector& onsets, HopPlan& plan);
  void Approach(HopPlan& plan);
  void PassTransient(const HopPosition& position, const VocoderTimeMap& map,
                     const HopGeometry& geometry, const OnsetDetector& onsets, HopPlan& plan);
  bool ReplanFollowingOnset(const HopPosition& position, const VocoderTimeMap& map,
                            const HopGeometry& geometry, const OnsetDetector& onsets);
  void Recover(HopPlan& plan);
  // The approach hops that bring the synthesis position to regionOut and the
  // analysis position to regionIn together.
  void PlanApproachHops(const HopPosition& position, const HopGeometry& geometry, double regionIn,
                        double regionOut);

  TransientStage stage = TransientStage::kTransient;
  TransientStage next = TransientStage::kTransient;
  int transientFrames = 0;
  int transientCount = 0;
  int approachFrames = 0;
  int approachCount = 0;
  int approachHa = 0;
  int approachHs = 0;
  int approachLastHaAdjust = 0;
  int transientLastHaAdjust = 0;  // added to the analysis advance of a region's last hop
  int recoverFrames = 0;
  int recoverCount = 0;
  int recoverHa = 0;
  int recoverHs = 0;
  int recoverRemainder = 0;     // added to the analysis advance of the recovery's last hop
  std::int64_t lastOnset = -1;  // an onset is never planned twice
};

}  // namespace vmOskel_v1_2
