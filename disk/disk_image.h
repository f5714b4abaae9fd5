#pragma once

// The two containers of Thomson floppies, read into one form and written back from it:
//   .fd:  the faces' sectors one after the other: 163,840 bytes one 40-track face, 327,680 one
//         80-track face, 655,360 two 80-track faces (face 0 whole, then face 1), 81,920 one
//         single-density 40-track face.
//   .sap: a density byte (1 double, 2 single) and the 65 characters of kSapSignature, then one
//         record per sector in track then sector order:
//           format | protection | track | sector | the sector's bytes each XORed with 0xB3 |
//           CRC-16 of the four header bytes and the plain sector bytes, high byte first
//         One face per archive, 40 or 80 tracks (40 in single density). The SAP tools write 80
//         tracks always: a 40-track disk is followed by 40 tracks of 0xE5.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "disk/geometry.h"

namespace disk {

enum class Container : std::uint8_t { kFd, kSap };

inline constexpr std::string_view kSapSignature = "SYSTEME D'ARCHIVAGE PUKALL S.A.P. (c) Alexandre PUKALL Avril 1998";
inline constexpr std::size_t kSapHeaderLength = 1 + kSapSignature.size();
inline constexpr std::uint8_t kSapDoubleDensity = 1;
inline constexpr std::uint8_t kSapSingleDensity = 2;
inline constexpr std::uint8_t kSapScramble = 0xB3;
inline constexpr std::size_t kSapRecordHeaderLength = 4;
inline constexpr std::size_t kSapCrcLength = 2;
/// The most bytes any disk image holds, a two-face .fd: reading one more tells a larger file.
inline constexpr std::size_t kLargestImage = 655360;

/// The CRC of a SAP record: polynomial 0x1021 bit-reversed (0x8408), initial value 0xFFFF, no
/// final XOR, over the four header bytes then the plain sector bytes.
std::uint16_t SapCrc(std::span<const std::uint8_t, kSapRecordHeaderLength> header, std::span<const std::uint8_t> plain);

/// A record of a SAP archive as read, kept so that the archive is written back as it was but in
/// the sectors that changed.
struct SapRecord {
  std::array<std::uint8_t, kSapRecordHeaderLength> header{};  // format, protection, track, sector
  std::uint16_t storedCrc = 0;
  std::uint16_t readCrc = 0;  // the CRC its bytes gave when read
};

struct DiskImage {
  Container container = Container::kFd;
  Geometry geometry;  // of each face
  int faces = 1;
  /// The sectors the container holds, plain: face 0, then face 1. A 40-track disk in an 80-track
  /// SAP keeps the archive's other tracks after its face.
  std::vector<std::uint8_t> bytes;
  std::vector<SapRecord> sapRecords;  // of a SAP, one a sector it holds
  /// Of a SAP: records not where they stand, or whose CRC is wrong: "track 3, sector 5: ...".
  std::vector<std::string> recordFaults;

  std::span<std::uint8_t> Face(int face) {
    return std::span(bytes).subspan(static_cast<std::size_t>(face) * geometry.FaceSize(), geometry.FaceSize());
  }
  std::span<const std::uint8_t> Face(int face) const {
    return std::span(bytes).subspan(static_cast<std::size_t>(face) * geometry.FaceSize(), geometry.FaceSize());
  }
};

/// A disk image read where it stands: the sectors of a .fd are its own bytes, those of a SAP
/// archive decoded into storage of the caller's.
struct DiskView {
  Container container = Container::kFd;
  Geometry geometry;
  int faces = 1;
  std::span<const std::uint8_t> bytes;  // as DiskImage::bytes
  std::vector<std::string> recordFaults;

  std::span<const std::uint8_t> Face(int face) const {
    return bytes.subspan(static_cast<std::size_t>(face) * geometry.FaceSize(), geometry.FaceSize());
  }
};

/// True when `bytes` start as a SAP archive does: a density byte, then the signature.
bool HasSapHeader(std::span<const std::uint8_t> bytes);
/// True when `path` ends in ".fd" or ".sap", in any case.
bool IsFdName(std::string_view path);
bool IsSapName(std::string_view path);

/// The geometry and faces of a .fd of `size` bytes; nothing for a size no disk image has.
std::optional<std::pair<Geometry, int>> FdLayout(std::size_t size);
/// The sizes a .fd has, for the line that refuses another: "81920, 163840, 327680 or 655360 bytes".
std::string FdSizesText();

/// True when `bytes`, named neither .fd nor .sap, are a .fd: one of its sizes, and a face 0 whose
/// track 20 is a DOS's.
bool LooksLikeFd(std::span<const std::uint8_t> bytes);

/// What a file is, told from its name and bytes: a SAP archive when it starts as one or is named
/// .sap; a .fd when it is named so, or, under another name (standard input too), when it is one of
/// the .fd's sizes with a face 0 whose track 20 is a DOS's; else no disk (a tape, for k7cat).
/// `bytes` are the file's first kLargestImage + 1 bytes, or all of it.
std::optional<Container> TellDiskImage(std::string_view path, std::span<const std::uint8_t> bytes);

/// Reads the image of `container` as ReadDiskImage does, without a copy of a .fd's bytes: a SAP
/// archive's sectors go to `storage`, which may serve again (as its records to `records` when given).
std::optional<DiskView> ViewDiskImage(Container container, std::span<const std::uint8_t> bytes,
                                      std::optional<int> tracks, std::string& refusal,
                                      std::vector<std::uint8_t>& storage, std::vector<SapRecord>* records = nullptr);

/// Reads the image of `container`. A .fd: nothing, and why in `refusal`, for a size no disk image
/// has. A SAP archive: `tracks` forces a double-density 80-track archive to be read as a disk of 40
/// or 80 tracks; else one whose tracks 40 to 79 hold only 0xE5 and whose table bytes for blocks 80
/// to 159 are all FF or all 00 is a 40-track disk; nothing, and why, for an archive without the
/// header, with a record cut short, or with another number of tracks.
std::optional<DiskImage> ReadDiskImage(Container container, std::span<const std::uint8_t> bytes,
                                       std::optional<int> tracks, std::string& refusal);

/// True when an 80-track double-density `image` read from a SAP is a 40-track disk followed by
/// formatted tracks, as the SAP tools write one.
bool IsFortyTrackSap(std::span<const std::uint8_t> faceOf80Tracks);

/// A blank disk of `faces` faces of `geometry`, each laid out by FormatFace, to be written in
/// `container`.
DiskImage BlankDisk(Container container, const Geometry& geometry, int faces = 1);

/// Makes the 40-track disk of an 80-track SAP (IsFortyTrackSap), read as 80 tracks, a disk of 80:
/// the table's bytes for blocks 80 to 159, which another tool writes 00, marked free.
void WidenFortyTrackSap(DiskImage& image);

/// The .fd of `image`'s faces (of `face` alone when given).
std::vector<std::uint8_t> WriteFd(const DiskImage& image, std::optional<int> face = std::nullopt);
/// The SAP archive of face `face` of `image`: the records it was read from, each sector's CRC made
/// anew where its bytes changed; an image not read from a SAP (no records) is written as the SAP
/// tools write one: 80 tracks (a 40-track face followed by 40 tracks of 0xE5), format and protection bytes 0.
std::vector<std::uint8_t> WriteSap(const DiskImage& image, int face = 0);

}  // namespace disk
