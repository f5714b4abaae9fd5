#include "disk/boot.h"

#include <algorithm>

#include "disk/file_names.h"
#include "disk/text_files.h"

namespace disk {
namespace {

std::string Trimmed(std::span<const std::uint8_t> field) {
  std::string text(field.begin(), field.end());
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string BlockList(const std::vector<int>& blocks) {
  std::string text;
  for (int block : blocks) text += (text.empty() ? "" : ", ") + std::to_string(block);
  return text;
}

}  // namespace

std::vector<int> DosBlocks(const FaceView& face) {
  std::vector<int> blocks;
  for (int block = 0; block < face.geometry().Blocks(); ++block) {
    const bool directory = block == kDirectoryBlocks[0] || block == kDirectoryBlocks[1];
    if (!directory && face.BlockCode(block) == kReservedBlock) blocks.push_back(block);
  }
  return blocks;
}

std::string WhyNoSystemCopy(const FaceView& dos, const FaceView& face) {
  const std::vector<int> blocks = DosBlocks(dos);
  if (blocks.empty()) return "reserves no block outside track 20: it holds no DOS";
  if (dos.geometry().density != face.geometry().density) return "is of another density";
  if (blocks.back() >= face.geometry().Blocks()) {
    return "holds its DOS on blocks up to " + std::to_string(blocks.back()) + ", past the " +
           std::to_string(face.geometry().tracks) + " tracks of the disk";
  }
  std::vector<int> taken;
  for (int block : blocks) {
    const std::uint8_t code = face.BlockCode(block);
    if (code != kFreeBlock && code != kReservedBlock) taken.push_back(block);
  }
  if (!taken.empty()) {
    return "holds its DOS on " + std::string(taken.size() == 1 ? "block " : "blocks ") + BlockList(taken) +
           ", where files of the disk stand";
  }
  return {};
}

void CopySystem(const FaceView& dos, FaceEditor& editor) {
  const std::size_t blockSize = dos.geometry().SectorSize() * kSectorsPerBlock;
  for (int block : DosBlocks(dos)) {
    editor.Reserve(block, dos.Bytes().subspan(dos.geometry().BlockSectorOffset(block, 0), blockSize));
  }
}

std::optional<std::vector<std::uint8_t>> AutorunProgram(const DirectoryEntry& entry, std::string& why) {
  const std::string name = Trimmed(entry.name);
  const std::string extension = Trimmed(entry.extension);
  std::string unfit;
  if (!MakeNameFields(name, extension, unfit)) {
    why = "its name cannot be given to a command: " + unfit;
    return std::nullopt;
  }
  std::string command;
  std::string own;
  std::string after;
  switch (static_cast<FileType>(entry.fileType)) {
    case FileType::kBasic:
      command = "RUN";
      own = "BAS";
      break;
    case FileType::kMachineCode:
      command = "LOADM";
      own = "BIN";
      after = ",,R";
      break;
    default:
      why = "is neither a BASIC program nor machine code: the DOS can run only those";
      return std::nullopt;
  }
  // A command's name without an extension is given the command's own.
  if (extension.empty()) {
    why = "has no extension, and " + command + "\"" + name + "\" would look for " + name + "." + own;
    return std::nullopt;
  }
  const bool ownExtension = std::equal(extension.begin(), extension.end(), own.begin(), own.end(),
                                       [](char a, char b) { return (a & ~0x20) == b; });
  const std::string line = "10 " + command + "\"" + name + (ownExtension ? "" : "." + extension) + "\"" + after;
  return TextProgram(std::span(&line, 1));
}

}  // namespace disk
