#pragma once

// The MO5's tape: biphase at 1200 bit/s. The level flips at every bit boundary, and once more in
// the middle of a 1 bit; bytes go most significant bit first, with no framing, and a block starts
// after the leader byte 0x01 and the sync bytes 3C 5A.
#include <cstdint>
#include <optional>

#include "sound/demodulator.h"

namespace sound {

class Mo5Demodulator final : public Demodulator {
 public:
  explicit Mo5Demodulator(double rate);
  void Finish() override;

 private:
  void SearchAfter(std::span<const std::uint8_t> bytes, std::span<const double>) override {
    recentBits_ = 0;
    for (const std::uint8_t byte : bytes) recentBits_ = recentBits_ << 8 | byte;
  }
  void TakeEdges(std::span<const double> times) override {
    for (const double time : times) TakeEdge(time);
  }
  void TakeEdge(double time);
  void TakeFlip(double time);
  void Follow(double bitLength);
  void TakeBit(int bit, double start);

  const double nominalBit_;
  double bitLength_;               // follows the speed of the tape
  const double glitch_;            // two edges closer than this are noise, not a flip
  std::optional<double> heldEdge_; // the last edge, held until the next shows it is no glitch
  double lastEdge_ = -1e300;
  bool halfBitPending_ = false;    // the first half of a 1 bit has been heard...
  double halfBitStart_ = 0;        // ... starting here
  std::uint32_t recentBits_ = 0;   // the last bits, the newest lowest
  double bitStarts_[16] = {};      // where the last sixteen bits started
  std::uint64_t bitCount_ = 0;
  std::uint8_t byte_ = 0;
  int byteBits_ = 0;
};

}  // namespace sound
