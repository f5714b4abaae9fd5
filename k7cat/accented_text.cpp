/*
 * Decides from at most three bytes whether an accent prefix starts a letter, and hands out its
 * UTF-8 from a table filled when the first such letter is met. The caller has already matched
 * bytes[0], which is not looked at again here.
 */
#include "k7cat/accented_text.h"

#include <array>
#include <string>

#include "basic/accents.h"
#include "platform/text_encoding.h"

namespace k7cat {
namespace {

constexpr basic::Accent kAccents[] = {basic::Accent::kGrave, basic::Accent::kAcute, basic::Accent::kCircumflex,
                                      basic::Accent::kDiaeresis, basic::Accent::kCedilla};

bool IsAsciiLetter(std::uint8_t byte) { return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'); }

// The UTF-8 of every letter with every accent, made once: a lookup per letter after that.
class AccentedLetters {
 public:
  AccentedLetters() {
    for (const basic::Accent accent : kAccents) {
      for (int letter = 0; letter < 128; ++letter) {
        if (!IsAsciiLetter(static_cast<std::uint8_t>(letter))) continue;
        std::string& utf8 = utf8_[Index(accent, static_cast<std::uint8_t>(letter))];
        if (const auto precomposed = basic::Precomposed(accent, static_cast<char>(letter))) {
          platform::AppendUtf8(utf8, *precomposed);
        } else {
          // Unicode puts a combining mark after the letter it modifies, so the letter goes first.
          utf8 += static_cast<char>(letter);
          platform::AppendUtf8(utf8, basic::CombiningMark(accent));
        }
      }
    }
  }
  std::string_view Utf8(basic::Accent accent, std::uint8_t letter) const { return utf8_[Index(accent, letter)]; }

 private:
  static std::size_t Index(basic::Accent accent, std::uint8_t letter) {
    // Accent codes must lie in 0x40 to 0x4F and letters below 128 to stay inside the table: 42 65
    // gives 2 * 128 + 101 = 357.
    return static_cast<std::size_t>(static_cast<std::uint8_t>(accent) - 0x40) * 128 + letter;
  }
  std::array<std::string, 16 * 128> utf8_;
};

}  // namespace

AccentFound FindAccentedLetter(std::span<const std::uint8_t> bytes, std::string_view& utf8) {
  if (bytes.size() < 2) return AccentFound::kCutShort;
  const std::optional<basic::Accent> accent = basic::AccentNamed(bytes[1]);
  // Tested before the length, so two bytes that name no accent are settled without waiting for a
  // third.
  if (!accent) return AccentFound::kNone;
  if (bytes.size() < kAccentedLetterLength) return AccentFound::kCutShort;
  if (!IsAsciiLetter(bytes[2])) return AccentFound::kNone;
  static const AccentedLetters letters;
  // The view points into the static table, so it outlives the call.
  utf8 = letters.Utf8(*accent, bytes[2]);
  return AccentFound::kLetter;
}

}  // namespace k7cat
