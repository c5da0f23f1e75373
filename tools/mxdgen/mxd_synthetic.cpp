/*
 * Streams a random drawing to disk without holding its records in memory. Synthetic draws the
 * figures and sends records through RecordSink to one SectionWriter and hole positions to another,
 * both sharing one stream; TextTable works out any string from its index. write_synthetic fixes
 * the section offsets, runs the drawing, appends the tables and writes the header last, once the
 * counts are known. Equal seeds and sizes give equal bytes, so adding, removing or reordering a
 * random draw changes every later figure.
 */
#include "mxdgen/mxd_synthetic.h"

#include <fstream>
#include <stdexcept>
#include <string_view>

#include "mxdbuild/mxd_bytes.h"
#include "mxdgen/mxd_dimensions.h"

namespace mxdgen {

namespace {

// splitmix64: tiny, and the same sequence on every platform, unlike the
// standard distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    // Unsigned addition wraps, and the odd step takes the state through all 64-bit values before
    // it repeats. The mixing below works on a copy and leaves the state alone.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  // Needs n of at least 1. The remainder favours low values slightly, which is negligible for the
  // small ranges used here.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  // Both ends are included, so between(1, 8) can give 8; hi must not be less than lo.
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  // chance(70) is true for the draws 0..69.
  bool chance(int per_cent) { return below(100) < per_cent; }
  template <class T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(static_cast<int>(N))];
  }

 private:
  std::uint64_t state_;
};

// One section of the output file, written in chunks at its own offset, so
// that the figure records and the hole positions can grow side by side.
class SectionWriter {
 public:
  SectionWriter(std::ofstream& out, std::uint64_t offset) : out_(out), offset_(offset) {}
  MxdBytes& bytes() {
    // Flushes before handing out the buffer, because the caller appends after the return. What is
    // added between two calls therefore stays in one chunk, and the buffer may grow somewhat past
    // chunk_bytes.
    if (buffer_.size() >= chunk_bytes) flush();
    return buffer_;
  }
  // Must be called once after the last append: there is no destructor to write what is left in the
  // buffer.
  void flush() {
    if (buffer_.size() == 0) return;
    // Seeks every time, since another writer on the same stream may have moved the position.
    out_.seekp(static_cast<std::streamoff>(offset_));
    out_.write(buffer_.bytes().data(), static_cast<std::streamsize>(buffer_.size()));
    offset_ += buffer_.size();
    buffer_.clear();
  }
  // Includes bytes still in the buffer, so the result is the same before and after a flush.
  std::uint64_t end() const { return offset_ + buffer_.size(); }

 private:
  static constexpr std::size_t chunk_bytes = 1 << 20;
  std::ofstream& out_;
  std::uint64_t offset_;
  MxdBytes buffer_;
};

// Figure records numbered from 1 as they are written, with the figure
// helpers that the dimension templates expect.
class RecordSink {
 public:
  explicit RecordSink(SectionWriter& out) : out_(out) {}
  // Counts records, not drawn items: a linear dimension adds 7.
  std::uint32_t num_records() const { return num_records_; }

  void line(const MxdRecordHeader& h, MxdPoint3 a, MxdPoint3 b) { mxd::line_body(next(h, mxd::LINE), a, b); }
  void circle(const MxdRecordHeader& h, MxdPoint3 c, double r, double a0, double a1) {
    mxd::circle_body(next(h, mxd::CIRCLE), c, r, a0, a1);
  }
  void hole(const MxdRecordHeader& h, int n, double diameter, std::uint32_t first) {
    mxd::hole_body(next(h, mxd::HOLE), n, diameter, first);
  }
  void text(const MxdRecordHeader& h, const MxdText& t) { mxd::text_body(next(h, mxd::STRING), t); }
  void dim_text(const MxdRecordHeader& h, const MxdText& t) { mxd::text_body(next(h, mxd::DIMSTRING), t); }
  void dim_line(const MxdRecordHeader& h, MxdPoint3 a, MxdPoint3 b) { mxd::line_body(next(h, mxd::DIMLINE), a, b); }
  void dim_arc(const MxdRecordHeader& h, MxdPoint3 c, double r, double a0, double a1) {
    mxd::circle_body(next(h, mxd::DIMCIRCLE), c, r, a0, a1);
  }
  void dim_arrow(const MxdRecordHeader& h, MxdPoint2 tip, MxdPoint2 b1, MxdPoint2 b2) {
    mxd::arrow_body(next(h, mxd::DIMARROW), tip, b1, b2);
  }
  void dim_info(const MxdRecordHeader& h) { mxd::zero_body(next(h, mxd::DIMINFO)); }
  // A record of `type` whose body the reader keeps unread.
  MxdBytes& other(const MxdRecordHeader& h, int type) { return next(h, type); }

