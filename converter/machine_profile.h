#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "converter/byte_buffer.h"
#include "converter/byte_sink.h"
#include "converter/prepared_text.h"
#include "tape/image_names.h"

/// The Thomson machine a converter is built for.
enum class TargetMachine { TO7, MO5 };

using tape::CassetteName;

/// Writes the header, data and end blocks of an image to `file`; a failed write throws.
using BlockWriter = void (*)(ByteSink& file, const CassetteName& cassetteName,
                             PreparedText& preparedText);

/// Everything in which the two converters differ. Each program holds exactly one, fixed when it is built.
struct MachineProfile {
  TargetMachine target;
  std::string_view outputSuffix;  // appended to the stem to name the image
  std::string_view usageLine1;    // the usage box: how the program is called
  std::string_view usageLine2;    // the usage box: the image it gives
  bool guardCoversDelete;         // the write guard begins before the older image is checked
  BlockWriter blockWriter;
};

extern const MachineProfile kTo7Profile;
extern const MachineProfile kMo5Profile;

/// The title of every box the converters show.
inline constexpr std::string_view kBoxTitle = "Aide :";
