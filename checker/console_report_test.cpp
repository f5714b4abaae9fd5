#include "checker/console_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The rule one byte at a time: a CR right before an LF is dropped, every other byte kept.
std::string WithLfOneByteAtATime(const std::string& log) {
  std::string text;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i] == '\r' && i + 1 < log.size() && log[i + 1] == '\n') continue;
    text += log[i];
  }
  return text;
}

TEST(WithLfLineEnds, TurnsEachCrLfIntoItsLf) {
  EXPECT_EQ("", MainMod::WithLfLineEnds(""));
  EXPECT_EQ("Started.\n\nEOF.: OK.\n", MainMod::WithLfLineEnds("Started.\r\n\r\nEOF.: OK.\r\n"));
  EXPECT_EQ("a\rb\n\r", MainMod::WithLfLineEnds("a\rb\r\n\r"));  // a CR alone stays
}

TEST(WithLfLineEnds, BlockCopyAgreesWithTheByteRuleOnRandomText) {
  std::uint32_t seed = 31;
  const auto next = [&] { return seed = seed * 1103515245 + 12345, seed >> 16; };
  const char alphabet[] = {'\r', '\n', 'x', '\xC3', '\xA8'};
  for (int round = 0; round < 2000; ++round) {
    std::string log(next() % 100, ' ');
    const unsigned density = next() % 30 + 1;  // from line ends everywhere to runs of several blocks
    for (char& c : log) c = next() % density == 0 ? alphabet[next() % 2] : alphabet[2 + next() % 3];
    ASSERT_EQ(WithLfOneByteAtATime(log), MainMod::WithLfLineEnds(log)) << testing::PrintToString(log);
  }
}

}  // namespace
