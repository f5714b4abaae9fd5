// The DOS's names, its text files and what boots a disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk/boot.h"
#include "disk/face_files.h"
#include "disk/file_names.h"
#include "disk/text_files.h"

namespace disk {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

NameFields Fields(const char* eleven) {
  NameFields fields;
  std::copy_n(eleven, fields.size(), fields.begin());
  return fields;
}

TEST(FileNames, OneToEightCharactersAndAnExtensionOfUpToThree) {
  std::string why;
  EXPECT_EQ(MakeNameFields("GAME", "BAS", why), Fields("GAME    BAS"));
  EXPECT_EQ(MakeNameFields("BLITZ!", "", why), Fields("BLITZ!     "));
  EXPECT_EQ(MakeNameFields("a-b_c#12", "x~", why), Fields("a-b_c#12x~ "));
  struct Refused {
    const char* name;
    const char* extension;
    const char* why;
  };
  for (const Refused& c : {Refused{"", "BAS", "a name on the disk has 1 to 8 characters, and this one none"},
                           Refused{"NINECHARS", "", "the name 'NINECHARS' has 9 characters, over the 8 of a name on the disk"},
                           Refused{"A", "BASIC", "the extension 'BASIC' has 5 characters, over the 3 of a name on the disk"},
                           Refused{"MY GAME", "", "the name 'MY GAME' holds a space, which no name on the disk can"},
                           Refused{"A*", "", "the name 'A*' holds '*', which no name on the disk can"},
                           Refused{"A", "B:", "the extension 'B:' holds ':', which no name on the disk can"},
                           Refused{"\"Q\"", "", "the name '\"Q\"' holds '\"', which no name on the disk can"},
                           Refused{"\xC3\xA9T\xC3\xA9", "",
                                   "the name '\xC3\xA9T\xC3\xA9' holds a character outside printable ASCII, which no "
                                   "name on the disk can"}}) {
    EXPECT_FALSE(MakeNameFields(c.name, c.extension, why)) << c.name;
    EXPECT_EQ(why, c.why);
  }
  for (const char* name : {"A?", "A.B", "A/B"}) EXPECT_FALSE(MakeNameFields(name, "", why)) << name;
}

TEST(FileNames, AreComparedAndMatchedUpperCased) {
  EXPECT_TRUE(SameName(Fields("game    bas"), Fields("GAME    BAS")));
  EXPECT_FALSE(SameName(Fields("GAME    BAS"), Fields("GAME    BIN")));
  struct Match {
    const char* pattern;
    const char* fields;
    bool matches;
  };
  for (const Match& c : {Match{"*.BAS", "GAME    BAS", true}, Match{"*.bas", "GAME    BAS", true},
                         Match{"*.BAS", "GAME    BIN", false}, Match{"GAME", "GAME    BAS", false},
                         Match{"GAME", "GAME       ", true}, Match{"G?ME.*", "GAME    BIN", true},
                         Match{"*", "AUTO    BAT", true}, Match{"*A*T*", "AUTO    BAT", true},
                         Match{"?", "AB         ", false}, Match{"*.*", "AB         ", false}}) {
    EXPECT_EQ(NameMatches(c.pattern, Fields(c.fields)), c.matches) << c.pattern << " " << c.fields;
  }
}

TEST(TextFiles, EveryLineEndsInCrLf) {
  struct Case {
    const char* text;
    const char* dos;
  };
  for (const Case& c : {Case{"\r10 PRINT\r20 END\r", "\r\n10 PRINT\r\n20 END\r\n"}, Case{"a\nb\n", "a\r\nb\r\n"},
                        Case{"a\r\nb", "a\r\nb"}, Case{"\r\r\n\n\n\r", "\r\n\r\n\r\n\r\n\r\n"}, Case{"", ""},
                        Case{"\t1,2\x9a", "\t1,2\x9a"}}) {
    EXPECT_EQ(WithDosLineEnds(Text(c.text)), Text(c.dos)) << c.text;
  }
  const std::vector<std::string> lines = {"10 PRINT", "20 END"};
  EXPECT_EQ(TextProgram(lines), Text("\r\n10 PRINT\r\n20 END\r\n"));
  EXPECT_EQ(TextProgram({}), Text("\r\n"));
}

DirectoryEntry Entry(const char* eleven, FileType type) {
  DirectoryEntry entry;
  std::copy_n(eleven, 8, entry.name.begin());
  std::copy_n(eleven + 8, 3, entry.extension.begin());
  entry.fileType = static_cast<std::uint8_t>(type);
  return entry;
}

TEST(Boot, AutoBatRunsAProgramOrLoadsAndRunsCode) {
  struct Case {
    const char* fields;
    FileType type;
    const char* program;
  };
  for (const Case& c : {Case{"BLITZ!  BAS", FileType::kBasic, "\r\n10 RUN\"BLITZ!\"\r\n"},
                        Case{"MENU    BAT", FileType::kBasic, "\r\n10 RUN\"MENU.BAT\"\r\n"},
                        Case{"CODE    BIN", FileType::kMachineCode, "\r\n10 LOADM\"CODE\",,R\r\n"},
                        Case{"PDE     DES", FileType::kMachineCode, "\r\n10 LOADM\"PDE.DES\",,R\r\n"},
                        Case{"JEU     bin", FileType::kMachineCode, "\r\n10 LOADM\"JEU\",,R\r\n"}}) {
    std::string why;
    EXPECT_EQ(AutorunProgram(Entry(c.fields, c.type), why), Text(c.program)) << c.fields << why;
  }
  std::string why;
  EXPECT_FALSE(AutorunProgram(Entry("SCORES  DAT", FileType::kData), why));
  EXPECT_EQ(why, "is neither a BASIC program nor machine code: the DOS can run only those");
  EXPECT_FALSE(AutorunProgram(Entry("SRC     ASM", FileType::kSource), why));
  EXPECT_FALSE(AutorunProgram(Entry("GAME       ", FileType::kBasic), why));
  EXPECT_EQ(why, "has no extension, and RUN\"GAME\" would look for GAME.BAS");
}

// A DOS disk: blocks 0 to 4 reserved, holding bytes that tell where they stand.
Bytes DosDisk(const Geometry& geometry, std::vector<int> blocks = {0, 1, 2, 3, 4}) {
  Bytes face(geometry.FaceSize());
  FormatFace(face, geometry);
  FaceEditor editor(face, geometry);
  for (int block : blocks) {
    Bytes bytes(8 * 256);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(block * 3 + i);
    editor.Reserve(block, bytes);
  }
  return face;
}

TEST(Boot, TheDosIsCopiedBlockForBlockOntoADiskWithoutIt) {
  const Bytes dos = DosDisk(kDouble40);
  Bytes face(kDouble80.FaceSize());
  FormatFace(face, kDouble80);
  FaceEditor editor(face, kDouble80);
  ASSERT_EQ(editor.Put({Fields("GAME    BAS"), 0, 0x00, Text("xyz")}), PutResult::kPut);  // on block 38
  const FaceView dosView(dos, kDouble40);
  ASSERT_EQ(WhyNoSystemCopy(dosView, editor.View()), "");
  CopySystem(dosView, editor);
  EXPECT_EQ(DosBlocks(editor.View()), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(std::equal(dos.begin(), dos.begin() + 5 * 8 * 256, face.begin()));
  EXPECT_TRUE(
      std::all_of(face.begin() + 5 * 8 * 256, face.begin() + 6 * 8 * 256, [](std::uint8_t b) { return b == 0xE5; }));
  EXPECT_EQ(ReadFaceFiles(editor.View()).Faults(), 0u);
  EXPECT_EQ(editor.View().FreeBlocks(), 160 - 2 - 5 - 1);
}

TEST(Boot, NoDosIsCopiedWhereItCannotStand) {
  Bytes blank(kDouble40.FaceSize());
  FormatFace(blank, kDouble40);
  const Bytes dos = DosDisk(kDouble40);
  EXPECT_EQ(WhyNoSystemCopy(FaceView(blank, kDouble40), FaceView(blank, kDouble40)),
            "reserves no block outside track 20: it holds no DOS");
  const Bytes far = DosDisk(kDouble80, {0, 1, 120});
  EXPECT_EQ(WhyNoSystemCopy(FaceView(far, kDouble80), FaceView(blank, kDouble40)),
            "holds its DOS on blocks up to 120, past the 40 tracks of the disk");
  Bytes taken = blank;
  FaceEditor editor(taken, kDouble40);
  std::vector<std::uint8_t> bytes(36 * 8 * 255);  // 37 blocks: tracks 19 down to 2, then block 2
  ASSERT_EQ(editor.Put({Fields("BIG     BIN"), 2, 0x00, bytes}), PutResult::kPut);
  EXPECT_EQ(WhyNoSystemCopy(FaceView(dos, kDouble40), editor.View()),
            "holds its DOS on blocks 2, 4, where files of the disk stand");
}

}  // namespace
}  // namespace disk
