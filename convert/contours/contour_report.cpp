/*
 * Writes a finished contour report in two forms, as JSON through a JsonEmitter and as indented
 * lines of text for a person. Both go through the layers in the report's order, and within a layer
 * through closed contours, open ones, meetings and crossings. The small JSON helpers open and
 * close what they write, so they can be nested where a value is due. The JSON gets the numbers as
 * they are stored, while the text rounds them first.
 */
#include "convert/contours/contour_report.h"

#include <cmath>
#include <ostream>

#include "convert/text/encoding.h"
#include "convert/text/numbers.h"
#include "convert/text/terminal_text.h"

namespace mxd {
namespace {

constexpr JsonLayout one_line = JsonLayout::kOneLine;

// Writes a bare value, so inside an object the caller writes the key first.
void write_xy(JsonEmitter& json, Vec2 p) {
  json.begin_array(one_line);
  json.real(p.x);
  json.real(p.y);
  json.end_array();
}

// Writes its own key as well as the array, so it belongs directly inside an open object, between
// two fields.
void write_pieces(JsonEmitter& json, const std::vector<ReportedPiece>& pieces) {
  json.key("pieces");
  json.begin_array(one_line);
  for (const ReportedPiece& p : pieces) {
    json.begin_object(one_line);
    json.key("item");
    json.integer(p.item);
    json.key("name");
    json.string(p.name);
    json.key("reversed");
    json.boolean(p.reversed);
    json.end_object();
  }
  json.end_array();
}

void write_layer(JsonEmitter& json, const LayerContours& l, bool with_pieces) {
  json.begin_object();
  json.key("layer");
  // The key "layer" is already out, so both branches must write exactly one value.
  if (l.key.present) {
    json.begin_object(one_line);
    json.key("number");
    json.integer(l.key.number);
    json.key("name");
    json.string(l.key.name);
    json.end_object();
  } else {
    json.null();
  }
  json.key("closed");
  json.begin_array();
  for (const ClosedReport& c : l.closed) {
    json.begin_object(one_line);
    json.key("area");
    json.real(c.area);
    json.key("length");
    json.real(c.length);
    json.key("start");
    write_xy(json, c.start);
    json.key("direction");
    json.word(c.anticlockwise ? "anticlockwise" : "clockwise");
    json.key("depth");
    json.integer(c.depth);
    json.key("num_pieces");
    json.integer(c.num_pieces);
    // Without the pieces the key is left out altogether rather than given an empty list;
    // num_pieces above still tells how many there are.
    if (with_pieces) write_pieces(json, c.pieces);
    json.end_object();
  }
  json.end_array();
  json.key("open");
  json.begin_array();
  for (const OpenReport& o : l.open) {
    json.begin_object(one_line);
    json.key("start");
    write_xy(json, o.start);
    json.key("end");
    write_xy(json, o.end);
    json.key("length");
    json.real(o.length);
    json.key("gaps");
    json.begin_array(one_line);
    // An open contour has from none to two entries here, and "at" tells which end an entry belongs
    // to, since a missing gap shifts the positions.
    for (const auto& [at, gap] : {std::pair{"start", &o.at_start}, std::pair{"end", &o.at_end}}) {
      if (!gap->found) continue;
      json.begin_object(one_line);
      json.key("at");
      json.word(at);
      json.key("size");
      json.real(gap->size);
      json.key("to");
      write_xy(json, gap->to);
      json.end_object();
    }
    json.end_array();
    json.key("num_pieces");
    json.integer(o.num_pieces);
    if (with_pieces) write_pieces(json, o.pieces);
    json.end_object();
  }
  json.end_array();
  json.key("meetings");
  json.begin_array(one_line);
  for (const PlaceReport& m : l.meetings) {
    json.begin_object(one_line);
    json.key("at");
    write_xy(json, m.at);
    json.key("pieces");
    json.integer(m.num_pieces);
    json.end_object();
  }
  json.end_array();
  json.key("crossings");
  json.begin_array(one_line);
  for (const PlaceReport& x : l.crossings) write_xy(json, x.at);
  json.end_array();
  // Can be larger than the length of the list above, which may hold just some of the crossings
  // found.
  json.key("num_crossings");
  json.integer(l.num_crossings);
  json.key("too_short");
  json.integer(l.num_too_short);
  json.end_object();
}

// A number for a person: to a millionth, in its shortest form.
std::string shown(double v) {
  // 0.1234567 becomes 123456.7, is rounded to 123457 and shown as 0.123457.
  const double r = std::round(v * 1e6) / 1e6;
  // A tiny negative value such as -0.0000001 rounds to negative zero, which compares equal to 0
  // and is replaced so that no minus sign is shown.
  return format_real(r == 0 ? 0.0 : r);
}
std::string shown(Vec2 p) { return "(" + shown(p.x) + ", " + shown(p.y) + ")"; }

// Zero takes the plural, as in "0 crossings".
std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

}  // namespace

void write_contour_report(JsonEmitter& json, const ContourReport& report, bool with_pieces, JsonLayout layout) {
  json.begin_object(layout);
  json.key("join_tolerance");
  json.real(report.join_tolerance);
  json.key("crossings_complete");
  json.boolean(report.crossings_complete);
  // The array is written even when there are no layers, so a reader finds the key in an empty
  // report too.
  json.key("layers");
  json.begin_array();
  for (const LayerContours& l : report.layers) write_layer(json, l, with_pieces);
  json.end_array();
  json.end_object();
}

void write_contour_summary(std::ostream& out, const ContourReport& report) {
  out << "contours: " << counted(report.layers.size(), "layer", "layers") << ", ends joined within "
      << shown(report.join_tolerance) << '\n';
  for (const LayerContours& l : report.layers) {
    // A layer's name is turned from code page 1252 into UTF-8 first and escaped after that; the
    // JSON writer above is given the stored name unchanged.
    out << "  ";
    if (l.key.present)
      out << l.key.number << ' ' << escaped_for_terminal(utf8_from_cp1252(l.key.name));
    else
      out << "(no layer)";
    // The number of crossings is the full count, not the number of lines that follow for them.
    out << ": " << l.closed.size() << " closed, " << l.open.size() << " open, "
        << counted(l.meetings.size(), "meeting of three or more", "meetings of three or more") << ", "
        << counted(l.num_crossings, "crossing", "crossings") << '\n';
    for (const ClosedReport& c : l.closed)
      out << "    closed: area " << shown(c.area) << ", length " << shown(c.length) << ", "
          << counted(c.num_pieces, "piece", "pieces") << ", " << (c.anticlockwise ? "anticlockwise" : "clockwise")
          << ", from " << shown(c.start) << '\n';
    for (const OpenReport& o : l.open) {
      out << "    open: " << shown(o.start) << " to " << shown(o.end) << ", length " << shown(o.length) << ", "
          << counted(o.num_pieces, "piece", "pieces");
      // Adds to the same line, for example "; gap 0.05 at the start to (1, 2)". An end without a
      // gap adds nothing.
      for (const auto& [at, gap] : {std::pair{"start", &o.at_start}, std::pair{"end", &o.at_end}})
        if (gap->found) out << "; gap " << shown(gap->size) << " at the " << at << " to " << shown(gap->to);
      out << '\n';
    }
    for (const PlaceReport& m : l.meetings) out << "    " << m.num_pieces << " pieces meet at " << shown(m.at) << '\n';
    for (const PlaceReport& x : l.crossings) out << "    pieces cross at " << shown(x.at) << '\n';
    // The test also guards the subtraction, which is unsigned and would wrap round. With 12 found
    // and 10 listed the line reads "... and 2 crossings more".
    if (l.num_crossings > l.crossings.size())
      out << "    ... and " << counted(l.num_crossings - l.crossings.size(), "crossing", "crossings") << " more\n";
    if (l.num_too_short > 0)
      out << "    " << counted(l.num_too_short, "piece", "pieces") << " within the join tolerance of its ends, left out\n";
  }
  // The flag belongs to the whole report, so the warning comes once, after the last layer.
  if (!report.crossings_complete)
    out << "  crossings: not every pair of pieces was tested (too many close together); more may cross\n";
}

}  // namespace mxd
