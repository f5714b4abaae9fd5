#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace k7disk {

/// A name on the disk as --name and --autorun give it: NAME or NAME.EXT, checked against the DOS's
/// rule for names.
struct GivenName {
  std::string name;
  std::optional<std::string> extension;  // none without .EXT
};

struct Options {
  std::string disk;
  std::vector<std::string> files;      // the FILEs, or the NAMEs with -d
  bool remove = false;                 // -d: delete the NAMEs
  bool blank = false;                  // -n: make DISK blank first
  bool force = false;                  // -f: -n replaces an existing disk
  std::optional<std::string> output;   // -o IMAGE
  std::optional<int> face;             // --face
  std::optional<int> tracks;           // --tracks
  std::optional<int> faces;            // --faces
  std::optional<GivenName> name;       // --name
  std::optional<std::string> system;   // --system=DOSDISK
  std::optional<GivenName> autorun;    // --autorun
  bool help = false;
  bool version = false;

  /// True when the run changes the disk: -o alone copies it.
  bool Changes() const { return !files.empty() || system || autorun; }
};

/// Reads the command line, as typed, the GNU way (platform/gnu_options.h); on Windows each FILE that
/// is a wildcard pattern is replaced by the names it matches, and the NAMEs of -d are left as typed.
/// On a usage error returns nothing and says what is wrong in `error`.
std::optional<Options> ParseOptions(std::span<const std::string> arguments, std::string& error);

}  // namespace k7disk
