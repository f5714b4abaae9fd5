#pragma once

#include <string>

#include "converter/byte_buffer.h"
#include "converter/machine_profile.h"
#include "converter/prepared_text.h"

enum class ConversionOutcome { kImageWritten, kLockedFileBoxShown };

/// Converts the listing at ToBin::InputPath into an image in the current directory. Returns after
/// writing it, or after the write guard has shown the locked-file box; a failure before the guard
/// begins throws RunTimeError.
ConversionOutcome ConvertListing(const MachineProfile& profile);

/// The names an image takes from the trimmed input path.
struct ImageNames {
  std::string stem;        // file name without its last extension, upper-cased
  std::string outputName;  // stem + outputSuffix, in the current directory
  CassetteName cassetteName;
};

/// Derives the stem, the output name and the cassette name from the trimmed input path.
ImageNames DeriveImageNames(const std::string& trimmedPath, const MachineProfile& profile);

/// The first 8 characters of `stem` in the system's ANSI code page ('?' for what it lacks), cut or
/// space-filled to 8 bytes.
CassetteName MakeCassetteName(const std::string& stem);
