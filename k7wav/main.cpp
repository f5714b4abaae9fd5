// k7wav: turns a K7 cassette image into the sound that a real MO5 or TO7-70 loads from its tape
// recorder, and a recording of a tape back into a K7 image. The direction comes from the file's
// contents: a RIFF header is a recording, anything else an image.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "k7wav/options.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "sound/modulator.h"
#include "sound/recording.h"
#include "sound/recording_image.h"
#include "sound/wav_writer.h"
#include "tape/fault_runs.h"
#include "tape/tape_blocks.h"
#include "tape/tape_walk.h"

#ifndef K7KIT_VERSION
// Has to be a string literal, since Run joins it to its neighbours at compile time.
#define K7KIT_VERSION "unknown"
#endif

namespace k7wav {
namespace {

constexpr const char* kHelp =
    "Usage: k7wav [OPTION]... FILE...\n"
    "Turns each Thomson MO5 or TO7-70 cassette image (.K7) into the sound that the machine loads from\n"
    "its tape recorder (STEM.wav), and each WAV recording of such a tape back into an image (STEM.K7),\n"
    "in the current directory. The contents tell which is which, not the name.\n"
    "\n"
    "  -o, --output=FILE        the output's name (one input only); - writes standard output\n"
    "  -f, --force              replace an existing K7 with the image of a recording\n"
    "  -m, --machine=MACHINE    read the input as an MO5 or TO7 tape (mo5, to7) instead of\n"
    "                           finding the machine from it\n"
    "      --rate=HZ            sample rate of the sound written, 8000 to 192000 (default 44100;\n"
    "                           a TO7 sound needs at least 22050)\n"
    "      --bits=BITS          sample size of the sound written, 8 or 16 (default 16)\n"
    "      --gap=MS             the gap before each data block of a listing saved as text, while\n"
    "                           the machine's motor stops, in milliseconds, 0 to 10000 (default 1000)\n"
    "      --channel=CHANNEL    the channel of a stereo recording that holds the tape (left,\n"
    "                           right) instead of the stronger one\n"
    "      --help               show this help and exit\n"
    "      --version            show the version and exit\n"
    "\n"
    "A FILE of - reads standard input (then -o names the output). Every block of an image goes\n"
    "into its sound as the image holds it, whatever its faults. A fault in an image or a recording\n"
    "goes to standard error as one line (faults with no sound file between them, one line per\n"
    "kind), and the output is still written.\n"
    "\n"
    "Exit status: 0 every block sound; 1 at least one fault; 2 a file could not be read or written,\n"
    "is neither a K7 image nor a WAV recording, or the command line is wrong.\n";

// The values are exit statuses and also rise with severity, which lets Run keep the highest one
// over several inputs.
enum Status : int { kSound = 0, kFaulty = 1, kFailed = 2 };

// Gives back kFailed so that a caller can report and leave in one return statement.
Status Refuse(const std::string& input, const std::string& why) {
  std::fprintf(stderr, "k7wav: %s: %s\n", input.c_str(), why.c_str());
  return kFailed;
}

std::string OpenFailure(int error) {
  // Zero means that opening failed without a system error. That reading depends on Convert
  // clearing errno just before it calls Open.
  if (error == EISDIR) return "is a folder, not a file";
  if (error == 0) return "is not a file or a pipe";
  return std::strerror(error);
}

// The input: a file, or standard input for "-".
class Input final : public tape::ByteSource {
 public:
  explicit Input(const std::string& name) : name_(name), standardInput_(name == "-") {}

  /// A pipe is read as a file is.
  bool Open() {
    if (!standardInput_) return file_.OpenStream(name_);
    file_.OpenStandardInput();
    return true;
  }
  std::ptrdiff_t Read(std::uint8_t* data, std::size_t size) override {
    const std::ptrdiff_t got = file_.Read(data, size);
    // Kept at once, because later calls may change errno before the message is made.
    if (got < 0) error_ = errno;
    return got;
  }
  // Standard input has an identity of its own to ask for, so an output that names the very file
  // redirected into the program can be recognised.
  std::optional<platform::FileIdentity> Identity() const {
    return standardInput_ ? platform::IdentityOfStandardInput() : platform::IdentityOf(name_);
  }
  std::string ReadFailure() const { return std::strerror(error_); }

