/*
 * Writes a model as one JSON object, piece by piece, so that items can go out as they come.
 * begin() writes the input, the registration and the read flag and leaves the items array open;
 * item() appends one entry to it; end() closes it and adds the messages. The calls must come in
 * that order, because a container opened in one is closed in another. The write_ functions walk
 * the model's values and choose keys and layouts, while the nested Out tracks the open containers
 * and places commas, line breaks and indentation.
 */
#include "convert/json_writer.h"

#include <cmath>
#include <ostream>
#include <string_view>
#include <vector>

#include "convert/block_writer.h"
#include "convert/encoding.h"
#include "convert/numbers.h"

namespace mxd {

// Writes JSON with the punctuation in the right places. A container opened
// inline keeps itself and everything inside it on one line; the others put
// each entry on its own line, indented by depth.
class JsonWriter::Out {
 public:
  // A request only: open() turns kBlock into inline inside an inline container.
  enum class Layout { kBlock, kInline };

  explicit Out(std::ostream& out) : out_(out) {}

  void begin_object(Layout layout = Layout::kBlock) { open('{', layout); }
  void end_object() { close('}'); }
  void begin_array(Layout layout = Layout::kBlock) { open('[', layout); }
  void end_array() { close(']'); }

  // Must be followed by exactly one value or container. The flag set here makes that value skip
  // its comma and line break; with no value, the next key would lose its own.
  void key(std::string_view name) {
    next_entry();
    out_.append([name](std::string& s) { append_json_string(s, name); });
    out_ << ": ";
    after_key_ = true;
  }

  void string(std::string_view cp1252_text) {
    next_entry();
    out_.append([cp1252_text](std::string& s) { append_json_string(s, cp1252_text); });
  }
  void integer(long long value) {
    next_entry();
    out_ << value;
  }
  void boolean(bool value) {
    next_entry();
    out_ << (value ? "true" : "false");
  }
  void null() {
    next_entry();
    out_ << "null";
  }
  // Non-finite values become strings so that the output stays valid JSON.
  void real(double value) {
    next_entry();
    char text[real_text_bytes];
    // A view into the local buffer, so it has to be written out before this method returns.
    const std::string_view written(text, static_cast<std::size_t>(format_real_to(text, value)));
    if (std::isfinite(value))
      out_ << written;
    else
      out_.append([written](std::string& s) { append_json_string(s, written); });
  }
  // Inline even inside a block array, so a point takes one line and not five.
  void point(const Point3& p) {
    begin_array(Layout::kInline);
    for (double v : p) real(v);
    end_array();
  }

  // Call once, after the outermost container is closed; the flush pushes out what the block writer
  // still holds.
  void finish() {
    out_ << '\n';
    out_.flush();
  }

 private:
  // One open container. `empty` holds until its first entry and decides both the comma before an
  // entry and whether the closing bracket gets its own line.
  struct Level {
    bool inline_layout;
    bool empty = true;
  };

  void open(char bracket, Layout layout) {
    // Must come before the push: the container is an entry of its parent, so the comma and
    // indentation are the parent's.
    next_entry();
    out_ << bracket;
    // Inline passes down to whatever is nested. The segments array of a curve font asks for the
    // default layout, yet stays on the line of its inline object.
    const bool inside_inline = !levels_.empty() && levels_.back().inline_layout;
    levels_.push_back({inside_inline || layout == Layout::kInline});
  }

  // Needs an open level, since back() on an empty vector is undefined.
  void close(char bracket) {
    const Level level = levels_.back();
    // Popped before new_line() so that the bracket is indented like the line that opened it. With
    // two levels open, the inner bracket gets two spaces. An empty block container closes at once,
    // as [] or {}.
    levels_.pop_back();
    if (!level.inline_layout && !level.empty) new_line();
    out_ << bracket;
  }

  // Everything but a value right after its key starts a new entry.
  void next_entry() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    // The outermost value has no container, so neither comma nor line break precedes it.
    if (levels_.empty()) return;
    Level& level = levels_.back();
    // The first entry gets no comma. In an inline array, 1 and 2 give [1, 2]; in a block, the
    // comma ends the old line and new_line() starts the next.
    if (!level.empty) out_ << (level.inline_layout ? ", " : ",");
    if (!level.inline_layout) new_line();
    level.empty = false;
  }

  void new_line() {
    out_ << '\n';
    for (std::size_t i = 0; i < levels_.size(); ++i) out_ << "  ";
  }

