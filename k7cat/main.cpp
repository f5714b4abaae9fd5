// k7cat: reads K7 cassette images back, checks every block as the machine does, and gives the
// listings out as text.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "basic/accents.h"
#include "k7cat/accented_text.h"
#include "k7cat/options.h"
#include "k7cat/program_listing.h"
#include "sound/recording_image.h"
#include "tape/tape_walk.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/processor.h"
#include "platform/text_encoding.h"

#ifndef K7KIT_VERSION
#define K7KIT_VERSION "unknown"
#endif

namespace k7cat {
namespace {

using tape::ByteSource;
using tape::DetectImageStart;
using tape::Fault;
using tape::FaultText;
using tape::HexText;
using tape::ImageRefusal;
using tape::ImageStart;
using tape::TapeFile;
using tape::TapeListener;
using tape::WalkResult;
using tape::WalkTape;

constexpr const char* kHelp =
    "Usage: k7cat [OPTION]... [IMAGE]...\n"
    "Reads Thomson MO5 and TO7-70 cassette images (.K7), checks every block as the machine does,\n"
    "and writes each BASIC program they hold to standard output, as the machine's LIST shows it:\n"
    "saved as text or tokenized, protected or not, accented letters in UTF-8.\n"
    "With no IMAGE, or when IMAGE is -, reads standard input.\n"
    "\n"
    "  -l, --list               one line per file instead of the text: name, machine, file type,\n"
    "                           mode, data blocks, payload bytes, and sound or its faults\n"
    "  -m, --machine=MACHINE    read the images as MO5 or TO7 tapes (mo5, to7) instead of\n"
    "                           finding the machine from the image\n"
    "      --basic=BASIC        list TO7 programs in BASIC 1.0 or 128 (1, 128) instead of\n"
    "                           finding it from the codes each program uses\n"
    "      --raw                the payload bytes of every file, in any mode, exactly as they are\n"
    "      --help               show this help and exit\n"
    "      --version            show the version and exit\n"
    "\n"
    "Each fault goes to standard error as one line: the image, the byte offset, the block (the\n"
    "header is block 0) and what was found against what was expected; inside a tokenized\n"
    "program, the block where the line starts and the line's number.\n"
    "\n"
    "A WAV recording of a tape (PCM of 8 to 32 bits or 32-bit float, mono or stereo, 8000 to\n"
    "192000 Hz) is read the same way, its contents telling it from an image; its fault lines give\n"
    "the time of the block in the sound in place of the byte offset:\n"
    "  k7cat -l old_tape.wav\n"
    "\n"
    "Exit status: 0 every block sound; 1 at least one fault; 2 an image could not be read at all,\n"
    "or the command line is wrong.\n";

enum Status : int { kSound = 0, kFaulty = 1, kUnreadable = 2 };

// What a copy of a listing's text found on the way.
struct CopiedText {
  std::uint8_t sum = 0;       // of its bytes modulo 256, on which its block's checksum is checked
  bool accentPrefix = false;  // a 0x16 is among them: an accented letter may start there
};

// Copies `size` bytes from `in` to `out`, each CR made `lineEnd`, and sums them and looks for an
// accent prefix on the way.
CopiedText CopyWithLineEndsPortable(const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                                    std::uint8_t lineEnd) {
  CopiedText copied;
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < size; ++i) {
    out[i] = in[i] == 0x0D ? lineEnd : in[i];
    sum += in[i];
    copied.accentPrefix |= in[i] == basic::kAccentPrefix;
  }
  copied.sum = static_cast<std::uint8_t>(sum);
  return copied;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define K7CAT_AVX2 1
#include <immintrin.h>

// As CopyWithLineEndsPortable, thirty-two bytes at a time.
[[gnu::target("avx2")]] CopiedText CopyWithLineEndsAvx2(const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                                                        std::uint8_t lineEnd) {
  if (size < 32) return CopyWithLineEndsPortable(in, size, out, lineEnd);
  const __m256i cr = _mm256_set1_epi8(0x0D);
  const __m256i lineEnds = _mm256_set1_epi8(static_cast<char>(lineEnd));
  const __m256i prefix = _mm256_set1_epi8(static_cast<char>(basic::kAccentPrefix));
  const __m256i zero = _mm256_setzero_si256();
  __m256i sums = zero;  // four 64-bit sums
  __m256i prefixes = zero;
  // A loop over the starts, not a lambda: a lambda would not be AVX2 code. The last thirty-two end
  // at the last byte, some copied again: they come out the same, and are summed once.
  std::size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i_u*>(in + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i_u*>(out + i),
                        _mm256_blendv_epi8(bytes, lineEnds, _mm256_cmpeq_epi8(bytes, cr)));
    sums = _mm256_add_epi64(sums, _mm256_sad_epu8(bytes, zero));
    prefixes = _mm256_or_si256(prefixes, _mm256_cmpeq_epi8(bytes, prefix));
  }
  if (i < size) {
    const std::size_t last = size - 32;
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i_u*>(in + last));
    _mm256_storeu_si256(reinterpret_cast<__m256i_u*>(out + last),
                        _mm256_blendv_epi8(bytes, lineEnds, _mm256_cmpeq_epi8(bytes, cr)));
    // The bytes of the last thirty-two that those before have not summed.
    const __m256i unseen = _mm256_loadu_si256(reinterpret_cast<const __m256i_u*>(platform::kTailFlags + (size - i)));
    sums = _mm256_add_epi64(sums, _mm256_sad_epu8(_mm256_and_si256(bytes, unseen), zero));
    prefixes = _mm256_or_si256(prefixes, _mm256_cmpeq_epi8(bytes, prefix));
  }
  const __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  return {.sum = static_cast<std::uint8_t>(_mm_cvtsi128_si32(halves) +
                                           _mm_cvtsi128_si32(_mm_unpackhi_epi64(halves, halves))),
          .accentPrefix = !_mm256_testz_si256(prefixes, prefixes)};
}
#endif

