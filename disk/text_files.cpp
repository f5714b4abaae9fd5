#include "disk/text_files.h"

namespace disk {

std::vector<std::uint8_t> WithDosLineEnds(std::span<const std::uint8_t> text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() + text.size() / 16 + 2);
  for (std::size_t at = 0; at < text.size(); ++at) {
    const std::uint8_t byte = text[at];
    if (byte != '\r' && byte != '\n') {
      out.push_back(byte);
      continue;
    }
    out.insert(out.end(), kDosLineEnd.begin(), kDosLineEnd.end());
    if (byte == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
  }
  return out;
}

void CopyWithTapeLineEnds(std::span<const std::uint8_t> text, std::vector<std::uint8_t>& out) {
  out.clear();
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\n' || at == 0 || text[at - 1] != '\r') out.push_back(text[at]);
  }
}

std::vector<std::uint8_t> TextProgram(std::span<const std::string> lines) {
  std::vector<std::uint8_t> out(kDosLineEnd.begin(), kDosLineEnd.end());
  for (const std::string& line : lines) {
    out.insert(out.end(), line.begin(), line.end());
    out.insert(out.end(), kDosLineEnd.begin(), kDosLineEnd.end());
  }
  return out;
}

}  // namespace disk
