#pragma once

// Machine code as the machines' SAVEM stores it in the payload of a file of type 2, and LOADM
// reads it back, all numbers big-endian:
//   record:  00 | length (2) | load address (2) | that many bytes        (any number of them)
//   end:     FF | 00 00      | exec address (2)
// LOADM loads every record where it says, stops at the end record and runs the code at its exec
// address when asked to (LOADM"",,R); bytes after the end record are never read.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace tape {

inline constexpr std::uint8_t kCodeRecordMarker = 0x00;
inline constexpr std::uint8_t kCodeEndMarker = 0xFF;
/// The marker, the length and the address before a record's bytes; the end record is as long.
inline constexpr std::size_t kCodeRecordHeaderLength = 5;
/// The most bytes a record's length field can tell.
inline constexpr std::size_t kLongestCodeRecord = 0xFFFF;

/// One record: `length` bytes loaded from `load`.
struct CodeRecord {
  std::uint16_t load = 0;
  std::uint16_t length = 0;
  std::uint64_t offset = 0;  // where its bytes start in the payload

  /// The address of its last byte, past 0xFFFF when the record runs off the top of memory.
  std::uint32_t Last() const { return std::uint32_t{load} + length - (length > 0 ? 1 : 0); }
};

/// How the records of a payload end.
enum class CodeEnd {
  kEndRecord,   // at the end record, as LOADM expects
  kCutRecord,   // the payload ends inside a record or inside the end record
  kNoEndRecord, // the payload ends between records
  kBadMarker,   // a record starts with a byte that is neither 00 nor FF: nothing after it is read
};

/// What a machine-code payload holds, as LOADM would load it.
struct CodeMap {
  std::vector<CodeRecord> records;  // in the payload's order; the first `kept` of them only
  std::uint64_t recordCount = 0;    // every record, kept or not
  std::optional<std::uint16_t> exec;
  std::uint16_t endLength = 0;      // the two bytes after FF (00 00 as SAVEM writes them)
  CodeEnd end = CodeEnd::kNoEndRecord;
  std::uint8_t badMarker = 0;
  std::uint64_t endOffset = 0;      // where the end record, the cut or the bad marker starts
  std::uint64_t trailingBytes = 0;  // after the end record, never read
  // Of a payload that ends inside a record (kCutRecord): the record, kept or not...
  CodeRecord last;
  std::uint64_t missingBytes = 0;  // ... and how many of its bytes the payload lacks, when its fields are whole
  bool cutInFields = false;        // the payload ends inside the five bytes that start a record...
  bool cutEndRecord = false;       // ... those of the end record
};

/// Reads a machine-code payload as it comes, block by block, in little memory: only the records'
/// places are kept, never their bytes.
class CodeMapReader {
 public:
  /// Keeps the first `kept` records in the map; every one is counted.
  explicit CodeMapReader(std::size_t kept = std::numeric_limits<std::size_t>::max()) : kept_(kept) {}

  void Take(std::span<const std::uint8_t> bytes);
  /// True once the records have ended, at the end record or a bad marker: the bytes after change
  /// nothing but the count of trailing bytes.
  bool Ended() const { return state_ == State::kDone; }
  /// The map, once the payload is whole.
  const CodeMap& Finish();

 private:
  enum class State { kMarker, kFields, kBytes, kDone };

  std::size_t kept_;
  CodeMap map_;
  State state_ = State::kMarker;
  std::uint8_t fields_[kCodeRecordHeaderLength] = {};
  std::size_t fieldsRead_ = 0;
  std::uint64_t bytesLeft_ = 0;  // of the record being read
  std::uint64_t offset_ = 0;     // of the next byte taken
};

/// The map of a payload held whole.
CodeMap MapMachineCode(std::span<const std::uint8_t> payload);

/// The forms in which a file gives machine code, as k7bin takes them and k7disk tells them.
enum class CodeForm {
  kSRecords,     // 'S' and a digit first
  kIntelHex,     // ':' first
  kMachineForm,  // the whole file parses as records, then the end record (FF 00 00 and the exec
                 // address), ending exactly there: what SAVEM stores and k7cat -x writes
  kOther,        // none of these
};

/// The form of the file whose bytes are `bytes`; the map of its records in `map`, when given, for
/// the machines' form.
CodeForm CodeFormOf(std::span<const std::uint8_t> bytes, CodeMap* map = nullptr);

/// Bytes that load from `load`, as many as memory holds above it.
struct CodeStretch {
  std::uint16_t load = 0;
  std::span<const std::uint8_t> bytes;
};

/// The payload that loads `stretches` in their order, then the end record with `exec`: each stretch
/// one record, or several when it is longer than kLongestCodeRecord (each loading where the one
/// before ends); a stretch of no bytes stays a record of none.
std::vector<std::uint8_t> EncodeMachineCode(std::span<const CodeStretch> stretches, std::uint16_t exec);

}  // namespace tape
