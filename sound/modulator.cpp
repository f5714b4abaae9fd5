#include "sound/modulator.h"

#include <algorithm>
#include <cstring>

#include "tape/tape_blocks.h"

namespace sound {
namespace {

// The two levels at three quarters of full scale, and silence, as each sample size stores them.
struct Samples {
  std::uint16_t high, low, silence;
};
constexpr Samples k16BitSamples = {0x6000, 0xA000, 0x0000};  // +24576, -24576, 0
constexpr Samples k8BitSamples = {224, 32, 128};

// The length of a wave without its samples: only its ticks are counted.
class TickCounter {
 public:
  explicit TickCounter(const Modulation& modulation) : bitTicks_(modulation.BitTicks()) {}
  void Bit(bool) { ticks_ += bitTicks_; }
  std::uint64_t Ticks() const { return ticks_; }

 private:
  std::uint32_t bitTicks_;
  std::uint64_t ticks_ = 0;
};

// Samples a square wave whose edges fall on ticks. The time from the start of the wave is kept as
// whole samples and a remainder in ticks-per-second parts of a sample, so that each edge lands on
// the first sample at or after its exact time: no rounding carries over from one edge to the next,
// and the wave does not drift however long the tape.
class SquareWave {
 public:
  SquareWave(const Modulation& modulation, SampleFormat format, SampleSink& sink)
      : modulation_(modulation),
        zeroStep_(StepOf(modulation.zero.ticks, format.sampleRate)),
        oneStep_(StepOf(modulation.one.ticks, format.sampleRate)),
        samples_(format.bitsPerSample == 8 ? k8BitSamples : k16BitSamples),
        sampleBytes_(format.bitsPerSample / 8),
        sink_(sink),
        buffer_(kBufferBytes) {}

  void Bit(bool one) {
    const BitShape& shape = one ? modulation_.one : modulation_.zero;
    const Step& step = one ? oneStep_ : zeroStep_;
    for (std::uint8_t i = 0; i < shape.halfPeriods; ++i) HalfPeriod(step);
  }

  void Silence(std::uint64_t count) { Put(count, samples_.silence); }

  // Writes what the buffer still holds; false when any write failed.
  bool Flush() {
    if (!failed_ && used_ > 0) failed_ = !sink_.Write(buffer_.data(), used_);
    used_ = 0;
    return !failed_;
  }

 private:
  static constexpr std::size_t kBufferBytes = std::size_t{1} << 17;

  struct Step {
    std::uint64_t whole;
    std::uint64_t rest;  // in ticks-per-second parts of a sample
  };

  Step StepOf(std::uint32_t ticks, std::uint32_t sampleRate) const {
    const std::uint64_t parts = std::uint64_t{ticks} * sampleRate;
    return {parts / modulation_.ticksPerSecond, parts % modulation_.ticksPerSecond};
  }

  void HalfPeriod(const Step& step) {
    whole_ += step.whole;
    rest_ += step.rest;
    if (rest_ >= modulation_.ticksPerSecond) {
      rest_ -= modulation_.ticksPerSecond;
      ++whole_;
    }
    const std::uint64_t edge = whole_ + (rest_ != 0 ? 1 : 0);
    Put(edge - waveSamples_, high_ ? samples_.high : samples_.low);
    waveSamples_ = edge;
    high_ = !high_;
  }

  void Put(std::uint64_t count, std::uint16_t sample) {
    while (count > 0) {
      if (used_ + sampleBytes_ > buffer_.size()) Flush();
      const std::size_t room = (buffer_.size() - used_) / sampleBytes_;
      const std::size_t now = count < room ? static_cast<std::size_t>(count) : room;
      std::uint8_t* at = buffer_.data() + used_;
      if (sampleBytes_ == 1) {
        std::memset(at, sample, now);
      } else {
        const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(sample), static_cast<std::uint8_t>(sample >> 8)};
        for (std::size_t i = 0; i < now; ++i) std::memcpy(at + 2 * i, bytes, 2);
      }
      used_ += now * sampleBytes_;
      count -= now;
    }
  }

  const Modulation& modulation_;
  const Step zeroStep_;
  const Step oneStep_;
  const Samples samples_;
  const std::size_t sampleBytes_;
  SampleSink& sink_;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
  std::uint64_t whole_ = 0;
  std::uint64_t rest_ = 0;
  std::uint64_t waveSamples_ = 0;  // written since the wave began
  bool high_ = true;
};

template <typename Wave>
void PlayRun(Wave& wave, bool bit, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) wave.Bit(bit);
}

template <typename Wave>
void PlayByte(const Modulation& modulation, Wave& wave, std::uint8_t byte) {
  if (modulation.framed) {
    wave.Bit(false);
    for (int bit = 0; bit < 8; ++bit) wave.Bit(((byte >> bit) & 1) != 0);
    wave.Bit(true);
    wave.Bit(true);
  } else {
    for (int bit = 7; bit >= 0; --bit) wave.Bit(((byte >> bit) & 1) != 0);
  }
}

}  // namespace

