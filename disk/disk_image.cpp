#include "disk/disk_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "disk/face.h"
#include "platform/processor.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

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

// A SAP sector unscrambled into `plain`, and the CRC of its record: the header's CRC taken on into
// the sector's bytes.
std::uint16_t DecodeSector(std::span<const std::uint8_t, kSapRecordHeaderLength> header, const std::uint8_t* stored,
                           std::uint8_t* plain, std::size_t size) {
  for (std::size_t k = 0; k < size; ++k) plain[k] = stored[k] ^ kSapScramble;
  return SapCrc(header, std::span(plain, size));
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same sixteen bytes at a time (for sectors of a multiple of 64 bytes), the CRC folded by
// carry-less multiplication. Sixteen bytes
// loaded little-endian are the CRC's polynomial bit-reversed, so that a product of two halves is
// their polynomials' product times x. A block followed by 128 bits of message is worth, modulo the
// polynomial, its first half times x^191 plus its second times x^127: two products, each of at most
// 80 bits, take its place in the next block. What is left, sixteen bytes, the tables finish.
constexpr std::uint64_t FoldConstant(int power) {
  std::uint32_t remainder = 1;  // x^power mod x^16 + x^12 + x^5 + 1, in normal bit order
  for (int i = 0; i < power; ++i) {
    remainder <<= 1;
    if (remainder & 0x10000) remainder ^= 0x11021;
  }
  std::uint64_t reflected = 0;
  for (int degree = 0; degree < 16; ++degree) {
    if (remainder >> degree & 1) reflected |= std::uint64_t{1} << (63 - degree);
  }
  return reflected;
}

// Two products that move a block `bits` further on in the message: its first half times
// x^(bits + 63), its second times x^(bits - 1).
template <int bits>
[[gnu::target("pclmul,sse4.1")]] inline __m128i FoldConstants() {
  constexpr std::uint64_t kFirst = FoldConstant(bits + 63);
  constexpr std::uint64_t kSecond = FoldConstant(bits - 1);
  return _mm_set_epi64x(static_cast<long long>(kSecond), static_cast<long long>(kFirst));
}
[[gnu::target("pclmul,sse4.1")]] inline __m128i Fold(__m128i block, __m128i constants) {
  return _mm_xor_si128(_mm_clmulepi64_si128(block, constants, 0x00), _mm_clmulepi64_si128(block, constants, 0x11));
}

// Four lanes, each folding every fourth block, so that four chains of products run side by side;
// then the lanes fold into the last.
[[gnu::target("pclmul,sse4.1")]] std::uint16_t DecodeSectorFolded(
    std::span<const std::uint8_t, kSapRecordHeaderLength> header, const std::uint8_t* stored, std::uint8_t* plain,
    std::size_t size) {
  constexpr int kLanes = 4;
  const __m128i scramble = _mm_set1_epi8(static_cast<char>(kSapScramble));
  const __m128i byFour = FoldConstants<128 * kLanes>();
  const auto load = [&](std::size_t at) {
    const __m128i block = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(stored + at)), scramble);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(plain + at), block);
    return block;
  };
  __m128i lanes[kLanes];
  for (int lane = 0; lane < kLanes; ++lane) lanes[lane] = load(16 * static_cast<std::size_t>(lane));
  // The header's CRC goes on into the sector's first two bytes.
  lanes[0] = _mm_xor_si128(lanes[0], _mm_cvtsi32_si128(CrcUpdate(kCrcInitial, header)));
  for (std::size_t at = 16 * kLanes; at < size; at += 16 * kLanes) {
    for (int lane = 0; lane < kLanes; ++lane) lanes[lane] = _mm_xor_si128(Fold(lanes[lane], byFour), load(at + 16 * lane));
  }
  const __m128i folded = _mm_xor_si128(_mm_xor_si128(Fold(lanes[0], FoldConstants<384>()), Fold(lanes[1], FoldConstants<256>())),
                                       _mm_xor_si128(Fold(lanes[2], FoldConstants<128>()), lanes[3]));
  std::uint8_t last[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(last), folded);
  return CrcUpdate(0, last);
}
#endif

using SectorDecoder = std::uint16_t (*)(std::span<const std::uint8_t, kSapRecordHeaderLength>, const std::uint8_t*,
                                        std::uint8_t*, std::size_t);
SectorDecoder ChooseSectorDecoder() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (platform::HasPclmul()) return DecodeSectorFolded;
#endif
  return DecodeSector;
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

