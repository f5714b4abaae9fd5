#pragma once

// Reads a WAV recording of a Thomson cassette and recovers the blocks it holds, as the machine's
// own tape routine would: the sound is followed with an adaptive clock, so that a tape played a
// little fast or slow, noisy, band-limited or with rounded edges still gives its bytes.
//
// The recording is read as a stream: memory stays small whatever its length.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tape/k7_layout.h"
#include "tape/tape_walk.h"

namespace sound {

/// Which channel of a stereo recording carries the tape.
enum class Channel { kLeft, kRight };

struct RecordingOptions {
  std::optional<tape::Family> family;  // forced; else found from the sound
  std::optional<Channel> channel;      // forced; else the stronger one in the first seconds of sound
};

/// What the WAV header says.
struct WavFormat {
  std::uint32_t sampleRate = 0;
  std::uint16_t channels = 0;
  std::uint16_t bitsPerSample = 0;
  bool isFloat = false;
};

/// One block found in the sound.
struct RecoveredBlock {
  /// Seconds from the start of the recording to the block's sync bytes.
  double seconds = 0;
  /// The block after its sync bytes: type, length byte, payload and checksum, as read (a damaged
  /// byte stays as it was read), of whatever type; fewer when another leader's end and sync bytes
  /// among them cut it, as they cut a block of an image (tape::ExtentOf). Never none: sync bytes
  /// that the next leader follows at once are no block (Recording::LoneSyncs).
  std::vector<std::uint8_t> bytes;
  /// True when the sound was lost before the end that the length byte announces: `bytes` then holds
  /// what could be read.
  bool cut = false;
};

/// Why a recording cannot be read at all.
enum class RecordingRefusal {
  kNotWav,             // no RIFF/WAVE header
  kUnsupportedFormat,  // a WAV, but not PCM 8/16/24/32 or 32-bit float, or a broken header
  kRefusedRate,        // outside 8000 to 192000 Hz, or below 22050 Hz for a forced TO7
  kReadError,
};

class Recording {
 public:
  virtual ~Recording() = default;
  virtual const WavFormat& Format() const = 0;
  /// The family the sound was found to be in (or the forced one); known once the first block is.
  virtual std::optional<tape::Family> Family() const = 0;
  /// Decodes on to the next block; false at the end of the recording (or on a read error, which
  /// ReadFailed() then tells).
  virtual bool NextBlock(RecoveredBlock& block) = 0;
  /// Seconds from the start of the recording to each sync bytes heard so far with no byte after
  /// them, the next leader following at once: no block, a fault of the tape. The first heard first,
  /// those before a block all there once NextBlock has given it; the caller takes them from the front.
  virtual std::deque<double>& LoneSyncs() = 0;
  virtual bool ReadFailed() const = 0;
};

/// How many bytes of a file's start tell a recording: "RIFF", the size, "WAVE".
inline constexpr std::size_t kWavSignatureLength = 12;
/// True when `start` (the first bytes of a file) begins a RIFF/WAVE header: a recording, not an image.
bool LooksLikeWav(std::span<const std::uint8_t> start);

/// Opens the recording that `source` streams; nothing, with `refusal` and a one-line `why` set,
/// when it cannot be read.
std::unique_ptr<Recording> OpenRecording(tape::ByteSource& source, const RecordingOptions& options,
                                         RecordingRefusal& refusal, std::string& why);

}  // namespace sound
