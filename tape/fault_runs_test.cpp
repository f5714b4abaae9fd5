#include "tape/fault_runs.h"
