#include "tape/tape_walk.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "platform/text_encoding.h"
#include "tape/tape_blocks.h"

namespace tape {
namespace {

// Sync bytes, type, length byte, the most payload a length byte announces, and the checksum.
constexpr std::size_t kLongestBlock = 4 + 255 + 1;
// Enough of the start of an image to recognise a signature.
constexpr std::size_t kSignatureProbe = kLongestSignature;
// The window of a large image or of one whose size is unknown, and the least a window holds: the
// longest block and what tells what follows it (a signature and a leader byte), twice over.
constexpr std::size_t kLargestWindow = std::size_t{1} << 18;
constexpr std::size_t kSmallestWindow = 2 * (kLongestBlock + 2 + kLongestSignature);
// A piece of an image read in place: few page mappings for the whole image, and little memory held.
constexpr std::size_t kInPlacePiece = std::size_t{4} << 20;

// How many of the `size` bytes at `data` equal `value` before the first that does not: eight
// bytes compared at a time, as every block's leader is skipped this way.
std::size_t RunLength(const std::uint8_t* data, std::size_t size, std::uint8_t value) {
  const std::uint64_t pattern = std::uint64_t{0x0101010101010101u} * value;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    if (const std::uint64_t differs = word ^ pattern; differs != 0) {
      const int bits = std::endian::native == std::endian::little ? std::countr_zero(differs) : std::countl_zero(differs);
      return i + static_cast<std::size_t>(bits / 8);
    }
  }
  while (i < size && data[i] == value) ++i;
  return i;
}

// Appends the parts of a fault's text to `text`, growing it once at most and copying each part
// whole.
void Append(std::string& text, std::initializer_list<std::string_view> parts) {
  std::size_t at = text.size();
  std::size_t size = at;
  for (std::string_view part : parts) size += part.size();
  text.resize(size);
  for (std::string_view part : parts) {
    std::memcpy(text.data() + at, part.data(), part.size());
    at += part.size();
  }
}

// The kind of every wrong checksum, whatever follows its block.
constexpr std::string_view kWrongChecksum = "a wrong checksum";

// No sync bytes found.
constexpr std::size_t kNone = kNotFound;

// The length of the emulator's signature that the `available` bytes at `d` start with, when a
// leader's first byte follows it; 0 otherwise.
[[gnu::cold]] std::size_t SignatureBeforeLeader(const Layout& layout, const std::uint8_t* d, std::size_t available) {
  const std::size_t signature = SignatureLength(d, available);
  return signature != 0 && signature < available && d[signature] == layout.fillerByte ? signature : 0;
}

// True when `type` and `lengthByte`, the two bytes after sync bytes, may be the filler of another
// leader that follows them at once: filler, then filler or the first sync byte.
bool MayBeLeaderAfterSync(const Layout& layout, std::uint8_t type, std::uint8_t lengthByte) {
  return type == layout.fillerByte && (lengthByte == layout.fillerByte || lengthByte == layout.sync[0]);
}

bool IsKnownType(std::uint8_t type) {
  return type == static_cast<std::uint8_t>(BlockType::kHeader) ||
         type == static_cast<std::uint8_t>(BlockType::kData) ||
         type == static_cast<std::uint8_t>(BlockType::kEnd);
}

// The last bytes of a stretch read a window at a time, enough to tell a signature that ends where
// the next window starts.
class RecentBytes {
 public:
  void Add(const std::uint8_t* d, std::size_t count) {
    const std::size_t kept = std::min(count, kLongestSignature);
    const std::size_t old = std::min(size_, kLongestSignature - kept);
    std::memmove(bytes_, bytes_ + size_ - old, old);
    std::memcpy(bytes_ + old, d + count - kept, kept);
    size_ = old + kept;
  }
  // The length of the signature whose last byte is the one before `d[end]`, these bytes following
  // the ones added; 0 when no signature ends there.
  std::size_t SignatureEndingAt(const std::uint8_t* d, std::size_t end) const {
    std::uint8_t tail[2 * kLongestSignature];
    const std::size_t fromView = std::min(end, kLongestSignature);
    const std::size_t fromBefore = std::min(size_, kLongestSignature - fromView);
    std::memcpy(tail, bytes_ + size_ - fromBefore, fromBefore);
    std::memcpy(tail + fromBefore, d + end - fromView, fromView);
    const std::size_t length = fromBefore + fromView;
    for (std::string_view s : kEmulatorSignatures) {
      if (length >= s.size() && std::equal(s.begin(), s.end(), tail + length - s.size())) return s.size();
    }
    return 0;
  }

