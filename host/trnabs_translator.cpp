/*
 * Turns translators into model items. process records the attributes and calls the virtual
 * create_item, which the curve, annotation and compound bases implement by calling narrower hooks;
 * a compound does so by processing its members in turn, nested compounds included. Two pieces of
 * state are process-wide: the list of active name manglers and the table that holds the transform
 * and channels of the few translators given any.
 */
#include "host/trnabs_translator.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

trnabsNameManglerList trnabsNameMangler::s_manglers;

// Takes out the first match and ignores a mangler that is not listed. The list does not own its
// entries, so nothing is deleted here.
void trnabsNameManglerList::remove(trnabsNameMangler* mangler) {
  auto at = std::find(entries_.begin(), entries_.end(), mangler);
  if (at != entries_.end()) entries_.erase(at);
}

void trnabsItem::clear() {
  kind = kCurve;
  status = trnabsTranslationStatus();
  attributes.clear();
  curve = plmCurvePtr3();
  annotation = annGeometryItemannPtr();
  compound_class = nullptr;
  // vector::clear keeps the capacity, which is the room a reused item saves.
  members.clear();
}

trnabsTranslationStatus trnabsTranslator::process(const trnabsAttributeSet& set, trnabsItem& item) {
  // The set may be the item's own, already in place; any other is copied in before create_item
  // sees the item.
  if (&item.attributes != &set) item.attributes = set;
  item.status = create_item(set, transform(), item);
  return item.status;
}

// The side-table entry of one translator; its address is the key.
struct trnabsTranslator::Extras {
  std::unique_ptr<giXform3> transform;  // null: the identity
  trnabsOutput* output = nullptr;
  trnabsOutput* error = nullptr;
};

namespace {

// The extras of the translators that have any, by translator. Unlocked like
// the list of manglers: one import runs at a time.
template <class Extras>
std::unordered_map<const trnabsTranslator*, Extras>& extras_table() {
  static auto* table = new std::unordered_map<const trnabsTranslator*, Extras>;  // outlives static translators
  return *table;
}

}  // namespace

// The entry must go with the translator. A later one at the same address would otherwise inherit
// it, since try_emplace in own_extras keeps an entry it finds.
trnabsTranslator::~trnabsTranslator() {
  if (has_extras_) extras_table<Extras>().erase(this);
}

// The flag spares the usual translator a table lookup. When it is set the entry exists, so at()
// does not throw.
trnabsTranslator::Extras* trnabsTranslator::extras() const {
  if (!has_extras_) return nullptr;
  return &extras_table<Extras>().at(this);
}

trnabsTranslator::Extras& trnabsTranslator::own_extras() {
  if (!has_extras_) {
    // The entry is made before the flag is set: if this throws, the flag still tells the truth.
    // References into an unordered_map survive a rehash, so the one returned holds until the entry
    // is erased.
    extras_table<Extras>().try_emplace(this);
    has_extras_ = true;
  }
  return *extras();
}

// The constructor does not keep its argument; every translator shares this one object.
const trnabsContext& trnabsTranslator::context() const {
  static const trnabsContext context;
  return context;
}

void trnabsTranslator::attributes(trnabsAttributeSet&) const {}
void trnabsTranslator::set_transform(const giXform3& transform) {
  // An identity creates no entry; it only drops a transform set earlier and leaves the channels
  // alone.
  if (transform.is_identity()) {
    if (Extras* e = extras()) e->transform.reset();
  } else {
    own_extras().transform = std::make_unique<giXform3>(transform);
  }
}

const giXform3& trnabsTranslator::transform() const {
  static const giXform3 identity(giXformIdentity);
  const Extras* e = extras();
  return e != nullptr && e->transform ? *e->transform : identity;
}
trnabsOutput* trnabsTranslator::output() const {
  const Extras* e = extras();
  return e != nullptr ? e->output : nullptr;
}
trnabsOutput* trnabsTranslator::error() const {
  const Extras* e = extras();
  return e != nullptr ? e->error : nullptr;
}
int trnabsTranslator::non_spts_supported() const { return 0; }
int trnabsTranslator::num_translators() const { return 0; }
trnabsTranslatorcoPrf trnabsTranslator::current_translator() const { return trnabsTranslatorcoPrf(); }
void trnabsTranslator::set_output(trnabsOutput* channel) {
  // Null on a translator without extras is already what output() reports, so no entry is made for
  // it.
  if (channel != nullptr || has_extras_) own_extras().output = channel;
}
void trnabsTranslator::set_error(trnabsOutput* channel) {
  if (channel != nullptr || has_extras_) own_extras().error = channel;
}

