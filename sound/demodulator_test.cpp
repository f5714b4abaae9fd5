#include "sound/demodulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "converter/block_writers.h"
#include "converter/prepared_text.h"
#include "sound/mo5_demodulator.h"
#include "sound/to7_demodulator.h"
#include "sound/recording_image.h"
#include "tape/tape_blocks.h"

namespace sound {
namespace {

using Bytes = std::vector<std::uint8_t>;
using tape::Family;

Bytes Image(Family family, std::size_t textSize) {
  Bytes text(textSize, 'A');
  for (std::size_t i = 0; i < textSize; i += 20) text[i] = 0x0D;
  text.back() = 0x0D;
  MemorySink sink;
  ByteBuffer buffer(platform::Bytes(text.begin(), text.end()));
  PreparedBytes source(buffer);
  const CassetteName name = {'H', 'E', 'L', 'L', 'O', ' ', ' ', ' '};
  (family == Family::kMo5 ? WriteMo5Image : WriteTo7Image)(sink, name, source);
  return sink.bytes;
}

// The sound of a tape as the times its square wave flips, in seconds, written from the facts of
// each machine's tape: MO5 biphase at 1200 bit/s, most significant bit first; TO7 5 periods of
// 4500 Hz for a 0 and 7 of 6300 Hz for a 1, bytes framed by a 0 and two 1 bits.
struct Tape {
  explicit Tape(Family family, double speed = 1) : family(family), speed(speed) {}

  Family family;
  double speed;  // a tape played faster than it was recorded
  double time = 0.2;
  std::vector<double> flips;
  std::vector<double> syncs;  // where each block's sync bytes start

  void Bit(int bit) {
    if (family == Family::kMo5) {
      flips.push_back(time);
      if (bit) flips.push_back(time + 0.5 / 1200 / speed);
      time += 1 / 1200.0 / speed;
      return;
    }
    const double frequency = (bit ? 6300 : 4500) * speed;
    for (int k = 0; k < (bit ? 14 : 10); ++k) flips.push_back(time + k / (2 * frequency));
    time += 1 / 900.0 / speed;
  }
  void Byte(std::uint8_t byte) {
    if (family == Family::kMo5) {
      for (int i = 7; i >= 0; --i) Bit(byte >> i & 1);
      return;
    }
    Bit(0);
    for (int i = 0; i < 8; ++i) Bit(byte >> i & 1);
    Bit(1);
    Bit(1);
  }
  // An image's blocks with a motor gap around each.
  void Blocks(const Bytes& image) {
    const tape::Layout& layout = tape::LayoutOf(family);
    for (std::size_t at = 0; at < image.size();) {
      const std::size_t sync = at + layout.leaderLength;
      const std::size_t end = sync + 4 + tape::PayloadSize(layout, image[sync + 3]) + 1;
      Gap(400);
      for (std::size_t i = at; i < end; ++i) {
        if (i == sync) syncs.push_back(time);
        Byte(image[i]);
      }
      Gap(100);
      at = end;
    }
  }
  void Gap(int bits) {
    for (int i = 0; i < bits; ++i) Bit(family == Family::kMo5 ? 0 : 1);
  }
};

// A WAV file in memory: 16-bit PCM, the square wave at `level`, optionally inverted and noisy,
// with a quiet channel beside it in stereo.
struct Sound {
  int rate = 44100;
  double level = 0.5;
  double noise = 0;  // RMS of white noise, against a level of 1
  bool stereoRight = false;
};

Bytes Wav(const Tape& tape, const Sound& sound) {
  const int channels = sound.stereoRight ? 2 : 1;
  const std::size_t count = static_cast<std::size_t>((tape.time + 0.2) * sound.rate);
  Bytes data;
  std::mt19937 random(7);
  std::normal_distribution<double> gauss(0, sound.noise);
  std::size_t flip = 0;
  double level = -sound.level;
  auto put = [&](double value) {
    const auto sample = static_cast<std::int16_t>(std::lround(std::clamp(value, -1.0, 1.0) * 32767));
    data.push_back(static_cast<std::uint8_t>(sample));
    data.push_back(static_cast<std::uint8_t>(sample >> 8));
  };
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / sound.rate;
    while (flip < tape.flips.size() && tape.flips[flip] <= t) ++flip, level = -level;
    const double value = (flip == 0 || flip == tape.flips.size() ? 0 : level) + (sound.noise > 0 ? gauss(random) : 0);
    if (sound.stereoRight) put(0.01 * gauss(random) / std::max(sound.noise, 1e-9) * (sound.noise > 0));
    put(value);
  }
  const auto u32 = [](Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> 8 * i));
  };
  Bytes wav = {'R', 'I', 'F', 'F'};
  u32(wav, static_cast<std::uint32_t>(36 + data.size()));
  for (char c : std::string("WAVEfmt ")) wav.push_back(static_cast<std::uint8_t>(c));
  u32(wav, 16);
  wav.insert(wav.end(), {1, 0, static_cast<std::uint8_t>(channels), 0});
  u32(wav, static_cast<std::uint32_t>(sound.rate));
  u32(wav, static_cast<std::uint32_t>(sound.rate * 2 * channels));
  wav.insert(wav.end(), {static_cast<std::uint8_t>(2 * channels), 0, 16, 0, 'd', 'a', 't', 'a'});
  u32(wav, static_cast<std::uint32_t>(data.size()));
  wav.insert(wav.end(), data.begin(), data.end());
  return wav;
}

