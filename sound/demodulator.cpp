#include "sound/demodulator.h"

#include <algorithm>
#include <utility>

namespace sound {
namespace {

bool IsBlockType(std::uint8_t type) {
  return type == static_cast<std::uint8_t>(tape::BlockType::kHeader) ||
         type == static_cast<std::uint8_t>(tape::BlockType::kData) ||
         type == static_cast<std::uint8_t>(tape::BlockType::kEnd);
}

}  // namespace

void Demodulator::BeginBlock(double time) {
  block_ = RecoveredBlock{};
  block_.seconds = time / rate_;
  length_ = 0;
  inBlock_ = true;
}

bool Demodulator::TakeByte(std::uint8_t byte) {
  block_.bytes.push_back(byte);
  const std::size_t got = block_.bytes.size();
  if (got == 1 && !IsBlockType(byte)) {
    inBlock_ = false;  // sync bytes found by chance in sound that is no block
    return false;
  }
  // Type, length byte, payload and checksum.
  if (got == 2) length_ = 2 + tape::PayloadSize(layout_, byte) + 1;
  if (got < 2 || got < length_) return true;
  blocks_.push_back(std::move(block_));
  inBlock_ = false;
  return false;
}

void Demodulator::CutBlock(std::size_t unheard) {
  if (!inBlock_) return;
  inBlock_ = false;
  block_.bytes.resize(block_.bytes.size() - std::min(unheard, block_.bytes.size()));
  if (block_.bytes.size() < 2) return;  // not even a length: nothing of a block to tell
  block_.cut = true;
  blocks_.push_back(std::move(block_));
}

bool IsSoundBlock(const tape::Layout& layout, const RecoveredBlock& block) {
  const auto& b = block.bytes;
  if (block.cut || b.size() < 3) return false;
  const auto payload = std::span(b).subspan(2, b.size() - 3);
  return b.back() == tape::Checksum(layout, static_cast<tape::BlockType>(b[0]), b[1], tape::ByteSum(payload));
}

}  // namespace sound
