/*
 * Turns a byte string into the life of one audio stream: it makes an engine and a stream, changes
 * settings, feeds audio, and drains the stream once an end has been given. Every choice is drawn
 * from the bytes in order, so the same input replays the same life. Life keeps a model of what the
 * engine has been told, such as the input position and the ratios that may apply, and checks each
 * call's results against it. The first broken promise is kept as a text and stops the steps; an
 * empty text means that all checks held.
 */
#include "tests/fuzz/stream_life.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "oskel/engine.h"

namespace oskel_fuzz {
namespace {

using vmOskel_v1_2::OskelEngine;
using vmOskel_v1_2::ProcessingInfo;
using vmOskel_v1_2::TransientMarker;

// Values that are not finite go in as settings and samples on purpose; the checks expect finite
// output and getters in spite of them.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr double kInfD = std::numeric_limits<double>::infinity();
constexpr double kNaND = std::numeric_limits<double>::quiet_NaN();

// Reads the byte string front to back; past its end every read is 0.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* bytes, std::size_t size) : data(bytes), left(size) {}
  bool Empty() const { return left == 0; }
  // Running out is not an error, so a short input still gives a complete life in which the
  // remaining choices fall to 0.
  std::uint8_t Byte() {
    if (left == 0) return 0;
    --left;
    return *data++;
  }
  // The first byte read is the highest: 12 34 56 78 in hex gives 0x12345678. If only 01 is left,
  // the zeros that follow make it 0x01000000.
  std::uint32_t Word() {
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i)
      word = word << 8 | Byte();
    return word;
  }
  // Uses up a whole byte for one bit, which keeps later reads aligned to bytes.
  bool Bit() { return (Byte() & 1) != 0; }
  template <typename T, std::size_t N>
  T Pick(const T (&table)[N]) {
    // A table of more than 256 entries would have some that can never be picked. Once the bytes
    // have run out the first entry is picked, so the order of a table matters.
    return table[Byte() % N];
  }

 private:
  const std::uint8_t* data;
  std::size_t left;
};

// A small generator for sample values, so that a short byte string can
// describe many frames.
class SampleSource {
 public:
  // Adding 1 keeps seed 0 from giving state 0, which the shifts and exclusive-ors in Next would
  // never leave.
  explicit SampleSource(std::uint32_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<std::uint32_t>(state >> 16);
  }
  // Gives values from -1 up to but not including 1: 0 maps to -1, 32768 to 0 and 65535 to about
  // 0.99997.
  float Uniform() { return static_cast<float>(Next() % 65536) / 32768.0f - 1.0f; }

 private:
  std::uint64_t state;
};

// The order carries meaning: kMixed draws from the signals in front of it and kCount bounds the
// choice in Fill, so a new signal belongs before kMixed.
enum class Signal {
  kSilence,
  kDc,
  kClicks,
  kDenormal,
  kFullScaleInt,
  kNotANumber,
  kInfinity,
  kNoise,
  kTone,
  kMixed,
  kCount
};

// Most signals depend only on the index, so a block that starts where the last one ended continues
// the same wave. Noise and mixed signals advance the generator on each call, which also makes
// their channels differ.
float SampleOf(Signal signal, std::size_t index, SampleSource& source) {
  switch (signal) {
    case Signal::kSilence:
      return 0.0f;
    case Signal::kDc:
      return 0.75f;
    case Signal::kClicks:
      return index % 97 == 0 ? 1.0f : 0.0f;
    case Signal::kDenormal:
      return (index & 1) ? 1e-40f : -1e-42f;
    case Signal::kFullScaleInt:
      return (index & 1) ? 2147483647.0f : -2147483648.0f;
    case Signal::kNotANumber:
      return kNaN;
    case Signal::kInfinity:
      return (index & 1) ? kInf : -kInf;
    case Signal::kNoise:
      return source.Uniform();
    case Signal::kTone:
      return 0.5f * std::sin(0.05f * static_cast<float>(index));
    default:
      break;
  }
  // The remainder excludes kMixed itself, so the call below goes one level deep and no further.
  const auto pick = static_cast<Signal>(source.Next() % static_cast<unsigned>(Signal::kMixed));
  return SampleOf(pick, index, source);
}

