// The imported model as mxdimport keeps it: plain values, independent of the
// framework classes, so that every writer reads one simple structure.
//
// Every text here (names, layer names, text strings, font names, messages)
// holds the bytes as the file gave them: Windows-1252. Writers that emit
// Unicode convert them (see encoding.h).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mxd {

// An immutable text that copies share: a drawing may have a million texts
// pointing at one 32 KB table entry, and the model holds that entry once.
class SharedText {
 public:
  SharedText() : text_(no_text()) {}
  SharedText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}  // NOLINT
  SharedText(const char* text) : SharedText(std::string(text)) {}                                  // NOLINT
  SharedText(std::string_view text) : SharedText(std::string(text)) {}                             // NOLINT

  const std::string& str() const { return *text_; }
  operator const std::string&() const { return *text_; }  // NOLINT
  operator std::string_view() const { return *text_; }    // NOLINT
  std::size_t size() const { return text_->size(); }
  bool empty() const { return text_->empty(); }
  const char* data() const { return text_->data(); }
  const char* c_str() const { return text_->c_str(); }

  friend bool operator==(const SharedText& a, const SharedText& b) { return a.str() == b.str(); }
  friend bool operator!=(const SharedText& a, const SharedText& b) { return a.str() != b.str(); }
  friend bool operator<(const SharedText& a, const SharedText& b) { return a.str() < b.str(); }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
  friend bool operator!=(const SharedText& a, std::string_view b) { return a.str() != b; }

 private:
  static const std::shared_ptr<const std::string>& no_text() {
    static const std::shared_ptr<const std::string> text = std::make_shared<const std::string>();
    return text;
  }
  std::shared_ptr<const std::string> text_;
};

// An optional value kept on the heap: the slot costs a pointer when empty,
// which most items are for the kinds they are not. Copies copy the value.
template <class T>
class Box {
 public:
  Box() = default;
  Box(std::nullopt_t) {}                                      // NOLINT
  Box(T value) : value_(std::make_unique<T>(std::move(value))) {}  // NOLINT
  Box(const Box& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  Box& operator=(std::nullopt_t) {
    value_.reset();
    return *this;
  }

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  T& operator*() const { return *value_; }
  T* operator->() const { return value_.get(); }
  T& value() const { return *value_; }
  void reset() { value_.reset(); }
  template <class... Args>
  T& emplace(Args&&... args) {
    value_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *value_;
  }
  friend bool operator==(const Box& box, std::nullopt_t) { return !box.has_value(); }
  friend bool operator!=(const Box& box, std::nullopt_t) { return box.has_value(); }

 private:
  std::unique_ptr<T> value_;
};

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
  unsigned present = 0;
  bool has(Key k) const { return (present & k) != 0; }

  int layer_number = 0;
  std::string name;
  SharedText layer_name;
  std::optional<int> colour;                    // nullopt: the framework's default colour
  std::shared_ptr<const CurveFont> curve_font;  // null: the framework's default font; shared by items
  double line_width = 0.0;
  bool visible = false;
};

struct Curve {
  enum class Type { kLine, kCircle, kArc, kPolyline };
  Type type = Type::kLine;
  union {             // one or the other, by type: a model holds millions
    Point3 start{};   // line
    Point3 centre;    // circle, arc
  };
  Point3 end{};       // line
  double radius = 0.0;
  double start_angle = 0.0;  // arc, radians, anticlockwise from x
  double end_angle = 0.0;
  std::vector<Point3> points;  // polyline, in order, open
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

struct Item {
  enum class Kind { kCurve, kText, kCompound };
  Kind kind = Kind::kCurve;
  int status = 0;  // 0 success, 1 failure (a failed item has no geometry)
  Attributes attributes;
  std::optional<Curve> curve;  // kCurve, set when status is 0
  Box<Text> text;              // kText, set when status is 0
  SharedText compound_class;   // kCompound, e.g. "annDimension"
  std::vector<Item> members;   // kCompound, in order
};

struct Message {
  std::string channel;  // "output" or "error"
  std::string text;     // exactly as formatted
};

struct Model {
  std::string input;  // the input file name as given on the command line
  Registration registration;
  bool read = false;
  std::vector<Item> items;
  std::vector<Message> messages;
};

}  // namespace mxd
