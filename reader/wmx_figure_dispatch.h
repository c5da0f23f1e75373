// Which figure object a top-level record becomes, by its type code.
#pragma once

#include <istream>
#include <memory>

#include "figures/wmx_object.h"
#include "reader/wmx_attributes.h"

class wmxFile;

// For every type but 4 (hole groups) and 59 (dimension groups), which the
// driver handles itself. Reads exactly the 48 body bytes.
std::unique_ptr<wmxObject> wmx_make_figure(wmxFile* file, std::istream& stream, const wmxAttributescoPrf& header);