// The copy every byte of every listing goes through, chosen once for the processor.
using TextCopy = CopiedText (*)(const std::uint8_t* in, std::size_t size, std::uint8_t* out, std::uint8_t lineEnd);
#ifdef K7CAT_AVX2
const TextCopy kTextCopy = platform::HasAvx2() ? CopyWithLineEndsAvx2 : CopyWithLineEndsPortable;
#else
const TextCopy kTextCopy = CopyWithLineEndsPortable;
#endif

CopiedText CopyWithLineEnds(const std::uint8_t* in, std::size_t size, std::uint8_t* out, std::uint8_t lineEnd) {
  return kTextCopy(in, size, out, lineEnd);
}

// Standard output, buffered here and not again by the C library, so that each flush is one write;
// a failed write ends the program with status 2.
class StandardOutput {
 public:
  StandardOutput() : buffer_(kSize) { std::setvbuf(stdout, nullptr, _IONBF, 0); }
  ~StandardOutput() { Flush(); }

  void Write(const void* data, std::size_t size) {
    if (size > kSize - used_) Flush();
    if (size > kSize) return WriteThrough(data, size);
    std::memcpy(buffer_.data() + used_, data, size);
    used_ += size;
  }
  void Write(std::string_view text) { Write(text.data(), text.size()); }

  // The text bytes of a listing, each CR written as the system's line end.
  void WriteText(std::span<const std::uint8_t> text, std::string_view lineEnd) {
    if (lineEnd.size() == 1) {
      if (text.size() > kSize - used_) Flush();
      if (text.size() > kSize) return WriteText(text.first(kSize), lineEnd), WriteText(text.subspan(kSize), lineEnd);
      CopyWithLineEnds(text.data(), text.size(), buffer_.data() + used_, static_cast<std::uint8_t>(lineEnd[0]));
      used_ += text.size();
      return;
    }
    while (!text.empty()) {
      const auto* cr = static_cast<const std::uint8_t*>(std::memchr(text.data(), 0x0D, text.size()));
      const std::size_t run = cr == nullptr ? text.size() : static_cast<std::size_t>(cr - text.data());
      Write(text.data(), run);
      if (cr == nullptr) return;
      Write(lineEnd);
      text = text.subspan(run + 1);
    }
  }

  // As WriteText for a line end of one byte and a block's payload, but the text is kept only when
  // it holds no accent prefix, which calls for WriteText's way; returns what the copy found.
  CopiedText WriteTextUnlessAccented(std::span<const std::uint8_t> payload, std::uint8_t lineEnd) {
    if (payload.size() > kSize - used_) Flush();
    const CopiedText copied = CopyWithLineEnds(payload.data(), payload.size(), buffer_.data() + used_, lineEnd);
    if (!copied.accentPrefix) used_ += payload.size();
    return copied;
  }

  void Flush() {
    WriteThrough(buffer_.data(), used_);
    used_ = 0;
  }

 private:
  static constexpr std::size_t kSize = std::size_t{1} << 18;

