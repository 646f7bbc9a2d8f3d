/*
 * Cuts a response length into power-of-two partition sizes and counts the size levels and
 * delay-line partitions for the convolver.
 */
#include "dsp/convolution/partition_plan.h"

#include <cassert>

namespace DSP {

void PlanPartitions(int irLength, int minOrder, int maxOrder, PartitionPlan& plan) {
  assert(irLength >= 1 && minOrder >= 0 && minOrder <= maxOrder && maxOrder < 31);
  const int firstSize = 1 << minOrder;
  plan.sizes.assign(1, firstSize);
  plan.delaySlotCount = 0;

  long long covered = firstSize;  // wide: a response near INT_MAX taps must not overflow it
  int size = firstSize;
  int order = minOrder;
  int doublings = 0;
  while (covered < irLength) {
    plan.sizes.push_back(size);
    if (order == maxOrder) ++plan.delaySlotCount;
    covered += size;
    // Leaving before the doubling counts only sizes in use: 8 taps from order 2 give 4, 4 and one
    // level.
    if (covered >= irLength) break;
    if (order < maxOrder) {
      ++order;
      size = 1 << order;
      ++doublings;
    }
  }
  plan.levelCount = doublings + 1;
}

}  // namespace DSP
