#include "k7cat/program_listing.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

#include "basic/accents.h"
#include "basic/stored_program.h"
#include "k7cat/accented_text.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define K7CAT_SSE2 1
#endif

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

// A line's bytes are read, and its characters copied, sixteen at a time: up to this many bytes past
// the end of each, which the buffers have room for.
constexpr std::size_t kReadPast = 16;

// What a stored byte is, outside quotes and REM.
enum class Kind : std::uint8_t {
  kWritten,   // a character or a keyword, written out as its glyph says
  kQuote,     // the bytes up to the next quote are literal
  kAccent,    // may start an accented letter
  kFunction,  // FF: the byte after it is a function's code
  kRemark,    // REM or ': the rest of the line is literal
  kUnknown,   // no keyword of the table: written {XX}
};

// A byte as it is written out: its text in eight bytes, stored in one move.
struct alignas(16) Glyph {
  char text[8];
  std::uint8_t length;
  Kind kind;
};
struct Glyphs {
  std::array<Glyph, 256> bytes{};      // each byte of a line outside quotes
  std::array<Glyph, 256> functions{};  // FF and each byte: kWritten or kUnknown
};

Glyph GlyphOf(std::string_view name, Kind kind) {
  Glyph glyph{{}, static_cast<std::uint8_t>(name.size()), name.empty() ? Kind::kUnknown : kind};
  if (name.size() > sizeof glyph.text) std::abort();  // a keyword longer than the output room allows
  std::copy(name.begin(), name.end(), glyph.text);
  return glyph;
}

Glyphs GlyphsFrom(const KeywordTable& table) {
  Glyphs glyphs;
  for (int code = 0; code < 256; ++code) {
    const std::uint8_t c = static_cast<std::uint8_t>(code);
    const char character = static_cast<char>(c);
    Glyph& glyph = glyphs.bytes[c];
    if (c < basic::kFirstKeywordCode) {
      glyph = GlyphOf(std::string_view(&character, 1), Kind::kWritten);
      if (c == '"') glyph.kind = Kind::kQuote;
      if (c == basic::kAccentPrefix) glyph.kind = Kind::kAccent;
    } else {
      glyph = GlyphOf(table.Statement(c), c == basic::kRem || c == basic::kApostrophe ? Kind::kRemark : Kind::kWritten);
    }
    glyphs.functions[c] = GlyphOf(table.Function(c), Kind::kWritten);
  }
  glyphs.bytes[basic::kFunctionPrefix].kind = Kind::kFunction;
  return glyphs;
}

const Glyphs& GlyphsOf(basic::Dialect dialect) {
  static const std::array<Glyphs, 3> all = {GlyphsFrom(basic::KeywordsOf(basic::Dialect::kMo5)),
                                            GlyphsFrom(basic::KeywordsOf(basic::Dialect::kTo7)),
                                            GlyphsFrom(basic::KeywordsOf(basic::Dialect::kTo7Basic128))};
  return all[static_cast<std::size_t>(dialect)];
}

char* Put(char* out, const Glyph& glyph) {
  std::memcpy(out, glyph.text, sizeof glyph.text);  // the room holds eight a byte
  return out + glyph.length;
}

// How many of the `left` literal bytes at `p` come before an accented letter may start (or a
// quote, with `quoted`), looked at sixteen at a time where SSE2 is there.
std::size_t LiteralRun(const std::uint8_t* p, std::size_t left, bool quoted) {
#ifdef K7CAT_SSE2
  const __m128i quote = _mm_set1_epi8(quoted ? '"' : static_cast<char>(basic::kAccentPrefix));
  const __m128i accent = _mm_set1_epi8(static_cast<char>(basic::kAccentPrefix));
  for (std::size_t run = 0; run < left; run += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + run));
    const __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, accent));
    if (const int mask = _mm_movemask_epi8(stops); mask != 0) {
      return std::min(left, run + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask))));
    }
  }
  return left;
#else
  std::size_t run = 0;
  while (run < left && p[run] != basic::kAccentPrefix && !(quoted && p[run] == '"')) ++run;
  return run;
#endif
}

