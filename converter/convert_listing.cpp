#include "converter/convert_listing.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <vector>

#include "converter/to_bin.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"

namespace {

constexpr std::uint8_t kCR = 0x0D;
constexpr std::uint8_t kLF = 0x0A;

constexpr std::string_view kLockedFileText1 = "Le fichier ";
constexpr std::string_view kLockedFileText2 = "est vérouillé par une autre application";

// A word in which each byte equal to `byte` has its top bit set, and the lowest such flag is exact.
std::uint64_t BytesEqualTo(std::uint64_t word, std::uint8_t byte) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  const std::uint64_t x = word ^ (kOnes * byte);
  return (x - kOnes) & ~x & kHighBits;
}

// Appends the prepared form of `raw` to `out`, which holds `size` bytes ending a prepared text so
// far (its first byte is the leading CR) and has room for raw.size() + 8 more; returns the new size.
// LF is dropped and a CR right after a CR is dropped; everything else is copied, eight bytes at a
// time between line ends.
std::size_t AppendPrepared(std::span<const std::uint8_t> raw, std::uint8_t* out, std::size_t size) {
  const std::uint8_t* in = raw.data();
  const std::uint8_t* const end = in + raw.size();
  std::uint8_t* o = out + size;
  const auto takeLineEnd = [&](std::uint8_t b) {
    if (b == kCR && o[-1] != kCR) *o++ = kCR;
  };
  if constexpr (std::endian::native == std::endian::little) {
    while (end - in >= 8) {
      std::uint64_t word;
      std::memcpy(&word, in, 8);
      std::memcpy(o, &word, 8);  // stored whole; only the bytes before a line end count
      const std::uint64_t lineEnds = BytesEqualTo(word, kCR) | BytesEqualTo(word, kLF);
      if (lineEnds == 0) {
        in += 8;
        o += 8;
        continue;
      }
      const int run = std::countr_zero(lineEnds) / 8;
      in += run;
      o += run;
      takeLineEnd(*in++);
    }
  }
  for (; in < end; ++in) {
    if (*in == kCR || *in == kLF) {
      takeLineEnd(*in);
    } else {
      *o++ = *in;
    }
  }
  return static_cast<std::size_t>(o - out);
}

// The image file under construction: buffered, and moved over its name only once complete.
class ImageFile final : public ByteSink {
 public:
  ImageFile() : buffer_(kBufferSize) {
    if (!file_.Create()) throw RunTimeError("the image file cannot be created");
  }

  void Write(std::span<const std::uint8_t> bytes) override {
    if (bytes.empty()) return;  // an empty payload may come without any storage behind it
    if (bytes.size() > kBufferSize - used_) Flush();
    if (bytes.size() > kBufferSize) return WriteThrough(bytes);
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }

  void CommitAs(const std::string& name) {
    Flush();
    if (!file_.CommitAs(name)) throw RunTimeError("the image file cannot be put in place");
  }

 private:
  static constexpr std::size_t kBufferSize = 1 << 20;

  void Flush() {
    WriteThrough({buffer_.data(), used_});
    used_ = 0;
  }
  void WriteThrough(std::span<const std::uint8_t> bytes) {
    if (!file_.Write(bytes.data(), bytes.size())) throw RunTimeError("the image file cannot be written");
  }

  platform::ReplacementFile file_;
  platform::Bytes buffer_;
  std::size_t used_ = 0;
};

// Turns raw listing bytes into the prepared text piece by piece, so that the raw file never has
// to be held in memory whole.
class TextPreparer {
 public:
  explicit TextPreparer(std::size_t expectedRawSize) : prepared_(expectedRawSize + kSlack) {
    prepared_[0] = kCR;
  }

  void Feed(std::span<const std::uint8_t> raw) {
    rawSize_ += raw.size();
    if (prepared_.size() - size_ < raw.size() + kSlack) {
      prepared_.resize(std::max(prepared_.size() * 2, size_ + raw.size() + kSlack));
    }
    size_ = AppendPrepared(raw, prepared_.data(), size_);
  }

