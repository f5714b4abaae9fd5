#pragma once

// Machine code (file type 2, mode 0) as the list shows it: the records LOADM loads, in the order the
// payload holds them, and where it runs the code: "3000-3005 1C00-1FFF exec 3000". The payload is
// read block by block, as the tokenized programs are; only the records' places are kept.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "k7cat/program_listing.h"
#include "tape/machine_code.h"

namespace k7cat {

/// What a machine-code file turned out to hold.
struct CodeSummary {
  std::string map;                    // the records and the exec address, for the list
  std::optional<ProgramFault> fault;  // a record cut by the end of the payload, or no end record
  std::optional<std::string> note;    // bytes after the end record, which LOADM never reads
};

class CodeMapListing {
 public:
  /// How many records the map shows before "+N more": the row stays readable.
  static constexpr std::size_t kShownRecords = 4;

  /// Starts a file.
  void Begin();
  /// Takes the payload of the data block `block` (from 1).
  void Take(std::span<const std::uint8_t> payload, std::uint64_t block);
  CodeSummary Finish();

 private:
  tape::CodeMapReader reader_{kShownRecords};
  std::uint64_t block_ = 0;  // the block that ended the records, or the last one taken
};

/// The map's text for the list: each record as "LLLL-HHHH" (a record of no bytes "LLLL+0"), at most
/// `shown` of them then "+N more", then "exec XXXX", or "no exec" when no end record was read.
std::string CodeMapText(const tape::CodeMap& map, std::size_t shown);

/// What is wrong with the records, when something is: a record cut by the end of the payload, or
/// no end record.
std::optional<std::string> CodeMapFault(const tape::CodeMap& map);

}  // namespace k7cat
