#pragma once

// The samples of a WAV file, read from a stream: RIFF chunks walked in order, the data chunk
// decoded to floats of full scale 1, whatever its sample format.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sound/recording.h"

namespace sound {

class WavReader {
 public:
  explicit WavReader(tape::ByteSource& source) : source_(source) {}

  /// Reads the header up to the start of the samples; false, with `refusal` and a one-line `why`
  /// set, when the file is no WAV or one whose format this reader does not take.
  bool ReadHeader(RecordingRefusal& refusal, std::string& why);
  const WavFormat& Format() const { return format_; }

  /// Reads up to `maxFrames` frames into `samples`, the channels of each frame side by side; how
  /// many frames were read, 0 at the end of the samples (or on a read error).
  std::size_t ReadFrames(float* samples, std::size_t maxFrames);
  /// True when the samples are 16-bit mono and this machine keeps its numbers little-endian, as
  /// the file does: ReadMono16 then gives them as they are stored.
  bool ReadsMono16() const;
  /// Reads up to `maxFrames` samples of a recording that ReadsMono16, as stored (full scale
  /// 32768), valid until the next read; none at the end of the samples (or on a read error).
  std::span<const std::int16_t> ReadMono16(std::size_t maxFrames);
  bool ReadFailed() const { return readFailed_; }

 private:
  enum class Encoding { kUnsigned8, kSigned16, kSigned24, kSigned32, kFloat32 };

  std::size_t ReadSome(std::uint8_t* data, std::size_t size);
  bool ReadExactly(std::uint8_t* data, std::size_t size);
  bool Skip(std::uint64_t size);
  bool TakeFormat(const std::vector<std::uint8_t>& chunk, RecordingRefusal& refusal, std::string& why);
  // Reads up to `maxFrames` whole frames into the buffer, after the part of a frame that the read
  // before cut; their bytes.
  std::span<const std::uint8_t> ReadRaw(std::size_t maxFrames);
  std::uint8_t* Raw() { return reinterpret_cast<std::uint8_t*>(raw_.data()); }

  tape::ByteSource& source_;
  WavFormat format_;
  Encoding encoding_ = Encoding::kSigned16;
  std::size_t frameBytes_ = 0;
  std::uint64_t dataLeft_ = 0;  // bytes of samples still to read; UINT64_MAX for "to the end"
  std::vector<std::int16_t> raw_;  // the bytes read, held as 16-bit samples so that they can be read as such
  std::size_t rawSize_ = 0;        // the buffer's bytes: whole frames
  std::size_t rawHeld_ = 0;        // bytes of a frame cut by the last read...
  std::size_t heldAt_ = 0;         // ... where they are in the buffer
  std::uint8_t pushedBack_[8] = {};
  std::size_t pushedBackCount_ = 0;
  bool readFailed_ = false;
};

}  // namespace sound
