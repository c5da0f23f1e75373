// What the user may ask of the drawing formats (SVG, PDF, PNG, DXF, HTML):
// which layers, the page, the picture size, the DXF version, the threads. Plain values;
// mxdimport's command line fills them, the writers read what concerns them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mxd {

// One entry of a layer list: a layer number, or else a name compared
// without regard to case.
struct LayerToken {
  std::optional<int> number;
  std::string name;  // as given (UTF-8), when not a number
};

struct LayerChoice {
  bool only_listed = false;  // only the listed layers' items are kept
  std::vector<LayerToken> listed;
  bool all_layers = false;  // switched-off layers are drawn like any other
};

constexpr int max_layer_number = 255;

struct PaperSize {
  double width_mm = 0;
  double height_mm = 0;
};

enum class Orientation { kBestFit, kPortrait, kLandscape };

struct PageOptions {
  std::optional<PaperSize> paper;      // none: the page is the drawing's extent plus the margins
  Orientation orientation = Orientation::kBestFit;
  std::optional<double> scale = 1.0;   // paper millimetres per drawing unit; none: fit the paper
  double margin_mm = 10;               // on the paper, whatever the scale
  bool mono = false;                   // black on white
};

// The largest picture cairo makes, in pixels on a side.
constexpr int max_picture_pixels = 32767;

struct PictureOptions {
  int size_pixels = 1600;  // the longer side
  bool transparent = false;
};

enum class DxfVersion { kR12, kR2000 };

// How the text formats (SVG, DXF, HTML) spread the formatting of a large
// drawing over threads; the bytes written do not depend on it.
struct WriterThreads {
  unsigned threads = 0;                // 0: as many as the machine has, up to 8
  std::size_t items_per_chunk = 4096;  // what one thread formats at a time (a long text counting as several)
};

struct DrawingOptions {
  LayerChoice layers;
  PageOptions page;
  PictureOptions picture;
  DxfVersion dxf_version = DxfVersion::kR12;
  WriterThreads writing;
};

}  // namespace mxd
