// Streams of one engine run on several threads at once, each created, run and
// destroyed on its own thread, and each must give exactly the output it gives
// alone. One stream outlives the engine that made it and is finished and
// destroyed through another. Run under ThreadSanitizer, this shows that the
// engine shares no mutable state between streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "tests/engine/api/stream_runner.h"

namespace oskel_test {
namespace {

struct Job {
  StreamOptions options;
  unsigned channels;
  double timeRatio;
  double pitchShift;
  bool formantCorrection;
  unsigned seed;
};

Audio InputFor(const Job& job) {
  Audio input;
  for (unsigned c = 0; c < job.channels; ++c) {
    std::vector<float> samples = Tone(6000, 220.0 * (c + 1), job.options.sampleRate, 0.4f);
    const std::vector<float> noise = Noise(samples.size(), job.seed + c, 0.05f);
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] += noise[i];
    input.push_back(samples);
  }
  return input;
}

// Runs the job on a stream that `creator` makes and sets up; the processing
// calls go through `runner`, and after `creatorCalls` calls `destroyCreator`
// runs (the stream must not notice). `runner` destroys the stream.
Audio RunJob(const Job& job, OskelEngine& creator, OskelEngine& runner,
             const std::function<void()>& destroyCreator = {}) {
  ProcessingInfo* stream = nullptr;
  creator.CreateProcessingInfo(&stream, job.channels, job.options.sampleRate, job.options.quality,
                               job.options.phaseVocoder, job.options.fineSplicing,
                               job.options.segmentMs, 1024);
  EXPECT_NE(stream, nullptr);
  if (stream == nullptr) return {};
  creator.SetTimeRatio(stream, job.timeRatio);
  creator.SetPitchShift(stream, job.pitchShift);
  creator.SetFormantCorrection(stream, job.formantCorrection);
  std::function<void(std::int64_t)> beforeBlock;
  if (destroyCreator) {
    beforeBlock = [&](std::int64_t position) {
      if (position == 2048) destroyCreator();
    };
  }
  Audio output = RunProcess(runner, stream, InputFor(job), 1024, beforeBlock);
  runner.DestroyProcessingInfo(stream);
  return output;
}

const Job kJobs[] = {
    {StreamOptions{44100, false, 0, false}, 2, 1.3, 2.0, false, 1},
    {StreamOptions{22050, false, 0, true, 20.0f}, 1, 0.7, -3.0, true, 2},
    {StreamOptions{48000, true, 1}, 2, 1.6, 0.0, false, 3},
    {StreamOptions{32000, true, 10}, 1, 0.8, 4.0, true, 4},
};

TEST(Concurrency, StreamsOnThreadsMatchTheirRunsAlone) {
  EnginePtr engine = MakeEngine();
  std::vector<Audio> alone;
  for (const Job& job : kJobs) {
    alone.push_back(RunJob(job, *engine, *engine));
    ASSERT_FALSE(alone.back().empty());
    ASSERT_GT(alone.back()[0].size(), 0u);
  }

  constexpr int kRounds = 2;
  std::vector<std::vector<Audio>> together(std::size(kJobs), std::vector<Audio>(kRounds));
  std::vector<std::thread> threads;
  for (size_t j = 0; j < std::size(kJobs); ++j) {
    threads.emplace_back([&, j] {
      for (int round = 0; round < kRounds; ++round)
        together[j][round] = RunJob(kJobs[j], *engine, *engine);
    });
  }
  // Meanwhile a stream made by an engine of its own outlives that engine and
  // is finished and destroyed through the shared one.
  EnginePtr own = MakeEngine();
  const Audio orphaned = RunJob(kJobs[2], *own, *engine, [&] { own.reset(); });
  for (std::thread& thread : threads)
    thread.join();

  EXPECT_EQ(own, nullptr);
  EXPECT_EQ(orphaned, alone[2]);
  for (size_t j = 0; j < std::size(kJobs); ++j) {
    for (int round = 0; round < kRounds; ++round)
      EXPECT_EQ(together[j][round], alone[j]) << "job " << j << ", round " << round;
  }
}

}  // namespace
}  // namespace oskel_test
