// The drawings the catalogue's tests read, written into FOLDER:
//   flange.mxd      a flange plate: title, texts with signs and numbers, a
//                   bore drawn as a circle, three holes of a HOLE record
//   reordered.mxd   the same geometry with its records in another order,
//                   other record numbers (so other names), layers and colours
//   large.mxd       a plate larger than A3, on a layer of its own name
//   hostile.mxd     texts and a title that are markup and script
//   cut.mxd         flange.mxd cut short
// usage: write_catalogue_drawings FOLDER
#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "mxdbuild/mxd_drawing.h"
#include "mxdgen/mxd_dimensions.h"

namespace {

using mxdgen::Label;

Label add_string(MxdDrawing& d, const std::string& text, float height = 3.5f) {
  Label label;
  label.string_index = d.counts().num_strings;
  label.num_chars = text.size();
  label.height = height;
  d.text_string(text);
  return label;
}

void write(const std::string& path, const MxdBytes& bytes, std::size_t keep = std::string::npos) {
  std::ofstream out(path, std::ios::binary);
  const std::string& b = bytes.bytes();
  out.write(b.data(), static_cast<std::streamsize>(std::min(keep, b.size())));
}

// The flange's figures, each a step; `reordered` adds them in another
// order, numbered from 101, on other layers in other colours.
MxdDrawing flange(bool reordered) {
  MxdDrawing d;
  d.header_raw(10, reordered ? "Flansch, umsortiert" : "FLANSCH DN50 Rev B");
  d.layer(1, reordered ? "KONTUR" : "OUTLINE", 1).layer(2, reordered ? "BOHRUNGEN" : "HOLES", 1);
  d.layer(5, reordered ? "SCHRIFT" : "TEXT", 1);
  d.font("Standard");
  std::uint32_t number = reordered ? 101 : 1;
  const auto head = [&](int layer, int colour) {
    MxdRecordHeader h;
    h.layer = layer;
    h.colour = reordered ? (colour + 3) % 8 : colour;
    h.record_num = number++;
    return h;
  };
  const Label title = add_string(d, "\xD8" "25 \xB1" "0.1");
  const Label check = add_string(d, "CHECK 144.2");
  std::vector<std::function<void()>> steps = {
      [&] { d.line(head(1, 1), {0, 0}, {100, 0}); },
      [&] { d.line(head(1, 1), {100, 0}, {100, 80}); },
      // A line drawn the other way in the reordered copy.
      [&] { reordered ? d.line(head(1, 1), {0, 80}, {100, 80}) : d.line(head(1, 1), {100, 80}, {0, 80}); },
      [&] { d.line(head(1, 1), {0, 80}, {0, 0}); },
      [&] { d.circle(head(1, 1), {50, 40, 0}, 12.5); },
      [&] { d.text(head(5, 0), mxdgen::text_at({5, -10}, title)); },
      [&] { d.text(head(5, 0), mxdgen::text_at({5, -20}, check)); },
  };
  if (reordered) std::reverse(steps.begin(), steps.end());
  for (const auto& step : steps) step();
  d.hole_group(head(2, 2), 12.0, {{15, 15, 0}, {85, 15, 0}, {85, 65, 0}});
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_catalogue_drawings FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  const MxdBytes plate = flange(false).build();
  write(folder + "/flange.mxd", plate);
  write(folder + "/reordered.mxd", flange(true).build());
  write(folder + "/cut.mxd", plate, plate.bytes().size() - 100);

  MxdDrawing large;
  large.layer(3, "SHEETMETAL", 1);
  large.line({.layer = 3}, {0, 0}, {500, 0}).line({.layer = 3}, {500, 0}, {500, 350});
  large.line({.layer = 3}, {500, 350}, {0, 350}).line({.layer = 3}, {0, 350}, {0, 0});
  large.circle({.layer = 3}, {250, 175, 0}, 3);
  write(folder + "/large.mxd", large.build());

  MxdDrawing hostile;
  hostile.header_raw(10, "<b id=\"pwned-title\">bold</b>");
  hostile.font("Standard");
  const Label a = add_string(hostile, "<img src=x onerror=\"window.pwned=1\">");
  const Label b = add_string(hostile, "</script><script>window.pwned=2</script>");
  const Label c = add_string(hostile, "\" onmouseover=\"window.pwned=3");
  hostile.text({}, mxdgen::text_at({0, 0}, a)).text({}, mxdgen::text_at({0, 10}, b)).text({}, mxdgen::text_at({0, 20}, c));
  hostile.line({}, {0, -5}, {60, -5});
  write(folder + "/hostile.mxd", hostile.build());
  return 0;
}