 private:
  // A reference, so the string given to the constructor has to outlive the Input.
  const std::string& name_;
  bool standardInput_;
  platform::InputFile file_;
  int error_ = 0;
};

// The output: a file written under a temporary name and renamed once whole, or standard output.
class Output final : public sound::SampleSink {
 public:
  // standardOutput_ is declared before name_ and is therefore initialised first, while `name`
  // still holds its text. Swapping the two members would compare a string already moved from.
  explicit Output(std::string name) : standardOutput_(name == "-"), name_(std::move(name)) {}

  const std::string& Name() const { return name_; }
  bool IsStandardOutput() const { return standardOutput_; }

  bool Create() {
    if (!standardOutput_) return file_.Create();
    platform::SetStandardOutputBinary();
    std::setvbuf(stdout, nullptr, _IONBF, 0);  // the pieces come whole: one write each
    return true;
  }
  bool Write(const std::uint8_t* data, std::size_t size) override {
    // The first failure sticks: later writes are turned away and its errno is kept. CopyingSource
    // relies on this, as it ignores the result of Write and leaves the failure for Commit to
    // report.
    if (failed_) return false;
    failed_ = standardOutput_ ? std::fwrite(data, 1, size, stdout) != size : !file_.Write(data, size);
    if (failed_) error_ = errno;
    return !failed_;
  }
  bool Commit() {
    // After a failed write the output is never committed, so an incomplete file does not take the
    // final name.
    if (failed_) return false;
    const bool done = standardOutput_ ? std::fflush(stdout) == 0 : file_.CommitAs(name_);
    if (!done) error_ = errno;
    return done;
  }
  // Meaningful once Write or Commit has returned false. Create stores no error here, so its
  // callers read errno themselves.
  std::string Failure() const {
    return (standardOutput_ ? "cannot write to standard output: " : "cannot write " + name_ + ": ") +
           std::string(std::strerror(error_));
  }

 private:
  bool standardOutput_;
  std::string name_;
  platform::ReplacementFile file_;
  bool failed_ = false;
  int error_ = 0;
};

// Why `output` may not be written for `input`, or nothing when it may. `fromRecording`: an image
// made from a recording does not replace one that stands there unless asked to.
std::optional<std::string> OutputRefusal(const Options& options, const Input& input, const Output& output,
                                         bool fromRecording) {
  if (output.IsStandardOutput()) return std::nullopt;
  const std::string& name = output.Name();
  const std::optional<platform::FileIdentity> inputIdentity = input.Identity();
  // The test for an input identity comes first because two absent optionals compare equal, which
  // would make an input without identity look the same as an output without one.
  if (inputIdentity && platform::IdentityOf(name) == inputIdentity) {
    return name + " is the input itself: it is not written over";
  }
  // Naming the output with -o counts as asking, just as -f does. The sound made from an image
  // skips this check and replaces an earlier WAV.
  if (fromRecording && !options.output && !options.force && platform::SomethingStandsAt(name)) {
    return name + " exists: it is kept (-f replaces it, -o names another output)";
  }
  if (!platform::CanReplace(name)) return name + " cannot be replaced";
  return std::nullopt;
}

// Faults do not hold the output back: it is committed first, and they only turn the status from 0
// to 1.
Status Commit(const std::string& inputName, Output& output, bool faulty) {
  if (!output.Commit()) return Refuse(inputName, output.Failure());
  return faulty ? kFaulty : kSound;
}

// Tells the faults the walk finds in runs, as k7cat does: at their bytes in an image, at their
// times in a recording.
class FaultLines final : public tape::TapeListener {
 public:
  FaultLines(const std::string& input, const tape::FaultPlaces& places)
      : runs_(places, [&input](const std::string& line) {
          std::fprintf(stderr, "k7wav: %s: %s\n", input.c_str(), line.c_str());
        }) {}

  void FileBegins(const tape::TapeFile&) override {}
  void Payload(const tape::TapeFile&, std::span<const std::uint8_t>) override {}
  void FileEnds(const tape::TapeFile& file) override { runs_.FileEnds(file); }
  void FaultFound(const tape::Fault& fault) override { runs_.FaultFound(fault); }
  /// Tells the run still open once the walk is over.
  void Finish() { runs_.Finish(); }

