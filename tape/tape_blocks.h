#pragma once

// The blocks of an image as its sound keeps them: every leader's end and sync bytes (MO5
// `01 3C 5A`, TO7 `FF 01 3C`) starts a block, whatever its type and whatever faults the walk finds
// in it, so that a loader of its own finds on the sound every block the image holds.
//
// A block holds the bytes its length byte announces, or fewer when it is cut: by the end of the
// image, or by another leader's end and sync bytes among those bytes (unless the block is whole and
// its checksum holds: the bytes are then its own). A cut block's trailing filler bytes are the
// next leader, not its own. Bytes between blocks that are neither filler nor a signature are kept
// as they are, from the first such byte to the last, right after the block before them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tape/k7_layout.h"
#include "tape/tape_walk.h"

namespace tape {

/// How far the bytes after a block's sync bytes belong to it.
struct BlockExtent {
  static constexpr std::size_t kNoNext = static_cast<std::size_t>(-1);
  std::size_t length;          // its bytes after the sync bytes
  std::size_t next = kNoNext;  // where the bytes after the sync bytes of the block that cuts it start
};

/// The extent of a block whose bytes after its sync bytes are `bytes`: type, length byte and as
/// many of the bytes it announces as the tape holds (the image or the sound), no more.
BlockExtent ExtentOf(const Layout& layout, std::span<const std::uint8_t> bytes);

/// How many bytes after its sync bytes a reader takes a block that holds `held` to announce: by
/// its length byte, or, when it holds none, by the filler of the leader after it.
constexpr std::size_t ReadLength(const Layout& layout, std::span<const std::uint8_t> held) {
  return AnnouncedLength(layout, held.size() >= 2 ? held[1] : layout.fillerByte);
}

/// The leader to put after a cut block that holds `held`, before the block that holds `next`
/// (none at the end of the tape), so that a reader takes the cut block as the tape has it: its
/// sync bytes end where the bytes the cut block announces do, or a little before when those bytes
/// would then hold as a whole block by chance (the next block would be lost in them).
std::size_t LeaderAfterCut(const Layout& layout, std::span<const std::uint8_t> held, std::span<const std::uint8_t> next);

struct TapeBlock {
  std::uint64_t offset;                     // of its sync bytes in the image
  std::span<const std::uint8_t> afterSync;  // type, length byte, payload and checksum, or what of them it holds
  std::span<const std::uint8_t> unframed;   // the bytes after it that are no block
  bool cut = false;                         // shorter than its length byte announces
};

struct TapeBlocks {
  std::span<const std::uint8_t> unframedFirst;  // before the first block
  std::vector<TapeBlock> blocks;
};

/// The blocks of `image` in `start`'s family, from its tape's start on.
TapeBlocks BlocksOf(std::span<const std::uint8_t> image, const ImageStart& start);

}  // namespace tape
