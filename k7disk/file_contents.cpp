#include "k7disk/file_contents.h"

#include <algorithm>
#include <string_view>

#include "basic/listing.h"
#include "basic/stored_program.h"
#include "disk/file_names.h"
#include "disk/text_files.h"
#include "platform/operand_files.h"
#include "platform/text_encoding.h"
#include "tape/image_names.h"
#include "tape/machine_code.h"
#include "tape/tape_files.h"

namespace k7disk {
namespace {

enum class Kind { kProgram, kCode, kData, kSource };

constexpr std::uint8_t kText = static_cast<std::uint8_t>(disk::Mode::kText);
constexpr std::uint8_t kBinary = static_cast<std::uint8_t>(disk::Mode::kBinary);

bool IsText(std::span<const std::uint8_t> bytes) {
  return std::none_of(bytes.begin(), bytes.end(), [](std::uint8_t b) {
    return (b < 0x20 && b != '\t' && b != '\r' && b != '\n') || b == 0x7F;
  });
}

// The FILE's name, upper-cased, as the disk takes it: its stem's first 8 characters, its extension
// whole and its first 3; all empty for standard input.
struct FileName {
  std::string stem;
  std::string extension;
  std::string shortExtension;
};
FileName FileNameOf(const std::string& path) {
  if (path == platform::kStandardStream) return {};
  const std::string name = platform::UpperCaseText(tape::FileNamePart(path));
  const std::string stem = tape::StripExtension(name);
  const std::string extension = stem.size() < name.size() ? name.substr(stem.size() + 1) : std::string();
  return {std::string(platform::FirstCharacters(stem, disk::kEntryNameLength)), extension,
          std::string(platform::FirstCharacters(extension, disk::kEntryExtensionLength))};
}

// The extension a file of `kind` takes on the disk, from `typed`, its FILE's: a program keeps BAS
// or BAT and takes BAS for any other (so that RUN"NAME" finds it), code takes BIN for none or BAS,
// data and source keep theirs (DAT or ASM, which made them so).
std::string ExtensionFor(Kind kind, const std::string& typed) {
  switch (kind) {
    case Kind::kProgram: return typed == "BAS" || typed == "BAT" ? typed : "BAS";
    case Kind::kCode: return typed.empty() || typed == "BAS" ? "BIN" : typed;
    case Kind::kData:
    case Kind::kSource: return typed;
  }
  return typed;
}

class Reader {
 public:
  Reader(const std::string& path, const std::optional<GivenName>& name)
      : path_(path), name_(name), file_(FileNameOf(path)) {}

  // The extension that decides data and source: --name's when it gives one, else the FILE's.
  std::string TypedExtension() const {
    if (name_ && name_->extension) return platform::UpperCaseText(*name_->extension);
    return file_.extension;
  }

  // Puts the one file that the FILE gives, named by --name or after the FILE.
  void Put(Kind kind, std::uint8_t fileType, std::uint8_t mode, std::vector<std::uint8_t> bytes) {
    std::string name = name_ ? name_->name : file_.stem;
    std::string extension = name_ && name_->extension ? *name_->extension : ExtensionFor(kind, file_.shortExtension);
    if (name.empty()) {
      Refuse(path_ == platform::kStandardStream ? "standard input needs --name, unless it holds a K7 image"
                                               : "gives no name on the disk (--name gives one)");
      return;
    }
    Add(name, extension, fileType, mode, std::move(bytes), "");
  }

  void PutTape(tape::TakenFiles&& tape) {
    for (const std::string& fault : tape.faults) Refuse("the tape has a fault outside its files: " + fault);
    if (name_ && tape.files.size() != 1) {
      Refuse("--name names one file, and this tape holds " + std::to_string(tape.files.size()));
      return;
    }
    for (tape::TakenFile& taken : tape.files) {
      const tape::TapeFile& file = taken.file;
      for (const std::string& fault : taken.faults) Refuse(file.name + " has a fault on the tape: " + fault);
      if (!taken.faults.empty()) continue;
      if (!file.hasHeader) {
        Refuse("the tape holds data blocks with no header before them");
        continue;
      }
      const auto field = [&](std::size_t from, std::size_t length) {
        std::string text(file.nameFields.begin() + static_cast<std::ptrdiff_t>(from),
                         file.nameFields.begin() + static_cast<std::ptrdiff_t>(from + length));
        return text.erase(text.find_last_not_of(' ') + 1);
      };
      const std::string name = name_ ? name_->name : field(0, tape::kNameLength);
      const std::string extension =
          name_ && name_->extension ? *name_->extension : field(tape::kNameLength, tape::kExtensionLength);
      // Tapes keep a text's lines ending in CR alone, which the DOS does not load.
      std::vector<std::uint8_t> bytes =
          file.IsText() ? disk::WithDosLineEnds(taken.payload) : std::move(taken.payload);
      const std::string which = name_ ? "" : (file.name.empty() ? "a file with a blank name" : file.name) + ": ";
      Add(name, extension, file.fileType, file.mode, std::move(bytes), which);
    }
  }

