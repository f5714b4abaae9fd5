/*
 * Passes reads through to the wrapped source while keeping a copy, then, once replaying, serves
 * that copy before going on with the source.
 */
#include "k7cat/replayable_source.h"

#include <algorithm>
#include <cstring>

namespace k7cat {

std::ptrdiff_t ReplayableSource::Read(std::uint8_t* data, std::size_t size) {
  // Kept and fresh bytes never mix in one read, so a replayed read may give fewer than `size`.
  if (replaying_ && replayed_ < kept_.size()) {
    const std::size_t count = std::min(size, kept_.size() - replayed_);
    std::memcpy(data, kept_.data() + replayed_, count);
    replayed_ += count;
    if (replayed_ == kept_.size()) {  // given whole: its memory is not needed any more
      std::vector<std::uint8_t>().swap(kept_);
      replayed_ = 0;
    }
    return static_cast<std::ptrdiff_t>(count);
  }
  const std::ptrdiff_t got = source_.Read(data, size);
  if (!replaying_ && got > 0) kept_.insert(kept_.end(), data, data + got);
  return got;
}

}  // namespace k7cat
