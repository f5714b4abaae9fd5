#include "sound/to7_demodulator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sound {
namespace {

constexpr double kBitsPerSecond = 900;
constexpr int kFrameBits = 11;
// Periods in a bit's time: 5 for a 0, 7 for a 1.
constexpr double kZeroPeriods = 5, kOnePeriods = 7;
constexpr double kOneAbove = 6;
// Three quarters of a bit's time from an edge, with fewer periods than this (3.75 for a 0, 5.25
// for a 1), may start a start bit: a window shorter than a bit finds it with the clock still off...
constexpr double kStartWindow = 0.75;
constexpr double kStartBelow = 4.35;
constexpr std::size_t kStartShortcutEdges = 9;
static_assert(0.5 * kStartShortcutEdges >= kStartBelow);
// ... and of the next few edges, the first within this of the fewest periods starts it.
constexpr double kStartMargin = 0.07;
constexpr std::size_t kStartChoices = 5;
// Inside a block, how far from where it is due a start bit is looked for, in bit lengths.
constexpr double kEarliestStart = 0.35, kLatestStart = 0.5;
// How fast the bit length follows the speed inside a block, and how far it may go from 900 bit/s.
constexpr double kBlockFollowing = 0.1;
constexpr double kSlowest = 1.15, kFastest = 0.85;
// The band of the sound: its tones, a little off with the speed of the tape.
constexpr EdgeSettings kTo7Edges = {
    .workingRate = 22050, .highPassHz = 2500, .lowPassHz = 10000, .levelSeconds = 0.01, .threshold = 0.3};
constexpr std::uint8_t kFiller = 0xFF;
// Edges closer than this part of the 6300 Hz tone's half period are a dip of noise across zero.
constexpr double kGlitch = 0.35;
constexpr double kHalfPeriodsPerSecond = 2 * 6300;
constexpr double kNever = std::numeric_limits<double>::max();
// Edges further apart than this part of a bit have lost sound between them: the phase stands still
// there, and is known without waiting for the edge that ends the gap.
constexpr double kLongestHalfPeriod = 0.5;
// Edges already tried past which the oldest are dropped.
constexpr std::size_t kKeptEdges = 4096;

}  // namespace

To7Demodulator::To7Demodulator(double rate)
    : Demodulator(tape::kTo7Layout, rate, kTo7Edges),
      nominalBit_(rate / kBitsPerSecond),
      glitch_(kGlitch * rate / kHalfPeriodsPerSecond),
      longestHalfPeriod_(kLongestHalfPeriod * nominalBit_),
      bitLength_(nominalBit_) {
  times_.reserve(2 * kKeptEdges);
}

void To7Demodulator::TakeEdges(std::span<const double> times) {
  // The tone's edges go in whole runs; only the second edge of a glitch is taken on its own.
  std::size_t from = 0;
  while (from < times.size()) {
    const bool glitch = !times_.empty() && times[from] - times_.back() < glitch_;
    const std::size_t to = glitch ? from : NextGlitch(times, from + 1);
    times_.insert(times_.end(), times.begin() + static_cast<std::ptrdiff_t>(from),
                  times.begin() + static_cast<std::ptrdiff_t>(to));
    if (to < times.size()) TakeEdge(times[to]);
    from = to + 1;
  }
}

std::size_t To7Demodulator::NextGlitch(std::span<const double> times, std::size_t from) const {
  // Eight edges at a time, by the least of their steps: glitches are few.
  constexpr std::size_t kGroup = 8;
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128d glitch = _mm_set1_pd(glitch_);
  for (; i + kGroup <= times.size(); i += kGroup) {
    const double* t = times.data() + i;
    __m128d least = _mm_sub_pd(_mm_loadu_pd(t), _mm_loadu_pd(t - 1));
    for (std::size_t j = 2; j < kGroup; j += 2) {
      least = _mm_min_pd(least, _mm_sub_pd(_mm_loadu_pd(t + j), _mm_loadu_pd(t + j - 1)));
    }
    if (_mm_movemask_pd(_mm_cmplt_pd(least, glitch)) != 0) break;
  }
#else
  for (; i + kGroup <= times.size(); i += kGroup) {
    double least = kNever;
    for (std::size_t j = 0; j < kGroup; ++j) least = std::min(least, times[i + j] - times[i + j - 1]);
    if (least < glitch_) break;
  }
#endif
  while (i < times.size() && !(times[i] - times[i - 1] < glitch_)) ++i;
  return i;
}