 private:
  MxdBytes& next(const MxdRecordHeader& h, int type) {
    // Fetches the buffer once per record and writes the header; the caller then appends the body
    // to the returned reference. The body must be complete before the next record is started.
    MxdBytes& out = out_.bytes();
    mxd::record_header(out, h, type, ++num_records_);
    return out;
  }

  SectionWriter& out_;
  std::uint32_t num_records_ = 0;
};

// The literals are split after \xD8 because a hex escape takes in every hex digit that follows, so
// the 6 of 6.6 would become part of it. After \xB0 the space ends the escape.
constexpr const char* notes[] = {"DETAIL A", "DETAIL B", "DETAIL C", "SECTION A-A", "SECTION B-B",
                                 "BREAK SHARP EDGES", "4x \xD8" "6.6 THRU", "2x \xD8" "8 H7", "M8", "M10 x 1.25",
                                 "SCALE 1:2", "SCALE 1:5", "SHEET 1 OF 2", "MATERIAL S235", "SURFACE Ra 3.2",
                                 "45\xB0 x 1", "UNLESS STATED R2", "DO NOT SCALE"};
constexpr int num_notes = static_cast<int>(sizeof notes / sizeof notes[0]);
constexpr int num_angle_texts = 12;  // 15 .. 180 degrees

// The text-string table holds every value a dimension can show, then the
// notes, so that it is known before the first record and never kept. Its
// blocks grow with the drawing (up to lengths of 1000, diameters and radii
// of 200), which keeps small files small. Dimensions measure in half
// millimetres.
class TextTable {
 public:
  // For 1000 figures this gives 1000 lengths, 200 diameters, 200 radii and 20 parts; with 12
  // angles and 18 notes the table has 1450 entries. num_radii_ copies num_diameters_, which
  // therefore has to be declared before it.
  explicit TextTable(std::uint32_t num_figures)
      : num_lengths_(grown(num_figures, 20, 2000)),
        num_diameters_(grown(num_figures / 5, 10, 400)),
        num_radii_(num_diameters_),
        num_parts_(grown(num_figures / 50, 4, 64)) {}

  int size() const { return parts_at() + num_parts_; }
  // Tests the block starts in ascending order, so the first match is the right block. The index
  // must be in 0..size() - 1. With 1000 lengths, index 24 gives "12.5" and index 1000 the diameter
  // sign with "0.5".
  std::string text(int index) const {
    if (index < diameters_at()) return half_mm_text(index + 1);
    if (index < radii_at()) return diameter_sign + half_mm_text(index - diameters_at() + 1);
    if (index < angles_at()) return "R" + half_mm_text(index - radii_at() + 1);
    if (index < notes_at()) return std::to_string(15 * (index - angles_at() + 1)) + degree_sign;
    if (index < parts_at()) return notes[index - notes_at()];
    return "PART " + std::to_string(index - parts_at() + 1);
  }

  int num_lengths() const { return num_lengths_; }  // in half millimetres, from 1
  int num_diameters() const { return num_diameters_; }
  int num_radii() const { return num_radii_; }
  int num_parts() const { return num_parts_; }
  // This and the next five give the index whose entry text() spells out: length(25) is 24, which
  // reads "12.5". Lengths, diameters, radii and angles count from 1, notes and parts from 0.
  int length(int halves) const { return halves - 1; }
  int diameter(int halves) const { return diameters_at() + halves - 1; }
  int radius(int halves) const { return radii_at() + halves - 1; }
  int angle(int steps) const { return angles_at() + steps - 1; }  // steps of 15 degrees
  int note(int i) const { return notes_at() + i; }
  int part(int i) const { return parts_at() + i; }

 private:
  // Clamps n to lo..hi. It compares as unsigned and converts to int only once n is known to be no
  // larger than hi.
  static int grown(std::uint32_t n, int lo, int hi) {
    return n < static_cast<std::uint32_t>(lo) ? lo : n > static_cast<std::uint32_t>(hi) ? hi : static_cast<int>(n);
  }
  // Each block starts where the one before it ends. A new block has to be added to this chain and
  // to text() in the same place.
  int diameters_at() const { return num_lengths_; }
  int radii_at() const { return diameters_at() + num_diameters_; }
  int angles_at() const { return radii_at() + num_radii_; }
  int notes_at() const { return angles_at() + num_angle_texts; }
  int parts_at() const { return notes_at() + num_notes; }

