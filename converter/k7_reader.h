#pragma once

// Reads images back, independently of the writers, so tests and fuzz targets can check what reached
// the file: framing, lengths, types, checksums and the text the data blocks carry.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "converter/machine_profile.h"

struct K7Block {
  std::uint8_t type = 0;
  std::uint8_t lengthByte = 0;
  std::vector<std::uint8_t> payload;
  std::uint8_t checksum = 0;
};

/// The blocks of `image` in order; `fault` describes the first broken frame (empty when none).
std::vector<K7Block> ReadK7Blocks(TargetMachine machine, std::span<const std::uint8_t> image,
                                  std::string& fault);

/// Empty when `image` is exactly one header block naming `cassetteName`, full data blocks (the last
/// one shorter or full) whose payloads join into `preparedText`, and one end block, all with the
/// right checksums; otherwise what is wrong.
std::string K7ImageFault(TargetMachine machine, std::span<const std::uint8_t> image,
                         const CassetteName& cassetteName, std::span<const std::uint8_t> preparedText);