void To7Demodulator::TakeEdge(double time) {
  if (!times_.empty() && time - times_.back() < glitch_ && times_.size() > scan_ + 1) {
    times_.pop_back();  // the edge before and this one
    return;
  }
  times_.push_back(time);
}

void To7Demodulator::Finish() {
  Decode(kNever);
  CutBlock(unheardBytes_);
}

double To7Demodulator::PhaseAt(double time) const {
  // Each edge is half a period on from the one before; between two, the phase goes on evenly.
  if (times_.empty() || time < times_.front()) return 0;
  return PhaseAfter(EdgeAtOrBefore(time), time);
}

double To7Demodulator::PhaseAfter(std::size_t k, double time) const {
  if (k + 1 == times_.size() || times_[k + 1] - times_[k] > longestHalfPeriod_) return 0.5 * static_cast<double>(k);
  return 0.5 * (static_cast<double>(k) + (time - times_[k]) / (times_[k + 1] - times_[k]));
}

void To7Demodulator::FramePhases(double start, double bit, double* phases) const {
  // One pass over the frame's edges: from one bit's end to the next, a dozen edges on.
  if (times_.empty() || start < times_.front()) {
    for (int i = 0; i <= kFrameBits; ++i) phases[i] = PhaseAt(start + i * bit);
    return;
  }
  // A bit holds ten edges of its tone at least, unless noise took some: eight are passed at once.
  const double* times = times_.data();
  const std::size_t size = times_.size();
  std::size_t k = EdgeAtOrBefore(start);
  for (int i = 0; i <= kFrameBits; ++i) {
    const double time = start + i * bit;
    if (k + 16 < size && times[k + 8] <= time) {
      k += 8;
      std::size_t more = 0;
      for (std::size_t j = 1; j <= 8; ++j) more += times[k + j] <= time;
      k += more;
    }
    while (k + 1 < size && times[k + 1] <= time) ++k;
    phases[i] = PhaseAfter(k, time);
  }
  cursor_ = k;
}

std::size_t To7Demodulator::EdgeAtOrBefore(double time) const {
  // The times asked for mostly move on a little from the last: the edge is looked for from the one
  // found then, forward an edge or two, then eight edges at a time, counted without a branch each;
  // back, in steps that double, then halving.
  const std::size_t size = times_.size();
  std::size_t k = std::min(cursor_, size - 1);
  if (times_[k] <= time) {
    for (int step = 0; step < 2 && k + 1 < size && times_[k + 1] <= time; ++step) ++k;
    constexpr std::size_t kBlock = 8;
    for (std::size_t n = kBlock; n == kBlock && k + kBlock < size && times_[k + 1] <= time; k += n) {
      n = 0;
      for (std::size_t j = 1; j <= kBlock; ++j) n += times_[k + j] <= time;
    }
    while (k + 1 < size && times_[k + 1] <= time) ++k;
  } else {
    std::size_t step = 1;
    while (step <= k && times_[k - step] > time) {
      k -= step;
      step *= 2;
    }
    const auto low = times_.begin() + static_cast<std::ptrdiff_t>(step <= k ? k - step : 0);
    k = static_cast<std::size_t>(std::upper_bound(low, times_.begin() + static_cast<std::ptrdiff_t>(k), time) -
                                 times_.begin()) - 1;
  }
  cursor_ = k;
  return k;
}

std::size_t To7Demodulator::FirstEdgeFrom(std::size_t from, double time) const {
  // Looked for from the edge last looked for, as the phase is: it is mostly a few edges away.
  if (times_.empty() || time <= times_.front()) return from;
  std::size_t k = EdgeAtOrBefore(time);
  while (times_[k] == time) --k;
  return std::max(from, k + 1);
}

