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

void WritePrefix(ByteSink& file, std::uint8_t type, std::uint8_t lengthByte) {
  std::array<std::uint8_t, kTo7PrefixLength> prefix;
  std::fill_n(prefix.begin(), kTo7LeaderLength, kTo7LeaderByte);
  prefix[kTo7LeaderLength] = kTo7SyncBytes[0];
  prefix[kTo7LeaderLength + 1] = kTo7SyncBytes[1];
  prefix[kTo7LeaderLength + 2] = type;
  prefix[kTo7LeaderLength + 3] = lengthByte;
  file.Write(prefix);
}

void WriteHeaderBlock(ByteSink& file, const CassetteName& cassetteName) {
  std::array<std::uint8_t, 1 + kTo7HeaderPayloadLength> lengthAndPayload{};
  lengthAndPayload[0] = kTo7HeaderPayloadLength;
  auto at = std::copy(cassetteName.begin(), cassetteName.end(), lengthAndPayload.begin() + 1);
  at = std::copy(std::begin(kBasicExtension), std::end(kBasicExtension), at);
  *at++ = kBasicProgramFileType;
  *at++ = 0xFF;
  *at++ = 0xFF;  // the six bytes after it stay 0x00
  const std::uint8_t checksum[] = {ByteSum(lengthAndPayload)};
  WritePrefix(file, kTo7HeaderType, kTo7HeaderPayloadLength);
  file.Write(std::span(lengthAndPayload).subspan(1));
  file.Write(checksum);
}

void WriteDataBlock(ByteSink& file, std::span<const std::uint8_t> payload) {
  const auto lengthByte = static_cast<std::uint8_t>(payload.size());
  const std::uint8_t checksum[] = {static_cast<std::uint8_t>((ByteSum(payload) + lengthByte + 1) & 0xFF)};
  WritePrefix(file, kTo7DataType, lengthByte);
  file.Write(payload);
  file.Write(checksum);
}

}  // namespace

void WriteTo7Image(ByteSink& file, const CassetteName& cassetteName, const ByteBuffer& preparedText) {
  WriteHeaderBlock(file, cassetteName);
  const std::size_t size = preparedText.Size();
  for (std::size_t offset = 0; offset < size; offset += kTo7DataCapacity) {
    WriteDataBlock(file, preparedText.Run(offset, std::min(kTo7DataCapacity, size - offset)));
  }
  const std::uint8_t endMark[] = {kTo7EndMark};
  WritePrefix(file, kTo7EndType, 0x00);
  file.Write(endMark);
}

std::uint8_t ByteSum(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint8_t>(std::accumulate(bytes.begin(), bytes.end(), std::uint32_t{0}) & 0xFF);
}
