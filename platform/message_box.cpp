#include "platform/message_box.h"

#include <cstdio>
#include <string>

namespace platform {

void WriteBoxToStandardError(std::string_view title, std::string_view text) {
  std::string out(title);
  out += '\n';
  for (char c : text) {
    if (c != '\r') out += c;  // CR LF ends a line; a newline alone serves the terminal
  }
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

}  // namespace platform
