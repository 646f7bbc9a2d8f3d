#include "foundation/platform/text_conversion.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>

namespace Util {
namespace {

constexpr const char* kWideName =
    std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

const char* NarrowName(CodePage codePage) {
  switch (codePage) {
    case CodePage::kUtf8:
      return "UTF-8";
    case CodePage::kShiftJis:
      return "CP932";
    case CodePage::kAnsi:
      return "WINDOWS-1252";
  }
  return "UTF-8";
}

// One converter from an encoding to another, closed when it goes.
class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Converter() {
    if (IsOpen()) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // iconv_open reports failure as the handle (iconv_t)-1.
  bool IsOpen() const { return reinterpret_cast<std::intptr_t>(handle_) != -1; }
  iconv_t Handle() const { return handle_; }

 private:
  iconv_t handle_;
};

// Receives converted bytes piece by piece; false stops the conversion.
using ByteSink = std::function<bool(const char* bytes, std::size_t count)>;

// How many input bytes to step over when the converter rejects the input at
// `at`: one code unit, or a whole surrogate pair in UTF-16 input.
std::size_t RejectedBytes(const char* at, std::size_t left, std::size_t unitBytes) {
  if (unitBytes != 2 || left < 4) return std::min(unitBytes, left);
  char16_t first = 0;
  char16_t second = 0;
  std::memcpy(&first, at, 2);
  std::memcpy(&second, at + 2, 2);
  const bool pair = (first & 0xfc00) == 0xd800 && (second & 0xfc00) == 0xdc00;
  return pair ? 4 : 2;
}

// Runs the whole input through the converter, sending the output to the sink
// and a replacement for every sequence that it rejects.
bool Transcode(const char* to, const char* from, std::string_view input, std::size_t unitBytes,
               std::string_view replacement, const ByteSink& sink) {
  const Converter converter(to, from);
  if (!converter.IsOpen()) return false;

  // glibc's converter takes a mutable input pointer but never writes through it.
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  std::array<char, 256> chunk{};
  while (inLeft > 0) {
    char* out = chunk.data();
    std::size_t outLeft = chunk.size();
    const std::size_t result = iconv(converter.Handle(), &in, &inLeft, &out, &outLeft);
    const int error = result == static_cast<std::size_t>(-1) ? errno : 0;
    if (!sink(chunk.data(), chunk.size() - outLeft)) return false;
    if (error == EILSEQ || error == EINVAL) {
      if (!sink(replacement.data(), replacement.size())) return false;
      const std::size_t skipped = RejectedBytes(in, inLeft, unitBytes);
      in += skipped;
      inLeft -= skipped;
    } else if (error != 0 && error != E2BIG) {
      return false;
    }
  }
  char* out = chunk.data();
  std::size_t outLeft = chunk.size();
  iconv(converter.Handle(), nullptr, nullptr, &out, &outLeft);
  return sink(chunk.data(), chunk.size() - outLeft);
}

std::string_view WideReplacement() {
  static constexpr char16_t kReplacement = u'\uFFFD';
  return {reinterpret_cast<const char*>(&kReplacement), sizeof kReplacement};
}

std::string_view NarrowReplacement(CodePage codePage) {
  return codePage == CodePage::kUtf8 ? std::string_view("\xEF\xBF\xBD") : std::string_view("?");
}

std::string_view AsBytes(std::u16string_view wide) {
  return {reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(char16_t)};
}

// A sink that only counts.
ByteSink Counter(std::size_t& total) {
  return [&total](const char*, std::size_t count) {
    total += count;
    return true;
  };
}

// A sink that fills `out` and refuses what does not fit.
ByteSink Filler(char* out, std::size_t capacity, std::size_t& written) {
  return [out, capacity, &written](const char* bytes, std::size_t count) {
    if (count > capacity - written) return false;
    if (count > 0) std::memcpy(out + written, bytes, count);
    written += count;
    return true;
  };
}

}  // namespace

std::optional<std::size_t> MeasureWide(CodePage codePage, std::string_view narrow) {
  std::size_t bytes = 0;
  if (!Transcode(kWideName, NarrowName(codePage), narrow, 1, WideReplacement(), Counter(bytes))) {
    return std::nullopt;
  }
  return bytes / sizeof(char16_t);
}

std::optional<std::size_t> ConvertToWide(CodePage codePage, std::string_view narrow,
                                         std::span<char16_t> out) {
  std::size_t bytes = 0;
  const ByteSink sink = Filler(reinterpret_cast<char*>(out.data()), out.size_bytes(), bytes);
  if (!Transcode(kWideName, NarrowName(codePage), narrow, 1, WideReplacement(), sink)) {
    return std::nullopt;
  }
  return bytes / sizeof(char16_t);
}

std::optional<std::size_t> MeasureNarrow(CodePage codePage, std::u16string_view wide) {
  std::size_t bytes = 0;
  if (!Transcode(NarrowName(codePage), kWideName, AsBytes(wide), sizeof(char16_t),
                 NarrowReplacement(codePage), Counter(bytes))) {
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::size_t> ConvertToNarrow(CodePage codePage, std::u16string_view wide,
                                           std::span<char> out) {
  std::size_t bytes = 0;
  const ByteSink sink = Filler(out.data(), out.size(), bytes);
  if (!Transcode(NarrowName(codePage), kWideName, AsBytes(wide), sizeof(char16_t),
                 NarrowReplacement(codePage), sink)) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace Util
