#include "sound/band_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(K7KIT_WIDE_PATHS)
#include <immintrin.h>
#endif

namespace sound {
namespace {

// A second-order section: y[n] = b0 x[n] + b1 x[n - 1] + b2 x[n - 2] - a1 y[n - 1] - a2 y[n - 2].
struct Section {
  double b0, b1, b2, a1, a2;

  // A Butterworth section (Q = 1/sqrt 2).
  static Section Make(double rate, double hz, bool highPass) {
    const double w = 2 * std::numbers::pi * hz / rate;
    const double alpha = std::sin(w) / std::numbers::sqrt2;
    const double c = std::cos(w);
    const double a0 = 1 + alpha;
    const double b0 = (highPass ? (1 + c) / 2 : (1 - c) / 2) / a0;
    return {b0, (highPass ? -(1 + c) : 1 - c) / a0, b0, -2 * c / a0, (1 - alpha) / a0};
  }
};

// The steps' vectors: sixteen floats, eight, and four (for the level where wider registers are
// missing).
using Floats16 = float __attribute__((vector_size(64)));
using Floats8 = float __attribute__((vector_size(32)));
using Floats4 = float __attribute__((vector_size(16)));
using Ints16 = std::int32_t __attribute__((vector_size(64)));
using Ints8 = std::int32_t __attribute__((vector_size(32)));
using Ints4 = std::int32_t __attribute__((vector_size(16)));

template <typename Vector>
constexpr std::size_t kLanes = sizeof(Vector) / sizeof(float);

template <typename Vector>
[[gnu::always_inline]] inline Vector Load(const float* from) {
  Vector v;
  std::memcpy(&v, from, sizeof v);
  return v;
}

// Lane i of `v` in every lane of a `Vector`.
template <typename Vector, int i, typename From>
[[gnu::always_inline]] inline Vector Lane(From v) {
  if constexpr (kLanes<Vector> == 8) {
    return __builtin_shufflevector(v, v, i, i, i, i, i, i, i, i);
  } else {
    return __builtin_shufflevector(v, v, i, i, i, i, i, i, i, i, i, i, i, i, i, i, i, i);
  }
}

// The inputs' part of a step's outputs, which waits on nothing: the inputs before the step and
// the step's own, each times its column, summed in four chains.
template <typename Filter, std::size_t... kInput>
[[gnu::always_inline]] inline Filter InputsPart(const BandStep& k, const float* x, Floats4 before,
                                                std::index_sequence<kInput...>) {
  const auto column = [&](std::size_t c) { return Load<Filter>(k.columns[c]); };
  Filter parts[4] = {column(4) * before[0], column(5) * before[1], column(6) * before[2], column(7) * before[3]};
  ((parts[kInput % 4] += column(2 * kBandHistory + kInput) * x[kInput]), ...);
  return (parts[0] + parts[1]) + (parts[2] + parts[3]);
}

// The system over `count` samples, in place, a step of `Filter`'s lanes at a time; the last
// outputs and inputs moved on. The last outputs are the only chain, held in `Chain`: the step's
// outputs themselves, or their last four where a `Filter` is not one register (held whole, it
// would go through memory). Their part goes in last.
template <typename Filter, typename Chain>
[[gnu::always_inline]] inline void FilterSteps(const BandStep& k, float* samples, std::size_t count,
                                               float* outputs, float* inputs) {
  constexpr std::size_t kWidth = kLanes<Filter>;
  constexpr int kFirst = static_cast<int>(kLanes<Chain> - kBandHistory);  // the lane of the fourth last
  const auto column = [&](std::size_t c) { return Load<Filter>(k.columns[c]); };
  Chain last{};
  std::memcpy(reinterpret_cast<float*>(&last) + kFirst, outputs, sizeof(float) * kBandHistory);
  Floats4 before = Load<Floats4>(inputs);
  for (std::size_t at = 0; at < count; at += kWidth) {
    float* x = samples + at;
    const Filter in = InputsPart<Filter>(k, x, before, std::make_index_sequence<kWidth>());
    const Filter y =
        ((in + column(0) * Lane<Filter, kFirst>(last)) + column(1) * Lane<Filter, kFirst + 1>(last)) +
        (column(2) * Lane<Filter, kFirst + 2>(last) + column(3) * Lane<Filter, kFirst + 3>(last));
    before = Load<Floats4>(x + kWidth - kBandHistory);
    std::memcpy(x, &y, sizeof y);
    if constexpr (sizeof(Chain) == sizeof(Filter)) {
      last = y;
    } else {
      static_assert(kWidth == 8);
      last = __builtin_shufflevector(y, y, 4, 5, 6, 7);
    }
  }
  std::memcpy(outputs, reinterpret_cast<const float*>(&last) + kFirst, sizeof(float) * kBandHistory);
  std::memcpy(inputs, &before, sizeof before);
}

// `added` summed up its lanes, each lane before kept by `keep` a lane: lane i is the sum of lanes
// j <= i kept i - j times, in doublings of lanes moved up with zeros coming in below.
[[gnu::always_inline]] inline Floats4 SumUp(Floats4 added, const BandStep& k) {
  added += k.keep * __builtin_shufflevector(added, Floats4{}, 4, 0, 1, 2);
  return added + k.keep2 * __builtin_shufflevector(added, Floats4{}, 4, 4, 0, 1);
}
[[gnu::always_inline]] inline Floats8 SumUp(Floats8 added, const BandStep& k) {
  added += k.keep * __builtin_shufflevector(added, Floats8{}, 8, 0, 1, 2, 3, 4, 5, 6);
  added += k.keep2 * __builtin_shufflevector(added, Floats8{}, 8, 8, 0, 1, 2, 3, 4, 5);
  return added + k.keep4 * __builtin_shufflevector(added, Floats8{}, 8, 8, 8, 8, 0, 1, 2, 3);
}
[[gnu::always_inline]] inline Floats16 SumUp(Floats16 added, const BandStep& k) {
  const Floats16 zero{};
  added += k.keep * __builtin_shufflevector(added, zero, 16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14);
  added += k.keep2 * __builtin_shufflevector(added, zero, 16, 16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13);
  added += k.keep4 * __builtin_shufflevector(added, zero, 16, 16, 16, 16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
  return added + k.keep8 * __builtin_shufflevector(added, zero, 16, 16, 16, 16, 16, 16, 16, 16, 0, 1, 2, 3, 4, 5, 6,
                                                   7);
}

// One bit a lane, lane 0 lowest: whether the lane of `a` is greater than that of `b`.
[[gnu::always_inline]] inline std::uint64_t Greater(Floats4 a, Floats4 b) {
#if defined(__SSE2__)
  return static_cast<std::uint64_t>(_mm_movemask_ps(_mm_cmpgt_ps(a, b)));
#else
  std::uint64_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= std::uint64_t{a[i] > b[i]} << i;
  return bits;
#endif
}
#if defined(K7KIT_WIDE_PATHS)
// Inlined where they are called, in the functions of their instruction sets (not where they are
// passed, which is compiled for none).
[[gnu::target("avx2")]] inline std::uint64_t GreaterAvx2(Floats8 a, Floats8 b) {
  return static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_cmp_ps(a, b, _CMP_GT_OQ)));
}
[[gnu::target("avx512f")]] inline std::uint64_t GreaterAvx512(Floats16 a, Floats16 b) {
  return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ);
}
#endif

