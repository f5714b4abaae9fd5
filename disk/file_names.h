#pragma once

// The names of the DOS's files: a name of 1 to 8 characters and an extension of 0 to 3, each of
// printable ASCII other than space, '.', ':', '"', '*', '?' and '/', space-filled in their fields.
// The DOS tells two names apart by their 11 bytes upper-cased.
#include <optional>
#include <string>
#include <string_view>

#include "disk/face.h"

namespace disk {

/// The fields of `name` and `extension`; nothing, and why in `why` ("'MY GAME' holds a space, which
/// a name on the disk cannot"), when either breaks the rule above.
std::optional<NameFields> MakeNameFields(std::string_view name, std::string_view extension, std::string& why);

/// The name as the DOS shows it: "GAME.BAS", "GAME" when the extension is blank.
std::string NameText(const NameFields& fields);

/// True when two names are the same file's for the DOS: their 11 bytes, upper-cased, are equal.
bool SameName(const NameFields& a, const NameFields& b);

/// True when `pattern`, in which '*' stands for any characters and '?' for one, matches the name
/// as NameText shows it, both upper-cased: "*.BAS", "GAME.*", "G?ME.BAS".
bool NameMatches(std::string_view pattern, const NameFields& fields);

}  // namespace disk
