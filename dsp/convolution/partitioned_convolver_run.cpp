// The processing of PartConvNoLock: one chunk at a time, never crossing a
// block of the first partition's size, so that every level's blocks complete
// exactly at the end of a chunk.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsp/convolution/partitioned_convolver.h"
#include "dsp/design/scratch_array.h"
#include "foundation/kit/vector_ops.h"

namespace DSP {
namespace {

int SpectrumFloats(int size) {
  return 2 * size + 2;
}

std::size_t Index(int i) {
  return static_cast<std::size_t>(i);
}

// The bins of a packed real spectrum as complex values.
void MultiplySpectra(int bins, const float* a, const float* b, float* product) {
  IPP::Mul_Complex_Float(bins, IPP::Cast(a), IPP::Cast(b), IPP::Cast(product));
}

}  // namespace

void PartConvNoLock::Run(int n, const float* const* in, float* const* const* out,
                         int outputFilters) {
  if (n <= 0) return;
  State& s = state_;
  const bool provided = memoryProvider_ != nullptr;
  const int spectrumFloats = SpectrumFloats(s.largestLevelSize);
  ScratchArray<float> providedTime(memoryProvider_, provided ? 2 * s.largestLevelSize : 0);
  ScratchArray<float> providedSpectra(memoryProvider_,
                                      provided ? SpectrumCount() * spectrumFloats : 0);
  Scratch scratch{};
  scratch.time = provided ? providedTime.data() : s.timeScratch.data();
  scratch.input = provided ? providedSpectra.data() : s.spectrumScratch.data();
  scratch.product = s.filterCount > 1 ? scratch.input + spectrumFloats : scratch.input;

  const bool partitioned = s.plan.sizes.size() > 1;
  const int lastLevel = s.plan.levelCount - 1;
  for (int done = 0; done < n;) {
    const int count = std::min(n - done, s.firstPartitionSize - s.outputPos);
    if (partitioned) {
      for (int ch = 0; ch < s.channels; ++ch) {
        IPP::Copy_Float(count, in[ch] + done, s.inputRing[Index(ch)].data() + s.inputFill);
      }
    }
    s.inputFill += count;
    // A chunk that is a whole block of the delay line's level is that block:
    // its transform goes straight into the delay line.
    const bool wholeBlock = UniformPartitions() && count == s.firstPartitionSize;
    FirstPartition(count, done, in, out, outputFilters, wholeBlock, scratch);
    s.outputPos += count;
    if (s.outputPos == s.firstPartitionSize) ShiftOverlapAdd();
    if (partitioned) {
      for (int d = 0; d <= lastLevel; ++d) {
        if (d == lastLevel && s.plan.delaySlotCount > 0) {
          AdvanceDelayLine(wholeBlock, scratch);
        } else if (LevelComplete(d)) {
          CompleteLevel(d, scratch);
        }
      }
    }
    if (s.inputFill == s.largestLevelSize) s.inputFill = 0;
    done += count;
  }
}

// With every partition of one size the delay line's blocks are the first
// partition's blocks and share its transform: a completed block's summed
// spectrum waits in its accumulator and joins the next chunk's spectrum, whose
// output starts at the same frame, so that one inverse transform serves both.
bool PartConvNoLock::UniformPartitions() const {
  return state_.firstPartitionSize == state_.largestPartitionSize && state_.plan.delaySlotCount > 0;
}

// The first partition on the chunk just received, so that its output leaves
// at once; the later partitions' contributions are already in overlapAdd, or,
// with uniform partitions, wait in the accumulators at the start of a block.
void PartConvNoLock::FirstPartition(int count, int done, const float* const* in,
                                    float* const* const* out, int outputFilters, bool wholeBlock,
                                    const Scratch& scratch) {
  State& s = state_;
  const int size = s.firstPartitionSize;
  const int fftSize = 2 * size;
  const int spectrumFloats = SpectrumFloats(size);
  const Transform transform = GetTransform(fftSize, useProvider_);
  const bool takePending = UniformPartitions() && s.outputPos == 0;
  // The linear convolution of the chunk with the partition's taps, or of a
  // block with a partition when the pending sum joins in.
  const int support = takePending ? fftSize - 1 : count + size - 1;
  float* chunk = s.paddedChunk.data();
  for (int ch = 0; ch < s.channels; ++ch) {
    IPP::Copy_Float(count, in[ch] + done, chunk);
    if (count < size) IPP::Zero_Float(size - count, chunk + count);
    float* spectrum = wholeBlock
                          ? s.spectrumDelay[Index(ch)].data() + s.delayWriteSlot * spectrumFloats
                          : scratch.input;
    float* product = wholeBlock && s.filterCount == 1 ? scratch.input : scratch.product;
    IPP::FFTForward_Float(chunk, spectrum, transform.setup, transform.work);
    for (int f = 0; f < s.filterCount; ++f) {
      const int row = ch * s.filterCount + f;
      MultiplySpectra(size + 1, spectrum, s.filterSpectra[Index(f)].data() + s.partitionOffsets[0],
                      product);
      if (takePending) {
        IPP::AddInPlace_Float(spectrumFloats, s.spectrumAccumulators[Index(row)].data(), product);
      }
      IPP::FFTInverse_Float(product, scratch.time, transform.setup, transform.work);
      float* accumulated = s.overlapAdd[Index(row)].data() + s.outputPos;
      IPP::AddInPlace_Float(support, scratch.time, accumulated);
      if (f < outputFilters) IPP::Copy_Float(count, accumulated, out[f][ch] + done);
    }
  }
}

// Once a block of s0 output frames has left, overlapAdd moves on by s0.
void PartConvNoLock::ShiftOverlapAdd() {
  State& s = state_;
  const int shift = s.firstPartitionSize;
  for (auto& row : s.overlapAdd) {
    const int length = static_cast<int>(row.size());
    IPP::Move_Float(length - shift, row.data() + shift, row.data());
    IPP::Zero_Float(shift, row.data() + length - shift);
  }
  s.outputPos = 0;
}

bool PartConvNoLock::LevelComplete(int level) const {
  const int position = state_.levelPositions[Index(level)];
  return state_.inputFill > position &&
         state_.inputFill - position >= state_.levelSizes[Index(level)];
}

// A level's block has just completed: its convolution with the level's
// partition, which starts at the tap equal to the block size, contributes
// from the current output frame on, that is from the start of overlapAdd.
void PartConvNoLock::CompleteLevel(int level, const Scratch& scratch) {
  State& s = state_;
  const int size = s.levelSizes[Index(level)];
  const int position = s.levelPositions[Index(level)];
  const Transform transform = GetTransform(2 * size, useProvider_);
  const int partitionOffset = s.partitionOffsets[Index(level + 1)];
  for (int ch = 0; ch < s.channels; ++ch) {
    IPP::Copy_Float(size, s.inputRing[Index(ch)].data() + position, scratch.time);
    IPP::Zero_Float(size, scratch.time + size);
    IPP::FFTForward_Float(scratch.time, scratch.input, transform.setup, transform.work);
    for (int f = 0; f < s.filterCount; ++f) {
      MultiplySpectra(size + 1, scratch.input, s.filterSpectra[Index(f)].data() + partitionOffset,
                      scratch.product);
      IPP::FFTInverse_Float(scratch.product, scratch.time, transform.setup, transform.work);
      IPP::AddInPlace_Float(2 * size - 1, scratch.time,
                            s.overlapAdd[Index(ch * s.filterCount + f)].data());
    }
  }
  s.levelPositions[Index(level)] = (position + size) % s.largestLevelSize;
}

// The level of the largest partitions: each completed block's spectrum joins
// a delay line of the last c blocks, and the c products of the next output
// block are summed in the frequency domain, spread over the calls that fill
// the block in progress. Term j pairs delay slot (delayWriteSlot + 1 + j) mod c
// with partition d + c - j; the last term is the block just completed.
void PartConvNoLock::AdvanceDelayLine(bool spectrumStored, const Scratch& scratch) {
  State& s = state_;
  const int size = s.largestPartitionSize;
  const int terms = s.plan.delaySlotCount;
  const int filled = s.inputFill - s.levelPositions.back();
  if (filled >= size) {
    const bool uniform = UniformPartitions();
    const Transform transform = GetTransform(2 * size, useProvider_);
    const int slotFloats = SpectrumFloats(size);
    for (int ch = 0; ch < s.channels; ++ch) {
      if (!spectrumStored) {
        IPP::Copy_Float(size, s.inputRing[Index(ch)].data(), scratch.time);
        IPP::Zero_Float(size, scratch.time + size);
        float* slot = s.spectrumDelay[Index(ch)].data() + s.delayWriteSlot * slotFloats;
        IPP::FFTForward_Float(scratch.time, slot, transform.setup, transform.work);
      }
      for (int f = 0; f < s.filterCount; ++f) {
        AccumulateTerms(ch, f, s.termsDone, terms - 1, scratch.input);
        if (uniform) continue;  // the next chunk's first partition takes the sum
        float* sum = s.spectrumAccumulators[Index(ch * s.filterCount + f)].data();
        IPP::FFTInverse_Float(sum, scratch.time, transform.setup, transform.work);
        IPP::AddInPlace_Float(2 * size - 1, scratch.time,
                              s.overlapAdd[Index(ch * s.filterCount + f)].data());
      }
    }
    s.delayWriteSlot = (s.delayWriteSlot + 1) % terms;
    s.termsDone = 0;
    return;
  }
  // The share of the block that has arrived decides how many of the older
  // blocks' terms are due. The term of the block in progress waits for its
  // completion; the clamp keeps it so where the fraction rounds up to 1.
  const float fraction = static_cast<float>(filled) / static_cast<float>(size);
  const int lastTerm = std::min(
      static_cast<int>(std::floor(static_cast<float>(terms) * fraction - 1.0f)), terms - 2);
  if (lastTerm < s.termsDone) return;
  for (int ch = 0; ch < s.channels; ++ch) {
    for (int f = 0; f < s.filterCount; ++f) {
      AccumulateTerms(ch, f, s.termsDone, lastTerm, scratch.input);
    }
  }
  s.termsDone = lastTerm + 1;
}

void PartConvNoLock::AccumulateTerms(int channel, int filter, int firstTerm, int lastTerm,
                                     float* product) {
  State& s = state_;
  const int size = s.largestPartitionSize;
  const int terms = s.plan.delaySlotCount;
  const int level = s.plan.levelCount - 1;
  const int slotFloats = SpectrumFloats(size);
  const float* delay = s.spectrumDelay[Index(channel)].data();
  const float* spectra = s.filterSpectra[Index(filter)].data();
  float* sum = s.spectrumAccumulators[Index(channel * s.filterCount + filter)].data();
  for (int j = firstTerm; j <= lastTerm; ++j) {
    const int slot = (s.delayWriteSlot + 1 + j) % terms;
    const int partition = terms - j + level;
    const float* blockSpectrum = delay + slot * slotFloats;
    const float* partitionSpectrum = spectra + s.partitionOffsets[Index(partition)];
    // The block's first term starts the sum afresh.
    if (j == 0) {
      MultiplySpectra(size + 1, blockSpectrum, partitionSpectrum, sum);
      continue;
    }
    MultiplySpectra(size + 1, blockSpectrum, partitionSpectrum, product);
    IPP::AddInPlace_Float(slotFloats, product, sum);
  }
}

}  // namespace DSP
