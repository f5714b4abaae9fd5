#include "tape/k7_layout.h"

#include <algorithm>
#include <numeric>

namespace tape {

std::uint8_t ByteSum(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint8_t>(std::accumulate(bytes.begin(), bytes.end(), std::uint32_t{0}));
}

std::uint8_t NegatedByteSum(std::span<const std::uint8_t> bytes, std::int32_t& runningValue) {
  // Subtracting the bytes one by one modulo 256 is subtracting their sum once.
  runningValue = static_cast<std::int32_t>((static_cast<std::uint32_t>(runningValue) - ByteSum(bytes)) & 0xFF);
  return static_cast<std::uint8_t>(runningValue);
}

std::size_t FrameBlock(const Layout& layout, BlockType type, std::size_t payloadSize,
                       std::span<std::uint8_t> block) {
  const std::size_t prefix = layout.PrefixLength();
  std::fill_n(block.begin(), layout.leaderLength, layout.fillerByte);
  block[layout.leaderLength] = layout.sync[0];
  block[layout.leaderLength + 1] = layout.sync[1];
  block[layout.leaderLength + 2] = static_cast<std::uint8_t>(type);
  const std::uint8_t lengthByte = LengthByte(layout, payloadSize);
  block[layout.leaderLength + 3] = lengthByte;
  block[prefix + payloadSize] = Checksum(layout, type, lengthByte, ByteSum(block.subspan(prefix, payloadSize)));
  return prefix + payloadSize + 1;
}

void WriteHeaderPayload(const Layout& layout, std::span<const std::uint8_t, kNameLength> name,
                        std::span<const std::uint8_t, kExtensionLength> extension, FileType fileType,
                        Mode mode, std::span<std::uint8_t> payload) {
  auto at = std::copy(name.begin(), name.end(), payload.begin());
  at = std::copy(extension.begin(), extension.end(), at);
  *at++ = static_cast<std::uint8_t>(fileType);
  *at++ = static_cast<std::uint8_t>(mode);
  *at++ = kHeaderFixedByte;
  std::fill(at, payload.begin() + static_cast<std::ptrdiff_t>(layout.headerPayloadLength), std::uint8_t{0});
}

}  // namespace tape
