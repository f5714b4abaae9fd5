#include "platform/text_encoding.h"

#include <array>
#include <bit>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes the character at `pos` and advances past it; kInvalid (advancing one byte) for a byte that
// starts no well-formed sequence.
char32_t DecodeAt(std::string_view s, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t length = 0;
  char32_t c = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07, minimum = 0x10000;
  } else {
    ++pos;
    return kInvalid;
  }
  if (pos + length > s.size()) {
    ++pos;
    return kInvalid;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return kInvalid;
    }
    c = (c << 6) | (next & 0x3F);
  }
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return kInvalid;
  }
  pos += length;
  return c;
}

// Windows-1252 bytes 0x80 to 0x9F; the unassigned ones keep their C1 code, as Windows decodes them.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

std::optional<std::uint8_t> EncodeWindows1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<std::uint8_t>(c);
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == c) return static_cast<std::uint8_t>(0x80 + i);
  }
  return std::nullopt;
}

char32_t UpperCaseLatinLetter(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;  // à..þ except ÷
  if (c == 0xFF) return 0x178;                                 // ÿ -> Ÿ
  if (c == 0x131) return 'I';                                  // dotless ı
  if (c == 0x17F) return 'S';                                  // long ſ
  // Latin Extended-A pairs upper/lower letters; the pairing flips parity in two runs.
  const bool oddLower = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
  const bool evenLower = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
  if (oddLower && c % 2 == 0) return c - 1;
  if (evenLower && c % 2 == 1) return c - 1;
  return c;
}

// The position of the first byte from `pos` on that is not ASCII; the size when there is none.
// Listings and logs are mostly ASCII: whole runs are passed over sixteen or eight bytes at a time.
std::size_t SkipAscii(std::string_view s, std::size_t pos) {
  const char* const data = s.data();
#if defined(__SSE2__)
  // Four blocks of sixteen bytes tested at once keep the long runs at memory speed.
  const auto load = [&](std::size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
  };
  while (s.size() - pos >= 64) {
    const __m128i any = _mm_or_si128(_mm_or_si128(load(pos), load(pos + 16)),
                                     _mm_or_si128(load(pos + 32), load(pos + 48)));
    if (_mm_movemask_epi8(any) != 0) break;
    pos += 64;
  }
  while (s.size() - pos >= 16) {
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(load(pos)));
    if (mask != 0) return pos + static_cast<std::size_t>(std::countr_zero(mask));
    pos += 16;
  }
#endif
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  while (s.size() - pos >= 8) {
    std::uint64_t word;
    std::memcpy(&word, data + pos, 8);
    if ((word & kHighBits) != 0) break;  // the byte loop below finds which one
    pos += 8;
  }
  while (pos < s.size() && static_cast<unsigned char>(data[pos]) < 0x80) ++pos;
  return pos;
}

}  // namespace

char32_t NextCharacter(std::string_view utf8, std::size_t& pos) {
  const char32_t c = DecodeAt(utf8, pos);
  return c == kInvalid ? U'\uFFFD' : c;
}

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t pos = SkipAscii(bytes, 0); pos < bytes.size(); pos = SkipAscii(bytes, pos)) {
    if (DecodeAt(bytes, pos) == kInvalid) return false;
  }
  return true;
}

std::size_t CharacterCount(std::string_view utf8) {
  std::size_t count = 0;
  for (std::size_t pos = 0;;) {
    const std::size_t ascii = SkipAscii(utf8, pos);
    count += ascii - pos;  // one character a byte
    pos = ascii;
    if (pos == utf8.size()) return count;
    DecodeAt(utf8, pos);
    ++count;
  }
}

std::string_view FirstCharacters(std::string_view utf8, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t taken = 0; taken < count && pos < utf8.size(); ++taken) DecodeAt(utf8, pos);
  return utf8.substr(0, pos);
}

std::string UpperCaseLatin(std::string_view utf8) {
  std::string result;
  result.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const std::size_t start = pos;
    const char32_t c = DecodeAt(utf8, pos);
    if (c == kInvalid) {
      result += utf8[start];
    } else {
      AppendUtf8(result, UpperCaseLatinLetter(c));
    }
  }
  return result;
}

std::string ToWindows1252(std::string_view utf8) {
  std::string result;
  result.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t c = DecodeAt(utf8, pos);
    const auto byte = c == kInvalid ? std::nullopt : EncodeWindows1252(c);
    result += static_cast<char>(byte.value_or('?'));
  }
  return result;
}

char32_t Windows1252ToUnicode(std::uint8_t byte) {
  return byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : byte;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace platform
