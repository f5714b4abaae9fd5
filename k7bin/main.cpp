// k7bin: puts machine code on a K7 cassette image as the machine's own SAVEM does, so that
// LOADM"",,R loads it and runs it.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "k7bin/code_input.h"
#include "k7bin/image.h"
#include "k7bin/options.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/operand_files.h"

#ifndef K7KIT_VERSION
#define K7KIT_VERSION "unknown"
#endif

namespace k7bin {
namespace {

constexpr const char* kHelp =
    "Usage: k7bin [OPTION]... FILE...\n"
    "Puts the machine code of each FILE on a cassette image (.K7) as the Thomson MO5's or TO7-70's\n"
    "SAVEM writes it, so that LOADM\"\",,R loads it and runs it. Without -m, an MO5 image and a TO7\n"
    "image of each, named STEM_MO5.K7 and STEM_TO7.K7 in the current directory. An older image of\n"
    "that name is replaced, once the new one is whole, only when it holds one machine-code file: any\n"
    "other is kept (a loader must not vanish under its code), unless -f.\n"
    "\n"
    "  -m, --machine=MACHINE    only the image for MACHINE (mo5 or to7)\n"
    "  -o, --output=IMAGE       write the image to IMAGE ('-': standard output); needs -m and one\n"
    "                           FILE\n"
    "      --load=ADDR          load raw bytes at ADDR; move code that has its own addresses so that\n"
    "                           its lowest record loads at ADDR (its exec address moves with it)\n"
    "      --exec=ADDR          run the code at ADDR (else the file's own start, else its lowest\n"
    "                           load address)\n"
    "      --name=NAME[.EXT]    the name on the tape (8 characters at most) and its extension (3 at\n"
    "                           most, BIN unless given); else the first 8 characters of FILE's stem\n"
    "  -f, --force              replace an older image whatever it holds\n"
    "      --help               show this help and exit\n"
    "      --version            show the version and exit\n"
    "\n"
    "What FILE holds is told from its contents: S-records (S and a digit first), Intel HEX (':'\n"
    "first), the machines' own form (records, then FF 00 00 and the exec address: what SAVEM stores\n"
    "and k7cat -x writes), else raw bytes, which need --load. A FILE of '-' is read from standard\n"
    "input (then -o is needed). ADDR is decimal, or hex as 0x3000, &H3000 or $3000.\n"
    "\n"
    "Exit status: 0 written; 1 written, with a warning (an exec address in no record, a record in the\n"
    "machine's ROM or input/output space); 2 nothing written for at least one FILE (a refused file,\n"
    "an older image kept, an unwritable image, or a wrong command line).\n";

enum Status : int { kWritten = 0, kWrittenWithWarnings = 1, kNothingWritten = 2 };

// One line on standard error about `name`.
void Tell(const std::string& name, const std::string& what) {
  std::fprintf(stderr, "k7bin: %s: %s\n", name.c_str(), what.c_str());
}

int Fail(const std::string& name, const std::string& why) {
  Tell(name, why);
  return kNothingWritten;
}

// Why the older file at `name`, which the system lets go, must stay; nothing when it may be
// replaced: only an image of one machine-code file may, as k7bin writes it, unless `force`.
std::optional<std::string> WhyKept(const std::string& name, bool force) {
  if (force || !platform::SomethingStandsAt(name)) return std::nullopt;
  const std::optional<platform::Bytes> older = platform::ReadWholeFile(name);
  if (!older) return "cannot be read to tell what it holds: it is kept (-f replaces it)";
  if (!HoldsOneCodeFile(*older)) return "is not an image of one machine-code file: it is kept (-f replaces it)";
  return std::nullopt;
}

int PutCode(const std::string& file, const Options& options) {
  const std::optional<platform::Bytes> bytes = platform::ReadWholeOperand(file);
  if (!bytes) return Fail(file, "cannot be read: " + platform::ReadFailure(errno, "a file"));
  const OrRefusal<TapeCode> prepared = PrepareCode(*bytes, options.code);
  if (const Refusal* refusal = std::get_if<Refusal>(&prepared)) {
    return Fail(file, (refusal->line > 0 ? "line " + std::to_string(refusal->line) + ": " : "") + refusal->what);
  }
  const TapeCode& code = std::get<TapeCode>(prepared);
  std::vector<std::string> warnings = code.warnings;

  std::vector<platform::OutputFile> images;
  const tape::CassetteName name = options.name.value_or(tape::CassetteNameOf(file, options.output.value_or("")));
  for (const Machine* machine : kMachines) {
    if (options.machine != nullptr && options.machine != machine) continue;
    const std::vector<std::string> machineWarnings = MachineWarnings(code, *machine);
    warnings.insert(warnings.end(), machineWarnings.begin(), machineWarnings.end());
    const std::string imageName = options.output.value_or(tape::ImageNamesOf(file, machine->outputSuffix).outputName);
    images.push_back({imageName, CodeImage(*machine, name, options.extension.value_or(kCodeExtension), code.payload)});
  }
  for (const std::string& warning : warnings) Tell(file, warning);
  const auto keep = [&options](const std::string& name) { return WhyKept(name, options.force); };
  if (const std::optional<platform::WriteFailure> failure = platform::WriteOutputFiles(images, keep)) {
    return Fail(failure->name, failure->why);
  }
  return warnings.empty() ? kWritten : kWrittenWithWarnings;
}

int Run(int argc, char** argv) {
  const std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
  std::string error;
  const std::optional<Options> options = ParseOptions(arguments, error);
  if (!options) {
    std::fprintf(stderr, "k7bin: %s\nTry 'k7bin --help' for more information.\n", error.c_str());
    return kNothingWritten;
  }
  if (options->help || options->version) {
    const std::string text = options->help ? kHelp : "k7bin (k7kit) " K7KIT_VERSION "\n";
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
      return Fail("standard output", std::strerror(errno));
    }
    return kWritten;
  }
  int status = kWritten;
  for (const std::string& file : options->files) status = std::max(status, PutCode(file, *options));
  return status;
}

}  // namespace
}  // namespace k7bin

int main(int argc, char** argv) {
  try {
    return k7bin::Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "k7bin: unexpected error: %s\n", error.what());
    return k7bin::kNothingWritten;
  }
}
