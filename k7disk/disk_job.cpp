#include "k7disk/disk_job.h"

#include <algorithm>
#include <cerrno>

#include "disk/allocation.h"
#include "disk/boot.h"
#include "disk/disk_image.h"
#include "disk/face_files.h"
#include "disk/file_names.h"
#include "k7disk/file_contents.h"
#include "platform/file_system.h"

namespace k7disk {
namespace {

using disk::Container;
using disk::DiskImage;
using disk::FaceView;

constexpr const char* kBlankIt = " (-n -f makes DISK a blank disk)";

// The first bytes of the file at `path`, as many as tell a disk image (none is larger); nothing
// when it cannot be read, and then errno tells why.
std::optional<platform::Bytes> ReadHead(const std::string& path) {
  errno = 0;
  return platform::ReadWholeFile(path, disk::kLargestImage + 1);
}

std::optional<Container> ContainerNamed(const std::string& path) {
  if (disk::IsFdName(path)) return Container::kFd;
  if (disk::IsSapName(path)) return Container::kSap;
  return std::nullopt;
}

// Why the file at `path` is no disk image, which k7disk never replaces; empty when it is one.
std::string WhyNoDisk(const std::string& path) {
  const std::optional<platform::Bytes> bytes = ReadHead(path);
  if (!bytes) return "cannot be read to tell what it holds: " + platform::ReadFailure(errno, "a disk image");
  if (bytes->size() > disk::kLargestImage) return "is larger than any disk image";
  const std::optional<Container> container = disk::TellDiskImage(path, *bytes);
  std::string why;
  if (!container || !disk::ReadDiskImage(*container, *bytes, std::nullopt, why)) return "is no disk image";
  return {};
}

// The disk image at `path`, told and read as k7cat tells and reads one; nothing, and why in `why`,
// when it cannot be read or is none.
std::optional<DiskImage> ReadDiskFile(const std::string& path, std::string& why) {
  const std::optional<platform::Bytes> bytes = ReadHead(path);
  if (!bytes) {
    why = "cannot be read: " + platform::ReadFailure(errno, "a disk image");
    return std::nullopt;
  }
  const std::optional<Container> container =
      bytes->size() > disk::kLargestImage ? std::nullopt : disk::TellDiskImage(path, *bytes);
  if (!container) {
    why = "is no disk image (a .fd or a .sap)";
    return std::nullopt;
  }
  return disk::ReadDiskImage(*container, *bytes, std::nullopt, why);
}

bool SameFile(const std::string& a, const std::string& b) {
  const std::optional<platform::FileIdentity> first = platform::IdentityOf(a);
  return first && first == platform::IdentityOf(b);
}

// The faults of the bookkeeping of a face that is a DOS disk, one line each, and of a SAP's records.
std::vector<std::string> BookkeepingFaults(const DiskImage& image, int face) {
  std::vector<std::string> lines;
  if (face == 0) {
    for (const std::string& record : image.recordFaults) lines.push_back(disk::FaultPlace(face) + ", " + record);
  }
  const FaceView view(image.Face(face), image.geometry);
  if (!view.IsDosDisk()) return lines;
  const disk::FaceFiles files = disk::ReadFaceFiles(view);
  for (const disk::FaceFile& file : files.files) {
    for (const std::string& what : file.faults) {
      lines.push_back(disk::FaultPlace(face, file.entry) + ": " + what);
    }
  }
  if (!files.strayBlocks.empty()) lines.push_back(disk::FaultPlace(face) + ": " + disk::StrayBlocksText(files.strayBlocks));
  return lines;
}

std::vector<std::uint8_t> ImageBytes(const DiskImage& image, Container container, int face) {
  return container == Container::kFd ? disk::WriteFd(image) : disk::WriteSap(image, face);
}

// A file of the run, and the FILE it came from.
struct RunFile {
  std::string source;
  DiskFile file;
};

class Planner {
 public:
  explicit Planner(const Options& options) : o_(options) {}

  // The image to write; nothing when the run is refused.
  std::optional<platform::OutputFile> Run() {
    std::vector<RunFile> files = ReadFiles();
    const bool existed = platform::SomethingStandsAt(o_.disk);
    std::optional<DiskImage> image = StartingDisk();
    if (image && existed && !o_.blank && !o_.output && !o_.Changes()) {
      Refuse(o_.disk, "nothing to change: no FILE, -d, --system or --autorun (-o copies the disk)");
    }
    const std::string& outputName = o_.output.value_or(o_.disk);
    std::optional<Container> container = OutputContainer(image);
    if (container) CheckOutput();
    if (!image || !container || Refusing()) return std::nullopt;
    const int face = o_.face.value_or(0);
    if (face >= image->faces) {
      Refuse(o_.disk, "--face=1: the disk has one face");
      return std::nullopt;
    }
    if (*container == Container::kSap && image->faces == 2 && !o_.face) {
      Refuse(o_.disk, "has two faces, and a SAP archive holds one: --face=0 or --face=1 tells which");
      return std::nullopt;
    }
    if (o_.Changes() && !Change(*image, face, files)) return std::nullopt;
    if (!o_.Changes()) {
      for (int f = 0; f < image->faces; ++f) {
        for (const std::string& fault : BookkeepingFaults(*image, f)) Warn(o_.disk, fault);
      }
    }
    if (Refusing()) return std::nullopt;
    return platform::OutputFile{outputName, ImageBytes(*image, *container, face)};
  }

