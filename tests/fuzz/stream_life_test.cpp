// Seeded hostile lives of streams: byte strings from a fixed generator, each
// turned into a stream's life by the same driver the fuzzer runs, and the
// lives that once broke a promise.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/fuzz/stream_life.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Stereo at up to 48 kHz keeps the seeded lives quick under the sanitizers;
// the fuzzer covers every stream.
constexpr oskel_fuzz::LifeLimits kSeededLimits{2, 48000};
constexpr int kLivesPerShard = 32;

std::string Describe(const Bytes& bytes) {
  std::string text;
  for (std::uint8_t byte : bytes)
    text += std::to_string(byte) + ",";
  return text;
}

// Each shard draws its own lives, so that the shards can run side by side.
class SeededLives : public testing::TestWithParam<int> {};

TEST_P(SeededLives, KeepEveryPromise) {
  std::mt19937 generator(20261230 + GetParam());
  for (int life = 0; life < kLivesPerShard; ++life) {
    Bytes bytes(64 + generator() % 448);
    for (auto& byte : bytes)
      byte = static_cast<std::uint8_t>(generator());
    const std::string failure =
        oskel_fuzz::RunStreamLife(bytes.data(), bytes.size(), kSeededLimits);
    EXPECT_EQ(failure, "") << "life " << life << ": bytes " << Describe(bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, SeededLives, testing::Range(0, 4));

struct Finding {
  const char* what;
  Bytes bytes;
};

// Lives that once broke a promise, cut down to the bytes that matter.
const Finding kFindings[] = {
    // ProcessFixedOutput named an end (0) with no input and was given no
    // more: it used to invent silence as input; then the end came with real
    // input through Process, and fixed-output calls without an end position
    // never finished the stream.
    {"fixed output after an end",
     {224, 178, 210, 153, 139, 153, 59,  228, 94,  199, 194, 126, 134, 1,   96,  45,  195, 122, 62,
      120, 6,   88,  13,  24,  149, 85,  238, 13,  164, 252, 171, 46,  201, 27,  23,  188, 24,  220,
      74,  107, 137, 173, 137, 141, 14,  194, 2,   43,  226, 19,  1,   4,   213, 183, 8,   177, 58,
      108, 63,  17,  180, 228, 14,  46,  10,  224, 200, 181, 155, 255, 136, 250, 235, 177, 121, 140,
      172, 250, 194, 224, 169, 85,  21,  238, 69,  30,  141, 133, 96,  38,  6,   7,   211, 137, 33,
      125, 79,  130, 25,  30,  53,  159, 224, 25,  48,  102, 123, 182, 185, 76,  190, 35,  125, 131,
      124, 228, 183, 152, 111, 131, 72,  246, 251, 181, 5,   177, 44,  82,  189, 144, 27,  136, 140,
      74,  234, 148, 114, 251, 63,  237, 84,  113, 83,  49,  215, 49,  118, 59,  8,   192, 186, 177,
      120, 247, 236, 32,  86,  108, 3,   253, 3,   3,   163, 251, 253, 220, 132, 53,  15,  17,  199,
      190, 183, 218, 124, 156, 15,  110, 58,  67,  64,  169, 146, 62,  31,  227, 114, 186, 135, 47,
      222, 57,  68,  171, 212, 81,  202, 159, 226, 165, 219, 128, 131}},
    // A phase-vocoder stream reported an onset in the detector's first frame
    // at a negative input position.
    {"onset before the start",
     {227, 138, 208, 107, 194, 105, 75,  105, 81,  63,  31,  23,  101, 1,   111, 4,   190, 86,
      97,  127, 162, 214, 218, 204, 233, 189, 116, 114, 163, 169, 40,  116, 28,  231, 206, 164,
      157, 99,  227, 67,  255, 108, 205, 243, 24,  209, 32,  82,  183, 101, 214, 183, 40,  240,
      7,   104, 218, 21,  83,  97,  131, 232, 203, 141, 23,  94,  220, 62,  61,  242, 50}},
};

TEST(StreamLifeFindings, StayMended) {
  for (const Finding& finding : kFindings) {
    EXPECT_EQ(oskel_fuzz::RunStreamLife(finding.bytes.data(), finding.bytes.size()), "")
        << finding.what;
  }
}

}  // namespace
