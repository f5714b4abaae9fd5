#include "platform/console.h"

#include <unistd.h>

namespace platform {

std::vector<std::string> ProgramArguments(int argc, char** argv) { return ProgramArgumentsAsTyped(argc, argv); }

std::vector<std::string> ProgramArgumentsAsTyped(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::vector<std::string> ExpandedFileNames(const std::string& argument) { return {argument}; }

void SetStandardOutputBinary() {}

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

std::string_view NativeLineEnd() { return "\n"; }

}  // namespace platform
