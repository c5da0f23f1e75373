// The imported model as mxdimport keeps it: plain values, independent of the
// framework classes, so that every writer reads one simple structure.
//
// Every text here (names, layer names, text strings, font names, messages)
// holds the bytes as the file gave them: Windows-1252. Writers that emit
// Unicode convert them (see encoding.h).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace mxd {

using Point3 = std::array<double, 3>;

struct Registration {
  std::string library_name;
  std::string option;
  int database_number = 0;
  std::vector<int> file_types;
  std::vector<std::string> extensions;
  std::string file_filter;
  std::string format_name;
  std::string translator_category;
};

struct CurveFont {
  std::string name;
  std::vector<double> segments;  // empty when the font has none set
};

// Only the keys that a translator wrote are present.
struct Attributes {
  enum Key : unsigned {
    kName = 1u << 0,
    kLayer = 1u << 1,
    kVisible = 1u << 2,
    kColour = 1u << 3,
    kCurveFont = 1u << 4,
    kLineWidth = 1u << 5,
  };
  unsigned present = 0;
  bool has(Key k) const { return (present & k) != 0; }

  std::string name;
  int layer_number = 0;
  std::string layer_name;
  bool visible = false;
  std::optional<int> colour;            // nullopt: the framework's default colour
  std::optional<CurveFont> curve_font;  // nullopt: the framework's default font
  double line_width = 0.0;
};

struct Curve {
  enum class Type { kLine, kCircle, kArc, kPolyline };
  Type type = Type::kLine;
  Point3 start{};   // line
  Point3 end{};     // line
  Point3 centre{};  // circle, arc
  double radius = 0.0;
  double start_angle = 0.0;  // arc, radians, anticlockwise from x
  double end_angle = 0.0;
  std::vector<Point3> points;  // polyline, in order, open
};

struct Text {
  std::string string;
  std::string font;
  double height = 0.0;
  double width = 0.0;
  Point3 origin{};
  Point3 x_axis{};  // baseline direction
  Point3 y_axis{};  // upward direction of the characters
};

struct Item {
  enum class Kind { kCurve, kText, kCompound };
  Kind kind = Kind::kCurve;
  int status = 0;  // 0 success, 1 failure (a failed item has no geometry)
  Attributes attributes;
  std::optional<Curve> curve;  // kCurve, set when status is 0
  std::optional<Text> text;    // kText, set when status is 0
  std::string compound_class;  // kCompound, e.g. "annDimension"
  std::vector<Item> members;   // kCompound, in order
};

struct Message {
  std::string channel;  // "output" or "error"
  std::string text;     // exactly as formatted
};

struct Model {
  std::string input;  // the input file name as given on the command line
  Registration registration;
  bool read = false;
  std::vector<Item> items;
  std::vector<Message> messages;
};

}  // namespace mxd