 private:
  tape::FaultRuns runs_;
};

// The longest image whose sound can still fit in a WAV file: the MO5's, 150 bytes a second, is the
// shortest sound of a byte. A longer input is refused before it is read whole.
std::size_t LongestImage(const sound::SampleFormat& format) {
  const std::uint64_t bytesPerSecond = std::uint64_t{format.sampleRate} * (format.bitsPerSample / 8);
  // At 44100 Hz and 16 bits a second takes 88200 bytes, so 4294967295 bytes hold 48695 whole
  // seconds, and at 150 bytes a second the limit is 7304250 bytes.
  return static_cast<std::size_t>(std::numeric_limits<std::uint32_t>::max() / bytesPerSecond * 150);
}

constexpr const char* kTooLong = "is too long: its sound would not fit in a WAV file";

Status ImageToSound(const Options& options, const std::string& name, Input& input, tape::ByteSource& whole) {
  // An image is small: read whole, it is looked at twice, to find its family and to walk it.
  const std::size_t longest = LongestImage(options.format);
  std::vector<std::uint8_t> image;
  for (std::ptrdiff_t got = 1; got > 0;) {
    const std::size_t before = image.size();
    image.resize(before + 65536);
    got = whole.Read(image.data() + before, 65536);
    image.resize(before + static_cast<std::size_t>(std::max<std::ptrdiff_t>(got, 0)));
    if (got < 0) return Refuse(name, input.ReadFailure());
    if (image.size() > longest) return Refuse(name, kTooLong);
  }

  tape::MemorySource probe(image);
  tape::ImageRefusal refusal{};
  const std::optional<tape::ImageStart> start = tape::DetectImageStart(probe, options.machine, refusal);
  if (!start) {
    if (refusal == tape::ImageRefusal::kEmpty) return Refuse(name, "the file is empty");
    const char* image = !options.machine ? "an MO5 or TO7" : *options.machine == tape::Family::kMo5 ? "an MO5" : "a TO7";
    return Refuse(name, std::string("is neither a WAV recording nor ") + image + " cassette image");
  }
  const sound::Modulation& modulation = sound::ModulationOf(start->family);
  if (options.format.sampleRate < modulation.lowestSampleRate) {
    return Refuse(name, "a " + std::string(tape::LayoutOf(start->family).name) + " sound needs a rate of at least " +
                            std::to_string(modulation.lowestSampleRate) + " Hz, not " +
                            std::to_string(options.format.sampleRate) + " (--rate)");
  }

  Output output(options.output.value_or(OutputName(name, ".wav")));
  if (const auto refusal = OutputRefusal(options, input, output, false)) return Refuse(name, *refusal);

  // The sound keeps every block as the image holds it; the walk only tells the faults.
  sound::TapeSound sound(start->family, options.format, options.gapMilliseconds);
  const tape::TapeBlocks blocks = tape::BlocksOf(image, *start);
  sound.AddUnframed(blocks.unframedFirst);
  for (const tape::TapeBlock& block : blocks.blocks) {
    sound.AddBlock(block.afterSync, block.cut);
    sound.AddUnframed(block.unframed);
  }
  if (sound.Empty()) return Refuse(name, "holds no block that can be played");
  const tape::FaultPlaces bytePlaces;
  FaultLines faults(name, bytePlaces);
  tape::MemorySource source(image);
  const tape::WalkResult walked = tape::WalkTape(source, *start, faults);
  faults.Finish();

  if (!output.Create()) return Refuse(name, "cannot create a file in the current directory: " + std::string(std::strerror(errno)));
  switch (sound::WriteWav(sound, output)) {
    case sound::WavWriteStatus::kTooLong: return Refuse(name, kTooLong);
    case sound::WavWriteStatus::kWriteFailed: return Refuse(name, output.Failure());
    case sound::WavWriteStatus::kWritten: break;
  }
  return Commit(name, output, walked.faults > 0);
}

// The recording's image as the walk reads it, each byte written to the output on the way.
class CopyingSource final : public tape::ByteSource {
 public:
  CopyingSource(tape::ByteSource& source, Output& output) : source_(source), output_(output) {}
  // Copies just the bytes that were read, so the output holds what the walk has consumed, in that
  // order, and is complete only if the walk goes on to the end.
  std::ptrdiff_t Read(std::uint8_t* data, std::size_t size) override {
    const std::ptrdiff_t got = source_.Read(data, size);
    if (got > 0) output_.Write(data, static_cast<std::size_t>(got));
    return got;
  }

