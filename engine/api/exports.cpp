#include "oskel/engine.h"

namespace vmOskel_v1_2 {

std::uint32_t GetOskelVersion() {
  constexpr std::uint32_t kMajor = 1;
  constexpr std::uint32_t kMinor = 2;
  constexpr std::uint32_t kBuild = 534;
  return (kMajor << 24) | (kMinor << 16) | kBuild;
}

}  // namespace vmOskel_v1_2
