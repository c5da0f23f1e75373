#include "convert/formats/picture/picture_writer.h"

#include <cairo.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "convert/formats/picture/cairo_text.h"
#include "convert/formats/picture/sheet_marks.h"
#include "convert/text/encoding.h"

namespace mxd {

std::string picture_library_version() { return std::string("cairo ") + cairo_version_string(); }
namespace {

// In units of the page (points, or the PDF's UserUnits), where cairo works.
constexpr double min_text_units = 1e-6;  // below this a font matrix is too close to singular for cairo
// cairo keeps coordinates in 24.8 fixed point and splits arcs by their
// radius: far beyond the page both go wrong.
constexpr double max_arc_radius_units = 1e6;
constexpr int num_arc_chords = 64;

struct Rgb {
  double r = 0, g = 0, b = 0;
};

// The palette's "#RRGGBB".
Rgb rgb_of(std::string_view hex) {
  const auto channel = [&](std::size_t at) {
    unsigned value = 0;
    std::from_chars(hex.data() + at, hex.data() + at + 2, value, 16);
    return value / 255.0;
  };
  if (hex.size() != 7) return {};
  return {channel(1), channel(3), channel(5)};
}

std::string drawable_text(std::string_view cp1252) { return drawable_utf8(utf8_from_cp1252(cp1252)); }

struct CairoDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Context = std::unique_ptr<cairo_t, CairoDeleter>;
using Surface = std::unique_ptr<cairo_surface_t, CairoDeleter>;

// Where cairo writes: a stream, or bytes kept to be changed before they are
// written. After a failed write nothing more goes to the stream, so that
// it keeps the reason for the first.
class CairoOutput {
 public:
  explicit CairoOutput(std::ostream& out) : out_(&out) {}
  explicit CairoOutput(std::string& bytes) : bytes_(&bytes) {}

  static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) {
    CairoOutput& output = *static_cast<CairoOutput*>(closure);
    const char* bytes = reinterpret_cast<const char*>(data);
    if (output.bytes_ == nullptr) {
      if (*output.out_) output.out_->write(bytes, static_cast<std::streamsize>(length));
      return *output.out_ ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
    }
    try {
      output.bytes_->append(bytes, length);
    } catch (const std::bad_alloc&) {
      return CAIRO_STATUS_NO_MEMORY;
    }
    return CAIRO_STATUS_SUCCESS;
  }

  bool stream_failed() const { return out_ != nullptr && !*out_; }

 private:
  std::ostream* out_ = nullptr;
  std::string* bytes_ = nullptr;
};

// cairo's own words, unless the stream failed: then it is the stream's to
// say why, and false tells the caller to stop.
bool check(cairo_status_t status, const CairoOutput& output, const char* what) {
  if (output.stream_failed()) return false;
  if (status != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("cannot write the ") + what + ": " + cairo_status_to_string(status));
  return true;
}

// Draws in page points, y down, onto a page in units of layout.user_unit points.
class Painter {
 public:
  Painter(cairo_t* cr, const PageLayout& layout, bool mono)
      : cr_(cr), layout_(layout), mono_(mono),
        points_per_unit_(layout.scale * points_per_mm) {
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
  }

  // Curves that follow each other in one style are stroked as one path:
  // cairo's cost is per drawing operation. The dash pattern starts again
  // with every subpath, so each curve looks as it would alone.
  void paint(const std::vector<DrawnItem>& items) {
    paint_items(items);
    stroke_pending();
  }

 private:
  struct Stroke {
    Rgb colour;
    double width_pt = 0;
    std::vector<double> dashes_pt;
    bool operator==(const Stroke& o) const {
      return colour.r == o.colour.r && colour.g == o.colour.g && colour.b == o.colour.b && width_pt == o.width_pt &&
             dashes_pt == o.dashes_pt;
    }
  };

  void paint_items(const std::vector<DrawnItem>& items) {
    for (const DrawnItem& d : items) {
      if (!d.shown) continue;
      switch (d.item->kind) {
        case Item::Kind::kCompound: paint_items(d.members); break;
        case Item::Kind::kCurve: curve(*d.item); break;
        case Item::Kind::kText: text(*d.item); break;
      }
    }
  }

  double x_of(double x) const { return layout_.at_x_pt + (x - layout_.centre_x) * points_per_unit_; }
  double y_of(double y) const { return layout_.at_y_pt - (y - layout_.centre_y) * points_per_unit_; }

  Rgb colour_of(const Attributes& a) const { return mono_ ? Rgb{} : rgb_of(svg_colour(a)); }

  void stroke_pending() {
    if (!pending_) return;
    cairo_set_source_rgb(cr_, stroke_.colour.r, stroke_.colour.g, stroke_.colour.b);
    cairo_set_line_width(cr_, stroke_.width_pt);
    cairo_set_dash(cr_, stroke_.dashes_pt.data(), static_cast<int>(stroke_.dashes_pt.size()), 0);
    cairo_stroke(cr_);
    pending_ = false;
    num_pending_ = 0;
  }

