#pragma once

// What the walk of one image finds, routed file by file where the options send it: the text of its
// listings to standard output, one row per file for --list, the payloads for --raw, a file of its
// own for -x; its faults to standard error, told in runs.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "k7cat/accented_text.h"
#include "k7cat/code_map_listing.h"
#include "k7cat/extraction.h"
#include "k7cat/image_file.h"
#include "k7cat/options.h"
#include "k7cat/output_buffer.h"
#include "k7cat/program_listing.h"
#include "platform/file_system.h"
#include "tape/fault_runs.h"
#include "tape/k7_layout.h"
#include "tape/tape_walk.h"

namespace k7cat {

/// The line end of the listings given out for `output`: LF in extracted files on every system, the
/// system's on standard output.
std::string_view ListingLineEnd(Output output);

/// What a file of a disk brings that a file of a tape does not: the face it stands on, the BASIC
/// its bytes were found to be in, and what its directory entry tells beside its name.
struct DiskFileFacts {
  int face = 0;
  /// Of a tokenized program: its machine's table, and whether BASIC 128 may yet be found in it.
  basic::Dialect dialect = basic::Dialect::kMo5;
  bool mayBeBasic128 = false;
  std::string type;          // the file type as the list shows it
  std::string kind;          // what the file is, for the line that says it is not listed: "data"
  std::string entryDetails;  // the comment and the date, for the list; empty for none
};

/// What -x keeps from one image of a run to the next.
struct ExtractionPlace {
  ExtractionNames names;
  std::optional<ExtractedFile> file;  // one at a time, made for the first: its buffer is kept
};

class ImageOutput final : public tape::TapeListener, private ListingSink {
 public:
  /// Faults are placed by `places` (bytes of an image, times of a recording). With -x, `extraction`
  /// names the files, and `input` is the image being read, which no file replaces.
  ImageOutput(const Options& options, const std::string& image, tape::Family family, StandardOutput& out,
              ProgramListing& program, const tape::FaultPlaces& places, ExtractionPlace& extraction,
              const ImageFile& input);

  /// The faults found inside programs and machine code; the walk counts the tape's.
  std::uint64_t ProgramFaults() const { return programFaults_; }
  /// True when a file was not extracted: kept, or not written.
  bool ExtractionFailed() const { return extractionFailed_; }
  /// Tells the faults still held in a run: once the walk is over.
  void Finish() { runs_.Finish(); }
  /// Makes the next file a disk's, until the one after: given before its FileBegins.
  void SetDiskFile(DiskFileFacts facts) { diskFile_ = std::move(facts); }
  /// One line on standard error after the image's name, what standard output holds before it first.
  void Tell(const std::string& what);

  void FileBegins(const tape::TapeFile& file) override;
  void Payload(const tape::TapeFile& file, std::span<const std::uint8_t> payload) override;
  std::optional<std::uint8_t> SummedPayload(const tape::TapeFile& file, std::span<const std::uint8_t> payload) override;
  void FileEnds(const tape::TapeFile& file) override;
  void FaultFound(const tape::Fault& fault) override { runs_.FaultFound(fault); }

 private:
  // What a tokenized program's listing gives, while FileEnds lists it.
  void ListingText(std::string_view text) override { text_->Write(text); }
  void ProgramFaultFound(const ProgramFault& fault) override;
  void ProgramNote(const std::string& what) override;

  /// The file as the fault and note lines name it: "HELLO.BAS", "face 0, HELLO.BAS" on a disk.
  std::string FileLabel(const tape::TapeFile& file) const;
  bool BeginExtraction(const tape::TapeFile& file);
  /// True when `path` names the image being read.
  bool IsTheImage(const std::string& path) const;
  void EndExtraction(const tape::TapeFile& file);
  void ListRowOf(const tape::TapeFile& file, const ProgramSummary& program, const std::string& map);
  void WriteListingText(std::span<const std::uint8_t> text);
  std::size_t WriteFromAccentPrefix(std::span<const std::uint8_t> bytes);

  const Options& options_;
  const std::string& image_;
  tape::Family family_;
  StandardOutput& out_;
  OutputBuffer* text_;     // where the file's text or bytes go: standard output or the extracted file
  std::string_view lineEnd_;
  tape::FaultRuns runs_;
  ExtractionPlace& extraction_;
  const ImageFile& input_;
  // What is done with the file being read.
  bool listsText_ = false;   // a listing saved as text, written as text
  bool copiesText_ = false;  // ... through SummedPayload's copy
  bool writesBytes_ = false; // its payload as it is
  bool tokenized_ = false;   // a tokenized program, listed once whole
  bool machineCode_ = false; // machine code, mapped
  bool extracting_ = false;  // written to a file of its own
  bool firstPayload_ = true;
  std::uint8_t pending_[kAccentedLetterLength];
  std::size_t pendingSize_ = 0;
  ProgramListing& program_;
  CodeMapListing codeMap_;
  const tape::TapeFile* endingFile_ = nullptr;
  std::optional<DiskFileFacts> diskFile_;  // of the file being read, when it is a disk's
  std::vector<std::uint8_t> diskText_;     // a disk's text program with its CR LF made CR
  std::uint64_t programFaults_ = 0;
  bool extractionFailed_ = false;
};

}  // namespace k7cat
