// k7disk: puts programs and machine code on a Thomson floppy image (.fd, .sap) exactly as the BASIC
// DOS saves them, so that RUN"NAME" and LOADM"NAME",,R load them, and makes a disk that boots and
// runs a program by itself.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "k7disk/disk_job.h"
#include "k7disk/options.h"
#include "platform/console.h"
#include "platform/operand_files.h"

#ifndef K7KIT_VERSION
#define K7KIT_VERSION "unknown"
#endif

namespace k7disk {
namespace {

constexpr const char* kHelp =
    "Usage: k7disk [OPTION]... DISK [FILE]...\n"
    "  or:  k7disk -d [OPTION]... DISK NAME...\n"
    "  or:  k7disk -n [--tracks=40|80] [--faces=1|2] [-f] DISK [FILE]...\n"
    "  or:  k7disk -o IMAGE [OPTION]... DISK [FILE]...\n"
    "Puts the files of each FILE on DISK, a Thomson floppy image (.fd or .sap), exactly as the MO5's\n"
    "and TO7-70's BASIC DOS saves them, so that RUN\"NAME\" and LOADM\"NAME\",,R load them. A DISK\n"
    "that does not exist starts as a blank disk of 40 tracks and one face. DISK is written whole\n"
    "under a temporary name and renamed: a refusal leaves it as it was, and puts none of the FILEs.\n"
    "\n"
    "  -d, --delete             delete the files NAME (NAME.EXT, in which * and ? match; quote\n"
    "                           them: '*.BAS')\n"
    "  -n, --new                make DISK a blank disk first; an existing DISK is kept unless -f\n"
    "  -f, --force              let -n replace an existing disk image (and nothing else)\n"
    "  -o, --output=IMAGE       write the result to IMAGE (.fd or .sap), DISK left as it is; with\n"
    "                           nothing to change, a copy of DISK sector for sector\n"
    "      --face=FACE          the face of a two-face disk to work on (0 or 1; 0)\n"
    "      --tracks=TRACKS      the tracks of a new disk (40 or 80; 40), or of the disk that a\n"
    "                           SAP archive of 80 tracks holds\n"
    "      --faces=FACES        the faces of a new disk (1 or 2; 1; two need 80 tracks and a .fd)\n"
    "      --name=NAME[.EXT]    the name on the disk of the one file that one FILE gives\n"
    "      --system=DOSDISK     make DISK bootable: the DOS of the disk DOSDISK copied onto it\n"
    "      --autorun=NAME[.EXT] write AUTO.BAT, which the DOS runs when it boots: RUN\"NAME\" for\n"
    "                           a BASIC program, LOADM\"NAME\",,R for machine code\n"
    "      --help               show this help and exit\n"
    "      --version            show the version and exit\n"
    "\n"
    "What a FILE holds is told from its contents: a BASIC program saved tokenized or protected\n"
    "(as k7cat --raw writes it), machine code in the machines' form (as k7cat -x writes it), a K7\n"
    "image (each of its files, named as on the tape), or text. Text named .DAT or .ASM is put as\n"
    "data or assembler source; any other is a BASIC listing, saved as text for the DOS to tokenize\n"
    "on either machine. S-records and Intel HEX go through k7bin first:\n"
    "  k7bin -m mo5 -o - code.s19 | k7disk game.fd -\n"
    "A FILE of '-' is read from standard input (--name names it, unless it holds a K7 image).\n"
    "Without --name, a file is named after FILE: the first 8 characters of its name, upper-cased,\n"
    "with BAS for a program and BIN for machine code unless it has an extension of its own.\n"
    "\n"
    "Exit status: 0 written; 1 written, with a warning (a copy of a disk with faults, an AUTO.BAT\n"
    "that no DOS boots, a character of a listing that the machine lacks); 2 nothing written (a\n"
    "refused FILE, a disk too full, a disk with faults in its bookkeeping, an unreadable or\n"
    "unwritable file, or a wrong command line).\n";

enum Status : int { kWritten = 0, kWrittenWithWarnings = 1, kNothingWritten = 2 };

void Tell(const std::string& subject, const std::string& what) {
  std::fprintf(stderr, "k7disk: %s: %s\n", subject.c_str(), what.c_str());
}

int Run(int argc, char** argv) {
  const std::vector<std::string> arguments = platform::ProgramArgumentsAsTyped(argc, argv);
  std::string error;
  const std::optional<Options> options = ParseOptions(arguments, error);
  if (!options) {
    std::fprintf(stderr, "k7disk: %s\nTry 'k7disk --help' for more information.\n", error.c_str());
    return kNothingWritten;
  }
  if (options->help || options->version) {
    const std::string text = options->help ? kHelp : "k7disk (k7kit) " K7KIT_VERSION "\n";
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
      Tell("standard output", std::strerror(errno));
      return kNothingWritten;
    }
    return kWritten;
  }
  const Job job = PlanJob(*options);
  bool warned = false;
  for (const Message& message : job.messages) {
    Tell(message.subject, message.what);
    warned = warned || !message.refuses;
  }
  if (!job.output) return kNothingWritten;
  if (const std::optional<platform::WriteFailure> failure = platform::WriteOutputFiles(std::span(&*job.output, 1))) {
    Tell(failure->name, failure->why);
    return kNothingWritten;
  }
  return warned ? kWrittenWithWarnings : kWritten;
}

}  // namespace
}  // namespace k7disk

int main(int argc, char** argv) {
  try {
    return k7disk::Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "k7disk: unexpected error: %s\n", error.what());
    return k7disk::kNothingWritten;
  }
}
