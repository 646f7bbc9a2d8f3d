// Creating an engine or a stream with each of its heap allocations failing in
// turn: every failure must reach the caller as std::bad_alloc, with every
// block allocated until then released again.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>

#include "oskel/engine.h"
#include "tests/package/failing_allocator.h"

namespace {

using vmOskel_v1_2::OskelEngine;
using vmOskel_v1_2::ProcessingInfo;

enum class Outcome { kCreated, kBadAlloc, kOtherException };

// Makes something and releases it again, under a FailingAllocator set up by
// the caller.
Outcome Attempt(const std::function<void()>& makeAndRelease) {
  try {
    makeAndRelease();
    return Outcome::kCreated;
  } catch (const std::bad_alloc&) {
    return Outcome::kBadAlloc;
  } catch (...) {
    return Outcome::kOtherException;
  }
}

// Fails allocation 1, 2, ... of makeAndRelease until it gets through with no
// failure left to inject; returns how many allocations that took.
long FailEachAllocation(const std::function<void()>& makeAndRelease, const std::string& what) {
  makeAndRelease();  // anything made once per process is made now
  for (long failAt = 1;; ++failAt) {
    Outcome outcome;
    bool failed;
    long live;
    {
      FailingAllocator allocator(failAt);
      outcome = Attempt(makeAndRelease);
      failed = allocator.Failed();
      live = allocator.Live();
    }
    EXPECT_EQ(live, 0) << what << ": blocks left behind with allocation " << failAt << " failing";
    if (outcome == Outcome::kCreated) {
      EXPECT_FALSE(failed) << what << ": allocation " << failAt << " failed unreported";
      return failAt - 1;
    }
    EXPECT_EQ(outcome, Outcome::kBadAlloc) << what << ", allocation " << failAt;
    EXPECT_TRUE(failed) << what << ": threw with allocation " << failAt << " not yet reached";
    if (::testing::Test::HasFailure()) return failAt;
  }
}

class AllocationFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FailingAllocator::Available()) GTEST_SKIP() << "the sanitizer owns the allocator";
  }
};

TEST_F(AllocationFailure, EngineCreation) {
  const long allocations = FailEachAllocation(
      [] {
        OskelEngine* engine = nullptr;
        OskelEngine::Create(&engine);
        OskelEngine::Destroy(engine);
      },
      "engine");
  EXPECT_GT(allocations, 0);
}

struct StreamCase {
  const char* name;
  unsigned channels;
  unsigned sampleRate;
  bool phaseVocoder;
  unsigned quality;
  bool fineSplicing;
};

// Shows the case by name in test listings rather than as raw bytes.
void PrintTo(const StreamCase& c, std::ostream* os) {
  *os << c.name;
}

class StreamAllocationFailure : public AllocationFailure,
                                public ::testing::WithParamInterface<StreamCase> {};

TEST_P(StreamAllocationFailure, StreamCreation) {
  const StreamCase& c = GetParam();
  OskelEngine* engine = nullptr;
  OskelEngine::Create(&engine);
  const long allocations = FailEachAllocation(
      [&] {
        ProcessingInfo* stream = nullptr;
        engine->CreateProcessingInfo(&stream, c.channels, c.sampleRate, c.quality, c.phaseVocoder,
                                     c.fineSplicing, 37.0f, 1024);
        if (stream == nullptr) throw std::logic_error("no stream");
        engine->DestroyProcessingInfo(stream);
      },
      c.name);
  EXPECT_GT(allocations, 0);
  OskelEngine::Destroy(engine);
}

INSTANTIATE_TEST_SUITE_P(
    EachMode, StreamAllocationFailure,
    ::testing::Values(StreamCase{"TimeDomainWithOnsets", 2, 16000, false, 0, false},
                      StreamCase{"TimeDomainFineSplicing", 1, 8000, false, 0, true},
                      StreamCase{"VocoderFourBands", 2, 16000, true, 1, false},
                      StreamCase{"VocoderOneBand", 3, 22050, true, 12, false}),
    [](const ::testing::TestParamInfo<StreamCase>& param) {
      return std::string(param.param.name);
    });

}  // namespace
