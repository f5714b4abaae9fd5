#include "platform/file_system.h"

#include <algorithm>

namespace platform {

std::optional<Bytes> ReadWholeFile(const std::string& path) {
  InputFile file;
  if (!file.Open(path)) return std::nullopt;
  return ReadToEnd(file);
}

std::optional<Bytes> ReadToEnd(InputFile& file) {
  // One byte beyond the expected size lets the final read see the end without growing the buffer.
  Bytes bytes(std::max<std::size_t>(file.SizeHint() + 1, 65536));
  // Read to the end rather than to the size seen at the start: the file may change meanwhile.
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
    const std::ptrdiff_t got = file.Read(bytes.data() + filled, bytes.size() - filled);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace platform
