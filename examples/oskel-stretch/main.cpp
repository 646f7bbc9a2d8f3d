// oskel-stretch: changes the duration and pitch of a sound file.
//
//   oskel-stretch [settings] IN OUT
//
// It streams the file through one Oskel stream in blocks, so its memory does
// not grow with the file, and keeps the input's sample rate and channels.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio_files.h"
#include "oskel/engine.h"

namespace {

using vmOskel_v1_2::OskelEngine;
using vmOskel_v1_2::ProcessingInfo;

// The stream is created for this block size, and the input buffers, the output room and each read
// depend on it too, so it has to stay one shared value.
constexpr unsigned kBlockFrames = 1024;

struct Settings {
  std::string input;
  std::string output;
  double timeRatio = 1.0;
  double pitchSemitones = 0.0;
  bool formantCorrection = false;
  float formantShift = 0.0f;
  float formantAmount = 1.0f;
  float formantSmoothing = 1.0f;
  float transientSensitivity = 1.0f;
  bool timeDomain = false;
  bool fineSplicing = false;
  float segmentMs = 37.0f;
  unsigned quality = 1;
  float channelCoherence = 1.0f;
  float harmonicAlignment = 1.0f;
  float noiseRandomization = 0.2f;
};

// Binds each option to a field of settings by reference, so settings must outlive the parse. The
// defaults shown in the help are captured here from the fields' current values, and a value
// outside its range is rejected while parsing, before any file is opened.
void AddOptions(CLI::App& app, Settings& settings) {
  app.add_option("IN", settings.input, "Sound file to read")->required();
  app.add_option("OUT", settings.output, "Sound file to write (same format as IN)")->required();
  app.add_option("-t,--time-ratio", settings.timeRatio,
                 "Output duration over input duration, 0.125 to 8")
      ->check(CLI::Range(0.125, 8.0))
      ->capture_default_str();
  app.add_option("-p,--pitch", settings.pitchSemitones, "Pitch shift in semitones, -36 to 36")
      ->check(CLI::Range(-36.0, 36.0))
      ->capture_default_str();
  app.add_flag("--formant-correction", settings.formantCorrection,
               "Keep the spectral envelope in place while the pitch moves");
  app.add_option("--formant-shift", settings.formantShift,
                 "Where the corrected envelope goes, in semitones, -36 to 36")
      ->check(CLI::Range(-36.0f, 36.0f))
      ->capture_default_str();
  app.add_option("--formant-amount", settings.formantAmount,
                 "How much of the correction applies, 0 to 1.1")
      ->check(CLI::Range(0.0f, 1.1f))
      ->capture_default_str();
  app.add_option("--formant-smoothing", settings.formantSmoothing,
                 "How broadly the envelope is taken, 0.7 to 4")
      ->check(CLI::Range(0.7f, 4.0f))
      ->capture_default_str();
  app.add_option("--transient-sensitivity", settings.transientSensitivity,
                 "How readily onsets are found, 0.3 to 2")
      ->check(CLI::Range(0.3f, 2.0f))
      ->capture_default_str();
  app.add_flag("--time-domain", settings.timeDomain,
               "Splice segments of the input instead of resynthesising its spectrum");
  app.add_flag("--fine-splicing", settings.fineSplicing,
               "Time domain: shorter crossfades and periods, without onset alignment");
  app.add_option("--segment-ms", settings.segmentMs,
                 "Time domain: longest splice segment in ms, 10 to 100")
      ->check(CLI::Range(10.0f, 100.0f))
      ->capture_default_str();
  app.add_option("-q,--quality", settings.quality,
                 "Phase vocoder: 0 to 9 split the sound into bands (higher is finer and slower), "
                 "10 to 12 keep it whole and run faster")
      ->check(CLI::Range(0u, 12u))
      ->capture_default_str();
  app.add_option("--channel-coherence", settings.channelCoherence,
                 "Phase vocoder: how firmly channels keep their phase relation, 0 to 4")
      ->check(CLI::Range(0.0f, 4.0f))
      ->capture_default_str();
  app.add_option("--harmonic-alignment", settings.harmonicAlignment,
                 "Phase vocoder: how firmly partials lock to the pitch, 0 to 4")
      ->check(CLI::Range(0.0f, 4.0f))
      ->capture_default_str();
  app.add_option("--noise-randomization", settings.noiseRandomization,
                 "Phase vocoder: how freely noisy parts are resynthesised, 0 to 2")
      ->check(CLI::Range(0.0f, 2.0f))
      ->capture_default_str();
}

// Comparing the strings catches identical spellings; equivalent() also catches different paths to
// one file, such as a.wav and ./a.wav, or a link. With the error code it returns false instead of
// throwing when OUT does not exist yet, which is the usual case.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return a == b || std::filesystem::equivalent(a, b, error);
}

