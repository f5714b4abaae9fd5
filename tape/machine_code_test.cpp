#include "tape/machine_code.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tape {
namespace {

using Bytes = std::vector<std::uint8_t>;

// SAVEM "M",&H3000,&H3005,&H3000 on the MO5.
const Bytes kSavem = {
    0x00, 0x00, 0x06, 0x30, 0x00,        // record: marker, length 6, load 0x3000
    0x01, 0x12, 0x23, 0x34, 0x45, 0x56,  // its bytes
    0xFF, 0x00, 0x00, 0x30, 0x00,        // end: marker, 00 00, exec 0x3000
};

Bytes Cut(const Bytes& bytes, std::size_t size) { return Bytes(bytes.begin(), bytes.begin() + size); }
Bytes Joined(Bytes bytes, const Bytes& more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
  return bytes;
}

// Every byte at a time and the whole at once give the same map: a payload comes block by block, cut
// anywhere.
CodeMap MapByteByByte(const Bytes& payload, std::size_t kept) {
  CodeMapReader reader(kept);
  for (std::uint8_t byte : payload) reader.Take(std::span(&byte, 1));
  return reader.Finish();
}

TEST(CodeMapReader, MapsPayloadsAsLoadmReadsThem) {
  const Bytes two = {0x00, 0x00, 0x02, 0xA0, 0x00, 0xAA, 0xBB,  // A000-A001
                     0x00, 0x00, 0x00, 0x50, 0x00,              // 5000, no bytes
                     0xFF, 0x00, 0x00, 0x00, 0x00};             // exec 0000
  struct Case {
    const char* what;
    Bytes payload;
    CodeEnd end;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> records;  // load, length
    std::uint64_t recordCount;
    std::optional<std::uint16_t> exec;
    std::uint64_t endOffset;
    std::uint64_t trailing = 0;
    std::uint64_t missing = 0;
    bool cutInFields = false;
    bool cutEndRecord = false;
  } cases[] = {
      {"SAVEM's record", kSavem, CodeEnd::kEndRecord, {{0x3000, 6}}, 1, 0x3000, 11},
      {"two records, exec 0", two, CodeEnd::kEndRecord, {{0xA000, 2}, {0x5000, 0}}, 2, 0x0000, 12},
      {"bytes after FF", Joined(kSavem, {1, 2, 3}), CodeEnd::kEndRecord, {{0x3000, 6}}, 1, 0x3000, 11, 3},
      {"nothing", {}, CodeEnd::kNoEndRecord, {}, 0, std::nullopt, 0},
      {"no end record", Cut(kSavem, 11), CodeEnd::kNoEndRecord, {{0x3000, 6}}, 1, std::nullopt, 11},
      {"a record's bytes cut", Cut(kSavem, 9), CodeEnd::kCutRecord, {{0x3000, 6}}, 1, std::nullopt, 0, 0, 2},
      {"a record's fields cut", Cut(kSavem, 3), CodeEnd::kCutRecord, {}, 0, std::nullopt, 0, 0, 0, true},
      {"the end record cut", Cut(kSavem, 14), CodeEnd::kCutRecord, {{0x3000, 6}}, 1, std::nullopt, 11, 0, 0, true,
       true},
      {"a bad marker", Joined(Cut(kSavem, 11), {0x42, 0xFF}), CodeEnd::kBadMarker, {{0x3000, 6}}, 1, std::nullopt,
       11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const CodeMap& map : {MapMachineCode(c.payload), MapByteByByte(c.payload, 8)}) {
      EXPECT_EQ(c.end, map.end);
      ASSERT_EQ(c.records.size(), map.records.size());
      for (std::size_t i = 0; i < c.records.size(); ++i) {
        EXPECT_EQ(c.records[i].first, map.records[i].load);
        EXPECT_EQ(c.records[i].second, map.records[i].length);
      }
      EXPECT_EQ(c.recordCount, map.recordCount);
      EXPECT_EQ(c.exec, map.exec);
      EXPECT_EQ(c.endOffset, map.endOffset);
      EXPECT_EQ(c.trailing, map.trailingBytes);
      EXPECT_EQ(c.missing, map.missingBytes);
      EXPECT_EQ(c.cutInFields, map.cutInFields);
      EXPECT_EQ(c.cutEndRecord, map.cutEndRecord);
    }
  }
}

TEST(CodeMapReader, KeepsTheFirstRecordsAndCountsThemAll) {
  Bytes payload;
  for (int n = 0; n < 1000; ++n) payload = Joined(payload, {0x00, 0x00, 0x01, static_cast<std::uint8_t>(n >> 8),
                                                            static_cast<std::uint8_t>(n), 0xEE});
  const CodeMap map = MapByteByByte(Joined(payload, {0xFF, 0x00, 0x00, 0x12, 0x34}), 4);
  EXPECT_EQ(4u, map.records.size());
  EXPECT_EQ(1000u, map.recordCount);
  EXPECT_EQ(0x0003, map.records[3].load);
  EXPECT_EQ(0x03E7, map.last.load);
  EXPECT_EQ(0x1234, map.exec);
}

TEST(CodeFormOf, IsToldFromTheContents) {
  const auto text = [](const std::string& t) { return Bytes(t.begin(), t.end()); };
  EXPECT_EQ(CodeForm::kSRecords, CodeFormOf(text("S0030000FC\n")));
  EXPECT_EQ(CodeForm::kIntelHex, CodeFormOf(text(":00000001FF\n")));
  CodeMap map;
  EXPECT_EQ(CodeForm::kMachineForm, CodeFormOf(kSavem, &map));
  EXPECT_EQ(map.exec, 0x3000);
  // Bytes after the end record, an end record of another length, a cut record: none of them.
  EXPECT_EQ(CodeForm::kOther, CodeFormOf(Joined(kSavem, {0x00})));
  EXPECT_EQ(CodeForm::kOther, CodeFormOf(Bytes{0xFF, 0x00, 0x01, 0x30, 0x00}));
  EXPECT_EQ(CodeForm::kOther, CodeFormOf(Cut(kSavem, 8)));
  EXPECT_EQ(CodeForm::kOther, CodeFormOf(text("Sx")));
  EXPECT_EQ(CodeForm::kOther, CodeFormOf({}));
}

TEST(CodeRecord, LastIsTheAddressOfItsLastByte) {
  EXPECT_EQ(0x3005u, (CodeRecord{.load = 0x3000, .length = 6}.Last()));
  EXPECT_EQ(0x3000u, (CodeRecord{.load = 0x3000, .length = 0}.Last()));
  EXPECT_EQ(0x10001u, (CodeRecord{.load = 0xFFFE, .length = 4}.Last())) << "past the top of memory";
}

TEST(EncodeMachineCode, WritesWhatLoadmReadsBack) {
  const Bytes savemBytes(kSavem.begin() + 5, kSavem.begin() + 11);
  const CodeStretch savem[] = {{.load = 0x3000, .bytes = savemBytes}};
  EXPECT_EQ(kSavem, EncodeMachineCode(savem, 0x3000));

  // The whole of memory takes two records; a stretch of no bytes stays one, in its place.
  const Bytes memory(0x10000, 0xEE);
  const CodeStretch stretches[] = {{.load = 0x5000, .bytes = {}}, {.load = 0x0000, .bytes = memory}};
  const Bytes payload = EncodeMachineCode(stretches, 0x1234);
  const CodeMap map = MapMachineCode(payload);
  EXPECT_EQ(CodeEnd::kEndRecord, map.end);
  EXPECT_EQ(0u, map.trailingBytes);
  EXPECT_EQ(0x1234, map.exec);
  ASSERT_EQ(3u, map.records.size());
  const struct {
    std::uint16_t load;
    std::uint16_t length;
  } kRecords[] = {{0x5000, 0}, {0x0000, 0xFFFF}, {0xFFFF, 1}};
  for (std::size_t i = 0; i < map.records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kRecords[i].load, map.records[i].load);
    EXPECT_EQ(kRecords[i].length, map.records[i].length);
  }
  EXPECT_EQ(memory.size() + 4 * kCodeRecordHeaderLength, payload.size());
}

}  // namespace
}  // namespace tape
