/*
 * Turns a WAV byte stream into samples, reading it forward once without seeking. ReadHeader must
 * succeed first: it walks the chunks, lets TakeFormat settle the encoding and frame size, and
 * stops with the stream at the first sample byte. ReadFrames and ReadMono16 then both draw on
 * ReadRaw, which fills one shared buffer, so they advance the same position. The end of the sound
 * and a read error both give an empty result; only the failure flag, which stays set, tells them
 * apart.
 */
#include "sound/wav_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace sound {
namespace {

constexpr std::uint16_t kFormatPcm = 0x0001;
constexpr std::uint16_t kFormatFloat = 0x0003;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// A format chunk longer than this is no format chunk.
constexpr std::uint32_t kLongestFormatChunk = 1024;
// The refusal text in TakeFormat spells out both limits as digits, so a change here needs one
// there.
constexpr std::uint32_t kLowestRate = 8000;
constexpr std::uint32_t kHighestRate = 192000;
constexpr std::size_t kRawBufferSize = std::size_t{1} << 16;
// A sample of a float file far out of range, or not a number, is taken as this at most.
constexpr float kLoudestSample = 4.0f;

std::uint16_t Little16(const std::uint8_t* d) { return static_cast<std::uint16_t>(d[0] | d[1] << 8); }
std::uint32_t Little32(const std::uint8_t* d) {
  // Each byte is widened before its shift: a top byte of 0x80 or more, shifted by 24 as an int,
  // would reach the sign bit. The bytes 44 AC 00 00 give 0xAC44, which is 44100.
  return static_cast<std::uint32_t>(d[0]) | static_cast<std::uint32_t>(d[1]) << 8 |
         static_cast<std::uint32_t>(d[2]) << 16 | static_cast<std::uint32_t>(d[3]) << 24;
}
bool IsId(const std::uint8_t* d, const char* id) { return std::memcmp(d, id, 4) == 0; }

float Clamped(float value) {
  // The negated test also holds for NaN, which std::min below would let through. Infinities end at
  // 4 or -4.
  if (!(value > -kLoudestSample)) return value != value ? 0.0f : -kLoudestSample;  // NaN is silence
  return std::min(value, kLoudestSample);
}

}  // namespace

bool LooksLikeWav(std::span<const std::uint8_t> start) {
  return start.size() >= 12 && IsId(start.data(), "RIFF") && IsId(start.data() + 8, "WAVE");
}

// Asks the source again until `size` bytes have come, since one read may give fewer; a smaller
// result therefore means the end or an error. Bytes pushed back go out before new ones.
std::size_t WavReader::ReadSome(std::uint8_t* data, std::size_t size) {
  std::size_t got = 0;
  while (pushedBackCount_ > 0 && got < size) data[got++] = pushedBack_[--pushedBackCount_];
  while (got < size) {
    const std::ptrdiff_t n = source_.Read(data + got, size - got);
    if (n <= 0) {
      readFailed_ = readFailed_ || n < 0;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  return got;
}

bool WavReader::ReadExactly(std::uint8_t* data, std::size_t size) { return ReadSome(data, size) == size; }

bool WavReader::Skip(std::uint64_t size) {
  std::uint8_t scratch[4096];
  while (size > 0) {
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof scratch));
    if (!ReadExactly(scratch, step)) return false;
    size -= step;
  }
  return true;
}

