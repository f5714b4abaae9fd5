#include "platform/console.h"

namespace platform {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void SetStandardOutputBinary() {}

void SetStandardInputBinary() {}

std::string_view NativeLineEnd() { return "\n"; }

}  // namespace platform
