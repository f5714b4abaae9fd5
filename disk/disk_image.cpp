#include "disk/disk_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "disk/face.h"

namespace disk {
namespace {

constexpr std::uint16_t kCrcPolynomial = 0x8408;  // 0x1021 bit-reversed
constexpr std::uint16_t kCrcInitial = 0xFFFF;

// Slicing by eight: table k gives the CRC of a byte followed by k zero bytes, so that eight bytes
// are taken in one step.
struct CrcTables {
  std::uint16_t t[8][256];
  constexpr CrcTables() : t{} {
    for (unsigned n = 0; n < 256; ++n) {
      unsigned crc = n;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ kCrcPolynomial : crc >> 1;
      t[0][n] = static_cast<std::uint16_t>(crc);
    }
    for (int k = 1; k < 8; ++k) {
      for (unsigned n = 0; n < 256; ++n) t[k][n] = static_cast<std::uint16_t>((t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF]);
    }
  }
};
constexpr CrcTables kCrc;

std::uint16_t CrcUpdate(std::uint16_t crc, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* d = bytes.data();
  std::size_t left = bytes.size();
  while (left >= 8) {
    std::uint8_t b[8];
    std::memcpy(b, d, 8);
    b[0] ^= static_cast<std::uint8_t>(crc);
    b[1] ^= static_cast<std::uint8_t>(crc >> 8);
    crc = kCrc.t[7][b[0]] ^ kCrc.t[6][b[1]] ^ kCrc.t[5][b[2]] ^ kCrc.t[4][b[3]] ^ kCrc.t[3][b[4]] ^
          kCrc.t[2][b[5]] ^ kCrc.t[1][b[6]] ^ kCrc.t[0][b[7]];
    d += 8;
    left -= 8;
  }
  for (; left > 0; --left) crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrc.t[0][(crc ^ *d++) & 0xFF]);
  return crc;
}

bool EndsWithFolded(std::string_view path, std::string_view suffix) {
  if (path.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), path.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b); });
}

struct FdSize {
  std::size_t size;
  Geometry geometry;
  int faces;
};
constexpr FdSize kFdSizes[] = {
    {81920, kSingle40, 1},
    {163840, kDouble40, 1},
    {327680, kDouble80, 1},  // as emulators read that size: never a two-face 40-track disk
    {655360, kDouble80, 2},
};

std::size_t SapRecordLength(const Geometry& geometry) {
  return kSapRecordHeaderLength + geometry.SectorSize() + kSapCrcLength;
}

void AppendSapRecord(std::vector<std::uint8_t>& out, std::span<const std::uint8_t, kSapRecordHeaderLength> header,
                     std::span<const std::uint8_t> plain, std::uint16_t crc) {
  out.insert(out.end(), header.begin(), header.end());
  for (std::uint8_t byte : plain) out.push_back(byte ^ kSapScramble);
  out.push_back(static_cast<std::uint8_t>(crc >> 8));
  out.push_back(static_cast<std::uint8_t>(crc));
}

}  // namespace

std::uint16_t SapCrc(std::span<const std::uint8_t, kSapRecordHeaderLength> header, std::span<const std::uint8_t> plain) {
  return CrcUpdate(CrcUpdate(kCrcInitial, header), plain);
}

bool HasSapHeader(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kSapHeaderLength) return false;
  if (bytes[0] != kSapDoubleDensity && bytes[0] != kSapSingleDensity) return false;
  return std::equal(kSapSignature.begin(), kSapSignature.end(), bytes.begin() + 1);
}

bool IsFdName(std::string_view path) { return EndsWithFolded(path, ".fd"); }
bool IsSapName(std::string_view path) { return EndsWithFolded(path, ".sap"); }

std::optional<std::pair<Geometry, int>> FdLayout(std::size_t size) {
  for (const FdSize& fd : kFdSizes) {
    if (fd.size == size) return std::pair(fd.geometry, fd.faces);
  }
  return std::nullopt;
}

std::string FdSizesText() { return "81920, 163840, 327680 or 655360 bytes"; }

bool LooksLikeFd(std::span<const std::uint8_t> bytes) {
  const std::optional<std::pair<Geometry, int>> layout = FdLayout(bytes.size());
  return layout && FaceView(bytes.first(layout->first.FaceSize()), layout->first).IsDosDisk();
}

std::optional<Container> TellDiskImage(std::string_view path, std::span<const std::uint8_t> bytes) {
  if (HasSapHeader(bytes) || IsSapName(path)) return Container::kSap;
  if (IsFdName(path) || LooksLikeFd(bytes)) return Container::kFd;
  return std::nullopt;
}

