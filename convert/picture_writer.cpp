/*
 * Lays a drawing out on a page and paints it with cairo, as a PDF or as a PNG. Both writers
 * prepare the drawing, settle a page layout from its extent and the page options, and let one
 * painter draw the items in page points, so the two outputs share their geometry. The painter
 * gathers neighbouring curves of equal style in cairo's current path and must stroke that path
 * before anything else is drawn. Page requests that cannot be met are thrown as PageError before
 * any output, and cairo's own failures are picked up from its status after drawing.
 */
#include "convert/picture_writer.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "convert/encoding.h"

namespace mxd {
namespace {

constexpr const char* font_family = "DejaVu Sans";
constexpr double min_text_pt = 1e-6;  // below this a font matrix is too close to singular for cairo
// cairo keeps coordinates in 24.8 fixed point and splits arcs by their
// radius: far beyond the page both go wrong.
constexpr double max_arc_radius_pt = 1e6;
constexpr int num_arc_chords = 64;

struct Size {
  double width = 0;
  double height = 0;
};

// An empty extent counts as 0 by 0, so its min and max are not read.
Size extent_size(const Extent& e) {
  if (e.empty) return {};
  return {e.max[0] - e.min[0], e.max[1] - e.min[1]};
}

// "12.5", "300" (a tenth of a millimetre is as close as a message needs).
std::string mm_text(double mm) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, std::round(mm * 10) / 10).ptr;
  return std::string(text, end);
}

// "1:50", "2.5:1", "1000000000:1".
std::string scale_text(double scale) {
  char text[400];
  // 0.02 gives n = 50 and "1:50"; 2.5 stays as it is and gives "2.5:1". Whole numbers are written
  // in fixed form because the shortest form of 1000000000 would be "1e+09".
  const double n = scale <= 1 ? 1 / scale : scale;
  const bool whole = n == std::floor(n) && n < 1e16;
  const auto end = whole ? std::to_chars(text, text + sizeof text, n, std::chars_format::fixed, 0).ptr
                         : std::to_chars(text, text + sizeof text, n).ptr;
  const std::string number(text, end);
  return scale <= 1 ? "1:" + number : number + ":1";
}

std::string size_text(double width_mm, double height_mm) { return mm_text(width_mm) + " x " + mm_text(height_mm) + " mm"; }

// The halves are added, not the sum halved, so that two very large coordinates do not overflow. An
// empty extent is centred on the origin.
PageLayout centred(const Extent& extent, double scale, double width_pt, double height_pt) {
  PageLayout layout;
  layout.width_pt = width_pt;
  layout.height_pt = height_pt;
  layout.scale = scale;
  // The extent's centre at the page's centre; coordinates are taken
  // relative to it, which keeps their precision far from the origin.
  layout.centre_x = extent.empty ? 0 : extent.min[0] / 2 + extent.max[0] / 2;
  layout.centre_y = extent.empty ? 0 : extent.min[1] / 2 + extent.max[1] / 2;
  return layout;
}

// Within the margins, with room for rounding.
bool fits(double needed_mm, double available_mm) { return needed_mm <= available_mm * (1 + 1e-12); }

}  // namespace

// The page grows around the drawing: 100 mm at scale 0.5 with 10 mm margins needs 70 mm.
// min_page_pt keeps a drawing without width or height from giving a page without area.
PageLayout fit_page_layout(const Extent& extent, double scale, double margin_mm) {
  const Size e = extent_size(extent);
  const double width_pt = std::max((e.width * scale + 2 * margin_mm) * points_per_mm, min_page_pt);
  const double height_pt = std::max((e.height * scale + 2 * margin_mm) * points_per_mm, min_page_pt);
  return centred(extent, scale, width_pt, height_pt);
}

