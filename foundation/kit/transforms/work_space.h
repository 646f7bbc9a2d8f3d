#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace IPP::detail {

// The scratch of one transform call: the caller's work buffer moved up to a
// 64-byte boundary, or, when the caller passes none, a temporary block that lives
// for the call. Work buffers are reported 64 bytes larger than the scratch so
// that a buffer at any address has room for the move.
class WorkSpace {
 public:
  static constexpr std::size_t kAlignment = 64;

  // Bytes a caller's buffer needs for scratchBytes of aligned scratch.
  static constexpr std::size_t BufferBytes(std::size_t scratchBytes) {
    return scratchBytes == 0 ? 0 : scratchBytes + kAlignment;
  }

  // The kit reports sizes as int; a size that does not fit is reported as 0, and
  // the transform then takes its own temporary block.
  static int ReportedBytes(std::size_t scratchBytes) {
    const std::size_t bytes = BufferBytes(scratchBytes);
    return bytes <= static_cast<std::size_t>(INT_MAX) ? static_cast<int>(bytes) : 0;
  }

  WorkSpace(std::uint8_t* buffer, std::size_t scratchBytes) {
    if (scratchBytes == 0) return;
    if (buffer == nullptr) {
      owned_ = std::make_unique_for_overwrite<std::uint8_t[]>(BufferBytes(scratchBytes));
      buffer = owned_.get();
    }
    data_ = Aligned<std::uint8_t>(buffer);
  }

  // A caller's buffer moved up to the alignment.
  template <typename T>
  static T* Aligned(std::uint8_t* buffer) {
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(buffer);
    const std::size_t shift = (kAlignment - address % kAlignment) % kAlignment;
    return reinterpret_cast<T*>(buffer + shift);
  }

  template <typename T>
  T* As() const {
    return reinterpret_cast<T*>(data_);
  }

 private:
  std::unique_ptr<std::uint8_t[]> owned_;
  std::uint8_t* data_ = nullptr;
};

}  // namespace IPP::detail
