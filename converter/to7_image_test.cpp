#include "converter/block_writers.h"

#include <gtest/gtest.h>

#include <vector>

#include "converter/testing/read_back.h"

namespace {

const CassetteName kHello = {'H', 'E', 'L', 'L', 'O', ' ', ' ', ' '};

ByteBuffer Text(std::vector<std::uint8_t> bytes) {
  return ByteBuffer(platform::Bytes(bytes.begin(), bytes.end()));
}

// Wraps the text in a new PreparedBytes on each call, because WriteTo7Image consumes its source
// through Fill until that returns 0.
std::vector<std::uint8_t> Image(const ByteBuffer& preparedText) {
  MemorySink sink;
  PreparedBytes text(preparedText);
  WriteTo7Image(sink, kHello, text);
  return sink.bytes;
}

TEST(ByteSum, IsTheSumModulo256) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::uint8_t expected;
  } cases[] = {{{0x0D}, 0x0D}, {{0x80, 0x80}, 0x00}, {{0xFF, 0x02}, 0x01}, {{}, 0x00}};
  for (const Case& c : cases) EXPECT_EQ(c.expected, ByteSum(c.bytes));
}

TEST(ByteSum, SixteenBytesAtATimeAgreesWithOneAtATime) {
  std::vector<std::uint8_t> bytes(700);
  std::uint32_t seed = 5;
  // The fixed seed gives the same bytes on every run, so a failing start and size can be
  // reproduced.
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
  // Every length up to a few wide steps, from starts of every alignment.
  for (std::size_t start = 0; start < 17; ++start) {
    // Sizes run one by one to 70, then jump by 37: 107, 144 and so on.
    for (std::size_t size = 0; start + size <= bytes.size(); size += size < 70 ? 1 : 37) {
      const auto run = std::span(bytes).subspan(start, size);
      std::uint32_t expected = 0;
      for (std::uint8_t b : run) expected += b;
      ASSERT_EQ(static_cast<std::uint8_t>(expected), ByteSum(run)) << start << "+" << size;
      // The extra 0xAA byte is a guard that shows a write past the end, even for an empty run.
      std::vector<std::uint8_t> copy(size + 1, 0xAA);
      ASSERT_EQ(static_cast<std::uint8_t>(expected), tape::CopyAndSum(run, copy.data())) << start << "+" << size;
      ASSERT_EQ(std::vector<std::uint8_t>(run.begin(), run.end()), std::vector(copy.begin(), copy.end() - 1));
      ASSERT_EQ(0xAA, copy.back()) << "nothing past the copy";
    }
  }
}

TEST(WriteTo7Image, WorkedExampleByteForByte) {
  const std::vector<std::uint8_t> leader(10, 0xFF);
  std::vector<std::uint8_t> expected;
  auto add = [&](std::vector<std::uint8_t> bytes) { expected.insert(expected.end(), bytes.begin(), bytes.end()); };
  // Header block: leader, sync, type 00, length 20, name, "BAS", BASIC program, FF FF, six 00, checksum
  // of the length byte and payload.
  add(leader);
  add({0x01, 0x3C, 0x00, 0x14});
  add({0x48, 0x45, 0x4C, 0x4C, 0x4F, 0x20, 0x20, 0x20});
  add({0x42, 0x41, 0x53, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  // Length 20 plus the payload sum 1192 gives 1212, which is 0xBC modulo 256.
  add({0xBC});
  // Data block: leader, sync, type 01, length 17, CR "10 PRINT" CR "20 END" CR, sum + 17 + 1.
  add(leader);
  add({0x01, 0x3C, 0x01, 0x11});
  add({0x0D, 0x31, 0x30, 0x20, 0x50, 0x52, 0x49, 0x4E, 0x54, 0x0D, 0x32, 0x30, 0x20, 0x45, 0x4E, 0x44, 0x0D});
  // The text sums to 910; adding 17 + 1 gives 928, or 0xA0 modulo 256.
  add({0xA0});
  // End block: leader, sync, type FF, length 0, fixed FF.
  add(leader);
  add({0x01, 0x3C, 0xFF, 0x00, 0xFF});

  ASSERT_EQ(82u, expected.size());
  EXPECT_EQ(expected, Image(Text({0x0D, 0x31, 0x30, 0x20, 0x50, 0x52, 0x49, 0x4E, 0x54, 0x0D, 0x32, 0x30,
                                  0x20, 0x45, 0x4E, 0x44, 0x0D})));
}

TEST(WriteTo7Image, DataBlocksSplitAt255Bytes) {
  struct Case {
    std::size_t n;
    std::size_t dataBlocks;
    std::uint8_t lastLengthByte;
  } cases[] = {{1, 1, 0x01}, {254, 1, 0xFE}, {255, 1, 0xFF}, {256, 2, 0x01}, {510, 2, 0xFF}, {511, 3, 0x01}};
  for (const Case& c : cases) {
    SCOPED_TRACE("N = " + std::to_string(c.n));
    std::vector<std::uint8_t> text(c.n);
    for (std::size_t i = 0; i < c.n; ++i) text[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const std::vector<std::uint8_t> image = Image(Text(text));

    EXPECT_EQ(35 + 15 * c.dataBlocks + c.n + 15, image.size());
    EXPECT_EQ("", K7ImageFault(TargetMachine::TO7, image, kHello, text));
    const std::vector<ReadBackBlock> blocks = ReadBack(TargetMachine::TO7, image).blocks;
    ASSERT_EQ(c.dataBlocks + 2, blocks.size());
    EXPECT_EQ(c.lastLengthByte, blocks[blocks.size() - 2].lengthByte);
    for (std::size_t i = 1; i + 2 < blocks.size(); ++i) {
      EXPECT_EQ(0xFF, blocks[i].lengthByte);
      EXPECT_EQ(ByteSum(blocks[i].payload), blocks[i].checksum) << "a full block's checksum is its sum";
    }
  }
}

TEST(WriteTo7Image, SingleCrGivesOneShortBlock) {
  const std::vector<std::uint8_t> image = Image(Text({0x0D}));
  ASSERT_EQ(66u, image.size());
  // The 35-byte header block precedes it, and one payload byte makes a block of 16, hence 35 to
  // 51.
  const std::vector<std::uint8_t> dataBlock(image.begin() + 35, image.begin() + 51);
  std::vector<std::uint8_t> expected(10, 0xFF);
  for (std::uint8_t b : {0x01, 0x3C, 0x01, 0x01, 0x0D, 0x0F}) expected.push_back(b);
  EXPECT_EQ(expected, dataBlock);
}

}  // namespace
