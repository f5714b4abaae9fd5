#include "sound/edge_detector.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(K7KIT_WIDE_PATHS)
#include <immintrin.h>
#endif

namespace sound {
namespace {

// Below this the sound is taken as silence (-70 dBFS).
constexpr double kQuietest = 3e-4;
// Working samples filtered at a time: the chunk stays in the first cache.
constexpr std::size_t kChunk = 1024;

}  // namespace

EdgeSearch FastestEdgeSearch() {
#if defined(K7KIT_WIDE_PATHS)
  // The band's AVX-512 path, and the byte instructions besides.
  static const EdgeSearch fastest = WidestBandPath() == BandPath::kAvx512 && __builtin_cpu_supports("avx512dq") &&
                                            __builtin_cpu_supports("avx512vbmi") &&
                                            __builtin_cpu_supports("avx512vbmi2")
                                        ? EdgeSearch::kSixteenAtATime
                                        : EdgeSearch::kOneByOne;
  return fastest;
#else
  return EdgeSearch::kOneByOne;
#endif
}

EdgeDetector::EdgeDetector(double rate, const EdgeSettings& settings, EdgeSearch search)
    : factor_(std::max(1, static_cast<int>(rate / settings.workingRate))),
      search_(search),
      band_(rate / factor_, settings.highPassHz, std::min(settings.lowPassHz, 0.42 * rate / factor_),
            1 - std::exp(-factor_ / (settings.levelSeconds * rate)), settings.threshold,
            kQuietest * factor_ * factor_) {  // a working sample weighs factor squared samples
  group_.reserve(static_cast<std::size_t>(factor_));
  working_.resize(kChunk);
  masks_.resize(kChunk / 64);
}

void EdgeDetector::Skip(std::uint64_t count) {
  group_.clear();
  workingCount_ = 0;
  next_ += count;
}

std::span<const double> EdgeDetector::Feed(const float* samples, std::size_t count) {
  return FeedSamples(samples, count);
}

std::span<const double> EdgeDetector::Feed(const std::int16_t* samples, std::size_t count) {
  return FeedSamples(samples, count);
}

template <typename Sample>
std::span<const double> EdgeDetector::FeedSamples(const Sample* samples, std::size_t count) {
  edgeCount_ = 0;
  while (count > 0) {
    const std::size_t used = Decimate(samples, count);
    samples += used;
    count -= used;
    // Whole steps only: the rest waits for the next samples, at the start of the chunk.
    const std::size_t steps = workingCount_ - workingCount_ % kBandStep;
    if (steps == 0) continue;
    FindEdges(steps);
    std::copy(working_.begin() + static_cast<std::ptrdiff_t>(steps),
              working_.begin() + static_cast<std::ptrdiff_t>(workingCount_), working_.begin());
    workingCount_ -= steps;
    firstTime_ += static_cast<double>(steps) * factor_;
  }
  return {edges_.data(), edgeCount_};
}

namespace {

// A sample as the band takes it: a float of full scale 1.
float Value(float sample) { return sample; }
float Value(std::int16_t sample) { return sample * (1.0f / 32768); }

// Of a group of `factor` samples, the sum weighted 1, 2, ... factor, and the rest of factor
// times the plain sum (weighted factor - 1, ... 0), in single precision; for the factors that the
// SSE2 path takes, in its very order, so that a group gives the same sums on either path.
template <int kFactor, typename Sample>
void SumGroup(const Sample* samples, int factor, float& weighted, float& rest) {
  const auto s = [&](int k) { return Value(samples[k]); };
  if constexpr (kFactor == 2) {
    weighted = s(0) + (s(1) + s(1));
    rest = s(0);
  } else if constexpr (kFactor == 4) {
    weighted = (s(0) + 2 * s(1)) + (3 * s(2) + 4 * s(3));
    rest = (3 * s(0) + 2 * s(1)) + s(2);
  } else {
    const int f = kFactor > 0 ? kFactor : factor;
    weighted = 0;
    rest = 0;
    for (int k = 0; k < f; ++k) {
      weighted += static_cast<float>(k + 1) * s(k);
      rest += static_cast<float>(f - 1 - k) * s(k);
    }
  }
}

// The working samples of the groups of `factor` samples whole in `samples`, each summed on its own
// so that the groups do not wait on one another; a known factor unrolls.
template <int kFactor, typename Sample>
std::size_t TakeGroups(const Sample* samples, std::size_t groups, int factor, float* working, float& lastWeighted) {
  const auto f = static_cast<std::size_t>(kFactor > 0 ? kFactor : factor);
  float last = lastWeighted;
  for (std::size_t g = 0; g < groups; ++g) {
    float weighted, rest;
    SumGroup<kFactor>(samples + g * f, factor, weighted, rest);
    working[g] = last + rest;  // centred a group back
    last = weighted;
  }
  lastWeighted = last;
  return groups;
}

#if defined(__SSE2__)
// Four samples as floats: loaded, or brought to float from 16 bits in the same pass.
inline __m128 Load4(const float* from) { return _mm_loadu_ps(from); }
inline __m128 Load4(const std::int16_t* from) {
  const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from));
  const __m128i wide = _mm_srai_epi32(_mm_unpacklo_epi16(low, low), 16);  // each sign kept
  return _mm_mul_ps(_mm_cvtepi32_ps(wide), _mm_set1_ps(1.0f / 32768));
}

