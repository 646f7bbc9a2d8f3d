#pragma once

#include <cstdint>

// Aligned blocks of the signal-processing kit. Every block starts on a 64-byte
// boundary (a cache line, and a full AVX-512 register), so vector code never
// straddles a line at the start of a buffer. Counts are in elements of the named
// type; a count <= 0 gives null. Any Free form releases any block; null is ignored.
namespace IPP {

// The alignment, in bytes, of every block the kit hands out.
inline constexpr int kBlockAlignment = 64;

std::uint8_t* Malloc_Byte(int count);
std::int16_t* Malloc_Short(int count);
float* Malloc_Float(int count);
double* Malloc_Double(int count);

void Free_Byte(void* block);
void Free_Short(void* block);
void Free_Float(void* block);
void Free_Double(void* block);

}  // namespace IPP
