#pragma once

#include <string>

#include "converter/byte_buffer.h"
#include "converter/machine_profile.h"
#include "converter/prepared_text.h"
#include "tape/image_names.h"

enum class ConversionOutcome { kImageWritten, kLockedFileBoxShown };

/// Converts the listing at ToBin::InputPath into an image in the current directory. Returns after
/// writing it, or after the write guard has shown the locked-file box; a failure before the guard
/// begins throws RunTimeError.
ConversionOutcome ConvertListing(const MachineProfile& profile);

using tape::ImageNames;

/// Derives the stem, the output name and the cassette name from the trimmed input path, in its
/// long form.
ImageNames DeriveImageNames(const std::string& trimmedPath, const MachineProfile& profile);
