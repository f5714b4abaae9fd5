#pragma once

// Finds the edges of a tape's square wave in its sound: the sound filtered to the band the
// modulation lives in (no DC, no hum, less noise), then each zero crossing taken as an edge only
// once the sound has gone past a threshold on the other side, a fraction of its mean level, so
// that noise near zero does not make edges of its own. An edge's time is where the filtered sound
// crosses zero, between two samples.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sound/band_filter.h"

namespace sound {

/// How one modulation's edges are looked for.
struct EdgeSettings {
  double workingRate;     // the sound is brought down to about this rate (no lower) first
  double highPassHz;
  double lowPassHz;       // lowered to stay below the working rate's limit
  double levelSeconds;    // over how long the level is averaged
  double threshold;       // a fraction of the recent level
};

/// How the edges are searched for once the sound is filtered: an edge at a time, or sixteen at a
/// time where the processor has AVX-512 with its byte instructions. Both give the same edges to the
/// bit.
enum class EdgeSearch { kOneByOne, kSixteenAtATime };

/// The fastest search that this processor runs (and this build has).
EdgeSearch FastestEdgeSearch();

class EdgeDetector {
 public:
  EdgeDetector(double rate, const EdgeSettings& settings, EdgeSearch search = FastestEdgeSearch());

  /// Passes over `count` samples of silence; what is held of a step of working samples (under a
  /// millisecond of sound) is passed over with it.
  void Skip(std::uint64_t count);

  /// Filters `count` samples, which follow those fed or skipped before; the times of the edges
  /// they hold, in samples from the start of the sound, valid until the next call. The last few
  /// samples of a feed may give their edges in the next.
  std::span<const double> Feed(const float* samples, std::size_t count);
  /// The same for 16-bit samples as a WAV file stores them (full scale 32768), which give the same
  /// edges as their floats: each is brought to float as it is summed into its group.
  std::span<const double> Feed(const std::int16_t* samples, std::size_t count);

 private:
  template <typename Sample>
  std::span<const double> FeedSamples(const Sample* samples, std::size_t count);
  // Brings samples down to the working rate into `working_`, after those held there, up to a
  // chunk; how many samples were used.
  template <typename Sample>
  std::size_t Decimate(const Sample* samples, std::size_t count);
  // Adds to `edges_` the edges that the first `count` working samples hold, filtered.
  void FindEdges(std::size_t count);

  const int factor_;
  const EdgeSearch search_;
  BandFilter band_;

  std::vector<float> group_;  // the samples of a group cut by the end of a feed
  float lastWeighted_ = 0;    // the group before, weighted 1, 2, ... factor
  std::uint64_t next_ = 0;    // the number of the next sample
  float previous_ = 0;        // the last working sample filtered
  double heldEdge_ = 0;       // the time of the last zero crossing, an edge's if one comes
  int side_ = 0;  // which side of zero the sound was last seen past the threshold; 0 before that

  std::vector<float> working_;  // a chunk of working samples, the first `workingCount_`...
  std::size_t workingCount_ = 0;
  double firstTime_ = 0;              // ... the time of the first...
  std::vector<SampleMasks> masks_;    // ... and each 64 of them, once filtered
  std::vector<double> edges_;  // the times of the edges of a feed, the first `edgeCount_`
  std::size_t edgeCount_ = 0;
};

}  // namespace sound
