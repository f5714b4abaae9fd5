#include "k7bin/code_input.h"

#include <gtest/gtest.h>

#include <string>

#include "k7bin/image.h"
#include "tape/machine_code.h"

namespace k7bin {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes TextBytes(const std::string& text) { return {text.begin(), text.end()}; }

// S-records: 3000: 01 02, 3002: 03 (joined with it), 2000: AA; start 3001.
const std::string kSRecords =
    "S10530000102C7\n"
    "S104300203C6\n"
    "S1042000AA31\n"
    "S9033001CB\n";

TapeCode Prepared(const Bytes& bytes, CodeSettings settings = {}) {
  OrRefusal<TapeCode> prepared = PrepareCode(bytes, settings);
  if (const Refusal* refusal = std::get_if<Refusal>(&prepared)) {
    ADD_FAILURE() << "refused: line " << refusal->line << ": " << refusal->what;
    return {};
  }
  return std::get<TapeCode>(std::move(prepared));
}

Refusal Refused(const Bytes& bytes, CodeSettings settings = {}) {
  OrRefusal<TapeCode> prepared = PrepareCode(bytes, settings);
  if (!std::holds_alternative<Refusal>(prepared)) {
    ADD_FAILURE() << "not refused";
    return {};
  }
  return std::get<Refusal>(prepared);
}

TEST(PrepareCode, TextRecordsAreJoinedAndWrittenInAddressOrder) {
  const TapeCode code = Prepared(TextBytes(kSRecords));
  EXPECT_EQ((Bytes{0x00, 0x00, 0x01, 0x20, 0x00, 0xAA,              // 2000: AA
                   0x00, 0x00, 0x03, 0x30, 0x00, 0x01, 0x02, 0x03,  // 3000: 01 02 03, two lines joined
                   0xFF, 0x00, 0x00, 0x30, 0x01}),                  // exec 3001
            code.payload);
  EXPECT_TRUE(code.warnings.empty());
}

TEST(PrepareCode, TheExecAddressComesFromTheOptionTheFileOrTheLowestLoad) {
  struct Case {
    const char* name;
    Bytes bytes;
    CodeSettings settings;
    std::uint32_t exec;
  };
  const Case cases[] = {
      {"the file's", TextBytes(kSRecords), {}, 0x3001},
      {"--exec", TextBytes(kSRecords), {.exec = 0x2000}, 0x2000},
      {"none: the lowest load", TextBytes("S10530000102C7\nS1042000AA31\n"), {}, 0x2000},
      {"a start of 0 with nothing at 0", TextBytes("S10530000102C7\nS9030000FC\n"), {}, 0x3000},
      {"a start of 0 with a record at 0", TextBytes("S1040000AA51\nS9030000FC\n"), {}, 0x0000},
      {"Intel HEX start of 0", TextBytes(":023000000102CB\n:0400000500000000F7\n"), {}, 0x3000},
      {"moved with --load", TextBytes(kSRecords), {.load = 0x6000}, 0x7001},
      {"--exec is not moved", TextBytes(kSRecords), {.load = 0x6000, .exec = 0x2000}, 0x2000},
      // A record of no bytes at 0000 below the byte at 3000 (exec 3000): the byte sets the move.
      {"moved from the lowest record of bytes",
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x30, 0x00, 0x39, 0xFF, 0x00, 0x00, 0x30, 0x00},
       {.load = 0x5000},
       0x5000},
      // ... and one at F000 above the byte at 1000 does not stop it from moving up.
      {"moved below a record of no bytes",
       {0x00, 0x00, 0x00, 0xF0, 0x00, 0x00, 0x00, 0x01, 0x10, 0x00, 0x39, 0xFF, 0x00, 0x00, 0x10, 0x00},
       {.load = 0x2000},
       0x2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.exec, Prepared(c.bytes, c.settings).exec);
  }
}

TEST(PrepareCode, LoadMovesEveryRecordByTheSameAmount) {
  const TapeCode code = Prepared(TextBytes(kSRecords), {.load = 0x1000});
  ASSERT_EQ(2u, code.records.size());
  EXPECT_EQ(0x1000u, code.records[0].load);
  EXPECT_EQ(0x2000u, code.records[1].load);
  EXPECT_EQ((Bytes{0xFF, 0x00, 0x00, 0x20, 0x01}), Bytes(code.payload.end() - 5, code.payload.end()));
}

