#include "sound/edge_detector.h"

#include <algorithm>
#include <bit>

namespace sound {
namespace {

// Below this the sound is taken as silence (-70 dBFS).
constexpr double kQuietest = 3e-4;
// Working samples filtered at a time: the chunk and its thresholds stay in the first cache.
constexpr std::size_t kChunk = 1024;

}  // namespace

EdgeDetector::EdgeDetector(double rate, const EdgeSettings& settings)
    : factor_(std::max(1, static_cast<int>(rate / settings.workingRate))),
      scale_(static_cast<double>(factor_) * factor_),
      highPass_(Biquad::HighPass(rate / factor_, settings.highPassHz)),
      lowPass_(Biquad::LowPass(rate / factor_, std::min(settings.lowPassHz, 0.42 * rate / factor_))),
      following_(1 - std::exp(-factor_ / (settings.levelSeconds * rate))),
      threshold_(settings.threshold) {
  group_.reserve(static_cast<std::size_t>(factor_));
  working_.resize(kChunk);
  thresholds_.resize(kChunk);
  found_.resize(kChunk + 1);
}

std::span<const double> EdgeDetector::Feed(const float* samples, std::size_t count) {
  edges_.clear();
  while (count > 0) {
    const std::size_t used = Decimate(samples, count);
    samples += used;
    count -= used;
    Filter();
    FindEdges();
  }
  return edges_;
}

namespace {

// The groups of `factor` samples whole in `samples`, each summed on its own so that the groups do
// not wait on one another; a known factor unrolls.
template <int kFactor>
std::size_t TakeGroups(const float* samples, std::size_t groups, int factor, double* working, double& lastWeighted) {
  const int f = kFactor > 0 ? kFactor : factor;
  double last = lastWeighted;
  for (std::size_t g = 0; g < groups; ++g) {
    const float* group = samples + g * static_cast<std::size_t>(f);
    double sum = 0, weighted = 0;
    for (int k = 0; k < f; ++k) {
      sum += group[k];
      weighted += static_cast<double>(k + 1) * group[k];
    }
    working[g] = last + f * sum - weighted;  // centred a group back
    last = weighted;
  }
  lastWeighted = last;
  return groups;
}

#if defined(__SSE2__)
// TakeGroups for a factor of 2 or 4, four groups at a time, in single precision: exact for
// samples of 16 bits and fewer (their sums need fewer bits than a float holds). What is left
// goes through TakeGroups.
template <int kFactor>
std::size_t TakeGroupsSse2(const float* samples, std::size_t groups, double* working, double& lastWeighted) {
  static_assert(kFactor == 2 || kFactor == 4);
  __m128 last = _mm_set1_ps(static_cast<float>(lastWeighted));
  std::size_t g = 0;
  for (; g + 4 <= groups; g += 4) {
    // Each lane one group: its weighted sum, and its part in the next working sample (factor
    // times the sum less the weighted sum).
    const float* from = samples + g * kFactor;
    __m128 weighted, rest;
    if constexpr (kFactor == 2) {
      const __m128 a = _mm_loadu_ps(from), b = _mm_loadu_ps(from + 4);
      const __m128 first = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 second = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
      weighted = _mm_add_ps(first, _mm_add_ps(second, second));
      rest = first;
    } else {
      __m128 s0 = _mm_loadu_ps(from), s1 = _mm_loadu_ps(from + 4), s2 = _mm_loadu_ps(from + 8),
             s3 = _mm_loadu_ps(from + 12);
      _MM_TRANSPOSE4_PS(s0, s1, s2, s3);
      const __m128 two = _mm_set1_ps(2), three = _mm_set1_ps(3), four = _mm_set1_ps(4);
      weighted = _mm_add_ps(_mm_add_ps(s0, _mm_mul_ps(two, s1)), _mm_add_ps(_mm_mul_ps(three, s2), _mm_mul_ps(four, s3)));
      rest = _mm_add_ps(_mm_add_ps(_mm_mul_ps(three, s0), _mm_mul_ps(two, s1)), s2);
    }
    // The weighted sums of the groups before: the last one held, then lanes 0 to 2.
    const __m128 before = _mm_move_ss(_mm_shuffle_ps(weighted, weighted, _MM_SHUFFLE(2, 1, 0, 3)), last);
    const __m128 down = _mm_add_ps(before, rest);
    _mm_storeu_pd(working + g, _mm_cvtps_pd(down));
    _mm_storeu_pd(working + g + 2, _mm_cvtps_pd(_mm_movehl_ps(down, down)));
    last = _mm_shuffle_ps(weighted, weighted, _MM_SHUFFLE(3, 3, 3, 3));
  }
  lastWeighted = _mm_cvtss_f32(last);
  return g + TakeGroups<kFactor>(samples + g * kFactor, groups - g, kFactor, working + g, lastWeighted);
}
#endif

}  // namespace

std::size_t EdgeDetector::Decimate(const float* samples, std::size_t count) {
  // The sound is brought down to the working rate through a triangle of 2 factor - 1 samples (a
  // low-pass that keeps what lies above the working rate from folding into the band), taken from
  // the sums of each group of `factor` samples: plain, and weighted 1, 2, ... factor.
  const auto factor = static_cast<std::size_t>(factor_);
  std::size_t made = 0, used = 0;
  if (!group_.empty()) {
    used = std::min(count, factor - group_.size());
    group_.insert(group_.end(), samples, samples + used);
    if (group_.size() < factor) {
      next_ += used;
      workingCount_ = 0;
      return used;
    }
    made = TakeGroups<0>(group_.data(), 1, factor_, working_.data(), lastWeighted_);
    group_.clear();
  }
  // A working sample's time is that of the last sample of the group before it.
  firstTime_ = static_cast<double>(next_) + static_cast<double>(used) - 1 - static_cast<double>(made * factor);
  const std::size_t groups = std::min((count - used) / factor, kChunk - made);
  double* to = working_.data() + made;
  switch (factor_) {
    case 1: made += TakeGroups<1>(samples + used, groups, factor_, to, lastWeighted_); break;
#if defined(__SSE2__)
    case 2: made += TakeGroupsSse2<2>(samples + used, groups, to, lastWeighted_); break;
    case 4: made += TakeGroupsSse2<4>(samples + used, groups, to, lastWeighted_); break;
#else
    case 2: made += TakeGroups<2>(samples + used, groups, factor_, to, lastWeighted_); break;
    case 4: made += TakeGroups<4>(samples + used, groups, factor_, to, lastWeighted_); break;
#endif
    default: made += TakeGroups<0>(samples + used, groups, factor_, to, lastWeighted_); break;
  }
  used += groups * factor;
  if (made < kChunk && used < count) {
    group_.assign(samples + used, samples + count);
    used = count;
  }
  workingCount_ = made;
  next_ += used;
  return used;
}

void EdgeDetector::Filter() {
  Biquad::RunBoth(highPass_, lowPass_, working_.data(), workingCount_);
  // Copies, which the thresholds written cannot be.
  const double following = following_, threshold = threshold_;
  const double* working = working_.data();
  double* thresholds = thresholds_.data();
  const std::size_t count = workingCount_;
  double level = level_;
  const double quietest = kQuietest * scale_;
  // The mean size of the sound, which the peaks of noise move little: each level from the one
  // before a group of four, so that the loop waits on one product and one sum every four samples.
  const double keep = 1 - following, keep2 = keep * keep, keep3 = keep2 * keep, keep4 = keep2 * keep2;
  std::size_t i = 0;
  for (; i + 3 < count; i += 4) {
    const double a = following * std::abs(working[i]), b = following * std::abs(working[i + 1]);
    const double c = following * std::abs(working[i + 2]), d = following * std::abs(working[i + 3]);
    const double ab = keep * a + b, abc = keep * ab + c;
    thresholds[i] = std::max(quietest, threshold * (keep * level + a));
    thresholds[i + 1] = std::max(quietest, threshold * (keep2 * level + ab));
    thresholds[i + 2] = std::max(quietest, threshold * (keep3 * level + abc));
    level = keep4 * level + (keep * abc + d);
    thresholds[i + 3] = std::max(quietest, threshold * level);
  }
  for (; i + 1 < count; i += 2) {
    const double a = following * std::abs(working[i]), b = following * std::abs(working[i + 1]);
    thresholds[i] = std::max(quietest, threshold * (keep * level + a));
    level = keep2 * level + (keep * a + b);
    thresholds[i + 1] = std::max(quietest, threshold * level);
  }
  if (i < count) {
    level = keep * level + following * std::abs(working[i]);
    thresholds[i] = std::max(quietest, threshold * level);
  }
  level_ = level;
}

namespace {

// Of up to 64 working samples from `from` (`count` of them), one bit each: past the threshold
// above zero, past it below, and below zero (or no number), the first sample in the lowest bit.
struct SampleMasks {
  std::uint64_t above = 0, below = 0, negative = 0;
};

SampleMasks MasksOf(const double* working, const double* thresholds, std::size_t count) {
  SampleMasks m;
  std::size_t k = 0;
#if defined(__SSE2__)
  const __m128d zero = _mm_setzero_pd(), sign = _mm_set1_pd(-0.0);
  for (; k + 1 < count; k += 2) {
    const __m128d y = _mm_loadu_pd(working + k), t = _mm_loadu_pd(thresholds + k);
    m.above |= static_cast<std::uint64_t>(_mm_movemask_pd(_mm_cmpgt_pd(y, t))) << k;
    m.below |= static_cast<std::uint64_t>(_mm_movemask_pd(_mm_cmplt_pd(y, _mm_xor_pd(t, sign)))) << k;
    m.negative |= static_cast<std::uint64_t>(_mm_movemask_pd(_mm_cmpnge_pd(y, zero))) << k;
  }
#endif
  for (; k < count; ++k) {
    m.above |= static_cast<std::uint64_t>(working[k] > thresholds[k]) << k;
    m.below |= static_cast<std::uint64_t>(working[k] < -thresholds[k]) << k;
    m.negative |= static_cast<std::uint64_t>(!(working[k] >= 0)) << k;
  }
  return m;
}

}  // namespace

void EdgeDetector::FindEdges() {
  // The samples are taken 64 at a time as bit masks, and the loop goes from edge to edge, not
  // from sample to sample: an edge is the first sample past the threshold on the other side from
  // the last one past it, and its crossing the last change of sign at or before it. A crossing is
  // held by the number of its working sample; -1 stands for the one held from the chunk before.
  std::ptrdiff_t* found = found_.data();
  std::size_t edges = 0;
  std::ptrdiff_t crossing = -1;
  int side = side_;
  const double* working = working_.data();
  const std::size_t count = workingCount_;
  std::uint64_t negativeBefore = !(previous_ >= 0);
  for (std::size_t base = 0; base < count; base += 64) {
    const std::size_t n = std::min<std::size_t>(64, count - base);
    const SampleMasks m = MasksOf(working + base, thresholds_.data() + base, n);
    const std::uint64_t valid = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    const std::uint64_t crossings = (m.negative ^ (m.negative << 1 | negativeBefore)) & valid;
    negativeBefore = m.negative >> (n - 1) & 1;
    std::uint64_t ahead = valid;  // the samples still to be looked at
    while (true) {
      const std::uint64_t past = (side > 0 ? m.below : side < 0 ? m.above : m.above | m.below) & ahead;
      if (past == 0) break;
      const int at = std::countr_zero(past);
      const std::uint64_t upTo = at == 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << at) - 1;
      if (side == 0) {
        side = (m.above >> at & 1) ? 1 : -1;  // the first past the threshold: no edge yet
      } else {
        const std::uint64_t before = crossings & upTo;
        if (before != 0) crossing = static_cast<std::ptrdiff_t>(base) + 63 - std::countl_zero(before);
        found[edges++] = crossing;
        side = -side;
      }
      ahead = ~upTo & valid;
    }
    if (crossings != 0) crossing = static_cast<std::ptrdiff_t>(base) + 63 - std::countl_zero(crossings);
  }
  const double previous = count > 0 ? working[count - 1] : previous_;
  const double factor = factor_;
  const auto crossingAt = [&](std::ptrdiff_t at) {
    if (at < 0) return crossing_;
    return Crossing{firstTime_ + factor * static_cast<double>(at), at > 0 ? working[at - 1] : previous_, working[at]};
  };
  for (std::size_t i = 0; i < edges; ++i) {
    const Crossing c = crossingAt(found[i]);
    edges_.push_back(c.time - factor * c.after / (c.after - c.before));
  }
  crossing_ = crossingAt(crossing);
  previous_ = previous;
  side_ = side;
}

}  // namespace sound
