#pragma once

// A listing read as the machine reads it when it loads one: its lines split, its characters made
// the machine's, each line's number taken off, and the program's lines in order.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace basic {

/// The highest line number the machines take, and the most bytes a line may hold as they read it,
/// its number included.
inline constexpr std::uint32_t kHighestLineNumber = 63999;
inline constexpr std::size_t kLongestLine = 255;

/// One line of the program: its number, and its text after the number and the one space dropped
/// after it, in the machine's characters (ASCII, and 16 xx yy for an accented letter).
struct ProgramLine {
  std::uint16_t number;
  std::string_view text;  // in the listing's bytes, or in the program's own where they changed
};

/// A warning or a refusal about one line of the listing.
struct ListingMessage {
  std::size_t line;  // its place in the file, from 1
  std::string what;
  bool refuses;      // the listing cannot be stored
};

/// What a listing holds for the machine.
struct ProgramListing {
  std::vector<ProgramLine> lines;        // sorted by number, each once: the later line wins
  std::vector<ListingMessage> messages;  // in the order of the file
  bool refused = false;
  std::deque<std::string> changedLines;  // the lines whose bytes reading changed, that `lines` points into
};

/// Reads `bytes`, as UTF-8 when it is valid UTF-8 and else as Windows-1252. Lines end at CR, CR LF
/// or a lone LF. An ASCII letter with one of the machine's five accents (precomposed, or followed
/// by the combining accent) becomes 16 xx yy; any other character outside ASCII becomes '?' with a
/// warning. Bytes below 0x20 are dropped but for those accent sequences; empty lines and lines of
/// spaces are skipped; a line that is only a number deletes that line. A line without a number,
/// with a number above 63999 or holding over 255 bytes is refused. `bytes` must outlive the result.
ProgramListing ReadListing(std::string_view bytes);

}  // namespace basic
