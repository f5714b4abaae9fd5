#pragma once

// The table --list writes: one row per file, under one heading.
#include <cstdint>
#include <string>
#include <string_view>

#include "tape/tape_walk.h"

namespace k7cat {

inline constexpr std::string_view kListHeading =
    "NAME          MACHINE  TYPE     MODE       BLOCKS       BYTES  STATUS\n";

/// One file as its row shows it.
struct ListedFile {
  std::string name;
  std::string_view machine;
  std::string type;    // "BASIC", "BASIC128", "data", "binary", "?" without a header
  std::string mode;    // "text", "binary", "tokenized", "protected", "?"
  std::uint64_t dataBlocks = 0;
  std::uint64_t payloadBytes = 0;
  std::uint64_t faults = 0;
  std::string map;     // of machine code, after the status; empty for other files
  std::string details; // of a disk's file, last: its comment and date; empty for none
};

/// The row of `file`, with its line end.
std::string ListRow(const ListedFile& file);

/// A header's file type as the table shows it: "BASIC", "data", "binary", or its byte.
std::string FileTypeText(std::uint8_t fileType);
/// A header's mode: "text", "binary", or its byte.
std::string ModeText(std::uint8_t mode);

}  // namespace k7cat
