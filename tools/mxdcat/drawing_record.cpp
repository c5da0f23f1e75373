/*
 * Turns a model that was read into a DrawingRecord, and packs such a record into a flat string of
 * bytes and back. add_model sends a Walk over the items to fill the counts and lists, then takes
 * the extent from the prepared drawing and the hash from geometry_fingerprint. encode and
 * decode_record each spell out the fields by hand, so a field added to one must be added to the
 * other at the same place. Names and strings become UTF-8 on their way into the record, while the
 * fingerprint takes a text's string as the model holds it.
 */
#include "drawing_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

#include "convert/drawing/drawing.h"
#include "convert/model/content_hash.h"
#include "convert/text/encoding.h"
#include "frames.h"

namespace mxdcat {
namespace {

using mxd::Curve;
using mxd::Item;
using mxd::ItemRange;
using mxd::Point3;

constexpr std::uint64_t end_mark = 0x6d786463617431ull;  // "mxdcat1": the record is whole

// ---- the fingerprint ----

bool usable(double v) { return std::isfinite(v) && std::fabs(v) <= mxd::coordinate_limit; }

// Coordinates in micrometres; false when one cannot be used.
class Canon {
 public:
  // The tag comes first in the bytes, so that two kinds of shape whose numbers happen to agree
  // still hash apart.
  explicit Canon(char tag) { bytes_ += tag; }
  bool ok() const { return ok_; }
  const std::string& bytes() const { return bytes_; }
  // A value that cannot be used adds nothing and clears ok_ for good, so bytes() means something
  // only while ok() holds; canonical_geometry tests it before each return.
  void value(double v) {
    if (!usable(v)) {
      ok_ = false;
      return;
    }
    // 12.3456 becomes 12346. A negative number wraps to a large unsigned one, which still keeps
    // different values apart.
    mxd::put_number(bytes_, static_cast<std::uint64_t>(std::llround(v * 1000.0)));
  }
  void point(const Point3& p) {
    for (double v : p) value(v);
  }
  void text(std::string_view t) { mxd::put_text(bytes_, t); }

