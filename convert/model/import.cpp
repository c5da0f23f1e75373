/*
 * Drives one library input through an import and turns what it yields into the plain model. The
 * read comes first, with recording channels set on the library; then process_all hands each
 * framework item to a sink, which converts it and either appends it to a list or shows it to a
 * visitor. Sinks and channels share one message list: a sink remembers how far it has linked, so
 * the messages added since its last item belong to the present one. The functions on failure
 * reasons turn the linked error texts into counts and words.
 */
#include "convert/model/import.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

#include "host/ann.h"
#include "host/plm.h"
#include "support/ut_huge_pages.h"
#include "convert/text/encoding.h"

namespace mxd {
namespace {

Point3 point_of(const giPoint3& p) { return {p.x(), p.y(), p.z()}; }
Point3 point_of(const giUnitVec3& v) { return {v.x(), v.y(), v.z()}; }

// A curve of a kind the model has no type for is left out, as if it had none.
void set_curve_of(Item& out, const plmCurve3* curve) {
  // The casts below rest on type() alone, with no check at run time, so each case must name the
  // class that goes with its tag.
  switch (curve->type()) {
    case plmCurve3::plmLINE: {
      auto* line = static_cast<const plmLine3*>(curve);
      out.set_curve(Curve::line(point_of(line->start()), point_of(line->end())));
      break;
    }
    case plmCurve3::plmCIRCLE: {
      auto* circle = static_cast<const plmCircle3*>(curve);
      out.set_curve(Curve::circle(point_of(circle->workplane().origin()), circle->radius()));
      break;
    }
    case plmCurve3::plmARC: {
      auto* arc = static_cast<const plmArc3*>(curve);
      out.set_curve(
          Curve::arc(point_of(arc->workplane().origin()), arc->radius(), arc->start_angle(), arc->end_angle()));
      break;
    }
    case plmCurve3::plmPOLYLINE: {
      auto* polyline = static_cast<const plmPolyline3*>(curve);
      Points points(polyline->points().size());
      for (std::size_t i = 0; i < points.size(); ++i) points[i] = point_of(polyline->points()[i]);
      out.set_curve(Curve::polyline(std::move(points)));
      break;
    }
    default:
      break;
  }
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
  // The sets drop duplicates and give a sorted order, so the registration's lists do not depend on
  // the order in which the library adds its entries.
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

const SharedText& ItemConverter::shared(const utString& text) {
  std::string_view bytes = text.view();
  // Texts too long to live inside a utString share the framework's block:
  // its address names the text for as long as the cache holds a copy.
  if (text.shares_block()) {
    // A new entry is made empty and filled at once; a known address costs one look-up and compares
    // no characters.
    auto [at, added] = long_texts_.try_emplace(text.data());
    if (added) at->second = {text, SharedText(bytes)};
    return at->second.second;
  }
  auto found = short_texts_.find(bytes);
  if (found != short_texts_.end()) return found->second;
  SharedText copy(bytes);
  // The key is a view of the characters `copy` holds and the value is another handle made from it,
  // so this counts on copies of SharedText sharing their storage. If each copy had its own
  // characters, the key would dangle once `copy` is gone.
  return short_texts_.emplace(std::string_view(copy.str()), copy).first->second;
}

const SharedFont& ItemConverter::shared(const trnabsCurveFont& font) {
  auto same = [&font](const CurveFont& known) {
    if (known.segments.size() != static_cast<std::size_t>(font.num_segments()) || known.name != font.name().view())
      return false;
    for (int i = 0; i < font.num_segments(); ++i)
      if (!(known.segments[static_cast<std::size_t>(i)] == font.segment_length(i))) return false;
    return true;
  };
  for (const auto& known : curve_fonts_)
    if (same(*known)) return known;
  CurveFont copy{SharedText(font.name().view()), {}};
  for (int i = 0; i < font.num_segments(); ++i) copy.segments.push_back(font.segment_length(i));
  curve_fonts_.push_back(SharedFont(std::move(copy)));
  // Good until the next new font, as push_back may move the elements; fill and fill_attributes
  // copy the handle at once.
  return curve_fonts_.back();
}

ItemConverter::LayerName& ItemConverter::layer_name(int number) {
  // Numbers 0 to 255 index the array; 256 or -1, say, goes to the map, where the first look-up
  // makes an empty entry.
  if (number >= 0 && static_cast<std::size_t>(number) < file_layer_names_.size())
    return file_layer_names_[static_cast<std::size_t>(number)];
  return other_layer_names_[number];
}

// Every field is written, present or not, so that an item filled before
// comes out as a fresh one would; a shared text or font that stays the same
// is not touched.
void ItemConverter::fill_attributes(Attributes& a, const trnabsAttributeSet& set) {
  static const SharedText no_text;
  static const SharedFont no_font;
  a.present = 0;
  if (const trnabsName* name = set.name()) {
    a.present |= Attributes::kName;
    a.name = name->text().view();
  } else {
    a.name = std::string_view();
  }
  if (const trnabsLayer* layer = set.layer()) {
    a.present |= Attributes::kLayer;
    a.layer_number = layer->number();
    LayerName& cached = layer_name(layer->number());
    // The shared text is looked up again only when the number turns up with another name than last
    // time. An invalid cached name is replaced without being compared.
    if (cached.name.invalid() || cached.name != layer->name()) cached = {layer->name(), shared(layer->name())};
    a.layer_name = cached.text;
  } else {
    a.layer_number = 0;
    a.layer_name = no_text;
  }
  const utBool* visible = set.visible();
  if (visible != nullptr) a.present |= Attributes::kVisible;
  a.visible = visible != nullptr && *visible != 0;
  const trnabsColour* colour = set.colour();
  if (colour != nullptr) a.present |= Attributes::kColour;
  // A default colour sets the presence bit but leaves no number, so a reader has to look at both
  // to tell it from an absent one.
  if (colour != nullptr && !colour->is_default())
    a.colour = colour->number();
  else
    a.colour.reset();
  const trnabsCurveFont* font = set.curve_font();
  if (font != nullptr) a.present |= Attributes::kCurveFont;
  a.curve_font = font != nullptr && !font->is_default() ? shared(*font) : no_font;
  const double* width = set.line_width();
  if (width != nullptr) a.present |= Attributes::kLineWidth;
  a.line_width = width != nullptr ? *width : 0.0;
}

// Geometry is cleared first, so a failed curve or text ends with its kind, status and attributes,
// and with nothing left from an earlier use of `out`.
void ItemConverter::fill(Item& out, const trnabsItem& item) {
  out.clear_geometry();
  out.compound_class = ClassName();
  out.status = item.status.failed() ? 1 : 0;
  fill_attributes(out.attributes, item.attributes);
  switch (item.kind) {
    case trnabsItem::kCurve:
      out.kind = Item::Kind::kCurve;
      if (!item.status.failed() && item.curve) set_curve_of(out, item.curve.get());
      break;
    case trnabsItem::kText:
      out.kind = Item::Kind::kText;
      if (!item.status.failed() && item.annotation) {
        // An annotation of another class leaves the item a text by kind, without text data.
        if (auto* text = dynamic_cast<const annTextItem*>(item.annotation.get())) {
          Text t;
          t.string = shared(text->text());
          t.font = shared(text->font());
          t.height = text->height();
          t.width = text->width();
          t.origin = point_of(text->frame().origin());
          t.x_axis = point_of(text->frame().x_axis());
          t.y_axis = point_of(text->frame().y_axis());
          out.set_text(std::move(t));
        }
      }
      break;
    case trnabsItem::kCompound: {
      Item* const members = out.set_members(item.members.size());
      if (item.compound_class != nullptr) out.compound_class = item.compound_class->name();
      // Members are filled in place and recursively whatever the compound's own status is, so a
      // failed group still shows its members.
      for (std::size_t i = 0; i < item.members.size(); ++i) fill(members[i], item.members[i]);
      break;
    }
  }
}

Item ItemConverter::item_from(const trnabsItem& item) {
  Item out;
  fill(out, item);
  return out;
}

Item item_from(const trnabsItem& item) { return ItemConverter().item_from(item); }

void ModelChannel::put(const char*, std::string_view text) {
  messages_.push_back({channel_name(), std::string(text), {}});
  if (listener_ != nullptr) listener_->heard(messages_.back());
}

// In "Arc (wx7): ..." the match is at 4, begin is 5, and end runs from 7 to 8, where the bracket
// closes, which gives "wx7". The result is a view into `text` and must not outlive it.
std::string_view record_named_in(std::string_view text) {
  for (std::size_t at = text.find("(wx"); at != std::string_view::npos; at = text.find("(wx", at + 1)) {
    const std::size_t begin = at + 1;
    std::size_t end = begin + 2;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_' ||
                                 text[end] == '-'))
      ++end;
    // At least one character must follow "wx" and the bracket must close right after the name;
    // "(wx)" and "(wx 3)" are passed over and the search goes on.
    if (end > begin + 2 && end < text.size() && text[end] == ')') return text.substr(begin, end - begin);
  }
  return {};
}

namespace {

// The plug-in's errors about an item, by how they begin, and what they
// say of it.
struct ReasonRow {
  std::string_view starts_with;
  FailureReason reason;
};
constexpr ReasonRow reason_rows[] = {
    {"Unsupported figure type (", {"unsupported figure", "unsupported figures"}},
    {"Unrecognised figure type (", {"unrecognised figure", "unrecognised figures"}},
    {"Arc (wx", {"arc without a positive radius", "arcs without a positive radius"}},
    {"No characters in text (", {"text without characters", "texts without characters"}},
    {"Invalid font specified (", {"text with an invalid font", "texts with an invalid font"}},
};
constexpr FailureReason other_failure{"other failure", "other failures"};
constexpr FailureReason no_message{"failure without a message", "failures without a message"};

}  // namespace

const FailureReason& failure_reason_of(std::string_view message_text) {
  for (const ReasonRow& row : reason_rows)
    if (message_text.substr(0, row.starts_with.size()) == row.starts_with) return row.reason;
  return other_failure;
}

const FailureReason& failure_without_message() { return no_message; }

const FailureReason& failure_reason_named(std::string_view one) {
  for (const ReasonRow& row : reason_rows)
    if (one == row.reason.one) return row.reason;
  return one == other_failure.one ? other_failure : no_message;
}

std::unordered_map<std::string_view, const FailureReason*> failure_reasons(const std::vector<Message>& messages) {
  // The keys are views of each message's `item`, so the map is good only while `messages` stays
  // unchanged.
  std::unordered_map<std::string_view, const FailureReason*> by_item;
  for (const Message& m : messages)
    if (m.channel == "error" && !m.item.empty()) by_item.try_emplace(m.item, &failure_reason_of(m.text));
  return by_item;
}

void count_failure(FailureCounts& counts, const FailureReason& reason) {
  // Reasons are told apart by address, not by their words. That works because the functions above
  // return references to constants that exist once; a copied FailureReason would be counted as a
  // new one.
  auto at = std::find_if(counts.begin(), counts.end(), [&reason](const auto& c) { return c.first == &reason; });
  if (at == counts.end()) at = counts.insert(counts.end(), {&reason, 0});
  ++at->second;
}

std::string failure_counts_text(const FailureCounts& counts) {
  FailureCounts most_first = counts;
  // The sort is stable, so equal counts keep the order in which they came: 2 of A, 5 of B and 2 of
  // C come out as B, A, C.
  std::stable_sort(most_first.begin(), most_first.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string text;
  for (const auto& [reason, n] : most_first)
    text += (text.empty() ? "" : ", ") + std::to_string(n) + ' ' + (n == 1 ? reason->one : reason->many);
  return text;
}

std::string error_messages(const std::vector<Message>& messages) {
  std::string joined;
  for (const Message& m : messages) {
    if (m.channel != "error") continue;
    std::string_view text = m.text;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    // A message of nothing but line ends adds no separator either: "a\n", "\n" and "b" give "a;
    // b".
    if (text.empty()) continue;
    if (!joined.empty()) joined += "; ";
    joined += text;
  }
  return joined;
}

namespace {

std::string_view name_of(const Item& item) {
  return item.attributes.has(Attributes::kName) ? item.attributes.name.view() : std::string_view();
}

// The member, at any depth, whose name is the record's or ends with it, as
// a mangled member name does (wx12wx17 for record wx17 in group wx12).
const Item* member_named(ItemRange members, std::string_view record) {
  // Depth first, a member before its own members, and the first match wins. The record must not be
  // empty, since every name ends with an empty text. Its leading "wx" keeps wx7 from matching
  // wx17, whose last three characters are "x17".
  for (const Item& member : members) {
    const std::string_view name = name_of(member);
    if (name.size() >= record.size() && name.substr(name.size() - record.size()) == record) return &member;
    if (const Item* inside = member_named(member.members(), record)) return inside;
  }
  return nullptr;
}

// Before any translator is driven: the record a message names, if any.
void link_messages_to_records(std::vector<Message>& messages, std::size_t from) {
  // A message that names no record gets an empty item, and failure_reasons passes over errors left
  // that way.
  for (std::size_t i = from; i < messages.size(); ++i) messages[i].item = record_named_in(messages[i].text);
}

}  // namespace

namespace {

// The failed members of a compound, at any depth, in the order they were driven.
void failed_members(ItemRange members, std::vector<const Item*>& failed) {
  for (const Item& member : members) {
    if (member.status != 0) failed.push_back(&member);
    failed_members(member.members(), failed);
  }
}

}  // namespace

void link_messages_to(const Item& item, std::vector<Message>& messages, std::size_t from) {
  // A member that fails says so once, as it is driven: an error that names
  // no record belongs to the next failed member.
  std::vector<const Item*> failed;
  failed_members(item.members(), failed);
  for (std::size_t i = from; i < messages.size(); ++i) {
    Message& m = messages[i];
    const std::string_view record = record_named_in(m.text);
    const Item* from_item = nullptr;
    // from_item stays null for a record that no member bears, and for a message without a record
    // that is no error or finds no failed member left; such a message goes to `item` itself.
    if (!record.empty())
      from_item = member_named(item.members(), record);
    else if (m.channel == "error" && !failed.empty())
      from_item = failed.front();
    // A member that has had its message leaves the list: with A and B failed, two errors without a
    // record go to A and then B, and a third to `item`. A null from_item is never in the list.
    const auto said = std::find(failed.begin(), failed.end(), from_item);
    if (said != failed.end()) failed.erase(said);
    const std::string_view name = name_of(from_item != nullptr ? *from_item : item);
    // Where the item has no name, the record's own text still serves as the link.
    m.item = name.empty() ? std::string(record) : utf8_from_cp1252(name);
  }
}

void ModelSink::add_item(trnabsItem&& item) {
  Item& added = items_.emplace_back();
  converter_.fill(added, item);
  // Linking needs the filled item, as it looks at the members' names and status. linked_ then
  // moves to the end of the list, so no message is linked again for a later item.
  if (messages_ != nullptr && linked_ < messages_->size()) {
    link_messages_to(added, *messages_, linked_);
    linked_ = messages_->size();
  }
}

void collect_items(trnabsLibInputEx& lib, std::vector<Item>& items, std::vector<Message>* messages) {
  trnabsInterface session;
  // Built after the read, so linked_ starts behind the read's messages and leaves their record
  // links alone.
  ModelSink sink(items, messages);
  // The translators are all there already, so their number is no promise
  // read from a file; reserving spares the copies of a growing list.
  const std::size_t num_before = items.size();
  ut_reserve_on_huge_pages(items, num_before + static_cast<std::size_t>(std::max(lib.num_objects(), 0)));
  // data() is asked for after the reserve, which may move the list. With 10 items held and a
  // capacity of 110, the range covers the 100 unused slots.
  ut_fault_in_parallel(items.data() + num_before, (items.capacity() - num_before) * sizeof(Item));
  lib.process_all(session, sink);
}

namespace {

// Converts each item into one reused Item and hands it on.
class VisitingSink : public trnabsLibSink {
 public:
  VisitingSink(ItemVisitor& visitor, std::vector<Message>* messages)
      : visitor_(visitor), messages_(messages), linked_(messages != nullptr ? messages->size() : 0) {}
  void add_item(trnabsItem&& item) override {
    // The next item overwrites item_, so a visitor has to copy what it wants to keep. Linking
    // comes before the visitor's turn, so the model's messages about this item are already linked
    // when it looks.
    converter_.fill(item_, item);
    if (messages_ != nullptr && linked_ < messages_->size()) {
      link_messages_to(item_, *messages_, linked_);
      linked_ = messages_->size();
    }
    visitor_.item(item_);
  }

 private:
  ItemVisitor& visitor_;
  std::vector<Message>* messages_;
  std::size_t linked_;
  ItemConverter converter_;
  Item item_;
};

// The read, with the model's channels set on `lib` for as long as it and
// `drive` take; `drive` runs only when the read succeeded.
template <class Drive>
bool read_then(trnabsLibInputEx& lib, const InputFile& input, Model& model, MessageListener* listener, Drive drive) {
  model.input = input.name;
  model.registration = registration_of(lib);
  const std::size_t first = model.messages.size();
  // The error channel is held back while the file is read: a read that
  // fails gives its errors in the one line that says so (error_messages).
  ModelChannel output("output", model.messages, listener);
  ModelChannel error("error", model.messages, nullptr);
  // Declared after the two channels and so destroyed before them: the library loses its pointers
  // while the channels still exist, also when an exception passes through.
  ChannelsSet channels(lib, output, error);

  trnabsContext context;
  trnabsIfStream stream{utString(input.opened)};
  model.read = lib.read_input(context, stream) != 0;
  link_messages_to_records(model.messages, first);
  if (model.read && listener != nullptr) {
    // The errors held back are heard here, after the read's output messages and with their records
    // already linked; from then on errors are passed on as they come.
    for (std::size_t i = first; i < model.messages.size(); ++i)
      if (model.messages[i].channel == "error") listener->heard(model.messages[i]);
    error.set_listener(listener);
  }
  // Runs after a failed read too, so each `drive` tests model.read itself; the streamed one still
  // has to call begin and end.
  drive();
  return model.read;
}

}  // namespace

void visit_items(trnabsLibInputEx& lib, ItemVisitor& visitor, std::vector<Message>* messages) {
  trnabsInterface session;
  VisitingSink sink(visitor, messages);
  lib.process_all(session, sink);
}

bool import_file(trnabsLibInputEx& lib, const InputFile& input, Model& model, MessageListener* listener) {
  return read_then(lib, input, model, listener, [&] {
    if (model.read) collect_items(lib, model.items, &model.messages);
  });
}

bool import_file(trnabsLibInputEx& lib, const InputFile& input, Model& model, ItemVisitor& visitor,
                 MessageListener* listener) {
  return read_then(lib, input, model, listener, [&] {
    visitor.begin(model);
    if (model.read) visit_items(lib, visitor, &model.messages);
    visitor.end(model);
  });
}

std::size_t num_failed_items(ItemRange items) {
  std::size_t n = 0;
  // A failed group counts besides its members: one with two failed members gives 3.
  for (const Item& item : items) n += (item.status != 0 ? 1 : 0) + num_failed_items(item.members());
  return n;
}

}  // namespace mxd
