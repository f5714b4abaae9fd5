#include "platform/operand_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/console.h"

namespace platform {
namespace {

bool WriteStandardOutput(const std::vector<std::uint8_t>& bytes) {
  SetStandardOutputBinary();
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0;
}

// Why an older file at `name` must stay; nothing when it may be replaced.
std::optional<std::string> WhyKept(const std::string& name, const KeepRule& keep) {
  if (!CanReplace(name)) return "an older file of that name cannot be replaced";
  if (keep) return keep(name);
  return std::nullopt;
}

// The folder that holds `name`, where its temporary file must sit for the rename to stay on one
// filesystem; empty for the current directory. The trailing "." keeps the root ("/x") and, on
// Windows, a drive's current folder ("C:x") once a separator is added after it.
std::string FolderOf(const std::string& name) {
#ifdef _WIN32
  const std::size_t separator = name.find_last_of("/\\:");
#else
  const std::size_t separator = name.rfind('/');
#endif
  if (separator == std::string::npos) return {};
  return name.substr(0, separator + 1) + '.';
}

}  // namespace

std::optional<Bytes> ReadWholeOperand(const std::string& name) {
  InputFile file;
  errno = 0;
  if (name == kStandardStream) {
    file.OpenStandardInput();
  } else if (!file.OpenStream(name)) {
    return std::nullopt;
  }
  return ReadToEnd(file);
}

std::string ReadFailure(int error, std::string_view what) {
  if (error == EISDIR) return "is a folder, not " + std::string(what);
  if (error == 0) return "is not a file or a pipe";
  return std::strerror(error);
}

std::optional<WriteFailure> WriteOutputFiles(std::span<const OutputFile> files, const KeepRule& keep) {
  // Every older file is looked at before any is written, so that a refusal writes none.
  for (const OutputFile& file : files) {
    if (file.name == kStandardStream) continue;
    if (std::optional<std::string> why = WhyKept(file.name, keep)) return WriteFailure{file.name, std::move(*why)};
  }
  for (const OutputFile& file : files) {
    errno = 0;
    if (file.name == kStandardStream) {
      if (!WriteStandardOutput(file.bytes)) return WriteFailure{"standard output", std::strerror(errno)};
      continue;
    }
    ReplacementFile replacement;
    if (!replacement.Create(FolderOf(file.name)) || !replacement.Write(file.bytes.data(), file.bytes.size()) ||
        !replacement.CommitAs(file.name)) {
      return WriteFailure{file.name,
                          std::string("cannot be written: ") + (errno != 0 ? std::strerror(errno) : "failed")};
    }
  }
  return std::nullopt;
}

}  // namespace platform