 private:
  std::string bytes_;
  bool ok_ = true;
};

using Micro = std::array<long long, 3>;
// Rounds just as Canon::value does, so a direction chosen by comparing these points depends only
// on digits that are hashed.
Micro micro(const Point3& p) {
  return {std::llround(p[0] * 1000.0), std::llround(p[1] * 1000.0), std::llround(p[2] * 1000.0)};
}

// The bytes that stand for one item's shape, or none when a number in it cannot be used or the
// item is neither a curve nor a text. Name, layer and other attributes are left out on purpose.
std::optional<std::string> canonical_geometry(const Item& item) {
  if (const Curve* c = item.curve()) {
    switch (c->type) {
      case Curve::Type::kLine: {
        Canon k('L');
        // Points compare by x, then y, then z. A line from (5,0,0) to (2,9,0) is written from its
        // end, since 2000 comes before 5000, and so gives the same bytes as the line drawn the
        // other way.
        const bool reverse = usable(c->start[0]) && usable(c->end[0]) && micro(c->end) < micro(c->start);
        k.point(reverse ? c->end : c->start);
        k.point(reverse ? c->start : c->end);
        return k.ok() ? std::optional<std::string>(k.bytes()) : std::nullopt;
      }
      case Curve::Type::kCircle: {
        Canon k('C');
        k.point(c->centre);
        k.value(c->radius);
        return k.ok() ? std::optional<std::string>(k.bytes()) : std::nullopt;
      }
      case Curve::Type::kArc: {
        Canon k('A');
        k.point(c->centre);
        k.value(c->radius);
        const double end_angle = c->start_angle + mxd::arc_sweep(*c);
        // End points are hashed rather than angles, so start angles a full turn apart agree. With
        // centre (0,0), radius 10, start 0 and a quarter turn, the points are (10000,0) and
        // (0,10000) in micrometres.
        for (double a : {c->start_angle, end_angle})
          k.point({c->centre[0] + c->radius * std::cos(a), c->centre[1] + c->radius * std::sin(a), c->centre[2]});
        return k.ok() ? std::optional<std::string>(k.bytes()) : std::nullopt;
      }
      case Curve::Type::kPolyline: {
        Canon k('P');
        const mxd::Points& p = c->points;
        // This must come before micro: llround gives no defined result for a value that is not
        // finite or does not fit.
        for (const Point3& q : p)
          for (double v : q)
            if (!usable(v)) return std::nullopt;
        std::vector<Micro> forward;
        for (const Point3& q : p) forward.push_back(micro(q));
        std::vector<Micro> backward(forward.rbegin(), forward.rend());
        // Whole sequences are compared, so equal end points do not settle it: a closed polyline is
        // decided by the first point where the two directions differ. One that reads the same both
        // ways stays as it is.
        const bool reverse = backward < forward;
        for (std::size_t i = 0; i < p.size(); ++i) k.point(p[reverse ? p.size() - 1 - i : i]);
        return k.ok() ? std::optional<std::string>(k.bytes()) : std::nullopt;
      }
    }
  }
  if (const mxd::Text* t = item.text()) {
    Canon k('T');
    k.text(t->string.str());
    k.point(t->origin);
    k.value(t->height);
    k.value(t->width);
    // The axes go through the same rounding as coordinates, so directions count to three decimals.
    k.point(t->x_axis);
    k.point(t->y_axis);
    return k.ok() ? std::optional<std::string>(k.bytes()) : std::nullopt;
  }
  return std::nullopt;
}

// Goes down into compounds and adds a hash for each member, none for the compound itself. An item
// without canonical bytes is passed over and does not spoil the fingerprint of the rest.
void item_hashes(ItemRange items, std::vector<std::string>& hashes) {
  for (const Item& item : items) {
    if (item.kind == Item::Kind::kCompound) {
      item_hashes(item.members(), hashes);
    } else if (std::optional<std::string> canon = canonical_geometry(item)) {
      hashes.push_back(mxd::content_hash_of_bytes(*canon));
    }
  }
}

// ---- the items ----

bool is_hole_name(std::string_view name) {
  // The plug-in names the holes of a HOLE record wx<record>_Hole_<index>.
  const std::string_view mark = "_Hole_";
  const std::size_t at = name.find(mark);
  // "wx12_Hole_3" passes with at = 4, "12" before the mark and "3" after it. With at = 2 there
  // would be no record number, as in "wx_Hole_3".
  if (name.size() < 3 || name.substr(0, 2) != "wx" || at == std::string_view::npos || at == 2) return false;
  const auto digits = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return digits(name.substr(2, at - 2)) && digits(name.substr(at + mark.size()));
}

// Gathers layers and fonts in maps while it adds everything else to the record directly; add_model
// copies the maps over afterwards, which leaves those two lists sorted by key.
struct Walk {
  DrawingRecord& record;
  std::map<mxd::LayerKey, std::uint64_t> layers;
  std::map<std::string, std::uint64_t> fonts;

