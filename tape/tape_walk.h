#pragma once

// Reads a K7 image as the machine would: every block checked against the tape layout of its family,
// and the files it holds handed out one payload at a time. The image is read as a stream, so memory
// stays small whatever its size.
#include <array>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tape/k7_layout.h"

namespace tape {

/// Where the image's bytes come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Reads up to `size` bytes into `data`: how many were read, 0 at the end, -1 on failure.
  virtual std::ptrdiff_t Read(std::uint8_t* data, std::size_t size) = 0;
  /// How many bytes the source holds, when it knows (a file's size); 0 when it does not.
  virtual std::uint64_t SizeHint() const { return 0; }
  /// Makes the next Read start again at the first byte; false when the source cannot.
  virtual bool Rewind() { return false; }
  /// Up to `size` of the source's bytes from `offset`, in place, valid until the next call: fewer
  /// only at the source's end, or none once bytes were lost. Nothing when the source does not hand
  /// its bytes out in place, which Read then serves, or, once it has, when it fails.
  virtual std::optional<std::span<const std::uint8_t>> InPlace(std::uint64_t offset, std::size_t size) {
    (void)offset;
    (void)size;
    return std::nullopt;
  }
  /// For a source in place: set once bytes it handed out are found gone (a file shortened while it
  /// was read), which then read as zeros, possibly from a signal handler. Null for the others.
  virtual const volatile std::sig_atomic_t* LossFlag() const { return nullptr; }
};

/// A source over bytes in memory.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes), all_(bytes) {}
  std::ptrdiff_t Read(std::uint8_t* data, std::size_t size) override;
  std::uint64_t SizeHint() const override { return all_.size(); }
  bool Rewind() override;

 private:
  std::span<const std::uint8_t> bytes_;
  std::span<const std::uint8_t> all_;
};

/// An image read through one window, which the search for its start and the walk share: the walk
/// takes the image up again at its first byte from the window while it still holds it, so that a
/// file is opened and read once. The window is the size of a small image, and at most 256 KB; that
/// of an image of a few KB stands in the reader itself. A larger image whose source hands its bytes
/// out in place is read there, a piece of a few MB at a time, and not copied.
class ImageReader {
 public:
  explicit ImageReader(ByteSource& source);
  ImageReader(const ImageReader&) = delete;
  ImageReader& operator=(const ImageReader&) = delete;

  /// Makes `count` bytes (at most a block's worth) available from the position, or as many as the
  /// image still holds; returns how many are available.
  std::size_t Ensure(std::size_t count) {
    if ((end_ - position_ < count && !atEnd_) || Lost()) Refill(count);
    return end_ - position_;
  }
  const std::uint8_t* Data() const { return buffer_ + position_; }
  std::size_t Available() const { return end_ - position_; }
  void Advance(std::size_t count) {
    position_ += count;
    offset_ += count;
  }
  /// The position, as an offset in the image.
  std::uint64_t Offset() const { return offset_; }
  /// True when the image could not be read to its end, or bytes in place were found lost.
  bool ReadFailed() const { return readFailed_ || Lost(); }
  /// True once bytes the window holds in place were found lost: they must not be handed out as the
  /// image's. The next Ensure then ends the window there, as a failed read does.
  bool Lost() const {
    std::atomic_signal_fence(std::memory_order_seq_cst);  // after the bytes looked at, which may set it
    return *loss_ != 0;
  }
  /// Lost, for the `count` bytes from the position: the last of them is looked at first, and it
  /// stands only while every byte before it does.
  bool LostWithin(std::size_t count) const {
    if (count > 0) (void)*static_cast<const volatile std::uint8_t*>(Data() + count - 1);
    return Lost();
  }
  /// Asks the processor early for a block's worth of bytes some way past `at` (a place in the window)
  /// when the window holds the source's bytes in place: they come from memory, not from a copy that
  /// the cache still holds, and its own prefetch stops at each page.
  void PrefetchAhead(const std::uint8_t* at) const {
    if (!inPlace_) return;
    for (std::size_t line = 0; line < kPrefetchLength; line += 64) __builtin_prefetch(at + kPrefetchDistance + line);
  }
  /// True when the window holds the source's bytes in place, which the source has not read.
  bool ReadsInPlace() const { return inPlace_; }
  /// Goes back to the image's first byte; false when the window no longer holds it and the source
  /// cannot start again.
  bool Rewind();

