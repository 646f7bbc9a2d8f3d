// The libFuzzer entry: one stream's life a byte string; a broken promise
// aborts with its description.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/stream_life.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string failure = oskel_fuzz::RunStreamLife(bytes, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "broken promise: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
