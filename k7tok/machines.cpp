/*
 * Defines the two tables that hold what differs between the machines.
 */
#include "k7tok/image.h"
#include "k7tok/machine.h"

namespace k7tok {

// The extern declarations in machine.h give both tables external linkage; a const at namespace
// scope would otherwise be local to this file.
const Machine kMo5 = {
    .name = "mo5",
    .family = tape::Family::kMo5,
    .dialect = basic::Dialect::kMo5,
    .firstLinkAddress = 0x25A4,
    .dataEndsAtColon = false,
    .keepsAccentsInCode = false,
    .outputSuffix = "_MO5.K7",
    .writeImage = Mo5Image,
};

const Machine kTo7 = {
    .name = "to7",
    .family = tape::Family::kTo7,
    .dialect = basic::Dialect::kTo7,
    .firstLinkAddress = 0x65F5,
    .dataEndsAtColon = true,
    .keepsAccentsInCode = true,
    .outputSuffix = "_TO7.K7",
    .writeImage = To7Image,
};

}  // namespace k7tok