// TakeGroups for a factor of 2 or 4, four groups at a time. What is left goes through TakeGroups.
template <int kFactor, typename Sample>
std::size_t TakeGroupsSse2(const Sample* samples, std::size_t groups, float* working, float& lastWeighted) {
  static_assert(kFactor == 2 || kFactor == 4);
  __m128 last = _mm_set1_ps(lastWeighted);
  std::size_t g = 0;
  for (; g + 4 <= groups; g += 4) {
    // Each lane one group: its weighted sum, and its part in the next working sample (factor
    // times the sum less the weighted sum).
    const Sample* from = samples + g * kFactor;
    __m128 weighted, rest;
    if constexpr (kFactor == 2 && std::is_same_v<Sample, std::int16_t>) {
      // The sums in integers, two samples a lane: exact, as the floats' are, so the same floats.
      const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
      const __m128 scale = _mm_set1_ps(1.0f / 32768);
      weighted = _mm_mul_ps(_mm_cvtepi32_ps(_mm_madd_epi16(pairs, _mm_set1_epi32(2 << 16 | 1))), scale);
      rest = _mm_mul_ps(_mm_cvtepi32_ps(_mm_madd_epi16(pairs, _mm_set1_epi32(1))), scale);
    } else if constexpr (kFactor == 2) {
      const __m128 a = Load4(from), b = Load4(from + 4);
      const __m128 first = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 second = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
      weighted = _mm_add_ps(first, _mm_add_ps(second, second));
      rest = first;
    } else {
      __m128 s0 = Load4(from), s1 = Load4(from + 4), s2 = Load4(from + 8), s3 = Load4(from + 12);
      _MM_TRANSPOSE4_PS(s0, s1, s2, s3);
      const __m128 two = _mm_set1_ps(2), three = _mm_set1_ps(3), four = _mm_set1_ps(4);
      weighted = _mm_add_ps(_mm_add_ps(s0, _mm_mul_ps(two, s1)), _mm_add_ps(_mm_mul_ps(three, s2), _mm_mul_ps(four, s3)));
      rest = _mm_add_ps(_mm_add_ps(_mm_mul_ps(three, s0), _mm_mul_ps(two, s1)), s2);
    }
    // The weighted sums of the groups before: the last one held, then lanes 0 to 2.
    const __m128 before = _mm_move_ss(_mm_shuffle_ps(weighted, weighted, _MM_SHUFFLE(2, 1, 0, 3)), last);
    _mm_storeu_ps(working + g, _mm_add_ps(before, rest));
    last = _mm_shuffle_ps(weighted, weighted, _MM_SHUFFLE(3, 3, 3, 3));
  }
  lastWeighted = _mm_cvtss_f32(last);
  return g + TakeGroups<kFactor>(samples + g * kFactor, groups - g, kFactor, working + g, lastWeighted);
}
#endif

#if defined(K7KIT_WIDE_PATHS)
#define K7KIT_AVX512 gnu::target("avx512f,avx512bw")