 private:
  std::uint8_t bytes_[kLongestSignature];
  std::size_t size_ = 0;
};

class Walk {
 public:
  Walk(ImageReader& reader, const ImageStart& start, TapeListener& listener)
      : layout_(LayoutOf(start.family)),
        window_(reader),
        listener_(listener),
        start_(start) {}

  WalkResult Run() {
    if (!window_.Rewind()) {
      result_.readError = true;
      return result_;
    }
    SkipSignature();
    while (true) {
      ReadSoundDataBlocks();
      fillerRun_ += SkipFiller();
      if (window_.Ensure(2) == 0) break;
      if (AtSync()) {
        ReadBlock();
      } else {
        SkipNoise(quietUntilSync_);
      }
    }
    if (fileOpen_) {
      Report(FileBlock(window_.Offset()), "no end block before the image ends");
      EndFile();
    }
    result_.readError = window_.ReadFailed();
    return result_;
  }

 private:
  // Where a fault is: a block of the open file, or no file at all.
  struct Place {
    std::uint64_t offset;
    const TapeFile* file;
    std::uint64_t block;
  };

  Place FileBlock(std::uint64_t offset) const { return {offset, fileOpen_ ? &file_ : nullptr, blockInFile_ + 1}; }
  Place Here(std::uint64_t offset) const { return {offset, nullptr, 0}; }

  // `text` writes what is wrong into the string it is given; it runs only once a fault is found, so
  // that building the text stays out of the walk's path through sound blocks, and it holds copies of
  // what it writes, so that the walk's values stay in registers. One string's memory serves every
  // fault of the walk. `kind` is what is wrong without this fault's numbers, a static string.
  template <typename Text>
  [[gnu::cold, gnu::noinline]] void Report(Place place, std::string_view kind, const Text& text) {
    if (window_.Lost()) return;  // what was looked at may be no byte of the image
    ++result_.faults;
    if (place.file != nullptr) ++file_.faults;
    Fault fault{place.offset, place.file, place.block, std::move(faultText_), kind};
    fault.what.clear();
    text(fault.what);
    listener_.FaultFound(fault);
    faultText_ = std::move(fault.what);
  }
  // A fault whose message holds no numbers: its own kind.
  void Report(Place place, std::string_view message) {
    Report(place, message, [message](auto& text) { text += message; });
  }

  bool AtSync() const {
    const std::uint8_t* d = window_.Data();
    return window_.Available() >= 2 && d[0] == layout_.sync[0] && d[1] == layout_.sync[1];
  }

  void SkipSignature() {
    for (std::uint64_t left = start_.tapeOffset; left > 0;) {
      const std::size_t step = std::min<std::uint64_t>(left, window_.Ensure(kSignatureProbe));
      if (step == 0) return;
      window_.Advance(step);
      left -= step;
    }
  }

  std::size_t SkipFiller() {
    std::size_t run = 0;
    while (window_.Ensure(1) > 0) {
      const std::size_t available = window_.Available();
      const std::size_t i = RunLength(window_.Data(), available, layout_.fillerByte);
      window_.Advance(i);
      run += i;
      if (i < available) break;
    }
    return run;
  }

