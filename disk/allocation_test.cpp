#include "disk/allocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "disk/face_files.h"

namespace disk {
namespace {

constexpr std::size_t kTableAt = 20 * 16 * 256 + 256;  // track 20, sector 2
constexpr std::size_t kDirectoryAt = kTableAt + 256;    // sectors 3 to 16

// "F" and the number of a case's file (appended: GCC 12 warns wrongly of "F" + a string).
std::string FileName(int number) {
  std::string name = "F";
  name += std::to_string(number);
  return name;
}

NameFields Name(const std::string& name, const std::string& extension) {
  NameFields fields;
  fields.fill(' ');
  std::copy(name.begin(), name.end(), fields.begin());
  std::copy(extension.begin(), extension.end(), fields.begin() + 8);
  return fields;
}

// Bytes that tell a file and their place in it, none of them 00 (which the DOS pads with).
std::vector<std::uint8_t> Contents(std::size_t size, int seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(1 + (i * 7 + static_cast<std::size_t>(seed) * 31) % 250);
  }
  return bytes;
}

// A DOS disk as the measurements started from: blank, the DOS on blocks 0 to 4, and the blocks
// that the case takes before marked reserved.
std::vector<std::uint8_t> DosFace(const Geometry& geometry, const std::vector<int>& taken = {}) {
  std::vector<std::uint8_t> face(geometry.FaceSize());
  FormatFace(face, geometry);
  for (int block = 0; block < 5; ++block) face[kTableAt + 1 + static_cast<std::size_t>(block)] = kReservedBlock;
  for (int block : taken) face[kTableAt + 1 + static_cast<std::size_t>(block)] = kReservedBlock;
  return face;
}

std::vector<int> Range(int first, int last) {
  std::vector<int> blocks;
  for (int block = first; block <= last; ++block) blocks.push_back(block);
  return blocks;
}

// A file that a case puts (`size` bytes, named F and its number), or a deletion of the file in a slot.
struct Step {
  int size = -1;
  int deletedSlot = -1;
};
Step Put(int size) { return {size, -1}; }
Step Delete(int slot) { return {-1, slot}; }

// Where a file stands once the case has run: its slot, blocks, sectors and last count.
struct Placed {
  int slot;
  int file;  // the step that put it
  std::vector<int> blocks;
  int sectors;
};

struct Measured {
  const char* what;
  std::vector<int> takenBefore;
  std::vector<Step> steps;
  std::vector<Placed> placed;
};

std::vector<Placed> FortyOfOneBlock() {
  std::vector<Placed> placed;
  for (int track : {19, 18, 21, 17, 22, 16, 23, 15, 24, 14, 25, 13, 26, 12, 27, 11, 28, 10, 29, 9}) {
    for (int half = 0; half < 2; ++half) {
      const int file = static_cast<int>(placed.size());
      placed.push_back({file, file, {track * 2 + half}, 1});
    }
  }
  return placed;
}

// What the genuine DOS did, on a disk whose blocks 0 to 4 hold the DOS.
const Measured kMeasured[] = {
    {"four of one block", {}, {Put(10), Put(10), Put(10), Put(10)},
     {{0, 0, {38}, 1}, {1, 1, {39}, 1}, {2, 2, {36}, 1}, {3, 3, {37}, 1}}},
    {"forty of one block", {}, std::vector<Step>(40, Put(100)), FortyOfOneBlock()},
    {"255, 2040 and 256 bytes", {}, {Put(255), Put(2040), Put(256)},
     {{0, 0, {38}, 2}, {1, 1, {39, 36}, 9}, {2, 2, {37}, 2}}},
    {"five blocks with 5 to 35 taken", Range(5, 35), {Put(8202)}, {{0, 0, {38, 39, 36, 37, 42}, 33}}},
    {"three blocks with 36 to 39, 42, 44 and 47 taken", {36, 37, 38, 39, 42, 44, 47}, {Put(4106)},
     {{0, 0, {43, 45, 46}, 17}}},
    {"four blocks with 35 and 38 taken", {35, 38}, {Put(6154)}, {{0, 0, {39, 36, 37, 34}, 25}}},
    {"a deleted file's slot and block taken again", {},
     {Put(327), Put(414), Put(327), Put(2058), Delete(1), Put(414)},
     {{0, 0, {38}, 2}, {1, 5, {39}, 2}, {2, 2, {36}, 2}, {3, 3, {37, 34}, 9}}},
};

TEST(Allocation, PutsFilesOnTheBlocksTheDosChose) {
  for (const Measured& c : kMeasured) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> face = DosFace(kDouble40, c.takenBefore);
    std::vector<std::uint8_t> expected = face;
    FaceEditor editor(face, kDouble40);
    std::vector<std::vector<std::uint8_t>> contents;
    for (const Step& step : c.steps) {
      const int file = static_cast<int>(contents.size());
      contents.push_back(step.size < 0 ? std::vector<std::uint8_t>{}
                                       : Contents(static_cast<std::size_t>(step.size), file));
      if (step.deletedSlot >= 0) {
        editor.Delete(step.deletedSlot);
        continue;
      }
      const NewFile put{Name(FileName(file), "BIN"), 2, 0x00, contents.back()};
      ASSERT_EQ(editor.Put(put), PutResult::kPut);
    }

    // The table and directory as the DOS left them, byte for byte: each block the next of its
    // file, the last C0 + its sectors used; each entry its name, type, mode, first block and count.
    for (const Placed& placed : c.placed) {
      for (std::size_t i = 0; i < placed.blocks.size(); ++i) {
        expected[kTableAt + 1 + static_cast<std::size_t>(placed.blocks[i])] =
            i + 1 < placed.blocks.size() ? static_cast<std::uint8_t>(placed.blocks[i + 1])
                                         : static_cast<std::uint8_t>(0xC0 + placed.sectors - 8 * static_cast<int>(i));
      }
      const std::size_t size = contents[static_cast<std::size_t>(placed.file)].size();
      std::uint8_t entry[32] = {'F', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 'B', 'I', 'N', 0x02, 0x00,
                                static_cast<std::uint8_t>(placed.blocks[0]), static_cast<std::uint8_t>(size % 255 >> 8),
                                static_cast<std::uint8_t>(size % 255)};
      const std::string number = std::to_string(placed.file);
      std::copy(number.begin(), number.end(), entry + 1);
      std::copy(std::begin(entry), std::end(entry),
                expected.begin() + static_cast<std::ptrdiff_t>(kDirectoryAt + 32 * placed.slot));
      ASSERT_EQ(placed.sectors, static_cast<int>(size / 255 + 1));
    }
    const auto table = [](const std::vector<std::uint8_t>& f) {
      return std::vector(f.begin() + kTableAt, f.begin() + kTableAt + 256);
    };
    const auto directory = [](const std::vector<std::uint8_t>& f) {
      return std::vector(f.begin() + kDirectoryAt, f.begin() + kDirectoryAt + 14 * 256);
    };
    EXPECT_EQ(table(face), table(expected));
    EXPECT_EQ(directory(face), directory(expected));

    // Every file reads back whole, and the face has no fault.
    const FaceFiles files = ReadFaceFiles(FaceView(face, kDouble40));
    EXPECT_EQ(files.Faults(), 0u);
    ASSERT_EQ(files.files.size(), c.placed.size());
    for (std::size_t i = 0; i < c.placed.size(); ++i) {
      std::vector<std::uint8_t> back;
      AppendFileBytes(FaceView(face, kDouble40), files.files[i], back);
      EXPECT_EQ(back, contents[static_cast<std::size_t>(c.placed[i].file)]) << "slot " << c.placed[i].slot;
    }
  }
}

