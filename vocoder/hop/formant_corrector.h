// Formant correction inside the vocoder: the stream resamples the vocoder's
// output by the pitch ratio, which moves the spectral envelope with the
// pitch. This stage multiplies each channel's magnitudes by the ratio of the
// envelope at factor x each bin's frequency to the envelope at the bin, so
// that after resampling the envelope lies where the formant shift puts it.
// The gains are smoothed over time per channel. Init allocates; Correct
// does not.
#pragma once

#include <vector>

#include "foundation/buffers/data_tail.h"
#include "foundation/kit/ipp_vector.h"
#include "foundation/kit/transforms/fft_holder.h"
#include "vocoder/hop/hop_geometry.h"
#include "vocoder/hop/hop_records.h"

namespace vmOskel_v1_2 {

struct FormantSettings {
  bool enabled = false;
  bool preserveEnergy = true;
  float factor = 1.0f;     // where the envelope is read, relative to each bin's frequency
  float amount = 1.0f;     // 0 to 2: the share of the level difference applied
  float smoothing = 1.0f;  // how broadly the envelope is taken
};

class FormantCorrector {
 public:
  void Init(int channels, const HopGeometry& geometry);

  static bool Active(const FormantSettings& settings) {
    return settings.enabled && settings.factor != 1.0f && settings.amount != 0.0f;
  }

  // Scales magnitude[0 .. binsUsed) of one channel; nothing unless Active.
  // The bins from binsUsed on must hold 0 (they stay 0).
  void Correct(int channel, const FormantSettings& settings, TransientStage stage, int lastHa,
               const HopGeometry& geometry, float* magnitude);

 private:
  void Envelope(const FormantSettings& settings, const HopGeometry& geometry,
                const float* magnitude);
  void TargetGains(const FormantSettings& settings, int bins, int binsUsed, const float* magnitude);
  void FindSourceBins(float factor, int bins);

  int cepstrumSize = 0;  // a quarter of the transform: the levels up to a quarter of the rate
  int cepstralBins = 0;
  IPP::FFTHolder cepstrumFft;
  IppVector<float> envelope;          // per bin, dB
  IppVector<float> cepstrum;          // cepstralBins complex values
  IppVector<float> cepstralEnvelope;  // cepstrumSize values, dB
  IppVector<float> gainRow;           // this hop's target gains
  IppVector<float> smoothingScratch;  // per bin, for the smoothing's passes
  IppVector<int> sourceBins;          // the bin each bin's difference reads, first sourceCount
  int sourceCount = 0;
  float sourceFactor = 0.0f;  // the factor sourceBins was found for; 0 before any
  DSP::DataTail gains;        // per channel, the gains smoothed over time
};

}  // namespace vmOskel_v1_2
