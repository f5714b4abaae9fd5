// k7cat: reads K7 cassette images back, checks every block as the machine does, and gives the
// listings out as text.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "k7cat/options.h"
#include "tape/tape_walk.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/text_encoding.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define K7CAT_SSE2 1
#endif

#ifndef K7KIT_VERSION
#define K7KIT_VERSION "unknown"
#endif

namespace k7cat {
namespace {

using tape::ByteSource;
using tape::DetectImageStart;
using tape::Fault;
using tape::HexText;
using tape::ImageRefusal;
using tape::ImageStart;
using tape::TapeFile;
using tape::TapeListener;
using tape::WalkResult;
using tape::WalkTape;

constexpr const char* kHelp =
    "Usage: k7cat [OPTION]... IMAGE...\n"
    "Reads Thomson MO5 and TO7-70 cassette images (.K7), checks every block as the machine does,\n"
    "and writes the text of each listing they hold to standard output.\n"
    "\n"
    "  -l, --list               one line per file instead of the text: name, machine, file type,\n"
    "                           mode, data blocks, payload bytes, and sound or its faults\n"
    "  -m, --machine=MACHINE    read the images as MO5 or TO7 tapes (mo5, to7) instead of\n"
    "                           finding the machine from the image\n"
    "      --raw                the payload bytes of every file, in any mode, exactly as they are\n"
    "      --help               show this help and exit\n"
    "      --version            show the version and exit\n"
    "\n"
    "Each fault goes to standard error as one line: the image, the byte offset, the block (the\n"
    "header is block 0) and what was found against what was expected.\n"
    "\n"
    "Exit status: 0 every block sound; 1 at least one fault; 2 an image could not be read at all,\n"
    "or the command line is wrong.\n";

enum Status : int { kSound = 0, kFaulty = 1, kUnreadable = 2 };

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define K7CAT_AVX2 1
#include <immintrin.h>

bool HasAvx2() {
  __builtin_cpu_init();  // may run before the constructors that would do it
  return __builtin_cpu_supports("avx2");
}

// As CopyWithLineEnds below, thirty-two bytes at a time, for `size` of 32 or more.
[[gnu::target("avx2")]] void CopyWithLineEndsAvx2(const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                                                  std::uint8_t lineEnd) {
  const __m256i cr = _mm256_set1_epi8(0x0D);
  const __m256i crToLineEnd = _mm256_set1_epi8(static_cast<char>(0x0D ^ lineEnd));
  // A loop over the starts, not a lambda: a lambda would not be AVX2 code. The last thirty-two end
  // at the last byte, some copied again: they come out the same.
  for (std::size_t i = 0, at = 0; i < size; i += 32, at = std::min(i, size - 32)) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i_u*>(in + at));
    const __m256i changed = _mm256_xor_si256(bytes, _mm256_and_si256(_mm256_cmpeq_epi8(bytes, cr), crToLineEnd));
    _mm256_storeu_si256(reinterpret_cast<__m256i_u*>(out + at), changed);
  }
}
#endif

// Copies `size` bytes from `in` to `out`, each CR made `lineEnd`: thirty-two or sixteen bytes at a
// time where AVX2 or SSE2 is there, as every byte of every listing passes here.
void CopyWithLineEnds(const std::uint8_t* in, std::size_t size, std::uint8_t* out, std::uint8_t lineEnd) {
  std::size_t i = 0;
#ifdef K7CAT_AVX2
  static const bool avx2 = HasAvx2();
  if (avx2 && size >= 32) return CopyWithLineEndsAvx2(in, size, out, lineEnd);
#endif
#ifdef K7CAT_SSE2
  if (size >= 16) {
    const __m128i cr = _mm_set1_epi8(0x0D);
    const __m128i crToLineEnd = _mm_set1_epi8(static_cast<char>(0x0D ^ lineEnd));
    const auto copy16 = [&](std::size_t at) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
      const __m128i changed = _mm_xor_si128(bytes, _mm_and_si128(_mm_cmpeq_epi8(bytes, cr), crToLineEnd));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), changed);
    };
    for (; i + 16 <= size; i += 16) copy16(i);
    if (i < size) copy16(size - 16);  // the last sixteen, some again: they come out the same
    return;
  }
#endif
  for (; i < size; ++i) out[i] = in[i] == 0x0D ? lineEnd : in[i];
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

std::string ModeText(std::uint8_t mode) {
  if (mode == static_cast<std::uint8_t>(tape::Mode::kText)) return "text";
  if (mode == static_cast<std::uint8_t>(tape::Mode::kBinary)) return "binary";
  return HexText(mode);
}

