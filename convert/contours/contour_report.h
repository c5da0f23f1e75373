// The contour report as the outputs carry it: an object of the JSON model
// and of the batch report, and lines of the summary.
//
// JSON:
//   {"join_tolerance": 0.01, "crossings_complete": true, "layers": [
//     {"layer": {"number": 1, "name": "OUTLINE"} (null for no layer),
//      "closed": [{"area", "length", "start": [x, y], "direction":
//                  "anticlockwise"|"clockwise", "depth", "pieces"}],
//      "open": [{"start", "end", "length", "gaps": [{"at": "start"|"end",
//                "size", "to": [x, y]}], "pieces"}],
//      "meetings": [{"at": [x, y], "pieces": 3}],
//      "crossings": [[x, y], ...], "num_crossings", "too_short"}]}
// "pieces", when asked for, is [{"item": index in "items", "name",
// "reversed"}] in the order the contour runs; a gap without another open
// end on its layer has no "to" and is not listed.
#pragma once

#include <iosfwd>

#include "convert/contours/drawing_contours.h"
#include "convert/text/json_emitter.h"

namespace mxd {

// On one line when `layout` says so, as a field of a table wants it.
void write_contour_report(JsonEmitter& json, const ContourReport& report, bool with_pieces,
                          JsonLayout layout = JsonLayout::kLines);
// The summary's lines, after a line of their own ("contours: ...").
void write_contour_summary(std::ostream& out, const ContourReport& report);

}  // namespace mxd