// `refusal` is written even when the format is accepted, so it means something only after false.
bool WavReader::TakeFormat(const std::vector<std::uint8_t>& chunk, RecordingRefusal& refusal, std::string& why) {
  refusal = RecordingRefusal::kUnsupportedFormat;
  if (chunk.size() < 16) {
    why = "a WAV file whose format chunk is cut short";
    return false;
  }
  std::uint16_t tag = Little16(chunk.data());
  format_.channels = Little16(chunk.data() + 2);
  format_.sampleRate = Little32(chunk.data() + 4);
  format_.bitsPerSample = Little16(chunk.data() + 14);
  if (tag == kFormatExtensible) {
    if (chunk.size() < 26) {
      why = "a WAV file whose extensible format chunk is cut short";
      return false;
    }
    // After the 16 common bytes come 2 of extension size, 2 of valid bits and 4 of channel mask,
    // which puts the GUID at 24.
    tag = Little16(chunk.data() + 24);  // the first two bytes of the sub-format's GUID
  }
  format_.isFloat = tag == kFormatFloat;
  if (tag == kFormatPcm && format_.bitsPerSample == 8) {
    encoding_ = Encoding::kUnsigned8;
  } else if (tag == kFormatPcm && format_.bitsPerSample == 16) {
    encoding_ = Encoding::kSigned16;
  } else if (tag == kFormatPcm && format_.bitsPerSample == 24) {
    encoding_ = Encoding::kSigned24;
  } else if (tag == kFormatPcm && format_.bitsPerSample == 32) {
    encoding_ = Encoding::kSigned32;
  } else if (tag == kFormatFloat && format_.bitsPerSample == 32) {
    encoding_ = Encoding::kFloat32;
  } else {
    why = "a WAV file in format " + std::to_string(tag) + " with " + std::to_string(format_.bitsPerSample) +
          "-bit samples: PCM of 8, 16, 24 or 32 bits or 32-bit float expected";
    return false;
  }
  if (format_.channels != 1 && format_.channels != 2) {
    why = "a WAV file of " + std::to_string(format_.channels) + " channels: mono or stereo expected";
    return false;
  }
  if (format_.sampleRate < kLowestRate || format_.sampleRate > kHighestRate) {
    refusal = RecordingRefusal::kRefusedRate;
    why = "a WAV file at " + std::to_string(format_.sampleRate) + " Hz: 8000 to 192000 Hz expected";
    return false;
  }
  // Worked out from the fields checked above, not from the chunk's own block size: stereo 24-bit
  // gives 2 * 3 = 6.
  frameBytes_ = static_cast<std::size_t>(format_.channels) * (format_.bitsPerSample / 8);
  return true;
}

bool WavReader::ReadHeader(RecordingRefusal& refusal, std::string& why) {
  std::uint8_t riff[12];
  if (!ReadExactly(riff, sizeof riff) || !LooksLikeWav(riff)) {
    refusal = readFailed_ ? RecordingRefusal::kReadError : RecordingRefusal::kNotWav;
    why = readFailed_ ? "cannot be read" : "is not a WAV file";
    return false;
  }
  bool haveFormat = false;
  while (true) {
    std::uint8_t header[8];
    // Running out of bytes inside a chunk ends here too, since the steps below loop back to this
    // read.
    if (!ReadExactly(header, sizeof header)) {
      refusal = readFailed_ ? RecordingRefusal::kReadError : RecordingRefusal::kUnsupportedFormat;
      why = readFailed_ ? "cannot be read" : haveFormat ? "a WAV file without sound (no data chunk)"
                                                         : "a WAV file without a format chunk";
      return false;
    }
    const std::uint32_t size = Little32(header + 4);
    if (IsId(header, "data")) {
      if (!haveFormat) {
        refusal = RecordingRefusal::kUnsupportedFormat;
        why = "a WAV file whose sound comes before its format chunk";
        return false;
      }
      // A writer that streams leaves the size at 0 or all ones: the sound runs to the end.
      dataLeft_ = size == 0 || size == 0xFFFFFFFFu ? std::numeric_limits<std::uint64_t>::max() : size;
      // Whole frames only, so that a full buffer never splits one: 6-byte frames bring 65536 down
      // to 65532. With 3-byte frames it is 65535, an odd size, hence the rounding up to 32768
      // elements below.
      rawSize_ = kRawBufferSize - kRawBufferSize % frameBytes_;
      raw_.resize((rawSize_ + 1) / 2);
      return true;
    }
    if (IsId(header, "fmt ")) {
      if (size > kLongestFormatChunk) {
        refusal = RecordingRefusal::kUnsupportedFormat;
        why = "a WAV file whose format chunk claims " + std::to_string(size) + " bytes";
        return false;
      }
      std::vector<std::uint8_t> chunk(size);
      if (!ReadExactly(chunk.data(), chunk.size())) continue;  // the next read tells what is missing
      if (!TakeFormat(chunk, refusal, why)) return false;
      haveFormat = true;
    } else if (!Skip(size)) {
      continue;
    }
    // An odd chunk is followed by a pad byte, which some writers leave out.
    if (size % 2 == 1) {
      // A nonzero byte is taken as the first of the next chunk's id: when "data" follows a 5-byte
      // chunk directly, its 'd' goes back. At most one byte waits, as the next header read takes
      // it first.
      std::uint8_t pad = 0;
      if (ReadExactly(&pad, 1) && pad != 0) pushedBack_[pushedBackCount_++] = pad;
    }
  }
}

