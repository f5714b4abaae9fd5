#pragma once

// Test support: an image the converters wrote, read back through tape/'s walk as k7cat reads it,
// its blocks kept as the tape holds them, so that tests and fuzz targets can check what reached
// the file: framing, lengths, types, checksums and the text the data blocks carry.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "converter/machine_profile.h"
#include "tape/k7_layout.h"
#include "tape/tape_walk.h"

struct ReadBackBlock {
  std::uint8_t type = 0;
  std::uint8_t lengthByte = 0;
  std::vector<std::uint8_t> payload;
  std::uint8_t checksum = 0;
};

/// What the walk found in an image: its blocks in order, and each fault's line.
struct ReadBackImage {
  std::vector<ReadBackBlock> blocks;
  std::vector<std::string> faults;
};

inline const tape::Layout& LayoutFor(TargetMachine machine) {
  return tape::LayoutOf(machine == TargetMachine::MO5 ? tape::Family::kMo5 : tape::Family::kTo7);
}

/// The blocks of `image`, walked in the family of `machine` (a fault when the image's start tells
/// another family, or none).
inline ReadBackImage ReadBack(TargetMachine machine, std::span<const std::uint8_t> image) {
  struct Blocks final : tape::TapeListener {
    ReadBackImage read;
    void FileBegins(const tape::TapeFile&) override {}
    void Payload(const tape::TapeFile&, std::span<const std::uint8_t>) override {}
    void FileEnds(const tape::TapeFile&) override {}
    void FaultFound(const tape::Fault& fault) override {
      read.faults.push_back(tape::FaultText(fault, "byte " + std::to_string(fault.offset)));
    }
    // Type, length byte, payload and checksum.
    void BlockRead(std::span<const std::uint8_t> block) override {
      if (block.size() < 3) return;  // cut before its checksum: a fault tells it
      read.blocks.push_back({block[0], block[1], {block.begin() + 2, block.end() - 1}, block.back()});
    }
  } blocks;
  const tape::Layout& layout = LayoutFor(machine);
  tape::MemorySource source(image);
  tape::ImageReader reader(source);
  tape::ImageRefusal refusal{};
  const std::optional<tape::ImageStart> start = tape::DetectImageStart(reader, std::nullopt, refusal);
  if (!start || start->family != layout.family || start->tapeOffset != 0) {
    blocks.read.faults.push_back(std::string("not an image of the ") + std::string(layout.name));
    return blocks.read;
  }
  if (tape::WalkTape(reader, *start, blocks).readError) blocks.read.faults.push_back("a read error");
  return blocks.read;
}

/// Empty when `image` is exactly one header block naming `cassetteName` (a BASIC program in
/// `mode`), full data blocks (the last one shorter or full) whose payloads join into `text`, and
/// one end block, each after its leader and sync bytes, with nothing between them, and no fault;
/// otherwise what is wrong.
inline std::string K7ImageFault(TargetMachine machine, std::span<const std::uint8_t> image,
                                const CassetteName& cassetteName, std::span<const std::uint8_t> text,
                                tape::Mode mode = tape::Mode::kText) {
  const ReadBackImage read = ReadBack(machine, image);
  if (!read.faults.empty()) return read.faults.front();
  const std::vector<ReadBackBlock>& blocks = read.blocks;
  if (blocks.size() < 3) return "fewer than three blocks";

  const tape::Layout& layout = LayoutFor(machine);
  std::vector<std::uint8_t> rebuilt;  // the image as its blocks frame it
  for (const ReadBackBlock& block : blocks) {
    rebuilt.insert(rebuilt.end(), layout.leaderLength, layout.fillerByte);
    rebuilt.insert(rebuilt.end(), {layout.sync[0], layout.sync[1], block.type, block.lengthByte});
    rebuilt.insert(rebuilt.end(), block.payload.begin(), block.payload.end());
    rebuilt.push_back(block.checksum);
  }
  if (!std::equal(rebuilt.begin(), rebuilt.end(), image.begin(), image.end())) {
    return "bytes besides the blocks and their leaders";
  }

  // The name, "BAS", a BASIC program (00), its mode twice (FF FF text, 00 00 binary), and zeros to
  // the family's length.
  std::vector<std::uint8_t> header(cassetteName.begin(), cassetteName.end());
  const auto modeByte = static_cast<std::uint8_t>(mode);
  header.insert(header.end(), {'B', 'A', 'S', 0x00, modeByte, modeByte});
  header.resize(layout.headerPayloadLength, 0x00);
  if (blocks.front().type != 0x00 || blocks.front().payload != header) return "bad header block";
  if (blocks.back().type != 0xFF || !blocks.back().payload.empty()) return "bad end block";

  std::vector<std::uint8_t> carried;
  for (std::size_t i = 1; i + 1 < blocks.size(); ++i) {
    const ReadBackBlock& block = blocks[i];
    if (block.type != 0x01) return "block " + std::to_string(i) + ": not a data block";
    const bool last = i + 2 == blocks.size();
    if (block.payload.empty() || (!last && block.payload.size() != layout.dataCapacity)) {
      return "block " + std::to_string(i) + ": wrong data size";
    }
    carried.insert(carried.end(), block.payload.begin(), block.payload.end());
  }
  if (!std::equal(carried.begin(), carried.end(), text.begin(), text.end())) {
    return "the data blocks do not carry the prepared text";
  }
  return {};
}
