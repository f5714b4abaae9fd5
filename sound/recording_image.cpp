#include "sound/recording_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

#include "tape/tape_blocks.h"

namespace sound {
namespace {

// Blocks this far behind the one being served are forgotten: no reader looks so far back.
constexpr std::uint64_t kRememberedBytes = std::uint64_t{1} << 20;

// The words of a checksum fault, the first the walk reports of a block it frames.
constexpr std::string_view kChecksumFault = "checksum ";

}  // namespace

std::size_t RecordingImage::CompleteCutBlock(const tape::Layout& layout, std::size_t heard) {
  // Type, length byte, payload and checksum: what is missing is 0x00, and the checksum one that
  // does not hold, so that the block is told as damaged even where zeros would sum right.
  const std::size_t start = block_.size() - heard;
  const std::uint8_t type = block_[start];
  const std::uint8_t lengthByte = block_[start + 1];
  const std::size_t length = tape::AnnouncedLength(layout, lengthByte);
  block_.resize(start + length - 1, 0x00);
  const auto payload = std::span(block_).subspan(start + 2);
  const std::uint8_t holding =
      tape::Checksum(layout, static_cast<tape::BlockType>(type), lengthByte, tape::ByteSum(payload));
  block_.push_back(holding == 0x00 ? 0x01 : 0x00);
  return length;
}

bool RecordingImage::FindFirstBlock() {
  RecoveredBlock first;
  if (!recording_.NextBlock(first)) return false;  // sync bytes alone are no block
  found_ = std::move(first);
  primed_ = NextBlock();
  return primed_;
}

bool RecordingImage::NextBlock() {
  if (!found_) {
    RecoveredBlock next;
    if (recording_.NextBlock(next)) found_ = std::move(next);
  }
  // Sync bytes with no byte after them come among the blocks in time order, each served as a block
  // cut to nothing by the leader after it.
  std::deque<double>& lone = recording_.LoneSyncs();
  RecoveredBlock found;
  if (!lone.empty() && (!found_ || lone.front() < found_->seconds)) {
    found.seconds = lone.front();
    lone.pop_front();
  } else if (found_) {
    found = std::move(*found_);
    found_.reset();
  } else {
    return false;
  }
  const tape::Layout& layout = tape::LayoutOf(*recording_.Family());
  blockOffset_ += block_.size();
  // After a block cut by this one's leader, the leader stands where the sound had it, so that the
  // image holds the cut block as the sound did.
  const std::size_t leader = previousCut_ ? tape::LeaderAfterCut(layout, previous_, found.bytes) : layout.leaderLength;
  previousCut_ = !found.cut && found.bytes.size() < tape::ReadLength(layout, found.bytes);
  if (previousCut_) previous_ = found.bytes;
  block_.assign(leader, layout.fillerByte);
  block_.push_back(layout.sync[0]);
  block_.push_back(layout.sync[1]);
  block_.insert(block_.end(), found.bytes.begin(), found.bytes.end());
  std::size_t length = 0;
  if (found.cut) length = CompleteCutBlock(layout, found.bytes.size());
  served_ = 0;
  starts_.push_back({blockOffset_, found.seconds, found.bytes.size(), length});
  while (starts_.size() > 1 && starts_[1].offset + kRememberedBytes < blockOffset_) starts_.pop_front();
  return true;
}

// Gives bytes of one block per call, so a count below size is not the end; 0 is, and -1 a failed
// read.
std::ptrdiff_t RecordingImage::Read(std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (primed_) {
    primed_ = false;
  } else if (served_ == block_.size() && !NextBlock()) {
    return recording_.ReadFailed() ? -1 : 0;
  }
  const std::size_t count = std::min(size, block_.size() - served_);
  std::memcpy(data, block_.data() + served_, count);
  served_ += count;
  return static_cast<std::ptrdiff_t>(count);
}

const RecordingImage::BlockStart* RecordingImage::StartAt(std::uint64_t offset) const {
  if (starts_.empty()) return nullptr;
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset,
                                      [](std::uint64_t at, const BlockStart& start) { return at < start.offset; });
  // With starts at 0 and 500, offset 499 gives the first and 500 the second; an offset older than
  // all gives the oldest kept.
  return after == starts_.begin() ? &starts_.front() : &*std::prev(after);
}

double RecordingImage::SecondsAt(std::uint64_t offset) const {
  const BlockStart* start = StartAt(offset);
  return start != nullptr ? start->seconds : 0;
}

std::string RecordingImage::FaultText(const tape::Fault& fault) const {
  const std::string place = "at " + TimeText(SecondsAt(fault.offset));
  const BlockStart* start = StartAt(fault.offset);
  if (start == nullptr || start->length == 0 || !fault.what.starts_with(kChecksumFault)) {
    return tape::FaultText(fault, place);
  }
  tape::Fault lost = fault;
  lost.what = "the sound is lost after " + std::to_string(start->heard) + " of " + std::to_string(start->length) +
              " bytes";
  return tape::FaultText(lost, place);
}

std::string RecordingImage::Span(std::uint64_t first, std::uint64_t last) const {
  return "at " + TimeText(SecondsAt(first)) + " to " + TimeText(SecondsAt(last));
}

std::string TimeText(double seconds) {
  // Rounding comes before the split, so 59.9996 s gives 1:00.000, not 0:60.000.
  const long long millis = std::llround(std::max(0.0, seconds) * 1000);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", millis / 60000, millis / 1000 % 60, millis % 1000);
  return text;
}

std::string NoBlockText(std::optional<tape::Family> forced) {
  const std::string families = forced ? std::string(tape::LayoutOf(*forced).name) : "MO5 or TO7";
  return "no " + families + " block found in the recording";
}

}  // namespace sound
