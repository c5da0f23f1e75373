// The one place that turns a format into its writer: a new format adds its
// case here (and its row in the format table of command_line.cpp).
#pragma once

#include <iosfwd>

#include "command_line.h"
#include "convert/drawing_options.h"
#include "convert/model.h"

namespace mxd {

// Writes `model` to `out`; the drawing formats' warnings about items they
// leave out go to standard error.
void write_model(const Model& model, Format format, const DrawingOptions& drawing, std::ostream& out);

}  // namespace mxd
