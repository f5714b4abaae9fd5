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

}  // namespace MainMod