// Shows how far the input has got, on a terminal only.
class Progress {
 public:
  // Requiring a positive total also keeps Update from dividing by zero.
  explicit Progress(std::int64_t totalFrames)
      : total(totalFrames), shown(isatty(STDERR_FILENO) != 0 && totalFrames > 0) {}
  void Update(std::int64_t frames) {
    if (!shown) return;
    // Integer division rounds down: 1024 of 44100 frames gives 102400 / 44100, shown as 2%.
    // Redrawing only when the number changes keeps terminal output low, and last starts at -1 so
    // that 0% is drawn too.
    const int percent = static_cast<int>(100 * frames / total);
    if (percent == last) return;
    last = percent;
    std::fprintf(stderr, "\r%3d%%", percent);
  }
  void Finish() {
    // Four blanks cover the three digits and the percent sign, and the carriage return leaves the
    // cursor at the start for the next message.
    if (shown) std::fprintf(stderr, "\r    \r");
  }

 private:
  std::int64_t total;
  bool shown;
  int last = -1;
};

// The pointers refer to the vectors' own storage, so they hold only while no channel is resized
// and the buffers live.
std::vector<float*> Pointers(std::vector<std::vector<float>>& channels) {
  std::vector<float*> pointers;
  for (auto& channel : channels)
    pointers.push_back(channel.data());
  return pointers;
}

// Ties the engine's lifetime to a scope, so that it is destroyed on every exit from Stretch,
// exceptions included. Copying is disabled because two handles would destroy one engine twice.
struct EngineHandle {
  EngineHandle() { OskelEngine::Create(&engine); }
  ~EngineHandle() { OskelEngine::Destroy(engine); }
  EngineHandle(const EngineHandle&) = delete;
  EngineHandle& operator=(const EngineHandle&) = delete;
  OskelEngine* engine = nullptr;
};

