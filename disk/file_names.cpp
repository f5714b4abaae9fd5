#include "disk/file_names.h"

#include <algorithm>

#include "tape/tape_walk.h"

namespace disk {
namespace {

char UpperCased(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Why `text` cannot be a field of `length` bytes (the name's or the extension's); empty when it can.
std::string Unfit(std::string_view text, std::size_t shortest, std::size_t longest, std::string_view what) {
  // Built by appending: GCC 12 warns wrongly of a short literal + a string.
  std::string quoted(1, '\'');
  quoted.append(text).push_back('\'');
  for (char c : text) {
    std::string character = c == ' ' ? std::string("a space") : std::string(1, '\'');
    if (c != ' ') character.append(1, c).push_back('\'');
    if (c == ' ' || c == '.' || c == ':' || c == '"' || c == '*' || c == '?' || c == '/') {
      return "the " + std::string(what) + " " + quoted + " holds " + character + ", which no name on the disk can";
    }
    if (c < 0x21 || c > 0x7E) {
      return "the " + std::string(what) + " " + quoted +
             " holds a character outside printable ASCII, which no name on the disk can";
    }
  }
  if (text.size() < shortest) return "a name on the disk has 1 to 8 characters, and this one none";
  if (text.size() > longest) {
    return "the " + std::string(what) + " " + quoted + " has " + std::to_string(text.size()) + " characters, over the " +
           std::to_string(longest) + " of a name on the disk";
  }
  return {};
}

// True when `pattern` matches all of `text`: '*' any run of characters, '?' one.
bool Matches(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;  // the last '*' met, and where its run of text ends
  std::size_t starText = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || UpperCased(pattern[p]) == UpperCased(text[t]))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      starText = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;  // the '*' takes one more character
      t = ++starText;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

std::optional<NameFields> MakeNameFields(std::string_view name, std::string_view extension, std::string& why) {
  why = Unfit(name, 1, kEntryNameLength, "name");
  if (why.empty()) why = Unfit(extension, 0, kEntryExtensionLength, "extension");
  if (!why.empty()) return std::nullopt;
  NameFields fields;
  fields.fill(' ');
  std::copy(name.begin(), name.end(), fields.begin());
  std::copy(extension.begin(), extension.end(), fields.begin() + kEntryNameLength);
  return fields;
}

std::string NameText(const NameFields& fields) { return tape::DisplayName(fields); }

bool SameName(const NameFields& a, const NameFields& b) {
  return std::equal(a.begin(), a.end(), b.begin(), [](std::uint8_t x, std::uint8_t y) {
    return UpperCased(static_cast<char>(x)) == UpperCased(static_cast<char>(y));
  });
}

bool NameMatches(std::string_view pattern, const NameFields& fields) { return Matches(pattern, NameText(fields)); }

}  // namespace disk
