#include "sound/band_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The AVX2 and AVX-512 paths are compiled for their own functions only, and run where the
// processor has them. Not on Windows, whose compilers cannot keep wide registers spilt to the
// stack aligned.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#define K7KIT_WIDE_PATHS 1
#endif

namespace sound {
namespace {

// A second-order section, transposed direct form: y = b0 x + z1, z1 = b1 x - a1 y + z2,
// z2 = b2 x - a2 y. Worked in double, once, to make the step's matrices.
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

  double Run(double x, double* z) const {
    const double y = b0 * x + z[0];
    z[0] = b1 * x - a1 * y + z[1];
    z[1] = b2 * x - a2 * y;
    return y;
  }
};

// The steps' vectors: eight floats, and four (for the state, and for the level where wider
// registers are missing).
using Floats8 = float __attribute__((vector_size(32)));
using Floats4 = float __attribute__((vector_size(16)));
using Ints8 = std::int32_t __attribute__((vector_size(32)));
using Ints4 = std::int32_t __attribute__((vector_size(16)));

template <typename Vector>
[[gnu::always_inline]] inline Vector Load(const float* from) {
  Vector v;
  std::memcpy(&v, from, sizeof v);
  return v;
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

// One bit a lane of a comparison's result, lane 0 lowest.
[[gnu::always_inline]] inline std::uint64_t BitsOf(Ints4 set) {
#if defined(__SSE2__)
  return static_cast<std::uint64_t>(_mm_movemask_ps(reinterpret_cast<__m128>(set)));
#else
  std::uint64_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= std::uint64_t{set[i] != 0} << i;
  return bits;
#endif
}
[[gnu::always_inline]] inline std::uint64_t BitsOf(Ints8 set) {
  return BitsOf(__builtin_shufflevector(set, set, 0, 1, 2, 3)) |
         BitsOf(__builtin_shufflevector(set, set, 4, 5, 6, 7)) << 4;
}

// One step of the two sections: eight samples filtered in place, the state moved on. The state
// is the only chain: its part goes in last, to the inputs' part that waits on nothing, in two
// halves added at the end.
[[gnu::always_inline]] inline Floats8 FilterStep(const BandStep& k, float* x, Floats4& s) {
  static_assert(kBandStep == 8 && kBandStates == 4);
  const auto out = [&](int c) { return Load<Floats8>(k.columns[c]); };
  const auto next = [&](int c) { return Load<Floats4>(k.columns[c] + kBandStep); };
  const Floats8 y = ((out(4) * x[0] + out(5) * x[1]) + (out(6) * x[2] + out(7) * x[3])) +
                    ((out(8) * x[4] + out(9) * x[5]) + (out(10) * x[6] + out(11) * x[7])) +
                    ((out(0) * s[0] + out(1) * s[1]) + (out(2) * s[2] + out(3) * s[3]));
  const Floats4 firstHalf = (next(4) * x[0] + next(5) * x[1]) + (next(6) * x[2] + next(7) * x[3]);
  const Floats4 secondHalf = (next(8) * x[4] + next(9) * x[5]) + (next(10) * x[6] + next(11) * x[7]);
  s = ((firstHalf + next(0) * s[0]) + next(1) * s[1]) + ((secondHalf + next(2) * s[2]) + next(3) * s[3]);
  std::memcpy(x, &y, sizeof y);
  return y;
}

// The same step where registers of sixteen are had: each column's outputs and next state in one
// register, the state kept in the lanes after the outputs.
using Floats16 = float __attribute__((vector_size(64)));
template <int kLane>
[[gnu::always_inline]] inline Floats16 Lane(Floats16 v) {
  constexpr int i = kLane;
  return __builtin_shufflevector(v, v, i, i, i, i, i, i, i, i, i, i, i, i, i, i, i, i);
}
[[gnu::always_inline]] inline Floats8 FilterStep(const BandStep& k, float* x, Floats16& s) {
  const auto column = [&](int c) { return Load<Floats16>(k.columns[c]); };
  const Floats16 firstHalf = (column(4) * x[0] + column(5) * x[1]) + (column(6) * x[2] + column(7) * x[3]);
  const Floats16 secondHalf = (column(8) * x[4] + column(9) * x[5]) + (column(10) * x[6] + column(11) * x[7]);
  s = ((firstHalf + column(0) * Lane<8>(s)) + column(1) * Lane<9>(s)) +
      ((secondHalf + column(2) * Lane<10>(s)) + column(3) * Lane<11>(s));
  const Floats8 y = __builtin_shufflevector(s, s, 0, 1, 2, 3, 4, 5, 6, 7);
  std::memcpy(x, &y, sizeof y);
  return y;
}

// Lanes `from` on of a step's outputs, as wide as `Vector`.
template <typename Vector>
[[gnu::always_inline]] inline Vector Lanes(Floats8 y, std::size_t from) {
  if constexpr (sizeof(Vector) == sizeof(Floats8)) {
    return y;
  } else {
    return from == 0 ? __builtin_shufflevector(y, y, 0, 1, 2, 3) : __builtin_shufflevector(y, y, 4, 5, 6, 7);
  }
}

// The two sections over `count` samples, in place, and with each step the level after each
// sample and the masks of each 64 of them, a vector of samples at a time. The level from vector to
// vector is a chain of its own, which runs beside the state's.
template <typename Vector, typename Ints, typename State = Floats4>
[[gnu::always_inline]] inline void RunSteps(const BandStep& k, float* samples, std::size_t count,
                                            SampleMasks* masks, float* state, float& level) {
  constexpr std::size_t kLanes = sizeof(Vector) / sizeof(float);
  constexpr std::size_t kStateAt = sizeof(State) == sizeof(Floats4) ? 0 : kBandStep;  // where the state lanes are
  State s{};
  std::memcpy(reinterpret_cast<float*>(&s) + kStateAt, state, sizeof(float) * kBandStates);
  Vector kept = Vector{} + level;  // the level before the vector, in every lane
  const Vector keepPowers = Load<Vector>(k.keepPowers);
  const float keepAll = k.keepPowers[kLanes - 1];
  const Ints magnitude = Ints{} + 0x7FFFFFFF;
  for (std::size_t base = 0; base < count; base += 64) {
    const std::size_t end = std::min(count, base + 64);
    std::uint64_t past = 0, negative = 0;
    for (std::size_t at = base; at < end; at += kBandStep) {
      const Floats8 filtered = FilterStep(k, samples + at, s);
      for (std::size_t from = 0; from < kBandStep; from += kLanes) {
        const Vector y = Lanes<Vector>(filtered, from);
        // What each sample adds to the level, summed up the lanes with the level kept.
        const Vector size = reinterpret_cast<Vector>(reinterpret_cast<Ints>(y) & magnitude);
        const Vector added = SumUp(k.following * size, k);
        const Vector threshold = k.threshold * (keepPowers * kept + added);
        kept = keepAll * kept + added[kLanes - 1];
        const unsigned shift = static_cast<unsigned>(at + from - base);
        past |= BitsOf((size > threshold) & (size > k.quietest)) << shift;
        negative |= BitsOf(y < 0.0f) << shift;
      }
    }
    masks[base / 64] = {past, negative};
  }
  std::memcpy(state, reinterpret_cast<const float*>(&s) + kStateAt, sizeof(float) * kBandStates);
  level = kept[0];
}

// Compiled once for each instruction set they run on; the level four samples a vector where
// registers of eight are missing.
void RunBaseline(const BandStep& k, float* samples, std::size_t count, SampleMasks* masks, float* state,
                 float& level) {
  RunSteps<Floats4, Ints4>(k, samples, count, masks, state, level);
}

#if defined(K7KIT_WIDE_PATHS)
[[gnu::target("avx2,fma")]] void RunAvx2(const BandStep& k, float* samples, std::size_t count, SampleMasks* masks,
                                         float* state, float& level) {
  RunSteps<Floats8, Ints8>(k, samples, count, masks, state, level);
}

// The same steps with registers of sixteen, twice as many: a column and its state in one, and the
// columns kept in them.
[[gnu::target("avx2,fma,avx512f,avx512vl")]] void RunAvx512(const BandStep& k, float* samples, std::size_t count,
                                                            SampleMasks* masks, float* state, float& level) {
  RunSteps<Floats8, Ints8, Floats16>(k, samples, count, masks, state, level);
}
#endif

}  // namespace

BandPath WidestBandPath() {
#if defined(K7KIT_WIDE_PATHS)
  static const BandPath widest = [] {
    __builtin_cpu_init();  // may run before the constructors that would do it
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return BandPath::kBaseline;
    if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512vl")) return BandPath::kAvx2;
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
  const Section sections[2] = {Section::Make(rate, highPassHz, true), Section::Make(rate, lowPassHz, false)};
  // Each column is the step run from one state or one input alone, the others at zero.
  for (std::size_t c = 0; c < kBandStates + kBandStep; ++c) {
    double z[kBandStates] = {};
    if (c < kBandStates) z[c] = 1;
    for (std::size_t i = 0; i < kBandStep; ++i) {
      const double x = i + kBandStates == c ? 1 : 0;
      step_.columns[c][i] = static_cast<float>(sections[1].Run(sections[0].Run(x, z), z + 2));
    }
    for (std::size_t j = 0; j < kBandStates; ++j) step_.columns[c][kBandStep + j] = static_cast<float>(z[j]);
  }
  const double keep = 1 - following;
  for (std::size_t i = 0; i < kBandStep; ++i) step_.keepPowers[i] = static_cast<float>(std::pow(keep, i + 1.0));
  step_.keep = static_cast<float>(keep);
  step_.keep2 = static_cast<float>(keep * keep);
  step_.keep4 = static_cast<float>(keep * keep * keep * keep);
  step_.following = static_cast<float>(following);
  step_.threshold = static_cast<float>(threshold);
  step_.quietest = static_cast<float>(quietest);
}

void BandFilter::Run(float* samples, std::size_t count, SampleMasks* masks) {
  switch (path_) {
#if defined(K7KIT_WIDE_PATHS)
    case BandPath::kAvx512: return RunAvx512(step_, samples, count, masks, state_, level_);
    case BandPath::kAvx2: return RunAvx2(step_, samples, count, masks, state_, level_);
#endif
    default: return RunBaseline(step_, samples, count, masks, state_, level_);
  }
}

}  // namespace sound