std::optional<DiskImage> ReadDiskImage(Container container, std::span<const std::uint8_t> bytes,
                                       std::optional<int> tracks, std::string& refusal) {
  if (container == Container::kSap) return ReadSap(bytes, tracks, refusal);
  std::optional<DiskImage> image = ReadFd(bytes, refusal);
  if (image && tracks && image->geometry.tracks != *tracks) {
    refusal = "holds " + std::to_string(image->geometry.tracks) + " tracks: it is no " + std::to_string(*tracks) +
              "-track disk";
    return std::nullopt;
  }
  return image;
}

std::optional<DiskImage> ReadFd(std::span<const std::uint8_t> bytes, std::string& refusal) {
  const std::optional<std::pair<Geometry, int>> layout = FdLayout(bytes.size());
  if (!layout) {
    refusal = "a .fd disk image has " + FdSizesText() + ", and this one has " + std::to_string(bytes.size());
    return std::nullopt;
  }
  DiskImage image;
  image.container = Container::kFd;
  image.geometry = layout->first;
  image.faces = layout->second;
  image.bytes.assign(bytes.begin(), bytes.end());
  return image;
}

bool IsFortyTrackSap(std::span<const std::uint8_t> face) {
  const FaceView whole(face, kDouble80);
  const std::span<const std::uint8_t> upper = face.subspan(kDouble40.FaceSize());
  if (!std::all_of(upper.begin(), upper.end(), [](std::uint8_t byte) { return byte == kFormatFiller; })) return false;
  const std::span<const std::uint8_t> codes = whole.Table().subspan(1 + kDouble40.Blocks());
  const auto all = [codes](std::uint8_t value) {
    return std::all_of(codes.begin(), codes.end(), [value](std::uint8_t byte) { return byte == value; });
  };
  return all(0xFF) || all(0x00);
}

std::optional<DiskImage> ReadSap(std::span<const std::uint8_t> bytes, std::optional<int> tracks, std::string& refusal) {
  if (!HasSapHeader(bytes)) {
    refusal = "does not start as a SAP archive does (a density byte, then \"" + std::string(kSapSignature) + "\")";
    return std::nullopt;
  }
  DiskImage image;
  image.container = Container::kSap;
  image.geometry = bytes[0] == kSapDoubleDensity ? kDouble80 : kSingle40;
  const std::size_t recordLength = SapRecordLength(image.geometry);
  const std::span<const std::uint8_t> records = bytes.subspan(kSapHeaderLength);
  if (records.size() % recordLength != 0) {
    refusal = "its last record is cut short: " + std::to_string(records.size() % recordLength) + " of its " +
              std::to_string(recordLength) + " bytes";
    return std::nullopt;
  }
  const std::size_t count = records.size() / recordLength;
  const bool doubleDensity = image.geometry.density == Density::kDouble;
  if (count % kSectorsPerTrack != 0 || !(count / kSectorsPerTrack == 40 || (doubleDensity && count / kSectorsPerTrack == 80))) {
    refusal = "holds " + std::to_string(count) + " sectors, and a SAP archive of a " +
              (doubleDensity ? "double-density disk holds 40 or 80 tracks of 16" : "single-density disk holds 40 tracks of 16");
    return std::nullopt;
  }
  const int archiveTracks = static_cast<int>(count / kSectorsPerTrack);
  const std::size_t sectorSize = image.geometry.SectorSize();
  image.bytes.resize(count * sectorSize);
  image.sapRecords.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* record = records.data() + i * recordLength;
    std::uint8_t* plain = image.bytes.data() + i * sectorSize;
    for (std::size_t k = 0; k < sectorSize; ++k) plain[k] = record[kSapRecordHeaderLength + k] ^ kSapScramble;
    SapRecord& kept = image.sapRecords[i];
    std::copy_n(record, kSapRecordHeaderLength, kept.header.begin());
    kept.storedCrc = static_cast<std::uint16_t>(record[recordLength - 2] << 8 | record[recordLength - 1]);
    kept.readCrc = SapCrc(kept.header, std::span(plain, sectorSize));
    const int track = static_cast<int>(i / kSectorsPerTrack);
    const int sector = static_cast<int>(i % kSectorsPerTrack) + 1;
    const std::string where = "track " + std::to_string(track) + ", sector " + std::to_string(sector) + ": ";
    if (kept.header[2] != track || kept.header[3] != sector) {
      image.recordFaults.push_back(where + "the record says track " + std::to_string(kept.header[2]) + ", sector " +
                                   std::to_string(kept.header[3]));
    }
    if (kept.storedCrc != kept.readCrc) {
      char text[64];
      std::snprintf(text, sizeof text, "CRC 0x%04X, the record's bytes give 0x%04X", kept.storedCrc, kept.readCrc);
      image.recordFaults.push_back(where + text);
    }
  }
  image.geometry.tracks = archiveTracks;
  if (doubleDensity && archiveTracks == 80) {
    if (tracks) {
      image.geometry.tracks = *tracks;
    } else if (IsFortyTrackSap(image.bytes)) {
      image.geometry.tracks = 40;
    }
  } else if (tracks && *tracks != archiveTracks) {
    refusal = "holds " + std::to_string(archiveTracks) + " tracks: it is no " + std::to_string(*tracks) + "-track disk";
    return std::nullopt;
  }
  return image;
}