TEST(PrepareCode, TheMachinesFormIsWrittenByteForByteUnlessMoved) {
  // Two records out of address order, one of no bytes, an exec of 0: data for another program.
  const Bytes form = {0x00, 0x00, 0x02, 0x30, 0x00, 0x11, 0x22, 0x00, 0x00, 0x00, 0x50, 0x00,
                      0x00, 0x00, 0x01, 0x20, 0x00, 0x33, 0xFF, 0x00, 0x00, 0x00, 0x00};
  const TapeCode same = Prepared(form);
  EXPECT_EQ(form, same.payload);
  EXPECT_TRUE(same.warnings.empty());

  const TapeCode moved = Prepared(form, {.load = 0x2100, .exec = 0x3100});
  EXPECT_EQ((Bytes{0x00, 0x00, 0x02, 0x31, 0x00, 0x11, 0x22, 0x00, 0x00, 0x00, 0x51, 0x00,
                   0x00, 0x00, 0x01, 0x21, 0x00, 0x33, 0xFF, 0x00, 0x00, 0x31, 0x00}),
            moved.payload);
  // Its own exec address moves with it; one of 0 that marks data stays 0.
  const Bytes started = {0x00, 0x00, 0x01, 0x30, 0x00, 0x39, 0xFF, 0x00, 0x00, 0x30, 0x00};
  EXPECT_EQ(0x4000u, Prepared(started, {.load = 0x4000}).exec);
  EXPECT_EQ(0u, Prepared(form, {.load = 0x4000}).exec);
}

TEST(PrepareCode, RawBytesLoadAtTheirAddress) {
  const TapeCode code = Prepared(Bytes{0x86, 0x41, 0x39}, {.load = 0x3000});
  EXPECT_EQ((Bytes{0x00, 0x00, 0x03, 0x30, 0x00, 0x86, 0x41, 0x39, 0xFF, 0x00, 0x00, 0x30, 0x00}), code.payload);
  // A whole memory of them is more than one record can tell: split, as LOADM reads them alike.
  const TapeCode all = Prepared(Bytes(0x10000, 0x12), {.load = 0});
  EXPECT_EQ((Bytes{0x00, 0xFF, 0xFF, 0x00, 0x00}), Bytes(all.payload.begin(), all.payload.begin() + 5));
  EXPECT_EQ((Bytes{0x00, 0x00, 0x01, 0xFF, 0xFF, 0x12}),
            Bytes(all.payload.begin() + 5 + 0xFFFF, all.payload.begin() + 5 + 0xFFFF + 6));
}

