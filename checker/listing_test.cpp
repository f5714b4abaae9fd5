#include "checker/listing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/text_encoding.h"

namespace {

using MainMod::Listing;

struct Line {
  std::string text;
  bool hasApostrophe;
  bool operator==(const Line&) const = default;
};

void PrintTo(const Line& line, std::ostream* out) {
  *out << testing::PrintToString(line.text) << (line.hasApostrophe ? " with '" : "");
}

std::vector<Line> LinesOf(std::string_view bytes) {
  Listing listing(bytes);
  std::vector<Line> lines;
  while (!listing.AtEnd()) {
    const MainMod::ListingLine line = listing.ReadLine();
    lines.push_back({std::string(line.text), line.hasApostrophe});
    EXPECT_EQ(lines.size(), listing.LinesRead());
  }
  return lines;
}

// The rule one byte at a time: a line ends at CR, an LF right after the CR goes with it.
std::vector<Line> LinesOneByteAtATime(std::string_view bytes, std::size_t start) {
  std::vector<Line> lines;
  for (std::size_t pos = start; pos < bytes.size();) {
    Line line{"", false};
    while (pos < bytes.size() && bytes[pos] != '\r') line.text += bytes[pos++];
    line.hasApostrophe = line.text.find('\'') != std::string::npos;
    lines.push_back(line);
    if (pos < bytes.size()) ++pos;
    if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
  }
  return lines;
}

TEST(Listing, EndsLinesAtCrOrCrLfOnly) {
  const struct {
    const char* name;
    std::string bytes;
    std::vector<Line> lines;
  } kCases[] = {
      {"nothing", "", {}},
      {"no terminator at the end", "10 A\r\n20 B", {{"10 A", false}, {"20 B", false}}},
      {"a final terminator opens no line", "10 A\r\n", {{"10 A", false}}},
      {"a CR alone", "10 A\r20 'B\r", {{"10 A", false}, {"20 'B", true}}},
      {"a lone LF belongs to the line", "1\n0 A\r\n\n\r", {{"1\n0 A", false}, {"\n", false}}},
      {"LF CR is an LF, then a line end", "A\n\rB", {{"A\n", false}, {"B", false}}},
      {"empty lines", "\r\r\n\r", {{"", false}, {"", false}, {"", false}}},
      {"a valid byte-order mark is skipped", "\xEF\xBB\xBF" "10 A\r", {{"10 A", false}}},
      {"in a file that is not UTF-8 it stays", "\xEF\xBB\xBF" "10 \xE9\r", {{"\xEF\xBB\xBF" "10 \xE9", false}}},
      {"a line over several blocks", std::string(150, 'x') + "'" + std::string(50, 'y') + "\r\nZ",
       {{std::string(150, 'x') + "'" + std::string(50, 'y'), true}, {"Z", false}}},
      {"an apostrophe right before the CR, and right after it",
       std::string(62, 'x') + "'\r'" + std::string(70, 'x'),
       {{std::string(62, 'x') + "'", true}, {"'" + std::string(70, 'x'), true}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.lines, LinesOf(c.bytes));
  }
}

TEST(Listing, BlockScanAgreesWithTheByteRuleOnRandomText) {
  std::uint32_t seed = 2024;
  const auto next = [&] { return seed = seed * 1103515245 + 12345, seed >> 16; };
  const char rare[] = {'\r', '\n', '\''};
  const char common[] = {'a', ' ', '\0', '\x80', '\xC3', '\xA8'};
  for (int round = 0; round < 3000; ++round) {
    // From line ends everywhere to runs of several blocks without one; lengths around block sizes.
    std::string bytes(next() % 300, ' ');
    const unsigned density = 1 + next() % 100;
    for (char& c : bytes) c = next() % density == 0 ? rare[next() % 3] : common[next() % 6];
    if (round % 5 == 0) bytes.insert(0, "\xEF\xBB\xBF");
    // The mark is skipped only in a UTF-8 file.
    const bool skipsMark = bytes.starts_with("\xEF\xBB\xBF") && platform::IsValidUtf8(bytes);
    const std::size_t start = skipsMark ? 3 : 0;
    ASSERT_EQ(LinesOneByteAtATime(bytes, start), LinesOf(bytes)) << testing::PrintToString(bytes);
  }
}

TEST(Listing, CountsCharactersInTheEncodingOfTheWholeFile) {
  const Listing utf8("10 \xC3\xA8\xC3\xA8\r");
  EXPECT_EQ(5u, utf8.CharacterCount("10 \xC3\xA8\xC3\xA8"));
  EXPECT_EQ("10 \xC3\xA8", utf8.ToUtf8("10 \xC3\xA8"));

  const Listing windows1252("10 \xC3\xA8\r20 \xE9\r");
  EXPECT_EQ(5u, windows1252.CharacterCount("10 \xC3\xA8"));
  EXPECT_EQ("\xC3\xA9t\xE2\x82\xAC", windows1252.ToUtf8("\xE9t\x80"));
}

}  // namespace
