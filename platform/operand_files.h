#pragma once

// The files that a program's command line names, '-' standing for standard input or output: each
// read whole, or written whole.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace platform {

/// The name that stands for standard input as a file read, and for standard output as a file written.
inline constexpr std::string_view kStandardStream = "-";

/// The whole of the file or pipe at `name`, or of standard input for kStandardStream; nothing when
/// it cannot be read, and then errno tells why as InputFile::OpenStream says.
std::optional<Bytes> ReadWholeOperand(const std::string& name);

/// Why a file could not be read, from the errno that ReadWholeOperand left: `what` names what a
/// folder is not ("a listing").
std::string ReadFailure(int error, std::string_view what);

/// One file to write: its name (kStandardStream: standard output) and its bytes.
struct OutputFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

/// What kept a file from being written: its name ("standard output") and why, as a user reads it.
struct WriteFailure {
  std::string name;
  std::string why;
};

/// Why the older file at a name must stay although it can be replaced; nothing when it may go.
using KeepRule = std::function<std::optional<std::string>(const std::string& name)>;

/// Writes every file, each replaced only once whole (ReplacementFile); none when an older one
/// cannot be replaced or `keep` keeps it. The first failure, or nothing when all are written.
std::optional<WriteFailure> WriteOutputFiles(std::span<const OutputFile> files, const KeepRule& keep = {});

}  // namespace platform