  void PutListing(std::span<const std::uint8_t> bytes) {
    const basic::ProgramListing listing =
        basic::ReadListing(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    for (const basic::ListingMessage& message : listing.messages) {
      contents_.messages.push_back({"line " + std::to_string(message.line) + ": " + message.what, message.refuses});
    }
    if (listing.refused) return;
    std::vector<std::string> lines;
    lines.reserve(listing.lines.size());
    for (const basic::ProgramLine& line : listing.lines) {
      std::string text = std::to_string(line.number);
      // The space that LIST writes after the number, which the machine drops as it loads the line,
      // unless the line would then be longer than it takes (then it had none).
      if (text.size() + 1 + line.text.size() <= basic::kLongestLine) text += ' ';
      lines.push_back(text.append(line.text));
    }
    Put(Kind::kProgram, static_cast<std::uint8_t>(disk::FileType::kBasic), kText, disk::TextProgram(lines));
  }

  void Refuse(std::string what) { contents_.messages.push_back({std::move(what), true}); }

  FileContents Contents() && { return std::move(contents_); }

 private:
  void Add(const std::string& name, const std::string& extension, std::uint8_t fileType, std::uint8_t mode,
           std::vector<std::uint8_t> bytes, const std::string& which) {
    std::string why;
    const std::optional<disk::NameFields> fields = disk::MakeNameFields(name, extension, why);
    if (!fields) {
      Refuse(which + why + " (--name gives another)");
      return;
    }
    contents_.files.push_back({*fields, fileType, mode, std::move(bytes)});
  }

  const std::string& path_;
  const std::optional<GivenName>& name_;
  FileName file_;
  FileContents contents_;
};

}  // namespace

bool FileContents::Refused() const {
  return std::any_of(messages.begin(), messages.end(), [](const FileMessage& m) { return m.refuses; });
}

FileContents ReadFileContents(const std::string& path, std::span<const std::uint8_t> bytes,
                              const std::optional<GivenName>& name, const std::string& disk) {
  Reader reader(path, name);
  const tape::CodeForm form = tape::CodeFormOf(bytes);
  if (form == tape::CodeForm::kSRecords || form == tape::CodeForm::kIntelHex) {
    reader.Refuse(std::string(form == tape::CodeForm::kSRecords ? "holds S-records" : "holds Intel HEX") +
                  ", which the disk takes in the machines' form: k7bin -m mo5 -o - " + path + " | k7disk " + disk +
                  " -");
  } else if (basic::IsStoredProgramFile(bytes)) {
    reader.Put(Kind::kProgram, static_cast<std::uint8_t>(disk::FileType::kBasic), kBinary,
               {bytes.begin(), bytes.end()});
  } else if (form == tape::CodeForm::kMachineForm) {
    reader.Put(Kind::kCode, static_cast<std::uint8_t>(disk::FileType::kMachineCode), kBinary,
               {bytes.begin(), bytes.end()});
  } else if (std::optional<tape::TakenFiles> tape = tape::TakeTapeFiles(bytes)) {
    reader.PutTape(std::move(*tape));
  } else if (IsText(bytes)) {
    const std::string extension = reader.TypedExtension();
    if (extension == "DAT" || extension == "ASM") {
      const disk::FileType type = extension == "DAT" ? disk::FileType::kData : disk::FileType::kSource;
      reader.Put(extension == "DAT" ? Kind::kData : Kind::kSource, static_cast<std::uint8_t>(type), kText,
                 disk::WithDosLineEnds(bytes));
    } else {
      reader.PutListing(bytes);
    }
  } else {
    reader.Refuse(
        "holds none of what a FILE may: a BASIC program (tokenized, or a listing), machine code in the machines' form, "
        "a K7 image, or text");
  }
  return std::move(reader).Contents();
}

}  // namespace k7disk