// How many of the `left` bytes at `p` are written as they are (below 0x80, and no quote or 0x16)
// before the first that is not: sixteen looked at a time where SSE2 is there, as names, numbers and
// statements' colons run between the keywords.
std::size_t PlainRun(const std::uint8_t* p, std::size_t left) {
#ifdef K7CAT_SSE2
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i accent = _mm_set1_epi8(static_cast<char>(basic::kAccentPrefix));
  for (std::size_t run = 0; run < left; run += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + run));
    const __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, accent));
    // The top bit of a byte from 0x80 up is a stop too.
    if (const int mask = _mm_movemask_epi8(_mm_or_si128(stops, bytes)); mask != 0) {
      return std::min(left, run + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask))));
    }
  }
  return left;
#else
  std::size_t run = 0;
  while (run < left && p[run] < basic::kFirstKeywordCode && p[run] != '"' && p[run] != basic::kAccentPrefix) ++run;
  return run;
#endif
}

// Where a line is read from and its text written to, handed from step to step by value, so that
// both stay in registers.
struct Cursor {
  const std::uint8_t* in;
  char* out;
};

// Writes the accented letter at the cursor, or its 0x16 as it is.
Cursor PutAccent(Cursor at, const std::uint8_t* end) {
  std::string_view utf8;
  if (FindAccentedLetter(std::span(at.in, end), utf8) != AccentFound::kLetter) {
    *at.out++ = static_cast<char>(*at.in++);
    return at;
  }
  return {at.in + kAccentedLetterLength, std::copy(utf8.begin(), utf8.end(), at.out)};
}

