/*
 * Picks the figure class from the header's type code; the chosen constructor then reads on from
 * `stream`, which must stand just past that header.
 */
#include "reader/wmx_figure_dispatch.h"

#include "dimensions/wmx_dimension_string.h"
#include "figures/wmx_dimension_curves.h"
#include "figures/wmx_line.h"
#include "figures/wmx_object_error.h"

std::unique_ptr<wmxObject> wmx_make_figure(wmxFile* file, std::istream& stream, const wmxAttributescoPrf& header) {
  switch (header->type()) {
    case 2: return std::make_unique<wmxLine>(file, stream, header);
    case 3: return std::make_unique<wmxArc>(file, stream, header);
    case 8:
    case 18: return std::make_unique<wmxDimensionString>(file, stream, header);
    case 12: return std::make_unique<wmxDimensionLine>(file, stream, header);
    case 13: return std::make_unique<wmxDimensionArc>(file, stream, header);
    case 19: return std::make_unique<wmxDimensionArrow>(file, stream, header);
    default:
      // Any other code, such as 7, still yields an object, never null. Types 4 and 59 would land
      // here too, so callers must divert them first.
      return std::make_unique<wmxObjectError>(file, stream, header);
  }
}
