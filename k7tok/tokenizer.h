#pragma once

// A program's lines as the machine's BASIC 1.0 stores them in memory when it loads a listing.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "basic/listing.h"
#include "k7tok/machine.h"

namespace k7tok {

/// The longest stored program that its two-byte length can describe.
inline constexpr std::size_t kLongestStoredProgram = 0xFFFF;

/// Appends the tokenized form of `text` (a line after its number) to `out`. Outside quotes, REM,
/// ' and DATA letters are upper-cased, and at each position the first keyword of the table (the
/// statements, then the functions) whose letters follow is stored as its code, but inside a name:
/// a letter that begins no keyword begins one, and the letters and digits after it belong to it.
void TokenizeLine(std::string_view text, const Machine& machine, std::vector<std::uint8_t>& out);

/// The program as the machine stores it: FF, the big-endian length of what follows, each line as
/// link, number, tokenized text and 00, then 00 00; each link the address of the next line's link
/// field, the first at the machine's own address. Nothing when it would be longer than its length
/// can tell.
std::optional<std::vector<std::uint8_t>> StoredProgram(std::span<const basic::ProgramLine> lines,
                                                       const Machine& machine);

}  // namespace k7tok
