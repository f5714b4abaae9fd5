#pragma once

// How an image is named after its listing: the file in the current directory, and the 8 bytes that
// name the program in its header block. Every program that writes images names them so.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "tape/k7_layout.h"

namespace tape {

/// The 8 bytes that name the program in a header block.
using CassetteName = std::array<std::uint8_t, kNameLength>;

/// The names an image takes from its listing.
struct ImageNames {
  std::string stem;        // file name without its last extension, upper-cased
  std::string outputName;  // stem + the machine's suffix, in the current directory
  CassetteName cassetteName;
};

/// The names of the image of the listing at `path` for a machine whose images end in
/// `outputSuffix` ("_MO5.K7").
ImageNames ImageNamesOf(std::string_view path, std::string_view outputSuffix);

/// The name on the tape of an image written from the file `input` to `output` (empty when the
/// image is named after its input): the input's, or the output's when the input is standard input
/// ("-"); all spaces when both are standard streams.
CassetteName CassetteNameOf(std::string_view input, std::string_view output);

/// The text after the last separator ('\' or '/') of `path`, trimmed; a text without any separator
/// comes back whole and untrimmed.
std::string_view FileNamePart(std::string_view path);

/// `name` without its last extension; a separator met before any dot leaves `name` whole.
std::string StripExtension(const std::string& name);

/// The first 8 characters of `stem` in the system's ANSI code page ('?' for what it lacks), cut or
/// space-filled to 8 bytes.
CassetteName MakeCassetteName(const std::string& stem);

}  // namespace tape
