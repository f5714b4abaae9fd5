#include "tape/tape_walk.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "converter/block_writers.h"
#include "platform/file_system.h"
#include "platform/testing/scratch_directory.h"
#include "converter/prepared_text.h"
#include "tape/fault_runs.h"

namespace tape {
namespace {

using Bytes = std::vector<std::uint8_t>;

const CassetteName kHello = {'H', 'E', 'L', 'L', 'O', ' ', ' ', ' '};
// Seventeen bytes that fit one data block. Their sum is 910, or 0x8E modulo 256, and the checksums
// expected further down follow from it, so a change here changes those strings as well as the "1
// 17" counts.
const Bytes kText = {0x0D, '1', '0', ' ', 'P', 'R', 'I', 'N', 'T', 0x0D, '2', '0', ' ', 'E', 'N', 'D', 0x0D};

// The default name is padded with spaces to eight characters; the walk reports it trimmed and with
// the extension, as HELLO.BAS. Any family other than kMo5 gets the TO7 writer.
Bytes Image(Family family, const Bytes& text, const CassetteName& name = kHello) {
  MemorySink sink;
  ByteBuffer buffer(platform::Bytes(text.begin(), text.end()));
  PreparedBytes source(buffer);
  (family == Family::kMo5 ? WriteMo5Image : WriteTo7Image)(sink, name, source);
  return sink.bytes;
}

// What a walk found, in a form easy to compare.
struct Found final : TapeListener {
  std::vector<std::string> files;  // "NAME faults blocks bytes"
  std::vector<Bytes> payloads;     // per file
  std::vector<std::string> faults; // "offset:block:what"
  std::vector<std::string> kinds;

