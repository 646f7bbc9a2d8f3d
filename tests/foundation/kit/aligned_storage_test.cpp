/*
 * Checks that raw blocks and vector storage start on an IPP::kBlockAlignment boundary, and how
 * requests that cannot be met are reported. The raw functions signal a zero or negative count with
 * null, while the vector and its allocator throw std::bad_alloc. Both groups of tests judge
 * addresses through one shared helper.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <new>

#include "foundation/kit/aligned_memory.h"
#include "foundation/kit/ipp_vector.h"

namespace {

// Null also passes, since 0 % kBlockAlignment is 0, so a caller that needs a real block must test
// for null separately.
bool Aligned(const void* pointer) {
  return reinterpret_cast<std::uintptr_t>(pointer) % IPP::kBlockAlignment == 0;
}

TEST(AlignedMemory, BlocksAreAlignedAndEmptyRequestsGiveNull) {
  static_assert(IPP::kBlockAlignment >= 32);
  for (int count : {1, 3, 64, 1001}) {
    std::uint8_t* bytes = IPP::Malloc_Byte(count);
    std::int16_t* shorts = IPP::Malloc_Short(count);
    float* floats = IPP::Malloc_Float(count);
    double* doubles = IPP::Malloc_Double(count);
    ASSERT_TRUE(bytes && shorts && floats && doubles) << count;
    EXPECT_TRUE(Aligned(bytes) && Aligned(shorts) && Aligned(floats) && Aligned(doubles)) << count;
    // The whole block is usable (the sanitizers watch these writes).
    bytes[count - 1] = 1;
    shorts[count - 1] = 1;
    floats[count - 1] = 1;
    doubles[count - 1] = 1;
    // Any release form takes any block.
    IPP::Free_Double(bytes);
    IPP::Free_Float(shorts);
    IPP::Free_Short(floats);
    IPP::Free_Byte(doubles);
  }
  // INT_MIN covers a count whose product with the element size would overflow an int.
  for (int count : {0, -1, INT_MIN}) {
    EXPECT_EQ(IPP::Malloc_Byte(count), nullptr);
    EXPECT_EQ(IPP::Malloc_Float(count), nullptr);
  }
  IPP::Free_Float(nullptr);
}

TEST(IppVector, StorageOfEveryElementTypeIsAligned) {
  IppVector<float> floats(7, 1.0f);
  IppVector<double> doubles(3);
  IppVector<float*> pointers(5);
  IppVector<IppVector<float>> channels(3, IppVector<float>(1000));
  EXPECT_TRUE(Aligned(floats.data()) && Aligned(doubles.data()) && Aligned(pointers.data()));
  EXPECT_TRUE(Aligned(channels.data()));
  for (const auto& channel : channels)
    EXPECT_TRUE(Aligned(channel.data()));

  // Growing and copying move the elements into new aligned blocks.
  for (int i = 0; i < 100; ++i)
    floats.push_back(static_cast<float>(i));
  const IppVector<float> copy = floats;
  EXPECT_TRUE(Aligned(floats.data()) && Aligned(copy.data()));
  EXPECT_NE(copy.data(), floats.data());
  EXPECT_EQ(copy, floats);
}

TEST(IppVector, RequestsBeyondTheKitsByteCountThrow) {
  IppAllocator<float> allocator;
  // With 4-byte floats this is 536870911 + 1 elements, or 2147483648 bytes, just one more than
  // INT_MAX.
  const std::size_t tooMany = static_cast<std::size_t>(INT_MAX) / sizeof(float) + 1;
  EXPECT_THROW(static_cast<void>(allocator.allocate(tooMany)), std::bad_alloc);
  // The element count still fits an int here; only its size in bytes does not.
  EXPECT_THROW(IppVector<double>(static_cast<std::size_t>(INT_MAX)), std::bad_alloc);
  IppVector<float> vector;
  EXPECT_THROW(vector.resize(tooMany), std::bad_alloc);
  EXPECT_TRUE(vector.empty());
}

}  // namespace
