#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>

/// Uninitialized bytes that begin on a page boundary, for what the kernel copies from the listing
/// or into the image: a buffer a few bytes past a page boundary (as a large allocation usually
/// is) makes some processors copy page-aligned data several times slower.
class PageBuffer {
 public:
  static constexpr std::size_t kPageSize = 4096;

  PageBuffer() = default;
  explicit PageBuffer(std::size_t size)
      : bytes_(static_cast<std::uint8_t*>(::operator new(size, std::align_val_t{kPageSize}))), size_(size) {}

  std::uint8_t* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  std::uint8_t& operator[](std::size_t index) const { return bytes_.get()[index]; }
  std::span<std::uint8_t> Bytes() const { return {bytes_.get(), size_}; }

 private:
  struct Free {
    void operator()(std::uint8_t* bytes) const { ::operator delete(bytes, std::align_val_t{kPageSize}); }
  };
  std::unique_ptr<std::uint8_t, Free> bytes_;
  std::size_t size_ = 0;
};
