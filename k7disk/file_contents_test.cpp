#include "k7disk/file_contents.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "disk/file_names.h"
#include "tape/file_writer.h"

namespace k7disk {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// 10 PRINT as the MO5 stores it, and SAVEM of 3 bytes at 0x3000.
const Bytes kTokenized = {0xFF, 0x00, 0x08, 0x25, 0xAA, 0x00, 0x0A, 0xAB, 0x00, 0x00, 0x00};
const Bytes kCode = {0x00, 0x00, 0x03, 0x30, 0x00, 0x86, 0x41, 0x39, 0xFF, 0x00, 0x00, 0x30, 0x00};

// One file of a tape, as the MO5 saves it.
Bytes TapeFile(const char* eleven, tape::FileType type, tape::Mode mode, const Bytes& payload) {
  std::array<std::uint8_t, 11> fields;
  std::copy_n(eleven, 11, fields.begin());
  const std::span<const std::uint8_t, 11> all(fields);
  const tape::FileHeader header = {.name = all.first<8>(),
                                   .extension = all.subspan<8, 3>(),
                                   .fileType = type,
                                   .mode = mode,
                                   .modeCopy = static_cast<std::uint8_t>(mode)};
  return tape::FileImage<tape::kMo5Layout>(header, payload);
}

struct Given {
  std::string name;
  std::uint8_t fileType;
  std::uint8_t mode;
  Bytes bytes;
};

std::vector<Given> Files(const FileContents& contents) {
  std::vector<Given> files;
  for (const DiskFile& file : contents.files) {
    files.push_back({disk::NameText(file.name), file.fileType, file.mode, file.bytes});
  }
  return files;
}

bool operator==(const Given& a, const Given& b) {
  return a.name == b.name && a.fileType == b.fileType && a.mode == b.mode && a.bytes == b.bytes;
}
void PrintTo(const Given& g, std::ostream* out) {
  *out << g.name << " type " << int{g.fileType} << " mode " << int{g.mode} << " " << g.bytes.size() << " bytes";
}

TEST(ReadFileContents, EachKindWithItsTypeModeAndName) {
  const Bytes tape = [] {
    Bytes both = TapeFile("HELLO   BAS", tape::FileType::kBasic, tape::Mode::kText, Text("\r10 PRINT\r20 END\r"));
    const Bytes code = TapeFile("PDE     DES", tape::FileType::kMachineCode, tape::Mode::kBinary, kCode);
    both.insert(both.end(), code.begin(), code.end());
    return both;
  }();
  struct Case {
    const char* path;
    Bytes bytes;
    std::vector<Given> files;
  };
  const Case cases[] = {
      {"jeu.bin", kTokenized, {{"JEU.BAS", 0, 0x00, kTokenized}}},
      {"menu.bat", kTokenized, {{"MENU.BAT", 0, 0x00, kTokenized}}},
      {"dir/JEU", kTokenized, {{"JEU.BAS", 0, 0x00, kTokenized}}},
      {"pde.des", kCode, {{"PDE.DES", 2, 0x00, kCode}}},
      {"code.bas", kCode, {{"CODE.BIN", 2, 0x00, kCode}}},
      {"code", kCode, {{"CODE.BIN", 2, 0x00, kCode}}},
      {"mylonggamename.basic", kCode, {{"MYLONGGA.BIN", 2, 0x00, kCode}}},
      {"game.k7", tape, {{"HELLO.BAS", 0, 0xFF, Text("\r\n10 PRINT\r\n20 END\r\n")}, {"PDE.DES", 2, 0x00, kCode}}},
      // A listing: its lines in order, each once, empty ones dropped, an accented letter as typed
      // on the machine, the space after each number as LIST writes it.
      {"hello.txt",
       Text("20 END\n\n  10PRINT \"\xC3\xA9t\xC3\xA9\"\r\n30 A\n30\n"),
       {{"HELLO.BAS", 0, 0xFF, Text("\r\n10 PRINT \"\x16\x42" "et\x16\x42" "e\"\r\n20 END\r\n")}}},
      {"scores.dat", Text("1,2\n\n3\r\n4"), {{"SCORES.DAT", 1, 0xFF, Text("1,2\r\n\r\n3\r\n4")}}},
      {"main.Asm", Text("\tLDA #1\r"), {{"MAIN.ASM", 3, 0xFF, Text("\tLDA #1\r\n")}}},
      {"notes.data", Text("10 REM\n"), {{"NOTES.BAS", 0, 0xFF, Text("\r\n10 REM\r\n")}}},
      {"empty.bas", {}, {{"EMPTY.BAS", 0, 0xFF, Text("\r\n")}}},
  };
  for (const Case& c : cases) {
    const FileContents contents = ReadFileContents(c.path, c.bytes, std::nullopt, "game.fd");
    EXPECT_TRUE(contents.messages.empty()) << c.path << ": " << contents.messages[0].what;
    EXPECT_EQ(Files(contents), c.files) << c.path;
  }
}

TEST(ReadFileContents, NameGivesTheOneFilesName) {
  const GivenName code{"CODE", "BIN"};
  EXPECT_EQ(Files(ReadFileContents("-", kCode, code, "d.fd")), (std::vector<Given>{{"CODE.BIN", 2, 0x00, kCode}}));
  // Without an extension, the kind's; with DAT, text is data.
  EXPECT_EQ(Files(ReadFileContents("x.txt", Text("10 END\n"), GivenName{"GO", {}}, "d.fd")),
            (std::vector<Given>{{"GO.BAS", 0, 0xFF, Text("\r\n10 END\r\n")}}));
  EXPECT_EQ(Files(ReadFileContents("-", Text("A,B\n"), GivenName{"ab", "dat"}, "d.fd")),
            (std::vector<Given>{{"ab.dat", 1, 0xFF, Text("A,B\r\n")}}));
  // It overrides a one-file tape's own name.
  const Bytes tape = TapeFile("HELLO   BAS", tape::FileType::kBasic, tape::Mode::kBinary, kTokenized);
  EXPECT_EQ(Files(ReadFileContents("-", tape, std::nullopt, "d.fd")),
            (std::vector<Given>{{"HELLO.BAS", 0, 0x00, kTokenized}}));
  EXPECT_EQ(Files(ReadFileContents("-", tape, GivenName{"JEU", {}}, "d.fd")),
            (std::vector<Given>{{"JEU.BAS", 0, 0x00, kTokenized}}));
}

TEST(ReadFileContents, RefusesWithOneLineEach) {
  Bytes twoFiles = TapeFile("A       BAS", tape::FileType::kBasic, tape::Mode::kBinary, kTokenized);
  const Bytes second = TapeFile("B       BIN", tape::FileType::kMachineCode, tape::Mode::kBinary, kCode);
  twoFiles.insert(twoFiles.end(), second.begin(), second.end());
  Bytes faulty = twoFiles;
  faulty[faulty.size() - 21 - 1] ^= 1;  // the checksum of B.BIN's data block
  const Bytes unnamed = TapeFile("           ", tape::FileType::kBasic, tape::Mode::kBinary, kTokenized);
  struct Case {
    const char* path;
    Bytes bytes;
    std::optional<GivenName> name;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"code.s19", Text("S1053000010203C6\n"), std::nullopt,
       {"holds S-records, which the disk takes in the machines' form: k7bin -m mo5 -o - code.s19 | k7disk game.fd -"}},
      {"code.hex", Text(":00000001FF\n"), std::nullopt,
       {"holds Intel HEX, which the disk takes in the machines' form: k7bin -m mo5 -o - code.hex | k7disk game.fd -"}},
      {"tape.wav", Text("RIFF\x01\x02"), std::nullopt,
       {"holds none of what a FILE may: a BASIC program (tokenized, or a listing), machine code in the machines' "
        "form, a K7 image, or text"}},
      {"-", Text("10 END\n"), std::nullopt, {"standard input needs --name, unless it holds a K7 image"}},
      {".hidden", kCode, std::nullopt, {"gives no name on the disk (--name gives one)"}},
      {"my game.bas", kTokenized, std::nullopt,
       {"the name 'MY GAME' holds a space, which no name on the disk can (--name gives another)"}},
      {"bad.bas", Text("10 PRINT\nPRINT\n70000 END\n"), std::nullopt,
       {"line 2: has no line number", "line 3: line number 70000 is above 63999 (the machine stops loading there)"}},
      {"two.k7", twoFiles, GivenName{"X", {}}, {"--name names one file, and this tape holds 2"}},
      {"faulty.k7", faulty, std::nullopt,
       {"B.BIN has a fault on the tape: byte 139, block 1 of B.BIN: checksum 0x9F, the block's bytes give 0x9E"}},
      {"unnamed.k7", unnamed, std::nullopt,
       {"a file with a blank name: a name on the disk has 1 to 8 characters, and this one none (--name gives "
        "another)"}},
  };
  for (const Case& c : cases) {
    const FileContents contents = ReadFileContents(c.path, c.bytes, c.name, "game.fd");
    std::vector<std::string> lines;
    for (const FileMessage& message : contents.messages) {
      EXPECT_TRUE(message.refuses) << message.what;
      lines.push_back(message.what);
    }
    EXPECT_EQ(lines, c.lines) << c.path;
    EXPECT_TRUE(contents.Refused()) << c.path;
  }
}

}  // namespace
}  // namespace k7disk
