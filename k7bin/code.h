#pragma once

// Machine code as k7bin takes it in: records of bytes that load at their addresses, and where the
// code starts; whatever it was read from, and before it is checked and put in the machines' form.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace k7bin {

/// The highest address of the machines' 16-bit memory; addresses never wrap past it.
inline constexpr std::uint32_t kTopAddress = 0xFFFF;

/// `length` bytes from `offset` in the code's bytes, loaded from `load`.
struct LoadRecord {
  std::uint32_t load = 0;
  std::size_t offset = 0;
  std::size_t length = 0;
  std::size_t line = 0;  // the line it was read from; 0 for binary input

  /// The address after its last byte.
  std::uint32_t End() const { return load + static_cast<std::uint32_t>(length); }
};

/// What a file gives to load.
struct Code {
  std::vector<std::uint8_t> bytes;
  std::vector<LoadRecord> records;    // in the order they are written
  std::optional<std::uint32_t> exec;  // the file's own start
};

/// Why a file is refused: `what` is wrong, at `line` (0 for binary input).
struct Refusal {
  std::size_t line = 0;
  std::string what;
};

template <typename T>
using OrRefusal = std::variant<T, Refusal>;

/// An address as the messages write it: "0x3000".
std::string AddressText(std::uint32_t address);
/// A record's first and last address: "0x3000-0x30FF".
std::string RangeText(std::uint32_t first, std::uint32_t end);

/// Where the record that starts at `line` of text input, or is `index`-th (from 1) of binary
/// input, is named in a refusal: "line 12" or "record 3".
std::string RecordName(const LoadRecord& record, std::size_t index);

/// A refusal when two records load a byte each, naming the later one and the addresses they
/// share; nothing when no two overlap. Looks at the records in any order.
std::optional<Refusal> FindOverlap(const Code& code);

/// The records sorted by address, those that follow each other in memory joined into one, and the
/// bytes laid out again in that order. The records must not overlap.
Code Arranged(const Code& code);

/// The machines' form of `code` (tape::EncodeMachineCode): its records in order, then the end
/// record with `exec`. Every record must lie within memory.
std::vector<std::uint8_t> MachineForm(const Code& code, std::uint16_t exec);

}  // namespace k7bin
