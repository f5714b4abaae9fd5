#include "tape/tape_files.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tape/file_writer.h"

namespace tape {
namespace {

using Bytes = std::vector<std::uint8_t>;

template <const Layout& layout>
Bytes File(const char* name, FileType type, Mode mode, const Bytes& payload) {
  std::array<std::uint8_t, kNameLength + kExtensionLength> fields;
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = static_cast<std::uint8_t>(name[i]);
  const std::span<const std::uint8_t, kNameLength + kExtensionLength> all(fields);
  const FileHeader header = {.name = all.template first<kNameLength>(),
                             .extension = all.template subspan<kNameLength, kExtensionLength>(),
                             .fileType = type,
                             .mode = mode,
                             .modeCopy = static_cast<std::uint8_t>(mode)};
  return FileImage<layout>(header, payload);
}

Bytes Joined(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Bytes kText = {0x0D, '1', '0', ' ', 'E', 'N', 'D', 0x0D};

TEST(TakeTapeFiles, GivesEachFileWithItsPayload) {
  Bytes code(600);
  for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(i);
  for (const bool mo5 : {true, false}) {
    SCOPED_TRACE(mo5 ? "MO5" : "TO7");
    const auto file = mo5 ? File<kMo5Layout> : File<kTo7Layout>;
    const Bytes image = Joined(file("HELLO   BAS", FileType::kBasic, Mode::kText, kText),
                               file("CODE    BIN", FileType::kMachineCode, Mode::kBinary, code));
    for (const Bytes& signed_ : {image, Joined(Bytes{'D', 'C', 'M', 'O', '5'}, image)}) {
      const std::optional<TakenFiles> taken = TakeTapeFiles(signed_);
      ASSERT_TRUE(taken);
      ASSERT_EQ(taken->files.size(), 2u);
      EXPECT_TRUE(taken->faults.empty());
      EXPECT_EQ(taken->files[0].file.name, "HELLO.BAS");
      EXPECT_TRUE(taken->files[0].file.IsText());
      EXPECT_EQ(taken->files[0].payload, kText);
      EXPECT_EQ(taken->files[1].file.name, "CODE.BIN");
      EXPECT_TRUE(taken->files[1].file.IsMachineCode());
      EXPECT_EQ(taken->files[1].payload, code);
      EXPECT_TRUE(taken->files[0].faults.empty() && taken->files[1].faults.empty());
    }
  }
}

TEST(TakeTapeFiles, AFaultGoesToItsFile) {
  Bytes image = Joined(File<kMo5Layout>("HELLO   BAS", FileType::kBasic, Mode::kText, kText),
                       File<kMo5Layout>("CODE    BIN", FileType::kMachineCode, Mode::kBinary, Bytes(10, 0x12)));
  // The second file's header: a wrong checksum; its data block: another.
  const std::size_t second = File<kMo5Layout>("HELLO   BAS", FileType::kBasic, Mode::kText, kText).size();
  image[second + 16 + 4 + 14] ^= 1;
  image[image.size() - 21 - 1] ^= 1;  // before the end block (leader and 5 bytes)
  const std::optional<TakenFiles> taken = TakeTapeFiles(image);
  ASSERT_TRUE(taken);
  ASSERT_EQ(taken->files.size(), 2u);
  EXPECT_TRUE(taken->files[0].faults.empty());
  ASSERT_EQ(taken->files[1].faults.size(), 2u);
  EXPECT_NE(taken->files[1].faults[0].find("block 0 of CODE.BIN"), std::string::npos) << taken->files[1].faults[0];
}

TEST(TakeTapeFiles, NoImageWithoutALeaderAndASoundHeaderFirst) {
  const Bytes image = File<kMo5Layout>("HELLO   BAS", FileType::kBasic, Mode::kText, kText);
  Bytes badHeader = image;
  badHeader[16 + 4 + 14] ^= 1;  // the header's checksum
  Bytes dataFirst(image.begin() + 16 + 4 + 14 + 1, image.end());  // the header taken away
  for (const Bytes& bytes : {Bytes{}, Bytes{'1', '0', ' ', 'E', 'N', 'D'}, Joined(Bytes{'x'}, image), badHeader,
                             dataFirst, Bytes(image.begin(), image.begin() + 17)}) {
    EXPECT_FALSE(TakeTapeFiles(bytes)) << bytes.size();
  }
}

}  // namespace
}  // namespace tape
