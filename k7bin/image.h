#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "k7bin/machine.h"
#include "tape/file_writer.h"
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

/// The image of one file in `layout`: the machines' ImageWriter.
template <const tape::Layout& layout>
std::vector<std::uint8_t> FileImage(const tape::FileHeader& header, std::span<const std::uint8_t> payload) {
  struct Filled {
    std::size_t size;
    std::uint8_t sum;
  };
  tape::MemoryImage image;  // machine code is 64 KB at most
  tape::WriteFile<layout>(image, header, [&](std::span<std::uint8_t> block) {
    const std::span<const std::uint8_t> next = payload.first(std::min(block.size(), payload.size()));
    payload = payload.subspan(next.size());
    return Filled{next.size(), tape::CopyAndSum(next, block.data())};
  });
  return std::move(image).Bytes();
}

}  // namespace k7bin
