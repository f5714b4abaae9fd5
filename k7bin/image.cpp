#include "k7bin/image.h"

#include "tape/tape_walk.h"

namespace k7bin {
namespace {

// Counts the files of an image, and whether the one file is sound machine code.
class FileCounter final : public tape::TapeListener {
 public:
  void FileBegins(const tape::TapeFile& file) override {
    ++files_;
    code_ = file.hasHeader && file.fileType == static_cast<std::uint8_t>(tape::FileType::kMachineCode);
  }
  void Payload(const tape::TapeFile&, std::span<const std::uint8_t>) override {}
  void FileEnds(const tape::TapeFile&) override {}
  void FaultFound(const tape::Fault&) override {}  // the walk counts them

  bool OneCodeFile() const { return files_ == 1 && code_; }

 private:
  std::size_t files_ = 0;
  bool code_ = false;
};

}  // namespace

std::vector<std::uint8_t> CodeImage(const Machine& machine, const tape::CassetteName& name, const Extension& extension,
                                    std::span<const std::uint8_t> payload) {
  const tape::FileHeader header = {
      .name = name,
      .extension = extension,
      .fileType = tape::FileType::kMachineCode,
      .mode = tape::Mode::kBinary,
      .modeCopy = static_cast<std::uint8_t>(tape::Mode::kBinary),
  };
  return machine.writeImage(header, payload);
}

bool HoldsOneCodeFile(std::span<const std::uint8_t> bytes) {
  tape::MemorySource source(bytes);
  tape::ImageReader reader(source);  // one window for the search and the walk
  tape::ImageRefusal refusal;
  const std::optional<tape::ImageStart> start = tape::DetectImageStart(reader, std::nullopt, refusal);
  if (!start) return false;
  FileCounter counter;
  const tape::WalkResult walked = tape::WalkTape(reader, *start, counter);
  return !walked.readError && walked.faults == 0 && counter.OneCodeFile();
}

}  // namespace k7bin
