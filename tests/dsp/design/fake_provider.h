/*
 * Stands in for the memory and FFT providers in tests, really allocating and building set-ups
 * while keeping records that a test can read. Allocate and Free are matched through a map from
 * block to byte count, and the destructor reports blocks still out, so the object must outlive its
 * users. Prepare has to come before Get for an order.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "dsp/design/providers.h"
#include "foundation/kit/transforms/fft.h"

// A provider of scratch memory and real FFT set-ups that records how it is
// used: every block it hands out must come back with its own byte count, and
// only prepared orders are served.
class FakeProvider : public DSP::MemoryProvider, public DSP::FFTProvider {
 public:
  FakeProvider() = default;
  FakeProvider(const FakeProvider&) = delete;
  FakeProvider& operator=(const FakeProvider&) = delete;
  ~FakeProvider() override {
    EXPECT_TRUE(outstanding_.empty()) << "blocks not given back";
    for (auto& entry : setups_)
      IPP::FFTFree_Float(entry.second);
  }

  void Notify(unsigned bytes) override { notified.push_back(bytes); }
  void* Allocate(unsigned bytes) override {
    // aligned_alloc wants a size that is a multiple of the alignment, so 100 bytes become 128. The
    // map keeps the count asked for, which Free must repeat.
    void* block = std::aligned_alloc(64, (bytes + 63) / 64 * 64);
    outstanding_[block] = bytes;
    ++allocations;
    return block;
  }
  void Free(void* block, unsigned bytes) override {
    const auto found = outstanding_.find(block);
    // On an unknown block the ASSERT returns here, before the erase and the free.
    ASSERT_NE(found, outstanding_.end()) << "a block the provider never gave";
    EXPECT_EQ(found->second, bytes);
    outstanding_.erase(found);
    std::free(block);
  }

  void Prepare(int order) override {
    prepared.insert(order);
    if (setups_.contains(order)) return;
    IPP::FFTState_Float* setup = nullptr;
    IPP::FFTInitAlloc_Float(&setup, order);
    ASSERT_NE(setup, nullptr);
    setups_[order] = setup;
    int bytes = 0;
    IPP::FFTGetBufSize_Float(setup, &bytes);
    // One work buffer serves all orders and grows to the largest need. Growing may move it, so a
    // pointer from WorkBuffer does not outlast a later Prepare.
    if (static_cast<std::size_t>(bytes) > work_.size())
      work_.resize(static_cast<std::size_t>(bytes));
  }
  IPP::FFTState_Float* Get(int order) override {
    ++gets;
    const auto found = setups_.find(order);
    return found == setups_.end() ? nullptr : found->second;
  }
  std::uint8_t* WorkBuffer() override { return work_.empty() ? nullptr : work_.data(); }

  std::vector<unsigned> notified;
  std::set<int> prepared;
  int allocations = 0;
  int gets = 0;

 private:
  std::map<void*, unsigned> outstanding_;
  std::map<int, IPP::FFTState_Float*> setups_;
  std::vector<std::uint8_t> work_;
};
