/*
 * Draws a model as one PDF page, in a document or apart from one. Both entry points prepare the
 * drawing, layout and sheet texts before they open the output, then hand over to write_page. That
 * gathers the glyphs of the drawing's texts, formats the items in runs, draws the marks, embeds
 * the fonts and writes the page object last, because its resources name the fonts. The fonts in
 * turn wait for the marks, whose texts add glyphs. The content streams are read as one: the first
 * saves the graphics state and sets the transform, and the last restores it.
 */
#include "convert/formats/pdf/pdf_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "convert/formats/ordered_chunks.h"
#include "convert/formats/pdf/pdf_document.h"
#include "convert/formats/pdf/pdf_fonts.h"
#include "convert/formats/picture/sheet_marks.h"
#include "convert/formats/picture/text_fonts.h"
#include "convert/text/encoding.h"
#include "convert/text/numbers.h"

namespace mxd {
namespace {

// In units of the page (points, or the PDF's UserUnits).
constexpr double min_text_units = 1e-6;
// Beyond this an arc's centre lies far off the page, where readers' single
// precision would bend the curve: it is drawn as chords.
constexpr double max_arc_radius_units = 1e6;
constexpr int num_arc_chords = 64;
// How far a Bézier arc may stray from the circle, in points.
constexpr double arc_tolerance_pt = 0.01;

constexpr int coordinate_decimals = 3;  // a thousandth of a point, 0.35 µm
constexpr int fine_decimals = 6;        // text matrices, pens, the page's transform

// A number into `p`, rounded as the content takes it.
inline char* put(char* p, double v, int decimals = coordinate_decimals) { return p + rounded_real_to(p, v, decimals); }
// Neither put checks for room or ends the text with a zero. The callers' buffers hold at least one
// number more than they write, which leaves space for the blanks and operators.
inline char* put(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

std::string number_text(double v, int decimals = fine_decimals) {
  char text[real_text_bytes];
  return std::string(text, static_cast<std::size_t>(rounded_real_to(text, v, decimals)));
}

// The palette's "#RRGGBB" as PDF's three components, "0.2 0.4 0.6".
std::string components_of(std::string_view hex, bool mono) {
  // Reads two hex digits from `at`: in "#336699" channel(1) sees 33, which is 51, and 51 / 255 is
  // 0.2. Digits that do not parse leave the component 0.
  const auto channel = [&](std::size_t at) {
    unsigned value = 0;
    std::from_chars(hex.data() + at, hex.data() + at + 2, value, 16);
    return number_text(value / 255.0, 4);
  };
  // The length test also keeps channel's reads inside the text. Anything but seven characters
  // comes out black.
  if (mono || hex.size() != 7) return "0 0 0";
  return channel(1) + " " + channel(3) + " " + channel(5);
}

// The two faces, by boldness.
struct Faces {
  // Index 0 is the regular face and 1 the bold one; font_resource and GlyphCollector's used_ are
  // indexed alike and have to stay in step.
  const TextFace* face[2];
  const TextFace& of(bool bold) const { return *face[bold ? 1 : 0]; }
};
constexpr const char* font_resource[2] = {"/F0", "/F1"};

// A byte of the model's Windows-1252 text as the page draws it.
char32_t drawable_byte(unsigned char byte) { return drawable_code_point(code_point_of_cp1252(byte)); }

void append_glyph(std::string& hex, std::uint32_t id) { append_hex4(hex, id); }

// The page's transform and the drawing's place on it: points, y down from
// the top, as the layout gives them.
struct PagePlace {
  explicit PagePlace(const PageLayout& layout)
      : layout(layout), points_per_unit(layout.scale * points_per_mm) {}
  double x_of(double x) const { return layout.at_x_pt + (x - layout.centre_x) * points_per_unit; }
  // The model's y grows upwards and the page's downwards, hence the minus. With the centre at y =
  // 50 placed at 400 pt and 2 pt to the unit, a point at y = 60 lands at 380 pt, nearer the top.
  double y_of(double y) const { return layout.at_y_pt - (y - layout.centre_y) * points_per_unit; }
  // Held by reference, so the layout has to outlive the place.
  const PageLayout& layout;
  double points_per_unit;
};

// Formats runs of items into content text: what a thread does. Each run
// starts from nothing known of the graphics state but the page's, so that
// it reads alike wherever the runs are cut; the caches only save work.
class ContentFormatter {
 public:
  ContentFormatter(const PagePlace& place, bool mono, const Faces& faces)
      : place_(place), mono_(mono), faces_(faces) {}

  // Forgets the pen, fill and font in force but keeps the caches. The last path is stroked before
  // the run ends, because the next run knows nothing of it and would put its pen operators into an
  // open path.
  void run(const DrawnItem* begin, const DrawnItem* end, std::string& text) {
    text_ = &text;
    stroke_ = nullptr;
    fill_.clear();
    font_ = -1;
    pending_ = false;
    items(begin, end);
    stroke_pending();
  }

 private:
  // Goes down into compounds with the same state, so a path can run on from one compound's curves
  // into the next. A hidden compound is skipped before its members are looked at.
  void items(const DrawnItem* begin, const DrawnItem* end) {
    for (const DrawnItem* d = begin; d != end; ++d) {
      if (!d->shown) continue;
      switch (d->item->kind) {
        case Item::Kind::kCompound: items(d->members.data(), d->members.data() + d->members.size()); break;
        case Item::Kind::kCurve: curve(*d->item); break;
        case Item::Kind::kText: text(*d->item); break;
      }
    }
  }

  std::string& out() { return *text_; }
  void append(const char* from, const char* to) { text_->append(from, static_cast<std::size_t>(to - from)); }

  // Has to come before a new pen and before a text: the path is painted with the state in force at
  // S, and PDF allows neither state changes nor text objects between building a path and painting
  // it.
  void stroke_pending() {
    if (pending_) out() += "S\n";
    pending_ = false;
  }

  // The pen's operators, made once for each colour, width and font.
  const std::string& stroke_text(const Attributes& a) {
    return strokes_.of(a, [&] {
      // Uses points_per_mm and not the place's points_per_unit, so the drawing's scale does not
      // reach the pen.
      const double width_pt = line_width_of(a) * points_per_mm;
      std::vector<double> dashes = dash_pattern(a);
      for (double& d : dashes) d *= points_per_mm;
      give_dots_length(dashes, width_pt);
      // A font without dashes gives an empty array, "[] 0 d", which also cancels the dashes of an
      // earlier pen.
      std::string t = components_of(svg_colour(a), mono_) + " RG " + number_text(width_pt) + " w [";
      for (std::size_t i = 0; i < dashes.size(); ++i) t += (i ? " " : "") + number_text(dashes[i]);
      return t + "] 0 d\n";
    });
  }

  void curve(const Item& item) {
    const std::string& pen = stroke_text(item.attributes);
    // While the pen stays the same, each curve only adds to the waiting path; another pen first
    // strokes what was gathered.
    if (stroke_ != &pen) {
      stroke_pending();
      out() += pen;
      stroke_ = &pen;
    }
    pending_ = true;
    const Curve& c = *item.curve();
    char line[8 * real_text_bytes];
    switch (c.type) {
      case Curve::Type::kLine: {
        char* p = put(put(put(line, place_.x_of(c.start[0])), " "), place_.y_of(c.start[1]));
        p = put(put(put(put(p, " m "), place_.x_of(c.end[0])), " "), place_.y_of(c.end[1]));
        p = put(p, " l\n");
        append(line, p);
        break;
      }
      case Curve::Type::kPolyline:
        for (std::size_t i = 0; i < c.points.size(); ++i) {
          char* p = put(put(put(line, place_.x_of(c.points[i][0])), " "), place_.y_of(c.points[i][1]));
          p = put(p, i == 0 ? " m\n" : " l\n");
          append(line, p);
        }
        break;
      case Curve::Type::kCircle:
      case Curve::Type::kArc: arc(c); break;
    }
  }

  void point(const char* op, double x, double y) {
    char line[3 * real_text_bytes];
    char* p = put(put(put(line, place_.x_of(x)), " "), place_.y_of(y));
    p = put(p, op);
    append(line, p);
  }

  // Writes a curve as a move followed by chords or Bézier segments, and leaves the stroking to
  // stroke_pending. A circle is a sweep of a full turn from angle 0.
  void arc(const Curve& c) {
    const bool full = c.type == Curve::Type::kCircle;
    const double sweep = full ? two_pi : arc_sweep(c);
    // Far from zero an angle has lost its fraction of a turn; a turn less
    // keeps what is left.
    const double start = full ? 0 : std::fmod(c.start_angle, two_pi);
    const double cx = c.centre[0], cy = c.centre[1], r = c.radius;
    const double radius_pt = r * place_.points_per_unit;
    // The radius is in points and the limit in units of the page, so the limit is multiplied by
    // the points in a unit.
    if (radius_pt > max_arc_radius_units * place_.layout.user_unit) {
      // 65 points make 64 chords: the first is the move, and the last falls on the end of the
      // sweep.
      for (int i = 0; i <= num_arc_chords; ++i) {
        const double a = start + sweep * i / num_arc_chords;
        point(i == 0 ? " m\n" : " l\n", cx + r * std::cos(a), cy + r * std::sin(a));
      }
      return;
    }
    // A quarter turn strays 2.7e-4 of the radius, and the error goes with
    // the sixth power of the angle.
    int segments = std::max(1, static_cast<int>(std::ceil(sweep / (two_pi / 4))));
    // A circle of 1000 pt radius starts at 4 segments, which stray 0.27 pt. 6 segments still stray
    // about 0.024 pt, and 7 about 0.0094 pt, so it stops there.
    while (segments < 64 && 2.7e-4 * radius_pt * std::pow(sweep / segments / (two_pi / 4), 6) > arc_tolerance_pt)
      ++segments;
    const double step = sweep / segments;
    // The distance of the control points from the ends of a segment, along the tangents there; for
    // a quarter turn about 0.5523 of the radius.
    const double k = 4.0 / 3.0 * std::tan(step / 4) * r;
    double a0 = start;
    double c0 = std::cos(a0), s0 = std::sin(a0);
    point(" m\n", cx + r * c0, cy + r * s0);
    char line[8 * real_text_bytes];
    for (int i = 1; i <= segments; ++i) {
      // Taken from the start each time and not added up, so that rounding does not gather along
      // the arc.
      const double a1 = start + step * i;
      const double c1 = std::cos(a1), s1 = std::sin(a1);
      // The first control point lies ahead of the segment's start along its tangent, and the
      // second lies behind the segment's end along that one. This makes neighbouring segments meet
      // without a kink.
      char* p = put(put(put(line, place_.x_of(cx + r * c0 - k * s0)), " "), place_.y_of(cy + r * s0 + k * c0));
      p = put(put(put(put(p, " "), place_.x_of(cx + r * c1 + k * s1)), " "), place_.y_of(cy + r * s1 - k * c1));
      p = put(put(put(put(p, " "), place_.x_of(cx + r * c1)), " "), place_.y_of(cy + r * s1));
      p = put(p, " c\n");
      append(line, p);
      a0 = a1;
      c0 = c1;
      s0 = s1;
    }
    // Closing gives the circle a join where it starts, in place of two caps.
    if (full) out() += "h\n";
  }

  // A glyph point (gx, gy) of the font (y up, one em) lies at
  // origin + size * (stretch * gx * baseline + gy * up) in the model; the
  // page's y points down.
  void text(const Item& item) {
    const Text& t = *item.text();
    if (t.string.empty()) return;
    const bool bold = bold_font(t.font);
    const TextFace& face = faces_.of(bold);
    // The height is that of the capitals, so the em is larger: 7 mm capitals in a face whose
    // capitals are 0.7 em need an em of 10 mm.
    const double size_pt = t.height / face.capital_height_per_em() * place_.points_per_unit;
    const double min_text_pt = min_text_units * place_.layout.user_unit;
    // Written as a negated comparison so that a size that is not a number is left out too.
    if (!(size_pt >= min_text_pt)) return;
    glyphs_.clear();
    std::int64_t advance = 0;
    for (const char byte : t.string.str()) {
      const Glyph g = face.glyph(drawable_byte(static_cast<unsigned char>(byte)));
      advance += g.advance;
      append_glyph(glyphs_, g.id);
    }
    double stretch = 1;
    // A text measuring 40 pt that should be 50 pt wide is stretched by 1.25. Without a positive
    // width, or with glyphs that do not advance, it keeps its natural width.
    if (t.width > 0) {
      const double measured = size_pt * static_cast<double>(advance) / face.units_per_em();
      if (measured > 0) stretch = t.width * place_.points_per_unit / measured;
    }
    // A narrow width can shrink the text along the baseline to next to nothing, although its
    // height passed the first test. Both tests return before anything is written, so a text left
    // out does not break up a path of curves.
    if (!(size_pt * stretch >= min_text_pt)) return;
    stroke_pending();
    const std::string& fill = fill_text(item.attributes);
    if (fill_ != fill) {
      out() += fill;
      fill_ = fill;
    }
    const int font = bold ? 1 : 0;
    out() += "BT ";
    // The font outlasts ET, so it is set only when it changes. Its size is 1 because the text
    // matrix carries the real one.
    if (font_ != font) {
      out() += font_resource[font];
      out() += " 1 Tf ";
      font_ = font;
    }
    const TextFrame f = text_frame(t);
    const double along = size_pt * stretch;
    char line[8 * real_text_bytes];
    // The first pair of the matrix is scaled by size and stretch, the second by the size alone, so
    // stretching widens the glyphs without making them taller. The minus signs turn the model's
    // upward y into the page's downward one. These four numbers take the fine decimals, as they
    // multiply each glyph's outline and advance.
    char* p = put(put(line, along * f.ux, fine_decimals), " ");
    p = put(put(p, -along * f.uy, fine_decimals), " ");
    p = put(put(p, size_pt * f.vx, fine_decimals), " ");
    p = put(put(p, -size_pt * f.vy, fine_decimals), " ");
    p = put(put(p, place_.x_of(t.origin[0])), " ");
    p = put(put(p, place_.y_of(t.origin[1])), " Tm <");
    append(line, p);
    out() += glyphs_;
    out() += "> Tj ET\n";
  }

  const std::string& fill_text(const Attributes& a) {
    const std::string_view colour = svg_colour(a);
    // The key is the address and not the characters, so svg_colour's strings have to stay in
    // place, unchanged, as long as the formatter lives. The same colour at two addresses costs
    // only a second entry, since text() compares the operators themselves. References into the map
    // stay valid as it grows.
    auto [at, added] = fills_.try_emplace(colour.data());
    if (added) at->second = components_of(colour, mono_) + " rg\n";
    return at->second;
  }

  const PagePlace& place_;
  bool mono_;
  const Faces& faces_;
  std::string* text_ = nullptr;
  // Points into strokes_; null at the start of a run, so the first curve writes its pen.
  const std::string* stroke_ = nullptr;  // the pen in force in this run
  std::string fill_;                     // the fill colour in force in this run
  int font_ = -1;                        // the font in force in this run
  bool pending_ = false;                 // a path waits to be stroked
  std::string glyphs_;
  StrokeTexts strokes_;
  std::unordered_map<const char*, std::string> fills_;
};

// What a text would be drawn with: its glyphs gathered for the fonts, and
// one warning when the font lacks some of its characters.
class GlyphCollector {
 public:
  GlyphCollector(const Faces& faces, std::ostream& warnings) : faces_(faces), warnings_(warnings) {}

  // Follows the same rules as ContentFormatter for hidden items, faces and characters: a glyph
  // that is drawn but not gathered here would be absent from the embedded subset. Texts too small
  // to draw are gathered as well, which only makes the subset larger.
  void drawing(const std::vector<DrawnItem>& items) {
    for (const DrawnItem& d : items) {
      if (!d.shown) continue;
      if (d.item->kind == Item::Kind::kCompound) drawing(d.members);
      if (d.item->kind != Item::Kind::kText) continue;
      const Text& t = *d.item->text();
      const bool bold = bold_font(t.font);
      char32_t missing = 0;
      for (const char byte : t.string.str()) {
        const char32_t cp = drawable_byte(static_cast<unsigned char>(byte));
        // add comes first in the condition, so the glyphs after a missing character are gathered
        // too; only the first missing one is named.
        if (!add(bold, cp) && missing == 0) missing = cp;
      }
      if (missing != 0) warn("text " + display_name(*d.item), missing);
    }
  }

  // A text of the sheet's marks, its characters added; false when some are missing.
  void sheet_text(std::string_view utf8, bool bold) {
    char32_t missing = 0;
    // next_utf8 moves `i` on, so the loop has no step of its own.
    for (std::size_t i = 0; i < utf8.size();)
      if (const char32_t cp = next_utf8(utf8, i); !add(bold, cp) && missing == 0) missing = cp;
    if (missing != 0) warn("the sheet's text '" + std::string(utf8) + "'", missing);
  }

  const UsedGlyphs& used(bool bold) const { return used_[bold ? 1 : 0]; }

 private:
  // Glyph 0 is recorded like the others, so a text made up of missing characters alone still gets
  // its font embedded.
  bool add(bool bold, char32_t cp) {
    const Glyph g = faces_.of(bold).glyph(cp);
    used_[bold ? 1 : 0].add(g.id, cp);
    return g.id != 0;
  }

  void warn(const std::string& what, char32_t missing) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(missing));
    warnings_ << "warning: " << what << ": the font has no " << code << ", drawn as its .notdef\n";
  }