  std::vector<Message> TakeMessages() { return std::move(messages_); }

 private:
  void Refuse(const std::string& subject, std::string what) {
    messages_.push_back({subject, std::move(what), true});
  }
  void Warn(const std::string& subject, std::string what) { messages_.push_back({subject, std::move(what), false}); }
  bool Refusing() const {
    return std::any_of(messages_.begin(), messages_.end(), [](const Message& m) { return m.refuses; });
  }

  // Every FILE, read and told: their refusals are told whatever becomes of the disk.
  std::vector<RunFile> ReadFiles() {
    std::vector<RunFile> files;
    if (o_.remove) return files;
    for (const std::string& path : o_.files) {
      const std::optional<platform::Bytes> bytes = platform::ReadWholeOperand(path);
      if (!bytes) {
        Refuse(path, "cannot be read: " + platform::ReadFailure(errno, "a file"));
        continue;
      }
      FileContents contents = ReadFileContents(path, *bytes, o_.name, o_.disk);
      for (const FileMessage& message : contents.messages) {
        message.refuses ? Refuse(path, message.what) : Warn(path, message.what);
      }
      for (DiskFile& file : contents.files) files.push_back({path, std::move(file)});
    }
    // Two files of one name: the second would replace the first.
    for (std::size_t i = 0; i < files.size(); ++i) {
      const disk::NameFields& name = files[i].file.name;
      for (std::size_t j = 0; j < i; ++j) {
        if (disk::SameName(files[j].file.name, name)) {
          Refuse(files[i].source, disk::NameText(name) + ": " + files[j].source + " gives a file of that name too");
          break;
        }
      }
      if (o_.autorun && disk::SameName(name, disk::kAutorunName)) {
        Refuse(files[i].source, "AUTO.BAT: --autorun writes a file of that name");
      }
    }
    return files;
  }

  // The disk as it stands, or blank: told or made in its container, read in its tracks.
  std::optional<DiskImage> StartingDisk() {
    const std::string& path = o_.disk;
    const bool exists = platform::SomethingStandsAt(path);
    if (o_.blank || !exists) {
      if (!exists && o_.output) {
        Refuse(path, "cannot be read: it does not exist");
        return std::nullopt;
      }
      if (exists) {
        const std::string why = WhyNoDisk(path);
        if (!why.empty() || !o_.force) {
          Refuse(path, why.empty() ? "exists: it is kept (-f makes it blank)" : why + ": it is kept, -f or not");
          return std::nullopt;
        }
      }
      const std::optional<Container> container = ContainerNamed(path);
      if (!container) {
        Refuse(path, "a new disk is named .fd or .sap, and this name is neither");
        return std::nullopt;
      }
      const int faces = o_.faces.value_or(1);
      if (faces == 2 && *container == Container::kSap) {
        Refuse(path, "--faces=2: a SAP archive holds one face, and a .fd two");
        return std::nullopt;
      }
      return disk::BlankDisk(*container, o_.tracks == 80 ? disk::kDouble80 : disk::kDouble40, faces);
    }
    if (o_.faces) {
      Refuse(path, "--faces: the disk exists (-n makes it a new one)");
      return std::nullopt;
    }
    std::string why;
    std::optional<DiskImage> image = ReadDiskFile(path, why);
    if (!image) {
      Refuse(path, why);
      return std::nullopt;
    }
    // An archive of 80 tracks holds a disk of 40 or 80: --tracks tells which.
    const bool eightyTrackArchive = !image->sapRecords.empty() && image->sapRecords.size() == 80 * 16 &&
                                    image->geometry.density == disk::Density::kDouble;
    fortyTrackSap_ = eightyTrackArchive && image->geometry.tracks == 40;
    if (o_.tracks && !eightyTrackArchive) {
      Refuse(path, "--tracks: the disk exists, and only a SAP archive of 80 tracks may hold a disk of 40 or 80");
      return std::nullopt;
    }
    if (o_.tracks) {
      image->geometry.tracks = *o_.tracks;
      if (o_.tracks == 40 && !disk::AllBytesAre(std::span(image->bytes).subspan(disk::kDouble40.FaceSize()),
                                                disk::kFormatFiller)) {
        Refuse(path, "--tracks=40: tracks 40 to 79 of this archive hold more than formatted sectors");
        return std::nullopt;
      }
      if (o_.tracks == 80) disk::WidenFortyTrackSap(*image);
      fortyTrackSap_ = false;
    }
    return image;
  }

