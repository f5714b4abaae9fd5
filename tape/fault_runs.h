#pragma once

// Faults told in runs, so that a tape with thousands of blocks no ROM can load (a loader of its
// own reads them) gives a few lines, not thousands. The faults between two sound files (a header,
// its data blocks and its end block, without a fault) form a run; each run is told once it ends,
// one line per kind of fault, in the order the kinds first appear:
//   "bytes 400 to 90000, blocks 1 to 1543 of (no header): 1543 faults: a wrong checksum"
// The blocks are told when every fault of the kind is in one file ("block 3 of NAME" when in one
// block). A kind met once in its run keeps the fault's own line.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tape/tape_walk.h"

namespace tape {

/// Where a reader's fault lines put faults: at a byte of an image, or at a time of a recording.
class FaultPlaces {
 public:
  virtual ~FaultPlaces() = default;
  /// A fault's own line, after the image's name: "byte 120, block 2 of HELLO.BAS: checksum ...".
  virtual std::string Line(const Fault& fault) const;
  /// Where faults lie from the offset of the first to that of the last: "bytes 120 to 4000".
  virtual std::string Span(std::uint64_t first, std::uint64_t last) const;
};

class FaultRuns {
 public:
  /// Each line goes to `write`, its text after the image's name.
  FaultRuns(const FaultPlaces& places, std::function<void(const std::string& line)> write)
      : places_(places), write_(std::move(write)) {}

  /// What the walk's listener is given: a fault, and the end of each file.
  void FaultFound(const Fault& fault);
  void FileEnds(const TapeFile& file);
  /// Tells the run still open: once the walk is over.
  void Finish();

 private:
  struct Kind {
    std::string kind;
    std::uint64_t count = 0;
    Fault first;  // its file pointer set again from `file` when told
    TapeFile file;
    bool inFile = false;          // every fault of the kind is in the same file...
    std::uint64_t fileIndex = 0;  // ... this one
    std::uint64_t lastOffset = 0;
    std::uint64_t lastBlock = 0;
  };

  const FaultPlaces& places_;
  std::function<void(const std::string&)> write_;
  std::vector<Kind> kinds_;    // of the run being read
  std::uint64_t fileIndex_ = 0;  // of the file being read, counted as they end
};

}  // namespace tape
