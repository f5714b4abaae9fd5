#include "k7tok/tokenizer.h"

#include <algorithm>
#include <array>

#include "basic/accents.h"

namespace k7tok {
namespace {

using basic::KeywordTable;

constexpr std::uint8_t kUnprotected = 0xFF;
constexpr std::uint8_t kColon = ':';
constexpr std::uint8_t kQuote = '"';

bool IsLetter(std::uint8_t b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }
bool IsDigit(std::uint8_t b) { return b >= '0' && b <= '9'; }
std::uint8_t Upper(std::uint8_t b) { return b >= 'a' && b <= 'z' ? static_cast<std::uint8_t>(b - 0x20) : b; }

struct Keyword {
  std::string_view name;
  std::uint8_t code;
  bool function;
};

// One dialect's keywords by their first character, each list in table order: statements first,
// then functions. The apostrophe is left out: it is stored on its own terms.
class KeywordIndex {
 public:
  explicit KeywordIndex(const KeywordTable& table) {
    for (const bool function : {false, true}) {
      const auto& names = function ? table.functions : table.statements;
      for (std::size_t index = 0; index < names.size(); ++index) {
        const std::string_view name = names[index];
        if (name.empty() || name == "'") continue;
        const auto code = static_cast<std::uint8_t>(basic::kFirstKeywordCode + index);
        byFirst_[static_cast<std::uint8_t>(name[0])].push_back({name, code, function});
      }
    }
  }

  /// The first keyword whose letters stand at `at` in `text`, upper-cased; nullptr when none does.
  const Keyword* Match(std::string_view text, std::size_t at) const {
    for (const Keyword& keyword : byFirst_[Upper(static_cast<std::uint8_t>(text[at]))]) {
      if (keyword.name.size() > text.size() - at) continue;
      std::size_t k = 1;
      while (k < keyword.name.size() && Upper(static_cast<std::uint8_t>(text[at + k])) == keyword.name[k]) ++k;
      if (k == keyword.name.size()) return &keyword;
    }
    return nullptr;
  }

 private:
  std::array<std::vector<Keyword>, 256> byFirst_;
};

const KeywordIndex& IndexOf(basic::Dialect dialect) {
  static const KeywordIndex mo5(basic::KeywordsOf(basic::Dialect::kMo5));
  static const KeywordIndex to7(basic::KeywordsOf(basic::Dialect::kTo7));
  return dialect == basic::Dialect::kMo5 ? mo5 : to7;
}

// Reading the listing left a byte 0x16 only at the start of an accent sequence.
bool IsAccentSequence(std::string_view text, std::size_t at) {
  return static_cast<std::uint8_t>(text[at]) == basic::kAccentPrefix && at + 2 < text.size();
}

class LineTokenizer {
 public:
  LineTokenizer(std::string_view text, const Machine& machine, std::vector<std::uint8_t>& out)
      : text_(text), machine_(machine), keywords_(IndexOf(machine.dialect)), out_(out) {}

  void Run() {
    bool inName = false;
    while (at_ < text_.size()) {
      const auto b = static_cast<std::uint8_t>(text_[at_]);
      if (IsAccentSequence(text_, at_)) {
        PutAccentOutsideQuotes(true);
        // The letter left alone is a letter of a name; with its accent it is no letter.
        inName = !machine_.keepsAccentsInCode;
        continue;
      }
      if (inName && (IsLetter(b) || IsDigit(b))) {
        Put(Upper(b));
        ++at_;
        continue;
      }
      inName = false;
      if (b == kQuote) {
        PutQuoted();
      } else if (b == '?') {
        Put(basic::kPrint);
        ++at_;
      } else if (b == '\'') {
        Put(kColon);
        Put(basic::kApostrophe);
        ++at_;
        return PutRest();
      } else if (const Keyword* keyword = keywords_.Match(text_, at_)) {
        at_ += keyword->name.size();
        if (keyword->function) Put(basic::kFunctionPrefix);
        if (!keyword->function && keyword->code == basic::kElse) Put(kColon);
        Put(keyword->code);
        if (keyword->function) continue;
        if (keyword->code == basic::kRem) return PutRest();
        if (keyword->code == basic::kData) PutData();
      } else {
        inName = IsLetter(b);
        Put(Upper(b));
        ++at_;
      }
    }
  }