  void FileBegins(const TapeFile&) override { payloads.emplace_back(); }
  void Payload(const TapeFile&, std::span<const std::uint8_t> payload) override {
    payloads.back().insert(payloads.back().end(), payload.begin(), payload.end());
  }
  void FileEnds(const TapeFile& file) override {
    files.push_back(file.name + " " + std::to_string(file.faults) + " " + std::to_string(file.dataBlocks) + " " +
                    std::to_string(file.payloadBytes));
  }
  void FaultFound(const Fault& fault) override {
    faults.push_back(std::to_string(fault.offset) + ":" + (fault.file ? std::to_string(fault.block) : "-") + ":" +
                     fault.what);
    kinds.emplace_back(fault.kind);
  }
};

// Every fault has a kind: its message without numbers, short enough for a line of a run.
void ExpectKinds(const Found& found) {
  for (std::size_t i = 0; i < found.kinds.size(); ++i) {
    SCOPED_TRACE(found.faults[i]);
    const std::string& kind = found.kinds[i];
    EXPECT_FALSE(kind.empty());
    EXPECT_EQ(kind.npos, kind.find_first_of("0123456789")) << kind;
    EXPECT_LT(kind.size(), 80u) << kind;
  }
}

struct Walked {
  Found found;
  std::optional<ImageStart> start;
  ImageRefusal refusal{};
  WalkResult result;
};

// Detection reads from its own source, so that the walk gets a second one still at byte 0. When no
// start is found the walk is skipped: start stays empty, refusal holds the reason and result keeps
// its defaults. Callers must check start before they read the rest.
Walked WalkImage(const Bytes& image, std::optional<Family> forced = std::nullopt) {
  Walked walked;
  MemorySource probe(image);
  walked.start = DetectImageStart(probe, forced, walked.refusal);
  if (!walked.start) return walked;
  MemorySource source(image);
  walked.result = WalkTape(source, *walked.start, walked.found);
  return walked;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// `image`, as the converters write it, with `signature` before the leader of each block, as one
// emulator writes its images.
Bytes WithSignatures(Family family, const Bytes& image, std::string_view signature) {
  const Layout& layout = LayoutOf(family);
  Bytes signed_;
  for (std::size_t at = 0; at < image.size();) {
    const std::size_t length = layout.PrefixLength() + PayloadSize(layout, image[at + layout.PrefixLength() - 1]) + 1;
    signed_.insert(signed_.end(), signature.begin(), signature.end());
    signed_.insert(signed_.end(), image.begin() + static_cast<std::ptrdiff_t>(at),
                   image.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  }
  return signed_;
}

TEST(WalkTape, SoundImagesOfBothFamiliesGiveTheirTextBack) {
  for (Family family : {Family::kMo5, Family::kTo7}) {
    // The sizes sit around a full block, which is 254 payload bytes on MO5 and 255 on TO7. So 255
    // bytes take two MO5 blocks but one TO7 block, and 509 bytes take three (254 + 254 + 1)
    // against two (255 + 254).
    for (std::size_t size : {1u, 17u, 254u, 255u, 256u, 509u, 5000u}) {
      Bytes text(size, 'A');
      // With a size of 1 both ends are the same byte, so the text is a lone carriage return.
      text.front() = text.back() = 0x0D;
      const Walked walked = WalkImage(Image(family, text));
      SCOPED_TRACE(std::to_string(size) + " bytes");
      ASSERT_TRUE(walked.start);
      EXPECT_EQ(family, walked.start->family);
      EXPECT_EQ(0u, walked.result.faults);
      ASSERT_EQ(1u, walked.found.payloads.size());
      EXPECT_EQ(text, walked.found.payloads[0]);
    }
  }
}

TEST(WalkTape, ReadsSeveralFilesFillerAndASignature) {
  const Bytes mo5 = Image(Family::kMo5, kText);
  const Bytes other = Image(Family::kMo5, {0x0D, 'X', 0x0D}, {'T', 'W', 'O', ' ', ' ', ' ', ' ', ' '});
  // The signature case puts 0x3C 0x5A, the MO5 sync pair, in front of the real leader, followed by
  // 0x07, which is no block type. The walk must neither start a block there nor count the nine
  // bytes as noise.
  struct Case {
    const char* what;
    Bytes image;
    std::vector<std::string> files;
  } cases[] = {
      {"two files", Join({mo5, other}), {"HELLO.BAS 0 1 17", "TWO.BAS 0 1 3"}},
      {"filler between and after", Join({mo5, Bytes(100, 0x01), other, Bytes(7, 0x01)}),
       {"HELLO.BAS 0 1 17", "TWO.BAS 0 1 3"}},
      {"a signature and padding first", Join({{'D', 'C', 'M', 'O', '5', 0x00, 0x3C, 0x5A, 0x07}, mo5}),
       {"HELLO.BAS 0 1 17"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Walked walked = WalkImage(c.image);
    EXPECT_EQ(c.files, walked.found.files);
    EXPECT_EQ(std::vector<std::string>{}, walked.found.faults);
  }
}

TEST(WalkTape, EachFaultIsReportedAndTheWalkGoesOn) {
  const Bytes mo5 = Image(Family::kMo5, kText);  // header 0-34, data 35-72, end 73-93
  const Bytes to7 = Image(Family::kTo7, kText);  // header 0-34, data 35-66, end 67-81
  const auto changed = [](Bytes image, std::size_t at, std::uint8_t value) {
    image[at] = value;
    return image;
  };
  const auto without = [](const Bytes& image, std::size_t from, std::size_t to) {
    Bytes cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(from));
    cut.insert(cut.end(), image.begin() + static_cast<std::ptrdiff_t>(to), image.end());
    return cut;
  };
  struct Case {
    const char* what;
    Bytes image;
    std::vector<std::string> faults;
    std::vector<std::string> files;
    std::size_t textBytes;  // of the first file
  } cases[] = {
      {"MO5 data checksum", changed(mo5, 72, 0x5A), {"51:1:checksum 0x5A, the block's bytes give 0x72"},
       {"HELLO.BAS 1 1 17"}, 17},
      {"TO7 data checksum", changed(to7, 66, 0x00), {"45:1:checksum 0x00, the block's bytes give 0xA0"},
       {"HELLO.BAS 1 1 17"}, 17},
      {"TO7 header checksum", changed(to7, 34, 0x00), {"10:0:checksum 0x00, the block's bytes give 0xBC"},
       {"HELLO.BAS 1 1 17"}, 17},
      {"TO7 header checksum, the header last in the image", changed(Bytes(to7.begin(), to7.begin() + 35), 34, 0x00),
       {"10:0:checksum 0x00, the block's bytes give 0xBC", "35:1:no end block before the image ends"},
       {"HELLO.BAS 2 0 0"}, 0},
      {"cut inside the data block", Bytes(mo5.begin(), mo5.begin() + 62),
       {"51:1:the image ends inside a block (7 of 17 bytes)", "62:2:no end block before the image ends"},
       {"HELLO.BAS 2 1 7"}, 7},
      {"no end block", Bytes(mo5.begin(), mo5.begin() + 73), {"73:2:no end block before the image ends"},
       {"HELLO.BAS 1 1 17"}, 17},
      {"no header", without(mo5, 0, 35), {"16:-:a data block before any header"}, {"(no header) 1 1 17"}, 17},
      {"unknown block type", Join({changed(mo5, 18, 0x42), mo5}),
       {"16:-:unknown block type 0x42 (0x00 header, 0x01 data or 0xFF end expected)",
        "51:-:a data block before any header"},
       {"(no header) 1 1 17", "HELLO.BAS 0 1 17"}, 17},
      {"noise between blocks", Join({Bytes(mo5.begin(), mo5.begin() + 35), {'N', 'O', 'I', 'S', 'E'},
                                     Bytes(mo5.begin() + 35, mo5.end())}),
       {"35:-:5 bytes that are neither filler nor a block"}, {"HELLO.BAS 0 1 17"}, 17},
      {"no leader", without(mo5, 0, 16),
       {"0:-:the first block has no leader before it (0x01 filler expected)"}, {"HELLO.BAS 0 1 17"}, 17},
      {"mode and file type", changed(changed(to7, 26, 0x12), 25, 0x07),
       {"10:0:checksum 0xBC, the block's bytes give 0xD6", "10:0:file type 0x07, 0x00 BASIC, 0x01 data or 0x02 machine code expected",
        "10:0:mode 0x12, 0x00 binary or 0xFF text expected"},
       {"HELLO.BAS 3 1 17"}, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Walked walked = WalkImage(c.image);
    ASSERT_TRUE(walked.start);
    EXPECT_EQ(c.faults, walked.found.faults);
    EXPECT_EQ(c.files, walked.found.files);
    EXPECT_EQ(c.faults.size(), walked.result.faults);
    ExpectKinds(walked.found);
    ASSERT_FALSE(walked.found.payloads.empty());
    EXPECT_EQ(c.textBytes, walked.found.payloads[0].size());
  }
}

TEST(WalkTape, SignaturesBeforeLeadersAndZerosAfterTheEndBlockAreNoFault) {
  const Bytes mo5 = Image(Family::kMo5, kText);  // header 0-34, data 35-72, end 73-93
  const Bytes to7 = Image(Family::kTo7, kText);  // header 0-34, data 35-66, end 67-81
  const Bytes dcmoto = {'D', 'C', 'M', 'O', 'T', 'O'};
  const auto part = [](const Bytes& image, std::size_t from, std::size_t to) {
    return Bytes(image.begin() + static_cast<std::ptrdiff_t>(from), image.begin() + static_cast<std::ptrdiff_t>(to));
  };
  struct Case {
    const char* what;
    Bytes image;
    std::vector<std::string> faults;
    std::string file = "HELLO.BAS 0 1 17";
  } cases[] = {
      {"MO5, before every block", WithSignatures(Family::kMo5, mo5, "DCMOTO"), {}},
      {"TO7, before every block", WithSignatures(Family::kTo7, to7, "DCMO5"), {}},
      {"MO5, between data blocks, after noise",
       Join({part(mo5, 0, 35), {'N', 'N'}, dcmoto, part(mo5, 35, 94)}), {"35:-:2 bytes that are neither filler nor a block"}},
      {"TO7, before the leader of the next file", Join({to7, dcmoto, to7}), {}},
      {"MO5, not before a leader", Join({part(mo5, 0, 35), dcmoto, part(mo5, 51, 94)}),
       {"35:-:6 bytes that are neither filler nor a block"}},
      {"MO5, at the end", Join({mo5, dcmoto}), {"94:-:6 bytes that are neither filler nor a block"}},
      {"MO5, half of one", Join({part(mo5, 0, 35), {'D', 'C', 'M'}, part(mo5, 35, 94)}),
       {"35:-:3 bytes that are neither filler nor a block"}},
      {"MO5, zeros after the end block", Join({mo5, Bytes(8, 0x00)}), {}},
      {"TO7, zeros after the end block", Join({to7, Bytes(300000, 0x00)}), {}},
      {"MO5, zeros after filler", Join({mo5, {0x01}, Bytes(8, 0x00)}),
       {"95:-:8 bytes that are neither filler nor a block"}},
      {"MO5, zeros then another byte", Join({mo5, Bytes(8, 0x00), {0x07}}),
       {"94:-:9 bytes that are neither filler nor a block"}},
      {"TO7, zeros before a file", Join({to7, Bytes(8, 0x00), to7}), {"82:-:8 bytes that are neither filler nor a block"}},
      {"MO5, zeros after a data block", Join({part(mo5, 0, 73), Bytes(8, 0x00)}),
       {"73:-:8 bytes that are neither filler nor a block", "81:2:no end block before the image ends"},
       "HELLO.BAS 1 1 17"},
      {"MO5, the end block's length byte 0x00, cut", Join({part(mo5, 0, 89), {0x3C, 0x5A, 0xFF, 0x00}, Bytes(7, 0x00)}),
       {"89:2:an end block with length byte 0x00, 0x02 expected, cut by the end of the image (7 of 254 bytes)"},
       "HELLO.BAS 1 1 17"},
      {"TO7, the end block without its checksum", part(to7, 0, 81),
       {"77:2:an end block cut by the end of the image before its checksum"}, "HELLO.BAS 1 1 17"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Walked walked = WalkImage(c.image);
    ASSERT_TRUE(walked.start);
    EXPECT_EQ(c.faults, walked.found.faults);
    EXPECT_EQ(c.faults.size(), walked.result.faults);
    ExpectKinds(walked.found);
    ASSERT_FALSE(walked.found.files.empty());
    EXPECT_EQ(c.file, walked.found.files[0]);
  }
}

TEST(WalkTape, ALoadersOwnBlocksGiveFaultsOfAFewKindsThatRunsTellInAFewLines) {
  // After a sound loader, data blocks without a header whose checksums are not the ROM's: the
  // fourth followed by bytes that are no tape.
  // Checksum 0x00, where the ROM's is 0xC0.
  const Bytes loaderBlock = Join({Bytes(16, 0x01), {0x3C, 0x5A, 0x01, 0x22}, Bytes(32, 0x41), {0x00}});
  const Bytes image = Join({Image(Family::kMo5, kText), loaderBlock, loaderBlock, loaderBlock, loaderBlock,
                            {'N', 'N'}, loaderBlock});
  struct Told final : TapeListener {
    FaultPlaces places;
    std::vector<std::string> lines;
    FaultRuns runs{places, [this](const std::string& line) { lines.push_back(line); }};
    void FileBegins(const TapeFile&) override {}
    void Payload(const TapeFile&, std::span<const std::uint8_t>) override {}
    void FileEnds(const TapeFile& file) override { runs.FileEnds(file); }
    void FaultFound(const Fault& fault) override { runs.FaultFound(fault); }
  } told;
  MemorySource source(image);
  EXPECT_EQ(7u, WalkTape(source, ImageStart{Family::kMo5, 0}, told).faults);
  told.runs.Finish();
  EXPECT_EQ((std::vector<std::string>{"byte 110: a data block before any header",
                                      "bytes 110 to 324, blocks 1 to 4 of (no header): 5 faults: a wrong checksum",
                                      "byte 361, block 5 of (no header): no end block before the image ends"}),
            told.lines);
}

TEST(WalkTape, ALengthByteThatFramesNothingHidesNoBlockAfterIt) {
  Bytes image = Image(Family::kMo5, kText);
  // An MO5 length byte is the payload size plus 2, modulo 256, so 0x00 stands for 254. Counted
  // from offset 55 that would reach 309 in an image of 94 bytes. The walk must drop this block
  // alone and search on from it, or the end block at 73 would be swallowed and a second fault
  // reported.
  image[35 + 19] = 0x00;  // the data block now claims 254 bytes, past the end block
  const Walked walked = WalkImage(image);
  ASSERT_EQ(1u, walked.found.files.size());
  EXPECT_EQ("HELLO.BAS 1 0 0", walked.found.files[0]) << "the end block is still found";
  EXPECT_EQ(std::vector<std::string>{"51:1:the length byte 0x00 announces 254 bytes, past the next block and the end of the image"},
            walked.found.faults);
}

TEST(WalkTape, FaultsNameTheirFileAndNoiseIsOneFaultHoweverLong) {
  const Bytes mo5 = Image(Family::kMo5, kText);
  const auto changed = [](Bytes image, std::size_t at, std::uint8_t value) {
    image[at] = value;
    return image;
  };
  const Bytes longNoise(600000, 'N');  // more than the walk's window holds at once
  const Bytes unknownType = changed(mo5, 18, 0x42);
  // Noise longer than the window must add up to one fault with its full length, placed at its
  // first byte. After a block whose type is unknown, the same noise gives no fault of its own,
  // since the walk has already reported that it lost its place there. The lone byte at 94 checks
  // the singular wording.
  struct Case {
    const char* what;
    Bytes image;
    std::vector<std::string> faults;  // "offset:file:block:what"
  } cases[] = {
      {"a header checksum", changed(mo5, 34, 0x00), {"16:HELLO.BAS:0:checksum 0x00, the block's bytes give 0x58"}},
      {"long noise", Join({Bytes(mo5.begin(), mo5.begin() + 35), longNoise, Bytes(mo5.begin() + 35, mo5.end())}),
       {"35:-:0:600000 bytes that are neither filler nor a block"}},
      {"long noise after an unframed block, quiet",
       Join({Bytes(unknownType.begin(), unknownType.begin() + 35), longNoise, mo5}),
       {"16:-:0:unknown block type 0x42 (0x00 header, 0x01 data or 0xFF end expected)"}},
      {"noise at the very end", Join({mo5, {'N'}}), {"94:-:0:1 byte that is neither filler nor a block"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct Named final : TapeListener {
      std::vector<std::string> faults;
      void FileBegins(const TapeFile&) override {}
      void Payload(const TapeFile&, std::span<const std::uint8_t>) override {}
      void FileEnds(const TapeFile&) override {}
      // Unlike Found, this keeps the file's name and writes the block number even when there is no
      // file; the number is then 0.
      void FaultFound(const Fault& fault) override {
        faults.push_back(std::to_string(fault.offset) + ":" + (fault.file ? fault.file->name : "-") + ":" +
                         std::to_string(fault.block) + ":" + fault.what);
      }
    } named;
    MemorySource source(c.image);
    // The start is given outright, without detection, so damage to the first header cannot move
    // the point where the walk begins.
    WalkTape(source, ImageStart{Family::kMo5, 0}, named);
    EXPECT_EQ(c.faults, named.faults);
  }
}

// A source that hands out one byte a read: the window then never holds a block past the one it is
// asked for, and every block is read the general way.
class ByteAtATime final : public ByteSource {
 public:
  explicit ByteAtATime(const Bytes& bytes) : memory_(bytes) {}
  // Ignores the size asked for. A short read is not the end of the data, so the walk has to go on
  // asking until it has the bytes it needs.
  std::ptrdiff_t Read(std::uint8_t* data, std::size_t) override { return memory_.Read(data, 1); }

 private:
  MemorySource memory_;
};

// As Found, summing each payload as k7cat's text output does on its way to standard output.
struct SummingFound final : TapeListener {
  Found found;
  void FileBegins(const TapeFile& file) override { found.FileBegins(file); }
  void Payload(const TapeFile& file, std::span<const std::uint8_t> payload) override { found.Payload(file, payload); }
  // Stores the payload just as Payload does and also returns its byte sum. Whichever of the two
  // the walk calls, the bytes are recorded once, so the results can be compared with those of a
  // plain Found.
  std::optional<std::uint8_t> SummedPayload(const TapeFile& file, std::span<const std::uint8_t> payload) override {
    found.Payload(file, payload);
    return ByteSum(payload);
  }
  void FileEnds(const TapeFile& file) override { found.FileEnds(file); }
  void FaultFound(const Fault& fault) override { found.FaultFound(fault); }
};

// Some forty data blocks of text: most of them are read in the loop over sound data blocks when
// their image comes whole.
Bytes LongText() {
  Bytes text;
  for (int line = 10; text.size() < 10000; line += 10) {
    const std::string row = std::to_string(line) + " PRINT \"HELLO, WORLD\";A$\r";
    text.insert(text.end(), row.begin(), row.end());
  }
  return text;
}

Bytes Inserted(const Bytes& image, std::size_t at, const Bytes& bytes) {
  Bytes all(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(at));
  all.insert(all.end(), bytes.begin(), bytes.end());
  all.insert(all.end(), image.begin() + static_cast<std::ptrdiff_t>(at), image.end());
  return all;
}

TEST(WalkTape, ALongImageReadsAlikeWholeOrAByteAtATime) {
  const Bytes text = LongText();
  const Bytes mo5 = Image(Family::kMo5, text);
  const Bytes to7 = Image(Family::kTo7, text);
  const std::size_t middle = mo5.size() / 2;
  const auto changed = [](Bytes image, std::size_t at, std::uint8_t value) {
    image[at] = value;
    return image;
  };
  struct Case {
    const char* what;
    Bytes image;
    std::size_t faults;
  } cases[] = {
      {"MO5, sound", mo5, 0},
      {"TO7, sound", to7, 0},
      {"MO5, a payload byte changed", changed(mo5, middle, 0x00), 1},
      {"TO7, a payload byte changed", changed(to7, middle, 0x00), 1},
      {"MO5, noise between blocks", Inserted(mo5, 35 + 275 * 20, {'N', 0x3C, 0x01, 'E'}), 1},
      {"TO7, a block's type changed", changed(to7, 35 + 10 + 2 + 270 * 20, 0x42), 1},
      {"MO5, a length byte changed", changed(mo5, 35 + 16 + 3 + 275 * 20, 0x40), 1},
      {"TO7, an empty block without a leader, its checksum wrong", Inserted(to7, 35 + 270 * 20, {0x01, 0x3C, 0x01, 0x00, 0x07}),
       1},
      {"MO5, noise and a signature before a leader", Inserted(mo5, 35 + 275 * 20, {'N', 'D', 'C', 'M', 'O', 'T', 'O'}),
       1},
      {"MO5, a signature before every block", WithSignatures(Family::kMo5, mo5, "DCMO5"), 0},
      {"TO7, a signature before every block", WithSignatures(Family::kTo7, to7, "DCMOTO"), 0},
      {"MO5, signatures, a payload byte changed", WithSignatures(Family::kMo5, changed(mo5, middle, 0x00), "DCMO6"), 1},
      {"TO7, signatures, one without a leader after it",
       Inserted(WithSignatures(Family::kTo7, to7, "DCMOTO"), 35 + 6 + 276 * 20, {'D', 'C', 'M', 'O', 'T', 'O'}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Walked whole = WalkImage(c.image);
    ASSERT_TRUE(whole.start);
    EXPECT_EQ(c.faults, whole.result.faults);
    ExpectKinds(whole.found);
    ByteAtATime bytes(c.image);
    Found apart;
    EXPECT_EQ(whole.result.faults, WalkTape(bytes, *whole.start, apart).faults);
    EXPECT_EQ(whole.found.faults, apart.faults);
    EXPECT_EQ(whole.found.files, apart.files);
    EXPECT_EQ(whole.found.payloads, apart.payloads);
    MemorySource source(c.image);
    SummingFound summing;
    WalkTape(source, *whole.start, summing);
    EXPECT_EQ(whole.found.faults, summing.found.faults);
    EXPECT_EQ(whole.found.payloads, summing.found.payloads);
  }
}

// Sync bytes that the next leader follows at once, only filler between, hold no block (the sound
// keeps them as a block cut to nothing): one fault, and the block after them is read whole, in the
// loop over sound data blocks as in the general way. On the MO5 the filler is a data block's type,
// on the TO7 an end block's.
TEST(WalkTape, SyncBytesThatTheNextLeaderFollowsAtOnceAreOneFaultAndNoBlock) {
  const Bytes text = LongText();
  for (const Family family : {Family::kMo5, Family::kTo7}) {
    const Layout& layout = LayoutOf(family);
    const Bytes image = Image(family, text);
    const Walked plain = WalkImage(image);
    ASSERT_EQ(0u, plain.result.faults);
    ASSERT_EQ(1u, plain.found.files.size());
    // Right before the sync bytes of the 21st data block, and before those of the end block.
    const std::size_t dataSync = 35 + 20 * (layout.PrefixLength() + layout.dataCapacity + 1) + layout.leaderLength;
    const std::size_t endSync = image.size() - 5;
    // One filler: the length byte is the first sync byte; 256: what a reader of a recording
    // serves after sync bytes cut so, the next sync bytes where a length byte of filler ends.
    for (const std::size_t filler : {std::size_t{1}, layout.leaderLength, std::size_t{256}}) {
      for (const auto& [sync, block] : {std::pair{dataSync, 21}, std::pair{endSync, 41}}) {
        SCOPED_TRACE(std::string(layout.name) + ", " + std::to_string(filler) + " filler, before block " +
                     std::to_string(block));
        Bytes lone = {layout.sync[0], layout.sync[1]};
        lone.insert(lone.end(), filler, layout.fillerByte);
        const Bytes cut = Inserted(image, sync, lone);
        const Walked walked = WalkImage(cut);
        ASSERT_TRUE(walked.start);
        EXPECT_EQ(std::vector<std::string>{std::to_string(sync) + ":" + std::to_string(block) +
                                           ":a block cut by the next leader right after its sync bytes"},
                  walked.found.faults);
        ExpectKinds(walked.found);
        EXPECT_EQ(std::vector<std::string>{"HELLO.BAS 1" + plain.found.files[0].substr(11)}, walked.found.files);
        EXPECT_EQ(plain.found.payloads, walked.found.payloads);
        ByteAtATime bytes(cut);
        Found apart;
        WalkTape(bytes, *walked.start, apart);
        EXPECT_EQ(walked.found.faults, apart.faults);
        EXPECT_EQ(walked.found.payloads, apart.payloads);
      }
    }
  }
}

// A source over bytes in memory that counts how often it starts again, and may refuse to.
class CountedSource final : public ByteSource {
 public:
  CountedSource(const Bytes& bytes, bool canRewind) : memory_(bytes), canRewind_(canRewind) {}
  std::ptrdiff_t Read(std::uint8_t* data, std::size_t size) override { return memory_.Read(data, size); }
  std::uint64_t SizeHint() const override { return memory_.SizeHint(); }
  // Counts the attempt before it knows the outcome, so a refused rewind also shows up as 1.
  bool Rewind() override {
    ++rewinds;
    return canRewind_ && memory_.Rewind();
  }
  int rewinds = 0;

 private:
  MemorySource memory_;
  bool canRewind_;
};

TEST(ImageReader, TheWalkReadsAgainFromTheWindowOrFromTheSourceStartedAgain) {
  const Bytes mo5 = Image(Family::kMo5, kText);
  const Bytes farStart = Join({Bytes(600000, 'N'), mo5});  // more than a window before the first leader
  // Detection and the walk share one reader here, so the walk has to get back to the start that
  // detection read past. If the window still holds it, no rewind may be asked for, even of a
  // source that could do it. With 600000 bytes in front, the reader must rewind exactly once, and
  // a refusal has to end as a read error rather than as an empty tape.
  struct Case {
    const char* what;
    Bytes image;
    bool canRewind;
    int rewinds;
    bool readError;
  } cases[] = {
      {"the start in the window", mo5, false, 0, false},
      {"a signature first", Join({{'D', 'C', 'M', 'O', '5'}, mo5}), false, 0, false},
      {"the start past the window", farStart, true, 1, false},
      {"the start past the window, no way back", farStart, false, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The reference walk uses a fresh source for each step and so needs no way back.
    const Walked apart = WalkImage(c.image);
    CountedSource source(c.image, c.canRewind);
    ImageReader reader(source);
    ImageRefusal refusal{};
    const std::optional<ImageStart> start = DetectImageStart(reader, std::nullopt, refusal);
    ASSERT_TRUE(start);
    EXPECT_EQ(apart.start->tapeOffset, start->tapeOffset);
    Found found;
    const WalkResult result = WalkTape(reader, *start, found);
    EXPECT_EQ(c.rewinds, source.rewinds);
    EXPECT_EQ(c.readError, result.readError);
    if (c.readError) {
      EXPECT_EQ(std::vector<std::string>{}, found.files) << "nothing is read after the start is lost";
      // The reference did read the files, so the comparisons below do not hold for a walk that
      // lost its start.
      continue;
    }
    EXPECT_EQ(apart.found.files, found.files);
    EXPECT_EQ(apart.found.faults, found.faults);
    EXPECT_EQ(apart.found.payloads, found.payloads);
  }
}

// A source that hands its bytes out in place, as a mapped file does, and never reads them.
class InPlaceSource final : public ByteSource {
 public:
  // Keeps a reference and copies nothing, so the image must outlive both the source and the reader
  // over it.
  explicit InPlaceSource(const Bytes& bytes) : bytes_(bytes) {}
  std::ptrdiff_t Read(std::uint8_t*, std::size_t) override {
    ADD_FAILURE() << "read, not in place";
    return -1;
  }
  std::uint64_t SizeHint() const override { return bytes_.size(); }
  std::optional<std::span<const std::uint8_t>> InPlace(std::uint64_t offset, std::size_t size) override {
    ++pieces;
    // An offset past the end is brought back to the end, which gives an empty span rather than no
    // value: the source still reads in place, there is just nothing more to hand out.
    const std::size_t from = std::min<std::size_t>(offset, bytes_.size());
    return std::span(bytes_).subspan(from, std::min(size, bytes_.size() - from));
  }
  int pieces = 0;

 private:
  const Bytes& bytes_;
};

// Lines of text filling some `size` bytes.
Bytes Lines(std::size_t size) {
  Bytes text;
  // Stops after the row that reaches the size, so the text may run over by part of a row but
  // always ends in a whole one.
  for (int line = 10; text.size() < size; line += 10) {
    const std::string row = std::to_string(line) + " PRINT \"HELLO, WORLD\";A$\r";
    text.insert(text.end(), row.begin(), row.end());
  }
  return text;
}

TEST(ImageReader, ALargeImageInPlaceReadsAsOneReadPieceByPiece) {
  // Pieces of 4 MB: the damage sits where one ends and the next begins.
  constexpr std::size_t kPiece = std::size_t{4} << 20;
  // Nine megabytes of text give an MO5 image of at least three pieces, and five give a TO7 image
  // of two, so each whole image has blocks that straddle a boundary.
  const Bytes mo5 = Image(Family::kMo5, Lines(9 << 20));
  const Bytes to7 = Image(Family::kTo7, Lines(5 << 20));
  const auto changed = [](Bytes image, std::size_t at, std::uint8_t value) {
    image[at] = value;
    return image;
  };
  const auto cut = [](const Bytes& image, std::size_t size) {
    return Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(size));
  };
  // In the first damaged case the byte that opens the second piece becomes 0x3C, the first MO5
  // sync byte, so a false sync starts right at the boundary. The last case ends exactly where a
  // piece does, so the walk must notice the end of the image with no partial piece to show it.
  struct Case {
    const char* what;
    Bytes image;
  } cases[] = {
      {"MO5, sound", mo5},
      {"TO7, sound", to7},
      {"MO5, bytes changed at the end of a piece and the start of the next",
       changed(changed(mo5, kPiece - 1, 0x00), kPiece, 0x3C)},
      {"TO7, a byte changed in the second piece", changed(to7, kPiece + 1000, 0x42)},
      {"MO5, cut inside a block past the first piece", cut(mo5, kPiece + 123)},
      {"TO7, cut at the end of the first piece", cut(to7, kPiece)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Read through MemorySource, this walk is the reference that the walk in place has to match in
    // every fault, file and payload byte.
    const Walked read = WalkImage(c.image);
    ASSERT_TRUE(read.start);
    InPlaceSource source(c.image);
    ImageReader reader(source);
    ImageRefusal refusal{};
    const std::optional<ImageStart> start = DetectImageStart(reader, std::nullopt, refusal);
    ASSERT_TRUE(start);
    Found found;
    const WalkResult result = WalkTape(reader, *start, found);
    EXPECT_TRUE(reader.ReadsInPlace());
    EXPECT_LE(2, source.pieces);
    EXPECT_FALSE(result.readError);
    EXPECT_EQ(read.result.faults, result.faults);
    EXPECT_EQ(read.found.files, found.files);
    EXPECT_EQ(read.found.faults, found.faults);
    EXPECT_EQ(read.found.payloads, found.payloads);
  }
}

// A file image read in place, through the mapping the programs use.
class MappedFileSource final : public ByteSource {
 public:
  // EXPECT and not ASSERT, since Google Test's fatal assertions cannot be used in a constructor.
  explicit MappedFileSource(const std::string& path) { EXPECT_TRUE(file_.Open(path)); }
  std::ptrdiff_t Read(std::uint8_t* data, std::size_t size) override { return file_.Read(data, size); }
  std::uint64_t SizeHint() const override { return file_.SizeHint(); }
  std::optional<std::span<const std::uint8_t>> InPlace(std::uint64_t offset, std::size_t size) override {
    return file_.MapPiece(offset, size);
  }
  // Touching a mapped page that lies wholly past the end of a shortened file raises SIGBUS instead
  // of returning an error, so the loss has to reach the reader through a flag of a type that a
  // signal handler may set.
  const volatile std::sig_atomic_t* LossFlag() const override { return file_.MappedLossFlag(); }

 private:
  platform::InputFile file_;
};

// Shortens the image file to `size` bytes when the first payload arrives, as another program might.
struct CutOnFirstPayload final : TapeListener {
  CutOnFirstPayload(std::string path, off_t size) : path(std::move(path)), size(size) {}
  void FileBegins(const TapeFile& file) override { found.FileBegins(file); }
  void Payload(const TapeFile& file, std::span<const std::uint8_t> payload) override {
    // Cuts before the payload is passed on, while nothing is stored yet; once bytes are stored,
    // later payloads of that file leave the image alone. The cuts used lie at 1 MB or beyond, so
    // the first payload itself is still there to be copied.
    if (found.payloads.back().empty()) {
      EXPECT_EQ(0, truncate(path.c_str(), size));
    }
    found.Payload(file, payload);
  }
  void FileEnds(const TapeFile& file) override { found.FileEnds(file); }
  void FaultFound(const Fault& fault) override {
    found.FaultFound(fault);
    offsets.push_back(fault.offset);
  }
  std::string path;
  off_t size;
  Found found;
  std::vector<std::uint64_t> offsets;
};

TEST(ImageReader, AFileCutWhileReadInPlaceEndsAsAFailedReadWithNothingPastTheCut) {
  ScratchDirectory scratch;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Six megabytes of text put the cut at 5 MB + 77 inside the image and past the first piece of 4
  // MB.
  const Bytes text = Lines(6 << 20);
  for (Family family : {Family::kMo5, Family::kTo7}) {
    const Layout& layout = LayoutOf(family);
    const Bytes plain = Image(family, text);
    // A data block's sync bytes past 1 MB, then filler before the image that brings their end to a
    // page: past a cut there, the zeros that follow them would make a header.
    const Bytes sync = {layout.sync[0], layout.sync[1], static_cast<std::uint8_t>(BlockType::kData)};
    const std::size_t syncAt = static_cast<std::size_t>(
        std::search(plain.begin() + (1 << 20), plain.end(), sync.begin(), sync.end()) - plain.begin());
    // With pages of 4096 bytes and syncAt + 2 = 1048700, the remainder is 124 and the shift 3972,
    // which brings the end of the sync bytes to 1052672, or 257 pages. The outer modulo turns a
    // shift of a whole page into 0 when they are already aligned.
    const std::size_t shift = (page - (syncAt + 2) % page) % page;
    const Bytes shifted = Join({Bytes(shift, layout.fillerByte), plain});
    struct Case {
      const char* what;
      const Bytes& image;
      std::size_t size;
    } cases[] = {
        {"at a page", plain, std::size_t{1} << 20},
        {"inside a page, the rest of which reads as zeros", plain, (std::size_t{1} << 20) + 1234},
        {"past the first piece in place", plain, (std::size_t{5} << 20) + 77},
        {"at a page, right after sync bytes", shifted, shift + syncAt + 2},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (family == Family::kMo5 ? ", MO5" : ", TO7"));
      const Bytes& image = c.image;
      const std::size_t size = c.size;
      // Written anew for each case, because the case before left the file cut short.
      ScratchDirectory::Write("image.k7", std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
      MappedFileSource source("image.k7");
      ImageReader reader(source);
      ImageRefusal refusal{};
      const std::optional<ImageStart> start = DetectImageStart(reader, std::nullopt, refusal);
      ASSERT_TRUE(start);
      CutOnFirstPayload listener("image.k7", static_cast<off_t>(size));
      const WalkResult result = WalkTape(reader, *start, listener);
      EXPECT_TRUE(reader.ReadsInPlace());
      EXPECT_TRUE(result.readError) << "reported as a file not read whole";
      ASSERT_EQ(1u, listener.found.payloads.size());
      const Bytes& listed = listener.found.payloads[0];
      EXPECT_LT(listed.size(), size) << "no byte past the cut is listed";
      // Blocks near the cut may be dropped, so the exact amount is not fixed. Framing takes less
      // than a tenth of a full block, so half the cut size is a bound that a walk giving up early
      // would miss.
      EXPECT_LT(size / 2, listed.size()) << "what lay before the cut is";
      EXPECT_TRUE(std::equal(listed.begin(), listed.end(), text.begin())) << "as it was, no zero in it";
      // Rounds the cut up to a page: with pages of 4096 bytes, 1048576 + 1234 gives 1052672. A
      // fault may lie in the zeros that fill the cut page, but none may come from a page that is
      // gone. For a cut at a page the bound is the cut itself.
      const std::uint64_t pageAfterCut = (size + page - 1) / page * page;
      for (std::uint64_t offset : listener.offsets) EXPECT_LT(offset, pageAfterCut);
    }
  }
}

TEST(DetectImageStart, RefusesWhatIsNoImage) {
  // An empty image has its own refusal. A thousand 0x01 bytes are all filler, and 0x01 also opens
  // the TO7 sync pair, yet without the 0x3C after it no start may be found.
  struct Case {
    Bytes image;
    ImageRefusal refusal;
  } cases[] = {{{}, ImageRefusal::kEmpty}, {Bytes(1000, 'x'), ImageRefusal::kNoSyncPattern},
               {Bytes(1000, 0x01), ImageRefusal::kNoSyncPattern}};
  for (const Case& c : cases) {
    const Walked walked = WalkImage(c.image);
    EXPECT_FALSE(walked.start);
    EXPECT_EQ(c.refusal, walked.refusal);
  }
}

TEST(DetectImageStart, TheFirstSyncPatternTellsTheFamilyUnlessOneIsForced) {
  EXPECT_EQ(Family::kMo5, WalkImage(Image(Family::kMo5, kText)).start->family);
  EXPECT_EQ(Family::kTo7, WalkImage(Image(Family::kTo7, kText)).start->family);
  // A forced family replaces the guess and does not fall back to it: the TO7 sync pattern in the
  // image is passed over and detection fails.
  const Walked forced = WalkImage(Image(Family::kTo7, kText), Family::kMo5);
  EXPECT_FALSE(forced.start) << "a TO7 image holds no MO5 sync bytes";
  EXPECT_EQ(ImageRefusal::kNoSyncPattern, forced.refusal);
}

}  // namespace
}  // namespace tape
