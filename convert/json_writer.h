// The model as one JSON object, streamed to `out` as it is walked.
#pragma once

#include <iosfwd>

#include "convert/model.h"

namespace mxd {

void write_json(const Model& model, std::ostream& out);

}  // namespace mxd