 private:
  tape::ByteSource& source_;
  Output& output_;
};

Status RecordingToImage(const Options& options, const std::string& name, Input& input, tape::ByteSource& whole) {
  Output output(options.output.value_or(OutputName(name, ".K7")));
  if (const auto refusal = OutputRefusal(options, input, output, true)) return Refuse(name, *refusal);

  sound::RecordingRefusal refusal{};
  std::string why;
  const std::unique_ptr<sound::Recording> recording =
      sound::OpenRecording(whole, {.family = options.machine, .channel = options.channel}, refusal, why);
  if (!recording) return Refuse(name, refusal == sound::RecordingRefusal::kReadError ? input.ReadFailure() : why);
  sound::RecordingImage blocks(*recording);
  if (!blocks.FindFirstBlock()) {
    if (recording->ReadFailed()) return Refuse(name, "cannot be read: " + input.ReadFailure());
    return Refuse(name, sound::NoBlockText(options.machine));
  }

  if (!output.Create()) return Refuse(name, "cannot create a file in the current directory: " + std::string(std::strerror(errno)));
  CopyingSource copying(blocks, output);
  FaultLines faults(name, blocks);
  const tape::WalkResult walked = tape::WalkTape(copying, tape::ImageStart{*recording->Family()}, faults);
  faults.Finish();
  if (walked.readError) return Refuse(name, "cannot be read to its end: " + input.ReadFailure());
  return Commit(name, output, walked.faults > 0);
}

Status Convert(const Options& options, const std::string& name) {
  Input input(name);
  errno = 0;
  if (!input.Open()) return Refuse(name, OpenFailure(errno));
  std::uint8_t head[sound::kWavSignatureLength];
  std::size_t got = 0;
  // A pipe may deliver less than was asked for, so reading repeats until the head is full or the
  // input ends. The size is tested first, which avoids a read of zero bytes that would look like
  // the end.
  for (std::ptrdiff_t n; got < sizeof head && (n = input.Read(head + got, sizeof head - got)) != 0;) {
    if (n < 0) return Refuse(name, input.ReadFailure());
    got += static_cast<std::size_t>(n);
  }
  // Puts the bytes already taken back in front of the rest, since a pipe cannot be rewound. It
  // works on `head` and `input`, both of which live until this function returns.
  tape::HeadThenRest whole(std::span(head, got), input);
  if (sound::LooksLikeWav(std::span(head, got))) return RecordingToImage(options, name, input, whole);
  return ImageToSound(options, name, input, whole);
}

int Run(int argc, char** argv) {
  const std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
  std::string error;
  const std::optional<Options> options = ParseOptions(arguments, error);
  if (!options) {
    std::fprintf(stderr, "k7wav: %s\nTry 'k7wav --help' for more information.\n", error.c_str());
    return kFailed;
  }
  if (options->help || options->version) {
    const std::string text = options->help ? kHelp : "k7wav (k7kit) " K7KIT_VERSION "\n";
    // Buffered text may fail only when it is flushed, so both results are checked before success
    // is reported.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
      std::fprintf(stderr, "k7wav: cannot write to standard output: %s\n", std::strerror(errno));
      return kFailed;
    }
    return kSound;
  }
  int status = kSound;
  // A failed input does not stop the ones after it. Statuses 1, 2 and 0 in turn give 2.
  for (const std::string& input : options->inputs) status = std::max(status, static_cast<int>(Convert(*options, input)));
  return status;
}

}  // namespace
}  // namespace k7wav

int main(int argc, char** argv) {
  try {
    return k7wav::Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "k7wav: unexpected error: %s\n", error.what());
    return k7wav::kFailed;
  }
}
