#include "basic/keywords.h"

#include <span>

namespace basic {
namespace {

struct Code {
  std::uint8_t code;
  std::string_view name;
};

// The MO5's BASIC 1.0: statements and operators from 0x80 to 0xD5.
constexpr Code kMo5Statements[] = {
    {0x80, "END"},    {0x81, "FOR"},     {0x82, "NEXT"},   {0x83, "DATA"},    {0x84, "DIM"},
    {0x85, "READ"},   {0x87, "GO"},      {0x88, "RUN"},    {0x89, "IF"},      {0x8A, "RESTORE"},
    {0x8B, "RETURN"}, {0x8C, "REM"},     {0x8D, "'"},      {0x8E, "STOP"},    {0x8F, "ELSE"},
    {0x90, "TRON"},   {0x91, "TROFF"},   {0x92, "DEFSTR"}, {0x93, "DEFINT"},  {0x94, "DEFSNG"},
    {0x96, "ON"},     {0x97, "TUNE"},    {0x98, "ERROR"},  {0x99, "RESUME"},  {0x9A, "AUTO"},
    {0x9B, "DELETE"}, {0x9C, "LOCATE"},  {0x9D, "CLS"},    {0x9E, "CONSOLE"}, {0x9F, "PSET"},
    {0xA0, "MOTOR"},  {0xA1, "SKIPF"},   {0xA2, "EXEC"},   {0xA3, "BEEP"},    {0xA4, "COLOR"},
    {0xA5, "LINE"},   {0xA6, "BOX"},     {0xA8, "ATTRB"},  {0xA9, "DEF"},     {0xAA, "POKE"},
    {0xAB, "PRINT"},  {0xAC, "CONT"},    {0xAD, "LIST"},   {0xAE, "CLEAR"},   {0xAF, "DOS"},
    {0xB1, "NEW"},    {0xB2, "SAVE"},    {0xB3, "LOAD"},   {0xB4, "MERGE"},   {0xB5, "OPEN"},
    {0xB6, "CLOSE"},  {0xB7, "INPEN"},   {0xB8, "PEN"},    {0xB9, "PLAY"},    {0xBA, "TAB("},
    {0xBB, "TO"},     {0xBC, "SUB"},     {0xBD, "FN"},     {0xBE, "SPC("},    {0xBF, "USING"},
    {0xC0, "USR"},    {0xC1, "ERL"},     {0xC2, "ERR"},    {0xC3, "OFF"},     {0xC4, "THEN"},
    {0xC5, "NOT"},    {0xC6, "STEP"},    {0xC7, "+"},      {0xC8, "-"},       {0xC9, "*"},
    {0xCA, "/"},      {0xCB, "^"},       {0xCC, "AND"},    {0xCD, "OR"},      {0xCE, "XOR"},
    {0xCF, "EQV"},    {0xD0, "IMP"},     {0xD1, "MOD"},    {0xD2, "@"},       {0xD3, ">"},
    {0xD4, "="},      {0xD5, "<"},
};

// Its functions, 0xFF then 0x80 to 0xA6. INPUT and SCREEN are stored with these codes as
// statements too.
constexpr Code kMo5Functions[] = {
    {0x80, "SGN"},    {0x81, "INT"},    {0x82, "ABS"},   {0x83, "FRE"},    {0x84, "SQR"},
    {0x85, "LOG"},    {0x86, "EXP"},    {0x87, "COS"},   {0x88, "SIN"},    {0x89, "TAN"},
    {0x8A, "PEEK"},   {0x8B, "LEN"},    {0x8C, "STR$"},  {0x8D, "VAL"},    {0x8E, "ASC"},
    {0x8F, "CHR$"},   {0x90, "EOF"},    {0x91, "CINT"},  {0x94, "FIX"},    {0x95, "HEX$"},
    {0x97, "STICK"},  {0x98, "STRIG"},  {0x99, "GR$"},   {0x9A, "LEFT$"},  {0x9B, "RIGHT$"},
    {0x9C, "MID$"},   {0x9D, "INSTR"},  {0x9E, "VARPTR"}, {0x9F, "RND"},   {0xA0, "INKEY$"},
    {0xA1, "INPUT"},  {0xA2, "CSRLIN"}, {0xA3, "POINT"}, {0xA4, "SCREEN"}, {0xA5, "POS"},
    {0xA6, "PTRIG"},
};

// The TO7-70's BASIC 1.0 differs from the MO5's on these codes only.
constexpr Code kTo7Statements[] = {{0x86, "LET"},   {0x95, "DEFDBL"}, {0x97, "WAIT"},
                                  {0xA7, "UNMASK"}, {0xAF, "WHILE"}, {0xB0, "WEND"}};
constexpr Code kTo7Functions[] = {{0x92, "CSNG"}, {0x93, "CDBL"}, {0x96, "OCT$"}};

// BASIC 128 differs from the TO7's BASIC 1.0 on AF and B0, and has more codes.
constexpr Code kBasic128Statements[] = {
    {0xAF, "INTERVAL"}, {0xB0, "KEY"},     {0xD6, "DSKINI"}, {0xD7, "DSKO$"},   {0xD8, "KILL"},
    {0xD9, "NAME"},     {0xDA, "FIELD"},   {0xDB, "LSET"},   {0xDC, "RSET"},    {0xDD, "PUT"},
    {0xDE, "GET"},      {0xDF, "VERIFY"},  {0xE0, "DEVICE"}, {0xE1, "DIR"},     {0xE2, "FILES"},
    {0xE3, "WRITE"},    {0xE4, "UNLOAD"},  {0xE5, "BACKUP"}, {0xE6, "COPY"},    {0xE7, "CIRCLE"},
    {0xE8, "PAINT"},    {0xE9, "RESET"},   {0xEA, "RENUM"},  {0xEB, "SWAP"},    {0xEC, "DENSITY"},
    {0xED, "WINDOW"},   {0xEE, "PATTERN"}, {0xEF, "DO"},     {0xF0, "LOOP"},    {0xF1, "EXIT"},
    {0xF2, "INMOUSE"},  {0xF3, "MOUSE"},   {0xF4, "CHAIN"},  {0xF5, "COMMON"},  {0xF6, "SEARCH"},
    {0xF7, "FWD"},      {0xF8, "TURTLE"},
};
constexpr Code kBasic128Functions[] = {
    {0xA7, "DSKF"},    {0xA8, "CVI"},     {0xA9, "CVS"},     {0xAA, "CVD"},   {0xAB, "MKI$"},
    {0xAC, "MKS$"},    {0xAD, "MKD$"},    {0xAE, "LOC"},     {0xAF, "LOF"},   {0xB0, "SPACE$"},
    {0xB1, "STRING$"}, {0xB2, "DSKI$"},   {0xB3, "FKEY$"},   {0xB4, "MIN("}, {0xB5, "MAX("},
    {0xB6, "ATN"},     {0xB7, "CRUNCH$"}, {0xB8, "MTRIG"},   {0xB9, "EVAL"},  {0xBA, "PALETTE"},
    {0xBB, "BANK"},    {0xBC, "HEAD"},    {0xBD, "ROT"},     {0xBE, "SHOW"},  {0xBF, "ZOOM"},
    {0xC0, "TRACE"},
};

constexpr void Set(std::array<std::string_view, 128>& names, std::span<const Code> codes) {
  for (const auto& [code, name] : codes) names[code - kFirstKeywordCode] = name;
}

// Each table is the one before it with its own changes.
constexpr KeywordTable Mo5Table() {
  KeywordTable table{};
  Set(table.statements, kMo5Statements);
  Set(table.functions, kMo5Functions);
  return table;
}
constexpr KeywordTable To7Table() {
  KeywordTable table = Mo5Table();
  Set(table.statements, kTo7Statements);
  Set(table.functions, kTo7Functions);
  return table;
}
constexpr KeywordTable Basic128Table() {
  KeywordTable table = To7Table();
  Set(table.statements, kBasic128Statements);
  Set(table.functions, kBasic128Functions);
  return table;
}

constexpr KeywordTable kMo5 = Mo5Table();
constexpr KeywordTable kTo7 = To7Table();
constexpr KeywordTable kBasic128 = Basic128Table();

}  // namespace

const KeywordTable& KeywordsOf(Dialect dialect) {
  switch (dialect) {
    case Dialect::kMo5: return kMo5;
    case Dialect::kTo7: return kTo7;
    case Dialect::kTo7Basic128: return kBasic128;
  }
  return kMo5;
}

}  // namespace basic
