#include "disk/allocation.h"

#include <algorithm>

namespace disk {
std::vector<int> FirstBlockTracks(const Geometry& geometry) {
  std::vector<int> tracks;
  int below = kDirectoryTrack - 1;
  int above = kDirectoryTrack + 1;
  tracks.push_back(below--);
  while (below >= 0 || above < geometry.tracks) {
    if (below >= 0) tracks.push_back(below--);
    if (above < geometry.tracks) tracks.push_back(above++);
  }
  return tracks;
}

int BlocksFor(std::uint64_t size, const Geometry& geometry) {
  const std::uint64_t sectors = size / geometry.FileBytesPerSector() + 1;
  return static_cast<int>((sectors + kSectorsPerBlock - 1) / kSectorsPerBlock);
}

std::optional<int> FaceEditor::FindFile(const NameFields& name) const {
  const FaceView view = View();
  for (int slot = 0; slot < geometry_.Entries(); ++slot) {
    const std::span<const std::uint8_t, kEntryLength> entry = view.EntryBytes(slot);
    if (entry[0] == kDeletedEntry || entry[0] == kUnusedEntry) continue;
    if (SameName(DirectoryEntry::Parse(entry).NameFields(), name)) return slot;
  }
  return std::nullopt;
}

std::optional<int> FaceEditor::FreeSlot() const {
  const FaceView view = View();
  for (int slot = 0; slot < geometry_.Entries(); ++slot) {
    const std::uint8_t first = view.EntryBytes(slot)[0];
    if (first == kDeletedEntry || first == kUnusedEntry) return slot;
  }
  return std::nullopt;
}

std::vector<int> FaceEditor::Chain(int slot) const {
  const FaceView view = View();
  std::vector<int> chain;
  int block = view.EntryBytes(slot)[13];
  // The face has no fault of its bookkeeping; the bound only keeps a broken one from looping.
  while (block < geometry_.Blocks() && static_cast<int>(chain.size()) < geometry_.Blocks()) {
    const std::uint8_t code = view.BlockCode(block);
    if (code == kFreeBlock || code == kReservedBlock) break;
    chain.push_back(block);
    if (IsLastBlockCode(code)) break;
    block = code;
  }
  return chain;
}

std::optional<int> FaceEditor::FirstFreeBlock() const {
  for (int track : FirstBlockTracks(geometry_)) {
    for (int block : {track * kBlocksPerTrack, track * kBlocksPerTrack + 1}) {
      if (IsFree(block)) return block;
    }
  }
  return std::nullopt;
}

std::optional<int> FaceEditor::NextBlock(int current) const {
  if (current % kBlocksPerTrack == 0 && IsFree(current + 1)) return current + 1;
  const int track = current / kBlocksPerTrack;
  const int away = track < kDirectoryTrack ? -1 : 1;  // further from the directory on its side
  for (int t = track + away; t >= 0 && t < geometry_.tracks; t += away) {
    for (int block : {t * kBlocksPerTrack, t * kBlocksPerTrack + 1}) {
      if (IsFree(block)) return block;
    }
  }
  return FirstFreeBlock();
}

void FaceEditor::WriteSectors(const std::vector<int>& blocks, std::span<const std::uint8_t> bytes) {
  const std::size_t perSector = geometry_.FileBytesPerSector();
  const std::size_t sectors = bytes.size() / perSector + 1;
  for (std::size_t index = 0; index < sectors; ++index) {
    const std::span<std::uint8_t> sector = face_.subspan(
        geometry_.BlockSectorOffset(blocks[index / kSectorsPerBlock], static_cast<int>(index % kSectorsPerBlock)),
        geometry_.SectorSize());
    const std::span<const std::uint8_t> piece =
        bytes.subspan(index * perSector, std::min(perSector, bytes.size() - index * perSector));
    std::fill(std::copy(piece.begin(), piece.end(), sector.begin()), sector.end(), 0);
  }
}

PutResult FaceEditor::Put(const NewFile& file) {
  const std::optional<int> replaced = FindFile(file.name);
  const std::optional<int> slot = replaced ? replaced : FreeSlot();
  if (!slot) return PutResult::kNoSlot;
  const std::vector<int> oldChain = replaced ? Chain(*replaced) : std::vector<int>{};
  const int needed = BlocksFor(file.bytes.size(), geometry_);
  if (needed > View().FreeBlocks() + static_cast<int>(oldChain.size())) return PutResult::kNoBlocks;

  for (int block : oldChain) Code(block) = kFreeBlock;
  std::vector<int> blocks;
  while (static_cast<int>(blocks.size()) < needed) {
    const int block = *(blocks.empty() ? FirstFreeBlock() : NextBlock(blocks.back()));
    blocks.push_back(block);
    Code(block) = kReservedBlock;  // taken, until the chain is linked below
  }
  for (std::size_t i = 0; i + 1 < blocks.size(); ++i) Code(blocks[i]) = static_cast<std::uint8_t>(blocks[i + 1]);
  const std::size_t sectors = file.bytes.size() / geometry_.FileBytesPerSector() + 1;
  Code(blocks.back()) = LastBlockCode(static_cast<int>(sectors - (blocks.size() - 1) * kSectorsPerBlock));
  WriteSectors(blocks, file.bytes);

  DirectoryEntry entry;
  std::copy_n(file.name.begin(), kEntryNameLength, entry.name.begin());
  std::copy_n(file.name.begin() + kEntryNameLength, kEntryExtensionLength, entry.extension.begin());
  entry.fileType = file.fileType;
  entry.mode = file.mode;
  entry.firstBlock = static_cast<std::uint8_t>(blocks.front());
  entry.lastSectorBytes = static_cast<std::uint16_t>(file.bytes.size() % geometry_.FileBytesPerSector());
  entry.Store(face_.subspan(EntryOffset(geometry_, *slot)).first<kEntryLength>());
  return PutResult::kPut;
}

void FaceEditor::Delete(int slot) {
  for (int block : Chain(slot)) Code(block) = kFreeBlock;
  face_[EntryOffset(geometry_, slot)] = kDeletedEntry;
}

void FaceEditor::Reserve(int block, std::span<const std::uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), face_.subspan(geometry_.BlockSectorOffset(block, 0)).begin());
  Code(block) = kReservedBlock;
}

}  // namespace disk