// Where two byte strings first differ, to be read in a failure.
std::string Difference(const Bytes& expected, const Bytes& actual) {
  std::size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
  if (i == expected.size() && i == actual.size()) return "";
  return "first difference at " + std::to_string(i) + " of " + std::to_string(expected.size()) + " and " +
         std::to_string(actual.size());
}

// A recording opened over a WAV file in memory, which it keeps.
struct Opened {
  explicit Opened(Bytes bytes, const RecordingOptions& options = {}) : wav(std::move(bytes)), source(wav) {
    RecordingRefusal refusal{};
    std::string why;
    recording = OpenRecording(source, options, refusal, why);
    EXPECT_TRUE(recording) << why;
  }

  Bytes wav;
  tape::MemorySource source;
  std::unique_ptr<Recording> recording;
};

struct Decoded {
  std::optional<Family> family;
  Bytes image;                  // what the recording image serves
  std::vector<double> seconds;  // the time it tells of every seventh byte
};

Decoded Decode(Bytes wav, const RecordingOptions& options = {}) {
  Opened opened(std::move(wav), options);
  Decoded decoded;
  if (!opened.recording) return decoded;
  RecordingImage image(*opened.recording);
  if (!image.FindFirstBlock()) return decoded;
  decoded.family = opened.recording->Family();
  std::uint8_t buffer[100];
  for (std::ptrdiff_t got; (got = image.Read(buffer, sizeof buffer)) > 0;) {
    for (std::ptrdiff_t i = 0; i < got; ++i) {
      if (decoded.image.size() % 7 == 0) decoded.seconds.push_back(image.SecondsAt(decoded.image.size()));
      decoded.image.push_back(buffer[i]);
    }
  }
  return decoded;
}

TEST(Recording, TheImageOfTheSoundIsTheImageTheConvertersWrote) {
  struct Case {
    Family family;
    int rate;
    double speed;
    double level;
    double noise;
  } cases[] = {
      {Family::kMo5, 8000, 1, 0.5, 0},      {Family::kMo5, 44100, 1.08, 0.5, 0}, {Family::kMo5, 44100, 0.92, -0.5, 0},
      {Family::kMo5, 22050, 1, 0.01, 0},    {Family::kMo5, 44100, 1, 0.5, 0.12}, {Family::kTo7, 22050, 1, 0.5, 0},
      {Family::kTo7, 44100, 1.08, 0.5, 0},  {Family::kTo7, 96000, 0.92, -0.5, 0}, {Family::kTo7, 44100, 1, 0.01, 0},
      {Family::kTo7, 44100, 1, 0.5, 0.12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(tape::LayoutOf(c.family).name) + " at " + std::to_string(c.rate) + " Hz, speed " +
                 std::to_string(c.speed) + ", level " + std::to_string(c.level) + ", noise " + std::to_string(c.noise));
    const Bytes image = Image(c.family, 600);
    Tape tape(c.family, c.speed);
    tape.Blocks(image);
    const Decoded decoded = Decode(Wav(tape, {.rate = c.rate, .level = c.level, .noise = c.noise}));
    EXPECT_EQ(c.family, decoded.family);
    EXPECT_EQ("", Difference(image, decoded.image));
  }
}

