// Any bytes as a K7 image, found by k7cat's own detection and forced to each family, then walked
// through the same reader as k7cat does: no crash, and the walk keeps its promises: the same
// findings however the reads fall, every file that begins ends, faults in tape order inside the
// image, and a walk without faults holds only whole files. The tokenized programs it finds are listed
// as k7cat lists them: each fault in a data block of its file, and counted. Machine code is mapped
// as --list maps it, block by block as whole, and each header's name made the name of a file as -x
// makes it: safe on every system, and never the same twice in a run, whatever the case.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "k7cat/code_map_listing.h"
#include "k7cat/extraction.h"
#include "k7cat/program_listing.h"
#include "tape/tape_walk.h"

namespace {

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

// Hands the image out 1 to 64 bytes at a time, in read sizes drawn from the image itself, and gives
// no size, so that the reader's window is the smallest: blocks, filler and noise fall across every
// refill of the window, and a start found past it is read again from the source.
class TrickleSource final : public tape::ByteSource {
 public:
  explicit TrickleSource(std::span<const std::uint8_t> bytes) : bytes_(bytes), all_(bytes) {}
  std::ptrdiff_t Read(std::uint8_t* data, std::size_t size) override {
    const std::size_t step = 1 + (all_.empty() ? 0 : all_[reads_] % 64);
    reads_ = reads_ + 1 < all_.size() ? reads_ + 1 : 0;
    const std::size_t count = std::min(std::min(size, step), bytes_.size());
    if (count > 0) std::memcpy(data, bytes_.data(), count);
    bytes_ = bytes_.subspan(count);
    return static_cast<std::ptrdiff_t>(count);
  }
  std::uint64_t SizeHint() const override { return 1; }
  bool Rewind() override {
    bytes_ = all_;
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::span<const std::uint8_t> all_;
  std::size_t reads_ = 0;
};

// A tokenized program's listing: its faults, each in a data block of the file being listed.
struct ListingChecks final : k7cat::ListingSink {
  void ListingText(std::string_view text) override { Require(!text.empty(), "a listing gives no empty text"); }
  void ProgramFaultFound(const k7cat::ProgramFault& fault) override {
    Require(fault.block >= 1 && fault.block <= std::max<std::uint64_t>(dataBlocks, 1),
            "a program's fault lies in a data block of its file");
    Require(!fault.what.empty(), "a program's fault says what is wrong");
    ++faults;
  }
  void ProgramNote(const std::string& what) override { Require(!what.empty(), "a note says something"); }

  std::uint64_t dataBlocks = 0;
  std::uint64_t faults = 0;
};

// Where the tokenized programs of one input are listed, made when the first begins. A listing kept
// from one input to the next would free the fault texts of one input during the next, and libFuzzer
// takes an input that leaves more blocks allocated than it found for a leak, and runs it again.
struct InputListing {
  k7cat::ProgramListing& Get() {
    if (!listing) listing.emplace("\n");
    return *listing;
  }
  std::optional<k7cat::ProgramListing> listing;
};

// The promises of a file name made from a header: something, nothing a system refuses, no name of
// a Windows device, and in UTF-8.
void CheckFileName(const std::string& name) {
  Require(!name.empty(), "a file name is never empty");
  Require(name != "." && name != "..", "a file name is no folder");
  Require(name.back() != '.' && name.back() != ' ', "a file name ends in neither a dot nor a space");
  Require(name.front() != ' ', "a file name starts with no space");
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    Require(byte >= 0x20 && byte != 0x7F, "a file name holds no control byte");
    Require(std::string_view("/\\:*?\"<>|").find(name[i]) == std::string_view::npos,
            "a file name holds no character Windows refuses");
    if (byte == 0xC2 && i + 1 < name.size()) {
      const auto next = static_cast<unsigned char>(name[i + 1]);
      Require(next >= 0xA0, "a file name holds no control of Latin-1's high half");
    }
  }
  std::string stem = name.substr(0, name.find('.'));  // Windows's device name, its trailing spaces aside
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "COM1", "COM9", "LPT1", "LPT9"}) {
    Require(stem != device, "a file name is no Windows device");
  }
}

