/*
 * Passes the arguments on unchanged and leaves standard output alone, which needs no binary mode
 * here.
 */
#include "platform/console.h"

#include <unistd.h>

namespace platform {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  // With argc at 0 both ends are argv, which gives an empty list.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void SetStandardOutputBinary() {}

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

std::string_view NativeLineEnd() { return "\n"; }

}  // namespace platform