// Each pair of 16-bit lanes times a pair of weights, as 32 bits (the first weight low).
[[K7KIT_AVX512, gnu::always_inline]] inline __m512i Weights(int first, int second) {
  return _mm512_set1_epi32(second << 16 | first);
}

// Of sixteen groups of four 16-bit samples in `a` then `b`, each group's first pair times the
// first weights plus its second pair times the second.
[[K7KIT_AVX512, gnu::always_inline]] inline __m512i SumFours(__m512i a, __m512i b, __m512i first, __m512i second) {
  const __m512i even = _mm512_set_epi32(30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
  const __m512i odd = _mm512_add_epi32(even, _mm512_set1_epi32(1));
  return _mm512_add_epi32(_mm512_permutex2var_epi32(_mm512_madd_epi16(a, first), even, _mm512_madd_epi16(b, first)),
                          _mm512_permutex2var_epi32(_mm512_madd_epi16(a, second), odd, _mm512_madd_epi16(b, second)));
}

// TakeGroups for 16-bit samples and a factor of 2 or 4, sixteen groups at a time, the sums in
// integers as on the SSE2 path (exact, so the same floats). What is left goes through that path.
template <int kFactor>
[[K7KIT_AVX512]] std::size_t TakeGroupsAvx512(const std::int16_t* samples, std::size_t groups, float* working,
                                               float& lastWeighted) {
  static_assert(kFactor == 2 || kFactor == 4);
  // In GCC's vector types, whose conversions and shuffles GCC 12 does not take for reads of
  // undefined lanes as it does its intrinsics'.
  using Floats16 = float __attribute__((vector_size(64)));
  using Ints16 = std::int32_t __attribute__((vector_size(64)));
  const float scale = 1.0f / 32768;
  Floats16 last = Floats16{} + lastWeighted;
  std::size_t g = 0;
  for (; g + 16 <= groups; g += 16) {
    const auto* from = reinterpret_cast<const __m512i*>(samples + g * kFactor);
    __m512i weighted, rest;
    if constexpr (kFactor == 2) {
      const __m512i pairs = _mm512_loadu_si512(from);
      weighted = _mm512_madd_epi16(pairs, Weights(1, 2));
      rest = _mm512_madd_epi16(pairs, Weights(1, 0));
    } else {
      const __m512i a = _mm512_loadu_si512(from), b = _mm512_loadu_si512(from + 1);
      weighted = SumFours(a, b, Weights(1, 2), Weights(3, 4));
      rest = SumFours(a, b, Weights(3, 2), Weights(1, 0));
    }
    const Floats16 weightedFloats = __builtin_convertvector(reinterpret_cast<Ints16>(weighted), Floats16) * scale;
    const Floats16 restFloats = __builtin_convertvector(reinterpret_cast<Ints16>(rest), Floats16) * scale;
    // The weighted sums of the groups before: the last one held, then lanes 0 to 14.
    const Floats16 before = __builtin_shufflevector(last, weightedFloats, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                                    25, 26, 27, 28, 29, 30);
    _mm512_storeu_ps(working + g, before + restFloats);
    last = weightedFloats;
  }
  lastWeighted = last[15];
  return g + TakeGroupsSse2<kFactor>(samples + g * kFactor, groups - g, working + g, lastWeighted);
}
#endif

template <typename Sample>
std::size_t TakeGroupsOf(int factor, const Sample* samples, std::size_t groups, float* working, float& lastWeighted) {
#if defined(K7KIT_WIDE_PATHS)
  if constexpr (std::is_same_v<Sample, std::int16_t>) {
    static const bool wide = WidestBandPath() == BandPath::kAvx512;
    if (wide && factor == 2) return TakeGroupsAvx512<2>(samples, groups, working, lastWeighted);
    if (wide && factor == 4) return TakeGroupsAvx512<4>(samples, groups, working, lastWeighted);
  }
#endif
  switch (factor) {
    case 1: return TakeGroups<1>(samples, groups, factor, working, lastWeighted);
#if defined(__SSE2__)
    case 2: return TakeGroupsSse2<2>(samples, groups, working, lastWeighted);
    case 4: return TakeGroupsSse2<4>(samples, groups, working, lastWeighted);
#else
    case 2: return TakeGroups<2>(samples, groups, factor, working, lastWeighted);
    case 4: return TakeGroups<4>(samples, groups, factor, working, lastWeighted);
#endif
    default: return TakeGroups<0>(samples, groups, factor, working, lastWeighted);
  }
}

}  // namespace

