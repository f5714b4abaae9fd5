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

// One block, built in place: the payload goes straight to its offset, the frame around it.
using Mo5Block = std::array<std::uint8_t, kMo5PrefixLength + kMo5DataCapacity + 1>;

std::span<std::uint8_t> PayloadOf(Mo5Block& block) {
  return std::span(block).subspan(kMo5PrefixLength, kMo5DataCapacity);
}

// Frames the `size` payload bytes already in `block` and writes the block.
void WriteBlock(ByteSink& file, Mo5Block& block, std::uint8_t type, std::size_t size) {
  std::fill_n(block.begin(), kMo5LeaderLength, kMo5LeaderByte);
  block[kMo5LeaderLength] = kMo5SyncBytes[0];
  block[kMo5LeaderLength + 1] = kMo5SyncBytes[1];
  block[kMo5LeaderLength + 2] = type;
  block[kMo5LeaderLength + 3] = static_cast<std::uint8_t>((size + 2) % 256);
  std::int32_t runningValue = 0;
  block[kMo5PrefixLength + size] = NegatedByteSum(PayloadOf(block).first(size), runningValue);
  file.Write(std::span(block).first(kMo5PrefixLength + size + 1));
}

}  // namespace

void WriteMo5Image(ByteSink& file, const CassetteName& cassetteName, PreparedText& preparedText) {
  Mo5Block block;
  auto at = std::copy(cassetteName.begin(), cassetteName.end(), PayloadOf(block).begin());
  at = std::copy(std::begin(kBasicExtension), std::end(kBasicExtension), at);
  *at++ = kBasicProgramFileType;
  *at++ = 0xFF;
  *at++ = 0xFF;
  WriteBlock(file, block, kMo5HeaderType, kMo5HeaderPayloadLength);

  // Every data block but the last is full; the last holds what remains.
  while (const std::size_t size = preparedText.Fill(PayloadOf(block))) {
    WriteBlock(file, block, kMo5DataType, size);
  }

  // The end block has no payload; its checksum position holds 0x00, the negated sum of nothing.
  WriteBlock(file, block, kMo5EndType, 0);
}

std::uint8_t NegatedByteSum(std::span<const std::uint8_t> bytes, std::int32_t& runningValue) {
  // Subtracting the bytes one by one modulo 256 is subtracting their sum once.
  const std::uint32_t sum = std::accumulate(bytes.begin(), bytes.end(), std::uint32_t{0});
  runningValue = static_cast<std::int32_t>((static_cast<std::uint32_t>(runningValue) - sum) & 0xFF);
  return static_cast<std::uint8_t>(runningValue);
}
