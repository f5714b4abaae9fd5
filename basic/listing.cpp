#include "basic/listing.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "basic/accents.h"
#include "platform/text_encoding.h"

namespace basic {
namespace {

constexpr char kUnknownCharacter = '?';

bool IsAsciiLetter(std::uint8_t b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// True when `text` holds an accent sequence at `at`: 0x16, one of the five accents, an ASCII letter.
bool IsAccentSequence(std::string_view text, std::size_t at) {
  return static_cast<std::uint8_t>(text[at]) == kAccentPrefix && at + 2 < text.size() &&
         AccentNamed(static_cast<std::uint8_t>(text[at + 1])) &&
         IsAsciiLetter(static_cast<std::uint8_t>(text[at + 2]));
}

void AppendAccented(std::string& out, Accent accent, char letter) {
  out += static_cast<char>(kAccentPrefix);
  out += static_cast<char>(accent);
  out += letter;
}

std::string UnknownCharacterText(char32_t c) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  std::string text;
  // A control character or a mark alone is shown by its code only.
  if (c >= 0xA0 && !AccentOfMark(c)) {
    text += '\'';
    platform::AppendUtf8(text, c);
    text += "' ";
  }
  text += '(';
  return text + code + ") is no character of the machine's: stored as '?'";
}

// True when every byte of `line` is printable ASCII, as most are: the machine reads it as it is.
bool IsPlainAscii(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// Reads one line of the listing: its characters made the machine's, then the bytes below 0x20
// dropped, but for accent sequences.
class ListingLineReader {
 public:
  ListingLineReader(bool utf8, ProgramListing& listing) : utf8_(utf8), listing_(listing) {}

  std::string_view MachineBytes(std::string_view raw, std::size_t place) {
    if (IsPlainAscii(raw)) return raw;
    return listing_.changedLines.emplace_back(Changed(raw, place));
  }

 private:
  std::string Changed(std::string_view raw, std::size_t place) {
    return WithoutControlBytes(MachineCharacters(raw, place));
  }

  // Each character outside ASCII as the machine's: an accented letter as 16 xx yy, else '?'.
  std::string MachineCharacters(std::string_view raw, std::size_t place) {
    std::string characters;
    characters.reserve(raw.size());
    bool afterLetter = false;            // the last character put is a plain ASCII letter
    for (std::size_t at = 0; at < raw.size();) {
      // A run of ASCII goes in whole.
      const std::size_t run = std::find_if(raw.begin() + static_cast<std::ptrdiff_t>(at), raw.end(),
                                           [](char c) { return static_cast<std::uint8_t>(c) >= 0x80; }) -
                              raw.begin();
      if (run > at) {
        characters.append(raw, at, run - at);
        afterLetter = IsAsciiLetter(static_cast<std::uint8_t>(raw[run - 1]));
        at = run;
        continue;
      }
      const char32_t c = utf8_ ? platform::NextCharacter(raw, at)
                               : platform::Windows1252ToUnicode(static_cast<std::uint8_t>(raw[at++]));
      if (const auto letter = Decomposed(c)) {
        AppendAccented(characters, letter->accent, letter->letter);
      } else if (const auto accent = AccentOfMark(c); accent && afterLetter) {
        const char plain = characters.back();
        characters.pop_back();
        AppendAccented(characters, *accent, plain);
      } else {
        listing_.messages.push_back({place, UnknownCharacterText(c), false});
        characters += kUnknownCharacter;
      }
      afterLetter = false;
    }
    return characters;
  }

  static std::string WithoutControlBytes(const std::string& characters) {
    std::string kept;
    kept.reserve(characters.size());
    for (std::size_t at = 0; at < characters.size();) {
      // A run of bytes from 0x20 goes in whole; below, only an accent sequence is kept.
      const std::size_t run = std::find_if(characters.begin() + static_cast<std::ptrdiff_t>(at), characters.end(),
                                           [](char c) { return static_cast<std::uint8_t>(c) < 0x20; }) -
                              characters.begin();
      kept.append(characters, at, run - at);
      at = run;
      if (at == characters.size()) break;
      if (IsAccentSequence(characters, at)) {
        kept.append(characters, at, 3);
        at += 3;
      } else {
        ++at;
      }
    }
    return kept;
  }

  bool utf8_;
  ProgramListing& listing_;
};

// A line as found in the file, in file order; `deletes` for a line that is only a number.
struct FoundLine {
  std::uint16_t number;
  bool deletes;
  std::string_view text;
};

// Takes the number off `line`; nothing (and a refusal) when it has none or one above 63999.
std::optional<FoundLine> Numbered(std::string_view line, std::size_t place, std::vector<ListingMessage>& messages) {
  const std::size_t first = line.find_first_not_of(' ');
  std::size_t end = first;
  while (end < line.size() && IsDigit(line[end])) ++end;
  if (end == first) {
    messages.push_back({place, "has no line number", true});
    return std::nullopt;
  }
  std::uint32_t number = 0;
  for (std::size_t at = first; at < end && number <= kHighestLineNumber; ++at) number = number * 10 + (line[at] - '0');
  if (number > kHighestLineNumber) {
    messages.push_back({place,
                        "line number " + std::string(line.substr(first, end - first)) +
                            " is above 63999 (the machine stops loading there)",
                        true});
    return std::nullopt;
  }
  if (end < line.size() && line[end] == ' ') ++end;  // the one space after the number
  return FoundLine{static_cast<std::uint16_t>(number), end == line.size(), line.substr(end)};
}

// The lines in order of their numbers, each number once: the later line wins, and a number alone
// deletes the line before it.
std::vector<ProgramLine> ProgramOf(std::vector<FoundLine>& found) {
  const auto before = [](const FoundLine& a, const FoundLine& b) { return a.number < b.number; };
  if (!std::is_sorted(found.begin(), found.end(), before)) std::stable_sort(found.begin(), found.end(), before);
  std::vector<ProgramLine> lines;
  lines.reserve(found.size());
  for (std::size_t at = 0; at < found.size(); ++at) {
    const bool last = at + 1 == found.size() || found[at + 1].number != found[at].number;
    if (last && !found[at].deletes) lines.push_back({found[at].number, found[at].text});
  }
  return lines;
}

// Where the line that starts at `start` ends: at its CR or LF, or at the end of `bytes`.
std::size_t LineEnd(std::string_view bytes, std::size_t start) {
  while (start < bytes.size() && bytes[start] != '\r' && bytes[start] != '\n') ++start;
  return start;
}

}  // namespace

ProgramListing ReadListing(std::string_view bytes) {
  ProgramListing listing;
  ListingLineReader reader(platform::IsValidUtf8(bytes), listing);
  std::vector<FoundLine> found;
  std::size_t place = 0;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = LineEnd(bytes, start);
    ++place;
    const std::string_view line = reader.MachineBytes(bytes.substr(start, end - start), place);
    start = end + (bytes.substr(end, 2) == "\r\n" ? 2 : 1);

    if (line.find_first_not_of(' ') == std::string_view::npos) continue;
    if (line.size() > kLongestLine) {
      listing.messages.push_back({place,
                                  "holds " + std::to_string(line.size()) +
                                      " bytes as the machine reads it, over the 255 of a line",
                                  true});
    }
    if (std::optional<FoundLine> numbered = Numbered(line, place, listing.messages)) {
      found.push_back(std::move(*numbered));
    }
  }
  listing.refused = std::any_of(listing.messages.begin(), listing.messages.end(),
                                [](const ListingMessage& m) { return m.refuses; });
  listing.lines = ProgramOf(found);
  return listing;
}

}  // namespace basic