TEST(Recording, EachBlockIsToldByTheTimeOfItsSyncBytes) {
  for (Family family : {Family::kMo5, Family::kTo7}) {
    SCOPED_TRACE(std::string(tape::LayoutOf(family).name));
    const Bytes image = Image(family, 300);
    Tape tape(family);
    tape.Blocks(image);
    const Opened opened(Wav(tape, {}));
    Recording* recording = opened.recording.get();
    ASSERT_TRUE(recording);
    RecoveredBlock block;
    for (double sync : tape.syncs) {
      ASSERT_TRUE(recording->NextBlock(block));
      EXPECT_NEAR(sync, block.seconds, 0.001);
      EXPECT_FALSE(block.cut);
    }
    EXPECT_FALSE(recording->NextBlock(block));
  }
}

// Blocks that no ROM loads, as a loader of its own reads them: of another type, with a wrong
// checksum, and one cut short by the next leader, which follows it at once; each is given as the
// sound holds it, the cut one ending where the next leader begins, and each block at its time.
TEST(Recording, GivesBlocksOfEveryTypeAndCutsOneWhereTheNextLeaderBegins) {
  for (const Family family : {Family::kMo5, Family::kTo7}) {
    for (const double noise : {0.0, 0.12}) {
      SCOPED_TRACE(std::string(tape::LayoutOf(family).name) + ", noise " + std::to_string(noise));
      const tape::Layout& layout = tape::LayoutOf(family);
      const Bytes other = {0x42, tape::LengthByte(layout, 3), 'A', 'B', 'C', 0x77};
      const Bytes wrongSum = {0x01, tape::LengthByte(layout, 2), 'D', 'E', 0x99};
      const Bytes cut = {0x01, tape::LengthByte(layout, 200), 'F', 'G', 'H'};
      const Bytes next = {0xFF, tape::LengthByte(layout, 0), static_cast<std::uint8_t>(family == Family::kMo5 ? 0x00 : 0xFF)};
      Tape tape(family);
      const auto leader = [&] {
        for (std::size_t i = 0; i < layout.leaderLength; ++i) tape.Byte(layout.fillerByte);
        tape.syncs.push_back(tape.time);
        tape.Byte(layout.sync[0]);
        tape.Byte(layout.sync[1]);
      };
      for (const Bytes* block : {&other, &wrongSum, &cut, &next}) {
        if (block != &next) tape.Gap(400);  // the cut block runs into the next leader
        leader();
        for (const std::uint8_t byte : *block) tape.Byte(byte);
      }
      tape.Gap(100);
      const Opened opened(Wav(tape, {.noise = noise}), {.family = family, .channel = std::nullopt});
      ASSERT_TRUE(opened.recording);
      std::vector<RecoveredBlock> found(5);
      for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(opened.recording->NextBlock(found[i])) << i;
        EXPECT_FALSE(found[i].cut) << i;
        EXPECT_NEAR(tape.syncs[i], found[i].seconds, 0.001) << i;
      }
      EXPECT_FALSE(opened.recording->NextBlock(found[4]));
      EXPECT_EQ(other, found[0].bytes);
      EXPECT_EQ(wrongSum, found[1].bytes);
      EXPECT_EQ(cut, found[2].bytes);
      EXPECT_EQ(next, found[3].bytes);
    }
  }
}

// The sound of `image` (a header, one data block and an end block) cut half way through the data block.
Tape CutInTheDataBlock(Family family, const Bytes& image) {
  Tape tape(family);
  tape.Blocks(image);
  const double cutAt = (tape.syncs[1] + tape.syncs[2]) / 2;
  std::erase_if(tape.flips, [&](double t) { return t >= cutAt; });
  tape.time = cutAt;
  return tape;
}

