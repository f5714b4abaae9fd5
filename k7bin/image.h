#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "k7bin/machine.h"
#include "tape/image_names.h"
#include "tape/k7_layout.h"

namespace k7bin {

/// The 3 bytes of a file's extension in its header block.
using Extension = std::array<std::uint8_t, tape::kExtensionLength>;
/// The extension that machine code takes unless told otherwise.
inline constexpr Extension kCodeExtension = {'B', 'I', 'N'};

/// The whole image of one machine-code file for `machine`, as SAVEM writes it: a header block
/// (name, extension, type 02, mode 00, 00, and on the TO7 six more 00), data blocks of the
/// payload, an end block.
std::vector<std::uint8_t> CodeImage(const Machine& machine, const tape::CassetteName& name, const Extension& extension,
                                    std::span<const std::uint8_t> payload);

/// True when the image `bytes` holds one machine-code file and nothing else, read whole without a
/// fault: an image that k7bin wrote, which a new one may replace.
bool HoldsOneCodeFile(std::span<const std::uint8_t> bytes);

}  // namespace k7bin
