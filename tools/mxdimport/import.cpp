/*
 * Copies what the plug-in library reads into the program's own Model. import_file is the way in:
 * it records the registration, attaches the message channels, has the library read the file, and
 * lets collect_items walk the translators only if that worked. Each translator sends its items to
 * a ModelSink, where item_from converts them, members included. The channels append to the same
 * Model, so messages gathered during a failed read are kept.
 */
#include "import.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "host/ann.h"
#include "host/plm.h"

namespace mxd {
namespace {

Point3 point_of(const giPoint3& p) { return {p.x(), p.y(), p.z()}; }
Point3 point_of(const giUnitVec3& v) { return {v.x(), v.y(), v.z()}; }

// A null pointer from the set means the attribute was not given. The bits in `present` record
// which ones were, since a value left at its start would not tell.
Attributes attributes_of(const trnabsAttributeSet& set) {
  Attributes a;
  if (const trnabsName* name = set.name()) {
    a.present |= Attributes::kName;
    a.name = std::string(name->text().view());
  }
  if (const trnabsLayer* layer = set.layer()) {
    a.present |= Attributes::kLayer;
    a.layer_number = layer->number();
    a.layer_name = std::string(layer->name().view());
  }
  if (const utBool* visible = set.visible()) {
    a.present |= Attributes::kVisible;
    a.visible = *visible != 0;
  }
  if (const trnabsColour* colour = set.colour()) {
    a.present |= Attributes::kColour;
    // A default colour sets the bit but stores no number, which keeps "default" apart from "not
    // given"; the curve font below works the same way.
    if (!colour->is_default()) a.colour = colour->number();
  }
  if (const trnabsCurveFont* font = set.curve_font()) {
    a.present |= Attributes::kCurveFont;
    if (!font->is_default()) {
      CurveFont f;
      f.name = std::string(font->name().view());
      for (int i = 0; i < font->num_segments(); ++i) f.segments.push_back(font->segment_length(i));
      a.curve_font = std::move(f);
    }
  }
  if (const double* width = set.line_width()) {
    a.present |= Attributes::kLineWidth;
    a.line_width = *width;
  }
  return a;
}

// A curve of a kind the model has no type for is left out, as if it had none.
std::optional<Curve> curve_of(const plmCurve3* curve) {
  // A null curve fails every cast and so ends in nullopt as well.
  Curve c;
  if (auto* line = dynamic_cast<const plmLine3*>(curve)) {
    c.type = Curve::Type::kLine;
    c.start = point_of(line->start());
    c.end = point_of(line->end());
  } else if (auto* circle = dynamic_cast<const plmCircle3*>(curve)) {
    c.type = Curve::Type::kCircle;
    // Only the origin of the workplane is kept, here and for arcs, not its axes.
    c.centre = point_of(circle->workplane().origin());
    c.radius = circle->radius();
  } else if (auto* arc = dynamic_cast<const plmArc3*>(curve)) {
    c.type = Curve::Type::kArc;
    c.centre = point_of(arc->workplane().origin());
    c.radius = arc->radius();
    c.start_angle = arc->start_angle();
    c.end_angle = arc->end_angle();
  } else if (auto* polyline = dynamic_cast<const plmPolyline3*>(curve)) {
    c.type = Curve::Type::kPolyline;
    c.points.reserve(polyline->points().size());
    for (const giPoint3& p : polyline->points()) c.points.push_back(point_of(p));
  } else {
    return std::nullopt;
  }
  return c;
}

std::optional<Text> text_of(const annGeometryItem* annotation) {
  auto* item = dynamic_cast<const annTextItem*>(annotation);
  // Covers both a null annotation and one that is not a text, as the cast gives null for either.
  if (item == nullptr) return std::nullopt;
  Text t;
  t.string = std::string(item->text().view());
  t.font = std::string(item->font().view());
  t.height = item->height();
  t.width = item->width();
  t.origin = point_of(item->frame().origin());
  t.x_axis = point_of(item->frame().x_axis());
  t.y_axis = point_of(item->frame().y_axis());
  return t;
}

// Takes the channels off the library input however the import ends, so that
// it never points at channels that are gone.
class ChannelsSet {
 public:
  ChannelsSet(trnabsLibInputEx& lib, trnabsOutput& output, trnabsOutput& error) : lib_(lib) {
    lib_.set_output(&output);
    lib_.set_error(&error);
  }
  ~ChannelsSet() {
    lib_.set_output(nullptr);
    lib_.set_error(nullptr);
  }
  // A copy would take the channels off when it was destroyed, while the first object still needed
  // them.
  ChannelsSet(const ChannelsSet&) = delete;
  ChannelsSet& operator=(const ChannelsSet&) = delete;

