#include "disk/disk_image.h"

#include <gtest/gtest.h>

#include "disk/face.h"

namespace disk {
namespace {

std::vector<std::uint8_t> BlankFace(const Geometry& geometry) {
  std::vector<std::uint8_t> face(geometry.FaceSize());
  FormatFace(face, geometry);
  return face;
}

DiskImage FdOf(const Geometry& geometry, int faces = 1) {
  DiskImage image;
  image.geometry = geometry;
  image.faces = faces;
  for (int face = 0; face < faces; ++face) {
    const std::vector<std::uint8_t> bytes = BlankFace(geometry);
    image.bytes.insert(image.bytes.end(), bytes.begin(), bytes.end());
  }
  return image;
}

TEST(SapCrc, IsTheArchiveFormatsOwn) {
  const std::array<std::uint8_t, 4> header = {0x02, 0x00, 0x00, 0x01};
  const std::vector<std::uint8_t> sector(256, 0xE5);
  EXPECT_EQ(SapCrc(header, sector), 0x6246);
  // Slicing eight bytes at a time agrees with a byte at a time, whatever the length.
  std::vector<std::uint8_t> bytes(300);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  for (std::size_t length : {0, 1, 7, 8, 9, 255, 256, 300}) {
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t byte : header) {
      crc ^= byte;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
    }
    for (std::size_t i = 0; i < length; ++i) {
      crc ^= bytes[i];
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
    }
    EXPECT_EQ(SapCrc(header, std::span(bytes).first(length)), crc) << length;
  }
}

TEST(Fd, SizesTellTheGeometry) {
  struct Case {
    std::size_t size;
    Density density;
    int tracks;
    int faces;
  };
  for (const Case& c : {Case{81920, Density::kSingle, 40, 1}, Case{163840, Density::kDouble, 40, 1},
                        Case{327680, Density::kDouble, 80, 1}, Case{655360, Density::kDouble, 80, 2}}) {
    const auto layout = FdLayout(c.size);
    ASSERT_TRUE(layout) << c.size;
    EXPECT_EQ(layout->first.density, c.density);
    EXPECT_EQ(layout->first.tracks, c.tracks);
    EXPECT_EQ(layout->second, c.faces);
    EXPECT_EQ(layout->first.FaceSize() * static_cast<std::size_t>(c.faces), c.size);
  }
  std::string refusal;
  EXPECT_FALSE(ReadDiskImage(Container::kFd, std::vector<std::uint8_t>(163841), std::nullopt, refusal));
  EXPECT_EQ(refusal, "a .fd disk image has 81920, 163840, 327680 or 655360 bytes, and this one has 163841");
}

TEST(Fd, LooksLikeOneOnlyWithADosTrack) {
  std::vector<std::uint8_t> face = BlankFace(kDouble40);
  EXPECT_TRUE(LooksLikeFd(face));
  face[kDouble40.SectorOffset(20, 2) + 1 + 40] = 0xFF;  // block 40 no longer reserved
  EXPECT_FALSE(LooksLikeFd(face));
  face[kDouble40.SectorOffset(20, 2) + 1 + 40] = 0xFE;
  face[kDouble40.SectorOffset(20, 2) + 1 + 3] = 80;  // a block past the face
  EXPECT_FALSE(LooksLikeFd(face));
  face[kDouble40.SectorOffset(20, 2) + 1 + 3] = 0xC9;  // no last-block code
  EXPECT_FALSE(LooksLikeFd(face));
  face[kDouble40.SectorOffset(20, 2) + 1 + 3] = 0xC8;
  EXPECT_TRUE(LooksLikeFd(face));
  EXPECT_FALSE(LooksLikeFd(std::vector<std::uint8_t>(163840, 0xE5)));
  face.push_back(0);
  EXPECT_FALSE(LooksLikeFd(face));
}

TEST(Sap, ANewArchiveIsEightyTracksAndReadsBackAsForty) {
  DiskImage fd = FdOf(kDouble40);
  fd.bytes[kDouble40.SectorOffset(3, 4) + 10] = 0x42;
  const std::vector<std::uint8_t> sap = WriteSap(fd);
  ASSERT_EQ(sap.size(), 66 + 80 * 16 * 262u);
  EXPECT_EQ(sap[0], 1);
  // Each record: format 0, protection 0, track, sector, the bytes XORed with 0xB3, the CRC.
  const std::uint8_t* record = sap.data() + 66 + (3 * 16 + 3) * 262;
  EXPECT_EQ(record[0], 0);
  EXPECT_EQ(record[1], 0);
  EXPECT_EQ(record[2], 3);
  EXPECT_EQ(record[3], 4);
  EXPECT_EQ(record[4 + 10], 0x42 ^ 0xB3);
  std::string refusal;
  const std::optional<DiskImage> read = ReadDiskImage(Container::kSap, sap, std::nullopt, refusal);
  ASSERT_TRUE(read) << refusal;
  EXPECT_TRUE(read->recordFaults.empty());
  EXPECT_EQ(read->geometry.tracks, 40);
  EXPECT_EQ(WriteFd(*read), fd.bytes);
  EXPECT_EQ(WriteSap(*read), sap);
  EXPECT_EQ(ReadDiskImage(Container::kSap, sap, 80, refusal)->geometry.tracks, 80);
  // A table that marks a block past track 40 makes it an 80-track disk.
  DiskImage eighty = FdOf(kDouble80);
  EXPECT_EQ(ReadDiskImage(Container::kSap, WriteSap(eighty), std::nullopt, refusal)->geometry.tracks, 40);  // all FF: as a 40-track one
  eighty.bytes[kDouble80.SectorOffset(20, 2) + 1 + 100] = 0xC1;
  EXPECT_EQ(ReadDiskImage(Container::kSap, WriteSap(eighty), std::nullopt, refusal)->geometry.tracks, 80);
}

TEST(Sap, RecordFaultsAreToldAndTheirBytesKept) {
  std::vector<std::uint8_t> sap = WriteSap(FdOf(kDouble80));
  std::uint8_t* record = sap.data() + 66 + 17 * 262;  // track 1, sector 2
  record[4] ^= 0xFF;                                   // its CRC no longer holds
  sap[66 + 18 * 262 + 3] = 9;                          // track 1, sector 3 says sector 9
  std::string refusal;
  const std::optional<DiskImage> read = ReadDiskImage(Container::kSap, sap, std::nullopt, refusal);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->recordFaults.size(), 3u);
  EXPECT_EQ(read->recordFaults[0].substr(0, 25), "track 1, sector 2: CRC 0x");
  EXPECT_EQ(read->recordFaults[1], "track 1, sector 3: the record says track 1, sector 9");
  EXPECT_EQ(read->bytes[17 * 256], 0xE5 ^ 0xFF);
  // Written back unchanged, it is the same archive, wrong CRC and all.
  EXPECT_EQ(WriteSap(*read), sap);
}