  BlockWriter out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

namespace {

using JsonOut = JsonWriter::Out;
using Layout = JsonOut::Layout;

void write_registration(JsonOut& json, const Registration& r) {
  json.begin_object();
  json.key("library_name");
  json.string(r.library_name);
  json.key("option");
  json.string(r.option);
  json.key("database_number");
  json.integer(r.database_number);
  json.key("file_types");
  json.begin_array(Layout::kInline);
  for (int t : r.file_types) json.integer(t);
  json.end_array();
  json.key("extensions");
  json.begin_array(Layout::kInline);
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

// A key that is not present is left out, so an item without attributes gives {}. A null colour or
// curve font says something else: the key is present and stands for the framework's default.
void write_attributes(JsonOut& json, const Attributes& a) {
  json.begin_object();
  if (a.has(Attributes::kName)) {
    json.key("name");
    json.string(a.name);
  }
  if (a.has(Attributes::kLayer)) {
    json.key("layer");
    json.begin_object(Layout::kInline);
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
      json.begin_object(Layout::kInline);
      json.key("name");
      json.string(a.curve_font->name);
      json.key("segments");
      json.begin_array();
      for (double s : a.curve_font->segments) json.real(s);
      json.end_array();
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

// Reads just the fields that belong to the type. This matters for start and centre, which share
// storage in a union.
void write_curve(JsonOut& json, const Curve& c) {
  json.begin_object(Layout::kInline);
  json.key("type");
  switch (c.type) {
    case Curve::Type::kLine:
      json.string("line");
      json.key("start");
      json.point(c.start);
      json.key("end");
      json.point(c.end);
      break;
    case Curve::Type::kCircle:
      json.string("circle");
      json.key("centre");
      json.point(c.centre);
      json.key("radius");
      json.real(c.radius);
      break;
    case Curve::Type::kArc:
      json.string("arc");
      json.key("centre");
      json.point(c.centre);
      json.key("radius");
      json.real(c.radius);
      json.key("start_angle");
      json.real(c.start_angle);
      json.key("end_angle");
      json.real(c.end_angle);
      break;
    case Curve::Type::kPolyline:
      json.string("polyline");
      json.key("points");
      json.begin_array();
      for (const Point3& p : c.points) json.point(p);
      json.end_array();
      break;
  }
  json.end_object();
}

void write_text(JsonOut& json, const Text& t) {
  json.begin_object(Layout::kInline);
  json.key("string");
  json.string(t.string);
  json.key("font");
  json.string(t.font);
  json.key("height");
  json.real(t.height);
  json.key("width");
  json.real(t.width);
  json.key("origin");
  json.point(t.origin);
  json.key("x_axis");
  json.point(t.x_axis);
  json.key("y_axis");
  json.point(t.y_axis);
  json.end_object();
}

// Calls itself for the members of a compound, so the indentation grows with the nesting.
void write_item(JsonOut& json, const Item& item) {
  json.begin_object();
  json.key("kind");
  switch (item.kind) {
    case Item::Kind::kCurve: json.string("curve"); break;
    case Item::Kind::kText: json.string("text"); break;
    case Item::Kind::kCompound: json.string("compound"); break;
  }
  json.key("status");
  json.integer(item.status);
  if (item.kind == Item::Kind::kCompound) {
    json.key("class");
    json.string(item.compound_class);
  }
  json.key("attributes");
  write_attributes(json, item.attributes);
  switch (item.kind) {
    case Item::Kind::kCurve:
      json.key("curve");
      // An item without geometry, such as a failed one, keeps the key with a null value, so
      // readers find the same keys for the kind.
      if (item.curve)
        write_curve(json, *item.curve);
      else
        json.null();
      break;
    case Item::Kind::kText:
      json.key("text");
      if (item.text)
        write_text(json, *item.text);
      else
        json.null();
      break;
    case Item::Kind::kCompound:
      json.key("members");
      json.begin_array();
      for (const Item& member : item.members) write_item(json, member);
      json.end_array();
      break;
  }
  json.end_object();
}

}  // namespace

JsonWriter::JsonWriter(std::ostream& out) : json_(std::make_unique<Out>(out)) {}
// Defined here, where Out is complete, because deleting it through a unique_ptr needs the full
// type.
JsonWriter::~JsonWriter() = default;

// Leaves the outer object and the items array open for item() and end(). The input, registration
// and read flag must already be final, as they are written now.
void JsonWriter::begin(const Model& model) {
  JsonOut& json = *json_;
  json.begin_object();
  json.key("input");
  json.string(model.input);
  json.key("registration");
  write_registration(json, model.registration);
  json.key("read");
  json.boolean(model.read);
  json.key("items");
  json.begin_array();
}

void JsonWriter::item(const Item& item) { write_item(*json_, item); }

// Messages are read only here, so those added while items were being written are included. The
// first end_array() closes the items array from begin().
void JsonWriter::end(const Model& model) {
  JsonOut& json = *json_;
  json.end_array();
  json.key("messages");
  json.begin_array();
  for (const Message& m : model.messages) {
    json.begin_object(Layout::kInline);
    json.key("channel");
    json.string(m.channel);
    json.key("text");
    json.string(m.text);
    json.end_object();
  }
  json.end_array();
  json.end_object();
  json.finish();
}

void write_json(const Model& model, std::ostream& out) {
  JsonWriter writer(out);
  writer.begin(model);
  for (const Item& item : model.items) writer.item(item);
  writer.end(model);
}

}  // namespace mxd
