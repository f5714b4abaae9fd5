#pragma once

// The K7 image of the blocks a recording holds, in the form the converters write: each block
// behind its family's leader and sync bytes, nothing between blocks. The tape walk reads it as it
// reads any image, and a block found damaged is told by the time of its sound.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "sound/recording.h"

namespace sound {

class RecordingImage final : public tape::ByteSource {
 public:
  explicit RecordingImage(Recording& recording) : recording_(recording) {}

  /// Decodes the sound up to its first block; false when it holds none (or cannot be read: the
  /// recording's ReadFailed() tells). The family is known after it.
  bool FindFirstBlock();
  std::ptrdiff_t Read(std::uint8_t* data, std::size_t size) override;
  /// Seconds from the start of the recording to the sync bytes of the block that holds image
  /// offset `offset` (of the last block, past the end).
  double SecondsAt(std::uint64_t offset) const;

 private:
  bool NextBlock();

  struct BlockStart {
    std::uint64_t offset;
    double seconds;
  };

  Recording& recording_;
  std::vector<std::uint8_t> block_;  // the image bytes of the block being served
  std::size_t served_ = 0;
  std::uint64_t blockOffset_ = 0;    // where `block_` starts in the image
  std::deque<BlockStart> starts_;    // of the blocks a reader may still be looking at
  bool primed_ = false;
};

/// A time as fault lines write it: "M:SS.mmm".
std::string TimeText(double seconds);

/// Why a recording gives no image: "no MO5 or TO7 block found in the recording", or the one
/// family looked for.
std::string NoBlockText(std::optional<tape::Family> forced);

}  // namespace sound
