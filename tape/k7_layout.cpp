#include "tape/k7_layout.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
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
      static constexpr std::uint8_t kOnes[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
      const std::size_t last = bytes.size() - 16;  // ends at the last byte
      const __m128i chunk = load(in + last);
      store(last, chunk);
      const __m128i unseen = load(kOnes + (bytes.size() - at));  // flags the tail bytes only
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

}  // namespace

std::uint8_t ByteSum(std::span<const std::uint8_t> bytes) { return Sum<false>(bytes, nullptr); }

std::uint8_t CopyAndSum(std::span<const std::uint8_t> bytes, std::uint8_t* to) { return Sum<true>(bytes, to); }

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