  const Faces& faces_;
  std::ostream& warnings_;
  UsedGlyphs used_[2];
};

// The sheet's marks into the page's last content stream.
class PdfSheetPainter : public SheetPainter {
 public:
  PdfSheetPainter(const Faces& faces, GlyphCollector& glyphs, std::string& text)
      : faces_(faces), glyphs_(glyphs), text_(text) {}

  void stroke_boxes(const std::vector<PageBox>& boxes, double width_pt) override {
    // The runs leave their last pen in force, so colour, caps, joins and dashes are all set anew,
    // between q and Q to keep them from what follows. The boxes form one path with one stroke.
    text_ += "q 0 G 2 J 0 j [] 0 d " + number_text(width_pt) + " w\n";
    for (const PageBox& b : boxes)
      text_ += number_text(b.x_pt, coordinate_decimals) + " " + number_text(b.y_pt, coordinate_decimals) + " " +
               number_text(b.width_pt, coordinate_decimals) + " " + number_text(b.height_pt, coordinate_decimals) +
               " re\n";
    text_ += "S Q\n";
  }

  void show_text(double x_pt, double y_pt, const std::string& utf8, double size_pt, bool bold) override {
    // The glyphs are gathered as the text is drawn, so the marks have to be finished before the
    // fonts are embedded.
    glyphs_.sheet_text(utf8, bold);
    std::string hex;
    const TextFace& face = faces_.of(bold);
    for (std::size_t i = 0; i < utf8.size();) append_glyph(hex, face.glyph(next_utf8(utf8, i)).id);
    // The negative height turns the letters upright again under the page's transform, which flips
    // y. The font is named for each text, because Q takes it back.
    text_ += std::string("q 0 g BT ") + font_resource[bold ? 1 : 0] + " 1 Tf " + number_text(size_pt) + " 0 0 " +
             number_text(-size_pt) + " " + number_text(x_pt, coordinate_decimals) + " " +
             number_text(y_pt, coordinate_decimals) + " Tm <" + hex + "> Tj ET Q\n";
  }

