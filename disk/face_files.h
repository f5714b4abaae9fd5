#pragma once

// The files of a DOS face, as the DOS finds them: each used slot of the directory, its chain of
// blocks followed through the allocation table, and every fault of that bookkeeping told. The chain
// stops before a faulty block (one met twice, free, reserved, or no block of the face), so that
// each file is read as far as it can be.
//
// A file of L bytes takes L / 255 + 1 sectors (127 in single density) and uses L mod 255 bytes of
// the last: 255 bytes of each sector are the file's; the 256th is whatever the DOS had in its buffer.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "disk/face.h"

namespace disk {

struct FaceFile {
  int slot = 0;
  DirectoryEntry entry;
  std::vector<std::uint8_t> blocks;  // the chain, as far as it holds
  int lastBlockSectors = 0;          // the sectors used of the last block; 8 when the chain broke
  bool chainEnded = false;           // true when the chain ended at a last-block code
  std::vector<std::string> faults;   // of its bookkeeping, in the order found
  std::uint64_t size = 0;            // the bytes read of it

  /// The sectors the file's bytes stand in.
  int Sectors() const;
};

struct FaceFiles {
  std::vector<FaceFile> files;  // in directory order
  /// Blocks the table marks taken that no file's chain reaches, in order.
  std::vector<int> strayBlocks;
  /// The faults of the face and its files.
  std::uint64_t Faults() const;
};

/// The files of `face`, a DOS disk's (FaceView::IsDosDisk).
FaceFiles ReadFaceFiles(const FaceView& face);

/// Where a fault of face `face`'s bookkeeping stands, as the fault lines name it: "face 0", and
/// "face 0, HELLO.BAS" for a fault of the file of `entry`.
std::string FaultPlace(int face);
std::string FaultPlace(int face, const DirectoryEntry& entry);

/// The fault line of the stray blocks: "blocks 50, 51 are marked taken, and no file's chain reaches
/// them"; empty when there are none.
std::string StrayBlocksText(const std::vector<int>& blocks);

/// Hands `take` the bytes of `file` sector by sector, as far as its chain holds: each sector's
/// file bytes, the last sector's as its count says.
template <typename Take>
void ForEachFileSector(const FaceView& face, const FaceFile& file, Take&& take) {
  const std::size_t perSector = face.geometry().FileBytesPerSector();
  const int sectors = file.Sectors();
  for (int index = 0; index < sectors; ++index) {
    const std::span<const std::uint8_t> sector =
        face.BlockSector(file.blocks[static_cast<std::size_t>(index / kSectorsPerBlock)], index % kSectorsPerBlock);
    const std::size_t used = index + 1 < sectors ? perSector : static_cast<std::size_t>(file.size - index * perSector);
    take(sector.first(used));
  }
}

/// Appends the bytes of `file` to `out`, as far as its chain holds.
void AppendFileBytes(const FaceView& face, const FaceFile& file, std::vector<std::uint8_t>& out);

/// How many sectors a file of `size` bytes takes, and the bytes it uses of the last.
constexpr std::uint64_t SectorsFor(std::uint64_t size, const Geometry& geometry) {
  return size / geometry.FileBytesPerSector() + 1;
}

}  // namespace disk
