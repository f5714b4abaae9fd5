#include "k7cat/output_buffer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "k7cat/exit_status.h"

namespace k7cat {

void OutputBuffer::WriteText(std::span<const std::uint8_t> text, std::string_view lineEnd) {
  if (lineEnd.size() == 1) {
    if (text.size() > kSize - used_) Flush();
    if (text.size() > kSize) return WriteText(text.first(kSize), lineEnd), WriteText(text.subspan(kSize), lineEnd);
    CopyWithLineEnds(text.data(), text.size(), buffer_.data() + used_, static_cast<std::uint8_t>(lineEnd[0]));
    used_ += text.size();
    return;
  }
  while (!text.empty()) {
    const auto* cr = static_cast<const std::uint8_t*>(std::memchr(text.data(), 0x0D, text.size()));
    const std::size_t run = cr == nullptr ? text.size() : static_cast<std::size_t>(cr - text.data());
    Write(text.data(), run);
    if (cr == nullptr) return;
    Write(lineEnd);
    text = text.subspan(run + 1);
  }
}

void OutputBuffer::Flush() {
  if (used_ > 0) WriteThrough(buffer_.data(), used_);
  used_ = 0;
}

StandardOutput::StandardOutput() { std::setvbuf(stdout, nullptr, _IONBF, 0); }

void StandardOutput::WriteThrough(const void* data, std::size_t size) {
  if (size == 0) return;
  if (std::fwrite(data, 1, size, stdout) != size || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "k7cat: cannot write to standard output: %s\n", std::strerror(errno));
    std::exit(kUnreadable);
  }
}

}  // namespace k7cat
