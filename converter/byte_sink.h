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

  /// Room for `size` bytes, valid until the next call, for a writer that builds what it writes in
  /// place; Append(n) then appends the first n of them. Here they are built aside and copied.
  virtual std::span<std::uint8_t> Room(std::size_t size) {
    aside_.resize(size);
    return aside_;
  }
  virtual void Append(std::size_t size) { Write(std::span(aside_).first(size)); }

 private:
  std::vector<std::uint8_t> aside_;
};

/// Keeps everything written, in order.
class MemorySink final : public ByteSink {
 public:
  void Write(std::span<const std::uint8_t> bytes) override {
    this->bytes.insert(this->bytes.end(), bytes.begin(), bytes.end());
  }
  std::vector<std::uint8_t> bytes;
};