// Writes the literal bytes from the cursor up to a quote (with `quoted`) or the end, accented
// letters in UTF-8.
[[gnu::always_inline]] inline Cursor PutLiteral(Cursor at, const std::uint8_t* end, bool quoted) {
  while (at.in < end) {
    const std::size_t run = LiteralRun(at.in, static_cast<std::size_t>(end - at.in), quoted);
    for (std::size_t i = 0; i < run; i += 16) std::memcpy(at.out + i, at.in + i, 16);  // some past: overwritten next
    at.out += run;
    at.in += run;
    if (at.in == end || *at.in == '"') return at;
    at = PutAccent(at, end);
  }
  return at;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

char* WriteHex(char* out, std::uint8_t byte) {
  *out++ = kHexDigits[byte >> 4];
  *out++ = kHexDigits[byte & 15];
  return out;
}

// "00" to "99": every line starts with its number, written two digits at a time.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

char* PutPair(char* out, unsigned pair) {
  std::memcpy(out, &kDigitPairs[2 * pair], 2);
  return out + 2;
}

char* WriteNumber(char* out, std::uint16_t number) {
  const unsigned n = number;
  if (n < 10) {
    *out = static_cast<char>('0' + n);
    return out + 1;
  }
  if (n < 100) return PutPair(out, n);
  if (n < 1000) {
    *out = static_cast<char>('0' + n / 100);
    return PutPair(out + 1, n % 100);
  }
  if (n < 10000) return PutPair(PutPair(out, n / 100), n % 100);
  *out = static_cast<char>('0' + n / 10000);
  return PutPair(PutPair(out + 1, n / 100 % 100), n % 100);
}

std::string_view DialectName(basic::Dialect dialect) {
  switch (dialect) {
    case basic::Dialect::kMo5: return "the MO5's BASIC 1.0";
    case basic::Dialect::kTo7: return "the TO7's BASIC 1.0";
    case basic::Dialect::kTo7Basic128: return "BASIC 128";
  }
  return "BASIC";
}

char* PutUnknown(char* out, std::string_view opening, std::uint8_t code) {
  out = std::copy(opening.begin(), opening.end(), out);
  out = WriteHex(out, code);
  *out++ = '}';
  return out;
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

ProgramListing::ProgramListing(std::string_view lineEnd)
    : lineEndLength_(std::min(lineEnd.size(), sizeof lineEnd_)),
      program_(new std::uint8_t[basic::kMaxProgramLength + kReadPast]),
      text_(std::make_unique<Text>()) {
  std::copy_n(lineEnd.begin(), lineEndLength_, lineEnd_);
}

ProgramListing::~ProgramListing() = default;

void ProgramListing::Begin(basic::Dialect dialect, bool mayBeBasic128) {
  dialect_ = dialect;
  mayBeBasic128_ = mayBeBasic128;
  programSize_ = 0;
  beyondCapacity_ = 0;
  blocks_.clear();
  blockCursor_ = 0;
  text_->Clear();
  unknownStatements_.reset();
  unknownFunctions_.reset();
}

void ProgramListing::Take(std::span<const std::uint8_t> payload, std::uint64_t block) {
  const std::size_t kept = std::min(payload.size(), basic::kMaxProgramLength - programSize_);
  if (kept > 0) {
    blocks_.push_back({programSize_, block});
    std::memcpy(program_.get() + programSize_, payload.data(), kept);
    programSize_ += kept;
  }
  beyondCapacity_ += payload.size() - kept;
}

std::uint64_t ProgramListing::BlockAt(std::size_t offset) {
  // Offsets are asked for in rising order: the cursor only moves forward.
  while (blockCursor_ + 1 < blocks_.size() && blocks_[blockCursor_ + 1].offset <= offset) ++blockCursor_;
  return blocks_.empty() ? 1 : blocks_[blockCursor_].block;
}

// Writes a line as LIST does: its number, a space, then each byte as its glyph says.
void ProgramListing::ListLine(std::uint16_t number, std::span<const std::uint8_t> text, basic::Dialect dialect) {
  const Glyphs& glyphs = GlyphsOf(dialect);
  char* out = text_->Room(kMostTextAroundLine + text.size() * kMostTextPerByte + kReadPast);
  out = WriteNumber(out, number);
  *out++ = ' ';
  const std::uint8_t* p = text.data();
  const std::uint8_t* const end = p + text.size();
  while (p < end) {
    const Glyph& glyph = glyphs.bytes[*p];
    if (glyph.kind == Kind::kWritten) [[likely]] {  // most bytes: the loop runs straight through
      if (*p < basic::kFirstKeywordCode) {  // a character, and maybe more after it: copied as they are
        const std::size_t run = PlainRun(p, static_cast<std::size_t>(end - p));
        for (std::size_t i = 0; i < run; i += 16) std::memcpy(out + i, p + i, 16);  // some past: overwritten next
        p += run;
        // A colon right before ELSE or ' is the machine's own, not shown; one before a character is
        // inside the run, shown.
        out += run - (p[-1] == ':' && p < end && (*p == basic::kElse || *p == basic::kApostrophe) ? 1 : 0);
        continue;
      }
      out = Put(out, glyph);
      ++p;
      continue;
    }
    Cursor at{p, out};
    switch (glyph.kind) {
      case Kind::kQuote:
        *at.out++ = *at.in++;
        at = PutLiteral(at, end, true);
        if (at.in < end) *at.out++ = static_cast<char>(*at.in++);  // the closing quote
        break;
      case Kind::kRemark:
        at.out = Put(at.out, glyph);
        at = PutLiteral({at.in + 1, at.out}, end, false);
        break;
      case Kind::kAccent:
        at = PutAccent(at, end);
        break;
      case Kind::kFunction:
        if (at.in + 1 == end) {  // a lone FF: no table holds it
          unknownStatements_.set(*at.in);
          at.out = PutUnknown(at.out, "{", *at.in++);
        } else if (const Glyph& function = glyphs.functions[at.in[1]]; function.kind == Kind::kWritten) {
          at.out = Put(at.out, function);
          at.in += 2;
        } else {
          unknownFunctions_.set(at.in[1]);
          at.out = PutUnknown(at.out, "{FF ", at.in[1]);
          at.in += 2;
        }
        break;
      case Kind::kUnknown:
        unknownStatements_.set(*at.in);
        at.out = PutUnknown(at.out, "{", *at.in++);
        break;
      case Kind::kWritten:
        break;  // above
    }
    p = at.in;
    out = at.out;
  }
  std::memcpy(out, lineEnd_, sizeof lineEnd_);  // LF or CR LF, in one store
  out += lineEndLength_;
  text_->EndAt(out);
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

bool ProgramListing::UsedBasic128Codes() const {
  const KeywordTable& basic128 = basic::KeywordsOf(basic::Dialect::kTo7Basic128);
  for (int code = basic::kFirstKeywordCode; code < 256; ++code) {
    const std::uint8_t c = static_cast<std::uint8_t>(code);
    if ((unknownStatements_[c] && !basic128.Statement(c).empty()) ||
        (unknownFunctions_[c] && !basic128.Function(c).empty())) {
      return true;
    }
  }
  return false;
}

void ProgramListing::Report(std::size_t offset, std::optional<std::uint16_t> line, std::string what) {
  faults_.push_back({text_->View().size(), {BlockAt(offset), line, std::move(what)}});
}

std::size_t ProgramListing::ListLines(std::span<const std::uint8_t> lines, basic::Dialect dialect) {
  basic::LineReader reader(lines);
  const bool capped = beyondCapacity_ > 0;
  bool cutReported = false;
  basic::StoredLine line;
  while (reader.Next(line)) {
    const std::size_t at = basic::kProgramPrefixLength + line.offset;
    ListLine(line.number, line.text, dialect);
    if (!line.LinkFollows()) {
      Report(at, line.number, "link " + Hex16(line.link) + ", where the link before gives " + Hex16(*line.expectedLink));
    }
    if (!line.NumberRises()) {
      Report(at, line.number, "comes after line " + std::to_string(*line.previousNumber) + ": the numbers do not rise");
    }
    if (!line.complete && !capped) {
      Report(at, line.number, "the program ends inside this line, before its 00");
      cutReported = true;
    }
  }

  const std::optional<std::uint16_t> last = reader.LastNumber();
  if (reader.End() != basic::ProgramEnd::kEndLink && capped) {
    Report(programSize_, last,
           "more than " + std::to_string(basic::kMaxProgramLength) + " bytes and no end link: the rest is not listed");
  } else if (reader.End() == basic::ProgramEnd::kCutLine && !cutReported) {
    Report(programSize_, last, last ? "the program ends inside the next line, before its number"
                                       : "the program ends inside its first line, before its number");
  } else if (reader.End() == basic::ProgramEnd::kNoEndLink) {
    Report(programSize_, last, last ? "no end link (00 00) after this line" : "no line and no end link (00 00)");
  }
  return reader.End() == basic::ProgramEnd::kEndLink ? reader.TrailingBytes() + beyondCapacity_ : 0;
}

ProgramSummary ProgramListing::Finish(ListingSink& sink, bool withText) {
  ProgramSummary summary{.dialect = dialect_};
  faults_.clear();
  std::size_t trailing = 0;
  if (programSize_ < basic::kProgramPrefixLength) {
    Report(0, std::nullopt,
           programSize_ == 0 ? "the program holds no byte, not even its 0xFF marker"
                            : "the program ends inside its first three bytes (marker and length)");
  } else {
    std::fill_n(program_.get() + programSize_, kReadPast, 0);  // read, never written out
    const std::uint8_t marker = program_[0];
    const std::span<std::uint8_t> lines = Program().subspan(basic::kProgramPrefixLength);
    summary.isProtected = marker == basic::kProtectedProgramMarker;
    if (summary.isProtected) {
      basic::Decipher(lines);
    } else if (marker != basic::kPlainProgramMarker) {
      char hex[2];
      WriteHex(hex, marker);
      Report(0, std::nullopt, "the program starts with 0x" + std::string(hex, 2) + ", 0xFF (0xFE when protected) expected");
    }
    // Listed in BASIC 1.0 first: a program that turns out to use BASIC 128's own codes is listed
    // again, the rare one that pays twice.
    const std::size_t prefixFaults = faults_.size();
    trailing = ListLines(lines, summary.dialect);
    if (mayBeBasic128_ && UsedBasic128Codes()) {
      summary.dialect = basic::Dialect::kTo7Basic128;
      text_->Clear();
      faults_.resize(prefixFaults);
      unknownStatements_.reset();
      unknownFunctions_.reset();
      blockCursor_ = 0;
      trailing = ListLines(lines, summary.dialect);
    }
  }

  // The text and the faults in their order: each fault after the lines before it.
  summary.faults = faults_.size();
  std::size_t written = 0;
  const auto giveText = [&](std::size_t upTo) {
    if (withText && upTo > written) sink.ListingText(text_->View().substr(written, upTo - written));
    written = upTo;
  };
  for (const PendingFault& pending : faults_) {
    giveText(pending.textOffset);
    sink.ProgramFaultFound(pending.fault);
  }
  giveText(text_->View().size());
  if (withText) {
    if (unknownStatements_.any() || unknownFunctions_.any()) {
      sink.ProgramNote("codes that are no keyword of " + std::string(DialectName(summary.dialect)) +
                       ", written as they are: " + UnknownCodesText());
    }
    if (trailing > kTrailingBytesNoted) sink.ProgramNote(std::to_string(trailing) + " bytes after the end link, not listed");
  }
  text_->Clear();
  return summary;
}

}  // namespace k7cat
