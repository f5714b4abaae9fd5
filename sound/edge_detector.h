#pragma once

// Finds the edges of a tape's square wave in its sound: the sound filtered to the band the
// modulation lives in (no DC, no hum, less noise), then each zero crossing taken as an edge only
// once the sound has gone past a threshold on the other side, a fraction of its recent level, so
// that noise near zero does not make edges of its own. An edge's time is where the filtered sound
// crosses zero, between two samples.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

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
  double highPassHz;
  double lowPassHz;       // lowered to stay below the rate's limit
  double levelSeconds;    // how long the level of a loud moment holds the threshold up
  double threshold;       // a fraction of the recent level
};

class EdgeDetector {
 public:
  EdgeDetector(double rate, const EdgeSettings& settings)
      : highPass_(Biquad::HighPass(rate, settings.highPassHz)),
        lowPass_(Biquad::LowPass(rate, std::min(settings.lowPassHz, 0.42 * rate))),
        decay_(std::exp(-1.0 / (settings.levelSeconds * rate))),
        threshold_(settings.threshold) {}

  /// Filters `count` samples, the first of which is sample number `first` of the sound, and calls
  /// `onEdge(time)` for each edge, its time in samples from the start of the sound.
  template <class OnEdge>
  void Feed(const float* samples, std::size_t count, std::uint64_t first, OnEdge&& onEdge) {
    const double base = static_cast<double>(first);
    for (std::size_t i = 0; i < count; ++i) {
      const double y = lowPass_.Step(highPass_.Step(samples[i]));
      const double size = std::abs(y);
      level_ = std::max(size, level_ * decay_);
      const double threshold = std::max(kQuietest, threshold_ * level_);
      if ((y >= 0) != (previous_ >= 0)) zero_ = base + static_cast<double>(i) - y / (y - previous_);
      previous_ = y;
      if (side_ <= 0 && y > threshold) {
        if (side_ < 0) onEdge(zero_);
        side_ = 1;
      } else if (side_ >= 0 && y < -threshold) {
        if (side_ > 0) onEdge(zero_);
        side_ = -1;
      }
    }
  }

 private:
  // Below this the sound is taken as silence (-70 dBFS).
  static constexpr double kQuietest = 3e-4;

  Biquad highPass_;
  Biquad lowPass_;
  double decay_;
  double threshold_;
  double level_ = 0;
  double previous_ = 0;
  double zero_ = 0;
  int side_ = 0;  // which side of zero the sound was last seen past the threshold; 0 before that
};

}  // namespace sound
