#pragma once

// The band a modulation lives in, and how loud it is: the working samples through a high-pass
// then a low-pass section, the mean size of what comes out, and of each sample whether it lies
// past a threshold (a fraction of that mean), and on which side of zero. The two sections run as
// one difference equation of the fourth order, a step of sixteen samples at a time (eight where
// the processor's registers hold eight): each output of a step comes from the four outputs and
// four inputs before the step and the step's own inputs (the system's responses to each worked out
// once), so the only chain from sample to sample is the last four outputs from step to step. The
// level and the bits are worked out in a second pass over the filtered samples: each pass then
// waits on its own chain alone. In single precision the outputs keep all but their last bits, a
// few more where the high-pass poles lie nearest one (the MO5's band at twice its working rate).
#include <cstddef>
#include <cstdint>

// The AVX2 and AVX-512 paths of the sound's loops are compiled for their own functions only, and
// run where the processor has them. Not on Windows, whose compilers cannot keep wide registers
// spilt to the stack aligned.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#define K7KIT_WIDE_PATHS 1
#endif

namespace sound {

/// Working samples that the band filters whole multiples of, which keeps each output the same
/// however the sound is cut into feeds: a step of the widest path.
inline constexpr std::size_t kBandStep = 16;
/// What the system holds of the sound before a step: its last outputs, and as many last inputs.
inline constexpr std::size_t kBandHistory = 4;

/// Of up to 64 working samples, one bit each, the first in the lowest bit: past the threshold (on
/// either side of zero), and below zero.
struct SampleMasks {
  std::uint64_t past = 0, negative = 0;
};

/// What a step does, in single precision: column c is what the step's outputs take of the output
/// kBandHistory - c before the step (c < kBandHistory), of the input 2 kBandHistory - c before it
/// (c < 2 kBandHistory), or of its own input c - 2 kBandHistory. A step of eight takes the first
/// eight lanes of the first columns: the same.
struct BandStep {
  alignas(64) float columns[2 * kBandHistory + kBandStep][kBandStep] = {};  // each in one cache line
  float keepPowers[kBandStep];      // the level kept 1 to 16 samples on
  float keep, keep2, keep4, keep8;  // 1 - following and its powers
  float following;                  // how much of each sample's size goes into the level
  float threshold;                  // a fraction of the level
  float quietest;                   // a threshold never below this
};

/// The instruction sets the band is compiled for, the narrowest first.
enum class BandPath { kBaseline, kAvx2, kAvx512 };

/// The widest path that this processor runs (and this build has); AVX-512 with its byte and word
/// instructions, which the sound's decimation takes too.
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
  float outputs_[kBandHistory] = {};  // the last ones, the latest last
  float inputs_[kBandHistory] = {};
  float level_ = 0;
};

}  // namespace sound