  std::optional<Container> OutputContainer(const std::optional<DiskImage>& image) {
    if (o_.output) {
      const std::optional<Container> container = ContainerNamed(*o_.output);
      if (!container) Refuse(*o_.output, "a disk image is named .fd or .sap, and this name is neither");
      return container;
    }
    if (!image) return std::nullopt;
    return image->sapRecords.empty() ? ContainerNamed(o_.disk).value_or(image->container) : Container::kSap;
  }

  // The image that -o replaces: a disk, none of the files that the run reads.
  void CheckOutput() {
    if (!o_.output || !platform::SomethingStandsAt(*o_.output)) return;
    const std::string& image = *o_.output;
    std::vector<std::string> read = o_.remove ? std::vector<std::string>{} : o_.files;
    read.push_back(o_.disk);
    if (o_.system) read.push_back(*o_.system);
    for (const std::string& other : read) {
      if (other != platform::kStandardStream && SameFile(image, other)) {
        Refuse(image, "is " + other + ", which the run reads: -o names another file");
        return;
      }
    }
    if (const std::string why = WhyNoDisk(image); !why.empty()) Refuse(image, why + ": it is kept");
  }

  // Changes face `face` of `image`: its DOS, the deletions, the files, AUTO.BAT. False when refused.
  bool Change(DiskImage& image, int face, const std::vector<RunFile>& files) {
    if (image.geometry.density != disk::Density::kDouble) {
      Refuse(o_.disk, "is a single-density disk, and k7disk writes none: no machine here can check one");
      return false;
    }
    const FaceView view(image.Face(face), image.geometry);
    if (view.IsUnformatted()) {
      Refuse(o_.disk, disk::FaultPlace(face) + " is not formatted" + kBlankIt);
      return false;
    }
    if (!view.IsDosDisk()) {
      Refuse(o_.disk, disk::FaultPlace(face) + " is not a DOS disk" + kBlankIt);
      return false;
    }
    const std::vector<std::string> faults = BookkeepingFaults(image, face);
    if (!faults.empty()) {
      for (const std::string& fault : faults) Refuse(o_.disk, fault);
      Refuse(o_.disk, disk::FaultPlace(face) + " has faults in its bookkeeping, and writing into it could destroy files: "
                                       "nothing is changed");
      return false;
    }
    disk::FaceEditor editor(image.Face(face), image.geometry);
    if (o_.system && !CopySystem(editor, face)) return false;
    if (o_.remove && !Delete(editor, face)) return false;
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (!Put(editor, face, files[i].file, files[i].source, std::span(files).subspan(i + 1))) return false;
    }
    return !o_.autorun || PutAutorun(editor, face);
  }

  bool CopySystem(disk::FaceEditor& editor, int face) {
    const std::string& path = *o_.system;
    if (face != 0) {
      Refuse(path, "--system makes face 0 bootable, the face the DOS boots from");
      return false;
    }
    std::string why;
    if (const std::optional<DiskImage> dos = ReadDiskFile(path, why)) {
      const FaceView view(dos->Face(0), dos->geometry);
      if (!view.IsDosDisk()) {
        why = "face 0 is not a DOS disk";
      } else if (const std::vector<std::string> faults = BookkeepingFaults(*dos, 0); !faults.empty()) {
        for (const std::string& fault : faults) Refuse(path, fault);
        why = "has faults in its bookkeeping: its DOS is not copied";
      } else {
        why = disk::WhyNoSystemCopy(view, editor.View());
        if (why.empty()) disk::CopySystem(view, editor);
      }
    }
    if (!why.empty()) Refuse(path, why);
    return why.empty();
  }

  bool Delete(disk::FaceEditor& editor, int face) {
    std::vector<int> slots;
    const FaceView view = editor.View();
    for (const std::string& pattern : o_.files) {
      bool matched = false;
      for (int slot = 0; slot < view.geometry().Entries(); ++slot) {
        const auto entry = view.EntryBytes(slot);
        if (entry[0] == disk::kDeletedEntry || entry[0] == disk::kUnusedEntry) continue;
        if (!disk::NameMatches(pattern, disk::DirectoryEntry::Parse(entry).NameFields())) continue;
        matched = true;
        if (std::find(slots.begin(), slots.end(), slot) == slots.end()) slots.push_back(slot);
      }
      if (!matched) Refuse(pattern, "no file of " + disk::FaultPlace(face) + " of " + o_.disk + " has that name");
    }
    if (Refusing()) return false;
    for (int slot : slots) editor.Delete(slot);
    return true;
  }