// True when the bytes of `face` from `from` to `to` all equal `value`.
bool All(const std::vector<std::uint8_t>& face, std::size_t from, std::size_t to, std::uint8_t value) {
  return std::all_of(face.begin() + static_cast<std::ptrdiff_t>(from), face.begin() + static_cast<std::ptrdiff_t>(to),
                     [value](std::uint8_t b) { return b == value; });
}

TEST(Allocation, FillsSectorsAsTheDosDoes) {
  // 256 bytes: a full sector and one byte; the 256th of each sector 00, the last's unused bytes
  // 00, and the block's six other sectors left as formatting left them.
  std::vector<std::uint8_t> face = DosFace(kDouble40);
  FaceEditor editor(face, kDouble40);
  const std::vector<std::uint8_t> bytes = Contents(256, 1);
  ASSERT_EQ(editor.Put({Name("A", "BIN"), 2, 0x00, bytes}), PutResult::kPut);
  const std::size_t at = kDouble40.BlockSectorOffset(38, 0);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 255, face.begin() + static_cast<std::ptrdiff_t>(at)));
  EXPECT_EQ(face[at + 255], 0x00);
  EXPECT_EQ(face[at + 256], bytes[255]);
  EXPECT_TRUE(All(face, at + 257, at + 512, 0x00));
  EXPECT_TRUE(All(face, at + 512, at + 8 * 256, kFormatFiller));

  // An empty file takes one sector, all 00, with a count of 0.
  ASSERT_EQ(editor.Put({Name("E", ""), 1, 0xFF, {}}), PutResult::kPut);
  const std::size_t empty = kDouble40.BlockSectorOffset(39, 0);
  EXPECT_TRUE(All(face, empty, empty + 256, 0x00));
  EXPECT_EQ(face[kTableAt + 1 + 39], 0xC1);
  EXPECT_EQ(face[kDirectoryAt + 32 + 13], 39);
  EXPECT_EQ(face[kDirectoryAt + 32 + 15], 0);
}

