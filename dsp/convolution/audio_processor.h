#pragma once

namespace DSP {

// Base of block processors: objects that take blocks of non-interleaved
// multichannel float audio, at most GetMaxBlockLength() frames long, and keep
// their own state between blocks. A block longer than the maximum first grows
// the processor through SetMaxBlockLength, so callers may pass any length;
// sizing the maximum up front keeps allocation off the audio path.
class AudioProcessor {
 public:
  AudioProcessor() = default;
  AudioProcessor(const AudioProcessor&) = default;
  AudioProcessor& operator=(const AudioProcessor&) = default;
  virtual ~AudioProcessor() = default;

  // Stores the format; derived processors re-size their buffers here.
  virtual void SetFormat(int channels, int sampleRate, int maxBlockLength);
  // Processes n frames of in[ch] into out[ch]. The base only grows the format
  // when n exceeds the maximum block length; derived forms call it first.
  virtual void Process(float** in, int n, float** out);
  // Returns to silence; nothing to do in the base.
  virtual void Reset() {}
  // SetFormat with the current channels and sample rate and n frames.
  virtual void SetMaxBlockLength(int n);

  int GetMaxBlockLength() const { return maxBlockLength_; }
  int GetChannels() const { return channels_; }
  int GetSampleRate() const { return sampleRate_; }
  // Frames by which the output lags the input.
  int GetLatency() const { return latency_; }

 protected:
  void SetLatency(int frames) { latency_ = frames; }

 private:
  int maxBlockLength_ = 0;
  int channels_ = 0;
  int sampleRate_ = 0;
  int latency_ = 0;
};

}  // namespace DSP
