#include "tape/tape_files.h"

namespace tape {
namespace {

// Where the image's tape starts when it starts with a leader, after a signature or none.
std::optional<ImageStart> LeaderStart(std::span<const std::uint8_t> bytes) {
  const std::size_t signature = SignatureLength(bytes.data(), bytes.size());
  for (const Layout* layout : {&kMo5Layout, &kTo7Layout}) {
    std::size_t at = signature;
    while (at < bytes.size() && bytes[at] == layout->fillerByte) ++at;
    if (at == signature || at + 2 > bytes.size()) continue;
    if (bytes[at] == layout->sync[0] && bytes[at + 1] == layout->sync[1]) {
      return ImageStart{layout->family, signature == 0 ? 0 : at - 1};
    }
  }
  return std::nullopt;
}

// Each file and its payload; a fault goes to the file it names, which a header's own faults name
// before the walk begins it.
class Taker final : public TapeListener {
 public:
  void FileBegins(const TapeFile& file) override {
    TakenFile& taken = taken_.files.emplace_back();
    taken.file = file;
    taken.faults = std::move(pending_);
    pending_.clear();
    open_ = true;
  }
  void Payload(const TapeFile&, std::span<const std::uint8_t> payload) override {
    std::vector<std::uint8_t>& bytes = taken_.files.back().payload;
    bytes.insert(bytes.end(), payload.begin(), payload.end());
  }
  void FileEnds(const TapeFile& file) override {
    taken_.files.back().file = file;
    open_ = false;
  }
  void FaultFound(const Fault& fault) override {
    // Before the first file begins, or in its header block (block 0).
    const std::size_t begun = taken_.files.size();
    if (fault.file == nullptr ? begun == 0 : fault.block == 0 && begun <= (open_ ? 1u : 0u)) firstHeaderSound_ = false;
    const std::string text = FaultText(fault, "byte " + std::to_string(fault.offset));
    if (fault.file == nullptr) {
      taken_.faults.push_back(text);
    } else if (open_) {
      taken_.files.back().faults.push_back(text);
    } else {
      pending_.push_back(text);
    }
  }

  bool FirstHeaderSound() const {
    return firstHeaderSound_ && !taken_.files.empty() && taken_.files[0].file.hasHeader;
  }
  TakenFiles Taken() && { return std::move(taken_); }

 private:
  TakenFiles taken_;
  std::vector<std::string> pending_;
  bool open_ = false;
  bool firstHeaderSound_ = true;
};

}  // namespace

std::optional<TakenFiles> TakeTapeFiles(std::span<const std::uint8_t> bytes) {
  const std::optional<ImageStart> start = LeaderStart(bytes);
  if (!start) return std::nullopt;
  MemorySource source(bytes);
  Taker taker;
  WalkTape(source, *start, taker);
  if (!taker.FirstHeaderSound()) return std::nullopt;
  return std::move(taker).Taken();
}

}  // namespace tape
