// Writes the calibration drawing: figures of known size that every output
// must show at that size, in millimetres at 1:1.
//   write_calibration_drawing OUT.mxd
//
//   y 120  TITLE, bold, capitals 7 high, 35 wide          (layer 3 TITLE)
//   y 100  a black line 100 long, x 0 to 100              (layer 1 MEASURES)
//   y 80   HHHHHHHHHH, capitals 5 high, 50 wide           (layer 1)
//   y 70   "Ø25 ±0.1 90°", 3.5 high, 30 wide              (layer 1)
//   y 50 to 20, every 6: a line 100 long in each style,
//          solid, dashed, dotted, chain, double chain, thick (layer 2 STYLES)
//   y 10   a white line 100 long                          (layer 4 WHITE)
//   y 0    a line on a switched-off layer                  (layer 9 OFF)
//   a Ø50 circle round (160, 60)                          (layer 1)
//
// The off layer is the last, where Inkscape would otherwise start drawing.
#include <iostream>

#include "mxdbuild/mxd_drawing.h"

namespace {

// WinMAX's own colour numbers: 7 is black, 6 white.
constexpr int black = 7, white = 6;
constexpr int measures = 1, styles = 2, title = 3, whites = 4, off = 9;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_calibration_drawing OUT.mxd\n";
    return 2;
  }
  MxdDrawing d;
  d.layer(measures, "MEASURES", 1).layer(styles, "STYLES", 1).layer(title, "TITLE", 1).layer(whites, "WHITE", 1);
  d.layer(off, "OFF", 0);
  d.font("Standard").font("Bold");

  d.line({.layer = measures, .colour = black}, {0, 100, 0}, {100, 100, 0});
  d.circle({.layer = measures, .colour = black}, {160, 60, 0}, 25);
  d.text({.layer = measures, .colour = black},
         {.position = {0, 80}, .string_index = 0, .font_index = 0, .char_width = 5.0f, .height = 5.0f});
  d.text_string("HHHHHHHHHH");
  d.text({.layer = measures, .colour = black},
         {.position = {0, 70}, .string_index = 1, .font_index = 0, .char_width = 2.5f, .height = 3.5f});
  d.text_string("\xD8" "25 \xB1" "0.1 90\xB0");
  d.text({.layer = title, .colour = black},
         {.position = {0, 120}, .string_index = 2, .font_index = 1, .char_width = 7.0f, .height = 7.0f});
  d.text_string("TITLE");  // capitals without overshoot, as H

  const int all_styles[] = {mxd::style_solid, mxd::style_dashed, mxd::style_dotted,
                            mxd::style_chain, mxd::style_double_chain, mxd::style_thick};
  double y = 50;
  for (int style : all_styles) {
    d.line({.layer = styles, .colour = black, .style = style}, {0, y, 0}, {100, y, 0});
    y -= 6;
  }
  d.line({.layer = whites, .colour = white}, {0, 10, 0}, {100, 10, 0});
  d.line({.layer = off, .colour = black}, {0, 0, 0}, {100, 0, 0});
  try {
    d.build().write_file(argv[1]);
  } catch (const std::exception& e) {
    std::cerr << "write_calibration_drawing: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
