// Annotation library: class descriptors, text annotations and item handles.
#pragma once

#include "host/gi.h"
#include "host/ut_counted.h"
#include "host/ut_string.h"
#include "support/ut_pool.h"

class stoClass {
 public:
  // Only the pointer is kept, not the characters, so the name must outlive the descriptor, as a
  // string literal does.
  explicit stoClass(const char* name) : name_(name) {}
  const char* name() const { return name_; }

 private:
  const char* name_;
};

const stoClass* sto_class_annDimension();

class annGeometryItem : public utCounted, public utPooled {
 public:
  // Virtual because handles hold items by this base: destroying an annTextItem through it must
  // also destroy its strings.
  virtual ~annGeometryItem() = default;
};

class annTextItem : public annGeometryItem {
 public:
  annTextItem(const utString& text, const utString& font, double height, double width, const giWorkplane3& frame)
      : text_(text), font_(font), height_(height), width_(width), frame_(frame) {}
  // The references returned here and by font() and frame() point into the item, so they are valid
  // only while it lives.
  const utString& text() const { return text_; }
  const utString& font() const { return font_; }
  double height() const { return height_; }
  double width() const { return width_; }
  const giWorkplane3& frame() const { return frame_; }

 private:
  utString text_, font_;
  double height_, width_;
  giWorkplane3 frame_;
};

// Copies share the item, counted in the item itself.
class annGeometryItemannPtr {
 public:
  annGeometryItemannPtr() = default;
  explicit annGeometryItemannPtr(annGeometryItem* item) : p_(item) {}
  annGeometryItem* get() const { return p_.get(); }
  // Explicit, so a handle can be tested in a condition but does not turn into a number in
  // arithmetic or comparisons.
  explicit operator bool() const { return static_cast<bool>(p_); }

 private:
  utCountedPtr<annGeometryItem> p_;
};
