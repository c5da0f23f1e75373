#include "attributes/wmx_colour_table.h"
#include "attributes/wmx_line_style.h"

trnabsColour wmxColourTable::colour(int colour) {
  static const int framework_colour[8] = {1, 4, 2, 3, 5, 6, 7, 0};
  // Tested unsigned, so negative values fall into the default row too.
  if (static_cast<unsigned int>(colour) > 7u) return trnabsColour();
  return trnabsColour(framework_colour[colour]);
}

trnabsCurveFont wmxLineStyle::style(int style) { return font_of(style); }

const trnabsCurveFont& wmxLineStyle::font_of(int style) {
  // A dash of 2.0, then points (zero-length segments) between gaps of 1.0.
  static const double one_point_chain[4] = {2.0, 1.0, 0.0, 1.0};
  static const double two_point_chain[6] = {2.0, 1.0, 0.0, 1.0, 0.0, 1.0};
  auto chain = [](const char* name, const double* lengths, int num_segments) {
    trnabsCurveFont font{utString(name)};
    font.set_num_segments(num_segments);
    for (int i = 0; i < num_segments; ++i) font.set_segment_length(i, lengths[i]);
    return font;
  };
  static const trnabsCurveFont fonts[] = {
      trnabsCurveFont(utString("solid")),
      trnabsCurveFont(utString("dashed")),
      trnabsCurveFont(utString("dotted")),
      chain("onepointchain", one_point_chain, 4),
      chain("twopointchain", two_point_chain, 6),
      trnabsCurveFont(utString("solid")),  // the thick line: the width is the mapping's business
      trnabsCurveFont(),
  };
  constexpr unsigned int num_styles = sizeof fonts / sizeof fonts[0] - 1;
  // Tested unsigned, so negative values fall into the default row too.
  return fonts[static_cast<unsigned int>(style) < num_styles ? static_cast<unsigned int>(style) : num_styles];
}
