#include "sound/modulator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sound/wav_writer.h"

namespace sound {
namespace {

using tape::BlockType;
using tape::Family;

// Records where the level of 16-bit samples changes (or, for a long tape, only how often and
// where last), and how many samples there are.
class EdgeRecorder final : public SampleSink {
 public:
  explicit EdgeRecorder(bool keepEdges = true) : keepEdges_(keepEdges) {}

  bool Write(const std::uint8_t* data, std::size_t size) override {
    for (std::size_t i = 0; i + 1 < size; i += 2) {
      const auto sample = static_cast<std::int16_t>(data[i] | data[i + 1] << 8);
      if (count_ > 0 && sample != last_) {
        ++edgeCount;
        lastEdge = count_;
        if (keepEdges_) edges.push_back(count_);
      }
      if (sample != 0 && sample != 24576 && sample != -24576) ++strangeSamples;
      last_ = sample;
      ++count_;
    }
    return size % 2 == 0;  // the modulator never splits a sample
  }
  std::uint64_t Count() const { return count_; }

  std::vector<std::uint64_t> edges;
  std::uint64_t edgeCount = 0;
  std::uint64_t lastEdge = 0;
  std::uint64_t strangeSamples = 0;

 private:
  bool keepEdges_;
  std::uint64_t count_ = 0;
  std::int16_t last_ = 0;
};

class MemorySink final : public SampleSink {
 public:
  bool Write(const std::uint8_t* data, std::size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  std::vector<std::uint8_t> bytes;
};

// A block after its sync bytes: type, length byte, payload, checksum (not checked here).
std::vector<std::uint8_t> Block(const tape::Layout& layout, BlockType type, std::vector<std::uint8_t> payload) {
  payload.insert(payload.begin(), {static_cast<std::uint8_t>(type), tape::LengthByte(layout, payload.size())});
  payload.push_back(0x5A);
  return payload;
}

std::vector<std::uint8_t> HeaderPayload(const tape::Layout& layout, tape::Mode mode) {
  std::vector<std::uint8_t> payload(layout.headerPayloadLength);
  const std::uint8_t name[8] = {'H', 'E', 'L', 'L', 'O', ' ', ' ', ' '};
  const std::uint8_t extension[3] = {'B', 'A', 'S'};
  // A text file has 0xFF after its mode, a tokenized program 0x00.
  const std::uint8_t modeCopy = mode == tape::Mode::kText ? 0xFF : 0x00;
  tape::WriteHeaderPayload(layout, {name, extension, tape::FileType::kBasic, mode, modeCopy}, payload);
  return payload;
}

// The tape's bits as the machine reads them, written out here independently of the modulator.
class ExpectedTape {
 public:
  explicit ExpectedTape(Family family) : layout_(tape::LayoutOf(family)) {}

  void Run(bool bit, std::uint32_t count) { bits.insert(bits.end(), count, bit); }
  void Byte(std::uint8_t byte) {
    if (layout_.family == Family::kMo5) {
      for (int i = 7; i >= 0; --i) bits.push_back((byte >> i) & 1);
    } else {
      bits.push_back(false);
      for (int i = 0; i < 8; ++i) bits.push_back((byte >> i) & 1);
      bits.insert(bits.end(), {true, true});
    }
  }
  void Block(const std::vector<std::uint8_t>& afterSync, std::size_t leader = 0) {
    for (std::size_t i = 0; i < (leader > 0 ? leader : layout_.leaderLength); ++i) Byte(layout_.fillerByte);
    Byte(layout_.sync[0]);
    Byte(layout_.sync[1]);
    for (std::uint8_t byte : afterSync) Byte(byte);
  }

