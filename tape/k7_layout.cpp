#include "tape/k7_layout.h"

#include <algorithm>
#include <cstring>

#include "platform/processor.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The AVX2 path is compiled for its own function only, and run where the processor has it.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define K7KIT_AVX2_PATH 1
#include <immintrin.h>
#endif

namespace tape {
namespace {

// The sum of `bytes` modulo 256, copied to `to` on the way when kCopy is set: sixteen bytes at a
// time where SSE2 is there, summed by the instruction that adds up the bytes of a register. The
// last sixteen end at the last byte, and the bytes they share with those before are masked out.
template <bool kCopy>
std::uint8_t Sum(std::span<const std::uint8_t> bytes, [[maybe_unused]] std::uint8_t* to) {
  const std::uint8_t* in = bytes.data();
  const std::uint8_t* const end = in + bytes.size();
  std::uint32_t sum = 0;
#if defined(__SSE2__)
  if (bytes.size() >= 16) {
    const auto load = [](const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    const auto store = [&](std::size_t at, __m128i chunk) {
      if constexpr (kCopy) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), chunk);
    };
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;  // two 64-bit sums
    std::size_t at = 0;
    for (; bytes.size() - at >= 16; at += 16) {
      const __m128i chunk = load(in + at);
      store(at, chunk);
      sums = _mm_add_epi64(sums, _mm_sad_epu8(chunk, zero));
    }
    if (at < bytes.size()) {
      const std::size_t last = bytes.size() - 16;  // ends at the last byte
      const __m128i chunk = load(in + last);
      store(last, chunk);
      const __m128i unseen = load(platform::kTailFlags + 16 + (bytes.size() - at));
      sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_and_si128(chunk, unseen), zero));
    }
    return static_cast<std::uint8_t>(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  for (; in < end; ++in) {
    sum += *in;
    if constexpr (kCopy) *to++ = *in;
  }
  return static_cast<std::uint8_t>(sum);
}

#if defined(K7KIT_AVX2_PATH)
// A function, not a lambda: a lambda would not be compiled as AVX2 code.
[[gnu::target("avx2")]] inline __m256i Load32(const std::uint8_t* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i_u*>(at));
}

// The sum of `bytes` modulo 256, thirty-two bytes at a time, the last thirty-two masked as above:
// the walk sums every payload it reads this way.
[[gnu::target("avx2")]] std::uint8_t SumAvx2(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* at = bytes.data();
  const std::uint8_t* const end = at + bytes.size();
  const __m256i zero = _mm256_setzero_si256();
  __m256i sums = zero;  // four 64-bit sums
  for (; end - at >= 32; at += 32) sums = _mm256_add_epi64(sums, _mm256_sad_epu8(Load32(at), zero));
  if (at < end) {
    const __m256i unseen = Load32(platform::kTailFlags + (end - at));
    sums = _mm256_add_epi64(sums, _mm256_sad_epu8(_mm256_and_si256(Load32(end - 32), unseen), zero));
  }
  const __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  return static_cast<std::uint8_t>(_mm_cvtsi128_si32(halves) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(halves, halves)));
}
#endif

}  // namespace

std::uint8_t ByteSum(std::span<const std::uint8_t> bytes) {
#if defined(K7KIT_AVX2_PATH)
  static const bool avx2 = platform::HasAvx2();
  if (avx2 && bytes.size() >= 32) return SumAvx2(bytes);
#endif
  return Sum<false>(bytes, nullptr);
}

std::uint8_t CopyAndSum(std::span<const std::uint8_t> bytes, std::uint8_t* to) { return Sum<true>(bytes, to); }

bool HoldsAsBlock(const Layout& layout, std::span<const std::uint8_t> afterSync) {
  if (afterSync.size() < 2 || afterSync.size() != AnnouncedLength(layout, afterSync[1])) return false;
  const std::uint8_t sum = ByteSum(afterSync.subspan(2, afterSync.size() - 3));
  return afterSync.back() == Checksum(layout, static_cast<BlockType>(afterSync[0]), afterSync[1], sum);
}

// memchr finds the candidates by the second byte: noise and filler run long in a damaged image, and
// the other family's filler is the TO7's first sync byte.
std::size_t FindSync(const Layout& layout, const std::uint8_t* d, std::size_t from, std::size_t size) {
  for (std::size_t second = from + 1; second < size; ++second) {
    const auto* candidate = static_cast<const std::uint8_t*>(std::memchr(d + second, layout.sync[1], size - second));
    if (candidate == nullptr) break;
    second = static_cast<std::size_t>(candidate - d);
    if (d[second - 1] == layout.sync[0]) return second - 1;
  }
  return kNotFound;
}

std::size_t FindLeaderEnd(const Layout& layout, const std::uint8_t* d, std::size_t from, std::size_t size) {
  for (std::size_t sync = FindSync(layout, d, from + 1, size); sync != kNotFound;
       sync = FindSync(layout, d, sync + 1, size)) {
    if (d[sync - 1] == layout.fillerByte) return sync - 1;
  }
  return kNotFound;
}

std::uint8_t NegatedByteSum(std::span<const std::uint8_t> bytes, std::int32_t& runningValue) {
  // Subtracting the bytes one by one modulo 256 is subtracting their sum once.
  runningValue = static_cast<std::int32_t>((static_cast<std::uint32_t>(runningValue) - ByteSum(bytes)) & 0xFF);
  return static_cast<std::uint8_t>(runningValue);
}

std::size_t FrameBlock(const Layout& layout, BlockType type, std::size_t payloadSize,
                       std::span<std::uint8_t> block) {
  return FrameBlock(layout, type, payloadSize, ByteSum(block.subspan(layout.PrefixLength(), payloadSize)), block);
}

void WriteHeaderPayload(const Layout& layout, const FileHeader& header, std::span<std::uint8_t> payload) {
  auto at = std::copy(header.name.begin(), header.name.end(), payload.begin());
  at = std::copy(header.extension.begin(), header.extension.end(), at);
  *at++ = static_cast<std::uint8_t>(header.fileType);
  *at++ = static_cast<std::uint8_t>(header.mode);
  *at++ = header.modeCopy;
  std::fill(at, payload.begin() + static_cast<std::ptrdiff_t>(layout.headerPayloadLength), std::uint8_t{0});
}

}  // namespace tape