trnabsTranslationStatus trnabsCurveTranslator::create_item(const trnabsAttributeSet&, const giXform3&,
                                                           trnabsItem& item) {
  item.kind = trnabsItem::kCurve;
  plmCurvePtr3 curve;
  trnabsTranslationStatus status = create_curve(curve);
  // The hook fills a local first, so a failed curve never reaches the item; its kind is set all
  // the same.
  if (!status.failed()) item.curve = std::move(curve);
  return status;
}

trnabsTranslationStatus trnabsAnnotationTranslator::create_item(const trnabsAttributeSet& set,
                                                                const giXform3& transform, trnabsItem& item) {
  // As for curves, the kind is set even on failure, but here the hook also gets the attributes and
  // the transform.
  item.kind = trnabsItem::kText;
  annGeometryItemannPtr annotation;
  trnabsTranslationStatus status = create_annotation(set, transform, annotation);
  if (!status.failed()) item.annotation = std::move(annotation);
  return status;
}

int trnabsTextTranslator::non_spts_supported() const { return 1; }

// The default adds a neutral width factor to font_details. create_annotation calls font_details
// itself, so overriding this one does not change the item built there.
void trnabsTextTranslator::font_details_ex(double& height, utString& font_name, double& width_factor) const {
  font_details(height, font_name);
  width_factor = 1.0;
}

// Position comes from text_lcs alone; the transform passed in is not applied here. The new item
// goes straight into the handle, and the result is success whatever the hooks supply.
trnabsTranslationStatus trnabsTextTranslator::create_annotation(const trnabsAttributeSet&, const giXform3&,
                                                                annGeometryItemannPtr& item) {
  utString text = text_string();
  double height = 0.0;
  utString font;
  font_details(height, font);
  double width = text_width();
  giWorkplane3 frame;
  text_lcs(frame);
  item = annGeometryItemannPtr(new annTextItem(text, font, height, width, frame));
  return trnabsTranslationStatus(trnabsSUCCESS);
}

// The class object is only pointed to, never deleted, so it has to outlive the translator.
trnabsCompoundTranslator::trnabsCompoundTranslator(const stoClass* compound_class, const giXform3& transform,
                                                   const trnabsContext& context)
    : trnabsTranslator(context), compound_class_(compound_class) {
  trnabsTranslator::set_transform(transform);
}

int trnabsCompoundTranslator::non_spts_supported() const { return 1; }
int trnabsCompoundTranslator::num_translators() const { return static_cast<int>(members_.size()); }
// The member added last, or an empty handle when there is none.
trnabsTranslatorcoPrf trnabsCompoundTranslator::current_translator() const {
  return members_.empty() ? trnabsTranslatorcoPrf() : members_.back();
}
// Reaches the members present at the time of the call, and through nested compounds theirs; one
// added later is not told.
void trnabsCompoundTranslator::set_output(trnabsOutput* channel) {
  trnabsTranslator::set_output(channel);
  for (const auto& member : members_) member->set_output(channel);
}
void trnabsCompoundTranslator::set_error(trnabsOutput* channel) {
  trnabsTranslator::set_error(channel);
  for (const auto& member : members_) member->set_error(channel);
}

void trnabsCompoundTranslator::add_translator(const trnabsTranslatorcoPrf& member) {
  add_translator(trnabsTranslatorcoPrf(member));
}

void trnabsCompoundTranslator::add_translator(trnabsTranslatorcoPrf&& member) {
  // Room for the members of a typical dimension at once, not in three steps.
  if (members_.empty()) members_.reserve(8);
  members_.push_back(std::move(member));
}

namespace {

// Keeps a mangler on the active list for exactly as long as its members are
// processed, also when a member throws.
class ActiveMangler {
 public:
  // Takes ownership. A null mangler is allowed and puts nothing on the list.
  explicit ActiveMangler(trnabsNameMangler* mangler) : mangler_(mangler) {
    if (mangler_) trnabsNameMangler::s_manglers.append(mangler_.get());
  }
  ~ActiveMangler() {
    // Runs before mangler_ deletes the object, so the list never holds a dangling pointer.
    if (mangler_) trnabsNameMangler::s_manglers.remove(mangler_.get());
  }
  ActiveMangler(const ActiveMangler&) = delete;
  ActiveMangler& operator=(const ActiveMangler&) = delete;
  trnabsNameMangler* get() const { return mangler_.get(); }