TEST(PrepareCode, RefusesWhatCannotBeLoadedAsItSays) {
  struct Case {
    const char* name;
    Bytes bytes;
    CodeSettings settings;
    std::size_t line;
    std::string what;
  };
  const Case cases[] = {
      {"empty", {}, {.load = 0x3000}, 0, "gives no byte to load"},
      {"only a header", TextBytes("S0030000FC\n"), {}, 0, "gives no byte to load"},
      {"only an end record", {0xFF, 0x00, 0x00, 0x30, 0x00}, {}, 0, "gives no byte to load"},
      {"raw without --load",
       {0x39},
       {},
       0,
       "raw bytes (neither S-records, Intel HEX nor the machines' form) need --load=ADDR"},
      {"raw past the top",
       {0x01, 0x02},
       {.load = 0xFFFF},
       0,
       "2 bytes from 0xFFFF: the last would load at 0x10000, above 0xFFFF"},
      {"text overlap", TextBytes("S10530000102C7\nS1043000AA21\n"), {}, 2, "loads 0x3000-0x3000 again, as line 1 does"},
      {"overlap out of order",
       TextBytes("S10530010102C6\nS1053000AABB65\n"),
       {},
       2,
       "loads 0x3001-0x3001 again, as line 1 does"},
      {"form overlap",
       {0x00, 0x00, 0x04, 0x30, 0x00, 1, 2, 3, 4, 0x00, 0x00, 0x02, 0x30, 0x02, 5, 6, 0xFF, 0, 0, 0x30, 0},
       {},
       0,
       "record 2 loads 0x3002-0x3003 again, as record 1 does"},
      {"form past the top",
       {0x00, 0x00, 0x02, 0xFF, 0xFF, 1, 2, 0xFF, 0, 0, 0, 0},
       {},
       0,
       "record 1 loads 2 bytes from 0xFFFF: its last byte would load at 0x10000, above 0xFFFF"},
      {"moved past the top",
       TextBytes(kSRecords),
       {.load = 0xF000},
       0,
       "--load=0xF000 moves the code past 0xFFFF: its last byte would load at 0x10002"},
      {"exec moved below 0",
       TextBytes("S10530000102C7\nS9031000EC\n"),
       {.load = 0x0000},
       0,
       "--load=0x0000 moves the exec address 0x1000 out of memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Refusal refusal = Refused(c.bytes, c.settings);
    EXPECT_EQ(c.line, refusal.line);
    EXPECT_EQ(c.what, refusal.what);
  }
}

TEST(PrepareCode, WarnsOfAnExecAddressInNoRecord) {
  EXPECT_EQ((std::vector<std::string>{"the exec address 0x4000 lies in no record"}),
            Prepared(TextBytes(kSRecords), {.exec = 0x4000}).warnings);
  EXPECT_TRUE(Prepared(TextBytes(kSRecords), {.exec = 0x3002}).warnings.empty());
}

TEST(MachineWarnings, NameEachRecordInRomOrInputOutputSpace) {
  struct Case {
    std::uint32_t load;
    std::size_t length;
    bool mo5;
    bool to7;
  };
  const Case cases[] = {
      {0x0000, 1, false, true},  {0x3FFF, 1, false, true}, {0x4000, 1, false, false},
      {0x9FFF, 1, false, false}, {0x9FFF, 2, true, false}, {0xA000, 1, true, false},
      {0xDFFF, 1, true, false},  {0xDFFF, 2, true, true},  {0xFFFF, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.load);
    const TapeCode code = Prepared(Bytes(c.length, 0x12), {.load = c.load});
    EXPECT_EQ(c.mo5, !MachineWarnings(code, kMo5).empty());
    EXPECT_EQ(c.to7, !MachineWarnings(code, kTo7).empty());
  }
  EXPECT_EQ((std::vector<std::string>{
                "the record 0x9FFF-0xA000 loads into the MO5's ROM or input/output space (0xA000 and above)"}),
            MachineWarnings(Prepared(Bytes(2, 0), {.load = 0x9FFF}), kMo5));
}

TEST(CodeImage, HoldsTheHeaderSaveMWritesAndReadsBackAsOneCodeFile) {
  const Bytes payload = {0x00, 0x00, 0x01, 0x30, 0x00, 0x39, 0xFF, 0x00, 0x00, 0x30, 0x00};
  const tape::CassetteName name = {'C', 'O', 'D', 'E', ' ', ' ', ' ', ' '};
  const Bytes mo5 = CodeImage(kMo5, name, kCodeExtension, payload);
  // MO5 header: 16 x 01 | 3C 5A | 00 | length 14 + 2 | CODE____ BIN 02 00 00 | checksum
  Bytes header(16, 0x01);
  const Bytes rest = {0x3C, 0x5A, 0x00, 0x10, 'C', 'O', 'D', 'E', ' ', ' ', ' ', ' ', 'B', 'I', 'N', 0x02, 0x00, 0x00};
  header.insert(header.end(), rest.begin(), rest.end());
  ASSERT_GT(mo5.size(), header.size());
  EXPECT_EQ(header, Bytes(mo5.begin(), mo5.begin() + static_cast<std::ptrdiff_t>(header.size())));
  // TO7 header: 10 x FF | 01 3C | 00 | length 20 | the same fields, then six 00
  const Bytes to7 = CodeImage(kTo7, name, kCodeExtension, payload);
  EXPECT_EQ(Bytes({0xFF, 0x01, 0x3C, 0x00, 0x14}), Bytes(to7.begin() + 9, to7.begin() + 14));
  EXPECT_EQ(Bytes({'B', 'I', 'N', 0x02, 0x00, 0x00, 0, 0, 0, 0, 0, 0}), Bytes(to7.begin() + 22, to7.begin() + 34));

  for (const Bytes* image : {&mo5, &to7}) {
    EXPECT_TRUE(HoldsOneCodeFile(*image));
    Bytes twice = *image;
    twice.insert(twice.end(), image->begin(), image->end());
    EXPECT_FALSE(HoldsOneCodeFile(twice));
  }
  Bytes basic = mo5;
  basic[16 + 4 + 11] = 0x00;  // the file type: a BASIC program, with the checksum to match
  basic[16 + 4 + 14] = static_cast<std::uint8_t>(basic[16 + 4 + 14] + 2);
  EXPECT_FALSE(HoldsOneCodeFile(basic));
  EXPECT_FALSE(HoldsOneCodeFile(Bytes{}));
  EXPECT_FALSE(HoldsOneCodeFile(TextBytes("not an image")));
}

}  // namespace
}  // namespace k7bin
