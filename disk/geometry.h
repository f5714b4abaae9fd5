#pragma once

// The geometry of a face of a Thomson floppy as the BASIC DOS lays it out: tracks of 16 sectors,
// each track two blocks of 8 sectors (the unit the allocation table counts), and track 20 the DOS's
// own: the disk's name, the allocation table and the directory.
//   double density: 40 or 80 tracks of 16 x 256 bytes, 255 of each sector the file's
//   single density:  40 tracks of 16 x 128 bytes, 127 of each sector the file's
#include <cstddef>
#include <cstdint>

namespace disk {

enum class Density : std::uint8_t { kDouble, kSingle };

inline constexpr int kSectorsPerTrack = 16;
inline constexpr int kSectorsPerBlock = 8;
inline constexpr int kBlocksPerTrack = kSectorsPerTrack / kSectorsPerBlock;
inline constexpr int kDirectoryTrack = 20;
/// Track 20's sectors, counted from 1.
inline constexpr int kNameSector = 1;
inline constexpr int kTableSector = 2;
inline constexpr int kFirstDirectorySector = 3;
inline constexpr int kLastDirectorySector = 16;
/// What a sector holds once formatted, before anything is written.
inline constexpr std::uint8_t kFormatFiller = 0xE5;
inline constexpr std::size_t kDiskNameLength = 8;
inline constexpr std::size_t kEntryLength = 32;

struct Geometry {
  Density density = Density::kDouble;
  int tracks = 40;

  constexpr std::size_t SectorSize() const { return density == Density::kDouble ? 256 : 128; }
  /// The bytes of a sector that belong to the file: all but the last.
  constexpr std::size_t FileBytesPerSector() const { return SectorSize() - 1; }
  constexpr int Blocks() const { return tracks * kBlocksPerTrack; }
  constexpr std::size_t TrackSize() const { return SectorSize() * kSectorsPerTrack; }
  constexpr std::size_t FaceSize() const { return TrackSize() * static_cast<std::size_t>(tracks); }
  /// Where sector `sector` (from 1) of `track` starts in the face.
  constexpr std::size_t SectorOffset(int track, int sector) const {
    return (static_cast<std::size_t>(track) * kSectorsPerTrack + static_cast<std::size_t>(sector - 1)) * SectorSize();
  }
  /// Where the `index`th sector (from 0) of block `block` starts in the face.
  constexpr std::size_t BlockSectorOffset(int block, int index) const {
    return SectorOffset(block / kBlocksPerTrack, (block % kBlocksPerTrack) * kSectorsPerBlock + index + 1);
  }
  /// The allocation table's bytes: a 0, then one a block.
  constexpr std::size_t TableLength() const { return 1 + static_cast<std::size_t>(Blocks()); }
  /// The directory's entries: those of sectors 3 to 16.
  constexpr int EntriesPerSector() const { return static_cast<int>(SectorSize() / kEntryLength); }
  constexpr int Entries() const { return EntriesPerSector() * (kLastDirectorySector - kFirstDirectorySector + 1); }
  /// The file's bytes a block holds.
  constexpr std::size_t BlockFileBytes() const { return FileBytesPerSector() * kSectorsPerBlock; }

  constexpr bool operator==(const Geometry&) const = default;
};

inline constexpr Geometry kDouble40{Density::kDouble, 40};
inline constexpr Geometry kDouble80{Density::kDouble, 80};
inline constexpr Geometry kSingle40{Density::kSingle, 40};

/// The blocks of track 20, which the table always marks reserved.
inline constexpr int kDirectoryBlocks[] = {kDirectoryTrack * kBlocksPerTrack, kDirectoryTrack * kBlocksPerTrack + 1};

}  // namespace disk