TEST(Allocation, TheOrderOfTracksGoesOnAboveOnEightyTracks) {
  const std::vector<int> forty = FirstBlockTracks(kDouble40);
  ASSERT_EQ(forty.size(), 39u);
  EXPECT_EQ(std::vector(forty.begin(), forty.begin() + 7), (std::vector<int>{19, 18, 21, 17, 22, 16, 23}));
  EXPECT_EQ(std::vector(forty.end() - 3, forty.end()), (std::vector<int>{38, 0, 39}));
  const std::vector<int> eighty = FirstBlockTracks(kDouble80);
  ASSERT_EQ(eighty.size(), 79u);
  EXPECT_EQ(std::vector(eighty.begin(), eighty.begin() + 39), forty);
  EXPECT_EQ(std::vector(eighty.begin() + 39, eighty.begin() + 42), (std::vector<int>{40, 41, 42}));
  EXPECT_EQ(eighty.back(), 79);

  // Above the directory, a file goes on towards the last track: on 80 tracks past track 39.
  std::vector<int> taken = Range(5, 39);
  for (int block : Range(42, 79)) taken.push_back(block);
  std::vector<std::uint8_t> face = DosFace(kDouble80, taken);
  FaceEditor editor(face, kDouble80);
  ASSERT_EQ(editor.Put({Name("A", "BIN"), 2, 0x00, Contents(255 * 24, 2)}), PutResult::kPut);
  EXPECT_EQ(editor.Chain(0), (std::vector<int>{80, 81, 82, 83}));
}

TEST(Allocation, ASameNameIsReplacedInItsSlotWithItsBlocksFreedFirst) {
  std::vector<std::uint8_t> face = DosFace(kDouble40);
  FaceEditor editor(face, kDouble40);
  ASSERT_EQ(editor.Put({Name("GAME", "BAS"), 0, 0x00, Contents(3000, 1)}), PutResult::kPut);  // 38, 39
  ASSERT_EQ(editor.Put({Name("CODE", "BIN"), 2, 0x00, Contents(10, 2)}), PutResult::kPut);    // 36
  // Names are the same whatever their case.
  ASSERT_EQ(editor.Put({Name("game", "bas"), 0, 0xFF, Contents(10, 3)}), PutResult::kPut);
  EXPECT_EQ(editor.FindFile(Name("GAME", "BAS")), 0);
  EXPECT_EQ(editor.Chain(0), std::vector<int>{38});
  EXPECT_EQ(face[kTableAt + 1 + 39], kFreeBlock);
  EXPECT_EQ(face[kDirectoryAt], 'g');
  EXPECT_EQ(face[kDirectoryAt + 12], 0xFF);
  EXPECT_EQ(ReadFaceFiles(FaceView(face, kDouble40)).files.size(), 2u);
}

