#include "convert/formats/json/json_writer.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string_view>
#include <vector>

#include "convert/text/block_writer.h"
#include "convert/text/encoding.h"
#include "convert/text/numbers.h"

namespace mxd {

namespace {

// A line break and two spaces of indentation a level.
void json_line(BlockWriter& out, std::size_t level) {
  static constexpr char spaces[] = "\n                                                                ";
  constexpr std::size_t max_level = (sizeof spaces - 2) / 2;
  const std::size_t first = std::min(level, max_level);
  out.write(spaces, 1 + 2 * first);
  for (std::size_t rest = level - first; rest > 0; rest -= std::min(rest, max_level))
    out.write(spaces + 1, 2 * std::min(rest, max_level));
}

// Non-finite values become strings so that the output stays valid JSON.
void json_real(BlockWriter& out, double value) {
  char* at = out.room(real_text_bytes + 2);
  if (std::isfinite(value)) {
    out.wrote(static_cast<std::size_t>(format_real_to(at, value)));
  } else {
    *at = '"';
    const int n = format_real_to(at + 1, value);
    at[n + 1] = '"';
    out.wrote(static_cast<std::size_t>(n) + 2);
  }
}

}  // namespace

// Writes JSON with the punctuation in the right places. A container opened
// inline keeps itself and everything inside it on one line; the others put
// each entry on its own line, indented by depth.
class JsonWriter::Out {
 public:
  enum class Layout { kBlock, kInline };

  explicit Out(std::ostream& out) : out_(out) {}

  void begin_object(Layout layout = Layout::kBlock) { open('{', layout); }
  void end_object() { close('}'); }
  void begin_array(Layout layout = Layout::kBlock) { open('[', layout); }
  void end_array() { close(']'); }

  void key(std::string_view name) {
    next_entry();
    append_json_string(out_, name);
    out_ << ": ";
    after_key_ = true;
  }

