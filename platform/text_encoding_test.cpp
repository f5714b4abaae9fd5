#include "platform/text_encoding.h"

#include <gtest/gtest.h>

namespace {

TEST(IsValidUtf8, AcceptsWellFormedTextOnly) {
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"10 PRINT \"caract\xC3\xA8res\"", true},
      {"\xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"\xE9t\xE9", false},          // Windows-1252 bytes
      {"\xC0\xAF", false},           // overlong
      {"\xED\xA0\x80", false},       // surrogate
      {"\xF4\x90\x80\x80", false},   // above U+10FFFF
      {"\xE2\x82", false},           // cut short
      {std::string("a\0b", 3), true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.valid, platform::IsValidUtf8(c.bytes)) << testing::PrintToString(c.bytes);
}

TEST(CharacterCount, CountsCharactersAndEachStrayByteAsOne) {
  EXPECT_EQ(0u, platform::CharacterCount(""));
  EXPECT_EQ(10u, platform::CharacterCount("caract\xC3\xA8res"));
  EXPECT_EQ(3u, platform::CharacterCount("\xE9t\xE9"));
  EXPECT_EQ(2u, platform::CharacterCount("\xF0\x9F\x98\x80x"));
  EXPECT_EQ("\xC3\xA9t", platform::FirstCharacters("\xC3\xA9t\xC3\xA9", 2));
  EXPECT_EQ("ab", platform::FirstCharacters("ab", 8));
}

TEST(UpperCaseLatin, CoversAsciiAndLatinLetters) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"hello.txt", "HELLO.TXT"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},                  // été
      {"\xC3\xA7\xC3\xB7\xC3\xBF", "\xC3\x87\xC3\xB7\xC5\xB8"},    // ç ÷ ÿ
      {"\xC5\x93\xC5\x82\xC5\xBE", "\xC5\x92\xC5\x81\xC5\xBD"},    // œ ł ž
      {"\xC3\x9F 1\xE2\x82\xAC", "\xC3\x9F 1\xE2\x82\xAC"},        // ß and € have no capital here
      {"a\xE9z", "A\xE9Z"},                                      // a stray byte is kept
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, platform::UpperCaseLatin(c.text)) << c.text;
}

TEST(Windows1252, EncodesOneBytePerCharacter) {
  EXPECT_EQ("\xC9T\xC9", platform::ToWindows1252("\xC3\x89T\xC3\x89"));
  EXPECT_EQ("\x80\x8C\x9F\xFF", platform::ToWindows1252("\xE2\x82\xAC\xC5\x92\xC5\xB8\xC3\xBF"));
  EXPECT_EQ("?A??", platform::ToWindows1252("\xE6\x97\xA5" "A\xC4\x80\xE9"));  // 日, Ā, stray byte

  for (int b = 0; b < 256; ++b) {
    std::string utf8;
    platform::AppendUtf8(utf8, platform::Windows1252ToUnicode(static_cast<std::uint8_t>(b)));
    EXPECT_EQ(std::string(1, static_cast<char>(b)), platform::ToWindows1252(utf8)) << "round trip of " << b;
  }
}

}  // namespace