bool To7Demodulator::SoundLostBefore(double time) const {
  if (times_.empty() || time < times_.front()) return false;
  return time - times_[EdgeAtOrBefore(time)] > kLostSignalSeconds * rate_;
}

double To7Demodulator::PeriodsFromEdge(std::size_t edge, double length, std::size_t& end) const {
  // The windows tried move on edge by edge: the last edge within each is walked to from that of the
  // one before.
  const double time = times_[edge] + length;
  end = std::max(end, edge);
  while (end + 1 < times_.size() && times_[end + 1] <= time) ++end;
  return PhaseAfter(end, time) - 0.5 * static_cast<double>(edge);
}

void To7Demodulator::Decode(double horizon) {
  while (true) {
    // The sound is lost where a start bit is due with no edge for a while before it; told once all
    // the edges before it are heard, by those alone, however far the sound fed reaches past it.
    if (InBlock() && expected_ <= horizon && SoundLostBefore(expected_)) {
      CutBlock(unheardBytes_);
      searchFrom_ = expected_;
    }
    const std::optional<double> start = FindStart(horizon);
    if (!start) break;
    TakeFrame(*start);
  }
  DropOldEdges();
}

bool To7Demodulator::FrameHeard(double start, double horizon) const {
  return start + kFrameBits * bitLength_ <= horizon;
}

std::size_t To7Demodulator::PastTone(std::size_t k, double window, double horizon) const {
  // Eight edges at a time, while each has nine edges within the window after it and all the edges
  // after them are heard.
  constexpr std::size_t kGroup = 8;
  const std::size_t size = times_.size();
  while (k + kGroup + kStartShortcutEdges < size && times_[k + kGroup - 1 + kStartChoices - 1] + bitLength_ <= horizon) {
    std::size_t tone = 0;
    for (std::size_t i = 0; i < kGroup; ++i) tone += times_[k + i + kStartShortcutEdges] <= times_[k + i] + window;
    if (tone < kGroup) break;
    k += kGroup;
  }
  return k;
}

std::optional<double> To7Demodulator::FindStart(double horizon) {
  const double bit = bitLength_;
  const double earliest = InBlock() ? expected_ - kEarliestStart * bit : searchFrom_;
  const double latest = InBlock() ? expected_ + kLatestStart * bit : kNever;
  const double window = kStartWindow * bit;
  scan_ = FirstEdgeFrom(scan_, earliest);
  std::size_t end = scan_;  // the last edge within the window last tried
  for (std::size_t k = scan_; k < times_.size() && times_[k] <= latest; ++k) {
    if (!InBlock()) {
      k = PastTone(k, window, horizon);
      if (k == times_.size()) break;
    }
    const std::size_t last = std::min(times_.size(), k + kStartChoices) - 1;
    if (times_[last] + bit > horizon) {
      scan_ = k;
      return std::nullopt;  // the edges after it are not all heard yet
    }
    // Nine edges within the window are four and a half periods at least: no start bit, and no
    // need to count the fraction.
    if (k + kStartShortcutEdges < times_.size() && times_[k + kStartShortcutEdges] <= times_[k] + window) continue;
    const double periods0 = PeriodsFromEdge(k, window, end);
    if (periods0 >= kStartBelow) continue;
    // The bit's time from a little before the start bit has a little more than 5 periods: the
    // start bit begins at the first of the next edges that comes nearest 5.
    double periods[kStartChoices] = {periods0};
    double fewest = periods0;
    std::size_t choices = 1;
    for (std::size_t j = k + 1; j <= last && times_[j] <= latest; ++j, ++choices) {
      periods[choices] = PeriodsFromEdge(j, window, end);
      fewest = std::min(fewest, periods[choices]);
    }
    std::size_t chosen = 0;
    while (periods[chosen] > fewest + kStartMargin) ++chosen;
    if (!FrameHeard(times_[k + chosen], horizon)) {
      scan_ = k;  // the same choice is made again from here
      return std::nullopt;
    }
    scan_ = k + chosen + 1;
    cursor_ = k + chosen;  // the frame's phases are counted from its start on
    startHeard_ = true;
    return times_[k + chosen];
  }
  scan_ = FirstEdgeFrom(scan_, latest);
  // Inside a block the bytes follow one another: with no start bit heard where one is due, the
  // clock goes on alone, over sound that has been lost.
  if (InBlock() && latest + bit <= horizon && FrameHeard(expected_, horizon)) {
    startHeard_ = false;
    return expected_;
  }
  return std::nullopt;
}