TEST(Allocation, DeletingChangesTheNamesFirstByteAndTheChainAlone) {
  std::vector<std::uint8_t> face = DosFace(kDouble40);
  FaceEditor editor(face, kDouble40);
  ASSERT_EQ(editor.Put({Name("A", "BIN"), 2, 0x00, Contents(2100, 1)}), PutResult::kPut);  // 38, 39
  ASSERT_EQ(editor.Put({Name("B", "BIN"), 2, 0x00, Contents(10, 2)}), PutResult::kPut);    // 36
  std::vector<std::uint8_t> expected = face;
  expected[kDirectoryAt] = 0x00;
  expected[kTableAt + 1 + 38] = kFreeBlock;
  expected[kTableAt + 1 + 39] = kFreeBlock;
  editor.Delete(0);
  EXPECT_EQ(face, expected);
  // The next file takes the deleted one's slot.
  ASSERT_EQ(editor.Put({Name("C", "BIN"), 2, 0x00, Contents(10, 3)}), PutResult::kPut);
  EXPECT_EQ(face[kDirectoryAt], 'C');
  EXPECT_EQ(face[kDirectoryAt + 13], 38);
}

TEST(Allocation, AFileThatDoesNotFitChangesNothing) {
  // 73 blocks free on a DOS disk: 73 fit, 74 do not.
  std::vector<std::uint8_t> face = DosFace(kDouble40);
  FaceEditor editor(face, kDouble40);
  const std::vector<std::uint8_t> big = Contents(73 * 8 * 255 - 1, 1);
  ASSERT_EQ(BlocksFor(big.size(), kDouble40), 73);
  ASSERT_EQ(BlocksFor(big.size() + 1, kDouble40), 74);
  const std::vector<std::uint8_t> before = face;
  const std::vector<std::uint8_t> tooBig = Contents(big.size() + 1, 2);
  EXPECT_EQ(editor.Put({Name("BIG", "BIN"), 2, 0x00, tooBig}), PutResult::kNoBlocks);
  EXPECT_EQ(face, before);
  ASSERT_EQ(editor.Put({Name("BIG", "BIN"), 2, 0x00, big}), PutResult::kPut);
  EXPECT_EQ(face[kTableAt + 1 + 0], kReservedBlock);
  EXPECT_EQ(editor.View().FreeBlocks(), 0);
  // A file of the same name fits in the blocks it frees; another does not.
  EXPECT_EQ(editor.Put({Name("OTHER", "BIN"), 2, 0x00, {}}), PutResult::kNoBlocks);
  EXPECT_EQ(editor.Put({Name("BIG", "BIN"), 2, 0x00, Contents(5000, 3)}), PutResult::kPut);
  EXPECT_EQ(ReadFaceFiles(editor.View()).Faults(), 0u);
}

TEST(Allocation, AFullDirectoryTakesNoFileButOneOfAName) {
  std::vector<std::uint8_t> face = DosFace(kDouble80);
  FaceEditor editor(face, kDouble80);
  for (int file = 0; file < 112; ++file) {
    ASSERT_EQ(editor.Put({Name(FileName(file), ""), 1, 0xFF, {}}), PutResult::kPut);
  }
  const std::vector<std::uint8_t> before = face;
  EXPECT_EQ(editor.Put({Name("ONE", "MOR"), 1, 0xFF, {}}), PutResult::kNoSlot);
  EXPECT_EQ(face, before);
  EXPECT_EQ(editor.Put({Name("F7", ""), 1, 0xFF, Contents(10, 1)}), PutResult::kPut);
  EXPECT_EQ(editor.FindFile(Name("F7", "")), 7);
}

}  // namespace
}  // namespace disk
