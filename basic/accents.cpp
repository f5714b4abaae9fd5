#include "basic/accents.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace basic {
namespace {

struct Composition {
  Accent accent;
  char letter;
  char32_t character;
};

// Every precomposed Unicode character that is an ASCII letter with one of the five accents.
constexpr Composition kCompositions[] = {
    {Accent::kGrave, 'A', 0x00C0}, {Accent::kGrave, 'E', 0x00C8}, {Accent::kGrave, 'I', 0x00CC},
    {Accent::kGrave, 'N', 0x01F8}, {Accent::kGrave, 'O', 0x00D2}, {Accent::kGrave, 'U', 0x00D9},
    {Accent::kGrave, 'W', 0x1E80}, {Accent::kGrave, 'Y', 0x1EF2}, {Accent::kGrave, 'a', 0x00E0},
    {Accent::kGrave, 'e', 0x00E8}, {Accent::kGrave, 'i', 0x00EC}, {Accent::kGrave, 'n', 0x01F9},
    {Accent::kGrave, 'o', 0x00F2}, {Accent::kGrave, 'u', 0x00F9}, {Accent::kGrave, 'w', 0x1E81},
    {Accent::kGrave, 'y', 0x1EF3},

    {Accent::kAcute, 'A', 0x00C1}, {Accent::kAcute, 'C', 0x0106}, {Accent::kAcute, 'E', 0x00C9},
    {Accent::kAcute, 'G', 0x01F4}, {Accent::kAcute, 'I', 0x00CD}, {Accent::kAcute, 'K', 0x1E30},
    {Accent::kAcute, 'L', 0x0139}, {Accent::kAcute, 'M', 0x1E3E}, {Accent::kAcute, 'N', 0x0143},
    {Accent::kAcute, 'O', 0x00D3}, {Accent::kAcute, 'P', 0x1E54}, {Accent::kAcute, 'R', 0x0154},
    {Accent::kAcute, 'S', 0x015A}, {Accent::kAcute, 'U', 0x00DA}, {Accent::kAcute, 'W', 0x1E82},
    {Accent::kAcute, 'Y', 0x00DD}, {Accent::kAcute, 'Z', 0x0179}, {Accent::kAcute, 'a', 0x00E1},
    {Accent::kAcute, 'c', 0x0107}, {Accent::kAcute, 'e', 0x00E9}, {Accent::kAcute, 'g', 0x01F5},
    {Accent::kAcute, 'i', 0x00ED}, {Accent::kAcute, 'k', 0x1E31}, {Accent::kAcute, 'l', 0x013A},
    {Accent::kAcute, 'm', 0x1E3F}, {Accent::kAcute, 'n', 0x0144}, {Accent::kAcute, 'o', 0x00F3},
    {Accent::kAcute, 'p', 0x1E55}, {Accent::kAcute, 'r', 0x0155}, {Accent::kAcute, 's', 0x015B},
    {Accent::kAcute, 'u', 0x00FA}, {Accent::kAcute, 'w', 0x1E83}, {Accent::kAcute, 'y', 0x00FD},
    {Accent::kAcute, 'z', 0x017A},

    {Accent::kCircumflex, 'A', 0x00C2}, {Accent::kCircumflex, 'C', 0x0108}, {Accent::kCircumflex, 'E', 0x00CA},
    {Accent::kCircumflex, 'G', 0x011C}, {Accent::kCircumflex, 'H', 0x0124}, {Accent::kCircumflex, 'I', 0x00CE},
    {Accent::kCircumflex, 'J', 0x0134}, {Accent::kCircumflex, 'O', 0x00D4}, {Accent::kCircumflex, 'S', 0x015C},
    {Accent::kCircumflex, 'U', 0x00DB}, {Accent::kCircumflex, 'W', 0x0174}, {Accent::kCircumflex, 'Y', 0x0176},
    {Accent::kCircumflex, 'Z', 0x1E90}, {Accent::kCircumflex, 'a', 0x00E2}, {Accent::kCircumflex, 'c', 0x0109},
    {Accent::kCircumflex, 'e', 0x00EA}, {Accent::kCircumflex, 'g', 0x011D}, {Accent::kCircumflex, 'h', 0x0125},
    {Accent::kCircumflex, 'i', 0x00EE}, {Accent::kCircumflex, 'j', 0x0135}, {Accent::kCircumflex, 'o', 0x00F4},
    {Accent::kCircumflex, 's', 0x015D}, {Accent::kCircumflex, 'u', 0x00FB}, {Accent::kCircumflex, 'w', 0x0175},
    {Accent::kCircumflex, 'y', 0x0177}, {Accent::kCircumflex, 'z', 0x1E91},

    {Accent::kDiaeresis, 'A', 0x00C4}, {Accent::kDiaeresis, 'E', 0x00CB}, {Accent::kDiaeresis, 'H', 0x1E26},
    {Accent::kDiaeresis, 'I', 0x00CF}, {Accent::kDiaeresis, 'O', 0x00D6}, {Accent::kDiaeresis, 'U', 0x00DC},
    {Accent::kDiaeresis, 'W', 0x1E84}, {Accent::kDiaeresis, 'X', 0x1E8C}, {Accent::kDiaeresis, 'Y', 0x0178},
    {Accent::kDiaeresis, 'a', 0x00E4}, {Accent::kDiaeresis, 'e', 0x00EB}, {Accent::kDiaeresis, 'h', 0x1E27},
    {Accent::kDiaeresis, 'i', 0x00EF}, {Accent::kDiaeresis, 'o', 0x00F6}, {Accent::kDiaeresis, 't', 0x1E97},
    {Accent::kDiaeresis, 'u', 0x00FC}, {Accent::kDiaeresis, 'w', 0x1E85}, {Accent::kDiaeresis, 'x', 0x1E8D},
    {Accent::kDiaeresis, 'y', 0x00FF},

    {Accent::kCedilla, 'C', 0x00C7}, {Accent::kCedilla, 'D', 0x1E10}, {Accent::kCedilla, 'E', 0x0228},
    {Accent::kCedilla, 'G', 0x0122}, {Accent::kCedilla, 'H', 0x1E28}, {Accent::kCedilla, 'K', 0x0136},
    {Accent::kCedilla, 'L', 0x013B}, {Accent::kCedilla, 'N', 0x0145}, {Accent::kCedilla, 'R', 0x0156},
    {Accent::kCedilla, 'S', 0x015E}, {Accent::kCedilla, 'T', 0x0162}, {Accent::kCedilla, 'c', 0x00E7},
    {Accent::kCedilla, 'd', 0x1E11}, {Accent::kCedilla, 'e', 0x0229}, {Accent::kCedilla, 'g', 0x0123},
    {Accent::kCedilla, 'h', 0x1E29}, {Accent::kCedilla, 'k', 0x0137}, {Accent::kCedilla, 'l', 0x013C},
    {Accent::kCedilla, 'n', 0x0146}, {Accent::kCedilla, 'r', 0x0157}, {Accent::kCedilla, 's', 0x015F},
    {Accent::kCedilla, 't', 0x0163},
};

struct Mark {
  Accent accent;
  char32_t mark;
};
constexpr Mark kMarks[] = {
    {Accent::kGrave, 0x0300},     {Accent::kAcute, 0x0301},   {Accent::kCircumflex, 0x0302},
    {Accent::kDiaeresis, 0x0308}, {Accent::kCedilla, 0x0327},
};

}  // namespace