TEST(Sap, RefusesWhatIsNoArchive) {
  std::vector<std::uint8_t> sap = WriteSap(FdOf(kDouble40));
  std::string refusal;
  EXPECT_FALSE(ReadDiskImage(Container::kSap, std::span(sap).first(sap.size() - 1), std::nullopt, refusal));
  EXPECT_EQ(refusal, "its last record is cut short: 261 of its 262 bytes");
  EXPECT_FALSE(ReadDiskImage(Container::kSap, std::span(sap).first(66 + 16 * 262 * 41), std::nullopt, refusal));
  EXPECT_EQ(refusal, "holds 656 sectors, and a SAP archive of a double-density disk holds 40 or 80 tracks of 16");
  sap[5] = 'x';
  EXPECT_FALSE(ReadDiskImage(Container::kSap, sap, std::nullopt, refusal));
  EXPECT_FALSE(HasSapHeader(sap));
}

TEST(Sap, SingleDensityHasSectorsOf128) {
  const DiskImage fd = FdOf(kSingle40);
  const std::vector<std::uint8_t> sap = WriteSap(fd);
  EXPECT_EQ(sap.size(), 66 + 40 * 16 * 134u);
  EXPECT_EQ(sap[0], 2);
  std::string refusal;
  const std::optional<DiskImage> read = ReadDiskImage(Container::kSap, sap, std::nullopt, refusal);
  ASSERT_TRUE(read) << refusal;
  EXPECT_EQ(read->geometry.density, Density::kSingle);
  EXPECT_EQ(read->bytes, fd.bytes);
}

TEST(Names, TellTheContainerInAnyCase) {
  EXPECT_TRUE(IsFdName("a/GAME.FD"));
  EXPECT_TRUE(IsFdName("game.Fd"));
  EXPECT_FALSE(IsFdName("game.fdx"));
  EXPECT_TRUE(IsSapName("x.SaP"));
  EXPECT_FALSE(IsSapName("sap"));
}

}  // namespace
}  // namespace disk