 private:
  void Refill(std::size_t count);
  void MoveInPlace(std::size_t count);

  static constexpr std::size_t kInlineSize = 4096;
  // Measured on 100 MB images: 8 KB ahead beats 4 and 16; a block and its leader span 320 bytes.
  static constexpr std::size_t kPrefetchDistance = 8192;
  static constexpr std::size_t kPrefetchLength = 320;
  static constexpr std::sig_atomic_t kNeverLost = 0;

  ByteSource& source_;
  std::size_t capacity_ = 0;
  // Not zeroed: only bytes read are looked at.
  std::uint8_t inline_[kInlineSize];
  std::unique_ptr<std::uint8_t[]> allocated_;
  std::uint8_t* storage_ = nullptr;     // what Read fills: inline_ or allocated_
  const std::uint8_t* buffer_ = nullptr;  // storage_, or the source's bytes in place
  bool inPlace_ = false;
  const volatile std::sig_atomic_t* loss_ = &kNeverLost;
  std::size_t position_ = 0;
  std::size_t end_ = 0;
  std::uint64_t offset_ = 0;
  bool atEnd_ = false;
  bool readFailed_ = false;
};

/// A source whose first bytes, already read to tell what the file is, are served again first.
class HeadThenRest final : public ByteSource {
 public:
  HeadThenRest(std::span<const std::uint8_t> head, ByteSource& rest) : head_(head), rest_(rest) {}
  std::ptrdiff_t Read(std::uint8_t* data, std::size_t size) override;
  std::uint64_t SizeHint() const override { return rest_.SizeHint(); }
  /// The rest started again holds the head too.
  bool Rewind() override {
    if (!rest_.Rewind()) return false;
    head_ = {};
    return true;
  }

 private:
  std::span<const std::uint8_t> head_;
  ByteSource& rest_;
};

/// What the start of an image tells: its family, and where its tape starts.
struct ImageStart {
  Family family;
  /// The bytes before this offset are an emulator's signature and what follows it, up to the first
  /// leader: skipped without a fault. 0 for an image without a signature.
  std::uint64_t tapeOffset = 0;
};

/// Why an image could not be read at all.
enum class ImageRefusal { kEmpty, kNoSyncPattern, kReadError };

/// Finds the family of the image from its first sync pattern (filler then sync bytes; bare sync
/// bytes only when no filler comes before any), after an emulator signature if there is one.
/// `forced` limits the search to one family.
std::optional<ImageStart> DetectImageStart(ImageReader& reader, std::optional<Family> forced,
                                           ImageRefusal& refusal);
/// The same through a window of its own.
std::optional<ImageStart> DetectImageStart(ByteSource& source, std::optional<Family> forced,
                                           ImageRefusal& refusal);

/// One file on the tape, as far as it has been read.
struct TapeFile {
  bool hasHeader = false;  // false for data blocks that came without a header before them
  std::string name;        // as the machine shows it: "HELLO.BAS"; "(no header)" without one
  /// The header's name then extension fields as the tape holds them, space-padded past the end of a
  /// short header; zeros without a header.
  std::array<std::uint8_t, kNameLength + kExtensionLength> nameFields{};
  std::uint8_t fileType = static_cast<std::uint8_t>(FileType::kBasic);
  std::uint8_t mode = static_cast<std::uint8_t>(Mode::kText);
  std::uint64_t dataBlocks = 0;
  std::uint64_t payloadBytes = 0;
  std::uint64_t faults = 0;