// Non-interleaved audio whose channels are exactly as long as asked, so that
// any access past them is caught.
struct Block {
  // The pointers refer to the buffers of this object's own vectors, so a copied Block would still
  // point into the block it was copied from.
  Block(unsigned channels, std::size_t frames) : samples(channels, std::vector<float>(frames)) {
    for (auto& channel : samples)
      pointers.push_back(channel.data());
  }
  // With no channels there is no array to hand over, and null is passed.
  float** Pointers() { return pointers.empty() ? nullptr : pointers.data(); }
  std::vector<std::vector<float>> samples;
  std::vector<float*> pointers;
};

// Lets a unique_ptr give the engine back through its own Destroy function and not through delete.
struct EngineDeleter {
  void operator()(OskelEngine* engine) const { OskelEngine::Destroy(engine); }
};
using EnginePtr = std::unique_ptr<OskelEngine, EngineDeleter>;

EnginePtr MakeEngine() {
  OskelEngine* engine = nullptr;
  OskelEngine::Create(&engine);
  return EnginePtr(engine);
}

// Holds values on both sides of the limits 0.125 and 8, besides zero, negative and non-finite
// ones, so that clamping is exercised at its edges.
const double kRatios[] = {kNaND, kInfD, -kInfD, -1.0, 0.0, 1e-300, 0.01, 0.125, 0.13,  0.5,
                          0.7,   1.0,   1.0001, 2.0,  4.0, 7.99,   8.0,  8.01,  100.0, 1e300};
const double kSemitones[] = {kNaND, kInfD, -kInfD, -1e300, -37.0, -36.0, -12.0, -0.01,
                             0.0,   0.5,   7.0,    12.0,   24.0,  36.0,  36.5,  1e300};
const float kFloats[] = {kNaN, kInf, -kInf, -1e30f, -36.0f, -1.0f, 0.0f, 1e-40f, 0.29f,
                         0.3f, 0.7f, 1.0f,  1.1f,   2.0f,   4.0f,  4.1f, 36.0f,  1e30f};
// The ends of the 64-bit range are here to provoke overflow in position arithmetic.
const std::int64_t kPositions[] = {std::numeric_limits<std::int64_t>::min(),
                                   -1000000,
                                   -1,
                                   0,
                                   1,
                                   31,
                                   32,
                                   1000,
                                   4096,
                                   20000,
                                   100000,
                                   1ll << 32,
                                   std::numeric_limits<std::int64_t>::max()};
// Sizes of zero and one, and sizes next to 32 and 1024, exercise empty calls and lengths just off
// a power of two.
const unsigned kFrames[] = {0, 1, 2, 31, 32, 33, 255, 512, 1023, 1024, 1025, 2048, 4096, 5000};

// position + delta, held at the ends of the range instead of overflowing.
std::int64_t Shifted(std::int64_t position, std::int64_t delta) {
  // The builtin reports overflow without undefined behaviour. The sign of delta then tells which
  // end was passed, since a negative step can only go below the minimum.
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(position, delta, &sum)) return sum;
  return delta < 0 ? std::numeric_limits<std::int64_t>::min()
                   : std::numeric_limits<std::int64_t>::max();
}

// The life of one stream, with the bookkeeping its checks need.
class Life {
 public:
  Life(ByteReader& reader, const LifeLimits& lifeLimits) : bytes(reader), limits(lifeLimits) {}
  std::string Run();

 private:
  void ChangeSetting();
  void SupplyMarkers();
  void CallProcess(bool draining);
  void CallFixedOutput(bool draining);
  void Drain();
  void Fill(Block& block, unsigned offset, unsigned frames, bool silent);
  std::int32_t EndPosition(unsigned frames);
  void CheckOutput(Block& block, unsigned from, unsigned count, const char* call);
  void CheckMarkers(const std::vector<TransientMarker>& markers, unsigned written);
  void CheckGetters();
  float RoomRatio();
  // Only the first failure is kept; later ones may merely follow from it.
  void Fail(std::string what) {
    if (failure.empty()) failure = std::move(what);
  }
  void NoteRatio(double ratio, bool scheduled, std::int64_t position);

