#include "k7cat/code_map_listing.h"

#include <gtest/gtest.h>

#include <vector>

namespace k7cat {
namespace {

TEST(CodeMapText, ShowsEachRecordInFourHexDigits) {
  struct Case {
    std::vector<tape::CodeRecord> records;
    std::uint64_t count;
    std::optional<std::uint16_t> exec;
    std::string text;
  } cases[] = {
      {{{.load = 0x3000, .length = 6}}, 1, 0x3000, "3000-3005 exec 3000"},
      {{{.load = 0xFFFE, .length = 4}}, 1, 0x0000, "FFFE-0001 exec 0000"},  // off the top of memory
      {{{.load = 0x0000, .length = 0}}, 1, 0x00FF, "0000+0 exec 00FF"},
      {{{.load = 1, .length = 1}, {.load = 2, .length = 1}}, 2, std::nullopt, "0001-0001 0002-0002 no exec"},
      {{{.load = 1, .length = 1}, {.load = 2, .length = 1}}, 9, 0xABCD, "0001-0001 0002-0002 +7 more exec ABCD"},
      {{}, 0, 0x1234, "exec 1234"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    tape::CodeMap map;
    map.records = c.records;
    map.recordCount = c.count;
    map.exec = c.exec;
    EXPECT_EQ(c.text, CodeMapText(map, 4));
  }
}

TEST(CodeMapListing, ShowsTheFirstRecordsOnly) {
  CodeMapListing listing;
  listing.Begin();
  for (int n = 0; n < 6; ++n) {
    const std::uint8_t record[] = {0x00, 0x00, 0x01, 0x40, static_cast<std::uint8_t>(n), 0xEE};
    listing.Take(record, 1);
  }
  const std::uint8_t end[] = {0xFF, 0x00, 0x00, 0x40, 0x00};
  listing.Take(end, 2);
  const CodeSummary summary = listing.Finish();
  EXPECT_EQ("4000-4000 4001-4001 4002-4002 4003-4003 +2 more exec 4000", summary.map);
  EXPECT_FALSE(summary.fault);
  EXPECT_FALSE(summary.note);
}

}  // namespace
}  // namespace k7cat
