#include "sound/mo5_demodulator.h"

#include <algorithm>
#include <cmath>

namespace sound {
namespace {

constexpr double kBitsPerSecond = 1200;
// The filler byte and the sync bytes, as the bits arrive.
constexpr std::uint32_t kLeaderEnd = 0x013C5A;
constexpr std::uint32_t kLeaderEndMask = 0xFFFFFF;
// The band of the sound: its flips come 1200 or 2400 times a second.
constexpr EdgeSettings kMo5Edges = {
    .workingRate = 11025, .highPassHz = 150, .lowPassHz = 4500, .levelSeconds = 0.02, .threshold = 0.3};
// Half a bit is shorter than this many bit lengths, a whole bit longer.
constexpr double kHalfBitLimit = 0.75;
// How fast the bit length follows the flips, and how far it may go from 1200 bit/s.
constexpr double kSpeedFollowing = 0.05;
constexpr double kSlowest = 1.14, kFastest = 0.88;
// Edges closer than this part of a bit are a dip of noise across zero.
constexpr double kGlitch = 0.1;
// Zero bits in a row past which a long silence outside a block tells nothing more.
constexpr int kLongestRun = 32;

}  // namespace

Mo5Demodulator::Mo5Demodulator(double rate)
    : Demodulator(tape::kMo5Layout, rate, kMo5Edges),
      nominalBit_(rate / kBitsPerSecond),
      bitLength_(nominalBit_),
      glitch_(kGlitch * nominalBit_) {}

void Mo5Demodulator::TakeEdge(double time) {
  if (heldEdge_ && time - *heldEdge_ < glitch_) {
    heldEdge_.reset();  // the edge before and this one
    return;
  }
  if (heldEdge_) TakeFlip(*heldEdge_);
  heldEdge_ = time;
}

void Mo5Demodulator::Finish() {
  if (heldEdge_) TakeFlip(*heldEdge_);
  heldEdge_.reset();
  CutBlock();
}

void Mo5Demodulator::TakeFlip(double time) {
  const double interval = time - lastEdge_;
  const double start = lastEdge_;
  lastEdge_ = time;
  if (InBlock() && interval > kLostSignalSeconds * rate_) CutBlock();
  if (interval < kHalfBitLimit * bitLength_) {
    if (!halfBitPending_) {
      halfBitPending_ = true;
      halfBitStart_ = start;
      return;
    }
    halfBitPending_ = false;
    Follow(time - halfBitStart_);
    TakeBit(1, halfBitStart_);
    return;
  }
  // A whole bit, or several where the sound was lost: zero bits. A half bit before it was noise.
  halfBitPending_ = false;
  const double bitsHeard = interval / bitLength_;
  if (bitsHeard < 1.5) {  // one bit, rounded; the common case, told without rounding
    Follow(interval);
    TakeBit(0, start);
    return;
  }
  const double bits = std::round(bitsHeard);
  const int count = static_cast<int>(std::min<double>(bits, InBlock() ? 1e9 : kLongestRun));
  for (int i = 0; i < count; ++i) TakeBit(0, start + i * bitLength_);
}

void Mo5Demodulator::Follow(double bitLength) {
  bitLength_ += kSpeedFollowing * (bitLength - bitLength_);
  bitLength_ = std::clamp(bitLength_, kFastest * nominalBit_, kSlowest * nominalBit_);
}

void Mo5Demodulator::TakeBit(int bit, double start) {
  bitStarts_[bitCount_++ & 15] = start;
  if (InBlock()) {
    byte_ = static_cast<std::uint8_t>(byte_ << 1 | bit);
    if (++byteBits_ == 8) {
      byteBits_ = 0;
      TakeByte(byte_, bitStarts_[(bitCount_ - 8) & 15]);
    }
    return;
  }
  recentBits_ = recentBits_ << 1 | static_cast<std::uint32_t>(bit);
  if ((recentBits_ & kLeaderEndMask) == kLeaderEnd) {
    BeginBlock(bitStarts_[bitCount_ & 15]);  // the first bit of the sync bytes, sixteen bits back
    recentBits_ = 0;
    byteBits_ = 0;
  }
}

}  // namespace sound