  // Puts `file`, from `source`; `later` are the files that come after it, told of when the
  // directory has no entry left for them either.
  bool Put(disk::FaceEditor& editor, int face, const DiskFile& file, const std::string& source,
           std::span<const RunFile> later) {
    const std::optional<int> replaced = editor.FindFile(file.name);
    const int free = editor.View().FreeBlocks() + (replaced ? static_cast<int>(editor.Chain(*replaced).size()) : 0);
    const std::string name = disk::NameText(file.name);
    switch (editor.Put({file.name, file.fileType, file.mode, file.bytes})) {
      case disk::PutResult::kPut:
        return true;
      case disk::PutResult::kNoBlocks: {
        const int needed = disk::BlocksFor(file.bytes.size(), editor.View().geometry());
        std::string what = disk::FaultPlace(face) + " is too full: " + name + " needs " + std::to_string(needed) +
                           " blocks, and it has " + std::to_string(free) + " free (" + std::to_string(needed - free) +
                           " short)";
        if (fortyTrackSap_) what += "; --tracks=80 would give this SAP's disk 80 tracks";
        Refuse(source, what);
        return false;
      }
      case disk::PutResult::kNoSlot: {
        const std::size_t lacking =
            1 + static_cast<std::size_t>(std::count_if(later.begin(), later.end(), [&](const RunFile& other) {
              return !editor.FindFile(other.file.name);
            }));
        const std::string need = lacking == 1 ? " needs an entry"
                                              : " and the files after it need " + std::to_string(lacking) + " entries";
        Refuse(source, disk::FaultPlace(face) + "'s directory is full: " + name + need + ", and all " +
                           std::to_string(editor.View().geometry().Entries()) + " are taken");
        return false;
      }
    }
    return false;
  }

  bool PutAutorun(disk::FaceEditor& editor, int face) {
    const GivenName& given = *o_.autorun;
    const std::string subject = "--autorun=" + given.name + (given.extension ? "." + *given.extension : "");
    std::string why;
    std::vector<int> matches;
    const FaceView view = editor.View();
    if (given.extension) {
      if (const std::optional<int> slot = editor.FindFile(*disk::MakeNameFields(given.name, *given.extension, why))) {
        matches.push_back(*slot);
      }
    } else {
      for (int slot = 0; slot < view.geometry().Entries(); ++slot) {
        const auto entry = view.EntryBytes(slot);
        if (entry[0] == disk::kDeletedEntry || entry[0] == disk::kUnusedEntry) continue;
        disk::NameFields fields = disk::DirectoryEntry::Parse(entry).NameFields();
        std::fill(fields.begin() + disk::kEntryNameLength, fields.end(), ' ');
        if (disk::SameName(fields, *disk::MakeNameFields(given.name, "", why))) matches.push_back(slot);
      }
    }
    if (matches.empty()) {
      Refuse(subject, "no file of " + disk::FaultPlace(face) + " of " + o_.disk + " has that name");
      return false;
    }
    if (matches.size() > 1) {
      Refuse(subject, std::to_string(matches.size()) + " files of " + disk::FaultPlace(face) +
                          " have that name: its extension tells which");
      return false;
    }
    const disk::DirectoryEntry entry = disk::DirectoryEntry::Parse(view.EntryBytes(matches[0]));
    const std::optional<std::vector<std::uint8_t>> program = disk::AutorunProgram(entry, why);
    if (!program) {
      Refuse(subject, disk::NameText(entry.NameFields()) + " " + why);
      return false;
    }
    const DiskFile autorun{disk::kAutorunName, static_cast<std::uint8_t>(disk::FileType::kBasic),
                           static_cast<std::uint8_t>(disk::Mode::kText), *program};
    if (!Put(editor, face, autorun, subject, {})) return false;
    if (disk::DosBlocks(editor.View()).empty()) {
      Warn(o_.disk, disk::FaultPlace(face) + " holds no DOS to boot and run AUTO.BAT (--system=DOSDISK copies one)");
    }
    return true;
  }

  const Options& o_;
  std::vector<Message> messages_;
  bool fortyTrackSap_ = false;  // a SAP archive's 40-track disk, which --tracks=80 would widen
};

}  // namespace

bool Job::Refused() const {
  return std::any_of(messages.begin(), messages.end(), [](const Message& m) { return m.refuses; });
}

Job PlanJob(const Options& options) {
  Planner planner(options);
  std::optional<platform::OutputFile> output = planner.Run();
  return {planner.TakeMessages(), std::move(output)};
}

}  // namespace k7disk
