#include "tape/machine_code.h"
