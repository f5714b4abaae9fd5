/*
 * Builds WAV files in memory, byte by byte, and checks what WavReader makes of them: the samples
 * it gives, or the refusal and its wording. Wav joins a format chunk, optional chunks, the sound
 * and trailing bytes; ReadAll runs the reader over the result and gathers the outcome in a Read.
 * When ReadsMono16 holds, the same bytes are read again through ReadMono16 from a source that
 * gives few at a time, and both ways must agree. The tests cover sample formats, chunk layout and
 * sizes, and refusals.
 */
#include "sound/wav_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace sound {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Keeps the low 16 bits, low byte first as RIFF stores its numbers: 0x1234 becomes 34 12.
void Put16(Bytes& to, std::uint32_t value) {
  to.push_back(static_cast<std::uint8_t>(value));
  to.push_back(static_cast<std::uint8_t>(value >> 8));
}
void Put32(Bytes& to, std::uint32_t value) {
  Put16(to, value & 0xFFFF);
  Put16(to, value >> 16);
}
// The size field is what the caller says, not the body's length, so a test can make a chunk lie.
// The pad byte after an odd body is not counted in it.
void PutChunk(Bytes& to, const char* id, const Bytes& body, std::uint32_t size, bool pad = true) {
  to.insert(to.end(), id, id + 4);
  Put32(to, size);
  to.insert(to.end(), body.begin(), body.end());
  if (pad && body.size() % 2 == 1) to.push_back(0);
}

// The format chunk: tag | channels | rate | bytes a second | bytes a frame | bits a sample, and for
// WAVE_FORMAT_EXTENSIBLE: extra size | valid bits | channel mask | the sub-format's GUID.
Bytes FormatChunk(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                  std::uint16_t subFormat = 0) {
  Bytes body;
  Put16(body, tag);
  Put16(body, channels);
  Put32(body, rate);
  // Multiplied before the division by 8, so that no bits are lost early: 44100 Hz stereo in 16
  // bits gives 176400 bytes a second.
  Put32(body, rate * channels * bits / 8);
  Put16(body, static_cast<std::uint16_t>(channels * bits / 8));
  Put16(body, bits);
  if (tag == 0xFFFE) {
    // The extra bytes are 2 of valid bits, 4 of mask and 16 of GUID, whose first two are the
    // sub-format; the chunk is then 40 bytes instead of 16.
    Put16(body, 22);
    Put16(body, bits);
    Put32(body, 0x4);
    Put16(body, subFormat);
    const std::uint8_t rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    body.insert(body.end(), rest, rest + 14);
  }
  return body;
}

struct WavParts {
  Bytes format = FormatChunk(1, 1, 44100, 16);
  Bytes before;  // chunks between the format chunk and the data chunk
  Bytes samples;
  std::optional<std::uint32_t> dataSize;  // as the header claims; the true size by default
  Bytes after;   // bytes after the data chunk
};

Bytes Wav(const WavParts& parts) {
  Bytes body = {'W', 'A', 'V', 'E'};
  PutChunk(body, "fmt ", parts.format, static_cast<std::uint32_t>(parts.format.size()));
  body.insert(body.end(), parts.before.begin(), parts.before.end());
  // No pad byte even after an odd number of sample bytes, so that the cut-frame case really ends
  // inside a frame. A claimed size changes the header, not the bytes that follow.
  PutChunk(body, "data", parts.samples, parts.dataSize.value_or(static_cast<std::uint32_t>(parts.samples.size())),
           false);
  body.insert(body.end(), parts.after.begin(), parts.after.end());
  Bytes wav = {'R', 'I', 'F', 'F'};
  Put32(wav, static_cast<std::uint32_t>(body.size()));
  wav.insert(wav.end(), body.begin(), body.end());
  return wav;
}

struct Read {
  bool opened = false;
  RecordingRefusal refusal{};
  std::string why;
  WavFormat format;
  std::vector<float> samples;
};

