/*
 * Allocates and releases the kit's aligned blocks: the typed Malloc forms differ only in the
 * element size they pass to AllocateBlock, and every Free form is a plain std::free, which is what
 * aligned_alloc memory needs.
 */
#include "foundation/kit/aligned_memory.h"

#include <cstddef>
#include <cstdlib>

namespace IPP {
namespace {

void* AllocateBlock(int count, std::size_t elementBytes) {
  if (count <= 0) return nullptr;
  // aligned_alloc wants a size that is a whole number of alignment units.
  const std::size_t bytes = static_cast<std::size_t>(count) * elementBytes;
  // 10 floats are 40 bytes and round up to 64; 16 floats are 64 already and stay so.
  const std::size_t rounded = (bytes + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
  // Null when the allocation fails; the contents are uninitialised.
  return std::aligned_alloc(kBlockAlignment, rounded);
}

}  // namespace

std::uint8_t* Malloc_Byte(int count) {
  return static_cast<std::uint8_t*>(AllocateBlock(count, sizeof(std::uint8_t)));
}
std::int16_t* Malloc_Short(int count) {
  return static_cast<std::int16_t*>(AllocateBlock(count, sizeof(std::int16_t)));
}
float* Malloc_Float(int count) {
  return static_cast<float*>(AllocateBlock(count, sizeof(float)));
}
double* Malloc_Double(int count) {
  return static_cast<double*>(AllocateBlock(count, sizeof(double)));
}

void Free_Byte(void* block) {
  std::free(block);
}
void Free_Short(void* block) {
  std::free(block);
}
void Free_Float(void* block) {
  std::free(block);
}
void Free_Double(void* block) {
  std::free(block);
}

}  // namespace IPP
