// Vector kernels of the spectrum analysis: the peaks of a magnitude spectrum,
// the regions around them and how peaked each region is. Each compares and
// divides exactly as the plain per-bin rules below do, so every peak, region
// edge and peakiness comes out bit for bit the same.
#pragma once

namespace vmOskel_v1_2::spectrum_kernels {

// The strict maxima of magnitude[0 .. binsUsed): every bin d in
// [1, binsUsed - 2] with magnitude[d - 1] < magnitude[d] > magnitude[d + 1],
// in ascending order into peakBins, each with RefinedPeakPosition into
// positions. Returns how many there are (0 for none). peakBins and positions
// have room for binsUsed values.
int FindPeaks(const float* magnitude, int binsUsed, int* peakBins, float* positions);

// The regions of `count` >= 1 ascending peaks. With the first smallest of a
// range taken as a scan with `<` from its first value finds it (NaNs passed
// over unless the range starts with one): starts[0] = the first smallest of magnitude[0 ..
// peaks[0]]; ends[k] = the first smallest of magnitude[peaks[k] .. next - 1], next = peaks[k + 1]
// or binsUsed for the last; starts[k + 1] = ends[k]. With smoothed given, each region's bins
// [starts[k], ends[k]) take the peakiness low > 0 ? high / low : unmeasured, low and high the
// smallest and largest of smoothed[starts[k] .. ends[k]] (unmeasured when smoothed[starts[k]] is
// NaN); without, peakiness is not touched. The rows hold rowSize >= binsUsed
// values; peaks lie in [0, binsUsed).
struct RegionMap {
  const float* magnitude;
  const float* smoothed;  // null: no peakiness
  const int* peaks;
  int count;
  int binsUsed;
  int rowSize;
  float unmeasured;
  int* starts;
  int* ends;
  float* peakiness;
};
void MapRegions(const RegionMap& map);

}  // namespace vmOskel_v1_2::spectrum_kernels
