#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>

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

// The length of the well-formed UTF-8 sequence at `at`, by the table of valid first and second
// bytes; 0 when none starts there.
std::size_t SequenceAt(std::string_view s, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead == 0xE0) length = 3, low = 0xA0;
  else if (lead == 0xED) length = 3, high = 0x9F;  // no surrogates
  else if (lead >= 0xE1 && lead <= 0xEF) length = 3;
  else if (lead == 0xF0) length = 4, low = 0x90;
  else if (lead == 0xF4) length = 4, high = 0x8F;  // nothing above U+10FFFF
  else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
  else return 0;
  if (at + length > s.size() || byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

TEST(IsValidUtf8, BlockSkipAgreesWithTheByteTableOnRandomText) {
  std::uint32_t seed = 1252;
  const auto next = [&] { return seed = seed * 1103515245 + 12345, seed >> 16; };
  const std::string_view pieces[] = {"\xC3\xA8", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE9", "\x80",
                                     "\xED\xA0\x80", "\xC3", "\xF4\x90\x80\x80", "\xE0\xA0\x80"};
  for (int round = 0; round < 3000; ++round) {
    // ASCII runs of up to several blocks between the pieces, so that these fall at every alignment.
    std::string text;
    const unsigned pieceCount = next() % 4;
    for (unsigned p = 0; p <= pieceCount; ++p) {
      text.append(next() % (round % 2 ? 8 : 150), 'a');
      if (p < pieceCount) text += pieces[next() % std::size(pieces)];
    }
    bool valid = true;
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++characters) {
      const std::size_t length = SequenceAt(text, at);
      valid = valid && length > 0;
      at += length > 0 ? length : 1;  // a stray byte is a character of its own
    }
    SCOPED_TRACE(testing::PrintToString(text));
    ASSERT_EQ(valid, platform::IsValidUtf8(text));
    ASSERT_EQ(characters, platform::CharacterCount(text));
  }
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