  // Bytes that are neither filler nor a block, up to the next sync bytes; the filler right before
  // them is the next block's leader. After a block that could not be framed they are its own
  // bytes, already reported. Two kinds are no fault: an emulator's signature right before a leader,
  // and zeros from right after an end block to the end of the image (padding).
  void SkipNoise(bool quiet) {
    const std::uint64_t start = window_.Offset();
    std::uint64_t noiseEnd = start;
    std::size_t signature = 0;  // the length of the signature that ends the noise at noiseEnd
    bool padding = start == endBlockEnd_;  // zeros only, so far, right after an end block
    RecentBytes before;  // the bytes before the window's position
    bool atSync = false;
    while (window_.Ensure(2) >= 2) {
      const std::uint8_t* d = window_.Data();
      const std::size_t available = window_.Available();
      const std::size_t sync = FindSync(layout_, d, 0, available);
      atSync = sync != kNone;
      const std::size_t i = atSync ? sync : available - 1;  // the last byte may begin them
      std::size_t filler = i;  // where the filler before them starts
      while (filler > 0 && d[filler - 1] == layout_.fillerByte) --filler;
      if (filler > 0) {
        noiseEnd = window_.Offset() + filler;
        signature = before.SignatureEndingAt(d, filler);
      }
      padding = padding && RunLength(d, i, 0x00) == i;
      before.Add(d, i);
      window_.Advance(i);
      if (atSync) break;
    }
    if (!atSync && window_.Available() == 1) {  // the last byte of the image
      const std::uint8_t last = window_.Data()[0];
      if (last != layout_.fillerByte) noiseEnd = window_.Offset() + 1;
      padding = padding && last == 0x00;
      window_.Advance(1);
    }
    fillerRun_ = static_cast<std::size_t>(window_.Offset() - noiseEnd);
    quietUntilSync_ = false;
    if (atSync && fillerRun_ > 0 && signature <= noiseEnd - start) noiseEnd -= signature;
    if (!atSync && padding && noiseEnd == window_.Offset()) return;
    if (quiet || noiseEnd == start) return;
    const std::uint64_t count = noiseEnd - start;
    Report(Here(start), "bytes that are neither filler nor a block", [=](auto& text) {
      Append(text,
             {std::to_string(count), count == 1 ? " byte that is" : " bytes that are", " neither filler nor a block"});
    });
  }

