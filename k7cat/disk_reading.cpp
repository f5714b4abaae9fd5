#include "k7cat/disk_reading.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "basic/stored_program.h"
#include "disk/face_files.h"
#include "k7cat/list_table.h"
#include "tape/fault_runs.h"
#include "tape/tape_walk.h"

namespace k7cat {
namespace {

using disk::FaceView;

// The directory's file types, as the list shows them and as the lines that say what a file is.
struct TypeNames {
  std::string type;
  std::string kind;
};
TypeNames TypeNamesOf(std::uint8_t fileType, std::uint8_t mode) {
  switch (static_cast<disk::FileType>(fileType)) {
    case disk::FileType::kBasic: return {"BASIC", "a BASIC program of mode " + ModeText(mode)};
    case disk::FileType::kData: return {"data", "data"};
    case disk::FileType::kMachineCode: return {"binary", "machine code"};
    case disk::FileType::kSource: return {"source", "assembler source"};
  }
  return {tape::HexText(fileType), "a file of type " + tape::HexText(fileType)};
}

// A field of the directory shown as names are, without its trailing spaces and zeros.
std::string FieldText(std::span<const std::uint8_t> field) {
  while (!field.empty() && (field.back() == 0 || field.back() == ' ')) field = field.first(field.size() - 1);
  std::vector<std::uint8_t> fields(field.begin(), field.end());
  fields.resize(std::max<std::size_t>(fields.size(), tape::kNameLength), ' ');
  fields.insert(fields.end(), tape::kExtensionLength, ' ');
  return tape::DisplayName(fields);
}

// The comment and the date of an entry, when it has them.
std::string EntryDetails(const disk::DirectoryEntry& entry) {
  std::string details;
  if (std::any_of(entry.comment.begin(), entry.comment.end(), [](std::uint8_t byte) { return byte != 0; })) {
    details = FieldText(entry.comment);
  }
  if (entry.day >= 1 && entry.day <= 31 && entry.month >= 1 && entry.month <= 12) {
    char date[16];
    std::snprintf(date, sizeof date, "%02u-%02u-%02u", entry.day, entry.month, entry.year % 100u);
    details += (details.empty() ? "" : "  ") + std::string(date);
  }
  return details;
}

// The machine of a tokenized program, told by its lines: links that are their lines' lengths are
// BASIC 128's, a TO7's; else a first link below 0x6000 is the MO5's (its BASIC starts lower), and
// one above the TO7's. A machine forced on the command line is taken as it is.
void FindMachine(const Options& options, const FaceView& view, const disk::FaceFile& file, DiskFileFacts& facts) {
  bool to7 = options.machine == tape::Family::kTo7;
  if (!options.machine && file.size >= basic::kProgramPrefixLength) {
    // The first line tells, and it lies in the first two sectors.
    std::vector<std::uint8_t> program;
    disk::ForEachFileSector(view, file, [&program](std::span<const std::uint8_t> bytes) {
      if (program.size() < 2 * 255) program.insert(program.end(), bytes.begin(), bytes.end());
    });
    const std::span<std::uint8_t> lines = std::span(program).subspan(basic::kProgramPrefixLength);
    if (program[0] == basic::kProtectedProgramMarker) basic::Decipher(lines);
    const bool lengths = basic::LineReader(lines).LinksAreLengths();
    to7 = lengths || (lines.size() >= 2 && (lines[0] << 8 | lines[1]) >= 0x6000);
  }
  facts.dialect = to7 ? options.basic.value_or(basic::Dialect::kTo7) : basic::Dialect::kMo5;
  facts.mayBeBasic128 = to7 && !options.basic;
}

tape::TapeFile TapeFileOf(const disk::FaceFile& file) {
  tape::TapeFile tapeFile;
  tapeFile.hasHeader = true;
  tapeFile.nameFields = file.entry.NameFields();
  tapeFile.name = tape::DisplayName(tapeFile.nameFields);
  tapeFile.fileType = file.entry.fileType;
  tapeFile.mode = file.entry.mode;
  tapeFile.dataBlocks = file.blocks.size();
  tapeFile.payloadBytes = file.size;
  tapeFile.faults = file.faults.size();
  return tapeFile;
}

}  // namespace

std::string FaceHeading(const std::string& image, int face, const FaceView& view, std::size_t files) {
  const disk::Geometry& geometry = view.geometry();
  std::string line = image + ", face " + std::to_string(face) + ": " + std::to_string(geometry.tracks) + " tracks, " +
                     (geometry.density == disk::Density::kDouble ? "double" : "single") + " density, ";
  const std::string name = view.HasName() ? FieldText(view.Name()) : std::string();
  line += name.empty() ? std::string("no name") : "named " + name;
  const int free = view.FreeBlocks();
  line += ", " + std::to_string(files) + (files == 1 ? " file, " : " files, ") + std::to_string(free) +
          (free == 1 ? " block free (" : " blocks free (") +
          std::to_string(static_cast<std::uint64_t>(free) * geometry.BlockFileBytes()) + " bytes)\n";
  return line;
}

Status ReadDisk(const Options& options, const std::string& image, disk::Container container,
                std::span<const std::uint8_t> bytes, const ImageFile& file, RunOutput& run) {
  std::string refusal;
  const std::optional<disk::DiskView> disk =
      disk::ViewDiskImage(container, bytes, options.tracks, refusal, run.diskSectors);
  if (!disk) return Refuse(image, refusal);

  static const tape::FaultPlaces kPlaces;  // no fault of a disk is told in runs
  ImageOutput output(options, image, tape::Family::kMo5, run.out, run.program, kPlaces, run.extraction, file);
  std::uint64_t faults = 0;
  const auto fault = [&](const std::string& line) {
    output.Tell(line);
    ++faults;
  };
  for (const std::string& record : disk->recordFaults) fault(disk::FaultPlace(0) + ", " + record);
  std::vector<std::uint8_t> fileBytes;
  for (int face = 0; face < disk->faces; ++face) {
    const FaceView view(disk->Face(face), disk->geometry);
    const std::string faceName = disk::FaultPlace(face);
    if (!view.IsDosDisk()) {
      if (view.IsUnformatted()) {
        output.Tell(faceName + ": not formatted");
      } else {
        fault(faceName + ": not a DOS disk");
      }
      continue;
    }
    const disk::FaceFiles files = disk::ReadFaceFiles(view);
    if (options.output == Output::kList) run.out.Write(FaceHeading(image, face, view, files.files.size()));
    for (const disk::FaceFile& faceFile : files.files) {
      const tape::TapeFile tapeFile = TapeFileOf(faceFile);
      for (const std::string& what : faceFile.faults) fault(disk::FaultPlace(face, faceFile.entry) + ": " + what);
      const TypeNames names = TypeNamesOf(faceFile.entry.fileType, faceFile.entry.mode);
      DiskFileFacts facts{.face = face, .type = names.type, .kind = names.kind, .entryDetails = EntryDetails(faceFile.entry)};
      if (tapeFile.IsTokenized()) FindMachine(options, view, faceFile, facts);
      output.SetDiskFile(std::move(facts));
      output.FileBegins(tapeFile);
      if (tapeFile.IsText()) {
        // Whole, so that a CR LF that two sectors share is one line end.
        fileBytes.clear();
        disk::AppendFileBytes(view, faceFile, fileBytes);
        if (!fileBytes.empty()) output.Payload(tapeFile, fileBytes);
      } else {
        disk::ForEachFileSector(view, faceFile, [&](std::span<const std::uint8_t> sector) { output.Payload(tapeFile, sector); });
      }
      output.FileEnds(tapeFile);
    }
    if (!files.strayBlocks.empty()) fault(faceName + ": " + disk::StrayBlocksText(files.strayBlocks));
  }
  output.Finish();
  if (output.ExtractionFailed()) return kUnreadable;
  return faults + output.ProgramFaults() == 0 ? kSound : kFaulty;
}

}  // namespace k7cat
