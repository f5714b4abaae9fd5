#pragma once

// A face changed as the DOS's SAVE and KILL change it, block for block and byte for byte.
//   a file's first block: the first free one of tracks 19, 18, 21, 17, 22, 16, 23, ... (the track
//     below the directory, then one more below and one more above in turn; on 80 tracks, once the
//     tracks below are used up, on above up to track 79), a track's first half before its second
//   each next block: the second half of the current block's track when the current block is the
//     first half and the second is free; else the first free half on the tracks further from the
//     directory on the current block's side (below: towards track 0; above: towards the last),
//     first half before second; else the first free block in the order above
//   its sectors: 255 bytes of the file each, the 256th 00; L / 255 + 1 of them, the last holding
//     L mod 255 bytes and 00 after them; the last block's unused sectors left as they were
//   its entry: the slot of the file of that name, which it replaces (its blocks freed first); else
//     the first slot whose first byte is 00 or FF. Comment and date are zeros.
//   KILL: the entry's first byte 00, each block of its chain FF; nothing else changes.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "disk/face.h"
#include "disk/file_names.h"

namespace disk {

/// The tracks of `geometry` in the order that the DOS looks in them for a file's first block.
std::vector<int> FirstBlockTracks(const Geometry& geometry);

/// How many blocks a file of `size` bytes takes.
int BlocksFor(std::uint64_t size, const Geometry& geometry);

/// A file as SAVE is given it.
struct NewFile {
  NameFields name{};
  std::uint8_t fileType = 0;
  std::uint8_t mode = 0;
  std::span<const std::uint8_t> bytes;
};

enum class PutResult {
  kPut,
  kNoBlocks,  // too few free blocks, counting those of the file it would replace
  kNoSlot,    // no slot free and no file of that name
};

/// The face, in `face`, of a DOS disk without faults of its bookkeeping, changed in place.
class FaceEditor {
 public:
  FaceEditor(std::span<std::uint8_t> face, const Geometry& geometry) : face_(face), geometry_(geometry) {}

  FaceView View() const { return FaceView(face_, geometry_); }

  /// The slot of the file named `name` (SameName); nothing when there is none.
  std::optional<int> FindFile(const NameFields& name) const;
  /// The first slot whose first byte is 00 or FF; nothing when the directory is full.
  std::optional<int> FreeSlot() const;
  /// The blocks of the chain of the file in `slot`, in order.
  std::vector<int> Chain(int slot) const;

  /// Puts `file` on the face as SAVE does, replacing a file of its name. When it does not fit,
  /// nothing changes.
  PutResult Put(const NewFile& file);
  /// Deletes the file in `slot` as KILL does.
  void Delete(int slot);
  /// Marks `block` reserved, as the DOS's own blocks are, its sectors holding `bytes` (a block's).
  void Reserve(int block, std::span<const std::uint8_t> bytes);

 private:
  std::uint8_t& Code(int block) {
    return face_[geometry_.SectorOffset(kDirectoryTrack, kTableSector) + 1 + static_cast<std::size_t>(block)];
  }
  bool IsFree(int block) const { return View().BlockCode(block) == kFreeBlock; }
  std::optional<int> FirstFreeBlock() const;
  std::optional<int> NextBlock(int current) const;
  void WriteSectors(const std::vector<int>& blocks, std::span<const std::uint8_t> bytes);

  std::span<std::uint8_t> face_;
  Geometry geometry_;
};

}  // namespace disk
