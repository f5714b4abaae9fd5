// k7tok: turns a BASIC listing into a K7 cassette image of the program tokenized, byte for byte as
// the machine's own LOAD of that listing leaves it in memory.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "basic/listing.h"
#include "k7tok/options.h"
#include "k7tok/tokenizer.h"
#include "platform/console.h"
#include "platform/operand_files.h"

#ifndef K7KIT_VERSION
// Must be a string literal, since the version text joins it to its neighbours at compile time.
#define K7KIT_VERSION "unknown"
#endif

namespace k7tok {
namespace {

constexpr const char* kHelp =
    "Usage: k7tok [OPTION]... LISTING...\n"
    "Turns each BASIC listing into a cassette image (.K7) of the program tokenized, as the Thomson\n"
    "MO5's or TO7-70's BASIC 1.0 stores it once it has loaded the listing: one run of the motor\n"
    "loads it. Without -m, an MO5 image and a TO7 image of each, named STEM_MO5.K7 and STEM_TO7.K7\n"
    "in the current directory; an older image of that name is replaced once the new one is whole.\n"
    "\n"
    "  -m, --machine=MACHINE    only the image for MACHINE (mo5 or to7)\n"
    "  -o, --output=IMAGE       write the image to IMAGE ('-': standard output); needs -m and one\n"
    "                           LISTING\n"
    "      --help               show this help and exit\n"
    "      --version            show the version and exit\n"
    "\n"
    "A LISTING of '-' is read from standard input (then -o is needed). A listing is read as UTF-8\n"
    "when it is valid UTF-8, else as Windows-1252; its accented letters are stored as the machine\n"
    "stores them when they are typed.\n"
    "\n"
    "Exit status: 0 written; 1 written, with a warning (a character that the machine lacks, stored\n"
    "as '?'); 2 nothing written (a line that the machine cannot take, an unreadable listing, an\n"
    "unwritable image, or a wrong command line).\n";

// The values rise with severity, which lets Run keep the worst one with std::max.
enum Status : int { kWritten = 0, kWrittenWithWarnings = 1, kNothingWritten = 2 };

int Fail(const std::string& name, const std::string& why) {
  std::fprintf(stderr, "k7tok: %s: %s\n", name.c_str(), why.c_str());
  return kNothingWritten;
}

int TokenizeListing(const std::string& listing, const Options& options) {
  const std::optional<platform::Bytes> bytes = platform::ReadWholeOperand(listing);
  if (!bytes) return Fail(listing, "cannot be read: " + platform::ReadFailure(errno, "a listing"));
  const basic::ProgramListing program =
      basic::ReadListing(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  bool warned = false;
  for (const basic::ListingMessage& message : program.messages) {
    std::fprintf(stderr, "k7tok: %s: line %zu: %s\n", listing.c_str(), message.line, message.what.c_str());
    warned = warned || !message.refuses;
  }
  if (program.refused) return kNothingWritten;

  std::vector<platform::OutputFile> images;
  for (const Machine* machine : {&kMo5, &kTo7}) {
    if (options.machine != nullptr && options.machine != machine) continue;
    const std::optional<std::vector<std::uint8_t>> stored = StoredProgram(program.lines, *machine);
    if (!stored) {
      return Fail(listing, "the program takes over 65535 bytes as the machine stores it, more than its length tells");
    }
    const std::string name = options.output.value_or(tape::ImageNamesOf(listing, machine->outputSuffix).outputName);
    images.push_back({name, machine->writeImage(tape::CassetteNameOf(listing, options.output.value_or("")), *stored)});
  }
  if (const std::optional<platform::WriteFailure> failure = platform::WriteOutputFiles(images)) {
    return Fail(failure->name, failure->why);
  }
  return warned ? kWrittenWithWarnings : kWritten;
}

int Run(int argc, char** argv) {
  const std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
  std::string error;
  const std::optional<Options> options = ParseOptions(arguments, error);
  if (!options) {
    std::fprintf(stderr, "k7tok: %s\nTry 'k7tok --help' for more information.\n", error.c_str());
    return kNothingWritten;
  }
  if (options->help || options->version) {
    const std::string text = options->help ? kHelp : "k7tok (k7kit) " K7KIT_VERSION "\n";
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
      return Fail("standard output", std::strerror(errno));
    }
    return kWritten;
  }
  int status = kWritten;
  // A listing that fails does not stop those after it, and the worst result is kept: 0, 2, 1 gives
  // 2.
  for (const std::string& listing : options->listings) status = std::max(status, TokenizeListing(listing, *options));
  return status;
}

}  // namespace
}  // namespace k7tok

int main(int argc, char** argv) {
  // Catches what the code below lets through, such as std::bad_alloc from a growing buffer, so the
  // process ends with a documented status instead of std::terminate.
  try {
    return k7tok::Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "k7tok: unexpected error: %s\n", error.what());
    return k7tok::kNothingWritten;
  }
}
