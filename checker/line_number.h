#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace MainMod {

/// The line number at the start of a numbered `line`, read from its text up to its first space as
/// BASIC reads a number: blanks skipped, decimal with sign, point and exponent (E or D), or &H and &O
/// forms; rounded half to even. 0 when the text does not begin with a number; nothing when the value
/// lies outside the signed 32-bit range.
std::optional<std::int32_t> ReadLineNumber(std::string_view line);

/// The number of `line` when it begins with one to nine plain digits (a sign before them allowed)
/// and a space, as nearly every numbered line does: such a line is numbered, and ReadLineNumber
/// would give the same value. Nothing for any other line. Inline, as it runs for each line.
inline std::optional<std::int32_t> ReadPlainLineNumber(std::string_view line) {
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
