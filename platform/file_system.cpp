#include "platform/file_system.h"

#include <algorithm>

namespace platform {

std::optional<Bytes> ReadWholeFile(const std::string& path, std::size_t limit) {
  InputFile file;
  if (!file.Open(path)) return std::nullopt;
  return ReadToEnd(file, limit);
}

std::optional<Bytes> ReadToEnd(InputFile& file, std::size_t limit) {
  // One byte beyond the expected size lets the final read see the end without growing the buffer.
  Bytes bytes(std::min(std::max<std::size_t>(file.SizeHint() + 1, 65536), limit));
  // Read to the end rather than to the size seen at the start: the file may change meanwhile.
  std::size_t filled = 0;
  while (filled < limit) {
    if (filled == bytes.size()) bytes.resize(std::min(bytes.size() * 2, limit));
    const std::ptrdiff_t got = file.Read(bytes.data() + filled, bytes.size() - filled);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace platform