 private:
  void Put(std::uint8_t b) { out_.push_back(b); }
  void PutAsIs(std::size_t count) {
    out_.insert(out_.end(), text_.begin() + at_, text_.begin() + at_ + count);
    at_ += count;
  }

  // An accented letter outside quotes and REM: 16 xx and the letter, or the letter alone, as the
  // machine keeps it; upper-cased in code, not in DATA.
  void PutAccentOutsideQuotes(bool upperCase) {
    const auto letter = static_cast<std::uint8_t>(text_[at_ + 2]);
    if (machine_.keepsAccentsInCode) PutAsIs(2);
    else at_ += 2;
    Put(upperCase ? Upper(letter) : letter);
    ++at_;
  }

  // From an opening quote to the closing one, or to the end of the line.
  void PutQuoted() {
    const std::size_t closing = text_.find(static_cast<char>(kQuote), at_ + 1);
    PutAsIs(closing == std::string_view::npos ? text_.size() - at_ : closing + 1 - at_);
  }

  void PutRest() { PutAsIs(text_.size() - at_); }

  // After DATA: literal to the end of the line, or up to a ':' outside quotes on a machine whose
  // DATA ends there; that ':' is left to the code after it.
  void PutData() {
    bool quoted = false;
    while (at_ < text_.size()) {
      const auto b = static_cast<std::uint8_t>(text_[at_]);
      if (b == kColon && !quoted && machine_.dataEndsAtColon) return;
      if (!quoted && IsAccentSequence(text_, at_)) {
        PutAccentOutsideQuotes(false);
        continue;
      }
      if (b == kQuote) quoted = !quoted;
      Put(b);
      ++at_;
    }
  }

  std::string_view text_;
  const Machine& machine_;
  const KeywordIndex& keywords_;
  std::vector<std::uint8_t>& out_;
  std::size_t at_ = 0;
};

void PutWord(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t word) {
  out[at] = static_cast<std::uint8_t>(word >> 8);
  out[at + 1] = static_cast<std::uint8_t>(word);
}

}  // namespace

void TokenizeLine(std::string_view text, const Machine& machine, std::vector<std::uint8_t>& out) {
  LineTokenizer(text, machine, out).Run();
}

std::optional<std::vector<std::uint8_t>> StoredProgram(std::span<const basic::ProgramLine> lines,
                                                       const Machine& machine) {
  constexpr std::size_t kLengthEnd = 3;  // FF and the length come first
  std::vector<std::uint8_t> out = {kUnprotected, 0, 0};
  std::size_t room = kLengthEnd + 2;  // a line grows by a byte at most when tokenized
  for (const basic::ProgramLine& line : lines) room += line.text.size() + 6;
  out.reserve(std::min(room, kLengthEnd + kLongestStoredProgram + 1));
  std::uint32_t link = machine.firstLinkAddress;
  for (const basic::ProgramLine& line : lines) {
    const std::size_t start = out.size();
    out.resize(start + 4);
    PutWord(out, start + 2, line.number);
    TokenizeLine(line.text, machine, out);
    out.push_back(0);
    link += static_cast<std::uint32_t>(out.size() - start);
    PutWord(out, start, link & 0xFFFF);
    if (out.size() - kLengthEnd > kLongestStoredProgram) return std::nullopt;
  }
  out.insert(out.end(), {0, 0});
  if (out.size() - kLengthEnd > kLongestStoredProgram) return std::nullopt;
  PutWord(out, 1, static_cast<std::uint32_t>(out.size() - kLengthEnd));
  return out;
}

}  // namespace k7tok
