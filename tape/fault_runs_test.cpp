#include "tape/fault_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tape {
namespace {

// The files a sequence of faults may name: sound data blocks without a header, and files with one.
enum FileIndex { kNone = -1, kGame, kNoHeader, kLoader, kSound };

TapeFile FileNamed(const char* name, bool hasHeader) {
  TapeFile file;
  file.name = name;
  file.hasHeader = hasHeader;
  return file;
}

// One call to FaultRuns: a fault (in a file or none), or the end of a file.
struct Event {
  bool fileEnds;
  int file;
  std::uint64_t offset = 0;
  std::uint64_t block = 0;
  std::string what = {};
  std::string_view kind = {};
};

Event FaultAt(std::uint64_t offset, int file, std::uint64_t block, std::string what, std::string_view kind) {
  return {false, file, offset, block, std::move(what), kind};
}
Event Ends(int file) { return {true, file}; }

constexpr std::string_view kChecksum = "a wrong checksum";
constexpr std::string_view kNoise = "bytes that are neither filler nor a block";

Event Checksum(std::uint64_t offset, int file, std::uint64_t block) {
  return FaultAt(offset, file, block, "checksum 0x12, the block's bytes give 0x34", kChecksum);
}
Event Noise(std::uint64_t offset) { return FaultAt(offset, kNone, 0, "5 bytes that are neither filler nor a block", kNoise); }

std::vector<std::string> Lines(const std::vector<Event>& events) {
  std::vector<TapeFile> files = {FileNamed("GAME.BAS", true), FileNamed("(no header)", false),
                                 FileNamed("LOADER.BIN", true), FileNamed("SOUND.BAS", true)};
  std::vector<std::string> lines;
  const FaultPlaces places;
  FaultRuns runs(places, [&](const std::string& line) { lines.push_back(line); });
  for (const Event& event : events) {
    TapeFile* file = event.file == kNone ? nullptr : &files[static_cast<std::size_t>(event.file)];
    if (event.fileEnds) {
      runs.FileEnds(*file);
      *file = FileNamed(file->name.c_str(), file->hasHeader);  // the name may come again, as a new file
      continue;
    }
    if (file != nullptr) ++file->faults;
    runs.FaultFound(Fault{event.offset, file, event.block, event.what, event.kind});
  }
  runs.Finish();
  return lines;
}

TEST(FaultRuns, TellsEachRunOneLinePerKindInTheOrderTheKindsFirstAppear) {
  struct Case {
    const char* what;
    std::vector<Event> events;
    std::vector<std::string> lines;
  } cases[] = {
      {"no fault", {Ends(kSound)}, {}},
      {"a single fault keeps its own line", {Checksum(100, kGame, 2), Ends(kGame)},
       {"byte 100, block 2 of GAME.BAS: checksum 0x12, the block's bytes give 0x34"}},
      {"a single fault outside any file", {Noise(7)}, {"byte 7: 5 bytes that are neither filler nor a block"}},
      {"kinds in the order they first appear, each told once",
       {Noise(10), Checksum(20, kNoHeader, 1), Noise(30), Checksum(40, kNoHeader, 2), Checksum(50, kNoHeader, 3)},
       {"bytes 10 to 30: 2 faults: bytes that are neither filler nor a block",
        "bytes 20 to 50, blocks 1 to 3 of (no header): 3 faults: a wrong checksum"}},
      {"a sound file closes the run",
       {Noise(10), Noise(20), Ends(kSound), Noise(300), Noise(400)},
       {"bytes 10 to 20: 2 faults: bytes that are neither filler nor a block",
        "bytes 300 to 400: 2 faults: bytes that are neither filler nor a block"}},
      {"a run closed by a sound file after a single fault of a kind",
       {Checksum(10, kGame, 1), Noise(15), Noise(18), Ends(kGame), Ends(kSound), Checksum(500, kLoader, 4)},
       {"byte 10, block 1 of GAME.BAS: checksum 0x12, the block's bytes give 0x34",
        "bytes 15 to 18: 2 faults: bytes that are neither filler nor a block",
        "byte 500, block 4 of LOADER.BIN: checksum 0x12, the block's bytes give 0x34"}},
      {"a file with a fault does not close the run",
       {Checksum(10, kGame, 1), Ends(kGame), Checksum(200, kLoader, 1), Ends(kLoader)},
       {"bytes 10 to 200: 2 faults: a wrong checksum"}},
      {"sound data blocks without a header do not close the run",
       {Noise(10), Ends(kNoHeader), Noise(20)},
       {"bytes 10 to 20: 2 faults: bytes that are neither filler nor a block"}},
      {"blocks told only when every fault of the kind is in one file",
       {Checksum(10, kNoHeader, 1), Checksum(20, kNoHeader, 2), Checksum(30, kNone, 0)},
       {"bytes 10 to 30: 3 faults: a wrong checksum"}},
      {"faults of one block", {Checksum(10, kGame, 3), Checksum(12, kGame, 3)},
       {"bytes 10 to 12, block 3 of GAME.BAS: 2 faults: a wrong checksum"}},
      {"the same name again is another file",
       {Checksum(10, kGame, 1), Ends(kGame), Checksum(20, kGame, 1)},
       {"bytes 10 to 20: 2 faults: a wrong checksum"}},
      {"faults without a kind are told by their message",
       {FaultAt(10, kNone, 0, "a fault", {}), FaultAt(20, kNone, 0, "a fault", {}), FaultAt(30, kNone, 0, "another", {})},
       {"bytes 10 to 20: 2 faults: a fault", "byte 30: another"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.lines, Lines(c.events));
  }
}

}  // namespace
}  // namespace tape
