#include "sound/demodulator.h"

#include <gtest/gtest.h>
