// A short human summary of the model, for mxdimport without -o: the input
// and whether it was read, items by kind (compound members counted too),
// the failed items, the layers the items use, and the messages.
#pragma once

#include <iosfwd>

#include "convert/model.h"

namespace mxd {

void write_summary(const Model& model, std::ostream& out);

}  // namespace mxd
