#pragma once

// What the two families' demodulators share: the blocks they find, of every type, put together
// byte by byte from the sync bytes on, as long as the length byte announces; another leader's end
// and sync bytes among those bytes cut the block there as they cut it in an image (tape_blocks).
// Sync bytes that the next leader follows at once are no block: they are kept apart, by their time.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "sound/edge_detector.h"
#include "sound/recording.h"

namespace sound {

/// A block whose sound is lost for this long is cut there.
inline constexpr double kLostSignalSeconds = 0.06;

class Demodulator {
 public:
  Demodulator(const tape::Layout& layout, double rate, const EdgeSettings& edges)
      : layout_(layout), rate_(rate), edges_(rate, edges) {}
  virtual ~Demodulator() = default;

  const tape::Layout& Layout() const { return layout_; }
  /// Decodes `samples`, which follow those fed or skipped before: floats of full scale 1, or 16-bit
  /// samples as a WAV file stores them.
  void Feed(std::span<const float> samples) { FeedSamples(samples); }
  void Feed(std::span<const std::int16_t> samples) { FeedSamples(samples); }
  /// Passes over `count` samples of silence.
  void Skip(std::uint64_t count) {
    edges_.Skip(count);
    position_ += count;
  }
  /// The end of the sound: what can still be decided is, and a block being read ends cut.
  virtual void Finish() = 0;
  /// The blocks found so far, the first found first.
  std::deque<RecoveredBlock>& Blocks() { return blocks_; }
  /// The seconds to each sync bytes found so far with no byte after them, the first found first.
  std::deque<double>& LoneSyncs() { return loneSyncs_; }

 protected:
  /// The edges of the square wave in the samples fed last, their times in samples.
  virtual void TakeEdges(std::span<const double> times) = 0;
  /// Called once the samples fed so far have given their edges.
  virtual void Heard() {}
  /// The search for the next block goes on after `bytes` (at most two, started at `times`), read
  /// outside a block as the bytes a cut block announced: the next leader's end and sync bytes may
  /// begin among them. Empty when a block begins.
  virtual void SearchAfter(std::span<const std::uint8_t> bytes, std::span<const double> times) = 0;
  /// A block's sync bytes have been read; `time` (in samples) is where they start.
  void BeginBlock(double time);
  bool InBlock() const { return inBlock_; }
  /// How many bytes of the block being read there are after its sync bytes.
  std::size_t BlockBytes() const { return block_.bytes.size(); }
  /// The next byte of the block being read, which started at `time` (in samples); false once the
  /// block is whole and no other block begins among its bytes.
  bool TakeByte(std::uint8_t byte, double time);
  /// The sound is lost inside the block being read; its last `unheard` bytes were read from no
  /// sound and are dropped.
  void CutBlock(std::size_t unheard = 0);

  const tape::Layout& layout_;
  const double rate_;
  std::uint64_t position_ = 0;  // the number of the next sample

 private:
  template <typename Sample>
  void FeedSamples(std::span<const Sample> samples) {
    TakeEdges(edges_.Feed(samples.data(), samples.size()));
    position_ += samples.size();
    Heard();
  }

  EdgeDetector edges_;

  // The block being read has all its bytes, or its sound is lost: it ends, or another begins in it.
  void EndBlock(bool soundLost);

  RecoveredBlock block_;
  std::vector<double> byteTimes_;  // where each of its bytes started
  std::size_t length_ = 0;  // the bytes after the sync bytes, once the length byte tells
  bool inBlock_ = false;
  std::deque<RecoveredBlock> blocks_;
  std::deque<double> loneSyncs_;
};

/// True when `block` is whole and its checksum holds: sound that is surely a block of `layout`.
bool IsSoundBlock(const tape::Layout& layout, const RecoveredBlock& block);

}  // namespace sound