  void ReadBlock() {
    const std::uint64_t at = window_.Offset();
    if (!blockSeen_ && fillerRun_ == 0) {
      Report(Here(at), "the first block has no leader before it", [filler = layout_.fillerByte](auto& text) {
        Append(text, {"the first block has no leader before it (", HexText(filler), " filler expected)"});
      });
    }
    blockSeen_ = true;
    fillerRun_ = 0;
    quietUntilSync_ = false;

    // The longest block a length byte can announce, and the bytes after it to tell what follows (a
    // signature's worth); no refill may move the window after this.
    const std::size_t available = window_.Ensure(kLongestBlock + 2 + kLongestSignature);
    if (window_.LostWithin(available)) return;  // the next Ensure ends the walk
    if (available < 4) {
      listener_.BlockRead(std::span(window_.Data() + 2, available - 2));
      Report(FileBlock(at), "the image ends inside a block, before its length byte");
      window_.Advance(available);
      return;
    }
    const std::uint8_t type = window_.Data()[2];
    const std::uint8_t lengthByte = window_.Data()[3];
    if (NoBlockAfterSync(type, lengthByte, available)) {
      Report(FileBlock(at), "a block cut by the next leader right after its sync bytes");
      window_.Advance(2);
      return;
    }
    if (!IsKnownType(type)) {
      Report(Here(at), "an unknown block type", [=](auto& text) {
        Append(text, {"unknown block type ", HexText(type), " (0x00 header, 0x01 data or 0xFF end expected)"});
      });
      SkipUnframed();
      return;
    }
    const std::size_t size = PayloadSize(layout_, lengthByte);
    const std::size_t length = 4 + size + 1;
    if (available < length && HoldsLeader(available)) {
      // The length byte runs past blocks that follow: it is wrong, not the image short.
      Report(FileBlock(at), "a length byte that runs past the next block", [=](auto& text) {
        Append(text, {"the length byte ", HexText(lengthByte), " announces ", std::to_string(size),
                      " bytes, past the next block and the end of the image"});
      });
      SkipUnframed();
      return;
    }
    if (available < length) {
      listener_.BlockRead(std::span(window_.Data() + 2, available - 2));
      ReadTruncatedBlock(at, static_cast<BlockType>(type), lengthByte, size, available - 4);
      window_.Advance(available);
      return;
    }

    const auto payload = std::span(window_.Data() + 4, size);
    const std::uint8_t checksum = window_.Data()[4 + size];
    const auto expectedOf = [=, this](std::uint8_t sum) {
      return Checksum(layout_, static_cast<BlockType>(type), lengthByte, sum);
    };
    // A block followed by tape is framed whatever its sum, which is then looked at once its
    // payload is out: a listener may sum the bytes as it reads them.
    std::optional<std::uint8_t> sum;
    if (!FollowedByTape(length, available)) {
      sum = ByteSum(payload);
      if (const std::uint8_t expected = expectedOf(*sum); checksum != expected) {
        // Neither the sum nor the length holds: these are not a block's bytes.
        Report(FileBlock(at), kWrongChecksum, [=](auto& text) {
          Append(text, {"checksum ", HexText(checksum), ", the block's bytes give ", HexText(expected),
                        ", and its length byte ", HexText(lengthByte), " ends it where no block follows"});
        });
        SkipUnframed();
        return;
      }
    }

    listener_.BlockRead(std::span(window_.Data() + 2, length - 2));
    switch (static_cast<BlockType>(type)) {
      case BlockType::kHeader: BeginFile(at, payload); break;
      case BlockType::kData: {
        const std::optional<std::uint8_t> summed = TakeData(at, payload);
        if (!sum) sum = summed;
        break;
      }
      case BlockType::kEnd: BeginEnd(at); break;
    }
    if (!sum) sum = ByteSum(payload);
    if (const std::uint8_t expected = expectedOf(*sum); checksum != expected) ReportChecksum(at, checksum, expected);
    if (static_cast<BlockType>(type) == BlockType::kHeader) CheckHeader(at, payload);
    if (static_cast<BlockType>(type) == BlockType::kEnd && fileOpen_) {
      if (size != 0) {
        Report({at, &file_, blockInFile_}, "an end block with bytes, none expected",
               [=](auto& text) { Append(text, {"an end block of ", std::to_string(size), " bytes, none expected"}); });
      }
      EndFile();
    }
    window_.Advance(length);
    if (static_cast<BlockType>(type) == BlockType::kEnd) endBlockEnd_ = window_.Offset();
  }

  // A checksum that the block's bytes do not give, in a block framed all the same.
  [[gnu::cold, gnu::noinline]] void ReportChecksum(std::uint64_t at, std::uint8_t checksum, std::uint8_t expected) {
    Report({at, fileOpen_ ? &file_ : nullptr, blockInFile_}, kWrongChecksum, [=](auto& text) {
      Append(text, {"checksum ", HexText(checksum), ", the block's bytes give ", HexText(expected)});
    });
  }