  ByteReader& bytes;
  LifeLimits limits;
  EnginePtr engine;
  ProcessingInfo* stream = nullptr;
  unsigned channels = 0;
  unsigned sampleRate = 0;
  // Set by the first fixed-output call and never cleared. From then on Process may report that the
  // output did not fit, which is a failure in a life that uses Process alone.
  bool usedFixedOutput = false;
  // Becomes true once an end inside real, accepted input has been given; it stops the steps in Run
  // and starts the drain.
  bool endGiven = false;
  std::int64_t inputPosition = 0;
  // Input position at which the latest audio call began; scheduled ratios from here on still count
  // for the room of the next call.
  std::int64_t lastCallStart = 0;
  // NaN stands for no ratio waiting.
  double pendingRatio = kNaND;
  std::vector<std::pair<std::int64_t, double>> scheduledRatios;
  SampleSource source{1};
  std::string failure;
};

void Life::NoteRatio(double ratio, bool scheduled, std::int64_t position) {
  // Must come before the clamp: a NaN stored in pendingRatio would read as none waiting and wipe
  // out an earlier ratio that still counts.
  if (std::isnan(ratio)) return;
  // The model clamps to the range that CheckGetters demands of the engine, so 100 counts as 8 and
  // minus infinity as 0.125.
  const double clamped = std::clamp(ratio, 0.125, 8.0);
  if (scheduled)
    scheduledRatios.emplace_back(position, clamped);
  else
    pendingRatio = clamped;
}

// The largest time ratio that may be in force during the next call: the one
// in effect, one set and perhaps still waiting, and any scheduled one not yet
// passed.
float RoomRatioOf(double current, double pending,
                  const std::vector<std::pair<std::int64_t, double>>& scheduled,
                  std::int64_t since) {
  // With 1.0 in effect, 0.5 pending and 4.0 scheduled at 100, the result is 4.0 for a last call
  // that began at 50, but 1.0 for one that began at 200. Taking the largest can only overstate the
  // room, never understate it.
  double ratio = current;
  if (!std::isnan(pending)) ratio = std::max(ratio, pending);
  for (const auto& [position, value] : scheduled)
    if (position >= since) ratio = std::max(ratio, value);
  return static_cast<float>(ratio);
}

float Life::RoomRatio() {
  return RoomRatioOf(engine->GetTimeRatio(stream), pendingRatio, scheduledRatios, lastCallStart);
}

// One byte picks the setting and the following ones its value. Values go in unfiltered,
// out-of-range and non-finite ones included, and only time ratios are noted, since they decide how
// much output room CallProcess must ask for.
void Life::ChangeSetting() {
  const std::uint8_t which = bytes.Byte() % 14;
  switch (which) {
    case 0: {
      const double ratio = bytes.Pick(kRatios);
      engine->SetTimeRatio(stream, ratio);
      NoteRatio(ratio, false, 0);
      break;
    }
    case 1:
      engine->SetPitchShift(stream, bytes.Pick(kSemitones));
      break;
    case 2: {
      std::int64_t position = bytes.Pick(kPositions);
      // Half of the choices replace the table position by one at or shortly after the current
      // input, up to 255 * 64 = 16320 frames ahead, so that scheduled changes really come due. The
      // table byte is used up either way.
      if (bytes.Bit()) position = inputPosition + static_cast<std::int64_t>(bytes.Byte()) * 64;
      const double ratio = bytes.Pick(kRatios);
      engine->ScheduleTimeRatio(stream, position, ratio);
      NoteRatio(ratio, true, position);
      break;
    }
    case 3: {
      std::int64_t position = bytes.Pick(kPositions);
      if (bytes.Bit()) position = inputPosition + static_cast<std::int64_t>(bytes.Byte()) * 64;
      engine->SchedulePitchShift(stream, position, bytes.Pick(kSemitones));
      break;
    }
    case 4:
      engine->SetTransientSensitivity(stream, bytes.Pick(kFloats));
      break;
    case 5:
      engine->SetFormantCorrection(stream, bytes.Bit());
      break;
    case 6:
      engine->SetFormantShift(stream, bytes.Pick(kFloats));
      break;
    case 7:
      engine->SetFormantAmount(stream, bytes.Pick(kFloats));
      break;
    case 8:
      engine->SetFormantSmoothing(stream, bytes.Pick(kFloats));
      break;
    case 9:
      engine->SetChannelCoherence(stream, bytes.Pick(kFloats));
      break;
    case 10:
      engine->SetHarmonicAlignment(stream, bytes.Pick(kFloats));
      break;
    case 11:
      engine->SetNoiseRandomization(stream, bytes.Pick(kFloats));
      break;
    case 12:
      SupplyMarkers();
      break;
    default: {
      // Extremes back to back: the two ends of the time and pitch ranges.
      const double ratio = bytes.Bit() ? 0.125 : 8.0;
      engine->SetTimeRatio(stream, ratio == 8.0 ? 0.125 : 8.0);
      engine->SetTimeRatio(stream, ratio);
      engine->SetPitchShift(stream, -36.0);
      engine->SetPitchShift(stream, 36.0);
      // Both orders pass through 8.0, so room is planned for that even when 0.125 was set last.
      NoteRatio(8.0, false, 0);
      break;
    }
  }
}

