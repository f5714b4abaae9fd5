#include "tape/fault_runs.h"

#include <algorithm>

namespace tape {

std::string FaultPlaces::Line(const Fault& fault) const {
  return FaultText(fault, "byte " + std::to_string(fault.offset));
}

std::string FaultPlaces::Span(std::uint64_t first, std::uint64_t last) const {
  return "bytes " + std::to_string(first) + " to " + std::to_string(last);
}

void FaultRuns::FaultFound(const Fault& fault) {
  const std::string_view kind = fault.kind.empty() ? std::string_view(fault.what) : fault.kind;
  auto found = std::find_if(kinds_.begin(), kinds_.end(), [&](const Kind& k) { return k.kind == kind; });
  if (found == kinds_.end()) {
    Kind& added = kinds_.emplace_back();
    added.kind = kind;
    added.first = fault;
    added.first.kind = {};
    if (fault.file != nullptr) added.file = *fault.file;
    added.inFile = fault.file != nullptr;
    added.fileIndex = fileIndex_;
    found = std::prev(kinds_.end());
  } else if (fault.file == nullptr || found->fileIndex != fileIndex_) {
    found->inFile = false;
  }
  ++found->count;
  found->lastOffset = fault.offset;
  found->lastBlock = fault.block;
}

void FaultRuns::FileEnds(const TapeFile& file) {
  ++fileIndex_;
  if (file.hasHeader && file.faults == 0) Finish();
}

void FaultRuns::Finish() {
  for (Kind& kind : kinds_) {
    if (kind.count == 1) {
      if (kind.inFile) kind.first.file = &kind.file;
      write_(places_.Line(kind.first));
      continue;
    }
    std::string line = places_.Span(kind.first.offset, kind.lastOffset);
    if (kind.inFile && kind.first.block == kind.lastBlock) {
      line += ", block " + std::to_string(kind.lastBlock) + " of " + kind.file.name;
    } else if (kind.inFile) {
      line += ", blocks " + std::to_string(kind.first.block) + " to " + std::to_string(kind.lastBlock) + " of " +
              kind.file.name;
    }
    line += ": " + std::to_string(kind.count) + " faults: " + kind.kind;
    write_(line);
  }
  kinds_.clear();
}

}  // namespace tape
