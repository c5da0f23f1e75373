/*
 * Gives the model's packed value types their construction, copying, moving and release. Curve and
 * Item each keep one tag that says which union member is live, and the tag and the storage must
 * always change together. Replacing a value first returns it to an empty state, a line of zeros or
 * no geometry, and then builds the new content there. Work that can throw is done before the old
 * content is dropped. Pool memory is released with a byte count, which must equal the one it was
 * allocated with.
 */
#include "convert/model/model.h"

#include <memory>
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

// Overwrites the bytes without looking at them, so a heap text still held here would leak;
// release() comes first on a used name.
void Name::assign(std::string_view text) {
  // 23 bytes still fit: the tail is then 23 - 23 = 0, which is also the closing NUL. 24 bytes go
  // to the heap.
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
  // An inline tail lies between 0 and 23, so the marker cannot be mistaken for a length.
  bytes_[inline_bytes] = static_cast<char>(heap_marker);
}

// Ends as a valid empty name, so a second release frees nothing.
void Name::release() noexcept {
  if (on_heap()) delete[] heap_data();
  set_inline_size(0);
}

std::ostream& operator<<(std::ostream& out, const Name& name) { return out << name.view(); }
std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.str(); }

namespace {

// Every class name seen, once; index 0 is "". A name is looked up under a
// lock when an item is given it, and read without one: entries never move
// or go, and whoever holds an index got it after its entry was written.
class ClassNames {
 public:
  ClassNames() { add(""); }

  unsigned index_of(std::string_view name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = index_.find(name);
    if (found != index_.end()) return found->second;
    // The last index that fits an item's two bytes is 0xFFFF; with 65,536 names held, the next
    // would be 0x10000. Names already known are still found.
    if (num_names_ > 0xFFFF) throw std::length_error("too many compound class names");
    return add(name);
  }

  // Index 300, for example, is entry 44 of chunk 1.
  const std::string& name(unsigned index) const { return chunks_[index / chunk_names][index % chunk_names]; }

 private:
  static constexpr unsigned chunk_names = 256;

  // The caller holds the mutex, except in the constructor, when no other thread can have the table
  // yet.
  unsigned add(std::string_view name) {
    const unsigned index = num_names_++;
    std::unique_ptr<std::string[]>& chunk = chunks_[index / chunk_names];
    if (!chunk) chunk = std::make_unique<std::string[]>(chunk_names);
    std::string& entry = chunk[index % chunk_names];
    entry = name;
    // The key must view the stored entry, not `name`, whose bytes belong to the caller and may be
    // gone after the call.
    index_.emplace(entry, index);
    return index;
  }

  std::mutex mutex_;
  // A fixed array of chunk pointers, since a growing vector would move them under readers that
  // take no lock.
  std::unique_ptr<std::string[]> chunks_[0x10000 / chunk_names];
  unsigned num_names_ = 0;
  std::unordered_map<std::string_view, unsigned> index_;  // keys point into the chunks
};

ClassNames& class_names() {
  static ClassNames* names = new ClassNames;  // never destroyed: items in statics may outlive it
  return *names;
}

}  // namespace