// Without a paper the page takes its size from the drawing, at 1:1 unless a scale is given. With a
// paper both orientations are tried, and the page has the paper's size whatever the drawing fills
// of it.
PageLayout page_layout(const Extent& extent, const PageOptions& page) {
  const Size e = extent_size(extent);
  const double margin = page.margin_mm;
  // Negated so that a NaN scale is refused as well; the page size test below is written the same
  // way.
  if (page.scale && !(*page.scale <= max_scale))
    throw PageError("the scale " + scale_text(*page.scale) + " is larger than " + scale_text(max_scale) +
                    ", the largest a page is drawn at");
  if (!page.paper) {
    const double scale = page.scale.value_or(1.0);
    const PageLayout layout = fit_page_layout(extent, scale, margin);
    if (!(layout.width_pt <= max_page_pt && layout.height_pt <= max_page_pt))
      throw PageError("the drawing is " + size_text(e.width * scale, e.height * scale) + " at " + scale_text(scale) +
                      ", so its page would be " +
                      size_text(layout.width_pt / points_per_mm, layout.height_pt / points_per_mm) +
                      ", larger than a PDF page can be (" + mm_text(max_page_pt / points_per_mm) +
                      " mm); choose a smaller scale, or a paper with --scale fit");
    return layout;
  }

  // Sorting the sides makes a paper given as 297 x 210 behave like one given as 210 x 297.
  const double short_side = std::min(page.paper->width_mm, page.paper->height_mm);
  const double long_side = std::max(page.paper->width_mm, page.paper->height_mm);
  struct Candidate {
    Orientation orientation;
    double width_mm, height_mm;
    double scale = 0;
    bool fits = false;
  };
  Candidate candidates[] = {{Orientation::kPortrait, short_side, long_side},
                            {Orientation::kLandscape, long_side, short_side}};
  // A 400 x 100 mm drawing on 210 x 297 mm paper with 10 mm margins and no given scale: portrait
  // leaves 190 x 277 mm and the scale min(0.475, 2.77) = 0.475, landscape leaves 277 x 190 mm and
  // min(0.6925, 1.9) = 0.6925. Both fit, and landscape wins by its larger scale.
  for (Candidate& c : candidates) {
    const double room_w = c.width_mm - 2 * margin, room_h = c.height_mm - 2 * margin;
    if (page.scale) {
      c.scale = *page.scale;
    } else {
      // As large as the room allows; a drawing without size keeps 1:1.
      const double by_width = e.width > 0 ? room_w / e.width : HUGE_VAL;
      const double by_height = e.height > 0 ? room_h / e.height : HUGE_VAL;
      c.scale = std::min(by_width, by_height);
      // Both limits are infinite when the drawing has neither width nor height.
      if (!std::isfinite(c.scale)) c.scale = 1;
      c.scale = std::min(c.scale, max_scale);
    }
    // Margins that use up the paper leave a room of zero or less, in which nothing fits, not even
    // a drawing without size.
    c.fits = room_w > 0 && room_h > 0 && fits(e.width * c.scale, room_w) && fits(e.height * c.scale, room_h);
  }
  Candidate& portrait = candidates[0];
  Candidate& landscape = candidates[1];
  const bool wide = e.width > e.height;
  // An orientation that was asked for is kept even if the drawing does not fit it, and the error
  // below then names it. Otherwise the larger scale wins when both fit. A given scale is the same
  // for both, so there the drawing's own shape decides: 150 x 100 mm at 1:1 on 210 x 297 mm paper
  // goes landscape. If neither fits, the message speaks of the portrait paper.
  const Candidate* chosen = nullptr;
  if (page.orientation == Orientation::kPortrait)
    chosen = &portrait;
  else if (page.orientation == Orientation::kLandscape)
    chosen = &landscape;
  else if (portrait.fits && landscape.fits)
    chosen = portrait.scale > landscape.scale ? &portrait
             : landscape.scale > portrait.scale ? &landscape
             : wide ? &landscape : &portrait;
  else
    chosen = landscape.fits ? &landscape : &portrait;
  if (!chosen->fits) {
    const double scale = chosen->scale;
    const char* which = page.orientation == Orientation::kBestFit ? " either way" :
                        page.orientation == Orientation::kPortrait ? " (portrait)" : " (landscape)";
    throw PageError("the drawing is " + size_text(e.width * scale, e.height * scale) + " at " + scale_text(scale) +
                    " and does not fit " + size_text(chosen->width_mm, chosen->height_mm) + " paper" + which +
                    " within its " + mm_text(margin) +
                    " mm margins; choose a smaller scale, a larger paper or --scale fit");
  }
  return centred(extent, chosen->scale, chosen->width_mm * points_per_mm, chosen->height_mm * points_per_mm);
}