 private:
  trnabsLibInputEx& lib_;
};

}  // namespace

Registration registration_of(const trnabsLibBase& lib) {
  Registration r;
  r.library_name = lib.library_name();
  r.option = lib.option();
  r.database_number = lib.database_number();
  // The sets hand their contents over sorted and without duplicates, so the lists in the
  // Registration have a stable order.
  std::set<int> file_types;
  lib.add_file_types(file_types);
  r.file_types.assign(file_types.begin(), file_types.end());
  std::set<utString> extensions;
  lib.add_extensions(extensions);
  for (const utString& e : extensions) r.extensions.emplace_back(e.view());
  r.file_filter = lib.file_filter();
  r.format_name = lib.format_name();
  if (trnabsTranslatorCategorycoPrf category = lib.translator_category())
    r.translator_category = std::string(category->name().view());
  return r;
}

Item item_from(const trnabsItem& item) {
  Item out;
  out.status = item.status.failed() ? 1 : 0;
  out.attributes = attributes_of(item.attributes);
  switch (item.kind) {
    case trnabsItem::kCurve:
      out.kind = Item::Kind::kCurve;
      // A failed item keeps its kind and attributes but gets no geometry.
      if (!item.status.failed() && item.curve) out.curve = curve_of(item.curve.get());
      break;
    case trnabsItem::kText:
      out.kind = Item::Kind::kText;
      if (!item.status.failed() && item.annotation) out.text = text_of(item.annotation.get());
      break;
    case trnabsItem::kCompound:
      out.kind = Item::Kind::kCompound;
      if (item.compound_class != nullptr) out.compound_class = item.compound_class->name();
      out.members.reserve(item.members.size());
      // Unlike geometry, members are taken even when the compound itself failed, so that
      // num_failed_items can count them one by one.
      for (const trnabsItem& member : item.members) out.members.push_back(item_from(member));
      break;
  }
  return out;
}

void ModelChannel::put(const char*, std::string_view text) {
  messages_.push_back({channel_name(), std::string(text)});
  // The length is passed along because a string_view need not end in a null character.
  if (echo_) std::fwrite(text.data(), 1, text.size(), stderr);
}

void ModelSink::add_item(trnabsItem&& item) {
  items_.push_back(item_from(item));
  item = trnabsItem();  // the framework's curves and texts go now, not when the caller drops it
}

void collect_items(trnabsLibInputEx& lib, std::vector<Item>& items) {
  trnabsInterface session;
  ModelSink sink(items);
  // The translators are all there already, so their number is no promise
  // read from a file; reserving spares the copies of a growing list.
  items.reserve(items.size() + static_cast<std::size_t>(std::max(lib.num_objects(), 0)));
  // The library input is its own cursor: rewind puts it on the first translator and ++lib moves it
  // on, while `i` merely counts the steps.
  lib.rewind();
  for (int i = 0, n = lib.num_objects(); i < n; ++i, ++lib) {
    // A new set on each turn keeps one translator's attributes from carrying over to the next.
    trnabsAttributeSet set;
    lib.attributes(set);
    lib.send_to(set, session, sink);
  }
}

bool import_file(trnabsLibInputEx& lib, const std::string& path, Model& model, bool echo_to_stderr) {
  model.input = path;
  // Filled in before the read, so it is there even when the file cannot be read.
  model.registration = registration_of(lib);
  ModelChannel output("output", model.messages, echo_to_stderr);
  ModelChannel error("error", model.messages, echo_to_stderr);
  // Must be declared after both channels: locals are destroyed in reverse order, so the library
  // lets go of them before they end. They stay attached while the items are collected.
  ChannelsSet channels(lib, output, error);

  trnabsContext context;
  trnabsIfStream stream{utString(path)};
  model.read = lib.read_input(context, stream) != 0;
  if (model.read) collect_items(lib, model.items);
  return model.read;
}

std::size_t num_failed_items(const std::vector<Item>& items) {
  std::size_t n = 0;
  // A failed compound counts along with its members: one with two failed members adds 3.
  for (const Item& item : items) n += (item.status != 0 ? 1 : 0) + num_failed_items(item.members);
  return n;
}

}  // namespace mxd