DiskImage BlankDisk(Container container, const Geometry& geometry, int faces) {
  DiskImage image;
  image.container = container;
  image.geometry = geometry;
  image.faces = faces;
  image.bytes.resize(geometry.FaceSize() * static_cast<std::size_t>(faces));
  for (int face = 0; face < faces; ++face) FormatFace(image.Face(face), geometry);
  return image;
}

void WidenFortyTrackSap(DiskImage& image) {
  if (image.sapRecords.empty() || image.geometry != kDouble80 || !IsFortyTrackSap(image.bytes)) return;
  const std::span<std::uint8_t> table =
      image.Face(0).subspan(kDouble80.SectorOffset(kDirectoryTrack, kTableSector), kDouble80.TableLength());
  std::fill(table.begin() + 1 + kDouble40.Blocks(), table.end(), kFreeBlock);
}

std::vector<std::uint8_t> WriteFd(const DiskImage& image, std::optional<int> face) {
  if (face) {
    const std::span<const std::uint8_t> bytes = image.Face(*face);
    return {bytes.begin(), bytes.end()};
  }
  const std::size_t size = image.geometry.FaceSize() * static_cast<std::size_t>(image.faces);
  return {image.bytes.begin(), image.bytes.begin() + static_cast<std::ptrdiff_t>(size)};
}

std::vector<std::uint8_t> WriteSap(const DiskImage& image, int face) {
  const Geometry& geometry = image.geometry;
  const std::size_t sectorSize = geometry.SectorSize();
  std::vector<std::uint8_t> out(kSapHeaderLength);
  out[0] = geometry.density == Density::kDouble ? kSapDoubleDensity : kSapSingleDensity;
  std::copy(kSapSignature.begin(), kSapSignature.end(), out.begin() + 1);
  if (!image.sapRecords.empty() && face == 0) {
    out.reserve(kSapHeaderLength + image.sapRecords.size() * SapRecordLength(geometry));
    for (std::size_t i = 0; i < image.sapRecords.size(); ++i) {
      const SapRecord& record = image.sapRecords[i];
      const std::span<const std::uint8_t> plain = std::span(image.bytes).subspan(i * sectorSize, sectorSize);
      const std::uint16_t crc = SapCrc(record.header, plain);
      // A sector left as it was keeps the CRC it was read with, a wrong one included.
      AppendSapRecord(out, record.header, plain, crc == record.readCrc ? record.storedCrc : crc);
    }
    return out;
  }
  const int tracks = geometry.density == Density::kDouble ? 80 : 40;
  out.reserve(kSapHeaderLength + static_cast<std::size_t>(tracks) * kSectorsPerTrack * SapRecordLength(geometry));
  const std::span<const std::uint8_t> bytes = image.Face(face);
  const std::vector<std::uint8_t> formatted(sectorSize, kFormatFiller);
  for (int track = 0; track < tracks; ++track) {
    for (int sector = 1; sector <= kSectorsPerTrack; ++sector) {
      const std::array<std::uint8_t, kSapRecordHeaderLength> header = {0, 0, static_cast<std::uint8_t>(track),
                                                                       static_cast<std::uint8_t>(sector)};
      const std::span<const std::uint8_t> plain =
          track < geometry.tracks ? bytes.subspan(geometry.SectorOffset(track, sector), sectorSize) : std::span(formatted);
      AppendSapRecord(out, header, plain, SapCrc(header, plain));
    }
  }
  return out;
}

}  // namespace disk
