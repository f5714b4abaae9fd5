#include "checker/listing.h"

#include <algorithm>
#include <cstring>

#include "platform/text_encoding.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace MainMod {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// One bit a byte of the 64 bytes at `block` for each of the two bytes looked for.
struct BlockBits {
  std::uint64_t lineEnds = 0;
  std::uint64_t apostrophes = 0;
};

BlockBits FindLineEndsAndApostrophes(const char* block) {
  BlockBits bits;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i apostrophe = _mm_set1_epi8('\'');
  for (int part = 0; part < 4; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
    const auto mask = [&](__m128i wanted) {
      return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)))};
    };
    bits.lineEnds |= mask(cr) << (16 * part);
    bits.apostrophes |= mask(apostrophe) << (16 * part);
  }
#else
  for (int i = 0; i < 64; ++i) {
    bits.lineEnds |= std::uint64_t{block[i] == '\r'} << i;
    bits.apostrophes |= std::uint64_t{block[i] == '\''} << i;
  }
#endif
  return bits;
}

}  // namespace

Listing::Listing(std::string_view bytes) : bytes_(bytes) {
  if (bytes_.starts_with(kUtf8ByteOrderMark) && IsUtf8()) next_ = kUtf8ByteOrderMark.size();
  ScanBlock(0);  // the mark holds no CR nor apostrophe: no bit stands before the first line
}

bool Listing::IsUtf8() const {
  if (!utf8_) utf8_ = platform::IsValidUtf8(bytes_);
  return *utf8_;
}

void Listing::ScanBlock(std::size_t start) {
  static_assert(kBlockSize == 64, "one bit a byte in a 64-bit word");
  blockStart_ = start;
  const std::size_t size = std::min(kBlockSize, bytes_.size() - start);
  BlockBits bits;
  if (size == kBlockSize) {
    bits = FindLineEndsAndApostrophes(bytes_.data() + start);
  } else {
    char last[kBlockSize] = {};  // the end of the listing, padded with bytes that are neither
    if (size > 0) std::memcpy(last, bytes_.data() + start, size);
    bits = FindLineEndsAndApostrophes(last);
  }
  lineEnds_ = bits.lineEnds;
  apostrophes_ = bits.apostrophes;
}

std::size_t Listing::CharacterCount(std::string_view line) const {
  const std::size_t asUtf8 = platform::CharacterCount(line);
  if (asUtf8 == line.size()) return asUtf8;  // no multi-byte character: one a byte either way
  return IsUtf8() ? asUtf8 : line.size();
}

std::string Listing::ToUtf8(std::string_view line) const {
  if (IsUtf8()) return std::string(line);
  std::string text;
  for (char c : line) {
    platform::AppendUtf8(text, platform::Windows1252ToUnicode(static_cast<std::uint8_t>(c)));
  }
  return text;
}

}  // namespace MainMod
