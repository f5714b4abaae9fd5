#pragma once

// The K7 tape layouts of the Thomson MO5 and TO7-70, in one place: the converters' block writers
// frame their blocks with it, and k7cat checks every block it reads against it.
//
// A block, n being its payload size:
//   leader (filler bytes) | 2 sync bytes | type | length byte | n payload bytes | checksum
//   MO5: 16 x 0x01 | 3C 5A | ... | (n + 2) mod 256 | ... | payload + checksum = 0 (mod 256)
//   TO7: 10 x 0xFF | 01 3C | ... | n               | ... | checksum = type + length + payload (mod 256)
// A file on tape is a header block, data blocks and an end block.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tape {

enum class Family : std::uint8_t { kMo5, kTo7 };

/// The block types, the same in both families.
enum class BlockType : std::uint8_t { kHeader = 0x00, kData = 0x01, kEnd = 0xFF };

/// What a file holds (header payload byte 11).
enum class FileType : std::uint8_t { kBasic = 0x00, kData = 0x01, kMachineCode = 0x02 };
/// How its bytes are stored (header payload byte 12): a listing saved as text, or in binary (a
/// tokenized program, machine code).
enum class Mode : std::uint8_t { kBinary = 0x00, kText = 0xFF };

/// One emulator writes one of these signatures before the leader of every block it writes (and at
/// the start of its images); the machines never read them, as they wait for a leader and sync bytes.
inline constexpr std::string_view kEmulatorSignatures[] = {"DCMOTO", "DCMO5", "DCMO6"};
inline constexpr std::size_t kLongestSignature = 6;

/// The header payload: name | extension | file type | mode | the mode again (0xFF after a text
/// mode, 0x00 after a binary one) | zeros up to the family's length.
inline constexpr std::size_t kNameLength = 8;
inline constexpr std::size_t kExtensionLength = 3;
/// The extension of a BASIC program, as text or tokenized.
inline constexpr std::uint8_t kBasicExtension[kExtensionLength] = {'B', 'A', 'S'};
inline constexpr std::size_t kFileTypeOffset = kNameLength + kExtensionLength;
inline constexpr std::size_t kModeOffset = kFileTypeOffset + 1;
inline constexpr std::size_t kModeCopyOffset = kModeOffset + 1;
/// The fields a header must hold to name its file.
inline constexpr std::size_t kHeaderFieldsLength = kModeCopyOffset;

/// What a header block says of its file.
struct FileHeader {
  std::span<const std::uint8_t, kNameLength> name;
  std::span<const std::uint8_t, kExtensionLength> extension;
  FileType fileType;
  Mode mode;
  std::uint8_t modeCopy;  // the byte after the mode
};

/// A machine's block layout.
struct Layout {
  Family family;
  std::string_view name;            // "MO5" or "TO7"
  std::uint8_t fillerByte;          // the leader before each block, and the filler between blocks
  std::size_t leaderLength;         // how many filler bytes the writers put before each block
  std::uint8_t sync[2];
  std::uint8_t lengthBias;          // length byte = (payload size + lengthBias) mod 256
  bool checksumNegatesPayload;      // MO5; else the checksum is the sum of type, length and payload
  std::size_t dataCapacity;         // payload bytes of a full data block
  std::size_t headerPayloadLength;

  /// Leader, sync bytes, type and length byte: where the payload starts.
  constexpr std::size_t PrefixLength() const { return leaderLength + 4; }
  /// The longest block a writer makes: a full data block.
  constexpr std::size_t MaxBlockLength() const { return PrefixLength() + dataCapacity + 1; }
};

inline constexpr Layout kMo5Layout = {
    .family = Family::kMo5,
    .name = "MO5",
    .fillerByte = 0x01,
    .leaderLength = 16,
    .sync = {0x3C, 0x5A},
    .lengthBias = 2,
    .checksumNegatesPayload = true,
    .dataCapacity = 254,
    .headerPayloadLength = 14,
};

inline constexpr Layout kTo7Layout = {
    .family = Family::kTo7,
    .name = "TO7",
    .fillerByte = 0xFF,
    .leaderLength = 10,
    .sync = {0x01, 0x3C},
    .lengthBias = 0,
    .checksumNegatesPayload = false,
    .dataCapacity = 255,
    .headerPayloadLength = 20,
};

constexpr const Layout& LayoutOf(Family family) {
  return family == Family::kMo5 ? kMo5Layout : kTo7Layout;
}

/// The family a command line names: "mo5" or "to7", in any case ("MO5", "Mo5"); nothing for
/// another name.
constexpr std::optional<Family> FamilyNamed(std::string_view name) {
  const auto is = [name](std::string_view lower) {
    if (name.size() != lower.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
      if (c != lower[i]) return false;
    }
    return true;
  };
  if (is("mo5")) return Family::kMo5;
  if (is("to7")) return Family::kTo7;
  return std::nullopt;
}