// Over the `count` filtered samples, the level after each sample and the masks of each 64 of
// them, a `Level` of samples at a time. The level from vector to vector is the only chain.
template <typename Level, typename LevelInts, auto kGreater>
[[gnu::always_inline]] inline void FindLevels(const BandStep& k, const float* samples, std::size_t count,
                                              SampleMasks* masks, float& level) {
  constexpr std::size_t kLevelLanes = kLanes<Level>;
  Level kept = Level{} + level;  // the level before the vector, in every lane
  const Level keepPowers = Load<Level>(k.keepPowers);
  const float keepAll = k.keepPowers[kLevelLanes - 1];
  const Level quietest = Level{} + k.quietest;
  const LevelInts magnitude = LevelInts{} + 0x7FFFFFFF;
  for (std::size_t base = 0; base < count; base += 64) {
    const std::size_t end = std::min(count, base + 64);
    std::uint64_t past = 0, negative = 0;
    for (std::size_t at = base; at < end; at += kLevelLanes) {
      const Level y = Load<Level>(samples + at);
      // What each sample adds to the level, summed up the lanes with the level kept.
      const Level size = reinterpret_cast<Level>(reinterpret_cast<LevelInts>(y) & magnitude);
      const Level added = SumUp(k.following * size, k);
      const Level threshold = k.threshold * (keepPowers * kept + added);
      kept = keepAll * kept + added[kLevelLanes - 1];
      const unsigned shift = static_cast<unsigned>(at - base);
      past |= (kGreater(size, threshold) & kGreater(size, quietest)) << shift;
      negative |= kGreater(Level{}, y) << shift;
    }
    masks[base / 64] = {past, negative};
  }
  level = kept[0];
}

