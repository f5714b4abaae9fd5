#include "k7bin/hex_records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace k7bin {
namespace {

std::vector<std::uint8_t> FromHex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::string Hex(std::uint8_t byte) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

// An S-record line of `type` with its count and checksum: `fields` is the address and the data.
std::string S(char type, const std::string& fields) {
  const std::vector<std::uint8_t> bytes = FromHex(fields);
  unsigned sum = static_cast<unsigned>(bytes.size() + 1);
  for (std::uint8_t b : bytes) sum += b;
  std::string line(1, 'S');
  line += type;
  line += Hex(static_cast<std::uint8_t>(bytes.size() + 1)) + fields + Hex(static_cast<std::uint8_t>(~sum));
  return line + "\n";
}

// An Intel HEX line with its count and checksum.
std::string H(const std::string& address, const std::string& type, const std::string& data) {
  const std::vector<std::uint8_t> bytes =
      FromHex(Hex(static_cast<std::uint8_t>(data.size() / 2)) + address + type + data);
  unsigned sum = 0;
  for (std::uint8_t b : bytes) sum += b;
  std::string line(1, ':');
  line += Hex(static_cast<std::uint8_t>(data.size() / 2)) + address + type + data +
          Hex(static_cast<std::uint8_t>(0u - sum));
  return line + "\n";
}

std::vector<std::uint8_t> BytesOf(const Code& code, std::size_t record) {
  const LoadRecord& r = code.records[record];
  return {code.bytes.begin() + static_cast<std::ptrdiff_t>(r.offset),
          code.bytes.begin() + static_cast<std::ptrdiff_t>(r.offset + r.length)};
}

TEST(SRecords, DataCountAndStartAreTakenWithEitherLineEndAndBlankLines) {
  // A header, two data records, a count, the start; lower-case hex and CR LF in places.
  std::string text = S('0',
                       "0000"
                       "48454C4C4F") +
                     S('1',
                       "3000"
                       "0102") +
                     "\r\n  \n";
  std::string second = S('1',
                         "2000"
                         "a1b2");
  second.back() = '\r';
  second.push_back('\n');
  for (char& c : second) c = static_cast<char>(c == 'S' ? c : std::tolower(c));
  text += second;
  text += S('5', "0002");
  text += S('9', "3000");
  text += "\n\n";
  const OrRefusal<Code> read = ReadSRecords(text);
  ASSERT_TRUE(std::holds_alternative<Code>(read)) << std::get<Refusal>(read).what;
  const Code& code = std::get<Code>(read);
  ASSERT_EQ(2u, code.records.size());
  EXPECT_EQ(0x3000u, code.records[0].load);
  EXPECT_EQ((std::vector<std::uint8_t>{0x01, 0x02}), BytesOf(code, 0));
  EXPECT_EQ(0x2000u, code.records[1].load);
  EXPECT_EQ((std::vector<std::uint8_t>{0xA1, 0xB2}), BytesOf(code, 1));
  EXPECT_EQ(5u, code.records[1].line);
  EXPECT_EQ(0x3000u, code.exec);
}

TEST(IntelHex, DataBasesOfZeroAndEitherStartAreTaken) {
  const std::string text = H("0000", "04", "0000") + H("0000", "02", "0000") + H("4000", "00", "0A0B0C") +
                           H("0000", "03", "00010002") + "\r\n" + H("0000", "01", "");
  const OrRefusal<Code> read = ReadIntelHex(text);
  ASSERT_TRUE(std::holds_alternative<Code>(read)) << std::get<Refusal>(read).what;
  const Code& code = std::get<Code>(read);
  ASSERT_EQ(1u, code.records.size());
  EXPECT_EQ(0x4000u, code.records[0].load);
  EXPECT_EQ((std::vector<std::uint8_t>{0x0A, 0x0B, 0x0C}), BytesOf(code, 0));
  EXPECT_EQ(0x0012u, code.exec);  // CS 0001 x 16 + IP 0002
  EXPECT_EQ(0x1234u, std::get<Code>(ReadIntelHex(H("0000", "05", "00001234"))).exec);
}

struct Refused {
  const char* name;
  std::string text;
  std::size_t line;
  std::string what;
};

void ExpectRefused(const Refused& c, const OrRefusal<Code>& read) {
  SCOPED_TRACE(c.name);
  ASSERT_TRUE(std::holds_alternative<Refusal>(read));
  EXPECT_EQ(c.line, std::get<Refusal>(read).line);
  EXPECT_EQ(c.what, std::get<Refusal>(read).what);
}

TEST(SRecords, EveryWrongLineIsRefusedWithItsNumber) {
  const std::string good = S('1',
                             "3000"
                             "01");
  std::string badSum = S('1',
                         "3000"
                         "01");
  badSum[badSum.size() - 2] = badSum[badSum.size() - 2] == '0' ? '1' : '0';
  const Refused cases[] = {
      {"checksum", good + badSum, 2,
       "checksum 0x" + badSum.substr(badSum.size() - 3, 2) + ", the line's bytes give 0x" +
           good.substr(good.size() - 3, 2)},
      {"count byte", good + "S1053000010203C3\n", 2, "its count byte says 5 bytes follow, the line holds 6"},
      {"no hex digit", good + "S1043000G1CA\n", 2, "'G' is no hex digit"},
      {"odd digits", "S10430000\n", 1, "an odd number of hex digits"},
      {"not a record", good + "\n" + "hello\n", 3, "not an S-record (S and a digit first)"},
      {"S4", "S4030000FC\n", 1, "S4 is no S-record type"},
      {"S2",
       S('2',
         "010000"
         "01"),
       1, "S2 records give addresses past 16 bits, which the machines lack"},
      {"S3",
       good + S('3',
                "00003000"
                "01"),
       2, "S3 records give addresses past 16 bits, which the machines lack"},
      {"S8", good + S('8', "003000"), 2, "S8 records give addresses past 16 bits, which the machines lack"},
      {"S7", good + S('7', "00003000"), 2, "S7 records give addresses past 16 bits, which the machines lack"},
      {"count", good + good + S('5', "0003"), 3, "S5 counts 3 S1 records, the file holds 2 before it"},
      {"count S6", good + S('6', "000002"), 2, "S6 counts 2 S1 records, the file holds 1 before it"},
      {"after S9", good + S('9', "3000") + "\n" + good, 4, "a record after the S9 record"},
      {"past the top",
       S('1',
         "FFFF"
         "0102"),
       1, "its last byte would load at 0x10000, above 0xFFFF"},
      {"short", "S101FE\n", 1, "too short to hold its address and checksum"},
  };
  for (const Refused& c : cases) ExpectRefused(c, ReadSRecords(c.text));
}

TEST(IntelHex, EveryWrongLineIsRefusedWithItsNumber) {
  const std::string good = H("3000", "00", "01");
  std::string badSum = good;
  badSum[badSum.size() - 2] = badSum[badSum.size() - 2] == '0' ? '1' : '0';
  const Refused cases[] = {
      {"checksum", good + badSum, 2,
       "checksum 0x" + badSum.substr(badSum.size() - 3, 2) + ", the line's bytes give 0x" +
           good.substr(good.size() - 3, 2)},
      {"count byte", ":0230000001CD\n", 1, "its count byte says 2 data bytes, the line holds 1"},
      {"not a record", good + "S1\n", 2, "not an Intel HEX record (':' first)"},
      {"short", ":0000\n", 1, "too short for a record (count, address, type and checksum)"},
      {"unknown type", H("0000", "06", ""), 1, "record type 0x06 is no Intel HEX record type"},
      {"end with data", H("0000", "01", "00"), 1, "a record of type 0x01 holds 0 data bytes, this one 1"},
      {"after the end", good + H("0000", "01", "") + good, 3, "a record after the end (01) record"},
      {"segment base", H("0000", "02", "1000"), 1,
       "a base address of 0x1000 (type 0x02) puts the code past 16 bits, which the machines lack"},
      {"linear base", H("0000", "04", "0001"), 1,
       "a base address of 0x0001 (type 0x04) puts the code past 16 bits, which the machines lack"},
      {"segment start", H("0000", "03", "10000000"), 1, "the start address 0x10000 is above 0xFFFF"},
      {"linear start", H("0000", "05", "00010000"), 1, "the start address 0x10000 is above 0xFFFF"},
      {"past the top", H("FFFE", "00", "010203"), 1, "its last byte would load at 0x10000, above 0xFFFF"},
  };
  for (const Refused& c : cases) ExpectRefused(c, ReadIntelHex(c.text));
}

}  // namespace
}  // namespace k7bin
