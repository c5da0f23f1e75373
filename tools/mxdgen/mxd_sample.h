// The bundled example: a small mounting plate with every kind of record the
// plug-in reads, one it only reports, and a layer that is switched off.
#pragma once

#include "mxdbuild/mxd_drawing.h"

namespace mxdgen {

MxdDrawing sample_drawing();

}  // namespace mxdgen
