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
// A line number, its space and a line end: no more than its link, number and 00 could give.
constexpr std::size_t kMostTextAroundLine = 5 + 1 + 2;
static_assert(kMostTextAroundLine <= (basic::kLineFieldsLength + 1) * kMostTextPerByte);

// A program's bytes are looked at sixty-four at a time, and characters copied sixteen at a time: up
// to this many bytes past the end of the program are read, and past the end of the text written.
constexpr std::size_t kReadPast = 64;
constexpr std::size_t kWritePast = 16;

// What a stored byte is, outside quotes and REM.
enum class Kind : std::uint8_t {
  kKeyword,     // written out as its glyph says
  kCharacter,   // below 0x80: written as it is, with the characters after it
  kElse,        // ELSE: written, and a colon right before it is the machine's own, not shown
  kQuote,       // the bytes up to the next quote are literal
  kAccent,      // may start an accented letter
  kFunction,    // FF: the byte after it is a function's code
  kRemark,      // REM: the rest of the line is literal
  kApostrophe,  // ': a remark, and a colon right before it is the machine's own
  kUnknown,     // no keyword of the table: written {XX}
  kLineEnd,     // the line's 00
};

// A byte as it is written out: its text in eight bytes, stored in one move.
struct alignas(16) Glyph {
  char text[8];
  std::uint8_t length;
  Kind kind;
};
struct Glyphs {
  std::array<Glyph, 256> bytes{};      // each byte of a line outside quotes
  std::array<Glyph, 256> functions{};  // FF and each byte: kKeyword or kUnknown
};

Glyph GlyphOf(std::string_view name, Kind kind) {
  Glyph glyph{{}, static_cast<std::uint8_t>(name.size()), name.empty() ? Kind::kUnknown : kind};
  if (name.size() > sizeof glyph.text) std::abort();  // a keyword longer than the output room allows
  std::copy(name.begin(), name.end(), glyph.text);
  return glyph;
}

Kind KeywordKind(std::uint8_t code) {
  switch (code) {
    case basic::kElse: return Kind::kElse;
    case basic::kRem: return Kind::kRemark;
    case basic::kApostrophe: return Kind::kApostrophe;
    default: return Kind::kKeyword;
  }
}

Glyphs GlyphsFrom(const KeywordTable& table) {
  Glyphs glyphs;
  for (int code = 0; code < 256; ++code) {
    const std::uint8_t c = static_cast<std::uint8_t>(code);
    const char character = static_cast<char>(c);
    Glyph& glyph = glyphs.bytes[c];
    if (c < basic::kFirstKeywordCode) {
      glyph = GlyphOf(std::string_view(&character, 1), Kind::kCharacter);
      if (c == '"') glyph.kind = Kind::kQuote;
      if (c == basic::kAccentPrefix) glyph.kind = Kind::kAccent;
      if (c == basic::kLineEnd) glyph.kind = Kind::kLineEnd;
    } else {
      glyph = GlyphOf(table.Statement(c), KeywordKind(c));
    }
    glyphs.functions[c] = GlyphOf(table.Function(c), Kind::kKeyword);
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

// The bytes that end a run copied as it is: outside quotes, a keyword (from 0x80), a quote, an
// accent's 0x16 and the line's 00; inside quotes, the quote, 0x16 and 00; after REM, 0x16 and 00.
enum class Run { kPlain, kQuoted, kRemark };

// Finds the bytes that end runs in a window of sixty-four, one bit a byte, so that the next of them
// is a few bit operations away rather than a look at the bytes: the window moves on only once the
// runs pass its end. A line's 00 ends every run, and the program is followed by 00s, so no search
// goes past it.
class RunEnds {
 public:
  /// Looks from `start`, sixty-four bytes at a time: up to 63 bytes past the 00 where a search ends
  /// are read.
  explicit RunEnds(const std::uint8_t* start) { Load(start); }

  /// The first byte from `from` that ends a `run`.
  template <Run run>
  const std::uint8_t* Next(const std::uint8_t* from) {
    std::size_t at = static_cast<std::size_t>(from - base_);
    for (;;) {
      if (at >= kWindow) {  // past the window: a new one from there
        Load(base_ + at);
        at = 0;
      }
      if (const std::uint64_t ends = Ends<run>() & (~std::uint64_t{0} << at); ends != 0) {
        return base_ + std::countr_zero(ends);
      }
      at = kWindow;
    }
  }

 private:
  static constexpr std::size_t kWindow = 64;

  template <Run run>
  std::uint64_t Ends() const {
    if constexpr (run == Run::kPlain) return zeroOrAccent_ | quote_ | high_;
    if constexpr (run == Run::kQuoted) return zeroOrAccent_ | quote_;
    return zeroOrAccent_;
  }

  void Load(const std::uint8_t* base) {
    base_ = base;
    zeroOrAccent_ = quote_ = high_ = 0;
#ifdef K7CAT_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128i accent = _mm_set1_epi8(static_cast<char>(basic::kAccentPrefix));
    const __m128i quote = _mm_set1_epi8('"');
    const auto bits = [](__m128i found, int sixteen) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(found))) << (16 * sixteen);
    };
    for (int sixteen = 0; sixteen < 4; ++sixteen) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 16 * sixteen));
      zeroOrAccent_ |= bits(_mm_or_si128(_mm_cmpeq_epi8(bytes, zero), _mm_cmpeq_epi8(bytes, accent)), sixteen);
      quote_ |= bits(_mm_cmpeq_epi8(bytes, quote), sixteen);
      high_ |= bits(bytes, sixteen);  // the top bit of a keyword
    }
