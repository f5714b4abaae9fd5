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

namespace sound {

/// A second-order filter section.
class Biquad {
 public:
  static Biquad LowPass(double rate, double hz) { return Make(rate, hz, false); }
  static Biquad HighPass(double rate, double hz) { return Make(rate, hz, true); }

  double Step(double x) {
    // The output before goes through one product and one difference only: a loop that runs the
    // filter waits on nothing longer from one sample to the next.
    const double y = (b0_ * x + b1_ * x1_ + b2_ * x2_ - a2_ * y2_) - a1_ * y1_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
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