namespace {

std::optional<DiskView> ViewFd(std::span<const std::uint8_t> bytes, std::optional<int> tracks, std::string& refusal) {
  const std::optional<std::pair<Geometry, int>> layout = FdLayout(bytes.size());
  if (!layout) {
    refusal = "a .fd disk image has " + FdSizesText() + ", and this one has " + std::to_string(bytes.size());
    return std::nullopt;
  }
  if (tracks && layout->first.tracks != *tracks) {
    refusal = "holds " + std::to_string(layout->first.tracks) + " tracks: it is no " + std::to_string(*tracks) +
              "-track disk";
    return std::nullopt;
  }
  return DiskView{.container = Container::kFd, .geometry = layout->first, .faces = layout->second, .bytes = bytes,
                  .recordFaults = {}};
}

std::string RecordPlace(std::size_t index) {
  return "track " + std::to_string(index / kSectorsPerTrack) + ", sector " + std::to_string(index % kSectorsPerTrack + 1) +
         ": ";
}

std::optional<DiskView> ViewSap(std::span<const std::uint8_t> bytes, std::optional<int> tracks, std::string& refusal,
                                std::vector<std::uint8_t>& storage, std::vector<SapRecord>* records) {
  if (!HasSapHeader(bytes)) {
    refusal = "does not start as a SAP archive does (a density byte, then \"" + std::string(kSapSignature) + "\")";
    return std::nullopt;
  }
  DiskView view;
  view.container = Container::kSap;
  view.geometry = bytes[0] == kSapDoubleDensity ? kDouble80 : kSingle40;
  const std::size_t recordLength = SapRecordLength(view.geometry);
  const std::span<const std::uint8_t> stored = bytes.subspan(kSapHeaderLength);
  if (stored.size() % recordLength != 0) {
    refusal = "its last record is cut short: " + std::to_string(stored.size() % recordLength) + " of its " +
              std::to_string(recordLength) + " bytes";
    return std::nullopt;
  }
  const std::size_t count = stored.size() / recordLength;
  const bool doubleDensity = view.geometry.density == Density::kDouble;
  if (count % kSectorsPerTrack != 0 || !(count / kSectorsPerTrack == 40 || (doubleDensity && count / kSectorsPerTrack == 80))) {
    refusal = "holds " + std::to_string(count) + " sectors, and a SAP archive of a " +
              (doubleDensity ? "double-density disk holds 40 or 80 tracks of 16" : "single-density disk holds 40 tracks of 16");
    return std::nullopt;
  }
  const int archiveTracks = static_cast<int>(count / kSectorsPerTrack);
  static const SectorDecoder decode = ChooseSectorDecoder();
  const std::size_t sectorSize = view.geometry.SectorSize();
  storage.resize(count * sectorSize);
  if (records) records->resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* record = stored.data() + i * recordLength;
    const std::span<const std::uint8_t, kSapRecordHeaderLength> header(record, kSapRecordHeaderLength);
    const std::uint16_t storedCrc = static_cast<std::uint16_t>(record[recordLength - 2] << 8 | record[recordLength - 1]);
    const std::uint16_t readCrc = decode(header, record + kSapRecordHeaderLength, storage.data() + i * sectorSize, sectorSize);
    if (records) (*records)[i] = {.header = {header[0], header[1], header[2], header[3]}, .storedCrc = storedCrc, .readCrc = readCrc};
    if (header[2] != i / kSectorsPerTrack || header[3] != i % kSectorsPerTrack + 1) {
      view.recordFaults.push_back(RecordPlace(i) + "the record says track " + std::to_string(header[2]) + ", sector " +
                                  std::to_string(header[3]));
    }
    if (storedCrc != readCrc) {
      char text[64];
      std::snprintf(text, sizeof text, "CRC 0x%04X, the record's bytes give 0x%04X", storedCrc, readCrc);
      view.recordFaults.push_back(RecordPlace(i) + text);
    }
  }
  view.bytes = storage;
  view.geometry.tracks = archiveTracks;
  if (doubleDensity && archiveTracks == 80) {
    if (tracks) {
      view.geometry.tracks = *tracks;
    } else if (IsFortyTrackSap(view.bytes)) {
      view.geometry.tracks = 40;
    }
  } else if (tracks && *tracks != archiveTracks) {
    refusal = "holds " + std::to_string(archiveTracks) + " tracks: it is no " + std::to_string(*tracks) + "-track disk";
    return std::nullopt;
  }
  return view;
}

// The image that owns the bytes `view` shows.
DiskImage Owning(const DiskView& view, std::vector<std::uint8_t>&& storage) {
  DiskImage image;
  image.container = view.container;
  image.geometry = view.geometry;
  image.faces = view.faces;
  image.recordFaults = view.recordFaults;
  if (view.container == Container::kSap) {
    image.bytes = std::move(storage);
  } else {
    image.bytes.assign(view.bytes.begin(), view.bytes.end());
  }
  return image;
}

}  // namespace

std::optional<DiskView> ViewDiskImage(Container container, std::span<const std::uint8_t> bytes,
                                      std::optional<int> tracks, std::string& refusal,
                                      std::vector<std::uint8_t>& storage, std::vector<SapRecord>* records) {
  if (container == Container::kSap) return ViewSap(bytes, tracks, refusal, storage, records);
  return ViewFd(bytes, tracks, refusal);
}

std::optional<DiskImage> ReadDiskImage(Container container, std::span<const std::uint8_t> bytes,
                                       std::optional<int> tracks, std::string& refusal) {
  std::vector<std::uint8_t> storage;
  std::vector<SapRecord> records;
  const std::optional<DiskView> view = ViewDiskImage(container, bytes, tracks, refusal, storage, &records);
  if (!view) return std::nullopt;
  DiskImage image = Owning(*view, std::move(storage));
  image.sapRecords = std::move(records);
  return image;
}

bool IsFortyTrackSap(std::span<const std::uint8_t> face) {
  const std::span<const std::uint8_t> codes = FaceView(face, kDouble80).Table().subspan(1 + kDouble40.Blocks());
  return (AllBytesAre(codes, 0xFF) || AllBytesAre(codes, 0x00)) &&
         AllBytesAre(face.subspan(kDouble40.FaceSize()), kFormatFiller);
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
