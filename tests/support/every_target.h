#pragma once

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdint>
#include <string>
#include <vector>

// A fixture whose tests run once on every instruction set that both the build
// and the processor support, so that each vector kernel is checked on each.
class EveryTarget : public testing::TestWithParam<std::int64_t> {
 protected:
  void SetUp() override {
    hwy::SetSupportedTargetsForTest(GetParam());
    hwy::GetChosenTarget().Update(hwy::SupportedTargets());
  }
  void TearDown() override {
    hwy::SetSupportedTargetsForTest(0);
    hwy::GetChosenTarget().Update(hwy::SupportedTargets());
  }
};

inline std::string TargetName(const testing::TestParamInfo<std::int64_t>& info) {
  return hwy::TargetName(info.param);
}

// Every instruction set that both the build and the processor support.
// Listing them while one is forced would list only that one, so the forcing
// is lifted first.
inline std::vector<std::int64_t> AllInstructionSets() {
  hwy::SetSupportedTargetsForTest(0);
  return hwy::SupportedAndGeneratedTargets();
}

// Runs body once on every instruction set, then lifts the forcing.
template <class Body>
void OnEveryInstructionSet(const Body& body) {
  for (const std::int64_t target : AllInstructionSets()) {
    hwy::SetSupportedTargetsForTest(target);
    SCOPED_TRACE(hwy::TargetName(target));
    body();
  }
  hwy::SetSupportedTargetsForTest(0);
}