 private:
  std::unique_ptr<trnabsNameMangler> mangler_;
};

}  // namespace

// For each member the order is its own attributes, inherited ones, name mangling, then processing,
// so an inherited name is mangled too and the item is built with the final name. A member that is
// itself a compound appends its mangler after this one and removes it before returning.
trnabsTranslationStatus trnabsCompoundTranslator::create_item(const trnabsAttributeSet&, const giXform3&,
                                                              trnabsItem& item) {
  item.kind = trnabsItem::kCompound;
  make_compound_object(item);
  ActiveMangler mangler(create_name_mangler(utPtrReleaseGive));
  // make_compound_object may already have added members: with 2 there and 5 to come, room for 7 is
  // reserved.
  item.members.reserve(item.members.size() + members_.size());
  for (const auto& member : members_) {
    // The member's attributes are collected into its own item's fresh set,
    // which it is then processed with: nothing is copied.
    trnabsItem processed;
    trnabsAttributeSet& set = processed.attributes;
    member->attributes(set);
    add_inherited_attributes(set);
    // The test matters because check_out would create an empty name for a member that has none.
    if (mangler.get() != nullptr && set.has(trnabsNAME)) {
      trnabsNametrnabsAttributePtr name;
      set.check_out(trnabsNAME, name);
      *name = trnabsName(mangler.get()->do_mangling(name->text()), name->flags());
    }
    member->process(set, processed);
    // The hook must see the item before it is moved from below. A rejected member is still added,
    // carrying its failed status.
    if (processed.status.failed()) item_was_rejected(processed);
    add_named_item(item, std::move(processed));
  }
  // A failed member does not fail the compound.
  return trnabsTranslationStatus(trnabsSUCCESS);
}

void trnabsCompoundTranslator::make_compound_object(trnabsItem& item) { item.compound_class = compound_class_; }
void trnabsCompoundTranslator::handle_spt_transform(giXform3&) const {}
void trnabsCompoundTranslator::add_geometry(trnabsItem& compound, trnabsItem&& member) {
  compound.members.push_back(std::move(member));
}
// Every member passes through here and on to the virtual add_geometry, so overriding either one is
// enough to intercept them.
void trnabsCompoundTranslator::add_named_item(trnabsItem& compound, trnabsItem&& member) {
  add_geometry(compound, std::move(member));
}
// A compound without a class gives an empty name.
utString trnabsCompoundTranslator::type_name() const {
  return utString(compound_class_ != nullptr ? compound_class_->name() : "");
}
void trnabsCompoundTranslator::item_was_rejected(const trnabsItem&) {}
// Null leaves member names as they are. An override returns a new object, which create_item owns
// and deletes.
trnabsNameMangler* trnabsCompoundTranslator::create_name_mangler(utPtrRelease) const { return nullptr; }
void trnabsCompoundTranslator::handle_conversion_transform(giXform3&) const {}
const stoClass* trnabsCompoundTranslator::compound_object_type() const { return compound_class_; }
utString trnabsCompoundTranslator::spt_name() const { return utString(""); }
void trnabsCompoundTranslator::add_inherited_attributes(trnabsAttributeSet&) const {}
int trnabsCompoundTranslator::is_structure() const { return 0; }

// The group's overrides keep the compound's behaviour and give plug-ins a separate base to derive
// from.
void trnabsGroupTranslator::make_compound_object(trnabsItem& item) {
  trnabsCompoundTranslator::make_compound_object(item);
}
void trnabsGroupTranslator::handle_spt_transform(giXform3&) const {}
void trnabsGroupTranslator::add_geometry(trnabsItem& compound, trnabsItem&& member) {
  trnabsCompoundTranslator::add_geometry(compound, std::move(member));
}
utString trnabsGroupTranslator::type_name() const { return trnabsCompoundTranslator::type_name(); }
void trnabsGroupTranslator::item_was_rejected(const trnabsItem&) {}
const stoClass* trnabsGroupTranslator::compound_object_type() const {
  return trnabsCompoundTranslator::compound_object_type();
}
int trnabsGroupTranslator::is_structure() const { return 0; }

// Every call returns the same object, made on the first one, so the pointer stays valid until
// static objects are destroyed.
const stoClass* sto_class_annDimension() {
  static const stoClass annDimension("annDimension");
  return &annDimension;
}
