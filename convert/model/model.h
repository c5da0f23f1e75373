// The imported model as mxdimport keeps it: plain values, independent of the
// framework classes, so that every writer reads one simple structure.
//
// A drawing has millions of items, so an item is small: its name in place,
// the texts, layer names and curve fonts that many items use held once and
// shared, the geometry of a curve in place, and what only texts, polylines
// and compounds need behind one pointer. Every item owns what it holds, so a
// copy outlives the model it came from.
//
// Each hand-built type below saves what its standard counterpart would cost.
// The figures: mxdimport's peak memory writing SVG, DXF or HTML of the
// 1,000,000-figure synthetic drawing (mxdgen, seed 42), median of 9 fresh
// processes (bench/mxd_bench): 282 MiB as it is, with 120-byte items; times
// stayed within noise unless said.
//
// Every text here (names, layer names, text strings, font names, messages)
// holds the bytes as the file gave them: Windows-1252. Writers that emit
// Unicode convert them (see encoding.h).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mxd {

// An immutable value that copies share; the count is atomic, so copies may
// be made and dropped on any thread. One pointer, the count beside the value:
// a std::shared_ptr<const T> for the layer name and font of every item made
// the item 136 bytes, 300 MiB.
template <class T>
class Shared {
 public:
  Shared() noexcept = default;
  Shared(std::nullptr_t) noexcept {}  // NOLINT
  explicit Shared(T value) : block_(new Block(std::move(value))) {}
  Shared(const Shared& other) noexcept : block_(other.block_) { acquire(); }
  Shared(Shared&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  // The same value again costs nothing: a reused item keeps its layer's name.
  Shared& operator=(const Shared& other) noexcept {
    if (block_ != other.block_) {
      other.acquire();
      reset();
      block_ = other.block_;
    }
    return *this;
  }
  Shared& operator=(Shared&& other) noexcept {
    if (this != &other) {
      reset();
      block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
  }
  ~Shared() { reset(); }

  void reset() noexcept {
    if (block_ != nullptr && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
    block_ = nullptr;
  }
  const T* get() const noexcept { return block_ != nullptr ? &block_->value : nullptr; }
  const T& operator*() const noexcept { return block_->value; }
  const T* operator->() const noexcept { return &block_->value; }
  explicit operator bool() const noexcept { return block_ != nullptr; }
  friend bool operator==(const Shared& a, std::nullptr_t) noexcept { return !a; }
  friend bool operator!=(const Shared& a, std::nullptr_t) noexcept { return static_cast<bool>(a); }

 private:
  struct Block {
    explicit Block(T v) : value(std::move(v)) {}
    std::atomic<long> refs{1};
    const T value;
  };
  void acquire() const noexcept {
    if (block_ != nullptr) block_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  Block* block_ = nullptr;
};

// What a type that keeps its text elsewhere offers, given its str(): it
// reads as a string and compares with one. Empty, so it costs no byte.
template <class Derived>
class ReadsAsText {
 public:
  operator const std::string&() const { return text(); }  // NOLINT
  operator std::string_view() const { return text(); }    // NOLINT
  std::size_t size() const { return text().size(); }
  bool empty() const { return text().empty(); }
  const char* data() const { return text().data(); }
  const char* c_str() const { return text().c_str(); }

  friend bool operator==(const Derived& a, std::string_view b) { return a.str() == b; }
  friend bool operator!=(const Derived& a, std::string_view b) { return a.str() != b; }
  friend bool operator==(const Derived& a, const char* b) { return a.str() == b; }
  friend bool operator!=(const Derived& a, const char* b) { return a.str() != b; }

 private:
  const std::string& text() const { return static_cast<const Derived&>(*this).str(); }
};

// An immutable text that copies share: a drawing may have a million texts
// pointing at one 32 KB table entry, and the model holds that entry once.
class SharedText : public ReadsAsText<SharedText> {
 public:
  SharedText() = default;
  SharedText(std::string text) : text_(std::move(text)) {}                 // NOLINT
  SharedText(const char* text) : SharedText(std::string(text)) {}          // NOLINT
  SharedText(std::string_view text) : SharedText(std::string(text)) {}     // NOLINT

  const std::string& str() const { return text_ ? *text_ : no_text(); }

  friend bool operator<(const SharedText& a, const SharedText& b) { return a.str() < b.str(); }

 private:
  static const std::string& no_text();
  Shared<std::string> text_;
};

// An item's name, in place up to inline_bytes (every name the plug-in gives,
// "wx12345678wx12345679" and "wx4294967295_Hole_32767" among them), on the
// heap beyond. Byte-aligned, so that the attributes around it pack tightly.
// A std::string (32 bytes, 15 in place) made the item 136 bytes, 312 MiB,
// and the writing up to 10 % slower.
class Name {
 public:
  static constexpr std::size_t inline_bytes = 23;

  Name() noexcept { set_inline_size(0); }
  Name(std::string_view text) { assign(text); }                 // NOLINT
  Name(const char* text) : Name(std::string_view(text)) {}      // NOLINT
  Name(const std::string& text) : Name(std::string_view(text)) {}  // NOLINT
  Name(const Name& other) { assign(other.view()); }
  Name(Name&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.set_inline_size(0);
  }
  Name& operator=(const Name& other) {
    if (this != &other) *this = other.view();
    return *this;
  }
  Name& operator=(Name&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
      other.set_inline_size(0);
    }
    return *this;
  }
  Name& operator=(std::string_view text) {
    if (text.size() <= inline_bytes && !on_heap()) {  // every name the plug-in gives
      std::memmove(bytes_, text.data(), text.size());  // `text` may point into this name
      set_inline_size(text.size());
      return *this;
    }
    Name copy(text);
    return *this = std::move(copy);
  }
  Name& operator=(const char* text) { return *this = std::string_view(text); }
  Name& operator=(const std::string& text) { return *this = std::string_view(text); }
  ~Name() { release(); }

  std::string_view view() const { return {data(), size()}; }
  operator std::string_view() const { return view(); }  // NOLINT
  operator std::string() const { return str(); }        // NOLINT
  std::string str() const { return std::string(view()); }
  const char* data() const { return on_heap() ? heap_data() : bytes_; }
  const char* c_str() const { return data(); }  // always NUL-terminated
  std::size_t size() const { return on_heap() ? heap_size() : inline_bytes - tail(); }
  std::size_t length() const { return size(); }
  bool empty() const { return size() == 0; }

  friend bool operator==(const Name& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const Name& a, const char* b) { return a.view() == b; }
  friend bool operator!=(const Name& a, const char* b) { return a.view() != b; }
  friend bool operator!=(const Name& a, std::string_view b) { return a.view() != b; }
  friend bool operator<(const Name& a, const Name& b) { return a.view() < b.view(); }

 private:
  // The last byte holds inline_bytes minus the length, so that a name of
  // inline_bytes ends with the NUL it needs; heap_marker says the text is on
  // the heap, its pointer and length at the front.
  static constexpr unsigned char heap_marker = 0xFF;
  unsigned char tail() const { return static_cast<unsigned char>(bytes_[inline_bytes]); }
  bool on_heap() const { return tail() == heap_marker; }
  void set_inline_size(std::size_t n) {
    bytes_[n] = '\0';
    bytes_[inline_bytes] = static_cast<char>(inline_bytes - n);
  }
  const char* heap_data() const {
    const char* p;
    std::memcpy(&p, bytes_, sizeof p);
    return p;
  }
  std::size_t heap_size() const {
    std::size_t n;
    std::memcpy(&n, bytes_ + sizeof(char*), sizeof n);
    return n;
  }
  void assign(std::string_view text);  // on a name that holds nothing
  void release() noexcept;

  char bytes_[inline_bytes + 1];
};
static_assert(Name::inline_bytes >= sizeof(char*) + sizeof(std::size_t), "the heap form lives in the inline bytes");

// A name joins texts as the std::string it stands in for.
inline std::string operator+(const std::string& a, const Name& b) { return a + std::string(b.view()); }
inline std::string operator+(const char* a, const Name& b) { return a + std::string(b.view()); }
inline std::string operator+(const Name& a, const std::string& b) { return a.str() + b; }
inline std::string operator+(const Name& a, const char* b) { return a.str() + b; }

std::ostream& operator<<(std::ostream& out, const Name& name);
std::ostream& operator<<(std::ostream& out, const SharedText& text);

// An optional int in five bytes, byte-aligned like Name. std::optional<int>
// takes eight, aligned to four: 128-byte items, 290 MiB.
class OptionalInt {
 public:
  OptionalInt() noexcept = default;
  OptionalInt(std::nullopt_t) noexcept {}         // NOLINT
  OptionalInt(int value) noexcept { *this = value; }  // NOLINT
  OptionalInt(std::optional<int> value) noexcept {    // NOLINT
    if (value) *this = *value;
  }
  OptionalInt& operator=(int value) noexcept {
    std::memcpy(value_, &value, sizeof value);
    engaged_ = true;
    return *this;
  }
  OptionalInt& operator=(std::nullopt_t) noexcept {
    reset();
    return *this;
  }
  OptionalInt& operator=(std::optional<int> value) noexcept {
    if (value)
      *this = *value;
    else
      reset();
    return *this;
  }
  void reset() noexcept { engaged_ = false; }

  bool has_value() const noexcept { return engaged_; }
  explicit operator bool() const noexcept { return engaged_; }
  int operator*() const noexcept {
    int v;
    std::memcpy(&v, value_, sizeof v);
    return v;
  }
  int value_or(int fallback) const noexcept { return engaged_ ? **this : fallback; }
  operator std::optional<int>() const noexcept {  // NOLINT
    return engaged_ ? std::optional<int>(**this) : std::nullopt;
  }
  friend bool operator==(const OptionalInt& a, std::nullopt_t) noexcept { return !a.engaged_; }
  friend bool operator!=(const OptionalInt& a, std::nullopt_t) noexcept { return a.engaged_; }
  friend bool operator==(const OptionalInt& a, int b) noexcept { return a.engaged_ && *a == b; }
  friend bool operator!=(const OptionalInt& a, int b) noexcept { return !(a == b); }
  friend bool operator==(const OptionalInt& a, const OptionalInt& b) noexcept {
    return a.engaged_ == b.engaged_ && (!a.engaged_ || *a == *b);
  }

 private:
  unsigned char value_[sizeof(int)] = {};
  bool engaged_ = false;
};

// A class name of compound objects, such as "annDimension". The framework has
// a handful of classes, so every distinct name is kept once for the whole
// process and an item holds two bytes. A std::string made the item 160
// bytes, 324 MiB.
class ClassName : public ReadsAsText<ClassName> {
 public:
  ClassName() noexcept = default;  // ""
  ClassName(std::string_view name);                                  // NOLINT
  ClassName(const char* name) : ClassName(std::string_view(name)) {}  // NOLINT
  ClassName(const std::string& name) : ClassName(std::string_view(name)) {}  // NOLINT

  const std::string& str() const;
  friend bool operator==(const ClassName& a, const ClassName& b) { return a.index() == b.index(); }
  friend bool operator!=(const ClassName& a, const ClassName& b) { return a.index() != b.index(); }

 private:
  unsigned index() const { return index_[0] | unsigned{index_[1]} << 8; }
  unsigned char index_[2] = {};
};
static_assert(sizeof(ClassName) == 2, "an item holds its class name in two bytes");

using Point3 = std::array<double, 3>;

struct Registration {
  std::string library_name;
  std::string option;
  int database_number = 0;
  std::vector<int> file_types;
  std::vector<std::string> extensions;
  std::string file_filter;
  std::string format_name;
  std::string translator_category;
};

struct CurveFont {
  SharedText name;
  std::vector<double> segments;  // empty when the font has none set
};
using SharedFont = Shared<CurveFont>;

// Only the keys that a translator wrote are present.
struct Attributes {
  enum Key : unsigned {
    kName = 1u << 0,
    kLayer = 1u << 1,
    kVisible = 1u << 2,
    kColour = 1u << 3,
    kCurveFont = 1u << 4,
    kLineWidth = 1u << 5,
  };
  bool has(Key k) const { return (present & k) != 0; }

  SharedText layer_name;
  SharedFont curve_font;  // null: the framework's default font; shared by items
  double line_width = 0.0;
  int layer_number = 0;
  OptionalInt colour;     // empty: the framework's default colour
  std::uint8_t present = 0;
  bool visible = false;
  Name name;
};

// The points of a polyline, in order, owned.
class Points {
 public:
  Points() noexcept = default;
  explicit Points(std::size_t n);  // n points at the origin
  Points(const Point3* points, std::size_t n);
  Points(std::initializer_list<Point3> points) : Points(points.begin(), points.size()) {}
  Points(const std::vector<Point3>& points) : Points(points.data(), points.size()) {}  // NOLINT
  Points(const Points& other) : Points(other.data_, other.size_) {}
  Points(Points&& other) noexcept : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  Points& operator=(Points other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~Points();

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Point3* begin() const { return data_; }
  const Point3* end() const { return data_ + size_; }
  const Point3* data() const { return data_; }
  Point3* data() { return data_; }
  const Point3& operator[](std::size_t i) const { return data_[i]; }
  Point3& operator[](std::size_t i) { return data_[i]; }
  const Point3& front() const { return data_[0]; }
  const Point3& back() const { return data_[size_ - 1]; }
  operator std::vector<Point3>() const { return {begin(), end()}; }  // NOLINT

 private:
  Point3* data_ = nullptr;
  std::size_t size_ = 0;
};

// One kernel curve. The fields of the other types share their storage, so a
// curve is made with line(), circle(), arc() or polyline(), or as a line and
// given another type before its fields are set.
struct Curve {
  enum class Type : std::uint8_t { kLine, kCircle, kArc, kPolyline };
  Type type = Type::kLine;
  union {
    struct {
      Point3 start;
      Point3 end;
    };  // line
    struct {
      Point3 centre;
      double radius;
      double start_angle;  // arc, radians, anticlockwise from x
      double end_angle;
    };  // circle, arc
    Points points;  // polyline, open
  };

  Curve() : start{}, end{} {}  // a line of zeros
  static Curve line(const Point3& start, const Point3& end);
  static Curve circle(const Point3& centre, double radius);
  static Curve arc(const Point3& centre, double radius, double start_angle, double end_angle);
  static Curve polyline(Points points);

  Curve(const Curve& other);
  Curve(Curve&& other) noexcept;
  Curve& operator=(const Curve& other);
  Curve& operator=(Curve&& other) noexcept;
  ~Curve();

 private:
  void copy_fields(const Curve& other) noexcept;
  void destroy() noexcept;
};

struct Text {
  SharedText string;
  SharedText font;
  double height = 0.0;
  double width = 0.0;
  Point3 origin{};
  Point3 x_axis{};  // baseline direction
  Point3 y_axis{};  // upward direction of the characters
};

struct Item;

// The items of a model or the members of a compound, for code that walks both.
class ItemRange {
 public:
  ItemRange(const std::vector<Item>& items);  // NOLINT
  ItemRange(const Item* begin, const Item* end) : begin_(begin), end_(end) {}
  const Item* begin() const { return begin_; }
  const Item* end() const { return end_; }
  inline std::size_t size() const;
  bool empty() const { return begin_ == end_; }
  inline const Item& operator[](std::size_t i) const;

 private:
  const Item* begin_;
  const Item* end_;
};

struct Item {
  enum class Kind : std::uint8_t { kCurve, kText, kCompound };

  Item() noexcept;  // a curve item without its curve
  Item(const Item& other);
  Item(Item&& other) noexcept;
  Item& operator=(const Item& other);
  Item& operator=(Item&& other) noexcept;
  ~Item();

  // The geometry, or null: a curve item's curve and a text item's text when
  // the item has them (status 0).
  const Curve* curve() const { return geometry_ == Geometry::kCurve ? &curve_ : nullptr; }
  Curve* curve() { return geometry_ == Geometry::kCurve ? &curve_ : nullptr; }
  const Text* text() const { return geometry_ == Geometry::kText ? text_ : nullptr; }
  Text* text() { return geometry_ == Geometry::kText ? text_ : nullptr; }
  // A compound's members in order; none for other items.
  ItemRange members() const {
    return geometry_ == Geometry::kMembers ? ItemRange(members_.items, members_.items + members_.size)
                                           : ItemRange(nullptr, nullptr);
  }

  // The geometry; each replaces what was there and sets the kind.
  void set_curve(Curve curve);
  void set_text(Text text);
  // A compound with `n` members made with Item(), to be filled in place
  // from the first, which it gives.
  Item* set_members(std::size_t n);
  void set_members(std::vector<Item> members);
  // No geometry; the kind stays.
  void clear_geometry() noexcept;

  // Tightly packed: the fields below fill the attributes' padding.
  [[no_unique_address]] Attributes attributes;
  Kind kind = Kind::kCurve;
  std::uint8_t status = 0;  // 0 success, 1 failure (a failed item has no geometry)
  ClassName compound_class;  // kCompound, e.g. "annDimension"

 private:
  enum class Geometry : std::uint8_t { kNone, kCurve, kText, kMembers };
  struct Members {
    Item* items;
    std::size_t size;
  };
  void take_geometry(Item& other) noexcept;

  // Which of the union is there, in a byte the attributes leave free. A
  // std::variant adds its own after the curve: 128-byte items, 290 MiB.
  Geometry geometry_ = Geometry::kNone;
  union {
    Curve curve_;
    Text* text_;  // owned
    Members members_;
  };
};

inline ItemRange::ItemRange(const std::vector<Item>& items) : begin_(items.data()), end_(items.data() + items.size()) {}
inline std::size_t ItemRange::size() const { return static_cast<std::size_t>(end_ - begin_); }
inline const Item& ItemRange::operator[](std::size_t i) const { return begin_[i]; }

struct Message {
  Message() = default;
  Message(std::string channel, std::string text, std::string item = {})
      : channel(std::move(channel)), text(std::move(text)), item(std::move(item)) {}

  std::string channel;  // "output" or "error"
  // Exactly as formatted: the plug-in's ASCII and, at most, the input's name,
  // so it is shown as that name is (utf8_from_file_name).
  std::string text;
  // The item it came from, by its name in UTF-8: the one whose translator
  // was being driven when it came, else the record its text names ("wx3"
  // for "... (wx3)"). Empty for the file as a whole.
  std::string item;
};

struct Model {
  std::string input;  // the input file name as given on the command line, in its own bytes
  Registration registration;
  bool read = false;
  std::vector<Item> items;
  std::vector<Message> messages;
};

}  // namespace mxd
