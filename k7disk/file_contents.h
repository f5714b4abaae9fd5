#pragma once

// What a FILE gives to put on a disk, told from its contents in this order:
//   S-records or Intel HEX: refused, with the pipe through k7bin that gives the machines' form
//   a program saved tokenized or protected (FF or FE, then its length): type 0, mode 00, as it is
//   machine code in the machines' form: type 2, mode 00, as it is
//   a K7 image: each of its files with its name, type and mode; text (mode FF) with CR LF line ends
//   text (no control byte but CR, LF and tab): with the extension DAT or ASM, data (type 1) or
//     source (type 3), mode FF, its lines ending in CR LF; else a listing, saved as text (type 0,
//     mode FF) as SAVE"X",A writes it, which the DOS tokenizes as it loads it on either machine
//   anything else: refused
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "disk/face.h"
#include "k7disk/options.h"

namespace k7disk {

/// A file to put on the disk.
struct DiskFile {
  disk::NameFields name{};
  std::uint8_t fileType = 0;
  std::uint8_t mode = 0;
  std::vector<std::uint8_t> bytes;
};

/// A warning or a refusal about a FILE: "line 3: ...", "HELLO.BAS: ...".
struct FileMessage {
  std::string what;
  bool refuses;
};

struct FileContents {
  std::vector<DiskFile> files;
  std::vector<FileMessage> messages;
  bool Refused() const;
};

/// What the FILE at `path` ("-": standard input), whose bytes are `bytes`, gives, named by `name`
/// (--name) when given, else as the tape names its files, else after the FILE's own name; `disk`
/// names the disk in the pipe that a refusal of S-records or Intel HEX suggests.
FileContents ReadFileContents(const std::string& path, std::span<const std::uint8_t> bytes,
                              const std::optional<GivenName>& name, const std::string& disk);

}  // namespace k7disk
