#include "convert/model/model.h"

#include <deque>
#include <mutex>
#include <new>
#include <ostream>
#include <stdexcept>
#include <unordered_map>

#include "support/ut_pool.h"

namespace mxd {

// A model holds an item per figure record; the size is what the layout above
// is for.
static_assert(sizeof(void*) != 8 || sizeof(Item) <= 120, "an item has grown");

const std::string& SharedText::no_text() {
  static const std::string text;
  return text;
}

void Name::assign(std::string_view text) {
  if (text.size() <= inline_bytes) {
    std::memcpy(bytes_, text.data(), text.size());
    set_inline_size(text.size());
    return;
  }
  char* heap = new char[text.size() + 1];
  std::memcpy(heap, text.data(), text.size());
  heap[text.size()] = '\0';
  const std::size_t n = text.size();
  std::memcpy(bytes_, &heap, sizeof heap);
  std::memcpy(bytes_ + sizeof heap, &n, sizeof n);
  bytes_[inline_bytes] = static_cast<char>(heap_marker);
}

void Name::release() noexcept {
  if (on_heap()) delete[] heap_data();
  set_inline_size(0);
}

std::ostream& operator<<(std::ostream& out, const Name& name) { return out << name.view(); }
std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.str(); }

namespace {

// Every class name seen, once; index 0 is "". Entries never move or go.
class ClassNames {
 public:
  ClassNames() { names_.emplace_back(); index_.emplace(names_.back(), 0); }

  unsigned index_of(std::string_view name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = index_.find(name);
    if (found != index_.end()) return found->second;
    if (names_.size() > 0xFFFF) throw std::length_error("too many compound class names");
    names_.emplace_back(name);
    const unsigned index = static_cast<unsigned>(names_.size() - 1);
    index_.emplace(names_.back(), index);
    return index;
  }

  const std::string& name(unsigned index) {
    std::lock_guard<std::mutex> lock(mutex_);
    return names_[index];
  }

 private:
  std::mutex mutex_;
  std::deque<std::string> names_;
  std::unordered_map<std::string_view, unsigned> index_;  // keys point into names_
};

ClassNames& class_names() {
  static ClassNames* names = new ClassNames;  // never destroyed: items in statics may outlive it
  return *names;
}

}  // namespace

ClassName::ClassName(std::string_view name) {
  const unsigned index = name.empty() ? 0 : class_names().index_of(name);
  index_[0] = static_cast<unsigned char>(index & 0xFF);
  index_[1] = static_cast<unsigned char>(index >> 8);
}

const std::string& ClassName::str() const { return class_names().name(index()); }

// Points, texts and members come from the shared pool: a model has
// hundreds of thousands of each, mostly a few dozen bytes.
Points::Points(std::size_t n) : size_(n) {
  if (n == 0) return;
  data_ = static_cast<Point3*>(ut_pool_allocate(n * sizeof(Point3)));
  for (std::size_t i = 0; i < n; ++i) new (data_ + i) Point3{};
}

Points::~Points() { ut_pool_release(data_, size_ * sizeof(Point3)); }

Points::Points(const Point3* points, std::size_t n) : Points(n) {
  if (n > 0) std::memcpy(data_, points, n * sizeof(Point3));
}

Curve Curve::line(const Point3& start, const Point3& end) {
  Curve c;
  c.start = start;
  c.end = end;
  return c;
}

Curve Curve::circle(const Point3& centre, double radius) {
  Curve c;
  c.type = Type::kCircle;
  c.centre = centre;
  c.radius = radius;
  return c;
}

Curve Curve::arc(const Point3& centre, double radius, double start_angle, double end_angle) {
  Curve c;
  c.type = Type::kArc;
  c.centre = centre;
  c.radius = radius;
  c.start_angle = start_angle;
  c.end_angle = end_angle;
  return c;
}

Curve Curve::polyline(Points points) {
  Curve c;
  c.type = Type::kPolyline;
  new (&c.points) Points(std::move(points));  // over the zeros of the line, which hold nothing
  return c;
}

Curve::Curve(const Curve& other) : Curve() { *this = other; }

Curve::Curve(Curve&& other) noexcept : Curve() { *this = std::move(other); }

Curve& Curve::operator=(const Curve& other) {
  if (this == &other) return *this;
  if (other.type == Type::kPolyline) {
    Points copy(other.points);
    destroy();
    type = Type::kPolyline;
    new (&points) Points(std::move(copy));
  } else {
    destroy();
    type = other.type;
    std::memcpy(static_cast<void*>(&start), &other.start, 2 * sizeof(Point3));  // whichever fields it uses
  }
  return *this;
}

