#pragma once

// The TO7-70's tape: a 0 bit is 5 periods of 4500 Hz, a 1 bit 7 periods of 6300 Hz, 1/900 s
// each. A byte is framed: a 0 start bit, 8 data bits least significant first, two 1 stop bits;
// a block starts after the leader byte 0xFF and the sync bytes 01 3C.
//
// A bit is told by how many periods the sound goes through in a bit's time (5 or 7), counted from
// the edges with the fraction of a period at each end: that holds with a window a good part of a
// bit off, at any rate from 22050 Hz. Each byte's start bit sets the clock again, and the time
// from one start bit to the next follows the speed of the tape.
#include <cstdint>
#include <optional>
#include <vector>

#include "sound/demodulator.h"

namespace sound {

class To7Demodulator final : public Demodulator {
 public:
  explicit To7Demodulator(double rate);
  void Finish() override;

 private:
  void TakeEdges(std::span<const double> times) override;
  void SearchAfter(std::span<const std::uint8_t> bytes, std::span<const double> times) override {
    recentCount_ = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      recent_[recentCount_] = bytes[i];
      recentStart_[recentCount_++] = times[i];
    }
  }
  void TakeEdge(double time);
  // The first of `times` from number `from` on (not the first) closer than a glitch to the one
  // before it; their number when there is none.
  std::size_t NextGlitch(std::span<const double> times, std::size_t from) const;
  // An edge is known a little after the sound crosses zero: a bit's time later, all are.
  void Heard() override { Decode(static_cast<double>(position_) - nominalBit_); }
  // Decides every byte that the edges heard before `horizon` (in samples) settle.
  void Decode(double horizon);
  // Where the next start bit begins, once the edges before `horizon` tell and its frame is all
  // heard.
  std::optional<double> FindStart(double horizon);
  bool FrameHeard(double start, double horizon) const;
  // Outside a block, edge number `k` or the first after it that may start a start bit: the edges
  // passed over have the tone of a 1 bit after them, as between blocks.
  std::size_t PastTone(std::size_t k, double window, double horizon) const;
  void TakeFrame(double start);
  // The periods in `length` samples from edge number `edge`; `end`, the last edge within the
  // window, is walked to from where it was (not past it).
  double PeriodsFromEdge(std::size_t edge, double length, std::size_t& end) const;
  double PhaseAt(double time) const;
  // The phase at `time`, edge number `k` being the last at or before it.
  double PhaseAfter(std::size_t k, double time) const;
  // The phases at the ends of the bits of a frame from `start`, bit by bit: twelve of them.
  void FramePhases(double start, double bit, double* phases) const;
  // The last edge at or before `time`, which is not before the first.
  std::size_t EdgeAtOrBefore(double time) const;
  // The first edge from number `from` on that is not before `time` (the number past the last if none).
  std::size_t FirstEdgeFrom(std::size_t from, double time) const;
  // True when no edge came in the lost-sound time before `time`.
  bool SoundLostBefore(double time) const;
  void DropOldEdges();

  const double nominalBit_;
  const double glitch_;             // two edges closer than this are noise, not the tone
  const double longestHalfPeriod_;  // two edges further apart have lost sound between them
  double bitLength_;                // follows the speed of the tape
  std::vector<double> times_;       // the edges heard, in samples, oldest first
  std::size_t scan_ = 0;            // the first edge not yet tried as a start bit
  mutable std::size_t cursor_ = 0;  // the edge last looked for
  double searchFrom_ = 0;           // outside a block, start bits are looked for from here
  double expected_ = 0;             // inside a block, where the next start bit is due
  bool startHeard_ = false;         // the start bit found is in the sound, not only due
  std::size_t unheardBytes_ = 0;    // the bytes read since the last start bit heard
  std::uint8_t recent_[2] = {};     // the last two framed bytes outside a block...
  double recentStart_[2] = {};      // ... and where they started
  int recentCount_ = 0;
};

}  // namespace sound