  static void WriteThrough(const void* data, std::size_t size) {
    if (size == 0) return;
    if (std::fwrite(data, 1, size, stdout) != size || std::fflush(stdout) != 0) {
      std::fprintf(stderr, "k7cat: cannot write to standard output: %s\n", std::strerror(errno));
      std::exit(kUnreadable);
    }
  }

  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
};

std::string FaultCountText(std::uint64_t faults) {
  if (faults == 0) return "sound";
  return std::to_string(faults) + (faults == 1 ? " fault" : " faults");
}

std::string FileTypeText(std::uint8_t fileType) {
  switch (static_cast<tape::FileType>(fileType)) {
    case tape::FileType::kBasic: return "BASIC";
    case tape::FileType::kData: return "data";
    case tape::FileType::kMachineCode: return "binary";
  }
  return HexText(fileType);
}

// A BASIC program saved tokenized, as the machine's SAVE does unless told to save it as text.
bool IsTokenized(const TapeFile& file) {
  return file.fileType == static_cast<std::uint8_t>(tape::FileType::kBasic) &&
         file.mode == static_cast<std::uint8_t>(tape::Mode::kBinary);
}

std::string ModeText(std::uint8_t mode) {
  if (mode == static_cast<std::uint8_t>(tape::Mode::kText)) return "text";
  if (mode == static_cast<std::uint8_t>(tape::Mode::kBinary)) return "binary";
  return HexText(mode);
}

// What a file not written as text is, for the line that says so.
std::string BinaryFileKind(const TapeFile& file) {
  if (file.mode == static_cast<std::uint8_t>(tape::Mode::kBinary)) {
    switch (static_cast<tape::FileType>(file.fileType)) {
      case tape::FileType::kData: return "data in binary";
      case tape::FileType::kMachineCode: return "machine code";
      case tape::FileType::kBasic: break;  // listed
    }
  }
  return "a file of type " + FileTypeText(file.fileType) + ", mode " + ModeText(file.mode);
}

// `text` padded with spaces to `width` characters.
std::string Padded(std::string text, std::size_t width) {
  const std::size_t characters = platform::CharacterCount(text);
  if (characters < width) text.append(width - characters, ' ');
  return text;
}

