#pragma once

// Finds the edges of a tape's square wave in its sound: the sound filtered to the band the
// modulation lives in (no DC, no hum, less noise), then each zero crossing taken as an edge only
// once the sound has gone past a threshold on the other side, a fraction of its mean level, so
// that noise near zero does not make edges of its own. An edge's time is where the filtered sound
// crosses zero, between two samples.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sound {

/// A second-order filter section.
class Biquad {
 public:
  static Biquad LowPass(double rate, double hz) { return Make(rate, hz, false); }
  static Biquad HighPass(double rate, double hz) { return Make(rate, hz, true); }

  /// Filters `count` samples in place through `first` then `second`, following those filtered
  /// before.
  static void RunBoth(Biquad& first, Biquad& second, double* samples, std::size_t count) {
    // The two sections run side by side, and each gives two outputs a step, both from the two
    // outputs before: the loop waits on one product and one sum every two samples. The copies
    // stay in registers, which the samples written cannot be.
    Biquad a = first, b = second;
    std::size_t i = 0;
#if defined(__SSE2__)
    PairSse2 pa(a), pb(b);
    for (; i + 1 < count; i += 2) _mm_storeu_pd(samples + i, pb.Step(pa.Step(_mm_loadu_pd(samples + i))));
    pa.Into(a);
    pb.Into(b);
#endif
    for (; i + 1 < count; i += 2) {
      double y0, y1;
      a.Pair(samples[i], samples[i + 1], y0, y1);
      b.Pair(y0, y1, samples[i], samples[i + 1]);
    }
    if (i < count) samples[i] = b.One(a.One(samples[i]));
    first = a;
    second = b;
  }

 private:
  // The outputs of inputs `x0` then `x`: y0 = r0 - a1 y1 - a2 y2, and the next written out
  // from y1 and y2 so that it does not wait on y0.
  void Pair(double x0, double x, double& y0, double& y) {
    const double r0 = b0_ * x0 + b1_ * x1_ + b2_ * x2_;
    const double r1 = b0_ * x + b1_ * x0 + b2_ * x1_;
    y0 = (r0 - a2_ * y2_) - a1_ * y1_;
    y = (r1 - a1_ * r0 + c2_ * y2_) + c1_ * y1_;
    x2_ = x0;
    x1_ = x;
    y2_ = y0;
    y1_ = y;
  }

#if defined(__SSE2__)
  // Pair() on both lanes of a register: inputs, outputs and their pairs before, lowest first.
  class PairSse2 {
   public:
    explicit PairSse2(const Biquad& f)
        : b0_(_mm_set1_pd(f.b0_)), b1_(_mm_set1_pd(f.b1_)), b2_(_mm_set1_pd(f.b2_)),
          r0Gain_(_mm_set_pd(-f.a1_, 0)), y2Gain_(_mm_set_pd(f.c2_, -f.a2_)), y1Gain_(_mm_set_pd(f.c1_, -f.a1_)),
          x_(_mm_set_pd(f.x1_, f.x2_)), y_(_mm_set_pd(f.y1_, f.y2_)) {}

    __m128d Step(__m128d x) {
      const __m128d before = _mm_shuffle_pd(x_, x, 0b01);  // x1, x0
      __m128d r = _mm_add_pd(_mm_add_pd(_mm_mul_pd(b0_, x), _mm_mul_pd(b1_, before)), _mm_mul_pd(b2_, x_));
      r = _mm_add_pd(r, _mm_mul_pd(r0Gain_, _mm_unpacklo_pd(r, r)));
      r = _mm_add_pd(r, _mm_mul_pd(y2Gain_, _mm_unpacklo_pd(y_, y_)));
      y_ = _mm_add_pd(r, _mm_mul_pd(y1Gain_, _mm_unpackhi_pd(y_, y_)));
      x_ = x;
      return y_;
    }