  // Most of a tape, in a loop that keeps its place in the window and the layout's bytes in
  // registers: data blocks of the open file, each after its leader, whole in the window with the
  // byte after it, and followed by tape. These ReadBlock would take the same way; it still reads the
  // first block, every other kind and each block the window cuts, and this loop stops before them.
  void ReadSoundDataBlocks() {
    if (!fileOpen_ || !blockSeen_) return;
    const std::uint8_t* const begin = window_.Data();
    const std::uint8_t* const end = begin + window_.Available();
    const std::uint8_t* next = begin;  // the end of the last block read
    const std::uint8_t* leader = begin;  // the next block's leader: after it, or after a signature after it
    const Layout layout = layout_;
    while (true) {
      const std::uint8_t* const block =
          leader + RunLength(leader, static_cast<std::size_t>(end - leader), layout.fillerByte);
      window_.PrefetchAhead(block);
      if (static_cast<std::size_t>(end - block) < kLongestBlock + 1) break;
      if (block[0] != layout.sync[0] || block[1] != layout.sync[1] ||
          block[2] != static_cast<std::uint8_t>(BlockType::kData)) {
        break;
      }
      const std::uint8_t lengthByte = block[3];
      if (MayBeLeaderAfterSync(layout, block[2], lengthByte)) [[unlikely]] break;  // maybe no block: ReadBlock tells
      const std::size_t size = PayloadSize(layout, lengthByte);
      const std::size_t length = 4 + size + 1;
      const std::uint8_t* const after = block + length;
      leader = after;
      if (*after != layout.fillerByte && *after != layout.sync[0]) [[unlikely]] {
        // Tape too: an emulator's signature, then a leader. Unless a data block follows, the walk
        // takes up again at the signature.
        const std::size_t signature = SignatureBeforeLeader(layout, after, static_cast<std::size_t>(end - after));
        if (signature == 0) break;
        leader += signature;
      }

      if (window_.Lost()) break;  // the byte after the block was found gone, or one before
      const std::uint64_t at = window_.Offset() + static_cast<std::uint64_t>(block - begin);
      const auto payload = std::span(block + 4, size);
      listener_.BlockRead(std::span(block + 2, length - 2));
      const std::optional<std::uint8_t> summed = TakeData(at, payload);
      const std::uint8_t checksum = block[4 + size];
      const std::uint8_t expected =
          Checksum(layout, BlockType::kData, lengthByte, summed ? *summed : ByteSum(payload));
      if (checksum != expected) ReportChecksum(at, checksum, expected);
      next = after;
    }
    if (next == begin) return;
    window_.Advance(static_cast<std::size_t>(next - begin));
    fillerRun_ = 0;
    quietUntilSync_ = false;
  }

  // True when the sync bytes at the position have no byte of a block after them: only filler up to
  // another leader's end, where the blocks that the sound keeps cut them to nothing (tape_blocks).
  bool NoBlockAfterSync(std::uint8_t type, std::uint8_t lengthByte, std::size_t available) const {
    if (!MayBeLeaderAfterSync(layout_, type, lengthByte)) return false;
    const std::size_t held = std::min(available - 2, AnnouncedLength(layout_, lengthByte));
    const BlockExtent extent = ExtentOf(layout_, std::span(window_.Data() + 2, held));
    return extent.length == 0 && extent.next != BlockExtent::kNoNext;
  }

  // True when the `available` bytes from the sync bytes hold another block's leader and sync bytes.
  bool HoldsLeader(std::size_t available) const {
    return FindLeaderEnd(layout_, window_.Data(), 2, available) != kNotFound;
  }

  // True when what comes after a block of `length` bytes looks like tape: filler, sync bytes, an
  // emulator's signature before a leader, or the end of the image.
  bool FollowedByTape(std::size_t length, std::size_t available) const {
    if (available <= length) return true;
    const std::uint8_t next = window_.Data()[length];
    return next == layout_.fillerByte || next == layout_.sync[0] ||
           SignatureBeforeLeader(layout_, window_.Data() + length, available - length) != 0;
  }

  // Past the sync bytes of a block that cannot be framed, then quietly on to the next sync bytes.
  void SkipUnframed() {
    window_.Advance(2);
    quietUntilSync_ = true;
  }

  [[gnu::cold, gnu::noinline]] void ReadTruncatedBlock(std::uint64_t at, BlockType type, std::uint8_t lengthByte,
                                                       std::size_t size, std::size_t present) {
    if (type == BlockType::kEnd) return ReadTruncatedEnd(at, lengthByte, size, present);
    const std::string what =
        present < size ? "the image ends inside a block (" + std::to_string(present) + " of " +
                             std::to_string(size) + " bytes)"
                       : "the image ends inside a block (all " + std::to_string(size) +
                             " bytes, but no checksum)";
    constexpr std::string_view kKind = "the image ends inside a block";
    if (type == BlockType::kData) {
      TakeData(at, std::span(window_.Data() + 4, present));
      Report({at, &file_, blockInFile_}, kKind, [&](auto& text) { text += what; });
    } else {
      Report(Here(at), kKind, [&](auto& text) { text += what; });
    }
  }

