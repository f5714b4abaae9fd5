#include "tape/image_names.h"

#include <algorithm>

#include "platform/operand_files.h"
#include "platform/text_encoding.h"

namespace tape {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

ImageNames ImageNamesOf(std::string_view path, std::string_view outputSuffix) {
  ImageNames names;
  names.stem = platform::UpperCaseText(StripExtension(std::string(FileNamePart(path))));
  names.outputName = names.stem + std::string(outputSuffix);
  names.cassetteName = MakeCassetteName(names.stem);
  return names;
}

CassetteName CassetteNameOf(std::string_view input, std::string_view output) {
  std::string_view named = input == platform::kStandardStream ? output : input;
  if (named == platform::kStandardStream) named = {};
  return ImageNamesOf(named, "").cassetteName;
}

std::string_view FileNamePart(std::string_view path) {
  std::size_t p = path.size();
  while (p > 0 && !IsSeparator(path[p - 1])) --p;
  if (p == 0) return path;
  return platform::TrimSpaces(path.substr(p));
}

std::string StripExtension(const std::string& name) {
  for (std::size_t i = name.size(); i > 0; --i) {
    if (name[i - 1] == '.') return name.substr(0, i - 1);
    // Keeps a dot in a folder name from counting as an extension, as in "listes.v2/jeu".
    if (IsSeparator(name[i - 1])) return name;
  }
  return name;
}

CassetteName MakeCassetteName(const std::string& stem) {
  std::string name = platform::ToAnsiCodePage(platform::FirstCharacters(stem, kNameLength));
  // Cuts as well as fills, since 8 characters can take more than 8 bytes in a double-byte code
  // page.
  name.resize(kNameLength, ' ');
  CassetteName bytes;
  std::copy(name.begin(), name.end(), bytes.begin());
  return bytes;
}

}  // namespace tape
