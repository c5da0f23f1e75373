// Attribute sets: the six keys the framework knows, their values, and the
// typed handles through which a translator writes them.
#pragma once

#include <algorithm>
#include <utility>

#include "host/ut_string.h"

class trnabsName {
 public:
  trnabsName() = default;
  trnabsName(utString text, int flags) : text_(std::move(text)), flags_(flags) {}
  const utString& text() const { return text_; }
  int flags() const { return flags_; }

 private:
  utString text_;
  int flags_ = 0;
};

class trnabsLayer {
 public:
  trnabsLayer() = default;
  trnabsLayer(int number, const utString& name) : number_(number), name_(name) {}
  int number() const { return number_; }
  const utString& name() const { return name_; }

 private:
  int number_ = 0;
  utString name_;
};

class trnabsColour {
 public:
  trnabsColour() = default;  // the framework's default colour
  explicit trnabsColour(int number) : number_(number), is_default_(false) {}
  int number() const { return number_; }
  int is_default() const { return is_default_; }

 private:
  int number_ = 0;
  bool is_default_ = true;
};

// A font's segments live in the font up to inline_segments (every font a
// plug-in of ours writes), so that writing one per item needs no heap.
class trnabsCurveFont {
 public:
  trnabsCurveFont() = default;  // the framework's default font
  explicit trnabsCurveFont(const utString& name) : name_(name), is_default_(false) {}
  trnabsCurveFont(const trnabsCurveFont& other) : name_(other.name_), is_default_(other.is_default_) {
    copy_segments(other);
  }
  trnabsCurveFont& operator=(const trnabsCurveFont& other) {
    if (this != &other) {
      name_ = other.name_;
      is_default_ = other.is_default_;
      if (more_ == nullptr && other.more_ == nullptr) {
        // The segments in place on both sides, as a plug-in writes a font per item.
        std::copy(other.inline_, other.inline_ + inline_segments, inline_);
        num_segments_ = other.num_segments_;
      } else {
        copy_segments(other);
      }
    }
    return *this;
  }
  // Moves keep a plug-in's font per item, made and handed over, free of copies.
  trnabsCurveFont(trnabsCurveFont&& other) noexcept
      : name_(std::move(other.name_)), more_(other.more_), num_segments_(other.num_segments_),
        is_default_(other.is_default_) {
    std::copy(other.inline_, other.inline_ + inline_segments, inline_);
    other.more_ = nullptr;
    other.num_segments_ = 0;
  }
  trnabsCurveFont& operator=(trnabsCurveFont&& other) noexcept {
    if (this != &other) {
      delete[] more_;
      name_ = std::move(other.name_);
      std::copy(other.inline_, other.inline_ + inline_segments, inline_);
      more_ = std::exchange(other.more_, nullptr);
      num_segments_ = std::exchange(other.num_segments_, 0);
      is_default_ = other.is_default_;
    }
    return *this;
  }
  ~trnabsCurveFont() { delete[] more_; }

  void set_num_segments(int num_segments);
  void set_segment_length(int index, double length) {
    if (index >= 0 && index < num_segments_) segments()[index] = length;
  }
  const utString& name() const { return name_; }
  int is_default() const { return is_default_; }
  int num_segments() const { return num_segments_; }
  // Throws std::out_of_range for an index outside the segments.
  double segment_length(int index) const;

 private:
  friend class trnabsAttributeSet;
  // Back to the default font without a font to copy from, for a set that is reused.
  void reset() noexcept {
    name_ = utString();
    delete[] more_;
    more_ = nullptr;
    num_segments_ = 0;
    is_default_ = true;
  }
  static constexpr int inline_segments = 6;
  double* segments() { return more_ != nullptr ? more_ : inline_; }
  const double* segments() const { return more_ != nullptr ? more_ : inline_; }
  void copy_segments(const trnabsCurveFont& other);

  utString name_;
  double inline_[inline_segments] = {};
  double* more_ = nullptr;  // when there are more than inline_segments
  int num_segments_ = 0;
  bool is_default_ = true;
};

enum trnabsAttributeType {
  trnabsNAME_TYPE,
  trnabsLAYER_TYPE,
  trnabsBOOL_TYPE,
  trnabsCOLOUR_TYPE,
  trnabsCURVEFONT_TYPE,
  trnabsDOUBLE_TYPE
};