std::string RightAligned(const std::string& text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

constexpr const char* kListHeading =
    "NAME          MACHINE  TYPE     MODE       BLOCKS       BYTES  STATUS\n";

// Gives out what the walk of one image finds, in the form the options ask for.
class ImageOutput final : public TapeListener, private ListingSink {
 public:
  ImageOutput(const Options& options, const std::string& image, tape::Family family, StandardOutput& out,
              ProgramListing& program, const sound::RecordingImage* recording = nullptr)
      : options_(options), image_(image), family_(family), out_(out), lineEnd_(platform::NativeLineEnd()),
        recording_(recording), program_(program) {}

  /// The faults found inside tokenized programs; the walk counts the tape's.
  std::uint64_t ProgramFaults() const { return programFaults_; }

  void FileBegins(const TapeFile& file) override {
    firstPayload_ = true;
    pendingSize_ = 0;
    copiesText_ = options_.output == Output::kText && file.IsText() && lineEnd_.size() == 1;
    if (IsTokenized(file) && options_.output != Output::kRaw) {
      const bool mo5 = family_ == tape::Family::kMo5;
      program_.Begin(mo5 ? basic::Dialect::kMo5 : options_.basic.value_or(basic::Dialect::kTo7),
                     !mo5 && !options_.basic);
    }
    if (options_.output == Output::kText && !file.IsText() && !IsTokenized(file)) {
      out_.Flush();
      std::fprintf(stderr, "k7cat: %s: %s is %s: not written as text (--raw writes its bytes)\n", image_.c_str(),
                   file.name.c_str(), BinaryFileKind(file).c_str());
    }
  }

  void Payload(const TapeFile& file, std::span<const std::uint8_t> payload) override {
    if (options_.output == Output::kRaw) return out_.Write(payload.data(), payload.size());
    if (IsTokenized(file)) return program_.Take(payload, file.dataBlocks);
    if (options_.output != Output::kText || !file.IsText()) return;
    // LOAD skips the CR that starts the text.
    if (firstPayload_ && !payload.empty()) {
      if (payload[0] == 0x0D) payload = payload.subspan(1);
      firstPayload_ = false;
    }
    WriteListingText(payload);
  }

  // Most blocks of a text listing: copied, their line ends made and their bytes summed in one pass.
  std::optional<std::uint8_t> SummedPayload(const TapeFile& file, std::span<const std::uint8_t> payload) override {
    if (!copiesText_ || firstPayload_ || pendingSize_ > 0) {
      Payload(file, payload);
      return std::nullopt;
    }
    const CopiedText copied = out_.WriteTextUnlessAccented(payload, static_cast<std::uint8_t>(lineEnd_[0]));
    if (copied.accentPrefix) WriteListingText(payload);
    return copied.sum;
  }

  void FileEnds(const TapeFile& file) override {
    ProgramSummary program;
    if (IsTokenized(file) && options_.output != Output::kRaw) {
      endingFile_ = &file;
      program = program_.Finish(*this, options_.output == Output::kText);
      programFaults_ += program.faults;
    }
    out_.WriteText(std::span(pending_, pendingSize_), lineEnd_);  // a 0x16 that no letter followed
    pendingSize_ = 0;
    if (options_.output != Output::kList) return;
    std::string type = file.hasHeader ? FileTypeText(file.fileType) : "?";
    std::string mode = file.hasHeader ? ModeText(file.mode) : "?";
    if (IsTokenized(file)) {
      if (program.dialect == basic::Dialect::kTo7Basic128) type = "BASIC128";
      mode = program.isProtected ? "protected" : "tokenized";
    }
    std::string row = Padded(file.name, 13) + ' ';
    row += Padded(std::string(tape::LayoutOf(family_).name), 8) + ' ';
    row += Padded(type, 8) + ' ';
    row += Padded(mode, 9) + ' ';
    row += RightAligned(std::to_string(file.dataBlocks), 7) + ' ';
    row += RightAligned(std::to_string(file.payloadBytes), 11) + "  ";
    row += FaultCountText(file.faults + program.faults) + '\n';
    out_.Write(row);
  }

  void FaultFound(const Fault& fault) override {
    out_.Flush();  // the text before the fault comes before it on a terminal too
    // A block of a recording is found by the time of its sound.
    const std::string text = recording_ != nullptr ? recording_->FaultText(fault)
                                                   : FaultText(fault, "byte " + std::to_string(fault.offset));
    std::fprintf(stderr, "k7cat: %s: %s\n", image_.c_str(), text.c_str());
  }

 private:
  // What a tokenized program's listing gives, while FileEnds lists it.
  void ListingText(std::string_view text) override { out_.Write(text); }
  void ProgramFaultFound(const ProgramFault& fault) override {
    out_.Flush();
    std::string where = "block " + std::to_string(fault.block) + " of " + endingFile_->name;
    if (fault.line) where += ", line " + std::to_string(*fault.line);
    std::fprintf(stderr, "k7cat: %s: %s: %s\n", image_.c_str(), where.c_str(), fault.what.c_str());
  }
  void ProgramNote(const std::string& what) override {
    out_.Flush();
    std::fprintf(stderr, "k7cat: %s: %s: %s\n", image_.c_str(), endingFile_->name.c_str(), what.c_str());
  }

  // The bytes of a listing saved as text, each accented letter written in UTF-8. A letter whose
  // three bytes two blocks share waits in `pending_` for the block after.
  void WriteListingText(std::span<const std::uint8_t> text) {
    if (pendingSize_ > 0) {
      std::uint8_t joined[kAccentedLetterLength];
      std::memcpy(joined, pending_, pendingSize_);
      const std::size_t added = std::min(text.size(), kAccentedLetterLength - pendingSize_);
      std::memcpy(joined + pendingSize_, text.data(), added);
      const std::size_t used = WriteFromAccentPrefix(std::span(joined, pendingSize_ + added));
      if (used == 0) {
        std::memcpy(pending_ + pendingSize_, text.data(), added);
        pendingSize_ += added;
        return;
      }
      // An accent byte that no letter followed, as it is: it is no CR.
      if (used < pendingSize_) out_.WriteText(std::span(pending_ + used, pendingSize_ - used), lineEnd_);
      text = text.subspan(used > pendingSize_ ? used - pendingSize_ : 0);
      pendingSize_ = 0;
    }
    while (!text.empty()) {
      const auto* prefix = static_cast<const std::uint8_t*>(std::memchr(text.data(), basic::kAccentPrefix, text.size()));
      if (prefix == nullptr) return out_.WriteText(text, lineEnd_);
      const std::size_t before = static_cast<std::size_t>(prefix - text.data());
      out_.WriteText(text.first(before), lineEnd_);
      text = text.subspan(before);
      const std::size_t used = WriteFromAccentPrefix(text);
      if (used == 0) {
        std::memcpy(pending_, text.data(), text.size());
        pendingSize_ = text.size();
        return;
      }
      text = text.subspan(used);
    }
  }

  // Writes what the bytes from a 0x16 are, an accented letter or the 0x16 as it is; how many it
  // took, 0 when they end before they tell.
  std::size_t WriteFromAccentPrefix(std::span<const std::uint8_t> bytes) {
    std::string_view utf8;
    switch (FindAccentedLetter(bytes, utf8)) {
      case AccentFound::kCutShort: return 0;
      case AccentFound::kLetter: out_.Write(utf8); return kAccentedLetterLength;
      case AccentFound::kNone: break;
    }
    out_.WriteText(bytes.first(1), lineEnd_);
    return 1;
  }

  const Options& options_;
  const std::string& image_;
  tape::Family family_;
  StandardOutput& out_;
  std::string_view lineEnd_;
  const sound::RecordingImage* recording_;
  bool firstPayload_ = true;
  bool copiesText_ = false;  // the file's text goes out through SummedPayload's copy
  std::uint8_t pending_[kAccentedLetterLength];
  std::size_t pendingSize_ = 0;
  ProgramListing& program_;
  const TapeFile* endingFile_ = nullptr;
  std::uint64_t programFaults_ = 0;
};

// An image file read as the walk asks for it: a large regular file in place, mapped.
class ImageFile final : public ByteSource {
 public:
  /// "-" is standard input; a pipe is read as a file is.
  bool Open(const std::string& path) {
    path_ = path;
    if (path != "-") return file_.emplace().OpenStream(path);
    file_.emplace().OpenStandardInput();
    return true;
  }
  std::ptrdiff_t Read(std::uint8_t* data, std::size_t size) override {
    const std::ptrdiff_t got = file_->Read(data, size);
    if (got < 0) error_ = errno;
    return got;
  }
  std::uint64_t SizeHint() const override { return file_->SizeHint(); }
  // Only when the search for the image's start went past the walk's window: a file is opened
  // again; a stream cannot start again.
  bool Rewind() override {
    if (!file_->IsRegular()) return false;
    errno = 0;
    if (Open(path_)) return true;
    error_ = errno;
    return false;
  }
  std::optional<std::span<const std::uint8_t>> InPlace(std::uint64_t offset, std::size_t size) override {
    const auto bytes = file_->MapPiece(offset, size);
    if (!bytes && errno != 0) error_ = errno;
    return bytes;
  }
  const volatile std::sig_atomic_t* LossFlag() const override { return file_->MappedLossFlag(); }
  /// Moves on to `offset` for the next Read.
  bool SeekTo(std::uint64_t offset) {
    if (file_->SeekTo(offset)) return true;
    error_ = errno;
    return false;
  }
  /// True once a read failed, or bytes read in place were lost.
  bool Failed() const { return error_ != 0 || file_->MappedBytesLost(); }
  /// Why the file could not be read.
  std::string ErrorText() const {
    if (error_ == 0 && file_->MappedBytesLost()) {
      return file_->Shrank() ? "it was shortened while being read" : std::strerror(EIO);
    }
    return std::strerror(error_);
  }

 private:
  std::optional<platform::InputFile> file_;
  std::string path_;
  int error_ = 0;
};

Status Refuse(const std::string& image, const std::string& why) {
  std::fprintf(stderr, "k7cat: %s: %s\n", image.c_str(), why.c_str());
  return kUnreadable;
}

std::string OpenFailure(int error) {
  if (error == EISDIR) return "is a folder, not an image";
  if (error == 0) return "is not a file or a pipe";
  return std::strerror(error);
}

// A recording, read from `sound` (the whole of `file`) through the image of the blocks its sound holds.
Status ReadRecording(const Options& options, const std::string& image, const ImageFile& file, ByteSource& sound,
                     StandardOutput& out, ProgramListing& program) {
  sound::RecordingRefusal refusal{};
  std::string why;
  const std::unique_ptr<sound::Recording> recording =
      sound::OpenRecording(sound, {.family = options.machine, .channel = std::nullopt}, refusal, why);
  if (!recording) {
    return Refuse(image, refusal == sound::RecordingRefusal::kReadError ? file.ErrorText() : why);
  }
  sound::RecordingImage blocks(*recording);
  if (!blocks.FindFirstBlock()) {
    if (recording->ReadFailed()) return Refuse(image, "cannot be read: " + file.ErrorText());
    return Refuse(image, sound::NoBlockText(options.machine));
  }
  ImageOutput output(options, image, *recording->Family(), out, program, &blocks);
  const WalkResult result = WalkTape(blocks, ImageStart{*recording->Family()}, output);
  if (result.readError) {
    out.Flush();
    return Refuse(image, "cannot be read to its end: " + file.ErrorText());
  }
  return result.faults + output.ProgramFaults() == 0 ? kSound : kFaulty;
}

Status ReadImage(const Options& options, const std::string& image, StandardOutput& out, ProgramListing& program) {
  ImageFile file;
  errno = 0;
  if (!file.Open(image)) return Refuse(image, OpenFailure(errno));
  tape::ImageReader reader(file);  // one window for the search and the walk
  // The contents tell a recording from an image, not the name: a recording is read from the bytes
  // of the window on.
  if (sound::LooksLikeWav(std::span(reader.Data(), reader.Ensure(sound::kWavSignatureLength)))) {
    // The rest is read on after the window, which a file read in place has not read.
    if (reader.ReadsInPlace() && !file.SeekTo(reader.Offset() + reader.Available())) {
      return Refuse(image, file.ErrorText());
    }
    tape::HeadThenRest whole(std::span(reader.Data(), reader.Available()), file);
    return ReadRecording(options, image, file, whole, out, program);
  }
  ImageRefusal refusal{};
  const std::optional<ImageStart> start = DetectImageStart(reader, options.machine, refusal);
  if (!start) {
    switch (refusal) {
      case ImageRefusal::kEmpty: return Refuse(image, "the image is empty");
      case ImageRefusal::kReadError: return Refuse(image, file.ErrorText());
      case ImageRefusal::kNoSyncPattern: break;
    }
    if (options.machine == tape::Family::kTo7) return Refuse(image, "does not look like a TO7 cassette image");
    if (options.machine == tape::Family::kMo5) return Refuse(image, "does not look like an MO5 cassette image");
    return Refuse(image, "does not look like an MO5 or TO7 cassette image");
  }

  if (options.basic && start->family != tape::Family::kTo7) {
    return Refuse(image, "--basic is for TO7 images, and this is an MO5 image");
  }

  ImageOutput output(options, image, start->family, out, program);
  const WalkResult result = WalkTape(reader, *start, output);
  if (result.readError) {
    out.Flush();
    if (!file.Failed()) {
      // The search for the start went past what the window keeps, and a stream cannot start again.
      return Refuse(image, "its first block lies too far into a stream that cannot be read again: read it from a file");
    }
    return Refuse(image, "cannot be read to its end: " + file.ErrorText());
  }
  return result.faults + output.ProgramFaults() == 0 ? kSound : kFaulty;
}

int Run(int argc, char** argv) {
  const std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
  std::string error;
  std::optional<Options> options = ParseOptions(arguments, error);
  if (options && options->images.empty() && !options->help && !options->version) {
    // As cat does, but a user who named nothing at a terminal has forgotten the image.
    if (platform::StandardInputIsTerminal()) {
      options.reset();
      error = "no image named";
    } else {
      options->images.push_back("-");
    }
  }
  if (!options) {
    std::fprintf(stderr, "k7cat: %s\nTry 'k7cat --help' for more information.\n", error.c_str());
    return kUnreadable;
  }
  if (options->help || options->version) {
    StandardOutput out;  // a failed write says why and ends with status 2
    out.Write(options->help ? std::string_view(kHelp) : std::string_view("k7cat (k7kit) " K7KIT_VERSION "\n"));
    out.Flush();
    return kSound;
  }

  // The list is the program's own text, so the system's line end suits it; a listing's bytes are not.
  if (options->output != Output::kList) platform::SetStandardOutputBinary();
  StandardOutput out;
  ProgramListing program(platform::NativeLineEnd());  // one for every image: its buffers are kept
  if (options->output == Output::kList) out.Write(kListHeading);
  int status = kSound;
  for (const std::string& image : options->images) {
    if (options->output == Output::kList && options->images.size() > 1) out.Write(image + ":\n");
    status = std::max(status, static_cast<int>(ReadImage(*options, image, out, program)));
  }
  out.Flush();
  return status;
}

}  // namespace
}  // namespace k7cat

int main(int argc, char** argv) {
  try {
    return k7cat::Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "k7cat: unexpected error: %s\n", error.what());
    return k7cat::kUnreadable;
  }
}
