#include "sound/recording_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace sound {
namespace {

// Blocks this far behind the one being served are forgotten: no reader looks so far back.
constexpr std::uint64_t kRememberedBytes = std::uint64_t{1} << 20;

}  // namespace

bool RecordingImage::FindFirstBlock() {
  primed_ = NextBlock();
  return primed_;
}

bool RecordingImage::NextBlock() {
  RecoveredBlock found;
  if (!recording_.NextBlock(found)) return false;
  const tape::Layout& layout = tape::LayoutOf(*recording_.Family());
  blockOffset_ += block_.size();
  block_.assign(layout.leaderLength, layout.fillerByte);
  block_.push_back(layout.sync[0]);
  block_.push_back(layout.sync[1]);
  block_.insert(block_.end(), found.bytes.begin(), found.bytes.end());
  served_ = 0;
  starts_.push_back({blockOffset_, found.seconds});
  while (starts_.size() > 1 && starts_[1].offset + kRememberedBytes < blockOffset_) starts_.pop_front();
  return true;
}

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

double RecordingImage::SecondsAt(std::uint64_t offset) const {
  if (starts_.empty()) return 0;
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset,
                                      [](std::uint64_t at, const BlockStart& start) { return at < start.offset; });
  return after == starts_.begin() ? starts_.front().seconds : std::prev(after)->seconds;
}

std::string TimeText(double seconds) {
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
