#pragma once

// The band a modulation lives in, and how loud it is: the working samples through a high-pass
// then a low-pass section, the mean size of what comes out, and of each sample whether it lies
// past a threshold (a fraction of that mean), and on which side of zero. The two sections run as one
// system of four states, a step of eight samples at a time: the step's outputs and the next state
// come from the state and the step's inputs alone (the system's powers worked out once), so the
// only chain from sample to sample is the state from step to step.
#include <cstddef>
#include <cstdint>

namespace sound {

/// Working samples a step; the band is filtered whole steps at a time, which keeps each output the
/// same however the sound is cut into feeds.
inline constexpr std::size_t kBandStep = 8;
/// The system's states: two for each section.
inline constexpr std::size_t kBandStates = 4;

/// Of up to 64 working samples, one bit each, the first in the lowest bit: past the threshold (on
/// either side of zero), and below zero.
struct SampleMasks {
  std::uint64_t past = 0, negative = 0;
};

/// What a step does, in single precision: column c is what state c (c < 4) or the step's input
/// c - 4 adds to the step's eight outputs, then to the next state (four lanes left at zero).
struct BandStep {
  float columns[kBandStates + kBandStep][16] = {};
  float keepPowers[kBandStep];  // the level kept 1 to 8 samples on
  float keep, keep2, keep4;     // 1 - following and its square and fourth power
  float following;              // how much of each sample's size goes into the level
  float threshold;              // a fraction of the level
  float quietest;               // a threshold never below this
};

/// The instruction sets the band is compiled for, the narrowest first.
enum class BandPath { kBaseline, kAvx2, kAvx512 };

/// The widest path that this processor runs (and this build has).
BandPath WidestBandPath();

class BandFilter {
 public:
  /// Butterworth sections at `rate` (the working rate); the level follows each sample's size by
  /// `following`; the thresholds are `threshold` times the level, at least `quietest`.
  BandFilter(double rate, double highPassHz, double lowPassHz, double following, double threshold,
             double quietest, BandPath path = WidestBandPath());

  /// Filters `count` working samples in place, a multiple of kBandStep, following those filtered
  /// before, and sets `masks[w]` for each 64 of them (the last cut short).
  void Run(float* samples, std::size_t count, SampleMasks* masks);

 private:
  BandStep step_;
  const BandPath path_;
  float state_[kBandStates] = {};
  float level_ = 0;
};

}  // namespace sound
