#pragma once

// The K7 image of the blocks a recording holds, in the form the converters write: each block
// behind its family's leader and sync bytes, nothing between blocks. The tape walk reads it as it
// reads any image, and a block found damaged is told by the time of its sound. A block whose
// sound is lost before its end is served whole all the same, its missing bytes as 0x00 and a
// checksum that does not hold, so that the walk frames it and gives out what was heard of it; one
// cut by the next leader is served as it was heard, that leader where the sound had it, as the
// image the sound was made from holds them. Sync bytes that the next leader follows at once, which
// the recording gives as no block, stand between the blocks at their time in the same way: the walk
// tells them as one fault and frames no block there.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "sound/recording.h"
#include "tape/fault_runs.h"
#include "tape/tape_walk.h"

namespace sound {

class RecordingImage final : public tape::ByteSource, public tape::FaultPlaces {
 public:
  explicit RecordingImage(Recording& recording) : recording_(recording) {}

  /// Decodes the sound up to its first block; false when it holds none (or cannot be read: the
  /// recording's ReadFailed() tells). The family is known after it.
  bool FindFirstBlock();
  std::ptrdiff_t Read(std::uint8_t* data, std::size_t size) override;
  /// Seconds from the start of the recording to the sync bytes of the block that holds image
  /// offset `offset` (of the last block, past the end).
  double SecondsAt(std::uint64_t offset) const;
  /// The fault line's text after the recording's name: `fault` at the time of its block, and for
  /// the checksum of a block whose sound is lost, how much of it was heard:
  /// "at 0:12.872, block 3 of JEU.BAS: the sound is lost after 112 of 257 bytes".
  std::string FaultText(const tape::Fault& fault) const;
  /// Fault lines of a recording: each fault at the time of its block.
  std::string Line(const tape::Fault& fault) const override { return FaultText(fault); }
  std::string Span(std::uint64_t first, std::uint64_t last) const override;

 private:
  bool NextBlock();

  struct BlockStart {
    std::uint64_t offset;
    double seconds;
    std::size_t heard;    // of a block whose sound is lost: its bytes heard after the sync bytes...
    std::size_t length;   // ... of those its length byte announces; 0 for a block heard whole
  };
  const BlockStart* StartAt(std::uint64_t offset) const;
  // Fills the cut block that ends `block_`, of which `heard` bytes were heard after the sync bytes,
  // to the length its length byte announces; returns that length.
  std::size_t CompleteCutBlock(const tape::Layout& layout, std::size_t heard);

  Recording& recording_;
  std::optional<RecoveredBlock> found_;  // the next block, served after the sync bytes alone before it
  std::vector<std::uint8_t> block_;  // the image bytes of the block being served
  std::size_t served_ = 0;
  std::uint64_t blockOffset_ = 0;    // where `block_` starts in the image
  std::deque<BlockStart> starts_;    // of the blocks a reader may still be looking at
  std::vector<std::uint8_t> previous_;  // the block before, when the leader of the next cut it...
  bool previousCut_ = false;            // ... as this tells
  bool primed_ = false;
};

/// A time as fault lines write it: "M:SS.mmm".
std::string TimeText(double seconds);

/// Why a recording gives no image: "no MO5 or TO7 block found in the recording", or the one
/// family looked for.
std::string NoBlockText(std::optional<tape::Family> forced);

}  // namespace sound