class trnabsAttributeKey {
 public:
  constexpr trnabsAttributeKey(int index, trnabsAttributeType type, const char* name)
      : index_(index), type_(type), name_(name) {}
  int index() const { return index_; }
  trnabsAttributeType type() const { return type_; }
  const char* name() const { return name_; }

 private:
  int index_;
  trnabsAttributeType type_;
  const char* name_;
};

extern const trnabsAttributeKey trnabsNAME;
extern const trnabsAttributeKey trnabsLAYER;
extern const trnabsAttributeKey trnabsVISIBLE;
extern const trnabsAttributeKey trnabsCOLOUR;
extern const trnabsAttributeKey trnabsCURVEFONT;
extern const trnabsAttributeKey trnabsLINEWIDTH;

class trnabsAttributeSet;

// Bound to one value of a set by check_out; releasing it leaves the value.
class trnabsAttributePtrBase {
 public:
  void release() { value_ = nullptr; }

 protected:
  explicit trnabsAttributePtrBase(trnabsAttributeType type) : type_(type) {}
  void* value_ = nullptr;

 private:
  friend class trnabsAttributeSet;
  trnabsAttributeType type_;
};

template <class T, trnabsAttributeType Type>
class trnabsAttributePtr : public trnabsAttributePtrBase {
 public:
  trnabsAttributePtr() : trnabsAttributePtrBase(Type) {}
  T& operator*() const { return *static_cast<T*>(value_); }
  T* operator->() const { return static_cast<T*>(value_); }
};

using trnabsNametrnabsAttributePtr = trnabsAttributePtr<trnabsName, trnabsNAME_TYPE>;
using trnabsLayertrnabsAttributePtr = trnabsAttributePtr<trnabsLayer, trnabsLAYER_TYPE>;
using utBooltrnabsAttributePtr = trnabsAttributePtr<utBool, trnabsBOOL_TYPE>;
using trnabsColourtrnabsAttributePtr = trnabsAttributePtr<trnabsColour, trnabsCOLOUR_TYPE>;
using trnabsCurveFonttrnabsAttributePtr = trnabsAttributePtr<trnabsCurveFont, trnabsCURVEFONT_TYPE>;
using doubletrnabsAttributePtr = trnabsAttributePtr<double, trnabsDOUBLE_TYPE>;

// The six values live in the set itself: no heap node per key.
class trnabsAttributeSet {
 public:
  // Binds `handle` to the value under `key`, creating a default value when the
  // set does not hold the key yet. A handle of another value type than the
  // key's is a programming error (std::logic_error). Inline: a plug-in
  // writes half a dozen keys for every item.
  void check_out(const trnabsAttributeKey& key, trnabsAttributePtrBase& handle) {
    void* const value = value_of(key.index());
    if (value == nullptr || handle.type_ != key.type()) refuse(key, handle);
    present_ |= 1u << key.index();
    handle.value_ = value;
  }

  int has(const trnabsAttributeKey& key) const { return (present_ >> key.index()) & 1u; }
  // An absent key always holds its default value, so check_out need not reset it.
  void remove(const trnabsAttributeKey& key);
  // Every key removed: the set is as good as a fresh one, and a host that
  // fills one set per item reuses it.
  void clear();

  // Read access for the host; null when the key is not in the set.
  const trnabsName* name() const { return has(trnabsNAME) ? &name_ : nullptr; }
  const trnabsLayer* layer() const { return has(trnabsLAYER) ? &layer_ : nullptr; }
  const utBool* visible() const { return has(trnabsVISIBLE) ? &visible_ : nullptr; }
  const trnabsColour* colour() const { return has(trnabsCOLOUR) ? &colour_ : nullptr; }
  const trnabsCurveFont* curve_font() const { return has(trnabsCURVEFONT) ? &curve_font_ : nullptr; }
  const double* line_width() const { return has(trnabsLINEWIDTH) ? &line_width_ : nullptr; }

 private:
  void* value_of(int index) {
    switch (index) {
      case 0: return &name_;
      case 1: return &layer_;
      case 2: return &visible_;
      case 3: return &colour_;
      case 4: return &curve_font_;
      case 5: return &line_width_;
      default: return nullptr;
    }
  }
  // Throws the check-out's std::logic_error.
  [[noreturn]] static void refuse(const trnabsAttributeKey& key, const trnabsAttributePtrBase& handle);

  unsigned present_ = 0;
  trnabsName name_;
  trnabsLayer layer_;
  utBool visible_ = 0;
  trnabsColour colour_;
  trnabsCurveFont curve_font_;
  double line_width_ = 0.0;
};