template <typename Sample>
std::size_t EdgeDetector::Decimate(const Sample* samples, std::size_t count) {
  // The sound is brought down to the working rate through a triangle of 2 factor - 1 samples (a
  // low-pass that keeps what lies above the working rate from folding into the band), taken from
  // the sums of each group of `factor` samples: plain, and weighted 1, 2, ... factor.
  const auto factor = static_cast<std::size_t>(factor_);
  const std::size_t held = workingCount_;
  std::size_t made = held, used = 0;
  if (!group_.empty()) {
    used = std::min(count, factor - group_.size());
    for (std::size_t i = 0; i < used; ++i) group_.push_back(Value(samples[i]));
    if (group_.size() < factor) {
      next_ += used;
      return used;
    }
    made += TakeGroupsOf(factor_, group_.data(), 1, working_.data() + made, lastWeighted_);
    group_.clear();
  }
  // A working sample's time is that of the last sample of the group before it; those held follow
  // on from the first.
  if (held == 0) {
    firstTime_ = static_cast<double>(next_) + static_cast<double>(used) - 1 - static_cast<double>(made * factor);
  }
  const std::size_t groups = std::min((count - used) / factor, kChunk - made);
  made += TakeGroupsOf(factor_, samples + used, groups, working_.data() + made, lastWeighted_);
  used += groups * factor;
  if (made < kChunk && used < count) {
    group_.clear();
    for (std::size_t i = used; i < count; ++i) group_.push_back(Value(samples[i]));
    used = count;
  }
  workingCount_ = made;
  next_ += used;
  return used;
}

namespace {

// What the edge search carries from 64 working samples to the next: whether a sample was past the
// threshold before, whether the last one past it was below zero (each as all bits or none), and
// whether the last sample was below zero (the low bit).
struct WordCarry {
  std::uint64_t pastBefore, sideBefore, negativeBefore;
};

// Of up to 64 working samples, one bit each: the edges, samples past the threshold on the other
// side of zero from the last one past it before; and the crossings, changes of sign.
struct WordMarks {
  std::uint64_t edges, crossings;
};

[[gnu::always_inline]] inline WordMarks MarkWord(const SampleMasks& masks, std::size_t n, WordCarry& carry) {
  const std::uint64_t past = masks.past, negative = masks.negative;
  const std::uint64_t valid = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
  const std::uint64_t crossings = (negative ^ (negative << 1 | carry.negativeBefore)) & valid;
  carry.negativeBefore = negative >> (n - 1) & 1;
  // Each bit filled with the side of the last past sample at or below it, in six doublings.
  std::uint64_t known = past, below = past & negative;
  for (int shift = 1; shift < 64; shift *= 2) {
    below |= (below << shift) & ~known;
    known |= known << shift;
  }
  below |= ~known & carry.sideBefore;
  known |= carry.pastBefore;
  const std::uint64_t edges =
      past & (known << 1 | (carry.pastBefore & 1)) & (negative ^ (below << 1 | (carry.sideBefore & 1)));
  carry.pastBefore = known >> 63 ? ~std::uint64_t{0} : 0;
  carry.sideBefore = below >> 63 ? ~std::uint64_t{0} : 0;
  return {edges, crossings};
}

// Where the filtered working samples of a chunk cross zero. A crossing is named by the number of
// its working sample; -1 stands for the one held from the chunk before. Its time is where the
// sound crosses zero, between the two working samples.
struct Crossings {
  const float* working;
  double factor, firstTime, held;
  float previous;  // the working sample before the chunk

