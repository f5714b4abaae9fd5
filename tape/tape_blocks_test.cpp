#include "tape/tape_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/block_writers.h"
#include "converter/prepared_text.h"

namespace tape {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A block as the writers frame it: leader, sync bytes, type, length byte, payload, checksum (or
// `checksum` in its place).
Bytes Block(const Layout& layout, std::uint8_t type, const Bytes& payload, int checksum = -1) {
  Bytes block(layout.leaderLength, layout.fillerByte);
  block.insert(block.end(), {layout.sync[0], layout.sync[1], type, LengthByte(layout, payload.size())});
  block.insert(block.end(), payload.begin(), payload.end());
  const std::uint8_t sum = ByteSum(payload);
  block.push_back(checksum >= 0 ? static_cast<std::uint8_t>(checksum)
                                : Checksum(layout, static_cast<BlockType>(type), block[layout.leaderLength + 3], sum));
  return block;
}

// What follows the sync bytes of `block`.
Bytes AfterSync(const Layout& layout, const Bytes& block) { return Bytes(block.begin() + layout.leaderLength + 2, block.end()); }

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

struct Kept {
  Bytes afterSync;
  Bytes unframed;
  bool cut;
  bool operator==(const Kept&) const = default;
};

std::vector<Kept> KeptOf(const Bytes& image, Family family) {
  std::vector<Kept> kept;
  for (const TapeBlock& block : BlocksOf(image, ImageStart{family}).blocks) {
    kept.push_back({Bytes(block.afterSync.begin(), block.afterSync.end()), Bytes(block.unframed.begin(), block.unframed.end()),
                    block.cut});
  }
  return kept;
}

class TapeBlocksTest : public testing::TestWithParam<Family> {
 protected:
  const Layout& layout_ = LayoutOf(GetParam());
};

TEST_P(TapeBlocksTest, AWrittenImageIsItsFramedBlocksAndNothingElse) {
  MemorySink sink;
  const std::string text(900, 'A');  // several data blocks
  ByteBuffer buffer(platform::Bytes(text.begin(), text.end()));
  PreparedBytes source(buffer);
  (GetParam() == Family::kMo5 ? WriteMo5Image : WriteTo7Image)(sink, {'H', 'E', 'L', 'L', 'O', ' ', ' ', ' '}, source);
  const TapeBlocks found = BlocksOf(sink.bytes, ImageStart{GetParam()});
  ASSERT_GE(found.blocks.size(), 5u);
  EXPECT_TRUE(found.unframedFirst.empty());
  std::size_t at = 0;
  for (const TapeBlock& block : found.blocks) {
    // Each block right after the one before, behind its leader.
    EXPECT_EQ(at + layout_.leaderLength, block.offset);
    EXPECT_EQ(AnnouncedLength(layout_, block.afterSync[1]), block.afterSync.size());
    EXPECT_FALSE(block.cut);
    EXPECT_TRUE(block.unframed.empty());
    at = block.offset + 2 + block.afterSync.size();
  }
  EXPECT_EQ(sink.bytes.size(), at);
}

TEST_P(TapeBlocksTest, EveryBlockIsKeptWhateverItsFaults) {
  const Layout& l = layout_;
  const Bytes good = Block(l, 0x01, Text("ABC"));
  const Bytes unknownType = Block(l, 0x42, Text("XY"));
  const Bytes wrongSum = Block(l, 0x01, Text("DEF"), 0x77);
  // A payload that holds a leader's end and sync bytes, in a block whose checksum holds: its own bytes.
  const Bytes inner = Block(l, 0x01, {'G', l.fillerByte, l.sync[0], l.sync[1], 'H'});
  const Bytes end = Block(l, 0xFF, {});
  const Bytes image = Join({good, unknownType, wrongSum, inner, end});
  EXPECT_EQ(KeptOf(image, GetParam()), (std::vector<Kept>{{AfterSync(l, good), {}, false},
                                                          {AfterSync(l, unknownType), {}, false},
                                                          {AfterSync(l, wrongSum), {}, false},
                                                          {AfterSync(l, inner), {}, false},
                                                          {AfterSync(l, end), {}, false}}));
}

TEST_P(TapeBlocksTest, ABlockIsCutByTheNextLeaderOrTheImagesEnd) {
  const Layout& l = layout_;
  const Bytes next = Block(l, 0x01, Text("NEXT"));
  // A length byte that runs past the next block: the block ends at the next leader, whose filler
  // is not its own.
  Bytes tooLong = Block(l, 0x01, Text("ABCD"));
  tooLong[l.leaderLength + 3] = LengthByte(l, 200);
  tooLong.back() = l.fillerByte;  // what stood as its checksum joins the leader after it
  const Bytes cutBytes = {0x01, LengthByte(l, 200), 'A', 'B', 'C', 'D'};
  // A wrong checksum and a leader's end among its bytes: cut there too.
  Bytes wrongSum = Block(l, 0x01, {'E', l.fillerByte, l.sync[0], l.sync[1], 0x01, LengthByte(l, 1)}, 0x00);
  wrongSum.insert(wrongSum.end() - 1, 'F');
  // Cut by the image's end, its trailing filler the tape's.
  const Bytes atEnd = {0x00, LengthByte(l, 14), 'N', 'A', 'M', 'E', l.fillerByte, l.fillerByte};
  Bytes leaderAtEnd(l.leaderLength, l.fillerByte);
  leaderAtEnd.insert(leaderAtEnd.end(), {l.sync[0], l.sync[1]});
  leaderAtEnd.insert(leaderAtEnd.end(), atEnd.begin(), atEnd.end());

  const Bytes image = Join({tooLong, next, wrongSum, leaderAtEnd});
  const Bytes inWrongSum = {0x01, LengthByte(l, 1), 'F', 0x00};  // the block found inside, whole
  const std::vector<Kept> kept = KeptOf(image, GetParam());
  EXPECT_EQ(kept, (std::vector<Kept>{{cutBytes, {}, true},
                                     {AfterSync(l, next), {}, false},
                                     {{0x01, LengthByte(l, 6), 'E'}, {}, true},
                                     {inWrongSum, {}, false},
                                     {{0x00, LengthByte(l, 14), 'N', 'A', 'M', 'E'}, {}, true}}));
}

TEST_P(TapeBlocksTest, BytesBetweenBlocksAreKeptAfterTheBlockBeforeThemWithoutFillerOrSignatures) {
  const Layout& l = layout_;
  const Bytes header = Block(l, 0x00, Bytes(l.headerPayloadLength, ' '));
  const Bytes data = Block(l, 0x01, Text("ABC"));
  const Bytes f = {l.fillerByte, l.fillerByte};
  // Noise with filler inside it and a signature before the next leader; a signature before every
  // block, as one emulator writes; junk before the first block; zeros after the end block.
  const Bytes image = Join({Text("??"), f, header, f, Text("JU"), f, Text("NK"), f, Text("DCMOTO"), data,
                            Text("DCMO5"), data, Block(l, 0xFF, {}), {0, 0, 0, 0}});
  const TapeBlocks found = BlocksOf(image, ImageStart{GetParam()});
  EXPECT_EQ(Text("??"), Bytes(found.unframedFirst.begin(), found.unframedFirst.end()));
  const std::vector<Kept> kept = KeptOf(image, GetParam());
  ASSERT_EQ(4u, kept.size());
  EXPECT_EQ(Join({Text("JU"), f, Text("NK")}), kept[0].unframed);
  EXPECT_EQ(Bytes{}, kept[1].unframed);
  EXPECT_EQ(Bytes{}, kept[2].unframed);
  EXPECT_EQ((Bytes{0, 0, 0, 0}), kept[3].unframed);
  for (const Kept& block : kept) EXPECT_FALSE(block.cut);
}

TEST_P(TapeBlocksTest, AnImageWithNoLeaderStartsAtItsFirstSyncBytes) {
  const Layout& l = layout_;
  const Bytes block = Block(l, 0x01, Text("ABC"));
  const Bytes bare(block.begin() + l.leaderLength, block.end());
  EXPECT_EQ(KeptOf(bare, GetParam()), (std::vector<Kept>{{AfterSync(l, block), {}, false}}));
  EXPECT_TRUE(KeptOf(Text("no sync"), GetParam()).empty());
}

// The leader after a cut block ends where the bytes it announces do, so that a reader takes those
// bytes for it as the image has them; shorter when they would hold as a whole block by chance.
TEST_P(TapeBlocksTest, TheLeaderAfterACutBlockEndsWhereItsAnnouncedBytesDo) {
  const Layout& l = layout_;
  const Bytes next = {0x01, LengthByte(l, 1), 'X', 0x00};
  const Bytes held = {0x01, LengthByte(l, 10), 'A', 'B'};  // 13 announced, 4 held
  EXPECT_EQ(7u, LeaderAfterCut(l, held, next));
  EXPECT_EQ(7u, LeaderAfterCut(l, held, {}));
  EXPECT_EQ(256u, LeaderAfterCut(l, {}, next));  // a length byte read from the leader's filler
  // A byte of the payload chosen so that the announced bytes, read with a leader of 7, hold.
  Bytes holding = held;
  Bytes read = holding;
  read.insert(read.end(), 7, l.fillerByte);
  read.insert(read.end(), {l.sync[0], l.sync[1]});
  const std::uint8_t want = Checksum(l, BlockType::kData, read[1], ByteSum(std::span(read).subspan(2, 10)));
  holding[3] = static_cast<std::uint8_t>(holding[3] + read.back() - want);  // one payload byte moves the sum
  if (l.checksumNegatesPayload) holding[3] = static_cast<std::uint8_t>(holding[3] - 2 * (read.back() - want));
  read.assign(holding.begin(), holding.end());
  read.insert(read.end(), 7, l.fillerByte);
  read.insert(read.end(), {l.sync[0], l.sync[1]});
  ASSERT_EQ(read.back(), Checksum(l, BlockType::kData, read[1], ByteSum(std::span(read).subspan(2, 10))));
  const std::size_t shorter = LeaderAfterCut(l, holding, next);
  EXPECT_GE(shorter, 1u);
  EXPECT_LT(shorter, 7u);
  // Read with that leader, the cut block is cut again, and the next block is whole after it.
  const Bytes again = Join({Bytes(l.leaderLength, l.fillerByte), {l.sync[0], l.sync[1]}, holding,
                            Bytes(shorter, l.fillerByte), {l.sync[0], l.sync[1]}, next});
  EXPECT_EQ(KeptOf(again, GetParam()), (std::vector<Kept>{{holding, {}, true}, {next, {}, false}}));
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, TapeBlocksTest, testing::Values(Family::kMo5, Family::kTo7),
                         [](const auto& info) { return std::string(LayoutOf(info.param).name); });

}  // namespace
}  // namespace tape