// A pipe that gives at most a few bytes a read: frames cut between reads.
class TrickleSource final : public tape::ByteSource {
 public:
  // Keeps a reference, so the bytes must outlive the source. `most` must be above 0, or a read
  // would give 0 bytes before the end.
  TrickleSource(const Bytes& bytes, std::size_t most) : bytes_(bytes), most_(most) {}
  std::ptrdiff_t Read(std::uint8_t* data, std::size_t size) override {
    const std::size_t n = std::min({size, most_, bytes_.size() - at_});
    std::memcpy(data, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<std::ptrdiff_t>(n);
  }

 private:
  const Bytes& bytes_;
  const std::size_t most_;
  std::size_t at_ = 0;
};

// The samples read three frames at a time, so that reads cut across them; 16-bit mono also as
// stored, which must give the same samples, from a file and from a pipe that trickles.
Read ReadAll(const Bytes& wav) {
  tape::MemorySource source(wav);
  WavReader reader(source);
  Read read;
  read.opened = reader.ReadHeader(read.refusal, read.why);
  if (!read.opened) return read;
  read.format = reader.Format();
  // Room for 3 frames of 2 channels. ReadFrames counts frames, so the count is multiplied by the
  // channels below: 3 stereo frames are 6 floats.
  float frames[2 * 3];
  for (std::size_t got; (got = reader.ReadFrames(frames, 3)) > 0;) {
    read.samples.insert(read.samples.end(), frames, frames + got * reader.Format().channels);
  }
  if (!reader.ReadsMono16()) return read;
  // The first round allows the whole file in one read; the others give at most 1 or 3 bytes, which
  // splits the 2-byte samples.
  for (std::size_t most : {wav.size(), std::size_t{1}, std::size_t{3}}) {
    TrickleSource trickle(wav, most);
    WavReader stored(trickle);
    EXPECT_TRUE(stored.ReadHeader(read.refusal, read.why));
    std::vector<float> samples;
    for (std::span<const std::int16_t> got; !(got = stored.ReadMono16(3)).empty();) {
      // A 16-bit value divided by a power of two is exact in a float, so the two vectors can be
      // compared for equality.
      for (std::int16_t sample : got) samples.push_back(sample / 32768.0f);
    }
    EXPECT_EQ(read.samples, samples) << "read " << most << " bytes at a time, as stored";
  }
  return read;
}

// Negative values wrap to two's complement: -32768 becomes 0x8000, stored as 00 80.
Bytes Le16(std::initializer_list<int> values) {
  Bytes bytes;
  for (int v : values) Put16(bytes, static_cast<std::uint16_t>(v));
  return bytes;
}

// The most negative integer sample maps to -1. 8-bit samples are unsigned around 128, so 192 gives
// (192 - 128) / 128 = 0.5; wider ones are signed, so the bytes 00 00 40 in 24 bits give 0x400000 /
// 0x800000 = 0.5. Floats keep their value, except that NaN becomes 0 and 1e38 is held at 4.
TEST(WavReader, EachSampleFormatGivesFullScaleOne) {
  std::uint32_t nan = 0x7FC00000, huge = 0x7E967699, quarter = 0x3E800000;  // NaN, 1e38, 0.25
  Bytes floats;
  for (std::uint32_t v : {quarter, nan, huge}) Put32(floats, v);
  struct Case {
    const char* name;
    Bytes format;
    Bytes samples;
    std::vector<float> expected;
  } cases[] = {
      {"PCM 8", FormatChunk(1, 1, 8000, 8), {128, 192, 0}, {0, 0.5f, -1}},
      {"PCM 16", FormatChunk(1, 1, 44100, 16), Le16({0, 16384, -32768}), {0, 0.5f, -1}},
      {"PCM 24", FormatChunk(1, 1, 96000, 24), {0, 0, 0, 0, 0, 0x40, 0, 0, 0x80}, {0, 0.5f, -1}},
      {"PCM 32", FormatChunk(1, 1, 48000, 32), {0, 0, 0, 0x40, 0, 0, 0, 0x80}, {0.5f, -1}},
      {"float 32, NaN as silence, the too loud held", FormatChunk(3, 1, 44100, 32), floats, {0.25f, 0, 4}},
      {"extensible PCM 16", FormatChunk(0xFFFE, 1, 44100, 16, 1), Le16({16384}), {0.5f}},
      {"extensible float", FormatChunk(0xFFFE, 1, 44100, 32, 3), Bytes(floats.begin(), floats.begin() + 4), {0.25f}},
      {"stereo, the channels side by side", FormatChunk(1, 2, 22050, 16), Le16({16384, -32768, 0, 16384}),
       {0.5f, -1, 0, 0.5f}},
      {"a frame cut by the end is dropped", FormatChunk(1, 1, 44100, 16), {0, 0x40, 0x12}, {0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WavParts parts;
    parts.format = c.format;
    parts.samples = c.samples;
    const Read read = ReadAll(Wav(parts));
    ASSERT_TRUE(read.opened) << read.why;
    EXPECT_EQ(c.expected, read.samples);
  }
}

// The sound is 8 bytes, four samples, in each row. A claim of 4 bytes gives two samples and one of
// 1000 gives the four that are there.
TEST(WavReader, ChunksAroundTheSoundAndSizesThatLie) {
  const Bytes samples = Le16({16384, -16384, 16384, -16384});
  const std::vector<float> all = {0.5f, -0.5f, 0.5f, -0.5f};
  Bytes odd, oddUnpadded, fact;
  // Takes 8 + 3 + 1 = 12 bytes, the unpadded one 11, though both claim 3. The data chunk then
  // starts at an even or an odd offset, and the reader must find it in both.
  PutChunk(odd, "LIST", {'a', 'b', 'c'}, 3);
  PutChunk(oddUnpadded, "LIST", {'a', 'b', 'c'}, 3, false);
  PutChunk(fact, "fact", {4, 0, 0, 0}, 4);
  Bytes trailer;
  PutChunk(trailer, "LIST", {'x', 'y'}, 2);
  struct Case {
    const char* name;
    Bytes before;
    // Empty stands for the true size, which is not the same as a claimed size of 0.
    std::optional<std::uint32_t> dataSize;
    Bytes after;
    std::vector<float> expected;
  } cases[] = {
      {"an odd chunk and its pad byte", odd, {}, {}, all},
      {"an odd chunk without its pad byte", oddUnpadded, {}, {}, all},
      {"a chunk the reader does not know", fact, {}, {}, all},
      {"a chunk after the sound is not sound", {}, {}, trailer, all},
      {"a streaming writer's size 0 runs to the end", {}, 0u, {}, all},
      {"a streaming writer's size 0xFFFFFFFF runs to the end", {}, 0xFFFFFFFFu, {}, all},
      {"a size past the end stops at the end", {}, 1000u, {}, all},
      {"a size short of the sound stops there", {}, 4u, {}, {0.5f, -0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WavParts parts;
    parts.before = c.before;
    parts.samples = samples;
    parts.dataSize = c.dataSize;
    parts.after = c.after;
    const Read read = ReadAll(Wav(parts));
    ASSERT_TRUE(read.opened) << read.why;
    EXPECT_EQ(44100u, read.format.sampleRate);
    EXPECT_EQ(c.expected, read.samples);
  }
}

// The rates lie one step outside the accepted range, 7999 and 192001 Hz, to pin its bounds. The
// cut format chunk has 10 bytes where a plain one has 16.
TEST(WavReader, WhatItCannotReadIsRefusedWithTheReason) {
  const Bytes sound = Le16({0, 0});
  // The RIFF size stays 0 in the files built from this one, so the reasons expected for their
  // chunks also need a reader that does not stop at that size.
  Bytes noFormat = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  Bytes dataFirst = noFormat;
  PutChunk(dataFirst, "data", sound, 4);
  Bytes noData = noFormat;
  PutChunk(noData, "fmt ", FormatChunk(1, 1, 44100, 16), 16);
  Bytes hugeFormat = noFormat;
  PutChunk(hugeFormat, "fmt ", FormatChunk(1, 1, 44100, 16), 0x7FFFFFFF);
  Bytes lyingChunk = noData;
  // Claims far more than the 2 bytes present: the reader must meet the end of the file and report
  // the missing data chunk.
  PutChunk(lyingChunk, "LIST", {1, 2}, 0xFFFFFFF0u);
  // Puts sound after the format under test, so that the refusal comes from the format and not from
  // a missing data chunk.
  auto withFormat = [&](Bytes format) {
    WavParts parts;
    parts.format = std::move(format);
    parts.samples = sound;
    return Wav(parts);
  };
  struct Case {
    const char* name;
    Bytes wav;
    RecordingRefusal refusal;
    // Compared in full, so a change to the reader's wording must be made here too.
    std::string why;
  } cases[] = {
      {"a K7 image", {0x01, 0x01, 0x3C, 0x5A, 0, 0, 0, 0, 0, 0, 0, 0}, RecordingRefusal::kNotWav, "is not a WAV file"},
      {"too short to tell", {'R', 'I', 'F', 'F'}, RecordingRefusal::kNotWav, "is not a WAV file"},
      {"A-law", withFormat(FormatChunk(6, 1, 8000, 8)), RecordingRefusal::kUnsupportedFormat,
       "a WAV file in format 6 with 8-bit samples: PCM of 8, 16, 24 or 32 bits or 32-bit float expected"},
      {"12-bit PCM", withFormat(FormatChunk(1, 1, 8000, 12)), RecordingRefusal::kUnsupportedFormat,
       "a WAV file in format 1 with 12-bit samples: PCM of 8, 16, 24 or 32 bits or 32-bit float expected"},
      {"64-bit float", withFormat(FormatChunk(3, 1, 8000, 64)), RecordingRefusal::kUnsupportedFormat,
       "a WAV file in format 3 with 64-bit samples: PCM of 8, 16, 24 or 32 bits or 32-bit float expected"},
      {"three channels", withFormat(FormatChunk(1, 3, 8000, 16)), RecordingRefusal::kUnsupportedFormat,
       "a WAV file of 3 channels: mono or stereo expected"},
      {"no channel", withFormat(FormatChunk(1, 0, 8000, 16)), RecordingRefusal::kUnsupportedFormat,
       "a WAV file of 0 channels: mono or stereo expected"},
      {"too slow", withFormat(FormatChunk(1, 1, 7999, 16)), RecordingRefusal::kRefusedRate,
       "a WAV file at 7999 Hz: 8000 to 192000 Hz expected"},
      {"too fast", withFormat(FormatChunk(1, 1, 192001, 16)), RecordingRefusal::kRefusedRate,
       "a WAV file at 192001 Hz: 8000 to 192000 Hz expected"},
      {"a format chunk cut short", withFormat(Bytes(10, 1)), RecordingRefusal::kUnsupportedFormat,
       "a WAV file whose format chunk is cut short"},
      {"no format chunk", noFormat, RecordingRefusal::kUnsupportedFormat, "a WAV file without a format chunk"},
      {"the sound before the format", dataFirst, RecordingRefusal::kUnsupportedFormat,
       "a WAV file whose sound comes before its format chunk"},
      {"no data chunk", noData, RecordingRefusal::kUnsupportedFormat, "a WAV file without sound (no data chunk)"},
      {"a chunk size past the end", lyingChunk, RecordingRefusal::kUnsupportedFormat,
       "a WAV file without sound (no data chunk)"},
      {"a format chunk too long to be one", hugeFormat, RecordingRefusal::kUnsupportedFormat,
       "a WAV file whose format chunk claims 2147483647 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read read = ReadAll(c.wav);
    ASSERT_FALSE(read.opened);
    EXPECT_EQ(c.refusal, read.refusal);
    EXPECT_EQ(c.why, read.why);
  }
}

}  // namespace
}  // namespace sound