// The name a file takes among the names of one run, checked against those before.
struct RunNames {
  void Take(const tape::TapeFile& file) {
    const std::span<const std::uint8_t> fields(file.nameFields);
    const std::string name =
        names.Next(k7cat::SafeFileName(fields.first(tape::kNameLength), fields.last(tape::kExtensionLength)));
    CheckFileName(name);
    std::string folded = name;
    for (char& c : folded) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Require(std::find(taken.begin(), taken.end(), folded) == taken.end(), "no name comes twice in a run, whatever the case");
    taken.push_back(folded);
  }
  k7cat::ExtractionNames names;
  std::vector<std::string> taken;  // in ASCII capitals
};

// Everything a walk finds, in order, as a digest, and the promises that hold as it goes. The
// digest folds each event in with the library's string hash, which is not instrumented, so that
// the comparison costs little beside the walk.
struct Transcript final : tape::TapeListener {
  explicit Transcript(std::size_t imageSize) : imageSize(imageSize) {}

  void FileBegins(const tape::TapeFile& file) override {
    Require(!open, "a file begins only once the one before has ended");
    if (names != nullptr && file.hasHeader) names->Take(file);
    if (names != nullptr && file.IsMachineCode()) {
      codeMap.Begin();
      code.clear();
    }
    open = true;
    payloadBytes = 0;
    Note('b', file.name, 0);
    if (listing != nullptr && file.IsTokenized()) {
      const bool mo5 = family == tape::Family::kMo5;
      listing->Get().Begin(mo5 ? basic::Dialect::kMo5 : basic::Dialect::kTo7, !mo5);
    }
  }
  void Payload(const tape::TapeFile& file, std::span<const std::uint8_t> payload) override {
    Require(open, "a payload belongs to a file that has begun");
    payloadBytes += payload.size();
    Note('p', {reinterpret_cast<const char*>(payload.data()), payload.size()}, payload.size());
    if (listing != nullptr && file.IsTokenized()) listing->Get().Take(payload, file.dataBlocks);
    if (names != nullptr && file.IsMachineCode()) {
      codeMap.Take(payload, file.dataBlocks);
      code.insert(code.end(), payload.begin(), payload.end());
    }
  }
  void FileEnds(const tape::TapeFile& file) override {
    Require(open, "a file ends once it has begun");
    Require(file.payloadBytes == payloadBytes, "a file counts the payload bytes it handed out");
    open = false;
    wholeFiles += file.hasHeader;
    ++files;
    Note('e', file.name, file.faults);
    if (names != nullptr && file.IsMachineCode()) CheckCodeMap(file);
    if (listing != nullptr && file.IsTokenized()) {
      ListingChecks checks;
      checks.dataBlocks = file.dataBlocks;
      const k7cat::ProgramSummary summary = listing->Get().Finish(checks, true);
      Require(summary.faults == checks.faults, "a program counts the faults it reported");
      Require((family == tape::Family::kMo5) == (summary.dialect == basic::Dialect::kMo5),
              "a program is listed in a BASIC of its machine");
    }
  }
  void FaultFound(const tape::Fault& fault) override {
    Require(fault.offset >= lastFaultOffset, "faults come in tape order");
    Require(fault.offset <= imageSize, "a fault lies inside the image");
    Require(!fault.what.empty(), "a fault says what is wrong");
    lastFaultOffset = fault.offset;
    Note('f', fault.what, fault.offset);
  }

  // The map taken block by block is the map of the whole payload, and tells a fault when LOADM would
  // not find the end record.
  void CheckCodeMap(const tape::TapeFile& file) {
    const k7cat::CodeSummary summary = codeMap.Finish();
    const tape::CodeMap whole = tape::MapMachineCode(code);
    Require(summary.map == k7cat::CodeMapText(whole, k7cat::CodeMapListing::kShownRecords),
            "a map taken block by block is the map of the whole payload");
    Require(summary.fault.has_value() == (whole.end != tape::CodeEnd::kEndRecord),
            "a map tells a fault exactly when no end record is read");
    Require(!summary.fault || summary.fault->block <= file.dataBlocks, "a map's fault lies in a block of its file");
    Require(summary.note.has_value() == (whole.trailingBytes > 0), "bytes after the end record are a note");
    Require(whole.recordCount >= whole.records.size(), "every record kept is counted");
    std::uint64_t read = 0;
    for (const tape::CodeRecord& record : whole.records) {
      Require(record.offset >= read + tape::kCodeRecordHeaderLength, "records follow one another in the payload");
      read = record.offset + record.length;
    }
    Require(whole.endOffset <= code.size(), "the records end inside the payload");
  }

