#include "basic/stored_program.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace basic {
namespace {

TEST(Protection, DeciphersWithBothKeysFromTheirLastBytes) {
  // 00 at the first place: ((00 - 13) ^ K2[13] 86 ^ K1[11] AA) + 11 = EA; at the second, with
  // K2[12] 58 and K1[10] 38: 9E. The counters come back to 11 and 13 after 1.
  std::vector<std::uint8_t> bytes(11 * 13 + 2, 0x00);
  Decipher(bytes);
  EXPECT_EQ(0xEA, bytes[0]);
  EXPECT_EQ(0x9E, bytes[1]);
  EXPECT_EQ(bytes[0], bytes[11 * 13]) << "both keys start again together after 143 bytes";
  EXPECT_EQ(bytes[1], bytes[11 * 13 + 1]);
  EXPECT_NE(bytes[0], bytes[11]) << "the first key alone starts again after 11";
}

TEST(Protection, EncipheringIsUndoneByDeciphering) {
  std::vector<std::uint8_t> plain(1000);
  std::iota(plain.begin(), plain.end(), 0);
  std::vector<std::uint8_t> bytes = plain;
  Encipher(bytes);
  EXPECT_NE(plain, bytes);
  Decipher(bytes);
  EXPECT_EQ(plain, bytes);
}

struct Line {
  std::uint16_t number;
  std::string text;
  bool complete;
  bool linkFollows;
  bool numberRises;
  bool operator==(const Line&) const = default;
};

struct Walked {
  std::vector<Line> lines;
  ProgramEnd end;
  std::size_t trailing;
};

Walked Walk(const std::vector<std::uint8_t>& bytes) {
  Walked walked;
  LineReader reader(bytes);
  StoredLine line;
  while (reader.Next(line)) {
    walked.lines.push_back({line.number, std::string(line.text.begin(), line.text.end()), line.complete,
                            line.LinkFollows(), line.NumberRises()});
  }
  EXPECT_FALSE(reader.Next(line)) << "nothing after the end";
  walked.end = reader.End();
  walked.trailing = reader.TrailingBytes();
  return walked;
}

TEST(IsStoredProgramFile, ItsLengthTellsTheRestExactly) {
  using Bytes = std::vector<std::uint8_t>;
  const Bytes program = {0xFF, 0x00, 0x08, 0x25, 0xAA, 0x00, 0x0A, 0xAB, 0x00, 0x00, 0x00};
  EXPECT_EQ(program.size(), 11u);
  EXPECT_TRUE(IsStoredProgramFile(program));
  Bytes protectedProgram = program;
  protectedProgram[0] = 0xFE;
  EXPECT_TRUE(IsStoredProgramFile(protectedProgram));
  EXPECT_TRUE(IsStoredProgramFile(Bytes{0xFF, 0x00, 0x00}));
  Bytes longer = program;
  longer.push_back(0);
  Bytes otherMarker = program;
  otherMarker[0] = 0x00;
  for (const Bytes& bytes : {longer, Bytes(program.begin(), program.end() - 1), otherMarker, Bytes{0xFF, 0x00}}) {
    EXPECT_FALSE(IsStoredProgramFile(bytes)) << bytes.size();
  }
}

TEST(LineReader, FindsLinesByTheir00AndChecksEachLinkAgainstTheOneBefore) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::vector<Line> lines;
    ProgramEnd end;
    std::size_t trailing;
  } cases[] = {
      {"two lines, links from 0x2600",
       // link 2606 | 10 | "AB" 00 | link 260D (260C follows) | 256 (01 00: a 00 in the number) | "C" | 00 | end link, 3 more
       {0x26, 0x06, 0x00, 0x0A, 'A', 'B', 0x00, 0x26, 0x0D, 0x01, 0x00, 'C', 0x00, 0x00, 0x00, 1, 2, 3},
       {{10, "AB", true, true, true}, {256, "C", true, false, true}},
       ProgramEnd::kEndLink, 3},
      {"an empty line, a link that follows, a number that falls",
       {0x10, 0x05, 0x00, 0x14, 0x00, 0x10, 0x0A, 0x00, 0x0A, 0x00, 0x00, 0x00},
       {{20, "", true, true, true}, {10, "", true, true, false}},
       ProgramEnd::kEndLink, 0},
      {"no end link", {0x10, 0x05, 0x00, 0x14, 0x00}, {{20, "", true, true, true}}, ProgramEnd::kNoEndLink, 0},
      {"half an end link", {0x10, 0x05, 0x00, 0x14, 0x00, 0x00}, {{20, "", true, true, true}},
       ProgramEnd::kNoEndLink, 0},
      {"a line without its 00", {0x10, 0x05, 0xF9, 0xFF, 'X', 'Y'}, {{63999, "XY", false, true, true}},
       ProgramEnd::kCutLine, 0},
      {"a line cut before its number", {0x10, 0x05, 0x00}, {}, ProgramEnd::kCutLine, 0},
      {"nothing at all", {}, {}, ProgramEnd::kNoEndLink, 0},
      {"only the end link", {0x00, 0x00}, {}, ProgramEnd::kEndLink, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Walked walked = Walk(c.bytes);
    EXPECT_EQ(c.lines, walked.lines);
    EXPECT_EQ(c.end, walked.end);
    EXPECT_EQ(c.trailing, walked.trailing);
  }
}

