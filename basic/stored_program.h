#pragma once

// A BASIC program as the machine saves it tokenized (the payloads of its file, joined):
//   marker (0xFF, or 0xFE protected) | length, 2 bytes big-endian, not to be trusted |
//   lines: link (2, big-endian: the address of the next line) | number (2, big-endian) | text | 00 |
//   end link 00 00 | anything after it, ignored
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

/// Deciphers in place the bytes that follow the prefix of a protected program.
void Decipher(std::span<std::uint8_t> bytes);
/// Enciphers them as the machine's protected SAVE does: Decipher undoes it.
void Encipher(std::span<std::uint8_t> bytes);

/// One line of a program as stored.
struct StoredLine {
  std::size_t offset = 0;  // where its link starts among the lines' bytes
  std::uint16_t link = 0;
  std::uint16_t number = 0;
  std::span<const std::uint8_t> text;  // between the number and the 00
  bool complete = false;               // false when the bytes end before its 00
  /// The link that follows from the one before: nothing for the first line.
  std::optional<std::uint16_t> expectedLink;
  /// The number of the line before: nothing for the first line.
  std::optional<std::uint16_t> previousNumber;

  /// Its bytes: link, number, text and 00.
  std::size_t Length() const { return kLineFieldsLength + text.size() + 1; }
  bool LinkFollows() const { return !expectedLink || *expectedLink == link; }
  bool NumberRises() const { return !previousNumber || *previousNumber < number; }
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
  explicit LineReader(std::span<const std::uint8_t> lines) : lines_(lines) {}

  /// Reads the next line into `line`; false once the end link or the end of the bytes is reached.
  /// A line that the bytes cut before its 00 is given, not complete, when its number is there.
  bool Next(StoredLine& line);
  /// How the lines ended, once Next gave no line.
  ProgramEnd End() const { return end_; }
  /// The bytes after the end link.
  std::size_t TrailingBytes() const { return trailing_; }
  /// The number of the last line given; nothing before the first.
  std::optional<std::uint16_t> LastNumber() const { return previousNumber_; }

 private:
  std::span<const std::uint8_t> lines_;
  std::size_t position_ = 0;
  std::optional<std::uint16_t> previousLink_;
  std::optional<std::uint16_t> previousNumber_;
  ProgramEnd end_ = ProgramEnd::kNoEndLink;
  bool finished_ = false;
  std::size_t trailing_ = 0;
};

}  // namespace basic