    void Into(Biquad& f) const {
      f.x2_ = _mm_cvtsd_f64(x_);
      f.x1_ = _mm_cvtsd_f64(_mm_unpackhi_pd(x_, x_));
      f.y2_ = _mm_cvtsd_f64(y_);
      f.y1_ = _mm_cvtsd_f64(_mm_unpackhi_pd(y_, y_));
    }

   private:
    const __m128d b0_, b1_, b2_;
    const __m128d r0Gain_, y2Gain_, y1Gain_;  // (0, -a1), (-a2, a1 a2), (-a1, a1 a1 - a2)
    __m128d x_, y_;
  };
#endif

  double One(double x) {
    const double y = (b0_ * x + b1_ * x1_ + b2_ * x2_ - a2_ * y2_) - a1_ * y1_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

  // A Butterworth section (Q = 1/sqrt 2).
  static Biquad Make(double rate, double hz, bool highPass) {
    const double w = 2 * std::numbers::pi * hz / rate;
    const double alpha = std::sin(w) / std::numbers::sqrt2;
    const double c = std::cos(w);
    const double a0 = 1 + alpha;
    Biquad f;
    f.b0_ = (highPass ? (1 + c) / 2 : (1 - c) / 2) / a0;
    f.b1_ = (highPass ? -(1 + c) : 1 - c) / a0;
    f.b2_ = f.b0_;
    f.a1_ = -2 * c / a0;
    f.a2_ = (1 - alpha) / a0;
    f.c1_ = f.a1_ * f.a1_ - f.a2_;
    f.c2_ = f.a1_ * f.a2_;
    return f;
  }

  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double c1_ = 0, c2_ = 0;                    // a1 a1 - a2 and a1 a2: two outputs on
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;  // the last two inputs and outputs
};

/// How one modulation's edges are looked for.
struct EdgeSettings {
  double workingRate;     // the sound is brought down to about this rate (no lower) first
  double highPassHz;
  double lowPassHz;       // lowered to stay below the working rate's limit
  double levelSeconds;    // over how long the level is averaged
  double threshold;       // a fraction of the recent level
};

class EdgeDetector {
 public:
  EdgeDetector(double rate, const EdgeSettings& settings);

  /// Passes over `count` samples of silence.
  void Skip(std::uint64_t count) { next_ += count; }

  /// Filters `count` samples, which follow those fed or skipped before; the times of the edges
  /// they hold, in samples from the start of the sound, valid until the next call.
  std::span<const double> Feed(const float* samples, std::size_t count);

 private:
  // The last zero crossing: the working samples either side of it, and the time of the second.
  struct Crossing {
    double time = 0;
    double before = 0;
    double after = 0;
  };

  // Brings samples down to the working rate, at most a chunk of working samples into `working_`;
  // how many samples were used.
  std::size_t Decimate(const float* samples, std::size_t count);
  // Filters `working_` in place, and sets each working sample's threshold.
  void Filter();
  // Appends the edges that `working_` holds to `edges_`.
  void FindEdges();

  const int factor_;
  const double scale_;       // of a working sample against a sample
  Biquad highPass_;
  Biquad lowPass_;
  const double following_;
  const double threshold_;

  std::vector<float> group_;  // the samples of a group cut by the end of a feed
  double lastWeighted_ = 0;   // the group before, weighted 1, 2, ... factor
  std::uint64_t next_ = 0;    // the number of the next sample
  double level_ = 0;
  double previous_ = 0;
  Crossing crossing_;
  int side_ = 0;  // which side of zero the sound was last seen past the threshold; 0 before that

  std::vector<double> working_;      // a chunk of working samples, the first `workingCount_`...
  std::size_t workingCount_ = 0;
  std::vector<double> thresholds_;   // ... their thresholds...
  double firstTime_ = 0;             // ... and the time of the first
  std::vector<std::ptrdiff_t> found_;  // the crossings of the edges of a chunk
  std::vector<double> edges_;
};

}  // namespace sound
