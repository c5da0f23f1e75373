#include "convert/formats/html/html_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "convert/contours/drawing_contours.h"
#include "convert/text/block_writer.h"
#include "convert/drawing/drawing.h"
#include "convert/text/encoding.h"
#include "convert/text/numbers.h"
#include "convert/formats/ordered_chunks.h"

namespace mxd {

// The viewer page around the data, generated at build time from
// convert/viewer/ (viewer.html with viewer.css and viewer.js put in).
extern const char viewer_page_head[];
extern const std::size_t viewer_page_head_bytes;
extern const char viewer_page_middle[];
extern const std::size_t viewer_page_middle_bytes;
extern const char viewer_page_tail[];
extern const std::size_t viewer_page_tail_bytes;

namespace {

// Bytes that stand for themselves in the page's strings.
struct ScriptPlain {
  bool plain[256] = {};
  constexpr ScriptPlain() {
    for (int b = 0x20; b < 0x7F; ++b) plain[b] = b != '"' && b != '\\' && b != '<' && b != '>' && b != '&' && b != '\'';
  }
};
constexpr ScriptPlain script_plain;

void append_escape(std::string& out, char32_t c) {
  static constexpr char hex[] = "0123456789abcdef";
  if (c == '"' || c == '\\') {
    out += '\\';
    out += static_cast<char>(c);
    return;
  }
  if (c > 0xFFFF) {  // a surrogate pair, as JSON spells characters beyond the BMP
    c -= 0x10000;
    append_escape(out, 0xD800 + (c >> 10));
    append_escape(out, 0xDC00 + (c & 0x3FF));
    return;
  }
  const char digits[6] = {'\\', 'u', hex[(c >> 12) & 0xF], hex[(c >> 8) & 0xF], hex[(c >> 4) & 0xF], hex[c & 0xF]};
  out.append(digits, sizeof digits);
}

// Runs of plain bytes go in at once; `decode` turns the bytes from `i` on
// into one code point and moves `i` past them.
template <class Decode>
void append_escaped(std::string& out, std::string_view text, Decode decode) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run = i;
    while (run < text.size() && script_plain.plain[static_cast<unsigned char>(text[run])]) ++run;
    out.append(text.data() + i, run - i);
    i = run;
    if (i < text.size()) append_escape(out, decode(text, i));
  }
  out += '"';
}

#if defined(__SSE2__)
// Whether all 16 bytes stand for themselves (the table above, at once):
// bytes from 0x80 up are negative as signed bytes.
bool all_plain(__m128i v) {
  const __m128i printable =
      _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));
  __m128i special = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
  for (char c : {'\\', '<', '>', '&', '\''}) special = _mm_or_si128(special, _mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
  return _mm_movemask_epi8(_mm_andnot_si128(special, printable)) == 0xFFFF;
}

