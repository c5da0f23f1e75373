/*
 * Turns a model into one JSON object by pushing keys and values, in output order, into a
 * JsonEmitter. JsonWriter::begin opens the root object and its items array and leaves both open,
 * item adds one element to that array, and end closes it, appends what follows the items and
 * closes the root. The calls must therefore come in that order, with begin and end once each. The
 * write_ helpers in the unnamed namespace each emit one complete value, so their caller writes the
 * key first or has an array open.
 */
#include "convert/formats/json/json_writer.h"

#include "convert/contours/contour_report.h"

namespace mxd {

namespace {

constexpr JsonLayout one_line = JsonLayout::kOneLine;

void write_registration(JsonEmitter& json, const Registration& r) {
  json.begin_object();
  json.key("library_name");
  json.string(r.library_name);
  json.key("option");
  json.string(r.option);
  json.key("database_number");
  json.integer(r.database_number);
  json.key("file_types");
  json.begin_array(one_line);
  for (int t : r.file_types) json.integer(t);
  json.end_array();
  json.key("extensions");
  json.begin_array(one_line);
  for (const std::string& e : r.extensions) json.string(e);
  json.end_array();
  json.key("file_filter");
  json.string(r.file_filter);
  json.key("format_name");
  json.string(r.format_name);
  json.key("translator_category");
  json.string(r.translator_category);
  json.end_object();
}

// With n == 0 this writes an empty array and never reads `values`, so the data() of an empty
// vector will do.
void write_reals(JsonEmitter& json, const double* values, std::size_t n) {
  json.begin_array(one_line);
  for (std::size_t i = 0; i < n; ++i) json.real(values[i]);
  json.end_array();
}

void write_point(JsonEmitter& json, const Point3& p) { write_reals(json, p.data(), p.size()); }

// A key appears only when its flag is set, so a missing key and a null differ: with kColour set
// and no colour held the object has "colour": null, with kColour clear it has no "colour" at all.
// The value fields are read only under their flag.
void write_attributes(JsonEmitter& json, const Attributes& a) {
  json.begin_object();
  if (a.has(Attributes::kName)) {
    json.key("name");
    json.string(a.name);
  }
  if (a.has(Attributes::kLayer)) {
    json.key("layer");
    json.begin_object(one_line);
    json.key("number");
    json.integer(a.layer_number);
    json.key("name");
    json.string(a.layer_name);
    json.end_object();
  }
  if (a.has(Attributes::kVisible)) {
    json.key("visible");
    json.boolean(a.visible);
  }
  if (a.has(Attributes::kColour)) {
    json.key("colour");
    if (a.colour)
      json.integer(*a.colour);
    else
      json.null();
  }
  if (a.has(Attributes::kCurveFont)) {
    json.key("curve_font");
    if (a.curve_font) {
      json.begin_object(one_line);
      json.key("name");
      json.string(a.curve_font->name);
      json.key("segments");
      write_reals(json, a.curve_font->segments.data(), a.curve_font->segments.size());
      json.end_object();
    } else {
      json.null();
    }
  }
  if (a.has(Attributes::kLineWidth)) {
    json.key("line_width");
    json.real(a.line_width);
  }
  json.end_object();
}

// "type" comes first and decides which keys follow. The switch has no default: a new Curve::Type
// needs its own case, or "type" would be left without a value.
void write_curve(JsonEmitter& json, const Curve& c) {
  json.begin_object(one_line);
  json.key("type");
  switch (c.type) {
    case Curve::Type::kLine:
      json.word("line");
      json.key("start");
      write_point(json, c.start);
      json.key("end");
      write_point(json, c.end);
      break;
    case Curve::Type::kCircle:
      json.word("circle");
      json.key("centre");
      write_point(json, c.centre);
      json.key("radius");
      json.real(c.radius);
      break;
    case Curve::Type::kArc:
      json.word("arc");
      json.key("centre");
      write_point(json, c.centre);
      json.key("radius");
      json.real(c.radius);
      json.key("start_angle");
      json.real(c.start_angle);
      json.key("end_angle");
      json.real(c.end_angle);
      break;
    case Curve::Type::kPolyline:
      json.word("polyline");
      json.key("points");
      json.begin_array(one_line);
      // Points stay nested, one array each: (0,0,0) and (1,2,0) give [[0,0,0],[1,2,0]], not six
      // numbers in a row.
      for (const Point3& p : c.points) write_point(json, p);
      json.end_array();
      break;
  }
  json.end_object();
}

void write_text(JsonEmitter& json, const Text& t) {
  json.begin_object(one_line);
  json.key("string");
  json.string(t.string);
  json.key("font");
  json.string(t.font);
  json.key("height");
  json.real(t.height);
  json.key("width");
  json.real(t.width);
  json.key("origin");
  write_point(json, t.origin);
  json.key("x_axis");
  write_point(json, t.x_axis);
  json.key("y_axis");
  write_point(json, t.y_axis);
  json.end_object();
}

// Calls itself for the members of a compound, so the output nests as the model does and the call
// depth follows the nesting. A compound with two members is one element of the enclosing array,
// not three.
void write_item(JsonEmitter& json, const Item& item) {
  json.begin_object();
  json.key("kind");
  switch (item.kind) {
    case Item::Kind::kCurve: json.word("curve"); break;
    case Item::Kind::kText: json.word("text"); break;
    case Item::Kind::kCompound: json.word("compound"); break;
  }
  json.key("status");
  json.integer(static_cast<int>(item.status));
  if (item.kind == Item::Kind::kCompound) {
    json.key("class");
    json.string(item.compound_class);
  }
  json.key("attributes");
  write_attributes(json, item.attributes);
  switch (item.kind) {
    case Item::Kind::kCurve:
      json.key("curve");
      // An item without its geometry still gets the key, with null, so the key after "attributes"
      // depends on the kind alone. Text below does the same.
      if (item.curve())
        write_curve(json, *item.curve());
      else
        json.null();
      break;
    case Item::Kind::kText:
      json.key("text");
      if (item.text())
        write_text(json, *item.text());
      else
        json.null();
      break;
    case Item::Kind::kCompound:
      json.key("members");
      json.begin_array();
      for (const Item& member : item.members()) write_item(json, member);
      json.end_array();
      break;
  }
  json.end_object();
}

}  // namespace

// Only input, registration and read are taken from the model here, so in a streamed import these
// must be final before the first item.
void JsonWriter::begin(const Model& model) {
  json_.begin_object();
  json_.key("input");
  json_.file_name(model.input);
  json_.key("registration");
  write_registration(json_, model.registration);
  json_.key("read");
  json_.boolean(model.read);
  json_.key("items");
  json_.begin_array();
}

void JsonWriter::item(const Item& item) { write_item(json_, item); }

void JsonWriter::end(const Model& model) {
  json_.end_array();
  json_.key("messages");
  json_.begin_array();
  // Read from the model given to end(), so messages added while the items were streamed are
  // included.
  for (const Message& m : model.messages) {
    json_.begin_object(one_line);
    json_.key("channel");
    json_.string(m.channel);
    json_.key("text");
    json_.file_name(m.text);
    json_.end_object();
  }
  json_.end_array();
  // The pointer is first used here: the report may still be filled while items pass, but must live
  // until end() returns. Null leaves the key out.
  if (contours_ != nullptr) {
    json_.key("contours");
    write_contour_report(json_, *contours_, true);
  }
  json_.end_object();
  json_.finish();
}

void write_json(const Model& model, std::ostream& out, const ContourReport* contours) {
  JsonWriter writer(out);
  writer.set_contours(contours);
  writer.begin(model);
  for (const Item& item : model.items) writer.item(item);
  writer.end(model);
}

}  // namespace mxd
