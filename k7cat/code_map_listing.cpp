#include "k7cat/code_map_listing.h"

#include <algorithm>
#include <cstdio>

#include "tape/tape_walk.h"

namespace k7cat {
namespace {

// An address as the map writes it: four hex digits.
std::string HexWord(std::uint32_t word) {
  char text[5];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(word & 0xFFFF));
  return text;
}

std::string RecordText(const tape::CodeRecord& record) {
  if (record.length == 0) return HexWord(record.load) + "+0";
  return HexWord(record.load) + '-' + HexWord(record.Last());
}

std::string Bytes(std::uint64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

}  // namespace

void CodeMapListing::Begin() {
  reader_ = tape::CodeMapReader(kShownRecords);
  block_ = 0;
}

void CodeMapListing::Take(std::span<const std::uint8_t> payload, std::uint64_t block) {
  if (!reader_.Ended()) block_ = block;
  reader_.Take(payload);
}

CodeSummary CodeMapListing::Finish() {
  const tape::CodeMap& map = reader_.Finish();
  CodeSummary summary;
  summary.map = CodeMapText(map, kShownRecords);
  if (std::optional<std::string> what = CodeMapFault(map)) {
    summary.fault = ProgramFault{.block = block_, .line = std::nullopt, .what = std::move(*what), .offset = map.endOffset};
  }
  if (map.trailingBytes > 0) {
    summary.note = Bytes(map.trailingBytes) + " after the end record, which LOADM does not read";
  }
  return summary;
}

std::string CodeMapText(const tape::CodeMap& map, std::size_t shown) {
  std::string text;
  for (std::size_t i = 0; i < map.records.size() && i < shown; ++i) text += RecordText(map.records[i]) + ' ';
  const std::uint64_t listed = std::min<std::uint64_t>(map.records.size(), shown);
  if (map.recordCount > listed) text += '+' + std::to_string(map.recordCount - listed) + " more ";
  text += map.exec ? "exec " + HexWord(*map.exec) : std::string("no exec");
  return text;
}

std::optional<std::string> CodeMapFault(const tape::CodeMap& map) {
  const std::string record = "record " + std::to_string(map.recordCount);
  switch (map.end) {
    case tape::CodeEnd::kEndRecord: return std::nullopt;
    case tape::CodeEnd::kCutRecord:
      if (map.cutEndRecord) return "the payload ends inside the end record: no exec address";
      if (map.cutInFields) {
        return "the payload ends inside the length and load address of record " + std::to_string(map.recordCount + 1) +
               ": no end record";
      }
      return record + " (" + RecordText(map.last) + ") runs past the payload: " +
             std::to_string(map.last.length - map.missingBytes) + " of its " + Bytes(map.last.length) +
             ", and no end record";
    case tape::CodeEnd::kNoEndRecord:
      if (map.recordCount == 0) return std::string("no record and no end record (FF 00 00, exec address)");
      return "no end record (FF 00 00, exec address) after " + record;
    case tape::CodeEnd::kBadMarker:
      return "byte " + tape::HexText(map.badMarker) + " at byte " + std::to_string(map.endOffset) +
             " of the payload, where a record (0x00) or the end record (0xFF) starts: no end record";
  }
  return std::nullopt;
}

}  // namespace k7cat
