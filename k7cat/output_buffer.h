#pragma once

// Where k7cat's text goes, buffered here and not again by the C library, so that each flush is one
// write: standard output, or a file being extracted.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "k7cat/text_copy.h"

namespace k7cat {

class OutputBuffer {
 public:
  OutputBuffer() : buffer_(kSize) {}
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;
  virtual ~OutputBuffer() = default;

  void Write(const void* data, std::size_t size) {
    if (size > kSize - used_) Flush();
    if (size > kSize) return WriteThrough(data, size);
    std::memcpy(buffer_.data() + used_, data, size);
    used_ += size;
  }
  void Write(std::string_view text) { Write(text.data(), text.size()); }
  /// The text bytes of a listing, each CR written as `lineEnd`.
  void WriteText(std::span<const std::uint8_t> text, std::string_view lineEnd);
  /// As WriteText for a line end of one byte and a block's payload, but the text is kept only when
  /// it holds no accent prefix, which calls for WriteText's way; returns what the copy found.
  CopiedText WriteTextUnlessAccented(std::span<const std::uint8_t> payload, std::uint8_t lineEnd) {
    if (payload.size() > kSize - used_) Flush();
    const CopiedText copied = CopyWithLineEnds(payload.data(), payload.size(), buffer_.data() + used_, lineEnd);
    if (!copied.accentPrefix) used_ += payload.size();
    return copied;
  }
  void Flush();

 protected:
  /// Writes `size` bytes out of the buffer.
  virtual void WriteThrough(const void* data, std::size_t size) = 0;

 private:
  static constexpr std::size_t kSize = std::size_t{1} << 18;

  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
};

/// Standard output, unbuffered by the C library; a failed write ends the program with status 2.
class StandardOutput final : public OutputBuffer {
 public:
  StandardOutput();
  ~StandardOutput() override { Flush(); }

 private:
  void WriteThrough(const void* data, std::size_t size) override;
};

}  // namespace k7cat