  // An end block that the image cuts: its file ends there, in one fault (some images end with an
  // end block whose length byte is 0x00, and zeros up to the end).
  void ReadTruncatedEnd(std::uint64_t at, std::uint8_t lengthByte, std::size_t size, std::size_t present) {
    if (size == 0) {
      Report(FileBlock(at), "an end block cut by the end of the image before its checksum");
    } else {
      Report(FileBlock(at), "an end block with a wrong length byte, cut by the end of the image", [&](auto& text) {
        Append(text, {"an end block with length byte ", HexText(lengthByte), ", ", HexText(LengthByte(layout_, 0)),
                      " expected, cut by the end of the image (", std::to_string(present), " of ",
                      std::to_string(size), " bytes)"});
      });
    }
    if (fileOpen_) EndFile();
  }

  // A header closes the file before it and opens its own, named by its fields so that a fault in
  // the header block names the file too; CheckHeader then checks them. Once a file, so kept out of
  // the loop over its blocks.
  [[gnu::noinline]] void BeginFile(std::uint64_t at, std::span<const std::uint8_t> header) {
    if (fileOpen_) {
      Report(FileBlock(at), "no end block before the next header");
      EndFile();
    }
    file_ = TapeFile{};
    file_.hasHeader = true;
    const std::size_t present = std::min(header.size(), file_.nameFields.size());
    std::fill(std::copy_n(header.begin(), present, file_.nameFields.begin()), file_.nameFields.end(), ' ');
    if (header.size() >= kHeaderFieldsLength) {
      file_.name = DisplayName(header);
      file_.fileType = header[kFileTypeOffset];
      file_.mode = header[kModeOffset];
    } else {
      file_.name.assign(1, '?');  // not = "?", which GCC 12 mistakes for an overlapping copy
      file_.mode = static_cast<std::uint8_t>(Mode::kBinary);  // nothing tells it is text
    }
    fileOpen_ = true;
    blockInFile_ = 0;
  }

  void CheckHeader(std::uint64_t at, std::span<const std::uint8_t> header) {
    listener_.FileBegins(file_);

    const Place place{at, &file_, 0};
    if (header.size() != layout_.headerPayloadLength) {
      Report(place, "a header of the wrong length", [&](auto& text) {
        Append(text, {"a header of ", std::to_string(header.size()), " bytes, ",
                      std::to_string(layout_.headerPayloadLength), " expected"});
      });
    }
    if (header.size() < kHeaderFieldsLength) return;
    if (file_.fileType > static_cast<std::uint8_t>(FileType::kMachineCode)) {
      Report(place, "an unknown file type", [&](auto& text) {
        Append(text, {"file type ", HexText(file_.fileType), ", 0x00 BASIC, 0x01 data or 0x02 machine code expected"});
      });
    }
    if (file_.mode != static_cast<std::uint8_t>(Mode::kText) &&
        file_.mode != static_cast<std::uint8_t>(Mode::kBinary)) {
      Report(place, "an unknown mode",
             [&](auto& text) { Append(text, {"mode ", HexText(file_.mode), ", 0x00 binary or 0xFF text expected"}); });
    }
  }

  // Hands the payload out; the sum of its bytes when the listener took it on the way.
  std::optional<std::uint8_t> TakeData(std::uint64_t at, std::span<const std::uint8_t> payload) {
    if (!fileOpen_) {
      // Its text is still given out, as a file of its own, which is not sound.
      file_ = TapeFile{};
      file_.name = "(no header)";
      fileOpen_ = true;
      blockInFile_ = 0;
      Report(Here(at), "a data block before any header");
      ++file_.faults;
      listener_.FileBegins(file_);
    }
    ++blockInFile_;
    ++file_.dataBlocks;
    file_.payloadBytes += payload.size();
    return listener_.SummedPayload(file_, payload);
  }

