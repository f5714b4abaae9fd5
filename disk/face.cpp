#include "disk/face.h"

#include <algorithm>

namespace disk {

DirectoryEntry DirectoryEntry::Parse(std::span<const std::uint8_t, kEntryLength> bytes) {
  DirectoryEntry entry;
  std::copy_n(bytes.begin(), kEntryNameLength, entry.name.begin());
  std::copy_n(bytes.begin() + 8, kEntryExtensionLength, entry.extension.begin());
  entry.fileType = bytes[11];
  entry.mode = bytes[12];
  entry.firstBlock = bytes[13];
  entry.lastSectorBytes = static_cast<std::uint16_t>(bytes[14] << 8 | bytes[15]);
  std::copy_n(bytes.begin() + 16, entry.comment.size(), entry.comment.begin());
  entry.day = bytes[24];
  entry.month = bytes[25];
  entry.year = bytes[26];
  return entry;
}

void DirectoryEntry::Store(std::span<std::uint8_t, kEntryLength> bytes) const {
  std::fill(bytes.begin(), bytes.end(), 0);
  std::copy(name.begin(), name.end(), bytes.begin());
  std::copy(extension.begin(), extension.end(), bytes.begin() + 8);
  bytes[11] = fileType;
  bytes[12] = mode;
  bytes[13] = firstBlock;
  bytes[14] = static_cast<std::uint8_t>(lastSectorBytes >> 8);
  bytes[15] = static_cast<std::uint8_t>(lastSectorBytes);
  std::copy(comment.begin(), comment.end(), bytes.begin() + 16);
  bytes[24] = day;
  bytes[25] = month;
  bytes[26] = year;
}

NameFields DirectoryEntry::NameFields() const {
  disk::NameFields fields{};
  std::copy(extension.begin(), extension.end(), std::copy(name.begin(), name.end(), fields.begin()));
  return fields;
}

std::size_t EntryOffset(const Geometry& geometry, int slot) {
  const int perSector = geometry.EntriesPerSector();
  return geometry.SectorOffset(kDirectoryTrack, kFirstDirectorySector + slot / perSector) +
         static_cast<std::size_t>(slot % perSector) * kEntryLength;
}

std::span<const std::uint8_t, kEntryLength> FaceView::EntryBytes(int slot) const {
  return bytes_.subspan(EntryOffset(geometry_, slot)).first<kEntryLength>();
}

bool FaceView::IsDosDisk() const {
  const std::span<const std::uint8_t> table = Table();
  if (table[0] != 0) return false;
  const int blocks = geometry_.Blocks();
  for (int block = 0; block < blocks; ++block) {
    const std::uint8_t code = table[static_cast<std::size_t>(block) + 1];
    if (block == kDirectoryBlocks[0] || block == kDirectoryBlocks[1]) {
      if (code != kReservedBlock) return false;
    } else if (code >= blocks && code != kReservedBlock && code != kFreeBlock && !IsLastBlockCode(code)) {
      return false;
    }
  }
  return true;
}

bool AllBytesAre(std::span<const std::uint8_t> bytes, std::uint8_t value) {
  // A piece at a time, each compared whole without a branch, so that the compiler compares many
  // bytes in one instruction.
  constexpr std::size_t kPiece = 64;
  std::size_t at = 0;
  for (; at + kPiece <= bytes.size(); at += kPiece) {
    std::uint8_t differs = 0;
    for (std::size_t k = 0; k < kPiece; ++k) differs |= static_cast<std::uint8_t>(bytes[at + k] ^ value);
    if (differs != 0) return false;
  }
  for (; at < bytes.size(); ++at) {
    if (bytes[at] != value) return false;
  }
  return true;
}

bool FaceView::IsUnformatted() const { return AllBytesAre(bytes_, kFormatFiller); }

bool FaceView::HasName() const {
  const std::span<const std::uint8_t> name = Name();
  return !std::all_of(name.begin(), name.end(), [](std::uint8_t byte) { return byte == 0xFF; });
}

int FaceView::FreeBlocks() const {
  const std::span<const std::uint8_t> codes = Table().subspan(1);
  return static_cast<int>(std::count(codes.begin(), codes.end(), kFreeBlock));
}

void FormatFace(std::span<std::uint8_t> face, const Geometry& geometry) {
  std::fill(face.begin(), face.end(), kFormatFiller);
  const std::span<std::uint8_t> track = face.subspan(geometry.SectorOffset(kDirectoryTrack, 1), geometry.TrackSize());
  std::fill(track.begin(), track.end(), 0xFF);
  const std::span<std::uint8_t> table = face.subspan(geometry.SectorOffset(kDirectoryTrack, kTableSector));
  table[0] = 0;
  for (int block : kDirectoryBlocks) table[static_cast<std::size_t>(block) + 1] = kReservedBlock;
}

}  // namespace disk