  // `dimension` is the compound the range belongs to, null at the top level. Only whether it is
  // null matters here: it marks texts as part of a dimension and keeps a dimension's own circles
  // out of the list of holes.
  void items(ItemRange range, const Item* dimension) {
    for (const Item& item : range) {
      ++record.counts.items;
      // A failed item still counts among the items, but nothing more is taken from it; members of
      // a failed compound are not visited or counted. Past this test an item that is neither
      // compound nor text must be a curve, which the dereference further down relies on.
      if (item.status != 0 || (item.kind != Item::Kind::kCompound && !item.curve() && !item.text())) {
        ++record.counts.failed;
        continue;
      }
      if (item.kind == Item::Kind::kCompound) {
        ++record.counts.dimensions;
        add_dimension(item);
        items(item.members(), &item);
        continue;
      }
      ++layers[mxd::layer_of(item.attributes)];
      if (const mxd::Text* t = item.text()) {
        ++record.counts.texts;
        ++fonts[mxd::utf8_from_cp1252(t->font.str())];
        record.texts.push_back({mxd::utf8_from_cp1252(t->string.str()), dimension != nullptr, t->origin[0],
                                t->origin[1], t->height});
        continue;
      }
      const Curve& c = *item.curve();
      const std::string name = mxd::utf8_from_cp1252(item.attributes.name.view());
      switch (c.type) {
        case Curve::Type::kLine: ++record.counts.lines; break;
        case Curve::Type::kPolyline: ++record.counts.polylines; break;
        case Curve::Type::kArc:
          // A full-turn arc stays an arc in the counts although it also enters the list of holes,
          // so that list can be longer than counts.holes.
          ++record.counts.arcs;
          // A full turn is a circle as the writers draw it.
          if (dimension == nullptr && mxd::arc_sweep(c) >= mxd::two_pi && c.radius > 0)
            record.holes.push_back({2 * c.radius, c.centre[0], c.centre[1], false, name});
          break;
        case Curve::Type::kCircle:
          // Circles named as holes are listed even inside a dimension and whatever their radius;
          // other circles need to stand outside one and have a radius above zero.
          if (is_hole_name(item.attributes.name.view())) {
            ++record.counts.holes;
            record.holes.push_back({2 * c.radius, c.centre[0], c.centre[1], true, name});
          } else {
            ++record.counts.circles;
            if (dimension == nullptr && c.radius > 0)
              record.holes.push_back({2 * c.radius, c.centre[0], c.centre[1], false, name});
          }
          break;
      }
    }
  }

