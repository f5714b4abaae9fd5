#pragma once

// One run of k7disk: the disk read or made blank, then changed as the DOS changes it (its DOS
// copied, files deleted, the FILEs put, AUTO.BAT written) or copied whole, and the image that comes
// of it, to be written under a temporary name and renamed. Any refusal writes nothing.
#include <optional>
#include <string>
#include <vector>

#include "k7disk/options.h"
#include "platform/operand_files.h"

namespace k7disk {

/// One line for the user: "k7disk: SUBJECT: WHAT".
struct Message {
  std::string subject;  // the file it is about: DISK, a FILE, IMAGE, DOSDISK, a NAME of -d
  std::string what;
  bool refuses;  // nothing is written
};

struct Job {
  std::vector<Message> messages;  // in the order found
  std::optional<platform::OutputFile> output;  // none when refused

  bool Refused() const;
};

/// What the command line asks of the disk.
Job PlanJob(const Options& options);

}  // namespace k7disk
