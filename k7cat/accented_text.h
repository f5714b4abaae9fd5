#pragma once

// The machines' accented letters (0x16, an accent, an ASCII letter: 16 42 65 is é) as UTF-8, for
// every listing k7cat writes, saved as text or tokenized.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace k7cat {

/// What the bytes at a 0x16 are.
enum class AccentFound {
  kNone,      // no accented letter: the bytes are written as they are
  kLetter,    // an accented letter, three bytes
  kCutShort,  // the bytes end before they tell: the next ones may complete a letter
};

/// What the bytes from `bytes[0]`, a 0x16, are; for a letter, its UTF-8 in `utf8`: the precomposed
/// character, or the letter and the combining accent when Unicode has none.
AccentFound FindAccentedLetter(std::span<const std::uint8_t> bytes, std::string_view& utf8);

/// The length of an accented letter as stored.
inline constexpr std::size_t kAccentedLetterLength = 3;

}  // namespace k7cat