  double text_width(const std::string& utf8, double size_pt, bool bold) override {
    return text_reach(faces_.of(bold), utf8, size_pt);
  }
  double capital_height_per_em(bool bold) override { return faces_.of(bold).capital_height_per_em(); }

 private:
  const Faces& faces_;
  GlyphCollector& glyphs_;
  std::string& text_;
};

// One page into `sink`: its objects 1 (the page's transform), 2 .. runs + 1
// (the drawing), runs + 2 (the marks), the page, then the fonts.
std::uint32_t write_page(const Drawing& drawing, const PageLayout& layout, const DrawingOptions& options,
                         const SheetTexts& texts, PdfObjectSink& sink, std::ostream& warnings,
                         std::uint32_t& num_objects) {
  const Faces faces{{&text_face(false), &text_face(true)}};
  GlyphCollector glyphs(faces, warnings);
  glyphs.drawing(drawing.items);
  Deflater deflater;

  const double unit = layout.user_unit;
  const double page_height = layout.height_pt / unit;
  // Maps points from the top to units from the bottom. With a unit of 2 points and a height of
  // 20000 pt, y = 0 goes to 10000 and y = 20000 to 0. The factor has nine decimals because it
  // multiplies large coordinates: rounded to six, it could shift a point 20000 pt away by a
  // hundredth of a unit. The q stays open until the marks' stream ends.
  sink.stream(1, "",
              "q " + number_text(1 / unit, 9) + " 0 0 " + number_text(-1 / unit, 9) + " 0 " + number_text(page_height) +
                  " cm 1 J 1 j\n");

  const PagePlace place(layout);
  const std::vector<DrawnItem>& items = drawing.items;
  std::vector<EncodedObject> runs;
  const std::vector<std::size_t> bounds = {0, items.size()};
  write_in_runs(
      options.writing, bounds, [&](std::size_t k) { return output_weight(items[k]); },
      [&](std::size_t, std::size_t) {
        // A run's slot in `runs` also gives its stream's object number, 2 + run.
        runs.emplace_back();
        return static_cast<std::uint32_t>(runs.size() - 1);
      },
      [&] {
        // Each function made here has its own formatter, text buffer and compressor, so no two of
        // them share a cache; its copies share them through the pointers.
        return [&, content = std::make_shared<ContentFormatter>(place, options.page.mono, faces),
                text = std::make_shared<std::string>(), compressor = std::make_shared<Deflater>()](
                   std::uint32_t run, std::size_t begin, std::size_t end, BlockWriter& out) {
          text->clear();
          content->run(items.data() + begin, items.data() + end, *text);
          runs[run] = sink.encode_stream(out, 2 + run, " /Filter /FlateDecode", compressor->compress(*text));
        };
      },
      sink.out());
  // Handed over in the order of the object numbers, once all runs are written.
  for (std::uint32_t k = 0; k < runs.size(); ++k) sink.placed(2 + k, runs[k]);
  const auto num_runs = static_cast<std::uint32_t>(runs.size());

  std::string marks;
  PdfSheetPainter painter(faces, glyphs, marks);
  draw_sheet_marks(painter, layout, texts);
  // Closes the q opened by object 1.
  marks += "Q\n";
  const std::uint32_t marks_object = num_runs + 2;
  sink.stream(marks_object, " /Filter /FlateDecode", deflater.compress(marks));

  // Three runs give the transform 1, the runs 2 to 4, the marks 5, the page 6, and the fonts 7 to
  // 11 and 12 to 16.
  const std::uint32_t page_object = marks_object + 1;
  std::uint32_t next = page_object + 1;
  std::string fonts;
  for (const bool bold : {false, true}) {
    // A face without glyphs gets neither objects nor a resource name, and the next face takes the
    // numbers.
    if (glyphs.used(bold).empty()) continue;
    fonts += std::string(fonts.empty() ? "" : " ") + font_resource[bold ? 1 : 0] + " {" + std::to_string(next) + "}";
    put_font(sink, next, faces.of(bold), glyphs.used(bold), deflater);
    next += num_font_objects;
  }
  std::string page = "<< /Type /Page";
  if (unit != 1) page += " /UserUnit " + number_text(unit);
  page += " /Parent {0} /MediaBox [0 0 " + number_text(layout.width_pt / unit) + " " + number_text(page_height) + "]";
  page += " /Resources <<";
  if (!fonts.empty()) page += " /Font << " + fonts + " >>";
  page += " >> /Contents [";
  // The order is the painting order, and the streams depend on it: the transform first, the marks
  // with their closing Q last.
  for (std::uint32_t k = 1; k <= marks_object; ++k) page += (k > 1 ? " {" : "{") + std::to_string(k) + "}";
  page += "] >>";
  sink.object(page_object, page);
  // `next` is the first number not used, so one less is the count.
  num_objects = next - 1;
  return page_object;
}

struct PreparedPage {
  Drawing drawing;
  PageLayout layout;
  SheetTexts texts;
};

PreparedPage prepare_page(const Model& model, const DrawingOptions& options, std::optional<std::time_t> file_time,
                          std::ostream& warnings) {
  // Options and fonts are checked before the drawing is prepared, and the layout comes after it
  // because it needs the drawing's extent.
  check_bounds(options);
  require_text_fonts();
  PreparedPage page{prepare_drawing(model, options.layers, warnings), {}, {}};
  page.layout = page_layout(page.drawing.extent, options.page);
  page.texts = sheet_texts(model.input, file_time, options.page);
  return page;
}

}  // namespace