namespace {

struct Rgb {
  double r = 0, g = 0, b = 0;
};

// The palette's "#RRGGBB".
Rgb rgb_of(std::string_view hex) {
  // Reads two hexadecimal digits: "80" gives 128 / 255, about 0.502. Digits that cannot be read
  // leave the channel at 0.
  const auto channel = [&](std::size_t at) {
    unsigned value = 0;
    std::from_chars(hex.data() + at, hex.data() + at + 2, value, 16);
    return value / 255.0;
  };
  // The length is tested before channel is called, so its reads stay inside the text. Any other
  // length gives black.
  if (hex.size() != 7) return {};
  return {channel(1), channel(3), channel(5)};
}

// Control characters would reach the PDF's text as they are.
std::string drawable_text(std::string_view cp1252) {
  std::string utf8;
  for (char c : cp1252) {
    // The cast comes first because a plain char may be negative for the bytes from 0x80 up.
    const char32_t cp = code_point_of_cp1252(static_cast<unsigned char>(c));
    append_utf8(utf8, cp < 0x20 || (cp >= 0x7F && cp < 0xA0) ? U'\uFFFD' : cp);
  }
  return utf8;
}

struct CairoDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
};
using Context = std::unique_ptr<cairo_t, CairoDeleter>;
using Surface = std::unique_ptr<cairo_surface_t, CairoDeleter>;
using FontOptions = std::unique_ptr<cairo_font_options_t, CairoDeleter>;

// A cairo object keeps its first error and ignores the drawing calls after it, so one check after
// a run of calls is enough.
void check(cairo_status_t status, const char* what) {
  if (status != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("cannot write the ") + what + ": " + cairo_status_to_string(status));
}

// Draws in page points, y down.
class Painter {
 public:
  // The context is borrowed and the layout kept by reference, so both must outlive the painter.
  // Round caps also let a line without length show as a dot.
  Painter(cairo_t* cr, const PageLayout& layout, bool mono)
      : cr_(cr), layout_(layout), mono_(mono),
        points_per_unit_(layout.scale * points_per_mm) {
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_select_font_face(cr_, font_family, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    // Unhinted metrics: a text measures the same in the PDF and the PNG.
    FontOptions options(cairo_font_options_create());
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr_, options.get());
  }

