#include "converter/convert_listing.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <vector>

#include "converter/background_queue.h"
#include "converter/page_buffer.h"
#include "converter/to_bin.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"

namespace {

constexpr std::string_view kLockedFileText1 = "Le fichier ";
constexpr std::string_view kLockedFileText2 = "est vérouillé par une autre application";

// The image file under construction: buffered, and moved over its name only once complete. Full
// buffers are written in the background, in order, while the next ones fill; always whole, so that
// every write starts on a page boundary of the file as of the buffer. A failed write shows at a
// later buffer or at the commit.
class ImageFile final : public ByteSink {
 public:
  ImageFile() {
    buffers_[0] = PageBuffer(kBufferSize + kOverflow);
    if (!file_.Create()) throw RunTimeError("the image file cannot be created");
  }

  std::span<std::uint8_t> Room(std::size_t size) override {
    if (size > kOverflow) throw RunTimeError("the image file has no room for so many bytes at once");
    return Filling().Bytes().subspan(used_, size);
  }
  void Append(std::size_t size) override {
    used_ += size;
    if (used_ >= kBufferSize) HandOver();
  }

  void Write(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      const auto part = bytes.first(std::min(bytes.size(), kOverflow));
      std::copy(part.begin(), part.end(), Room(part.size()).begin());
      Append(part.size());
      bytes = bytes.subspan(part.size());
    }
  }

  void CommitAs(const std::string& name) {
    FinishWriting(0);
    // Here, not in the background: a small image needs no thread.
    if (!file_.Write(Filling().data(), used_)) throw RunTimeError("the image file cannot be written");
    if (!file_.CommitAs(name)) throw RunTimeError("the image file cannot be put in place");
  }

 private:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;
  static constexpr std::size_t kOverflow = 1 << 12;  // room past a full buffer, for the block that fills it
  static constexpr std::size_t kBuffers = 3;         // one filling, the others being written

  PageBuffer& Filling() { return buffers_[filling_]; }

  // Hands the full buffer to the background writer, and goes on in the next one, once it is free,
  // with what overflowed.
  void HandOver() {
    const PageBuffer& full = Filling();
    writer_.Push([this, &full] {
      if (!file_.Write(full.data(), kBufferSize)) written_ = false;
    });
    filling_ = (filling_ + 1) % kBuffers;
    FinishWriting(kBuffers - 1);
    if (Filling().size() == 0) Filling() = PageBuffer(kBufferSize + kOverflow);
    used_ -= kBufferSize;
    std::copy_n(full.data() + kBufferSize, used_, Filling().data());
  }
  // Waits until at most `left` buffers are still to be written.
  void FinishWriting(std::size_t left) {
    writer_.WaitUntilLeft(left);
    if (!written_) throw RunTimeError("the image file cannot be written");
  }

  platform::ReplacementFile file_;
  PageBuffer buffers_[kBuffers];
  std::size_t filling_ = 0;
  std::size_t used_ = 0;
  std::atomic<bool> written_ = true;  // false once a background write has failed
  BackgroundQueue writer_;            // last: it ends before what it writes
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
  return tape::ImageNamesOf(ToBin::FileNamePart(path), profile.outputSuffix);
}
