#include "k7cat/image_output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "basic/accents.h"
#include "disk/text_files.h"
#include "k7cat/list_table.h"
#include "platform/console.h"

namespace k7cat {
namespace {

using tape::TapeFile;

bool IsBasic(const TapeFile& file) { return file.fileType == static_cast<std::uint8_t>(tape::FileType::kBasic); }
bool IsBinary(const TapeFile& file) { return file.mode == static_cast<std::uint8_t>(tape::Mode::kBinary); }

// What a file not written as text is, for the line that says so.
std::string BinaryFileKind(const TapeFile& file) {
  if (IsBinary(file)) {
    switch (static_cast<tape::FileType>(file.fileType)) {
      case tape::FileType::kData: return "data in binary";
      case tape::FileType::kMachineCode: return "machine code";
      case tape::FileType::kBasic: break;  // listed
    }
  }
  return "a file of type " + FileTypeText(file.fileType) + ", mode " + ModeText(file.mode);
}

// True when `c` ends a folder's name in a path: '/', and on Windows a backslash too.
bool IsFolderSeparator(char c) {
#ifdef _WIN32
  if (c == '\\') return true;
#endif
  return c == '/';
}

// The path of `name` in `folder` (empty: the current directory).
std::string PathIn(const std::string& folder, const std::string& name) {
  if (folder.empty() || IsFolderSeparator(folder.back())) return folder + name;
  return folder + '/' + name;
}

}  // namespace

ImageOutput::ImageOutput(const Options& options, const std::string& image, tape::Family family, StandardOutput& out,
                         ProgramListing& program, const tape::FaultPlaces& places, ExtractionPlace& extraction,
                         const ImageFile& input)
    : options_(options),
      image_(image),
      family_(family),
      out_(out),
      text_(&out),
      lineEnd_(ListingLineEnd(options.output)),
      runs_(places, [this](const std::string& line) { Tell(line); }),
      extraction_(extraction),
      input_(input),
      program_(program) {}

void ImageOutput::Tell(const std::string& what) {
  out_.Flush();  // the text before the line comes before it on a terminal too
  std::fprintf(stderr, "k7cat: %s: %s\n", image_.c_str(), what.c_str());
}

std::string_view ListingLineEnd(Output output) {
  return output == Output::kExtract ? std::string_view("\n") : platform::NativeLineEnd();
}

void ImageOutput::FileBegins(const TapeFile& file) {
  firstPayload_ = true;
  pendingSize_ = 0;
  text_ = &out_;
  const Output output = options_.output;
  tokenized_ = file.IsTokenized() && output != Output::kRaw;
  machineCode_ = file.IsMachineCode() && output != Output::kRaw;
  extracting_ = output == Output::kExtract && file.hasHeader && BeginExtraction(file);
  if (extracting_) text_ = &*extraction_.file;
  switch (output) {
    // Of a disk, only BASIC programs are text to list: its data and sources are files of their own.
    case Output::kText: listsText_ = file.IsText() && (!diskFile_ || IsBasic(file)); writesBytes_ = false; break;
    case Output::kRaw: listsText_ = false; writesBytes_ = true; break;
    case Output::kList: listsText_ = false; writesBytes_ = false; break;
    case Output::kExtract:
      listsText_ = extracting_ && IsBasic(file) && file.IsText();
      writesBytes_ = extracting_ && !listsText_ && !tokenized_;
      break;
  }
  copiesText_ = listsText_ && lineEnd_.size() == 1;
  if (tokenized_) {
    if (diskFile_) {
      program_.Begin(diskFile_->dialect, diskFile_->mayBeBasic128);
    } else {
      const bool mo5 = family_ == tape::Family::kMo5;
      program_.Begin(mo5 ? basic::Dialect::kMo5 : options_.basic.value_or(basic::Dialect::kTo7), !mo5 && !options_.basic);
    }
  }
  if (machineCode_) codeMap_.Begin();
  if (output == Output::kText && !listsText_ && !file.IsTokenized()) {
    const std::string kind = diskFile_ ? diskFile_->kind : BinaryFileKind(file);
    Tell(FileLabel(file) + " is " + kind + ": not written as text (--raw writes its bytes)");
  }
}

void ImageOutput::Payload(const TapeFile& file, std::span<const std::uint8_t> payload) {
  if (writesBytes_) text_->Write(payload.data(), payload.size());
  if (tokenized_) program_.Take(payload, file.dataBlocks);
  if (machineCode_) codeMap_.Take(payload, file.dataBlocks);
  if (!listsText_) return;
  if (diskFile_) {
    // A disk holds a text program with CR LF line ends: each is one line end, as a tape's CR.
    disk::CopyWithTapeLineEnds(payload, diskText_);
    payload = diskText_;
  }
  // LOAD skips the CR that starts the text.
  if (firstPayload_ && !payload.empty()) {
    if (payload[0] == 0x0D) payload = payload.subspan(1);
    firstPayload_ = false;
  }
  WriteListingText(payload);
}

// Most blocks of a text listing: copied, their line ends made and their bytes summed in one pass.
std::optional<std::uint8_t> ImageOutput::SummedPayload(const TapeFile& file, std::span<const std::uint8_t> payload) {
  if (!copiesText_ || firstPayload_ || pendingSize_ > 0 || diskFile_) {
    Payload(file, payload);
    return std::nullopt;
  }
  const CopiedText copied = text_->WriteTextUnlessAccented(payload, static_cast<std::uint8_t>(lineEnd_[0]));
  if (copied.accentPrefix) WriteListingText(payload);
  return copied.sum;
}

void ImageOutput::FileEnds(const TapeFile& file) {
  runs_.FileEnds(file);  // a sound file tells the run of faults before it, which come first
  endingFile_ = &file;
  ProgramSummary program;
  if (tokenized_) {
    program = program_.Finish(*this, options_.output == Output::kText || extracting_);
    programFaults_ += program.faults;
  }
  CodeSummary code;
  if (machineCode_) {
    code = codeMap_.Finish();
    if (code.fault) {
      ProgramFaultFound(*code.fault);
      ++program.faults;
      ++programFaults_;
    }
    if (code.note) ProgramNote(*code.note);
  }
  text_->WriteText(std::span(pending_, pendingSize_), lineEnd_);  // a 0x16 that no letter followed
  pendingSize_ = 0;
  if (options_.output == Output::kExtract) EndExtraction(file);
  if (options_.output == Output::kList) ListRowOf(file, program, code.map);
  diskFile_.reset();
}

void ImageOutput::ListRowOf(const TapeFile& file, const ProgramSummary& program, const std::string& map) {
  ListedFile row{.name = file.name,
                 .machine = diskFile_ ? std::string_view("-") : tape::LayoutOf(family_).name,
                 .type = diskFile_ ? diskFile_->type : file.hasHeader ? FileTypeText(file.fileType) : "?",
                 .mode = file.hasHeader ? ModeText(file.mode) : "?",
                 .dataBlocks = file.dataBlocks,
                 .payloadBytes = file.payloadBytes,
                 .faults = file.faults + program.faults,
                 .map = map,
                 .details = diskFile_ ? diskFile_->entryDetails : std::string()};
  if (tokenized_) {
    if (diskFile_) row.machine = program.dialect == basic::Dialect::kMo5 ? "MO5" : "TO7";
    if (program.dialect == basic::Dialect::kTo7Basic128) row.type = "BASIC128";
    row.mode = program.isProtected ? "protected" : "tokenized";
  }
  out_.Write(ListRow(row));
}

bool ImageOutput::BeginExtraction(const TapeFile& file) {
  const std::span<const std::uint8_t> fields(file.nameFields);
  const SafeName safe = SafeFileName(fields.first(tape::kNameLength), fields.last(tape::kExtensionLength));
  const std::string name = extraction_.names.Next(safe);
  const std::string& folder = options_.directory;
  const std::string path = PathIn(folder, name);
  std::optional<std::string> refusal;
  if (platform::SomethingStandsAt(path)) {
    if (!options_.force) {
      refusal = path + " exists: it is kept (-f replaces it)";
    } else if (IsTheImage(path)) {
      refusal = path + " is the image itself: it is not written over";
    } else if (!platform::CanReplace(path)) {
      refusal = path + " cannot be replaced";
    }
  }
  if (!refusal) {
    ExtractedFile& extracted = extraction_.file ? *extraction_.file : extraction_.file.emplace();
    if (extracted.Create(path, folder)) return true;
    refusal = extracted.Failure();
  }
  Tell(*refusal);
  extractionFailed_ = true;
  return false;
}

bool ImageOutput::IsTheImage(const std::string& path) const {
  const std::optional<platform::FileIdentity> image = input_.Identity();
  return image && platform::IdentityOf(path) == image;
}

void ImageOutput::EndExtraction(const TapeFile& file) {
  if (!file.hasHeader) {
    Tell(std::to_string(file.dataBlocks) + (file.dataBlocks == 1 ? " data block" : " data blocks") +
         " without a header: not extracted (--raw writes their bytes)");
    return;
  }
  if (!extracting_) return;
  text_ = &out_;
  if (extraction_.file->Commit()) return;
  Tell(extraction_.file->Failure());
  extractionFailed_ = true;
}

std::string ImageOutput::FileLabel(const TapeFile& file) const {
  return diskFile_ ? "face " + std::to_string(diskFile_->face) + ", " + file.name : file.name;
}

void ImageOutput::ProgramFaultFound(const ProgramFault& fault) {
  // A disk's file is one piece: a fault in its machine code is placed at its byte. Block 0: a tape's
  // machine-code file with no data block, whose fault the line tells of the file alone.
  std::string where;
  if (diskFile_) {
    where = FileLabel(*endingFile_);
    if (fault.offset && !fault.line) where += ", byte " + std::to_string(*fault.offset);
  } else {
    where = fault.block == 0 ? endingFile_->name : "block " + std::to_string(fault.block) + " of " + endingFile_->name;
  }
  if (fault.line) where += ", line " + std::to_string(*fault.line);
  Tell(where + ": " + fault.what);
}

void ImageOutput::ProgramNote(const std::string& what) { Tell(FileLabel(*endingFile_) + ": " + what); }

// The bytes of a listing saved as text, each accented letter written in UTF-8. A letter whose three
// bytes two blocks share waits in `pending_` for the block after.
void ImageOutput::WriteListingText(std::span<const std::uint8_t> text) {
  if (pendingSize_ > 0) {
    std::uint8_t joined[kAccentedLetterLength];
    std::memcpy(joined, pending_, pendingSize_);
    const std::size_t added = std::min(text.size(), kAccentedLetterLength - pendingSize_);
    std::memcpy(joined + pendingSize_, text.data(), added);
    const std::size_t used = WriteFromAccentPrefix(std::span(joined, pendingSize_ + added));
    if (used == 0) {
      std::memcpy(pending_ + pendingSize_, text.data(), added);
      pendingSize_ += added;
      return;
    }
    // An accent byte that no letter followed, as it is: it is no CR.
    if (used < pendingSize_) text_->WriteText(std::span(pending_ + used, pendingSize_ - used), lineEnd_);
    text = text.subspan(used > pendingSize_ ? used - pendingSize_ : 0);
    pendingSize_ = 0;
  }
  while (!text.empty()) {
    const auto* prefix = static_cast<const std::uint8_t*>(std::memchr(text.data(), basic::kAccentPrefix, text.size()));
    if (prefix == nullptr) return text_->WriteText(text, lineEnd_);
    const std::size_t before = static_cast<std::size_t>(prefix - text.data());
    text_->WriteText(text.first(before), lineEnd_);
    text = text.subspan(before);
    const std::size_t used = WriteFromAccentPrefix(text);
    if (used == 0) {
      std::memcpy(pending_, text.data(), text.size());
      pendingSize_ = text.size();
      return;
    }
    text = text.subspan(used);
  }
}

// Writes what the bytes from a 0x16 are, an accented letter or the 0x16 as it is; how many it took,
// 0 when they end before they tell.
std::size_t ImageOutput::WriteFromAccentPrefix(std::span<const std::uint8_t> bytes) {
  std::string_view utf8;
  switch (FindAccentedLetter(bytes, utf8)) {
    case AccentFound::kCutShort: return 0;
    case AccentFound::kLetter: text_->Write(utf8); return kAccentedLetterLength;
    case AccentFound::kNone: break;
  }
  text_->WriteText(bytes.first(1), lineEnd_);
  return 1;
}

}  // namespace k7cat