  // Curves that follow each other in one style are stroked as one path:
  // cairo's cost is per drawing operation. The dash pattern starts again
  // with every subpath, so each curve looks as it would alone.
  void paint(const std::vector<DrawnItem>& items) {
    paint_items(items);
    // Strokes are otherwise started only by a change of style, a full path or a text, so the last
    // curves would be lost.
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

  // Items are painted in list order, later ones on top. A compound that is not shown hides its
  // members too, whatever their own flags say.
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

  // With the centre at 100 and a scale of 0.5, x = 110 lies 5 mm to the right of the page's
  // middle. y_of subtracts instead, as y grows downwards on the page.
  double x_of(double x) const { return layout_.width_pt / 2 + (x - layout_.centre_x) * points_per_unit_; }
  double y_of(double y) const { return layout_.height_pt / 2 - (y - layout_.centre_y) * points_per_unit_; }

  Rgb colour_of(const Attributes& a) const { return mono_ ? Rgb{} : rgb_of(svg_colour(a)); }

  void stroke_pending() {
    if (!pending_) return;
    cairo_set_source_rgb(cr_, stroke_.colour.r, stroke_.colour.g, stroke_.colour.b);
    cairo_set_line_width(cr_, stroke_.width_pt);
    // An empty pattern gives a solid line, and it must be set each time because the context keeps
    // the last one.
    cairo_set_dash(cr_, stroke_.dashes_pt.data(), static_cast<int>(stroke_.dashes_pt.size()), 0);
    // Stroking also empties the current path, so the next curve begins a new one.
    cairo_stroke(cr_);
    pending_ = false;
    num_pending_ = 0;
  }

  void curve(const Item& item) {
    const Attributes& a = item.attributes;
    // Widths and dashes are lengths on paper: they are converted to points but not multiplied by
    // the drawing's scale.
    Stroke stroke{colour_of(a), line_width_of(a) * points_per_mm, dash_pattern(a)};
    for (double& d : stroke.dashes_pt) d *= points_per_mm;
    // The waiting path has to be stroked while stroke_ still holds its style. If it goes on
    // waiting, the new style equals stroke_ and need not be stored.
    if (pending_ && (!(stroke == stroke_) || num_pending_ == max_pending)) stroke_pending();
    if (!pending_) stroke_ = std::move(stroke);
    pending_ = true;
    ++num_pending_;

    const Curve& c = *item.curve;
    switch (c.type) {
      case Curve::Type::kLine:
        cairo_move_to(cr_, x_of(c.start[0]), y_of(c.start[1]));
        cairo_line_to(cr_, x_of(c.end[0]), y_of(c.end[1]));
        break;
      case Curve::Type::kPolyline:
        // The first point is read without a loop, so a polyline must have at least one.
        cairo_move_to(cr_, x_of(c.points[0][0]), y_of(c.points[0][1]));
        for (std::size_t i = 1; i < c.points.size(); ++i) cairo_line_to(cr_, x_of(c.points[i][0]), y_of(c.points[i][1]));
        break;
      case Curve::Type::kCircle:
      case Curve::Type::kArc: {
        const double sweep = c.type == Curve::Type::kCircle ? two_pi : arc_sweep(c);
        // Far from zero an angle has lost its fraction of a turn; a turn
        // less keeps what is left.
        const double start = c.type == Curve::Type::kCircle ? 0 : std::fmod(c.start_angle, two_pi);
        // Without a new subpath cairo would draw a line from the end of the previous curve to the
        // start of this one.
        cairo_new_sub_path(cr_);
        // The arc becomes 64 chords through 65 points, both ends included; for a quarter turn each
        // chord spans about 1.4 degrees. The first cairo_line_to acts as a move, since the subpath
        // has no current point yet.
        if (c.radius * points_per_unit_ > max_arc_radius_pt) {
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
        // Closing joins the two ends of a full turn, where they would otherwise be two separate
        // caps.
        if (sweep >= two_pi) cairo_close_path(cr_);
        break;
      }
    }
  }

  // A glyph point (gx, gy) of the font (y down, one em) lies at
  // origin + height * (stretch * gx * baseline - gy * up) in the model.
  void text(const Item& item) {
    const Text& t = *item.text;
    if (t.string.empty()) return;
    const double size_pt = t.height * points_per_unit_;
    // Negated so that a NaN size is skipped too.
    if (!(size_pt >= min_text_pt)) return;
    const std::string utf8 = drawable_text(t.string);
    double stretch = 1;
    if (t.width > 0) {
      // The text is measured at its natural width first: if that is 40 pt and the item asks for 30
      // pt, stretch is 0.75. A width of 0 or less keeps the natural one. The size set here only
      // serves the measuring, as the font matrix below replaces it.
      cairo_set_font_size(cr_, size_pt);
      cairo_text_extents_t measured;
      cairo_text_extents(cr_, utf8.c_str(), &measured);
      if (measured.x_advance > 0) stretch = t.width * points_per_unit_ / measured.x_advance;
    }
    // A strong squeeze can make the matrix nearly singular even when the height is large enough.
    if (!(size_pt * stretch >= min_text_pt)) return;
    // The waiting curves lie in the context's current path, which the text would disturb, and they
    // belong beneath it. Texts that are skipped above return before this and so do not split a
    // path.
    stroke_pending();
    const TextFrame f = text_frame(t);
    cairo_matrix_t m;
    // For an upright text, u = (1, 0) and v = (0, 1), this is a plain scaling by size_pt * stretch
    // and size_pt. Turned a quarter anticlockwise, u = (0, 1) and v = (-1, 0), the text's advance
    // becomes -size_pt * stretch in y, which runs up the page.
    cairo_matrix_init(&m, size_pt * stretch * f.ux, -size_pt * stretch * f.uy, -size_pt * f.vx, size_pt * f.vy, 0, 0);
    cairo_set_font_matrix(cr_, &m);
    const Rgb c = colour_of(item.attributes);
    cairo_set_source_rgb(cr_, c.r, c.g, c.b);
    cairo_move_to(cr_, x_of(t.origin[0]), y_of(t.origin[1]));
    cairo_show_text(cr_, utf8.c_str());
    // cairo_show_text leaves a current point behind the last glyph; the next curves should start
    // from an empty path.
    cairo_new_path(cr_);
  }

  cairo_t* cr_;
  const PageLayout& layout_;
  bool mono_;
  double points_per_unit_;
  bool pending_ = false;  // a path waits to be stroked in stroke_
  // Holds the style of the waiting path and has meaning only while pending_ is set.
  Stroke stroke_;
  static constexpr int max_pending = 4096;  // curves in one path, so that no path grows without end
  int num_pending_ = 0;
};

// cairo calls this with each piece of output. A failed stream becomes a cairo status, which check
// later turns into an exception.
cairo_status_t write_to_stream(void* closure, const unsigned char* data, unsigned int length) {
  std::ostream& out = *static_cast<std::ostream*>(closure);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
  return out ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// ISO 8601 in UTC, as cairo takes its dates.
std::string iso_date(std::time_t time) {
  std::tm utc{};
  if (gmtime_r(&time, &utc) == nullptr) utc = std::tm{};
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace

void write_pdf(const Model& model, const DrawingOptions& options, std::time_t created, std::ostream& out,
               std::ostream& warnings) {
  const Drawing drawing = prepare_drawing(model, options.layers, warnings);
  const PageLayout layout = page_layout(drawing.extent, options.page);
  // The surface writes to `out` through the callback until it is finished, so the stream must stay
  // alive that long.
  Surface surface(cairo_pdf_surface_create_for_stream(write_to_stream, &out, layout.width_pt, layout.height_pt));
  const std::string date = iso_date(created);
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE, date.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, utf8_from_file_name(model.input).c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "mxdimport");
  {
    Context cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    Painter(cr.get(), layout, options.page.mono).paint(drawing.items);
    // Checked while the context still exists, since drawing errors are kept in it.
    check(cairo_status(cr.get()), "PDF");
  }
  // Finishing writes what is left of the document, so write errors can still appear here. It is
  // called explicitly because the deleter could not report them.
  cairo_surface_finish(surface.get());
  check(cairo_surface_status(surface.get()), "PDF");
}

void write_png(const Model& model, const DrawingOptions& options, std::ostream& out, std::ostream& warnings) {
  const Drawing drawing = prepare_drawing(model, options.layers, warnings);
  const PageOptions& page = options.page;
  // A paper lends the picture its scale and nothing else: the picture is cut to the drawing and
  // its margins. With a given scale page_layout is not called, and its errors about paper and page
  // size do not arise.
  const double scale = page.scale ? *page.scale : page_layout(drawing.extent, page).scale;
  const PageLayout layout = fit_page_layout(drawing.extent, scale, page.margin_mm);
  // The longer side gets size_pixels: a page of 200 x 100 pt at 1000 pixels has 5 pixels per point
  // and becomes 1000 x 500. The clamp below leaves a very thin page at least one pixel.
  const double pixels_per_pt = options.picture.size_pixels / std::max(layout.width_pt, layout.height_pt);
  const auto pixels = [&](double pt) {
    return static_cast<int>(std::clamp(std::round(pt * pixels_per_pt), 1.0, double(max_picture_pixels)));
  };
  const bool transparent = options.picture.transparent;
  Surface surface(cairo_image_surface_create(transparent ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                             pixels(layout.width_pt), pixels(layout.height_pt)));
  check(cairo_surface_status(surface.get()), "PNG");
  {
    Context cr(cairo_create(surface.get()));
    // A new image is all zero, which is transparent with an alpha channel but black without one,
    // so the opaque picture needs its white ground.
    if (!transparent) {
      cairo_set_source_rgb(cr.get(), 1, 1, 1);
      cairo_paint(cr.get());
    }
    // Lets the painter go on working in points, line widths and font sizes included.
    cairo_scale(cr.get(), pixels_per_pt, pixels_per_pt);
    Painter(cr.get(), layout, page.mono).paint(drawing.items);
    check(cairo_status(cr.get()), "PNG");
  }
  // The image is encoded only now, so failures of the stream show in this call's result.
  check(cairo_surface_write_to_png_stream(surface.get(), write_to_stream, &out), "PNG");
}

}  // namespace mxd

#if defined(__SANITIZE_ADDRESS__)
// GCC defines a macro for the address sanitizer, while Clang answers through __has_feature. That
// test stands on a line of its own because a compiler without __has_feature could not parse it.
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
// The sanitizer's runtime looks these functions up by name, hence the C linkage. This option keeps
// the list of matched suppressions out of the program's error output.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
