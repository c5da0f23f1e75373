// Translators: what a plug-in hands the host per item, and the framework's
// base classes that turn them into model items.
#pragma once

#include <memory>
#include <vector>

#include "host/ann.h"
#include "host/gi.h"
#include "host/plm.h"
#include "host/trnabs_attributes.h"
#include "host/trnabs_output.h"
#include "host/ut_counted.h"
#include "host/ut_string.h"
#include "support/ut_pool.h"

enum trnabsStatus { trnabsSUCCESS = 0, trnabsFAILURE = 1 };

class trnabsTranslationStatus {
 public:
  explicit trnabsTranslationStatus(trnabsStatus status = trnabsSUCCESS) : status_(status) {}
  trnabsStatus status() const { return status_; }
  bool failed() const { return status_ != trnabsSUCCESS; }
  bool operator==(const trnabsTranslationStatus& other) const { return status_ == other.status_; }

 private:
  trnabsStatus status_;
};

// What the host hands every translator; this stand-in carries nothing in it.
class trnabsContext {};

class trnabsTranslator;
using trnabsTranslatorcoPrf = utCountedPtr<trnabsTranslator>;

// The model item that processing one translator gives the host.
struct trnabsItem {
  enum Kind { kCurve, kText, kCompound };
  Kind kind = kCurve;
  trnabsTranslationStatus status;
  trnabsAttributeSet attributes;
  plmCurvePtr3 curve;                    // kCurve, when it succeeded
  annGeometryItemannPtr annotation;      // kText, when it succeeded
  const stoClass* compound_class = nullptr;  // kCompound
  std::vector<trnabsItem> members;       // kCompound, in order

  // As a fresh item, keeping the room it has grown, for a host that
  // processes into one item after another.
  void clear();
};

// A drawing has a translator per figure, so a translator is small (16 bytes
// of base) and comes from the pool. The few that are given a transform or a
// channel keep them in a table beside, not in every translator.
class trnabsTranslator : public utCounted, public utPooled {
 public:
  explicit trnabsTranslator(const trnabsContext&) {}
  trnabsTranslator(const trnabsTranslator&) = delete;
  trnabsTranslator& operator=(const trnabsTranslator&) = delete;

  // Builds the item from the attributes the host collected (`set`, which
  // may be the item's own).
  virtual trnabsTranslationStatus process(const trnabsAttributeSet& set, trnabsItem& item);
  // The bases write no attribute; plug-ins add theirs after calling them.
  virtual void attributes(trnabsAttributeSet& set) const;
  virtual void set_transform(const giXform3& transform);
  virtual int non_spts_supported() const;
  virtual int num_translators() const;
  virtual trnabsTranslatorcoPrf current_translator() const;
  virtual void set_output(trnabsOutput* channel);
  virtual void set_error(trnabsOutput* channel);
  virtual ~trnabsTranslator();
  virtual trnabsTranslationStatus create_item(const trnabsAttributeSet& set, const giXform3& transform,
                                              trnabsItem& item) = 0;

 protected:
  // The host's context carries nothing in this stand-in.
  const trnabsContext& context() const;
  const giXform3& transform() const;  // the identity unless set
  trnabsOutput* output() const;
  trnabsOutput* error() const;

 private:
  struct Extras;
  Extras* extras() const;
  Extras& own_extras();
  bool has_extras_ = false;  // an entry in the table beside
};

class trnabsCurveTranslator : public trnabsTranslator {
 public:
  explicit trnabsCurveTranslator(const trnabsContext& context) : trnabsTranslator(context) {}
  trnabsTranslationStatus create_item(const trnabsAttributeSet& set, const giXform3& transform,
                                      trnabsItem& item) override;
  virtual trnabsTranslationStatus create_curve(plmCurvePtr3& curve) = 0;
};

class trnabsAnnotationTranslator : public trnabsTranslator {
 public:
  explicit trnabsAnnotationTranslator(const trnabsContext& context) : trnabsTranslator(context) {}
  trnabsTranslationStatus create_item(const trnabsAttributeSet& set, const giXform3& transform,
                                      trnabsItem& item) override;
  virtual trnabsTranslationStatus create_annotation(const trnabsAttributeSet& set, const giXform3& transform,
                                                    annGeometryItemannPtr& item) = 0;
};

