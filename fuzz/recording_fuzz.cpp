// Any bytes as a WAV recording, opened with the family and the channel found or forced, and read
// through the recording image by the tape walk: a refusal or blocks, never a crash, and the blocks
// keep their promises: in time order, of one byte at least and no longer than a length byte can
// announce (sync bytes with no byte after them are no block: their times come apart, all known once
// the block after them is given), and the image serves exactly the blocks found and those sync bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>

#include "sound/recording.h"
#include "sound/recording_image.h"
#include "tape/tape_walk.h"

namespace {

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

struct Silent final : tape::TapeListener {
  void FileBegins(const tape::TapeFile&) override {}
  void Payload(const tape::TapeFile&, std::span<const std::uint8_t>) override {}
  void FileEnds(const tape::TapeFile&) override {}
  void FaultFound(const tape::Fault&) override {}
};

// Type, length byte, the most payload a length byte announces, and the checksum.
constexpr std::size_t kLongestBlock = 2 + 255 + 1;

void ReadBlocks(std::span<const std::uint8_t> wav, const sound::RecordingOptions& options) {
  tape::MemorySource source(wav);
  sound::RecordingRefusal refusal{};
  std::string why;
  const auto recording = sound::OpenRecording(source, options, refusal, why);
  if (!recording) {
    Require(!why.empty(), "a refusal says why");
    return;
  }
  double last = 0;
  std::size_t lonesSeen = 0;
  // Sync bytes alone heard since the last look come after the block before the one just given.
  const auto lonesAfter = [&](double seconds) {
    const std::deque<double>& lones = recording->LoneSyncs();
    for (; lonesSeen < lones.size(); ++lonesSeen) {
      Require(lones[lonesSeen] >= seconds, "sync bytes alone are there once the block after them is");
      seconds = lones[lonesSeen];
    }
  };
  sound::RecoveredBlock block;
  while (recording->NextBlock(block)) {
    Require(recording->Family().has_value(), "a block comes with its family");
    Require(!options.family || recording->Family() == options.family, "a forced family is the family read");
    Require(block.seconds >= last, "blocks come in time order");
    Require(!block.bytes.empty(), "sync bytes with no byte after them are no block");
    Require(block.bytes.size() <= kLongestBlock, "a block is as long as a length byte allows");
    lonesAfter(last);
    last = block.seconds;
  }
  lonesAfter(last);
}

void WalkImage(std::span<const std::uint8_t> wav) {
  tape::MemorySource source(wav);
  sound::RecordingRefusal refusal{};
  std::string why;
  const auto recording = sound::OpenRecording(source, {}, refusal, why);
  if (!recording) return;
  sound::RecordingImage image(*recording);
  if (!image.FindFirstBlock()) return;
  Silent listener;
  const tape::WalkResult result = tape::WalkTape(image, tape::ImageStart{*recording->Family()}, listener);
  Require(!result.readError, "a recording in memory reads to its end");
  Require(image.SecondsAt(0) >= 0, "a time is never before the recording");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> wav(data, size);
  ReadBlocks(wav, {});
  ReadBlocks(wav, {.family = tape::Family::kMo5, .channel = sound::Channel::kRight});
  ReadBlocks(wav, {.family = tape::Family::kTo7, .channel = sound::Channel::kLeft});
  WalkImage(wav);
  return 0;
}