  int num_lengths_;
  int num_diameters_;
  int num_radii_;
  int num_parts_;
};

constexpr int sheet_width_halves = 4000;  // a 2000 x 1400 sheet
constexpr int sheet_height_halves = 2800;
constexpr double hole_diameters[] = {3.4, 4.5, 5.5, 6.6, 9.0, 11.0, 13.5};
// A count that did not divide 24 would leave the holes unevenly spaced, as the step is 24 / n in
// whole numbers.
constexpr int bolt_circle_counts[] = {3, 4, 6, 8, 12};  // divide the 24 directions evenly
constexpr float text_heights[] = {2.5f, 3.5f, 5.0f, 7.0f};

// Every draw from `random_` is a statement of its own: the order in which
// function arguments are evaluated is unspecified, and the bytes must not
// depend on the compiler.
class Synthetic {
 public:
  // The table, the sink and the position writer are held by reference and must outlive this
  // object.
  Synthetic(std::uint64_t seed, const TextTable& table, RecordSink& records, SectionWriter& positions)
      : random_(seed), table_(table), records_(records), positions_(positions) {}

  const SyntheticSummary& summary() const { return summary_; }

  void run(std::uint32_t num_figures) {
    while (records_.num_records() < num_figures) {
      const std::uint32_t left = num_figures - records_.num_records();
      // The roll is in thousandths: about 51% lines, 22% arcs, 7% circles, 4% each of hole groups,
      // notes and linear dimensions, and less of the rest. These are shares of draws, not of
      // records, since a dimension writes 4 to 7.
      const int roll = random_.below(1000);
      // The last few records are lines: no dimension (7 records at most) may
      // run past num_figures.
      if (roll < 510 || left < 7) {
        line();
      } else if (roll < 730) {
        arc(false);
      } else if (roll < 800) {
        arc(true);
      } else if (roll < 840) {
        hole_group();
      } else if (roll < 880) {
        note();
      } else if (roll < 920) {
        linear();
      } else if (roll < 940) {
        round_dimension(true);
      } else if (roll < 960) {
        round_dimension(false);
      } else if (roll < 972) {
        angular();
      } else if (roll < 992) {
        unsupported();
      } else {
        lone_dimension_part();
      }
    }
    summary_.counts.num_holes = num_positions_;
  }

 private:
  Label label_of(int string_index, float height = 3.5f) const {
    Label label;
    label.string_index = string_index;
    // The text is worked out again just for its length, which linear dimensions need to centre it.
    label.num_chars = table_.text(string_index).size();
    label.height = height;
    return label;
  }

  MxdPoint2 somewhere() {
    // Two draws in one statement are allowed here because a braced list is evaluated from left to
    // right: x first, then y. Results lie on a 0.5 grid, up to 1999.5 by 1399.5; only the chosen
    // point is sure to lie on the sheet.
    return {0.5 * random_.below(sheet_width_halves), 0.5 * random_.below(sheet_height_halves)};
  }
  // Most geometry is outline; some is hidden, centre or construction, and
  // some is on the unnamed layer 0 with a pen of its own.
  MxdRecordHeader geometry_pen() {
    const int roll = random_.below(100);
    if (roll < 62) return pen(outline);
    if (roll < 77) return pen(hidden);
    if (roll < 87) return pen(centre);
    if (roll < 92) return pen(construction);
    MxdRecordHeader header;
    header.colour = random_.below(8);
    header.style = random_.below(6);
    return header;
  }

  void line() {
    ++summary_.num_lines;
    const MxdPoint2 from = somewhere();
    // Seven in ten lines run along an axis: 6 * 0..3 is 0, 90, 180 or 270 degrees. The rest take
    // any of the 24 directions.
    const int k = random_.chance(70) ? 6 * random_.below(4) : random_.below(24);
    const double length = 0.5 * random_.between(1, 400);
    const MxdRecordHeader header = geometry_pen();
    records_.line(header, flat(from), flat(along(from, direction(k), length)));
  }