TEST(Recording, SoundThatEndsInsideABlockGivesWhatWasRead) {
  for (Family family : {Family::kMo5, Family::kTo7}) {
    SCOPED_TRACE(std::string(tape::LayoutOf(family).name));
    const Bytes image = Image(family, 100);
    const Tape tape = CutInTheDataBlock(family, image);
    const Opened opened(Wav(tape, {}));
    Recording* recording = opened.recording.get();
    ASSERT_TRUE(recording);
    RecoveredBlock header, data, none;
    ASSERT_TRUE(recording->NextBlock(header));
    ASSERT_TRUE(recording->NextBlock(data));
    EXPECT_FALSE(header.cut);
    EXPECT_TRUE(data.cut);
    const std::size_t dataStart = header.bytes.size() + 2 * (tape::LayoutOf(family).leaderLength + 2);
    ASSERT_LT(data.bytes.size(), image.size() - dataStart);
    EXPECT_GT(data.bytes.size(), 20u);
    // What was read before the cut is the block's start, as written (the last byte may be lost with the sound).
    const std::size_t sure = data.bytes.size() - 1;
    EXPECT_EQ(Bytes(image.begin() + static_cast<std::ptrdiff_t>(dataStart),
                    image.begin() + static_cast<std::ptrdiff_t>(dataStart + sure)),
              Bytes(data.bytes.begin(), data.bytes.begin() + static_cast<std::ptrdiff_t>(sure)));
    EXPECT_FALSE(recording->NextBlock(none));
  }
}

TEST(RecordingImage, ABlockCutByLostSoundIsServedWholeAndToldSo) {
  for (Family family : {Family::kMo5, Family::kTo7}) {
    SCOPED_TRACE(std::string(tape::LayoutOf(family).name));
    const tape::Layout& layout = tape::LayoutOf(family);
    const Bytes image = Image(family, 100);
    const Tape tape = CutInTheDataBlock(family, image);
    Opened opened(Wav(tape, {}));
    ASSERT_TRUE(opened.recording);
    RecordingImage served(*opened.recording);
    ASSERT_TRUE(served.FindFirstBlock());
    Bytes got(2 * image.size());
    std::size_t size = 0;
    for (std::ptrdiff_t n; (n = served.Read(got.data() + size, got.size() - size)) > 0;) size += static_cast<std::size_t>(n);
    got.resize(size);

    // The header, then the data block as long as its length byte announces; the end block is lost.
    const std::size_t prefix = layout.leaderLength + 2;  // leader and sync bytes
    const std::size_t header = prefix + 2 + tape::PayloadSize(layout, image[prefix + 1]) + 1;
    const std::size_t length = 2 + tape::PayloadSize(layout, image[header + prefix + 1]) + 1;
    ASSERT_EQ(header + prefix + length, got.size());
    const tape::Fault fault = {header + prefix, nullptr, 1, "checksum 0x00, the block's bytes give 0x12", {}};
    const std::string text = served.FaultText(fault);
    const std::string lost = "the sound is lost after ";
    ASSERT_NE(std::string::npos, text.find(lost)) << text;
    const std::size_t heard = std::stoul(text.substr(text.find(lost) + lost.size()));
    EXPECT_EQ("at " + TimeText(tape.syncs[1]) + ": " + lost + std::to_string(heard) + " of " +
                  std::to_string(length) + " bytes",
              text);
    ASSERT_GT(heard, 20u);
    ASSERT_LT(heard, length - 1);
    // What was heard (its last byte may be lost with the sound), then 0x00, then a checksum that
    // does not hold.
    const auto at = [&](std::size_t offset) { return static_cast<std::ptrdiff_t>(header + prefix + offset); };
    EXPECT_EQ(Bytes(image.begin(), image.begin() + at(heard - 1)), Bytes(got.begin(), got.begin() + at(heard - 1)));
    EXPECT_EQ(Bytes(length - 1 - heard, 0x00), Bytes(got.begin() + at(heard), got.end() - 1));
    const auto payload = std::span(got).subspan(static_cast<std::size_t>(at(2)), length - 3);
    EXPECT_NE(tape::Checksum(layout, tape::BlockType::kData, got[static_cast<std::size_t>(at(1))], tape::ByteSum(payload)),
              got.back());
    // Other faults of the block, and faults of a block heard whole, keep their words.
    EXPECT_EQ("at " + TimeText(tape.syncs[1]) + ": a header of 3 bytes",
              served.FaultText({header + prefix, nullptr, 1, "a header of 3 bytes", {}}));
    EXPECT_EQ("at " + TimeText(tape.syncs[0]) + ": checksum 0x00",
              served.FaultText({prefix, nullptr, 0, "checksum 0x00", {}}));
  }
}

