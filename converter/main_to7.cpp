/*
 * Runs the shared converter program with the TO7 profile.
 */
#include "converter/machine_profile.h"
#include "converter/to_bin.h"

int main(int argc, char** argv) { return ToBin::RunProgram(kTo7Profile, argc, argv); }
