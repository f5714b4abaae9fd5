#pragma once

// A disk image read as k7cat reads a tape: every face's bookkeeping checked (its allocation
// table, chains and directory, and a SAP archive's records), then each file, in directory order,
// listed, written or extracted through the same output as a tape's files.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "disk/disk_image.h"
#include "disk/face.h"
#include "k7cat/exit_status.h"
#include "k7cat/image_file.h"
#include "k7cat/image_output.h"
#include "k7cat/options.h"
#include "k7cat/output_buffer.h"
#include "k7cat/program_listing.h"

namespace k7cat {

/// Where a run's output goes: standard output, the program listing kept from one image to the next
/// (its buffers are), and the place of -x.
struct RunOutput {
  StandardOutput& out;
  ProgramListing& program;
  ExtractionPlace& extraction;
  std::vector<std::uint8_t>& diskSectors;  // a SAP archive's, decoded: kept from one image to the next
};

/// Reads the disk image `image`, whose bytes, all of them, are `bytes`, in `container`; `file` is
/// the image, which no extracted file replaces.
Status ReadDisk(const Options& options, const std::string& image, disk::Container container,
                std::span<const std::uint8_t> bytes, const ImageFile& file, RunOutput& run);

/// The line that heads a face's rows in the list: "GAME.FD, face 0: 40 tracks, double density,
/// named BLITZ, 3 files, 62 blocks free (126480 bytes)".
std::string FaceHeading(const std::string& image, int face, const disk::FaceView& view, std::size_t files);

}  // namespace k7cat