  void curve(const Item& item) {
    const Attributes& a = item.attributes;
    Stroke stroke{colour_of(a), line_width_of(a) * points_per_mm, dash_pattern(a)};
    for (double& d : stroke.dashes_pt) d *= points_per_mm;
    give_dots_length(stroke.dashes_pt, stroke.width_pt);
    if (pending_ && (!(stroke == stroke_) || num_pending_ == max_pending)) stroke_pending();
    if (!pending_) stroke_ = std::move(stroke);
    pending_ = true;
    ++num_pending_;

    const Curve& c = *item.curve();
    switch (c.type) {
      case Curve::Type::kLine:
        cairo_move_to(cr_, x_of(c.start[0]), y_of(c.start[1]));
        cairo_line_to(cr_, x_of(c.end[0]), y_of(c.end[1]));
        break;
      case Curve::Type::kPolyline:
        cairo_move_to(cr_, x_of(c.points[0][0]), y_of(c.points[0][1]));
        for (std::size_t i = 1; i < c.points.size(); ++i) cairo_line_to(cr_, x_of(c.points[i][0]), y_of(c.points[i][1]));
        break;
      case Curve::Type::kCircle:
      case Curve::Type::kArc: {
        const double sweep = c.type == Curve::Type::kCircle ? two_pi : arc_sweep(c);
        // Far from zero an angle has lost its fraction of a turn; a turn
        // less keeps what is left.
        const double start = c.type == Curve::Type::kCircle ? 0 : std::fmod(c.start_angle, two_pi);
        cairo_new_sub_path(cr_);
        if (c.radius * points_per_unit_ > max_arc_radius_units * layout_.user_unit) {
          for (int i = 0; i <= num_arc_chords; ++i) {
            const double a = start + sweep * i / num_arc_chords;
            cairo_line_to(cr_, x_of(c.centre[0] + c.radius * std::cos(a)), y_of(c.centre[1] + c.radius * std::sin(a)));
          }
          break;
        }
        // y points down on the page, so the model's anticlockwise is
        // cairo's negative direction.
        cairo_arc_negative(cr_, x_of(c.centre[0]), y_of(c.centre[1]), c.radius * points_per_unit_, -start,
                           -(start + sweep));
        if (sweep >= two_pi) cairo_close_path(cr_);
        break;
      }
    }
  }

  // Selects the text's face when it is not the one selected.
  void select_face(bool bold) {
    if (face_selected_ && bold == bold_) return;
    select_picture_font(cr_, bold);
    face_selected_ = true;
    bold_ = bold;
  }

  // A glyph point (gx, gy) of the font (y down, one em) lies at
  // origin + size * (stretch * gx * baseline - gy * up) in the model.
  void text(const Item& item) {
    const Text& t = *item.text();
    if (t.string.empty()) return;
    const bool bold = bold_font(t.font);
    select_face(bold);
    const double size_pt = size_for_capitals(t.height, bold) * points_per_unit_;
    const double min_text_pt = min_text_units * layout_.user_unit;
    if (!(size_pt >= min_text_pt)) return;
    const std::string utf8 = drawable_text(t.string);
    double stretch = 1;
    if (t.width > 0) {
      cairo_set_font_size(cr_, size_pt);
      cairo_text_extents_t measured;
      cairo_text_extents(cr_, utf8.c_str(), &measured);
      if (measured.x_advance > 0) stretch = t.width * points_per_unit_ / measured.x_advance;
    }
    if (!(size_pt * stretch >= min_text_pt)) return;
    stroke_pending();
    const TextFrame f = text_frame(t);
    cairo_matrix_t m;
    cairo_matrix_init(&m, size_pt * stretch * f.ux, -size_pt * stretch * f.uy, -size_pt * f.vx, size_pt * f.vy, 0, 0);
    cairo_set_font_matrix(cr_, &m);
    const Rgb c = colour_of(item.attributes);
    cairo_set_source_rgb(cr_, c.r, c.g, c.b);
    cairo_move_to(cr_, x_of(t.origin[0]), y_of(t.origin[1]));
    cairo_show_text(cr_, utf8.c_str());
    cairo_new_path(cr_);
  }

  cairo_t* cr_;
  const PageLayout& layout_;
  bool mono_;
  double points_per_unit_;
  bool face_selected_ = false;
  bool bold_ = false;  // the face selected
  bool pending_ = false;  // a path waits to be stroked in stroke_
  Stroke stroke_;
  static constexpr int max_pending = 4096;  // curves in one path, so that no path grows without end
  int num_pending_ = 0;
};

}  // namespace

Sheet write_png(const Model& model, const DrawingOptions& options, std::optional<std::time_t> file_time,
                std::ostream& out, std::ostream& warnings) {
  check_bounds(options);
  require_text_fonts();
  const Drawing drawing = prepare_drawing(model, options.layers, warnings);
  const PageLayout layout = picture_layout(drawing.extent, options.page);
  const int size_pixels = options.picture.size_pixels;
  const double pixels_per_pt = size_pixels / std::max(layout.width_pt, layout.height_pt);
  const auto pixels = [&](double pt) {
    return static_cast<int>(std::clamp(std::round(pt * pixels_per_pt), 1.0, double(size_pixels)));
  };
  const bool transparent = options.picture.transparent;
  Surface surface(cairo_image_surface_create(transparent ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                             pixels(layout.width_pt), pixels(layout.height_pt)));
  CairoOutput output(out);
  check(cairo_surface_status(surface.get()), output, "PNG");
  {
    Context cr(cairo_create(surface.get()));
    if (!transparent) {
      cairo_set_source_rgb(cr.get(), 1, 1, 1);
      cairo_paint(cr.get());
    }
    cairo_scale(cr.get(), pixels_per_pt, pixels_per_pt);
    Painter(cr.get(), layout, options.page.mono).paint(drawing.items);
    CairoSheetPainter marks(cr.get());
    draw_sheet_marks(marks, layout, sheet_texts(model.input, file_time, options.page));
    check(cairo_status(cr.get()), output, "PNG");
  }
  check(cairo_surface_write_to_png_stream(surface.get(), CairoOutput::write, &output), output, "PNG");
  return layout.sheet;
}

}  // namespace mxd

#if defined(__SANITIZE_ADDRESS__)
#define MXD_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MXD_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(MXD_ADDRESS_SANITIZER)
// fontconfig keeps a few patterns of the font it found for cairo until the
// process ends; the leak check is about our own memory.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
