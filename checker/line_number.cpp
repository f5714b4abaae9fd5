#include "checker/line_number.h"

#include <algorithm>
#include <string>

namespace MainMod {
namespace {

// Exponents are clamped here: far beyond any that leaves a value inside 32 bits, and far from overflow.
constexpr std::int64_t kExponentClamp = 1'000'000'000;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The value of `c` as a digit of base 16; -1 for any other character.
int HexDigitValue(char c) {
  if (IsDecimalDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The text a number is read from: up to and including the first space, without its blanks.
std::string NumberText(std::string_view line) {
  std::string text;
  for (char c : line.substr(0, line.find(' '))) {
    if (!IsBlank(c)) text += c;
  }
  return text;
}

// An &H or &O number. As in BASIC, a value that fits 16 bits is a 16-bit integer (&HFFFF is -1) and
// one that fits 32 bits a 32-bit integer (&HFFFFFFFF is -1); a wider one is out of range.
std::optional<std::int32_t> ReadRadixNumber(std::string_view digits, int base) {
  std::uint64_t value = 0;
  for (char c : digits) {
    const int digit = HexDigitValue(c);
    if (digit < 0 || digit >= base) break;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    if (value > 0xFFFFFFFF) return std::nullopt;
  }
  if (value <= 0xFFFF) return static_cast<std::int16_t>(value);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// digits × 10^exponent, negated when `negative`, rounded half to even. Exact for any number of digits.
std::optional<std::int32_t> RoundToInt32(bool negative, std::string_view digits, std::int64_t exponent) {
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return 0;
  digits.remove_prefix(first);
  const std::int64_t wholeDigits = static_cast<std::int64_t>(digits.size()) + exponent;
  if (wholeDigits < 0) return 0;  // below 0.1
  if (wholeDigits > 10) return std::nullopt;

  std::int64_t whole = 0;
  for (std::int64_t i = 0; i < wholeDigits; ++i) {
    const std::size_t at = static_cast<std::size_t>(i);
    whole = whole * 10 + (at < digits.size() ? digits[at] - '0' : 0);
  }
  const std::size_t fractionStart = std::min(digits.size(), static_cast<std::size_t>(wholeDigits));
  const std::string_view fraction = digits.substr(fractionStart);
  if (!fraction.empty()) {
    const bool moreAfterFive = fraction.find_first_not_of('0', 1) != std::string_view::npos;
    const bool aboveHalf = fraction[0] > '5' || (fraction[0] == '5' && moreAfterFive);
    const bool exactHalf = fraction[0] == '5' && !moreAfterFive;
    if (aboveHalf || (exactHalf && whole % 2 == 1)) ++whole;
  }
  const std::int64_t value = negative ? -whole : whole;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// A decimal number: optional sign, digits with at most one point, optional exponent E or D.
std::optional<std::int32_t> ReadDecimalNumber(std::string_view text) {
  std::size_t pos = 0;
  const auto next = [&] { return pos < text.size() ? text[pos] : '\0'; };
  bool negative = false;
  if (next() == '+' || next() == '-') negative = text[pos++] == '-';

  std::string digits;
  std::int64_t exponent = 0;
  bool seenPoint = false;
  for (;; ++pos) {
    const char c = next();
    if (IsDecimalDigit(c)) {
      digits += c;
      if (seenPoint) --exponent;
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
  }

  const char marker = next();
  if (marker == 'E' || marker == 'e' || marker == 'D' || marker == 'd') {
    ++pos;
    bool negativeExponent = false;
    if (next() == '+' || next() == '-') negativeExponent = text[pos++] == '-';
    std::int64_t written = 0;
    for (; IsDecimalDigit(next()); ++pos) {
      written = std::min(written * 10 + (text[pos] - '0'), kExponentClamp);
    }
    exponent += negativeExponent ? -written : written;
  }
  return RoundToInt32(negative, digits, exponent);
}

}  // namespace

std::optional<std::int32_t> ReadLineNumber(std::string_view line) {
  if (const std::optional<std::int32_t> plain = ReadPlainLineNumber(line)) return plain;

  const std::string text = NumberText(line);
  if (text.size() >= 2 && text[0] == '&') {
    const std::string_view digits = std::string_view(text).substr(2);
    if (text[1] == 'H' || text[1] == 'h') return ReadRadixNumber(digits, 16);
    if (text[1] == 'O' || text[1] == 'o') return ReadRadixNumber(digits, 8);
  }
  return ReadDecimalNumber(text);
}

}  // namespace MainMod
