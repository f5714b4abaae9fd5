// Any bytes as a file of machine code (S-records, Intel HEX, the machines' form or raw bytes, with
// or without --load and --exec): k7bin refuses it, or the images it makes of it for both machines
// are read by the walk as one sound machine-code file whose payload is exactly what k7bin put
// there, in the machines' form, every record within memory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "k7bin/code_input.h"
#include "k7bin/image.h"
#include "tape/machine_code.h"
#include "tape/tape_walk.h"

namespace {

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

// The files of an image and the payload of the last.
class Collector final : public tape::TapeListener {
 public:
  void FileBegins(const tape::TapeFile& file) override {
    ++files;
    machineCode = file.hasHeader && file.fileType == static_cast<std::uint8_t>(tape::FileType::kMachineCode);
    payload.clear();
  }
  void Payload(const tape::TapeFile&, std::span<const std::uint8_t> bytes) override {
    payload.insert(payload.end(), bytes.begin(), bytes.end());
  }
  void FileEnds(const tape::TapeFile&) override { ++ends; }
  void FaultFound(const tape::Fault&) override { ++faults; }

  int files = 0;
  int ends = 0;
  int faults = 0;
  bool machineCode = false;
  std::vector<std::uint8_t> payload;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks the options: --load, --exec, both or neither; the addresses come from it.
  const std::uint8_t pick = data[0];
  k7bin::CodeSettings settings;
  if (pick & 1) settings.load = static_cast<std::uint32_t>(pick) << 8;
  if (pick & 2) settings.exec = static_cast<std::uint32_t>(pick) * 0x101;
  const std::span<const std::uint8_t> file(data + 1, size - 1);

  const k7bin::OrRefusal<k7bin::TapeCode> prepared = k7bin::PrepareCode(file, settings);
  if (const k7bin::Refusal* refusal = std::get_if<k7bin::Refusal>(&prepared)) {
    Require(!refusal->what.empty(), "a refusal says why");
    return 0;
  }
  const k7bin::TapeCode& code = std::get<k7bin::TapeCode>(prepared);
  const tape::CodeMap map = tape::MapMachineCode(code.payload);
  Require(map.end == tape::CodeEnd::kEndRecord && map.trailingBytes == 0 && map.endLength == 0,
          "the payload is the machines' form, ending at its end record");
  Require(map.exec == code.exec, "the end record holds the exec address");
  bool loadsAByte = false;
  for (const tape::CodeRecord& record : map.records) {
    Require(record.Last() <= 0xFFFF, "every record lies within memory");
    loadsAByte = loadsAByte || record.length > 0;
  }
  Require(loadsAByte, "an image loads at least one byte");
  if (settings.exec) Require(code.exec == *settings.exec, "--exec sets the exec address");

  for (const k7bin::Machine* machine : k7bin::kMachines) {
    const tape::CassetteName name = {'F', 'U', 'Z', 'Z', ' ', ' ', ' ', ' '};
    const std::vector<std::uint8_t> image = k7bin::CodeImage(*machine, name, k7bin::kCodeExtension, code.payload);
    tape::MemorySource source(image);
    tape::ImageReader reader(source);
    tape::ImageRefusal refusal;
    const std::optional<tape::ImageStart> start = tape::DetectImageStart(reader, std::nullopt, refusal);
    Require(start && start->family == machine->family, "the image is found in its family");
    Collector collector;
    const tape::WalkResult walked = tape::WalkTape(reader, *start, collector);
    Require(!walked.readError && walked.faults == 0 && collector.faults == 0, "the image reads without a fault");
    Require(collector.files == 1 && collector.ends == 1 && collector.machineCode, "one machine-code file");
    Require(collector.payload == code.payload, "the walk gives the payload back");
    Require(k7bin::HoldsOneCodeFile(image), "a new image may replace itself");
  }
  return 0;
}
