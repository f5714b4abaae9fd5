/*
 * Writes mono PCM sound as a WAV file in one forward pass. The sizes come from the sample count
 * before the first byte goes out, so the sink need not seek back, and a sound too long for the
 * format is refused with nothing written. The header, the samples and any pad byte then follow in
 * that order, and the first failed write ends the work.
 */
#include "sound/wav_writer.h"

#include <algorithm>
#include <limits>

namespace sound {
namespace {

void PutLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

//   "RIFF" | size of what follows | "WAVE"
//   "fmt " | 16 | format 1 (PCM) | 1 channel | rate | bytes per second | bytes per sample | bits
//   "data" | data size | the samples (and a pad byte when the size is odd)
std::optional<std::array<std::uint8_t, kWavHeaderLength>> WavHeader(SampleFormat format, std::uint64_t sampleCount) {
  const std::uint32_t sampleBytes = format.bitsPerSample / 8;
  const std::uint64_t dataSize = sampleCount * sampleBytes;
  // Leaves out the 8 bytes of "RIFF" and this size, but counts the pad byte, unlike dataSize:
  // three 8-bit samples give 36 + 3 + 1 = 40.
  const std::uint64_t riffSize = kWavHeaderLength - 8 + dataSize + dataSize % 2;
  if (riffSize > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;

  // The bytes not listed start at zero and are filled in below.
  std::array<std::uint8_t, kWavHeaderLength> header{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E',
                                                    'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0};
  PutLittleEndian(&header[4], static_cast<std::uint32_t>(riffSize), 4);
  PutLittleEndian(&header[24], format.sampleRate, 4);
  PutLittleEndian(&header[28], format.sampleRate * sampleBytes, 4);
  PutLittleEndian(&header[32], sampleBytes, 2);
  PutLittleEndian(&header[34], format.bitsPerSample, 2);
  std::copy_n("data", 4, &header[36]);
  PutLittleEndian(&header[40], static_cast<std::uint32_t>(dataSize), 4);
  return header;
}

WavWriteStatus WriteWav(const TapeSound& sound, SampleSink& sink) {
  const std::uint64_t samples = sound.SampleCount();
  const auto header = WavHeader(sound.Format(), samples);
  if (!header) return WavWriteStatus::kTooLong;
  if (!sink.Write(header->data(), header->size()) || !sound.Write(sink)) return WavWriteStatus::kWriteFailed;
  const std::uint8_t pad = 0;
  if (samples * (sound.Format().bitsPerSample / 8) % 2 != 0 && !sink.Write(&pad, 1)) {
    return WavWriteStatus::kWriteFailed;
  }
  return WavWriteStatus::kWritten;
}

}  // namespace sound