  void arc(bool full) {
    const double radius = 0.5 * random_.between(1, 200);
    // A full circle keeps both angles at 0.
    double start = 0.0;
    double end = 0.0;
    if (full) {
      ++summary_.num_circles;
    } else {
      ++summary_.num_arcs;
      const int k = random_.below(24);
      start = angle(k);
      // Adds 1 to 23 steps, never 24, so the end differs from the start and the arc cannot turn
      // into a full circle. The remainder keeps the step in 0..23: from 20, ten more gives 6, an
      // arc from 300 to 90 degrees.
      end = angle((k + random_.between(1, 23)) % num_directions);
    }
    const MxdPoint2 centre = somewhere();
    const MxdRecordHeader header = geometry_pen();
    records_.circle(header, flat(centre), radius, start, end);
  }

  void hole_group() {
    ++summary_.num_hole_groups;
    const MxdPoint2 origin = somewhere();
    const double diameter = random_.pick(hole_diameters);
    // Taken before the positions are added: the hole record refers to its positions by this index,
    // counted from 0 over the whole drawing, and by n.
    const std::uint32_t first = num_positions_;
    int n = 0;
    if (random_.chance(50)) {  // a row at a fixed pitch
      n = random_.between(1, 8);
      const MxdPoint2 u = direction(6 * random_.below(4));
      const double pitch = 0.5 * random_.between(20, 100);
      for (int i = 0; i < n; ++i) position(along(origin, u, i * pitch));
    } else {  // a bolt circle
      n = random_.pick(bolt_circle_counts);
      const double radius = 0.5 * random_.between(10, 200);
      // Turning by a full spacing would give the same holes, so the start is drawn below it: for 8
      // holes the spacing is 3 steps and k0 is 0..2.
      const int k0 = random_.below(24 / n);
      for (int i = 0; i < n; ++i) position(along(origin, direction(k0 + i * (24 / n)), radius));
    }
    records_.hole(pen(holes), n, diameter, first);
  }

  // Writes to the positions section while the records go to theirs. The count has to rise with
  // each write, or later groups would point at the wrong holes.
  void position(MxdPoint2 p) {
    mxd::hole_position(positions_.bytes(), flat(p));
    ++num_positions_;
  }

  void note() {
    ++summary_.num_texts;
    // The condition is evaluated before the chosen branch, so the order of these draws is fixed.
    const int index =
        random_.chance(70) ? table_.note(random_.below(num_notes)) : table_.part(random_.below(table_.num_parts()));
    const float turned = random_.chance(20) ? static_cast<float>(angle(6)) : 0.0f;
    const float height = random_.pick(text_heights);
    const MxdPoint2 at = somewhere();
    records_.text(pen(text), text_at(at, label_of(index, height), turned));
  }

  void linear() {
    ++summary_.num_dimensions;
    // Mostly horizontal (0) or vertical (6); the others take any direction.
    const int k = random_.chance(85) ? 6 * random_.below(2) : random_.below(24);
    const double distance = 0.5 * random_.between(10, 60);
    const double offset = random_.chance(50) ? distance : -distance;
    // The same number of half millimetres sets the drawn length and picks the text, so they agree:
    // 25 draws 12.5 and shows "12.5". The upper bound keeps the index inside its block.
    const int halves = random_.between(2, table_.num_lengths());
    const MxdPoint2 from = somewhere();
    linear_dimension(records_, from, k, 0.5 * halves, offset, label_of(table_.length(halves)));
  }

  // The diameter (`across`) or the radius of a circle.
  void round_dimension(bool across) {
    ++summary_.num_dimensions;
    // The bound comes from the block that the text is taken from, diameters or radii.
    const int halves = random_.between(2, across ? table_.num_diameters() : table_.num_radii());
    const MxdPoint2 centre = somewhere();
    const int k = random_.below(24);
    if (across)
      diameter_dimension(records_, centre, 0.5 * halves, k, label_of(table_.diameter(halves)));
    else
      radius_dimension(records_, centre, 0.5 * halves, k, label_of(table_.radius(halves)));
  }

  void angular() {
    ++summary_.num_dimensions;
    const int k1 = random_.below(24);
    // 1 to 12 steps match both the angle texts and the half turn angular_dimension allows. k1 +
    // span may pass 24, which that function reduces itself.
    const int span = random_.between(1, num_angle_texts);
    const double radius = 0.5 * random_.between(10, 200);
    const MxdPoint2 vertex = somewhere();
    angular_dimension(records_, vertex, k1, k1 + span, radius,
                      label_of(table_.angle(span)));
  }

