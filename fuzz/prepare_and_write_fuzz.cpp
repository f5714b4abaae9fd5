// Any bytes as a listing: the prepared text keeps its promised shape, and the image of each machine
// reads back into a header, full data blocks and an end block that carry that text exactly. The
// same bytes tokenized are refused, or give an image of each machine that reads back as one sound
// file carrying the stored program.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "converter/convert_listing.h"
#include "converter/k7_reader.h"
#include "converter/machine_profile.h"
#include "k7tok/listing.h"
#include "k7tok/tokenizer.h"
#include "tape/tape_walk.h"

namespace {

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

// k7cat's walk of `image` finds the machine's family and one sound file, FUZZ.BAS, holding `text`.
bool ReadsBackWithK7cat(TargetMachine machine, std::span<const std::uint8_t> image,
                        std::span<const std::uint8_t> text) {
  struct Found final : tape::TapeListener {
    std::vector<std::string> names;
    std::vector<std::uint8_t> payload;
    void FileBegins(const tape::TapeFile&) override {}
    void Payload(const tape::TapeFile&, std::span<const std::uint8_t> bytes) override {
      payload.insert(payload.end(), bytes.begin(), bytes.end());
    }
    void FileEnds(const tape::TapeFile& file) override { names.push_back(file.name); }
    void FaultFound(const tape::Fault& fault) override { std::fprintf(stderr, "k7cat: %s\n", fault.what.c_str()); }
  } found;
  tape::MemorySource source(image);
  tape::ImageReader reader(source);  // one reader for the start and the walk, as k7cat reads a file
  tape::ImageRefusal refusal{};
  const std::optional<tape::ImageStart> start = tape::DetectImageStart(reader, std::nullopt, refusal);
  const tape::Family family = machine == TargetMachine::MO5 ? tape::Family::kMo5 : tape::Family::kTo7;
  if (!start || start->family != family) return false;
  return tape::WalkTape(reader, *start, found).faults == 0 && found.names == std::vector<std::string>{"FUZZ.BAS"} &&
         std::equal(found.payload.begin(), found.payload.end(), text.begin(), text.end());
}

// The listing tokenized: refused, or each machine's stored program is a program that its length
// tells, ending in its end link, and its image reads back into it.
void CheckTokenized(std::string_view listing) {
  const k7tok::ProgramListing program = k7tok::ReadListing(listing);
  if (program.refused) return;
  for (const k7tok::Machine* machine : {&k7tok::kMo5, &k7tok::kTo7}) {
    const std::optional<std::vector<std::uint8_t>> stored = k7tok::StoredProgram(program.lines, *machine);
    if (!stored) continue;  // longer than its length can tell: refused
    Require(stored->size() >= 5 && (*stored)[0] == 0xFF && stored->end()[-1] == 0 && stored->end()[-2] == 0,
            "a stored program is FF, its length, its lines and an end link");
    Require((*stored)[1] * 256u + (*stored)[2] == stored->size() - 3, "the length tells what follows it");
    const CassetteName name = {'F', 'U', 'Z', 'Z', ' ', ' ', ' ', ' '};
    const TargetMachine target = machine->family == tape::Family::kMo5 ? TargetMachine::MO5 : TargetMachine::TO7;
    Require(ReadsBackWithK7cat(target, machine->writeImage(name, *stored), *stored),
            "k7cat reads the tokenized image back into the stored program");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;  // an empty listing is refused before this point
  const ByteBuffer raw(platform::Bytes(data, data + size));
  const ByteBuffer prepared = PrepareText(raw);
  const auto text = prepared.Bytes();

  // Every way of preparing it that this processor can run gives the same text; the widest is used last.
  for (const PreparationPath path : {PreparationPath::kBaseline, PreparationPath::kAvx2}) {
    if (!IsAvailable(path)) continue;
    UsePreparationPath(path);
    const ByteBuffer again = PrepareText(raw);
    Require(std::equal(text.begin(), text.end(), again.Bytes().begin(), again.Bytes().end()),
            "every preparation path gives the same text");
  }

  Require(text.front() == 0x0D && text.back() == 0x0D, "the prepared text begins and ends with CR");
  for (std::size_t i = 0; i < text.size(); ++i) {
    Require(text[i] != 0x0A, "no LF is left");
    Require(i == 0 || !(text[i] == 0x0D && text[i - 1] == 0x0D), "no two CR stand together");
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < size; ++i) kept += data[i] != 0x0A && data[i] != 0x0D;
  std::size_t textBytes = 0;
  for (std::uint8_t b : text) textBytes += b != 0x0D;
  Require(kept == textBytes, "every byte but CR and LF is kept");

  const CassetteName name = {'F', 'U', 'Z', 'Z', ' ', ' ', ' ', ' '};
  for (const MachineProfile* profile : {&kMo5Profile, &kTo7Profile}) {
    MemorySink sink;
    PreparedBytes source(prepared);
    profile->blockWriter(sink, name, source);
    const std::string fault = K7ImageFault(profile->target, sink.bytes, name, text);
    if (!fault.empty()) std::fprintf(stderr, "%s\n", fault.c_str());
    Require(fault.empty(), "the image reads back into the prepared text");
    Require(ReadsBackWithK7cat(profile->target, sink.bytes, text), "k7cat reads the image back into the prepared text");
  }
  CheckTokenized({reinterpret_cast<const char*>(data), size});
  return 0;
}
