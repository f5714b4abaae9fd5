// Any bytes as a listing: the prepared text keeps its promised shape, and the image of each machine
// reads back through k7cat's walk into a header, full data blocks and an end block that carry that
// text exactly. The same bytes tokenized are refused, or give an image of each machine that reads
// back so into the stored program.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "converter/convert_listing.h"
#include "converter/testing/read_back.h"
#include "converter/machine_profile.h"
#include "basic/listing.h"
#include "k7tok/tokenizer.h"

namespace {

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

// `fault` (empty, or what is wrong with an image read back) told, and broken when not empty.
void RequireReadBack(const std::string& fault, const char* what) {
  if (!fault.empty()) std::fprintf(stderr, "%s\n", fault.c_str());
  Require(fault.empty(), what);
}

// The listing tokenized: refused, or each machine's stored program is a program that its length
// tells, ending in its end link, and its image reads back into it.
void CheckTokenized(std::string_view listing) {
  const basic::ProgramListing program = basic::ReadListing(listing);
  if (program.refused) return;
  for (const k7tok::Machine* machine : {&k7tok::kMo5, &k7tok::kTo7}) {
    const std::optional<std::vector<std::uint8_t>> stored = k7tok::StoredProgram(program.lines, *machine);
    if (!stored) continue;  // longer than its length can tell: refused
    Require(stored->size() >= 5 && (*stored)[0] == 0xFF && stored->end()[-1] == 0 && stored->end()[-2] == 0,
            "a stored program is FF, its length, its lines and an end link");
    Require((*stored)[1] * 256u + (*stored)[2] == stored->size() - 3, "the length tells what follows it");
    const CassetteName name = {'F', 'U', 'Z', 'Z', ' ', ' ', ' ', ' '};
    const TargetMachine target = machine->family == tape::Family::kMo5 ? TargetMachine::MO5 : TargetMachine::TO7;
    RequireReadBack(K7ImageFault(target, machine->writeImage(name, *stored), name, *stored, tape::Mode::kBinary),
                    "k7cat's walk reads the tokenized image back into the stored program");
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
    RequireReadBack(K7ImageFault(profile->target, sink.bytes, name, text),
                    "k7cat's walk reads the image back into the prepared text");
  }
  CheckTokenized({reinterpret_cast<const char*>(data), size});
  return 0;
}
