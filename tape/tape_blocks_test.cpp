#include "tape/tape_blocks.h"