// The faults a walk of a recording's image finds, as its lines tell them, and the text it gives.
struct Walked final : tape::TapeListener {
  explicit Walked(RecordingImage& image) : image(image) {}
  void FileBegins(const tape::TapeFile&) override {}
  void Payload(const tape::TapeFile&, std::span<const std::uint8_t> payload) override {
    text.insert(text.end(), payload.begin(), payload.end());
  }
  void FileEnds(const tape::TapeFile&) override {}
  void FaultFound(const tape::Fault& fault) override {
    lines.push_back(image.FaultText(fault));
    seconds.push_back(image.SecondsAt(fault.offset));
  }

  RecordingImage& image;
  std::vector<std::string> lines;
  std::vector<double> seconds;  // of each fault's place
  Bytes text;
};

constexpr std::string_view kLoneSyncFault = "a block cut by the next leader right after its sync bytes";

// Sync bytes that the next leader follows at once are no block: the recording gives the blocks
// around them and their time apart, and its image holds them as the sound does, the leader after
// them as after any block cut to nothing (tape::LeaderAfterCut), which the walk tells as one fault.
TEST(Recording, SyncBytesThatTheNextLeaderFollowsAtOnceAreNoBlockButOneFault) {
  for (const Family family : {Family::kMo5, Family::kTo7}) {
    for (const double noise : {0.0, 0.12}) {
      SCOPED_TRACE(std::string(tape::LayoutOf(family).name) + ", noise " + std::to_string(noise));
      const tape::Layout& layout = tape::LayoutOf(family);
      const Bytes image = Image(family, 100);  // a header, one data block, an end block
      const std::size_t data = layout.PrefixLength() + layout.headerPayloadLength + 1;  // the data block's leader
      Tape tape(family);
      tape.Blocks(Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(data)));
      tape.Gap(400);
      for (std::size_t i = 0; i < layout.leaderLength; ++i) tape.Byte(layout.fillerByte);
      const double lone = tape.time;
      tape.Byte(layout.sync[0]);
      tape.Byte(layout.sync[1]);
      for (std::size_t i = data; i < image.size(); ++i) tape.Byte(image[i]);  // the next leader at once
      tape.Gap(100);

      Opened opened(Wav(tape, {.noise = noise}));
      ASSERT_TRUE(opened.recording);
      std::vector<Bytes> blocks;
      for (RecoveredBlock block; opened.recording->NextBlock(block);) blocks.push_back(block.bytes);
      const tape::TapeBlocks written = tape::BlocksOf(image, tape::ImageStart{family});
      ASSERT_EQ(written.blocks.size(), blocks.size());
      for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(Bytes(written.blocks[i].afterSync.begin(), written.blocks[i].afterSync.end()), blocks[i]) << i;
      }
      ASSERT_EQ(1u, opened.recording->LoneSyncs().size());
      EXPECT_NEAR(lone, opened.recording->LoneSyncs().front(), 0.001);

      // The image: the sync bytes behind their leader, then the data block behind the leader that
      // cut them.
      Bytes expected(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(data + layout.leaderLength));
      expected.insert(expected.end(), {layout.sync[0], layout.sync[1]});
      expected.insert(expected.end(), tape::LeaderAfterCut(layout, {}, blocks[1]), layout.fillerByte);
      expected.insert(expected.end(), image.begin() + static_cast<std::ptrdiff_t>(data + layout.leaderLength), image.end());
      EXPECT_EQ("", Difference(expected, Decode(Wav(tape, {.noise = noise})).image));

      Opened again(Wav(tape, {.noise = noise}));
      RecordingImage served(*again.recording);
      ASSERT_TRUE(served.FindFirstBlock());
      Walked walked(served);
      const tape::WalkResult result = tape::WalkTape(served, tape::ImageStart{family}, walked);
      EXPECT_EQ(1u, result.faults);
      ASSERT_EQ(1u, walked.lines.size());
      EXPECT_TRUE(walked.lines[0].ends_with(kLoneSyncFault)) << walked.lines[0];
      EXPECT_NEAR(lone, walked.seconds[0], 0.001);
      EXPECT_EQ(100u, walked.text.size()) << "the data block after them is read whole";
    }
  }
}

