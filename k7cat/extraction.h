#pragma once

// Files taken off a tape (-x): each under the tape's name made safe for any system, the same on
// Linux and Windows, written under a temporary name and renamed once whole.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>

#include "k7cat/output_buffer.h"
#include "platform/file_system.h"

namespace k7cat {

/// A header's name and extension fields (8 and 3 bytes, space-filled) as a file name: each trimmed,
/// "NAME.EXT", "NAME" for a blank extension, "NONAME" for a name of spaces. Control bytes, the
/// characters that Windows refuses in names (/ \ : * ? " < > |) and trailing dots become '_', and a
/// name Windows reserves for a device (CON, PRN, AUX, NUL, COM1-9, LPT1-9, before any dot) takes a
/// '_' after it: "CON_.BAS", "PRN_.X.BAS". Other bytes are read in Windows-1252, as the list shows them.
struct SafeName {
  std::string stem;       // in Windows-1252, as the tape holds it
  std::string extension;  // without its dot; empty for none
};
SafeName SafeFileName(std::span<const std::uint8_t> nameField, std::span<const std::uint8_t> extensionField);

/// The names of the files one run extracts: a name met again, compared without case as Windows
/// compares them, takes "-2", "-3"... before its extension.
class ExtractionNames {
 public:
  /// The name for the next file of the run, in UTF-8.
  std::string Next(const SafeName& name);

 private:
  std::unordered_set<std::string> used_;  // in UTF-8 capitals
};

/// The file being extracted: its bytes gathered in the buffer, written out under a temporary name in
/// the folder and renamed over its name once whole.
class ExtractedFile final : public OutputBuffer {
 public:
  /// Starts the file at `path`, with its temporary name in `folder` (empty: the current directory);
  /// false when it cannot be created (Failure() says why).
  bool Create(const std::string& path, const std::string& folder);
  /// Writes the rest and renames the file over its name; false when any write or the rename failed,
  /// and nothing is left of it.
  bool Commit();
  /// "cannot write PATH: why".
  std::string Failure() const;

 private:
  void WriteThrough(const void* data, std::size_t size) override;

  std::optional<platform::ReplacementFile> file_;
  std::string path_;
  bool failed_ = false;
  int error_ = 0;
};

}  // namespace k7cat
