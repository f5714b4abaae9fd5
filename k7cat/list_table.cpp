#include "k7cat/list_table.h"

#include "platform/text_encoding.h"

namespace k7cat {
namespace {

std::string FaultCountText(std::uint64_t faults) {
  if (faults == 0) return "sound";
  return std::to_string(faults) + (faults == 1 ? " fault" : " faults");
}

// `text` padded with spaces to `width` characters.
std::string Padded(std::string text, std::size_t width) {
  const std::size_t characters = platform::CharacterCount(text);
  if (characters < width) text.append(width - characters, ' ');
  return text;
}

std::string RightAligned(const std::string& text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

}  // namespace

std::string ListRow(const ListedFile& file) {
  std::string row = Padded(file.name, 13) + ' ';
  row += Padded(std::string(file.machine), 8) + ' ';
  row += Padded(file.type, 8) + ' ';
  row += Padded(file.mode, 9) + ' ';
  row += RightAligned(std::to_string(file.dataBlocks), 7) + ' ';
  row += RightAligned(std::to_string(file.payloadBytes), 11) + "  ";
  // A map stands after the status, where one of a few faults still leaves the maps in line.
  row += file.map.empty() ? FaultCountText(file.faults) : Padded(FaultCountText(file.faults), 9) + "  " + file.map;
  if (!file.details.empty()) row += "  " + file.details;
  row += '\n';
  return row;
}

std::string FileTypeText(std::uint8_t fileType) {
  switch (static_cast<tape::FileType>(fileType)) {
    case tape::FileType::kBasic: return "BASIC";
    case tape::FileType::kData: return "data";
    case tape::FileType::kMachineCode: return "binary";
  }
  return tape::HexText(fileType);
}

std::string ModeText(std::uint8_t mode) {
  if (mode == static_cast<std::uint8_t>(tape::Mode::kText)) return "text";
  if (mode == static_cast<std::uint8_t>(tape::Mode::kBinary)) return "binary";
  return tape::HexText(mode);
}

}  // namespace k7cat
