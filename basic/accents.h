#pragma once

// Accented letters as the machines store them: three bytes, 0x16, the accent, the letter
// (16 42 65 is é). k7cat writes them back as the letters they are, and k7tok stores a listing's
// accented letters so.
#include <cstdint>
#include <optional>

namespace basic {

inline constexpr std::uint8_t kAccentPrefix = 0x16;

/// The accent byte, second of the three.
enum class Accent : std::uint8_t {
  kGrave = 0x41,
  kAcute = 0x42,
  kCircumflex = 0x43,
  kDiaeresis = 0x48,
  kCedilla = 0x4B,
};

/// The accent that `byte` names, if any.
std::optional<Accent> AccentNamed(std::uint8_t byte);

/// The Unicode combining mark of `accent` (U+0300 grave ... U+0327 cedilla).
char32_t CombiningMark(Accent accent);
/// The accent whose combining mark `mark` is, if any.
std::optional<Accent> AccentOfMark(char32_t mark);

/// The precomposed character of the ASCII letter `letter` (a-z, A-Z) with `accent`, or nothing
/// when Unicode has none (then it is written as the letter and the combining mark).
std::optional<char32_t> Precomposed(Accent accent, char letter);

/// An ASCII letter with one of the machine's accents.
struct AccentedLetter {
  Accent accent;
  char letter;
};
/// The letter and accent that the precomposed character `c` is made of, when it is an ASCII letter
/// with one of the five accents.
std::optional<AccentedLetter> Decomposed(char32_t c);

}  // namespace basic