// Compiled once for each instruction set they run on: steps of eight where registers of sixteen
// are missing, and the level four samples a vector where registers of eight are.
void RunBaseline(const BandStep& k, float* samples, std::size_t count, SampleMasks* masks, float* outputs,
                 float* inputs, float& level) {
  FilterSteps<Floats8, Floats4>(k, samples, count, outputs, inputs);
  FindLevels<Floats4, Ints4, Greater>(k, samples, count, masks, level);
}

#if defined(K7KIT_WIDE_PATHS)
[[gnu::target("avx2,fma")]] void RunAvx2(const BandStep& k, float* samples, std::size_t count, SampleMasks* masks,
                                         float* outputs, float* inputs, float& level) {
  FilterSteps<Floats8, Floats8>(k, samples, count, outputs, inputs);
  FindLevels<Floats8, Ints8, GreaterAvx2>(k, samples, count, masks, level);
}

[[gnu::target("avx2,fma,avx512f,avx512vl")]] void RunAvx512(const BandStep& k, float* samples, std::size_t count,
                                                            SampleMasks* masks, float* outputs, float* inputs,
                                                            float& level) {
  FilterSteps<Floats16, Floats16>(k, samples, count, outputs, inputs);
  FindLevels<Floats16, Ints16, GreaterAvx512>(k, samples, count, masks, level);
}
#endif

}  // namespace

BandPath WidestBandPath() {
#if defined(K7KIT_WIDE_PATHS)
  static const BandPath widest = [] {
    __builtin_cpu_init();  // may run before the constructors that would do it
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return BandPath::kBaseline;
    if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512vl") ||
        !__builtin_cpu_supports("avx512bw")) {
      return BandPath::kAvx2;
    }
    return BandPath::kAvx512;
  }();
  return widest;
#else
  return BandPath::kBaseline;
#endif
}

BandFilter::BandFilter(double rate, double highPassHz, double lowPassHz, double following, double threshold,
                       double quietest, BandPath path)
    : path_(path) {
  // The two sections as one difference equation, y[n] = sum b[j] x[n - j] - sum a[j] y[n - j]:
  // the products of their polynomials.
  const Section high = Section::Make(rate, highPassHz, true), low = Section::Make(rate, lowPassHz, false);
  const double highB[3] = {high.b0, high.b1, high.b2}, highA[3] = {1, high.a1, high.a2};
  const double lowB[3] = {low.b0, low.b1, low.b2}, lowA[3] = {1, low.a1, low.a2};
  double b[5] = {}, a[5] = {};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      b[i + j] += highB[i] * lowB[j];
      a[i + j] += highA[i] * lowA[j];
    }
  }
  // Each column is a step run in double from one output or input alone, the others at zero.
  constexpr std::size_t kH = kBandHistory;
  for (std::size_t c = 0; c < 2 * kH + kBandStep; ++c) {
    double y[kH + kBandStep] = {}, x[kH + kBandStep] = {};  // from the fourth before the step on
    (c < kH ? y[c] : x[c - kH]) = 1;
    for (std::size_t n = kH; n < kH + kBandStep; ++n) {
      for (std::size_t j = 0; j <= 4; ++j) y[n] += b[j] * x[n - j];
      for (std::size_t j = 1; j <= 4; ++j) y[n] -= a[j] * y[n - j];
      step_.columns[c][n - kH] = static_cast<float>(y[n]);
    }
  }
  const double keep = 1 - following;
  for (std::size_t i = 0; i < kBandStep; ++i) step_.keepPowers[i] = static_cast<float>(std::pow(keep, i + 1.0));
  step_.keep = static_cast<float>(keep);
  step_.keep2 = static_cast<float>(std::pow(keep, 2));
  step_.keep4 = static_cast<float>(std::pow(keep, 4));
  step_.keep8 = static_cast<float>(std::pow(keep, 8));
  step_.following = static_cast<float>(following);
  step_.threshold = static_cast<float>(threshold);
  step_.quietest = static_cast<float>(quietest);
}

void BandFilter::Run(float* samples, std::size_t count, SampleMasks* masks) {
  switch (path_) {
#if defined(K7KIT_WIDE_PATHS)
    case BandPath::kAvx512: return RunAvx512(step_, samples, count, masks, outputs_, inputs_, level_);
    case BandPath::kAvx2: return RunAvx2(step_, samples, count, masks, outputs_, inputs_, level_);
#endif
    default: return RunBaseline(step_, samples, count, masks, outputs_, inputs_, level_);
  }
}

}  // namespace sound
