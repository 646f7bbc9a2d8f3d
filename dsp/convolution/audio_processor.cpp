/*
 * Keeps the stream format and routes every change of block length through the virtual SetFormat,
 * so a derived class re-sizes in one place.
 */
#include "dsp/convolution/audio_processor.h"

namespace DSP {

void AudioProcessor::SetFormat(int channels, int sampleRate, int maxBlockLength) {
  channels_ = channels;
  sampleRate_ = sampleRate;
  maxBlockLength_ = maxBlockLength;
}

void AudioProcessor::Process(float** /*in*/, int n, float** /*out*/) {
  if (n > maxBlockLength_) SetMaxBlockLength(n);
}

void AudioProcessor::SetMaxBlockLength(int n) {
  SetFormat(channels_, sampleRate_, n);
}

}  // namespace DSP
