#include <cstdio>
#include <string>

#include "checker/main_mod.h"

namespace MainMod {
namespace {

// Upper-case hexadecimal digits without leading zeros; a negative value gives the eight digits of
// its two's complement.
std::string HexText(std::int32_t value) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%X", static_cast<unsigned>(static_cast<std::uint32_t>(value)));
  return digits;
}

// `zeros` zeros, then the hexadecimal text of `value`.
std::string WithZeros(std::size_t zeros, std::int32_t value) {
  return std::string(zeros, '0').append(HexText(value));
}

}  // namespace

std::string HexByte(std::int32_t& value) {
  value &= 255;
  return value < 16 ? WithZeros(1, value) : HexText(value);
}

std::string HexWord(const std::int32_t& value) {
  if (value < 16) return WithZeros(3, value);
  if (value < 256) return WithZeros(2, value);
  if (value < 4096) return WithZeros(1, value);
  // HexByte keeps only the low byte of what it is given, so a high part of 256 or more wraps.
  std::int32_t high = value / 256;
  std::int32_t low = value - high * 256;
  const std::string joined = HexByte(high) + HexByte(low);
  return joined.substr(joined.size() - 4);
}

std::uint8_t MirrorByte(std::int64_t value) {
  // Pairs of test mask and weight: bit i of the value becomes bit 7 - i of the byte.
  static constexpr struct {
    std::int64_t mask;
    int weight;
  } kBits[] = {{1, 128}, {2, 64}, {4, 32}, {8, 16}, {16, 8}, {32, 4}, {64, 2}, {128, 1}};
  int sum = 0;
  for (const auto& bit : kBits) {
    if ((value & bit.mask) != 0) sum += bit.weight;
  }
  return static_cast<std::uint8_t>(sum);
}

}  // namespace MainMod
