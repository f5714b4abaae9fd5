#include "converter/block_writers.h"

#include <gtest/gtest.h>

#include <vector>

#include "converter/testing/read_back.h"

namespace {

const CassetteName kHello = {'H', 'E', 'L', 'L', 'O', ' ', ' ', ' '};

ByteBuffer Text(std::vector<std::uint8_t> bytes) {
  return ByteBuffer(platform::Bytes(bytes.begin(), bytes.end()));
}

// PreparedBytes only views `preparedText`, which must therefore live until the image is written.
std::vector<std::uint8_t> Image(const ByteBuffer& preparedText) {
  MemorySink sink;
  PreparedBytes text(preparedText);
  WriteMo5Image(sink, kHello, text);
  return sink.bytes;
}

TEST(NegatedByteSum, GivesTheByteThatCompletesAMultipleOf256) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::uint8_t expected;
  } cases[] = {{{0x0D}, 0xF3}, {{0x00}, 0x00}, {{0x80, 0x80}, 0x00}, {{0x01}, 0xFF}, {{}, 0x00}};
  for (const Case& c : cases) {
    // Reset for each case, because the byte sum is subtracted from the value already there.
    std::int32_t runningValue = 0;
    EXPECT_EQ(c.expected, NegatedByteSum(c.bytes, runningValue));
    EXPECT_EQ(c.expected, runningValue) << "the running value holds the result too";
  }
}

TEST(WriteMo5Image, WorkedExampleByteForByte) {
  const std::vector<std::uint8_t> leader(16, 0x01);
  std::vector<std::uint8_t> expected;
  auto add = [&](std::vector<std::uint8_t> bytes) { expected.insert(expected.end(), bytes.begin(), bytes.end()); };
  // Header block: leader, sync, type 00, length 14 + 2, name, "BAS", BASIC program, FF FF, checksum.
  add(leader);
  add({0x3C, 0x5A, 0x00, 0x10});
  add({0x48, 0x45, 0x4C, 0x4C, 0x4F, 0x20, 0x20, 0x20});
  add({0x42, 0x41, 0x53, 0x00, 0xFF, 0xFF});
  // The payload sums to 1192, which is 168 modulo 256, and 256 - 168 = 88 = 0x58.
  add({0x58});
  // Data block: leader, sync, type 01, length 17 + 2, CR "10 PRINT" CR "20 END" CR, checksum.
  add(leader);
  add({0x3C, 0x5A, 0x01, 0x13});
  add({0x0D, 0x31, 0x30, 0x20, 0x50, 0x52, 0x49, 0x4E, 0x54, 0x0D, 0x32, 0x30, 0x20, 0x45, 0x4E, 0x44, 0x0D});
  add({0x72});
  // End block: leader, sync, type FF, length 0 + 2, fixed 00.
  add(leader);
  add({0x3C, 0x5A, 0xFF, 0x02, 0x00});

  ASSERT_EQ(94u, expected.size());
  EXPECT_EQ(expected, Image(Text({0x0D, 0x31, 0x30, 0x20, 0x50, 0x52, 0x49, 0x4E, 0x54, 0x0D, 0x32, 0x30,
                                  0x20, 0x45, 0x4E, 0x44, 0x0D})));
}

TEST(WriteMo5Image, DataBlocksSplitAt254Bytes) {
  struct Case {
    std::size_t n;
    std::size_t dataBlocks;
    std::uint8_t lastLengthByte;
  } cases[] = {{1, 1, 0x03}, {253, 1, 0xFF}, {254, 1, 0x00}, {255, 2, 0x03}, {508, 2, 0x00}, {509, 3, 0x03}};
  for (const Case& c : cases) {
    SCOPED_TRACE("N = " + std::to_string(c.n));
    std::vector<std::uint8_t> text(c.n);
    for (std::size_t i = 0; i < c.n; ++i) text[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const std::vector<std::uint8_t> image = Image(Text(text));

    EXPECT_EQ(35 + 21 * c.dataBlocks + c.n + 21, image.size());
    EXPECT_EQ("", K7ImageFault(TargetMachine::MO5, image, kHello, text));
    const std::vector<ReadBackBlock> blocks = ReadBack(TargetMachine::MO5, image).blocks;
    ASSERT_EQ(c.dataBlocks + 2, blocks.size());
    EXPECT_EQ(c.lastLengthByte, blocks[blocks.size() - 2].lengthByte);
    for (std::size_t i = 1; i + 2 < blocks.size(); ++i) EXPECT_EQ(0x00, blocks[i].lengthByte);
  }
}

TEST(WriteMo5Image, SingleCrGivesOneShortBlock) {
  const std::vector<std::uint8_t> image = Image(Text({0x0D}));
  ASSERT_EQ(78u, image.size());
  // The data block follows the 35-byte header block and takes 20 + 1 + 1 = 22 bytes.
  const std::vector<std::uint8_t> dataBlock(image.begin() + 35, image.begin() + 57);
  std::vector<std::uint8_t> expected(16, 0x01);
  for (std::uint8_t b : {0x3C, 0x5A, 0x01, 0x03, 0x0D, 0xF3}) expected.push_back(b);
  EXPECT_EQ(expected, dataBlock);
}

}  // namespace
