#include "disk/face_files.h"

#include <algorithm>
#include <map>

#include "disk/file_names.h"
#include "tape/tape_walk.h"

namespace disk {
namespace {

std::string BlockText(int block) { return "block " + std::to_string(block); }

// Why `code`, met where a block of the chain is expected, is no block the file can hold; empty when
// it is one.
std::string Unusable(const FaceView& face, int block) {
  if (block >= face.geometry().Blocks()) {
    return "no block of the face (0 to " + std::to_string(face.geometry().Blocks() - 1) + ")";
  }
  const std::uint8_t code = face.BlockCode(block);
  if (code == kFreeBlock) return "marked free";
  if (code == kReservedBlock) return "marked reserved";
  return {};
}

std::string BlockList(const std::vector<int>& blocks) {
  std::string text;
  for (int block : blocks) text += (text.empty() ? "" : ", ") + std::to_string(block);
  return text;
}

// Follows the chain of `file` from its first block, as far as it holds.
void FollowChain(const FaceView& face, FaceFile& file) {
  std::vector<bool> met(static_cast<std::size_t>(face.geometry().Blocks()), false);
  int block = file.entry.firstBlock;
  if (const std::string why = Unusable(face, block); !why.empty()) {
    file.faults.push_back("its first block, " + std::to_string(block) + ", is " + why + ": nothing of it is read");
    return;
  }
  for (;;) {
    met[static_cast<std::size_t>(block)] = true;
    file.blocks.push_back(static_cast<std::uint8_t>(block));
    const std::uint8_t code = face.BlockCode(block);
    if (IsLastBlockCode(code)) {
      file.lastBlockSectors = code - kLastBlockBase;
      file.chainEnded = true;
      return;
    }
    file.lastBlockSectors = kSectorsPerBlock;
    const int next = code;
    std::string why;
    if (next >= face.geometry().Blocks()) {
      file.faults.push_back(BlockText(block) + "'s byte in the table, " + tape::HexText(code) +
                            ", is no block of the face and no last-block code: the chain stops there");
      return;
    }
    if (met[static_cast<std::size_t>(next)]) {
      why = "which the chain has met already";
    } else if (const std::string unusable = Unusable(face, next); !unusable.empty()) {
      why = "which is " + unusable;
    }
    if (!why.empty()) {
      file.faults.push_back("the chain goes from " + BlockText(block) + " to " + BlockText(next) + ", " + why +
                            ": it stops at " + BlockText(block));
      return;
    }
    block = next;
  }
}

}  // namespace

int FaceFile::Sectors() const {
  if (blocks.empty()) return 0;
  return static_cast<int>(blocks.size() - 1) * kSectorsPerBlock + lastBlockSectors;
}

std::uint64_t FaceFiles::Faults() const {
  std::uint64_t faults = strayBlocks.empty() ? 0 : 1;
  for (const FaceFile& file : files) faults += file.faults.size();
  return faults;
}

FaceFiles ReadFaceFiles(const FaceView& face) {
  const Geometry& geometry = face.geometry();
  FaceFiles found;
  std::vector<int> owner(static_cast<std::size_t>(geometry.Blocks()), -1);  // the file whose chain holds it
  for (int slot = 0; slot < geometry.Entries(); ++slot) {
    const std::span<const std::uint8_t, kEntryLength> bytes = face.EntryBytes(slot);
    if (bytes[0] == kDeletedEntry || bytes[0] == kUnusedEntry) continue;
    FaceFile& file = found.files.emplace_back();
    file.slot = slot;
    file.entry = DirectoryEntry::Parse(bytes);
    FollowChain(face, file);
    const std::size_t index = found.files.size() - 1;
    std::map<int, std::vector<int>> shared;  // by the file that claimed them first
    for (std::uint8_t block : file.blocks) {
      int& first = owner[block];
      if (first < 0) {
        first = static_cast<int>(index);
      } else if (static_cast<std::size_t>(first) != index) {
        shared[first].push_back(block);
      }
    }
    for (const auto& [other, blocks] : shared) {
      file.faults.push_back((blocks.size() == 1 ? "block " : "blocks ") + BlockList(blocks) + (blocks.size() == 1 ? " is" : " are") +
                            " in the chain of " + NameText(found.files[static_cast<std::size_t>(other)].entry.NameFields()) + " too");
    }
    // The bytes of the last sector past its count are not the file's; a count above what a sector
    // holds reads the whole sector.
    const int sectors = file.Sectors();
    if (sectors > 0) {
      std::uint64_t last = file.entry.lastSectorBytes;
      if (!file.chainEnded) {
        last = geometry.FileBytesPerSector();
      } else if (last > geometry.FileBytesPerSector()) {
        file.faults.push_back("its last sector's count, " + std::to_string(last) + ", is more than the " +
                              std::to_string(geometry.FileBytesPerSector()) +
                              " bytes of a sector that a file holds: the whole sector is read");
        last = geometry.SectorSize();
      }
      file.size = static_cast<std::uint64_t>(sectors - 1) * geometry.FileBytesPerSector() + last;
    }
  }
  for (int block = 0; block < geometry.Blocks(); ++block) {
    const std::uint8_t code = face.BlockCode(block);
    if (code != kFreeBlock && code != kReservedBlock && owner[static_cast<std::size_t>(block)] < 0) {
      found.strayBlocks.push_back(block);
    }
  }
  return found;
}

std::string FaultPlace(int face) { return "face " + std::to_string(face); }

std::string FaultPlace(int face, const DirectoryEntry& entry) { return FaultPlace(face) + ", " + NameText(entry.NameFields()); }

std::string StrayBlocksText(const std::vector<int>& blocks) {
  if (blocks.empty()) return {};
  return (blocks.size() == 1 ? "block " : "blocks ") + BlockList(blocks) +
         (blocks.size() == 1 ? " is marked taken, and no file's chain reaches it"
                             : " are marked taken, and no file's chain reaches them");
}

void AppendFileBytes(const FaceView& face, const FaceFile& file, std::vector<std::uint8_t>& out) {
  ForEachFileSector(face, file, [&out](std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); });
}

}  // namespace disk
