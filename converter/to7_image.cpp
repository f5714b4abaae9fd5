#include "converter/to7_image.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace {

// A TO7-70 cassette block, n being its payload size:
//   offset 0: 10 x 0xFF leader | 10: 0x01 0x3C sync | 12: type | 13: n | 14: payload | 14 + n: checksum
// Checksums: header = sum of the length byte and payload; data = sum of payload + n + 1; end = 0xFF.
constexpr std::size_t kTo7LeaderLength = 10;
constexpr std::uint8_t kTo7LeaderByte = 0xFF;
constexpr std::uint8_t kTo7SyncBytes[] = {0x01, 0x3C};
constexpr std::size_t kTo7PrefixLength = kTo7LeaderLength + 4;
constexpr std::size_t kTo7DataCapacity = 255;

constexpr std::uint8_t kTo7HeaderType = 0x00;
constexpr std::uint8_t kTo7DataType = 0x01;
constexpr std::uint8_t kTo7EndType = 0xFF;
constexpr std::uint8_t kTo7EndMark = 0xFF;

// Header payload (20 bytes): cassette name (8) | "BAS" | file type 0x00 (BASIC program) | 0xFF 0xFF | 6 x 0x00.
constexpr std::size_t kTo7HeaderPayloadLength = 20;
constexpr std::uint8_t kBasicExtension[] = {'B', 'A', 'S'};
constexpr std::uint8_t kBasicProgramFileType = 0x00;

// One block, built in place: the payload goes straight to its offset, the frame around it.
using To7Block = std::array<std::uint8_t, kTo7PrefixLength + kTo7DataCapacity + 1>;

std::span<std::uint8_t> PayloadOf(To7Block& block) {
  return std::span(block).subspan(kTo7PrefixLength, kTo7DataCapacity);
}

// Frames the `size` payload bytes already in `block`, with `checksum` after them, and writes it.
void WriteBlock(ByteSink& file, To7Block& block, std::size_t size, std::uint8_t checksum) {
  block[kTo7PrefixLength + size] = checksum;
  file.Write(std::span(block).first(kTo7PrefixLength + size + 1));
}

// Puts the leader, the sync bytes, the type and the length byte in front of the payload.
void Frame(To7Block& block, std::uint8_t type, std::size_t size) {
  std::fill_n(block.begin(), kTo7LeaderLength, kTo7LeaderByte);
  block[kTo7LeaderLength] = kTo7SyncBytes[0];
  block[kTo7LeaderLength + 1] = kTo7SyncBytes[1];
  block[kTo7LeaderLength + 2] = type;
  block[kTo7LeaderLength + 3] = static_cast<std::uint8_t>(size);
}

}  // namespace

void WriteTo7Image(ByteSink& file, const CassetteName& cassetteName, PreparedText& preparedText) {
  To7Block block{};
  Frame(block, kTo7HeaderType, kTo7HeaderPayloadLength);
  auto at = std::copy(cassetteName.begin(), cassetteName.end(), PayloadOf(block).begin());
  at = std::copy(std::begin(kBasicExtension), std::end(kBasicExtension), at);
  *at++ = kBasicProgramFileType;
  *at++ = 0xFF;
  *at++ = 0xFF;  // the six bytes after it stay 0x00
  const auto lengthAndPayload = std::span(block).subspan(kTo7PrefixLength - 1, 1 + kTo7HeaderPayloadLength);
  WriteBlock(file, block, kTo7HeaderPayloadLength, ByteSum(lengthAndPayload));

  // Every data block but the last is full; the last holds what remains.
  while (const std::size_t size = preparedText.Fill(PayloadOf(block))) {
    Frame(block, kTo7DataType, size);
    const std::uint8_t checksum = (ByteSum(PayloadOf(block).first(size)) + size + 1) & 0xFF;
    WriteBlock(file, block, size, checksum);
  }

  Frame(block, kTo7EndType, 0);
  WriteBlock(file, block, 0, kTo7EndMark);
}

std::uint8_t ByteSum(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint8_t>(std::accumulate(bytes.begin(), bytes.end(), std::uint32_t{0}) & 0xFF);
}