Sheet write_pdf(const Model& model, const DrawingOptions& options, std::optional<std::time_t> file_time,
                std::ostream& out, std::ostream& warnings) {
  const PreparedPage page = prepare_page(model, options, file_time, warnings);
  // The document is told at the start whether the page has a /UserUnit, ahead of the page object
  // that carries it.
  PdfDocument document(out, page.layout.user_unit != 1);
  document.begin_page();
  std::uint32_t num_objects = 0;
  const std::uint32_t page_object =
      write_page(page.drawing, page.layout, options, page.texts, document, warnings, num_objects);
  document.end_page(page_object, num_objects);
  document.finish({utf8_from_file_name(model.input), file_time});
  return page.layout.sheet;
}

Sheet write_pdf_page(const Model& model, const DrawingOptions& options, std::optional<std::time_t> file_time,
                     std::ostream& out, std::ostream& warnings) {
  const PreparedPage page = prepare_page(model, options, file_time, warnings);
  // Takes the file time when it is made, as no finish call follows to give it.
  PdfPageFile file(out, page.layout.user_unit != 1, file_time);
  std::uint32_t num_objects = 0;
  const std::uint32_t page_object =
      write_page(page.drawing, page.layout, options, page.texts, file, warnings, num_objects);
  file.end_page(page_object, num_objects);
  return page.layout.sheet;
}

std::string pdf_library_versions() { return deflate_library_version() + ", " + text_font_library_version(); }

}  // namespace mxd