// Runs the whole job: checks the paths, opens the input, sets up the stream, feeds it block by
// block, drains it and commits the output. Failures leave as exceptions, and the local objects
// then clean up in reverse order of declaration.
void Stretch(const Settings& settings) {
  if (SameFile(settings.input, settings.output)) {
    throw std::runtime_error("OUT must not be the same file as IN");
  }
  oskel_stretch::InputFile input(settings.input);
  const unsigned channels = input.Channels();

  EngineHandle handle;
  OskelEngine& engine = *handle.engine;
  ProcessingInfo* stream = nullptr;
  // The time-domain flag goes in inverted, because this argument selects the phase vocoder when
  // true.
  engine.CreateProcessingInfo(&stream, channels, input.SampleRate(), settings.quality,
                              !settings.timeDomain, settings.fineSplicing, settings.segmentMs,
                              kBlockFrames);
  if (stream == nullptr) {
    throw std::runtime_error("cannot process audio at " + std::to_string(input.SampleRate()) +
                             " Hz (8000 to 384000 Hz work)");
  }
  // Declared after the handle, so the stream is destroyed before the engine it belongs to, and
  // after the null check, so it always holds a real stream.
  struct StreamGuard {
    OskelEngine& engine;
    ProcessingInfo* stream;
    ~StreamGuard() { engine.DestroyProcessingInfo(stream); }
  } guard{engine, stream};

  engine.SetTimeRatio(stream, settings.timeRatio);
  engine.SetPitchShift(stream, settings.pitchSemitones);
  engine.SetFormantCorrection(stream, settings.formantCorrection);
  engine.SetFormantShift(stream, settings.formantShift);
  engine.SetFormantAmount(stream, settings.formantAmount);
  engine.SetFormantSmoothing(stream, settings.formantSmoothing);
  engine.SetTransientSensitivity(stream, settings.transientSensitivity);
  engine.SetChannelCoherence(stream, settings.channelCoherence);
  engine.SetHarmonicAlignment(stream, settings.harmonicAlignment);
  engine.SetNoiseRandomization(stream, settings.noiseRandomization);

  // The time ratio stays fixed for the whole run, so one size computed here serves every call, and
  // the output buffers and their pointers are never rebuilt.
  const unsigned room =
      engine.GetMaxOutputFrames(stream, kBlockFrames, static_cast<float>(settings.timeRatio));
  std::vector<std::vector<float>> block(channels, std::vector<float>(kBlockFrames));
  std::vector<std::vector<float>> next(channels, std::vector<float>(kBlockFrames));
  std::vector<std::vector<float>> out(channels, std::vector<float>(room));
  std::vector<float*> outPointers = Pointers(out);

  // Opened only once the stream exists, so a rejected sample rate leaves no temporary file behind.
  oskel_stretch::OutputFile output(settings.output, input.Info());
  Progress progress(input.Frames());
  std::uint64_t clipped = 0;
  std::int64_t framesRead = 0;
  // Feeds one block and writes whatever came out at once. end is the frame within this block where
  // the input stops, or -1 when it does not stop here. The input pointers are rebuilt on each call
  // because the main loop swaps block and next.
  const auto process = [&](std::vector<std::vector<float>>& frames, unsigned count,
                           std::int32_t end) {
    std::vector<float*> in = Pointers(frames);
    unsigned produced = 0;
    engine.Process(stream, in.data(), count, 0, outPointers.data(), room, 0, end, &produced, 0,
                   nullptr);
    clipped += output.Write(outPointers.data(), produced, 0);
  };

  // One block of look-ahead tells which block holds the end of the input.
  unsigned count = input.Read(block, kBlockFrames);
  if (count == 0) {
    // An empty input still needs its end: it comes with one block of silence.
    for (auto& channel : block)
      std::fill(channel.begin(), channel.end(), 0.0f);
    process(block, kBlockFrames, 0);
  }
  // An input of 2500 frames arrives as 1024, 1024 and 452, then 0, so the calls get end = -1, -1
  // and 452. With exactly 2048 frames the second call gets end = 1024. After an empty input the
  // loop does not run at all.
  while (count > 0) {
    const unsigned nextCount = input.Read(next, kBlockFrames);
    framesRead += count;
    process(block, count, nextCount == 0 ? static_cast<std::int32_t>(count) : -1);
    progress.Update(framesRead);
    // Exchanges the two buffers without copying samples; the old block is overwritten by the next
    // read.
    std::swap(block, next);
    count = nextCount;
  }
  // Silence drains what the stream still holds.
  for (auto& channel : block)
    std::fill(channel.begin(), channel.end(), 0.0f);
  // The end was already announced above, so these blocks pass -1. One block may yield only part of
  // what remains, hence the loop until the stream reports that it is finished.
  while (!engine.IsFinished(stream))
    process(block, kBlockFrames, -1);
  progress.Finish();
  // Comes after the last write: an exception before this point leaves an existing OUT untouched.
  output.Commit();
  if (clipped > 0) {
    std::cerr << "note: " << clipped << " samples lay beyond full scale and were clipped\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Changes the duration and pitch of a sound file."};
  Settings settings;
  AddOptions(app, settings);
  app.failure_message([](const CLI::App* /*app*/, const CLI::Error& error) {
    return std::string("oskel-stretch: ") + error.what() + " (see --help)\n";
  });
  // Returns from main itself when parsing stops, both for bad arguments and for --help, so Stretch
  // runs only with a complete set of options.
  CLI11_PARSE(app, argc, argv);
  try {
    Stretch(settings);
  } catch (const std::exception& error) {
    std::cerr << "oskel-stretch: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
