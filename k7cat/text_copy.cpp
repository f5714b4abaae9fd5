#include "k7cat/text_copy.h"

#include "basic/accents.h"
#include "platform/processor.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define K7CAT_AVX2 1
#include <immintrin.h>
#endif

namespace k7cat {

CopiedText CopyWithLineEndsPortable(const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                                    std::uint8_t lineEnd) {
  CopiedText copied;
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < size; ++i) {
    out[i] = in[i] == 0x0D ? lineEnd : in[i];
    sum += in[i];
    copied.accentPrefix |= in[i] == basic::kAccentPrefix;
  }
  copied.sum = static_cast<std::uint8_t>(sum);
  return copied;
}

#ifdef K7CAT_AVX2
namespace {

// As CopyWithLineEndsPortable, thirty-two bytes at a time.
[[gnu::target("avx2")]] CopiedText CopyWithLineEndsAvx2(const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                                                        std::uint8_t lineEnd) {
  if (size < 32) return CopyWithLineEndsPortable(in, size, out, lineEnd);
  const __m256i cr = _mm256_set1_epi8(0x0D);
  const __m256i lineEnds = _mm256_set1_epi8(static_cast<char>(lineEnd));
  const __m256i prefix = _mm256_set1_epi8(static_cast<char>(basic::kAccentPrefix));
  const __m256i zero = _mm256_setzero_si256();
  __m256i sums = zero;  // four 64-bit sums
  __m256i prefixes = zero;
  // A loop over the starts, not a lambda: a lambda would not be AVX2 code. The last thirty-two end
  // at the last byte, some copied again: they come out the same, and are summed once.
  std::size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i_u*>(in + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i_u*>(out + i),
                        _mm256_blendv_epi8(bytes, lineEnds, _mm256_cmpeq_epi8(bytes, cr)));
    sums = _mm256_add_epi64(sums, _mm256_sad_epu8(bytes, zero));
    prefixes = _mm256_or_si256(prefixes, _mm256_cmpeq_epi8(bytes, prefix));
  }
  if (i < size) {
    const std::size_t last = size - 32;
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i_u*>(in + last));
    _mm256_storeu_si256(reinterpret_cast<__m256i_u*>(out + last),
                        _mm256_blendv_epi8(bytes, lineEnds, _mm256_cmpeq_epi8(bytes, cr)));
    // The bytes of the last thirty-two that those before have not summed.
    const __m256i unseen = _mm256_loadu_si256(reinterpret_cast<const __m256i_u*>(platform::kTailFlags + (size - i)));
    sums = _mm256_add_epi64(sums, _mm256_sad_epu8(_mm256_and_si256(bytes, unseen), zero));
    prefixes = _mm256_or_si256(prefixes, _mm256_cmpeq_epi8(bytes, prefix));
  }
  const __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  return {.sum = static_cast<std::uint8_t>(_mm_cvtsi128_si32(halves) +
                                           _mm_cvtsi128_si32(_mm_unpackhi_epi64(halves, halves))),
          .accentPrefix = !_mm256_testz_si256(prefixes, prefixes)};
}

}  // namespace
#endif

#ifdef K7CAT_AVX2
const TextCopy kTextCopy = platform::HasAvx2() ? CopyWithLineEndsAvx2 : CopyWithLineEndsPortable;
#else
const TextCopy kTextCopy = CopyWithLineEndsPortable;
#endif

}  // namespace k7cat