// One call is capped by the buffer, at 16384 frames of 4 bytes for example, so fewer frames than
// asked need not mean the end; an empty result does. `maxFrames` must be at least 1, because less
// than a whole frame counts as the end.
std::span<const std::uint8_t> WavReader::ReadRaw(std::size_t maxFrames) {
  if (frameBytes_ == 0 || dataLeft_ == 0) return {};
  std::uint8_t* raw = Raw();
  std::memmove(raw, raw + heldAt_, rawHeld_);
  const std::size_t wanted = static_cast<std::size_t>(
      std::min<std::uint64_t>({maxFrames * frameBytes_, rawSize_, dataLeft_ + rawHeld_}));
  const std::size_t got = rawHeld_ + ReadSome(raw + rawHeld_, wanted > rawHeld_ ? wanted - rawHeld_ : 0);
  if (dataLeft_ != std::numeric_limits<std::uint64_t>::max()) dataLeft_ -= got - rawHeld_;
  const std::size_t frames = got / frameBytes_;
  if (frames == 0) {
    dataLeft_ = 0;  // what is left is less than a frame: the end
    return {};
  }
  // A 10-byte data chunk of 4-byte frames gives out 8 bytes; the other 2 are never returned, as
  // `dataLeft_` is then 0.
  heldAt_ = frames * frameBytes_;
  rawHeld_ = got - heldAt_;
  if (got < wanted) dataLeft_ = rawHeld_ = 0;  // the file ends: a cut frame is dropped
  return {raw, heldAt_};
}

bool WavReader::ReadsMono16() const {
  return encoding_ == Encoding::kSigned16 && format_.channels == 1 && std::endian::native == std::endian::little;
}

std::span<const std::int16_t> WavReader::ReadMono16(std::size_t maxFrames) {
  // Whole frames from the buffer's start: the samples there are the bytes read.
  const std::size_t count = ReadRaw(maxFrames).size() / 2;
  return {raw_.data(), count};
}

std::size_t WavReader::ReadFrames(float* samples, std::size_t maxFrames) {
  const std::span<const std::uint8_t> bytes = ReadRaw(maxFrames);
  // The divisor is at least 1 so that a call before the header is read gives 0 frames instead of
  // dividing by zero.
  const std::size_t frames = bytes.size() / std::max<std::size_t>(1, frameBytes_);
  const std::size_t count = frames * format_.channels;
  const std::uint8_t* d = bytes.data();
  switch (encoding_) {
    case Encoding::kUnsigned8:
      // 8-bit samples are unsigned with silence at 128: 0 becomes -1 and 255 becomes 127/128.
      for (std::size_t i = 0; i < count; ++i) samples[i] = (static_cast<int>(d[i]) - 128) * (1.0f / 128);
      break;
    case Encoding::kSigned16:
      for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<std::int16_t>(Little16(d + 2 * i)) * (1.0f / 32768);
      }
      break;
    case Encoding::kSigned24:
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* s = d + 3 * i;
        // The three bytes fill the top of a 32-bit word, so that the shift back down by 8 carries
        // the sign along: FF FF FF becomes 0xFFFFFF00, then -1.
        const std::int32_t value = static_cast<std::int32_t>(static_cast<std::uint32_t>(s[0]) << 8 |
                                                             static_cast<std::uint32_t>(s[1]) << 16 |
                                                             static_cast<std::uint32_t>(s[2]) << 24) >> 8;
        samples[i] = static_cast<float>(value) * (1.0f / 8388608);
      }
      break;
    case Encoding::kSigned32:
      for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<float>(static_cast<std::int32_t>(Little32(d + 4 * i))) * (1.0f / 2147483648.0f);
      }
      break;
    case Encoding::kFloat32:
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t bits = Little32(d + 4 * i);
        float value;
        std::memcpy(&value, &bits, 4);
        samples[i] = Clamped(value);
      }
      break;
  }
  return frames;
}

}  // namespace sound
