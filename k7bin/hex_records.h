#pragma once

// The text forms in which assemblers and linkers give machine code: Motorola S-records and Intel
// HEX, one record per line, each with its checksum. Only 16-bit addresses are taken: the machines
// have no others.
#include <span>
#include <string_view>

#include "k7bin/code.h"

namespace k7bin {

/// The value of the hex digit `c`, in either case; -1 for any other character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

/// The code of S-records: S1 data, S5/S6 the count of S1 records so far (checked), S9 the start,
/// S0 skipped; S2, S3, S7 and S8 refused, as is anything but blank lines after S9. The records are
/// in the order of their lines, not yet arranged.
OrRefusal<Code> ReadSRecords(std::string_view text);

/// The code of Intel HEX: 00 data, 01 the end (nothing but blank lines after it), 03 and 05 the
/// start; 02 and 04 taken only with a base of 0.
OrRefusal<Code> ReadIntelHex(std::string_view text);

}  // namespace k7bin
