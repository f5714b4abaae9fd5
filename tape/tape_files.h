#pragma once

// The files of a K7 image taken off whole, each with its payload and the faults found in it: what
// a tape gives to be put somewhere else, as k7disk puts it on a disk.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tape/tape_walk.h"

namespace tape {

struct TakenFile {
  TapeFile file;  // as the walk found it
  std::vector<std::uint8_t> payload;
  std::vector<std::string> faults;  // "byte 120, block 2 of HELLO.BAS: ..."
};

struct TakenFiles {
  std::vector<TakenFile> files;     // in tape order
  std::vector<std::string> faults;  // outside any file
};

/// The files of the K7 image `bytes`; nothing when `bytes` are no K7 image: after an emulator's
/// signature or none, a leader (filler bytes, then sync bytes) and a first block that is a header
/// read without a fault.
std::optional<TakenFiles> TakeTapeFiles(std::span<const std::uint8_t> bytes);

}  // namespace tape
