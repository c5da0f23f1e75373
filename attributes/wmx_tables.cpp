#include "attributes/wmx_colour_table.h"
#include "attributes/wmx_line_style.h"

trnabsColour wmxColourTable::colour(int colour) {
  static const int framework_colour[8] = {1, 4, 2, 3, 5, 6, 7, 0};
  // Tested unsigned, so negative values fall into the default row too.
  if (static_cast<unsigned int>(colour) > 7u) return trnabsColour();
  return trnabsColour(framework_colour[colour]);
}

trnabsCurveFont wmxLineStyle::style(int style) {
  // A dash of 2.0, then points (zero-length segments) between gaps of 1.0.
  static const double one_point_chain[4] = {2.0, 1.0, 0.0, 1.0};
  static const double two_point_chain[6] = {2.0, 1.0, 0.0, 1.0, 0.0, 1.0};
  auto chain = [](const char* name, const double* lengths, int num_segments) {
    trnabsCurveFont font{utString(name)};
    font.set_num_segments(num_segments);
    for (int i = 0; i < num_segments; ++i) font.set_segment_length(i, lengths[i]);
    return font;
  };
  switch (style) {
    case 0:
    case 5: return trnabsCurveFont(utString("solid"));
    case 1: return trnabsCurveFont(utString("dashed"));
    case 2: return trnabsCurveFont(utString("dotted"));
    case 3: return chain("onepointchain", one_point_chain, 4);
    case 4: return chain("twopointchain", two_point_chain, 6);
    default: return trnabsCurveFont();
  }
}
