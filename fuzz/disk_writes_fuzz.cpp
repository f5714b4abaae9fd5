// Random sequences of puts and deletes, as k7disk makes them, on blank and built disks of 40 and 80
// tracks, one face or two: programs, machine code, listings, data and source of random sizes and
// names, put as a FILE gives them. After each, the disk reader finds no fault, every file put comes
// back byte for byte (text with CR LF line ends), the other face and the DOS's blocks are as they
// were, and a file that does not fit is a refusal that changes nothing.
//   input: setup byte (bit 0: 80 tracks, bit 1: two faces, bit 2: the DOS on blocks 0 to 4), then
//   4 bytes an operation: what (kind or delete, face, size scale), name, size (2 bytes); the first
//   kMostOperations only, which fill any disk

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "disk/allocation.h"
#include "disk/disk_image.h"
#include "disk/face_files.h"
#include "disk/file_names.h"
#include "k7disk/file_contents.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMostOperations = 64;

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

struct Random {
  std::uint32_t state;
  std::uint8_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<std::uint8_t>(state >> 11);
  }
};

// The bytes of a FILE of each kind, and the name it is read under.
struct File {
  std::string path;
  Bytes bytes;
};

File MakeFile(int kind, const std::string& stem, std::size_t size, Random& random) {
  Bytes bytes;
  switch (kind) {
    case 0: {  // a tokenized program: FF, its length, then anything
      size = std::min<std::size_t>(size, 0xFFFF);
      bytes = {0xFF, static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
      for (std::size_t i = 0; i < size; ++i) bytes.push_back(random.Next());
      return {stem + ".bas", bytes};
    }
    case 1: {  // machine code: records of up to 255 bytes, then the end record
      while (bytes.size() < size) {
        const std::size_t length = 1 + random.Next();
        bytes.insert(bytes.end(), {0x00, 0x00, static_cast<std::uint8_t>(length), 0x30, 0x00});
        for (std::size_t i = 0; i < length; ++i) bytes.push_back(random.Next());
      }
      bytes.insert(bytes.end(), {0xFF, 0x00, 0x00, 0x30, 0x00});
      return {stem + ".bin", bytes};
    }
    case 2: {  // a listing, its lines ending as any editor ends them
      for (int line = 10; bytes.size() < size; line += 10) {
        const std::string text = std::to_string(line) + " PRINT \"" + std::string(random.Next() % 40, 'A') + "\"";
        bytes.insert(bytes.end(), text.begin(), text.end());
        const std::uint8_t end = random.Next() % 3;
        if (end != 1) bytes.push_back('\r');
        if (end != 0) bytes.push_back('\n');
      }
      return {stem + ".txt", bytes};
    }
    default: {  // data or source: printable text, tabs, and line ends of every kind
      static constexpr std::uint8_t kEnds[] = {'\r', '\n', '\t'};
      for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t byte = random.Next();
        bytes.push_back(byte % 16 == 0 ? kEnds[byte % 3] : static_cast<std::uint8_t>(0x20 + byte % 0x5F));
      }
      return {stem + (kind == 3 ? ".dat" : ".asm"), bytes};
    }
  }
}

