#pragma once

// Finds the edges of a tape's square wave in its sound: the sound filtered to the band the
// modulation lives in (no DC, no hum, less noise), then each zero crossing taken as an edge only
// once the sound has gone past a threshold on the other side, a fraction of its mean level, so
// that noise near zero does not make edges of its own. An edge's time is where the filtered sound
// crosses zero, between two samples.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace sound {

/// A second-order filter section.
class Biquad {
 public:
  static Biquad LowPass(double rate, double hz) { return Make(rate, hz, false); }
  static Biquad HighPass(double rate, double hz) { return Make(rate, hz, true); }

  double Step(double x) {
    const double y = b0_ * x + z1_;
    z1_ = b1_ * x - a1_ * y + z2_;
    z2_ = b2_ * x - a2_ * y;
    return y;
  }

 private:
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
    return f;
  }

  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double z1_ = 0, z2_ = 0;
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
  EdgeDetector(double rate, const EdgeSettings& settings)
      : factor_(std::max(1, static_cast<int>(rate / settings.workingRate))),
        highPass_(Biquad::HighPass(rate / factor_, settings.highPassHz)),
        lowPass_(Biquad::LowPass(rate / factor_, std::min(settings.lowPassHz, 0.42 * rate / factor_))),
        following_(1 - std::exp(-factor_ / (settings.levelSeconds * rate))),
        threshold_(settings.threshold) {}

  /// Passes over `count` samples of silence.
  void Skip(std::uint64_t count) { next_ += count; }

  /// Filters `count` samples, which follow those fed or skipped before, and calls `onEdge(time)`
  /// for each edge, its time in samples from the start of the sound.
  template <class OnEdge>
  void Feed(const float* samples, std::size_t count, OnEdge&& onEdge) {
    // The sound is brought down to the working rate through a triangle of 2 factor - 1 samples
    // (a low-pass that keeps what lies above the working rate from folding into the band), taken
    // from the sums of each group of `factor_` samples: plain, and weighted 1, 2, ... factor.
    const int factor = factor_;
    const double scale = static_cast<double>(factor) * factor;
    const double first = static_cast<double>(next_);
    next_ += count;
    // The edges are handed out once the loop is done, which then calls nothing: its state stays
    // in registers. There is at most one edge a working sample.
    found_.resize(count / static_cast<std::size_t>(factor) + 2);
    double* found = found_.data();
    std::size_t edges = 0;
    Biquad highPass = highPass_, lowPass = lowPass_;
    double sum = sum_, weighted = weighted_, lastWeighted = lastWeighted_;
    double level = level_, previous = previous_, zero = zero_;
    int summed = summed_, side = side_;
    for (std::size_t i = 0; i < count;) {
      const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(factor - summed), count - i);
      for (std::size_t k = 0; k < take; ++k) {
        sum += samples[i + k];
        weighted += static_cast<double>(++summed) * samples[i + k];
      }
      i += take;
      if (summed < factor) break;
      const double down = lastWeighted + factor * sum - weighted;  // centred a group back
      const double time = first + static_cast<double>(i) - 1 - factor;
      lastWeighted = weighted;
      sum = weighted = 0;
      summed = 0;

      const double y = lowPass.Step(highPass.Step(down));
      // The mean size of the sound, which the peaks of noise move little.
      level += following_ * (std::abs(y) - level);
      const double threshold = std::max(kQuietest * scale, threshold_ * level);
      if ((y >= 0) != (previous >= 0)) zero = time - factor * y / (y - previous);
      previous = y;
      if (side <= 0 && y > threshold) {
        if (side < 0) found[edges++] = zero;
        side = 1;
      } else if (side >= 0 && y < -threshold) {
        if (side > 0) found[edges++] = zero;
        side = -1;
      }
    }
    highPass_ = highPass;
    lowPass_ = lowPass;
    sum_ = sum;
    weighted_ = weighted;
    lastWeighted_ = lastWeighted;
    level_ = level;
    previous_ = previous;
    zero_ = zero;
    summed_ = summed;
    side_ = side;
    for (std::size_t i = 0; i < edges; ++i) onEdge(found[i]);
  }

 private:
  // Below this the sound is taken as silence (-70 dBFS).
  static constexpr double kQuietest = 3e-4;

  const int factor_;
  Biquad highPass_;
  Biquad lowPass_;
  double following_;
  double threshold_;
  double sum_ = 0;           // of the group being summed...
  double weighted_ = 0;      // ... and weighted
  double lastWeighted_ = 0;  // of the group before
  int summed_ = 0;
  std::uint64_t next_ = 0;  // the number of the next sample
  double level_ = 0;
  double previous_ = 0;
  double zero_ = 0;
  int side_ = 0;  // which side of zero the sound was last seen past the threshold; 0 before that
  std::vector<double> found_;
};

}  // namespace sound
