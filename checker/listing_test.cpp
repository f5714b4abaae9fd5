#include "checker/listing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/testing/scratch_directory.h"
#include "platform/text_encoding.h"

namespace {

using MainMod::Listing;

constexpr std::size_t kNoCount = SIZE_MAX;

struct Line {
  std::string text;
  bool hasApostrophe;
  std::size_t characters = kNoCount;  // counted only where asked for
  bool operator==(const Line&) const = default;
};

void PrintTo(const Line& line, std::ostream* out) {
  *out << testing::PrintToString(line.text) << (line.hasApostrophe ? " with '" : "");
  if (line.characters != kNoCount) *out << " of " << line.characters << " characters";
}

// The lines of `bytes` as the listing reads them from a file, `pieceSize` bytes at a time. The
// characters of line i are counted right after it is read where `counted(i)`: a count can make the
// listing read the rest of the file ahead.
template <typename Counted>
std::vector<Line> LinesOf(std::string_view bytes, std::size_t pieceSize, Counted counted) {
  ScratchDirectory::Write("listing.bas", bytes);
  platform::InputFile file;
  EXPECT_TRUE(file.Open("listing.bas"));
  Listing listing(file, pieceSize);
  std::vector<Line> lines;
  while (!listing.AtEnd()) {
    const MainMod::ListingLine line = listing.ReadLine();
    const bool count = counted(lines.size());
    lines.push_back({std::string(line.text), line.hasApostrophe,
                     count ? listing.CharacterCount(line.text) : kNoCount});
    EXPECT_EQ(lines.size(), listing.LinesRead());
  }
  return lines;
}

std::vector<Line> LinesOf(std::string_view bytes, std::size_t pieceSize = Listing::kPieceSize) {
  return LinesOf(bytes, pieceSize, [](std::size_t) { return false; });
}

// The rule one byte at a time: a line ends at CR, an LF right after the CR goes with it; the file is
// UTF-8 or Windows-1252 as a whole.
template <typename Counted>
std::vector<Line> LinesOneByteAtATime(std::string_view bytes, Counted counted) {
  const bool utf8 = platform::IsValidUtf8(bytes);
  std::vector<Line> lines;
  for (std::size_t pos = utf8 && bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0; pos < bytes.size();) {
    Line line{"", false};
    while (pos < bytes.size() && bytes[pos] != '\r') line.text += bytes[pos++];
    line.hasApostrophe = line.text.find('\'') != std::string::npos;
    if (counted(lines.size())) {
      line.characters = utf8 ? platform::CharacterCount(line.text) : line.text.size();
    }
    lines.push_back(line);
    if (pos < bytes.size()) ++pos;
    if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
  }
  return lines;
}

TEST(Listing, EndsLinesAtCrOrCrLfOnly) {
  ScratchDirectory scratch;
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
      {"in a file that is not UTF-8 it stays", "\xEF\xBB\xBF" "10 \xE9\r",
       {{"\xEF\xBB\xBF" "10 \xE9", false}}},
      {"a mark alone", "\xEF\xBB\xBF", {}},
      {"a line over several blocks", std::string(150, 'x') + "'" + std::string(50, 'y') + "\r\nZ",
       {{std::string(150, 'x') + "'" + std::string(50, 'y'), true}, {"Z", false}}},
      {"an apostrophe right before the CR, and right after it",
       std::string(62, 'x') + "'\r'" + std::string(70, 'x'),
       {{std::string(62, 'x') + "'", true}, {std::string(1, '\'') + std::string(70, 'x'), true}}},
  };
  for (const auto& c : kCases) {
    for (std::size_t pieceSize : {std::size_t{1}, std::size_t{2}, std::size_t{64}, Listing::kPieceSize}) {
      SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(pieceSize));
      EXPECT_EQ(c.lines, LinesOf(c.bytes, pieceSize));
    }
  }
}

TEST(Listing, PiecesAndBlocksAgreeWithTheByteRuleOnRandomText) {
  ScratchDirectory scratch;
  std::uint32_t seed = 2024;
  const auto next = [&] { return seed = seed * 1103515245 + 12345, seed >> 16; };
  const char rare[] = {'\r', '\n', '\''};
  const char common[] = {'a', ' ', '\0', '\x80', '\xC3', '\xA8'};
  for (int round = 0; round < 1500; ++round) {
    // From line ends everywhere to runs of several blocks without one; lengths around block sizes.
    std::string bytes(next() % 300, ' ');
    const unsigned density = 1 + next() % 100;
    for (char& c : bytes) c = next() % density == 0 ? rare[next() % 3] : common[next() % 6];
    if (round % 5 == 0) bytes.insert(0, "\xEF\xBB\xBF");
    if (round % 3 == 0) {
      // Well-formed UTF-8 only, so that the whole file's encoding is found out once a count needs it.
      for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (bytes[at] == '\x80' || bytes[at] == '\xA8') bytes[at] = 'b';
        if (bytes[at] == '\xC3') bytes.insert(++at, 1, '\xA8');
      }
    }
    // Pieces from a byte to more than the file; a count at a line of its own in each round.
    const std::size_t pieceSize = round % 4 == 0 ? Listing::kPieceSize : 1 + next() % 90;
    const std::size_t countedLine = next() % 8;
    const auto counted = [&](std::size_t index) { return index == countedLine || index == countedLine + 3; };
    ASSERT_EQ(LinesOneByteAtATime(bytes, counted), LinesOf(bytes, pieceSize, counted))
        << testing::PrintToString(bytes) << " in pieces of " << pieceSize;
  }
}

TEST(Listing, CountsCharactersInTheEncodingOfTheWholeFile) {
  ScratchDirectory scratch;
  const auto every = [](std::size_t) { return true; };
  const std::string accents = "10 \xC3\xA8\xC3\xA8";
  EXPECT_EQ(5u, LinesOf(accents + "\r", 4, every)[0].characters);
  // A byte that is not UTF-8 after the line decides for Windows-1252: one character a byte.
  EXPECT_EQ(7u, LinesOf(accents + "\r20 \xE9\r", 4, every)[0].characters);
  EXPECT_EQ(7u, LinesOf(accents + "\r" + std::string(300, 'x') + "\xE9", 4, every)[0].characters);
}

TEST(Listing, GivesALineAsUtf8InTheEncodingOfTheWholeFile) {
  ScratchDirectory scratch;
  const struct {
    std::string bytes;
    std::string utf8;  // the first line
  } kCases[] = {
      {"10 \xC3\xA9t\xC3\xA9\r20 A", "10 \xC3\xA9t\xC3\xA9"},
      {"10 \xE9t\x80\r20 A", "10 \xC3\xA9t\xE2\x82\xAC"},
      {"10 \xC3\xA9t\xC3\xA9\r20 \xE9", "10 \xC3\x83\xC2\xA9t\xC3\x83\xC2\xA9"},  // Windows-1252 after all
  };
  for (const auto& c : kCases) {
    ScratchDirectory::Write("listing.bas", c.bytes);
    platform::InputFile file;
    ASSERT_TRUE(file.Open("listing.bas"));
    Listing listing(file, 3);
    const MainMod::ListingLine line = listing.ReadLine();
    EXPECT_EQ(c.utf8, listing.ToUtf8(line.text)) << testing::PrintToString(c.bytes);
    ASSERT_FALSE(listing.AtEnd());
    EXPECT_EQ(c.bytes.substr(c.bytes.find('\r') + 1), listing.ReadLine().text) << "the lines go on";
  }
}

}  // namespace