void Life::SupplyMarkers() {
  const unsigned capacity = bytes.Byte() % 40;
  // The count never exceeds the capacity, and a capacity of 0 skips the read.
  const unsigned count = capacity == 0 ? 0 : bytes.Byte() % (capacity + 1);
  std::vector<TransientMarker> markers(capacity);
  std::int64_t position = inputPosition;
  // All entries are filled, also those past the count, so they hold plausible markers that the
  // engine was not told about.
  for (auto& marker : markers) {
    const std::uint8_t kind = bytes.Byte();
    switch (kind % 6) {
      case 0:
        position = bytes.Pick(kPositions);
        break;
      case 1:
        position = -1;
        break;
      case 2:
        // Steps back by kind, 2 to 254 frames, so markers can arrive out of order; the default
        // steps forward, by 111 frames for a kind of 3. Shifted is needed because the position may
        // already stand at an end of the range.
        position = Shifted(position, -kind);
        break;
      default:
        position = Shifted(position, static_cast<std::int64_t>(kind) * 37);
        break;
    }
    marker.position = position;
    marker.strength = bytes.Pick(kFloats);
    marker.unused = bytes.Word();
  }
  engine->SetTransientMarkers(stream, count, markers.empty() ? nullptr : markers.data());
}

void Life::Fill(Block& block, unsigned offset, unsigned frames, bool silent) {
  // A silent fill reads no byte, so draining leaves the remaining input to the setting changes.
  // Samples in front of the offset keep the zeros they were made with.
  const auto signal =
      silent ? Signal::kSilence
             : static_cast<Signal>(bytes.Byte() % static_cast<unsigned>(Signal::kCount));
  for (auto& channel : block.samples)
    for (unsigned i = 0; i < frames; ++i)
      channel[offset + i] = SampleOf(signal, static_cast<std::size_t>(inputPosition) + i, source);
}

// Of twelve kinds, five give -1, the value that draining passes too, so most lives run for several
// calls before they end. The others try the block's own bounds, a position inside it, one 100
// frames past it, and extreme or negative values.
std::int32_t Life::EndPosition(unsigned frames) {
  const std::uint8_t kind = bytes.Byte();
  switch (kind % 12) {
    case 0:
      return static_cast<std::int32_t>(frames);
    case 1:
      // An empty block has no position inside it, and the remainder by 0 must be avoided.
      return frames == 0 ? 0 : static_cast<std::int32_t>(bytes.Word() % frames);
    case 2:
      return 0;
    case 3:
      return static_cast<std::int32_t>(frames) + 100;
    case 4:
      return std::numeric_limits<std::int32_t>::min();
    case 5:
      return std::numeric_limits<std::int32_t>::max();
    case 6:
      return -2;
    default:
      return -1;
  }
}

