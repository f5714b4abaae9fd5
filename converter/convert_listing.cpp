#include "converter/convert_listing.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "converter/to_bin.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"

namespace {

constexpr std::string_view kLockedFileText1 = "Le fichier ";
constexpr std::string_view kLockedFileText2 = "est vérouillé par une autre application";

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

// An older image is never deleted beforehand: it is checked here, and replaced by a rename once the
// new image is complete.
void RequireReplaceable(const std::string& outputName) {
  if (!platform::CanReplace(outputName)) throw RunTimeError("the older image cannot be replaced");
}

void WriteImage(const ImageNames& names, PreparedText& preparedText, BlockWriter blockWriter) {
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
  // The listing is read as the image is written; an empty or unreadable one fails here already.
  PreparedListing preparedText(path);
  const ImageNames names = DeriveImageNames(path, profile);

  if (!profile.guardCoversDelete) RequireReplaceable(names.outputName);
  // The write guard: any failure from here on shows the locked-file box, but for a listing that
  // cannot be read to its end, which is the input's failure and leaves the run.
  try {
    if (profile.guardCoversDelete) RequireReplaceable(names.outputName);
    WriteImage(names, preparedText, profile.blockWriter);
    return ConversionOutcome::kImageWritten;
  } catch (const ListingReadError&) {
    throw;
  } catch (const std::exception&) {
    platform::ShowErrorBox(kBoxTitle, LockedFileText(names));
    return ConversionOutcome::kLockedFileBoxShown;
  }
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