  // Records the plug-in reports rather than draws: hatching, point sets,
  // dimension information.
  void unsupported() {
    ++summary_.num_unsupported;
    const MxdPoint2 p = somewhere();
    // Rolls 3 and 4 share the last branch, so a record with a zero body comes up twice in five.
    const int roll = random_.below(5);
    if (roll == 0) {
      mxd::line_body(records_.other(pen(hatch), mxd::HATCHLINE), flat(p), flat(along(p, direction(3), 10)));
    } else if (roll == 1) {
      mxd::circle_body(records_.other(pen(hatch), mxd::HATCHCIRCLE), flat(p), 5, angle(0), angle(6));
    } else if (roll == 2) {
      records_.other(pen(construction), mxd::POINTS).point3(flat(p)).point3(flat(along(p, direction(0), 1)));
    } else {
      mxd::zero_body(records_.other(pen(dims), roll == 3 ? mxd::HATCHINFO : mxd::DIMINFOL));
    }
  }

  // A dimension line, arrowhead or dimension text on its own, as old
  // drawings have them after a dimension was taken apart.
  void lone_dimension_part() {
    ++summary_.num_lone_dimension_parts;
    const MxdPoint2 p = somewhere();
    // These use pen, not member, so the continue flag is not set and each part stands alone. Where
    // a branch draws again, it is the only draw in its statement.
    const int roll = random_.below(3);
    if (roll == 0)
      records_.dim_line(pen(dims), flat(p), flat(along(p, direction(0), 20)));
    else if (roll == 1)
      arrow(records_, pen(dims), p, direction(random_.below(24)));
    else
      records_.dim_text(pen(dims), text_at(p, label_of(table_.note(random_.below(num_notes)))));
  }

  Random random_;
  const TextTable& table_;
  RecordSink& records_;
  SectionWriter& positions_;
  SyntheticSummary summary_;
  std::uint32_t num_positions_ = 0;
};

}  // namespace

SyntheticSummary write_synthetic(const std::string& path, std::uint32_t num_figures, std::uint64_t seed) {
  // Checked before the file is opened, so a bad number leaves an existing file untouched.
  if (num_figures < 1 || num_figures > max_synthetic_figures)
    throw std::invalid_argument("number of figures must be 1.." + std::to_string(max_synthetic_figures) + ", not " +
                                std::to_string(num_figures));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);

  SectionWriter figures(out, mxd::figures_offset);
  // The positions start right after room for exactly num_figures records, which is why run() must
  // stop at that number: more would overlap them and fewer would leave a gap. The count is widened
  // first so that the product is not held to 32 bits.
  SectionWriter positions(out, mxd::figures_offset + std::uint64_t{num_figures} * mxd::record_bytes);
  RecordSink records(figures);
  const TextTable table(num_figures);
  Synthetic drawing(seed, table, records, positions);
  drawing.run(num_figures);
  figures.flush();
  positions.flush();

  // Follows the last hole position. Entries go out in index order, because the records refer to
  // strings by index, then fonts, then groups.
  SectionWriter tables(out, positions.end());
  for (int i = 0; i < table.size(); ++i) mxd::table_entry(tables.bytes(), table.text(i));
  for (const char* font : fonts) mxd::table_entry(tables.bytes(), font);
  mxd::group_record(tables.bytes(), "PLATES", 3);
  mxd::group_record(tables.bytes(), "BORDER", 0);
  tables.flush();

  SyntheticSummary summary = drawing.summary();
  // These counts must match what was written above; num_groups in particular is set by hand to the
  // two group_record calls. num_holes was already filled in by run().
  summary.counts.num_figures = records.num_records();
  summary.counts.num_strings = table.size();
  summary.counts.num_fonts = static_cast<int>(sizeof fonts / sizeof fonts[0]);
  summary.counts.num_groups = 2;
  // The tables are the last section in the file, so their end is its size.
  summary.file_bytes = tables.end();

  // Goes back to offset 0 for the part skipped at the start, as the header needs the final counts.
  SectionWriter front(out, 0);
  mxd::file_header(front.bytes(), summary.counts);
  // Writes a record for every index, named or not: layer_record is given no index, so a layer is
  // known by its place in the sequence.
  for (int i = 0; i < mxd::num_layers; ++i) {
    const Layer* named = nullptr;
    for (const Layer& layer : layers)
      if (layer.index == i) named = &layer;
    mxd::layer_record(front.bytes(), named != nullptr ? named->name : "", named != nullptr ? named->state : 0);
  }
  front.flush();
  // Closing writes out what the stream still buffers, so the check comes after it. It also catches
  // earlier failed writes, since the error state persists.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
  return summary;
}

}  // namespace mxdgen
