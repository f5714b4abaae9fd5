/*
 * Runs the shared converter program with the MO5 profile.
 */
#include "converter/machine_profile.h"
#include "converter/to_bin.h"

int main(int argc, char** argv) { return ToBin::RunProgram(kMo5Profile, argc, argv); }
