#include "disk/face_files.h"

#include <gtest/gtest.h>

#include <cstring>

namespace disk {
namespace {

// A face built byte by byte: blank, then entries and table bytes set by the test.
struct Face {
  Geometry geometry = kDouble40;
  std::vector<std::uint8_t> bytes;

  explicit Face(Geometry g = kDouble40) : geometry(g), bytes(g.FaceSize()) { FormatFace(bytes, geometry); }
  void Code(int block, std::uint8_t code) { bytes[geometry.SectorOffset(20, 2) + 1 + static_cast<std::size_t>(block)] = code; }
  void Entry(int slot, const char* name, const char* extension, std::uint8_t type, std::uint8_t mode, int first,
             std::uint16_t lastBytes) {
    DirectoryEntry entry;
    std::fill(entry.name.begin(), entry.name.end(), ' ');
    std::fill(entry.extension.begin(), entry.extension.end(), ' ');
    std::copy_n(name, std::strlen(name), entry.name.begin());
    std::copy_n(extension, std::strlen(extension), entry.extension.begin());
    entry.fileType = type;
    entry.mode = mode;
    entry.firstBlock = static_cast<std::uint8_t>(first);
    entry.lastSectorBytes = lastBytes;
    entry.Store(std::span(bytes).subspan(EntryOffset(geometry, slot)).first<kEntryLength>());
  }
  // Fills every sector of `block` with bytes that tell where they stand.
  void Fill(int block) {
    for (int s = 0; s < 8; ++s) {
      const std::size_t at = geometry.BlockSectorOffset(block, s);
      for (std::size_t i = 0; i < geometry.SectorSize(); ++i) bytes[at + i] = static_cast<std::uint8_t>(block + s + i);
    }
  }
  FaceView View() const { return FaceView(bytes, geometry); }
};

TEST(FaceFiles, ASystemDiskWithNoFile) {
  Face face;
  for (int block = 0; block < 5; ++block) face.Code(block, kReservedBlock);
  ASSERT_TRUE(face.View().IsDosDisk());
  const FaceFiles files = ReadFaceFiles(face.View());
  EXPECT_TRUE(files.files.empty());
  EXPECT_EQ(files.Faults(), 0u);
  EXPECT_EQ(face.View().FreeBlocks(), 73);
  EXPECT_EQ(face.View().FreeBlocks() * 8 * 255, 148920);
  EXPECT_FALSE(face.View().HasName());
}

TEST(FaceFiles, AGameDiskOfThreeFiles) {
  Face face;
  for (int block = 0; block < 5; ++block) face.Code(block, kReservedBlock);
  face.Entry(0, "BLITZ!", "BAS", 0, 0x00, 18, 13);
  face.Code(18, 0xC2);
  face.Entry(1, "BLITZ!", "BIN", 2, 0x00, 19, 74);
  for (int block = 19; block < 27; ++block) face.Code(block, static_cast<std::uint8_t>(block + 1));
  face.Code(27, 0xC1);
  face.Entry(2, "AUTO", "BAT", 0, 0x00, 16, 19);
  face.Code(16, 0xC1);
  const FaceFiles files = ReadFaceFiles(face.View());
  ASSERT_EQ(files.files.size(), 3u);
  EXPECT_EQ(files.Faults(), 0u);
  EXPECT_EQ(files.files[0].size, 268u);
  EXPECT_EQ(files.files[1].size, 16394u);
  EXPECT_EQ(files.files[1].blocks.size(), 9u);
  EXPECT_EQ(files.files[2].size, 19u);
  EXPECT_EQ(face.View().FreeBlocks(), 62);
}

TEST(FaceFiles, SizesAroundASector) {
  // 255 bytes: two sectors, the second with none used; 2040: nine sectors over two blocks.
  struct Case {
    std::uint8_t lastCode;
    std::uint16_t count;
    std::uint64_t size;
  };
  for (const Case& c : {Case{0xC1, 0, 0}, Case{0xC1, 254, 254}, Case{0xC2, 0, 255}, Case{0xC8, 254, 2039}}) {
    Face face;
    face.Entry(0, "F", "DAT", 1, 0xFF, 38, c.count);
    face.Code(38, c.lastCode);
    face.Fill(38);
    const FaceFiles files = ReadFaceFiles(face.View());
    ASSERT_EQ(files.files.size(), 1u);
    EXPECT_EQ(files.files[0].size, c.size);
    std::vector<std::uint8_t> bytes;
    AppendFileBytes(face.View(), files.files[0], bytes);
    ASSERT_EQ(bytes.size(), c.size);
    // Each sector gives its first 255 bytes: the 256th is not the file's.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      ASSERT_EQ(bytes[i], static_cast<std::uint8_t>(38 + i / 255 + i % 255)) << i;
    }
  }
}

TEST(FaceFiles, ChainFaultsStopBeforeTheFaultyBlock) {
  struct Case {
    const char* what;
    int first;
    std::vector<std::pair<int, std::uint8_t>> codes;
    std::size_t blocksRead;
    std::string fault;
  };
  const std::vector<Case> cases = {
      {"a loop", 38, {{38, 39}, {39, 38}}, 2, "the chain goes from block 39 to block 38, which the chain has met already: it stops at block 39"},
      {"a free block", 38, {{38, 39}}, 1, "the chain goes from block 38 to block 39, which is marked free: it stops at block 38"},
      {"a reserved block", 38, {{38, 41}}, 1, "the chain goes from block 38 to block 41, which is marked reserved: it stops at block 38"},
      {"a free first block", 38, {}, 0, "its first block, 38, is marked free: nothing of it is read"},
      {"a first block past the face", 80, {}, 0, "its first block, 80, is no block of the face (0 to 79): nothing of it is read"},
  };
  for (const Case& c : cases) {
    Face face;
    face.Entry(0, "F", "BAS", 0, 0, c.first, 10);
    for (auto [block, code] : c.codes) face.Code(block, code);
    const FaceFiles files = ReadFaceFiles(face.View());
    ASSERT_EQ(files.files.size(), 1u) << c.what;
    EXPECT_EQ(files.files[0].blocks.size(), c.blocksRead) << c.what;
    ASSERT_EQ(files.files[0].faults.size(), 1u) << c.what;
    EXPECT_EQ(files.files[0].faults[0], c.fault) << c.what;
    EXPECT_EQ(files.files[0].size, c.blocksRead * 8 * 255) << c.what;
  }
}

TEST(FaceFiles, SharedAndStrayBlocksAndCounts) {
  Face face;
  face.Entry(0, "A", "BAS", 0, 0, 38, 10);
  face.Code(38, 39);
  face.Code(39, 0xC1);
  face.Entry(1, "B", "BAS", 0, 0, 39, 300);
  face.Code(50, 0xC1);
  face.Code(51, 0xC3);
  const FaceFiles files = ReadFaceFiles(face.View());
  ASSERT_EQ(files.files.size(), 2u);
  ASSERT_EQ(files.files[1].faults.size(), 2u);
  EXPECT_EQ(files.files[1].faults[0], "block 39 is in the chain of A.BAS too");
  EXPECT_EQ(files.files[1].faults[1],
            "its last sector's count, 300, is more than the 255 bytes of a sector that a file holds: the whole sector is read");
  EXPECT_EQ(files.files[1].size, 256u);
  EXPECT_EQ(files.strayBlocks, (std::vector<int>{50, 51}));
  EXPECT_EQ(StrayBlocksText(files.strayBlocks), "blocks 50, 51 are marked taken, and no file's chain reaches them");
  EXPECT_EQ(files.Faults(), 3u);
}

TEST(FaceFiles, DeletedAndUnusedSlotsAreSkippedWhereverTheyStand) {
  Face face;
  face.Entry(0, "A", "BAS", 0, 0, 38, 10);
  face.Code(38, 0xC1);
  face.bytes[EntryOffset(face.geometry, 0)] = kDeletedEntry;
  face.Entry(5, "B", "BAS", 0, 0, 38, 10);
  face.Entry(111, "C", "BAS", 0, 0, 39, 10);
  face.Code(39, 0xC1);
  const FaceFiles files = ReadFaceFiles(face.View());
  ASSERT_EQ(files.files.size(), 2u);
  EXPECT_EQ(files.files[0].slot, 5);
  EXPECT_EQ(files.files[1].slot, 111);
  EXPECT_EQ(files.Faults(), 0u);
}

TEST(FaceFiles, SingleDensityHoldsFiftySixEntriesOf127ByteSectors) {
  Face face(kSingle40);
  ASSERT_TRUE(face.View().IsDosDisk());
  EXPECT_EQ(face.geometry.Entries(), 56);
  face.Entry(55, "S", "DAT", 1, 0xFF, 38, 5);
  face.Code(38, 0xC2);
  const FaceFiles files = ReadFaceFiles(face.View());
  ASSERT_EQ(files.files.size(), 1u);
  EXPECT_EQ(files.files[0].size, 127u + 5);
}

}  // namespace
}  // namespace disk