Curve& Curve::operator=(Curve&& other) noexcept {
  if (this == &other) return *this;
  destroy();
  type = other.type;
  if (other.type == Type::kPolyline) {
    new (&points) Points(std::move(other.points));
    other.destroy();
  } else {
    std::memcpy(static_cast<void*>(&start), &other.start, 2 * sizeof(Point3));
  }
  return *this;
}

Curve::~Curve() { destroy(); }

// Leaves a line of zeros.
void Curve::destroy() noexcept {
  if (type == Type::kPolyline) points.~Points();
  type = Type::kLine;
  start = {};
  end = {};
}

Item::Item() noexcept : curve() { curve.type = detail::kNoGeometry; }

Item::Item(const Item& other)
    : attributes(other.attributes), kind(other.kind), status(other.status), compound_class(other.compound_class), curve() {
  curve.type = detail::kNoGeometry;
  copy_geometry(other);
}

Item::Item(Item&& other) noexcept
    : attributes(std::move(other.attributes)),
      kind(other.kind),
      status(other.status),
      compound_class(other.compound_class),
      curve() {
  curve.type = detail::kNoGeometry;
  take_geometry(other);
}

Item& Item::operator=(const Item& other) {
  if (this != &other) {
    Item copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Item& Item::operator=(Item&& other) noexcept {
  if (this != &other) {
    attributes = std::move(other.attributes);
    kind = other.kind;
    status = other.status;
    compound_class = other.compound_class;
    clear_geometry();
    take_geometry(other);
  }
  return *this;
}

Item::~Item() { clear_geometry(); }

void Item::clear_geometry() noexcept {
  const Curve::Type t = tag();
  if (t == detail::kNoGeometry) return;
  if (detail::is_curve(t)) {
    curve.~CurveField();
  } else if (t == detail::kTextGeometry) {
    if (text.text_ != nullptr) {
      text.text_->~Text();
      ut_pool_release(text.text_, sizeof(Text));
    }
    text.~TextField();
  } else if (t == detail::kMembersGeometry) {
    for (std::size_t i = members.size_; i > 0; --i) members.items_[i - 1].~Item();
    ut_pool_release(members.items_, members.size_ * sizeof(Item));
    members.~MembersField();
  } else {
    curve.~CurveField();
  }
  new (&curve) CurveField();
  curve.type = detail::kNoGeometry;
}

void Item::copy_geometry(const Item& other) {
  const Curve::Type t = other.tag();
  if (detail::is_curve(t)) {
    set_curve(*other.curve);
  } else if (t == detail::kTextGeometry) {
    set_text(*other.text);
  } else if (t == detail::kMembersGeometry) {
    MembersField& m = set_members(other.members.size());
    for (std::size_t i = 0; i < m.size(); ++i) m[i] = other.members[i];
  }
  kind = other.kind;
}

// Leaves `other` without geometry; this item has none yet.
void Item::take_geometry(Item& other) noexcept {
  const Curve::Type t = other.tag();
  if (detail::is_curve(t)) {
    static_cast<Curve&>(*curve) = std::move(static_cast<Curve&>(*other.curve));
  } else if (t == detail::kTextGeometry) {
    Text* owned = std::exchange(other.text.text_, nullptr);
    other.clear_geometry();
    adopt_text(owned);
  } else if (t == detail::kMembersGeometry) {
    Item* items = std::exchange(other.members.items_, nullptr);
    const std::size_t n = std::exchange(other.members.size_, 0);
    other.clear_geometry();
    adopt_members(items, n);
  }
  other.clear_geometry();
}

void Item::adopt_text(Text* owned) noexcept {
  curve.~CurveField();
  new (&text) TextField();
  text.tag_ = detail::kTextGeometry;
  text.text_ = owned;
}

void Item::adopt_members(Item* items, std::size_t n) noexcept {
  curve.~CurveField();
  new (&members) MembersField();
  members.tag_ = detail::kMembersGeometry;
  members.size_ = n;
  members.items_ = items;
}

void Item::set_curve(Curve c) {
  clear_geometry();
  static_cast<Curve&>(*curve) = std::move(c);
  kind = Kind::kCurve;
}

void Item::set_text(Text t) {
  Text* owned = new (ut_pool_allocate(sizeof(Text))) Text(std::move(t));
  clear_geometry();
  adopt_text(owned);
  kind = Kind::kText;
}

MembersField& Item::set_members(std::size_t n) {
  Item* items = n > 0 ? static_cast<Item*>(ut_pool_allocate(n * sizeof(Item))) : nullptr;
  for (std::size_t i = 0; i < n; ++i) new (items + i) Item();
  clear_geometry();
  adopt_members(items, n);
  kind = Kind::kCompound;
  return members;
}

void Item::set_members(std::vector<Item> list) {
  MembersField& m = set_members(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) m[i] = std::move(list[i]);
}

}  // namespace mxd