  // The first text among the direct members is taken as what the dimension shows. Without one the
  // text stays empty, the value is none and the kind is "length".
  void add_dimension(const Item& compound) {
    DimensionEntry d;
    d.name = mxd::utf8_from_cp1252(compound.attributes.name.view());
    for (const Item& member : compound.members())
      if (const mxd::Text* t = member.text()) {
        d.text = mxd::utf8_from_cp1252(t->string.str());
        break;
      }
    d.value = dimension_value(d.text, d.kind);
    record.dimensions.push_back(std::move(d));
  }
};

// `at` is tested first because substr throws when it starts past the end.
bool starts_with_at(std::string_view text, std::size_t at, std::string_view what) {
  return at <= text.size() && text.substr(at, what.size()) == what;
}
bool ends_with_at(std::string_view text, std::size_t end, std::string_view what) {
  return end >= what.size() && text.substr(end - what.size(), what.size()) == what;
}

}  // namespace

// Takes the first run of digits in the text and judges the kind by the signs next to it. "Ø10"
// starts its number at byte 2, finds the two bytes of Ø just before, and gives 10 and "diameter".
// `kind` is set even when there is no number.
std::optional<double> dimension_value(std::string_view text, std::string& kind) {
  kind = "length";
  std::size_t at = 0;
  while (at < text.size() && !(text[at] >= '0' && text[at] <= '9')) ++at;
  if (at == text.size()) return std::nullopt;
  std::size_t end = at;
  bool point = false;
  std::string number;
  while (end < text.size()) {
    const char c = text[end];
    if (c >= '0' && c <= '9') {
      number += c;
    } else if ((c == '.' || c == ',') && !point && end + 1 < text.size() && text[end + 1] >= '0' && text[end + 1] <= '9') {
      // A comma becomes a point for strtod. Only the first separator with a digit after it counts:
      // "12,5" gives 12.5, "12." gives 12 and "1.2.3" gives 1.2.
      number += '.';
      point = true;
    } else {
      break;
    }
    ++end;
  }
  // Spaces before the number are skipped, so "R 5" is a radius like "R5". A sign before the number
  // wins over a degree sign after it.
  std::size_t before = at;
  while (before > 0 && text[before - 1] == ' ') --before;
  if (ends_with_at(text, before, "\xC3\x98") || ends_with_at(text, before, "\xC3\xB8") ||
      ends_with_at(text, before, "\xE2\x8C\x80"))
    kind = "diameter";
  else if (ends_with_at(text, before, "R") || ends_with_at(text, before, "r"))
    kind = "radius";
  else if (starts_with_at(text, end, "\xC2\xB0"))
    kind = "angle";
  double value = std::strtod(number.c_str(), nullptr);
  // Only a length takes the minus sign: "-3" gives -3.
  if (before > 0 && text[before - 1] == '-' && kind == "length") value = -value;
  return value;
}

std::string geometry_fingerprint(const mxd::Model& model) {
  std::vector<std::string> hashes;
  item_hashes(model.items, hashes);
  if (hashes.empty()) return {};
  // Sorting makes the order of items irrelevant. Equal hashes are kept, so a line drawn twice
  // differs from the same line drawn once.
  std::sort(hashes.begin(), hashes.end());
  std::string all;
  all.reserve(hashes.size() * mxd::content_hash_digits);
  for (const std::string& h : hashes) all += h;
  return mxd::content_hash_of_bytes(all);
}

// Adds to the counts and lists already in the record, so it expects one whose item fields are
// still fresh; a second call would count everything twice.
void add_model(const mxd::Model& model, DrawingRecord& record) {
  Walk walk{record, {}, {}};
  walk.items(model.items, nullptr);
  for (const auto& [key, items] : walk.layers) {
    LayerEntry layer;
    if (key.present) layer.number = key.number;
    layer.name = mxd::utf8_from_cp1252(key.name.str());
    layer.items = items;
    record.layers.push_back(std::move(layer));
  }
  for (const auto& [name, texts] : walk.fonts) record.fonts.push_back({name, texts});
  // Takes what prepare_drawing writes to it and is then dropped.
  std::ostringstream quiet;
  const mxd::Drawing drawing = mxd::prepare_drawing(model, quiet);
  record.has_extent = !drawing.extent.empty;
  if (record.has_extent) {
    record.min_x = drawing.extent.min[0];
    record.min_y = drawing.extent.min[1];
    record.max_x = drawing.extent.max[0];
    record.max_y = drawing.extent.max[1];
  }
  record.geometry_hash = geometry_fingerprint(model);
}

// ---- the codec ----

std::string encode(const DrawingRecord& r) {
  using mxd::put_number;
  using mxd::put_real;
  using mxd::put_text;
  std::string out;
  put_number(out, r.size_bytes);
  put_number(out, static_cast<std::uint64_t>(r.mtime_ns));
  put_text(out, r.content_hash);
  put_number(out, r.read ? 1 : 0);
  put_text(out, r.broken_class);
  put_text(out, r.broken_what);
  put_text(out, r.reader_message);
  put_text(out, r.title);
  for (std::uint64_t n : {r.counts.items, r.counts.lines, r.counts.circles, r.counts.arcs, r.counts.polylines,
                          r.counts.texts, r.counts.dimensions, r.counts.holes, r.counts.failed})
    put_number(out, n);
  put_number(out, r.has_extent ? 1 : 0);
  for (double v : {r.min_x, r.min_y, r.max_x, r.max_y}) put_real(out, v);
  put_number(out, r.layers.size());
  for (const LayerEntry& l : r.layers) {
    put_number(out, l.number ? 1 : 0);
    // Widened to 64 signed bits first, so a negative layer number keeps its sign; decode_record
    // undoes the casts in reverse. The flag before it tells a missing number from a real 0.
    put_number(out, static_cast<std::uint64_t>(static_cast<std::int64_t>(l.number.value_or(0))));
    put_text(out, l.name);
    put_number(out, l.items);
  }
  put_number(out, r.fonts.size());
  for (const FontEntry& f : r.fonts) {
    put_text(out, f.name);
    put_number(out, f.texts);
  }
  put_number(out, r.texts.size());
  for (const TextEntry& t : r.texts) {
    put_text(out, t.text);
    put_number(out, t.in_dimension ? 1 : 0);
    for (double v : {t.x, t.y, t.height}) put_real(out, v);
  }
  put_number(out, r.holes.size());
  for (const HoleEntry& h : r.holes) {
    for (double v : {h.diameter, h.x, h.y}) put_real(out, v);
    put_number(out, h.hole_record ? 1 : 0);
    put_text(out, h.name);
  }
  put_number(out, r.dimensions.size());
  for (const DimensionEntry& d : r.dimensions) {
    put_text(out, d.text);
    put_number(out, d.value ? 1 : 0);
    put_real(out, d.value.value_or(0));
    put_text(out, d.kind);
    put_text(out, d.name);
  }
  put_text(out, r.geometry_hash);
  put_text(out, r.thumbnail_png);
  put_number(out, end_mark);
  return out;
}

// Reads the fields in the order encode wrote them, without testing each one; the verdict falls at
// the end, and until then the record may hold nonsense.
std::optional<DrawingRecord> decode_record(std::string_view bytes) {
  mxd::FieldReader in(bytes);
  DrawingRecord r;
  r.size_bytes = in.number();
  r.mtime_ns = static_cast<std::int64_t>(in.number());
  r.content_hash = in.text();
  r.read = in.number() != 0;
  r.broken_class = in.text();
  r.broken_what = in.text();
  r.reader_message = in.text();
  r.title = in.text();
  for (std::uint64_t* n : {&r.counts.items, &r.counts.lines, &r.counts.circles, &r.counts.arcs, &r.counts.polylines,
                           &r.counts.texts, &r.counts.dimensions, &r.counts.holes, &r.counts.failed})
    *n = in.number();
  r.has_extent = in.number() != 0;
  for (double* v : {&r.min_x, &r.min_y, &r.max_x, &r.max_y}) *v = in.real();
  for (std::uint64_t i = 0, n = in.count(32); i < n; ++i) {
    LayerEntry l;
    const bool numbered = in.number() != 0;
    const auto number = static_cast<int>(static_cast<std::int64_t>(in.number()));
    if (numbered) l.number = number;
    l.name = in.text();
    l.items = in.number();
    r.layers.push_back(std::move(l));
  }
  for (std::uint64_t i = 0, n = in.count(16); i < n; ++i) {
    FontEntry f;
    f.name = in.text();
    f.texts = in.number();
    r.fonts.push_back(std::move(f));
  }
  for (std::uint64_t i = 0, n = in.count(40); i < n; ++i) {
    TextEntry t;
    t.text = in.text();
    t.in_dimension = in.number() != 0;
    for (double* v : {&t.x, &t.y, &t.height}) *v = in.real();
    r.texts.push_back(std::move(t));
  }
  for (std::uint64_t i = 0, n = in.count(40); i < n; ++i) {
    HoleEntry h;
    for (double* v : {&h.diameter, &h.x, &h.y}) *v = in.real();
    h.hole_record = in.number() != 0;
    h.name = in.text();
    r.holes.push_back(std::move(h));
  }
  for (std::uint64_t i = 0, n = in.count(48); i < n; ++i) {
    DimensionEntry d;
    d.text = in.text();
    const bool has_value = in.number() != 0;
    const double value = in.real();
    if (has_value) d.value = value;
    d.kind = in.text();
    d.name = in.text();
    r.dimensions.push_back(std::move(d));
  }
  r.geometry_hash = in.text();
  r.thumbnail_png = in.text();
  // The mark must be the last field, every read must have succeeded and no byte may remain. A
  // record that is cut short, followed by more, or read out of step is refused whole.
  if (in.number() != end_mark || !in.ok() || !in.at_end()) return std::nullopt;
  return r;
}

}  // namespace mxdcat
