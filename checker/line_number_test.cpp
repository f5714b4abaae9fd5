#include "checker/line_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

constexpr std::optional<std::int32_t> kOutOfRange = std::nullopt;

TEST(ReadLineNumber, ReadsTheTextUpToTheFirstSpaceAsBasicReadsANumber) {
  const struct {
    const char* line;
    std::optional<std::int32_t> number;
  } kCases[] = {
      {"10 PRINT", 10},
      {"+7 A", 7},
      {"-5 A", -5},
      {"0 A", 0},
      {"12 34", 12},           // only the text before the first space is read
      {"10PRINT \"X\"", 10},   // digits followed by letters give the digits
      {"10DATA 1", 10},        // a D without exponent digits ends the number
      {"PRINT HELLO", 0},      // no number at all
      {"A10 X", 0},
      {"- 5", 0},
      {"+-5 X", 0},
      {"1\t0 A", 10},          // tabs and line feeds inside the number are skipped
      {"1\n0 A", 10},
      {"\t-\t3 A", -3},
      {"007 A", 7},
      {"999999999 A", 999999999},
      // Decimal point and exponent.
      {"1.2.3 A", 1},
      {". A", 0},
      {"1E3 A", 1000},
      {"1d3 A", 1000},
      {"1e+2 A", 100},
      {"1.5E1 A", 15},
      {"1E A", 1},
      {"1E- A", 1},
      {"1E5X A", 100000},
      {"1E400 A", kOutOfRange},
      {"1E-400 A", 0},
      {"0E999999999999 A", 0},
      {"0.0000000000000000000000000000001E31 A", 1},
      {"9999999999E-5 A", 100000},
      // A half goes to the even neighbour; anything above a half goes up.
      {"12.5 A", 12},
      {"13.5 A", 14},
      {"-12.5 A", -12},
      {"-13.5 A", -14},
      {"12.5000000000000000001 A", 13},
      {"0.5 A", 0},
      {"1.5 A", 2},
      {"25E-1 A", 2},
      {"35D-1 A", 4},
      {"0.49999999999999999999 A", 0},
      // The signed 32-bit range, after rounding.
      {"2147483647 A", 2147483647},
      {"2147483648 A", kOutOfRange},
      {"-2147483648 A", INT32_MIN},
      {"-2147483649 A", kOutOfRange},
      {"2147483646.5 A", 2147483646},
      {"2147483647.5 A", kOutOfRange},
      {"-2147483648.5 A", INT32_MIN},
      {"99999999999999999999 A", kOutOfRange},
      // Hexadecimal and octal: 16-bit values are 16-bit integers, wider ones 32-bit integers.
      {"&H1F A", 31},
      {"&h1f A", 31},
      {"&O17 A", 15},
      {"&o17 A", 15},
      {"&O18 A", 1},
      {"&H7FFF A", 32767},
      {"&H8000 A", -32768},
      {"&HFFFF A", -1},
      {"&O177777 A", -1},
      {"&H10000 A", 65536},
      {"&H7FFFFFFF A", 2147483647},
      {"&H80000000 A", INT32_MIN},
      {"&HFFFFFFFF A", -1},
      {"&O37777777777 A", -1},
      {"&H0000000000FF A", 255},
      {"&H100000000 A", kOutOfRange},
      {"&H A", 0},
      {"&HG A", 0},
      {"&X1 A", 0},
      {"-&H10 A", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.number, MainMod::ReadLineNumber(c.line));
  }
}

// Whether `line` has the shape the plain reading takes: a sign or none, one to nine digits, a space.
bool HasPlainShape(const std::string& line) {
  std::size_t i = !line.empty() && (line[0] == '+' || line[0] == '-') ? 1 : 0;
  const std::size_t digitsStart = i;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  const std::size_t digits = i - digitsStart;
  return digits >= 1 && digits <= 9 && i < line.size() && line[i] == ' ';
}

TEST(ReadPlainLineNumber, AgreesWithTheFullReadingOnRandomLines) {
  std::uint32_t seed = 4242;
  const auto next = [&] { return seed = seed * 1103515245 + 12345, seed >> 16; };
  for (int round = 0; round < 20000; ++round) {
    // Half the lines as in listings; the others also with the bytes around the digits, and high ones.
    const std::string_view alphabet = round % 2 ? "0159 " : "0159 -+.E&A/:\xFA\xFF";
    std::string line(next() % 16, ' ');  // the first eight bytes are read as one word
    for (char& c : line) c = alphabet[next() % alphabet.size()];
    SCOPED_TRACE(testing::PrintToString(line));
    const std::optional<std::int32_t> plain = MainMod::ReadPlainLineNumber(line);
    ASSERT_EQ(HasPlainShape(line), plain.has_value());
    if (plain) {
      // A leading tab is skipped as a blank, and keeps the line off the plain reading.
      ASSERT_EQ(MainMod::ReadLineNumber("\t" + line), plain);
    }
  }
}

}  // namespace
