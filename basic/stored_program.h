#pragma once

// A BASIC program as the machine saves it tokenized (the payloads of its file, joined):
//   marker (0xFF, or 0xFE protected) | length, 2 bytes big-endian, not to be trusted |
//   lines: link (2, big-endian: the address of the next line) | number (2, big-endian) | text | 00 |
//   end link 00 00 | anything after it, ignored
// BASIC 128 stores in each link the length of its line instead, from the link's first byte to the
// 00 included: 00 12 00 0A E7 28 31 30 30 2C 31 30 30 29 2C 35 30 00 is 10 CIRCLE(100,100),50.
// In a protected program every byte after the first three is enciphered.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace basic {

inline constexpr std::uint8_t kPlainProgramMarker = 0xFF;
inline constexpr std::uint8_t kProtectedProgramMarker = 0xFE;
/// The marker and the length before the lines.
inline constexpr std::size_t kProgramPrefixLength = 3;
/// The link and the number before a line's text.
inline constexpr std::size_t kLineFieldsLength = 4;
inline constexpr std::uint8_t kLineEnd = 0x00;
/// The most a program can hold: the machines address 64 KB.
inline constexpr std::size_t kMaxProgramLength = std::size_t{1} << 16;

/// True when `bytes` are a whole program saved tokenized or protected, as k7cat --raw writes one: a
/// marker, then a length that tells exactly how many bytes follow it.
constexpr bool IsStoredProgramFile(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kProgramPrefixLength &&
         (bytes[0] == kPlainProgramMarker || bytes[0] == kProtectedProgramMarker) &&
         static_cast<std::size_t>(bytes[1] << 8 | bytes[2]) == bytes.size() - kProgramPrefixLength;
}

/// Deciphers in place the bytes that follow the prefix of a protected program.
void Decipher(std::span<std::uint8_t> bytes);
/// Enciphers them as the machine's protected SAVE does: Decipher undoes it.
void Encipher(std::span<std::uint8_t> bytes);

/// The first 00 from `text`, or `end`.
const std::uint8_t* FindLineEnd(const std::uint8_t* text, const std::uint8_t* end);

/// One line of a program as stored.
struct StoredLine {
  std::size_t offset = 0;  // where its link starts among the lines' bytes
  std::uint16_t link = 0;
  std::uint16_t number = 0;
  std::span<const std::uint8_t> text;  // between the number and the 00
  bool complete = false;               // false when the bytes end before its 00
  /// The link that follows from the one before (the line's own link for the first line), or the
  /// line's length when links are lengths.
  std::uint16_t expectedLink = 0;
  /// The number of the line before; -1 for the first line, which any number follows.
  std::int32_t previousNumber = -1;

  /// Its bytes: link, number, text and 00.
  std::size_t Length() const { return kLineFieldsLength + text.size() + 1; }
  bool LinkFollows() const { return expectedLink == link; }
  bool NumberRises() const { return previousNumber < number; }
};

/// How the lines of a program end.
enum class ProgramEnd {
  kEndLink,    // at the end link, as they should
  kNoEndLink,  // the bytes end after a whole line, or with a single byte of a link
  kCutLine,    // the bytes end inside a line
};

/// Reads the lines of a program one by one, each found by its 00 (not by the links, which the
/// machine recomputes when it loads).
class LineReader {
 public:
  /// `lines`: the program's bytes after its prefix, deciphered.
  explicit LineReader(std::span<const std::uint8_t> lines)
      : lines_(lines), linksAreLengths_(FirstLinkIsItsLength(lines)) {}

  /// True when the links are the lines' lengths, as BASIC 128 stores them, not addresses: the
  /// first line's link decides, when it equals that line's length.
  bool LinksAreLengths() const { return linksAreLengths_; }

  /// Reads the next line into `line`; false once the end link or the end of the bytes is reached.
  /// A line that the bytes cut before its 00 is given, not complete, when its number is there.
  bool Next(StoredLine& line) {
    const std::uint8_t* const end = lines_.data() + lines_.size();
    return Next(line, [end](const StoredLine&, const std::uint8_t* text) { return FindLineEnd(text, end); });
  }
  /// As Next, with the text's 00 found by `readText(line, text)`, which is given the line with its
  /// link and number read and where its text starts, and returns where the first 00 from there is,
  /// or the end of the bytes: a lister finds it so as it goes through the text, in the same pass.
  template <typename ReadText>
  bool Next(StoredLine& line, ReadText readText);
  /// How the lines ended, once Next gave no line.
  ProgramEnd End() const { return end_; }
  /// The bytes after the end link.
  std::size_t TrailingBytes() const { return trailing_; }
  /// The number of the last line given; nothing before the first.
  std::optional<std::uint16_t> LastNumber() const {
    if (previousNumber_ < 0) return std::nullopt;
    return static_cast<std::uint16_t>(previousNumber_);
  }

 private:
  // Ends the walk with `end`; false, as Next then returns.
  bool Finished(ProgramEnd end) {
    end_ = end;
    finished_ = true;
    return false;
  }

  static bool FirstLinkIsItsLength(std::span<const std::uint8_t> lines);

  std::span<const std::uint8_t> lines_;
  bool linksAreLengths_;
  std::size_t position_ = 0;
  std::int32_t previousLink_ = -1;  // none before the first line
  std::int32_t previousNumber_ = -1;
  ProgramEnd end_ = ProgramEnd::kNoEndLink;
  bool finished_ = false;
  std::size_t trailing_ = 0;
};

template <typename ReadText>
bool LineReader::Next(StoredLine& line, ReadText readText) {
  if (finished_) return false;
  const std::size_t left = lines_.size() - position_;
  const std::uint8_t* const at = lines_.data() + position_;
  if (left < 2) return Finished(ProgramEnd::kNoEndLink);
  const auto bigEndian = [](const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]); };
  line.link = bigEndian(at);
  if (line.link == 0) {
    trailing_ = left - 2;
    return Finished(ProgramEnd::kEndLink);
  }
  if (left < kLineFieldsLength) return Finished(ProgramEnd::kCutLine);
  line.offset = position_;
  line.number = bigEndian(at + 2);
  // The number's bytes may be 00 themselves: the text's end is looked for after them.
  const std::uint8_t* const textStart = at + kLineFieldsLength;
  const std::uint8_t* const textEnd = readText(static_cast<const StoredLine&>(line), textStart);
  line.text = std::span(textStart, textEnd);
  line.complete = textEnd != at + left;
  // Each link is its line's length, or the one before plus the length of the line between.
  if (linksAreLengths_) {
    line.expectedLink = static_cast<std::uint16_t>(line.Length());
  } else {
    line.expectedLink = previousLink_ < 0 ? line.link : static_cast<std::uint16_t>(previousLink_ + line.Length());
  }
  line.previousNumber = previousNumber_;
  previousLink_ = line.link;
  previousNumber_ = line.number;
  position_ += line.Length();
  if (!line.complete) Finished(ProgramEnd::kCutLine);
  return true;
}

}  // namespace basic