template <class T>
T load(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
#endif

// The bytes from `text` to `end` as they stand in a string of the page, at
// `p`, which has room for six bytes per byte ("\u20ac"); gives their end.
// Names and most texts are plain throughout: they are checked and copied
// 16 bytes at a time, a short one as two overlapping halves.
char* script_chars_to(char* p, const char* text, const char* const end) {
#if defined(__SSE2__)
  for (; end - text >= 16; text += 16, p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    if (!all_plain(v)) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  }
  const auto n = static_cast<std::size_t>(end - text);
  if (n >= 8 && n <= 16) {
    const auto head = load<std::uint64_t>(text), tail = load<std::uint64_t>(end - 8);
    if (all_plain(_mm_set_epi64x(static_cast<long long>(tail), static_cast<long long>(head)))) {
      std::memcpy(p, &head, 8);
      std::memcpy(p + n - 8, &tail, 8);
      return p + n;
    }
  } else if (n >= 4 && n < 8) {
    const auto head = load<std::uint32_t>(text), tail = load<std::uint32_t>(end - 4);
    if (all_plain(_mm_set1_epi64x(static_cast<long long>(head | static_cast<std::uint64_t>(tail) << 32)))) {
      std::memcpy(p, &head, 4);
      std::memcpy(p + n - 4, &tail, 4);
      return p + n;
    }
  }
#endif
  for (; text != end; ++text) {
    const unsigned char b = static_cast<unsigned char>(*text);
    if (script_plain.plain[b]) {
      *p++ = static_cast<char>(b);
      continue;
    }
    std::string escaped;
    append_escape(escaped, code_point_of_cp1252(b));
    std::memcpy(p, escaped.data(), escaped.size());
    p += escaped.size();
  }
  return p;
}

// The same as append_script_string, straight into the block: plain bytes
// are copied as they are scanned (most texts are a name of a few).
void put_script_string(BlockWriter& out, std::string_view cp1252_text) {
  // Long texts in slices that fit a block.
  constexpr std::size_t slice_bytes = 8192;
  static_assert(slice_bytes * 6 + 2 <= BlockWriter::block_bytes, "a slice fits a block");
  const char* text = cp1252_text.data();
  const char* const end = text + cp1252_text.size();
  out << '"';
  do {
    const char* const slice_end = text + std::min<std::size_t>(static_cast<std::size_t>(end - text), slice_bytes);
    char* const start = out.room(static_cast<std::size_t>(slice_end - text) * 6);
    out.wrote(static_cast<std::size_t>(script_chars_to(start, text, slice_end) - start));
    text = slice_end;
  } while (text != end);
  out << '"';
}

char32_t next_cp1252(std::string_view text, std::size_t& i) {
  return code_point_of_cp1252(static_cast<unsigned char>(text[i++]));
}

// The drawn geometry is finite (prepare_drawing leaves out the rest), but a
// compound's own attributes are not checked; null keeps the data JSON.
// Whole numbers (every z) and numbers of at most three decimals (most of a
// drawing in mm) are written as integers are; only the rest needs the
// shortest-round-trip search.
CoordinateText num(double v) {
  CoordinateText t;
  t.size = script_number_to(t.text, v);
  return t;
}

enum ItemType { kLine = 0, kCircle = 1, kArc = 2, kPolyline = 3, kText = 4, kCompound = 5 };

struct Style {
  std::string_view colour;
  double width;
  std::vector<double> dashes;
  bool operator<(const Style& o) const {
    return std::tie(colour, width, dashes) < std::tie(o.colour, o.width, o.dashes);
  }
};

// What an item shows in the inspector apart from its name: the attribute
// keys it has and their values, by table index.
struct AttributeSet {
  unsigned present = 0;
  int layer = -1;
  bool visible = false;
  std::optional<int> colour;
  int font = -1;  // -1: the default font
  double width = 0.0;
  bool operator<(const AttributeSet& o) const {
    return std::tie(present, layer, visible, colour, font, width) <
           std::tie(o.present, o.layer, o.visible, o.colour, o.font, o.width);
  }
};

// An attribute set's fields, bit for bit.
struct SetBits {
  std::uint64_t flags, layer_and_colour, font, width;
  bool operator==(const SetBits& o) const {
    return flags == o.flags && layer_and_colour == o.layer_and_colour && font == o.font && width == o.width;
  }
};
struct SetBitsHash {
  std::size_t operator()(const SetBits& b) const {
    std::uint64_t h = b.flags * 0x9E3779B97F4A7C15ull;
    for (std::uint64_t part : {b.layer_and_colour, b.font, b.width}) h = (h ^ part) * 0x100000001B3ull + (h >> 29);
    return static_cast<std::size_t>(h);
  }
};

// What a run of top-level items takes from the runs before it: the
// numbers of its items and of their attribute sets, which count on from
// theirs.
struct RunStart {
  int first_index = 0;    // of its first item, members counted
  std::vector<int> sets;  // the attribute set of each of its items, members too, in order
};

// Items, one after the other, into the block it is given: what a thread
// formats. Everything numbered in order (the items, their attribute sets) is
// numbered before; the number texts kept only save work.
class HtmlItems {
 public:
  void write_run(BlockWriter& out, const DrawnItem* begin, const DrawnItem* end, const RunStart& start) {
    out_ = &out;
    next_set_ = start.sets.data();
    int next_index = start.first_index;
    for (const DrawnItem* d = begin; d != end; ++d) write_item(*d, -1, next_index);
  }

 private:
  BlockWriter& out() { return *out_; }
  void str(std::string_view cp1252) { put_script_string(out(), cp1252); }
  void numbers(std::initializer_list<double> values) {
    char* const start = out().room(values.size() * (real_text_bytes + 1));
    char* p = start;
    for (double v : values) {
      *p++ = ',';
      p += numbers_.to(p, v);
    }
    out().wrote(static_cast<std::size_t>(p - start));
  }

  void write_item(const DrawnItem& d, int parent, int& next_index) {
    const Item& item = *d.item;
    const Attributes& a = item.attributes;
    const int index = next_index++;
    const int set = *next_set_++;
    const std::string_view name = a.has(Attributes::kName) ? std::string_view(a.name) : std::string_view();
    // The head of the entry in one piece: a name is mostly a few bytes.
    if (name.size() <= short_name_bytes) {
      char* const start = out().room(item_head_bytes);
      char* p = start;
      if (index) *p++ = ',';
      std::memcpy(p, "\n[", 2);
      p += 2;
      *p++ = static_cast<char>('0' + item_type(item));
      *p++ = ',';
      if (a.has(Attributes::kName)) {
        *p++ = '"';
        p = script_chars_to(p, name.data(), name.data() + name.size());
        *p++ = '"';
      } else {
        std::memcpy(p, "null", 4);
        p += 4;
      }
      *p++ = ',';
      p = std::to_chars(p, p + 12, set).ptr;
      *p++ = ',';
      p = std::to_chars(p, p + 12, parent).ptr;
      out().wrote(static_cast<std::size_t>(p - start));
    } else {
      out() << (index ? ",\n[" : "\n[") << item_type(item) << ',';
      str(a.name);
      out() << ',' << set << ',' << parent;
    }
    switch (item.kind) {
      case Item::Kind::kCurve: write_curve(*item.curve()); break;
      case Item::Kind::kText: write_text(*item.text()); break;
      case Item::Kind::kCompound:
        out() << ',';
        str(item.compound_class);
        break;
    }
    out() << ']';
    for (const DrawnItem& m : d.members) write_item(m, index, next_index);
  }

  static constexpr std::size_t short_name_bytes = 256;
  // ",\n[", the type, the quoted name, the set and the parent with their commas.
  static constexpr std::size_t item_head_bytes = 5 + short_name_bytes * 6 + 2 + 2 * (1 + 11);

  static int item_type(const Item& item) {
    if (item.kind == Item::Kind::kText) return kText;
    if (item.kind == Item::Kind::kCompound) return kCompound;
    switch (item.curve()->type) {
      case Curve::Type::kLine: return kLine;
      case Curve::Type::kCircle: return kCircle;
      case Curve::Type::kArc: return kArc;
      case Curve::Type::kPolyline: return kPolyline;
    }
    return kLine;
  }

  void write_curve(const Curve& c) {
    switch (c.type) {
      case Curve::Type::kLine:
        numbers({c.start[0], c.start[1], c.start[2], c.end[0], c.end[1], c.end[2]});
        break;
      case Curve::Type::kCircle:
        numbers({c.centre[0], c.centre[1], c.centre[2], c.radius});
        break;
      case Curve::Type::kArc:
        numbers({c.centre[0], c.centre[1], c.centre[2], c.radius, c.start_angle, c.end_angle, arc_sweep(c)});
        break;
      case Curve::Type::kPolyline:
        for (const Point3& p : c.points) numbers({p[0], p[1], p[2]});
        break;
    }
  }

  void write_text(const Text& t) {
    const TextFrame f = text_frame(t);
    out() << ',';
    str(t.string);
    out() << ',';
    str(t.font);
    numbers({t.height, t.width, t.origin[0], t.origin[1], t.origin[2], f.ux, f.uy, f.vx, f.vy});
  }

  BlockWriter* out_ = nullptr;
  const int* next_set_ = nullptr;
  ScriptNumbers numbers_;
};

class HtmlWriter {
 public:
  HtmlWriter(const Drawing& drawing, const WriterThreads& threads, std::ostream& out)
      : drawing_(drawing), threads_(threads), out_(out) {
    list_layers();
  }

  void write(const Model& model, const std::string& left_out, const ContourReport* contours) {
    out_ << std::string_view(viewer_page_head, viewer_page_head_bytes);
    out_ << "{\"input\":";
    str_utf8(utf8_from_file_name(model.input));
    out_ << ",\n\"read\":" << (model.read ? "true" : "false");
    write_extent();
    // Items first into the page, so that the tables they index are complete
    // when written after them; the viewer reads the object, not the order.
    out_ << ",\n\"items\":[";
    write_items();
    out_ << "]";
    write_layers();
    write_fonts();
    write_styles();
    write_attribute_sets();
    write_failed();
    out_ << ",\n\"left_out\":[";
    write_lines(left_out);
    out_ << "],\n\"messages\":[";
    for (std::size_t i = 0; i < model.messages.size(); ++i) {
      out_ << (i ? ",\n[" : "\n[");
      str(model.messages[i].channel);
      out_ << ',';
      str_utf8(utf8_from_file_name(model.messages[i].text));
      out_ << ']';
    }
    out_ << "]}";
    out_ << std::string_view(viewer_page_middle, viewer_page_middle_bytes);
    write_open_ends(contours);
    out_ << std::string_view(viewer_page_tail, viewer_page_tail_bytes);
    out_.flush();
  }

 private:
  void str(std::string_view cp1252) { put_script_string(out_, cp1252); }
  void str_utf8(std::string_view utf8) {
    std::string s;  // a few per page
    append_script_string_utf8(s, utf8);
    out_ << s;
  }

  // The items in runs that threads format. What is numbered in order of
  // first appearance is numbered by the scan, in the order the items are
  // written, so that the threads only read the tables.
  void write_items() {
    const std::vector<DrawnItem>& items = drawing_.items;
    int next_index = 0;
    const auto scan = [&](std::size_t begin, std::size_t end) {
      // A run's sets in a vector of its own: one for every item would be
      // grown, and copied, while the number of members is not yet known.
      RunStart start;
      start.first_index = next_index;
      start.sets.reserve(end - begin);
      for (std::size_t k = begin; k < end; ++k) number_item(items[k], start.sets);
      next_index += static_cast<int>(start.sets.size());
      return start;
    };
    write_in_runs(
        threads_, {0, items.size()}, [&](std::size_t k) { return output_weight(items[k]); }, scan,
        [&] {
          return [&, formatter = HtmlItems()](const RunStart& start, std::size_t begin, std::size_t end,
                                              BlockWriter& out) mutable {
            formatter.write_run(out, items.data() + begin, items.data() + end, start);
          };
        },
        out_);
  }

  // The page lists the drawing's layers and those that only failed items
  // use (such as a layer of hatching, which is not drawn), in key order.
  void list_layers() {
    const std::vector<Layer>& drawn = drawing_.layers;
    const std::vector<Layer>& failed = drawing_.failed_only_layers;
    std::size_t d = 0, f = 0;
    while (d < drawn.size() || f < failed.size()) {
      if (f == failed.size() || (d < drawn.size() && drawn[d].key < failed[f].key)) {
        page_index_.push_back(static_cast<int>(page_layers_.size()));
        page_layers_.push_back({&drawn[d++]});
      } else {
        page_layers_.push_back({&failed[f++]});
      }
    }
    for (const FailedEntry& e : drawing_.failed) {
      const LayerKey key = layer_of(e.item->attributes);
      const auto at = std::lower_bound(page_layers_.begin(), page_layers_.end(), key,
                                       [](const PageLayer& l, const LayerKey& k) { return l.layer->key < k; });
      if (at != page_layers_.end() && at->layer->key == key) ++at->num_failed;  // else a layer the choice leaves out
    }
  }

  void number_item(const DrawnItem& d, std::vector<int>& sets) {
    const int layer = page_index_[d.layer];
    ++page_layers_[static_cast<std::size_t>(layer)].num_drawn;
    sets.push_back(attribute_set_index(d.item->attributes, layer));
    for (const DrawnItem& m : d.members) number_item(m, sets);
  }

  void write_extent() {
    const Extent& e = drawing_.extent;
    out_ << ",\n\"extent\":";
    if (e.empty)
      out_ << "null";
    else
      out_ << '[' << num(e.min[0]) << ',' << num(e.min[1]) << ',' << num(e.max[0]) << ',' << num(e.max[1]) << ']';
  }

  int font_index(const CurveFont* font) {
    if (font == nullptr) return -1;
    if (font == last_font_) return last_font_index_;
    last_font_ = font;
    last_font_index_ = font_index_of(font);
    return last_font_index_;
  }

  int font_index_of(const CurveFont* font) {
    const auto cached = font_by_address_.find(font);
    if (cached != font_by_address_.end()) return cached->second;
    const auto key = std::make_pair(font->name.str(), font->segments);
    auto [it, added] = font_by_content_.emplace(key, static_cast<int>(fonts_.size()));
    if (added) fonts_.push_back(font);
    font_by_address_.emplace(font, it->second);
    return it->second;
  }

  int style_index(const Attributes& a) {
    Style style{svg_colour(a), line_width_of(a), dash_pattern(a)};
    auto [it, added] = style_by_value_.emplace(std::move(style), static_cast<int>(styles_.size()));
    if (added) styles_.push_back(&it->first);
    return it->second;
  }

  // Items in a row mostly share their attributes; the last set is kept at
  // hand, and every set seen is found again by its exact bits, which find
  // the same entry of the ordered table. The style follows from the set
  // (colour, width, font), so it is worked out once per set.
  int attribute_set_index(const Attributes& a, int layer) {
    AttributeSet set;
    set.present = a.present & ~static_cast<unsigned>(Attributes::kName);
    if (a.has(Attributes::kLayer)) set.layer = layer;
    if (a.has(Attributes::kVisible)) set.visible = a.visible;
    if (a.has(Attributes::kColour)) set.colour = a.colour;
    if (a.has(Attributes::kCurveFont)) set.font = font_index(a.curve_font.get());
    if (a.has(Attributes::kLineWidth)) set.width = a.line_width;
    SetBits bits{static_cast<std::uint64_t>(set.present) | static_cast<std::uint64_t>(set.visible) << 32 |
                     static_cast<std::uint64_t>(set.colour.has_value()) << 33,
                 static_cast<std::uint64_t>(static_cast<std::uint32_t>(set.layer)) |
                     static_cast<std::uint64_t>(static_cast<std::uint32_t>(set.colour.value_or(0))) << 32,
                 static_cast<std::uint64_t>(static_cast<std::uint32_t>(set.font)), 0};
    std::memcpy(&bits.width, &set.width, sizeof bits.width);
    if (last_set_index_ >= 0 && bits == last_set_bits_) return last_set_index_;
    auto [known, unseen] = set_by_bits_.try_emplace(bits, 0);
    if (unseen) {
      auto [it, added] = set_by_value_.emplace(set, static_cast<int>(sets_.size()));
      if (added) {
        sets_.push_back(&it->first);
        set_styles_.push_back(style_index(a));
      }
      known->second = it->second;
    }
    last_set_bits_ = bits;
    last_set_index_ = known->second;
    return known->second;
  }

  void write_layers() {
    out_ << ",\n\"layers\":[";
    for (std::size_t i = 0; i < page_layers_.size(); ++i) {
      const Layer& layer = *page_layers_[i].layer;
      out_ << (i ? ",\n{" : "\n{");
      if (layer.key.present) {
        out_ << "\"number\":" << layer.key.number << ",\"name\":";
        str(layer.key.name);
        out_ << ',';
      }
      out_ << "\"visible\":" << (layer.visible ? "true" : "false") << ",\"items\":" << page_layers_[i].num_drawn
           << ",\"failed\":" << page_layers_[i].num_failed << '}';
    }
    out_ << ']';
  }

  void write_fonts() {
    out_ << ",\n\"fonts\":[";
    for (std::size_t i = 0; i < fonts_.size(); ++i) {
      out_ << (i ? ",\n{\"name\":" : "\n{\"name\":");
      str(fonts_[i]->name);
      out_ << ",\"segments\":[";
      for (std::size_t k = 0; k < fonts_[i]->segments.size(); ++k)
        out_ << (k ? "," : "") << num(fonts_[i]->segments[k]);
      out_ << "]}";
    }
    out_ << ']';
  }

  void write_styles() {
    out_ << ",\n\"styles\":[";
    for (std::size_t i = 0; i < styles_.size(); ++i) {
      const Style& s = *styles_[i];
      out_ << (i ? ",\n[\"" : "\n[\"") << s.colour << "\"," << num(s.width) << ",[";
      for (std::size_t k = 0; k < s.dashes.size(); ++k) out_ << (k ? "," : "") << num(s.dashes[k]);
      out_ << "]]";
    }
    out_ << ']';
  }

  void write_attribute_sets() {
    out_ << ",\n\"attributes\":[";
    for (std::size_t i = 0; i < sets_.size(); ++i) {
      const AttributeSet& s = *sets_[i];
      out_ << (i ? ",\n{" : "\n{");
      if (s.present & Attributes::kLayer) out_ << "\"layer\":" << s.layer << ',';
      if (s.present & Attributes::kVisible) out_ << "\"visible\":" << (s.visible ? "true" : "false") << ',';
      if (s.present & Attributes::kColour) {
        out_ << "\"colour\":";
        if (s.colour)
          out_ << *s.colour;
        else
          out_ << "null";
        out_ << ',';
      }
      if (s.present & Attributes::kCurveFont) {
        out_ << "\"font\":";
        if (s.font >= 0)
          out_ << s.font;
        else
          out_ << "null";
        out_ << ',';
      }
      if (s.present & Attributes::kLineWidth) out_ << "\"width\":" << num(s.width) << ',';
      out_ << "\"style\":" << set_styles_[i] << '}';
    }
    out_ << ']';
  }

  // Every failed item, members of compounds too, as the summary lists them.
  void write_failed() {
    out_ << ",\n\"failed\":[";
    bool first = true;
    for (const FailedEntry& f : drawing_.failed) {
      const Item& item = *f.item;
      const Attributes& a = item.attributes;
      out_ << (first ? "\n[\"" : ",\n[\"")
           << (item.kind == Item::Kind::kCurve  ? "curve"
               : item.kind == Item::Kind::kText ? "text"
                                                : "compound")
           << "\",";
      first = false;
      if (a.has(Attributes::kName))
        str(a.name);
      else
        out_ << "null";
      if (a.has(Attributes::kLayer)) {
        out_ << ',' << a.layer_number << ',';
        str(a.layer_name);
      } else {
        out_ << ",null,null";
      }
      out_ << ',';
      if (f.compound && f.compound->attributes.has(Attributes::kName))
        str(f.compound->attributes.name);
      else
        out_ << "null";
      out_ << ']';
    }
    out_ << ']';
  }

  // The open ends of the contour report, for the viewer to ring: their
  // own small object, apart from the drawing's data, or null without one.
  //   {"ends": [x, y, x, y, ...]}
  void write_open_ends(const ContourReport* contours) {
    if (contours == nullptr) {
      out_ << "null";
      return;
    }
    out_ << "{\"ends\":[";
    bool first = true;
    for (const LayerContours& l : contours->layers)
      for (const OpenReport& o : l.open)
        for (Vec2 p : {o.start, o.end}) {
          out_ << (first ? "" : ",") << num(p.x) << ',' << num(p.y);
          first = false;
        }
    out_ << "]}";
  }

  void write_lines(const std::string& text) {
    std::size_t start = 0;
    bool first = true;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      out_ << (first ? "\n" : ",\n");
      first = false;
      str_utf8(std::string_view(text).substr(start, end - start));
      start = end + 1;
    }
  }

  const Drawing& drawing_;
  const WriterThreads& threads_;
  BlockWriter out_;
  struct PageLayer {
    const Layer* layer;
    std::size_t num_drawn = 0;  // compounds and members
    std::size_t num_failed = 0;
  };
  std::vector<PageLayer> page_layers_;
  std::vector<int> page_index_;  // of each of the drawing's layers

  std::unordered_map<const CurveFont*, int> font_by_address_;
  std::map<std::pair<std::string, std::vector<double>>, int> font_by_content_;
  std::vector<const CurveFont*> fonts_;
  std::map<Style, int> style_by_value_;
  std::vector<const Style*> styles_;
  std::map<AttributeSet, int> set_by_value_;
  std::vector<const AttributeSet*> sets_;
  std::vector<int> set_styles_;
  std::unordered_map<SetBits, int, SetBitsHash> set_by_bits_;
  SetBits last_set_bits_{};
  int last_set_index_ = -1;
  const CurveFont* last_font_ = nullptr;
  int last_font_index_ = -1;
};

}  // namespace

void append_script_string(std::string& out, std::string_view cp1252_text) {
  append_escaped(out, cp1252_text, next_cp1252);
}

void append_script_string_utf8(std::string& out, std::string_view utf8_text) {
  append_escaped(out, utf8_text, next_utf8);
}

void write_html(const Model& model, std::ostream& out, std::ostream& warnings) {
  write_html(model, DrawingOptions{}, out, warnings);
}

void write_html(const Model& model, const DrawingOptions& options, std::ostream& out, std::ostream& warnings) {
  // The lines go to the caller's stream and into the page's list of what
  // was left out.
  std::ostringstream left_out;
  const auto prepared = [&] {
    try {
      return prepare_drawing(model, options.layers, left_out);
    } catch (const PageError&) {
      warnings << left_out.str();  // which entries of the layer list matched nothing
      throw;
    }
  };
  const Drawing drawing = prepared();
  const std::string lines = left_out.str();
  warnings << lines;
  std::optional<ContourReport> contours;
  if (options.contours.report) contours = report_contours(model, drawing, options.contours.join_tolerance_mm, false);
  HtmlWriter(drawing, options.writing, out).write(model, lines, contours ? &*contours : nullptr);
}

}  // namespace mxd
