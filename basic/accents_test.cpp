#include "basic/accents.h"

#include <gtest/gtest.h>

namespace basic {
namespace {

TEST(Accents, TheMachinesLettersAndTheirUnicodeForms) {
  struct Case {
    std::uint8_t accent;
    char letter;
    char32_t precomposed;  // 0: none
  } cases[] = {
      {0x42, 'e', U'é'}, {0x41, 'a', U'à'}, {0x4B, 'c', U'ç'}, {0x43, 'o', U'ô'}, {0x48, 'i', U'ï'},
      {0x42, 'E', U'É'}, {0x48, 'y', U'ÿ'}, {0x48, 'Y', U'Ÿ'}, {0x41, 'W', U'Ẁ'}, {0x4B, 'a', 0},
      {0x48, 'T', 0},    {0x43, 'q', 0},
  };
  for (const Case& c : cases) {
    const std::optional<Accent> accent = AccentNamed(c.accent);
    ASSERT_TRUE(accent);
    const std::optional<char32_t> found = Precomposed(*accent, c.letter);
    EXPECT_EQ(c.precomposed, found.value_or(0)) << c.letter;
    if (found) {
      const std::optional<AccentedLetter> back = Decomposed(*found);
      ASSERT_TRUE(back);
      EXPECT_EQ(*accent, back->accent);
      EXPECT_EQ(c.letter, back->letter);
    }
  }
  EXPECT_FALSE(AccentNamed(0x44));
  EXPECT_FALSE(Decomposed(U'ñ')) << "a tilde is no accent of the machine's";
  EXPECT_EQ(U'\u0327', CombiningMark(Accent::kCedilla));
  EXPECT_EQ(Accent::kDiaeresis, AccentOfMark(U'\u0308'));
  EXPECT_FALSE(AccentOfMark(U'\u0303'));
}

TEST(Accents, EveryLetterAndCharacterFindsItsOtherForm) {
  int letters = 0, characters = 0;
  for (const std::uint8_t byte : {0x41, 0x42, 0x43, 0x48, 0x4B}) {
    const Accent accent = *AccentNamed(byte);
    for (char letter = 'A'; letter <= 'z'; ++letter) {
      const std::optional<char32_t> found = Precomposed(accent, letter);
      if (!found) continue;
      ++letters;
      const std::optional<AccentedLetter> back = Decomposed(*found);
      ASSERT_TRUE(back) << std::hex << static_cast<unsigned>(*found);
      EXPECT_EQ(accent, back->accent);
      EXPECT_EQ(letter, back->letter);
    }
  }
  for (char32_t c = 0; c < 0x2000; ++c) {
    const std::optional<AccentedLetter> letter = Decomposed(c);
    if (!letter) continue;
    ++characters;
    EXPECT_EQ(c, Precomposed(letter->accent, letter->letter).value_or(0)) << std::hex << static_cast<unsigned>(c);
  }
  EXPECT_EQ(letters, characters);
  EXPECT_GT(letters, 100);
}

}  // namespace
}  // namespace basic