// The count must already have been checked against the room, because the loop indexes the block
// directly.
void Life::CheckOutput(Block& block, unsigned from, unsigned count, const char* call) {
  for (unsigned c = 0; c < channels; ++c)
    for (unsigned i = 0; i < count; ++i)
      if (!std::isfinite(block.samples[c][from + i]))
        return Fail(std::string(call) + " wrote a sample that is not finite");
}

void Life::CheckMarkers(const std::vector<TransientMarker>& markers, unsigned capacity) {
  for (unsigned i = 0; i < capacity; ++i) {
    // The list ends at a position of -1. The minimum is what the callers fill in beforehand, so
    // meeting it means that the engine wrote no further entry.
    if (markers[i].position == -1) return;
    if (markers[i].position == std::numeric_limits<std::int64_t>::min()) return;
    if (markers[i].position < 0 || !std::isfinite(markers[i].strength))
      return Fail("a detected marker is at " + std::to_string(markers[i].position) +
                  " with strength " + std::to_string(markers[i].strength));
  }
}

void Life::CallProcess(bool draining) {
  const unsigned frames = draining ? 1024 : bytes.Pick(kFrames);
  const unsigned inOffset = draining ? 0 : bytes.Byte() % 17;
  const unsigned outOffset = draining ? 0 : bytes.Byte() % 17;
  const std::int32_t end = draining ? -1 : EndPosition(frames);
  // Room is asked for before the call, with the largest ratio that may apply. This runs before
  // lastCallStart moves on, so schedules passed during the previous call still count.
  const unsigned room = engine->GetMaxOutputFrames(stream, frames, RoomRatio());
  // The buffers end exactly with the last usable frame, offset included, so that a step too far
  // leaves the allocation and a memory checker can see it.
  Block in(channels, inOffset + frames);
  Block out(channels, outOffset + room);
  Fill(in, inOffset, frames, draining);
  const unsigned markerCapacity = draining ? 0 : bytes.Byte() % 5;
  std::vector<TransientMarker> markers(markerCapacity,
                                       {std::numeric_limits<std::int64_t>::min(), 0.0f, 0});
  // A value far above any ordinary room: if the call leaves the count unwritten, the check below
  // reports it.
  unsigned produced = 0xDEADBEEF;
  lastCallStart = inputPosition;
  const bool fits =
      engine->Process(stream, in.Pointers(), frames, inOffset, out.Pointers(), room, outOffset, end,
                      &produced, markerCapacity, markers.empty() ? nullptr : markers.data());
  // Process is taken to use all of its input, so the position moves by the full block. From here
  // the ratio in effect is read from the engine, and the pending one is dropped.
  inputPosition += frames;
  pendingRatio = kNaND;
  // This check must come first, as CheckOutput trusts the count when it indexes the block.
  if (produced > room) return Fail("Process reported more frames than the room it had");
  if (!fits && !usedFixedOutput) return Fail("Process failed with the promised room");
  CheckOutput(out, outOffset, produced, "Process");
  CheckMarkers(markers, markerCapacity);
  // Only an end from 0 to frames that comes with input counts. For 512 frames, 512 counts, while
  // 612 and -1 do not.
  if (frames > 0 && end >= 0 && static_cast<unsigned>(end) <= frames) endGiven = true;
}

