#pragma once

// One file on tape, as every writer of images puts it there.
#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "tape/k7_layout.h"

namespace tape {

/// Writes one file in `layout` to `image`: a header block of `header`, data blocks as full as the
/// layout allows (the last holds what remains), and an end block.
///
/// `image` gives room for a block with Room(size) and keeps its first n bytes with Append(n);
/// `fill(payload)` copies the next bytes of the file into `payload`, filling it unless the file ends
/// first, and returns an object whose `size` says how many (0 once the file is over) and whose
/// `sum` is their sum for the checksum. Each block is built in place in the image: the payload goes
/// straight to its offset, and the frame is put around it. The layout is a constant, so that framing
/// a block costs a few stores.
template <const Layout& layout, typename Image, typename Fill>
void WriteFile(Image& image, const FileHeader& header, Fill&& fill) {
  const auto nextBlock = [&] { return image.Room(layout.MaxBlockLength()); };
  std::span<std::uint8_t> block = nextBlock();
  const auto payload = [&] { return block.subspan(layout.PrefixLength()); };

  WriteHeaderPayload(layout, header, payload());
  image.Append(FrameBlock(layout, BlockType::kHeader, layout.headerPayloadLength, block));
  for (;;) {
    block = nextBlock();
    const auto filled = fill(payload().first(layout.dataCapacity));
    if (filled.size == 0) break;
    image.Append(FrameBlock(layout, BlockType::kData, filled.size, filled.sum, block));
  }
  image.Append(FrameBlock(layout, BlockType::kEnd, 0, block));
}

/// An image that WriteFile builds in memory.
class MemoryImage {
 public:
  std::span<std::uint8_t> Room(std::size_t size) {
    bytes_.resize(used_ + size);
    return std::span(bytes_).subspan(used_, size);
  }
  void Append(std::size_t size) { used_ += size; }
  /// The image's bytes, taken out of it.
  std::vector<std::uint8_t> Bytes() && {
    bytes_.resize(used_);
    return std::move(bytes_);
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t used_ = 0;
};

/// The whole image of one file of `header` in `layout` whose payload is `payload`, built in memory
/// (a file for these machines is 64 KB at most).
template <const Layout& layout>
std::vector<std::uint8_t> FileImage(const FileHeader& header, std::span<const std::uint8_t> payload) {
  struct Filled {
    std::size_t size;
    std::uint8_t sum;
  };
  MemoryImage image;
  WriteFile<layout>(image, header, [&](std::span<std::uint8_t> block) {
    const std::span<const std::uint8_t> next = payload.first(std::min(block.size(), payload.size()));
    payload = payload.subspan(next.size());
    return Filled{next.size(), CopyAndSum(next, block.data())};
  });
  return std::move(image).Bytes();
}

}  // namespace tape