// What a file not written as text is, for the line that says so.
std::string BinaryFileKind(const TapeFile& file) {
  if (file.mode == static_cast<std::uint8_t>(tape::Mode::kBinary)) {
    switch (static_cast<tape::FileType>(file.fileType)) {
      case tape::FileType::kBasic: return "a BASIC program in binary (tokenized)";
      case tape::FileType::kData: return "data in binary";
      case tape::FileType::kMachineCode: return "machine code";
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

constexpr const char* kListHeading = "NAME          MACHINE  TYPE    MODE     BLOCKS       BYTES  STATUS\n";

// Gives out what the walk of one image finds, in the form the options ask for.
class ImageOutput final : public TapeListener {
 public:
  ImageOutput(const Options& options, const std::string& image, tape::Family family, StandardOutput& out)
      : options_(options), image_(image), family_(family), out_(out), lineEnd_(platform::NativeLineEnd()) {}

  void FileBegins(const TapeFile& file) override {
    firstPayload_ = true;
    if (options_.output == Output::kText && !file.IsText()) {
      out_.Flush();
      std::fprintf(stderr, "k7cat: %s: %s is %s: not written as text (--raw writes its bytes)\n", image_.c_str(),
                   file.name.c_str(), BinaryFileKind(file).c_str());
    }
  }

  void Payload(const TapeFile& file, std::span<const std::uint8_t> payload) override {
    if (options_.output == Output::kRaw) return out_.Write(payload.data(), payload.size());
    if (options_.output != Output::kText || !file.IsText()) return;
    // LOAD skips the CR that starts the text.
    if (firstPayload_ && !payload.empty()) {
      if (payload[0] == 0x0D) payload = payload.subspan(1);
      firstPayload_ = false;
    }
    out_.WriteText(payload, lineEnd_);
  }

  void FileEnds(const TapeFile& file) override {
    if (options_.output != Output::kList) return;
    std::string row = Padded(file.name, 13) + ' ';
    row += Padded(std::string(tape::LayoutOf(family_).name), 8) + ' ';
    row += Padded(file.hasHeader ? FileTypeText(file.fileType) : "?", 7) + ' ';
    row += Padded(file.hasHeader ? ModeText(file.mode) : "?", 7) + ' ';
    row += RightAligned(std::to_string(file.dataBlocks), 7) + ' ';
    row += RightAligned(std::to_string(file.payloadBytes), 11) + "  ";
    row += FaultCountText(file.faults) + '\n';
    out_.Write(row);
  }

  void FaultFound(const Fault& fault) override {
    out_.Flush();  // the text before the fault comes before it on a terminal too
    std::string where = "byte " + std::to_string(fault.offset);
    if (fault.file != nullptr) where += ", block " + std::to_string(fault.block) + " of " + fault.file->name;
    std::fprintf(stderr, "k7cat: %s: %s: %s\n", image_.c_str(), where.c_str(), fault.what.c_str());
  }

 private:
  const Options& options_;
  const std::string& image_;
  tape::Family family_;
  StandardOutput& out_;
  std::string_view lineEnd_;
  bool firstPayload_ = true;
};

// An image file read as the walk asks for it.
class ImageFile final : public ByteSource {
 public:
  bool Open(const std::string& path) {
    path_ = path;
    return file_.emplace().Open(path);
  }
  std::ptrdiff_t Read(std::uint8_t* data, std::size_t size) override {
    const std::ptrdiff_t got = file_->Read(data, size);
    if (got < 0) error_ = errno;
    return got;
  }
  std::uint64_t SizeHint() const override { return file_->SizeHint(); }
  // Only when the search for the image's start went past the walk's window: opened again.
  bool Rewind() override {
    errno = 0;
    if (Open(path_)) return true;
    error_ = errno;
    return false;
  }
  int Error() const { return error_; }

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
  if (error == 0) return "is not a plain file";
  return std::strerror(error);
}

Status ReadImage(const Options& options, const std::string& image, StandardOutput& out) {
  ImageFile file;
  errno = 0;
  if (!file.Open(image)) return Refuse(image, OpenFailure(errno));
  tape::ImageReader reader(file);  // one window for the search and the walk
  ImageRefusal refusal{};
  const std::optional<ImageStart> start = DetectImageStart(reader, options.machine, refusal);
  if (!start) {
    switch (refusal) {
      case ImageRefusal::kEmpty: return Refuse(image, "the image is empty");
      case ImageRefusal::kReadError: return Refuse(image, std::strerror(file.Error()));
      case ImageRefusal::kNoSyncPattern: break;
    }
    if (options.machine == tape::Family::kTo7) return Refuse(image, "does not look like a TO7 cassette image");
    if (options.machine == tape::Family::kMo5) return Refuse(image, "does not look like an MO5 cassette image");
    return Refuse(image, "does not look like an MO5 or TO7 cassette image");
  }

  ImageOutput output(options, image, start->family, out);
  const WalkResult result = WalkTape(reader, *start, output);
  if (result.readError) {
    out.Flush();
    return Refuse(image, std::string("cannot be read to its end: ") + std::strerror(file.Error()));
  }
  return result.faults == 0 ? kSound : kFaulty;
}

int Run(int argc, char** argv) {
  const std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
  std::string error;
  const std::optional<Options> options = ParseOptions(arguments, error);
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
  if (options->output == Output::kList) out.Write(kListHeading);
  int status = kSound;
  for (const std::string& image : options->images) {
    if (options->output == Output::kList && options->images.size() > 1) out.Write(image + ":\n");
    status = std::max(status, static_cast<int>(ReadImage(*options, image, out)));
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
