#pragma once

// The sound of a K7 image as each machine's tape routine expects it: every block with its leader
// and sync bytes, the runs of bits that let the motor get up to speed around header and end blocks,
// a gap before each data block of a listing saved as text (the machine stops the motor after each
// such block while it takes in its lines), and a second of silence at each end. Bytes that are no
// block follow the block before them at once, as a loader of its own may read them there. A block
// cut short is followed at once by the next leader (one of its own at the end of the tape), whose
// sync bytes end where the bytes its length byte announces do, and the bytes it announces hold no
// run: a reader of the sound reads them as the image has them, and finds the blocks among them
// where the image has them.
//
// Both machines record a square wave; a bit is a number of equal half periods:
//   MO5 (biphase, 1200 bit/s):  0 = one half period of 833 us, 1 = two of 417 us; MSB first, no framing
//   TO7 (FSK, 900 bit/s):       0 = 10 half periods at 4500 Hz, 1 = 14 at 6300 Hz; each byte framed as
//                               start bit 0, 8 data bits LSB first, stop bits 1 1
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tape/k7_layout.h"

namespace sound {

/// How the samples are stored: mono PCM, unsigned 8-bit or signed 16-bit little-endian.
struct SampleFormat {
  std::uint32_t sampleRate = 44100;
  std::uint16_t bitsPerSample = 16;
};

inline constexpr std::uint32_t kLowestSampleRate = 8000;
inline constexpr std::uint32_t kHighestSampleRate = 192000;
inline constexpr std::uint32_t kDefaultGapMilliseconds = 1000;
inline constexpr std::uint32_t kLongestGapMilliseconds = 10000;

/// One bit as the wave draws it: the level flips every `ticks` ticks, `halfPeriods` times.
struct BitShape {
  std::uint8_t halfPeriods;
  std::uint8_t ticks;
};

/// A family's modulation. Every edge of its wave falls on a whole tick.
struct Modulation {
  tape::Family family;
  std::uint32_t ticksPerSecond;
  BitShape zero;
  BitShape one;
  bool framed;                      // start bit 0, data LSB first, two stop bits 1; else MSB first
  bool runBit;                      // the bit of the runs that let the motor settle, and of the gaps
  std::uint32_t runAroundOuterBlock[2];  // bits before and after a header or an end block
  std::uint32_t runBeforeData;      // bits before a data block of a file not saved as text
  std::uint32_t lowestSampleRate;   // the lowest rate that still carries the tones

  /// The ticks of one bit (both bits last the same).
  constexpr std::uint32_t BitTicks() const { return std::uint32_t{zero.halfPeriods} * zero.ticks; }
};

inline constexpr Modulation kMo5Modulation = {
    .family = tape::Family::kMo5,
    .ticksPerSecond = 2400,
    .zero = {.halfPeriods = 1, .ticks = 2},
    .one = {.halfPeriods = 2, .ticks = 1},
    .framed = false,
    .runBit = false,
    .runAroundOuterBlock = {1200, 1800},
    .runBeforeData = 300,
    .lowestSampleRate = 8000,
};

inline constexpr Modulation kTo7Modulation = {
    .family = tape::Family::kTo7,
    .ticksPerSecond = 63000,
    .zero = {.halfPeriods = 10, .ticks = 7},
    .one = {.halfPeriods = 14, .ticks = 5},
    .framed = true,
    .runBit = true,
    .runAroundOuterBlock = {1000, 1000},
    .runBeforeData = 0,
    .lowestSampleRate = 22050,
};

constexpr const Modulation& ModulationOf(tape::Family family) {
  return family == tape::Family::kMo5 ? kMo5Modulation : kTo7Modulation;
}

/// Where the samples go, a piece at a time.
class SampleSink {
 public:
  virtual ~SampleSink() = default;
  /// Takes `size` bytes of samples; false when they cannot be written.
  virtual bool Write(const std::uint8_t* data, std::size_t size) = 0;
};

/// The sound of one tape: the blocks are added in tape order, then the whole is measured and
/// written. Only the blocks' bytes are kept, never the samples.
class TapeSound {
 public:
  /// `gapMilliseconds` is the gap before each data block of a text file.
  TapeSound(tape::Family family, SampleFormat format, std::uint32_t gapMilliseconds);

  /// Adds a block: its bytes after its sync bytes (type, length byte, payload, checksum, or what
  /// there is of them, `cut` short). The leader and sync bytes come from the family's layout.
  void AddBlock(std::span<const std::uint8_t> afterSync, bool cut = false);
  /// Adds bytes that are no block, right after the block before them (at the start before any).
  void AddUnframed(std::span<const std::uint8_t> bytes);
  /// True when no block was added.
  bool Empty() const { return pieces_.empty() || pieces_.back().leader == 0; }  // blocks have leaders
  const SampleFormat& Format() const { return format_; }

  /// How many samples Write() gives.
  std::uint64_t SampleCount() const;
  /// Writes every sample to `sink`; false as soon as the sink refuses a piece.
  bool Write(SampleSink& sink) const;

 private:
  template <typename Wave>
  void Play(Wave& wave) const;

  const Modulation& modulation_;
  const tape::Layout& layout_;
  SampleFormat format_;
  std::uint32_t gapBits_;
  std::vector<std::uint8_t> bytes_;  // of every piece, one after the other
  // A block (or the bytes before the first one): its bytes' end in `bytes_`, and the bits of the
  // run before and after it.
  struct Piece {
    std::size_t end;
    std::uint32_t before;
    std::uint32_t after;
    std::size_t leader;  // filler bytes before its sync bytes; 0 for bytes before the first block
    bool cut;
  };
  /// The leader after the cut block added last, before the block that holds `next`.
  std::size_t LeaderAfterCut(std::span<const std::uint8_t> next) const;
  std::vector<Piece> pieces_;
  std::uint64_t windowLeft_ = 0;  // bytes still ahead that the last cut block's length byte announces
  bool inTextFile_ = false;  // data blocks without a header are a binary file's
};

}  // namespace sound
