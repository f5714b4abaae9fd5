#include "k7cat/program_listing.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "basic/accents.h"
#include "basic/stored_program.h"
#include "k7cat/accented_text.h"

namespace k7cat {
namespace {

using basic::KeywordTable;

// The longest keyword of any table ("INTERVAL"): what one stored byte can become at most, which
// also covers {XX}, {FF XX} and an accented letter.
constexpr std::size_t kMostTextPerByte = 8;
// Bytes after the end link are ignored; past this many, a note says so.
constexpr std::size_t kTrailingBytesNoted = 16;
// A line number, its space and a line end.
constexpr std::size_t kMostTextAroundLine = 5 + 1 + 2;

// Bytes that a line's text needs no second look at outside quotes: ASCII but for the quote, the
// colon that may hide before ELSE or ', and the start of an accented letter.
constexpr std::array<bool, 256> kPlainBytes = [] {
  std::array<bool, 256> plain{};
  for (int b = 0; b < 0x80; ++b) plain[b] = b != '"' && b != ':' && b != basic::kAccentPrefix;
  return plain;
}();

// Reads the stored text of a line as LIST does and hands each piece to `visit`: Byte for a byte
// written as it is, Letter for an accented letter, Statement and Function for a keyword's code.
// Between quotes, and after REM or ' to the end of the line, bytes are literal; the colon that
// the machine stores before ELSE and ' is not shown.
template <typename Visitor>
void ReadLine(std::span<const std::uint8_t> text, Visitor& visit) {
  const std::uint8_t* p = text.data();
  const std::uint8_t* const end = p + text.size();
  bool quoted = false;
  bool literal = false;  // after REM or '
  while (p < end) {
    const std::uint8_t b = *p;
    std::string_view utf8;
    if (b == basic::kAccentPrefix && FindAccentedLetter(std::span(p, end), utf8) == AccentFound::kLetter) {
      visit.Letter(utf8);
      p += kAccentedLetterLength;
      continue;
    }
    if (b == '"' && !literal) quoted = !quoted;
    if (kPlainBytes[b] || literal || quoted || b == '"' || b == basic::kAccentPrefix) {
      visit.Byte(b);
      ++p;
    } else if (b == ':') {
      const bool hidden = p + 1 < end && (p[1] == basic::kElse || p[1] == basic::kApostrophe);
      if (!hidden) visit.Byte(b);
      ++p;
    } else if (b == basic::kFunctionPrefix && p + 1 < end) {
      visit.Function(p[1]);
      p += 2;
    } else {
      visit.Statement(b);  // a lone FF at the end too: no table holds it
      literal = b == basic::kRem || b == basic::kApostrophe;
      ++p;
    }
  }
}

// Finds whether a line uses a code that the TO7's BASIC 1.0 lacks and BASIC 128 has.
struct Basic128Finder {
  const KeywordTable& basic1 = basic::KeywordsOf(basic::Dialect::kTo7);
  const KeywordTable& basic128 = basic::KeywordsOf(basic::Dialect::kTo7Basic128);
  bool found = false;

