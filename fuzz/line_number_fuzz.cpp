// Any text as a numbered line: a value or the out-of-range answer, with no undefined behaviour, and
// a plain decimal number reads as itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "checker/line_number.h"

namespace {

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

// The value of a line that begins with an optional '-' and 1 to 9 digits followed by a space.
bool PlainDecimal(const std::string& line, std::int32_t& value) {
  std::size_t i = line.starts_with('-') ? 1 : 0;
  const std::size_t digitsStart = i;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  if (i == digitsStart || i - digitsStart > 9 || i >= line.size() || line[i] != ' ') return false;
  value = std::stoi(line.substr(0, i));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int32_t> number = MainMod::ReadLineNumber(line);
  Require(number == MainMod::ReadLineNumber(line), "the same text reads the same");
  std::int32_t expected = 0;
  if (PlainDecimal(line, expected)) Require(number == expected, "a plain decimal number reads as itself");
  return 0;
}
