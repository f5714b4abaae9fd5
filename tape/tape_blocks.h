#pragma once

// The blocks of an image as its sound keeps them (to be written).
