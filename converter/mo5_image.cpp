#include "converter/mo5_image.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace {

// An MO5 cassette block, n being its payload size:
//   offset 0: 16 x 0x01 leader | 16: 0x3C 0x5A sync | 18: type | 19: (n + 2) mod 256 | 20: payload | 20 + n: checksum
// The checksum is the negated byte sum of the payload alone, not of the type or length byte.
constexpr std::size_t kMo5LeaderLength = 16;
constexpr std::uint8_t kMo5LeaderByte = 0x01;
constexpr std::uint8_t kMo5SyncBytes[] = {0x3C, 0x5A};
constexpr std::size_t kMo5PrefixLength = kMo5LeaderLength + 4;
constexpr std::size_t kMo5DataCapacity = 254;

constexpr std::uint8_t kMo5HeaderType = 0x00;
constexpr std::uint8_t kMo5DataType = 0x01;
constexpr std::uint8_t kMo5EndType = 0xFF;

// Header payload (14 bytes): cassette name (8) | "BAS" | file type 0x00 (BASIC program) | 0xFF 0xFF.
constexpr std::size_t kMo5HeaderPayloadLength = 14;
constexpr std::uint8_t kBasicExtension[] = {'B', 'A', 'S'};
constexpr std::uint8_t kBasicProgramFileType = 0x00;

std::uint8_t LengthByte(std::size_t payloadSize) {
  return static_cast<std::uint8_t>((payloadSize + 2) % 256);
}

std::array<std::uint8_t, kMo5PrefixLength> BlockPrefix(std::uint8_t type, std::uint8_t lengthByte) {
  std::array<std::uint8_t, kMo5PrefixLength> prefix;
  std::fill_n(prefix.begin(), kMo5LeaderLength, kMo5LeaderByte);
  prefix[kMo5LeaderLength] = kMo5SyncBytes[0];
  prefix[kMo5LeaderLength + 1] = kMo5SyncBytes[1];
  prefix[kMo5LeaderLength + 2] = type;
  prefix[kMo5LeaderLength + 3] = lengthByte;
  return prefix;
}

void WriteBlock(ByteSink& file, std::uint8_t type, std::span<const std::uint8_t> payload) {
  std::int32_t runningValue = 0;
  const std::uint8_t checksum[] = {NegatedByteSum(payload, runningValue)};
  file.Write(BlockPrefix(type, LengthByte(payload.size())));
  file.Write(payload);
  file.Write(checksum);
}

}  // namespace

void WriteMo5Image(ByteSink& file, const CassetteName& cassetteName, const ByteBuffer& preparedText) {
  std::array<std::uint8_t, kMo5HeaderPayloadLength> header{};
  auto at = std::copy(cassetteName.begin(), cassetteName.end(), header.begin());
  at = std::copy(std::begin(kBasicExtension), std::end(kBasicExtension), at);
  *at++ = kBasicProgramFileType;
  *at++ = 0xFF;
  *at++ = 0xFF;
  WriteBlock(file, kMo5HeaderType, header);

  const std::size_t size = preparedText.Size();
  for (std::size_t offset = 0; offset < size; offset += kMo5DataCapacity) {
    WriteBlock(file, kMo5DataType, preparedText.Run(offset, std::min(kMo5DataCapacity, size - offset)));
  }

  // The end block has no payload; its checksum position holds 0x00, the negated sum of nothing.
  WriteBlock(file, kMo5EndType, {});
}

std::uint8_t NegatedByteSum(std::span<const std::uint8_t> bytes, std::int32_t& runningValue) {
  // Subtracting the bytes one by one modulo 256 is subtracting their sum once.
  const std::uint32_t sum = std::accumulate(bytes.begin(), bytes.end(), std::uint32_t{0});
  runningValue = static_cast<std::int32_t>((static_cast<std::uint32_t>(runningValue) - sum) & 0xFF);
  return static_cast<std::uint8_t>(runningValue);
}
