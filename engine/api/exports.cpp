// The library's three exported functions.
#include "engine/api/oskel_engine_impl.h"
#include "oskel/engine.h"

namespace vmOskel_v1_2 {

uint32_t GetOskelVersion() {
  constexpr uint32_t kMajor = 1;
  constexpr uint32_t kMinor = 2;
  constexpr uint32_t kBuild = 534;
  // Major takes the bits from 24 up, minor bits 16 to 23, build the low 16: 1, 2 and 534 give
  // 0x01020216.
  return (kMajor << 24) | (kMinor << 16) | kBuild;
}

void OskelEngine::Create(OskelEngine** out) {
  *out = new OskelEngineImpl();
}

void OskelEngine::Destroy(OskelEngine* engine) {
  delete engine;
}

}  // namespace vmOskel_v1_2
