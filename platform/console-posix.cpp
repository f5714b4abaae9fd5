#include "platform/console.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::ptrdiff_t ReadStandardInput(std::uint8_t* data, std::size_t size) {
  ssize_t got;
  do {
    got = read(STDIN_FILENO, data, size);
  } while (got < 0 && errno == EINTR);
  return got;
}

void SetStandardOutputBinary() {}

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

std::string_view NativeLineEnd() { return "\n"; }

}  // namespace platform