TEST(LineReader, TheFirstLinkTellsWhetherLinksAreTheLinesLengths) {
  // 10 CIRCLE(100,100),50 as BASIC 128 stores it: 18 bytes, link to 00 included.
  const std::vector<std::uint8_t> circle = {0x00, 0x12, 0x00, 0x0A, 0xE7, '(', '1', '0', '0',
                                            ',',  '1',  '0',  '0',  ')',  ',', '5', '0', 0x00};
  const auto join = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool lengths;
    std::vector<Line> lines;
  } cases[] = {
      {"lengths", join({circle, {0x00, 0x07, 0x00, 0x14, 'A', 'B', 0x00, 0x00, 0x00}}), true,
       {{10, "\xE7(100,100),50", true, true, true}, {20, "AB", true, true, true}}},
      {"a wrong length after the first", join({circle, {0x00, 0x08, 0x00, 0x14, 'A', 'B', 0x00, 0x00, 0x00}}), true,
       {{10, "\xE7(100,100),50", true, true, true}, {20, "AB", true, false, true}}},
      {"a length checked as such, not as an address after the one before",
       join({circle, {0x00, 0x19, 0x00, 0x14, 'A', 'B', 0x00, 0x00, 0x00}}), true,
       {{10, "\xE7(100,100),50", true, true, true}, {20, "AB", true, false, true}}},
      {"addresses: the first link is not its line's length",
       {0x00, 0x13, 0x00, 0x0A, 'A', 0x00, 0x00, 0x19, 0x00, 0x14, 'B', 0x00, 0x00, 0x00}, false,
       {{10, "A", true, true, true}, {20, "B", true, true, true}}},
      {"a first line cut before its 00", {0x00, 0x06, 0x00, 0x0A, 'A'}, false, {{10, "A", false, true, true}}},
      {"only the end link", {0x00, 0x00}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.lengths, LineReader(c.bytes).LinksAreLengths());
    EXPECT_EQ(c.lines, Walk(c.bytes).lines);
  }
}

TEST(LineReader, FindsThe00WhereverItFallsInTheText) {
  for (std::size_t length = 0; length < 40; ++length) {
    SCOPED_TRACE(length);
    std::vector<std::uint8_t> bytes = {0x30, 0x00, 0x00, 0x05};
    for (std::size_t i = 0; i < length; ++i) bytes.push_back(static_cast<std::uint8_t>(0x01 + i * 37 % 255));
    bytes.insert(bytes.end(), {0x00, 0x00, 0x00, 0xFF, 0x01});  // its 00, the end link, two more
    const Walked walked = Walk(bytes);
    ASSERT_EQ(1u, walked.lines.size());
    EXPECT_EQ(length, walked.lines[0].text.size());
    EXPECT_EQ(ProgramEnd::kEndLink, walked.end);
    EXPECT_EQ(2u, walked.trailing);
  }
}

}  // namespace
}  // namespace basic