std::optional<Accent> AccentNamed(std::uint8_t byte) {
  for (const Mark& m : kMarks) {
    if (static_cast<std::uint8_t>(m.accent) == byte) return m.accent;
  }
  return std::nullopt;
}

char32_t CombiningMark(Accent accent) {
  for (const Mark& m : kMarks) {
    if (m.accent == accent) return m.mark;
  }
  return 0;
}

std::optional<Accent> AccentOfMark(char32_t mark) {
  for (const Mark& m : kMarks) {
    if (m.mark == mark) return m.accent;
  }
  return std::nullopt;
}

namespace {

// The compositions sorted for a binary search, by letter and accent, and by character.
template <typename Less>
constexpr auto Sorted(Less less) {
  std::array<Composition, std::size(kCompositions)> sorted{};
  std::copy(std::begin(kCompositions), std::end(kCompositions), sorted.begin());
  std::sort(sorted.begin(), sorted.end(), less);
  return sorted;
}
constexpr auto ByLetter = [](const Composition& a, const Composition& b) {
  return a.letter != b.letter ? a.letter < b.letter : a.accent < b.accent;
};
constexpr auto ByCharacter = [](const Composition& a, const Composition& b) { return a.character < b.character; };
constexpr auto kByLetter = Sorted(ByLetter);
constexpr auto kByCharacter = Sorted(ByCharacter);

}  // namespace

std::optional<char32_t> Precomposed(Accent accent, char letter) {
  const Composition key{accent, letter, 0};
  const auto found = std::lower_bound(kByLetter.begin(), kByLetter.end(), key, ByLetter);
  if (found == kByLetter.end() || found->accent != accent || found->letter != letter) return std::nullopt;
  return found->character;
}

std::optional<AccentedLetter> Decomposed(char32_t c) {
  if (c < kByCharacter.front().character || c > kByCharacter.back().character) return std::nullopt;
  const Composition key{Accent::kGrave, 0, c};
  const auto found = std::lower_bound(kByCharacter.begin(), kByCharacter.end(), key, ByCharacter);
  if (found == kByCharacter.end() || found->character != c) return std::nullopt;
  return AccentedLetter{found->accent, found->letter};
}

}  // namespace basic