  void BeginEnd(std::uint64_t at) {
    if (fileOpen_) {
      ++blockInFile_;
    } else {
      Report(Here(at), "an end block before any header");
    }
  }

  void EndFile() {
    fileOpen_ = false;
    listener_.FileEnds(file_);
  }

  const Layout& layout_;
  ImageReader& window_;
  TapeListener& listener_;
  ImageStart start_;
  TapeFile file_;
  bool fileOpen_ = false;
  std::uint64_t blockInFile_ = 0;
  bool blockSeen_ = false;
  std::size_t fillerRun_ = 0;
  bool quietUntilSync_ = false;
  std::uint64_t endBlockEnd_ = ~std::uint64_t{0};  // where the last end block read ends
  WalkResult result_;
  std::string faultText_;
};

}  // namespace

std::ptrdiff_t MemorySource::Read(std::uint8_t* data, std::size_t size) {
  const std::size_t count = std::min(size, bytes_.size());
  if (count > 0) std::memcpy(data, bytes_.data(), count);
  bytes_ = bytes_.subspan(count);
  return static_cast<std::ptrdiff_t>(count);
}

std::ptrdiff_t HeadThenRest::Read(std::uint8_t* data, std::size_t size) {
  if (head_.empty()) return rest_.Read(data, size);
  MemorySource head(head_);
  const std::ptrdiff_t count = head.Read(data, size);
  head_ = head_.subspan(static_cast<std::size_t>(count));
  return count;
}

bool MemorySource::Rewind() {
  bytes_ = all_;
  return true;
}

ImageReader::ImageReader(ByteSource& source) : source_(source) {
  if (source.SizeHint() > kLargestWindow) {
    if (const auto bytes = source.InPlace(0, kInPlacePiece)) {
      inPlace_ = true;
      if (const volatile std::sig_atomic_t* loss = source.LossFlag()) loss_ = loss;
      buffer_ = bytes->data();
      end_ = bytes->size();
      return;
    }
  }
  // One more byte than a small image holds, so that the read that finds its end is a read.
  capacity_ = source.SizeHint() == 0 ? kLargestWindow
                                     : static_cast<std::size_t>(std::clamp<std::uint64_t>(
                                           source.SizeHint() + 1, kSmallestWindow, kLargestWindow));
  if (capacity_ > kInlineSize) allocated_.reset(new std::uint8_t[capacity_]);
  storage_ = allocated_ ? allocated_.get() : inline_;
  buffer_ = storage_;
}

void ImageReader::Refill(std::size_t count) {
  if (Lost()) {
    // Nothing from here on is the image's: the window ends where the walk stands.
    end_ = position_;
    atEnd_ = readFailed_ = true;
    return;
  }
  if (inPlace_) return MoveInPlace(count);
  while (end_ - position_ < count) {
    // The bytes before the position move out only when the window is full, so that the window
    // of a small image keeps its first byte for Rewind.
    if (end_ == capacity_) {
      std::memmove(storage_, storage_ + position_, end_ - position_);
      end_ -= position_;
      position_ = 0;
    }
    const std::ptrdiff_t got = source_.Read(storage_ + end_, capacity_ - end_);
    if (got <= 0) {
      atEnd_ = true;
      readFailed_ = got < 0;
      return;
    }
    end_ += static_cast<std::size_t>(got);
  }
}

// The next piece in place starts at the position: the one before is given back.
void ImageReader::MoveInPlace(std::size_t count) {
  const std::optional<std::span<const std::uint8_t>> bytes = source_.InPlace(offset_, kInPlacePiece);
  if (!bytes) {
    end_ = position_;
    atEnd_ = readFailed_ = true;
    return;
  }
  buffer_ = bytes->data();
  position_ = 0;
  end_ = bytes->size();
  atEnd_ = end_ < count;
  readFailed_ = Lost();
}