  void Note(char kind, std::string_view text, std::uint64_t number) {
    ++events;
    digest = (digest * 0x100000001B3u) ^ std::hash<std::string_view>{}(text) ^ (number * 0x9E3779B97F4A7C15u) ^
             static_cast<unsigned char>(kind);
  }

  std::size_t imageSize;
  // Where the walk's tokenized programs are listed, when they are, and the machine they are for.
  InputListing* listing = nullptr;
  // The names of the files that -x would make of the walk, and its machine code mapped, when set.
  RunNames* names = nullptr;
  k7cat::CodeMapListing codeMap;
  std::vector<std::uint8_t> code;
  tape::Family family = tape::Family::kMo5;
  bool open = false;
  std::uint64_t payloadBytes = 0;
  std::uint64_t lastFaultOffset = 0;
  std::size_t files = 0;
  std::size_t wholeFiles = 0;
  std::size_t events = 0;
  std::uint64_t digest = 0;
};

// The start of the image found through one reader over `source`, and then, when `walk` is set, the
// walk through the same reader, as k7cat reads a file.
struct Reading {
  explicit Reading(std::size_t imageSize) : transcript(imageSize) {}
  std::optional<tape::ImageStart> start;
  tape::ImageRefusal refusal{};
  tape::WalkResult result;
  Transcript transcript;
};

// With `listing`, the walk's tokenized programs are listed through it.
Reading Read(tape::ByteSource& source, std::optional<tape::Family> forced, bool walk, std::size_t imageSize,
             InputListing* listing, RunNames* names) {
  Reading reading(imageSize);
  tape::ImageReader reader(source);
  reading.start = tape::DetectImageStart(reader, forced, reading.refusal);
  if (reading.start && walk) {
    reading.transcript.listing = listing;
    reading.transcript.names = names;
    reading.transcript.family = reading.start->family;
    reading.result = tape::WalkTape(reader, *reading.start, reading.transcript);
  }
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> image(data, size);
  const std::optional<tape::Family> families[] = {std::nullopt, tape::Family::kMo5, tape::Family::kTo7};
  std::optional<tape::ImageStart> detected;
  InputListing listing;
  RunNames names;  // one run over every walk of the input, as k7cat -x names the files of its images
  for (const std::optional<tape::Family>& forced : families) {
    // Forced to the family found, the start must be the same (checked below), and so the walk from
    // it would repeat the one already made.
    const bool walk = !forced || !detected || *forced != detected->family;
    tape::MemorySource whole(image);
    const Reading found = Read(whole, forced, walk, size, &listing, &names);
    TrickleSource trickle(image);
    const Reading trickled = Read(trickle, forced, walk, size, nullptr, nullptr);  // the same payloads
    const std::optional<tape::ImageStart>& start = found.start;
    Require(start.has_value() == trickled.start.has_value() &&
                (start ? start->family == trickled.start->family && start->tapeOffset == trickled.start->tapeOffset
                       : found.refusal == trickled.refusal),
            "the start is found alike whatever the sizes of the reads");
    if (!start) {
      Require(found.refusal == (size == 0 ? tape::ImageRefusal::kEmpty : tape::ImageRefusal::kNoSyncPattern),
              "an image in memory is refused as empty or without a sync pattern");
      continue;
    }
    Require(!forced || detected, "an image that shows no family shows none when one is forced");
    Require(!forced || start->family == *forced, "a forced family is the family read");
    Require(start->tapeOffset <= size, "the tape starts inside the image");
    if (!forced) detected = start;
    if (detected && forced == detected->family) {
      Require(start->tapeOffset == detected->tapeOffset, "forcing the family found finds the same start");
    }
    if (!walk) continue;

    Require(!found.result.readError && !trickled.result.readError, "an image in memory reads to its end");
    Require(!found.transcript.open, "every file that begins ends");
    if (found.result.faults == 0) {
      Require(found.transcript.wholeFiles == found.transcript.files, "a walk without faults holds only whole files");
    }
    Require(trickled.result.faults == found.result.faults && trickled.transcript.events == found.transcript.events &&
                trickled.transcript.digest == found.transcript.digest,
            "the walk finds the same however the reads fall");
  }
  return 0;
}