  [[gnu::always_inline]] double TimeOf(std::ptrdiff_t at) const {
    if (at < 0) return held;
    const float before = at > 0 ? working[at - 1] : previous, after = working[at];
    return firstTime + factor * (static_cast<double>(at) - after / (after - before));
  }
};

// The edges' times, an edge at a time: each is the time of the last crossing at or before it.
double* SearchOneByOne(const Crossings& chunk, const WordMarks* marks, std::size_t count, std::ptrdiff_t& crossing,
                       double* to) {
  for (std::size_t base = 0; base < count; base += 64) {
    const auto [edges, crossings] = marks[base / 64];
    for (std::uint64_t left = edges; left != 0; left &= left - 1) {
      const std::uint64_t before = crossings & (left ^ (left - 1));  // at or before the edge
      *to++ = chunk.TimeOf(before != 0 ? static_cast<std::ptrdiff_t>(base) + 63 - std::countl_zero(before) : crossing);
    }
    if (crossings != 0) crossing = static_cast<std::ptrdiff_t>(base) + 63 - std::countl_zero(crossings);
  }
  return to;
}

#if defined(K7KIT_WIDE_PATHS)
#define K7KIT_SEARCH_TARGET gnu::target("avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi,avx512vbmi2")
// GCC 12 takes the undefined lanes of some of its own intrinsics for uninitialized values.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"

// The 64 working samples of a word and each one's sample before, in registers of sixteen.
struct WordSamples {
  __m512 at[4], before[4];
};

// Eight crossings' times from their numbers and their parts of a sample before, in the very
// operations of TimeOf; `held` where `none`.
[[K7KIT_SEARCH_TARGET, gnu::always_inline]] inline __m512d TimesOf(const Crossings& chunk, __m256i at, __m256 part,
                                                                   __mmask8 none, __m512d held) {
  const __m512d offset = _mm512_sub_pd(_mm512_cvtepi32_pd(at), _mm512_cvtps_pd(part));
  const __m512d time = _mm512_add_pd(_mm512_set1_pd(chunk.firstTime), _mm512_mul_pd(_mm512_set1_pd(chunk.factor), offset));
  return _mm512_mask_blend_pd(none, time, held);
}

// The times of sixteen edges, from group `kGroup` of the packed numbers (plus one) of their
// crossings in the word, 0 for none; sixteen written, whatever the edges.
template <int kGroup>
[[K7KIT_SEARCH_TARGET, gnu::always_inline]] inline void GroupTimes(const Crossings& chunk, const WordSamples& word,
                                                                   __m512i packed, std::size_t base, __m512d held,
                                                                   double* to) {
  const __m512i numbered = _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(packed, kGroup));
  const __mmask16 none = _mm512_cmpeq_epi32_mask(numbered, _mm512_setzero_si512());
  const __m512i at = _mm512_sub_epi32(numbered, _mm512_set1_epi32(1));
  const __mmask16 high = _mm512_test_epi32_mask(at, _mm512_set1_epi32(32));
  const __m512 after = _mm512_mask_blend_ps(high, _mm512_permutex2var_ps(word.at[0], at, word.at[1]),
                                            _mm512_permutex2var_ps(word.at[2], at, word.at[3]));
  const __m512 before = _mm512_mask_blend_ps(high, _mm512_permutex2var_ps(word.before[0], at, word.before[1]),
                                             _mm512_permutex2var_ps(word.before[2], at, word.before[3]));
  const __m512 part = _mm512_div_ps(after, _mm512_sub_ps(after, before));
  const __m512i inChunk = _mm512_add_epi32(at, _mm512_set1_epi32(static_cast<int>(base)));
  _mm512_storeu_pd(to + 16 * kGroup, TimesOf(chunk, _mm512_castsi512_si256(inChunk), _mm512_castps512_ps256(part),
                                             static_cast<__mmask8>(none), held));
  _mm512_storeu_pd(to + 16 * kGroup + 8,
                   TimesOf(chunk, _mm512_extracti64x4_epi64(inChunk, 1), _mm512_extractf32x8_ps(part, 1),
                           static_cast<__mmask8>(none >> 8), held));
}

