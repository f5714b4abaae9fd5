#pragma once

// One face of a DOS disk, in its bytes: track 20 holds the disk's name (sector 1), the allocation
// table (sector 2) and the directory (sectors 3 to 16).
//   table:  00 | one byte a block: FF free, FE reserved, a block (the file's next), C1-C8 (the
//           file's last block, the low nibble its sectors used)
//   entry:  name (8, space-filled) | extension (3) | file type | mode | first block |
//           bytes used in the last sector (2, big-endian) | comment (8) | day | month | year | zeros
// An entry whose first byte is 00 was deleted, FF never used; every slot is read.
#include <array>
#include <cstdint>
#include <span>

#include "disk/geometry.h"

namespace disk {

inline constexpr std::uint8_t kFreeBlock = 0xFF;
inline constexpr std::uint8_t kReservedBlock = 0xFE;
inline constexpr std::uint8_t kLastBlockBase = 0xC0;  // + the sectors used of the last block, 1 to 8

constexpr bool IsLastBlockCode(std::uint8_t code) {
  return code > kLastBlockBase && code <= kLastBlockBase + kSectorsPerBlock;
}
constexpr std::uint8_t LastBlockCode(int sectorsUsed) { return static_cast<std::uint8_t>(kLastBlockBase + sectorsUsed); }

/// The file types of the directory (byte 11 of an entry).
enum class FileType : std::uint8_t { kBasic = 0, kData = 1, kMachineCode = 2, kSource = 3 };
/// How a file is stored (byte 12): in binary (tokenized BASIC, machine code) or as text.
enum class Mode : std::uint8_t { kBinary = 0x00, kText = 0xFF };

inline constexpr std::uint8_t kDeletedEntry = 0x00;
inline constexpr std::uint8_t kUnusedEntry = 0xFF;
inline constexpr std::size_t kEntryNameLength = 8;
inline constexpr std::size_t kEntryExtensionLength = 3;

/// A name then an extension field, as an entry holds them: 11 bytes, space-filled.
using NameFields = std::array<std::uint8_t, kEntryNameLength + kEntryExtensionLength>;

struct DirectoryEntry {
  std::array<std::uint8_t, kEntryNameLength> name{};
  std::array<std::uint8_t, kEntryExtensionLength> extension{};
  std::uint8_t fileType = 0;
  std::uint8_t mode = 0;
  std::uint8_t firstBlock = 0;
  std::uint16_t lastSectorBytes = 0;
  std::array<std::uint8_t, 8> comment{};
  std::uint8_t day = 0;
  std::uint8_t month = 0;
  std::uint8_t year = 0;  // its last two digits

  static DirectoryEntry Parse(std::span<const std::uint8_t, kEntryLength> bytes);
  /// The entry's 32 bytes, zeros after the date.
  void Store(std::span<std::uint8_t, kEntryLength> bytes) const;
  /// The name then extension fields, as stored: 11 bytes.
  disk::NameFields NameFields() const;
};

/// A face's bytes with their geometry, read only.
class FaceView {
 public:
  FaceView(std::span<const std::uint8_t> bytes, Geometry geometry) : bytes_(bytes), geometry_(geometry) {}

  const Geometry& geometry() const { return geometry_; }
  std::span<const std::uint8_t> Bytes() const { return bytes_; }
  std::span<const std::uint8_t> Sector(int track, int sector) const {
    return bytes_.subspan(geometry_.SectorOffset(track, sector), geometry_.SectorSize());
  }
  /// The disk's name field: all FF when it has none.
  std::span<const std::uint8_t> Name() const { return Sector(kDirectoryTrack, kNameSector).first(kDiskNameLength); }
  /// The table: its leading 0, then the byte of each block of the face.
  std::span<const std::uint8_t> Table() const {
    return Sector(kDirectoryTrack, kTableSector).first(geometry_.TableLength());
  }
  std::uint8_t BlockCode(int block) const { return Table()[static_cast<std::size_t>(block) + 1]; }
  std::span<const std::uint8_t, kEntryLength> EntryBytes(int slot) const;
  /// The bytes of sector `index` (from 0) of block `block`.
  std::span<const std::uint8_t> BlockSector(int block, int index) const {
    return bytes_.subspan(geometry_.BlockSectorOffset(block, index), geometry_.SectorSize());
  }

  /// True when track 20 is a DOS's: the table's first byte 0, blocks 40 and 41 reserved, and every
  /// other block's byte a block of the face, FE, FF or C1-C8.
  bool IsDosDisk() const;
  /// True when every byte is as formatting leaves it, 0xE5.
  bool IsUnformatted() const;
  bool HasName() const;
  int FreeBlocks() const;

 private:
  std::span<const std::uint8_t> bytes_;
  Geometry geometry_;
};

/// True when every byte of `bytes` is `value`.
bool AllBytesAre(std::span<const std::uint8_t> bytes, std::uint8_t value);

/// Where the 32 bytes of directory slot `slot` start in a face.
std::size_t EntryOffset(const Geometry& geometry, int slot);

/// Lays a blank face out in `face` as the DOS formats one: every sector 0xE5, the name sector all
/// FF, the table a 0 then FF but FE for the blocks of track 20, the directory all FF.
void FormatFace(std::span<std::uint8_t> face, const Geometry& geometry);

}  // namespace disk