ClassName::ClassName(std::string_view name) {
  // Index 0 is known without the table, so an empty name takes no lock.
  const unsigned index = name.empty() ? 0 : class_names().index_of(name);
  // Low byte first, as index() puts them together: 300 is stored as 0x2C, 0x01.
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

// Points that are empty or moved from pass null and 0 here.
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
  c.start_angle = c.end_angle = 0;  // a copy takes every field of its type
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

// Starts as a line of zeros because the assignment destroys what is there, and must find a valid
// type to do so.
Curve::Curve(const Curve& other) : Curve() { *this = other; }

Curve::Curve(Curve&& other) noexcept : Curve() { *this = std::move(other); }

Curve& Curve::operator=(const Curve& other) {
  if (this == &other) return *this;
  if (other.type == Type::kPolyline) {
    // Copied before destroy(): if the allocation throws, this curve is unchanged.
    Points copy(other.points);
    destroy();
    type = Type::kPolyline;
    new (&points) Points(std::move(copy));
  } else {
    destroy();
    copy_fields(other);
  }
  return *this;
}

Curve& Curve::operator=(Curve&& other) noexcept {
  if (this == &other) return *this;
  destroy();
  if (other.type == Type::kPolyline) {
    type = Type::kPolyline;
    new (&points) Points(std::move(other.points));
    // The source of a moved polyline becomes a line of zeros; other types keep their fields.
    other.destroy();
  } else {
    copy_fields(other);
  }
  return *this;
}

Curve::~Curve() { destroy(); }

// Into a line of zeros, from a curve that is not a polyline.
void Curve::copy_fields(const Curve& other) noexcept {
  type = other.type;
  if (other.type == Type::kLine) {
    start = other.start;
    end = other.end;
    return;
  }
  centre = other.centre;
  radius = other.radius;
  start_angle = other.start_angle;
  end_angle = other.end_angle;
}

// Leaves a line of zeros.
void Curve::destroy() noexcept {
  // Only a polyline owns memory, and the type has to be read before it is reset.
  if (type == Type::kPolyline) points.~Points();
  type = Type::kLine;
  start = {};
  end = {};
}

// The union stays unset; the kNone tag keeps it from being read or destroyed.
Item::Item() noexcept {}

Item::Item(const Item& other)
    : attributes(other.attributes), kind(other.kind), status(other.status), compound_class(other.compound_class) {
  if (const Curve* c = other.curve()) {
    set_curve(*c);
  } else if (const Text* t = other.text()) {
    set_text(*t);
  } else if (other.geometry_ == Geometry::kMembers) {
    // Each assignment copies a member's own members in turn, so nested compounds are copied to
    // their full depth.
    Item* members = set_members(other.members_.size);
    for (std::size_t i = 0; i < other.members_.size; ++i) members[i] = other.members_.items[i];
  }
  // The setters above changed the kind to match the geometry; the copy takes the source's,
  // whatever it was.
  kind = other.kind;
}

Item::Item(Item&& other) noexcept
    : attributes(std::move(other.attributes)),
      kind(other.kind),
      status(other.status),
      compound_class(other.compound_class) {
  take_geometry(other);
}

Item& Item::operator=(const Item& other) {
  if (this != &other) {
    // The full copy comes first, so a throw leaves this item as it was, and an item can be
    // assigned from one of its own members.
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
  switch (geometry_) {
    case Geometry::kNone: return;
    case Geometry::kCurve: curve_.~Curve(); break;
    case Geometry::kText:
      text_->~Text();
      ut_pool_release(text_, sizeof(Text));
      break;
    case Geometry::kMembers:
      for (std::size_t i = members_.size; i > 0; --i) members_.items[i - 1].~Item();
      ut_pool_release(members_.items, members_.size * sizeof(Item));
      break;
  }
  geometry_ = Geometry::kNone;
}

// Leaves `other` without geometry; this item has none yet.
void Item::take_geometry(Item& other) noexcept {
  switch (other.geometry_) {
    case Geometry::kNone: return;
    case Geometry::kCurve:
      new (&curve_) Curve(std::move(other.curve_));
      // The tag of `other` is about to become kNone, after which nothing would destroy its curve.
      other.curve_.~Curve();
      break;
    case Geometry::kText: text_ = other.text_; break;
    case Geometry::kMembers: members_ = other.members_; break;
  }
  // Ownership passes with the tag; if `other` kept it, both items would free the same text or
  // members.
  geometry_ = std::exchange(other.geometry_, Geometry::kNone);
}

void Item::set_curve(Curve c) {
  clear_geometry();
  new (&curve_) Curve(std::move(c));
  geometry_ = Geometry::kCurve;
  kind = Kind::kCurve;
}

void Item::set_text(Text t) {
  // Allocated before the old geometry is cleared, so a failed allocation leaves the item
  // unchanged.
  Text* owned = new (ut_pool_allocate(sizeof(Text))) Text(std::move(t));
  clear_geometry();
  text_ = owned;
  geometry_ = Geometry::kText;
  kind = Kind::kText;
}

// With n of 0 the item is still a compound, with a null array. The pointer returned holds until
// the geometry is next replaced or moved to another item and cleared there.
Item* Item::set_members(std::size_t n) {
  Item* items = n > 0 ? static_cast<Item*>(ut_pool_allocate(n * sizeof(Item))) : nullptr;
  for (std::size_t i = 0; i < n; ++i) new (items + i) Item();
  clear_geometry();
  members_ = {items, n};
  geometry_ = Geometry::kMembers;
  kind = Kind::kCompound;
  return items;
}

void Item::set_members(std::vector<Item> list) {
  // Null for an empty list, and then the loop does not run.
  Item* members = set_members(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) members[i] = std::move(list[i]);
}

}  // namespace mxd