// True when every CR is followed by LF and every LF follows a CR.
bool HasDosLineEnds(const Bytes& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t setup = data[0];
  const bool twoFaces = (setup & 2) != 0;
  const disk::Geometry geometry = (setup & 1) || twoFaces ? disk::kDouble80 : disk::kDouble40;
  disk::DiskImage image = disk::BlankDisk(disk::Container::kFd, geometry, twoFaces ? 2 : 1);
  std::vector<int> dosBlocks;
  if (setup & 4) {
    disk::FaceEditor editor(image.Face(0), geometry);
    const Bytes dos(8 * geometry.SectorSize(), 0x5A);
    for (int block = 0; block < 5; ++block) editor.Reserve(block, dos);
    dosBlocks = {0, 1, 2, 3, 4};
  }
  const Bytes dosBytes(image.bytes.begin(), image.bytes.begin() + 5 * 8 * 256);
  std::map<std::string, Bytes> put[2];  // by the name on the disk, what each face holds
  Random random{0x9E3779B9u ^ static_cast<std::uint32_t>(size)};

  for (std::size_t at = 1; at + 4 <= std::min(size, 1 + 4 * kMostOperations); at += 4) {
    const std::uint8_t what = data[at];
    const int face = twoFaces ? (what >> 3) & 1 : 0;
    // Names of one letter, or a letter and a digit: enough of them to fill a directory.
    std::string stem(1, static_cast<char>('a' + data[at + 1] % 26));
    if (data[at + 1] >= 26) stem += static_cast<char>('0' + data[at + 1] / 26 % 10);
    std::string upperStem = stem;
    upperStem[0] = static_cast<char>(upperStem[0] - 'a' + 'A');
    const std::size_t fileSize = static_cast<std::size_t>(data[at + 2] | data[at + 3] << 8) * (1 + (what >> 4) % 4);
    disk::FaceEditor editor(image.Face(face), geometry);
    const Bytes otherFace = twoFaces ? Bytes(image.Face(1 - face).begin(), image.Face(1 - face).end()) : Bytes{};

    if ((what & 7) >= 5) {  // a deletion of whatever bears that stem
      for (auto it = put[face].begin(); it != put[face].end();) {
        const std::size_t dot = it->first.find('.');
        if (it->first.substr(0, dot) != upperStem) {
          ++it;
          continue;
        }
        std::string why;
        const std::optional<int> slot = editor.FindFile(*disk::MakeNameFields(stem, it->first.substr(dot + 1), why));
        Require(slot.has_value(), "a file put is found by its name");
        const std::vector<int> chain = editor.Chain(*slot);
        editor.Delete(*slot);
        for (int block : chain) {
          Require(editor.View().BlockCode(block) == disk::kFreeBlock, "a deleted file's blocks are free");
        }
        it = put[face].erase(it);
      }
    } else {
      const File file = MakeFile(what & 7, stem, fileSize, random);
      const k7disk::FileContents contents = k7disk::ReadFileContents(file.path, file.bytes, std::nullopt, "d.fd");
      if (contents.Refused()) continue;
      Require(contents.files.size() == 1, "a FILE of one kind gives one file");
      const k7disk::DiskFile& given = contents.files[0];
      if (given.mode == static_cast<std::uint8_t>(disk::Mode::kText)) {
        Require(HasDosLineEnds(given.bytes), "text goes on with CR LF line ends");
      }
      const Bytes before(image.Face(face).begin(), image.Face(face).end());
      const std::optional<int> replaced = editor.FindFile(given.name);
      const int room =
          editor.View().FreeBlocks() + (replaced ? static_cast<int>(editor.Chain(*replaced).size()) : 0);
      const disk::PutResult result = editor.Put({given.name, given.fileType, given.mode, given.bytes});
      const std::string name = disk::NameText(given.name);
      if (result == disk::PutResult::kPut) {
        put[face][name] = given.bytes;
      } else {
        Require(std::equal(before.begin(), before.end(), image.Face(face).begin()),
                "a refused file changes nothing");
        Require(result == disk::PutResult::kNoSlot ? !replaced && !editor.FreeSlot()
                                                   : disk::BlocksFor(given.bytes.size(), geometry) > room,
                "a file is refused only when it does not fit");
      }
    }

    const disk::FaceView view = editor.View();
    const disk::FaceFiles files = disk::ReadFaceFiles(view);
    Require(files.Faults() == 0, "the disk reader finds no fault");
    Require(files.files.size() == put[face].size(), "every file put is on the disk, and no other");
    for (const disk::FaceFile& file : files.files) {
      const auto expected = put[face].find(disk::NameText(file.entry.NameFields()));
      Require(expected != put[face].end(), "each file on the disk was put");
      Bytes back;
      disk::AppendFileBytes(view, file, back);
      Require(back == expected->second, "every file comes back byte for byte");
    }
    for (int block : dosBlocks) {
      Require(disk::FaceView(image.Face(0), geometry).BlockCode(block) == disk::kReservedBlock,
              "the DOS's blocks stay reserved");
    }
    if (!dosBlocks.empty()) {
      Require(std::equal(dosBytes.begin(), dosBytes.end(), image.bytes.begin()), "the DOS's bytes are left as they were");
    }
    if (twoFaces) {
      Require(std::equal(otherFace.begin(), otherFace.end(), image.Face(1 - face).begin()),
              "the other face is left as it was");
    }
  }
  return 0;
}
