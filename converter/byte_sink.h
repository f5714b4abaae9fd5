#pragma once

#include <cstdint>
#include <span>
#include <vector>

/// Where a block writer puts the image: the output file, or memory in tests.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  /// Appends `bytes`; a failed write throws RunTimeError.
  virtual void Write(std::span<const std::uint8_t> bytes) = 0;
};

/// Keeps everything written, in order.
class MemorySink final : public ByteSink {
 public:
  void Write(std::span<const std::uint8_t> bytes) override {
    this->bytes.insert(this->bytes.end(), bytes.begin(), bytes.end());
  }
  std::vector<std::uint8_t> bytes;
};
