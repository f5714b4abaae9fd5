#include "sound/demodulator.h"

#include <algorithm>
#include <utility>

#include "tape/tape_blocks.h"

namespace sound {

void Demodulator::BeginBlock(double time) {
  block_ = RecoveredBlock{};
  block_.seconds = time / rate_;
  byteTimes_.clear();
  length_ = 0;
  inBlock_ = true;
  SearchAfter({}, {});
}

bool Demodulator::TakeByte(std::uint8_t byte, double time) {
  block_.bytes.push_back(byte);
  byteTimes_.push_back(time);
  const std::size_t got = block_.bytes.size();
  if (got == 2) length_ = tape::AnnouncedLength(layout_, byte);
  if (got < 2 || got < length_) return true;
  EndBlock(false);
  return inBlock_;
}

void Demodulator::CutBlock(std::size_t unheard) {
  if (!inBlock_) return;
  block_.bytes.resize(block_.bytes.size() - std::min(unheard, block_.bytes.size()));
  byteTimes_.resize(block_.bytes.size());
  EndBlock(true);
}

void Demodulator::EndBlock(bool soundLost) {
  inBlock_ = false;
  const tape::BlockExtent extent = tape::ExtentOf(layout_, block_.bytes);
  if (extent.next == tape::BlockExtent::kNoNext) {
    if (soundLost) {
      if (block_.bytes.size() < 2) return;  // not even a length: nothing of a block to tell
      block_.cut = true;
    }
    blocks_.push_back(std::move(block_));
    return;
  }
  // Cut where the next block's leader begins; that block is read on from its bytes here, and once
  // it is whole, what follows it in them may begin another.
  const std::vector<std::uint8_t> rest(block_.bytes.begin() + static_cast<std::ptrdiff_t>(extent.next), block_.bytes.end());
  const std::vector<double> restTimes(byteTimes_.begin() + static_cast<std::ptrdiff_t>(extent.next), byteTimes_.end());
  const double syncTime = byteTimes_[extent.next - 2];
  block_.bytes.resize(extent.length);
  if (block_.bytes.empty()) {
    loneSyncs_.push_back(block_.seconds);  // nothing but filler before that leader: no block
  } else {
    blocks_.push_back(std::move(block_));
  }
  BeginBlock(syncTime);
  std::size_t at = 0;  // in `rest`: once outside a block, where the next leader's end is looked for
  while (at < rest.size()) {
    if (inBlock_) {
      TakeByte(rest[at], restTimes[at]);
      ++at;
      continue;
    }
    const std::size_t leader = tape::FindLeaderEnd(layout_, rest.data(), at, rest.size());
    if (leader == tape::kNotFound) break;
    BeginBlock(restTimes[leader + 1]);
    at = leader + 3;
  }
  if (soundLost && inBlock_) EndBlock(true);
  // A leader's end and sync bytes may go on past the bytes read here.
  const std::size_t last = std::min<std::size_t>(rest.size() - at, 2);
  if (!inBlock_ && last > 0) {
    SearchAfter(std::span(rest).last(last), std::span(restTimes).last(last));
  }
}

bool IsSoundBlock(const tape::Layout& layout, const RecoveredBlock& block) {
  return !block.cut && tape::HoldsAsBlock(layout, block.bytes);
}

}  // namespace sound