#else
    for (std::size_t i = 0; i < kWindow; ++i) {
      const std::uint8_t b = base[i];
      zeroOrAccent_ |= static_cast<std::uint64_t>(b == basic::kLineEnd || b == basic::kAccentPrefix) << i;
      quote_ |= static_cast<std::uint64_t>(b == '"') << i;
      high_ |= static_cast<std::uint64_t>(b >= basic::kFirstKeywordCode) << i;
    }
#endif
  }

  const std::uint8_t* base_ = nullptr;
  std::uint64_t zeroOrAccent_ = 0;
  std::uint64_t quote_ = 0;
  std::uint64_t high_ = 0;
};

// Where a line is read from and its text written to, handed from step to step by value, so that
// both stay in registers.
struct Cursor {
  const std::uint8_t* in;
  char* out;
};

// Copies the bytes from the cursor as they are up to `end`, sixteen at a time: the copy runs on past
// it, to be overwritten by what comes next.
Cursor CopyUpTo(Cursor at, const std::uint8_t* end) {
  const std::size_t length = static_cast<std::size_t>(end - at.in);
  for (std::size_t i = 0; i < length; i += 16) {
#ifdef K7CAT_SSE2
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at.out + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(at.in + i)));
#else
    std::memcpy(at.out + i, at.in + i, 16);
#endif
  }
  return {end, at.out + length};
}

// Writes the accented letter at the cursor, or its 0x16 as it is. The line's 00 ends the three bytes
// as the end of the bytes would: no accent and no letter is 00.
Cursor PutAccent(Cursor at) {
  std::string_view utf8;
  if (FindAccentedLetter(std::span(at.in, kAccentedLetterLength), utf8) != AccentFound::kLetter) {
    *at.out++ = static_cast<char>(*at.in++);
    return at;
  }
  return {at.in + kAccentedLetterLength, std::copy(utf8.begin(), utf8.end(), at.out)};
}

