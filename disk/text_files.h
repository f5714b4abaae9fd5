#pragma once

// Text as the DOS keeps it in a file saved as text (mode FF): every line ends in CR LF, and a
// program saved so (SAVE"X",A) has a CR LF before its first line too. The DOS loads no program
// whose lines end in CR alone, as tapes keep them, nor in LF alone.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace disk {

inline constexpr std::string_view kDosLineEnd = "\r\n";

/// `text` with each of its line ends (CR LF, a CR alone, a LF alone) made CR LF, and nothing else
/// changed.
std::vector<std::uint8_t> WithDosLineEnds(std::span<const std::uint8_t> text);

/// `text` with each CR LF made the CR that ends a line on tape, into `out` (emptied first): what a
/// reader of a tape's text takes.
void CopyWithTapeLineEnds(std::span<const std::uint8_t> text, std::vector<std::uint8_t>& out);

/// A program of `lines` (each its number and text) saved as text: CR LF, then each line and CR LF.
std::vector<std::uint8_t> TextProgram(std::span<const std::string> lines);

}  // namespace disk
