// Oskel: audio time-stretching and pitch-shifting.
//
// This header is all that a host needs. It uses standard headers only.
#ifndef OSKEL_ENGINE_H
#define OSKEL_ENGINE_H

#include <cstdint>

#if defined(_WIN32)
#define OSKEL_EXPORT __declspec(dllexport)
#else
#define OSKEL_EXPORT __attribute__((visibility("default")))
#endif

namespace vmOskel_v1_2 {

// The library's version: major in bits 24-31, minor in bits 16-23 and the
// build number in bits 0-15 (0x01020216 for 1.2.534).
OSKEL_EXPORT std::uint32_t GetOskelVersion();

}  // namespace vmOskel_v1_2

#endif  // OSKEL_ENGINE_H
