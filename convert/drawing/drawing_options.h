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

// A paper as the user named it: "A3", "letter", "200x100". A paper without
// a name is named by its size.
struct Paper {
  std::string name;
  PaperSize size;
};

enum class Orientation { kBestFit, kPortrait, kLandscape };

struct PageOptions {
  // Tried as a loop, each paper in order at each scale in order, in the
  // orientation that fits (landscape first unless one is asked for): the
  // first fit wins. No papers: the page is the drawing's extent plus the
  // margins. No scales: as large as the paper allows (1:1 on the fit page).
  std::vector<Paper> papers;
  Orientation orientation = Orientation::kBestFit;
  std::vector<double> scales{1.0};     // paper millimetres per drawing unit
  double margin_mm = 10;               // on the paper, whatever the scale
  bool mono = false;                   // black on white
  // An ISO 7200-style block in the sheet's lower right corner, which the
  // drawing keeps clear of. Its title, in UTF-8; none: the input's name
  // without its extension.
  bool title_block = false;
  std::optional<std::string> title;
  bool scale_label = false;            // the scale under the drawing (in the block when there is one)
};

// Whether a PNG's page comes from the paper loop: with a paper, and more
// than one scale to try (fit among them) or a title block to hold. Else a
// PNG is the fit page at its one scale and the paper shapes it not.
inline bool picture_takes_paper_loop(const PageOptions& page) {
  return !page.papers.empty() && (page.scales.size() != 1 || page.title_block);
}

// What the page loop chose, for the report and for the user.
struct Sheet {
  double scale = 1;
  std::string paper;  // as named; empty for the fit page
  Orientation orientation = Orientation::kBestFit;  // of a paper; kBestFit for the fit page
  double width_mm = 0;
  double height_mm = 0;
};

// "A3 landscape (420 x 297 mm) at 1:2", "its own page (140 x 110 mm) at 1:1".
std::string sheet_text(const Sheet& sheet);
const char* orientation_name(Orientation orientation);  // "portrait", "landscape"; "" for kBestFit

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

// A PDF page is 3 to 14400 units a side (readers refuse others), a unit
// one point (1/72 inch) times the page's UserUnit, at most 75000: a page
// beyond 14400 points (5.08 m) is drawn in larger units.
constexpr double points_per_mm = 72 / 25.4;
constexpr double min_page_units = 3;
constexpr double max_page_units = 14400;
constexpr double max_user_unit = 75000;

// What the drawing options' numbers may be: one row each, the same for PDF
// and PNG. mxdimport refuses a value beyond them as a usage error that names
// the row; the picture writers refuse one with std::invalid_argument.
enum class Bounded { kSize, kMargin, kScale, kPaperSide };

struct OptionBounds {
  Bounded what;
  const char* option;  // as on the command line
  double least;
  double most;
  const char* unit;    // after the numbers; none for a scale, shown as ratios
  const char* why;     // what the bounds keep, when it is not plain
};

constexpr OptionBounds drawing_bounds[] = {
    {Bounded::kSize, "--size", 1, 8192, "pixels", "a picture of at most 256 MiB"},  // 8192 x 8192 x 4 bytes
    // The PNG's page is the drawing plus its margins: metres of margin
    // would leave the drawing a dot.
    {Bounded::kMargin, "--margin", 0, 500, "mm", ""},
    {Bounded::kScale, "--scale", 1e-6, 1e6, "", ""},
    {Bounded::kPaperSide, "--paper", min_page_units / 72 * 25.4, max_page_units * max_user_unit / 72 * 25.4,
     "mm a side", "what a PDF page can be"},
};

const OptionBounds& bounds_of(Bounded what);
bool within(const OptionBounds& bounds, double value);
// "1 to 8192 pixels (a picture of at most 256 MiB)", "1:1000000 to 1000000:1".
std::string bounds_text(const OptionBounds& bounds);
// "1:50", "2.5:1", "1000000:1".
std::string scale_text(double scale);
// "12.5", "300": millimetres to a tenth, as close as a message needs.
std::string mm_text(double mm);
std::string size_text(double width_mm, double height_mm);  // "420 x 297 mm"
// How a paper is named to the user: its name, or else its size.
std::string paper_name(const Paper& paper);
// Throws std::invalid_argument, naming the row, for a number of `options`
// beyond its bounds.
void check_bounds(const DrawingOptions& options);

}  // namespace mxd