  void Byte(std::uint8_t) {}
  void Letter(std::string_view) {}
  void Statement(std::uint8_t code) { found |= basic1.Statement(code).empty() && !basic128.Statement(code).empty(); }
  void Function(std::uint8_t code) { found |= basic1.Function(code).empty() && !basic128.Function(code).empty(); }
};

constexpr char kHexDigits[] = "0123456789ABCDEF";

char* WriteHex(char* out, std::uint8_t byte) {
  *out++ = kHexDigits[byte >> 4];
  *out++ = kHexDigits[byte & 15];
  return out;
}

char* WriteNumber(char* out, std::uint16_t number) {
  char digits[5];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number = static_cast<std::uint16_t>(number / 10);
  } while (number != 0);
  while (count > 0) *out++ = digits[--count];
  return out;
}

std::string_view DialectName(basic::Dialect dialect) {
  switch (dialect) {
    case basic::Dialect::kMo5: return "the MO5's BASIC 1.0";
    case basic::Dialect::kTo7: return "the TO7's BASIC 1.0";
    case basic::Dialect::kTo7Basic128: return "BASIC 128";
  }
  return "BASIC";
}

std::string Hex16(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

}  // namespace

// The listing's text so far: grown, never shrunk, and written into without zeroing.
class ProgramListing::Text {
 public:
  /// Room for `size` more characters at the end.
  char* Room(std::size_t size) {
    if (size_ + size > capacity_) {
      const std::size_t capacity = std::max(size_ + size, 2 * capacity_);
      std::unique_ptr<char[]> grown(new char[capacity]);
      if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
      data_ = std::move(grown);
      capacity_ = capacity;
    }
    return data_.get() + size_;
  }
  /// Keeps what was written up to `end`, which Room gave room for.
  void EndAt(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
  std::string_view View() const { return {data_.get(), size_}; }
  void Clear() { size_ = 0; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

ProgramListing::ProgramListing(std::string_view lineEnd) : lineEnd_(lineEnd), text_(std::make_unique<Text>()) {}

ProgramListing::~ProgramListing() = default;

void ProgramListing::Begin(basic::Dialect dialect, bool mayBeBasic128) {
  dialect_ = dialect;
  mayBeBasic128_ = mayBeBasic128;
  program_.clear();
  beyondCapacity_ = 0;
  blocks_.clear();
  blockCursor_ = 0;
  text_->Clear();
  unknownStatements_.reset();
  unknownFunctions_.reset();
}

void ProgramListing::Take(std::span<const std::uint8_t> payload, std::uint64_t block) {
  const std::size_t kept = std::min(payload.size(), basic::kMaxProgramLength - program_.size());
  if (kept > 0) {
    blocks_.push_back({program_.size(), block});
    program_.insert(program_.end(), payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(kept));
  }
  beyondCapacity_ += payload.size() - kept;
}

std::uint64_t ProgramListing::BlockAt(std::size_t offset) {
  // Offsets are asked for in rising order: the cursor only moves forward.
  while (blockCursor_ + 1 < blocks_.size() && blocks_[blockCursor_ + 1].offset <= offset) ++blockCursor_;
  return blocks_.empty() ? 1 : blocks_[blockCursor_].block;
}

void ProgramListing::ListLine(std::uint16_t number, std::span<const std::uint8_t> text, const KeywordTable& table) {
  struct Writer {
    const KeywordTable& table;
    ProgramListing& listing;
    char* out;

    void Byte(std::uint8_t b) { *out++ = static_cast<char>(b); }
    void Letter(std::string_view utf8) { out = std::copy(utf8.begin(), utf8.end(), out); }
    void Statement(std::uint8_t code) {
      const std::string_view name = table.Statement(code);
      if (!name.empty()) {
        out = std::copy(name.begin(), name.end(), out);
        return;
      }
      listing.unknownStatements_.set(code);
      *out++ = '{';
      out = WriteHex(out, code);
      *out++ = '}';
    }
    void Function(std::uint8_t code) {
      const std::string_view name = table.Function(code);
      if (!name.empty()) {
        out = std::copy(name.begin(), name.end(), out);
        return;
      }
      listing.unknownFunctions_.set(code);
      out = std::copy_n("{FF ", 4, out);
      out = WriteHex(out, code);
      *out++ = '}';
    }
  };
  Writer writer{table, *this, text_->Room(kMostTextAroundLine + text.size() * kMostTextPerByte)};
  writer.out = WriteNumber(writer.out, number);
  *writer.out++ = ' ';
  ReadLine(text, writer);
  writer.out = std::copy(lineEnd_.begin(), lineEnd_.end(), writer.out);
  text_->EndAt(writer.out);
}

std::string ProgramListing::UnknownCodesText() const {
  std::string codes;
  const auto append = [&](const std::bitset<256>& found, std::string_view opening) {
    for (int code = 0; code < 256; ++code) {
      if (!found[code]) continue;
      char hex[2];
      WriteHex(hex, static_cast<std::uint8_t>(code));
      if (!codes.empty()) codes += ' ';
      codes.append(opening).append(hex, 2) += '}';
    }
  };
  append(unknownStatements_, "{");
  append(unknownFunctions_, "{FF ");
  return codes;
}

ProgramSummary ProgramListing::Finish(ListingSink& sink, bool withText) {
  ProgramSummary summary{.dialect = dialect_};
  const auto report = [&](std::size_t offset, std::optional<std::uint16_t> line, std::string what) {
    sink.ListingText(text_->View());  // the lines before the fault come before it
    text_->Clear();
    sink.ProgramFaultFound({BlockAt(offset), line, std::move(what)});
    ++summary.faults;
  };

  if (program_.size() < basic::kProgramPrefixLength) {
    report(0, std::nullopt,
           program_.empty() ? "the program holds no byte, not even its 0xFF marker"
                            : "the program ends inside its first three bytes (marker and length)");
    return summary;
  }
  const std::uint8_t marker = program_[0];
  const std::span<std::uint8_t> lines = std::span(program_).subspan(basic::kProgramPrefixLength);
  summary.isProtected = marker == basic::kProtectedProgramMarker;
  if (summary.isProtected) {
    basic::Decipher(lines);
  } else if (marker != basic::kPlainProgramMarker) {
    char hex[2];
    WriteHex(hex, marker);
    report(0, std::nullopt,
           "the program starts with 0x" + std::string(hex, 2) + ", 0xFF (0xFE when protected) expected");
  }

  if (mayBeBasic128_) {
    Basic128Finder finder;
    basic::LineReader reader(lines);
    while (const auto line = reader.Next()) ReadLine(line->text, finder);
    if (finder.found) summary.dialect = basic::Dialect::kTo7Basic128;
  }

  const KeywordTable& table = basic::KeywordsOf(summary.dialect);
  const bool capped = beyondCapacity_ > 0;
  basic::LineReader reader(lines);
  bool cutReported = false;
  while (const auto line = reader.Next()) {
    const std::size_t at = basic::kProgramPrefixLength + line->offset;
    if (withText) ListLine(line->number, line->text, table);
    if (!line->LinkFollows()) {
      report(at, line->number, "link " + Hex16(line->link) + ", where the link before gives " + Hex16(*line->expectedLink));
    }
    if (!line->NumberRises()) {
      report(at, line->number, "comes after line " + std::to_string(*line->previousNumber) + ": the numbers do not rise");
    }
    if (!line->complete && !capped) {
      report(at, line->number, "the program ends inside this line, before its 00");
      cutReported = true;
    }
  }

  const std::optional<std::uint16_t> last = reader.LastNumber();
  if (reader.End() != basic::ProgramEnd::kEndLink && capped) {
    report(program_.size(), last,
           "more than " + std::to_string(basic::kMaxProgramLength) + " bytes and no end link: the rest is not listed");
  } else if (reader.End() == basic::ProgramEnd::kCutLine && !cutReported) {
    report(program_.size(), last, last ? "the program ends inside the next line, before its number"
                                       : "the program ends inside its first line, before its number");
  } else if (reader.End() == basic::ProgramEnd::kNoEndLink) {
    report(program_.size(), last, last ? "no end link (00 00) after this line" : "no line and no end link (00 00)");
  }
  if (withText) {
    sink.ListingText(text_->View());
    text_->Clear();
    if (unknownStatements_.any() || unknownFunctions_.any()) {
      sink.ProgramNote("codes that are no keyword of " + std::string(DialectName(summary.dialect)) +
                ", written as they are: " + UnknownCodesText());
    }
    const std::size_t trailing = reader.TrailingBytes() + beyondCapacity_;
    if (reader.End() == basic::ProgramEnd::kEndLink && trailing > kTrailingBytesNoted) {
      sink.ProgramNote(std::to_string(trailing) + " bytes after the end link, not listed");
    }
  }
  return summary;
}

}  // namespace k7cat
