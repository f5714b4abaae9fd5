/*
 * Fills in the two constant profiles, each pairing a target with its suffix, usage text and block
 * writer.
 */
#include "converter/machine_profile.h"
#include "converter/block_writers.h"

// The suffix is repeated in usageLine2, so the two must change together.
const MachineProfile kTo7Profile = {
    .target = TargetMachine::TO7,
    .outputSuffix = "_TO7.K7",
    .usageLine1 = "BANDREL_TO7 NOMDUFICHIERTEXT.TXT",
    .usageLine2 = "Donne -> NOMDUFICHIER_TO7.K7",
    .guardCoversDelete = false,
    .blockWriter = WriteTo7Image,
};

const MachineProfile kMo5Profile = {
    .target = TargetMachine::MO5,
    .outputSuffix = "_MO5.K7",
    .usageLine1 = "BANDREL_MO5 NOMDUFICHIERTEXT.TXT",
    .usageLine2 = "Donne -> NOMDUFICHIER_MO5.K7",
    .guardCoversDelete = true,
    .blockWriter = WriteMo5Image,
};