bool ImageReader::Rewind() {
  if (offset_ == position_) {  // the window starts at the image's first byte
    position_ = 0;
    offset_ = 0;
    return true;
  }
  if (!inPlace_ && !source_.Rewind()) return false;
  position_ = end_ = 0;
  offset_ = 0;
  atEnd_ = readFailed_ = false;
  return true;
}

std::optional<ImageStart> DetectImageStart(ImageReader& window, std::optional<Family> forced,
                                           ImageRefusal& refusal) {
  const std::size_t probed = window.Ensure(kSignatureProbe);
  const bool signature = SignatureLength(window.Data(), probed) != 0;
  std::optional<ImageStart> bare;  // the first sync bytes without filler before them
  std::size_t from = 0;            // where the sync bytes not yet looked at may start
  for (std::size_t available; (available = window.Ensure(3)) >= 2;) {
    const std::uint8_t* d = window.Data();
    // Each family's next sync bytes in view, the nearer looked at first (the MO5's at a tie).
    constexpr Family kFamilies[] = {Family::kMo5, Family::kTo7};
    std::size_t next[2];
    for (int f = 0; f < 2; ++f) {
      next[f] = forced && *forced != kFamilies[f] ? kNone : FindSync(LayoutOf(kFamilies[f]), d, from, available);
    }
    while (true) {
      const int f = next[0] <= next[1] ? 0 : 1;
      const std::size_t i = next[f];
      if (i == kNone) break;
      const Layout& layout = LayoutOf(kFamilies[f]);
      if (i > 0 && IsLeaderEnd(layout, d + i - 1)) {
        return ImageStart{layout.family, signature ? window.Offset() + i - 1 : 0};
      }
      if (!bare) bare = ImageStart{layout.family, 0};
      next[f] = FindSync(layout, d, i + 1, available);
    }
    if (available < 3) break;  // the end of the image
    // The last two bytes stay in view: the byte before sync bytes that the next read completes.
    window.Advance(available - 2);
    from = 1;
  }
  if (window.ReadFailed()) {
    refusal = ImageRefusal::kReadError;
    return std::nullopt;
  }
  if (window.Offset() + window.Available() == 0) {
    refusal = ImageRefusal::kEmpty;
  } else if (!bare) {
    refusal = ImageRefusal::kNoSyncPattern;
  }
  return bare;
}

std::optional<ImageStart> DetectImageStart(ByteSource& source, std::optional<Family> forced,
                                           ImageRefusal& refusal) {
  ImageReader reader(source);
  return DetectImageStart(reader, forced, refusal);
}

WalkResult WalkTape(ImageReader& reader, const ImageStart& start, TapeListener& listener) {
  return Walk(reader, start, listener).Run();
}

WalkResult WalkTape(ByteSource& source, const ImageStart& start, TapeListener& listener) {
  ImageReader reader(source);
  return WalkTape(reader, start, listener);
}

std::string FaultText(const Fault& fault, std::string_view place) {
  std::string text(place);
  if (fault.file != nullptr) text += ", block " + std::to_string(fault.block) + " of " + fault.file->name;
  return text + ": " + fault.what;
}

// A name or extension field as the machine shows it: without its trailing spaces. The converters
// write names in Windows-1252, so bytes above 0x7F are read so; control bytes show as '?'.
namespace {

void AppendField(std::string& out, std::span<const std::uint8_t> field) {
  while (!field.empty() && field.back() == ' ') field = field.first(field.size() - 1);
  for (std::uint8_t byte : field) {
    if (byte < 0x20 || byte == 0x7F) {
      out += '?';
    } else {
      platform::AppendUtf8(out, platform::Windows1252ToUnicode(byte));
    }
  }
}

}  // namespace

std::string DisplayName(std::span<const std::uint8_t> header) {
  std::string name;
  AppendField(name, header.first(kNameLength));
  std::string extension;
  AppendField(extension, header.subspan(kNameLength, kExtensionLength));
  if (!extension.empty()) name += '.' + extension;
  return name;
}

std::string HexText(std::uint8_t byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {'0', 'x', kDigits[byte >> 4], kDigits[byte & 0xF]};
}

}  // namespace tape
