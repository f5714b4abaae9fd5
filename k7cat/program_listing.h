#pragma once

// A tokenized BASIC program listed as the machine's LIST shows it: "10 PRINT"HELLO"", one line of
// text per stored line, keywords spelled out from the machine's table, accented letters in UTF-8.
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "basic/keywords.h"
#include "basic/stored_program.h"

namespace k7cat {

/// A fault inside a stored program.
struct ProgramFault {
  std::uint64_t block;                // the data block where the line starts, from 1
  std::optional<std::uint16_t> line;  // the line it concerns; nothing before the first one
  std::string what;
  std::optional<std::uint64_t> offset;  // of machine code: where in its bytes the fault lies
};

/// Where a program's listing goes, in order: text, then a fault, then more text.
class ListingSink {
 public:
  virtual ~ListingSink() = default;
  virtual void ListingText(std::string_view text) = 0;
  virtual void ProgramFaultFound(const ProgramFault& fault) = 0;
  /// Something worth knowing that is no fault: codes no keyword holds, bytes after the end link.
  virtual void ProgramNote(const std::string& what) = 0;
};

/// What a listed program turned out to be.
struct ProgramSummary {
  bool isProtected = false;
  basic::Dialect dialect = basic::Dialect::kMo5;
  std::uint64_t faults = 0;
};

/// Takes a program's payloads block by block, then lists it whole: the BASIC it was written in is
/// known only once every line has been seen. Holds at most one program, and no memory is taken
/// per line or per program once the first ones have set the buffers' sizes.
class ProgramListing {
 public:
  /// Lines end with `lineEnd`: LF, or CR LF.
  explicit ProgramListing(std::string_view lineEnd);
  ~ProgramListing();

  /// Starts a program of `dialect`. With `mayBeBasic128` (a TO7 program whose BASIC is not
  /// forced), a program whose links are its lines' lengths, or that uses a code that only BASIC
  /// 128 has, is listed in BASIC 128.
  void Begin(basic::Dialect dialect, bool mayBeBasic128);
  /// Takes the payload of the data block `block` (from 1).
  void Take(std::span<const std::uint8_t> payload, std::uint64_t block);
  /// Checks and lists the program: its text (unless `withText` is false), faults and notes go to
  /// `sink`.
  ProgramSummary Finish(ListingSink& sink, bool withText);

 private:
  class Text;
  struct BlockStart {
    std::size_t offset;
    std::uint64_t block;
  };

  // A fault found while listing, and how much text comes before it.
  struct PendingFault {
    std::size_t textOffset;
    ProgramFault fault;
  };

  std::uint64_t BlockAt(std::size_t offset);
  void Report(std::size_t offset, std::optional<std::uint16_t> line, std::string what);
  /// Lists `lines` in `dialect` and finds their faults; returns the bytes after the end link.
  std::size_t ListLines(std::span<const std::uint8_t> lines, basic::Dialect dialect);
  bool UsedBasic128Codes() const;
  std::span<std::uint8_t> Program() const { return {program_.get(), programSize_}; }
  void ReportLineFaults(const basic::StoredLine& line, bool linksAreLengths);
  std::string UnknownCodesText() const;

  char lineEnd_[2] = {};
  std::size_t lineEndLength_;
  basic::Dialect dialect_ = basic::Dialect::kMo5;
  bool mayBeBasic128_ = false;
  // The program's bytes, and room past the most it holds, so that a line is read sixteen bytes at a
  // time up to its end.
  std::unique_ptr<std::uint8_t[]> program_;
  std::size_t programSize_ = 0;
  std::size_t beyondCapacity_ = 0;  // bytes past the most a program holds, not kept
  std::vector<BlockStart> blocks_;
  std::size_t blockCursor_ = 0;
  std::unique_ptr<Text> text_;
  std::vector<PendingFault> faults_;
  std::bitset<256> unknownStatements_;
  std::bitset<256> unknownFunctions_;
};

}  // namespace k7cat