void To7Demodulator::TakeFrame(double start) {
  const double bit = bitLength_;
  double phases[kFrameBits + 1];
  FramePhases(start, bit, phases);
  int bits[kFrameBits];
  for (int i = 0; i < kFrameBits; ++i) bits[i] = phases[i + 1] - phases[i] >= kOneAbove;
  const double heard = phases[kFrameBits] - phases[0];
  // The start bit is the one found; a bit's time from it may reach into the next bit while the
  // clock is still off.
  bits[0] = 0;
  const bool framed = bits[9] == 1 && bits[10] == 1;
  std::uint8_t byte = 0;
  int ones = 0;
  for (int i = 0; i < kFrameBits; ++i) ones += bits[i];
  for (int i = 0; i < 8; ++i) byte = static_cast<std::uint8_t>(byte | bits[1 + i] << i);

  // The periods a frame's time holds against those its bits should have tell the speed: taken
  // at once outside a block, where a leader sets the clock (even from a frame that the clock
  // still off has misread), and followed slowly inside one.
  const bool wasInBlock = InBlock();
  if ((framed || !wasInBlock) && heard > 0) {
    const double expected = kOnePeriods * ones + kZeroPeriods * (kFrameBits - ones);
    const double measured = bit * expected / heard;
    bitLength_ += (wasInBlock ? kBlockFollowing : 1.0) * (measured - bitLength_);
    bitLength_ = std::clamp(bitLength_, kFastest * nominalBit_, kSlowest * nominalBit_);
  }

  if (wasInBlock) {
    if (!startHeard_ && BlockBytes() == 0) {
      // No start bit where the first byte after the sync bytes is due: a leader that no block
      // follows (one ends a block that the image cuts), and nothing to bridge.
      CutBlock();
      searchFrom_ = start;
      return;
    }
    unheardBytes_ = startHeard_ ? 0 : unheardBytes_ + 1;
    if (TakeByte(byte, start)) {
      expected_ = start + kFrameBits * bit;
    } else {
      searchFrom_ = start + (kFrameBits - 0.5) * bit;
    }
    return;
  }
  if (!framed) {
    recentCount_ = 0;
    searchFrom_ = start + 0.5 * bit;
    return;
  }
  searchFrom_ = start + (kFrameBits - 0.5) * bit;
  const tape::Layout& layout = layout_;
  if (recentCount_ == 2 && recent_[0] == kFiller && recent_[1] == layout.sync[0] && byte == layout.sync[1]) {
    BeginBlock(recentStart_[1]);
    expected_ = start + kFrameBits * bit;
    recentCount_ = 0;
    return;
  }
  if (recentCount_ == 2) {
    recent_[0] = recent_[1];
    recentStart_[0] = recentStart_[1];
    recentCount_ = 1;
  }
  recent_[recentCount_] = byte;
  recentStart_[recentCount_++] = start;
}

void To7Demodulator::DropOldEdges() {
  // Keep the edges a few bits before the first still to be tried: the phase is counted from them.
  constexpr std::size_t kKept = 64;
  if (scan_ < kKeptEdges) return;
  const std::size_t drop = scan_ - kKept;
  times_.erase(times_.begin(), times_.begin() + static_cast<std::ptrdiff_t>(drop));
  scan_ -= drop;
  cursor_ = 0;
}

}  // namespace sound