void Life::CallFixedOutput(bool draining) {
  usedFixedOutput = true;
  // Draining gives no input at all and asks for 1024 frames, whereas CallProcess drains by feeding
  // 1024 frames of silence.
  const unsigned frames = draining ? 0 : bytes.Pick(kFrames);
  const unsigned outFrames = draining ? 1024 : bytes.Pick(kFrames);
  const unsigned inOffset = draining ? 0 : bytes.Byte() % 17;
  const unsigned outOffset = draining ? 0 : bytes.Byte() % 17;
  const std::int32_t end = draining ? -1 : EndPosition(frames);
  Block in(channels, inOffset + frames);
  Block out(channels, outOffset + outFrames);
  Fill(in, inOffset, frames, draining);
  const unsigned markerCapacity = draining ? 0 : bytes.Byte() % 5;
  std::vector<TransientMarker> markers(markerCapacity,
                                       {std::numeric_limits<std::int64_t>::min(), 0.0f, 0});
  unsigned consumed = 0xDEADBEEF;
  unsigned produced = 0xDEADBEEF;
  lastCallStart = inputPosition;
  const bool complete = engine->ProcessFixedOutput(
      stream, in.Pointers(), frames, &consumed, inOffset, out.Pointers(), outFrames, &produced,
      outOffset, end, markerCapacity, markers.empty() ? nullptr : markers.data());
  // Both counts are checked before use: one moves the input position, the other bounds the reads
  // in CheckOutput.
  if (consumed > frames) return Fail("ProcessFixedOutput consumed more input than it was given");
  if (produced > outFrames) return Fail("ProcessFixedOutput produced more than it was asked");
  // Only consumed input counts. The rest is not offered again as such; the next block is filled
  // starting from the index of the first frame not taken.
  inputPosition += consumed;
  pendingRatio = kNaND;
  CheckOutput(out, outOffset, produced, "ProcessFixedOutput");
  CheckMarkers(markers, markerCapacity);
  // A complete call that delivers less than was asked claims that nothing more will come, so the
  // stream must agree that it is finished.
  if (complete && produced < outFrames && !engine->IsFinished(stream))
    return Fail("ProcessFixedOutput reported the end but the stream is not finished");
  // Compared with consumed and not with frames: an end at 500 of 512 frames has not been reached
  // if only 256 were taken.
  if (consumed > 0 && end >= 0 && static_cast<unsigned>(end) <= consumed) endGiven = true;
}

// After an end that came with real input the stream must finish within the
// calls that its delay and the longest stretch can need, also when some lives
// go on changing settings and schedules during the first calls of the drain.
void Life::Drain() {
  // Draining through fixed output is tried only in lives that have used it before; otherwise no
  // byte is read for the choice.
  const bool fixed = usedFixedOutput && bytes.Bit();
  // Up to two seconds of delay at the stream's rate, at the longest stretch,
  // in calls of 1024 frames; a stream that needs more than this never ends.
  const std::int64_t bound = 64 + 2 * 8 * static_cast<std::int64_t>(sampleRate) / 1024;
  // Such a life changes settings before each of the first eight drain calls while bytes remain;
  // after that the stream is left alone to finish. At 48000 Hz the bound comes to 64 + 750 = 814
  // calls.
  const bool hostile = bytes.Bit();
  for (std::int64_t calls = 0; calls < bound && failure.empty(); ++calls) {
    if (engine->IsFinished(stream)) return;
    if (hostile && calls < 8 && !bytes.Empty()) ChangeSetting();
    fixed ? CallFixedOutput(true) : CallProcess(true);
  }
  // Asked once more after the loop, because the last allowed call may be the one that finished the
  // stream.
  if (failure.empty() && !engine->IsFinished(stream))
    Fail("the stream did not finish after its end arrived with real input");
}

void Life::CheckGetters() {
  const double ratio = engine->GetTimeRatio(stream);
  const double pitch = engine->GetPitchShift(stream);
  // Written as a negated range so that NaN, for which both comparisons are false, fails as well.
  if (!(ratio >= 0.125 && ratio <= 8.0)) return Fail("GetTimeRatio left its range");
  if (!(pitch >= -36.0 && pitch <= 36.0)) return Fail("GetPitchShift left its range");
  const float values[] = {
      engine->GetTransientSensitivity(stream), engine->GetFormantShift(stream),
      engine->GetFormantAmount(stream),        engine->GetFormantSmoothing(stream),
      engine->GetChannelCoherence(stream),     engine->GetHarmonicAlignment(stream),
      engine->GetNoiseRandomization(stream)};
  for (float value : values)
    if (!std::isfinite(value)) return Fail("a getter returned a value that is not finite");
  // Sizing queries must survive any argument.
  engine->GetMaxOutputFrames(stream, bytes.Word(), static_cast<float>(bytes.Pick(kRatios)));
  engine->GetRequiredInputFrames(stream, bytes.Word(), static_cast<float>(bytes.Pick(kRatios)));
  // The limit keeps the expected value, at most 7499999, well inside 32 bits. Adding 1 before
  // halving rounds halves up: 3 frames give 3 + 2 = 5, and 4 give 6.
  const unsigned frames = bytes.Word() % 5000000u;
  if (engine->ScaleByOneAndAHalf(frames) != static_cast<std::int32_t>(frames + (frames + 1) / 2))
    Fail("ScaleByOneAndAHalf is not 1.5 x frames rounded half away from zero");
}