// Writes the literal bytes from the cursor up to a quote (in a `Run::kQuoted`) or the line's 00,
// accented letters in UTF-8; stops on the quote or the 00.
template <Run run>
Cursor PutLiteral(Cursor at, RunEnds& runEnds) {
  for (;;) {
    at = CopyUpTo(at, runEnds.Next<run>(at.in));
    if (*at.in != basic::kAccentPrefix) return at;
    at = PutAccent(at);
  }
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

// The codes of a listing that no keyword of its table holds.
struct UnknownCodes {
  std::bitset<256>& statements;
  std::bitset<256>& functions;
};

// Writes a line's text from the cursor as LIST does, each byte as its glyph says, up to the line's
// 00, where it stops: runs of characters are copied sixteen bytes at a time, keywords in one store.
Cursor ListText(Cursor at, RunEnds& runEnds, const Glyphs& glyphs, UnknownCodes unknown) {
  const std::uint8_t* characterRunEnd = nullptr;  // where the last run of characters ended
  for (;;) {
    // Keywords and characters first: most bytes are one or the other.
    const Glyph& glyph = glyphs.bytes[*at.in];
    if (glyph.kind == Kind::kKeyword) [[likely]] {
      at = {at.in + 1, Put(at.out, glyph)};
      continue;
    }
    if (glyph.kind == Kind::kCharacter) [[likely]] {
      at = CopyUpTo(at, runEnds.Next<Run::kPlain>(at.in));
      characterRunEnd = at.in;
      continue;
    }
    switch (glyph.kind) {
      case Kind::kLineEnd:
        return at;
      case Kind::kQuote:
        *at.out++ = static_cast<char>(*at.in++);
        at = PutLiteral<Run::kQuoted>(at, runEnds);
        if (*at.in == '"') *at.out++ = static_cast<char>(*at.in++);  // the closing quote
        break;
      case Kind::kElse:
      case Kind::kApostrophe:
        // A colon at the end of a run of characters is the machine's own, not shown; a 3A that
        // ends something else (a function's code, the line's number) is no colon.
        if (characterRunEnd == at.in && at.in[-1] == ':') --at.out;
        at = {at.in + 1, Put(at.out, glyph)};
        if (glyph.kind == Kind::kApostrophe) return PutLiteral<Run::kRemark>(at, runEnds);
        break;
      case Kind::kRemark:
        return PutLiteral<Run::kRemark>({at.in + 1, Put(at.out, glyph)}, runEnds);
      case Kind::kAccent:
        at = PutAccent(at);
        break;
      case Kind::kFunction:
        if (at.in[1] == basic::kLineEnd) {  // a lone FF: no table holds it
          unknown.statements.set(*at.in);
          at = {at.in + 1, PutUnknown(at.out, "{", *at.in)};
        } else if (const Glyph& function = glyphs.functions[at.in[1]]; function.kind == Kind::kKeyword) {
          at = {at.in + 2, Put(at.out, function)};
        } else {
          unknown.functions.set(at.in[1]);
          at = {at.in + 2, PutUnknown(at.out, "{FF ", at.in[1])};
        }
        break;
      case Kind::kUnknown:
        unknown.statements.set(*at.in);
        at = {at.in + 1, PutUnknown(at.out, "{", *at.in)};
        break;
      case Kind::kKeyword:
      case Kind::kCharacter:
        break;  // above
    }
  }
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
  faults_.push_back({text_->View().size(), {BlockAt(offset), line, std::move(what), std::nullopt}});
}

void ProgramListing::ReportLineFaults(const basic::StoredLine& line, bool linksAreLengths) {
  const std::size_t at = basic::kProgramPrefixLength + line.offset;
  if (!line.LinkFollows()) {
    const char* const expected = linksAreLengths ? ", where the line's length gives " : ", where the link before gives ";
    Report(at, line.number, "link " + Hex16(line.link) + expected + Hex16(line.expectedLink));
  }
  if (!line.NumberRises()) {
    Report(at, line.number, "comes after line " + std::to_string(line.previousNumber) + ": the numbers do not rise");
  }
  if (!line.complete && beyondCapacity_ == 0) {
    Report(at, line.number, "the program ends inside this line, before its 00");
  }
}

std::size_t ProgramListing::ListLines(std::span<const std::uint8_t> lines, basic::Dialect dialect) {
  const Glyphs& glyphs = GlyphsOf(dialect);
  const UnknownCodes unknown{unknownStatements_, unknownFunctions_};
  // Each stored byte gives at most kMostTextPerByte characters; a line's link, number and 00 give
  // its number, space and line end.
  char* out = text_->Room(lines.size() * kMostTextPerByte + kWritePast);
  RunEnds runEnds(lines.data());
  const auto listLine = [&](const basic::StoredLine& line, const std::uint8_t* text) {
    out = WriteNumber(out, line.number);
    *out++ = ' ';
    const Cursor end = ListText({text, out}, runEnds, glyphs, unknown);
    std::memcpy(end.out, lineEnd_, sizeof lineEnd_);  // LF or CR LF, in one store
    out = end.out + lineEndLength_;
    return end.in;
  };
  basic::LineReader reader(lines);
  basic::StoredLine line;
  bool cutReported = false;
  while (reader.Next(line, listLine)) {
    if (!line.LinkFollows() || !line.NumberRises() || !line.complete) [[unlikely]] {
      text_->EndAt(out);  // each fault after the text of its line
      ReportLineFaults(line, reader.LinksAreLengths());
      cutReported = cutReported || (!line.complete && beyondCapacity_ == 0);
    }
  }
  text_->EndAt(out);

  const bool capped = beyondCapacity_ > 0;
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
    // Links that are lines' lengths are BASIC 128's. Else listed in BASIC 1.0 first: a program
    // that turns out to use BASIC 128's own codes is listed again, the rare one that pays twice.
    if (mayBeBasic128_ && basic::LineReader(lines).LinksAreLengths()) summary.dialect = basic::Dialect::kTo7Basic128;
    const std::size_t prefixFaults = faults_.size();
    trailing = ListLines(lines, summary.dialect);
    if (mayBeBasic128_ && summary.dialect != basic::Dialect::kTo7Basic128 && UsedBasic128Codes()) {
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
