#include "k7bin/image.h"
#include "k7bin/machine.h"
#include "tape/file_writer.h"

namespace k7bin {

const Machine kMo5 = {
    .family = tape::Family::kMo5,
    .outputSuffix = "_MO5.K7",
    .firstRam = 0x0000,
    .lastRam = 0x9FFF,
    .romSpace = "0xA000 and above",
    .writeImage = tape::FileImage<tape::kMo5Layout>,
};

const Machine kTo7 = {
    .family = tape::Family::kTo7,
    .outputSuffix = "_TO7.K7",
    .firstRam = 0x4000,
    .lastRam = 0xDFFF,
    .romSpace = "below 0x4000, and 0xE000 and above",
    .writeImage = tape::FileImage<tape::kTo7Layout>,
};

}  // namespace k7bin