// Sync bytes with no byte after them, found in noise: no block, each told once.
TEST(Recording, LoneSyncBytesInNoiseAreNoBlock) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(K7KIT_TEST_DATA_DIR "/lone_sync")) {
    found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  ASSERT_EQ(7u, found.size());
  for (const std::filesystem::path& path : found) {
    SCOPED_TRACE(path.filename().string());
    std::ifstream file(path, std::ios::binary);
    const Bytes wav((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Opened opened(wav);
    ASSERT_TRUE(opened.recording);
    std::size_t blocks = 0;
    for (RecoveredBlock block; opened.recording->NextBlock(block); ++blocks) EXPECT_FALSE(block.bytes.empty());
    EXPECT_GT(blocks, 0u);
    EXPECT_EQ(1u, opened.recording->LoneSyncs().size());

    Opened again(wav);
    RecordingImage served(*again.recording);
    ASSERT_TRUE(served.FindFirstBlock());
    Walked walked(served);
    tape::WalkTape(served, tape::ImageStart{*again.recording->Family()}, walked);
    EXPECT_EQ(1, std::count_if(walked.lines.begin(), walked.lines.end(),
                               [](const std::string& line) { return line.ends_with(kLoneSyncFault); }));
  }
}

// The blocks do not depend on how the sound is cut into feeds: the same sound, with its
// sound lost in one data block for longer than the clock bridges and in another for less, fed in
// pieces of several sizes.
TEST(Demodulator, TheBlocksAreTheSameHoweverTheSoundIsFed) {
  constexpr int kRate = 44100;
  for (Family family : {Family::kMo5, Family::kTo7}) {
    SCOPED_TRACE(std::string(tape::LayoutOf(family).name));
    Tape tape(family);
    tape.Blocks(Image(family, 1000));
    ASSERT_GE(tape.syncs.size(), 4u);
    const auto silence = [&](double from, double length) {
      std::erase_if(tape.flips, [&](double t) { return t >= from && t < from + length; });
    };
    silence(tape.syncs[1] + 0.6, 0.2);
    silence(tape.syncs[2] + 0.6, 0.03);
    std::vector<float> sound(static_cast<std::size_t>((tape.time + 0.2) * kRate));
    std::size_t flip = 0;
    float level = -0.5f;
    for (std::size_t i = 0; i < sound.size(); ++i) {
      while (flip < tape.flips.size() && tape.flips[flip] * kRate <= static_cast<double>(i)) ++flip, level = -level;
      sound[i] = flip == 0 || flip == tape.flips.size() ? 0 : level;
    }
    const auto blocksFed = [&](std::size_t piece) {
      std::unique_ptr<Demodulator> demodulator;
      if (family == Family::kMo5) demodulator = std::make_unique<Mo5Demodulator>(kRate);
      else demodulator = std::make_unique<To7Demodulator>(kRate);
      for (std::size_t at = 0; at < sound.size(); at += piece) {
        demodulator->Feed(std::span(sound).subspan(at, std::min(piece, sound.size() - at)));
      }
      demodulator->Finish();
      return std::vector<RecoveredBlock>(demodulator->Blocks().begin(), demodulator->Blocks().end());
    };
    const std::vector<RecoveredBlock> whole = blocksFed(sound.size());
    ASSERT_EQ(tape.syncs.size(), whole.size());
    EXPECT_TRUE(whole[1].cut);
    EXPECT_FALSE(IsSoundBlock(tape::LayoutOf(family), whole[2]));
    for (std::size_t piece : {1, 7, 8192, 65536}) {
      SCOPED_TRACE(piece);
      const std::vector<RecoveredBlock> fed = blocksFed(piece);
      ASSERT_EQ(whole.size(), fed.size());
      for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ("", Difference(whole[i].bytes, fed[i].bytes)) << i;
        EXPECT_EQ(whole[i].cut, fed[i].cut) << i;
        EXPECT_NEAR(whole[i].seconds, fed[i].seconds, 1e-9) << i;
      }
    }
  }
}

// A block that the next leader cuts holds fewer bytes than its length byte announces: it is no sound
// block, even where its last byte happens to be the checksum of the bytes before it.
TEST(Demodulator, ABlockCutByTheNextLeaderIsNoSoundBlockWhateverItsLastByte) {
  for (const Family family : {Family::kMo5, Family::kTo7}) {
    SCOPED_TRACE(tape::LayoutOf(family).name);
    const tape::Layout& layout = tape::LayoutOf(family);
    RecoveredBlock whole;
    whole.bytes = {0x01, tape::LengthByte(layout, 2), 0x41, 0x42};
    whole.bytes.push_back(tape::Checksum(layout, tape::BlockType::kData, whole.bytes[1], 0x41 + 0x42));
    EXPECT_TRUE(IsSoundBlock(layout, whole));
    RecoveredBlock cut = whole;  // announces 32 bytes, holds 3, the last the sum of the two before
    cut.bytes = {0x01, tape::LengthByte(layout, 32), 0x41};
    cut.bytes.push_back(tape::Checksum(layout, tape::BlockType::kData, cut.bytes[1], 0x41));
    EXPECT_FALSE(IsSoundBlock(layout, cut));
  }
}

TEST(Recording, TheFamilyAndTheChannelAreFoundOrForced) {
  for (Family family : {Family::kMo5, Family::kTo7}) {
    SCOPED_TRACE(std::string(tape::LayoutOf(family).name));
    const Bytes image = Image(family, 50);
    Tape tape(family);
    tape.Blocks(image);
    const Bytes stereo = Wav(tape, {.noise = 0.01, .stereoRight = true});
    EXPECT_EQ(image, Decode(stereo).image);
    EXPECT_EQ(image, Decode(stereo, {.family = family, .channel = Channel::kRight}).image);
    EXPECT_TRUE(Decode(stereo, {.family = std::nullopt, .channel = Channel::kLeft}).image.empty());
    const Family other = family == Family::kMo5 ? Family::kTo7 : Family::kMo5;
    EXPECT_TRUE(Decode(stereo, {.family = other, .channel = std::nullopt}).image.empty());
  }
}

TEST(RecordingImage, AnOffsetIsToldByItsBlocksTime) {
  const Bytes image = Image(Family::kTo7, 300);
  Tape tape(Family::kTo7);
  tape.Blocks(image);
  const Decoded decoded = Decode(Wav(tape, {}));
  ASSERT_EQ(image, decoded.image);
  // Block by block: leader, sync bytes and the rest all give the block's time.
  std::size_t at = 0;
  for (std::size_t block = 0; block < tape.syncs.size(); ++block) {
    const std::size_t sync = at + 10;
    const std::size_t end = sync + 4 + image[sync + 3] + 1;
    for (std::size_t offset = at; offset < end; offset += 7 - offset % 7) {
      if (offset % 7 == 0) {
        EXPECT_NEAR(tape.syncs[block], decoded.seconds[offset / 7], 0.001) << offset;
      }
    }
    at = end;
  }
  EXPECT_EQ("0:00.000", TimeText(0));
  EXPECT_EQ("1:05.043", TimeText(65.0426));
  EXPECT_EQ("61:00.000", TimeText(3660));
}

}  // namespace
}  // namespace sound
