#pragma once

#include "converter/machine_profile.h"
#include "tape/k7_layout.h"

/// Writes the MO5 cassette image of `preparedText` to `file`: header block, data blocks of 254 text
/// bytes (the last 1 to 254), end block. A failed write throws RunTimeError.
void WriteMo5Image(ByteSink& file, const CassetteName& cassetteName, PreparedText& preparedText);

/// Writes the TO7-70 cassette image of `preparedText` to `file`: header block, data blocks of 255
/// text bytes (the last 1 to 255), end block. A failed write throws RunTimeError.
void WriteTo7Image(ByteSink& file, const CassetteName& cassetteName, PreparedText& preparedText);

// The checksums of the two layouts.
using tape::ByteSum;
using tape::NegatedByteSum;