  bool IsText() const { return mode == static_cast<std::uint8_t>(Mode::kText); }
  /// A BASIC program saved tokenized, as the machine's SAVE does unless told to save it as text.
  bool IsTokenized() const {
    return fileType == static_cast<std::uint8_t>(FileType::kBasic) && mode == static_cast<std::uint8_t>(Mode::kBinary);
  }
  /// Machine code as SAVEM writes it.
  bool IsMachineCode() const {
    return hasHeader && fileType == static_cast<std::uint8_t>(FileType::kMachineCode) &&
           mode == static_cast<std::uint8_t>(Mode::kBinary);
  }
};

/// One fault: where it is and what was found against what was expected.
struct Fault {
  std::uint64_t offset;
  const TapeFile* file;  // the file the block belongs to; nullptr outside any file
  std::uint64_t block;   // within `file`: the header is block 0, the data blocks count from 1
  std::string what;
  /// What is wrong without the numbers of this one fault ("a wrong checksum"): faults of one kind
  /// are told together in a run of them. Empty: the kind is `what`.
  std::string_view kind;
};

/// Receives what the walk finds, in tape order.
class TapeListener {
 public:
  virtual ~TapeListener() = default;
  virtual void FileBegins(const TapeFile& file) = 0;
  /// The payload of one data block of `file` (also of a block whose checksum is wrong: nothing of
  /// the user's text is withheld).
  virtual void Payload(const TapeFile& file, std::span<const std::uint8_t> payload) = 0;
  /// What the walk calls for a data block's payload: Payload, and nothing. A listener that reads
  /// every byte may instead return their sum modulo 256, taken on the way, which spares the walk
  /// its own pass over them for the checksum.
  virtual std::optional<std::uint8_t> SummedPayload(const TapeFile& file, std::span<const std::uint8_t> payload) {
    Payload(file, payload);
    return std::nullopt;
  }
  virtual void FileEnds(const TapeFile& file) = 0;
  virtual void FaultFound(const Fault& fault) = 0;
  /// The bytes of a block after its sync bytes, as the tape holds them: type, length byte, payload
  /// and checksum, for every block the walk could frame (a wrong checksum included), and what is
  /// there of a block that the image cuts short. Called before the block's other calls.
  virtual void BlockRead(std::span<const std::uint8_t> block) { (void)block; }
};

/// How a walk ended.
struct WalkResult {
  std::uint64_t faults = 0;
  bool readError = false;  // the image could not be read to its end
};

/// Walks the whole image in `start`'s family: filler skipped, every block checked, each fault
/// reported, and after a fault the walk picks up again at the next sync bytes. The walk starts at the
/// image's first byte, wherever the reader stands; when it cannot go back there, it reads nothing and
/// ends with a read error.
WalkResult WalkTape(ImageReader& reader, const ImageStart& start, TapeListener& listener);
/// The same through a window of its own.
WalkResult WalkTape(ByteSource& source, const ImageStart& start, TapeListener& listener);

/// A fault as its line writes it after the image's name: `place` (where in the image: "byte 120", or
/// a time in a recording), the block and its file when it is in one, and what is wrong:
/// "byte 120, block 2 of HELLO.BAS: checksum 0x12, the block's bytes give 0x13".
std::string FaultText(const Fault& fault, std::string_view place);

/// A name field then an extension field (8 and 3 bytes, from `fields`) as the machine shows the
/// name: each without its trailing spaces, joined by a dot unless the extension is blank ("HELLO.BAS").
/// Bytes above 0x7F are read in Windows-1252, as the converters write them; control bytes show as '?'.
std::string DisplayName(std::span<const std::uint8_t> fields);

/// A byte as the fault lines and the list write it: "0x5A".
std::string HexText(std::uint8_t byte);

}  // namespace tape
