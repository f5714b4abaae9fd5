#include "sound/recording.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "sound/mo5_demodulator.h"
#include "sound/to7_demodulator.h"
#include "sound/wav_reader.h"

namespace sound {
namespace {

// Frames asked for at a time: fewer calls, each feeding more sound at once (the blocks found do not
// depend on it).
constexpr std::size_t kFramesPerRead = std::size_t{1} << 15;
// A sample this far from the one before is sound, not silence.
constexpr float kSoundStep = 1e-3f;
// The stronger channel is the one with more of its level in this much of the first sound.
constexpr double kChannelProbeSeconds = 1.5;
// The TO7's 6300 Hz needs at least this rate.
constexpr std::uint32_t kLowestTo7Rate = 22050;
// While the family is not known, each demodulator keeps at most this many blocks that do not hold,
// and as many sync bytes with no block after them: a tape of blocks that a loader of its own reads
// may hold none that the ROM's checks accept, and noise before a tape takes no more than about a
// megabyte.
constexpr std::size_t kMostUnsureBlocks = 4096;

class SoundRecording final : public Recording {
 public:
  SoundRecording(tape::ByteSource& source, const RecordingOptions& options) : wav_(source), options_(options) {}

  bool Open(RecordingRefusal& refusal, std::string& why) {
    if (!wav_.ReadHeader(refusal, why)) return false;
    const WavFormat& format = wav_.Format();
    const bool to7Possible = format.sampleRate >= kLowestTo7Rate;
    if (options_.family == tape::Family::kTo7 && !to7Possible) {
      refusal = RecordingRefusal::kRefusedRate;
      why = "a WAV file at " + std::to_string(format.sampleRate) + " Hz: a TO7 tape needs at least 22050 Hz";
      return false;
    }
    const double rate = format.sampleRate;
    if (options_.family != tape::Family::kTo7) demodulators_.push_back(std::make_unique<Mo5Demodulator>(rate));
    if (options_.family != tape::Family::kMo5 && to7Possible) {
      demodulators_.push_back(std::make_unique<To7Demodulator>(rate));
    }
    if (demodulators_.size() == 1) chosen_ = demodulators_.front().get();
    if (!wav_.ReadsMono16()) frames_.resize(kFramesPerRead * format.channels);
    if (format.channels == 1) channel_ = 0;
    if (options_.channel) channel_ = *options_.channel == Channel::kLeft ? 0 : 1;
    return true;
  }

  const WavFormat& Format() const override { return wav_.Format(); }
  std::optional<tape::Family> Family() const override {
    if (chosen_ == nullptr) return std::nullopt;
    return chosen_->Layout().family;
  }
  bool ReadFailed() const override { return wav_.ReadFailed(); }
  std::deque<double>& LoneSyncs() override { return chosen_ != nullptr ? chosen_->LoneSyncs() : noLoneSyncs_; }

  bool NextBlock(RecoveredBlock& block) override {
    while (true) {
      if (chosen_ == nullptr) ChooseFamily();
      if (chosen_ != nullptr && !chosen_->Blocks().empty()) {
        block = std::move(chosen_->Blocks().front());
        chosen_->Blocks().pop_front();
        return true;
      }
      if (ended_) return false;
      ReadOn();
    }
  }

 private:
  // The family is the one whose demodulator first finds a block that holds; at the end of the
  // sound without one, the one that found any block first.
  void ChooseFamily() {
    Demodulator* first = nullptr;
    double firstSeconds = 0;
    for (std::size_t d = 0; d < demodulators_.size(); ++d) {
      Demodulator& demodulator = *demodulators_[d];
      auto& blocks = demodulator.Blocks();
      // The front blocks looked at before are known not to hold: each block is summed once.
      std::size_t& unsure = unsureBlocks_[d];
      for (; blocks.size() > kMostUnsureBlocks; blocks.pop_front()) unsure -= unsure > 0 ? 1 : 0;
      for (auto& lone = demodulator.LoneSyncs(); lone.size() > kMostUnsureBlocks;) lone.pop_front();
      for (std::size_t i = ended_ ? 0 : unsure; i < blocks.size(); ++i) {
        if (!ended_ && !IsSoundBlock(demodulator.Layout(), blocks[i])) {
          unsure = i + 1;
          continue;
        }
        if (first == nullptr || blocks[i].seconds < firstSeconds) {
          first = &demodulator;
          firstSeconds = blocks[i].seconds;
        }
        break;
      }
    }
    chosen_ = first;
    if (chosen_ == nullptr) return;
    std::erase_if(demodulators_, [&](const auto& demodulator) { return demodulator.get() != chosen_; });
  }