// The order of the reads is the input format, so moving one changes what every stored byte string
// means.
std::string Life::Run() {
  engine = MakeEngine();
  const unsigned rates[] = {0,     1,     7999,   8000,   11025,  22050,      44100,
                            48000, 96000, 192000, 384000, 384001, 4000000000u};
  channels = bytes.Byte() % (limits.maxChannels + 1);
  sampleRate = bytes.Pick(rates);
  // Rates that could be made but exceed the limit are lowered to it; with a limit of 48000, 192000
  // becomes 48000. Those above 384000 stay, so that their refusal is still tested.
  if (sampleRate > limits.maxSampleRate && sampleRate <= 384000) sampleRate = limits.maxSampleRate;
  const unsigned quality = bytes.Byte() % 16;
  const bool phaseVocoder = bytes.Bit();
  const bool fineSplicing = bytes.Bit();
  const float segments[] = {kNaN, -kInf, kInf, -10.0f, 0.0f, 9.0f, 10.0f, 37.0f, 100.0f, 1e9f};
  const float segmentMs = bytes.Pick(segments);
  const unsigned maxBlocks[] = {0, 1, 256, 1024, 4096, 0xFFFFFFFFu};
  engine->CreateProcessingInfo(&stream, channels, sampleRate, quality, phaseVocoder, fineSplicing,
                               segmentMs, bytes.Pick(maxBlocks));
  source = SampleSource(bytes.Word());
  // The model's own rule for which streams can exist. CreateProcessingInfo must agree in both
  // directions, giving a stream when this holds and null when it does not; the other arguments,
  // however odd, must not prevent one.
  const bool makeable = channels > 0 && sampleRate >= 8000 && sampleRate <= 384000;
  if ((stream != nullptr) != makeable) {
    engine->DestroyProcessingInfo(stream);
    return makeable ? "a stream that can be made came back null" : "an impossible stream was made";
  }
  if (stream == nullptr) {
    // Destroying a null stream is part of the test and has to be harmless.
    engine->DestroyProcessingInfo(nullptr);
    return "";
  }
  // The stream may outlive the engine that made it and go on through another.
  if (bytes.Bit()) engine = MakeEngine();

  // 0: Process only, 1: ProcessFixedOutput only, else both mixed.
  const unsigned calls = bytes.Byte() % 3;
  // Stops after 48 steps, on a failure, at the first real end, or when the bytes run out, since
  // every later choice would then be 0.
  for (int step = 0; step < 48 && failure.empty() && !endGiven && !bytes.Empty(); ++step) {
    const std::uint8_t action = bytes.Byte() % 8;
    if (action < 3) {
      ChangeSetting();
    } else if (action == 3) {
      CheckGetters();
    } else {
      // In mixed lives the low bit of the action decides: 5 and 7 use fixed output, 4 and 6 use
      // Process.
      const bool fixed = calls == 1 || (calls == 2 && (action & 1));
      fixed ? CallFixedOutput(false) : CallProcess(false);
    }
  }
  // A life whose end never came with real input is not drained, as nothing obliges its stream to
  // finish.
  if (failure.empty() && endGiven) Drain();
  if (failure.empty()) CheckGetters();
  // Reached after a failure as well, so the stream is released whatever the checks found.
  engine->DestroyProcessingInfo(stream);
  return failure;
}

}  // namespace

std::string RunStreamLife(const std::uint8_t* bytes, std::size_t size, const LifeLimits& limits) {
  // The reader has to outlive the Life, which keeps a reference to it.
  ByteReader reader(bytes, size);
  Life life(reader, limits);
  return life.Run();
}

}  // namespace oskel_fuzz
