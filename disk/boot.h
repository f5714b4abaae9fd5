#pragma once

// What makes a DOS disk boot, and what it runs once booted: the DOS itself, on the blocks that its
// table marks reserved besides track 20's (its boot sector, track 0 sector 1, among them), and
// AUTO.BAT, a program that the DOS runs when it has booted.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disk/allocation.h"
#include "disk/face.h"

namespace disk {

inline constexpr NameFields kAutorunName = {'A', 'U', 'T', 'O', ' ', ' ', ' ', ' ', 'B', 'A', 'T'};

/// The blocks of `face` that its table marks reserved, besides track 20's: the DOS's own.
std::vector<int> DosBlocks(const FaceView& face);

/// Why the DOS of the face `dos` cannot be copied onto `face`; empty when it can. It cannot when
/// `dos` reserves nothing outside track 20, when one of its blocks lies past the face's, or when a
/// file of the face stands on one.
std::string WhyNoSystemCopy(const FaceView& dos, const FaceView& face);

/// Copies the DOS of `dos`, each of its blocks byte for byte, onto the face of `editor`, and marks
/// the blocks reserved there. WhyNoSystemCopy must have found nothing against it.
void CopySystem(const FaceView& dos, FaceEditor& editor);

/// What AUTO.BAT holds to run the file of `entry`, saved as text so that it serves both machines
/// (the DOS tokenizes it as it loads it): 10 RUN"NAME" for a BASIC program, 10 LOADM"NAME",,R for
/// machine code, with the extension written unless it is the command's own (BAS for RUN, BIN for
/// LOADM). Nothing, and why in `why`, for a file of another type or a name that a command cannot
/// give.
std::optional<std::vector<std::uint8_t>> AutorunProgram(const DirectoryEntry& entry, std::string& why);

}  // namespace disk
