// k7cat: reads K7 cassette images back, checks every block as the machine does, and gives the
// listings out as text, a table of the files, or the files themselves.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "disk/disk_image.h"
#include "k7cat/disk_reading.h"
#include "k7cat/exit_status.h"
#include "k7cat/image_file.h"
#include "k7cat/image_output.h"
#include "k7cat/list_table.h"
#include "k7cat/options.h"
#include "k7cat/output_buffer.h"
#include "k7cat/program_listing.h"
#include "sound/recording_image.h"
#include "tape/fault_runs.h"
#include "tape/tape_walk.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/operand_files.h"

#ifndef K7KIT_VERSION
#define K7KIT_VERSION "unknown"
#endif

namespace k7cat {
namespace {

using tape::ByteSource;
using tape::DetectImageStart;
using tape::ImageRefusal;
using tape::ImageStart;
using tape::WalkResult;
using tape::WalkTape;

constexpr const char* kHelp =
    "Usage: k7cat [OPTION]... [IMAGE]...\n"
    "Reads Thomson MO5 and TO7-70 cassette images (.K7) and floppy images (.fd, .sap), checks\n"
    "every block as the machine does, and writes each BASIC program they hold to standard output,\n"
    "as the machine's LIST shows it:\n"
    "saved as text or tokenized, protected or not, in BASIC 1.0 or 128, accented letters in UTF-8.\n"
    "With no IMAGE, or when IMAGE is -, reads standard input.\n"
    "\n"
    "  -l, --list               one line per file instead of the text: name, machine, file type,\n"
    "                           mode, data blocks, payload bytes, and sound or its faults; for\n"
    "                           machine code, where its records load and its exec address\n"
    "  -m, --machine=MACHINE    read the images as MO5 or TO7 tapes (mo5, to7) instead of\n"
    "                           finding the machine from the image; on a disk, list its\n"
    "                           tokenized programs in that machine's BASIC\n"
    "      --basic=BASIC        list TO7 programs in BASIC 1.0 or 128 (1, 128) instead of\n"
    "                           finding it from the codes each program uses\n"
    "      --tracks=TRACKS      read a SAP archive of 80 tracks as a disk of 40 or 80 tracks\n"
    "                           instead of finding it from its blank tracks\n"
    "      --raw                the payload bytes of every file, in any mode, exactly as they are\n"
    "  -x, --extract            write each file to a file of its own, named as on the tape\n"
    "                           (EVA.BAS), instead of to standard output: a BASIC program as its\n"
    "                           listing, machine code and data as their payload bytes\n"
    "  -C, --directory=DIR      extract into DIR instead of the current directory\n"
    "  -f, --force              let an extracted file replace a file of the same name\n"
    "      --help               show this help and exit\n"
    "      --version            show the version and exit\n"
    "\n"
    "Each fault goes to standard error as one line: the image, the byte offset, the block (the\n"
    "header is block 0) and what was found against what was expected; inside a tokenized\n"
    "program, the block where the line starts and the line's number.\n"
    "\n"
    "A WAV recording of a tape (PCM of 8 to 32 bits or 32-bit float, mono or stereo, 8000 to\n"
    "192000 Hz) is read the same way, its contents telling it from an image; its fault lines give\n"
    "the time of the block in the sound in place of the byte offset:\n"
    "  k7cat -l old_tape.wav\n"
    "\n"
    "Faults that come one after another, with no sound file between them, are told in one line\n"
    "for each kind of fault: where the first and the last lie, and how many there are.\n"
    "\n"
    "A disk image is read face by face, each file in directory order as a tape's; --list heads\n"
    "each face with its tracks, name, files and free space, and a fault of the disk's allocation\n"
    "table, chains, directory or SAP records names the face and the file:\n"
    "  k7cat -l game.fd\n"
    "\n"
    "Exit status: 0 every block sound; 1 at least one fault; 2 an image could not be read at all,\n"
    "a file could not be extracted or was kept (-f replaces it), or the command line is wrong.\n";

// How the walk of an image or a recording ended, once its faults are told.
Status Outcome(const WalkResult& result, ImageOutput& output) {
  if (output.ExtractionFailed()) return kUnreadable;
  return result.faults + output.ProgramFaults() == 0 ? kSound : kFaulty;
}

// A recording, read from `sound` (the whole of `file`) through the image of the blocks its sound holds.
Status ReadRecording(const Options& options, const std::string& image, const ImageFile& file, ByteSource& sound,
                     RunOutput& run) {
  sound::RecordingRefusal refusal{};
  std::string why;
  const std::unique_ptr<sound::Recording> recording =
      sound::OpenRecording(sound, {.family = options.machine, .channel = std::nullopt}, refusal, why);
  if (!recording) {
    return Refuse(image, refusal == sound::RecordingRefusal::kReadError ? file.ErrorText() : why);
  }
  sound::RecordingImage blocks(*recording);
  if (!blocks.FindFirstBlock()) {
    if (recording->ReadFailed()) return Refuse(image, "cannot be read: " + file.ErrorText());
    return Refuse(image, sound::NoBlockText(options.machine));
  }
  // A block of a recording is found by the time of its sound.
  ImageOutput output(options, image, *recording->Family(), run.out, run.program, blocks, run.extraction, file);
  const WalkResult result = WalkTape(blocks, ImageStart{*recording->Family()}, output);
  output.Finish();
  if (result.readError) {
    run.out.Flush();
    return Refuse(image, "cannot be read to its end: " + file.ErrorText());
  }
  return Outcome(result, output);
}

// True when the image may be a disk's, which its whole bytes tell: one that starts as a SAP archive
// or is named as a disk image, or whose size is unknown (a pipe) or a .fd's.
bool MayBeDisk(const std::string& image, std::span<const std::uint8_t> head, std::uint64_t size) {
  return disk::HasSapHeader(head) || disk::IsSapName(image) || disk::IsFdName(image) || size == 0 ||
         disk::FdLayout(size).has_value();
}

Status ReadTape(const Options& options, const std::string& image, ImageFile& file, tape::ImageReader& reader,
                RunOutput& run);

// Reads up to `limit` bytes of `source` into `bytes`; false when a read fails.
bool ReadUpTo(ByteSource& source, std::size_t limit, std::vector<std::uint8_t>& bytes) {
  constexpr std::size_t kPiece = 64 * 1024;
  while (bytes.size() < limit) {
    const std::size_t at = bytes.size();
    bytes.resize(std::min(limit, at + kPiece));
    const std::ptrdiff_t got = source.Read(bytes.data() + at, bytes.size() - at);
    bytes.resize(at + static_cast<std::size_t>(std::max<std::ptrdiff_t>(got, 0)));
    if (got < 0) return false;
    if (got == 0) break;
  }
  return true;
}

Status ReadImage(const Options& options, const std::string& image, RunOutput& run) {
  ImageFile file;
  errno = 0;
  if (!file.Open(image)) return Refuse(image, platform::ReadFailure(errno, "an image"));
  tape::ImageReader reader(file);  // one window for the search and the walk
  const std::span<const std::uint8_t> head(reader.Data(), reader.Ensure(disk::kSapHeaderLength));
  const bool wav = sound::LooksLikeWav(head.first(std::min(head.size(), sound::kWavSignatureLength)));
  if (wav) {
    // The rest is read on after the window, which a file read in place has not read.
    if (reader.ReadsInPlace() && !file.SeekTo(reader.Offset() + reader.Available())) {
      return Refuse(image, file.ErrorText());
    }
    tape::HeadThenRest whole(std::span(reader.Data(), reader.Available()), file);
    return ReadRecording(options, image, file, whole, run);
  }
  if (MayBeDisk(image, head, file.SizeHint())) {
    // A file whose size is known stands whole in the window, read or in place, when it is as small
    // as a disk image.
    const std::uint64_t size = file.SizeHint();
    if (size > 0 && reader.Available() >= size) {
      const std::span<const std::uint8_t> bytes(reader.Data(), static_cast<std::size_t>(size));
      if (const std::optional<disk::Container> container = disk::TellDiskImage(image, bytes)) {
        const Status status = ReadDisk(options, image, *container, bytes, file, run);
        // Bytes in place read as zeros once the file is cut under them.
        if (file.Failed()) return Refuse(image, "cannot be read to its end: " + file.ErrorText());
        return status;
      }
      return ReadTape(options, image, file, reader, run);
    }
    // Else as much as the largest disk image, and a byte more to tell a larger file.
    if (reader.ReadsInPlace() && !file.SeekTo(reader.Offset() + reader.Available())) {
      return Refuse(image, file.ErrorText());
    }
    tape::HeadThenRest whole(std::span(reader.Data(), reader.Available()), file);
    std::vector<std::uint8_t> bytes;
    if (!ReadUpTo(whole, disk::kLargestImage + 1, bytes)) return Refuse(image, file.ErrorText());
    if (const std::optional<disk::Container> container = disk::TellDiskImage(image, bytes)) {
      if (bytes.size() > disk::kLargestImage) {
        return Refuse(image, "is larger than any disk image (" + std::to_string(disk::kLargestImage) + " bytes)");
      }
      return ReadDisk(options, image, *container, bytes, file, run);
    }
    // A tape after all: read from the bytes taken, then on.
    tape::HeadThenRest tape(bytes, file);
    tape::ImageReader tapeReader(tape);
    return ReadTape(options, image, file, tapeReader, run);
  }
  return ReadTape(options, image, file, reader, run);
}

Status ReadTape(const Options& options, const std::string& image, ImageFile& file, tape::ImageReader& reader,
                RunOutput& run) {
  ImageRefusal refusal{};
  const std::optional<ImageStart> start = DetectImageStart(reader, options.machine, refusal);
  if (!start) {
    switch (refusal) {
      case ImageRefusal::kEmpty: return Refuse(image, "the image is empty");
      case ImageRefusal::kReadError: return Refuse(image, file.ErrorText());
      case ImageRefusal::kNoSyncPattern: break;
    }
    if (options.machine == tape::Family::kTo7) return Refuse(image, "does not look like a TO7 cassette image");
    if (options.machine == tape::Family::kMo5) return Refuse(image, "does not look like an MO5 cassette image");
    return Refuse(image, "does not look like an MO5 or TO7 cassette image");
  }

  if (options.basic && start->family != tape::Family::kTo7) {
    return Refuse(image, "--basic is for TO7 images, and this is an MO5 image");
  }

  static const tape::FaultPlaces kImagePlaces;  // faults at their bytes
  ImageOutput output(options, image, start->family, run.out, run.program, kImagePlaces, run.extraction, file);
  const WalkResult result = WalkTape(reader, *start, output);
  output.Finish();
  if (result.readError) {
    run.out.Flush();
    if (!file.Failed()) {
      // The search for the start went past what the window keeps, and a stream cannot start again.
      return Refuse(image, "its first block lies too far into a stream that cannot be read again: read it from a file");
    }
    return Refuse(image, "cannot be read to its end: " + file.ErrorText());
  }
  return Outcome(result, output);
}

int Run(int argc, char** argv) {
  const std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
  std::string error;
  std::optional<Options> options = ParseOptions(arguments, error);
  if (options && options->images.empty() && !options->help && !options->version) {
    // As cat does, but a user who named nothing at a terminal has forgotten the image.
    if (platform::StandardInputIsTerminal()) {
      options.reset();
      error = "no image named";
    } else {
      options->images.emplace_back(platform::kStandardStream);
    }
  }
  if (!options) {
    std::fprintf(stderr, "k7cat: %s\nTry 'k7cat --help' for more information.\n", error.c_str());
    return kUnreadable;
  }
  if (options->help || options->version) {
    StandardOutput out;  // a failed write says why and ends with status 2
    out.Write(options->help ? std::string_view(kHelp) : std::string_view("k7cat (k7kit) " K7KIT_VERSION "\n"));
    out.Flush();
    return kSound;
  }

  // The list is the program's own text, so the system's line end suits it; a listing's bytes are not.
  if (options->output != Output::kList) platform::SetStandardOutputBinary();
  StandardOutput out;
  ProgramListing program(ListingLineEnd(options->output));  // one for every image: its buffers are kept
  ExtractionPlace extraction;
  std::vector<std::uint8_t> diskSectors;
  RunOutput run{.out = out, .program = program, .extraction = extraction, .diskSectors = diskSectors};
  if (options->output == Output::kList) out.Write(kListHeading);
  int status = kSound;
  for (const std::string& image : options->images) {
    if (options->output == Output::kList && options->images.size() > 1) out.Write(image + ":\n");
    status = std::max(status, static_cast<int>(ReadImage(*options, image, run)));
  }
  out.Flush();
  return status;
}

}  // namespace
}  // namespace k7cat

int main(int argc, char** argv) {
  try {
    return k7cat::Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "k7cat: unexpected error: %s\n", error.what());
    return k7cat::kUnreadable;
  }
}