  void ReadOn() {
    if (wav_.ReadsMono16()) {
      // The most common recording goes to the demodulators as stored, with no floats between.
      const std::span<const std::int16_t> samples = wav_.ReadMono16(kFramesPerRead);
      if (samples.empty()) return End();
      for (const auto& demodulator : demodulators_) demodulator->Feed(samples);
      return;
    }
    const std::size_t channels = wav_.Format().channels;
    const std::size_t frames = wav_.ReadFrames(frames_.data(), kFramesPerRead);
    if (frames == 0) return End();
    if (channel_ >= 0) return Decode(frames_.data(), frames, channels);
    // The channel is not chosen yet: silence before the first sound is passed over, and the first
    // sound kept until there is enough of it to compare the channels.
    std::size_t from = 0;
    if (probe_.empty()) {
      while (from < frames && !IsSound(from)) ++from;
      for (const auto& demodulator : demodulators_) demodulator->Skip(from);
      if (from == frames) {
        lastFrame_[0] = frames_[(frames - 1) * channels];
        lastFrame_[1] = frames_[(frames - 1) * channels + 1];
        return;
      }
    }
    probe_.insert(probe_.end(), frames_.begin() + static_cast<std::ptrdiff_t>(from * channels),
                  frames_.begin() + static_cast<std::ptrdiff_t>(frames * channels));
    if (probe_.size() / channels >= kChannelProbeSeconds * wav_.Format().sampleRate) DecideChannel();
  }

  void End() {
    if (channel_ < 0) DecideChannel();  // a recording shorter than the probe
    for (const auto& demodulator : demodulators_) demodulator->Finish();
    ended_ = true;
  }

  bool IsSound(std::size_t frame) {
    const float* f = frames_.data() + 2 * frame;
    const bool sound = std::abs(f[0] - lastFrame_[0]) > kSoundStep || std::abs(f[1] - lastFrame_[1]) > kSoundStep;
    lastFrame_[0] = f[0];
    lastFrame_[1] = f[1];
    return sound;
  }

  // The channel whose level varies more over the first sound carries the tape.
  void DecideChannel() {
    double sum[2] = {}, squares[2] = {};
    for (std::size_t i = 0; i < probe_.size(); ++i) {
      sum[i % 2] += probe_[i];
      squares[i % 2] += static_cast<double>(probe_[i]) * probe_[i];
    }
    const double n = static_cast<double>(std::max<std::size_t>(1, probe_.size() / 2));
    const double left = squares[0] / n - (sum[0] / n) * (sum[0] / n);
    const double right = squares[1] / n - (sum[1] / n) * (sum[1] / n);
    channel_ = right > left ? 1 : 0;
    std::vector<float> probe = std::move(probe_);
    Decode(probe.data(), probe.size() / 2, 2);
  }

  void Decode(const float* frames, std::size_t count, std::size_t channels) {
    const float* samples = frames;
    if (channels > 1) {
      mono_.resize(count);
      for (std::size_t i = 0; i < count; ++i) mono_[i] = frames[i * channels + static_cast<std::size_t>(channel_)];
      samples = mono_.data();
    }
    for (const auto& demodulator : demodulators_) demodulator->Feed(std::span(samples, count));
  }

  WavReader wav_;
  RecordingOptions options_;
  std::vector<std::unique_ptr<Demodulator>> demodulators_;
  // While the family is not known: how many of each demodulator's first blocks do not hold.
  std::size_t unsureBlocks_[2] = {};
  Demodulator* chosen_ = nullptr;
  std::deque<double> noLoneSyncs_;  // while no family is chosen
  std::vector<float> frames_;
  std::vector<float> mono_;
  std::vector<float> probe_;  // the first sound of a stereo recording, both channels
  float lastFrame_[2] = {};
  int channel_ = -1;          // chosen; -1 while the first sound is being heard
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<Recording> OpenRecording(tape::ByteSource& source, const RecordingOptions& options,
                                         RecordingRefusal& refusal, std::string& why) {
  auto recording = std::make_unique<SoundRecording>(source, options);
  if (!recording->Open(refusal, why)) return nullptr;
  return recording;
}

}  // namespace sound
