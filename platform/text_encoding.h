#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// File names and listings arrive as UTF-8 bytes; the cassette and the checker's legacy listings speak
// Windows-1252. A byte that starts no valid UTF-8 sequence counts as one character of its own.
namespace platform {

/// True when `bytes` is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

/// `text` without its leading and trailing spaces (code 32); tabs and all else stay. Inline, as the
/// checker trims every line of a listing.
inline std::string_view TrimSpaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

/// The character that starts at `pos` in `utf8`, advancing `pos` past it; for a byte that starts no
/// well-formed sequence, U+FFFD, advancing one byte.
char32_t NextCharacter(std::string_view utf8, std::size_t& pos);

/// The number of characters in `utf8`.
std::size_t CharacterCount(std::string_view utf8);

/// The first `count` characters of `utf8` (all of it when it is shorter).
std::string_view FirstCharacters(std::string_view utf8, std::size_t count);

/// `utf8` with ASCII and Latin letters (Latin-1 and Latin Extended-A) upper-cased; all else kept.
std::string UpperCaseLatin(std::string_view utf8);

/// One Windows-1252 byte per character of `utf8`; a character that code page lacks becomes '?'.
std::string ToWindows1252(std::string_view utf8);

/// `utf8` upper-cased by the system: on Windows by its own rules, elsewhere as UpperCaseLatin does.
std::string UpperCaseText(std::string_view utf8);

/// `utf8` in the system's ANSI code page, a character it lacks becoming '?'; where the system has no
/// such code page, Windows-1252 (as ToWindows1252 does).
std::string ToAnsiCodePage(std::string_view utf8);

/// The character that a Windows-1252 byte stands for (the five unassigned bytes keep their own code).
char32_t Windows1252ToUnicode(std::uint8_t byte);

/// Appends the UTF-8 form of `c` to `out`.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace platform