TapeSound::TapeSound(tape::Family family, SampleFormat format, std::uint32_t gapMilliseconds)
    : modulation_(ModulationOf(family)),
      layout_(tape::LayoutOf(family)),
      format_(format),
      // The gap in whole bits, rounded to the nearest.
      gapBits_(static_cast<std::uint32_t>(
          (std::uint64_t{gapMilliseconds} * modulation_.ticksPerSecond + modulation_.BitTicks() * 500) /
          (modulation_.BitTicks() * 1000))) {}

std::size_t TapeSound::LeaderAfterCut(std::span<const std::uint8_t> next) const {
  const std::size_t begin = pieces_.size() > 1 ? pieces_[pieces_.size() - 2].end : 0;
  return tape::LeaderAfterCut(layout_, std::span(bytes_).subspan(begin, pieces_.back().end - begin), next);
}

void TapeSound::AddBlock(std::span<const std::uint8_t> afterSync, bool cut) {
  // Type, length byte, then the payload: a header names the file's mode.
  constexpr std::size_t kModeAt = 2 + tape::kModeOffset;
  const auto type = static_cast<tape::BlockType>(afterSync.empty() ? 0x01 : afterSync[0]);
  if (type == tape::BlockType::kHeader) {
    inTextFile_ = afterSync.size() <= kModeAt || afterSync[kModeAt] == static_cast<std::uint8_t>(tape::Mode::kText);
  }
  Piece piece{.end = 0, .before = 0, .after = 0, .leader = layout_.leaderLength, .cut = cut};
  if (type == tape::BlockType::kData) {
    piece.before = inTextFile_ ? gapBits_ : modulation_.runBeforeData;
  } else {
    piece.before = modulation_.runAroundOuterBlock[0];
    piece.after = modulation_.runAroundOuterBlock[1];
  }
  if (type == tape::BlockType::kEnd) inTextFile_ = false;
  if (!pieces_.empty() && pieces_.back().cut) piece.leader = LeaderAfterCut(afterSync);
  // No run among the bytes that a cut block announces: they follow one another as in the image.
  if (windowLeft_ > 0) piece.before = 0;
  windowLeft_ -= std::min<std::uint64_t>(windowLeft_, piece.leader + 2 + afterSync.size());
  if (cut) {
    const std::size_t announced = tape::ReadLength(layout_, afterSync);
    windowLeft_ = std::max<std::uint64_t>(windowLeft_, announced - std::min(announced, afterSync.size()));
  }
  if (windowLeft_ > 0) piece.after = 0;
  bytes_.insert(bytes_.end(), afterSync.begin(), afterSync.end());
  piece.end = bytes_.size();
  pieces_.push_back(piece);
}

void TapeSound::AddUnframed(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  if (pieces_.empty()) {
    pieces_.push_back({.end = 0, .before = 0, .after = 0, .leader = 0, .cut = false});
  }
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  pieces_.back().end = bytes_.size();
  windowLeft_ -= std::min<std::uint64_t>(windowLeft_, bytes.size());
}

template <typename Wave>
void TapeSound::Play(Wave& wave) const {
  const auto leaderAndSync = [&](std::size_t leader) {
    for (std::size_t n = 0; n < leader; ++n) PlayByte(modulation_, wave, layout_.fillerByte);
    for (const std::uint8_t byte : layout_.sync) PlayByte(modulation_, wave, byte);
  };
  std::size_t begin = 0;
  for (const Piece& piece : pieces_) {
    PlayRun(wave, modulation_.runBit, piece.before);
    if (piece.leader > 0) leaderAndSync(piece.leader);
    for (std::size_t at = begin; at < piece.end; ++at) PlayByte(modulation_, wave, bytes_[at]);
    PlayRun(wave, modulation_.runBit, piece.after);
    begin = piece.end;
  }
  // Where the tape's last block ends, when the image cuts it: a leader that no block follows. A
  // framed line then idles in its run, which holds no byte (the start bit of a byte is the other
  // bit); an unframed one, whose run reads as bytes, falls silent at once.
  if (!pieces_.empty() && pieces_.back().cut) {
    leaderAndSync(LeaderAfterCut({}));
    if (modulation_.framed) PlayRun(wave, modulation_.runBit, modulation_.runAroundOuterBlock[1]);
  }
}

std::uint64_t TapeSound::SampleCount() const {
  TickCounter counter(modulation_);
  Play(counter);
  // The wave ends on the first sample at or after its last edge.
  const std::uint64_t parts = counter.Ticks() * format_.sampleRate;
  const std::uint64_t waveSamples = (parts + modulation_.ticksPerSecond - 1) / modulation_.ticksPerSecond;
  return 2 * std::uint64_t{format_.sampleRate} + waveSamples;
}

bool TapeSound::Write(SampleSink& sink) const {
  SquareWave wave(modulation_, format_, sink);
  wave.Silence(format_.sampleRate);
  Play(wave);
  wave.Silence(format_.sampleRate);
  return wave.Flush();
}

}  // namespace sound