class trnabsTextTranslator : public trnabsAnnotationTranslator {
 public:
  explicit trnabsTextTranslator(const trnabsContext& context) : trnabsAnnotationTranslator(context) {}
  int non_spts_supported() const override;
  // Builds an annTextItem from text_string, font_details, text_width and text_lcs.
  trnabsTranslationStatus create_annotation(const trnabsAttributeSet& set, const giXform3& transform,
                                            annGeometryItemannPtr& item) override;
  virtual utString text_string() = 0;
  virtual void font_details(double& height, utString& font_name) const = 0;
  virtual void font_details_ex(double& height, utString& font_name, double& width_factor) const;
  virtual double text_width() const = 0;
  virtual void text_lcs(giWorkplane3& frame) const = 0;
};

// Prefixes member names while its compound is processed.
class trnabsNameMangler;

// The manglers of the compounds being processed, outermost first.
class trnabsNameManglerList {
 public:
  int size() const { return static_cast<int>(entries_.size()); }
  trnabsNameMangler* last() const { return entries_.empty() ? nullptr : entries_.back(); }
  // Moves the list's own cursor; current() gives the entry there.
  void set_index(int index) { cursor_ = index; }
  trnabsNameMangler* current() const {
    return cursor_ >= 0 && cursor_ < size() ? entries_[static_cast<unsigned>(cursor_)] : nullptr;
  }
  void append(trnabsNameMangler* mangler) { entries_.push_back(mangler); }
  void remove(trnabsNameMangler* mangler);

 private:
  std::vector<trnabsNameMangler*> entries_;
  int cursor_ = 0;
};

class trnabsNameMangler {
 public:
  trnabsNameMangler() = default;
  trnabsNameMangler(const trnabsNameMangler&) = delete;
  trnabsNameMangler& operator=(const trnabsNameMangler&) = delete;
  virtual utString do_mangling(const utString& text) = 0;
  virtual ~trnabsNameMangler() = default;

  // Process-wide and unlocked: one import runs at a time.
  static trnabsNameManglerList s_manglers;
};

class trnabsCompoundTranslator : public trnabsTranslator {
 public:
  trnabsCompoundTranslator(const stoClass* compound_class, const giXform3& transform, const trnabsContext& context);

  int non_spts_supported() const override;
  int num_translators() const override;
  trnabsTranslatorcoPrf current_translator() const override;
  void set_output(trnabsOutput* channel) override;
  void set_error(trnabsOutput* channel) override;
  ~trnabsCompoundTranslator() override = default;
  // Makes the compound, then processes every member with this compound's
  // name mangler last in s_manglers; member names go through it.
  trnabsTranslationStatus create_item(const trnabsAttributeSet& set, const giXform3& transform,
                                      trnabsItem& item) override;
  virtual void make_compound_object(trnabsItem& item);
  virtual void handle_spt_transform(giXform3& transform) const;
  virtual void add_geometry(trnabsItem& compound, trnabsItem&& member);
  virtual void add_named_item(trnabsItem& compound, trnabsItem&& member);
  virtual utString type_name() const;
  virtual void item_was_rejected(const trnabsItem& member);
  virtual trnabsNameMangler* create_name_mangler(utPtrRelease release) const;
  virtual void handle_conversion_transform(giXform3& transform) const;
  virtual const stoClass* compound_object_type() const;
  virtual utString spt_name() const;
  virtual void add_inherited_attributes(trnabsAttributeSet& set) const;
  virtual int is_structure() const;

  // Makes the translator in the handle a member; keeps its own share.
  void add_translator(const trnabsTranslatorcoPrf& member);
  // The same, taking over the caller's share.
  void add_translator(trnabsTranslatorcoPrf&& member);
  const std::vector<trnabsTranslatorcoPrf>& members() const { return members_; }

 private:
  const stoClass* compound_class_;
  std::vector<trnabsTranslatorcoPrf> members_;
};

class trnabsGroupTranslator : public trnabsCompoundTranslator {
 public:
  trnabsGroupTranslator(const stoClass* compound_class, const giXform3& transform, const trnabsContext& context)
      : trnabsCompoundTranslator(compound_class, transform, context) {}
  void make_compound_object(trnabsItem& item) override;
  void handle_spt_transform(giXform3& transform) const override;
  void add_geometry(trnabsItem& compound, trnabsItem&& member) override;
  utString type_name() const override;
  void item_was_rejected(const trnabsItem& member) override;
  const stoClass* compound_object_type() const override;
  int is_structure() const override;
};
