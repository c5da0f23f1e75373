/*
 * Builds the example drawing in memory on one MxdDrawing: layers and fonts first, then the
 * outline, holes, centre lines, dimensions, notes and a hatch line. Angles are given as steps of
 * 15 degrees and turned into radians by angle(). Each text enters the string table through
 * add_string just before the figure that shows it, and the label it returns links the two.
 */
#include "mxdgen/mxd_sample.h"

#include <string>
#include <string_view>
#include <vector>

#include "mxdgen/mxd_dimensions.h"

namespace mxdgen {

namespace {

// Adds `text` to the text-string table and gives its label.
Label add_string(MxdDrawing& drawing, std::string_view text, float height = 3.5f, int font_index = 0) {
  // The index is the count before the text is added, so it must be read before text_string: the
  // first string gets 0, the next 1. The text is Windows-1252, so its size in bytes is its number
  // of characters.
  Label label;
  label.string_index = drawing.counts().num_strings;
  label.num_chars = text.size();
  label.height = height;
  label.font_index = font_index;
  drawing.text_string(text);
  return label;
}

}  // namespace

// A 120 x 80 plate: three corners rounded (R10) and one chamfered (10 x 45
// degrees), a hole at each corner, a bore with a counterbore underneath, six
// bolt holes on a pitch circle and a slot.
MxdDrawing sample_drawing() {
  MxdDrawing d;
  for (const Layer& layer : layers) d.layer(layer.index, layer.name, layer.state);
  for (const char* font : fonts) d.font(font);

  const MxdRecordHeader edge = pen(outline);
  // Runs anticlockwise, each figure starting where the last one ended. The first arc goes from 270
  // to 0 degrees, from (110, 0) to (120, 10).
  d.line(edge, {10, 0}, {110, 0})
      .circle(edge, {110, 10}, 10, angle(18), angle(0))
      .line(edge, {120, 10}, {120, 70})
      .line(edge, {120, 70}, {110, 80})
      .line(edge, {110, 80}, {10, 80})
      .circle(edge, {10, 70}, 10, angle(6), angle(12))
      .line(edge, {0, 70}, {0, 10})
      .circle(edge, {10, 10}, 10, angle(12), angle(18));

  const MxdPoint2 bore{45, 40};
  d.circle(edge, flat(bore), 5);
  d.circle(pen(hidden), flat(bore), 8);

  d.hole_group(pen(holes), 6.6, {{10, 10}, {110, 10}, {110, 70}, {10, 70}});
  std::vector<MxdPoint3> bolt_circle;
  // Steps of 4 are 60 degrees, which gives six holes; radius 15 agrees with the PCD 30 note.
  for (int k = 0; k < num_directions; k += 4) bolt_circle.push_back(flat(along(bore, direction(k), 15)));
  d.hole_group(pen(holes), 5.5, bolt_circle);

  d.line(edge, {90, 25}, {90, 55})
      .circle(edge, {95, 55}, 5, angle(0), angle(12))
      .line(edge, {100, 55}, {100, 25})
      .circle(edge, {95, 25}, 5, angle(12), angle(0));

  const MxdRecordHeader chain = pen(centre);
  d.line(chain, {25, 40}, {65, 40})
      .line(chain, {45, 20}, {45, 60})
      .circle(chain, flat(bore), 15)
      .line(chain, {95, 15}, {95, 65});

  // The offset is to the left of the direction: -12 puts this one below the plate, and +12 on the
  // upward one puts it to the left.
  linear_dimension(d, {0, 0}, 0, 120, -12, add_string(d, "120"));
  linear_dimension(d, {0, 0}, 6, 80, 12, add_string(d, "80"));
  diameter_dimension(d, bore, 10, 2, add_string(d, std::string(diameter_sign) + "10"));
  radius_dimension(d, {10, 10}, 10, 15, add_string(d, "R10"));
  // From 315 to 360 degrees is the 45 of the text. The end is 24, not 0, because the second step
  // must exceed the first.
  angular_dimension(d, {110, 80}, 21, 24, 14, add_string(d, std::string("45") + degree_sign));

  d.text(pen(text), text_at({0, -30}, add_string(d, std::string("MOUNTING PLATE, BORE ") + diameter_sign + "10", 5.0f, 1)));
  d.text(pen(text), text_at({0, -38}, add_string(d, std::string("6x ") + diameter_sign + "5.5 ON PCD 30")));

  d.line(pen(construction), {0, 0}, {120, 80});
  // The diagonal of 120 x 80 is about 144.2.
  d.text(pen(construction), text_at({62, 44}, add_string(d, "CHECK 144.2", 2.5f)));

  MxdRecordHeader hatching = pen(hatch);
  hatching.type = mxd::HATCHLINE;
  MxdBytes hatch_body;
  mxd::line_body(hatch_body, {91, 30}, {99, 38});
  d.figure(hatching, hatch_body.bytes());
  return d;
}

}  // namespace mxdgen
