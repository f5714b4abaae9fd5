#pragma once

// A tape's sound as a WAV file: the standard 44-byte header of mono PCM, then the samples.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "sound/modulator.h"

namespace sound {

inline constexpr std::size_t kWavHeaderLength = 44;

/// The header of a mono PCM WAV file of `sampleCount` samples; nothing when they do not fit in a
/// WAV file, whose sizes are counted in 32 bits.
std::optional<std::array<std::uint8_t, kWavHeaderLength>> WavHeader(SampleFormat format, std::uint64_t sampleCount);

enum class WavWriteStatus { kWritten, kTooLong, kWriteFailed };

/// Writes the WAV file of `sound` to `sink`: header, samples, and a pad byte after an odd number
/// of data bytes, as RIFF chunks are kept even.
WavWriteStatus WriteWav(const TapeSound& sound, SampleSink& sink);

}  // namespace sound
