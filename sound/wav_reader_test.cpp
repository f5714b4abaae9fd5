#include "sound/wav_reader.h"

#include <gtest/gtest.h>
