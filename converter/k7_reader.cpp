/*
 * Parses a cassette image back into blocks and compares it with what a conversion should have
 * written. FramingOf gives the machine's fixed bytes, ReadK7Blocks walks the image frame by frame
 * and stops at the first bad one, and K7ImageFault then checks the order and contents of the
 * blocks. An empty fault string means that no fault was found.
 */
#include "converter/k7_reader.h"

#include <algorithm>
#include <numeric>

namespace {

struct Framing {
  std::vector<std::uint8_t> leader;
  std::uint8_t sync[2];
  std::size_t dataCapacity;
  std::vector<std::uint8_t> headerPayloadTail;  // after the name
};

Framing FramingOf(TargetMachine machine) {
  if (machine == TargetMachine::MO5) {
    return {std::vector<std::uint8_t>(16, 0x01), {0x3C, 0x5A}, 254, {'B', 'A', 'S', 0x00, 0xFF, 0xFF}};
  }
  return {std::vector<std::uint8_t>(10, 0xFF), {0x01, 0x3C}, 255,
          {'B', 'A', 'S', 0x00, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}};
}

// The payload size a length byte announces.
std::size_t PayloadSize(TargetMachine machine, std::uint8_t lengthByte) {
  // The MO5 length byte counts two more than the payload, modulo 256: 0x00 stands for 254 bytes
  // and 0x02 for none.
  if (machine == TargetMachine::MO5) return (lengthByte + 256 - 2) % 256;
  return lengthByte;
}

unsigned Sum(const std::vector<std::uint8_t>& bytes) {
  return std::accumulate(bytes.begin(), bytes.end(), 0u);
}

bool ChecksumHolds(TargetMachine machine, const K7Block& block) {
  const unsigned sum = Sum(block.payload);
  if (machine == TargetMachine::MO5) {
    if (block.type == 0xFF) return block.checksum == 0x00;
    // The checksum brings the payload sum to a multiple of 256: a sum of 300 needs 212, as 300 +
    // 212 = 512.
    return (sum + block.checksum) % 256 == 0;
  }
  switch (block.type) {
    case 0x00: return (sum + block.lengthByte) % 256 == block.checksum;
    // The block type counts too: a payload of the single byte 65 has length byte 1, so the
    // checksum is 65 + 1 + 1 = 67.
    case 0x01: return (sum + block.lengthByte + 1) % 256 == block.checksum;
    default: return block.checksum == 0xFF;
  }
}

}  // namespace

std::vector<K7Block> ReadK7Blocks(TargetMachine machine, std::span<const std::uint8_t> image,
                                  std::string& fault) {
  const Framing framing = FramingOf(machine);
  std::vector<K7Block> blocks;
  std::size_t at = 0;
  fault.clear();
  while (at < image.size()) {
    const std::string where = "block " + std::to_string(blocks.size()) + ": ";
    // Leader, two sync bytes, type and length byte: 16 + 4 = 20 bytes on the MO5, 14 otherwise.
    const std::size_t prefix = framing.leader.size() + 4;
    // The smallest frame is the prefix and a checksum; testing this first keeps the fixed offsets
    // below inside the image.
    if (image.size() - at < prefix + 1) {
      fault = where + "truncated frame";
      break;
    }
    if (!std::equal(framing.leader.begin(), framing.leader.end(), image.begin() + at) ||
        image[at + framing.leader.size()] != framing.sync[0] ||
        image[at + framing.leader.size() + 1] != framing.sync[1]) {
      fault = where + "bad leader or sync";
      break;
    }
    K7Block block;
    block.type = image[at + prefix - 2];
    block.lengthByte = image[at + prefix - 1];
    const std::size_t size = PayloadSize(machine, block.lengthByte);
    if (image.size() - at < prefix + size + 1) {
      fault = where + "payload runs past the end";
      break;
    }
    block.payload.assign(image.begin() + at + prefix, image.begin() + at + prefix + size);
    block.checksum = image[at + prefix + size];
    if (!ChecksumHolds(machine, block)) {
      fault = where + "bad checksum";
      break;
    }
    blocks.push_back(std::move(block));
    at += prefix + size + 1;
  }
  return blocks;
}

std::string K7ImageFault(TargetMachine machine, std::span<const std::uint8_t> image,
                         const CassetteName& cassetteName, std::span<const std::uint8_t> preparedText) {
  std::string fault;
  const std::vector<K7Block> blocks = ReadK7Blocks(machine, image, fault);
  if (!fault.empty()) return fault;
  // Header, at least one data block and end: prepared text holds at least one CR.
  if (blocks.size() < 3) return "fewer than three blocks";

  const Framing framing = FramingOf(machine);
  std::vector<std::uint8_t> header(cassetteName.begin(), cassetteName.end());
  header.insert(header.end(), framing.headerPayloadTail.begin(), framing.headerPayloadTail.end());
  if (blocks.front().type != 0x00 || blocks.front().payload != header) return "bad header block";
  if (blocks.back().type != 0xFF || !blocks.back().payload.empty()) return "bad end block";

  std::vector<std::uint8_t> text;
  for (std::size_t i = 1; i + 1 < blocks.size(); ++i) {
    const K7Block& block = blocks[i];
    if (block.type != 0x01) return "block " + std::to_string(i) + ": not a data block";
    const bool last = i + 2 == blocks.size();
    // Only the last data block may fall short, and none may be empty.
    if (block.payload.empty() || (!last && block.payload.size() != framing.dataCapacity)) {
      return "block " + std::to_string(i) + ": wrong data size";
    }
    text.insert(text.end(), block.payload.begin(), block.payload.end());
  }
  // With both ends given, std::equal also fails on differing lengths.
  if (!std::equal(text.begin(), text.end(), preparedText.begin(), preparedText.end())) {
    return "the data blocks do not carry the prepared text";
  }
  return {};
}
