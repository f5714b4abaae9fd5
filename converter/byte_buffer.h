#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "converter/run_time_error.h"
#include "platform/file_system.h"

/// A growable array of bytes, indexed from 0, that always holds at least one byte.
class ByteBuffer {
 public:
  /// Takes `bytes` over; holding no byte at all is a run-time error.
  explicit ByteBuffer(platform::Bytes bytes) : bytes_(std::move(bytes)) {
    if (bytes_.empty()) throw RunTimeError("a byte buffer cannot be sized to zero bytes");
  }

  std::size_t Size() const { return bytes_.size(); }
  std::size_t LastIndex() const { return bytes_.size() - 1; }
  std::uint8_t operator[](std::size_t index) const { return bytes_[index]; }
  std::span<const std::uint8_t> Bytes() const { return bytes_; }
  /// The run of `count` bytes from `start`.
  std::span<const std::uint8_t> Run(std::size_t start, std::size_t count) const {
    return Bytes().subspan(start, count);
  }

 private:
  platform::Bytes bytes_;
};
