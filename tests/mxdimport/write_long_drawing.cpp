// Writes a drawing longer than a PDF page can be at 1:1 (5.08 m), for the
// real clients' check of a page in larger units: a 12 m beam with its
// holes and a centre line, and apart from it a note on a layer of its own.
//   write_long_drawing OUT.mxd
#include <iostream>

#include "mxdbuild/mxd_drawing.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_long_drawing OUT.mxd\n";
    return 2;
  }
  constexpr int beam = 1, notes = 2;
  MxdDrawing drawing;
  drawing.layer(beam, "BEAM", 1).layer(notes, "NOTES", 1);
  const double length = 12000, depth = 300;
  drawing.line({.layer = beam, .style = mxd::style_thick}, {0, 0, 0}, {length, 0, 0})
      .line({.layer = beam, .style = mxd::style_thick}, {length, 0, 0}, {length, depth, 0})
      .line({.layer = beam, .style = mxd::style_thick}, {length, depth, 0}, {0, depth, 0})
      .line({.layer = beam, .style = mxd::style_thick}, {0, depth, 0}, {0, 0, 0})
      .line({.layer = beam, .colour = 1, .style = mxd::style_chain}, {-50, depth / 2, 0}, {length + 50, depth / 2, 0});
  for (double x = 500; x < length; x += 1000) drawing.circle({.layer = beam}, {x, depth / 2, 0}, 40);
  drawing.text({.layer = notes}, {.position = {0, 800}, .string_index = 0, .font_index = 0, .height = 120.0f})
      .text_string("BEAM 12 m")
      .font("ROMAN");
  try {
    drawing.build().write_file(argv[1]);
  } catch (const std::exception& e) {
    std::cerr << "write_long_drawing: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
