#pragma once

// What a file of machine code gives to put on tape, told from its contents (tape::CodeFormOf):
// S-records, Intel HEX, the machines' own form, or else raw bytes; checked, moved and started as the
// command line asks.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "k7bin/code.h"
#include "k7bin/machine.h"

namespace k7bin {

/// What the command line asks of the code.
struct CodeSettings {
  std::optional<std::uint32_t> load = std::nullopt;  // where raw bytes load, or where the lowest record moves
  std::optional<std::uint32_t> exec = std::nullopt;  // the exec address, whatever the file says
};

/// The code ready for tape: the payload in the machines' form, and what it loads.
struct TapeCode {
  std::vector<std::uint8_t> payload;
  std::vector<LoadRecord> records;
  std::uint32_t exec = 0;
  std::vector<std::string> warnings;  // for every machine: an exec address that lies in no record
};

/// The code of the file whose bytes are `bytes`, or why it is refused: a malformed line, a wrong
/// checksum or count, records that overlap or that run past 0xFFFF, no byte to load, raw bytes
/// without a load address.
OrRefusal<TapeCode> PrepareCode(std::span<const std::uint8_t> bytes, const CodeSettings& settings);

/// One line for each record that loads into `machine`'s ROM or input/output space.
std::vector<std::string> MachineWarnings(const TapeCode& code, const Machine& machine);

}  // namespace k7bin
