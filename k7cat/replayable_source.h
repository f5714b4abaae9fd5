#pragma once

// A pipe or standard input is read once: what finding the image's start reads of it is kept, and
// given again, from the first byte, to the walk.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tape/tape_walk.h"

namespace k7cat {

/// Reads through `source`, keeping every byte read until Replay.
class ReplayableSource final : public tape::ByteSource {
 public:
  explicit ReplayableSource(tape::ByteSource& source) : source_(source) {}
  std::ptrdiff_t Read(std::uint8_t* data, std::size_t size) override;
  /// From now on gives the bytes kept, then the rest of `source`, and keeps no more.
  void Replay() { replaying_ = true; }

 private:
  tape::ByteSource& source_;
  std::vector<std::uint8_t> kept_;
  std::size_t replayed_ = 0;
  bool replaying_ = false;
};

}  // namespace k7cat
