// Any bytes as a floppy: laid over a face from its track 20 on (the name, the table, the directory,
// then the blocks), in one of the four .fd sizes that its last byte chooses, with the table made a DOS's half the time so
// that chains are followed; and the same faces wrapped into SAP records with right CRCs and some
// wrong ones. A refusal or files, never a crash; every chain followed to its end or to a fault; the
// files' bytes as long as their sizes; a SAP archive's faults exactly the records spoiled, and it is
// written back byte for byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "disk/disk_image.h"
#include "disk/face.h"
#include "disk/face_files.h"

namespace {

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

// A face of `geometry` holding `data` from its track 20 on, the rest as formatting leaves it; with
// `dos`, every table byte that a DOS's table cannot hold made one that it can.
std::vector<std::uint8_t> FaceOf(std::span<const std::uint8_t> data, const disk::Geometry& geometry, bool dos) {
  std::vector<std::uint8_t> face(geometry.FaceSize(), disk::kFormatFiller);
  const std::size_t start = geometry.SectorOffset(disk::kDirectoryTrack, 1);
  for (std::size_t i = 0; i < data.size() && i < face.size(); ++i) face[(start + i) % face.size()] = data[i];
  if (dos) {
    std::uint8_t* table = face.data() + geometry.SectorOffset(disk::kDirectoryTrack, disk::kTableSector);
    table[0] = 0;
    for (int block = 0; block < geometry.Blocks(); ++block) {
      std::uint8_t& code = table[block + 1];
      if (code >= geometry.Blocks() && code != disk::kFreeBlock && code != disk::kReservedBlock &&
          !disk::IsLastBlockCode(code)) {
        code = static_cast<std::uint8_t>(code % geometry.Blocks());
      }
    }
    for (int block : disk::kDirectoryBlocks) table[block + 1] = disk::kReservedBlock;
  }
  return face;
}

void CheckFace(const disk::FaceView& face) {
  if (!face.IsDosDisk()) return;
  const disk::FaceFiles found = disk::ReadFaceFiles(face);
  std::set<int> reached;
  for (const disk::FaceFile& file : found.files) {
    std::set<int> chain;
    for (std::uint8_t block : file.blocks) {
      Require(block < face.geometry().Blocks(), "a chain holds blocks of the face");
      Require(chain.insert(block).second, "a chain meets no block twice");
      const std::uint8_t code = face.BlockCode(block);
      Require(code != disk::kFreeBlock && code != disk::kReservedBlock, "a chain holds taken blocks only");
      reached.insert(block);
    }
    Require(file.chainEnded || !file.faults.empty(), "a chain ends at a last block or at a fault");
    Require(file.chainEnded == (!file.blocks.empty() && disk::IsLastBlockCode(face.BlockCode(file.blocks.back()))),
            "a chain ends at a last-block code");
    std::uint64_t bytes = 0;
    disk::ForEachFileSector(face, file, [&bytes](std::span<const std::uint8_t> sector) { bytes += sector.size(); });
    Require(bytes == file.size, "a file gives as many bytes as its size");
    Require(file.size <= static_cast<std::uint64_t>(file.Sectors()) * face.geometry().SectorSize(),
            "a file is no longer than its sectors");
    for (const std::string& fault : file.faults) Require(!fault.empty(), "a fault says what is wrong");
  }
  for (int block : found.strayBlocks) {
    Require(reached.count(block) == 0, "a stray block is reached by no chain");
    Require(face.BlockCode(block) != disk::kFreeBlock && face.BlockCode(block) != disk::kReservedBlock,
            "a stray block is marked taken");
  }
}

void CheckSap(std::span<const std::uint8_t> face, const disk::Geometry& geometry, std::span<const std::uint8_t> data) {
  disk::DiskImage image;
  image.geometry = geometry;
  image.bytes.assign(face.begin(), face.end());
  std::vector<std::uint8_t> sap = disk::WriteSap(image);
  const std::size_t recordLength = 4 + geometry.SectorSize() + 2;
  const std::size_t records = (sap.size() - disk::kSapHeaderLength) / recordLength;
  // Some CRCs spoiled, at records the data chooses.
  std::set<std::size_t> spoiled;
  for (std::size_t i = 0; i + 1 < data.size() && i < 16; i += 2) {
    const std::size_t record = (data[i] << 8 | data[i + 1]) % records;
    if (!spoiled.insert(record).second) continue;
    sap[disk::kSapHeaderLength + record * recordLength + recordLength - 1] ^= 0x5A;
  }
  std::string refusal;
  const std::optional<disk::DiskImage> read = disk::ReadDiskImage(disk::Container::kSap, sap, std::nullopt, refusal);
  Require(read.has_value(), "an archive the writer made is read");
  Require(read->recordFaults.size() == spoiled.size(), "each spoiled CRC is one fault, and only those");
  Require(std::equal(face.begin(), face.end(), read->bytes.begin()), "an archive gives back its sectors");
  Require(disk::WriteSap(*read) == sap, "an archive read is written back as it was");
  CheckFace(disk::FaceView(read->Face(0), read->geometry));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  // The last byte chooses the table's repair and the geometry.
  const std::uint8_t choice = size > 0 ? data[size - 1] : 0;
  const bool dos = (choice & 1) != 0;
  static constexpr disk::Geometry kGeometries[] = {disk::kSingle40, disk::kDouble40, disk::kDouble80};
  {
    const disk::Geometry& geometry = kGeometries[(choice >> 1) % 3];
    const std::vector<std::uint8_t> face = FaceOf(bytes, geometry, dos);
    std::string refusal;
    const std::optional<disk::DiskImage> fd = disk::ReadDiskImage(disk::Container::kFd, face, std::nullopt, refusal);
    Require(fd.has_value(), "a face of a .fd's size is read");
    Require(disk::WriteFd(*fd) == face, "a .fd is written back as it was");
    CheckFace(disk::FaceView(fd->Face(0), fd->geometry));
    if (geometry.tracks == 80) {
      // Two faces, the second the first turned around.
      std::vector<std::uint8_t> two(face);
      two.insert(two.end(), face.rbegin(), face.rend());
      const std::optional<disk::DiskImage> both = disk::ReadDiskImage(disk::Container::kFd, two, std::nullopt, refusal);
      Require(both && both->faces == 2, "two 80-track faces are read as two");
      CheckFace(disk::FaceView(both->Face(1), both->geometry));
    }
    CheckSap(face, geometry, bytes);
  }
  // The bytes as they are, as a container of their own.
  std::string refusal;
  const std::optional<disk::DiskImage> sap = disk::ReadDiskImage(disk::Container::kSap, bytes, std::nullopt, refusal);
  Require(sap.has_value() || !refusal.empty(), "a refusal says why");
  return 0;
}
