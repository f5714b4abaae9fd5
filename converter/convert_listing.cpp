#include "converter/convert_listing.h"

#include <algorithm>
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

// The image file under construction: buffered, and moved over its name only once complete.
class ImageFile final : public ByteSink {
 public:
  ImageFile() {
    if (!file_.Create()) throw RunTimeError("the image file cannot be created");
    buffer_.reserve(kBufferSize);
  }

  void Write(std::span<const std::uint8_t> bytes) override {
    if (buffer_.size() + bytes.size() > kBufferSize) Flush();
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  }

  void CommitAs(const std::string& name) {
    Flush();
    if (!file_.CommitAs(name)) throw RunTimeError("the image file cannot be put in place");
  }

 private:
  static constexpr std::size_t kBufferSize = 1 << 20;

  void Flush() {
    if (!file_.Write(buffer_.data(), buffer_.size())) throw RunTimeError("the image file cannot be written");
    buffer_.clear();
  }

  platform::ReplacementFile file_;
  std::vector<std::uint8_t> buffer_;
};

ByteBuffer ReadListing(const std::string& path) {
  auto bytes = platform::ReadWholeFile(path);
  if (!bytes) throw RunTimeError("the listing cannot be read");
  return ByteBuffer(std::move(*bytes));  // an empty listing fails here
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
  const std::string path = ToBin::TrimSpaces(ToBin::InputPath);
  const ByteBuffer preparedText = PrepareText(ReadListing(path));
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
  // At most one CR is added in front and one at the end.
  platform::Bytes prepared(raw.Size() + 2);
  std::uint8_t* out = prepared.data();
  *out++ = kCR;
  for (std::uint8_t b : raw.Bytes()) {
    if (b == kLF) continue;
    if (b == kCR && out[-1] == kCR) continue;
    *out++ = b;
  }
  if (out[-1] != kCR) *out++ = kCR;
  prepared.resize(static_cast<std::size_t>(out - prepared.data()));
  return ByteBuffer(std::move(prepared));
}

ImageNames DeriveImageNames(const std::string& trimmedPath, const MachineProfile& profile) {
  std::string path = trimmedPath;
  ImageNames names;
  names.stem = platform::UpperCaseLatin(ToBin::StripExtension(ToBin::FileNamePart(path)));
  names.outputName = names.stem + std::string(profile.outputSuffix);
  names.cassetteName = MakeCassetteName(names.stem);
  return names;
}

CassetteName MakeCassetteName(const std::string& stem) {
  std::string name = platform::ToWindows1252(platform::FirstCharacters(stem, 8));
  name.resize(8, ' ');
  CassetteName bytes;
  std::copy(name.begin(), name.end(), bytes.begin());
  return bytes;
}