  void string(std::string_view cp1252_text) {
    next_entry();
    append_json_string(out_, cp1252_text);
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
  void real(double value) {
    next_entry();
    json_real(out_, value);
  }
  // A value written by the caller straight to writer().
  void raw(std::string_view text) {
    next_entry();
    out_ << text;
  }
  BlockWriter& writer() { return out_; }

  void finish() {
    out_ << '\n';
    out_.flush();
  }

 private:
  struct Level {
    bool inline_layout;
    bool empty = true;
  };

  void open(char bracket, Layout layout) {
    next_entry();
    out_ << bracket;
    const bool inside_inline = !levels_.empty() && levels_.back().inline_layout;
    levels_.push_back({inside_inline || layout == Layout::kInline});
  }

  void close(char bracket) {
    const Level level = levels_.back();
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
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (!level.empty) out_ << (level.inline_layout ? ", " : ",");
    if (!level.inline_layout) new_line();
    level.empty = false;
  }

  void new_line() { json_line(out_, levels_.size()); }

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

// Items are most of a model, and their layout is fixed: they are written
// straight to the block, in the layout JsonOut gives a block object (an
// entry per line, indented two spaces a level) with inline objects and
// arrays on one line, without its bookkeeping per value.
class ItemJson {
 public:
  explicit ItemJson(BlockWriter& out) : out_(out) {}

  // `level`: the levels open around the item's entries (3 at the top).
  void item(const Item& item, int level) {
    lit("{");
    line(level);
    switch (item.kind) {
      case Item::Kind::kCurve: lit("\"kind\": \"curve\","); break;
      case Item::Kind::kText: lit("\"kind\": \"text\","); break;
      case Item::Kind::kCompound: lit("\"kind\": \"compound\","); break;
    }
    line(level);
    lit("\"status\": ");
    out_ << static_cast<int>(item.status);
    lit(",");
    if (item.kind == Item::Kind::kCompound) {
      line(level);
      lit("\"class\": ");
      string(item.compound_class);
      lit(",");
    }
    line(level);
    lit("\"attributes\": ");
    attributes(item.attributes, level + 1);
    lit(",");
    line(level);
    switch (item.kind) {
      case Item::Kind::kCurve:
        lit("\"curve\": ");
        if (item.curve())
          curve(*item.curve());
        else
          lit("null");
        break;
      case Item::Kind::kText:
        lit("\"text\": ");
        if (item.text())
          text(*item.text());
        else
          lit("null");
        break;
      case Item::Kind::kCompound:
        lit("\"members\": [");
        for (std::size_t i = 0; i < item.members().size(); ++i) {
          if (i > 0) lit(",");
          line(level + 1);
          this->item(item.members()[i], level + 2);
        }
        if (!item.members().empty()) line(level);
        lit("]");
        break;
    }
    line(level - 1);
    lit("}");
  }

 private:
  void attributes(const Attributes& a, int level) {
    lit("{");
    bool any = false;
    const auto entry = [&](std::string_view key) {
      if (any) lit(",");
      any = true;
      line(level);
      out_.write(key.data(), key.size());
    };
    if (a.has(Attributes::kName)) {
      entry("\"name\": ");
      string(a.name);
    }
    if (a.has(Attributes::kLayer)) {
      entry("\"layer\": {\"number\": ");
      out_ << a.layer_number;
      lit(", \"name\": ");
      string(a.layer_name);
      lit("}");
    }
    if (a.has(Attributes::kVisible)) {
      entry("\"visible\": ");
      if (a.visible)
        lit("true");
      else
        lit("false");
    }
    if (a.has(Attributes::kColour)) {
      entry("\"colour\": ");
      if (a.colour)
        out_ << *a.colour;
      else
        lit("null");
    }
    if (a.has(Attributes::kCurveFont)) {
      entry("\"curve_font\": ");
      if (a.curve_font) {
        lit("{\"name\": ");
        string(a.curve_font->name);
        lit(", \"segments\": [");
        reals(a.curve_font->segments.data(), a.curve_font->segments.size());
        lit("]}");
      } else {
        lit("null");
      }
    }
    if (a.has(Attributes::kLineWidth)) {
      entry("\"line_width\": ");
      real(a.line_width);
    }
    if (any) line(level - 1);
    lit("}");
  }

  void curve(const Curve& c) {
    switch (c.type) {
      case Curve::Type::kLine:
        lit("{\"type\": \"line\", \"start\": ");
        point(c.start);
        lit(", \"end\": ");
        point(c.end);
        break;
      case Curve::Type::kCircle:
        lit("{\"type\": \"circle\", \"centre\": ");
        point(c.centre);
        lit(", \"radius\": ");
        real(c.radius);
        break;
      case Curve::Type::kArc:
        lit("{\"type\": \"arc\", \"centre\": ");
        point(c.centre);
        lit(", \"radius\": ");
        real(c.radius);
        lit(", \"start_angle\": ");
        real(c.start_angle);
        lit(", \"end_angle\": ");
        real(c.end_angle);
        break;
      case Curve::Type::kPolyline:
        lit("{\"type\": \"polyline\", \"points\": [");
        for (std::size_t i = 0; i < c.points.size(); ++i) {
          if (i > 0) lit(", ");
          point(c.points[i]);
        }
        lit("]");
        break;
    }
    lit("}");
  }

  void text(const Text& t) {
    lit("{\"string\": ");
    string(t.string);
    lit(", \"font\": ");
    string(t.font);
    lit(", \"height\": ");
    real(t.height);
    lit(", \"width\": ");
    real(t.width);
    lit(", \"origin\": ");
    point(t.origin);
    lit(", \"x_axis\": ");
    point(t.x_axis);
    lit(", \"y_axis\": ");
    point(t.y_axis);
    lit("}");
  }

  void point(const Point3& p) {
    lit("[");
    reals(p.data(), p.size());
    lit("]");
  }

  void reals(const double* values, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) lit(", ");
      real(values[i]);
    }
  }

  void real(double value) { json_real(out_, value); }

  void string(std::string_view cp1252_text) { append_json_string(out_, cp1252_text); }

  template <std::size_t N>
  void lit(const char (&text)[N]) {
    out_.write(text, N - 1);
  }

  void line(int level) { json_line(out_, static_cast<std::size_t>(level)); }

  BlockWriter& out_;
};

}  // namespace

JsonWriter::JsonWriter(std::ostream& out) : json_(std::make_unique<Out>(out)) {}
JsonWriter::~JsonWriter() = default;

void JsonWriter::begin(const Model& model) {
  JsonOut& json = *json_;
  json.begin_object();
  json.key("input");
  std::string input;
  append_json_file_name(input, model.input);
  json.raw(input);
  json.key("registration");
  write_registration(json, model.registration);
  json.key("read");
  json.boolean(model.read);
  json.key("items");
  json.raw("[");
  num_items_ = 0;
}

// The items array is at level 2, its items' entries at level 3.
void JsonWriter::item(const Item& item) {
  BlockWriter& out = json_->writer();
  out.write(num_items_ > 0 ? ",\n    " : "\n    ", num_items_ > 0 ? 6 : 5);
  ItemJson(out).item(item, 3);
  ++num_items_;
}

void JsonWriter::end(const Model& model) {
  JsonOut& json = *json_;
  json.writer() << (num_items_ > 0 ? "\n  ]" : "]");
  json.key("messages");
  json.begin_array();
  for (const Message& m : model.messages) {
    json.begin_object(Layout::kInline);
    json.key("channel");
    json.string(m.channel);
    json.key("text");
    std::string text;
    append_json_file_name(text, m.text);
    json.raw(text);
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
