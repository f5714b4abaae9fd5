// Any file name: the stem, the output name and the cassette name keep their shape.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "converter/convert_listing.h"
#include "converter/machine_profile.h"
#include "platform/text_encoding.h"

namespace {

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

// The files are made in a scratch directory of its own, made once.
const std::string& ScratchDirectory() {
  static const std::string path = [] {
    char pattern[] = "/tmp/k7kit-names-fuzz-XXXXXX";
    Require(mkdtemp(pattern) != nullptr, "a scratch directory");
    return std::string(pattern);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string name(reinterpret_cast<const char*>(data), size);
  // A file name holds neither '/' nor NUL and is at most 255 bytes.
  if (name.empty() || name.size() > 200 || name.find('\0') != std::string::npos ||
      name.find('/') != std::string::npos || name == "." || name == "..") {
    return 0;
  }
  const std::string path = ScratchDirectory() + "/" + name;
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  if (fd < 0) return 0;
  close(fd);

  for (const MachineProfile* profile : {&kMo5Profile, &kTo7Profile}) {
    const ImageNames names = DeriveImageNames(path, *profile);
    Require(names.outputName == names.stem + std::string(profile->outputSuffix),
            "the output name is the stem and the suffix");
    Require(names.stem.find('/') == std::string::npos, "the stem holds no folder");
    Require(platform::CharacterCount(names.stem) <= platform::CharacterCount(name),
            "the stem is never longer than the name");
    const std::string expected = platform::ToWindows1252(platform::FirstCharacters(names.stem, 8));
    for (std::size_t i = 0; i < 8; ++i) {
      const char byte = static_cast<char>(names.cassetteName[i]);
      Require(i < expected.size() ? byte == expected[i] : byte == ' ',
              "the cassette name is the stem's first 8 characters, space-filled");
    }
  }
  unlink(path.c_str());
  return 0;
}
