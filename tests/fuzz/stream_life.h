// Turns a byte string into one stream's life through the public interface and
// checks what the interface promises a host: every output sample finite,
// counts within what was offered, a call given the promised room succeeds,
// and a stream whose end came with real input finishes within a bounded
// number of further calls. Shared by the seeded test and the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace oskel_fuzz {

// The largest stream a life may open. The fuzzer takes every stream the
// interface allows; the seeded test takes smaller ones to stay quick, since
// the work of a life grows with channels times rate.
struct LifeLimits {
  unsigned maxChannels = 8;
  unsigned maxSampleRate = 384000;  // rates above it that a stream could take are lowered to it
};

// Runs the life that `bytes` describe (any length; missing bytes read as 0).
// Returns an empty string when every promise held, else what broke first.
// The number of calls and frames in one life is bounded, so a call that
// does not return is a hang in the library, never a long life.
std::string RunStreamLife(const std::uint8_t* bytes, std::size_t size,
                          const LifeLimits& limits = {});

}  // namespace oskel_fuzz