/// The length byte of a block of `payloadSize` bytes.
constexpr std::uint8_t LengthByte(const Layout& layout, std::size_t payloadSize) {
  return static_cast<std::uint8_t>((payloadSize + layout.lengthBias) % 256);
}

/// The payload size that `lengthByte` announces.
constexpr std::size_t PayloadSize(const Layout& layout, std::uint8_t lengthByte) {
  return static_cast<std::uint8_t>(lengthByte - layout.lengthBias);
}

/// How many bytes after its sync bytes a block whose length byte is `lengthByte` holds: type,
/// length byte, payload and checksum.
constexpr std::size_t AnnouncedLength(const Layout& layout, std::uint8_t lengthByte) {
  return 2 + PayloadSize(layout, lengthByte) + 1;
}

/// The checksum byte of a block whose payload bytes sum to `payloadSum` (only its low byte counts).
constexpr std::uint8_t Checksum(const Layout& layout, BlockType type, std::uint8_t lengthByte,
                                std::uint32_t payloadSum) {
  if (layout.checksumNegatesPayload) return static_cast<std::uint8_t>(0u - payloadSum);
  return static_cast<std::uint8_t>(static_cast<std::uint32_t>(type) + lengthByte + payloadSum);
}

/// The sum of `bytes` modulo 256.
std::uint8_t ByteSum(std::span<const std::uint8_t> bytes);

/// True when `afterSync` (type, length byte, payload and checksum) is a whole block whose checksum
/// holds.
bool HoldsAsBlock(const Layout& layout, std::span<const std::uint8_t> afterSync);

/// What the searches below return when they find nothing.
inline constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

/// Where the first sync bytes of `layout` start among the `size` bytes at `d`, at `from` or after,
/// with both bytes among them; kNotFound when none do.
std::size_t FindSync(const Layout& layout, const std::uint8_t* d, std::size_t from, std::size_t size);

/// True when the three bytes at `d` are the last filler byte of a leader and the sync bytes.
constexpr bool IsLeaderEnd(const Layout& layout, const std::uint8_t* d) {
  return d[0] == layout.fillerByte && d[1] == layout.sync[0] && d[2] == layout.sync[1];
}

/// Where the first leader's end (its last filler byte, then the sync bytes) starts among the
/// `size` bytes at `d`, at `from` or after; kNotFound when none does.
std::size_t FindLeaderEnd(const Layout& layout, const std::uint8_t* d, std::size_t from, std::size_t size);

/// The length of the emulator's signature that the `available` bytes at `d` start with; 0 when
/// they start with none.
constexpr std::size_t SignatureLength(const std::uint8_t* d, std::size_t available) {
  for (std::string_view signature : kEmulatorSignatures) {
    if (available >= signature.size() && std::equal(signature.begin(), signature.end(), d)) return signature.size();
  }
  return 0;
}

/// Copies `bytes` to `to` and returns their sum modulo 256, in one pass: a payload summed for its
/// checksum as it is put in its block.
std::uint8_t CopyAndSum(std::span<const std::uint8_t> bytes, std::uint8_t* to);

/// The byte that, added to the sum of `bytes`, gives a multiple of 256. `runningValue` is the
/// starting value (callers set it to 0) and holds the result on return.
std::uint8_t NegatedByteSum(std::span<const std::uint8_t> bytes, std::int32_t& runningValue);

/// Puts the leader, sync bytes, type and length byte in front of the `payloadSize` bytes that
/// already stand at PrefixLength() in `block`, and the checksum after them; returns the block's
/// length. `block` must have room for it.
std::size_t FrameBlock(const Layout& layout, BlockType type, std::size_t payloadSize,
                       std::span<std::uint8_t> block);
/// The same for a payload whose bytes are known to sum to `payloadSum` (only its low byte counts).
/// Inline, so that a writer with a constant layout frames a block in a few stores.
inline std::size_t FrameBlock(const Layout& layout, BlockType type, std::size_t payloadSize,
                              std::uint32_t payloadSum, std::span<std::uint8_t> block) {
  const std::size_t prefix = layout.PrefixLength();
  std::fill_n(block.begin(), layout.leaderLength, layout.fillerByte);
  block[layout.leaderLength] = layout.sync[0];
  block[layout.leaderLength + 1] = layout.sync[1];
  block[layout.leaderLength + 2] = static_cast<std::uint8_t>(type);
  const std::uint8_t lengthByte = LengthByte(layout, payloadSize);
  block[layout.leaderLength + 3] = lengthByte;
  block[prefix + payloadSize] = Checksum(layout, type, lengthByte, payloadSum);
  return prefix + payloadSize + 1;
}

/// Writes the header payload of `header`, of the family's length, into `payload`: its fields in
/// order, then zeros to the end.
void WriteHeaderPayload(const Layout& layout, const FileHeader& header, std::span<std::uint8_t> payload);

}  // namespace tape