  std::size_t RawSize() const { return rawSize_; }

  ByteBuffer Finish() && {
    if (prepared_[size_ - 1] != kCR) prepared_[size_++] = kCR;
    prepared_.resize(size_);
    return ByteBuffer(std::move(prepared_));
  }

 private:
  // Room for the final CR and for the word-wide stores of AppendPrepared.
  static constexpr std::size_t kSlack = 16;

  platform::Bytes prepared_;
  std::size_t size_ = 1;  // the leading CR
  std::size_t rawSize_ = 0;
};

// The listing read piece by piece straight into its prepared text.
ByteBuffer ReadPreparedListing(const std::string& path) {
  platform::InputFile file;
  if (!file.Open(path)) throw RunTimeError("the listing cannot be opened");
  TextPreparer preparer(file.SizeHint());
  static std::uint8_t piece[1 << 18];  // fits the cache, unlike the whole file
  for (;;) {
    const std::ptrdiff_t got = file.Read(piece, sizeof piece);
    if (got < 0) throw RunTimeError("the listing cannot be read");
    if (got == 0) break;
    preparer.Feed({piece, static_cast<std::size_t>(got)});
  }
  if (preparer.RawSize() == 0) throw RunTimeError("a byte buffer cannot be sized to zero bytes");
  return std::move(preparer).Finish();
}

// Where the older image is deleted in the original flow; here it is only checked, as it is replaced
// by a rename once the new image is complete.
void RequireReplaceable(const std::string& outputName) {
  if (!platform::CanReplace(outputName)) throw RunTimeError("the older image cannot be replaced");
}

void WriteImage(const ImageNames& names, const ByteBuffer& preparedText, BlockWriter blockWriter) {
  ImageFile file;
  blockWriter(file, names.cassetteName, preparedText);
  file.CommitAs(names.outputName);
}

std::string LockedFileText(const ImageNames& names) {
  std::string text(kLockedFileText1);
  text += names.outputName;
  text += "\r\n";
  text += kLockedFileText2;
  return text;
}

}  // namespace

ConversionOutcome ConvertListing(const MachineProfile& profile) {
  const std::string path(platform::TrimSpaces(ToBin::InputPath));
  const ByteBuffer preparedText = ReadPreparedListing(path);
  const ImageNames names = DeriveImageNames(path, profile);

  if (!profile.guardCoversDelete) RequireReplaceable(names.outputName);
  // The write guard: any failure from here on shows the locked-file box.
  try {
    if (profile.guardCoversDelete) RequireReplaceable(names.outputName);
    WriteImage(names, preparedText, profile.blockWriter);
    return ConversionOutcome::kImageWritten;
  } catch (const std::exception&) {
    platform::ShowErrorBox(kBoxTitle, LockedFileText(names));
    return ConversionOutcome::kLockedFileBoxShown;
  }
}

ByteBuffer PrepareText(const ByteBuffer& raw) {
  TextPreparer preparer(raw.Size());
  preparer.Feed(raw.Bytes());
  return std::move(preparer).Finish();
}

ImageNames DeriveImageNames(const std::string& trimmedPath, const MachineProfile& profile) {
  std::string path = trimmedPath;
  ImageNames names;
  names.stem = platform::UpperCaseText(ToBin::StripExtension(ToBin::FileNamePart(path)));
  names.outputName = names.stem + std::string(profile.outputSuffix);
  names.cassetteName = MakeCassetteName(names.stem);
  return names;
}

CassetteName MakeCassetteName(const std::string& stem) {
  std::string name = platform::ToAnsiCodePage(platform::FirstCharacters(stem, 8));
  name.resize(8, ' ');
  CassetteName bytes;
  std::copy(name.begin(), name.end(), bytes.begin());
  return bytes;
}
