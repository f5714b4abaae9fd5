#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace MainMod {

/// The line number at the start of a numbered `line`, read from its text up to its first space as
/// BASIC reads a number: blanks skipped, decimal with sign, point and exponent (E or D), or &H and &O
/// forms; rounded half to even. 0 when the text does not begin with a number; nothing when the value
/// lies outside the signed 32-bit range.
std::optional<std::int32_t> ReadLineNumber(std::string_view line);

namespace detail {

// The number of plain digits at the start of the eight bytes of `word` (the first byte lowest),
// and their value: a whole line number read without a branch per digit.
struct LeadingDigits {
  int count;
  std::uint32_t value;
};

inline LeadingDigits ReadLeadingDigits(std::uint64_t word) {
  constexpr std::uint64_t kEach = 0x0101010101010101;
  // A byte is a digit when it and it + 6 both lie in 0x30-0x3F. A carry out of a byte's + 6 comes
  // only from a byte that is no digit, and changes only bytes after it.
  const std::uint64_t offDigits = ((word & 0xF0 * kEach) ^ 0x30 * kEach) |
                                  (((word + 0x06 * kEach) & 0xF0 * kEach) ^ 0x30 * kEach);
  const std::uint64_t notDigit = (((offDigits & 0x7F * kEach) + 0x7F * kEach) | offDigits) & 0x80 * kEach;
  const int count = std::countr_zero(notDigit) / 8;
  if (count == 0 || count == 8) return {count, 0};
  // The digits moved up behind leading zeros make an eight-digit number, read in three steps:
  // pairs of digits, then fours, then all eight.
  std::uint64_t value = (word & 0x0F * kEach) << (8 * (8 - count));
  value = value * 10 + (value >> 8);
  value = ((value & 0x000000FF000000FF) * (100 + (1000000ull << 32)) +
           ((value >> 16) & 0x000000FF000000FF) * (1 + (10000ull << 32))) >> 32;
  return {count, static_cast<std::uint32_t>(value)};
}

}  // namespace detail

/// The number of `line` when it begins with one to nine plain digits (a sign before them allowed)
/// and a space, as nearly every numbered line does: such a line is numbered, and ReadLineNumber
/// would give the same value. Nothing for any other line. Inline, as it runs for each line.
inline std::optional<std::int32_t> ReadPlainLineNumber(std::string_view line) {
  if constexpr (std::endian::native == std::endian::little) {
    // The usual line: up to seven digits and their space in its first eight bytes.
    if (line.size() >= 8) {
      std::uint64_t word;
      std::memcpy(&word, line.data(), 8);
      const detail::LeadingDigits digits = detail::ReadLeadingDigits(word);
      if (digits.count > 0 && digits.count < 8) {
        if (line[static_cast<std::size_t>(digits.count)] != ' ') return std::nullopt;
        return static_cast<std::int32_t>(digits.value);
      }
    }
  }
  // A short line, a sign, eight or nine digits: one digit at a time.
  const bool sign = !line.empty() && (line[0] == '-' || line[0] == '+');
  const std::size_t first = sign ? 1 : 0;
  std::size_t end = first;
  std::int32_t value = 0;  // nine digits at most: it cannot overflow
  for (; end < line.size() && end < first + 9 && line[end] >= '0' && line[end] <= '9'; ++end) {
    value = value * 10 + (line[end] - '0');
  }
  if (end == first || end == line.size() || line[end] != ' ') return std::nullopt;
  return line[0] == '-' ? -value : value;
}

}  // namespace MainMod