  // Where the level changes, in samples: from silence at 1 s, at the end of every half period,
  // the last one back to silence. An edge falls on the first sample at or after its exact time.
  std::vector<std::uint64_t> Edges(std::uint32_t rate) const {
    // MO5: a half bit is 1/2400 s, a 1 has two; TO7: 1/63000 s ticks, a 0 has 10 half periods of 7,
    // a 1 has 14 of 5.
    const bool mo5 = layout_.family == Family::kMo5;
    const std::uint64_t ticksPerSecond = mo5 ? 2400 : 63000;
    std::vector<std::uint64_t> edges = {rate};
    std::uint64_t ticks = 0;
    for (bool bit : bits) {
      const int halves = mo5 ? (bit ? 2 : 1) : (bit ? 14 : 10);
      const int length = mo5 ? (bit ? 1 : 2) : (bit ? 5 : 7);
      for (int i = 0; i < halves; ++i) {
        ticks += length;
        edges.push_back(rate + (ticks * rate + ticksPerSecond - 1) / ticksPerSecond);
      }
    }
    return edges;
  }

  std::vector<bool> bits;

 private:
  const tape::Layout& layout_;
};

struct TimingCase {
  Family family;
  std::uint32_t rate;
  tape::Mode mode;
  std::uint32_t gapMilliseconds;
  std::uint32_t bitsBeforeData;  // the run or gap before each data block
};

// One file of two data blocks: every edge where it belongs, the runs and gaps of the right
// length, a second of silence at each end, and as many samples as announced.
TEST(TapeSound, PlacesEveryEdgeOfEveryBitAndRun) {
  const TimingCase cases[] = {
      {Family::kMo5, 8000, tape::Mode::kText, 1000, 1200},
      {Family::kMo5, 11025, tape::Mode::kText, 1000, 1200},
      {Family::kMo5, 44100, tape::Mode::kText, 250, 300},
      {Family::kMo5, 48000, tape::Mode::kText, 0, 0},
      {Family::kMo5, 44100, tape::Mode::kBinary, 1000, 300},
      {Family::kTo7, 22050, tape::Mode::kText, 1000, 900},
      {Family::kTo7, 44100, tape::Mode::kText, 10000, 9000},
      {Family::kTo7, 96000, tape::Mode::kText, 1, 1},
      {Family::kTo7, 44100, tape::Mode::kBinary, 1000, 0},
  };
  for (const TimingCase& c : cases) {
    SCOPED_TRACE(std::string(tape::LayoutOf(c.family).name) + " at " + std::to_string(c.rate) + " Hz, gap " +
                 std::to_string(c.gapMilliseconds) + " ms, mode " + std::to_string(static_cast<int>(c.mode)));
    const tape::Layout& layout = tape::LayoutOf(c.family);
    const bool settleBit = c.family == Family::kTo7;
    const std::uint32_t before = c.family == Family::kMo5 ? 1200 : 1000;
    const std::uint32_t after = c.family == Family::kMo5 ? 1800 : 1000;
    const std::vector<std::vector<std::uint8_t>> blocks = {
        Block(layout, BlockType::kHeader, HeaderPayload(layout, c.mode)),
        Block(layout, BlockType::kData, {0x0D, 0x00, 0x0A, 0x20, 0x41, 0xFF}),
        Block(layout, BlockType::kData, {0x80, 0x01}),
        Block(layout, BlockType::kEnd, {}),
    };
    TapeSound sound(c.family, {c.rate, 16}, c.gapMilliseconds);
    ExpectedTape expected(c.family);
    for (const auto& block : blocks) {
      sound.AddBlock(block);
      const bool data = block[0] == static_cast<std::uint8_t>(BlockType::kData);
      expected.Run(settleBit, data ? c.bitsBeforeData : before);
      expected.Block(block);
      if (!data) expected.Run(settleBit, after);
    }

    EdgeRecorder recorder;
    ASSERT_TRUE(sound.Write(recorder));
    const std::vector<std::uint64_t> edges = expected.Edges(c.rate);
    EXPECT_EQ(edges, recorder.edges);
    EXPECT_EQ(0u, recorder.strangeSamples);
    EXPECT_EQ(edges.back() + c.rate, recorder.Count());  // a second of silence after the last edge
    EXPECT_EQ(sound.SampleCount(), recorder.Count());
  }
}

// Blocks as the image holds them, whatever their faults: bytes that are no block right after the
// block before them, blocks without a header in a binary file's runs, a block of another type
// between runs as a header is, and a cut block followed at once by the next leader (one of its
// own at the end), whose sync bytes end where the bytes its length byte announces do, with no run
// among those bytes.
TEST(TapeSound, KeepsEveryByteOfTheImageWhereItStands) {
  for (const Family family : {Family::kMo5, Family::kTo7}) {
    SCOPED_TRACE(std::string(tape::LayoutOf(family).name));
    const tape::Layout& layout = tape::LayoutOf(family);
    const Modulation& modulation = ModulationOf(family);
    const bool runBit = modulation.runBit;
    const std::vector<std::uint8_t> first = {0xAA}, between = {0x12, 0x01, 0x34};
    const auto data = Block(layout, BlockType::kData, {0x41, 0x42});
    const auto other = Block(layout, static_cast<BlockType>(0x42), {0x43});
    const std::vector<std::uint8_t> cut = {0x01, tape::LengthByte(layout, 100), 0x44};
    const auto header = Block(layout, BlockType::kHeader, HeaderPayload(layout, tape::Mode::kText));
    const std::vector<std::uint8_t> cutEnd = {0xFF};

    TapeSound sound(family, {44100, 16}, 1000);
    sound.AddUnframed(first);
    sound.AddBlock(data);
    sound.AddUnframed(between);
    sound.AddBlock(other);
    sound.AddBlock(cut, true);
    sound.AddBlock(header);
    sound.AddBlock(cutEnd, true);

    ExpectedTape expected(family);
    for (std::uint8_t byte : first) expected.Byte(byte);
    expected.Run(runBit, modulation.runBeforeData);
    expected.Block(data);
    for (std::uint8_t byte : between) expected.Byte(byte);
    expected.Run(runBit, modulation.runAroundOuterBlock[0]);
    expected.Block(other);
    expected.Run(runBit, modulation.runAroundOuterBlock[1]);
    expected.Run(runBit, modulation.runBeforeData);
    expected.Block(cut);
    // Right after the cut block, its sync bytes the last of the 100 bytes more that it announces.
    expected.Block(header, 98);
    expected.Run(runBit, modulation.runAroundOuterBlock[1]);
    expected.Run(runBit, modulation.runAroundOuterBlock[0]);
    expected.Block(cutEnd);
    expected.Block({}, 255);  // the leader that ends it, of the 257 bytes it announces...
    if (modulation.framed) expected.Run(runBit, modulation.runAroundOuterBlock[1]);  // ... then an idle line
    // Past the bytes a cut block announces, the runs come back; the leader after it ends among
    // them.
    const std::vector<std::uint8_t> shortCut = {0x01, tape::LengthByte(layout, 3), 0x44};
    const auto after = Block(layout, BlockType::kEnd, {});
    TapeSound past(family, {44100, 16}, 1000);
    past.AddBlock(shortCut, true);
    past.AddBlock(after);
    ExpectedTape expectedPast(family);
    expectedPast.Run(runBit, modulation.runBeforeData);
    expectedPast.Block(shortCut);
    expectedPast.Block(after, 1);  // the three bytes announced past the cut: a filler and the sync bytes
    expectedPast.Run(runBit, modulation.runAroundOuterBlock[1]);
    EdgeRecorder pastRecorder;
    ASSERT_TRUE(past.Write(pastRecorder));
    EXPECT_EQ(expectedPast.Edges(44100), pastRecorder.edges);

    EdgeRecorder recorder;
    ASSERT_TRUE(sound.Write(recorder));
    EXPECT_EQ(expected.Edges(44100), recorder.edges);
    EXPECT_EQ(sound.SampleCount(), recorder.Count());
  }
}

// Over an hour of tape the last edge still falls on its exact sample: nothing accumulates from
// edge to edge.
TEST(TapeSound, DoesNotDriftOverALongTape) {
  constexpr std::uint32_t kRate = 44101;  // shares no factor with either family's ticks
  for (const Family family : {Family::kMo5, Family::kTo7}) {
    SCOPED_TRACE(std::string(tape::LayoutOf(family).name));
    const tape::Layout& layout = tape::LayoutOf(family);
    std::vector<std::uint8_t> payload(layout.dataCapacity);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 37);
    const std::vector<std::uint8_t> block = Block(layout, BlockType::kData, payload);
    // Blocks without a header have a binary file's run before each.
    TapeSound sound(family, {kRate, 16}, 1);
    ExpectedTape expected(family);
    const int blocks = family == Family::kMo5 ? 2000 : 1200;
    for (int i = 0; i < blocks; ++i) {
      sound.AddBlock(block);
      expected.Run(family == Family::kTo7, ModulationOf(family).runBeforeData);
      expected.Block(block);
    }
    EdgeRecorder recorder(false);
    ASSERT_TRUE(sound.Write(recorder));
    const std::vector<std::uint64_t> edges = expected.Edges(kRate);
    EXPECT_EQ(edges.size(), recorder.edgeCount);
    EXPECT_EQ(edges.back(), recorder.lastEdge);
    EXPECT_GT(recorder.Count(), std::uint64_t{kRate} * 3600);
  }
}

TEST(TapeSound, Writes8BitSamplesUnsigned) {
  const tape::Layout& layout = tape::kMo5Layout;
  TapeSound sound(Family::kMo5, {8000, 8}, 1000);
  sound.AddBlock(Block(layout, BlockType::kEnd, {}));
  MemorySink sink;
  ASSERT_TRUE(sound.Write(sink));
  ASSERT_EQ(sound.SampleCount(), sink.bytes.size());
  EXPECT_EQ(std::vector<std::uint8_t>(8000, 128), std::vector<std::uint8_t>(sink.bytes.begin(), sink.bytes.begin() + 8000));
  // The first 0 bit: 1/1200 s high, then low.
  EXPECT_EQ(224, sink.bytes[8000]);
  EXPECT_EQ(224, sink.bytes[8006]);
  EXPECT_EQ(32, sink.bytes[8007]);
}

// Header fields written out: the sizes, the rate, and the pad byte after odd data.
TEST(WavWriter, WritesTheStandardHeaderAndPadsOddData) {
  TapeSound sound(Family::kMo5, {11025, 8}, 1);
  sound.AddBlock(Block(tape::kMo5Layout, BlockType::kData, {0x41, 0x42}));
  const std::uint64_t samples = sound.SampleCount();
  ASSERT_EQ(1u, samples % 2);  // 2 s of silence and 300 + 184 bits of 1/1200 s
  MemorySink sink;
  ASSERT_EQ(WavWriteStatus::kWritten, WriteWav(sound, sink));
  ASSERT_EQ(44 + samples + 1, sink.bytes.size());
  const auto u32 = [&](std::size_t at) {
    return std::uint32_t{sink.bytes[at]} | sink.bytes[at + 1] << 8 | sink.bytes[at + 2] << 16 |
           std::uint32_t{sink.bytes[at + 3]} << 24;
  };
  EXPECT_EQ(0, std::memcmp(sink.bytes.data(), "RIFF", 4));
  EXPECT_EQ(36 + samples + 1, u32(4));         // all that follows, the pad byte too
  EXPECT_EQ(0, std::memcmp(&sink.bytes[8], "WAVEfmt ", 8));
  EXPECT_EQ(16u, u32(16));                     // the format chunk's size
  EXPECT_EQ(0x00010001u, u32(20));             // PCM, one channel
  EXPECT_EQ(11025u, u32(24));                  // samples per second
  EXPECT_EQ(11025u, u32(28));                  // bytes per second
  EXPECT_EQ(0x00080001u, u32(32));             // one byte per sample, 8 bits
  EXPECT_EQ(0, std::memcmp(&sink.bytes[36], "data", 4));
  EXPECT_EQ(samples, u32(40));                 // the data without the pad byte
  EXPECT_EQ(0, sink.bytes.back());
}

TEST(WavWriter, RefusesASoundLongerThanAWavFileHolds) {
  EXPECT_TRUE(WavHeader({192000, 16}, (std::uint64_t{0xFFFFFFFF} - 36) / 2));
  EXPECT_FALSE(WavHeader({192000, 16}, (std::uint64_t{0xFFFFFFFF} - 36) / 2 + 1));
}

}  // namespace
}  // namespace sound
