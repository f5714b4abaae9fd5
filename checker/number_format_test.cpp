/*
 * Checks the three number helpers against tables of values at the edges of their ranges, including
 * negative values and values too wide for the result.
 */
#include <gtest/gtest.h>

#include "checker/main_mod.h"

namespace {

TEST(HexByte, GivesTheLowByteAndLeavesItInTheVariable) {
  const struct {
    std::int32_t value;
    const char* text;
    std::int32_t left;
  } kCases[] = {
      {0, "00", 0}, {10, "0A", 10}, {255, "FF", 255}, {256, "00", 0}, {300, "2C", 44}, {-1, "FF", 255},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    // HexByte writes to its argument, so it gets a copy: 300 becomes 44, which is "2C".
    std::int32_t variable = c.value;
    EXPECT_EQ(c.text, MainMod::HexByte(variable));
    EXPECT_EQ(c.left, variable);
  }
}

// From 4096 on the high part goes through HexByte and wraps: 0x12345 splits into 0x123 and 0x45,
// giving "23" and "45".
TEST(HexWord, GivesFourDigitsAndLeavesTheVariableAlone) {
  const struct {
    std::int32_t value;
    const char* text;
  } kCases[] = {
      {0, "0000"},    {15, "000F"},   {16, "0010"},    {255, "00FF"},   {256, "0100"},
      {4095, "0FFF"}, {4096, "1000"}, {65535, "FFFF"}, {65536, "0000"}, {0x12345, "2345"},
      {-1, "000FFFFFFFF"},  // every negative value keeps all eight digits of its two's complement
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    const std::int32_t variable = c.value;
    EXPECT_EQ(c.text, MainMod::HexWord(variable));
    EXPECT_EQ(c.value, variable);
  }
}

// Bit i moves to bit 7 - i: 6 has bits 1 and 2, which become 64 + 32 = 96. Higher bits are
// ignored, so 257 gives the same as 1.
TEST(MirrorByte, ReversesTheLowEightBits) {
  const struct {
    std::int64_t value;
    int mirrored;
  } kCases[] = {
      {0, 0}, {1, 128}, {128, 1}, {6, 96}, {255, 255}, {256, 0}, {257, 128}, {-1, 255}, {0x1234567801LL, 128},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.mirrored, MainMod::MirrorByte(c.value));
  }
}

}  // namespace
