#pragma once

#include <vector>

namespace DSP {

// How a partitioned convolver cuts an impulse response. The first partition
// has 2^minOrder taps and is applied to every chunk as it arrives; then come
// partitions of 2^minOrder, 2^(minOrder+1), ... taps up to 2^maxOrder, and
// further partitions of 2^maxOrder taps until the response is covered.
// Each size below the largest (and the first largest) forms a level: level d
// collects input blocks of 2^(minOrder + d) samples and is served by partition
// d + 1, which starts at tap 2^(minOrder + d), so a block's contribution starts
// where the block ends. The size-2^maxOrder partitions after the first one
// share a frequency-domain delay line of past input blocks.
struct PartitionPlan {
  std::vector<int> sizes;  // taps of each partition, in impulse-response order
  int levelCount = 0;      // levels; the last has the largest size reached
  int delaySlotCount = 0;  // partitions of 2^maxOrder taps after the first partition
};

// Plans irLength taps (at least 1) with 0 <= minOrder <= maxOrder. The plan's
// sizes are stored in `plan`, whose vector keeps its capacity.
void PlanPartitions(int irLength, int minOrder, int maxOrder, PartitionPlan& plan);

}  // namespace DSP