// The same search, sixteen edges at a time. Of each 64 working samples, every bit is given the
// number (plus one) of the last crossing at or below it, in bytes, and those of the edges are
// packed together; the samples around each crossing are picked out of registers. An edge with no
// crossing before it in the word takes the last one before (worked out for every word: a branch
// on it would be missed half the time). Writes up to 31 times past the last edge.
[[K7KIT_SEARCH_TARGET]] double* SearchSixteenAtATime(const Crossings& chunk, const WordMarks* marks,
                                                     std::size_t count, std::ptrdiff_t& crossing, double* to) {
  const __m512i positions = _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46,
                                            45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27,
                                            26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8,
                                            7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i numbers = _mm512_add_epi8(positions, _mm512_set1_epi8(1));
  __m512 last = _mm512_set1_ps(chunk.previous);  // the sixteen samples before the word
  for (std::size_t base = 0; base < count; base += 64) {
    const auto [edges, crossings] = marks[base / 64];
    // Past the count, samples of no edge.
    WordSamples word;
    for (int i = 0; i < 4; ++i) {
      word.at[i] = _mm512_loadu_ps(chunk.working + base + 16 * i);
      // Each sample's before: the vector moved up a lane, the last of the one before coming in.
      const __m512 earlier = i == 0 ? last : word.at[i - 1];
      word.before[i] = _mm512_castsi512_ps(
          _mm512_alignr_epi32(_mm512_castps_si512(word.at[i]), _mm512_castps_si512(earlier), 15));
    }
    last = word.at[3];
    if (edges != 0) {
      __m512i latest = _mm512_maskz_mov_epi8(crossings, numbers);
      for (int shift = 1; shift < 64; shift *= 2) {  // the greatest at or below each byte
        const __m512i from = _mm512_sub_epi8(positions, _mm512_set1_epi8(static_cast<char>(shift)));
        latest = _mm512_max_epu8(latest, _mm512_maskz_permutexvar_epi8(~std::uint64_t{0} << shift, from, latest));
      }
      const __m512i packed = _mm512_maskz_compress_epi8(edges, latest);
      const std::size_t n = static_cast<std::size_t>(std::popcount(edges));
      const __m512d held = _mm512_set1_pd(chunk.TimeOf(crossing));
      // How many groups a word has is much the same from word to word: the branches are foreseen.
      GroupTimes<0>(chunk, word, packed, base, held, to);
      if (n > 16) {
        GroupTimes<1>(chunk, word, packed, base, held, to);
        GroupTimes<2>(chunk, word, packed, base, held, to);
        if (n > 48) GroupTimes<3>(chunk, word, packed, base, held, to);
      }
      to += n;
    }
    if (crossings != 0) crossing = static_cast<std::ptrdiff_t>(base) + 63 - std::countl_zero(crossings);
  }
  return to;
}
#pragma GCC diagnostic pop
#endif

}  // namespace

void EdgeDetector::FindEdges(std::size_t count) {
  float* working = working_.data();
  band_.Run(working, count, masks_.data());
  // Room for an edge a sample and the groups written past the last, kept from chunk to chunk: no
  // check an edge.
  if (edges_.size() < edgeCount_ + count + 64) edges_.resize(edgeCount_ + count + 64);
  const Crossings chunk{working, static_cast<double>(factor_), firstTime_, heldEdge_, previous_};
  // The edges and crossings of each 64 samples first, in plain code (in the vector search's the
  // compiler would put their bits in mask registers, slower).
  WordCarry carry{side_ != 0 ? ~std::uint64_t{0} : 0, side_ < 0 ? ~std::uint64_t{0} : 0,
                  previous_ >= 0 ? std::uint64_t{0} : std::uint64_t{1}};
  WordMarks marks[kChunk / 64];
  for (std::size_t base = 0; base < count; base += 64) {
    marks[base / 64] = MarkWord(masks_[base / 64], std::min<std::size_t>(64, count - base), carry);
  }
  std::ptrdiff_t crossing = -1;
  double* const to = edges_.data() + edgeCount_;
#if defined(K7KIT_WIDE_PATHS)
  const double* end = search_ == EdgeSearch::kSixteenAtATime
                          ? SearchSixteenAtATime(chunk, marks, count, crossing, to)
                          : SearchOneByOne(chunk, marks, count, crossing, to);
#else
  const double* end = SearchOneByOne(chunk, marks, count, crossing, to);
#endif
  edgeCount_ = static_cast<std::size_t>(end - edges_.data());
  heldEdge_ = chunk.TimeOf(crossing);
  previous_ = working[count - 1];
  side_ = carry.pastBefore == 0 ? 0 : carry.sideBefore != 0 ? -1 : 1;
}

}  // namespace sound
