#pragma once

// The keywords of the machines' BASIC, one table per machine, as the machine stores a program:
// a statement or operator is one byte from 0x80, a function the byte 0xFF and one from 0x80.
// k7cat lists a stored program with these tables, and k7tok tokenizes a listing with them.
#include <array>
#include <cstdint>
#include <string_view>

namespace basic {

/// The BASIC a program was written in.
enum class Dialect : std::uint8_t {
  kMo5,          // the MO5's BASIC 1.0
  kTo7,          // the TO7-70's BASIC 1.0 cartridge
  kTo7Basic128,  // the TO7-70's BASIC 128 cartridge
};

/// The first byte of a keyword, and the byte before a function's.
inline constexpr std::uint8_t kFirstKeywordCode = 0x80;
inline constexpr std::uint8_t kFunctionPrefix = 0xFF;

/// One dialect's keywords by code: an empty name where the code is unused.
struct KeywordTable {
  std::array<std::string_view, 128> statements;  // the byte 0x80 + index
  std::array<std::string_view, 128> functions;   // 0xFF, then the byte 0x80 + index

  /// The keyword that `code` (0x80 and above) stands for; empty when unused.
  constexpr std::string_view Statement(std::uint8_t code) const {
    return code >= kFirstKeywordCode ? statements[code - kFirstKeywordCode] : std::string_view{};
  }
  /// The function that 0xFF `code` stands for; empty when unused.
  constexpr std::string_view Function(std::uint8_t code) const {
    return code >= kFirstKeywordCode ? functions[code - kFirstKeywordCode] : std::string_view{};
  }
};

const KeywordTable& KeywordsOf(Dialect dialect);

/// Codes with a meaning of their own beyond their name.
inline constexpr std::uint8_t kGo = 0x87;          // GO, followed by TO or SUB: listed as one word
inline constexpr std::uint8_t kRem = 0x8C;         // the rest of the line is literal
inline constexpr std::uint8_t kApostrophe = 0x8D;  // ', stored after a ':' of the machine's own
inline constexpr std::uint8_t kElse = 0x8F;        // stored after a ':' of the machine's own
inline constexpr std::uint8_t kData = 0x83;
inline constexpr std::uint8_t kPrint = 0xAB;       // also what '?' is stored as
inline constexpr std::uint8_t kTo = 0xBB;
inline constexpr std::uint8_t kSub = 0xBC;

}  // namespace basic
